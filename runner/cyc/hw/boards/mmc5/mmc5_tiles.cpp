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

// Whether a run of ntiles may start here: the detector cannot start a line inside it, its reads are
// all background fetches of the picture's tiles (numbers below 128) or all of the next line's
// prefetch tiles (numbers from 160 on, without wrapping), it lies inside the picture's rows, and CHR
// RAM (if any) wraps by a mask, which *wrap gets (all ones for CHR ROM).
static bool run_may_start(uint32_t ntiles, uint32_t *wrap) {
  const HwCart &c = hw_cart;
  const HwMmc5Block &m = c.mmc5;
  const uint32_t v = ppu.v, f = m.m5_scan[S_FETCH], end = f + 4 * ntiles;
  const uint8_t r = m.m5_scan[S_REPEATS];
  if (r == 3 || (r == 2 && (0x2000 | (v & 0xFFF)) == m.m5_last_addr) || (end > 127 && (f < 159 || end > 255)) ||
      (v & 0x3E0) >= 0x3C0 || !board_ready())
    return false;
  *wrap = ~0u;
  if (c.chr_is_ram) {
    if (c.chr_size & (c.chr_size - 1)) return false;
    *wrap = c.chr_size - 1;
  }
  return true;
}

// The split test's place for a run whose first read follows read number f: its column as a value
// to add to a name-table read's number / 4 (mod 32), and its row times 32. The picture's tiles take
// the column two ahead in the split's row, the prefetch tiles (number / 4 - 40) the next line's.
struct SplitPlace {
  uint32_t add, row32;
};

static SplitPlace split_place(uint32_t f) {
  if (f < 128) return {2, (hw_cart.mmc5.m5_split_y / 8u) * 32u};
  return {24, uint32_t(mmc5_next_line_row()) * 32u};
}

// No split and no extended attributes: the quarters' bytes and the register banks, a horizontal name
// table at a time, from v on; returns the last tile's name-table byte. row_base: the slots' banks at
// the fine row (a tile's bytes start on a 16-byte boundary); CHR ROM needs no wrap. CONTIG: the four
// slots' banks follow each other in CHR memory (banks of 4 KB and more), so a tile's index is
// row_base[0] and the tile number times 16.
template <bool RAM, bool CONTIG>
[[gnu::always_inline]] inline uint8_t plain_tiles(uint32_t ntiles, uint32_t &v_io,
                                                  const uint32_t *row_base, uint8_t fill_tile, uint8_t fill_attr,
                                                  const uint8_t *mem, uint32_t wrap, uint8_t *lo, uint8_t *hi,
                                                  uint8_t *at) {
  // On a copy of v: the byte stores through lo, hi and at could otherwise alias it.
  uint32_t v = v_io;
  uint8_t tile = 0;
  // CHR ROM with contiguous banks: the fine row's bytes from one base pointer.
  const uint8_t *const row_mem = mem + row_base[0];
  for (uint32_t j = 0; j < ntiles;) {
    const uint8_t *pg = mmc5_quarter_page((v >> 10) & 3);  // one or two quarters a run
    uint32_t cx = v & 31;
    const uint32_t end = j + (32 - cx < ntiles - j ? 32 - cx : ntiles - j);
    const uint32_t row = v & 0x3E0, attr_row = 0x3C0 | ((v >> 4) & 0x38), attr_y = (v & 0x40) ? 4u : 0u;
    // The row's tile bytes and attribute bytes, indexed by column and column / 4.
    const uint8_t *tiles = pg ? pg + row : nullptr, *attrs = pg ? pg + attr_row : nullptr;
    for (; j < end; j++, cx++) {
      uint8_t attr = fill_attr;
      tile = fill_tile;
      if (pg) {
        tile = tiles[cx];
        attr = attrs[cx >> 2];
      }
      at[j] = uint8_t(attr >> (attr_y | (cx & 2)) & 3);
      if (CONTIG && !RAM) {
        const uint8_t *b = row_mem + (uint32_t(tile) << 4);
        lo[j] = b[0];
        hi[j] = b[8];
        continue;
      }
      const uint32_t i =
          CONTIG ? row_base[0] + (uint32_t(tile) << 4) : row_base[tile >> 6] + (uint32_t(tile) << 4 & 0x3F0);
      lo[j] = mem[RAM ? i & wrap : i];
      hi[j] = mem[RAM ? (i + 8) & wrap : i + 8];
    }
    v = cx == 32 ? (v & ~31u) ^ 0x400 : (v & ~31u) | cx;
  }
  v_io = v;
  return tile;
}

