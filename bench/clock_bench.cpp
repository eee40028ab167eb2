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

void run_rom(benchmark::State &state, const char *relative, int frames) {
  bench_run_frames(state, bench_read_rom(relative), frames);
}

void BM_ClockAllInstrs(benchmark::State &state) { run_rom(state, "nes-test-roms/instr_test-v5/all_instrs.nes", 600); }
BENCHMARK(BM_ClockAllInstrs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ClockVblNmi(benchmark::State &state) { run_rom(state, "nes-test-roms/ppu_vbl_nmi/ppu_vbl_nmi.nes", 600); }
BENCHMARK(BM_ClockVblNmi)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
