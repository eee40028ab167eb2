// The controller screens in the in-process harness: the home page's player card and input-source
// list, the controller configuration view (binding grids, Auto Map All, Escape, Backspace, Reset
// to Defaults, the host's shortcut rows, the pad-profile buttons and rename modals, the pak card,
// mouse, motion, camera and light-gun rows, the duplicate warnings) and the Assist Tools page; the
// NES host through the descriptor its bridge builds, the other consoles through the test host.
// Controllers are entries of the frame loop's list, set by the tests; their presses are SDL
// events routed as the real loop routes them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge_nes.h"
#include "host/bindings.h"
#include "host/settings.h"
#include "imgui_internal.h"
#include "launcher/bindings/binds.h"
#include "launcher/bindings/consoles/pad_binds.h"
#include "launcher/bindings/consoles/pad_profiles.h"
#include "launcher/bindings/consoles/psx_binds.h"
#include "launcher/bindings/consoles/snes_pads.h"
#include "launcher/model/model_input.h"
#include "nes_bridge_run.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"

namespace {

// The NES store of a profile without host input opens keybinds.ini in the working folder: every test
// here runs in a folder of its own.
struct OwnFolder : ::testing::Environment {
  std::string old;
  void SetUp() override {
    char buf[4096];
    old = getcwd(buf, sizeof buf) ? buf : "";
    ASSERT_EQ(chdir(make_temp_dir("input_screens_cwd").c_str()), 0);
  }
  void TearDown() override {
    if (!old.empty() && chdir(old.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old;
  }
};
const auto *const g_own_folder = ::testing::AddGlobalTestEnvironment(new OwnFolder);

// ---- The NES host's descriptor, from the bridge

LauncherGameInfo &g_nes_info = nes_bridge_last().info;
LauncherSettings &g_nes_settings = nes_bridge_last().settings;

void nes_descriptor(const std::string &image_path, int disk) { nes_bridge_descriptor(image_path, disk); }

// ---- What was drawn

const kui::LoggedItem *starting(const std::string &prefix, const char *kind) {
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.kind == kind && i.label.rfind(prefix, 0) == 0) return &i;
  return nullptr;
}

// The first button drawn after the text with that label (a grid cell's binding button).
const kui::LoggedItem *cell(const std::string &label, int nth_button = 0) {
  const std::vector<kui::LoggedItem> &items = kui::log_items();
  for (size_t i = 0; i < items.size(); i++) {
    if (items[i].kind != "text" || items[i].label != label) continue;
    for (size_t k = i + 1; k < items.size(); k++)
      if (items[k].kind == "button" && nth_button-- == 0) return &items[k];
    return nullptr;
  }
  return nullptr;
}
std::string cell_text(const std::string &label, int nth = 0) {
  const kui::LoggedItem *c = cell(label, nth);
  return c ? c->label : "(no cell)";
}

// Texts drawn between two labelled items (exclusive), of one kind.
std::vector<std::string> between(const std::string &from, const std::string &to, const char *kind) {
  std::vector<std::string> out;
  bool in = false;
  for (const kui::LoggedItem &i : kui::log_items()) {
    if (!in) {
      in = i.label == from;
      continue;
    }
    if (i.label == to) break;
    if (i.kind == kind) out.push_back(i.label);
  }
  return out;
}

bool click_item(UiHarness &ui, LauncherModel &m, const kui::LoggedItem *item, int frames = 3) {
  if (!item) return false;
  ui.click_at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2, &m);
  ui.frames(m, frames);
  return true;
}
bool click(UiHarness &ui, LauncherModel &m, const std::string &label, const char *kind = "button") {
  return click_item(ui, m, ui.find(label, kind));
}
// Opens the combo noted "id=..." and picks the entry with that label.
bool pick(UiHarness &ui, LauncherModel &m, const std::string &id, const std::string &entry) {
  if (!click_item(ui, m, starting(id + "=", "combo"))) return false;
  return click_item(ui, m, ui.find(entry, "selectable"));
}
std::string combo_value(const std::string &id) {
  const kui::LoggedItem *i = starting(id + "=", "combo");
  return i ? i->label.substr(id.size() + 1) : "(none)";
}

void key(UiHarness &ui, LauncherModel &m, SDL_Scancode code) {
  ui.key(code, &m);
  ui.frames(m, 3);
}
void pad_button(UiHarness &ui, LauncherModel &m, int instance, int button) {
  for (Uint32 type : {Uint32(SDL_CONTROLLERBUTTONDOWN), Uint32(SDL_CONTROLLERBUTTONUP)}) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = instance;
    e.cbutton.button = Uint8(button);
    e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ui.send(e, &m);
  }
  ui.frames(m, 3);
}

std::string key_name(int code) { return code > 0 ? SDL_GetScancodeName(SDL_Scancode(code)) : "(unbound)"; }

// The connected controllers the frame loop would list.
void connect(std::vector<LauncherGamepad> pads) {
  kui::g_pad_count = int(pads.size());
  for (size_t i = 0; i < pads.size() && i < 8; i++) kui::g_pads[i] = pads[i];
}
LauncherGamepad pad(int id, const char *name, const char *guid, int gyro = 0, float sample = 0) {
  LauncherGamepad p{};
  p.instance_id = id;
  std::snprintf(p.name, sizeof p.name, "%s", name);
  std::snprintf(p.guid, sizeof p.guid, "%s", guid);
  p.has_gyro = gyro;
  p.gyro = sample;
  return p;
}

