// The game road in the in-process harness, as a person meets it: the game panel's browse button
// through a stand-in zenity on PATH (a chosen image, a cancel, a dialog that cannot run) and with
// no dialog program at all, where the built-in browser opens and a file is chosen by a click or a
// typed name; the verdict, the play gate and rom.cfg; the browser's listing, patterns, checks and
// starting folder; the panel's picture, notices and MSU-1 block; the disc verdict checklist; and
// the game page's rows reaching the extras' callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/digest.h"
#include "bridge/bridge_nes.h"
#include "host/menu_model.h"
#include "launcher/screens/pick_requests.h"
#include "probe_cart.h"
#include "run_program.h"
#include "runtime/extras_table.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"

namespace {

// The tests' probe cartridge, and a copy changed in one PRG byte (same size, another digest).
std::string cart(bool changed = false) {
  std::string img = probe_cart_image();
  if (changed) img[100] ^= 0x55;
  return img;
}

// Sets an environment variable for one test, and puts back what was there.
struct EnvVar {
  std::string name, old;
  bool had;
  EnvVar(const char *n, const char *value) : name(n) {
    const char *v = std::getenv(n);
    had = v != nullptr;
    old = v ? v : "";
    if (value) setenv(n, value, 1);
    else unsetenv(n);
  }
  ~EnvVar() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

void type(UiHarness &ui, const std::string &text, LauncherModel *m) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
  ui.send(e, m);
}

bool has_text(const UiHarness &, const std::string &label) {
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == label) return true;
  return false;
}

struct GameRoad : ::testing::Test {
  TestHost host;
  std::string dir = make_temp_dir("game_road");
  std::string games = dir + "/games";
  std::string good = games + "/good.nes", other = games + "/other.NES";
  std::string cache = dir + "/rom.cfg";
  uint8_t digest[1][32];
  EnvVar path{"PATH", nullptr};
  EnvVar home{"HOME", nullptr};
  EnvVar hint{"KELM_DISC_HINT", nullptr};
  EnvVar appimage{"KELM_APPIMAGE_PATH", nullptr};

