// Pixel words of the batched visible line: the palette as plane-mask terms, the background stream
// and the sprite layer as 64-bit words of eight pixels, shared by the whole-tile and the part runs.
// Included by pixels.cpp and pixels_part.cpp only. No allocation, no virtual calls.
#pragma once
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "hw/ppu/steps.h"

// ---- Pixel words of the batched visible line ----------------------------------------------------
// Eight pixels a 64-bit word, leftmost pixel in the lowest byte: colours picked by plane masks in
// place of a table read per pixel.

// Byte n of entry b is bit 7 - n of b: one pixel per byte, leftmost pixel first in memory.
struct SpreadBits {
  uint64_t v[256];
  constexpr SpreadBits() : v() {
    for (int b = 0; b < 256; b++)
      for (int n = 0; n < 8; n++)
        if (b >> (7 - n) & 1) v[b] |= uint64_t(1) << (8 * n);
  }
  constexpr uint64_t operator[](uint8_t b) const { return v[b]; }
};

static constexpr SpreadBits SPREAD_BITS{};

// 0xFF in the byte of each set bit of b, bit 7 in the lowest byte: a table, as the runs take one
// per plane and tile.
struct SpreadMasks {
  uint64_t v[256];
  constexpr SpreadMasks() : v() {
    for (int b = 0; b < 256; b++) v[b] = SPREAD_BITS[uint8_t(b)] * 0xFF;
  }
};

static constexpr SpreadMasks SPREAD_MASKS{};

static inline uint64_t bcast8(uint8_t b) { return b * 0x0101010101010101ULL; }

static inline uint64_t spread_mask(uint8_t b) { return SPREAD_MASKS.v[b]; }

// The colours of eight pixels from their plane masks, given d = {c0, c0 ^ c1, c0 ^ c2, c0 ^ c1 ^ c2 ^ c3}
// for colour cn where the pixel is n (c0 where transparent).
static inline uint64_t pick4(uint64_t l, uint64_t h, const uint64_t *d) {
  return d[0] ^ (d[1] & l) ^ (d[2] & h) ^ (d[3] & l & h);
}

// The four words pick4 takes for the colours c0..c3.
static inline void pick4_terms(uint64_t *d, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3) {
  d[0] = bcast8(c0);
  d[1] = bcast8(uint8_t(c0 ^ c1));
  d[2] = bcast8(uint8_t(c0 ^ c2));
  d[3] = bcast8(uint8_t(c0 ^ c1 ^ c2 ^ c3));
}

// The palette as pick4 terms: background colours per attribute (the backdrop where transparent) and
// sprite colours per palette (0 where transparent), and the plain bytes for pixels of mixed
// attributes. Kept between runs while the palette holds the bytes they were made from (raw): most
// catch-ups are short, and the palette rarely changes between them.
struct PixelColours {
  uint64_t bg[4][4], spr[4][4];
  uint8_t pal[32], raw[32];
  uint8_t made, spr_made;
};
extern PixelColours ppu_pixel_colours;  // pixels.cpp

static inline PixelColours &pixel_colours() {
  PixelColours &pc = ppu_pixel_colours;
  const uint8_t *now = ppu.palette;
  if (pc.made && load8(pc.raw) == load8(now) && load8(pc.raw + 8) == load8(now + 8) &&
      load8(pc.raw + 16) == load8(now + 16) && load8(pc.raw + 24) == load8(now + 24))
    return pc;
  std::memcpy(pc.raw, now, 32);
  for (int i = 0; i < 32; i++) pc.pal[i] = now[i] & 0x3F;
  const uint8_t *c = pc.pal;
  for (int at = 0; at < 4; at++) pick4_terms(pc.bg[at], c[0], c[at * 4 + 1], c[at * 4 + 2], c[at * 4 + 3]);
  pc.made = 1;
  pc.spr_made = 0;
  return pc;
}

// The sprite 0 hit pipeline after a run of k half-dot pairs whose hit (if any) came at pair hit:
// pending at the hit dot, moved on at each half dot.
static inline void s0hit_settle(int32_t hit, uint32_t k) {
  PpuState &p = ppu;
  if (hit < 0) return;
  p.can_s0hit = 0;
  const int32_t after = int32_t(k) - 1 - hit;  // half dots after the hit dot's own
  if (after == 0) {
    p.s0hit_pending2 = 1;
  } else {
    p.s0hit = 1;
    if (after >= 2) p.s0hit_late = 1;
  }
}