// plain_tiles for the CHR memory and the bank layout at hand.
[[gnu::always_inline]] inline uint8_t plain_tiles_any(uint32_t ntiles, uint32_t &v,
                                                      const uint32_t *row_base, uint8_t fill_tile, uint8_t fill_attr,
                                                      const uint8_t *mem, uint32_t wrap, uint8_t *lo, uint8_t *hi,
                                                      uint8_t *at) {
  const bool contig = row_base[1] == row_base[0] + 1024 && row_base[2] == row_base[0] + 2048 &&
                      row_base[3] == row_base[0] + 3072;
  if (hw_cart.chr_is_ram)
    return plain_tiles<true, false>(ntiles, v, row_base, fill_tile, fill_attr, mem, wrap, lo, hi, at);
  if (contig) return plain_tiles<false, true>(ntiles, v, row_base, fill_tile, fill_attr, mem, wrap, lo, hi, at);
  return plain_tiles<false, false>(ntiles, v, row_base, fill_tile, fill_attr, mem, wrap, lo, hi, at);
}

// The 1 KB banks of the four slots of the background table from the registers (set B with 8x16
// sprites: a background fetch in frame) and from the split bank, and the nametable quarters' pages.
[[gnu::always_inline]] inline void run_bases(uint32_t slot0, uint32_t bank_mask, uint32_t *plain_base,
                                             uint32_t *split_base, const uint8_t **page) {
  const bool set_b = (hw_cart.mmc5.m5_ppuctrl & 0x20) != 0;
  for (uint32_t q = 0; q < 4; q++) {
    plain_base[q] = (mmc5_register_bank(slot0 + q, set_b) & bank_mask) * 1024u;
    split_base[q] = (mmc5_split_bank(slot0 + q) & bank_mask) * 1024u;
    page[q] = mmc5_quarter_page(q);
  }
}

// The detector as the last read of a run (the tile's high pattern byte) left it, fetch number f.
[[gnu::always_inline]] inline void detector_after_run(uint32_t f, uint8_t tile, uint32_t fine_y, uint8_t exbyte,
                                                      uint8_t active, uint16_t split_nt, uint8_t split_tile) {
  HwMmc5Block &m = hw_cart.mmc5;
  uint8_t *sc = m.m5_scan;
  sc[S_FETCH] = uint8_t(f);
  sc[S_REPEATS] = 0;
  sc[S_BG] = 1;
  sc[S_READ_SEEN] = 1;
  sc[S_EXBYTE] = exbyte;
  m.m5_split_active = active;
  m.m5_split_nt = split_nt;
  m.m5_split_tile = split_tile;
  m.m5_last_addr = uint16_t(((uint32_t(ppu.bg_table) << 12 | uint32_t(tile) << 4 | fine_y) & 0x1FF7) | 8);
}

// The two attribute bits of the tile at v: from the split, the extended attribute's byte, or the
// quarter's page (fill mode: fill_attr).
[[gnu::always_inline]] inline uint8_t tile_attribute(bool active, bool ext, const uint8_t *exram, uint16_t split_nt,
                                                     uint8_t exbyte, const uint8_t *pg, uint32_t v, uint8_t fill_attr) {
  uint8_t attr;
  if (active)
    attr = mmc5_split_attribute(exram, split_nt);
  else if (ext)
    attr = uint8_t((exbyte >> 6) * 0x55);
  else
    attr = pg ? pg[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)] : fill_attr;
  return uint8_t(attr >> (((v & 0x40) ? 4u : 0u) | (v & 2)) & 3);
}

