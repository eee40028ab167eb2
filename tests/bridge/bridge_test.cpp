// The NES launch bridge: the result numberings, the descriptor it builds (and the profile the
// model picks from it), the settings conversions with their clamps and mappings, the title and
// rom.cfg rules, a settings round trip, and the FDS BIOS verdict over the runtime's real BIOS check with the
// project's test BIOS and bad files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bridge/bridge_nes.h"
#include "bridge/bridge_seams.h"
#include "fds_disk.h"
#include "images.h"
#include "launcher/model/model.h"
#include "run_program.h"
#include "runtime/fds_bios.h"
#include "window_run.h"

// ---- Stand-ins for the window host's services the bridge calls. Weak, so the real definitions take
// their place once those are linked in.

__attribute__((weak)) void cyc_settings_default(CycSettings *s) {
  // Clearing the whole record first makes every field not set below zero, so the text fields, the
  // BIOS path among them, start out empty.
  std::memset(s, 0, sizeof *s);
  s->window_scale = 3;
  s->integer_scale = 1;
  s->audio_enabled = 1;
  s->volume = 100;
  s->zapper_mouse = s->zapper_crosshair = 1;
  s->hd_pack_enabled = 1;
  // Key and pad codes differ for each shortcut, so a mix-up between two shortcuts shows: shortcut
  // 0 gets key 58 and pad 1, shortcut 6 gets key 64 and pad 7.
  for (int i = 0; i < CYC_SHORTCUTS; i++) s->bindings.shortcuts[i] = {58 + i, 1 + i};
  // Keys differ between the players as well as between the buttons: button 7 of player 1 (counting
  // from 0) gets key 4 + 10 + 7 = 21. Pad codes run from 1 up in the same way for both players.
  for (int p = 0; p < CYC_PLAYERS; p++)
    for (int b = 0; b < CYC_BUTTONS; b++) s->bindings.buttons[p][b] = {4 + 10 * p + b, 1 + b};
}
__attribute__((weak)) const char *cyc_shortcut_label(int id) {
  static const char *const labels[] = {"Disk (show / swap side)", "Menu", "Fast-forward (hold)", "Screenshot",
                                       "Fullscreen", "Save state", "Load state"};
  // Ids outside the table give an empty string rather than null, so the result can go straight
  // into a text comparison. The 7 has to stay equal to the number of labels above.
  return id >= 0 && id < 7 ? labels[id] : "";
}
namespace {

// ---- A fake window driver: records what the bridge handed over and answers as told.

struct FakeWindow {
  // These hold what the last call handed over. They are copies, so they can be checked after the
  // bridge has returned.
  std::string title, rom_path, dir;
  LauncherGameInfo info{};
  LauncherSettings settings_in{};
  // Used only when use_model is false; with the real model the result follows from exit_request
  // instead.
  int result = KELM_RUN_PLAY;
  std::string out_path;
  // A plain function pointer, so a test can only give a lambda without captures. It is called on
  // the model's settings or on the bridge's own, depending on use_model.
  void (*edit)(LauncherSettings *) = nullptr;  // changes the user makes
  bool use_model = false;                      // run the real model and end like the driver
  // Set on the model after it is built and then turned into the run result by launcher_finish_run;
  // without use_model it has no effect.
  int exit_request = LAUNCHER_EXIT_PLAY;
  // Stays filled after the run, so tests can look at the model's state or go on driving it, for
  // example by choosing another image.
  LauncherModel model{};
  int calls = 0;
};
// The driver hook is a bare function with no user pointer, so the fake reaches the running test's
// record through this global. It is null outside a Bridge test.
FakeWindow *g_window = nullptr;

// Takes the place of the real window. It records its arguments first and then ends in one of two
// ways: through the real model and launcher_finish_run, or by applying the edit directly and
// returning the result and path the test prepared.
int fake_driver(const char *title, LauncherSettings *settings, const LauncherGameInfo *info, const char *dir,
                const char *rom_path, char *out_path, int out_size) {
  FakeWindow &w = *g_window;
  w.calls++;
  // A null pointer is recorded as "(null)", so a test can tell it from an empty string.
  w.title = title ? title : "(null)";
  w.dir = dir ? dir : "(null)";
  w.rom_path = rom_path ? rom_path : "(null)";
  // This copies the descriptor but not what its pointers lead to. Tests read config_path,
  // rom_cache_path and defaults through this copy after the run, so the bridge has to keep those
  // alive beyond the driver call.
  w.info = *info;
  w.settings_in = *settings;
  if (w.use_model) {
    // The descriptor's callbacks and texts go into the model here, so everything checked on the
    // model afterwards went through the bridge's real output.
    launcher_model_init(&w.model, settings, info, rom_path);
    // The edit changes the model's copy, not the caller's settings; it reaches the host only if
    // launcher_finish_run commits it.
    if (w.edit) w.edit(&w.model.settings);
    w.model.exit_request = w.exit_request;
    return launcher_finish_run(&w.model, settings, rom_path, out_path, out_size);
  }
  if (w.edit) w.edit(settings);
  // The path is written whatever the result is. That lets a test check that the bridge ignores it
  // after a quit or when no window opened.
  launcher_copy_text(out_path, out_size, w.out_path.c_str());
  return w.result;
}

// Puts the fake driver in place for one test and gives it fresh host settings, a temporary folder
// and a BIOS lookup with no sources. A test prepares window, calls run(), then inspects window,
// host and the image pointer.
struct Bridge : ::testing::Test {
  FakeWindow window;
  CycSettings host{};
  std::string dir = make_temp_dir("bridge_test");
  // Built from dir, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  std::string config = dir + "/config.ini";
  // No command-line path, no config path, no build path and no expected CRC, so a disk run finds
  // no BIOS unless the settings name one.
  CycFdsBiosSources bios{nullptr, nullptr, nullptr, 0};
  void SetUp() override {
    g_window = &window;
    cyc_ui_window_driver = fake_driver;
    cyc_settings_default(&host);
  }
  void TearDown() override {
    // The hook and the global outlive the fixture. Clearing both keeps a later test from reaching
    // a FakeWindow that no longer exists.
    cyc_ui_window_driver = nullptr;
    g_window = nullptr;
  }
  // image works both ways: it names the image given at the start, and after a play result it may
  // point to another path. Settings come back in host.
  int run(char **image, int fds = 0, const CycHostExtras *extras = nullptr) {
    return cyc_ui_launcher(&host, config.c_str(), extras, image, fds, &bios, nullptr);
  }
};

// ---- Result numberings

TEST(BridgeResults, EveryExitRequestMapsThroughDriverAndBridge) {
  // Each row gives a model exit request and the two results it has to become in turn. Requests
  // with no meaning of their own (none, 7, -1) count as quit, so closing the window without a
  // choice never starts the game.
  struct Case {
    int exit_request;
    KelmRunResult driver;
    CycUiLauncherResult bridge;
  } cases[] = {
      {LAUNCHER_EXIT_NONE, KELM_RUN_QUIT, CYC_UI_LAUNCHER_QUIT},
      {LAUNCHER_EXIT_PLAY, KELM_RUN_PLAY, CYC_UI_LAUNCHER_PLAY},
      {LAUNCHER_EXIT_QUIT, KELM_RUN_QUIT, CYC_UI_LAUNCHER_QUIT},
      {LAUNCHER_EXIT_RELAUNCH, KELM_RUN_RELAUNCH, CYC_UI_LAUNCHER_GO_ON},
      {7, KELM_RUN_QUIT, CYC_UI_LAUNCHER_QUIT},
      {-1, KELM_RUN_QUIT, CYC_UI_LAUNCHER_QUIT},
  };
  // The second check feeds the first conversion's output into the bridge's, so the two numberings
  // are tested as the chain a real run takes and not only one by one.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.exit_request);
    EXPECT_EQ(launcher_run_result_from_exit(c.exit_request), c.driver);
    EXPECT_EQ(cyc_ui_result_from_run(launcher_run_result_from_exit(c.exit_request)), c.bridge);
  }
  // No exit request leads to this result, since it means that no model ever ran, so the table
  // cannot cover it. The program then goes on without the launcher.
  EXPECT_EQ(cyc_ui_result_from_run(KELM_RUN_NO_WINDOW), CYC_UI_LAUNCHER_GO_ON);
  // The one thing that must never happen: quit (frame loop 2) read as play (driver and bridge 0).
  EXPECT_NE(int(launcher_run_result_from_exit(LAUNCHER_EXIT_QUIT)), int(LAUNCHER_EXIT_NONE));
}

