// The idle catch-up road: runs of idle dots (rendering off, nothing pending) in closed form, across
// line ends, leaving what the per-dot idle road would leave.
// Catch-up only; must match the per-dot road exactly. No allocation, no virtual calls.
//
// Sections: idle road in closed form; a lone $2007 write under way.
#include "hw/boards/own_fetch.h"
#include "hw/ppu/steps.h"

// ---- Idle road in closed form (catch-up only) -------------------------------------------------------------
// A run of idle pairs, once the VBlank, sprite 0 and secondary-OAM pipelines have settled: every field
// the idle road touches either stays, takes a value fixed for the run, counts (position, sprite X
// counters, latch decay) or changes at a known dot of a line (line-start flags, line record, sprite X
// clear, odd-frame toggle). Runs cross line ends except into VBlank (its set pipeline) and, on PAL, into
// the OAM refresh lines, which are never idle.

static inline bool idle_pipelines_settled() {
  const PpuState &p = ppu;
  return !(p.oam2_reset | p.vblank_pending | p.vset | p.vset_latch2 | p.read2002 | p.s0hit_pending1 |
           p.s0hit_pending2 | p.skipped_dot) &&
         p.vset_latch1 && p.s0hit_late == p.s0hit && p.overflow_late == p.overflow;
}

// The backdrop colours a piece's dots put in on a visible line: colour[0] up to dot until[0],
// colour[1] up to until[1], colour[2] after. An idle run has one; a write request changes it twice.
struct Backdrops {
  uint8_t colour[3];
  uint32_t until[2];
};

static inline uint8_t backdrop_now() {
  const PpuState &p = ppu;
  return (p.v & 0x3F00) == 0x3F00 ? p.palette[palette_slot(p.v)] : p.palette[0];
}

static inline Backdrops one_backdrop(uint8_t c) { return {{c, c, c}, {340, 340}}; }

// Idle pairs of dots from..to of one line (0 <= from <= to <= 340; a line change to dot `from` = 0
// already made). The fields that hold one value for the whole run are set by the caller.
static void idle_line_piece(uint16_t line, uint16_t from, uint16_t to, uint16_t pre, uint16_t odd_line,
                            const Backdrops &b) {
  PpuState &p = ppu;
  const uint32_t k = uint32_t(to - from + 1);
  hw_board_strobe_falls(k);
  p.pal_enable = ((k >= 2 ? p.v : p.vbus) & 0x3F00) == 0x3F00;
  p.vbus = p.v;
  const bool visible = line < 240, active_line = visible || line == pre;
  if (from <= 1 && to >= 1) {
    line_start_flags(line, pre);
    if (visible) line_record(line);
  }
  p.overflow_late = p.overflow;
  if (to == 340 && line == odd_line) p.odd_frame ^= 1;
  if (active_line) {
    if (from <= 256 && to >= 1) {
      const uint32_t n = (to < 256 ? to : 256u) - (from > 1 ? from : 1u) + 1u;
      store8(p.spr_x, sub_bytes_saturated(load8(p.spr_x), n));
    }
    if (to >= 257) {
      p.oam_buffer_in = p.oam[p.oam_addr];
      if (from <= 320) p.cur_has_s0 = p.next_has_s0;
    }
    if (from <= 339 && to >= 339) std::memset(p.spr_x, 0, 8);
  }
  // The colour pipeline: seen[i] is c0 as it stood after dot first - 4 + i, before the piece. Dot 0
  // keeps c0; the piece's dots 1..256 of a visible line put their backdrop in, which c0 then holds
  // to the line's end; elsewhere c0 holds what it held. A pixel leaves three dots after it entered.
  uint8_t seen[4] = {p.color[3], p.color[2], p.color[1], p.color[0]};
  uint32_t first = from;
  if (from == 0) {
    seen[0] = seen[1], seen[1] = seen[2], seen[2] = seen[3];
    first = 1;
  }
  const bool live = visible && from <= 256;
  // c0 after dot d of the piece (d >= first).
  auto entered = [&](uint32_t d) -> uint8_t {
    if (!live) return seen[3];
    if (d > 256) d = 256;
    return b.colour[d <= b.until[0] ? 0 : d <= b.until[1] ? 1 : 2];
  };
  if (visible) {
    const uint16_t grey = p.greyscale ? 0x30 : 0x3F;
    uint16_t e = p.emphasis;
    if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
    uint16_t *out = hw_frame_index + (line << 8);
    const uint32_t bg_from = from > 1 ? from : 1u, bg_to = to < 256 ? to : 256u;
    if (bg_from <= bg_to) {
      // Mostly a few bytes: words, the last one overlapping, in place of a call.
      uint8_t *bg = hw_frame_bg + line * 256 + bg_from - 1;
      const uint32_t n = bg_to - bg_from + 1;
      if (n < 8) {
        for (uint32_t i = 0; i < n; i++) bg[i] = 0;
      } else {
        for (uint32_t i = 0; i + 8 <= n; i += 8) store8(bg + i, 0);
        store8(bg + n - 8, 0);
      }
    }
    const uint32_t o_from = from > 4 ? from : 4u, o_to = to < 259 ? to : 259u;
    uint32_t d = o_from;
    // Dot d shows what entered at d - 3: from before the piece for its first three dots (output
    // starts at dot 4, so a piece from dot 0 has none of them), then each backdrop in turn (the
    // output ends at dot 259, so what entered is from dots 1..256: the piece is live).
    for (; d <= o_to && d < first + 3u; d++) out[d - 4] = uint16_t((seen[d - first + 1] & grey) | e << 6);
    for (int i = 0; i < 3; i++) {
      const uint32_t last = i < 2 && b.until[i] + 3 < o_to ? b.until[i] + 3 : o_to;
      const uint16_t value = uint16_t((b.colour[i] & grey) | e << 6);
      for (; d <= last; d++) out[d - 4] = value;
    }
  }
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t at = to - i - first + 4;  // index in seen of dot to - i
    p.color[i] = at < 4 ? seen[at] : entered(to - i);
  }
  if (p.io_bus) p.io_decay_clock += k;
  p.dot = to;
}

