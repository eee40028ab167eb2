// The launcher's page router, footer and global modals, drawn frame by frame in the in-process
// harness over models from test descriptors: the NES home row and footer, the play gate and its
// explanation, Settings, About and Back, the skip and restore prompts, RESUME and QUIT GAME, the
// footer's focus keys, and (through fake tables that log their calls) the mod commit around PLAY
// and the netplay view sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "base/digest.h"
#include "imgui_internal.h"
#include "run_program.h"
#include "testroms.h"
#include "test_host.h"
#include "ui_harness.h"

namespace {

// Fixture for the NES tests: a temporary directory, an image file in it and a descriptor that
// accepts this image. The descriptor holds raw pointers to members (hotkeys, the text of cache),
// so they must stay alive and unchanged as long as a model made from host.info is in use. Tests
// change host before calling host.init().
struct NesScreens : ::testing::Test {
  TestHost host;
  std::string dir = make_temp_dir("screens");
  // Built from dir, so it must stay declared after dir: members are initialised in declaration
  // order.
  std::string rom = dir + "/game.nes";
  // Handed to describe_nes() with a count of 1, so a single 32-byte digest is accepted. It is a
  // member, not a local of SetUp(), so it outlives the call.
  uint8_t digest[1][32];
  const char *hotkeys[6] = {"Menu", "Fast-forward (hold)", "Screenshot", "Fullscreen", "Save state", "Load state"};