  void SetUp() override {
    kui::g_native_picker_failed = false;
    ASSERT_EQ(mkdir(games.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((games + "/saves").c_str(), 0755), 0);
    const std::string img = cart();
    ASSERT_TRUE(write_file(good, img) && write_file(other, cart(true)) &&
                write_file(games + "/notes.txt", "x"));
    kelmui_sha256_compute(img.data() + 16, img.size() - 16, digest[0]);
    LauncherGameInfo &i = host.info;
    i.title = "Stratovane II";
    i.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    i.console_id = "nes";
    i.media_noun = "ROM";
    i.expected_sha256 = digest;
    i.expected_sha256_count = 1;
    i.rom_cache_path = cache.c_str();
    i.host_manages_input = 1;
    setenv("PATH", dir.c_str(), 1);  // no zenity until a test writes one
    setenv("HOME", games.c_str(), 1);
  }
  void TearDown() override {
    // A pick left open is replaced (its callback may point into the finished test), then closed.
    kui::open_builtin_picker(nullptr, kui::PickRequest{});
    kui::builtin_picker_finish(nullptr);
  }
  // A stand-in zenity: logs its arguments, answers `answer` with exit code `code` to a file selection.
  void zenity(const std::string &answer, int code = 0) {
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + dir +
                               "/log\"\necho --- >> \"" + dir + "/log\"\ncase \"$1\" in --warning) exit 0;; esac\n" +
                               "printf '%s\\n' '" + answer + "'\nexit " + std::to_string(code) + "\n";
    ASSERT_TRUE(write_file(dir + "/zenity", script));
    chmod((dir + "/zenity").c_str(), 0755);
  }
  std::string log() { return read_file_bytes(dir + "/log"); }
};

// ---- Both picking roads from the game panel

TEST_F(GameRoad, NativeDialogAnswersCancelsOrCannotRun) {
  struct Case {
    const char *name;
    std::string answer;
    int code;
    const char *verdict;
    bool play, builtin;
  } cases[] = {
      {"verified", good, 0, "ROM verified", true, false},
      {"not recognised", other, 0, "ROM not recognized", false, false},
      {"cancelled", good, 1, "No ROM loaded", false, false},
      {"cannot run", "", 5, "No ROM loaded", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kui::g_native_picker_failed = false;
    unlink((dir + "/log").c_str());
    zenity(c.answer, c.code);
    LauncherModel &m = host.init();
    UiHarness ui;
    ui.frames(m, 3);
    EXPECT_TRUE(has_text(ui, "No ROM loaded"));
    EXPECT_FALSE(ui.drawn("Browse For ROM (built-in)")) << "a desktop picker is there";
    ASSERT_TRUE(ui.click("Browse For ROM", &m));
    ui.frames(m, 4);
    EXPECT_TRUE(has_text(ui, c.verdict));
    EXPECT_EQ(!ui.labels("mark_ok").empty(), c.play);
    EXPECT_EQ(ui.find("PLAY")->enabled, c.play);
    EXPECT_EQ(kui::builtin_picker_open(), c.builtin);
    EXPECT_EQ(kui::g_native_picker_failed, c.builtin);
    EXPECT_EQ(ui.drawn("Browse For ROM (built-in)"), c.builtin);
    EXPECT_EQ(has_text(ui, "The desktop file picker could not run."), c.builtin);
    if (c.builtin) {
      EXPECT_TRUE(has_text(ui, "Built-in browser (no desktop file-picker service required)"));
    }
    // The dialog was asked with the profile's pattern, its label and the panel's title.
    const std::string l = log();
    EXPECT_NE(l.find("--title=Select ROM\n"), std::string::npos) << l;
    EXPECT_NE(l.find("--file-filter=NES ROM (.nes) | *.[nN][eE][sS]\n"), std::string::npos) << l;
    if (c.code == 0 && c.answer == good) {
      EXPECT_TRUE(has_text(ui, "good.nes")) << "the File row";
    }
    if (kui::builtin_picker_open()) kui::builtin_picker_finish(nullptr);
  }
}

TEST_F(GameRoad, WithoutDialogTheBuiltInBrowserChoosesByClickAndRomCfgFollows) {
  LauncherModel &m = host.init();
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "No desktop file picker (zenity/kdialog) found."));
  ASSERT_TRUE(ui.drawn("Browse For ROM (built-in)"));
  ASSERT_TRUE(ui.click("Browse For ROM", &m));
  ui.frames(m, 4);
  ASSERT_TRUE(kui::builtin_picker_open());
  EXPECT_FALSE(kui::g_native_picker_failed) << "no dialog program is not a failure";
  EXPECT_TRUE(has_text(ui, "Select ROM"));
  EXPECT_TRUE(has_text(ui, "Showing: NES ROM (.nes)"));
  // HOME is the games folder: its folder first, then the images in name order, no notes.txt.
  std::vector<std::string> rows = ui.labels("selectable");
  EXPECT_EQ(rows, (std::vector<std::string>{"[Folder] saves", "good.nes", "other.NES"}));
  ASSERT_TRUE(ui.click("good.nes", &m));
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Use selected file", &m));
  ui.frames(m, 4);
  EXPECT_FALSE(kui::builtin_picker_open());
  EXPECT_TRUE(has_text(ui, "ROM verified"));
  EXPECT_TRUE(ui.find("PLAY")->enabled);
  // The model remembers the verified image when the settings go back.
  LauncherSettings out{};
  launcher_model_commit(&m, &out);
  EXPECT_EQ(read_file_bytes(cache), good + "\n");

  // The "(built-in)" button opens the browser directly, starting at the chosen image.
  ASSERT_TRUE(ui.click("Browse For ROM (built-in)", &m));
  ui.frames(m, 4);
  ASSERT_TRUE(kui::builtin_picker_open());
  const kui::LoggedItem *sel = ui.find("good.nes");
  ASSERT_TRUE(sel);
  ASSERT_TRUE(ui.click("Cancel", &m));
  ui.frames(m, 3);
  EXPECT_FALSE(kui::builtin_picker_open());
  EXPECT_STREQ(m.rom_path, good.c_str()) << "a cancel changes nothing";
}

