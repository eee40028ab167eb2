// The launcher window on a real X server (Xvfb at 96 DPI, so one logical unit is one pixel) as a
// person meets it: the window at its size in the middle of the screen in the NES theme's colours
// (xwd grab), a click through XTEST on PLAY that leads into the game window, whose frames then
// run until --exit-after ends the program, and the close request (or a smoke run's end) that quits
// with exit code 0.
// Skips when Xvfb, xwd or xdotool are not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "testroms.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

const uint32_t kBg = 0x0D0E10, kPanel = 0x191B1E, kAccent = 0xE53227, kRoot = 0x000000;

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int s : {16, 8, 0})
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

// The box of the pixels within tolerance of that colour, from row y_from down.
Box find_colour(const Grab &g, uint32_t colour, int y_from = 0, int tolerance = 0) {
  Box b;
  for (int y = y_from; y < g.height; y++)
    for (int x = 0; x < g.width; x++)
      if (near(g.at(x, y), colour, tolerance)) {
        if (x < b.x0) b.x0 = x;
        if (y < b.y0) b.y0 = y;
        if (x > b.x1) b.x1 = x;
        if (y > b.y1) b.y1 = y;
      }
  return b;
}

struct LauncherDesk {
  Desktop desk;
  WindowDir w = window_dir("launcher_x11", CYC_PROGRAM);
  std::string cart = w.dir + "/probe.nes";
  bool start(const std::string &screen = "1600x1200x24") {
    write_file(cart, read_file_bytes(CYC_PROBE_CART));
    return desk.x.start(screen);
  }
  std::vector<std::string> env() const {
    std::vector<std::string> e = desk.env();
    e.push_back("TAVREL_NO_LAUNCHER=");
    e.push_back("ZIZ_BOOT_TIMING=1");
    return e;
  }
  // Waits for the launcher's first frames: the top of PLAY in the accent colour, in the footer.
  bool wait_for_play(Grab *g, Box *play) {
    for (const double start = now(); now() - start < 60;) {
      if (desk.grab(g, w.dir)) {
        *play = find_colour(*g, kAccent, g->height / 2, 24);
        if (!play->empty()) return true;
      }
      usleep(100000);
    }
    return false;
  }
  // Waits for the launcher's first frames: its game panel.
  bool wait_for_panel(Grab *g) {
    for (const double start = now(); now() - start < 60;) {
      if (desk.grab(g, w.dir) && !find_colour(*g, kPanel).empty()) return true;
      usleep(100000);
    }
    return false;
  }
  unsigned long launcher_window() {
    ProgramRun r = desk.run_tool({"search", "--sync", "--name", "Launcher$"});
    return r.code == 0 ? std::stoul(r.out) : 0;
  }
};

