// The Jaleco SS88006 registers, a member of the cartridge record (saved whole with it).
#pragma once
#include <cstdint>

struct HwJalecoRegs {
  uint8_t jaleco_prg[3];
  uint8_t jaleco_chr[8];
  uint8_t jaleco_ram_ctrl;
  uint8_t jaleco_irq_reload[4];
  uint8_t jaleco_irq_ctrl, jaleco_mirror;
  uint16_t jaleco_irq_counter;
};
static_assert(sizeof(HwJalecoRegs) == 20 && alignof(HwJalecoRegs) == 2, "the Jaleco record is saved as 20 bytes");
