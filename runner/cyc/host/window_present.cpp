// The game window's picture: the streaming texture and its size, fullscreen and window fitting,
// integer scaling, the letterboxed draw and the whole-window captures (--present-out). Captures
// reuse one buffer; the ordinary present allocates nothing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/png.h"
#include "host/menu_call.h"
#include "host/tcp_call.h"
#include "host/window.h"
#include "runtime/runner.h"

// The extras' picture counts only with a non-null pointer and both sides within 1 to 8192;
// anything else falls back to the runtime's own picture. picture_rendered records which source
// won, because the light gun's mapping needs it to find the NES picture's left edge.
const uint32_t *cyc_sdl_picture(int *width, int *height) {
  const CycHostExtras *extras = cyc_win().session.extras;
  if (extras && extras->present) {
    int w = 0, h = 0;
    const uint32_t *pixels = extras->present(extras->user, &w, &h);
    if (pixels && w >= 1 && w <= 8192 && h >= 1 && h <= 8192) {
      *width = w;
      *height = h;
      cyc_win().video.picture_rendered = false;
      return pixels;
    }
  }
  cyc_win().video.picture_rendered = true;
  return cyc_render_present(width, height);
}

// Integer scaling goes on only while the output holds at least one whole picture. A 256x240
// picture in a 200x200 output turns it off, so that the picture can still shrink to fit.
void cyc_sdl_apply_picture_scale() {
  CycWindowVideo &v = cyc_win().video;
  if (!v.ren) return;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(v.ren, &ow, &oh);
  const bool integer = cyc_win().session.set.integer_scale != 0;
  const SDL_bool on = (integer && ow >= v.tex_w && oh >= v.tex_h) ? SDL_TRUE : SDL_FALSE;
  if (SDL_RenderGetIntegerScale(v.ren) != on) SDL_RenderSetIntegerScale(v.ren, on);
}

void cyc_sdl_report_fit_size() {
  CycWindowVideo &v = cyc_win().video;
  if (!v.win) return;
  int w = 0, h = 0;
  SDL_DisplayMode mode;
  const bool windowed = !(SDL_GetWindowFlags(v.win) & SDL_WINDOW_FULLSCREEN);
  // A windowed game reports its display's desktop size, not the window's own, so resizing the
  // window leaves the reported size alone. Fullscreen, or a failed query, reports the renderer's
  // output instead; with no renderer either, 0x0 goes out.
  if (windowed && SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(v.win), &mode) == 0) {
    w = mode.w;
    h = mode.h;
  } else if (v.ren) {
    SDL_GetRendererOutputSize(v.ren, &w, &h);
  }
  cyc_video_window_resized(w, h);
}

