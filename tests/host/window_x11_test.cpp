// The game window on a real X server (Xvfb) as a person meets it: the picture the server shows
// (grabbed with xwd), keys typed through XTEST (xdotool) that the cartridge reads from its pad
// and answers with another backdrop colour, the state-slot and screenshot keys, and a clean end
// on SIGTERM that writes config.ini. Skips when Xvfb, xwd or xdotool are not installed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testroms.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

// The probe cartridge in a fresh folder, its backdrop colour from a headless run, and the game
// window started on it (in cwd, the folder itself when empty; with config.ini holding config when
// given) until that colour is on the screen.
struct Probe {
  WindowDir w;
  std::string cart;
  uint32_t blue = 0;
  Child game;
};

void start_probe(Desktop &desk, const char *tag, Probe *p, const std::string &cwd = "", const char *config = nullptr) {
  p->w = window_dir(tag, CYC_PROGRAM);
  p->cart = p->w.dir + "/probe.nes";
  write_file(p->cart, read_file_bytes(CYC_PROBE_CART));
  p->blue = headless_colour(p->w, p->cart);
  ASSERT_NE(p->blue, 0xFFFFFFFFu);
  if (config) {
    ASSERT_TRUE(write_file(p->w.dir + "/config.ini", config));
  }
  const std::string where = cwd.empty() ? p->w.dir : p->w.dir + "/" + cwd;
  mkdir(where.c_str(), 0755);
  p->game = start_child(p->w.exe, {p->cart, "--exit-after", "3600"}, desk.env(), where);
  ASSERT_GT(p->game.pid, 0);
  uint32_t seen = 0;
  ASSERT_TRUE(wait_for_colour(desk, p->w.dir, p->blue, &seen))
      << std::hex << "screen shows " << seen << ", game " << p->blue << std::dec << " (" << desk.waited
      << "); the game said: " << read_file_bytes(p->game.err_path);
}

TEST(WindowX11, PictureKeysSlotAndScreenshotOnARealServer) {
  SKIP_WITHOUT_X11_TOOLS();
  Desktop desk;
  ASSERT_TRUE(desk.x.start()) << "cannot start Xvfb";
  Probe probe;
  ASSERT_NO_FATAL_FAILURE(start_probe(desk, "window_x11", &probe, "work"));
  const WindowDir &w = probe.w;
  const std::string &cart = probe.cart, work = w.dir + "/work";
  const uint32_t blue = probe.blue;
  Child &game = probe.game;
  uint32_t seen = 0;
  Grab g;
  ASSERT_TRUE(desk.grab(&g, w.dir));
  // The window is 768x720 (scale 3) centred on the 1280x720 screen; outside it the root stays black.
  EXPECT_EQ(g.at(300, 10), blue);
  EXPECT_EQ(g.at(1000, 700), blue);
  EXPECT_NE(g.at(100, 360), blue);
  EXPECT_NE(g.at(1180, 360), blue);

  // Keys as a person types them. Z is A: the probe shows red while its pad reads A.
  ASSERT_EQ(desk.tool({"search", "--sync", "--name", "^probe$", "windowfocus", "--sync"}), 0);
  ASSERT_EQ(desk.tool({"keydown", "z"}), 0);
  uint32_t red = 0;
  EXPECT_TRUE(wait_for_change(desk, w.dir, blue, &red)) << "the cartridge never saw A";
  ASSERT_EQ(desk.tool({"keyup", "z"}), 0);
  EXPECT_TRUE(wait_for_colour(desk, w.dir, blue, &seen)) << "A released";
  ASSERT_EQ(desk.tool({"keydown", "Return"}), 0);
  uint32_t green = 0;
  EXPECT_TRUE(wait_for_change(desk, w.dir, blue, &green)) << "the cartridge never saw Start";
  EXPECT_NE(green, red) << "Start and A are different buttons to the probe";
  ASSERT_EQ(desk.tool({"keyup", "Return"}), 0);

  // The state slot and a screenshot from their keys, each held until the window has acted on it.
  EXPECT_TRUE(hold_key_until(desk, "F8", file_exists, w.dir + "/saves/probe.cycstate"))
      << read_file_bytes(game.out_path);
  EXPECT_TRUE(hold_key_until(desk, "F12", file_exists, work + "/cyc_shot_0000.png")) << read_file_bytes(game.out_path);
  int sw = 0, sh = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(read_png_rgb(work + "/cyc_shot_0000.png", &sw, &sh, &px));
  EXPECT_EQ(sw, 256);
  EXPECT_EQ(px[(size_t)120 * sw + 128], blue);

  // SIGTERM is a close request: the window ends normally and keeps its settings.
  kill(game.pid, SIGTERM);
  EXPECT_EQ(wait_child(game, 20), 0);
  const std::string out = read_file_bytes(game.out_path);
  EXPECT_NE(out.find("[cyc state] f="), std::string::npos) << out;
  EXPECT_NE(out.find(" STATE SAVED\n"), std::string::npos) << out;
  EXPECT_NE(out.find("saved cyc_shot_0000.png\n"), std::string::npos) << out;
  EXPECT_TRUE(file_exists(w.dir + "/config.ini"));

  // A window scale of 8 does not fit the 1280x720 screen: the window takes the largest that does.
  ASSERT_TRUE(write_file(w.dir + "/config.ini", "[Display]\nWindowScale = 8\n"));
  Child big = start_child(w.exe, {cart, "--exit-after", "3600"}, desk.env(), work);
  EXPECT_TRUE(wait_for_colour(desk, w.dir, blue, &seen));  // running and fitted
  ProgramRun geometry = desk.run_tool({"search", "--sync", "--name", "^probe$", "getwindowgeometry"});
  EXPECT_NE(geometry.out.find("Geometry: 768x720"), std::string::npos) << geometry.out;
  EXPECT_NE(geometry.out.find("Position: 256,0 "), std::string::npos) << "back on the screen: " << geometry.out;
  kill(big.pid, SIGTERM);
  EXPECT_EQ(wait_child(big, 20), 0);
  EXPECT_NE(read_file_bytes(w.dir + "/config.ini").find("WindowScale = 8\n"), std::string::npos)
      << "the setting itself stays";
}

