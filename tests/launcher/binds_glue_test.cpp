// The binding glue: which store each profile's rebind reaches, the label texts it keeps, the
// launcher hotkeys in config.ini [KeyMap], and that an NES run whose host manages input opens no
// binding file at all. Captures are fed as SDL events through the frame loop's routing.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/binds.h"
#include "launcher/binds_pending.h"
#include "launcher/model_input.h"
#include "launcher/nes_binds.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"
#include "ui_harness.h"

namespace {

// SDL's key code as its default layout gives it (no keyboard is set up in these tests).
SDL_Event key(SDL_Scancode code, Uint16 mod = 0, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = code;
  // SDL_SCANCODE_TO_KEYCODE only sets SDL's mask bit on the scancode, while SDLK_RETURN is the
  // character '\r', so Return gets its code by name.
  e.key.keysym.sym = code == SDL_SCANCODE_RETURN ? SDLK_RETURN : SDL_SCANCODE_TO_KEYCODE(code);
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(BindsGlue, NesWithAHostThatManagesInputOpensNoBindingFile) {
  const std::string dir = make_temp_dir("glue_host");
  InFolder here(dir);
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM").with_defaults();
  host.info.host_manages_input = 1;
  host.settings.zapper_mouse = -1;
  LauncherModel &m = host.init();
  // A copy of the text, taken before the load, so that the later comparison is not between a label
  // and itself.
  const std::string before(m.key_labels[0][0]);
  // With both paths null the glue has just its default names to go by, and a file opened under one
  // of them would land in the folder listed at the end.
  launcher_binds_load(&m, nullptr, nullptr);
  EXPECT_FALSE(m.zapper_mouse_on);
  EXPECT_TRUE(m.zapper_crosshair_on);
  launcher_binds_refresh(&m);
  EXPECT_EQ(before, m.key_labels[0][0]) << "the labels are the settings record's";
  // The camera calls have no store to reach in this setup, so the label stays empty, where the NES
  // store of the next test fills it.
  launcher_binds_set_camera(&m, 0, SDL_SCANCODE_K);
  launcher_binds_reset_camera(&m);
  EXPECT_STREQ(m.camera_labels[0], "");
  UiHarness ui;
  launcher_model_begin_capture(&m, 4);
  ui.send(key(SDL_SCANCODE_K), &m);
  // With the host managing input, the capture lands in the settings record: player index 0, button
  // 4. The next test makes the same capture and finds this cell still 0.
  EXPECT_EQ(m.settings.keys[0][4], SDL_SCANCODE_K);
  // The streamed message is evaluated only when the check fails, so begin() is not dereferenced on
  // an empty list.
  EXPECT_TRUE(entries(dir).empty()) << "no keybinds.ini: " << *entries(dir).begin();
}

TEST(BindsGlue, NesStoreLabelsCapturesAndAFailedWrite) {
  const std::string dir = make_temp_dir("glue_nes");
  const std::string keybinds = dir + "/keybinds.ini";
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM");
  LauncherModel &m = host.init();
  launcher_binds_load(&m, (dir + "/config.ini").c_str(), keybinds.c_str());
  ASSERT_TRUE(has(read_text(keybinds), "# NES Controller Keybinds\n")) << "created with its defaults";
  // The order of the label columns. Column 4 is the one the store writes as "a", which the
  // captures below rely on.
  const std::vector<std::string> p1 = {"Up", "Down", "Left", "Right", "Z", "X", "Return", "\\"};
  for (int b = 0; b < 8; b++) {
    EXPECT_EQ(m.key_labels[0][b], p1[size_t(b)]) << b;
    EXPECT_STREQ(m.key_labels[2][b], "(unbound)") << b;
  }
  EXPECT_STREQ(m.camera_labels[6], "Keypad +");

  UiHarness ui;
  // A capture is armed first and the next key event completes it: the store is written, the label
  // follows, and capture_active drops.
  launcher_model_begin_capture(&m, 4);
  ui.send(key(SDL_SCANCODE_K), &m);
  EXPECT_FALSE(m.capture_active);
  EXPECT_STREQ(m.key_labels[0][4], "K");
  EXPECT_TRUE(has(read_text(keybinds), "[player1]\na = K\n"));
  EXPECT_EQ(m.settings.keys[0][4], 0) << "the settings record is not the store";
  // config_player counts from 0, so 2 is the file's [player3]. Backspace unbinds and is written as
  // None. The label was "(unbound)" before as well, so the file is checked too.
  m.config_player = 2;
  launcher_model_begin_capture(&m, 0);
  ui.send(key(SDL_SCANCODE_BACKSPACE), &m);
  EXPECT_STREQ(m.key_labels[2][0], "(unbound)");
  EXPECT_TRUE(has(read_text(keybinds), "[player3]\nup = None\n"));
  // launcher_binds_set_button counts players from 1, unlike config_player and the label rows:
  // player 6 is row 5.
  launcher_binds_set_button(&m, 6, 0, SDL_SCANCODE_K);
  EXPECT_STREQ(m.key_labels[5][0], "(unbound)") << "the store has no sixth player";
  // Camera captures have their own flag and labels, apart from the button captures.
  launcher_model_begin_camera_capture(&m, 1);
  ui.send(key(SDL_SCANCODE_I), &m);
  EXPECT_STREQ(m.camera_labels[1], "I");
  EXPECT_FALSE(m.camera_capture_active);

  // The disk is full: the label stays what the file holds, and the screen is told.
  const std::string text = read_text(keybinds);
  {
    // One byte less than the file holds. Changing K to J leaves the text as long as before, so the
    // rewrite cannot fit. The limit ends with this block, which lets the reset further down
    // succeed.
    FileSizeLimit limit(text.size() - 1);
    m.config_player = 0;
    launcher_model_begin_capture(&m, 4);
    ui.send(key(SDL_SCANCODE_J), &m);
    launcher_binds_reset_player(&m, 1);
  }
  EXPECT_STREQ(m.key_labels[0][4], "K");
  // Asks the store directly, again with the player counted from 0, to show that label and file
  // agree after the failure.
  EXPECT_EQ(kui_nes_binds_get(keybinds.c_str(), 0, 4), SDL_SCANCODE_K);
  EXPECT_TRUE(has(m.bind_message, "Could not write")) << m.bind_message;
  EXPECT_EQ(read_text(keybinds), text);
  // The same reset that failed under the limit now goes through, restores Z and clears the message
  // left by the failure.
  launcher_binds_reset_player(&m, 1);
  EXPECT_STREQ(m.key_labels[0][4], "Z");
  EXPECT_STREQ(m.bind_message, "");
}

TEST(BindsGlue, HotkeyLabelsFromKeyMapAndHotkeyCaptures) {
  const std::string dir = make_temp_dir("glue_hotkeys");
  const std::string config = dir + "/config.ini";
  // Section and key names are matched without regard to case, a trailing # comment is dropped, and
  // "none" and an empty value both mean unbound. Bogus and [KeyMapX] are there to be left alone.
  ASSERT_TRUE(write_file(config, "[Audio]\nVolume = 40\n[keymap]\n  turbo = none\nReset = Ctrl+T   # mine\n"
                                 "Rewind =\nPause = " + std::string(40, 'x') + "\nBogus = Q\n[KeyMapX]\nF = G\n"));
  TestHost host;
  host.console("SUPER NINTENDO");
  LauncherModel &m = host.init();
  launcher_binds_load(&m, config.c_str(), nullptr);
  // Fullscreen has no line in the file and shows its built-in keys, while hotkey 5, also without a
  // line, shows an empty label.
  EXPECT_STREQ(m.launcher_hotkey_labels[0], "Alt+Return");
  EXPECT_STREQ(m.launcher_hotkey_labels[1], "Ctrl+T");
  EXPECT_STREQ(m.launcher_hotkey_labels[4], "(unbound)");
  EXPECT_STREQ(m.launcher_hotkey_labels[14], "(unbound)");
  // The 40 characters given for Pause are cut to 31, which leaves room for the terminator.
  EXPECT_EQ(std::strlen(m.launcher_hotkey_labels[2]), 31u);
  EXPECT_STREQ(m.launcher_hotkey_labels[5], "");

  UiHarness ui;
  launcher_model_begin_hk_capture(&m, 5);
  ui.send(key(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), &m);
  EXPECT_TRUE(m.hotkey_capture_active) << "a lone modifier keeps listening";
  // The modifier comes from the event's mod field, not from the earlier Shift press.
  ui.send(key(SDL_SCANCODE_F1, KMOD_LSHIFT), &m);
  EXPECT_FALSE(m.hotkey_capture_active);
  EXPECT_STREQ(m.launcher_hotkey_labels[5], "Shift+F1");
  launcher_model_begin_hk_capture(&m, 1);
  ui.send(key(SDL_SCANCODE_BACKSPACE), &m);
  EXPECT_STREQ(m.launcher_hotkey_labels[1], "(unbound)");
  launcher_model_begin_hk_capture(&m, 0);
  // Left and right modifiers get the same name, and the text lists them as Ctrl, Alt, Shift
  // whatever side was pressed.
  ui.send(key(SDL_SCANCODE_RETURN, KMOD_RCTRL | KMOD_LALT | KMOD_RSHIFT), &m);
  const std::string text = read_text(config);
  // Reset is rewritten in place and loses its comment, while the untouched lines keep their
  // spelling and indentation.
  EXPECT_TRUE(has(text, "[keymap]\n  turbo = none\nReset = None\nRewind =\nPause = ")) << text;
  // Keys that had no line are added at the end of the section in the order they were captured,
  // before the next header.
  EXPECT_TRUE(has(text, "Bogus = Q\nWindowBigger = Shift+F1\nFullscreen = Ctrl+Alt+Shift+Return\n[KeyMapX]")) << text;
  EXPECT_TRUE(has(text, "[Audio]\nVolume = 40\n"));
}

TEST(BindsGlue, OtherConsolesReachTheirStores) {
  const std::string dir = make_temp_dir("glue_consoles");
  InFolder here(dir);
  // A reference to the one log that the stores share, so each block clears it before counting
  // calls.
  std::vector<std::string> &log = kui_pending_store_log();
  UiHarness ui;

  // PlayStation with a host that manages input: player cells still go to the PSX stores.
  {
    log.clear();
    TestHost host;
    host.console("PLAYSTATION");
    host.info.host_manages_input = 1;
    host.info.hotkey_count = 4;
    LauncherModel &m = host.init();
    launcher_binds_load(&m, nullptr, nullptr);
    // at() throws on a short log instead of reading past its end.
    EXPECT_EQ(log.at(0), "psx_init keybinds.ini");
    EXPECT_EQ(log.at(1), "psx_pad_init input.ini");
    log.clear();
    m.config_player = 1;
    launcher_model_begin_capture_slot(&m, 6, 1);
    ui.send(key(SDL_SCANCODE_K), &m);
    launcher_model_begin_capture(&m, 7);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    // Logged as 515, which is 512 + 3: mouse buttons are numbered from SDL's scancode count
    // upwards, so they cannot clash with a key.
    click.button.button = 3;
    ui.send(click, &m);
    launcher_model_begin_capture(&m, 8);
    ui.send(key(SDL_SCANCODE_BACKSPACE), &m);
    // Each line reads file, player, button, slot, code. K is scancode 14, and Backspace stores 0.
    EXPECT_EQ(log, (std::vector<std::string>{"psx_set_slot keybinds.ini 1 6 1 14", "psx_set_slot keybinds.ini 1 7 0 515",
                                             "psx_set_slot keybinds.ini 1 8 0 0"}));
    launcher_model_begin_assist_capture(&m, 2, 0);
    ui.send(click, &m);  // a mouse button never binds a host shortcut
    ui.send(key(SDL_SCANCODE_F6), &m);
    EXPECT_EQ(m.settings.hotkey_keys[2], SDL_SCANCODE_F6);
    // Still the three player captures: the host shortcut went to the settings record instead.
    EXPECT_EQ(log.size(), 3u);

    // A pad capture counts only the player's own controller.
    log.clear();
    // Ties player index 1 to controller instance 9 and its GUID, which becomes the key in
    // input.ini.
    launcher_model_set_source(&m, 1, 2, 9, "Pad", "03000000abcd");
    launcher_model_begin_pad_capture(&m, 8);
    SDL_Event press{};
    press.type = SDL_CONTROLLERBUTTONDOWN;
    press.cbutton.which = 4;
    press.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    ui.send(press, &m);
    EXPECT_TRUE(m.capture_active) << "another controller";
    press.cbutton.which = 9;
    ui.send(press, &m);
    EXPECT_FALSE(m.capture_active);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "psx_pad_set input.ini 03000000abcd 8 1 0 0");
    EXPECT_EQ(log[1], "psx_pad_remember input.ini 03000000abcd Pad -1");

    // Map-all drops key repeats and walks on after each key.
    m.settings.player_source[1] = 1;
    // The source was just set from 2, the controller, back to 1, so the walk takes keys. A held
    // key's repeats would otherwise fill several buttons at once.
    launcher_model_begin_map_all(&m);
    ui.send(key(SDL_SCANCODE_W, 0, 1), &m);
    EXPECT_EQ(m.map_all_step, 0);
    ui.send(key(SDL_SCANCODE_W), &m);
    EXPECT_EQ(m.map_all_step, 1);
    EXPECT_EQ(m.capture_button, 1);
    ui.send(key(SDL_SCANCODE_ESCAPE), &m);
    EXPECT_FALSE(m.map_all_active || m.capture_active);
  }
  // The generic store: players 1 and 2, rows from the SNES order, saved on every change.
  {
    log.clear();
    TestHost host;
    LauncherModel &m = host.console("SUPER NINTENDO").init();
    launcher_binds_load(&m, nullptr, "ignored.ini");
    EXPECT_EQ(log.at(0), "keybinds_init (null)");
    log.clear();
    launcher_binds_set_button(&m, 3, 0, SDL_SCANCODE_K);
    EXPECT_TRUE(log.empty());
    launcher_binds_set_button(&m, 2, 4, SDL_SCANCODE_K);
    // The store counts players from 1 and has its own button order: launcher column 4 is its row
    // 0.
    EXPECT_EQ(log, (std::vector<std::string>{"keybinds_set 2 0 14", "keybinds_save"}));
    EXPECT_STREQ(m.key_labels[1][4], "K");
    log.clear();
    launcher_binds_set_pad_button(&m, 1, 2, 2, 1, -1);
    launcher_binds_reset_player(&m, 1);
    // Pad calls count players from 0 where key calls count from 1. A reset covers keys and pad,
    // and the save follows the key part.
    EXPECT_EQ(log, (std::vector<std::string>{"snes_pad_set 0 2 2 1 -1", "keybinds_reset 1", "keybinds_save",
                                             "snes_pad_reset 0"}));
  }
  // Nintendo 64, Genesis and Game Boy: their own files and calls.
  {
    log.clear();
    TestHost n64, gen, gb;
    LauncherModel &a = n64.console("NINTENDO 64").init();
    // The pad file's name comes from the key file's path, with .cfg replaced by .ini.
    launcher_binds_load(&a, nullptr, "/cfg/input.cfg");
    launcher_binds_set_field(&a, 1, 3, 1, 1, SDL_SCANCODE_K);
    LauncherModel &b = gen.console("SEGA GENESIS").init();
    launcher_binds_load(&b, nullptr, nullptr);
    launcher_binds_set_pad_button(&b, 2, 5, 2, 3, -1);
    // Axis 3 is SDL's right stick Y, and the direction -1 adds the minus sign.
    EXPECT_STREQ(b.pad_labels[1][5], "righty-");
    LauncherModel &c = gb.console("GAME BOY").init();
    launcher_binds_load(&c, nullptr, nullptr);
    launcher_binds_set_button(&c, 1, 7, SDL_SCANCODE_K);
    // The Game Boy has one player, so this call leaves no line in the log below.
    launcher_binds_set_button(&c, 2, 7, SDL_SCANCODE_K);
    EXPECT_EQ(log, (std::vector<std::string>{"n64_init /cfg/input.cfg", "n64_pad_init /cfg/input.ini",
                                             "n64_set /cfg/input.cfg 0 3 1 1 14", "genesis_init settings.ini",
                                             "genesis_set_pad settings.ini 1 5 2 3 -1", "gb_init runtime_prefs.ini",
                                             "gb_set_slot runtime_prefs.ini 7 0 14"}));
  }
  EXPECT_TRUE(entries(dir).empty());
}

}  // namespace
