// The display panel: scaling, filters and the other display rows.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_video_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("DISPLAY", nullptr); }

}  // namespace kui
