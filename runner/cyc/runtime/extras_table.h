// The game extras table: the one constant table of slots through which a particular game's code
// plugs into the runtime, the game window and the launcher. Plain data; the runtime never writes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/menu_rows.h"  // the menu rows and their callbacks

// One command-line option of the game: name with its leading "--", whether a value follows, help.
struct CycHostExtrasOption {
  const char *name;
  uint8_t takes_value;
  const char *help;
};

// Slot order is fixed; every slot may be null or 0. Callbacks receive `user` first.
struct CycHostExtras {
  void *user;
  const uint32_t *(*present)(void *user, int *width, int *height);  // replacement ARGB picture
  uint32_t view_modes;  // bit 1 fixed 16:9, bit 2 adaptive
  int (*get_view_mode)(void *user);
  int (*set_view_mode)(void *user, int mode);
  const KelmRuntimeUiItem *menu_items;
  uint64_t menu_count;
  const CycHostExtrasMenu *menu;
  void (*load_setting)(void *user, const char *key, const char *value);  // config.ini [Game]
  void (*save_settings)(void *user, FILE *file);
  void (*start)(void *user);
  void (*frame_begin)(void *user);
  void (*frame_end)(void *user);
  const CycHostExtrasOption *options;
  uint64_t option_count;
  int (*apply_option)(void *user, const char *name, const char *value);  // 0 = invalid
  void (*register_commands)(void *user);
  void (*input)(void *user, const uint8_t *pads);  // the two controller port bytes
  void (*event)(void *user, const void *data, size_t length);
  uint32_t audio_rate;  // 0 = no preference
  void (*audio_mix)(void *user, int16_t *samples, size_t count);
  void (*state_loaded)(void *user);
  uint64_t page_rows;  // leading menu rows on the launcher's game page, 0 = all
  const char *about_text;
  const char *about_picture;
  const char *about_link;
  const char *about_link_label;
  const void *reserved;
};

// The table of this program, or null. The runtime's default returns null; a game's own
// definition replaces it at link time.
const CycHostExtras *cyc_host_extras();
