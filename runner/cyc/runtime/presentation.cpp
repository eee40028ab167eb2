// Presentation: the presented width (stock, wide modes, fit to the window) and the picture builder
// that pillarboxes or lets a compositor draw the sides. The canvas is one static buffer; nothing is
// allocated per frame, and a wide picture is built at most once per generation and width.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hw/hw.h"
#include "runtime/runner.h"
#include "runtime/testing.h"

// Two halves share the current width. Mode, width requests and window resizes all end in
// set_width, which either changes the width or parks it for cyc_video_apply_pending.
// cyc_render_present then returns the native frame untouched at 256, or builds a wider one in
// s_canvas and stamps it with generation and width. Whatever alters the picture without altering
// the width has to raise s_generation, or the cached canvas is shown again.
static const int MODE_WIDTHS[4] = {256, 426, 560, 854};
static const char *const MODE_NAMES[5] = {"stock", "16:9", "21:9", "32:9", "fit"};
static constexpr uint32_t BLACK = 0xFF000000u;

static CycVideoMode s_mode = 0;
static int s_width = 256;
static int s_pending_width = 256;
static bool s_pending = false;
static bool s_window = false;
static int s_draw_w = 0, s_draw_h = 0;

static uint64_t s_generation = 1;
static uint64_t s_composed_generation = 0;
static int s_composed_width = 0;
// Sized for the widest width that can be requested. Rows are packed at the current width, not at
// 864, so the stride changes with it.
static uint32_t s_canvas[864 * 240];
static CycCompositor s_fn = nullptr;
static void *s_user = nullptr;
static int s_margin_left = -1, s_margin_right = -1;
static int s_origin = 0;
static bool s_origin_requested = false;
static int s_origin_request = 0;
static CycRenderStats s_stats;

void cyc_presentation_reset() {
  s_mode = 0;
  s_width = s_pending_width = 256;
  s_pending = s_window = false;
  s_draw_w = s_draw_h = 0;
  // Starting one ahead of the composed generation makes the first present build a picture.
  s_generation = 1;
  s_composed_generation = 0;
  s_composed_width = 0;
  s_fn = nullptr;
  s_user = nullptr;
  s_margin_left = s_margin_right = -1;
  s_origin = 0;
  s_origin_requested = false;
  s_stats = CycRenderStats{};
}

// ---- Width state

int cyc_video_fit_width(int w, int h) {
  // From 240 rows up, the largest whole scale sets the width: 1920x1080 gives scale 4 and 1920 / 4
  // = 480. The result is kept even so that both side margins are equal.
  if (h >= 240 && w > 0) {
    int scale = h / 240;
    int width = w / scale;
    if (width > 864) width = 864;
    if (width < 256) width = 256;
    return width & ~1;
  }
  // Below 240 rows the aspect ratio decides, between 256:240 and 32:9: 320x200 is 1.6, so 1.6 *
  // 120 rounds to 192 and the width is 384. An unknown window size gives 256.
  if (w <= 0 || h <= 0 || (double)w / (double)h < 1.0666666666666667) return 256;
  double aspect = std::fmin((double)w / (double)h, 3.5555555555555554);
  return 2 * (int)std::floor(aspect * 240.0 * 0.5 + 0.5);
}

static uint32_t event_extra() { return s_mode == 4 && s_draw_w > 0 ? (uint32_t)s_draw_w : 0; }

// Before the window exists the width changes at once; afterwards the window applies it between frames.
static void set_width(int target) {
  if (s_window) {
    s_pending_width = target;
    // Asking for the width already in use cancels a change that was still waiting.
    s_pending = target != s_width;
    return;
  }
  if (target != s_width) {
    s_width = target;
    cyc_ring_push_len(RING_VIDEO, (uint32_t)target, s_mode, event_extra());
  }
  s_pending = false;
}

void cyc_video_set_mode(CycVideoMode mode) {
  if (mode > 4) return;
  s_mode = mode;
  set_width(mode == 4 ? cyc_video_fit_width(s_draw_w, s_draw_h) : MODE_WIDTHS[mode]);
}

void cyc_video_request_width(int width) {
  if (width < 256) width = 256;
  if (width > 864) width = 864;
  // An explicit width leaves fit mode, so later window resizes no longer override it. Mode 0
  // therefore does not imply a width of 256.
  s_mode = 0;
  set_width(width & ~1);
}

