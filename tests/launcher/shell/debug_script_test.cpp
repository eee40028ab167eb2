// The debug script (ZIZ_SCRIPT) on SDL's event queue without a window: how it splits and keeps
// commands, one command per pass with waits counted in passes, the view, player and capture
// commands on the model, keys, clicks and text queued as SDL events, unknown commands and key
// names skipped, the end of the script as quit, and the commands kept back while a commit runs.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/shell/platform.h"
#include "launcher/shell/services.h"
#include "test_host.h"

namespace {

// Each test loads a command string with script(), then calls launcher_debug_step or
// launcher_debug_step_pending once per expected pass and checks the model, the text on stderr or
// the SDL events queued by that pass. The loaded script is held by the launcher's debug code, not
// by the fixture, so TearDown has to replace it. The number and order of step calls in a test must
// match its script string, because a pass too many or too few shifts every later check.
struct DebugScript : ::testing::Test {
  TestHost host;
  LauncherPlatform platform{};
  void SetUp() override {
    // The dummy video driver: key names need SDL's keyboard tables, which come with video.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The console is set before any test calls host.init(); the capture test relies on it for its
    // limit of eight buttons.
    host.console("NINTENDO ENTERTAINMENT SYSTEM");
  }
  // Loading an empty script drops commands a test left unrun, which would otherwise carry over
  // into the next test, as would the environment variable. This runs before SDL_Quit.
  void TearDown() override {
    SDL_setenv("ZIZ_SCRIPT", "", 1);
    launcher_debug_init();
    SDL_Quit();
  }
  // Replaces any script loaded earlier. Only the load itself is captured in err; messages printed
  // by later steps need a capture of their own in the test.
  void script(const std::string &s) {
    SDL_setenv("ZIZ_SCRIPT", s.c_str(), 1);
    testing::internal::CaptureStderr();
    launcher_debug_init();
    err = testing::internal::GetCapturedStderr();
  }
  // Empties the whole queue, so a second call returns only what was queued since the first.
  std::vector<SDL_Event> events() {
    std::vector<SDL_Event> out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) out.push_back(e);
    return out;
  }
  std::string err;
};

TEST_F(DebugScript, SplitsAtSemicolonsAndKeepsSixtyFour) {
  // The semicolons give five pieces, of which the blank one and the empty one are dropped, leaving
  // three.
  script("view:settings; ;key:escape;;quit");
  EXPECT_EQ(err, "[dbg] script: 3 commands\n");
  EXPECT_EQ(launcher_debug_active(), 1);
  std::string many;
  // Seventy commands go in and the load message reports 64, so the last six are dropped.
  for (int i = 0; i < 70; i++) many += "wait:0;";
  script(many);
  EXPECT_EQ(err, "[dbg] script: 64 commands\n");
  script("");
  EXPECT_EQ(launcher_debug_active(), 0);
  EXPECT_EQ(err, "");
}

TEST_F(DebugScript, OneCommandAPassAndWaitsCountPasses) {
  LauncherModel &m = host.init();
  script("view:settings;player:9;wait:2;quit");
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_SETTINGS);
  launcher_debug_step(&platform, &m);
  // The 9 is not stored as given: the field ends at 7.
  EXPECT_EQ(m.config_player, 7);
  launcher_debug_step(&platform, &m);  // reads the wait
  launcher_debug_step(&platform, &m);
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  launcher_debug_step(&platform, &m);  // the third pass after the wait: quit
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_QUIT);
}

TEST_F(DebugScript, ViewsByName) {
  // The order matters for the last row: an unknown name leaves the view alone, so "nosuch" expects
  // the 7 that "lobby" has just set.
  struct Case {
    const char *name;
    int view;
  } cases[] = {{"dashboard", 0}, {"settings", 1}, {"controller", 2}, {"assist_tools", 5}, {"credits", 6},
               {"game", 10},     {"about", 11},   {"lobby", 7},      {"nosuch", 7}};
  LauncherModel &m = host.init();
  std::string s;
  // Nine commands form one script, so the loop below uses nine passes and the tenth finds nothing
  // left.
  for (const Case &c : cases) s += std::string("view:") + c.name + ";";
  script(s);
  for (const Case &c : cases) {
    launcher_debug_step(&platform, &m);
    EXPECT_EQ(m.view, c.view) << c.name;
  }
  // The end of the script quits.
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_QUIT);
}

