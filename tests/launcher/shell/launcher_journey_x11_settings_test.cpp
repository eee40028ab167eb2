// The NES settings page in a real window on Xvfb, driven by ZIZ_SCRIPT: the player opens Settings,
// picks window scale 7 (above the old 1..6 range), turns the volume down twice, switches integer
// scaling off and smooth pixels on, and quits; config.ini holds all four. The next start shows
// them on the page (the two check marks moved, read from the script's PNG shots), and PLAY opens a
// game window seven times the picture's size that keeps the settings when it closes.
// Where to click comes from the in-process harness laying out the same page over the descriptor
// the NES bridge builds for the same cartridge.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bridge/bridge_nes.h"
#include "host/settings.h"
#include "nes_bridge_run.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

struct Box {
  ImVec2 min, max;
  ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

Box box(const kui::LoggedItem *i) {
  EXPECT_TRUE(i);
  return i ? Box{i->min, i->max} : Box{};
}

const kui::LoggedItem *starting(const std::string &prefix, const char *kind) {
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.kind == kind && i.label.rfind(prefix, 0) == 0) return &i;
  return nullptr;
}

// A picture beside the program as the header lays it out: its size, from the TGA header.
LauncherTexture picture(const std::string &name) {
  std::string path = CYC_PROGRAM;
  path = path.substr(0, path.find_last_of('/')) + "/assets/img/" + name;
  const std::string d = read_file_bytes(path);
  if (d.size() < 18) return LauncherTexture{0, 0, 0};
  auto u16 = [&](size_t at) { return int32_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); };
  return LauncherTexture{1, u16(12), u16(14)};
}

// Where things are on the settings page of this cartridge, from the harness.
struct Layout {
  Box settings, scale, seven, minus, intscale, filter, play;
};

Layout settings_layout(const std::string &cart) {
  NesBridgeRun &bridge = nes_bridge_last();
  nes_bridge_descriptor(cart, 0);
  // The program links the game's extras (a game page and an About text), which put two more home
  // buttons beside Settings; this test program does not link them.
  bridge.info.game_menu_count = 11;
  bridge.info.about_text = "x";
  static LauncherModel m;
  launcher_model_init(&m, &bridge.settings, &bridge.info, cart.c_str());
  Layout l;
  UiHarness ui;
  // The header's box art and brand picture set the height of everything below them.
  kui::g_boxart = picture("boxart.tga");
  kui::g_brand = picture("brand_nes.tga");
  ui.frames(m, 3);
  l.settings = box(ui.find("Settings"));
  launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
  ui.frames(m, 4);
  l.scale = box(starting("window_scale=", "combo"));
  l.minus = box(ui.find("-", "button"));
  l.intscale = box(starting("intscale=", "checkbox"));
  l.filter = box(starting("filter=", "checkbox"));
  l.play = box(ui.find("PLAY"));
  ui.click_at(l.scale.centre().x, l.scale.centre().y, &m);
  ui.frames(m, 3);
  l.seven = box(ui.find("7x", "selectable"));
  kui::g_boxart = kui::g_brand = LauncherTexture{0, 0, 0};
  return l;
}

std::string at(const ImVec2 &p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

// Pixels inside a checkbox clearly brighter than its dark frame: the check mark.
int mark_pixels(const std::string &png, const Box &b) {
  int w = 0, h = 0, n = 0;
  unsigned char *d = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!d) return -1;
  int count = 0;
  for (int y = int(b.min.y) + 4; y < int(b.max.y) - 4 && y < h; y++)
    for (int x = int(b.min.x) + 4; x < int(b.max.x) - 4 && x < w; x++) {
      const unsigned char *p = d + 3 * (size_t(y) * size_t(w) + size_t(x));
      count += (p[0] > 0x90 || p[1] > 0x90 || p[2] > 0x90);
    }
  stbi_image_free(d);
  return count;
}

std::string value(const std::string &ini, const std::string &key) {
  const size_t at = ini.find("\n" + key + " = ");
  if (at == std::string::npos) return "(missing)";
  const size_t start = at + key.size() + 4;
  return ini.substr(start, ini.find('\n', start) - start);
}

