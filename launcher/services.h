// Launcher services that the window driver and the frame loop call around the screens: the
// settings file, the binding load, the picker self-test and the scripted UI steps. Declarations
// only; each belongs to its own file.
#pragma once
#include "launcher/model.h"

struct LauncherPlatform;

void launcher_settings_load(LauncherSettings *settings, const LauncherGameInfo *info);
void launcher_settings_save(const LauncherSettings *settings, const LauncherSettings *snapshot,
                            const LauncherGameInfo *info);
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path);
// 1 when the self-test ran (the run then ends without a window).
int launcher_file_picker_selftest();
void launcher_debug_init();
void launcher_debug_step(LauncherPlatform *platform, LauncherModel *model);
int launcher_debug_step_pending(LauncherPlatform *platform);
