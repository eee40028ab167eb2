// launcher_backend_run: the launcher's interactive life on the UI thread. It owns the Dear ImGui
// context (SDL2 platform and OpenGL 3 renderer backends), loads the pictures, builds the fonts,
// and runs one pass per frame: events (to Dear ImGui or to a running capture), controllers, the
// page router or the preparing window of a mod commit, render, scripted steps, present. It keeps
// no screen state beyond the pictures, fonts and the commit job; the model is the truth.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgui.h"
#include "imgui_impl_sdl.h"
#include "imgui_internal.h"
#include "launcher/bindings/binds.h"
#include "launcher/bindings/consoles/pad_profiles.h"
#include "launcher/bindings/consoles/snes_pads.h"
#include "launcher/emoji/emoji.h"
#include "launcher/model/model_input.h"
#include "launcher/netplay/moderation.h"
#include "launcher/screens/screens.h"
#include "launcher/shell/boot_timing.h"
#include "launcher/shell/frame_loop.h"
#include "launcher/shell/services.h"
#include "ui/imgui_backends/imgui_impl_opengl3.h"

namespace kui {

const LauncherTheme *g_th = nullptr;
LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_about_image, g_tpak, g_memcard;
LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
LauncherTexture g_cart[5];
const char *const kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                   "cart_green.tga"};
LauncherGamepad g_pads[8];
int g_pad_count = 0;
bool s_pad_nav_armed = false;
int s_automap_i = -1;
std::vector<EmojiSprite> g_emoji_sprites;
std::unordered_map<std::string, int> g_emoji_lookup;
int g_emoji_px = 0;
uint64_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;

}  // namespace kui

using namespace kui;