  // The NES host's descriptor, with the fixture image's digest as the one it accepts.
  void SetUp() override {
    // The argument sets this image apart from the one made with 0x00, which
    // PlayEndsWithPlayOnlyForAVerifiedImage uses as the image that is not accepted.
    const std::string img = test_nrom_image(0xEA);
    ASSERT_TRUE(write_file(rom, img));
    LauncherGameInfo &i = host.info;
    describe_nes(i, img, digest, 1);
    i.offer_integer_scale = 1;
    i.host_manages_input = 1;
    i.hotkey_labels = hotkeys;
    i.hotkey_count = 6;
    i.game_menu_count = 11;
    i.about_text = "First paragraph.\n\nSecond paragraph.\n\n";
    // Assigned before its c_str() is stored in the descriptor below; giving cache a new value
    // later could leave that pointer dangling.
    cache = dir + "/rom.cfg";
    i.rom_cache_path = cache.c_str();
    // RestoreDefaultsAsksThenRestores expects these two values, 100 and 3, back after starting
    // from 40 and 6.
    host.defaults.volume = 100;
    host.defaults.window_scale = 3;
    host.with_defaults();
  }
  // Backing storage for info.rom_cache_path.
  std::string cache;
};

TEST_F(NesScreens, HomeRowAndFooterOfTheNesDashboard) {
  LauncherModel &m = host.init(rom.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  // Game, Settings and About, right-aligned: 3 x 110 + 2 x 6 = 342 units ending at the content edge.
  const std::vector<std::string> buttons = ui.labels("button");
  // An ASSERT, because the lines below index the vector and must not run past a shorter one.
  ASSERT_GE(buttons.size(), 4u);
  EXPECT_EQ(buttons[0], "Game");
  EXPECT_EQ(buttons[1], "Settings");
  EXPECT_EQ(buttons[2], "About");
  const kui::LoggedItem *game = ui.find("Game"), *about = ui.find("About");
  EXPECT_FLOAT_EQ(about->max.x - game->min.x, 342);
  // The right edge is 1100 - 24 = 1076, so with the row's 342 units the Game button starts at 734.
  EXPECT_FLOAT_EQ(about->max.x, 1100 - 24);
  EXPECT_FLOAT_EQ(game->max.y - game->min.y, 34);
  EXPECT_TRUE(ui.find("Skip launcher on boot", "checkbox"));
  const kui::LoggedItem *play = ui.find("PLAY");
  ASSERT_TRUE(play);
  EXPECT_TRUE(play->enabled) << "a verified image passes the gate";
  EXPECT_FLOAT_EQ(play->max.x - play->min.x, 210);
  EXPECT_FLOAT_EQ(play->max.y - play->min.y, 46);
  // QUIT GAME needs skip_settings_load and NETPLAY needs a netplay table; this host has neither.
  // OverARunningGameResumeAndQuitGame and the NetplayRouter test cover the opposite cases.
  EXPECT_FALSE(ui.drawn("QUIT GAME"));
  EXPECT_FALSE(ui.drawn("NETPLAY"));
  EXPECT_TRUE(ui.find("Browse For ROM", "button") && ui.find("PLAYER 1", "eyebrow")) << "the NES home panels";
  EXPECT_TRUE(ui.drawn("Stratovane II"));
}

// Takes the gate both ways: with the accepted digest a click turns exit_request into
// LAUNCHER_EXIT_PLAY, with another image it stays at LAUNCHER_EXIT_NONE.
TEST_F(NesScreens, PlayEndsWithPlayOnlyForAVerifiedImage) {
  LauncherModel &m = host.init(rom.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("PLAY", &m));
  ui.frames(m, 3);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_PLAY);

  // Another image: PLAY stays disabled and says why when hovered.
  const std::string other = dir + "/other.nes";
  // Made by the same generator as the fixture's image, but with other contents, so its digest is
  // not the one in the descriptor.
  ASSERT_TRUE(write_file(other, test_nrom_image(0x00)));
  LauncherModel &m2 = host.init(other.c_str());
  ui.frames(m2, 3);
  const kui::LoggedItem *play = ui.find("PLAY");
  ASSERT_TRUE(play);
  EXPECT_FALSE(play->enabled);
  EXPECT_EQ(kui::play_disabled_reason(&m2), "Select a valid ROM first");
  // The result of the click is not checked, since the button is disabled; what counts is that
  // exit_request is unchanged after the next frames.
  ui.click("PLAY", &m2);
  ui.frames(m2, 3);
  EXPECT_EQ(m2.exit_request, LAUNCHER_EXIT_NONE);
  // With no image at all, and for the disk host's noun.
  host.info.media_noun = "Disk";
  // The noun is replaced before init(), and the sentence follows it: "ROM" becomes "Disk" while
  // the rest stays the same.
  LauncherModel &m3 = host.init(nullptr);
  EXPECT_EQ(kui::play_disabled_reason(&m3), "Select a valid Disk first");
}

// Follows m.view from the home page to Settings and About and back, checking at each stop that the
// drawn page agrees with it.
TEST_F(NesScreens, SettingsAboutAndBack) {
  LauncherModel &m = host.init(rom.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  ui.click("Settings", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_SETTINGS);
  EXPECT_TRUE(ui.drawn("< Back"));
  // The home row gives way to "< Back", so its Settings button must not be drawn on the page it
  // opened.
  EXPECT_FALSE(ui.drawn("Settings"));
  EXPECT_TRUE(ui.find("DISPLAY", "eyebrow") && ui.find("AUDIO", "eyebrow"));
  EXPECT_FALSE(ui.find("SYSTEM", "eyebrow")) << "no BIOS applies to a cartridge";
  EXPECT_TRUE(ui.drawn("Restore Defaults"));
  // The footer changes with the page: the skip checkbox belongs to the home page, Restore Defaults
  // to Settings.
  EXPECT_FALSE(ui.drawn("Skip launcher on boot"));
  ui.click("< Back", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_DASHBOARD);

  ui.click("About", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_ABOUT);
  EXPECT_TRUE(ui.find("ABOUT", "eyebrow"));
  // The about text is split at its blank lines, and each paragraph is logged as a label of its
  // own. That is why a comparison with the whole label finds each one exactly once.
  std::vector<std::string> texts = ui.labels("text");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "First paragraph."), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Second paragraph."), 1);
  EXPECT_FALSE(ui.drawn("Open link")) << "no link given";
  ui.click("< Back", &m);
  ui.frames(m, 2);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_DASHBOARD);
}

