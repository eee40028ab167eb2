// ASIC boards (MMC2/MMC4, Sunsoft-3/4/FME-7, Namco 163/175/340, Jaleco SS88006, Irem G-101/H3001,
// Taito X1-005/X1-017, Bandai FCG): decode tables of register writes through the CPU bus and the
// slots and mirroring they leave, then each board's latches, IRQ counters and RAM protection.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "board_carts.h"
#include "harness.h"
#include "hw/hw.h"
#include "images.h"

namespace {

using Banks = std::array<uint32_t, 8>;

// Turns four 8 KB bank numbers into the eight 4 KB units the PRG slots are compared in. P8(0, 13,
// 14, 15) gives 0, 1, 26, 27, 28, 29, 30, 31.
Banks P8(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return {2 * a, 2 * a + 1, 2 * b, 2 * b + 1, 2 * c, 2 * c + 1, 2 * d, 2 * d + 1};
}
// A 16 KB bank is two consecutive 8 KB banks, so P16(0, 7) becomes P8(0, 1, 14, 15), or 4 KB units
// 0-3 and 28-31.
Banks P16(uint32_t a, uint32_t b) { return P8(2 * a, 2 * a + 1, 2 * b, 2 * b + 1); }
// CHR slots are compared in 1 KB units, so 1 KB bank numbers pass through unscaled.
Banks C1(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g, uint32_t h) {
  return {a, b, c, d, e, f, g, h};
}
// Borrows the PRG doubling because the ratio is the same: a 2 KB bank is two 1 KB units. C2(3, 1,
// 2, 9) gives 6, 7, 2, 3, 4, 5, 18, 19.
Banks C2(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return P8(a, b, c, d); }
// A 4 KB bank is four 1 KB units, the ratio P16 has between 16 KB and 4 KB. C4(2, 4) gives 8-11
// and 16-19.
Banks C4(uint32_t a, uint32_t b) { return P16(a, b); }
// The first 8 KB in linear order, expected on boards that power on with CHR laid out straight and
// on the rows with CHR RAM.
const Banks C0 = {0, 1, 2, 3, 4, 5, 6, 7};

// Mirroring value for rows that make no claim about it; the table test then skips the check. The
// real codes are 0 horizontal, 1 vertical, 2 and 3 the two one-screen pages.
constexpr int KEEP = -1;

// One CPU write. Order within a row matters, since a later write to the same register replaces the
// earlier one.
struct Step {
  uint16_t address;
  uint8_t value;
};

// One table row: power on the image, apply the steps in order, then expect these slots. prg holds
// 4 KB units and chr 1 KB units, so fill them through the P and C helpers above.
struct BoardCase {
  const char *name;
  ImageSpec spec;
  std::vector<Step> steps;
  Banks prg, chr;
  int mirroring;
};

// FME-7 command / parameter pair.
std::vector<Step> fme7(uint8_t command, uint8_t value) { return {{0x8000, command}, {0xA000, value}}; }

// Flattens the groups in the order given, which keeps each FME-7 command directly ahead of its
// parameter.
std::vector<Step> join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Built on the first call and returned by reference, so a row index means the same row in the test
// body and in the name function.
const std::vector<BoardCase> &cases() {
  // Sizes in the specs are 16 KB PRG units and 8 KB CHR units, so (9, 8, 16) has sixteen 8 KB PRG
  // banks, the last being 15, and 128 CHR banks of 1 KB. Values beyond the ROM wrap: $DF on
  // namco163_chr is 223, and 223 - 128 = 95. Jaleco registers take a nibble per write: 4 then 1 at
  // $A000/$A001 make $14 = 20. Mapper 552 reads the six PRG bits in reverse, so $10 selects bank 2
  // and $08 bank 4, while mapper 82 drops the two low bits, so $0C selects 3.
  static const std::vector<BoardCase> table = {
      {"mmc2_power_on", ines_spec(9, 8, 16), {}, P8(0, 13, 14, 15), C4(0, 0), 0},
      {"mmc2_prg_8k", ines_spec(9, 8, 16), {{0xA000, 0x13}}, P8(3, 13, 14, 15), C4(0, 0), KEEP},
      {"mmc2_chr_by_latches", ines_spec(9, 8, 16), {{0xB000, 1}, {0xC000, 2}, {0xD000, 3}, {0xE000, 0x24}},
       P8(0, 13, 14, 15), C4(2, 4), KEEP},
      {"mmc2_mirroring", ines_spec(9, 8, 16), {{0xF000, 1}}, P8(0, 13, 14, 15), C4(0, 0), 0},
      {"mmc2_mirroring_vertical", ines_spec(9, 8, 16), {{0xF000, 1}, {0xFFFF, 0}}, P8(0, 13, 14, 15), C4(0, 0), 1},
      {"mmc4_power_on", ines_spec(10, 8, 16), {}, P16(0, 7), C4(0, 0), KEEP},
      {"mmc4_prg_16k", ines_spec(10, 8, 16), {{0xA000, 2}, {0xC000, 5}, {0xE000, 6}}, P16(2, 7), C4(5, 6), KEEP},
      {"sunsoft3_power_on", ines_spec(67, 8, 16), {}, P16(0, 7), C0, KEEP},
      {"sunsoft3_banks", ines_spec(67, 8, 16), {{0x8800, 3}, {0xB800, 9}, {0xF800, 5}, {0x9000, 7}},
       P16(5, 7), C2(3, 1, 2, 9), KEEP},
      {"sunsoft3_mirroring", ines_spec(67, 8, 16), {{0xE800, 1}}, P16(0, 7), C0, 0},
      {"sunsoft3_one_screen_upper", ines_spec(67, 8, 16), {{0xE800, 7}}, P16(0, 7), C0, 3},
      {"sunsoft4_banks", ines_spec(68, 8, 16), {{0x8000, 1}, {0xB000, 2}, {0xF000, 0x13}}, P16(3, 7), C2(1, 0, 0, 2), KEEP},
      {"sunsoft4_mirroring", ines_spec(68, 8, 16), {{0xE000, 2}}, P16(0, 7), C2(0, 0, 0, 0), 2},
      {"fme7_power_on", ines_spec(69, 16, 32), {}, P8(0, 0, 0, 31), C1(0, 0, 0, 0, 0, 0, 0, 0), 1},
      {"fme7_banks", ines_spec(69, 16, 32), join({fme7(9, 5), fme7(10, 6), fme7(11, 0x47), fme7(3, 9), fme7(7, 0xFF)}),
       P8(5, 6, 7, 31), C1(0, 0, 0, 9, 0, 0, 0, 255), KEEP},
      {"fme7_mirroring", ines_spec(69, 16, 32), fme7(12, 1), P8(0, 0, 0, 31), C1(0, 0, 0, 0, 0, 0, 0, 0), 0},
      {"fme7_one_screen", ines_spec(69, 16, 32), fme7(12, 7), P8(0, 0, 0, 31), C1(0, 0, 0, 0, 0, 0, 0, 0), 3},
      {"fme7_sound_port_leaves_banks", ines_spec(69, 16, 32), {{0x8000, 9}, {0xC000, 0}, {0xE000, 5}},
       P8(0, 0, 0, 31), C1(0, 0, 0, 0, 0, 0, 0, 0), KEEP},
      {"namco163_prg", ines_spec(19, 8, 16), {{0xE000, 0x42}, {0xE800, 3}, {0xF000, 4}}, P8(2, 3, 4, 15),
       C1(0, 0, 0, 0, 0, 0, 0, 0), KEEP},
      {"namco163_chr", ines_spec(19, 8, 16), {{0x8000, 5}, {0xB800, 0xDF}}, P8(0, 0, 0, 15), C1(5, 0, 0, 0, 0, 0, 0, 95),
       KEEP},
      {"namco175_chr_prg", nes2_spec(210, 1, 8, 16), {{0x8000, 5}, {0xE000, 2}, {0xE800, 3}, {0xF000, 4}}, P8(2, 3, 4, 15),
       C1(5, 0, 0, 0, 0, 0, 0, 0), KEEP},
      {"namco340_mirroring", nes2_spec(210, 2, 8, 16), {{0xE000, 0x42}}, P8(2, 0, 0, 15), C1(0, 0, 0, 0, 0, 0, 0, 0), 1},
      {"namco340_mirroring_horizontal", nes2_spec(210, 2, 8, 16), {{0xE000, 0xC0}}, P8(0, 0, 0, 15),
       C1(0, 0, 0, 0, 0, 0, 0, 0), 0},
      {"jaleco_prg_nibbles", ines_spec(18, 8, 16), {{0x8000, 5}, {0x8001, 0}, {0x8002, 2}, {0x9000, 0xF7}},
       P8(5, 2, 7, 15), C1(0, 0, 0, 0, 0, 0, 0, 0), KEEP},
      {"jaleco_chr_nibbles", ines_spec(18, 8, 16), {{0xA000, 4}, {0xA001, 1}, {0xA003, 0x12}, {0xD003, 7}},
       P8(0, 0, 0, 15), C1(20, 32, 0, 0, 0, 0, 0, 112), KEEP},
      {"jaleco_mirroring", ines_spec(18, 8, 16), {{0xF002, 1}}, P8(0, 0, 0, 15), C1(0, 0, 0, 0, 0, 0, 0, 0), 1},
      {"jaleco_one_screen", ines_spec(18, 8, 16), {{0xF002, 3}}, P8(0, 0, 0, 15), C1(0, 0, 0, 0, 0, 0, 0, 0), 3},
      {"g101_power_on", ines_spec(32, 8, 16), {}, P8(0, 0, 14, 15), C0, KEEP},
      {"g101_banks", ines_spec(32, 8, 16), {{0x8000, 3}, {0xA000, 0x24}, {0xB003, 9}}, P8(3, 4, 14, 15),
       C1(0, 1, 2, 9, 4, 5, 6, 7), KEEP},
      {"g101_prg_mode", ines_spec(32, 8, 16), {{0x8000, 3}, {0x9000, 2}}, P8(14, 0, 3, 15), C0, 1},
      {"g101_horizontal", ines_spec(32, 8, 16), {{0x9000, 1}}, P8(0, 0, 14, 15), C0, 0},
      {"g101_sub1_one_screen_no_mode", nes2_spec(32, 1, 8, 16), {{0x8000, 3}, {0x9000, 2}}, P8(3, 0, 14, 15), C0, 3},
      {"h3001_power_on", ines_spec(65, 8, 16), {}, P8(0, 1, 14, 15), C0, KEEP},
      {"h3001_prg_mode", ines_spec(65, 8, 16), {{0x8000, 5}, {0x9000, 0x80}}, P8(14, 1, 5, 15), C0, KEEP},
      {"h3001_chr_direct", ines_spec(65, 8, 16), {{0xB007, 33}, {0xC000, 9}}, P8(0, 1, 14, 15), C1(0, 1, 2, 3, 4, 5, 6, 33),
       KEEP},
      {"h3001_horizontal", ines_spec(65, 8, 16), {{0x9001, 0x80}}, P8(0, 1, 14, 15), C0, 0},
      {"h3001_one_screen", ines_spec(65, 8, 16), {{0x9001, 0x40}}, P8(0, 1, 14, 15), C0, 2},
      {"x1005_banks", ines_spec(80, 8, 16), {{0x7EFA, 3}, {0x7EFC, 4}, {0x7EFF, 5}, {0x7EF0, 5}, {0x7EF1, 8}, {0x7EF5, 9}},
       P8(3, 4, 5, 15), C1(4, 5, 8, 9, 0, 0, 0, 9), KEEP},
      {"x1005_mirroring", ines_spec(80, 8, 16), {{0x7EF6, 1}}, P8(0, 0, 0, 15), C1(0, 1, 0, 1, 0, 0, 0, 0), 1},
      {"x1005_8000_ignored", ines_spec(80, 8, 16), {{0x8000, 3}, {0xFEFA, 3}}, P8(0, 0, 0, 15), C1(0, 1, 0, 1, 0, 0, 0, 0),
       KEEP},
      {"x1005_207_chr_bit7", ines_spec(207, 8, 16), {{0x7EF0, 0x84}, {0x7EF6, 1}}, P8(0, 0, 0, 15),
       C1(4, 5, 0, 1, 0, 0, 0, 0), 0},
      {"x1017_banks", ines_spec(82, 8, 16), {{0x7EFA, 0x0C}, {0x7EFB, 0x10}, {0x7EFC, 0x14}, {0x7EF2, 7}}, P8(3, 4, 5, 15),
       C1(0, 1, 0, 1, 7, 0, 0, 0), KEEP},
      {"x1017_chr_swap", ines_spec(82, 8, 16), {{0x7EF0, 2}, {0x7EF2, 7}, {0x7EF6, 3}}, P8(0, 0, 0, 15),
       C1(7, 0, 0, 0, 2, 3, 0, 1), 1},
      {"x1017_552_reversed", nes2_spec(552, 0, 8, 16), {{0x7EFA, 0x10}, {0x7EFB, 0x08}}, P8(2, 4, 0, 15),
       C1(0, 1, 0, 1, 0, 0, 0, 0), KEEP},
      {"fcg16_banks_high", ines_spec(16, 8, 16), {{0x8008, 3}, {0x8000, 5}, {0xFFF7, 6}}, P16(3, 7), C1(5, 0, 0, 0, 0, 0, 0, 6),
       KEEP},
      {"fcg16_banks_low_window", ines_spec(16, 8, 16), {{0x6008, 2}, {0x7FF9, 1}}, P16(2, 7), C1(0, 0, 0, 0, 0, 0, 0, 0), 0},
      {"fcg16_sub4_ignores_8000", nes2_spec(16, 4, 8, 16), {{0x8008, 3}, {0x6008, 2}}, P16(2, 7), C1(0, 0, 0, 0, 0, 0, 0, 0),
       KEEP},
      {"fcg16_sub5_ignores_6000", nes2_spec(16, 5, 8, 16), {{0x8008, 3}, {0x6008, 2}}, P16(3, 7), C1(0, 0, 0, 0, 0, 0, 0, 0),
       KEEP},
      {"fcg16_one_screen", ines_spec(16, 8, 16), {{0x8009, 3}}, P16(0, 7), C1(0, 0, 0, 0, 0, 0, 0, 0), 3},
      {"lz93d50_159_ignores_6000", ines_spec(159, 8, 16), {{0x6008, 2}, {0x8000, 4}}, P16(0, 7), C1(4, 0, 0, 0, 0, 0, 0, 0),
       KEEP},
      {"datach_prg_chr_ram", ines_spec(157, 16, 0), {{0x8008, 3}, {0x8000, 5}}, P16(3, 15), C0, KEEP},
      {"bajump2_upper_half", ines_spec(153, 32, 0), {{0x8000, 1}, {0x8008, 2}}, P16(18, 31), C0, KEEP},
  };
  return table;
}

// The parameter is a row index into cases(), not the row, so the body and the name function both
// look the row up.
class AsicTable : public ::testing::TestWithParam<size_t> {};

// Powers the board on afresh for its row, so no row depends on what another left behind.
TEST_P(AsicTable, MapsAsTheRowSays) {
  const BoardCase &t = cases()[GetParam()];
  ASSERT_TRUE(load_and_power_on(t.spec)) << t.name;
  for (const Step &s : t.steps) hw_bus_write(s.address, s.value);
  for (int i = 0; i < 8; i++) {
    // prg_off is a byte offset into PRG ROM. 8 KB bank 31 starts at $3E000, which is unit 62 here.
    EXPECT_EQ(hw_cart.prg_off[i] / 4096, t.prg[i]) << t.name << " PRG slot " << i;
    EXPECT_EQ(hw_cart.chr_off[i] / 1024, t.chr[i]) << t.name << " CHR slot " << i;
  }
  if (t.mirroring != KEEP) {
    EXPECT_EQ(hw_cart.mirroring, t.mirroring) << t.name;
  }
}

// The range follows the table's size, so a new row runs without further changes. Row names become
// test names: they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Boards, AsicTable, ::testing::Range<size_t>(0, cases().size()),
                         [](const auto &info) { return std::string(cases()[info.param].name); });

