// The game window's in-game menu: its rows (standard rows, shortcut rows, the extras' rows, light-gun
// rows, the quit row), the callbacks that read and change CycSettings, the state slot and the extras,
// and the Dear ImGui layer that draws it over the picture. Main thread only; never runs a frame.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>
#include <cstring>

#include "host/menu_call.h"
#include "host/menu_disk.h"
#include "host/menu_items.h"
#include "host/menu_render.h"
#include "hw/hw.h"

namespace {

constexpr uint64_t MAX_ROWS = 128;

CycUiHost s_host;
KelmRuntimeUiItem s_items[MAX_ROWS];
uint64_t s_item_count;
KelmRuntimeUi *s_ui;
uint64_t s_quit_armed;  // clock of the first press of "Close game", 0 when not armed
char s_shortcut_key[CYC_SHORTCUTS][32];
char s_shortcut_label[CYC_SHORTCUTS][96];

ImGuiContext *s_ctx;
SDL_Renderer *s_renderer;
bool s_imgui_ready;

// The launcher has no controller page yet: say where the bindings live.
const char *const SHORTCUT_HELP = "Bindings are kept in config.ini ([Keyboard.Shortcuts], [Gamepad.Shortcuts]).";

KelmRuntimeUiItem *add_row(const char *key, const char *path, uint32_t kind, const char *label, const char *help) {
  if (s_item_count >= MAX_ROWS) return nullptr;
  KelmRuntimeUiItem &it = s_items[s_item_count++];
  it = KelmRuntimeUiItem{};
  it.key = key;
  it.path = path;
  it.kind = kind;
  it.label = label;
  it.help = help;
  if (kind == KELM_UI_TOGGLE) it.max = it.step = 1;
  return &it;
}

bool starts(const char *s, const char *prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
bool is_key(const KelmRuntimeUiItem *item, const char *key) { return item && item->key && std::strcmp(item->key, key) == 0; }

// A null key, or one of the window's prefixes, belongs to the window; every other key is the game's.
bool window_row(const KelmRuntimeUiItem *item) {
  const char *k = item ? item->key : nullptr;
  return !k || starts(k, "cyc.") || starts(k, "display.") || starts(k, "graphics.") || starts(k, "audio.") ||
         starts(k, "system.");
}

const CycHostExtrasMenu *game_menu() { return s_host.extras ? s_host.extras->menu : nullptr; }
void *game_user() { return s_host.extras ? s_host.extras->user : nullptr; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void refresh_texts() {
  if (s_host.is_fds) cyc_menu_disk_refresh();
  for (int i = 0; i < CYC_SHORTCUTS; i++) {
    const CycBinding &b = s_host.settings->bindings.shortcuts[i];
    char hint[64] = "unbound";
    if (b.key != 0 || b.pad != 0) cyc_binding_hint(&b, hint, sizeof hint);
    std::snprintf(s_shortcut_label[i], sizeof s_shortcut_label[i], "%s: %s", cyc_shortcut_label(i), hint);
  }
}

// ---- Callbacks of the menu model

int ui_get_value(void *, const KelmRuntimeUiItem *item, int *value) {
  if (window_row(item) && item->key) {
    if (s_host.is_fds && cyc_menu_disk_get(item->key, value)) return 1;
    const CycSettings &s = *s_host.settings;
    struct Field {
      const char *key;
      const int32_t *field;
    } fields[] = {{"display.fullscreen", &s.fullscreen},       {"display.window_scale", &s.window_scale},
                  {"graphics.integer_scale", &s.integer_scale}, {"graphics.linear_filter", &s.linear_filter},
                  {"audio.enabled", &s.audio_enabled},         {"audio.volume", &s.volume},
                  {"cyc.zapper.mouse", &s.zapper_mouse},       {"cyc.zapper.crosshair", &s.zapper_crosshair}};
    for (const Field &f : fields)
      if (std::strcmp(item->key, f.key) == 0) {
        *value = *f.field;
        return 1;
      }
    if (std::strcmp(item->key, "display.view_mode") == 0) {
      const CycHostExtras *x = s_host.extras;
      *value = x && x->get_view_mode ? x->get_view_mode(x->user) : s.view_mode;
      return 1;
    }
  }
  const CycHostExtrasMenu *m = game_menu();
  return m && m->get_value ? m->get_value(game_user(), item, value) : 0;
}

int ui_set_value(void *, const KelmRuntimeUiItem *item, int v) {
  int answer = 0;
  if (window_row(item) && item->key && s_host.is_fds && cyc_menu_disk_set(item->key, v, &answer)) return answer;
  if (window_row(item) && item->key) {
    CycSettings &s = *s_host.settings;
    const char *k = item->key;
    bool taken = true;
    if (std::strcmp(k, "display.fullscreen") == 0)
      s.fullscreen = clamp(v, 0, 2);
    else if (std::strcmp(k, "display.window_scale") == 0)
      s.window_scale = clamp(v, 1, 8);
    else if (std::strcmp(k, "graphics.integer_scale") == 0)
      s.integer_scale = v != 0;
    else if (std::strcmp(k, "graphics.linear_filter") == 0)
      s.linear_filter = v != 0;
    else if (std::strcmp(k, "audio.enabled") == 0)
      s.audio_enabled = v != 0;
    else if (std::strcmp(k, "cyc.zapper.mouse") == 0)
      s.zapper_mouse = v != 0;
    else if (std::strcmp(k, "cyc.zapper.crosshair") == 0)
      s.zapper_crosshair = v != 0;
    else if (std::strcmp(k, "audio.volume") == 0)
      s.volume = clamp(v, 0, 100);
    else if (std::strcmp(k, "display.view_mode") == 0) {
      const CycHostExtras *x = s_host.extras;
      if (!x || !x->set_view_mode || !x->set_view_mode(x->user, v)) return 0;
      s.view_mode = v;
    } else
      taken = false;
    if (taken) {
      if (s_host.apply_settings) s_host.apply_settings();
      return 1;
    }
  }
  const CycHostExtrasMenu *m = game_menu();
  return m && m->set_value ? m->set_value(game_user(), item, v) : 0;
}

int ui_run_action(void *, const KelmRuntimeUiItem *item) {
  if (is_key(item, "system.resume")) {
    kelm_runtime_ui_close(s_ui);
    return 1;
  }
  if (is_key(item, "system.save_state") && s_host.save_state_slot) {
    bool ok = s_host.save_state_slot();
    kelm_runtime_ui_set_status(s_ui, ok ? "State saved" : "The state was not saved");
    return ok;
  }
  if (is_key(item, "system.load_state") && s_host.load_state_slot) {
    bool ok = s_host.load_state_slot();
    kelm_runtime_ui_set_status(s_ui, ok ? "State loaded" : "No state to load for this game");
    if (ok) kelm_runtime_ui_close(s_ui);
    return ok;
  }
  if (is_key(item, "cyc.quit")) {
    const uint64_t now = s_host.now_ms ? s_host.now_ms() : 0;
    if (s_quit_armed && now - s_quit_armed <= 2999) {
      if (s_host.request_quit) s_host.request_quit();
      return 1;
    }
    s_quit_armed = now ? now : 1;
    kelm_runtime_ui_set_status(s_ui, "Press again to quit");
    return 0;
  }
  int answer = 0;
  if (item && s_host.is_fds && cyc_menu_disk_action(item->key, &answer)) return answer;
  if (window_row(item)) return 0;
  const CycHostExtrasMenu *m = game_menu();
  return m && m->run_action ? m->run_action(game_user(), item) : 0;
}

int ui_is_enabled(void *, const KelmRuntimeUiItem *item) {
  if (window_row(item)) {
    if (item && starts(item->key, "cyc.shortcut.")) return 0;
    int answer = 1;
    if (item && s_host.is_fds && cyc_menu_disk_enabled(item->key, &answer)) return answer;
    if (is_key(item, "display.window_scale")) return s_host.settings->fullscreen == 0;
    return 1;
  }
  const CycHostExtrasMenu *m = game_menu();
  return m && m->is_enabled ? m->is_enabled(game_user(), item) : 1;
}

void ui_on_saved(void *) {
  if (s_host.save_settings) s_host.save_settings();
}

void ui_on_open_close(void *, int open) {
  s_quit_armed = 0;
  if (open) refresh_texts();
}

}  // namespace

// ---- The menu

KelmRuntimeUi *cyc_ui_menu_create(const CycUiHost *host) {
  if (!host || !host->settings) return nullptr;
  cyc_ui_menu_destroy();
  s_host = *host;
  s_item_count = 0;
  s_quit_armed = 0;
  // A disk program's Disk Drive rows come first, then its disk shortcut joins the Controls rows.
  if (s_host.is_fds) {
    s_item_count = cyc_menu_disk_rows(&s_host, s_items, s_item_count, MAX_ROWS);
    std::snprintf(s_shortcut_key[0], sizeof s_shortcut_key[0], "cyc.shortcut.%d", 0);
    add_row(s_shortcut_key[0], "Controls", KELM_UI_ACTION, s_shortcut_label[0], SHORTCUT_HELP);
  }
  for (int i = 1; i < CYC_SHORTCUTS; i++) {
    std::snprintf(s_shortcut_key[i], sizeof s_shortcut_key[i], "cyc.shortcut.%d", i);
    add_row(s_shortcut_key[i], "Controls", KELM_UI_ACTION, s_shortcut_label[i], SHORTCUT_HELP);
  }
  const CycHostExtras *x = s_host.extras;
  if (x && x->menu_items)
    for (uint64_t i = 0; i < x->menu_count && s_item_count < MAX_ROWS; i++) s_items[s_item_count++] = x->menu_items[i];
  CycZapperState zapper = {};
  cyc_zapper_state(&zapper);
  if (zapper.port != 0) {
    add_row("cyc.zapper.mouse", "Zapper", KELM_UI_TOGGLE, "Mouse aiming", "Aim with the mouse and fire with the left button.");
    add_row("cyc.zapper.crosshair", "Zapper", KELM_UI_TOGGLE, "Crosshair", "Show the aiming marker.");
  }
  add_row("cyc.quit", "System", KELM_UI_ACTION, "Close game", "Closes the game window. Press twice to confirm.");
  refresh_texts();

  KelmRuntimeUiStandardSpec spec = {};
  spec.base.title = s_host.title;
  spec.base.subtitle = s_host.is_fds ? "FAMICOM DISK SYSTEM" : "NES";
  spec.base.console = "nes";
  spec.base.accept_label = "Enter / A";
  spec.base.back_label = "Backspace / B";
  spec.base.get_value = ui_get_value;
  spec.base.set_value = ui_set_value;
  spec.base.run_action = ui_run_action;
  spec.base.is_enabled = ui_is_enabled;
  spec.base.on_saved = ui_on_saved;
  spec.base.on_open_close = ui_on_open_close;
  spec.mask = 0x1C33;
  if (s_host.save_state_slot && s_host.load_state_slot) spec.mask |= 0x6000;
  if (x && x->view_modes && x->set_view_mode) {
    spec.mask |= 0x4;
    spec.view_modes = x->view_modes;
  }
  spec.custom_items = s_items;
  spec.custom_count = s_item_count;
  s_ui = kelm_runtime_ui_create_standard(&spec);
  return s_ui;
}

void cyc_ui_menu_destroy() {
  kelm_runtime_ui_destroy(s_ui);
  s_ui = nullptr;
}

void cyc_ui_menu_refresh(KelmRuntimeUi *ui) {
  if (ui) refresh_texts();
}

KelmRuntimeUi *cyc_ui_runtime() { return s_ui; }
bool cyc_ui_menu_open() { return kelm_runtime_ui_is_open(s_ui) != 0; }

void cyc_ui_toggle_menu() {
  if (!s_ui) return;
  if (kelm_runtime_ui_is_open(s_ui))
    kelm_runtime_ui_close(s_ui);
  else
    kelm_runtime_ui_open(s_ui);
}

void cyc_ui_nav(int code, int repeat) {
  if (s_ui) kelm_runtime_ui_handle_input(s_ui, code, 1, repeat);
}

void cyc_ui_set_toast(const char *title, const char *body) { kelm_runtime_ui_set_toast(s_ui, title, body); }

// ---- The Dear ImGui layer

bool cyc_ui_init(SDL_Window *window, SDL_Renderer *renderer, const CycUiHost *host) {
  if (!cyc_ui_menu_create(host)) {
    std::fputs("cyc ui: the runtime menu could not be created\n", stderr);
    return false;
  }
  if (!IMGUI_CHECKVERSION()) return false;
  s_ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(s_ctx);
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  if (!ImGui_ImplSDL2_InitForSDLRenderer(window)) {
    std::fputs("cyc ui: ImGui SDL2 platform initialization failed\n", stderr);
    ImGui::DestroyContext(s_ctx);
    s_ctx = nullptr;
    return false;
  }
  if (!ImGui_ImplSDLRenderer_Init(renderer)) {
    std::fputs("cyc ui: ImGui SDL_Renderer2 initialization failed\n", stderr);
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(s_ctx);
    s_ctx = nullptr;
    return false;
  }
  s_renderer = renderer;
  s_imgui_ready = true;
  return true;
}

void cyc_ui_shutdown() {
  if (s_imgui_ready) {
    ImGui::SetCurrentContext(s_ctx);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(s_ctx);
    s_ctx = nullptr;
    s_renderer = nullptr;
    s_imgui_ready = false;
  }
  cyc_ui_menu_destroy();
}

void cyc_ui_process_event(const SDL_Event *event) {
  if (!s_imgui_ready || !event) return;
  ImGui::SetCurrentContext(s_ctx);
  ImGui_ImplSDL2_ProcessEvent(event);
}

void cyc_ui_render() {
  if (!s_imgui_ready || !s_ui || (!kelm_runtime_ui_is_open(s_ui) && !kelm_runtime_ui_toast_visible(s_ui))) return;
  refresh_texts();
  // The menu is drawn in output pixels over the whole window, whatever the picture's logical size.
  int lw = 0, lh = 0;
  SDL_Rect viewport;
  SDL_RenderGetLogicalSize(s_renderer, &lw, &lh);
  SDL_RenderGetViewport(s_renderer, &viewport);
  SDL_RenderSetLogicalSize(s_renderer, 0, 0);
  SDL_RenderSetViewport(s_renderer, nullptr);
  ImGui::SetCurrentContext(s_ctx);
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  kelm_runtime_ui_render_imgui(s_ui);
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  SDL_RenderSetLogicalSize(s_renderer, lw, lh);
  if (lw == 0 && lh == 0) SDL_RenderSetViewport(s_renderer, &viewport);
  SDL_SetRenderDrawBlendMode(s_renderer, SDL_BLENDMODE_NONE);
}
