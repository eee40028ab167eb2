// The APU's private parts: what its files share (apu.cpp holds the registers, the mixer and the
// roads; apu_pulse, apu_triangle, apu_noise, apu_dmc and apu_frame one part each). Included by those
// files only. What the sound road runs on every cycle, span or mix (timers, levels) is inline here,
// grouped by channel, so that it stays in line; the channel files hold what the frame counter
// clocks and the whole road runs.
#pragma once
#include <cstdint>

#include "hw/apu/apu.h"

#define APU_INLINE inline __attribute__((always_inline))

// ---- shared by the channels

// One envelope clock (the pulses' and the noise's): reg is the channel's volume register.
APU_INLINE void apu_envelope_clock(uint8_t reg, uint8_t &start, uint8_t &divider, uint8_t &level) {
  if (start) {
    start = 0;
    divider = reg & 15;
    level = 15;
  } else if (divider == 0) {
    divider = reg & 15;
    if (level)
      level--;
    else if (reg & 0x20)
      level = 15;
  } else {
    divider--;
  }
}

// Runs k timer cycles of a divider that reloads `period` after 0; returns the steps it made.
APU_INLINE uint32_t apu_divider_run(uint16_t &timer, uint16_t period, uint32_t k) {
  if (k <= timer) {
    timer = uint16_t(timer - k);
    return 0;
  }
  const uint32_t rest = k - timer - 1u, len = uint32_t(period) + 1u;
  if (rest < len) {  // one reload: spans are mostly shorter than a period, so no division
    timer = uint16_t(period - rest);
    return 1;
  }
  timer = uint16_t(period - rest % len);
  return 1u + rest / len;
}

// ---- pulses (apu_pulse.cpp)

void apu_pulse_quarter_clock(int ch);  // the envelope
void apu_pulse_sweep_clock(int ch);

inline constexpr uint8_t APU_DUTY[4] = {0x40, 0x60, 0x78, 0x9F};

// The sweep unit mutes an overflowing target even while the sweep itself is off.
APU_INLINE bool apu_pulse_sweep_mutes(const ApuPulse &p, uint8_t r1) {
  return !(r1 & 8) && p.period + (p.period >> (r1 & 7)) >= 0x800;
}

APU_INLINE uint8_t apu_pulse_volume(int ch) {
  const uint8_t r0 = apu.reg[ch * 4];
  return (r0 & 0x10) ? (r0 & 15) : apu.pulse[ch].env_level;
}

APU_INLINE uint8_t apu_pulse_level(int ch) {
  const ApuPulse &p = apu.pulse[ch];
  const uint8_t r0 = apu.reg[ch * 4], r1 = apu.reg[ch * 4 + 1];
  if (!((APU_DUTY[r0 >> 6] >> (7 - p.duty_step)) & 1)) return 0;
  if (!apu.len[ch].counter || p.period < 8) return 0;
  if (apu_pulse_sweep_mutes(p, r1)) return 0;
  return apu_pulse_volume(ch);
}

// Whether the pulse's level follows its duty step (gated open with a non-zero volume).
APU_INLINE bool apu_pulse_audible(int ch) {
  const ApuPulse &p = apu.pulse[ch];
  if (!apu.len[ch].counter || p.period < 8) return false;
  if (apu_pulse_sweep_mutes(p, apu.reg[ch * 4 + 1])) return false;
  return apu_pulse_volume(ch) != 0;
}

// One timer cycle (get cycles only); true when the duty step moved on.
APU_INLINE bool apu_pulse_timer_step(int ch) {
  ApuPulse &p = apu.pulse[ch];
  if (p.timer == 0) {
    p.timer = p.period;
    p.duty_step = (p.duty_step + 1) & 7;
    return true;
  }
  p.timer--;
  return false;
}

// Cycles from now to the pulse timer's next step: it steps on the (timer + 1)th get cycle; `put`
// is the parity of the first cycle.
APU_INLINE uint32_t apu_pulse_cycles_to_step(int ch, uint8_t put) {
  return 2u * apu.pulse[ch].timer + (put ? 1u : 0u);
}

// `gets` get cycles of the timer at once.
APU_INLINE void apu_pulse_span(int ch, uint32_t gets) {
  ApuPulse &p = apu.pulse[ch];
  const uint32_t steps = apu_divider_run(p.timer, p.period, gets);
  p.duty_step = uint8_t((p.duty_step + steps) & 7);
}

// ---- triangle (apu_triangle.cpp)

void apu_triangle_quarter_clock();  // the linear counter

// One timer cycle; true when the sequencer stepped.
APU_INLINE bool apu_triangle_timer_step() {
  if (apu.tri_timer == 0) {
    apu.tri_timer = apu.tri_period;
    if (apu.len[2].counter && apu.tri_linear) {
      apu.tri_step = (apu.tri_step + 1) & 31;
      return true;
    }
    return false;
  }
  apu.tri_timer--;
  return false;
}

// The output follows the step, except at the ultrasonic periods 0 and 1, where it holds.
APU_INLINE void apu_triangle_output_follow() {
  if (apu.tri_period > 1) apu.tri_output = apu.tri_step < 16 ? 15 - apu.tri_step : apu.tri_step - 16;
}

APU_INLINE bool apu_triangle_audible() { return apu.tri_period > 1; }

// Whether the sequencer moves at the timer's reloads (the length and linear counters both run).
APU_INLINE bool apu_triangle_stepping() { return apu.len[2].counter && apu.tri_linear; }