CycVideoMode cyc_video_mode() { return s_mode; }
int cyc_video_width() { return s_width; }
int cyc_video_native_x0() { return (s_width - 256) / 2; }
void cyc_video_window_ready() { s_window = true; }

void cyc_video_window_resized(int draw_w, int draw_h) {
  s_draw_w = draw_w;
  s_draw_h = draw_h;
  if (s_mode == 4) set_width(cyc_video_fit_width(draw_w, draw_h));
}

bool cyc_video_apply_pending() {
  if (!s_pending) return false;
  s_pending = false;
  if (s_pending_width == s_width) return false;
  s_width = s_pending_width;
  cyc_ring_push_len(RING_VIDEO, (uint32_t)s_width, s_mode, event_extra());
  return true;
}

const char *cyc_video_mode_name(CycVideoMode mode) { return mode <= 4 ? MODE_NAMES[mode] : "?"; }

// ---- Picture builder

void cyc_render_frame_done() { s_generation++; }
uint64_t cyc_render_generation() { return s_generation; }

void cyc_render_set_compositor(CycCompositor fn, void *user) {
  s_fn = fn;
  s_user = fn ? user : nullptr;
  // Forces a rebuild even if no new frame has been finished since the last present.
  s_generation++;
}

bool cyc_render_has_compositor() { return s_fn != nullptr; }

void cyc_render_set_margins(int left, int right) {
  if (left == s_margin_left && right == s_margin_right) return;
  s_margin_left = left;
  s_margin_right = right;
  s_generation++;
}

// Counts only when called from inside the compositor: the request flag is cleared just before the
// callback and read just after it.
void cyc_render_set_native_origin(int x) {
  s_origin_requested = true;
  s_origin_request = x;
}

int cyc_render_native_origin(int width) {
  if (width <= 256) return 0;
  // The origin of the last built picture may have been moved by the compositor; for another width
  // only the centred position is known.
  if (s_composed_generation != 0 && width == s_composed_width) return s_origin;
  return width / 2 - 128;
}

void cyc_render_stats(CycRenderStats *out) { *out = s_stats; }

static void black_columns(int width, int from, int to) {
  if (from >= to) return;
  for (int y = 0; y < 240; y++) {
    uint32_t *row = s_canvas + (size_t)y * width;
    for (int x = from; x < to; x++) row[x] = BLACK;
  }
}

const uint32_t *cyc_render_present(int *out_width, int *out_height) {
  const int width = cyc_video_width();
  *out_height = 240;
  if (width <= 256) {
    *out_width = 256;
    if (s_composed_generation != s_generation || s_composed_width != 256) {
      s_stats.native++;
      s_composed_generation = s_generation;
      s_composed_width = 256;
    }
    return cyc_frame_argb();
  }
  *out_width = width;
  if (s_composed_generation == s_generation && s_composed_width == width) return s_canvas;

  const uint32_t *native = cyc_frame_argb();
  for (size_t i = 0; i < (size_t)width * 240; i++) s_canvas[i] = BLACK;
  s_origin_requested = false;
  int origin = width / 2 - 128;
  s_origin = origin;
  if (s_fn && s_fn(s_canvas, width, 240, origin, native, s_user)) {
    s_stats.composed++;
    if (s_origin_requested) s_origin = origin = s_origin_request;
    if (s_margin_left >= 0 || s_margin_right >= 0) {
      // Margins are limits measured from the native picture, and a negative one leaves its side
      // open. At width 426 the origin is 85, so margins of 40 and 40 blacken columns 0 to 44 and
      // 381 to 425.
      int left = (s_margin_left < 0 || s_margin_left >= origin) ? 0 : origin - s_margin_left;
      int right = s_margin_right < 0 ? width : std::min(origin + s_margin_right + 256, width);
      if (right < 0) right = 0;
      black_columns(width, 0, std::min(left, width));
      black_columns(width, std::max(right, 0), width);
    }
  } else {
    const int x0 = width / 2 - 128;
    for (int y = 0; y < 240; y++) std::memcpy(s_canvas + (size_t)y * width + x0, native + (size_t)y * 256, 256 * 4);
    s_stats.pillarboxed++;
  }
  // Read after the callback, so margins set inside it, which raise the generation, are already
  // part of this picture and cause no second build.
  s_composed_generation = s_generation;
  s_composed_width = width;
  return s_canvas;
}