TEST_F(Bridge, QuitFromTheModelEndsTheProgramAndKeepsTheImagePath) {
  std::string rom = dir + "/game.nes";
  ASSERT_TRUE(write_file(rom, std::string(16400, 'x')));
  // A writable array, because the bridge takes a char **; a string literal could not be bound to
  // it.
  char original[] = "given.nes";
  char *image = original;
  window.use_model = true;
  window.exit_request = LAUNCHER_EXIT_QUIT;
  window.edit = [](LauncherSettings *s) { s->volume = 40; };
  EXPECT_EQ(run(&image), CYC_UI_LAUNCHER_QUIT);
  // Compares addresses, not text: after a quit the caller's pointer itself must be unchanged.
  EXPECT_EQ(image, original);
  EXPECT_EQ(host.volume, 40);  // settings come back whatever the result
}

// Goes through the four outcomes in order: play without a path, play with one, no window, and
// quit. out_path stays set for the last two, so they show that only a play result may replace the
// image.
TEST_F(Bridge, PlayReplacesTheImagePathOnlyWithAChosenOne) {
  char original[] = "given.nes";
  char *image = original;
  window.out_path = "";
  EXPECT_EQ(run(&image), CYC_UI_LAUNCHER_PLAY);
  EXPECT_EQ(image, original);
  window.out_path = dir + "/chosen.nes";
  EXPECT_EQ(run(&image), CYC_UI_LAUNCHER_PLAY);
  // Compared as text, because the pointer now leads to storage other than the test's own array.
  EXPECT_EQ(std::string(image), window.out_path);
  // A fresh pointer to the given name, since image was moved to the chosen path by the run before.
  char *again = original;
  window.result = KELM_RUN_NO_WINDOW;
  EXPECT_EQ(run(&again), CYC_UI_LAUNCHER_GO_ON);
  EXPECT_EQ(again, original);
  window.result = KELM_RUN_QUIT;
  EXPECT_EQ(run(&again), CYC_UI_LAUNCHER_QUIT);
  EXPECT_EQ(again, original);
}

// ---- The descriptor

TEST_F(Bridge, CartridgeDescriptor) {
  // With no image named, the title falls back to "NES" and the driver gets an empty path rather
  // than null, which the fake would have recorded as "(null)".
  char *image = nullptr;
  run(&image);
  const LauncherGameInfo &d = window.info;
  EXPECT_STREQ(d.title, "NES");
  EXPECT_EQ(window.title, "NES - Launcher");
  EXPECT_EQ(window.rom_path, "");
  EXPECT_EQ(window.dir, ".");
  EXPECT_STREQ(d.console_name, "NINTENDO ENTERTAINMENT SYSTEM");
  EXPECT_STREQ(d.console_id, "nes");
  EXPECT_STREQ(d.media_noun, "ROM");
  EXPECT_EQ(d.max_players, 1);
  EXPECT_EQ(d.offer_integer_scale, 1);
  // Joined with OR so that one comparison shows all four offers to be zero.
  EXPECT_EQ(d.offer_renderer | d.offer_hdpack | d.offer_widescreen | d.offer_netplay, 0);
  EXPECT_EQ(d.netplay, nullptr);
  EXPECT_EQ(d.host_manages_input, 1);
  // Every kind of image the game accepts, whichever kind the launcher starts with.
  ASSERT_EQ(d.rom_pattern_count, 3);
  EXPECT_STREQ(d.rom_patterns[0], "*.nes");
  EXPECT_STREQ(d.rom_patterns[1], "*.fds");
  EXPECT_STREQ(d.rom_patterns[2], "*.qd");
  EXPECT_STREQ(d.rom_filter_text, "NES or Famicom Disk System image (.nes, .fds, .qd)");
  EXPECT_STREQ(d.config_path, config.c_str());
  // The remembered image lives beside the config file, with only the file name exchanged.
  EXPECT_EQ(std::string(d.rom_cache_path), dir + "/rom.cfg");
  // The empty generated program declares no digest.
  EXPECT_EQ(d.expected_sha256, nullptr);
  EXPECT_EQ(d.expected_sha256_count, 0u);
  // A cartridge run leaves out the disk shortcut, id 0, so launcher hotkey i stands for shortcut i
  // + 1 in the loop below.
  ASSERT_EQ(d.hotkey_count, 6);
  CycSettings defaults;
  cyc_settings_default(&defaults);
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(d.hotkey_labels[i], cyc_shortcut_label(i + 1));
    EXPECT_EQ(d.hotkey_default_keys[i], defaults.bindings.shortcuts[i + 1].key);
    EXPECT_EQ(d.hotkey_default_pads[i], defaults.bindings.shortcuts[i + 1].pad);
  }
  ASSERT_NE(d.defaults, nullptr);
  EXPECT_EQ(d.defaults->window_scale, defaults.window_scale);
  EXPECT_EQ(d.defaults->hotkey_keys[0], defaults.bindings.shortcuts[CYC_SC_MENU].key);
  // BIOS slot: the bridge's own copy of the lookup, without the config path.
  EXPECT_EQ(d.bios_required, 1);
  EXPECT_STREQ(d.bios_name, "FDS BIOS");
  // The verdict callback is a plain function with a user pointer, which is why the descriptor
  // carries the lookup beside it.
  ASSERT_EQ(d.bios_pattern_count, 3);
  EXPECT_STREQ(d.bios_patterns[2], "*.*");
  EXPECT_STREQ(d.bios_filter_text, "Famicom Disk System BIOS");
  EXPECT_EQ(d.bios_verify, cyc_ui_bios_verify);
  EXPECT_NE(d.bios_verify_user, &bios);
  EXPECT_EQ(static_cast<const CycFdsBiosSources *>(d.bios_verify_user)->settings_path, nullptr);
  EXPECT_EQ(d.host_keeps_sidecars, 1);
}

