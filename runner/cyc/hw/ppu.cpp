// PPU rendering and timing: the dot and half-dot steps, line and frame counting, VBlank, background
// and sprite fetches, sprite evaluation, pixel composition and the frame outputs, and the catch-up
// roads that run many phases at once with exactly the effect of the single steps.
// Runs three times per CPU cycle: no allocation, no virtual calls, no per-dot configuration lookups.
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "hw/hw.h"

PpuState ppu;
uint16_t hw_frame_index[256 * 240];
uint8_t hw_frame_bg[256 * 240];
uint8_t hw_frame_lines[240 * 6];
uint8_t hw_frame_done;
uint8_t hw_frame_end_hit, hw_observe_hit;
int32_t hw_observe_line = -1;
uint8_t ppu_fast_path_disabled;
uint8_t ppu_dot_kind, ppu_sm_rest;

// How nametable RAM A10 is chosen: fixed per loaded board, so it is decided once at power-on.
enum : uint8_t { NT_BY_MIRRORING = 0, NT_BY_BOARD = 1, NT_FOUR_SCREEN = 2 };
static uint8_t nt_mode;

const uint8_t *cyc_frame_lines() { return hw_frame_lines; }
const uint8_t *cyc_frame_bg_opaque() { return hw_frame_bg; }
const char *cyc_ppu_implementation() { return "LLE"; }

void ppu_nt_mode_refresh() {
  switch (hw_cart.mapper) {
    case 19: case 24: case 26: case 95: case 118: case 158: case 207: nt_mode = NT_BY_BOARD; break;
    default: nt_mode = hw_cart.four_screen ? NT_FOUR_SCREEN : NT_BY_MIRRORING; break;
  }
}

// Background capture of the mod interface: not wired in this program yet, so it does nothing.
static inline void background_capture_placeholder(uint32_t, uint8_t, uint8_t) {}

static inline uint16_t prerender_line() { return hw_region_timing.pal ? 311 : 261; }

// ---- PPU memory -----------------------------------------------------------------------------------

static inline uint32_t nt_index(uint16_t a) {
  uint32_t bank;
  switch (nt_mode) {
    case NT_BY_BOARD: bank = hw_cart_nt_a10(a) & 0x400; break;
    case NT_FOUR_SCREEN: bank = a & 0xC00; break;
    default:
      switch (hw_cart.mirroring & 3) {
        case 0: bank = (a >> 1) & 0x400; break;
        case 1: bank = a & 0x400; break;
        case 2: bank = 0; break;
        default: bank = 0x400; break;
      }
  }
  return (a & 0x3FF) | bank;
}

static inline uint32_t chr_index(uint16_t a) {
  uint32_t i = hw_cart.chr_off[(a >> 10) & 7] | (a & 0x3FF);
  if (hw_cart.chr_is_ram && hw_cart.chr_size) i %= hw_cart.chr_size;
  return i;
}

static inline uint32_t ciram_slot_index(uint16_t a) {
  return ((hw_cart.chr_off[(a >> 10) & 7] & 0xFFFF) + (a & 0x3FF)) & 0xFFF;
}

#define PPU_INLINE inline __attribute__((always_inline))

// The board needs every address-bus value now. An inert watcher only remembers A12, so the catch-up
// roads skip it and report the last address of their run once.
static inline uint8_t watch_live() { return hw_cart.ppu_watch && !hw_cart.ppu_watch_inert; }

// The memory read at the bus: the result replaces the bus low byte.
static PPU_INLINE uint8_t vram_fetch_inline() {
  PpuState &p = ppu;
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  uint8_t value;
  if (a & 0x2000) {
    value = uint8_t(p.vbus);
    if (!hw_cart_nt_read(a, p.rd, &value)) value = p.ciram[nt_index(a)];
  } else if ((hw_cart.chr_ciram_mask >> (a >> 10)) & 1) {
    value = p.ciram[ciram_slot_index(a)];
  } else if (p.rd) {
    value = hw_cart.chr_plain ? hw_cart.chr_mem[chr_index(a)] : hw_cart_chr_read(a);
  } else {
    value = uint8_t(p.vbus);
  }
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
  return value;
}
static uint8_t vram_fetch() { return vram_fetch_inline(); }

static inline uint8_t palette_slot(uint16_t a) { return uint8_t((a & 3) ? (a & 0x1F) : (a & 0x0F)); }

// The memory write of a $2007 write, carried out in the middle of the third dot after the access.
static void vram_store() {
  PpuState &p = ppu;
  const uint8_t value = p.write_data;
  if ((p.vbus & 0x3FFF) >= 0x3F00) {
    p.palette[palette_slot(p.vbus)] = value & 0x3F;
    return;
  }
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  if (!p.wr) return;
  if (a & 0x2000) {
    if (!hw_cart_nt_write(a, value)) p.ciram[nt_index(a)] = value;
    return;
  }
  const uint32_t slot = (a >> 10) & 7;
  if ((hw_cart.chr_ciram_mask >> slot) & 1) {
    p.ciram[ciram_slot_index(a)] = value;
  } else if (hw_cart.chr_writable[slot] && hw_cart.chr_mem) {
    uint32_t i = hw_cart.mapper == 5 ? hw_cart_mmc5_chr_index(a) : chr_index(a);
    if (hw_cart.mapper == 5 && hw_cart.chr_is_ram && hw_cart.chr_size) i %= hw_cart.chr_size;
    hw_cart.chr_mem[i] = value;
  }
}

// ---- Scroll counters --------------------------------------------------------------------------------

static inline void y_increment() {
  PpuState &p = ppu;
  if (p.copy_v) {
    p.v = uint16_t(p.w2006_old_v & p.w2006_value & 0x7FFF);
  } else if ((p.v & 0x7000) != 0x7000) {
    p.v = uint16_t(p.v + 0x1000);
  } else {
    uint16_t v = p.v & 0x0FFF;
    uint16_t cy = (v >> 5) & 31;
    if (cy == 29) {
      cy = 0;
      v ^= 0x800;
    } else if (cy == 31) {
      cy = 0;
    } else {
      cy++;
    }
    p.v = uint16_t((v & ~0x3E0) | (cy << 5));
  }
}

static inline void coarse_x_increment() {
  PpuState &p = ppu;
  if ((p.v & 31) == 31)
    p.v = uint16_t((p.v & ~31) ^ 0x400);
  else
    p.v = uint16_t(p.v + 1);
}

// ---- Line and frame counting (both roads) -----------------------------------------------------------

static inline void observe(int32_t line) {
  if (hw_observe_line == line) {
    hw_frame_done = 1;
    hw_observe_hit = 1;
  }
}

// The VBlank set stage of every dot (and the late overflow copy that goes with it).
static PPU_INLINE void vset_stage() {
  PpuState &p = ppu;
  p.vset_latch1 = !p.vset;
  if (p.vset && !p.vset_latch2) p.vblank = 1;
  if (p.read2002) {
    p.read2002 = 0;
    p.vblank = 0;
  }
  p.overflow_late = p.overflow;
}

// The change into the next line, for every line but 240 (whose change runs the extra lines and starts
// VBlank); returns the new line.
static inline uint16_t next_line(uint16_t line, uint16_t pre) {
  if (line >= pre) {
    observe(0);
    return 0;
  }
  line++;
  observe(line);
  hw_extra_timing.line = 0;
  hw_extra_timing.active = 0;
  return line;
}

// The flags of a line's dot 1: the frame end after the post-render line, the clears of the pre-render line.
static inline void line_start_flags(uint16_t line, uint16_t pre) {
  PpuState &p = ppu;
  if (line == 241) {
    hw_frame_end_hit = 1;
    hw_frame_done = 1;
  } else if (line == pre) {
    p.vblank = 0;
    p.s0hit = 0;
    p.s0hit_late = 0;
    p.overflow = 0;
    p.can_s0hit = 1;
  }
}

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

static PPU_INLINE void half_vblank_and_s0() {
  PpuState &p = ppu;
  p.vset = p.vblank_pending;
  p.vblank_pending = 0;
  p.vset_latch2 = !p.vset_latch1;
  p.s0hit_late = p.s0hit;
  if (p.s0hit_pending2) {
    p.s0hit = 1;
    p.s0hit_pending2 = 0;
  }
  if (p.s0hit_pending1) {
    p.s0hit_pending2 = 1;
    p.s0hit_pending1 = 0;
  }
}

static inline void oam2_reset_half() {
  PpuState &p = ppu;
  if (p.oam2_reset) {
    if (p.oam2_reset == 1) {
      p.oam2_addr = 0;
      p.oam2_full = 0;
    }
    p.oam2_reset--;
  }
}

static inline void line_record(uint16_t line) {
  const PpuState &p = ppu;
  uint8_t *r = hw_frame_lines + line * 6;
  r[0] = uint8_t(p.v);
  r[1] = uint8_t(p.v >> 8);
  r[2] = p.fine_x;
  r[3] = uint8_t(p.sprite_table << 3 | p.bg_table << 4 | p.sprite16 << 5);
  r[4] = uint8_t(p.greyscale | p.show_bg8 << 1 | p.show_spr8 << 2 | p.show_bg << 3 | p.show_spr << 4 |
                 p.emphasis << 5);
  r[5] = 0;
}

static inline void shift_color_pipe() {
  PpuState &p = ppu;
  p.color[3] = p.color[2];
  p.color[2] = p.color[1];
  p.color[1] = p.color[0];
}

static inline void backdrop(uint16_t line, uint16_t dot) {
  PpuState &p = ppu;
  hw_frame_bg[line * 256 + dot - 1] = 0;
  p.color[0] = (p.v & 0x3F00) == 0x3F00 ? p.palette[palette_slot(p.v)] : p.palette[0];
}

static PPU_INLINE void output_pixel(uint16_t line, uint16_t dot) {
  const PpuState &p = ppu;
  uint16_t c = p.color[3];
  if (p.greyscale) c &= 0x30;
  uint16_t e = p.emphasis;
  if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
  const uint16_t value = uint16_t(c | e << 6);
  const uint32_t x = dot - 4u;
  hw_frame_index[line << 8 | x] = value;
  background_capture_placeholder(line << 8 | x, uint8_t(e), p.greyscale);
  if (hw_zapper.port) hw_zapper_pixel(int32_t(x), int32_t(line), value);
}

static inline void io_decay() {
  if (ppu.io_bus && ++ppu.io_decay_clock == ppu.io_decay_next) ppu_io_decay_step();
}

// ---- Eight sprite units at once: the per-unit byte arrays are worked as 64-bit words --------------------

static inline uint64_t load8(const uint8_t *b) {
  uint64_t w;
  __builtin_memcpy(&w, b, 8);
  return w;
}
static inline void store8(uint8_t *b, uint64_t w) { __builtin_memcpy(b, &w, 8); }
constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL, HIGH1 = 0x8080808080808080ULL;
// Bit 7 of each byte set where that byte is non-zero.
static inline uint64_t nonzero_bytes(uint64_t w) { return (((w & LOW7) + LOW7) | w) & HIGH1; }

// Counts down every sprite X counter that is not zero yet.
static inline void spr_x_count_down() {
  const uint64_t x = load8(ppu.spr_x);
  if (x) store8(ppu.spr_x, x - (nonzero_bytes(x) >> 7));
}

// ---- Idle road -----------------------------------------------------------------------------------------

