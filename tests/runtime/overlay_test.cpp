// The overlay font and toast: every glyph against its row table, text advance, scaling, alpha and
// clipping, and toast layouts (lines, panel size and place, darkening, edge lines, clipping on small
// pictures) compared pixel for pixel with pictures built from the layout numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "runtime/overlay.h"

namespace {

// Each glyph's rows as octal digits, top row first.
const struct {
  char c;
  const char *rows;
} FONT[] = {
    {'0', "75557"}, {'1', "26227"}, {'2', "71747"}, {'3', "71717"}, {'4', "55711"}, {'5', "74717"},
    {'6', "74757"}, {'7', "71111"}, {'8', "75757"}, {'9', "75717"}, {'A', "25755"}, {'B', "65656"},
    {'C', "34443"}, {'D', "65556"}, {'E', "74647"}, {'F', "74644"}, {'G', "34553"}, {'H', "55755"},
    {'I', "72227"}, {'J', "11152"}, {'K', "55655"}, {'L', "44447"}, {'M', "57755"}, {'N', "65555"},
    {'O', "25552"}, {'P', "65644"}, {'Q', "25563"}, {'R', "65655"}, {'S', "34216"}, {'T', "72222"},
    {'U', "55557"}, {'V', "55552"}, {'W', "55775"}, {'X', "55255"}, {'Y', "55222"}, {'Z', "71247"},
    {'-', "00700"}, {'.', "00002"}, {':', "02020"}, {'/', "11244"}, {'(', "12221"}, {')', "42224"},
    {'=', "07070"}, {'+', "02720"}, {'!', "22202"}, {'?', "71302"}, {',', "00024"}, {'\'', "22000"},
};

const char *rows_of(char c) {
  if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  for (const auto &g : FONT)
    if (g.c == c) return g.rows;
  return nullptr;
}

TEST(OverlayFont, EveryGlyphMatchesItsRows) {
  int drawn = 0;
  for (int c = 1; c < 256; c++) drawn += cyc_overlay_glyph((char)c) != nullptr;
  EXPECT_EQ(drawn, 48 + 26) << "the 48 glyphs and the lower-case letters";
  for (const auto &g : FONT) {
    const uint8_t *rows = cyc_overlay_glyph(g.c);
    ASSERT_NE(rows, nullptr) << g.c;
    for (int r = 0; r < 5; r++) EXPECT_EQ(rows[r], g.rows[r] - '0') << "'" << g.c << "' row " << r;
    if (g.c >= 'A' && g.c <= 'Z') {
      EXPECT_EQ(cyc_overlay_glyph((char)(g.c + 32)), rows) << "lower-case " << (char)(g.c + 32);
    }
  }
  for (char c : {'\0', ' ', '#', '@', '[', '_', '"', '*', '\n', '\x7F', '\x80', '\xE9'})
    EXPECT_EQ(cyc_overlay_glyph(c), nullptr) << "character " << (int)(unsigned char)c;
}

// A picture whose every pixel differs from its neighbours, so that a stray write shows.
struct Picture {
  int w, h;
  std::vector<uint32_t> px;
  Picture(int width, int height) : w(width), h(height), px((size_t)width * height) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        px[(size_t)y * w + x] = 0x40000000u | (uint32_t)(x & 0xFF) << 16 | (uint32_t)(y & 0xFF) << 8 | ((x * 3 + y) & 0xFF);
  }
  uint32_t &at(int x, int y) { return px[(size_t)y * w + x]; }
};

// Draws a glyph the way the font table says, into the expected picture.
void expect_glyph(Picture &p, int x, int y, int scale, uint32_t colour, char c) {
  const char *rows = rows_of(c);
  if (!rows) return;
  for (int r = 0; r < 5; r++)
    for (int col = 0; col < 3; col++)
      if ((rows[r] - '0') & (4 >> col))
        for (int dy = 0; dy < scale; dy++)
          for (int dx = 0; dx < scale; dx++) {
            const int px = x + col * scale + dx, py = y + r * scale + dy;
            if (px >= 0 && px < p.w && py >= 0 && py < p.h) p.at(px, py) = colour | 0xFF000000u;
          }
}

