// The INI key writer and the NES binding store over keybinds.ini: the writer's placement rules in
// one table, the files it must never shorten, and the store's default file, reading, key-by-key
// updates and failed writes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/ini_kv.h"
#include "host/settings.h"
#include "launcher/bindings/nes_binds.h"
#include "patch_fixtures.h"
#include "run_program.h"

namespace {

// Checks the writer that changes one key of an ini file and the NES binding store that sits on it.
// A test puts a file in place, makes a call and compares the resulting text or reads the values
// back. The store works from what it has loaded, so a test that swaps the file calls
// kui_nes_binds_init before it reads. Failures are provoked with a folder in the file's place, an
// oversized file and a cap on file size, and the old content must survive them. What happens on
// the very first call is checked in child processes.
struct WriteCase {
  std::string name;
  const char *before;  // nullptr: no file
  const char *section, *key, *value;
  std::string after;
};

TEST(IniKvWrite, PlacesTheKeyAndKeepsEveryOtherLine) {
  // "[p]" and 2,045 spaces make 2,048 bytes, one more than the longest line that still counts as a
  // header. The row below keeps a pointer into this string, so it has to outlive the table.
  const std::string long_header = "[p]" + std::string(2045, ' ') + "\na = Z\n";
  const std::vector<WriteCase> cases = {
      {"missing file", nullptr, "player1", "a", "K", "[player1]\na = K\n"},
      {"empty file", "", "player1", "a", "K", "[player1]\na = K\n"},
      {"empty section at the end", "# top\n[player1]", "player1", "a", "K", "# top\n[player1]\na = K\n"},
      {"empty section before another", "[player1]\n[player2]\na = L\n", "player1", "a", "K",
       "[player1]\na = K\n[player2]\na = L\n"},
      {"live line replaced, caller's spelling", "[p]\n  A=Z # old\nb = X\n", "p", "a", "K", "[p]\na = K\nb = X\n"},
      {"commented line replaced", "[p]\n# up = Up\nb = X\n", "p", "up", "W", "[p]\nup = W\nb = X\n"},
      {"a live line wins over an earlier comment", "[p]\n#up = Up\nup = I\n", "p", "up", "W", "[p]\n#up = Up\nup = W\n"},
      {"two hashes are no key line", "[p]\n## up = Up\n", "p", "up", "W", "[p]\n## up = Up\nup = W\n"},
      {"semicolon lines are no key line", "[p]\n; up = Up\n", "p", "up", "W", "[p]\n; up = Up\nup = W\n"},
      {"upx is another key; blank lines stay after", "[p]\nupx = 1\n\n\n[q]\n", "p", "up", "W",
       "[p]\nupx = 1\nup = W\n\n\n[q]\n"},
      {"a blank body: right after the header", "[p]\n  \n\n[q]\n", "p", "up", "W", "[p]\nup = W\n  \n\n[q]\n"},
      {"section found without regard to case", "[Player1]\na = Z\n", "player1", "a", "K", "[Player1]\na = K\n"},
      {"header without its bracket", "[zapper\nmouse = true\n", "zapper", "mouse", "false", "[zapper\nmouse = false\n"},
      {"a longer name is another section", "[player10]\na = Z\n", "player1", "a", "K",
       "[player10]\na = Z\n\n[player1]\na = K\n"},
      {"new section after one empty line", "[p]\na = Z", "q", "a", "K", "[p]\na = Z\n\n[q]\na = K\n"},
      {"no second empty line", "[p]\na = Z\n\n", "q", "a", "K", "[p]\na = Z\n\n[q]\na = K\n"},
      {"a blank last line is not empty", "[p]\n  \n", "q", "a", "K", "[p]\n  \n\n[q]\na = K\n"},
      {"CR LF ends become LF, lines before the header stay", "; mine\r\n[p]\r\na = Z\r\nb = X\r", "p", "a", "K",
       "; mine\n[p]\na = K\nb = X\n"},
      {"sections of one name are one: the last entry is set, the earlier ones go",
       "[p]\na = 1\na = 2\nb = X\n[P]\na = 3\n", "p", "a", "K", "[p]\nb = X\n[P]\na = K\n"},
      {"a CR before a line is a blank", "\r[p]\n\ra = Z\n", "p", "a", "K", "\r[p]\na = K\n"},
      {"a line over 2,047 bytes is no header", long_header.c_str(), "p", "a", "K", long_header + "\n[p]\na = K\n"},
      {"a header's name is trimmed", "[ p ]\na = Z\n", "p", "a", "K", "[ p ]\na = K\n"},
      {"null value is empty", "", "p", "a", nullptr, "[p]\na = \n"},
  };
  const std::string dir = make_temp_dir("ini_kv");
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/k.ini";
    // The rows share one path, so the file of the row before has to go; otherwise the row without
    // a file would start with one.
    unlink(path.c_str());
    if (c.before) {
      ASSERT_TRUE(write_file(path, c.before));
    }
    EXPECT_EQ(launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value), 1);
    // Compares the whole file, so a lost, moved or doubled line fails the row just as a wrong
    // value does.
    EXPECT_EQ(read_text(path), c.after);
  }
}

