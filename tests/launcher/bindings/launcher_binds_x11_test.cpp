// A key captured in the real launcher window (Xvfb, driven by ZIZ_SCRIPT) reaches config.ini's
// [Keyboard.Player1] when the launcher commits, and the game window then plays with it: the probe
// cartridge shows red while A is held, and A is now the K key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testroms.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

bool have(const char *path) { return file_exists(path); }

TEST(LauncherBindsX11, ACapturedKeyReachesConfigAndTheGame) {
  if (!have("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb not installed";
  Desktop desk;
  WindowDir w = window_dir("launcher_binds", CYC_PROGRAM);
  const std::string cart = w.dir + "/probe.nes";
  ASSERT_TRUE(write_file(cart, read_file_bytes(CYC_PROBE_CART)));
  ASSERT_TRUE(desk.x.start("1400x1100x24"));
  std::vector<std::string> env = desk.env();
  env.push_back("TAVREL_NO_LAUNCHER=");
  env.push_back("ZIZ_SCRIPT=view:controller;capbtn:4;key:K;wait:2;quit");
  ProgramRun r = run_window(w.exe, {cart}, env, w.dir, 300);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string config = read_file_bytes(w.dir + "/config.ini");
  const size_t section = config.find("[Keyboard.Player1]\n");
  ASSERT_NE(section, std::string::npos) << config;
  EXPECT_EQ(config.compare(section, 25, "[Keyboard.Player1]\na = K\n"), 0) << config;
  EXPECT_FALSE(file_exists(w.dir + "/keybinds.ini")) << "the NES host keeps its bindings in config.ini";

  // The game window with that config.ini: K held from frame 20 on, a screenshot at frame 40.
  WindowDir game = window_dir("launcher_binds_game", CYC_KEYPROBE_PROGRAM);
  ASSERT_TRUE(write_file(game.dir + "/config.ini", config));
  const std::string work = game.dir + "/work";
  mkdir(work.c_str(), 0755);
  ProgramRun g = run_window(game.exe, {cart, "--exit-after", "50"},
                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER=1",
                             "CYC_KEYPROBE=20-45=K,40=F12", "DISPLAY="},
                            work, 60);
  ASSERT_EQ(g.code, 0) << g.err;
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(read_png_rgb(work + "/cyc_shot_0000.png", &width, &height, &px)) << g.out << g.err;
  const uint32_t c = px[size_t(height / 2) * size_t(width) + size_t(width / 2)];
  const int red = int(c >> 16 & 0xFF), green = int(c >> 8 & 0xFF), blue = int(c & 0xFF);
  EXPECT_GT(red, green + 40) << std::hex << c << ": A (red) is held";
  EXPECT_GT(red, blue + 40) << std::hex << c;
}

}  // namespace
