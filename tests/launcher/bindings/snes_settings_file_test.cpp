// The Super NES launcher settings file: the Super NES host's config.ini keys loaded into the settings and
// written back when they changed, every other line kept; other consoles touch no file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "launcher/shell/services.h"
#include "odd_files.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"

namespace {

// Loading fills a LauncherSettings from the config file that the game info names, and saving
// compares those settings with a snapshot and writes only the fields that differ. The console name
// decides whether either does anything, and the offer flags gate some of the rows. A value that is
// malformed, out of range or not offered leaves its field as it was, so the tests put a marker in
// the field or start from zero. The usual order is load, copy to a snapshot, change, save; a
// snapshot taken after the change would hide it.
TEST(SnesSettingsFile, ValuesLoadedByKind) {
  const std::string dir = make_temp_dir("snes_settings_file");
  const std::string path = dir + "/snes.ini";
  LauncherGameInfo info{};
  // Lower case on purpose: the other tests use capitals, and both must be recognised.
  info.console_name = "super nintendo";
  info.config_path = path.c_str();
  // Rewind is left out of the offers, which the case with the gated row relies on.
  info.offer_vsync = info.offer_shader = info.offer_display_aspect = 1;
  EXPECT_EQ(launcher_settings_supported(&info), 1);
  // Each case names one integer field by its offset, so a single loop can check them all. A wanted
  // value of -7 means that the load must not touch the field.
  struct Case {
    const char *name, *line;
    size_t offset;
    int want;
  } cases[] = {
      {"VSync adaptive", "[Graphics]\nVSync = Adaptive\n", offsetof(LauncherSettings, vsync), 3},
      {"VSync 2 is no name", "[Graphics]\nVSync = 2\n", offsetof(LauncherSettings, vsync), -7},
      {"VSync off is no name", "[Graphics]\nVSync = off\n", offsetof(LauncherSettings, vsync), -7},
      {"VSync false", "[graphics]\nvsync=false\n", offsetof(LauncherSettings, vsync), 2},
      {"AudioFreq with a comment", "[Sound]\nAudioFreq = 44100 ; CD rate\n", offsetof(LauncherSettings, audio_freq), 44100},
      {"AudioFreq below the range", "[Sound]\nAudioFreq = 7000\n", offsetof(LauncherSettings, audio_freq), -7},
      {"an integer with something after it", "[Sound]\nVolume = 50%\n", offsetof(LauncherSettings, volume), -7},
      {"boolean true", "[Sound]\nEnableAudio = TRUE\n", offsetof(LauncherSettings, enable_audio), 1},
      {"boolean number", "[General]\nSkipLauncher = 1 # yes\n", offsetof(LauncherSettings, skip_launcher), 1},
      {"boolean out of range", "[General]\nSkipLauncher = 2\n", offsetof(LauncherSettings, skip_launcher), -7},
      {"output method", "[Graphics]\nOutputMethod = sdl-software\n", offsetof(LauncherSettings, output_method), 1},
      {"display aspect", "[Graphics]\nDisplayAspect = SquarePixels\n", offsetof(LauncherSettings, display_aspect), 1},
      {"a gated row whose offer is off", "[Rewind]\nDepth = 30\n", offsetof(LauncherSettings, rewind_depth), -7},
      {"no section", "WindowScale = 4\n", offsetof(LauncherSettings, window_scale), -7},
      {"a header without ] names the rest of its line, as the key writer reads it", "[Graphics\nWindowScale = 4\n",
       offsetof(LauncherSettings, window_scale), 4},
      {"a section twice: the later entry", "[Graphics]\nWindowScale = 2\n[Graphics]\nWindowScale = 3\n",
       offsetof(LauncherSettings, window_scale), 3},
      {"player 2's deadzone", "[GamepadMap]\nDeadzoneP2 = 40\n",
       offsetof(LauncherSettings, deadzone) + sizeof(int32_t), 40},
      {"a long line is skipped whole", nullptr, offsetof(LauncherSettings, window_scale), -7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The null line stands for a valid WindowScale followed by 2,100 spaces. Cutting the line
    // short would still yield 4, so an untouched field proves that the whole line was dropped.
    ASSERT_TRUE(write_file(path, c.line ? c.line : "[Graphics]\nWindowScale = 4" + std::string(2100, ' ') + "\n"));
    LauncherSettings s{};
    // The offset is in bytes, hence the step through a char pointer. Player 2's deadzone is the
    // second array element, one int32_t past the first.
    int32_t *field = reinterpret_cast<int32_t *>(reinterpret_cast<char *>(&s) + c.offset);
    *field = -7;
    launcher_settings_load(&s, &info);
    EXPECT_EQ(*field, c.want);
  }
  // Text values: the whole value, up to an inline comment after a blank; a value that does not fit is skipped.
  struct Text {
    // In a;b the semicolon has no blank before it and belongs to the value; after a space or a
    // tab, a semicolon or hash starts a comment. The last two files have no shader under
    // [Graphics], so the text stays empty.
    const char *line, *want;
  } texts[] = {{"[Graphics]\nShader = shaders/crt.glslp ; my favourite\n", "shaders/crt.glslp"},
               {"[Graphics]\nShader = shaders/a;b.glslp\n", "shaders/a;b.glslp"},
               {"[Graphics]\nShader = C:\\s\\crt.glslp\t# note\n", "C:\\s\\crt.glslp"},
               {"[Controller]\nGuidP1 = 030000005e040000\n", ""},
               {"[Renderer]\nShader = x\n", ""}};
  for (const Text &t : texts) {
    ASSERT_TRUE(write_file(path, t.line));
    LauncherSettings s{};
    launcher_settings_load(&s, &info);
    EXPECT_STREQ(s.shader, t.want) << t.line;
  }
  // The value that is too long comes first, to show that skipping it does not stop the next line
  // from being read.
  ASSERT_TRUE(write_file(path, "[Controller]\nGuidP2 = " + std::string(40, 'a') + "\nGuidP1 = abc\n"));
  LauncherSettings s{};
  launcher_settings_load(&s, &info);
  EXPECT_STREQ(s.pad_guid[0], "abc");
  EXPECT_STREQ(s.pad_guid[1], "") << "40 characters do not fit";
}

TEST(SnesSettingsFile, OnlyChangedValuesAreWrittenBack) {
  const std::string dir = make_temp_dir("settings_save");
  const std::string path = dir + "/config.ini";
  LauncherGameInfo info{};
  info.console_name = "SUPER NINTENDO";
  info.config_path = path.c_str();
  // Only rewind is offered, so its rows can be written while the VSync change below is held back.
  info.offer_rewind = 1;
  const std::string user = "; my settings\n[Graphics]\nWindowScale = 2 ; small\n\n[Mine]\nkeep = yes\n";
  ASSERT_TRUE(write_file(path, user));
  LauncherSettings s{}, snap{};
  launcher_settings_load(&s, &info);
  EXPECT_EQ(s.window_scale, 2);
  snap = s;
  launcher_settings_save(&s, &snap, &info);
  // The comparison covers the whole text, so even a change in spacing or the loss of a comment
  // would fail.
  EXPECT_EQ(read_text(path), user) << "nothing changed, nothing written";
  // The line is rewritten in place, and its inline comment goes with the old value.
  s.window_scale = 5;
  s.vsync = 3;          // not offered: not written
  s.rewind_depth = 900;  // out of range: not written
  s.rewind_interval = 6;
  // One field drives two keys: source 2 for the second player writes SourceP2 and also turns
  // EnableGamepad2 on. Source 1 turns it off again further down.
  s.player_source[1] = 2;
  std::snprintf(s.shader, sizeof s.shader, "a\nb");  // a line feed: never written
  launcher_settings_save(&s, &snap, &info);
  // Sections the file lacked are added at the end, each after a blank line, and the user's [Mine]
  // section stays where it was.
  EXPECT_EQ(read_text(path), "; my settings\n[Graphics]\nWindowScale = 5\n\n[Mine]\nkeep = yes\n\n[Rewind]\nInterval = 6\n\n"
                             "[Controller]\nSourceP2 = 2\n\n[GamepadMap]\nEnableGamepad2 = true\n");
  // Names are written as shown.
  info.offer_vsync = info.offer_display_aspect = 1;
  snap = s;
  // VSync has been 3 since the first save, where it was not offered. The snapshot is set to
  // another value so that it counts as changed this time.
  snap.vsync = 1;
  s.vsync = 3;
  s.display_aspect = 2;
  s.output_method = 1;
  s.player_source[1] = 1;
  launcher_settings_save(&s, &snap, &info);
  const std::string t = read_text(path);
  // Searching for the three lines as one piece also fixes their order, which is not the order of
  // the assignments above.
  EXPECT_NE(t.find("OutputMethod = SDL-Software\nDisplayAspect = 1:1\nVSync = adaptive\n"), std::string::npos) << t;
  EXPECT_NE(t.find("EnableGamepad2 = false\n"), std::string::npos) << t;
}

// A file the key writer and this reader could read differently, then a save and a load: the
// values saved are the values read. And the save is one replacement of the file: a kill during it
// leaves every key old or every key new.
TEST(SnesSettingsFile, WhatIsSavedIsWhatIsReadAndASaveIsWhole) {
  const std::string dir = make_temp_dir("settings_agree");
  const std::string path = dir + "/config.ini";
  LauncherGameInfo info{};
  info.console_name = "SUPER NINTENDO";
  info.config_path = path.c_str();
  // Each text gives the writer a chance to change a line other than the one the reader goes by. If
  // a key stands twice, for instance, and only the first became 5 while the reader takes the later
  // one, the scale would read back as 2.
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"a section twice", "[Graphics]\nWindowScale = 2\n[Sound]\nVolume = 20\n[Graphics]\nWindowScale = 2\n"},
      {"a key twice", "[Graphics]\nWindowScale = 2\nWindowScale = 2\n[Sound]\nVolume = 20\nVolume = 20\n"},
      {"headers without their bracket", "[Graphics\nWindowScale = 2\n[Sound\nVolume = 20\n"},
      {"lines led by a CR", "\r[Graphics]\n\rWindowScale = 2\n[Sound]\n\rVolume = 20\n"},
      {"a header over 2,047 bytes", "[Graphics]\nWindowScale = 2\n[Sound]" + std::string(2100, ' ') +
                                        "\nWindowScale = 2\n[Sound]\nVolume = 20\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(path, c.text));
    LauncherSettings s{}, snap{};
    launcher_settings_load(&s, &info);
    snap = s;
    s.window_scale = 5;
    s.volume = 70;
    launcher_settings_save(&s, &snap, &info);
    // A fresh, zeroed struct is used so that 5 and 70 can only come from the file.
    LauncherSettings again{};
    launcher_settings_load(&again, &info);
    EXPECT_EQ(again.window_scale, 5) << read_text(path);
    EXPECT_EQ(again.volume, 70) << read_text(path);
  }
  ASSERT_TRUE(write_file(path, "[Graphics]\nWindowScale = 2\n[Sound]\nVolume = 20\n"));
  const int torn = kill_during_saves(
      [&](int round) {
        LauncherSettings s{}, snap{};
        // A snapshot of -1 differs from every value used below, so each round writes both keys,
        // even when the file already holds the same pair.
        snap.window_scale = snap.volume = -1;
        // Odd rounds save 2 with 20 and even rounds 3 with 30. A mixed pair, such as 2 with 30,
        // can then only come from a half-finished save.
        s.window_scale = round % 2 ? 2 : 3;
        s.volume = round % 2 ? 20 : 30;
        launcher_settings_save(&s, &snap, &info);
      },
      [&] {
        LauncherSettings now{};
        launcher_settings_load(&now, &info);
        // The starting file holds the first pair, so a kill before any save has finished passes as
        // well. A missing or empty file would load as 0 and 0 and count as torn.
        return (now.window_scale == 2 && now.volume == 20) || (now.window_scale == 3 && now.volume == 30);
      },
      40);
  EXPECT_EQ(torn, 0);
}

TEST(SnesSettingsFile, OtherConsolesTouchNoFile) {
  const std::string dir = make_temp_dir("settings_nes");
  // The working folder is moved into the empty one, so a stray config.ini under its bare name
  // would show up in the listing below.
  InFolder here(dir);
  // The cast gives the null the same type as the other names, which the list needs to be deduced.
  for (const char *name : {"NINTENDO ENTERTAINMENT SYSTEM", "PLAYSTATION", "", static_cast<const char *>(nullptr)}) {
    LauncherGameInfo info{};
    info.console_name = name;
    EXPECT_EQ(launcher_settings_supported(&info), 0);
    LauncherSettings s{}, snap{};
    // The scale differs from the zeroed snapshot, so a supported console would write it here.
    s.window_scale = 4;
    launcher_settings_load(&s, &info);
    launcher_settings_save(&s, &snap, &info);
    EXPECT_EQ(s.window_scale, 4);
  }
  // Null for every argument must be accepted and do nothing.
  launcher_settings_load(nullptr, nullptr);
  launcher_settings_save(nullptr, nullptr, nullptr);
  EXPECT_TRUE(entries(dir).empty());
  // With the Super NES descriptor and no config_path, the bare config.ini.
  LauncherGameInfo snes{};
  snes.console_name = "SUPER NINTENDO";
  LauncherSettings s{}, snap{};
  // Only the volume differs from the zeroed snapshot, so the new file holds that one key and no
  // defaults.
  s.volume = 70;
  launcher_settings_save(&s, &snap, &snes);
  EXPECT_EQ(read_text("config.ini"), "[Sound]\nVolume = 70\n");
}

}  // namespace
