// The ASIC boards outside the MMC families: MMC2/MMC4, Sunsoft-3/4/FME-7 with the 5B, Namco
// 163/175/340, Jaleco SS88006, Irem G-101/H3001, Taito X1-005/X1-017 and the Bandai FCG family with
// its serial EEPROMs. All state lives in hw_cart; per-cycle and per-dot entries never allocate.
#pragma once
#include <cstdint>

#include "hw/cart/cart.h"

// ---- Dispatch from the cart entry points (asic.cpp): one switch on the mapper number each.
void asic_power_on();
// True when the board took the write (no work-RAM store follows).
bool asic_cpu_write(uint16_t address, uint8_t value);
// -1: the board leaves $4020-$7FFF to the work-RAM window; 0: open bus; 1: the board drove *value.
int asic_cpu_read(uint16_t address, uint8_t *value);
void asic_cpu_clock();
void asic_ppu_rd(uint8_t level);
uint8_t asic_chr_read(uint16_t address);
void asic_ppu_addr_watched(uint16_t address);
int asic_nt_read(uint16_t address, uint8_t *value);
int asic_nt_write(uint16_t address);
uint32_t asic_nt_a10(uint16_t address);
double asic_audio_level();

// ---- Shared slot helpers (asic.cpp). 8 KB / 16 KB PRG banks wrap like the MMC boards' (odd sizes
// mirror from the start); "last" counts from the end of the ROM.
void asic_prg8(uint32_t slot8, uint32_t bank8);
void asic_prg16(uint32_t half, uint32_t bank16);
uint32_t asic_prg8_count();
// Mirroring codes of the register order vertical, horizontal, one-screen lower, upper.
uint8_t asic_mirroring_vhlu(uint8_t value);

// ---- MMC2 (9) and MMC4 (10)
void mmc2_power_on();
void mmc2_cpu_write(uint16_t address, uint8_t value);
uint8_t mmc2_chr_read(uint16_t address);
void mmc2_ppu_rd(uint8_t level);

// ---- Sunsoft-3 (67), Sunsoft-4 (68), FME-7 (69)
void sunsoft3_power_on();
void sunsoft3_cpu_write(uint16_t address, uint8_t value);
void sunsoft3_cpu_clock();
void sunsoft4_power_on();
void sunsoft4_cpu_write(uint16_t address, uint8_t value);
int sunsoft4_nt_read(uint16_t address, uint8_t *value);
int sunsoft4_nt_write(uint16_t address);
void fme7_power_on();
bool fme7_cpu_write(uint16_t address, uint8_t value);
int fme7_cpu_read(uint16_t address, uint8_t *value);
void fme7_cpu_clock();
// Sunsoft 5B sound (sunsoft5b.cpp).
void s5b_power_on();
void s5b_write(uint8_t reg, uint8_t value);
void s5b_cpu_clock();
double s5b_level();

// ---- Namco 163 (19) and 175/340 (210)
void namco_power_on();
bool namco_cpu_write(uint16_t address, uint8_t value);
int namco_cpu_read(uint16_t address, uint8_t *value);
void namco_cpu_clock();
int namco_nt_read(uint16_t address, uint8_t *value);
int namco_nt_write(uint16_t address);
uint32_t namco_nt_a10(uint16_t address);
// Namco 163 wavetable sound (namco163_sound.cpp).
void n163_sound_clock();
double n163_sound_level();

// ---- Jaleco SS88006 (18)
void jaleco_power_on();
void jaleco_cpu_write(uint16_t address, uint8_t value);
void jaleco_cpu_clock();

// ---- Irem G-101 (32) and H3001 (65)
void irem_power_on();
void irem_cpu_write(uint16_t address, uint8_t value);
void irem_cpu_clock();

// ---- Taito X1-005 (80, 207) and X1-017 (82, 552)
void taito_power_on();
bool taito_cpu_write(uint16_t address, uint8_t value);
int taito_cpu_read(uint16_t address, uint8_t *value);
uint32_t taito_nt_a10(uint16_t address);

// ---- Bandai FCG family (16, 153, 157, 159)
void bandai_power_on();
bool bandai_cpu_write(uint16_t address, uint8_t value);
int bandai_cpu_read(uint16_t address, uint8_t *value);
void bandai_cpu_clock();
void bandai_ppu_addr_watched(uint16_t address);
// Serial EEPROM (eeprom.cpp): one update with the clock and data line levels (1 = high).
void eeprom_update(HwEeprom &e, uint8_t scl, uint8_t sda);
// Completes a write whose programming time has run out.
void eeprom_clock(HwEeprom &e);
