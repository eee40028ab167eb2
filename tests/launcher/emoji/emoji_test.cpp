// Colour emoji: the UTF-8 decoder and the sequence scanner over tables of texts (well-formed,
// overlong, surrogate, cut off), the flag sheet over small generated sheets (sizes refused, the old
// sheet kept, scaling and area averaging), the colour rasteriser over Debian's emoji font (single
// sprites for joined sequences, failures that clear the result) and the same launcher with the
// font absent, where the probe answers "none" and texts keep their bytes.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "launcher/emoji/emoji.h"
#include "launcher/screens/screens.h"
#include "run_program.h"
#include "ui_harness.h"

using namespace std::string_literals;

namespace {

// Encodes without checking, so the caller must pass a valid code point. The shifts bind tighter
// than the |, and each following byte carries six bits: 0x1F600 becomes F0 9F 98 80.
std::string u8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | cp >> 6);
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | cp >> 12);
    s += char(0x80 | (cp >> 6 & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | cp >> 18);
    s += char(0x80 | (cp >> 12 & 0x3F));
    s += char(0x80 | (cp >> 6 & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

// These constants are built at start-up in the order written, so kFamily must stay below the parts
// it joins. People and tones take 4 bytes, joiner, FE0F and keycap 3, which makes the family 4 + 3
// + 4 + 3 + 4 = 18 bytes.
const std::string kGrin = u8(0x1F600), kMan = u8(0x1F468), kWoman = u8(0x1F469), kGirl = u8(0x1F467);
const std::string kJoin = u8(0x200D), kVs16 = u8(0xFE0F), kKeycap = u8(0x20E3), kTone3 = u8(0x1F3FD);
const std::string kFamily = kMan + kJoin + kWoman + kJoin + kGirl;
// Takes capital letters A to Z only: 'J' is 9 past 'A' and gives U+1F1EF, 4 bytes long.
std::string ri(char letter) { return u8(0x1F1E6 + uint32_t(letter - 'A')); }
// Moves ASCII letters into the tag block at U+E0000. The closing tag U+E007F is left to the
// caller, so that a case can leave it out.
std::string tags(const std::string &letters) {
  std::string s;
  for (char c : letters) s += u8(0xE0000 + uint32_t(c));
  return s;
}

const char *kFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// Tests that draw with the real font skip when this is false, so the suite also passes on a
// machine without it.
bool have_font() {
  struct stat st;
  return stat(kFont, &st) == 0;
}

// ---- UTF-8 decoding

struct DecodeCase {
  const char *name;
  std::string bytes;
  uint32_t codepoint;
  // Bytes consumed. A refused byte counts as 1, so the caller goes on at the very next byte.
  int length;
};

TEST(EmojiUtf8, DecodesWellFormedCharactersAndRefusesTheRestAsTheReplacementCharacter) {
  // The cases sit on both sides of each limit: D7FF and E000 around the surrogates, 10FFFF and the
  // value after it. The stray continuation is written as two literals because a hex escape would
  // swallow the A that follows.
  const DecodeCase cases[] = {
      {"ascii", "A", 'A', 1},
      {"two bytes", "\xC2\xA9", 0xA9, 2},
      {"three bytes", "\xE2\x98\x9D", 0x261D, 3},
      {"four bytes", kGrin, 0x1F600, 4},
      {"last before surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
      {"first after surrogates", "\xEE\x80\x80", 0xE000, 3},
      {"highest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"a real replacement character", "\xEF\xBF\xBD", 0xFFFD, 3},
      {"overlong slash in two", "\xC0\xAF", 0xFFFD, 1},
      {"overlong in two, highest", "\xC1\xBF", 0xFFFD, 1},
      {"overlong slash in three", "\xE0\x80\xAF", 0xFFFD, 1},
      {"overlong U+07FF in three", "\xE0\x9F\xBF", 0xFFFD, 1},
      {"overlong U+FFFF in four", "\xF0\x8F\xBF\xBF", 0xFFFD, 1},
      {"high surrogate", "\xED\xA0\x80", 0xFFFD, 1},
      {"low surrogate", "\xED\xBF\xBF", 0xFFFD, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", 0xFFFD, 1},
      {"lead F5", "\xF5\x80\x80\x80", 0xFFFD, 1},
      {"byte FF", "\xFF", 0xFFFD, 1},
      {"stray continuation", "\x80" "A", 0xFFFD, 1},
      {"cut after the lead", "\xE2", 0xFFFD, 1},
      {"cut three of four", "\xF0\x9F\x98", 0xFFFD, 1},
      {"continuation replaced by ascii", "\xE2\x28\xA1", 0xFFFD, 1},
  };
  for (const DecodeCase &c : cases) {
    uint32_t cp = 0;
    EXPECT_EQ(kelm_emoji_utf8_decode(c.bytes.data(), c.bytes.size(), &cp), c.length) << c.name;
    EXPECT_EQ(cp, c.codepoint) << c.name;
    // Picks out the malformed texts. A real U+FFFD in the text decodes to the same value but has
    // length 3.
    if (c.length == 1 && c.codepoint == 0xFFFD) {
      // Dear ImGui draws these bytes as the replacement character too.
      unsigned int drawn = 0;
      ImTextCharFromUtf8(&drawn, c.bytes.data(), c.bytes.data() + c.bytes.size());
      EXPECT_EQ(drawn, 0xFFFDu) << c.name;
    }
  }
  uint32_t cp = 7;
  // With nothing to read the answer is 0, not the 1 of a malformed byte, so a loop that advances
  // by the result must stop on its own here.
  EXPECT_EQ(kelm_emoji_utf8_decode("A", 0, &cp), 0);
  EXPECT_EQ(kelm_emoji_utf8_decode(nullptr, 4, &cp), 0);
  // The length bounds the read: a well-formed character cut by it is refused.
  EXPECT_EQ(kelm_emoji_utf8_decode(kGrin.data(), 3, &cp), 1);
  EXPECT_EQ(cp, 0xFFFDu);
}

// ---- Sequences

struct ScanCase {
  const char *name;
  std::string text;
  // Start, offset and length all count bytes, not characters.
  uint64_t start;
  bool found;
  uint64_t offset, length;
};

TEST(EmojiScan, FindsTheFirstSequenceInATableOfTexts) {
  // 4 bytes for the black flag, 5 x 4 for the letters and 4 for the closing tag: the 28 the table
  // expects.
  const std::string flag_tags = u8(0x1F3F4) + tags("gbsct") + u8(0xE007F);
  // Lengths are sums of the parts: digit, FE0F and keycap are 1 + 3 + 3 = 7, index, FE0F and tone
  // 3 + 3 + 4 = 10. A sequence that breaks off yields its longest complete beginning, so a man
  // with a dangling joiner has length 4. A start inside the grin steps over its remaining bytes
  // and the "a" and finds the man at 5.
  const ScanCase cases[] = {
      // Keycaps.
      {"bare digit", "1", 0, false, 0, 0},
      {"digit and letter", "1x", 0, false, 0, 0},
      {"digit and FE0F only", "1"s + kVs16, 0, false, 0, 0},
      {"keycap with FE0F", "1"s + kVs16 + kKeycap, 0, true, 0, 7},
      {"keycap without FE0F", "#"s + kKeycap, 0, true, 0, 4},
      {"star keycap after text", "ab*"s + kKeycap, 0, true, 2, 4},
      // Text-presentation symbols.
      {"copyright alone", "\xC2\xA9", 0, false, 0, 0},
      {"copyright with FE0F", "\xC2\xA9"s + kVs16, 0, true, 0, 5},
      {"index up with a tone, no FE0F: the tone alone", u8(0x261D) + kTone3, 0, true, 3, 4},
      {"index up, FE0F, tone", u8(0x261D) + kVs16 + kTone3, 0, true, 0, 10},
      // Presentation code points, modifiers, tags.
      {"thumbs up and tone", u8(0x1F44D) + kTone3, 0, true, 0, 8},
      {"tone takes no second tone", kTone3 + kTone3, 0, true, 0, 4},
      {"grin, FE0F, tone", kGrin + kVs16 + u8(0x1F3FB), 0, true, 0, 11},
      {"black flag with a subdivision", flag_tags + "x", 0, true, 0, 28},
      {"black flag, tags never ended", u8(0x1F3F4) + tags("gbsct") + "x", 0, true, 0, 4},
      // Regional indicators.
      {"flag pair", ri('J') + ri('P'), 0, true, 0, 8},
      {"lone indicator at the end", "a"s + ri('J'), 0, true, 1, 4},
      {"lone indicator before text", ri('J') + "x", 0, true, 0, 4},
      {"three indicators: the first pair", ri('F') + ri('R') + ri('D'), 0, true, 0, 8},
      // Joined sequences.
      {"family after text", "ab"s + kFamily + "x", 0, true, 2, 18},
      {"joiner then text", kMan + kJoin + "x", 0, true, 0, 4},
      {"two joiners", kMan + kJoin + kJoin + kWoman, 0, true, 0, 4},
      {"joiner at the end", kMan + kJoin, 0, true, 0, 4},
      // Where the scan starts.
      {"start past the first", kGrin + "a"s + kMan, 1, true, 5, 4},
      {"start at the end", kGrin, 4, false, 0, 0},
      {"start past the end", kGrin, 9, false, 0, 0},
      {"no emoji at all", "plain text", 0, false, 0, 0},
      {"empty", "", 0, false, 0, 0},
      // Malformed bytes are stepped over one at a time and never start an emoji.
      {"invalid byte then grin", "x\xFF"s + kGrin, 0, true, 2, 4},
      {"overlong hash is no keycap", "\xC0\xA3"s + kKeycap, 0, false, 0, 0},
      {"overlong hash in three", "\xE0\x80\xA3"s + kKeycap, 0, false, 0, 0},
      {"overlong hash in four", "\xF0\x80\x80\xA3"s + kKeycap, 0, false, 0, 0},
      {"overlong watch", "\xF0\x82\x8C\x9A", 0, false, 0, 0},
      {"the watch itself", "\xE2\x8C\x9A", 0, true, 0, 3},
      {"overlong FE0F keeps copyright text", "\xC2\xA9\xF0\x8F\xB8\x8F", 0, false, 0, 0},
      {"surrogate pair form of grin", "\xED\xA0\xBD\xED\xB8\x80", 0, false, 0, 0},
      {"surrogate form then grin", "\xED\xA0\xBD\xED\xB8\x80"s + kGrin, 0, true, 6, 4},
      {"beyond U+10FFFF then grin", "\xF4\x90\x80\x80"s + kGrin, 0, true, 4, 4},
      {"grin cut off", "x\xF0\x9F\x98", 0, false, 0, 0},
      {"cut grin then grin", "x\xF0\x9F"s + kGrin, 0, true, 3, 4},
      {"keycap with FE0F cut", "1\xEF\xB8", 0, false, 0, 0},
      {"joined emoji cut off", kMan + kJoin + "\xF0\x9F\x91", 0, true, 0, 4},
      {"stray continuation then grin", "\x80"s + kGrin, 0, true, 1, 4},
  };
  for (const ScanCase &c : cases) {
    // 99 is no offset or length in the table, so a write on failure would show.
    uint64_t off = 99, len = 99;
    const int found = kelm_emoji_scan(c.text.data(), c.text.size(), c.start, &off, &len);
    EXPECT_EQ(found, c.found ? 1 : 0) << c.name;
    if (c.found) {
      EXPECT_EQ(off, c.offset) << c.name;
      EXPECT_EQ(len, c.length) << c.name;
    } else {
      EXPECT_EQ(off, 99u) << c.name << ": outputs untouched";
      EXPECT_EQ(len, 99u) << c.name;
    }
  }
}

TEST(EmojiScan, TheLengthBoundsTheScanAndNullPointersFindNothing) {
  const std::string t = "ab"s + kFamily;
  uint64_t off = 0, len = 0;
  // Cut inside the girl: the family stops at the woman.
  ASSERT_EQ(kelm_emoji_scan(t.data(), 2 + 4 + 3 + 4 + 3 + 2, 0, &off, &len), 1);
  EXPECT_EQ(off, 2u);
  // Man, joiner and woman are 4 + 3 + 4 bytes. The second joiner leads to a cut character and is
  // left out of the sequence.
  EXPECT_EQ(len, 11u);
  // Each pointer is null in turn. Both outputs are required, unlike the first output of
  // kelm_emoji_flags_code below.
  EXPECT_EQ(kelm_emoji_scan(nullptr, 4, 0, &off, &len), 0);
  EXPECT_EQ(kelm_emoji_scan(t.data(), t.size(), 0, nullptr, &len), 0);
  EXPECT_EQ(kelm_emoji_scan(t.data(), t.size(), 0, &off, nullptr), 0);
}

TEST(EmojiFlags, TheCodeOfARegionalIndicatorPair) {
  char a = 0, b = 0;
  // The joined string is a temporary that lives until the end of the full expression, long enough
  // for the call to read its data.
  EXPECT_EQ(kelm_emoji_flags_code((ri('J') + ri('P')).data(), 8, &a, &b), 1);
  EXPECT_EQ(a, 'J');
  EXPECT_EQ(b, 'P');
  EXPECT_EQ(kelm_emoji_flags_code((ri('A') + ri('Z')).data(), 8, nullptr, &b), 1);
  EXPECT_EQ(b, 'Z');
  // Exactly two whole indicators are accepted. One, three, two other emoji of the same 8 bytes, a
  // mixed pair, and a second indicator cut to 3 of its 4 bytes are all refused.
  const std::string refused[] = {ri('J'), ri('J') + ri('P') + ri('X'), kGrin + kGrin, ri('J') + kGrin,
                                 "\xF0\x9F\x87\xAF\xF0\x9F\x87"};
  for (const std::string &s : refused) EXPECT_EQ(kelm_emoji_flags_code(s.data(), s.size(), &a, &b), 0) << s.size();
  EXPECT_EQ(kelm_emoji_flags_code(nullptr, 8, &a, &b), 0);
}

// ---- The flag sheet

struct Rgba {
  // The order of the bytes in the sheets and in the rendered bitmaps.
  uint8_t r, g, b, a;
};

struct SheetDir : ::testing::Test {
  // A new folder for each test. The loaded sheet, however, is held by the library and outlives the
  // test, so a test here that asks about flags loads its own sheet first.
  std::string dir = make_temp_dir("emoji_flags");
  // A sheet of 26 x 26 cells, each given cell filled with one colour.
  std::string sheet(const std::string &name, int cell_w, int cell_h,
                    const std::vector<std::pair<std::string, Rgba>> &cells) {
    const int w = cell_w * 26, h = cell_h * 26;
    // Starts fully transparent, so a cell that is not listed counts as absent.
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    for (const auto &[code, c] : cells) {
      // The first letter picks the row and the second the column.
      const int row = code[0] - 'A', col = code[1] - 'A';
      for (int y = 0; y < cell_h; y++)
        for (int x = 0; x < cell_w; x++) {
          // With cells of 3 x 2, JP is row 9, column 15, so its first pixel is at x = 45, y = 18.
          uint8_t *d = &px[(size_t(row * cell_h + y) * size_t(w) + size_t(col * cell_w + x)) * 4];
          d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
        }
    }
    return picture(name, w, h, px);
  }
  std::string picture(const std::string &name, int w, int h, const std::vector<uint8_t> &rgba) {
    const std::string path = dir + "/" + name;
    // EXPECT and not ASSERT, since gtest's fatal checks can only return from void functions.
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0);
    return path;
  }
  // The value fills all four channels, so the default is opaque white and each cell counts as
  // present.
  std::string blank(const std::string &name, int w, int h, uint8_t alpha = 255) {
    return picture(name, w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, alpha));
  }
};

// Reads the pixels as tightly packed rows of four bytes. A bitmap without pixels is not uniform,
// so a failed render cannot pass for a match.
bool uniform(const KelmEmojiBitmap &b, Rgba c) {
  if (!b.pixels) return false;
  for (int i = 0; i < b.width * b.height; i++) {
    const uint8_t *p = b.pixels + size_t(i) * 4;
    if (p[0] != c.r || p[1] != c.g || p[2] != c.b || p[3] != c.a) return false;
  }
  return true;
}

TEST_F(SheetDir, BadSheetsAreRefusedAndTheSheetBeforeStaysInUse) {
  const Rgba marker{10, 200, 30, 255};
  // ZZ marks this sheet: as long as it is present and in this colour, the sheet is still the one
  // in use.
  ASSERT_EQ(kelm_emoji_flags_load(sheet("marker.png", 2, 2, {{"ZZ", marker}}).c_str()), 1);
  ASSERT_EQ(kelm_emoji_flags_available(), 1);
  const std::string not_png = dir + "/notes.png";
  ASSERT_TRUE(write_file(not_png, "not a picture"));
  struct Refused {
    const char *name;
    std::string path;
  };
  // Both sides must be multiples of 26. 27 and 50 leave a remainder, while 25 and 13 do not even
  // give each cell one pixel.
  const Refused refused[] = {
      {"25 x 26", blank("a.png", 25, 26)},  {"52 x 50", blank("b.png", 52, 50)},
      {"27 x 26", blank("c.png", 27, 26)},  {"26 x 13", blank("d.png", 26, 13)},
      {"not a picture", not_png},           {"missing", dir + "/missing.png"},
      {"empty path", ""},
  };
  for (const Refused &r : refused) {
    EXPECT_EQ(kelm_emoji_flags_load(r.path.c_str()), 0) << r.name;
    EXPECT_EQ(kelm_emoji_flags_has('Z', 'Z'), 1) << r.name << ": the sheet before is kept";
    KelmEmojiBitmap b{};
    ASSERT_EQ(kelm_emoji_flags_render('Z', 'Z', 4, &b), 1) << r.name;
    EXPECT_TRUE(uniform(b, marker)) << r.name;
    // The caller owns each rendered bitmap and has to free it on every pass.
    kelm_emoji_free(&b);
  }
  EXPECT_EQ(kelm_emoji_flags_load(nullptr), 0);
  EXPECT_EQ(kelm_emoji_flags_has('Z', 'Z'), 1);

  // A good sheet replaces it whole; the smallest one has cells of one pixel.
  ASSERT_EQ(kelm_emoji_flags_load(sheet("one.png", 1, 1, {{"FR", {1, 2, 3, 255}}}).c_str()), 1);
  // ZZ is gone, so a load does not merge the new cells into the old ones.
  EXPECT_EQ(kelm_emoji_flags_has('Z', 'Z'), 0);
  EXPECT_EQ(kelm_emoji_flags_has('F', 'R'), 1);
  ASSERT_EQ(kelm_emoji_flags_load(blank("tall.png", 26, 52).c_str()), 1) << "26 x 52: cells of 1 x 2";
  EXPECT_EQ(kelm_emoji_flags_has('Q', 'Q'), 1);
}

TEST_F(SheetDir, CellsArePresentByAlphaAndLettersAreCaseInsensitive) {
  ASSERT_EQ(kelm_emoji_flags_load(sheet("p.png", 3, 2,
                                        {{"JP", {255, 0, 255, 255}}, {"DE", {9, 9, 9, 1}}, {"US", {200, 200, 200, 0}}})
                                      .c_str()),
            1);
  struct Has {
    // Ints, so that values outside a char can be passed: 'J' + 256 would become 'J' again if it
    // were narrowed before the check. '[' is the character right after 'Z'.
    int first, second, want;
  };
  const Has cases[] = {
      {'J', 'P', 1}, {'j', 'p', 1}, {'j', 'P', 1}, {'D', 'E', 1},  // alpha 1 is enough
      {'U', 'S', 0},                                               // colour without alpha is empty
      {'F', 'R', 0}, {'1', 'P', 0}, {'J', '9', 0}, {'[', 'A', 0}, {'J' + 256, 'P', 0}, {0, 0, 0},
  };
  for (const Has &c : cases) EXPECT_EQ(kelm_emoji_flags_has(c.first, c.second), c.want) << c.first << "," << c.second;
}

TEST_F(SheetDir, ACellScalesToTheAskedHeightKeepingItsAspect) {
  struct Size {
    int cell_w, cell_h, size;
    int width;  // 0: refused
  };
  // The width is cell width x size / cell height, plus 0.5, truncated. 1 x 2 at size 1 gives 0.5 +
  // 0.5 = 1 and is drawn, 1 x 4 gives 0.25 + 0.5 and truncates to 0, which is refused. Sizes run
  // from 1 to 1024.
  const Size cases[] = {
      {64, 48, 20, 27},  // 64 x 20 / 48 = 26.67, plus 0.5, truncated
      {48, 64, 20, 15},  {1, 1, 40, 40},  {2, 1, 1, 2},  {1, 2, 1, 1},  {1, 4, 1, 0},
      {4, 4, 0, 0},      {4, 4, -3, 0},   {4, 4, 1024, 1024},            {4, 4, 1025, 0},
  };
  const Rgba magenta{255, 0, 255, 255};
  for (const Size &c : cases) {
    const std::string name = std::to_string(c.cell_w) + "x" + std::to_string(c.cell_h) + ".png";
    ASSERT_EQ(kelm_emoji_flags_load(sheet(name, c.cell_w, c.cell_h, {{"JP", magenta}}).c_str()), 1) << name;
    // The width and height are set beforehand to show that a refusal resets them.
    KelmEmojiBitmap b{5, 5, nullptr};
    const int ok = kelm_emoji_flags_render('j', 'p', c.size, &b);
    EXPECT_EQ(ok, c.width > 0 ? 1 : 0) << name << " at " << c.size;
    if (c.width > 0) {
      EXPECT_EQ(b.width, c.width) << name << " at " << c.size;
      EXPECT_EQ(b.height, c.size) << name;
      EXPECT_TRUE(uniform(b, magenta)) << name << " at " << c.size;
    } else {
      EXPECT_EQ(b.width, 0) << name << ": cleared";
      EXPECT_EQ(b.pixels, nullptr) << name;
    }
    // Also reached after a refusal, where there are no pixels to free.
    kelm_emoji_free(&b);
  }
  // Cells that are absent, or letters that are none, render nothing.
  KelmEmojiBitmap b{};
  // The sheet loaded last holds JP alone, so FR is an absent cell and '1' is no letter.
  EXPECT_EQ(kelm_emoji_flags_render('F', 'R', 20, &b), 0);
  EXPECT_EQ(kelm_emoji_flags_render('J', '1', 20, &b), 0);
  EXPECT_EQ(kelm_emoji_flags_render('J', 'P', 20, nullptr), 0);
}

TEST_F(SheetDir, AreaAveragingWeighsEachPixelByItsAlpha) {
  // Cell AB, 4 x 2: opaque red, blue at alpha 153, then two transparent columns, in both rows.
  const int w = 4 * 26, h = 2 * 26;
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
  for (int y = 0; y < 2; y++) {
    const Rgba row[2] = {{255, 0, 0, 255}, {0, 0, 255, 153}};
    for (int x = 0; x < 2; x++) {
      // Column B starts at x = 4 because a cell is 4 wide, and row A starts at y = 0.
      uint8_t *d = &px[(size_t(y) * size_t(w) + size_t(4 + x)) * 4];  // row A, column B
      d[0] = row[x].r, d[1] = row[x].g, d[2] = row[x].b, d[3] = row[x].a;
    }
  }
  ASSERT_EQ(kelm_emoji_flags_load(picture("avg.png", w, h, px).c_str()), 1);
  KelmEmojiBitmap b{};
  // Halving the height halves the width as well, so each of the two result pixels averages a block
  // of 2 x 2.
  ASSERT_EQ(kelm_emoji_flags_render('A', 'B', 1, &b), 1);
  ASSERT_EQ(b.width, 2);  // 4 x 1 / 2 + 0.5
  ASSERT_EQ(b.height, 1);
  // Weights 1, 1, 0.6, 0.6: red 510 / 3.2, blue 306 / 3.2 (plus 0.5), alpha 3.2 / 4 x 255 (plus 0.5).
  const uint8_t want[8] = {159, 0, 96, 204, 0, 0, 0, 0};
  // Without the weights red and blue would both come to 127. The second pixel has a total weight
  // of 0 and must come out as zeros.
  EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + 8), std::vector<uint8_t>(want, want + 8));
  kelm_emoji_free(&b);
}

// ---- Rendering

// Pixels that are clearly coloured (not grey, not transparent).
int colourful(const KelmEmojiBitmap &b) {
  int n = 0;
  for (int i = 0; i < b.width * b.height; i++) {
    const uint8_t *p = b.pixels + size_t(i) * 4;
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    // A pixel counts when its alpha is above 128 and its strongest and weakest channels lie more
    // than 80 apart: 200, 100, 90 counts with 110, while a grey has 0.
    n += p[3] > 128 && hi - lo > 80;
  }
  return n;
}

int opaque(const KelmEmojiBitmap &b) {
  int n = 0;
  for (int i = 0; i < b.width * b.height; i++) n += b.pixels[size_t(i) * 4 + 3] > 200;
  return n;
}

// Counts channel bytes, so one pixel can add up to four, and steps of 40 or less are ignored.
// Bitmaps of different size return the whole area of the first, which passes as a large
// difference.
int differing(const KelmEmojiBitmap &a, const KelmEmojiBitmap &b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height;
  int n = 0;
  for (int i = 0; i < a.width * a.height * 4; i++) n += std::abs(int(a.pixels[i]) - int(b.pixels[i])) > 40;
  return n;
}

struct Rasteriser : ::testing::Test {
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs.
    if (!have_font()) GTEST_SKIP() << "no colour emoji font at " << kFont;
    // The font path belongs to the whole process. Null selects the system's font, here in case an
    // earlier test left another path and in TearDown for the tests that follow.
    kelm_emoji_set_font_path(nullptr);
  }
  void TearDown() override { kelm_emoji_set_font_path(nullptr); }
};

TEST_F(Rasteriser, TheProbeFindsFreeTypeAndSequencesBecomeSingleColourSprites) {
  EXPECT_STREQ(kelm_emoji_backend_name(), "freetype");
  EXPECT_EQ(kelm_emoji_backend_available(), 1);
  EXPECT_STREQ(kelm_emoji_freetype_name(), "freetype");
  struct Sprite {
    const char *name;
    std::string text;
    int size;
    bool hue;  // Debian's Noto draws families and keycaps in greys
  };
  // Every text here is one sequence, from a single code point to the eight of the subdivision flag
  // or the couple, and must come out as one picture.
  const Sprite sprites[] = {
      {"grin at 16", kGrin, 16, true},
      {"grin at 40", kGrin, 40, true},
      {"family", kFamily, 32, false},
      {"couple with heart", u8(0x1F469) + kJoin + u8(0x2764) + kVs16 + kJoin + kMan, 32, true},
      {"keycap", "1"s + kVs16 + kKeycap, 32, false},
      {"thumbs up, tone", u8(0x1F44D) + kTone3, 32, true},
      {"flag FR", ri('F') + ri('R'), 32, true},
      {"grin with FE0F", kGrin + kVs16, 32, true},
      {"subdivision flag", u8(0x1F3F4) + tags("gbeng") + u8(0xE007F), 32, true},
  };
  for (const Sprite &s : sprites) {
    KelmEmojiBitmap b{};
    ASSERT_EQ(kelm_emoji_render(s.text.data(), s.text.size(), s.size, &b), 1) << s.name;
    EXPECT_EQ(b.height, s.size) << s.name;
    // One glyph: about as wide as high (two or three glyphs side by side would be twice or more).
    EXPECT_GE(b.width, s.size * 9 / 10) << s.name;
    // At size 32 the integer bounds are 28 and 41. A family drawn as three glyphs side by side
    // would be near 96.
    EXPECT_LE(b.width, s.size * 13 / 10) << s.name;
    // At least a third of the area must be solid, which an empty bitmap or a thin outline would
    // not reach.
    EXPECT_GT(opaque(b), b.width * b.height / 3) << s.name;
    if (s.hue) {
      EXPECT_GT(colourful(b), b.width * b.height / 8) << s.name;
    }
    kelm_emoji_free(&b);
    // Freeing also clears the fields, so no stale pointer stays in the struct.
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0);
  }
  // The family is its own picture, not the man with the rest dropped; the tone changes the hand.
  KelmEmojiBitmap family{}, man{}, thumb{}, thumb_tone{};
  ASSERT_EQ(kelm_emoji_render(kFamily.data(), kFamily.size(), 32, &family), 1);
  ASSERT_EQ(kelm_emoji_render(kMan.data(), kMan.size(), 32, &man), 1);
  ASSERT_EQ(kelm_emoji_render(u8(0x1F44D).data(), 4, 32, &thumb), 1);
  ASSERT_EQ(kelm_emoji_render((u8(0x1F44D) + kTone3).data(), 8, 32, &thumb_tone), 1);
  // 100 channel bytes is a small part of the roughly 4096 in a 32 x 32 picture, but more than
  // smoothing at the edges should cause in equal ones.
  EXPECT_GT(differing(family, man), 100);
  EXPECT_GT(differing(thumb, thumb_tone), 100);
  for (KelmEmojiBitmap *b : {&family, &man, &thumb, &thumb_tone}) kelm_emoji_free(b);
}

