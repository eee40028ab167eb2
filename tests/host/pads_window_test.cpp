// Controllers, the virtual controller and the light gun through the real game window under SDL's
// dummy drivers, on the project's pad probe cartridge (it logs what its pads and the gun report per
// frame into RAM, read back over the control server): --virtual-pad scripts frame by frame, the
// generic layout and the mapping files beside the program, refused scripts, --window-input replay,
// control-server holds (a hold of N frames is seen in N - 1), and the gun's aim, trigger, light and
// crosshair on the presented picture.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "pad_probe.h"
#include "tcp_requests.h"
#include "testroms.h"
#include "window_run.h"

namespace {

const std::vector<std::string> DUMMY = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER=1",
                                        "DISPLAY=", "TAVREL_CYC_TCP=", "TAVREL_VPAD_GENERIC="};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The probe in a hidden window (controllers are read without focus) under the dummy drivers.
void start_hidden(PadWindow &win, const std::vector<std::string> &args, const std::vector<std::string> &env = DUMMY) {
  win.start(with({"--hidden"}, args), env);
}

struct Step {
  long frame;
  uint8_t byte;
};
// The byte a script's steps hold on frame f.
uint8_t held_at(const std::vector<Step> &steps, long f) {
  uint8_t b = 0;
  for (const Step &s : steps)
    if (s.frame <= f) b = s.byte;
  return b;
}

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

// The GUID text the window printed for controller 0.
std::string guid_of_controller0(const std::string &out) {
  const size_t at = out.find("[cyc input] controller 0: ");
  if (at == std::string::npos) return "";
  const size_t close = out.find(")\n", at), open = out.rfind(" (", close);
  return close == std::string::npos || open == std::string::npos || open < at ? ""
                                                                                : out.substr(open + 2, close - open - 2);
}

// ---- Virtual controller scripts

TEST(VirtualPad, ScriptDrivesThePadFrameByFrameAndHoldsCountDown) {
  PadWindow win("vpad_script", CYC_PADPROBE_CART);
  ASSERT_TRUE(write_file(win.w.dir + "/pad.txt",
                         "# the default bindings: a A, x B, back Select, start Start, d-pad and left stick\n"
                         "10 a+start\n"
                         "  20\tleftx- - the stick fully left; the rest is a comment: bogus\n"
                         "30\n"
                         "no frame number here\n"
                         "40 x back+dpup\n"
                         "50 none"));
  start_hidden(win, {"--virtual-pad", win.w.dir + "/pad.txt"});
  ASSERT_GE(win.wait_frame(80), 80) << win.out();
  ProbeRam ram = win.ram();
  ASSERT_LT(ram.count(), 256) << "the probe's first-256 log still holds the scripted frames";
  const std::vector<Step> steps = {{10, 0x90}, {20, 0x02}, {30, 0x00}, {40, 0x68}, {50, 0x00}};
  for (long f = 1; f < 80; f++) EXPECT_EQ(ram.pad1_of_frame(f), held_at(steps, f)) << "frame " << f;

  const std::string out = win.out();
  EXPECT_TRUE(has(out, "[cyc input] virtual controller attached (5 steps)\n")) << out;
  EXPECT_TRUE(has(out, "[cyc input] controller mappings: 0 from the bundled database, 0 of the player's\n")) << out;
  for (int i = 1; i <= 5; i++)
    EXPECT_TRUE(has(out, "[cyc input] f=" + std::to_string(i * 10) + " virtual controller step " + std::to_string(i) +
                             "\n"))
        << out;
  const std::string guid = guid_of_controller0(out);
  ASSERT_EQ(guid.size(), 32u) << out;
  EXPECT_TRUE(has(out, "[cyc input] controller 0: Tavrel virtual controller (" + guid + ")\n"));

  // Holds from the server, all in one pass: each is seen for its frames minus one.
  const long from = win.wait_frame(90);
  std::vector<std::string> r = win.ask({R"({"cmd":"pad","buttons":"a","frames":4})",
                                        R"({"cmd":"pad","buttons":"dpup"})",
                                        R"({"cmd":"pad","buttons":"back","frames":1})",
                                        R"({"cmd":"key","name":"Return","frames":3})",
                                        R"({"cmd":"key","name":"X","frames":1})",
                                        R"({"cmd":"action","name":"right","frames":5})",
                                        R"({"cmd":"state"})"});
  for (int i = 0; i < 6; i++) EXPECT_EQ(r[(size_t)i], "{\"id\":" + std::to_string(i + 1) + ",\"ok\":true}");
  EXPECT_TRUE(has(r[6], "\"pads\":[{\"guid\":\"" + guid + "\",\"buttons\":")) << r[6];
  win.wait_frame(from + 30);
  ram = win.ram();
  const struct {
    uint8_t bit;
    int seen;
    const char *what;
  } holds[] = {{0x80, 3, "pad a, 4 frames"},   {0x08, 2, "pad dpup, default 3 frames"},
               {0x20, 0, "pad back, 1 frame"}, {0x10, 2, "key Return, 3 frames"},
               {0x40, 0, "key X, 1 frame"},    {0x01, 4, "action right, 5 frames"}};
  for (const auto &h : holds) {
    int seen = 0;
    for (long n = from - 1; n < ram.count(); n++) seen += (ram.ring(0x700, n) & h.bit) ? 1 : 0;
    EXPECT_EQ(seen, h.seen) << h.what;
  }
}