// own_tiles for one or two tiles (the prefetch tiles, the ends of short catch-ups): each tile's bank
// and quarter looked up for itself, which costs less than looking up every slot's and quarter's.
static uint32_t few_tiles(uint32_t ntiles, uint32_t wrap, uint8_t *lo, uint8_t *hi, uint8_t *at, uint32_t pre) {
  const PpuState &p = ppu;
  const HwCart &c = hw_cart;
  const HwMmc5Block &m = c.mmc5;
  uint32_t v = p.v, f = m.m5_scan[S_FETCH];
  const SplitPlace place = split_place(f);
  const uint8_t ctrl = m.m5_split_ctrl;
  const bool split_on = (ctrl & 0x80) && m.m5_exram_mode < 2, right = (ctrl & 0x40) != 0;
  const bool ext = m.m5_exram_mode == 1, set_b = (m.m5_ppuctrl & 0x20) != 0;
  const uint32_t bank_mask = c.chr_banks ? c.chr_banks - 1 : 0, slot0 = (p.bg_table & 1) * 4u;
  const uint8_t *exram = c.exram, *mem = c.chr_mem;
  const uint32_t fine_y = v >> 12 & 7;
  uint8_t tile = 0, active = 0, split_tile = 0, exbyte = 0;
  uint16_t split_nt = 0;
  for (uint32_t j = 0; j < ntiles; j++) {
    const uint32_t off = v & 0x3FF;
    const uint8_t *pg = mmc5_quarter_page((v >> 10) & 3);
    f++;
    const uint32_t o = ((f >> 2) + place.add) & 31u;
    active = split_on && ((o < (ctrl & 31u)) != right);
    split_nt = uint16_t((place.row32 + o) & 0x3FF);
    split_tile = exram[split_nt];
    exbyte = exram[off];
    tile = active ? split_tile : pg ? pg[off] : m.m5_fill_tile;
    at[j] = tile_attribute(active, ext, exram, split_nt, exbyte, pg, v, uint8_t(m.m5_fill_attr * 0x55));
    f += 3;
    const uint32_t s = slot0 + (tile >> 6);
    const uint32_t bank = active ? mmc5_split_bank(s) : ext ? mmc5_ext_bank(s, exbyte) : mmc5_register_bank(s, set_b);
    const uint32_t i = (bank & bank_mask) * 1024u + ((uint32_t(tile) << 4 & 0x3F0) | fine_y);
    lo[j] = mem[i & wrap];
    hi[j] = mem[(i + 8) & wrap];
    v = (v & 31) == 31 ? (v & ~31u) ^ 0x400 : v + 1;
  }
  detector_after_run(f, tile, fine_y, exbyte, active, split_nt, split_tile);
  ppu_batch_run_settle(ntiles + pre, tile, v, lo - pre, hi - pre, at - pre);
  hw_road_counts.mmc5_run_tiles += ntiles;
  return ntiles;
}