TEST(SettingsJourney, TheNesRowsReachConfigIniTheNextStartAndTheGameWindow) {
  SKIP_WITHOUT_X11_TOOLS();
  Desktop desk;
  WindowDir w = window_dir("launcher_journey_settings", CYC_PROGRAM);
  const std::string cart = w.dir + "/probe.nes";
  ASSERT_TRUE(write_file(cart, read_file_bytes(CYC_PROBE_CART)));
  std::string assets = CYC_PROGRAM;
  assets = assets.substr(0, assets.find_last_of('/')) + "/assets";
  ASSERT_EQ(symlink(assets.c_str(), (w.dir + "/assets").c_str()), 0);
  ASSERT_TRUE(desk.x.start("2400x1900x24"));
  const Layout l = settings_layout(cart);
  auto env = [&](const std::string &script) {
    std::vector<std::string> e = desk.env();
    e.push_back("TAVREL_NO_LAUNCHER=");
    e.push_back("ZIZ_SCRIPT=" + script);
    return e;
  };
  const std::string before = w.dir + "/before.png", after = w.dir + "/after.png";

  // First start: the defaults (scale 3, volume 100, integer scaling on, smooth pixels off) changed.
  const std::string change = "wait:4;click:" + at(l.settings.centre()) + ";wait:8;shot:" + before + ";click:" +
                             at(l.scale.centre()) + ";wait:6;click:" + at(l.seven.centre()) + ";wait:4;click:" +
                             at(l.minus.centre()) + ";wait:4;click:" + at(l.minus.centre()) + ";wait:4;click:" +
                             at(l.intscale.centre()) + ";wait:4;click:" + at(l.filter.centre()) + ";wait:4;quit";
  ProgramRun r = run_window(w.exe, {cart}, env(change), w.dir, 300);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string config = read_file_bytes(w.dir + "/config.ini");
  EXPECT_EQ(value(config, "WindowScale"), "7") << config;
  EXPECT_EQ(value(config, "Volume"), "90") << config;
  EXPECT_EQ(value(config, "IntegerScale"), "0") << config;
  EXPECT_EQ(value(config, "LinearFilter"), "1") << config;

  // Second start: the page shows them (the check marks moved), then PLAY opens the game window.
  const std::string show = "wait:4;click:" + at(l.settings.centre()) + ";wait:8;shot:" + after + ";click:" +
                           at(l.play.centre()) + ";wait:100000";
  Child game = start_child(w.exe, {cart, "--exit-after", "36000"}, env(show), w.dir);
  ASSERT_GT(game.pid, 0);
  std::string geometry;
  for (int i = 0; i < 300 && geometry.find("Geometry:") == std::string::npos; i++) {
    geometry = desk.run_tool({"search", "--name", "^probe$", "getwindowgeometry"}).out;
    if (geometry.find("Geometry:") == std::string::npos) usleep(100000);
  }
  EXPECT_NE(geometry.find("Geometry: 1792x1680"), std::string::npos) << geometry << read_file_bytes(game.err_path);
  kill(game.pid, SIGTERM);
  EXPECT_EQ(wait_child(game, 30), 0) << read_file_bytes(game.err_path);
  EXPECT_GT(mark_pixels(before, l.intscale), 10) << "integer scaling on at first";
  EXPECT_EQ(mark_pixels(before, l.filter), 0) << "smooth pixels off at first";
  EXPECT_EQ(mark_pixels(after, l.intscale), 0) << "integer scaling off after the restart";
  EXPECT_GT(mark_pixels(after, l.filter), 10) << "smooth pixels on after the restart";
  // The game window wrote its settings on leaving: still the player's.
  const std::string kept = read_file_bytes(w.dir + "/config.ini");
  EXPECT_EQ(value(kept, "WindowScale"), "7") << kept;
  EXPECT_EQ(value(kept, "Volume"), "90") << kept;
  EXPECT_EQ(value(kept, "IntegerScale"), "0") << kept;
  EXPECT_EQ(value(kept, "LinearFilter"), "1") << kept;
}

}  // namespace
