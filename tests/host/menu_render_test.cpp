// The named themes with their exact colours, and the Dear ImGui renderer on a headless context:
// window rectangles of both layouts, backdrop strength, status countdown, value texts, and mouse
// clicks on a range row and its "+" button.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/menu_items.h"
#include "host/menu_render.h"
#include "ui/themes.h"

// ---- Themes

namespace {

struct ThemeCase {
  const char *id;
  float c[13][3];
  int scanlines;
};

// Colour columns: background, surface, panel, panel_hover, control, control_hover, border, accent,
// accent_active, on_accent, accent_text, text, text_dim.
const ThemeCase THEMES[] = {
    {"default",
     {{0.039f, 0.051f, 0.086f}, {0.071f, 0.090f, 0.145f}, {0.078f, 0.102f, 0.157f}, {0.125f, 0.165f, 0.243f},
      {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f}, {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.000f},
      {0.431f, 0.247f, 0.812f}, {1, 1, 1}, {0.604f, 0.361f, 1.000f}, {0.925f, 0.933f, 0.965f}, {0.529f, 0.565f, 0.659f}},
     1},
    {"ps",
     {{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f}, {0.110f, 0.153f, 0.251f},
      {0.086f, 0.114f, 0.180f}, {0.129f, 0.176f, 0.271f}, {0.157f, 0.196f, 0.282f}, {0.180f, 0.490f, 1.000f},
      {0.102f, 0.353f, 0.839f}, {1, 1, 1}, {0.180f, 0.490f, 1.000f}, {0.910f, 0.925f, 0.961f}, {0.494f, 0.541f, 0.639f}},
     0},
    {"gba",
     {{0.047f, 0.043f, 0.090f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f}, {0.145f, 0.133f, 0.247f},
      {0.118f, 0.110f, 0.200f}, {0.161f, 0.149f, 0.271f}, {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f},
      {0.325f, 0.290f, 0.741f}, {1, 1, 1}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f}, {0.525f, 0.510f, 0.647f}},
     0},
    {"gbc",
     {{0.055f, 0.039f, 0.063f}, {0.090f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f}, {0.157f, 0.106f, 0.176f},
      {0.129f, 0.090f, 0.145f}, {0.180f, 0.125f, 0.204f}, {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f},
      {0.643f, 0.157f, 0.451f}, {1, 1, 1}, {0.604f, 0.361f, 1.000f}, {0.937f, 0.918f, 0.945f}, {0.596f, 0.541f, 0.620f}},
     0},
    {"gb",
     {{0.043f, 0.055f, 0.031f}, {0.071f, 0.090f, 0.051f}, {0.082f, 0.102f, 0.059f}, {0.122f, 0.153f, 0.086f},
      {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f}, {0.180f, 0.220f, 0.125f}, {0.545f, 0.675f, 0.059f},
      {0.376f, 0.510f, 0.098f}, {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.000f}, {0.914f, 0.929f, 0.878f},
      {0.545f, 0.573f, 0.475f}},
     0},
    {"ge",
     {{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f}, {0.106f, 0.153f, 0.235f},
      {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f}, {0.149f, 0.204f, 0.298f}, {0.090f, 0.635f, 0.902f},
      {0.055f, 0.451f, 0.702f}, {1, 1, 1}, {0.090f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f}, {0.498f, 0.545f, 0.643f}},
     1},
    {"n64",
     {{0.075f, 0.078f, 0.086f}, {0.106f, 0.110f, 0.122f}, {0.098f, 0.102f, 0.114f}, {0.145f, 0.153f, 0.169f},
      {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f}, {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f},
      {0.686f, 0.145f, 0.114f}, {1, 1, 1}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f}, {0.541f, 0.557f, 0.596f}},
     0},
    {"nes",
     {{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f}, {0.149f, 0.161f, 0.180f},
      {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f}, {0.200f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f},
      {0.659f, 0.118f, 0.090f}, {1, 1, 1}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f}, {0.541f, 0.557f, 0.588f}},
     1},
    {"nds",
     {{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f}, {0.114f, 0.133f, 0.157f},
      {0.094f, 0.110f, 0.129f}, {0.133f, 0.165f, 0.192f}, {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f},
      {0.047f, 0.553f, 0.667f}, {0.020f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
      {0.557f, 0.596f, 0.639f}},
     0},
};

