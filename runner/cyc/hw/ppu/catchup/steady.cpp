// The steady catch-up road: pairs of dot and half dot while rendering runs with nothing pending, the
// tests of the full road decided once per span, and the batched pieces chosen where they apply.
// Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
//
// Sections: steady rendering road; the pre-render line; line starts and spans; a $2001 write
// landing in a line's end. PAL's OAM refresh lines are in refresh.cpp.
#include "hw/ppu/catchup/steady.h"

// ---- Steady rendering road (catch-up only) ------------------------------------------------------
// Dot and half-dot pairs inside one line while rendering runs with nothing pending: no register write
// waiting to land, the $2007 pipelines at rest, no corruption flags, evaluation seeing the show bits.
// None of these can change inside a catch-up, so each test of the full road that depends on them is
// decided once per span. Everything else is the full road's own work in the full road's order.

// The part of the test that matters on a line where nothing is fetched or drawn: the OAM and palette
// corruption flags act on the visible and pre-render lines only, so there they may stand.
// MASK_ASIDE: the delayed parts of a $2001 write under way are left out of the test (see
// mask_landing_aside).
template <bool MASK_ASIDE = false>
static PPU_INLINE bool is_steady_blank_line() {
  const PpuState &p = ppu;
  if (!(p.show_bg | p.show_spr)) return false;
  if (p.eval_bg != p.show_bg || p.eval_spr != p.show_spr) return false;
  const uint8_t mask_parts = MASK_ASIDE ? 0 : uint8_t(p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay);
  if (mask_parts | p.w2005_delay | p.w2006_delay) return false;
  if (!ppu_sm_rest || p.copy_v || p.skipped_dot || p.render_count != 5 || p.pd_rb) return false;
  return true;
}

template <bool MASK_ASIDE = false>
static PPU_INLINE bool is_steady() {
  const PpuState &p = ppu;
  if (!is_steady_blank_line<MASK_ASIDE>()) return false;
  if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending | p.oamc_reenabled | p.palc_disabled | p.palc_v_left)
    return false;
  return true;
}

// is_steady, decided once: the verdict stands while only the catch-up roads run (nothing they do
// changes what it reads); a port access and the full road clear it.
static PPU_INLINE bool steady_now() {
  if (ppu_dot_kind == 3) return true;
  if (ppu_dot_kind == 1 || !is_steady()) return false;
  ppu_dot_kind = 3;
  return true;
}

static inline void steady_half(uint16_t dot, bool active_line) {
  PpuState &p = ppu;
  if (active_line && ((dot >= 1 && dot <= 257) || (dot >= 321 && dot <= 336))) {
    shift_background();
  }
  oam2_reset_half();
  take_over_fetch(dot);
  p.oam_buffer = p.oam_buffer_in;
  half_vblank_and_s0();
  p.ale = 0;
  p.wr = 0;
}

// Pairs of a line on which nothing is fetched or drawn (post-render and VBlank lines), dots 2..340.
static void steady_blank_line(uint16_t line, uint16_t from, uint16_t to, uint16_t odd_line) {
  PpuState &p = ppu;
  const uint8_t watch = watch_live();
  for (uint16_t dot = from; dot <= to; dot++) {
    steady_position(line, dot, odd_line);
    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
    p.rd = 0;
    p.ale = 0;
    hw_cart_ppu_rd(0);
    p.copy_v = 0;
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset > 1) p.oam2_reset--;
    shift_color_pipe();
    io_decay();
    if (watch) hw_cart_ppu_addr_watched(p.vbus);
    oam2_reset_half();
    p.oam_buffer = p.oam_buffer_in;
    half_vblank_and_s0();
    p.ale = 0;
    p.wr = 0;
  }
}

// The start of dot I (0..7) of a tile or sprite slot that starts at an odd dot: the position, the
// bus strobes (the odd steps fall on even dots) and the OAM latch.
template <int I>
static PPU_INLINE void fetch_dot_start(uint16_t line, uint16_t dot, uint16_t odd_line) {
  PpuState &p = ppu;
  steady_position(line, dot, odd_line);
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.rd = I & 1;
  p.ale = !(I & 1);
  hw_cart_ppu_rd(p.rd);
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
}

// The background words of a tile's start, from which its eight pixels are read.
struct TileStart {
  uint32_t bg_lo, bg_hi, at_lo, at_hi;  // shifters; the attribute ones extended by the bits shifted in
  uint32_t fine_x;
  uint8_t show_bg;
};