// With about_link set and about_link_label left alone, the button falls back to a fixed text. The
// view is set on the model directly, so the home row plays no part.
TEST_F(NesScreens, AboutLinkWithoutALabelSaysOpenLink) {
  host.info.about_link = "file:///nowhere";
  LauncherModel &m = host.init(rom.c_str());
  launcher_model_set_view(&m, LAUNCHER_VIEW_ABOUT);
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.find("Open link", "button"));
}

// The About link says what its click did: the desktop's opener was started with the address, or
// there is none to start (SDL's own opener would report success either way).
TEST_F(NesScreens, AboutLinkSaysWhetherItOpened) {
  const struct {
    bool opener;
    const char *line;
  } cases[] = {{true, "Opening https://example.org/readme in your desktop's browser."},
               {false, "Could not open https://example.org/readme: no desktop opener (xdg-open) is available."}};
  const char *old_path = std::getenv("PATH");
  // Copied into a string, because the setenv() calls below may invalidate the text getenv()
  // returned.
  const std::string saved_path = old_path ? old_path : "";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.opener ? "with an opener" : "without one");
    // A new directory for each case, so the case without an opener cannot find the script written
    // by the one before.
    const std::string bin = make_temp_dir("about_bin"), asked = bin + "/asked.txt";
    if (c.opener) {
      // The script stores its first argument without a newline, so the file can be compared with
      // the address byte for byte.
      ASSERT_TRUE(write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + asked + "\n"));
      // A lookup through PATH needs an executable file, so writing the script is not enough.
      ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    }
    setenv("PATH", (bin + (c.opener ? ":/bin:/usr/bin" : "")).c_str(), 1);
    host.info.about_link = "https://example.org/readme";
    host.info.about_link_label = "Open the project's README";
    LauncherModel &m = host.init(rom.c_str());
    launcher_model_set_view(&m, LAUNCHER_VIEW_ABOUT);
    UiHarness ui;
    ui.frames(m, 3);
    EXPECT_FALSE(ui.drawn(c.line)) << "nothing said before the click";
    ASSERT_TRUE(ui.click("Open the project's README", &m));
    ui.frames(m, 3);
    // PATH goes back only after the frames that follow the click, so a lookup made while they are
    // drawn still sees the one set for this case.
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_TRUE(ui.drawn(c.line));
    if (c.opener) {
      // The opener runs as its own process: wait for what it was asked, a minute at most by the
      // clock (polling, so a loaded machine only makes it take longer).
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (read_file_bytes(asked).empty() && std::chrono::steady_clock::now() < deadline) SDL_Delay(10);
      EXPECT_EQ(read_file_bytes(asked), "https://example.org/readme");
    }
  }
}