namespace {

bool s_nav_always = false;
float s_font_scale = 0;  // pixel scale of the last font build, 0 before the first
bool s_was_capturing = false;

// Debian's fonts standing in for the launcher's own when assets/fonts does not hold them.
const char *const kSystemFonts[] = {"/usr/share/fonts/truetype/lato/Lato-Regular.ttf",
                                    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

bool readable(const std::string &path) {
  if (path.empty()) return false;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

std::string img(const char *name) { return asset((std::string("assets/img/") + name).c_str()); }

LauncherTexture load(const std::string &path) { return launcher_texture_load(path.c_str()); }

// A 32-bit TGA keeps its own alpha; anything else is keyed on its top-left colour.
LauncherTexture load_pad(const std::string &path) {
  unsigned char header[18];
  FILE *f = std::fopen(path.c_str(), "rb");
  const bool full = f && std::fread(header, 1, sizeof header, f) == sizeof header;
  if (f) std::fclose(f);
  if (full && header[16] == 32) return launcher_texture_load(path.c_str());
  return launcher_texture_load_colorkey(path.c_str(), 24);
}

void load_pictures(const LauncherModel *m) {
  const LauncherSystemProfile *p = m->profile;
  const char *boxart = m->info.boxart_path;
  g_boxart = load(asset(boxart && boxart[0] ? boxart : "assets/img/boxart.tga"));
  g_pad = load_pad(img(p && p->pad_image && p->pad_image[0] ? p->pad_image : "pad.tga"));
  if (p && p->pad_image_analog) g_pad_analog = load(img(p->pad_image_analog));
  if (p && p->pad_image_digital) g_pad_digital = load(img(p->pad_image_digital));
  if (!p || !p->brand_image) g_brand = load(img("brand_mark.tga"));
  else if (p->brand_image[0]) g_brand = load(img(p->brand_image));
  if (m->info.about_picture && m->info.about_picture[0]) g_about_image = load(img(m->info.about_picture));
  if (p && p->wordmark_image && p->wordmark_image[0]) g_wordmark = load(img(p->wordmark_image));
  if (launcher_model_pak_ports(m) > 0) {
    for (int i = 0; i < 5; i++) g_cart[i] = load(img(kCartFiles[i]));
    g_tpak = load(img("tpak_empty.tga"));
  }
  g_verdict_ok = load(img("verdict_ok.tga"));
  g_verdict_warn = load(img("verdict_warn.tga"));
  g_verdict_bad = load(img("verdict_bad.tga"));
  g_verdict_none = load(img("verdict_none.tga"));
  g_memcard = load(img("memcard.tga"));
  if (!kelm_emoji_flags_load(img("flags.png").c_str()))
    std::fprintf(stderr, "[kui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
}

void free_pictures() {
  LauncherTexture *all[] = {&g_boxart, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand, &g_wordmark, &g_about_image,
                            &g_tpak, &g_memcard, &g_verdict_ok, &g_verdict_warn, &g_verdict_bad, &g_verdict_none};
  for (LauncherTexture *t : all) launcher_texture_free(t);
  for (LauncherTexture &t : g_cart) launcher_texture_free(&t);
}

bool is_quit(const SDL_Event &e) {
  return e.type == SDL_QUIT || e.type == 0x7FFFFFF0u ||
         (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

// Window units to logical units, before anything else sees the event.
void unscale_pointer(SDL_Event &e, float s) {
  if (s == 1.0f || s <= 0) return;
  if (e.type == SDL_MOUSEMOTION) {
    e.motion.x = int(float(e.motion.x) / s);
    e.motion.y = int(float(e.motion.y) / s);
    e.motion.xrel = int(float(e.motion.xrel) / s);
    e.motion.yrel = int(float(e.motion.yrel) / s);
  } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    e.button.x = int(float(e.button.x) / s);
    e.button.y = int(float(e.button.y) / s);
  }
}

bool any_capture(const LauncherModel *m) {
  return m->capture_active || m->hotkey_capture_active || m->camera_capture_active;
}

bool starts_with(const char *s, const char *prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Display size, framebuffer scale and, where the driver reports window units, the mouse position.
void scale_display(LauncherPlatform *p) {
  ImGuiIO &io = ImGui::GetIO();
  if (!p->window || p->window_to_logical == 1.0f || p->logical_width <= 0 || p->logical_height <= 0) return;
  if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED) {
    io.DisplaySize = ImVec2(0, 0);
    return;
  }
  io.DisplaySize = ImVec2(float(p->logical_width), float(p->logical_height));
  io.DisplayFramebufferScale = ImVec2(p->ui_scale, p->ui_scale);
  const char *driver = SDL_GetCurrentVideoDriver();
  const bool global = starts_with(driver, "windows") || starts_with(driver, "cocoa") || starts_with(driver, "x11") ||
                      starts_with(driver, "DIVE") || starts_with(driver, "VMAN");
  if (global && SDL_GetKeyboardFocus() == p->window) {
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(p->window, &wx, &wy);
    input_set_mouse_pos(float(gx - wx) / p->window_to_logical, float(gy - wy) / p->window_to_logical);
  }
}

int smoke_frames() {
  const char *v = SDL_getenv("ZIZ_SMOKE_FRAMES");
  return v ? SDL_atoi(v) : 0;
}

// A bar with a block sliding along it (1.86 draws no indeterminate progress).
void progress_indeterminate(float height) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + height), ImGui::GetColorU32(ImGuiCol_FrameBg), g_th->radius_s);
  const float t = float(ImGui::GetTime());
  const float phase = t * 0.8f - float(int(t * 0.8f));
  const float seg = w * 0.3f, x = p.x - seg + (w + seg) * phase;
  dl->PushClipRect(p, ImVec2(p.x + w, p.y + height), true);
  dl->AddRectFilled(ImVec2(x, p.y), ImVec2(x + seg, p.y + height), u32(g_th->accent), g_th->radius_s);
  dl->PopClipRect();
  ImGui::Dummy(ImVec2(w, height));
}

void draw_preparing_window() {
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(g_th->background));
  ImGui::Begin(tr("Preparing game##launch_commit"), nullptr,
               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  text(tr("Preparing your game..."));
  progress_indeterminate(12);
  text_wrapped(tr(s_launch_commit->close_when_done ? "Closing when preparation finishes."
                                                   : "Checking and preparing your selected content. Please wait."));
  ImGui::End();
  ImGui::PopStyleColor();
}

bool netplay_view(int v) {
  return v == LAUNCHER_VIEW_NETPLAY || v == LAUNCHER_VIEW_LOBBY || v == LAUNCHER_VIEW_NETPLAY_MODE ||
         v == LAUNCHER_VIEW_NETPLAY_SIGNIN;
}

// The model's pad of the configured player: assigned, else the first listed pad with its GUID.
int counted_controller(const LauncherModel *m, const LauncherGamepad *pads, int count) {
  const int player = m->config_player < 0 ? 0 : m->config_player > 7 ? 7 : m->config_player;
  if (m->pad_instance_id[player]) return m->pad_instance_id[player];
  const char *guid = m->settings.pad_guid[player];
  if (m->settings.player_source[player] != 2 || !guid[0]) return 0;
  for (int i = 0; i < count; i++)
    if (pads[i].guid[0] && std::strcmp(pads[i].guid, guid) == 0 && pads[i].instance_id) return pads[i].instance_id;
  return 0;
}

bool profile_is(const LauncherModel *m, const char *id) { return m->profile && std::strcmp(m->profile->id, id) == 0; }

}  // namespace

// ---- Event routing and pad captures

void kui::route_event(SDL_Event &e, LauncherPlatform *p, LauncherModel *m) {
  unscale_pointer(e, p->window_to_logical);
  if (commit_job_running()) {
    if (is_quit(e)) s_launch_commit->close_when_done = true;
    input_event(e);
    return;
  }
  // Escape ends the controller view's Auto Map at any step, also while its capture takes the key.
  if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) s_automap_i = -1;
  const bool key_capture = m->capture_active != 0;
  const bool other_capture = m->hotkey_capture_active || m->camera_capture_active;
  if (is_quit(e)) {
    p->close_requested = 1;
    if (key_capture) kui_binds_route_capture(m, &e, g_pads, g_pad_count);
    else if (!other_capture) input_event(e);
    return;
  }
  if (key_capture) {
    kui_binds_route_capture(m, &e, g_pads, g_pad_count);
    return;
  }
  if (other_capture) {
    if (e.type == SDL_KEYDOWN) kui_binds_route_capture(m, &e, g_pads, g_pad_count);
    return;
  }
  if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) s_pad_nav_armed = true;
  if (e.type == SDL_CONTROLLERBUTTONDOWN &&
      (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_START))
    g_footer_focus_press = true;
  input_event(e);
}

