// MMC3 speed: the project's scanline cartridge (rendering, sprites at $1000, the A12 IRQ every frame)
// interpreted on MMC3 and as the same program on NROM, with the PPU work deferred and tick by tick.
// Reads the built fixtures only; writes nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_rom.h"

namespace {

// 300 frames after power-on; state.range(0) = 1 defers the PPU work.
void run_cart(benchmark::State &state, const char *name) {
  bench_run_frames(state, bench_read_file(std::string(CYC_FIXTURES_DIR) + "/" + name), 300);
}

void BM_Mmc3ScanlineCart(benchmark::State &state) { run_cart(state, "mmc3_bench.nes"); }
BENCHMARK(BM_Mmc3ScanlineCart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NromSameProgram(benchmark::State &state) { run_cart(state, "nrom_bench.nes"); }
BENCHMARK(BM_NromSameProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
