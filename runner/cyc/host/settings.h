// The game window's settings record and its file config.ini: defaults, the forgiving reader with
// its clamps and warning, and the whole-file writer (temporary file, flush, one replacing rename).
// Plain data copied by value; the reader never fails on a bad line, the writer never truncates in place.
#pragma once
#include <cstdint>
#include <cstdio>

#include "host/bindings.h"

struct CycSettings {
  int32_t window_scale;      // 1..8
  int32_t fullscreen;        // 0 windowed, 1 borderless desktop, 2 exclusive
  int32_t integer_scale;     // boolean
  int32_t linear_filter;     // boolean
  int32_t audio_enabled;     // boolean
  int32_t volume;            // percent 0..100
  int32_t skip_launcher;     // boolean
  char player_name[64];
  int32_t view_mode;         // 0..2, for the extras' view-mode setter
  int32_t zapper_mouse;      // boolean
  int32_t zapper_crosshair;  // boolean
  uint32_t zapper_seen;      // bit 0 Mouse, bit 1 Crosshair read from the file; never written
  int32_t hd_pack_enabled;   // boolean, kept for the launcher
  char hd_pack_dir[512];
  int8_t hle[2];             // auto side swap, fast load: -1 the game's own, 0 off, 1 on
  char bios[512];            // FDS BIOS file; empty: the launcher asks
  CycBindings bindings;
};

// Extra [Game] keys: load gets each key the reader does not know, save appends after ViewMode.
struct CycSettingsHooks {
  void *user;
  void (*load)(void *user, const char *key, const char *value);
  void (*save)(void *user, FILE *file);
};

void cyc_settings_default(CycSettings *s);
// A base-10 integer (leading blanks, optional sign) followed only by blanks; else false, out unchanged.
bool parse_int(const char *text, int *out);
// "<executable's folder>/config.ini" ("./config.ini" when the folder cannot be had); one static
// buffer that each call overwrites.
const char *cyc_settings_default_path();
// A file beside the executable: the default path with its file name replaced (same buffer rules).
const char *cyc_settings_sibling_path(const char *name);
// Reads over the values already in s; false only when the file cannot be opened (s untouched).
bool cyc_settings_load(CycSettings *s, const char *path, FILE *warn, const CycSettingsHooks *hooks);
// Writes the whole file; true when the new file is in place (else the old file stays).
bool cyc_settings_save(const CycSettings *s, const char *path, const CycSettingsHooks *hooks);
// Takes Mouse and Crosshair from keybinds.ini where config.ini did not set them.
void cyc_settings_take_keybinds(CycSettings *s, const char *keybinds_path);
