// The settings page's display, audio and system panels in the in-process harness: the NES host's
// rows from its real descriptor (cartridge and disk image), the scale, fullscreen, volume and the
// two toggles changed by clicks, a stored scale of 7 or 8 shown and kept, the FDS BIOS form with
// the project's test BIOS picked through a stand-in zenity, its status texts and "Clear", the
// "Switch BIOS?" and "BIOS not ready to Play" prompts; and, through the test host, every other
// console's display and audio rows under their offer flags, the renderer and resolution choices
// and the other BIOS forms.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "bridge/bridge_nes.h"
#include "fds_disk.h"
#include "host/settings.h"
#include "images.h"
#include "imgui_internal.h"
#include "launcher/model/model_jobs.h"
#include "launcher/testing.h"
#include "nes_bridge_run.h"
#include "run_program.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"

namespace {

// ---- The NES host's own descriptor, from the bridge

LauncherGameInfo &g_nes_info = nes_bridge_last().info;
// Refers into the record that nes_bridge_last() returns, like g_nes_info above, so
// nes_descriptor() has to run before either is read for a new image.
LauncherSettings &g_nes_settings = nes_bridge_last().settings;

// The descriptor and settings the bridge hands the launcher for this image.
void nes_descriptor(const std::string &image_path, int disk, const CycSettings *settings = nullptr) {
  // The config path names no existing file, so settings stored on the machine do not reach the
  // tests.
  nes_bridge_descriptor(image_path, disk, "/nonexistent/config.ini", settings);
}

// Visible labels of one kind drawn after the eyebrow `heading` and before the next eyebrow (or
// the footer, which begins with Restore Defaults).
std::vector<std::string> section(const std::string &heading, const char *kind = "text") {
  // Reads the log of drawn items, so frames must have been drawn since the last change. The result
  // is empty when the heading is not on the page, and a null kind accepts items of every kind.
  std::vector<std::string> out;
  bool in = false;
  for (const kui::LoggedItem &i : kui::log_items()) {
    // The footer has no eyebrow of its own; without this stop its labels would be counted in the
    // last panel.
    if (i.label == "Restore Defaults") break;
    if (i.kind == "eyebrow") {
      in = i.label == heading;
      continue;
    }
    if (in && (!kind || i.kind == kind)) out.push_back(i.label);
  }
  return out;
}

// Finds the first item of that kind whose label begins with the prefix; rfind() with position 0
// tries the start of the label and nowhere else. The result points into the log, so take what is
// needed from it before drawing more frames, as click_item() does. Null when nothing matches.
const kui::LoggedItem *item_starting(const std::string &prefix, const char *kind) {
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.kind == kind && i.label.rfind(prefix, 0) == 0) return &i;
  return nullptr;
}

// "id=value" of the combo or checkbox with that id, "" when not drawn.
std::string value_of(const std::string &id, const char *kind = "combo") {
  // The "=" ends the id, so "dynamic_resolution" does not match "dynamic_resolution_min". A label
  // "window_scale=3x" gives "3x".
  const kui::LoggedItem *i = item_starting(id + "=", kind);
  return i ? i->label.substr(id.size() + 1) : "";
}

// Clicks the centre of the item and draws three frames, so callers can read the new state at once.
// A null item gives false, which lets a missing control fail the caller's ASSERT instead of
// crashing.
bool click_item(UiHarness &ui, LauncherModel &m, const kui::LoggedItem *item) {
  if (!item) return false;
  ui.click_at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2, &m);
  ui.frames(m, 3);
  return true;
}

// Opens the combo with that id and picks the entry with that label.
bool pick(UiHarness &ui, LauncherModel &m, const std::string &id, const std::string &entry) {
  // The entries are logged as "selectable" items only while the combo is open, so it has to be
  // clicked first and the entry looked up afterwards. False when either one is missing.
  if (!click_item(ui, m, item_starting(id + "=", "combo"))) return false;
  return click_item(ui, m, ui.find(entry, "selectable"));
}

// Looks for the id alone, so it finds the checkbox whether its label ends in 0 or 1.
bool toggle(UiHarness &ui, LauncherModel &m, const std::string &id) {
  return click_item(ui, m, item_starting(id + "=", "checkbox"));
}

// A stand-in zenity on PATH that answers `answer` to file selections and logs its arguments.
struct FakeZenity {
  // Holds both the script and its log; a directory for each object keeps the logs of different
  // tests apart.
  std::string dir = make_temp_dir("panels_zenity");
  // A copy taken before answer_with() changes PATH; the destructor puts it back.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit FakeZenity(const std::string &answer) { answer_with(answer); }
  // May be called again during a test to change the answer. PATH is built from old_path each time
  // and so does not grow, and the log keeps the arguments of earlier calls because the script
  // appends to it.
  void answer_with(const std::string &answer) {
    // Writes one argument to a line, so a test can search the log for a whole option such as
    // --title=. The answer stands in single quotes: spaces in it are fine, but it must not contain
    // a single quote itself.
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + dir +
                               "/log\"\nprintf '%s\\n' '" + answer + "'\n";
    write_file(dir + "/zenity", script);
    chmod((dir + "/zenity").c_str(), 0755);
    setenv("PATH", (dir + ":" + old_path).c_str(), 1);
  }
  std::string log() const { return read_file_bytes(dir + "/log"); }
  ~FakeZenity() { setenv("PATH", old_path.c_str(), 1); }
};

// ---- The NES host