std::string first_difference(const Picture &got, const Picture &want) {
  for (int y = 0; y < got.h; y++)
    for (int x = 0; x < got.w; x++)
      if (got.px[(size_t)y * got.w + x] != want.px[(size_t)y * want.w + x]) {
        char s[96];
        std::snprintf(s, sizeof s, "(%d,%d) is %08X, expected %08X", x, y, got.px[(size_t)y * got.w + x],
                      want.px[(size_t)y * want.w + x]);
        return s;
      }
  return "";
}

TEST(OverlayText, AdvanceScaleAlphaAndClipping) {
  Picture got(48, 24), want(48, 24);
  // "A", "b", a space and "c" at scale 2: four advances of 8, three glyphs.
  EXPECT_EQ(cyc_overlay_text(got.px.data(), got.w, got.h, 3, 4, 2, 0x00123456u, "Ab c"), 3 + 32);
  expect_glyph(want, 3, 4, 2, 0x123456, 'A');
  expect_glyph(want, 11, 4, 2, 0x123456, 'B');
  expect_glyph(want, 27, 4, 2, 0x123456, 'C');
  EXPECT_EQ(first_difference(got, want), "") << "alpha forced to FF, space drawn as nothing";

  // A number sign draws nothing but advances like any character.
  Picture before = got;
  EXPECT_EQ(cyc_overlay_text(got.px.data(), got.w, got.h, 0, 0, 1, 0xFFFFFFFFu, "##"), 8);
  EXPECT_EQ(first_difference(got, before), "");

  // Over every edge: only the pixels inside change.
  Picture edge(10, 8), edge_want(10, 8);
  EXPECT_EQ(cyc_overlay_text(edge.px.data(), 10, 8, -2, -3, 3, 0xFF00FF00u, "8M"), -2 + 24);
  expect_glyph(edge_want, -2, -3, 3, 0xFF00FF00u, '8');
  expect_glyph(edge_want, 10, -3, 3, 0xFF00FF00u, 'M');
  EXPECT_EQ(first_difference(edge, edge_want), "");
  EXPECT_EQ(cyc_overlay_text(edge.px.data(), 10, 8, 5, 6, 1000000, 0xFF0000FFu, "8"), 5 + 4000000) << "huge scale";
  EXPECT_EQ(edge.at(5, 6), 0xFF0000FFu);

  // Nothing to draw into, or no scale: the advance still holds, nothing is touched.
  EXPECT_EQ(cyc_overlay_text(nullptr, 10, 10, 1, 1, 1, 0, "ABC"), 13);
  EXPECT_EQ(cyc_overlay_text(got.px.data(), got.w, got.h, 7, 0, 0, 0, "ABC"), 7);
  EXPECT_EQ(cyc_overlay_text(got.px.data(), got.w, got.h, 7, 0, 1, 0, nullptr), 7);
}

uint32_t blend(uint32_t p) {
  const uint32_t r = (27 * (p >> 16 & 0xFF) + 5472) / 255, g = (27 * (p >> 8 & 0xFF) + 5472) / 255,
                 b = (27 * (p & 0xFF) + 7296) / 255;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

TEST(OverlayToast, PanelBlendValues) {
  Picture p(40, 30);
  for (uint32_t &v : p.px) v = 0x00FFFFFFu;
  cyc_overlay_toast(p.px.data(), p.w, p.h, nullptr, "A");
  EXPECT_EQ(p.at(16, 12), 0xFF303037u) << "white under the panel";
  for (uint32_t &v : p.px) v = 0xFF000000u;
  cyc_overlay_toast(p.px.data(), p.w, p.h, nullptr, "A");
  EXPECT_EQ(p.at(16, 12), 0xFF15151Cu) << "black under the panel";
}

struct ToastCase {
  std::string name;
  int w, h;
  const char *title, *body;
  // The layout: panel columns [x0, right) and rows [6, bottom), edge lines, text column and lines.
  int x0, right, bottom;
  std::vector<int> accent_rows;
  int text_x;
  std::vector<std::string> lines;
  bool titled;
};

void PrintTo(const ToastCase &c, std::ostream *os) { *os << c.name; }

class OverlayToastLayout : public ::testing::TestWithParam<ToastCase> {};

TEST_P(OverlayToastLayout, PixelsFollowTheLayout) {
  const ToastCase &c = GetParam();
  Picture got(c.w, c.h), want(c.w, c.h);
  cyc_overlay_toast(got.px.data(), c.w, c.h, c.title, c.body);
  for (int y = 6; y < c.bottom; y++)
    for (int x = c.x0; x < c.right; x++) want.at(x, y) = blend(want.at(x, y));
  for (int y : c.accent_rows)
    for (int x = c.x0; x < c.right; x++) want.at(x, y) = CYC_OVERLAY_ACCENT;
  for (size_t i = 0; i < c.lines.size(); i++)
    for (size_t k = 0; k < c.lines[i].size() && k < 95; k++)
      expect_glyph(want, c.text_x + 4 * (int)k, 10 + 8 * (int)i, 1,
                   i == 0 && c.titled ? CYC_OVERLAY_ACCENT : CYC_OVERLAY_BODY, c.lines[i][k]);
  EXPECT_EQ(first_difference(got, want), "");
}

std::vector<std::string> numbered(const char *prefix, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; i++) {
    std::string line = prefix;  // piece by piece: GCC 12 warns falsely on prefix + number
    line += std::to_string(i);
    v.push_back(line);
  }
  return v;
}
const std::string TEN_LINES = "L0\nL1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9";
const std::string LONG_LINE(100, 'W');

