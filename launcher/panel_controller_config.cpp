// The controller configuration view: the binding grid of the configured player.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

// It already names a binding that could not be saved.
void panel_controller_config_draw(LauncherModel *m, const LauncherTheme *) {
  panel_placeholder("CONTROLLER SETUP", m ? m->bind_message : nullptr);
}

}  // namespace kui
