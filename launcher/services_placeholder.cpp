// Stand-ins for the launcher services that the settings-file, binding and scripted-step work
// brings: each does nothing, so the launcher keeps the host's settings and bindings as given.
// They never read or write a file and never start a self-test.
#include "launcher/services.h"

void launcher_settings_load(LauncherSettings *, const LauncherGameInfo *) {}
void launcher_settings_save(const LauncherSettings *, const LauncherSettings *, const LauncherGameInfo *) {}
void launcher_binds_load(LauncherModel *, const char *, const char *) {}
int launcher_file_picker_selftest() { return 0; }
void launcher_debug_init() {}
void launcher_debug_step(LauncherPlatform *, LauncherModel *) {}
int launcher_debug_step_pending(LauncherPlatform *) { return 0; }
