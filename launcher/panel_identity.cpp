// The identity panel: the player's online name.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_identity_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("IDENTITY", nullptr); }

}  // namespace kui