// Player 1 on a gamepad remembered from an earlier run that is not plugged in now: the keyboard
// plays until the pad is back (the A key reaches the cartridge), instead of no input at all.
TEST(WindowX11, AMissingRememberedGamepadLeavesTheKeyboardToPlay) {
  SKIP_WITHOUT_X11_TOOLS();
  Desktop desk;
  ASSERT_TRUE(desk.x.start()) << "cannot start Xvfb";
  Probe probe;
  const char *config = "[Input]\nPlayer1Source = 2\nPlayer1Device = 030000005e0400008e02000014010000\n";
  ASSERT_NO_FATAL_FAILURE(start_probe(desk, "window_x11_pad_away", &probe, "", config));
  ASSERT_EQ(desk.tool({"search", "--sync", "--name", "^probe$", "windowfocus", "--sync"}), 0);
  ASSERT_EQ(desk.tool({"keydown", "z"}), 0);
  uint32_t red = 0;
  EXPECT_TRUE(wait_for_change(desk, probe.w.dir, probe.blue, &red)) << "the cartridge never saw A";
  ASSERT_EQ(desk.tool({"keyup", "z"}), 0);
  uint32_t seen = 0;
  EXPECT_TRUE(wait_for_colour(desk, probe.w.dir, probe.blue, &seen)) << "A released";
  kill(probe.game.pid, SIGTERM);
  EXPECT_EQ(wait_child(probe.game, 20), 0);
  EXPECT_NE(read_file_bytes(probe.w.dir + "/config.ini").find("Player1Source = 2\n"), std::string::npos)
      << "the pad stays the player's choice";
}

