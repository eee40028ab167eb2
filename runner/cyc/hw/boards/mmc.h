// MMC1 and the MMC3 family (MMC3, TxSROM, TQROM, Taito TC0190/TC0690, RAMBO-1, Namco 109/118):
// board entry points reached through the cart dispatch. All state lives in hw_cart.
// The watch and clock entries run per PPU dot / CPU cycle: no allocation, no virtual calls.
#pragma once
#include <cstdint>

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
