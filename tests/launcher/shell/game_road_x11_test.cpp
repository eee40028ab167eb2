// The game road as a person meets it, in a real window on Xvfb driven by ZIZ_SCRIPT, started with
// no image: a stand-in zenity on PATH that answers the probe cartridge (and one that cancels), and
// no dialog program at all, where the built-in browser opens and an image is chosen by a typed name
// and then by a click. The verdict's tick or cross and PLAY are checked at the script's PNG shots,
// PLAY starts the game, and rom.cfg then names the verified image. The verified road runs the
// test program built with the probe cartridge's digest; the game page (a toggle and a choice that
// reach config.ini) and a disk image's BIOS notice run the program itself. Where to click comes
// from the in-process harness laying out the same screens over the descriptor the bridge builds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/digest.h"
#include "bridge/bridge_nes.h"
#include "bridge/bridge_seams.h"
#include "host/launcher_call.h"
#include "host/settings.h"
#include "launcher/screens/pick_requests.h"
#include "probe_cart.h"
#include "runtime/extras_table.h"
#include "shot_png.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

uint32_t rgb(const LauncherThemeColor &c) {
  return uint32_t(c.r * 255 + 0.5f) << 16 | uint32_t(c.g * 255 + 0.5f) << 8 | uint32_t(c.b * 255 + 0.5f);
}
struct Rect {
  ImVec2 min, max;
  ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};
// Pixels within a rectangle near a colour.
int count_near(const Png &p, const Rect &r, uint32_t colour, int tolerance = 40) {
  int n = 0;
  for (int y = int(r.min.y); y < int(r.max.y) && y < p.h; y++)
    for (int x = int(r.min.x); x < int(r.max.x) && x < p.w; x++) n += distance(p.at(x, y), colour) <= tolerance;
  return n;
}
int count_changed(const Png &a, const Png &b, const Rect &r) {
  int n = 0;
  for (int y = int(r.min.y); y < int(r.max.y) && y < a.h; y++)
    for (int x = int(r.min.x); x < int(r.max.x) && x < a.w; x++) n += distance(a.at(x, y), b.at(x, y)) > 24;
  return n;
}

