// The APU's mixer records shared by its files (apu.cpp: the quiet step, the mixer and the output
// stage; apu_owed.cpp: the owed sound steps' runs). Included by those two files only.
#pragma once
#include <cstdint>

#include "hw/apu/apu.h"

// The quiet step's record (ApuQuiet, apu_quiet) is in apu.h: the bus's quiet road tests its owing
// fields inline.

// The keyed board level's notes over the owed steps: its value as they start (the last value noted
// before them), then each change with the step it was first seen on, in order.
struct ApuKeyOwed {
  uint8_t first, last;
  uint32_t count, next;
  uint32_t at[257];  // and NO_CHANGE after the last while the events run
  uint8_t value[256];
};
extern ApuKeyOwed apu_key_owed;

// ---- output stage
inline constexpr uint32_t APU_RING_SIZE = 32768;
inline constexpr uint32_t APU_PENDING_SIZE = 1024;

struct ApuAudio {
  uint8_t enabled;
  uint8_t console;  // 1 NES, 2 Famicom
  int32_t rate;
  double cycles_per_sample;
  double phase;
  double sum;
  uint32_t count;
  // Every level in sum is a channel mix (a float of the mixing tables, 0 or at least 2^-8): sums of
  // fewer than 2^20 of them are exact in a double, so adding k of them at once gives the same sum.
  uint8_t sum_of_mixes;
  // The phase's steps are exact: it stays a multiple of the unit in the last place at
  // cycles_per_sample + 1 (the rate's period is one too), so phase + 1.0 never rounds below there.
  uint8_t phase_exact;
  // Where phase_exact holds, that unit's count in one cycle (unit, a power of two) and
  // cycles_per_sample as per_cycles whole cycles and per_rest units: phase / unit is a whole number
  // then, and the phase's steps may go in integers.
  int64_t unit, per_rest;
  uint32_t per_cycles;
  // NES chain: two high-passes (90 Hz, 440 Hz) and a 14 kHz low-pass.
  double nes_x_prev, nes_h1, nes_h1_prev, nes_h2, nes_lp;
  double a1, a2, b;
  // Famicom chain: one 37 Hz high-pass.
  double fc_x_prev, fc_f;
  double c;
  int16_t ring[APU_RING_SIZE];
  uint32_t write, read;  // 15 bits each; equal means empty
  float pulse_table[31];
  float tnd_table[203];
  // Closed samples not yet through the filters, oldest first (see apu_audio_emit): the sum of their
  // levels and their count of cycles.
  uint32_t pending;
  double pending_sum[APU_PENDING_SIZE];
  uint32_t pending_count[APU_PENDING_SIZE];
};
extern ApuAudio apu_audio;


inline float mix_of(const uint8_t lv[5]) {
  return apu_audio.pulse_table[lv[0] + lv[1]] + apu_audio.tnd_table[3 * lv[2] + 2 * lv[3] + lv[4]];
}

// The filters' state, coefficients and ring positions as local values while many samples go
// through (loaded from the output stage, stored back after): they stay in registers.
struct ApuFilters {
  double x_prev, h1, h1_prev, h2, lp, fc_x_prev, fc_f;
  double a1, a2, b, c;
  uint32_t write, read;
};

inline ApuFilters apu_filters_load() {
  const ApuAudio &a = apu_audio;
  return {a.nes_x_prev, a.nes_h1, a.nes_h1_prev, a.nes_h2, a.nes_lp, a.fc_x_prev, a.fc_f,
          a.a1,         a.a2,     a.b,           a.c,      a.write,  a.read};
}

inline void apu_filters_store(const ApuFilters &f) {
  ApuAudio &a = apu_audio;
  a.nes_x_prev = f.x_prev;
  a.nes_h1 = f.h1;
  a.nes_h1_prev = f.h1_prev;
  a.nes_h2 = f.h2;
  a.nes_lp = f.lp;
  a.fc_x_prev = f.fc_x_prev;
  a.fc_f = f.fc_f;
  a.write = f.write;
  a.read = f.read;
}

// One averaged level through both filter chains; the chain of the console (FAMICOM, else the NES)
// gives the sample stored in the ring, the oldest one dropped when it is full.
template <bool FAMICOM>
inline void apu_filters_emit(ApuFilters &f, double x) {
  f.h1_prev = f.h1;
  f.h1 = (f.h1 + x - f.x_prev) * f.a1;
  f.x_prev = x;
  f.h2 = (f.h2 + f.h1 - f.h1_prev) * f.a2;
  f.lp = f.lp + (f.h2 - f.lp) * f.b;
  f.fc_f = (f.fc_f + x - f.fc_x_prev) * f.c;
  f.fc_x_prev = x;
  double out = (FAMICOM ? f.fc_f : f.lp) * 30000.0;
  if (out > 32767.0) out = 32767.0;
  if (out < -32768.0) out = -32768.0;
  apu_audio.ring[f.write] = (int16_t)out;  // truncates toward zero
  f.write = (f.write + 1) & (APU_RING_SIZE - 1);
  if (f.write == f.read) f.read = (f.read + 1) & (APU_RING_SIZE - 1);
}

// Passes the pending levels through both filter chains, in order, and stores the chosen outputs in
// the ring. Whatever reads the ring or changes what the filters use (rate, console) calls it first,
// and so does whatever takes the filters into its own hands (apu_filters_load).
[[gnu::noinline]] void apu_audio_filter_pending();

// One closed sample for the output: count cycles whose levels add up to sum (their average goes
// through the filters). It waits with the others: the filters run over many at once, their state in
// registers rather than through memory on every sample, with the same operations in the same order
// as one by one.
inline void apu_audio_emit(double sum, uint32_t count) {
  uint32_t n = apu_audio.pending;
  apu_audio.pending_sum[n] = sum;
  apu_audio.pending_count[n++] = count;
  apu_audio.pending = n;
  if (n == APU_PENDING_SIZE) [[unlikely]] apu_audio_filter_pending();
}

// One owed sound step on its own (apu_sound_cycle with the board's level given, and the DMC's level
// moved (16) or not).
void apu_sound_cycle_owed(double board, uint8_t dmc_moved);
// A level x added j times to 0, in order, as a sample's single steps add it (j <= 48; apu_owed.cpp).
double apu_prefix_sum(double x, uint32_t j);
// Runs the owed sound steps now (apu_owed.cpp).
[[gnu::noinline]] void apu_sound_run_owed();
// The whole road's cycle that may owe its sound step, and owing it (apu_owed.cpp).
bool apu_whole_step_may_owe();
void apu_whole_step_owe(uint8_t level_before);
