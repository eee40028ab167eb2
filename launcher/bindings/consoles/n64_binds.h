// The Nintendo 64 input store: two binding sets (device 0 the keyboard, 1 the game controllers)
// for the 18 inputs of the pad, two slots each, in the N64 runner's input.cfg (a format the runner
// reads too). Kinds: 0 none (code -1), 1 key, 2 controller button, 3 axis +, 4 axis -, 5 joystick
// button, 6 joystick axis +, 7 joystick axis -. Each change rewrites the file; the writing
// operations answer 0 when it could not be written (the store then holds what it held before).
#pragma once
#include <cstdint>

void kui_n64_binds_init(const char *path);
void kui_n64_binds_get(const char *path, int device, int input, int slot, int32_t *kind, int32_t *code);
int kui_n64_binds_set(const char *path, int device, int input, int slot, int kind, int32_t code);
int kui_n64_binds_reset_device(const char *path, int device);
void kui_n64_binds_label(int32_t kind, int32_t code, char *out, int size);