// Mended: a typed bare name was looked up in the working folder, not the folder the browser shows.
TEST_F(GameRoad, TypedBareNameIsTheFileInTheShownFolder) {
  const std::string elsewhere = dir + "/work";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_TRUE(write_file(elsewhere + "/decoy.nes", cart()));
  InFolder in(elsewhere);
  LauncherModel &m = host.init();
  UiHarness ui;
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Browse For ROM", &m));
  ui.frames(m, 4);
  // The name field has the focus when the browser opens: typing goes straight into it.
  type(ui, "other.NES", &m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Use selected file", &m));
  ui.frames(m, 4);
  EXPECT_STREQ(m.rom_path, other.c_str());
  EXPECT_TRUE(has_text(ui, "ROM not recognized"));

  // A name that exists only in the working folder is not taken from there.
  ASSERT_TRUE(ui.click("Browse For ROM", &m));
  ui.frames(m, 4);
  ASSERT_TRUE(ui.click("Up", &m));  // clears the name the browser started with
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("[Folder] games", &m));
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("file field", &m));
  ui.frames(m, 3);
  type(ui, "decoy.nes", &m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Use selected file", &m));
  ui.frames(m, 4);
  EXPECT_TRUE(kui::builtin_picker_open());
  EXPECT_TRUE(has_text(ui, "Select an existing file matching: NES ROM (.nes)"));
  EXPECT_STREQ(m.rom_path, other.c_str());
}

// Mended: a path too long for the model's field was cut and another file opened.
TEST_F(GameRoad, PathsLongerThanTheFieldAreRefused) {
  // Natively: the dialog's answer is refused with a warning box and counts as a cancel.
  const std::string longest = "/" + std::string(510, 'a');  // 511 bytes: fits
  const std::string too_long = "/" + std::string(200, 'b') + "/" + std::string(200, 'c') + "/" +
                               std::string(150, 'd') + ".nes";
  std::vector<std::string> got;
  for (const std::string &answer : {longest, too_long}) {
    unlink((dir + "/log").c_str());
    zenity(answer);
    kui::ui_pick_file(nullptr, "Pick", {}, nullptr, [&](const char *p) { got.push_back(p ? p : "(null)"); });
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], longest);
  EXPECT_EQ(got[1], "(null)");
  const std::string l = log();
  EXPECT_NE(l.find("--warning"), std::string::npos);
  EXPECT_NE(l.find("The chosen path is longer than 511 bytes"), std::string::npos) << l;
  EXPECT_FALSE(kui::builtin_picker_open()) << "a refusal is no failure of the dialog";

  // In the built-in browser: a real file whose path is longer than 511 bytes stays unpicked.
  std::string deep = games;
  for (const char c : {'x', 'y', 'z'}) {
    deep += "/" + std::string(180, c);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string far = deep + "/far.nes";
  ASSERT_GT(far.size(), 511u);
  ASSERT_TRUE(write_file(far, cart()));
  LauncherModel &m = host.init();
  UiHarness ui;
  kui::PickRequest r = kui::rom_pick_request(&m, "Long", nullptr, 0, nullptr, false);
  r.initial_path = far;
  int calls = 0;
  r.on_pick = [&](const char *) { calls++; };
  kui::open_builtin_picker(&m, std::move(r));
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Use selected file", &m));
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "That path is longer than 511 bytes and cannot be used."));
  EXPECT_TRUE(kui::builtin_picker_open());
  EXPECT_EQ(calls, 0);
}

// ---- The built-in browser's own rules

TEST(BuiltinBrowser, PatternsIgnoreCaseAndWholeNames) {
  struct Case {
    std::vector<std::string> patterns;
    const char *path;
    bool match;
  } cases[] = {
      {{}, "/a/anything", true},        {{"*.nes"}, "/a/GAME.NES", true},     {{"*.NES"}, "/a/game.nes", true},
      {{"*.nes"}, "/a/game.nes.bak", false}, {{"*.tar.gz"}, "/a/x.TAR.GZ", true}, {{"*"}, "/a/noext", true},
      {{"*.*"}, "/a/noext", true},      {{"README"}, "/a/readme", true},      {{"README"}, "/a/readme.txt", false},
      {{"*.fds", "*.qd"}, "/a/d.QD", true}, {{"*.nes", ""}, "/a/x.bin", true},
  };
  for (const Case &c : cases) {
    kui::PickRequest r;
    r.patterns = c.patterns;
    kui::open_builtin_picker(nullptr, std::move(r));
    EXPECT_EQ(kui::builtin_picker_matches(c.path), c.match) << c.path;
    kui::builtin_picker_finish(nullptr);
  }
}