// Without a script the first server press attaches the virtual controller, which the bindings then
// read like any other controller; it stays attached for later presses.
TEST(VirtualPad, FirstServerPressAttachesTheController) {
  PadWindow win("vpad_server", CYC_PADPROBE_CART);
  start_hidden(win, {});
  const long from = win.wait_frame(5);
  ASSERT_GE(from, 5);
  EXPECT_EQ(win.ask({R"({"cmd":"pad","buttons":"a+dpleft","frames":20})"})[0], "{\"id\":1,\"ok\":true}");
  win.wait_frames(30);
  EXPECT_EQ(win.ask({R"({"cmd":"pad","buttons":"start","frames":6})"})[0], "{\"id\":1,\"ok\":true}");
  win.wait_frames(15);
  const ProbeRam ram = win.ram();
  int chord = 0, start = 0, other = 0;
  for (long n = from; n < ram.count(); n++) {
    const uint8_t b = ram.ring(0x700, n);
    if (b == 0x82) chord++;
    else if (b == 0x10) start++;
    else if (b) other++;
  }
  EXPECT_EQ(chord, 19);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(other, 0);
  const std::string out = win.out();
  EXPECT_TRUE(has(out, "[cyc input] virtual controller attached (0 steps)\n")) << out;
  EXPECT_EQ(out.find("virtual controller attached"), out.rfind("virtual controller attached")) << "attached once";
}

TEST(VirtualPad, RefusedScriptsRunNothing) {
  PadWindow win("vpad_refused", CYC_PADPROBE_CART);
  std::string steps;  // one step more than a script may hold
  for (int i = 0; i <= 1048576; i++) steps += "0\n";
  const struct {
    const char *name;
    std::string text;
    const char *err;  // text "-": no such file
  } cases[] = {
      {"missing.txt", "-", "cannot read @\n"},
      {"bogus.txt", "10 a\n30 bogus\n40 b\n", "@: unknown controller input bogus\n"},
      {"chord.txt", "10 a+bogus", "@: unknown controller input a+bogus\n"},
      {"axis.txt", "5 leftx\n", "@: unknown controller input leftx\n"},
      {"long.txt", steps, "@: more than 1048576 steps\n"},
  };
  for (const auto &c : cases) {
    const std::string path = win.w.dir + "/" + c.name;
    if (c.text != "-") {
      ASSERT_TRUE(write_file(path, c.text));
    }
    ProgramRun r = run_window(win.w.exe, {win.cart, "--virtual-pad", path, "--exit-after", "5"}, DUMMY, win.w.dir, 60);
    std::string err = c.err;
    err.replace(err.find('@'), 1, path);
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_TRUE(has(r.err, err)) << c.name << ": " << r.err;
    EXPECT_FALSE(has(r.out, "[cyc input]")) << c.name << ": nothing started\n" << r.out;
  }
}

