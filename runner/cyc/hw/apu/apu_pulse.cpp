// APU pulse channels: the envelopes and sweeps the frame counter clocks (timers, duty levels and
// spans are inline in hw/apu/apu_parts.h). No allocation.
#include "hw/apu/apu_parts.h"

void apu_pulse_quarter_clock(int ch) {
  ApuPulse &p = apu.pulse[ch];
  apu_envelope_clock(apu.reg[ch * 4], p.env_start, p.env_divider, p.env_level);
}

void apu_pulse_sweep_clock(int ch) {
  ApuPulse &p = apu.pulse[ch];
  const uint8_t r = apu.reg[ch * 4 + 1];
  const int change = p.period >> (r & 7);
  int target;
  if (r & 8) {
    target = ch == 0 ? p.period - change - 1 : p.period - change;  // pulse 1 negates in ones' complement
    if (target < 0) target = 0;
  } else {
    target = p.period + change;
  }
  if (p.sweep_divider == 0 && p.period >= 8 && (r & 0x80) && (r & 7) && target < 0x800) p.period = (uint16_t)target;
  if (p.sweep_divider == 0 || p.sweep_reload) {
    p.sweep_divider = (r >> 4) & 7;
    p.sweep_reload = 0;
  } else {
    p.sweep_divider--;
  }
}
