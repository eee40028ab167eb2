// kelm_launcher_run_window: opens the launcher window, builds the model, runs the frame loop,
// remembers the window size, closes everything and hands settings, image and result back; plus
// the netplay hand-off answer and the relaunch record. Starts no thread.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "launcher/model/model_files.h"
#include "launcher/model/model_jobs.h"
#include "launcher/mods/mod_table.h"
#include "launcher/shell/boot_timing.h"
#include "launcher/shell/frame_loop.h"
#include "launcher/shell/platform.h"
#include "launcher/shell/services.h"
#include "launcher/shell/window_driver.h"
#include "ui/themes.h"

static char g_last_relaunch_exe[512];

void kelm_launcher_set_preserve_sdl(int preserve) { launcher_platform_set_quit_sdl(!preserve); }
int launcher_quits_sdl() { return launcher_platform_quits_sdl(); }

int kelm_launcher_relaunch_exe(char *buf, int size) {
  if (!buf || size <= 0 || !g_last_relaunch_exe[0]) return 0;
  launcher_copy_text(buf, size, g_last_relaunch_exe);
  return 1;
}

// ---- launcher-window.ini

static const int kDefaultWidth = kLauncherDefaultWidth, kDefaultHeight = kLauncherDefaultHeight;

int launcher_window_size_path(const char *config_path, char *out, int size) {
  if (size > 0) out[0] = 0;
  if (!config_path || !config_path[0]) return 0;
  const int dir_len = int(launcher_file_name_part(config_path) - config_path);
  const int n = std::snprintf(out, size_t(size), "%.*slauncher-window.ini", dir_len, config_path);
  if (n < 0 || n >= size || n > 1023) {
    if (size > 0) out[0] = 0;
    return 0;
  }
  return 1;
}

static bool size_in_range(long v) { return v >= 200 && v <= 16384; }

// A decimal value with optional leading blanks and sign, then nothing but white space.
static bool parse_dimension(const char *text, int *out) {
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || !size_in_range(v)) return false;
  for (; *end; end++)
    if (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') return false;
  *out = int(v);
  return true;
}

void launcher_window_size_read(const char *path, int *width, int *height) {
  *width = kDefaultWidth;
  *height = kDefaultHeight;
  // Only a regular file of a settings file's size: a pipe or a device in its place would hold the
  // launcher before its first frame.
  CycTextFile f;
  int error = 0;
  if (!path || !path[0] || !cyc_text_open(&f, path, CYC_SETTINGS_FILE_MAX, &error)) {
    if (path && path[0]) cyc_file_skipped(path, error);
    return;
  }
  // Each dimension: 0 never seen, 1 valid, -1 the last line naming it was invalid.
  int w_state = 0, h_state = 0, w = 0, h = 0;
  char line[256];
  bool rest_of_long_line = false;  // the pieces after the first of a longer line are no lines of their own
  while (cyc_text_line(&f, line, sizeof line)) {
    const size_t len = std::strlen(line);
    const bool piece = rest_of_long_line;
    rest_of_long_line = len == sizeof line - 1 && line[len - 1] != '\n';
    if (piece) continue;
    if (std::strncmp(line, "logical_width=", 14) == 0) w_state = parse_dimension(line + 14, &w) ? 1 : -1;
    else if (std::strncmp(line, "logical_height=", 15) == 0) h_state = parse_dimension(line + 15, &h) ? 1 : -1;
  }
  cyc_text_close(&f);
  if (w_state == 1 && h_state == 1) {
    *width = w;
    *height = h;
  }
}

int launcher_window_size_write(const char *path, int width, int height) {
  if (!path || !path[0] || !size_in_range(width) || !size_in_range(height)) return 0;
  char text[160];
  std::snprintf(text, sizeof text, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                width, height);
  return launcher_write_text_replace(path, text);
}

// ---- The end of a run

