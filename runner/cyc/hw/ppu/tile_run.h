// The end of a tile run of a visible line, shared by the PPU's batched roads and a board that fetches
// its tiles its own way (boards/own_fetch.h): what a run of whole background tiles leaves in the PPU's
// record (shifters, latches, bus, v), set from the run's bytes at once. Catch-up only.
#pragma once
#include <cstdint>

#include "hw/hw.h"

// The record after a run of n background tiles fetched into lo, hi, at (attribute 0-3), the last
// tile's name-table byte tile, v as the run leaves it; n >= 1. Inline: the runs end often, and the
// call cost a share of the short ones.
inline void ppu_batch_run_settle(uint32_t n, uint8_t tile, uint32_t v, const uint8_t *lo, const uint8_t *hi,
                                 const uint8_t *at) {
  PpuState &p = ppu;
  const uint32_t par = ((uint32_t(p.bg_table) << 12 | uint32_t(tile) << 4 | (v >> 12 & 7)) & 0x1FF7) | 8;
  // The shifters hold the last two tiles; the attribute ones took the latch, one tile behind.
  const uint8_t lo_before = n >= 2 ? lo[n - 2] : uint8_t(p.bg_lo), hi_before = n >= 2 ? hi[n - 2] : uint8_t(p.bg_hi);
  const uint8_t latch_last = n >= 2 ? at[n - 2] : p.attr_latch;
  uint8_t al_before = uint8_t(p.attr_lo), ah_before = uint8_t(p.attr_hi);
  if (n >= 2) {
    const uint8_t latch_before = n >= 3 ? at[n - 3] : p.attr_latch;
    al_before = (latch_before & 1) ? 0xFF : 0;
    ah_before = (latch_before & 2) ? 0xFF : 0;
  }
  p.attr_lo = uint16_t(al_before << 8 | ((latch_last & 1) ? 0xFF : 0));
  p.attr_hi = uint16_t(ah_before << 8 | ((latch_last & 2) ? 0xFF : 0));
  p.bg_lo = uint16_t(lo_before << 8 | lo[n - 1]);
  p.bg_hi = uint16_t(hi_before << 8 | hi[n - 1]);
  p.v = uint16_t(v);
  p.par_chr = uint16_t(par);
  p.vbus = uint16_t((par & 0xFF00) | hi[n - 1]);
  p.octal_latch = uint8_t(par);
  p.fetch_data = hi[n - 1];
  p.rd = 1;
  p.attr_latch = p.attribute = at[n - 1];
  p.lo_plane = lo[n - 1];
  p.hi_plane = hi[n - 1];
}
