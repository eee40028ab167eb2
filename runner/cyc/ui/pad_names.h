// The names a player reads for controller buttons and axis halves, the same in the launcher and in
// the game window's menu (config.ini keeps SDL's names; the game window writes those).
#pragma once
#include <cstddef>
#include <cstdint>

// `code` in the binding tables' form: 1..99 button (code - 1, SDL's numbering); 100..999 axis half
// (axis = code / 2 - 50, positive when odd); 1000 and up a chord of the buttons whose bits are set in
// (code - 1000). Gives "A", "RB", "LT", "D-Pad Up", "L-Stick Left", chords as "LB + A"; false with an
// empty text for 0 and codes that name no button or axis. The text is cut to size, always ended.
bool cyc_pad_display_name(int32_t code, char *buf, size_t size);
