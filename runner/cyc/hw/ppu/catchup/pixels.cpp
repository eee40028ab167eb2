// Pixel composition of the batched visible line: background and sprite layers as 64-bit words of
// eight pixels, the frame outputs, the colour pipeline and the sprite 0 hit of a run of whole tiles.
// Catch-up only; must match the per-pixel composition exactly. No allocation, no virtual calls.
#include "hw/ppu/catchup/pixel_words.h"

PixelColours ppu_pixel_colours;

// One run's pixel words put together: background colour and opaque mask (from the stream at fine X),
// the sprite layer, frame_bg, the sprite 0 search and the output values. The last word is returned
// unwritten: three of its pixels are still in the colour pipeline.
struct PixelRun {
  const uint8_t *bgc, *bgo;
  const uint8_t *lo, *hi, *at;  // the stream's tiles, for FUSED
  const PixelColours *pc;
  const uint64_t *sc, *so, *sb, *s0;
  uint8_t *frame_bg;
  uint16_t *out;
  uint64_t grey;
  uint16_t emph;
  uint32_t nw, x0;
  bool s0_search;
  int32_t hit;
};

// FUSED (fine X 0, background shown): output word j is stream tile j, so the words from 2 on are
// made from the tiles' bytes here rather than stored and loaded back.
template <bool SPRITES, bool FUSED>
static PPU_INLINE uint64_t pixel_words(PixelRun &r) {
  for (uint32_t j = 0;; j++) {
    uint64_t c, o;
    if (FUSED && j >= 2) {
      const uint64_t l = spread_mask(r.lo[j]), h = spread_mask(r.hi[j]);
      c = pick4(l, h, r.pc->bg[r.at[j] & 3]);
      o = l | h;
    } else {
      c = load8(r.bgc + 8 * j);
      o = load8(r.bgo + 8 * j);
    }
    store8(r.frame_bg + 8 * j, o & 0x0101010101010101ULL);
    if (SPRITES) {
      if (r.s0_search) {
        uint64_t h = r.s0[j] & o;
        if (r.x0 + 8 * j == 248) h &= 0x00FFFFFFFFFFFFFFULL;  // never at x 255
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
    if (j + 1 == r.nw) return c;
    out_word(r.out + 8 * j, c & r.grey, r.emph);
  }
}

// The pixels of a batched visible run (dots a .. a + 8 * ntiles - 1, a - 1 a multiple of 8, the last
// dot at most 256), eight pixels a 64-bit word, leftmost pixel in the lowest byte, all on locals.
void ppu_batch_pixels(uint16_t line, uint16_t a, uint32_t ntiles, const PpuTileStream &s) {
  PpuState &p = ppu;
  const uint32_t k = ntiles * 8;
  const uint8_t *lo_s = s.lo, *hi_s = s.hi, *at_s = s.at;
  const uint32_t nw = ntiles;  // output words of the run
  const uint8_t show_bg = p.show_bg;
  PixelColours &pc = pixel_colours();
  // Sprite layer of the run, lowest unit on top: colour, opaque, behind-background and unit-0 masks.
  uint64_t sc[33], so[33], sb[33], s0[33];
  const bool any_sprite = p.show_spr && sprite_words(k, pc, sc, so, sb, s0);
  // Background layer: colour and opaque mask per stream tile as bytes.
  uint8_t bgc[8 * 34], bgo[8 * 34];
  const bool fused = show_bg && !p.fine_x;
  if (show_bg) {
    uint64_t head_c[2], head_o[2];
    stream_head_words(lo_s, hi_s, s.head_al, s.head_ah, pc, head_c, head_o);
    for (uint32_t m = 0; m < 2; m++) store8(bgc + 8 * m, head_c[m]), store8(bgo + 8 * m, head_o[m]);
    for (uint32_t m = 2; !fused && m < ntiles + 2; m++) {
      const uint64_t l = spread_mask(lo_s[m]), h = spread_mask(hi_s[m]);
      store8(bgc + 8 * m, pick4(l, h, pc.bg[at_s[m] & 3]));
      store8(bgo + 8 * m, l | h);
    }
  }
  const uint32_t x0 = a - 1u;
  const uint64_t backdrop_w = pc.bg[0][0];
  const uint32_t fx = show_bg ? p.fine_x : 0;  // the run's pixel i is stream byte fx + i
  if (!show_bg)
    for (uint32_t j = 0; j < nw; j++) store8(bgc + 8 * j, backdrop_w), store8(bgo + 8 * j, 0);
  if (a == 1) {
    // The left eight pixels, each layer shown there only by its own mask bit.
    if (!p.show_bg8) store8(bgc + fx, backdrop_w), store8(bgo + fx, 0);
    if (!p.show_spr8) sc[0] = so[0] = sb[0] = s0[0] = 0;
  }
  const uint8_t grey = p.greyscale ? 0x30 : 0x3F;
  uint16_t e = p.emphasis;
  if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
  const uint16_t emph = uint16_t(e << 6);
  // The colour pipeline writes each pixel three dots after it was composed.
  // Dots 1-3 write nothing; pixel x leaves at dot x + 4.
  uint16_t *out = hw_frame_index + (line << 8);
  if (a > 1) {
    out[x0 - 3] = uint16_t((p.color[2] & grey) | emph);
    out[x0 - 2] = uint16_t((p.color[1] & grey) | emph);
    out[x0 - 1] = uint16_t((p.color[0] & grey) | emph);
    for (uint32_t x = x0 - 3; x < x0; x++) background_capture_output(line << 8 | x, uint8_t(e), p.greyscale);
  }
  PixelRun r{bgc + fx,
             bgo + fx,
             lo_s,
             hi_s,
             at_s,
             &pc,
             sc,
             so,
             sb,
             s0,
             hw_frame_bg + line * 256 + x0,
             out + x0,
             bcast8(grey),
             emph,
             nw,
             x0,
             any_sprite && p.cur_has_s0 && p.can_s0hit && show_bg,
             -1};
  uint64_t last;
  if (fused)
    last = any_sprite ? pixel_words<true, true>(r) : pixel_words<false, true>(r);
  else
    last = any_sprite ? pixel_words<true, false>(r) : pixel_words<false, false>(r);
  const int32_t hit = r.hit;
  for (uint32_t t = 0; t < 5; t++) out[x0 + 8 * (nw - 1) + t] = uint16_t((last >> 8 * t & grey) | emph);
  for (uint32_t i = 3; i < k; i++) background_capture_output(line << 8 | (x0 + i - 3), uint8_t(e), p.greyscale);
  p.color[0] = uint8_t(last >> 56);
  p.color[1] = uint8_t(last >> 48);
  p.color[2] = uint8_t(last >> 40);
  p.color[3] = uint8_t(last >> 32);
  s0hit_settle(hit, k);
}
