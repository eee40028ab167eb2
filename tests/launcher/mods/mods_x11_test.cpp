// The Mods page walked in a real launcher window on Xvfb, driven by ZIZ_SCRIPT, over the mods test
// host (tests/launcher/mods_host) and its fake mod service, with a stand-in zenity answering the
// pickers in turn and a stand-in xdg-open recording what it is asked to open. Two journeys:
//   features: switching on a feature that needs two files (one chosen, one cancelled), PLAY refused
//   by the check (answer 2), the folder chosen, a feature whose check throws, PLAY refused with the
//   thrown text, "Disable all" rolled back, an integer option snapped, and PLAY with a commit needed
//   (answer 0) that runs on the worker and then plays;
//   links and search: the installed packages, a file: author link shown and never opened, a web
//   link opened after the question, the search, and PLAY with the mods ready (answer 1) at once.
// Where to click comes from the in-process harness walking the same descriptor with the same fonts,
// running the frame loop's idle preparation check as the window does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/shell/platform.h"
#include "mods_host/mods_host.h"
#include "run_program.h"
#include "shot_png.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

// The centre of an item in window pixels at a pixel scale.
std::string at(const kui::LoggedItem &i, float scale) {
  return std::to_string(int((i.min.x + i.max.x) / 2 * scale)) + "," +
         std::to_string(int((i.min.y + i.max.y) / 2 * scale));
}

uint32_t rgb(const LauncherThemeColor &c) {
  return uint32_t(c.r * 255 + 0.5f) << 16 | uint32_t(c.g * 255 + 0.5f) << 8 | uint32_t(c.b * 255 + 0.5f);
}

int count_near(const Png &p, uint32_t colour, int tolerance) {
  int n = 0;
  for (uint32_t px : p.px) n += distance(px, colour) <= tolerance;
  return n;
}

// Pixels near a colour inside a box given in logical units (the shot may be at a pixel scale).
int count_in(const Png &p, uint32_t colour, int tolerance, int x0, int y0, int x1, int y1) {
  const int s = p.w / 1100;
  int n = 0;
  for (int y = y0 * s; y < y1 * s && y < p.h; y++)
    for (int x = x0 * s; x < x1 * s && x < p.w; x++) n += distance(p.at(x, y), colour) <= tolerance;
  return n;
}

int changed(const Png &a, const Png &b) {
  int n = 0;
  for (size_t i = 0; i < a.px.size() && i < b.px.size(); i++) n += distance(a.px[i], b.px[i]) > 40;
  return n;
}

