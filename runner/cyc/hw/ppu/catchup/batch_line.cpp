// The batched catch-up roads of a line's end: the sprite slots (dots 257-320), the prefetch tiles
// and line tails, and the pre-render line's tiles, each run as one piece with the board calls in dot
// order. Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
#include "hw/ppu/catchup/batch_fetch.h"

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
template <bool OWN = false, bool Q = false>
static PPU_INLINE void line_tail_work(const NtMap &m) {
  PpuState &p = ppu;
  batch_address_dot<OWN, Q>(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot<OWN, Q>(m);
  p.par_chr = uint16_t((p.par_chr & 0x100F) | uint8_t(p.vbus) << 4);  // the tile byte of dot 338
  batch_address_dot<OWN, Q>(uint16_t(0x2000 | (p.v & 0xFFF)));
  batch_nt_read_dot<OWN, Q>(m);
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
template <bool OWN, bool Q>
static PPU_INLINE void slot_garbage_fetches(uint16_t d) {
  PpuState &p = ppu;
  if (d == 257) y_increment();
  if (!OWN && !Q) hw_cart_ppu_rd(0);
  const uint16_t first = uint16_t(0x2000 | (p.v & 0xFFF));
  if (d == 257) p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
  if (!OWN && !Q) hw_cart_ppu_rd(1);
  const uint16_t read1 = uint16_t(0x2000 | (p.v & 0xF00) | (first & 0xFF));
  uint8_t value = uint8_t(read1);
  if (OWN)
    Own::examine(read1);
  else if (!Q)
    hw_cart_nt_read(read1, 1, &value);
  if (!OWN && !Q) {
    hw_cart_ppu_rd(0);
    hw_cart_ppu_rd(1);
  }
  const uint16_t read2 = uint16_t(0x2000 | (p.v & 0xFFF));
  value = uint8_t(read2);
  if (OWN)
    Own::examine(read2);
  else if (!Q)
    hw_cart_nt_read(read2, 1, &value);
}

// A slot's four secondary OAM bytes at the index, which steps after the first three and after the
// last (unless full).
static PPU_INLINE void slot_bytes_read(uint8_t b[4], uint32_t &o2, uint8_t &full) {
  for (int i = 0; i < 4; i++) {
    b[i] = ppu.oam2[o2];
    oam2_index_step(o2, full);
  }
}

// What a slot keeps of its four bytes, for sprite unit `unit`.
static PPU_INLINE void slot_bytes_taken(uint16_t line, uint32_t unit, const uint8_t b[4]) {
  PpuState &p = ppu;
  p.sprite_row = uint16_t((line & 0xFF) - b[0]);
  p.load_tile = b[1];
  p.load_attr = p.spr_attr[unit] = b[2];
  p.spr_x[unit] = b[3];
}

// One whole sprite slot d (257, 265, .. 313) of a run over the line end: the OAM side on the caller's
// secondary OAM index, then the fetches. Returns the byte the OAM buffer holds after the slot.
template <bool OWN, bool Q>
static PPU_INLINE uint8_t line_end_slot(uint16_t line, uint16_t d, const PlainChr &chr, uint32_t &o2,
                                        uint8_t &full) {
  PpuState &p = ppu;
  const uint32_t unit = (d - 1u) >> 3 & 7;
  uint8_t b[4];
  slot_bytes_read(b, o2, full);
  slot_bytes_taken(line, unit, b);
  slot_garbage_fetches<OWN, Q>(d);
  uint16_t par = sprite_pattern_address();
  uint8_t lo, hi;
  if (!OWN && chr.wrap) {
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
    batch_address_dot<OWN, Q>(par);
    lo = batch_pattern_read_dot<OWN, Q>();
    p.par_chr |= 8;
    batch_address_dot<OWN, Q>(p.par_chr);
    hi = batch_pattern_read_dot<OWN, Q>();
  }
  p.spr_lo[unit] = sprite_byte(lo);
  p.spr_hi[unit] = sprite_byte(hi);
  return b[3];
}

// The nslots whole sprite slots from d of a run over the line end on a board with its own fetches
// that only counts their reads (slots_only_counted): line_end_slot's OAM side, four bytes at once
// where the index cannot wrap; the pattern bytes, from the banks looked up per read, only of sprites
// on the line (another shows nothing of them), and the last read's byte for the bus. Returns the byte
// the OAM buffer holds after the slots.
static PPU_INLINE uint8_t counted_slots(uint16_t line, uint16_t d, uint32_t nslots, uint32_t &o2, uint8_t &full) {
  PpuState &p = ppu;
  const Own::SpriteChr own_chr = Own::sprite_chr();
  const uint8_t *mem = hw_cart.chr_mem;
  const uint32_t rows = p.sprite16 ? 16u : 8u;
  uint8_t b[4] = {};
  for (uint32_t n = 0; n < nslots; n++) {
    const uint32_t slot_dot = d + 8 * n, unit = (slot_dot - 1u) >> 3 & 7;
    if (!full && o2 <= 27) {
      std::memcpy(b, p.oam2 + o2, 4);
      o2 += 4;
    } else {
      slot_bytes_read(b, o2, full);
    }
    slot_bytes_taken(line, unit, b);
    if (slot_dot == 257) {
      y_increment();
      p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
    }
    if (p.sprite_row < rows) {
      const uint16_t par = sprite_pattern_address();
      p.spr_lo[unit] = sprite_byte(mem[Own::sprite_chr_index(own_chr, par)]);
      p.spr_hi[unit] = sprite_byte(mem[Own::sprite_chr_index(own_chr, uint16_t(par | 8))]);
    } else {
      p.spr_lo[unit] = p.spr_hi[unit] = 0;
    }
  }
  const uint16_t par = uint16_t(sprite_pattern_address() | 8);
  const uint8_t hi = mem[Own::sprite_chr_index(own_chr, par)];
  p.par_chr = par;
  p.vbus = uint16_t((par & 0xFF00) | hi);
  p.octal_latch = uint8_t(par);
  p.fetch_data = hi;
  p.rd = 1;
  Own::slots_counted(nslots, par);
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
  // The slots and prefetch tiles from d that end by the limit, eight dots each, then the tail.
  uint32_t end = d - 1u;
  if (d <= 329 && limit >= d + 7u) {
    const uint32_t by_limit = (limit - d - 7u) / 8, by_pieces = (329u - d) / 8;
    end = d + 7u + 8 * (by_limit < by_pieces ? by_limit : by_pieces);
  }
  if (end == 336 && limit >= 340) end = 340;
  return uint16_t(end);
}

// Dots d..end of a visible line (d one of 257, 265, .. 337, end as ppu_batch_line_end_reach gives it)
// with the pipelines settled, no secondary OAM reset under way, nothing committed, no watcher or light
// gun: the sprite slots on one secondary OAM index, then the prefetch tiles and the tail, and the
// fields each of these dots leaves the same set once.
template <bool OWN, bool Q>
static void line_end_run(uint16_t line, uint16_t d, uint16_t end) {
  PpuState &p = ppu;
  const NtMap m = nt_map();
  const PlainChr chr = plain_chr(m);
  uint16_t dot = d;
  if (dot <= 313 && dot + 7 <= end) {
    uint32_t o2 = p.oam2_addr;
    uint8_t full = p.oam2_full, buf = 0;
    const uint32_t by_slots = (313u - dot) / 8, by_end = (end - 7u - dot) / 8;
    const uint32_t nslots = (by_slots < by_end ? by_slots : by_end) + 1;
    // A board with its own fetches that only counts the slots' reads: the board moves on once at the end.
    if (OWN && Own::slots_only_counted(nslots)) {
      buf = counted_slots(line, dot, nslots, o2, full);
      dot = uint16_t(dot + 8 * nslots);
    }
    for (; dot <= 313 && dot + 7 <= end; dot = uint16_t(dot + 8)) buf = line_end_slot<OWN, Q>(line, dot, chr, o2, full);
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
    batch_fetch_tiles_unkept<OWN>(m, chr, ntiles);
    p.oam_latch = p.oam_buffer_in = p.oam_buffer = p.oam2[p.oam2_addr];
    dot = uint16_t(dot + 8 * ntiles);
  }
  if (dot == 337 && end == 340) line_tail_work<OWN, Q>(m);
  p.color[3] = p.color[2] = p.color[1] = p.color[0];
  batch_run_end(uint32_t(end - d + 1), end);
}

__attribute__((noinline)) void ppu_batch_line_end(uint16_t line, uint16_t d, uint16_t end) {
  // At most 42 reads: eight slots of four, two prefetch tiles of four, the tail's two.
  if (ppu_own_fetch && ppu_own_fetch->plain(42))
    line_end_run<true, false>(line, d, end);
  else if (board_reads_quiet())
    line_end_run<false, true>(line, d, end);
  else
    line_end_run<false, false>(line, d, end);
}

// ---- A part of a sprite slot ---------------------------------------------------------------------

// The read of a slot part's read dot. OWN: a read the board's rules find plain takes them inline,
// any other the general fetch.
template <bool OWN>
static PPU_INLINE uint8_t slot_part_read() {
  PpuState &p = ppu;
  const uint16_t a = uint16_t(p.octal_latch | (p.vbus & 0x3F00));
  if (!OWN || !Own::plain(a)) return vram_fetch_inline();
  uint8_t value;
  if (Own::sprite_fetch()) {
    value = Own::sprite_read(a);
  } else {
    Own::examine(a);
    value = (a & 0x2000) ? Own::nt_value(a) : hw_cart.chr_mem[Own::chr_index(a)];
  }
  p.vbus = uint16_t((p.vbus & 0xFF00) | value);
  p.fetch_data = value;
  return value;
}

// Dots d + i0 .. d + i1 (0 <= i0 <= i1 <= 7) of the sprite fetch slot d (257, 265, .. 313) of a
// visible line with the pipelines settled, no secondary OAM reset under way, nothing committed, no
// watcher or light gun, short of the latch decay deadline: the single road's dots in its order, with
// what those conditions make idle left out. OWN: a board with its own fetches whose ready() holds,
// which sees only the strobe's falls (each examination sets what they clear); else Q: a board that
// follows no PPU read. Dot I of the slot, then the run of them.
template <bool OWN, bool Q, int I>
static PPU_INLINE void slot_part_dot(uint16_t line, uint16_t d, uint32_t unit) {
  PpuState &p = ppu;
  const uint16_t dot = uint16_t(d + I);
  if (I == 0 && d == 257)
    y_increment();
  else if (I == 1 && d == 257)
    p.v = uint16_t((p.v & 0x7BE0) | (p.t & 0x041F));
  p.rd = I & 1;
  if (OWN) {
    if (!(I & 1)) Own::strobe_fell();
  } else if (!Q) {
    hw_cart_ppu_rd(p.rd);
  }
  // The OAM side: the byte at the secondary OAM index, taken over at the half dot.
  p.oam_latch = p.oam_buffer;
  p.oam_buffer_in = p.oam2[p.oam2_addr];
  if constexpr (I == 1) p.sprite_row = uint16_t((line & 0xFF) - p.oam_buffer);
  if constexpr (I == 2) p.load_tile = p.oam_buffer;
  if constexpr (I == 3) p.load_attr = p.spr_attr[unit] = p.oam_buffer;
  if constexpr (I == 4) p.spr_x[unit] = p.oam_buffer;
  if constexpr (I <= 2 || I == 7) oam2_step();
  shift_color_pipe();
  // The fetches: two garbage name-table bytes, then the sprite's pattern planes.
  if constexpr (I == 0 || I == 2) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xFFF));
  } else if constexpr (I == 1 || I == 3) {
    p.vbus = uint16_t(0x2000 | (p.v & 0xF00) | p.octal_latch);
    slot_part_read<OWN>();
  } else if constexpr (I == 4) {
    p.vbus = p.par_chr = sprite_pattern_address();
  } else if constexpr (I == 5) {
    p.spr_lo[unit] = sprite_byte(slot_part_read<OWN>());
  } else if constexpr (I == 6) {
    p.vbus = p.par_chr = uint16_t(p.par_chr | 8);
  } else {
    p.spr_hi[unit] = sprite_byte(slot_part_read<OWN>());
  }
  if constexpr (!(I & 1)) p.octal_latch = uint8_t(p.vbus);
  if (I <= 2 && d == 257) output_pixel(line, dot);
  if (I == 0 && d == 257) shift_background();
  p.oam_buffer = p.oam_buffer_in;
}

