// Clock speed: interpreter frames of public test ROMs with the PPU phases owed and caught up, and
// with every phase run at its tick (the deferring switched off), in one process on the frame runner.
// Reads the ROM folder only; writes nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_rom.h"
#include "hw/hw.h"
#include "runtime/cyc.h"

namespace {

// Frames per second over `frames` frames after power-on; state.range(0) = 1 defers.
void run_rom(benchmark::State &state, const char *relative, int frames) {
  const std::vector<uint8_t> image = bench_read_rom(relative);
  if (image.empty()) {
    state.SkipWithError("test ROM folder not found");
    return;
  }
  hw_clock_defer_disabled = state.range(0) ? 0 : 1;
  cyc_run_native = 0;
  uint64_t caught = 0, cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!cyc_load_ines(image.data(), image.size())) {
      state.SkipWithError("the loader refused the image");
      return;
    }
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    state.ResumeTiming();
    for (int f = 0; f < frames; ++f) cyc_run_frame();
    caught += hw_clock_caught_up;
    cycles += hw.cycles;
  }
  state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["caught_up_share"] = cycles ? double(caught) / (6.0 * double(cycles)) : 0.0;
  hw_clock_defer_disabled = 0;
}

void BM_ClockAllInstrs(benchmark::State &state) { run_rom(state, "nes-test-roms/instr_test-v5/all_instrs.nes", 600); }
BENCHMARK(BM_ClockAllInstrs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ClockVblNmi(benchmark::State &state) { run_rom(state, "nes-test-roms/ppu_vbl_nmi/ppu_vbl_nmi.nes", 600); }
BENCHMARK(BM_ClockVblNmi)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
