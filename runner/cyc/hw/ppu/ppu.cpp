// PPU record and memory: the state, the frame outputs, the name-table mode of the loaded board, the
// memory read and write at the PPU bus, and the catch-up entry that chooses a road for each span.
// Runs three times per CPU cycle: no allocation, no virtual calls, no per-dot configuration lookups.
#include "hw/ppu/steps.h"

PpuState ppu;
uint16_t hw_frame_index[256 * 240];
uint8_t hw_frame_bg[256 * 240];
uint8_t hw_frame_lines[240 * 6];
uint8_t hw_frame_done;
uint8_t hw_frame_end_hit, hw_observe_hit;
int32_t hw_observe_line = -1;
uint8_t ppu_dot_kind, ppu_sm_rest;

uint8_t ppu_nt_mode, ppu_board_chr_index;
const HwOwnFetch *ppu_own_fetch;

const uint8_t *cyc_frame_lines() { return hw_frame_lines; }
const uint8_t *cyc_frame_bg_opaque() { return hw_frame_bg; }
const char *cyc_ppu_implementation() { return "LLE"; }

void ppu_board_refresh() {
  const HwMapperRow &row = hw_board_row(hw_cart.mapper);
  if (row.facts & BOARD_A10_HOOK) ppu_nt_mode = NT_BY_BOARD;
  else ppu_nt_mode = hw_cart.four_screen ? NT_FOUR_SCREEN : NT_BY_MIRRORING;
  ppu_board_chr_index = (row.facts & BOARD_CHR_INDEX) ? 1 : 0;
  ppu_own_fetch = ppu_board_chr_index ? row.ops.own_fetch : nullptr;
}

// ---- PPU memory ---------------------------------------------------------------------------------

uint8_t ppu_vram_fetch() { return vram_fetch_inline(); }

// The memory write of a $2007 write, carried out in the middle of the third dot after the access.
void ppu_vram_store() {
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
    uint32_t i = ppu_board_chr_index ? hw_board.ops.chr_index(a) : chr_index(a);
    if (ppu_board_chr_index && hw_cart.chr_is_ram && hw_cart.chr_size) i %= hw_cart.chr_size;
    hw_cart.chr_mem[i] = value;
  }
}

// ---- Catch-up: each span on the fastest road that gives the single steps' effect ----------------

PpuRunBook ppu_run_book;
uint32_t ppu_watch_pos = PPU_POS_NONE;

static inline uint32_t run_position() { return uint32_t(ppu.scanline) * 341u + ppu.dot; }

// Each span starts from the book's position; a single step (which may skip a dot) is its dot alone.
static inline void book_span(uint32_t dots_done) {
  ppu_run_book.base = dots_done;
  ppu_run_book.pos0 = run_position();
  ppu_run_book.single = 0;
}

static inline void book_single(uint32_t dots_done) {
  ppu_run_book.base = dots_done;
  ppu_run_book.single = 1;
}

uint32_t ppu_run_dot_index() {
  const PpuRunBook &b = ppu_run_book;
  if (b.single) return b.base;
  const uint32_t pos = ppu_watch_pos != PPU_POS_NONE ? ppu_watch_pos : run_position();
  uint32_t ahead = pos - b.pos0;
  if (pos < b.pos0) ahead += (hw_region_timing.pal ? 312u : 262u) * 341u;  // the span crossed the frame end
  return b.base + ahead - 1u;
}

void ppu_run_phases(uint32_t n, bool half_first) {
  if (n && half_first) {
    if (!ppu_steady_lone_half()) ppu_half_dot();
    n--;
  }
  uint32_t pairs = n >> 1, dots_done = 0;
  uint8_t skipped_watch = 0;
  while (pairs) {
    uint32_t done = 0;
    const uint32_t off = hw_roads_off;
    if ((off & HW_ROAD_PPU_SPANS) != HW_ROAD_PPU_SPANS) {
      book_span(dots_done);
      if (!(off & HW_ROAD_STEADY_SPAN)) done = ppu_steady_span(pairs);
      if (!done) done = ppu_idle_span(pairs);
      if (!done) done = ppu_request_span(pairs);
    }
    if (!done) {
      book_single(dots_done);
      ppu_dot();
      ppu_half_dot();
      done = 1;
    } else {
      skipped_watch = 1;
    }
    pairs -= done;
    dots_done += done;
  }
  // A half dot leaves the pattern/name-table half of the bus as the dot left it.
  if (skipped_watch && hw_cart.ppu_watch && hw_cart.ppu_watch_inert) hw_cart_ppu_addr_watched(ppu.vbus);
  book_single(dots_done);
  if ((n & 1) && !ppu_steady_lone_dot()) ppu_dot();
}
