// The generic pad mapping store over its three console specs: the input.ini it creates, reads,
// heals and rewrites (keeping every line outside its own sections), remembered controllers and
// their names, labels, a file it cannot read or write, and the store table's limit.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "launcher/bindings/consoles/pad_binds.h"
#include "launcher/bindings/store_files.h"
#include "patch_fixtures.h"
#include "run_program.h"

namespace {

// Each test works in a temporary folder of its own, calls the pad store through its per-console
// wrappers and checks both the answers it gives and the text it leaves in the file. A store
// belongs to a spec, not to a path, and lives as long as the process, so tests share the three
// console stores. That is why a test that writes a file by hand calls init on it next: init reads
// the file again and heals or rewrites it if needed. Calls such as remember, set and rename change
// the store and rewrite the file.
bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A null guid asks for the global mapping. A guid asks for that pad's own entry first, then the
// global one, then the spec's default, so a default in the answer does not prove that the file
// holds it.
std::string label(const KuiPadBindsSpec &spec, const std::string &path, const char *guid, int input) {
  char out[48];
  kui_pad_binds_label(&spec, path.c_str(), guid, input, out, sizeof out);
  return out;
}

// The order of these lines is also the numbering of the inputs that the tests pass: up is 0,
// circle 5, cross 6 and square 7. The text is compared byte for byte, so the padding before each
// equals sign counts.
const char kPsxMapping[] =
    "[mapping]\nup        = dpup\ndown      = dpdown\nleft      = dpleft\nright     = dpright\n"
    "triangle  = y\ncircle    = b\ncross     = a\nsquare    = x\nl1        = leftshoulder\nl2        = lefttrigger\n"
    "r1        = rightshoulder\nr2        = righttrigger\nl3        = leftstick\nr3        = rightstick\n"
    "start     = start\nselect    = back\nls_up     = lefty-\nls_down   = lefty+\nls_left   = leftx-\n"
    "ls_right  = leftx+\nrs_up     = righty-\nrs_down   = righty+\nrs_left   = rightx-\nrs_right  = rightx+\n\n";

TEST(PadBinds, AMissingFileIsCreatedWithTheHeaderAndEveryDefault) {
  const std::string dir = make_temp_dir("pad_new");
  const std::string psx = dir + "/input.ini", n64 = dir + "/n64.ini";
  kui_psx_pad_binds_init(psx.c_str());
  EXPECT_EQ(read_text(psx),
            "; Dunmor input mapping. PSX buttons are active when any listed\n"
            "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
            "; [gamepads] lists previously used pads (guid = display name).\n\n"
            "[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n" +
                std::string(kPsxMapping));
  // The key column is the longest name, at least 11 wide; no [gamepads] while no pad has a name.
  kui_n64_pad_binds_init(n64.c_str());
  // The text is read before any pad is remembered, so this is the file as init alone creates it.
  const std::string t = read_text(n64);
  EXPECT_TRUE(has(t, "\u2014 they stay in the runners' own input.cfg.\n\n[mapping]\na           = a\n"
                     "b           = b\nz           = lefttrigger+\n")) << t;
  EXPECT_TRUE(has(t, "stick_right = leftx+\n\n")) << t;
  EXPECT_FALSE(has(t, "\n[gamepads]\n"));
  // From the second rewrite on, the blank lines of the kept part are gone.
  ASSERT_EQ(kui_psx_pad_binds_remember(psx.c_str(), "03ab", "Pad One", 20), 1);
  const std::string second = read_text(psx);
  EXPECT_TRUE(has(second, "(guid = display name).\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n"
                          "[gamepads]\n03ab = Pad One\n\n[mapping]\n")) << second;
  // The new pad's section opens with its deadzone and name flag, then repeats the global mapping
  // as its starting point.
  EXPECT_TRUE(has(second, "[mapping.03ab]\ndeadzone  = 20\nname_custom = 0\nup        = dpup\n")) << second;
}

TEST(PadBinds, ReadingHealingAndWhatStaysInTheFile) {
  const std::string dir = make_temp_dir("pad_read");
  const std::string path = dir + "/input.ini";
  // The flag rewritten tells whether init alone must change the file. Nearly every file here holds
  // an ls_up or rs_up line, which marks it as the current layout; without one, init would take it
  // for an older layout and rewrite it, hiding what the case is about.
  struct Case {
    const char *name, *file;
    bool rewritten;
    int input;
    const char *guid, *want;
    const char *written = nullptr;  // a line of the file once the store rewrites it
  } cases[] = {
      {"current layout, nothing to heal: untouched",
       "; mine\n[mapping]\nls_up = lefty-\ncross = X, A\n[other]\nkeep = 1\n", false, 6, nullptr, "x"},
      {"up bound to dpdown while down holds it is healed", "[mapping]\nls_up = lefty-\nup = dpdown\n", true, 0, nullptr,
       "dpup"},
      {"up and down swapped stay swapped", "[mapping]\nls_up = lefty-\nup = dpdown\ndown = dpup\n", false, 0, nullptr,
       "dpdown"},
      {"first of two sources, lower case", "[mapping]\nrs_up = righty-\nsquare = LeftShoulder , b\n", false, 7, nullptr,
       "leftshoulder"},
      // An unbound entry is labelled by its default, and stays unbound in the file.
      {"none unbinds in any case", "[mapping]\nrs_up = righty-\nsquare = NONE\n", false, 7, nullptr, "x",
       "\nsquare    = none\n"},
      {"disabled unbinds", "[mapping]\nrs_up = righty-\ncircle = Disabled\n", false, 5, nullptr, "b",
       "\ncircle    = none\n"},
      {"an upper-case GUID section is read under the lower-case GUID",
       "[mapping]\nls_up = lefty-\n[MAPPING.ABCD1234]\ncross = b\n", false, 6, "abcd1234", "b"},
      {"a known pad's empty entry falls back to the global entry",
       "[mapping]\nls_up = lefty-\ncross = y\n[mapping.ab]\ncross = none\n", false, 6, "ab", "y"},
      {"then to the default", "[mapping]\nls_up = lefty-\ncross = none\n[mapping.ab]\ncross = none\n", false, 6, "ab",
       "a"},
      {"lines before any section and unknown inputs are ignored", "cross = b\n[mapping]\nls_up = lefty-\nbogus = y\n",
       false, 6, nullptr, "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(path, c.file));
    kui_psx_pad_binds_init(path.c_str());
    // For the healed case, up = dpdown clashes with down, which has no line and so holds its
    // default dpdown; up goes back to dpup. With down = dpup beside it there is no clash, and the
    // swap is left alone.
    EXPECT_EQ(label(kPsxPadSpec, path, c.guid, c.input), c.want);
    const std::string after = read_text(path);
    EXPECT_EQ(after != c.file, c.rewritten) << after;
    if (c.rewritten) {
      // Healing writes out the whole managed section, so down appears too, although the case's
      // file never named it.
      EXPECT_TRUE(has(after, "[mapping]\nup        = dpup\ndown      = dpdown\n")) << after;
    }
    if (c.written) {
      // Unbinding an input gives init no reason to rewrite, so a new pad is remembered to force
      // it. The saved text must say none rather than the default that the label showed.
      kui_psx_pad_binds_remember(path.c_str(), "zz", "", -1);
      EXPECT_TRUE(has(read_text(path), c.written)) << read_text(path);
    }
  }
  // A rewrite keeps every foreign line and section in place; only the managed sections move.
  ASSERT_TRUE(write_file(path, "; mine\r\n[controller]\r\ndevice = 2\r\n\r\n[mapping]\r\nls_up = lefty-\r\nup = dpdown\r\n"
                               "[gamepads]\r\nab = Old\r\n[other]\r\n# note\r\nkeep = 1\r\n"));
  // The clash between up and down is what triggers this rewrite; without it the file would stay as
  // written, carriage returns included.
  kui_psx_pad_binds_init(path.c_str());
  const std::string kept = read_text(path);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // [controller] stays in place like a foreign section, while [gamepads] and [mapping] move behind
  // [other].
  EXPECT_EQ(kept.rfind("; mine\n[controller]\ndevice = 2\n[other]\n# note\nkeep = 1\n[gamepads]\nab = Old\n\n[mapping]\n", 0), 0u)
      << kept;
  EXPECT_FALSE(has(kept, "\r"));
  char name[64];
  // The name is asked for after the rewrite, which shows that moving [gamepads] did not lose its
  // entry.
  kui_psx_pad_binds_name(path.c_str(), "ab", name, sizeof name);
  EXPECT_STREQ(name, "Old");
}

TEST(PadBinds, AnOlderLayoutIsKeptBesideItsRewrite) {
  const std::string dir = make_temp_dir("pad_old");
  const std::string path = dir + "/input.ini";
  const std::string old = "; from an older launcher\n[mapping]\ncross = b\nup = dpup\n";
  ASSERT_TRUE(write_file(path, old));
  // The notice outlives a single call, so an earlier one is cleared first; the text found below
  // then comes from this init.
  kui_store_clear_notice();
  kui_psx_pad_binds_init(path.c_str());
  // The copy must match the old file byte for byte, as it is the user's way back from the rewrite.
  EXPECT_EQ(read_text(path + ".old"), old);
  EXPECT_TRUE(has(kui_store_last_notice(), "older layout")) << kui_store_last_notice();
  EXPECT_EQ(label(kPsxPadSpec, path, nullptr, 6), "b") << "its bindings carried over";
  EXPECT_TRUE(has(read_text(path), "; from an older launcher\n[mapping]\nup        = dpup\n"));
  // The old file had no stick inputs; the rewrite adds them with their defaults.
  EXPECT_TRUE(has(read_text(path), "ls_up     = lefty-\n"));
}

TEST(PadBinds, ControllersTheirNamesAndDeadzones) {
  const std::string dir = make_temp_dir("pad_named");
  const std::string path = dir + "/input.ini";
  const char *p = path.c_str();
  kui_snes_pad_binds_init(p);
  // A pad the store has not seen gets the default deadzone of 10.
  EXPECT_EQ(kui_snes_pad_binds_deadzone(p, "unknown"), 10);
  EXPECT_EQ(kui_snes_pad_binds_remember(p, "030000005e04000000000000ab12cd34", "Gamepad", 120), 1);
  char guid[40], name[64];
  ASSERT_EQ(kui_snes_pad_binds_known_at(p, 0, guid, sizeof guid, name, sizeof name), 1);
  EXPECT_STREQ(name, "Controller \u2026ab12cd34") << "the generic name is never stored";
  // 120 was passed in and is held to the upper bound of 100.
  EXPECT_EQ(kui_snes_pad_binds_deadzone(p, guid), 100);
  kui_snes_pad_binds_remember(p, "x1", "", -1);
  ASSERT_EQ(kui_snes_pad_binds_known_at(p, 1, guid, sizeof guid, name, sizeof name), 1);
  EXPECT_STREQ(name, "Controller") << "a GUID under 8 characters";
  // Two pads are known, so the valid indexes are 0 and 1; an index outside them returns 0.
  EXPECT_EQ(kui_snes_pad_binds_known_at(p, 2, guid, sizeof guid, name, sizeof name), 0);
  EXPECT_EQ(kui_snes_pad_binds_known_at(p, -1, guid, sizeof guid, name, sizeof name), 0);
  // A name the user gave stays until it is renamed.
  kui_snes_pad_binds_rename(p, "x1", "Mine");
  kui_snes_pad_binds_remember(p, "x1", "8BitDo", -1);
  kui_snes_pad_binds_name(p, "x1", name, sizeof name);
  EXPECT_STREQ(name, "Mine");
  EXPECT_EQ(kui_snes_pad_binds_name_is_custom(p, "x1"), 1);
  kui_snes_pad_binds_remember(p, "x1", "Gamepad", -1);
  kui_snes_pad_binds_name(p, "x1", name, sizeof name);
  EXPECT_STREQ(name, "Mine");
  // A new controller takes the global mapping as it stands; set, then reset.
  kui_snes_pad_binds_set(p, "x1", 6, 1, SDL_CONTROLLER_BUTTON_X, 0);
  // The fourth argument chooses the kind of source: 1 takes a button, 2 an axis with a direction.
  // The left Y axis with -1 therefore reads back as lefty-.
  kui_snes_pad_binds_set(p, "x1", 0, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
  EXPECT_EQ(label(kSnesPadSpec, path, "x1", 6), "x");
  EXPECT_EQ(label(kSnesPadSpec, path, "x1", 0), "lefty-");
  EXPECT_EQ(label(kSnesPadSpec, path, "x2", 6), "b") << "another pad keeps the default";
  // Kind 7 is neither button nor axis, so the input is left unbound instead of keeping a bad
  // source.
  kui_snes_pad_binds_set(p, "x1", 1, 7, 0, 0);
  EXPECT_EQ(label(kSnesPadSpec, path, "x1", 1), "dpdown") << "an unbound own entry falls back";
  kui_snes_pad_binds_set(p, "x1", 12, 1, 0, 0);  // past the 12 inputs: nothing
  kui_snes_pad_binds_init(p);                   // everything read back from the file
  EXPECT_EQ(label(kSnesPadSpec, path, "x1", 6), "x");
  // The custom flag has to survive the reload, or the next remember would overwrite the user's
  // name.
  EXPECT_EQ(kui_snes_pad_binds_name_is_custom(p, "x1"), 1);
  kui_snes_pad_binds_reset(p, "x1");
  EXPECT_EQ(label(kSnesPadSpec, path, "x1", 6), "b");
  // An empty name with the custom flag at 0 hands naming back to the store, and a deadzone of -1
  // reads back as the default 10.
  kui_snes_pad_binds_save_profile(p, "x1", "", 0, -1);
  EXPECT_EQ(kui_snes_pad_binds_deadzone(p, "x1"), 10);
  EXPECT_EQ(kui_snes_pad_binds_name_is_custom(p, "x1"), 0);
  // Delete frees the slot; an unknown GUID writes nothing.
  EXPECT_EQ(kui_snes_pad_binds_delete(p, "x1"), 1);
  EXPECT_EQ(kui_snes_pad_binds_known_count(p), 1);
  const std::string before = read_text(path);
  struct stat a {};
  stat(p, &a);
  // The wait makes a write after this point get a different timestamp; without it, a quick rewrite
  // could fall within the same clock tick and go unseen.
  usleep(20000);
  kui_snes_pad_binds_delete(p, "nobody");
  struct stat b {};
  stat(p, &b);
  EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
  // Equal text alone would not do, since a needless rewrite could produce the same bytes; the
  // timestamp check above covers that.
  EXPECT_EQ(read_text(path), before);
  // The seventeenth new controller is not remembered.
  for (int i = 0; i < 20; i++) {
    char guid16[16];
    std::snprintf(guid16, sizeof guid16, "g%d", i);
    kui_snes_pad_binds_remember(p, guid16, "P", -1);
  }
  // One pad was left after the delete, so 15 of the 20 new ones fit and the last five are turned
  // away.
  EXPECT_EQ(kui_snes_pad_binds_known_count(p), 16);
}

TEST(PadBinds, AFileItCannotReadOrWriteIsNeverReplaced) {
  const std::string dir = make_temp_dir("pad_fail");
  const std::string big = dir + "/input.ini";
  ASSERT_TRUE(write_file(big, "[mapping]\nls_up = lefty-\n"));
  // This grows the file to 17 MiB by padding it with zero bytes, which is more than the store
  // agrees to read, although its first lines are valid.
  ASSERT_EQ(truncate(big.c_str(), 17 << 20), 0);
  kui_store_clear_notice();
  kui_psx_pad_binds_init(big.c_str());
  EXPECT_TRUE(has(kui_store_last_notice(), "Cannot read")) << kui_store_last_notice();
  // Writing now would replace content the store never read, so the change is refused and, as the
  // next check shows, taken back in memory too.
  EXPECT_EQ(kui_psx_pad_binds_remember(big.c_str(), "ab", "P", 5), 0);
  EXPECT_EQ(kui_psx_pad_binds_known_count(big.c_str()), 0) << "the change did not stand";
  struct stat st {};
  ASSERT_EQ(stat(big.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 17 << 20);
  // Neither a temporary file nor an .old copy may be left behind.
  EXPECT_EQ(entries(dir), (std::set<std::string>{"input.ini"}));

  // A full disk: the change is refused and the old file stays whole.
  const std::string path = dir + "/n64.ini";
  kui_n64_pad_binds_init(path.c_str());
  const std::string text = read_text(path);
  {
    // The cap of 64 bytes is far below the size of the mapping file, so the save must fail
    // partway. It covers this block alone.
    FileSizeLimit limit(64);
    EXPECT_EQ(kui_n64_pad_binds_set(path.c_str(), "cd", 0, 1, SDL_CONTROLLER_BUTTON_Y, 0), 0);
  }
  // The old text is whole only if the new one is not written over it in place.
  EXPECT_EQ(read_text(path), text);
  EXPECT_EQ(kui_n64_pad_binds_known_count(path.c_str()), 0);
  // Setting an input for an unknown pad would also have added that pad. After the failed save
  // neither the pad nor its Y button remains, so the default shows.
  EXPECT_EQ(label(kN64PadSpec, path, "cd", 0), "a");
}

TEST(PadBinds, PathsTokensAndTheStoreLimit) {
  struct PathCase {
    const char *base, *name, *want;
  } paths[] = {{"/a/b/keybinds.ini", "input.ini", "/a/b/input.ini"},
               {"C:\\games\\psx\\keybinds.ini", "input.ini", "C:\\games\\psx\\input.ini"},
               {"a\\b/c.ini", "x", "a\\b/x"},
               {"a/b\\c.ini", "x", "a/b\\x"},
               {"keybinds.ini", "input.ini", "input.ini"},
               {nullptr, "input.ini", "input.ini"},
               {"/a/b", "", ""},
               {"/a/b", nullptr, ""}};
  for (const PathCase &c : paths) {
    char out[64];
    // The result is the base up to its last separator, of either kind, followed by the name. A
    // base without a separator, or a null one, gives the bare name; an empty or null name gives an
    // empty path.
    kui_pad_binds_sibling_path(c.base, c.name, out, sizeof out);
    EXPECT_STREQ(out, c.want) << (c.base ? c.base : "(null)");
  }
  char cut[8];
  kui_pad_binds_sibling_path("/a/", "input.ini", cut, sizeof cut);
  // Eight bytes hold seven characters and the terminator, so the path is cut but still terminated.
  EXPECT_STREQ(cut, "/a/inpu");
  char n64[64];
  kui_n64_pad_binds_path("/x/input.cfg", n64, sizeof n64);
  EXPECT_STREQ(n64, "/x/input.ini");

  // The screen lists the inputs in another order than the store: rows 4 to 9 are inputs 6 to 11,
  // and the last two rows are inputs 5 and 4.
  const int rows[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
  for (int i = 0; i < 12; i++) EXPECT_EQ(kui_snes_pad_binds_index_from_ui(i), rows[i]);
  EXPECT_EQ(kui_snes_pad_binds_index_from_ui(12), -1);
  EXPECT_EQ(kui_snes_pad_binds_index_from_ui(-1), -1);
  EXPECT_STREQ(kui_snes_pad_binds_legacy_token("DpadUp"), "dpup");
  EXPECT_STREQ(kui_snes_pad_binds_legacy_token("LB"), "leftshoulder");
  EXPECT_STREQ(kui_snes_pad_binds_legacy_token("r3"), "rightstick");
  // Null tells the caller that the word is no old token; an empty or overlong word gets the same
  // answer.
  EXPECT_EQ(kui_snes_pad_binds_legacy_token("paddle1"), nullptr);
  EXPECT_EQ(kui_snes_pad_binds_legacy_token(""), nullptr);
  EXPECT_EQ(kui_snes_pad_binds_legacy_token("abcdefghijklmnopqrstuvwxyz"), nullptr);

  // The three console specs and one more fill the four stores; a fifth spec gets none.
  const std::string dir = make_temp_dir("pad_limit");
  const std::string path = dir + "/input.ini";
  static const char *const names[] = {"fire"};
  // The two specs have equal contents and differ only in address, which is what the table tells
  // them apart by. Otherwise the second would share the first one's store and the limit would not
  // be reached.
  static const KuiPadBindsSpec extra[2] = {{names, nullptr, 1, 0, 5, 0, nullptr, nullptr, 0},
                                           {names, nullptr, 1, 0, 5, 0, nullptr, nullptr, 0}};
  // Asking for a count is enough to claim a store. A spec already used by an earlier test keeps
  // the one it has, so the total is the same whether this test runs alone or last.
  kui_psx_pad_binds_known_count(path.c_str());
  kui_snes_pad_binds_known_count(path.c_str());
  kui_n64_pad_binds_known_count(path.c_str());
  kui_pad_binds_known_count(&extra[0], path.c_str());
  testing::internal::CaptureStderr();
  char out[32];
  kui_pad_binds_label(&extra[1], path.c_str(), "g", 0, out, sizeof out);
  EXPECT_EQ(kui_pad_binds_known_count(&extra[1], path.c_str()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(out, "(unbound)");
  EXPECT_EQ(err.find("[pad_binds] no free store for spec "), 0u) << err;
  EXPECT_TRUE(has(err, " \u2014 raise KUI_PAD_MAX_STORES\n"));
  // The search starts past the first prefix, so it finds a second message: the label call and the
  // count call each report the failure.
  EXPECT_NE(err.find("[pad_binds]", 5), std::string::npos) << "once per call";
  // Without a store the deadzone still comes from the spec itself, which gives 5.
  EXPECT_EQ(kui_pad_binds_deadzone(&extra[1], path.c_str(), "g"), 5);
}

}  // namespace