struct NesPanels : ::testing::Test {
  // The fixture's own directory. The cartridge tests name a game.nes in it that they do not write,
  // since the settings page can be drawn without the image.
  std::string dir = make_temp_dir("nes_panels");
  // One model shared by the fixture's tests, so a test must get it through start(), which
  // initialises it again.
  static LauncherModel m;
  // The order matters: the bridge fills the descriptor and settings, the model is initialised from
  // them, and only then can its view be set. settings, when given, are the host's stored values.
  LauncherModel &start(const std::string &image, int disk, const CycSettings *settings = nullptr) {
    nes_descriptor(image, disk, settings);
    launcher_model_init(&m, &g_nes_settings, &g_nes_info, image.c_str());
    launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
    return m;
  }
};
LauncherModel NesPanels::m;

TEST_F(NesPanels, ACartridgeShowsTheFourDisplayRowsAndVolume) {
  LauncherModel &m = start(dir + "/game.nes", 0);
  UiHarness ui;
  ui.frames(m, 3);
  // Compares the complete list, so an extra row or a changed order fails as well as a missing one.
  EXPECT_EQ(section("DISPLAY"),
            (std::vector<std::string>{"Window scale", "Fullscreen", "Integer scaling", "Smooth pixels (blurry)"}));
  // AUDIO: the volume row alone (the NES profile fixes the sample rate), its figure centred in the slot.
  EXPECT_EQ(section("AUDIO"), (std::vector<std::string>{"Volume", "100%"}));
  EXPECT_EQ(section("AUDIO", "button"), (std::vector<std::string>{"-", "+"}));
  EXPECT_FALSE(ui.find("SYSTEM", "eyebrow")) << "no system panel for a cartridge";
  // Looks over the whole page, where the lists above cover just their own panels.
  for (const char *absent :
       {"Shader", "HD texture pack", "Graphics preset", "Aspect ratio", "Run-ahead", "Sample rate"})
    EXPECT_FALSE(ui.drawn(absent)) << absent;
  // Every control ends at the panel's right edge; the volume row's pieces sit 6 units apart.
  const kui::LoggedItem *scale = item_starting("window_scale=", "combo"), *plus = ui.find("+", "button"),
                        *minus = ui.find("-", "button");
  ASSERT_TRUE(scale && plus && minus);
  EXPECT_EQ(scale->max.x - scale->min.x, 150);
  // The volume row is as wide as the combo. With 32-unit buttons on both sides and two gaps of 6,
  // 150 - 64 - 12 = 74 units are left for the figure.
  EXPECT_EQ(plus->max.x - minus->min.x, 150);
  EXPECT_EQ(plus->max.x - plus->min.x, 32);
  EXPECT_EQ(value_of("window_scale"), "3x");
  EXPECT_EQ(value_of("fullscreen"), "Off");
  EXPECT_EQ(value_of("intscale", "checkbox"), "1");
  EXPECT_EQ(value_of("filter", "checkbox"), "0");
}

// Each change is checked in the model's settings, and for some rows also in the value the control
// shows afterwards.
TEST_F(NesPanels, ScaleFullscreenVolumeAndBothTogglesChangeByClicks) {
  LauncherModel &m = start(dir + "/game.nes", 0);
  UiHarness ui;
  ui.frames(m, 3);
  ASSERT_TRUE(pick(ui, m, "window_scale", "5x"));
  EXPECT_EQ(m.settings.window_scale, 5);
  EXPECT_EQ(value_of("window_scale"), "5x");
  ASSERT_TRUE(pick(ui, m, "fullscreen", "Borderless"));
  EXPECT_EQ(m.settings.fullscreen, 1);
  ASSERT_TRUE(toggle(ui, m, "intscale"));
  // The cartridge test above shows this box starting at 1, so one click clears it, while the
  // filter box below starts at 0 and becomes set.
  EXPECT_EQ(m.settings.integer_scale, 0);
  ASSERT_TRUE(toggle(ui, m, "filter"));
  EXPECT_EQ(m.settings.linear_filtering, 1);
  EXPECT_EQ(value_of("filter", "checkbox"), "1");
  // Volume at 100 still offers "+": the model keeps the limit.
  ASSERT_TRUE(ui.click("+", &m));
  ui.frames(m, 3);
  // The button can still be clicked at the upper limit, but the value does not go beyond it.
  EXPECT_EQ(m.settings.volume, 100);
  EXPECT_TRUE(ui.drawn("100%"));
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(ui.click("-", &m));
    ui.frames(m, 3);
  }
  // A click is worth 5, so three of them lead from 100 through 95 and 90 to 85.
  EXPECT_EQ(m.settings.volume, 85);
  EXPECT_TRUE(ui.drawn("85%"));
}

// The page says that changes are kept once there is a change, and not before; its line has room
// from the start, so the panels stay where the pointer found them.
TEST_F(NesPanels, TheNoteOnKeepingChangesComesWithTheFirstChange) {
  const std::string note = "Changes are saved when you press Play or close the launcher.";
  LauncherModel &m = start(dir + "/game.nes", 0);
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_FALSE(ui.drawn(note)) << "nothing changed yet";
  const kui::LoggedItem *display = ui.find("DISPLAY", "eyebrow");
  ASSERT_TRUE(display);
  // The number is copied because the item belongs to the log of a frame that will be replaced; the
  // heading is looked up again after the change.
  const float display_y = display->min.y;
  ASSERT_TRUE(ui.click("+", &m));  // at 100 already: no change
  ui.frames(m, 3);
  EXPECT_FALSE(ui.drawn(note)) << "a click that changed nothing";
  ASSERT_TRUE(ui.click("-", &m));
  ui.frames(m, 3);
  ASSERT_EQ(m.settings.volume, 95);
  EXPECT_TRUE(ui.drawn(note));
  ASSERT_TRUE(ui.find("DISPLAY", "eyebrow"));
  EXPECT_EQ(ui.find("DISPLAY", "eyebrow")->min.y, display_y) << "the panels did not move";
  ASSERT_TRUE(ui.click("+", &m));
  ui.frames(m, 3);
  // The volume is 100 again, the value it started with, yet the note stays: it tells that
  // something was changed, not that the values differ now.
  EXPECT_TRUE(ui.drawn(note)) << "changed back, but still kept on Play or close";
}