// Dot I (0..7) of a background tile that starts at dot d (d - 1 a multiple of 8, the tile inside dots
// 9..256 or 321..336), dot and half dot: the fetch of that dot, and the pixel read from the words the
// shifters held at the tile's start (the bits a pixel of the tile reads are never reloaded before it).
template <bool VISIBLE, bool PIXELS, int I>
static inline void tile_dot(uint16_t line, uint16_t d, uint16_t odd_line, uint8_t instant, uint8_t watch,
                            const TileStart &ts) {
  PpuState &p = ppu;
  const uint16_t dot = uint16_t(d + I);
  fetch_dot_start<I>(line, dot, odd_line);
  steady_sprite_work<!VISIBLE>(line, dot, instant);
  shift_color_pipe();
  // Background fetch step; on the even steps ALE latches the low address byte.
  if constexpr (I == 0) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xFFF));
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 2) {
    p.vbus = uint16_t(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 7));
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 4) {
    p.par_chr = bg_pattern_address();
    p.vbus = p.par_chr;
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 6) {
    p.par_chr |= 8;
    p.vbus = p.par_chr;
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 1) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
    vram_fetch_inline();
  } else {
    vram_fetch_inline();
  }
  if constexpr (PIXELS) {
    uint8_t bg = 0, bg_attr = 0;
    if (ts.show_bg) {
      const uint32_t b = 15u - ts.fine_x - I;
      bg = uint8_t((ts.bg_hi >> b & 1) << 1 | (ts.bg_lo >> b & 1));
      bg_attr = uint8_t((ts.at_hi >> b & 1) << 1 | (ts.at_lo >> b & 1));
    }
    if constexpr (VISIBLE) compose_pixel(line, dot - 1u, bg, bg_attr);
    shift_sprites(true);
    if constexpr (VISIBLE) output_pixel(line, dot);
  }
  io_decay();
  if (watch) hw_cart_ppu_addr_watched(p.vbus);
  // Half dot: the shifters are settled in closed form at step 7; the fetched bytes are taken over.
  oam2_reset_half();
  if constexpr (I == 1) {
    p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);
  } else if constexpr (I == 3) {
    const uint32_t shift = ((p.v & 0x40) ? 4u : 0u) | ((p.v & 2) ? 2u : 0u);
    p.attribute = uint8_t(p.fetch_data >> shift & 3);
  } else if constexpr (I == 5) {
    p.lo_plane = p.fetch_data;
  } else if constexpr (I == 7) {
    p.bg_lo = uint16_t(ts.bg_lo << 8 | p.lo_plane);
    p.bg_hi = uint16_t(ts.bg_hi << 8 | p.fetch_data);
    p.attr_lo = uint16_t(ts.at_lo);  // the extended words are the old ones after eight shifts
    p.attr_hi = uint16_t(ts.at_hi);
    p.hi_plane = p.fetch_data;
    p.attr_latch = p.attribute;
    coarse_x_increment();
  }
  p.oam_buffer = p.oam_buffer_in;
  half_vblank_and_s0();
  p.ale = 0;
  p.wr = 0;
}

template <bool VISIBLE, bool PIXELS>
static void steady_tile(uint16_t line, uint16_t d, uint16_t odd_line, uint8_t instant, uint8_t watch) {
  const PpuState &p = ppu;
  TileStart ts;
  ts.bg_lo = p.bg_lo;
  ts.bg_hi = p.bg_hi;
  ts.at_lo = uint32_t(p.attr_lo) << 8 | ((p.attr_latch & 1) ? 0xFFu : 0u);
  ts.at_hi = uint32_t(p.attr_hi) << 8 | ((p.attr_latch & 2) ? 0xFFu : 0u);
  ts.fine_x = p.fine_x;
  ts.show_bg = p.show_bg;
  tile_dot<VISIBLE, PIXELS, 0>(line, d, odd_line, instant, watch, ts);
  tile_dot<VISIBLE, PIXELS, 1>(line, d, odd_line, instant, watch, ts);
  tile_dot<VISIBLE, PIXELS, 2>(line, d, odd_line, instant, watch, ts);
  tile_dot<VISIBLE, PIXELS, 3>(line, d, odd_line, instant, watch, ts);
  tile_dot<VISIBLE, PIXELS, 4>(line, d, odd_line, instant, watch, ts);
  tile_dot<VISIBLE, PIXELS, 5>(line, d, odd_line, instant, watch, ts);
  tile_dot<VISIBLE, PIXELS, 6>(line, d, odd_line, instant, watch, ts);
  tile_dot<VISIBLE, PIXELS, 7>(line, d, odd_line, instant, watch, ts);
}

