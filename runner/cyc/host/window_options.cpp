// The window road's options and settings as the command-line runner hands them over, the settings
// writer the window's callers share, the extras' [Game] keys and the error box. Keeps copies only.
#include <cstdlib>
#include <cstring>

#include "host/window.h"
#include "runtime/cli.h"

bool cyc_sdl_force_launcher;

void cyc_sdl_option(const char *option, const char *value) {
  if (!option) return;
  if (!value) value = "";
  CycWindowOptions &opt = cyc_win().opt;
  char(&set_path)[1024] = cyc_win().session.set_path;
  if (!std::strcmp(option, "--virtual-pad")) opt.vpad_path = value;
  else if (!std::strcmp(option, "--exit-after")) opt.exit_after = std::strtol(value, nullptr, 10);
  else if (!std::strcmp(option, "--config")) std::snprintf(set_path, sizeof set_path, "%s", value);
  else if (!std::strcmp(option, "--tcp")) opt.tcp_port = (int)std::strtol(value, nullptr, 10);
  else if (!std::strcmp(option, "--hidden")) opt.hidden = true;
  else if (!std::strcmp(option, "--uncapped")) opt.uncapped = true;
  else if (!std::strcmp(option, "--pause-unfocused")) opt.pause_unfocused = true;
}

void cyc_sdl_present_out(const char *file, int every) {
  CycWindowOptions &opt = cyc_win().opt;
  std::snprintf(opt.present_out, sizeof opt.present_out, "%s", file ? file : "");
  opt.present_every = every;
}

void cyc_sdl_image_path(const char *path) {
  char(&image)[1024] = cyc_win().session.image;
  std::snprintf(image, sizeof image, "%s", path ? path : "");
}

bool cyc_sdl_boxes_allowed() {
  if (cyc_win().opt.hidden) return false;
  const char *driver = std::getenv("SDL_VIDEODRIVER");
  return !(driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen")));
}

bool cyc_sdl_error_box(const char *title, const char *text) {
  if (!cyc_sdl_boxes_allowed()) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

static void game_load(void *, const char *key, const char *value) {
  const CycHostExtras *extras = cyc_win().session.extras;
  if (extras && extras->load_setting) extras->load_setting(extras->user, key, value);
}
static void game_save(void *, FILE *file) {
  const CycHostExtras *extras = cyc_win().session.extras;
  if (extras && extras->save_settings) extras->save_settings(extras->user, file);
}
const CycSettingsHooks GAME_KEYS = {nullptr, game_load, game_save};

bool cyc_sdl_save_settings() {
  const CycWindowSession &session = cyc_win().session;
  if (!session.set_path[0]) return true;
  if (cyc_settings_save(&session.set, session.set_path, &GAME_KEYS)) return true;
  std::fprintf(stderr, "cannot write the settings file %s\n", session.set_path);
  return false;
}