// The checkbox does not write skip_launcher when it is turned on. It raises confirm_skip_launcher,
// and the modal's "Skip on Boot" then writes the setting, while "Cancel" leaves it at 0. Turning
// it off writes at once.
TEST_F(NesScreens, SkipPromptSetsTheSettingAndNamesTheConfigKey) {
  LauncherModel &m = host.init(rom.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  ui.click("Skip launcher on boot", &m);
  ui.frames(m, 4);
  ASSERT_EQ(m.confirm_skip_launcher, 1);
  EXPECT_EQ(m.settings.skip_launcher, 0) << "asked first";
  bool names_key = false;
  // The key is part of a longer sentence, so the labels are searched for it instead of being
  // compared whole.
  for (const std::string &t : ui.labels("text")) {
    if (t.find("SkipLauncher = 0") != std::string::npos) names_key = true;
    EXPECT_EQ(t.find("--launcher"), std::string::npos) << "no such option: " << t;
  }
  EXPECT_TRUE(names_key);
  ui.click("Cancel", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.confirm_skip_launcher, 0);
  EXPECT_EQ(m.settings.skip_launcher, 0);

  ui.click("Skip launcher on boot", &m);
  ui.frames(m, 4);
  ASSERT_TRUE(ui.click("Skip on Boot", &m));
  ui.frames(m, 3);
  EXPECT_EQ(m.settings.skip_launcher, 1);
  EXPECT_EQ(m.confirm_skip_launcher, 0);
  EXPECT_FALSE(ui.drawn("Skip on Boot")) << "the modal closed";
  // Clearing it again needs no prompt.
  ui.click("Skip launcher on boot", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.settings.skip_launcher, 0);
  EXPECT_EQ(m.confirm_skip_launcher, 0);
}

TEST_F(NesScreens, RestoreDefaultsAsksThenRestores) {
  // Both values start away from the defaults, so a restore that did nothing would be noticed.
  host.settings.volume = 40;
  host.settings.window_scale = 6;
  LauncherModel &m = host.init(rom.c_str());
  launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
  UiHarness ui;
  ui.frames(m, 3);
  ui.click("Restore Defaults", &m);
  ui.frames(m, 4);
  ASSERT_EQ(m.confirm_restore_defaults, 1);
  ui.click("Cancel", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.settings.volume, 40);
  ui.click("Restore Defaults", &m);
  ui.frames(m, 4);
  // The modal's own button (the footer's stands behind it).
  const kui::LoggedItem *confirm = nullptr;
  // The footer button and the modal's button have the same label, so a search by label cannot tell
  // them apart. The modal's one is known by its width of 150 and by a top edge above 700. The loop
  // has no break, so the last match would win.
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == "Restore Defaults" && i.max.x - i.min.x == 150 && i.min.y < 700) confirm = &i;
  ASSERT_TRUE(confirm);
  // Clicks the centre of the item found, because a click by label could land on the footer's
  // button instead.
  ui.click_at((confirm->min.x + confirm->max.x) / 2, (confirm->min.y + confirm->max.y) / 2, &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.settings.volume, 100);
  EXPECT_EQ(m.settings.window_scale, 3);
  EXPECT_EQ(m.confirm_restore_defaults, 0);
  // Zeroed first, so the 100 checked below can only come from the commit.
  LauncherSettings out{};
  launcher_model_commit(&m, &out);
  EXPECT_EQ(out.volume, 100) << "what the host gets back";
}

