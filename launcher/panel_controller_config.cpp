// The controller configuration view: the binding grid of the configured player.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_controller_config_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("CONTROLLER SETUP", nullptr); }

}  // namespace kui
