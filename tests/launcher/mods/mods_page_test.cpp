// The Mods page in process over the fake mod service (the NES host offers no mods): the feature list
// by groups and search, switches and "Disable all" with its roll-back, the files a feature needs and
// the walk over the missing required ones through a stand-in zenity, option widgets (integers snap
// onto their steps), the installed packages view, and links from manifests: only http and https
// open, always after the address was shown, through a stand-in xdg-open; folders only as file URLs
// the launcher built.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_mods.h"
#include "launcher/mods/mod_screens.h"
#include "run_program.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"

namespace {

bool contains(const std::vector<std::string> &v, const std::string &s) {
  for (const std::string &x : v)
    if (x == s) return true;
  return false;
}

// The calls that change something, in order.
std::vector<std::string> changes(FakeModService &svc) {
  std::vector<std::string> out;
  for (const std::string &c : svc.calls())
    if (c.rfind("set_", 0) == 0 || c.rfind("install", 0) == 0 || c.rfind("remove", 0) == 0 ||
        c.rfind("select_", 0) == 0)
      out.push_back(c);
  return out;
}

struct ModsPage : ::testing::Test {
  std::string dir = make_temp_dir("mods_page");
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  TestHost host;
  FakeModService svc;
  LauncherModel *m = nullptr;

  void SetUp() override { fake_mods_demo(svc); }
  void TearDown() override { setenv("PATH", old_path.c_str(), 1); }