static bool is_blank() {
  const PpuState &p = ppu;
  if (ppu_fast_path_disabled) return false;
  if (p.show_bg | p.show_spr | p.eval_bg | p.eval_spr | p.instant_bg | p.instant_spr) return false;
  if (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay | p.w2005_delay | p.w2006_delay) return false;
  if (p.skipped_dot | p.commit) return false;
  // A pending OAM or palette corruption only lands once rendering runs again: inert while blank.
  if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_reenabled) return false;
  if (p.rd_sr | p.wr_sr | p.rl[0] | p.rl[2] | p.rl[4] | p.wl[0] | p.wl[2] | p.wl[4] | p.pd_rb | p.rd_ale |
      p.wr_ale | p.db_par | p.tstep_latch)
    return false;
  if (!(p.rl[1] & p.rl[3] & p.wl[1] & p.wl[3])) return false;
  if (hw_region_timing.pal && p.scanline >= 265 && p.scanline <= 310) return false;
  return true;
}

static void idle_dot() {
  PpuState &p = ppu;
  uint16_t line, dot;
  advance_position(line, dot);
  const bool visible = line < 240, active_line = visible || line == prerender_line();
  p.blnk_latch = 1;
  p.rd = 0;
  hw_cart_ppu_rd(0);
  p.pal_enable = (p.vbus & 0x3F00) == 0x3F00;
  p.ale = 0;
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
  if (active_line && dot >= 257) {
    p.oam_buffer_in = p.oam[p.oam_addr];
    if (dot <= 320) p.cur_has_s0 = p.next_has_s0;
    if (dot == 339)
      for (int k = 0; k < 8; k++) p.spr_x[k] = 0;
  }
  p.vbus = p.v;
  p.render_count = 0;
  shift_color_pipe();
  if (active_line && dot >= 1 && dot <= 256) {
    if (visible) {
      if (dot == 1) line_record(line);
      backdrop(line, dot);
    }
    spr_x_count_down();
  }
  if (visible && dot >= 4 && dot <= 259) output_pixel(line, dot);
  io_decay();
  if (hw_cart.ppu_watch) hw_cart_ppu_addr_watched(p.vbus);
}

// ---- Sprites ---------------------------------------------------------------------------------------------

static PPU_INLINE void oam2_step() {
  PpuState &p = ppu;
  if (p.oam2_full) return;
  if (p.oam2_addr == 31) {
    p.oam2_addr = 0;
    p.oam2_full = 1;
  } else {
    p.oam2_addr++;
  }
}

// The same step on a run's own copy of the index and the full flag.
static inline void oam2_index_step(uint32_t &o2, uint8_t &full) {
  if (full) return;
  if (o2 == 31) {
    o2 = 0;
    full = 1;
  } else {
    o2++;
  }
}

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

// One even dot of evaluation: handles the OAM byte read in the odd dot before.
static PPU_INLINE void eval_even(uint16_t line, uint16_t dot, bool pre, bool pal_refresh) {
  PpuState &p = ppu;
  const uint32_t n = p.oam_addr;
  const uint8_t value = p.oam_buffer;
  const uint16_t height = p.sprite16 ? 16 : 8;
  const uint16_t line_cmp = pal_refresh ? line : uint16_t(line & 0xFF);
  uint32_t next;
  if (p.eval_wrapped || p.eval_nine) {
    next = (n + 4) & 0x1FC;
  } else if (p.eval_tick == 0) {
    if (!p.oam2_full && !pre) p.oam2[p.oam2_addr] = value;
    p.sprite_row = uint16_t(line_cmp - value);
    if (p.sprite_row < height && !pre) {
      if (!p.oam2_full) {
        next = n + 1;
        oam2_step();
        p.eval_tick = 1;
        if (dot == 66) p.next_has_s0 = 1;
      } else {
        p.overflow = 1;
        p.eval_nine = 1;
        next = n + 1;
      }
    } else {
      if (dot == 66) p.next_has_s0 = 0;
      if (!p.oam2_full)
        next = (n + 4) & 0x1FC;
      else
        next = (n & 3) == 3 ? n + 1 : n + 5;
    }
  } else {
    if (!p.oam2_full && !pre) p.oam2[p.oam2_addr] = value;
    if (p.eval_tick < 3) {
      next = n + 1;
      p.eval_tick++;
    } else {
      const bool in_range = uint16_t(line_cmp - value) < height;
      if (!p.oam2_full)
        next = in_range ? n + 1 : (n + 1) & 0x1FC;
      else
        next = in_range ? n + 4 : (n + 1) & 0x1FC;
      p.eval_tick = 0;
    }
    oam2_step();
  }
  if (p.eval_odd_corrupt) {
    // The odd dot already moved the address: copy without moving it again.
    p.eval_odd_corrupt = 0;
    return;
  }
  if (next > 255) p.eval_wrapped = 1;
  p.oam_addr = uint8_t(next);
}

static inline uint8_t reverse_bits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

static inline uint16_t sprite_pattern_address() {
  const PpuState &p = ppu;
  uint16_t row = p.sprite_row & 7;
  if (p.load_attr & 0x80) row = uint16_t(7 - row);
  if (!p.sprite16) return uint16_t(p.sprite_table << 12 | p.load_tile << 4 | row);
  return uint16_t((p.load_tile & 1) << 12 | (p.load_tile & 0xFE) << 4 | ((p.sprite_row ^ (p.load_attr >> 4)) & 8) << 1 |
                  row);
}

static inline uint8_t sprite_byte(uint8_t b) {
  const PpuState &p = ppu;
  if (p.sprite_row >= (p.sprite16 ? 16 : 8)) return 0;
  return (p.load_attr & 0x40) ? reverse_bits(b) : b;
}

// The steps of the sprite side shared by the full road and the steady road.
// Dots 2-64: secondary OAM cleared two dots a byte.
static inline void clear_step(uint16_t dot, bool pre) {
  PpuState &p = ppu;
  if (dot & 1) {
    p.oam_buffer_in = pre ? p.oam2[p.oam2_addr] : 0xFF;
  } else {
    if (!pre) p.oam2[p.oam2_addr] = p.oam_buffer;
    oam2_step();
  }
  if (dot == 63) p.oam2_reset = 3;
}

// Dots 65-256: evaluation; odd dots read OAM when read_oam, even dots handle the byte read.
static inline void eval_step(uint16_t line, uint16_t dot, bool pre, bool read_oam, bool pal_refresh) {
  PpuState &p = ppu;
  if (dot == 65) {
    p.eval_odd_corrupt = 0;
    p.eval_wrapped = 0;
    p.eval_nine = 0;
  }
  if (dot & 1) {
    if (read_oam) p.oam_buffer_in = p.oam[p.oam_addr];
  } else {
    eval_even(line, dot, pre, pal_refresh);
  }
  if (dot == 255) p.oam2_reset = 3;
}

