// The binding glue: which store each profile's rebind reaches, the label texts it keeps, the
// launcher hotkeys in config.ini [KeyMap], and that an NES run whose host manages input opens no
// binding file at all. Captures are fed as SDL events through the frame loop's routing.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <string>
#include <vector>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/consoles/gb_binds.h"
#include "launcher/bindings/consoles/genesis_binds.h"
#include "launcher/bindings/consoles/keybinds_generic.h"
#include "launcher/bindings/consoles/n64_binds.h"
#include "launcher/bindings/consoles/pad_binds.h"
#include "launcher/bindings/consoles/psx_binds.h"
#include "launcher/bindings/consoles/snes_pads.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/model/model_input.h"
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
  // SDL_SCANCODE_TO_KEYCODE sets bit 30 on the scancode, while SDLK_RETURN is the plain character
  // code 13, so Return needs a case of its own.
  e.key.keysym.sym = code == SDL_SCANCODE_RETURN ? SDLK_RETURN : SDL_SCANCODE_TO_KEYCODE(code);
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

// The match is exact, newlines included, so a part that spans lines also pins their order:
// "[player1]\na = K\n" is found only where a is the first line under its header.
bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(BindsGlue, NesWithAHostThatManagesInputOpensNoBindingFile) {
  const std::string dir = make_temp_dir("glue_host");
  // The test runs inside its own empty folder, so a binding file opened under a default relative
  // name would show up in the listing at the end.
  InFolder here(dir);
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM").with_defaults();
  host.info.host_manages_input = 1;
  // -1 is nonzero, so a plain truth test would take it for on; the load must still turn it into
  // off.
  host.settings.zapper_mouse = -1;
  LauncherModel &m = host.init();
  // Copied into a string because the labels are arrays inside the model, and a refresh could
  // rewrite them in place.
  const std::string before(m.key_labels[0][0]);
  launcher_binds_load(&m, nullptr, nullptr);
  EXPECT_FALSE(m.zapper_mouse_on);
  EXPECT_TRUE(m.zapper_crosshair_on);
  launcher_binds_refresh(&m);
  EXPECT_EQ(before, m.key_labels[0][0]) << "the labels are the settings record's";
  launcher_binds_set_camera(&m, 0, SDL_SCANCODE_K);
  launcher_binds_reset_camera(&m);
  EXPECT_STREQ(m.camera_labels[0], "");
  UiHarness ui;
  launcher_model_begin_capture(&m, 4);
  ui.send(key(SDL_SCANCODE_K), &m);
  EXPECT_EQ(m.settings.keys[0][4], SDL_SCANCODE_K);
  // This check comes last so that it covers the load, the refresh, the camera calls and the
  // capture. The message may dereference begin() because gtest evaluates it only on failure, when
  // the set has an entry.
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
  // Listed in the launcher's button order: index 0 is up and index 4 is the file's a, as the
  // captures below show.
  const std::vector<std::string> p1 = {"Up", "Down", "Left", "Right", "Z", "X", "Return", "\\"};
  for (int b = 0; b < 8; b++) {
    EXPECT_EQ(m.key_labels[0][b], p1[size_t(b)]) << b;
    EXPECT_STREQ(m.key_labels[2][b], "(unbound)") << b;
  }
  EXPECT_STREQ(m.camera_labels[6], "Keypad +");

  UiHarness ui;
  launcher_model_begin_capture(&m, 4);
  ui.send(key(SDL_SCANCODE_K), &m);
  EXPECT_FALSE(m.capture_active);
  EXPECT_STREQ(m.key_labels[0][4], "K");
  EXPECT_TRUE(has(read_text(keybinds), "[player1]\na = K\n"));
  // This host was set up without with_defaults, so the key starts at 0 and must stay there. With a
  // host that manages input the same capture lands in this record instead.
  EXPECT_EQ(m.settings.keys[0][4], 0) << "the settings record is not the store";
  // config_player counts from 0, so 2 is the file's [player3]. The launcher_binds_ calls count
  // players from 1, so player 6 below is label row 5.
  m.config_player = 2;
  launcher_model_begin_capture(&m, 0);
  // Backspace during a capture unbinds: the file gets None and the label reads (unbound).
  ui.send(key(SDL_SCANCODE_BACKSPACE), &m);
  EXPECT_STREQ(m.key_labels[2][0], "(unbound)");
  EXPECT_TRUE(has(read_text(keybinds), "[player3]\nup = None\n"));
  launcher_binds_set_button(&m, 6, 0, SDL_SCANCODE_K);
  EXPECT_STREQ(m.key_labels[5][0], "(unbound)") << "the store has no sixth player";
  launcher_model_begin_camera_capture(&m, 1);
  ui.send(key(SDL_SCANCODE_I), &m);
  EXPECT_STREQ(m.camera_labels[1], "I");
  EXPECT_FALSE(m.camera_capture_active);

  // The disk is full: the label stays what the file holds, and the screen is told.
  const std::string text = read_text(keybinds);
  {
    // K to J, and K back to the default Z, each replace one letter, so the new file would be as
    // long as the old one and miss the limit by one byte. The limit must end with this block,
    // because the reset further down has to succeed.
    FileSizeLimit limit(text.size() - 1);
    m.config_player = 0;
    launcher_model_begin_capture(&m, 4);
    ui.send(key(SDL_SCANCODE_J), &m);
    launcher_binds_reset_player(&m, 1);
  }
  EXPECT_STREQ(m.key_labels[0][4], "K");
  // Read back through the store as well as the label, so that neither the failed capture nor the
  // failed reset can linger in one of them.
  EXPECT_EQ(kui_nes_binds_get(keybinds.c_str(), 0, 4), SDL_SCANCODE_K);
  EXPECT_TRUE(has(m.bind_message, "Could not write")) << m.bind_message;
  EXPECT_EQ(read_text(keybinds), text);
  // The same reset that failed under the limit now goes through, and a successful write also
  // clears the message.
  launcher_binds_reset_player(&m, 1);
  EXPECT_STREQ(m.key_labels[0][4], "Z");
  EXPECT_STREQ(m.bind_message, "");
}