  LauncherModel &open(bool packages = false) {
    host.info.mods = svc.install();
    m = &host.init(nullptr);
    launcher_model_set_view(m, LAUNCHER_VIEW_MODS);
    m->mod_show_packages = packages;
    return *m;
  }
  // A stand-in zenity that logs its arguments and answers the next line of `answers` (CANCEL: the
  // user cancelled), and a stand-in xdg-open that logs its one argument. Nothing else is on PATH.
  void desktop(const std::vector<std::string> &answers, bool with_opener = true) {
    std::string a;
    for (const std::string &s : answers) a += s + "\n";
    ASSERT_TRUE(write_file(dir + "/answers", a));
    mkdir((dir + "/bin").c_str(), 0755);
    unlink((dir + "/zenity.log").c_str());
    const std::string zen = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + dir +
                            "/zenity.log'\necho --- >> '" + dir + "/zenity.log'\n" +
                            "case \"$1\" in --warning) exit 0;; esac\n" + "a=$(/usr/bin/head -n 1 '" + dir +
                            "/answers')\n/bin/sed -i 1d '" + dir + "/answers'\n" +
                            "[ -z \"$a\" ] && exit 1\n[ \"$a\" = CANCEL ] && exit 1\nprintf '%s\\n' \"$a\"\n";
    ASSERT_TRUE(write_file(dir + "/bin/zenity", zen)) << "";
    chmod((dir + "/bin/zenity").c_str(), 0755);
    if (with_opener) {
      ASSERT_TRUE(write_file(dir + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" + dir + "/open.log'\n"));
      chmod((dir + "/bin/xdg-open").c_str(), 0755);
    }
    setenv("PATH", (dir + "/bin").c_str(), 1);
  }
  std::string opened() {
    for (int i = 0; i < 6000 && !file_exists(dir + "/open.log"); i++) usleep(10000);  // a minute
    usleep(20000);
    return read_file_bytes(dir + "/open.log");
  }
  std::string file(const std::string &name) {
    EXPECT_TRUE(write_file(dir + "/" + name, "data"));
    return dir + "/" + name;
  }
  std::string folder(const std::string &name) {
    mkdir((dir + "/" + name).c_str(), 0755);
    return dir + "/" + name;
  }
  static void type(UiHarness &ui, LauncherModel &m, const char *text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    ui.send(e, &m);
  }
  // Frames until the queued input has all reached Dear ImGui (one change per key a frame).
  static void settle(UiHarness &ui, LauncherModel &m) {
    for (int i = 0; i < 200 && kui::input_pending(); i++) ui.frames(m, 1);
    ui.frames(m, 2);
  }
  static bool click(UiHarness &ui, LauncherModel &m, const std::string &label, const char *kind = nullptr) {
    const kui::LoggedItem *i = ui.find(label, kind);
    if (!i) return false;
    ui.click_at((i->min.x + i->max.x) / 2, (i->min.y + i->max.y) / 2, &m);
    ui.frames(m, 3);
    return true;
  }
};

using V = std::vector<std::string>;

TEST_F(ModsPage, FeaturesUnderGroupHeadingsAndSearch) {
  LauncherModel &m = open();
  UiHarness ui;
  ui.frames(m, 3);
  // The empty group sorts first, as "General"; the concealed, enabled developer instrument is
  // listed because this table does not hide concealed features.
  EXPECT_EQ(ui.labels("header"),
            (std::vector<std::string>{"1 mod package could not be loaded", "General", "Audio", "Developer", "Graphics"}));
  EXPECT_TRUE(ui.drawn("manifest: missing id")) << "the failed package's message, shown at first";
  EXPECT_TRUE(ui.drawn("mods/old.dunmod"));
  EXPECT_TRUE(ui.drawn("Fast text\nhires")) << "no package title: the id, no version";
  EXPECT_TRUE(ui.drawn("HD sprites\nHD Sprites  1.2.0"));
  EXPECT_TRUE(ui.drawn("Install .dunmod")) << "the default extension";
  // The selection (index 0) is listed: its detail is shown.
  EXPECT_TRUE(ui.drawn("From HD Sprites 1.2.0"));

  // A closed group opens again while a search is set; the search reaches the maturity word.
  ASSERT_TRUE(click(ui, m, "Graphics", "header"));
  EXPECT_FALSE(ui.drawn("HD sprites\nHD Sprites  1.2.0"));
  std::snprintf(m.mod_search, sizeof m.mod_search, "SPRITES");
  ui.frames(m, 2);
  EXPECT_EQ(ui.labels("header"), (V{"1 mod package could not be loaded", "Graphics"}));
  EXPECT_TRUE(ui.drawn("HD sprites\nHD Sprites  1.2.0"));
  std::snprintf(m.mod_search, sizeof m.mod_search, "experimental");
  ui.frames(m, 2);
  EXPECT_TRUE(ui.drawn("Fast text\nhires"));
  std::snprintf(m.mod_search, sizeof m.mod_search, "nothing like it");
  ui.frames(m, 2);
  EXPECT_TRUE(ui.drawn("No matching features."));
  EXPECT_TRUE(ui.drawn("From HD Sprites 1.2.0")) << "the selection stays while it is listed";

  // Hiding concealed features removes the instrument, and a selection on it moves to the first
  // item of the sorted list.
  svc.hide_concealed = 1;
  LauncherModel &h = open();
  h.mod_feature_selected = 4;
  ui.frames(h, 3);
  EXPECT_FALSE(contains(ui.labels("header"), "Developer"));
  EXPECT_EQ(h.mod_feature_selected, 3) << "Fast text, under General, comes first";
  svc.features.clear();
  ui.frames(h, 2);
  EXPECT_TRUE(ui.drawn("No mod features installed."));
  EXPECT_TRUE(ui.drawn("Install or select a feature to configure it."));
  EXPECT_EQ(h.mod_feature_selected, 0);
}

TEST_F(ModsPage, SwitchesAndDisableAllWithItsRollBack) {
  LauncherModel &m = open();
  UiHarness ui;
  ui.frames(m, 3);
  ASSERT_TRUE(click(ui, m, "Legacy HUD=off", "switch"));
  EXPECT_TRUE(svc.feature("legacy_hud")->rec.enabled);
  EXPECT_TRUE(ui.drawn("Legacy HUD=on"));

  // Fast text refuses: HD sprites and Legacy HUD, already off, go back on, the last first, and the
  // refusal's own text stays although the roll-back calls succeeded.
  svc.clear_log();
  ASSERT_TRUE(click(ui, m, "Disable all", "button"));
  EXPECT_EQ(changes(svc), (V{"set_feature_enabled:hires/hd_sprites=0", "set_feature_enabled:music/legacy_hud=0",
                                        "set_feature_enabled:hires/fast_text=0",
                                        "set_feature_enabled:music/legacy_hud=1",
                                        "set_feature_enabled:hires/hd_sprites=1"}));
  EXPECT_STREQ(m.mod_status, "Fast text is locked while a save is open.");
  EXPECT_TRUE(svc.feature("hd_sprites")->rec.enabled && svc.feature("legacy_hud")->rec.enabled);

  // Without the refusal everything goes off, the concealed instrument too while the table shows it...
  svc.feature("legacy_hud")->rec.enabled = 0;  // host order: hd, (sound, legacy off), fast, debug
  svc.feature("fast_text")->refuse_switch.clear();
  ui.frames(m, 2);
  svc.clear_log();
  ASSERT_TRUE(click(ui, m, "Disable all", "button"));
  EXPECT_EQ(changes(svc), (V{"set_feature_enabled:hires/hd_sprites=0", "set_feature_enabled:hires/fast_text=0",
                                        "set_feature_enabled:hires/debug_overlay=0"}));
  EXPECT_STREQ(m.mod_status, "All mod features disabled. Changes apply on PLAY.");
  // ...and is left alone while the table hides concealed features.
  svc.hide_concealed = 1;
  svc.feature("hd_sprites")->rec.enabled = svc.feature("debug_overlay")->rec.enabled = 1;
  LauncherModel &h = open();
  ui.frames(h, 3);
  svc.clear_log();
  ASSERT_TRUE(click(ui, h, "Disable all", "button"));
  EXPECT_EQ(changes(svc), (V{"set_feature_enabled:hires/hd_sprites=0"}));
  EXPECT_TRUE(svc.feature("debug_overlay")->rec.enabled);
  // A feature the host cannot read stops it before anything changes.
  svc.feature("hd_sprites")->rec.enabled = 1;
  svc.missing = {"last_error"};
  host.info.mods = svc.install();
  KelmLauncherCModCallbacks broken = svc.table;
  broken.get_feature = [](void *u, int32_t i, KelmLauncherCModFeature *out) -> int32_t {
    return i == 3 ? 0 : static_cast<FakeModService *>(u)->table.get_feature(u, i, out);
  };
  h.mods = &broken;
  svc.clear_log();
  ASSERT_TRUE(click(ui, h, "Disable all", "button"));
  EXPECT_TRUE(changes(svc).empty());
  EXPECT_STREQ(h.mod_status, "The mod operation failed.");
}

TEST_F(ModsPage, SwitchingOnPromptsForTheMissingRequiredFiles) {
  const std::string zip = file("score.zip"), ogg = file("score.ogg"), samples = folder("samples");
  desktop({zip, "CANCEL"});
  LauncherModel &m = open();
  UiHarness ui(1100, 1300);  // the whole detail in view
  ui.frames(m, 3);
  ASSERT_TRUE(click(ui, m, "Orchestral soundtrack=off", "switch"));
  // The archive (patterns split at ",", the empty piece dropped) was accepted, so the folder picker
  // followed; cancelling it ends the walk with its label.
  EXPECT_EQ(changes(svc), (V{"set_feature_enabled:music/soundtrack=1",
                                        "set_resource:music/soundtrack:archive=" + zip}));
  const std::string zlog = read_file_bytes(dir + "/zenity.log");
  EXPECT_NE(zlog.find("--title=Soundtrack archive\n"), std::string::npos) << zlog;
  EXPECT_NE(zlog.find("*.zip *.ogg"), std::string::npos) << zlog;
  EXPECT_NE(zlog.find("--title=Sample folder\n"), std::string::npos) << zlog;
  EXPECT_NE(zlog.find("--directory"), std::string::npos) << zlog;
  EXPECT_STREQ(m.mod_status, "Sample folder not selected. Select it under Files before PLAY.");

  // The detail shows the files: the chosen one by its last part, the missing folder to select, the
  // optional cover without a selection; the host's finding under Validation.
  m.mod_feature_selected = 1;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("Files"));
  EXPECT_TRUE(ui.drawn("score.zip"));
  EXPECT_TRUE(ui.drawn("Change file"));
  EXPECT_TRUE(ui.drawn("Select folder"));
  EXPECT_TRUE(ui.drawn("Cover art (optional)"));
  EXPECT_TRUE(ui.drawn("The archive must hold 24 tracks."));
  EXPECT_TRUE(ui.drawn("Resource: archive"));

  // A folder picked with its button, then opened as a file URL the launcher built.
  desktop({samples});
  ASSERT_TRUE(click(ui, m, "Select folder", "button"));
  EXPECT_STREQ(m.mod_status, "Sample folder verified. Changes apply on PLAY.");
  ASSERT_TRUE(click(ui, m, "Open folder", "button"));
  EXPECT_STREQ(m.mod_status, "Sample folder opened.");
  EXPECT_EQ(opened(), "1:file://" + samples + "\n");

  // A file the host refuses ends a walk with the host's text and opens no further picker.
  svc.feature("soundtrack")->rec.enabled = 0;
  for (FakeModResource &r : svc.feature("soundtrack")->resources) r.rec.path[0] = 0;
  desktop({ogg, samples});
  ui.frames(m, 2);
  svc.clear_log();
  ASSERT_TRUE(click(ui, m, "Orchestral soundtrack=off", "switch"));
  EXPECT_STREQ(m.mod_status, "Soundtrack archive: not a .zip file.");
  EXPECT_EQ(svc.count("set_resource"), 1);
  EXPECT_EQ(read_file_bytes(dir + "/answers"), samples + "\n") << "the folder picker never opened";

  // A kind spelt "Directory" is a file; an optional file with a path can be cleared.
  FAKE_MOD_SET(svc.feature("soundtrack")->resources[2].rec.kind, "Directory");
  const std::string cover = file("cover.png");
  desktop({cover});
  ui.frames(m, 2);
  const kui::LoggedItem *pick = nullptr;
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.kind == "button" && i.label == "Select file") pick = &i;  // the last one: the cover's
  ASSERT_NE(pick, nullptr);
  ui.click_at((pick->min.x + pick->max.x) / 2, (pick->min.y + pick->max.y) / 2, &m);
  ui.frames(m, 3);
  const std::string clog = read_file_bytes(dir + "/zenity.log");
  EXPECT_NE(clog.find("--title=Cover art\n"), std::string::npos) << clog;
  EXPECT_EQ(clog.find("--directory"), std::string::npos) << clog;
  EXPECT_STREQ(m.mod_status, "Cover art verified. Changes apply on PLAY.");
  ASSERT_TRUE(click(ui, m, "Clear selection", "button"));
  EXPECT_STREQ(m.mod_status, "Cover art selection cleared. Changes apply on PLAY.");
  EXPECT_EQ(svc.feature("soundtrack")->resources[2].rec.path[0], 0);
}

TEST_F(ModsPage, IntegerOptionsSnapOntoTheirSteps) {
  struct Read {
    const char *text;
    int64_t min, want;
  } reads[] = {{"57", 0, 57},    {"", 5, 0},        {"abc", 5, 5},  {"12x", -3, -3},
               {"-8", -10, -8}, {"99999999999999999999", 1, 1}, {"-9223372036854775808", 0, INT64_MIN}};
  for (const Read &r : reads) EXPECT_EQ(kui::mod_integer_read(r.text, r.min), r.want) << r.text;
  struct Snap {
    int64_t v, min, max, step, want;
  } snaps[] = {{57, 0, 100, 10, 50},  {-5, 0, 100, 10, 0},   {250, 0, 100, 10, 100}, {7, 3, 20, 4, 7},
               {8, 3, 20, 4, 7},      {5, 0, 10, 0, 5},      {5, 0, 10, -2, 5},      {99, 0, 95, 10, 90},
               {INT64_MAX, INT64_MIN, INT64_MAX, 10, INT64_MAX - 5}, {4, 9, 2, 1, 9}};
  for (const Snap &s : snaps)
    EXPECT_EQ(kui::mod_integer_snap(s.v, s.min, s.max, s.step), s.want) << s.v << " " << s.min << ".." << s.max;

  // Typed values are stored when the field is left, snapped; typing alone stores nothing.
  LauncherModel &m = open();
  UiHarness ui;
  ui.frames(m, 3);
  struct Typed {
    const char *text, *stored;
  } typed[] = {{"57", "50"}, {"-5", "0"}, {"250", "100"}};
  for (const Typed &t : typed) {
    svc.clear_log();
    const kui::LoggedItem *f = ui.find("Sprite scale", "input");
    ASSERT_NE(f, nullptr);
    const float x = f->min.x + 30, y = (f->min.y + f->max.y) / 2;
    ui.click_at(x, y, &m);
    settle(ui, m);
    ui.key(SDL_SCANCODE_END, &m);
    for (int i = 0; i < 6; i++) ui.key(SDL_SCANCODE_BACKSPACE, &m);
    type(ui, m, t.text);
    settle(ui, m);
    EXPECT_EQ(svc.count("set_feature_option"), 0) << "typing alone stores nothing";
    ui.click_at(900, 700, &m);  // somewhere else: the field is left
    settle(ui, m);
    EXPECT_EQ(changes(svc), (V{std::string("set_feature_option:hires/hd_sprites:scale=") + t.stored}))
        << t.text;
  }
  // The step button stores at once, from the stored 100 down by one step.
  svc.clear_log();
  const kui::LoggedItem *f = ui.find("Sprite scale", "input");
  ASSERT_NE(f, nullptr);
  const float h = f->max.y - f->min.y;
  ui.click_at(f->max.x - h * 1.5f - 4, (f->min.y + f->max.y) / 2, &m);  // "-" sits before "+"
  ui.frames(m, 3);
  EXPECT_EQ(changes(svc), (V{"set_feature_option:hires/hd_sprites:scale=90"}));

  // A boolean in another letter case is unticked, and ticking stores "true"; the choice shows its
  // label and stores the value picked.
  FAKE_MOD_SET(svc.feature("hd_sprites")->options[1].rec.value, "TRUE");
  ui.frames(m, 2);
  svc.clear_log();
  ASSERT_TRUE(click(ui, m, "Smooth edges", "checkbox"));
  EXPECT_EQ(changes(svc), (V{"set_feature_option:hires/hd_sprites:smooth=true"}));
  EXPECT_TRUE(ui.drawn("Palette=Warm"));
  EXPECT_TRUE(ui.drawn("Colour")) << "the option's group heading";
  // A text option: an idle field shows the stored value; typing alone stores nothing, leaving stores.
  svc.feature("hd_sprites")->options.push_back(fake_mod_option("motto", "Motto", 3, "hello"));
  ui.frames(m, 2);
  const kui::LoggedItem *motto = ui.find("Motto", "input");
  ASSERT_NE(motto, nullptr);
  ui.click_at(motto->min.x + 20, (motto->min.y + motto->max.y) / 2, &m);
  settle(ui, m);
  ui.key(SDL_SCANCODE_END, &m);
  type(ui, m, "!");
  settle(ui, m);
  svc.clear_log();
  FAKE_MOD_SET(svc.feature("hd_sprites")->options[3].rec.value, "changed meanwhile");
  ui.frames(m, 2);
  EXPECT_TRUE(changes(svc).empty()) << "typing alone stores nothing";
  ui.click_at(900, 700, &m);
  settle(ui, m);
  EXPECT_EQ(changes(svc), (V{"set_feature_option:hires/hd_sprites:motto=hello!"})) << "the edit, not the host's new text";
  // A read-only option is drawn disabled and never stored.
  svc.feature("hd_sprites")->options[1].rec.read_only = 1;
  ui.frames(m, 2);
  EXPECT_FALSE(ui.find("Smooth edges", "checkbox")->enabled);
  svc.clear_log();
  ASSERT_TRUE(click(ui, m, "Smooth edges", "checkbox"));
  EXPECT_TRUE(changes(svc).empty());
}

TEST_F(ModsPage, CameraFeatureLeadsToTheControllerPage) {
  svc.feature("hd_sprites")->rec.camera_bindings = 1;
  LauncherModel &m = open();
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("3D camera controls"));
  ASSERT_TRUE(click(ui, m, "Review Camera Bindings", "button"));
  EXPECT_EQ(m.view, LAUNCHER_VIEW_CONTROLLER);
  EXPECT_EQ(m.config_player, 0);
  svc.feature("hd_sprites")->rec.enabled = 0;
  launcher_model_set_view(&m, LAUNCHER_VIEW_MODS);
  ui.frames(m, 3);
  EXPECT_FALSE(ui.drawn("Review Camera Bindings"));
  EXPECT_TRUE(ui.drawn("Enable this feature to expose its camera bindings on the Controller page."));
}