const char *const kNesLabels[8] = {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"};

struct NesScreens : ::testing::Test {
  static LauncherModel m;
  std::string dir = make_temp_dir("input_screens");
  void SetUp() override { connect({}); }
  void TearDown() override { connect({}); }
  LauncherModel &start(int disk = 0, int view = LAUNCHER_VIEW_CONTROLLER) {
    nes_descriptor(dir + (disk ? "/game.fds" : "/game.nes"), disk);
    launcher_model_init(&m, &g_nes_settings, &g_nes_info, nullptr);
    launcher_model_set_view(&m, view);
    return m;
  }
};
LauncherModel NesScreens::m;

// ---- Pad codes

TEST(PadLabels, EveryFormOfPadCode) {
  const struct {
    int code;
    const char *text;
  } kCases[] = {
      {0, "(unbound)"},         {-3, "(unbound)"},          {1, "A"},
      {5, "Back"},              {7, "Start"},               {8, "L3"},
      {9, "R3"},                {10, "LB"},                 {11, "RB"},
      {12, "D-Pad Up"},         {99, "button"},             {100, "L-Stick Left"},
      {101, "L-Stick Right"},   {103, "L-Stick Down"},      {109, "LT"},
      {111, "RT"},              {113, "axis+"},             {1000, "(unbound)"},
      {1003, "A + B"},          {1000 + (1 << 4 | 1 << 6), "Back + Start"},
  };
  for (const auto &c : kCases) {
    char out[96];
    kui::settings_pad_label(c.code, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.code;
  }
  char small[5];
  kui::settings_pad_label(1003, small, sizeof small);
  EXPECT_STREQ(small, "A + ") << "cut to the caller's size";
}

// One button, one name: the launcher's binding cells and the game menu's shortcut hints (which
// set their hints in capitals) name every button, axis half and chord alike.
TEST(PadLabels, TheLauncherAndTheMenuNameEachButtonAlike) {
  std::vector<int> codes;
  for (int c = 1; c <= 21; c++) codes.push_back(c);
  for (int c = 100; c < 112; c++) codes.push_back(c);
  codes.push_back(1000 + (1 << 9 | 1 << 0));
  for (int code : codes) {
    char launcher[96], menu[96];
    kui::settings_pad_label(code, launcher, sizeof launcher);
    const CycBinding pad_only = {0, code};
    cyc_binding_hint(&pad_only, menu, sizeof menu);
    std::string upper = launcher;
    for (char &ch : upper) ch = char(std::toupper((unsigned char)ch));
    EXPECT_EQ(upper, menu) << code;
    EXPECT_TRUE(std::isupper((unsigned char)launcher[0])) << "a player's name, not SDL's: " << launcher;
  }
}

// ---- The home card

TEST_F(NesScreens, TheHomeCardShowsOnePlayerAndItsSourceList) {
  LauncherModel &m = start(0, LAUNCHER_VIEW_DASHBOARD);
  m.settings.player_source[0] = 0;
  UiHarness ui;
  ui.frames(m, 4);
  EXPECT_TRUE(ui.find("PLAYER 1", "eyebrow"));
  EXPECT_FALSE(ui.find("PLAYER 1", "button")) << "one player: no tab row";
  EXPECT_EQ(combo_value("src"), "None");
  EXPECT_TRUE(ui.find("not assigned", "text"));
  const kui::LoggedItem *picture = ui.find("pad", "image_box");
  ASSERT_TRUE(picture) << "no picture loaded: an empty box keeps the card's height";
  EXPECT_EQ(picture->max.x - picture->min.x, 120);
  EXPECT_EQ(picture->max.y - picture->min.y, 78);

  // No controller: a disabled line; two controllers: their raw names, in order.
  ASSERT_TRUE(click_item(ui, m, starting("src=", "combo")));
  const kui::LoggedItem *none = ui.find("(no gamepad connected)", "selectable");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->enabled);
  key(ui, m, SDL_SCANCODE_ESCAPE);
  connect({pad(5, "Pad Five", "0300aa"), pad(6, "Gamepad", "0300bb")});
  ASSERT_TRUE(click_item(ui, m, starting("src=", "combo")));
  EXPECT_EQ(between("Keyboard", "Configure", "selectable"), (std::vector<std::string>{"Pad Five", "Gamepad"}));
  ASSERT_TRUE(click(ui, m, "Pad Five", "selectable"));
  EXPECT_EQ(m.settings.player_source[0], 2);
  EXPECT_EQ(m.settings.pad_id_plus_one[0], 6);
  EXPECT_STREQ(m.settings.pad_guid[0], "0300aa");
  EXPECT_EQ(combo_value("src"), "Pad Five");
  EXPECT_TRUE(ui.find("connected", "text"));

  // A pad chosen by GUID only is selected again when it comes back under another instance id.
  m.settings.pad_id_plus_one[0] = 0;
  connect({pad(9, "Pad Five", "0300aa")});
  ASSERT_TRUE(click_item(ui, m, starting("src=", "combo")));
  // (the selected entry is the one Dear ImGui marks; the model keeps the GUID)
  ASSERT_TRUE(click(ui, m, "Pad Five", "selectable"));
  EXPECT_EQ(m.settings.pad_id_plus_one[0], 10);

  ASSERT_TRUE(click(ui, m, "Configure"));
  EXPECT_EQ(m.view, LAUNCHER_VIEW_CONTROLLER);
  EXPECT_EQ(m.config_player, 0);
}

// A pad remembered from an earlier run and not plugged in: the card never calls it connected nor
// shows its raw GUID, and says the keyboard plays; once the pad is back it is connected again.
TEST_F(NesScreens, ARememberedPadThatIsAwayIsNotCalledConnected) {
  const char *const kKeyboard = "The keyboard plays until the controller is back.";
  LauncherModel &m = start(0, LAUNCHER_VIEW_DASHBOARD);
  m.settings.player_source[0] = 2;
  std::snprintf(m.settings.pad_guid[0], sizeof m.settings.pad_guid[0], "%s", "03004c0500006802");
  UiHarness ui;
  ui.frames(m, 4);
  EXPECT_FALSE(ui.find("connected", "text"));
  EXPECT_TRUE(ui.find("not connected", "text"));
  EXPECT_TRUE(ui.find(kKeyboard, "text"));
  EXPECT_EQ(combo_value("src"), "Controller (disconnected)");

  // Another controller is no stand-in for the one chosen.
  connect({pad(3, "Other Pad", "0300ffff")});
  ui.frames(m, 3);
  EXPECT_TRUE(ui.find("not connected", "text"));
  EXPECT_TRUE(ui.find(kKeyboard, "text"));

  connect({pad(3, "Other Pad", "0300ffff"), pad(4, "Pad Four", "03004c0500006802")});
  ui.frames(m, 3);
  EXPECT_TRUE(ui.find("connected", "text"));
  EXPECT_FALSE(ui.find("not connected", "text"));
  EXPECT_FALSE(ui.find(kKeyboard, "text"));

  // Chosen in this run, then unplugged: its name stays, marked as away.
  ASSERT_TRUE(click_item(ui, m, starting("src=", "combo")));
  ASSERT_TRUE(click(ui, m, "Pad Four", "selectable"));
  EXPECT_EQ(combo_value("src"), "Pad Four");
  connect({});
  ui.frames(m, 3);
  EXPECT_EQ(combo_value("src"), "Pad Four (disconnected)");
  EXPECT_TRUE(ui.find("not connected", "text"));

  // The configuration view's drop-down says the same.
  launcher_model_set_view(&m, LAUNCHER_VIEW_CONTROLLER);
  ui.frames(m, 3);
  EXPECT_EQ(combo_value("csrc"), "Pad Four (disconnected)");
}

// ---- The binding grid

TEST_F(NesScreens, TheGridShowsKeysThenPadTextsAndRebindsByKeyAndByPad) {
  LauncherModel &m = start();
  m.settings.keys[0][5] = 0;
  UiHarness ui;
  ui.frames(m, 4);
  EXPECT_TRUE(ui.find("CONTROLLER - PLAYER 1", "text"));
  EXPECT_TRUE(ui.find("INPUT BINDINGS - PLAYER 1", "text"));
  EXPECT_EQ(combo_value("csrc"), "Keyboard");
  for (int b = 0; b < 8; b++)
    EXPECT_EQ(cell_text(kNesLabels[b]), b == 5 ? "(unbound)" : key_name(m.settings.keys[0][b])) << kNesLabels[b];
  EXPECT_TRUE(ui.find("Auto Map All"));
  EXPECT_TRUE(ui.find("Reset to Defaults"));

  // By key.
  ASSERT_TRUE(click_item(ui, m, cell("A")));
  EXPECT_EQ(cell_text("A"), "[ press a key... ]");
  EXPECT_TRUE(ui.find("Listening... (Esc cancels, Backspace unbinds)", "text"));
  key(ui, m, SDL_SCANCODE_K);
  EXPECT_EQ(m.settings.keys[0][4], SDL_SCANCODE_K);
  EXPECT_EQ(cell_text("A"), "K");
  EXPECT_FALSE(m.capture_active);
  // Backspace unbinds.
  ASSERT_TRUE(click_item(ui, m, cell("Start")));
  key(ui, m, SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(m.settings.keys[0][6], 0);
  EXPECT_EQ(cell_text("Start"), "(unbound)");

  // A gamepad source turns the same cells into pad texts.
  connect({pad(5, "Pad Five", "0300aa")});
  ASSERT_TRUE(pick(ui, m, "csrc", "Pad Five"));
  m.settings.pads[0][0] = 1;
  m.settings.pads[0][1] = 101;
  m.settings.pads[0][2] = 1003;
  m.settings.pads[0][3] = 0;
  ui.frames(m, 2);
  EXPECT_EQ(cell_text("Up"), "A");
  EXPECT_EQ(cell_text("Down"), "L-Stick Right");
  EXPECT_EQ(cell_text("Left"), "A + B");
  EXPECT_EQ(cell_text("Right"), "(unbound)");
  // By pad button: X on the controller.
  ASSERT_TRUE(click_item(ui, m, cell("B")));
  EXPECT_EQ(cell_text("B"), "[ press a button... ]");
  pad_button(ui, m, 5, SDL_CONTROLLER_BUTTON_X);
  EXPECT_EQ(m.settings.pads[0][5], SDL_CONTROLLER_BUTTON_X + 1);
  EXPECT_EQ(cell_text("B"), "X");

  // Reset to Defaults: the host's defaults for keys and pads.
  ASSERT_TRUE(click(ui, m, "Reset to Defaults"));
  EXPECT_EQ(std::memcmp(m.settings.keys[0], m.defaults.keys[0], sizeof m.settings.keys[0]), 0);
  EXPECT_EQ(std::memcmp(m.settings.pads[0], m.defaults.pads[0], sizeof m.settings.pads[0]), 0);
}

TEST_F(NesScreens, TheDeadzoneSliderSpansWhatTheStoredValueNeeds) {
  LauncherModel &m = start();
  m.settings.player_source[0] = 2;
  m.settings.deadzone[0] = 60;
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.find("dz=0..100", "slider"));
  launcher_model_set_deadzone(&m, 0, 40);
  ui.frames(m, 1);
  EXPECT_TRUE(ui.find("dz=0..50", "slider"));
}

// Every binding cell keeps its right edge in view at any window width, also when the page is
// tall enough for its scroll bar to take part of the width.
TEST_F(NesScreens, BindingCellsStayWhollyInViewBesideTheScrollBar) {
  LauncherModel &m = start();
  for (const int source : {1, 2})
    for (float width = 640; width <= 1400; width += 9) {
      SCOPED_TRACE(testing::Message() << "source " << source << ", width " << width);
      m.settings.player_source[0] = source;
      UiHarness ui(width, 520);
      ui.frames(m, 4);
      ImGuiWindow *binds = nullptr;
      for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::strstr(w->Name, "cfg_binds")) binds = w;
      ASSERT_TRUE(binds);
      // What shows of a cell is what both the child and the table's own clip let through.
      ImGuiTable *table = ImGui::TableFindByID(binds->GetID("binds"));
      ASSERT_TRUE(table);
      const float right = std::min(binds->InnerClipRect.Max.x, table->InnerClipRect.Max.x);
      const kui::LoggedItem *title = ui.find("INPUT BINDINGS - PLAYER 1", "text"), *end = ui.find("Auto Map All");
      ASSERT_TRUE(title && end);
      int cells = 0;
      for (const kui::LoggedItem &i : kui::log_items())
        if (i.kind == "button" && i.min.y > title->max.y && i.max.y < end->min.y) {
          cells++;
          EXPECT_LE(i.max.x, right + 0.5f) << i.label;
        }
      EXPECT_EQ(cells, 8);
    }
}

