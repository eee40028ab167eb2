// The known-dumps table as the loader and the runtime's header reading use it: images whose PRG+CHR
// CRC-32 is forged to a row's, the headers a row must leave alone, the submapper that picks a VRC
// board's pins, and the shape of every row. Tests only; each image is small and built in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "boards.h"
#include "hw/hw.h"
#include "hw/cart/known_dumps.h"
#include "images.h"

namespace {

constexpr uint32_t K = 1024;
constexpr uint32_t NO_ROW_CRC = 0x12345678;  // a CRC-32 no row has (the shape test checks)

const KnownDump *row_of(uint32_t crc) {
  for (const KnownDump &row : nes_known_dumps)
    if (row.crc == crc) return &row;
  return nullptr;
}

std::vector<uint8_t> image_with_crc(const ImageSpec &spec, uint32_t crc) {
  std::vector<uint8_t> img = make_image(spec);
  const size_t start = spec.trainer ? 528 : 16;
  const size_t end = start + spec_prg_size(spec) + spec_chr_size(spec);
  forge_crc32(img, start, end, crc);
  return img;
}

ImageSpec ines(uint32_t mapper, uint8_t prg16, uint8_t chr8, bool battery = false, bool vertical = false,
               bool four_screen = false, uint8_t byte8 = 0) {
  ImageSpec s = ines_spec(mapper, prg16, chr8, battery);
  s.vertical = vertical;
  s.four_screen = four_screen;
  s.byte8 = byte8;
  return s;
}

// ---- Images that a row corrects, and headers it must leave alone

struct DumpCase {
  const char *name;
  uint32_t crc;
  ImageSpec spec;
  bool loads;
  uint32_t mapper, submapper, vertical, four_screen, prg_ram, prg_nvram, battery;
};

void PrintTo(const DumpCase &c, std::ostream *os) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", c.crc);
  *os << c.name << ": CRC " << crc << ", " << (c.spec.nes2 ? "NES 2.0" : "iNES") << " board " << c.spec.mapper;
}

const DumpCase DUMP_CASES[] = {
    // Board corrections: the old header number, and the right one.
    {"namco_to_175", 0x0C47946D, ines(19, 8, 8), true, 210, 1, 1, 0, 0, 0, 0},
    {"namco_to_175_battery_dropped", 0x0C47946D, ines(19, 8, 8, true), true, 210, 1, 1, 0, 0, 0, 0},
    {"namco_to_175_mirroring_fixed", 0x0C47946D, ines(19, 8, 8, false, true), true, 210, 1, 1, 0, 0, 0, 0},
    {"namco_to_175_battery_ram", 0xC247CC80, ines(19, 32, 16), true, 210, 1, 1, 0, 0, 2 * K, 1},
    {"row_board_matches_header", 0x0C47946D, ines(210, 8, 8), true, 210, 1, 1, 0, 0, 0, 0},
    {"bandai_to_x24c01", 0x0CF42E69, ines(16, 16, 16), true, 159, 0, 0, 0, 0, 128, 1},
    {"bandai_to_datach_eeprom", 0x983D8175, ines(16, 16, 0, true), true, 157, 0, 0, 0, 0, 128, 1},
    // A 512 KB board-16 image is more than the FCG has: only the correction makes it load.
    {"bandai_to_ba_jump2", 0x3F15D20D, ines(16, 32, 0, true), true, 153, 0, 0, 0, 0, 8 * K, 1},
    {"bandai_512k_without_row_refused", NO_ROW_CRC, ines(16, 32, 0, true), false, 0, 0, 0, 0, 0, 0, 0},
    {"taito_to_tc0690_mirroring_kept", 0x1500E835, ines(33, 8, 16, false, true), true, 48, 0, 1, 0, 0, 0, 0},
    // A row without RAM sizes leaves the header's (the X1-005's own 128 bytes).
    {"taito_to_x1005_header_ram", 0x7678F1D5, ines(80, 16, 16), true, 207, 0, 0, 0, 128, 0, 0},
    {"taito_to_x1005_header_battery", 0x7678F1D5, ines(80, 16, 16, true), true, 207, 0, 0, 0, 0, 128, 1},
    // Work RAM and battery in place of the board's defaults.
    {"mmc1_8k_battery_ram", 0x000B7B60, ines(1, 8, 16), true, 1, 0, 0, 0, 0, 8 * K, 1},
    {"mmc1_sub5_no_ram", 0x1394F57E, ines(1, 2, 1), true, 1, 5, 0, 0, 0, 0, 0},
    {"mmc1_byte8_keeps_own_ram", 0x1394F57E, ines(1, 2, 1, true, false, false, 1), true, 1, 5, 0, 0, 0, 8 * K, 1},
    {"mmc1_byte8_keeps_own_volatile_ram", 0x000B7B60, ines(1, 8, 16, false, false, false, 2), true, 1, 0, 0, 0,
     16 * K, 0, 0},
    {"mmc3_no_ram_and_four_screen", 0x36CA3102, ines(4, 16, 32), true, 4, 0, 0, 1, 0, 0, 0},
    {"mmc3_no_ram_header_four_screen_cleared", 0x001388B3, ines(4, 16, 16, false, false, true), true, 4, 0, 0, 0,
     0, 0, 0},
    // The row sets four-screen on an MMC1 board, which the MMC1 rules refuse.
    {"mmc1_four_screen_row_refused", 0x7D01D4E0, ines(1, 2, 2), false, 0, 0, 0, 0, 0, 0, 0},
    {"cnrom_protect_submapper", 0x0F05FF0A, ines(185, 2, 1, false, true), true, 185, 4, 1, 0, 0, 0, 0},
    // Headers a row leaves alone: another board, NES 2.0 outside 185 and 210 with submapper 0.
    {"other_header_board_no_match", 0x0C47946D, ines(4, 8, 8), true, 4, 0, 0, 0, 8 * K, 0, 0},
    {"nes2_not_corrected", 0x0C47946D, nes2_spec(19, 0, 8, 8), true, 19, 0, 0, 0, 0, 0, 0},
    {"nes2_mmc1_ram_from_header", 0x000B7B60, nes2_spec(1, 0, 8, 16), true, 1, 0, 0, 0, 0, 0, 0},
    {"nes2_namco175_sub0_scanned", 0x0C47946D, nes2_spec(210, 0, 8, 8), true, 210, 1, 1, 0, 0, 0, 0},
    {"nes2_cnrom_protect_sub0_scanned", 0x0F05FF0A, nes2_spec(185, 0, 2, 1), true, 185, 4, 0, 0, 0, 0, 0},
    {"nes2_cnrom_protect_sub5_kept", 0x0F05FF0A, nes2_spec(185, 5, 2, 1), true, 185, 5, 0, 0, 0, 0, 0},
    {"nes2_cnrom_protect_sub0_no_row", NO_ROW_CRC, nes2_spec(185, 0, 2, 1), true, 185, 0, 0, 0, 0, 0, 0},
};