// Dot I (0..7) of a sprite fetch slot that starts at dot d (257, 265, .. 313), dot and half dot.
template <bool VISIBLE, int I>
static inline void slot_dot(uint16_t line, uint16_t d, uint16_t odd_line, uint8_t watch) {
  PpuState &p = ppu;
  const uint16_t dot = uint16_t(d + I);
  const uint16_t before = uint16_t(dot - 1);
  if (before == 256)
    y_increment();
  else if (before == 257)
    p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
  else if (!VISIBLE && before >= 280 && before <= 304)
    p.v = uint16_t((p.v & 0x041F) | (p.t & 0x7BE0));
  fetch_dot_start<I>(line, dot, odd_line);
  // The OAM side of the sprite fetches.
  p.cur_has_s0 = p.next_has_s0;
  p.oam_addr = 0;
  p.oam_buffer_in = p.oam2[p.oam2_addr];
  const uint32_t unit = (d - 1u) >> 3 & 7;
  if constexpr (I == 0 || I == 7) {
    oam2_step();
  } else if constexpr (I == 1) {
    p.sprite_row = uint16_t((line & 0xFF) - p.oam_buffer);
    oam2_step();
  } else if constexpr (I == 2) {
    p.load_tile = p.oam_buffer;
    oam2_step();
  } else if constexpr (I == 3) {
    p.load_attr = p.spr_attr[unit] = p.oam_buffer;
  } else if constexpr (I == 4) {
    p.spr_x[unit] = p.oam_buffer;
  }
  shift_color_pipe();
  // The fetches: two garbage name-table bytes, then the sprite's pattern planes.
  if constexpr (I == 0 || I == 2) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xFFF));
  } else if constexpr (I == 1 || I == 3) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
    vram_fetch_inline();
  } else if constexpr (I == 4) {
    p.par_chr = sprite_pattern_address();
    p.vbus = p.par_chr;
  } else if constexpr (I == 5) {
    p.spr_lo[unit] = sprite_byte(vram_fetch_inline());
  } else if constexpr (I == 6) {
    p.par_chr |= 8;
    p.vbus = p.par_chr;
  } else {
    p.spr_hi[unit] = sprite_byte(vram_fetch_inline());
  }
  if constexpr (!(I & 1)) p.octal_latch = uint8_t(p.vbus);
  if (VISIBLE && dot <= 259) output_pixel(line, dot);
  io_decay();
  if (watch) hw_cart_ppu_addr_watched(p.vbus);
  // Half dot; nothing is committed in these dots.
  if (dot == 257) shift_background();
  oam2_reset_half();
  p.oam_buffer = p.oam_buffer_in;
  half_vblank_and_s0();
  p.ale = 0;
  p.wr = 0;
}

// Dots I = i0..i1 (0 <= i0 <= i1 <= 7) of the sprite fetch slot that starts at dot d: the whole slot,
// or a part of it, as a catch-up that starts or ends inside one runs it.
template <bool VISIBLE>
static void sprite_slot_part(uint16_t line, uint16_t d, uint32_t i0, uint32_t i1, uint16_t odd_line, uint8_t watch) {
  switch (i0) {
    case 0: slot_dot<VISIBLE, 0>(line, d, odd_line, watch); if (i1 == 0) break; [[fallthrough]];
    case 1: slot_dot<VISIBLE, 1>(line, d, odd_line, watch); if (i1 == 1) break; [[fallthrough]];
    case 2: slot_dot<VISIBLE, 2>(line, d, odd_line, watch); if (i1 == 2) break; [[fallthrough]];
    case 3: slot_dot<VISIBLE, 3>(line, d, odd_line, watch); if (i1 == 3) break; [[fallthrough]];
    case 4: slot_dot<VISIBLE, 4>(line, d, odd_line, watch); if (i1 == 4) break; [[fallthrough]];
    case 5: slot_dot<VISIBLE, 5>(line, d, odd_line, watch); if (i1 == 5) break; [[fallthrough]];
    case 6: slot_dot<VISIBLE, 6>(line, d, odd_line, watch); if (i1 == 6) break; [[fallthrough]];
    default: slot_dot<VISIBLE, 7>(line, d, odd_line, watch); break;
  }
}

