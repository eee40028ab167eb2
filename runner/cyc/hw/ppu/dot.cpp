// The per-dot road: the dot and half-dot steps of the idle and the full road. It is the reference:
// every catch-up road must leave exactly the state these steps leave, dot for dot.
// Runs three times per CPU cycle: no allocation, no virtual calls, no per-dot configuration lookups.
//
// Sections: position; $2007 request pipelines; idle road; sprite work of the full road; background
// and sprite fetches; $2001, $2005 and $2006 landing; full road; blank dots with a $2007 request or
// a scroll write under way.
#include <cstddef>

#include "hw/ppu/steps.h"

// ---- Position -----------------------------------------------------------------------------------

// Works on locals and stores the position once: reading the 16-bit fields straight back after
// storing them stalls the load on every dot.
static inline void advance_position(uint16_t &line_out, uint16_t &dot_out) {
  PpuState &p = ppu;
  if (hw_zapper.port) hw_zapper.dot_clock++;
  const uint8_t pal = hw_region_timing.pal;
  const uint16_t pre = pal ? 311 : 261;
  uint16_t line = p.scanline, dot = uint16_t(p.dot + 1);
  if (dot > 340) {
    dot = 0;
    if (line == 240) {
      if (hw_extra_timing.line < hw_extra_timing.scanlines) {
        hw_extra_timing.line++;
        hw_extra_timing.active = 1;
      } else {
        hw_extra_timing.line = 0;
        hw_extra_timing.active = 0;
        line = 241;
        p.vblank_pending = 1;
        observe(241);
      }
    } else {
      line = next_line(line, pre);
      // PAL's OAM refresh lines are never blank; the line after them may be: classify afresh.
      if (pal && (line == 265 || line == 311)) ppu_dot_kind = 0;
    }
  }
  if (dot == 1) {
    line_start_flags(line, pre);
  } else if (dot == 340 && line == (pal ? 310 : 260)) {
    p.odd_frame ^= 1;
  }
  vset_stage();
  // Odd-frame skip: the first dot of an odd frame is left out while rendering.
  if (dot == 0 && line == 0 && p.odd_frame && !pal && (p.show_bg | p.show_spr)) {
    dot = 1;
    p.skipped_dot = 1;
  } else if (dot == 2) {
    p.skipped_dot = 0;
  }
  p.scanline = line;
  p.dot = dot;
  line_out = line;
  dot_out = dot;
}

static inline void backdrop(uint16_t line, uint16_t dot) {
  PpuState &p = ppu;
  hw_frame_bg[line * 256 + dot - 1] = 0;
  p.color[0] = (p.v & 0x3F00) == 0x3F00 ? p.palette[palette_slot(p.v)] : p.palette[0];
  if (cyc_background_enabled) cyc_background_pipe |= p.color[0] & 0x3Fu;
}

// ---- $2007 request pipelines --------------------------------------------------------------------

// At rest the request bytes from rd_sr to tstep_latch (each 0 or 1) are all 0 but rl[1], rl[3], wl[1]
// and wl[3]: two words and a byte to compare, on every request dot.
static inline bool pipelines_at_rest() {
  static_assert(offsetof(PpuState, rl) == offsetof(PpuState, rd_sr) + 2 &&
                    offsetof(PpuState, wl) == offsetof(PpuState, rd_sr) + 7 &&
                    offsetof(PpuState, pd_rb) == offsetof(PpuState, rd_sr) + 12 &&
                    offsetof(PpuState, tstep_latch) == offsetof(PpuState, rd_sr) + 16,
                "the request bytes lie together");
  const uint8_t *b = &ppu.rd_sr;
  return load8(b) == 0x0000010001000000ULL && load8(b + 8) == 0x0000000000010001ULL && !b[16];
}

