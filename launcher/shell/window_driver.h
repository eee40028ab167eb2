// The launcher's single entry point for a host and the services around it: the SDL preservation
// switch, the relaunch record and the window size file (boot timing and i18n are parts of their own).
// The result numbering is the driver's own; exit requests map onto it via launcher_run_result_from_exit.
#pragma once
#include "launcher/model/model.h"
#include "launcher/shell/boot_timing.h"
#include "launcher/shell/i18n.h"
#include "launcher/shell/platform.h"

enum KelmRunResult : int {
  KELM_RUN_PLAY = 0,       // out_path filled
  KELM_RUN_QUIT = 1,
  KELM_RUN_NO_WINDOW = 2,  // the picker self-test ran or the window could not open
  KELM_RUN_RELAUNCH = 3,   // out_path filled, relaunch record set
};

int kelm_launcher_run_window(const char *title, LauncherSettings *settings, const LauncherGameInfo *info,
                             const char *dir, const char *rom_path, char *out_path, int out_size);
void kelm_launcher_set_preserve_sdl(int preserve);
int kelm_launcher_relaunch_exe(char *buf, int size);
// Whether closing the launcher also shuts SDL down (set by kelm_launcher_set_preserve_sdl).
int launcher_quits_sdl();


// launcher-window.ini beside the config file: its path (0 when there is none or it is too long),
// and the remembered size (defaults 1100 x 880 unless both values are valid).
int launcher_window_size_path(const char *config_path, char *out, int size);
void launcher_window_size_read(const char *path, int *width, int *height);
// Written to a temporary file beside it and moved over it; 0 when it could not be written.
int launcher_window_size_write(const char *path, int width, int height);

// How a finished frame loop ends the run: play and relaunch stay themselves, anything else is quit.
KelmRunResult launcher_run_result_from_exit(int exit_request);
// The end of a run after the frame loop: commit whatever the result, then fill out_path for play
// and relaunch. Returns the driver's result.
int launcher_finish_run(LauncherModel *model, LauncherSettings *settings, const char *rom_path,
                        char *out_path, int out_size);
