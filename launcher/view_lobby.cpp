// The lobby screen and its footer.
// Stand-ins until they are built: pages name themselves, modals never open.
#include "launcher/screens.h"

namespace kui {

void draw_lobby(LauncherModel *, const LauncherTheme &) { panel_placeholder("LOBBY", nullptr); }
void draw_lobby_footer(LauncherModel *, const LauncherTheme &) {}

}  // namespace kui
