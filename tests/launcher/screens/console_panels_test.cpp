// The other consoles' panels drawn in process through the test host's descriptors: what each
// shows under its offers, the edit states, and a hotkey capture that reaches config.ini [KeyMap].
// None of them is in the NES launcher.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/bindings/binds.h"
#include "launcher/model/model_input.h"
#include "odd_files.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"
#include "ui_harness.h"
#include "watchdog.h"

namespace {

// Compares whole labels, so a heading that merely contains the text does not count, whether the
// caller expects it present or absent.
bool has(const std::vector<std::string> &v, const std::string &s) {
  for (const std::string &x : v)
    if (x == s) return true;
  return false;
}

// Frames of one panel inside a plain window as wide as a settings cell.
void draw_panel(UiHarness &ui, void (*panel)(LauncherModel *, const LauncherTheme *), LauncherModel &m, int n = 3,
                float width = 520) {
  // A click or an event sent before this call is taken up in these frames, so the tests draw again
  // between an action and the check of its result.
  for (int i = 0; i < n; i++)
    ui.frame([&] {
      // Position and size are set again on each frame, so the logged rectangles depend on the
      // width passed in; the memory card checks rely on this to compare two widths.
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, 860));
      // NoDecoration drops the title bar and the scroll bar, so neither takes room from the panel.
      ImGui::Begin("cell", nullptr, ImGuiWindowFlags_NoDecoration);
      panel(&m, &ui.theme);
      ImGui::End();
    });
}

TEST(ConsolePanels, NoneOfThemInTheNesLauncher) {
  const std::string dir = make_temp_dir("panels_nes");
  InFolder here(dir);
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM").with_defaults();
  LauncherModel &m = host.init();
  UiHarness ui;
  // The panels are looked for in both views, because a heading missing from one could still turn
  // up in the other.
  for (int view : {LAUNCHER_VIEW_DASHBOARD, LAUNCHER_VIEW_SETTINGS}) {
    launcher_model_set_view(&m, view);
    ui.frames(m, 3);
    const std::vector<std::string> headings = ui.labels("eyebrow");
    for (const char *h : {"ONLINE", "SAVES", "SOLAR SENSOR", "HOTKEYS", "INPUT"}) EXPECT_FALSE(has(headings, h)) << h;
  }
}