TEST_F(NesPanels, AStoredScaleOfSevenOrEightIsShownAndKept) {
  for (int stored : {7, 8}) {
    SCOPED_TRACE(stored);
    CycSettings host;
    // Fills in the remaining settings, so the scale is the one value that differs from the
    // defaults.
    cyc_settings_default(&host);
    host.window_scale = stored;
    LauncherModel &m = start(dir + "/game.nes", 0, &host);
    UiHarness ui;
    // Several frames, so that a control which quietly limited the value while drawing would show
    // up in the check below.
    ui.frames(m, 5);
    EXPECT_EQ(m.settings.window_scale, stored) << "drawing the page changes nothing";
    EXPECT_EQ(value_of("window_scale"), std::to_string(stored) + "x");
    // Open, every scale the game window takes is listed, the stored one selected; closing keeps it.
    ASSERT_TRUE(click_item(ui, m, item_starting("window_scale=", "combo")));
    // Gathers the entries of the open list in order; the combo must still be open here.
    std::vector<std::string> entries;
    for (const kui::LoggedItem &i : kui::log_items())
      if (i.kind == "selectable") entries.push_back(i.label);
    EXPECT_EQ(entries, (std::vector<std::string>{"1x", "2x", "3x", "4x", "5x", "6x", "7x", "8x"}));
    // Escape closes the list without choosing, which must not write a value either.
    ui.key(SDL_SCANCODE_ESCAPE, &m);
    ui.frames(m, 3);
    EXPECT_EQ(m.settings.window_scale, stored);
    // The value also has to survive the way back to the host, not just the drawing of the page.
    LauncherSettings out{};
    launcher_model_commit(&m, &out);
    EXPECT_EQ(out.window_scale, stored);
  }
}

// Goes through the form's states in turn: nothing chosen, a good BIOS picked, a bad pick refused,
// and cleared again. PLAY is enabled only while a good BIOS is in place.
TEST_F(NesPanels, TheFdsBiosFormPicksTheTestBiosAndClearsIt) {
  const std::vector<uint8_t> fixture = fds_fixture("fds_test_bios.bin");
  // Checked before the copies are made, so a missing fixture is reported as such and not as a BIOS
  // the form refused.
  ASSERT_EQ(fixture.size(), 8192u) << "test BIOS fixture missing";
  const std::string bios = dir + "/bios.rom";
  ASSERT_TRUE(write_file(bios, std::string(fixture.begin(), fixture.end())));
  ASSERT_TRUE(write_file(dir + "/bios.toml", read_file_bytes(fds_fixture_path("fds_test_bios.toml"))));
  const std::string disk = dir + "/game.fds";
  // The literal's 5 bytes and 11 zeros make the 16-byte header, whose fifth byte gives the number
  // of sides, 1. The 65500 zeros after it are that side, 65516 bytes in all.
  ASSERT_TRUE(write_file(disk, "FDS\x1a\x01" + std::string(11 + 65500, 0)));
  // The 1 says that the image is a disk, which is what brings up the SYSTEM panel missing from the
  // cartridge page.
  LauncherModel &m = start(disk, 1);
  UiHarness ui;
  ui.frames(m, 3);
  ASSERT_TRUE(ui.find("SYSTEM", "eyebrow"));
  EXPECT_EQ(section("SYSTEM"), (std::vector<std::string>{"BIOS", "Not selected", "No FDS BIOS selected"}));
  EXPECT_EQ(section("SYSTEM", "button"), (std::vector<std::string>{"Select BIOS..."}));
  EXPECT_EQ(section("DISPLAY").size(), 4u);
  // PLAY waits for the BIOS and says so.
  ui.frames(m, 1);
  const kui::LoggedItem *play = ui.find("PLAY");
  ASSERT_TRUE(play);
  // A missing FDS BIOS disables PLAY itself. The named BIOS further down, which only needs
  // preparing, leaves the button enabled and answers the click with a prompt.
  EXPECT_FALSE(play->enabled);

  FakeZenity zenity(bios);
  ASSERT_TRUE(ui.click("Select BIOS...", &m));
  ui.frames(m, 3);
  const std::string log = zenity.log();
  EXPECT_NE(log.find("--title=Select FDS BIOS"), std::string::npos) << log;
  EXPECT_EQ(std::string(m.settings.bios_path), bios);
  char ok[64];
  // The checksum is computed from the fixture's bytes, so the expected line stays right if the
  // test BIOS is rebuilt.
  std::snprintf(ok, sizeof ok, "FDS BIOS OK (CRC %08X)", image_crc32(fixture.data(), fixture.size()));
  EXPECT_EQ(section("SYSTEM"), (std::vector<std::string>{"BIOS", bios, ok}));
  // Clear comes with a chosen path; in the empty form above, Select BIOS... stands alone.
  EXPECT_EQ(section("SYSTEM", "button"), (std::vector<std::string>{"Select BIOS...", "Clear"}));
  EXPECT_TRUE(ui.find("PLAY")->enabled);

  // A refused file keeps the test BIOS in place.
  zenity.answer_with(dir + "/gone.rom");
  ASSERT_TRUE(ui.click("Select BIOS...", &m));
  ui.frames(m, 3);
  // gone.rom was not written, so the pick is refused: bios_rejected records it and the path chosen
  // before stays, with PLAY still enabled.
  EXPECT_EQ(std::string(m.settings.bios_path), bios);
  EXPECT_EQ(m.bios_rejected, 1);
  EXPECT_TRUE(ui.find("PLAY")->enabled);

  ASSERT_TRUE(ui.click("Clear", &m));
  ui.frames(m, 3);
  EXPECT_STREQ(m.settings.bios_path, "");
  // The form is back to its first texts, so clearing leaves nothing of the earlier status behind.
  EXPECT_EQ(section("SYSTEM"), (std::vector<std::string>{"BIOS", "Not selected", "No FDS BIOS selected"}));
  EXPECT_FALSE(ui.find("PLAY")->enabled);
}

