// APU noise channel: the envelope the frame counter clocks (timer, feedback register, level and
// spans are inline in hw/apu/apu_parts.h). No allocation.
#include "hw/apu/apu_parts.h"

void apu_noise_quarter_clock() {
  apu_envelope_clock(apu.reg[12], apu.noise_env_start, apu.noise_env_divider, apu.noise_env_level);
}
