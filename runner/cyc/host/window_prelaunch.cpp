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
  CycWindowSession &session = cyc_win().session;
  session.extras = cyc_session_extras();
  if (!session.set_path[0])
    std::snprintf(session.set_path, sizeof session.set_path, "%s", cyc_settings_default_path());
  cyc_settings_default(&session.set);
  const bool loaded = cyc_settings_load(&session.set, session.set_path, stderr, &GAME_KEYS);
  cyc_settings_take_keybinds(&session.set, cyc_settings_sibling_path("keybinds.ini"));
  if (!loaded) cyc_sdl_save_settings();
  session.fds = image_is_disk(image_path ? *image_path : nullptr);

  char message[600] = "";
  if (!cyc_session_mods_init(mods_root_to_hand(), message, sizeof message)) return mods_failed(message);

  if (cyc_sdl_force_launcher || !(launcher_skipped_by_env() || session.set.skip_launcher)) {
    cyc_sdl_force_launcher = false;
    CycFdsBiosSources sources = {fds_bios_option, nullptr, nullptr, cyc_native_fds_bios_crc32};
    // Without a launcher the game starts at once, as after the launcher's "go on".
    int result = s_launcher ? s_launcher(&session.set, session.set_path, session.extras, image_path,
                                         session.fds ? 1 : 0, &sources, cyc_session_mods_provider())
                            : 2;
    cyc_sdl_save_settings();
    if (result == 1) return 1;
    if (!cyc_native_fds_bios_crc32) session.fds = image_is_disk(image_path ? *image_path : nullptr);
  }

  if (!cyc_session_mods_start(image_path ? *image_path : nullptr, message, sizeof message)) return mods_failed(message);
  const CycHostExtras *extras = session.extras;
  if (extras && extras->set_view_mode && session.set.view_mode != 0)
    extras->set_view_mode(extras->user, session.set.view_mode);
  if (hle_out) {
    hle_out[0] = session.set.hle[0];
    hle_out[1] = session.set.hle[1];
  }
  if (bios_out) *bios_out = session.set.bios[0] ? session.set.bios : nullptr;
  return 0;
}
