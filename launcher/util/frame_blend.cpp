// The frame blend and the flash guard. Both keep one frame of history in a buffer they own, grown to
// the frame's size and never shrunk; a new frame size starts the history again.
#include "launcher/util/frame_blend.h"

#include <cstdlib>
#include <cstring>
#include <new>

struct KelmFrameBlend {
  uint32_t *previous;  // the last frame as it arrived, not as blended
  uint64_t capacity;   // pixels
  int32_t width, height;
  int32_t has_previous;
};

struct KelmFlashGuard {
  uint32_t *shown;  // the last frame as it was shown
  uint64_t capacity;
  int32_t width, height;
  int32_t has_previous;
  int32_t limit;
  int32_t reference[3];  // channel means of the last frame shown
  int32_t previous[3];   // channel means of the last frame that arrived
  int32_t consecutive;   // frames softened in a row
  int32_t direction;     // sign of the last large change, 0 none
  int32_t hold;          // frames left in the hold after a flash
  uint64_t frames, softened, flashes;
  int32_t peak;
};

namespace {

constexpr int kFlashHoldFrames = 44;

bool frame_ok(const uint32_t *pixels, int width, int height, int stride) {
  return pixels && width > 0 && height > 0 && int64_t(stride) >= int64_t(width) * 4;
}

uint32_t *row(uint32_t *pixels, int stride, int y) {
  return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + int64_t(stride) * y);
}

// Per byte floor((x + y) / 2), all four bytes at once.
inline uint32_t average(uint32_t x, uint32_t y) { return (x & y) + (((x ^ y) >> 1) & 0x7F7F7F7Fu); }

bool grow(uint32_t *&buffer, uint64_t &capacity, int width, int height) {
  uint64_t need = uint64_t(width) * uint64_t(height);
  if (need <= capacity && buffer) return true;
  if (need > SIZE_MAX / 4) return false;
  void *grown = std::realloc(buffer, size_t(need) * 4);
  if (!grown) return false;
  buffer = static_cast<uint32_t *>(grown);
  capacity = need;
  return true;
}

void store_frame(uint32_t *buffer, const uint32_t *pixels, int width, int height, int stride) {
  for (int y = 0; y < height; y++)
    std::memcpy(buffer + int64_t(y) * width, row(const_cast<uint32_t *>(pixels), stride, y), size_t(width) * 4);
}

// Means of bytes 0..2 over every fourth pixel of every second row.
void channel_means(const uint32_t *pixels, int width, int height, int stride, int32_t out[3]) {
  uint64_t sum[3] = {0, 0, 0};
  uint64_t count = 0;
  for (int y = 0; y < height; y += 2) {
    const uint32_t *r = row(const_cast<uint32_t *>(pixels), stride, y);
    for (int x = 0; x < width; x += 4) {
      const uint8_t *p = reinterpret_cast<const uint8_t *>(r + x);
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
      count++;
    }
  }
  if (!count) count = 1;
  for (int c = 0; c < 3; c++) out[c] = int32_t(sum[c] / count);
}

int magnitude(int v) { return v < 0 ? -v : v; }

}  // namespace

// ---- Frame blend

KelmFrameBlend *kelm_frame_blend_create() {
  KelmFrameBlend *s = new (std::nothrow) KelmFrameBlend;
  if (s) std::memset(s, 0, sizeof *s);
  return s;
}

void kelm_frame_blend_destroy(KelmFrameBlend *s) {
  if (!s) return;
  std::free(s->previous);
  delete s;
}

void kelm_frame_blend_reset(KelmFrameBlend *s) {
  if (s) s->has_previous = 0;
}

int kelm_frame_blend_apply(KelmFrameBlend *s, uint32_t *pixels, int width, int height, int stride) {
  if (!s || !frame_ok(pixels, width, height, stride)) return 0;
  if (width == s->width && height == s->height && s->previous && s->has_previous) {
    for (int y = 0; y < height; y++) {
      uint32_t *r = row(pixels, stride, y);
      uint32_t *old = s->previous + int64_t(y) * width;
      for (int x = 0; x < width; x++) {
        uint32_t arriving = r[x];
        r[x] = average(arriving, old[x]);
        old[x] = arriving;
      }
    }
    return 1;
  }
  if (width != s->width || height != s->height || !s->previous) {
    if (!grow(s->previous, s->capacity, width, height)) return 0;
    s->width = width;
    s->height = height;
    s->has_previous = 0;
  }
  store_frame(s->previous, pixels, width, height, stride);
  s->has_previous = 1;
  return 0;
}

int kelm_frame_blend_apply_holding(KelmFrameBlend *s, uint32_t *pixels, int width, int height, int stride) {
  if (!s || !frame_ok(pixels, width, height, stride)) return 0;
  if (width == s->width && height == s->height && s->previous) {
    if (!s->has_previous) return 0;
    for (int y = 0; y < height; y++) {
      uint32_t *r = row(pixels, stride, y);
      const uint32_t *old = s->previous + int64_t(y) * width;
      for (int x = 0; x < width; x++) r[x] = average(r[x], old[x]);
    }
    return 1;
  }
  if (!grow(s->previous, s->capacity, width, height)) return 0;
  s->width = width;
  s->height = height;
  s->has_previous = 0;
  return 0;
}

