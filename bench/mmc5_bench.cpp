// MMC5 speed: the project's own MMC5 cartridge (bench/mmc5_cart, assembled with the tests'
// fixtures) on the interpreter alone, frames per second in one process on the frame runner, with
// the PPU's phases owed where the board allows it and with every phase at its tick. Writes nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_rom.h"

namespace {

// state.range(0) = 1: phases owed where allowed; 0: every phase at its tick.
void BM_Mmc5Interpreted(benchmark::State &state) {
  bench_run_frames(state, bench_read_file(std::string(CYC_FIXTURES_DIR) + "/mmc5_bench.nes"), 600);
}
BENCHMARK(BM_Mmc5Interpreted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