// The dot's steps of the read and write request pipelines while they are not known to rest.
static inline void request_pipelines_dot(uint8_t bus_busy, uint16_t dot) {
  PpuState &p = ppu;
  p.rl[0] = p.rd_sr;
  p.rl[2] = !p.rl[1];
  p.rl[4] = !p.rl[3];
  if (p.rl[1] && p.rl[4]) {
    p.pd_rb = 1;
    p.rd_ale = 0;
    p.rd = 1;
  } else {
    p.pd_rb = 0;
    p.rd_ale = p.rl[3] && !p.rl[1];
    p.rd = bus_busy && !(dot & 1);
  }
  p.wl[0] = p.wr_sr;
  p.wl[2] = !p.wl[1];
  p.wl[4] = !p.wl[3];
  p.tstep_latch = p.db_par;
  p.wr_ale = p.wl[3] && !p.wl[1];
  if (p.wr_ale || p.rd_ale) {
    p.ale = 1;
    if (!p.rd) {
      p.vbus = p.v;
      p.octal_latch = uint8_t(p.v);
    }
  } else {
    p.ale = bus_busy && (dot & 1);
  }
}

// The half dot's steps: the address increment and the buffer load of a read, the memory write.
static inline void request_pipelines_half() {
  PpuState &p = ppu;
  if (p.pd_rb || p.tstep_latch) {
    if (p.blnk_latch)
      p.v = uint16_t((p.v + (p.inc32 ? 32 : 1)) & 0x7FFF);
    else
      y_increment();
    if (p.pd_rb) p.read_buffer = ppu_vram_fetch();
  }
  p.ale = p.rd_ale || p.wr_ale;
  p.rl[1] = !p.rl[0];
  p.rl[3] = !p.rl[2];
  if (p.rl[2]) p.rd_sr = 0;
  p.wl[1] = !p.wl[0];
  p.wl[3] = !p.wl[2];
  if (p.wl[2] && !p.wl[0]) {
    p.wr_sr = 0;
    p.db_par = 1;
    p.wr = !p.pal_enable;
    ppu_vram_store();
  } else {
    if (p.wl[2]) p.wr_sr = 0;
    p.db_par = 0;
    p.wr = 0;
  }
  ppu_sm_rest = pipelines_at_rest();
}

// ---- Idle road ----------------------------------------------------------------------------------

// Rendering is off with nothing pending but, maybe, a $2007 request or a $2005 or $2006 write landing.
static inline bool blank_but_requests() {
  const PpuState &p = ppu;
  if (hw_road_off(HW_ROAD_IDLE_SPAN)) return false;
  if (hw_region_timing.pal && p.scanline >= 265 && p.scanline <= 310) return false;
  if (p.show_bg | p.show_spr | p.eval_bg | p.eval_spr | p.instant_bg | p.instant_spr) return false;
  if (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay) return false;
  if (p.skipped_dot | p.commit) return false;
  // A pending OAM or palette corruption only lands once rendering runs again: inert while blank.
  if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_reenabled) return false;
  return true;
}

bool ppu_blank_but_requests() { return blank_but_requests(); }

static inline bool scroll_writes_landed() { return !(ppu.w2005_delay | ppu.w2006_delay); }

bool ppu_is_blank() { return blank_but_requests() && scroll_writes_landed() && pipelines_at_rest(); }

// The rest of a dot that fetches nothing (rendering off), once its strobes, latches and landings are
// made: past the picture the OAM byte, the sprite 0 flag and the X counters; the bus taking v; the
// backdrop and the counters' count down in the picture; the output; with REQUESTS a $2007 read's
// buffer load; the latch decay and the board's watch. The idle road's and the request road's dots.
template <bool REQUESTS>
static PPU_INLINE void unfetched_dot_rest(uint16_t line, uint16_t dot) {
  PpuState &p = ppu;
  const bool visible = line < 240, active_line = visible || line == prerender_line();
  if (active_line && dot >= 257) {
    p.oam_buffer_in = p.oam[p.oam_addr];
    if (dot <= 320) p.cur_has_s0 = p.next_has_s0;
    if (dot == 339) std::memset(p.spr_x, 0, 8);
  }
  p.render_count = 0;
  p.vbus = p.v;
  shift_color_pipe();
  if (active_line && dot >= 1 && dot <= 256) {
    if (visible) backdrop(line, dot);
    spr_x_count_down();
  }
  if (visible && dot >= 4 && dot <= 259) output_pixel(line, dot);
  if (REQUESTS && p.pd_rb) p.read_buffer = ppu_vram_fetch();
  io_decay();
  if (hw_cart.ppu_watch) hw_cart_ppu_addr_watched(p.vbus);
}