std::string at(const ImVec2 &p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

// ---- Where things are: the harness over the descriptor the bridge hands to its window driver

// A picture's size from its TGA header, as a texture the harness lays out (nothing is drawn).
LauncherTexture picture(const char *name) {
  std::string path = CYC_PROGRAM;
  path = path.substr(0, path.find_last_of('/')) + "/assets/img/" + name;
  const std::string h = read_file_bytes(path);
  if (h.size() < 18) return LauncherTexture{};
  auto u16 = [&](size_t i) { return int(uint8_t(h[i])) | int(uint8_t(h[i + 1])) << 8; };
  return LauncherTexture{1, u16(12), u16(14)};
}

std::function<void(const LauncherGameInfo *, LauncherSettings *, const char *)> g_layout;
int layout_driver(const char *, LauncherSettings *settings, const LauncherGameInfo *info, const char *,
                  const char *rom_path, char *, int) {
  g_layout(info, settings, rom_path);
  return KELM_RUN_QUIT;
}
void with_bridge_descriptor(const std::string &config, const char *image,
                            const std::function<void(LauncherModel &)> &body) {
  g_layout = [&](const LauncherGameInfo *info, LauncherSettings *settings, const char *rom) {
    static LauncherModel m;
    m = LauncherModel{};
    launcher_model_init(&m, settings, info, rom);
    // The pictures the program shows beside it, which size the header and the game panel.
    kui::g_boxart = picture("boxart.tga");
    kui::g_brand = m.profile && m.profile->brand_image ? picture(m.profile->brand_image) : picture("brand_mark.tga");
    body(m);
    kui::g_boxart = kui::g_brand = LauncherTexture{};
  };
  cyc_ui_window_driver = layout_driver;
  CycSettings s{};
  cyc_settings_default(&s);
  CycFdsBiosSources none{nullptr, nullptr, nullptr, 0};
  char *path = image ? strdup(image) : nullptr;
  const char *dot = image ? std::strrchr(image, '.') : nullptr;
  cyc_ui_launcher(&s, config.c_str(), cyc_host_extras(), &path, dot && std::strcmp(dot, ".fds") == 0, &none, nullptr);
  std::free(path);
  cyc_ui_window_driver = nullptr;
}

Rect rect(const kui::LoggedItem *i) { return i ? Rect{i->min, i->max} : Rect{}; }
Rect mark() {
  for (const char *kind : {"mark_ok", "mark_bad"})
    for (const kui::LoggedItem &i : kui::log_items())
      if (i.kind == kind && i.min.y < 700) return rect(&i);
  return Rect{};
}

struct GameRoadX11 : ::testing::Test {
  Desktop desk;
  std::string dir = make_temp_dir("game_road_x11");
  std::string games = dir + "/games", work = dir + "/work", bin = dir + "/bin";
  std::string good = games + "/good.nes", other = games + "/other.NES";
  LauncherTheme theme{};
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  void SetUp() override {
    SKIP_WITHOUT_X11_TOOLS();
    launcher_theme_by_name(&theme, "nes");
    for (const std::string &d : {games, work, bin}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    const std::string cart = probe_cart_image();
    ASSERT_TRUE(write_file(good, cart));
    std::string unverified = cart;
    unverified[100] ^= 0x55;
    ASSERT_TRUE(write_file(other, unverified));
    // In the working folder, a verified image under the typed name: it must not be the one taken.
    ASSERT_TRUE(write_file(work + "/other.NES", cart));
    ASSERT_TRUE(desk.x.start("1400x1100x24"));
    // The in-process launcher gets the PATH and HOME the program gets (no dialog program unless
    // the test puts one), so a zenity installed on this machine changes nothing it draws.
    setenv("PATH", bin.c_str(), 1);
    setenv("HOME", games.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path.c_str(), 1);
    setenv("HOME", old_home.c_str(), 1);
  }
  // The program (or the verified test program) in a folder of its own beside its pictures and fonts.
  WindowDir program(const char *exe) {
    WindowDir w;
    w.dir = dir;
    w.exe = dir + "/stratovane";
    EXPECT_TRUE(write_file(w.exe, read_file_bytes(exe)));
    chmod(w.exe.c_str(), 0755);
    std::string assets = CYC_PROGRAM;
    assets = assets.substr(0, assets.find_last_of('/')) + "/assets";
    if (access((dir + "/assets").c_str(), F_OK) != 0) {
      EXPECT_EQ(symlink(assets.c_str(), (dir + "/assets").c_str()), 0);
    }
    return w;
  }
  void zenity(const std::string &answer, int code) {
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + dir +
                               "/log\"\nprintf '%s\\n' '" + answer + "'\nexit " + std::to_string(code) + "\n";
    ASSERT_TRUE(write_file(bin + "/zenity", script));
    chmod((bin + "/zenity").c_str(), 0755);
  }
  ProgramRun run(const WindowDir &w, const std::string &script, std::vector<std::string> args,
                 std::vector<std::string> extra = {}) {
    std::vector<std::string> e = desk.env();
    e.push_back("TAVREL_NO_LAUNCHER=");
    e.push_back("PATH=" + bin);
    e.push_back("HOME=" + games);
    e.push_back("ZIZ_SCRIPT=" + script);
    for (const std::string &x : extra) e.push_back(x);
    return run_window(w.exe, args, e, work, 300);
  }
  std::string shot(const std::string &name) const { return dir + "/" + name + ".png"; }
  bool play_enabled(const Png &p, const Rect &play) const {
    return distance(p.at(int(play.min.x + 12), int(play.min.y + 5)), rgb(theme.accent)) <= 40;
  }
};

// The layout of the home page before and after an image is chosen, and of the browser.
struct HomeLayout {
  Rect browse, play, mark_none, mark_good, mark_other, use, row_good;
};
HomeLayout home_layout(const std::string &config, const std::string &games, const std::string &good,
                       const std::string &other) {
  HomeLayout l;
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("PATH", (games + "/none").c_str(), 1);  // no dialog: the browser opens
  setenv("HOME", games.c_str(), 1);
  with_bridge_descriptor(config, nullptr, [&](LauncherModel &m) {
    UiHarness ui;
    ui.frames(m, 3);
    l.browse = rect(ui.find("Browse For ROM"));
    l.play = rect(ui.find("PLAY"));
    l.mark_none = mark();
    ui.click("Browse For ROM", &m);
    ui.frames(m, 4);
    l.use = rect(ui.find("Use selected file"));
    l.row_good = rect(ui.find("good.nes"));
    kui::builtin_picker_finish(nullptr);
    for (const std::string *p : {&good, &other}) {
      launcher_model_set_rom(&m, p->c_str());
      ui.frames(m, 3);
      (p == &good ? l.mark_good : l.mark_other) = mark();
    }
  });
  setenv("PATH", old_path.c_str(), 1);
  setenv("HOME", old_home.c_str(), 1);
  return l;
}

TEST_F(GameRoadX11, TheFixtureDigestIsTheProbeCartridgesAndOnlyTheTestProgramHasIt) {
  const std::string cart = probe_cart_image();
  uint8_t d[32];
  kelmui_sha256_compute(cart.data() + 16, cart.size() - 16, d);
  char hex[65];
  for (int i = 0; i < 32; i++) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  EXPECT_STREQ(CYC_FIXTURE_SHA256, hex) << "set CYC_TEST_FIXTURE_SHA256 to the probe cartridge's digest";
  EXPECT_EQ(read_file_bytes(CYC_PROGRAM).find(CYC_FIXTURE_SHA256), std::string::npos);
  EXPECT_NE(read_file_bytes(CYC_VERIFIED_PROGRAM).find(CYC_FIXTURE_SHA256), std::string::npos);
}

TEST_F(GameRoadX11, DesktopDialogAnswersThenPlayRemembersTheImage) {
  WindowDir w = program(CYC_VERIFIED_PROGRAM);
  const HomeLayout l = home_layout(dir + "/config.ini", games, good, other);
  const uint32_t ok = rgb(theme.success), bad = rgb(theme.warning);

  // A cancel: nothing chosen, PLAY stays off, nothing remembered.
  zenity("", 1);
  ProgramRun c = run(w, "wait:6;click:" + at(l.browse.centre()) + ";wait:8;shot:" + shot("cancel") + ";quit", {});
  ASSERT_EQ(c.code, 0) << c.err;
  Png cancel;
  ASSERT_TRUE(cancel.load(shot("cancel"))) << c.err;
  EXPECT_GT(count_near(cancel, l.mark_none, bad), 3) << "the cross of No ROM loaded";
  EXPECT_FALSE(play_enabled(cancel, l.play));
  EXPECT_NE(read_file_bytes(dir + "/log").find("--file-selection"), std::string::npos);
  EXPECT_EQ(access((dir + "/rom.cfg").c_str(), F_OK), -1);

  // The dialog answers the cartridge: verified, PLAY starts the game, rom.cfg names it.
  unlink((dir + "/log").c_str());
  zenity(good, 0);
  ProgramRun r = run(w, "wait:6;shot:" + shot("before") + ";click:" + at(l.browse.centre()) + ";wait:8;shot:" +
                            shot("after") + ";click:" + at(l.play.centre()) + ";wait:30",
                     {"--exit-after", "60"});
  ASSERT_EQ(r.code, 0) << r.err;
  Png before, after;
  ASSERT_TRUE(before.load(shot("before")) && after.load(shot("after"))) << r.err;
  EXPECT_GT(count_near(before, l.mark_none, bad), 3);
  EXPECT_FALSE(play_enabled(before, l.play));
  EXPECT_GT(count_near(after, l.mark_good, ok), 3) << "the tick of ROM verified";
  EXPECT_TRUE(play_enabled(after, l.play));
  EXPECT_NE(r.out.find("ppu:"), std::string::npos) << "PLAY started the game";
  const std::string log = read_file_bytes(dir + "/log");
  EXPECT_NE(log.find("--title=Select ROM"), std::string::npos) << log;
  EXPECT_NE(log.find("--file-filter=NES or Famicom Disk System image (.nes, .fds, .qd) | *.[nN][eE][sS] "
                     "*.[fF][dD][sS] *.[qQ][dD]\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(read_file_bytes(dir + "/rom.cfg"), good + "\n");
}

TEST_F(GameRoadX11, NoDialogProgramTheBuiltInBrowserByTypingAndClicking) {
  WindowDir w = program(CYC_VERIFIED_PROGRAM);
  const HomeLayout l = home_layout(dir + "/config.ini", games, good, other);
  ASSERT_GT(l.row_good.max.x, 0);
  const uint32_t ok = rgb(theme.success), bad = rgb(theme.warning);
  // Typed: a bare name, which is the file in the folder shown (not the working folder's
  // verified copy); then clicked: the verified image. PLAY then starts the game.
  const std::string script = "wait:6;click:" + at(l.browse.centre()) + ";wait:8;shot:" + shot("browser") +
                             ";text:other.NES;wait:4;click:" + at(l.use.centre()) + ";wait:8;shot:" + shot("typed") +
                             ";click:" + at(l.browse.centre()) + ";wait:8;click:" + at(l.row_good.centre()) +
                             ";wait:4;click:" + at(l.use.centre()) + ";wait:8;shot:" + shot("clicked") +
                             ";click:" + at(l.play.centre()) + ";wait:30";
  ProgramRun r = run(w, script, {"--exit-after", "60"});
  ASSERT_EQ(r.code, 0) << r.err;
  Png browser, typed, clicked;
  ASSERT_TRUE(browser.load(shot("browser")) && typed.load(shot("typed")) && clicked.load(shot("clicked"))) << r.err;
  // The browser is up: its confirm button covers the panel, and it is gone afterwards.
  EXPECT_GT(count_changed(browser, typed, l.use), 50);
  EXPECT_GT(count_near(typed, l.mark_other, bad), 3) << "ROM not recognized: the shown folder's file";
  EXPECT_FALSE(play_enabled(typed, l.play));
  EXPECT_GT(count_near(clicked, l.mark_good, ok), 3) << "ROM verified";
  EXPECT_TRUE(play_enabled(clicked, l.play));
  EXPECT_NE(r.out.find("ppu:"), std::string::npos) << "PLAY started the game";
  EXPECT_EQ(read_file_bytes(dir + "/rom.cfg"), good + "\n");
}

TEST_F(GameRoadX11, GamePageRowsReachConfigIni) {
  WindowDir w = program(CYC_PROGRAM);
  Rect game, mute, start, mission3;
  with_bridge_descriptor(dir + "/config.ini", good.c_str(), [&](LauncherModel &m) {
    UiHarness ui;
    ui.frames(m, 3);
    game = rect(ui.find("Game"));
    launcher_model_set_view(&m, LAUNCHER_VIEW_GAME);
    ui.frames(m, 4);
    mute = rect(ui.find("Mute pulse 1", "checkbox"));
    start = rect(ui.find("Start at mission", "combo"));
    ui.click("Start at mission", &m);
    ui.frames(m, 4);
    mission3 = rect(ui.find("Mission 3"));
  });
  ASSERT_GT(mission3.max.x, 0) << "the choice list opened in the harness";
  const std::string script = "wait:6;click:" + at(game.centre()) + ";wait:6;shot:" + shot("page") + ";click:" +
                             at(mute.centre()) + ";wait:4;click:" + at(start.centre()) + ";wait:6;click:" +
                             at(mission3.centre()) + ";wait:6;shot:" + shot("changed") + ";quit";
  ProgramRun r = run(w, script, {good});
  ASSERT_EQ(r.code, 0) << r.err;
  Png page, changed;
  ASSERT_TRUE(page.load(shot("page")) && changed.load(shot("changed"))) << r.err;
  Rect box{mute.min, ImVec2(mute.min.x + (mute.max.y - mute.min.y), mute.max.y)};
  EXPECT_GT(count_changed(page, changed, box), 10) << "the tick in Mute pulse 1";
  const std::string config = read_file_bytes(dir + "/config.ini");
  EXPECT_NE(config.find("MutePulse1 = 1"), std::string::npos) << config;
  EXPECT_NE(config.find("StartMission = 3"), std::string::npos) << config;
}

TEST_F(GameRoadX11, DiskImageShowsItsVerdictAndTheBiosNotice) {
  WindowDir w = program(CYC_PROGRAM);
  const std::string disk = games + "/game.fds";
  std::string image = std::string("FDS\x1A\x01", 5) + std::string(11, '\0');
  std::string side(65500, '\0');
  side.replace(0, 15, "\x01*NINTENDO-HVC*", 15);
  ASSERT_TRUE(write_file(disk, image + side));
  Rect notice, verdict;
  bool shown = false;
  with_bridge_descriptor(dir + "/config.ini", disk.c_str(), [&](LauncherModel &m) {
    UiHarness ui;
    ui.frames(m, 3);
    notice = rect(ui.find("FDS BIOS required"));
    verdict = rect(ui.find("Disk not recognized"));
    shown = ui.drawn("Select it in Settings > System.") && ui.drawn("Browse For Disk");
  });
  ASSERT_TRUE(shown) << "the harness shows the disk's notice";
  ProgramRun r = run(w, "wait:6;shot:" + shot("disk") + ";quit", {disk});
  ASSERT_EQ(r.code, 0) << r.err;
  Png p;
  ASSERT_TRUE(p.load(shot("disk"))) << r.err;
  EXPECT_GT(count_near(p, notice, rgb(theme.warning), 60), 20) << "FDS BIOS required, in the warning colour";
  EXPECT_GT(count_near(p, verdict, rgb(theme.warning), 60), 20) << "Disk not recognized";
}

}  // namespace