class DumpTable : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpTable, CorrectsByCrc) {
  const DumpCase &t = GetParam();
  std::vector<uint8_t> img = image_with_crc(t.spec, t.crc);
  ASSERT_EQ(image_crc32(img.data() + 16, img.size() - 16), t.crc);
  NesCartImage loaded{};
  bool ok = cyc_load_ines(img.data(), img.size(), &loaded);
  ASSERT_EQ(ok, t.loads);
  // The runtime's reading of the header takes the same row.
  NesCartImage read{};
  ASSERT_TRUE(nes_cart_image(img.data(), img.size(), &read));
  EXPECT_EQ(read.mapper, loaded.mapper);
  EXPECT_EQ(read.submapper, loaded.submapper);
  EXPECT_EQ(read.vertical, loaded.vertical);
  EXPECT_EQ(read.four_screen, loaded.four_screen);
  EXPECT_EQ(read.prg_ram, loaded.prg_ram);
  EXPECT_EQ(read.prg_nvram, loaded.prg_nvram);
  EXPECT_EQ(read.battery, loaded.battery);
  if (!ok) return;
  EXPECT_EQ(hw_cart.mapper, t.mapper);
  EXPECT_EQ(hw_cart.image_mapper, t.mapper);
  EXPECT_EQ(hw_cart.submapper, t.submapper);
  EXPECT_EQ(hw_cart.vertical, t.vertical);
  EXPECT_EQ(hw_cart.four_screen, t.four_screen);
  EXPECT_EQ(hw_cart.prg_ram_size, t.prg_ram);
  EXPECT_EQ(hw_cart.prg_nvram_size, t.prg_nvram);
  EXPECT_EQ(hw_cart.wram_size, t.prg_ram + t.prg_nvram);
  EXPECT_EQ(hw_cart.battery, t.battery);
}

