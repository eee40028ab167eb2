// The overlay font (48 glyphs of 3x5 pixels), its text routine and the toast panel, drawn straight
// into 0xAARRGGBB pictures. Keeps no state and allocates nothing; every write is clipped to the
// picture it is given.
#include "runtime/overlay.h"

#include <cstddef>
#include <cstring>

namespace {

// The characters the font draws, in glyph order.
const char GLYPH_CHARS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.:/()=+!?,'";

// Five rows per glyph in GLYPH_CHARS order, top row first, written in octal so that
// each digit is one row: 4 left pixel, 2 middle, 1 right.
const uint8_t GLYPHS[48 * 5] = {
    07, 05, 05, 05, 07,  // 0
    02, 06, 02, 02, 07,  // 1
    07, 01, 07, 04, 07,  // 2
    07, 01, 07, 01, 07,  // 3
    05, 05, 07, 01, 01,  // 4
    07, 04, 07, 01, 07,  // 5
    07, 04, 07, 05, 07,  // 6
    07, 01, 01, 01, 01,  // 7
    07, 05, 07, 05, 07,  // 8
    07, 05, 07, 01, 07,  // 9
    02, 05, 07, 05, 05,  // A
    06, 05, 06, 05, 06,  // B
    03, 04, 04, 04, 03,  // C
    06, 05, 05, 05, 06,  // D
    07, 04, 06, 04, 07,  // E
    07, 04, 06, 04, 04,  // F
    03, 04, 05, 05, 03,  // G
    05, 05, 07, 05, 05,  // H
    07, 02, 02, 02, 07,  // I
    01, 01, 01, 05, 02,  // J
    05, 05, 06, 05, 05,  // K
    04, 04, 04, 04, 07,  // L
    05, 07, 07, 05, 05,  // M
    06, 05, 05, 05, 05,  // N
    02, 05, 05, 05, 02,  // O
    06, 05, 06, 04, 04,  // P
    02, 05, 05, 06, 03,  // Q
    06, 05, 06, 05, 05,  // R
    03, 04, 02, 01, 06,  // S
    07, 02, 02, 02, 02,  // T
    05, 05, 05, 05, 07,  // U
    05, 05, 05, 05, 02,  // V
    05, 05, 07, 07, 05,  // W
    05, 05, 02, 05, 05,  // X
    05, 05, 02, 02, 02,  // Y
    07, 01, 02, 04, 07,  // Z
    00, 00, 07, 00, 00,  // -
    00, 00, 00, 00, 02,  // .
    00, 02, 00, 02, 00,  // :
    01, 01, 02, 04, 04,  // /
    01, 02, 02, 02, 01,  // (
    04, 02, 02, 02, 04,  // )
    00, 07, 00, 07, 00,  // =
    00, 02, 07, 02, 00,  // +
    02, 02, 02, 00, 02,  // !
    07, 01, 03, 00, 02,  // ?
    00, 00, 00, 02, 04,  // ,
    02, 02, 00, 00, 00,  // '
};
static_assert(sizeof GLYPH_CHARS == 48 + 1, "one glyph per character");

constexpr int MAX_LINES = 8;
constexpr size_t MAX_DRAWN = 95;  // characters of one toast line that are drawn

// Fills the block [x0, x1) x [y0, y1) clipped to the picture; wide arithmetic keeps huge scales safe.
void fill(uint32_t *pixels, int width, int height, long long x0, long long y0, long long x1, long long y1,
          uint32_t colour) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > width) x1 = width;
  if (y1 > height) y1 = height;
  for (long long y = y0; y < y1; y++)
    for (long long x = x0; x < x1; x++) pixels[(size_t)y * (size_t)width + (size_t)x] = colour;
}