// ---- Other consoles, through the test host

struct HostPanels : ::testing::Test {
  TestHost host;
  std::string dir = make_temp_dir("host_panels");
  // Without an argument the model starts with no image, which is enough to draw the settings page.
  LauncherModel &start(const char *rom = nullptr) {
    LauncherModel &m = host.init(rom);
    launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
    return m;
  }
};

// The flags decide which rows are drawn and also which of two layouts is used, the compact list or
// the full one, so each case compares the whole panel.
TEST_F(HostPanels, DisplayRowsFollowTheOfferFlags) {
  struct Case {
    const char *name;
    // A plain function pointer: the lambdas in the table capture nothing and change just the
    // descriptor they are given.
    void (*offer)(LauncherGameInfo &);
    std::vector<std::string> rows;
  } cases[] = {
      {"nothing offered", [](LauncherGameInfo &) {}, {"Window scale", "Fullscreen", "Smooth pixels (blurry)"}},
      {"run-ahead keeps the compact list", [](LauncherGameInfo &i) { i.offer_run_ahead = 1; },
       {"Window scale", "Fullscreen", "Smooth pixels (blurry)", "Run-ahead"}},
      {"rewind switches to the full list, run-ahead last",
       [](LauncherGameInfo &i) {
         i.offer_run_ahead = 1;
         i.offer_rewind = 1;
       },
       {"Window scale", "Fullscreen", "Smooth pixels (blurry)", "Rewind", "Rewind buffer", "Rewind interval",
        "Run-ahead"}},
      {"compact extras",
       [](LauncherGameInfo &i) {
         // With this offered, Scaling filter appears and the Smooth pixels row of the earlier
         // cases is gone.
         i.offer_scaling_filter = 1;
         i.offer_affine_filter = 1;
         i.offer_frame_blend = 1;
         i.offer_vsync = 1;
         i.offer_integer_scale = 1;
         // Static, because the descriptor keeps the pointer and the page is drawn long after the
         // lambda has returned.
         static const char *const layouts[] = {"Stacked", "Side by side"};
         i.display_layouts = layouts;
         i.display_layout_count = 2;
       },
       {"Window scale", "Fullscreen", "Screen layout", "Integer scaling", "Scaling filter",
        "Affine background smoothing", "Frame blending", "VSync"}},
      {"full list",
       [](LauncherGameInfo &i) {
         // Window size takes the place of Window scale, as Texture filtering does for Smooth
         // pixels.
         i.offer_window_size = 1;
         i.offer_texture_filter = 1;
         i.offer_antialiasing = 1;
         i.offer_fmv_filter = 1;
         i.offer_perspective_textures = 1;
         i.offer_screen_kind = 1;
         i.offer_scanlines = 1;
         i.offer_skip_fmv = 1;
         i.offer_vsync = 1;
         // Set last but drawn second, as Supersampling: the rows follow the page's own order, not
         // the order of the flags.
         i.offer_internal_resolution = 1;
       },
       {"Window size", "Supersampling", "Fullscreen", "Texture filtering", "Antialiasing", "FMV filtering",
        "Perspective textures", "Screen model", "Scanlines", "VSync", "Skip FMVs"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, so flags set by one case do not add rows to the next.
    TestHost h;
    // The same console for the whole table, so the differences between the lists come from the
    // flags.
    h.console("PLAYSTATION");
    c.offer(h.info);
    LauncherModel &m = h.init();
    launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
    UiHarness ui;
    ui.frames(m, 3);
    EXPECT_EQ(section("DISPLAY"), c.rows);
  }
}

TEST_F(HostPanels, FullListDetails) {
  LauncherGameInfo &i = host.info;
  host.console("PLAYSTATION");
  i.offer_antialiasing = 1;
  i.offer_fmv_filter = 1;
  i.offer_scanlines = 1;
  i.offer_vsync = 1;
  i.offer_rewind = 1;
  i.offer_hdpack = 1;
  i.offer_frame_interp = 1;
  // A mode other than Off, so that picking Off below is a real change.
  host.settings.vsync = 3;
  host.settings.scanlines = 1;
  host.settings.scanline_strength_pct = 40;
  // Frame interpolation is offered above, but the first renderer does not get the row; the test
  // checks below that it is not drawn.
  host.settings.renderer_index = 0;
  // The trailing slash is deliberate: the row shows the last part of the folder as "zelda/", slash
  // included.
  std::snprintf(host.settings.hdpack_dir, sizeof host.settings.hdpack_dir, "/packs/zelda/");
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  // Antialiasing off: FMV filtering is a disabled "Nearest".
  ASSERT_EQ(m.settings.aa, 0);
  // Looked for as a button, the kind this row is logged as even when its value is fixed.
  const kui::LoggedItem *nearest = ui.find("Nearest", "button");
  ASSERT_TRUE(nearest);
  EXPECT_FALSE(nearest->enabled);
  EXPECT_EQ(value_of("scanline_strength", "slider"), "40");
  // The expected text comes from the model, so the test checks that the combo agrees with it and
  // does not repeat the wording.
  EXPECT_EQ(value_of("vsync_mode"), launcher_model_vsync_label(&m));
  ASSERT_TRUE(pick(ui, m, "vsync_mode", "Off"));
  // Off is stored as 2, not as 0.
  EXPECT_EQ(m.settings.vsync, 2);
  // Rewind off: its two cyclers are there but disabled; frame interpolation needs another renderer.
  EXPECT_FALSE(ui.drawn("Frame interpolation"));
  // The button's label is its current value, so the model is asked for it in order to find the
  // button.
  EXPECT_FALSE(ui.find(launcher_model_rewind_depth_label(&m), "button")->enabled);
  ASSERT_TRUE(toggle(ui, m, "rewind_enabled"));
  EXPECT_EQ(m.settings.rewind_enabled, 1);
  EXPECT_TRUE(ui.find(launcher_model_rewind_depth_label(&m), "button")->enabled);
  // The full list's HD pack row: the folder's last part, no Browse.
  EXPECT_TRUE(ui.drawn("HD textures"));
  EXPECT_TRUE(ui.drawn("zelda/"));
  EXPECT_FALSE(ui.drawn("Browse"));
}

TEST_F(HostPanels, RendererResolutionAndDynamicFloorChoices) {
  LauncherGameInfo &i = host.info;
  host.console("NINTENDO 64");
  // The third label is empty on purpose: that renderer is counted in renderer_count but must not
  // appear in the list.
  static const char *const labels[] = {"Software", "OpenGL", ""};
  static const char *const ids[] = {"soft", "gl", "hidden"};
  i.offer_renderer = 1;
  i.renderer_labels = labels;
  i.renderer_ids = ids;
  i.renderer_count = 3;
  i.renderer_note = "Changes apply at the next start.";
  static const char *const res_labels[] = {"Native", "2x", "4x"};
  // Runs parallel to res_labels, so the entry "4x" at index 2 stands for the value 4.
  static const int32_t res_values[] = {1, 2, 4};
  i.offer_internal_resolution = 1;
  i.internal_resolution_labels = res_labels;
  i.internal_resolution_values = res_values;
  i.internal_resolution_count = 3;
  i.offer_dynamic_resolution = 1;
  host.settings.internal_resolution = 2;
  host.settings.dynamic_resolution = 1;
  // Deliberately not one of the floors the combo lists, to see what is shown for such a value.
  host.settings.dynamic_resolution_min = 900;
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("Changes apply at the next start."));
  // The list is opened by hand here, without pick(), because its entries are examined before one
  // is chosen.
  ASSERT_TRUE(click_item(ui, m, item_starting("renderer=", "combo")));
  EXPECT_TRUE(ui.find("Software", "selectable"));
  EXPECT_FALSE(ui.find("", "selectable")) << "a renderer without a label is not listed";
  ASSERT_TRUE(click_item(ui, m, ui.find("OpenGL", "selectable")));
  EXPECT_EQ(m.settings.renderer_index, 1);
  // The index leads to the id at the same position, so label 1, "OpenGL", means "gl".
  EXPECT_STREQ(launcher_model_renderer_id(&m), "gl");
  // With the second renderer and a resolution above native, dynamic resolution shows its floor:
  // 900 is no entry, so it reads 720p until another one is picked.
  EXPECT_TRUE(ui.drawn("Dynamic resolution"));
  EXPECT_EQ(value_of("dynamic_resolution_min"), "720p");
  EXPECT_EQ(m.settings.dynamic_resolution_min, 900) << "shown, not written";
  ASSERT_TRUE(pick(ui, m, "dynamic_resolution_min", "1440p"));
  EXPECT_EQ(m.settings.dynamic_resolution_min, 1440);
  ASSERT_TRUE(pick(ui, m, "internal_resolution", "4x"));
  EXPECT_EQ(launcher_model_internal_resolution_index(&m), 2);
  EXPECT_EQ(value_of("internal_resolution"), "4x");
}

TEST_F(HostPanels, PresetBlockAndRenderPipeline) {
  host.console("PLAYSTATION");
  // Preset n is bit n - 1 of the mask: 0x5 is binary 101, so bits 0 and 2 are set.
  host.with_quality(0x5);  // presets 1 and 3
  // The detected preset is the second of the two offered, which is why the suffix is looked for in
  // entries[1].
  host.info.quality_detected = 3;
  host.info.quality_detect_note = "a quick GPU";
  host.info.offer_render_pipeline = 1;
  host.settings.renderer_index = 1;
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  const std::vector<std::string> rows = section("DISPLAY");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "Graphics preset");
  ASSERT_TRUE(click_item(ui, m, item_starting("quality_preset=", "combo")));
  std::vector<std::string> entries;
  for (const kui::LoggedItem &it : kui::log_items())
    if (it.kind == "selectable") entries.push_back(it.label);
  // Presets outside the mask are not listed, and neither is Custom while no setting departs from a
  // preset.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[1].find(" (detected)"), std::string::npos) << entries[1];
  ASSERT_TRUE(click_item(ui, m, ui.find(entries[0], "selectable")));
  EXPECT_EQ(m.settings.quality_preset, 1);
  // The choice is passed on to the host's callback by preset number, in addition to being stored
  // in the settings.
  EXPECT_EQ(fake_calls().last_quality_preset, 1);
  // A change after the preset makes it Custom: listed, selected, not choosable.
  m.settings.aa = 99;
  ui.frames(m, 2);
  // 5 is the value for Custom. The change to aa was made directly on the model, and drawing frames
  // was enough for it to be noticed.
  EXPECT_EQ(m.settings.quality_preset, 5);
  ASSERT_TRUE(click_item(ui, m, item_starting("quality_preset=", "combo")));
  const kui::LoggedItem *custom = ui.find("Custom", "selectable");
  ASSERT_TRUE(custom);
  EXPECT_FALSE(custom->enabled);
  // The open list has to go first, because a click outside an ImGui popup closes it and would not
  // reach the button.
  ui.key(SDL_SCANCODE_ESCAPE, &m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Re-detect", &m));
  ui.frames(m, 3);
  EXPECT_EQ(fake_calls().quality_redetect, 1);
  // The pipeline's two dependants follow the render thread.
  EXPECT_TRUE(ui.drawn("Render thread"));
  const bool children = launcher_model_render_pipeline_children_enabled(&m) != 0;
  // Compared with the model's own rule, so the check holds whichever state the render thread
  // starts in.
  EXPECT_EQ(item_starting("present_thread=", "checkbox")->enabled, children);
  const int before = m.settings.render_thread;
  ASSERT_TRUE(toggle(ui, m, "render_thread"));
  // Written against the earlier value, because the starting state is not fixed by this test.
  EXPECT_EQ(m.settings.render_thread, 1 - before);
  EXPECT_EQ(item_starting("present_thread=", "checkbox")->enabled,
            launcher_model_render_pipeline_children_enabled(&m) != 0);
}

TEST_F(HostPanels, AudioRowsFollowTheOfferFlags) {
  LauncherGameInfo &i = host.info;
  host.console("SUPER NINTENDO");
  // Two empty names and a null one, so there is no device the combo could list by name, though the
  // count is 3.
  static const char *const devices[] = {"", nullptr, ""};
  i.audio_devices = devices;
  i.audio_device_count = 3;
  i.offer_spu_hq = 1;
  static const char *const languages[] = {"English", "Deutsch"};
  i.languages = languages;
  i.language_count = 2;
  host.with_msu1(dir + "/game.msu1.bps");
  host.settings.volume = 100;
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  // The last label is the MSU-1 folder, which has not been chosen yet.
  EXPECT_EQ(section("AUDIO"), (std::vector<std::string>{"Sample rate", "Volume", "100%", "Output device",
                                                        "High-quality SPU", "(not set)"}))
      << "no (?) without an MSU-1 note";
  // Languages get a panel of their own, so the row must not turn up under AUDIO.
  EXPECT_EQ(section("LOCALIZATION"), (std::vector<std::string>{"Language"}));
  // Every device name is empty: the combo lists the system default alone.
  ASSERT_TRUE(click_item(ui, m, item_starting("audiodev=", "combo")));
  std::vector<std::string> entries;
  for (const kui::LoggedItem &it : kui::log_items())
    if (it.kind == "selectable") entries.push_back(it.label);
  EXPECT_EQ(entries, (std::vector<std::string>{"(system default)"}));
  ui.key(SDL_SCANCODE_ESCAPE, &m);
  ui.frames(m, 3);
  // The sample rate is a button that moves on to another value when clicked. The test asks just
  // for a change, so it does not depend on which rates there are.
  const int freq = m.settings.audio_freq;
  ASSERT_TRUE(ui.click(launcher_model_freq_label(&m), &m));
  ui.frames(m, 3);
  EXPECT_NE(m.settings.audio_freq, freq);
  ASSERT_TRUE(toggle(ui, m, "spuhq"));
  EXPECT_EQ(m.settings.spu_hq, 1);
  // This checkbox is found by its visible text, not by an id with "=" as in toggle().
  ASSERT_TRUE(ui.click("Enable MSU-1 music", &m));
  ui.frames(m, 3);
  EXPECT_EQ(m.settings.msu1_enabled, 1);
  const int language = m.settings.language;
  ASSERT_TRUE(ui.click(launcher_model_language_label(&m), &m));
  ui.frames(m, 3);
  EXPECT_NE(m.settings.language, language);
  // The MSU-1 folder comes from a folder pick.
  FakeZenity zenity(dir + "/music");
  ASSERT_TRUE(ui.click("Browse", &m));
  ui.frames(m, 3);
  // The folder was not created: the path is stored as the dialog answered it.
  EXPECT_EQ(std::string(m.settings.msu1_dir), dir + "/music");
  EXPECT_NE(zenity.log().find("--title=Select MSU-1 music folder"), std::string::npos) << zenity.log();
}

TEST_F(HostPanels, NamedDevicesAndTheMsu1Note) {
  LauncherGameInfo &i = host.info;
  host.console("SUPER NINTENDO");
  // An empty name between two real ones, so the entry picked below stands after a gap in the
  // array.
  static const char *const devices[] = {"Speakers", "", "Headphones"};
  i.audio_devices = devices;
  i.audio_device_count = 3;
  host.with_msu1(dir + "/game.msu1.bps");
  i.msu1_note = "Needs the music pack.";
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("(?)"));
  ASSERT_TRUE(pick(ui, m, "audiodev", "Headphones"));
  // The device is stored by name and not by its position in the list.
  EXPECT_STREQ(m.settings.audio_device, "Headphones");
  ASSERT_TRUE(pick(ui, m, "audiodev", "(system default)"));
  // The system default is stored as an empty name.
  EXPECT_STREQ(m.settings.audio_device, "");
}

