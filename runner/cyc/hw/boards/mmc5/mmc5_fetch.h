// The MMC5's rules for the PPU's batched roads (boards/own_fetch.h): the per-read steps of its line
// detector and fetch answers (mmc5_ppu.h) under the names the roads call, and its entries for whole
// pieces (mmc5_tiles.cpp). Inline reads and stores of the board's record only.
#pragma once
#include <cstdint>

#include "hw/boards/mmc5/mmc5_ppu.h"

// Always inlined: the roads' per-read steps, which the compiler otherwise takes out of line where a
// file's functions grow.
struct Mmc5FetchReads {
  using SpriteChr = Mmc5SpriteChr;
  [[gnu::always_inline]] static inline bool plain(uint16_t a) { return mmc5_read_plain(a); }
  [[gnu::always_inline]] static inline void examine(uint16_t a) { mmc5_examine_plain(a); }
  [[gnu::always_inline]] static inline uint8_t nt_value(uint16_t a) { return mmc5_nt_value(a); }
  [[gnu::always_inline]] static inline uint32_t chr_index(uint16_t a) { return mmc5_chr_index_now(a); }
  // Whether a plain read is one of the line's sprite fetches, and such a read, examined, its byte.
  [[gnu::always_inline]] static inline bool sprite_fetch() { return mmc5_sprite_fetch_next(); }
  [[gnu::always_inline]] static inline uint8_t sprite_read(uint16_t a) { return mmc5_sprite_read(a); }
  // The strobe only clears the examined flag when it falls.
  [[gnu::always_inline]] static inline void strobe_fell() { hw_cart.mmc5.m5_scan[S_READ_SEEN] = 0; }
  [[gnu::always_inline]] static inline bool slots_only_counted(uint32_t n) { return mmc5_slots_only_counted(n); }
  [[gnu::always_inline]] static inline SpriteChr sprite_chr() { return mmc5_sprite_chr(); }
  [[gnu::always_inline]] static inline uint32_t sprite_chr_index(const SpriteChr &chr, uint16_t a) {
    return mmc5_sprite_chr_index(chr, a);
  }
  [[gnu::always_inline]] static inline void slots_counted(uint32_t n, uint16_t last) {
    mmc5_slots_counted(n, last);
    hw_road_counts.mmc5_run_slots += n;
  }
};
