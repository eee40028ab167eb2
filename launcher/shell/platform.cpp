// The launcher's window and OpenGL 3.3 context over SDL2: opening with its two fits to the
// display, metrics, icon, present and close; images and textures; the game-controller list. Every
// failure here is a result or a printed line, never a message box; it draws nothing itself.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/shell/boot_timing.h"
#include "launcher/shell/platform.h"
#include "ui/sdl_display.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

// Shared by open and close: with 0, a failed open after SDL_Init and a normal close both leave SDL
// running for whoever uses it next.
static int s_quit_sdl = 1;

void launcher_platform_set_quit_sdl(int quit) { s_quit_sdl = quit ? 1 : 0; }
int launcher_platform_quits_sdl() { return s_quit_sdl; }

static void quit_sdl_if_asked() {
  if (s_quit_sdl) SDL_Quit();
}

// "WxH" with both numbers above 0.
static bool forced_usable_bounds(int *w, int *h) {
  // The outputs are written only once both numbers pass, so on failure the caller's rectangle
  // keeps what it held.
  const char *v = std::getenv("ZIZ_FORCE_USABLE_BOUNDS");
  int a = 0, b = 0;
  if (!v || std::sscanf(v, "%dx%d", &a, &b) != 2 || a <= 0 || b <= 0) return false;
  *w = a;
  *h = b;
  return true;
}

// A forced pixel scale above 1 and at most 4, else 0.
static float forced_scale() {
  const char *v = std::getenv("ZIZ_FORCE_SCALE");
  if (!v || !v[0]) return 0;
  // Text that is no number gives 0, which fails the range test. A scale of exactly 1 also comes
  // back as 0, which callers read as "not forced".
  float s = float(std::atof(v));
  return s > 1.0f && s <= 4.0f ? s : 0;
}

// Shrinks by the tighter of the two ratios, so the shape is kept. For 1100x880 in an area of
// 1366x768, 1302x704 remains; the ratios are about 1.18 and 0.8, and the result is 880x704.
void launcher_platform_first_fit(int area_w, int area_h, int *width, int *height) {
  const int req_w = *width, req_h = *height;
  const int rem_w = area_w - 64, rem_h = area_h - 64;
  int w = req_w, h = req_h;
  if (rem_w > 0 && rem_h > 0 && (req_w > rem_w || req_h > rem_h)) {
    float rw = float(rem_w) / float(req_w), rh = float(rem_h) / float(req_h);
    float ratio = rw < rh ? rw : rh;
    if (ratio < 1.0f) {
      w = int(float(req_w) * ratio);
      h = int(float(req_h) * ratio);
    }
  }
  // Never smaller than the layout's minimum when the area has room for it.
  h = rem_h >= 600 && h < 600 ? 600 : h < rem_h ? h : rem_h;
  // Applied after the ratio, so the minimum may change the shape: in an area of 900x680 the ratio
  // gives a width of about 770, which is raised to 820 because 836 is free. A remainder of 0 or
  // less falls through to the requested size below.
  w = rem_w >= 820 && w < 820 ? 820 : w < rem_w ? w : rem_w;
  *width = w > 0 ? w : req_w;
  *height = h > 0 ? h : req_h;
}

// The clamps keep the frame inside the area when the window nearly fills it. With a height of 690
// in 700 and a title bar of 30, centring gives an offset of 5, which becomes 30 so the bar stays
// on screen.
static void centre_in(SDL_Window *win, const SDL_Rect &area, int left, int top, int w, int h) {
  int x = area.x + (area.w - w) / 2, y = area.y + (area.h - h) / 2;
  if (x < area.x + left) x = area.x + left;
  if (y < area.y + top) y = area.y + top;
  SDL_SetWindowPosition(win, x, y);
}

