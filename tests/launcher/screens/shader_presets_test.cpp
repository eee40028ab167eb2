// The shader row: the preset scan under assets/shaders beside the program (hidden and foreign files
// skipped, labels in words, order by label), matching a stored path given in another form, the
// combo's None / preset / Custom entries and what a click stores, Browse through a stand-in
// zenity, and "Folder", which creates the folder and hands it to the desktop's opener (a stand-in
// xdg-open on PATH that logs its arguments). Only a descriptor that offers shaders shows the row.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/screens/panels/shader_presets.h"
#include "launcher/testing.h"
#include "run_program.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"

namespace {

namespace fs = std::filesystem;

struct ShaderPresets : ::testing::Test {
  std::string program = make_temp_dir("shader_program");
  std::string root = program + "/assets/shaders";
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  void SetUp() override { kui::shader_presets_set_program_dir(program); }
  void TearDown() override {
    kui::shader_presets_set_program_dir("");
    setenv("PATH", old_path.c_str(), 1);
  }
  void put(const std::string &relative) {
    fs::create_directories(fs::path(root + "/" + relative).parent_path());
    ASSERT_TRUE(write_file(root + "/" + relative, "void main() {}\n"));
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const kui::ShaderPresetEntry &e : kui::g_shader_presets) out.push_back(e.label);
    return out;
  }
  // A stand-in program on PATH: logs its arguments one a line, answers `answer` on its output.
  void stand_in(const std::string &name, const std::string &answer = "") {
    const std::string bin = program + "/bin";
    fs::create_directories(bin);
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + bin + "/" + name +
                               ".log\"\n" + (answer.empty() ? "" : "printf '%s\\n' '" + answer + "'\n");
    ASSERT_TRUE(write_file(bin + "/" + name, script));
    chmod((bin + "/" + name).c_str(), 0755);
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  }
  std::string log_of(const std::string &name) const { return read_file_bytes(program + "/bin/" + name + ".log"); }
};

TEST_F(ShaderPresets, ScanSkipsHiddenAndForeignFilesAndLabelsInWords) {
  kui::refresh_shader_presets();
  EXPECT_TRUE(kui::g_shader_presets.empty()) << "no folder, no presets";
  for (const char *f : {"crt-royale/crt-royale.glslp", "crt-royale/_shared/common.glsl", ".hidden.glsl", "README.txt",
                        "scanlines.GLSL", "zfast_crt.glsl", "_drafts/a.glsl", "Blur-soft.glslp.bak"})
    put(f);
  kui::refresh_shader_presets();
  EXPECT_EQ(labels(), (std::vector<std::string>{"Crt Royale Crt Royale", "Scanlines", "Zfast Crt"}));
  ASSERT_EQ(kui::g_shader_presets.size(), 3u);
  EXPECT_EQ(kui::g_shader_presets[0].path, root + "/crt-royale/crt-royale.glslp");
  // A file added later shows at the next scan.
  put("amber.glsl");
  kui::refresh_shader_presets();
  EXPECT_EQ(labels().front(), "Amber");
}

TEST_F(ShaderPresets, AStoredPathMatchesThroughAnyFormOfThePresetsPath) {
  put("scanlines.glsl");
  const std::string preset = root + "/scanlines.glsl";
  const std::string outside = program + "/mine.glsl";
  ASSERT_TRUE(write_file(outside, "x"));
  InFolder here(program + "/assets");
  const struct {
    const char *stored;
    bool match;
  } cases[] = {
      {"", false},
      {nullptr, false},
      {preset.c_str(), true},
      {"shaders/scanlines.glsl", true},         // relative to the working folder
      {"assets/shaders/scanlines.glsl", true},  // relative to the program folder
      {"shaders/./scanlines.glsl", true},
      {outside.c_str(), false},
      {"shaders/gone.glsl", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(kui::shader_path_matches(preset, c.stored), c.match) << (c.stored ? c.stored : "(null)");
  EXPECT_FALSE(kui::shader_path_matches(root + "/gone.glsl", "assets/shaders/gone.glsl"))
      << "missing files never match";
}

struct ShaderRow : ShaderPresets {
  TestHost host;
  LauncherModel &start(const char *console = "PLAYSTATION") {
    host.console(console);
    host.info.offer_shader = 1;
    LauncherModel &m = host.init();
    launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
    return m;
  }
  static const kui::LoggedItem *combo() {
    for (const kui::LoggedItem &i : kui::log_items())
      if (i.kind == "combo" && i.label.rfind("shader_preset=", 0) == 0) return &i;
    return nullptr;
  }
  static std::string preview() {
    const kui::LoggedItem *c = combo();
    return c ? c->label.substr(14) : "(no row)";
  }
  void open(UiHarness &ui, LauncherModel &m) {
    const kui::LoggedItem *c = combo();
    ASSERT_TRUE(c);
    ui.click_at((c->min.x + c->max.x) / 2, (c->min.y + c->max.y) / 2, &m);
    ui.frames(m, 3);
  }
  static std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const kui::LoggedItem &i : kui::log_items())
      if (i.kind == "selectable") out.push_back(i.label + (i.enabled ? "" : " (disabled)"));
    return out;
  }
};

