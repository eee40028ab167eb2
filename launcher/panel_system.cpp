// The system panel: the BIOS form and its status.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_system_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("SYSTEM", nullptr); }

}  // namespace kui