// The dot part of one steady pair of a visible or pre-render line, dot 2..340.
template <bool VISIBLE>
static PPU_INLINE void steady_dot(uint16_t line, uint16_t dot, uint16_t odd_line, uint8_t instant, uint8_t watch) {
  PpuState &p = ppu;
  constexpr bool PRE = !VISIBLE;
  // Scroll counter updates at the end of the dot before.
  const uint16_t before = uint16_t(dot - 1);
  if (before == 256)
    y_increment();
  else if (before == 257)
    p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
  else if (PRE && before >= 280 && before <= 304)
    p.v = uint16_t((p.v & 0x041F) | (p.t & 0x7BE0));
  steady_position(line, dot, odd_line);
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.rd = !(dot & 1);
  p.ale = dot & 1;
  hw_cart_ppu_rd(p.rd);
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
  steady_sprite_work<PRE>(line, dot, instant);
  shift_color_pipe();
  ppu_fetch_step(dot, PRE);
  if (dot <= 256) {
    if (VISIBLE) compose(line, dot);
    shift_sprites(true);
  }
  if (VISIBLE && dot >= 4 && dot <= 259) output_pixel(line, dot);
  io_decay();
  if (watch) hw_cart_ppu_addr_watched(p.vbus);
}

// The A12 changes of a batched line end (as ppu_batch_line_end runs it, 8x8 sprites): the sprite
// slots, the prefetch tiles, the tail's name-table fetches.
static void line_end_edges(uint16_t line, uint16_t d, uint16_t end) {
  uint32_t slots = 0, tiles = 0;
  uint16_t s = d;
  for (; s <= 313 && s + 7u <= end; s = uint16_t(s + 8)) slots++;
  const uint16_t first_tile = s;
  for (; s <= 329 && s + 7u <= end; s = uint16_t(s + 8)) tiles++;
  watch_edges_train(line, d, slots, ppu.sprite_table);
  watch_edges_tiles(line, first_tile, tiles);
  if (end == 340) watch_edge(line, 337, 0);
}

// The shortest run of a visible line's dots 1..256 that the batched road takes: a run has a fixed cost
// that single pairs undercut below it.
constexpr uint32_t BATCH_MIN_DOTS = 3;

// Dots a..b of a visible line on the batched road: whole tiles, or a run with a part of a tile at
// either end.
static inline void batch_visible_dots(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  const uint32_t k = uint32_t(b - a + 1);
  hw_road_counts.batched_runs++;
  if (!((a - 1) & 7) && !(k & 7))
    ppu_batch_visible(line, a, k / 8, instant);
  else
    ppu_batch_visible_part(line, a, b, instant);
}

// Dots i0..i1 of the sprite slot from d on the batched road, where the pipelines and the latch's decay
// let it take them (false: the single road takes them).
static inline bool slot_part_batched(uint16_t line, uint16_t d, uint32_t i0, uint32_t i1) {
  return !ppu.oam2_reset && batch_pipelines_settled() && decay_room(i1 - i0 + 1) &&
         ppu_batch_slot_part(line, d, i0, i1);
}