static void idle_dot() {
  PpuState &p = ppu;
  uint16_t line, dot;
  advance_position(line, dot);
  if (line < 240 && dot == 1) line_record(line);
  p.blnk_latch = 1;
  p.rd = 0;
  hw_cart_ppu_rd(0);
  p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  p.ale = 0;
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
  unfetched_dot_rest<false>(line, dot);
}

// ---- Sprite work of the full road ---------------------------------------------------------------

static inline void oamc_mark_pending() {
  PpuState &p = ppu;
  p.oamc_pending = 1;
  p.oamc_disabled = 0;
  p.oamc_disabled_now = 0;
}

// Rendering was switched off during sprite work: remember where secondary OAM stood.
static void oamc_record(uint16_t dot, bool pre) {
  PpuState &p = ppu;
  if (dot >= 1 && dot <= 64) {
    if (dot & 1) return;
    if (p.oamc_disabled) {
      p.oamc_index = p.oam2_addr;
      oamc_mark_pending();
    } else if (dot == 64 && p.oamc_disabled_now) {
      oamc_mark_pending();
    }
  } else if (dot >= 65 && dot <= 256) {
    if (dot & 1) {
      if (p.oamc_disabled_now && !pre) {
        p.oam_addr++;
        p.eval_odd_corrupt = 1;
      }
      return;
    }
    if (!p.oamc_disabled_now) return;
    if (dot == 256) {
      p.oamc_index = p.eval_odd_corrupt ? 0 : 1;
    } else {
      if (!p.eval_wrapped && !pre && (p.oam2_addr & 3)) {
        p.oam2_addr = uint8_t((p.oam2_addr | 3) + 1);
        if (p.oam2_addr >= 32) {
          p.oam2_addr = 0;
          p.oam2_full = 1;
        }
      }
      p.oamc_index = p.oam2_addr;
    }
    oamc_mark_pending();
  } else if (dot >= 257) {
    p.oamc_index = p.oam2_addr;
    oamc_mark_pending();
  }
}

static void oamc_apply() {
  PpuState &p = ppu;
  p.oamc_pending = 0;
  if (!p.oamc_reenabled) {
    const uint32_t row = p.oamc_index & 31;  // index 32 counts as 0
    if (row) {
      for (int i = 0; i < 8; i++) p.oam[row * 8 + i] = p.oam[i];
      p.oam2[row] = p.oam2[0];
    }
  }
  p.oamc_reenabled = 0;
}

// Sprite work of one dot (secondary OAM clear, evaluation, the OAM side of the sprite fetches).
static void sprite_work(uint16_t line, uint16_t dot, bool active_line, bool pre, bool pal_refresh) {
  PpuState &p = ppu;
  if (active_line) {
    if (p.oamc_pending && (p.instant_bg | p.instant_spr)) oamc_apply();
    if (p.oamc_disabled | p.oamc_disabled_now) oamc_record(dot, pre);
  }
  const bool rendering = p.show_bg | p.show_spr;
  const bool active = (active_line && (p.eval_bg | p.eval_spr)) || pal_refresh;
  if (!active) {
    if (active_line && dot >= 257) {
      p.oam_buffer_in = p.oam[p.oam_addr];
      if (dot <= 320) p.cur_has_s0 = p.next_has_s0;
      if (dot == 339)
        for (int k = 0; k < 8; k++) p.spr_x[k] = 0;
    }
    return;
  }
  if (dot == 0) return;
  if (dot <= 64) {
    if (dot == 1) {
      p.oam2_addr = 0;
      p.eval_tick = 0;
      p.eval_wrapped = 0;
    }
    clear_step(dot, pre);
    return;
  }
  if (dot <= 256) {
    eval_step(line, dot, pre, p.instant_bg | p.instant_spr | pal_refresh, pal_refresh);
    return;
  }
  if (dot <= 320) {
    p.cur_has_s0 = p.next_has_s0;
    p.oam_addr = 0;
    if (!(active_line && (p.eval_bg | p.eval_spr))) return;  // PAL refresh lines: address only
    fetch_oam_step(line, dot);
    return;
  }
  // Dots 321-340.
  if (rendering) {
    p.oam_buffer_in = p.oam2[p.oam2_addr];
  } else {
    p.oam_buffer_in = p.oam[p.oam_addr];
    if (dot == 339)
      for (int k = 0; k < 8; k++) p.spr_x[k] = 0;
  }
  if (dot == 339) p.oam2_reset = 3;
}

