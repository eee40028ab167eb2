// The game window on a real X server (Xvfb) as a person meets it: the picture the server shows
// (grabbed with xwd), keys typed through XTEST (xdotool) that the cartridge reads from its pad
// and answers with another backdrop colour, the state-slot and screenshot keys, and a clean end
// on SIGTERM that writes config.ini. Skips when Xvfb, xwd or xdotool are not installed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testroms.h"
#include "window_run.h"

namespace {

bool have(const char *path) { return access(path, X_OK) == 0; }

// A screen grab in the xwd format: big-endian header, name, colour map, then rows of pixels.
struct Grab {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

uint32_t be(const std::string &d, size_t i) {
  return (uint32_t)(uint8_t)d[i] << 24 | (uint32_t)(uint8_t)d[i + 1] << 16 | (uint32_t)(uint8_t)d[i + 2] << 8 |
         (uint8_t)d[i + 3];
}

int channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  return (int)((pixel & mask) >> shift);
}

bool parse_xwd(const std::string &d, Grab *g) {
  if (d.size() < 100) return false;
  const uint32_t header = be(d, 0), width = be(d, 16), height = be(d, 20), byte_order = be(d, 28),
                 bpp = be(d, 44), line = be(d, 48), rmask = be(d, 56), gmask = be(d, 60), bmask = be(d, 64),
                 ncolors = be(d, 76);
  if (bpp != 24 && bpp != 32) return false;  // Xvfb's depth-24 screen gives packed 3-byte pixels
  const size_t step = bpp / 8;
  const size_t data = header + (size_t)ncolors * 12;
  if (d.size() < data + (size_t)line * height) return false;
  g->width = (int)width;
  g->height = (int)height;
  g->rgb.assign((size_t)width * height, 0);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      const size_t o = data + (size_t)y * line + (size_t)x * step;
      uint32_t p = 0;
      for (size_t k = 0; k < step; k++) {
        const uint32_t byte = (uint8_t)d[o + k];
        p |= byte_order ? byte << (8 * (step - 1 - k)) : byte << (8 * k);
      }
      g->rgb[(size_t)y * width + x] =
          (uint32_t)channel(p, rmask) << 16 | (uint32_t)channel(p, gmask) << 8 | (uint32_t)channel(p, bmask);
    }
  return true;
}

// One Xvfb server on a display number no other server holds, stopped by its process id.
struct XServer {
  Child child;
  int display = -1;
  std::string name() const { return ":" + std::to_string(display); }
  bool start() {
    for (int n = 90 + (int)(getpid() % 50); n < 250; n++) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (file_exists(lock) || file_exists(sock)) continue;
      child = start_child("/usr/bin/Xvfb",
                          {":" + std::to_string(n), "-screen", "0", "1280x720x24", "-dpi", "96", "-nolisten", "tcp"}, {},
                          "");
      for (int i = 0; i < 100 && child.pid > 0; i++) {
        if (file_exists(sock)) {
          display = n;
          return true;
        }
        usleep(50000);
      }
      stop_child(child);
    }
    return false;
  }
  ~XServer() { stop_child(child); }
};

