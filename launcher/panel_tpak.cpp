// The accessory pak panel: one pak per port.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_tpak_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("PAKS", nullptr); }

}  // namespace kui