// The deadzone is a controller's: the Keyboard source and None show no such row.
TEST_F(NesScreens, TheDeadzoneRowShowsOnlyForAGamepadSource) {
  LauncherModel &m = start();
  for (const auto &[source, shown] : {std::pair{1, false}, {0, false}, {2, true}}) {
    SCOPED_TRACE(source);
    m.settings.player_source[0] = source;
    UiHarness ui;
    ui.frames(m, 3);
    EXPECT_EQ(ui.drawn("Deadzone"), shown);
    EXPECT_EQ(ui.find("dz=0..50", "slider") != nullptr, shown);
  }
}

// Auto Map All: one capture per button, in order, then idle; Escape ends it at any step (the
// capture takes the key, so before the mend Escape only skipped to the next button).
TEST_F(NesScreens, AutoMapAllRunsThroughEveryButtonAndEscapeEndsIt) {
  LauncherModel &m = start();
  UiHarness ui;
  ui.frames(m, 3);
  const SDL_Scancode keys[8] = {SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L,
                                SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_Y, SDL_SCANCODE_U};
  ASSERT_TRUE(click(ui, m, "Auto Map All"));
  for (int b = 0; b < 8; b++) {
    EXPECT_TRUE(ui.find("Auto Map " + std::to_string(b + 1) + "/8 - press " + kNesLabels[b], "text")) << b;
    EXPECT_TRUE(ui.find("Cancel Auto Map"));
    EXPECT_EQ(cell_text(kNesLabels[b]), "[ press a key... ]");
    key(ui, m, keys[b]);
  }
  ui.frames(m, 2);
  for (int b = 0; b < 8; b++) EXPECT_EQ(m.settings.keys[0][b], keys[b]) << b;
  EXPECT_TRUE(ui.find("Auto Map All")) << "idle after the last button";
  EXPECT_FALSE(m.capture_active);

  // Again: two buttons, then Escape.
  ASSERT_TRUE(click(ui, m, "Auto Map All"));
  key(ui, m, SDL_SCANCODE_T);
  key(ui, m, SDL_SCANCODE_R);
  EXPECT_TRUE(ui.find("Auto Map 3/8 - press Left", "text"));
  key(ui, m, SDL_SCANCODE_ESCAPE);
  ui.frames(m, 3);
  EXPECT_TRUE(ui.find("Auto Map All")) << "Escape ended Auto Map";
  EXPECT_FALSE(ui.find("Cancel Auto Map"));
  EXPECT_FALSE(m.capture_active);
  key(ui, m, SDL_SCANCODE_N);
  EXPECT_EQ(m.settings.keys[0][0], SDL_SCANCODE_T);
  EXPECT_EQ(m.settings.keys[0][1], SDL_SCANCODE_R);
  for (int b = 2; b < 8; b++) EXPECT_EQ(m.settings.keys[0][b], keys[b]) << "as far as it got: " << b;

}