TEST(ConsolePanels, IdentityInputAndSolar) {
  const std::string dir = make_temp_dir("panels_misc");
  InFolder here(dir);
  TestHost host;
  host.console("PLAYSTATION");
  // The offers go into the descriptor before host.init(), which builds the model from it.
  host.info.offer_identity = 1;
  host.info.identity_text = "Shown beside your console's friends list.";
  host.info.max_players = 8;
  host.info.offer_solar = 1;
  LauncherModel &m = host.init();
  UiHarness ui(1100, 880, "psx");
  draw_panel(ui, kui::panel_identity_draw, m);
  EXPECT_TRUE(has(ui.labels("eyebrow"), "ONLINE"));
  EXPECT_TRUE(ui.drawn("Player name"));
  EXPECT_TRUE(ui.drawn("Shown beside your console's friends list."));
  EXPECT_NE(ui.find("identity_name", "input"), nullptr);

  draw_panel(ui, kui::panel_input_draw, m);
  // The whole list is compared, so an extra, missing or reordered checkbox fails here as well.
  EXPECT_EQ(ui.labels("checkbox"), (std::vector<std::string>{"Multitap", "Multitap analog (hack)"}));
  ASSERT_TRUE(ui.click("Multitap", &m));
  draw_panel(ui, kui::panel_input_draw, m);
  EXPECT_EQ(launcher_model_multitap_enabled(&m), 1);
  // A second host with its own model is drawn through the same harness; m stays alive and is used
  // again for the solar panel.
  TestHost nds;
  nds.console("NINTENDO DS");
  LauncherModel &d = nds.init();
  draw_panel(ui, kui::panel_input_draw, d);
  EXPECT_TRUE(has(ui.labels("eyebrow"), "INPUT"));
  // The expected count follows the model's own answer: one checkbox if the virtual stylus is
  // available, otherwise none.
  EXPECT_EQ(ui.labels("checkbox").size(), size_t(launcher_model_virtual_stylus_available(&d) ? 1 : 0));

  // Solar: live by default, its fields; fixed shows the level; a stored full sun of 0 starts at 900.
  draw_panel(ui, kui::panel_solar_draw, m);
  EXPECT_TRUE(has(ui.labels("eyebrow"), "SOLAR SENSOR"));
  EXPECT_TRUE(ui.drawn("Live \u2713"));
  EXPECT_TRUE(ui.drawn("(not set \u2014 sensor stays dark)"));
  EXPECT_TRUE(ui.drawn("us"));
  EXPECT_NE(ui.find("solarfullsun", "slider"), nullptr);
  ASSERT_TRUE(ui.click("Edit", &m));
  draw_panel(ui, kui::panel_solar_draw, m);
  ASSERT_NE(ui.find("solarzip", "input"), nullptr);
  ui.frame([] {});
  const kui::LoggedItem *field = nullptr;
  draw_panel(ui, kui::panel_solar_draw, m, 1);
  // Looked up again after the latest draw, because the click needs the rectangle of that frame and
  // not a pointer into an earlier frame's log.
  field = ui.find("solarzip", "input");
  ASSERT_NE(field, nullptr);
  // Typed text goes to the input that has the focus, so the field is clicked at its centre and
  // drawn again before the text event is sent.
  ui.click_at((field->min.x + field->max.x) / 2, (field->min.y + field->max.y) / 2, &m);
  draw_panel(ui, kui::panel_solar_draw, m);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // SDL keeps the text in a fixed array inside the event, hence the bounded copy; "10115" with its
  // terminating zero takes 6 bytes.
  std::snprintf(t.text.text, sizeof t.text.text, "%s", "10115");
  ui.send(t, &m);
  draw_panel(ui, kui::panel_solar_draw, m);
  ASSERT_TRUE(ui.click("Save", &m));
  draw_panel(ui, kui::panel_solar_draw, m);
  EXPECT_STREQ(m.settings.solar_zip, "10115");
  EXPECT_TRUE(ui.drawn("10115"));
  ASSERT_TRUE(ui.click("Edit", &m));
  draw_panel(ui, kui::panel_solar_draw, m);
  ASSERT_TRUE(ui.click("Cancel", &m));
  draw_panel(ui, kui::panel_solar_draw, m);
  EXPECT_STREQ(m.settings.solar_zip, "10115") << "a cancelled edit changes nothing";
  ASSERT_TRUE(ui.click("Fixed", &m));
  draw_panel(ui, kui::panel_solar_draw, m);
  EXPECT_EQ(m.settings.solar_source, 1);
  EXPECT_TRUE(ui.drawn("Fixed \u2713"));
  EXPECT_NE(ui.find("solarlevel", "slider"), nullptr);
  // The postal code belongs to the live source, so choosing Fixed must take it away as well as
  // bring in the level slider.
  EXPECT_FALSE(ui.drawn("Postal code"));
}