TEST_F(ShaderRow, OnlyADescriptorThatOffersShadersShowsTheRow) {
  TestHost plain;
  plain.console("PLAYSTATION");
  LauncherModel &m = plain.init();
  launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_FALSE(ui.drawn("Shader"));
  EXPECT_FALSE(combo());
}

TEST_F(ShaderRow, PresetsNoneCustomAndWhatAClickStores) {
  put("crt-royale/crt-royale.glslp");
  put("scanlines.glsl");
  InFolder here(program);
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("Shader"));
  EXPECT_EQ(preview(), "None");
  EXPECT_FALSE(ui.find("Clear", "button")->enabled) << "nothing to clear";
  open(ui, m);
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Crt Royale Crt Royale", "Scanlines"}));
  ASSERT_TRUE(ui.click("Scanlines", &m));
  ui.frames(m, 3);
  // Stored relative to the working folder (here the program folder).
  EXPECT_STREQ(m.settings.shader, "assets/shaders/scanlines.glsl");
  EXPECT_EQ(preview(), "Scanlines");

  // A file outside the folder: "Custom", listed last, not choosable.
  ASSERT_TRUE(write_file(program + "/mine.glsl", "x"));
  launcher_model_set_shader_path(&m, (program + "/mine.glsl").c_str());
  ui.frames(m, 2);
  EXPECT_EQ(preview(), "Custom");
  open(ui, m);
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Crt Royale Crt Royale", "Scanlines", "Custom (disabled)"}));
  ASSERT_TRUE(ui.click("None", &m));
  ui.frames(m, 3);
  EXPECT_STREQ(m.settings.shader, "");

  launcher_model_set_shader_path(&m, (program + "/mine.glsl").c_str());
  ui.frames(m, 2);
  ASSERT_TRUE(ui.click("Clear", &m));
  ui.frames(m, 3);
  EXPECT_STREQ(m.settings.shader, "");
}

// The folder is walked when the row first shows and when the list opens, not on every frame: a
// preset added meanwhile is listed once the list opens.
TEST_F(ShaderRow, APresetAddedWhileTheRowShowsIsListedWhenTheListOpens) {
  put("scanlines.glsl");
  InFolder here(program);
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  put("crt.glsl");
  ui.frames(m, 5);
  EXPECT_EQ(labels(), std::vector<std::string>{"Scanlines"}) << "not walked again while the list stays closed";
  open(ui, m);
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Crt", "Scanlines"}));
  ASSERT_TRUE(ui.click("Crt", &m));
  ui.frames(m, 3);
  EXPECT_EQ(preview(), "Crt");
}

TEST_F(ShaderRow, TheSuperNintendoStoresThePathBesideTheProgram) {
  put("crt/lottes.glsl");
  const std::string elsewhere = make_temp_dir("shader_cwd");
  InFolder away(elsewhere);
  LauncherModel &m = start("SUPER NINTENDO");
  UiHarness ui;
  ui.frames(m, 3);
  open(ui, m);
  ASSERT_TRUE(ui.click("Crt Lottes", &m));
  ui.frames(m, 3);
  EXPECT_STREQ(m.settings.shader, "assets/shaders/crt/lottes.glsl");
  EXPECT_EQ(preview(), "Crt Lottes") << "matched beside the program, not in the working folder";
}

TEST_F(ShaderRow, BrowseAndFolder) {
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  // Browse: a GLSL file from the picker.
  stand_in("zenity", program + "/picked.glslp");
  ASSERT_TRUE(ui.click("Browse", &m));
  ui.frames(m, 3);
  EXPECT_EQ(std::string(m.settings.shader), program + "/picked.glslp");
  const std::string picker = log_of("zenity");
  EXPECT_NE(picker.find("--title=Select GLSL shader"), std::string::npos) << picker;
  EXPECT_NE(picker.find("*.[gG][lL][sS][lL]"), std::string::npos) << picker;

  // Folder: the missing folder is created and handed to the desktop's opener as one argument.
  stand_in("xdg-open");
  ASSERT_FALSE(fs::exists(root));
  ASSERT_TRUE(ui.click("Folder", &m));
  ui.frames(m, 3);
  EXPECT_TRUE(fs::is_directory(root));
  std::string opened;
  for (int i = 0; i < 3000 && opened.empty(); i++) {  // a minute
    opened = log_of("xdg-open");
    if (opened.empty()) usleep(20000);
  }
  EXPECT_EQ(opened, root + "\n");
  // Without an opener the folder is only created.
  kui::set_open_in_shell_handler(nullptr);
  fs::remove(root);
  ASSERT_TRUE(ui.click("Folder", &m));
  ui.frames(m, 3);
  kui::set_open_in_shell_handler(kui::open_in_shell_default);
  EXPECT_TRUE(fs::is_directory(root));
  usleep(100000);
  EXPECT_EQ(log_of("xdg-open"), root + "\n") << "not opened again";
}

}  // namespace
