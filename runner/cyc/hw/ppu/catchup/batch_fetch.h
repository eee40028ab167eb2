// The fetch steps the batched roads share, private to ppu/catchup/: nametable and pattern reads of a
// run with the board calls in dot order, the sprite units over k dots and a run's end. Inline,
// catch-up only: must match the per-dot road exactly; no allocation, no virtual calls.
#pragma once
#include "hw/boards/own_fetch.h"
#include "hw/ppu/steps.h"

// ---- Fetches of a run ---------------------------------------------------------------------------

// Nametable RAM A10 for a run of fetches: the board's answer when it decides, else a mask and a shift
// of the address fixed by the mirroring for the whole run.
struct NtMap {
  uint8_t by_board, shift;
  uint16_t mask, fixed;
};

static inline NtMap nt_map() {
  NtMap m{0, 0, 0, 0};
  switch (ppu_nt_mode) {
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

// The loaded board follows no PPU read: no read-strobe or name-table hook (a board with its own
// fetches has both). The batched roads then leave the calls out at compile time (Q): the hooks' flag
// byte, reloaded after every byte store the compiler cannot tell apart from it, costs more than the
// fetches themselves.
static inline bool board_reads_quiet() { return !(hw_board_hooks & (HW_HOOK_PPU_RD | HW_HOOK_NT)); }

// The board's rules of its own fetches, worked inline (boards/own_fetch.h).
using Own = HwOwnFetchReads;

// The name-table and attribute reads of the fetch dots, as ppu_vram_fetch makes them for a 0x2xxx bus.
// OWN: on a board with its own fetches, where its plain() has found every read of the run plain (the
// board's rules then run inline, and its read-strobe calls are left out: each examination sets what
// they clear).
template <bool OWN, bool Q = false>
static PPU_INLINE uint8_t batch_nt_fetch(const NtMap &m) {
  PpuState &p = ppu;
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  uint8_t value = uint8_t(p.vbus);
  if (OWN) {
    Own::examine(a);
    value = Own::nt_value(a);
  } else if (Q || !hw_cart_nt_read(a, p.rd, &value)) {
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
template <bool OWN, bool Q = false>
static PPU_INLINE void batch_address_dot(uint16_t address) {
  PpuState &p = ppu;
  if (!OWN && !Q) hw_cart_ppu_rd(0);
  p.rd = 0;
  p.vbus = address;
  p.octal_latch = uint8_t(address);
}

template <bool OWN, bool Q = false>
static PPU_INLINE uint8_t batch_nt_read_dot(const NtMap &m) {
  PpuState &p = ppu;
  if (!OWN && !Q) hw_cart_ppu_rd(1);
  p.rd = 1;
  p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
  return batch_nt_fetch<OWN, Q>(m);
}

template <bool OWN, bool Q = false>
static PPU_INLINE uint8_t batch_pattern_read_dot() {
  PpuState &p = ppu;
  p.rd = 1;
  if (!OWN) {
    if (!Q) hw_cart_ppu_rd(1);
    return vram_fetch_inline();
  }
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  Own::examine(a);
  const uint8_t value = hw_cart.chr_mem[Own::chr_index(a)];
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
  return value;
}

// A fetched tile's end: the shifters after their eight shifts take its planes and the attribute
// before it, and v moves to the next tile.
static PPU_INLINE void tile_fetched() {
  PpuState &p = ppu;
  p.attr_lo = uint16_t(p.attr_lo << 8 | ((p.attr_latch & 1) ? 0xFF : 0));
  p.attr_hi = uint16_t(p.attr_hi << 8 | ((p.attr_latch & 2) ? 0xFF : 0));
  p.bg_lo = uint16_t(p.bg_lo << 8 | p.lo_plane);
  p.bg_hi = uint16_t(p.bg_hi << 8 | p.hi_plane);
  p.attr_latch = p.attribute;
  coarse_x_increment();
}

// The eight fetch dots of a background tile (its start dot odd, outside 257..320) with the board
// calls in dot order, then the shifters after their eight shifts and the reload.
template <bool OWN = false>
static PPU_INLINE void batch_fetch_tile(const NtMap &m) {
  PpuState &p = ppu;
  batch_address_dot<OWN>(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot<OWN>(m);
  p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);
  batch_address_dot<OWN>(uint16_t(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 7)));
  if (!OWN) hw_cart_ppu_rd(1);
  p.rd = 1;
  batch_nt_fetch<OWN>(m);
  const uint32_t shift = ((p.v & 0x40) ? 4u : 0u) | ((p.v & 2) ? 2u : 0u);
  p.attribute = uint8_t(p.fetch_data >> shift & 3);
  p.par_chr = bg_pattern_address();
  batch_address_dot<OWN>(p.par_chr);
  p.lo_plane = batch_pattern_read_dot<OWN>();
  p.par_chr |= 8;
  batch_address_dot<OWN>(p.par_chr);
  p.hi_plane = batch_pattern_read_dot<OWN>();
  tile_fetched();
}

// batch_fetch_tile on a board with its own fetches whose ready() holds, read by read: the strobe's
// falls, the reads its rules find plain inline, any other (a line's start) the general fetch.
static PPU_INLINE uint8_t own_checked_read() {
  PpuState &p = ppu;
  p.rd = 1;
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  if (!Own::plain(a)) return vram_fetch_inline();
  Own::examine(a);
  const uint8_t value = (a & 0x2000) ? Own::nt_value(a) : hw_cart.chr_mem[Own::chr_index(a)];
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
  return value;
}

static PPU_INLINE void own_checked_address(uint16_t address) {
  Own::strobe_fell();
  batch_address_dot<true>(address);
}

static inline void own_fetch_tile_checked() {
  PpuState &p = ppu;
  own_checked_address(uint16_t(0x2000 | (p.v & 0xFFF)));
  p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
  own_checked_read();
  p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);
  own_checked_address(uint16_t(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 7)));
  own_checked_read();
  const uint32_t shift = ((p.v & 0x40) ? 4u : 0u) | ((p.v & 2) ? 2u : 0u);
  p.attribute = uint8_t(p.fetch_data >> shift & 3);
  p.par_chr = bg_pattern_address();
  own_checked_address(p.par_chr);
  p.lo_plane = own_checked_read();
  p.par_chr |= 8;
  own_checked_address(p.par_chr);
  p.hi_plane = own_checked_read();
  tile_fetched();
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

// batch_fetch_tile for ntiles tiles with the board calls in dot order, the name-table row, the
// attribute row and the pattern-table slots resolved once per horizontal name table and the pattern
// bytes read straight from CHR memory; the shifters are not run tile by tile but set from the last
// tiles at the end. The planes and attribute (0-3) of tile j go to lo[j], hi[j], at[j]; ntiles >= 1.
template <bool Q>
static PPU_INLINE void fetch_run_plain(const NtMap &m, const PlainChr &chr, uint32_t ntiles, uint8_t *lo,
                                       uint8_t *hi, uint8_t *at) {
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
      uint8_t attr;
      if (Q) {
        tile = row[cx];
        attr = attr_row[cx >> 2];
      } else {
        hw_cart_ppu_rd(0);
        hw_cart_ppu_rd(1);
        const uint16_t na = uint16_t(high | cx);
        tile = uint8_t(na);
        if (!hw_cart_nt_read(na, 1, &tile)) tile = row[cx];
        hw_cart_ppu_rd(0);
        hw_cart_ppu_rd(1);
        const uint16_t aa = uint16_t(attr_high | cx >> 2);
        attr = uint8_t(aa);
        if (!hw_cart_nt_read(aa, 1, &attr)) attr = attr_row[cx >> 2];
        hw_cart_ppu_rd(0);
        hw_cart_ppu_rd(1);
      }
      at[j] = uint8_t(attr >> (attr_y | (cx & 2)) & 3);
      const uint32_t i = toff[tile >> 6] | (uint32_t(tile) << 4 & 0x3F0) | fine_y;
      lo[j] = mem[i & wrap];
      if (!Q) {
        hw_cart_ppu_rd(0);
        hw_cart_ppu_rd(1);
      }
      hi[j] = mem[(i | 8) & wrap];
    }
    v = cx == 32 ? (v & ~31u) ^ 0x400 : (v & ~31u) | cx;
  }
  ppu_batch_run_settle(ntiles, tile, v, lo, hi, at);
}