// The in-game menu on a real server: Escape opens it over the darkened picture, arrow keys and
// Enter change the volume (saved to config.ini while the menu is still open), Escape closes it.
TEST(WindowX11, InGameMenuOverTheDarkenedPicture) {
  SKIP_WITHOUT_X11_TOOLS();
  Desktop desk;
  ASSERT_TRUE(desk.x.start()) << "cannot start Xvfb";
  Probe probe;
  ASSERT_NO_FATAL_FAILURE(start_probe(desk, "window_x11_menu", &probe));
  const WindowDir &w = probe.w;
  const uint32_t blue = probe.blue;
  Child &game = probe.game;
  uint32_t seen = 0;
  // The pointer rests in the screen's corner, off the menu (hovering a row would move the cursor).
  ASSERT_EQ(desk.tool({"mousemove", "0", "0"}), 0);
  ASSERT_EQ(desk.tool({"search", "--sync", "--name", "^probe$", "windowfocus", "--sync"}), 0);
  auto tap = [&](const char *key) {
    EXPECT_EQ(desk.tool({"keydown", key}), 0);
    usleep(150000);
    EXPECT_EQ(desk.tool({"keyup", key}), 0);
    usleep(150000);
  };
  tap("Escape");
  Grab g;
  bool open = false;
  for (int i = 0; i < 600 && !open; i++) {  // a minute
    usleep(100000);
    open = desk.grab(&g, w.dir) && g.at(300, 10) != blue;
  }
  ASSERT_TRUE(open) << "the menu never showed";
  // The window spans x 256..1023; the menu's 780x672 window is centred on it at y 24..695.
  const uint32_t dim = g.at(300, 10);
  for (uint32_t mask : {0xFF0000u, 0x00FF00u, 0x0000FFu})
    EXPECT_NEAR(channel(dim, mask), channel(blue, mask) * 105 / 255, 2) << std::hex << dim;
  const uint32_t panel = g.at(640, 34);
  EXPECT_NEAR(channel(panel, 0xFF0000), 13, 3) << std::hex << panel;
  EXPECT_NEAR(channel(panel, 0x00FF00), 14, 3);
  EXPECT_NEAR(channel(panel, 0x0000FF), 16, 3);

  for (const char *key : {"Down", "Down", "Return", "Down", "Left"}) tap(key);
  bool saved = false;
  for (int i = 0; i < 600 && !saved; i++) {
    saved = read_file_bytes(w.dir + "/config.ini").find("Volume = 95") != std::string::npos;
    if (!saved) usleep(100000);
  }
  EXPECT_TRUE(saved) << read_file_bytes(w.dir + "/config.ini");
  tap("Escape");
  EXPECT_TRUE(wait_for_colour(desk, w.dir, blue, &seen)) << "the menu closed";
  kill(game.pid, SIGTERM);
  EXPECT_EQ(wait_child(game, 20), 0);
}

// Display > Window scale + with the menu open: the window grows and the game's last picture, at
// the new size, stays behind the darkened menu (also in the part of the window that is new).
TEST(WindowX11, AScaleChangeUnderTheMenuKeepsThePictureBehindIt) {
  SKIP_WITHOUT_X11_TOOLS();
  Desktop desk;
  ASSERT_TRUE(desk.x.start()) << "cannot start Xvfb";
  Probe probe;
  ASSERT_NO_FATAL_FAILURE(start_probe(desk, "window_x11_scale", &probe, "", "[Display]\nWindowScale = 2\n"));
  const WindowDir &w = probe.w;
  const uint32_t blue = probe.blue;
  Child &game = probe.game;
  uint32_t seen = 0;
  ASSERT_EQ(desk.tool({"mousemove", "0", "0"}), 0);
  ASSERT_EQ(desk.tool({"search", "--sync", "--name", "^probe$", "windowfocus", "--sync"}), 0);
  // Escape opens the menu, Return enters Display, Down reaches Window scale, Right is +.
  for (const char *key : {"Escape", "Return", "Down", "Right"}) {
    ASSERT_EQ(desk.tool({"key", key}), 0);
    usleep(300000);
  }
  bool grown = false;
  for (int i = 0; i < 600 && !grown; i++) {
    grown = desk.run_tool({"search", "--name", "^probe$", "getwindowgeometry"}).out.find("Geometry: 768x720") !=
            std::string::npos;
    if (!grown) usleep(100000);
  }
  ASSERT_TRUE(grown) << read_file_bytes(w.dir + "/config.ini");
  usleep(500000);
  Grab g;
  ASSERT_TRUE(desk.grab(&g, w.dir));
  // The window (x 256..1023) outside the menu's card: the picture darkened, where the window was
  // before (top left) and where it has grown (bottom right).
  for (const auto &[x, y] : {std::pair<int, int>{266, 10}, {1013, 710}, {266, 710}}) {
    const uint32_t px = g.at(x, y);
    for (uint32_t mask : {0xFF0000u, 0x00FF00u, 0x0000FFu})
      EXPECT_NEAR(channel(px, mask), channel(blue, mask) * 105 / 255, 2) << std::hex << px << " at " << std::dec << x << "," << y;
  }
  ASSERT_EQ(desk.tool({"key", "Escape"}), 0);
  EXPECT_TRUE(wait_for_colour(desk, w.dir, blue, &seen)) << "the menu closed";
  ASSERT_TRUE(desk.grab(&g, w.dir));
  EXPECT_EQ(g.at(1013, 710), blue);
  kill(game.pid, SIGTERM);
  EXPECT_EQ(wait_child(game, 20), 0);
}

}  // namespace
