// MMC3 speed: the project's scanline cartridge (rendering, sprites at $1000, the A12 IRQ every frame)
// interpreted on MMC3 and as the same program on NROM, with the PPU work deferred and tick by tick.
// Reads the built fixtures only; writes nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "runtime/cyc.h"

namespace {

std::vector<uint8_t> read_fixture(const char *name) {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(CYC_FIXTURES_DIR) + "/" + name;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

// Frames per second over 300 frames after power-on; state.range(0) = 1 defers the PPU work.
void run_cart(benchmark::State &state, const char *name) {
  const std::vector<uint8_t> image = read_fixture(name);
  if (image.empty()) {
    state.SkipWithError("fixture not built");
    return;
  }
  constexpr int FRAMES = 300;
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
    for (int f = 0; f < FRAMES; ++f) cyc_run_frame();
    caught += hw_clock_caught_up;
    cycles += hw.cycles;
  }
  state.counters["fps"] = benchmark::Counter(double(FRAMES) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["caught_up_share"] = cycles ? double(caught) / (6.0 * double(cycles)) : 0.0;
  hw_clock_defer_disabled = 0;
}

void BM_Mmc3ScanlineCart(benchmark::State &state) { run_cart(state, "mmc3_bench.nes"); }
BENCHMARK(BM_Mmc3ScanlineCart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NromSameProgram(benchmark::State &state) { run_cart(state, "nrom_bench.nes"); }
BENCHMARK(BM_NromSameProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