TEST(LauncherX11, OpensThemedAndPlayLeadsIntoTheGame) {
  SKIP_WITHOUT_X11_TOOLS();
  LauncherDesk d;
  ASSERT_TRUE(d.start()) << "cannot start Xvfb";
  const uint32_t blue = headless_colour(d.w, d.cart);
  ASSERT_NE(blue, 0xFFFFFFFFu);

  // The game runs 600 frames: long enough for the grabs of a loaded machine to catch it.
  Child run = start_child(d.w.exe, {d.cart, "--exit-after", "600"}, d.env(), d.w.dir);
  ASSERT_GT(run.pid, 0);
  Grab g;
  Box play;
  ASSERT_TRUE(d.wait_for_play(&g, &play)) << "the launcher never showed PLAY";
  // On a loaded machine the first grab with PLAY may come before the frame that draws the panel.
  for (const double start = now(); g.at(800, 300) != kPanel && now() - start < 60;) {
    usleep(100000);
    if (d.desk.grab(&g, d.w.dir)) play = find_colour(g, kAccent, g.height / 2, 24);
  }
  // 1100 x 880 fits the 1600 x 1200 screen: centred at (250, 160); the root stays black around it.
  ProgramRun geometry = d.desk.run_tool({"search", "--sync", "--name", "Launcher$", "getwindowgeometry"});
  EXPECT_NE(geometry.out.find("Position: 250,160"), std::string::npos) << geometry.out;
  EXPECT_NE(geometry.out.find("Geometry: 1100x880"), std::string::npos) << geometry.out;
  EXPECT_EQ(g.at(249, 500), kRoot);
  EXPECT_EQ(g.at(1350, 500), kRoot);
  EXPECT_EQ(g.at(800, 1040), kRoot);
  // The window's CRT background ends in bg at the bottom (a row clear of the scanlines).
  EXPECT_EQ(g.at(260, 160 + 877), kBg);
  EXPECT_EQ(g.at(800, 300), kPanel) << "the controller panel";
  // PLAY: 210 x 46 at the bottom right, 24 from the right edge, lit in the accent colour at the top.
  EXPECT_NEAR(play.x0, 250 + 1100 - 24 - 210, 3);
  EXPECT_NEAR(play.x1, 250 + 1100 - 24 - 1, 3);
  EXPECT_GT(play.y0, 160 + 880 - 24 - 46 - 30);

  // A person's click: the pointer moves onto PLAY, then presses.
  ASSERT_EQ(d.desk.tool({"search", "--sync", "--name", "Launcher$", "windowfocus", "--sync"}), 0);
  ASSERT_EQ(d.desk.tool({"mousemove", std::to_string(play.cx()), std::to_string(play.y0 + 20)}), 0);
  usleep(300000);
  ASSERT_EQ(d.desk.tool({"click", "1"}), 0);
  uint32_t seen = 0;
  EXPECT_TRUE(wait_for_colour(d.desk, d.w.dir, blue, &seen)) << std::hex << "the game's picture, not " << seen;
  EXPECT_EQ(wait_child(run, 120), 0) << "--exit-after ends the game window";
  const std::string err = read_file_bytes(run.err_path);
  EXPECT_NE(err.find("kui:first_swap"), std::string::npos) << err;
  EXPECT_LT(err.find("kui:backend_closed"), err.find("kui:platform_closed")) << "ImGui closed before the window";
  EXPECT_EQ(err.find("cyc ui:"), std::string::npos) << "the game window's own Dear ImGui context: " << err;
  EXPECT_EQ(read_file_bytes(d.w.dir + "/launcher-window.ini"),
            "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
}

TEST(LauncherX11, ClosingTheWindowQuits) {
  SKIP_WITHOUT_X11_TOOLS();
  LauncherDesk d;
  ASSERT_TRUE(d.start()) << "cannot start Xvfb";
  // A remembered size opens the window at that size.
  ASSERT_TRUE(write_file(d.w.dir + "/launcher-window.ini", "logical_width=900\nlogical_height=700\n"));
  Child run = start_child(d.w.exe, {d.cart, "--exit-after", "3600"}, d.env(), d.w.dir);
  ASSERT_GT(run.pid, 0);
  Grab g;
  Box play;
  ASSERT_TRUE(d.wait_for_play(&g, &play));
  ProgramRun geometry = d.desk.run_tool({"search", "--sync", "--name", "Launcher$", "getwindowgeometry"});
  EXPECT_NE(geometry.out.find("Geometry: 900x700"), std::string::npos) << geometry.out;
  const unsigned long window = d.launcher_window();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(d.desk.close_window(window));
  EXPECT_EQ(wait_child(run, 20), 0);
  const std::string err = read_file_bytes(run.err_path);
  EXPECT_NE(err.find("kui:platform_closed"), std::string::npos) << err;
  EXPECT_EQ(read_file_bytes(run.out_path).find("ppu:"), std::string::npos) << "the game never started";
  EXPECT_EQ(read_file_bytes(d.w.dir + "/launcher-window.ini"),
            "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n");

  // A smoke run: three passes, then closed as the close button does, so the program quits.
  std::vector<std::string> env = d.env();
  env.push_back("ZIZ_SMOKE_FRAMES=3");
  ProgramRun smoke = run_window(d.w.exe, {d.cart, "--exit-after", "3600"}, env, d.w.dir, 60);
  EXPECT_EQ(smoke.code, 0) << smoke.err;
  EXPECT_NE(smoke.err.find("kui:first_swap"), std::string::npos) << smoke.err;
  EXPECT_EQ(smoke.out.find("ppu:"), std::string::npos) << "the game never started";
}

// Images the game cannot load (a text file, a cut-off cartridge, a board it lacks): the launcher
// shows no PLAY to press, a click where PLAY stands starts nothing, and rom.cfg never names them.
TEST(LauncherX11, AnImageTheGameCannotLoadIsNeitherPlayedNorRemembered) {
  SKIP_WITHOUT_X11_TOOLS();
  LauncherDesk d;
  ASSERT_TRUE(d.start()) << "cannot start Xvfb";
  const std::string good = read_file_bytes(CYC_PROBE_CART);
  std::string board28 = good;
  board28[6] = (char)((board28[6] & 0x0F) | 0xC0);
  board28[7] = (char)((board28[7] & 0x0F) | 0x10);
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {{"text", "hi\n"}, {"cut_off", good.substr(0, good.size() / 2)}, {"board_28", board28}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = d.w.dir + "/" + c.name + ".nes";
    ASSERT_TRUE(write_file(image, c.bytes));
    Child run = start_child(d.w.exe, {image, "--exit-after", "120"}, d.env(), d.w.dir);
    ASSERT_GT(run.pid, 0);
    Grab g;
    ASSERT_TRUE(d.wait_for_panel(&g)) << "the launcher never showed";
    // PLAY stands lit in the accent colour in the footer only when it may be pressed.
    EXPECT_TRUE(find_colour(g, kAccent, g.height / 2, 24).empty()) << "PLAY is shown dimmed, not ready";
    ASSERT_EQ(d.desk.tool({"search", "--sync", "--name", "Launcher$", "windowfocus", "--sync"}), 0);
    ASSERT_EQ(d.desk.tool({"mousemove", "1225", "987"}), 0);  // where PLAY stands
    usleep(300000);
    ASSERT_EQ(d.desk.tool({"click", "1"}), 0);
    usleep(700000);
    const unsigned long window = d.launcher_window();
    ASSERT_NE(window, 0u) << "the launcher is still open";
    ASSERT_TRUE(d.desk.close_window(window));
    EXPECT_EQ(wait_child(run, 20), 0);
    EXPECT_EQ(read_file_bytes(run.out_path).find("ppu:"), std::string::npos) << "the game never started";
    EXPECT_FALSE(file_exists(d.w.dir + "/rom.cfg")) << "never remembered";
  }
}

// A named image that does not open: the launcher offers the remembered one under its own title,
// and PLAY plays it in a game window of that name.
TEST(LauncherX11, AMissingImageGivesWayToTheRememberedOneUnderItsName) {
  SKIP_WITHOUT_X11_TOOLS();
  LauncherDesk d;
  ASSERT_TRUE(d.start()) << "cannot start Xvfb";
  const uint32_t blue = headless_colour(d.w, d.cart);
  ASSERT_NE(blue, 0xFFFFFFFFu);
  ASSERT_TRUE(write_file(d.w.dir + "/rom.cfg", d.cart + "\n"));
  Child run = start_child(d.w.exe, {d.w.dir + "/nosuch.nes", "--exit-after", "3600"}, d.env(), d.w.dir);
  ASSERT_GT(run.pid, 0);
  Grab g;
  Box play;
  ASSERT_TRUE(d.wait_for_play(&g, &play)) << "the remembered image is ready to play";
  EXPECT_EQ(d.desk.run_tool({"search", "--name", "^probe - Launcher$"}).code, 0) << "titled after the image shown";
  EXPECT_NE(d.desk.run_tool({"search", "--name", "nosuch"}).code, 0);
  ASSERT_EQ(d.desk.tool({"search", "--sync", "--name", "Launcher$", "windowfocus", "--sync"}), 0);
  ASSERT_EQ(d.desk.tool({"mousemove", std::to_string(play.cx()), std::to_string(play.cy())}), 0);
  usleep(300000);
  ASSERT_EQ(d.desk.tool({"click", "1"}), 0);
  uint32_t seen = 0;
  EXPECT_TRUE(wait_for_colour(d.desk, d.w.dir, blue, &seen)) << std::hex << "the game's picture, not " << seen;
  ProgramRun game = d.desk.run_tool({"search", "--name", "^probe$"});
  ASSERT_EQ(game.code, 0) << "the game window's name";
  EXPECT_TRUE(d.desk.close_window(std::stoul(game.out)));
  EXPECT_EQ(wait_child(run, 20), 0);
}

// A 1280 x 720 screen: a start at a forced scale of 2 cannot give the window its size, and that cut
// size is no choice of the user's, so launcher-window.ini is neither written nor changed; a
// remembered size below the layout's minimum (what such starts used to leave) is fitted again and
// the fitted size is remembered.
TEST(LauncherX11, ASizeTheScreenCutIsNotRememberedAndATooSmallOneIsFittedAgain) {
  SKIP_WITHOUT_X11_TOOLS();
  LauncherDesk d;
  ASSERT_TRUE(d.start("1280x720x24")) << "cannot start Xvfb";
  const std::string ini = d.w.dir + "/launcher-window.ini";
  std::vector<std::string> forced = d.env();
  forced.push_back("ZIZ_FORCE_SCALE=2");
  forced.push_back("ZIZ_SMOKE_FRAMES=3");
  ProgramRun none = run_window(d.w.exe, {d.cart, "--exit-after", "3600"}, forced, d.w.dir, 60);
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_NE(none.err.find("kui:first_swap"), std::string::npos) << none.err;
  EXPECT_FALSE(file_exists(ini)) << read_file_bytes(ini);
  ASSERT_TRUE(write_file(ini, "logical_width=900\nlogical_height=700\n"));
  ProgramRun kept = run_window(d.w.exe, {d.cart, "--exit-after", "3600"}, forced, d.w.dir, 60);
  ASSERT_EQ(kept.code, 0) << kept.err;
  EXPECT_EQ(read_file_bytes(ini), "logical_width=900\nlogical_height=700\n") << "the user's size stays";

  ASSERT_TRUE(write_file(ini, "logical_width=608\nlogical_height=328\n"));
  Child run = start_child(d.w.exe, {d.cart, "--exit-after", "3600"}, d.env(), d.w.dir);
  ASSERT_GT(run.pid, 0);
  Grab g;
  Box play;
  ASSERT_TRUE(d.wait_for_play(&g, &play));
  ProgramRun geometry = d.desk.run_tool({"search", "--sync", "--name", "Launcher$", "getwindowgeometry"});
  EXPECT_NE(geometry.out.find("Geometry: 820x600"), std::string::npos) << geometry.out;
  const unsigned long window = d.launcher_window();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(d.desk.close_window(window));
  EXPECT_EQ(wait_child(run, 20), 0);
  EXPECT_EQ(read_file_bytes(ini),
            "# Launcher dimensions in logical UI units.\nlogical_width=820\nlogical_height=600\n");
}

}  // namespace