// The host's shortcut rows: six for a cartridge, seven with the disk row for a disk image, each
// rebound by key and by controller button.
TEST_F(NesScreens, HostShortcutRowsForACartridgeAndADiskImage) {
  const std::vector<std::string> cart = {"Menu", "Fast-forward (hold)", "Screenshot", "Fullscreen", "Save state",
                                         "Load state"};
  for (int disk : {0, 1}) {
    LauncherModel &m = start(disk);
    UiHarness ui(1100, 1060);  // the page is taller than the default window: the last rows need the room
    ui.frames(m, 4);
    std::vector<std::string> rows = cart;
    if (disk) rows.insert(rows.begin(), "Disk (show / swap side)");
    std::vector<std::string> texts = between("(keyboard and controller)", "", "text");
    texts.resize(std::min(texts.size(), rows.size() + 1));
    EXPECT_EQ(texts, rows) << disk;
    EXPECT_TRUE(ui.find("HOST SHORTCUTS", "text"));
    EXPECT_TRUE(ui.find("(keyboard and controller)", "text"));
    const int last = int(rows.size()) - 1;
    ASSERT_TRUE(click_item(ui, m, cell(rows[last], 0)));
    EXPECT_EQ(cell_text(rows[last], 0), "[ key... ]");
    key(ui, m, SDL_SCANCODE_F7);
    EXPECT_EQ(m.settings.hotkey_keys[last], SDL_SCANCODE_F7);
    EXPECT_EQ(cell_text(rows[last], 0), "F7");
    ASSERT_TRUE(click_item(ui, m, cell(rows[0], 1)));
    EXPECT_EQ(cell_text(rows[0], 1), "[ button... ]");
    pad_button(ui, m, 3, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_EQ(m.settings.hotkey_pads[0], SDL_CONTROLLER_BUTTON_Y + 1);
    EXPECT_EQ(cell_text(rows[0], 1), "Y");
  }
}

// ---- One controller, one player

TEST(PlayerSources, OneControllerIsNeverHeldByTwoPlayers) {
  connect({pad(5, "Pad Five", "0300aa"), pad(6, "Pad Six", "0300bb")});
  for (const char *console : {"NINTENDO ENTERTAINMENT SYSTEM", "SUPER NINTENDO"}) {
    SCOPED_TRACE(console);
    TestHost host;
    host.console(console);
    host.info.max_players = 2;
    LauncherModel &m = host.init();
    launcher_model_set_source(&m, 0, 2, 5, "Pad Five", "0300aa");
    launcher_model_set_source(&m, 1, 1, 0, nullptr, nullptr);
    launcher_model_open_config(&m, 1);
    UiHarness ui;
    ui.frames(m, 4);
    ASSERT_TRUE(click_item(ui, m, starting("csrc=", "combo")));
    if (std::strcmp(console, "SUPER NINTENDO") == 0) {
      // Refused: listed as in use, disabled, and picking it changes nothing.
      const kui::LoggedItem *held = ui.find("Pad Five (in use)", "selectable");
      ASSERT_TRUE(held);
      EXPECT_FALSE(held->enabled);
      click_item(ui, m, held);
      EXPECT_EQ(m.settings.player_source[1], 1);
      EXPECT_EQ(m.settings.player_source[0], 2);
    } else {
      // Moved: player 2 takes it and player 1 lets it go.
      ASSERT_TRUE(click(ui, m, "Pad Five", "selectable"));
      EXPECT_EQ(m.settings.player_source[1], 2);
      EXPECT_EQ(m.settings.pad_id_plus_one[1], 6);
      EXPECT_EQ(m.settings.player_source[0], 0);
      EXPECT_EQ(m.settings.pad_guid[0][0], 0);
    }
    // The other controller is free for either player.
    if (!ui.find("Pad Six", "selectable")) {
      ASSERT_TRUE(click_item(ui, m, starting("csrc=", "combo")));
    }
    ASSERT_TRUE(click(ui, m, "Pad Six", "selectable"));
    EXPECT_STREQ(m.settings.pad_guid[1], "0300bb");
  }
  connect({});
}

// ---- Tabs, pad modes and pictures

TEST(PlayerCard, TabsFollowTheVisiblePlayers) {
  TestHost host;
  host.console("SUPER NINTENDO");
  host.info.max_players = 2;
  LauncherModel &m = host.init();
  m.settings.player_source[1] = 0;
  UiHarness ui;
  ui.frames(m, 3);
  const kui::LoggedItem *t1 = ui.find("PLAYER 1", "button"), *t2 = ui.find("PLAYER 2", "button");
  ASSERT_TRUE(t1 && t2);
  EXPECT_NEAR(t2->min.x - t1->max.x, 4, 0.5);
  EXPECT_LE(t1->max.x - t1->min.x, 120.5);
  ASSERT_TRUE(click_item(ui, m, t2));
  EXPECT_TRUE(ui.find("PLAYER 2", "eyebrow"));
  EXPECT_TRUE(ui.find("not assigned", "text"));
  m.max_players = 1;
  ui.frames(m, 2);
  EXPECT_TRUE(ui.find("PLAYER 1", "eyebrow")) << "a tab past the players goes back to the first";
  m.max_players = 2;
  ui.frames(m, 2);
  EXPECT_TRUE(ui.find("PLAYER 1", "eyebrow"));
}

TEST(PlayerCard, PadModesAndTheirPictures) {
  kui::g_pad = {11, 40, 26};
  kui::g_pad_analog = {12, 40, 26};
  kui::g_pad_digital = {13, 40, 26};
  {
    // The built-in pair: a keyboard player cannot pick Analog and shows the digital picture.
    TestHost host;
    host.console("PLAYSTATION");
    host.info.offer_pad_mode = host.info.offer_multitap_analog = 1;
    LauncherModel &m = host.init();
    launcher_model_set_source(&m, 0, 1, 0, nullptr, nullptr);
    m.settings.pad_mode[0] = 1;
    UiHarness ui;
    ui.frames(m, 3);
    const kui::LoggedItem *analog = ui.find("Analog", "button");
    ASSERT_TRUE(analog);
    EXPECT_FALSE(analog->enabled);
    EXPECT_TRUE(ui.find("D-Pad", "button"));
    EXPECT_TRUE(ui.find("digital", "image")) << "keyboard: the digital picture whatever the mode";
    click_item(ui, m, analog);
    EXPECT_EQ(m.settings.pad_mode[0], 1) << "unchanged";
    launcher_model_set_source(&m, 0, 2, 4, "Pad", "0300cc");
    ui.frames(m, 2);
    EXPECT_TRUE(ui.find("analog", "image"));
    ASSERT_TRUE(click(ui, m, "D-Pad"));
    EXPECT_EQ(m.settings.pad_mode[0], 2);
    EXPECT_TRUE(ui.find("digital", "image"));
  }
  {
    // The Genesis modes come from the profile and change the grid's size.
    TestHost host;
    host.console("SEGA GENESIS");
    host.info.offer_pad_mode = host.info.offer_multitap_analog = 1;
    LauncherModel &m = host.init();
    UiHarness ui;
    ui.frames(m, 3);
    EXPECT_TRUE(ui.find("3-Button", "button"));
    ASSERT_TRUE(click(ui, m, "6-Button"));
    EXPECT_EQ(m.settings.pad_mode[0], 1);
    EXPECT_TRUE(ui.find("pad", "image")) << "no analog picture in the profile: the pad picture";
  }
  kui::g_pad = kui::g_pad_analog = kui::g_pad_digital = LauncherTexture{};
}

// ---- Other consoles' grids

TEST(ConfigGrids, EachConsoleLaysOutItsButtons) {
  const struct {
    const char *console;
    int pad_mode;  // Genesis: 0 three buttons, 1 six
    const char *title;
    std::vector<std::string> first_row;  // labels of the first cells, left to right
    int buttons_per_cell;
  } kCases[] = {
      {"SUPER NINTENDO", 0, "INPUT BINDINGS - PLAYER 1", {"Up", "A", "L", "Down"}, 1},
      {"NINTENDO 64", 0, "INPUT BINDINGS - PLAYER 1", {"D-Pad Up", "Z", "C-Up", "D-Pad Down"}, 1},
      {"SEGA GENESIS", 0, "INPUT BINDINGS - PLAYER 1", {"Up", "Down", "Left", "Right"}, 1},
      {"SEGA GENESIS", 1, "INPUT BINDINGS - PLAYER 1", {"Up", "Down", "Left", "Right"}, 1},
      {"GAME BOY", 0, "KEYBOARD BINDINGS - PLAYER 1", {"Up", "Down", "Left", "Right"}, 2},
      {"GAME BOY ADVANCE", 0, "KEYBOARD BINDINGS - PLAYER 1", {"Up", "Down", "Left", "Right"}, 1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::string(c.console) + " mode " + std::to_string(c.pad_mode));
    TestHost host;
    host.console(c.console);
    host.info.offer_pad_mode = host.info.offer_multitap_analog = 1;
    LauncherModel &m = host.init();
    m.settings.pad_mode[0] = c.pad_mode;
    launcher_model_open_config(&m, 0);
    UiHarness ui;
    ui.frames(m, 4);
    EXPECT_TRUE(ui.find(c.title, "text"));
    const int count = launcher_model_active_button_count(&m, 0);
    std::vector<std::string> labels = between(c.title, "Auto Map All", "text");
    ASSERT_EQ(int(labels.size()), count);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 4), c.first_row);
    std::vector<std::string> buttons = between(c.title, "Auto Map All", "button");
    EXPECT_EQ(int(buttons.size()), count * c.buttons_per_cell);
    // A mapped layout puts the first cells side by side; the automatic one keeps a column's width.
    const kui::LoggedItem *a = cell(c.first_row[0]), *b = cell(c.first_row[1]);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->min.y, b->min.y, 0.5) << "one row";
  }
}