static PPU_INLINE void batch_fetch_run_plain(const NtMap &m, const PlainChr &chr, uint32_t ntiles, uint8_t *lo,
                                             uint8_t *hi, uint8_t *at) {
  if (board_reads_quiet())
    fetch_run_plain<true>(m, chr, ntiles, lo, hi, at);
  else
    fetch_run_plain<false>(m, chr, ntiles, lo, hi, at);
}

// k dots of the sprite units on a fetching line: each X counter counts down, then its pattern
// bits shift out, one step a dot.
static inline void sprite_units_run(uint32_t k) {
  PpuState &p = ppu;
  if (!(load8(p.spr_lo) | load8(p.spr_hi))) {
    // Nothing to shift out: the counters count down to 0, eight at once.
    const uint64_t x = load8(p.spr_x);
    if (x) store8(p.spr_x, sub_bytes_saturated(x, k));
    return;
  }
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
// OWN: the prefetch tiles of a piece the board with its own fetches has found plain, its prefetch
// entry where it takes them.
template <bool OWN = false>
static void batch_fetch_tiles_unkept(const NtMap &m, const PlainChr &chr, uint32_t ntiles) {
  if (OWN) {
    for (uint32_t j = ntiles <= 2 ? ppu_own_fetch->prefetch(ntiles) : 0; j < ntiles; j++) batch_fetch_tile<true>(m);
  } else if (chr.wrap) {
    uint8_t lo[32], hi[32], at[32];
    batch_fetch_run_plain(m, chr, ntiles, lo, hi, at);
  } else {
    for (uint32_t j = 0; j < ntiles; j++) batch_fetch_tile(m);
  }
}
