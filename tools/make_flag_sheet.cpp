// Draws the launcher's country-flag sheet at build time from the colour emoji font: 26 x 26 cells,
// row = first letter of the region code, column = second, each cell the font's flag for that pair
// and empty where the font has none. Written through a temporary
// file and a rename. Without a usable colour font it writes nothing and says so; the launcher then
// draws flags straight from the font.
// Usage: make_flag_sheet OUT.png [FONT]
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/emoji/emoji.h"

namespace {

std::string indicator(char letter) {
  const unsigned cp = 0x1F1E6u + unsigned(letter - 'A');
  const char s[4] = {char(0xF0), char(0x80 | (cp >> 12 & 0x3F)), char(0x80 | (cp >> 6 & 0x3F)),
                     char(0x80 | (cp & 0x3F))};
  return std::string(s, 4);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [FONT]\n", argv[0]);
    return 2;
  }
  if (argc > 2) kelm_emoji_set_font_path(argv[2]);
  if (!kelm_emoji_backend_available()) {
    std::fprintf(stderr, "[flags] no colour emoji font; no flag sheet written\n");
    return 0;
  }
  constexpr int kCellH = 32;
  // The cell's width is one flag's: a pair the font cannot join comes out twice as wide.
  KelmEmojiBitmap probe{};
  const std::string us = indicator('U') + indicator('S');
  if (!kelm_emoji_render_freetype(us.data(), us.size(), kCellH, &probe)) {
    std::fprintf(stderr, "[flags] the font draws no flags; no flag sheet written\n");
    return 0;
  }
  const int cell_w = probe.width;
  kelm_emoji_free(&probe);
  // Noto draws every pair it has no flag for as one white flag with a question mark: such cells
  // stay empty. ZZ is reserved for private use and has no flag anywhere.
  KelmEmojiBitmap unknown{};
  const std::string zz = indicator('Z') + indicator('Z');
  std::vector<uint8_t> unknown_px;
  if (kelm_emoji_render_freetype(zz.data(), zz.size(), kCellH, &unknown) && unknown.width == cell_w)
    unknown_px.assign(unknown.pixels, unknown.pixels + size_t(cell_w) * kCellH * 4);
  kelm_emoji_free(&unknown);
  const int w = cell_w * 26, h = kCellH * 26;
  std::vector<uint8_t> sheet(size_t(w) * size_t(h) * 4, 0);
  int flags = 0;
  for (char a = 'A'; a <= 'Z'; a++)
    for (char b = 'A'; b <= 'Z'; b++) {
      const std::string pair = indicator(a) + indicator(b);
      KelmEmojiBitmap f{};
      if (kelm_emoji_render_freetype(pair.data(), pair.size(), kCellH, &f) && f.width == cell_w && f.height == kCellH &&
          (unknown_px.empty() || std::memcmp(f.pixels, unknown_px.data(), unknown_px.size()) != 0)) {
        const size_t x0 = size_t(b - 'A') * size_t(cell_w), y0 = size_t(a - 'A') * kCellH;
        for (int y = 0; y < kCellH; y++)
          std::memcpy(&sheet[((y0 + size_t(y)) * size_t(w) + x0) * 4], f.pixels + size_t(y) * size_t(cell_w) * 4,
                      size_t(cell_w) * 4);
        flags++;
      }
      kelm_emoji_free(&f);
    }
  const std::string out = argv[1], tmp = out + ".tmp";
  if (!stbi_write_png(tmp.c_str(), w, h, 4, sheet.data(), w * 4) || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "[flags] cannot write %s\n", out.c_str());
    return 1;
  }
  std::fprintf(stderr, "[flags] %d flags in %s\n", flags, out.c_str());
  return 0;
}
