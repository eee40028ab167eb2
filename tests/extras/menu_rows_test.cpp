// The game window's menu on the model, with the game's extras and a stand-in window host: its rows
// and sections, the window's callbacks on CycSettings, the state slot, the two-press quit with its
// 3-second window, greyed rows, the shortcut labels and the game rows reaching the extras.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/menu_call.h"
#include "host/menu_model.h"
#include "host/menu_render.h"

namespace {

// The host's callbacks are plain function pointers with no context argument, so what they record
// has to live in globals.
CycSettings g_set;
int g_applied, g_saved, g_quits, g_slot_saves, g_slot_loads;
bool g_slot_ok;
// Tests move this clock by hand, so none has to sleep. SetUp resets neither it nor g_slot_ok, and
// a test that depends on one sets it first.
uint64_t g_now = 10000;

void apply() { g_applied++; }
void save() { g_saved++; }
void quit() { g_quits++; }
int32_t frames() { return 0; }
uint64_t now() { return g_now; }
bool slot_save() {
  g_slot_saves++;
  return g_slot_ok;
}
bool slot_load() {
  g_slot_loads++;
  return g_slot_ok;
}

// Without slots the two slot pointers stay null from the = {}, and the menu then builds no save or
// load rows. The menu works on g_set through h.settings, which is how the tests both preset a
// setting and read back a change.
CycUiHost host(bool slots) {
  CycUiHost h = {};
  h.settings = &g_set;
  h.extras = cyc_host_extras();
  h.apply_settings = apply;
  h.save_settings = save;
  h.request_quit = quit;
  h.frames_done = frames;
  h.now_ms = now;
  h.title = "Stratovane II";
  if (slots) {
    h.save_state_slot = slot_save;
    h.load_state_slot = slot_load;
  }
  return h;
}

class MenuRows : public ::testing::Test {
 protected:
  KelmRuntimeUi *ui = nullptr;
  void SetUp() override {
    cyc_settings_default(&g_set);
    g_applied = g_saved = g_quits = g_slot_saves = g_slot_loads = 0;
    CycUiHost h = host(true);
    ui = cyc_ui_menu_create(&h);
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override { cyc_ui_menu_destroy(); }

  const KelmRuntimeUiItem *row(const char *key) {
    for (uint64_t i = 0; i < ui->spec.item_count; i++)
      if (std::strcmp(ui->spec.items[i].key, key) == 0) return &ui->spec.items[i];
    ADD_FAILURE() << "no row " << key;
    return nullptr;
  }
  std::vector<std::string> page_keys(uint64_t section) {
    kelm_runtime_ui_enter_section(ui, section);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < kelm_runtime_ui_page_entry_count(ui); i++)
      out.push_back(kelm_runtime_ui_page_entry(ui, i, nullptr, 0)->key);
    return out;
  }
  // Puts the cursor on the row and presses accept, as the arrow keys and Enter would.
  void press(const char *key) {
    const KelmRuntimeUiItem *it = row(key);
    // Entry numbers count within the shown page, so each section is entered in turn until the
    // row's own item turns up. The menu is left in that section.
    for (uint64_t s = 0; s < ui->section_count; s++) {
      kelm_runtime_ui_enter_section(ui, s);
      for (uint64_t i = 0; i < kelm_runtime_ui_page_entry_count(ui); i++)
        if (kelm_runtime_ui_page_entry(ui, i, nullptr, 0) == it) {
          ui->entry = i;
          kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
          return;
        }
    }
  }
  int value(const char *key) {
    // No test expects -99, so a read that writes nothing shows up as a mismatch.
    int v = -99;
    kelm_runtime_ui_current_value(ui, row(key), &v);
    return v;
  }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(MenuRows, SectionsAndRowsOfACartridgeGameWithTheStateSlot) {
  Strings sections;
  for (uint64_t i = 0; i < ui->section_count; i++) sections.push_back(ui->sections[i]);
  // The positions in this list are the section numbers the tests pass on: 2 is Audio, 3 System and
  // 4 Controls. A section added before one of these shifts those numbers.
  EXPECT_EQ(sections, (Strings{"Display", "Graphics", "Audio", "System", "Controls", "Cheats", "About"}));
  kelm_runtime_ui_open(ui);
  EXPECT_EQ(page_keys(2), (Strings{"audio.enabled", "audio.volume", "sv2.mute.0", "sv2.mute.1", "sv2.mute.2",
                                   "sv2.mute.3", "sv2.mute.4"}));
  EXPECT_EQ(page_keys(3),
            (Strings{"system.resume", "system.save_state", "system.load_state", "sv2.reset", "cyc.quit"}));
  EXPECT_EQ(page_keys(4), (Strings{"cyc.shortcut.1", "cyc.shortcut.2", "cyc.shortcut.3", "cyc.shortcut.4",
                                   "cyc.shortcut.5", "cyc.shortcut.6"}));
  EXPECT_STREQ(ui->spec.title, "Stratovane II");
  EXPECT_STREQ(ui->spec.subtitle, "NES");
  EXPECT_STREQ(ui->spec.console, "nes");
  EXPECT_STREQ(ui->spec.accept_label, "Enter / A");
  EXPECT_STREQ(ui->spec.back_label, "Backspace / B");
  EXPECT_STREQ(row("cyc.quit")->label, "Close game");
  EXPECT_STREQ(row("cyc.quit")->help, "Closes the game window. Press twice to confirm.");
  EXPECT_STREQ(row("cyc.shortcut.2")->help, "Bindings are kept in config.ini ([Keyboard.Shortcuts], [Gamepad.Shortcuts]).");

  // cyc_ui_menu_destroy takes no argument, so the fixture's menu is destroyed before another is
  // made; TearDown later destroys the one built here.
  cyc_ui_menu_destroy();
  CycUiHost h = host(false);
  ui = cyc_ui_menu_create(&h);
  ASSERT_NE(ui, nullptr);
  kelm_runtime_ui_open(ui);
  EXPECT_EQ(page_keys(3), (Strings{"system.resume", "sv2.reset", "cyc.quit"})) << "no slot rows without the slot";
}

TEST_F(MenuRows, WindowRowsChangeTheSettingsAndSaveAtOnce) {
  kelm_runtime_ui_open(ui);
  struct Case {
    const char *key;
    int v;
    int32_t CycSettings::*field;
    int32_t want;
  } cases[] = {
      {"audio.volume", 150, &CycSettings::volume, 100},       {"audio.volume", -4, &CycSettings::volume, 0},
      {"audio.volume", 35, &CycSettings::volume, 35},         {"display.window_scale", 9, &CycSettings::window_scale, 8},
      {"display.window_scale", 0, &CycSettings::window_scale, 1}, {"display.fullscreen", -1, &CycSettings::fullscreen, 0},
      {"display.fullscreen", 7, &CycSettings::fullscreen, 2}, {"graphics.integer_scale", 5, &CycSettings::integer_scale, 1},
      {"graphics.linear_filter", 0, &CycSettings::linear_filter, 0}, {"audio.enabled", 0, &CycSettings::audio_enabled, 0},
  };
  for (const Case &c : cases) {
    int applied = g_applied;
    // The callback is called directly, without the model, so values outside the range reach it:
    // volume 150 is cut to 100, window scale 0 is raised to 1, fullscreen 7 is cut to 2. It
    // returns 1 even when it had to limit the value.
    EXPECT_EQ(ui->spec.set_value(ui->spec.user, row(c.key), c.v), 1);
    EXPECT_EQ(g_set.*c.field, c.want) << c.key << " " << c.v;
    EXPECT_EQ(g_applied, applied + 1);
    EXPECT_EQ(value(c.key), c.want);
  }
  // Through the model: a change calls the host's save right away.
  g_set.volume = 50;
  g_saved = 0;
  kelm_runtime_ui_enter_section(ui, 2);
  // Down moves from the audio switch to the volume row, and Right then adds one step of 5, so 50
  // becomes 55.
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_DOWN, 1, 0);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_RIGHT, 1, 0);
  EXPECT_EQ(g_set.volume, 55);
  EXPECT_EQ(g_saved, 1);
}