// ---- Background and sprite fetches --------------------------------------------------------------

static inline void latch_address() {
  PpuState &p = ppu;
  if (p.ale && !p.rd) p.octal_latch = uint8_t(p.vbus);
}

void ppu_fetch_step(uint16_t dot, bool pre) {
  PpuState &p = ppu;
  if (dot >= 1 && dot <= 256) {
  background:
    switch ((dot - 1) & 7) {
      case 0: nt_address(); break;
      case 1:
        nt_read_cycle();
        p.commit |= 1;
        break;
      case 2:
        p.vbus = uint16_t(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 7));
        break;
      case 3:
        ppu_vram_fetch();
        p.commit |= 2;
        break;
      case 4:
        p.par_chr = bg_pattern_address();
        p.vbus = p.par_chr;
        break;
      case 5:
        ppu_vram_fetch();
        p.commit |= 4;
        break;
      case 6:
        p.par_chr |= 8;
        p.vbus = p.par_chr;
        break;
      default:
        ppu_vram_fetch();
        p.commit |= 8;
        break;
    }
  } else if (dot >= 257 && dot <= 320) {
    const uint32_t k = (dot - 1u) >> 3 & 7;
    switch ((dot - 1) & 7) {
      case 0: case 2: nt_address(); break;
      case 1: case 3: nt_read_cycle(); break;
      case 4:
        p.par_chr = sprite_pattern_address();
        p.vbus = p.par_chr;
        break;
      case 5: p.spr_lo[k] = sprite_byte(ppu_vram_fetch()); break;
      case 6:
        p.par_chr |= 8;
        p.vbus = p.par_chr;
        break;
      default: p.spr_hi[k] = sprite_byte(ppu_vram_fetch()); break;
    }
  } else if (dot >= 321 && dot <= 336) {
    goto background;
  } else if (dot == 337 || dot == 339) {
    nt_address();
  } else if (dot == 338) {
    nt_read_cycle();
    p.commit |= 1;
  } else if (dot == 340) {
    nt_read_cycle();
  } else {  // dot 0
    p.par_chr = bg_pattern_address();
    if (!pre) p.vbus = p.par_chr;
  }
  latch_address();
}

// ---- $2001, $2005 and $2006 landing -------------------------------------------------------------

static void land_2006() {
  PpuState &p = ppu;
  const uint16_t old_v = p.v;
  p.v = p.t;
  p.vbus = p.t;
  p.copy_v = 1;
  if ((old_v & 0x3F00) == 0x3F00 && (old_v & 0x0F) && (p.v & 0x3FFF) < 0x3F00 && p.dot <= 256 && p.scanline < 240)
    p.palc_v_left = 1;
}

static inline void apply_2005(uint8_t b) {
  PpuState &p = ppu;
  if (!p.addr_latch) {
    p.fine_x = b & 7;
    p.t = uint16_t((p.t & 0x7FE0) | b >> 3);
  } else {
    p.t = uint16_t((p.t & 0x0C1F) | (b & 0xF8) << 2 | (b & 7) << 12);
  }
}