const ThemeCase &theme_case(const char *name) {
  for (const ThemeCase &t : THEMES)
    if (std::strcmp(t.id, name) == 0) return t;
  return THEMES[0];
}

void expect_theme(const LauncherTheme &th, const ThemeCase &want) {
  const LauncherThemeColor *got[13] = {&th.background, &th.surface, &th.panel, &th.panel_hover, &th.control,
                                       &th.control_hover, &th.border, &th.accent, &th.accent_active,
                                       &th.on_accent, &th.accent_text, &th.text, &th.text_dim};
  for (int i = 0; i < 13; i++) {
    EXPECT_FLOAT_EQ(got[i]->r, want.c[i][0]) << "colour " << i;
    EXPECT_FLOAT_EQ(got[i]->g, want.c[i][1]) << "colour " << i;
    EXPECT_FLOAT_EQ(got[i]->b, want.c[i][2]) << "colour " << i;
    EXPECT_EQ(got[i]->a, 1.0f);
  }
  EXPECT_EQ(th.crt_scanlines, want.scanlines);
}

}  // namespace

TEST(Themes, IdsPickThemesByTheirFirstCharacters) {
  struct IdCase {
    const char *id, *theme;
  } ids[] = {
      {nullptr, "default"}, {"", "default"},  {"NES", "nes"},   {"nes", "nes"},     {"nes2", "nes"},
      {"NesXYZ", "nes"},    {"ne", "default"}, {"n6", "default"}, {"n64", "n64"},   {"N64DD", "n64"},
      {"nds", "nds"},       {"nD", "default"}, {"psx", "ps"},   {"PS", "ps"},       {"p", "default"},
      {"gba", "gba"},       {"gbc", "gbc"},   {"GB", "gb"},     {"gbx", "gb"},      {"genesis", "ge"},
      {"g", "default"},     {"snes", "default"}, {"nx", "default"},
  };
  for (const IdCase &c : ids) {
    SCOPED_TRACE(c.id ? c.id : "(null)");
    LauncherTheme out = {};
    LauncherTheme th = launcher_theme_by_name(&out, c.id);
    EXPECT_EQ(std::memcmp(&th, &out, sizeof th), 0);
    expect_theme(th, theme_case(c.theme));
  }
}

TEST(Themes, SharedColoursAndMetricsAreTheSameInEveryTheme) {
  for (const ThemeCase &t : THEMES) {
    SCOPED_TRACE(t.id);
    LauncherTheme th = launcher_theme_by_name(nullptr, t.id);
    expect_theme(th, t);
    EXPECT_FLOAT_EQ(th.success.r, 0.275f);
    EXPECT_FLOAT_EQ(th.success.g, 0.890f);
    EXPECT_FLOAT_EQ(th.success.b, 0.608f);
    EXPECT_FLOAT_EQ(th.warning.r, 0.961f);
    EXPECT_FLOAT_EQ(th.warning.g, 0.698f);
    EXPECT_FLOAT_EQ(th.warning.b, 0.235f);
    EXPECT_FLOAT_EQ(th.info.r, 0.220f);
    EXPECT_FLOAT_EQ(th.info.g, 0.882f);
    EXPECT_FLOAT_EQ(th.info.b, 0.902f);
    EXPECT_EQ(th.success.a, 1.0f);
    EXPECT_EQ(th.shadow.r + th.shadow.g + th.shadow.b, 0.0f);
    EXPECT_FLOAT_EQ(th.shadow.a, 0.18f);
    const float metrics[11] = {th.space_xs, th.space_s, th.space_m, th.space_l, th.radius_s, th.radius_l,
                               th.row_height, th.font_size, th.large_size, th.small_size, th.thin_size};
    const float want[11] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
    for (int i = 0; i < 11; i++) EXPECT_EQ(metrics[i], want[i]) << "metric " << i;
  }
}

// ---- The renderer on a headless Dear ImGui context

