// The controller panel: each player's input source.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_controller_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("CONTROLLER", nullptr); }

}  // namespace kui