// Pairs of a visible or pre-render line, dots from..to within 2..340.
template <bool VISIBLE>
static void steady_active_line(uint16_t line, uint16_t from, uint16_t to, uint16_t odd_line) {
  PpuState &p = ppu;
  const uint8_t watch = watch_live();
  const uint8_t edges = watch && watch_edges();
  const uint8_t instant = p.instant_bg | p.instant_spr;
  const bool batch =
      VISIBLE && (!watch || edges) && !hw_zapper.port && !cyc_background_enabled && !hw_road_off(HW_ROAD_BATCHED_TILES);
  uint16_t dot = from;
  while (dot <= to) {
    if (batch && dot + BATCH_MIN_DOTS - 1 <= to && dot <= 256 && batch_pipelines_settled()) {
      const uint32_t last = dot - 1u + dots_before_decay((to < 256 ? to : 256u) - dot + 1u);
      if (last >= dot) {
        batch_visible_dots(line, dot, uint16_t(last), instant);
        if (edges) watch_edges_dots(line, dot, uint16_t(last));
        dot = uint16_t(last + 1);
        continue;
      }
    }
    if (batch && dot >= 257 && ((dot - 1) & 7) == 0 && !p.oam2_reset && !p.commit && batch_pipelines_settled() &&
        !(edges && p.sprite16)) {
      // More than one slot or tile of the line end: one run (one too where the board's own fetches run inline).
      const uint16_t end = ppu_batch_line_end_reach(dot, to);
      if (end > (dot == 337 ? 340 : dot + 7) || (ppu_own_fetch && end >= dot)) {
        ppu_batch_line_end(line, dot, end);
        if (edges) line_end_edges(line, dot, end);
        dot = uint16_t(end + 1);
        continue;
      }
    }
    if (batch && dot == 337 && to == 340 && !p.oam2_reset && batch_pipelines_settled() &&
        decay_room(4)) {
      ppu_batch_line_tail();
      if (edges) watch_edge(line, 337, 0);
      break;
    }
    if (((dot - 1) & 7) == 0 && dot + 7 <= to) {
      if (dot >= 9 && dot <= 249) {
        steady_tile<VISIBLE, true>(line, dot, odd_line, instant, watch);
        dot = uint16_t(dot + 8);
        continue;
      }
      if (dot >= 257 && dot <= 313 && !p.commit) {
        if (batch && !p.oam2_reset && batch_pipelines_settled() &&
            decay_room(8)) {
          ppu_batch_sprite_slot<false>(line, dot);
          if (edges) watch_edges_slot(line, dot, uint8_t(p.par_chr >> 12 & 1));
          dot = uint16_t(dot + 8);
          continue;
        }
        sprite_slot_part<VISIBLE>(line, dot, 0, 7, odd_line, watch);
        dot = uint16_t(dot + 8);
        continue;
      }
      if (dot == 321 || dot == 329) {
        if (batch && !p.oam2_reset && batch_pipelines_settled() &&
            decay_room(8)) {
          ppu_batch_prefetch_tile(dot);
          if (edges) watch_edges_tiles(line, dot, 1);
          dot = uint16_t(dot + 8);
          continue;
        }
        steady_tile<VISIBLE, false>(line, dot, odd_line, instant, watch);
        dot = uint16_t(dot + 8);
        continue;
      }
    }
    if (dot >= 257 && dot <= 320 && !p.commit) {
      // A part of a sprite fetch slot.
      const uint32_t i0 = (dot - 1u) & 7, i1 = to - (dot - i0) < 7u ? uint32_t(to - (dot - i0)) : 7u;
      if (!(batch && !watch && slot_part_batched(line, uint16_t(dot - i0), i0, i1)))
        sprite_slot_part<VISIBLE>(line, uint16_t(dot - i0), i0, i1, odd_line, watch);
      dot = uint16_t(dot - i0 + i1 + 1);
      continue;
    }
    steady_dot<VISIBLE>(line, dot, odd_line, instant, watch);
    steady_half(dot, true);
    dot++;
  }
}

// ---- The pre-render line ------------------------------------------------------------------------

// Pairs of the pre-render line, dots from..to within 2..340: the batches where they apply, else the
// single pieces of the steady road.
static void steady_pre_line(uint16_t line, uint16_t from, uint16_t to, uint16_t odd_line) {
  PpuState &p = ppu;
  const uint8_t watch = watch_live();
  if ((watch && !watch_edges()) || hw_zapper.port || hw_road_off(HW_ROAD_BATCHED_TILES)) {
    steady_active_line<false>(line, from, to, odd_line);
    return;
  }
  const uint8_t instant = p.instant_bg | p.instant_spr;
  uint16_t dot = from;
  while (dot <= to) {
    const bool whole = ((dot - 1) & 7) == 0 && dot + 7 <= to;
    if (whole && dot <= 249 && batch_pipelines_settled()) {
      uint32_t ntiles = ((to < 256 ? to : 256u) - dot + 1u) >> 3;
      ntiles = tiles_before_decay(ntiles);
      if (ntiles) {
        ppu_batch_pre_tiles(line, dot, ntiles, instant);
        hw_road_counts.batched_runs++;
        if (watch) watch_edges_tiles(line, dot, ntiles);
        dot = uint16_t(dot + 8 * ntiles);
        continue;
      }
    }
    const bool settled = !p.oam2_reset && batch_pipelines_settled();
    if (whole && dot >= 257 && dot <= 313 && !p.commit && settled && decay_room(8)) {
      ppu_batch_sprite_slot<true>(line, dot);
      if (watch) watch_edges_slot(line, dot, uint8_t(p.par_chr >> 12 & 1));
      dot = uint16_t(dot + 8);
      continue;
    }
    if (whole && (dot == 321 || dot == 329) && settled && decay_room(8)) {
      ppu_batch_prefetch_tile(dot);
      if (watch) watch_edges_tiles(line, dot, 1);
      dot = uint16_t(dot + 8);
      continue;
    }
    if (dot == 337 && to == 340 && settled && decay_room(4)) {
      ppu_batch_line_tail();
      if (watch) watch_edge(line, 337, 0);
      break;
    }
    if (whole && dot >= 9 && dot <= 249) {
      steady_tile<false, true>(line, dot, odd_line, instant, watch);
      dot = uint16_t(dot + 8);
      continue;
    }
    if (whole && dot >= 257 && dot <= 313 && !p.commit) {
      sprite_slot_part<false>(line, dot, 0, 7, odd_line, watch);
      dot = uint16_t(dot + 8);
      continue;
    }
    if (whole && (dot == 321 || dot == 329)) {
      steady_tile<false, false>(line, dot, odd_line, instant, watch);
      dot = uint16_t(dot + 8);
      continue;
    }
    if (dot >= 257 && dot <= 320 && !p.commit) {
      const uint32_t i0 = (dot - 1u) & 7, i1 = to - (dot - i0) < 7u ? uint32_t(to - (dot - i0)) : 7u;
      sprite_slot_part<false>(line, uint16_t(dot - i0), i0, i1, odd_line, watch);
      dot = uint16_t(dot - i0 + i1 + 1);
      continue;
    }
    steady_dot<false>(line, dot, odd_line, instant, watch);
    steady_half(dot, true);
    dot++;
  }
}

