// The setup wizard and its progress modal.
// Stand-ins until they are built: pages name themselves, modals never open.
#include "launcher/screens.h"

namespace kui {

void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme &) {}

}  // namespace kui
