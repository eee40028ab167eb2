// What a board file needs to fill in its row's operations: the defaults and the adapters that give a
// board's own entry points the row's shapes. Every adapter is a template on the function it wraps,
// so a row's operation is one plain function (no per-board objects, no state).
#pragma once
#include <cstdint>
#include <cstdio>

#include "hw/boards/boards.h"
#include "hw/cart/cart.h"

namespace board_ops {

// Defaults of the operations every board has: nothing of the board's own.
inline void no_power_on() {}
inline bool no_write(uint16_t, uint8_t) { return false; }
inline int no_read(uint16_t, uint8_t *) { return -1; }
inline uint64_t no_hash(uint64_t h) { return h; }
inline void no_dump(FILE *) {}
inline bool image_sub0(const NesCartImage &d) { return d.submapper == 0; }

// Power-on that starts from the first 32 KB of PRG and 8 KB of CHR.
template <void (*F)()>
void on_default_map() {
  hw_cart_map_default();
  F();
}
inline void default_map_only() { hw_cart_map_default(); }

// Register writes at $8000-$FFFF; below, the work-RAM window.
template <void (*F)(uint16_t, uint8_t)>
bool rom_write(uint16_t address, uint8_t value) {
  if (address < 0x8000) return false;
  F(address, value);
  return true;
}
// A board that takes every write itself (no work-RAM window of the framework's).
template <void (*F)(uint16_t, uint8_t)>
bool every_write(uint16_t address, uint8_t value) {
  F(address, value);
  return true;
}
// A board that answers every read of $4020-$7FFF itself (false: open bus).
template <bool (*F)(uint16_t, uint8_t *)>
int own_read(uint16_t address, uint8_t *value) {
  return F(address, value) ? 1 : 0;
}
// A board that drives some reads (true) and leaves the rest to the work-RAM window.
template <bool (*F)(uint16_t, uint8_t *)>
int read_or_window(uint16_t address, uint8_t *value) {
  return F(address, value) ? 1 : -1;
}
// Nametable hooks that need neither the read strobe nor the written value.
template <int (*F)(uint16_t, uint8_t *)>
int nt_read_plain(uint16_t address, uint8_t, uint8_t *value) {
  return F(address, value);
}
template <int (*F)(uint16_t)>
int nt_write_plain(uint16_t address, uint8_t) {
  return F(address);
}
template <bool (*F)()>
uint8_t irq_line() {
  return F() ? 1 : 0;
}

// The operations every row starts from: a board's ops set changes what the board has, e.g.
//   inline constexpr HwBoardOps X_OPS = [] { HwBoardOps o = board_ops::defaults(); o.cpu_write = ...; return o; }();
constexpr HwBoardOps defaults() {
  HwBoardOps o{};
  o.power_on = default_map_only;
  o.cpu_write = no_write;
  o.cpu_read = no_read;
  o.hash = no_hash;
  o.dump = no_dump;
  return o;
}

// The common image rules.
template <uint32_t MAX>
bool image_sub_to(const NesCartImage &d) {
  return d.submapper <= MAX;
}
inline bool image_no_extras(const NesCartImage &d) { return d.submapper == 0 && !d.four_screen; }
// Submapper 0, no four-screen, at most 8 KB of work RAM.
inline bool image_plain_8k_ram(const NesCartImage &d) {
  return image_no_extras(d) && (uint64_t)d.prg_ram + d.prg_nvram <= 8 * 1024;
}

// The state blocks boards share: the pattern latch (MMC2/MMC4, Oeka Kids), the 16-bit IRQ counter
// with the VRC CHR banks, the EEPROMs (board_state.cpp).
uint64_t pattern_hash(uint64_t h);
void pattern_dump(FILE *f);
uint64_t counter16_hash(uint64_t h);
void counter16_dump(FILE *f);
uint64_t fold_bytes(uint64_t h, const void *p, size_t n);
// What every power-on does to the board records whatever the board: the VRC7's FM core exists only
// with its board, and the 5B's noise register starts at 1 in every record (states hold it).
void records_power_on();
inline uint64_t fold(uint64_t h, uint64_t v) { return h * 131u + v; }

}  // namespace board_ops
