// The public MMC5 test ROMs (judged on screen in the manifest): each runs headless through the real
// program twice with the same per-frame hash file, and its last picture holds the screen it draws
// (several colours, text over most rows). Skips without the test-ROM folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "hw/hw.h"
#include "run_program.h"
#include "testroms.h"

namespace {

struct MmcRom {
  const char *name, *path;
  size_t min_colours;  // distinct palette values in the last picture
};
void PrintTo(const MmcRom &r, std::ostream *os) { *os << r.path; }

const MmcRom ROMS[] = {
    {"exram", "nes-test-roms/exram/mmc5exram.nes", 6},       // text over copper bars
    {"mmc5test", "nes-test-roms/mmc5test_v2/mmc5test.nes", 4},  // the bank viewer's text in several colours
};

constexpr int FRAMES = 600;

class Mmc5Roms : public testing::TestWithParam<MmcRom> {};

TEST_P(Mmc5Roms, RepeatableHashesAndItsScreen) {
  SKIP_WITHOUT_TESTROMS();
  const MmcRom &rom = GetParam();
  const std::string dir = make_temp_dir(std::string("mmc5_rom_") + rom.name);
  std::string hashes[2];
  for (int run = 0; run < 2; run++) {
    const std::string out = dir + "/run" + std::to_string(run) + ".hash";
    ProgramRun r = run_program({testrom_path(rom.path), "--headless", "--interp-only", "--frames",
                                std::to_string(FRAMES), "--hash-out", out},
                               "", 120);
    ASSERT_EQ(r.code, 0) << r.err;
    hashes[run] = read_file_bytes(out);
  }
  ASSERT_FALSE(hashes[0].empty());
  EXPECT_EQ(hashes[0], hashes[1]) << "two runs of " << rom.path << " differ";
  // The picture after the same frames, in process.
  ASSERT_TRUE(harness_load_file(testrom_path(rom.path), false));
  harness_power_on();
  ASSERT_EQ(harness_run_frames(FRAMES), 0);
  std::set<uint16_t> colours;
  int rows_with_detail = 0;
  for (int y = 0; y < 240; y++) {
    std::set<uint16_t> row;
    for (int x = 0; x < 256; x++) row.insert(hw_frame_index[y * 256 + x]);
    colours.insert(row.begin(), row.end());
    rows_with_detail += row.size() > 1;
  }
  EXPECT_GE(colours.size(), rom.min_colours) << rom.path;
  EXPECT_GT(rows_with_detail, 100) << rom.path;
}

INSTANTIATE_TEST_SUITE_P(Public, Mmc5Roms, testing::ValuesIn(ROMS),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
