// The prelaunch of the window road: loads config.ini (and the light-gun switches of keybinds.ini),
// writes a first file, sets up the mods folder and runs the launcher before the image is read.
// Decides nothing about the image itself beyond whether it is a disk program.
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "host/launcher_call.h"
#include "host/window.h"
#include "runtime/cli.h"
#include "runtime/cyc.h"

// TAVREL_NO_LAUNCHER counts when it is not empty and does not begin with "0".
static bool launcher_skipped_by_env() {
  const char *v = std::getenv("TAVREL_NO_LAUNCHER");
  return v && v[0] && v[0] != '0';
}

// A disk program: the generated program wants a BIOS, or the image looks like a disk image.
static bool image_is_disk(const char *path) {
  if (cyc_native_fds_bios_crc32) return true;
  if (!path) return false;
  const char *dot = std::strrchr(path, '.');
  const char *slash = std::strrchr(path, '/');
  // The disk loader itself decides later; the name is what is known before the image is read.
  return dot && (!slash || dot > slash) && !strcasecmp(dot, ".fds");
}

static CycLauncherCall s_launcher;
void cyc_sdl_set_launcher(CycLauncherCall call) { s_launcher = call; }

// The mods folder is handed on (and so named on standard error as not read) only when it is there
// or debug.ini asks for the developer's notes; an ordinary start stays quiet.
static const char *mods_root_to_hand() {
  static char root[1024];
  std::snprintf(root, sizeof root, "%s", cyc_settings_sibling_path("mods"));
  struct stat st {};
  if (stat(root, &st) == 0 || stat(cyc_settings_sibling_path("debug.ini"), &st) == 0) return root;
  return nullptr;
}

static int mods_failed(const char *message) {
  std::fprintf(stderr, "%s\n", message);
  if (cyc_sdl_boxes_allowed()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Mods", message, nullptr);
  return 1;
}

int cyc_sdl_prelaunch(char **image_path, const char *fds_bios_option, int8_t hle_out[2], const char **bios_out) {
  s_extras = cyc_session_extras();
  if (!s_set_path[0]) std::snprintf(s_set_path, sizeof s_set_path, "%s", cyc_settings_default_path());
  cyc_settings_default(&s_set);
  const bool loaded = cyc_settings_load(&s_set, s_set_path, stderr, &GAME_KEYS);
  cyc_settings_take_keybinds(&s_set, cyc_settings_sibling_path("keybinds.ini"));
  if (!loaded) cyc_sdl_save_settings();
  s_fds = image_is_disk(image_path ? *image_path : nullptr);

  char message[600] = "";
  if (!cyc_session_mods_init(mods_root_to_hand(), message, sizeof message)) return mods_failed(message);

  if (cyc_sdl_force_launcher || !(launcher_skipped_by_env() || s_set.skip_launcher)) {
    cyc_sdl_force_launcher = false;
    CycFdsBiosSources sources = {fds_bios_option, nullptr, nullptr, cyc_native_fds_bios_crc32};
    // Without a launcher the game starts at once, as after the launcher's "go on".
    int result = s_launcher ? s_launcher(&s_set, s_set_path, s_extras, image_path, s_fds ? 1 : 0, &sources,
                                         cyc_session_mods_provider())
                            : 2;
    cyc_sdl_save_settings();
    if (result == 1) return 1;
    if (!cyc_native_fds_bios_crc32) s_fds = image_is_disk(image_path ? *image_path : nullptr);
  }

  if (!cyc_session_mods_start(image_path ? *image_path : nullptr, message, sizeof message)) return mods_failed(message);
  if (s_extras && s_extras->set_view_mode && s_set.view_mode != 0) s_extras->set_view_mode(s_extras->user, s_set.view_mode);
  if (hle_out) {
    hle_out[0] = s_set.hle[0];
    hle_out[1] = s_set.hle[1];
  }
  if (bios_out) *bios_out = s_set.bios[0] ? s_set.bios : nullptr;
  return 0;
}