TEST_F(Rasteriser, BadAsksFailWithTheResultCleared) {
  struct Bad {
    const char *name;
    std::string text;
    int size;
  };
  // The last text is built by a lambda called on the spot. Its forty grins are valid and of an
  // accepted size, but side by side at 32 they come to about 1280 pixels.
  const Bad bad[] = {
      {"a letter the font lacks", "A", 16}, {"size 0", kGrin, 0},       {"negative size", kGrin, -5},
      {"too large", kGrin, 1025},           {"empty", "", 16},          {"a lone joiner", kJoin, 16},
      {"too long", std::string(4000, '#'), 16},
      {"too wide once shaped", [] { std::string s; for (int i = 0; i < 40; i++) s += kGrin; return s; }(), 32},
  };
  for (const Bad &c : bad) {
    uint8_t junk[4];
    // The pixels point at a stack array, so a failing render must replace the pointer without
    // freeing it. A later kelm_emoji_free then finds null.
    KelmEmojiBitmap b{3, 3, junk};
    EXPECT_EQ(kelm_emoji_render(c.text.data(), c.text.size(), c.size, &b), 0) << c.name;
    EXPECT_EQ(b.width, 0) << c.name;
    EXPECT_EQ(b.height, 0) << c.name;
    EXPECT_EQ(b.pixels, nullptr) << c.name;
  }
  KelmEmojiBitmap b{};
  EXPECT_EQ(kelm_emoji_render(nullptr, 4, 16, &b), 0);
  EXPECT_EQ(kelm_emoji_render(kGrin.data(), 4, 16, nullptr), 0);
  EXPECT_EQ(kelm_emoji_render_win32(kGrin.data(), 4, 16, &b), 0) << "no DirectWrite here";
  // Null is accepted and does nothing, so callers need no check of their own.
  kelm_emoji_free(nullptr);
}

