// Launcher services that the window driver and the frame loop call around the screens: the
// settings file, the binding load, the picker self-test (pickers.cpp) and the scripted UI steps
// (debug_script.cpp). Declarations only; each belongs to its own file.
#pragma once
#include "launcher/model/model.h"

struct LauncherPlatform;

// The Super NES launcher settings in config.ini (snes_settings_file.cpp): only for the
// "SUPER NINTENDO" console.
int launcher_settings_supported(const LauncherGameInfo *info);
void launcher_settings_load(LauncherSettings *settings, const LauncherGameInfo *info);
void launcher_settings_save(const LauncherSettings *settings, const LauncherSettings *snapshot,
                            const LauncherGameInfo *info);
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path);
// 1 when the self-test ran (the run then ends without a window).
int launcher_file_picker_selftest();
void launcher_debug_init();
int launcher_debug_active();
// One scripted step per pass, after drawing and before presenting (may set exit_request).
void launcher_debug_step(LauncherPlatform *platform, LauncherModel *model);
// In its place while a mod commit runs: non-zero when the launcher is to close once it ends.
int launcher_debug_step_pending(LauncherPlatform *platform);
// A PNG of the window's drawable (8-bit RGB, top row first), written in one piece; 1 on success.
int launcher_capture_png(const char *path, int width, int height);
