// The built-in file browser, drawn as a modal when no native dialog can run.
// Stand-ins until they are built: pages name themselves, modals never open.
#include "launcher/screens.h"

namespace kui {

bool builtin_browser_modal_wanted() { return false; }
void draw_builtin_rom_picker_contents(const LauncherTheme &, int) {}

}  // namespace kui
