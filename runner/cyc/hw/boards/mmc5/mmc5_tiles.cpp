// The MMC5's own fetches on the PPU's batched roads (boards/own_fetch.h): whole background tiles of
// a visible line with the board's line detector, split, extended attributes, nametable map and CHR
// banks worked inline, tile by tile, with no per-read dispatch, and the checks that let the roads
// work its reads inline. Catch-up only; must leave the board and the PPU as the general fetches do.
#include <cstring>
#include <type_traits>

#include "hw/boards/mmc5/mmc5.h"
#include "hw/boards/own_fetch.h"
#include "hw/ppu/tile_run.h"

// What every inline road needs: rendering on and in frame by the board's own copy, nothing traced,
// CHR memory present with no nametable-RAM slot, the board deciding every pattern index.
static bool board_ready() {
  const HwCart &c = hw_cart;
  return !hw_road_off(HW_ROAD_MMC5_TILE_RUNS) && mmc5_rendering() && c.mmc5.m5_scan[S_IN_FRAME] && !c.chr_plain &&
         !c.chr_ciram_mask && c.chr_mem && c.chr_size && !mmc5_tracing();
}

static bool own_ready() {
  const HwCart &c = hw_cart;
  return !hw_road_off(HW_ROAD_MMC5_TILE_RUNS) && mmc5_rendering() && !c.chr_plain && !c.chr_ciram_mask && c.chr_mem &&
         c.chr_size && !mmc5_tracing();
}

// After a pattern read (repeat count 0) no read of a sprite slot, prefetch tile or line tail can be
// the third equal nametable read: a slot's two nametable reads are followed by pattern reads, a
// tile's nametable and attribute addresses differ.
static bool own_plain(uint32_t reads) {
  const uint8_t *sc = hw_cart.mmc5.m5_scan;
  return sc[S_REPEATS] == 0 && sc[S_FETCH] + reads <= 255 && board_ready();
}