// Idle pairs from the PPU's position, up to k, across line ends but never into VBlank (its set
// pipeline) or, on PAL, into the OAM refresh lines; returns the pairs run. The fields that hold one
// value for the whole run are set by the caller.
static uint32_t idle_pairs(uint32_t k) {
  PpuState &p = ppu;
  const uint8_t pal = hw_region_timing.pal;
  const uint16_t last_line = pal ? 264 : 240, pre = pal ? 311 : 261, odd_line = pal ? 310 : 260;
  uint16_t line = p.scanline, dot = p.dot;
  const Backdrops backdrops = one_backdrop(backdrop_now());
  uint32_t left = k;
  while (left) {
    uint16_t from = uint16_t(dot + 1);
    if (dot == 340) {
      if (line == 240 || line == last_line) break;
      line = next_line(line, pre);
      p.scanline = line;
      from = 0;
    }
    const uint16_t to = uint16_t(left > uint32_t(340 - from) ? 340 : from + left - 1);
    idle_line_piece(line, from, to, pre, odd_line, backdrops);
    left -= uint32_t(to - from + 1);
    dot = to;
  }
  return k - left;
}

// What the idle road and the write road both need: no light gun or background capture to feed,
// no board watch that could see the run, the VBlank, sprite 0 and secondary-OAM pipelines settled,
// and a run that can start here. Returns the pairs the latch decay leaves room for, up to max.
static uint32_t idle_room(uint32_t max) {
  const PpuState &p = ppu;
  if (!idle_pipelines_settled()) return 0;
  // The line changes the run cannot make: into VBlank, and on PAL into the OAM refresh lines.
  const uint16_t last_line = hw_region_timing.pal ? 264 : 240;
  if (p.dot == 340 && (p.scanline == 240 || p.scanline == last_line)) return 0;
  // The latch decay deadline is left to the single road.
  return dots_before_decay(max);
}

// The fields the idle road holds fixed over a run.
static inline void idle_fixed_fields() {
  PpuState &p = ppu;
  p.blnk_latch = 1;
  p.rd = 0;
  p.ale = 0;
  p.wr = 0;
  p.copy_v = 0;
  p.oam_latch = p.oam_buffer;
  p.render_count = 0;
}

// Runs up to max idle pairs, across line ends; returns the pairs run, 0 when not applicable here.
uint32_t ppu_idle_span(uint32_t max) {
  PpuState &p = ppu;
  if (hw_zapper.port || cyc_background_enabled) return 0;
  // An A12 watcher sees the same A12 all through the run (the bus holds v): no call would act.
  if (watch_live() && !(watch_edges() && (p.v >> 12 & 1) == hw_cart.a12 && (p.vbus >> 12 & 1) == hw_cart.a12))
    return 0;
  uint8_t kind = ppu_dot_kind;
  if (kind == 0) kind = ppu_is_blank() ? 1 : 2;
  if (kind != 1) return 0;
  ppu_dot_kind = 1;
  const uint32_t k = idle_room(max);
  if (!k) return 0;
  hw_road_counts.idle_spans++;
  idle_fixed_fields();
  return idle_pairs(k);
}