namespace {

struct Host {
  std::map<std::string, int> values;
  std::vector<std::string> calls;
};
int get_value(void *u, const KelmRuntimeUiItem *it, int *v) {
  auto &m = static_cast<Host *>(u)->values;
  auto f = m.find(it->key);
  if (f == m.end()) return 0;
  *v = f->second;
  return 1;
}
int set_value(void *u, const KelmRuntimeUiItem *it, int v) {
  static_cast<Host *>(u)->values[it->key] = v;
  static_cast<Host *>(u)->calls.push_back(std::string("set ") + it->key + "=" + std::to_string(v));
  return 1;
}
int run_action(void *u, const KelmRuntimeUiItem *it) {
  static_cast<Host *>(u)->calls.push_back(std::string("run ") + it->key);
  return 1;
}

class MenuRender : public ::testing::Test {
 protected:
  Host host;
  KelmRuntimeUi *ui = nullptr;

  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.DeltaTime = 1.0f / 60;
    host.values = {{"display.fullscreen", 0}, {"display.window_scale", 3}, {"graphics.integer_scale", 1},
                   {"audio.volume", 50}, {"audio.enabled", 1}};
    KelmRuntimeUiStandardSpec s = {};
    s.mask = 0x1C33;
    s.base.user = &host;
    s.base.get_value = get_value;
    s.base.set_value = set_value;
    s.base.run_action = run_action;
    s.base.console = "nes";
    s.base.title = "Stratovane II";
    s.base.subtitle = "NES";
    ui = kelm_runtime_ui_create_standard(&s);
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override {
    kelm_runtime_ui_destroy(ui);
    ImGui::DestroyContext();
  }

  void frame(float w, float h) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(w, h);
    ImGui::NewFrame();
    kelm_runtime_ui_render_imgui(ui);
    ImGui::Render();
  }

  // A press and release of the left button at (x, y), one frame each, then one idle frame.
  void click(float w, float h, float x, float y) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = true;
    frame(w, h);
    io.MouseDown[0] = false;
    frame(w, h);
  }

  ImGuiWindow *window_named(const char *part) {
    ImGuiContext &g = *ImGui::GetCurrentContext();
    for (ImGuiWindow *win : g.Windows)
      if (std::strstr(win->Name, part) && win->Active) return win;
    return nullptr;
  }
};

}  // namespace

TEST_F(MenuRender, DesktopWindowRectanglesAndColumnForms) {
  struct LayoutCase {
    float w, h;
    float win_w, win_h;
    bool two_columns;
  } cases[] = {
      {1280, 720, 780, 672, true},
      {600, 400, 552, 352, false},
      {1920, 1080, 780, 680, true},
      {687, 500, 639, 452, false},  // one pixel under the two-column threshold
      {688, 500, 640, 452, true},
  };
  kelm_runtime_ui_open(ui);
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    frame(c.w, c.h);
    frame(c.w, c.h);
    ImGuiWindow *win = window_named("##kelm-runtime-ui");
    ASSERT_NE(win, nullptr);
    EXPECT_FLOAT_EQ(win->Size.x, c.win_w);
    EXPECT_FLOAT_EQ(win->Size.y, c.win_h);
    EXPECT_FLOAT_EQ(win->Pos.x, (c.w - c.win_w) / 2);
    EXPECT_FLOAT_EQ(win->Pos.y, (c.h - c.win_h) / 2);
    ImGuiWindow *sections = window_named("##sections"), *items = window_named("##items");
    ImGuiWindow *content = window_named("##content");
    EXPECT_EQ(sections != nullptr, c.two_columns);
    EXPECT_EQ(items != nullptr, c.two_columns);
    EXPECT_EQ(content != nullptr, !c.two_columns);
    if (sections) {
      EXPECT_FLOAT_EQ(sections->Size.x, 190);
      EXPECT_FLOAT_EQ(sections->Pos.x, win->Pos.x + 24) << "window padding space_l";
      EXPECT_FLOAT_EQ(items->Pos.x, sections->Pos.x + 190 + 8) << "item spacing space_s";
      EXPECT_FLOAT_EQ(items->Pos.x + items->Size.x, win->Pos.x + win->Size.x - 24);
    }
  }
}

