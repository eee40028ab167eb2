// MMC5 speed: the project's own MMC5 cartridge (bench/mmc5_cart, assembled with ca65) on the
// interpreter alone, frames per second in one process on the frame runner, with the PPU's phases
// owed where the board allows it and with every phase at its tick. Writes nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_rom.h"
#include "hw/hw.h"
#include "runtime/cyc.h"

namespace {

// state.range(0) = 1: phases owed where allowed; 0: every phase at its tick.
void BM_Mmc5Interpreted(benchmark::State &state) {
  const std::vector<uint8_t> image = bench_read_file(CYC_MMC5_BENCH_CART);
  if (image.empty()) {
    state.SkipWithError("benchmark cartridge not built");
    return;
  }
  constexpr int FRAMES = 600;
  hw_clock_defer_disabled = state.range(0) ? 0 : 1;
  cyc_run_native = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!cyc_load_ines(image.data(), image.size())) {
      state.SkipWithError("the loader refused the cartridge");
      return;
    }
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    state.ResumeTiming();
    for (int f = 0; f < FRAMES; ++f) cyc_run_frame();
  }
  state.counters["fps"] = benchmark::Counter(double(FRAMES) * double(state.iterations()), benchmark::Counter::kIsRate);
  hw_clock_defer_disabled = 0;
}
BENCHMARK(BM_Mmc5Interpreted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