TEST_F(MenuRows, GreyedRowsAndShortcutLabels) {
  // Only fullscreen 0 leaves the window scale row usable. The loop ends with 2, which the display
  // text further down shows as Exclusive.
  for (int fs : {0, 1, 2}) {
    g_set.fullscreen = fs;
    EXPECT_EQ(kelm_runtime_ui_item_enabled(ui, row("display.window_scale")), fs == 0) << fs;
  }
  EXPECT_EQ(kelm_runtime_ui_item_enabled(ui, row("cyc.shortcut.1")), 0);
  EXPECT_EQ(kelm_runtime_ui_item_enabled(ui, row("audio.volume")), 1);
  EXPECT_EQ(kelm_runtime_ui_item_enabled(ui, row("sv2.cheat.0")), 1) << "the game answers for its rows";
  EXPECT_STREQ(row("cyc.shortcut.1")->label, "Menu: ESCAPE / RB");
  // Zero for both the key and the controller code means no binding.
  g_set.bindings.shortcuts[CYC_SC_MENU] = {0, 0};
  kelm_runtime_ui_open(ui);  // an opening refreshes the labels
  EXPECT_STREQ(row("cyc.shortcut.1")->label, "Menu: unbound");
  char text[128];
  kelm_runtime_ui_value_text(ui, row("display.fullscreen"), text, sizeof text);
  EXPECT_STREQ(text, "Exclusive");
  kelm_runtime_ui_value_text(ui, row("sv2.start"), text, sizeof text);
  EXPECT_STREQ(text, "Mission 1");
}

