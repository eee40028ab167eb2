// The save panel: battery save, password and memory cards.
// Stands in until that panel is built: it only names itself.
#include "launcher/screens.h"

namespace kui {

void panel_save_draw(LauncherModel *, const LauncherTheme *) { panel_placeholder("SAVES", nullptr); }
// The game panel's save row; stands in as the panel does.
void draw_save_row(LauncherModel *, const LauncherTheme &) { text_disabled(tr("Saves")); }

}  // namespace kui
