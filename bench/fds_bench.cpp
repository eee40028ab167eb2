// Disk programs on the test BIOS, run headless frame by frame as the runner does: frames per second
// of a loader that reads several files and swaps sides (the drive busy most of the run), of the
// public disk-system IRQ test (picture on, timer IRQs), and of the sound program.
#include <benchmark/benchmark.h>

#include "bench_rom.h"
#include "fds_disk.h"
#include "runtime/cyc.h"

namespace {

void run_disk(benchmark::State &state, const std::vector<uint8_t> &image, int frames, bool auto_swap) {
  if (image.empty()) {
    state.SkipWithError("disk image not available");
    return;
  }
  int64_t total = 0;
  for (auto _ : state) {
    std::string why;
    if (!fds_start(image, nullptr, auto_swap, true, &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    for (int i = 0; i < frames; i++) cyc_run_frame();
    total += frames;
  }
  state.counters["fps"] = benchmark::Counter((double)total, benchmark::Counter::kIsRate);
}

void BM_FdsLoaderSwappingSides(benchmark::State &state) {
  run_disk(state, fds_image(fds_swapper_sides(), FdsForm::FWNES), 600, true);
}
BENCHMARK(BM_FdsLoaderSwappingSides)->Unit(benchmark::kMillisecond);

void BM_FdsIrqTests(benchmark::State &state) {
  run_disk(state, bench_read_rom("nes-test-roms/fdsirqtests/fdsirqtests.fds"), 1500, false);
}
BENCHMARK(BM_FdsIrqTests)->Unit(benchmark::kMillisecond);

void BM_FdsSound(benchmark::State &state) {
  run_disk(state, fds_image(fds_sound_sides(), FdsForm::FWNES), 600, false);
}
BENCHMARK(BM_FdsSound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
