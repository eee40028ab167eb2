// The game panel: box art, the image and its verdict, and the ROM choice.
// Stands in until that panel is built: it names itself, the chosen image's state, the loader's reason
// for refusing it and the start-up notice when a named image gave way to the remembered one.
#include <cstdio>
#include <cstring>

#include "launcher/screens.h"

namespace kui {

void panel_game_draw(LauncherModel *m, const LauncherTheme *) {
  char line[640];
  const char *state = !m->rom_present ? "No image chosen." : launcher_model_can_launch(m) ? m->rom_file_name : nullptr;
  if (state) {
    std::snprintf(line, sizeof line, "%s", state);
  } else if (m->media_refused && m->media_reason[0]) {
    std::snprintf(line, sizeof line, "This image cannot be played: %s.", m->media_reason);
  } else {
    std::snprintf(line, sizeof line, "This image cannot be played.");
  }
  if (m->startup_notice[0]) {
    const size_t used = std::strlen(line);
    std::snprintf(line + used, sizeof line - used, "\n%s", m->startup_notice);
  }
  panel_placeholder("GAME", line);
}

}  // namespace kui
