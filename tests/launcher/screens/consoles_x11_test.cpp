// Each other console's launcher in a real window on Xvfb, as its host would run it: the test host's
// descriptor, ZIZ_SCRIPT driving a key capture and a pad capture, and a virtual controller (SDL's
// virtual joystick) whose left-stick button is pressed every 400 ms. After the run (which ends as
// quit) the console's own file holds the key and the pad button; the pad profile is then saved,
// renamed and deleted through the same glue the controller screens call, and the files checked.
// PNG shots of the PlayStation dashboard (memory cards) and the Super NES settings (a hotkey
// capture that writes config.ini [KeyMap]) are probed where the in-process harness lays them out.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/consoles/pad_profiles.h"
#include "launcher/bindings/consoles/snes_pads.h"
#include "launcher/model/model_input.h"
#include "launcher/shell/window_driver.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "shot_png.h"
#include "test_host.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

SDL_JoystickID g_pad_id = -1;
SDL_Joystick *g_pad = nullptr;

void press_now_and_then(void *) {
  if (g_pad) SDL_JoystickSetVirtualButton(g_pad, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_GetTicks() % 400 < 150);
}

// A virtual game controller; its GUID text. A first one is attached and left alone so that the
// pad the test presses does not have instance id 0 (which the launcher takes for "none").
std::string attach_virtual_pad() {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.vendor_id = 0x1234;
  d.product_id = 0x0001;
  d.name = "Idle Pad";
  SDL_JoystickAttachVirtualEx(&d);
  d.product_id = 0x0002;
  d.name = "Virtual Pad";
  d.Update = press_now_and_then;
  const int index = SDL_JoystickAttachVirtualEx(&d);
  if (index < 0) return "";
  g_pad = SDL_JoystickOpen(index);
  if (!g_pad) return "";
  g_pad_id = SDL_JoystickInstanceID(g_pad);
  char guid[40];
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(g_pad), guid, sizeof guid);
  return guid;
}

struct Console {
  const char *name, *id, *script;
  int pad_profiles;  // 0 none, 1 PlayStation, 2 Super NES, 3 Nintendo 64
};

