// PPU speed: one whole NTSC frame of dots and half dots (89,342 of each), with rendering on (background,
// about two sprites a line) and with rendering off (the idle road), stepped one phase at a time and through
// the clock's catch-up entry. Machine state only; no CPU.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "hw/hw.h"

namespace {
// NROM image: 16 KB PRG, 8 KB CHR ROM with a varied pattern.
std::vector<uint8_t> nrom_image() {
  std::vector<uint8_t> img(16 + 16384 + 8192, 0);
  std::memcpy(img.data(), "NES\x1A", 4);
  img[4] = 1;
  img[5] = 1;
  for (size_t i = 0; i < 8192; i++) img[16 + 16384 + i] = uint8_t(i * 37 + (i >> 5));
  return img;
}

// MMC1 image: 32 KB PRG, 8 KB CHR RAM (filled at setup); power-on leaves 8 KB CHR mode, where the
// board's A12 watch changes nothing.
std::vector<uint8_t> mmc1_image() {
  std::vector<uint8_t> img(16 + 32768, 0);
  std::memcpy(img.data(), "NES\x1A", 4);
  img[4] = 2;
  img[6] = 0x10;
  return img;
}

void setup(bool rendering, bool mmc1 = false) {
  static std::vector<uint8_t> img = nrom_image(), img1 = mmc1_image();
  const std::vector<uint8_t> &use = mmc1 ? img1 : img;
  cyc_load_ines(use.data(), use.size());
  if (mmc1)
    for (size_t i = 0; i < 8192; i++) hw_cart.chr_mem[i] = uint8_t(i * 37 + (i >> 5));
  ppu_power_on();
  for (int i = 0; i < 1024; i++) ppu.ciram[i] = uint8_t(i * 7);
  for (int s = 0; s < 64; s++) {
    ppu.oam[s * 4 + 0] = uint8_t((s * 29) % 240);
    ppu.oam[s * 4 + 1] = uint8_t(s * 3);
    ppu.oam[s * 4 + 2] = uint8_t(s & 0xE3);
    ppu.oam[s * 4 + 3] = uint8_t(s * 11);
  }
  if (rendering) {
    ppu.show_bg = ppu.show_spr = ppu.show_bg8 = ppu.show_spr8 = 1;
    ppu.instant_bg = ppu.instant_spr = 1;  // as a $2001 write leaves them: evaluation reads OAM
    ppu.bg_table = 1;
  }
}

void run_frame() {
  for (int i = 0; i < 341 * 262; i++) {
    ppu_dot();
    ppu_half_dot();
  }
}

void BM_PpuFrameRendering(benchmark::State &state) {
  setup(true);
  for (auto _ : state) run_frame();
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameRendering)->Unit(benchmark::kMicrosecond);

void BM_PpuFrameIdle(benchmark::State &state) {
  setup(false);
  for (auto _ : state) run_frame();
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameIdle)->Unit(benchmark::kMicrosecond);

// The same frames run as one catch-up call, as the clock runs them when no CPU access comes between.
void BM_PpuFrameRenderingCaughtUp(benchmark::State &state) {
  setup(true);
  for (auto _ : state) ppu_run_phases(2 * 341 * 262, false);
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameRenderingCaughtUp)->Unit(benchmark::kMicrosecond);

void BM_PpuFrameIdleCaughtUp(benchmark::State &state) {
  setup(false);
  for (auto _ : state) ppu_run_phases(2 * 341 * 262, false);
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameIdleCaughtUp)->Unit(benchmark::kMicrosecond);
// Short catch-ups as a $2002 polling loop makes them (a read every few CPU cycles): 37 phases a call,
// so that every other call starts with a half dot.
void short_catch_ups_frame() {
  bool half_first = false;
  for (uint32_t done = 0; done < 2 * 341 * 262; done += 37) {
    const uint32_t n = 2 * 341 * 262 - done < 37 ? 2 * 341 * 262 - done : 37;
    ppu_run_phases(n, half_first);
    half_first = half_first != (n & 1);
  }
}

void BM_PpuFrameRenderingShortCatchUps(benchmark::State &state) {
  setup(true);
  for (auto _ : state) short_catch_ups_frame();
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameRenderingShortCatchUps)->Unit(benchmark::kMicrosecond);

// The same on an MMC1 board (its A12 watch set, inert in 8 KB CHR mode).
void BM_PpuFrameRenderingCaughtUpMmc1(benchmark::State &state) {
  setup(true, true);
  for (auto _ : state) ppu_run_phases(2 * 341 * 262, false);
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameRenderingCaughtUpMmc1)->Unit(benchmark::kMicrosecond);

void BM_PpuFrameRenderingShortCatchUpsMmc1(benchmark::State &state) {
  setup(true, true);
  for (auto _ : state) short_catch_ups_frame();
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameRenderingShortCatchUpsMmc1)->Unit(benchmark::kMicrosecond);

// A crowded rendering frame: 8x16 sprites in eight bands of eight (half the lines draw eight units,
// with overlaps and mixed priority), fine X 3, as one catch-up call.
void BM_PpuFrameRenderingCrowdedCaughtUp(benchmark::State &state) {
  setup(true);
  ppu.sprite16 = 1;
  ppu.fine_x = 3;
  for (int s = 0; s < 64; s++) {
    ppu.oam[s * 4 + 0] = uint8_t((s / 8) * 30 + 2);
    ppu.oam[s * 4 + 2] = uint8_t((s * 5) & 0x23);
    ppu.oam[s * 4 + 3] = uint8_t(s * 29 + (s / 8) * 3);
  }
  for (auto _ : state) ppu_run_phases(2 * 341 * 262, false);
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameRenderingCrowdedCaughtUp)->Unit(benchmark::kMicrosecond);

// Twelve or more sprites on every line: the overflow search runs on each line, as one catch-up call.
void BM_PpuFrameRenderingOverflowCaughtUp(benchmark::State &state) {
  setup(true);
  for (int s = 0; s < 64; s++) ppu.oam[s * 4 + 0] = uint8_t((s * 3) % 240);
  for (auto _ : state) ppu_run_phases(2 * 341 * 262, false);
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameRenderingOverflowCaughtUp)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
