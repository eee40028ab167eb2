// The NES controller page as a person uses it, in the real launcher window on Xvfb driven by
// ZIZ_SCRIPT, with a virtual game controller the script attaches and presses: Auto Map All through
// all eight buttons, Auto Map ended by Escape, Backspace unbinding a button, a rebind by key and one
// by controller button, Reset to Defaults, the host's six shortcut rows of a cartridge and seven of
// a disk image. config.ini holds the result after quit, and the game window started with PLAY from
// the launcher answers to the auto-mapped A key (the probe cartridge's red backdrop). Where to click
// comes from the in-process harness laying out the same page over the descriptor the NES bridge
// builds for the same image, with the same fonts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/bridge_nes.h"
#include "host/bindings.h"
#include "host/settings.h"
#include "launcher/model/model_input.h"
#include "launcher/shell/platform.h"
#include "nes_bridge_run.h"
#include "shot_png.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

LauncherGameInfo &g_info = nes_bridge_last().info;
LauncherSettings &g_settings = nes_bridge_last().settings;

void nes_descriptor(const std::string &image_path, int disk) { nes_bridge_descriptor(image_path, disk); }

std::string at(const kui::LoggedItem *i) {
  if (!i) return "0,0";
  return std::to_string(int((i->min.x + i->max.x) / 2)) + "," + std::to_string(int((i->min.y + i->max.y) / 2));
}

// The button drawn after the text with that label (a grid cell or a shortcut row's cell).
const kui::LoggedItem *cell(const std::string &label, int nth = 0) {
  const std::vector<kui::LoggedItem> &items = kui::log_items();
  for (size_t i = 0; i < items.size(); i++) {
    if (items[i].kind != "text" || items[i].label != label) continue;
    for (size_t k = i + 1; k < items.size(); k++)
      if (items[k].kind == "button" && nth-- == 0) return &items[k];
  }
  return nullptr;
}

const kui::LoggedItem *combo(const char *id) {
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.kind == "combo" && i.label.rfind(std::string(id) + "=", 0) == 0) return &i;
  return nullptr;
}

// Click positions of the controller page (and PLAY on the dashboard) for one image.
struct Places {
  std::map<std::string, std::string> at;  // name -> "x,y"
  std::map<std::string, kui::LoggedItem> item;
  void keep(const std::string &name, const kui::LoggedItem *i) {
    ASSERT_TRUE(i) << name;
    at[name] = ::at(i);
    item[name] = *i;
  }
};

// A stand-in texture of a picture's size: the header's height follows the box art and brand pictures
// the real window loads.
LauncherTexture picture_size(const char *name, uint32_t id) {
  std::string path = CYC_PROGRAM;
  path = path.substr(0, path.find_last_of('/')) + "/assets/img/" + name;
  int w = 0, h = 0;
  uint8_t *px = launcher_image_load_rgba(path.c_str(), &w, &h);
  launcher_image_free(px);
  return px ? LauncherTexture{id, w, h} : LauncherTexture{};
}

