// Stand-ins for the launcher settings file that other consoles' work brings: each does nothing,
// so the launcher keeps the host's settings as given. They never read or write a file.
#include "launcher/services.h"

void launcher_settings_load(LauncherSettings *, const LauncherGameInfo *) {}
void launcher_settings_save(const LauncherSettings *, const LauncherSettings *, const LauncherGameInfo *) {}
