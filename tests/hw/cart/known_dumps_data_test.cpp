// The known-dumps table against the public data it was derived from: every dump of a board of ours
// that has a row, as an image of the dump's own sizes under the iNES 1.0 header such a dump carries.
// The row gives the dump's board and submapper, and never makes the loader refuse an image that it
// takes without the row. Skips without the data; reads about half a gigabyte through the CRC-32,
// so it runs in the Release build.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "hw/cart/known_dumps.h"
#include "images.h"

namespace {

const KnownDump *row_of(uint32_t crc) {
  for (const KnownDump &row : nes_known_dumps)
    if (row.crc == crc) return &row;
  return nullptr;
}

std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string f;
  while (std::getline(in, f, '\t')) out.push_back(f);
  return out;
}

int number(const std::string &s) { return s.empty() ? 0 : std::stoi(s); }

TEST(KnownDumpsData, RowsGiveTheDumpsBoardAndRefuseNothingThatLoads) {
  std::ifstream data(CYC_KNOWN_DUMPS_TSV);
  if (!data) GTEST_SKIP() << "no known-dumps data at " CYC_KNOWN_DUMPS_TSV;
  std::string line;
  std::getline(data, line);
  ASSERT_EQ(fields(line).size(), 12u) << line;
  int checked = 0;
  std::vector<uint8_t> img;
  while (std::getline(data, line)) {
    const std::vector<std::string> f = fields(line);
    ASSERT_GE(f.size(), 10u) << line;
    const uint32_t crc = (uint32_t)std::stoul(f[0], nullptr, 16);
    const KnownDump *row = row_of(crc);
    if (!row) continue;
    const int board = number(f[1]), sub = number(f[2]), prg_kb = number(f[8]), chr_kb = number(f[9]);
    if (hw_board_row((uint32_t)board).family == BOARD_NONE) continue;
    if (prg_kb % 16 || chr_kb % 8 || prg_kb / 16 > 255 || chr_kb / 8 > 255) continue;  // no iNES 1.0 sizes

    ImageSpec spec = ines_spec(row->header_board, (uint8_t)(prg_kb / 16), (uint8_t)(chr_kb / 8), f[6] == "1");
    spec.vertical = f[3] == "v";
    spec.four_screen = f[3] == "4";
    spec.prg_bytes = (int64_t)prg_kb * 1024;
    spec.chr_bytes = (int64_t)chr_kb * 1024;
    img.assign(16 + (size_t)(prg_kb + chr_kb) * 1024, 0);
    const std::vector<uint8_t> head = make_image([&] {
      ImageSpec h = spec;
      h.prg_bytes = h.chr_bytes = 0;
      return h;
    }());
    std::copy(head.begin(), head.begin() + 16, img.begin());
    forge_crc32(img, 16, img.size(), crc);
    CycInesCheck with{}, without{};
    const bool takes = cyc_ines_check(img.data(), img.size(), &with);
    img.back() ^= 0xFF;
    ASSERT_EQ(row_of(image_crc32(img.data() + 16, img.size() - 16)), nullptr) << line;
    const bool takes_without = cyc_ines_check(img.data(), img.size(), &without);

    EXPECT_EQ(with.mapper, (uint32_t)board) << line;
    EXPECT_EQ(with.submapper, (uint32_t)sub) << line;
    EXPECT_TRUE(takes || !takes_without) << line << ": refused (" << with.refusal << ") only with its row";
    checked++;
  }
  EXPECT_GT(checked, 2000);
}

}  // namespace
