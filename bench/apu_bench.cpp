// Cost of one APU cycle (the per-CPU-cycle step) with sound output off and on, over a register
// setting that keeps every channel and the DMC busy, and with a silent APU right after power-on.
// Benchmark only: drives apu_cycle directly, no CPU and no PPU.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_rom.h"
#include "hw/hw.h"

namespace {

// A cartridge, so that the DMC's sample fetches read real PRG ROM.
bool load_cart() { return bench_load_rom("nes-test-roms/instr_test-v5/rom_singles/07-abs_xy.nes"); }

void power() {
  hw = HwState{};
  hw_region_timing = HwRegionTiming{};
  hw_extra_timing = HwExtraTiming{};
  hw_apu_mute_mask = 0;
  apu_power_on();
}

// Every channel on and sounding, the DMC looping a sample with its fetches served at once.
void busy_setup() {
  const uint8_t regs[][2] = {{0x00, 0xBF}, {0x01, 0x99}, {0x02, 0x40}, {0x03, 0x01}, {0x04, 0x7A},
                             {0x05, 0x00}, {0x06, 0x80}, {0x07, 0x02}, {0x08, 0xC0}, {0x0A, 0x30},
                             {0x0B, 0x01}, {0x0C, 0x3A}, {0x0E, 0x04}, {0x0F, 0x08}, {0x10, 0x4F},
                             {0x12, 0x00}, {0x13, 0x04}, {0x15, 0x1F}, {0x17, 0x00}};
  for (const auto &r : regs) apu_write((uint16_t)(0x4000 | r[0]), r[1]);
}

// Serves a requested sample fetch the way the bus would, so the DMC keeps running.
inline void serve_dmc() {
  if (apu.dmc_dma && apu.dmc_playing) {
    apu.dmc_dma_halt = 0;
    dmc_dma_get();
  }
}

void run_cycles(benchmark::State &state, bool audio, bool busy) {
  if (!load_cart()) {
    state.SkipWithError("test ROM folder not found");
    return;
  }
  cyc_power_on(0);
  power();
  apu_audio_enable(audio, audio ? 48000 : 0);
  if (busy) busy_setup();
  int16_t buf[4096];
  uint64_t cycles = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4096; i++) {
      apu_cycle();
      apu_sample_irq();
      if (busy) serve_dmc();
    }
    cycles += 4096;
    if (audio) apu_audio_read(buf, 4096);
  }
  state.SetItemsProcessed((int64_t)cycles);
  state.counters["ns_per_cycle"] =
      benchmark::Counter((double)cycles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  apu_audio_enable(false, 0);
}

void BM_ApuCycleAudioOff(benchmark::State &state) { run_cycles(state, false, true); }
void BM_ApuCycleAudioOn(benchmark::State &state) { run_cycles(state, true, true); }
void BM_ApuCycleSilentAudioOff(benchmark::State &state) { run_cycles(state, false, false); }

}  // namespace

BENCHMARK(BM_ApuCycleAudioOff);
BENCHMARK(BM_ApuCycleAudioOn);
BENCHMARK(BM_ApuCycleSilentAudioOff);

BENCHMARK_MAIN();
