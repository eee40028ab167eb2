// Sprite evaluation over a run of dots for the batched visible line: secondary OAM cleared and
// OAM entries walked many at once, leaving what the per-dot evaluation steps would leave.
// Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "hw/ppu/steps.h"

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

// A run's evaluation on locals: the fields of the record the per-dot steps work on, stored once at
// the end of the run.
struct EvalRun {
  uint32_t o2, n;             // secondary OAM index, OAM address
  uint16_t dot, b;            // the odd dot of the next pair, the run's last dot
  uint16_t row, height, line_cmp;
  uint8_t full, buffer, latch, tick, wrapped, nine, corrupt, overflow, has_s0;
  uint8_t bus;                // the OAM data bus after the last dot: buffer, or secondary OAM read
  uint8_t before_last;        // overflow as it stood before dot b
  uint8_t scan_lo, scan_span;  // in range: scan_lo <= Y <= scan_lo + scan_span
  uint8_t scan_none;           // no Y byte is in range (a PAL refresh line past its first lines)
  uint8_t instant;
};

// Dots a..min(b, 64): one 0xFF store per pair, the index stepping until secondary OAM is full, then
// resting on 0; the reset after dot 64.
static PPU_INLINE void eval_run_clear(EvalRun &r) {
  PpuState &p = ppu;
  const uint16_t end = r.b < 64 ? r.b : 64;
  uint32_t pairs = uint32_t(end - r.dot + 1) / 2;
  r.dot = uint16_t(r.dot + 2 * pairs);
  if (!r.full) {
    const uint32_t w = pairs < 32 - r.o2 ? pairs : 32 - r.o2;
    std::memset(p.oam2 + r.o2, 0xFF, w);
    r.o2 += w;
    pairs -= w;
    if (r.o2 == 32) {
      r.o2 = 0;
      r.full = 1;
    }
  }
  if (pairs) p.oam2[r.o2] = 0xFF;
  p.oam_buffer_in = p.oam_buffer = p.oam_latch = 0xFF;
  if (end == 64) {
    r.o2 = 0;
    r.full = 0;
  }
}

static PPU_INLINE void eval_run_load(EvalRun &r, uint16_t line, bool pal_refresh) {
  const PpuState &p = ppu;
  r.n = p.oam_addr;
  r.buffer = p.oam_buffer_in;
  r.tick = p.eval_tick;
  r.wrapped = p.eval_wrapped;
  r.nine = p.eval_nine;
  r.corrupt = p.eval_odd_corrupt;
  r.overflow = p.overflow;
  r.has_s0 = p.next_has_s0;
  r.row = p.sprite_row;
  r.height = p.sprite16 ? 16 : 8;
  r.line_cmp = pal_refresh ? line : uint16_t(line & 0xFF);
  // In range: line - Y < height, that is scan_lo <= Y <= scan_lo + scan_span with no wrap at 256.
  // A refresh line compares its whole number: only its first lines can find a tall sprite.
  const uint32_t lo = r.line_cmp + 1u >= r.height ? r.line_cmp + 1u - r.height : 0u;
  const uint32_t hi = pal_refresh ? 255u : r.line_cmp;
  r.scan_none = pal_refresh && lo > hi;
  r.scan_lo = uint8_t(r.scan_none ? 0 : lo);
  r.scan_span = uint8_t(r.scan_none ? 0 : hi - lo);
  r.latch = p.oam_latch;
  r.bus = p.oam_buffer_in;
}

static PPU_INLINE void eval_run_store(const EvalRun &r) {
  PpuState &p = ppu;
  p.oam_addr = uint8_t(r.n);
  p.oam_buffer_in = p.oam_buffer = r.bus;
  p.oam_latch = r.latch;
  p.eval_tick = r.tick;
  p.eval_wrapped = r.wrapped;
  p.eval_nine = r.nine;
  p.eval_odd_corrupt = r.corrupt;
  p.overflow = r.overflow;
  p.next_has_s0 = r.has_s0;
  p.sprite_row = r.row;
}