// n CPU cycles of the board clock.
void clock_cycles(int n) {
  // The cycle count moves before the board is clocked, so the board sees the new cycle number
  // during its clock.
  for (int i = 0; i < n; i++) {
    hw.cycles++;
    hw_cart_cpu_clock();
  }
}

// Cycles until the board raises its IRQ (0 when it did not within limit).
int cycles_to_irq(int limit) {
  // The line is sampled after each clock, so the result counts clocks from 1. An IRQ still pending
  // on entry would give 1, so acknowledge it before measuring again.
  for (int i = 1; i <= limit; i++) {
    clock_cycles(1);
    if (hw_cart_irq()) return i;
  }
  return 0;
}

// Preloads the data bus so that bits the board does not drive come back as open_bus. A result
// equal to that value means nothing answered; two reads with different values show which bits are
// driven.
uint8_t bus_read(uint16_t address, uint8_t open_bus = 0x5A) {
  hw.data_bus = open_bus;
  return hw_bus_read(address);
}

// ---- MMC2 / MMC4 latches

// A pattern fetch as the PPU makes it: the read, then the read strobe going low.
uint8_t pattern_fetch(uint16_t address) {
  hw_cart_ppu_rd(1);
  // Read while the strobe is still high: the latch switches when the strobe falls, so v comes from
  // the bank selected before this fetch.
  const uint8_t v = hw_cart_chr_read(address);
  hw_cart_ppu_rd(0);
  return v;
}

