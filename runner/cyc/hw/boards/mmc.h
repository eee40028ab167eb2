// MMC1 and the MMC3 family (MMC3, TxSROM, TQROM, Taito TC0190/TC0690, RAMBO-1, Namco 109/118):
// board entry points reached through the cart dispatch. All state lives in hw_cart.
// The watch and clock entries run per PPU dot / CPU cycle: no allocation, no virtual calls.
#pragma once
#include <cstdint>

#include "hw/boards/ops.h"
#include "hw/roads.h"

// Byte offset of 4 KB PRG unit `unit` after the usual AND with the unit count minus one. An image
// whose PRG size is not a power of two has zero padding at the end of its buffer; a unit there reads
// the ROM mirrored from its start instead, so fixed "last" banks still find code and vectors.
uint32_t mmc_prg_unit_offset(uint32_t unit);

// MMC1 (mappers 1 and 155).
void mmc1_power_on();
void mmc1_cpu_write(uint16_t address, uint8_t value);
void mmc1_ppu_addr_watched(uint16_t address);

// MMC3 family (mappers 4, 118, 119, 33, 48, 64, 158, 76, 88, 95, 154, 206).
void mmc3_power_on();
void mmc3_cpu_write(uint16_t address, uint8_t value);
void mmc3_cpu_clock();
void mmc3_ppu_addr_watched(uint16_t address);
// Nametable A10 in bit 10 for the boards that drive it (118, 158, 95), else the address's own A10.
uint32_t mmc3_nt_a10(uint16_t address);
// The clock may owe the PPU's work on this board (the A12 counters inside windows that end in time).
bool mmc3_defers(uint32_t mapper);
// Dots from the PPU's position to the first at which the A12 counter could raise its IRQ (or arm the
// TC0690 delay): owed dots must all come before it. UINT32_MAX: none within any window.
uint32_t mmc3_window_dots();
// ---- Image rules and ops sets

bool mmc1_image(const NesCartImage &d);
bool tqrom_image(const NesCartImage &d);  // CHR ROM with 8 KB of CHR RAM beside it
// MMC1 on 512 KB boards: the 256 KB half from the CHR registers is one bank now.
uint8_t mmc1_prg_stable();
// 4 KB CHR mode with the two CHR banks differing in the PRG/RAM bits: PPU A12 re-banks PRG.
bool mmc1_ppu_rebanks_prg();
uint64_t rambo_hash(uint64_t h);

inline constexpr HwBoardOps MMC1_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<mmc1_power_on>;
  o.cpu_write = board_ops::rom_write<mmc1_cpu_write>;
  o.ppu_watch = mmc1_ppu_addr_watched;
  o.prg_stable = mmc1_prg_stable;
  o.ppu_rebanks_prg = mmc1_ppu_rebanks_prg;
  o.bus.window_road = HW_ROAD_MMC1_WINDOW;
  return o;
}();
// The MMC3 family without the A12 counter timing the clock's windows.
inline constexpr HwBoardOps MMC3_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<mmc3_power_on>;
  o.cpu_write = board_ops::rom_write<mmc3_cpu_write>;
  o.cpu_clock = mmc3_cpu_clock;
  o.ppu_watch = mmc3_ppu_addr_watched;
  o.nt_a10 = mmc3_nt_a10;
  o.may_defer = [] { return mmc3_defers(hw_cart.mapper); };
  o.bus.window_road = HW_ROAD_MMC3_WINDOW;
  return o;
}();
// The MMC3 and TC0690 A12 counters: the clock's windows end before the counter could raise its IRQ.
inline constexpr HwBoardOps MMC3_A12_OPS = [] {
  HwBoardOps o = MMC3_OPS;
  o.defer_dots = mmc3_window_dots;
  return o;
}();
inline constexpr HwBoardOps RAMBO1_OPS = [] {
  HwBoardOps o = MMC3_OPS;
  o.may_defer = nullptr;  // its CPU-cycle IRQ mode follows the PPU: it never defers
  o.hash = rambo_hash;
  return o;
}();