TEST(BindsGlue, HotkeyLabelsFromKeyMapAndHotkeyCaptures) {
  const std::string dir = make_temp_dir("glue_hotkeys");
  const std::string config = dir + "/config.ini";
  // The text mixes forms the reader must accept: a lower-case section name, an indented key, a
  // trailing comment, an empty value, an overlong value and an unknown key. [KeyMapX] only begins
  // like the wanted section and must be neither read nor changed.
  ASSERT_TRUE(write_file(config, "[Audio]\nVolume = 40\n[keymap]\n  turbo = none\nReset = Ctrl+T   # mine\n"
                                 "Rewind =\nPause = " + std::string(40, 'x') + "\nBogus = Q\n[KeyMapX]\nF = G\n"));
  TestHost host;
  host.console("SUPER NINTENDO");
  LauncherModel &m = host.init();
  launcher_binds_load(&m, config.c_str(), nullptr);
  // Fullscreen has no line in the file, so this is its built-in default.
  EXPECT_STREQ(m.launcher_hotkey_labels[0], "Alt+Return");
  EXPECT_STREQ(m.launcher_hotkey_labels[1], "Ctrl+T");
  EXPECT_STREQ(m.launcher_hotkey_labels[4], "(unbound)");
  EXPECT_STREQ(m.launcher_hotkey_labels[14], "(unbound)");
  // The 40 characters of Pause are cut to 31, which leaves room for the terminator in a 32-byte
  // label.
  EXPECT_EQ(std::strlen(m.launcher_hotkey_labels[2]), 31u);
  // WindowBigger has neither a line nor a default. Its label is empty, which is distinct from the
  // (unbound) of a key set to none.
  EXPECT_STREQ(m.launcher_hotkey_labels[5], "");

  UiHarness ui;
  launcher_model_begin_hk_capture(&m, 5);
  ui.send(key(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), &m);
  EXPECT_TRUE(m.hotkey_capture_active) << "a lone modifier keeps listening";
  ui.send(key(SDL_SCANCODE_F1, KMOD_LSHIFT), &m);
  EXPECT_FALSE(m.hotkey_capture_active);
  EXPECT_STREQ(m.launcher_hotkey_labels[5], "Shift+F1");
  launcher_model_begin_hk_capture(&m, 1);
  ui.send(key(SDL_SCANCODE_BACKSPACE), &m);
  EXPECT_STREQ(m.launcher_hotkey_labels[1], "(unbound)");
  launcher_model_begin_hk_capture(&m, 0);
  // The modifiers come from mixed sides of the keyboard. The file must name them without a side
  // and in the fixed order Ctrl, Alt, Shift.
  ui.send(key(SDL_SCANCODE_RETURN, KMOD_RCTRL | KMOD_LALT | KMOD_RSHIFT), &m);
  const std::string text = read_text(config);
  // Reset is rewritten on its own line, its trailing comment going with the old value, while the
  // neighbouring lines keep their spelling and indent.
  EXPECT_TRUE(has(text, "[keymap]\n  turbo = none\nReset = None\nRewind =\nPause = ")) << text;
  // Keys that had no line are added at the end of the section in the order they were captured,
  // before the next header.
  EXPECT_TRUE(has(text, "Bogus = Q\nWindowBigger = Shift+F1\nFullscreen = Ctrl+Alt+Shift+Return\n[KeyMapX]")) << text;
  EXPECT_TRUE(has(text, "[Audio]\nVolume = 40\n"));
}

