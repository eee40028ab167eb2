// The game panel: box art, the image and its verdict, and the ROM choice.
// Stands in until that panel is built: it names itself and the chosen image's state.
#include "launcher/screens.h"

namespace kui {

void panel_game_draw(LauncherModel *m, const LauncherTheme *) {
  panel_placeholder("GAME", !m->rom_present ? "No image chosen." : launcher_model_can_launch(m) ? m->rom_file_name : "This image cannot be played.");
}

}  // namespace kui
