// Other consoles' controller screens in the real launcher window on Xvfb: the window runs in a
// child process over a test-host descriptor (the NES host offers none of these), driven by
// ZIZ_SCRIPT, and the tests read its PNG shots at probes placed by the in-process harness laying
// out the same screens, and the settings the launcher hands back. The player tabs of a two-player
// console, the Transfer Pak card with its cartridge picture, and the motion meter of a virtual
// controller without a gyro with a rebind that reaches the settings record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/model/model_input.h"
#include "launcher/shell/platform.h"
#include "launcher/shell/window_driver.h"
#include "run_program.h"
#include "shot_png.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "x11_desktop.h"

namespace {

std::string assets_dir() {
  std::string p = CYC_PROGRAM;
  return p.substr(0, p.find_last_of('/')) + "/assets";
}

// The window finds its pictures and fonts beside the running program, here the test program.
void assets_beside_this_program() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string link = exe;
  link = link.substr(0, link.find_last_of('/')) + "/assets";
  if (access(link.c_str(), F_OK) != 0 && symlink(assets_dir().c_str(), link.c_str()) != 0 && errno != EEXIST)
    FAIL() << "cannot link " << link;
}

LauncherTexture picture_size(const std::string &name, uint32_t id) {
  int w = 0, h = 0;
  uint8_t *px = launcher_image_load_rgba((assets_dir() + "/img/" + name).c_str(), &w, &h);
  launcher_image_free(px);
  return px ? LauncherTexture{id, w, h} : LauncherTexture{};
}

// The header's pictures as the frame loop loads them for a profile, so that the harness lays
// out the page at the real window's heights.
void header_pictures(const LauncherModel &m) {
  kui::g_boxart = picture_size("boxart.tga", 1);
  const LauncherSystemProfile *p = m.profile;
  kui::g_brand = !p || !p->brand_image ? picture_size("brand_mark.tga", 2)
                 : p->brand_image[0]    ? picture_size(p->brand_image, 2)
                                        : LauncherTexture{};
  kui::g_pad = picture_size(p && p->pad_image && p->pad_image[0] ? p->pad_image : "pad.tga", 3);
}
void no_pictures() { kui::g_boxart = kui::g_brand = kui::g_pad = LauncherTexture{}; }

// Runs the launcher window over the descriptor `describe` builds, in a child process; the
// settings it hands back land in *out. True when the window ran and ended.
bool run_window_child(const std::string &display, const std::string &dir, const std::string &script,
                      const std::function<void(TestHost &)> &describe, LauncherSettings *out) {
  const std::string result = dir + "/settings.bin";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ZIZ_SCRIPT", script.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(3);
    static TestHost host;
    describe(host);
    static LauncherSettings settings;
    settings = host.settings;
    char path[512] = {};
    kelm_launcher_run_window("Test", &settings, &host.info, nullptr, nullptr, path, sizeof path);
    const std::string bytes(reinterpret_cast<const char *>(&settings), sizeof settings);
    // _exit: the window's libraries keep allocations the leak checker would report at exit.
    _exit(write_file(result, bytes) ? 0 : 4);
  }
  int status = 0;
  for (int i = 0; i < 1200; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      const std::string bytes = read_file_bytes(result);
      if (bytes.size() != sizeof *out) return false;
      std::memcpy(out, bytes.data(), sizeof *out);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// The window's theme: the descriptor names no console id, so the default one.
LauncherTheme window_theme() {
  LauncherTheme t;
  launcher_theme_by_name(&t, nullptr);
  return t;
}

uint32_t hex_of(const LauncherThemeColor &c) {
  return uint32_t(c.r * 255 + 0.5f) << 16 | uint32_t(c.g * 255 + 0.5f) << 8 | uint32_t(c.b * 255 + 0.5f);
}

// The brightest of three rows from y (one of them is clear of the CRT scanlines).
uint32_t lit(const Png &p, int x, int y) {
  uint32_t best = p.at(x, y);
  int sum = -1;
  for (int k = 0; k < 3; k++) {
    const uint32_t c = p.at(x, y + k);
    const int s = channel(c, 16) + channel(c, 8) + channel(c, 0);
    if (s > sum) sum = s, best = c;
  }
  return best;
}

const kui::LoggedItem *item(const char *kind, const std::string &label) {
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.kind == kind && i.label == label) return &i;
  return nullptr;
}