TEST(Mmc2Latch, TriggersAndWhenTheSwitchTakesEffect) {
  struct Case {
    uint32_t mapper;
    uint16_t address;
    int chr0, chr1;  // after the fetch (power-on: both 1)
  };
  // Mapper 9's lower latch takes $0FD8 but not $0FDB, while its upper latch also takes $1FDF;
  // mapper 10 takes $0FDF on the lower side too. The $FE rows end on the power-on value 1; the
  // switch from 0 back to 1 is covered by the next test.
  const Case rows[] = {
      {9, 0x0FD8, 0, 1}, {9, 0x0FDB, 1, 1}, {9, 0x0FE8, 1, 1}, {9, 0x1FD8, 1, 0}, {9, 0x1FDF, 1, 0},
      {9, 0x1FE8, 1, 1}, {10, 0x0FD8, 0, 1}, {10, 0x0FDF, 0, 1}, {10, 0x0FE0, 1, 1}, {10, 0x1FDC, 1, 0},
      {9, 0x0FD0, 1, 1},
  };
  for (const Case &r : rows) {
    ASSERT_TRUE(load_and_power_on(ines_spec(r.mapper, 8, 16)));
    hw_bus_write(0xB000, 1);  // $0000 with latch 0
    hw_bus_write(0xC000, 2);  // latch 1
    hw_bus_write(0xD000, 3);  // $1000 with latch 0
    hw_bus_write(0xE000, 4);  // latch 1
    // Both latches start at 1, so banks 2 ($C000) and 4 ($E000) are showing. The image's CHR bytes
    // are $80 plus the 1 KB bank number: $0FD8 reads 2 * 4 + 3 = 11, or $8B, and $1FD8 reads 4 * 4
    // + 3 = 19, or $93.
    const uint8_t before = hw_cart_chr_read(r.address & 0x1FFF);
    hw_cart_ppu_rd(0);
    EXPECT_EQ(hw_cart.chr0, r.chr0) << r.mapper << " $" << std::hex << r.address;
    EXPECT_EQ(hw_cart.chr1, r.chr1) << r.mapper << " $" << std::hex << r.address;
    // The triggering fetch itself read the bank selected before it.
    EXPECT_EQ(before, (r.address & 0x1000) ? 0x80 | (4 * 4 + ((r.address >> 10) & 3)) : 0x80 | (2 * 4 + ((r.address >> 10) & 3)))
        << r.mapper << " $" << std::hex << r.address;
  }
}

