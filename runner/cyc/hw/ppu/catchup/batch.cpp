// The batched catch-up roads: whole tiles, sprite slots, prefetch tiles and line tails of the visible
// and pre-render lines run as one piece each, with the board calls in dot order.
// Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
#include "hw/boards/mmc5/mmc5_ppu.h"
#include "hw/ppu/steps.h"

// ---- Whole-tile runs of a visible line ----------------------------------------------------------
// Inside dots 1..256 of a visible line on the steady road, the sprite side (OAM clear and evaluation),
// the background fetches and the pixel side never read what the others write. With the VBlank and
// sprite 0 pipelines settled and no address watcher or light gun, each side runs on its own over the
// whole run, in dot order, and the pipelines are settled in closed form at the end.

// ---- Fetches of a run ---------------------------------------------------------------------------

// Nametable RAM A10 for a run of fetches: the board's answer when it decides, else a mask and a shift
// of the address fixed by the mirroring for the whole run.
struct NtMap {
  uint8_t by_board, shift;
  uint16_t mask, fixed;
};

static inline NtMap nt_map() {
  NtMap m{0, 0, 0, 0};
  switch (ppu_nt_mode) {
    case NT_BY_BOARD: m.by_board = 1; break;
    case NT_FOUR_SCREEN: m.mask = 0xC00; break;
    default:
      switch (hw_cart.mirroring & 3) {
        case 0: m.shift = 1; m.mask = 0x400; break;
        case 1: m.mask = 0x400; break;
        case 2: break;
        default: m.fixed = 0x400; break;
      }
  }
  return m;
}

// The loaded board follows no PPU read: no read-strobe or name-table hook. The batched roads then
// leave the calls out at compile time (Q): the hooks' flag byte, reloaded after every byte store the
// compiler cannot tell apart from it, costs more than the fetches themselves.
static inline bool board_reads_quiet() {
  return !(hw_board_hooks & (HW_HOOK_MMC5 | HW_HOOK_PPU_RD | HW_HOOK_NT));
}

// The name-table and attribute reads of the fetch dots, as ppu_vram_fetch makes them for a 0x2xxx bus.
// M5: on the MMC5 board, where ppu_batch_mmc5_plain has found every read of the run plain (the board's
// rules then run inline, and its read-strobe calls are left out: each examination sets what they clear).
template <bool M5, bool Q = false>
static PPU_INLINE uint8_t batch_nt_fetch(const NtMap &m) {
  PpuState &p = ppu;
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  uint8_t value = uint8_t(p.vbus);
  if (M5) {
    mmc5_examine_plain(a);
    value = mmc5_nt_value(a);
  } else if (Q || !hw_cart_nt_read(a, p.rd, &value)) {
    const uint32_t bank = m.by_board ? (hw_cart_nt_a10(a) & 0x400) : (((a >> m.shift) & m.mask) | m.fixed);
    value = p.ciram[(a & 0x3FF) | bank];
  }
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
  return value;
}

// The two dots of a fetch on the batched roads, with the board calls of the single road: the address
// dot puts the address out and latches its low byte, the read dot reads a name-table byte (high byte
// from v, low byte from the latch) or a pattern byte.
template <bool M5, bool Q = false>
static PPU_INLINE void batch_address_dot(uint16_t address) {
  PpuState &p = ppu;
  if (!M5 && !Q) hw_cart_ppu_rd(0);
  p.rd = 0;
  p.vbus = address;
  p.octal_latch = uint8_t(address);
}

template <bool M5, bool Q = false>
static PPU_INLINE uint8_t batch_nt_read_dot(const NtMap &m) {
  PpuState &p = ppu;
  if (!M5 && !Q) hw_cart_ppu_rd(1);
  p.rd = 1;
  p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
  return batch_nt_fetch<M5, Q>(m);
}

template <bool M5, bool Q = false>
static PPU_INLINE uint8_t batch_pattern_read_dot() {
  PpuState &p = ppu;
  p.rd = 1;
  if (!M5) {
    if (!Q) hw_cart_ppu_rd(1);
    return vram_fetch_inline();
  }
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  mmc5_examine_plain(a);
  const uint8_t value = hw_cart.chr_mem[mmc5_chr_index_now(a)];
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
  return value;
}

// The eight fetch dots of a background tile (its start dot odd, outside 257..320) with the board
// calls in dot order, then the shifters after their eight shifts and the reload.
template <bool M5 = false>
static PPU_INLINE void batch_fetch_tile(const NtMap &m) {
  PpuState &p = ppu;
  batch_address_dot<M5>(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot<M5>(m);
  p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);
  batch_address_dot<M5>(uint16_t(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 7)));
  if (!M5) hw_cart_ppu_rd(1);
  p.rd = 1;
  batch_nt_fetch<M5>(m);
  const uint32_t shift = ((p.v & 0x40) ? 4u : 0u) | ((p.v & 2) ? 2u : 0u);
  p.attribute = uint8_t(p.fetch_data >> shift & 3);
  p.par_chr = bg_pattern_address();
  batch_address_dot<M5>(p.par_chr);
  p.lo_plane = batch_pattern_read_dot<M5>();
  p.par_chr |= 8;
  batch_address_dot<M5>(p.par_chr);
  p.hi_plane = batch_pattern_read_dot<M5>();
  p.attr_lo = uint16_t(p.attr_lo << 8 | ((p.attr_latch & 1) ? 0xFF : 0));
  p.attr_hi = uint16_t(p.attr_hi << 8 | ((p.attr_latch & 2) ? 0xFF : 0));
  p.bg_lo = uint16_t(p.bg_lo << 8 | p.lo_plane);
  p.bg_hi = uint16_t(p.bg_hi << 8 | p.hi_plane);
  p.attr_latch = p.attribute;
  coarse_x_increment();
}