TEST_F(GameRoad, BrowserStartsFoldersAndSavesAndChecks) {
  UiHarness ui;
  LauncherModel &m = host.init();
  std::vector<std::string> picked;
  auto pick = [&](int kind, const std::string &initial) {
    kui::PickRequest r;
    r.kind = kind;
    r.initial_path = initial;
    r.on_pick = [&](const char *p) { picked.push_back(p ? p : "(null)"); };
    kui::open_builtin_picker(nullptr, std::move(r));
    ui.frames(m, 3);
  };
  // A folder pick lists only folders and has no name field; its default title.
  pick(2, games);
  EXPECT_EQ(ui.labels("selectable"), std::vector<std::string>{"[Folder] saves"});
  EXPECT_FALSE(ui.find("file field")) << "no name field";
  EXPECT_TRUE(has_text(ui, "Select folder"));
  ASSERT_TRUE(ui.click("Use this folder", &m));
  ui.frames(m, 3);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked.back(), games);

  // Save: a bare name goes into the shown folder; an existing file needs a second press, and an
  // edit in between disarms it.
  pick(1, games);
  EXPECT_TRUE(has_text(ui, "Save file"));
  ASSERT_TRUE(ui.click("Save here", &m));
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "Type a file name to save as."));
  ASSERT_TRUE(ui.click("file field", &m));
  ui.frames(m, 3);
  type(ui, "good.nes", &m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Save here", &m));
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "That file already exists. Press Overwrite to replace it."));
  ASSERT_TRUE(ui.drawn("Overwrite"));
  ASSERT_TRUE(ui.click("file field", &m));
  ui.frames(m, 3);
  type(ui, "x", &m);  // good.nesx: an edit disarms
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("Save here"));
  ASSERT_TRUE(ui.click("Save here", &m));
  ui.frames(m, 3);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked.back(), games + "/good.nesx");

  // Opening on a file: its folder, with the file in the name field; Up and Home.
  pick(0, good);
  EXPECT_TRUE(ui.find("good.nes"));
  ASSERT_TRUE(ui.click("Up", &m));
  ui.frames(m, 3);
  EXPECT_EQ(ui.labels("selectable").front().rfind("[Folder] ", 0), 0u);
  EXPECT_TRUE(ui.drawn("[Folder] games"));
  // The folder field: the listing follows the text as it is typed; Enter checks it.
  ASSERT_TRUE(ui.click("folder field", &m));
  ui.frames(m, 3);
  type(ui, "/games", &m);
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("good.nes")) << "listed before Enter";
  type(ui, "x", &m);
  ui.key(SDL_SCANCODE_RETURN, &m);
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "That folder does not exist or cannot be opened."));
  ASSERT_TRUE(ui.click("Home", &m));
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("[Folder] saves"));
  EXPECT_FALSE(has_text(ui, "That folder does not exist or cannot be opened.")) << "navigating clears it";
  // A folder that vanishes while shown: an empty list and a status line; the browser stays usable.
  ASSERT_TRUE(ui.click("[Folder] saves", &m));
  ui.frames(m, 3);
  ASSERT_EQ(rmdir((games + "/saves").c_str()), 0);
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "Unable to open this folder."));
  EXPECT_TRUE(ui.labels("selectable").empty());
  ASSERT_TRUE(ui.click("Up", &m));
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("good.nes"));
  EXPECT_FALSE(has_text(ui, "Unable to open this folder."));
  ASSERT_TRUE(ui.click("Cancel", &m));
  ui.frames(m, 3);
  EXPECT_EQ(picked.back(), "(null)");

  // Without HOME and anything else to start from: the working folder, and Home does nothing.
  {
    EnvVar no_home("HOME", nullptr);
    InFolder in(games);
    pick(0, "");
    EXPECT_TRUE(ui.drawn("good.nes"));
    ASSERT_TRUE(ui.click("Home", &m));
    ui.frames(m, 3);
    EXPECT_TRUE(ui.drawn("good.nes"));
    kui::builtin_picker_finish(nullptr);
  }
  // A replaced pick never calls its callback.
  const size_t before = picked.size();
  pick(0, games);
  pick(0, games);
  kui::builtin_picker_finish(nullptr);
  EXPECT_EQ(picked.size(), before + 1);
}