bool kui::capture_pad_event_counts(LauncherModel *m, const SDL_Event &e, const LauncherGamepad *pads,
                                   int pad_count) {
  int which;
  if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) which = e.cbutton.which;
  else if (e.type == SDL_CONTROLLERAXISMOTION) which = e.caxis.which;
  else return false;
  const int counted = counted_controller(m, pads, pad_count);
  if (counted) {
    if (which != counted) return false;
  } else if (profile_is(m, "psx") || profile_is(m, "n64")) {
    return false;
  }
  if (m->map_all_pad_wait) {
    if (launcher_input_gamepad_at_rest(which)) m->map_all_pad_wait = 0;
    return false;
  }
  if (e.type == SDL_CONTROLLERBUTTONUP) return false;
  const bool psx = profile_is(m, "psx");
  const int cell = m->capture_button;
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    if (!psx) return true;
    const int b = e.cbutton.button;
    if (cell >= 0 && cell <= 3) return b == SDL_CONTROLLER_BUTTON_DPAD_UP + cell;
    return b < SDL_CONTROLLER_BUTTON_DPAD_UP || b > SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
  }
  const int v = e.caxis.value;
  if (v < 20000 && v > -20000) return false;
  if (psx && e.caxis.axis <= 3) return cell >= 16 && cell <= 23;
  return true;
}

void kui::capture_pad_poll(LauncherModel *m) {
  if (!m->capture_active || !m->capture_pad) return;
  const int player = m->config_player < 0 ? 0 : m->config_player > 7 ? 7 : m->config_player;
  const int id = m->pad_instance_id[player];
  if (m->map_all_pad_wait) {
    if (!id || !launcher_input_gamepad_at_rest(id)) return;
    m->map_all_pad_wait = 0;
  }
  const int cell = m->capture_button;
  if (m->capture_assist || !profile_is(m, "psx") || !id || cell < 0 || cell > 3) return;
  const int button = SDL_CONTROLLER_BUTTON_DPAD_UP + cell;
  if (!(launcher_input_gamepad_button_mask(id) & (1u << button))) return;
  launcher_binds_set_pad_button(m, player + 1, cell, 1, button, 0);
  if (m->map_all_active) launcher_model_map_all_advance(m);
  else launcher_model_cancel_capture(m);
}