TEST_F(Bridge, DiskDescriptorAddsTheDiskHotkeyFirst) {
  // The file need not exist here: the fake driver opens nothing, and with no remembered image the
  // given name stays the one shown.
  char name[] = "/games/Side.A.fds";
  char *image = name;
  run(&image, 1);
  const LauncherGameInfo &d = window.info;
  EXPECT_STREQ(d.console_name, "FAMICOM DISK SYSTEM");
  EXPECT_STREQ(d.media_noun, "Disk");
  ASSERT_EQ(d.rom_pattern_count, 3) << "a cartridge can still be chosen";
  EXPECT_STREQ(d.rom_patterns[0], "*.nes");
  EXPECT_STREQ(d.rom_patterns[1], "*.fds");
  EXPECT_STREQ(d.rom_filter_text, "NES or Famicom Disk System image (.nes, .fds, .qd)");
  ASSERT_EQ(d.hotkey_count, 7);
  EXPECT_STREQ(d.hotkey_labels[0], cyc_shortcut_label(CYC_SC_DISK));
  // Only the last extension is cut, so the dot inside the name stays.
  EXPECT_STREQ(d.title, "Side.A");
  EXPECT_EQ(window.rom_path, "/games/Side.A.fds");
}

TEST_F(Bridge, ExtrasGivePageRowsAndAbout) {
  CycHostExtrasMenu menu{};
  CycHostExtras extras{};
  // Only the address and the count of the rows are checked and the model is not used, so four
  // plain ints can stand in for real menu items.
  static const int rows[4] = {};
  extras.menu_items = reinterpret_cast<const KelmRuntimeUiItem *>(rows);
  extras.menu_count = 4;
  extras.menu = &menu;
  extras.about_text = "about";
  extras.about_picture = "pic.png";
  extras.about_link = "https://example.org";
  extras.about_link_label = "Site";
  char *image = nullptr;
  run(&image, 0, &extras);
  EXPECT_EQ(window.info.game_menu_rows, rows);
  EXPECT_EQ(window.info.game_menu_count, 4u);
  EXPECT_EQ(window.info.game_menu_callbacks, &menu);
  EXPECT_STREQ(window.info.about_text, "about");
  EXPECT_STREQ(window.info.about_picture, "pic.png");
  EXPECT_STREQ(window.info.about_link, "https://example.org");
  EXPECT_STREQ(window.info.about_link_label, "Site");
  // page_rows limits how many rows the launcher shows. At 0, as in the first run, all 4 of
  // menu_count are passed on; at 2 only the first two are.
  extras.page_rows = 2;
  run(&image, 0, &extras);
  EXPECT_EQ(window.info.game_menu_count, 2u);
}

TEST_F(Bridge, TheModelTakesTheNesProfileFromTheRealDescriptor) {
  std::string rom = dir + "/any.nes";
  // The three bytes are the 6502 instruction JMP $8000, enough of a program for an image that is
  // loaded but not run.
  ASSERT_TRUE(write_file(rom, nrom_image({0x4C, 0x00, 0x80})));
  // The bridge takes a char **, so the path is copied into a writable buffer that outlives the
  // run.
  char name[512];
  launcher_copy_text(name, sizeof name, rom.c_str());
  char *image = name;
  host.volume = 250;  // out of range in the host record: the bridge clamps on the way back
  window.use_model = true;
  ASSERT_EQ(run(&image), CYC_UI_LAUNCHER_PLAY);
  const LauncherModel &m = window.model;
  EXPECT_EQ(m.profile, &kSystemProfileNes);
  EXPECT_EQ(m.max_players, 1);
  EXPECT_EQ(m.hotkey_count, 6);
  EXPECT_STREQ(m.media_noun, "ROM");
  EXPECT_STREQ(m.title, "any");
  EXPECT_EQ(m.has_defaults, 1);
  EXPECT_EQ(m.offers.integer_scale, 1);
  EXPECT_EQ(m.offers.host_manages_input, 1);
  EXPECT_EQ(m.netplay_offered, 0);
  EXPECT_EQ(m.settings.rewind_depth, 50);  // sanitised though the host never had the field
  EXPECT_EQ(m.settings.rewind_interval, 15);
  // A cartridge needs no BIOS, and without a declared digest any readable image may be played.
  EXPECT_EQ(m.bios_ready, 1);
  EXPECT_EQ(launcher_model_bios_applies(&m), 0);
  EXPECT_EQ(launcher_model_can_launch(&m), 1);
  EXPECT_EQ(launcher_model_rom_verified(&m), 0);
  EXPECT_EQ(host.volume, 100);
  // The play result brings back the path held by the model, which is the same image since the user
  // chose no other.
  EXPECT_EQ(std::string(image), rom);
}

// ---- The runtime's loader decides what the launcher offers

TEST_F(Bridge, TheRuntimesLoaderJudgesTheImage) {
  // This image is the base for two broken ones below. Its full size, 40976 bytes, is the 16-byte
  // iNES header plus 40960 bytes of data, which is the number the cut-off case expects in its
  // message.
  const std::string good = nrom_image({0x4C, 0x00, 0x80});
  std::string board28 = good;
  // The iNES mapper number is split over the high halves of bytes 6 and 7, low half first: 0xC0
  // gives 0xC and 0x10 gives 0x1, together 0x1C = 28.
  board28[6] = (char)0xC0;
  board28[7] = (char)0x10;
  struct Case {
    const char *name;
    bool file;
    const char *reason;  // empty: it loads
    std::string bytes;
  } cases[] = {
      {"loads", true, "", good},
      {"missing", false, "not found", ""},
      {"text", true, "not an iNES or FDS image", "hi\n"},
      {"empty", true, "empty", ""},
      {"cut_off", true, "cut off (expected 40976 bytes, found 20000)", good.substr(0, 20000)},
      {"board_28", true, "board 28 not supported", board28},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".nes";
    // The "missing" case writes nothing, so its path really does not exist.
    if (c.file) {
      ASSERT_TRUE(write_file(path, c.bytes));
    }
    // Starts with text of its own, so the loading case proves that the check empties the reason
    // and does not merely leave it alone.
    char reason[160] = "untouched";
    // An empty expected reason stands for acceptance: the check returns 1 then, and 0 with a
    // sentence for every refusal.
    EXPECT_EQ(cyc_ui_media_check(nullptr, path.c_str(), reason, sizeof reason), c.reason[0] ? 0 : 1);
    EXPECT_STREQ(reason, c.reason);
  }
  // Through the real descriptor and model: the refusal shows, PLAY stays shut, nothing is remembered.
  const std::string bad = dir + "/board_28.nes";
  char name[512];
  launcher_copy_text(name, sizeof name, bad.c_str());
  char *image = name;
  window.use_model = true;
  window.exit_request = LAUNCHER_EXIT_QUIT;
  run(&image);
  EXPECT_EQ(window.info.media_check, cyc_ui_media_check);
  EXPECT_EQ(window.model.media_refused, 1);
  EXPECT_STREQ(window.model.media_reason, "board 28 not supported");
  EXPECT_EQ(launcher_model_can_launch(&window.model), 0);
  // The run ended with a quit and the image was refused, so no path may have been stored for the
  // next start.
  EXPECT_FALSE(file_exists(dir + "/rom.cfg"));
}