TEST_F(GameRoad, RequestBuildersStartingPathsAndPatterns) {
  // The game image request: the current image, else KELM_DISC_HINT's file (not a folder), else none.
  LauncherModel &m = host.init();
  EXPECT_EQ(kui::rom_pick_request(&m, "", nullptr, 0, nullptr, false).title, "Select game file");
  EXPECT_EQ(kui::rom_pick_request(&m, nullptr, nullptr, 0, nullptr, false).initial_path, "");
  setenv("KELM_DISC_HINT", games.c_str(), 1);
  EXPECT_EQ(kui::rom_pick_request(&m, nullptr, nullptr, 0, nullptr, false).initial_path, "");
  setenv("KELM_DISC_HINT", other.c_str(), 1);
  EXPECT_EQ(kui::rom_pick_request(&m, nullptr, nullptr, 0, nullptr, false).initial_path, other);
  launcher_model_set_rom(&m, good.c_str());
  const char *pats[] = {"*.nes", nullptr, "*.unf"};
  kui::PickRequest r = kui::rom_pick_request(&m, "T", pats, 3, "L", true);
  EXPECT_EQ(r.initial_path, good);
  EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.nes", "*.unf"}));
  EXPECT_TRUE(r.embedded);
  // A descriptor pattern array with a count of 0 falls through to the profile's.
  host.info.rom_patterns = pats;
  host.info.rom_pattern_count = 0;
  LauncherModel &m2 = host.init();
  kui::GameImagePatterns g = kui::game_image_patterns(&m2);
  ASSERT_EQ(g.count, 1);
  EXPECT_STREQ(g.patterns[0], "*.nes");
  EXPECT_STREQ(g.label, "NES ROM (.nes)");
  // The BIOS pick without descriptor patterns offers exactly .bin and .rom, through the dialog.
  zenity(dir + "/bios.bin");
  kui::request_bios_picker(&m2, nullptr, false);
  const std::string l = log();
  EXPECT_NE(l.find("--title=Select BIOS file"), std::string::npos) << l;
  EXPECT_NE(l.find("--file-filter=BIOS image (.bin .rom) | *.[bB][iI][nN] *.[rR][oO][mM]\n"), std::string::npos) << l;
}

// Without a desktop dialog the BIOS pick opens the built-in browser in the game's folder, but the
// game itself is never offered as the BIOS file; the game pick starts on the game.
TEST_F(GameRoad, TheBiosPickNeverStartsOnTheGameImage) {
  setenv("HOME", dir.c_str(), 1);  // not the games folder, so the start is seen to be the game's
  host.with_bios_verify();
  ASSERT_TRUE(write_file(games + "/disksys.rom", "bios"));
  LauncherModel &m = host.init(good.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  kui::request_bios_picker(&m, "Select Test BIOS", false);
  ui.frames(m, 4);
  ASSERT_TRUE(kui::builtin_picker_open());
  EXPECT_TRUE(has_text(ui, "Select Test BIOS"));
  const kui::LoggedItem *field = ui.find("file field");
  ASSERT_TRUE(field);
  ASSERT_TRUE(ui.click("Use selected file", &m));
  ui.frames(m, 3);
  EXPECT_TRUE(kui::builtin_picker_open()) << "nothing was filled in to confirm";
  EXPECT_STREQ(m.settings.bios_path, "");
  const std::vector<std::string> rows = ui.labels("selectable");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "disksys.rom"), rows.end()) << "the listing is the game's folder";
  kui::builtin_picker_finish(nullptr);

  kui::request_rom_picker(&m, "Select ROM", nullptr, 0, nullptr, false);
  ui.frames(m, 4);
  ASSERT_TRUE(kui::builtin_picker_open());
  ASSERT_TRUE(ui.click("Use selected file", &m));
  ui.frames(m, 3);
  EXPECT_FALSE(kui::builtin_picker_open()) << "the game pick starts with the game filled in";
  EXPECT_STREQ(m.rom_path, good.c_str());
}

// The header and the panel's words follow the image shown, as the NES host names it.
TEST_F(GameRoad, TheHeaderAndTheWordingFollowTheImageShown) {
  host.info.media_shown = cyc_ui_media_shown;
  const std::string disk = games + "/Quest.fds";
  ASSERT_TRUE(write_file(disk, "FDS\x1a\x01" + std::string(11 + 65500, 0)));
  LauncherModel &m = host.init(good.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "good"));
  EXPECT_FALSE(has_text(ui, "Stratovane II"));
  EXPECT_TRUE(has_text(ui, "ROM verified"));
  EXPECT_TRUE(ui.drawn("Browse For ROM"));
  launcher_model_set_rom(&m, disk.c_str());
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "Quest"));
  EXPECT_FALSE(has_text(ui, "good"));
  EXPECT_TRUE(has_text(ui, "Disk not recognized"));
  EXPECT_TRUE(ui.drawn("Browse For Disk"));
  launcher_model_set_rom(&m, other.c_str());
  ui.frames(m, 3);
  EXPECT_TRUE(has_text(ui, "other"));
  EXPECT_TRUE(has_text(ui, "ROM not recognized"));
  EXPECT_TRUE(ui.drawn("Browse For ROM"));
}

