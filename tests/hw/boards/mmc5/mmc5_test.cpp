// MMC5 through the CPU bus and the PPU's board interface: PRG modes and the RAM-bank rule, RAM
// protection, both CHR register sets, expansion RAM in its four modes, nametable quarters with
// fill mode, extended attributes and the split fed by PPU reads, the timer, multiplier and PCM.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "images.h"

namespace {

using Slots = std::array<uint32_t, 8>;

struct Step {
  uint16_t address;
  uint8_t value;
};

constexpr uint32_t RAM = HW_SLOT_WRAM, OPEN = HW_SLOT_OPEN_BUS;
constexpr uint32_t K = 1024;

uint32_t rom(uint32_t bank4) { return bank4 * 4096; }

uint8_t bus_read(uint16_t address, uint8_t open_bus = 0x5A) {
  hw.data_bus = open_bus;
  return hw_bus_read(address);
}

void writes(const std::vector<Step> &steps) {
  for (const Step &s : steps) hw_bus_write(s.address, s.value);
}

struct PrgCase {
  const char *name;
  ImageSpec spec;
  std::vector<Step> steps;
  Slots prg;
};

// 256 KB PRG (64 units of 4 KB), 128 KB CHR; iNES gives MMC5 64 KB of work RAM.
ImageSpec big() { return ines_spec(5, 16, 16); }

const std::vector<PrgCase> &prg_cases() {
  static const std::vector<PrgCase> t = {
      {"power_on_mode3", big(), {}, {rom(0), rom(1), rom(2), rom(3), rom(4), rom(5), rom(62), rom(63)}},
      {"mode0_32k", big(), {{0x5100, 0}, {0x5117, 0x87}},
       {rom(8), rom(9), rom(10), rom(11), rom(12), rom(13), rom(14), rom(15)}},
      {"mode1_rom", big(), {{0x5100, 1}, {0x5115, 0x85}, {0x5117, 0x8B}},
       {rom(8), rom(9), rom(10), rom(11), rom(20), rom(21), rom(22), rom(23)}},
      {"mode1_ram_low_half", big(), {{0x5100, 1}, {0x5115, 0x01}, {0x5117, 0x03}},
       {RAM | 0, RAM | 4 * K, RAM | 8 * K, RAM | 12 * K, rom(4), rom(5), rom(6), rom(7)}},
      {"mode2", big(), {{0x5100, 2}, {0x5115, 0x83}, {0x5116, 0x02}, {0x5117, 0x07}},
       {rom(4), rom(5), rom(6), rom(7), RAM | 16 * K, RAM | 20 * K, rom(14), rom(15)}},
      {"mode3_mixed", big(), {{0x5114, 0x03}, {0x5115, 0x90}, {0x5116, 0x85}, {0x5117, 0x01}},
       {RAM | 24 * K, RAM | 28 * K, rom(32), rom(33), rom(10), rom(11), rom(2), rom(3)}},
      {"ram_bank_wraps_64k", big(), {{0x5114, 0x09}},
       {RAM | 8 * K, RAM | 12 * K, rom(2), rom(3), rom(4), rom(5), rom(62), rom(63)}},
      {"ram_8k_bit2_open", nes2_spec(5, 0, 16, 16, 0x07), {{0x5114, 0x04}, {0x5115, 0x00}},
       {OPEN, OPEN, RAM | 0, RAM | 4 * K, rom(4), rom(5), rom(62), rom(63)}},
      {"ram_16k_bit2_upper", nes2_spec(5, 0, 16, 16, 0x08), {{0x5114, 0x04}, {0x5115, 0x03}},
       {RAM | 8 * K, RAM | 12 * K, RAM | 0, RAM | 4 * K, rom(4), rom(5), rom(62), rom(63)}},
      {"ram_32k", nes2_spec(5, 0, 16, 16, 0x09), {{0x5114, 0x02}, {0x5115, 0x05}},
       {RAM | 16 * K, RAM | 20 * K, OPEN, OPEN, rom(4), rom(5), rom(62), rom(63)}},
      {"ram_volatile_and_battery", nes2_spec(5, 0, 16, 16, 0x77), {{0x5114, 0x00}, {0x5115, 0x04}, {0x5116, 0x01}},
       {RAM | 8 * K, RAM | 12 * K, RAM | 0, RAM | 4 * K, RAM | 8 * K, RAM | 12 * K, rom(62), rom(63)}},
      {"no_ram_open_bus", nes2_spec(5, 0, 16, 16, 0x00), {{0x5114, 0x00}},
       {OPEN, OPEN, rom(2), rom(3), rom(4), rom(5), rom(62), rom(63)}},
  };
  return t;
}

class Mmc5Prg : public testing::TestWithParam<size_t> {};

TEST_P(Mmc5Prg, SlotsFollowModeAndRegisters) {
  const PrgCase &c = prg_cases()[GetParam()];
  ASSERT_TRUE(load_and_power_on(c.spec)) << c.name;
  writes(c.steps);
  for (int i = 0; i < 8; i++) EXPECT_EQ(hw_cart.prg_off[i], c.prg[i]) << c.name << " slot " << i;
  // The bus reads ROM slots as their bank number (the image's pattern).
  for (int i = 0; i < 8; i++) {
    const uint16_t a = uint16_t(0x8000 + i * 0x1000);
    if (c.prg[i] == OPEN) {
      EXPECT_EQ(bus_read(a, 0x5A), 0x5A) << c.name;
    } else if (c.prg[i] < OPEN) {
      EXPECT_EQ(bus_read(a), (c.prg[i] >> 12) & 0xFF) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Mmc5Prg, testing::Range<size_t>(0, prg_cases().size()),
                         [](const auto &info) { return std::string(prg_cases()[info.param].name); });

TEST(Mmc5Ram, WritesNeedProtectTwoAndOne) {
  struct Row {
    uint8_t p1, p2;
    bool writable;
  };
  const Row rows[] = {{2, 1, true}, {1, 2, false}, {2, 2, false}, {3, 1, false}, {0, 0, false}, {6, 5, true}};
  for (const Row &r : rows) {
    ASSERT_TRUE(load_and_power_on(big()));
    writes({{0x5113, 0x02}, {0x5114, 0x03}, {0x5102, r.p1}, {0x5103, r.p2}, {0x6010, 0xA5}, {0x8010, 0x3C}});
    EXPECT_EQ(bus_read(0x6010) == 0xA5, r.writable) << int(r.p1) << "," << int(r.p2);
    EXPECT_EQ(hw_cart.wram[16 * K + 0x10] == 0xA5, r.writable);
    uint8_t peeked = 0;  // debug reads follow the $5113 bank
    EXPECT_TRUE(cyc_debug_peek(0x6010, &peeked));
    EXPECT_EQ(peeked, hw_cart.wram[16 * K + 0x10]);
    EXPECT_EQ(bus_read(0x8010) == 0x3C, r.writable);
    EXPECT_EQ(hw_cart.wram[24 * K + 0x10] == 0x3C, r.writable);
    // A ROM slot never takes the write.
    hw_bus_write(0xE000, 0x11);
    EXPECT_EQ(bus_read(0xE000), 62);
  }
  // $6000 follows the RAM-bank rule too: open bus where the rule says so.
  ASSERT_TRUE(load_and_power_on(nes2_spec(5, 0, 16, 16, 0x07)));
  writes({{0x5113, 0x04}});
  EXPECT_EQ(bus_read(0x6000, 0x77), 0x77);
}

struct ChrCase {
  const char *name;
  std::vector<Step> steps;
  Slots banks;  // 1 KB bank of each pattern slot outside rendering
};

const std::vector<ChrCase> &chr_cases() {
  static const std::vector<ChrCase> t = {
      {"power_on_first_8k", {}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"mode0_8k", {{0x5101, 0}, {0x5127, 3}}, {24, 25, 26, 27, 28, 29, 30, 31}},
      {"mode1_4k", {{0x5101, 1}, {0x5123, 2}, {0x5127, 5}}, {8, 9, 10, 11, 20, 21, 22, 23}},
      {"mode2_2k", {{0x5101, 2}, {0x5121, 1}, {0x5123, 2}, {0x5125, 3}, {0x5127, 4}}, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"mode3_1k",
       {{0x5101, 3}, {0x5120, 10}, {0x5121, 11}, {0x5122, 12}, {0x5123, 13}, {0x5124, 14}, {0x5125, 15}, {0x5126, 16},
        {0x5127, 17}},
       {10, 11, 12, 13, 14, 15, 16, 17}},
      {"8x16_last_written_b",
       {{0x2000, 0x20}, {0x5101, 3}, {0x5127, 17}, {0x5128, 40}, {0x5129, 41}, {0x512A, 42}, {0x512B, 43}},
       {40, 41, 42, 43, 40, 41, 42, 43}},
      {"8x16_last_written_a",
       {{0x2000, 0x20}, {0x5101, 3}, {0x5128, 40}, {0x5129, 41}, {0x512A, 42}, {0x512B, 43}, {0x5127, 17}},
       {0, 0, 0, 0, 0, 0, 0, 17}},
      {"8x8_ignores_b", {{0x5101, 3}, {0x5127, 17}, {0x5128, 40}}, {0, 0, 0, 0, 0, 0, 0, 17}},
      {"8x16_b_in_4k_mode", {{0x2000, 0x20}, {0x5101, 1}, {0x512B, 6}}, {24, 25, 26, 27, 24, 25, 26, 27}},
  };
  return t;
}

class Mmc5Chr : public testing::TestWithParam<size_t> {};

TEST_P(Mmc5Chr, PatternIndexFollowsTheRegisterSet) {
  const ChrCase &c = chr_cases()[GetParam()];
  ASSERT_TRUE(load_and_power_on(big())) << c.name;
  writes(c.steps);
  for (uint32_t s = 0; s < 8; s++) {
    const uint32_t i = hw_cart_mmc5_chr_index(uint16_t(s * 0x400 + 0x123));
    EXPECT_EQ(i / K, c.banks[s]) << c.name << " slot " << s;
    EXPECT_EQ(i % K, 0x123u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, Mmc5Chr, testing::Range<size_t>(0, chr_cases().size()),
                         [](const auto &info) { return std::string(chr_cases()[info.param].name); });

TEST(Mmc5Chr, UpperBitsAreStoredPreShifted) {
  ASSERT_TRUE(load_and_power_on(big()));
  writes({{0x5101, 3}, {0x5130, 1}, {0x5120, 5}, {0x5101, 1}, {0x5130, 0}, {0x5123, 3}});
  EXPECT_EQ(hw_cart.mmc5.m5_chr[0], 256 + 5);
  EXPECT_EQ(hw_cart.mmc5.m5_chr[3], (3 << 2) | 1);
}

TEST(Mmc5Exram, FourModesFromTheCpu) {
  struct Row {
    uint8_t mode, in_frame;
    uint8_t stored;  // byte in expansion RAM after writing $77 over $11
    uint8_t read;    // what $5C10 reads with open bus $5A
  };
  const Row rows[] = {{0, 0, 0x00, 0x5A}, {0, 1, 0x77, 0x5A}, {1, 0, 0x00, 0x5A}, {1, 1, 0x77, 0x5A},
                      {2, 0, 0x77, 0x77}, {2, 1, 0x77, 0x77}, {3, 0, 0x11, 0x11}, {3, 1, 0x11, 0x11}};
  for (const Row &r : rows) {
    ASSERT_TRUE(load_and_power_on(big()));
    EXPECT_EQ(hw_cart.mmc5.m5_exram_mode, 3);
    hw_bus_write(0x5104, r.mode);
    hw_cart.exram[0x10] = 0x11;
    hw_cart.mmc5.m5_scan[5] = r.in_frame;
    hw_bus_write(0x5C10, 0x77);
    EXPECT_EQ(hw_cart.exram[0x10], r.stored) << "mode " << int(r.mode) << " in frame " << int(r.in_frame);
    EXPECT_EQ(bus_read(0x5C10), r.read) << "mode " << int(r.mode);
  }
}

// A PPU read as the PPU makes it: the read strobe ends after the access.
uint8_t ppu_nt(uint16_t a) {
  uint8_t v = 0xEE;
  EXPECT_NE(hw_cart_nt_read(a, 1, &v), 0);
  hw_cart_ppu_rd(0);
  return v;
}
uint32_t ppu_chr(uint16_t a) {
  const uint32_t i = hw_cart_mmc5_chr_index(a);
  hw_cart_chr_read(a);
  hw_cart_ppu_rd(0);
  return i;
}

TEST(Mmc5Nametables, QuartersAndFillMode) {
  ASSERT_TRUE(load_and_power_on(big()));
  writes({{0x5104, 0}, {0x5105, 0xE4}, {0x5106, 0x42}, {0x5107, 0x02}});
  for (uint16_t q = 0; q < 4; q++) EXPECT_NE(hw_cart_nt_write(uint16_t(0x2005 + q * 0x400), uint8_t(0x60 + q)), 0);
  EXPECT_EQ(ppu.ciram[0x005], 0x60);
  EXPECT_EQ(ppu.ciram[0x405], 0x61);
  EXPECT_EQ(hw_cart.exram[0x005], 0x62);
  EXPECT_EQ(ppu_nt(0x2005), 0x60);
  EXPECT_EQ(ppu_nt(0x2405), 0x61);
  EXPECT_EQ(ppu_nt(0x2805), 0x62);
  EXPECT_EQ(ppu_nt(0x2C05), 0x42);  // fill tile; the write was dropped
  EXPECT_EQ(ppu_nt(0x2FC5), 0xAA);  // fill attribute 2 in every quadrant
  EXPECT_EQ(ppu_nt(0x3405), 0x61);  // $3000-$3EFF mirrors the quarters
  // Expansion RAM as a nametable reads 0 once it is plain RAM.
  hw_bus_write(0x5104, 2);
  EXPECT_EQ(ppu_nt(0x2805), 0x00);
  hw_cart_nt_write(0x2806, 0x99);
  EXPECT_EQ(hw_cart.exram[0x006], 0x00);
  // An address-only cycle leaves the bus byte.
  uint8_t v = 0xEE;
  EXPECT_NE(hw_cart_nt_read(0x2005, 0, &v), 0);
  EXPECT_EQ(v, 0xEE);
}

// Rendering on and three equal nametable reads: the line detector is in the frame at line 0 and
// has just counted fetch 1 (the attribute read of the line's third tile).
void enter_frame() {
  hw_bus_write(0x2001, 0x18);
  for (int i = 0; i < 3; i++) ppu_nt(0x2000);
  ppu_nt(0x23C0);
  ASSERT_EQ(hw_cart.mmc5.m5_scan[5], 1);
  ASSERT_EQ(hw_cart.mmc5.m5_scan[10], 1);
  ppu_chr(0x0000);
  ppu_chr(0x0008);
}

TEST(Mmc5Nametables, ExtendedAttributesFromExpansionRam) {
  ASSERT_TRUE(load_and_power_on(big()));
  writes({{0x5104, 1}, {0x5105, 0x00}, {0x5130, 0}});
  hw_cart.exram[0x003] = 0xC5;  // palette 3, 4 KB CHR bank 5
  ppu.ciram[0x003] = 0x21;
  enter_frame();
  EXPECT_EQ(ppu_nt(0x2003), 0x21);  // the tile number still comes from the nametable
  EXPECT_EQ(ppu_nt(0x23C0), 0xFF);  // palette 3 for every quadrant
  EXPECT_EQ(ppu_chr(0x1214) / K, 5u * 4 + 0);
  EXPECT_EQ(ppu_chr(0x121C) / K, 5u * 4 + 0);
  // A sprite fetch is not a background fetch: the CHR registers apply again.
  hw_cart.mmc5.m5_scan[10] = 127;
  ppu_nt(0x2000);
  EXPECT_EQ(hw_cart.mmc5.m5_scan[12], 0);
  EXPECT_EQ(ppu_chr(0x1214) / K, 4u);
}

TEST(Mmc5Split, LeftColumnsFromExpansionRam) {
  ASSERT_TRUE(load_and_power_on(big()));
  writes({{0x5104, 0}, {0x5105, 0x00}, {0x5200, 0x80 | 4}, {0x5201, 0}, {0x5202, 3}});
  hw_cart.exram[3] = 0x33;      // split row 0, column 3
  hw_cart.exram[0x3C0] = 0x0C;  // row 0, columns 2-3: palette 3
  ppu.ciram[0x004] = 0x44;
  enter_frame();
  // The next tile is column 3 (fetch 4): inside the split of columns 0-3.
  EXPECT_EQ(ppu_nt(0x2003), 0x33);
  EXPECT_EQ(hw_cart.mmc5.m5_split_active, 1);
  EXPECT_EQ(ppu_nt(0x23C0), 0xFF);
  EXPECT_EQ(ppu_chr(0x0330) / K, 3u * 4);
  ppu_chr(0x0338);
  // Column 4 is outside it: the nametable answers.
  EXPECT_EQ(ppu_nt(0x2004), 0x44);
  EXPECT_EQ(hw_cart.mmc5.m5_split_active, 0);
  EXPECT_EQ(ppu_chr(0x0440) / K, 1u);
  ppu_nt(0x23C1);
  ppu_chr(0x0000);
  ppu_chr(0x0008);
  // Right-side split (bit 6): column 5 is in it.
  hw_bus_write(0x5200, 0xC0 | 4);
  hw_cart.exram[5] = 0x55;
  EXPECT_EQ(ppu_nt(0x2005), 0x55);
}

TEST(Mmc5Detector, RenderingOffAndReadsOfStatus) {
  ASSERT_TRUE(load_and_power_on(big()));
  // Three equal reads with rendering off: no background fetch.
  for (int i = 0; i < 3; i++) ppu_nt(0x2000);
  EXPECT_EQ(hw_cart.mmc5.m5_scan[12], 0);
  enter_frame();
  hw_cart.mmc5.m5_scan[4] = 1;
  EXPECT_EQ(bus_read(0x5204), 0xC0);
  EXPECT_EQ(bus_read(0x5204), 0x40);  // the read cleared pending, not the frame
  // The NMI vector fetch ends the frame.
  bus_read(0xFFFA);
  EXPECT_EQ(bus_read(0x5204), 0x00);
  // Three CPU cycles without a PPU read end it too.
  enter_frame();
  ppu.rd = 0;
  for (int i = 0; i < 2; i++) hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart.mmc5.m5_scan[5], 1);
  hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart.mmc5.m5_scan[5], 0);
}

TEST(Mmc5Timer, CountsCpuCyclesFromTheCycleAfterTheWrite) {
  ASSERT_TRUE(load_and_power_on(big()));
  hw_bus_write(0x520A, 0);
  hw_bus_write(0x5209, 10);
  EXPECT_EQ(hw_cart_irq(), 0);
  for (int n = 1; n <= 11; n++) {
    hw.cycles++;
    hw_cart_cpu_clock();
    EXPECT_EQ(hw_cart_irq(), n == 11 ? 1 : 0) << "cycle " << n;
  }
  EXPECT_EQ(bus_read(0x5209), 0x80);
  EXPECT_EQ(hw_cart_irq(), 0);
  EXPECT_EQ(bus_read(0x5209), 0x00);
  // Writing only the high byte does not start it.
  hw_bus_write(0x520A, 1);
  for (int n = 0; n < 300; n++) hw_cart_cpu_clock();
  EXPECT_EQ(hw_cart.mmc5.m5_timer, 0x100);
}

TEST(Mmc5Registers, MultiplierStatusAndPcm) {
  ASSERT_TRUE(load_and_power_on(big()));
  const uint8_t pairs[][2] = {{200, 100}, {255, 255}, {0, 7}, {16, 16}};
  for (const auto &p : pairs) {
    writes({{0x5205, p[0]}, {0x5206, p[1]}});
    const unsigned product = p[0] * p[1];
    EXPECT_EQ(bus_read(0x5205), product & 0xFF);
    EXPECT_EQ(bus_read(0x5206), product >> 8);
  }
  writes({{0x5207, 0x40}, {0x5208, 0xC0}});
  EXPECT_EQ(bus_read(0x5208, 0x2F), 0x80 | 0x2F);
  // Pulse lengths in $5015.
  writes({{0x5015, 0x03}, {0x5003, 0x08}, {0x5007, 0x08}});
  EXPECT_EQ(bus_read(0x5015), 0x03);
  hw_bus_write(0x5015, 0x02);
  EXPECT_EQ(bus_read(0x5015), 0x02);
  // PCM write mode: a zero write raises the PCM IRQ (seen while $5010 bit 7 is set).
  writes({{0x5010, 0x80}, {0x5011, 0x40}});
  EXPECT_EQ(hw_cart.mmc5.m5_pcm_level, 0x40);
  EXPECT_EQ(hw_cart_irq(), 0);
  hw_bus_write(0x5011, 0x00);
  EXPECT_EQ(hw_cart.mmc5.m5_pcm_level, 0x40);
  EXPECT_EQ(hw_cart_irq(), 1);
  EXPECT_EQ(bus_read(0x5010), 0x81);
  EXPECT_EQ(hw_cart_irq(), 0);
  // Read mode: reads of $8000-$BFFF feed the level.
  hw_bus_write(0x5010, 0x01);
  bus_read(0x9000);
  EXPECT_EQ(hw_cart.mmc5.m5_pcm_level, 1);  // the ROM byte there is its bank number
  bus_read(0xC000);
  EXPECT_EQ(hw_cart.mmc5.m5_pcm_level, 1);
}

// The board clock only counts the sound part's cycles; a catch-up runs them all at once (frame
// divider clock by clock, timers in closed form). Against the same script caught up after every
// cycle (the single step), with register writes and $5015 reads between spans of up to 40,000
// cycles: the whole block must agree wherever it is looked at.
TEST(Mmc5SoundOwed, CatchUpMatchesStepByStep) {
  struct Event {
    uint32_t cycles;  // board clocks before it
    uint16_t address;
    uint8_t value;
  };
  std::mt19937 rng(5015);
  std::vector<Event> script;
  const uint16_t regs[] = {0x5000, 0x5002, 0x5003, 0x5004, 0x5006, 0x5007, 0x5015, 0x5015};
  for (int i = 0; i < 160; i++) {
    const uint32_t span = (rng() & 3) == 0 ? rng() % 40000 : rng() % 300;
    uint16_t a = regs[rng() % 8];
    uint8_t v = uint8_t(rng());
    if ((a & 3) == 2 && (rng() & 1)) v &= 3;  // short periods too: a reload every few cycles
    // Mostly short lengths that count (halt clear), so that they run out inside the owed spans.
    if ((a & 3) == 0 && (rng() & 3)) v &= uint8_t(~0x20);
    if ((a & 3) == 3 && (rng() & 1)) v = uint8_t((v & 7) | (3 + 2 * (rng() % 4)) << 3);
    if (a == 0x5015 && (rng() & 1)) a = 0x0015;  // a read of $5015 in place of the write
    if (span > 1000 && (rng() & 1)) a = 0x0015;  // and after long spans
    script.push_back({span, a, v});
  }
  const auto run = [&](bool step_by_step) {
    std::vector<std::vector<uint8_t>> seen;
    EXPECT_TRUE(load_and_power_on(big()));
    const auto look = [&] {
      hw_cart_sync();
      const uint8_t *b = reinterpret_cast<const uint8_t *>(&hw_cart.mmc5);
      seen.emplace_back(b, b + sizeof hw_cart.mmc5);
    };
    for (const Event &e : script) {
      for (uint32_t c = 0; c < e.cycles; c++) {
        hw_cart_cpu_clock();
        if (step_by_step) hw_cart_sync();
      }
      if (e.address == 0x0015)
        seen.push_back({bus_read(0x5015)});
      else
        hw_bus_write(e.address, e.value);
      if (e.cycles > 1000) look();
    }
    look();
    return seen;
  };
  const auto reference = run(true);
  const auto owed = run(false);
  ASSERT_EQ(reference.size(), owed.size());
  for (size_t i = 0; i < reference.size(); i++) EXPECT_EQ(reference[i], owed[i]) << "look " << i;
}

TEST(Mmc5State, BlockIsHashedAndReset) {
  ASSERT_TRUE(load_and_power_on(big()));
  const uint64_t h0 = hw_cart_state_hash(1);
  hw_bus_write(0x5206, 3);
  EXPECT_NE(hw_cart_state_hash(1), h0);
  hw_cart.mmc5.m5_pcm_level = 9;  // the block's last byte enters the hash too
  const uint64_t h1 = hw_cart_state_hash(1);
  hw_cart.mmc5.m5_pcm_level = 255;
  EXPECT_NE(hw_cart_state_hash(1), h1);
  cyc_power_on(0);
  EXPECT_EQ(hw_cart_state_hash(1), h0);
}

}  // namespace
