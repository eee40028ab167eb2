// The Game Boy binding store: two keyboard keys for each of the 8 Game Boy actions, in the Game
// Boy runner's runtime_prefs.ini (the runner's file: only the store's 16 key lines are rewritten).
// A key is bound to one action and slot at a time. A null path keeps the store in memory only.
// The writing operations answer 0 when the file could not be written (the store then holds what
// it held before).
#pragma once
#include <cstdint>

void kui_gb_binds_init(const char *path);
int32_t kui_gb_binds_get_slot(const char *path, int action, int slot);
int32_t kui_gb_binds_get(const char *path, int action);
int kui_gb_binds_set_slot(const char *path, int action, int slot, int32_t code);
int kui_gb_binds_set(const char *path, int action, int32_t code);
int kui_gb_binds_reset(const char *path);