// ---- The game panel's picture, notices and blocks

TEST_F(GameRoad, PanelPictureSizeAndNotices) {
  zenity("");  // a desktop picker: no built-in offer below the browse button
  LauncherModel &m = host.init(good.c_str());
  // The picture's height: none below 96, at most 368; without box art a drawn cartridge.
  for (const float window_h : {880.0f, 400.0f, 300.0f}) {
    UiHarness ui;
    const float pad = ImGui::GetStyle().WindowPadding.y;
    ui.frame([&] {
      kui::g_game_visible_h = window_h;
      ImGui::SetNextWindowSize(ImVec2(400, 900));
      ImGui::Begin("w");
      kui::draw_game_panel(&m, ui.theme, false);
      ImGui::End();
    });
    const float h = std::min(368.0f, window_h - 2 * pad - 198);
    const kui::LoggedItem *p = ui.find("cartridge");
    ASSERT_EQ(p != nullptr, h >= 96) << window_h;
    if (!p) continue;
    EXPECT_NEAR(p->max.y - p->min.y, h, 0.5f) << window_h;
    EXPECT_NEAR(p->max.x - p->min.x, std::min(400 - 4 * ImGui::GetStyle().WindowPadding.x, 0.72f * h), 0.5f);
  }
  // Box art wider than the panel is scaled to the panel's width, keeping its aspect ratio.
  kui::g_boxart = LauncherTexture{7, 1000, 500};
  {
    UiHarness ui;
    ui.frame([&] {
      kui::g_game_visible_h = 880;
      ImGui::SetNextWindowSize(ImVec2(400, 900));
      ImGui::Begin("w");
      kui::draw_game_panel(&m, ui.theme, false);
      ImGui::End();
    });
    const kui::LoggedItem *p = ui.find("boxart");
    ASSERT_TRUE(p);
    const float w = p->max.x - p->min.x;
    EXPECT_NEAR(p->max.y - p->min.y, w / 2, 0.5f);
    EXPECT_LT(w, 400);
  }
  kui::g_boxart = LauncherTexture{};

  // The MSU-1 offer: its buttons call the model's operations. The host's refusal and the
  // start-up notice are told under the buttons.
  m.msu1_patch_pending = 1;
  m.media_refused = 1;
  std::snprintf(m.media_reason, sizeof m.media_reason, "board 28 not supported");
  std::snprintf(m.startup_notice, sizeof m.startup_notice, "nosuch.nes could not be opened.");
  UiHarness ui;
  ui.frames(m, 4);
  // So much below the buttons scrolls the card: the wheel over it brings the offer's buttons up.
  const kui::LoggedItem *card = ui.find("Browse For ROM", "button");
  ASSERT_TRUE(card);
  ui.move(card->min.x + 20, card->min.y, &m);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -20;
  ui.send(wheel, &m);
  ui.frames(m, 4);
  EXPECT_TRUE(has_text(ui, "This image cannot be played: board 28 not supported."));
  EXPECT_TRUE(has_text(ui, "nosuch.nes could not be opened."));
  EXPECT_TRUE(has_text(ui, "MSU-1 patch available"));
  ASSERT_TRUE(ui.click("Skip (Play Unpatched)", &m));
  ui.frames(m, 3);
  EXPECT_FALSE(m.msu1_patch_pending);
  EXPECT_FALSE(has_text(ui, "MSU-1 patch available"));
}

