// The Genesis binding store: keyboard keys and controller bindings of the 12 pad buttons for up to
// 4 players, in the Genesis runner's settings.ini, sections [input.p1] to [input.p4]. The file is
// the runner's: a change rewrites only the lines of that player's section that the store owns.
// Controller bindings: kind 0 none, 1 button (index), 2 axis (index, direction -1 or +1). The
// writing operations answer 0 when the file could not be written (the store then holds what it
// held before).
#pragma once
#include <cstdint>

void kui_genesis_binds_init(const char *path);
int32_t kui_genesis_binds_get_key(const char *path, int player, int button);
void kui_genesis_binds_get_pad(const char *path, int player, int button, int32_t *kind, int32_t *index,
                               int32_t *direction);
int kui_genesis_binds_set_key(const char *path, int player, int button, int32_t scancode);
int kui_genesis_binds_set_pad(const char *path, int player, int button, int kind, int index, int direction);
int kui_genesis_binds_reset(const char *path, int player);