// ---- Assets

std::string asset_in(const char *base, const char *name) {
  std::string n = name ? name : "";
  for (char &c : n)
    if (c == '\\') c = '/';
  const bool drive = n.size() >= 3 && ((n[0] | 0x20) >= 'a' && (n[0] | 0x20) <= 'z') && n[1] == ':' && n[2] == '/';
  if ((!n.empty() && n[0] == '/') || drive) return n;
  std::string b = base ? base : "";
  for (char &c : b)
    if (c == '\\') c = '/';
  if (!b.empty() && b.back() != '/') b += '/';
  return b + n;
}

std::string asset(const char *name) {
  char *base = SDL_GetBasePath();
  std::string path = asset_in(base ? base : "", name);
  if (base) SDL_free(base);
  return path;
}

// ---- Fonts, emoji sprites and style

namespace {

// The text fonts: the base font (or the first system font found, or Dear ImGui's own) with the
// Japanese, symbol and monochrome emoji fonts merged into it. Returns the base font.
ImFont *add_fonts(float size, float pixel_scale, const std::string &base_font, const std::string &japanese_font,
                  const std::string &symbols_font, const std::string &emoji_font) {
  ImGuiIO &io = ImGui::GetIO();
  ImFontConfig cfg;
  cfg.OversampleH = cfg.OversampleV = 2;
  static const ImWchar kBase[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
  static const ImWchar kSymbols[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                     0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
  static bool s_reported_font = false;
  std::string base = base_font;
  if (!readable(base)) {
    base.clear();
    for (const char *f : kSystemFonts)
      if (readable(f)) {
        base = f;
        break;
      }
  }
  ImFont *font = base.empty() ? nullptr : add_font_file(base.c_str(), size, pixel_scale, cfg, kBase);
  if (!font) font = add_font_default(size, pixel_scale);
  if (!s_reported_font) {
    s_reported_font = true;
    if (base != base_font)
      std::fprintf(stderr, "[kui] no font at %s; using %s\n", base_font.c_str(),
                   base.empty() ? "Dear ImGui's default font" : base.c_str());
  }
  ImFontConfig merge = cfg;
  merge.MergeMode = true;
  if (readable(japanese_font))
    add_font_file(japanese_font.c_str(), size, pixel_scale, merge, io.Fonts->GetGlyphRangesJapanese());
  merge.PixelSnapH = true;
  if (readable(symbols_font)) add_font_file(symbols_font.c_str(), size, pixel_scale, merge, kSymbols);
  // Monochrome emoji lie above U+FFFF, which this Dear ImGui's 16-bit characters cannot hold.
#ifdef IMGUI_USE_WCHAR32
  static const ImWchar kEmoji[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
  if (readable(emoji_font)) add_font_file(emoji_font.c_str(), size, pixel_scale, merge, kEmoji);
#else
  (void)emoji_font;
#endif
  return font;
}

// Colour emoji sprites, rendered at the font's pixel size, get a glyph rectangle each in the atlas.
void reserve_emoji_sprites(ImFont *font, float font_px) {
  ImGuiIO &io = ImGui::GetIO();
  const int px = int(font_px + 0.5f);
  if (px != g_emoji_px) {
    g_emoji_px = px;
    g_emoji_sprite_bytes = 0;
    for (EmojiSprite &s : g_emoji_sprites) {
      if (g_emoji_sprite_bytes > kEmojiSpriteBudget) {
        s.rgba.clear();
        s.ready = false;
      } else {
        emoji_render_sprite(s, px);
      }
    }
  }
  for (EmojiSprite &s : g_emoji_sprites) {
    s.rect_id = -1;
    if (s.ready && font)
      s.rect_id = io.Fonts->AddCustomRectFontGlyph(font, ImWchar(s.codepoint), s.width, s.height, float(s.width + 1),
                                                   ImVec2(0, (font_px - float(s.height)) / 2));
  }
}

// Once the atlas is built, each sprite's pixels go into its rectangle.
void copy_emoji_sprites() {
  ImGuiIO &io = ImGui::GetIO();
  unsigned char *pixels = nullptr;
  int tex_w = 0, tex_h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &tex_w, &tex_h);
  if (pixels) {
    for (const EmojiSprite &s : g_emoji_sprites) {
      if (s.rect_id < 0) continue;
      const ImFontAtlasCustomRect *r = io.Fonts->GetCustomRectByIndex(s.rect_id);
      if (!r) continue;
      const int w = s.width < r->Width ? s.width : r->Width, h = s.height < r->Height ? s.height : r->Height;
      for (int y = 0; y < h; y++)
        std::memcpy(pixels + (size_t(r->Y + y) * size_t(tex_w) + r->X) * 4, &s.rgba[size_t(y) * size_t(s.width) * 4],
                    size_t(w) * 4);
    }
  }
}

void apply_style(const LauncherTheme &theme) {
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  style.WindowPadding = ImVec2(theme.space_l, theme.space_l);
  style.WindowRounding = style.ChildRounding = theme.radius_l;
  style.ChildBorderSize = style.FrameBorderSize = 1;
  style.FramePadding = ImVec2(theme.space_m, theme.space_s);
  style.ItemSpacing = ImVec2(theme.space_m, theme.space_s);
  style.FrameRounding = style.GrabRounding = theme.radius_s;
  ImVec4 *c = style.Colors;
  c[ImGuiCol_Text] = col(theme.text);
  c[ImGuiCol_TextDisabled] = col(theme.text_dim);
  c[ImGuiCol_WindowBg] = col(theme.background);
  c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = col(theme.panel);
  c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_ScrollbarGrab] = col(theme.border);
  c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = col(theme.control);
  c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] =
      c[ImGuiCol_HeaderHovered] = c[ImGuiCol_ScrollbarGrabHovered] = col(theme.control_hover);
  c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = col(theme.accent);
  c[kColNavCursor] = col(theme.info);
  // Dear ImGui's dark defaults are blue (title bars, slider grabs, grips, tabs, selections) or
  // yellow (progress): every coloured one takes the theme's, only its neutral greys stay.
  c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = col(theme.panel_hover);
  c[ImGuiCol_TitleBgCollapsed] = col(theme.panel);
  c[ImGuiCol_SliderGrab] = col(theme.accent);
  c[ImGuiCol_SliderGrabActive] = col(theme.accent_active);
  c[ImGuiCol_SeparatorHovered] = c[ImGuiCol_ResizeGripHovered] = col(theme.control_hover);
  c[ImGuiCol_SeparatorActive] = c[ImGuiCol_ResizeGripActive] = col(theme.accent);
  c[ImGuiCol_ResizeGrip] = col(theme.border);
  c[ImGuiCol_Tab] = c[ImGuiCol_TabUnfocused] = col(theme.control);
  c[ImGuiCol_TabHovered] = col(theme.control_hover);
  c[ImGuiCol_TabActive] = c[ImGuiCol_TabUnfocusedActive] = col(theme.accent_active);
  c[ImGuiCol_PlotLinesHovered] = c[ImGuiCol_PlotHistogram] = col(theme.accent);
  c[ImGuiCol_PlotHistogramHovered] = col(theme.accent_text);
  c[ImGuiCol_TextSelectedBg] = ImVec4(theme.accent.r, theme.accent.g, theme.accent.b, 0.35f);
  c[ImGuiCol_DragDropTarget] = col(theme.info);
  set_text_link_colour(col(theme.accent_text));
  ImGui::GetStyle() = style;
}

}  // namespace

