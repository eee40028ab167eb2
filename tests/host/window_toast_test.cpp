// The game window's toast as a person sees it, under SDL's dummy drivers: the note of a state save
// or of a screenshot appears centred near the top of the presented window picture, leaves the rest of the picture alone, and is
// gone once its 2,500 ms have passed. Read from the window's own --present-out captures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testroms.h"
#include "window_run.h"

namespace {

struct Box {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;  // inclusive; -1 when nothing differs
};

// Where the picture differs from its bottom-left pixel (the game's backdrop colour).
Box differing(const std::vector<uint32_t> &px, int w, int h, uint32_t *backdrop) {
  *backdrop = px[(size_t)(h - 1) * w];
  Box b;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (px[(size_t)y * w + x] == *backdrop) continue;
      if (b.x0 < 0 || x < b.x0) b.x0 = x;
      if (x > b.x1) b.x1 = x;
      if (b.y0 < 0) b.y0 = y;
      b.y1 = y;
    }
  return b;
}

int brightness(uint32_t p) { return (int)(p >> 16 & 0xFF) + (int)(p >> 8 & 0xFF) + (int)(p & 0xFF); }

// A shortcut pressed on frame 10 and the line its action writes on standard output.
struct NoteCase {
  const char *name, *key, *line;
};

class WindowToast : public ::testing::TestWithParam<NoteCase> {};

TEST_P(WindowToast, NoteShowsNearTheTopAndGoesAfterItsTime) {
  const NoteCase &c = GetParam();
  WindowDir w = window_dir(std::string("window_toast_") + c.name, CYC_KEYPROBE_PROGRAM);
  const std::string cart = w.dir + "/probe.nes";
  ASSERT_TRUE(write_file(cart, read_file_bytes(CYC_PROBE_CART)));
  // Captures of frames 1, 6, ..., 201.
  ProgramRun r = run_window(w.exe, {cart, "--exit-after", "210", "--present-out", "p.png", "--present-every", "5",
                                    "--scale", "2"},
                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER=1", "DISPLAY=",
                             std::string("CYC_KEYPROBE=10=") + c.key},
                            w.dir, 90);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.out.find(c.line), std::string::npos) << r.out;

  auto capture = [&](int frame, int *width, int *height, std::vector<uint32_t> *px) {
    char name[32];
    std::snprintf(name, sizeof name, "/p_%05d.png", frame);
    return read_png_rgb(w.dir + name, width, height, px);
  };
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t backdrop = 0;
  ASSERT_TRUE(capture(1, &width, &height, &px));
  EXPECT_EQ(differing(px, width, height, &backdrop).x0, -1) << "no toast before the note";

  // A few passes after the note: a panel centred on the window, 24 pixels below its top edge.
  ASSERT_TRUE(capture(16, &width, &height, &px));
  ASSERT_EQ(width, 512);
  ASSERT_EQ(height, 480);
  const Box b = differing(px, width, height, &backdrop);
  ASSERT_GE(b.x0, 0) << "the toast is on the presented picture";
  EXPECT_NEAR(b.y0, 24, 2);
  EXPECT_LT(b.y1, 120) << "a small panel near the top";
  EXPECT_NEAR((b.x0 + b.x1 + 1) / 2.0, width / 2.0, 2.0) << "centred";
  EXPECT_GT(b.x1 - b.x0, 40) << "wide enough for its text";
  const uint32_t inside = px[(size_t)((b.y0 + b.y1) / 2) * width + b.x0 + 4];
  EXPECT_LT(brightness(inside), brightness(backdrop)) << "a dark panel over the picture";

  ASSERT_TRUE(capture(201, &width, &height, &px));
  EXPECT_EQ(differing(px, width, height, &backdrop).x0, -1) << "gone well after its 2,500 ms";
}

INSTANTIATE_TEST_SUITE_P(Shortcuts, WindowToast,
                         ::testing::Values(NoteCase{"state_save", "F8", "[cyc state] f=10 STATE SAVED\n"},
                                           NoteCase{"screenshot", "F12", "saved cyc_shot_0000.png\n"}),
                         [](const ::testing::TestParamInfo<NoteCase> &info) { return std::string(info.param.name); });

}  // namespace
