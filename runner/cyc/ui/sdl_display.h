// What the game window and the launcher window ask of SDL's video start before they open: whether
// anybody would see a window at all. Needs SDL's video subsystem started; draws nothing.
#pragma once

// True when SDL fell back to a driver that shows nothing ("offscreen", "dummy") without
// SDL_VIDEODRIVER naming it, so that a window would open where nobody sees it and wait forever. The
// driver's name goes to *driver (may be null).
int ui_windowless_driver(const char **driver);