// The pad column of a console whose store keeps pad bindings, and Auto Map over a pad.
TEST(ConfigGrids, PadColumnAndAutoMapByController) {
  InFolder here(make_temp_dir("automap_pad"));
  connect({pad(7, "Pad Seven", "0300dd")});
  TestHost host;
  host.console("SUPER NINTENDO");
  LauncherModel &m = host.init();
  launcher_model_set_source(&m, 0, 2, 7, "Pad Seven", "0300dd");
  launcher_model_open_config(&m, 0);
  UiHarness ui;
  ui.frames(m, 4);
  // The pad column shows the store's default map: SNES A is the pad's B, SNES B the pad's A.
  EXPECT_EQ(cell_text("A"), "B");
  EXPECT_EQ(cell_text("B"), "A");
  ASSERT_TRUE(click(ui, m, "Auto Map All"));
  EXPECT_TRUE(ui.find("Auto Map 1/12 - press Up on the controller", "text"));
  EXPECT_TRUE(m.capture_active && m.capture_pad);
  // The first step takes the pad's B for Up: the live map in config.ini starts with it.
  pad_button(ui, m, 7, SDL_CONTROLLER_BUTTON_B);
  char map[12][48];
  snes_gamepad_read_config_order(0, map);
  EXPECT_STREQ(map[0], "B");
  EXPECT_NE(read_text("config.ini").find("[GamepadMap]\nControls = B, DpadDown"), std::string::npos)
      << read_text("config.ini");
  // The SNES sequence runs down the columns: Up, Down, Left, Right, A...
  EXPECT_TRUE(ui.find("Auto Map 2/12 - press Down on the controller", "text"));
  key(ui, m, SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(ui.find("Auto Map All"));
  connect({});
}

// ---- Pad-profile buttons and rename modals

// What each console's store keeps of the pad's profile, read back from its file.
struct StoredPad {
  bool exists;
  std::string name;
};
StoredPad stored_pad(const std::string &store, LauncherModel &m, const char *guid) {
  char name[64] = "";
  if (store == "snes") {
    const bool exists = launcher_binds_snes_profile_exists(&m, 1) != 0;
    snes_profile_get(guid, "Name", name, sizeof name);
    return {exists, name};
  }
  const std::string file = store == "psx" ? kui_binds_psx_pad_file() : kui_binds_n64_pad_file();
  int known = 0;
  const int count = store == "psx" ? kui_psx_pad_binds_known_count(file.c_str()) : kui_n64_pad_binds_known_count(file.c_str());
  for (int i = 0; i < count; i++) {
    char g[64], n[64];
    const int ok = store == "psx" ? kui_psx_pad_binds_known_at(file.c_str(), i, g, sizeof g, n, sizeof n)
                                  : kui_n64_pad_binds_known_at(file.c_str(), i, g, sizeof g, n, sizeof n);
    if (ok && std::strcmp(g, guid) == 0) known = 1, std::snprintf(name, sizeof name, "%s", n);
  }
  return {known != 0, name};
}

TEST(PadProfiles, ButtonsAndRenameModalsReachTheStores) {
  connect({pad(7, "Pad Seven", "0300dd")});
  const struct {
    const char *console;
    const char *rename, *modal, *field, *save, *remove;
    std::string store;
  } kCases[] = {
      {"SUPER NINTENDO", "Rename", "Display name for this controller:", "snes_rename_pad", "Save Profile",
       "Delete Profile", "snes"},
      {"NINTENDO 64", "Rename Gamepad", "Display name for this gamepad:", "n64_rename_pad", "Save Profile",
       "Delete Gamepad", "n64"},
      {"PLAYSTATION", "Rename Gamepad", "Display name for this gamepad:", "rename_pad", nullptr, "Delete Gamepad",
       "psx"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.console);
    InFolder here(make_temp_dir("pad_profiles_" + c.store));
    TestHost host;
    host.console(c.console);
    LauncherModel &m = host.init();
    launcher_model_open_config(&m, 0);
    UiHarness ui;
    ui.frames(m, 4);
    // Keyboard player: the buttons stand disabled.
    ASSERT_TRUE(ui.find(c.rename, "button"));
    EXPECT_FALSE(ui.find(c.rename, "button")->enabled);
    launcher_model_set_source(&m, 0, 2, 7, "Pad Seven", "0300dd");
    ui.frames(m, 3);
    ASSERT_TRUE(ui.find(c.rename, "button")->enabled);
    if (c.save) {
      ASSERT_TRUE(click(ui, m, c.save));
      EXPECT_TRUE(stored_pad(c.store, m, "0300dd").exists) << "saved";
    }
    // The modal: the pad's name to start with, OK disabled while empty, Enter confirms.
    ASSERT_TRUE(click(ui, m, c.rename));
    ui.frames(m, 2);
    EXPECT_TRUE(ui.find(c.modal, "text"));
    ASSERT_TRUE(click(ui, m, "OK"));
    EXPECT_FALSE(ui.find(c.modal, "text")) << "OK with the pad's name closes";
    EXPECT_EQ(stored_pad(c.store, m, "0300dd").name, "Pad Seven");
    ASSERT_TRUE(click(ui, m, c.rename));
    ui.frames(m, 2);
    ASSERT_TRUE(click_item(ui, m, ui.find(c.field, "input")));
    for (int i = 0; i < 12; i++) {
      ui.key(SDL_SCANCODE_BACKSPACE, &m);
      ui.frames(m, 3);
    }
    EXPECT_FALSE(ui.find("OK", "button")->enabled) << "empty name";
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "Couch");
    ui.send(t, &m);
    ui.frames(m, 2);
    key(ui, m, SDL_SCANCODE_RETURN);
    EXPECT_EQ(stored_pad(c.store, m, "0300dd").name, "Couch");
    EXPECT_STREQ(m.pad_names[0], "Couch");
    EXPECT_FALSE(ui.find(c.modal, "text"));
    ASSERT_TRUE(click(ui, m, c.remove));
    EXPECT_FALSE(stored_pad(c.store, m, "0300dd").exists) << "deleted";
  }
  connect({});
}

