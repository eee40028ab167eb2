// Colour emoji in a real launcher window on Xvfb, driven by ZIZ_SCRIPT, over the emoji test host
// (tests/launcher/emoji/emoji_host): the player's name on the netplay header holds U+1F600 and a joined
// family, and the window shows each as one colour sprite about one letter wide; the same launcher
// over a missing font names the backend "none", draws the name without colour and ends normally.
// Where the name button stands comes from the in-process harness over the same descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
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

// The colour that fills most of the box: the button's own.
uint32_t fill_of(const Png &p, const Box &b) {
  std::map<uint32_t, int> seen;
  for (int y = b.y0; y < b.y1; y++)
    for (int x = b.x0; x < b.x1; x++) seen[p.at(x, y)]++;
  return std::max_element(seen.begin(), seen.end(), [](auto &l, auto &r) { return l.second < r.second; })->first;
}

struct Solid {
  int x0, x1;    // columns
  int coloured;  // pixels of clear hue in them
};

// Runs of columns inside the box (its frame left out) whose drawn pixels reach from top to bottom
// over at least three quarters of the font's height: a sprite's picture, never a letter, whose
// capitals stand lower (gaps of up to two columns are joined). `columns` receives each column's
// drawn height, for failure messages.
std::vector<Solid> solid_runs(const Png &p, const Box &b, int px, std::string *columns) {
  const uint32_t fill = fill_of(p, b);
  std::vector<Solid> runs;
  int last = -100;
  for (int x = b.x0 + 2; x < b.x1 - 2; x++) {
    int first = -1, last_drawn = -1, hue = 0;
    for (int y = b.y0 + 2; y < b.y1 - 2; y++) {
      if (distance(p.at(x, y), fill) > 60) {
        if (first < 0) first = y;
        last_drawn = y;
      }
      hue += colourful(p.at(x, y));
    }
    const int drawn = first < 0 ? 0 : last_drawn - first + 1;
    *columns += std::to_string(drawn) + " ";
    if (drawn * 4 < px * 3) continue;
    if (x - last <= 3 && !runs.empty()) {
      runs.back().x1 = x + 1;
      runs.back().coloured += hue;
    } else {
      runs.push_back({x, x + 1, hue});
    }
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
    ASSERT_TRUE(desk.x.start("2400x1900x24"));
  }
  ProgramRun run(const std::string &shot, std::vector<std::string> args, int scale = 1) {
    std::vector<std::string> e = desk.env();
    e.push_back("ZIZ_SCRIPT=wait:10;view:netplay_mode;wait:30;shot:" + shot + ";quit");
    if (scale != 1) e.push_back("ZIZ_FORCE_SCALE=" + std::to_string(scale));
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

  ProgramRun none = run(w.dir + "/without_font.png", {kName, w.dir + "/missing/NotoColorEmoji.ttf"});
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_NE(none.out.find("result=1\n"), std::string::npos) << none.out << "the script's quit";
  EXPECT_NE(none.out.find("backend=none\n"), std::string::npos) << none.out;
  EXPECT_NE(none.err.find("[kui] color emoji backend: none;"), std::string::npos) << none.err;
  Png plain;
  ASSERT_TRUE(plain.load(w.dir + "/without_font.png"));
  ASSERT_EQ(plain.w, 1100);
  std::string columns;
  EXPECT_TRUE(solid_runs(plain, button, px, &columns).empty()) << "no sprites without the font: " << columns;

  // With the font, at the plain scale and at twice it (sprites rendered again at the new size).
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::string shot = w.dir + "/with_font_" + std::to_string(scale) + ".png";
    ProgramRun r = run(shot, {kName}, scale);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("backend=freetype\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[kui] color emoji backend: freetype;"), std::string::npos) << r.err;
    Png a;
    ASSERT_TRUE(a.load(shot));
    ASSERT_EQ(a.w, 1100 * scale);
    const Box box{button.x0 * scale, button.y0 * scale, button.x1 * scale, button.y1 * scale};
    const int size = px * scale;
    columns.clear();
    const std::vector<Solid> runs = solid_runs(a, box, size, &columns);
    // Two pictures, the grin and the family, each about one letter's height wide: a family drawn as
    // three people side by side would be three times as wide. The grin is yellow; Debian's Noto
    // draws families as grey figures on a light tile.
    ASSERT_EQ(runs.size(), 2u) << "drawn pixels per column: " << columns;
    for (const Solid &run : runs) {
      EXPECT_GE(run.x1 - run.x0, size / 3) << run.x0 << ": " << columns;
      EXPECT_LE(run.x1 - run.x0, size * 13 / 10) << run.x0 << ": " << columns;
    }
    EXPECT_GT(runs[0].coloured, size * size / 8) << "the grin's colour";
    EXPECT_LT(runs[1].coloured, size) << "the family's greys";
  }
}

}  // namespace
