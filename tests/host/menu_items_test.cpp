// The standard rows: every row of the fixed table with its exact key, section, label, kind, range
// and help, picked by mask bits in table order, plus view-mode lists, bounds, prompts and custom rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/menu_items.h"

namespace {

struct Expected {
  const char *key, *section, *label;
  uint32_t kind;
  int32_t min, max, step;
  const char *help;
};

// All 23 rows in table order, as a mask of bits 0 to 21 makes them.
const Expected ALL[] = {
    {"display.fullscreen", "Display", "Fullscreen", 2, 0, 2, 1, "Choose windowed or fullscreen output."},
    {"display.window_scale", "Display", "Window scale", 1, 1, 8, 1, "Resize the window in native-size steps."},
    {"display.view_mode", "Display", "View mode", 2, 0, 2, 1, "Native, fixed widescreen, or live window aspect."},
    {"display.widescreen_hud", "Display", "Edge HUD", 0, 0, 1, 1, "Anchor status groups to widescreen edges."},
    {"display.menu_dim", "Display", "Game dimming", 1, 0, 100, 10, "How dark the game gets behind a menu."},
    {"display.menu_opacity", "Display", "Menu opacity", 1, 0, 100, 10, "How solid the menus' backgrounds are."},
    {"graphics.integer_scale", "Graphics", "Integer scaling", 0, 0, 1, 1, "Snap output to whole native-pixel multiples."},
    {"graphics.linear_filter", "Graphics", "Smooth pixels (blurry)", 0, 0, 1, 1,
     "Off: sharp, crisp pixels. On: a softened, blurred picture."},
    {"graphics.texture_filter", "Graphics", "Texture filtering", 2, 0, 1, 1, "Choose nearest or linear sampling."},
    {"graphics.fmv_filter", "Graphics", "FMV filtering", 2, 0, 3, 1, "Choose how full-motion video is scaled up."},
    {"graphics.resolution_scale", "Graphics", "Resolution scale", 1, 1, 8, 1, "Set the internal rendering resolution."},
    {"graphics.color_correction", "Graphics", "Color correction", 0, 0, 1, 1, "Use display-aware handheld color correction."},
    {"graphics.lcd_ghosting", "Graphics", "LCD ghosting", 0, 0, 1, 1, "Simulate the original LCD response."},
    {"audio.enabled", "Audio", "Audio", 0, 0, 1, 1, "Enable or mute game audio output."},
    {"audio.volume", "Audio", "Volume", 1, 0, 100, 5, "Set the in-game mixer volume."},
    {"system.resume", "System", "Resume game", 3, 0, 0, 0, "Close settings and return to the game."},
    {"system.state_slot", "System", "State slot", 1, 1, 10, 1, "The slot Save state and Load state use."},
    {"system.save_state", "System", "Save state", 3, 0, 0, 0, "Save the current state."},
    {"system.load_state", "System", "Load state", 3, 0, 0, 0, "Load the current state slot."},
    {"system.pause_in_menu", "System", "Pause in menu", 0, 0, 1, 1, "Hold the game while a menu is open."},
    {"system.reset", "System", "Reset game", 3, 0, 0, 0, "Reset the emulated machine."},
    {"system.return_to_launcher", "System", "Return to launcher", 3, 0, 0, 0,
     "Close the game, open the launcher. Press twice."},
    {"system.quit", "System", "Quit game", 3, 0, 0, 0, "Close the game. Press twice."},
};

std::vector<std::string> keys(const KelmRuntimeUi *ui) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < ui->spec.item_count; i++) out.push_back(ui->spec.items[i].key);
  return out;
}

std::vector<std::string> choices(const KelmRuntimeUiItem &it) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < it.choice_count; i++)
    out.push_back(std::string(it.choices[i]) + "=" + std::to_string(it.choice_values ? it.choice_values[i] : (int)i));
  return out;
}