// Dots 257-320 of a line with sprite work: the OAM side of the eight sprite fetches.
static inline void fetch_oam_step(uint16_t line, uint16_t dot) {
  PpuState &p = ppu;
  p.oam_buffer_in = p.oam2[p.oam2_addr];
  const uint32_t k = (dot - 1u) >> 3 & 7;
  switch ((dot - 1) & 7) {
    case 0: oam2_step(); break;
    case 1:
      p.sprite_row = uint16_t((line & 0xFF) - p.oam_buffer);
      oam2_step();
      break;
    case 2:
      p.load_tile = p.oam_buffer;
      oam2_step();
      break;
    case 3: p.load_attr = p.spr_attr[k] = p.oam_buffer; break;
    case 4: p.spr_x[k] = p.oam_buffer; break;
    case 7: oam2_step(); break;
    default: break;
  }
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

// ---- Background and sprite fetches -------------------------------------------------------------------

static inline void latch_address() {
  PpuState &p = ppu;
  if (p.ale && !p.rd) p.octal_latch = uint8_t(p.vbus);
}

static inline void nt_address() { ppu.vbus = uint16_t(0x2000 | (ppu.v & 0xFFF)); }
static inline void nt_read_cycle() {
  ppu.vbus = uint16_t(0x2000 | (ppu.v & 0xF00) | ppu.octal_latch);
  vram_fetch();
}
static inline uint16_t bg_pattern_address() {
  const PpuState &p = ppu;
  return uint16_t((p.bg_table << 12 | (p.par_chr & 0x0FF0) | (p.v >> 12 & 7)) & 0x1FF7);
}

static void fetch_step(uint16_t dot, bool pre) {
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
        vram_fetch();
        p.commit |= 2;
        break;
      case 4:
        p.par_chr = bg_pattern_address();
        p.vbus = p.par_chr;
        break;
      case 5:
        vram_fetch();
        p.commit |= 4;
        break;
      case 6:
        p.par_chr |= 8;
        p.vbus = p.par_chr;
        break;
      default:
        vram_fetch();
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
      case 5: p.spr_lo[k] = sprite_byte(vram_fetch()); break;
      case 6:
        p.par_chr |= 8;
        p.vbus = p.par_chr;
        break;
      default: p.spr_hi[k] = sprite_byte(vram_fetch()); break;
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

// ---- Pixel composition ----------------------------------------------------------------------------------

// The pixel at x of a visible line, given the background pixel and its attribute bits.
static PPU_INLINE void compose_pixel(uint16_t line, uint32_t x, uint8_t bg, uint8_t bg_attr) {
  PpuState &p = ppu;
  hw_frame_bg[line * 256 + x] = bg != 0;
  int unit = -1;
  uint8_t spr = 0;
  if (p.show_spr && (x >= 8 || p.show_spr8)) {
    // First unit (lowest index) that is shifting out and shows an opaque pixel.
    const uint64_t lo = load8(p.spr_lo), hi = load8(p.spr_hi);
    uint64_t live = (lo | hi) & HIGH1;
    if (live) {
      if (!p.skipped_dot) live &= ~nonzero_bytes(load8(p.spr_x));
      if (live) {
        unit = __builtin_ctzll(live) >> 3;
        spr = uint8_t((p.spr_hi[unit] >> 7) << 1 | (p.spr_lo[unit] >> 7));
      }
    }
  }
  if (unit == 0 && p.cur_has_s0 && p.can_s0hit && p.show_bg && bg && x < 255) {
    p.s0hit_pending1 = 1;
    p.can_s0hit = 0;
  }
  uint8_t index;
  if (unit >= 0 && !((p.spr_attr[unit] & 0x20) && bg))
    index = uint8_t(0x10 | (p.spr_attr[unit] & 3) << 2 | spr);
  else
    index = bg ? uint8_t(bg_attr << 2 | bg) : 0;
  if (p.palc_disabled | p.palc_v_left) ppu_palette_corrupt(index & 3);
  p.color[0] = p.palette[index] & 0x3F;
}

static inline void compose(uint16_t line, uint16_t dot) {
  const PpuState &p = ppu;
  const uint32_t x = dot - 1u;
  uint8_t bg = 0, bg_attr = 0;
  if (p.show_bg && (x >= 8 || p.show_bg8)) {
    const uint32_t s = 15u - p.fine_x, sa = 7u - p.fine_x;
    bg = uint8_t((p.bg_hi >> s & 1) << 1 | (p.bg_lo >> s & 1));
    bg_attr = uint8_t((p.attr_hi >> sa & 1) << 1 | (p.attr_lo >> sa & 1));
  }
  compose_pixel(line, x, bg, bg_attr);
}

static inline void shift_sprites(bool rendering) {
  PpuState &p = ppu;
  constexpr uint64_t SHIFT_KEEP = 0xFEFEFEFEFEFEFEFEULL;
  if (!rendering) {
    spr_x_count_down();
  } else if (p.skipped_dot) {
    store8(p.spr_lo, (load8(p.spr_lo) << 1) & SHIFT_KEEP);
    store8(p.spr_hi, (load8(p.spr_hi) << 1) & SHIFT_KEEP);
  } else {
    // Units still counting down decrement; the others shift their pattern bytes.
    const uint64_t x = load8(p.spr_x);
    const uint64_t counting = nonzero_bytes(x) >> 7;  // 1 per counting byte
    const uint64_t keep = counting * 0xFF;
    const uint64_t lo = load8(p.spr_lo), hi = load8(p.spr_hi);
    if (~keep) {
      store8(p.spr_lo, (lo & keep) | ((lo << 1) & SHIFT_KEEP & ~keep));
      store8(p.spr_hi, (hi & keep) | ((hi << 1) & SHIFT_KEEP & ~keep));
    }
    if (counting) store8(p.spr_x, x - counting);
  }
}

// ---- $2006 landing ----------------------------------------------------------------------------------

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

// ---- Full road -------------------------------------------------------------------------------------------

static void full_dot() {
  PpuState &p = ppu;
  const uint8_t pal = hw_region_timing.pal;
  const uint16_t pre = pal ? 311 : 261;
  // 1. A pending $2005 write lands.
  if (p.w2005_delay && --p.w2005_delay == 0) {
    apply_2005(p.w2005_value);
    p.addr_latch ^= 1;
  }
  // 2. Scroll counter updates at the end of the dot before.
  if ((p.show_bg | p.show_spr) && p.render_count && (p.scanline < 240 || p.scanline == pre)) {
    if (p.dot == 256)
      y_increment();
    else if (p.dot == 257)
      p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
    else if (p.scanline == pre && p.dot >= 280 && p.dot <= 304)
      p.v = uint16_t((p.v & 0x041F) | (p.t & 0x7BE0));
  }
  // 3. Counting, VBlank set stage, odd-frame skip.
  uint16_t line, dot;
  advance_position(line, dot);
  const bool visible = line < 240, is_pre = line == pre, active_line = visible || is_pre;
  const bool pal_refresh = pal && line >= 265 && line <= 310;
  const bool rendering = p.show_bg | p.show_spr;
  // 4.
  if (visible && dot == 1) line_record(line);
  if (hw.align != 1) {
    p.eval_bg = p.show_bg;
    p.eval_spr = p.show_spr;
  }
  // 5. Request pipelines.
  if (!rendering || !active_line) {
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
  hw_cart_ppu_rd(p.rd);
  // 6.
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
  // 8.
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
  shift_color_pipe();
  // 9. Fetches, pixel composition and output.
  if (active_line && (p.eval_bg | p.eval_spr))
    fetch_step(dot, is_pre);
  else if (line == 240 && dot == 0 && (p.eval_bg | p.eval_spr))
    fetch_step(0, false);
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
  if (p.pd_rb) {
    if (p.ale) p.octal_latch = uint8_t(p.vbus);
    p.read_buffer = vram_fetch();
  }
  // 11.
  io_decay();
  if (hw_cart.ppu_watch) hw_cart_ppu_addr_watched(p.vbus);
  if (!(p.show_bg | p.show_spr)) ppu_dot_kind = 0;
}

static inline bool pipelines_at_rest() {
  const PpuState &p = ppu;
  return !(p.rd_sr | p.wr_sr | p.rl[0] | p.rl[2] | p.rl[4] | p.wl[0] | p.wl[2] | p.wl[4] | p.pd_rb | p.rd_ale |
           p.wr_ale | p.db_par | p.tstep_latch) &&
         (p.rl[1] & p.rl[3] & p.wl[1] & p.wl[3]);
}

// Half-dot steps shared by the full road and the steady road.
static inline void shift_background() {
  PpuState &p = ppu;
    p.bg_lo = uint16_t(p.bg_lo << 1);
    p.bg_hi = uint16_t(p.bg_hi << 1 | 1);
    p.attr_lo = uint16_t(p.attr_lo << 1 | (p.attr_latch & 1));
    p.attr_hi = uint16_t(p.attr_hi << 1 | (p.attr_latch >> 1 & 1));
}

// The bytes fetched in the dot before are taken over in the middle of this one.
static inline void take_over_fetch(uint16_t dot) {
  PpuState &p = ppu;
  if (p.commit) {
    if (p.commit & 1) {
      const uint8_t tile = (dot >= 256 && dot <= 320) ? p.load_tile : uint8_t(p.vbus);
      p.par_chr = uint16_t((p.par_chr & 0x100F) | tile << 4);
    }
    if (p.commit & 2) {
      const uint32_t shift = ((p.v & 0x40) ? 4u : 0u) | ((p.v & 2) ? 2u : 0u);
      p.attribute = uint8_t(p.fetch_data >> shift & 3);
    }
    if (p.commit & 4) p.lo_plane = p.fetch_data;
    if (p.commit & 8) {
      p.bg_lo = uint16_t((p.bg_lo & 0xFF00) | p.lo_plane);
      p.bg_hi = uint16_t((p.bg_hi & 0xFF00) | p.fetch_data);
      p.hi_plane = p.fetch_data;
      p.attr_latch = p.attribute;
      coarse_x_increment();
    }
    p.commit = 0;
  }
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
  // 4.
  if (p.eval_bg | p.eval_spr | rendering | pal_refresh) p.oam_buffer = p.oam_buffer_in;
  // 5.
  half_vblank_and_s0();
  // 6. Request pipelines.
  if (ppu_sm_rest) {
    p.ale = 0;
    p.wr = 0;
  } else {
    if (p.pd_rb || p.tstep_latch) {
      if (p.blnk_latch)
        p.v = uint16_t((p.v + (p.inc32 ? 32 : 1)) & 0x7FFF);
      else
        y_increment();
      if (p.pd_rb) p.read_buffer = vram_fetch();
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
      vram_store();
    } else {
      if (p.wl[2]) p.wr_sr = 0;
      p.db_par = 0;
      p.wr = 0;
    }
    ppu_sm_rest = pipelines_at_rest();
  }
  if (!rendering) ppu_dot_kind = 0;
}

static inline void idle_half_dot() {
  oam2_reset_half();
  half_vblank_and_s0();
  ppu.ale = 0;
  ppu.wr = 0;
}

void ppu_dot() {
  if (ppu_dot_kind == 0 || (hw_region_timing.pal && ppu.scanline >= 264)) ppu_dot_kind = is_blank() ? 1 : 2;
  if (ppu_dot_kind == 1)
    idle_dot();
  else
    full_dot();
}

void ppu_half_dot() {
  if (ppu_dot_kind == 0 || (hw_region_timing.pal && ppu.scanline >= 264)) ppu_dot_kind = is_blank() ? 1 : 2;
  if (ppu_dot_kind == 1)
    idle_half_dot();
  else
    full_half_dot();
}

// ---- Steady rendering road (catch-up only) -------------------------------------------------------------
// Dot and half-dot pairs inside one line while rendering runs with nothing pending: no register write
// waiting to land, the $2007 pipelines at rest, no corruption flags, evaluation seeing the show bits.
// None of these can change inside a catch-up, so each test of the full road that depends on them is
// decided once per span. Everything else is the full road's own work in the full road's order.

static bool is_steady() {
  const PpuState &p = ppu;
  if (!(p.show_bg | p.show_spr)) return false;
  if (p.eval_bg != p.show_bg || p.eval_spr != p.show_spr) return false;
  if (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay | p.w2005_delay | p.w2006_delay) return false;
  if (!ppu_sm_rest || p.copy_v || p.skipped_dot || p.render_count != 5 || p.pd_rb) return false;
  if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending | p.oamc_reenabled | p.palc_disabled | p.palc_v_left)
    return false;
  if (hw_region_timing.pal && p.scanline >= 265 && p.scanline <= 310) return false;
  return true;
}

// The position step of a dot that is neither 0 nor 1 (no line change, no line-start flags).
static PPU_INLINE void steady_position(uint16_t line, uint16_t dot, uint16_t odd_line) {
  PpuState &p = ppu;
  if (hw_zapper.port) hw_zapper.dot_clock++;
  if (dot == 340 && line == odd_line) p.odd_frame ^= 1;
  vset_stage();
  p.dot = dot;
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

// Sprite work of one steady dot of a visible (or, PRE, the pre-render) line, dots 2..340.
template <bool PRE>
static inline void steady_sprite_work(uint16_t line, uint16_t dot, uint8_t instant) {
  PpuState &p = ppu;
  if (dot <= 64) {
    clear_step(dot, PRE);
  } else if (dot <= 256) {
    eval_step(line, dot, PRE, instant, false);
  } else if (dot <= 320) {
    p.cur_has_s0 = p.next_has_s0;
    p.oam_addr = 0;
    fetch_oam_step(line, dot);
  } else {
    p.oam_buffer_in = p.oam2[p.oam2_addr];
    if (dot == 339) p.oam2_reset = 3;
  }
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
  steady_position(line, dot, odd_line);
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.rd = I & 1;  // d is odd: the odd steps fall on even dots
  p.ale = !(I & 1);
  hw_cart_ppu_rd(p.rd);
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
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

// Nametable RAM A10 for a run of fetches: the board's answer when it decides, else a mask and a shift
// of the address fixed by the mirroring for the whole run.
struct NtMap {
  uint8_t by_board, shift;
  uint16_t mask, fixed;
};

static inline NtMap nt_map() {
  NtMap m{0, 0, 0, 0};
  switch (nt_mode) {
    case NT_BY_BOARD: m.by_board = 1; break;
    case NT_FOUR_SCREEN: m.mask = 0xC00; break;
    default:
      switch (hw_cart.mirroring & 3) {
        case 0: m.shift = 1; m.mask = 0x400; break;
        case 1: m.mask = 0x400; break;
        case 2: break;
        default: m.fixed = 0x400; break;
      }
  }
  return m;
}

// The name-table and attribute reads of the fetch dots, as vram_fetch makes them for a 0x2xxx bus.
static PPU_INLINE uint8_t batch_nt_fetch(const NtMap &m) {
  PpuState &p = ppu;
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  uint8_t value = uint8_t(p.vbus);
  if (!hw_cart_nt_read(a, p.rd, &value)) {
    const uint32_t bank = m.by_board ? (hw_cart_nt_a10(a) & 0x400) : (((a >> m.shift) & m.mask) | m.fixed);
    value = p.ciram[(a & 0x3FF) | bank];
  }
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
  return value;
}

// The two dots of a fetch on the batched roads, with the board calls of the single road: the address
// dot puts the address out and latches its low byte, the read dot reads a name-table byte (high byte
// from v, low byte from the latch) or a pattern byte.
static PPU_INLINE void batch_address_dot(uint16_t address) {
  PpuState &p = ppu;
  hw_cart_ppu_rd(0);
  p.rd = 0;
  p.vbus = address;
  p.octal_latch = uint8_t(address);
}

static PPU_INLINE uint8_t batch_nt_read_dot(const NtMap &m) {
  PpuState &p = ppu;
  hw_cart_ppu_rd(1);
  p.rd = 1;
  p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
  return batch_nt_fetch(m);
}

static PPU_INLINE uint8_t batch_pattern_read_dot() {
  hw_cart_ppu_rd(1);
  ppu.rd = 1;
  return vram_fetch_inline();
}

// ---- Whole-tile runs of a visible line -----------------------------------------------------------------
// Inside dots 1..256 of a visible line on the steady road, the sprite side (OAM clear and evaluation),
// the background fetches and the pixel side never read what the others write. With the VBlank and
// sprite 0 pipelines settled and no address watcher or light gun, each side runs on its own over the
// whole run, in dot order, and the pipelines are settled in closed form at the end.

// Byte n of entry b is bit 7 - n of b: one pixel per byte, leftmost pixel first in memory.
struct SpreadBits {
  uint64_t v[256];
  constexpr SpreadBits() : v() {
    for (int b = 0; b < 256; b++)
      for (int n = 0; n < 8; n++)
        if (b >> (7 - n) & 1) v[b] |= uint64_t(1) << (8 * n);
  }
  constexpr uint64_t operator[](uint8_t b) const { return v[b]; }
};
static constexpr SpreadBits SPREAD_BITS{};

// No latch decay deadline within the next k dots: a batched run of k dots may skip the per-dot check.
static inline bool decay_room(uint32_t k) {
  const PpuState &p = ppu;
  return !(p.io_bus && p.io_decay_next - p.io_decay_clock <= k);
}

// Whole tiles of a batched run, up to ntiles, that end short of the latch decay deadline.
static inline uint32_t tiles_before_decay(uint32_t ntiles) {
  const PpuState &p = ppu;
  return decay_room(ntiles * 8u) ? ntiles : uint32_t((p.io_decay_next - p.io_decay_clock - 1) >> 3);
}

static inline bool batch_pipelines_settled() {
  const PpuState &p = ppu;
  return !(p.vblank_pending | p.vset | p.vset_latch2 | p.read2002 | p.s0hit_pending1 | p.s0hit_pending2) &&
         p.vset_latch1 && p.s0hit_late == p.s0hit && p.overflow_late == p.overflow;
}

// Bit i set when OAM entry i of the sixteen at e (e a multiple of 64 bytes) has its Y byte in
// lo..lo + span (a range that does not wrap at 256).
static inline uint32_t oam_entries_in_range16(const uint8_t *e, uint8_t lo, uint8_t span) {
#if defined(__SSE2__)
  const __m128i y_byte = _mm_set1_epi32(0xFF);
  const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e)), y_byte);
  const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e + 16)), y_byte);
  const __m128i c = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e + 32)), y_byte);
  const __m128i d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e + 48)), y_byte);
  const __m128i y = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
  const __m128i off = _mm_sub_epi8(y, _mm_set1_epi8(char(lo)));
  const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(off, _mm_set1_epi8(char(span))), off);
  return uint32_t(_mm_movemask_epi8(in));
