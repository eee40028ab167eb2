// The generic two-player keyboard store: one key for each of 16 buttons (the Super NES set plus
// l2, r2, l3, r3) for players 1 and 2, in keybinds.ini. A missing file is written whole; an
// existing one is updated key by key, so the user's comments and other lines stay. Players are 1
// and 2; any other player has no table.
#pragma once
#include <cstdint>

void kelmui_keybinds_init(const char *path);
// Player 1's 16 entries followed by player 2's.
const int32_t *kelmui_keybinds_get();
int kelmui_keybinds_button_count();
const char *kelmui_keybinds_button_name(int row);
int32_t kelmui_keybinds_get_button(int player, int row);
void kelmui_keybinds_set_button(int player, int row, int32_t scancode);
void kelmui_keybinds_reset_player(int player);
// Writes the tables to the file; 0 when it could not be written (the tables are then put back as
// the file has them).
int kelmui_keybinds_save();
// The player's pressed buttons as a Super NES joypad word shifted right by 4.
uint32_t kelmui_keybinds_read_player(const uint8_t *keyboard_state, int player);
// The file the store uses ("" before the first init).
const char *kui_keybinds_path();
