// The light gun on a real X server (Xvfb): the mouse moved and clicked through XTEST (xdotool) aims
// and fires it, the probe cartridge reads light and trigger from $4017, the crosshair follows the
// pointer on the screen (grabbed with xwd), the pointer leaving the window points the gun away, and
// the click held while the menu closes does not fire, and a click shorter than a frame still fires. Skips when Xvfb, xwd or xdotool are missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pad_probe.h"
#include "testroms.h"
#include "x11_desktop.h"

namespace {

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

TEST(ZapperX11, MouseAimsAndFiresWithTheCrosshairOnScreen) {
  SKIP_WITHOUT_X11_TOOLS();
  Desktop desk;
  ASSERT_TRUE(desk.x.start()) << "cannot start Xvfb";
  PadWindow win("zapper_x11", CYC_PADPROBE_CART);
  std::vector<std::string> env = desk.env();
  env.push_back("TAVREL_CYC_TCP=");
  win.start({"--zapper-port", "2"}, env);
  ASSERT_GE(win.wait_frame(5), 5) << win.out();
  ProgramRun found = desk.run_tool({"search", "--sync", "--name", "^padprobe$"});
  const std::string id = found.out.substr(0, found.out.find('\n'));
  ASSERT_FALSE(id.empty()) << found.err;
  ASSERT_EQ(desk.tool({"windowfocus", "--sync", id}), 0);

  // Window point (150, 180) of the 3x window is picture pixel (50, 60); the window sits at x 256.
  ASSERT_EQ(desk.tool({"mousemove", "--window", id, "151", "181"}), 0);
  win.wait_frames(12);
  EXPECT_EQ(win.ram().recent_gun(8), std::vector<uint8_t>(8, 0x01)) << "aimed at the bright backdrop";
  EXPECT_TRUE(has(win.ask({R"({"cmd":"zapper"})"})[0], "\"aim\":[50,60],\"trigger\":false,")) << "mouse aim";
  Grab g;
  ASSERT_TRUE(desk.grab(&g, win.w.dir));
  const uint32_t backdrop = g.at(256 + 31, 31);
  EXPECT_EQ(g.at(256 + 151, 181), 0xFFFFFFu) << "crosshair centre";
  EXPECT_EQ(g.at(256 + 3 * 45 + 1, 181), 0x000000u) << "crosshair border";
  EXPECT_EQ(g.at(256 + 3 * 44 + 1, 181), backdrop) << "outside the crosshair";

  ASSERT_EQ(desk.tool({"mousedown", "1"}), 0);
  win.wait_frames(12);
  EXPECT_EQ(win.ram().recent_gun(8), std::vector<uint8_t>(8, 0x03)) << "left button held";

  // The menu opens and closes while the button stays down: the trigger waits for it to come up.
  EXPECT_TRUE(has(win.ask({R"({"cmd":"menu","open":true})"})[0], "\"open\":true"));
  EXPECT_TRUE(has(win.ask({R"({"cmd":"menu","open":false})"})[0], "\"open\":false"));
  win.wait_frames(12);
  EXPECT_EQ(win.ram().recent_gun(8), std::vector<uint8_t>(8, 0x01)) << "the held click stays out of the game";
  ASSERT_EQ(desk.tool({"mouseup", "1"}), 0);
  win.wait_frames(4);
  ASSERT_EQ(desk.tool({"mousedown", "1"}), 0);
  win.wait_frames(12);
  EXPECT_EQ(win.ram().recent_gun(8), std::vector<uint8_t>(8, 0x03)) << "a new click fires";
  ASSERT_EQ(desk.tool({"mouseup", "1"}), 0);
  win.wait_frames(4);

  // Clicks whose press and release come back to back, between two frames: each one fires.
  const long before = win.ram().count();
  for (int i = 0; i < 5; i++) {
    ASSERT_EQ(desk.tool({"click", "1"}), 0);
    win.wait_frames(8);
  }
  EXPECT_EQ(win.ram().presses_since(0x600, 0x02, before), 5) << "every click pulls the trigger";
  ASSERT_EQ(desk.tool({"mousedown", "1"}), 0);

  // Off the window (the screen left of it): off the screen and released, whatever the button.
  ASSERT_EQ(desk.tool({"mousemove", "60", "360"}), 0);
  win.wait_frames(12);
  EXPECT_EQ(win.ram().recent_gun(8), std::vector<uint8_t>(8, 0x00)) << "pointer outside the window";
  EXPECT_TRUE(has(win.ask({R"({"cmd":"zapper"})"})[0], "\"aim\":[-1,-1],\"trigger\":false,"));
  ASSERT_EQ(desk.tool({"mouseup", "1"}), 0);
  win.ask({R"({"cmd":"quit"})"});
  EXPECT_EQ(wait_child(win.child, 20), 0);
}

}  // namespace