// The dimensions are judged separately: 700x500 in an area of 1000x580 becomes 820x500.
void launcher_platform_raise_to_minimum(int area_w, int area_h, int *width, int *height) {
  if (*width < 820 && area_w >= 820) *width = 820;
  if (*height < 600 && area_h >= 600) *height = 600;
}

// Runs once the window exists, because its display, borders and scale can be asked for only then.
// It takes a logical size and needs window_to_logical from an earlier metrics refresh; everything
// sent to SDL is in window units.
static void second_fit(LauncherPlatform *p, int width, int height) {
  p->fit_clamped = 0;
  float s = p->window_to_logical > 0 ? p->window_to_logical : 1.0f;
  SDL_Rect area{0, 0, 0, 0};
  bool known = forced_usable_bounds(&area.w, &area.h);
  if (!known) {
    int display = SDL_GetWindowDisplayIndex(p->window);
    known = display >= 0 && SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 && area.h > 0;
  }
  int want_w = int(float(width) * s), want_h = int(float(height) * s);
  // Without a known area nothing can be cut down, so fit_clamped stays 0.
  if (!known) {
    if (s != 1.0f) {
      SDL_SetWindowSize(p->window, want_w, want_h);
      SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      launcher_platform_refresh_metrics(p);
    }
    p->fitted_width = p->logical_width;
    p->fitted_height = p->logical_height;
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  // 16 logical units on each side, scaled before doubling: at a scale of 1.5 this is 2 * 24 = 48
  // window units.
  const int margin = 2 * int(16.0f * s);
  const int rem_w = area.w - left - right - margin, rem_h = area.h - top - bottom - margin;
  // A remembered size below the layout's minimum (kept from a smaller screen or an older run) is
  // fitted again, as the first fit does, where the screen has room for the minimum.
  if (rem_w > 0 && rem_h > 0) {
    // The minimum is in logical units, so the free space is divided by s for the test, and the
    // wanted window size has to be worked out again afterwards.
    launcher_platform_raise_to_minimum(int(float(rem_w) / s), int(float(rem_h) / s), &width, &height);
    want_w = int(float(width) * s);
    want_h = int(float(height) * s);
  }
  // When borders and margin use up the whole area there is no sensible limit, so the wanted size
  // is set uncut.
  if (rem_w <= 0 || rem_h <= 0 || (want_w <= rem_w && want_h <= rem_h)) {
    SDL_SetWindowSize(p->window, want_w, want_h);
    centre_in(p->window, area, left, top, want_w, want_h);
  } else {
    // Each side is cut separately, without keeping the shape: 1650x1320 with 1872x960 free becomes
    // 1650x960. This size is set before maximising, so that the window has a fitting size to be
    // restored to.
    const int w = want_w < rem_w ? want_w : rem_w, h = want_h < rem_h ? want_h : rem_h;
    SDL_SetWindowSize(p->window, w, h);
    centre_in(p->window, area, left, top, w, h);
    SDL_MaximizeWindow(p->window);
    p->fit_clamped = 1;
  }
  // The fitted size must be read back after the resize, in the same logical units that
  // launcher_platform_size_is_choice later compares.
  launcher_platform_refresh_metrics(p);
  p->fitted_width = p->logical_width;
  p->fitted_height = p->logical_height;
}

void launcher_platform_reset_size(LauncherPlatform *p, int width, int height) {
  if (!p || !p->window) return;
  // The fit sets a normal window's size and position, so the maximised state is left first.
  if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(p->window);
  second_fit(p, width, height);
  // Lets the end of the run store the default size even when this fit was cut down and so is no
  // choice.
  p->size_reset = 1;
}

int launcher_platform_size_is_choice(const LauncherPlatform *p) {
  if (!p) return 0;
  if (!p->fit_clamped) return 1;
  // The screen made the window smaller than asked: that size, or the maximised window the fit
  // asked for, is no choice of the user's; a size the user gave it afterwards is.
  const bool maximised = p->window && (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MAXIMIZED);
  return !maximised && (p->logical_width != p->fitted_width || p->logical_height != p->fitted_height);
}

int launcher_platform_open(LauncherPlatform *p, const char *title, int width, int height) {
  // Wipes the struct without releasing anything, so it must not hold an open window. After a
  // failed open the window and context are null.
  std::memset(p, 0, sizeof *p);
  p->ui_scale = p->window_to_logical = 1.0f;
  launcher_boot_timing_mark("kui:platform_open:begin");
  // SDL must be told that the program has its own main before SDL_Init is called.
  SDL_SetMainReady();
  // The hints come before SDL_Init, because the video and joystick drivers read them as they
  // start. With DPI scaling off, window units on Windows are pixels, the case that the metrics
  // refresh turns into logical units.
  SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
  SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "0");
  // Default priority gives way to an environment variable or a hint already set at a higher
  // priority.
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
  // Buttons are reported by position instead of by printed label, so the bottom face button is A
  // on every pad layout.
  SDL_SetHintWithPriority("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
    std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
    return 0;
  }
  SDL_version v;
  SDL_GetVersion(&v);
  std::fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());
  const char *driver = "";
  // SDL_Init can succeed with a driver that has no screen, so this needs its own test.
  if (ui_windowless_driver(&driver)) {
    std::fprintf(stderr, "[launcher] no display: SDL found only its \"%s\" video driver, which shows no window\n",
                 driver);
    quit_sdl_if_asked();
    return 0;
  }

  // SDL uses these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  int win_w = width, win_h = height;
  if (width > 0 && height > 0) {
    SDL_Rect area{0, 0, 0, 0};
    // There is no window to ask for its display yet, so display 0 stands in; the second fit uses
    // the display the window really landed on.
    if (forced_usable_bounds(&area.w, &area.h) || SDL_GetDisplayUsableBounds(0, &area) == 0)
      launcher_platform_first_fit(area.w, area.h, &win_w, &win_h);
  }
  // A forced scale replaces the first fit's result: 1100x880 at 2 opens as 2200x1760, and the
  // second fit then cuts it if the screen is too small.
  if (float fs = forced_scale(); fs > 0 && width > 0 && height > 0) {
    win_w = int(float(width) * fs);
    win_h = int(float(height) * fs);
  }
  // Covers a request of 0 or less, for which both fits are skipped.
  if (win_w <= 0) win_w = 1100;
  if (win_h <= 0) win_h = 880;

  const bool hidden = std::getenv("ZIZ_SCRIPT") && std::getenv("ZIZ_TEST_HIDDEN");
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (hidden) flags |= SDL_WINDOW_HIDDEN;
  p->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, win_w,
                               win_h, flags);
  if (!p->window) {
    std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
    quit_sdl_if_asked();
    return 0;
  }
  p->gl_context = SDL_GL_CreateContext(p->window);
  if (!p->gl_context) {
    std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
    quit_sdl_if_asked();
    return 0;
  }
  // The swap interval applies to the current context, and texture uploads need one too, so this
  // comes first.
  SDL_GL_MakeCurrent(p->window, p->gl_context);
  SDL_GL_SetSwapInterval(1);
  if (!hidden) SDL_RaiseWindow(p->window);
  // Must precede the second fit, which converts with window_to_logical.
  launcher_platform_refresh_metrics(p);
  if (width > 0 && height > 0) second_fit(p, width, height);
  launcher_boot_timing_mark("kui:platform_open:window+gl_ready");
  return 1;
}

