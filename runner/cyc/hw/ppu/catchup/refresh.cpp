// The steady catch-up road of PAL's OAM refresh lines (265-310): pairs of dot and half dot, in
// closed form where nothing is fetched or drawn, and the change into the next refresh line.
// Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
#include "hw/ppu/catchup/steady.h"

// ---- PAL's OAM refresh lines ----------------------------------------------------------------------
// Lines 265-310 on PAL: nothing is fetched or drawn, rendering or not, while sprite evaluation walks
// OAM as on a rendering line (its range test against the whole line number). Steady when nothing is
// pending that the full road would land or step there; the OAM and palette corruption flags act on
// rendering lines only, so they may stand.

bool refresh_is_steady() {
  const PpuState &p = ppu;
  if (p.eval_bg != p.show_bg || p.eval_spr != p.show_spr) return false;
  if (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay | p.w2005_delay | p.w2006_delay) return false;
  if (!ppu_sm_rest || p.copy_v || p.skipped_dot || p.pd_rb || p.commit) return false;
  return p.render_count == ((p.show_bg | p.show_spr) ? 5 : 0);
}

// Pairs of a refresh line, dots from..to within 1..340, rendering on or off.
template <bool RENDERING>
static void steady_refresh_line(uint16_t line, uint16_t from, uint16_t to, uint16_t odd_line) {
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
    if (dot <= 64) {
      if (dot == 1) {
        p.oam2_addr = 0;
        p.eval_tick = 0;
        p.eval_wrapped = 0;
      }
      clear_step(dot, false);
    } else if (dot <= 256) {
      eval_step(line, dot, false, true, true);
    } else if (dot <= 320) {
      p.cur_has_s0 = p.next_has_s0;
      p.oam_addr = 0;
    } else {
      if (RENDERING) {
        p.oam_buffer_in = p.oam2[p.oam2_addr];
      } else {
        p.oam_buffer_in = p.oam[p.oam_addr];
        if (dot == 339) std::memset(p.spr_x, 0, 8);
      }
      if (dot == 339) p.oam2_reset = 3;
    }
    if (!RENDERING) p.vbus = p.v;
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

// Dots a..b of a refresh line in closed form, once the pipelines have settled, with no secondary OAM
// reset under way, a odd and b even where they fall in 1..256: the sprite side as the batched
// evaluation runs it, the OAM buffer and latch through the dots that only read, and the fields that
// every such dot leaves alike. Nothing draws, the bus only moves to v with rendering off.
template <bool RENDERING>
static void refresh_line_closed(uint16_t line, uint16_t a, uint16_t b, uint16_t odd_line) {
  PpuState &p = ppu;
  const uint32_t k = uint32_t(b - a + 1);
  hw_board_strobe_falls(k);
  uint8_t overflow_before_last = p.overflow;
  if (a <= 256) {
    if (a == 1) {
      p.oam2_addr = 0;
      p.eval_tick = 0;
      p.eval_wrapped = 0;
    }
    overflow_before_last = ppu_refresh_sprite_side(line, a, b < 256 ? b : 256);
  }
  if (b >= 257 && a <= 320) {
    // The OAM buffer keeps the byte it holds; each dot latches it.
    const uint16_t c = a > 257 ? a : 257;
    p.cur_has_s0 = p.next_has_s0;
    p.oam_addr = 0;
    p.oam_latch = (b < 320 ? b : 320) > c ? p.oam_buffer_in : p.oam_buffer;
    p.oam_buffer = p.oam_buffer_in;
  }
  if (b >= 321) {
    const uint16_t c = a > 321 ? a : 321;
    const uint8_t in = RENDERING ? p.oam2[p.oam2_addr] : p.oam[p.oam_addr];
    p.oam_latch = b > c ? in : p.oam_buffer;
    p.oam_buffer_in = p.oam_buffer = in;
    if (c <= 339 && b >= 339) {
      if (!RENDERING) std::memset(p.spr_x, 0, 8);
      // The reset set at dot 339 lands in the half dot of 340.
      if (b == 339) {
        p.oam2_reset = 2;
      } else {
        p.oam2_addr = 0;
        p.oam2_full = 0;
      }
    }
  }
  p.overflow_late = b > 256 ? p.overflow : overflow_before_last;
  if (b == 340 && line == odd_line) p.odd_frame ^= 1;
  p.blnk_latch = 1;
  if (!RENDERING) {
    p.pal_enable = ((k >= 2 ? p.v : p.vbus) & 0x3F00) == 0x3F00;
    p.vbus = p.v;
  } else {
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  }
  p.rd = 0;
  p.ale = 0;
  p.wr = 0;
  p.copy_v = 0;
  for (uint32_t i = 0; i < k && i < 4; i++) shift_color_pipe();
  if (p.io_bus) p.io_decay_clock += k;
  p.dot = b;
}

// Dot 0 of a refresh line (265..310) with the change from the line before, dot and half dot.
static void refresh_line_start() {
  PpuState &p = ppu;
  if (hw_zapper.port) hw_zapper.dot_clock++;
  p.scanline = next_line(p.scanline, 311);
  vset_stage();
  p.dot = 0;
  p.blnk_latch = 1;
  p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  p.rd = 0;
  p.ale = 0;
  hw_cart_ppu_rd(0);
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
  if (!(p.show_bg | p.show_spr)) p.vbus = p.v;
  shift_color_pipe();
  io_decay();
  if (watch_live()) hw_cart_ppu_addr_watched(p.vbus);
  oam2_reset_half();
  p.oam_buffer = p.oam_buffer_in;
  half_vblank_and_s0();
  p.ale = 0;
  p.wr = 0;
}

// Pairs from..to of a refresh line (1 <= from <= to <= 340): in closed form where it applies, with
// the dots around it that it cannot start or end on (an even dot first, an odd dot last, inside
// 1..256, or a secondary OAM reset under way) as single pairs.
template <bool RENDERING>
static void refresh_line_run(uint16_t line, uint16_t from, uint16_t to) {
  PpuState &p = ppu;
  const bool closed = !hw_zapper.port && batch_pipelines_settled() && decay_room(uint32_t(to - from + 1)) &&
                      (!watch_live() || (watch_edges() && (p.vbus >> 12 & 1) == hw_cart.a12 &&
                                         (RENDERING || (p.v >> 12 & 1) == hw_cart.a12)));
  if (!closed) {
    steady_refresh_line<RENDERING>(line, from, to, 310);
    return;
  }
  uint16_t a = from, b = to;
  while (a <= b && (p.oam2_reset || (a <= 256 && !(a & 1)))) {
    steady_refresh_line<RENDERING>(line, a, a, 310);
    a++;
  }
  if (a > b) return;
  const bool tail = b <= 256 && (b & 1);
  if (tail) b--;
  if (a <= b) refresh_line_closed<RENDERING>(line, a, b, 310);
  if (tail) steady_refresh_line<RENDERING>(line, to, to, 310);
}

// Runs up to max pairs of a refresh line from dot 0..339, within the line, or the change into the
// next refresh line from dot 340 (of line 264..309); 0 when not steady.
// Out of line, like the lone half of steady.cpp: PAL only, and the other roads keep their inlining.
uint32_t refresh_span(uint32_t max) {
  PpuState &p = ppu;
  const uint16_t dot = p.dot, line = p.scanline;
  if (!refresh_is_steady()) return 0;
  if (dot == 340) {
    if (line == 310) return 0;
    ppu_dot_kind = 2;
    refresh_line_start();
    return 1;
  }
  const uint16_t to = uint16_t(max >= uint32_t(340 - dot) ? 340 : dot + max);
  ppu_dot_kind = 2;
  if (p.show_bg | p.show_spr)
    refresh_line_run<true>(line, uint16_t(dot + 1), to);
  else
    refresh_line_run<false>(line, uint16_t(dot + 1), to);
  return uint32_t(to - dot);
}
