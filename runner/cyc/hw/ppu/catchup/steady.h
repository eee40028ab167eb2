// What the steady road's files share, private to ppu/catchup/: the position step of a steady dot
// and the entries of PAL's OAM refresh lines (refresh.cpp). Catch-up only; no allocation.
#pragma once
#include "hw/boards/own_fetch.h"
#include "hw/ppu/steps.h"

// The position step of a dot that is neither 0 nor 1 (no line change, no line-start flags).
static PPU_INLINE void steady_position(uint16_t line, uint16_t dot, uint16_t odd_line) {
  PpuState &p = ppu;
  if (hw_zapper.port) hw_zapper.dot_clock++;
  if (dot == 340 && line == odd_line) p.odd_frame ^= 1;
  vset_stage();
  p.dot = dot;
}

// Lines 265-310 on PAL: the OAM refresh lines, which refresh.cpp runs on the steady road.
static inline bool is_refresh_line(uint16_t line) { return hw_region_timing.pal && line >= 265 && line <= 310; }
// Nothing is pending that the full road would land or step on a refresh line.
bool refresh_is_steady();
// Runs up to max pairs of a refresh line (see refresh.cpp); 0 when not steady.
// Out of line, like the lone half in steady.cpp: PAL only, and the other roads keep their inlining.
[[gnu::noinline]] uint32_t refresh_span(uint32_t max);
