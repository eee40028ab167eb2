// config.ini: a default file that two saves leave byte-identical, a full round trip, the reader's
// clamps, warnings, case rules and over-long lines, the light-gun switches from keybinds.ini, the
// [Game] hooks, and saves that fail without touching the old file or leaving a temporary.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/settings.h"
#include "run_program.h"
#include "testroms.h"

namespace {

// Made on the first call and then shared by the tests that use it, so two tests that pick the same
// file name would write over each other's file.
std::string dir() {
  static std::string d = make_temp_dir("settings_test");
  return d;
}

// Used to catch temporaries left behind by a save. A folder that cannot be opened gives an empty
// list, and readdir promises no order, so a comparison with more than one name would need sorting
// first.
std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> out;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// Loads text written to a file over defaults; returns the warnings.
std::string load_text(const std::string &name, const std::string &text, CycSettings *s,
                      const CycSettingsHooks *hooks = nullptr) {
  const std::string path = dir() + "/" + name;
  write_file(path, text);
  // Defaults go back in on each call, so a test can pass the same record again without values from
  // its previous load showing through.
  cyc_settings_default(s);
  char *buf = nullptr;
  size_t len = 0;
  FILE *warn = open_memstream(&buf, &len);
  // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and do not
  // compile in a function that returns a string.
  EXPECT_TRUE(cyc_settings_load(s, path.c_str(), warn, hooks));
  // The stream must be closed before buf and len are read, as open_memstream settles them only on
  // a flush or close. The buffer then belongs to this function, which copies and frees it.
  std::fclose(warn);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

TEST(Settings, DefaultFileIsStableAcrossSaves) {
  CycSettings s;
  cyc_settings_default(&s);
  const std::string a = dir() + "/a.ini", b = dir() + "/b.ini";
  ASSERT_TRUE(cyc_settings_save(&s, a.c_str(), nullptr));
  CycSettings back;
  cyc_settings_default(&back);
  ASSERT_TRUE(cyc_settings_load(&back, a.c_str(), stderr, nullptr));
  back.zapper_seen = 0;  // only records what the file held
  // memcmp looks at every byte, including padding and whatever follows the end of a string, so
  // defaults and loads have to leave those bytes alike too.
  EXPECT_EQ(std::memcmp(&s, &back, sizeof s), 0);
  ASSERT_TRUE(cyc_settings_save(&back, b.c_str(), nullptr));
  const std::string text = read_file_bytes(a);
  EXPECT_EQ(text, read_file_bytes(b));
  // The header names this program (the test program here, by its file name).
  EXPECT_EQ(text.rfind("# settings_test settings: the launcher, the in-game menu and the\n"
                       "# window write this file. Keys are SDL key and controller names.\n[Display]\nWindowScale = 3\n",
                       0),
            0u);
  // The leading newline in each piece ties it to the start of a line. Pieces that span several
  // lines also fix the order of the keys, and the last one fixes that [Game] follows load_state
  // directly.
  for (const char *line : {"\n[Keyboard.Player1]\na = Z\nb = X\nselect = \\\nstart = Return\n",
                           "\n[Gamepad.Player2]\na = a\nb = x\nselect = back\n",
                           "\n[Gamepad.Shortcuts]\ndisk = leftshoulder\nmenu = rightshoulder\nfast_forward = righttrigger+\n",
                           "\n[FDS]\n# on, off, or default (the game's own setting)\nAutoSwap = default\nFastLoad = default\n",
                           "\nload_state = none\n[Game]\nViewMode = 0\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << "no blank lines";
}

// The loaded record starts from defaults, so a field left at its default here would pass even if
// the save or the load dropped it. A new setting needs a non-default value in this list.
TEST(Settings, EveryFieldRoundTrips) {
  CycSettings s;
  cyc_settings_default(&s);
  s.window_scale = 5;
  s.fullscreen = 2;
  s.integer_scale = 0;
  s.linear_filter = 1;
  s.audio_enabled = 0;
  s.volume = 42;
  s.skip_launcher = 1;
  std::strcpy(s.player_name, "Ada");
  s.view_mode = 2;
  s.zapper_mouse = 0;
  s.zapper_crosshair = 0;
  s.hd_pack_enabled = 0;
  std::strcpy(s.hd_pack_dir, "/packs/sv2");
  // Index 0 is AutoSwap and index 1 is FastLoad: 1 is written as on, 0 as off and -1 as default.
  s.hle[0] = 1;
  s.hle[1] = 0;
  std::strcpy(s.bios, "/bios/disksys.rom");
  s.bindings.source[0] = 2;
  s.bindings.source[1] = 0;
  std::strcpy(s.bindings.device[1], "030000005e0400008e02000014010000");
  s.bindings.deadzone[0] = 0;
  s.bindings.deadzone[1] = 100;
  s.bindings.buttons[1][4] = {26, 1065};
  s.bindings.shortcuts[CYC_SC_SCREENSHOT] = {70, 101};
  const std::string a = dir() + "/full.ini", b = dir() + "/full2.ini";
  ASSERT_TRUE(cyc_settings_save(&s, a.c_str(), nullptr));
  CycSettings back;
  cyc_settings_default(&back);
  ASSERT_TRUE(cyc_settings_load(&back, a.c_str(), stderr, nullptr));
  // One bit for each light-gun switch found in the file, Mouse being 1. The save writes both, so
  // the load reports 3, which is cleared before the comparison because s never went through a
  // load.
  EXPECT_EQ(back.zapper_seen, 3u);
  back.zapper_seen = 0;
  EXPECT_EQ(std::memcmp(&s, &back, sizeof s), 0);
  ASSERT_TRUE(cyc_settings_save(&back, b.c_str(), nullptr));
  EXPECT_EQ(read_file_bytes(a), read_file_bytes(b));
  EXPECT_NE(read_file_bytes(a).find("AutoSwap = on\nFastLoad = off\n"), std::string::npos);
}

TEST(Settings, ClampsAndWarnings) {
  CycSettings s;
  std::string warn = load_text("clamp.ini",
                               "[Display]\nWindowScale = 12\nFullscreen = 7\n[Audio]\nVolume = -5\n"
                               "[Input]\nPlayer1Deadzone = 250\n",
                               &s);
  // A readable number out of range is pulled to the nearest limit without a warning: 12 becomes 8,
  // 7 becomes 2, -5 becomes 0 and 250 becomes 100.
  EXPECT_EQ(warn, "");
  EXPECT_EQ(s.window_scale, 8);
  EXPECT_EQ(s.fullscreen, 2);
  EXPECT_EQ(s.volume, 0);
  EXPECT_EQ(s.bindings.deadzone[0], 100);
  load_text("clamp0.ini", "[Display]\nWindowScale = 0\n", &s);
  EXPECT_EQ(s.window_scale, 1);

  const std::string path = dir() + "/bad.ini";
  warn = load_text("bad.ini",
                   "[Display]\nWindowScale = 4\nWindowScale = 5 # five\n; comment\nWindowScale = big\n"
                   "WindowScale =\nIntegerScale = 0\n",
                   &s);
  EXPECT_EQ(s.window_scale, 4) << "bad values keep the last readable one";
  EXPECT_EQ(s.integer_scale, 0) << "the rest of the file is still read";
  EXPECT_EQ(warn, path + ":3: cannot read WindowScale = 5 # five (kept the default)\n" + path +
                      ":5: cannot read WindowScale = big (kept the default)\n" + path +
                      ":6: cannot read WindowScale =  (kept the default)\n");
}

TEST(Settings, SectionAndKeyCaseRules) {
  CycSettings s;
  load_text("case.ini",
            "WindowScale = 2\n[display]\nwindowscale = 5\n[keyboard.Player1]\na = Q\n[Keyboard.player1]\nb = Q\n"
            "[Keyboard.SHORTCUTS]\nMENU = M\n[Gamepad.Player2]\nA = y\n[Input]\nplayer1Source = 0\nPlayer2source = 0\n"
            "[Nowhere]\nVolume = 1\n[Audio\nVolume = 7\nno equals sign here\nUnknown = 3\n",
            &s);
  EXPECT_EQ(s.window_scale, 5);
  // These are SDL scancodes: 29 is Z and 27 is X, the defaults for a and b. Had either header been
  // accepted, its button would hold 20, for Q.
  EXPECT_EQ(s.bindings.buttons[0][0].key, 29) << "lower-case Keyboard. header is unknown";
  EXPECT_EQ(s.bindings.buttons[0][1].key, 27) << "lower-case player part is unknown";
  EXPECT_EQ(s.bindings.shortcuts[CYC_SC_MENU].key, 16);  // M
  EXPECT_EQ(s.bindings.buttons[1][0].pad, 4);             // y
  EXPECT_EQ(s.bindings.source[0], 1) << "a lower-case player key is ignored";
  EXPECT_EQ(s.bindings.source[1], 0) << "the part after the digit ignores case";
  EXPECT_EQ(s.volume, 7) << "a header without ] runs to the end of the line";
}

// A trailing + picks a direction of an axis, as in the default righttrigger+, so it cannot be read
// after the plain button a. In both cases the binding keeps its earlier value.
TEST(Settings, BindingValuesWarnWhenUnreadable) {
  CycSettings s;
  const std::string warn = load_text("binds.ini", "[Keyboard.Player1]\na = NoSuchKey\n[Gamepad.Player1]\nb = a+\n", &s);
  EXPECT_EQ(s.bindings.buttons[0][0].key, 29);
  EXPECT_EQ(s.bindings.buttons[0][1].pad, 3);
  EXPECT_NE(warn.find(":2: cannot read a = NoSuchKey"), std::string::npos) << warn;
  EXPECT_NE(warn.find(":4: cannot read b = a+"), std::string::npos) << warn;
}

TEST(Settings, DiskAxesAndZapperWords) {
  CycSettings s;
  std::string warn = load_text("fds.ini",
                               "[FDS]\nAutoSwap =\nFastLoad = DEFAULT\n[FDS]\nFastLoad = yes\n[Zapper]\nMouse = false\n"
                               "Crosshair = maybe\nOther = maybe\n",
                               &s);
  EXPECT_EQ(s.hle[0], -1);
  EXPECT_EQ(s.hle[1], -1);
  EXPECT_NE(warn.find(":5: cannot read FastLoad = yes"), std::string::npos) << warn;
  EXPECT_EQ(s.zapper_mouse, 0);
  // Only the Mouse bit is set: a Crosshair line whose value cannot be read does not count as seen.
  EXPECT_EQ(s.zapper_seen, 1u);
  EXPECT_NE(warn.find(":8: cannot read Crosshair = maybe"), std::string::npos);
  EXPECT_NE(warn.find(":9: cannot read Other = maybe"), std::string::npos) << "the value rule holds whatever the key";
  load_text("fds2.ini", "[FDS]\nAutoSwap = ON\nFastLoad = 0\n", &s);
  EXPECT_EQ(s.hle[0], 1);
  EXPECT_EQ(s.hle[1], 0);
}

// Unlike the [FDS] switches, which refuse yes, these take it. Each word is tried on both keys,
// with on and off words alike, so a default cannot pass for a word that was never read.
TEST(Settings, ZapperFlagsInTheirUsualSpellings) {
  struct Word {
    const char *text;
    int on;
  };
  for (const Word &w : {Word{"yes", 1}, Word{"On", 1}, Word{"TRUE", 1}, Word{"1", 1}, Word{"no", 0}, Word{"off", 0},
                        Word{"False", 0}, Word{"0", 0}}) {
    CycSettings s;
    const std::string warn =
        load_text("zap_words.ini", std::string("[Zapper]\nMouse = ") + w.text + "\nCrosshair = " + w.text + "\n", &s);
    EXPECT_EQ(warn, "") << w.text;
    EXPECT_EQ(s.zapper_mouse, w.on) << w.text;
    EXPECT_EQ(s.zapper_crosshair, w.on) << w.text;
  }
}

TEST(Settings, LightGunSwitchesFromKeybinds) {
  const std::string keybinds = dir() + "/keybinds.ini";
  write_file(keybinds, "[nes]\na = Z\n[zapper]\nmouse = false\ncrosshair = off\n");
  CycSettings s;
  // The load has to come before cyc_settings_take_keybinds, since it fills in the defaults and
  // notes which switches config.ini names. With none named, both come from keybinds.ini; with
  // Mouse = true, only the crosshair does.
  load_text("zap_none.ini", "[Display]\n", &s);
  cyc_settings_take_keybinds(&s, keybinds.c_str());
  EXPECT_EQ(s.zapper_mouse, 0);
  EXPECT_EQ(s.zapper_crosshair, 0);
  load_text("zap_set.ini", "[Zapper]\nMouse = true\n", &s);
  cyc_settings_take_keybinds(&s, keybinds.c_str());
  EXPECT_EQ(s.zapper_mouse, 1) << "config.ini's own Mouse wins";
  EXPECT_EQ(s.zapper_crosshair, 0);
  load_text("zap_missing.ini", "", &s);
  cyc_settings_take_keybinds(&s, (dir() + "/no-such-keybinds.ini").c_str());
  EXPECT_EQ(s.zapper_mouse, 1);
}

// Filled by hook_load and cleared by the test that uses it. The strings are copies, so they
// outlast the reader's own line buffer.
std::vector<std::pair<std::string, std::string>> g_keys;
void hook_load(void *, const char *k, const char *v) { g_keys.push_back({k, v}); }
void hook_save(void *, FILE *f) { std::fputs("Mute = 3\n", f); }

TEST(Settings, GameKeysGoThroughTheHooks) {
  const CycSettingsHooks hooks = {nullptr, hook_load, hook_save};
  g_keys.clear();
  CycSettings s;
  load_text("game.ini", "[Game]\n  Mute   =  1 2  \nViewMode = 1\n[Audio]\nMute = 9\n", &s, &hooks);
  // Of four keys only one reaches the hook: ViewMode is read by the settings themselves, and the
  // Mute under [Audio] is in another section. Spaces around key and value are trimmed, the one
  // inside "1 2" is kept.
  ASSERT_EQ(g_keys.size(), 1u);
  EXPECT_EQ(g_keys[0].first, "Mute");
  EXPECT_EQ(g_keys[0].second, "1 2");
  EXPECT_EQ(s.view_mode, 1);
  const std::string out = dir() + "/game_out.ini";
  ASSERT_TRUE(cyc_settings_save(&s, out.c_str(), &hooks));
  const std::string text = read_file_bytes(out);
  // [Game] is the last section and the hook writes after ViewMode, so its output ends the file.
  const std::string tail = "[Game]\nViewMode = 1\nMute = 3\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Lines are read whole, as the launcher's key writer reads them: a long one is one line (its value
// cut to the field), one over 2,047 bytes is skipped whole, and no tail of either reads as a line.
TEST(Settings, OverlongLinesAreOneLineOrSkippedWhole) {
  CycSettings s;
  const std::string path = dir() + "/long.ini";
  const std::string warn =
      load_text("long.ini", "[Display]\nHdPackDir = " + std::string(1500, 'x') + "\nWindowScale = x\n", &s);
  EXPECT_EQ(std::strlen(s.hd_pack_dir), 511u);
  EXPECT_EQ(warn, path + ":3: cannot read WindowScale = x (kept the default)\n");
  CycSettings t;
  cyc_settings_default(&t);
  const int scale = t.window_scale;
  // "# " and 1,021 letters make 1,023 characters, just what fgets takes into a 1,024-byte buffer,
  // so a reader working in such pieces would see WindowScale = 7 as a new line. The next line is
  // 14 + 2,100 = 2,114 bytes, over the limit, and is dropped without a warning.
  const std::string skipped = load_text(
      "long.ini", "[Display]\n# " + std::string(1021, 'c') + "WindowScale = 7\nWindowScale = " + std::string(2100, '9') +
                      "\nHdPackDir = packs\n",
      &t);
  EXPECT_EQ(t.window_scale, scale) << "neither the comment's tail nor the skipped line is read";
  EXPECT_STREQ(t.hd_pack_dir, "packs");
  EXPECT_EQ(skipped, "");
}

TEST(Settings, MissingFileLeavesTheRecord) {
  CycSettings s;
  cyc_settings_default(&s);
  s.volume = 55;
  EXPECT_FALSE(cyc_settings_load(&s, (dir() + "/absent.ini").c_str(), stderr, nullptr));
  EXPECT_EQ(s.volume, 55);
}

TEST(Settings, DefaultPathIsBesideTheExecutable) {
  char exe[1024];
  // readlink adds no terminator, so one byte is held back for the zero written below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string folder(exe);
  folder = folder.substr(0, folder.rfind('/'));
  EXPECT_EQ(std::string(cyc_settings_default_path()), folder + "/config.ini");
  EXPECT_EQ(std::string(cyc_settings_sibling_path("keybinds.ini")), folder + "/keybinds.ini");
}

// ---- Saves that cannot complete

TEST(SettingsSave, FailedRenameKeepsNoTemporary) {
  const std::string folder = make_temp_dir("settings_dir_target");
  const std::string target = folder + "/config.ini";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);  // a folder where the file should go: the rename fails
  CycSettings s;
  cyc_settings_default(&s);
  EXPECT_FALSE(cyc_settings_save(&s, target.c_str(), nullptr));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"config.ini"});
  // The folder x does not exist, so this save fails for want of a place to write, not at the
  // rename. The case below fails because a plain file stands where a folder is needed, and that
  // file must keep its content.
  EXPECT_FALSE(cyc_settings_save(&s, (target + "/../x/config.ini").c_str(), nullptr));
  const std::string file_as_folder = folder + "/plain";
  write_file(file_as_folder, "x");
  EXPECT_FALSE(cyc_settings_save(&s, (file_as_folder + "/config.ini").c_str(), nullptr));
  EXPECT_EQ(read_file_bytes(file_as_folder), "x");
}

// A real read-only folder: root writes through permissions, so the save runs in a child process
// that has given up root for the "nobody" user.
TEST(SettingsSave, ReadOnlyFolderKeepsTheOldFile) {
  const std::string folder = make_temp_dir("settings_readonly");
  const std::string target = folder + "/config.ini";
  ASSERT_TRUE(write_file(target, "[Audio]\nVolume = 12\n"));
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  // Creating or renaming a file needs write permission on the folder, not on the file, so taking
  // it away here stops the save although config.ini itself stays writable for its owner.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because a process that has given up root may no longer change it. Exit
    // codes for the parent: 0 the save failed as it should, 1 it succeeded, 3 root could not be
    // dropped, 4 the folder was still writable.
    if (getuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(3);
    if (access(folder.c_str(), W_OK) == 0) _exit(4);  // the folder would be writable: no honest test
    CycSettings s;
    cyc_settings_default(&s);
    // _exit leaves without running the exit handlers or flushing the output buffers that the child
    // copied from the test program.
    _exit(cyc_settings_save(&s, target.c_str(), nullptr) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Write permission comes back before the first ASSERT, which could leave the test early with a
  // folder that cannot be emptied.
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "cannot drop to an unprivileged user";
  ASSERT_NE(WEXITSTATUS(status), 4) << "the folder stayed writable";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must report failure";
  EXPECT_EQ(read_file_bytes(target), "[Audio]\nVolume = 12\n");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"config.ini"});
}

}  // namespace