// Handles two kinds of display. Where the drawable is larger than the window (1100 against 2200),
// the scale is 2 and window units are already logical. Where both are 1650 at 144 DPI, the scale
// is 1.5, the logical width 1100 and window_to_logical 1.5.
void launcher_platform_refresh_metrics(LauncherPlatform *p) {
  if (!p || !p->window) return;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(p->window, &w, &h);
  SDL_GL_GetDrawableSize(p->window, &dw, &dh);
  float scale = w >= 1 && dw >= 1 ? float(dw) / float(w) : 1.0f;
  // The drawable shows no scaling, so the display's DPI is tried, with 96 as scale 1. It can only
  // raise the scale; a failed query leaves it alone.
  if (scale <= 1.001f) {
    float hdpi = 0;
    int display = SDL_GetWindowDisplayIndex(p->window);
    if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &hdpi, nullptr) == 0 && hdpi > 0 && hdpi / 96.0f > scale)
      scale = hdpi / 96.0f;
  }
  const float forced = forced_scale();
  if (forced > 0) scale = forced;
  p->ui_scale = scale;
  p->window_to_logical = 1.0f;
  p->logical_width = w;
  p->logical_height = h;
  p->drawable_width = dw;
  p->drawable_height = dh;
  // The logical size is derived only when window units are pixels or a scale is forced; otherwise
  // dividing would apply the scale twice.
  if (w > 0 && scale > 1.0f && (w == dw || forced > 0)) {
    p->logical_width = int(float(dw) / scale);
    p->logical_height = int(float(dh) / scale);
    if (p->logical_width > 0) p->window_to_logical = float(w) / float(p->logical_width);
  }
}

