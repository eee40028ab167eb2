// PPU register ports: $2002 read timing and VBlank suppression, the $2007 read buffer and palette reads,
// $2004 masking and refusal and the OAM data bus it shows during evaluation, write delays of
// $2005/$2006, the port latch decay, power-on contents, the field table, hash and dump. Dots are stepped by the test (register accesses run no clock ticks).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "hw/hw.h"

namespace {
class PpuPorts : public ::testing::Test {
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
  static void set_address(uint16_t a) {
    ppu_write(0x2006, uint8_t(a >> 8));
    ppu_write(0x2006, uint8_t(a));
    step(6);  // the copy into v lands a few dots later
  }
};

TEST_F(PpuPorts, StatusReadAroundTheVblankSet) {
  struct Case {
    uint16_t line, dot;  // position (after its half dot) at which the read starts
    uint8_t bit7;        // returned
    uint8_t flag_after;  // vblank a few dots later
  };
  const Case cases[] = {
      {240, 340, 0, 1},  // two dots early: reads clear, the flag still rises
      {241, 0, 0, 0},    // the dot before the set: reads clear and suppresses the flag
      {241, 1, 1, 0},    // after the set: reads it and clears it
  };
  for (const Case &c : cases) {
    SetUp();
    step_to(c.line, c.dot);
    const uint8_t r = ppu_read(0x2002);
    step(3);
    EXPECT_EQ(r >> 7, c.bit7) << c.line << "," << c.dot;
    EXPECT_EQ(ppu.vblank, c.flag_after) << c.line << "," << c.dot;
  }
}

TEST_F(PpuPorts, StatusReadResetsTheWriteToggle) {
  ppu_write(0x2006, 0x21);
  EXPECT_EQ(ppu.addr_latch, 1);
  (void)ppu_read(0x2002);
  EXPECT_EQ(ppu.addr_latch, 0);
}

TEST_F(PpuPorts, DataReadsGoThroughTheBufferExceptPalette) {
  set_address(0x2105);
  ppu_write(0x2007, 0x5A);
  step(8);
  ppu_write(0x2007, 0x6B);
  step(8);
  set_address(0x2105);
  (void)ppu_read(0x2007);  // stale buffer
  step(8);
  EXPECT_EQ(ppu_read(0x2007), 0x5A);
  step(8);
  EXPECT_EQ(ppu_read(0x2007), 0x6B);
  step(8);
  EXPECT_EQ(ppu.v, 0x2108);

  ppu.palette[1] = 0x2A;
  set_address(0x3F01);
  ppu.io_bus = 0xC0;
  EXPECT_EQ(ppu_read(0x2007), 0xC0 | 0x2A);  // at once, top bits from the latch
  step(8);
  ppu.greyscale = 1;
  set_address(0x3F01);
  ppu.io_bus = 0x40;
  EXPECT_EQ(ppu_read(0x2007), 0x40 | (0x2A & 0x30));
}

TEST_F(PpuPorts, PaletteWritesOfSpriteBackdropsGoToTheirMirrors) {
  set_address(0x3F10);
  ppu_write(0x2007, 0x3F + 0x40);  // stored as 6 bits
  step(8);
  EXPECT_EQ(ppu.palette[0x00], 0x3F);
  ppu_write(0x2007, 0x12);
  step(8);
  EXPECT_EQ(ppu.palette[0x11], 0x12);
  EXPECT_EQ(ppu.v, 0x3F12);
}

TEST_F(PpuPorts, Increment32AndChrRamWrites) {
  ppu_write(0x2000, 0x04);
  set_address(0x0010);
  ppu_write(0x2007, 0x99);
  step(8);
  EXPECT_EQ(hw_cart.chr_mem[0x10], 0x99);
  EXPECT_EQ(ppu.v, 0x0030);
}

TEST_F(PpuPorts, OamWritesMaskAttributesAndAreRefusedWhileRendering) {
  ppu_write(0x2003, 0x02);
  ppu_write(0x2004, 0xFF);
  EXPECT_EQ(ppu.oam[2], 0xE3);
  ppu_write(0x2004, 0xFF);
  EXPECT_EQ(ppu.oam[3], 0xFF);
  EXPECT_EQ(ppu.oam_addr, 4);
  ppu_write(0x2003, 0x03);
  EXPECT_EQ(ppu_read(0x2004), 0xFF);

  step_to(100, 10);
  ppu.show_bg = 1;
  ppu_write(0x2003, 0x05);
  const uint8_t before = ppu.oam[5];
  ppu_write(0x2004, 0x77);
  EXPECT_EQ(ppu.oam[5], before);
  EXPECT_EQ(ppu.oam_addr, 0x08);  // (5 + 4) with the low bits cleared
}

TEST_F(PpuPorts, ScrollAndAddressWritesLandAfterTheirDelays) {
  // Alignment 0: $2005 lands after 1 dot, the $2006 copy after 4.
  hw.data_bus = 0;
  ppu_write(0x2005, 0x7D);  // coarse X 15, fine X 5
  EXPECT_EQ(ppu.addr_latch, 0);
  step(1);
  EXPECT_EQ(ppu.addr_latch, 1);
  EXPECT_EQ(ppu.fine_x, 5);
  EXPECT_EQ(ppu.t & 0x1F, 15);
  ppu_write(0x2005, 0x5E);  // coarse Y 11, fine Y 6
  step(1);
  EXPECT_EQ(ppu.t, (6 << 12) | (11 << 5) | 15);

  ppu_write(0x2006, 0x23);
  ppu_write(0x2006, 0x45);
  EXPECT_EQ(ppu.t, 0x2345);
  step(3);
  EXPECT_NE(ppu.v, 0x2345);
  step(1);
  EXPECT_EQ(ppu.v, 0x2345);
}

TEST_F(PpuPorts, ControlWriteSetsFlagsAndNametableBits) {
  hw.data_bus = 0x02;
  ppu_write(0x2000, 0xBD);
  EXPECT_EQ(ppu.nmi_enable, 1);
  EXPECT_EQ(ppu.inc32, 1);
  EXPECT_EQ(ppu.sprite16, 1);
  EXPECT_EQ(ppu.sprite_table, 1);
  EXPECT_EQ(ppu.bg_table, 1);
  EXPECT_EQ(ppu.t & 0x0C00, 0x0400);
}

TEST_F(PpuPorts, PortLatchDecaysBitByBit) {
  ppu_write(0x2002, 0xFF);  // a write only sets the latch
  EXPECT_EQ(ppu_read(0x2000), 0xFF);
  step(int(PPU_IO_DECAY_DOTS / 2));
  ppu.vblank = 1;  // a status read refreshes bits 5-7 only
  EXPECT_EQ(ppu_read(0x2002), 0x80 | 0x1F);
  ppu.vblank = 0;
  step(int(PPU_IO_DECAY_DOTS - PPU_IO_DECAY_DOTS / 2) - 1);
  EXPECT_EQ(ppu_read(0x2001), 0x9F);
  step(1);
  EXPECT_EQ(ppu_read(0x2001), 0x80);  // bits 0-4 fell on their old schedule
  step(int(PPU_IO_DECAY_DOTS / 2));
  EXPECT_EQ(ppu_read(0x2001), 0x00);
}

TEST_F(PpuPorts, PowerOnContents) {
  const uint8_t palette[32] = {0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01,
                               0x20, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                               0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
  ppu_power_on();
  EXPECT_EQ(std::memcmp(ppu.palette, palette, 32), 0);
  const uint8_t first[8] = {0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F};
  EXPECT_EQ(std::memcmp(ppu.ciram, first, 8), 0);
  EXPECT_EQ(ppu.ciram[16], 0x0F);  // inverted in the next 16-byte group
  EXPECT_EQ(ppu.ciram[18], 0xF0);
  EXPECT_EQ(ppu.ciram[2048], 0x00);
  EXPECT_EQ(ppu.odd_frame, 1);
  EXPECT_EQ(ppu.oam2[31], 0xFF);
  EXPECT_EQ(ppu.io_decay_next, ~0ull);
  EXPECT_EQ(ppu.oam[0], 0x00);
}

TEST_F(PpuPorts, FieldTableHashAndDump) {
  ASSERT_EQ(ppu_field_count, 109u);
  EXPECT_STREQ(ppu_fields[0].name, "scanline");
  EXPECT_STREQ(ppu_fields[108].name, "color");
  for (uint32_t i = 1; i < ppu_field_count; i++) EXPECT_GT(ppu_fields[i].offset, ppu_fields[i - 1].offset);

  const uint64_t h = ppu_state_hash(7);
  ppu.io_decay_next = 12345;  // not part of the table
  EXPECT_EQ(ppu_state_hash(7), h);
  ppu.color[3] ^= 1;
  EXPECT_NE(ppu_state_hash(7), h);

  ppu.scanline = 0x0105;
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  ppu_state_dump(f);
  std::fclose(f);
  const std::string dump(buf, len);
  free(buf);
  EXPECT_EQ(dump.rfind("ppu.scanline 0501\n", 0), 0u);
  EXPECT_NE(dump.find("\nppu.io_decay_deadline " + std::string(64, '0') + " " + std::string(64, '0') + "\n"),
            std::string::npos);
  EXPECT_NE(dump.find("\nppu.color "), std::string::npos);
  EXPECT_EQ(dump.find("io_decay_next"), std::string::npos);
}
// OAM filled with entries out of range of every visible line, then `in_range` sprites at Y = 8 (lines
// 9-16), X = $FF; rendering switched on during the VBlank before line 10.
void render_with_sprites(int in_range) {
  for (int i = 0; i < 256; i++) ppu.oam[i] = uint8_t((i & 3) == 0 ? 0xF0 | (i >> 2 & 15) : i);
  for (int k = 0; k < in_range; k++) {
    ppu.oam[4 * k] = 8;
    ppu.oam[4 * k + 3] = 0xFF;
  }
  do {
    ppu_dot();
    ppu_half_dot();
  } while (!(ppu.scanline == 241 && ppu.dot == 10));
  ppu_write(0x2001, 0x18);
}

TEST_F(PpuPorts, OamDataReadsTheByteOfTheDotTheReadEndsIn) {
  render_with_sprites(0);
  step_to(10, 67);  // dot 65 read OAM[0], dot 66 moved the address on, dot 67 read OAM[4]
  EXPECT_EQ(ppu_read(0x2004), ppu.oam[4]);
  step();  // the even dot keeps the byte on the bus while secondary OAM takes it
  EXPECT_EQ(ppu_read(0x2004), ppu.oam[4]);
}

TEST_F(PpuPorts, EvenDotsReadSecondaryOamOnceItIsFull) {
  render_with_sprites(8);
  step_to(10, 129);  // eight sprites copied by dot 128: secondary OAM full; dot 129 read OAM[32]
  EXPECT_EQ(ppu_read(0x2004), ppu.oam[32]);
  step();
  EXPECT_EQ(ppu.oam2_full, 1);
  EXPECT_EQ(ppu_read(0x2004), ppu.oam2[ppu.oam2_addr]);
  EXPECT_EQ(ppu_read(0x2004), 8);  // the first sprite's Y
}

TEST_F(PpuPorts, NinthSpriteHasItsOtherBytesReadBeforeTheSearchStops) {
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

TEST_F(PpuPorts, SpriteFlagsReachStatusAtTheStartOfTheNextDot) {
  render_with_sprites(0);
  ppu.s0hit_pending2 = 1;
  ppu.overflow = 1;
  ppu_half_dot();  // the hit lands in the middle of a dot: not reported yet
  EXPECT_EQ(ppu_read(0x2002) & 0x60, 0);
  ppu_dot();  // both flags reported from the next dot on
  EXPECT_EQ(ppu_read(0x2002) & 0x60, 0x60);
}

// Rendering switched off during the secondary-OAM clear leaves a row of OAM to be overwritten with row
// 0 once rendering runs again; switched back on before the frame's rendering is over, nothing is
// overwritten. The same at every CPU/PPU alignment.
TEST_F(PpuPorts, RenderingOffMidLineCorruptsARowUnlessOnAgainWithinTheFrame) {
  struct Case {
    const char *what;
    uint16_t on_line, on_dot;  // where rendering is switched on again
    bool corrupts;
  };
  const Case cases[] = {{"on again at line 110", 110, 30, false}, {"on again in vblank", 241, 20, true}};
  for (uint32_t align = 0; align < 4; align++) {
    for (const Case &c : cases) {
      cyc_power_on(align);
      hw_isolated = 1;
      render_with_sprites(0);
      step_to(100, 20);
      ppu_write(0x2001, 0x00);
      const std::vector<uint8_t> before(ppu.oam, ppu.oam + 256);
      step_to(c.on_line, c.on_dot);
      ppu_write(0x2001, 0x18);
      step(4);
      EXPECT_EQ(std::vector<uint8_t>(ppu.oam, ppu.oam + 256), before) << c.what << ": not at once, align " << align;
      step_to(0, 10);
      int changed_rows = 0, copied_rows = 0;
      for (int row = 1; row < 32; row++) {
        if (std::memcmp(ppu.oam + row * 8, before.data() + row * 8, 8) == 0) continue;
        changed_rows++;
        if (std::memcmp(ppu.oam + row * 8, before.data(), 8) == 0) copied_rows++;
      }
      EXPECT_EQ(changed_rows, c.corrupts ? 1 : 0) << c.what << ", align " << align;
      EXPECT_EQ(copied_rows, changed_rows) << c.what << ": row 0 is what is copied, align " << align;
    }
  }
}
}  // namespace
