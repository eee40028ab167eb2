// The launcher's in-process UI harness: one Dear ImGui context with the launcher's fonts and NES
// style but no window and no OpenGL (the font atlas is built in memory, nothing is rendered), run
// frame by frame, fed through the same input queue and event routing as the real frame loop, with
// a log of every labelled item the screens drew in the last frame.
//
// Use it to test screens by what a person would see and do:
//
//   TestHost host;  ...set up the descriptor...;  LauncherModel &m = host.init(rom);
//   UiHarness ui;                       // 1100 x 880 logical units, pixel scale 1
//   ui.frames(m, 3);                    // draw_ui three times (auto-sized panels settle)
//   EXPECT_TRUE(ui.drawn("Settings"));  // an item with that visible label was drawn
//   ui.click("Settings", &m);           // press and release over its centre, through the queue,
//   ui.frames(m, 3);                    //   then frames for the press, the release and the result
//   ui.key(SDL_SCANCODE_RETURN, &m);    // a key press and release arriving in one pass
//   ui.frame([&] { ...any ImGui code... });
//
// Items are noted by the kui:: widgets (button, checkbox, text, ...), neon_cta and the other
// shared widgets: kind, visible label, rectangle, enabled, hovered. With a model, events go
// through kui::route_event, so captures take them as in the real loop; without one they go
// straight to Dear ImGui's queue. One harness at a time (Dear ImGui keeps one current context).
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imgui.h"
#include "launcher/screens/screens.h"
#include "launcher/shell/frame_loop.h"

inline std::string ui_harness_font(const char *name) {
  std::string dir = CYC_PROGRAM;
  dir = dir.substr(0, dir.find_last_of('/'));
  return dir + "/assets/fonts/" + name;
}

struct UiHarness {
  LauncherTheme theme{};
  LauncherPlatform platform{};
  kui::LaunchCommitState commit;
  float width, height;

  explicit UiHarness(float w = 1100, float h = 880, const char *console_id = "nes") : width(w), height(h) {
    launcher_theme_by_name(&theme, console_id);
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.DisplaySize = ImVec2(w, h);
    io.DeltaTime = 1.0f / 60;
    kui::g_th = &theme;
    kui::input_reset();
    kui::emoji_reset();
    kui::install_key_map();
    kui::build_fonts_and_style(theme, 1.0f, ui_harness_font("LatoLatin-Regular.ttf"), "",
                               ui_harness_font("NotoSansSymbols2-Regular.ttf"), "");
    unsigned char *pixels = nullptr;
    int tw = 0, th = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
    kui::log_enable(true);
    kui::s_launch_commit = &commit;
    platform.window_to_logical = 1;
    platform.ui_scale = 1;
    platform.logical_width = int(w);
    platform.logical_height = int(h);
  }
  ~UiHarness() {
    kui::commit_job_join();
    kui::s_launch_commit = nullptr;
    kui::log_enable(false);
    ImGui::DestroyContext();
    kui::input_reset();
    kui::g_th = nullptr;
  }
  UiHarness(const UiHarness &) = delete;
  UiHarness &operator=(const UiHarness &) = delete;

  // One frame of any ImGui code; the input queue feeds it as the real loop does.
  void frame(const std::function<void()> &draw) {
    kui::log_new_frame();
    kui::input_feed();
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    kui::commit_job_start_requested();
  }
  // Frames of the page router over a model.
  void frames(LauncherModel &m, int n = 1) {
    for (int i = 0; i < n; i++) frame([&] { draw_ui(&m, theme, int(width)); });
  }
  // Waits (a minute at most) for a started mod commit to finish and takes its result as the
  // frame loop's job check does; true when the loop would then end.
  bool finish_commit(LauncherModel &m) {
    for (int i = 0; i < 6000 && !commit.job.done; i++) SDL_Delay(10);
    return kui::commit_job_running() && kui::commit_job_take_result(&m, commit.close_when_done, &platform.close_requested);
  }

  // ---- Input

  void send(SDL_Event e, LauncherModel *m = nullptr) {
    if (m) kui::route_event(e, &platform, m);
    else kui::input_event(e);
  }
  void key(SDL_Scancode code, LauncherModel *m = nullptr) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      SDL_Event e{};
      e.type = type;
      e.key.keysym.scancode = code;
      e.key.keysym.sym = SDL_GetKeyFromScancode(code);
      send(e, m);
    }
  }
  void move(float x, float y, LauncherModel *m = nullptr) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(x);
    e.motion.y = int(y);
    send(e, m);
  }
  void click_at(float x, float y, LauncherModel *m = nullptr) {
    move(x, y, m);
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.clicks = 1;
      e.button.x = int(x);
      e.button.y = int(y);
      send(e, m);
    }
  }
  // Clicks the centre of the item with that visible label in the last frame; false when none.
  bool click(const std::string &label, LauncherModel *m = nullptr) {
    const kui::LoggedItem *item = find(label);
    if (!item) return false;
    click_at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2, m);
    return true;
  }

  // ---- What was drawn in the last frame

  const kui::LoggedItem *find(const std::string &label, const char *kind = nullptr) const {
    for (const kui::LoggedItem &i : kui::log_items())
      if (i.label == label && (!kind || i.kind == kind)) return &i;
    return nullptr;
  }
  bool drawn(const std::string &label) const { return find(label) != nullptr; }
  // Visible labels in drawing order (of one kind, or all).
  std::vector<std::string> labels(const char *kind = nullptr) const {
    std::vector<std::string> out;
    for (const kui::LoggedItem &i : kui::log_items())
      if (!kind || i.kind == kind) out.push_back(i.label);
    return out;
  }
};