#else
  uint32_t m = 0;
  for (int i = 0; i < 16; i++) m |= uint32_t(uint8_t(e[i * 4] - lo) <= span) << i;
  return m;
#endif
}

// The sprite side of dots a..b (a odd, b even, b <= 256) in pairs of an odd dot (OAM read)
// and an even one (secondary OAM clear or evaluation step), with the secondary OAM reset after dots
// 64 and 256. Needs no secondary OAM reset under way. Returns overflow as it stood before dot b.
static uint8_t batch_sprite_side(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  uint32_t o2 = p.oam2_addr;
  uint8_t full = p.oam2_full;
  uint8_t before_last = p.overflow;
  uint16_t dot = a;
  if (dot <= 64) {
    const uint16_t end = b < 64 ? b : 64;
    // One 0xFF store per pair, the index stepping until secondary OAM is full, then resting on 0.
    uint32_t pairs = uint32_t(end - dot + 1) / 2;
    dot = uint16_t(dot + 2 * pairs);
    if (!full) {
      const uint32_t w = pairs < 32 - o2 ? pairs : 32 - o2;
      std::memset(p.oam2 + o2, 0xFF, w);
      o2 += w;
      pairs -= w;
      if (o2 == 32) {
        o2 = 0;
        full = 1;
      }
    }
    if (pairs) p.oam2[o2] = 0xFF;
    p.oam_buffer_in = p.oam_buffer = p.oam_latch = 0xFF;
    if (end == 64) {
      o2 = 0;
      full = 0;
    }
  }
  if (dot <= b) {
    if (dot == 65) {
      p.eval_odd_corrupt = 0;
      p.eval_wrapped = 0;
      p.eval_nine = 0;
    }
    uint32_t n = p.oam_addr;
    uint8_t buffer = p.oam_buffer_in;
    uint8_t tick = p.eval_tick, wrapped = p.eval_wrapped, nine = p.eval_nine, corrupt = p.eval_odd_corrupt;
    uint8_t overflow = p.overflow, has_s0 = p.next_has_s0;
    uint16_t row = p.sprite_row;
    const uint16_t height = p.sprite16 ? 16 : 8;
    const uint16_t line_cmp = uint16_t(line & 0xFF);
    // In range: line - Y < height, that is scan_lo <= Y <= scan_lo + scan_span with no wrap at 256.
    const uint8_t scan_lo = uint8_t(line_cmp + 1 >= height ? line_cmp + 1 - height : 0);
    const uint8_t scan_span = uint8_t(line_cmp - scan_lo);
    uint8_t latch = p.oam_latch;
    for (; dot <= b; dot = uint16_t(dot + 2)) {
      if ((wrapped | nine) && !corrupt) {
        // The rest of the line only walks the address a whole entry at a time: closed form.
        const uint32_t r = uint32_t(b - dot) / 2 + 1, base = n & 0xFC;
        if (base + 4 * r > 255) wrapped = 1;
        if (instant) buffer = p.oam[r == 1 ? n : (base + 4 * (r - 1)) & 0xFC];
        latch = buffer;
        before_last = overflow;
        n = (base + 4 * r) & 0xFC;
        break;
      }
      if (!tick && !full && !corrupt && !wrapped && !nine) {
        // Entries out of range: each would read its Y byte, copy it into the same secondary OAM byte
        // and step the address to the next entry. Found sixteen at a time, or, when OAM is not read,
        // all at once, as every entry then compares the byte the buffer holds.
        const uint32_t avail = uint32_t(b - dot + 1) / 2;
        uint32_t r = 0;
        if (!instant) {
          if (uint16_t(line_cmp - buffer) >= height) r = 64 - (n >> 2) < avail ? 64 - (n >> 2) : avail;
        } else if (uint16_t(line_cmp - p.oam[n]) >= height) {
          r = 1;  // the first entry may sit off a multiple of four; the step realigns the address
          uint32_t e = (n >> 2) + 1;
          while (r < avail && e < 64) {
            const uint32_t left = 16 - (e & 15);
            const uint32_t m = oam_entries_in_range16(p.oam + (e & 0x30) * 4, scan_lo, scan_span) >> (e & 15);
            uint32_t run = m ? uint32_t(__builtin_ctz(m)) : left;
            if (run > avail - r) run = avail - r;
            r += run;
            e += run;
            if (run < left) break;
          }
        }
        if (r) {
          const uint32_t next = (n & 0xFC) + 4 * r;
          const uint8_t value = instant ? p.oam[r == 1 ? n : next - 4] : buffer;
          if (dot == 65) has_s0 = 0;
          dot = uint16_t(dot + 2 * r);
          if (dot > b) before_last = overflow;
          row = uint16_t(line_cmp - value);
          latch = buffer = value;
          p.oam2[o2] = value;
          n = uint8_t(next);
          if (next > 255) wrapped = 1;
          if (dot > b || wrapped) {
            dot = uint16_t(dot - 2);  // the loop step moves on
            continue;
          }
        }
        if (instant && dot + 7 <= b && n <= 252 && o2 <= 28) {
          // An entry in range with its four pairs inside the run, secondary OAM not filling up
          // before the last byte and the address not passing 255 before it: copied whole.
          const uint8_t *e = p.oam + n;
          std::memcpy(p.oam2 + o2, e, 4);
          if (dot == 65) has_s0 = 1;
          dot = uint16_t(dot + 8);
          if (dot > b) before_last = overflow;
          row = uint16_t(line_cmp - e[0]);
          latch = buffer = e[3];
          const uint32_t next = uint16_t(line_cmp - e[3]) < height ? n + 4 : (n + 4) & 0x1FC;
          o2 += 4;
          if (o2 == 32) {
            o2 = 0;
            full = 1;
          }
          n = uint8_t(next);
          if (next > 255) wrapped = 1;
          dot = uint16_t(dot - 2);
          continue;
        }
      }
      // Odd dot: the OAM read.
      if (instant) buffer = p.oam[n];
      // Even dot: the evaluation step on the byte read.
      const uint16_t even = uint16_t(dot + 1);
      if (even == b) before_last = overflow;
      latch = buffer;
      const uint8_t value = buffer;
      uint32_t next;
      if (wrapped || nine) {
        next = (n + 4) & 0x1FC;
      } else if (tick == 0) {
        if (!full) p.oam2[o2] = value;
        row = uint16_t(line_cmp - value);
        if (row < height) {
          if (!full) {
            next = n + 1;
            oam2_index_step(o2, full);
            tick = 1;
            if (even == 66) has_s0 = 1;
          } else {
            overflow = 1;
            nine = 1;
            next = n + 1;
          }
        } else {
          if (even == 66) has_s0 = 0;
          if (!full)
            next = (n + 4) & 0x1FC;
          else
            next = (n & 3) == 3 ? n + 1 : n + 5;
        }
      } else {
        if (!full) p.oam2[o2] = value;
        if (tick < 3) {
          next = n + 1;
          tick++;
        } else {
          const bool in_range = uint16_t(line_cmp - value) < height;
          if (!full)
            next = in_range ? n + 1 : (n + 1) & 0x1FC;
          else
            next = in_range ? n + 4 : (n + 1) & 0x1FC;
          tick = 0;
        }
        oam2_index_step(o2, full);
      }
      if (corrupt) {
        corrupt = 0;
      } else {
        if (next > 255) wrapped = 1;
        n = uint8_t(next);
      }
    }
    p.oam_addr = uint8_t(n);
    p.oam_buffer_in = p.oam_buffer = buffer;
    p.oam_latch = latch;
    p.eval_tick = tick;
    p.eval_wrapped = wrapped;
    p.eval_nine = nine;
    p.eval_odd_corrupt = corrupt;
    p.overflow = overflow;
    p.next_has_s0 = has_s0;
    p.sprite_row = row;
    if (b == 256) {
      o2 = 0;
      full = 0;
    }
  }
  p.oam2_addr = uint8_t(o2);
  p.oam2_full = full;
  return before_last;
}

// The eight fetch dots of a background tile (its start dot odd, outside 257..320) with the board
// calls in dot order, then the shifters after their eight shifts and the reload.
static PPU_INLINE void batch_fetch_tile(const NtMap &m) {
  PpuState &p = ppu;
  batch_address_dot(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot(m);
  p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);
  batch_address_dot(uint16_t(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 7)));
  hw_cart_ppu_rd(1);
  p.rd = 1;
  batch_nt_fetch(m);
  const uint32_t shift = ((p.v & 0x40) ? 4u : 0u) | ((p.v & 2) ? 2u : 0u);
  p.attribute = uint8_t(p.fetch_data >> shift & 3);
  p.par_chr = bg_pattern_address();
  batch_address_dot(p.par_chr);
  p.lo_plane = batch_pattern_read_dot();
  p.par_chr |= 8;
  batch_address_dot(p.par_chr);
  p.hi_plane = batch_pattern_read_dot();
  p.attr_lo = uint16_t(p.attr_lo << 8 | ((p.attr_latch & 1) ? 0xFF : 0));
  p.attr_hi = uint16_t(p.attr_hi << 8 | ((p.attr_latch & 2) ? 0xFF : 0));
  p.bg_lo = uint16_t(p.bg_lo << 8 | p.lo_plane);
  p.bg_hi = uint16_t(p.bg_hi << 8 | p.hi_plane);
  p.attr_latch = p.attribute;
  coarse_x_increment();
}

// How the tile runs read pattern bytes: straight from CHR memory (no board call, no CIRAM slot) with
// the index wrapped by a mask, when the board and the mirroring allow it for the whole run.
struct PlainChr {
  const uint8_t *mem;
  uint32_t wrap;  // index mask; 0 when the run must take the general fetches
};

static inline PlainChr plain_chr(const NtMap &m) {
  const HwCart &c = hw_cart;
  PlainChr r{c.chr_mem, 0};
  if (m.by_board || !c.chr_plain || c.chr_ciram_mask || !c.chr_mem) return r;
  if (!(c.chr_is_ram && c.chr_size))
    r.wrap = ~0u;
  else if ((c.chr_size & (c.chr_size - 1)) == 0)
    r.wrap = c.chr_size - 1;
  return r;
}