// The same pairs in closed form, once the pipelines have settled: nothing but the position, the
// colour pipeline, the OAM buffer and the latch decay clock moves.
static void blank_line_closed(uint16_t line, uint16_t from, uint16_t to, uint16_t odd_line) {
  PpuState &p = ppu;
  const uint32_t k = uint32_t(to - from + 1);
  hw_board_strobe_falls(k);
  if (to == 340 && line == odd_line) p.odd_frame ^= 1;
  p.blnk_latch = 1;
  p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  p.rd = 0;
  p.ale = 0;
  p.wr = 0;
  p.copy_v = 0;
  p.oam_latch = k >= 2 ? p.oam_buffer_in : p.oam_buffer;
  p.oam_buffer = p.oam_buffer_in;
  for (uint32_t i = 0; i < k && i < 3; i++) shift_color_pipe();
  if (p.io_bus) p.io_decay_clock += k;
  p.dot = to;
}

// ---- Line starts and spans ----------------------------------------------------------------------

// Dot 0 (with the change from the line before) or dot 1 of a line on the steady road, dot and half
// dot. The caller leaves out what this does not make: the change into VBlank or into a repeat of the
// post-render line, the odd-frame skip and, on PAL, the change into the OAM refresh lines.
static void steady_line_start(uint16_t dot) {
  PpuState &p = ppu;
  const uint8_t pal = hw_region_timing.pal;
  const uint16_t pre = pal ? 311 : 261;
  if (hw_zapper.port) hw_zapper.dot_clock++;
  uint16_t line = p.scanline;
  if (dot == 0) {
    line = next_line(line, pre);
    p.scanline = line;
  } else {
    line_start_flags(line, pre);
  }
  vset_stage();
  p.dot = dot;
  const bool visible = line < 240, is_pre = line == pre, active = visible || is_pre;
  if (visible && dot == 1) line_record(line);
  if (active) {
    p.blnk_latch = 0;
    p.pal_enable = 0;
  } else {
    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  }
  p.rd = active && !(dot & 1);
  p.ale = active && (dot & 1);
  hw_cart_ppu_rd(p.rd);
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
  if (active && dot == 1) {
    p.oam2_addr = 0;
    p.eval_tick = 0;
    p.eval_wrapped = 0;
    clear_step(1, is_pre);
  }
  shift_color_pipe();
  if (dot == 0) {
    // The background pattern address; on the bus except on the pre-render line (and on blank lines
    // other than the post-render line's first dot, nothing is fetched).
    if (active || line == 240) {
      p.par_chr = bg_pattern_address();
      if (!is_pre) p.vbus = p.par_chr;
    }
  } else if (active) {
    nt_address();
    p.octal_latch = uint8_t(p.vbus);
    if (visible) compose(line, 1);
    shift_sprites(true);
  }
  io_decay();
  if (watch_live()) hw_cart_ppu_addr_watched(p.vbus);
  // Half dot; nothing was fetched to take over.
  if (active && dot == 1) shift_background();
  oam2_reset_half();
  p.oam_buffer = p.oam_buffer_in;
  half_vblank_and_s0();
  p.ale = 0;
  p.wr = 0;
}