TEST(BindsGlue, OtherConsolesReachTheirStores) {
  const std::string dir = make_temp_dir("glue_consoles");
  // The blocks below share this folder and run in order: each leaves its files behind, and the
  // last check counts them together.
  InFolder here(dir);
  UiHarness ui;

  // PlayStation with a host that manages input: player cells still go to the PSX stores.
  {
    TestHost host;
    host.console("PLAYSTATION");
    host.info.host_manages_input = 1;
    host.info.hotkey_count = 4;
    LauncherModel &m = host.init();
    launcher_binds_load(&m, nullptr, nullptr);
    EXPECT_TRUE(has(read_text("keybinds.ini"), "[player1]\nup        = Up\n")) << "the PSX keyboard store's file";
    EXPECT_TRUE(has(read_text("input.ini"), "[mapping]\nup        = dpup\n")) << "its pad file beside it";
    m.config_player = 1;
    // Slot 1 is the second key of cross, so the first one stays and the file reads "X, K".
    launcher_model_begin_capture_slot(&m, 6, 1);
    ui.send(key(SDL_SCANCODE_K), &m);
    launcher_model_begin_capture(&m, 7);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = 3;
    ui.send(click, &m);
    launcher_model_begin_capture(&m, 8);
    ui.send(key(SDL_SCANCODE_BACKSPACE), &m);
    EXPECT_EQ(kui_psx_binds_get_slot("keybinds.ini", 1, 6, 1), SDL_SCANCODE_K);
    // Mouse button 3 is stored as 512 + 3 = 515. SDL scancodes end below 512, so one number can
    // hold either a key or a mouse button.
    EXPECT_EQ(kui_psx_binds_get_slot("keybinds.ini", 1, 7, 0), 515);
    EXPECT_EQ(kui_psx_binds_get_slot("keybinds.ini", 1, 8, 0), 0);
    EXPECT_STREQ(m.alt_key_labels[1][6], "K");
    EXPECT_STREQ(m.key_labels[1][7], "Mouse3");
    EXPECT_STREQ(m.key_labels[1][8], "(unbound)");
    const std::string player2 = read_text("keybinds.ini");
    EXPECT_TRUE(has(player2, "[player2]\nup        = Up\ndown      = Down\nleft      = Left\nright     = Right\n"
                             "triangle  = A\ncircle    = S\ncross     = X, K\nsquare    = Mouse3\nl1        = None\n"))
        << player2;
    launcher_model_begin_assist_capture(&m, 2, 0);
    ui.send(click, &m);  // a mouse button never binds a host shortcut
    // The ignored click left the capture open, so this key is the one that ends it.
    ui.send(key(SDL_SCANCODE_F6), &m);
    EXPECT_EQ(m.settings.hotkey_keys[2], SDL_SCANCODE_F6);
    EXPECT_EQ(read_text("keybinds.ini"), player2) << "a host shortcut reaches no store";

    // A pad capture counts only the player's own controller.
    launcher_model_set_source(&m, 1, 2, 9, "Pad", "03000000abcd");
    launcher_model_begin_pad_capture(&m, 8);
    SDL_Event press{};
    press.type = SDL_CONTROLLERBUTTONDOWN;
    // The player's controller was given instance id 9 above, so a press from id 4 must neither end
    // the capture nor add a pad to the file.
    press.cbutton.which = 4;
    press.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    ui.send(press, &m);
    EXPECT_TRUE(m.capture_active) << "another controller";
    EXPECT_EQ(kui_psx_pad_binds_known_count("input.ini"), 0);
    press.cbutton.which = 9;
    ui.send(press, &m);
    EXPECT_FALSE(m.capture_active);
    char text[64];
    kui_psx_pad_binds_label("input.ini", "03000000abcd", 8, text, sizeof text);
    EXPECT_STREQ(text, "a");
    kui_psx_pad_binds_name("input.ini", "03000000abcd", text, sizeof text);
    EXPECT_STREQ(text, "Pad");
    EXPECT_STREQ(m.pad_labels[1][8], "a");
    // The first binding from a pad also records its name under [gamepads] and gives it a mapping
    // section of its own, keyed by its GUID.
    const std::string pads = read_text("input.ini");
    EXPECT_TRUE(has(pads, "[gamepads]\n03000000abcd = Pad\n")) << pads;
    EXPECT_TRUE(has(pads, "[mapping.03000000abcd]\ndeadzone  = 10\nname_custom = 0\n")) << pads;

    // Map-all drops key repeats and walks on after each key.
    m.settings.player_source[1] = 1;
    launcher_model_begin_map_all(&m);
    // The last argument marks this as a repeat. If repeats counted, holding W a little too long
    // would fill several buttons in a row.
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
    // The PlayStation block left a keybinds.ini in another layout. It has to go, so that the
    // generic store writes a fresh one with its defaults.
    ASSERT_EQ(unlink("keybinds.ini"), 0);
    // These calls name no file, so the bindings live in the process and could carry over changes
    // from an earlier test.
    kelmui_keybinds_reset_player(1);
    kelmui_keybinds_reset_player(2);
    TestHost host;
    LauncherModel &m = host.console("SUPER NINTENDO").init();
    launcher_binds_load(&m, nullptr, "ignored.ini");
    EXPECT_STREQ(kui_keybinds_path(), "keybinds.ini");
    const std::string fresh = read_text("keybinds.ini");
    EXPECT_TRUE(has(fresh, "[player1]\na       = X\n")) << fresh;
    launcher_binds_set_button(&m, 3, 0, SDL_SCANCODE_K);
    EXPECT_EQ(read_text("keybinds.ini"), fresh) << "no third player";
    // Launcher button 4 is the generic store's button 0, its a row: the two sides number the
    // buttons differently, and the glue must translate.
    launcher_binds_set_button(&m, 2, 4, SDL_SCANCODE_K);
    EXPECT_EQ(kelmui_keybinds_get_button(2, 0), SDL_SCANCODE_K);
    EXPECT_TRUE(has(read_text("keybinds.ini"), "[player2]\na       = K\n"));
    EXPECT_STREQ(m.key_labels[1][4], "K");
    launcher_binds_set_pad_button(&m, 1, 2, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    char map[12][48];
    snes_gamepad_read_config_order(0, map);
    // The position is the same in the map and the labels, but the spelling may differ: after the
    // reset the file says DpadLeft and the screen D-Pad Left.
    EXPECT_STREQ(map[2], "Y");
    EXPECT_STREQ(m.pad_labels[0][2], "Y");
    launcher_binds_reset_player(&m, 1);
    snes_gamepad_read_config_order(0, map);
    EXPECT_STREQ(map[2], "DpadLeft");
    EXPECT_STREQ(m.pad_labels[0][2], "D-Pad Left");
    EXPECT_TRUE(has(read_text("config.ini"),
                    "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"));
  }
  // Nintendo 64, Genesis and Game Boy: their own files and calls.
  {
    // A subfolder shows that the N64 pad file is placed beside the given input.cfg and not in the
    // current folder.
    ASSERT_EQ(mkdir("cfg", 0755), 0);
    TestHost n64, gen, gb;
    LauncherModel &a = n64.console("NINTENDO 64").init();
    const std::string cfg = dir + "/cfg/input.cfg";
    launcher_binds_load(&a, nullptr, cfg.c_str());
    EXPECT_EQ(kui_binds_n64_pad_file(), dir + "/cfg/input.ini");
    EXPECT_TRUE(has(read_text(dir + "/cfg/input.ini"), "[mapping]\na           = a\n"));
    launcher_binds_set_field(&a, 1, 3, 1, 1, SDL_SCANCODE_K);
    int32_t kind = 0, code = 0;
    kui_n64_binds_get(cfg.c_str(), 0, 3, 1, &kind, &code);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(code, SDL_SCANCODE_K);
    // Keys are written as SDL scancode numbers: 40 is Return, the default kept in slot 0, and 14
    // is the K just put in slot 1.
    EXPECT_TRUE(has(read_text(cfg), "kb.START.0=key:40\nkb.START.1=key:14\n"));
    LauncherModel &b = gen.console("SEGA GENESIS").init();
    launcher_binds_load(&b, nullptr, nullptr);
    // Kind 2 is an axis: axis 3, SDL's right stick Y, pushed in the negative direction is saved as
    // axis:3:- and labelled righty-.
    launcher_binds_set_pad_button(&b, 2, 5, 2, 3, -1);
    EXPECT_STREQ(b.pad_labels[1][5], "righty-");
    EXPECT_TRUE(has(read_text("settings.ini"), "[input.p2]\n"));
    EXPECT_TRUE(has(read_text("settings.ini"), "pad.B = axis:3:-\n"));
    LauncherModel &c = gb.console("GAME BOY").init();
    launcher_binds_load(&c, nullptr, nullptr);
    launcher_binds_set_button(&c, 1, 7, SDL_SCANCODE_K);
    // L is scancode 15, so a key:15 in the file would mean that player 2's key had been stored.
    launcher_binds_set_button(&c, 2, 7, SDL_SCANCODE_L);
    EXPECT_EQ(kui_gb_binds_get_slot("runtime_prefs.ini", 7, 0), SDL_SCANCODE_K);
    EXPECT_TRUE(has(read_text("runtime_prefs.ini"), "keyboard.select.0=key:14\n"));
    EXPECT_FALSE(has(read_text("runtime_prefs.ini"), "key:15")) << "player 2 has no Game Boy keys";
  }
  // The sets must be equal, so a stray file fails the test too, such as an ignored.ini made from
  // the path the generic store has to disregard.
  EXPECT_EQ(entries(dir), (std::set<std::string>{"cfg", "config.ini", "input.ini", "keybinds.ini", "runtime_prefs.ini",
                                                 "settings.ini"}));
}

}  // namespace
