// NTSC palette generator: 512 ARGB entries (64 colours x 8 emphasis combinations).
#pragma once
#include <cstdint>

extern uint32_t hw_palette_argb[512];
void hw_palette_build();
