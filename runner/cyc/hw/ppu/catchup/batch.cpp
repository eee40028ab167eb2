// The batched catch-up roads: whole tiles, sprite slots, prefetch tiles and line tails of the visible
// and pre-render lines run as one piece each, with the board calls in dot order.
// Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
//
// Sections: whole-tile runs of a visible line; runs that start or end inside a tile. The sprite
// slots, the line end and the pre-render line are in batch_line.cpp, the shared fetch steps in
// batch_fetch.h.
#include "hw/ppu/catchup/batch_fetch.h"

// ---- Whole-tile runs of a visible line ----------------------------------------------------------
// Inside dots 1..256 of a visible line on the steady road, the sprite side (OAM clear and evaluation),
// the background fetches and the pixel side never read what the others write. With the VBlank and
// sprite 0 pipelines settled and no address watcher or light gun, each side runs on its own over the
// whole run, in dot order, and the pipelines are settled in closed form at the end.

// A prefetch tile of a visible line (dots 321..328 or 329..336) with the pipelines settled and no
// secondary OAM reset under way: only the fetches, the OAM buffer and the clocks move.
void ppu_batch_prefetch_tile(uint16_t d) {
  PpuState &p = ppu;
  const NtMap m = nt_map();
  batch_fetch_tiles_unkept(m, plain_chr(m), 1);
  p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
  p.color[3] = p.color[2] = p.color[1] = p.color[0];  // eight shifts of a pipeline nothing feeds
  batch_run_end(8, uint16_t(d + 7));
}

// ---- The visible run ----------------------------------------------------------------------------

// The sprite side of a batched visible run: dot by dot while a secondary OAM reset is under way, else
// as one run. Returns overflow as it stood before the run's last dot.
static uint8_t batch_visible_sprites(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  if (!p.oam2_reset) return ppu_batch_sprite_side(line, a, b, instant);
  uint8_t overflow_before_last = 0;
  for (uint16_t dot = a; dot <= b; dot++) {
    if (dot == b) overflow_before_last = p.overflow;
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset > 1) p.oam2_reset--;
    steady_sprite_work<false>(line, dot, instant);
    oam2_reset_half();
    p.oam_buffer = p.oam_buffer_in;
  }
  return overflow_before_last;
}

// The background side of a batched visible run, tile by tile, into the streams its pixels read.
static void batch_visible_fetches(uint32_t ntiles, PpuTileStream *s) {
  PpuState &p = ppu;
  s->lo[0] = uint8_t(p.bg_lo >> 8);
  s->lo[1] = uint8_t(p.bg_lo);
  s->hi[0] = uint8_t(p.bg_hi >> 8);
  s->hi[1] = uint8_t(p.bg_hi);
  s->head_al[0] = uint8_t(p.attr_lo);
  s->head_ah[0] = uint8_t(p.attr_hi);
  s->head_al[1] = (p.attr_latch & 1) ? 0xFF : 0;
  s->head_ah[1] = (p.attr_latch & 2) ? 0xFF : 0;
  const NtMap m = nt_map();
  const PlainChr chr = plain_chr(m);
  if (chr.wrap) {
    batch_fetch_run_plain(m, chr, ntiles, s->lo + 2, s->hi + 2, s->at + 2);
  } else {
    // A board with its own fetches: its rules in one run where they allow it, else read by read.
    const bool own = ppu_own_fetch && ppu_own_fetch->ready();
    for (uint32_t j = 0; j < ntiles;) {
      const uint32_t run = own ? ppu_own_fetch->tiles(ntiles - j, s->lo + 2 + j, s->hi + 2 + j, s->at + 2 + j) : 0;
      if (run) {
        j += run;
        continue;
      }
      if (own)
        own_fetch_tile_checked();
      else
        batch_fetch_tile(m);
      s->lo[2 + j] = p.lo_plane;
      s->hi[2 + j] = p.hi_plane;
      s->at[2 + j] = p.attribute;
      j++;
    }
  }
}

// Dot 1 of a visible line on the batched roads: the line record, and the start of the secondary
// OAM clear.
static inline void visible_dot1(uint16_t line) {
  PpuState &p = ppu;
  line_record(line);
  p.oam2_addr = 0;
  p.eval_tick = 0;
  p.eval_wrapped = 0;
}

// Dots a .. a + 8 * ntiles - 1 (a - 1 a multiple of 8, the last dot at most 256).
void ppu_batch_visible(uint16_t line, uint16_t a, uint32_t ntiles, uint8_t instant) {
  PpuState &p = ppu;
  const uint32_t k = ntiles * 8;
  const uint16_t b = uint16_t(a + k - 1);
  if (a == 1) visible_dot1(line);
  const uint8_t overflow_before_last = batch_visible_sprites(line, a, b, instant);
  PpuTileStream s;
  batch_visible_fetches(ntiles, &s);
  ppu_batch_pixels(line, a, ntiles, s);
  sprite_units_run(k);
  p.overflow_late = overflow_before_last;
  p.rd = 1;
  batch_run_end(k, b);
}

