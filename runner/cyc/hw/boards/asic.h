// The ASIC boards outside the MMC families: MMC2/MMC4, Sunsoft-3/4/FME-7 with the 5B, Namco
// 163/175/340, Jaleco SS88006, Irem G-101/H3001, Taito X1-005/X1-017 and the Bandai FCG family with
// its serial EEPROMs: their entry points, image rules and the ops sets their rows name (each a
// board's own functions, called from the row). All state lives in hw_cart; per-cycle and per-dot
// entries never allocate.
#pragma once
#include <cstdint>

#include "hw/boards/ops.h"
#include "hw/cart/cart.h"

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

// ---- Image rules and state
bool namco163_image(const NesCartImage &d);
bool namco175_image(const NesCartImage &d);
bool g101_image(const NesCartImage &d);
bool sunsoft4_image(const NesCartImage &d);
bool fcg_image(const NesCartImage &d);
bool ba_jump2_image(const NesCartImage &d);
bool datach_image(const NesCartImage &d);
bool x24c01_image(const NesCartImage &d);
uint64_t fme7_hash(uint64_t h);
void fme7_dump(FILE *f);
uint64_t namco_hash(uint64_t h);
uint64_t jaleco_hash(uint64_t h);
uint64_t bandai_hash(uint64_t h);
uint8_t ba_jump2_prg_stable();

// ---- Ops sets
inline constexpr HwBoardOps MMC2_OPS = [] {  // and MMC4
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<mmc2_power_on>;
  o.cpu_write = board_ops::rom_write<mmc2_cpu_write>;
  o.ppu_rd = mmc2_ppu_rd;
  o.chr_read = mmc2_chr_read;
  o.hash = board_ops::pattern_hash;
  o.dump = board_ops::pattern_dump;
  return o;
}();
inline constexpr HwBoardOps SUNSOFT3_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<sunsoft3_power_on>;
  o.cpu_write = board_ops::rom_write<sunsoft3_cpu_write>;
  o.cpu_clock = sunsoft3_cpu_clock;
  o.hash = board_ops::counter16_hash;
  o.dump = board_ops::counter16_dump;
  return o;
}();
inline constexpr HwBoardOps SUNSOFT4_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<sunsoft4_power_on>;
  o.cpu_write = board_ops::rom_write<sunsoft4_cpu_write>;
  o.nt_read = board_ops::nt_read_plain<sunsoft4_nt_read>;
  o.nt_write = board_ops::nt_write_plain<sunsoft4_nt_write>;
  return o;
}();
inline constexpr HwBoardOps FME7_OPS = [] {  // with the 5B
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<fme7_power_on>;
  o.cpu_write = fme7_cpu_write;
  o.cpu_read = fme7_cpu_read;
  o.cpu_clock = fme7_cpu_clock;
  o.audio_level = s5b_level;
  o.hash = fme7_hash;
  o.dump = fme7_dump;
  return o;
}();
inline constexpr HwBoardOps NAMCO_OPS = [] {  // 163, 175 and 340
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<namco_power_on>;
  o.cpu_write = namco_cpu_write;
  o.cpu_read = namco_cpu_read;
  o.cpu_clock = namco_cpu_clock;
  o.nt_read = board_ops::nt_read_plain<namco_nt_read>;
  o.nt_write = board_ops::nt_write_plain<namco_nt_write>;
  o.nt_a10 = namco_nt_a10;
  o.audio_level = n163_sound_level;
  o.hash = namco_hash;
  return o;
}();
inline constexpr HwBoardOps JALECO_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<jaleco_power_on>;
  o.cpu_write = board_ops::rom_write<jaleco_cpu_write>;
  o.cpu_clock = jaleco_cpu_clock;
  o.hash = jaleco_hash;
  return o;
}();
inline constexpr HwBoardOps G101_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<irem_power_on>;
  o.cpu_write = board_ops::rom_write<irem_cpu_write>;
  return o;
}();
inline constexpr HwBoardOps H3001_OPS = [] {
  HwBoardOps o = G101_OPS;
  o.cpu_clock = irem_cpu_clock;
  o.hash = board_ops::counter16_hash;
  o.dump = board_ops::counter16_dump;
  return o;
}();
inline constexpr HwBoardOps TAITO_OPS = [] {  // X1-005 and X1-017: the counter block hashed, never dumped
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<taito_power_on>;
  o.cpu_write = taito_cpu_write;
  o.cpu_read = taito_cpu_read;
  o.nt_a10 = taito_nt_a10;
  o.hash = board_ops::counter16_hash;
  return o;
}();
inline constexpr HwBoardOps BANDAI_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<bandai_power_on>;
  o.cpu_write = bandai_cpu_write;
  o.cpu_read = bandai_cpu_read;
  o.cpu_clock = bandai_cpu_clock;
  o.ppu_watch = bandai_ppu_addr_watched;
  o.prg_stable = ba_jump2_prg_stable;
  o.hash = bandai_hash;
  o.dump = board_ops::counter16_dump;
  return o;
}();
