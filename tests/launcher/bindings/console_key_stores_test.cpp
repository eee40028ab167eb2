// The consoles' own binding stores: the PlayStation keyboard store (keybinds.ini), the Nintendo 64
// input store (input.cfg), the Genesis store (settings.ini [input.pN]), the Game Boy store
// (runtime_prefs.ini) and the generic two-player keyboard store (keybinds.ini): each file created,
// read, updated and saved, the runner's own lines kept where the store shares the file, a file
// that cannot be read never replaced, and a failed write answered and not kept.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "launcher/bindings/consoles/gb_binds.h"
#include "launcher/bindings/consoles/genesis_binds.h"
#include "launcher/bindings/consoles/keybinds_generic.h"
#include "launcher/bindings/consoles/n64_binds.h"
#include "launcher/bindings/consoles/psx_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/bindings/store_files.h"
#include "odd_files.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"
#include "window_run.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// ---- PlayStation keyboard

TEST(PsxBinds, FileLayoutNamesAndSlots) {
  const std::string dir = make_temp_dir("psx_kb");
  const std::string path = dir + "/keybinds.ini";
  const char *p = path.c_str();
  kui_psx_binds_init(p);  // missing: written with the defaults
  const std::string fresh = read_text(path);
  EXPECT_EQ(fresh.rfind("# Dunmor Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
  EXPECT_TRUE(has(fresh, "# Use SDL key names, or \"None\" to leave an input unbound.\n\n[player1]\n"
                         "up        = Up\ndown      = Down\nleft      = Left\nright     = Right\ntriangle  = A\n"));
  EXPECT_TRUE(has(fresh, "select    = Right Shift\nls_up     = Up\n"));
  EXPECT_TRUE(has(fresh, "rs_right  = None\n\n[player5]\n"));
  // Key names, aliases and mouse buttons, as the file may hold them.
  struct Name {
    const char *text;
    int32_t code;
  } names[] = {{"X", 27},     {"Return", 40}, {"enter", 40}, {"RSHIFT", 229}, {"lalt", 226}, {"esc", 41},
               {"Mouse1", 513}, {"mouse5", 517}, {"LMB", 513}, {"rmb", 515},    {"mouse6", 0}, {"None", 0},
               {"", 0},       {"bogus", 0},   {"Keypad 8", 96}};
  for (const Name &n : names) EXPECT_EQ(psx_kb_name_to_scancode(n.text), n.code) << n.text;
  // A cross line with a key and a mouse button: both slots, written back in the same form.
  ASSERT_TRUE(write_file(path, "[player1]\ncross = X, Mouse1\n  Triangle=W\n[Player2]\ncross = Q\n[player3x]\nsquare = K\n"));
  kui_psx_binds_init(p);
  EXPECT_EQ(kui_psx_binds_get(p, 0, 6), 27);
  EXPECT_EQ(kui_psx_binds_get_slot(p, 0, 6, 1), 513);
  EXPECT_EQ(kui_psx_binds_get(p, 0, 4), SDL_SCANCODE_W);
  EXPECT_EQ(kui_psx_binds_get(p, 1, 6), 27) << "a capital P selects no player";
  EXPECT_EQ(kui_psx_binds_get(p, 2, 7), SDL_SCANCODE_K) << "characters after the number are ignored";
  EXPECT_EQ(kui_psx_binds_get(p, 5, 0), 0);
  EXPECT_EQ(kui_psx_binds_get(p, 0, 24), 0);
  ASSERT_EQ(kui_psx_binds_save(p), 1);
  EXPECT_TRUE(has(read_text(path), "[player1]\nup        = Up\ndown      = Down\nleft      = Left\nright     = Right\n"
                                   "triangle  = W\ncircle    = S\ncross     = X, Mouse1\n"));
  // The alternate set to the primary clears the primary, and the other way round.
  EXPECT_EQ(kui_psx_binds_set_slot(p, 0, 6, 1, 27), 1);
  EXPECT_EQ(kui_psx_binds_get_slot(p, 0, 6, 0), 0);
  EXPECT_EQ(kui_psx_binds_get_slot(p, 0, 6, 1), 27);
  kui_psx_binds_set(p, 0, 6, 27);
  EXPECT_EQ(kui_psx_binds_get_slot(p, 0, 6, 1), 0);
  EXPECT_TRUE(has(read_text(path), "cross     = X\n"));
  kui_psx_binds_set_slot(p, 0, 6, 1, 0);
  kui_psx_binds_reset(p, 0);
  EXPECT_EQ(kui_psx_binds_get(p, 0, 4), SDL_SCANCODE_A);
  // A player whose every input is None, or who has no section, has the defaults.
  std::string none = "[player1]\ncross = Q\n[player2]\n";
  for (const char *k : {"up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
                        "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down",
                        "rs_left", "rs_right"})
    none += std::string(k) + " = None\n";
  ASSERT_TRUE(write_file(path, none));
  kui_psx_binds_init(p);
  EXPECT_EQ(kui_psx_binds_get(p, 1, 0), SDL_SCANCODE_UP);
  EXPECT_EQ(kui_psx_binds_get(p, 2, 6), SDL_SCANCODE_X);
  EXPECT_EQ(kui_psx_binds_get(p, 0, 6), SDL_SCANCODE_Q);
  EXPECT_EQ(read_text(path), none) << "a current file is not rewritten on load";
}

TEST(PsxBinds, AnOlderOrUnreadableFileIsKeptAndAFailedWriteIsRefused) {
  const std::string dir = make_temp_dir("psx_old");
  const std::string path = dir + "/keybinds.ini";
  const char *p = path.c_str();
  // Only `up` of player 1: an older layout. The file is kept beside the new one, and it says so.
  const std::string old = "# mine\n[player1]\nup = W\n";
  ASSERT_TRUE(write_file(path, old));
  kui_store_clear_notice();
  kui_psx_binds_init(p);
  EXPECT_EQ(read_text(path + ".old"), old);
  EXPECT_TRUE(has(kui_store_last_notice(), path + ".old")) << kui_store_last_notice();
  EXPECT_TRUE(has(read_text(path), "[player1]\nup        = Up\n"));
  ASSERT_TRUE(write_file(path, old));
  kui_psx_binds_init(p);
  EXPECT_EQ(read_text(path + ".old2"), old) << "an earlier copy is not overwritten";

  // A file it cannot read is never replaced, and changes to it are refused.
  const std::string big = dir + "/big.ini";
  ASSERT_TRUE(write_file(big, "[player1]\ncross = Q\n"));
  ASSERT_EQ(truncate(big.c_str(), 17 << 20), 0);
  kui_psx_binds_init(big.c_str());
  EXPECT_EQ(kui_psx_binds_set(big.c_str(), 0, 6, SDL_SCANCODE_K), 0);
  EXPECT_EQ(kui_psx_binds_get(big.c_str(), 0, 6), SDL_SCANCODE_X);
  EXPECT_EQ(read_text(big).size(), size_t(17 << 20));

  // A full disk: the answer is 0, the store and the file keep what they had.
  kui_psx_binds_init(p);
  const std::string text = read_text(path);
  {
    FileSizeLimit limit(100);
    EXPECT_EQ(kui_psx_binds_set(p, 0, 6, SDL_SCANCODE_K), 0);
    EXPECT_EQ(kui_psx_binds_reset(p, 0), 0);
  }
  EXPECT_EQ(kui_psx_binds_get(p, 0, 6), SDL_SCANCODE_X);
  EXPECT_EQ(read_text(path), text);
}

// ---- Nintendo 64

TEST(N64Binds, LinesTheyReadAndWriteAndTheirLabels) {
  const std::string dir = make_temp_dir("n64");
  const std::string path = dir + "/input.cfg";
  const char *p = path.c_str();
  auto get = [&](int device, int input, int slot) {
    int32_t kind = 9, code = 9;
    kui_n64_binds_get(p, device, input, slot, &kind, &code);
    return std::to_string(kind) + ":" + std::to_string(code);
  };
  struct Case {
    const char *name, *file;
    int device, input, slot;
    const char *want;
  } cases[] = {
      {"defaults without a file", nullptr, 0, 2, 1, "1:44"},
      {"controller Z slot 0 axis+ 4", "pad.Z.0=axis+:4\n", 1, 2, 0, "3:4"},
      {"a slot-0 line leaves slot 1 unbound", "kb.Z.0=key:20\n", 0, 2, 1, "0:-1"},
      {"a slot-1 line before the slot-0 line survives it", "kb.A.1=key:5\nkb.A.0=key:6\n", 0, 0, 1, "1:5"},
      {"and so does its slot 0", "kb.A.1=key:5\nkb.A.0=key:6\n", 0, 0, 0, "1:6"},
      {"blanks around = are read", "kb.B.0 = key:30\n", 0, 1, 0, "1:30"},
      {"blanks around the value too", "  pad.L.0 =  button:3 \r\n", 1, 8, 0, "2:3"},
      {"none", "pad.A.0=none\n", 1, 0, 0, "0:-1"},
      {"joystick kinds", "pad.C_UP.1=joyaxis-:7\n", 1, 10, 1, "7:7"},
      {"an unknown device is ignored", "joy.A.0=key:5\n", 0, 0, 0, "1:27"},
      {"input names are upper case", "kb.a.0=key:5\n", 0, 0, 0, "1:27"},
      {"an index of 2 is ignored", "kb.A.2=key:5\n", 0, 0, 0, "1:27"},
      {"an unknown field is ignored", "kb.A.0=mouse:1\n", 0, 0, 0, "1:27"},
      {"a comment", "#kb.A.0=key:5\n", 0, 0, 0, "1:27"},
      {"out of range asks answer none", nullptr, 2, 0, 0, "0:-1"},
      {"slot 2", nullptr, 0, 0, 2, "0:-1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unlink(p);
    if (c.file) {
      ASSERT_TRUE(write_file(path, c.file));
    }
    kui_n64_binds_init(p);
    EXPECT_EQ(get(c.device, c.input, c.slot), c.want);
  }
  EXPECT_FALSE(file_exists(path)) << "loading writes nothing";
  // The first change creates the file: the header, then every bound slot.
  ASSERT_EQ(kui_n64_binds_set(p, 0, 0, 1, 1, SDL_SCANCODE_K), 1);
  const std::string t = read_text(path);
  EXPECT_EQ(t.rfind("# Glimmark input bindings - managed by the launcher's\n"
                    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n"
                    "kb.A.0=key:27\nkb.A.1=key:14\nkb.B.0=key:29\nkb.Z.0=key:225\nkb.Z.1=key:44\n",
                    0),
            0u)
      << t;
  EXPECT_TRUE(has(t, "pad.Z.0=axis+:4\npad.Z.1=axis+:5\npad.START.0=button:6\n"));
  EXPECT_TRUE(has(t, "pad.STICK_RIGHT.0=axis+:0\n"));
  kui_n64_binds_init(p);
  EXPECT_EQ(get(0, 0, 1), "1:14") << "read back";
  kui_n64_binds_set(p, 1, 3, 0, 6, 3);
  kui_n64_binds_reset_device(p, 0);
  EXPECT_EQ(get(0, 0, 1), "0:-1");
  EXPECT_EQ(get(1, 3, 0), "6:3");
  {
    FileSizeLimit limit(64);
    EXPECT_EQ(kui_n64_binds_set(p, 1, 3, 0, 2, 1), 0);
  }
  EXPECT_EQ(get(1, 3, 0), "6:3") << "a failed write is not kept";

  struct Label {
    int kind, code;
    const char *want;
  } labels[] = {{1, SDL_SCANCODE_X, "X"}, {1, 0, "Key 0"},        {2, 0, "A"},           {2, 14, "D-Pad Right"},
                {2, 15, "Button"},       {3, 4, "LT"},            {3, 0, "L-Stick Right"}, {4, 1, "L-Stick Up"},
                {4, 9, "Axis-"},         {3, 6, "Axis+"},         {5, 2, "Btn 2"},       {6, 3, "Axis 3+"},
                {7, 1, "Axis 1-"},       {0, -1, "\u2014"},       {8, 0, "\u2014"}};
  for (const Label &l : labels) {
    char out[32];
    kui_n64_binds_label(l.kind, l.code, out, sizeof out);
    EXPECT_STREQ(out, l.want) << l.kind << " " << l.code;
  }
}

// ---- Genesis

TEST(GenesisBinds, OnlyThePlayersOwnLinesChange) {
  const std::string dir = make_temp_dir("genesis");
  const std::string path = dir + "/settings.ini";
  const char *p = path.c_str();
  // Reading: the cases of the pad and key lines.
  ASSERT_TRUE(write_file(path,
                         "; the runner's file\n[video]\nscale = 3\n[input.p1]\nkey.Up=26\n  key.down = 9\npad.A = none\n"
                         "pad.B = axis:2:+\npad.C = axis:5\npad.X = axis:1:-\npad.Y = trigger\npad.Z = button:7\n"
                         "[INPUT.P2]\nkey.A = 4\n[input.p3]\nkey.A = 5\n"));
  kui_genesis_binds_init(p);
  int32_t kind, index, dir_;
  auto pad = [&](int player, int button) {
    kui_genesis_binds_get_pad(p, player, button, &kind, &index, &dir_);
    return std::to_string(kind) + ":" + std::to_string(index) + ":" + std::to_string(dir_);
  };
  EXPECT_EQ(kui_genesis_binds_get_key(p, 0, 0), 26);
  EXPECT_EQ(kui_genesis_binds_get_key(p, 0, 1), 9) << "a button name in another letter case";
  EXPECT_EQ(pad(0, 4), "0:0:0");
  EXPECT_EQ(pad(0, 5), "2:2:1");
  EXPECT_EQ(pad(0, 6), "2:5:1") << "no second colon";
  EXPECT_EQ(pad(0, 8), "2:1:-1");
  EXPECT_EQ(pad(0, 9), "0:0:0") << "unrecognised";
  EXPECT_EQ(pad(0, 10), "1:7:0");
  EXPECT_EQ(pad(0, 0), "1:11:0") << "defaults for lines not given";
  EXPECT_EQ(kui_genesis_binds_get_key(p, 1, 4), 17) << "section names are exact";
  EXPECT_EQ(kui_genesis_binds_get_key(p, 2, 4), 5);
  EXPECT_EQ(kui_genesis_binds_get_key(p, 3, 4), 0);
  EXPECT_EQ(kui_genesis_binds_get_key(p, 4, 4), 0);

  // Writing player 1: the hand-written lines are replaced in place (never doubled), the missing
  // ones follow the section's last line; everything else stays.
  ASSERT_EQ(kui_genesis_binds_set_key(p, 0, 0, SDL_SCANCODE_I), 1);
  const std::string t = read_text(path);
  EXPECT_EQ(t.rfind("; the runner's file\n[video]\nscale = 3\n[input.p1]\nkey.Up = 12\nkey.Down = 9\npad.A = none\n"
                    "pad.B = axis:2:+\npad.C = axis:5:+\npad.X = axis:1:-\npad.Y = none\npad.Z = button:7\n"
                    "key.Left = 80\n",
                    0),
            0u)
      << t;
  EXPECT_TRUE(has(t, "pad.Mode = button:4\n[INPUT.P2]\nkey.A = 4\n[input.p3]\nkey.A = 5\n")) << t;
  EXPECT_FALSE(has(t, "key.down")) << t;
  // Player 4 has no section: an empty line, then its header and 24 lines at the end.
  ASSERT_EQ(kui_genesis_binds_set_pad(p, 3, 11, 2, 3, -5), 1);
  EXPECT_EQ(pad(3, 11), "2:3:-1");
  const std::string u = read_text(path);
  EXPECT_TRUE(has(u, "[input.p3]\nkey.A = 5\n\n[input.p4]\nkey.Up = 0\n")) << u;
  EXPECT_TRUE(has(u, "pad.Mode = axis:3:-\n")) << u;
  kui_genesis_binds_set_pad(p, 3, 0, 1, 3, -1);
  EXPECT_EQ(pad(3, 0), "1:3:0");
  kui_genesis_binds_reset(p, 1);
  EXPECT_EQ(kui_genesis_binds_get_key(p, 1, 4), 17);
  kui_genesis_binds_init(p);
  EXPECT_EQ(kui_genesis_binds_get_key(p, 0, 0), SDL_SCANCODE_I) << "read back";
  {
    FileSizeLimit limit(64);
    EXPECT_EQ(kui_genesis_binds_set_key(p, 0, 0, SDL_SCANCODE_K), 0);
  }
  EXPECT_EQ(kui_genesis_binds_get_key(p, 0, 0), SDL_SCANCODE_I);

  // A missing file: the first change creates only that player's section.
  const std::string fresh = dir + "/fresh.ini";
  kui_genesis_binds_init(fresh.c_str());
  EXPECT_FALSE(file_exists(fresh));
  kui_genesis_binds_set_key(fresh.c_str(), 1, 0, SDL_SCANCODE_W);
  const std::string f = read_text(fresh);
  EXPECT_EQ(f.rfind("[input.p2]\nkey.Up = 26\nkey.Down = 14\n", 0), 0u) << f;
  int lines = 0;
  for (char c : f) lines += c == '\n';
  EXPECT_EQ(lines, 25);
}

// ---- Game Boy

TEST(GbBinds, KeysAreUniqueAndTheRunnersLinesStay) {
  const std::string dir = make_temp_dir("gb");
  const std::string path = dir + "/runtime_prefs.ini";
  const char *p = path.c_str();
  struct Case {
    const char *name, *file;
    int action, slot;
    int32_t want;
  } cases[] = {
      {"b slot 1 takes Z from a's default", "keyboard.b.1=key:29\n", 4, 0, 0},
      {"and keeps it", "keyboard.b.1=key:29\n", 5, 1, 29},
      {"slot 0 wins over slot 1", "keyboard.down.1=key:10\nkeyboard.start.0=key:10\n", 6, 0, 10},
      {"slot 1 loses", "keyboard.down.1=key:10\nkeyboard.start.0=key:10\n", 1, 1, 0},
      {"the lower action wins", "keyboard.up.0=key:10\nkeyboard.down.0=key:10\n", 0, 0, 10},
      {"the higher action loses", "keyboard.up.0=key:10\nkeyboard.down.0=key:10\n", 1, 0, 0},
      {"none unbinds, blanks are trimmed", "  keyboard.start.0 = none \n", 6, 0, 0},
      {"another value leaves it", "keyboard.start.0=button:3\n", 6, 0, 40},
      {"names are lower case", "keyboard.Start.0=key:9\n", 6, 0, 40},
      {"sections do not matter", "[x]\nkeyboard.a.0=key:9\n", 4, 0, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(path, c.file));
    kui_gb_binds_init(p);
    EXPECT_EQ(kui_gb_binds_get_slot(p, c.action, c.slot), c.want);
  }
  EXPECT_EQ(kui_gb_binds_get_slot(p, 8, 0), 0);
  EXPECT_EQ(kui_gb_binds_get_slot(p, 0, 2), 0);
  // W to slot 0 of a leaves up's slot 1 unbound; lines of other keys stay where they were.
  ASSERT_TRUE(write_file(path, "# prefs\n[audio]\nvolume=5\nkeyboard.up.1 = key:26\nscale=2\n"));
  kui_gb_binds_init(p);
  ASSERT_EQ(kui_gb_binds_set(p, 4, SDL_SCANCODE_W), 1);
  EXPECT_EQ(kui_gb_binds_get_slot(p, 0, 1), 0);
  const std::string t = read_text(path);
  EXPECT_EQ(t.rfind("# prefs\n[audio]\nvolume=5\nkeyboard.up.1=none\nscale=2\nkeyboard.up.0=key:82\n"
                    "keyboard.down.0=key:81\n",
                    0),
            0u)
      << t;
  EXPECT_TRUE(has(t, "keyboard.a.0=key:26\nkeyboard.a.1=key:13\n"));
  EXPECT_TRUE(has(t, "keyboard.start.1=none\nkeyboard.select.0=key:42\nkeyboard.select.1=key:229\n"));
  EXPECT_EQ(kui_gb_binds_set_slot(p, 0, 0, 512), 1) << "codes from 512 are refused";
  EXPECT_EQ(kui_gb_binds_get(p, 0), SDL_SCANCODE_UP);
  kui_gb_binds_reset(p);
  EXPECT_EQ(kui_gb_binds_get_slot(p, 0, 1), SDL_SCANCODE_W);
  {
    FileSizeLimit limit(32);
    EXPECT_EQ(kui_gb_binds_set(p, 4, SDL_SCANCODE_W), 0);
  }
  EXPECT_EQ(kui_gb_binds_get_slot(p, 0, 1), SDL_SCANCODE_W) << "a failed write is not kept";
  // A null path: memory only.
  kui_gb_binds_init(nullptr);
  EXPECT_EQ(kui_gb_binds_set(nullptr, 7, SDL_SCANCODE_K), 1);
  EXPECT_EQ(kui_gb_binds_get(nullptr, 7), SDL_SCANCODE_K);
  // A missing file: the first change creates just the 16 key lines.
  const std::string fresh = dir + "/fresh.ini";
  kui_gb_binds_init(fresh.c_str());
  kui_gb_binds_set(fresh.c_str(), 7, 0);
  const std::string f = read_text(fresh);
  int lines = 0;
  for (char c : f) lines += c == '\n';
  EXPECT_EQ(lines, 16) << f;
}

// ---- The generic two-player keyboard store

TEST(GenericKeybinds, TheFileIsWrittenOnceThenKeyByKey) {
  const std::string dir = make_temp_dir("generic_kb");
  const std::string base = dir + "/some/config.ini";
  ASSERT_EQ(mkdir((dir + "/some").c_str(), 0755), 0);
  const std::string path = dir + "/some/keybinds.ini";
  kelmui_keybinds_reset_player(1);
  kelmui_keybinds_reset_player(2);
  kelmui_keybinds_init(base.c_str());
  EXPECT_EQ(kui_keybinds_path(), path) << "keybinds.ini beside the path given";
  const std::string t = read_text(path);
  EXPECT_EQ(t.rfind("# Controller Keybinds\n# Edit values to customize. Restart the game to apply.\n", 0), 0u);
  EXPECT_TRUE(has(t, "# put BOTH players on the keyboard -- rebind one if you do.\n\n[player1]\n"
                     "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\n"
                     "start   = Return\nselect  = Right Shift\nup      = Up\ndown    = Down\nleft    = Left\n"
                     "right   = Right\nl2      = Q\nr2      = E\nl3      = None\nr3      = None\n\n[player2]\n"));
  int comments = 0;
  for (size_t at = 0; (at = t.find("\n#", at)) != std::string::npos; at++) comments++;
  EXPECT_EQ(comments + 1, 12) << "twelve comment lines";
  EXPECT_EQ(kelmui_keybinds_button_count(), 16);
  EXPECT_STREQ(kelmui_keybinds_button_name(6), "start");
  EXPECT_STREQ(kelmui_keybinds_button_name(16), "?");

  // Reading: the section names are exact, the keys are not; None and an empty value unbind.
  ASSERT_TRUE(write_file(path, "# my notes\n[Player1]\na = K\n[player1]\nSTART = L\nselect =\nup = none\n"
                               "down = lshift\n; keep me\n[player2]\nb = Bogus\n[extra]\nfoo = 1\n"));
  kelmui_keybinds_init(base.c_str());
  EXPECT_EQ(kelmui_keybinds_get_button(1, 0), SDL_SCANCODE_X);
  EXPECT_EQ(kelmui_keybinds_get_button(1, 6), SDL_SCANCODE_L);
  EXPECT_EQ(kelmui_keybinds_get_button(1, 7), 0);
  EXPECT_EQ(kelmui_keybinds_get_button(1, 8), 0);
  EXPECT_EQ(kelmui_keybinds_get_button(1, 9), SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(kelmui_keybinds_get_button(2, 1), 0);
  EXPECT_EQ(kelmui_keybinds_get_button(3, 0), 0) << "player 3 has no table (not player 1's)";
  EXPECT_EQ(kelmui_keybinds_get_button(0, 0), 0);
  EXPECT_EQ(kelmui_keybinds_get_button(1, 16), 0);
  kelmui_keybinds_set_button(3, 0, SDL_SCANCODE_Q);
  EXPECT_EQ(kelmui_keybinds_get_button(1, 0), SDL_SCANCODE_X);

  // A save changes only the store's lines: comments, other sections and unknown lines stay.
  kelmui_keybinds_set_button(1, 0, SDL_SCANCODE_J);
  ASSERT_EQ(kelmui_keybinds_save(), 1);
  const std::string u = read_text(path);
  EXPECT_EQ(u.rfind("# my notes\n[Player1]\na = K\n[player1]\nstart   = L\nselect  = None\nup      = None\n"
                    "down    = Left Shift\n; keep me\na       = J\nb       = Z\n",
                    0),
            0u)
      << u;
  EXPECT_TRUE(has(u, "r3      = None\n[player2]\nb       = None\na       = X\n")) << u;
  EXPECT_TRUE(has(u, "[extra]\nfoo = 1\n")) << u;
  kelmui_keybinds_init(base.c_str());
  EXPECT_EQ(kelmui_keybinds_get_button(1, 0), SDL_SCANCODE_J) << "read back";
  EXPECT_EQ(read_text(path), u);
  const int32_t *all = kelmui_keybinds_get();
  EXPECT_EQ(all[0], SDL_SCANCODE_J);
  EXPECT_EQ(all[16], SDL_SCANCODE_X);

  // A failed write answers 0 and the tables return to what was last saved.
  kelmui_keybinds_set_button(2, 0, SDL_SCANCODE_K);
  {
    FileSizeLimit limit(64);
    EXPECT_EQ(kelmui_keybinds_save(), 0);
  }
  EXPECT_EQ(kelmui_keybinds_get_button(2, 0), SDL_SCANCODE_X);
  EXPECT_EQ(read_text(path), u);

  // The pressed-button word: X and Return with the defaults are a and start.
  kelmui_keybinds_reset_player(1);
  uint8_t keys[SDL_NUM_SCANCODES] = {};
  keys[SDL_SCANCODE_X] = keys[SDL_SCANCODE_RETURN] = 1;
  EXPECT_EQ(kelmui_keybinds_read_player(keys, 1), 0x108u);
  keys[SDL_SCANCODE_Q] = 1;  // l2 is never reported
  EXPECT_EQ(kelmui_keybinds_read_player(keys, 1), 0x108u);
  EXPECT_EQ(kelmui_keybinds_read_player(nullptr, 1), 0u);
  EXPECT_EQ(kelmui_keybinds_read_player(keys, 3), 0u);

  // A file it cannot read is never replaced.
  const std::string other = dir + "/other/keybinds.ini";
  ASSERT_EQ(mkdir((dir + "/other").c_str(), 0755), 0);
  ASSERT_TRUE(write_file(other, "[player1]\n"));
  ASSERT_EQ(truncate(other.c_str(), 17 << 20), 0);
  kelmui_keybinds_init((dir + "/other/x").c_str());
  EXPECT_EQ(kelmui_keybinds_save(), 0);
  EXPECT_EQ(read_text(other).size(), size_t(17 << 20));
}

TEST(GenericKeybinds, WithoutAFolderTheBareName) {
  const std::string dir = make_temp_dir("generic_bare");
  InFolder here(dir);
  kelmui_keybinds_init("config.ini");
  EXPECT_STREQ(kui_keybinds_path(), "keybinds.ini");
  EXPECT_TRUE(file_exists("keybinds.ini"));
  kelmui_keybinds_init(nullptr);
  EXPECT_STREQ(kui_keybinds_path(), "keybinds.ini");
}

}  // namespace

namespace {

// A key the Game Boy store finds twice: the reader takes the later line, and a change replaces
// that one and drops the other, so the change is what is read back.
TEST(GbBinds, AChangeToAKeyWrittenTwiceIsReadBack) {
  const std::string dir = make_temp_dir("gb_twice");
  const std::string path = dir + "/runtime_prefs.ini";
  ASSERT_TRUE(write_file(path, "keyboard.a.0=key:9\nmine=1\nkeyboard.a.0=key:10\n"));
  kui_gb_binds_init(path.c_str());
  EXPECT_EQ(kui_gb_binds_get_slot(path.c_str(), 4, 0), 10);
  ASSERT_EQ(kui_gb_binds_set_slot(path.c_str(), 4, 0, SDL_SCANCODE_Q), 1);
  kui_gb_binds_init(path.c_str());
  EXPECT_EQ(kui_gb_binds_get_slot(path.c_str(), 4, 0), SDL_SCANCODE_Q);
  const std::string text = read_text(path);
  EXPECT_TRUE(has(text, "mine=1\n"));
  EXPECT_EQ(text.find("keyboard.a.0="), text.rfind("keyboard.a.0=")) << text;
}

// The NES and Game Boy stores over a file that is no regular file: the defaults, a notice that
// names the file, and the file left as it is.
TEST(BindingStores, NesAndGameBoySayWhenTheirFileIsNoRegularFile) {
  const std::string dir = make_temp_dir("stores_odd");
  for (OddFile kind : {OddFile::fifo, OddFile::dev_zero_link, OddFile::link_loop}) {
    for (const bool nes : {true, false}) {
      SCOPED_TRACE(std::string(odd_file_name(kind)) + (nes ? " (NES)" : " (Game Boy)"));
      const std::string path = dir + (nes ? "/keybinds.ini" : "/runtime_prefs.ini");
      ASSERT_TRUE(make_odd_file(kind, path));
      const std::string before = file_kind(path);
      kui_store_clear_notice();
      if (nes) {
        kui_nes_binds_init(path.c_str());
        EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 4), SDL_SCANCODE_Z) << "the defaults";
      } else {
        kui_gb_binds_init(path.c_str());
        EXPECT_EQ(kui_gb_binds_get_slot(path.c_str(), 4, 0), 29) << "the defaults";
      }
      EXPECT_TRUE(has(kui_store_last_notice(), "Cannot read " + path)) << kui_store_last_notice();
      EXPECT_EQ(file_kind(path), before);
      unlink(path.c_str());
    }
  }
}

}  // namespace