TEST_F(Bridge, ANamedImageThatDoesNotOpenTitlesTheLauncherAfterTheRememberedOne) {
  const std::string rom = dir + "/probe.nes";
  ASSERT_TRUE(write_file(rom, nrom_image({0x4C, 0x00, 0x80})));
  // The remembered path is one line of text. It points to a good image, while the command line
  // names one that does not exist.
  ASSERT_TRUE(write_file(dir + "/rom.cfg", rom + "\n"));
  const std::string missing = dir + "/nosuch.nes";
  char name[512];
  launcher_copy_text(name, sizeof name, missing.c_str());
  char *image = name;
  window.use_model = true;
  ASSERT_EQ(run(&image), CYC_UI_LAUNCHER_PLAY);
  EXPECT_STREQ(window.info.title, "probe");
  EXPECT_EQ(window.title, "probe - Launcher");
  EXPECT_EQ(std::string(window.model.rom_path), rom);
  EXPECT_STREQ(window.model.startup_notice, "nosuch.nes could not be opened; probe.nes is chosen instead.");
  // Quiet replacement of the given name is the point here: the caller's pointer has to follow the
  // title and the notice.
  EXPECT_EQ(std::string(image), rom) << "the game plays the image the launcher showed";
}

// The same disk in the same words whether the command line names it or rom.cfg remembers it: the
// kind of the image shown (not of the name given) decides the noun, the disk hotkey and the title,
// and the model follows every image shown later with the descriptor's callback.
TEST_F(Bridge, TheImageShownDecidesTheDiskWordingAndTheTitle) {
  const std::string disk = dir + "/Quest.fds", cart = dir + "/Blade.nes";
  // Five bytes of signature and side count plus 11 zeros make the 16-byte header; one side of
  // 65500 bytes follows.
  ASSERT_TRUE(write_file(disk, "FDS\x1a\x01" + std::string(11 + 65500, 0)));
  ASSERT_TRUE(write_file(cart, nrom_image({0x4C, 0x00, 0x80})));
  struct Case {
    const char *name;
    std::string given, remembered;
    int fds;  // as the game window's start judges the name given
    const char *noun, *title;
    int hotkeys;
  } cases[] = {
      {"disk_named", disk, "", 1, "Disk", "Quest", 7},
      {"disk_remembered", "", disk, 0, "Disk", "Quest", 7},
      {"missing_cartridge_gives_way_to_a_disk", dir + "/gone.nes", disk, 0, "Disk", "Quest", 7},
      {"missing_disk_gives_way_to_a_cartridge", dir + "/gone.fds", cart, 1, "ROM", "Blade", 6},
      {"cartridge_remembered", "", cart, 0, "ROM", "Blade", 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one folder, so a path remembered by the case before has to go first.
    std::remove((dir + "/rom.cfg").c_str());
    if (!c.remembered.empty()) {
      ASSERT_TRUE(write_file(dir + "/rom.cfg", c.remembered + "\n"));
    }
    char name[512];
    launcher_copy_text(name, sizeof name, c.given.c_str());
    // A null pointer stands for a command line that names no image.
    char *image = c.given.empty() ? nullptr : name;
    window.use_model = true;
    window.exit_request = LAUNCHER_EXIT_QUIT;
    // c.fds is only the caller's guess from the given name. In the two "gives way" cases it
    // contradicts the image shown, and the expected noun and hotkey count follow the image.
    run(&image, c.fds);
    EXPECT_STREQ(window.info.media_noun, c.noun);
    EXPECT_STREQ(window.info.title, c.title);
    EXPECT_EQ(window.info.hotkey_count, c.hotkeys);
    EXPECT_STREQ(window.model.media_noun, c.noun);
    EXPECT_STREQ(window.model.title, c.title);
  }
  // Choosing another image in the launcher renames the header and the noun after it.
  LauncherModel &m = window.model;
  launcher_model_set_rom(&m, cart.c_str());
  EXPECT_STREQ(m.title, "Blade");
  EXPECT_STREQ(m.media_noun, "ROM");
  const std::string notes = dir + "/notes.nes";
  ASSERT_TRUE(write_file(notes, "not a cartridge\n"));
  launcher_model_set_rom(&m, notes.c_str());
  EXPECT_STREQ(m.title, "notes") << "a refused image is the one shown";
  EXPECT_EQ(m.media_refused, 1);
  launcher_model_set_rom(&m, disk.c_str());
  EXPECT_STREQ(m.title, "Quest");
  EXPECT_STREQ(m.media_noun, "Disk");
  // With no image at all the title returns to the general name.
  launcher_model_set_rom(&m, nullptr);
  EXPECT_STREQ(m.title, "NES");
}

TEST(BridgeRules, WhatCountsAsADisk) {
  const std::string dir = make_temp_dir("bridge_disk_kind");
  // A disk is recognised by its contents or its extension. The headerless image has 15 bytes of
  // signature plus 65485 zeros, exactly one side of 65500, and passes under a .bin name. A .fds or
  // .qd extension in any case is enough even for broken contents, but a file merely named "fds"
  // has no extension.
  struct Case {
    const char *name;
    std::string bytes;
    int disk;
  } cases[] = {
      {"a.fds", "FDS\x1a\x01" + std::string(11 + 65500, 0), 1},
      {"headerless.bin", "\x01*NINTENDO-HVC*" + std::string(65500 - 15, 0), 1},
      {"broken.FDS", "x", 1},
      {"side.Qd", "x", 1},
      {"game.nes", "x", 0},
      {"fds", "x", 0},
  };
  for (const Case &c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(write_file(path, c.bytes));
    EXPECT_EQ(cyc_ui_image_is_disk(path.c_str()), c.disk) << c.name;
  }
  // An empty or null path is not an error; it simply is not a disk.
  EXPECT_EQ(cyc_ui_image_is_disk(""), 0);
  EXPECT_EQ(cyc_ui_image_is_disk(nullptr), 0);
}

// ---- Title and rom.cfg rules

TEST(BridgeRules, Title) {
  // The first name present wins: display name, program name, then the image's file name, and "NES"
  // when nothing is left. Both kinds of slash end a folder, and a dot in a folder name is not
  // taken for an extension, so "/a.b/noext" gives "noext".
  struct Case {
    const char *display, *program, *image, *title;
  } cases[] = {
      {"Stratovane II", "strato", "x.nes", "Stratovane II"},
      {nullptr, "strato", "x.nes", "strato"},
      {nullptr, nullptr, "C:/roms/My.Game.nes", "My.Game"},
      {nullptr, nullptr, "C:\\roms\\Plain", "Plain"},
      {nullptr, nullptr, "/a.b/noext", "noext"},
      {nullptr, nullptr, "", "NES"},
      {nullptr, nullptr, nullptr, "NES"},
  };
  for (const Case &c : cases) {
    char out[256];
    cyc_ui_title(c.display, c.program, c.image, out, sizeof out);
    EXPECT_STREQ(out, c.title) << (c.image ? c.image : "(null)");
  }
  // Of 400 characters, 255 fit in the 256-byte buffer with the closing zero; a long title is cut,
  // not refused.
  std::string longname(400, 'n');
  char out[256];
  cyc_ui_title(longname.c_str(), nullptr, nullptr, out, sizeof out);
  EXPECT_EQ(std::strlen(out), 255u);
}

TEST(BridgeRules, RomCachePath) {
  // Everything up to the last separator of either kind is kept and the rest is replaced by
  // rom.cfg. Mixed separators stay as written, and a path without a folder gives the bare file
  // name.
  struct Case {
    const char *config, *expect;
  } cases[] = {
      {"C:\\games\\config.ini", "C:\\games\\rom.cfg"},
      {"config.ini", "rom.cfg"},
      {nullptr, "rom.cfg"},
      {"/home/p/settings.ini", "/home/p/rom.cfg"},
      {"C:\\a/b\\cfg.ini", "C:\\a/b\\rom.cfg"},
      {"C:/a\\b/cfg.ini", "C:/a\\b/rom.cfg"},
      {"dir/", "dir/rom.cfg"},
  };
  for (const Case &c : cases) {
    char out[1100];
    EXPECT_EQ(cyc_ui_rom_cache_path(c.config, out, sizeof out), 1);
    EXPECT_STREQ(out, c.expect) << (c.config ? c.config : "(null)");
  }
  // The result would take 1200 + 8 characters and so fit in out, yet 0 is expected: the function
  // has a length limit of its own, below this caller's buffer size.
  std::string deep = std::string(1200, 'd') + "/config.ini";
  char out[1300];
  EXPECT_EQ(cyc_ui_rom_cache_path(deep.c_str(), out, sizeof out), 0);
}

TEST(BridgeRules, DigestTextParsesOnlyWhenComplete) {
  uint8_t d[32] = {};
  // Byte n comes from characters 2n and 2n + 1, so d[5] is "55". The second half is in capitals,
  // so d[15] and d[16] check that both ways of writing 0xff are read.
  const std::string good = "00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100";
  ASSERT_EQ(cyc_ui_parse_sha256(good.c_str(), d), 1);
  EXPECT_EQ(d[0], 0x00);
  EXPECT_EQ(d[5], 0x55);
  EXPECT_EQ(d[15], 0xff);
  EXPECT_EQ(d[16], 0xff);
  EXPECT_EQ(d[31], 0x00);
  uint8_t untouched[32];
  std::memset(untouched, 0x5a, 32);
  // Empty, one digit short, one digit too long, and a wrong digit at position 10, after five good
  // bytes.
  for (std::string bad : {std::string(""), good.substr(0, 63), good + "0", good.substr(0, 10) + "g" + good.substr(11)}) {
    // Filled with a pattern before each try, so that even the good bytes ahead of a wrong digit
    // may not show in the output after a failure.
    std::memset(d, 0x5a, 32);
    EXPECT_EQ(cyc_ui_parse_sha256(bad.c_str(), d), 0) << bad;
    EXPECT_EQ(std::memcmp(d, untouched, 32), 0);
  }
  EXPECT_EQ(cyc_ui_parse_sha256(nullptr, d), 0);
}

// ---- Conversions

TEST(BridgeConvert, ButtonOrderBothWays) {
  // Launcher Up Down Left Right A B Start Select; host a b select start up down left right.
  const int expect[8] = {4, 5, 6, 7, 0, 1, 3, 2};
  // The table is indexed by the launcher's button and gives the host's: launcher 0 (up) is host 4.
  // The last two entries are 3 and 2 because the two orders have start and select the other way
  // round.
  for (int i = 0; i < 8; i++) EXPECT_EQ(kCycButtonOfLauncher[i], expect[i]) << i;
  CycSettings c{};
  // Each value tells its player and host button. Up (b = 4) of player 1 has key 100 + 4 + 1 = 105
  // and pad 1000 + 4 + 10 = 1014.
  for (int p = 0; p < 2; p++)
    for (int b = 0; b < 8; b++) c.bindings.buttons[p][b] = {100 * p + b + 1, 1000 * p + b + 10};
  LauncherSettings l{};
  int ids[7];
  int n = cyc_ui_hotkey_ids(0, ids);
  to_launcher(&c, &l, ids, n);
  const char *host_names[8] = {"a", "b", "select", "start", "up", "down", "left", "right"};
  const char *launcher_names[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
  for (int p = 0; p < 2; p++)
    for (int i = 0; i < 8; i++) {
      // Works out the host button from the key value: key 105 in player 1's slot 0 gives 105 - 100
      // - 1 = 4, "up", which has to match the launcher's name for slot 0. The pad has to lead to
      // the same button.
      int h = l.keys[p][i] - 100 * p - 1;
      EXPECT_STREQ(host_names[h], launcher_names[i]) << "player " << p;
      EXPECT_EQ(l.pads[p][i], 1000 * p + h + 10);
    }
  // Converting back into an empty record has to restore every button, which shows the two
  // directions undo each other.
  CycSettings back{};
  from_launcher(&l, &back, ids, n);
  EXPECT_EQ(std::memcmp(&back.bindings.buttons, &c.bindings.buttons, sizeof c.bindings.buttons), 0);
}

TEST(BridgeConvert, HotkeysStandForTheirShortcutIds) {
  int ids[7];
  // Without a disk the list starts at id 1; with one, id 0 comes first and the others move up a
  // slot. Every hotkey conversion needs the same list in both directions, or keys land on the
  // wrong shortcut.
  ASSERT_EQ(cyc_ui_hotkey_ids(0, ids), 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(ids[i], i + 1);
  ASSERT_EQ(cyc_ui_hotkey_ids(1, ids), 7);
  for (int i = 0; i < 7; i++) EXPECT_EQ(ids[i], i);
  CycSettings c{};
  // The key value holds the shortcut id, so key 206 can only be shortcut 6.
  for (int s = 0; s < CYC_SHORTCUTS; s++) c.bindings.shortcuts[s] = {200 + s, 300 + s};
  for (int disk = 0; disk < 2; disk++) {
    int n = cyc_ui_hotkey_ids(disk, ids);
    LauncherSettings l{};
    to_launcher(&c, &l, ids, n);
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(l.hotkey_keys[i], 200 + ids[i]);
      EXPECT_EQ(l.hotkey_pads[i], 300 + ids[i]);
    }
    // The slot after the last offered hotkey stays empty: the conversion writes no more than n
    // entries.
    EXPECT_EQ(l.hotkey_keys[n], 0);
    // Starts from zero, so a shortcut that the conversion does not write back can be seen as 0.
    CycSettings back{};
    from_launcher(&l, &back, ids, n);
    // A cartridge run leaves the disk shortcut as it was.
    EXPECT_EQ(back.bindings.shortcuts[CYC_SC_DISK].key, disk ? 200 : 0);
    EXPECT_EQ(back.bindings.shortcuts[CYC_SC_LOAD_STATE].key, 206);
  }
}

TEST(BridgeConvert, ClampsOnTheWayBack) {
  // Each case spoils fields of an otherwise valid launcher record and checks what reaches the
  // host. For the zapper, 0 means never set and turns into on, while -1 means off. Texts filled to
  // the brim without a closing zero come back one shorter, such as 63 characters from 64 bytes.
  struct Case {
    const char *name;
    void (*set)(LauncherSettings &);
    bool (*check)(const CycSettings &);
  } cases[] = {
      {"scale 12 -> 8", [](LauncherSettings &l) { l.window_scale = 12; }, [](const CycSettings &c) { return c.window_scale == 8; }},
      {"scale 0 -> 1", [](LauncherSettings &l) { l.window_scale = 0; }, [](const CycSettings &c) { return c.window_scale == 1; }},
      {"fullscreen 5 -> 2", [](LauncherSettings &l) { l.fullscreen = 5; }, [](const CycSettings &c) { return c.fullscreen == 2; }},
      {"fullscreen -1 -> 0", [](LauncherSettings &l) { l.fullscreen = -1; }, [](const CycSettings &c) { return c.fullscreen == 0; }},
      {"volume -5 -> 0", [](LauncherSettings &l) { l.volume = -5; }, [](const CycSettings &c) { return c.volume == 0; }},
      {"volume 101 -> 100", [](LauncherSettings &l) { l.volume = 101; }, [](const CycSettings &c) { return c.volume == 100; }},
      {"source 3 -> 2", [](LauncherSettings &l) { l.player_source[1] = 3; }, [](const CycSettings &c) { return c.bindings.source[1] == 2; }},
      {"source -1 -> 0", [](LauncherSettings &l) { l.player_source[0] = -1; }, [](const CycSettings &c) { return c.bindings.source[0] == 0; }},
      {"deadzone 130 -> 100", [](LauncherSettings &l) { l.deadzone[0] = 130; }, [](const CycSettings &c) { return c.bindings.deadzone[0] == 100; }},
      {"deadzone -3 -> 0", [](LauncherSettings &l) { l.deadzone[1] = -3; }, [](const CycSettings &c) { return c.bindings.deadzone[1] == 0; }},
      {"flags become 0/1", [](LauncherSettings &l) { l.integer_scale = 7; l.linear_filtering = -2; l.enable_audio = 9; l.skip_launcher = 3; l.hdpack_enabled = 4; },
       [](const CycSettings &c) { return c.integer_scale == 1 && c.linear_filter == 1 && c.audio_enabled == 1 && c.skip_launcher == 1 && c.hd_pack_enabled == 1; }},
      {"zapper never set -> on", [](LauncherSettings &l) { l.zapper_mouse = 0; l.zapper_crosshair = 0; },
       [](const CycSettings &c) { return c.zapper_mouse == 1 && c.zapper_crosshair == 1; }},
      {"zapper off -> off", [](LauncherSettings &l) { l.zapper_mouse = -1; l.zapper_crosshair = -1; },
       [](const CycSettings &c) { return c.zapper_mouse == 0 && c.zapper_crosshair == 0; }},
      {"texts cut", [](LauncherSettings &l) { std::memset(l.player_name, 'p', 64); std::memset(l.pad_guid[0], 'g', 40); std::memset(l.bios_path, 'b', 512); },
       [](const CycSettings &c) { return std::strlen(c.player_name) == 63 && std::strlen(c.bindings.device[0]) == 39 && std::strlen(c.bios) == 511; }},
  };
  for (const Case &k : cases) {
    LauncherSettings l{};
    // Scale and volume get valid values before the case makes its change, so the clamping seen is
    // that of the case alone.
    l.window_scale = 2;
    l.volume = 50;
    k.set(l);
    CycSettings c{};
    // Values the launcher has no say in, set so that a conversion which rebuilt the whole record
    // instead of updating it would be noticed.
    c.view_mode = 2;
    c.hle[0] = 1;
    c.zapper_seen = 3;
    // With no hotkey list and a count of 0, the shortcuts are left out of the conversion.
    from_launcher(&l, &c, nullptr, 0);
    EXPECT_TRUE(k.check(c)) << k.name;
    // Never touched by the bridge.
    EXPECT_EQ(c.view_mode, 2);
    EXPECT_EQ(c.hle[0], 1);
    EXPECT_EQ(c.zapper_seen, 3u);
  }
}

TEST(BridgeConvert, ZapperFlagsBecomeTriStates) {
  CycSettings c{};
  LauncherSettings l{};
  // Off cannot be sent as 0, because the launcher's 0 reads as never set and would come back as
  // on; the host's 0 therefore becomes -1.
  c.zapper_mouse = 1;
  c.zapper_crosshair = 0;
  to_launcher(&c, &l, nullptr, 0);
  EXPECT_EQ(l.zapper_mouse, 1);
  EXPECT_EQ(l.zapper_crosshair, -1);
}

// Every field the bridge carries, with values a host can hold, comes back unchanged through the
// real model (init and commit) when the user changes nothing.
TEST_F(Bridge, SettingsRoundTripIsTheIdentity) {
  for (int disk = 0; disk < 2; disk++) {
    SCOPED_TRACE(disk);
    CycSettings &c = host;
    // Clears the padding between the fields too, since the whole record is compared with memcmp at
    // the end.
    std::memset(&c, 0, sizeof c);
    c.window_scale = 5;
    c.fullscreen = 2;
    c.integer_scale = 0;
    c.linear_filter = 1;
    c.audio_enabled = 0;
    c.volume = 37;
    c.skip_launcher = 1;
    // 63 characters are the longest name that leaves the closing zero from the memset in place;
    // the device names with 39 and the folder with 511 follow the same rule.
    std::memset(c.player_name, 'n', 63);
    c.view_mode = 1;
    // One zapper flag off and one on, so both ways through the launcher's three-valued form are
    // covered.
    c.zapper_mouse = 0;
    c.zapper_crosshair = 1;
    c.zapper_seen = 2;
    c.hd_pack_enabled = 0;
    std::memset(c.hd_pack_dir, 'h', 511);
    c.hle[0] = -1;
    c.hle[1] = 1;
    std::memset(c.bios, 'b', 100);
    for (int p = 0; p < 2; p++) {
      c.bindings.source[p] = 2 - p;
      std::memset(c.bindings.device[p], 'a' + p, 39);
      c.bindings.deadzone[p] = 15 + p;
      // The values differ by player and button and lie apart from the shortcuts' keys, so a
      // swapped slot cannot go unnoticed in the comparison.
      for (int b = 0; b < 8; b++) c.bindings.buttons[p][b] = {10 + 20 * p + b, 1000 + 7 * b + p};
    }
    for (int s = 0; s < CYC_SHORTCUTS; s++) c.bindings.shortcuts[s] = {60 + s, 100 + 2 * s + 1};
    CycSettings before = c;
    window.use_model = true;
    window.exit_request = LAUNCHER_EXIT_PLAY;
    char *image = nullptr;
    // With disk 0 the disk shortcut is not offered and has to keep its host value; with disk 1 it
    // travels through the launcher and back like the others.
    run(&image, disk);
    EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
    EXPECT_EQ(c.volume, 37);
    EXPECT_STREQ(c.bindings.device[1], before.bindings.device[1]);
  }
}

// ---- FDS BIOS verdict

TEST_F(Bridge, BiosVerdictForACartridgeNeedsNoFile) {
  std::string cart = dir + "/cart.nes";
  ASSERT_TRUE(write_file(cart, nrom_image({0x4C, 0x00, 0x80})));
  std::string good = fds_fixture_path("fds_test_bios.bin");
  CycFdsBiosSources lookup{"", nullptr, good.c_str(), 0};
  LauncherBiosVerdict v;
  // Filled with a non-zero pattern, so the zeros expected in warning and message below must have
  // been written by the call.
  std::memset(&v, 0x7f, sizeof v);
  // The return value only says that a verdict was given; whether the BIOS is good is in v.ok. In
  // this test the return stays 1 even where ok is 0.
  EXPECT_EQ(cyc_ui_bios_verify(&lookup, "/my/bios.rom", cart.c_str(), &v), 1);
  EXPECT_EQ(v.ok, 1);
  EXPECT_EQ(v.not_needed, 1);
  EXPECT_EQ(v.warning, 0);
  EXPECT_EQ(v.message[0], 0);
  // With an expected CRC from the program the BIOS is looked up even for a cartridge: the test BIOS
  // does not have that CRC-32.
  lookup.expected_crc = 0x1234;
  EXPECT_EQ(cyc_ui_bios_verify(&lookup, "", cart.c_str(), &v), 1);
  EXPECT_EQ(v.ok, 0);
  EXPECT_EQ(v.not_needed, 0);
  // rfind with position 0 tests for the start of the text; the rest of the sentence is left open.
  EXPECT_EQ(std::string(v.message).rfind("Not the FDS BIOS: 8192 bytes", 0), 0u) << v.message;
  EXPECT_NE(std::strstr(v.message, "CRC 00001234)"), nullptr) << v.message;
  // Takes away the last source while the expected CRC still asks for a BIOS, so the verdict
  // changes from a wrong file to none at all.
  lookup.toml_path = nullptr;
  EXPECT_EQ(cyc_ui_bios_verify(&lookup, "", cart.c_str(), &v), 1);
  EXPECT_STREQ(v.message, "No FDS BIOS selected");
}

TEST_F(Bridge, BiosVerdictForADisk) {
  std::string disk = dir + "/disk.fds";
  ASSERT_TRUE(write_file(disk, "FDS\x1a\x02" + std::string(11 + 2 * 65500, 0)));
  LauncherBiosVerdict v;
  // Without a lookup there is nothing to judge by: the call returns 0, meaning no verdict.
  EXPECT_EQ(cyc_ui_bios_verify(nullptr, "x", disk.c_str(), &v), 0);

  // The project's test BIOS (accepted through its sidecar), the same bytes with one more, a missing file.
  std::vector<uint8_t> bios = fds_fixture("fds_test_bios.bin");
  ASSERT_EQ(bios.size(), 8192u) << "test BIOS fixture missing";
  std::string good = fds_fixture_path("fds_test_bios.bin");
  std::string bad = dir + "/long.rom", missing = dir + "/missing.rom";
  ASSERT_TRUE(write_file(bad, std::string(bios.begin(), bios.end()) + "x"));
  char ok_text[64];
  // The checksum is worked out from the fixture itself, so the expected text follows the test BIOS
  // if that is ever rebuilt.
  std::snprintf(ok_text, sizeof ok_text, "FDS BIOS OK (CRC %08X)", image_crc32(bios.data(), bios.size()));
  const std::string ok(ok_text), long_text = "Not the FDS BIOS: 8193 bytes";

  // cli is the --fds-bios path and bios the file chosen in the launcher. When both are given both
  // have to pass: a bad file on either side gives a refusal, even if the other is good. A
  // --fds-bios file that cannot be read is reported by name.
  struct Case {
    const char *name;
    std::string cli, bios;
    int ok;
    std::string message;  // the verdict's sentence, or its start when it ends in "*"
  } cases[] = {
      {"no --fds-bios: the chosen file stands in for the config path", "", good, 1, ok},
      {"no --fds-bios, the chosen file is not the BIOS", "", bad, 0, long_text + "*"},
      {"no --fds-bios, the chosen file is gone: the build's BIOS is not there either", "", missing, 0,
       "The selected file is gone. No FDS BIOS selected"},
      {"no --fds-bios, nothing usable", "", "", 0, "No FDS BIOS selected"},
      {"--fds-bios and a chosen file that fails", good, bad, 0, long_text + "*"},
      {"--fds-bios and a chosen file that passes", good, good, 1, ok + ", from --fds-bios (--fds-bios, this run)"},
      {"--fds-bios alone decides", missing, "", 0, "Cannot read --fds-bios " + missing + " (--fds-bios, this run)"},
      {"--fds-bios that is not the BIOS", bad, good, 0, long_text + "*"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The build's path leads nowhere in every case, and such a missing file is passed over without
    // a message of its own, which leaves "No FDS BIOS selected".
    CycFdsBiosSources lookup{k.cli.c_str(), nullptr, "/toml/none.rom", 0};
    EXPECT_EQ(cyc_ui_bios_verify(&lookup, k.bios.c_str(), disk.c_str(), &v), 1);
    EXPECT_EQ(v.ok, k.ok);
    EXPECT_EQ(v.not_needed, 0);
    // Only the messages that go on with details of the file end in the star, which is taken off
    // before the start is compared. Every expected message has at least one character, as back()
    // needs.
    if (k.message.back() == '*') {
      EXPECT_EQ(std::string(v.message).rfind(k.message.substr(0, k.message.size() - 1), 0), 0u) << v.message;
    } else {
      EXPECT_EQ(v.message, k.message);
    }
  }
  // A long sentence keeps its start and loses the end of the suffix, never overruns.
  std::string far = dir + "/" + std::string(150 - 23 - dir.size() - 1, 'm');
  CycFdsBiosSources lookup{far.c_str(), nullptr, nullptr, 0};
  EXPECT_EQ(cyc_ui_bios_verify(&lookup, "", disk.c_str(), &v), 1);
  EXPECT_EQ(std::strlen(v.message), 159u);
  EXPECT_EQ(std::string(v.message).substr(150), " (--fds-b");
}

TEST_F(Bridge, DiskRunWithoutBiosRefusesPlayInTheModel) {
  std::string disk = dir + "/game.fds";
  ASSERT_TRUE(write_file(disk, "FDS\x1a\x01" + std::string(65500, 0)));
  char name[512];
  launcher_copy_text(name, sizeof name, disk.c_str());
  char *image = name;
  window.use_model = true;
  // The fixture's lookup has no sources and the settings name no file, so the disk image is there
  // but its BIOS is not.
  run(&image, 1);
  const LauncherModel &m = window.model;
  EXPECT_EQ(m.bios_ready, 0);
  // This is what separates the disk from the cartridge case: the BIOS question applies here, and
  // with bios_ready at 0 it keeps PLAY shut.
  EXPECT_EQ(launcher_model_bios_applies(&m), 1);
  EXPECT_STREQ(m.bios_message, "No FDS BIOS selected");
  EXPECT_EQ(launcher_model_can_launch(&m), 0);
}

}  // namespace

namespace {

// The window driver where no window can open (SDL's dummy video has no OpenGL): result 2 with
// nothing committed, no path, no relaunch record; the SDL switch is the driver's own.
TEST(WindowDriver, NoWindowCommitsNothing) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string dir = make_temp_dir("window_driver");
  std::string rom = dir + "/game.nes";
  ASSERT_TRUE(write_file(rom, std::string(8192, 'g')));
  LauncherSettings settings{};
  settings.volume = 70;
  // A quit clears this block, so finding the 9 again afterwards shows that a run without a window
  // does not go through the commit at all.
  settings.netplay_match[3] = 9;
  LauncherGameInfo info{};
  std::string cache = dir + "/rom.cfg", config = dir + "/config.ini";
  info.rom_cache_path = cache.c_str();
  info.config_path = config.c_str();
  // The old text must survive, so that a caller cannot take the buffer for a chosen path.
  char out[1024] = "old";
  EXPECT_EQ(kelm_launcher_run_window("T", &settings, &info, ".", rom.c_str(), out, sizeof out), KELM_RUN_NO_WINDOW);
  EXPECT_STREQ(out, "old");
  EXPECT_EQ(settings.volume, 70);
  EXPECT_EQ(settings.rewind_interval, 0);   // the model was never built
  EXPECT_EQ(settings.netplay_match[3], 9);
  EXPECT_FALSE(file_exists(cache));
  EXPECT_FALSE(file_exists(dir + "/launcher-window.ini"));
  char exe[16];
  // 0 means that no program is recorded for a relaunch, so there is nothing to read in exe.
  EXPECT_EQ(kelm_launcher_relaunch_exe(exe, sizeof exe), 0);
  kelm_launcher_set_preserve_sdl(1);
  EXPECT_EQ(launcher_quits_sdl(), 0);
  // The switch holds for the whole process; setting it back also checks the other direction and
  // leaves later tests with the usual state.
  kelm_launcher_set_preserve_sdl(0);
  EXPECT_EQ(launcher_quits_sdl(), 1);
}

TEST(WindowDriver, FinishingARunByResult) {
  // One model serves all three endings in turn, so what an earlier step leaves in it, such as the
  // match block, is still there for the next.
  static LauncherModel m;
  LauncherGameInfo info{};
  launcher_model_init(&m, nullptr, &info, nullptr);
  LauncherSettings settings{};
  char out[64];
  // Quit: the match block of the host's settings is cleared after the commit; no path.
  m.exit_request = LAUNCHER_EXIT_QUIT;
  m.settings.netplay_match[0] = 1;
  // Known text in the buffer shows that a quit does not write a path, not even an empty one.
  std::strcpy(out, "kept");
  EXPECT_EQ(launcher_finish_run(&m, &settings, "given.nes", out, sizeof out), KELM_RUN_QUIT);
  EXPECT_EQ(settings.netplay_match[0], 0);
  EXPECT_STREQ(out, "kept");
  // Play keeps it, and without a model image the given path is handed back.
  m.exit_request = LAUNCHER_EXIT_PLAY;
  EXPECT_EQ(launcher_finish_run(&m, &settings, "given.nes", out, sizeof out), KELM_RUN_PLAY);
  // The quit before cleared only the host's copy. The model still held the 1, and this commit
  // brings it over.
  EXPECT_EQ(settings.netplay_match[0], 1);
  EXPECT_STREQ(out, "given.nes");
  // Relaunch records the built program, when it is the one the host names for its build.
  m.exit_request = LAUNCHER_EXIT_RELAUNCH;
  // Two paths have to agree before one is recorded: the one the host names in the descriptor and
  // the one the build job reported in the model.
  m.info.rebuilt_program_path = "/build/game2";
  launcher_copy_text(m.built_program_path, sizeof m.built_program_path, "/build/game2");
  EXPECT_EQ(launcher_finish_run(&m, &settings, nullptr, out, sizeof out), KELM_RUN_RELAUNCH);
  // With neither a model image nor a given path, the buffer is emptied instead of keeping
  // "given.nes" from the run before.
  EXPECT_STREQ(out, "");
  char exe[64];
  ASSERT_EQ(kelm_launcher_relaunch_exe(exe, sizeof exe), 1);
  EXPECT_STREQ(exe, "/build/game2");
  // A path the job reported that the host did not name is never recorded.
  launcher_copy_text(m.built_program_path, sizeof m.built_program_path, "/tmp/other");
  EXPECT_EQ(launcher_finish_run(&m, &settings, nullptr, out, sizeof out), KELM_RUN_RELAUNCH);
  // The result is still a relaunch, but no program is handed out: neither the path that did not
  // match nor /build/game2 from the earlier run.
  EXPECT_EQ(kelm_launcher_relaunch_exe(exe, sizeof exe), 0);
}

}  // namespace
