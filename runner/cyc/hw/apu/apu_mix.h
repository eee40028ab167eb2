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
  uint32_t at[256];
  uint8_t value[256];
};
extern ApuKeyOwed apu_key_owed;

// ---- output stage
inline constexpr uint32_t APU_RING_SIZE = 32768;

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
};
extern ApuAudio apu_audio;


inline float mix_of(const uint8_t lv[5]) {
  return apu_audio.pulse_table[lv[0] + lv[1]] + apu_audio.tnd_table[3 * lv[2] + 2 * lv[3] + lv[4]];
}

// Passes one averaged level through both filter chains and stores the chosen output in the ring.
void apu_audio_emit(double x);
// One owed sound step on its own (apu_sound_cycle with the board's level given, and the DMC's level
// moved (16) or not).
void apu_sound_cycle_owed(double board, uint8_t dmc_moved);
// A level x added j times to 0, in order, as a sample's single steps add it (j <= 48; apu_owed.cpp).
double apu_prefix_sum(double x, uint32_t j);
// Runs the owed sound steps now (apu_owed.cpp).
[[gnu::noinline]] void apu_sound_run_owed();
// The whole road's get cycle that may owe its sound step, and owing it (apu_owed.cpp).
bool apu_dmc_step_may_owe();
void apu_dmc_step_owe(uint8_t level_before);