KelmRunResult launcher_run_result_from_exit(int exit_request) {
  switch (exit_request) {
    case LAUNCHER_EXIT_PLAY: return KELM_RUN_PLAY;
    case LAUNCHER_EXIT_RELAUNCH: return KELM_RUN_RELAUNCH;
    default: return KELM_RUN_QUIT;  // a loop that ended without a choice never starts the game
  }
}

int launcher_finish_run(LauncherModel *m, LauncherSettings *settings, const char *rom_path, char *out_path,
                        int out_size) {
  g_last_relaunch_exe[0] = 0;
  launcher_model_commit(m, settings);
  KelmRunResult result = launcher_run_result_from_exit(m->exit_request);
  if (result == KELM_RUN_PLAY || result == KELM_RUN_RELAUNCH) {
    if (out_path && out_size > 0) {
      const char *chosen = launcher_model_effective_rom_path(m);
      launcher_copy_text(out_path, out_size, chosen[0] ? chosen : rom_path ? rom_path : "");
    }
    // Only the program the host names for its build is started again, never a path a job printed.
    const char *relaunch = launcher_model_relaunch_path(m);
    if (result == KELM_RUN_RELAUNCH && relaunch)
      launcher_copy_text(g_last_relaunch_exe, sizeof g_last_relaunch_exe, relaunch);
    return result;
  }
  if (settings) std::memset(settings->netplay_match, 0, sizeof settings->netplay_match);
  return KELM_RUN_QUIT;
}

// ---- Netplay hand-off

static const size_t kHandoffRecordMax = 4u << 20;

// One JSON line beside the record: {"ok":true} or {"ok":false,"why":"..."}.
static void write_handoff_status(const char *record, const char *why) {
  if (!record[0]) return;
  std::string text = "{\"ok\":";
  if (!why) {
    text += "true}";
  } else {
    text += "false,\"why\":\"";
    for (const char *c = why; *c; c++) {
      const unsigned char ch = (unsigned char)*c;
      if (ch < 32) text += ' ';
      else {
        if (ch == '"' || ch == '\\') text += '\\';
        text += char(ch);
      }
    }
    text += "\"}";
  }
  text += '\n';
  const std::string path = std::string(record) + ".status";
  launcher_write_text_replace(path.c_str(), text.c_str());
}

static int handoff_refused(const char *record, const std::string &why) {
  std::fprintf(stderr, "netplay handoff: %s\n", why.c_str());
  write_handoff_status(record, why.c_str());
  return KELM_RUN_QUIT;
}

// A match negotiated outside the launcher: the netplay table takes the record, settles the match,
// and the host starts it without a window being shown. Every failure ends the run as a quit.
static int netplay_handoff(const char *variable, LauncherSettings *settings, const LauncherGameInfo *info,
                           const char *rom_path, char *out_path, int out_size) {
  char record[1024];
  launcher_copy_text(record, sizeof record, variable);
  setenv("KELM_NETPLAY_LAUNCH", "", 1);  // a restarted launcher must not take it again
  const KelmLauncherCNetplayCallbacks *table = info ? info->netplay : nullptr;
  if (!table || !table->accept_launch_record || !table->take_launch)
    return handoff_refused(record,
                           "this build of the game cannot start a match it did not negotiate itself; update the game");

  // Only a regular file within the cap: a pipe or a device named here would hold the launcher.
  std::vector<uint8_t> bytes;
  int error = 0;
  if (!cyc_read_file(record, kHandoffRecordMax, &bytes, &error) && error != CYC_FILE_TOO_LARGE)
    return handoff_refused(record, std::string("cannot read the launch record ") + record);
  if (error == CYC_FILE_TOO_LARGE || bytes.empty())
    return handoff_refused(record, std::string("the launch record ") + record + " is empty or too large");
  const std::string text(bytes.begin(), bytes.end());

  char reason[512] = {};
  if (table->accept_launch_record(table->user, text.c_str(), reason, int32_t(sizeof reason)) != 0) {
    reason[sizeof reason - 1] = 0;
    return handoff_refused(record, reason[0] ? reason : "the game refused the launch record");
  }

  KelmNetplayLaunch match{};
  uint32_t first_word = 0;
  const int32_t settled = table->take_launch(table->user, &match);
  std::memcpy(&first_word, &match, sizeof first_word);
  if (!settled || !first_word) {
    std::string why = "the game could not settle the match";
    const char *last = table->get_last_error ? table->get_last_error(table->user) : nullptr;
    if (last && last[0]) why += std::string(": ") + last;
    return handoff_refused(record, why);
  }

  const KelmLauncherCModCallbacks *mods = info->mods;
  if (mods && mods->apply_for_rom && !mods->apply_for_rom(mods->user, rom_path ? rom_path : ""))
    return handoff_refused(record, "the game's mods could not be cleared for the match");

  if (table->launch_done) table->launch_done(table->user);
  if (settings) std::memcpy(settings->netplay_match, &match, sizeof settings->netplay_match);
  if (out_path && out_size > 0) launcher_copy_text(out_path, out_size, rom_path ? rom_path : "");
  std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record, unsigned(match.session), int(match.seat));
  write_handoff_status(record, nullptr);
  return KELM_RUN_PLAY;
}