// ---- A lone $2007 write under way (catch-up only) ----------------------------------------------------
// Rendering off, no read request and no scroll write landing: the dots of a write request are idle
// dots but for the request's own steps, which follow one fixed course from the write's first dot:
// the address latch in the second, the memory write in the third one's middle, the address
// increment in the fourth one's middle, at rest after the fifth. The runs between those points are
// idle runs.

// The request bytes from rd_sr to tstep_latch (see PpuState) at the start of each of the five
// dots, packed as the two words and the byte the rest check compares.
struct RequestBytes {
  uint64_t lo, hi;
  uint8_t last;
};

constexpr RequestBytes write_stage_bytes(uint8_t wr_sr, const uint8_t (&wl)[5], uint8_t wr_ale, uint8_t db_par,
                                         uint8_t tstep_latch) {
  // Read side at rest: rd_sr 0, rl 0 1 0 1 0, pd_rb 0, rd_ale 0.
  const uint8_t b[17] = {0, wr_sr, 0, 1, 0, 1, 0, wl[0], wl[1], wl[2], wl[3], wl[4], 0, 0, wr_ale, db_par, tstep_latch};
  RequestBytes r{0, 0, b[16]};
  for (int i = 0; i < 8; i++) {
    r.lo |= uint64_t(b[i]) << (8 * i);
    r.hi |= uint64_t(b[8 + i]) << (8 * i);
  }
  return r;
}

constexpr RequestBytes WRITE_STAGES[6] = {
    write_stage_bytes(1, {0, 1, 0, 1, 0}, 0, 0, 0),  // the write's ticks have just set the request
    write_stage_bytes(1, {1, 0, 0, 1, 0}, 0, 0, 0),
    write_stage_bytes(0, {1, 0, 1, 0, 0}, 1, 0, 0),  // the address latch took v
    write_stage_bytes(0, {0, 1, 1, 0, 1}, 0, 1, 0),  // the memory write is made
    write_stage_bytes(0, {0, 1, 0, 1, 1}, 0, 0, 1),  // v has moved on
    write_stage_bytes(0, {0, 1, 0, 1, 0}, 0, 0, 0),  // at rest
};

static inline int write_stage() {
  const uint8_t *b = &ppu.rd_sr;
  const uint64_t lo = load8(b), hi = load8(b + 8);
  for (int s = 0; s < 5; s++)
    if (lo == WRITE_STAGES[s].lo && hi == WRITE_STAGES[s].hi && b[16] == WRITE_STAGES[s].last) return s;
  return -1;
}

static inline void set_write_stage(int s) {
  uint8_t *b = &ppu.rd_sr;
  store8(b, WRITE_STAGES[s].lo);
  store8(b + 8, WRITE_STAGES[s].hi);
  b[16] = WRITE_STAGES[s].last;
}

// The memory write of a write request's course, made at v, which the bus holds (so the store's own
// test for the palette is v's), and the backdrop before it, after it and once v has moved on to
// `moved`; p.v is left alone.
struct CourseColours {
  uint8_t before, written, after;
};

static inline CourseColours course_store(uint16_t v, uint16_t moved) {
  PpuState &p = ppu;
  const bool in_palette = (v & 0x3F00) == 0x3F00;
  const uint8_t slot = in_palette ? palette_slot(v) : 0;
  CourseColours c;
  c.before = p.palette[slot];
  p.octal_latch = uint8_t(v);
  if (in_palette) {
    p.palette[slot] = p.write_data & 0x3F;
  } else {
    p.wr = 1;
    ppu_vram_store();
    p.wr = 0;
  }
  c.written = p.palette[slot];
  c.after = p.palette[(moved & 0x3F00) == 0x3F00 ? palette_slot(moved) : 0];
  return c;
}