// Files where a writer and a reader could pick different lines: after a change through the store,
// the store read again and the game window's settings reader both get the new value.
TEST(IniKvWrite, TheStoreAndTheGameWindowReadWhatWasWritten) {
  // Comments whose tails would start a line where a reader cut long lines into pieces (255 and
  // 1,023 bytes).
  const std::string long_comment = "[player1]\na = Z\n# " + std::string(255 * 9 - 2, 'c') + "a = Z\n[zapper]\n" +
                                   "mouse = true\n# " + std::string(1023 * 3 - 2, 'c') + "mouse = true\n";
  // "[player1]" and 2,100 spaces are 2,109 bytes, past the header limit, so the keys after these
  // two lines belong to neither section and the store must add sections of its own.
  const std::string long_header = "[player1]" + std::string(2100, ' ') + "\n[zapper]" + std::string(2100, ' ') + "\n";
  // In long_comment, "# " and 255 * 9 - 2 letters make 2,295 bytes, exactly nine pieces of 255. A
  // reader that cuts lines there would take the tail "a = Z" for a line of its own and undo the
  // new value. The second comment does the same with three pieces of 1,023.
  const struct {
    const char *name;
    std::string before;
  } cases[] = {
      {"a section twice", "[player1]\na = Z\n[player1]\na = Z\n[zapper]\nmouse = true\n[zapper]\nmouse = true\n"},
      {"a key twice", "[player1]\na = Z\na = Z\n[zapper]\nmouse = true\nmouse = true\n"},
      {"headers without their bracket", "[player1\na = Z\n[zapper\nmouse = true\n"},
      {"lines led by a CR", "\r[player1]\n\ra = Z\n\r[zapper]\n\rmouse = true\n"},
      {"spaced header names", "[ player1 ]\na = Z\n[ Zapper ]\nmouse = true\n"},
      {"comments over 2,047 bytes ending in a key", long_comment},
      {"headers over 2,047 bytes", long_header + "a = Z\nmouse = true\n"},
  };
  const std::string dir = make_temp_dir("ini_agree");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/keybinds.ini";
    // The [camera] header keeps the load from adding the camera keys, which it does for a file
    // without that section. The text then changes only through the two calls under test.
    ASSERT_TRUE(write_file(path, c.before + "[camera]\n"));
    kui_nes_binds_init(path.c_str());
    // Player 0, button 4 is player 1's A. The buttons count up, down, left, right, A, B, start,
    // select.
    ASSERT_EQ(kui_nes_binds_set(path.c_str(), 0, 4, SDL_SCANCODE_K), 1);
    ASSERT_EQ(kui_nes_zapper_set(path.c_str(), 0, 1), 1);
    // Loads the file again, so the values checked next come from the text on disk and not from
    // what the two set calls left in memory.
    kui_nes_binds_init(path.c_str());
    EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 4), SDL_SCANCODE_K) << read_text(path);
    // Starts at a value that is no flag, so a get that leaves it alone cannot pass. The crosshair
    // is not wanted here, and a null pointer skips it.
    int32_t mouse = -1;
    kui_nes_zapper_get(path.c_str(), &mouse, nullptr);
    EXPECT_EQ(mouse, 0) << read_text(path);
    CycSettings window;
    cyc_settings_default(&window);
    // Set to the opposite of what the file now says, so a 0 afterwards can only have come from
    // keybinds.ini.
    window.zapper_mouse = 1;
    window.zapper_seen = 0;
    cyc_settings_take_keybinds(&window, path.c_str());
    EXPECT_EQ(window.zapper_mouse, 0) << "the game window reads the new switch";
  }
}