// What an empty path means depends on the console. On PLAYSTATION it stands for OpenBIOS, so "Use
// OpenBIOS" is drawn but disabled until another file is chosen. On GAME BOY ADVANCE a retail BIOS
// is required, and Clear is drawn only once there is a path.
TEST_F(HostPanels, BiosFormsOfOtherConsoles) {
  struct Case {
    const char *console;
    const char *bios_path;
    // Adds the setup wizard offer and the optimize callback; both the note and the Optimize button
    // are expected in that case alone.
    bool pgo;
    std::vector<std::string> texts, buttons;
    // Runs parallel to buttons, one state for each label.
    std::vector<bool> enabled;
  } cases[] = {
      {"PLAYSTATION", "", false, {"BIOS", "OpenBIOS"}, {"Browse", "Use OpenBIOS"}, {true, false}},
      {"PLAYSTATION", "/bios/scph1001.bin", true, {"BIOS", "/bios/scph1001.bin", "pgo_note"},
       {"Browse", "Use OpenBIOS", "Optimize FMV Playback"}, {true, true, false}},
      {"GAME BOY ADVANCE", "", false, {"BIOS", "Retail GBA BIOS required"}, {"Browse"}, {true}},
      {"GAME BOY ADVANCE", "/bios/gba_bios.bin", false, {"BIOS", "/bios/gba_bios.bin"}, {"Browse", "Clear"},
       {true, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.console) + " " + c.bios_path);
    TestHost h;
    h.console(c.console);
    h.info.bios_required = 1;
    h.info.offer_setup_wizard = c.pgo;
    if (c.pgo)
      h.info.pgo_optimize_fn = [](const char *, char *, int32_t, char *, int32_t, LauncherProgressFn,
                                  void *) -> int32_t { return 1; };
    std::snprintf(h.settings.bios_path, sizeof h.settings.bios_path, "%s", c.bios_path);
    LauncherModel &m = h.init();
    launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
    UiHarness ui;
    ui.frames(m, 3);
    ASSERT_TRUE(ui.find("SYSTEM", "eyebrow"));
    std::vector<std::string> texts = section("SYSTEM");
    // Cuts off extra lines only; a list that is too short stays as it is and still fails the
    // comparison.
    if (texts.size() > c.texts.size()) texts.resize(c.texts.size());  // a status line may follow
    EXPECT_EQ(texts, c.texts);
    std::vector<std::string> buttons;
    std::vector<bool> enabled;
    // The same walk as in section(), repeated because that returns labels and this test also needs
    // the enabled states.
    bool in = false;
    for (const kui::LoggedItem &it : kui::log_items()) {
      if (it.label == "Restore Defaults") break;
      if (it.kind == "eyebrow") in = it.label == "SYSTEM";
      else if (in && it.kind == "button") {
        buttons.push_back(it.label);
        enabled.push_back(it.enabled);
      }
    }
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(enabled, c.enabled) << "no image: Optimize waits for one";
  }
}