void launcher_platform_set_icon(LauncherPlatform *p, const char *path) {
  if (!p || !p->window || !path || !path[0]) return;
  int w = 0, h = 0;
  uint8_t *px = launcher_image_load_rgba(path, &w, &h);
  if (!px) return;
  // The surface borrows px instead of copying it, so the pixels are freed only after the surface.
  // RGBA32 means bytes in R, G, B, A order on any machine, as the loader delivers them.
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  if (s) {
    SDL_SetWindowIcon(p->window, s);
    SDL_FreeSurface(s);
  }
  launcher_image_free(px);
}

void launcher_platform_present(LauncherPlatform *p) {
  if (p && p->window) SDL_GL_SwapWindow(p->window);
}

// The context goes before its window. Both pointers are cleared, while the logical size stays in
// the struct.
void launcher_platform_close(LauncherPlatform *p) {
  if (!p) return;
  if (p->gl_context) SDL_GL_DeleteContext(p->gl_context);
  if (p->window) SDL_DestroyWindow(p->window);
  p->gl_context = nullptr;
  p->window = nullptr;
  // Keeps the 3.3 core request from carrying over to a window created later in the same process.
  SDL_GL_ResetAttributes();
  // SDL stays up for the game window: what the closed window left queued is not for it.
  if (!s_quit_sdl) {
    // Pumping first brings events still waiting in the system into the queue, so that the flush
    // catches them too.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  quit_sdl_if_asked();
}

// ---- Images and textures

uint8_t *launcher_image_load_rgba(const char *path, int *out_width, int *out_height) {
  // Zeroed first, so every failure leaves a size of 0x0 beside the null pointer.
  if (out_width) *out_width = 0;
  if (out_height) *out_height = 0;
  if (!path || !path[0]) return nullptr;
  int w = 0, h = 0, n = 0;
  // The 4 forces RGBA output whatever the file holds; n receives the file's own channel count. The
  // caller owns the result and releases it with launcher_image_free.
  uint8_t *px = stbi_load(path, &w, &h, &n, 4);
  if (!px) return nullptr;
  if (w <= 0 || h <= 0) {
    stbi_image_free(px);
    return nullptr;
  }
  if (out_width) *out_width = w;
  if (out_height) *out_height = h;
  return px;
}

void launcher_image_free(uint8_t *pixels) {
  if (pixels) stbi_image_free(pixels);
}

void launcher_image_colorkey(uint8_t *rgba, int width, int height, int tolerance) {
  if (!rgba || width <= 0 || height <= 0) return;
  if (tolerance < 0) tolerance = 0;
  // The key is copied before the loop, and its own pixel has a difference of 0, so the top-left
  // pixel is always cleared. With key 255,0,255 and tolerance 8, the pixel 250,8,255 differs by 5,
  // 8 and 0 and becomes clear; at tolerance 7 it stays. Only alpha changes.
  const int kr = rgba[0], kg = rgba[1], kb = rgba[2];
  for (size_t i = 0, n = size_t(width) * size_t(height); i < n; i++) {
    uint8_t *q = rgba + i * 4;
    int d = std::abs(q[0] - kr), dg = std::abs(q[1] - kg), db = std::abs(q[2] - kb);
    if (dg > d) d = dg;
    if (db > d) d = db;
    if (d <= tolerance) q[3] = 0;
  }
}

// Needs a current OpenGL context. The pixels are read during the upload, so the caller may free
// them on return; an id of 0 reports failure.
static LauncherTexture texture_from(uint8_t *px, int w, int h) {
  LauncherTexture t{0, 0, 0};
  GLuint id = 0;
  glGenTextures(1, &id);
  if (!id) return t;
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Without clamping, linear filtering would blend the opposite edge into the border pixels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glBindTexture(GL_TEXTURE_2D, 0);
  t.id = id;
  t.width = w;
  t.height = h;
  return t;
}

static LauncherTexture texture_load(const char *path, bool key, int tolerance) {
  int w = 0, h = 0;
  uint8_t *px = launcher_image_load_rgba(path, &w, &h);
  if (!px) return LauncherTexture{0, 0, 0};
  // Has to happen before the upload, since the texture gets its alpha from these bytes.
  if (key) launcher_image_colorkey(px, w, h, tolerance);
  LauncherTexture t = texture_from(px, w, h);
  launcher_image_free(px);
  return t;
}

LauncherTexture launcher_texture_load(const char *path) { return texture_load(path, false, 0); }
LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance) {
  return texture_load(path, true, tolerance);
}