// ---- Runs that start or end inside a tile ----------------------------------------------------------

// One dot and half dot of the sprite side of a visible line.
static inline void sprite_dot(uint16_t line, uint16_t dot, uint8_t instant) {
  PpuState &p = ppu;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
  steady_sprite_work<false>(line, dot, instant);
  oam2_reset_half();
  p.oam_buffer = p.oam_buffer_in;
}

// The sprite side of a run that starts or ends inside a tile: as batch_visible_sprites, with an even
// first dot or an odd last one on its own.
static uint8_t part_sprites(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  if (p.oam2_reset) {
    uint8_t overflow_before_last = 0;
    for (uint16_t dot = a; dot <= b; dot++) {
      if (dot == b) overflow_before_last = p.overflow;
      sprite_dot(line, dot, instant);
    }
    return overflow_before_last;
  }
  uint8_t overflow_before_last = p.overflow;
  uint16_t x = a, y = b;
  if (!(x & 1)) sprite_dot(line, x++, instant);
  const bool tail = y >= x && (y & 1);
  if (tail) y--;
  if (x <= y) overflow_before_last = ppu_part_sprite_side(line, x, y, instant);
  if (tail) {
    overflow_before_last = p.overflow;
    sprite_dot(line, b, instant);
  }
  return overflow_before_last;
}

// The read of a step. OWN: on a board with its own fetches whose ready() holds, a read its rules
// find plain takes them inline, any other the general fetch.
template <bool OWN>
static PPU_INLINE void part_read() {
  PpuState &p = ppu;
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  if (!OWN || !Own::plain(a)) {
    vram_fetch_inline();
    return;
  }
  Own::examine(a);
  const uint8_t value = (a & 0x2000) ? Own::nt_value(a) : hw_cart.chr_mem[Own::chr_index(a)];
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
}

// Step I of a background tile: the board's read strobe (the reads need the strobe up: without the
// board calls it is raised once for the steps), the fetch, and the take-over of the byte fetched.
// A board with its own fetches sees only the strobe's fall.
template <bool Q, int I, bool OWN = false>
static PPU_INLINE void part_tile_step() {
  PpuState &p = ppu;
  if (!Q) {
    p.rd = I & 1;
    if (!OWN)
      hw_cart_ppu_rd(p.rd);
    else if (!(I & 1))
      Own::strobe_fell();
  }
  if constexpr (I == 0) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xFFF));
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 1) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
    part_read<OWN>();
    p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);
  } else if constexpr (I == 2) {
    p.vbus = uint16_t(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 7));
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 3) {
    part_read<OWN>();
    p.attribute = uint8_t(p.fetch_data >> (((p.v & 0x40) ? 4u : 0u) | ((p.v & 2) ? 2u : 0u)) & 3);
  } else if constexpr (I == 4) {
    p.par_chr = bg_pattern_address();
    p.vbus = p.par_chr;
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 5) {
    part_read<OWN>();
    p.lo_plane = p.fetch_data;
  } else if constexpr (I == 6) {
    p.par_chr |= 8;
    p.vbus = p.par_chr;
    p.octal_latch = uint8_t(p.vbus);
  } else {
    part_read<OWN>();
  }
}

// Steps i0..i1 (0 <= i0 <= i1 <= 7) of a background tile of dots 1..256, dot and half dot each: the
// steps in order, entered at i0 and left after i1; the shifters moved once by the steps' count at the
// end (they feed nothing the steps read, and step 7's reload follows its own shift).
template <bool Q, bool OWN = false>
static PPU_INLINE void part_tile_steps(uint32_t i0, uint32_t i1) {
  PpuState &p = ppu;
  if (Q) p.rd = 1;
  switch (i0) {
    case 0: part_tile_step<Q, 0, OWN>(); if (i1 == 0) break; [[fallthrough]];
    case 1: part_tile_step<Q, 1, OWN>(); if (i1 == 1) break; [[fallthrough]];
    case 2: part_tile_step<Q, 2, OWN>(); if (i1 == 2) break; [[fallthrough]];
    case 3: part_tile_step<Q, 3, OWN>(); if (i1 == 3) break; [[fallthrough]];
    case 4: part_tile_step<Q, 4, OWN>(); if (i1 == 4) break; [[fallthrough]];
    case 5: part_tile_step<Q, 5, OWN>(); if (i1 == 5) break; [[fallthrough]];
    case 6: part_tile_step<Q, 6, OWN>(); if (i1 == 6) break; [[fallthrough]];
    default: part_tile_step<Q, 7, OWN>(); break;
  }
  const uint32_t n = i1 - i0 + 1, fill = (1u << n) - 1;
  p.bg_lo = uint16_t(p.bg_lo << n);
  p.bg_hi = uint16_t(p.bg_hi << n | fill);
  p.attr_lo = uint16_t(p.attr_lo << n | ((p.attr_latch & 1) ? fill : 0));
  p.attr_hi = uint16_t(p.attr_hi << n | ((p.attr_latch & 2) ? fill : 0));
  if (i1 == 7) {
    p.bg_lo = uint16_t((p.bg_lo & 0xFF00) | p.lo_plane);
    p.bg_hi = uint16_t((p.bg_hi & 0xFF00) | p.fetch_data);
    p.hi_plane = p.fetch_data;
    p.attr_latch = p.attribute;
    coarse_x_increment();
  }
}