// How the tile runs read pattern bytes: straight from CHR memory (no board call, no CIRAM slot) with
// the index wrapped by a mask, when the board and the mirroring allow it for the whole run.
struct PlainChr {
  const uint8_t *mem;
  uint32_t wrap;  // index mask; 0 when the run must take the general fetches
};

static inline PlainChr plain_chr(const NtMap &m) {
  const HwCart &c = hw_cart;
  PlainChr r{c.chr_mem, 0};
  if (m.by_board || !c.chr_plain || c.chr_ciram_mask || !c.chr_mem) return r;
  if (!(c.chr_is_ram && c.chr_size))
    r.wrap = ~0u;
  else if ((c.chr_size & (c.chr_size - 1)) == 0)
    r.wrap = c.chr_size - 1;
  return r;
}

// batch_fetch_tile for ntiles tiles with the board calls in dot order, the name-table row, the
// attribute row and the pattern-table slots resolved once per horizontal name table and the pattern
// bytes read straight from CHR memory; the shifters are not run tile by tile but set from the last
// tiles at the end. The planes and attribute (0-3) of tile j go to lo[j], hi[j], at[j]; ntiles >= 1.
template <bool Q>
static PPU_INLINE void fetch_run_plain(const NtMap &m, const PlainChr &chr, uint32_t ntiles, uint8_t *lo,
                                       uint8_t *hi, uint8_t *at) {
  PpuState &p = ppu;
  const uint8_t *mem = chr.mem;
  const uint32_t wrap = chr.wrap;
  const uint32_t *toff = hw_cart.chr_off + (p.bg_table & 1) * 4;  // the slots of the background table
  const uint32_t fine_y = p.v >> 12 & 7;
  uint32_t v = p.v;
  uint8_t tile = 0;
  for (uint32_t j = 0; j < ntiles;) {
    // One horizontal name table: coarse X runs up to 31, then the next table's column 0 follows.
    const uint32_t bank = (((v & 0xC00) >> m.shift) & m.mask) | m.fixed;
    const uint8_t *row = p.ciram + bank + (v & 0x3E0);
    const uint8_t *attr_row = p.ciram + bank + 0x3C0 + ((v >> 4) & 0x38);
    const uint32_t attr_y = (v & 0x40) ? 4u : 0u;
    const uint32_t high = 0x2000 | (v & 0xFE0), attr_high = 0x23C0 | (v & 0xC00) | ((v >> 4) & 0x38);
    uint32_t cx = v & 31;
    const uint32_t end = j + (32 - cx < ntiles - j ? 32 - cx : ntiles - j);
    for (; j < end; j++, cx++) {
      uint8_t attr;
      if (Q) {
        tile = row[cx];
        attr = attr_row[cx >> 2];
      } else {
        hw_cart_ppu_rd(0);
        hw_cart_ppu_rd(1);
        const uint16_t na = uint16_t(high | cx);
        tile = uint8_t(na);
        if (!hw_cart_nt_read(na, 1, &tile)) tile = row[cx];
        hw_cart_ppu_rd(0);
        hw_cart_ppu_rd(1);
        const uint16_t aa = uint16_t(attr_high | cx >> 2);
        attr = uint8_t(aa);
        if (!hw_cart_nt_read(aa, 1, &attr)) attr = attr_row[cx >> 2];
        hw_cart_ppu_rd(0);
        hw_cart_ppu_rd(1);
      }
      at[j] = uint8_t(attr >> (attr_y | (cx & 2)) & 3);
      const uint32_t i = toff[tile >> 6] | (uint32_t(tile) << 4 & 0x3F0) | fine_y;
      lo[j] = mem[i & wrap];
      if (!Q) {
        hw_cart_ppu_rd(0);
        hw_cart_ppu_rd(1);
      }
      hi[j] = mem[(i | 8) & wrap];
    }
    v = cx == 32 ? (v & ~31u) ^ 0x400 : (v & ~31u) | cx;
  }
  ppu_batch_run_settle(ntiles, tile, v, lo, hi, at);
}

static PPU_INLINE void batch_fetch_run_plain(const NtMap &m, const PlainChr &chr, uint32_t ntiles, uint8_t *lo,
                                             uint8_t *hi, uint8_t *at) {
  if (board_reads_quiet())
    fetch_run_plain<true>(m, chr, ntiles, lo, hi, at);
  else
    fetch_run_plain<false>(m, chr, ntiles, lo, hi, at);
}

