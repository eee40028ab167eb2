// The MMC5's PPU-side rules, shared by the board's own fetch entries (mmc5.cpp) and its tiles on the
// PPU's batched roads (mmc5_tiles.cpp, mmc5_fetch.h): the split test, the nametable answers, the CHR
// bank of a fetch. Inline reads and stores of hw_cart only: no allocation, no output.
#pragma once
#include <cstdint>

#include "hw/hw.h"

// Indexes of m5_scan.
enum : int {
  S_MUL_A = 0, S_MUL_B, S_TARGET, S_ENABLE, S_PENDING, S_IN_FRAME, S_LINE, S_READ_SEEN, S_IDLE_CYCLES,
  S_REPEATS, S_FETCH, S_EXBYTE, S_BG
};

// Whether examined reads are written to standard error (CYC_MMC5_TRACE, looked up once).
bool mmc5_tracing();

inline bool mmc5_rendering() { return (hw_cart.mmc5.m5_ppumask & 0x18) != 0; }

// Whether background column o of the given split row is drawn from the split, and the bytes the
// fetches of that tile take from expansion RAM.
inline void mmc5_split_test(uint16_t address, uint32_t o, uint32_t row) {
  HwMmc5Block &m = hw_cart.mmc5;
  const uint8_t ctrl = m.m5_split_ctrl;
  m.m5_split_active = (ctrl & 0x80) && m.m5_exram_mode < 2 && ((o < (ctrl & 31u)) != ((ctrl & 0x40) != 0));
  m.m5_split_nt = uint16_t((row * 32u + o) & 0x3FF);
  m.m5_split_tile = hw_cart.exram[m.m5_split_nt];
  m.m5_scan[S_EXBYTE] = hw_cart.exram[address & 0x3FF];
}

// The attribute byte of a split tile: the 2-bit palette of its expansion-RAM nametable entry, times $55.
inline uint8_t mmc5_split_attribute(const uint8_t *exram, uint32_t split_nt) {
  const uint32_t row = split_nt >> 5, col = split_nt & 31;
  const uint8_t at = exram[0x3C0 + (row >> 2) * 8 + (col >> 2)];
  return uint8_t(((at >> ((col & 2) + (row & 2) * 2)) & 3) * 0x55);
}

// What expansion RAM as a nametable reads in its modes 2 and 3.
inline constexpr uint8_t mmc5_zero_page[1024] = {};

// The 1 KB a nametable quarter (0-3) reads by $5105; nullptr for fill mode.
inline const uint8_t *mmc5_quarter_page(uint32_t q) {
  const HwMmc5Block &m = hw_cart.mmc5;
  switch ((m.m5_nt_map >> (q * 2)) & 3) {
    case 0: return ppu.ciram;
    case 1: return ppu.ciram + 0x400;
    case 2: return m.m5_exram_mode < 2 ? hw_cart.exram : mmc5_zero_page;
    default: return nullptr;
  }
}

// A nametable read outside the split and the extended attributes: the quarter's source by $5105.
inline uint8_t mmc5_quarter_read(uint16_t address) {
  const HwMmc5Block &m = hw_cart.mmc5;
  const uint32_t off = address & 0x3FF;
  if (const uint8_t *page = mmc5_quarter_page((address >> 10) & 3)) return page[off];
  return off >= 0x3C0 ? uint8_t(m.m5_fill_attr * 0x55) : m.m5_fill_tile;
}

// The byte index into chr_mem of 1 KB bank bank1k at the address's offset.
inline uint32_t mmc5_chr_byte_index(uint32_t bank1k, uint16_t address) {
  const HwCart &c = hw_cart;
  uint32_t i = (bank1k & (c.chr_banks ? c.chr_banks - 1 : 0)) * 1024u + (address & 0x3FFu);
  if (c.chr_is_ram && c.chr_size) i %= c.chr_size;
  return i;
}