static void land_2001() {
  PpuState &p = ppu;
  const uint8_t v = p.w2001_value;
  p.show_bg8 = v >> 1 & 1;
  p.show_spr8 = v >> 2 & 1;
  p.show_bg = v >> 3 & 1;
  p.show_spr = v >> 4 & 1;
  p.instant_bg = p.show_bg;
  p.instant_spr = p.show_spr;
}

// ---- Full road ----------------------------------------------------------------------------------

// Steps 1 and 2 of a full dot: a pending $2005 write lands; the scroll counters move at the end of
// the dot before.
static PPU_INLINE void full_dot_scroll(uint16_t pre) {
  PpuState &p = ppu;
  if (p.w2005_delay && --p.w2005_delay == 0) {
    apply_2005(p.w2005_value);
    p.addr_latch ^= 1;
  }
  if ((p.show_bg | p.show_spr) && p.render_count && (p.scanline < 240 || p.scanline == pre)) {
    if (p.dot == 256)
      y_increment();
    else if (p.dot == 257)
      p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
    else if (p.scanline == pre && p.dot >= 280 && p.dot <= 304)
      p.v = uint16_t((p.v & 0x041F) | (p.t & 0x7BE0));
  }
}

// Step 5 of a full dot: the bus strobes, by the request pipelines where they are under way.
static PPU_INLINE void full_dot_strobes(uint16_t dot, bool fetching) {
  PpuState &p = ppu;
  if (!fetching) {
    p.blnk_latch = 1;
    p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  } else {
    p.blnk_latch = 0;
    p.pal_enable = 0;
  }
  const uint8_t bus_busy = !p.blnk_latch;
  if (ppu_sm_rest) {
    p.rd = bus_busy && !(dot & 1);
    p.ale = bus_busy && (dot & 1);
  } else {
    request_pipelines_dot(bus_busy, dot);
  }
  hw_cart_ppu_rd(p.rd);
}

// Step 8 of a full dot: the rendering count and the delayed parts of a $2001 write.
static PPU_INLINE void full_dot_mask_parts(bool rendering) {
  PpuState &p = ppu;
  if (rendering) {
    if (p.render_count < 5) p.render_count++;
  } else {
    p.render_count = 0;
    p.vbus = p.v;
  }
  if (p.w2001_emph_delay && --p.w2001_emph_delay == 0) {
    p.emphasis = p.w2001_value >> 5;
    p.greyscale = p.w2001_value & 1;
  }
  if (p.w2001_oam_delay && --p.w2001_oam_delay == 0) ppu_oam_delay_landed();
  if (p.w2001_delay && --p.w2001_delay == 0) land_2001();
}

static void full_dot() {
  PpuState &p = ppu;
  const uint8_t pal = hw_region_timing.pal;
  const uint16_t pre = pal ? 311 : 261;
  // 1, 2. A $2005 write landing, the scroll counters.
  full_dot_scroll(pre);
  // 3. Counting, VBlank set stage, odd-frame skip.
  uint16_t line, dot;
  advance_position(line, dot);
  const bool visible = line < 240, is_pre = line == pre, active_line = visible || is_pre;
  const bool pal_refresh = pal && line >= 265 && line <= 310;
  const bool rendering = p.show_bg | p.show_spr;
  // 4. The line record at dot 1; the evaluation takes the show bits (alignments 0, 2 and 3).
  if (visible && dot == 1) line_record(line);
  if (hw.align != 1) {
    p.eval_bg = p.show_bg;
    p.eval_spr = p.show_spr;
  }
  // 5. Request pipelines.
  full_dot_strobes(dot, rendering && active_line);
  // 6. Per-dot latches: the copy flag, the OAM latch, a delayed $2006 write, the OAM2 reset count.
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.w2006_delay && --p.w2006_delay == 0) land_2006();
  if (p.oam2_reset > 1) p.oam2_reset--;
  // 7. Sprite work.
  sprite_work(line, dot, active_line, is_pre, pal_refresh);
  if (hw.align == 1) {
    p.eval_bg = p.show_bg;
    p.eval_spr = p.show_spr;
  }
  // 8. The rendering count and the delayed parts of a $2001 write.
  full_dot_mask_parts(rendering);
  shift_color_pipe();
  // 9. Fetches, pixel composition and output.
  if (active_line && (p.eval_bg | p.eval_spr))
    ppu_fetch_step(dot, is_pre);
  else if (line == 240 && dot == 0 && (p.eval_bg | p.eval_spr))
    ppu_fetch_step(0, false);
  if (active_line && dot >= 1 && dot <= 256) {
    const bool now_rendering = p.show_bg | p.show_spr;
    if (visible) {
      if (now_rendering)
        compose(line, dot);
      else
        backdrop(line, dot);
    }
    shift_sprites(now_rendering);
  }
  if (visible && dot >= 4 && dot <= 259) output_pixel(line, dot);
  // 10. Read-buffer load of a $2007 read.
  // With ALE and the read strobe both up, the octal latch keeps the byte it holds: the buffer load
  // reads at that byte with the high bits of the address now on the bus.
  if (p.pd_rb) p.read_buffer = ppu_vram_fetch();
  // 11. Port latch decay and the board's address watch.
  io_decay();
  if (hw_cart.ppu_watch) hw_cart_ppu_addr_watched(p.vbus);
  if (!(p.show_bg | p.show_spr)) ppu_dot_kind = 0;
}

