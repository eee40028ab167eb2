// The solar sensor panel.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_solar_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("SOLAR SENSOR", nullptr); }

}  // namespace kui
