// The NES launcher as a person meets it, in a real window on Xvfb driven by ZIZ_SCRIPT: the
// dashboard in the NES theme (checked at pixel probes of the script's PNG shots), Settings and
// About and Back, the skip prompt that writes SkipLauncher = 1, Reset to Defaults, Return on the
// focused PLAY into the game window, and SIGTERM closing it cleanly; at pixel scale 1 and at
// ZIZ_FORCE_SCALE=2, where everything is twice the size, text is rasterised sharp and the
// doubled clicks still hit. Where to click comes from the in-process harness laying out the same
// screens at the same logical size with the same fonts.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shot_png.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

std::string hex(uint32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "%06X", c);
  return b;
}

const uint32_t kBg = 0x0D0E10, kGlow = 0x16181B, kPanel = 0x191B1E, kControl = 0x202327, kAccent = 0xE53227,
               kDeep = 0xA81E17;

// Where things are in the 1100 x 880 NES launcher, from the harness.
struct Layout {
  ImVec2 settings, about, back, skip, skip_confirm, play, restore, restore_confirm;
  ImVec2 play_min, play_max;
};

ImVec2 centre(const kui::LoggedItem *i) { return ImVec2((i->min.x + i->max.x) / 2, (i->min.y + i->max.y) / 2); }

Layout nes_layout(float width = 1100, float height = 880) {
  Layout l;
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM").with_defaults();
  host.info.game_menu_count = 11;
  host.info.about_text = "x";
  LauncherModel &m = host.init();
  UiHarness ui(width, height);
  ui.frames(m, 3);
  l.settings = centre(ui.find("Settings"));
  l.about = centre(ui.find("About"));
  l.skip = centre(ui.find("Skip launcher on boot"));
  const kui::LoggedItem *play = ui.find("PLAY");
  l.play = centre(play);
  l.play_min = play->min;
  l.play_max = play->max;
  m.confirm_skip_launcher = 1;
  ui.frames(m, 3);
  l.skip_confirm = centre(ui.find("Skip on Boot"));
  m.confirm_skip_launcher = 0;
  launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
  ui.frames(m, 3);
  l.back = centre(ui.find("< Back"));
  l.restore = centre(ui.find("Restore Defaults"));
  m.confirm_restore_defaults = 1;
  ui.frames(m, 3);
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == "Restore Defaults" && i.min.y < height - 180)
      l.restore_confirm = centre(&i);  // the modal's, not the footer's
  return l;
}

std::string at(const ImVec2 &p, float scale) {
  return std::to_string(int(p.x * scale)) + "," + std::to_string(int(p.y * scale));
}

struct Journey : ::testing::Test {
  Desktop desk;
  WindowDir w = window_dir("launcher_journey", CYC_PROGRAM);
  std::string cart = w.dir + "/probe.nes";
  Layout l = nes_layout();
  void SetUp() override {
    SKIP_WITHOUT_X11_TOOLS();
    ASSERT_TRUE(write_file(cart, read_file_bytes(CYC_PROBE_CART)));
    // The pictures and fonts beside the program, as the build leaves them beside build/stratovane.
    std::string assets = CYC_PROGRAM;
    assets = assets.substr(0, assets.find_last_of('/')) + "/assets";
    ASSERT_EQ(symlink(assets.c_str(), (w.dir + "/assets").c_str()), 0);
    ASSERT_TRUE(desk.x.start("2400x1900x24"));
  }
  std::vector<std::string> env(const std::string &script, float scale = 1) const {
    std::vector<std::string> e = desk.env();
    e.push_back("TAVREL_NO_LAUNCHER=");
    e.push_back("ZIZ_BOOT_TIMING=1");
    e.push_back("ZIZ_SCRIPT=" + script);
    if (scale != 1) e.push_back("ZIZ_FORCE_SCALE=" + std::to_string(int(scale)));
    return e;
  }
  ProgramRun run(const std::string &script, float scale = 1, std::vector<std::string> args = {}) {
    args.insert(args.begin(), cart);
    return run_window(w.exe, args, env(script, scale), w.dir, 300);
  }
  std::string shot(const std::string &name) const { return w.dir + "/" + name + ".png"; }
};