void kui::build_fonts_and_style(const LauncherTheme &theme, float pixel_scale, const std::string &base_font,
                                const std::string &japanese_font, const std::string &symbols_font,
                                const std::string &emoji_font) {
  ImGuiIO &io = ImGui::GetIO();
  io.Fonts->Clear();
  if (!(pixel_scale > 0)) pixel_scale = 1;
  const float size = theme.font_size;
  ImFont *font = add_fonts(size, pixel_scale, base_font, japanese_font, symbols_font, emoji_font);
  const float font_px = size * pixel_scale;
  reserve_emoji_sprites(font, font_px);
  io.Fonts->Build();
  copy_emoji_sprites();
  g_emoji_atlas_dirty = false;
  static bool s_reported_emoji = false;
  if (!s_reported_emoji) {
    s_reported_emoji = true;
    std::fprintf(stderr, "[kui] color emoji backend: %s; flags: %s\n", kelm_emoji_backend_name(),
                 kelm_emoji_flags_available() ? "bundled sheet" : "provider");
  }
  set_font_density(pixel_scale);
  apply_style(theme);
}

void apply_scale(const LauncherTheme &theme, float pixel_scale, const std::string &base_font,
                 const std::string &japanese_font, const std::string &symbols_font, const std::string &emoji_font) {
  build_fonts_and_style(theme, pixel_scale, base_font, japanese_font, symbols_font, emoji_font);
  if (ImGui::GetIO().BackendRendererName) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
}