// ---- PlayStation grids and their duplicate warnings

TEST(PsxGrid, AKeyBoundTwiceIsMarkedOnBothCellsAndNamedInTheirTips) {
  InFolder here(make_temp_dir("psx_grid"));
  TestHost host;
  host.console("PLAYSTATION");
  LauncherModel &m = host.init();
  launcher_model_open_config(&m, 0);
  for (int b = 0; b < 24; b++) {
    std::snprintf(m.key_labels[0][b], 32, "K%d", b);
    m.alt_key_labels[0][b][0] = 0;
  }
  std::snprintf(m.key_labels[0][0], 32, "W");        // Up
  std::snprintf(m.alt_key_labels[0][6], 32, "W");    // Cross, alternate
  UiHarness ui;
  ui.frames(m, 4);
  EXPECT_TRUE(ui.find("KEYBOARD BINDINGS - PLAYER 1", "text"));
  // Column after column: Up, Down, ... then Cross, Circle, ... then L1, L2, ...
  const std::vector<std::string> labels = between("KEYBOARD BINDINGS - PLAYER 1", "Map All Bindings", "text");
  ASSERT_GE(labels.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(labels.begin() + 1, labels.begin() + 4),
            (std::vector<std::string>{"Up", "Cross", "L1"}));
  std::vector<std::string> warned;
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.kind == "warn") warned.push_back(i.label);
  EXPECT_EQ(warned, (std::vector<std::string>{"W", "W"}));
  EXPECT_EQ(cell_text("Cross", 1), "W");
  EXPECT_EQ(cell_text("Down", 1), "-") << "an unbound alternate";
  // Hover Up's primary: the tip names Cross.
  const kui::LoggedItem *up = cell("Up");
  ui.move((up->min.x + up->max.x) / 2, (up->min.y + up->max.y) / 2, &m);
  ui.frames(m, 20);
  const kui::LoggedItem *tip = nullptr;
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.kind == "tooltip") tip = &i;
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->label, "Primary bind: W\nAlso bound to: Cross\nClick to rebind (key or mouse button), right-click to clear");
  // A click rebinds through the PSX store; the prompt names the slot.
  ASSERT_TRUE(click_item(ui, m, cell("Cross", 1)));
  EXPECT_TRUE(ui.find("Map an alternate key / mouse button to Cross (Esc cancels, Backspace unbinds)", "text"));
  key(ui, m, SDL_SCANCODE_Q);
  const char *file = kui_binds_keybinds_file(&m);
  EXPECT_EQ(kui_psx_binds_get_slot(file, 0, 6, 1), SDL_SCANCODE_Q) << "Cross's alternate";
  ASSERT_TRUE(click(ui, m, "Save Profile"));
  EXPECT_NE(read_text(file).find("[player1]"), std::string::npos);
  EXPECT_NE(read_text(file).find("cross     = X, Q\n"), std::string::npos) << read_text(file);
  EXPECT_TRUE(ui.find("Input Profile Saved!", "text"));
}