namespace {

// What stays put over a run: the split's columns and row, the banks of the four slots of the
// background table from the registers (set B with 8x16 sprites: a background fetch in frame) and from
// the split bank, the nametable quarters' pages and the fill bytes.
struct RunBanks {
  bool split_on, right, ext;
  uint32_t split_cols, row32, bank_mask, slot0, upper, fine_y, wrap;
  uint32_t plain_base[4], split_base[4];
  const uint8_t *page[4];
  uint8_t fill_tile, fill_attr;
  const uint8_t *exram, *mem;
};

// What the detector's last read leaves, stored at the run's end.
struct RunEnd {
  uint32_t v, f;
  uint8_t tile, active, split_tile, exbyte;
  uint16_t split_nt;
};

[[gnu::always_inline]] inline RunBanks run_banks(uint32_t wrap) {
  const PpuState &p = ppu;
  const HwCart &c = hw_cart;
  const HwMmc5Block &m = c.mmc5;
  RunBanks b;
  const uint8_t ctrl = m.m5_split_ctrl;
  b.split_on = (ctrl & 0x80) && m.m5_exram_mode < 2;
  b.right = (ctrl & 0x40) != 0;
  b.split_cols = ctrl & 31u;
  b.row32 = (m.m5_split_y / 8u) * 32u;
  b.ext = m.m5_exram_mode == 1;
  const bool set_b = (m.m5_ppuctrl & 0x20) != 0;
  b.bank_mask = c.chr_banks ? c.chr_banks - 1 : 0;
  b.slot0 = (p.bg_table & 1) * 4u;
  for (uint32_t q = 0; q < 4; q++) {
    b.plain_base[q] = (mmc5_register_bank(b.slot0 + q, set_b) & b.bank_mask) * 1024u;
    b.split_base[q] = (mmc5_split_bank(b.slot0 + q) & b.bank_mask) * 1024u;
    b.page[q] = mmc5_quarter_page(q);
  }
  b.fill_tile = m.m5_fill_tile;
  b.fill_attr = uint8_t(m.m5_fill_attr * 0x55);
  b.upper = m.m5_chr_upper;
  b.exram = c.exram;
  b.mem = c.chr_mem;
  b.fine_y = p.v >> 12 & 7;
  b.wrap = wrap;
  return b;
}

// No split and no extended attributes: the quarters' bytes and the register banks, a horizontal
// name table at a time. Of the split test's bytes only the last tile's stay. The row's banks take
// the fine row (a tile's bytes start on a 16-byte boundary); CHR ROM needs no wrap.
template <bool RAM>
[[gnu::always_inline]] inline void plain_tiles(const RunBanks &b, uint32_t ntiles, RunEnd &e, uint8_t *lo, uint8_t *hi,
                                              uint8_t *at) {
  uint32_t row_base[4];
  for (uint32_t q = 0; q < 4; q++) row_base[q] = b.plain_base[q] + b.fine_y;
  uint32_t v = e.v;
  uint8_t tile = 0;
  for (uint32_t j = 0; j < ntiles;) {
    const uint8_t *pg = b.page[(v >> 10) & 3];
    uint32_t cx = v & 31;
    const uint32_t end = j + (32 - cx < ntiles - j ? 32 - cx : ntiles - j);
    const uint32_t row = v & 0x3E0, attr_row = 0x3C0 | ((v >> 4) & 0x38), attr_y = (v & 0x40) ? 4u : 0u;
    for (; j < end; j++, cx++) {
      uint8_t attr = b.fill_attr;
      tile = b.fill_tile;
      if (pg) {
        tile = pg[row | cx];
        attr = pg[attr_row | cx >> 2];
      }
      at[j] = uint8_t(attr >> (attr_y | (cx & 2)) & 3);
      const uint32_t i = row_base[tile >> 6] + (uint32_t(tile) << 4 & 0x3F0);
      lo[j] = b.mem[RAM ? i & b.wrap : i];
      hi[j] = b.mem[RAM ? (i + 8) & b.wrap : i + 8];
    }
    v = cx == 32 ? (v & ~31u) ^ 0x400 : (v & ~31u) | cx;
  }
  e.f += 4 * ntiles;
  const uint32_t last_v = (v & 31) ? v - 1 : ((v ^ 0x400) & ~31u) | 31;
  const uint32_t o = (((e.f - 3) >> 2) + 2) & 31u;
  e.split_nt = uint16_t((b.row32 + o) & 0x3FF);
  e.split_tile = b.exram[e.split_nt];
  e.exbyte = b.exram[last_v & 0x3FF];
  e.v = v;
  e.tile = tile;
}

// With the split or extended attributes: each tile's split test, attribute and banks read by read.
[[gnu::always_inline]] inline void split_tiles(const RunBanks &b, uint32_t ntiles, RunEnd &e, uint8_t *lo, uint8_t *hi,
                                              uint8_t *at) {
  uint32_t v = e.v, f = e.f;
  for (uint32_t j = 0; j < ntiles; j++) {
    // The name-table read: its fetch number gives the split column.
    const uint32_t off = v & 0x3FF;
    const uint8_t *pg = b.page[(v >> 10) & 3];
    f++;
    const uint32_t o = ((f >> 2) + 2) & 31u;
    e.active = b.split_on && ((o < b.split_cols) != b.right);
    e.split_nt = uint16_t((b.row32 + o) & 0x3FF);
    e.split_tile = b.exram[e.split_nt];
    e.exbyte = b.exram[off];
    e.tile = e.active ? e.split_tile : pg ? pg[off] : b.fill_tile;
    // The attribute read.
    uint8_t attr;
    if (e.active)
      attr = mmc5_split_attribute(b.exram, e.split_nt);
    else if (b.ext)
      attr = uint8_t((e.exbyte >> 6) * 0x55);
    else
      attr = pg ? pg[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)] : b.fill_attr;
    at[j] = uint8_t(attr >> (((v & 0x40) ? 4u : 0u) | (v & 2)) & 3);
    // The two pattern reads, one slot.
    f += 3;
    const uint32_t q = e.tile >> 6;
    uint32_t base;
    if (e.active)
      base = b.split_base[q];
    else if (b.ext)
      base = (mmc5_ext_bank(b.slot0 + q, e.exbyte, b.upper) & b.bank_mask) * 1024u;
    else
      base = b.plain_base[q];
    const uint32_t i = base + ((uint32_t(e.tile) << 4 & 0x3F0) | b.fine_y);
    lo[j] = b.mem[i & b.wrap];
    hi[j] = b.mem[(i + 8) & b.wrap];
    v = (v & 31) == 31 ? (v & ~31u) ^ 0x400 : v + 1;
  }
  e.v = v;
  e.f = f;
}

}  // namespace