TEST_F(ModsPage, LinksOpenOnlyWebAddressesAndOnlyAfterShowingThem) {
  struct Case {
    const char *url;
    bool ok;
  } cases[] = {{"https://example.org/x", true}, {"HTTP://example.org", true}, {"http://h", true},
               {"file:///usr/bin/xcalc", false}, {"steam://run/1234", false}, {"javascript:alert(1)", false},
               {"https:example.org", false},     {"https:///etc", false},     {"http//x", false},
               {"", false},                      {"mailto:a@b.c", false},     {" https://x", false}};
  for (const Case &c : cases) EXPECT_EQ(kui::mod_web_link_allowed(c.url), c.ok) << c.url;
  std::string err;
  desktop({});
  EXPECT_FALSE(kui::mod_open_web_link("file:///usr/bin/xcalc", &err));
  EXPECT_EQ(err, "only web addresses (http, https) are opened.");

  LauncherModel &m = open(true);
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("Ana Ruiz"));
  EXPECT_TRUE(ui.drawn(" and ")) << "the joining word stays plain text";
  // The author line's first name links to a local program: it is shown, never opened.
  ASSERT_TRUE(click(ui, m, "Ana Ruiz", "link"));
  EXPECT_TRUE(ui.drawn("This address is not a web link (http or https), so it is not opened:"));
  EXPECT_TRUE(ui.drawn("file:///usr/bin/xcalc"));
  EXPECT_FALSE(ui.drawn("Open"));
  ASSERT_TRUE(click(ui, m, "Close", "button"));
  EXPECT_FALSE(ui.drawn("file:///usr/bin/xcalc"));
  // The second name opens its web address after the question, as the opener's one argument.
  ASSERT_TRUE(click(ui, m, "Bo Chen", "link"));
  EXPECT_TRUE(ui.drawn("https://bo.example.org/"));
  EXPECT_FALSE(file_exists(dir + "/open.log")) << "nothing opened before the answer";
  ASSERT_TRUE(click(ui, m, "Open", "button"));
  EXPECT_EQ(opened(), "1:https://bo.example.org/\n");
  EXPECT_FALSE(ui.drawn("https://bo.example.org/"));
  // No opener on the desktop: said in the question, which stays open.
  unlink((dir + "/bin/xdg-open").c_str());
  ASSERT_TRUE(click(ui, m, "Project page", "link"));
  ASSERT_TRUE(click(ui, m, "Open", "button"));
  EXPECT_TRUE(ui.drawn("Could not open the link: no desktop opener (xdg-open) is available."));
  ASSERT_TRUE(click(ui, m, "Cancel", "button"));
  // Another package's custom-scheme source link is refused the same way.
  m.mod_package_selected = 1;
  ui.frames(m, 3);
  ASSERT_TRUE(click(ui, m, "Score sources", "link"));
  EXPECT_TRUE(ui.drawn("steam://run/1234"));
  EXPECT_FALSE(ui.drawn("Open"));

  // The author pieces: the earliest name wins, not the array order; links without a url are text.
  KelmLauncherCModAuthorLink links[3] = {};
  FAKE_MOD_SET(links[0].name, "Bo");
  FAKE_MOD_SET(links[0].url, "https://b");
  FAKE_MOD_SET(links[1].name, "Ana");
  FAKE_MOD_SET(links[1].url, "https://a");
  FAKE_MOD_SET(links[2].name, "Cy");
  const std::vector<kui::ModAuthorPiece> p = kui::mod_author_pieces("Ana, Bo and Cy", links, 3);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].text + "|" + p[0].url, "Ana|https://a");
  EXPECT_EQ(p[1].text + "|" + p[1].url, ", |");
  EXPECT_EQ(p[2].text + "|" + p[2].url, "Bo|https://b");
  EXPECT_EQ(p[3].text + "|" + p[3].url, " and Cy|");
}

