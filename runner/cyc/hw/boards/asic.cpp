// The slot helpers the ASIC boards share (their rows call each board's own entry points).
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
