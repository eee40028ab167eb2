// The assist tools page.
// Stand-ins until they are built: pages name themselves, modals never open.
#include "launcher/screens.h"

namespace kui {

void draw_assist_tools(LauncherModel *, const LauncherTheme &) { panel_placeholder("ASSIST TOOLS", nullptr); }

}  // namespace kui