// ---- The window run

int kelm_launcher_run_window(const char *title, LauncherSettings *settings, const LauncherGameInfo *info, const char *,
                             const char *rom_path, char *out_path, int out_size) {
  g_last_relaunch_exe[0] = 0;
  if (launcher_file_picker_selftest()) return KELM_RUN_NO_WINDOW;
  const char *handoff = std::getenv("KELM_NETPLAY_LAUNCH");
  if (handoff && handoff[0]) return netplay_handoff(handoff, settings, info, rom_path, out_path, out_size);
  launcher_boot_timing_mark("kui:run_window:enter");

  char size_path[1100];
  const bool has_size_file = launcher_window_size_path(info ? info->config_path : nullptr, size_path, sizeof size_path);
  int width = kDefaultWidth, height = kDefaultHeight;
  if (has_size_file) launcher_window_size_read(size_path, &width, &height);

  LauncherPlatform platform;
  if (!launcher_platform_open(&platform, title ? title : "Launcher", width, height)) return KELM_RUN_NO_WINDOW;

  static LauncherModel model;          // large: kept off the stack
  static LauncherSettings snapshot;
  if (info) {
    launcher_platform_set_icon(&platform, static_cast<const char *>(info->icon));
    if (!info->skip_settings_load) launcher_settings_load(settings, info);
    launcher_model_init(&model, settings, info, rom_path);
    launcher_binds_load(&model, info->config_path, info->keybinds_path);
  } else {
    launcher_settings_load(settings, nullptr);
    launcher_model_init(&model, settings, nullptr, rom_path);
    launcher_binds_load(&model, nullptr, nullptr);
  }
  snapshot = model.settings;
  launcher_boot_timing_mark("kui:model+binds_ready");
  LauncherTheme theme;
  launcher_theme_by_name(&theme, info ? info->console_id : nullptr);

  model.exit_request = launcher_backend_run(&platform, &model, &theme);

  // Only a size the user chose is remembered: one the screen cut down (a forced scale on a small
  // screen) would shrink every later start. After Restore Defaults the default size stands.
  if (has_size_file && launcher_platform_size_is_choice(&platform))
    launcher_window_size_write(size_path, platform.logical_width, platform.logical_height);
  else if (has_size_file && platform.size_reset)
    launcher_window_size_write(size_path, kDefaultWidth, kDefaultHeight);
  launcher_platform_close(&platform);
  launcher_boot_timing_mark("kui:platform_closed");
  const int result = launcher_finish_run(&model, settings, rom_path, out_path, out_size);
  launcher_settings_save(&model.settings, &snapshot, info);
  return result;
}