struct OtherConsolesX11 : ::testing::Test {
  Desktop desk;
  std::string dir = make_temp_dir("input_screens_x11");
  void SetUp() override {
    if (!have("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    assets_beside_this_program();
    ASSERT_TRUE(desk.x.start("1400x1100x24"));
  }
  void TearDown() override { no_pictures(); }
};

void two_players(TestHost &h) {
  h.console("SUPER NINTENDO");
  h.info.max_players = 2;
  h.settings.player_source[0] = 1;
  h.settings.player_source[1] = 0;
}

TEST_F(OtherConsolesX11, PlayerTabsShowTheChosenPlayerAndWhoHasASource) {
  TestHost host;
  two_players(host);
  LauncherModel &m = host.init();
  header_pictures(m);
  UiHarness ui;
  ui.frames(m, 4);
  const kui::LoggedItem *t1 = item("button", "PLAYER 1"), *t2 = item("button", "PLAYER 2");
  ASSERT_TRUE(t1 && t2);
  const kui::LoggedItem tab1 = *t1, tab2 = *t2;
  const std::string shot = dir + "/tabs.png";
  LauncherSettings out{};
  ASSERT_TRUE(run_window_child(desk.x.name(), dir, "wait:6;shot:" + shot + ";quit", two_players, &out));
  Png png;
  ASSERT_TRUE(png.load(shot));
  const LauncherTheme th = window_theme();
  // Away from the label: the selected tab in the accent, the other in the control colour.
  const uint32_t a = lit(png, int(tab1.min.x + 5), int(tab1.min.y + 8));
  const uint32_t b = lit(png, int(tab2.min.x + 5), int(tab2.min.y + 8));
  EXPECT_LE(distance(a, hex_of(th.accent)), 24) << std::hex << a;
  EXPECT_LE(distance(b, hex_of(th.control)), 12) << std::hex << b;
  EXPECT_EQ(out.player_source[1], 0);
}

int32_t blue_cart(const char *, const char *, LauncherPakInfo *out) {
  LauncherTpakInfo info{};
  std::snprintf(info.cart_title, sizeof info.cart_title, "POCKET TEST");
  info.cart_color = 2;
  std::memcpy(out, &info, sizeof info);
  return 1;
}

void transfer_pak(TestHost &h) {
  h.console("NINTENDO 64");
  h.info.tpak_inspect = blue_cart;
  h.settings.tpak_enabled[0] = 1;
  std::snprintf(h.settings.tpak_rom_path[0], sizeof h.settings.tpak_rom_path[0], "/games/pocket.gb");
}

TEST_F(OtherConsolesX11, TheTransferPakCardShowsTheCartridgeColour) {
  TestHost host;
  transfer_pak(host);
  LauncherModel &m = host.init();
  header_pictures(m);
  UiHarness ui;
  ui.frames(m, 4);
  // The pak card's two pictures: the pak (88 x 112) and the cartridge (28 x 28) beside it.
  std::vector<kui::LoggedItem> boxes;
  bool in = false;
  for (const kui::LoggedItem &i : kui::log_items()) {
    in |= i.kind == "eyebrow" && i.label == "PLAYER 1 - TRANSFER PAK";
    if (in && i.kind == "image_box") boxes.push_back(i);
  }
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NEAR(boxes[1].max.x - boxes[1].min.x, 28, 0.5);
  const std::string shot = dir + "/pak.png";
  LauncherSettings out{};
  ASSERT_TRUE(run_window_child(desk.x.name(), dir, "wait:6;shot:" + shot + ";quit", transfer_pak, &out));
  Png png;
  ASSERT_TRUE(png.load(shot));
  // Somewhere in the cartridge's box the blue cartridge shows.
  int bluest = -255;
  for (int y = int(boxes[1].min.y); y < int(boxes[1].max.y); y++)
    for (int x = int(boxes[1].min.x); x < int(boxes[1].max.x); x++) {
      const uint32_t c = png.at(x, y);
      bluest = std::max(bluest, channel(c, 0) - std::max(channel(c, 16), channel(c, 8)));
    }
  EXPECT_GT(bluest, 60) << "the blue cartridge";
  // The pak picture is drawn where the harness left its box (not the panel's flat colour).
  int spread = 0;
  const uint32_t panel = png.at(int(boxes[0].min.x) - 4, int(boxes[0].min.y) + 40);
  for (int y = int(boxes[0].min.y); y < int(boxes[0].max.y); y += 4)
    for (int x = int(boxes[0].min.x); x < int(boxes[0].max.x); x += 4) spread = std::max(spread, distance(png.at(x, y), panel));
  EXPECT_GT(spread, 40) << "the Transfer Pak picture";
  EXPECT_EQ(out.tpak_enabled[0], 1);
}

// The script's controller has no motion sensor: the meter's marker stands at the centre in the
// warning colour. A key captured in the same view reaches the settings record of a host that keeps
// the bindings.
void motion(TestHost &h) {
  h.console("NINTENDO ENTERTAINMENT SYSTEM");
  h.info.host_manages_input = 1;
  h.info.offer_gyro = 1;
  h.settings.player_source[0] = 2;
  // The GUID SDL gives the script's virtual controller.
  std::snprintf(h.settings.pad_guid[0], sizeof h.settings.pad_guid[0], "ff009a3753637269707420636f007601");
  h.settings.gyro_sensitivity = 1.0f;
}

TEST_F(OtherConsolesX11, TheMotionMeterWithAControllerWithoutAGyro) {
  TestHost host;
  motion(host);
  LauncherModel &m = host.init();
  launcher_model_open_config(&m, 0);
  header_pictures(m);
  UiHarness ui;
  LauncherGamepad pad{};
  pad.instance_id = 0;
  std::snprintf(pad.name, sizeof pad.name, "Script controller");
  std::snprintf(pad.guid, sizeof pad.guid, "%s", m.settings.pad_guid[0]);
  kui::g_pads[0] = pad;
  kui::g_pad_count = 1;
  ui.frames(m, 4);
  kui::g_pad_count = 0;
  ASSERT_TRUE(ui.find("Selected controller has no gyro sensor"));
  const kui::LoggedItem meter = *item("meter", "gyro");
  const std::string shot = dir + "/motion.png";
  LauncherSettings out{};
  ASSERT_TRUE(run_window_child(desk.x.name(), dir,
                               "pad:attach;wait:6;view:controller;wait:4;shot:" + shot +
                                   ";capbtn:4;wait:2;key:K;wait:2;quit",
                               motion, &out));
  Png png;
  ASSERT_TRUE(png.load(shot));
  const int cx = int((meter.min.x + meter.max.x) / 2), cy = int((meter.min.y + meter.max.y) / 2);
  int best = 255;
  for (int dx = -2; dx <= 2; dx++) best = std::min(best, distance(lit(png, cx + dx, cy - 1), hex_of(window_theme().warning)));
  EXPECT_LE(best, 30) << "the marker in the warning colour";
  EXPECT_LE(distance(lit(png, int(meter.min.x + 20), cy - 1), hex_of(window_theme().control)), 12) << "the meter's fill";
  EXPECT_EQ(out.keys[0][4], SDL_SCANCODE_K) << "the captured key in the settings handed back";
  EXPECT_EQ(out.player_source[0], 2);
}

}  // namespace
