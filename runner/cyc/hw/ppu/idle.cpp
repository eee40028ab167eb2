// The idle catch-up road: runs of idle dots (rendering off, nothing pending) in closed form, across
// line ends, leaving what the per-dot idle road would leave.
// Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
#include "hw/ppu/steps.h"

// ---- Idle road in closed form (catch-up only) -------------------------------------------------------------
// A run of idle pairs, once the VBlank, sprite 0 and secondary-OAM pipelines have settled: every field
// the idle road touches either stays, takes a value fixed for the run, counts (position, sprite X
// counters, latch decay) or changes at a known dot of a line (line-start flags, line record, sprite X
// clear, odd-frame toggle). Runs cross line ends except into VBlank (its set pipeline) and, on PAL, into
// the OAM refresh lines, which are never idle.

static inline bool idle_pipelines_settled() {
  const PpuState &p = ppu;
  return !(p.oam2_reset | p.vblank_pending | p.vset | p.vset_latch2 | p.read2002 | p.s0hit_pending1 |
           p.s0hit_pending2 | p.skipped_dot) &&
         p.vset_latch1 && p.s0hit_late == p.s0hit && p.overflow_late == p.overflow;
}

// Idle pairs of dots from..to of one line (0 <= from <= to <= 340; a line change to dot `from` = 0
// already made). The fields that hold one value for the whole run are set by the caller.
static void idle_line_piece(uint16_t line, uint16_t from, uint16_t to, uint16_t pre, uint16_t odd_line) {
  PpuState &p = ppu;
  const uint32_t k = uint32_t(to - from + 1);
  for (uint32_t i = 0; i < k; i++) hw_cart_ppu_rd(0);
  p.pal_enable = ((k >= 2 ? p.v : p.vbus) & 0x3F00) == 0x3F00;
  p.vbus = p.v;
  const bool visible = line < 240, active_line = visible || line == pre;
  if (from <= 1 && to >= 1) {
    line_start_flags(line, pre);
    if (visible) line_record(line);
  }
  p.overflow_late = p.overflow;
  if (to == 340 && line == odd_line) p.odd_frame ^= 1;
  if (active_line) {
    if (from <= 256 && to >= 1) {
      const uint32_t n = (to < 256 ? to : 256u) - (from > 1 ? from : 1u) + 1u;
      store8(p.spr_x, sub_bytes_saturated(load8(p.spr_x), n));
    }
    if (to >= 257) {
      p.oam_buffer_in = p.oam[p.oam_addr];
      if (from <= 320) p.cur_has_s0 = p.next_has_s0;
    }
    if (from <= 339 && to >= 339) std::memset(p.spr_x, 0, 8);
  }
  // The colour pipeline: c0 after dot d is the backdrop once a dot 1..256 of the piece has run on a
  // visible line, else what it held; a pixel leaves three dots after it entered.
  const uint8_t c0 = p.color[0], c1 = p.color[1], c2 = p.color[2], c3 = p.color[3];
  const bool backdrop_live = visible && from <= 256;
  const uint8_t backdrop_color =
      (p.v & 0x3F00) == 0x3F00 ? p.palette[palette_slot(p.v)] : p.palette[0];
  auto entered = [&](int32_t d) -> uint8_t {
    const int32_t back = int32_t(from) - 1 - d;
    if (back >= 0) return back == 0 ? c0 : back == 1 ? c1 : back == 2 ? c2 : c3;
    return (backdrop_live && d >= 1) ? backdrop_color : c0;
  };
  if (visible) {
    const uint16_t grey = p.greyscale ? 0x30 : 0x3F;
    uint16_t e = p.emphasis;
    if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
    uint16_t *out = hw_frame_index + (line << 8);
    const uint32_t bg_from = from > 1 ? from : 1u, bg_to = to < 256 ? to : 256u;
    if (bg_from <= bg_to) {
      // Mostly a few bytes: words, the last one overlapping, in place of a call.
      uint8_t *bg = hw_frame_bg + line * 256 + bg_from - 1;
      const uint32_t n = bg_to - bg_from + 1;
      if (n < 8) {
        for (uint32_t i = 0; i < n; i++) bg[i] = 0;
      } else {
        for (uint32_t i = 0; i + 8 <= n; i += 8) store8(bg + i, 0);
        store8(bg + n - 8, 0);
      }
    }
    const uint32_t o_from = from > 4 ? from : 4u, o_to = to < 259 ? to : 259u;
    uint32_t d = o_from;
    for (; d <= o_to && d < from + 3u; d++) out[d - 4] = uint16_t((entered(int32_t(d) - 3) & grey) | e << 6);
    const uint16_t value = uint16_t((backdrop_color & grey) | e << 6);
    for (; d <= o_to; d++) out[d - 4] = value;
    for (d = o_from; d <= o_to; d++) background_capture_output(line << 8 | (d - 4), uint8_t(e), p.greyscale);
  }
  p.color[0] = entered(to);
  p.color[1] = entered(int32_t(to) - 1);
  p.color[2] = entered(int32_t(to) - 2);
  p.color[3] = entered(int32_t(to) - 3);
  if (p.io_bus) p.io_decay_clock += k;
  p.dot = to;
}

// Runs up to max idle pairs, across line ends; returns the pairs run, 0 when not applicable here.
uint32_t ppu_idle_span(uint32_t max) {
  PpuState &p = ppu;
  if (hw_zapper.port || cyc_background_enabled) return 0;
  // An A12 watcher sees the same A12 all through the run (the bus holds v): no call would act.
  if (watch_live() && !(watch_edges() && (p.v >> 12 & 1) == hw_cart.a12 && (p.vbus >> 12 & 1) == hw_cart.a12))
    return 0;
  const uint8_t pal = hw_region_timing.pal;
  uint16_t line = p.scanline, dot = p.dot;
  uint8_t kind = ppu_dot_kind;
  if (kind == 0) kind = ppu_is_blank() ? 1 : 2;
  if (kind != 1) return 0;
  ppu_dot_kind = 1;
  if (!idle_pipelines_settled()) return 0;
  // The line changes the run cannot make: into VBlank, and on PAL into the OAM refresh lines.
  const uint16_t last_line = pal ? 264 : 240;
  if (dot == 340 && (line == 240 || line == last_line)) return 0;
  uint32_t k = max;
  // The latch decay deadline is left to the single road.
  if (!decay_room(k)) {
    k = uint32_t(p.io_decay_next - p.io_decay_clock - 1);
    if (!k) return 0;
  }
  const uint16_t pre = pal ? 311 : 261, odd_line = pal ? 310 : 260;
  p.blnk_latch = 1;
  p.rd = 0;
  p.ale = 0;
  p.wr = 0;
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  p.render_count = 0;
  uint32_t left = k;
  while (left) {
    uint16_t from = uint16_t(dot + 1);
    if (dot == 340) {
      if (line == 240 || line == last_line) break;
      line = next_line(line, pre);
      p.scanline = line;
      from = 0;
    }
    const uint16_t to = uint16_t(left > uint32_t(340 - from) ? 340 : from + left - 1);
    idle_line_piece(line, from, to, pre, odd_line);
    left -= uint32_t(to - from + 1);
    dot = to;
  }
  return k - left;
}
