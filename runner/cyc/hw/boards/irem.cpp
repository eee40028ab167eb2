// Irem G-101 (32) and H3001 (65): PRG modes, direct CHR slots, mirroring and the H3001's
// CPU-cycle IRQ counter. The clock runs every CPU cycle: a compare and a decrement.
#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/hw.h"

static void irem_apply(bool with_mirroring) {
  HwCart &c = hw_cart;
  const uint32_t last = asic_prg8_count() - 1;
  if (c.mapper == 32) {
    const bool swapped = (c.ctrl & 2) && c.submapper != 1;
    asic_prg8(swapped ? 2 : 0, c.reg[0] & 31);
    asic_prg8(swapped ? 0 : 2, last - 1);
    asic_prg8(1, c.reg[1] & 31);
    asic_prg8(3, last);
    if (with_mirroring) c.mirroring = c.submapper == 1 ? 3 : (c.ctrl & 1) ? 0 : 1;
    return;
  }
  const bool swapped = c.ctrl & 0x80;
  asic_prg8(swapped ? 2 : 0, c.reg[0]);
  asic_prg8(swapped ? 0 : 2, last - 1);
  asic_prg8(1, c.reg[1]);
  asic_prg8(3, last);
  if (with_mirroring) {
    static const uint8_t H3001_MIRRORING[4] = {1, 2, 0, 2};  // by bits 7-6
    c.mirroring = H3001_MIRRORING[c.mirror_reg >> 6];
  }
}

void irem_power_on() {
  HwCart &c = hw_cart;
  if (c.mapper == 65) c.reg[1] = 1;
  // G-101 submapper 1 is wired to one screen; otherwise the header's mirroring stands until written.
  irem_apply(c.mapper == 32 && c.submapper == 1);
}

void irem_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  switch (address & 0xF000) {
    case 0x8000: c.reg[0] = value; break;
    case 0xA000: c.reg[1] = value; break;
    case 0xB000: hw_cart_map_chr1(address & 7, value); return;
    case 0x9000:
      if (c.mapper == 32) {
        c.ctrl = value;
        break;
      }
      switch (address & 7) {
        case 0: c.ctrl = value; break;
        case 1: c.mirror_reg = value; break;
        case 3:
          c.irq_enable = value >> 7;
          c.irq_out = 0;
          return;
        case 4:
          c.irq_counter16 = c.irq_latch16;
          c.irq_out = 0;
          return;
        case 5: c.irq_latch16 = (uint16_t)((c.irq_latch16 & 0x00FF) | value << 8); return;
        case 6: c.irq_latch16 = (uint16_t)((c.irq_latch16 & 0xFF00) | value); return;
        default: return;
      }
      break;
    default: return;
  }
  irem_apply(true);
}

void irem_cpu_clock() {
  HwCart &c = hw_cart;
  if (!c.irq_enable || c.irq_counter16 == 0) return;
  if (--c.irq_counter16 == 0) c.irq_out = 1;
}

// ---- Image rule

bool g101_image(const NesCartImage &d) { return d.submapper <= 1 && !d.four_screen; }
