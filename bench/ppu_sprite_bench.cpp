// PPU speed with sprite evaluation reading OAM, as it does once a game has written $2001: whole
// rendering NTSC frames in one catch-up call, with about two sprites a line and with a crowded OAM
// (twelve or more a line, the overflow search every line). Machine state only; no CPU.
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

// y_step: the Y distance between entries (29 spreads them over the picture, 3 crowds every line).
void setup(uint32_t y_step) {
  static std::vector<uint8_t> img = nrom_image();
  cyc_load_ines(img.data(), img.size());
  ppu_power_on();
  for (int i = 0; i < 1024; i++) ppu.ciram[i] = uint8_t(i * 7);
  for (uint32_t s = 0; s < 64; s++) {
    ppu.oam[s * 4 + 0] = uint8_t((s * y_step) % 240);
    ppu.oam[s * 4 + 1] = uint8_t(s * 3);
    ppu.oam[s * 4 + 2] = uint8_t(s & 0xE3);
    ppu.oam[s * 4 + 3] = uint8_t(s * 11);
  }
  ppu.show_bg = ppu.show_spr = ppu.show_bg8 = ppu.show_spr8 = 1;
  ppu.instant_bg = ppu.instant_spr = 1;  // as a $2001 write leaves them: evaluation reads OAM
  ppu.bg_table = 1;
}

void BM_PpuFrameSpritesCaughtUp(benchmark::State &state) {
  setup(29);
  for (auto _ : state) ppu_run_phases(2 * 341 * 262, false);
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameSpritesCaughtUp)->Unit(benchmark::kMicrosecond);

void BM_PpuFrameCrowdedSpritesCaughtUp(benchmark::State &state) {
  setup(3);
  for (auto _ : state) ppu_run_phases(2 * 341 * 262, false);
  benchmark::DoNotOptimize(hw_frame_index[1000]);
}
BENCHMARK(BM_PpuFrameCrowdedSpritesCaughtUp)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