// The card keeps its layout whatever its messages: the picture and the buttons stay where they
// were with no notice, a short one, one of many lines and the start-up notice, in the wide
// layout's full-height column and in the narrow one, on a tall and a short window.
TEST_F(GameRoad, TheCardKeepsItsLayoutWhateverItsMessages) {
  zenity("");
  const std::string long_reason =
      "the cartridge's board is one this edition does not model, so the game cannot start from it; choose the "
      "game's own image instead";  // four lines at this width
  const struct {
    const char *name, *reason, *startup;
  } messages[] = {{"none", nullptr, ""},
                  {"short refusal", "board 28 not supported", ""},
                  {"long refusal", long_reason.c_str(), ""},
                  {"start-up notice", nullptr, "nosuch.nes could not be opened; game.nes is chosen instead."}};
  for (const bool fill : {true, false})
    for (const float window_h : {880.0f, 520.0f}) {
      LauncherModel &m = host.init(good.c_str());
      UiHarness ui;
      ImVec2 picture_min, picture_max, browse_min, browse_max;
      for (const auto &c : messages) {
        SCOPED_TRACE(testing::Message() << (fill ? "full column" : "narrow") << ", " << window_h << ", " << c.name);
        m.media_refused = c.reason != nullptr;
        std::snprintf(m.media_reason, sizeof m.media_reason, "%s", c.reason ? c.reason : "");
        std::snprintf(m.startup_notice, sizeof m.startup_notice, "%s", c.startup);
        for (int i = 0; i < 3; i++)
          ui.frame([&] {
            kui::g_game_visible_h = window_h;
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, window_h));
            ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
            kui::draw_game_panel(&m, ui.theme, fill);
            ImGui::End();
          });
        const kui::LoggedItem *p = ui.find("cartridge"), *b = ui.find("Browse For ROM", "button");
        ASSERT_TRUE(p && b);
        if (c.reason) {
          EXPECT_TRUE(has_text(ui, std::string("This image cannot be played: ") + c.reason + "."));
        }
        if (&c == messages) {
          picture_min = p->min, picture_max = p->max, browse_min = b->min, browse_max = b->max;
          continue;
        }
        EXPECT_EQ(p->min.x, picture_min.x);
        EXPECT_EQ(p->min.y, picture_min.y);
        EXPECT_EQ(p->max.x, picture_max.x);
        EXPECT_EQ(p->max.y, picture_max.y);
        EXPECT_EQ(b->min.y, browse_min.y) << "the button stays under the pointer";
        EXPECT_EQ(b->min.x, browse_min.x);
        EXPECT_EQ(b->max.x, browse_max.x);
      }
    }
}

TEST_F(GameRoad, DiskImageShowsTheBiosNotice) {
  const std::string disk = games + "/game.fds";
  ASSERT_TRUE(write_file(disk, std::string(65500, '\0')));
  static const char *const kDisk[] = {"*.fds", "*.qd"};
  host.info.console_name = "FAMICOM DISK SYSTEM";
  host.info.media_noun = "Disk";
  host.info.expected_sha256_count = 0;
  host.info.rom_patterns = kDisk;
  host.info.rom_pattern_count = 2;
  host.info.rom_filter_text = "Famicom Disk System image (.fds, .qd)";
  host.bios.answer = 0;
  host.with_bios_verify();
  host.info.bios_name = "FDS BIOS";
  LauncherModel &m = host.init(disk.c_str());
  UiHarness ui;
  ui.frames(m, 4);
  EXPECT_TRUE(has_text(ui, "Disk not recognized"));
  EXPECT_TRUE(ui.drawn("Browse For Disk"));
  EXPECT_TRUE(has_text(ui, "FDS BIOS required"));
  EXPECT_TRUE(has_text(ui, "Select it in Settings > System."));
  EXPECT_FALSE(ui.find("PLAY")->enabled);
}

TEST_F(GameRoad, VerdictBlockForDiscMedia) {
  host.info.console_name = "PLAYSTATION";
  LauncherModel &m = host.init(good.c_str());
  ASSERT_TRUE(m.profile && m.profile->disc_based);
  struct Case {
    bool image;
    int state;
    const char *label;
  } cases[] = {{false, 1, "No disc selected"}, {true, 1, "Disc verified"}, {true, 2, "Disc verified (warnings)"},
               {true, 3, "Disc verification failed"}, {true, 0, "Disc not recognized"}};
  for (const Case &c : cases) {
    m.rom_present = c.image;
    m.disc_identity = LauncherDiscIdentity{};
    m.disc_identity.state = c.state;
    std::snprintf(m.disc_identity.serial, sizeof m.disc_identity.serial, "SLUS-00001");
    m.disc_identity.sbi_state = 1;
    UiHarness ui;
    ui.frame([&] {
      ImGui::Begin("w");
      kui::draw_verdict_block(&m, ui.theme, 300);
      ImGui::End();
    });
    EXPECT_TRUE(has_text(ui, c.label)) << c.label;
    const std::vector<std::string> t = ui.labels("text");
    const std::string dash = "\xE2\x80\x94";
    EXPECT_EQ(has_text(ui, "SLUS-00001"), c.image);
    EXPECT_EQ(has_text(ui, "Missing"), c.image);
    EXPECT_EQ(has_text(ui, "Mismatch"), c.image);
    EXPECT_EQ(std::count(t.begin(), t.end(), dash), c.image ? 1 : 4) << c.label;
    // Marks only with an image: the verdict's own (no icon pictures here), then serial (a tick),
    // region, header and SBI (crosses).
    EXPECT_EQ(ui.labels("mark_ok").size(), size_t(c.image ? 1 + (c.state == 1) : 0)) << c.label;
    EXPECT_EQ(ui.labels("mark_bad").size(), size_t(c.image ? 3 + (c.state != 1) : 0)) << c.label;
  }
}

