// NTSC palette generator: 512 ARGB entries (64 colours x 8 emphasis combinations) computed once from a
// model of the composite signal. Built at the first power-on only; never on the per-dot path.
#pragma once
#include <cstdint>

// Index = emphasis << 6 | palette value; emphasis bit 0 red, 1 green, 2 blue. 0xFFRRGGBB.
extern uint32_t hw_palette_argb[512];
void hw_palette_init();
// Same as hw_palette_init (the name machine power-on calls).
void hw_palette_build();