void ppu_batch_run_settle(uint32_t n, uint8_t tile, uint32_t v, const uint8_t *lo, const uint8_t *hi,
                          const uint8_t *at) {
  PpuState &p = ppu;
  const uint32_t par = ((uint32_t(p.bg_table) << 12 | uint32_t(tile) << 4 | (v >> 12 & 7)) & 0x1FF7) | 8;
  // The shifters hold the last two tiles; the attribute ones took the latch, one tile behind.
  const uint8_t lo_before = n >= 2 ? lo[n - 2] : uint8_t(p.bg_lo), hi_before = n >= 2 ? hi[n - 2] : uint8_t(p.bg_hi);
  const uint8_t latch_last = n >= 2 ? at[n - 2] : p.attr_latch;
  uint8_t al_before = uint8_t(p.attr_lo), ah_before = uint8_t(p.attr_hi);
  if (n >= 2) {
    const uint8_t latch_before = n >= 3 ? at[n - 3] : p.attr_latch;
    al_before = (latch_before & 1) ? 0xFF : 0;
    ah_before = (latch_before & 2) ? 0xFF : 0;
  }
  p.attr_lo = uint16_t(al_before << 8 | ((latch_last & 1) ? 0xFF : 0));
  p.attr_hi = uint16_t(ah_before << 8 | ((latch_last & 2) ? 0xFF : 0));
  p.bg_lo = uint16_t(lo_before << 8 | lo[n - 1]);
  p.bg_hi = uint16_t(hi_before << 8 | hi[n - 1]);
  p.v = uint16_t(v);
  p.par_chr = uint16_t(par);
  p.vbus = uint16_t((par & 0xFF00) | hi[n - 1]);
  p.octal_latch = uint8_t(par);
  p.fetch_data = hi[n - 1];
  p.rd = 1;
  p.attr_latch = p.attribute = at[n - 1];
  p.lo_plane = lo[n - 1];
  p.hi_plane = hi[n - 1];
}

// k dots of the sprite units on a fetching line: each X counter counts down, then its pattern
// bits shift out, one step a dot.
static inline void sprite_units_run(uint32_t k) {
  PpuState &p = ppu;
  if (!(load8(p.spr_lo) | load8(p.spr_hi))) {
    // Nothing to shift out: the counters count down to 0, eight at once.
    const uint64_t x = load8(p.spr_x);
    if (x) store8(p.spr_x, sub_bytes_saturated(x, k));
    return;
  }
  for (int u = 0; u < 8; u++) {
    const uint32_t x = p.spr_x[u];
    if (x >= k) {
      p.spr_x[u] = uint8_t(x - k);
    } else {
      const uint32_t n = k - x;
      p.spr_lo[u] = n >= 8 ? 0 : uint8_t(p.spr_lo[u] << n);
      p.spr_hi[u] = n >= 8 ? 0 : uint8_t(p.spr_hi[u] << n);
      p.spr_x[u] = 0;
    }
  }
}

// The end of a batched run of k fetching dots whose last dot is `last`: the bus strobes and latches
// every such dot leaves alike, the latch decay clock and the position.
static inline void batch_run_end(uint32_t k, uint16_t last) {
  PpuState &p = ppu;
  p.ale = 0;
  p.wr = 0;
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.copy_v = 0;
  if (p.io_bus) p.io_decay_clock += k;
  p.dot = last;
}

// ntiles background tiles fetched on the batched roads where nothing keeps their bytes for pixels
// (the prefetch tiles, the pre-render line): only the record and the board calls move.
template <bool M5 = false>
static void batch_fetch_tiles_unkept(const NtMap &m, const PlainChr &chr, uint32_t ntiles) {
  if (M5) {
    for (uint32_t j = 0; j < ntiles; j++) batch_fetch_tile<true>(m);
  } else if (chr.wrap) {
    uint8_t lo[32], hi[32], at[32];
    batch_fetch_run_plain(m, chr, ntiles, lo, hi, at);
  } else {
    for (uint32_t j = 0; j < ntiles; j++) batch_fetch_tile(m);
  }
}

// A prefetch tile of a visible line (dots 321..328 or 329..336) with the pipelines settled and no
// secondary OAM reset under way: only the fetches, the OAM buffer and the clocks move.
void ppu_batch_prefetch_tile(uint16_t d) {
  PpuState &p = ppu;
  const NtMap m = nt_map();
  batch_fetch_tiles_unkept(m, plain_chr(m), 1);
  p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
  p.color[3] = p.color[2] = p.color[1] = p.color[0];  // eight shifts of a pipeline nothing feeds
  batch_run_end(8, uint16_t(d + 7));
}

// ---- The visible run ----------------------------------------------------------------------------

// The sprite side of a batched visible run: dot by dot while a secondary OAM reset is under way, else
// as one run. Returns overflow as it stood before the run's last dot.
static uint8_t batch_visible_sprites(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  if (!p.oam2_reset) return ppu_batch_sprite_side(line, a, b, instant);
  uint8_t overflow_before_last = 0;
  for (uint16_t dot = a; dot <= b; dot++) {
    if (dot == b) overflow_before_last = p.overflow;
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset > 1) p.oam2_reset--;
    steady_sprite_work<false>(line, dot, instant);
    oam2_reset_half();
    p.oam_buffer = p.oam_buffer_in;
  }
  return overflow_before_last;
}

