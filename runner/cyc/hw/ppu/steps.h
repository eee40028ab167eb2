// The PPU's private steps: the small inline pieces that the per-dot road and the catch-up roads
// share, and the functions the PPU files call in one another. Included by the PPU files only.
// Every step here runs per dot or per half dot: no allocation, no virtual calls, no lookups.
//
// Sections: PPU memory; scroll counters; line and frame counting; eight sprite units at once; sprite
// evaluation and fetches; background fetches; pixel composition; half-dot steps; checks of the
// catch-up roads; the roads, file by file.
#pragma once
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "hw/hw.h"
#include "hw/ppu/tile_run.h"

#define PPU_INLINE inline __attribute__((always_inline))

// How nametable RAM A10 is chosen: fixed per loaded board, so it is decided once at power-on.
enum : uint8_t { NT_BY_MIRRORING = 0, NT_BY_BOARD = 1, NT_FOUR_SCREEN = 2 };
extern uint8_t ppu_nt_mode;
// The board's own CHR index, and its entries for the tiles it fetches its own way (null for a board
// that has none, boards/own_fetch.h): fixed per loaded board too.
extern uint8_t ppu_board_chr_index;
struct HwOwnFetch;
extern const HwOwnFetch *ppu_own_fetch;

// Background capture for plug-ins: while it is on, the catch-up roads that draw many pixels at once
// are not taken, so every written pixel comes through output_pixel with its background colour.
static inline void background_capture_output(uint32_t index, uint8_t emphasis, uint8_t greyscale) {
  if (cyc_background_enabled) cyc_render_background_output(index, emphasis, greyscale);
}

static inline uint16_t prerender_line() { return hw_region_timing.pal ? 311 : 261; }

// ---- PPU memory ---------------------------------------------------------------------------------