void launcher_texture_free(LauncherTexture *t) {
  if (!t || !t->id) return;
  GLuint id = t->id;
  glDeleteTextures(1, &id);
  // A second call with the same struct then does nothing.
  t->id = 0;
}

// ---- Game controllers

struct PadSlot {
  int32_t instance_id;
  SDL_GameController *pad;
  int32_t gyro_enabled;
};
// A null pad marks a free slot. Slots are keyed by instance id, because device indexes shift when
// a controller is plugged in or removed.
static PadSlot s_slots[8];

// The pad test matters: an empty slot holds id 0, which is also a valid instance id.
static PadSlot *slot_of(int32_t id) {
  for (PadSlot &s : s_slots)
    if (s.pad && s.instance_id == id) return &s;
  return nullptr;
}

static void close_slot(PadSlot &s) {
  if (!s.pad) return;
  if (s.gyro_enabled) SDL_GameControllerSetSensorEnabled(s.pad, SDL_SENSOR_GYRO, SDL_FALSE);
  SDL_GameControllerClose(s.pad);
  s = PadSlot{0, nullptr, 0};
}

static void open_slot(int index, int32_t id, const char *name, const char *guid) {
  PadSlot *free_slot = nullptr;
  for (PadSlot &s : s_slots)
    if (!s.pad) {
      free_slot = &s;
      break;
    }
  if (!free_slot) return;  // listed, not opened
  SDL_GameController *pad = SDL_GameControllerOpen(index);
  if (!pad) return;
  *free_slot = PadSlot{id, pad, 0};
  char *mapping = SDL_GameControllerMappingForDeviceIndex(index);
  std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", unsigned(id), name,
               guid[0] ? guid : "unknown", mapping ? mapping : "");
  if (mapping) SDL_free(mapping);
}