TEST(IniKvWrite, NeverLeavesLessThanTheFileHeld) {
  const std::string dir = make_temp_dir("ini_kv_fail");
  // A folder where the file should be, and a file too large to be a settings file: refused, untouched.
  const std::string folder = dir + "/keybinds.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(launcher_ini_kv_write(folder.c_str(), "p", "a", "K"), 0);
  struct stat st {};
  EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  const std::string big = dir + "/big.ini";
  ASSERT_TRUE(write_file(big, "[p]\n"));
  // Grows the file to 17 MiB, 17,825,792 bytes, without writing them; the added part reads as
  // zeros. The size check after the refused write shows that it was neither cut nor rewritten.
  ASSERT_EQ(truncate(big.c_str(), 17 << 20), 0);
  EXPECT_EQ(launcher_ini_kv_write(big.c_str(), "p", "a", "K"), 0);
  EXPECT_EQ(stat(big.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 17 << 20);
  // A full disk while the new text is written: the old text stays whole and nothing is left beside it.
  const std::string path = dir + "/config.ini";
  const std::string text = "[Audio]\nVolume = 40\n" + std::string(4000, '#') + "\n";
  ASSERT_TRUE(write_file(path, text));
  {
    // The cap is exactly the old length, 4,021 bytes. The old text would fit, but with a new
    // [KeyMap] section the text is longer and its write has to fail part of the way.
    FileSizeLimit limit(text.size());
    EXPECT_EQ(launcher_ini_kv_write(path.c_str(), "KeyMap", "Turbo", "Tab"), 0);
  }
  EXPECT_EQ(read_text(path), text);
  // Only the three names this test made may be in the folder, so a half-written helper file left
  // behind would show up here.
  EXPECT_EQ(entries(dir), (std::set<std::string>{"big.ini", "config.ini", "keybinds.ini"}));
}

// The 78 lines of a new keybinds.ini with every default in place.
std::string default_file() {
  std::string t =
      "# NES Controller Keybinds\n# Edit key names to customize. Use SDL key names.\n"
      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n\n"
      "[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\nright = Right\n\n"
      "[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\ndown = S\nleft = A\nright = D\n\n"
      "[zapper]\n# Mouse as the Zapper light gun (default on for Zapper games):\n"
      "# left click = trigger, mouse position = aim.  Set false to disable.\nmouse = true\n"
      "# Show a crosshair at the aim point (and hide the OS cursor).\ncrosshair = true\n\n"
      "[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n"
      "look_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
      "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
      "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n\n"
      "# Gamepad bindings (SDL game-controller button names).\n"
      "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
      "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
      "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
      "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
      "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n\n";
  // The two gamepad sections differ only in their number. Each is 12 lines with its closing empty
  // line, and 54 lines come before them: 54 + 24 = 78, the count that first_use checks.
  for (int g = 1; g <= 2; g++)
    t += "[gamepad" + std::to_string(g) +
         "]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
         "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
  return t;
}

// Run in a child process of their own: the store is loaded once per program.
void first_use() {
  const std::string path = make_temp_dir("nes_first") + "/keybinds.ini";
  // The first get finds no file, creates it and answers with the defaults. Button 0 is up, and
  // button 7 of the second player is select.
  const int up = kui_nes_binds_get(path.c_str(), 0, 0), select2 = kui_nes_binds_get(path.c_str(), 1, 7);
  const std::string text = read_text(path);
  int lines = 0;
  for (char ch : text) lines += ch == '\n';
  kui_nes_binds_init(path.c_str());  // a second start reads the same values
  // 229 is the scancode of Right Shift, the same key that select2 is compared with below.
  const bool same = kui_nes_binds_get(path.c_str(), 0, 0) == up && kui_nes_binds_get(path.c_str(), 1, 7) == 229;
  // _exit ends the child at once, without exit handlers or static destructors. The exit code is
  // the only result that the parent sees, so the checks are folded into one condition.
  _exit(up == SDL_SCANCODE_UP && select2 == SDL_SCANCODE_RSHIFT && lines == 78 && text == default_file() && same ? 0 : 1);
}

void zapper_first() {
  const std::string path = make_temp_dir("nes_zapper") + "/keybinds.ini";
  // Arguments are the mouse, then the crosshair. This must run before any get, because a get loads
  // the store and would create the full default file.
  kui_nes_zapper_set(path.c_str(), 0, 1);
  const bool only = read_text(path) == "[zapper]\nmouse = false\ncrosshair = true\n";
  const int a = kui_nes_binds_get(path.c_str(), 0, 4);  // loads that file: players keep their defaults
  const std::string after = read_text(path);
  // The load adds the missing [camera] section after one empty line. The player sections are not
  // in the file, yet A still answers Z from the built-in defaults.
  _exit(only && a == SDL_SCANCODE_Z && after.find("\n\n[camera]\nlook_up = Keypad 8\n") != std::string::npos &&
                after.find("toggle = Keypad 0\n") != std::string::npos
            ? 0
            : 1);
}

TEST(NesBinds, FirstUseCreatesTheDefaultFileAndReadsItBack) {
  // The empty pattern accepts whatever the child prints to stderr; the exit code alone decides.
  EXPECT_EXIT(first_use(), ::testing::ExitedWithCode(0), "");
}

TEST(NesBinds, ZapperSetAsTheFirstCallWritesOnlyItsSection) {
  EXPECT_EXIT(zapper_first(), ::testing::ExitedWithCode(0), "");
}

TEST(NesBinds, ReadsSectionsWithoutCaseAndFlagsInTheirUsualSpellings) {
  const std::string dir = make_temp_dir("nes_read");
  const std::string path = dir + "/keybinds.ini";
  ASSERT_TRUE(write_file(path,
                         "a = Q\n"  // before any section: ignored
                         "[Player1]\r\n  A = K  \r\nB=None\nstart = enter\nselect = lshift\nbogus = Z\n"
                         "[player3]\nup = esc\n[gamepad1]\na = J\n"
                         "[ZAPPER\nMouse = on\nCrosshair = off\n"));
  kui_nes_binds_init(path.c_str());
  // Also shows that a = Q before the first header and a = J under [gamepad1] do not reach player
  // 1's A.
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 4), SDL_SCANCODE_K) << "a rebind under [Player1] is read back";
  // None is a stored choice and reads as 0, no key. A key that is missing from the file keeps its
  // default instead, as up does below.
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 5), 0);
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 6), SDL_SCANCODE_RETURN);
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 7), SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 0), SDL_SCANCODE_UP);
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 2, 0), SDL_SCANCODE_ESCAPE);
  // Index 4 would be a fifth player. The get answers 0 instead of reading past the players it has.
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 4, 0), 0);
  int32_t mouse = -1, crosshair = -1;
  kui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
  EXPECT_EQ(mouse, 1) << "Mouse = on turns the mouse on";
  EXPECT_EQ(crosshair, 0);
  // The older file gained the camera keys, after one empty line.
  EXPECT_NE(read_text(path).find("Crosshair = off\n\n[camera]\nlook_up = Keypad 8\n"), std::string::npos);

  struct Flag {
    const char *value;
    int on;
  };
  // Unknown words and an empty value read as off. They do not fall back to the default, which is
  // on.
  for (const Flag &f : std::vector<Flag>{{"true", 1}, {"YES", 1}, {"1", 1}, {"On", 1}, {"false", 0}, {"no", 0},
                                         {"0", 0}, {"OFF", 0}, {"maybe", 0}, {"", 0}}) {
    SCOPED_TRACE(f.value);
    ASSERT_TRUE(write_file(path, std::string("[zapper]\nmouse = ") + f.value + "\n[camera]\n"));
    kui_nes_binds_init(path.c_str());
    kui_nes_zapper_get(path.c_str(), &mouse, nullptr);
    EXPECT_EQ(mouse, f.on);
  }
}