// batch_fetch_tile for ntiles tiles on locals, the record stored once at the end; the planes and
// attribute bits of tile j go to lo[j], hi[j], al[j], ah[j] (the attribute ones as 0x00/0xFF).
static void batch_fetch_tiles_plain(const NtMap &m, const PlainChr &chr, uint32_t ntiles, uint8_t *lo,
                                    uint8_t *hi, uint8_t *al, uint8_t *ah) {
  PpuState &p = ppu;
  const uint8_t *ciram = p.ciram;
  const uint32_t *off = hw_cart.chr_off;
  const uint32_t bg_table = uint32_t(p.bg_table) << 12;
  uint32_t v = p.v, par = p.par_chr;
  uint32_t attr_lo = p.attr_lo, attr_hi = p.attr_hi, bg_lo = p.bg_lo, bg_hi = p.bg_hi;
  uint8_t attr_latch = p.attr_latch, attribute = p.attribute, lo_plane = p.lo_plane, hi_plane = p.hi_plane;
  for (uint32_t j = 0; j < ntiles; j++) {
    hw_cart_ppu_rd(0);
    hw_cart_ppu_rd(1);
    const uint16_t na = uint16_t(0x2000 | (v & 0xFFF));
    uint8_t tile = uint8_t(na);
    if (!hw_cart_nt_read(na, 1, &tile)) tile = ciram[(na & 0x3FF) | ((((na >> m.shift) & m.mask) | m.fixed))];
    par = (par & 0x100F) | uint32_t(tile) << 4;
    hw_cart_ppu_rd(0);
    hw_cart_ppu_rd(1);
    const uint16_t aa = uint16_t(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
    uint8_t at = uint8_t(aa);
    if (!hw_cart_nt_read(aa, 1, &at)) at = ciram[(aa & 0x3FF) | ((((aa >> m.shift) & m.mask) | m.fixed))];
    attribute = uint8_t(at >> (((v & 0x40) ? 4u : 0u) | ((v & 2) ? 2u : 0u)) & 3);
    hw_cart_ppu_rd(0);
    hw_cart_ppu_rd(1);
    par = (bg_table | (par & 0x0FF0) | (v >> 12 & 7)) & 0x1FF7;
    lo_plane = chr.mem[(off[(par >> 10) & 7] | (par & 0x3FF)) & chr.wrap];
    hw_cart_ppu_rd(0);
    hw_cart_ppu_rd(1);
    par |= 8;
    hi_plane = chr.mem[(off[(par >> 10) & 7] | (par & 0x3FF)) & chr.wrap];
    attr_lo = (attr_lo << 8 | ((attr_latch & 1) ? 0xFF : 0)) & 0xFFFF;
    attr_hi = (attr_hi << 8 | ((attr_latch & 2) ? 0xFF : 0)) & 0xFFFF;
    bg_lo = (bg_lo << 8 | lo_plane) & 0xFFFF;
    bg_hi = (bg_hi << 8 | hi_plane) & 0xFFFF;
    attr_latch = attribute;
    if ((v & 31) == 31)
      v = (v & ~31u) ^ 0x400;
    else
      v = v + 1;
    v &= 0xFFFF;
    lo[j] = lo_plane;
    hi[j] = hi_plane;
    al[j] = (attribute & 1) ? 0xFF : 0;
    ah[j] = (attribute & 2) ? 0xFF : 0;
  }
  p.v = uint16_t(v);
  p.par_chr = uint16_t(par);
  p.vbus = uint16_t((par & 0xFF00) | hi_plane);
  p.octal_latch = uint8_t(par);
  p.fetch_data = hi_plane;
  p.rd = 1;
  p.attr_lo = uint16_t(attr_lo);
  p.attr_hi = uint16_t(attr_hi);
  p.bg_lo = uint16_t(bg_lo);
  p.bg_hi = uint16_t(bg_hi);
  p.attr_latch = attr_latch;
  p.attribute = attribute;
  p.lo_plane = lo_plane;
  p.hi_plane = hi_plane;
}

// The tile run of batch_fetch_tiles_plain with the name-table row, the attribute row and the
// pattern-table slots resolved once per horizontal name table; the shifters are not run tile by
// tile but set from the last tiles at the end. The planes and attribute (0-3) of tile j go to
// lo[j], hi[j], at[j]; ntiles >= 1.
static void batch_fetch_run_plain(const NtMap &m, const PlainChr &chr, uint32_t ntiles, uint8_t *lo, uint8_t *hi,
                                  uint8_t *at) {
  PpuState &p = ppu;
  const uint8_t *mem = chr.mem;
  const uint32_t wrap = chr.wrap;
  const uint32_t *toff = hw_cart.chr_off + (p.bg_table & 1) * 4;  // the slots of the background table
  const uint32_t fine_y = p.v >> 12 & 7;
  uint32_t v = p.v;
  uint8_t tile = 0;
  for (uint32_t j = 0; j < ntiles;) {
    // One horizontal name table: coarse X runs up to 31, then the next table's column 0 follows.
    const uint32_t bank = (((v & 0xC00) >> m.shift) & m.mask) | m.fixed;
    const uint8_t *row = p.ciram + bank + (v & 0x3E0);
    const uint8_t *attr_row = p.ciram + bank + 0x3C0 + ((v >> 4) & 0x38);
    const uint32_t attr_y = (v & 0x40) ? 4u : 0u;
    const uint32_t high = 0x2000 | (v & 0xFE0), attr_high = 0x23C0 | (v & 0xC00) | ((v >> 4) & 0x38);
    uint32_t cx = v & 31;
    const uint32_t end = j + (32 - cx < ntiles - j ? 32 - cx : ntiles - j);
    for (; j < end; j++, cx++) {
      hw_cart_ppu_rd(0);
      hw_cart_ppu_rd(1);
      const uint16_t na = uint16_t(high | cx);
      tile = uint8_t(na);
      if (!hw_cart_nt_read(na, 1, &tile)) tile = row[cx];
      hw_cart_ppu_rd(0);
      hw_cart_ppu_rd(1);
      const uint16_t aa = uint16_t(attr_high | cx >> 2);
      uint8_t attr = uint8_t(aa);
      if (!hw_cart_nt_read(aa, 1, &attr)) attr = attr_row[cx >> 2];
      at[j] = uint8_t(attr >> (attr_y | (cx & 2)) & 3);
      hw_cart_ppu_rd(0);
      hw_cart_ppu_rd(1);
      const uint32_t i = toff[tile >> 6] | (uint32_t(tile) << 4 & 0x3F0) | fine_y;
      lo[j] = mem[i & wrap];
      hw_cart_ppu_rd(0);
      hw_cart_ppu_rd(1);
      hi[j] = mem[(i | 8) & wrap];
    }
    v = cx == 32 ? (v & ~31u) ^ 0x400 : (v & ~31u) | cx;
  }
  const uint32_t n = ntiles;
  const uint32_t par = ((uint32_t(p.bg_table) << 12 | uint32_t(tile) << 4 | fine_y) & 0x1FF7) | 8;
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

// k dots of the sprite units on a fetching line: each X counter counts down, then its pattern
// bits shift out, one step a dot.
static inline void sprite_units_run(uint32_t k) {
  PpuState &p = ppu;
  for (int u = 0; u < 8; u++) {
    const uint32_t x = p.spr_x[u];
    if (x >= k) {
      p.spr_x[u] = uint8_t(x - k);
    } else {
      const uint32_t n = k - x;
      p.spr_lo[u] = n >= 8 ? 0 : uint8_t(p.spr_lo[u] << n);
      p.spr_hi[u] = n >= 8 ? 0 : uint8_t(p.spr_hi[u] << n);
      p.spr_x[u] = 0;
    }
  }
}

// The end of a batched run of k fetching dots whose last dot is `last`: the bus strobes and latches
// every such dot leaves alike, the latch decay clock and the position.
static inline void batch_run_end(uint32_t k, uint16_t last) {
  PpuState &p = ppu;
  p.ale = 0;
  p.wr = 0;
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.copy_v = 0;
  if (p.io_bus) p.io_decay_clock += k;
  p.dot = last;
}

// ntiles background tiles fetched on the batched roads where nothing keeps their bytes for pixels
// (the prefetch tiles, the pre-render line): only the record and the board calls move.
static void batch_fetch_tiles_unkept(const NtMap &m, const PlainChr &chr, uint32_t ntiles) {
  if (chr.wrap) {
    uint8_t lo[32], hi[32], al[32], ah[32];
    batch_fetch_tiles_plain(m, chr, ntiles, lo, hi, al, ah);
  } else {
    for (uint32_t j = 0; j < ntiles; j++) batch_fetch_tile(m);
  }
}

// A prefetch tile of a visible line (dots 321..328 or 329..336) with the pipelines settled and no
// secondary OAM reset under way: only the fetches, the OAM buffer and the clocks move.
static void batch_prefetch_tile(uint16_t d) {
  PpuState &p = ppu;
  const NtMap m = nt_map();
  batch_fetch_tiles_unkept(m, plain_chr(m), 1);
  p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
  p.color[3] = p.color[2] = p.color[1] = p.color[0];  // eight shifts of a pipeline nothing feeds
  batch_run_end(8, uint16_t(d + 7));
}

// ---- Pixel words of the batched visible line ------------------------------------------------------------
// Eight pixels a 64-bit word, leftmost pixel in the lowest byte: colours picked by plane masks in
// place of a table read per pixel.

static inline uint64_t bcast8(uint8_t b) { return b * 0x0101010101010101ULL; }

// 0xFF in the byte of each set bit of b, bit 7 in the lowest byte.
static inline uint64_t spread_mask(uint8_t b) { return SPREAD_BITS[b] * 0xFF; }

// The colours of eight pixels from their plane masks, given d = {c0, c0 ^ c1, c0 ^ c2, c0 ^ c1 ^ c2 ^ c3}
// for colour cn where the pixel is n (c0 where transparent).
static inline uint64_t pick4(uint64_t l, uint64_t h, const uint64_t *d) {
  return d[0] ^ (d[1] & l) ^ (d[2] & h) ^ (d[3] & l & h);
}

// The four words pick4 takes for the colours c0..c3.
static inline void pick4_terms(uint64_t *d, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3) {
  d[0] = bcast8(c0);
  d[1] = bcast8(uint8_t(c0 ^ c1));
  d[2] = bcast8(uint8_t(c0 ^ c2));
  d[3] = bcast8(uint8_t(c0 ^ c1 ^ c2 ^ c3));
}

// The palette as pick4 terms for one run: background colours per attribute (the backdrop where
// transparent) and sprite colours per palette (0 where transparent), and the plain bytes for pixels
// of mixed attributes.
struct PixelColours {
  uint64_t bg[4][4], spr[4][4];
  uint8_t pal[32];
};

static inline void pixel_colours(PixelColours *pc) {
  const PpuState &p = ppu;
  for (int i = 0; i < 32; i++) pc->pal[i] = p.palette[i] & 0x3F;
  const uint8_t *c = pc->pal;
  for (int at = 0; at < 4; at++) {
    pick4_terms(pc->bg[at], c[0], c[at * 4 + 1], c[at * 4 + 2], c[at * 4 + 3]);
  }
}

// The sprite colours, made only for runs that show a sprite.
static inline void sprite_colours(PixelColours *pc) {
  const uint8_t *c = pc->pal;
  for (int at = 0; at < 4; at++)
    pick4_terms(pc->spr[at], 0, c[0x10 + at * 4 + 1], c[0x10 + at * 4 + 2], c[0x10 + at * 4 + 3]);
}

// The two stream tiles that come from the shifters: their attribute bits may differ per pixel.
static inline void stream_head_words(const uint8_t *lo, const uint8_t *hi, const uint8_t *al, const uint8_t *ah,
                                     const PixelColours &pc, uint64_t *col, uint64_t *opq) {
  for (int m = 0; m < 2; m++) {
    const uint64_t w = SPREAD_BITS[lo[m]] | SPREAD_BITS[hi[m]] << 1 | SPREAD_BITS[al[m]] << 2 |
                       SPREAD_BITS[ah[m]] << 3;
    // A transparent pixel is palette index 0 whatever its attribute.
    const uint64_t opaque = (w | w >> 1) & 0x0101010101010101ULL;
    const uint64_t index = w & opaque * 0x0F;
    uint64_t c = 0;
    for (int t = 0; t < 8; t++) c |= uint64_t(pc.pal[index >> 8 * t & 0x0F]) << 8 * t;
    col[m] = c;
    opq[m] = opaque * 0xFF;
  }
}

// The sprite layer of a run of k pixels from the units' shifters and counters, in output words
// (k / 8 of them and one beyond): colour, opaque, behind-background and unit-0 masks, the lowest
// opaque unit on top. Returns false, leaving the words unset, when no unit shows in the run.
static inline bool sprite_words(uint32_t k, PixelColours &pc, uint64_t *sc, uint64_t *so, uint64_t *sb,
                                uint64_t *s0) {
  const PpuState &p = ppu;
  bool any = false;
  for (int u = 7; u >= 0; u--) {
    const uint32_t x = p.spr_x[u];
    const uint8_t lo = p.spr_lo[u], hi = p.spr_hi[u];
    if (!(lo | hi) || x >= k) continue;
    if (!any) {
      const uint32_t n = k / 8 + 1;
      std::memset(sc, 0, 8 * n);
      std::memset(so, 0, 8 * n);
      std::memset(sb, 0, 8 * n);
      std::memset(s0, 0, 8 * n);
      sprite_colours(&pc);
      any = true;
    }
    const uint8_t attr = p.spr_attr[u];
    const uint64_t l = spread_mask(lo), h = spread_mask(hi), o = l | h;
    const uint64_t c = pick4(l, h, pc.spr[attr & 3]), b = (attr & 0x20) ? o : 0;
    // The unit's eight pixels start at x: the low part in word x / 8, the rest in the next.
    const uint32_t j = x >> 3, s = 8 * (x & 7);
    const uint64_t o_parts[2] = {o << s, (o >> 1) >> (63 - s)};
    const uint64_t c_parts[2] = {c << s, (c >> 1) >> (63 - s)};
    const uint64_t b_parts[2] = {b << s, (b >> 1) >> (63 - s)};
    for (uint32_t q = 0; q < 2; q++) {
      sc[j + q] = (sc[j + q] & ~o_parts[q]) | c_parts[q];
      so[j + q] |= o_parts[q];
      sb[j + q] = (sb[j + q] & ~o_parts[q]) | b_parts[q];
      if (u == 0) s0[j + q] = o_parts[q];
    }
  }
  return any;
}

// Eight output values (colour, emphasis above) from a word of colours.
static inline void out_word(uint16_t *dst, uint64_t c, uint16_t emph) {
#ifdef __SSE2__
  const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(c)), _mm_setzero_si128());
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_or_si128(v, _mm_set1_epi16(int16_t(emph))));
#else
  for (int t = 0; t < 8; t++) dst[t] = uint16_t((c >> 8 * t & 0xFF) | emph);