// ---- The BIOS prompts on screen

TEST_F(HostPanels, SwitchingToARetailBiosAsksFirstAndPlayWaitsForIt) {
  const std::string game = dir + "/game.cue";
  ASSERT_TRUE(write_file(game, "FILE x"));
  host.console("PLAYSTATION").with_bios_verify();
  // Lets the starting BIOS pass, so the switch begins from a good one.
  host.bios.verdict.ok = 1;
  std::snprintf(host.settings.bios_path, sizeof host.settings.bios_path, "%s/open.bin", dir.c_str());
  ASSERT_TRUE(write_file(host.settings.bios_path, "open"));
  // A copy, because the checks below need the first path whatever happens to the settings.
  const std::string before = host.settings.bios_path;
  LauncherModel &m = start(game.c_str());
  UiHarness ui;
  ui.frames(m, 3);
  ASSERT_TRUE(ui.find("SYSTEM", "eyebrow"));
  // The host says the new file must be prepared first: the router asks before switching.
  host.bios.verdict = LauncherBiosVerdict{};
  // The verdict was emptied just before, so ok is 0 again and this flag is what tells the page
  // that the file can be used after preparation.
  host.bios.verdict.needs_prepare = 1;
  const std::string retail = dir + "/scph1001.bin";
  ASSERT_TRUE(write_file(retail, "retail"));
  FakeZenity zenity(retail);
  ASSERT_TRUE(ui.click("Select BIOS...", &m));
  ui.frames(m, 3);
  EXPECT_NE(zenity.log().find("--title=Select Test BIOS"), std::string::npos) << zenity.log();
  EXPECT_EQ(m.bios_switch_prompt, 1);
  EXPECT_TRUE(ui.drawn(retail)) << "the modal names the pending file";
  // While the question is open the picked file is merely pending; the settings still name the old
  // one.
  EXPECT_EQ(std::string(m.settings.bios_path), before);
  ASSERT_TRUE(ui.click("Cancel", &m));
  ui.frames(m, 3);
  EXPECT_EQ(m.bios_switch_prompt, 0);
  EXPECT_EQ(std::string(m.settings.bios_path), before);

  // Asked again: with nothing that could prepare it, the accepting button stays disabled.
  ASSERT_TRUE(ui.click("Select BIOS...", &m));
  ui.frames(m, 3);
  ASSERT_EQ(m.bios_switch_prompt, 1);
  const kui::LoggedItem *generate = ui.find("Generate & rebuild\xE2\x80\xA6", "button");
  ASSERT_TRUE(generate);
  EXPECT_FALSE(generate->enabled);
  ASSERT_TRUE(ui.click("Cancel", &m));
  ui.frames(m, 3);

  // A chosen BIOS that still needs preparing: PLAY opens "BIOS not ready to Play" instead of playing.
  std::snprintf(m.settings.bios_path, sizeof m.settings.bios_path, "%s", retail.c_str());
  // The path was written straight into the settings, past the form and its prompt, so the status
  // has to be worked out again before the model can know that this BIOS blocks PLAY.
  launcher_model_refresh_bios_status(&m);
  ASSERT_EQ(launcher_model_bios_blocks_play(&m), 1);
  ui.frames(m, 2);
  // The button itself takes the click; the block shows as a prompt, and exit_request stays at
  // LAUNCHER_EXIT_NONE.
  ASSERT_TRUE(ui.click("PLAY", &m));
  ui.frames(m, 5);
  EXPECT_EQ(m.bios_play_prompt, 1);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  // Every button of the modal lies inside its window.
  const kui::LoggedItem *cancel = ui.find("Cancel", "button");
  ASSERT_TRUE(cancel);
  const ImGuiWindow *modal = ImGui::FindWindowByName("BIOS not ready to Play");
  ASSERT_TRUE(modal);
  // The same limit as in the small-window test: the inner right edge, with half a unit for
  // rounding.
  EXPECT_LE(cancel->max.x, modal->Pos.x + modal->Size.x - ImGui::GetStyle().WindowPadding.x + 0.5f);
  ASSERT_TRUE(ui.click("Cancel", &m));
  ui.frames(m, 3);
  EXPECT_EQ(m.bios_play_prompt, 0);
  // Cancelling the prompt closes it and must not let the held-back PLAY through.
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
}