// Once the address has wrapped or nine sprites were found, the rest of the line only walks the
// address a whole entry at a time: closed form.
static PPU_INLINE void eval_run_walk_rest(EvalRun &r) {
  const PpuState &p = ppu;
  const uint32_t k = uint32_t(r.b - r.dot) / 2 + 1, base = r.n & 0xFC;
  if (base + 4 * k > 255) r.wrapped = 1;
  if (r.instant) r.buffer = p.oam[k == 1 ? r.n : (base + 4 * (k - 1)) & 0xFC];
  r.latch = r.buffer;
  r.bus = r.instant ? p.oam2[r.o2] : r.buffer;
  r.before_last = r.overflow;
  r.n = (base + 4 * k) & 0xFC;
}

// Entries out of range: each would read its Y byte, copy it into the same secondary OAM byte and
// step the address to the next entry. Found sixteen at a time, or, when OAM is not read, all at once,
// as every entry then compares the byte the buffer holds. True when the pair loop moves straight on.
template <bool PAL_REFRESH>
static PPU_INLINE bool eval_run_skip_out_of_range(EvalRun &r) {
  PpuState &p = ppu;
  const uint32_t avail = uint32_t(r.b - r.dot + 1) / 2;
  uint32_t k = 0;
  if (!r.instant) {
    if (uint16_t(r.line_cmp - r.buffer) >= r.height) k = 64 - (r.n >> 2) < avail ? 64 - (r.n >> 2) : avail;
  } else if (uint16_t(r.line_cmp - p.oam[r.n]) >= r.height) {
    k = 1;  // the first entry may sit off a multiple of four; the step realigns the address
    uint32_t e = (r.n >> 2) + 1;
    while (k < avail && e < 64) {
      const uint32_t left = 16 - (e & 15);
      const uint32_t m =
          (PAL_REFRESH && r.scan_none) ? 0
                                       : oam_entries_in_range16(p.oam + (e & 0x30) * 4, r.scan_lo, r.scan_span) >> (e & 15);
      uint32_t run = m ? uint32_t(__builtin_ctz(m)) : left;
      if (run > avail - k) run = avail - k;
      k += run;
      e += run;
      if (run < left) break;
    }
  }
  if (!k) return false;
  const uint32_t next = (r.n & 0xFC) + 4 * k;
  const uint8_t value = r.instant ? p.oam[k == 1 ? r.n : next - 4] : r.buffer;
  if (r.dot == 65) r.has_s0 = 0;
  r.dot = uint16_t(r.dot + 2 * k);
  if (r.dot > r.b) r.before_last = r.overflow;
  r.row = uint16_t(r.line_cmp - value);
  r.latch = r.buffer = r.bus = value;
  p.oam2[r.o2] = value;
  r.n = uint8_t(next);
  if (next > 255) r.wrapped = 1;
  if (r.dot > r.b || r.wrapped) {
    r.dot = uint16_t(r.dot - 2);  // the loop step moves on
    return true;
  }
  return false;
}

// An entry in range with its four pairs inside the run, secondary OAM not filling up before the last
// byte and the address not passing 255 before it: copied whole. False when that does not hold.
static PPU_INLINE bool eval_run_copy_in_range(EvalRun &r) {
  PpuState &p = ppu;
  if (!(r.instant && r.dot + 7 <= r.b && r.n <= 252 && r.o2 <= 28)) return false;
  const uint8_t *e = p.oam + r.n;
  std::memcpy(p.oam2 + r.o2, e, 4);
  if (r.dot == 65) r.has_s0 = 1;
  r.dot = uint16_t(r.dot + 8);
  if (r.dot > r.b) r.before_last = r.overflow;
  r.row = uint16_t(r.line_cmp - e[0]);
  r.latch = r.buffer = r.bus = e[3];
  const uint32_t next = uint16_t(r.line_cmp - e[3]) < r.height ? r.n + 4 : (r.n + 4) & 0x1FC;
  r.o2 += 4;
  if (r.o2 == 32) {
    r.o2 = 0;
    r.full = 1;
  }
  r.n = uint8_t(next);
  if (next > 255) r.wrapped = 1;
  r.dot = uint16_t(r.dot - 2);
  return true;
}

