// Save states on the ASIC boards: a small generated cartridge per board changes banks, mirroring,
// sound and EEPROM lines every frame and takes board IRQs; a state saved mid-run and loaded into a
// freshly started machine continues with the same machine hash frame for frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_carts.h"
#include "native/state_support.h"

namespace {

constexpr int N = 24, K = 9;

struct BoardRun {
  const char *name;
  ImageSpec spec;
  CartProgram program;
  bool irq;  // the program's IRQ handler must have run
};

constexpr int F = CART_FRAME;

// Tiles $FD and $FE in the first name-table row, for the MMC2/MMC4 latches.
std::vector<CartStore> latch_tiles() {
  std::vector<CartStore> v = {{0x2006, 0x20}, {0x2006, 0x00}};
  for (int i = 0; i < 16; i++) v.push_back({0x2007, i & 1 ? 0xFE : 0xFD});
  return v;
}

std::vector<CartStore> cat(std::vector<CartStore> a, const std::vector<CartStore> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Namco 163 channel 7 playing a square wave.
std::vector<CartStore> n163_voice() {
  std::vector<CartStore> v = {{0xF800, 0x80}};
  for (int i = 0; i < 8; i++) v.push_back({0x4800, i < 4 ? 0xFF : 0x00});
  v.push_back({0xF800, 0x80 | 0x78});
  for (int r : {0x00, 0x00, 0x10, 0x00, 0xF0, 0x00, 0x00, 0x1F}) v.push_back({0x4800, r});
  return v;
}

const std::vector<BoardRun> &boards() {
  static const std::vector<BoardRun> table = {
      {"mmc2", ines_spec(9, 8, 16), {cat(latch_tiles(), {{0xB000, 1}, {0xC000, 2}, {0xD000, 3}, {0xE000, 4}}),
                                {{0xA000, F}, {0xB000, F}, {0xF000, F}}, {}}, false},
      {"mmc4", ines_spec(10, 8, 16), {latch_tiles(), {{0xA000, F}, {0xE000, F}}, {}}, false},
      {"sunsoft3", ines_spec(67, 8, 16),
       {{{0xC800, 0x10}, {0xC800, 0x00}, {0xD800, 0x10}},
        {{0x8800, F}, {0xF800, F}, {0xE800, F}},
        {{0x8000, 0}, {0xC800, 0x10}, {0xC800, 0x00}, {0xD800, 0x10}}},
       true},
      {"sunsoft4", ines_spec(68, 8, 16), {{{0xE000, 0x10}}, {{0x8000, F}, {0xC000, F}, {0xF000, F}}, {}}, false},
      {"fme7_5b", ines_spec(69, 16, 32),
       {{{0xC000, 0}, {0xE000, 0x40}, {0xC000, 7}, {0xE000, 0x3E}, {0xC000, 8}, {0xE000, 0x1F}, {0xC000, 13},
         {0xE000, 0x0E}, {0xC000, 11}, {0xE000, 0x40}, {0x8000, 14}, {0xA000, 0x00}, {0x8000, 15}, {0xA000, 0x10},
         {0x8000, 13}, {0xA000, 0x81}},
        {{0x8000, 9}, {0xA000, F}, {0x8000, 0}, {0xA000, F}, {0x8000, 8}, {0xA000, 0xC0}, {0xC000, 6}, {0xE000, F}},
        {{0x8000, 13}, {0xA000, 0x81}, {0x8000, 15}, {0xA000, 0x10}}},
       true},
      {"fme7_no_prg_ram", nes2_spec(69, 0, 16, 32),
       {{{0x8000, 8}, {0xA000, 0xC0}, {0x6000, 0x55}}, {{0x8000, 10}, {0xA000, F}, {0x6000, F}}, {}}, false},
      {"namco163", ines_spec(19, 8, 16),
       {cat(n163_voice(), {{0x5000, 0x00}, {0x5800, 0xF0}}),
        {{0x8000, F}, {0xC000, F}, {0xE800, F}, {0xF800, 0x7F}, {0x4800, F}},
        {{0x5000, 0x00}, {0x5800, 0xF0}}},
       true},
      {"namco175", nes2_spec(210, 1, 8, 16, 0x07), {{{0xC000, 1}}, {{0x8000, F}, {0xE000, F}, {0x6000, F}}, {}}, false},
      {"namco340", nes2_spec(210, 2, 8, 16), {{}, {{0x8000, F}, {0xE000, F}}, {}}, false},
      {"jaleco", ines_spec(18, 8, 16),
       {{{0xE003, 1}, {0xF000, 0}, {0xF001, 1}, {0x9002, 3}},
        {{0x8000, F}, {0xA000, F}, {0xF002, F}, {0x6000, F}},
        {{0xF000, 0}, {0xF001, 1}}},
       true},
      {"irem_g101", ines_spec(32, 8, 16), {{}, {{0x8000, F}, {0x9000, F}, {0xB000, F}}, {}}, false},
      {"irem_h3001", ines_spec(65, 8, 16),
       {{{0x9005, 0x10}, {0x9006, 0x00}, {0x9004, 0}, {0x9003, 0x80}},
        {{0x8000, F}, {0x9001, F}, {0xB000, F}},
        {{0x9004, 0}, {0x9003, 0x80}}},
       true},
      {"taito_x1005", ines_spec(80, 8, 16), {{{0x7EF8, 0xA3}}, {{0x7EFA, F}, {0x7EF0, F}, {0x7EF6, F}, {0x7F00, F}}, {}},
       false},
      {"taito_x1005_207", ines_spec(207, 8, 16), {{}, {{0x7EFA, F}, {0x7EF0, F}, {0x7EF1, F}}, {}}, false},
      {"taito_x1017", ines_spec(82, 8, 16), {{{0x7EF7, 0xCA}}, {{0x7EFA, F}, {0x7EF2, F}, {0x7EF6, F}, {0x6000, F}}, {}},
       false},
      {"taito_x1017_552", nes2_spec(552, 0, 8, 16), {{}, {{0x7EFA, F}, {0x7EF6, F}}, {}}, false},
      {"bandai_fcg", ines_spec(16, 8, 16, true),
       {{{0x800B, 0x00}, {0x800C, 0x10}, {0x800A, 1}},
        {{0x8008, F}, {0x8000, F}, {0x800D, F}, {0x800D, 0xE0}},
        {{0x800A, 1}}},
       true},
      {"bandai_lz93d50", ines_spec(159, 8, 16),
       {{{0x800B, 0x00}, {0x800C, 0x08}, {0x800A, 1}}, {{0x8008, F}, {0x800D, F}, {0x800D, 0x60}}, {{0x800A, 1}}},
       true},
      {"bandai_datach", ines_spec(157, 16, 0, true),
       {{{0x800B, 0x00}, {0x800C, 0x20}, {0x800A, 1}}, {{0x8008, F}, {0x8000, F}, {0x800D, F}}, {{0x800A, 1}}},
       true},
      {"bandai_bajump2", ines_spec(153, 16, 0),
       {{}, {{0x8000, F}, {0x8001, F}, {0x8008, F}, {0x800D, F}, {0x6000, F}}, {}}, false},
  };
  return table;
}

std::string image_of(const BoardRun &b) {
  const std::vector<uint8_t> d = board_cart(b.spec, b.program);
  return std::string(d.begin(), d.end());
}

void start(const BoardRun &b) {
  ASSERT_TRUE(run_load_and_power_on(image_of(b))) << b.name;
  cyc_audio_enable(48000);
}

void frame(int f) {
  cyc_run_frame();
  if (f == 2 && hw_cart.mapper == 157) cyc_scan_barcode("4901234567894", 40);
  int16_t drain[2048];
  while (cyc_audio_read(drain, 2048) > 0) {
  }
}

class AsicState : public testing::TestWithParam<size_t> {};

TEST_P(AsicState, ContinuesFrameForFrame) {
  const BoardRun &b = boards()[GetParam()];
  start(b);
  std::vector<uint64_t> full;
  Bytes state;
  for (int f = 1; f <= N; f++) {
    frame(f);
    full.push_back(run_machine_hash());
    if (f == K) state = state_take();
  }
  if (b.irq) {
    EXPECT_GT(hw.ram[2], 0) << b.name << ": the board's IRQ never ran";
  }
  EXPECT_GT(hw.ram[1], 10) << b.name << ": the NMI program did not run";
  start(b);
  for (int f = 1; f <= 3; f++) frame(f);
  ASSERT_EQ(state_give(state), "") << b.name;
  for (int f = K + 1; f <= N; f++) {
    frame(f);
    ASSERT_EQ(run_machine_hash(), full[f - 1]) << b.name << " frame " << f;
  }
  cyc_audio_enable(0);
}

INSTANTIATE_TEST_SUITE_P(Boards, AsicState, testing::Range<size_t>(0, boards().size()),
                         [](const auto &info) { return std::string(boards()[info.param].name); });

}  // namespace