static inline uint32_t nt_index(uint16_t a) {
  uint32_t bank;
  switch (ppu_nt_mode) {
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

// The board needs every address-bus value now. An inert watcher only remembers A12, so the catch-up
// roads skip it and report the last address of their run once.
static inline uint8_t watch_live() { return hw_cart.ppu_watch && !hw_cart.ppu_watch_inert; }

// Where a catch-up run is: the dots run before the current span and the position the span began
// from, or (single) the one dot being run by the per-dot road. Board watchers are timed from it.
struct PpuRunBook {
  uint32_t base, pos0;
  uint8_t single;
};
extern PpuRunBook ppu_run_book;
// The position (line * 341 + dot) a batched piece reports a watched address for; PPU_POS_NONE: the
// PPU's own position.
constexpr uint32_t PPU_POS_NONE = 0xFFFFFFFFu;
extern uint32_t ppu_watch_pos;

// A watcher that acts only when A12 changes (the scanline counters clocked by A12): the batched roads skip
// the per-dot calls and report each A12 change with the dot it falls on instead.
static inline uint8_t watch_edges() { return hw_cart.ppu_watch_edges; }

static inline void watch_edge(uint16_t line, uint16_t dot, uint8_t a12) {
  if (a12 == hw_cart.a12) return;
  ppu_watch_pos = uint32_t(line) * 341u + dot;
  hw_cart_ppu_addr_watched(a12 ? 0x1000 : 0x0000);
  ppu_watch_pos = PPU_POS_NONE;
}

// The A12 changes of a sprite slot or background tile from dot d: the name-table and attribute
// fetches low, the pattern fetches at a12.
static inline void watch_edges_slot(uint16_t line, uint16_t d, uint8_t a12) {
  watch_edge(line, d, 0);
  watch_edge(line, uint16_t(d + 4), a12);
}

// The same for n groups 8 dots apart with one a12. The edge watchers ignore a rise after a low of
// fewer than seven dots (their three-CPU-cycle filter), so in a train of such pulses only the first
// rise and the last fall's time can matter: the first and the last group are reported.
static inline void watch_edges_train(uint16_t line, uint16_t d, uint32_t n, uint8_t a12) {
  if (!n) return;
  watch_edges_slot(line, d, a12);
  if (n > 1 && a12) watch_edges_slot(line, uint16_t(d + 8 * (n - 1)), a12);
}

static inline void watch_edges_tiles(uint16_t line, uint16_t d, uint32_t ntiles) {
  watch_edges_train(line, d, ntiles, ppu.bg_table);
}

// The same for the background fetches of dots a..b of a visible line, a part of a tile at either end
// (A12 low for a tile's first four dots, at the table for the last four).
static inline void watch_edges_dots(uint16_t line, uint16_t a, uint16_t b) {
  const uint8_t table = ppu.bg_table;
  uint32_t dot = a;
  const uint32_t i0 = (a - 1u) & 7;
  if (i0 || b < a + 7u) {
    if (i0 < 4) watch_edge(line, uint16_t(dot), 0);
    const uint32_t high = dot + (i0 < 4 ? 4 - i0 : 0);
    if (high <= b) watch_edge(line, uint16_t(high), table);
    dot += 8 - i0;
  }
  if (dot + 7 <= b) {
    const uint32_t ntiles = (b - dot + 1) / 8;
    watch_edges_tiles(line, uint16_t(dot), ntiles);
    dot += 8 * ntiles;
  }
  if (dot <= b) {
    watch_edge(line, uint16_t(dot), 0);
    if (dot + 4 <= b) watch_edge(line, uint16_t(dot + 4), table);
  }
}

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

uint8_t ppu_vram_fetch();  // vram_fetch_inline out of line
void ppu_vram_store();

static inline uint8_t palette_slot(uint16_t a) { return uint8_t((a & 3) ? (a & 0x1F) : (a & 0x0F)); }

// ---- Scroll counters ----------------------------------------------------------------------------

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

// ---- Line and frame counting (all roads) --------------------------------------------------------

static inline void observe(int32_t line) {
  if (hw_observe_line == line) {
    hw_frame_done = 1;
    hw_observe_hit = 1;
  }
}

// The VBlank set stage of every dot, and the copies of the sprite flags that $2002 reports: both
// sprite flags reach the port at the start of a dot.
static PPU_INLINE void vset_stage() {
  PpuState &p = ppu;
  p.vset_latch1 = !p.vset;
  if (p.vset && !p.vset_latch2) p.vblank = 1;
  if (p.read2002) {
    p.read2002 = 0;
    p.vblank = 0;
  }
  p.s0hit_late = p.s0hit;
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

static PPU_INLINE void half_vblank_and_s0() {
  PpuState &p = ppu;
  p.vset = p.vblank_pending;
  p.vblank_pending = 0;
  p.vset_latch2 = !p.vset_latch1;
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
  if (cyc_background_enabled) cyc_background_pipe <<= 8;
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
  background_capture_output(line << 8 | x, uint8_t(e), p.greyscale);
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

// Each byte of w less n, or 0 where it is at most n: the sprite X counters after n dots of counting.
static inline uint64_t sub_bytes_saturated(uint64_t w, uint32_t n) {
  const uint8_t k = uint8_t(n < 255 ? n : 255);
#ifdef __SSE2__
  return uint64_t(_mm_cvtsi128_si64(_mm_subs_epu8(_mm_cvtsi64_si128(int64_t(w)), _mm_set1_epi8(char(k)))));
#else
  uint64_t r = 0;
  for (int i = 0; i < 64; i += 8) {
    const uint32_t b = uint32_t(w >> i & 0xFF);
    r |= uint64_t(b > k ? b - k : 0) << i;
  }
  return r;
#endif
}

// Counts down every sprite X counter that is not zero yet.
static inline void spr_x_count_down() {
  const uint64_t x = load8(ppu.spr_x);
  if (x) store8(ppu.spr_x, x - (nonzero_bytes(x) >> 7));
}

// ---- Sprite evaluation and sprite fetches, one dot ----------------------------------------------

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

// One even dot of evaluation: handles the OAM byte read in the odd dot before.
static PPU_INLINE void eval_even(uint16_t line, uint16_t dot, bool pre, bool pal_refresh) {
  PpuState &p = ppu;
  const uint32_t n = p.oam_addr;
  const uint8_t value = p.oam_buffer;
  const uint16_t height = p.sprite16 ? 16 : 8;
  const uint16_t line_cmp = pal_refresh ? line : uint16_t(line & 0xFF);
  uint32_t next;
  // Once nine sprites were found (and the ninth one's other three bytes read) the search only walks.
  if (p.eval_wrapped || (p.eval_nine && p.eval_tick == 0)) {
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
        p.eval_tick = 1;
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

static PPU_INLINE uint16_t sprite_pattern_address() {
  const PpuState &p = ppu;
  uint16_t row = p.sprite_row & 7;
  if (p.load_attr & 0x80) row = uint16_t(7 - row);
  if (!p.sprite16) return uint16_t(p.sprite_table << 12 | p.load_tile << 4 | row);
  return uint16_t((p.load_tile & 1) << 12 | (p.load_tile & 0xFE) << 4 | ((p.sprite_row ^ (p.load_attr >> 4)) & 8) << 1 |
                  row);
}

static PPU_INLINE uint8_t sprite_byte(uint8_t b) {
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
    // With secondary OAM full, or every entry passed, the even dot reads secondary OAM instead of
    // writing the byte: that is what the OAM data bus (and $2004) carries then.
    if (read_oam && (p.oam2_full | p.eval_wrapped)) p.oam_buffer_in = p.oam2[p.oam2_addr];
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

// ---- Background fetches -------------------------------------------------------------------------

static inline void nt_address() { ppu.vbus = uint16_t(0x2000 | (ppu.v & 0xFFF)); }

static inline void nt_read_cycle() {
  ppu.vbus = uint16_t(0x2000 | (ppu.v & 0xF00) | ppu.octal_latch);
  ppu_vram_fetch();
}

static inline uint16_t bg_pattern_address() {
  const PpuState &p = ppu;
  return uint16_t((p.bg_table << 12 | (p.par_chr & 0x0FF0) | (p.v >> 12 & 7)) & 0x1FF7);
}

// The fetch of one dot of a rendering line, on the full road and the steady road.
void ppu_fetch_step(uint16_t dot, bool pre);

// ---- Pixel composition, one dot -----------------------------------------------------------------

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
  if (cyc_background_enabled) cyc_background_pipe |= p.palette[bg ? bg_attr << 2 | bg : 0] & 0x3Fu;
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

// ---- Half-dot steps -----------------------------------------------------------------------------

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

// ---- Checks of the catch-up roads ---------------------------------------------------------------

// No latch decay deadline within the next k dots: a batched run of k dots may skip the per-dot check.
static inline bool decay_room(uint32_t k) {
  const PpuState &p = ppu;
  return !(p.io_bus && p.io_decay_next - p.io_decay_clock <= k);
}

// Dots of a batched run, up to k, that end short of the latch decay deadline.
static inline uint32_t dots_before_decay(uint32_t k) {
  const PpuState &p = ppu;
  return decay_room(k) ? k : uint32_t(p.io_decay_next - p.io_decay_clock - 1);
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

// Rendering is off with nothing pending: the dot runs on the idle road.
bool ppu_is_blank();

// ---- The roads, file by file --------------------------------------------------------------------

// steady.cpp: runs up to max pairs on the steady road; 0 when it does not apply here.
uint32_t ppu_steady_span(uint32_t max);
bool ppu_steady_lone_half();
bool ppu_steady_lone_dot();

// idle.cpp: blank pairs before a $2006 write lands, with the request pipelines at rest and no $2005
// write under way: idle pairs that also count the landing down, up to the pair before it lands (so
// at most max - 1); 0 where not applicable.
uint32_t ppu_idle_before_landing(uint32_t max);
// idle.cpp: runs up to max idle pairs in closed form, across line ends; 0 when not applicable.
uint32_t ppu_idle_span(uint32_t max);
// Blank pairs while a lone $2007 write request runs its course (no read, no scroll write landing),
// in closed form, then idle pairs once it rests; 0 when not applicable.
uint32_t ppu_write_request_span(uint32_t max);
// dot.cpp: blank pairs with a $2007 request or a $2005/$2006 write under way, up to max, until the
// request pipelines rest and the write has landed; 0 when rendering runs or something else is pending.
uint32_t ppu_request_span(uint32_t max);

// batch.cpp: the batched pieces of a visible or pre-render line.
void ppu_batch_visible(uint16_t line, uint16_t a, uint32_t ntiles, uint8_t instant);
void ppu_batch_visible_part(uint16_t line, uint16_t a, uint16_t b, uint8_t instant);
template <bool PRE>
void ppu_batch_sprite_slot(uint16_t line, uint16_t d);
void ppu_batch_prefetch_tile(uint16_t d);
void ppu_batch_line_tail();
bool ppu_batch_slot_part(uint16_t line, uint16_t d, uint32_t i0, uint32_t i1);
void ppu_batch_line_end(uint16_t line, uint16_t d, uint16_t end);
uint16_t ppu_batch_line_end_reach(uint16_t d, uint16_t to);
void ppu_batch_pre_tiles(uint16_t line, uint16_t a, uint32_t ntiles, uint8_t instant);

// The record after a run of whole tiles: ppu_batch_run_settle (tile_run.h), shared with the boards
// that fetch their tiles their own way.

// sprite_eval.cpp: the sprite side of dots a..b of a visible line (or a PAL refresh line) as one run.
uint8_t ppu_batch_sprite_side(uint16_t line, uint16_t a, uint16_t b, uint8_t instant);
uint8_t ppu_part_sprite_side(uint16_t line, uint16_t a, uint16_t b, uint8_t instant);  // for the part runs
uint8_t ppu_refresh_sprite_side(uint16_t line, uint16_t a, uint16_t b);

// The background byte streams the pixels of a batched visible run read: the two tiles in the
// shifters first (their attribute bits as 0x00/0xFF bytes, which may differ per pixel), then the
// tiles the run loads into them with their attribute 0-3.
struct PpuTileStream {
  uint8_t lo[34], hi[34], at[34], head_al[2], head_ah[2];
};
// The streams of a run with a part of a tile at either end, and the tiles they hold.
struct PpuPartStream {
  PpuTileStream t;
  uint32_t n;
};

// pixels.cpp: the pixels of dots a .. a + 8 * ntiles - 1 of a visible line from the streams and
// the sprite units (not yet moved over the run): frame outputs, colour pipeline, sprite 0 hit.
void ppu_batch_pixels(uint16_t line, uint16_t a, uint32_t ntiles, const PpuTileStream &s);
// The same for the k dots from any dot a (the last at most 256), run pixel i at stream pixel off + i.
void ppu_batch_pixels_part(uint16_t line, uint16_t a, uint32_t k, const PpuPartStream &ps, uint32_t off);
