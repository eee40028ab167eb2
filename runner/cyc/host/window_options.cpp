// The window road's options and settings as the command-line runner hands them over, the settings
// writer the window's callers share, the extras' [Game] keys and the error box. Keeps copies only.
#include <cstdlib>
#include <cstring>

#include "host/window.h"
#include "runtime/cli.h"

CycWindowOptions cyc_win_opt = {false, false, false, -1, 0, nullptr, "", 0};
CycSettings s_set;
char s_set_path[1024];
char s_image[1024];
const CycHostExtras *s_extras;
bool s_fds;
bool cyc_sdl_force_launcher;

void cyc_sdl_option(const char *option, const char *value) {
  if (!option) return;
  if (!value) value = "";
  if (!std::strcmp(option, "--virtual-pad")) cyc_win_opt.vpad_path = value;
  else if (!std::strcmp(option, "--exit-after")) cyc_win_opt.exit_after = std::strtol(value, nullptr, 10);
  else if (!std::strcmp(option, "--config")) std::snprintf(s_set_path, sizeof s_set_path, "%s", value);
  else if (!std::strcmp(option, "--tcp")) cyc_win_opt.tcp_port = (int)std::strtol(value, nullptr, 10);
  else if (!std::strcmp(option, "--hidden")) cyc_win_opt.hidden = true;
  else if (!std::strcmp(option, "--uncapped")) cyc_win_opt.uncapped = true;
  else if (!std::strcmp(option, "--pause-unfocused")) cyc_win_opt.pause_unfocused = true;
}

void cyc_sdl_present_out(const char *file, int every) {
  std::snprintf(cyc_win_opt.present_out, sizeof cyc_win_opt.present_out, "%s", file ? file : "");
  cyc_win_opt.present_every = every;
}

void cyc_sdl_image_path(const char *path) { std::snprintf(s_image, sizeof s_image, "%s", path ? path : ""); }

bool cyc_sdl_boxes_allowed() {
  if (cyc_win_opt.hidden) return false;
  const char *driver = std::getenv("SDL_VIDEODRIVER");
  return !(driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen")));
}

bool cyc_sdl_error_box(const char *title, const char *text) {
  if (!cyc_sdl_boxes_allowed()) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

static void game_load(void *, const char *key, const char *value) {
  if (s_extras && s_extras->load_setting) s_extras->load_setting(s_extras->user, key, value);
}
static void game_save(void *, FILE *file) {
  if (s_extras && s_extras->save_settings) s_extras->save_settings(s_extras->user, file);
}
const CycSettingsHooks GAME_KEYS = {nullptr, game_load, game_save};

bool cyc_sdl_save_settings() {
  if (!s_set_path[0]) return true;
  if (cyc_settings_save(&s_set, s_set_path, &GAME_KEYS)) return true;
  std::fprintf(stderr, "cannot write the settings file %s\n", s_set_path);
  return false;
}