// On a window as small as a forced scale of 2 leaves (608 x 328 units) the prompts' sentences
// wrap inside their modal, which stays inside the window.
TEST_F(NesScreens, PromptSentencesWrapInsideASmallWindow) {
  // The pointer to member lets one loop raise either prompt. The title is also the ImGui window
  // name by which the modal is found.
  const struct {
    uint8_t LauncherModel::*flag;
    const char *title, *sentence;
  } cases[] = {
      {&LauncherModel::confirm_restore_defaults, "Restore default settings?",
       "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states are "
       "not changed."},
      {&LauncherModel::confirm_skip_launcher, "Skip the launcher on boot?",
       "The launcher will no longer appear - the game boots straight in. Set \"SkipLauncher = 0\" in config.ini to "
       "bring it back."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    LauncherModel &m = host.init(rom.c_str());
    UiHarness ui(608, 328);
    ui.frames(m, 2);
    // Raises the prompt directly, without the control that normally does so. The frames after it
    // give ImGui time to open the popup and fit it to its contents, whose size it measures while
    // drawing.
    m.*c.flag = 1;
    ui.frames(m, 4);
    ImGuiWindow *modal = ImGui::FindWindowByName(c.title);
    // ImGui keeps a window's record after it closes, so finding one by name is not enough: Active
    // says that it is being drawn now.
    ASSERT_TRUE(modal && modal->Active);
    EXPECT_GE(modal->Pos.x, 0);
    EXPECT_LE(modal->Pos.x + modal->Size.x, 608);
    const kui::LoggedItem *text = ui.find(c.sentence, "text");
    ASSERT_TRUE(text);
    // The text must end where the modal's inner area does: its right edge less the window padding,
    // with half a unit allowed for rounding.
    EXPECT_LE(text->max.x, modal->Pos.x + modal->Size.x - ImGui::GetStyle().WindowPadding.x + 0.5f);
    // One line is 1 line height and two are at least 2, so the limit of 1.5 tells wrapped text
    // from unwrapped.
    EXPECT_GT(text->max.y - text->min.y, 1.5f * ImGui::GetTextLineHeight()) << "on more than one line";
  }
}

// skip_settings_load is the flag that puts the launcher over a running game: RESUME takes the
// place of PLAY, and QUIT GAME appears to its left and ends with LAUNCHER_EXIT_QUIT.
TEST_F(NesScreens, OverARunningGameResumeAndQuitGame) {
  host.info.skip_settings_load = 1;
  LauncherModel &m = host.init(rom.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("RESUME"));
  EXPECT_FALSE(ui.drawn("PLAY"));
  const kui::LoggedItem *quit = ui.find("QUIT GAME"), *resume = ui.find("RESUME");
  ASSERT_TRUE(quit && resume);
  EXPECT_FLOAT_EQ(resume->min.x - quit->max.x, 12);
  ui.click("QUIT GAME", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_QUIT);
}

TEST_F(NesScreens, BackspaceMovesFocusToTheFooterAndReturnPresses) {
  LauncherModel &m = host.init(rom.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  ui.key(SDL_SCANCODE_BACKSPACE, &m);
  ui.frames(m, 3);
  // Backspace must move the focus and press nothing; otherwise the Return below would prove
  // nothing.
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  ui.key(SDL_SCANCODE_RETURN, &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_PLAY) << "Return activated the focused PLAY";

  // Over a running game the first button of the row is QUIT GAME.
  host.info.skip_settings_load = 1;
  LauncherModel &m2 = host.init(rom.c_str());
  ui.frames(m2, 3);
  ui.key(SDL_SCANCODE_BACKSPACE, &m2);
  ui.frames(m2, 3);
  ui.key(SDL_SCANCODE_RETURN, &m2);
  ui.frames(m2, 3);
  // The same two keys now end in QUIT, because the focus goes to the first button of the row and
  // not to the one that resumes.
  EXPECT_EQ(m2.exit_request, LAUNCHER_EXIT_QUIT);
}

// ---- Mods around PLAY (fake tables)

TEST_F(NesScreens, PlayWithoutCheckCommitsAtOnce) {
  // With the check switched off, play_commit() commits within the call itself. The results are
  // therefore read straight after it, with no frame in between.
  host.mods.check_before_play = 0;
  host.with_mods();
  LauncherModel &m = host.init(rom.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("Mods")) << "a mods table adds its home button";
  kui::play_commit(&m);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_PLAY);
  // The logged call carries the ROM path, so this also shows which image the commit was made for.
  EXPECT_EQ(host.mods.count("commit:" + rom), 1);

  // A failed commit shows the table's error in the Mods view and does not play.
  host.mods.commit_answer = 0;
  host.mods.error = "package foo is broken";
  LauncherModel &m2 = host.init(rom.c_str());
  kui::play_commit(&m2);
  EXPECT_EQ(m2.exit_request, LAUNCHER_EXIT_NONE);
  EXPECT_EQ(m2.view, LAUNCHER_VIEW_MODS);
  EXPECT_STREQ(m2.mod_status, "package foo is broken");
  // A table that fails without giving a message gets a general sentence, so the Mods view does not
  // stay silent.
  host.mods.error = nullptr;
  LauncherModel &m3 = host.init(rom.c_str());
  kui::play_commit(&m3);
  EXPECT_STREQ(m3.mod_status, "The mod operation failed.");
}

// The check's answer decides what play_commit() does: 0 means a commit is needed and goes to the
// worker, 1 means ready and plays without a commit, and the other values used here, 2 and 5, count
// as failures.
TEST_F(NesScreens, CheckThatNeedsACommitRunsTheJobThenPlays) {
  host.mods.check_answer = 0;
  host.with_mods();
  LauncherModel &m = host.init(rom.c_str());
  UiHarness ui;
  ui.frames(m, 2);
  kui::play_commit(&m);
  EXPECT_TRUE(kui::commit_job_running());
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  ui.frames(m, 1);  // starts the worker after the frame
  EXPECT_TRUE(ui.finish_commit(m));
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_PLAY);
  // One check and one commit in total: the finished job goes on to play without asking the table
  // again.
  EXPECT_EQ(host.mods.count("check:"), 1);
  EXPECT_EQ(host.mods.count("commit:" + rom), 1);
  EXPECT_FALSE(kui::commit_job_running());
}