// Inside dots 1..256 or the prefetch tiles (321..336) of a visible line, in frame with rendering on,
// every read of a run is one fetch on from the last, a background fetch (numbers below 128, or from
// 160 on), and never the third equal
// name-table read that starts a line: the name-table read's address differs from the read before
// it (the pattern fetch of the tile before, or the tail's equal reads when the line's first tile is
// left to the general fetches). So the detector's outcome is known read by read: the split test on
// each name-table read, the attribute, the two pattern reads, READ_SEEN set after each. What stays put
// over the run is read once: the split's columns and row, the slots' banks and the quarters' pages
// (run_bases), the fill bytes. With split or extended attributes the bytes go to local copies, stored
// at the end: byte stores through the callers' pointers could alias the board's record and keep every
// value above from staying in a register (the plain loop reads nothing of the record and stores
// straight). Without split or extended attributes only the last tile's split-test bytes stay. The
// prefetch tiles differ only in the split test's place (split_place); runs of one or two tiles take
// few_tiles.
static uint32_t tiles_run(uint32_t ntiles, uint8_t *lo, uint8_t *hi, uint8_t *at, uint32_t pre) {
  uint32_t wrap;
  if (!run_may_start(ntiles, &wrap)) return 0;
  if (ntiles <= 2) return few_tiles(ntiles, wrap, lo, hi, at, pre);
  const PpuState &p = ppu;
  const HwCart &c = hw_cart;
  const HwMmc5Block &m = hw_cart.mmc5;
  uint32_t v = p.v, f = m.m5_scan[S_FETCH];
  const uint8_t ctrl = m.m5_split_ctrl;
  const bool split_on = (ctrl & 0x80) && m.m5_exram_mode < 2, right = (ctrl & 0x40) != 0;
  const SplitPlace place = split_place(f);
  const uint32_t split_cols = ctrl & 31u, row32 = place.row32;
  const bool ext = m.m5_exram_mode == 1;
  const uint32_t bank_mask = c.chr_banks ? c.chr_banks - 1 : 0;
  const uint32_t slot0 = (p.bg_table & 1) * 4u;
  uint32_t plain_base[4], split_base[4];
  const uint8_t *page[4];
  const uint8_t fill_tile = m.m5_fill_tile, fill_attr = uint8_t(m.m5_fill_attr * 0x55);
  const uint32_t upper = m.m5_chr_upper;
  const uint8_t *exram = c.exram, *mem = c.chr_mem;
  const uint32_t fine_y = v >> 12 & 7;
  uint8_t tile = 0, active = 0, split_tile = 0, exbyte = 0;
  uint16_t split_nt = 0;
  if (!split_on && !ext) {
    uint32_t row_base[4];
    const bool set_b = (m.m5_ppuctrl & 0x20) != 0;
    for (uint32_t q = 0; q < 4; q++) row_base[q] = (mmc5_register_bank(slot0 + q, set_b) & bank_mask) * 1024u + fine_y;
    tile = plain_tiles_any(ntiles, v, row_base, fill_tile, fill_attr, mem, wrap, lo, hi, at);
    f += 4 * ntiles;
    const uint32_t last_v = (v & 31) ? v - 1 : ((v ^ 0x400) & ~31u) | 31;
    const uint32_t o = (((f - 3) >> 2) + place.add) & 31u;
    split_nt = uint16_t((row32 + o) & 0x3FF);
    split_tile = exram[split_nt];
    exbyte = exram[last_v & 0x3FF];
  } else {
    uint8_t lo_run[32], hi_run[32], at_run[32];  // a run lies within one line's 32 tiles
    run_bases(slot0, bank_mask, plain_base, split_base, page);
    for (uint32_t j = 0; j < ntiles; j++) {
      // The name-table read: its fetch number gives the split column.
      const uint32_t off = v & 0x3FF;
      const uint8_t *pg = page[(v >> 10) & 3];
      f++;
      const uint32_t o = ((f >> 2) + place.add) & 31u;
      active = split_on && ((o < split_cols) != right);
      split_nt = uint16_t((row32 + o) & 0x3FF);
      split_tile = exram[split_nt];
      exbyte = exram[off];
      tile = active ? split_tile : pg ? pg[off] : fill_tile;
      at_run[j] = tile_attribute(active, ext, exram, split_nt, exbyte, pg, v, fill_attr);  // the attribute read
      // The two pattern reads, one slot.
      f += 3;
      const uint32_t q = tile >> 6;
      uint32_t base;
      if (active)
        base = split_base[q];
      else if (ext)
        base = (mmc5_ext_bank(slot0 + q, exbyte, upper) & bank_mask) * 1024u;
      else
        base = plain_base[q];
      const uint32_t i = base + ((uint32_t(tile) << 4 & 0x3F0) | fine_y);
      lo_run[j] = mem[i & wrap];
      hi_run[j] = mem[(i + 8) & wrap];
      v = (v & 31) == 31 ? (v & ~31u) ^ 0x400 : v + 1;
    }
    std::memcpy(lo, lo_run, ntiles);
    std::memcpy(hi, hi_run, ntiles);
    std::memcpy(at, at_run, ntiles);
  }
  detector_after_run(f, tile, fine_y, exbyte, active, split_nt, split_tile);
  ppu_batch_run_settle(ntiles + pre, tile, v, lo - pre, hi - pre, at - pre);
  hw_road_counts.mmc5_run_tiles += ntiles;
  return ntiles;
}

// A line's first tile: its name-table read is the third equal one (the tail's two came before it)
// and its attribute read starts the line, inside the picture's rows with the board rendering.
static bool line_starts_here() {
  const HwMmc5Block &m = hw_cart.mmc5;
  const uint32_t v = ppu.v;
  return m.m5_scan[S_REPEATS] == 2 && (0x2000 | (v & 0xFFF)) == m.m5_last_addr && (v & 0x3E0) < 0x3C0 &&
         own_ready();
}