// Uses SheetDir and not Rasteriser, so it also runs without the font: the JP half needs just the
// sheet.
TEST_F(SheetDir, APairTheSheetHoldsComesFromTheSheetAndOthersFromTheFont) {
  const Rgba magenta{255, 0, 255, 255};
  ASSERT_EQ(kelm_emoji_flags_load(sheet("jp.png", 8, 6, {{"JP", magenta}}).c_str()), 1);
  kelm_emoji_set_font_path(nullptr);
  KelmEmojiBitmap b{};
  const std::string jp = ri('J') + ri('P'), fr = ri('F') + ri('R');
  ASSERT_EQ(kelm_emoji_render(jp.data(), jp.size(), 18, &b), 1);
  // A cell of 8 x 6 at height 18 gives 8 x 18 / 6 = 24.
  EXPECT_EQ(b.width, 24);
  EXPECT_TRUE(uniform(b, magenta));
  kelm_emoji_free(&b);
  const int from_font = kelm_emoji_render(fr.data(), fr.size(), 18, &b);
  // FR is missing from the sheet, so the result depends on the font: 1 when a backend was found
  // and 0 otherwise.
  EXPECT_EQ(from_font, kelm_emoji_backend_available());
  if (from_font) {
    EXPECT_FALSE(uniform(b, magenta));
  }
  kelm_emoji_free(&b);
  // Without the font only the sheet's flags remain.
  kelm_emoji_set_font_path((dir + "/none.ttf").c_str());
  EXPECT_EQ(kelm_emoji_render(fr.data(), fr.size(), 18, &b), 0);
  ASSERT_EQ(kelm_emoji_render(jp.data(), jp.size(), 18, &b), 1);
  EXPECT_TRUE(uniform(b, magenta));
  kelm_emoji_free(&b);
  // SheetDir has no TearDown that restores the font, so the test has to do it before it ends.
  kelm_emoji_set_font_path(nullptr);
}