// One pair as the per-dot steps make it: the OAM read of the odd dot, the evaluation step (eval_even)
// of the even one on the byte read.
static PPU_INLINE void eval_run_pair(EvalRun &r) {
  PpuState &p = ppu;
  if (r.instant) r.buffer = p.oam[r.n];
  const uint16_t even = uint16_t(r.dot + 1);
  if (even == r.b) r.before_last = r.overflow;
  r.latch = r.buffer;
  r.bus = (r.instant && (r.full | r.wrapped)) ? p.oam2[r.o2] : r.buffer;
  const uint8_t value = r.buffer;
  uint32_t next;
  if (r.wrapped || (r.nine && r.tick == 0)) {
    next = (r.n + 4) & 0x1FC;
  } else if (r.tick == 0) {
    if (!r.full) p.oam2[r.o2] = value;
    r.row = uint16_t(r.line_cmp - value);
    if (r.row < r.height) {
      if (!r.full) {
        next = r.n + 1;
        oam2_index_step(r.o2, r.full);
        r.tick = 1;
        if (even == 66) r.has_s0 = 1;
      } else {
        r.overflow = 1;
        r.nine = 1;
        r.tick = 1;
        next = r.n + 1;
      }
    } else {
      if (even == 66) r.has_s0 = 0;
      if (!r.full)
        next = (r.n + 4) & 0x1FC;
      else
        next = (r.n & 3) == 3 ? r.n + 1 : r.n + 5;
    }
  } else {
    if (!r.full) p.oam2[r.o2] = value;
    if (r.tick < 3) {
      next = r.n + 1;
      r.tick++;
    } else {
      const bool in_range = uint16_t(r.line_cmp - value) < r.height;
      if (!r.full)
        next = in_range ? r.n + 1 : (r.n + 1) & 0x1FC;
      else
        next = in_range ? r.n + 4 : (r.n + 1) & 0x1FC;
      r.tick = 0;
    }
    oam2_index_step(r.o2, r.full);
  }
  if (r.corrupt) {
    r.corrupt = 0;
  } else {
    if (next > 255) r.wrapped = 1;
    r.n = uint8_t(next);
  }
}

// The sprite side of dots a..b (a odd, b even, b <= 256) in pairs of an odd dot (OAM read)
// and an even one (secondary OAM clear or evaluation step), with the secondary OAM reset after dots
// 64 and 256. Needs no secondary OAM reset under way. Returns overflow as it stood before dot b.
// PAL_REFRESH: a PAL OAM refresh line (OAM read, the range test against the whole line number).
template <bool PAL_REFRESH>
static PPU_INLINE uint8_t sprite_side(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  EvalRun r;
  r.o2 = p.oam2_addr;
  r.full = p.oam2_full;
  r.before_last = p.overflow;
  r.dot = a;
  r.b = b;
  r.instant = instant;
  if (r.dot <= 64) eval_run_clear(r);
  if (r.dot <= b) {
    if (r.dot == 65) {
      p.eval_odd_corrupt = 0;
      p.eval_wrapped = 0;
      p.eval_nine = 0;
    }
    eval_run_load(r, line, PAL_REFRESH);
    for (; r.dot <= b; r.dot = uint16_t(r.dot + 2)) {
      if ((r.wrapped | (r.nine && !r.tick)) && !r.corrupt) {
        eval_run_walk_rest(r);
        break;
      }
      if (!r.tick && !r.full && !r.corrupt && !r.wrapped && !r.nine) {
        if (eval_run_skip_out_of_range<PAL_REFRESH>(r) || eval_run_copy_in_range(r)) continue;
      }
      eval_run_pair(r);
    }
    eval_run_store(r);
    if (b == 256) {
      r.o2 = 0;
      r.full = 0;
    }
  }
  p.oam2_addr = uint8_t(r.o2);
  p.oam2_full = r.full;
  return r.before_last;
}

// One entry for each caller, so that each is inlined into it (kept apart from the identical one).
uint8_t ppu_batch_sprite_side(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  return sprite_side<false>(line, a, b, instant);
}

[[gnu::no_icf]] uint8_t ppu_part_sprite_side(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  return sprite_side<false>(line, a, b, instant);
}

uint8_t ppu_refresh_sprite_side(uint16_t line, uint16_t a, uint16_t b) { return sprite_side<true>(line, a, b, 1); }