struct Desktop {
  XServer x;
  std::vector<std::string> env() const {
    return {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER=1"};
  }
  bool grab(Grab *g, const std::string &dir) {
    const std::string path = dir + "/grab.xwd";
    ProgramRun r = run_window("/bin/sh", {"-c", "exec /usr/bin/xwd -root -silent > \"$0\"", path}, env(), "", 20);
    return r.code == 0 && parse_xwd(read_file_bytes(path), g);
  }
  ProgramRun run_tool(const std::vector<std::string> &args) { return run_window("/usr/bin/xdotool", args, env(), "", 20); }
  int tool(const std::vector<std::string> &args) { return run_tool(args).code; }
};

// The colour that rules the middle of the screen, where the centred window sits.
uint32_t centre_colour(const Grab &g) { return g.at(g.width / 2, g.height / 2); }

// Waits until the screen's centre shows the colour (the next frames reach the server).
bool wait_for_colour(Desktop &d, const std::string &dir, uint32_t colour, uint32_t *seen) {
  for (int i = 0; i < 60; i++) {
    Grab g;
    if (d.grab(&g, dir)) {
      *seen = centre_colour(g);
      if (*seen == colour) return true;
    }
    usleep(100000);
  }
  return false;
}

// The probe's backdrop colour with nothing held, from a headless run of the same cartridge.
uint32_t headless_colour(const WindowDir &w, const std::string &cart) {
  const std::string shot = w.dir + "/colour.png";
  std::vector<std::string> args = {cart, "--frames", "8", "--screenshot", shot};
  ProgramRun r = run_window(w.exe, args, {}, w.dir, 60);
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  if (r.code != 0 || !read_png_rgb(shot, &width, &height, &px)) return 0xFFFFFFFF;
  return px[(size_t)120 * width + 128];
}

TEST(WindowX11, PictureKeysSlotAndScreenshotOnARealServer) {
  if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xwd") || !have("/usr/bin/xdotool"))
    GTEST_SKIP() << "Xvfb, xwd or xdotool not installed";
  Desktop desk;
  ASSERT_TRUE(desk.x.start()) << "cannot start Xvfb";
  WindowDir w = window_dir("window_x11", CYC_PROGRAM);
  const std::string cart = w.dir + "/probe.nes", work = w.dir + "/work";
  write_file(cart, read_file_bytes(CYC_PROBE_CART));
  mkdir(work.c_str(), 0755);
  const uint32_t blue = headless_colour(w, cart);
  ASSERT_NE(blue, 0xFFFFFFFFu);

  Child game = start_child(w.exe, {cart, "--exit-after", "3600"}, desk.env(), work);
  ASSERT_GT(game.pid, 0);
  uint32_t seen = 0;
  ASSERT_TRUE(wait_for_colour(desk, w.dir, blue, &seen)) << std::hex << "screen shows " << seen << ", game " << blue;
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
  bool changed = false;
  for (int i = 0; i < 60 && !changed; i++) {
    usleep(100000);
    Grab h;
    if (desk.grab(&h, w.dir) && centre_colour(h) != blue) {
      red = centre_colour(h);
      changed = true;
    }
  }
  EXPECT_TRUE(changed) << "the cartridge never saw A";
  ASSERT_EQ(desk.tool({"keyup", "z"}), 0);
  EXPECT_TRUE(wait_for_colour(desk, w.dir, blue, &seen)) << "A released";
  ASSERT_EQ(desk.tool({"keydown", "Return"}), 0);
  uint32_t green = 0;
  changed = false;
  for (int i = 0; i < 60 && !changed; i++) {
    usleep(100000);
    Grab h;
    if (desk.grab(&h, w.dir) && centre_colour(h) != blue) {
      green = centre_colour(h);
      changed = true;
    }
  }
  EXPECT_TRUE(changed) << "the cartridge never saw Start";
  EXPECT_NE(green, red) << "Start and A are different buttons to the probe";
  ASSERT_EQ(desk.tool({"keyup", "Return"}), 0);

  // The state slot and a screenshot from their keys, each held about as long as a person's tap:
  // shortcuts read the keyboard once per pass, so a press and release within one pass is not seen.
  for (const char *key : {"F8", "F12"}) {
    ASSERT_EQ(desk.tool({"keydown", key}), 0);
    usleep(150000);
    ASSERT_EQ(desk.tool({"keyup", key}), 0);
  }
  for (int i = 0; i < 50 && !(file_exists(w.dir + "/saves/probe.cycstate") && file_exists(work + "/cyc_shot_0000.png"));
       i++)
    usleep(100000);
  EXPECT_TRUE(file_exists(w.dir + "/saves/probe.cycstate"));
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

// The in-game menu on a real server: Escape opens it over the darkened picture, arrow keys and
// Enter change the volume (saved to config.ini while the menu is still open), Escape closes it.
TEST(WindowX11, InGameMenuOverTheDarkenedPicture) {
  if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xwd") || !have("/usr/bin/xdotool"))
    GTEST_SKIP() << "Xvfb, xwd or xdotool not installed";
  Desktop desk;
  ASSERT_TRUE(desk.x.start()) << "cannot start Xvfb";
  WindowDir w = window_dir("window_x11_menu", CYC_PROGRAM);
  const std::string cart = w.dir + "/probe.nes";
  write_file(cart, read_file_bytes(CYC_PROBE_CART));
  const uint32_t blue = headless_colour(w, cart);
  ASSERT_NE(blue, 0xFFFFFFFFu);
  Child game = start_child(w.exe, {cart, "--exit-after", "3600"}, desk.env(), w.dir);
  ASSERT_GT(game.pid, 0);
  uint32_t seen = 0;
  ASSERT_TRUE(wait_for_colour(desk, w.dir, blue, &seen)) << std::hex << "screen shows " << seen;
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
  for (int i = 0; i < 60 && !open; i++) {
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
  for (int i = 0; i < 50 && !saved; i++) {
    saved = read_file_bytes(w.dir + "/config.ini").find("Volume = 95") != std::string::npos;
    if (!saved) usleep(100000);
  }
  EXPECT_TRUE(saved) << read_file_bytes(w.dir + "/config.ini");
  tap("Escape");
  EXPECT_TRUE(wait_for_colour(desk, w.dir, blue, &seen)) << "the menu closed";
  kill(game.pid, SIGTERM);
  EXPECT_EQ(wait_child(game, 20), 0);
}

}  // namespace