// Inside dots 1..256 of a visible line, in frame with rendering on, every read of a run is one
// fetch on from the last, a background fetch (numbers below 128), and never the third equal
// name-table read that starts a line: the name-table read's address differs from the read before
// it (the pattern fetch of the tile before, or the tail's equal reads when the line's first tile is
// left to the general fetches). So the detector's outcome is known read by read: the split test on
// each name-table read, the attribute, the two pattern reads, READ_SEEN set after each.
static uint32_t own_tiles(uint32_t ntiles, uint8_t *lo, uint8_t *hi, uint8_t *at) {
  PpuState &p = ppu;
  const HwCart &c = hw_cart;
  HwMmc5Block &m = hw_cart.mmc5;
  uint8_t *sc = m.m5_scan;
  const uint32_t v = p.v;
  const uint8_t r = sc[S_REPEATS];
  const uint32_t f0 = sc[S_FETCH];
  if (r == 3 || (r == 2 && (0x2000 | (v & 0xFFF)) == m.m5_last_addr) || f0 + 4 * ntiles > 127 ||
      (v & 0x3E0) >= 0x3C0 || !board_ready())
    return 0;
  uint32_t wrap = ~0u;
  if (c.chr_is_ram) {
    if (c.chr_size & (c.chr_size - 1)) return 0;
    wrap = c.chr_size - 1;
  }
  const RunBanks b = run_banks(wrap);
  RunEnd e{v, f0, 0, 0, 0, 0, 0};
  // Local copies, stored at the end: byte stores through the callers' pointers could alias the
  // board's record and keep every value above from staying in a register.
  uint8_t lo_run[32], hi_run[32], at_run[32];  // a run lies within one line's 32 tiles
  if (!b.split_on && !b.ext) {
    if (c.chr_is_ram)
      plain_tiles<true>(b, ntiles, e, lo_run, hi_run, at_run);
    else
      plain_tiles<false>(b, ntiles, e, lo_run, hi_run, at_run);
  } else {
    split_tiles(b, ntiles, e, lo_run, hi_run, at_run);
  }
  std::memcpy(lo, lo_run, ntiles);
  std::memcpy(hi, hi_run, ntiles);
  std::memcpy(at, at_run, ntiles);
  // The detector as the last read (the tile's high pattern byte) left it.
  sc[S_FETCH] = uint8_t(e.f);
  sc[S_REPEATS] = 0;
  sc[S_BG] = 1;
  sc[S_READ_SEEN] = 1;
  sc[S_EXBYTE] = e.exbyte;
  m.m5_split_active = e.active;
  m.m5_split_nt = e.split_nt;
  m.m5_split_tile = e.split_tile;
  m.m5_last_addr = uint16_t(((uint32_t(p.bg_table) << 12 | uint32_t(e.tile) << 4 | b.fine_y) & 0x1FF7) | 8);
  ppu_batch_run_settle(ntiles, e.tile, e.v, lo, hi, at);
  hw_road_counts.mmc5_run_tiles += ntiles;
  return ntiles;
}

const HwOwnFetch MMC5_OWN_FETCH = {own_ready, own_plain, own_tiles};
