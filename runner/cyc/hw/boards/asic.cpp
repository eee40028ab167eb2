// Dispatch of the cart entry points to the ASIC board families, and the slot helpers they share.
// One switch on the mapper number per entry point; the clock, CHR and nametable entries run per
// cycle or per fetch and must stay a switch and a call.
#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/boards/mmc.h"
#include "hw/hw.h"

// ---- Slot helpers

void asic_prg8(uint32_t slot8, uint32_t bank8) {
  if (!hw_cart.prg_rom || hw_cart.prg_banks == 0) {
    hw_cart.prg_off[(slot8 * 2) & 7] = hw_cart.prg_off[(slot8 * 2 + 1) & 7] = HW_SLOT_OPEN_BUS;
    return;
  }
  for (uint32_t k = 0; k < 2; k++) hw_cart.prg_off[(slot8 * 2 + k) & 7] = mmc_prg_unit_offset(bank8 * 2 + k);
}

void asic_prg16(uint32_t half, uint32_t bank16) {
  asic_prg8(half * 2, bank16 * 2);
  asic_prg8(half * 2 + 1, bank16 * 2 + 1);
}

// 8 KB banks of the ROM itself (the buffer may be padded to a power of two).
uint32_t asic_prg8_count() {
  uint32_t n = hw_cart.prg_size / 8192u;
  return n ? n : 1;
}

uint8_t asic_mirroring_vhlu(uint8_t value) {
  static const uint8_t TABLE[4] = {1, 0, 2, 3};
  return TABLE[value & 3];
}

// ---- Entry points

void asic_power_on() {
  switch (hw_cart.mapper) {
    case 9: case 10: mmc2_power_on(); break;
    case 67: sunsoft3_power_on(); break;
    case 68: sunsoft4_power_on(); break;
    case 69: fme7_power_on(); break;
    case 19: case 210: namco_power_on(); break;
    case 18: jaleco_power_on(); break;
    case 32: case 65: irem_power_on(); break;
    case 80: case 82: case 207: case 552: taito_power_on(); break;
    case 16: case 153: case 157: case 159: bandai_power_on(); break;
    default: break;
  }
}

bool asic_cpu_write(uint16_t address, uint8_t value) {
  switch (hw_cart.mapper) {
    case 9: case 10:
      if (address < 0x8000) return false;
      mmc2_cpu_write(address, value);
      return true;
    case 67:
      if (address < 0x8000) return false;
      sunsoft3_cpu_write(address, value);
      return true;
    case 68:
      if (address < 0x8000) return false;
      sunsoft4_cpu_write(address, value);
      return true;
    case 69: return fme7_cpu_write(address, value);
    case 19: case 210: return namco_cpu_write(address, value);
    case 18:
      if (address < 0x8000) return false;
      jaleco_cpu_write(address, value);
      return true;
    case 32: case 65:
      if (address < 0x8000) return false;
      irem_cpu_write(address, value);
      return true;
    case 80: case 82: case 207: case 552: return taito_cpu_write(address, value);
    case 16: case 153: case 157: case 159: return bandai_cpu_write(address, value);
    default: return false;
  }
}

int asic_cpu_read(uint16_t address, uint8_t *value) {
  switch (hw_cart.mapper) {
    case 69: return fme7_cpu_read(address, value);
    case 19: case 210: return namco_cpu_read(address, value);
    case 80: case 82: case 207: case 552: return taito_cpu_read(address, value);
    case 16: case 153: case 157: case 159: return bandai_cpu_read(address, value);
    default: return -1;
  }
}

void asic_cpu_clock() {
  switch (hw_cart.mapper) {
    case 67: sunsoft3_cpu_clock(); break;
    case 69: fme7_cpu_clock(); break;
    case 19: case 210: namco_cpu_clock(); break;
    case 18: jaleco_cpu_clock(); break;
    case 65: irem_cpu_clock(); break;
    case 16: case 153: case 157: case 159: bandai_cpu_clock(); break;
    default: break;
  }
}

void asic_ppu_rd(uint8_t level) {
  if (hw_cart.mapper == 9 || hw_cart.mapper == 10) mmc2_ppu_rd(level);
}

uint8_t asic_chr_read(uint16_t address) {
  switch (hw_cart.mapper) {
    case 9: case 10: return mmc2_chr_read(address);
    default: return hw_cart_chr_slot_read(address);
  }
}

void asic_ppu_addr_watched(uint16_t address) {
  if (hw_cart.mapper == 153 || hw_cart.mapper == 157) bandai_ppu_addr_watched(address);
}

int asic_nt_read(uint16_t address, uint8_t *value) {
  switch (hw_cart.mapper) {
    case 19: return namco_nt_read(address, value);
    case 68: return sunsoft4_nt_read(address, value);
    default: return 0;
  }
}

int asic_nt_write(uint16_t address) {
  switch (hw_cart.mapper) {
    case 19: return namco_nt_write(address);
    case 68: return sunsoft4_nt_write(address);
    default: return 0;
  }
}

uint32_t asic_nt_a10(uint16_t address) {
  if (hw_cart.mapper == 19) return namco_nt_a10(address);
  return taito_nt_a10(address);
}

double asic_audio_level() {
  switch (hw_cart.mapper) {
    case 69: return s5b_level();
    case 19: return n163_sound_level();
    default: return 0.0;
  }
}
