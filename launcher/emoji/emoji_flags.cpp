// The country-flag sprite sheet: a picture of 26 x 26 cells (row = first letter of the region code,
// column = second), decoded once with stb_image, each cell scaled on demand by area averaging. A
// failed load keeps the sheet before; the sheet is never freed.
#include <stb/stb_image.h>

#include <cstdlib>

#include "launcher/emoji/emoji.h"

namespace {

uint8_t *g_sheet = nullptr;
int g_sheet_w = 0;
int g_cell_w = 0, g_cell_h = 0;
uint8_t g_present[26 * 26];

// Larger results are refused: a size from outside must not decide an allocation's size unchecked.
constexpr int kMaxSide = 1024;

// 0-25 for a letter of either case, -1 for anything else.
int letter(int c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

const uint8_t *cell_pixel(int row, int col, int x, int y) {
  const size_t sx = size_t(col) * size_t(g_cell_w) + size_t(x), sy = size_t(row) * size_t(g_cell_h) + size_t(y);
  return g_sheet + (sy * size_t(g_sheet_w) + sx) * 4;
}

}  // namespace

int kelm_emoji_flags_load(const char *path) {
  if (!path || !path[0]) return 0;
  int w = 0, h = 0, n = 0;
  uint8_t *px = stbi_load(path, &w, &h, &n, 4);
  if (!px) return 0;
  if (w < 26 || h < 26 || w % 26 != 0 || h % 26 != 0) {
    stbi_image_free(px);
    return 0;
  }
  if (g_sheet) stbi_image_free(g_sheet);
  g_sheet = px;
  g_sheet_w = w;
  g_cell_w = w / 26;
  g_cell_h = h / 26;
  for (int row = 0; row < 26; row++)
    for (int col = 0; col < 26; col++) {
      uint8_t present = 0;
      for (int y = 0; y < g_cell_h && !present; y++)
        for (int x = 0; x < g_cell_w; x++)
          if (cell_pixel(row, col, x, y)[3]) {
            present = 1;
            break;
          }
      g_present[row * 26 + col] = present;
    }
  return 1;
}

int kelm_emoji_flags_available() { return g_sheet ? 1 : 0; }

int kelm_emoji_flags_has(int first, int second) {
  const int row = letter(first), col = letter(second);
  if (!g_sheet || row < 0 || col < 0) return 0;
  return g_present[row * 26 + col];
}

int kelm_emoji_flags_code(const char *sequence, uint64_t length, char *out_first, char *out_second) {
  if (!sequence || length != 8) return 0;
  uint32_t a = 0, b = 0;
  if (kelm_emoji_utf8_decode(sequence, 8, &a) != 4 || kelm_emoji_utf8_decode(sequence + 4, 4, &b) != 4) return 0;
  if (a < 0x1F1E6 || a > 0x1F1FF || b < 0x1F1E6 || b > 0x1F1FF) return 0;
  if (out_first) *out_first = char('A' + (a - 0x1F1E6));
  if (out_second) *out_second = char('A' + (b - 0x1F1E6));
  return 1;
}

int kelm_emoji_flags_render(int first, int second, int pixel_size, KelmEmojiBitmap *out) {
  if (!out) return 0;
  *out = KelmEmojiBitmap{0, 0, nullptr};
  if (!kelm_emoji_flags_has(first, second) || pixel_size <= 0 || pixel_size > kMaxSide) return 0;
  const int row = letter(first), col = letter(second);
  const int out_h = pixel_size;
  const double wide = double(g_cell_w) * pixel_size / g_cell_h + 0.5;
  if (!(wide >= 1) || wide >= kMaxSide + 1) return 0;
  const int out_w = int(wide);
  uint8_t *px = static_cast<uint8_t *>(std::calloc(size_t(out_w) * size_t(out_h), 4));
  if (!px) return 0;
  // The source box of output pixel i along one side: at least one source pixel, never past the cell.
  auto box = [](int i, int cell, int size, int *from, int *to) {
    *from = int(int64_t(i) * cell / size);
    int end = int(int64_t(i + 1) * cell / size);
    if (end < *from + 1) end = *from + 1;
    *to = end < cell ? end : cell;
  };
  for (int i = 0; i < out_h; i++) {
    int y0, y1;
    box(i, g_cell_h, out_h, &y0, &y1);
    for (int j = 0; j < out_w; j++) {
      int x0, x1;
      box(j, g_cell_w, out_w, &x0, &x1);
      double sum[3] = {0, 0, 0}, weight = 0;
      int count = 0;
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
          const uint8_t *s = cell_pixel(row, col, x, y);
          const double a = s[3] / 255.0;
          for (int c = 0; c < 3; c++) sum[c] += s[c] * a;
          weight += a;
          count++;
        }
      uint8_t *d = px + (size_t(i) * size_t(out_w) + size_t(j)) * 4;
      if (count == 0 || weight <= 0) continue;  // transparent black
      for (int c = 0; c < 3; c++) d[c] = uint8_t(sum[c] / weight + 0.5);
      d[3] = uint8_t(weight / count * 255 + 0.5);
    }
  }
  out->width = out_w;
  out->height = out_h;
  out->pixels = px;
  return 1;
}