// The sprite colours, made only for runs that show a sprite.
static inline void sprite_colours(PixelColours *pc) {
  if (pc->spr_made) return;
  const uint8_t *c = pc->pal;
  for (int at = 0; at < 4; at++)
    pick4_terms(pc->spr[at], 0, c[0x10 + at * 4 + 1], c[0x10 + at * 4 + 2], c[0x10 + at * 4 + 3]);
  pc->spr_made = 1;
}

// The two stream tiles that come from the shifters: their attribute bits may differ per pixel, so
// each pixel takes the colour of its own attribute's terms.
static inline void stream_head_words(const uint8_t *lo, const uint8_t *hi, const uint8_t *al, const uint8_t *ah,
                                     const PixelColours &pc, uint64_t *col, uint64_t *opq) {
  for (int m = 0; m < 2; m++) {
    const uint64_t l = spread_mask(lo[m]), h = spread_mask(hi[m]);
    opq[m] = l | h;
    if (uint8_t(al[m] + 1) <= 1 && uint8_t(ah[m] + 1) <= 1) {
      // One attribute for the whole tile (0x00 or 0xFF in each byte), as inside a tile.
      col[m] = pick4(l, h, pc.bg[(al[m] & 1) | (ah[m] & 2)]);
      continue;
    }
    const uint64_t a1 = spread_mask(al[m]), a2 = spread_mask(ah[m]);
    col[m] = (pick4(l, h, pc.bg[0]) & ~a1 & ~a2) | (pick4(l, h, pc.bg[1]) & a1 & ~a2) |
             (pick4(l, h, pc.bg[2]) & ~a1 & a2) | (pick4(l, h, pc.bg[3]) & a1 & a2);
  }
}

// The sprite layer of a run of k pixels from the units' shifters and counters, in output words
// (k / 8 of them and one beyond): colour, opaque, behind-background and unit-0 masks, the lowest
// opaque unit on top. Returns false, leaving the words unset, when no unit shows in the run.
static inline bool sprite_words(uint32_t k, PixelColours &pc, uint64_t *sc, uint64_t *so, uint64_t *sb,
                                uint64_t *s0) {
  const PpuState &p = ppu;
  if (!(load8(p.spr_lo) | load8(p.spr_hi))) return false;
  bool any = false;
  for (int u = 7; u >= 0; u--) {
    const uint32_t x = p.spr_x[u];
    const uint8_t lo = p.spr_lo[u], hi = p.spr_hi[u];
    if (!(lo | hi) || x >= k) continue;
    if (!any) {
      const uint32_t n = k / 8 + 1;
      std::memset(sc, 0, 8 * n);
      std::memset(so, 0, 8 * n);
      std::memset(sb, 0, 8 * n);
      std::memset(s0, 0, 8 * n);
      sprite_colours(&pc);
      any = true;
    }
    const uint8_t attr = p.spr_attr[u];
    const uint64_t l = spread_mask(lo), h = spread_mask(hi), o = l | h;
    const uint64_t c = pick4(l, h, pc.spr[attr & 3]), b = (attr & 0x20) ? o : 0;
    // The unit's eight pixels start at x: the low part in word x / 8, the rest in the next.
    const uint32_t j = x >> 3, s = 8 * (x & 7);
    const uint64_t o_parts[2] = {o << s, (o >> 1) >> (63 - s)};
    const uint64_t c_parts[2] = {c << s, (c >> 1) >> (63 - s)};
    const uint64_t b_parts[2] = {b << s, (b >> 1) >> (63 - s)};
    for (uint32_t q = 0; q < 2; q++) {
      sc[j + q] = (sc[j + q] & ~o_parts[q]) | c_parts[q];
      so[j + q] |= o_parts[q];
      sb[j + q] = (sb[j + q] & ~o_parts[q]) | b_parts[q];
      if (u == 0) s0[j + q] = o_parts[q];
    }
  }
  return any;
}

// Eight output values (colour, emphasis above) from a word of colours.
static inline void out_word(uint16_t *dst, uint64_t c, uint16_t emph) {
#ifdef __SSE2__
  const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(c)), _mm_setzero_si128());
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_or_si128(v, _mm_set1_epi16(int16_t(emph))));
#else
  for (int t = 0; t < 8; t++) dst[t] = uint16_t((c >> 8 * t & 0xFF) | emph);
#endif
}
