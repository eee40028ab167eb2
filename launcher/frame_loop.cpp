// launcher_backend_run: the launcher's interactive life on the UI thread. It owns the Dear ImGui
// context (SDL2 platform and OpenGL 3 renderer backends), loads the pictures, builds the fonts,
// and runs one pass per frame: events, controllers, the page router, render, present. It never
// keeps screen state of its own beyond the pictures and fonts; the model is the truth.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/imgui_backends/imgui_impl_opengl3.h"
#include "imgui.h"
#include "imgui_impl_sdl.h"
#include "imgui_internal.h"
#include "launcher/frame_loop.h"
#include "launcher/services.h"
#include "launcher/window.h"

namespace {

const LauncherTheme *g_th = nullptr;
LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_about_image, g_tpak, g_memcard;
LauncherTexture g_cart[5];
LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
const char *const kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                   "cart_green.tga"};
LauncherGamepad g_pads[8];
int g_pad_count = 0;
bool s_pad_nav_armed = false;
bool s_nav_always = false;
float s_font_scale = 0;  // pixel scale of the last font build, 0 before the first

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
}

void free_pictures() {
  LauncherTexture *all[] = {&g_boxart, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand, &g_wordmark, &g_about_image,
                            &g_tpak, &g_memcard, &g_verdict_ok, &g_verdict_warn, &g_verdict_bad, &g_verdict_none};
  for (LauncherTexture *t : all) launcher_texture_free(t);
  for (LauncherTexture &t : g_cart) launcher_texture_free(&t);
}

ImVec4 col(const LauncherThemeColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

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

void handle_event(SDL_Event &e, LauncherPlatform *p) {
  unscale_pointer(e, p->window_to_logical);
  if (is_quit(e)) {
    p->close_requested = 1;
    ImGui_ImplSDL2_ProcessEvent(&e);
    return;
  }
  if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) s_pad_nav_armed = true;
  ImGui_ImplSDL2_ProcessEvent(&e);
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
    io.MousePos = ImVec2(float(gx - wx) / p->window_to_logical, float(gy - wy) / p->window_to_logical);
  }
}

int smoke_frames() {
  const char *v = SDL_getenv("ZIZ_SMOKE_FRAMES");
  return v ? SDL_atoi(v) : 0;
}

}  // namespace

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

// ---- Fonts and style