// The NES theme at probes of one shot of the dashboard, for a pixel scale s.
void expect_dashboard(const Png &p, float s, const Layout &l) {
  ASSERT_EQ(p.w, int(1100 * s));
  ASSERT_EQ(p.h, int(880 * s));
  // The background: bg at the bottom, lighter towards 42 % of the height (rows clear of scanlines).
  const int row = int(860 * s) / int(3 * s) * int(3 * s) + int(s);
  EXPECT_LE(distance(p.at(int(500 * s), row), kBg), 3) << hex(p.at(int(500 * s), row));
  const int mid = int(0.42f * 880 * s) / int(3 * s) * int(3 * s) + int(s);
  EXPECT_LE(distance(p.at(int(600 * s), mid), kGlow), 4) << hex(p.at(int(600 * s), mid));
  // Scanlines: a row every 3 units darkened by the theme's 18 % black.
  const uint32_t line = p.at(int(600 * s), mid - int(s));
  EXPECT_LT(channel(line, 8), channel(p.at(int(600 * s), mid), 8)) << hex(line);
  // The game panel's fill, a home button, and PLAY in the accent gradient.
  EXPECT_LE(distance(p.at(int(200 * s), int(150 * s) + int(s)), kPanel), 3) << hex(p.at(int(200 * s), int(151 * s)));
  const int bx = int((l.settings.x - 45) * s), by = int(l.settings.y * s) / int(3 * s) * int(3 * s) + int(s);
  EXPECT_LE(distance(p.at(bx, by), kControl), 3) << hex(p.at(bx, by));
  const int px = int((l.play_min.x + 12) * s);
  const int top = int((l.play_min.y + 4) * s) / int(3 * s) * int(3 * s) + int(s);
  const int bottom = int((l.play_max.y - 4) * s) / int(3 * s) * int(3 * s) + int(s);
  EXPECT_LE(distance(p.at(px, top), kAccent), 24) << hex(p.at(px, top));
  EXPECT_LE(distance(p.at(px, bottom), kDeep), 24) << hex(p.at(px, bottom));
  EXPECT_GT(channel(p.at(px, top), 16), channel(p.at(px, bottom), 16)) << "lighter at the top";
}

