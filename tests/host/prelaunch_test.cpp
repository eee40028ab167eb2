// The prelaunch of the window road with a recording launcher in place of the real one: when the
// launcher runs (TAVREL_NO_LAUNCHER, SkipLauncher), config.ini written before it on a first start
// and again after it whatever it answers, its quit, and the disk settings handed back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/launcher_call.h"
#include "host/window_road.h"
#include "runtime/cli.h"
#include "run_program.h"
#include "testroms.h"

namespace {
// The launcher and the tests share these globals. prelaunch() resets only the count and the
// answer, so g_file_existed and g_config keep what the last launcher run left in them.
int g_calls;
int g_answer;
bool g_file_existed;
std::string g_config;

// Handed to the window in place of the real launcher.
int recording_launcher(CycSettings *s, const char *config_path, const CycHostExtras *, char **, int,
                       const CycFdsBiosSources *, const void *) {
  g_calls++;
  g_config = config_path ? config_path : "";
  // Opening for reading never creates the file, so success means config.ini was already on disk
  // when the launcher was called.
  FILE *f = std::fopen(config_path, "r");
  g_file_existed = f != nullptr;
  if (f) std::fclose(f);
  s->volume = 33;  // a choice made in the launcher
  return g_answer;
}

struct Outcome {
  int result, calls;
};

// A null no_launcher removes the variable, which is a different case from setting it to an empty
// string. The variable, the config path and the recording launcher all stay in force after the
// return, so a later call starts from them.
Outcome prelaunch(const std::string &config, const char *no_launcher, int answer = 0) {
  if (no_launcher) setenv("TAVREL_NO_LAUNCHER", no_launcher, 1);
  else unsetenv("TAVREL_NO_LAUNCHER");
  cyc_sdl_option("--config", config.c_str());
  g_calls = 0;
  g_answer = answer;
  cyc_sdl_set_launcher(recording_launcher);
  char image[] = "game.nes";
  char *path = image;
  int8_t hle[2] = {5, 5};
  const char *bios = "unset";
  int result = cyc_sdl_prelaunch(&path, nullptr, hle, &bios);
  return {result, g_calls};
}

// "0yes" still runs the launcher while "yes" skips it, so the value is not simply compared with
// "0". The cases share one config.ini, which must not hold SkipLauncher until the loop is done, or
// it would hide the effect of the variable.
TEST(Prelaunch, WhenTheLauncherRuns) {
  const std::string dir = make_temp_dir("prelaunch_env");
  const std::string config = dir + "/config.ini";
  const struct {
    const char *value;
    int calls;
  } cases[] = {{nullptr, 1}, {"", 1}, {"0", 1}, {"0yes", 1}, {"1", 0}, {"yes", 0}};
  for (const auto &c : cases) EXPECT_EQ(prelaunch(config, c.value).calls, c.calls) << (c.value ? c.value : "(unset)");
  ASSERT_TRUE(write_file(config, "[Launcher]\nSkipLauncher = 1\n"));
  EXPECT_EQ(prelaunch(config, nullptr).calls, 0) << "SkipLauncher skips it too";
  unsetenv("TAVREL_NO_LAUNCHER");
}

TEST(Prelaunch, FirstStartWritesTheFileBeforeTheLauncherAndAgainAfter) {
  const std::string dir = make_temp_dir("prelaunch_first");
  const std::string config = dir + "/config.ini";
  Outcome o = prelaunch(config, nullptr);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.calls, 1);
  EXPECT_TRUE(g_file_existed) << "a first start creates config.ini before the launcher shows";
  EXPECT_EQ(g_config, config);
  EXPECT_NE(read_file_bytes(config).find("Volume = 33\n"), std::string::npos) << "saved after the launcher";
}

TEST(Prelaunch, QuitStopsAndOtherAnswersGoOn) {
  const std::string dir = make_temp_dir("prelaunch_answer");
  const std::string config = dir + "/config.ini";
  Outcome o = prelaunch(config, nullptr, 1);
  // Answer 1 is the quit and comes back as result 1; answer 2 comes back as 0, and the start goes
  // on.
  EXPECT_EQ(o.result, 1);
  EXPECT_NE(read_file_bytes(config).find("Volume = 33\n"), std::string::npos) << "saved whatever the answer";
  EXPECT_EQ(prelaunch(config, nullptr, 2).result, 0);
}

TEST(Prelaunch, HandsBackTheDiskSettings) {
  const std::string dir = make_temp_dir("prelaunch_disk");
  const std::string config = dir + "/config.ini";
  ASSERT_TRUE(write_file(config, "[FDS]\nAutoSwap = on\nFastLoad = off\nBios = /roms/disksys.rom\n"));
  setenv("TAVREL_NO_LAUNCHER", "1", 1);
  cyc_sdl_option("--config", config.c_str());
  char image[] = "game.nes";
  char *path = image;
  // 5 is neither of the values expected below, so the checks for 1 and 0 pass only if the call
  // really wrote both entries.
  int8_t hle[2] = {5, 5};
  const char *bios = nullptr;
  ASSERT_EQ(cyc_sdl_prelaunch(&path, nullptr, hle, &bios), 0);
  EXPECT_EQ(hle[0], 1);
  EXPECT_EQ(hle[1], 0);
  ASSERT_NE(bios, nullptr);
  EXPECT_STREQ(bios, "/roms/disksys.rom");
  // Here bios still points to the first path and hle[0] is still 1. The second call has to
  // overwrite them with null and -1, the value for "default", rather than leave them alone when
  // the keys are absent.
  ASSERT_TRUE(write_file(config, "[FDS]\n"));
  ASSERT_EQ(cyc_sdl_prelaunch(&path, nullptr, hle, &bios), 0);
  EXPECT_EQ(bios, nullptr) << "an empty BIOS path is handed back as none";
  EXPECT_EQ(hle[0], -1);
  unsetenv("TAVREL_NO_LAUNCHER");
}

}  // namespace
