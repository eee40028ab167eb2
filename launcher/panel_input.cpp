// The input panel: multitap and the virtual stylus.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_input_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("INPUT", nullptr); }

}  // namespace kui
