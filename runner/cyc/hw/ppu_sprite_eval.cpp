// Sprite evaluation over a run of dots for the batched visible line: secondary OAM cleared and
// OAM entries walked many at once, leaving what the per-dot evaluation steps would leave.
// Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "hw/ppu_steps.h"

// Bit i set when OAM entry i of the sixteen at e (e a multiple of 64 bytes) has its Y byte in
// lo..lo + span (a range that does not wrap at 256).
static inline uint32_t oam_entries_in_range16(const uint8_t *e, uint8_t lo, uint8_t span) {
#if defined(__SSE2__)
  const __m128i y_byte = _mm_set1_epi32(0xFF);
  const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e)), y_byte);
  const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e + 16)), y_byte);
  const __m128i c = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e + 32)), y_byte);
  const __m128i d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e + 48)), y_byte);
  const __m128i y = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
  const __m128i off = _mm_sub_epi8(y, _mm_set1_epi8(char(lo)));
  const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(off, _mm_set1_epi8(char(span))), off);
  return uint32_t(_mm_movemask_epi8(in));
#else
  uint32_t m = 0;
  for (int i = 0; i < 16; i++) m |= uint32_t(uint8_t(e[i * 4] - lo) <= span) << i;
  return m;
#endif
}

// The sprite side of dots a..b (a odd, b even, b <= 256) in pairs of an odd dot (OAM read)
// and an even one (secondary OAM clear or evaluation step), with the secondary OAM reset after dots
// 64 and 256. Needs no secondary OAM reset under way. Returns overflow as it stood before dot b.
uint8_t ppu_batch_sprite_side(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  uint32_t o2 = p.oam2_addr;
  uint8_t full = p.oam2_full;
  uint8_t before_last = p.overflow;
  uint16_t dot = a;
  if (dot <= 64) {
    const uint16_t end = b < 64 ? b : 64;
    // One 0xFF store per pair, the index stepping until secondary OAM is full, then resting on 0.
    uint32_t pairs = uint32_t(end - dot + 1) / 2;
    dot = uint16_t(dot + 2 * pairs);
    if (!full) {
      const uint32_t w = pairs < 32 - o2 ? pairs : 32 - o2;
      std::memset(p.oam2 + o2, 0xFF, w);
      o2 += w;
      pairs -= w;
      if (o2 == 32) {
        o2 = 0;
        full = 1;
      }
    }
    if (pairs) p.oam2[o2] = 0xFF;
    p.oam_buffer_in = p.oam_buffer = p.oam_latch = 0xFF;
    if (end == 64) {
      o2 = 0;
      full = 0;
    }
  }
  if (dot <= b) {
    if (dot == 65) {
      p.eval_odd_corrupt = 0;
      p.eval_wrapped = 0;
      p.eval_nine = 0;
    }
    uint32_t n = p.oam_addr;
    uint8_t buffer = p.oam_buffer_in;
    uint8_t tick = p.eval_tick, wrapped = p.eval_wrapped, nine = p.eval_nine, corrupt = p.eval_odd_corrupt;
    uint8_t overflow = p.overflow, has_s0 = p.next_has_s0;
    uint16_t row = p.sprite_row;
    const uint16_t height = p.sprite16 ? 16 : 8;
    const uint16_t line_cmp = uint16_t(line & 0xFF);
    // In range: line - Y < height, that is scan_lo <= Y <= scan_lo + scan_span with no wrap at 256.
    const uint8_t scan_lo = uint8_t(line_cmp + 1 >= height ? line_cmp + 1 - height : 0);
    const uint8_t scan_span = uint8_t(line_cmp - scan_lo);
    uint8_t latch = p.oam_latch;
    for (; dot <= b; dot = uint16_t(dot + 2)) {
      if ((wrapped | nine) && !corrupt) {
        // The rest of the line only walks the address a whole entry at a time: closed form.
        const uint32_t r = uint32_t(b - dot) / 2 + 1, base = n & 0xFC;
        if (base + 4 * r > 255) wrapped = 1;
        if (instant) buffer = p.oam[r == 1 ? n : (base + 4 * (r - 1)) & 0xFC];
        latch = buffer;
        before_last = overflow;
        n = (base + 4 * r) & 0xFC;
        break;
      }
      if (!tick && !full && !corrupt && !wrapped && !nine) {
        // Entries out of range: each would read its Y byte, copy it into the same secondary OAM byte
        // and step the address to the next entry. Found sixteen at a time, or, when OAM is not read,
        // all at once, as every entry then compares the byte the buffer holds.
        const uint32_t avail = uint32_t(b - dot + 1) / 2;
        uint32_t r = 0;
        if (!instant) {
          if (uint16_t(line_cmp - buffer) >= height) r = 64 - (n >> 2) < avail ? 64 - (n >> 2) : avail;
        } else if (uint16_t(line_cmp - p.oam[n]) >= height) {
          r = 1;  // the first entry may sit off a multiple of four; the step realigns the address
          uint32_t e = (n >> 2) + 1;
          while (r < avail && e < 64) {
            const uint32_t left = 16 - (e & 15);
            const uint32_t m = oam_entries_in_range16(p.oam + (e & 0x30) * 4, scan_lo, scan_span) >> (e & 15);
            uint32_t run = m ? uint32_t(__builtin_ctz(m)) : left;
            if (run > avail - r) run = avail - r;
            r += run;
            e += run;
            if (run < left) break;
          }
        }
        if (r) {
          const uint32_t next = (n & 0xFC) + 4 * r;
          const uint8_t value = instant ? p.oam[r == 1 ? n : next - 4] : buffer;
          if (dot == 65) has_s0 = 0;
          dot = uint16_t(dot + 2 * r);
          if (dot > b) before_last = overflow;
          row = uint16_t(line_cmp - value);
          latch = buffer = value;
          p.oam2[o2] = value;
          n = uint8_t(next);
          if (next > 255) wrapped = 1;
          if (dot > b || wrapped) {
            dot = uint16_t(dot - 2);  // the loop step moves on
            continue;
          }
        }
        if (instant && dot + 7 <= b && n <= 252 && o2 <= 28) {
          // An entry in range with its four pairs inside the run, secondary OAM not filling up
          // before the last byte and the address not passing 255 before it: copied whole.
          const uint8_t *e = p.oam + n;
          std::memcpy(p.oam2 + o2, e, 4);
          if (dot == 65) has_s0 = 1;
          dot = uint16_t(dot + 8);
          if (dot > b) before_last = overflow;
          row = uint16_t(line_cmp - e[0]);
          latch = buffer = e[3];
          const uint32_t next = uint16_t(line_cmp - e[3]) < height ? n + 4 : (n + 4) & 0x1FC;
          o2 += 4;
          if (o2 == 32) {
            o2 = 0;
            full = 1;
          }
          n = uint8_t(next);
          if (next > 255) wrapped = 1;
          dot = uint16_t(dot - 2);
          continue;
        }
      }
      // Odd dot: the OAM read.
      if (instant) buffer = p.oam[n];
      // Even dot: the evaluation step on the byte read.
      const uint16_t even = uint16_t(dot + 1);
      if (even == b) before_last = overflow;
      latch = buffer;
      const uint8_t value = buffer;
      uint32_t next;
      if (wrapped || nine) {
        next = (n + 4) & 0x1FC;
      } else if (tick == 0) {
        if (!full) p.oam2[o2] = value;
        row = uint16_t(line_cmp - value);
        if (row < height) {
          if (!full) {
            next = n + 1;
            oam2_index_step(o2, full);
            tick = 1;
            if (even == 66) has_s0 = 1;
          } else {
            overflow = 1;
            nine = 1;
            next = n + 1;
          }
        } else {
          if (even == 66) has_s0 = 0;
          if (!full)
            next = (n + 4) & 0x1FC;
          else
            next = (n & 3) == 3 ? n + 1 : n + 5;
        }
      } else {
        if (!full) p.oam2[o2] = value;
        if (tick < 3) {
          next = n + 1;
          tick++;
        } else {
          const bool in_range = uint16_t(line_cmp - value) < height;
          if (!full)
            next = in_range ? n + 1 : (n + 1) & 0x1FC;
          else
            next = in_range ? n + 4 : (n + 1) & 0x1FC;
          tick = 0;
        }
        oam2_index_step(o2, full);
      }
      if (corrupt) {
        corrupt = 0;
      } else {
        if (next > 255) wrapped = 1;
        n = uint8_t(next);
      }
    }
    p.oam_addr = uint8_t(n);
    p.oam_buffer_in = p.oam_buffer = buffer;
    p.oam_latch = latch;
    p.eval_tick = tick;
    p.eval_wrapped = wrapped;
    p.eval_nine = nine;
    p.eval_odd_corrupt = corrupt;
    p.overflow = overflow;
    p.next_has_s0 = has_s0;
    p.sprite_row = row;
    if (b == 256) {
      o2 = 0;
      full = 0;
    }
  }
  p.oam2_addr = uint8_t(o2);
  p.oam2_full = full;
  return before_last;
}