#endif
}

// One run's pixel words put together: background colour and opaque mask (from the stream at fine X),
// the sprite layer, frame_bg, the sprite 0 search and the output values. The last word is returned
// unwritten: three of its pixels are still in the colour pipeline.
struct PixelRun {
  const uint8_t *bgc, *bgo;
  const uint64_t *sc, *so, *sb, *s0;
  uint8_t *frame_bg;
  uint16_t *out;
  uint64_t grey;
  uint16_t emph;
  uint32_t nw, x0;
  bool s0_search;
  int32_t hit;
};

template <bool SPRITES>
static PPU_INLINE uint64_t pixel_words(PixelRun &r) {
  for (uint32_t j = 0;; j++) {
    uint64_t c = load8(r.bgc + 8 * j);
    const uint64_t o = load8(r.bgo + 8 * j);
    store8(r.frame_bg + 8 * j, o & 0x0101010101010101ULL);
    if (SPRITES) {
      if (r.s0_search) {
        uint64_t h = r.s0[j] & o;
        if (r.x0 + 8 * j == 248) h &= 0x00FFFFFFFFFFFFFFULL;  // never at x 255
        if (h) {
          r.hit = int32_t(8 * j + (__builtin_ctzll(h) >> 3));
          r.s0_search = false;
        }
      }
      // A sprite pixel shows unless it is behind an opaque background pixel; a behind-background
      // pixel of a lower unit still hides a higher unit's.
      const uint64_t win = r.so[j] & ~(r.sb[j] & o);
      c = (c & ~win) | (r.sc[j] & win);
    }
    if (j + 1 == r.nw) return c;
    out_word(r.out + 8 * j, c & r.grey, r.emph);
  }
}