// The 1 KB bank of slot s (address bits 10-12) from the CHR registers: set B or set A.
inline uint32_t mmc5_register_bank(uint32_t s, bool set_b) {
  const HwMmc5Block &m = hw_cart.mmc5;
  const uint32_t low = (1u << (3 - m.m5_chr_mode)) - 1;  // bank size in KB, minus one
  const uint32_t reg = set_b ? m.m5_chr[8 + ((s | low) & 3)] : m.m5_chr[low | s];
  return (reg & ~low) + (s & low);
}

// The 1 KB bank of a split tile's slot s, and of an extended-attribute tile's.
inline uint32_t mmc5_split_bank(uint32_t s) { return (s & 3) + hw_cart.mmc5.m5_split_bank * 4u; }
inline uint32_t mmc5_ext_bank(uint32_t s, uint8_t exbyte, uint32_t upper = hw_cart.mmc5.m5_chr_upper) {
  return (exbyte & 0x3Fu) * 4u + (s & 3) + upper * 256u;
}

// The split row of the next line's first tiles.
inline uint8_t mmc5_next_line_row() {
  const uint8_t y = hw_cart.mmc5.m5_split_y;
  return y == 239 ? 0 : uint8_t(((y + 1) >> 3) & 31);
}

// The detector's last step for a read in frame with rendering on (fetch number already counted):
// sprite fetches (numbers 128-159) against background fetches, and the split test of a background
// nametable read.
inline void mmc5_fetch_kind(uint16_t a, bool nt) {
  HwMmc5Block &m = hw_cart.mmc5;
  const uint8_t f = m.m5_scan[S_FETCH];
  m.m5_scan[S_BG] = !(f >= 128 && f <= 159);
  if (m.m5_scan[S_BG] && nt && (a & 0x3FF) < 0x3C0) {
    if (f < 128)
      mmc5_split_test(a, (f / 4u + 2) & 31u, m.m5_split_y / 8u);
    else
      mmc5_split_test(a, f / 4u - 40, mmc5_next_line_row());
  }
}

// The detector's count of a read at a (its fetch number, the run of equal nametable reads); whether
// it is a nametable read.
[[gnu::always_inline]] inline bool mmc5_count_read(uint16_t a) {
  HwMmc5Block &m = hw_cart.mmc5;
  uint8_t *sc = m.m5_scan;
  sc[S_READ_SEEN] = 1;
  sc[S_FETCH]++;
  const bool nt = (a & 0xF000) == 0x2000;
  if (nt && a == m.m5_last_addr) {
    sc[S_REPEATS]++;
  } else {
    m.m5_last_addr = a;
    sc[S_REPEATS] = nt;
  }
  return nt;
}

// The examination of a read that can neither begin a line nor be the third equal nametable read,
// in frame with rendering on and nothing traced (the caller has made sure of all of it).
[[gnu::always_inline]] inline void mmc5_examine_plain(uint16_t a) { mmc5_fetch_kind(a, mmc5_count_read(a)); }

// Whether the first look at a read at address a would be mmc5_examine_plain's, given rendering on
// and nothing traced: not looked at yet, in frame, neither the read after three equal nametable
// reads nor the third of them.
inline bool mmc5_read_plain(uint16_t a) {
  const HwMmc5Block &m = hw_cart.mmc5;
  const uint8_t *sc = m.m5_scan;
  const uint8_t r = sc[S_REPEATS];
  return !sc[S_READ_SEEN] && sc[S_IN_FRAME] && r != 3 && !(r == 2 && (a & 0xF000) == 0x2000 && a == m.m5_last_addr);
}

// The byte of an examined nametable read.
[[gnu::always_inline]] inline uint8_t mmc5_nt_value(uint16_t address) {
  const HwMmc5Block &m = hw_cart.mmc5;
  const bool attr = (address & 0x3FF) >= 0x3C0;
  const bool bg = m.m5_scan[S_BG] != 0;
  if (bg && m.m5_split_active) return attr ? mmc5_split_attribute(hw_cart.exram, m.m5_split_nt) : m.m5_split_tile;
  if (bg && attr && m.m5_exram_mode == 1) return uint8_t((m.m5_scan[S_EXBYTE] >> 6) * 0x55);
  return mmc5_quarter_read(address);
}