// Each call rebuilds the list and brings the slots in line with it: new controllers are opened,
// the gyro is switched to match the argument, and slots not listed are closed.
int launcher_input_poll(LauncherGamepad *out, int max, int gyro) {
  if (!out || max < 1) return 0;
  // Matches the number of slots, so each listed controller can have one.
  if (max > 8) max = 8;
  std::memset(out, 0, sizeof(LauncherGamepad) * size_t(max));
  int listed = 0;
  const int devices = SDL_NumJoysticks();
  for (int i = 0; i < devices && listed < max; i++) {
    if (!SDL_IsGameController(i)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    // A negative id means the device at this index is no longer there.
    if (id < 0) continue;
    LauncherGamepad &e = out[listed++];
    e.instance_id = id;
    const char *name = SDL_GameControllerNameForIndex(i);
    std::snprintf(e.name, sizeof e.name, "%s", name && name[0] ? name : "Gamepad");
    SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(i);
    static const SDL_JoystickGUID zero{};
    if (std::memcmp(&g, &zero, sizeof g) != 0) SDL_JoystickGetGUIDString(g, e.guid, int(sizeof e.guid));
    PadSlot *s = slot_of(id);
    if (!s) {
      open_slot(i, id, e.name, e.guid);
      s = slot_of(id);
    }
    // If opening failed, the controller stays in the list without gyro data, and the next poll
    // tries again.
    if (!s) continue;
    if (gyro) {
      // The sensor is switched on once and remembered; a failure leaves the flag 0, so the next
      // poll retries.
      if (!s->gyro_enabled && SDL_GameControllerHasSensor(s->pad, SDL_SENSOR_GYRO))
        s->gyro_enabled = SDL_GameControllerSetSensorEnabled(s->pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0;
      float v[3];
      if (s->gyro_enabled && SDL_GameControllerGetSensorData(s->pad, SDL_SENSOR_GYRO, v, 3) == 0) {
        e.has_gyro = 1;
        // The third value is the rotation rate about the z axis, in radians per second.
        e.gyro = v[2];
      }
    } else if (s->gyro_enabled) {
      SDL_GameControllerSetSensorEnabled(s->pad, SDL_SENSOR_GYRO, SDL_FALSE);
      s->gyro_enabled = 0;
    }
  }
  // Compares with the list just made, not with the devices present: a call with max 1 also closes
  // a second controller that is still plugged in.
  for (PadSlot &s : s_slots) {
    if (!s.pad) continue;
    bool seen = false;
    for (int k = 0; k < listed && !seen; k++) seen = out[k].instance_id == s.instance_id;
    if (!seen) close_slot(s);
  }
  return listed;
}

// Belongs before SDL_Quit, since the slots hold SDL handles.
void launcher_input_shutdown() {
  for (PadSlot &s : s_slots) close_slot(s);
}

uint32_t launcher_input_gamepad_button_mask(int32_t id) {
  PadSlot *s = slot_of(id);
  if (!s) return 0;
  uint32_t mask = 0;
  // Buttons 0 to 20 run from A to the touchpad, each at the bit of its SDL number: A (0) with
  // Start (6) gives 0x41. An id without an open slot gives 0, the same as no button held.
  for (int b = 0; b <= 20; b++)
    if (SDL_GameControllerGetButton(s->pad, SDL_GameControllerButton(b))) mask |= 1u << b;
  return mask;
}

int launcher_input_gamepad_at_rest(int32_t id) {
  PadSlot *s = slot_of(id);
  // A controller that is gone or was never opened counts as at rest, so nobody waits on it for a
  // release.
  if (!s) return 1;
  if (launcher_input_gamepad_button_mask(id)) return 0;
  // The six axes are both sticks and the two triggers. The limit is about a quarter of the full
  // range of 32767, so slight stick drift still counts as rest.
  for (int a = 0; a < 6; a++) {
    const int v = SDL_GameControllerGetAxis(s->pad, SDL_GameControllerAxis(a));
    if (v < -7999 || v > 7999) return 0;
  }
  return 1;
}