TEST_F(Journey, DashboardSettingsAboutAndBackAtBothScales) {
  for (float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(s);
    const std::string script = "wait:6;shot:" + shot("home") + ";click:" + at(l.settings, s) + ";wait:6;shot:" +
                               shot("settings") + ";click:" + at(l.back, s) + ";wait:6;click:" + at(l.about, s) +
                               ";wait:6;shot:" + shot("about") + ";click:" + at(l.back, s) + ";wait:6;shot:" +
                               shot("back") + ";quit";
    ProgramRun r = run(script, s, {"--exit-after", "3600"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[dbg] script: 14 commands"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("ppu:"), std::string::npos) << "the script's quit never starts the game";
    Png home, settings, about, back;
    ASSERT_TRUE(home.load(shot("home")) && settings.load(shot("settings")) && about.load(shot("about")) &&
                back.load(shot("back")))
        << r.err;
    expect_dashboard(home, s, l);
    expect_dashboard(back, s, l);
    // Settings: the Settings button gave way to Back at the right edge; the skip box is gone.
    const int sy = int(l.settings.y * s) / int(3 * s) * int(3 * s) + int(s);
    EXPECT_GT(distance(settings.at(int((l.settings.x - 45) * s), sy), kControl), 3) << "no Settings button";
    EXPECT_LE(distance(settings.at(int((l.back.x + 45) * s), sy), kControl), 3) << "Back";
    // About: its page fills the width in the panel colour.
    EXPECT_LE(distance(about.at(int(900 * s), int(199 * s)), kPanel), 3) << hex(about.at(int(900 * s), int(199 * s)));
    EXPECT_GT(distance(home.at(int(900 * s), int(250 * s) + int(s)), kPanel), 3) << "nothing there on the dashboard";
    if (s == 2) {
      // Sharp text: the title's strokes reach the text colour at full resolution, as they do at 1.
      int bright = 0;
      for (int y = int(24 * s); y < int(60 * s); y++)
        for (int x = int(24 * s); x < int(200 * s); x++) bright += channel(home.at(x, y), 8) > 0xC8;
      EXPECT_GT(bright, 150) << "bright text pixels in the title at scale 2";
    }
  }
}

TEST_F(Journey, SkipPromptWritesSkipLauncherAndDefaultsRestore) {
  ASSERT_TRUE(write_file(w.dir + "/config.ini", "[Audio]\nEnabled = 1\nVolume = 40\n"));
  const std::string script = "wait:4;click:" + at(l.skip, 1) + ";wait:6;click:" + at(l.skip_confirm, 1) +
                             ";wait:4;click:" + at(l.settings, 1) + ";wait:6;click:" + at(l.restore, 1) +
                             ";wait:6;click:" + at(l.restore_confirm, 1) + ";wait:4;quit";
  ProgramRun r = run(script);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string config = read_file_bytes(w.dir + "/config.ini");
  // The defaults came back after the skip was set: the host's defaults skip nothing.
  EXPECT_NE(config.find("Volume = 100"), std::string::npos) << config;
  EXPECT_NE(config.find("SkipLauncher = 0"), std::string::npos) << config;

  // The skip alone stays, and the next start goes straight into the game.
  ASSERT_TRUE(write_file(w.dir + "/config.ini", "[Audio]\nVolume = 40\n"));
  ProgramRun skip = run("wait:4;click:" + at(l.skip, 1) + ";wait:6;click:" + at(l.skip_confirm, 1) + ";wait:4;quit");
  ASSERT_EQ(skip.code, 0) << skip.err;
  const std::string after = read_file_bytes(w.dir + "/config.ini");
  EXPECT_NE(after.find("SkipLauncher = 1"), std::string::npos) << after;
  EXPECT_NE(after.find("Volume = 40"), std::string::npos) << after;
  ProgramRun next = run("quit", 1, {"--exit-after", "30"});
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_EQ(next.err.find("kui:run_window:enter"), std::string::npos) << "no launcher: " << next.err;
}

// Restore Defaults gives the window its default size back at once, and the next start opens at it.
TEST_F(Journey, RestoreDefaultsAlsoRestoresTheWindowSize) {
  const Layout small = nes_layout(1000, 760);
  ASSERT_TRUE(write_file(w.dir + "/launcher-window.ini", "logical_width=1000\nlogical_height=760\n"));
  const std::string script = "wait:6;shot:" + shot("before") + ";click:" + at(small.settings, 1) + ";wait:6;click:" +
                             at(small.restore, 1) + ";wait:6;click:" + at(small.restore_confirm, 1) +
                             ";wait:10;shot:" + shot("after") + ";quit";
  ProgramRun r = run(script);
  ASSERT_EQ(r.code, 0) << r.err;
  Png before, after;
  ASSERT_TRUE(before.load(shot("before")) && after.load(shot("after"))) << r.err;
  EXPECT_EQ(before.w, 1000);
  EXPECT_EQ(before.h, 760);
  EXPECT_EQ(after.w, 1100) << "the window took its default size";
  EXPECT_EQ(after.h, 880);
  EXPECT_EQ(read_file_bytes(w.dir + "/launcher-window.ini"),
            "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
}

TEST_F(Journey, ReturnOnTheFocusedPlayStartsTheGame) {
  ProgramRun r = run("wait:4;key:Return;wait:30;quit", 1, {"--exit-after", "60"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("kui:platform_closed"), std::string::npos) << r.err;
  const size_t closed = r.err.find("kui:platform_closed");
  EXPECT_LT(r.err.find("kui:action_requested"), closed);
  EXPECT_NE(r.out.find("ppu:"), std::string::npos) << "the game window ran";
}

TEST_F(Journey, SigtermClosesTheLauncherCleanly) {
  Child c = start_child(w.exe, {cart, "--exit-after", "3600"}, env("wait:100000"), w.dir);
  ASSERT_GT(c.pid, 0);
  bool shown = false;
  for (int i = 0; i < 1200 && !shown; i++) {  // a minute
    shown = read_file_bytes(c.err_path).find("kui:first_swap") != std::string::npos;
    if (!shown) usleep(50000);
  }
  ASSERT_TRUE(shown) << read_file_bytes(c.err_path);
  ASSERT_EQ(kill(c.pid, SIGTERM), 0);
  EXPECT_EQ(wait_child(c, 30), 0);
  const std::string err = read_file_bytes(c.err_path);
  EXPECT_NE(err.find("kui:platform_closed"), std::string::npos) << err;
  EXPECT_EQ(read_file_bytes(c.out_path).find("ppu:"), std::string::npos) << "a close quits: the game never started";
}

}  // namespace
