// Speed of the interpreter and the bus-cycle protocol: whole frames of a CPU test ROM run on the
// interpreter alone (PPU, APU and board included), the same through the frame runner, and the
// bare bus cycle against RAM.
// Benchmark only; it loads a public test ROM and skips when the folder is absent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_rom.h"
#include "hw/hw.h"
#include "runtime/cyc.h"

static void BM_InterpretedFrame(benchmark::State &state) {
  if (!bench_load_rom("nes-test-roms/instr_test-v5/rom_singles/07-abs_xy.nes")) {
    state.SkipWithError("test ROM folder not found");
    return;
  }
  cyc_power_on(0);
  cpu_power_on();
  cpu_power_on_sequence();
  uint64_t cycles = 0;
  for (auto _ : state) {
    const uint64_t c0 = hw.cycles;
    hw_frame_done = 0;
    while (!hw_frame_done) {
      if (cpu.jammed)
        cpu_jam_cycle();
      else
        cpu_interp_step();
    }
    cycles += hw.cycles - c0;
  }
  state.counters["cpu_cycles_per_s"] = benchmark::Counter((double)cycles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpretedFrame)->Unit(benchmark::kMillisecond);

// The same frames through the frame runner with native execution off: the interpreter-only
// stretch with its cycle buckets, as --interp-only runs take it.
static void BM_RunnerInterpFrame(benchmark::State &state) {
  if (!bench_load_rom("nes-test-roms/instr_test-v5/rom_singles/07-abs_xy.nes")) {
    state.SkipWithError("test ROM folder not found");
    return;
  }
  cyc_power_on(0);
  cyc_run_power_on();
  cyc_run_native = 0;
  uint64_t cycles = 0;
  for (auto _ : state) {
    const uint64_t c0 = hw.cycles;
    cyc_run_frame();
    cycles += hw.cycles - c0;
  }
  cyc_run_native = 1;
  state.counters["cpu_cycles_per_s"] = benchmark::Counter((double)cycles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunnerInterpFrame)->Unit(benchmark::kMillisecond);

// One read cycle of RAM through the protocol (machine ticks included).
static void BM_BusReadCycle(benchmark::State &state) {
  if (!bench_load_rom("nes-test-roms/instr_test-v5/rom_singles/07-abs_xy.nes")) {
    state.SkipWithError("test ROM folder not found");
    return;
  }
  cyc_power_on(0);
  uint8_t sum = 0;
  for (auto _ : state) {
    hw_cycle_start(0x0123, HW_CYCLE_READ);
    sum += hw_read(0x0123);
    hw_cycle_finish(0);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BusReadCycle);

BENCHMARK_MAIN();
