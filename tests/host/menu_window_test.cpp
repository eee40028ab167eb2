// The in-game menu in the real game window under SDL's dummy video driver (keys pressed by the menu
// probe program at chosen presents): it opens with its shortcut, stops frames and sound while
// open, draws over the darkened picture (checked on presented pictures), saves each change to
// config.ini at once, and the key that closes it does not reach the game.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testroms.h"
#include "window_run.h"

namespace {

struct Place {
  WindowDir w;
  std::string cart;
  explicit Place(const std::string &tag) {
    w = window_dir(tag, CYC_MENUPROBE_PROGRAM);
    cart = w.dir + "/probe.nes";
    write_file(cart, read_file_bytes(CYC_PROBE_CART));
  }
  std::string shot(int frame) const {
    char name[64];
    std::snprintf(name, sizeof name, "/shot_%05d.png", frame);
    return w.dir + name;
  }
};

std::vector<std::string> env(const std::string &script, const std::string &audio = "") {
  std::vector<std::string> e = {"SDL_VIDEODRIVER=dummy", "TAVREL_NO_LAUNCHER=1", "DISPLAY=",
                                "CYC_MENUPROBE=" + script};
  if (audio.empty()) {
    e.push_back("SDL_AUDIODRIVER=dummy");
  } else {
    e.push_back("SDL_AUDIODRIVER=disk");
    e.push_back("SDL_DISKAUDIOFILE=" + audio);
  }
  return e;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};
Picture picture(const std::string &path) {
  Picture p;
  EXPECT_TRUE(read_png_rgb(path, &p.w, &p.h, &p.px)) << path;
  return p;
}
int channel(uint32_t c, int shift) { return (int)((c >> shift) & 0xFF); }

}  // namespace

TEST(MenuWindow, OpensOverTheDarkenedPictureAndStopsFramesAndSound) {
  Place s("menu_window_open");
  const std::string audio = s.w.dir + "/audio.raw";
  // Escape (the menu shortcut) at presents 20 and 90: the menu stays open for 70 presents.
  ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "40", "--present-out", s.w.dir + "/shot.png",
                                      "--present-every", "1"},
                            env("20=Escape,90=Escape", audio), s.w.dir, 90);
  ASSERT_EQ(r.code, 0) << r.err;
  // Both lines name the same frame: no frame ran while the menu was open.
  EXPECT_NE(r.out.find("[cyc ui] f=19 menu open"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[cyc ui] f=19 menu closed"), std::string::npos) << r.out;

  Picture before = picture(s.shot(18)), menu = picture(s.shot(19)), after = picture(s.shot(20));
  ASSERT_GT(before.w, 200);
  const uint32_t game = before.at(5, 5);
  EXPECT_EQ(after.at(5, 5), game) << "the picture is back once the menu closes";
  // Outside the menu window: the picture under black at alpha 150 (it keeps 105/255 of itself).
  const uint32_t dim = menu.at(5, 5);
  for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(dim, shift), channel(game, shift) * 105 / 255, 2);
  // The menu window's own background (the nes theme's darkest colour) fills its top band.
  const uint32_t panel = menu.at(menu.w / 2, (menu.h - 672) / 2 + 10);
  EXPECT_NEAR(channel(panel, 16), 13, 3);
  EXPECT_NEAR(channel(panel, 8), 14, 3);
  EXPECT_NEAR(channel(panel, 0), 16, 3);

  // The sound: 16-bit samples at real-time pace; the open menu queues nothing, so the device
  // plays silence for about 70 presents between the tone before and after.
  std::string bytes = read_file_bytes(audio);
  const size_t n = bytes.size() / 2;
  ASSERT_GT(n, 48000u);
  size_t longest = 0, run = 0, end_of_longest = 0;
  bool tone_before = false;
  for (size_t i = 0; i < n; i++) {
    int16_t v = (int16_t)((uint8_t)bytes[2 * i] | (uint8_t)bytes[2 * i + 1] << 8);
    run = v == 0 ? run + 1 : 0;
    if (run > longest) {
      longest = run;
      end_of_longest = i;
    }
    if (v != 0 && longest < 4800) tone_before = true;
  }
  EXPECT_TRUE(tone_before);
  EXPECT_GT(longest, 48000u * 8 / 10) << "at least 0.8 s of silence while the menu is open";
  EXPECT_LT(end_of_longest + 4800, n) << "and the tone again afterwards";
}

TEST(MenuWindow, ChangesLandInConfigAtOnceAndTheClosingKeyStaysOutOfTheGame) {
  Place s("menu_window_change");
  // Open, Audio section, Volume one step down, copy config.ini while still open, back out, System,
  // then Return held for 15 presents on "Resume game" (Return is also the game's Start button);
  // at present 110 Return again with the menu closed, as a control.
  const std::string script =
      "10=Escape,15=Down,20=Down,25=Return,30=Down,35=Left,40=snap,45=BackSpace,50=Down,55=Return,"
      "60=Return+15,110=Return+6";
  ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "80", "--present-out", s.w.dir + "/shot.png",
                                      "--present-every", "1"},
                            env(script), s.w.dir, 90);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string snap = read_file_bytes(s.w.dir + "/config.ini.40");
  EXPECT_NE(snap.find("Volume = 95"), std::string::npos) << "saved while the menu was still open:\n" << snap;
  EXPECT_NE(read_file_bytes(s.w.dir + "/config.ini").find("Volume = 95"), std::string::npos);

  // The probe shows blue with nothing held and green with Start held.
  const uint32_t idle = picture(s.shot(5)).at(5, 5);
  int start_seen_after_close = 0, start_seen_later = 0;
  for (int f = 10; f <= 80; f++) {
    if (!file_exists(s.shot(f))) continue;
    Picture p = picture(s.shot(f));
    const bool held = p.at(5, 5) != idle;
    // Presents 61-75 hold Return after the menu closed at 61; frames ran from 10 on.
    if (f <= 10 + 20 && held) start_seen_after_close++;
    if (f > 10 + 40 && held) start_seen_later++;
  }
  EXPECT_EQ(start_seen_after_close, 0) << "the Return that closed the menu reached the game";
  EXPECT_GT(start_seen_later, 0) << "Return with the menu closed is the game's Start";
}

TEST(MenuWindow, TheGamesMuteRowSilencesTheWindowsSound) {
  Place s("menu_window_mute");
  const std::string audio = s.w.dir + "/audio.raw";
  // Audio section, third entry "Mute pulse 1" (the probe's tone is on pulse 1), toggled, closed.
  ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "150"},
                            env("60=Escape,65=Down,70=Down,75=Return,80=Down,85=Down,90=Return,95=Escape", audio),
                            s.w.dir, 90);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(read_file_bytes(s.w.dir + "/config.ini").find("MutePulse1 = 1"), std::string::npos);
  std::string bytes = read_file_bytes(audio);
  const size_t n = bytes.size() / 2;
  ASSERT_GT(n, 48000u * 3 / 2);
  // Peak-to-peak swing of the first second (tone) and of the last half second (muted).
  auto swing = [&](size_t from, size_t to) {
    int lo = 32767, hi = -32768;
    for (size_t i = from; i < to; i++) {
      int v = (int16_t)((uint8_t)bytes[2 * i] | (uint8_t)bytes[2 * i + 1] << 8);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return hi - lo;
  };
  const int tone = swing(4800, 48000), muted = swing(n - 24000, n);
  EXPECT_GT(tone, 1000);
  EXPECT_LT(muted, tone / 20) << "tone " << tone << ", after muting " << muted;
}