TEST(BuiltSheet, HoldsTheFontsFlagsAndNoneForPairsWithoutOne) {
  if (!have_font()) GTEST_SKIP() << "no colour emoji font at " << kFont << ": the build draws no sheet";
  std::string path = CYC_PROGRAM;
  // The sheet is looked up relative to the built program, so the test does not depend on the
  // folder it is run from.
  path = path.substr(0, path.find_last_of('/')) + "/assets/img/flags.png";
  ASSERT_EQ(kelm_emoji_flags_load(path.c_str()), 1) << path;
  for (const char *code : {"JP", "FR", "US", "DE", "GB", "BR", "jp"})
    EXPECT_EQ(kelm_emoji_flags_has(code[0], code[1]), 1) << code;
  // Reserved and unassigned pairs, which the font draws as an unknown flag.
  for (const char *code : {"ZZ", "AA", "QQ", "XX", "JJ"}) EXPECT_EQ(kelm_emoji_flags_has(code[0], code[1]), 0) << code;
  // Counted over all 26 x 26 = 676 pairs. The bounds are loose so that another release of the font
  // does not break the test, yet a sheet with every cell filled would.
  int present = 0;
  for (char a = 'A'; a <= 'Z'; a++)
    for (char b = 'A'; b <= 'Z'; b++) present += kelm_emoji_flags_has(a, b);
  EXPECT_GT(present, 200);
  EXPECT_LT(present, 300);
  KelmEmojiBitmap b{};
  ASSERT_EQ(kelm_emoji_flags_render('J', 'P', 18, &b), 1);
  EXPECT_EQ(b.height, 18);
  EXPECT_GT(colourful(b), 10) << "the red disc";
  kelm_emoji_free(&b);
}