// Whole tiles of such a run's background side, into the streams from tile s->n on.
static PPU_INLINE void part_tiles(uint32_t ntiles, PpuPartStream *s) {
  PpuState &p = ppu;
  uint8_t *lo = s->t.lo + s->n, *hi = s->t.hi + s->n, *at = s->t.at + s->n;
  s->n += ntiles;
  const NtMap m = nt_map();
  const PlainChr chr = plain_chr(m);
  if (chr.wrap) {
    batch_fetch_run_plain(m, chr, ntiles, lo, hi, at);
    return;
  }
  for (uint32_t j = 0; j < ntiles;) {
    // A board with its own fetches: its rules in one run where they allow it.
    const uint32_t run = ppu_own_fetch ? ppu_own_fetch->tiles(ntiles - j, lo + j, hi + j, at + j) : 0;
    if (run) {
      j += run;
      continue;
    }
    batch_fetch_tile(m);
    lo[j] = p.lo_plane;
    hi[j] = p.hi_plane;
    at[j] = p.attribute;
    j++;
  }
}

// The background side of dots a..b of such a run, into the streams its pixels read: the two tiles in the
// shifters as they stood at the start of the tile of dot a (the bits they have shifted out since are
// never read again), then each tile the run loads. A part of a tile at either end runs step by step.
static PPU_INLINE void part_fetches(uint16_t a, uint16_t b, PpuPartStream *s) {
  PpuState &p = ppu;
  const uint32_t i0 = (a - 1u) & 7;
  const uint32_t lo = uint32_t(p.bg_lo) >> i0, hi = uint32_t(p.bg_hi) >> i0;
  const uint32_t al = (uint32_t(p.attr_lo & 0xFF) << 8 | ((p.attr_latch & 1) ? 0xFFu : 0u)) >> i0;
  const uint32_t ah = (uint32_t(p.attr_hi & 0xFF) << 8 | ((p.attr_latch & 2) ? 0xFFu : 0u)) >> i0;
  s->t.lo[0] = uint8_t(lo >> 8);
  s->t.lo[1] = uint8_t(lo);
  s->t.hi[0] = uint8_t(hi >> 8);
  s->t.hi[1] = uint8_t(hi);
  s->t.head_al[0] = uint8_t(al >> 8);
  s->t.head_al[1] = uint8_t(al);
  s->t.head_ah[0] = uint8_t(ah >> 8);
  s->t.head_ah[1] = uint8_t(ah);
  s->n = 2;
  const bool quiet = board_reads_quiet();
  const bool own = !quiet && ppu_own_fetch && ppu_own_fetch->ready();
  uint32_t dot = a;
  if (i0 || b < a + 7u) {
    const uint32_t i1 = i0 + (b - a) < 7 ? i0 + (b - a) : 7;
    if (quiet)
      part_tile_steps<true>(i0, i1);
    else if (own)
      part_tile_steps<false, true>(i0, i1);
    else
      part_tile_steps<false>(i0, i1);
    dot += i1 - i0 + 1;
    if (i1 == 7) {
      s->t.lo[s->n] = p.lo_plane;
      s->t.hi[s->n] = p.hi_plane;
      s->t.at[s->n] = p.attribute;
      s->n++;
    }
  }
  if (dot + 7 <= b) {
    const uint32_t ntiles = (b - dot + 1) / 8;
    part_tiles(ntiles, s);
    dot += 8 * ntiles;
  }
  if (dot <= b) {
    if (quiet)
      part_tile_steps<true>(0, b - dot);
    else if (own)
      part_tile_steps<false, true>(0, b - dot);
    else
      part_tile_steps<false>(0, b - dot);
  }
}

// Dots a..b of a visible line (1 <= a <= b <= 256) that start or end inside a tile.
void ppu_batch_visible_part(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  const uint32_t k = uint32_t(b - a + 1);
  if (a == 1) visible_dot1(line);
  const uint8_t overflow_before_last = part_sprites(line, a, b, instant);
  const uint32_t off = p.fine_x + ((a - 1u) & 7);
  PpuPartStream s;
  part_fetches(a, b, &s);
  ppu_batch_pixels_part(line, a, k, s, off);
  sprite_units_run(k);
  p.overflow_late = overflow_before_last;
  p.rd = !(b & 1);
  batch_run_end(k, b);
}
