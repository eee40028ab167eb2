// A board that fetches the PPU's tiles its own way: the bytes of its pattern and nametable reads
// depend on which fetch of the line a read is (background or sprite, a split column, an extended
// attribute), so the PPU's batched roads cannot read CHR slots and nametable RAM straight for it.
// Such a row has BOARD_CHR_INDEX and ops.own_fetch: the entries for whole pieces, called through the
// row once a piece. The rules the batched roads work read by read stay inline, as HwOwnFetchReads:
// one board has them (the table refuses BOARD_CHR_INDEX on any other family), so they are one type
// the roads are compiled with, not a call through the row per read.
#pragma once
#include <cstdint>

struct HwOwnFetch {
  // Whether the rules may run inline for reads that HwOwnFetchReads::plain finds plain (rendering
  // on by the board's own copy, nothing traced, CHR memory present with no nametable-RAM slot).
  bool (*ready)();
  // Whether every one of the next `reads` reads of a batched piece is plain: none can start a line
  // or repeat a nametable read that would, and nothing is traced.
  bool (*plain)(uint32_t reads);
  // Up to ntiles whole background tiles of a visible line (the picture's, or the prefetch tiles of
  // dots 321..336) fetched by the board's rules into lo, hi,
  // at (attribute 0-3), the PPU's record settled as the general fetches leave it (ppu/tile_run.h);
  // the tiles run, 0 where the general fetches must take the next tile.
  uint32_t (*tiles)(uint32_t ntiles, uint8_t *lo, uint8_t *hi, uint8_t *at);
  // The ntiles (1 or 2) prefetch tiles of a visible line's end inside a piece whose reads plain()
  // has found plain: as tiles, their bytes kept by nobody but the record.
  uint32_t (*prefetch)(uint32_t ntiles);
};

#include "hw/boards/mmc5/mmc5_fetch.h"

// The inline reads of the board with its own fetches, as the batched roads call them:
//   plain(a)             the first look at a read at a would be examine's
//   examine(a)           the board's look at a plain read
//   nt_value(a)          the byte of an examined nametable read
//   chr_index(a)         the chr_mem index of an examined pattern read
//   sprite_fetch()       a plain read now would be one of the line's sprite fetches
//   sprite_read(a)       examine(a) of such a read, and its byte
//   strobe_fell()        the read strobe went low between reads
//   SpriteChr, slots_only_counted(n), sprite_chr(), sprite_chr_index(chr, a), slots_counted(n, last):
//                        sprite slots whose reads the board only counts, their banks looked up once
using HwOwnFetchReads = Mmc5FetchReads;

// k >= 1 falls of the PPU's read strobe with no read between, as the blank and idle roads make them.
// A board with its own fetches answers the strobe only by clearing what a read sets, so a run of
// falls is one; any other board that follows the strobe sees each.
extern const HwOwnFetch *ppu_own_fetch;
inline void hw_board_strobe_falls(uint32_t k) {
  if (!(hw_board_hooks & HW_HOOK_PPU_RD)) return;
  if (ppu_own_fetch) {
    HwOwnFetchReads::strobe_fell();
    return;
  }
  for (uint32_t i = 0; i < k; i++) hw_cart_ppu_rd(0);
}
