// PPU rendering and timing, stepped dot by dot without a CPU: frame lengths and the odd-frame skip,
// extra scanlines, observation stops, VBlank, backdrop, sprite 0 hit edges, sprite overflow, and the
// idle fast path against the full road.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "harness.h"
#include "hw/hw.h"
#include "testroms.h"

namespace {
// NROM, 16 KB PRG, 8 KB CHR ROM: tile 1 is solid colour 1, tile 0 empty.
std::vector<uint8_t> nrom_image(bool vertical) {
  std::vector<uint8_t> img(16 + 16384 + 8192, 0);
  std::memcpy(img.data(), "NES\x1A", 4);
  img[4] = 1;
  img[5] = 1;
  img[6] = vertical ? 1 : 0;
  for (int i = 0; i < 8; i++) {
    img[16 + 16384 + 0x10 + i] = 0xFF;           // tile 1 in table 0
    img[16 + 16384 + 0x1000 + 0x10 + i] = 0xFF;  // tile 1 in table 1
  }
  return img;
}

class PpuStep : public ::testing::Test {
 protected:
  void SetUp() override { power_on(0); }
  void TearDown() override {
    hw_isolated = 0;
    hw_observe_line = -1;
    hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
    hw_extra_timing = HwExtraTiming{};
  }
  static void power_on(uint32_t region) {
    static std::vector<uint8_t> img = nrom_image(false);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    cyc_set_region(region);
    cyc_power_on(0);
    cyc_set_region(0);
    hw_isolated = 1;  // register accesses run no clock ticks: the test steps the dots itself
    hw_observe_line = -1;
  }
  static void step() {
    ppu_dot();
    ppu_half_dot();
  }
  // Dots from the current point to the next frame end (line 241 dot 1).
  static uint64_t dots_to_frame_end() {
    uint64_t n = 0;
    hw_frame_end_hit = 0;
    while (!hw_frame_end_hit) {
      step();
      n++;
    }
    return n;
  }
  static void step_to(uint16_t line, uint16_t dot) {
    do step();
    while (!(ppu.scanline == line && ppu.dot == dot));
  }
};

TEST_F(PpuStep, NtscFramesAlternateWhileRenderingAndPalFramesDoNot) {
  struct Case {
    uint32_t region;
    bool rendering;
    uint64_t lengths[4];
  };
  const Case cases[] = {
      {0, true, {89342, 89341, 89342, 89341}},
      {0, false, {89342, 89342, 89342, 89342}},
      {1, true, {106392, 106392, 106392, 106392}},
  };
  for (const Case &c : cases) {
    power_on(c.region);
    ppu.show_bg = ppu.show_spr = c.rendering;
    ppu_state_reloaded();
    dots_to_frame_end();  // the first frame starts at power-on
    for (const uint64_t want : c.lengths) EXPECT_EQ(dots_to_frame_end(), want) << "region " << c.region;
  }
}

TEST_F(PpuStep, ExtraScanlinesRepeatLine240AndKeepTheFrameEnd) {
  dots_to_frame_end();
  hw_extra_timing.scanlines = 3;
  int line240_starts = 0;
  uint64_t n = 0;
  hw_frame_end_hit = 0;
  while (!hw_frame_end_hit) {
    step();
    n++;
    if (ppu.scanline == 240 && ppu.dot == 0) line240_starts++;
  }
  EXPECT_EQ(line240_starts, 4);
  EXPECT_EQ(n, 89342u + 3 * 341);
  EXPECT_EQ(ppu.scanline, 241);
  EXPECT_EQ(ppu.dot, 1);
  EXPECT_EQ(hw_extra_timing.active, 0);
}

TEST_F(PpuStep, ObservationLineStopsOnlyThere) {
  struct Case {
    int32_t line;
    bool hits;
  };
  for (const Case c : {Case{0, true}, Case{100, true}, Case{241, true}, Case{-1, false}}) {
    power_on(0);
    hw_observe_line = c.line;
    hw_observe_hit = 0;
    for (int i = 0; i < 89342 && !hw_observe_hit; i++) step();
    EXPECT_EQ(hw_observe_hit, c.hits ? 1 : 0) << c.line;
    if (c.hits) {
      EXPECT_EQ(ppu.scanline, c.line);
      EXPECT_EQ(ppu.dot, 0);
      EXPECT_EQ(hw_frame_done, 1);
    }
  }
}

TEST_F(PpuStep, VblankRisesAtDot1OfLine241AndDrivesTheNmiOutput) {
  ppu.nmi_enable = 1;
  step_to(241, 0);
  EXPECT_EQ(ppu.vblank, 0);
  EXPECT_EQ(ppu_nmi_output(), 0);
  step_to(241, 1);
  EXPECT_EQ(ppu.vblank, 1);
  EXPECT_EQ(ppu_nmi_output(), 1);
  step_to(261, 1);
  EXPECT_EQ(ppu.vblank, 0);
}

TEST_F(PpuStep, RenderingOffShowsThePaletteEntryVPointsAt) {
  ppu.palette[0] = 0x0F;
  ppu.palette[5] = 0x21;
  ppu.v = 0x3F05;
  dots_to_frame_end();
  EXPECT_EQ(hw_frame_index[0], 0x21);
  EXPECT_EQ(hw_frame_index[239 * 256 + 255], 0x21);
  ppu.v = 0x2005;  // outside the palette: the backdrop entry
  dots_to_frame_end();
  EXPECT_EQ(hw_frame_index[100 * 256 + 100], 0x0F);
}

// A solid background of tile 1 and sprite 0 (tile 1) at X; the hit flag at the end of the picture.
struct HitCase {
  uint8_t x;
  uint8_t mask;  // $2001 bits 1-4
  bool hit;
};

TEST_F(PpuStep, SpriteZeroHitEdges) {
  const HitCase cases[] = {
      {100, 0x1E, true}, {254, 0x1E, true}, {255, 0x1E, false},  // x = 255 never reports
      {0, 0x1E, true},   {0, 0x1A, false},  {0, 0x1C, false},    // left clipping of either layer
      {100, 0x0E, false}, {100, 0x16, false},                     // a layer off
  };
  for (const HitCase &c : cases) {
    power_on(0);
    for (int i = 0; i < 960; i++) ppu.ciram[i] = 1;
    std::memset(ppu.ciram + 960, 0, 64);
    std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
    ppu.oam[0] = 100;
    ppu.oam[1] = 1;
    ppu.oam[2] = 0;
    ppu.oam[3] = c.x;
    dots_to_frame_end();  // the power-on frame
    ppu.w2001_value = c.mask;
    ppu.show_bg8 = c.mask >> 1 & 1;
    ppu.show_spr8 = c.mask >> 2 & 1;
    ppu.show_bg = c.mask >> 3 & 1;
    ppu.show_spr = c.mask >> 4 & 1;
    ppu.instant_bg = ppu.show_bg;
    ppu.instant_spr = ppu.show_spr;
    ppu.v = ppu.t = 0;
    ppu_state_reloaded();  // fields edited directly: classify the next dot again
    step_to(240, 0);
    EXPECT_EQ(ppu.s0hit, c.hit ? 1 : 0) << "x " << int(c.x) << " mask " << std::hex << int(c.mask);
  }
}

TEST_F(PpuStep, NinthSpriteOnALineSetsOverflow) {
  for (int count : {8, 9}) {
    power_on(0);
    std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
    for (int s = 0; s < count; s++) {
      ppu.oam[s * 4] = 50;
      ppu.oam[s * 4 + 3] = uint8_t(s * 16);
    }
    dots_to_frame_end();
    ppu.show_bg = ppu.show_spr = ppu.instant_bg = ppu.instant_spr = 1;
    ppu_state_reloaded();
    step_to(100, 0);
    EXPECT_EQ(ppu.overflow, count == 9 ? 1 : 0) << count;
  }
}

// Register traffic that starts and stops rendering, writes VRAM and moves the scroll, stepped with
// the idle fast path on or forced off; the state must agree after every frame.
std::vector<uint64_t> scripted_run(bool fast_path) {
  static std::vector<uint8_t> img = nrom_image(true);
  cyc_load_ines(img.data(), img.size());
  cyc_power_on(0);
  hw_isolated = 1;
  hw_road_keep_off(HW_ROAD_PPU_SPANS, !fast_path);
  std::vector<uint64_t> hashes;
  for (int frame = 0; frame < 6; frame++) {
    for (uint64_t i = 0; i < 89342; i++) {
      ppu_dot();
      ppu_half_dot();
      if (i == 1000) {
        ppu_write(0x2006, 0x3F);
        ppu_write(0x2006, uint8_t(frame));
      }
      if (i == 1030) ppu_write(0x2007, uint8_t(0x10 + frame));
      if (i == 1060) (void)ppu_read(0x2007);
      if (i == uint64_t(2000 + frame * 7)) ppu_write(0x2001, frame & 1 ? 0x1E : 0x00);
      if (i == 3000) ppu_write(0x2005, uint8_t(frame * 3));
      if (i == 3010) ppu_write(0x2005, uint8_t(frame * 5));
      if (i == 50000 && frame == 4) ppu_write(0x2001, 0x00);
      if (i == 60000) ppu_write(0x2003, uint8_t(frame));
      if (i == 60010) ppu_write(0x2004, uint8_t(frame * 9));
    }
    uint64_t h = ppu_state_hash(0);
    for (uint32_t p = 0; p < 256 * 240; p++) h = cyc_trace_mix(h, hw_frame_index[p]);
    for (uint8_t b : ppu.palette) h = cyc_trace_mix(h, b);
    for (uint8_t b : ppu.oam) h = cyc_trace_mix(h, b);
    hashes.push_back(h);
  }
  hw_isolated = 0;
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
  return hashes;
}

TEST_F(PpuStep, IdleFastPathMatchesTheFullRoad) { EXPECT_EQ(scripted_run(true), scripted_run(false)); }

// The same with a real program driving the ports through the CPU.
TEST(PpuFastPath, RomFramesMatchWithTheFastPathOff) {
  SKIP_WITHOUT_TESTROMS();
  const std::string path = testrom_path("nes-test-roms/sprite_hit_tests_2005.10.05/09.timing_basics.nes");
  std::vector<uint64_t> runs[2];
  for (int off = 0; off < 2; off++) {
    hw_road_keep_off(HW_ROAD_PPU_SPANS, off);
    ASSERT_TRUE(harness_load_file(path, false));
    harness_power_on(0, 2);
    for (int f = 0; f < 40; f++) {
      harness_run_frame();
      uint64_t h = cyc_trace_mix(ppu_state_hash(0), hw.cycles);
      for (uint32_t p = 0; p < 256 * 240; p++) h = cyc_trace_mix(h, hw_frame_index[p]);
      runs[off].push_back(h);
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
  EXPECT_EQ(runs[0], runs[1]);
}
}  // namespace
