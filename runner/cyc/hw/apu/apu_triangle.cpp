// APU triangle channel: the linear counter the frame counter clocks (timer, sequencer and spans
// are inline in hw/apu/apu_parts.h). No allocation.
#include "hw/apu/apu_parts.h"

void apu_triangle_quarter_clock() {
  if (apu.tri_linear_reload)
    apu.tri_linear = apu.reg[8] & 0x7F;
  else if (apu.tri_linear)
    apu.tri_linear--;
  if (!(apu.reg[8] & 0x80)) apu.tri_linear_reload = 0;
}
