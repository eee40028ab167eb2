// Quick taps as a person gives them on a real X server (Xvfb, XTEST through xdotool): a key pressed
// and released between two frames still reaches the game's buttons (the pad probe cartridge logs
// its pad in RAM, read back through the control server), the shortcuts (screenshots) and the menu
// (opened, walked and closed by taps alone while the pointer rests over it).
// Skips when Xvfb or xdotool are not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "pad_probe.h"
#include "testroms.h"
#include "x11_desktop.h"

namespace {

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

size_t count_of(const std::string &s, const std::string &part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

// Waits for a condition with a deadline generous for a loaded machine (a minute).
template <class F>
bool eventually(F condition) {
  for (int i = 0; i < 600; i++) {
    if (condition()) return true;
    usleep(100000);
  }
  return condition();
}

bool waits_for(const std::string &path) {
  return eventually([&] { return file_exists(path); });
}

TEST(TapsX11, TapsShorterThanAFrameReachTheGameTheShortcutsAndTheMenu) {
  if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
  Desktop desk;
  ASSERT_TRUE(desk.x.start()) << "cannot start Xvfb";
  PadWindow win("taps_x11", CYC_PADPROBE_CART);
  std::vector<std::string> env = desk.env();
  env.push_back("TAVREL_CYC_TCP=");
  win.start({}, env);
  ASSERT_GE(win.wait_frame(5), 5) << win.out();
  ProgramRun found = desk.run_tool({"search", "--sync", "--name", "^padprobe$"});
  const std::string id = found.out.substr(0, found.out.find('\n'));
  ASSERT_FALSE(id.empty()) << found.err;
  ASSERT_EQ(desk.tool({"windowfocus", "--sync", id}), 0);
  // The pointer rests where the menu's section list will be (the 768x720 window sits at x 256).
  ASSERT_EQ(desk.tool({"mousemove", "--window", id, "100", "110"}), 0);

  // Return is Start (pad bit 4): five taps, each press and release sent back to back, are five presses.
  const long before = win.ram().count();
  for (int i = 0; i < 5; i++) {
    ASSERT_EQ(desk.tool({"key", "Return"}), 0);
    win.wait_frames(8);
  }
  EXPECT_EQ(win.ram().presses_since(0x700, 0x10, before), 5) << "every tap reaches the game";

  // F12 is the screenshot shortcut: two taps, two pictures.
  ASSERT_EQ(desk.tool({"key", "F12"}), 0);
  EXPECT_TRUE(waits_for(win.w.dir + "/cyc_shot_0000.png")) << win.out();
  ASSERT_EQ(desk.tool({"key", "F12"}), 0);
  EXPECT_TRUE(waits_for(win.w.dir + "/cyc_shot_0001.png")) << win.out();
  // A press held over a frame, then its release and a new tap while the window is busy (stopped
  // here, as a loaded machine holds it), so that one pass takes all three: the tap takes a picture
  // of its own although the key was held in the pass before. (Another key's tap comes between: a
  // release with a press of the same key next reads as the server's key repeat.)
  ASSERT_EQ(desk.tool({"keydown", "F12"}), 0);
  EXPECT_TRUE(waits_for(win.w.dir + "/cyc_shot_0002.png")) << win.out();
  win.wait_frames(2);
  ASSERT_EQ(kill(win.child.pid, SIGSTOP), 0);
  const int sent = desk.tool({"keyup", "F12", "key", "Scroll_Lock", "F12"});
  ASSERT_EQ(kill(win.child.pid, SIGCONT), 0);
  ASSERT_EQ(sent, 0);
  EXPECT_TRUE(waits_for(win.w.dir + "/cyc_shot_0003.png")) << win.out();

  // Escape opens the menu; Down, Down, Return, Down, Left set the volume to 95 although the pointer
  // rests on a section; Escape closes it.
  ASSERT_EQ(desk.tool({"key", "Escape"}), 0);
  ASSERT_TRUE(eventually([&] { return has(win.out(), " menu open\n"); })) << win.out();
  for (const char *key : {"Down", "Down", "Return", "Down", "Left"}) {
    ASSERT_EQ(desk.tool({"key", key}), 0);
    usleep(150000);
  }
  EXPECT_TRUE(eventually([&] { return has(read_file_bytes(win.w.dir + "/config.ini"), "Volume = 95"); }))
      << read_file_bytes(win.w.dir + "/config.ini");
  ASSERT_EQ(desk.tool({"key", "Escape"}), 0);
  EXPECT_TRUE(eventually([&] { return has(win.out(), " menu closed\n"); })) << win.out();
  EXPECT_EQ(count_of(win.out(), " menu open\n"), 1u) << win.out();

  win.ask({R"({"cmd":"quit"})"});
  EXPECT_EQ(wait_child(win.child, 20), 0);
}

}  // namespace
