// The OAM data bus during sprite evaluation as $2004 shows it, the walk after the ninth in-range
// sprite, and the dot at which $2002 shows the sprite flags. Dots are stepped by the test (register
// accesses run no clock ticks); nothing here reads the public test ROMs.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "hw/hw.h"

namespace {
class PpuOamBus : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::vector<uint8_t> img = [] {
      std::vector<uint8_t> v(16 + 16384, 0);  // NROM with 8 KB CHR RAM
      std::memcpy(v.data(), "NES\x1A", 4);
      v[4] = 1;
      return v;
    }();
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    cyc_power_on(0);
    hw_isolated = 1;
  }
  void TearDown() override { hw_isolated = 0; }
  static void step(int n = 1) {
    for (int i = 0; i < n; i++) {
      ppu_dot();
      ppu_half_dot();
    }
  }
  static void step_to(uint16_t line, uint16_t dot) {
    do step();
    while (!(ppu.scanline == line && ppu.dot == dot));
  }
  // OAM filled with entries out of range of every visible line, then `in_range` sprites at Y = 8 (lines
  // 9-16), X = $FF; rendering switched on during the VBlank before line 10.
  static void render_with_sprites(int in_range) {
    for (int i = 0; i < 256; i++) ppu.oam[i] = uint8_t((i & 3) == 0 ? 0xF0 | (i >> 2 & 15) : i);
    for (int k = 0; k < in_range; k++) {
      ppu.oam[4 * k] = 8;
      ppu.oam[4 * k + 3] = 0xFF;
    }
    step_to(241, 10);
    ppu_write(0x2001, 0x18);
    step_to(10, 60);
  }
};

TEST_F(PpuOamBus, OamDataReadsTheByteOfTheDotTheReadEndsIn) {
  render_with_sprites(0);
  step_to(10, 67);  // dot 65 read OAM[0], dot 66 moved the address on, dot 67 read OAM[4]
  EXPECT_EQ(ppu_read(0x2004), ppu.oam[4]);
  step();  // the even dot keeps the byte on the bus while secondary OAM takes it
  EXPECT_EQ(ppu_read(0x2004), ppu.oam[4]);
}

TEST_F(PpuOamBus, EvenDotsReadSecondaryOamOnceItIsFull) {
  render_with_sprites(8);
  step_to(10, 129);  // eight sprites copied by dot 128: secondary OAM full; dot 129 read OAM[32]
  EXPECT_EQ(ppu_read(0x2004), ppu.oam[32]);
  step();
  EXPECT_EQ(ppu.oam2_full, 1);
  EXPECT_EQ(ppu_read(0x2004), ppu.oam2[ppu.oam2_addr]);
  EXPECT_EQ(ppu_read(0x2004), 8);  // the first sprite's Y
}

TEST_F(PpuOamBus, NinthSpriteHasItsOtherBytesReadBeforeTheSearchStops) {
  render_with_sprites(9);
  // Dot 130 finds the ninth sprite (OAM[32]) in range; its tile, attribute and X bytes follow one by
  // one (its X, $FF, is out of range: on to the next entry start), then the search walks by 4.
  const struct {
    uint16_t dot;
    uint8_t oam_addr;
  } steps[] = {{130, 33}, {132, 34}, {134, 35}, {136, 36}, {138, 40}, {140, 44}};
  for (const auto &s : steps) {
    step_to(10, s.dot);
    EXPECT_EQ(ppu.oam_addr, s.oam_addr) << "dot " << s.dot;
  }
  EXPECT_EQ(ppu.overflow, 1);
}

TEST_F(PpuOamBus, SpriteFlagsReachStatusAtTheStartOfTheNextDot) {
  render_with_sprites(0);
  ppu.s0hit_pending2 = 1;
  ppu.overflow = 1;
  ppu_half_dot();  // the hit lands in the middle of a dot: not reported yet
  EXPECT_EQ(ppu_read(0x2002) & 0x60, 0);
  ppu_dot();  // both flags reported from the next dot on
  EXPECT_EQ(ppu_read(0x2002) & 0x60, 0x60);
}
}  // namespace
