// MMC2 (9) and MMC4 (10): PRG banking and the two CHR latches that pattern fetches of the tiles
// $FD/$FE flip. The fetch hooks run per PPU read: a compare or two, no allocation.
#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/hw.h"

static void mmc2_apply() {
  HwCart &c = hw_cart;
  const uint32_t last8 = asic_prg8_count() - 1;
  if (c.mapper == 9) {
    asic_prg8(0, c.prg);
    asic_prg8(1, last8 - 2);
    asic_prg8(2, last8 - 1);
    asic_prg8(3, last8);
  } else {
    asic_prg16(0, c.prg);
    asic_prg16(1, last8 / 2);
  }
  hw_cart_map_chr4(0, c.reg[c.chr0 & 1]);
  hw_cart_map_chr4(1, c.reg[2 + (c.chr1 & 1)]);
}

void mmc2_power_on() {
  HwCart &c = hw_cart;
  c.chr0 = c.chr1 = 1;
  mmc2_apply();
}

void mmc2_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  switch (address & 0xF000) {
    case 0xA000: c.prg = value & 15; break;
    case 0xB000: c.reg[0] = value & 31; break;
    case 0xC000: c.reg[1] = value & 31; break;
    case 0xD000: c.reg[2] = value & 31; break;
    case 0xE000: c.reg[3] = value & 31; break;
    case 0xF000: c.mirroring = (value & 1) ? 0 : 1; return;
    default: return;
  }
  mmc2_apply();
}

uint8_t mmc2_chr_read(uint16_t address) {
  HwCart &c = hw_cart;
  if (!c.pattern_pending) {
    c.pattern_addr = address;
    c.pattern_pending = 1;
  }
  return hw_cart_chr_slot_read(address);
}

// The latch flips when the read that hit the trigger tile ends, so that fetch itself still sees
// the old bank.
void mmc2_ppu_rd(uint8_t level) {
  HwCart &c = hw_cart;
  if (level || !c.pattern_pending) return;
  c.pattern_pending = 0;
  const uint16_t a = c.pattern_addr & 0x1FFF;
  const uint16_t row = a & 0x1FF8;
  const uint8_t chr0 = c.chr0, chr1 = c.chr1;
  if (row == 0x1FD8) {
    c.chr1 = 0;
  } else if (row == 0x1FE8) {
    c.chr1 = 1;
  } else {
    const uint16_t low = c.mapper == 10 ? row : a;
    if (low == 0x0FD8) c.chr0 = 0;
    else if (low == 0x0FE8) c.chr0 = 1;
  }
  if (c.chr0 != chr0 || c.chr1 != chr1) mmc2_apply();
}
