// A small NROM test cartridge of the project's own for the game extras: it sets up the bytes the
// extras read, flies from its 30th frame on (losing a life and a missile each frame) and plays a
// steady pulse-1 tone. Test-only; plain bytes, no assembler needed.
#pragma once
#include <string>

// RAM after reset: $10 frames seen (0), $45 lives 3, $48 stage 0, $50 phase 5, $51 flying 0,
// $68-$6A missiles 9. From the 30th vertical blank on: $51 = 1, then $45 and $68 decrease by one.
std::string probe_cart_image();
