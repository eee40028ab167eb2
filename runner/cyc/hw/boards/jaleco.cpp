// Jaleco SS88006 (18): nibble-wide bank registers, RAM control and the 4/8/12/16-bit IRQ counter.
// The clock runs every CPU cycle: a few operations, no allocation. $F003 (speech) does nothing here.
#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/hw.h"

static void jaleco_apply() {
  HwCart &c = hw_cart;
  for (uint32_t q = 0; q < 3; q++) asic_prg8(q, c.jaleco.jaleco_prg[q] & 0x3F);
  asic_prg8(3, asic_prg8_count() - 1);
  for (uint32_t i = 0; i < 8; i++) hw_cart_map_chr1(i, c.jaleco.jaleco_chr[i]);
  c.wram_readable = c.wram_present && (c.jaleco.jaleco_ram_ctrl & 1);
  c.wram_writable = c.wram_present && (c.jaleco.jaleco_ram_ctrl & 3) == 3;
}

void jaleco_power_on() { jaleco_apply(); }

static void nibble(uint8_t &reg, bool high, uint8_t value) {
  reg = high ? (uint8_t)((reg & 0x0F) | (value & 15) << 4) : (uint8_t)((reg & 0xF0) | (value & 15));
}

void jaleco_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  const uint32_t r = ((address >> 12) & 7) * 2 + ((address >> 1) & 1);
  const bool high = address & 1;
  if (r < 3) {
    nibble(c.jaleco.jaleco_prg[r], high, value);
  } else if (r == 3) {
    if (!high) c.jaleco.jaleco_ram_ctrl = value & 15;
  } else if (r < 12) {
    nibble(c.jaleco.jaleco_chr[r - 4], high, value);
  } else if (r < 14) {
    c.jaleco.jaleco_irq_reload[(r - 12) * 2 + (high ? 1 : 0)] = value & 15;
  } else {
    switch (address & 3) {
      case 0:
        c.jaleco.jaleco_irq_counter = (uint16_t)(c.jaleco.jaleco_irq_reload[0] | c.jaleco.jaleco_irq_reload[1] << 4 |
                                          c.jaleco.jaleco_irq_reload[2] << 8 | c.jaleco.jaleco_irq_reload[3] << 12);
        c.irq_out = 0;
        break;
      case 1:
        c.jaleco.jaleco_irq_ctrl = value & 15;
        c.irq_out = 0;
        break;
      case 2:
        c.jaleco.jaleco_mirror = value & 3;
        c.mirroring = c.jaleco.jaleco_mirror;
        break;
      default: break;
    }
  }
  jaleco_apply();
}

void jaleco_cpu_clock() {
  HwCart &c = hw_cart;
  const uint8_t ctrl = c.jaleco.jaleco_irq_ctrl;
  if (!(ctrl & 1)) return;
  const uint16_t mask = (ctrl & 8) ? 0x000F : (ctrl & 4) ? 0x00FF : (ctrl & 2) ? 0x0FFF : 0xFFFF;
  const uint16_t n = c.jaleco.jaleco_irq_counter;
  if ((n & mask) == 0) c.irq_out = 1;
  c.jaleco.jaleco_irq_counter = (uint16_t)((n & ~mask) | ((n - 1) & mask));
}

// ---- State

uint64_t jaleco_hash(uint64_t h) { return board_ops::fold_bytes(h, &hw_cart.jaleco, sizeof hw_cart.jaleco); }