// ---- Without the font

TEST_F(SheetDir, WithoutAUsableColourFontTheProbeAnswersNone) {
  const std::string garbage = dir + "/garbage.ttf";
  // 4096 equal bytes: a file that exists and can be read, but does not parse as a font.
  ASSERT_TRUE(write_file(garbage, std::string(4096, '\x5A')));
  struct Font {
    const char *name;
    std::string path;
  };
  // Each entry fails at a different stage: no file, no font, a proper font without colour glyphs,
  // and a path that is no file.
  const Font fonts[] = {
      {"missing", dir + "/missing.ttf"},
      {"not a font", garbage},
      {"a font without colour glyphs", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"a folder", dir},
  };
  for (const Font &f : fonts) {
    kelm_emoji_set_font_path(f.path.c_str());
    EXPECT_STREQ(kelm_emoji_backend_name(), "none") << f.name;
    EXPECT_EQ(kelm_emoji_backend_available(), 0) << f.name;
    EXPECT_STREQ(kelm_emoji_freetype_name(), "none") << f.name;
    uint8_t junk[4];
    KelmEmojiBitmap b{2, 2, junk};
    EXPECT_EQ(kelm_emoji_render(kGrin.data(), 4, 16, &b), 0) << f.name;
    EXPECT_EQ(b.pixels, nullptr) << f.name;
    EXPECT_EQ(kelm_emoji_render(kFamily.data(), kFamily.size(), 16, &b), 0) << f.name;
  }
  kelm_emoji_set_font_path(nullptr);
  // After four failures the system's font must work again, so a failed probe may not be remembered
  // beyond the next change of path.
  if (have_font()) {
    EXPECT_STREQ(kelm_emoji_backend_name(), "freetype") << "the system's font once more";
  }
}