// The background side of a batched visible run, tile by tile, into the streams its pixels read.
static void batch_visible_fetches(uint32_t ntiles, PpuTileStream *s) {
  PpuState &p = ppu;
  s->lo[0] = uint8_t(p.bg_lo >> 8);
  s->lo[1] = uint8_t(p.bg_lo);
  s->hi[0] = uint8_t(p.bg_hi >> 8);
  s->hi[1] = uint8_t(p.bg_hi);
  s->head_al[0] = uint8_t(p.attr_lo);
  s->head_ah[0] = uint8_t(p.attr_hi);
  s->head_al[1] = (p.attr_latch & 1) ? 0xFF : 0;
  s->head_ah[1] = (p.attr_latch & 2) ? 0xFF : 0;
  const NtMap m = nt_map();
  const PlainChr chr = plain_chr(m);
  if (chr.wrap) {
    batch_fetch_run_plain(m, chr, ntiles, s->lo + 2, s->hi + 2, s->at + 2);
  } else {
    for (uint32_t j = 0; j < ntiles;) {
      // MMC5: the board's fetch rules in one run where its line detector cannot start a line.
      const uint32_t run =
          ppu_board_chr_index ? ppu_batch_mmc5_tiles(ntiles - j, s->lo + 2 + j, s->hi + 2 + j, s->at + 2 + j) : 0;
      if (run) {
        j += run;
        continue;
      }
      batch_fetch_tile(m);
      s->lo[2 + j] = p.lo_plane;
      s->hi[2 + j] = p.hi_plane;
      s->at[2 + j] = p.attribute;
      j++;
    }
  }
}

// Dot 1 of a visible line on the batched roads: the line record, and the start of the secondary
// OAM clear.
static inline void visible_dot1(uint16_t line) {
  PpuState &p = ppu;
  line_record(line);
  p.oam2_addr = 0;
  p.eval_tick = 0;
  p.eval_wrapped = 0;
}

// Dots a .. a + 8 * ntiles - 1 (a - 1 a multiple of 8, the last dot at most 256).
void ppu_batch_visible(uint16_t line, uint16_t a, uint32_t ntiles, uint8_t instant) {
  PpuState &p = ppu;
  const uint32_t k = ntiles * 8;
  const uint16_t b = uint16_t(a + k - 1);
  if (a == 1) visible_dot1(line);
  const uint8_t overflow_before_last = batch_visible_sprites(line, a, b, instant);
  PpuTileStream s;
  batch_visible_fetches(ntiles, &s);
  ppu_batch_pixels(line, a, ntiles, s);
  sprite_units_run(k);
  p.overflow_late = overflow_before_last;
  p.rd = 1;
  batch_run_end(k, b);
}

// ---- Runs that start or end inside a tile ----------------------------------------------------------

// One dot and half dot of the sprite side of a visible line.
static inline void sprite_dot(uint16_t line, uint16_t dot, uint8_t instant) {
  PpuState &p = ppu;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset > 1) p.oam2_reset--;
  steady_sprite_work<false>(line, dot, instant);
  oam2_reset_half();
  p.oam_buffer = p.oam_buffer_in;
}

// The sprite side of a run that starts or ends inside a tile: as batch_visible_sprites, with an even
// first dot or an odd last one on its own.
static uint8_t part_sprites(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  if (p.oam2_reset) {
    uint8_t overflow_before_last = 0;
    for (uint16_t dot = a; dot <= b; dot++) {
      if (dot == b) overflow_before_last = p.overflow;
      sprite_dot(line, dot, instant);
    }
    return overflow_before_last;
  }
  uint8_t overflow_before_last = p.overflow;
  uint16_t x = a, y = b;
  if (!(x & 1)) sprite_dot(line, x++, instant);
  const bool tail = y >= x && (y & 1);
  if (tail) y--;
  if (x <= y) overflow_before_last = ppu_part_sprite_side(line, x, y, instant);
  if (tail) {
    overflow_before_last = p.overflow;
    sprite_dot(line, b, instant);
  }
  return overflow_before_last;
}

// The read of a step. M5: on the MMC5 board with ppu_batch_mmc5_ready, a read whose examination is
// a plain one takes the board's rules inline, any other the general fetch.
template <bool M5>
static PPU_INLINE void part_read() {
  PpuState &p = ppu;
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  if (!M5 || !mmc5_read_plain(a)) {
    vram_fetch_inline();
    return;
  }
  mmc5_examine_plain(a);
  const uint8_t value = (a & 0x2000) ? mmc5_nt_value(a) : hw_cart.chr_mem[mmc5_chr_index_now(a)];
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
}

// Step I of a background tile: the board's read strobe (the reads need the strobe up: without the
// board calls it is raised once for the steps), the fetch, and the take-over of the byte fetched.
// The MMC5's strobe only clears its examined flag when it falls.
template <bool Q, int I, bool M5 = false>
static PPU_INLINE void part_tile_step() {
  PpuState &p = ppu;
  if (!Q) {
    p.rd = I & 1;
    if (!M5)
      hw_cart_ppu_rd(p.rd);
    else if (!(I & 1))
      hw_cart.mmc5.m5_scan[S_READ_SEEN] = 0;
  }
  if constexpr (I == 0) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xFFF));
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 1) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
    part_read<M5>();
    p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);
  } else if constexpr (I == 2) {
    p.vbus = uint16_t(0x23C0 | (p.v & 0x0C00) | ((p.v >> 4) & 0x38) | ((p.v >> 2) & 7));
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 3) {
    part_read<M5>();
    p.attribute = uint8_t(p.fetch_data >> (((p.v & 0x40) ? 4u : 0u) | ((p.v & 2) ? 2u : 0u)) & 3);
  } else if constexpr (I == 4) {
    p.par_chr = bg_pattern_address();
    p.vbus = p.par_chr;
    p.octal_latch = uint8_t(p.vbus);
  } else if constexpr (I == 5) {
    part_read<M5>();
    p.lo_plane = p.fetch_data;
  } else if constexpr (I == 6) {
    p.par_chr |= 8;
    p.vbus = p.par_chr;
    p.octal_latch = uint8_t(p.vbus);
  } else {
    part_read<M5>();
  }
}