// The child: the launcher window over the console's descriptor, then the pad profile steps.
[[noreturn]] void run_console(const Console &c, const std::string &dir, const std::vector<std::string> &env) {
  alarm(150);
  if (chdir(dir.c_str()) != 0) _exit(3);
  for (const std::string &e : env) {
    const size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  setenv("ZIZ_SCRIPT", c.script, 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) _exit(4);
  const std::string guid = attach_virtual_pad();
  if (guid.empty()) _exit(5);
  write_file("guid.txt", guid);
  const std::string config = dir + "/config.ini";
  {
    TestHost host;
    host.console(c.name).with_defaults();
    host.info.console_id = c.id;  // the window's theme, as the host names it
    host.info.config_path = config.c_str();
    host.info.offer_solar = std::strcmp(c.name, "SUPER NINTENDO") == 0;
    host.settings.player_source[0] = 2;
    launcher_copy_text(host.settings.pad_guid[0], 40, guid.c_str());
    launcher_copy_text(host.settings.memcard_path[0], kLauncherPathMax, (dir + "/card1.mcd").c_str());
    host.settings.memcard_enabled[0] = 1;
    char out[512];
    const int result = kelm_launcher_run_window("Test", &host.settings, &host.info, ".", nullptr, out, sizeof out);
    if (result != KELM_RUN_QUIT) _exit(6);
  }
  write_file("after_window.txt", read_text(dir + "/input.ini"));
  // The controller screens' pad profile steps, through the glue.
  if (c.pad_profiles) {
    TestHost host;
    host.console(c.name);
    LauncherModel &m = host.init();
    launcher_binds_load(&m, config.c_str(), nullptr);
    launcher_model_set_source(&m, 0, 2, g_pad_id, "Virtual Pad", guid.c_str());
    const std::string file = c.pad_profiles == 2 ? config : dir + "/input.ini";
    bool ok = false;
    if (c.pad_profiles == 1)
      ok = launcher_binds_save_psx_gamepad(&m, 1) && launcher_binds_rename_psx_gamepad(&m, 1, "Couch Pad");
    else if (c.pad_profiles == 2)
      ok = launcher_binds_save_snes_gamepad(&m, 1) && launcher_binds_rename_snes_gamepad(&m, 1, "Couch Pad");
    else
      ok = launcher_binds_save_n64_gamepad(&m, 1) && launcher_binds_rename_n64_gamepad(&m, 1, "Couch Pad");
    if (!ok) _exit(7);
    write_file("renamed.txt", read_text(file));
    if (c.pad_profiles == 1) ok = launcher_binds_delete_psx_gamepad(&m, 1);
    else if (c.pad_profiles == 2) ok = launcher_binds_delete_snes_gamepad(&m, 1);
    else ok = launcher_binds_delete_n64_gamepad(&m, 1);
    // Forgetting a PlayStation or Nintendo 64 pad makes its player a keyboard player.
    if (!ok || (c.pad_profiles != 2 && m.settings.player_source[0] == 2)) _exit(8);
  }
  _exit(0);
}

struct ConsolesX11 : ::testing::Test {
  Desktop desk;
  void SetUp() override {
    if (!have("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    ASSERT_TRUE(desk.x.start("1400x1100x24"));
  }
  // Runs one console in a child process; its folder.
  std::string run(const Console &c) {
    const std::string dir = make_temp_dir("consoles_x11");
    std::vector<std::string> env = desk.env();
    env.push_back("TAVREL_NO_LAUNCHER=");
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) run_console(c, dir, env);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.name << ": status " << status << " (exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
    return dir;
  }
};

std::string guid_of(const std::string &dir) { return read_text(dir + "/guid.txt"); }

// A picture's size from its TGA header, as the window's texture (the harness draws nothing).
LauncherTexture picture(const char *name) {
  std::string path = CYC_PROGRAM;
  path = path.substr(0, path.find_last_of('/')) + "/assets/img/" + name;
  const std::string h = read_text(path);
  if (h.size() < 18) return LauncherTexture{};
  auto u16 = [&](size_t i) { return int(uint8_t(h[i])) | int(uint8_t(h[i + 1])) << 8; };
  return LauncherTexture{1, u16(12), u16(14)};
}

// The header's and the player card's pictures as the window shows them, while a harness lays out
// the same screens.
struct WindowPictures {
  explicit WindowPictures(const LauncherModel &m) {
    const LauncherSystemProfile *p = m.profile;
    kui::g_boxart = picture("boxart.tga");
    kui::g_brand = p && p->brand_image ? picture(p->brand_image) : picture("brand_mark.tga");
    kui::g_memcard = picture("memcard.tga");
    kui::g_pad = picture(p && p->pad_image && p->pad_image[0] ? p->pad_image : "pad.tga");
    if (p && p->pad_image_analog) kui::g_pad_analog = picture(p->pad_image_analog);
    if (p && p->pad_image_digital) kui::g_pad_digital = picture(p->pad_image_digital);
  }
  ~WindowPictures() {
    kui::g_boxart = kui::g_brand = kui::g_memcard = kui::g_pad = kui::g_pad_analog = kui::g_pad_digital =
        LauncherTexture{};
  }
};

TEST_F(ConsolesX11, PlayStation) {
  const std::string dir =
      run({"PLAYSTATION", "psx", "view:controller;wait:10;capbtn:6;key:K;wait:3;cappad:8;wait:90;view:dashboard;wait:10;"
                          "shot:dash.png;quit",
           1});
  const std::string guid = guid_of(dir);
  const std::string keys = read_text(dir + "/keybinds.ini");
  EXPECT_TRUE(has(keys, "[player1]\nup        = Up\ndown      = Down\nleft      = Left\nright     = Right\n"
                        "triangle  = A\ncircle    = S\ncross     = K\n"))
      << keys;
  // The player's pad followed it each frame: the connected controller is remembered under its name.
  EXPECT_TRUE(has(read_text(dir + "/after_window.txt"), "[gamepads]\n" + guid + " = Virtual Pad\n"));
  const std::string pads = read_text(dir + "/renamed.txt");
  EXPECT_TRUE(has(pads, "[mapping." + guid + "]\ndeadzone  = 0\nname_custom = 1\n")) << pads;
  EXPECT_TRUE(has(pads, "\nl1        = leftstick\n")) << pads;
  EXPECT_TRUE(has(pads, "[gamepads]\n" + guid + " = Couch Pad\n")) << pads;
  const std::string after = read_text(dir + "/input.ini");
  EXPECT_FALSE(has(after, guid)) << after;
  EXPECT_TRUE(has(after, "[controller]\nenabled = true\n")) << "the runner's section stays";

  // The memory card panel: block 0 used (accent), block 1 free (control), where the harness puts them.
  TestHost host;
  host.console("PLAYSTATION").with_defaults();
  host.settings.memcard_enabled[0] = 1;
  host.settings.player_source[0] = 2;  // as in the window: player 1 on the pad
  launcher_copy_text(host.settings.pad_guid[0], 40, guid.c_str());
  LauncherModel &m = host.init();
  WindowPictures pictures(m);
  UiHarness ui(1100, 880, "psx");
  ui.frames(m, 10);  // the auto-height columns settle over a few frames, as in the window
  const kui::LoggedItem *blocks = ui.find("0", "blocks");
  ASSERT_NE(blocks, nullptr);
  Png shot;
  ASSERT_TRUE(shot.load(dir + "/dash.png"));
  const float side = blocks->max.y - blocks->min.y;
  const int y = int(blocks->min.y + side / 2);
  const uint32_t used = shot.at(int(blocks->min.x + side / 2), y), free_ = shot.at(int(blocks->min.x + side + 4 + side / 2), y);
  auto rgb = [](const LauncherThemeColor &c) {
    return uint32_t(c.r * 255 + 0.5f) << 16 | uint32_t(c.g * 255 + 0.5f) << 8 | uint32_t(c.b * 255 + 0.5f);
  };
  EXPECT_LE(distance(used, rgb(ui.theme.accent)), 40) << std::hex << used << std::dec << " at " << blocks->min.x << "," << blocks->min.y;
  EXPECT_LE(distance(free_, rgb(ui.theme.control)), 40) << std::hex << free_;
}

TEST_F(ConsolesX11, SuperNintendo) {
  const std::string dir = run({"SUPER NINTENDO", "snes",
                               "view:controller;wait:10;capbtn:4;key:K;wait:3;cappad:4;wait:90;view:settings;wait:10;"
                               "caphk:0;wait:10;shot:hk.png;key:F2;wait:5;quit",
                               2});
  const std::string guid = guid_of(dir);
  EXPECT_TRUE(has(read_text(dir + "/keybinds.ini"), "[player1]\na       = K\n"));
  const std::string renamed = read_text(dir + "/renamed.txt");
  EXPECT_TRUE(has(renamed, "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, L3, A, Y, X, Lb, Rb\n"))
      << renamed;
  EXPECT_TRUE(has(renamed, "[Controller." + guid + "]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, L3,"))
      << renamed;
  EXPECT_TRUE(has(renamed, "Name = Couch Pad\nNameCustom = 1\n")) << renamed;
  const std::string config = read_text(dir + "/config.ini");
  EXPECT_FALSE(has(config, "[Controller.")) << config;
  EXPECT_TRUE(has(config, "[KeyMap]\nFullscreen = F2\n")) << config;

  // The hotkey button listening: "[ press... ]" on the accent colour.
  TestHost host;
  host.console("SUPER NINTENDO").with_defaults();
  host.info.offer_solar = 1;
  LauncherModel &m = host.init();
  WindowPictures pictures(m);
  UiHarness ui(1100, 880, "snes");
  launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
  launcher_model_begin_hk_capture(&m, 0);
  launcher_copy_text(m.launcher_hotkey_labels[1], kLauncherLabelMax, "Ctrl+R");
  ui.frames(m, 3);
  const kui::LoggedItem *b = ui.find("[ press... ]");
  ASSERT_NE(b, nullptr);
  Png shot;
  ASSERT_TRUE(shot.load(dir + "/hk.png"));
  const LauncherThemeColor &a = ui.theme.accent;
  const uint32_t accent = uint32_t(a.r * 255 + 0.5f) << 16 | uint32_t(a.g * 255 + 0.5f) << 8 | uint32_t(a.b * 255 + 0.5f);
  int near = 0, all = 0;
  for (int y = int(b->min.y) + 4; y < int(b->max.y) - 4; y++)
    for (int x = int(b->min.x) + 4; x < int(b->max.x) - 4; x++, all++) near += distance(shot.at(x, y), accent) <= 40;
  EXPECT_GT(near, all / 2) << "the listening button is drawn in the accent colour";
  // The other hotkeys' buttons are not.
  const kui::LoggedItem *reset = ui.find("Ctrl+R");
  ASSERT_NE(reset, nullptr);
  EXPECT_GT(distance(shot.at(int(reset->min.x) + 6, int((reset->min.y + reset->max.y) / 2)), accent), 60);
}

TEST_F(ConsolesX11, Nintendo64) {
  const std::string dir = run(
      {"NINTENDO 64", "n64", "view:controller;wait:10;capbtn:0;key:K;wait:3;cappad:0;wait:90;quit", 3});
  const std::string guid = guid_of(dir);
  const std::string cfg = read_text(dir + "/input.cfg");
  EXPECT_TRUE(has(cfg, "\nkb.A.0=key:14\n")) << cfg;
  EXPECT_TRUE(has(cfg, "\npad.A.0=button:7\n")) << cfg;
  const std::string renamed = read_text(dir + "/renamed.txt");
  EXPECT_TRUE(has(renamed, "[gamepads]\n" + guid + " = Couch Pad\n")) << renamed;
  EXPECT_TRUE(has(renamed, "[mapping." + guid + "]\ndeadzone    = 0\nname_custom = 1\na           = leftstick\n"))
      << renamed;
  EXPECT_FALSE(has(read_text(dir + "/input.ini"), guid));
}

TEST_F(ConsolesX11, GenesisAndTheGameBoys) {
  const std::string gen = run({"SEGA GENESIS", "genesis", "view:controller;wait:10;capbtn:4;key:K;wait:3;cappad:4;wait:90;quit", 0});
  const std::string settings = read_text(gen + "/settings.ini");
  EXPECT_TRUE(has(settings, "[input.p1]\nkey.Up = 82\n")) << settings;
  EXPECT_TRUE(has(settings, "\nkey.A = 14\n")) << settings;
  EXPECT_TRUE(has(settings, "\npad.A = button:7\n")) << settings;
  const std::string gb = run({"GAME BOY", "gb", "view:controller;wait:10;capbtn:4;key:K;wait:5;quit", 0});
  EXPECT_TRUE(has(read_text(gb + "/runtime_prefs.ini"), "keyboard.a.0=key:14\n"));
  const std::string gba = run({"GAME BOY ADVANCE", "gba", "view:controller;wait:10;capbtn:4;key:K;wait:5;quit", 0});
  EXPECT_TRUE(has(read_text(gba + "/keybinds.ini"), "[player1]\na       = K\n"));
}

}  // namespace