void apply_scale(const LauncherTheme &theme, float pixel_scale, const std::string &base_font,
                 const std::string &japanese_font, const std::string &symbols_font, const std::string &emoji_font) {
  ImGuiIO &io = ImGui::GetIO();
  io.Fonts->Clear();
  if (!(pixel_scale > 0)) pixel_scale = 1;
  // This Dear ImGui rasterises at a font's own size: fonts are built at the pixel size and drawn
  // scaled back to logical units.
  const float px = theme.font_size * pixel_scale;
  ImFontConfig cfg;
  cfg.OversampleH = cfg.OversampleV = 2;
  static const ImWchar kBase[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
  static const ImWchar kSymbols[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                     0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
  static bool s_reported = false;
  std::string base = base_font;
  if (!readable(base)) {
    base.clear();
    for (const char *f : kSystemFonts)
      if (readable(f)) {
        base = f;
        break;
      }
  }
  ImFont *font = base.empty() ? nullptr : io.Fonts->AddFontFromFileTTF(base.c_str(), px, &cfg, kBase);
  if (!font) {
    ImFontConfig def;
    def.SizePixels = px;
    font = io.Fonts->AddFontDefault(&def);
  }
  if (!s_reported) {
    s_reported = true;
    if (base != base_font)
      std::fprintf(stderr, "[kui] no font at %s; using %s\n", base_font.c_str(),
                   base.empty() ? "Dear ImGui's default font" : base.c_str());
  }
  ImFontConfig merge = cfg;
  merge.MergeMode = true;
  if (readable(japanese_font))
    io.Fonts->AddFontFromFileTTF(japanese_font.c_str(), px, &merge, io.Fonts->GetGlyphRangesJapanese());
  merge.PixelSnapH = true;
  if (readable(symbols_font)) io.Fonts->AddFontFromFileTTF(symbols_font.c_str(), px, &merge, kSymbols);
  // Code points above U+FFFF need a wide-character build of Dear ImGui (Debian's keeps 16 bits).
#ifdef IMGUI_USE_WCHAR32
  static const ImWchar kEmoji[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
  if (readable(emoji_font)) io.Fonts->AddFontFromFileTTF(emoji_font.c_str(), px, &merge, kEmoji);
#else
  (void)emoji_font;
#endif
  io.Fonts->Build();
  io.FontGlobalScale = 1.0f / pixel_scale;
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();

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
  c[ImGuiCol_NavHighlight] = col(theme.info);
  ImGui::GetStyle() = style;
}

// ---- The loop

int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, LauncherTheme *theme) {
  launcher_boot_timing_mark("kui:backend_run:begin");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  s_pad_nav_armed = false;
  const char *nav = std::getenv("ZIZ_NAV_ALWAYS");
  s_nav_always = nav && nav[0] == '1';
  g_th = theme;
  ImGui_ImplSDL2_InitForOpenGL(platform->window, platform->gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  launcher_boot_timing_mark("kui:imgui_gl_ready");

  load_pictures(model);
  launcher_boot_timing_mark("kui:textures_loaded");
  const std::string base_font = asset("assets/fonts/LatoLatin-Regular.ttf");
  const std::string japanese_font = asset("assets/fonts/NotoSansJP-Subset.ttf");
  const std::string symbols_font = asset("assets/fonts/NotoSansSymbols2-Regular.ttf");
  const std::string emoji_font = asset("assets/fonts/OpenMoji-black-glyf.ttf");
  launcher_debug_init();
  const int smoke = smoke_frames();
  int passes = 0;
  s_font_scale = 0;
  bool first_swap = true;
  // Passes in a row without an event; after kSettlePasses the last frame stands until the next one.
  const int kSettlePasses = 4;
  int quiet_passes = 0;

  for (;;) {
    if (model->exit_request || platform->close_requested) break;
    if (smoke > 0 && ++passes > smoke) {
      platform->close_requested = 1;
      break;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 16)) {
      handle_event(e, platform);
      while (SDL_PollEvent(&e)) handle_event(e, platform);
      quiet_passes = 0;
    } else if (quiet_passes < kSettlePasses) {
      quiet_passes++;
    }
    launcher_platform_refresh_metrics(platform);
    if (platform->ui_scale != s_font_scale) {
      const bool first = s_font_scale == 0;
      apply_scale(*theme, platform->ui_scale, base_font, japanese_font, symbols_font, emoji_font);
      s_font_scale = platform->ui_scale;
      if (first) launcher_boot_timing_mark("kui:fonts_built");
    }
    g_pad_count = launcher_input_poll(g_pads, 8, model->offers.gyro);
    // Nothing happened for a few passes: the picture on screen is still the right one, and drawing
    // it again would only burn the CPU (a software OpenGL spends most of a core on it).
    if (quiet_passes >= kSettlePasses && !first_swap && !io.WantTextInput) continue;

    ImGui_ImplOpenGL3_NewFrame();
    if (s_pad_nav_armed) io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    scale_display(platform);
    ImGui::NewFrame();
    if (s_nav_always) ImGui::GetCurrentContext()->NavDisableHighlight = false;
    draw_ui(model, *theme, float(platform->logical_width));
    ImGui::Render();

    glViewport(0, 0, platform->drawable_width, platform->drawable_height);
    glClearColor(theme->background.r, theme->background.g, theme->background.b, theme->background.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    launcher_debug_step(platform, model);
    launcher_platform_present(platform);
    if (first_swap) {
      first_swap = false;
      launcher_boot_timing_mark("kui:first_swap");
    }
  }

  launcher_boot_timing_mark("kui:action_requested");
  launcher_input_shutdown();
  launcher_boot_timing_mark("kui:input_closed");
  free_pictures();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  g_th = nullptr;
  launcher_boot_timing_mark("kui:backend_closed");
  // A close without a choice quits, or resumes a game that is already running (a launcher opened
  // over a running game is one whose host skips the settings load).
  const bool game_running = model->game_running || model->offers.skip_settings_load;
  if (platform->close_requested && model->exit_request == LAUNCHER_EXIT_NONE)
    model->exit_request = game_running ? LAUNCHER_EXIT_PLAY : LAUNCHER_EXIT_QUIT;
  return model->exit_request;
}