// The chr_mem index of an examined pattern read.
inline uint32_t mmc5_chr_index_now(uint16_t address) {
  const HwMmc5Block &m = hw_cart.mmc5;
  const uint32_t s = (address >> 10) & 7;
  const bool bg = m.m5_scan[S_BG] != 0;
  if (bg && m.m5_split_active) return mmc5_chr_byte_index(mmc5_split_bank(s), address);
  if (bg && m.m5_exram_mode == 1) return mmc5_chr_byte_index(mmc5_ext_bank(s, m.m5_scan[S_EXBYTE]), address);
  bool set_b = false;
  if (m.m5_ppuctrl & 0x20) set_b = (mmc5_rendering() && m.m5_scan[S_IN_FRAME]) ? bg : m.m5_last_set_b != 0;
  return mmc5_chr_byte_index(mmc5_register_bank(s, set_b), address);
}

// Sprite fetch slots of a plain run whose reads are numbered 128..159 (where a line's count puts the
// eight slots): every read is a sprite fetch, which the detector only counts, no split test falls on
// one, and in frame with rendering on the pattern reads take set A's banks.
struct Mmc5SpriteChr {
  const uint16_t *reg;  // the CHR registers of set A (1 KB units)
  uint32_t low;        // the bank size in KB, minus one
  uint32_t mask;       // the 1 KB bank count, minus one
  uint32_t size;       // CHR RAM: indexes wrap at its size (0: no wrap)
};

inline bool mmc5_slots_only_counted(uint32_t nslots) {
  const uint32_t f = hw_cart.mmc5.m5_scan[S_FETCH];
  return f >= 127 && f + 4 * nslots <= 159;
}

// What the banks of the slots are looked up from; nothing changes them inside a catch-up piece, and
// a line's slots seldom read them all (a sprite not on the line shows nothing of its fetched bytes).
inline Mmc5SpriteChr mmc5_sprite_chr() {
  const HwCart &c = hw_cart;
  return {c.mmc5.m5_chr, (1u << (3 - c.mmc5.m5_chr_mode)) - 1, c.chr_banks ? c.chr_banks - 1 : 0u,
          c.chr_is_ram ? c.chr_size : 0u};
}

// mmc5_chr_byte_index of set A's bank (mmc5_register_bank) at the address.
inline uint32_t mmc5_sprite_chr_index(const Mmc5SpriteChr &chr, uint16_t address) {
  const uint32_t s = (address >> 10) & 7, low = chr.low;
  const uint32_t bank = ((chr.reg[low | s] & ~low) + (s & low)) & chr.mask;
  const uint32_t i = bank * 1024u + (address & 0x3FFu);
  return chr.size ? i % chr.size : i;
}

// Whether the next read in frame is a sprite fetch (numbers 128-159 once counted).
inline bool mmc5_sprite_fetch_next() {
  const uint32_t f = hw_cart.mmc5.m5_scan[S_FETCH];
  return f >= 127 && f <= 158;
}

// mmc5_examine_plain of a sprite fetch and the byte it reads: the detector only counts it, and a
// pattern read takes set A's banks (mmc5_chr_index_now with S_BG clear, in frame with rendering on).
[[gnu::always_inline]] inline uint8_t mmc5_sprite_read(uint16_t a) {
  hw_cart.mmc5.m5_scan[S_BG] = 0;
  if (mmc5_count_read(a)) return mmc5_quarter_read(a);
  return hw_cart.chr_mem[mmc5_sprite_chr_index(mmc5_sprite_chr(), a)];
}

// The detector after n such slots, the last read the pattern read at address last.
inline void mmc5_slots_counted(uint32_t n, uint16_t last) {
  HwMmc5Block &m = hw_cart.mmc5;
  uint8_t *sc = m.m5_scan;
  sc[S_FETCH] = uint8_t(sc[S_FETCH] + 4 * n);
  sc[S_REPEATS] = 0;
  sc[S_BG] = 0;
  sc[S_READ_SEEN] = 1;
  m.m5_last_addr = last;
}
