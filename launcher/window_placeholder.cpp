// Stand-in for the launcher window driver until the window, its platform layer and the screens
// exist: it builds the model, answers "play" without opening anything and ends the run the way
// the driver does (commit, chosen path). It never opens a window and never shows a message box.
#include <cstring>

#include "launcher/window.h"

static int s_quit_sdl = 1;
static char g_last_relaunch_exe[512];

void kelm_launcher_set_preserve_sdl(int preserve) { s_quit_sdl = !preserve; }
int kelm_launcher_quits_sdl() { return s_quit_sdl; }

int kelm_launcher_relaunch_exe(char *buf, int size) {
  if (!buf || size <= 0 || !g_last_relaunch_exe[0]) return 0;
  lm_copy_text(buf, size, g_last_relaunch_exe);
  return 1;
}

KelmRunResult kelm_run_result_from_exit(int exit_request) {
  switch (exit_request) {
    case LAUNCHER_EXIT_PLAY: return KELM_RUN_PLAY;
    case LAUNCHER_EXIT_RELAUNCH: return KELM_RUN_RELAUNCH;
    default: return KELM_RUN_QUIT;  // a loop that ended without a choice never starts the game
  }
}

int kelm_launcher_finish_run(LauncherModel *m, LauncherSettings *settings, const char *rom_path, char *out_path,
                             int out_size) {
  launcher_model_commit(m, settings);
  KelmRunResult result = kelm_run_result_from_exit(m->exit_request);
  if (result == KELM_RUN_PLAY || result == KELM_RUN_RELAUNCH) {
    if (out_path && out_size > 0) {
      const char *chosen = launcher_model_effective_rom_path(m);
      lm_copy_text(out_path, out_size, chosen[0] ? chosen : rom_path ? rom_path : "");
    }
    if (result == KELM_RUN_RELAUNCH && m->built_program_path[0])
      lm_copy_text(g_last_relaunch_exe, sizeof g_last_relaunch_exe, m->built_program_path);
    return result;
  }
  if (settings) std::memset(settings->netplay_match, 0, sizeof settings->netplay_match);
  return KELM_RUN_QUIT;
}

int kelm_launcher_run_window(const char *, LauncherSettings *settings, const LauncherGameInfo *info, const char *,
                             const char *rom_path, char *out_path, int out_size) {
  g_last_relaunch_exe[0] = 0;
  static LauncherModel model;  // large: kept off the stack
  launcher_model_init(&model, settings, info, rom_path);
  model.exit_request = LAUNCHER_EXIT_PLAY;
  return kelm_launcher_finish_run(&model, settings, rom_path, out_path, out_size);
}
