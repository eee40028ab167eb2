// The hotkeys panel: the launcher's and the host's shortcuts.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_hotkeys_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("HOTKEYS", nullptr); }

}  // namespace kui
