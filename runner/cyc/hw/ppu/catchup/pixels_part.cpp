// Pixel composition of a batched visible run that starts or ends inside a tile: the words of
// pixels.cpp over any run of dots, the frame outputs, the colour pipeline and the sprite 0 hit.
// Catch-up only; must match the per-pixel composition exactly. No allocation, no virtual calls.
#include "hw/ppu/catchup/pixel_words.h"

// The pixel words of such a run put together: background colour and opaque mask (from the stream at
// the run's offset), the sprite layer, frame_bg, the sprite 0 search and the output values of the run's
// pixels but its last three (still in the colour pipeline); the last two words are kept in last[]
// (pixel k - 1 - i at last[end - 1 - i], end = 16 - (8 * nw - k)).
struct PartRun {
  const uint8_t *bgc, *bgo;
  const uint64_t *sc, *so, *sb, *s0;
  uint8_t *frame_bg;
  uint16_t *out;
  uint64_t grey;
  uint16_t emph;
  uint32_t nw, k, x0;
  bool s0_search;
  int32_t hit;
};

template <bool SPRITES>
static PPU_INLINE void part_words(PartRun &r, uint8_t *last) {
  const uint32_t written = r.k > 3 ? r.k - 3 : 0;  // pixels the run writes out
  for (uint32_t j = 0; j < r.nw; j++) {
    uint64_t c = load8(r.bgc + 8 * j);
    const uint64_t o = load8(r.bgo + 8 * j);
    const uint32_t left = r.k - 8 * j;  // pixels of the run in this word
    if (SPRITES) {
      if (r.s0_search) {
        uint64_t h = r.s0[j] & o;
        if (left < 8) h &= (uint64_t(1) << 8 * left) - 1;
        const uint32_t x255 = 255 - r.x0 - 8 * j;  // never at x 255
        if (x255 < 8) h &= ~(uint64_t(0xFF) << 8 * x255);
        if (h) {
          r.hit = int32_t(8 * j + (__builtin_ctzll(h) >> 3));
          r.s0_search = false;
        }
      }
      // A sprite pixel shows unless it is behind an opaque background pixel; a behind-background
      // pixel of a lower unit still hides a higher unit's.
      const uint64_t win = r.so[j] & ~(r.sb[j] & o);
      c = (c & ~win) | (r.sc[j] & win);
    }
    if (left >= 8) {
      store8(r.frame_bg + 8 * j, o & 0x0101010101010101ULL);
    } else {
      const uint64_t f = o & 0x0101010101010101ULL;
      std::memcpy(r.frame_bg + 8 * j, &f, left);
    }
    if (8 * j + 8 <= written) {
      out_word(r.out + 8 * j, c & r.grey, r.emph);
    } else {
      for (uint32_t t = 8 * j; t < written && t < 8 * j + 8; t++)
        r.out[t] = uint16_t((c >> 8 * (t - 8 * j) & r.grey & 0xFF) | r.emph);
    }
    if (j + 2 >= r.nw) store8(last + 8 * (j + 2 - r.nw), c);
  }
}

// ppu_batch_pixels for a run of k dots from any dot a (the last dot at most 256); run pixel i reads
// the stream at pixel off + i.
void ppu_batch_pixels_part(uint16_t line, uint16_t a, uint32_t k, const PpuPartStream &ps, uint32_t off) {
  const PpuTileStream &s = ps.t;
  PpuState &p = ppu;
  const uint8_t *lo_s = s.lo, *hi_s = s.hi, *at_s = s.at;
  const uint32_t nw = (k + 7) / 8;  // pixel words of the run
  const uint8_t show_bg = p.show_bg;
  PixelColours &pc = pixel_colours();
  // Sprite layer of the run, lowest unit on top: colour, opaque, behind-background and unit-0 masks.
  uint64_t sc[33], so[33], sb[33], s0[33];
  const bool any_sprite = p.show_spr && sprite_words(k, pc, sc, so, sb, s0);
  // Background layer: colour and opaque mask per stream tile as bytes, the tile after the last zero.
  uint8_t bgc[8 * 35], bgo[8 * 35];
  const uint64_t backdrop_w = pc.bg[0][0];
  uint32_t base = 0;
  if (show_bg) {
    const uint32_t tiles = ps.n;
    uint64_t head_c[2], head_o[2];
    stream_head_words(lo_s, hi_s, s.head_al, s.head_ah, pc, head_c, head_o);
    for (uint32_t m = 0; m < 2; m++) store8(bgc + 8 * m, head_c[m]), store8(bgo + 8 * m, head_o[m]);
    for (uint32_t m = 2; m < tiles; m++) {
      const uint64_t l = spread_mask(lo_s[m]), h = spread_mask(hi_s[m]);
      store8(bgc + 8 * m, pick4(l, h, pc.bg[at_s[m] & 3]));
      store8(bgo + 8 * m, l | h);
    }
    store8(bgc + 8 * tiles, 0), store8(bgo + 8 * tiles, 0);
    base = off;
  } else {
    for (uint32_t j = 0; j < nw; j++) store8(bgc + 8 * j, backdrop_w), store8(bgo + 8 * j, 0);
  }
  const uint32_t x0 = a - 1u;
  if (x0 < 8) {
    // The left eight pixels, each layer shown there only by its own mask bit.
    const uint32_t n = 8 - x0 < k ? 8 - x0 : k;
    if (!p.show_bg8) std::memset(bgc + base, uint8_t(backdrop_w), n), std::memset(bgo + base, 0, n);
    if (!p.show_spr8 && any_sprite) {
      const uint64_t keep = n >= 8 ? 0 : ~((uint64_t(1) << 8 * n) - 1);
      sc[0] &= keep, so[0] &= keep, sb[0] &= keep, s0[0] &= keep;
    }
  }
  const uint8_t grey = p.greyscale ? 0x30 : 0x3F;
  uint16_t e = p.emphasis;
  if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
  const uint16_t emph = uint16_t(e << 6);
  // The colour pipeline writes each pixel three dots after it was composed: the run's first dots
  // write the three pixels it holds (dots 1-3 write nothing), the rest the run's own.
  uint16_t *out = hw_frame_index + (line << 8);
  const uint8_t held[3] = {p.color[2], p.color[1], p.color[0]};
  for (uint32_t u = x0 < 3 ? 3 - x0 : 0; u < 3 && u < k; u++) out[x0 - 3 + u] = uint16_t((held[u] & grey) | emph);
  PartRun r{bgc + base, bgo + base, sc, so, sb, s0, hw_frame_bg + line * 256 + x0, out + x0, bcast8(grey), emph, nw,
             k, x0, any_sprite && p.cur_has_s0 && p.can_s0hit && show_bg, -1};
  uint8_t last[16] = {};
  if (any_sprite)
    part_words<true>(r, last);
  else
    part_words<false>(r, last);
  const int32_t hit = r.hit;
  if (cyc_background_enabled)
    for (uint32_t x = x0 < 3 ? 0 : x0 - 3; x + 3 < x0 + k; x++)
      background_capture_output(line << 8 | x, uint8_t(e), p.greyscale);
  // The pipeline after the run: its last four pixels, the ones held before where the run is shorter.
  const uint32_t end = 16 - (8 * nw - k);  // last[end - 1] is pixel k - 1
  uint8_t pipe[4];
  for (uint32_t m = 0; m < 4; m++) pipe[m] = m < k ? last[end - 1 - m] : held[k + 2 - m];
  p.color[3] = pipe[3];
  p.color[2] = pipe[2];
  p.color[1] = pipe[1];
  p.color[0] = pipe[0];
  s0hit_settle(hit, k);
}
