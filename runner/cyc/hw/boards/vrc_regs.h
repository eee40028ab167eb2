// The Konami VRC6's and VRC7's own registers, members of the cartridge record. Saved whole with the
// record: their byte layout (explicit padding included) never changes.
#pragma once
#include <cstdint>

// VRC6 sound: three channels of three registers, the frequency control and the saw's state.
struct HwVrc6Regs {
  uint8_t vrc6_reg[9];
  uint8_t vrc6_control;
  uint8_t vrc6_step[3];
  uint8_t vrc6_accumulator;
  uint16_t vrc6_timer[3];
};
static_assert(sizeof(HwVrc6Regs) == 20 && alignof(HwVrc6Regs) == 2, "the VRC6 record is saved as 20 bytes");

// VRC7 sound registers (the FM core itself lives outside the record). Two-byte aligned so that it
// follows the VRC6 record without a gap; the phase stays on its eight-byte boundary in the record.
#pragma pack(push, 2)
struct HwVrc7Regs {
  uint8_t vrc7_reg[64];
  uint8_t vrc7_address;
  uint8_t vrc7_pad[3];  // zero: where the unpacked record kept its padding
  uint64_t vrc7_phase;
  int16_t vrc7_output;
};
#pragma pack(pop)
static_assert(sizeof(HwVrc7Regs) == 78 && alignof(HwVrc7Regs) == 2, "the VRC7 record is saved as 78 bytes");