// ---- The loop

namespace {

// The launcher's fonts, found beside the program.
struct FontFiles {
  std::string base, japanese, symbols, emoji;
};

void open_imgui(LauncherPlatform *platform, LauncherTheme *theme) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  s_pad_nav_armed = false;
  s_automap_i = -1;
  s_was_capturing = false;
  const char *nav = std::getenv("ZIZ_NAV_ALWAYS");
  s_nav_always = nav && nav[0] == '1';
  g_th = theme;
  ImGui_ImplSDL2_InitForOpenGL(platform->window, platform->gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  input_reset();
  emoji_reset();
}

// Whether the loop ends before this pass: a commit job's result that closes, a choice or a close
// request, or the smoke run's pass count.
bool loop_done(LauncherPlatform *platform, LauncherModel *model, LaunchCommitState &commit, int smoke, int &passes) {
  const bool job = commit_job_running();
  if (job) {
    const bool close_after = commit.close_when_done || platform->close_requested;
    if (commit_job_take_result(model, close_after, &platform->close_requested)) return true;
  } else if (model->exit_request || platform->close_requested) {
    return true;
  }
  if (smoke > 0 && ++passes > smoke) {
    if (!commit_job_running()) {
      platform->close_requested = 1;
      return true;
    }
    commit.close_when_done = true;
  }
  return false;
}

// Input still queued for Dear ImGui is drawn at once; only an empty queue waits for events.
// Returns whether any event came.
bool pump_events(LauncherPlatform *platform, LauncherModel *model) {
  SDL_Event e;
  if (!(input_pending() ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, 16))) return false;
  route_event(e, platform, model);
  while (SDL_PollEvent(&e)) route_event(e, platform, model);
  return true;
}

// The window's size reset and metrics, and a font rebuild when the scale or the emoji changed.
void refresh_window(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme &theme,
                    const FontFiles &fonts) {
  if (model->window_size_reset) {
    model->window_size_reset = 0;
    launcher_platform_reset_size(platform, kLauncherDefaultWidth, kLauncherDefaultHeight);
  }
  launcher_platform_refresh_metrics(platform);
  if (platform->ui_scale != s_font_scale || g_emoji_atlas_dirty) {
    const bool first = s_font_scale == 0;
    apply_scale(theme, platform->ui_scale, fonts.base, fonts.japanese, fonts.symbols, fonts.emoji);
    s_font_scale = platform->ui_scale;
    if (first) launcher_boot_timing_mark("kui:fonts_built");
  }
}

void poll_pads(LauncherModel *model) {
  g_pad_count = launcher_input_poll(g_pads, 8, model->offers.gyro);
  launcher_binds_sync_psx_pad_sources(model, g_pads, g_pad_count);
  launcher_binds_hydrate_snes_pad_names(model, g_pads, g_pad_count);
  capture_pad_poll(model);
}

void draw_pass(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme &theme, bool running,
               bool capturing) {
  ImGuiIO &io = ImGui::GetIO();
  ImGui_ImplOpenGL3_NewFrame();
  const bool pad_nav = !running && !capturing && s_automap_i < 0 && s_pad_nav_armed;
  if (pad_nav) io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
  else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
  ImGui_ImplSDL2_NewFrame();
  scale_display(platform);
  input_feed();
  ImGui::NewFrame();
  if (s_nav_always) nav_cursor_always_visible();
  if (running) draw_preparing_window();
  else draw_ui(model, theme, platform->logical_width);
  ImGui::Render();
}

