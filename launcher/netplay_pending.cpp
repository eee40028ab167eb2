// Stand-in for the netplay pages' player menu until they are built: the chat panel attaches it to
// other players' names; here it opens nothing.
#include "launcher/screens.h"

namespace kui {

void np_player_menu(LauncherModel *, const LauncherTheme &, const char *, const char *, const char *) {}

}  // namespace kui