TEST_F(NesScreens, FailedCheckShowsTheErrorAndASecondPlayRetries) {
  host.mods.check_answer = 2;
  host.mods.error = "needs a newer game";
  host.with_mods();
  LauncherModel &m = host.init(rom.c_str());
  // This test has no UiHarness, so it supplies the commit state itself and points s_launch_commit
  // at it before play_commit() runs.
  kui::LaunchCommitState st;
  kui::s_launch_commit = &st;
  kui::play_commit(&m);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_MODS);
  EXPECT_STREQ(m.mod_status, "needs a newer game");
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  // The table now reports ready, so the second press plays at once, with no commit in the log.
  host.mods.check_answer = 1;
  kui::play_commit(&m);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_PLAY);
  EXPECT_EQ(host.mods.count("check:"), 2);
  EXPECT_EQ(host.mods.count("commit:"), 0);
  // st is a local of this test; a pointer left behind would dangle when the next test runs.
  kui::s_launch_commit = nullptr;
}

// The callbacks may throw a std::exception, whose text is shown, or something else, which gets a
// fixed sentence. The sentence differs for check and commit. Either way the launcher stays open on
// the Mods view.
TEST_F(NesScreens, ExceptionsFromTheTableBecomeMessages) {
  struct Case {
    FakeMods::Throw check, commit;
    const char *status;
  } cases[] = {
      {FakeMods::STD, FakeMods::NONE, "check blew up"},
      {FakeMods::OTHER, FakeMods::NONE, "The mod preparation callback raised an exception."},
      {FakeMods::NONE, FakeMods::STD, "commit blew up"},
      {FakeMods::NONE, FakeMods::OTHER, "The mod operation raised an exception."},
  };
  for (const Case &c : cases) {
    // A new host for each case keeps the throw settings apart. The copied info still points into
    // the fixture, which outlives h.
    TestHost h;
    h.info = host.info;
    h.mods.check_throws = c.check;
    h.mods.commit_throws = c.commit;
    h.mods.check_answer = 0;  // a commit is needed: it runs on the worker
    h.with_mods();
    LauncherModel &m = h.init(rom.c_str());
    UiHarness ui;
    kui::play_commit(&m);
    // A commit that throws does so on the worker, so its message arrives only once the job is
    // finished. When the check throws there may be no job to wait for.
    if (kui::commit_job_running()) {
      ui.frames(m, 1);
      ui.finish_commit(m);
    }
    EXPECT_STREQ(m.mod_status, c.status);
    EXPECT_EQ(m.view, LAUNCHER_VIEW_MODS);
    EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  }
}

// The idle check remembers what it last asked about and asks again when the table's stamp changes.
// The counts trace it: two calls at one stamp give 1, stamp 2 gives 2, and stamp 3 gives 3 with a
// failing answer that opens the Mods view.
TEST_F(NesScreens, IdleCheckRunsOncePerStampAndNotAfterAFailure) {
  host.mods.check_answer = 1;
  host.with_mods();
  LauncherModel &m = host.init(rom.c_str());
  kui::LaunchCommitState st;
  kui::s_launch_commit = &st;
  kui::idle_preparation_check(&m);
  kui::idle_preparation_check(&m);
  EXPECT_EQ(host.mods.count("check:"), 1) << "same table, path and stamp";
  host.mods.stamp = 2;
  kui::idle_preparation_check(&m);
  EXPECT_EQ(host.mods.count("check:"), 2);
  host.mods.stamp = 3;
  host.mods.check_answer = 5;
  kui::idle_preparation_check(&m);
  EXPECT_EQ(host.mods.count("check:"), 3);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_MODS);
  host.mods.check_throws = FakeMods::STD;
  // Of this call at stamp 3 and the next at stamp 4 just one reaches the table, which takes the
  // count from 3 to 4.
  kui::idle_preparation_check(&m);
  host.mods.stamp = 4;
  kui::idle_preparation_check(&m);
  EXPECT_EQ(host.mods.count("check:"), 4) << "one throw, then not retried";
  kui::s_launch_commit = nullptr;
}