TEST_F(MenuRender, TouchLayoutScalesRowsAndFillsTheDisplay) {
  ui->spec.layout_flags = 1;
  kelm_runtime_ui_open(ui);
  frame(1280, 720);
  frame(1280, 720);
  ImGuiWindow *win = window_named("##kelm-runtime-ui");
  ASSERT_NE(win, nullptr);
  // margin max(20, 0.025 * 720) = 20; 1240 is at least the 900 threshold.
  EXPECT_FLOAT_EQ(win->Size.x, 1240);
  EXPECT_FLOAT_EQ(win->Size.y, 680);
  ImGuiWindow *sections = window_named("##sections");
  ASSERT_NE(sections, nullptr);
  EXPECT_FLOAT_EQ(sections->Size.x, 280) << "min(520, max(280, 0.2 * 1240))";
  // r = max(92, 0.085 * 720) = 92; space_l becomes 24 * 92 / 44.
  EXPECT_NEAR(sections->Pos.x - win->Pos.x, 24 * 92.0f / 44, 1.0f) << "Dear ImGui snaps to whole pixels";
}

TEST_F(MenuRender, BackdropStrengthFollowsTheDim) {
  struct DimCase {
    float dim;
    int alpha;  // -1: no backdrop drawn at all
  } dims[] = {{0.0f, -1}, {1.0f, 255}, {150.0f / 255, 150}, {0.5f, 128}};
  kelm_runtime_ui_open(ui);
  for (const DimCase &d : dims) {
    kelm_runtime_ui_set_backdrop(ui, d.dim, 1.0f);
    frame(800, 600);
    ImDrawList *bg = ImGui::GetBackgroundDrawList();
    int alpha = -1;
    for (const ImDrawVert &v : bg->VtxBuffer)
      if ((v.col & 0x00FFFFFFu) == 0) alpha = (int)(v.col >> IM_COL32_A_SHIFT);
    EXPECT_EQ(alpha, d.alpha) << "dim " << d.dim;
  }
}

TEST_F(MenuRender, StatusShowsFor90DrawnFramesAndWaitsWhileClosed) {
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_RIGHT, 1, 0);  // fullscreen 0 -> 1
  EXPECT_EQ(host.values["display.fullscreen"], 1);
  EXPECT_EQ(ui->status_frames, 90);
  for (int i = 0; i < 40; i++) frame(1280, 720);
  EXPECT_EQ(ui->status_frames, 50);
  ui->open = 0;  // closed without the close operation, so the status stays
  for (int i = 0; i < 40; i++) frame(1280, 720);
  EXPECT_EQ(ui->status_frames, 50) << "no countdown while closed";
  ui->open = 1;
  for (int i = 0; i < 60; i++) frame(1280, 720);
  EXPECT_EQ(ui->status_frames, 0);
}

TEST_F(MenuRender, ValueTextsOfEveryKind) {
  static const char *const names[] = {"x", "y", "z"};
  static const int32_t values[] = {5, 6, 7};
  KelmRuntimeUiItem rows[7] = {};
  const char *keys[7] = {"t", "r", "c", "cl", "a", "input.gyro_sensitivity", "missing"};
  uint32_t kinds[7] = {0, 1, 2, 2, 3, 1, 0};
  for (int i = 0; i < 7; i++) {
    rows[i].key = keys[i];
    rows[i].kind = kinds[i];
    rows[i].min = 0;
    rows[i].max = 2;
  }
  rows[2].choices = names;
  rows[3].choices = names;
  rows[3].choice_count = 3;
  rows[3].choice_values = values;
  struct Case {
    int row, value;
    const char *text;
  } cases[] = {
      {0, 1, "On"}, {0, 0, "Off"}, {1, 42, "42"}, {1, -3, "-3"}, {2, 1, "y"}, {2, 3, "Unavailable"},
      {2, -1, "Unavailable"}, {3, 7, "z"}, {3, 1, "Unavailable"}, {4, 0, "OPEN"}, {5, 125, "1.25x"},
      {6, -999, "Unavailable"},
  };
  for (const Case &c : cases) {
    if (c.value != -999) host.values[keys[c.row]] = c.value;
    char out[128];
    kelm_runtime_ui_value_text(ui, &rows[c.row], out, sizeof out);
    EXPECT_STREQ(out, c.text) << keys[c.row] << " = " << c.value;
  }
}