// Steps i0..i1 (0 <= i0 <= i1 <= 7) of a background tile of dots 1..256, dot and half dot each: the
// steps in order, entered at i0 and left after i1; the shifters moved once by the steps' count at the
// end (they feed nothing the steps read, and step 7's reload follows its own shift).
template <bool Q, bool M5 = false>
static PPU_INLINE void part_tile_steps(uint32_t i0, uint32_t i1) {
  PpuState &p = ppu;
  if (Q) p.rd = 1;
  switch (i0) {
    case 0: part_tile_step<Q, 0, M5>(); if (i1 == 0) break; [[fallthrough]];
    case 1: part_tile_step<Q, 1, M5>(); if (i1 == 1) break; [[fallthrough]];
    case 2: part_tile_step<Q, 2, M5>(); if (i1 == 2) break; [[fallthrough]];
    case 3: part_tile_step<Q, 3, M5>(); if (i1 == 3) break; [[fallthrough]];
    case 4: part_tile_step<Q, 4, M5>(); if (i1 == 4) break; [[fallthrough]];
    case 5: part_tile_step<Q, 5, M5>(); if (i1 == 5) break; [[fallthrough]];
    case 6: part_tile_step<Q, 6, M5>(); if (i1 == 6) break; [[fallthrough]];
    default: part_tile_step<Q, 7, M5>(); break;
  }
  const uint32_t n = i1 - i0 + 1, fill = (1u << n) - 1;
  p.bg_lo = uint16_t(p.bg_lo << n);
  p.bg_hi = uint16_t(p.bg_hi << n | fill);
  p.attr_lo = uint16_t(p.attr_lo << n | ((p.attr_latch & 1) ? fill : 0));
  p.attr_hi = uint16_t(p.attr_hi << n | ((p.attr_latch & 2) ? fill : 0));
  if (i1 == 7) {
    p.bg_lo = uint16_t((p.bg_lo & 0xFF00) | p.lo_plane);
    p.bg_hi = uint16_t((p.bg_hi & 0xFF00) | p.fetch_data);
    p.hi_plane = p.fetch_data;
    p.attr_latch = p.attribute;
    coarse_x_increment();
  }
}

// Whole tiles of such a run's background side, into the streams from tile s->n on.
static PPU_INLINE void part_tiles(uint32_t ntiles, PpuPartStream *s) {
  PpuState &p = ppu;
  uint8_t *lo = s->t.lo + s->n, *hi = s->t.hi + s->n, *at = s->t.at + s->n;
  s->n += ntiles;
  const NtMap m = nt_map();
  const PlainChr chr = plain_chr(m);
  if (chr.wrap) {
    batch_fetch_run_plain(m, chr, ntiles, lo, hi, at);
    return;
  }
  for (uint32_t j = 0; j < ntiles;) {
    // MMC5: the board's fetch rules in one run where its line detector cannot start a line.
    const uint32_t run = ppu_board_chr_index ? ppu_batch_mmc5_tiles(ntiles - j, lo + j, hi + j, at + j) : 0;
    if (run) {
      j += run;
      continue;
    }
    batch_fetch_tile(m);
    lo[j] = p.lo_plane;
    hi[j] = p.hi_plane;
    at[j] = p.attribute;
    j++;
  }
}

// The background side of dots a..b of such a run, into the streams its pixels read: the two tiles in the
// shifters as they stood at the start of the tile of dot a (the bits they have shifted out since are
// never read again), then each tile the run loads. A part of a tile at either end runs step by step.
static PPU_INLINE void part_fetches(uint16_t a, uint16_t b, PpuPartStream *s) {
  PpuState &p = ppu;
  const uint32_t i0 = (a - 1u) & 7;
  const uint32_t lo = uint32_t(p.bg_lo) >> i0, hi = uint32_t(p.bg_hi) >> i0;
  const uint32_t al = (uint32_t(p.attr_lo & 0xFF) << 8 | ((p.attr_latch & 1) ? 0xFFu : 0u)) >> i0;
  const uint32_t ah = (uint32_t(p.attr_hi & 0xFF) << 8 | ((p.attr_latch & 2) ? 0xFFu : 0u)) >> i0;
  s->t.lo[0] = uint8_t(lo >> 8);
  s->t.lo[1] = uint8_t(lo);
  s->t.hi[0] = uint8_t(hi >> 8);
  s->t.hi[1] = uint8_t(hi);
  s->t.head_al[0] = uint8_t(al >> 8);
  s->t.head_al[1] = uint8_t(al);
  s->t.head_ah[0] = uint8_t(ah >> 8);
  s->t.head_ah[1] = uint8_t(ah);
  s->n = 2;
  const bool quiet = board_reads_quiet();
  const bool m5 = !quiet && ppu_board_chr_index && ppu_batch_mmc5_ready();
  uint32_t dot = a;
  if (i0 || b < a + 7u) {
    const uint32_t i1 = i0 + (b - a) < 7 ? i0 + (b - a) : 7;
    if (quiet)
      part_tile_steps<true>(i0, i1);
    else if (m5)
      part_tile_steps<false, true>(i0, i1);
    else
      part_tile_steps<false>(i0, i1);
    dot += i1 - i0 + 1;
    if (i1 == 7) {
      s->t.lo[s->n] = p.lo_plane;
      s->t.hi[s->n] = p.hi_plane;
      s->t.at[s->n] = p.attribute;
      s->n++;
    }
  }
  if (dot + 7 <= b) {
    const uint32_t ntiles = (b - dot + 1) / 8;
    part_tiles(ntiles, s);
    dot += 8 * ntiles;
  }
  if (dot <= b) {
    if (quiet)
      part_tile_steps<true>(0, b - dot);
    else if (m5)
      part_tile_steps<false, true>(0, b - dot);
    else
      part_tile_steps<false>(0, b - dot);
  }
}