uint32_t ppu_write_request_span(uint32_t max) {
  PpuState &p = ppu;
  if (hw_zapper.port || cyc_background_enabled || watch_live()) return 0;
  if (p.w2005_delay | p.w2006_delay) return 0;
  const int first = write_stage();
  if (first < 0) return 0;
  uint32_t left = idle_room(max);
  if (!left) return 0;
  idle_fixed_fields();
  uint32_t done = 0;
  int stage = first;
  const uint16_t line = p.scanline, dot = p.dot;
  const uint32_t course = uint32_t(5 - first);  // pairs to rest
  if (first <= 2 && dot < 340 && left >= course && dot + course <= 340 && p.vbus == p.v) {
    // The rest of the course in one piece of this line (it starts after dot 0, so the line record
    // sees v as it stands): the memory write made first, which only the backdrop can see, and the
    // increment after the piece, with the fields it leaves as the dots after it would.
    const uint16_t moved = uint16_t((p.v + (p.inc32 ? 32 : 1)) & 0x7FFF);
    const CourseColours c = course_store(p.v, moved);
    const uint32_t from = dot + 1u, store_dot = from + uint32_t(2 - first);
    const uint16_t to = uint16_t(left > 340u - from ? 340u : from + left - 1);
    const uint16_t pal = hw_region_timing.pal;
    idle_line_piece(line, uint16_t(from), to, pal ? 311 : 261, pal ? 310 : 260,
                    Backdrops{{c.before, c.written, c.after}, {store_dot, store_dot + 1}});
    p.v = moved;
    p.vbus = moved;
    // The pipeline's last dot read the bus before v moved onto it.
    if (to > store_dot + 2) p.pal_enable = (moved & 0x3F00) == 0x3F00;
    const uint32_t ran = uint32_t(to - from + 1);
    done = ran;
    left -= ran;
    stage = 5;
  }
  while (stage < 5 && left) {
    // The pairs to the next point where the request acts: the middle of the third dot, of the
    // fourth, and the end of the fifth.
    const uint32_t want = stage <= 2 ? uint32_t(3 - stage) : 1u;
    const uint32_t r = idle_pairs(want < left ? want : left);
    done += r;
    left -= r;
    stage += int(r);
    if (r < want) break;
    if (stage == 3) {
      // The address latch took v's low byte in the second dot; v has not moved since.
      p.octal_latch = uint8_t(p.v);
      p.wr = !p.pal_enable;
      ppu_vram_store();
    } else if (stage == 4) {
      p.v = uint16_t((p.v + (p.inc32 ? 32 : 1)) & 0x7FFF);
      p.wr = 0;
    }
  }
  if (stage == 2) {
    p.ale = 1;
    p.octal_latch = uint8_t(p.v);
  }
  set_write_stage(stage);
  ppu_sm_rest = stage == 5;
  // At rest the PPU is idle: the run goes on as an idle run.
  if (stage == 5 && left) done += idle_pairs(left);
  ppu_dot_kind = 0;
  return done;
}

uint32_t ppu_idle_before_landing(uint32_t max) {
  PpuState &p = ppu;
  if (p.w2006_delay < 2 || p.w2005_delay || max < 2 || hw_zapper.port || cyc_background_enabled || watch_live())
    return 0;
  const uint8_t *b = &p.rd_sr;
  if (load8(b) != WRITE_STAGES[5].lo || load8(b + 8) != WRITE_STAGES[5].hi || b[16] != WRITE_STAGES[5].last) return 0;
  const uint32_t want = p.w2006_delay - 1u < max - 1u ? p.w2006_delay - 1u : max - 1u;
  const uint32_t k = idle_room(want);
  if (!k) return 0;
  idle_fixed_fields();
  const uint32_t ran = idle_pairs(k);
  p.w2006_delay = uint8_t(p.w2006_delay - ran);
  ppu_dot_kind = 0;
  return ran;
}

// Write requests that follow one another on a visible line: each course, with the idle dots after it
// up to the next start, is one piece of eleven dots or more that starts between dots 5 and 240 and
// ends by the line's end, which ppu_write_request_span would run in one piece of idle_line_piece.
// Here what holds for the whole train is asked once and each piece makes only what such a piece
// changes: the memory write, v, the bus, the backdrop dots, the colour pipeline, the sprite X
// counters, past the picture the OAM byte and sprite 0 flags, and the latch decay clock.

// Whether a train may run in the picture from here: nothing that looks at single dots, blank with the
// request at its start and the pipelines settled, on a visible line with the bus holding v.
static bool write_train_may_run() {
  const PpuState &p = ppu;
  if (hw_zapper.port || cyc_background_enabled || watch_live() || (hw_board_hooks & HW_HOOK_PPU_RD)) return false;
  if (p.w2005_delay | p.w2006_delay || !ppu_blank_but_requests() || !idle_pipelines_settled()) return false;
  return p.scanline < 240 && p.vbus == p.v && write_stage() == 0;
}

