// The colour emoji rasteriser: FreeType opens Debian's colour emoji font (bitmap strikes, or colour
// layers of a scalable font), HarfBuzz shapes the sequence so that joined families, flags and
// keycaps become the font's single glyph, and the glyphs' premultiplied BGRA pixels are composed
// on the font's own line and scaled to the asked height. A probe decides once whether it works;
// without the font or the libraries it answers "none" and every render fails.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/emoji/emoji.h"

#ifdef KELM_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#endif

namespace {

constexpr const char *kSystemFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr int kMaxSide = 1024;  // the largest sprite side; larger asks fail
// Longer texts cannot fit kMaxSide at any size worth drawing; refusing them bounds the canvas.
constexpr uint64_t kMaxSequence = 1024;
constexpr int kMaxCanvasWidth = 16384;

bool g_probed = false;
bool g_backend = false;
std::string g_font_path;  // empty: the system's font

#ifdef KELM_HAVE_FREETYPE
// The FreeType state: opened on the first render, kept for the process.
struct FreeTypeState {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t *font = nullptr;
  bool tried = false;
  bool ready = false;
};
FreeTypeState g;

void close_font() {
  if (g.font) hb_font_destroy(g.font);  // drops HarfBuzz's reference to the face
  if (g.face) FT_Done_Face(g.face);
  g.font = nullptr;
  g.face = nullptr;
  g.ready = false;
  g.tried = false;
}

// The smallest strike of at least 128 pixels, else the largest: sprites stay sharp when scaled down.
int pick_strike(FT_Face face) {
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; i++) {
    const int h = face->available_sizes[i].height, b = face->available_sizes[best].height;
    if ((b < 128 && h > b) || (h >= 128 && h < b)) best = i;
  }
  return best;
}

bool open_font() {
  if (g.tried) return g.ready;
  g.tried = true;
  if (!g.library && FT_Init_FreeType(&g.library) != 0) {
    g.library = nullptr;
    return false;
  }
  const std::string path = g_font_path.empty() ? kSystemFont : g_font_path;
  if (FT_New_Face(g.library, path.c_str(), 0, &g.face) != 0) {
    g.face = nullptr;
    return false;
  }
  bool sized = false;
  if (FT_HAS_COLOR(g.face)) {
    if (g.face->num_fixed_sizes > 0) sized = FT_Select_Size(g.face, pick_strike(g.face)) == 0;
    else if (FT_IS_SCALABLE(g.face)) sized = FT_Set_Pixel_Sizes(g.face, 0, 128) == 0;
  }
  if (!sized || g.face->size->metrics.ascender - g.face->size->metrics.descender <= 0) {
    FT_Done_Face(g.face);
    g.face = nullptr;
    return false;
  }
  g.font = hb_ft_font_create_referenced(g.face);
  g.ready = g.font != nullptr;
  return g.ready;
}

// Draws one loaded glyph's bitmap over the premultiplied RGBA canvas at (left, top).
void compose(const FT_Bitmap &bm, int left, int top, std::vector<uint8_t> &canvas, int cw, int ch) {
  for (int y = 0; y < int(bm.rows); y++) {
    const int cy = top + y;
    if (cy < 0 || cy >= ch) continue;
    // A negative pitch means rows stored bottom first.
    const ptrdiff_t stored = bm.pitch >= 0 ? y : int(bm.rows) - 1 - y;
    const uint8_t *row = bm.buffer + stored * (bm.pitch >= 0 ? bm.pitch : -bm.pitch);
    for (int x = 0; x < int(bm.width); x++) {
      const int cx = left + x;
      if (cx < 0 || cx >= cw) continue;
      uint8_t r, gr, b, a;
      if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
        b = row[x * 4], gr = row[x * 4 + 1], r = row[x * 4 + 2], a = row[x * 4 + 3];
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        r = gr = b = a = row[x];  // a monochrome glyph drawn in white
      } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        r = gr = b = a = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else {
        continue;
      }
      uint8_t *d = &canvas[(size_t(cy) * size_t(cw) + size_t(cx)) * 4];
      const unsigned keep = 255u - a;
      d[0] = uint8_t(r + (d[0] * keep + 127) / 255);
      d[1] = uint8_t(gr + (d[1] * keep + 127) / 255);
      d[2] = uint8_t(b + (d[2] * keep + 127) / 255);
      d[3] = uint8_t(a + (d[3] * keep + 127) / 255);
    }
  }
}

// Area-averages the premultiplied canvas down (or repeats it up) to out_w x out_h straight RGBA.
uint8_t *scale_to(const std::vector<uint8_t> &canvas, int cw, int ch, int out_w, int out_h) {
  uint8_t *px = static_cast<uint8_t *>(std::calloc(size_t(out_w) * size_t(out_h), 4));
  if (!px) return nullptr;
  auto box = [](int i, int src, int dst, int *from, int *to) {
    *from = int(int64_t(i) * src / dst);
    int end = int(int64_t(i + 1) * src / dst);
    if (end < *from + 1) end = *from + 1;
    *to = end < src ? end : src;
  };
  for (int i = 0; i < out_h; i++) {
    int y0, y1;
    box(i, ch, out_h, &y0, &y1);
    for (int j = 0; j < out_w; j++) {
      int x0, x1;
      box(j, cw, out_w, &x0, &x1);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
          const uint8_t *s = &canvas[(size_t(y) * size_t(cw) + size_t(x)) * 4];
          for (int c = 0; c < 4; c++) sum[c] += s[c];
        }
      const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
      const uint64_t a = (sum[3] + count / 2) / count;
      uint8_t *d = px + (size_t(i) * size_t(out_w) + size_t(j)) * 4;
      if (a == 0) continue;
      for (int c = 0; c < 3; c++) {
        const uint64_t v = (sum[c] * 255 + sum[3] / 2) / sum[3];  // straight colour from premultiplied sums
        d[c] = uint8_t(v > 255 ? 255 : v);
      }
      d[3] = uint8_t(a);
    }
  }
  return px;
}