static void full_half_dot() {
  PpuState &p = ppu;
  const uint8_t pal = hw_region_timing.pal;
  const uint16_t line = p.scanline, dot = p.dot;
  const bool active_line = line < 240 || line == (pal ? 311 : 261);
  const bool pal_refresh = pal && line >= 265 && line <= 310;
  const bool rendering = p.show_bg | p.show_spr;
  // 2. Background shifters.
  if (rendering && active_line && ((dot >= 1 && dot <= 257) || (dot >= 321 && dot <= 336))) {
    shift_background();
  }
  // 3. Secondary OAM reset, then the fetched bytes are taken over.
  oam2_reset_half();
  take_over_fetch(dot);
  // 4. The OAM read buffer.
  if (p.eval_bg | p.eval_spr | rendering | pal_refresh) p.oam_buffer = p.oam_buffer_in;
  // 5. VBlank and sprite-0 flags.
  half_vblank_and_s0();
  // 6. Request pipelines.
  if (ppu_sm_rest) {
    p.ale = 0;
    p.wr = 0;
  } else {
    request_pipelines_half();
  }
  if (!rendering) ppu_dot_kind = 0;
}

static inline void idle_half_dot() {
  oam2_reset_half();
  half_vblank_and_s0();
  ppu.ale = 0;
  ppu.wr = 0;
}

// ---- Blank dots with a $2007 request or a scroll write under way (catch-up only) -----------------
// Rendering off with nothing else pending: of the full road only the idle road's work, the request
// pipelines' steps and the landing of a $2005 or $2006 write apply, in the full road's order (the
// pipelines' steps at rest leave what the full road's resting strobes leave).

// A blank dot's start: a $2005 write landing, the move to the next dot.
static inline void request_dot_start(uint16_t &line, uint16_t &dot) {
  PpuState &p = ppu;
  if (p.w2005_delay && --p.w2005_delay == 0) {
    apply_2005(p.w2005_value);
    p.addr_latch ^= 1;
  }
  advance_position(line, dot);
}

// A blank dot's strobes and landings: the request pipelines' step, the read strobe, a $2006 write
// landing, the secondary OAM reset's count.
static inline void request_dot_strobes(uint16_t dot) {
  PpuState &p = ppu;
  p.blnk_latch = 1;
  p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  request_pipelines_dot(0, dot);
  hw_cart_ppu_rd(p.rd);
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.w2006_delay && --p.w2006_delay == 0) land_2006();
  if (p.oam2_reset > 1) p.oam2_reset--;
}

static void request_dot() {
  uint16_t line, dot;
  request_dot_start(line, dot);
  if (line < 240 && dot == 1) line_record(line);
  request_dot_strobes(dot);
  unfetched_dot_rest<true>(line, dot);
}

