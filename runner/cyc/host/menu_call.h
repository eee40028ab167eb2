// The in-game menu as the game window calls it: the services record the window hands over and the
// menu's entry points. Declarations only; the menu's window code defines them.
#pragma once
#include <cstdint>

#include "host/settings.h"
#include "runtime/extras_table.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

// The window's services for the menu, in this order.
struct CycUiHost {
  CycSettings *settings;
  const CycHostExtras *extras;
  uint8_t is_fds;
  void (*apply_settings)();
  void (*save_settings)();
  void (*request_quit)();
  int32_t (*frames_done)();
  uint64_t (*now_ms)();
  const char *title;
  bool (*save_state_slot)();
  bool (*load_state_slot)();
  const void *mods;
  const char *image_path;
  void (*mods_reapply)();
};

// Menu input codes for cyc_ui_nav.
enum : int { CYC_NAV_MENU = 0, CYC_NAV_BACK, CYC_NAV_UP, CYC_NAV_DOWN, CYC_NAV_LEFT, CYC_NAV_RIGHT, CYC_NAV_ACCEPT };

struct KelmRuntimeUi;

bool cyc_ui_init(SDL_Window *window, SDL_Renderer *renderer, const CycUiHost *host);  // false: no menu
void cyc_ui_shutdown();
bool cyc_ui_menu_open();
void cyc_ui_toggle_menu();
inline bool cyc_ui_is_open() { return cyc_ui_menu_open(); }
inline void cyc_ui_toggle() { cyc_ui_toggle_menu(); }
void cyc_ui_process_event(const SDL_Event *event);
void cyc_ui_nav(int code, int repeat);
void cyc_ui_set_toast(const char *title, const char *body);  // nulls: none
void cyc_ui_render();
// The menu without its drawing layer (tests and the control server reach the model through these).
KelmRuntimeUi *cyc_ui_menu_create(const CycUiHost *host);  // null when it cannot be made
void cyc_ui_menu_destroy();
void cyc_ui_menu_refresh(KelmRuntimeUi *ui);
KelmRuntimeUi *cyc_ui_runtime();