Places layout(const std::string &image, int disk) {
  Places p;
  kui::g_boxart = picture_size("boxart.tga", 1);
  kui::g_brand = picture_size("brand_nes.tga", 2);
  nes_descriptor(image, disk);
  static LauncherModel m;
  launcher_model_init(&m, &g_settings, &g_info, image.c_str());
  UiHarness ui(1100, 1060);  // the size the scripts give the window: the whole page fits
  ui.frames(m, 4);
  p.keep("PLAY", ui.find("PLAY"));
  launcher_model_set_view(&m, LAUNCHER_VIEW_CONTROLLER);
  ui.frames(m, 4);
  for (const char *b : {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"}) p.keep(b, cell(b));
  p.keep("Auto Map All", ui.find("Auto Map All"));
  p.keep("Reset to Defaults", ui.find("Reset to Defaults"));
  if (disk) p.keep("Disk", cell("Disk (show / swap side)"));
  p.keep("Menu", cell("Menu"));
  p.keep("Load state", cell("Load state"));
  p.keep("csrc", combo("csrc"));
  // The source list with the script's controller connected.
  kui::g_pad_count = 1;
  kui::g_pads[0] = LauncherGamepad{};
  kui::g_pads[0].instance_id = 0;
  std::snprintf(kui::g_pads[0].name, sizeof kui::g_pads[0].name, "Script controller");
  ui.click_at(p.item["csrc"].min.x + 20, (p.item["csrc"].min.y + p.item["csrc"].max.y) / 2);
  ui.frames(m, 3);
  p.keep("Script controller", ui.find("Script controller", "selectable"));
  p.keep("Keyboard", ui.find("Keyboard", "selectable"));
  kui::g_pad_count = 0;
  kui::g_boxart = kui::g_brand = LauncherTexture{};
  return p;
}

// "key = value" of one section of config.ini.
std::map<std::string, std::string> section(const std::string &config, const std::string &name) {
  std::map<std::string, std::string> out;
  size_t at = config.find("[" + name + "]\n");
  if (at == std::string::npos) return out;
  at = config.find('\n', at) + 1;
  while (at < config.size() && config[at] != '[') {
    const size_t end = config.find('\n', at);
    const std::string line = config.substr(at, end - at);
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

struct ControllerX11 : ::testing::Test {
  Desktop desk;
  WindowDir w = window_dir("launcher_controller", CYC_KEYPROBE_PROGRAM);
  std::string cart = w.dir + "/probe.nes";
  void SetUp() override {
    if (!have("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    ASSERT_TRUE(write_file(cart, read_file_bytes(CYC_PROBE_CART)));
    std::string assets = CYC_PROGRAM;
    assets = assets.substr(0, assets.find_last_of('/')) + "/assets";
    ASSERT_EQ(symlink(assets.c_str(), (w.dir + "/assets").c_str()), 0);
    ASSERT_TRUE(desk.x.start("1400x1200x24"));
  }
  ProgramRun run(const std::string &image, const std::vector<std::string> &script, std::vector<std::string> extra_env,
                 std::vector<std::string> args = {}) {
    std::string joined;
    for (const std::string &s : script) joined += s + ";";
    std::vector<std::string> env = desk.env();
    env.push_back("TAVREL_NO_LAUNCHER=");
    env.push_back("ZIZ_SCRIPT=" + joined);
    for (const std::string &e : extra_env) env.push_back(e);
    args.insert(args.begin(), image);
    return run_window(w.exe, args, env, w.dir, 300);
  }
  std::string config() const { return read_file_bytes(w.dir + "/config.ini"); }
};

// The brightest of three rows from y: one of them is clear of the CRT scanlines.
uint32_t lit(const Png &p, int x, int y) {
  uint32_t best = p.at(x, y);
  for (int k = 1; k < 3; k++)
    if ((p.at(x, y + k) >> 16 & 0xFF) > (best >> 16 & 0xFF)) best = p.at(x, y + k);
  return best;
}

std::string key_text(int code) {
  char text[64];
  cyc_key_text(code, text, sizeof text);
  return text;
}

TEST_F(ControllerX11, RebindAutoMapEscapeBackspaceAndThePadThenPlay) {
  Places p = layout(cart, 0);
  const std::string shot_map = w.dir + "/automap.png", shot_pad = w.dir + "/pad.png";
  const std::vector<std::string> script = {
      "wait:5", "size:1100x1060", "wait:3", "view:controller", "wait:3",
      // Auto Map All: eight keys, one per pass (each ends a capture; the next pass starts the next).
      "click:" + p.at["Auto Map All"], "wait:3", "shot:" + shot_map, "key:I", "key:K", "key:J", "key:L", "key:G",
      "key:H", "key:Y", "key:U", "wait:3",
      // Again, ended by Escape after Up: Down keeps K, and N after it binds nothing.
      "click:" + p.at["Auto Map All"], "wait:3", "key:T", "key:escape", "wait:2", "key:N", "wait:2",
      // Backspace unbinds B; Select is rebound by key.
      "click:" + p.at["B"], "wait:3", "key:Backspace", "wait:2", "click:" + p.at["Select"], "wait:3", "key:Q",
      "wait:2",
      // The controller: chosen as the source, Start rebound by its X button, then the keyboard again.
      "pad:attach", "wait:6", "click:" + p.at["csrc"], "wait:3", "click:" + p.at["Script controller"], "wait:3",
      "click:" + p.at["Start"], "wait:3", "pad:x", "wait:5", "shot:" + shot_pad, "click:" + p.at["csrc"], "wait:3",
      "click:" + p.at["Keyboard"], "wait:3",
      // PLAY from the dashboard: the game window starts in this process.
      "view:dashboard", "wait:3", "click:" + p.at["PLAY"], "wait:3"};
  ASSERT_LE(script.size(), 64u);
  ProgramRun r = run(cart, script, {"CYC_KEYPROBE=20-45=G,40=F12"}, {"--exit-after", "60"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[dbg] pad attached"), std::string::npos) << r.err;

  const std::string c = config();
  std::map<std::string, std::string> keys = section(c, "Keyboard.Player1");
  EXPECT_EQ(keys["up"], "T") << c;
  EXPECT_EQ(keys["down"], "K") << "Escape ended Auto Map: " << c;
  EXPECT_EQ(keys["left"], "J");
  EXPECT_EQ(keys["right"], "L");
  EXPECT_EQ(keys["a"], "G");
  EXPECT_EQ(keys["b"], key_text(0)) << "Backspace unbound B";
  EXPECT_EQ(keys["start"], "Y");
  EXPECT_EQ(keys["select"], "Q");
  EXPECT_EQ(section(c, "Gamepad.Player1")["start"], "x") << c;
  EXPECT_EQ(section(c, "Input")["Player1Source"], "1") << "the keyboard again";

  // The shots: the cell being captured on the accent, the others not.
  Png png;
  ASSERT_TRUE(png.load(shot_map)) << r.err;
  const kui::LoggedItem &up = p.item["Up"], &down = p.item["Down"];
  const int y = int((up.min.y + up.max.y) / 2), x = int(up.min.x + 6);
  EXPECT_LE(distance(lit(png, x, y), 0xE53227), 24) << std::hex << lit(png, x, y);
  EXPECT_GT(distance(lit(png, int(down.min.x + 6), int((down.min.y + down.max.y) / 2)), 0xE53227), 60);
  ASSERT_TRUE(png.load(shot_pad));
  EXPECT_GT(distance(lit(png, x, y), 0xE53227), 60) << "no capture runs";

  // The game window answered to G as A: the probe cartridge's red backdrop.
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(read_png_rgb(w.dir + "/cyc_shot_0000.png", &width, &height, &px)) << r.out << r.err;
  const uint32_t mid = px[size_t(height / 2) * size_t(width) + size_t(width / 2)];
  const int red = int(mid >> 16 & 0xFF), green = int(mid >> 8 & 0xFF), blue = int(mid & 0xFF);
  EXPECT_GT(red, green + 40) << std::hex << mid << ": A (red) is held";
  EXPECT_GT(red, blue + 40) << std::hex << mid;
}

// Reset to Defaults restores the player's buttons and leaves the shortcuts; a cartridge has six
// shortcut rows (the last is Load state), a disk image seven (the Disk row first).
TEST_F(ControllerX11, ResetToDefaultsAndTheShortcutRows) {
  CycSettings defaults;
  cyc_settings_default(&defaults);
  Places p = layout(cart, 0);
  ProgramRun r = run(cart,
                     {"wait:5", "size:1100x1060", "wait:3", "view:controller", "wait:3", "click:" + p.at["Select"], "wait:3", "key:Q", "wait:2",
                      "click:" + p.at["Reset to Defaults"], "wait:3", "click:" + p.at["Menu"], "wait:3", "key:F6",
                      "wait:2", "click:" + p.at["Load state"], "wait:3", "key:F7", "wait:2", "quit"},
                     {});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string c = config();
  EXPECT_EQ(section(c, "Keyboard.Player1")["select"], key_text(defaults.bindings.buttons[0][2].key)) << c;
  std::map<std::string, std::string> shortcuts = section(c, "Keyboard.Shortcuts");
  EXPECT_EQ(shortcuts["menu"], "F6") << c;
  EXPECT_EQ(shortcuts["load_state"], "F7") << c;

  const std::string disk = w.dir + "/game.fds";
  ASSERT_TRUE(write_file(disk, "FDS\x1a\x01" + std::string(11 + 65500, '\0')));
  Places d = layout(disk, 1);
  EXPECT_GT(d.item["Load state"].min.y, p.item["Load state"].min.y) << "one row more above it";
  r = run(disk,
          {"wait:5", "size:1100x1060", "wait:3", "view:controller", "wait:3", "click:" + d.at["Disk"], "wait:3", "key:F8", "wait:2",
           "click:" + d.at["Load state"], "wait:3", "key:F9", "wait:2", "quit"},
          {});
  ASSERT_EQ(r.code, 0) << r.err;
  c = config();
  shortcuts = section(c, "Keyboard.Shortcuts");
  EXPECT_EQ(shortcuts["disk"], "F8") << c;
  EXPECT_EQ(shortcuts["load_state"], "F9") << c;
  EXPECT_EQ(shortcuts["menu"], "F6") << "kept from the first run";
}

}  // namespace
