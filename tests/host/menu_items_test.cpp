// The standard rows: what every row of the fixed table shows and does to its setting, rows picked by
// mask bits in table order, plus view-mode lists, bounds, prompts and custom rows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/menu_items.h"

namespace {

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

namespace {

// A host behind the whole standard menu: values start at each row's low end, every set and
// action is logged by key.
struct FakeHost {
  std::map<std::string, int> values;
  std::vector<std::string> log;
};

int host_get(void *user, const KelmRuntimeUiItem *item, int *value) {
  auto &values = static_cast<FakeHost *>(user)->values;
  auto it = values.find(item->key);
  *value = it != values.end() ? it->second : item->kind == KELM_UI_CHOICE && item->choice_values ? item->choice_values[0]
                                                                                                   : item->min;
  return 1;
}
int host_set(void *user, const KelmRuntimeUiItem *item, int value) {
  FakeHost *h = static_cast<FakeHost *>(user);
  h->values[item->key] = value;
  h->log.push_back(std::string(item->key) + "=" + std::to_string(value));
  return 1;
}
int host_run(void *user, const KelmRuntimeUiItem *item) {
  static_cast<FakeHost *>(user)->log.push_back(std::string(item->key) + "!");
  return 1;
}

// The name a choice row shows for its value.
std::string shown_choice(const KelmRuntimeUiItem &it, int value) {
  for (uint64_t i = 0; i < it.choice_count; i++)
    if ((it.choice_values ? it.choice_values[i] : (int)i) == value) return it.choices[i];
  return "?";
}

// What one press of the row does: a toggle flips, a range moves by its step and stops at its ends,
// a choice steps through its names and wraps, an action runs (a guarded one only on the second press,
// after its prompt).
std::string behaviour(KelmRuntimeUi *ui, FakeHost &host, const KelmRuntimeUiItem &it) {
  std::string out;
  int v = 0;
  auto value = [&] {
    host_get(&host, &it, &v);
    return v;
  };
  switch (it.kind) {
    case KELM_UI_TOGGLE:
      kelm_runtime_ui_adjust_current(ui, 1, 0, 0);
      out = "toggle ";
      out += std::to_string(value());
      kelm_runtime_ui_adjust_current(ui, 1, 0, 0);
      out += std::to_string(value());
      break;
    case KELM_UI_RANGE: {
      const int low = value();
      kelm_runtime_ui_adjust_current(ui, -1, 0, 0);  // held at the low end
      out = "range ";
      out += std::to_string(value());
      if (value() != low) out += '!';
      kelm_runtime_ui_adjust_current(ui, 1, 0, 0);
      out += ' ';
      out += std::to_string(value());
      for (int k = 0; k < 200; k++) kelm_runtime_ui_adjust_current(ui, 1, 0, 1);
      out += "..";
      out += std::to_string(value());
      break;
    }
    case KELM_UI_CHOICE:
      out = "choice ";
      out += shown_choice(it, value());
      for (uint64_t k = 0; k < it.choice_count; k++) {
        kelm_runtime_ui_adjust_current(ui, 1, 0, 0);
        out += ',';
        out += shown_choice(it, value());
      }
      break;
    case KELM_UI_ACTION: {
      const size_t before = host.log.size();
      kelm_runtime_ui_adjust_current(ui, 0, 1, 0);
      if (host.log.size() == before) {
        out = "after \"";
        out += ui->status;
        out += "\" ";
        kelm_runtime_ui_adjust_current(ui, 0, 1, 0);
      }
      out += host.log.size() > before ? host.log.back() : "nothing";
      break;
    }
    default:
      out = "kind ";
      out += std::to_string(it.kind);
  }
  return out;
}

}  // namespace

// The whole standard menu as a player meets it: the sections in order, each row's label where it
// is shown, and what pressing it does to the host's value or actions.
TEST(StandardRows, EveryRowShowsItsLabelAndActsOnItsSetting) {
  const std::vector<std::vector<std::string>> want = {
      {"Display", "Fullscreen", "choice Windowed,Borderless,Exclusive,Windowed",
       "Window scale", "range 1 2..8", "View mode", "choice Native,16:9 fixed,Adaptive,Native",
       "Edge HUD", "toggle 10", "Game dimming", "range 0 10..100", "Menu opacity", "range 0 10..100"},
      {"Graphics", "Integer scaling", "toggle 10", "Smooth pixels (blurry)", "toggle 10",
       "Texture filtering", "choice Nearest,Linear,Nearest",
       "FMV filtering", "choice Nearest,Bilinear,Sharp,Bicubic,Nearest", "Resolution scale", "range 1 2..8",
       "Color correction", "toggle 10", "LCD ghosting", "toggle 10"},
      {"Audio", "Audio", "toggle 10", "Volume", "range 0 5..100"},
      {"System", "Resume game", "system.resume!", "State slot", "range 1 2..10", "Save state", "system.save_state!",
       "Load state", "system.load_state!", "Pause in menu", "toggle 10", "Reset game", "system.reset!",
       "Return to launcher", "after \"Press again for the launcher\" system.return_to_launcher!",
       "Quit game", "after \"Press again to quit\" system.quit!"},
  };
  FakeHost host;
  KelmRuntimeUiStandardSpec s = {};
  s.base.user = &host;
  s.base.get_value = host_get;
  s.base.set_value = host_set;
  s.base.run_action = host_run;
  s.mask = (1ull << 22) - 1;
  s.view_modes = 6;
  KelmRuntimeUi *ui = kelm_runtime_ui_create_standard(&s);
  ASSERT_NE(ui, nullptr);
  kelm_runtime_ui_open(ui);
  std::vector<std::vector<std::string>> seen;
  for (uint64_t sec = 0; sec < ui->section_count; sec++) {
    kelm_runtime_ui_enter_section(ui, sec);
    std::vector<std::string> page = {ui->sections[sec]};
    for (uint64_t n = 0; n < kelm_runtime_ui_page_entry_count(ui); n++) {
      const KelmRuntimeUiItem *it = kelm_runtime_ui_page_entry(ui, n, nullptr, 0);
      ASSERT_NE(it, nullptr);
      ui->entry = n;
      ui->status_frames = 0;
      page.push_back(it->label);
      page.push_back(behaviour(ui, host, *it));
      ASSERT_FALSE(host.log.empty());
      EXPECT_EQ(host.log.back().rfind(it->key, 0), 0u) << it->key << " acted on " << host.log.back();
      EXPECT_TRUE(it->help && it->help[0]) << it->key << " has no help line";
    }
    kelm_runtime_ui_leave_section(ui);
    seen.push_back(page);
  }
  EXPECT_EQ(seen, want);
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