TEST(Mmc2Latch, OnlyTheFirstReadOfAStrobeCounts) {
  ASSERT_TRUE(load_and_power_on(ines_spec(9, 8, 16)));
  hw_cart_ppu_rd(1);
  hw_cart_chr_read(0x0100);
  hw_cart_chr_read(0x0FD8);  // same strobe: not recorded
  hw_cart_ppu_rd(0);
  EXPECT_EQ(hw_cart.chr0, 1);
  // The same address in a strobe of its own does flip the latch, which shows that the earlier read
  // was ignored for its position in the strobe.
  pattern_fetch(0x0FD8);
  EXPECT_EQ(hw_cart.chr0, 0);
  EXPECT_EQ(hw_cart.chr_off[0] / 1024, 0u);  // reg 0 = 0
  // With the latch at 0 the $B000 register is the one in use, so the write moves the slots at
  // once: 4 KB bank 3 is 1 KB unit 12.
  hw_bus_write(0xB000, 3);
  EXPECT_EQ(hw_cart.chr_off[0] / 1024, 12u);
  pattern_fetch(0x0FE8);
  EXPECT_EQ(hw_cart.chr_off[0] / 1024, 0u);  // reg 1 = 0
}

// The PPU's own background fetches reach the latches: a name table of tile $FD (lower table) or
// $FE leaves the lower latch on that tile's bank after a rendered frame.
TEST(Mmc2Latch, RenderedFramesFlipTheLowerLatch) {
  for (uint32_t mapper : {9u, 10u}) {
    for (uint8_t tile : {0xFD, 0xFE}) {
      CartProgram p;
      // Points the VRAM address at $2000; the 64 writes that follow fill the first two rows of 32
      // tiles.
      p.init = {{0x2006, 0x20}, {0x2006, 0x00}};
      for (int i = 0; i < 64; i++) p.init.push_back({0x2007, tile});
      // Resets the scroll and selects name table $2000 with background patterns from $0000. Tile
      // $FD then has its patterns at $0FD0-$0FDF, and the high plane of its top line is at $0FD8,
      // the address mapper 9 needs.
      p.frame = {{0x2005, 0}, {0x2005, 0}, {0x2000, 0x80}};
      const std::vector<uint8_t> image = board_cart(ines_spec(mapper, 8, 16), p);
      ASSERT_TRUE(harness_load_image(std::string(image.begin(), image.end()), false));
      harness_power_on();
      EXPECT_EQ(hw_cart.chr0, 1);
      harness_run_frames(4);
      // Tile $FE selects the value the latch already had at power-on, so that case must still show
      // 1.
      EXPECT_EQ(hw_cart.chr0, tile == 0xFD ? 0 : 1) << mapper << " tile " << int(tile);
      // Background patterns come from the lower table here, so the upper latch must keep its
      // power-on value.
      EXPECT_EQ(hw_cart.chr1, 1) << mapper;
    }
  }
}

// ---- Sunsoft-3

