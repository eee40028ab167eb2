// Taito X1-005 (80, 207) and X1-017 (82, 552): registers and keyed work RAM at $6000-$7FFF,
// banking, mirroring and 207's nametable lines. Nothing here runs per cycle.
#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/hw.h"

static bool taito_x1017() { return hw_cart.mapper == 82 || hw_cart.mapper == 552; }

// X1-017 PRG register values: bits 2-5 on 82, the six low bits in reverse order on 552.
static uint32_t taito_prg_bank(uint8_t value) {
  if (hw_cart.mapper == 82) return (value >> 2) & 15;
  if (hw_cart.mapper == 552) {
    uint32_t b = 0;
    for (int i = 0; i < 6; i++) b |= ((value >> i) & 1u) << (5 - i);
    return b;
  }
  return value & 0x3F;
}

static void taito_apply(bool with_mirroring) {
  HwCart &c = hw_cart;
  asic_prg8(0, taito_prg_bank(c.reg[6]));
  asic_prg8(1, taito_prg_bank(c.reg[7]));
  asic_prg8(2, taito_prg_bank(c.chr0));
  asic_prg8(3, asic_prg8_count() - 1);
  // Two 2 KB banks (1 KB units, bit 0 ignored) and four 1 KB banks; X1-017 can swap the halves.
  const uint32_t big = taito_x1017() && (c.ctrl & 2) ? 4 : 0, small = 4 - big;
  const uint8_t mask = c.mapper == 207 ? 0x7F : 0xFF;
  for (uint32_t i = 0; i < 2; i++) {
    const uint32_t b = c.reg[i] & mask & 0xFEu;
    hw_cart_map_chr1(big + i * 2, b);
    hw_cart_map_chr1(big + i * 2 + 1, b | 1);
  }
  for (uint32_t i = 0; i < 4; i++) hw_cart_map_chr1(small + i, c.reg[2 + i]);
  if (with_mirroring && c.mapper != 207) c.mirroring = c.ctrl & 1;
}

void taito_power_on() {
  hw_cart.wram_readable = hw_cart.wram_writable = 0;  // the board keys its RAM itself
  taito_apply(false);
}

// The work-RAM byte an access reaches, or null while its key is not set.
static uint8_t *taito_ram(uint16_t address) {
  HwCart &c = hw_cart;
  if (!c.wram_present || !c.wram_size) return nullptr;
  if (!taito_x1017()) {
    if (address < 0x7F00 || c.vrc_chr[0] != 0xA3) return nullptr;
    return &c.wram[(address & 0x7Fu) % c.wram_size];
  }
  if (address >= 0x7400) return nullptr;
  static const uint8_t KEYS[3] = {0xCA, 0x69, 0x84};
  const uint32_t k = (address - 0x6000u) >> 11;
  if (c.vrc_chr[k] != KEYS[k]) return nullptr;
  return &c.wram[(address - 0x6000u) % c.wram_size];
}

bool taito_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  if (address >= 0x8000 || address < 0x6000) return true;
  if (address < 0x7EF0 || address >= 0x7F00) {
    if (uint8_t *p = taito_ram(address)) *p = value;
    return true;
  }
  const uint32_t r = address & 15;
  if (r < 6) {
    c.reg[r] = value;
  } else if (r == 6) {
    c.ctrl = value;
    taito_apply(true);
    return true;
  } else if (!taito_x1017()) {
    switch (r) {
      case 7: return true;
      case 8: case 9: c.vrc_chr[0] = value; return true;
      case 10: case 11: c.reg[6] = value; break;
      case 12: case 13: c.reg[7] = value; break;
      default: c.chr0 = value; break;
    }
  } else {
    switch (r) {
      case 7: case 8: case 9: c.vrc_chr[r - 7] = value; return true;
      case 10: c.reg[6] = value; break;
      case 11: c.reg[7] = value; break;
      case 12: c.chr0 = value; break;
      default: return true;
    }
  }
  taito_apply(false);
  return true;
}

int taito_cpu_read(uint16_t address, uint8_t *value) {
  if (address < 0x6000) return -1;
  if (uint8_t *p = taito_ram(address)) {
    *value = *p;
    return 1;
  }
  return 0;
}

uint32_t taito_nt_a10(uint16_t address) {
  const uint8_t r = hw_cart.reg[(address >> 11) & 1];
  return (uint32_t)(r >> 7) << 10 | (uint32_t)(r >> 6) << 16;
}