TEST(VirtualPad, GenericLayoutAndTheMappingFilesBesideTheProgram) {
  const std::vector<std::string> generic = with(DUMMY, {"TAVREL_VPAD_GENERIC=1"});
  PadWindow win("vpad_generic", CYC_PADPROBE_CART);
  ASSERT_TRUE(write_file(win.w.dir + "/pad.txt", "10 a\n20 dpright\n30 start\n40 dpup+x\n"));
  start_hidden(win, {"--virtual-pad", win.w.dir + "/pad.txt"}, generic);
  ASSERT_GE(win.wait_frame(60), 60);
  ProbeRam ram = win.ram();
  const std::vector<Step> steps = {{10, 0x80}, {20, 0x01}, {30, 0x10}, {40, 0x48}};
  for (long f = 1; f < 60; f++) EXPECT_EQ(ram.pad1_of_frame(f), held_at(steps, f)) << "frame " << f;
  win.ask({R"({"cmd":"quit"})"});
  EXPECT_EQ(wait_child(win.child, 20), 0);
  const std::string out = win.out();
  EXPECT_TRUE(has(out, "[cyc input] no mapping for \"Generic USB Gamepad (test)\": using the generic layout\n")) << out;
  const std::string guid = guid_of_controller0(out);
  ASSERT_EQ(guid.size(), 32u) << out;

  // The bundled database maps it; the player's file beside the program maps it again and wins.
  mkdir((win.w.dir + "/assets").c_str(), 0755);
  ASSERT_TRUE(write_file(win.w.dir + "/assets/gamecontrollerdb.txt",
                         "# bundled\n" + guid + ",Bundled pad,a:b0,b:b1,start:b7,platform:Linux,\n"));
  ASSERT_TRUE(write_file(win.w.dir + "/gamecontrollerdb.txt",
                         guid + ",Player pad,x:b0,start:b7,platform:Linux,\n"
                                "03000000aaaa0000bbbb000000000000,Another pad,a:b0,platform:Linux,\n"));
  start_hidden(win, {"--virtual-pad", win.w.dir + "/pad.txt"}, generic);
  ASSERT_GE(win.wait_frame(40), 40);
  ram = win.ram();
  for (long f = 1; f < 40; f++)
    EXPECT_EQ(ram.pad1_of_frame(f), held_at({{10, 0x40}, {20, 0x00}, {30, 0x10}}, f))
        << "frame " << f << ": the player's x:b0 turns the script's a into the NES B";
  win.ask({R"({"cmd":"quit"})"});
  wait_child(win.child, 20);
  const std::string mapped = win.out();
  EXPECT_TRUE(has(mapped, "[cyc input] controller mappings: 1 from the bundled database, 1 of the player's\n"))
      << mapped;
  EXPECT_TRUE(has(mapped, "[cyc input] controller 0: Player pad (" + guid + ")\n")) << mapped;
  EXPECT_FALSE(has(mapped, "generic layout")) << mapped;
}

// ---- Window input replay

TEST(WindowInput, ReplaysTheScriptIntoTheWindow) {
  PadWindow win("window_input", CYC_PADPROBE_CART);
  ASSERT_TRUE(write_file(win.w.dir + "/in.txt", "10 A+start\n20 2:b\n30 -\n40 1:up right\n"));
  start_hidden(win, {"--window-input", win.w.dir + "/in.txt"});
  ASSERT_GE(win.wait_frame(60), 60) << win.out();
  const ProbeRam ram = win.ram();
  for (long f = 1; f < 60; f++) {
    EXPECT_EQ(ram.pad1_of_frame(f), held_at({{10, 0x90}, {30, 0x00}, {40, 0x09}}, f)) << "pad 1, frame " << f;
    EXPECT_EQ(ram.pad2_of_frame(f), held_at({{20, 0x40}}, f)) << "pad 2, frame " << f;
  }
  EXPECT_TRUE(has(win.out(), "input: 4 steps, 0 disk events from " + win.w.dir + "/in.txt\n")) << win.out();

  ProgramRun r = run_window(win.w.exe, {win.cart, "--window-input", win.w.dir + "/none.txt", "--exit-after", "5"},
                            DUMMY, win.w.dir, 60);
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(has(r.err, "cannot read " + win.w.dir + "/none.txt\n")) << r.err;
  EXPECT_FALSE(has(r.out, "[cyc input]")) << r.out;
}