TEST(Sunsoft3, CounterHighThenLowAndD800ResetsTheOrder) {
  ASSERT_TRUE(load_and_power_on(ines_spec(67, 8, 16)));
  // One address takes both halves of the counter, high byte first, and a toggle remembers which
  // half comes next.
  hw_bus_write(0xC800, 0x12);
  hw_bus_write(0xC800, 0x34);
  EXPECT_EQ(hw_cart.irq_counter16, 0x1234);
  hw_bus_write(0xC800, 0x56);         // high byte again
  hw_bus_write(0xD800, 0x00);         // back to the high byte
  // Without the $D800 write above, this 0 would land in the low byte and the 3 in the high byte,
  // giving $0300 instead of $0003.
  hw_bus_write(0xC800, 0x00);
  hw_bus_write(0xC800, 0x03);
  EXPECT_EQ(hw_cart.irq_counter16, 0x0003);
  // Bit 4 starts the counter. The same register also resets the byte toggle.
  hw_bus_write(0xD800, 0x10);
  EXPECT_EQ(cycles_to_irq(100), 4);  // 3, 2, 1, 0, then the step from 0
  // Firing clears the enable, so the counter stays at $FFFF where the step from 0 left it.
  EXPECT_EQ(hw_cart.irq_enable, 0);
  EXPECT_EQ(hw_cart.irq_counter16, 0xFFFF);
  clock_cycles(10);
  EXPECT_EQ(hw_cart.irq_counter16, 0xFFFF);  // stopped
  // A write to $8000 acknowledges the IRQ; the ten clocks before it do not.
  hw_bus_write(0x8000, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
}

// ---- Sunsoft-4

TEST(Sunsoft4, ChrRomNametablesAndRamEnable) {
  ImageSpec s = ines_spec(68, 8, 16);
  // Header byte 8 is the PRG RAM size in 8 KB units, so this image has 8 KB.
  s.byte8 = 1;
  ASSERT_TRUE(load_and_power_on(s));
  hw_bus_write(0x6000, 0x11);
  EXPECT_EQ(bus_read(0x6000), 0x5A);  // disabled: open bus, write dropped
  // Bit 4 of the PRG register opens the RAM window; the low bits still choose the PRG bank.
  hw_bus_write(0xF000, 0x10);
  hw_bus_write(0x6000, 0x22);
  EXPECT_EQ(bus_read(0x6000), 0x22);

  // The board forces bit 7 on, which places nametable banks in the upper half of a 256 KB CHR
  // space; with 128 KB they wrap to the low banks.
  hw_bus_write(0xC000, 0x05);  // reg 4 = $85
  hw_bus_write(0xD000, 0x06);  // reg 5 = $86
  hw_bus_write(0xE000, 0x10);  // vertical, CHR nametables
  EXPECT_EQ(hw_cart.reg[4], 0x85);
  uint8_t v = 0;
  // A true result means the cartridge supplied the byte. The $85 is the image's marker for bank 5,
  // $80 | 5, not the register value echoed back.
  ASSERT_TRUE(hw_cart_nt_read(0x2000, 1, &v));
  EXPECT_EQ(v, 0x85);  // 1 KB bank $85 & 127 = 5
  ASSERT_TRUE(hw_cart_nt_read(0x2C00, 1, &v));
  EXPECT_EQ(v, 0x86);  // A10 set: reg 5
  EXPECT_TRUE(hw_cart_nt_write(0x2000, 0x33));  // dropped
  hw_bus_write(0xE000, 0x11);  // horizontal: A11 picks
  ASSERT_TRUE(hw_cart_nt_read(0x2400, 1, &v));
  EXPECT_EQ(v, 0x85);
  ASSERT_TRUE(hw_cart_nt_read(0x2800, 1, &v));
  EXPECT_EQ(v, 0x86);
  hw_bus_write(0xE000, 0x01);
  // With bit 4 of $E000 clear the cartridge declines both reads and writes, leaving them to the
  // console's own nametable RAM.
  EXPECT_FALSE(hw_cart_nt_read(0x2000, 1, &v));
  EXPECT_FALSE(hw_cart_nt_write(0x2000, 0x33));
}

// ---- FME-7

TEST(Fme7, WorkRamWindowRomAndOpenBus) {
  ImageSpec s = nes2_spec(69, 0, 16, 32, 0x07);  // 8 KB PRG RAM
  ASSERT_TRUE(load_and_power_on(s));
  EXPECT_EQ(bus_read(0x6000), 0);  // ROM bank 0 at power-on
  // Command 8 stays selected, so the later $A000 writes in this test change the $6000 window
  // without repeating it.
  hw_bus_write(0x8000, 8);
  hw_bus_write(0xA000, 0x05);
  // PRG bytes hold their 4 KB unit number, so bank 5 reads 10 in its first half and 5 * 2 + 1 = 11
  // here.
  EXPECT_EQ(bus_read(0x7000), 11);  // 8 KB bank 5, second half: 4 KB unit 11
  hw_bus_write(0xA000, 0x40);       // RAM selected, not enabled
  EXPECT_EQ(bus_read(0x6000, 0x77), 0x77);
  // Must be dropped: bit 6 selects RAM but bit 7, the enable, is clear. The read after $C0 checks
  // that $12 never reached the RAM.
  hw_bus_write(0x6000, 0x12);
  hw_bus_write(0xA000, 0xC0);
  EXPECT_NE(bus_read(0x6000), 0x12);
  hw_bus_write(0x6000, 0x34);
  EXPECT_EQ(bus_read(0x6000), 0x34);
  hw_bus_write(0xA000, 0xC1);  // bank 1 modulo 8 KB: the same RAM
  EXPECT_EQ(bus_read(0x6000), 0x34);
}

TEST(Fme7, ImageWithoutPrgRamLoadsAndLeavesTheWindowOpen) {
  ImageSpec s = nes2_spec(69, 0, 16, 32);  // NES 2.0, no PRG RAM at all
  ASSERT_TRUE(load_and_power_on(s));
  EXPECT_EQ(hw_cart.wram_size, 0u);
  // RAM selected and enabled under several bank numbers. With a RAM size of 0 there is nothing to
  // wrap the bank number into, so the window must stay open bus.
  for (uint8_t v : {0xC0, 0xC5, 0xFF}) {
    hw_bus_write(0x8000, 8);
    hw_bus_write(0xA000, v);
    hw_bus_write(0x6000, 0x12);
    EXPECT_EQ(bus_read(0x6000, 0x99), 0x99) << int(v);
  }
  hw_bus_write(0xA000, 0x03);
  EXPECT_EQ(bus_read(0x6000), 6);  // ROM still shows through
}

TEST(Fme7, IrqCountsEveryCycleAndFiresOnTheStepFromZero) {
  ASSERT_TRUE(load_and_power_on(ines_spec(69, 16, 32)));
  // Commands 14 and 15 set the counter's low and high bytes; 13 is the control, with bit 7 to
  // count and bit 0 to raise the IRQ.
  hw_bus_write(0x8000, 14);
  hw_bus_write(0xA000, 0x05);
  hw_bus_write(0x8000, 15);
  hw_bus_write(0xA000, 0x00);
  hw_bus_write(0x8000, 13);
  hw_bus_write(0xA000, 0x80);  // counting, IRQ off
  EXPECT_EQ(cycles_to_irq(10), 0);
  // Ten clocks from 5 pass through zero: 5 - 10 = -5, or $FFFB. Counting goes on with the IRQ
  // masked.
  EXPECT_EQ(hw_cart.fme7.fme7_counter, 0xFFFB);
  hw_bus_write(0x8000, 14);
  hw_bus_write(0xA000, 0x02);
  hw_bus_write(0x8000, 15);
  hw_bus_write(0xA000, 0x00);
  hw_bus_write(0x8000, 13);
  hw_bus_write(0xA000, 0x81);
  // 2 to 1, 1 to 0, then the step from 0 that fires.
  EXPECT_EQ(cycles_to_irq(10), 3);
  hw_bus_write(0xA000, 0x81);  // the control write acknowledges
  EXPECT_EQ(hw_cart_irq(), 0);
}

// ---- Namco 163 / 175 / 340

TEST(Namco163, SoundPortAutoIncrementStopsAt127) {
  ASSERT_TRUE(load_and_power_on(ines_spec(19, 8, 16)));
  // Bit 7 turns auto-increment on and the low seven bits are the address. The four writes land at
  // 125, 126, 127 and 127 again, so the 4 replaces the 3.
  hw_bus_write(0xF800, 0x80 | 125);
  for (uint8_t v : {1, 2, 3, 4}) hw_bus_write(0x4800, v);
  EXPECT_EQ(hw_cart.exram[125], 1);
  EXPECT_EQ(hw_cart.exram[126], 2);
  EXPECT_EQ(hw_cart.exram[127], 4);  // stayed at 127
  EXPECT_EQ(hw_cart.namco.namco_snd_addr, 127);
  hw_bus_write(0xF800, 126);  // no increment
  EXPECT_EQ(bus_read(0x4800), 2);
  EXPECT_EQ(bus_read(0x4FFF), 2);
  // Reads advance the address as well: 126, then 127, where it stays.
  hw_bus_write(0xF800, 0x80 | 126);
  EXPECT_EQ(bus_read(0x4800), 2);
  EXPECT_EQ(bus_read(0x4800), 4);
  EXPECT_EQ(bus_read(0x4800), 4);
}

TEST(Namco163, IrqCounterCountsUpTo7FFF) {
  ASSERT_TRUE(load_and_power_on(ines_spec(19, 8, 16)));
  hw_bus_write(0x5000, 0xFC);
  // Bit 7 is the enable and the rest the high counter byte, so $FF means enabled with $7F. Three
  // steps take $7FFC to $7FFF, where the IRQ rises.
  hw_bus_write(0x5800, 0xFF);  // enabled, $7FFC
  EXPECT_EQ(cycles_to_irq(10), 3);
  clock_cycles(5);
  // The counter holds at $7FFF through the extra clocks. The high byte reads $FF because the
  // enable bit comes back with it.
  EXPECT_EQ(bus_read(0x5000), 0xFF);
  EXPECT_EQ(bus_read(0x5800), 0xFF);
  hw_bus_write(0x5800, 0x7F);  // acknowledges, disabled
  EXPECT_EQ(hw_cart_irq(), 0);
  hw_bus_write(0x5000, 0x00);
  EXPECT_EQ(cycles_to_irq(10), 0);
  // Disabled, the counter keeps the $7F00 that the two writes left, despite ten clocks.
  EXPECT_EQ(hw_cart.namco.namco_irq_counter, 0x7F00);
}

TEST(Namco163, WorkRamProtection) {
  ImageSpec s = ines_spec(19, 8, 16);
  s.byte8 = 1;
  ASSERT_TRUE(load_and_power_on(s));
  struct Case {
    uint8_t protect;
    uint16_t address;
    bool stored;
  };
  // The high nibble must be exactly 4 for writes to be stored, so $50 and $C0 block them. Each low
  // bit protects one 2 KB quarter: $41 blocks $6000 but not $6800, and $4E leaves just the first
  // quarter writable.
  const Case rows[] = {{0x00, 0x6000, false}, {0x40, 0x6000, true}, {0x41, 0x6000, false}, {0x41, 0x6800, true},
                       {0x4E, 0x6000, true},  {0x4E, 0x7800, false}, {0x50, 0x6000, false}, {0xC0, 0x7FFF, false}};
  uint8_t value = 1;
  for (const Case &r : rows) {
    hw_bus_write(0xF800, r.protect);
    const uint8_t old = bus_read(r.address);
    // A fresh value per row keeps a blocked write from matching what an earlier row stored.
    hw_bus_write(r.address, ++value);
    EXPECT_EQ(bus_read(r.address), r.stored ? value : old) << std::hex << int(r.protect) << " $" << r.address;
  }
}

TEST(Namco163, NametablesAndChrSpaceRam) {
  ASSERT_TRUE(load_and_power_on(ines_spec(19, 8, 16)));
  uint8_t v = 0;
  hw_bus_write(0xC000, 0x03);  // $2000 from CHR ROM bank 3
  hw_bus_write(0xC800, 0xE1);  // $2400 nametable RAM page 1
  ASSERT_TRUE(hw_cart_nt_read(0x2010, 1, &v));
  EXPECT_EQ(v, 0x83);
  // True means the cartridge took the write, which is dropped because ROM is mapped there. The
  // false at $2410 leaves the access to nametable RAM.
  EXPECT_TRUE(hw_cart_nt_write(0x2010, 0));
  EXPECT_FALSE(hw_cart_nt_read(0x2410, 1, &v));
  EXPECT_FALSE(hw_cart_nt_write(0x2410, 0));
  EXPECT_EQ(hw_cart_nt_a10(0x2410) & 0x400, 0x400u);
  // The result carries the bank number above the 10-bit offset: $E1 << 10 is $38400, so A10 is set
  // and the bits from 16 up are 3.
  EXPECT_EQ(hw_cart_nt_a10(0x2410) >> 16, 0xE1u >> 6);
  // CHR space: $E0 and up map nametable RAM unless register 13 turns it off for that half.
  hw_bus_write(0x8000, 0xE0);
  hw_bus_write(0x9000, 0xE1);
  hw_bus_write(0xA000, 0xE1);
  // One bit per 1 KB slot: the three registers written are slots 0, 2 and 4, hence $15.
  EXPECT_EQ(hw_cart.chr_ciram_mask, 0x15);
  EXPECT_EQ(hw_cart.chr_off[2] & 0xFFFF, 0x400u);
  EXPECT_EQ(hw_cart.chr_writable[4], 1);
  EXPECT_EQ(hw_cart.chr_writable[0], 1);
  EXPECT_TRUE(hw_cart.chr_ciram_mask & 1);
  hw_bus_write(0xE800, 0x80);  // register 13 bit 7: upper half from ROM
  EXPECT_EQ(hw_cart.chr_ciram_mask, 0x05);
  EXPECT_EQ(hw_cart.chr_writable[4], 0);
  // Each $E800 write replaces both disable bits. Bit 6 now turns off the lower half, and slot 4
  // returns since bit 7 is clear.
  hw_bus_write(0xE800, 0x40);
  EXPECT_EQ(hw_cart.chr_ciram_mask, 0x10);
}

TEST(Namco175, RamEnableOnSubmapper1Only) {
  for (uint8_t sub : {1, 2}) {
    // Shift count 7 in the NES 2.0 header means 64 << 7 = 8192 bytes of PRG RAM. Submapper 2 gets
    // none, and its $C000 write must not open a window.
    ImageSpec s = nes2_spec(210, sub, 8, 16, sub == 1 ? 0x07 : 0);
    ASSERT_TRUE(load_and_power_on(s)) << int(sub);
    EXPECT_EQ(hw_cart.wram_readable, 0);
    hw_bus_write(0xC000, 1);
    EXPECT_EQ(hw_cart.wram_readable, sub == 1 ? 1 : 0);
    if (sub == 1) {
      hw_bus_write(0x6123, 0x42);
      EXPECT_EQ(bus_read(0x6123), 0x42);
      hw_bus_write(0xC000, 0);
      EXPECT_EQ(bus_read(0x6123, 0x11), 0x11);
    }
  }
}

// ---- Jaleco SS88006

TEST(Jaleco, IrqWidthsAndReload) {
  struct Case {
    uint8_t control;
    uint16_t reload;
    int first;       // cycles to the first IRQ
    uint16_t after;  // counter right after it
  };
  // Control bits 1, 2 and 3 narrow the counter to 12, 8 and 4 bits, and the narrowest one set
  // wins, as $0F shows. A borrow stays inside that width: $1003 with 12 bits runs 3, 2, 1, 0 and
  // wraps to $1FFF, the 1 on top untouched.
  const Case rows[] = {{0x01, 0x0003, 4, 0xFFFF}, {0x03, 0x1003, 4, 0x1FFF}, {0x05, 0x1203, 4, 0x12FF},
                       {0x09, 0x1233, 4, 0x123F}, {0x0F, 0x1230, 1, 0x123F}};
  for (const Case &r : rows) {
    ASSERT_TRUE(load_and_power_on(ines_spec(18, 8, 16)));
    // The reload value goes in four bits per register, lowest first: $1203 is written as 3, 0, 2,
    // 1 in the low nibbles. $F000 then copies it to the counter.
    for (int n = 0; n < 4; n++) hw_bus_write((uint16_t)(0xE000 + n), (uint8_t)(r.reload >> (4 * n)));
    hw_bus_write(0xF000, 0);
    EXPECT_EQ(hw_cart.jaleco.jaleco_irq_counter, r.reload);
    hw_bus_write(0xF001, r.control);
    EXPECT_EQ(cycles_to_irq(100), r.first) << std::hex << int(r.control);
    EXPECT_EQ(hw_cart.jaleco.jaleco_irq_counter, r.after) << std::hex << int(r.control);
  }
  // The 4-bit counter comes round every 16 clocks, the upper twelve bits untouched.
  hw_bus_write(0xF001, 0x09);
  EXPECT_EQ(hw_cart_irq(), 0);
  // Continues from the $123F the last row left: fifteen clocks bring the low nibble to 0 and the
  // sixteenth fires. The control write just before also acknowledged the old IRQ.
  EXPECT_EQ(cycles_to_irq(100), 16);
  EXPECT_EQ(hw_cart.jaleco.jaleco_irq_counter & 0xFFF0, 0x1230);
}

TEST(Jaleco, RamControl) {
  ImageSpec s = nes2_spec(18, 0, 8, 16, 0x07);
  ASSERT_TRUE(load_and_power_on(s));
  hw_bus_write(0x6000, 0x11);
  EXPECT_EQ(bus_read(0x6000), 0x5A);
  // Bit 0 makes the RAM readable and bit 1 writable; both are clear at power-on.
  hw_bus_write(0x9002, 0x03);
  hw_bus_write(0x6000, 0x11);
  EXPECT_EQ(bus_read(0x6000), 0x11);
  hw_bus_write(0x9002, 0xF1);  // readable only; high nibble ignored
  hw_bus_write(0x6000, 0x22);
  EXPECT_EQ(bus_read(0x6000), 0x11);
  hw_bus_write(0x9003, 0xF0);  // the high nibble of register 3 changes nothing
  EXPECT_EQ(hw_cart.jaleco.jaleco_ram_ctrl, 0x01);
}

// ---- Irem H3001

TEST(IremH3001, IrqCountsDownToZeroAndStays) {
  ASSERT_TRUE(load_and_power_on(ines_spec(65, 8, 16)));
  // The reload value is written high byte first, at two addresses. $9004 copies it to the counter,
  // and bit 7 of $9003 enables counting.
  hw_bus_write(0x9005, 0x00);
  hw_bus_write(0x9006, 0x03);
  hw_bus_write(0x9004, 0);
  hw_bus_write(0x9003, 0x80);
  // Fires on reaching 0 (3, 2, 1, 0), one clock sooner than the boards above that fire on the step
  // from 0.
  EXPECT_EQ(cycles_to_irq(10), 3);
  clock_cycles(5);
  EXPECT_EQ(hw_cart.irq_counter16, 0);
  // Acknowledges but does not reload, so the counter stays at 0 and no second IRQ comes until
  // $9004 is written.
  hw_bus_write(0x9003, 0x80);
  EXPECT_EQ(hw_cart_irq(), 0);
  EXPECT_EQ(cycles_to_irq(10), 0);  // stays at 0
  hw_bus_write(0x9004, 0);
  EXPECT_EQ(cycles_to_irq(10), 3);
}

// ---- Taito X1

TEST(TaitoX1, KeyedWorkRam) {
  ASSERT_TRUE(load_and_power_on(ines_spec(82, 8, 16)));
  // 5 KB: two 2 KB areas at $6000 and $6800 and 1 KB at $7000, with a key register for each.
  ASSERT_EQ(hw_cart.wram_size, 5120u);
  struct Key {
    uint16_t key_address;
    uint8_t key;
    uint16_t ram;
  };
  const Key keys[] = {{0x7EF7, 0xCA, 0x6000}, {0x7EF8, 0x69, 0x6800}, {0x7EF9, 0x84, 0x7000}};
  for (const Key &k : keys) {
    hw_bus_write(k.ram, 0x33);
    EXPECT_EQ(bus_read(k.ram), 0x5A) << std::hex << k.ram;
    hw_bus_write(k.key_address, k.key);
    hw_bus_write(k.ram, 0x33);
    EXPECT_EQ(bus_read(k.ram), 0x33) << std::hex << k.ram;
    // A key one bit off closes the area again, so the register is compared as a whole on each
    // write and is not a one-time unlock.
    hw_bus_write(k.key_address, k.key ^ 1);
    EXPECT_EQ(bus_read(k.ram), 0x5A) << std::hex << k.ram;
  }
  hw_bus_write(0x7EF9, 0x84);
  hw_bus_write(0x73FF, 0x44);
  // The third area ends at $73FF, so $7400 stays open bus even with the right key in place.
  EXPECT_EQ(bus_read(0x7400), 0x5A);

  ASSERT_TRUE(load_and_power_on(ines_spec(80, 8, 16)));
  hw_bus_write(0x7F05, 0x21);
  EXPECT_EQ(bus_read(0x7F05), 0x5A);
  hw_bus_write(0x7EF9, 0xA3);
  hw_bus_write(0x7F05, 0x21);
  // Seven address bits reach the RAM, so $7F05 and $7F85 are the same byte.
  EXPECT_EQ(bus_read(0x7F85), 0x21);  // 128 bytes, mirrored
  EXPECT_EQ(bus_read(0x6F05), 0x5A);
}

TEST(TaitoX1, Mapper207NametablesFollowChrRegisters) {
  ASSERT_TRUE(load_and_power_on(ines_spec(207, 8, 16)));
  // Bit 7 of a CHR register drives nametable A10: $7EF0 covers $2000-$27FF and $7EF1 covers
  // $2800-$2FFF.
  hw_bus_write(0x7EF0, 0x80);
  hw_bus_write(0x7EF1, 0x00);
  EXPECT_EQ(hw_cart_nt_a10(0x2000) & 0x400, 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x27FF) & 0x400, 0x400u);
  EXPECT_EQ(hw_cart_nt_a10(0x2800) & 0x400, 0u);
  hw_bus_write(0x7EF1, 0x80);
  EXPECT_EQ(hw_cart_nt_a10(0x2C00) & 0x400, 0x400u);
}