TEST_F(MenuRender, ClickOnARangeRowMovesTheCursorAndPlusStepsIt) {
  const float W = 1280, H = 720;
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 2);  // Audio: audio.enabled, audio.volume
  ImGuiIO &io = ImGui::GetIO();
  io.MousePos = ImVec2(-1, -1);
  frame(W, H);
  frame(W, H);
  ImGuiWindow *items = window_named("##items");
  ASSERT_NE(items, nullptr);
  // Find the volume row by hovering down the middle of the list (a hover moves the cursor).
  float mid_x = (items->WorkRect.Min.x + items->WorkRect.Max.x) / 2, top = -1, bottom = -1;
  for (float y = items->Pos.y; y < items->Pos.y + items->Size.y; y += 1) {
    io.MousePos = ImVec2(mid_x, y);
    ui->entry = 99;
    frame(W, H);
    if (ui->entry == 1 && top < 0) top = y;
    if (ui->entry == 1) bottom = y;
  }
  ASSERT_GT(top, 0);
  // Row height plus space_s for the help line; Dear ImGui widens a selectable's hit area by the item
  // spacing (half above, half below).
  EXPECT_NEAR(bottom - top + 1, 44 + 8 + 8, 1);
  float cy = (top + bottom) / 2;
  io.MousePos = ImVec2(-1, -1);
  ui->entry = 1;
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_UP, 1, 0);
  frame(W, H);
  ASSERT_EQ(ui->entry, 0u);
  host.calls.clear();
  click(W, H, mid_x, cy);
  EXPECT_EQ(ui->entry, 1u);
  EXPECT_TRUE(host.calls.empty()) << "a click on a range row only moves the cursor";
  // "+" sits space_s from the row's right edge, 38 wide; "-" 6 further left.
  float right = items->WorkRect.Max.x;
  click(W, H, right - 8 - 19, cy);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"set audio.volume=55"}));
  click(W, H, right - 8 - 38 - 6 - 19, cy);
  EXPECT_EQ(host.values["audio.volume"], 50);
  // A click on a toggle row changes it.
  host.calls.clear();
  click(W, H, mid_x, top - 20);
  EXPECT_EQ(ui->entry, 0u);
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(MenuRender, ARestingPointerLeavesTheArrowKeysTheirSelection) {
  const float W = 1280, H = 720;
  kelm_runtime_ui_open(ui);
  ImGuiIO &io = ImGui::GetIO();
  io.MousePos = ImVec2(-1, -1);
  frame(W, H);
  ImGuiWindow *sections = window_named("##sections");
  ASSERT_NE(sections, nullptr);
  // The pointer comes to rest on the first section: moving there selects it.
  const float x = sections->Pos.x + 40, y = sections->WorkRect.Min.y + 10;
  ui->section = 2;
  io.MousePos = ImVec2(x, y);
  frame(W, H);
  EXPECT_EQ(ui->section, 0u) << "a moving pointer selects what it reaches";
  for (int i = 0; i < 3; i++) frame(W, H);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_DOWN, 1, 0);
  for (int i = 0; i < 5; i++) frame(W, H);
  EXPECT_EQ(ui->section, 1u) << "Down is not taken back by the resting pointer";
  // The same for a row of a section's page.
  kelm_runtime_ui_enter_section(ui, 2);  // Audio: audio.enabled, audio.volume
  frame(W, H);
  ImGuiWindow *items = window_named("##items");
  ASSERT_NE(items, nullptr);
  io.MousePos = ImVec2((items->WorkRect.Min.x + items->WorkRect.Max.x) / 2, items->WorkRect.Min.y + 60);
  frame(W, H);
  const uint64_t rested = ui->entry;
  for (int i = 0; i < 3; i++) frame(W, H);
  kelm_runtime_ui_handle_input(ui, rested == 0 ? KELM_UI_IN_DOWN : KELM_UI_IN_UP, 1, 0);
  for (int i = 0; i < 5; i++) frame(W, H);
  EXPECT_NE(ui->entry, rested);
}

TEST_F(MenuRender, TheFooterNeverPushesResumePastTheCard) {
  kelm_runtime_ui_open(ui);
  // The window at scale 3 and at scale 2 (a narrow card), with no status, the close-game status and
  // a long one.
  for (ImVec2 display : {ImVec2(768, 720), ImVec2(512, 480), ImVec2(1280, 720)}) {
    for (const char *status : {"", "Press again to quit", "A status line long enough to leave no room for a hint"}) {
      SCOPED_TRACE(testing::Message() << display.x << "x" << display.y << " \"" << status << "\"");
      ui->status_frames = 0;
      if (status[0]) kelm_runtime_ui_set_status(ui, status);
      frame(display.x, display.y);
      frame(display.x, display.y);
      ImGuiWindow *win = window_named("##kelm-runtime-ui");
      ASSERT_NE(win, nullptr);
      // What the footer drew reaches at most the content edge (the window less its padding of 24).
      EXPECT_LE(win->ContentSize.x, win->Size.x - 2 * 24 + 0.5f);
    }
  }
}