TEST_F(NesScreens, ModsViewListsPackagesThatFailed) {
  host.mods.failed = 2;
  host.with_mods();
  LauncherModel &m = host.init(rom.c_str());
  launcher_model_set_view(&m, LAUNCHER_VIEW_MODS);
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.find("2 mod packages could not be loaded", "header"));
  EXPECT_EQ(m.mod_show_packages, 1) << "no feature operations: the package list";
  // Open at first: each package's message, then its subject.
  EXPECT_TRUE(ui.drawn("manifest line 1"));
  EXPECT_TRUE(ui.drawn("broken-0"));
  EXPECT_TRUE(ui.drawn("broken-1"));
  // A lower limit, because the list is built again as frames are drawn and may ask for the same
  // package more than once.
  EXPECT_GE(host.mods.count("get_failed:"), 2);
  ui.click("2 mod packages could not be loaded", &m);
  ui.frames(m, 3);
  EXPECT_FALSE(ui.drawn("broken-0")) << "closed by a click";
  EXPECT_TRUE(ui.find("2 mod packages could not be loaded", "header"));

  // A second host whose table has feature operations: the page then offers both lists and starts
  // with Features, where the first host went straight to the packages.
  TestHost h2;
  h2.info = host.info;
  h2.mods.feature_ops = true;
  h2.with_mods();
  LauncherModel &m2 = h2.init(rom.c_str());
  launcher_model_set_view(&m2, LAUNCHER_VIEW_MODS);
  ui.frames(m2, 3);
  EXPECT_TRUE(ui.find("Features", "radio") && ui.find("Installed packages", "radio"));
  EXPECT_EQ(m2.mod_show_packages, 0);
}

// ---- Netplay view sync (fake table)

TEST(NetplayRouter, InRoomSwitchesToTheLobbyAndBack) {
  TestHost host;
  host.netplay.in_room = 0;
  host.console("NINTENDO ENTERTAINMENT SYSTEM").with_netplay(true);
  LauncherModel &m = host.init();
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("NETPLAY")) << "offered: the footer's button";
  ui.click("NETPLAY", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY_MODE);
  EXPECT_TRUE(ui.drawn("Set player name")) << "no name yet";
  EXPECT_FALSE(ui.drawn("PLAY")) << "the mode page has no PLAY";
  // A name, so that the netplay page does not ask for one over the Back button below.
  std::snprintf(m.settings.player_name, sizeof m.settings.player_name, "%s", "Grace");
  host.netplay.in_room = 1;
  ui.frames(m, 2);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_LOBBY);
  EXPECT_TRUE(ui.drawn("LOBBY"));
  host.netplay.in_room = 0;
  ui.frames(m, 2);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY);
  ui.click("< Back", &m);
  ui.frames(m, 2);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY_MODE) << "Back from the netplay page goes to the mode choice";

  // Not offered (the NES host): none of it.
  TestHost plain;
  // The console is the same as above but with_netplay() is not called, so the missing button comes
  // from the offer alone.
  plain.console("NINTENDO ENTERTAINMENT SYSTEM");
  LauncherModel &p = plain.init();
  ui.frames(p, 3);
  EXPECT_FALSE(ui.drawn("NETPLAY"));
}

}  // namespace