// Dots a..b of a visible line (1 <= a <= b <= 256) that start or end inside a tile.
void ppu_batch_visible_part(uint16_t line, uint16_t a, uint16_t b, uint8_t instant) {
  PpuState &p = ppu;
  const uint32_t k = uint32_t(b - a + 1);
  if (a == 1) visible_dot1(line);
  const uint8_t overflow_before_last = part_sprites(line, a, b, instant);
  const uint32_t off = p.fine_x + ((a - 1u) & 7);
  PpuPartStream s;
  part_fetches(a, b, &s);
  ppu_batch_pixels_part(line, a, k, s, off);
  sprite_units_run(k);
  p.overflow_late = overflow_before_last;
  p.rd = !(b & 1);
  batch_run_end(k, b);
}

// ---- Sprite slots and the line end --------------------------------------------------------------

// The last three pixels of a visible line leave the colour pipeline in dots 257..259.
static inline void line_last_pixels(uint16_t line) {
  const PpuState &p = ppu;
  const uint16_t grey = p.greyscale ? 0x30 : 0x3F;
  uint16_t e = p.emphasis;
  if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
  uint16_t *out = hw_frame_index + (line << 8);
  out[253] = uint16_t((p.color[2] & grey) | e << 6);
  out[254] = uint16_t((p.color[1] & grey) | e << 6);
  out[255] = uint16_t((p.color[0] & grey) | e << 6);
  for (uint32_t x = 253; x <= 255; x++) background_capture_output(line << 8 | x, uint8_t(e), p.greyscale);
}