TEST_F(HostPanels, AcceptingASwitchRunsTheSetupFlowWhichPreparesTheNewBios) {
  const std::string game = dir + "/game.cue";
  ASSERT_TRUE(write_file(game, "FILE x"));
  host.console("PLAYSTATION").with_bios_verify();
  host.info.offer_setup_wizard = 1;
  // The preparation waits for the test, so the frames after the click cannot see it end already.
  static std::atomic<bool> release;
  // Static, so the callback, a plain function that captures nothing, can reach it, and therefore
  // reset here before the callback is installed. It is atomic because the worker reads it while
  // the test thread writes it.
  release = false;
  host.info.bios_prepare_fn = [](const char *, char *, int32_t, LauncherProgressFn, void *) -> int32_t {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reports success, which is what lets the new BIOS stay at the end.
    return 1;
  };
  host.bios.verdict.ok = 1;
  std::snprintf(host.settings.bios_path, sizeof host.settings.bios_path, "%s/open.bin", dir.c_str());
  ASSERT_TRUE(write_file(host.settings.bios_path, "open"));
  const std::string before = host.settings.bios_path;
  LauncherModel &m = start(game.c_str());
  // Keeps the wizard closed at the start, so the clicks below go to the settings page.
  m.setup_wizard_open = 0;
  UiHarness ui;
  ui.frames(m, 3);
  host.bios.verdict = LauncherBiosVerdict{};
  host.bios.verdict.needs_prepare = 1;
  const std::string retail = dir + "/scph1001.bin";
  ASSERT_TRUE(write_file(retail, "retail"));
  FakeZenity zenity(retail);
  ASSERT_TRUE(ui.click("Select BIOS...", &m));
  ui.frames(m, 3);
  ASSERT_EQ(m.bios_switch_prompt, 1);
  const kui::LoggedItem *accept = ui.find(launcher_model_bios_prepare_button(&m), "button");
  ASSERT_TRUE(accept);
  // Unlike the test before, this host has a prepare callback and offers the setup wizard, so the
  // switch can be accepted.
  ASSERT_TRUE(accept->enabled);
  const bool clicked = click_item(ui, m, accept);
  // The state is copied while the callback is still held back; after the release the job could end
  // and change it.
  const int running = m.job_running;
  const std::string path = m.settings.bios_path, previous = m.bios_previous_path;
  // Comes before the ASSERTs on purpose. A failed ASSERT leaves the test at once, and the worker
  // would then wait for release forever.
  release = true;
  ASSERT_TRUE(clicked);
  EXPECT_EQ(m.bios_switch_prompt, 0);
  // The setup flow prepares the new BIOS on the worker; the previous one is held until it ends.
  ASSERT_EQ(running, 1);
  EXPECT_EQ(path, retail);
  EXPECT_EQ(previous, before);
  // The end of the job is noticed while frames are drawn, so the loop keeps drawing, up to a limit
  // that stops a stuck job from hanging the test.
  for (int i = 0; i < 2000 && m.job_running; i++) ui.frames(m, 1);
  launcher_jobs_join();
  EXPECT_EQ(m.job_running, 0);
  EXPECT_EQ(std::string(m.settings.bios_path), retail) << "prepared: the new BIOS stays";
  // The earlier path was kept as a way back in case the preparation failed; after a success it is
  // given up.
  EXPECT_EQ(m.bios_previous_saved, 0);
}