// ---- The game page

struct FakeExtras {
  std::vector<std::string> log;
  int values[8] = {};
};
FakeExtras *g_extras = nullptr;

TEST_F(GameRoad, GamePageRowsReachTheExtras) {
  static const char *const kSpeeds[] = {"Slow", "Normal", "Fast"};
  static const int32_t kSpeedValues[] = {10, 20, 30};
  static const char *const kModes[] = {"A", "B"};
  KelmRuntimeUiItem rows[7] = {};
  auto row = [&](int i, const char *path, const char *label, uint32_t kind, const char *help = nullptr) {
    rows[i].key = label;
    rows[i].path = path;
    rows[i].label = label;
    rows[i].kind = kind;
    rows[i].help = help;
  };
  row(0, "Audio", "Mute pulse", KELM_UI_TOGGLE, "Lead melody.");
  row(1, "Audio", "Volume", KELM_UI_RANGE);
  row(2, "System", "Reset", KELM_UI_ACTION);
  row(3, "System", "Speed", KELM_UI_CHOICE);
  rows[3].choices = kSpeeds, rows[3].choice_count = 3, rows[3].choice_values = kSpeedValues;
  row(4, "System", "Mode", KELM_UI_CHOICE);
  rows[4].choices = kModes, rows[4].choice_count = 2, rows[4].min = 5;
  row(5, nullptr, "Loose", KELM_UI_TOGGLE);
  row(6, "Audio", "Echo", KELM_UI_TOGGLE);
  FakeExtras fx;
  fx.values[3] = 20;
  fx.values[4] = 9;  // matches no choice
  g_extras = &fx;
  static KelmRuntimeUiItem *s_rows = rows;
  CycHostExtrasMenu cb{};
  cb.user = &fx;
  cb.get_value = [](void *u, const KelmRuntimeUiItem *item, int *v) {
    *v = static_cast<FakeExtras *>(u)->values[item - s_rows];
    return 1;
  };
  cb.set_value = [](void *u, const KelmRuntimeUiItem *item, int v) {
    FakeExtras *f = static_cast<FakeExtras *>(u);
    f->values[item - s_rows] = v;
    f->log.push_back(std::string(item->label) + "=" + std::to_string(v));
    return 1;
  };
  host.info.game_menu_rows = rows;
  host.info.game_menu_count = 7;
  host.info.game_menu_callbacks = &cb;
  LauncherModel &m = host.init(good.c_str());
  launcher_model_set_view(&m, LAUNCHER_VIEW_GAME);
  UiHarness ui;
  ui.frames(m, 3);
  // Sections in order, a new eyebrow whenever the path changes (a null path is empty).
  EXPECT_EQ(ui.labels("eyebrow"), (std::vector<std::string>{"Audio", "System", "", "Audio"}));
  EXPECT_TRUE(ui.find("Mute pulse", "checkbox"));
  EXPECT_TRUE(ui.find("Volume", "text")) << "a range row is its label";
  EXPECT_FALSE(ui.drawn("Reset")) << "action rows are not shown";
  EXPECT_TRUE(has_text(ui, "Lead melody."));
  EXPECT_TRUE(ui.find("Normal", "combo_value")) << "the choice whose value is current";
  EXPECT_TRUE(ui.find("", "combo_value")) << "no choice matches: empty";
  ASSERT_TRUE(ui.click("Mute pulse", &m));
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Speed", &m));  // opens the list
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Fast", &m));
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Mode", &m));
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("B", &m));
  ui.frames(m, 3);
  EXPECT_EQ(fx.log, (std::vector<std::string>{"Mute pulse=1", "Speed=30", "Mode=6"}));
  EXPECT_TRUE(ui.find("Fast", "combo_value"));
  g_extras = nullptr;
}

}  // namespace