// ---- Pak card

int32_t fake_tpak(const char *rom, const char *, LauncherPakInfo *out) {
  if (!rom || !std::strstr(rom, "good")) return 0;
  LauncherTpakInfo info{};
  std::snprintf(info.cart_title, sizeof info.cart_title, "POCKET TEST");
  std::snprintf(info.save_summary, sizeof info.save_summary, "Slot A, 12 h");
  std::snprintf(info.save_id, sizeof info.save_id, "7Q");
  info.cart_color = 2;
  std::memcpy(out, &info, sizeof info);
  return 1;
}

TEST(PakCard, TheTransferPakBesideOrBelowTheCard) {
  for (float width : {1100.0f, 560.0f}) {
    SCOPED_TRACE(width);
    TestHost host;
    host.console("NINTENDO 64");
    host.info.tpak_inspect = fake_tpak;
    LauncherModel &m = host.init();
    UiHarness ui(width, 1400);
    ui.frames(m, 3);
    EXPECT_EQ(combo_value("pakkind"), "None");
    EXPECT_FALSE(ui.find("PLAYER 1 - TRANSFER PAK", "eyebrow"));
    ASSERT_TRUE(pick(ui, m, "pakkind", "Transfer Pak"));
    ui.frames(m, 2);
    EXPECT_TRUE(ui.find("PLAYER 1 - TRANSFER PAK", "eyebrow"));
    EXPECT_TRUE(ui.find("Empty", "text"));
    EXPECT_TRUE(ui.find("No cartridge", "text"));
    EXPECT_TRUE(ui.find("Insert cartridge...", "button"));
    const kui::LoggedItem *card = ui.find("PLAYER 1", "eyebrow"), *pak = ui.find("PLAYER 1 - TRANSFER PAK", "eyebrow");
    if (width > 700) {
      EXPECT_NEAR(card->min.y, pak->min.y, 1) << "side by side";
    } else {
      EXPECT_GT(pak->min.y, card->min.y + 100) << "below";
    }

    launcher_model_set_tpak_rom(&m, 0, "/games/good.gb");
    ui.frames(m, 2);
    EXPECT_TRUE(ui.find("POCKET TEST", "text"));
    const std::string summary = "Slot A, 12 h  \xC2\xB7  ID 7Q";
    bool shown = false;  // elided from the left to the card's width
    for (const kui::LoggedItem &i : kui::log_items())
      shown |= i.kind == "text" && i.label.size() >= 8 && summary.compare(summary.size() - 8, 8, i.label, i.label.size() - 8, 8) == 0;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ui.find("Default (runtime chooses)", "text"));
    ASSERT_TRUE(click(ui, m, "Use default"));
    // A cartridge the host cannot read shows its file name and no save.
    launcher_model_set_tpak_rom(&m, 0, "/games/broken.gbc");
    ui.frames(m, 2);
    EXPECT_TRUE(ui.find("broken.gbc", "text"));
    EXPECT_TRUE(ui.find("No save data", "text"));
    // Remove keeps the pak in the port.
    ASSERT_TRUE(click(ui, m, "Remove"));
    EXPECT_EQ(m.settings.tpak_rom_path[0][0], 0);
    EXPECT_EQ(launcher_model_tpak_enabled(&m, 0), 1);
    EXPECT_TRUE(ui.find("Insert cartridge...", "button"));
    ASSERT_TRUE(pick(ui, m, "pakkind", "None"));
    EXPECT_EQ(launcher_model_tpak_enabled(&m, 0), 0);
    EXPECT_FALSE(ui.find("PLAYER 1 - TRANSFER PAK", "eyebrow"));
    // The configuration view has the same picker and body.
    launcher_model_toggle_tpak(&m, 0);
    launcher_model_open_config(&m, 0);
    ui.frames(m, 3);
    EXPECT_TRUE(ui.find("CONTROLLER PAK", "eyebrow"));
    EXPECT_TRUE(ui.find("Insert cartridge...", "button"));
  }
}

// ---- Mouse, motion, camera, light gun

int32_t one_feature(void *) { return 2; }
int32_t camera_feature(void *, int32_t index, KelmLauncherCModFeature *out) {
  if (index == 0) return 0;  // a failed fetch is skipped
  out->enabled = 1;
  out->camera_bindings = 1;
  return 1;
}

TEST(ConfigRows, MouseMotionCameraAndLightGun) {
  connect({pad(8, "Gyro Pad", "0300ee", 1, 2.0f)});
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM");
  host.info.host_manages_input = 1;
  host.info.offer_mouse_source = host.info.offer_gyro = host.info.offer_zapper = 1;
  KelmLauncherCModCallbacks mods{};
  mods.feature_count = one_feature;
  mods.get_feature = camera_feature;
  host.info.mods = &mods;
  LauncherModel &m = host.init();
  launcher_model_set_mouse_source(&m, 1);
  m.settings.mouse_bind[1] = -1;
  launcher_model_open_config(&m, 0);
  UiHarness ui(1100, 2200);  // every child at once
  ui.frames(m, 4);
  EXPECT_EQ(combo_value("csrc"), "Keyboard + Mouse");
  EXPECT_TRUE(ui.find("MOUSE", "eyebrow"));
  ASSERT_TRUE(click(ui, m, "Invert X", "checkbox"));
  EXPECT_EQ(m.settings.mouse_invert_x, 1);
  EXPECT_EQ(combo_value("mbtn1"), "None");
  ASSERT_TRUE(pick(ui, m, "mbtn1", "B"));
  EXPECT_EQ(m.settings.mouse_bind[1], 5);
  EXPECT_EQ(combo_value("mbtn1"), "B");

  EXPECT_TRUE(ui.find("MOTION", "eyebrow"));
  EXPECT_TRUE(ui.find("No gyro controller detected", "text"));
  launcher_model_set_source(&m, 0, 2, 8, "Gyro Pad", "0300ee");
  m.settings.gyro_sensitivity = 1.0f;
  ui.frames(m, 2);
  EXPECT_FALSE(ui.find("MOUSE", "eyebrow")) << "a gamepad player has no mouse rows";
  EXPECT_TRUE(ui.find("Gyro Pad", "text"));
  EXPECT_TRUE(ui.find("Output -256 / 1536   Sensor +2.00 rad/s", "text"));
  connect({pad(8, "Gyro Pad", "0300ee", 0, 0)});
  ui.frames(m, 2);
  EXPECT_TRUE(ui.find("Selected controller has no gyro sensor", "text"));

  EXPECT_TRUE(ui.find("3D CAMERA", "eyebrow"));
  const std::vector<std::string> camera = between("3D CAMERA", "Reset Camera Bindings", "text");
  ASSERT_EQ(camera.size(), 25u) << "the note, then 12 actions and 12 defaults";
  EXPECT_EQ(camera[1], "Look up");
  EXPECT_EQ(camera[2], "Right stick up");
  EXPECT_EQ(camera[24], "-");
  ASSERT_TRUE(click_item(ui, m, cell("Zoom in")));
  EXPECT_TRUE(m.camera_capture_active);
  EXPECT_EQ(m.camera_capture_index, 6);
  EXPECT_EQ(cell_text("Zoom in"), "[ press a key... ]");
  key(ui, m, SDL_SCANCODE_ESCAPE);

  EXPECT_TRUE(ui.find("ZAPPER (LIGHT GUN)", "text"));
  const int before = m.zapper_mouse_on;
  ASSERT_TRUE(click(ui, m, "Mouse acts as the Zapper", "checkbox"));
  EXPECT_NE(m.zapper_mouse_on, before);

  // hide_bindings: the grid, the light gun and the shortcuts go too.
  m.offers.hide_bindings = 1;
  ui.frames(m, 2);
  EXPECT_FALSE(ui.find("INPUT BINDINGS - PLAYER 1", "text"));
  EXPECT_FALSE(ui.find("ZAPPER (LIGHT GUN)", "text"));
  EXPECT_TRUE(ui.find("3D CAMERA", "eyebrow"));
  connect({});
}