// ---- Light gun

TEST(Zapper, AimTriggerAndLightFromTheServer) {
  PadWindow win("zapper_tcp", CYC_PADPROBE_CART);
  start_hidden(win, {"--zapper-port", "2"});
  ASSERT_GE(win.wait_frame(5), 5);
  // Each change, then what the probe read from $4017 over the following frames.
  const struct {
    const char *request, *reply;
    uint8_t reads;
  } steps[] = {
      {R"({"cmd":"zapper","x":50,"y":60})",
       "\"port\":2,\"aim\":[50,60],\"trigger\":false,\"light\":false,\"mouse\":false,\"mouse_enabled\":true,"
       "\"crosshair\":true,\"picture_width\":256,\"native_origin\":0}",
       0x01},
      {R"({"cmd":"zapper","trigger":true})", "\"aim\":[50,60],\"trigger\":true,", 0x03},
      {R"({"cmd":"zapper","x":300})", "\"aim\":[-1,-1],\"trigger\":true,", 0x02},
      {R"({"cmd":"zapper","x":200,"y":200,"trigger":false})", "\"aim\":[200,200],\"trigger\":false,", 0x01},
      // Select turns the probe's backdrop black: aimed at the screen, the gun sees no light.
      {R"({"cmd":"action","name":"select","frames":36000})", "{\"id\":1,\"ok\":true}", 0x00},
      {R"({"cmd":"zapper","trigger":true})", "\"trigger\":true,\"light\":false,", 0x02},
      // Back to the mouse, which is not over the window: off the screen, trigger released.
      {R"({"cmd":"zapper","mouse":true})", "\"mouse\":true,", 0x00},
  };
  for (const auto &s : steps) {
    const std::string reply = win.ask({s.request})[0];
    EXPECT_TRUE(has(reply, s.reply)) << s.request << " -> " << reply;
    win.wait_frames(12);
    EXPECT_EQ(win.ram().recent_gun(8), std::vector<uint8_t>(8, s.reads)) << s.request;
  }
  EXPECT_TRUE(has(win.ask({R"({"cmd":"zapper","x":40,"y":100,"mouse":false})"})[0],
                  "\"aim\":[40,100],\"trigger\":false,\"light\":false,\"mouse\":false,"));
}

// The window's presented picture (a ui screenshot) and its size.
bool window_shot(PadWindow &win, const std::string &name, int *w, int *h, std::vector<uint32_t> *px) {
  const std::string path = win.w.dir + "/" + name;
  win.ask({"{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"" + path + "\"}"});
  return read_png_rgb(path, w, h, px);
}

TEST(Zapper, WindowPointsMapOntoTheLetterboxedPicture) {
  PadWindow win("zapper_points", CYC_PADPROBE_CART);
  start_hidden(win, {"--zapper-port", "1"});
  ASSERT_GE(win.wait_frame(3), 3);
  // Scale 3: the picture fills the 768x720 window.
  EXPECT_TRUE(has(win.ask({R"({"cmd":"zapper","window_x":384,"window_y":360})"})[0], "\"aim\":[128,120]"));
  EXPECT_TRUE(has(win.ask({R"({"cmd":"zapper","window_x":767,"window_y":719})"})[0], "\"aim\":[255,239]"));
  ASSERT_EQ(win.ask({R"({"cmd":"window_size","w":1000,"h":720})"})[0], "{\"id\":1,\"ok\":true}");
  win.wait_frames(3);
  // 1000 wide: the picture, still 3x, starts 116 pixels in; the margins are off the screen.
  const struct {
    int wx, wy, x, y;
  } points[] = {{116, 0, 0, 0}, {146, 183, 10, 61}, {115, 360, -1, -1}, {884, 360, -1, -1}, {883, 719, 255, 239}};
  for (const auto &p : points) {
    const std::string reply = win.ask({"{\"cmd\":\"zapper\",\"window_x\":" + std::to_string(p.wx) +
                                       ",\"window_y\":" + std::to_string(p.wy) + "}"})[0];
    EXPECT_TRUE(has(reply, "\"aim\":[" + std::to_string(p.x) + "," + std::to_string(p.y) + "]"))
        << p.wx << "," << p.wy << " -> " << reply;
  }

  // A 16:9 picture (426 wide, the console's 256 from x 85) in its fitted 852x480 window at 2x: the
  // margin is off the screen, and the crosshair of a server aim sits after the margin.
  ASSERT_TRUE(has(win.ask({R"({"cmd":"video","mode":"16:9"})"})[0], "\"mode\":\"16:9\""));
  win.wait_frames(3);
  const std::string margin = win.ask({R"({"cmd":"zapper","window_x":10,"window_y":300})"})[0];
  EXPECT_TRUE(has(margin, "\"aim\":[-1,-1],\"trigger\":false,") &&
              has(margin, "\"picture_width\":426,\"native_origin\":85}"))
      << margin;
  EXPECT_TRUE(has(win.ask({R"({"cmd":"zapper","window_x":200,"window_y":300})"})[0], "\"aim\":[15,150]"));
  win.ask({R"({"cmd":"zapper","x":10,"y":100})"});
  win.wait_frames(2);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(window_shot(win, "wide.png", &w, &h, &px));
  ASSERT_EQ(w * 10000 + h, 852 * 10000 + 480);
  EXPECT_EQ(px[(size_t)(2 * 100) * (size_t)w + 2 * 95], 0xFFFFFFu) << "crosshair centre at picture x 85 + 10";
  EXPECT_EQ(px[(size_t)(2 * 100) * (size_t)w + 2 * 90], 0x000000u) << "its border";
}