// PAL's OAM refresh lines (265-310) with rendering off and nothing pending but a $2007 request or a
// scroll write under way: as blank_but_requests, for lines whose own sprite evaluation makes them
// never blank. Short of the line's last dot (the change into the next line stays on the full road);
// the corruption flags act on rendering lines only.
static inline bool refresh_blank_but_requests() {
  const PpuState &p = ppu;
  if (!hw_region_timing.pal || p.scanline < 265 || p.scanline > 310 || p.dot >= 340) return false;
  if (p.show_bg | p.show_spr | p.eval_bg | p.eval_spr | p.instant_bg | p.instant_spr) return false;
  if (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay) return false;
  return !(p.skipped_dot | p.commit);
}

// The full road's dot there: the request pipelines' steps and the landings as on a blank line, the
// sprite evaluation walking OAM as on a rendering line, nothing fetched or drawn.
static void refresh_request_dot() {
  PpuState &p = ppu;
  uint16_t line, dot;
  request_dot_start(line, dot);
  request_dot_strobes(dot);
  sprite_work(line, dot, false, false, true);
  p.render_count = 0;
  p.vbus = p.v;
  shift_color_pipe();
  if (p.pd_rb) p.read_buffer = ppu_vram_fetch();
  io_decay();
  if (hw_cart.ppu_watch) hw_cart_ppu_addr_watched(p.vbus);
}

// Pairs of such a line until the requests and scroll writes rest (the steady refresh road goes on
// from there) or the line's last dot.
static uint32_t refresh_request_span(uint32_t max) {
  PpuState &p = ppu;
  uint32_t done = 0;
  while (done < max && p.dot < 340) {
    refresh_request_dot();
    oam2_reset_half();
    p.oam_buffer = p.oam_buffer_in;
    half_vblank_and_s0();
    request_pipelines_half();
    done++;
    if (ppu_sm_rest && scroll_writes_landed()) break;
  }
  ppu_dot_kind = 0;
  return done;
}

uint32_t ppu_request_span(uint32_t max) {
  PpuState &p = ppu;
  if (hw_road_off(HW_ROAD_REQUEST_SPAN) || (ppu_sm_rest && scroll_writes_landed())) return 0;
  if (!blank_but_requests()) {
    const uint32_t run = refresh_blank_but_requests() ? refresh_request_span(max) : 0;
    if (run) hw_road_counts.request_spans++;
    return run;
  }
  if (const uint32_t run = ppu_write_request_span(max)) {
    hw_road_counts.request_spans++;
    return run;
  }
  const uint8_t pal = hw_region_timing.pal;
  uint32_t done = ppu_idle_before_landing(max);
  while (done < max) {
    // PAL's refresh lines are never blank; the board watchers time a run's dots by its position,
    // which the extra lines after line 240 repeat.
    if (p.dot == 340 && (p.scanline == 240 || (pal && p.scanline == 264))) break;
    request_dot();
    oam2_reset_half();
    half_vblank_and_s0();
    request_pipelines_half();
    done++;
    if (ppu_sm_rest && scroll_writes_landed()) break;
  }
  ppu_dot_kind = 0;
  hw_road_counts.request_spans += done != 0;
  return done;
}

// The full road may land what the steady verdict left out: it stands no longer.
void ppu_dot() {
  if (ppu_dot_kind == 3) ppu_dot_kind = 2;
  else if (ppu_dot_kind == 0) ppu_dot_kind = ppu_is_blank() ? 1 : 2;
  if (ppu_dot_kind == 1)
    idle_dot();
  else
    full_dot();
}

void ppu_half_dot() {
  if (ppu_dot_kind == 3) ppu_dot_kind = 2;
  else if (ppu_dot_kind == 0) ppu_dot_kind = ppu_is_blank() ? 1 : 2;
  if (ppu_dot_kind == 1)
    idle_half_dot();
  else
    full_half_dot();
}
