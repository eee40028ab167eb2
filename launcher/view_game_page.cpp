// The game page: the game extras' options.
// Stand-ins until they are built: pages name themselves, modals never open.
#include "launcher/screens.h"

namespace kui {

void draw_game_page(LauncherModel *, const LauncherTheme &) { panel_placeholder("GAME OPTIONS", nullptr); }

}  // namespace kui