TEST_F(ModsPage, FolderUrlsAreBuiltByTheLauncher) {
  struct Case {
    const char *path, *url;
  } cases[] = {
      {"/home/ana/My Mods", "file:///home/ana/My%20Mods"},
      {"C:\\Games\\My Mods", "file:///C:/Games/My%20Mods"},
      {"//server/share/mods", "file://server/share/mods"},
      {"/a/./b/../c", "file:///a/c"},
      {"/mods/caf\xc3\xa9#1?x", "file:///mods/caf%C3%A9%231%3Fx"},
      {"/a:b/~x_y-z.w", "file:///a%3Ab/~x_y-z.w"},
      {"", "file:///"},
  };
  for (const Case &c : cases) EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;
  std::string url, err;
  EXPECT_FALSE(launcher_directory_url(nullptr, &url, &err));
  EXPECT_EQ(err, "No folder selected.");
  EXPECT_FALSE(launcher_directory_url(file("plain.txt").c_str(), &url, &err));
  EXPECT_EQ(err, "The selected folder does not exist.");
  EXPECT_EQ(url, "");
  EXPECT_FALSE(launcher_directory_url((dir + "/gone").c_str(), &url, &err));
  EXPECT_EQ(err, "The selected folder does not exist.");
  folder("rel dir");
  {
    InFolder in(dir);
    EXPECT_TRUE(launcher_directory_url("rel dir", &url, &err)) << err;
    EXPECT_EQ(url, "file://" + dir + "/rel%20dir");
  }
  // Opening a folder that went away says why; nothing is started.
  desktop({});
  EXPECT_FALSE(kui::mod_open_folder((dir + "/gone").c_str(), &err));
  EXPECT_EQ(err, "The selected folder does not exist.");
  EXPECT_FALSE(file_exists(dir + "/open.log"));
}