KelmRuntimeUi *build(uint64_t mask, uint32_t view_modes = 0) {
  KelmRuntimeUiStandardSpec s = {};
  s.mask = mask;
  s.view_modes = view_modes;
  return kelm_runtime_ui_create_standard(&s);
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(StandardRows, EveryRowInTableOrderWithItsTexts) {
  KelmRuntimeUi *ui = build((1ull << 22) - 1, 6);
  ASSERT_NE(ui, nullptr);
  ASSERT_EQ(ui->spec.item_count, 23u);
  for (size_t i = 0; i < 23; i++) {
    const KelmRuntimeUiItem &it = ui->spec.items[i];
    const Expected &e = ALL[i];
    SCOPED_TRACE(e.key);
    EXPECT_STREQ(it.key, e.key);
    EXPECT_STREQ(it.path, e.section);
    EXPECT_STREQ(it.label, e.label);
    EXPECT_STREQ(it.help, e.help);
    EXPECT_EQ(it.kind, e.kind);
    EXPECT_EQ(it.min, e.min);
    EXPECT_EQ(it.max, e.max);
    EXPECT_EQ(it.step, e.step);
    bool prompted = ui->confirm_texts && ui->confirm_texts[i];
    EXPECT_EQ(prompted, i >= 21);
  }
  EXPECT_EQ(choices(ui->spec.items[0]), (Strings{"Windowed=0", "Borderless=1", "Exclusive=2"}));
  EXPECT_EQ(choices(ui->spec.items[2]), (Strings{"Native=0", "16:9 fixed=1", "Adaptive=2"}));
  EXPECT_EQ(choices(ui->spec.items[8]), (Strings{"Nearest=0", "Linear=1"}));
  EXPECT_EQ(choices(ui->spec.items[9]), (Strings{"Nearest=0", "Bilinear=1", "Sharp=2", "Bicubic=3"}));
  EXPECT_STREQ(ui->confirm_texts[21], "Press again for the launcher");
  EXPECT_STREQ(ui->confirm_texts[22], "Press again to quit");
  std::vector<std::string> secs;
  for (uint64_t i = 0; i < ui->section_count; i++) secs.push_back(ui->sections[i]);
  EXPECT_EQ(secs, (Strings{"Display", "Graphics", "Audio", "System"}));
  kelm_runtime_ui_destroy(ui);
}

TEST(StandardRows, MasksPickRowsInTableOrderNotBitOrder) {
  struct Case {
    uint64_t mask;
    Strings keys;
  } cases[] = {
      {1ull << 19, {"display.menu_dim", "display.menu_opacity"}},
      {0x1Bull | (1ull << 19),
       {"display.fullscreen", "display.window_scale", "display.widescreen_hud", "display.menu_dim",
        "display.menu_opacity", "graphics.integer_scale"}},
      {0x1C33,
       {"display.fullscreen", "display.window_scale", "graphics.integer_scale", "graphics.linear_filter",
        "audio.enabled", "audio.volume", "system.resume"}},
      {0x1C33 | 0x6000,
       {"display.fullscreen", "display.window_scale", "graphics.integer_scale", "graphics.linear_filter",
        "audio.enabled", "audio.volume", "system.resume", "system.save_state", "system.load_state"}},
      {(1ull << 21) | (1ull << 13) | (1ull << 16) | (1ull << 7),
       {"graphics.fmv_filter", "graphics.resolution_scale", "system.state_slot", "system.save_state"}},
      {(1ull << 63) | (1ull << 18), {"system.quit"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
    KelmRuntimeUi *ui = build(c.mask);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(keys(ui), c.keys);
    kelm_runtime_ui_destroy(ui);
  }
  EXPECT_EQ(build(0), nullptr);
  EXPECT_EQ(build(1ull << 40), nullptr) << "bits without a row make no row";
  EXPECT_EQ(kelm_runtime_ui_create_standard(nullptr), nullptr);
}

TEST(StandardRows, ViewModesBoundsAndCustomRows) {
  struct ViewCase {
    uint32_t modes;
    Strings choices;
  } views[] = {
      {0, {"Native=0"}},
      {4, {"Native=0", "Adaptive=2"}},
      {2, {"Native=0", "16:9 fixed=1"}},
      {7, {"Native=0", "16:9 fixed=1", "Adaptive=2"}},
  };
  for (const ViewCase &v : views) {
    KelmRuntimeUi *ui = build(1ull << 2, v.modes);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(choices(ui->spec.items[0]), v.choices) << "view_modes " << v.modes;
    kelm_runtime_ui_destroy(ui);
  }

  KelmRuntimeUiStandardSpec s = {};
  s.mask = (1ull << 1) | (1ull << 2) | (1ull << 7) | (1ull << 21);
  s.view_modes = 6;
  s.view_mode_labels[2] = "Stretch";
  s.window_scale_max = 0;
  s.resolution_scale_max = 3;
  s.state_slots = -3;
  KelmRuntimeUiItem custom[2] = {};
  custom[0].key = "game.one";
  custom[0].path = "Game";
  custom[1].key = "game.two";
  s.custom_items = custom;
  s.custom_count = 2;
  s.base.title = "T";
  KelmRuntimeUi *ui = kelm_runtime_ui_create_standard(&s);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(keys(ui), (Strings{"display.window_scale", "display.view_mode", "graphics.resolution_scale",
                               "system.state_slot", "game.one", "game.two"}));
  EXPECT_EQ(ui->spec.items[0].max, 8);
  EXPECT_EQ(choices(ui->spec.items[1]), (Strings{"Native=0", "16:9 fixed=1", "Stretch=2"}));
  EXPECT_EQ(ui->spec.items[2].max, 3);
  EXPECT_EQ(ui->spec.items[3].max, 10);
  EXPECT_NE(ui->spec.items + 4, custom) << "custom rows are copied";
  EXPECT_STREQ(ui->spec.title, "T");
  EXPECT_EQ(ui->confirm_texts, nullptr) << "no prompt array without the launcher and quit rows";
  kelm_runtime_ui_destroy(ui);

  s.mask = 0;
  ui = kelm_runtime_ui_create_standard(&s);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(keys(ui), (Strings{"game.one", "game.two"}));
  kelm_runtime_ui_destroy(ui);
}

// The prompts reach the model: the quit row asks for a second press.
namespace {
int runs;
int count_run(void *, const KelmRuntimeUiItem *) { return ++runs; }
}  // namespace

TEST(StandardRows, QuitAndLauncherRowsAskForASecondPress) {
  KelmRuntimeUiStandardSpec s = {};
  s.mask = 1ull << 18;
  s.base.run_action = count_run;
  KelmRuntimeUi *ui = kelm_runtime_ui_create_standard(&s);
  ASSERT_NE(ui, nullptr);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(runs, 0);
  EXPECT_STREQ(ui->status, "Press again to quit");
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(runs, 1);
  kelm_runtime_ui_destroy(ui);
}