// Dots a .. a + 8 * ntiles - 1 (a - 1 a multiple of 8, the last dot at most 256).
static void batch_visible(uint16_t line, uint16_t a, uint32_t ntiles, uint8_t instant) {
  PpuState &p = ppu;
  const uint32_t k = ntiles * 8;
  const uint16_t b = uint16_t(a + k - 1);
  if (a == 1) {
    // Dot 1: the line record, and the start of the secondary OAM clear.
    line_record(line);
    p.oam2_addr = 0;
    p.eval_tick = 0;
    p.eval_wrapped = 0;
  }
  // Sprite side.
  uint8_t overflow_before_last = 0;
  if (p.oam2_reset) {
    for (uint16_t dot = a; dot <= b; dot++) {
      if (dot == b) overflow_before_last = p.overflow;
      p.oam_latch = p.oam_buffer;
      if (p.oam2_reset > 1) p.oam2_reset--;
      steady_sprite_work<false>(line, dot, instant);
      oam2_reset_half();
      p.oam_buffer = p.oam_buffer_in;
    }
  } else {
    overflow_before_last = batch_sprite_side(line, a, b, instant);
  }
  // Background side, tile by tile; the byte streams the pixels read.
  // The stream starts with the two tiles in the shifters (their attribute bits as 0x00/0xFF bytes,
  // which may differ per pixel), then the run's tiles with their attribute 0-3 in at_s.
  uint8_t lo_s[34], hi_s[34], at_s[34], atl_s[2], ath_s[2];
  lo_s[0] = uint8_t(p.bg_lo >> 8);
  lo_s[1] = uint8_t(p.bg_lo);
  hi_s[0] = uint8_t(p.bg_hi >> 8);
  hi_s[1] = uint8_t(p.bg_hi);
  atl_s[0] = uint8_t(p.attr_lo);
  ath_s[0] = uint8_t(p.attr_hi);
  atl_s[1] = (p.attr_latch & 1) ? 0xFF : 0;
  ath_s[1] = (p.attr_latch & 2) ? 0xFF : 0;
  const NtMap m = nt_map();
  const PlainChr chr = plain_chr(m);
  if (chr.wrap) {
    batch_fetch_run_plain(m, chr, ntiles, lo_s + 2, hi_s + 2, at_s + 2);
  } else {
    for (uint32_t j = 0; j < ntiles; j++) {
      batch_fetch_tile(m);
      lo_s[2 + j] = p.lo_plane;
      hi_s[2 + j] = p.hi_plane;
      at_s[2 + j] = p.attribute;
    }
  }
  // Pixel side, eight pixels a 64-bit word (leftmost pixel in the lowest byte), all on locals.
  const uint32_t nw = ntiles;  // output words of the run
  const uint8_t show_bg = p.show_bg;
  PixelColours pc;
  pixel_colours(&pc);
  // Sprite layer of the run, lowest unit on top: colour, opaque, behind-background and unit-0 masks.
  uint64_t sc[33], so[33], sb[33], s0[33];
  const bool any_sprite = p.show_spr && sprite_words(k, pc, sc, so, sb, s0);
  sprite_units_run(k);
  // Background layer: colour and opaque mask per stream tile as bytes.
  uint8_t bgc[8 * 34], bgo[8 * 34];
  if (show_bg) {
    uint64_t head_c[2], head_o[2];
    stream_head_words(lo_s, hi_s, atl_s, ath_s, pc, head_c, head_o);
    for (uint32_t m = 0; m < 2; m++) store8(bgc + 8 * m, head_c[m]), store8(bgo + 8 * m, head_o[m]);
    for (uint32_t m = 2; m < ntiles + 2; m++) {
      const uint64_t l = spread_mask(lo_s[m]), h = spread_mask(hi_s[m]);
      store8(bgc + 8 * m, pick4(l, h, pc.bg[at_s[m] & 3]));
      store8(bgo + 8 * m, l | h);
    }
  }
  const uint32_t x0 = a - 1u;
  const uint64_t backdrop_w = pc.bg[0][0];
  const uint32_t fx = show_bg ? p.fine_x : 0;  // the run's pixel i is stream byte fx + i
  if (!show_bg)
    for (uint32_t j = 0; j < nw; j++) store8(bgc + 8 * j, backdrop_w), store8(bgo + 8 * j, 0);
  if (a == 1) {
    // The left eight pixels, each layer shown there only by its own mask bit.
    if (!p.show_bg8) store8(bgc + fx, backdrop_w), store8(bgo + fx, 0);
    if (!p.show_spr8) sc[0] = so[0] = sb[0] = s0[0] = 0;
  }
  const uint8_t grey = p.greyscale ? 0x30 : 0x3F;
  uint16_t e = p.emphasis;
  if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
  const uint16_t emph = uint16_t(e << 6);
  // The colour pipeline writes each pixel three dots after it was composed.
  // Dots 1-3 write nothing; pixel x leaves at dot x + 4.
  uint16_t *out = hw_frame_index + (line << 8);
  if (a > 1) {
    out[x0 - 3] = uint16_t((p.color[2] & grey) | emph);
    out[x0 - 2] = uint16_t((p.color[1] & grey) | emph);
    out[x0 - 1] = uint16_t((p.color[0] & grey) | emph);
    for (uint32_t x = x0 - 3; x < x0; x++) background_capture_placeholder(line << 8 | x, uint8_t(e), p.greyscale);
  }
  PixelRun r{bgc + fx, bgo + fx, sc, so, sb, s0, hw_frame_bg + line * 256 + x0, out + x0, bcast8(grey), emph, nw, x0,
             any_sprite && p.cur_has_s0 && p.can_s0hit && show_bg, -1};
  const uint64_t last = any_sprite ? pixel_words<true>(r) : pixel_words<false>(r);
  const int32_t hit = r.hit;
  for (uint32_t t = 0; t < 5; t++) out[x0 + 8 * (nw - 1) + t] = uint16_t((last >> 8 * t & grey) | emph);
  for (uint32_t i = 3; i < k; i++) background_capture_placeholder(line << 8 | (x0 + i - 3), uint8_t(e), p.greyscale);
  p.color[0] = uint8_t(last >> 56);
  p.color[1] = uint8_t(last >> 48);
  p.color[2] = uint8_t(last >> 40);
  p.color[3] = uint8_t(last >> 32);
  // Sprite 0 hit pipeline: pending at the hit dot, moved on at each half dot.
  if (hit >= 0) {
    p.can_s0hit = 0;
    const int32_t after = int32_t(k) - 1 - hit;  // half dots after the hit dot's own
    if (after == 0) {
      p.s0hit_pending2 = 1;
    } else {
      p.s0hit = 1;
      if (after >= 2) p.s0hit_late = 1;
    }
  }
  p.overflow_late = overflow_before_last;
  p.rd = 1;
  batch_run_end(k, b);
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
  steady_position(line, dot, odd_line);
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.rd = I & 1;  // d is odd: the odd steps fall on even dots
  p.ale = !(I & 1);
  hw_cart_ppu_rd(p.rd);
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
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

template <bool VISIBLE>
static void sprite_slot(uint16_t line, uint16_t d, uint16_t odd_line, uint8_t watch) {
  slot_dot<VISIBLE, 0>(line, d, odd_line, watch);
  slot_dot<VISIBLE, 1>(line, d, odd_line, watch);
  slot_dot<VISIBLE, 2>(line, d, odd_line, watch);
  slot_dot<VISIBLE, 3>(line, d, odd_line, watch);
  slot_dot<VISIBLE, 4>(line, d, odd_line, watch);
  slot_dot<VISIBLE, 5>(line, d, odd_line, watch);
  slot_dot<VISIBLE, 6>(line, d, odd_line, watch);
  slot_dot<VISIBLE, 7>(line, d, odd_line, watch);
}

// The last three pixels of a visible line leave the colour pipeline in dots 257..259.
static inline void line_last_pixels(uint16_t line) {
  const PpuState &p = ppu;
  const uint16_t grey = p.greyscale ? 0x30 : 0x3F;
  uint16_t e = p.emphasis;
  if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
  uint16_t *out = hw_frame_index + (line << 8);
  out[253] = uint16_t((p.color[2] & grey) | e << 6);
  out[254] = uint16_t((p.color[1] & grey) | e << 6);
  out[255] = uint16_t((p.color[0] & grey) | e << 6);
  for (uint32_t x = 253; x <= 255; x++) background_capture_placeholder(line << 8 | x, uint8_t(e), p.greyscale);
}

// A sprite fetch slot of a visible line (or, PRE, the pre-render line; dots d..d+7, d = 257, 265, ..
// 313) with the pipelines settled, no secondary OAM reset under way, no watcher or light gun: the OAM
// side of the eight dots, then the fetches in dot order (the fetches read only what the OAM side has
// already set). The pre-render line's vertical copy of dots 281..305 gives the same v at every dot of
// a slot (nothing else moves v there), so it is made once before the slot's first fetch.
template <bool PRE>
static void batch_sprite_slot(uint16_t line, uint16_t d) {
  PpuState &p = ppu;
  const uint32_t unit = (d - 1u) >> 3 & 7;
  uint32_t o2 = p.oam2_addr;
  uint8_t full = p.oam2_full;
  uint8_t buf = p.oam_buffer, latch = p.oam_latch;
  auto step = [&]() { oam2_index_step(o2, full); };
  for (int i = 0; i < 8; i++) {
    latch = buf;
    const uint8_t in = p.oam2[o2];
    switch (i) {
      case 0: step(); break;
      case 1:
        p.sprite_row = uint16_t((line & 0xFF) - buf);
        step();
        break;
      case 2:
        p.load_tile = buf;
        step();
        break;
      case 3: p.load_attr = p.spr_attr[unit] = buf; break;
      case 4: p.spr_x[unit] = buf; break;
      case 7: step(); break;
      default: break;
    }
    buf = in;
  }
  p.oam2_addr = uint8_t(o2);
  p.oam2_full = full;
  p.oam_buffer = p.oam_buffer_in = buf;
  p.oam_latch = latch;
  p.cur_has_s0 = p.next_has_s0;
  p.oam_addr = 0;
  // The fetches: two garbage name-table bytes, then the sprite's pattern planes.
  const NtMap m = nt_map();
  if (d == 257) y_increment();
  if (PRE && d >= 281 && d <= 305) p.v = uint16_t((p.v & 0x041F) | (p.t & 0x7BE0));
  batch_address_dot(uint16_t(0x2000 | (p.v & 0xFFF)));
  if (d == 257) p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
  batch_nt_read_dot(m);
  batch_address_dot(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot(m);
  p.par_chr = sprite_pattern_address();
  batch_address_dot(p.par_chr);
  p.spr_lo[unit] = sprite_byte(batch_pattern_read_dot());
  p.par_chr |= 8;
  batch_address_dot(p.par_chr);
  p.spr_hi[unit] = sprite_byte(batch_pattern_read_dot());
  // The last three pixels leave the colour pipeline; the background shifters move once more.
  if (d == 257) {
    if (!PRE) line_last_pixels(line);
    shift_background();
  }
  p.color[3] = p.color[2] = p.color[1] = p.color[0];
  p.overflow_late = p.overflow;
  batch_run_end(8, uint16_t(d + 7));
}

// Dots 337-340 of a visible line with the pipelines settled and no secondary OAM reset under way:
// the two idle name-table fetches, the secondary OAM reset of dot 339, the clocks.
static PPU_INLINE void line_tail_work(const NtMap &m) {
  PpuState &p = ppu;
  batch_address_dot(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot(m);
  p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);  // the tile byte of dot 338
  batch_address_dot(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot(m);
  p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
  p.oam2_addr = 0;  // the reset set at dot 339 lands in the half dot of 340
  p.oam2_full = 0;
}

static void batch_line_tail() {
  PpuState &p = ppu;
  line_tail_work(nt_map());
  p.color[3] = p.color[2] = p.color[1] = p.color[0];
  batch_run_end(4, 340);
}

// The two garbage name-table fetches of a sprite slot: the board sees both reads; nothing keeps the
// bytes, as the pattern fetches put their own on the bus.
static PPU_INLINE void slot_garbage_fetches(uint16_t d) {
  PpuState &p = ppu;
  if (d == 257) y_increment();
  hw_cart_ppu_rd(0);
  const uint16_t first = uint16_t(0x2000 | (p.v & 0xFFF));
  if (d == 257) p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
  hw_cart_ppu_rd(1);
  const uint16_t read1 = uint16_t(0x2000 | (p.v & 0xF00) | (first & 0xFF));
  uint8_t value = uint8_t(read1);
  hw_cart_nt_read(read1, 1, &value);
  hw_cart_ppu_rd(0);
  hw_cart_ppu_rd(1);
  const uint16_t read2 = uint16_t(0x2000 | (p.v & 0xFFF));
  value = uint8_t(read2);
  hw_cart_nt_read(read2, 1, &value);
}

// One whole sprite slot d (257, 265, .. 313) of a run over the line end: the OAM side on the caller's
// secondary OAM index, then the fetches. Returns the byte the OAM buffer holds after the slot.
static PPU_INLINE uint8_t line_end_slot(uint16_t line, uint16_t d, const PlainChr &chr, uint32_t &o2,
                                        uint8_t &full) {
  PpuState &p = ppu;
  const uint32_t unit = (d - 1u) >> 3 & 7;
  // Four bytes at the index, which steps after the first three and after the last (unless full).
  uint8_t b[4];
  for (int i = 0; i < 4; i++) {
    b[i] = p.oam2[o2];
    oam2_index_step(o2, full);
  }
  p.sprite_row = uint16_t((line & 0xFF) - b[0]);
  p.load_tile = b[1];
  p.load_attr = p.spr_attr[unit] = b[2];
  p.spr_x[unit] = b[3];
  slot_garbage_fetches(d);
  uint16_t par = sprite_pattern_address();
  uint8_t lo, hi;
  if (chr.wrap) {
    const uint32_t *off = hw_cart.chr_off;
    hw_cart_ppu_rd(0);
    hw_cart_ppu_rd(1);
    lo = chr.mem[(off[(par >> 10) & 7] | (par & 0x3FF)) & chr.wrap];
    par = uint16_t(par | 8);
    hw_cart_ppu_rd(0);
    hw_cart_ppu_rd(1);
    hi = chr.mem[(off[(par >> 10) & 7] | (par & 0x3FF)) & chr.wrap];
    p.par_chr = par;
    p.vbus = uint16_t((par & 0xFF00) | hi);
    p.octal_latch = uint8_t(par);
    p.fetch_data = hi;
    p.rd = 1;
  } else {
    p.par_chr = par;
    batch_address_dot(par);
    lo = batch_pattern_read_dot();
    p.par_chr |= 8;
    batch_address_dot(p.par_chr);
    hi = batch_pattern_read_dot();
  }
  p.spr_lo[unit] = sprite_byte(lo);
  p.spr_hi[unit] = sprite_byte(hi);
  return b[3];
}

// The last dot of the whole sprite slots, prefetch tiles and line tail (337..340) from d (one of
// their first dots) up to to, and short of the latch decay deadline; d - 1 when none fits.
static uint16_t line_end_reach(uint16_t d, uint16_t to) {
  const PpuState &p = ppu;
  uint32_t limit = to;
  if (p.io_bus) {
    const uint64_t left = p.io_decay_next - p.io_decay_clock;  // the run must stay short of it
    if (left <= uint64_t(limit - d + 1)) limit = left ? uint32_t(d - 2 + left) : uint32_t(d - 1);
  }
  uint32_t end = d - 1u;
  for (uint32_t c = d; c <= 337; c += 8) {
    const uint32_t last = c == 337 ? 340u : c + 7;
    if (last > limit) break;
    end = last;
  }
  return uint16_t(end);
}

// Dots d..end of a visible line (d one of 257, 265, .. 337, end as line_end_reach gives it) with the
// pipelines settled, no secondary OAM reset under way, nothing committed, no watcher or light gun:
// the sprite slots on one secondary OAM index, then the prefetch tiles and the tail, and the fields
// each of these dots leaves the same set once.
static void batch_line_end(uint16_t line, uint16_t d, uint16_t end) {
  PpuState &p = ppu;
  const NtMap m = nt_map();
  const PlainChr chr = plain_chr(m);
  uint16_t dot = d;
  if (dot <= 313 && dot + 7 <= end) {
    uint32_t o2 = p.oam2_addr;
    uint8_t full = p.oam2_full, buf = 0;
    for (; dot <= 313 && dot + 7 <= end; dot = uint16_t(dot + 8)) buf = line_end_slot(line, dot, chr, o2, full);
    p.oam2_addr = uint8_t(o2);
    p.oam2_full = full;
    p.oam_latch = p.oam_buffer = p.oam_buffer_in = buf;
    p.cur_has_s0 = p.next_has_s0;
    p.oam_addr = 0;
    if (d == 257) {
      line_last_pixels(line);
      shift_background();
    }
  }
  if ((dot == 321 || dot == 329) && dot + 7 <= end) {
    const uint32_t ntiles = dot == 321 && end >= 336 ? 2 : 1;
    batch_fetch_tiles_unkept(m, chr, ntiles);
    p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
    dot = uint16_t(dot + 8 * ntiles);
  }
  if (dot == 337 && end == 340) line_tail_work(m);
  p.color[3] = p.color[2] = p.color[1] = p.color[0];
  batch_run_end(uint32_t(end - d + 1), end);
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
  fetch_step(dot, PRE);
  if (dot <= 256) {
    if (VISIBLE) compose(line, dot);
    shift_sprites(true);
  }
  if (VISIBLE && dot >= 4 && dot <= 259) output_pixel(line, dot);
  io_decay();
  if (watch) hw_cart_ppu_addr_watched(p.vbus);
}

// Pairs of a visible or pre-render line, dots from..to within 2..340.
template <bool VISIBLE>
static void steady_active_line(uint16_t line, uint16_t from, uint16_t to, uint16_t odd_line) {
  PpuState &p = ppu;
  const uint8_t watch = watch_live();
  const uint8_t instant = p.instant_bg | p.instant_spr;
  const bool batch = VISIBLE && !watch && !hw_zapper.port;
  uint16_t dot = from;
  while (dot <= to) {
    if (batch && ((dot - 1) & 7) == 0 && dot <= 249 && dot + 7 <= to && batch_pipelines_settled()) {
      uint32_t last = to < 256 ? to : 256u;
      uint32_t ntiles = (last - dot + 1u) >> 3;
      ntiles = tiles_before_decay(ntiles);
      if (ntiles) {
        batch_visible(line, dot, ntiles, instant);
        dot = uint16_t(dot + 8 * ntiles);
        continue;
      }
    }
    if (batch && dot >= 257 && ((dot - 1) & 7) == 0 && !p.oam2_reset && !p.commit && batch_pipelines_settled()) {
      // More than one slot or tile of the line end: one run; a single one takes its own road below.
      const uint16_t end = line_end_reach(dot, to);
      if (end > (dot == 337 ? 340 : dot + 7)) {
        batch_line_end(line, dot, end);
        dot = uint16_t(end + 1);
        continue;
      }
    }
    if (batch && dot == 337 && to == 340 && !p.oam2_reset && batch_pipelines_settled() &&
        decay_room(4)) {
      batch_line_tail();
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
          batch_sprite_slot<false>(line, dot);
          dot = uint16_t(dot + 8);
          continue;
        }
        sprite_slot<VISIBLE>(line, dot, odd_line, watch);
        dot = uint16_t(dot + 8);
        continue;
      }
      if (dot == 321 || dot == 329) {
        if (batch && !p.oam2_reset && batch_pipelines_settled() &&
            decay_room(8)) {
          batch_prefetch_tile(dot);
          dot = uint16_t(dot + 8);
          continue;
        }
        steady_tile<VISIBLE, false>(line, dot, odd_line, instant, watch);
        dot = uint16_t(dot + 8);
        continue;
      }
    }
    steady_dot<VISIBLE>(line, dot, odd_line, instant, watch);
    steady_half(dot, true);
    dot++;
  }
}

// ---- The pre-render line in batches ---------------------------------------------------------------------
// The pre-render line fetches like a visible line but draws nothing, and its sprite side only walks
// addresses. With the pipelines settled and no address watcher or light gun, its runs of whole tiles,
// its sprite fetch slots, its prefetch tiles and its tail run as batches.

// Dots a .. a + 8 * ntiles - 1 of the pre-render line (a - 1 a multiple of 8, the last dot at most 256).
// The sprite side runs dot by dot (it reads nothing the fetches write), the fetches tile by tile.
static void batch_pre_tiles(uint16_t line, uint16_t a, uint32_t ntiles, uint8_t instant) {
  PpuState &p = ppu;
  const uint32_t k = ntiles * 8;
  const uint16_t b = uint16_t(a + k - 1);
  for (uint16_t dot = a; dot <= b; dot++) {
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset > 1) p.oam2_reset--;
    steady_sprite_work<true>(line, dot, instant);
    oam2_reset_half();
    p.oam_buffer = p.oam_buffer_in;
  }
  const NtMap m = nt_map();
  batch_fetch_tiles_unkept(m, plain_chr(m), ntiles);
  sprite_units_run(k);
  p.color[3] = p.color[2] = p.color[1] = p.color[0];  // nothing feeds the pipeline on this line
  p.overflow_late = p.overflow;
  p.rd = 1;
  batch_run_end(k, b);
}

