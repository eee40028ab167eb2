// Internal declarations shared by the cart framework and the board files: slot mapping helpers,
// the bus-conflict AND, the plain pattern read and the work-RAM window.
// Only register writes rewrite slots; nothing here allocates or runs per byte.
#pragma once
#include <cstdint>

// Bank numbers wrap by the bank count (all ones selects the last bank of that size).
constexpr uint32_t HW_BANK_LAST = 0xFFFFFFFFu;

void hw_cart_map_prg4(uint32_t slot, uint32_t bank4);
void hw_cart_map_prg8(uint32_t slot8, uint32_t bank8);    // slot8 0..3 = $8000, $A000, $C000, $E000
void hw_cart_map_prg16(uint32_t half, uint32_t bank16);   // half 0 = $8000, 1 = $C000
void hw_cart_map_prg32(uint32_t bank32);
void hw_cart_map_chr1(uint32_t slot, uint32_t bank1);
void hw_cart_map_chr2(uint32_t slot2, uint32_t bank2);    // slot2 0..3 = $0000, $0800, $1000, $1800
void hw_cart_map_chr4(uint32_t half, uint32_t bank4);     // half 0 = $0000, 1 = $1000
void hw_cart_map_chr8(uint32_t bank8);
// The first 32 KB of PRG and the first 8 KB of CHR.
void hw_cart_map_default();
// The written value ANDed with the byte the slot at address yields right now.
uint8_t hw_cart_bus_conflict(uint16_t address, uint8_t value);
// The pattern byte the slot of address maps (no board hook).
uint8_t hw_cart_chr_slot_read(uint16_t address);
// The common work-RAM window at $6000-$7FFF.
void hw_cart_wram_write(uint16_t address, uint8_t value);
bool hw_cart_wram_read(uint16_t address, uint8_t *value);