// The stand-in desktop tools, in bin/ under a folder: zenity answers the lines of `answers` in turn
// (CANCEL: the user cancelled); xdg-open logs its arguments.
void desktop_tools(const std::string &dir, const std::vector<std::string> &answers) {
  std::string a;
  for (const std::string &s : answers) a += s + "\n";
  mkdir((dir + "/bin").c_str(), 0755);
  ASSERT_TRUE(write_file(dir + "/answers", a));
  ASSERT_TRUE(write_file(dir + "/bin/zenity",
                         "#!/bin/sh\ncase \"$1\" in --warning) exit 0;; esac\na=$(/usr/bin/head -n 1 '" + dir +
                             "/answers')\n/bin/sed -i 1d '" + dir + "/answers'\n" +
                             "[ -z \"$a\" ] && exit 1\n[ \"$a\" = CANCEL ] && exit 1\nprintf '%s\\n' \"$a\"\n"));
  ASSERT_TRUE(write_file(dir + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" + dir + "/open.log'\n"));
  chmod((dir + "/bin/zenity").c_str(), 0755);
  chmod((dir + "/bin/xdg-open").c_str(), 0755);
}

LauncherTexture picture_size(const std::string &name, uint32_t id) {
  std::string dir = CYC_PROGRAM;
  dir = dir.substr(0, dir.find_last_of('/')) + "/assets/img/";
  int w = 0, h = 0;
  uint8_t *px = launcher_image_load_rgba((dir + name).c_str(), &w, &h);
  launcher_image_free(px);
  return px ? LauncherTexture{id, w, h} : LauncherTexture{};
}

// The in-process walk: each step finds an item in the last frame, clicks it in the harness and
// writes the same click into the script.
struct Walk {
  UiHarness ui;
  LauncherModel &m;
  float scale = 1;
  std::string script = "wait:12;";
  // The header's pictures as the frame loop loads them, so that the page lies at the window's heights.
  explicit Walk(LauncherModel &model) : m(model) {
    kui::g_boxart = picture_size("boxart.tga", 1);
    const LauncherSystemProfile *p = m.profile;
    kui::g_brand = !p || !p->brand_image ? picture_size("brand_mark.tga", 2)
                   : p->brand_image[0]   ? picture_size(p->brand_image, 2)
                                         : LauncherTexture{};
    passes(12);
  }
  ~Walk() { kui::g_boxart = kui::g_brand = LauncherTexture{}; }
  void passes(int n) {
    for (int i = 0; i < n; i++) {
      ui.frames(m, 1);
      if (!m.exit_request && !ImGui::IsAnyItemActive() &&
          !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        kui::idle_preparation_check(&m);
      if (ui.commit.job.requested || kui::commit_job_running()) {
        ui.frames(m, 1);
        ui.finish_commit(m);
      }
    }
  }
  bool click(const std::string &label, const char *kind = nullptr) {
    const kui::LoggedItem *i = ui.find(label, kind);
    EXPECT_NE(i, nullptr) << label;
    if (!i) return false;
    const std::string pos = at(*i, scale);
    script += "click:" + pos + ";wait:8;";
    ui.click_at((i->min.x + i->max.x) / 2, (i->min.y + i->max.y) / 2, &m);
    passes(8);
    return true;
  }
  void text(const char *t) {
    script += std::string("text:") + t + ";wait:4;";
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
    ui.send(e, &m);
    passes(4);
  }
  void shot(const std::string &path) { script += "shot:" + path + ";"; }
};

struct ModsWindow : ::testing::Test {
  Desktop desk;
  WindowDir w = window_dir("mods_window", CYC_MODS_HOST);
  std::string scratch = make_temp_dir("mods_layout");
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  LauncherTheme th{};
  void SetUp() override {
    SKIP_WITHOUT_X11_TOOLS();
    launcher_theme_by_name(&th, "test");
    std::string assets = CYC_PROGRAM;
    assets = assets.substr(0, assets.find_last_of('/')) + "/assets";
    ASSERT_EQ(symlink(assets.c_str(), (w.dir + "/assets").c_str()), 0);
    ASSERT_TRUE(desk.x.start("2400x1900x24"));
  }
  void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
  ProgramRun run(const std::string &script, const std::string &rom, float scale = 1) {
    std::vector<std::string> e = desk.env();
    if (scale != 1) e.push_back("ZIZ_FORCE_SCALE=" + std::to_string(int(scale)));
    e.push_back("ZIZ_SCRIPT=" + script);
    e.push_back("PATH=" + w.dir + "/bin:/usr/bin:/bin");
    return run_window(w.exe, {rom}, e, w.dir, 300);
  }
  std::string shot(const std::string &name) const { return w.dir + "/" + name + ".png"; }
  // The same files in the layout folder and the window's folder.
  void files(const std::string &root) {
    ASSERT_TRUE(write_file(root + "/game.bin", std::string(4096, 'g')));
    ASSERT_TRUE(write_file(root + "/score.zip", "zip"));
    mkdir((root + "/samples").c_str(), 0755);
  }
};

TEST_F(ModsWindow, FeaturesFilesChecksAndTheCommitBeforePlay) {
  files(scratch);
  files(w.dir);
  std::string script;
  {
    desktop_tools(scratch, {scratch + "/score.zip", "CANCEL", scratch + "/samples"});
    setenv("PATH", (scratch + "/bin:/usr/bin:/bin").c_str(), 1);
    static LauncherGameInfo info;
    static FakeModService svc;
    mods_host_descriptor(info, svc);
    static LauncherModel m;
    InFolder in(scratch);
    launcher_model_init(&m, nullptr, &info, (scratch + "/game.bin").c_str());
    Walk walk(m);
    EXPECT_EQ(svc.count("commit:"), 1) << "the idle check (answer 0) committed at start";
    ASSERT_TRUE(walk.click("Mods", "button"));
    walk.shot(shot("features"));
    const kui::LoggedItem *field = walk.ui.find("Sprite scale", "input");
    ASSERT_NE(field, nullptr);
    const int fx = int(field->min.x + 30), fy = int((field->min.y + field->max.y) / 2);
    walk.script += "click:" + std::to_string(fx) + "," + std::to_string(fy) + ";wait:6;";
    walk.ui.click_at(float(fx), float(fy), &m);
    walk.passes(6);
    walk.text("57");
    walk.script += "click:900,700;wait:6;";
    walk.ui.click_at(900, 700, &m);
    walk.passes(6);
    EXPECT_STREQ(svc.feature("hd_sprites")->options[0].rec.value, "50") << "57 snapped onto a step of 10";
    ASSERT_TRUE(walk.click("Orchestral soundtrack=off", "switch"));
    ASSERT_TRUE(walk.click("PLAY"));
    EXPECT_STREQ(m.mod_status, "Orchestral soundtrack needs Sample folder.");
    walk.shot(shot("check2"));
    ASSERT_TRUE(walk.click("Orchestral soundtrack\nOrchestral Score"));
    ASSERT_TRUE(walk.click("Select folder", "button"));
    ASSERT_TRUE(walk.click("Legacy HUD=off", "switch"));
    ASSERT_TRUE(walk.click("PLAY"));
    EXPECT_STREQ(m.mod_status, "Legacy HUD cannot be checked: its script is missing");
    walk.shot(shot("thrown"));
    ASSERT_TRUE(walk.click("Disable all", "button"));
    EXPECT_STREQ(m.mod_status, "Fast text is locked while a save is open.");
    walk.shot(shot("rollback"));
    ASSERT_TRUE(walk.click("Legacy HUD=on", "switch"));
    ASSERT_TRUE(walk.click("PLAY"));
    EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_PLAY) << m.mod_status;
    // At start, after the option and after the folder (idle checks), at PLAY: a check that found a
    // problem holds the idle check back only until PLAY checks again.
    EXPECT_EQ(svc.count("commit:"), 4);
    script = walk.script + "wait:200;quit";
  }
  setenv("PATH", old_path.c_str(), 1);
  desktop_tools(w.dir, {w.dir + "/score.zip", "CANCEL", w.dir + "/samples"});
  const std::string rom = w.dir + "/game.bin";
  ProgramRun r = run(script, rom);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string &o = r.out;
  EXPECT_NE(o.find("result=0\n"), std::string::npos) << "PLAY ended the launcher\n" << o;
  // The calls that changed something and the checks, in the order the person's clicks made them.
  const std::string img = "check:" + rom + "\n";
  const std::vector<std::string> order = {
      "call=" + img + "call=commit:" + rom + "\n",  // idle check at start: 0, committed
      "call=set_feature_option:hires/hd_sprites:scale=50\n",
      "call=" + img + "call=commit:" + rom + "\n",  // idle again: the option changed the stamp
      "call=set_feature_enabled:music/soundtrack=1\ncall=set_resource:music/soundtrack:archive=" + w.dir +
          "/score.zip\n",
      "call=" + img,  // PLAY: 2 (the folder is missing)
      "call=set_resource:music/soundtrack:samples=" + w.dir + "/samples\n",
      "call=" + img + "call=commit:" + rom + "\n",  // idle: 0, committed
      "call=set_feature_enabled:music/legacy_hud=1\n",
      "call=" + img,  // PLAY: thrown
      "call=set_feature_enabled:hires/hd_sprites=0\ncall=set_feature_enabled:music/soundtrack=0\n"
      "call=set_feature_enabled:music/legacy_hud=0\ncall=set_feature_enabled:hires/fast_text=0\n"
      "call=set_feature_enabled:music/legacy_hud=1\ncall=set_feature_enabled:music/soundtrack=1\n"
      "call=set_feature_enabled:hires/hd_sprites=1\n",
      "call=set_feature_enabled:music/legacy_hud=0\n",
      "call=" + img + "call=commit:" + rom + "\n",  // PLAY: 0, the commit on the worker, then play
  };
  size_t pos = 0;
  for (const std::string &step : order) {
    const size_t at_step = o.find(step, pos);
    ASSERT_NE(at_step, std::string::npos) << "missing after offset " << pos << ":\n" << step << "\nin\n" << o;
    pos = at_step + step.size();
  }
  EXPECT_NE(o.find("committed=1\n"), std::string::npos) << o;
  EXPECT_NE(o.find("feature=legacy_hud:0\n"), std::string::npos) << o;
  EXPECT_NE(o.find("resource=soundtrack:samples=" + w.dir + "/samples\n"), std::string::npos) << o;
  EXPECT_EQ(read_file_bytes(w.dir + "/answers"), "") << "every picker answer was taken";

  // The refusals are on screen: the status line in the warning colour over the features page.
  Png features, check2, thrown, rollback;
  ASSERT_TRUE(features.load(shot("features")));
  ASSERT_TRUE(check2.load(shot("check2")));
  ASSERT_TRUE(thrown.load(shot("thrown")));
  ASSERT_TRUE(rollback.load(shot("rollback")));
  ASSERT_EQ(features.w, 1100);
  const uint32_t warn = rgb(th.warning);
  EXPECT_GT(count_near(features, warn, 30), 50) << "the failed package's message";
  // The status line under the header row (where the list begins while there is none).
  EXPECT_LT(count_in(features, warn, 40, 20, 350, 240, 376), 5);
  for (const Png *p : {&check2, &thrown, &rollback}) EXPECT_GT(count_in(*p, warn, 40, 20, 350, 240, 376), 40);
  EXPECT_GT(changed(features, check2), 1500);
  EXPECT_GT(changed(check2, thrown), 500);
}

struct ModsWindowAtScale : ModsWindow, ::testing::WithParamInterface<int> {};

TEST_P(ModsWindowAtScale, LinksSearchAndPlayWithTheModsReady) {
  const float scale = float(GetParam());
  files(scratch);
  files(w.dir);
  std::string script;
  {
    desktop_tools(scratch, {});
    setenv("PATH", (scratch + "/bin:/usr/bin:/bin").c_str(), 1);
    static LauncherGameInfo info;
    static FakeModService svc;
    mods_host_descriptor(info, svc);
    static LauncherModel m;
    InFolder in(scratch);
    launcher_model_init(&m, nullptr, &info, (scratch + "/game.bin").c_str());
    Walk walk(m);
    walk.scale = scale;
    ASSERT_TRUE(walk.click("Mods", "button"));
    ASSERT_TRUE(walk.click("Installed packages"));
    walk.shot(shot("packages"));
    ASSERT_TRUE(walk.click("Ana Ruiz", "link"));
    walk.shot(shot("refused"));
    ASSERT_TRUE(walk.click("Close", "button"));
    ASSERT_TRUE(walk.click("Bo Chen", "link"));
    walk.shot(shot("asked"));
    ASSERT_TRUE(walk.click("Open", "button"));
    ASSERT_TRUE(walk.click("Features"));
    ASSERT_TRUE(walk.click("mod_search", "input"));
    walk.text("sound");
    walk.shot(shot("search"));
    EXPECT_EQ(walk.ui.labels("switch"), (std::vector<std::string>{"Orchestral soundtrack=off"}));
    ASSERT_TRUE(walk.click("PLAY"));
    EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_PLAY) << m.mod_status;
    script = walk.script + "wait:60;quit";
  }
  setenv("PATH", old_path.c_str(), 1);
  desktop_tools(w.dir, {});
  const std::string rom = w.dir + "/game.bin";
  ProgramRun r = run(script, rom, scale);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("result=0\n"), std::string::npos) << r.out;
  // Committed once at start; PLAY's check answered 1 and played without a second commit.
  const std::string img = "call=check:" + rom + "\n";
  const size_t first = r.out.find(img + "call=commit:" + rom + "\n");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(img, first + img.size()), std::string::npos) << r.out;
  size_t commits = 0;
  for (size_t p = r.out.find("call=commit:"); p != std::string::npos; p = r.out.find("call=commit:", p + 1)) commits++;
  EXPECT_EQ(commits, 1u) << r.out;
  EXPECT_EQ(r.out.find("call=set_"), std::string::npos) << "nothing changed" << r.out;
  // Only the web link reached the opener, as its one argument.
  for (int i = 0; i < 3000 && !file_exists(w.dir + "/open.log"); i++) usleep(20000);  // a minute
  EXPECT_EQ(read_file_bytes(w.dir + "/open.log"), "1:https://bo.example.org/\n");

  Png packages, refused, asked, search;
  ASSERT_TRUE(packages.load(shot("packages")));
  ASSERT_TRUE(refused.load(shot("refused")));
  ASSERT_TRUE(asked.load(shot("asked")));
  ASSERT_TRUE(search.load(shot("search")));
  ASSERT_EQ(packages.w, int(1100 * scale));
  EXPECT_GT(changed(packages, refused), 2000) << "the question is shown";
  EXPECT_GT(changed(refused, asked), 300) << "another address, and an Open button";
  // The address stands in the question in the link colour, and the page behind it is dimmed.
  const uint32_t link = rgb(th.accent_text);
  EXPECT_GT(count_in(asked, link, 40, 300, 430, 800, 462), 30);
  EXPECT_GT(count_in(refused, link, 40, 300, 440, 800, 500), 30);
  EXPECT_LT(count_near(refused, link, 30), count_near(packages, link, 30) / 2);
  EXPECT_GT(changed(packages, search), 2000);
}

// At pixel scale 1 and at ZIZ_FORCE_SCALE=2, where every click lands at twice the logical position.
INSTANTIATE_TEST_SUITE_P(Scales, ModsWindowAtScale, ::testing::Values(1, 2));

}  // namespace