// ---- The Assist Tools page

TEST(AssistPage, ItsBlocksFollowTheDescriptor) {
  static const char *const kLabels[] = {"Turbo", "Slow motion"};
  // The descriptor's default lists hold eight entries, whatever the shortcut count.
  static const int32_t kKeys[8] = {SDL_SCANCODE_F1, SDL_SCANCODE_F2};
  static const int32_t kPads[8] = {5, 1000 + 3};
  const struct {
    const char *console;
    int assist, manages, ff_min, ff_max, source;  // source of player 1 (2: a gamepad not connected)
    bool speed, table, pad_column, chord_hint;
    const char *hint;
  } kCases[] = {
      {"NINTENDO ENTERTAINMENT SYSTEM", 1, 1, 2, 8, 1, true, true, true, false, nullptr},
      {"NINTENDO ENTERTAINMENT SYSTEM", 1, 0, 4, 4, 1, false, false, false, false, nullptr},
      {"PLAYSTATION", 0, 1, 2, 8, 2, true, true, false, false, "Controller shortcuts hidden: Player 1's gamepad is not connected."},
      {"PLAYSTATION", 0, 1, 2, 8, 1, true, true, false, false,
       "Controller shortcuts hidden: set Player 1's input source to a gamepad."},
      {"PLAYSTATION", 0, 1, 2, 8, 3, true, true, true, true, nullptr},  // 3: a connected gamepad
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::string(c.console) + " case " + std::to_string(&c - kCases));
    connect({pad(4, "Pad Four", "0300ff")});
    TestHost host;
    host.console(c.console);
    host.info.offer_assist_tools = c.assist;
    host.info.host_manages_input = c.manages;
    host.info.fast_forward_min = c.ff_min;
    host.info.fast_forward_max = c.ff_max;
    host.info.hotkey_labels = kLabels;
    host.info.hotkey_count = 2;
    host.info.hotkey_default_keys = kKeys;
    host.info.hotkey_default_pads = kPads;
    LauncherModel &m = host.init();
    if (c.source == 3) launcher_model_set_source(&m, 0, 2, 4, "Pad Four", "0300ff");
    else if (c.source == 2) launcher_model_set_source(&m, 0, 2, 9, "Gone", "0300ab");
    else launcher_model_set_source(&m, 0, 1, 0, nullptr, nullptr);
    m.settings.hotkey_keys[0] = SDL_SCANCODE_F5;
    m.settings.hotkey_pads[0] = 5;
    m.settings.hotkey_pads[1] = 1003;
    launcher_model_set_view(&m, LAUNCHER_VIEW_ASSIST);
    UiHarness ui;
    ui.frames(m, 4);
    EXPECT_TRUE(ui.find("ASSIST TOOLS / CHEATS", "eyebrow"));
    EXPECT_EQ(ui.find("FAST-FORWARD SPEED", "text") != nullptr, c.speed);
    EXPECT_EQ(ui.find(c.assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS", "text") != nullptr, c.table);
    EXPECT_EQ(between("Turbo", "Slow motion", "button").size(), !c.table ? 0u : c.pad_column ? 2u : 1u) << "the Controller column";
    EXPECT_EQ(ui.find("Single-button shortcuts fire with Select held; capture two buttons together for a chord without "
                      "Select.",
                      "text") != nullptr,
              c.chord_hint);
    if (c.hint) {
      EXPECT_TRUE(ui.find(c.hint, "text"));
    }
    if (c.pad_column) {
      // A single button is held with Back (the Select of the PlayStation's shortcuts).
      const std::string single = std::strcmp(c.console, "PLAYSTATION") == 0 ? "Back + Back" : "Back";
      EXPECT_EQ(cell_text("Turbo", 1), single);
      EXPECT_EQ(cell_text("Slow motion", 1), "A + B") << "a chord is shown as it is";
    }
    ASSERT_TRUE(click(ui, m, "Enable Assist Tools / Cheats", "checkbox"));
    EXPECT_EQ(m.settings.assist_enabled, 1);
    if (!c.table) continue;
    ASSERT_TRUE(click_item(ui, m, cell("Slow motion", 0)));
    EXPECT_EQ(cell_text("Slow motion", 0), "[ press a key... ]");
    EXPECT_TRUE(ui.find("Listening... (Esc cancels, Backspace unbinds)", "text"));
    key(ui, m, SDL_SCANCODE_F9);
    EXPECT_EQ(m.settings.hotkey_keys[1], SDL_SCANCODE_F9);
    ASSERT_TRUE(click(ui, m, c.assist ? "Reset Assist Controls" : "Reset Host Shortcuts"));
    EXPECT_EQ(m.settings.hotkey_keys[0], SDL_SCANCODE_F1);
    EXPECT_EQ(m.settings.hotkey_keys[1], SDL_SCANCODE_F2);
    EXPECT_EQ(m.settings.hotkey_pads[1], 1003);
  }
  connect({});
}

}  // namespace