std::vector<ToastCase> toast_cases() {
  std::vector<std::string> titled_seven = numbered("L", 7);
  titled_seven.insert(titled_seven.begin(), "T");
  return {
      // Longest line 6: panel 31 wide from 112, two lines: rows 6..26.
      {"title and one body line", 256, 240, "DISK", "MOTOR1", 112, 143, 27, {6, 26}, 116, {"DISK", "MOTOR1"}, true},
      {"ten body lines draw eight", 256, 240, nullptr, TEN_LINES.c_str(), 120, 135, 75, {6, 74}, 124, numbered("L", 8),
       false},
      {"title and seven body lines", 256, 240, "T", TEN_LINES.c_str(), 120, 135, 75, {6, 74}, 124, titled_seven, true},
      {"final line feed adds no line", 256, 240, "", "AB\n", 120, 135, 19, {6, 18}, 124, {"AB"}, false},
      {"empty middle line counts", 64, 60, nullptr, "A\n\nBC", 24, 39, 35, {6, 34}, 28, {"A", "", "BC"}, false},
      // Too wide for the picture: from x 2, width - 4 wide, text from 6.
      {"wider than the picture", 40, 40, nullptr, "0123456789", 2, 38, 19, {6, 18}, 6, {"0123456789"}, false},
      // 100 characters: the panel fits them, the text stops after 95.
      {"long line drawn to 95", 512, 40, nullptr, LONG_LINE.c_str(), 52, 459, 19, {6, 18}, 56, {LONG_LINE}, false},
      // Shorter than the panel: rows to the bottom, no lower edge line, text clipped.
      {"short picture", 256, 20, "DISK", "MOTOR1", 112, 143, 20, {6}, 116, {"DISK", "MOTOR1"}, true},
      {"eight rows", 256, 8, "DISK", "MOTOR1", 112, 143, 8, {6}, 116, {}, true},
      {"five rows", 256, 5, "DISK", "MOTOR1", 0, 0, 0, {}, 116, {}, true},
      {"nothing to show", 64, 40, "", nullptr, 0, 0, 0, {}, 0, {}, false},
      {"nothing at all", 64, 40, nullptr, "", 0, 0, 0, {}, 0, {}, false},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayToastLayout, ::testing::ValuesIn(toast_cases()), NameOfCase());

TEST(OverlayToast, DegeneratePicturesAreLeftAlone) {
  cyc_overlay_toast(nullptr, 256, 240, "DISK", "MOTOR ON");
  Picture tiny(2, 30), same(2, 30);
  cyc_overlay_toast(tiny.px.data(), 2, 30, "DISK", "MOTOR ON");
  EXPECT_EQ(first_difference(tiny, same), "") << "a panel clipped to nothing and text beyond the edge";
  cyc_overlay_toast(tiny.px.data(), 0, 30, "DISK", "MOTOR ON");
  cyc_overlay_toast(tiny.px.data(), 2, -1, "DISK", "MOTOR ON");
  EXPECT_EQ(first_difference(tiny, same), "");
}

}  // namespace
