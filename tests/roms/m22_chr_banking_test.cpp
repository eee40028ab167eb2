// The public VRC2a CHR-banking ROM through the headless runner: screenshots every 4 frames must show
// 128 different numbers, each held about 16 frames (VRC2a drops the low CHR bit), repeating after
// the 128th in the same order. Skips when the test-ROM folder is absent.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "testroms.h"

namespace {

uint64_t picture_hash(const std::string &path) {
  int w = 0, h = 0, n = 0;
  unsigned char *p = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!p) return 0;
  // The ROM also changes the colour with every write; only the shapes (not the background colour
  // of the top-left pixel) name the bank.
  uint64_t x = 1469598103934665603ull;
  for (int i = 0; i < w * h; i++) {
    const bool ink = p[i * 3] != p[0] || p[i * 3 + 1] != p[1] || p[i * 3 + 2] != p[2];
    x = (x ^ (ink ? 1u : 0u)) * 1099511628211ull;
  }
  stbi_image_free(p);
  return x;
}

TEST(M22ChrBanking, ShowsTheBanksInOrderEachForSixteenFrames) {
  SKIP_WITHOUT_TESTROMS();
  const std::string rom = testrom_path("nes-test-roms/m22chrbankingtest/0-127.nes");
  const std::string dir = make_temp_dir("m22");
  constexpr int FRAMES = 2200, EVERY = 4;
  const ProgramRun run = run_program({"--headless", "--frames", std::to_string(FRAMES), "--screenshot", dir + "/m22.png",
                                      "--shot-every", std::to_string(EVERY), rom},
                                     "", 300);
  ASSERT_EQ(run.code, 0) << run.err;
  // Runs of identical pictures: (picture, shots).
  std::vector<std::pair<uint64_t, int>> runs;
  for (int f = 0; f < FRAMES; f += EVERY) {  // frames are numbered from 0
    char name[32];
    std::snprintf(name, sizeof name, "/m22_%05d.png", f);
    const uint64_t h = picture_hash(dir + name);
    ASSERT_NE(h, 0u) << "unreadable screenshot at frame " << f;
    if (runs.empty() || runs.back().first != h) runs.push_back({h, 0});
    runs.back().second++;
  }
  // The first run may be the start-up picture or a partly shown number; count from the second.
  ASSERT_GE(runs.size(), 131u) << "too few picture changes: " << runs.size();
  std::set<uint64_t> cycle;
  for (size_t i = 1; i <= 128; i++) {
    EXPECT_GE(runs[i].second, 3) << "number " << i << " held " << runs[i].second * EVERY << " frames";
    EXPECT_LE(runs[i].second, 5) << "number " << i << " held " << runs[i].second * EVERY << " frames";
    cycle.insert(runs[i].first);
  }
  EXPECT_EQ(cycle.size(), 128u);
  for (size_t i = 129; i + 1 < runs.size(); i++) EXPECT_EQ(runs[i].first, runs[i - 128].first) << "run " << i;
}

}  // namespace