TEST(NesBinds, ChangesGoKeyByKeyAndAFailedWriteKeepsWhatIsStored) {
  const std::string dir = make_temp_dir("nes_write");
  const std::string path = dir + "/keybinds.ini";
  ASSERT_TRUE(write_file(path, "# mine\n[player1]\na = Z\n\n[camera]\n"));
  kui_nes_binds_init(path.c_str());
  EXPECT_EQ(kui_nes_binds_set(path.c_str(), 0, 4, SDL_SCANCODE_K), 1);
  EXPECT_EQ(kui_nes_binds_set(path.c_str(), 2, 0, SDL_SCANCODE_I), 1);
  EXPECT_EQ(kui_nes_binds_set(path.c_str(), 4, 0, SDL_SCANCODE_I), 0) << "no fifth player";
  // Camera key 11 is toggle, the last of the twelve, and scancode 0 unbinds it, which is written
  // out as None.
  EXPECT_EQ(kui_nes_camera_bind_set(path.c_str(), 11, 0), 1);
  std::string text = read_text(path);
  // The first 27 characters run from the comment line to the start of [camera]: only the value of
  // a has changed. The last 19 are the new [player3] section, so toggle went in above it, under
  // its own header.
  EXPECT_EQ(text.substr(0, 27), "# mine\n[player1]\na = K\n\n[ca");
  EXPECT_NE(text.find("toggle = None\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 19), "\n\n[player3]\nup = I\n");

  // The disk fills up: the key is not written, and the store holds what the file holds.
  {
    // One byte less than the file has now. Changing K to J keeps the length, so a cap at the full
    // size would let that write succeed.
    FileSizeLimit limit(text.size() - 1);
    EXPECT_EQ(kui_nes_binds_set(path.c_str(), 0, 4, SDL_SCANCODE_J), 0);
    EXPECT_EQ(kui_nes_binds_reset(path.c_str(), 0), 0);
    EXPECT_EQ(kui_nes_camera_bind_set(path.c_str(), 0, SDL_SCANCODE_KP_MEMSTORE), 0);
    EXPECT_EQ(kui_nes_zapper_set(path.c_str(), 0, 0), 0);
  }
  EXPECT_EQ(read_text(path), text);
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 4), SDL_SCANCODE_K);
  // The file has no look_up line, so this is the built-in default. A store that took the new key
  // before its write had succeeded would answer with KP_MEMSTORE.
  EXPECT_EQ(kui_nes_camera_bind_get(path.c_str(), 0), SDL_SCANCODE_KP_8);
  // Starts at 0 because 1 is expected, so the get has to write it.
  int32_t mouse = 0;
  kui_nes_zapper_get(path.c_str(), &mouse, nullptr);
  EXPECT_EQ(mouse, 1);

  // Resets write every key of the player, in button order.
  EXPECT_EQ(kui_nes_binds_reset(path.c_str(), 0), 1);
  // The a line already exists and is changed where it stands, so it comes first. The other seven
  // have no line yet and follow in button order: up, down, left, right, b, start, select.
  EXPECT_NE(read_text(path).find("[player1]\na = Z\nup = Up\ndown = Down\nleft = Left\nright = Right\nb = X\n"
                                 "start = Return\nselect = \\\n"),
            std::string::npos)
      << read_text(path);
  EXPECT_EQ(kui_nes_camera_bind_reset(path.c_str()), 1);
  // Toggle was set to None above and is back on its default, Keypad 0.
  EXPECT_EQ(kui_nes_camera_bind_get(path.c_str(), 11), SDL_SCANCODE_KP_0);
}

