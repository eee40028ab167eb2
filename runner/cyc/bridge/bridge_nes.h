// The NES game host's side of the launcher: settings conversion both ways, the game description,
// the run of the launcher window and the FDS BIOS verify callback. Not re-entrant: every record
// handed to the launcher is a file-scope static of the bridge.
#pragma once
#include <cstdint>

#include "host/launcher_call.h"
#include "launcher/model/records.h"
#include "launcher/shell/window_driver.h"

// The bridge's answer to the host (cyc_ui_launcher's result).
enum CycUiLauncherResult : int {
  CYC_UI_LAUNCHER_PLAY = 0,
  CYC_UI_LAUNCHER_QUIT = 1,
  CYC_UI_LAUNCHER_GO_ON = 2,  // no window, picker self-test, relaunch: the host starts the game
};

// The launcher call that main hands to the game window (host/launcher_call.h's CycLauncherCall).
int cyc_ui_launcher(CycSettings *s, const char *config_path, const CycHostExtras *extras, char **image_path, int is_fds,
                    const CycFdsBiosSources *bios_sources, const void *mods);

CycUiLauncherResult cyc_ui_result_from_run(int run_result);

// Launcher hotkey i stands for host shortcut ids[i]: 1..6 for a cartridge, 0..6 for a disk image.
int cyc_ui_hotkey_ids(int disk_image, int ids[7]);
// Launcher button i (Up Down Left Right A B Start Select) is host button kCycButtonOfLauncher[i].
extern const int kCycButtonOfLauncher[8];

void to_launcher(const CycSettings *settings, LauncherSettings *out, const int *hotkey_ids, int hotkey_count);
void from_launcher(const LauncherSettings *in, CycSettings *settings, const int *hotkey_ids, int hotkey_count);

// 1 when text is exactly 64 hex digits (either case); out gets the 32 bytes.
int cyc_ui_parse_sha256(const char *text, uint8_t out[32]);
// config path (or "config.ini") with its file name replaced by "rom.cfg"; 0 when it does not fit.
int cyc_ui_rom_cache_path(const char *config_path, char *out, int size);
// The launcher title from the program's names, else the image's name without extension, else "NES".
void cyc_ui_title(const char *display_name, const char *program_name, const char *image_path, char *out,
                  int size);

// 1 when the image is a disk: the program runs disks only, the image holds one, or it is named as one.
int cyc_ui_image_is_disk(const char *path);
// The descriptor's media-shown callback: the title of cyc_ui_title and "Disk" or "ROM".
void cyc_ui_media_shown(void *user, const char *path, char *title, int32_t title_size, const char **media_noun);

int cyc_ui_bios_verify(void *lookup, const char *bios_path, const char *image_path, LauncherBiosVerdict *verdict);
// The descriptor's media check: 1 when the runtime would load the image (the reason otherwise).
int cyc_ui_media_check(void *user, const char *path, char *reason, int32_t reason_size);

// The descriptor of the last run (valid after cyc_ui_launcher returns, until the next call).
const LauncherGameInfo *cyc_ui_last_descriptor();