TEST_F(ModsPage, InstalledPackagesWithoutTheFeatureSlots) {
  svc.missing = {"get_feature_option"};
  FakeModPackage &hires = *svc.package("hires");
  hires.options.push_back(fake_mod_option("speed", "Scroll speed", 3, "fast", "Motion"));
  hires.options.push_back(fake_mod_option("tint", "Tint", 0, "false", ""));
  LauncherModel &m = open();
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_FALSE(ui.drawn("Features")) << "no radio buttons without the feature slots";
  EXPECT_EQ(m.mod_show_packages, 1);
  EXPECT_TRUE(ui.drawn("HD Sprites\n1.2.0  [enabled]"));
  EXPECT_TRUE(ui.drawn("License: CC-BY-4.0"));
  EXPECT_TRUE(ui.drawn("version=1.2.0")) << "two versions: the version combo";
  // Options under their headings: an empty group after a named one is "General".
  const std::vector<std::string> texts = ui.labels("text");
  EXPECT_TRUE(contains(texts, "Motion"));
  EXPECT_TRUE(contains(texts, "General"));
  ASSERT_TRUE(click(ui, m, "Enabled", "checkbox"));
  EXPECT_EQ(changes(svc), (V{"set_package_enabled:hires=0"}));
  EXPECT_TRUE(ui.drawn("HD Sprites\n1.2.0  [disabled]"));

  // A search that matches an option shows only that option, and the package only when it matches
  // itself.
  std::snprintf(m.mod_search, sizeof m.mod_search, "tint");
  ui.frames(m, 2);
  EXPECT_TRUE(ui.drawn("No matching packages."));
  EXPECT_TRUE(ui.drawn("Tint")) << "the detail of the current package still filters its options";
  EXPECT_FALSE(ui.drawn("Scroll speed"));
  m.mod_search[0] = 0;

  // Removing: the current index goes down by one, and stays at 0.
  for (int start : {1, 0}) {
    fake_mods_demo(svc);
    svc.package("hires")->rec.removable = 1;
    LauncherModel &r = open(true);
    r.mod_package_selected = start;
    ui.frames(r, 3);
    ASSERT_TRUE(click(ui, r, "Remove", "button")) << start;
    const std::string title = start ? "Orchestral Score 0.9.1" : "HD Sprites 1.2.0";
    EXPECT_TRUE(ui.drawn("Remove " + title + " from this installation?")) << start;
    const kui::LoggedItem *last = nullptr;
    for (const kui::LoggedItem &i : kui::log_items())
      if (i.kind == "button" && i.label == "Remove") last = &i;  // the modal's
    ASSERT_NE(last, nullptr);
    ui.click_at((last->min.x + last->max.x) / 2, (last->min.y + last->max.y) / 2, &r);
    ui.frames(r, 3);
    EXPECT_EQ(r.mod_package_selected, 0) << start;
    EXPECT_EQ(svc.packages.size(), 1u);
    EXPECT_EQ(svc.count("remove_package:" + std::string(start ? "music:0.9.1" : "hires:1.2.0")), 1);
  }
}

}  // namespace