namespace {

// Vertices of one colour in a window's draw list: four per glyph of a text in that colour, and the
// corners of a filled row background.
std::vector<ImVec2> vertices_of(const ImGuiWindow *win, ImU32 colour) {
  std::vector<ImVec2> out;
  for (const ImDrawVert &v : win->DrawList->VtxBuffer)
    if (v.col == colour) out.push_back(v.pos);
  return out;
}

ImU32 theme_u32(const LauncherThemeColor &c) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a)); }

}  // namespace

// A help text longer than the row wraps inside it, every character drawn within the visible
// card, on the narrow card of a window at scale 2 and on the wide one.
TEST_F(MenuRender, AHelpTextWrapsWithinItsRow) {
  const char *help = "Bindings are kept in config.ini ([Keyboard.Shortcuts], [Gamepad.Shortcuts]). Like pressing "
                     "Reset on the console: back to the title screen.";
  const KelmRuntimeUiItem items[] = {
      {"help.long", "Controls", "Shortcut", help, KELM_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr, nullptr}};
  host.values["help.long"] = 1;
  KelmRuntimeUiSpec s = ui->spec;
  s.items = items;
  s.item_count = 1;
  KelmRuntimeUi *menu = kelm_runtime_ui_create(&s);
  ASSERT_NE(menu, nullptr);
  std::swap(ui, menu);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  size_t glyphs = 0;
  for (const char *c = help; *c; c++) glyphs += *c != ' ';
  const LauncherTheme th = launcher_theme_by_name(nullptr, "nes");
  for (ImVec2 display : {ImVec2(512, 480), ImVec2(1280, 720)}) {
    SCOPED_TRACE(testing::Message() << display.x << "x" << display.y);
    for (int i = 0; i < 3; i++) frame(display.x, display.y);
    ImGuiWindow *list = window_named(display.x < 700 ? "##content" : "##items");
    ASSERT_NE(list, nullptr);
    const std::vector<ImVec2> v = vertices_of(list, theme_u32(th.text_dim));
    EXPECT_EQ(v.size(), 4 * glyphs) << "every character of the help is drawn";
    for (const ImVec2 &p : v) {
      EXPECT_GE(p.x, list->InnerClipRect.Min.x - 0.5f);
      EXPECT_LE(p.x, list->InnerClipRect.Max.x + 0.5f);
      EXPECT_LE(p.y, list->InnerClipRect.Max.y + 0.5f);
    }
  }
  std::swap(ui, menu);
  kelm_runtime_ui_destroy(menu);
}

// Down through a list taller than the card: the row the keys select is always whole in view.
TEST_F(MenuRender, TheRowTheKeysSelectIsWhollyInView) {
  std::vector<std::string> keys;
  for (int i = 0; i < 14; i++) keys.push_back("rows." + std::to_string(i));
  std::vector<KelmRuntimeUiItem> items;
  for (const std::string &k : keys) {
    items.push_back({k.c_str(), "System", "Reset game", "Like pressing Reset on the console: back to the title screen.",
                     KELM_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr, nullptr});
    host.values[k] = 0;
  }
  KelmRuntimeUiSpec s = ui->spec;
  s.items = items.data();
  s.item_count = items.size();
  KelmRuntimeUi *menu = kelm_runtime_ui_create(&s);
  ASSERT_NE(menu, nullptr);
  std::swap(ui, menu);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  const LauncherTheme th = launcher_theme_by_name(nullptr, "nes");
  const ImVec2 d(512, 480);  // the window at scale 2
  frame(d.x, d.y);
  for (size_t row = 0; row < items.size(); row++) {
    SCOPED_TRACE(row);
    if (row) kelm_runtime_ui_handle_input(ui, KELM_UI_IN_DOWN, 1, 0);
    for (int i = 0; i < 3; i++) frame(d.x, d.y);
    ASSERT_EQ(ui->entry, row);
    ImGuiWindow *list = window_named("##content");
    ASSERT_NE(list, nullptr);
    const std::vector<ImVec2> v = vertices_of(list, theme_u32(th.control_hover));
    ASSERT_EQ(v.size(), 4u) << "the selected row's background";
    for (const ImVec2 &p : v) {
      EXPECT_GE(p.y, list->InnerClipRect.Min.y - 0.5f);
      EXPECT_LE(p.y, list->InnerClipRect.Max.y + 0.5f);
    }
  }
  std::swap(ui, menu);
  kelm_runtime_ui_destroy(menu);
}

