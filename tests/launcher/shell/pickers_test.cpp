// The native pickers over a stand-in zenity on PATH (it logs every call and answers a chosen path):
// the picker's patterns are checked again on the answer (a refused type shows the warning box once
// and gives nothing), cancels, no dialog program at all, the save and folder pickers' titles, and
// the picker self-test's lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "launcher/shell/pickers.h"
#include "launcher/shell/services.h"
#include "run_program.h"
#include "testroms.h"
#include "window_run.h"


namespace {

// Drives the native pickers against a shell script named zenity in a fresh temporary folder. The
// script writes one argument per line to a log, then prints a chosen path and exits with a chosen
// code. Each test installs the script, calls the pickers, and checks both the returned code and
// buffer and the logged arguments. The log is only ever appended to, so it holds the calls of the
// whole test, even after the script is replaced. PATH is process-wide and is put back after each
// test.
struct Pickers : ::testing::Test {
  std::string dir = make_temp_dir("pickers");
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Answers `path` (exit code `code`) to file selections; every call appends its arguments to log.
  void zenity(const std::string &path, int code = 0) {
    // PATH will hold nothing but this folder, so the script names its shell by full path and
    // otherwise uses only shell built-ins. The path sits inside single quotes, so it must not
    // contain one. A --warning call is logged but exits before printing a path.
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + dir +
                               "/log\"\necho --- >> \"" + dir + "/log\"\ncase \"$1\" in --warning) exit 0;; esac\n" +
                               "printf '%s\\n' '" + path + "'\nexit " + std::to_string(code) + "\n";
    ASSERT_TRUE(write_file(dir + "/zenity", script));
    chmod((dir + "/zenity").c_str(), 0755);
    setenv("PATH", dir.c_str(), 1);
  }
  std::string log() { return read_file_bytes(dir + "/log"); }
  void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
};

TEST(PickerPatterns, ExtensionsIgnoringCase) {
  const char *disc[] = {"*.cue", "*.bin"};
  struct Case {
    const char *path;
    const char *const *patterns;
    int count;
    int ok;
  } cases[] = {
      {"/d/GAME.CUE", disc, 2, 1},      {"/d/game.cue.bak", disc, 2, 0}, {"C:\\d\\x.Bin", disc, 2, 1},
      {"/d/noext", disc, 2, 0},         {"/d.cue/name", disc, 2, 0},     {"/any/thing", nullptr, 0, 1},
  };
  // Only the end of the last path component counts: "/d/game.cue.bak" ends in .bak, and in
  // "/d.cue/name" the dot belongs to the folder. With no patterns, any path passes.
  for (const Case &c : cases) EXPECT_EQ(launcher_picker_pattern_ok(c.path, c.patterns, c.count), c.ok) << c.path;
  const char *star[] = {"*"}, *starstar[] = {"*.*"}, *dot[] = {"*."}, *empty[] = {"", nullptr, "*.nes"};
  EXPECT_EQ(launcher_picker_pattern_ok("/a/b.zip", star, 1), 1);
  EXPECT_EQ(launcher_picker_pattern_ok("/a/b", starstar, 1), 1);
  EXPECT_EQ(launcher_picker_pattern_ok("/a/b.", dot, 1), 0) << "\"*.\" never matches";
  // The empty and null entries neither match nor end the search, so the third pattern still
  // accepts .NES.
  EXPECT_EQ(launcher_picker_pattern_ok("/a/b.NES", empty, 3), 1);
}

TEST_F(Pickers, ChosenFileIsCheckedAgainstThePatterns) {
  const char *disc[] = {"*.cue", "*.bin"};
  zenity("/games/GAME.CUE");
  char out[256] = "old";
  EXPECT_EQ(launcher_try_pick_file("Pick a disc", disc, 2, "Discs", out, sizeof out), 1);
  EXPECT_STREQ(out, "/games/GAME.CUE");
  EXPECT_EQ(log().find("--warning"), std::string::npos);

  zenity("/games/game.cue.bak");
  EXPECT_EQ(launcher_try_pick_file("Pick a disc", disc, 2, "Discs", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  // This copy is taken before the last pick below, which is refused too and logs its own warning;
  // the count of one holds for the first refusal alone.
  const std::string l = log();
  const size_t warn = l.find("--warning");
  ASSERT_NE(warn, std::string::npos);
  EXPECT_EQ(l.find("--warning", warn + 1), std::string::npos) << "shown once";
  // The search starts at the warning because the file selection before it carries the same title.
  EXPECT_NE(l.find("--title=Pick a disc", warn), std::string::npos);
  EXPECT_NE(l.find("That file type is not allowed for this picker."), std::string::npos);
  EXPECT_EQ(launcher_pick_file("Pick a disc", disc, 2, "Discs", out, sizeof out), 0);
}

TEST_F(Pickers, CancelNoDialogAndBadBuffers) {
  // Exit code 1 is the cancel: the result is 0 and the buffer is emptied, while unusable buffers
  // give -1.
  zenity("", 1);
  char out[64] = "x";
  EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_NE(log().find("--title=Select file"), std::string::npos);
  EXPECT_EQ(launcher_native_file_picker_available(), 1);
  EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, nullptr, 10), -1);
  EXPECT_EQ(launcher_try_pick_folder(nullptr, out, 0), -1);
  EXPECT_EQ(launcher_pick_folder(nullptr, nullptr, 0), 0);
  // No dialog program at all: unavailable, so a caller can fall back to the built-in browser.
  setenv("PATH", (dir + "/none").c_str(), 1);
  // The answer was 1 a few lines up, so availability follows the current PATH rather than a
  // remembered result.
  EXPECT_EQ(launcher_native_file_picker_available(), 0);
  EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, sizeof out), -1);
  EXPECT_EQ(launcher_pick_rom(out, sizeof out), 0);
}

TEST_F(Pickers, SaveAndFolderTitles) {
  zenity("/tmp/x");
  char out[64];
  EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
  EXPECT_EQ(launcher_try_pick_folder(nullptr, out, sizeof out), 1);
  EXPECT_EQ(launcher_pick_rom(out, sizeof out), 1);
  // All three calls share this log. Searching across the newline proves that the title directly
  // follows the mode switch.
  const std::string l = log();
  EXPECT_NE(l.find("--save\n--title=Save file"), std::string::npos);
  EXPECT_NE(l.find("--directory\n--title=Select folder"), std::string::npos);
  EXPECT_NE(l.find("--title=Select game file"), std::string::npos);
}

TEST_F(Pickers, SelfTestOnlyWhenAskedFor) {
  zenity("/games/game.nes");
  for (const char *v : {"", "0", "false"}) {
    setenv("KELM_UI_PICKER_SELFTEST", v, 1);
    EXPECT_EQ(launcher_file_picker_selftest(), 0) << v;
  }
  unsetenv("KELM_UI_PICKER_SELFTEST");
  EXPECT_EQ(launcher_file_picker_selftest(), 0);
  setenv("KELM_UI_PICKER_SELFTEST", "1", 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(launcher_file_picker_selftest(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // Cleared before the comparison, since TearDown restores only PATH and the variable would reach
  // later tests.
  unsetenv("KELM_UI_PICKER_SELFTEST");
  EXPECT_EQ(out,
            "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/games/game.nes]\n"
            "[picker-selftest] builtin_fallback=no\n");
}

}  // namespace