bool render(const char *sequence, uint64_t length, int pixel_size, KelmEmojiBitmap *out) {
  if (!open_font()) return false;
  hb_buffer_t *buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, sequence, int(length), 0, int(length));
  hb_buffer_guess_segment_properties(buf);
  // Joiners, variation selectors and tags have done their work in shaping; none is drawn.
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_shape(g.font, buf, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &count);
  bool ok = count > 0;
  int64_t advance = 0;  // 26.6
  for (unsigned i = 0; ok && i < count; i++) {
    if (info[i].codepoint == 0) ok = false;  // a character the font does not have
    advance += pos[i].x_advance;
  }
  const FT_Size_Metrics &m = g.face->size->metrics;
  const int ascent = int((m.ascender + 63) / 64), descent = int((-m.descender + 63) / 64);
  const int ch = ascent + descent;
  const int64_t cw64 = (advance + 63) / 64;
  ok = ok && cw64 > 0 && cw64 <= kMaxCanvasWidth && ch > 0;
  const int cw = ok ? int(cw64) : 0;
  const double wide = ok ? std::ceil(double(cw) * pixel_size / ch) : 0;
  ok = ok && wide >= 1 && wide <= kMaxSide && pixel_size <= kMaxSide;
  if (!ok) {
    hb_buffer_destroy(buf);
    return false;
  }
  std::vector<uint8_t> canvas(size_t(cw) * size_t(ch) * 4, 0);
  int64_t pen = 0;
  bool drew = false;
  for (unsigned i = 0; ok && i < count; i++) {
    if (FT_Load_Glyph(g.face, info[i].codepoint, FT_LOAD_COLOR) != 0) {
      ok = false;
      break;
    }
    FT_GlyphSlot slot = g.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
      ok = false;
      break;
    }
    const int left = int((pen + pos[i].x_offset) / 64) + slot->bitmap_left;
    const int top = ascent - int(pos[i].y_offset / 64) - slot->bitmap_top;
    if (slot->bitmap.buffer && slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
      compose(slot->bitmap, left, top, canvas, cw, ch);
      drew = true;
    }
    pen += pos[i].x_advance;
  }
  hb_buffer_destroy(buf);
  if (!ok || !drew) return false;
  uint8_t *px = scale_to(canvas, cw, ch, int(wide), pixel_size);
  if (!px) return false;
  out->width = int(wide);
  out->height = pixel_size;
  out->pixels = px;
  return true;
}
#endif

void probe() {
  if (g_probed) return;
  g_probed = true;
  KelmEmojiBitmap b{0, 0, nullptr};
  g_backend = kelm_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &b) == 1;
  kelm_emoji_free(&b);
}

// Clears the out record (a failed render leaves it cleared) and tells whether the ask is refused.
bool bad_args(const char *sequence, uint64_t length, int pixel_size, KelmEmojiBitmap *out) {
  if (out) *out = KelmEmojiBitmap{0, 0, nullptr};
  return !sequence || length == 0 || pixel_size <= 0 || !out;
}

}  // namespace

void kelm_emoji_free(KelmEmojiBitmap *bitmap) {
  if (!bitmap) return;
  std::free(bitmap->pixels);
  *bitmap = KelmEmojiBitmap{0, 0, nullptr};
}

int kelm_emoji_render_win32(const char *, uint64_t, int, KelmEmojiBitmap *out) {
  if (out) *out = KelmEmojiBitmap{0, 0, nullptr};
  return 0;
}

int kelm_emoji_render_freetype(const char *sequence, uint64_t length, int pixel_size, KelmEmojiBitmap *out) {
  if (bad_args(sequence, length, pixel_size, out) || length > kMaxSequence) return 0;
#ifdef KELM_HAVE_FREETYPE
  return render(sequence, length, pixel_size, out) ? 1 : 0;
#else
  return 0;
#endif
}

const char *kelm_emoji_freetype_name() { return kelm_emoji_backend_available() ? "freetype" : "none"; }

const char *kelm_emoji_backend_name() { return kelm_emoji_backend_available() ? "freetype" : "none"; }

int kelm_emoji_backend_available() {
  probe();
  return g_backend ? 1 : 0;
}

void kelm_emoji_set_font_path(const char *path) {
#ifdef KELM_HAVE_FREETYPE
  close_font();
#endif
  g_font_path = path ? path : "";
  g_probed = false;
  g_backend = false;
}

int kelm_emoji_render(const char *sequence, uint64_t length, int pixel_size, KelmEmojiBitmap *out) {
  if (bad_args(sequence, length, pixel_size, out)) return 0;
  char first = 0, second = 0;
  if (kelm_emoji_flags_code(sequence, length, &first, &second) && kelm_emoji_flags_has(first, second))
    return kelm_emoji_flags_render(first, second, pixel_size, out);
  if (!kelm_emoji_backend_available()) return 0;
  return kelm_emoji_render_freetype(sequence, length, pixel_size, out);
}
