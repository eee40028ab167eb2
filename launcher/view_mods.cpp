// The mods page: the ROM patch block, the installed packages and the features.
// Stand-ins until they are built: pages name themselves, modals never open.
#include "launcher/screens.h"

namespace kui {

void draw_rom_patch(LauncherModel *, const LauncherTheme &) { panel_placeholder("ROM PATCH", nullptr); }
void draw_mod_packages(LauncherModel *, const LauncherTheme &) { panel_placeholder("MOD PACKAGES", nullptr); }
void draw_mod_features(LauncherModel *, const LauncherTheme &) { panel_placeholder("MOD FEATURES", nullptr); }

}  // namespace kui