// A sprite fetch slot of a visible line (or, PRE, the pre-render line; dots d..d+7, d = 257, 265, ..
// 313) with the pipelines settled, no secondary OAM reset under way, no watcher or light gun: the OAM
// side of the eight dots, then the fetches in dot order (the fetches read only what the OAM side has
// already set). The pre-render line's vertical copy of dots 281..305 gives the same v at every dot of
// a slot (nothing else moves v there), so it is made once before the slot's first fetch.
// Kept out of line (as is ppu_batch_line_end): inlined into the steady line loop, they made a
// headless run cost more instructions.
template <bool PRE>
__attribute__((noinline)) void ppu_batch_sprite_slot(uint16_t line, uint16_t d) {
  PpuState &p = ppu;
  const uint32_t unit = (d - 1u) >> 3 & 7;
  uint32_t o2 = p.oam2_addr;
  uint8_t full = p.oam2_full;
  uint8_t buf = p.oam_buffer, latch = p.oam_latch;
  auto step = [&]() { oam2_index_step(o2, full); };
  for (int i = 0; i < 8; i++) {
    latch = buf;
    const uint8_t in = p.oam2[o2];
    switch (i) {
      case 0: step(); break;
      case 1:
        p.sprite_row = uint16_t((line & 0xFF) - buf);
        step();
        break;
      case 2:
        p.load_tile = buf;
        step();
        break;
      case 3: p.load_attr = p.spr_attr[unit] = buf; break;
      case 4: p.spr_x[unit] = buf; break;
      case 7: step(); break;
      default: break;
    }
    buf = in;
  }
  p.oam2_addr = uint8_t(o2);
  p.oam2_full = full;
  p.oam_buffer = p.oam_buffer_in = buf;
  p.oam_latch = latch;
  p.cur_has_s0 = p.next_has_s0;
  p.oam_addr = 0;
  // The fetches: two garbage name-table bytes, then the sprite's pattern planes.
  const NtMap m = nt_map();
  if (d == 257) y_increment();
  if (PRE && d >= 281 && d <= 305) p.v = uint16_t((p.v & 0x041F) | (p.t & 0x7BE0));
  batch_address_dot<false>(uint16_t(0x2000 | (p.v & 0xFFF)));
  if (d == 257) p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
  batch_nt_read_dot<false>(m);
  batch_address_dot<false>(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot<false>(m);
  p.par_chr = sprite_pattern_address();
  batch_address_dot<false>(p.par_chr);
  p.spr_lo[unit] = sprite_byte(batch_pattern_read_dot<false>());
  p.par_chr |= 8;
  batch_address_dot<false>(p.par_chr);
  p.spr_hi[unit] = sprite_byte(batch_pattern_read_dot<false>());
  // The last three pixels leave the colour pipeline; the background shifters move once more.
  if (d == 257) {
    if (!PRE) line_last_pixels(line);
    shift_background();
  }
  p.color[3] = p.color[2] = p.color[1] = p.color[0];
  p.overflow_late = p.overflow;
  batch_run_end(8, uint16_t(d + 7));
}
template void ppu_batch_sprite_slot<false>(uint16_t, uint16_t);
template void ppu_batch_sprite_slot<true>(uint16_t, uint16_t);

// Dots 337-340 of a visible line with the pipelines settled and no secondary OAM reset under way:
// the two idle name-table fetches, the secondary OAM reset of dot 339, the clocks.
template <bool M5 = false, bool Q = false>
static PPU_INLINE void line_tail_work(const NtMap &m) {
  PpuState &p = ppu;
  batch_address_dot<M5, Q>(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot<M5, Q>(m);
  p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);  // the tile byte of dot 338
  batch_address_dot<M5, Q>(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot<M5, Q>(m);
  p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
  p.oam2_addr = 0;  // the reset set at dot 339 lands in the half dot of 340
  p.oam2_full = 0;
}

void ppu_batch_line_tail() {
  PpuState &p = ppu;
  if (board_reads_quiet())
    line_tail_work<false, true>(nt_map());
  else
    line_tail_work(nt_map());
  p.color[3] = p.color[2] = p.color[1] = p.color[0];
  batch_run_end(4, 340);
}

// The two garbage name-table fetches of a sprite slot: the board sees both reads; nothing keeps the
// bytes, as the pattern fetches put their own on the bus.
template <bool M5, bool Q>
static PPU_INLINE void slot_garbage_fetches(uint16_t d) {
  PpuState &p = ppu;
  if (d == 257) y_increment();
  if (!M5 && !Q) hw_cart_ppu_rd(0);
  const uint16_t first = uint16_t(0x2000 | (p.v & 0xFFF));
  if (d == 257) p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
  if (!M5 && !Q) hw_cart_ppu_rd(1);
  const uint16_t read1 = uint16_t(0x2000 | (p.v & 0xF00) | (first & 0xFF));
  uint8_t value = uint8_t(read1);
  if (M5)
    mmc5_examine_plain(read1);
  else if (!Q)
    hw_cart_nt_read(read1, 1, &value);
  if (!M5 && !Q) {
    hw_cart_ppu_rd(0);
    hw_cart_ppu_rd(1);
  }
  const uint16_t read2 = uint16_t(0x2000 | (p.v & 0xFFF));
  value = uint8_t(read2);
  if (M5)
    mmc5_examine_plain(read2);
  else if (!Q)
    hw_cart_nt_read(read2, 1, &value);
}

// One whole sprite slot d (257, 265, .. 313) of a run over the line end: the OAM side on the caller's
// secondary OAM index, then the fetches. Returns the byte the OAM buffer holds after the slot.
// M5S: an MMC5 slot whose reads the detector only counts (mmc5_slots_only_counted), read through m5.
template <bool M5, bool Q, bool M5S = false>
static PPU_INLINE uint8_t line_end_slot(uint16_t line, uint16_t d, const PlainChr &chr, uint32_t &o2,
                                        uint8_t &full, const Mmc5SpriteChr *m5 = nullptr) {
  PpuState &p = ppu;
  const uint32_t unit = (d - 1u) >> 3 & 7;
  // Four bytes at the index, which steps after the first three and after the last (unless full).
  uint8_t b[4];
  for (int i = 0; i < 4; i++) {
    b[i] = p.oam2[o2];
    oam2_index_step(o2, full);
  }
  p.sprite_row = uint16_t((line & 0xFF) - b[0]);
  p.load_tile = b[1];
  p.load_attr = p.spr_attr[unit] = b[2];
  p.spr_x[unit] = b[3];
  if (M5S) {
    if (d == 257) {
      y_increment();
      p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
    }
  } else {
    slot_garbage_fetches<M5, Q>(d);
  }
  uint16_t par = sprite_pattern_address();
  uint8_t lo, hi;
  if (M5S) {
    lo = chr.mem[mmc5_sprite_chr_index(*m5, par)];
    par = uint16_t(par | 8);
    hi = chr.mem[mmc5_sprite_chr_index(*m5, par)];
    p.par_chr = par;
    p.vbus = uint16_t((par & 0xFF00) | hi);
    p.octal_latch = uint8_t(par);
    p.fetch_data = hi;
    p.rd = 1;
  } else if (!M5 && chr.wrap) {
    const uint32_t *off = hw_cart.chr_off;
    if (!Q) {
      hw_cart_ppu_rd(0);
      hw_cart_ppu_rd(1);
    }
    lo = chr.mem[(off[(par >> 10) & 7] | (par & 0x3FF)) & chr.wrap];
    par = uint16_t(par | 8);
    if (!Q) {
      hw_cart_ppu_rd(0);
      hw_cart_ppu_rd(1);
    }
    hi = chr.mem[(off[(par >> 10) & 7] | (par & 0x3FF)) & chr.wrap];
    p.par_chr = par;
    p.vbus = uint16_t((par & 0xFF00) | hi);
    p.octal_latch = uint8_t(par);
    p.fetch_data = hi;
    p.rd = 1;
  } else {
    p.par_chr = par;
    batch_address_dot<M5, Q>(par);
    lo = batch_pattern_read_dot<M5, Q>();
    p.par_chr |= 8;
    batch_address_dot<M5, Q>(p.par_chr);
    hi = batch_pattern_read_dot<M5, Q>();
  }
  p.spr_lo[unit] = sprite_byte(lo);
  p.spr_hi[unit] = sprite_byte(hi);
  return b[3];
}

// The last dot of the whole sprite slots, prefetch tiles and line tail (337..340) from d (one of
// their first dots) up to to, and short of the latch decay deadline; d - 1 when none fits.
uint16_t ppu_batch_line_end_reach(uint16_t d, uint16_t to) {
  const PpuState &p = ppu;
  uint32_t limit = to;
  if (p.io_bus) {
    const uint64_t left = p.io_decay_next - p.io_decay_clock;  // the run must stay short of it
    if (left <= uint64_t(limit - d + 1)) limit = left ? uint32_t(d - 2 + left) : uint32_t(d - 1);
  }
  uint32_t end = d - 1u;
  for (uint32_t c = d; c <= 337; c += 8) {
    const uint32_t last = c == 337 ? 340u : c + 7;
    if (last > limit) break;
    end = last;
  }
  return uint16_t(end);
}

// Dots d..end of a visible line (d one of 257, 265, .. 337, end as ppu_batch_line_end_reach gives it)
// with the pipelines settled, no secondary OAM reset under way, nothing committed, no watcher or light
// gun: the sprite slots on one secondary OAM index, then the prefetch tiles and the tail, and the
// fields each of these dots leaves the same set once.
template <bool M5, bool Q>
static void line_end_run(uint16_t line, uint16_t d, uint16_t end) {
  PpuState &p = ppu;
  const NtMap m = nt_map();
  const PlainChr chr = plain_chr(m);
  uint16_t dot = d;
  if (dot <= 313 && dot + 7 <= end) {
    uint32_t o2 = p.oam2_addr;
    uint8_t full = p.oam2_full, buf = 0;
    uint32_t nslots = 0;
    for (uint32_t c = dot; c <= 313 && c + 7 <= end; c += 8) nslots++;
    // MMC5: where the detector only counts the slots' reads, their pattern bytes come from banks
    // looked up once and the detector moves on once at the end.
    if (M5 && mmc5_slots_only_counted(nslots)) {
      const Mmc5SpriteChr m5 = mmc5_sprite_chr();
      const PlainChr mem{hw_cart.chr_mem, 0};
      for (; dot <= 313 && dot + 7 <= end; dot = uint16_t(dot + 8))
        buf = line_end_slot<M5, Q, true>(line, dot, mem, o2, full, &m5);
      mmc5_slots_counted(nslots, p.par_chr);
      ppu_mmc5_run_slots += nslots;
    }
    for (; dot <= 313 && dot + 7 <= end; dot = uint16_t(dot + 8)) buf = line_end_slot<M5, Q>(line, dot, chr, o2, full);
    p.oam2_addr = uint8_t(o2);
    p.oam2_full = full;
    p.oam_latch = p.oam_buffer = p.oam_buffer_in = buf;
    p.cur_has_s0 = p.next_has_s0;
    p.oam_addr = 0;
    if (d == 257) {
      line_last_pixels(line);
      shift_background();
    }
  }
  if ((dot == 321 || dot == 329) && dot + 7 <= end) {
    const uint32_t ntiles = dot == 321 && end >= 336 ? 2 : 1;
    batch_fetch_tiles_unkept<M5>(m, chr, ntiles);
    p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
    dot = uint16_t(dot + 8 * ntiles);
  }
  if (dot == 337 && end == 340) line_tail_work<M5, Q>(m);
  p.color[3] = p.color[2] = p.color[1] = p.color[0];
  batch_run_end(uint32_t(end - d + 1), end);
}

__attribute__((noinline)) void ppu_batch_line_end(uint16_t line, uint16_t d, uint16_t end) {
  // At most 42 reads: eight slots of four, two prefetch tiles of four, the tail's two.
  if (ppu_board_chr_index && ppu_batch_mmc5_plain(42))
    line_end_run<true, false>(line, d, end);
  else if (board_reads_quiet())
    line_end_run<false, true>(line, d, end);
  else
    line_end_run<false, false>(line, d, end);
}

// ---- The pre-render line in batches -------------------------------------------------------------
// The pre-render line fetches like a visible line but draws nothing, and its sprite side only walks
// addresses. With the pipelines settled and no address watcher or light gun, its runs of whole tiles,
// its sprite fetch slots, its prefetch tiles and its tail run as batches.

// Dots a .. a + 8 * ntiles - 1 of the pre-render line (a - 1 a multiple of 8, the last dot at most 256).
// The sprite side runs dot by dot (it reads nothing the fetches write), the fetches tile by tile.
void ppu_batch_pre_tiles(uint16_t line, uint16_t a, uint32_t ntiles, uint8_t instant) {
  PpuState &p = ppu;
  const uint32_t k = ntiles * 8;
  const uint16_t b = uint16_t(a + k - 1);
  for (uint16_t dot = a; dot <= b; dot++) {
    p.oam_latch = p.oam_buffer;
    if (p.oam2_reset > 1) p.oam2_reset--;
    steady_sprite_work<true>(line, dot, instant);
    oam2_reset_half();
    p.oam_buffer = p.oam_buffer_in;
  }
  const NtMap m = nt_map();
  batch_fetch_tiles_unkept(m, plain_chr(m), ntiles);
  sprite_units_run(k);
  p.color[3] = p.color[2] = p.color[1] = p.color[0];  // nothing feeds the pipeline on this line
  p.overflow_late = p.overflow;
  p.rd = 1;
  batch_run_end(k, b);
}