// ---- A $2001 write landing in a line's end ------------------------------------------------------
// The delayed parts of a $2001 write that leaves the show bits as they are change only emphasis and
// greyscale when they land: the show bits take the values they have, and the OAM part acts only where
// rendering goes off. Through dots 260..340 of a visible line no dot reads either of them (a line's
// last pixel leaves at dot 259, its record is taken at dot 1), so the steady road runs those dots while
// the parts are under way, and the parts count down and land after the run, as the full road would
// have left them. Copper-bar effects write $2001 there on every line.
[[gnu::noinline]] static bool mask_parts_inert() {
  const PpuState &p = ppu;
  const uint8_t v = p.w2001_value;
  if ((v >> 1 & 1) != p.show_bg8 || (v >> 2 & 1) != p.show_spr8 || (v >> 3 & 1) != p.show_bg ||
      (v >> 4 & 1) != p.show_spr || p.instant_bg != p.show_bg || p.instant_spr != p.show_spr)
    return false;
  return is_steady<true>();
}

// Asked where the steady road does not apply: the range test inline, as the other roads' spans pass
// through here first.
static PPU_INLINE bool mask_landing_aside(uint16_t line, uint16_t dot) {
  const PpuState &p = ppu;
  if (line >= 240 || dot < 259 || dot >= 340) return false;
  return (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay) && mask_parts_inert();
}

// The parts after k more dots: each counts down once a dot, and emphasis and greyscale take the
// written bits where theirs reaches 0.
static void mask_parts_pass(uint32_t k) {
  PpuState &p = ppu;
  if (p.w2001_emph_delay) {
    if (p.w2001_emph_delay <= k) {
      p.w2001_emph_delay = 0;
      p.emphasis = uint8_t(p.w2001_value >> 5);
      p.greyscale = p.w2001_value & 1;
    } else {
      p.w2001_emph_delay = uint8_t(p.w2001_emph_delay - k);
    }
  }
  p.w2001_oam_delay = p.w2001_oam_delay > k ? uint8_t(p.w2001_oam_delay - k) : 0;
  p.w2001_delay = p.w2001_delay > k ? uint8_t(p.w2001_delay - k) : 0;
}

// Up to max pairs from the dot after `dot` to the line's dot 340, with the parts under way.
static uint32_t mask_landing_span(uint16_t line, uint16_t dot, uint32_t max) {
  hw_road_counts.mask_landing_spans++;
  const uint16_t to = uint16_t(max >= uint32_t(340 - dot) ? 340 : dot + max);
  steady_active_line<true>(line, uint16_t(dot + 1), to, uint16_t(prerender_line() - 1));
  mask_parts_pass(uint32_t(to - dot));
  return uint32_t(to - dot);
}

// Pairs from dot 1 of a visible line on the batched road, up to max and short of the latch decay
// deadline; 0 where that road does not apply there.
static PPU_INLINE uint32_t visible_from_dot1(uint16_t line, uint32_t max) {
  const PpuState &p = ppu;
  if (max < BATCH_MIN_DOTS || (watch_live() && !watch_edges()) || hw_zapper.port || cyc_background_enabled ||
      p.oam2_reset || !batch_pipelines_settled() || hw_road_off(HW_ROAD_BATCHED_TILES))
    return 0;
  const uint32_t k = dots_before_decay(max < 256 ? max : 256u);
  if (k) {
    batch_visible_dots(line, 1, uint16_t(k), p.instant_bg | p.instant_spr);
    if (watch_live()) watch_edges_dots(line, 1, uint16_t(k));
  }
  return k;
}

// Up to max pairs from the dot after `dot` (1..339) to the line's dot 340, steady.
static uint32_t steady_within_line(uint16_t line, uint16_t dot, uint32_t max) {
  PpuState &p = ppu;
  const uint8_t pal = hw_region_timing.pal;
  const uint16_t pre = pal ? 311 : 261, odd_line = pal ? 310 : 260;
  const uint16_t from = uint16_t(dot + 1);
  uint16_t to = uint16_t(max >= uint32_t(340 - dot) ? 340 : dot + max);
  // A pipeline under way on a blank line: a few single pairs, then the closed form.
  const bool blank = line >= 240 && line != pre;
  if (blank && to > dot + 4 && !batch_pipelines_settled()) to = uint16_t(dot + 4);
  if (line < 240)
    steady_active_line<true>(line, from, to, odd_line);
  else if (line == pre)
    steady_pre_line(line, from, to, odd_line);
  else if ((!watch_live() || (watch_edges() && (p.vbus >> 12 & 1) == hw_cart.a12)) && !hw_zapper.port &&
           !p.oam2_reset && batch_pipelines_settled() && decay_room(uint32_t(to - dot)))
    blank_line_closed(line, from, to, odd_line);
  else
    steady_blank_line(line, from, to, odd_line);
  return uint32_t(to - dot);
}

