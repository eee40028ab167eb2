// The Tengen RAMBO-1's own registers beside the MMC3 family's common ones, a member of the cartridge
// record (saved whole with it).
#pragma once
#include <cstdint>

struct HwRamboRegs {
  uint8_t rambo_reg[16];
  uint8_t rambo_cycle_mode, rambo_prescaler, rambo_irq_delay;
  uint8_t rambo_nt[8];
};
static_assert(sizeof(HwRamboRegs) == 27, "the RAMBO-1 record is saved as 27 bytes");
