// The one game window's state (see window_state.h).
#include "host/window_state.h"

static CycWindowState s_window;

CycWindowState &cyc_win() { return s_window; }