// After drawing: the idle preparation, a requested commit job, the picture, the scripted step, present.
void finish_pass(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme,
                 LaunchCommitState &commit, bool running) {
  if (!running && !model->exit_request && !platform->close_requested && model->rom_present &&
      !model->job_running && !netplay_view(model->view) && !ImGui::IsAnyItemActive() &&
      !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    idle_preparation_check(model);
  if (platform->close_requested && commit.job.requested) commit.close_when_done = true;
  commit_job_start_requested();

  glViewport(0, 0, platform->drawable_width, platform->drawable_height);
  glClearColor(theme->background.r, theme->background.g, theme->background.b, theme->background.a);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (commit_job_running()) {
    if (launcher_debug_step_pending(platform)) commit.close_when_done = true;
  } else {
    launcher_debug_step(platform, model);
  }
  launcher_platform_present(platform);
}

void close_imgui() {
  launcher_input_shutdown();
  launcher_boot_timing_mark("kui:input_closed");
  free_pictures();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  input_reset();
}

// A close without a choice quits, or resumes a game that is already running.
void settle_exit(LauncherPlatform *platform, LauncherModel *model) {
  if (platform->close_requested && model->exit_request == LAUNCHER_EXIT_NONE) {
    if (model->game_running) {
      commit_mods_at_exit(model);
      model->exit_request = LAUNCHER_EXIT_PLAY;
    } else {
      model->exit_request = LAUNCHER_EXIT_QUIT;
    }
  }
  if (model->exit_request == LAUNCHER_EXIT_PLAY || model->exit_request == LAUNCHER_EXIT_RELAUNCH)
    launcher_binds_prepare_psx_launch(model, g_pads, g_pad_count);
}

}  // namespace

int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, LauncherTheme *theme) {
  LaunchCommitState commit;
  s_launch_commit = &commit;
  launcher_boot_timing_mark("kui:backend_run:begin");
  open_imgui(platform, theme);
  ImGuiIO &io = ImGui::GetIO();
  launcher_boot_timing_mark("kui:imgui_gl_ready");

  load_pictures(model);
  launcher_boot_timing_mark("kui:textures_loaded");
  const FontFiles fonts{asset("assets/fonts/LatoLatin-Regular.ttf"), asset("assets/fonts/NotoSansJP-Subset.ttf"),
                        asset("assets/fonts/NotoSansSymbols2-Regular.ttf"),
                        asset("assets/fonts/OpenMoji-black-glyf.ttf")};
  launcher_debug_init();
  kelm_moderation_load(asset("").c_str());
  const int smoke = smoke_frames();
  int passes = 0;
  s_font_scale = 0;
  bool first_swap = true;
  // Passes in a row without an event; after kSettlePasses the last frame stands until something
  // changes (a software OpenGL spends most of a core redrawing an unchanged launcher).
  const int kSettlePasses = 4;
  int quiet_passes = 0;

  for (;;) {
    if (loop_done(platform, model, commit, smoke, passes)) break;
    if (pump_events(platform, model)) quiet_passes = 0;
    else if (quiet_passes < kSettlePasses) quiet_passes++;
    // Nothing held may stay held in Dear ImGui once input goes to a capture.
    const bool capturing = any_capture(model);
    if (capturing && !s_was_capturing) input_release_all();
    s_was_capturing = capturing;
    refresh_window(platform, model, *theme, fonts);
    const bool running = commit_job_running();
    if (!running) poll_pads(model);
    const bool busy = running || model->job_running || launcher_debug_active() || io.WantTextInput || timers_pending() ||
                      capturing;
    if (quiet_passes >= kSettlePasses && !first_swap && !busy) continue;

    draw_pass(platform, model, *theme, running, capturing);
    finish_pass(platform, model, theme, commit, running);
    if (first_swap) {
      first_swap = false;
      launcher_boot_timing_mark("kui:first_swap");
    }
  }

  launcher_boot_timing_mark("kui:action_requested");
  close_imgui();
  launcher_boot_timing_mark("kui:backend_closed");
  settle_exit(platform, model);
  commit_job_join();
  s_launch_commit = nullptr;
  g_th = nullptr;
  return model->exit_request;
}