TEST(NesBinds, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string dir = make_temp_dir("nes_unreadable");
  const std::string path = dir + "/keybinds.ini";
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  // A folder stands where the file should be, so the load can neither read it nor take it for a
  // missing file that it may create. The store then runs on its defaults.
  kui_nes_binds_init(path.c_str());
  EXPECT_EQ(kui_nes_binds_get(path.c_str(), 0, 4), SDL_SCANCODE_Z) << "the defaults";
  struct stat st {};
  EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST(NesBinds, NamesAndAliases) {
  struct Name {
    const char *text;
    int code;
  };
  // The plain numbers are SDL scancodes: 40 Return, 41 Escape, 42 Backspace, 228 right Ctrl.
  // "None", an empty name and an unknown one give 0 alike, so the result does not tell a
  // misspelled key from an unbound one.
  for (const Name &n : std::vector<Name>{{"Z", SDL_SCANCODE_Z}, {"Right Shift", SDL_SCANCODE_RSHIFT},
                                         {"\\", SDL_SCANCODE_BACKSLASH}, {"enter", 40}, {"ESC", 41}, {"rctrl", 228},
                                         {"backspace", 42}, {"None", 0}, {"", 0}, {"nonsense", 0}}) {
    SCOPED_TRACE(n.text);
    EXPECT_EQ(nes_kb_name_to_scancode(n.text), n.code);
  }
  EXPECT_STREQ(kui_nes_key_text(0), "None");
  EXPECT_STREQ(kui_nes_key_text(SDL_SCANCODE_KP_PLUS), "Keypad +");
  // A negative code gets the same text as no key, so a caller can print the result without
  // checking the range first.
  EXPECT_STREQ(kui_nes_key_text(-5), "None");
}

}  // namespace
