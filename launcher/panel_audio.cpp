// The audio panel: volume and the other audio rows.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_audio_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("AUDIO", nullptr); }

}  // namespace kui