// window_scale times the picture, lowered while it does not fit the display's usable area.
static void fit_window() {
  CycWindowVideo &v = cyc_win().video;
  const int32_t scale = cyc_win().session.set.window_scale;
  int n = scale < 1 ? 1 : scale;
  const int display = SDL_GetWindowDisplayIndex(v.win);
  SDL_Rect usable;
  const bool known = SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0;
  // With scale 4, a 256x240 picture and a usable area of 1920x900, 4 * 240 = 960 is too tall, so n
  // drops to 3 and the window becomes 768x720. n stops at 1 even if that does not fit, and unknown
  // bounds leave the scale as set.
  if (known && n >= 2)
    while (n > 1 && (n * v.tex_w > usable.w || n * v.tex_h > usable.h)) n--;
  SDL_SetWindowSize(v.win, n * v.tex_w, n * v.tex_h);
  // A window opened larger than the display keeps its off-screen corner after shrinking: bring
  // it back to the middle of the display.
  int x = 0, y = 0;
  SDL_GetWindowPosition(v.win, &x, &y);
  if (known && (x < usable.x || y < usable.y || x + n * v.tex_w > usable.x + usable.w ||
                y + n * v.tex_h > usable.y + usable.h))
    SDL_SetWindowPosition(v.win, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

static void set_filter() {
  CycWindowVideo &v = cyc_win().video;
  const bool linear = cyc_win().session.set.linear_filter != 0;
  // The scale mode belongs to the texture, so it has to be set again on each new one.
  if (v.tex) SDL_SetTextureScaleMode(v.tex, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

bool cyc_sdl_ensure_texture(int width, int height) {
  CycWindowVideo &v = cyc_win().video;
  if (v.tex && v.tex_w == width && v.tex_h == height) return true;
  const bool had = v.tex != nullptr;
  if (v.tex) SDL_DestroyTexture(v.tex);
  v.tex = SDL_CreateTexture(v.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!v.tex) return false;
  // The new size is stored first because fit_window and cyc_sdl_apply_picture_scale read it from
  // here.
  v.tex_w = width;
  v.tex_h = height;
  set_filter();
  SDL_RenderSetLogicalSize(v.ren, width, height);
  // Only a replaced texture refits the window; the first one leaves it at the size it was opened
  // with.
  if (had && !(SDL_GetWindowFlags(v.win) & SDL_WINDOW_FULLSCREEN)) fit_window();
  cyc_sdl_apply_picture_scale();
  return true;
}

void cyc_sdl_apply_settings() {
  CycWindowVideo &v = cyc_win().video;
  if (!v.win) return;
  const uint32_t flags = SDL_GetWindowFlags(v.win);
  const uint32_t state = flags & SDL_WINDOW_FULLSCREEN_DESKTOP;  // includes the exclusive bit
  const int32_t fullscreen = cyc_win().session.set.fullscreen;
  if (fullscreen == 1) {
    if (state != SDL_WINDOW_FULLSCREEN_DESKTOP) SDL_SetWindowFullscreen(v.win, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    const uint32_t want = fullscreen == 2 ? SDL_WINDOW_FULLSCREEN : 0;
    if (state != want) SDL_SetWindowFullscreen(v.win, want);
    // Runs even when the window was not fullscreen before, so that a changed window_scale takes
    // effect.
    if (fullscreen == 0) fit_window();
  }
  SDL_RenderSetLogicalSize(v.ren, v.tex_w, v.tex_h);
  cyc_sdl_apply_picture_scale();
  set_filter();
}

// ---- Captures of the whole window

// Reads the renderer's whole output as ARGB with the logical size set aside; false on failure.
bool cyc_sdl_read_output(std::vector<uint32_t> *pixels, int *w, int *h) {
  CycWindowVideo &v = cyc_win().video;
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(v.ren, &lw, &lh);
  // With a logical size set, the read would cover only the letterboxed viewport; clearing it makes
  // the null rectangle below mean the whole output, bars included.
  SDL_RenderSetLogicalSize(v.ren, 0, 0);
  SDL_RenderSetViewport(v.ren, nullptr);
  SDL_RenderSetScale(v.ren, 1.0f, 1.0f);
  SDL_GetRendererOutputSize(v.ren, w, h);
  bool ok = *w > 0 && *h > 0;
  if (ok) {
    pixels->resize((size_t)*w * (size_t)*h);
    ok = SDL_RenderReadPixels(v.ren, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels->data(), *w * 4) == 0;
  }
  // Put back on failure too, since later drawing relies on it.
  SDL_RenderSetLogicalSize(v.ren, lw, lh);
  return ok;
}

// The frame number goes before the extension: "out/shot.png" at frame 42 gives
// "out/shot_00042.png". Dots in folder names do not count, so "out.d/shot" becomes
// "out.d/shot_00042.png".
void cyc_sdl_numbered_path(const char *path, long frame, char *out, size_t size) {
  const char *base = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char *dot = std::strrchr(base, '.');
  const int stem = dot ? (int)(dot - path) : (int)std::strlen(path);
  std::snprintf(out, size, "%.*s_%05ld%s", stem, path, frame, dot ? dot : ".png");
}

// ---- Presenting

void cyc_sdl_present(long frame, long pass) {
  CycWindowVideo &v = cyc_win().video;
  int pw = 0, ph = 0;
  const uint32_t *pixels = cyc_sdl_picture(&pw, &ph);
  if (!cyc_sdl_ensure_texture(pw, ph)) return;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(v.ren, &ow, &oh);
  // A resize or fullscreen switch shows up here as a changed output size, whoever caused it.
  if (ow != v.out_w || oh != v.out_h) {
    v.out_w = ow;
    v.out_h = oh;
    SDL_RenderSetLogicalSize(v.ren, pw, ph);
    cyc_sdl_apply_picture_scale();
    cyc_sdl_report_fit_size();
  }
  SDL_UpdateTexture(v.tex, nullptr, pixels, pw * 4);
  SDL_SetRenderDrawColor(v.ren, 0, 0, 0, 255);
  SDL_RenderClear(v.ren);

  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(v.ren, &lw, &lh);
  // The picture is placed in raw output pixels by the same cyc_sdl_picture_place that maps the
  // mouse, so aim and image agree. A 256x240 picture in 1920x1080 gets scale 4.5 and lands at x
  // 384, 1152x1080; with integer scaling it is 1024x960 at (448, 60).
  SDL_RenderSetLogicalSize(v.ren, 0, 0);
  SDL_RenderSetViewport(v.ren, nullptr);
  SDL_RenderSetScale(v.ren, 1.0f, 1.0f);
  SDL_Rect dst = {0, 0, ow, oh};
  double scale = 1;
  cyc_sdl_picture_place(pw, ph, ow, oh, &dst, &scale);
  SDL_RenderCopy(v.ren, v.tex, nullptr, &dst);
  cyc_sdl_zapper_crosshair(dst, scale, pw, ph);
  SDL_RenderSetLogicalSize(v.ren, lw, lh);

  cyc_ui_render();

  const CycWindowOptions &opt = cyc_win().opt;
  const char *out = opt.present_out;
  // The interval counts passes while the name carries the frame, so two captures of one frame
  // write the same file. The capture comes before SDL_RenderPresent, after which the back buffer's
  // contents are no longer defined.
  if (out[0] && opt.present_every > 0 && pass % opt.present_every == 0) {
    static std::vector<uint32_t> capture;
    char path[1100];
    cyc_sdl_numbered_path(out, frame, path, sizeof path);
    int w = 0, h = 0;
    if (!cyc_sdl_read_output(&capture, &w, &h) || !cyc_write_png(path, capture.data(), w, h))
      std::fprintf(stderr, "cannot write %s\n", path);
  }
  cyc_tcp_presenting();
  SDL_RenderPresent(v.ren);
  cyc_video_apply_pending();
}