INSTANTIATE_TEST_SUITE_P(KnownDumps, DumpTable, ::testing::ValuesIn(DUMP_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- A VRC2/VRC4 submapper from a row picks the address lines of the chip's register index

struct PinCase {
  const char *name;
  uint32_t crc;
  uint32_t submapper;
  uint16_t chr0;  // CHR register 0 after writes to $B000, $B001 (A0) and $B004 (A2)
  bool irq;
};

const PinCase PIN_CASES[] = {
    {"no_row_takes_both_pairs", NO_ROW_CRC, 0, 0x15, true},
    {"vrc4f_a0_a1", 0x0E263D47, 1, 0x31, true},
    {"vrc4e_a2_a3", 0x91328C1D, 2, 0x13, true},
    {"vrc2b_a0_a1_without_irq", 0x0CC9FFEC, 3, 0x31, false},
};

class DumpPins : public ::testing::TestWithParam<PinCase> {};

TEST_P(DumpPins, SubmapperChoosesTheRegisterLines) {
  const PinCase &t = GetParam();
  std::vector<uint8_t> img = image_with_crc(ines(23, 8, 16), t.crc);
  ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
  EXPECT_EQ(hw_cart.submapper, t.submapper);
  EXPECT_EQ(hw_cart.has_irq != 0, t.irq);
  hw.cycles = 1000;
  board_cpu_write(0xB000, 0x05);
  board_cpu_write(0xB001, 0x03);
  board_cpu_write(0xB004, 0x01);
  EXPECT_EQ(hw_cart.vrc_chr[0], t.chr0);
  EXPECT_EQ(hw_cart.chr_off[0] / 1024, t.chr0);
}

INSTANTIATE_TEST_SUITE_P(KnownDumps, DumpPins, ::testing::ValuesIn(PIN_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Every row

TEST(KnownDumps, RowsHaveOneCrcEachAndTheirFixedShape) {
  ASSERT_GT(nes_known_dumps_count, 1000u);
  std::vector<uint32_t> crcs;
  for (const KnownDump &row : nes_known_dumps) {
    crcs.push_back(row.crc);
    char what[64];
    std::snprintf(what, sizeof what, "row %08X", row.crc);
    // iNES 1.0 headers name boards 0-255; NES 2.0 ones are looked up only for 185 and 210.
    EXPECT_LE(row.board, 255) << what;
    EXPECT_LE(row.header_board, 255) << what;
    EXPECT_LE(row.mirroring, 2) << what;
    EXPECT_LE(row.has_ram, 1) << what;
    EXPECT_LE(row.four_screen, 1) << what;
    EXPECT_EQ(row.zero0, 0) << what;
    EXPECT_EQ(row.zero1[0] | row.zero1[1] | row.zero1[2], 0) << what;
    if (!row.has_ram) {
      EXPECT_EQ(row.prg_ram | row.prg_nvram, 0) << what;
    }
  }
  std::sort(crcs.begin(), crcs.end());
  EXPECT_EQ(std::adjacent_find(crcs.begin(), crcs.end()), crcs.end()) << "a CRC-32 in two rows";
  EXPECT_EQ(row_of(NO_ROW_CRC), nullptr);
}

// Each row, met by the iNES 1.0 header it is for (its header board; mirroring, four-screen and
// battery bits that agree with it; byte 8 = 0), gives what it says, and something the header alone
// would not give. A battery header of a board without a size of its own already has 8 KB of battery
// RAM, so a row naming that much also meets the same header without the battery bit, which it
// must still correct (the battery, and the RAM it keeps).
TEST(KnownDumps, EveryRowChangesTheHeaderItIsFor) {
  int unchanged = 0;
  for (const KnownDump &row : nes_known_dumps) {
    char what[64];
    std::snprintf(what, sizeof what, "row %08X", row.crc);
    const bool battery = row.has_ram && row.prg_nvram;
    bool changes = false;
    for (int headers = battery ? 2 : 1, k = 0; k < headers; k++) {
      const bool header_battery = k == 0 && battery;
      ImageSpec spec = ines(row.header_board, 1, 0, header_battery, row.mirroring == 2, row.four_screen);
      std::vector<uint8_t> img = image_with_crc(spec, row.crc);
      NesCartImage with{}, without{};
      ASSERT_TRUE(nes_cart_image(img.data(), img.size(), &with));
      img = image_with_crc(spec, NO_ROW_CRC);
      ASSERT_TRUE(nes_cart_image(img.data(), img.size(), &without));
      EXPECT_EQ(with.mapper, row.board) << what;
      EXPECT_EQ(with.submapper, row.submapper) << what;
      EXPECT_EQ(with.four_screen, row.four_screen) << what;
      if (row.mirroring) {
        EXPECT_EQ(with.vertical, row.mirroring == 2) << what;
      }
      if (row.has_ram) {
        EXPECT_EQ(with.prg_ram, row.prg_ram) << what;
        EXPECT_EQ(with.prg_nvram, row.prg_nvram) << what;
        EXPECT_EQ(with.battery, row.prg_nvram != 0) << what;
      }
      changes |= with.mapper != without.mapper || with.submapper != without.submapper ||
                 with.vertical != without.vertical || with.four_screen != without.four_screen ||
                 with.prg_ram != without.prg_ram || with.prg_nvram != without.prg_nvram ||
                 with.battery != without.battery;
    }
    if (!changes && ++unchanged <= 10) ADD_FAILURE() << what << " changes nothing its header would give";
  }
  EXPECT_EQ(unchanged, 0);
}

}  // namespace