// A read of that tile the board's rules find plain, looked at afresh (the strobe fell before it);
// any other by its general look.
[[gnu::always_inline]] inline void start_read(uint16_t a) {
  hw_cart.mmc5.m5_scan[S_READ_SEEN] = 0;
  if (mmc5_read_plain(a))
    mmc5_examine_plain(a);
  else
    mmc5_examine(a);
}

// The line's first tile read by read, as the general fetches read it, into lo[0], hi[0], at[0];
// returns its name-table byte and leaves v at the next tile. The name-table read (the third equal
// one) and the attribute read (the line's start: frame, line count, IRQ, split row) take the general
// look's steps, inline for a line inside the frame that raises no IRQ (the frame's first line and its
// end, and the IRQ's line, by the general look itself); the pattern reads, plain once the line has
// begun in frame, the run's bank rules.
static uint8_t line_start_tile(uint8_t *lo, uint8_t *hi, uint8_t *at) {
  PpuState &p = ppu;
  const HwCart &c = hw_cart;
  uint8_t *sc = hw_cart.mmc5.m5_scan;
  const uint32_t v = p.v;
  const uint16_t na = uint16_t(0x2000 | (v & 0xFFF));
  const uint16_t aa = uint16_t(0x23C0 | (v & 0xC00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
  uint8_t tile;
  const uint8_t line = sc[S_LINE], target = sc[S_TARGET];
  if (sc[S_IN_FRAME] && line != 239 && !(target && target == uint8_t(line + 1))) {
    // A line inside the frame that raises no IRQ: the general look's steps inline. The third equal
    // read: the count starts over, a background fetch with the split test of the next line's column 2.
    HwMmc5Block &m = hw_cart.mmc5;
    sc[S_FETCH] = 0;
    sc[S_BG] = 1;
    mmc5_split_test(na, 2, mmc5_next_line_row());
    tile = mmc5_nt_value(na);
    // The attribute read begins the line.
    sc[S_LINE] = uint8_t(line + 1);
    m.m5_split_y = m.m5_split_y == 239 ? 0 : uint8_t(m.m5_split_y + 1);
    sc[S_FETCH] = 1;
    sc[S_REPEATS] = 1;
    sc[S_READ_SEEN] = 1;
    m.m5_last_addr = aa;
  } else {
    sc[S_READ_SEEN] = 0;
    mmc5_examine(na);
    tile = mmc5_nt_value(na);
    sc[S_READ_SEEN] = 0;
    mmc5_examine(aa);
  }
  at[0] = uint8_t(mmc5_nt_value(aa) >> (((v & 0x40) ? 4u : 0u) | (v & 2)) & 3);
  const uint16_t pa = uint16_t((uint32_t(p.bg_table) << 12 | uint32_t(tile) << 4 | (v >> 12 & 7)) & 0x1FF7);
  if (sc[S_IN_FRAME] && sc[S_REPEATS] == 1 && sc[S_FETCH] <= 125) {
    // Two background pattern reads: the detector counts them, the bank is the tile's.
    const HwMmc5Block &m = c.mmc5;
    const uint32_t s = pa >> 10 & 7;
    const uint32_t bank = m.m5_split_active          ? mmc5_split_bank(s)
                          : m.m5_exram_mode == 1     ? mmc5_ext_bank(s, sc[S_EXBYTE])
                                                     : mmc5_register_bank(s, (m.m5_ppuctrl & 0x20) != 0);
    const uint32_t i = mmc5_chr_byte_index(bank, pa);
    lo[0] = c.chr_mem[i];
    hi[0] = c.chr_mem[c.chr_is_ram ? (i + 8) % c.chr_size : i + 8];
    sc[S_FETCH] = uint8_t(sc[S_FETCH] + 2);
    sc[S_REPEATS] = 0;
    sc[S_BG] = 1;
    sc[S_READ_SEEN] = 1;
    hw_cart.mmc5.m5_last_addr = uint16_t(pa | 8);
  } else {
    start_read(pa);
    lo[0] = c.chr_mem[mmc5_chr_index_now(pa)];
    start_read(uint16_t(pa | 8));
    hi[0] = c.chr_mem[mmc5_chr_index_now(uint16_t(pa | 8))];
  }
  p.v = uint16_t((v & 31) == 31 ? (v & ~31u) ^ 0x400 : v + 1);
  hw_road_counts.mmc5_run_tiles++;
  return tile;
}

// The runs, from a line's first tile on where one starts here; the record is settled once, over the
// first tile and the run after it.
static uint32_t own_tiles(uint32_t ntiles, uint8_t *lo, uint8_t *hi, uint8_t *at) {
  if (!line_starts_here()) return tiles_run(ntiles, lo, hi, at, 0);
  const uint8_t tile = line_start_tile(lo, hi, at);
  const uint32_t run = ntiles == 1 ? 0 : tiles_run(ntiles - 1, lo + 1, hi + 1, at + 1, 1);
  if (!run) ppu_batch_run_settle(1, tile, ppu.v, lo, hi, at);
  return 1 + run;
}

// The prefetch tiles of a line's end inside a piece own_plain() has found plain (the board ready, no
// line start among the reads, the count at the slots' end): without split or extended attributes
// few_tiles with nothing looked up twice and the record settled for a known count; with them, or
// where the reads would not all be the prefetch's, the runs' rules.
static uint32_t own_prefetch(uint32_t ntiles) {
  uint8_t lo[2], hi[2], at[2];
  const HwCart &c = hw_cart;
  const HwMmc5Block &m = c.mmc5;
  const uint32_t v0 = ppu.v, f = m.m5_scan[S_FETCH];
  const bool plain = !((m.m5_split_ctrl & 0x80) && m.m5_exram_mode < 2) && m.m5_exram_mode != 1;
  if (!plain || f < 159 || f + 4 * ntiles > 255 || (v0 & 0x3E0) >= 0x3C0 ||
      (c.chr_is_ram && (c.chr_size & (c.chr_size - 1))))
    return tiles_run(ntiles, lo, hi, at, 0);  // no line starts among a line end's reads
  const uint32_t wrap = c.chr_is_ram ? c.chr_size - 1 : ~0u;
  const bool set_b = (m.m5_ppuctrl & 0x20) != 0;
  const uint32_t bank_mask = c.chr_banks ? c.chr_banks - 1 : 0, slot0 = (ppu.bg_table & 1) * 4u, fine_y = v0 >> 12 & 7;
  const uint8_t *mem = c.chr_mem;
  uint32_t v = v0;
  uint8_t tile = 0;
  for (uint32_t j = 0; j < ntiles; j++) {
    const uint32_t off = v & 0x3FF;
    const uint8_t *pg = mmc5_quarter_page((v >> 10) & 3);
    tile = pg ? pg[off] : m.m5_fill_tile;
    const uint8_t attr = pg ? pg[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)] : uint8_t(m.m5_fill_attr * 0x55);
    at[j] = uint8_t(attr >> (((v & 0x40) ? 4u : 0u) | (v & 2)) & 3);
    const uint32_t i = (mmc5_register_bank(slot0 + (tile >> 6), set_b) & bank_mask) * 1024u +
                       ((uint32_t(tile) << 4 & 0x3F0) | fine_y);
    lo[j] = mem[i & wrap];
    hi[j] = mem[(i + 8) & wrap];
    v = (v & 31) == 31 ? (v & ~31u) ^ 0x400 : v + 1;
  }
  // The split test's bytes of the last name-table read, as the plain runs leave them.
  const uint32_t f_end = f + 4 * ntiles, last_v = (v & 31) ? v - 1 : ((v ^ 0x400) & ~31u) | 31;
  const SplitPlace place = split_place(f);
  const uint16_t split_nt = uint16_t((place.row32 + ((((f_end - 3) >> 2) + place.add) & 31u)) & 0x3FF);
  detector_after_run(f_end, tile, fine_y, c.exram[last_v & 0x3FF], 0, split_nt, c.exram[split_nt]);
  if (ntiles == 2)  // the count as a constant: each call inlined for its own
    ppu_batch_run_settle(2, tile, v, lo, hi, at);
  else
    ppu_batch_run_settle(1, tile, v, lo, hi, at);
  hw_road_counts.mmc5_run_tiles += ntiles;
  return ntiles;
}

const HwOwnFetch MMC5_OWN_FETCH = {own_ready, own_plain, own_tiles, own_prefetch};
