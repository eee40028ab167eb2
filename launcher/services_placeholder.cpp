// Stand-ins for the launcher services that the settings-file and binding work brings: each does
// nothing, so the launcher keeps the host's settings and bindings as given. They never read or
// write a file.
#include "launcher/services.h"

void launcher_settings_load(LauncherSettings *, const LauncherGameInfo *) {}
void launcher_settings_save(const LauncherSettings *, const LauncherSettings *, const LauncherGameInfo *) {}
void launcher_binds_load(LauncherModel *, const char *, const char *) {}
