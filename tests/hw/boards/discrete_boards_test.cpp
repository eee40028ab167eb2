// Discrete-logic boards: per-board tables of register writes and the PRG/CHR slots and mirroring
// they must leave, plus the boards with behaviour beyond banking (protection, IRQ, open bus).
// Crafted images name every bank in their bytes, so a slot's offset identifies the bank mapped.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hw/hw.h"
#include "images.h"

namespace {

using Banks = std::array<uint32_t, 8>;

Banks P32(uint32_t n) { return {8 * n, 8 * n + 1, 8 * n + 2, 8 * n + 3, 8 * n + 4, 8 * n + 5, 8 * n + 6, 8 * n + 7}; }
Banks P16(uint32_t a, uint32_t b) { return {4 * a, 4 * a + 1, 4 * a + 2, 4 * a + 3, 4 * b, 4 * b + 1, 4 * b + 2, 4 * b + 3}; }
Banks P8(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return {2 * a, 2 * a + 1, 2 * b, 2 * b + 1, 2 * c, 2 * c + 1, 2 * d, 2 * d + 1};
}
Banks C8(uint32_t n) { return P32(n); }
Banks C4(uint32_t a, uint32_t b) { return P16(a, b); }

constexpr int KEEP = -1;

struct Step {
  uint16_t address;
  uint8_t value;
  int rom_byte = KEEP;  // ROM byte placed under the address before the write (bus-conflict boards)
};

struct BoardCase {
  const char *name;
  ImageSpec spec;
  std::vector<Step> steps;
  Banks prg, chr;
  int mirroring;  // KEEP: not checked
};

ImageSpec ines(uint32_t mapper, uint8_t prg16, uint8_t chr8, bool vertical = false) {
  ImageSpec s;
  s.mapper = mapper;
  s.prg_lo = prg16;
  s.chr_lo = chr8;
  s.vertical = vertical;
  return s;
}

ImageSpec nes2(uint32_t mapper, uint8_t sub, uint8_t prg16, uint8_t chr8) {
  ImageSpec s = ines(mapper, prg16, chr8);
  s.nes2 = true;
  s.submapper = sub;
  if (chr8 == 0) s.byte11 = 0x07;  // 8 KB CHR RAM
  return s;
}

ImageSpec four_screen(ImageSpec s) {
  s.four_screen = true;
  return s;
}

void poke_rom(uint16_t address, uint8_t value) {
  uint32_t slot = hw_cart.prg_off[(address >> 12) & 7];
  hw_cart.prg_rom[slot + (address & 0xFFF)] = value;
}

const std::vector<BoardCase> &cases() {
  static const std::vector<BoardCase> table = {
      {"nrom_power_on", ines(0, 2, 1, true), {}, P32(0), C8(0), 1},
      {"nrom_16k_mirrors", ines(0, 1, 1), {}, {0, 1, 2, 3, 0, 1, 2, 3}, C8(0), 0},
      {"uxrom_power_on", ines(2, 8, 0), {}, P16(0, 7), C8(0), KEEP},
      {"uxrom_select", ines(2, 8, 0), {{0x8000, 5}}, P16(5, 7), C8(0), KEEP},
      {"uxrom_oversized_wraps_no_conflict", ines(2, 8, 0), {{0xC123, 0xFF, 3}}, P16(7, 7), C8(0), KEEP},
      {"uxrom_sub2_conflict", nes2(2, 2, 8, 0), {{0xC123, 0xFF, 3}}, P16(3, 7), C8(0), KEEP},
      {"cnrom_select", ines(3, 2, 4), {{0x8000, 2}}, P32(0), C8(2), KEEP},
      {"cnrom_sub2_conflict", nes2(3, 2, 2, 4), {{0x8000, 3, 1}}, P32(0), C8(1), KEEP},
      {"axrom_power_on", ines(7, 16, 0), {}, P32(0), C8(0), 2},
      {"axrom_select_upper_page", ines(7, 16, 0), {{0x8000, 0x12}}, P32(2), C8(0), 3},
      {"axrom_bank_bits_masked", ines(7, 16, 0), {{0x8000, 0x1F}, {0x8000, 0x0B}}, P32(3), C8(0), 2},
      {"color_dreams", ines(11, 8, 16), {{0x8000, 0x21, 0xFF}}, P32(1), C8(2), KEEP},
      {"color_dreams_conflict", ines(11, 8, 16), {{0x8000, 0x33, 0x12}}, P32(2), C8(1), KEEP},
      {"death_race_prg_bit0_forced", ines(144, 8, 16), {{0x8000, 0x10, 0xFF}}, P32(1), C8(1), KEEP},
      {"death_race_chr_plain_and", ines(144, 8, 16), {{0x8000, 0x30, 0xE1}}, P32(1), C8(2), KEEP},
      {"cprom_power_on", ines(13, 2, 0), {}, P32(0), C4(0, 0), 1},
      {"cprom_upper_half", ines(13, 2, 0), {{0x8000, 0x06, 0xFF}}, P32(0), C4(0, 2), 1},
      {"nsf_power_on", ines(31, 8, 1), {}, {0, 0, 0, 0, 0, 0, 0, 31}, C8(0), KEEP},
      {"nsf_slot_write", ines(31, 8, 1), {{0x5003, 9}, {0x5FF8, 40}}, {8, 0, 0, 9, 0, 0, 0, 31}, C8(0), KEEP},
      {"bnrom", ines(34, 8, 1), {{0x8000, 3, 0xFF}}, P32(3), C8(0), KEEP},
      {"bnrom_conflict", ines(34, 8, 1), {{0x8000, 3, 0x02}}, P32(2), C8(0), KEEP},
      {"nina001", ines(34, 4, 2), {{0x7FFD, 1}, {0x7FFE, 2}, {0x7FFF, 3}}, P32(1), C4(2, 3), KEEP},
      {"nina001_by_submapper", nes2(34, 1, 4, 1), {{0x7FFD, 1}, {0x7FFF, 1}}, P32(1), C4(0, 1), KEEP},
      {"ntdec2722_power_on", ines(40, 4, 1), {}, P8(4, 5, 0, 7), C8(0), KEEP},
      {"ntdec2722_select", ines(40, 4, 1), {{0xE000, 0x0B}}, P8(4, 5, 3, 7), C8(0), KEEP},
      {"caltron_power_on", ines(41, 16, 16), {}, P32(0), C8(0), 1},
      {"caltron_outer", ines(41, 16, 16), {{0x603C, 0}}, P32(4), C8(12), 0},
      {"caltron_inner_enabled", ines(41, 16, 16), {{0x603C, 0}, {0x8000, 2, 0xFF}}, P32(4), C8(14), 0},
      {"caltron_inner_disabled", ines(41, 16, 16), {{0x603C, 0}, {0x8000, 2, 0xFF}, {0x6001, 0}, {0x8000, 1, 0xFF}},
       P32(1), C8(2), 1},
      {"caltron_6800_dropped", ines(41, 16, 16), {{0x6803, 0}}, P32(0), C8(0), 1},
      {"gxrom", ines(66, 8, 4), {{0x8000, 0x21}}, P32(2), C8(1), KEEP},
      {"bandai74161", ines(70, 8, 16), {{0x8000, 0x53, 0xFF}}, P16(5, 7), C8(3), KEEP},
      {"bandai74161_one_screen_power_on", ines(152, 8, 16), {}, P16(0, 7), C8(0), 2},
      {"bandai74161_one_screen", ines(152, 8, 16), {{0x8000, 0xD3, 0xFF}}, P16(5, 7), C8(3), 3},
      {"camerica_prg", ines(71, 8, 0), {{0xC000, 3}}, P16(3, 7), C8(0), KEEP},
      {"camerica_ines_mirror_9000", ines(71, 8, 0), {{0x9000, 0x10}, {0x8000, 0x00}}, P16(0, 7), C8(0), 3},
      {"camerica_nes2_sub1_8000", nes2(71, 1, 8, 0), {{0x8000, 0x10}}, P16(0, 7), C8(0), 3},
      {"camerica_nes2_sub0_ignores", nes2(71, 0, 8, 0), {{0x9000, 0x10}}, P16(0, 7), C8(0), 0},
      {"jf17_prg_strobe", ines(72, 8, 16), {{0x8000, 0x83, 0xFF}}, P16(3, 7), C8(0), KEEP},
      {"jf17_strobe_held_no_switch", ines(72, 8, 16), {{0x8000, 0x83, 0xFF}, {0x8000, 0x85, 0xFF}}, P16(3, 7), C8(0), KEEP},
      {"jf17_strobe_rearmed", ines(72, 8, 16), {{0x8000, 0x83, 0xFF}, {0x8000, 0x05, 0xFF}, {0x8000, 0x85, 0xFF}}, P16(5, 7), C8(0),
       KEEP},
      {"jf17_chr_strobe", ines(72, 8, 16), {{0x8000, 0x43, 0xFF}}, P16(0, 7), C8(3), KEEP},
      {"jf19_prg_at_c000", ines(92, 8, 16), {{0x8000, 0x83, 0xFF}}, P16(0, 3), C8(0), KEEP},
      {"lrog017_power_on", four_screen(ines(77, 4, 1)), {}, P32(0), {0, 1, 8, 9, 10, 11, 12, 13}, KEEP},
      {"lrog017", four_screen(ines(77, 4, 1)), {{0x8000, 0x21, 0xFF}}, P32(1), {4, 5, 8, 9, 10, 11, 12, 13}, KEEP},
      {"irem78_one_screen", ines(78, 8, 16), {{0x8000, 0x2B, 0xFF}}, P16(3, 7), C8(2), 3},
      {"irem78_one_screen_lower", ines(78, 8, 16), {{0x8000, 0x23, 0xFF}}, P16(3, 7), C8(2), 2},
      {"irem78_sub3_vertical", four_screen(ines(78, 8, 16)), {{0x8000, 0x2B, 0xFF}}, P16(3, 7), C8(2), 1},
      {"irem78_sub3_horizontal", four_screen(ines(78, 8, 16)), {{0x8000, 0x23, 0xFF}}, P16(3, 7), C8(2), 0},
      {"nina003", ines(79, 4, 8), {{0x4100, 0x0D}}, P32(1), C8(5), KEEP},
      {"nina003_decode_5100", ines(79, 4, 8), {{0x5100, 0x0A}}, P32(1), C8(2), KEEP},
      {"nina003_bit8_clear_ignored", ines(79, 4, 8), {{0x4000 + 0x20, 0x0D}, {0x5000, 0x0D}}, P32(0), C8(0), KEEP},
      {"sachen3015", ines(146, 4, 8), {{0x4100, 0x0D}}, P32(1), C8(5), KEEP},
      {"jf13", ines(86, 8, 8), {{0x6000, 0x31}}, P32(3), C8(1), KEEP},
      {"jf13_chr_bit2", ines(86, 8, 8), {{0x6000, 0x42}}, P32(0), C8(6), KEEP},
      {"jf13_7000_dropped", ines(86, 8, 8), {{0x7000, 0x31}}, P32(0), C8(0), KEEP},
      {"j87_bits_swapped", ines(87, 2, 4), {{0x6000, 1}}, P32(0), C8(2), KEEP},
      {"j87_bits_swapped_back", ines(87, 2, 4), {{0x7FFF, 2}}, P32(0), C8(1), KEEP},
      {"sunsoft2", ines(89, 8, 16), {{0x8000, 0xF9, 0xFF}}, P16(7, 7), C8(9), 3},
      {"sunsoft2_lower_page", ines(89, 8, 16), {{0x8000, 0x12, 0xFF}}, P16(1, 7), C8(2), 2},
      {"sunsoft2r", ines(93, 8, 1), {{0x8000, 0x51, 0xFF}}, P16(5, 7), C8(0), KEEP},
      {"un1rom", ines(94, 8, 1), {{0x8000, 0x14, 0xFF}}, P16(5, 7), C8(0), KEEP},
      {"oeka_kids_power_on", ines(96, 8, 0), {}, P32(0), C4(0, 3), KEEP},
      {"oeka_kids_half", ines(96, 8, 0), {{0x8000, 0x05, 0xFF}}, P32(1), C4(4, 7), KEEP},
      {"tam_s1_power_on", ines(97, 8, 1), {}, P16(7, 0), C8(0), KEEP},
      {"tam_s1", ines(97, 8, 1), {{0x8000, 0x85}}, P16(7, 5), C8(0), 1},
      {"tam_s1_c000_dropped", ines(97, 8, 1, true), {{0xC000, 0x05}}, P16(7, 0), C8(0), 1},
      {"jf10", ines(101, 2, 4), {{0x6000, 3}}, P32(0), C8(3), KEEP},
      {"hes", ines(113, 8, 16), {{0x4100, 0xCB}}, P32(1), C8(11), 1},
      {"jf11", ines(140, 8, 16), {{0x6000, 0x23}}, P32(2), C8(3), KEEP},
      {"sachen_sa008", ines(148, 4, 8), {{0x8000, 0x0D, 0xFF}}, P32(1), C8(5), KEEP},
      {"crazy_climber_power_on", ines(180, 8, 0), {}, P16(0, 0), C8(0), KEEP},
      {"crazy_climber", ines(180, 8, 0), {{0x8000, 0x05, 0xFF}}, P16(0, 5), C8(0), KEEP},
      {"sunsoft1_power_on", ines(184, 2, 4), {}, P32(0), C4(0, 4), KEEP},
      {"sunsoft1", ines(184, 2, 4), {{0x6000, 0x35}}, P32(0), C4(5, 7), KEEP},
      {"active_power_on", ines(228, 4, 32), {}, P16(0, 1), C8(0), 1},
      {"active_16k_mode", ines(228, 4, 32), {{0xA0E5, 2}}, P16(3, 3), C8(22), 0},
      {"active_32k_mode", ines(228, 32, 32), {{0x8143, 1}}, P16(4, 5), C8(13), 1},
      {"quattro_power_on", ines(232, 16, 0), {}, P16(0, 3), C8(0), KEEP},
      {"quattro_outer_inner", ines(232, 16, 0), {{0x8000, 0x18}, {0xC000, 2}}, P16(14, 15), C8(0), KEEP},
      {"quattro_sub1_outer", nes2(232, 1, 16, 0), {{0x8000, 0x10}}, P16(4, 7), C8(0), KEEP},
  };
  return table;
}

class DiscreteTable : public ::testing::TestWithParam<size_t> {};

TEST_P(DiscreteTable, MapsAsTheRowSays) {
  const BoardCase &t = cases()[GetParam()];
  ASSERT_TRUE(load_image(t.spec)) << t.name;
  for (const Step &s : t.steps) {
    if (s.rom_byte != KEEP) poke_rom(s.address, (uint8_t)s.rom_byte);
    hw_cart_cpu_write(s.address, s.value);
  }
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(hw_cart.prg_off[i] / 4096, t.prg[i]) << t.name << " PRG slot " << i;
    EXPECT_EQ(hw_cart.chr_off[i] / 1024, t.chr[i]) << t.name << " CHR slot " << i;
  }
  if (t.mirroring != KEEP) {
    EXPECT_EQ(hw_cart.mirroring, t.mirroring) << t.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, DiscreteTable, ::testing::Range<size_t>(0, cases().size()),
                         [](const auto &info) { return std::string(cases()[info.param].name); });

// Boards that decode $6000-$7FFF for registers store nothing in work RAM; NINA-001 stores both.
TEST(DiscreteBoards, RegisterWindowAndWorkRam) {
  ImageSpec jf13 = ines(86, 8, 8);
  jf13.byte8 = 1;
  ASSERT_TRUE(load_image(jf13));
  hw_cart_cpu_write(0x6005, 0x31);
  uint8_t v = 0;
  ASSERT_TRUE(hw_cart_cpu_read(0x6005, &v));
  EXPECT_EQ(v, 0);

  ImageSpec nina = ines(34, 4, 2);
  ASSERT_TRUE(load_image(nina));
  ASSERT_EQ(hw_cart.wram_size, 8192u);
  hw_cart_cpu_write(0x7FFE, 0x05);
  ASSERT_TRUE(hw_cart_cpu_read(0x7FFE, &v));
  EXPECT_EQ(v, 0x05);
}

TEST(DiscreteBoards, BnromConflictWithWorkRamAndOpenBusSlots) {
  ASSERT_TRUE(load_image(ines(34, 8, 1)));
  // A work-RAM slot yields the RAM byte, an open-bus slot the data bus.
  hw_cart.prg_off[0] = HW_SLOT_WRAM | 0x1000;
  hw_cart.wram[0x1000 + 0x23] = 0x06;
  hw_cart_cpu_write(0x8023, 0x07);
  EXPECT_EQ(hw_cart.latch, 0x06);
  hw_cart.prg_off[1] = HW_SLOT_OPEN_BUS;
  hw.data_bus = 0x01;
  hw_cart_cpu_write(0x9000, 0x03);
  EXPECT_EQ(hw_cart.latch, 0x01);
}

TEST(DiscreteBoards, Sunsoft2rChrDisableAndWriteEnable) {
  ASSERT_TRUE(load_image(ines(93, 8, 0)));  // CHR RAM
  EXPECT_EQ(hw_cart.ctrl, 1);
  hw_cart.chr_mem[0x0123] = 0x9C;
  EXPECT_EQ(hw_cart_chr_read(0x0123), 0x9C);
  for (uint8_t w : hw_cart.chr_writable) EXPECT_EQ(w, 1);
  poke_rom(0x8000, 0xFF);
  hw_cart_cpu_write(0x8000, 0x00);
  EXPECT_EQ(hw_cart_chr_read(0x0123), 0x23);  // low byte of the PPU address
  for (uint8_t w : hw_cart.chr_writable) EXPECT_EQ(w, 0);
  hw_cart_cpu_write(0x8000, 0x01);
  EXPECT_EQ(hw_cart_chr_read(0x0123), 0x9C);
  for (uint8_t w : hw_cart.chr_writable) EXPECT_EQ(w, 1);
}

TEST(DiscreteBoards, Lrog017RamSlotsWritable) {
  ImageSpec s = ines(77, 4, 1);
  ASSERT_TRUE(load_image(s));
  const uint8_t want[8] = {0, 0, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 8; i++) EXPECT_EQ(hw_cart.chr_writable[i], want[i]) << i;
  hw_cart_cpu_write(0x8000, 0x10);
  for (int i = 0; i < 8; i++) EXPECT_EQ(hw_cart.chr_writable[i], want[i]) << i;
  EXPECT_EQ(hw_cart.chr_off[2], hw_cart.chr_ram_base);
}

// CNROM with protection: pattern reads are replaced by the low byte of (address OR 1) until enabled.
TEST(DiscreteBoards, CnromProtectionSubmapper0CountsDataReads) {
  ImageSpec s;
  s.mapper = 185;
  s.prg_lo = 2;
  s.chr_lo = 1;
  ASSERT_TRUE(load_image(s));
  EXPECT_EQ(hw_cart_chr_read(0x0442), 0x43);
  hw_cart_ppu_data_read();
  EXPECT_EQ(hw_cart_chr_read(0x0442), 0x43);
  hw_cart_ppu_data_read();
  EXPECT_EQ(hw_cart_chr_read(0x0442), 0x43);
  hw_cart_ppu_data_read();
  EXPECT_EQ(hw_cart_chr_read(0x0442), 0x81);  // CHR ROM, 1 KB bank 1
  for (int i = 0; i < 300; i++) hw_cart_ppu_data_read();
  EXPECT_EQ(hw_cart.prot_reads, 255);
  EXPECT_EQ(hw_cart_chr_read(0x0000), 0x80);
}

TEST(DiscreteBoards, CnromProtectionSubmappersMatchLatch) {
  for (uint8_t sub = 4; sub <= 7; sub++) {
    ImageSpec s = nes2(185, sub, 2, 1);
    ASSERT_TRUE(load_image(s));
    for (uint8_t value = 0; value < 4; value++) {
      poke_rom(0x8000, 0xFF);
      hw_cart_cpu_write(0x8000, value);
      uint8_t want = value == sub - 4 ? 0x80 : 0x01;
      EXPECT_EQ(hw_cart_chr_read(0x0000), want) << "sub " << int(sub) << " value " << int(value);
    }
  }
}

TEST(DiscreteBoards, Ntdec2722WindowAndIrq) {
  ASSERT_TRUE(load_image(ines(40, 4, 1)));
  uint8_t v = 0;
  ASSERT_TRUE(hw_cart_cpu_read(0x6000, &v));
  EXPECT_EQ(v, 12);  // 8 KB bank 6 of 64 KB
  ASSERT_TRUE(hw_cart_cpu_read(0x7FFF, &v));
  EXPECT_EQ(v, 13);
  hw_cart_cpu_write(0x6000, 0x55);  // dropped
  ASSERT_TRUE(hw_cart_cpu_read(0x6000, &v));
  EXPECT_EQ(v, 12);

  // Enabling write in cycle 1000: the clock ending that cycle (count 1001) does not count.
  hw.cycles = 1000;
  hw_cart_cpu_write(0xA000, 0);
  uint64_t fired_at = 0;
  for (int i = 0; i < 5000 && !fired_at; i++) {
    hw.cycles++;
    hw_cart_cpu_clock();
    if (hw_cart_irq()) fired_at = hw.cycles;
  }
  EXPECT_EQ(fired_at, 1000u + 1 + 4096);
  // Still asserted; a second enable does not restart it; $8000 acknowledges and stops.
  hw_cart_cpu_write(0xA000, 0);
  for (int i = 0; i < 10; i++) {
    hw.cycles++;
    hw_cart_cpu_clock();
  }
  EXPECT_EQ(hw_cart_irq(), 1);
  hw_cart_cpu_write(0x8000, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  for (int i = 0; i < 5000; i++) {
    hw.cycles++;
    hw_cart_cpu_clock();
  }
  EXPECT_EQ(hw_cart_irq(), 0);
  EXPECT_EQ(hw_cart.irq_counter16, 0);
}

TEST(DiscreteBoards, OekaKidsFollowsNametableFetches) {
  ASSERT_TRUE(load_image(ines(96, 8, 0)));
  hw_cart_ppu_addr_watched(0x0010);
  hw_cart_ppu_addr_watched(0x2300);  // enters $2000-$2FFF: chr0 = 3
  EXPECT_EQ(hw_cart.chr_off[0] / 1024, 12u);
  EXPECT_EQ(hw_cart.chr_off[4] / 1024, 12u);
  hw_cart_ppu_addr_watched(0x2100);  // still inside: no change
  EXPECT_EQ(hw_cart.chr_off[0] / 1024, 12u);
  hw_cart_ppu_addr_watched(0x1000);
  hw_cart_ppu_addr_watched(0x2100);  // enters again: chr0 = 1
  EXPECT_EQ(hw_cart.chr_off[0] / 1024, 4u);
  poke_rom(0x8000, 0xFF);
  hw_cart_cpu_write(0x8000, 0x04);  // upper 16 KB half
  EXPECT_EQ(hw_cart.chr_off[0] / 1024, 20u);
  EXPECT_EQ(hw_cart.chr_off[4] / 1024, 28u);
  EXPECT_EQ(hw_cart.pattern_addr, 0x2100);
}

TEST(DiscreteBoards, ActionFiftyTwoMissingChip) {
  ImageSpec s = ines(228, 96, 64);  // 1.5 MB PRG
  ASSERT_TRUE(load_image(s));
  ASSERT_EQ(hw_cart.prg_size, 1572864u);
  // Chip 2 (address bits 11-12 = 2) drives nothing.
  hw_cart_cpu_write(0x9000, 0);
  for (uint32_t slot : hw_cart.prg_off) EXPECT_EQ(slot, HW_SLOT_OPEN_BUS);
  EXPECT_EQ(hw_prg_is_rom(0x8000), 0);
  // Chip 3 maps the third 512 KB: 16 KB bank 64 = 4 KB unit 256.
  hw_cart_cpu_write(0x9820, 0);
  EXPECT_EQ(hw_cart.prg_off[0] / 4096, 256u);
  EXPECT_EQ(hw_cart.prg_off[4] / 4096, 256u);
  EXPECT_EQ(hw_prg_is_rom(0x8000), 1);
  // Chip 1 of the same image: base 32.
  hw_cart_cpu_write(0x8800, 0);
  EXPECT_EQ(hw_cart.prg_off[0] / 4096, 128u);
  EXPECT_EQ(hw_cart.prg_off[4] / 4096, 132u);
}

}  // namespace