TEST_F(MenuRender, NothingWithoutAContextOrWithAnEmptyDisplay) {
  kelm_runtime_ui_open(ui);
  ImGuiContext *ctx = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(nullptr);
  kelm_runtime_ui_render_imgui(ui);  // must not touch a missing context
  ImGui::SetCurrentContext(ctx);
  kelm_runtime_ui_set_status(ui, "x");
  frame(0, 0);
  EXPECT_EQ(ui->status_frames, 180) << "nothing drawn, nothing counted";
  kelm_runtime_ui_render_imgui(nullptr);
}

TEST_F(MenuRender, ToastShowsAtTheTopWhileTheMenuIsClosed) {
  kelm_runtime_ui_set_toast(ui, "DISK 1 SIDE A", "Inserted");
  frame(1280, 720);
  frame(1280, 720);
  EXPECT_EQ(window_named("##kelm-runtime-ui-toast") != nullptr, true);
  ImGuiWindow *toast = window_named("##kelm-runtime-ui-toast");
  EXPECT_FLOAT_EQ(toast->Pos.y, 24);
  EXPECT_NEAR(toast->Pos.x + toast->Size.x / 2, 640, 0.5f);
  kelm_runtime_ui_set_toast(ui, "", "");
  frame(1280, 720);
  EXPECT_EQ(window_named("##kelm-runtime-ui-toast"), nullptr);
}

// ---- The software renderer

namespace {

struct Buffer {
  int w, h;
  std::vector<uint32_t> px;
  Buffer(int width, int height, uint32_t fill = 0xFFFFFFFF) : w(width), h(height), px((size_t)width * height, fill) {}
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
  // The w x h block at (x, y), for comparing glyphs.
  std::vector<uint32_t> block(int x, int y, int bw, int bh) const {
    std::vector<uint32_t> out;
    for (int j = 0; j < bh; j++)
      for (int i = 0; i < bw; i++) out.push_back(at(x + i, y + j));
    return out;
  }
};

uint32_t rgb(float r, float g, float b) {
  return 0xFF000000u | (uint32_t)(r * 255 + 0.5f) << 16 | (uint32_t)(g * 255 + 0.5f) << 8 | (uint32_t)(b * 255 + 0.5f);
}

}  // namespace

TEST_F(MenuRender, SoftwareRendererRefusesBadBuffersAndDrawsNothingClosed) {
  Buffer b(320, 240);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_render_argb8888(ui, b.px.data(), 320, 240, 320 * 4 - 4);
  kelm_runtime_ui_render_argb8888(ui, nullptr, 320, 240, 320 * 4);
  kelm_runtime_ui_render_argb8888(ui, b.px.data(), 0, 240, 320 * 4);
  kelm_runtime_ui_render_argb8888(nullptr, b.px.data(), 320, 240, 320 * 4);
  kelm_runtime_ui_close(ui);
  kelm_runtime_ui_render_argb8888(ui, b.px.data(), 320, 240, 320 * 4);
  EXPECT_EQ(b.px, Buffer(320, 240).px) << "nothing drawn";
}