TEST_F(MenuRows, CloseGameNeedsASecondPressWithinThreeSeconds) {
  kelm_runtime_ui_open(ui);
  g_now = 10000;
  press("cyc.quit");
  EXPECT_EQ(g_quits, 0);
  EXPECT_STREQ(ui->status, "Press again to quit");
  // The first press at 10000 holds while less than 3000 ms have passed. The press helper enters
  // other sections on its way to the row, and that does not disarm it.
  g_now = 12999;
  press("cyc.quit");
  EXPECT_EQ(g_quits, 1) << "2999 ms later";

  kelm_runtime_ui_close(ui);
  kelm_runtime_ui_open(ui);
  g_now = 20000;
  press("cyc.quit");
  // 23000 - 20000 is exactly 3000, already too late, so this press counts as a first one and
  // starts a new window from 23000; the press at 23500 falls inside it.
  g_now = 23000;
  press("cyc.quit");
  EXPECT_EQ(g_quits, 1) << "3000 ms later only re-arms";
  EXPECT_STREQ(ui->status, "Press again to quit");
  g_now = 23500;
  press("cyc.quit");
  EXPECT_EQ(g_quits, 2);

  g_now = 30000;
  press("cyc.quit");
  kelm_runtime_ui_close(ui);
  kelm_runtime_ui_open(ui);
  // Only 500 ms have passed, well inside the window, so it is the reopening and not the time that
  // disarms.
  g_now = 30500;
  press("cyc.quit");
  EXPECT_EQ(g_quits, 2) << "closing and reopening disarms";
}

TEST_F(MenuRows, StateSlotResumeAndGameRows) {
  kelm_runtime_ui_open(ui);
  g_slot_ok = true;
  press("system.save_state");
  EXPECT_EQ(g_slot_saves, 1);
  EXPECT_STREQ(ui->status, "Done");
  g_slot_ok = false;
  press("system.save_state");
  EXPECT_STREQ(ui->status, "The state was not saved");
  press("system.load_state");
  EXPECT_STREQ(ui->status, "No state to load for this game");
  EXPECT_EQ(kelm_runtime_ui_is_open(ui), 1);
  g_slot_ok = true;
  press("system.load_state");
  EXPECT_EQ(kelm_runtime_ui_is_open(ui), 0) << "a loaded state closes the menu";
  // The successful load closed the menu, so it has to be opened again before Resume can be tried.
  kelm_runtime_ui_open(ui);
  press("system.resume");
  EXPECT_EQ(kelm_runtime_ui_is_open(ui), 0);

  kelm_runtime_ui_open(ui);
  g_saved = 0;
  EXPECT_EQ(value("sv2.mute.3"), 0);
  press("sv2.mute.3");
  EXPECT_EQ(value("sv2.mute.3"), 1) << "the game's row changed the game's setting";
  EXPECT_EQ(g_saved, 1);
  EXPECT_EQ(g_applied, 0) << "the window's settings were not touched";
  // The second press switches the row back, so no mute is left behind for a later test.
  press("sv2.mute.3");
  EXPECT_EQ(value("sv2.mute.3"), 0);
}