TEST(Zapper, CrosshairOnThePresentedPicture) {
  PadWindow win("zapper_crosshair", CYC_PADPROBE_CART);
  start_hidden(win, {"--zapper-port", "2"});
  ASSERT_GE(win.wait_frame(3), 3);
  win.ask({R"({"cmd":"zapper","x":50,"y":60})"});
  win.wait_frames(2);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(window_shot(win, "cross.png", &w, &h, &px));
  ASSERT_EQ(w * 10000 + h, 768 * 10000 + 720) << "scale 3";
  // The centre of picture pixel (x, y) in the 3x window.
  auto at = [&](int x, int y) { return px[(size_t)(3 * y + 1) * (size_t)w + (size_t)(3 * x + 1)]; };
  const uint32_t backdrop = at(10, 10), black = 0x000000, white = 0xFFFFFF;
  ASSERT_NE(backdrop, black);
  ASSERT_NE(backdrop, white);
  const struct {
    int x, y;
    uint32_t colour;
  } pixels[] = {{50, 60, white},   {46, 60, white},    {54, 60, white},    {50, 56, white},    {50, 64, white},
                {45, 60, black},   {55, 60, black},    {50, 55, black},    {50, 65, black},    {49, 59, black},
                {51, 61, black},   {44, 60, backdrop}, {56, 60, backdrop}, {50, 54, backdrop}, {50, 66, backdrop},
                {52, 58, backdrop}, {48, 62, backdrop}};
  for (const auto &p : pixels) EXPECT_EQ(at(p.x, p.y), p.colour) << std::hex << "picture pixel " << std::dec << p.x << "," << p.y;

  // Off the screen: no crosshair at all.
  win.ask({R"({"cmd":"zapper","x":-1,"y":-1})"});
  win.wait_frames(2);
  ASSERT_TRUE(window_shot(win, "none.png", &w, &h, &px));
  for (const auto &p : pixels) EXPECT_EQ(at(p.x, p.y), backdrop) << "picture pixel " << p.x << "," << p.y;
  win.ask({R"({"cmd":"quit"})"});
  wait_child(win.child, 20);

  // Switched off in the settings: the gun aims, nothing is drawn.
  ASSERT_TRUE(write_file(win.w.dir + "/config.ini", "[Zapper]\nCrosshair = 0\n"));
  start_hidden(win, {"--zapper-port", "2"});
  ASSERT_GE(win.wait_frame(3), 3);
  EXPECT_TRUE(has(win.ask({R"({"cmd":"zapper","x":50,"y":60})"})[0], "\"crosshair\":false"));
  win.wait_frames(2);
  ASSERT_TRUE(window_shot(win, "off.png", &w, &h, &px));
  EXPECT_EQ(at(50, 60), backdrop);
  EXPECT_EQ(at(45, 60), backdrop);
}

}  // namespace
