// The native dialog layer over a stand-in zenity (a script on PATH that records its arguments and
// answers as told): the arguments arrive as given, with no shell between (quotes and "$(...)" stay
// text); answers, cancels and failures; and "unavailable" when no zenity is on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/shell/native_dialogs.h"
#include "run_program.h"
#include "testroms.h"
#include "window_run.h"

namespace {

struct FakeZenity : ::testing::Test {
  std::string dir = make_temp_dir("native_dialogs");
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The script writes each argument on its own line, then prints answer and exits with code.
  void answer(const std::string &text, int code) {
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir +
                               "/args\"\nprintf '%s' '" + text + "'\nexit " + std::to_string(code) + "\n";
    ASSERT_TRUE(write_file(dir + "/zenity", script));
    chmod((dir + "/zenity").c_str(), 0755);
    setenv("PATH", dir.c_str(), 1);
  }
  std::string args() { return read_file_bytes(dir + "/args"); }
  void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
};

TEST_F(FakeZenity, OpenFilePassesArgumentsAsTheyAre) {
  answer("/games/my game.nes\n", 0);
  const char *patterns[] = {"*.nes", "", "*.NES"};
  char out[512] = "x";
  const std::string title = "Pick \"one\" $(touch " + dir + "/owned) `id`";
  EXPECT_EQ(launcher_dialog_open_file(title.c_str(), patterns, 3, "NES ROM (.nes)", out, sizeof out), 1);
  EXPECT_STREQ(out, "/games/my game.nes");
  EXPECT_EQ(args(), "--file-selection\n--title=" + title +
                       "\n--file-filter=NES ROM (.nes) | *.[nN][eE][sS] *.[nN][eE][sS]\n");
  EXPECT_FALSE(file_exists(dir + "/owned")) << "no shell ran the title";
}

TEST_F(FakeZenity, SaveFolderAndWarningArguments) {
  answer("/tmp/out.png\n", 0);
  char out[8];
  EXPECT_EQ(launcher_dialog_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
  EXPECT_STREQ(out, "/tmp/ou") << "cut to the buffer";
  EXPECT_EQ(args(), "--file-selection\n--save\n--title=Save file\n");
  char folder[64];
  EXPECT_EQ(launcher_dialog_select_folder("", folder, sizeof folder), 1);
  EXPECT_EQ(args(), "--file-selection\n--directory\n--title=Select folder\n");
  EXPECT_EQ(launcher_dialog_warning("Select file", "<b>not</b> markup"), 1);
  EXPECT_EQ(args(), "--warning\n--no-markup\n--title=Select file\n--text=<b>not</b> markup\n");
}

TEST_F(FakeZenity, CancelAndFailure) {
  char out[64] = "old";
  answer("", 1);
  EXPECT_EQ(launcher_dialog_open_file("T", nullptr, 0, nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  answer("", 0);  // an empty answer is no choice
  EXPECT_EQ(launcher_dialog_open_file("T", nullptr, 0, nullptr, out, sizeof out), 0);
  answer("", 255);  // e.g. no display
  EXPECT_EQ(launcher_dialog_open_file("T", nullptr, 0, nullptr, out, sizeof out), -1);
  EXPECT_EQ(launcher_dialog_warning("T", "x"), -1);
}

TEST_F(FakeZenity, UnavailableWithoutZenity) {
  setenv("PATH", (dir + "/empty").c_str(), 1);
  char out[64] = "old";
  EXPECT_EQ(launcher_dialog_open_file("T", nullptr, 0, nullptr, out, sizeof out), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(launcher_dialog_select_folder("T", out, sizeof out), -1);
  EXPECT_EQ(launcher_dialog_warning("T", "x"), -1);
}

// The filter as GTK applies it (a glob with letter case): a stand-in zenity lists a folder and
// answers with the files the filter lets through, so upper- and mixed-case names must pass.
TEST_F(FakeZenity, TheFilterShowsNamesInAnyLetterCase) {
  const std::string games = dir + "/games";
  ASSERT_EQ(mkdir(games.c_str(), 0755), 0);
  for (const char *name : {"Sayoonara!.NES", "Disk.Fds", "notes.txt", "nes"})
    ASSERT_TRUE(write_file(games + "/" + name, "x"));
  const std::string script =
      "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --file-filter=*) pats=${a#*| };; esac; done\n"
      "for f in \"" + games + "\"/*; do n=${f##*/}; set -f; for p in $pats; do case \"$n\" in $p) "
      "printf '%s\\n' \"$n\"; break;; esac; done; set +f; done\n";
  ASSERT_TRUE(write_file(dir + "/zenity", script));
  chmod((dir + "/zenity").c_str(), 0755);
  setenv("PATH", dir.c_str(), 1);
  struct Case {
    std::vector<const char *> patterns;
    const char *shown;  // the one name the filter lets through
  } cases[] = {{{"*.nes"}, "Sayoonara!.NES"}, {{"*.fds"}, "Disk.Fds"}, {{"*.txt", "*.NES"}, "Sayoonara!.NES"}};
  for (const Case &c : cases) {
    char out[512] = "";
    EXPECT_EQ(launcher_dialog_open_file("T", c.patterns.data(), int(c.patterns.size()), nullptr, out, sizeof out), 1);
    EXPECT_STREQ(out, c.shown) << c.patterns[0];
  }
  EXPECT_EQ(launcher_dialog_any_case_pattern("*.tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(launcher_dialog_any_case_pattern("[ab]*.7z"), "[ab]*.7[zZ]") << "a bracket the caller wrote stays";
  EXPECT_EQ(launcher_dialog_any_case_pattern("*"), "*");
}

}  // namespace
