// The PlayStation keyboard store: a primary and an alternate key for each of the 24 pad inputs of
// up to 5 players, kept in the PlayStation runner's keybinds.ini (a layout the game's runtime reads
// and writes too). Codes: 0 unbound, 1..512 SDL scancodes, 513..517 mouse buttons 1 to 5. Every
// change rewrites the file; the writing operations answer 0 when it could not be written (the
// store then holds what it held before).
#pragma once
#include <cstdint>

void kui_psx_binds_init(const char *path);
int32_t kui_psx_binds_get(const char *path, int player, int input);
int32_t kui_psx_binds_get_slot(const char *path, int player, int input, int slot);
int kui_psx_binds_set(const char *path, int player, int input, int32_t code);
int kui_psx_binds_set_slot(const char *path, int player, int input, int slot, int32_t code);
int kui_psx_binds_save(const char *path);
int kui_psx_binds_reset(const char *path, int player);
// A key name as the file holds it (SDL's name, an alias, "MouseN"); 0 for none.
int32_t psx_kb_name_to_scancode(const char *name);
