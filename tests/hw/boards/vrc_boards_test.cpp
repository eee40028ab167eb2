// VRC1, VRC2/VRC4 (every submapper's wiring), VRC3, VRC6 and VRC7 through the cart dispatch: decode
// tables, banking, mirroring, work RAM, the prescaled IRQ counter and the VRC6 channel pitch.
// Tests drive the board only through CPU writes and the board clock, and read hw_cart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boards.h"
#include "hw/hw.h"

namespace {

void board_setup(uint16_t mapper, uint8_t submapper = 0, uint32_t prg_kb = 256, uint32_t chr_kb = 256,
                 uint32_t wram_kb = 8) {
  BoardImage b;
  b.mapper = mapper;
  b.submapper = submapper;
  b.prg_kb = prg_kb;
  b.chr_kb = chr_kb ? chr_kb : 8;
  b.chr_ram = chr_kb == 0;
  b.wram_kb = wram_kb;
  board_image_setup(b);
}

void cpu_write(uint16_t address, uint8_t value) { board_cpu_write(address, value); }
void clock_cycles(int n) { board_clock_cycles(n); }

uint32_t prg8(int q) { return hw_cart.prg_off[q * 2] / 8192; }
uint32_t chr1k(int s) { return hw_cart.chr_off[s] / 1024; }

// The board part of the record (everything a register write may touch).
std::vector<uint8_t> board_bytes() {
  const size_t board = sizeof hw_cart - offsetof(HwCart, shift);
  std::vector<uint8_t> v(board + sizeof hw_cart.prg_off + sizeof hw_cart.chr_off + 1);
  std::memcpy(v.data(), reinterpret_cast<const uint8_t *>(&hw_cart) + offsetof(HwCart, shift), board);
  std::memcpy(v.data() + board, hw_cart.prg_off, sizeof hw_cart.prg_off);
  std::memcpy(v.data() + board + sizeof hw_cart.prg_off, hw_cart.chr_off, sizeof hw_cart.chr_off);
  v.back() = hw_cart.mirroring;
  return v;
}

void expect_write_changes_nothing(uint16_t address, uint8_t value, const std::string &what) {
  const std::vector<uint8_t> before = board_bytes();
  hw_cart_cpu_write(address, value);  // no cycle moves: the stamps stay as they were
  EXPECT_TRUE(board_bytes() == before) << what << ": write to $" << std::hex << address;
}

// ---- VRC2 / VRC4 decode tables

struct Wiring {
  const char *name;
  uint16_t mapper;
  uint8_t submapper;
  bool vrc2;
  uint16_t line[4];  // address offset that selects register index 0..3
};
void PrintTo(const Wiring &w, std::ostream *os) { *os << w.name; }

const Wiring WIRINGS[] = {
    {"m21_sub1_A1A2", 21, 1, false, {0x000, 0x002, 0x004, 0x006}},
    {"m21_sub2_A6A7", 21, 2, false, {0x000, 0x040, 0x080, 0x0C0}},
    {"m21_sub0_low", 21, 0, false, {0x000, 0x002, 0x004, 0x006}},
    {"m21_sub0_high", 21, 0, false, {0x000, 0x040, 0x080, 0x0C0}},
    {"m22_A1A0", 22, 0, true, {0x000, 0x002, 0x001, 0x003}},
    {"m23_sub1_A0A1", 23, 1, false, {0x000, 0x001, 0x002, 0x003}},
    {"m23_sub2_A2A3", 23, 2, false, {0x000, 0x004, 0x008, 0x00C}},
    {"m23_sub0_high", 23, 0, false, {0x000, 0x004, 0x008, 0x00C}},
    {"m23_sub3_vrc2b", 23, 3, true, {0x000, 0x001, 0x002, 0x003}},
    {"m25_sub1_A1A0", 25, 1, false, {0x000, 0x002, 0x001, 0x003}},
    {"m25_sub2_A3A2", 25, 2, false, {0x000, 0x008, 0x004, 0x00C}},
    {"m25_sub0_low", 25, 0, false, {0x000, 0x002, 0x001, 0x003}},
    {"m25_sub3_vrc2c", 25, 3, true, {0x000, 0x002, 0x001, 0x003}},
};

class Vrc24Decode : public ::testing::TestWithParam<Wiring> {};

TEST_P(Vrc24Decode, RegistersAndMappingsAtEachWiredAddress) {
  const Wiring &w = GetParam();
  board_setup(w.mapper, w.submapper);
  EXPECT_EQ(prg8(0), 0u);
  EXPECT_EQ(prg8(1), 1u);
  EXPECT_EQ(prg8(2), 30u);
  EXPECT_EQ(prg8(3), 31u);
  cpu_write(0x8000 | w.line[3], 0x25);  // PRG registers ignore the index lines; 5 bits kept
  cpu_write(0xA000 | w.line[1], 0x07);
  EXPECT_EQ(hw_cart.reg[0], 0x05);
  EXPECT_EQ(hw_cart.reg[1], 0x07);
  EXPECT_EQ(prg8(0), 5u);
  EXPECT_EQ(prg8(1), 7u);
  // CHR: two registers per 4 KB, low nibble at even indexes, high part at odd ones.
  for (int r = 0; r < 8; r++) {
    const uint16_t base = (uint16_t)(0xB000 + (r / 2) * 0x1000);
    const int pair = r & 1;
    cpu_write(base | w.line[pair * 2], (uint8_t)(0xF0 | (r + 1)));     // upper bits of the value ignored
    cpu_write(base | w.line[pair * 2 + 1], (uint8_t)(0x10 | (r + 2)));  // bit 4 only on VRC4
  }
  for (int r = 0; r < 8; r++) {
    const uint16_t high = w.vrc2 ? (uint16_t)(r + 2) : (uint16_t)(0x10 | (r + 2));
    const uint16_t want = (uint16_t)((high << 4) | (r + 1));
    EXPECT_EQ(hw_cart.vrc_chr[r], want) << "CHR register " << r;
    EXPECT_EQ(chr1k(r), (uint32_t)((w.mapper == 22 ? want >> 1 : want) & 255)) << "slot " << r;
  }
  // Mirroring, and on VRC4 the PRG swap and work-RAM enable.
  cpu_write(0x9000 | w.line[0], 1);
  EXPECT_EQ(hw_cart.mirroring, 0);
  if (w.vrc2) {
    EXPECT_EQ(hw_cart.wram_readable, 1);
    expect_write_changes_nothing(0xF000 | w.line[0], 0x0F, "VRC2 has no IRQ");
    expect_write_changes_nothing(0xF000 | w.line[2], 0x02, "VRC2 has no IRQ");
    return;
  }
  cpu_write(0x9000 | w.line[0], 2);
  EXPECT_EQ(hw_cart.mirroring, 2);
  EXPECT_EQ(hw_cart.wram_readable, 0);
  cpu_write(0x9000 | w.line[2], 3);
  EXPECT_EQ(hw_cart.ctrl, 3);
  EXPECT_EQ(prg8(0), 30u);
  EXPECT_EQ(prg8(2), 5u);
  EXPECT_EQ(hw_cart.wram_readable, 1);
  EXPECT_EQ(hw_cart.wram_writable, 1);
  expect_write_changes_nothing(0x9000 | w.line[1], 0x00, "VRC4 index 1 of $9000");
  expect_write_changes_nothing(0x9000 | w.line[3], 0x00, "VRC4 index 3 of $9000");
  cpu_write(0xF000 | w.line[0], 0x35);
  cpu_write(0xF000 | w.line[1], 0x4A);
  EXPECT_EQ(hw_cart.irq_latch, 0xA5);
  cpu_write(0xF000 | w.line[2], 0x07);
  EXPECT_EQ(hw_cart.irq_mode, 7);
  EXPECT_EQ(hw_cart.irq_enable, 1);
  EXPECT_EQ(hw_cart.irq_counter, 0xA5);
  cpu_write(0xF000 | w.line[3], 0);
  EXPECT_EQ(hw_cart.irq_enable, 1);  // mode bit 0: re-enabled by the acknowledge
}

INSTANTIATE_TEST_SUITE_P(Wirings, Vrc24Decode, ::testing::ValuesIn(WIRINGS),
                         [](const ::testing::TestParamInfo<Wiring> &i) { return std::string(i.param.name); });

TEST(Vrc24Board, Mapper21Submapper0TreatsF002AndF040Alike) {
  board_setup(21, 0);
  cpu_write(0xF002, 0x05);  // A1: index 1, the latch's high nibble
  EXPECT_EQ(hw_cart.irq_latch, 0x50);
  cpu_write(0xF040, 0x09);  // A6: the same index
  EXPECT_EQ(hw_cart.irq_latch, 0x90);
  cpu_write(0xF000, 0x03);
  EXPECT_EQ(hw_cart.irq_latch, 0x93);
  cpu_write(0xF042, 0x0C);  // both lines ORed: still index 1
  EXPECT_EQ(hw_cart.irq_latch, 0xC3);
}

TEST(Vrc24Board, Vrc2MicrowireLatchWithoutWorkRam) {
  board_setup(22, 0, 128, 128, 0);
  cpu_write(0x6000, 0xFF);
  uint8_t v = 0xA4;
  EXPECT_TRUE(hw_cart_cpu_read(0x6123, &v));
  EXPECT_EQ(v, 0xA5);  // open bus with bit 0 from the latch
  v = 0x5A;
  EXPECT_FALSE(hw_cart_cpu_read(0x7000, &v));
  cpu_write(0x6FFF, 0x02);
  v = 0xFF;
  EXPECT_TRUE(hw_cart_cpu_read(0x6000, &v));
  EXPECT_EQ(v, 0xFE);
}

TEST(Vrc24Board, Vrc4WithTwoKilobytesOfRamLeavesTheUpperHalfOpen) {
  board_setup(21, 1, 128, 128, 2);
  cpu_write(0x9004, 1);  // work RAM on
  cpu_write(0x6001, 0x42);
  cpu_write(0x7001, 0x99);  // dropped
  uint8_t v = 0;
  EXPECT_TRUE(hw_cart_cpu_read(0x6001, &v));
  EXPECT_EQ(v, 0x42);
  v = 0x11;
  EXPECT_FALSE(hw_cart_cpu_read(0x7001, &v));
  EXPECT_EQ(hw_cart.wram[1], 0x42);
}

// ---- The IRQ counter

// CPU cycles between successive counter clocks, watching irq_counter.
std::vector<int> clock_gaps(int clocks) {
  std::vector<int> gaps;
  uint8_t last = hw_cart.irq_counter;
  int since = 0;
  while ((int)gaps.size() < clocks) {
    clock_cycles(1);
    since++;
    if (hw_cart.irq_counter != last) {
      gaps.push_back(since);
      since = 0;
      last = hw_cart.irq_counter;
    }
  }
  return gaps;
}

TEST(VrcIrq, ScanlineModeCountsEvery341ThirdsOfACycle) {
  board_setup(21, 1);
  cpu_write(0xF000, 0x00);
  cpu_write(0xF002, 0x00);  // latch 0
  cpu_write(0xF004, 0x02);  // enable, scanline mode
  const std::vector<int> gaps = clock_gaps(9);
  const int want[9] = {115, 114, 113, 114, 114, 113, 114, 114, 113};  // the first one waits out the write's cycle
  for (int i = 0; i < 9; i++) EXPECT_EQ(gaps[i], want[i]) << "clock " << i;
  EXPECT_EQ(hw_cart.irq_counter, 9);
}

TEST(VrcIrq, CycleModeCountsEveryCycleAndFiresAt255) {
  board_setup(21, 1);
  cpu_write(0xF000, 0x0C);
  cpu_write(0xF002, 0x0F);  // latch $FC
  cpu_write(0xF004, 0x06);  // enable, cycle mode
  EXPECT_EQ(hw_cart.irq_counter, 0xFC);
  clock_cycles(1);  // the cycle of the enabling write does not count
  EXPECT_EQ(hw_cart.irq_counter, 0xFC);
  clock_cycles(3);
  EXPECT_EQ(hw_cart.irq_counter, 0xFF);
  EXPECT_EQ(hw_cart_irq(), 0);
  clock_cycles(1);
  EXPECT_EQ(hw_cart_irq(), 1);
  EXPECT_EQ(hw_cart.irq_counter, 0xFC);
  clock_cycles(2);
  EXPECT_EQ(hw_cart_irq(), 1);  // held until acknowledged
  cpu_write(0xF006, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  EXPECT_EQ(hw_cart.irq_enable, 0);  // mode bit 0 clear: the acknowledge stops the counter
  const uint8_t at = hw_cart.irq_counter;
  clock_cycles(10);
  EXPECT_EQ(hw_cart.irq_counter, at);
}

TEST(VrcIrq, ControlWithoutEnableStopsWithoutReload) {
  board_setup(25, 1);  // VRC4 with A1, A0
  cpu_write(0xF000, 0x00);
  cpu_write(0xF002, 0x08);  // latch $80
  cpu_write(0xF001, 0x07);  // enable, cycle mode, re-enable on acknowledge
  clock_cycles(6);
  EXPECT_EQ(hw_cart.irq_counter, 0x85);
  cpu_write(0xF003, 0x00);  // acknowledge: mode bit 0 keeps it running
  EXPECT_EQ(hw_cart.irq_enable, 1);
  cpu_write(0xF001, 0x05);  // bit 1 clear: stop, no reload
  const uint8_t at = hw_cart.irq_counter;
  EXPECT_NE(at, 0x80);
  clock_cycles(20);
  EXPECT_EQ(hw_cart.irq_counter, at);
  EXPECT_EQ(hw_cart.irq_prescaler, 341);
}

TEST(VrcIrq, Vrc2BoardsHaveNoCounter) {
  board_setup(23, 3);
  EXPECT_EQ(hw_cart.has_irq, 0);
  board_setup(23, 0);
  EXPECT_EQ(hw_cart.has_irq, 1);
}

// ---- VRC1

TEST(Vrc1Board, BankingAndDecode) {
  board_setup(75, 0, 128, 128, 0);
  EXPECT_EQ(prg8(0), 0u);
  EXPECT_EQ(prg8(1), 1u);
  EXPECT_EQ(prg8(2), 2u);
  EXPECT_EQ(prg8(3), 15u);
  EXPECT_EQ(chr1k(0), 0u);
  EXPECT_EQ(chr1k(4), 0u);
  EXPECT_EQ(hw_cart.mirroring, 1);
  cpu_write(0x8FFF, 0x13);
  cpu_write(0xA000, 0x04);
  cpu_write(0xC123, 0x0E);
  EXPECT_EQ(prg8(0), 3u);
  EXPECT_EQ(prg8(1), 4u);
  EXPECT_EQ(prg8(2), 14u);
  cpu_write(0xE000, 0x05);
  cpu_write(0xF000, 0x1A);
  EXPECT_EQ(chr1k(0), 20u);
  EXPECT_EQ(chr1k(4), 40u);
  cpu_write(0x9000, 0x07);  // horizontal, both CHR high bits
  EXPECT_EQ(hw_cart.mirroring, 0);
  EXPECT_EQ(chr1k(0), 84u);
  EXPECT_EQ(chr1k(7), (26u * 4 + 3) & 127);
  expect_write_changes_nothing(0xB000, 0xFF, "VRC1 $B000");
  expect_write_changes_nothing(0xD000, 0xFF, "VRC1 $D000");
}

// ---- VRC3

TEST(Vrc3Board, PrgAndSixteenAndEightBitCounters) {
  board_setup(73, 0, 128, 8);
  EXPECT_EQ(hw_cart.prg_off[0], 0u);
  EXPECT_EQ(hw_cart.prg_off[4], 7u * 16384);
  cpu_write(0xF000, 0x0B);
  EXPECT_EQ(hw_cart.prg_off[0], 3u * 16384);
  EXPECT_EQ(hw_cart.prg_off[3], 3u * 16384 + 3 * 4096);
  const uint8_t nibbles[4] = {0xD, 0xF, 0xF, 0xF};  // latch $FFFD
  for (int n = 0; n < 4; n++) cpu_write((uint16_t)(0x8000 + n * 0x1000), nibbles[n]);
  EXPECT_EQ(hw_cart.irq_latch16, 0xFFFD);
  cpu_write(0xC000, 0x02);  // 16-bit mode
  clock_cycles(1);
  EXPECT_EQ(hw_cart.irq_counter16, 0xFFFD);
  clock_cycles(2);
  EXPECT_EQ(hw_cart_irq(), 0);
  clock_cycles(1);
  EXPECT_EQ(hw_cart_irq(), 1);
  EXPECT_EQ(hw_cart.irq_counter16, 0xFFFD);
  cpu_write(0xD000, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  EXPECT_EQ(hw_cart.irq_enable, 0);
  // 8-bit mode: the low byte wraps alone.
  for (int n = 0; n < 4; n++) cpu_write((uint16_t)(0x8000 + n * 0x1000), n == 0 ? 0xE : (n == 1 ? 0xF : 0x1));
  cpu_write(0xC000, 0x06);
  clock_cycles(2);
  EXPECT_EQ(hw_cart.irq_counter16, 0x11FF);
  clock_cycles(1);
  EXPECT_EQ(hw_cart_irq(), 1);
  EXPECT_EQ(hw_cart.irq_counter16, 0x11FE);
}

// ---- VRC6

TEST(Vrc6Board, DecodeSwapsA0A1OnMapper26) {
  for (uint16_t mapper : {24, 26}) {
    board_setup(mapper);
    auto at = [mapper](uint16_t base, int e) {
      return (uint16_t)(mapper == 26 ? base | ((e & 1) << 1) | ((e >> 1) & 1) : base | e);
    };
    cpu_write(0x8000, 0x13);
    cpu_write(0xC000, 0x25);
    EXPECT_EQ(hw_cart.prg_off[0], 3u * 16384);
    EXPECT_EQ(prg8(2), 5u);
    EXPECT_EQ(prg8(3), 31u);
    for (int e = 0; e < 4; e++) {
      cpu_write(at(0xD000, e), (uint8_t)(0x40 + e));
      cpu_write(at(0xE000, e), (uint8_t)(0x50 + e));
    }
    cpu_write(at(0xB000, 3), 0x80);  // 1 KB CHR mode, work RAM on
    for (int s = 0; s < 4; s++) EXPECT_EQ(chr1k(s), 0x40u + s) << "mapper " << mapper;
    for (int s = 0; s < 4; s++) EXPECT_EQ(chr1k(4 + s), 0x50u + s) << "mapper " << mapper;
    EXPECT_EQ(hw_cart.wram_readable, 1);
    cpu_write(at(0x9000, 0), 0x7F);
    cpu_write(at(0x9000, 1), 0x34);
    cpu_write(at(0x9000, 2), 0x8A);
    cpu_write(at(0xB000, 0), 0x2A);
    EXPECT_EQ(hw_cart.vrc6.vrc6_reg[0], 0x7F);
    EXPECT_EQ(hw_cart.vrc6.vrc6_reg[1], 0x34);
    EXPECT_EQ(hw_cart.vrc6.vrc6_reg[2], 0x8A);
    EXPECT_EQ(hw_cart.vrc6.vrc6_reg[6], 0x2A);
    cpu_write(at(0x9000, 3), 0xFE);
    EXPECT_EQ(hw_cart.vrc6.vrc6_control, 6);
    cpu_write(at(0xF000, 0), 0x77);
    EXPECT_EQ(hw_cart.irq_latch, 0x77);
    cpu_write(at(0xF000, 1), 0x02);
    EXPECT_EQ(hw_cart.irq_counter, 0x77);
    expect_write_changes_nothing(at(0xA000, 3), 0xFF, "VRC6 $A003");
    expect_write_changes_nothing(at(0xF000, 3), 0xFF, "VRC6 $F003");
  }
}

TEST(Vrc6Board, ChrModesAndNametableBanks) {
  board_setup(24);
  for (int e = 0; e < 4; e++) {
    cpu_write((uint16_t)(0xD000 + e), (uint8_t)(0x10 + 2 * e + 1));
    cpu_write((uint16_t)(0xE000 + e), (uint8_t)(0x30 + 2 * e + 1));
  }
  struct Row { uint8_t ctrl; uint32_t chr[8]; };
  const Row rows[] = {
      {0x21, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}},  // 2 KB pairs with the A10 rule
      {0x01, {0x11, 0x11, 0x13, 0x13, 0x15, 0x15, 0x17, 0x17}},  // without it: each 1 KB twice
      {0x22, {0x11, 0x13, 0x15, 0x17, 0x30, 0x31, 0x32, 0x33}},
      {0x00, {0x11, 0x13, 0x15, 0x17, 0x31, 0x33, 0x35, 0x37}},
  };
  for (const Row &r : rows) {
    cpu_write(0xB003, r.ctrl);
    for (int s = 0; s < 8; s++) EXPECT_EQ(chr1k(s), r.chr[s]) << "ctrl " << int(r.ctrl) << " slot " << s;
  }
  // Nametable A10 from bit 0 of the selecting register: ctrl 0 uses registers 6 and 7 by A11.
  cpu_write(0xE002, 0x02);
  cpu_write(0xE003, 0x41);
  cpu_write(0xB003, 0x00);
  EXPECT_EQ(hw_cart_nt_a10(0x2000), 0u);
  EXPECT_EQ(hw_cart_nt_a10(0x2400), 0u);
  EXPECT_EQ(hw_cart_nt_a10(0x2800), 0x400u | (1u << 16));
  cpu_write(0xB003, 0x04);  // ctrl & 7 = 4: registers 6 and 7 by A10
  EXPECT_EQ(hw_cart_nt_a10(0x2400) & 0x400, 0x400u);
  // Nametables from CHR ROM: reads answered from the bank, writes claimed but dropped.
  hw_cart.chr_mem[0x41 * 1024 + 5] = 0x99;
  cpu_write(0xB003, 0x10);
  uint8_t v = 0;
  EXPECT_EQ(hw_cart_nt_read(0x2C05, 1, &v), 1);
  EXPECT_EQ(v, 0x99);
  EXPECT_EQ(hw_cart_nt_write(0x2C05, 0x11), 1);
  EXPECT_EQ(hw_cart.chr_mem[0x41 * 1024 + 5], 0x99);
}

// Falling edges of the expansion level (its sign is inverted: quieter is higher) over n cycles, as a frequency.
double vrc6_measured_hz(int cycles) {
  double last = hw_cart_audio_level();
  int rises = 0, first = -1, last_rise = -1;
  for (int i = 0; i < cycles; i++) {
    clock_cycles(1);
    const double now = hw_cart_audio_level();
    if (now > last + 1e-9) {  // once per period: the pulse falls silent, the saw restarts
      if (first < 0) first = i;
      last_rise = i;
      rises++;
    }
    last = now;
  }
  if (rises < 2) return 0;
  return (rises - 1) * 1789772.6666666667 / (last_rise - first);
}

TEST(Vrc6Sound, PulseAndSawPitch) {
  struct Case { int ch; uint16_t period; uint8_t control; double hz; };
  const Case cases[] = {
      {0, 0x1FF, 0, 1789772.6666666667 / (16 * 512.0)},
      {1, 0x0FE, 0, 1789772.6666666667 / (16 * 255.0)},
      {0, 0x800, 2, 1789772.6666666667 / (16 * 129.0)},  // frequency x16: period shifted right 4
      {2, 0x1BF, 0, 1789772.6666666667 / (14 * 448.0)},
  };
  for (const Case &c : cases) {
    board_setup(24);
    const uint16_t base = (uint16_t)(0x9000 + c.ch * 0x1000);
    cpu_write(base, c.ch == 2 ? 0x2A : 0x7F);  // duty 8/16, volume 15; saw rate 42
    cpu_write((uint16_t)(base + 1), c.period & 0xFF);
    cpu_write((uint16_t)(base + 2), (uint8_t)(0x80 | (c.period >> 8)));
    cpu_write(0x9003, c.control);
    const double hz = vrc6_measured_hz(200000);
    EXPECT_NEAR(hz, c.hz, c.hz * 0.002) << "channel " << c.ch << " period " << c.period;
  }
}

TEST(Vrc6Sound, DisablingRestartsTheChannelAndHaltStops) {
  board_setup(24);
  cpu_write(0x9001, 0x10);
  cpu_write(0x9002, 0x80);
  cpu_write(0xB001, 0x10);
  cpu_write(0xB002, 0x80);
  cpu_write(0xB000, 0x3F);
  clock_cycles(1000);
  EXPECT_NE(hw_cart.vrc6.vrc6_step[0], 15);
  cpu_write(0x9002, 0x00);
  EXPECT_EQ(hw_cart.vrc6.vrc6_step[0], 15);
  cpu_write(0xB002, 0x00);
  EXPECT_EQ(hw_cart.vrc6.vrc6_step[2], 0);
  EXPECT_EQ(hw_cart.vrc6.vrc6_accumulator, 0);
  cpu_write(0xB002, 0x80);
  cpu_write(0x9003, 0x01);
  const uint16_t t = hw_cart.vrc6.vrc6_timer[2];
  clock_cycles(500);
  EXPECT_EQ(hw_cart.vrc6.vrc6_timer[2], t);
}

// ---- VRC7 decode

TEST(Vrc7Board, DecodeBySubmapperLine) {
  struct Case { uint8_t submapper; uint16_t line; };
  const Case cases[] = {{1, 0x08}, {2, 0x10}, {0, 0x08}, {0, 0x10}};
  for (const Case &c : cases) {
    board_setup(85, c.submapper);
    const std::string what = "submapper " + std::to_string(c.submapper) + " line " + std::to_string(c.line);
    EXPECT_EQ(prg8(1), 1u) << what;
    EXPECT_EQ(prg8(2), 2u) << what;
    cpu_write(0x8000, 0x45);
    cpu_write(0x8000 | c.line, 0x06);
    cpu_write(0x9000, 0x07);
    EXPECT_EQ(prg8(0), 5u) << what;
    EXPECT_EQ(prg8(1), 6u) << what;
    EXPECT_EQ(prg8(2), 7u) << what;
    for (int r = 0; r < 8; r++) cpu_write((uint16_t)(0xA000 + (r / 2) * 0x1000 + ((r & 1) ? c.line : 0)), (uint8_t)(0x60 + r));
    for (int s = 0; s < 8; s++) EXPECT_EQ(chr1k(s), 0x60u + s) << what;
    cpu_write(0xE000, 0x81);
    EXPECT_EQ(hw_cart.mirroring, 0) << what;
    EXPECT_EQ(hw_cart.wram_readable, 1) << what;
    cpu_write(0xE000 | c.line, 0x9C);
    EXPECT_EQ(hw_cart.irq_latch, 0x9C) << what;
    cpu_write(0xF000, 0x02);
    EXPECT_EQ(hw_cart.irq_counter, 0x9C) << what;
    cpu_write(0x9000 | c.line, 0x30);
    EXPECT_EQ(hw_cart.vrc7.vrc7_address, 0x30) << what;
    cpu_write(0x9020 | c.line, 0x4F);
    EXPECT_EQ(hw_cart.vrc7.vrc7_reg[0x30], 0x4F) << what;
    cpu_write(0x9000 | c.line, 0x26);  // no such FM register: stored nowhere
    expect_write_changes_nothing(0x9020 | c.line, 0x11, what + " invalid FM register");
    expect_write_changes_nothing(0x8020, 0x11, what + " A5 set");
    expect_write_changes_nothing(0xA020, 0x11, what + " A5 set");
    expect_write_changes_nothing(0x9020, 0x11, what + " $9000 with A5 set and the line clear");
  }
}

TEST(Vrc7Board, FmPortIsDeafWhileHeldInReset) {
  board_setup(85, 0);
  cpu_write(0x9010, 0x10);
  cpu_write(0x9030, 0x55);
  EXPECT_EQ(hw_cart.vrc7.vrc7_reg[0x10], 0x55);
  cpu_write(0xE000, 0x40);  // reset: the shadow is cleared
  EXPECT_EQ(hw_cart.vrc7.vrc7_reg[0x10], 0);
  cpu_write(0x9010, 0x11);
  cpu_write(0x9030, 0x66);
  EXPECT_EQ(hw_cart.vrc7.vrc7_address, 0);
  EXPECT_EQ(hw_cart.vrc7.vrc7_reg[0x11], 0);
  EXPECT_EQ(hw_cart.vrc7.vrc7_reg[0x10], 0);
  cpu_write(0xE000, 0x00);
  cpu_write(0x9010, 0x11);
  cpu_write(0x9030, 0x66);
  EXPECT_EQ(hw_cart.vrc7.vrc7_reg[0x11], 0x66);
}

}  // namespace