namespace {

// What the pieces of a train change, kept here and made once at the end (or before a piece of the
// general kind): v (and the bus, which follows it), the dot, the colour pipeline, the dots the sprite
// X counters and the latch decay clock have to count, and whether the last piece left the request at
// rest (else a write has just started: the request's bytes stand as they were found).
struct TrainRun {
  uint16_t grey, hi, inc;
  uint16_t *out;
  uint8_t *bg;
  uint16_t v;
  uint32_t dot, counted = 0, shown = 0;
  uint8_t pipe[3];  // what the piece's first three dots show
  uint64_t decay_left;
  bool ran = false, at_rest = false, fixed = false;

  TrainRun() {
    const PpuState &p = ppu;
    grey = p.greyscale ? 0x30 : 0x3F;
    uint16_t e = p.emphasis;
    if (hw_region_timing.pal) e = uint16_t((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
    hi = uint16_t(e << 6);
    out = hw_frame_index + (p.scanline << 8);
    bg = hw_frame_bg + p.scanline * 256u;
    inc = p.inc32 ? 32 : 1;
    v = p.v;
    dot = p.dot;
    restart();
  }

  // The pipeline and the decay room as the record holds them (at the start, after a general piece).
  void restart() {
    const PpuState &p = ppu;
    pipe[0] = p.color[2];
    pipe[1] = p.color[1];
    pipe[2] = p.color[0];
    decay_left = p.io_bus ? p.io_decay_next - p.io_decay_clock : ~0ull;
  }

  PPU_INLINE void settle() {
    if (!ran) return;
    PpuState &p = ppu;
    ran = false;
    p.v = v;
    p.vbus = v;
    p.pal_enable = (v & 0x3F00) == 0x3F00;
    p.dot = uint16_t(dot);
    p.color[0] = p.color[1] = p.color[2] = p.color[3] = pipe[0];
    store8(p.spr_x, sub_bytes_saturated(load8(p.spr_x), shown));
    if (p.io_bus) p.io_decay_clock += counted;
    counted = shown = 0;
    decay_left = p.io_bus ? p.io_decay_next - p.io_decay_clock : ~0ull;
  }

  // A piece of dots from..to (pairs of them) inside the line: the course's colours c out, v moved on.
  PPU_INLINE void picture_piece(uint32_t from, uint32_t to, uint32_t pairs, const CourseColours &c, uint16_t moved) {
    PpuState &p = ppu;
    v = moved;
    shown += to < 256 ? pairs : 257u - from;  // the piece's dots up to 256
    if (to >= 257) {
      p.oam_buffer_in = p.oam[p.oam_addr];
      p.cur_has_s0 = p.next_has_s0;
      if (to >= 339) {
        store8(p.spr_x, 0);
        shown = 0;
      }
    }
    // Dot d shows what entered at d - 3: the pipeline's three for the first dots, then before up to
    // the write's dot (from + 2) plus three, written for one dot, after to the end.
    out[from - 4] = uint16_t((pipe[0] & grey) | hi);
    out[from - 3] = uint16_t((pipe[1] & grey) | hi);
    out[from - 2] = uint16_t((pipe[2] & grey) | hi);
    const uint16_t c0 = uint16_t((c.before & grey) | hi), c1 = uint16_t((c.written & grey) | hi),
                   c2 = uint16_t((c.after & grey) | hi);
    // Words for the background flags and for after's dots (the last ones overlapping), then
    // before's three dots and written's one over the first of them; the pipeline's four last dots
    // all took after.
    const uint32_t bg_dots = to < 256 ? pairs : 257u - from;
    for (uint32_t k = 0; k + 8 <= bg_dots; k += 8) store8(bg + from - 1 + k, 0);
    store8(bg + from - 1 + bg_dots - 8, 0);
    const __m128i fill = _mm_set1_epi16(short(c2));
    uint16_t *o = out + from - 1;                          // dot from + 3
    const uint32_t m = (to < 259 ? to : 259u) - from - 2;  // dots from + 3 .. to, up to 259
    for (uint32_t k = 0; k + 8 <= m; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(o + k), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + m - 8), fill);
    o[0] = o[1] = o[2] = c0;
    o[3] = c1;
    pipe[0] = pipe[1] = pipe[2] = c.after;
    counted += pairs;
    dot = to;
    ran = true;
    at_rest = true;
  }

  // Near the picture's end or across the line's: the course's piece as ppu_write_request_span runs
  // it, up to the line's end, then idle pairs on from the next line. Returns the pairs run.
  uint32_t line_end_piece(uint32_t from, uint32_t to, uint32_t pairs, const CourseColours &c, uint16_t moved) {
    PpuState &p = ppu;
    settle();
    const uint32_t store_dot = from + 2, end = to < 340 ? to : 340u;
    const uint16_t pal = hw_region_timing.pal;
    idle_line_piece(p.scanline, uint16_t(from), uint16_t(end), pal ? 311 : 261, pal ? 310 : 260,
                    Backdrops{{c.before, c.written, c.after}, {store_dot, store_dot + 1}});
    p.v = moved;
    p.vbus = moved;
    if (end > store_dot + 2) p.pal_enable = (moved & 0x3F00) == 0x3F00;
    set_write_stage(5);
    ppu_sm_rest = 1;
    uint32_t ran_pairs = end - from + 1;
    if (ran_pairs < pairs) ran_pairs += idle_pairs(pairs - ran_pairs);
    v = p.v;
    dot = p.dot;
    return ran_pairs;
  }
};

}  // namespace

// From the started write at `done`; returns the phases run and moves *next past the writes it starts.
static uint32_t write_train_in_picture(const PpuOwedWrite *w, uint32_t count, uint32_t *next, uint32_t done,
                                       uint32_t n) {
  PpuState &p = ppu;
  if (!write_train_may_run()) return 0;
  TrainRun r;
  const uint32_t first = done;
  uint32_t i = *next;
  for (;;) {
    // The started write's piece runs up to the next owed write, which starts the next piece where
    // it is a write request's start.
    if (i < count && ((w[i].phase - done) & 1)) break;
    const uint32_t pairs = ((i < count ? w[i].phase : n) - done) / 2;
    const uint32_t from = r.dot + 1u, to = from + pairs - 1u;
    // Stores follow one another four CPU cycles apart or more; the shorter pieces (the two writes of
    // a read-modify-write, a catch-up right after a start) and the courses that would not end on
    // their line are left to the general road.
    if (pairs < 11 || from < 5 || from > 336 || r.counted + pairs >= r.decay_left) break;
    if (!r.fixed) {
      idle_fixed_fields();
      p.overflow_late = p.overflow;
      r.fixed = true;
    }
    // The course: the memory write in the third dot's middle, v moved on in the fourth's.
    const uint16_t moved = uint16_t((r.v + r.inc) & 0x7FFF);
    if ((r.v & 0x3F00) != 0x3F00) r.settle();  // the store reads the bus
    const CourseColours c = course_store(r.v, moved);
    if (from > 240 || to > 340) {
      const uint32_t ran_pairs = r.line_end_piece(from, to, pairs, c, moved);
      done += 2 * ran_pairs;
      if (ran_pairs < pairs || to > 340 || i == count || !w[i].start) {
        *next = i;
        ppu_dot_kind = 0;
        return done - first;
      }
      ppu.write_data = w[i].value;
      ppu_data_write_start();
      i++;
      r.restart();
      continue;
    }
    r.picture_piece(from, to, pairs, c, moved);
    done += 2 * pairs;
    if (i == count || !w[i].start) break;
    ppu.write_data = w[i].value;
    i++;
    r.at_rest = false;
  }
  r.settle();
  if (r.at_rest) {
    set_write_stage(5);
    ppu_sm_rest = 1;
  } else {
    // A write has just started (or none of the train's pieces ran): its request as it was found.
    ppu.wr_sr = 1;
    ppu_sm_rest = 0;
  }
  ppu_dot_kind = 0;
  *next = i;
  return done - first;
}

uint32_t ppu_write_train(const PpuOwedWrite *w, uint32_t count, uint32_t *next, uint32_t done, uint32_t n) {
  const uint32_t first = done;
  uint32_t i = *next;
  done += write_train_in_picture(w, count, &i, done, n);
  for (;;) {
    // A start between a dot and its half is left to the general road.
    if (i < count && (!w[i].start || ((w[i].phase - done) & 1))) break;
    const uint32_t target = i < count ? w[i].phase : n;
    const uint32_t pairs = (target - done) / 2;
    const uint32_t r = pairs ? ppu_request_span(pairs) : 0;  // blank, or nothing
    done += 2 * r;
    if (r < pairs || i == count || !ppu_sm_rest) break;
    ppu.write_data = w[i].value;
    ppu_data_write_start();
    i++;
  }
  *next = i;
  return done - first;
}
