// Cartridge image loader: crafted headers decoded field by field, every refusal rule (with the
// previous cartridge left running) and the public test ROMs (the known-dumps corrections are
// known_dumps_test.cpp's).
// Tests only; each image is small and built in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "hw/hw.h"
#include "images.h"
#include "testroms.h"

namespace {

constexpr uint32_t K = 1024;

struct Expect {
  uint32_t mapper, submapper;
  uint32_t prg_size, prg_banks;
  uint32_t chr_size, chr_banks, chr_is_ram, chr_ram_base, chr_ram_size;
  uint32_t prg_ram, prg_nvram, image_chr_ram, image_chr_nvram;
  uint32_t battery, four_screen, vertical, timing, header_size;
};

struct LoadCase {
  const char *name;
  ImageSpec spec;
  Expect want;
};

void PrintTo(const ImageSpec &s, std::ostream *os) {
  *os << (s.nes2 ? "NES 2.0" : "iNES") << " board " << s.mapper << "." << unsigned(s.submapper) << ", PRG "
      << unsigned(s.prg_lo) << " x 16 KB, CHR " << unsigned(s.chr_lo) << " x 8 KB";
}
void PrintTo(const LoadCase &c, std::ostream *os) {
  *os << c.name << ": ";
  PrintTo(c.spec, os);
}

ImageSpec ines(uint32_t mapper, uint8_t prg16, uint8_t chr8) {
  ImageSpec s;
  s.mapper = mapper;
  s.prg_lo = prg16;
  s.chr_lo = chr8;
  return s;
}

ImageSpec nes2(uint32_t mapper, uint8_t sub, uint8_t prg16, uint8_t chr8) {
  ImageSpec s = ines(mapper, prg16, chr8);
  s.nes2 = true;
  s.submapper = sub;
  return s;
}

template <class F>
ImageSpec with(ImageSpec s, F f) {
  f(s);
  return s;
}

const LoadCase LOAD_CASES[] = {
    {"nrom_32k_horizontal", ines(0, 2, 1), {0, 0, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"nrom_16k_vertical", with(ines(0, 1, 1), [](ImageSpec &s) { s.vertical = true; }),
     {0, 0, 16 * K, 4, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 16}},
    {"nrom_four_screen", with(ines(0, 2, 1), [](ImageSpec &s) { s.four_screen = true; }),
     {0, 0, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 16}},
    {"trainer_moves_prg", with(ines(0, 2, 1), [](ImageSpec &s) { s.trainer = true; }),
     {0, 0, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 528}},
    {"longer_file_is_fine", with(ines(0, 2, 1), [](ImageSpec &s) { s.extra_bytes = 100; }),
     {0, 0, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"mmc1_default_32k_ram", ines(1, 8, 0),
     {1, 0, 128 * K, 32, 8 * K, 8, 1, 0, 8 * K, 32 * K, 0, 8 * K, 0, 0, 0, 0, 0, 16}},
    {"mmc1_battery_32k_nvram", with(ines(1, 8, 0), [](ImageSpec &s) { s.battery = true; }),
     {1, 0, 128 * K, 32, 8 * K, 8, 1, 0, 8 * K, 0, 32 * K, 8 * K, 0, 1, 0, 0, 0, 16}},
    {"mmc3_byte8_2_is_16k", with(ines(4, 8, 8), [](ImageSpec &s) { s.byte8 = 2; }),
     {4, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 16 * K, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"mmc3_byte8_0_is_8k", ines(4, 8, 8), {4, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 8 * K, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"mmc5_byte8_0_is_64k", ines(5, 8, 8), {5, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 64 * K, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"cprom_16k_chr_ram", ines(13, 2, 0), {13, 0, 32 * K, 8, 16 * K, 16, 1, 0, 16 * K, 0, 0, 16 * K, 0, 0, 0, 0, 0, 16}},
    {"bandai_battery_256_eeprom", with(ines(16, 16, 16), [](ImageSpec &s) { s.battery = true; s.byte8 = 3; }),
     {16, 0, 256 * K, 64, 128 * K, 128, 0, 0, 0, 0, 256, 0, 0, 1, 0, 0, 0, 16}},
    {"namco163_battery_8k", with(ines(19, 8, 8), [](ImageSpec &s) { s.battery = true; }),
     {19, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 0, 8 * K, 0, 0, 1, 0, 0, 0, 16}},
    {"bnrom_big_chr_8k_ram", ines(34, 2, 2), {34, 0, 32 * K, 8, 16 * K, 16, 0, 0, 0, 8 * K, 0, 0, 0, 0, 0, 0, 0, 16}},
    // A battery with byte 8 = 0 and no board size keeps the 8 KB at $6000 (not where the board has none).
    {"nrom_battery_8k_nvram", with(ines(0, 2, 1), [](ImageSpec &s) { s.battery = true; }),
     {0, 0, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 8 * K, 0, 0, 1, 0, 0, 0, 16}},
    {"uxrom_battery_8k_nvram", with(ines(2, 8, 0), [](ImageSpec &s) { s.battery = true; }),
     {2, 0, 128 * K, 32, 8 * K, 8, 1, 0, 8 * K, 0, 8 * K, 8 * K, 0, 1, 0, 0, 0, 16}},
    {"cnrom_protect_battery_no_ram", with(ines(185, 2, 1), [](ImageSpec &s) { s.battery = true; }),
     {185, 0, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16}},
    {"lrog017_rom_plus_ram", ines(77, 2, 1),
     {77, 0, 32 * K, 8, 8 * K, 8, 0, 8 * K, 8 * K, 0, 0, 8 * K, 0, 0, 1, 0, 0, 16}},
    {"irem78_four_screen_is_sub3", with(ines(78, 8, 8), [](ImageSpec &s) { s.four_screen = true; }),
     {78, 3, 128 * K, 32, 64 * K, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"taito_x1005_128", with(ines(80, 8, 8), [](ImageSpec &s) { s.byte8 = 4; s.battery = true; }),
     {80, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 0, 128, 0, 0, 1, 0, 0, 0, 16}},
    {"taito_x1017_5120", ines(82, 8, 8), {82, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 5120, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"oeka_kids_32k_chr_ram", ines(96, 8, 0),
     {96, 0, 128 * K, 32, 32 * K, 32, 1, 0, 32 * K, 0, 0, 32 * K, 0, 0, 0, 0, 0, 16}},
    {"tqrom_rom_plus_ram", ines(119, 8, 8),
     {119, 0, 128 * K, 32, 64 * K, 64, 0, 64 * K, 8 * K, 0, 0, 8 * K, 0, 0, 0, 0, 0, 16}},
    {"ba_jump2_nvram_whatever_flags", ines(153, 32, 0),
     {153, 0, 512 * K, 128, 8 * K, 8, 1, 0, 8 * K, 0, 8 * K, 8 * K, 0, 0, 0, 0, 0, 16}},
    {"datach_battery_128", with(ines(157, 16, 0), [](ImageSpec &s) { s.battery = true; }),
     {157, 0, 256 * K, 64, 8 * K, 8, 1, 0, 8 * K, 0, 128, 8 * K, 0, 1, 0, 0, 0, 16}},
    {"x24c01_128_whatever_flags", ines(159, 16, 16),
     {159, 0, 256 * K, 64, 128 * K, 128, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 16}},
    {"namco175_no_battery_sub2", ines(210, 8, 8), {210, 2, 128 * K, 32, 64 * K, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"namco175_battery_sub1", with(ines(210, 8, 8), [](ImageSpec &s) { s.battery = true; }),
     {210, 1, 128 * K, 32, 64 * K, 64, 0, 0, 0, 0, 8 * K, 0, 0, 1, 0, 0, 0, 16}},
    // NES 2.0.
    {"nes2_ram_kinds", with(nes2(4, 0, 8, 8), [](ImageSpec &s) { s.byte10 = 0x77; s.battery = true; }),
     {4, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 8 * K, 8 * K, 0, 0, 1, 0, 0, 0, 16}},
    {"nes2_chr_nvram", with(nes2(1, 0, 8, 0), [](ImageSpec &s) { s.byte11 = 0x70; }),
     {1, 0, 128 * K, 32, 8 * K, 8, 1, 0, 8 * K, 0, 0, 0, 8 * K, 0, 0, 0, 0, 16}},
    {"nes2_pal_timing", with(nes2(0, 0, 2, 1), [](ImageSpec &s) { s.byte12 = 1; }),
     {0, 0, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 16}},
    {"nes2_multi_timing", with(nes2(0, 0, 2, 1), [](ImageSpec &s) { s.byte12 = 2; }),
     {0, 0, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 16}},
    {"nes2_exponent_24k_prg", with(nes2(0, 0, (13 << 2) | 1, 1), [](ImageSpec &s) { s.byte9 = 0x0F; }),
     {0, 0, 24 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"nes2_exponent_chr_4k", with(nes2(0, 0, 2, 12 << 2), [](ImageSpec &s) { s.byte9 = 0xF0; }),
     {0, 0, 32 * K, 8, 4 * K, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"nes2_high_size_nibble", with(nes2(2, 0, 0, 0), [](ImageSpec &s) { s.byte9 = 0x01; s.byte11 = 7; }),
     {2, 0, 4096 * K, 1024, 8 * K, 8, 1, 0, 8 * K, 0, 0, 8 * K, 0, 0, 0, 0, 0, 16}},
    {"nes2_x1017_gets_5120", nes2(82, 0, 8, 8), {82, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 5120, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"nes2_x1005_gets_128", nes2(207, 0, 8, 8), {207, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"nes2_board_552", nes2(552, 0, 8, 8), {552, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 5120, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"nes2_namco175_sub0_becomes_2", nes2(210, 0, 8, 8),
     {210, 2, 128 * K, 32, 64 * K, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"nes2_mmc1_sub1_512k", with(nes2(1, 1, 32, 0), [](ImageSpec &s) { s.byte10 = 0x07; s.byte11 = 0x07; }),
     {1, 1, 512 * K, 128, 8 * K, 8, 1, 0, 8 * K, 8 * K, 0, 8 * K, 0, 0, 0, 0, 0, 16}},
    {"nes2_mmc1_16k_ram_big_chr", with(nes2(1, 0, 8, 8), [](ImageSpec &s) { s.byte10 = 0x08; }),
     {1, 0, 128 * K, 32, 64 * K, 64, 0, 0, 0, 16 * K, 0, 0, 0, 0, 0, 0, 0, 16}},
    {"nes2_cnrom_protect_sub4", nes2(185, 4, 2, 1), {185, 4, 32 * K, 8, 8 * K, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
};

class LoadTable : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, DecodesEveryField) {
  const LoadCase &t = GetParam();
  std::vector<uint8_t> img = make_image(t.spec);
  ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
  const HwCart &c = hw_cart;
  const Expect &w = t.want;
  EXPECT_EQ(c.mapper, w.mapper);
  EXPECT_EQ(c.image_mapper, w.mapper);
  EXPECT_EQ(c.submapper, w.submapper);
  EXPECT_EQ(c.prg_size, w.prg_size);
  EXPECT_EQ(c.image_prg_size, w.prg_size);
  EXPECT_EQ(c.prg_banks, w.prg_banks);
  EXPECT_EQ(c.chr_size, w.chr_size);
  EXPECT_EQ(c.image_chr_size, w.chr_is_ram ? 0u : w.chr_size);
  EXPECT_EQ(c.chr_banks, w.chr_banks);
  EXPECT_EQ(c.chr_is_ram, w.chr_is_ram);
  EXPECT_EQ(c.chr_ram_base, w.chr_ram_base);
  EXPECT_EQ(c.chr_ram_size, w.chr_ram_size);
  EXPECT_EQ(c.prg_ram_size, w.prg_ram);
  EXPECT_EQ(c.prg_nvram_size, w.prg_nvram);
  EXPECT_EQ(c.wram_size, w.prg_ram + w.prg_nvram);
  EXPECT_EQ(c.image_chr_ram_size, w.image_chr_ram);
  EXPECT_EQ(c.image_chr_nvram_size, w.image_chr_nvram);
  EXPECT_EQ(c.battery, w.battery);
  EXPECT_EQ(c.four_screen, w.four_screen);
  EXPECT_EQ(c.vertical, w.vertical);
  if (w.mapper == 0) {  // boards with mirroring control set their own at power-on
    EXPECT_EQ(c.mirroring, w.vertical);
  }
  EXPECT_EQ(c.timing, w.timing);
  EXPECT_EQ(c.header_size, w.header_size);
  EXPECT_EQ(c.nes2, t.spec.nes2 ? 1 : 0);
  EXPECT_EQ(c.trainer, t.spec.trainer ? 1 : 0);
  // The ROMs land at the start of their buffers: PRG byte 0 is bank 0, the first CHR ROM byte is $80.
  EXPECT_EQ(c.prg_rom[0], 0);
  EXPECT_EQ(c.prg_rom[c.prg_size - 1], (uint8_t)((c.prg_size - 1) >> 12));
  EXPECT_EQ(c.chr_mem[0], w.chr_is_ram ? 0 : 0x80);
  EXPECT_EQ(hw_prg_modified, 0);
}

INSTANTIATE_TEST_SUITE_P(Ines, LoadTable, ::testing::ValuesIn(LOAD_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Header bytes 7-15 as a dumping tool left them. An iNES 1.0 header whose bytes 12-15 are not all
// zero carries text from byte 7 on: only bytes 4-6 count. A NES 2.0 header uses bytes 12-15.
struct TailCase {
  const char *name;
  ImageSpec spec;
  std::string tail;  // bytes 7.. of the header (up to 9; the rest zero), or empty to keep spec's
  uint32_t crc;      // PRG+CHR forged to this CRC-32 (a known dump), or 0
  uint32_t mapper, submapper, prg_ram, prg_nvram, timing;
};

const TailCase TAIL_CASES[] = {
    // Byte 7 'D' would make board $44|4, and byte 8 'i' ask for 105 x 8 KB of RAM.
    {"diskdude_mmc3", ines(4, 8, 8), "DiskDude!", 0, 4, 0, 8 * K, 0, 0},
    // Byte 8 'b' would ask for 98 x 8 KB of RAM.
    {"blargg_nrom", ines(0, 2, 1), std::string("\0blargg", 7), 0, 0, 0, 0, 0, 0},
    {"blargg_nrom_battery", with(ines(0, 2, 1), [](ImageSpec &s) { s.battery = true; }), std::string("\0blargg", 7),
     0, 0, 0, 0, 8 * K, 0},
    // Bytes 12-15 zero: byte 7 holds the board's high nibble and byte 8 the RAM.
    {"clean_ines_gxrom", with(ines(66, 2, 1), [](ImageSpec &s) { s.byte8 = 1; }), "", 0, 66, 0, 8 * K, 0, 0},
    // NES 2.0 keeps bytes 8-15: board 552 (byte 8), PAL timing (byte 12), an expansion device (byte 15).
    {"nes2_with_bytes_12_to_15", with(nes2(552, 0, 8, 8), [](ImageSpec &s) { s.byte12 = 1; }), "", 0, 552, 0, 5120,
     0, 1},
    // The known dump is found by the board the text leaves (1), and its submapper and RAM sizes
    // apply: byte 8 ('i') is no RAM count that the board's own-RAM exception would keep.
    {"diskdude_known_dump", ines(1, 2, 1), "DiskDude!", 0x1394F57Eu, 1, 5, 0, 0, 0},
};

void PrintTo(const TailCase &c, std::ostream *os) { *os << c.name; }

class HeaderTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(HeaderTail, ReadsTheFieldsTheHeaderKindHas) {
  const TailCase &t = GetParam();
  std::vector<uint8_t> img = make_image(t.spec);
  if (!t.tail.empty()) {
    std::memset(&img[7], 0, 9);
    std::memcpy(&img[7], t.tail.data(), t.tail.size());
  }
  if (t.spec.nes2) img[15] = 1;  // a standard controller on the expansion port
  if (t.crc) forge_crc32(img, 16, 16 + spec_prg_size(t.spec) + spec_chr_size(t.spec), t.crc);
  ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
  NesCartImage r;
  ASSERT_TRUE(nes_cart_image(img.data(), img.size(), &r));
  EXPECT_EQ(r.mapper, t.mapper);
  EXPECT_EQ(hw_cart.mapper, t.mapper);
  EXPECT_EQ(hw_cart.submapper, t.submapper);
  EXPECT_EQ(hw_cart.nes2, t.spec.nes2 ? 1 : 0);
  EXPECT_EQ(hw_cart.prg_ram_size, t.prg_ram);
  EXPECT_EQ(hw_cart.prg_nvram_size, t.prg_nvram);
  EXPECT_EQ(hw_cart.timing, t.timing);
}

INSTANTIATE_TEST_SUITE_P(Ines, HeaderTail, ::testing::ValuesIn(TAIL_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The runner reads headers (battery saves, the identity check) without loading; the loader builds
// the cartridge. For every header kind the two must agree field by field, and the battery save must
// hold the battery RAM the header names, or a save is written short or read into the wrong place.
void expect_load_matches_reading(const ImageSpec &spec, int *loaded) {
  std::vector<uint8_t> img = make_image(spec);
  NesCartImage r;
  if (!nes_cart_image(img.data(), img.size(), &r) || !cyc_load_ines(img.data(), img.size())) return;
  ++*loaded;
  std::ostringstream kind;
  PrintTo(spec, &kind);
  kind << (spec.battery ? ", battery" : "") << (spec.four_screen ? ", four-screen" : "") << ", byte 8 "
       << unsigned(spec.byte8) << ", bytes 10-11 " << unsigned(spec.byte10) << "/" << unsigned(spec.byte11);
  SCOPED_TRACE(kind.str());
  const HwCart &c = hw_cart;
  EXPECT_EQ(c.image_prg_size, r.prg_size);
  EXPECT_EQ(c.image_chr_size, r.chr_size);
  EXPECT_EQ(c.prg_ram_size, r.prg_ram);
  EXPECT_EQ(c.prg_nvram_size, r.prg_nvram);
  EXPECT_EQ(c.image_chr_ram_size, r.chr_ram);
  EXPECT_EQ(c.image_chr_nvram_size, r.chr_nvram);
  EXPECT_EQ(c.image_mapper, r.mapper);
  EXPECT_EQ(c.submapper, r.submapper);
  EXPECT_EQ(c.nes2, r.nes2);
  EXPECT_EQ(c.four_screen, r.four_screen);
  EXPECT_EQ(c.vertical, r.vertical);
  EXPECT_EQ(c.battery, r.battery);
  EXPECT_EQ(c.trainer, r.trainer);
  EXPECT_EQ(c.timing, r.timing);
  EXPECT_EQ(c.header_size, r.data_offset);
  EXPECT_GE(cyc_nvram_size(0), (size_t)r.prg_nvram + r.chr_nvram);
}

TEST(Ines, EveryHeaderKindLoadsAsTheHeaderReads) {
  int loaded = 0;
  for (uint32_t mapper = 0; mapper < 256; mapper++)
    for (uint8_t prg16 : {2, 4})
      for (uint8_t chr8 : {0, 1})
        for (uint8_t byte8 : {0, 1, 4})
          for (int flags = 0; flags < 4; flags++) {
            ImageSpec s = ines(mapper, prg16, chr8);
            s.byte8 = byte8;
            s.battery = flags & 1;
            s.four_screen = flags & 2;
            expect_load_matches_reading(s, &loaded);
          }
  const int ines1 = loaded;
  for (uint32_t mapper = 0; mapper < 4096; mapper++) {
    if (!hw_cart_supports(mapper)) continue;
    for (uint8_t sub = 0; sub < 16; sub++)
      for (uint8_t ram : {0x00, 0x07, 0x70, 0x77})
        for (bool chr_rom : {false, true}) {
          ImageSpec s = nes2(mapper, sub, 2, chr_rom ? 1 : 0);
          s.battery = (ram & 0xF0) != 0;
          s.byte10 = ram;
          s.byte11 = chr_rom ? 0 : 0x07;
          expect_load_matches_reading(s, &loaded);
        }
  }
  // Most boards take both forms of header; a decoder that refused them would check nothing here.
  EXPECT_GT(ines1, 1000);
  EXPECT_GT(loaded - ines1, 500);
}

TEST(Ines, PrgBufferIsPowerOfTwoWithZeroTail) {
  ImageSpec s = with(nes2(0, 0, (13 << 2) | 1, 1), [](ImageSpec &x) { x.byte9 = 0x0F; });
  std::vector<uint8_t> img = make_image(s);
  // Non-zero PRG so the zero tail is visible.
  for (size_t i = 16; i < 16 + 24 * K; i++) img[i] = 0xA5;
  ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
  EXPECT_EQ(hw_cart.prg_banks, 8u);
  for (uint32_t i = 24 * K; i < 32 * K; i++) ASSERT_EQ(hw_cart.prg_rom[i], 0) << i;
  EXPECT_EQ(hw_cart.prg_rom[24 * K - 1], 0xA5);
}

TEST(Ines, TrainerBytesAreSkippedNotLoaded) {
  ImageSpec s = with(ines(0, 2, 1), [](ImageSpec &x) { x.trainer = true; });
  std::vector<uint8_t> img = make_image(s);
  img[528] = 0x42;  // first PRG byte sits after the 512 trainer bytes
  ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
  EXPECT_EQ(hw_cart.prg_rom[0], 0x42);
  for (uint32_t i = 0; i < 32 * K; i++) ASSERT_NE(hw_cart.prg_rom[i], 0xEE);
  for (uint32_t i = 0; i < sizeof hw_cart.wram; i++) ASSERT_NE(hw_cart.wram[i], 0xEE);
}

TEST(Ines, RecordSideEffectsOfLoad) {
  // BA-JUMP2 work RAM starts as $FF; the Datach EEPROMs start erased with both lines high.
  ASSERT_TRUE(load_image(ines(153, 32, 0)));
  for (uint32_t i = 0; i < 8 * K; i++) ASSERT_EQ(hw_cart.wram[i], 0xFF) << i;
  ImageSpec datach = with(ines(157, 16, 0), [](ImageSpec &s) { s.battery = true; });
  ASSERT_TRUE(load_image(datach));
  EXPECT_EQ(hw_cart.eeprom[0].ee_size, 256);
  EXPECT_EQ(hw_cart.eeprom[1].ee_size, 128);
  for (const HwEeprom &e : hw_cart.eeprom) {
    EXPECT_EQ(e.ee_data[0], 0xFF);
    EXPECT_EQ(e.ee_data[255], 0xFF);
    EXPECT_EQ(e.ee_scl, 1);
    EXPECT_EQ(e.ee_sda, 1);
  }
  ASSERT_TRUE(load_image(with(ines(16, 16, 16), [](ImageSpec &s) { s.battery = true; })));
  EXPECT_EQ(hw_cart.eeprom[0].ee_size, 256);
  EXPECT_EQ(hw_cart.eeprom[1].ee_size, 0);
  ASSERT_TRUE(load_image(ines(159, 16, 16)));
  EXPECT_EQ(hw_cart.eeprom[0].ee_size, 128);
  ASSERT_TRUE(load_image(ines(0, 2, 1)));
  EXPECT_EQ(hw_cart.eeprom[0].ee_size, 0);
  hw_prg_modified = 1;
  ASSERT_TRUE(load_image(ines(0, 2, 1)));
  EXPECT_EQ(hw_prg_modified, 0);
}

struct RejectCase {
  const char *name;
  ImageSpec spec;
};

void PrintTo(const RejectCase &c, std::ostream *os) {
  *os << c.name << ": ";
  PrintTo(c.spec, os);
}

const RejectCase REJECT_CASES[] = {
    {"no_prg", ines(0, 0, 1)},
    {"file_one_byte_short", with(ines(0, 2, 1), [](ImageSpec &s) { s.extra_bytes = -1; })},
    {"trainer_missing", with(ines(0, 2, 1), [](ImageSpec &s) { s.trainer = true; s.extra_bytes = -512; })},
    {"exponent_prg_below_4k", with(nes2(0, 0, 10 << 2, 1), [](ImageSpec &s) { s.byte9 = 0x0F; })},
    {"exponent_low_108", with(nes2(0, 0, 108, 1), [](ImageSpec &s) { s.byte9 = 0x0F; s.prg_bytes = 64; })},
    {"exponent_above_64mb", with(nes2(0, 0, (26 << 2) | 1, 1), [](ImageSpec &s) { s.byte9 = 0x0F; s.prg_bytes = 64; })},
    {"oversize_claim_short_file", with(nes2(0, 0, 0xFF, 1), [](ImageSpec &s) { s.byte9 = 0x0E; s.prg_bytes = 32 * K; })},
    {"oversize_chr_claim", with(nes2(0, 0, 2, 0xFF), [](ImageSpec &s) { s.byte9 = 0xE0; s.chr_bytes = 8 * K; })},
    {"unsupported_board", ines(99, 2, 1)},
    {"unsupported_board_above_255", nes2(300, 0, 2, 1)},
    {"vs_system", with(ines(0, 2, 1), [](ImageSpec &s) { s.console = 1; })},
    {"playchoice", with(ines(0, 2, 1), [](ImageSpec &s) { s.console = 2; })},
    {"console_type_3", with(nes2(0, 0, 2, 1), [](ImageSpec &s) { s.console = 3; })},
    {"dendy_timing", with(nes2(0, 0, 2, 1), [](ImageSpec &s) { s.byte12 = 3; })},
    {"prg_ram_above_128k", with(nes2(5, 0, 8, 8), [](ImageSpec &s) { s.byte10 = 0x0C; })},
    {"chr_ram_above_1mb", with(nes2(2, 0, 8, 0), [](ImageSpec &s) { s.byte11 = 0x0F; })},
    {"chr_rom_and_ram", with(nes2(0, 0, 2, 1), [](ImageSpec &s) { s.byte11 = 0x07; })},
    {"no_chr_at_all", nes2(0, 0, 2, 0)},
    {"fds_board", ines(20, 2, 1)},
    {"mmc3_with_submapper", nes2(4, 1, 8, 8)},
    {"nrom_with_submapper", nes2(0, 2, 2, 1)},
    {"mmc1_four_screen", with(ines(1, 8, 8), [](ImageSpec &s) { s.four_screen = true; })},
    {"mmc1_prg_1mb", nes2(1, 0, 64, 0)},
    {"mmc1_512k_big_chr", ines(1, 32, 4)},
    {"mmc1_sub6", with(nes2(1, 6, 8, 0), [](ImageSpec &s) { s.byte11 = 7; })},
    {"mmc1_sub5_not_32k", with(nes2(1, 5, 8, 0), [](ImageSpec &s) { s.byte11 = 7; })},
    {"mmc1_nes2_16k_ram_wrong_chr", with(nes2(1, 0, 8, 16), [](ImageSpec &s) { s.byte10 = 0x08; })},
    {"mmc1_prg_ram_above_32k", with(nes2(1, 0, 8, 0), [](ImageSpec &s) { s.byte10 = 0x0A; s.byte11 = 7; })},
    {"uxrom_sub3", with(nes2(2, 3, 8, 0), [](ImageSpec &s) { s.byte11 = 7; })},
    {"mmc5_odd_ram_size", with(nes2(5, 0, 8, 8), [](ImageSpec &s) { s.byte10 = 0x06; })},
    {"bandai_sub4_with_eeprom", with(nes2(16, 4, 8, 8), [](ImageSpec &s) { s.byte10 = 0x20; })},
    {"bandai_volatile_ram", with(nes2(16, 0, 8, 8), [](ImageSpec &s) { s.byte10 = 0x07; })},
    {"namco163_sub1_with_ram", with(nes2(19, 1, 8, 8), [](ImageSpec &s) { s.byte10 = 0x07; })},
    {"namco163_no_chr_rom", with(nes2(19, 0, 8, 0), [](ImageSpec &s) { s.byte11 = 0x07; })},
    {"ntdec_prg_32k", ines(40, 2, 1)},
    {"irem78_sub2", nes2(78, 2, 8, 8)},
    {"oeka_kids_8k_chr_ram", with(nes2(96, 0, 8, 0), [](ImageSpec &s) { s.byte11 = 0x07; })},
    {"txsrom_submapper", nes2(118, 1, 8, 8)},
    {"lrog017_without_four_screen", with(nes2(77, 0, 2, 1), [](ImageSpec &s) { s.byte11 = 0x07; })},
    {"lrog017_chr_rom_64k", with(ines(77, 2, 8), [](ImageSpec &s) { s.four_screen = true; })},
    {"tqrom_with_submapper", with(nes2(119, 1, 8, 8), [](ImageSpec &s) { s.byte11 = 0x07; })},
    {"tqrom_chr_ram_16k", with(nes2(119, 0, 8, 8), [](ImageSpec &s) { s.byte11 = 0x08; })},
    {"ba_jump2_volatile_ram", with(nes2(153, 0, 32, 0), [](ImageSpec &s) { s.byte10 = 0x77; s.byte11 = 7; })},
    {"datach_with_chr_rom", nes2(157, 0, 16, 1)},
    {"x24c01_wrong_size", with(nes2(159, 0, 16, 16), [](ImageSpec &s) { s.byte10 = 0x20; })},
    {"cnrom_protect_sub2", nes2(185, 2, 2, 1)},
    {"cnrom_protect_with_ram", with(nes2(185, 0, 2, 1), [](ImageSpec &s) { s.byte10 = 0x07; })},
    {"cnrom_protect_prg_64k", nes2(185, 0, 4, 1)},
    {"namco340_sub2_with_ram", with(nes2(210, 2, 8, 8), [](ImageSpec &s) { s.byte10 = 0x07; })},
    {"namco175_sub3", nes2(210, 3, 8, 8)},
    {"x1017_above_8k_ram", with(nes2(82, 0, 8, 8), [](ImageSpec &s) { s.byte10 = 0x08; })},
    {"jaleco_with_submapper", nes2(18, 1, 8, 8)},
    {"x1005_four_screen", with(ines(80, 8, 8), [](ImageSpec &s) { s.four_screen = true; })},
    {"sunsoft4_without_chr_rom", with(nes2(68, 0, 8, 0), [](ImageSpec &s) { s.byte11 = 0x07; })},
    {"irem_g101_four_screen", with(ines(32, 8, 8), [](ImageSpec &s) { s.four_screen = true; })},
    {"irem_g101_sub2", nes2(32, 2, 8, 8)},
    {"mmc5_four_screen", with(ines(5, 8, 8), [](ImageSpec &s) { s.four_screen = true; })},
    {"mmc5_prg_2mb", nes2(5, 0, 128, 8)},
    {"vrc2b_sub4", nes2(23, 4, 8, 8)},
    {"camerica_sub2", with(nes2(71, 2, 8, 0), [](ImageSpec &s) { s.byte11 = 7; })},
    {"quattro_sub2", with(nes2(232, 2, 8, 0), [](ImageSpec &s) { s.byte11 = 7; })},
    {"ntdec_with_ram", with(ines(40, 4, 1), [](ImageSpec &s) { s.byte8 = 1; s.prg_lo = 4; })},
    {"cnrom_protect_chr_16k", nes2(185, 0, 2, 2)},
    {"oeka_kids_prg_256k", with(nes2(96, 0, 16, 0), [](ImageSpec &s) { s.byte11 = 0x09; })},
    {"mmc1_sub1_wrong_prg", with(nes2(1, 1, 16, 0), [](ImageSpec &s) { s.byte10 = 0x07; s.byte11 = 0x07; })},
    {"mmc1_sub2_wrong_ram", with(nes2(1, 2, 16, 0), [](ImageSpec &s) { s.byte10 = 0x07; s.byte11 = 0x07; })},
    {"mmc1_sub4_wrong_ram", with(nes2(1, 4, 16, 0), [](ImageSpec &s) { s.byte10 = 0x08; s.byte11 = 0x07; })},
    {"ba_jump2_prg_1mb", with(nes2(153, 0, 64, 0), [](ImageSpec &s) { s.byte10 = 0x70; s.byte11 = 7; })},
    {"datach_eeprom_256", with(nes2(157, 0, 16, 0), [](ImageSpec &s) { s.byte10 = 0x20; s.byte11 = 7; })},
    {"x24c01_prg_512k", ines(159, 32, 16)},
    {"bandai_prg_512k", ines(16, 32, 16)},
};

class RejectTable : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTable, RefusesAndKeepsPreviousCartridge) {
  ImageSpec base = with(ines(2, 8, 0), [](ImageSpec &s) { s.byte8 = 1; });
  ASSERT_TRUE(load_image(base));
  hw_cart_cpu_write(0x8000, 3);
  hw_cart.wram[5] = 0x77;
  const uint8_t *prg = hw_cart.prg_rom;
  const uint8_t *chr = hw_cart.chr_mem;
  uint32_t slots[8];
  std::memcpy(slots, hw_cart.prg_off, sizeof slots);

  std::vector<uint8_t> img = make_image(GetParam().spec);
  EXPECT_FALSE(cyc_load_ines(img.data(), img.size()));
  EXPECT_EQ(hw_cart.prg_rom, prg);
  EXPECT_EQ(hw_cart.chr_mem, chr);
  EXPECT_EQ(hw_cart.mapper, 2);
  EXPECT_EQ(hw_cart.wram[5], 0x77);
  EXPECT_EQ(0, std::memcmp(slots, hw_cart.prg_off, sizeof slots));
  EXPECT_EQ(hw_cart.prg_rom[hw_cart.prg_off[0]], 12);  // 16 KB bank 3 still mapped at $8000
}

INSTANTIATE_TEST_SUITE_P(Ines, RejectTable, ::testing::ValuesIn(REJECT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Ines, RefusesNullShortAndBadMagic) {
  std::vector<uint8_t> good = make_image(ines(0, 2, 1));
  ASSERT_TRUE(cyc_load_ines(good.data(), good.size()));
  const uint8_t *prg = hw_cart.prg_rom;
  EXPECT_FALSE(cyc_load_ines(nullptr, good.size()));
  EXPECT_FALSE(cyc_load_ines(good.data(), 0));
  EXPECT_FALSE(cyc_load_ines(good.data(), 15));
  EXPECT_FALSE(cyc_load_ines(good.data(), 16));
  for (int i = 0; i < 4; i++) {
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0x20;
    EXPECT_FALSE(cyc_load_ines(bad.data(), bad.size())) << "magic byte " << i;
  }
  EXPECT_EQ(hw_cart.prg_rom, prg);
}

TEST(Ines, DiskLoaderRefusesWrongBiosFirst) {
  ASSERT_TRUE(load_image(ines(0, 2, 1)));
  const uint8_t *prg = hw_cart.prg_rom;
  std::vector<uint8_t> bios(16384, 0), disk(65500, 0);
  EXPECT_FALSE(cyc_load_fds(bios.data(), bios.size(), disk.data(), disk.size(), nullptr));
  EXPECT_FALSE(cyc_load_fds(nullptr, 8192, disk.data(), disk.size(), nullptr));
  EXPECT_EQ(hw_cart.prg_rom, prg);
  EXPECT_EQ(hw_cart.mapper, 0);
}

// ---- Public test ROMs: every cartridge image of the manifest loads.

TEST(Ines, EveryManifestCartridgeLoads) {
  SKIP_WITHOUT_TESTROMS();
  std::istringstream manifest(read_file_bytes(testrom_path("manifest.tsv")));
  std::string line;
  std::getline(manifest, line);  // column names
  int loaded = 0;
  std::vector<std::string> refused;
  while (std::getline(manifest, line)) {
    const size_t tab = line.find('\t');
    std::string path = line.substr(0, tab);
    std::string mapper = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    if (path.size() < 4 || path.substr(path.size() - 4) != ".nes") continue;
    std::string data = read_file_bytes(testrom_path(path));
    ASSERT_FALSE(data.empty()) << path;
    if (cyc_load_ines(reinterpret_cast<const uint8_t *>(data.data()), data.size())) {
      loaded++;
      EXPECT_EQ(std::to_string(hw_cart.mapper), mapper) << path;
    } else {
      refused.push_back(path);
    }
  }
  // No cartridge of the manifest is refused by the board table or the rules.
  EXPECT_TRUE(refused.empty()) << "refused: " << ::testing::PrintToString(refused);
  EXPECT_GT(loaded, 100);
}

}  // namespace