// Text of at most `count` characters; the advance is the caller's x arithmetic.
long long draw_text(uint32_t *pixels, int width, int height, long long x, long long y, int scale, uint32_t colour,
                    const char *text, size_t count) {
  colour |= 0xFF000000u;
  const bool drawable = pixels && width > 0 && height > 0;
  for (size_t i = 0; i < count && text[i]; i++, x += 4LL * scale) {
    const uint8_t *g = cyc_overlay_glyph(text[i]);
    if (!g || !drawable) continue;
    for (int row = 0; row < 5; row++)
      for (int col = 0; col < 3; col++)
        if (g[row] & (4 >> col)) {
          const long long bx = x + (long long)col * scale, by = y + (long long)row * scale;
          fill(pixels, width, height, bx, by, bx + scale, by + scale, colour);
        }
  }
  return x;
}

// The panel's blend towards (24, 24, 32): 27 parts of the old colour to 228 of the base.
uint32_t darken(uint32_t p) {
  const uint32_t r = (27 * (p >> 16 & 0xFF) + 228 * 24) / 255;
  const uint32_t g = (27 * (p >> 8 & 0xFF) + 228 * 24) / 255;
  const uint32_t b = (27 * (p & 0xFF) + 228 * 32) / 255;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

const uint8_t *cyc_overlay_glyph(char character) {
  char c = character;
  if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  if (c == 0 || c == ' ') return nullptr;
  const char *at = std::strchr(GLYPH_CHARS, c);
  return at ? GLYPHS + (at - GLYPH_CHARS) * 5 : nullptr;
}

int cyc_overlay_text(uint32_t *pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                     const char *text) {
  if (!text || scale < 1) return x;
  const long long end = draw_text(pixels, width, height, x, y, scale, colour, text, (size_t)-1);
  return end > 0x7FFFFFFF ? 0x7FFFFFFF : (int)end;
}

void cyc_overlay_toast(uint32_t *pixels, int width, int height, const char *title, const char *body) {
  if (!pixels || width <= 0 || height <= 0) return;
  const bool has_title = title && title[0];
  if (!has_title && !(body && body[0])) return;

  // Lines: the title, then the body up to the next line feed each; a final line feed adds none.
  const char *line[MAX_LINES];
  size_t length[MAX_LINES];
  int lines = 0;
  if (has_title) {
    line[0] = title;
    length[0] = std::strlen(title);
    lines = 1;
  }
  for (const char *p = body; p && *p && lines < MAX_LINES;) {
    const char *nl = std::strchr(p, '\n');
    line[lines] = p;
    length[lines] = nl ? (size_t)(nl - p) : std::strlen(p);
    lines++;
    if (!nl) break;
    p = nl + 1;
  }
  size_t longest = 0;
  for (int i = 0; i < lines; i++)
    if (length[i] > longest) longest = length[i];

  long long panel_w = 4LL * (long long)longest + 7;
  const long long g = 8LL * lines + 11;  // the panel's bottom limit (one past its last row)
  long long x0, text_x;
  if (panel_w < (long long)width - 3) {
    x0 = ((long long)width - panel_w) / 2;
    text_x = x0 + 4;
  } else {
    x0 = 2;
    text_x = 6;
    panel_w = (long long)width - 4;
  }
  const long long right = x0 + panel_w < width ? x0 + panel_w : width;
  const long long bottom = g < height ? g : height;
  if (!(height < g && height < 7) && x0 < right && 6 < bottom) {
    for (long long y = 6; y < bottom; y++) {
      uint32_t *row = pixels + (size_t)y * (size_t)width;
      for (long long x = x0; x < right; x++) row[x] = darken(row[x]);
    }
    fill(pixels, width, height, x0, 6, right, 7, CYC_OVERLAY_ACCENT);
    if (g <= height) fill(pixels, width, height, x0, g - 1, right, g, CYC_OVERLAY_ACCENT);
  }
  for (int i = 0; i < lines; i++) {
    const size_t n = length[i] < MAX_DRAWN ? length[i] : MAX_DRAWN;
    draw_text(pixels, width, height, text_x, 10 + 8LL * i, 1, i == 0 && has_title ? CYC_OVERLAY_ACCENT : CYC_OVERLAY_BODY,
              line[i], n);
  }
}
