// The Sunsoft FME-7's and 5B's registers, members of the cartridge record (saved whole with it).
#pragma once
#include <cstdint>

// Byte-aligned: it follows the RAMBO-1 record at an odd offset without a gap.
#pragma pack(push, 1)
struct HwFme7Regs {
  uint8_t fme7_command;
  uint8_t fme7_chr[8];
  uint8_t fme7_prg[4];
  uint8_t fme7_mirror, fme7_irq_ctrl;
  uint16_t fme7_counter;
};
#pragma pack(pop)
static_assert(sizeof(HwFme7Regs) == 17 && alignof(HwFme7Regs) == 1, "the FME-7 record is saved as 17 bytes");

struct HwS5bRegs {
  uint8_t s5b_reg[16];
  uint8_t s5b_address, s5b_prescaler, s5b_noise_toggle, s5b_noise_div, s5b_tone_out;
  uint8_t s5b_env_level, s5b_env_attack, s5b_env_hold;
  uint16_t s5b_tone_count[3], s5b_env_count;
  uint32_t s5b_lfsr;
};
static_assert(sizeof(HwS5bRegs) == 36 && alignof(HwS5bRegs) == 4, "the 5B record is saved as 36 bytes");