TEST_F(MenuRender, SoftwareRendererBackdropAndPanel) {
  struct Case {
    int w, h, k;
    float dim;
    uint32_t backdrop;  // white under the darkening
  } cases[] = {
      {320, 240, 1, 150.0f / 255, 0xFF7D7D7D},  // alpha 130
      {320, 240, 1, 1.0f, 0xFF222222},          // alpha min(255, 221): 255 * 34 / 255
      {640, 480, 2, 0.0f, 0xFFFFFFFF},
  };
  kelm_runtime_ui_open(ui);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " dim " << c.dim);
    Buffer b(c.w, c.h);
    kelm_runtime_ui_set_backdrop(ui, c.dim, 1.0f);
    kelm_runtime_ui_render_argb8888(ui, b.px.data(), c.w, c.h, c.w * 4);
    const int pw = std::min(244 * c.k, c.w - 12 * c.k), x0 = (c.w - pw) / 2;
    EXPECT_EQ(b.at(0, 0), c.backdrop);
    EXPECT_EQ(b.at(x0 - 1, c.h / 2), c.backdrop);
    EXPECT_EQ(b.at(x0, c.h / 2), 0xFFE43127u) << "the nes accent outline";
    EXPECT_EQ(b.at(x0 + pw - 1, c.h / 2), 0xFFE43127u);
    EXPECT_EQ(b.at(c.w / 2, 6 * c.k - 1), c.backdrop);
    EXPECT_EQ(b.at(c.w / 2, 6 * c.k), 0xFFE43127u);
    EXPECT_EQ(b.at(c.w / 2, c.h - 6 * c.k - 1), 0xFFE43127u);
    EXPECT_EQ(b.at(c.w / 2, c.h - 6 * c.k), c.backdrop);
  }
  // The selected row is filled in the theme's selected-row colour: the section list, then a page.
  kelm_runtime_ui_set_backdrop(ui, 150.0f / 255, 1.0f);
  for (int in_section : {0, 1}) {
    if (in_section) kelm_runtime_ui_enter_section(ui, 0);
    Buffer rows(320, 240);
    kelm_runtime_ui_render_argb8888(ui, rows.px.data(), 320, 240, 320 * 4);
    EXPECT_EQ(rows.at(41, 31), 0xFF2C2F36u) << "first row, section list " << !in_section;
    EXPECT_NE(rows.at(41, 41), 0xFF2C2F36u) << "second row not selected";
  }
  // A status set by a change counts down once per drawn frame here too.
  kelm_runtime_ui_set_status(ui, "Saved");
  Buffer b(320, 240);
  kelm_runtime_ui_render_argb8888(ui, b.px.data(), 320, 240, 320 * 4);
  EXPECT_EQ(ui->status_frames, 179);
}

TEST_F(MenuRender, SoftwareToastAndFont) {
  auto toast = [&](const char *title, const char *body) {
    Buffer b(320, 240);
    kelm_runtime_ui_set_toast(ui, title, body);
    kelm_runtime_ui_render_argb8888(ui, b.px.data(), 320, 240, 320 * 4);
    return b;
  };
  const uint32_t accent_text = rgb(0.898f, 0.196f, 0.153f);
  // "HI" is 12 pixels wide: the box is 20 wide, 3 lines x 9 + 6 high, 4 below the top.
  Buffer b = toast("HI", "A\nB");
  EXPECT_EQ(b.at(149, 4), 0xFFFFFFFFu);
  EXPECT_EQ(b.at(150, 4), accent_text);
  EXPECT_EQ(b.at(169, 4), accent_text);
  EXPECT_EQ(b.at(170, 4), 0xFFFFFFFFu);
  EXPECT_EQ(b.at(150, 4 + 33 - 1), accent_text);
  EXPECT_EQ(b.at(150, 4 + 33), 0xFFFFFFFFu);
  // 'H' at (154, 8): its top row has dots in columns 0 and 4.
  EXPECT_EQ(b.at(154, 8), accent_text);
  EXPECT_EQ(b.at(158, 8), accent_text);
  EXPECT_NE(b.at(156, 8), accent_text);
  // The body's 'A' on the second line, 9 lower, in the text colour: top row columns 1 to 3.
  const uint32_t text = rgb(0.925f, 0.925f, 0.933f);
  EXPECT_EQ(b.at(155, 17), text);
  EXPECT_EQ(b.at(157, 17), text);
  EXPECT_NE(b.at(154, 17), text);

  const auto glyph_at = [](const Buffer &buf) { return buf.block(154, 8, 6, 7); };
  EXPECT_EQ(glyph_at(toast("a", nullptr)), glyph_at(toast("A", nullptr))) << "lower case drawn as capitals";
  EXPECT_EQ(glyph_at(toast("#", nullptr)), glyph_at(toast("?", nullptr))) << "no glyph: a question mark";
  EXPECT_EQ(glyph_at(toast("~", nullptr)), glyph_at(toast("?", nullptr)));
  EXPECT_EQ(glyph_at(toast("\xC3" "A", nullptr)), glyph_at(toast("A", nullptr))) << "bytes from 128 up skipped";
  kelm_runtime_ui_set_toast(ui, "", "");
}