TEST(ConsolePanels, SavesAndMemoryCards) {
  const std::string dir = make_temp_dir("panels_save");
  InFolder here(dir);
  TestHost host;
  // Both paths are only named here and neither file exists yet, which is why the first draw shows
  // "(Not set)" and "no save yet".
  host.console("SUPER NINTENDO").with_sram(dir + "/game.srm").with_password_text(dir + "/pw.txt");
  LauncherModel &m = host.init();
  UiHarness ui;
  draw_panel(ui, kui::panel_save_draw, m);
  EXPECT_TRUE(has(ui.labels("eyebrow"), "SAVES"));
  EXPECT_TRUE(ui.drawn("Password"));
  EXPECT_TRUE(ui.drawn("(Not set)"));
  EXPECT_TRUE(ui.drawn("no save yet")) << "a battery save that cannot be opened is missing";
  // Stops the test if the button is missing, since the next line dereferences the result.
  ASSERT_NE(ui.find("Clear"), nullptr);
  EXPECT_FALSE(ui.find("Clear")->enabled);
  EXPECT_TRUE(ui.drawn("Import"));
  // A pipe or a device where the save should be is no save, and the draw never waits on it.
  for (OddFile kind : {OddFile::fifo, OddFile::dev_zero_link}) {
    SCOPED_TRACE(odd_file_name(kind));
    ASSERT_TRUE(make_odd_file(kind, dir + "/game.srm"));
    // Opening a pipe for reading can block until a writer appears, and reading /dev/zero to its
    // end never finishes. The watchdog turns such a hang into a failure; the lambda returns 0 when
    // the panel drew the expected text.
    EXPECT_EQ(run_with_watchdog(
                  [&] {
                    draw_panel(ui, kui::panel_save_draw, m);
                    return ui.drawn("no save yet") ? 0 : 1;
                  },
                  20),
              0);
  }
  // The loop ends with a link to /dev/zero at this path. Without the unlink, opening it for
  // writing would follow the link to the device and leave no regular file behind.
  unlink((dir + "/game.srm").c_str());
  // The content is all zero bytes and still counts as a save: the panel shows the file's name and
  // enables Clear.
  ASSERT_TRUE(write_file(dir + "/game.srm", std::string(8192, '\0')));
  draw_panel(ui, kui::panel_save_draw, m);
  EXPECT_TRUE(ui.drawn("game.srm"));
  EXPECT_TRUE(ui.find("Clear")->enabled);
  ASSERT_TRUE(ui.click("Edit", &m));
  draw_panel(ui, kui::panel_save_draw, m);
  EXPECT_NE(ui.find("pwedit", "input"), nullptr);
  EXPECT_TRUE(ui.drawn("Save"));
  ASSERT_TRUE(ui.click("Cancel", &m));
  draw_panel(ui, kui::panel_save_draw, m);
  EXPECT_TRUE(ui.drawn("(Not set)"));

  // Memory cards: two side by side; a path ending in a separator shows the slot's name; the block
  // count ignores bit 15.
  TestHost psx;
  psx.console("PLAYSTATION");
  LauncherModel &p = psx.init();
  launcher_copy_text(p.settings.memcard_path[0], kLauncherPathMax, "/cards/");
  launcher_copy_text(p.settings.memcard_path[1], kLauncherPathMax, "/cards/slot2.mcd");
  p.settings.memcard_enabled[0] = 1;
  p.memcard_info_valid[0] = p.memcard_info_valid[1] = 1;
  // 0x8003 has bits 0, 1 and 15 set; with bit 15 left out, two blocks are used, shown as "2 / 15".
  // 0x7FFF below sets bits 0 to 14, which gives "15 / 15".
  p.memcard_used_mask[0] = 0x8003;
  p.memcard_used_mask[1] = 0x7FFF;
  draw_panel(ui, kui::panel_save_draw, p, 3, 700);
  EXPECT_FALSE(has(ui.labels("eyebrow"), "SAVES"));
  EXPECT_TRUE(ui.drawn("Memory Card 1"));
  EXPECT_TRUE(ui.drawn("slot2.mcd"));
  EXPECT_TRUE(ui.drawn("2 / 15"));
  EXPECT_TRUE(ui.drawn("15 / 15"));
  std::vector<const kui::LoggedItem *> browse;
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == "Browse") browse.push_back(&i);
  ASSERT_EQ(browse.size(), 2u);
  EXPECT_NEAR(browse[0]->min.y, browse[1]->min.y, 0.5f) << "side by side";
  draw_panel(ui, kui::panel_save_draw, p, 3, 400);
  // The pointers gathered at width 700 belong to an earlier draw, so the list is emptied and
  // filled again from the log of the narrow one.
  browse.clear();
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == "Browse") browse.push_back(&i);
  ASSERT_EQ(browse.size(), 2u);
  // The second button must start below the bottom edge of the first, which a slight vertical
  // offset within one row would not satisfy.
  EXPECT_GT(browse[1]->min.y, browse[0]->max.y) << "stacked";
  const size_t enabled = ui.labels("checkbox").size();
  EXPECT_EQ(enabled, 2u);
  // Both cards have a checkbox with this label; the click lands on the first, so card 1, enabled
  // above, is switched off.
  ASSERT_TRUE(ui.click("Enabled", &p));
  draw_panel(ui, kui::panel_save_draw, p, 2, 400);
  EXPECT_EQ(p.settings.memcard_enabled[0], 0);
}