// ---- The launcher's text over the real rasteriser

struct LauncherText : ::testing::Test {
  // The sprites are kept in a global list, so both the font and the list are reset for the tests
  // that follow.
  void TearDown() override {
    kelm_emoji_set_font_path(nullptr);
    kui::emoji_reset();
  }
};

TEST_F(LauncherText, EmojiInTextBecomeOneSpriteEachOrStayTextWithoutTheFont) {
  if (!have_font()) GTEST_SKIP() << "no colour emoji font at " << kFont;
  // Two real sequences, then an overlong # before a keycap mark, which must pass through byte for
  // byte.
  const std::string text = "hi "s + kGrin + " "s + kFamily + " \xC0\xA3"s + kKeycap;
  {
    kelm_emoji_set_font_path(nullptr);
    UiHarness ui;  // builds the fonts: sprites are made at the font's pixel size
    // Sprites are rendered at this size, which is 0 until a harness has built the fonts.
    ASSERT_GT(kui::g_emoji_px, 0);
    char shown[256], back[256];
    // Puts one placeholder character in the place of each sequence and adds a sprite for it to
    // g_emoji_sprites.
    kui::emoji_display(text.c_str(), shown, sizeof shown);
    ASSERT_EQ(kui::g_emoji_sprites.size(), 2u) << "the grin and the family; the overlong keycap is no emoji";
    for (const kui::EmojiSprite &s : kui::g_emoji_sprites) {
      EXPECT_TRUE(s.ready) << s.text.size();
      EXPECT_EQ(s.height, kui::g_emoji_px);
      EXPECT_LE(s.width, kui::g_emoji_px * 13 / 10) << "one glyph for " << s.text.size() << " bytes";
    }
    char grin[4], family[4];
    // The number is the sprite's index in order of appearance. The four bytes have no room for a
    // terminator, so the strings below are built with the returned length.
    const int gl = kui::emoji_encode(0, grin), fl = kui::emoji_encode(1, family);
    EXPECT_EQ(std::string(shown), "hi " + std::string(grin, size_t(gl)) + " " + std::string(family, size_t(fl)) +
                                      " \xC0\xA3"s + kKeycap);
    // Turns the placeholders back into the original sequences, and the round trip must lose
    // nothing.
    kui::emoji_restore(shown, back, sizeof back);
    EXPECT_EQ(std::string(back), text);
  }
  // Drops the sprites made with the real font. If they stayed, the second half could find them
  // ready and show placeholders.
  kui::emoji_reset();
  {
    // Set before the harness and the first text, so that no sprite is made with the system's font.
    kelm_emoji_set_font_path("/nonexistent/NotoColorEmoji.ttf");
    UiHarness ui;
    char shown[256];
    kui::emoji_display(text.c_str(), shown, sizeof shown);
    EXPECT_EQ(std::string(shown), text) << "without the font every byte stays as it was";
    // Holds for an empty list as well: a sequence may be recorded as failed or not at all, but
    // none may be ready.
    for (const kui::EmojiSprite &s : kui::g_emoji_sprites) EXPECT_FALSE(s.ready);
    // The frame still draws.
    ui.frame([&] {
      ImGui::Begin("w");
      ImGui::TextUnformatted(shown);
      ImGui::End();
    });
  }
}

}  // namespace
