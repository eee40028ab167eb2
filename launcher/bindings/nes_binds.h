// The NES binding store: keyboard keys of four NES players, twelve camera keys and the two Zapper
// switches, kept in memory and in keybinds.ini. The store is one process-wide set of tables,
// loaded from the path of the first call that needs it; every change writes its key into the file
// through the INI key writer, so comments and the user's own lines stay. Players 0-3, buttons 0-7
// (up, down, left, right, a, b, start, select), camera actions 0-11.
#pragma once
#include <cstdint>

void kui_nes_binds_init(const char *path);
int32_t kui_nes_binds_get(const char *path, int player, int button);
// The set and reset operations answer 1 when the file holds the new keys. When a write fails they
// answer 0 and the store goes back to what the file holds, so what is shown is what is stored.
int kui_nes_binds_set(const char *path, int player, int button, int32_t scancode);
int kui_nes_binds_reset(const char *path, int player);
void kui_nes_zapper_get(const char *path, int32_t *mouse, int32_t *crosshair);
int kui_nes_zapper_set(const char *path, int32_t mouse, int32_t crosshair);
int32_t kui_nes_camera_bind_get(const char *path, int index);
int kui_nes_camera_bind_set(const char *path, int index, int32_t scancode);
int kui_nes_camera_bind_reset(const char *path);

// A key's text in the file: SDL's name of the scancode, or "None".
const char *kui_nes_key_text(int32_t scancode);
// SDL's scancode for a key name, else a few common aliases ("enter", "esc", "lshift", ...); 0 for
// none.
int32_t nes_kb_name_to_scancode(const char *name);
// The usual spellings of a flag: 1 for true, yes, on and 1; 0 for false, no, off and 0 (without
// regard to case); -1 for anything else.
int kui_ini_flag(const char *value);