// Pairs of the pre-render line, dots from..to within 2..340: the batches where they apply, else the
// single pieces of the steady road.
static void steady_pre_line(uint16_t line, uint16_t from, uint16_t to, uint16_t odd_line) {
  PpuState &p = ppu;
  if (watch_live() || hw_zapper.port) {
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
        batch_pre_tiles(line, dot, ntiles, instant);
        dot = uint16_t(dot + 8 * ntiles);
        continue;
      }
    }
    const bool settled = !p.oam2_reset && batch_pipelines_settled();
    if (whole && dot >= 257 && dot <= 313 && !p.commit && settled && decay_room(8)) {
      batch_sprite_slot<true>(line, dot);
      dot = uint16_t(dot + 8);
      continue;
    }
    if (whole && (dot == 321 || dot == 329) && settled && decay_room(8)) {
      batch_prefetch_tile(dot);
      dot = uint16_t(dot + 8);
      continue;
    }
    if (dot == 337 && to == 340 && settled && decay_room(4)) {
      batch_line_tail();
      break;
    }
    if (whole && dot >= 9 && dot <= 249) {
      steady_tile<false, true>(line, dot, odd_line, instant, 0);
      dot = uint16_t(dot + 8);
      continue;
    }
    if (whole && dot >= 257 && dot <= 313 && !p.commit) {
      sprite_slot<false>(line, dot, odd_line, 0);
      dot = uint16_t(dot + 8);
      continue;
    }
    if (whole && (dot == 321 || dot == 329)) {
      steady_tile<false, false>(line, dot, odd_line, instant, 0);
      dot = uint16_t(dot + 8);
      continue;
    }
    steady_dot<false>(line, dot, odd_line, instant, 0);
    steady_half(dot, true);
    dot++;
  }
}

// The same pairs in closed form, once the pipelines have settled: nothing but the position, the
// colour pipeline, the OAM buffer and the latch decay clock moves.
static void blank_line_closed(uint16_t line, uint16_t from, uint16_t to, uint16_t odd_line) {
  PpuState &p = ppu;
  const uint32_t k = uint32_t(to - from + 1);
  for (uint32_t i = 0; i < k; i++) hw_cart_ppu_rd(0);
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

// Runs up to max pairs (dot, then half dot) on the steady road, within the current line or, from its
// end, the first dot of the next; returns the pairs run, 0 when the steady road does not apply here.
static uint32_t steady_span(uint32_t max) {
  PpuState &p = ppu;
  const uint16_t dot = p.dot;
  if (ppu_dot_kind == 1 || !is_steady()) return 0;
  const uint16_t line = p.scanline;
  if (dot == 340 || dot == 0) {
    if (p.commit) return 0;
    if (dot == 340) {
      const uint8_t pal = hw_region_timing.pal;
      if (line == 240 || (pal && line == 264) || (line == (pal ? 311 : 261) && p.odd_frame && !pal)) return 0;
      ppu_dot_kind = 2;
      steady_line_start(0);
      return 1;
    }
    // A visible line from dot 1: as whole tiles on the batched road where it applies.
    if (line < 240 && max >= 8 && !watch_live() && !hw_zapper.port && !p.oam2_reset && batch_pipelines_settled()) {
      uint32_t ntiles = max / 8 < 32 ? max / 8 : 32;
      ntiles = tiles_before_decay(ntiles);
      if (ntiles) {
        ppu_dot_kind = 2;
        batch_visible(line, 1, ntiles, p.instant_bg | p.instant_spr);
        return ntiles * 8;
      }
    }
    ppu_dot_kind = 2;
    steady_line_start(1);
    return 1;
  }
  const uint8_t pal = hw_region_timing.pal;
  const uint16_t pre = pal ? 311 : 261, odd_line = pal ? 310 : 260;
  const uint16_t from = uint16_t(dot + 1);
  uint16_t to = uint16_t(max >= uint32_t(340 - dot) ? 340 : dot + max);
  ppu_dot_kind = 2;
  // A pipeline under way on a blank line: a few single pairs, then the closed form.
  const bool blank = line >= 240 && line != pre;
  if (blank && to > dot + 4 && !batch_pipelines_settled()) to = uint16_t(dot + 4);
  if (line < 240)
    steady_active_line<true>(line, from, to, odd_line);
  else if (line == pre)
    steady_pre_line(line, from, to, odd_line);
  else if (!watch_live() && !hw_zapper.port && !p.oam2_reset && batch_pipelines_settled() &&
           decay_room(uint32_t(to - dot)))
    blank_line_closed(line, from, to, odd_line);
  else
    steady_blank_line(line, from, to, odd_line);
  return uint32_t(to - dot);
}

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
      for (int u = 0; u < 8; u++) p.spr_x[u] = p.spr_x[u] > n ? uint8_t(p.spr_x[u] - n) : 0;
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
    if (bg_from <= bg_to) std::memset(hw_frame_bg + line * 256 + bg_from - 1, 0, bg_to - bg_from + 1);
    const uint32_t o_from = from > 4 ? from : 4u, o_to = to < 259 ? to : 259u;
    uint32_t d = o_from;
    for (; d <= o_to && d < from + 3u; d++) out[d - 4] = uint16_t((entered(int32_t(d) - 3) & grey) | e << 6);
    const uint16_t value = uint16_t((backdrop_color & grey) | e << 6);
    for (; d <= o_to; d++) out[d - 4] = value;
    for (d = o_from; d <= o_to; d++) background_capture_placeholder(line << 8 | (d - 4), uint8_t(e), p.greyscale);
  }
  p.color[0] = entered(to);
  p.color[1] = entered(int32_t(to) - 1);
  p.color[2] = entered(int32_t(to) - 2);
  p.color[3] = entered(int32_t(to) - 3);
  if (p.io_bus) p.io_decay_clock += k;
  p.dot = to;
}

// Runs up to max idle pairs, across line ends; returns the pairs run, 0 when not applicable here.
static uint32_t idle_span(uint32_t max) {
  PpuState &p = ppu;
  if (hw_zapper.port || watch_live()) return 0;
  const uint8_t pal = hw_region_timing.pal;
  uint16_t line = p.scanline, dot = p.dot;
  uint8_t kind = ppu_dot_kind;
  if (kind == 0 || (pal && line >= 264)) kind = is_blank() ? 1 : 2;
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

// A lone half dot or a lone dot on the steady road, as short catch-ups begin and end with them; false
// when the steady road does not apply (then the single step runs).
static bool steady_lone_half() {
  if (ppu_fast_path_disabled || ppu_dot_kind == 1 || !is_steady()) return false;
  const PpuState &p = ppu;
  const uint16_t line = p.scanline;
  steady_half(p.dot, line < 240 || line == prerender_line());
  return true;
}

static bool steady_lone_dot() {
  PpuState &p = ppu;
  const uint16_t dot0 = p.dot, line = p.scanline;
  if (ppu_fast_path_disabled || dot0 == 0 || dot0 >= 340 || ppu_dot_kind == 1 || p.commit || !is_steady())
    return false;
  const uint16_t pre = prerender_line(), odd_line = uint16_t(pre - 1);
  const uint8_t instant = p.instant_bg | p.instant_spr;
  if (line < 240)
    steady_dot<true>(line, uint16_t(dot0 + 1), odd_line, instant, hw_cart.ppu_watch);
  else if (line == pre)
    steady_dot<false>(line, uint16_t(dot0 + 1), odd_line, instant, hw_cart.ppu_watch);
  else
    return false;
  ppu_dot_kind = 2;
  return true;
}

void ppu_run_phases(uint32_t n, bool half_first) {
  if (n && half_first) {
    if (!steady_lone_half()) ppu_half_dot();
    n--;
  }
  uint32_t pairs = n >> 1;
  uint8_t skipped_watch = 0;
  while (pairs) {
    uint32_t done = 0;
    if (!ppu_fast_path_disabled) {
      done = steady_span(pairs);
      if (!done) done = idle_span(pairs);
    }
    if (!done) {
      ppu_dot();
      ppu_half_dot();
      done = 1;
    } else {
      skipped_watch = 1;
    }
    pairs -= done;
  }
  // A half dot leaves the pattern/name-table half of the bus as the dot left it.
  if (skipped_watch && hw_cart.ppu_watch && hw_cart.ppu_watch_inert) hw_cart_ppu_addr_watched(ppu.vbus);
  if ((n & 1) && !steady_lone_dot()) ppu_dot();
}