// ---- Bandai FCG

TEST(BandaiFcg, IrqCounterLatchAndWriteStamp) {
  ASSERT_TRUE(load_and_power_on(ines_spec(16, 8, 16)));
  hw_bus_write(0x800B, 0x02);
  hw_bus_write(0x800C, 0x00);
  hw.cycles = 1000;
  hw_cart_cpu_write(0x800A, 1);  // loads the counter from the latch; the cycle's own clock skips
  EXPECT_EQ(hw_cart.irq_counter16, 2);
  // One skipped clock, then 2 to 1, 1 to 0 and the step from 0: four in all.
  EXPECT_EQ(cycles_to_irq(10), 4);
  hw_bus_write(0x800A, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  // Sub 0 also takes $6000-$7FFF, where 11/12 write the counter itself.
  hw_bus_write(0x600B, 0x05);
  hw_bus_write(0x600C, 0x00);
  EXPECT_EQ(hw_cart.irq_counter16, 5);
  // The latch keeps the 2 from $800B, which shows that the low window bypasses it.
  EXPECT_EQ(hw_cart.irq_latch16, 2);
}

TEST(BandaiFcg, ReadsOfTheEepromPortNeedBit7) {
  ASSERT_TRUE(load_and_power_on(ines_spec(16, 8, 16, true)));
  EXPECT_EQ(bus_read(0x6000, 0xFF), 0xFF);
  // The same read with all-zero and all-one bus values returns each unchanged, so the board drives
  // no bit until register 13 bit 7 is set.
  EXPECT_EQ(bus_read(0x6000, 0x00), 0x00);  // open bus
  hw_bus_write(0x800D, 0x80);
  EXPECT_EQ(bus_read(0x6000, 0x00), 0x10);  // device released
  // $EF has bit 4 clear, and it comes back set: that bit is driven while the others still come
  // from the bus. $7FFF answers like $6000.
  EXPECT_EQ(bus_read(0x7FFF, 0xEF), 0xFF);
}

TEST(BandaiFcg, BaJump2PrgFollowsPpuAddress) {
  ASSERT_TRUE(load_and_power_on(ines_spec(153, 32, 0)));
  // Registers 0 and 1 hold different outer bank bits, so which one the PPU address selects shows
  // up as a jump of sixteen 16 KB banks.
  hw_bus_write(0x8000, 1);
  hw_bus_write(0x8001, 0);
  hw_cart_ppu_addr_watched(0x0000);
  EXPECT_EQ(hw_cart.prg_off[0] / 16384, 16u);
  // PRG here can change without a CPU write, so the board must report its mapping as not stable.
  EXPECT_EQ(hw_prg_is_stable(), 0);
  hw_cart_ppu_addr_watched(0x0400);
  EXPECT_EQ(hw_cart.prg_off[0] / 16384, 0u);
  EXPECT_EQ(hw_cart.prg_off[4] / 16384, 15u);
  // $2000 has the same A10 and A11 as $0000, so register 0 is back in use. The fixed bank moves
  // with it: 16 + 15 = 31.
  hw_cart_ppu_addr_watched(0x2000);
  EXPECT_EQ(hw_cart.prg_off[4] / 16384, 31u);
  // Battery RAM behind register 13 bit 5; bit 4 reads 0 while bit 7 is set.
  hw_bus_write(0x6000, 0x5F);
  EXPECT_EQ(bus_read(0x6000, 0x11), 0x11);
  hw_bus_write(0x800D, 0x20);
  hw_bus_write(0x6000, 0x5F);
  EXPECT_EQ(bus_read(0x6000), 0x5F);
  hw_bus_write(0x800D, 0xA0);
  // $5F without bit 4 is $4F: the RAM supplies the rest while the EEPROM line pulls that bit low.
  EXPECT_EQ(bus_read(0x6000), 0x4F);
}

TEST(BandaiFcg, DatachBarcodeOnBit3) {
  ASSERT_TRUE(load_and_power_on(ines_spec(157, 16, 0)));
  hw_bus_write(0x800D, 0x80);
  hw.cycles = 5000;
  // Each barcode module lasts 100 cycles. The final 4 is the correct EAN-13 check digit for the
  // twelve digits before it.
  ASSERT_TRUE(cyc_scan_barcode("4901234567894", 100));
  const uint64_t start = hw.cycles;
  // The signal depends on the cycle count alone, so the test sets the time directly rather than
  // clocking through it. Bit 3 is 1 for light and 0 for a bar.
  auto module = [&](uint64_t at) {
    hw.cycles = at;
    return (bus_read(0x6000, 0xFF) >> 3) & 1;
  };
  EXPECT_EQ(module(start - 1), 0);       // before the start
  EXPECT_EQ(module(start), 1);           // light lead-in
  EXPECT_EQ(module(start + 33 * 100), 0);  // the start guard's first bar
  // Half way into module 34, the light gap of the start guard, so the level must hold between
  // module edges.
  EXPECT_EQ(module(start + 34 * 100 + 50), 1);
  // 33 light modules, the 95 of an EAN-13 symbol and 32 light ones make 160, so 159 is the last.
  EXPECT_EQ(module(start + 159 * 100), 1);
  EXPECT_EQ(module(start + 160 * 100), 0);  // past the last module
  hw.cycles = start;
  // $E7 leaves out bit 3, the barcode, and bit 4, the EEPROM line. The remaining bits must come
  // through from the bus.
  EXPECT_EQ(bus_read(0x6000, 0xFF) & 0xE7, 0xE7);
}

}  // namespace