// No path is chosen in these cases, so the texts come from the host's verdict alone: ok selects
// between found and missing, and a message from the host replaces the standard sentence.
TEST_F(HostPanels, NamedBiosStatusTexts) {
  struct Case {
    const char *name;
    int ready_answer;
    const char *message;
    bool with_path;
    std::vector<std::string> texts;
  } cases[] = {
      {"found by the host's lookup", 1, "", false, {"BIOS", "Found automatically", "Test BIOS OK"}},
      {"nothing found", 0, "", false, {"BIOS", "Not selected", "Test BIOS required"}},
      {"the host's sentence wins", 0, "No Test BIOS anywhere", false,
       {"BIOS", "Not selected", "No Test BIOS anywhere"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestHost h;
    h.console("PLAYSTATION").with_bios_verify();
    h.bios.verdict.ok = c.ready_answer;
    // An empty message leaves the choice of words to the page, as in the first two cases.
    std::snprintf(h.bios.verdict.message, sizeof h.bios.verdict.message, "%s", c.message);
    LauncherModel &m = h.init();
    launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);
    UiHarness ui;
    ui.frames(m, 3);
    EXPECT_EQ(section("SYSTEM"), c.texts);
    // Holds for the BIOS found automatically too: it is usable, but there is no chosen path that
    // Clear could remove.
    EXPECT_FALSE(ui.drawn("Clear")) << "nothing to forget";
  }
}

}  // namespace
