// The emoji sequence scanner: which bytes of a UTF-8 text form one emoji (keycaps, flag pairs,
// presentation code points with their modifier and tag run, text-presentation symbols asked for
// with U+FE0F), joined by U+200D. Never reads past the given length.
#include <cstddef>

#include "launcher/emoji/emoji.h"

namespace {

struct Range {
  uint32_t first, last;
};

// Code points shown as emoji by default.
const Range kPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Symbols that are emoji only when U+FE0F asks for it.
const Range kTextPresentation[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328}, {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2}, {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604}, {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620}, {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666}, {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697}, {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1}, {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9}, {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709}, {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747}, {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

constexpr uint32_t kVariation16 = 0xFE0F, kKeycap = 0x20E3, kJoiner = 0x200D, kCancelTag = 0xE007F;

template <size_t N>
bool in(const Range (&set)[N], uint32_t cp) {
  for (const Range &r : set)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

bool regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool modifier(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool tag(uint32_t cp) { return cp >= 0xE0020 && cp <= 0xE007E; }

struct Text {
  const char *s;
  uint64_t n;
  // The code point at byte p and its length; length 0 at or past the end.
  int at(uint64_t p, uint32_t *cp) const {
    *cp = 0;
    return p < n ? kelm_emoji_utf8_decode(s + p, n - p, cp) : 0;
  }
  // True (and p moved past it) when the character at p is the code point.
  bool take(uint64_t &p, uint32_t want) const {
    uint32_t cp;
    const int l = at(p, &cp);
    if (l == 0 || cp != want) return false;
    p += uint64_t(l);
    return true;
  }
  bool take_if(uint64_t &p, bool (*pred)(uint32_t)) const {
    uint32_t cp;
    const int l = at(p, &cp);
    if (l == 0 || !pred(cp)) return false;
    p += uint64_t(l);
    return true;
  }
};

// Length in bytes of the emoji element starting at p, 0 when none starts there.
uint64_t element(const Text &t, uint64_t p) {
  uint32_t cp;
  const int l = t.at(p, &cp);
  if (l == 0) return 0;
  uint64_t q = p + uint64_t(l);
  if (cp == '#' || cp == '*' || (cp >= '0' && cp <= '9')) {
    t.take(q, kVariation16);
    return t.take(q, kKeycap) ? q - p : 0;
  }
  if (regional(cp)) {
    t.take_if(q, regional);
    return q - p;
  }
  if (in(kPresentation, cp)) {
    t.take(q, kVariation16);
    if (!modifier(cp)) t.take_if(q, modifier);
    uint64_t r = q;
    int tags = 0;
    while (t.take_if(r, tag)) tags++;
    if (tags > 0 && t.take(r, kCancelTag)) q = r;
    return q - p;
  }
  if (in(kTextPresentation, cp)) {
    if (!t.take(q, kVariation16)) return 0;
    t.take_if(q, modifier);
    return q - p;
  }
  return 0;
}

}  // namespace

int kelm_emoji_utf8_decode(const char *text, uint64_t length, uint32_t *out_codepoint) {
  uint32_t dummy;
  uint32_t &cp = out_codepoint ? *out_codepoint : dummy;
  cp = 0;
  if (!text || length == 0) return 0;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  const unsigned b = s[0];
  cp = 0xFFFD;
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  int need;
  uint32_t value, least;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1, value = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2, value = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3, value = b & 0x07, least = 0x10000;
  } else {
    return 1;  // a continuation byte, an overlong lead (C0, C1) or a lead beyond U+10FFFF
  }
  if (uint64_t(need) >= length) return 1;
  for (int i = 1; i <= need; i++) {
    if ((s[i] & 0xC0) != 0x80) return 1;
    value = value << 6 | (s[i] & 0x3F);
  }
  // Overlong forms would let a plain character pass as something else; surrogates are not characters.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  cp = value;
  return need + 1;
}

int kelm_emoji_scan(const char *text, uint64_t length, uint64_t start, uint64_t *out_offset, uint64_t *out_length) {
  if (!text || !out_offset || !out_length) return 0;
  const Text t{text, length};
  for (uint64_t p = start; p < length;) {
    const uint64_t first = element(t, p);
    if (first == 0) {
      uint32_t cp;
      p += uint64_t(t.at(p, &cp));
      continue;
    }
    uint64_t end = p + first;
    for (;;) {
      uint64_t q = end;
      if (!t.take(q, kJoiner)) break;
      const uint64_t next = element(t, q);
      if (next == 0) break;  // a joiner with nothing to join stays outside
      end = q + next;
    }
    *out_offset = p;
    *out_length = end - p;
    return 1;
  }
  return 0;
}
