// Colour emoji in a real launcher window on Xvfb, driven by ZIZ_SCRIPT, over the emoji test host
// (tests/launcher/emoji_host): the player's name on the netplay header holds U+1F600 and a joined
// family, and the window shows each as one colour sprite about one letter wide; the same launcher
// over a missing font names the backend "none", draws the name without colour and ends normally.
// Where the name button stands comes from the in-process harness over the same descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emoji_host/emoji_host.h"
#include "shot_png.h"
#include "test_host.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

using namespace std::string_literals;

namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";
const std::string kJoin = "\xE2\x80\x8D";
const std::string kFamily = "\xF0\x9F\x91\xA8"s + kJoin + "\xF0\x9F\x91\xA9"s + kJoin + "\xF0\x9F\x91\xA7";
const std::string kName = "A"s + kGrin + " "s + kFamily;

struct Box {
  int x0, y0, x1, y1;
};

bool colourful(uint32_t c) {
  const int r = channel(c, 16), g = channel(c, 8), b = channel(c, 0);
  return std::max({r, g, b}) - std::min({r, g, b}) > 90;
}

// Runs of columns in the box that hold coloured pixels (gaps of up to two columns joined).
std::vector<std::pair<int, int>> colour_runs(const Png &p, const Box &b, int *count) {
  std::vector<std::pair<int, int>> runs;
  *count = 0;
  int last = -100;
  for (int x = b.x0; x < b.x1; x++) {
    int n = 0;
    for (int y = b.y0; y < b.y1; y++) n += colourful(p.at(x, y));
    *count += n;
    if (n < 2) continue;
    if (x - last <= 3 && !runs.empty()) runs.back().second = x + 1;
    else runs.push_back({x, x + 1});
    last = x;
  }
  return runs;
}

struct EmojiWindow : ::testing::Test {
  Desktop desk;
  WindowDir w = window_dir("emoji_window", CYC_EMOJI_HOST);
  std::string scratch = make_temp_dir("emoji_layout");
  void SetUp() override {
    SKIP_WITHOUT_X11_TOOLS();
    std::string assets = CYC_PROGRAM;
    assets = assets.substr(0, assets.find_last_of('/')) + "/assets";
    ASSERT_EQ(symlink(assets.c_str(), (w.dir + "/assets").c_str()), 0);
    ASSERT_TRUE(desk.x.start("1400x1100x24"));
  }
  ProgramRun run(const std::string &shot, std::vector<std::string> args) {
    std::vector<std::string> e = desk.env();
    e.push_back("ZIZ_SCRIPT=wait:10;view:netplay_mode;wait:30;shot:" + shot + ";quit");
    return run_window(w.exe, args, e, w.dir, 120);
  }
  // The name button on the netplay header, laid out in process with the same descriptor and theme.
  Box name_button(int *font_px) {
    static LauncherGameInfo info;
    static KelmLauncherCNetplayCallbacks netplay;
    emoji_host_descriptor(info, netplay);
    static LauncherSettings settings{};
    std::snprintf(settings.player_name, sizeof settings.player_name, "%s", kName.c_str());
    static LauncherModel m;
    InFolder in(scratch);
    launcher_model_init(&m, &settings, &info, nullptr);
    UiHarness ui(1100, 880, "test");
    launcher_model_set_view(&m, LAUNCHER_VIEW_NETPLAY_MODE);
    ui.frames(m, 4);
    *font_px = kui::g_emoji_px;
    for (const kui::LoggedItem &i : kui::log_items())
      if (i.kind == "button" && int(i.max.x - i.min.x + 0.5f) == 170 && i.max.y < 150)
        return Box{int(i.min.x), int(i.min.y), int(i.max.x), int(i.max.y)};
    ADD_FAILURE() << "no name button on the netplay header";
    return Box{0, 0, 0, 0};
  }
};

TEST_F(EmojiWindow, TheGrinAndAFamilyAreOneColourSpriteEachAndWithoutTheFontTheNameIsPlain) {
  int px = 0;
  const Box button = name_button(&px);
  ASSERT_GT(button.x1, button.x0);
  ASSERT_GT(px, 8);

  const std::string with = w.dir + "/with_font.png", without = w.dir + "/without_font.png";
  ProgramRun r = run(with, {kName});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("backend=freetype\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("[kui] color emoji backend: freetype;"), std::string::npos) << r.err;
  ProgramRun none = run(without, {kName, w.dir + "/missing/NotoColorEmoji.ttf"});
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_NE(none.out.find("result=1\n"), std::string::npos) << none.out << "the script's quit";
  EXPECT_NE(none.out.find("backend=none\n"), std::string::npos) << none.out;
  EXPECT_NE(none.err.find("[kui] color emoji backend: none;"), std::string::npos) << none.err;

  Png a, b;
  ASSERT_TRUE(a.load(with));
  ASSERT_TRUE(b.load(without));
  ASSERT_EQ(a.w, 1100);
  ASSERT_EQ(b.w, a.w);
  int coloured = 0;
  const std::vector<std::pair<int, int>> runs = colour_runs(a, button, &coloured);
  // Two coloured places, the grin and the family, each about one letter's height wide: a family
  // drawn as three people side by side would be three times as wide.
  ASSERT_EQ(runs.size(), 2u) << coloured << " coloured pixels";
  for (const auto &[x0, x1] : runs) {
    EXPECT_GE(x1 - x0, px / 2) << x0;
    EXPECT_LE(x1 - x0, px * 13 / 10) << x0;
  }
  EXPECT_GT(coloured, px * px / 3);
  int plain = 0;
  colour_runs(b, button, &plain);
  EXPECT_LT(plain, px) << "no colour sprites without the font";
}

}  // namespace