// A visible line's start on the steady road, from dot 0 (dot340: the line change before it) or dot 1:
// the batched run from dot 1 and the rest of the line's steady pairs in the same span, as the spans
// that would follow one another run them (with an address watcher, each in a span of its own).
static uint32_t visible_line_start(bool dot340, uint32_t max) {
  const PpuState &p = ppu;
  uint32_t done = 0;
  if (dot340) {
    steady_line_start(0);
    if (max == 1 || p.scanline >= 240 || watch_live()) return 1;
    done = 1;
  }
  const uint16_t line = p.scanline;
  const uint32_t k = visible_from_dot1(line, max - done);
  if (!k) {
    if (done) return done;
    steady_line_start(1);
    return 1;
  }
  done += k;
  if (k < 256 || done == max || watch_live() || p.commit) return done;
  return done + steady_within_line(line, 256, max - done);
}

// Runs up to max pairs (dot, then half dot) on the steady road, within the current line or, from its
// end, the first dot of the next (from the end of a line before a visible one, that line's pairs on);
// returns the pairs run, 0 when the steady road does not apply here.
uint32_t ppu_steady_span(uint32_t max) {
  PpuState &p = ppu;
  const uint16_t dot = p.dot;
  const uint16_t line = p.scanline;
  if (hw_region_timing.pal && (is_refresh_line(line) || (line == 264 && dot == 340))) return refresh_span(max);
  if (!steady_now()) {
    if (mask_landing_aside(line, dot)) return mask_landing_span(line, dot, max);
    // Inside a line where nothing is fetched or drawn, a corruption flag left standing does not count.
    if (dot == 340 || dot == 0 || line < 240 || line == prerender_line() || !is_steady_blank_line()) return 0;
  } else if (dot == 340 || dot == 0) {
    if (p.commit) return 0;
    if (dot == 340) {
      const uint8_t pal = hw_region_timing.pal;
      if (line == 240 || (pal && line == 264) || (line == (pal ? 311 : 261) && p.odd_frame && !pal)) return 0;
      if (line >= 239 && line != (pal ? 311 : 261)) {
        steady_line_start(0);
        return 1;
      }
      return visible_line_start(true, max);
    }
    if (line < 240) return visible_line_start(false, max);
    steady_line_start(1);
    return 1;
  }
  return steady_within_line(line, dot, max);
}

[[gnu::noinline]] static bool refresh_lone_half() {
  if (!refresh_is_steady()) return false;
  steady_half(ppu.dot, false);
  return true;
}

// A lone half dot or a lone dot on the steady road, as short catch-ups begin and end with them; false
// when the steady road does not apply (then the single step runs).
bool ppu_steady_lone_half() {
  if (hw_road_off(HW_ROAD_STEADY_SPAN) || ppu_dot_kind == 1) return false;
  const PpuState &p = ppu;
  const uint16_t line = p.scanline;
  if (is_refresh_line(line)) return refresh_lone_half();
  const bool active_line = line < 240 || line == prerender_line();
  if (!steady_now() && (active_line || !is_steady_blank_line()) && !mask_landing_aside(line, p.dot)) return false;
  steady_half(p.dot, active_line);
  return true;
}

bool ppu_steady_lone_dot() {
  PpuState &p = ppu;
  const uint16_t dot0 = p.dot, line = p.scanline;
  if (hw_road_off(HW_ROAD_STEADY_SPAN) || dot0 == 0 || dot0 >= 340 || p.commit) return false;
  const uint16_t pre = prerender_line(), odd_line = uint16_t(pre - 1);
  const uint8_t instant = p.instant_bg | p.instant_spr;
  if (!steady_now()) {
    if (!mask_landing_aside(line, dot0)) return false;
    steady_dot<true>(line, uint16_t(dot0 + 1), odd_line, instant, hw_cart.ppu_watch);
    mask_parts_pass(1);
    return true;
  }
  if (line < 240)
    steady_dot<true>(line, uint16_t(dot0 + 1), odd_line, instant, hw_cart.ppu_watch);
  else if (line == pre)
    steady_dot<false>(line, uint16_t(dot0 + 1), odd_line, instant, hw_cart.ppu_watch);
  else
    return false;
  return true;
}
