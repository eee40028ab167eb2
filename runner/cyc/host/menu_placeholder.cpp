// Stand-in for the in-game menu until it is built: the menu cannot be created, so the window runs
// without one (the menu shortcut does nothing). Draws nothing, keeps no state.
#include "host/menu_call.h"

bool cyc_ui_init(SDL_Window *, SDL_Renderer *, const CycUiHost *) { return false; }
void cyc_ui_shutdown() {}
bool cyc_ui_is_open() { return false; }
void cyc_ui_toggle() {}
void cyc_ui_process_event(const SDL_Event *) {}
void cyc_ui_nav(int, int) {}
void cyc_ui_set_toast(const char *, const char *) {}
void cyc_ui_render() {}