namespace {

TEST_F(ModsPage, RomPatchBlockPicksAndClearsThePatch) {
  const std::string patch = file("fix.ips");
  desktop({patch});
  host.with_rom_patch(dir + "/cache");
  LauncherModel &m = host.init(nullptr);  // no mod table: only the patch block
  launcher_model_set_view(&m, LAUNCHER_VIEW_MODS);
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("ROM PATCH"));
  EXPECT_TRUE(ui.drawn("No patch selected"));
  EXPECT_FALSE(ui.find("Clear", "button")->enabled) << "nothing to clear";
  EXPECT_FALSE(ui.drawn("Features"));
  ASSERT_TRUE(click(ui, m, "Browse...", "button"));
  const std::string zlog = read_file_bytes(dir + "/zenity.log");
  EXPECT_NE(zlog.find("--title=Select ROM patch\n"), std::string::npos) << zlog;
  EXPECT_NE(zlog.find("| *.[iI][pP][sS] *.[iI][pP][sS]32 *.[bB][pP][sS]\n"), std::string::npos) << zlog;
  EXPECT_STREQ(m.settings.rom_patch_path, patch.c_str());
  EXPECT_EQ(m.settings.rom_patch_enabled, 1);
  ASSERT_TRUE(click(ui, m, "Enable ROM patch", "checkbox"));
  EXPECT_EQ(m.settings.rom_patch_enabled, 0);
  ASSERT_TRUE(click(ui, m, "Clear", "button"));
  EXPECT_STREQ(m.settings.rom_patch_path, "");
  EXPECT_TRUE(ui.drawn("No patch selected"));
}

}  // namespace