// ---- Flash guard

KelmFlashGuard *kelm_flash_guard_create() {
  KelmFlashGuard *g = new (std::nothrow) KelmFlashGuard;
  if (!g) return nullptr;
  std::memset(g, 0, sizeof *g);
  g->limit = 12;
  return g;
}

void kelm_flash_guard_destroy(KelmFlashGuard *g) {
  if (!g) return;
  std::free(g->shown);
  delete g;
}

void kelm_flash_guard_set_limit(KelmFlashGuard *g, int limit) {
  if (g) g->limit = limit < 0 ? 0 : limit > 255 ? 255 : limit;
}

int kelm_flash_guard_get_limit(const KelmFlashGuard *g) { return g ? g->limit : 0; }

void kelm_flash_guard_reset(KelmFlashGuard *g) {
  if (!g) return;
  g->has_previous = g->consecutive = g->direction = g->hold = 0;
}

namespace {

void count_down(KelmFlashGuard *g) {
  if (g->hold > 0) g->hold--;
}

// How the brightness moved since the last frame that arrived: a move past the limit against the
// last direction is a flash and starts (or renews) the hold.
void track_direction(KelmFlashGuard *g, const int32_t means[3]) {
  int sum = 0, largest = 0;
  for (int c = 0; c < 3; c++) {
    int d = means[c] - g->previous[c];
    sum += d;
    if (magnitude(d) > largest) largest = magnitude(d);
  }
  if (largest > g->peak) g->peak = largest;
  if (sum == 0) {
    count_down(g);
  } else {
    int direction = sum > 0 ? 1 : -1;
    if (largest < g->limit) {
      count_down(g);
    } else if (g->direction != 0 && direction != g->direction) {
      // The brightness reversed: a flash. A reversal inside a running hold renews it uncounted.
      if (g->hold <= 0) g->flashes++;
      g->direction = direction;
      g->hold = kFlashHoldFrames;
    } else {
      g->direction = direction;
      count_down(g);
    }
  }
}

// Moves each pixel of the frame from the shown one toward the new one by factor / 256, and keeps
// the result as what is shown.
void soften(uint32_t *pixels, uint32_t *shown_frame, int width, int height, int stride, int factor) {
  for (int y = 0; y < height; y++) {
    uint32_t *r = row(pixels, stride, y);
    uint32_t *shown = shown_frame + int64_t(y) * width;
    for (int x = 0; x < width; x++) {
      uint32_t a = r[x], s = shown[x];
      uint32_t out = a & 0xFF000000u;
      for (int c = 0; c < 3; c++) {
        int av = int(a >> (8 * c) & 0xFF), sv = int(s >> (8 * c) & 0xFF);
        int v = sv + (((av - sv) * factor) >> 8);
        out |= uint32_t(v & 0xFF) << (8 * c);
      }
      r[x] = out;
      shown[x] = out;
    }
  }
}

}  // namespace

int kelm_flash_guard_apply(KelmFlashGuard *g, uint32_t *pixels, int width, int height, int stride) {
  if (!g || !frame_ok(pixels, width, height, stride) || g->limit == 0) return 0;
  if (width != g->width || height != g->height || !g->shown) {
    if (!grow(g->shown, g->capacity, width, height)) return 0;
    g->width = width;
    g->height = height;
    g->has_previous = g->consecutive = g->direction = g->hold = 0;
  }
  g->frames++;
  int32_t means[3];
  channel_means(pixels, width, height, stride, means);

  if (!g->has_previous) {
    count_down(g);
    std::memcpy(g->previous, means, sizeof means);
    std::memcpy(g->reference, means, sizeof means);
    store_frame(g->shown, pixels, width, height, stride);
    g->has_previous = 1;
    g->consecutive = 0;
    return 0;
  }

  track_direction(g, means);
  std::memcpy(g->previous, means, sizeof means);

  // How far the frame is from what was last shown.
  int distance = 0;
  for (int c = 0; c < 3; c++) {
    int d = magnitude(means[c] - g->reference[c]);
    if (d > distance) distance = d;
  }
  if (distance > g->limit && (g->consecutive < 2 || g->hold > 0)) {
    int factor = g->limit * 256 / distance;
    factor = factor < 1 ? 1 : factor > 255 ? 255 : factor;
    soften(pixels, g->shown, width, height, stride, factor);
    channel_means(pixels, width, height, stride, g->reference);
    g->consecutive++;
    g->softened++;
    return 1;
  }
  g->consecutive = 0;
  store_frame(g->shown, pixels, width, height, stride);
  std::memcpy(g->reference, means, sizeof means);
  return 0;
}

void kelm_flash_guard_get_stats(const KelmFlashGuard *g, KelmFlashGuardStats *out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  if (!g) return;
  out->frames = g->frames;
  out->softened = g->softened;
  out->flashes = g->flashes;
  out->peak = g->peak;
  out->holding = g->hold > 0;
}