APU_INLINE void apu_triangle_span(uint32_t k) {
  const uint32_t steps = apu_divider_run(apu.tri_timer, apu.tri_period, k);
  if (apu_triangle_stepping()) apu.tri_step = uint8_t((apu.tri_step + steps) & 31);
  apu_triangle_output_follow();
}

// ---- noise (apu_noise.cpp)

void apu_noise_quarter_clock();  // the envelope

APU_INLINE uint8_t apu_noise_volume() { return (apu.reg[12] & 0x10) ? (apu.reg[12] & 15) : apu.noise_env_level; }
APU_INLINE uint8_t apu_noise_level() { return (apu.len[3].counter && !(apu.noise_shift & 1)) ? apu_noise_volume() : 0; }
// Whether the level follows the register's shifts: the length counter runs and the volume is not 0.
APU_INLINE bool apu_noise_audible() { return apu.len[3].counter && apu_noise_volume(); }

// One shift of the feedback register (mode bit: tap 6 instead of 1).
APU_INLINE unsigned apu_noise_shifted(unsigned s, unsigned tap) { return (((s ^ (s >> tap)) & 1u) << 14) | (s >> 1); }
APU_INLINE unsigned apu_noise_tap() { return (apu.reg[14] & 0x80) ? 6 : 1; }

// One cycle of the timer, whose table holds whole periods in CPU cycles; true when the register shifted.
APU_INLINE bool apu_noise_timer_step() {
  if (apu.noise_timer > 1) {
    apu.noise_timer--;
    return false;
  }
  apu.noise_shift = (uint16_t)apu_noise_shifted(apu.noise_shift, apu_noise_tap());
  apu.noise_timer = apu.noise_period;
  return true;
}

// Cycles before the cycle on which the register next shifts (it shifts with the timer at 1 or below).
APU_INLINE uint32_t apu_noise_cycles_to_shift() { return apu.noise_timer > 1 ? apu.noise_timer - 1u : 0u; }

// k cycles at once: the timer in closed form, the register shifted once per reload.
APU_INLINE void apu_noise_span(uint32_t k) {
  const uint32_t d = apu_noise_cycles_to_shift();
  if (k <= d) {
    apu.noise_timer = uint16_t(apu.noise_timer - k);
    return;
  }
  const uint32_t rest = k - d - 1u, len = apu.noise_period;
  uint32_t steps = rest < len ? 1u : 1u + rest / len;  // mostly one reload: no division
  apu.noise_timer = uint16_t(len - (rest < len ? rest : rest % len));
  const unsigned tap = apu_noise_tap();
  unsigned s = apu.noise_shift;
  if (s > 0x7FFF) {  // only a damaged record: the first shift clears bit 15
    s = apu_noise_shifted(s, tap);
    steps--;
  }
  // 15 - tap shifts at once: their feedback bits are all in the register already.
  const unsigned j = 15 - tap;
  for (; steps >= j; steps -= j) s = (s >> j) | (((s ^ (s >> tap)) & ((1u << j) - 1)) << (15 - j));
  while (steps--) s = apu_noise_shifted(s, tap);
  apu.noise_shift = uint16_t(s);
}

// ---- DMC (apu_dmc.cpp), on whole-road cycles

void apu_dmc_get_cycle();     // the output unit and the sample reader's request, on get cycles
void apu_dmc_start_cycle();   // a sample start's delay, on put cycles
void apu_dmc_enable_cycle();  // a $4015 write's delayed enable or stop
// Quiet expiries (they change nothing outside the output unit), for the quiet step's lazy road: the
// get cycle from now (1: the next) whose expiry is the first that is not quiet (~0u: none comes);
// whether the next expiry is quiet; `gets` get cycles of the timer at once, every expiry among them
// quiet.
uint32_t apu_dmc_quiet_gets();
bool apu_dmc_expiry_quiet();
void apu_dmc_quiet_run(uint32_t gets);
// Whether the next expiry, not quiet, only moves the level (a byte's end asks for no fetch).
bool apu_dmc_expiry_moves_level();

// ---- frame counter and length counters (apu_frame.cpp)

// Frame-counter event positions (CPU cycles after the restart).
struct ApuFrameSteps {
  uint16_t q1, qh1, q2, f4, qhfo4, end4, qh5, end5;
};
const ApuFrameSteps &apu_frame_steps();  // of the region in force

struct ApuFrameClocks {
  bool quarter, half;
};
// One cycle of the frame counter: its restart, its events and IRQ flag, the clocks it gives.
ApuFrameClocks apu_frame_counter_cycle();
// A put cycle's clear of the frame IRQ flag after a $4015 read.
void apu_frame_irq_clear_cycle();
// The clocks of this cycle: envelopes, linear counter and sweeps only while sound is on (nothing
// reads them otherwise), the length counters always; reloads land when no half-frame clock does.
void apu_frame_clock_units(ApuFrameClocks clocks, bool sound);
// The halt flags follow the registers only now, so a change acts from the next cycle.
void apu_length_halt_follow();

// ---- shared by the roads and the registers
// The DMC's rates by region (NTSC, PAL), in CPU cycles a bit.
inline constexpr uint16_t DMC_RATE[2][16] = {
    {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54},
    {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50}};
// The quiet step's mixed level no longer holds: a register write changed a channel's inputs (apu.cpp).
void apu_mix_stale();