TEST_F(DebugScript, CapturesKeysClicksAndText) {
  LauncherModel &m = host.init();
  // Each of the eight commands takes one pass, including the refused and unknown ones, so eight
  // steps reach the quit.
  script("capbtn:8;capbtn:4;key:Return;key:nosuchkey;click:120.5,40;text:hello world;bogus;quit");
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(m.capture_active, 0) << "the NES has 8 buttons";
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(m.capture_active, 1);
  EXPECT_EQ(m.capture_button, 4);
  // Discards whatever is queued so far, so that the count of two below covers the key command
  // alone.
  events();
  launcher_debug_step(&platform, &m);
  std::vector<SDL_Event> keys = events();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].type, Uint32(SDL_KEYDOWN));
  EXPECT_EQ(keys[1].type, Uint32(SDL_KEYUP));
  EXPECT_EQ(keys[0].key.keysym.scancode, SDL_SCANCODE_RETURN);
  testing::internal::CaptureStderr();
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown key: nosuchkey\n");
  EXPECT_TRUE(events().empty());
  launcher_debug_step(&platform, &m);
  std::vector<SDL_Event> click = events();
  ASSERT_EQ(click.size(), 3u);
  EXPECT_EQ(click[0].type, Uint32(SDL_MOUSEMOTION));
  EXPECT_EQ(click[1].type, Uint32(SDL_MOUSEBUTTONDOWN));
  EXPECT_EQ(click[2].type, Uint32(SDL_MOUSEBUTTONUP));
  // The script gave 120.5; the event's coordinate is an integer, and the fraction is dropped.
  EXPECT_EQ(click[1].button.x, 120);
  EXPECT_EQ(click[1].button.y, 40);
  EXPECT_EQ(click[1].button.clicks, 1);
  launcher_debug_step(&platform, &m);
  std::vector<SDL_Event> text = events();
  ASSERT_EQ(text.size(), 1u);
  EXPECT_STREQ(text[0].text.text, "hello world");
  testing::internal::CaptureStderr();
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown command: bogus\n");
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_QUIT);
}

// The virtual controller: attached once, a press held for two passes, axes set, bad names skipped.
TEST_F(DebugScript, AttachesAndPressesAVirtualController) {
  // SetUp starts video only, and the virtual controller needs this subsystem as well.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  LauncherModel &m = host.init();
  script("pad:a;pad:attach;pad:attach;pad:a;wait:1;pad:nosuch;pad:leftx=30000;quit");
  testing::internal::CaptureStderr();
  // Three passes: a press refused before attaching, the attach, and a second attach that adds no
  // device and prints nothing.
  for (int i = 0; i < 3; i++) launcher_debug_step(&platform, &m);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] pad: not attached\n[dbg] pad attached\n");
  ASSERT_EQ(SDL_NumJoysticks(), 1) << "attached once";
  SDL_GameController *c = SDL_GameControllerOpen(0);
  ASSERT_TRUE(c) << SDL_GetError();
  // SDL reports the button state as of the last update, so the update must come before each read.
  auto held = [&](SDL_GameControllerButton b) {
    SDL_GameControllerUpdate();
    return SDL_GameControllerGetButton(c, b) != 0;
  };
  launcher_debug_step(&platform, &m);
  EXPECT_TRUE(held(SDL_CONTROLLER_BUTTON_A));
  launcher_debug_step(&platform, &m);  // the wait
  EXPECT_TRUE(held(SDL_CONTROLLER_BUTTON_A)) << "held for a second pass";
  // This is the single idle pass of wait:1. The button is released here although no command is
  // read, so releasing does not depend on the next command.
  launcher_debug_step(&platform, &m);
  EXPECT_FALSE(held(SDL_CONTROLLER_BUTTON_A));
  testing::internal::CaptureStderr();
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown pad button: nosuch\n");
  launcher_debug_step(&platform, &m);
  SDL_GameControllerUpdate();
  EXPECT_EQ(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), 30000);
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_QUIT);
  SDL_GameControllerClose(c);
}

// The pending step is given no model. It runs the key at once but stops at the view command
// without consuming it, so repeated calls return 0 until a normal step supplies the model. A quit
// needs no model and is reported by returning 1.
TEST_F(DebugScript, WhileACommitRunsModelCommandsWait) {
  LauncherModel &m = host.init();
  script("key:Escape;view:about;quit");
  EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
  EXPECT_EQ(events().size(), 2u) << "the key ran";
  EXPECT_EQ(launcher_debug_step_pending(&platform), 0) << "the view waits for a model";
  EXPECT_EQ(launcher_debug_step_pending(&platform), 0);
  launcher_debug_step(&platform, &m);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_ABOUT);
  EXPECT_EQ(launcher_debug_step_pending(&platform), 1) << "quit: close once the job ends";
}

TEST_F(DebugScript, ShotNeedsADrawable) {
  LauncherModel &m = host.init();
  script("shot:/nonexistent/x.png;quit");
  testing::internal::CaptureStderr();
  launcher_debug_step(&platform, &m);  // no drawable: nothing written, nothing said
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Called directly with a width of 0, the capture returns 0.
  EXPECT_EQ(launcher_capture_png("/tmp/x.png", 0, 10), 0);
}

}  // namespace