template <bool OWN, bool Q>
static void slot_part_run(uint16_t line, uint16_t d, uint32_t i0, uint32_t i1) {
  PpuState &p = ppu;
  const uint32_t unit = (d - 1u) >> 3 & 7;
  switch (i0) {
    case 0: slot_part_dot<OWN, Q, 0>(line, d, unit); if (i1 == 0) break; [[fallthrough]];
    case 1: slot_part_dot<OWN, Q, 1>(line, d, unit); if (i1 == 1) break; [[fallthrough]];
    case 2: slot_part_dot<OWN, Q, 2>(line, d, unit); if (i1 == 2) break; [[fallthrough]];
    case 3: slot_part_dot<OWN, Q, 3>(line, d, unit); if (i1 == 3) break; [[fallthrough]];
    case 4: slot_part_dot<OWN, Q, 4>(line, d, unit); if (i1 == 4) break; [[fallthrough]];
    case 5: slot_part_dot<OWN, Q, 5>(line, d, unit); if (i1 == 5) break; [[fallthrough]];
    case 6: slot_part_dot<OWN, Q, 6>(line, d, unit); if (i1 == 6) break; [[fallthrough]];
    default: slot_part_dot<OWN, Q, 7>(line, d, unit); break;
  }
  p.cur_has_s0 = p.next_has_s0;
  p.oam_addr = 0;
  batch_run_end(i1 - i0 + 1, uint16_t(d + i1));
}

// The road for a board with its own fetches and a board that follows no PPU read; false for any
// other (its calls may look at what the single road's dot has set before them).
bool ppu_batch_slot_part(uint16_t line, uint16_t d, uint32_t i0, uint32_t i1) {
  if (ppu_own_fetch && ppu_own_fetch->ready())
    slot_part_run<true, false>(line, d, i0, i1);
  else if (board_reads_quiet())
    slot_part_run<false, true>(line, d, i0, i1);
  else
    return false;
  return true;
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
