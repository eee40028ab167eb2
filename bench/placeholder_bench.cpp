/*
 * Times cyc_trace_mix, feeding each result into the next call.
 */
#include <benchmark/benchmark.h>
#include "hw/hw.h"
static void BM_Mix(benchmark::State &state) {
  uint64_t h = 1;
  for (auto _ : state) benchmark::DoNotOptimize(h = cyc_trace_mix(h, 5));
}
BENCHMARK(BM_Mix);
BENCHMARK_MAIN();