TEST(ConsolePanels, PaksAndHotkeys) {
  const std::string dir = make_temp_dir("panels_hk");
  InFolder here(dir);
  TestHost host;
  host.console("NINTENDO 64");
  host.info.offer_tpak = 1;
  host.info.tpak_port_count = 4;
  LauncherModel &n64 = host.init();
  UiHarness ui;
  draw_panel(ui, kui::panel_tpak_draw, n64);
  EXPECT_TRUE(ui.labels("eyebrow").empty()) << "no port has a pak";
  // Ports count from 0, so port 1 gives the heading for player 2.
  launcher_model_toggle_tpak(&n64, 1);
  draw_panel(ui, kui::panel_tpak_draw, n64);
  EXPECT_EQ(ui.labels("eyebrow"), (std::vector<std::string>{"PLAYER 2 - TRANSFER PAK"}));
  EXPECT_TRUE(ui.drawn("Insert cartridge..."));
  // N64 shows no hotkeys: the heading over an empty table.
  draw_panel(ui, kui::panel_hotkeys_draw, n64);
  EXPECT_TRUE(has(ui.labels("eyebrow"), "HOTKEYS"));
  EXPECT_TRUE(ui.labels("button").empty());

  TestHost snes;
  snes.console("SUPER NINTENDO");
  snes.info.offer_solar = 1;
  snes.info.offer_open_launcher_hotkey = 1;
  LauncherModel &m = snes.init();

  // Hotkeys: the profile's, the solar three and "Open launcher"; a capture writes config.ini [KeyMap].
  ASSERT_TRUE(write_file("config.ini", "[Audio]\nVolume = 40\n"));
  // Loaded after config.ini is written. That file has just an [Audio] section, so the "Alt+Return"
  // expected below is not read from it.
  launcher_binds_load(&m, nullptr, nullptr);
  draw_panel(ui, kui::panel_hotkeys_draw, m, 3, 900);
  EXPECT_TRUE(has(ui.labels("eyebrow"), "HOTKEYS"));
  for (const char *name : {"Solar level up", "Resume live solar", "Open launcher"}) EXPECT_TRUE(ui.drawn(name)) << name;
  EXPECT_TRUE(ui.drawn("Alt+Return"));
  const kui::LoggedItem *fs = ui.find("Alt+Return");
  ASSERT_NE(fs, nullptr);
  ui.click_at((fs->min.x + fs->max.x) / 2, (fs->min.y + fs->max.y) / 2, &m);
  draw_panel(ui, kui::panel_hotkeys_draw, m, 3, 900);
  EXPECT_TRUE(m.hotkey_capture_active);
  EXPECT_TRUE(ui.drawn("[ press... ]"));
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_F2;
  e.key.keysym.sym = SDLK_F2;
  // The modifier travels in the F2 event itself; no separate Ctrl press is sent, and the capture
  // still yields "Ctrl+F2".
  e.key.keysym.mod = KMOD_LCTRL;
  ui.send(e, &m);
  draw_panel(ui, kui::panel_hotkeys_draw, m, 2, 900);
  EXPECT_FALSE(m.hotkey_capture_active);
  EXPECT_TRUE(ui.drawn("Ctrl+F2"));
  // Comparing the whole file shows that the capture reached the disk without a separate save step,
  // that the [Audio] section survived, and that the row clicked was Fullscreen.
  EXPECT_EQ(read_text("config.ini"), "[Audio]\nVolume = 40\n\n[KeyMap]\nFullscreen = Ctrl+F2\n");

}

}  // namespace
