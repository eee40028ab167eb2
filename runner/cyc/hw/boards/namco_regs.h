// The Namco 163 / 175 / 340 registers, a member of the cartridge record (saved whole with it).
#pragma once
#include <cstdint>

struct HwNamcoRegs {
  uint8_t namco_reg[16];
  uint8_t namco_ram_enable, namco_snd_addr, namco_auto_inc, namco_divider, namco_channel;
  uint16_t namco_irq_counter;  // bit 15 enable
  int16_t namco_sample;
};
static_assert(sizeof(HwNamcoRegs) == 26 && alignof(HwNamcoRegs) == 2, "the Namco record is saved as 26 bytes");
