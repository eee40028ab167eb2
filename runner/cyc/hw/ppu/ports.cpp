// PPU register ports $2000-$2007: the port latch and its decay, the write delays by clock alignment,
// the OAM and palette corruption glitches, power-on contents, and the PPU's state hash and dump.
// Called once per CPU access or per dot: no allocation, no file access outside the dump.
//
// Sections: write delays; power-on and reload; port latch decay; reads; writes; palette corruption;
// state hash and dump.
#include "hw/hw.h"
#include <cstddef>
#include <cstring>

// Dots until the parts of a $2001 write apply, by CPU/PPU alignment (NTSC).
static const uint8_t MASK_DELAY[4] = {2, 2, 3, 2};
static const uint8_t OAM_DELAY[4] = {2, 3, 3, 2};
// Dots until its emphasis and greyscale reach the picture. The PAL PPU takes two dots more: on a PAL
// console the edge of a timed greyscale write lies that much further right.
static const uint8_t TINT_DELAY_NTSC = 2, TINT_DELAY_PAL = 4;
static const uint8_t PALETTE_POWER_ON[32] = {0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01,
                                             0x20, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                             0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};

static void (*content_write_hook)(int op, uint16_t address, uint8_t value, uint8_t increment);

void cyc_mod_set_ppu_write_hook(void (*fn)(int, uint16_t, uint8_t, uint8_t)) { content_write_hook = fn; }

#define PPU_FIELD(f) {#f, uint32_t(offsetof(PpuState, f)), uint32_t(sizeof(PpuState::f))}
const PpuField ppu_fields[] = {
    PPU_FIELD(scanline), PPU_FIELD(dot), PPU_FIELD(odd_frame), PPU_FIELD(skipped_dot), PPU_FIELD(nmi_enable),
    PPU_FIELD(inc32), PPU_FIELD(sprite16), PPU_FIELD(sprite_table), PPU_FIELD(bg_table), PPU_FIELD(greyscale),
    PPU_FIELD(emphasis), PPU_FIELD(show_bg8), PPU_FIELD(show_spr8), PPU_FIELD(show_bg), PPU_FIELD(show_spr),
    PPU_FIELD(eval_bg), PPU_FIELD(eval_spr), PPU_FIELD(instant_bg), PPU_FIELD(instant_spr),
    PPU_FIELD(render_count), PPU_FIELD(w2001_value), PPU_FIELD(w2001_delay), PPU_FIELD(w2001_emph_delay),
    PPU_FIELD(w2001_oam_delay), PPU_FIELD(w2001_was_rendering), PPU_FIELD(w2005_value), PPU_FIELD(w2005_delay),
    PPU_FIELD(w2006_delay), PPU_FIELD(copy_v), PPU_FIELD(w2006_value), PPU_FIELD(w2006_old_v), PPU_FIELD(v),
    PPU_FIELD(t), PPU_FIELD(fine_x), PPU_FIELD(addr_latch), PPU_FIELD(vblank), PPU_FIELD(s0hit),
    PPU_FIELD(s0hit_late), PPU_FIELD(s0hit_pending1), PPU_FIELD(s0hit_pending2), PPU_FIELD(can_s0hit),
    PPU_FIELD(overflow), PPU_FIELD(overflow_late), PPU_FIELD(vset), PPU_FIELD(vset_latch1), PPU_FIELD(vset_latch2),
    PPU_FIELD(vblank_pending), PPU_FIELD(read2002), PPU_FIELD(io_bus), PPU_FIELD(io_decay_clock),
    PPU_FIELD(io_decay_deadline), PPU_FIELD(read_buffer), PPU_FIELD(oam_addr), PPU_FIELD(vbus),
    PPU_FIELD(octal_latch), PPU_FIELD(ale), PPU_FIELD(rd), PPU_FIELD(wr), PPU_FIELD(rd_sr), PPU_FIELD(wr_sr),
    PPU_FIELD(rl), PPU_FIELD(wl), PPU_FIELD(pd_rb), PPU_FIELD(rd_ale), PPU_FIELD(wr_ale), PPU_FIELD(db_par),
    PPU_FIELD(tstep_latch), PPU_FIELD(blnk_latch), PPU_FIELD(pal_enable), PPU_FIELD(write_data),
    PPU_FIELD(par_chr), PPU_FIELD(fetch_data), PPU_FIELD(commit), PPU_FIELD(lo_plane), PPU_FIELD(hi_plane),
    PPU_FIELD(attribute), PPU_FIELD(attr_latch), PPU_FIELD(bg_lo), PPU_FIELD(bg_hi), PPU_FIELD(attr_lo),
    PPU_FIELD(attr_hi), PPU_FIELD(oam2), PPU_FIELD(oam2_addr), PPU_FIELD(oam2_full), PPU_FIELD(oam2_reset),
    PPU_FIELD(eval_tick), PPU_FIELD(eval_wrapped), PPU_FIELD(eval_nine), PPU_FIELD(eval_odd_corrupt),
    PPU_FIELD(sprite_row), PPU_FIELD(oam_buffer_in), PPU_FIELD(oam_buffer), PPU_FIELD(oam_latch),
    PPU_FIELD(spr_lo), PPU_FIELD(spr_hi), PPU_FIELD(spr_attr), PPU_FIELD(spr_x), PPU_FIELD(load_tile),
    PPU_FIELD(load_attr), PPU_FIELD(next_has_s0), PPU_FIELD(cur_has_s0), PPU_FIELD(oamc_disabled),
    PPU_FIELD(oamc_disabled_now), PPU_FIELD(oamc_pending), PPU_FIELD(oamc_index), PPU_FIELD(oamc_reenabled),
    PPU_FIELD(palc_disabled), PPU_FIELD(palc_v_left), PPU_FIELD(color),
};
#undef PPU_FIELD
const uint32_t ppu_field_count = sizeof ppu_fields / sizeof ppu_fields[0];
static_assert(sizeof ppu_fields / sizeof ppu_fields[0] == 109, "the PPU field table has 109 rows");

// ---- Power-on and reload ------------------------------------------------------------------------------

void ppu_power_on() {
  PpuState &p = ppu;
  std::memset(&p, 0, sizeof p);
  ppu_dot_kind = 0;
  ppu_sm_rest = 0;
  p.io_decay_next = ~0ull;
  p.odd_frame = 1;
  std::memset(p.oam2, 0xFF, sizeof p.oam2);
  // The $2007 request pipelines start at rest: a zeroed pipeline would run a phantom read and a
  // phantom write (of 0, into CHR RAM $0000) in the first dots.
  p.rl[1] = p.rl[3] = p.wl[1] = p.wl[3] = 1;
  for (uint32_t n = 0; n < 2048; n++) p.ciram[n] = (((n & 0x10) != 0) != ((n & 2) == 0)) ? 0xF0 : 0x0F;
  std::memcpy(p.palette, PALETTE_POWER_ON, sizeof p.palette);
  std::memset(hw_frame_index, 0, sizeof hw_frame_index);
  std::memset(hw_frame_lines, 0, sizeof hw_frame_lines);
  std::memset(hw_frame_bg, 0, sizeof hw_frame_bg);
  ppu_board_refresh();
}

void ppu_state_reloaded() {
  ppu_dot_kind = 0;
  ppu_sm_rest = 0;
  ppu_board_refresh();
}

// ---- Port latch decay ----------------------------------------------------------------------------------

static void next_deadline() {
  PpuState &p = ppu;
  uint64_t next = ~0ull;
  for (int b = 0; b < 8; b++)
    if (p.io_decay_deadline[b] > p.io_decay_clock && p.io_decay_deadline[b] < next) next = p.io_decay_deadline[b];
  p.io_decay_next = next;
}

void ppu_io_decay_step() {
  PpuState &p = ppu;
  for (int b = 0; b < 8; b++)
    if (p.io_decay_deadline[b] == p.io_decay_clock) p.io_bus = uint8_t(p.io_bus & ~(1u << b));
  next_deadline();
}

static void latch_all(uint8_t value) {
  PpuState &p = ppu;
  p.io_bus = value;
  const uint64_t d = p.io_decay_clock + PPU_IO_DECAY_DOTS;
  for (int b = 0; b < 8; b++) p.io_decay_deadline[b] = d;
  p.io_decay_next = d;
}

// The most dots that may still be owed when the latch takes a new value: no decay step may fall in
// them, and the clock must stay above them.
static uint32_t latch_owing_room() {
  const PpuState &p = ppu;
  const uint64_t room = p.io_bus ? p.io_decay_next - p.io_decay_clock - 1 : ~0ull;
  const uint64_t m = room < p.io_decay_clock ? room : p.io_decay_clock;
  return m < 0xFFFFFFFFu ? uint32_t(m) : 0xFFFFFFFFu;
}

// latch_all with owed dots still to run before it. Only the latch's decay clock sees the dots, which
// count while the latch holds a bit: the owed ones count under the old value, and again under the new
// one when they run.
static void latch_all_owing(uint8_t value, uint32_t owed_dots) {
  PpuState &p = ppu;
  if (p.io_bus) p.io_decay_clock += owed_dots;
  latch_all(value);
  if (value) p.io_decay_clock -= owed_dots;
}

// ---- Reads ----------------------------------------------------------------------------------------------

static inline uint8_t palette_slot(uint16_t a) { return uint8_t((a & 3) ? (a & 0x1F) : (a & 0x0F)); }

static uint8_t port_read(uint16_t address) {
  PpuState &p = ppu;
  switch (address & 7) {
    case 2: {
      const uint8_t old_vblank = p.vblank;
      p.read2002 = 1;
      hw_clock_run_ticks(7);
      p.addr_latch = 0;
      const uint8_t r = uint8_t(old_vblank << 7 | p.s0hit_late << 6 | p.overflow_late << 5 | (p.io_bus & 0x1F));
      p.io_bus = r;
      const uint64_t d = p.io_decay_clock + PPU_IO_DECAY_DOTS;
      for (int b = 5; b < 8; b++) p.io_decay_deadline[b] = d;
      next_deadline();
      return r;
    }
    case 4: {
      // Idling, the PPU leaves OAM and its address alone: the read needs no catch-up.
      if (!hw_region_timing.pal && !hw_road_off(HW_ROAD_OAM_READ_OWING) && ppu_is_blank()) {
        const uint32_t owed = hw_clock_run_ticks_owing(7, latch_owing_room());
        const uint8_t r = p.oam[p.oam_addr];
        latch_all_owing(r, owed);
        hw_road_counts.oam_reads_owing++;
        return r;
      }
      hw_clock_run_ticks(7);
      const uint16_t line = p.scanline;
      const bool latched = ((p.show_bg | p.show_spr) && line <= 239) ||
                           (hw_region_timing.pal && line >= 265 && line <= 310);
      // While rendering, the byte on the OAM data bus in the dot the read ends in.
      const uint8_t r = latched ? p.oam_buffer_in : p.oam[p.oam_addr];
      latch_all(r);
      return r;
    }
    case 7: {
      hw_cart_ppu_data_read();
      uint8_t r;
      if ((p.vbus & 0x3FFF) >= 0x3F00)
        r = uint8_t((p.io_bus & 0xC0) | (p.palette[palette_slot(p.v)] & (p.greyscale ? 0x30 : 0x3F)));
      else
        r = p.read_buffer;
      hw_clock_run_ticks(7);
      p.rd_sr = 1;
      latch_all(r);
      return r;
    }
    default: return p.io_bus;
  }
}

bool ppu_oam_read_owing(uint32_t owed_dots, uint8_t *value) {
  PpuState &p = ppu;
  // An idle verdict stands as the dots take it; the read changes nothing it rests on, so it is also
  // the verdict the next dot would reach after ppu_read's reset.
  if (hw_road_off(HW_ROAD_OAM_READ_OWING)) return false;
  if ((ppu_dot_kind != 1 && !ppu_is_blank()) || owed_dots > latch_owing_room()) return false;
  const uint8_t r = p.oam[p.oam_addr];
  latch_all_owing(r, owed_dots);
  ppu_dot_kind = 1;
  *value = r;
  hw_road_counts.oam_reads_owing++;
  return true;
}

// ---- Writes ---------------------------------------------------------------------------------------------

static inline bool glitch_line(uint16_t line) {
  return line <= 240 || line == (hw_region_timing.pal ? 311 : 261);
}

// b: the data bus before this write.
static void write_2001(uint8_t value, uint8_t b) {
  PpuState &p = ppu;
  const uint8_t align = hw.align & 3, pal = hw_region_timing.pal;
  const bool was_rendering = p.show_bg | p.show_spr;
  const bool will_render = (value & 0x18) != 0;
  p.w2001_delay = pal ? 2 : MASK_DELAY[align];
  p.w2001_oam_delay = pal ? 2 : OAM_DELAY[align];
  p.w2001_was_rendering = was_rendering;
  p.instant_bg = p.show_bg;
  p.instant_spr = p.show_spr;
  p.w2001_value = value;
  p.w2001_emph_delay = pal ? TINT_DELAY_PAL : TINT_DELAY_NTSC;
  if (align == 0 || align == 3) {
    p.greyscale = b & 1;
    p.emphasis = uint8_t((value >> 5 & 3) | (b >> 7 & 1) << 2);
  } else {
    p.emphasis = uint8_t((value >> 5 & 3) | (p.emphasis & 4));
  }
  if (!glitch_line(p.scanline)) return;
  if (was_rendering && !will_render) {
    p.oamc_disabled_now = 1;
    if (align == 2 && (p.dot & 6) == 0 && p.dot <= 250 && (p.v & 0x3FFF) > 0x3BFF) p.palc_disabled = 1;
  } else if (!was_rendering && will_render && p.oamc_pending) {
    // Turned on again before the frame's rendering is over: the pending corruption is dropped, at
    // every alignment (the sprite overflow tests pass on a console after such a pair of writes).
    p.oamc_reenabled = 1;
  }
}

void ppu_oam_delay_landed() {
  PpuState &p = ppu;
  const uint16_t line = p.scanline;
  const bool active_line = line < 240 || line == (hw_region_timing.pal ? 311 : 261);
  if (p.w2001_was_rendering && !(p.w2001_value & 0x18) && active_line && !p.oamc_pending) p.oamc_disabled = 1;
}

static void write_2004(uint8_t value) {
  PpuState &p = ppu;
  const bool rendering = p.show_bg | p.show_spr;
  const uint16_t line = p.scanline;
  bool refused;
  if (hw_region_timing.pal)
    refused = (rendering && (line < 240 || line == 311)) || (line >= 265 && line <= 310);
  else
    refused = rendering && (line < 240 || line == 261);
  if (refused) {
    p.oam_addr = uint8_t((p.oam_addr + 4) & 0xFC);
    return;
  }
  p.oam[p.oam_addr] = (p.oam_addr & 3) == 2 ? uint8_t(value & 0xE3) : value;
  p.oam_addr++;
}

static void port_write(uint16_t address, uint8_t value) {
  PpuState &p = ppu;
  latch_all(value);
  const uint8_t align = hw.align & 3, pal = hw_region_timing.pal;
  switch (address & 7) {
    case 0:
      // The nametable bits see the old bus value for the two ticks before the new one settles.
      p.t = uint16_t((p.t & ~0x0C00) | (hw.data_bus & 3) << 10);
      hw_clock_run_ticks(2);
      p.nmi_enable = value >> 7;
      p.inc32 = value >> 2 & 1;
      p.sprite16 = value >> 5 & 1;
      p.sprite_table = value >> 3 & 1;
      p.bg_table = value >> 4 & 1;
      p.t = uint16_t((p.t & ~0x0C00) | (value & 3) << 10);
      break;
    case 1: write_2001(value, hw.data_bus); break;
    case 2: break;
    case 3: p.oam_addr = value; break;
    case 4: write_2004(value); break;
    case 5: {
      p.w2005_value = value;
      p.w2005_delay = pal ? 1 : (align == 2 ? 2 : 1);
      const uint8_t b = hw.data_bus;
      if (!p.addr_latch) {
        p.fine_x = b & 7;
        p.t = uint16_t((p.t & 0x7FE0) | b >> 3);
      } else {
        p.t = uint16_t((p.t & 0x0C1F) | (b & 0xF8) << 2 | (b & 7) << 12);
      }
      break;
    }
    case 6:
      if (!p.addr_latch) {
        p.t = uint16_t((value & 0x3F) << 8 | (p.t & 0xFF));
        p.addr_latch = 1;
      } else {
        p.t = uint16_t((p.t & 0x7F00) | value);
        if (content_write_hook && !hw_isolated)
          content_write_hook(6, uint16_t((p.t & 0x3F00) | value), value, p.inc32 ? 32 : 1);
        p.w2006_value = p.t;
        p.w2006_old_v = p.v;
        p.w2006_delay = pal ? 4 : (align == 2 ? 5 : 4);
        p.addr_latch = 0;
      }
      break;
    default:
      if (content_write_hook && !hw_isolated) content_write_hook(7, p.v & 0x3FFF, value, p.inc32 ? 32 : 1);
      p.write_data = value;
      hw_clock_run_ticks(7);
      p.wr_sr = 1;
      break;
  }
}

// The dots read the control bits and the name-table bits of t, which see the old bus value for the
// write's first two ticks; where all of them stay, only the port latch takes the byte.
bool ppu_control_write_owing(uint8_t value, uint32_t owed_dots) {
  PpuState &p = ppu;
  const uint8_t nt = uint8_t(p.t >> 10 & 3);
  if (hw_isolated || hw_road_off(HW_ROAD_CONTROL_OWING) || (hw.data_bus & 3) != nt || (value & 3) != nt ||
      owed_dots > latch_owing_room())
    return false;
  if ((value >> 7) != p.nmi_enable || (value >> 2 & 1) != p.inc32 || (value >> 5 & 1) != p.sprite16 ||
      (value >> 3 & 1) != p.sprite_table || (value >> 4 & 1) != p.bg_table)
    return false;
  latch_all_owing(value, owed_dots);
  // The dots of its ticks come after the write: they count under the new latch as they run.
  hw_clock_run_ticks_owing(2, 0xFFFFFFFFu);
  ppu_dot_kind = 0;
  hw_road_counts.control_writes_owing++;
  return true;
}

bool ppu_oam_write_owing(uint8_t value, uint32_t owed_dots) {
  PpuState &p = ppu;
  if (hw_isolated || hw_road_off(HW_ROAD_OAM_WRITE_OWING) || owed_dots > latch_owing_room()) return false;
  const uint32_t line = p.scanline, last = hw_region_timing.pal ? 264u : 260u;
  if (line < 240 || line > last || p.dot + owed_dots > (last - line) * 341u + 340u) return false;
  latch_all_owing(value, owed_dots);
  write_2004(value);
  ppu_dot_kind = 0;
  hw_road_counts.owed_oam_writes++;
  return true;
}

// A $2007 write whose ticks stay owed: the latch takes the byte now; the memory write's byte and
// the request's start reach the dots at their places among the owed phases.
bool ppu_data_write_owing(uint8_t value, uint32_t owed_dots) {
  if (hw_isolated || hw_road_off(HW_ROAD_DATA_OWING) || content_write_hook || owed_dots > latch_owing_room())
    return false;
  latch_all_owing(value, owed_dots);
  hw_road_counts.data_writes_owing++;
  return true;
}

bool ppu_address_write_owing(uint8_t value, uint32_t owed_dots, bool *lands) {
  PpuState &p = ppu;
  if (hw_isolated || hw_road_off(HW_ROAD_ADDRESS_OWING) || content_write_hook || hw_region_timing.pal ||
      owed_dots > latch_owing_room())
    return false;
  if (!ppu_blank_but_requests() || (p.w2005_delay | p.w2006_delay)) return false;
  latch_all_owing(value, owed_dots);
  hw_road_counts.address_writes_owing++;
  *lands = p.addr_latch != 0;
  if (!p.addr_latch) {
    p.t = uint16_t((value & 0x3F) << 8 | (p.t & 0xFF));
    p.addr_latch = 1;
  } else {
    p.t = uint16_t((p.t & 0x7F00) | value);
    p.w2006_value = p.t;
    p.addr_latch = 0;
  }
  return true;
}

void ppu_address_write_lands(uint16_t t) {
  PpuState &p = ppu;
  p.t = t;
  p.w2006_old_v = p.v;
  p.w2006_delay = (hw.align & 3) == 2 ? 5 : 4;
  ppu_dot_kind = 0;
}

bool ppu_mask_write_owing(uint8_t value, uint32_t owed_dots) {
  if (hw_isolated || hw_road_off(HW_ROAD_MASK_OWING) || hw_region_timing.pal || (value & 0x18) ||
      owed_dots > latch_owing_room())
    return false;
  if (!ppu_blank_but_requests()) return false;
  latch_all_owing(value, owed_dots);
  hw_road_counts.mask_writes_owing++;
  return true;
}

void ppu_mask_write_lands(uint8_t value, uint8_t bus) {
  write_2001(value, bus);
  ppu_dot_kind = 0;
}

bool ppu_data_write_at_rest() {
  const PpuState &p = ppu;
  return !p.wr_sr && !p.wl[0] && p.wl[1] && !p.wl[2] && p.wl[3] && !p.wl[4];
}

void ppu_data_write_start() {
  ppu.wr_sr = 1;
  ppu_dot_kind = 0;
  ppu_sm_rest = 0;
}

// Both clear the dot classification after the access: the dots run inside the access
// (hw_clock_run_ticks) must not leave a stale "idle" verdict behind the new request. Only $2007 starts
// a request pipeline, so only it clears the pipeline rest flag; the other ports leave the pipelines
// alone, and a polling loop's catch-ups then stay on the steady road from their first dot.
uint8_t ppu_read(uint16_t address) {
  const uint8_t r = port_read(address);
  ppu_dot_kind = 0;
  if ((address & 7) == 7) ppu_sm_rest = 0;
  return r;
}

// Sprite 0 may still hit before VBlank: it is drawn on this line or the next one, or a search still
// to come can find it. A search takes the byte at the OAM address as the first sprite's Y (the
// address now for this line, 0 after the sprite fetches for the next ones) and finds it on lines
// Y..Y+height-1; only the lines up to 239 are drawn.
// The first line from `line` on whose evaluation may find sprite 0 (the sprite the search starts
// with, at the OAM address now for this line, at 0 for the next ones), 240 for none; `line` where
// that cannot be told from OAM alone.
static uint32_t sprite0_first_line(uint32_t line) {
  const PpuState &p = ppu;
  if (p.cur_has_s0 | p.next_has_s0 | p.eval_odd_corrupt) return line;
  const uint32_t height = p.sprite16 ? 16 : 8;
  const uint32_t first[2] = {p.oam[p.oam_addr], p.oam[0]};
  uint32_t at = 240;
  for (const uint32_t y : first)
    if (y <= 239 && y + height > line) at = y > line ? (y < at ? y : at) : line;
  return at;
}

// The dots ahead during which a $2002 read returns the status bits the last one returned and leaves
// nothing that the next read would not leave as well: no VBlank edge, no sprite flag set or cleared,
// none of the bits the reads refresh decaying. Counted from the PPU's place (the last read's), to dot
// 0 of the line of the next edge (a line that may find sprite 0 is one); 0 where that is not known.
uint32_t ppu_status_steady_dots() {
  const PpuState &p = ppu;
  if (hw_extra_timing.scanlines || hw_observe_line >= 0) return 0;
  if (p.vblank | p.vset | p.vblank_pending | p.s0hit_pending1 | p.s0hit_pending2) return 0;
  if (p.s0hit_late != p.s0hit || p.overflow_late != p.overflow) return 0;
  const uint32_t line = p.scanline;
  uint32_t edge;
  if (line <= 240)
    edge = 241;  // VBlank starts
  else if (!hw_region_timing.pal && line < 261)
    edge = 261;  // the pre-render line clears the flags (PAL's refresh lines evaluate sprites)
  else
    return 0;
  uint32_t dots = (edge - line) * 341u - p.dot;
  if (line < 240) {
    // Lines still to render: neither sprite flag may be able to change.
    if (p.w2001_delay | p.w2001_oam_delay || p.eval_bg != p.show_bg || p.eval_spr != p.show_spr) return 0;
    if (p.show_bg | p.show_spr) {
      // A pending OAM corruption lands only while rendering runs (inert while it stays off).
      if (p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending | p.oamc_reenabled) return 0;
      // Up to dot 0 of the line whose evaluation may find sprite 0: its hit comes a line later.
      if (!p.s0hit && p.show_bg && p.show_spr) {
        const uint32_t s0 = sprite0_first_line(line);
        if (s0 <= line) return 0;
        if (s0 < edge) dots = (s0 - line) * 341u - p.dot;
      }
      if (!p.overflow) {
        // The flag needs eight sprites found on a line first: eight bytes in range (at most 239 on a
        // visible line) among those the search takes for Y. Until then it takes every fourth byte
        // from where it starts (the OAM address now for this line, 0 after the sprite fetches for
        // the next ones), falling back to multiples of four after a byte out of range.
        if (p.oam2_full || p.eval_odd_corrupt) return 0;
        uint32_t in_range[4] = {};
        for (int i = 0; i < 256; i++) in_range[i & 3] += p.oam[i] <= 239;
        const uint32_t a = p.oam_addr & 3;
        if (in_range[0] + (a ? in_range[a] : 0) >= 8) return 0;
      }
    }
  }
  for (int b = 5; b < 8; b++)
    if (p.io_decay_deadline[b] - p.io_decay_clock <= dots) return 0;
  return dots;
}

void ppu_write(uint16_t address, uint8_t value) {
  port_write(address, value);
  ppu_dot_kind = 0;
  if ((address & 7) == 7) ppu_sm_rest = 0;
}

// ---- Palette corruption -----------------------------------------------------------------------------------

// The entries a pixel of value 1, 2 or 3 rewrites: N from the old values P by the low bits k of v.
static void corrupt_by_pixel1(const uint8_t *P, uint8_t *N, uint32_t k) {
  switch (k) {
    case 0: N[0] = P[0] | (P[1] & P[13]); N[12] = P[13]; N[4] = P[5]; N[8] = P[9]; break;
    case 2:
      N[3] = (P[1] | P[2]) & P[3]; N[2] = (P[2] | P[13]) & P[3]; N[6] = (P[5] | P[6]) & P[7];
      N[10] = (P[9] | P[10]) & P[11]; N[14] = P[13]; N[15] = P[13];
      break;
    case 3: N[3] = P[3] & (P[1] | P[13]); N[15] = P[13]; break;
    case 4: N[0] = P[1]; N[12] = P[13]; N[4] = P[4] | (P[5] & P[13]); N[8] = P[9]; break;
    case 6:
      N[2] = (P[1] | P[2]) & P[3]; N[7] = (P[6] | P[7]) & P[5]; N[6] = (P[6] | P[7]) & P[13];
      N[10] = (P[9] | P[10]) & P[11]; N[14] = P[13]; N[15] = P[13];
      break;
    case 7: N[7] = P[7] & (P[5] | P[13]); N[15] = P[13]; break;
    case 8: N[0] = P[1]; N[12] = P[13]; N[4] = P[5]; N[8] = P[8] | (P[9] & P[13]); break;
    case 10:
      N[2] = (P[1] | P[2]) & P[3]; N[6] = (P[6] | P[13]) & P[7]; N[10] = (P[11] | P[13]) & P[10];
      N[11] = (P[9] | P[10]) & P[11]; N[14] = P[13]; N[15] = P[13];
      break;
    case 11: N[11] = P[11] & (P[9] | P[13]); N[15] = P[13]; break;
    case 12: N[0] = P[1]; N[4] = P[5]; N[8] = P[9]; N[12] = P[13]; break;
    case 14:
      N[2] = (P[1] | P[2]) & P[3]; N[6] = (P[6] | P[13]) & P[7]; N[10] = (P[9] | P[10]) & P[11];
      N[14] = P[13]; N[15] = P[13];
      break;
    case 15: N[15] = P[13]; break;
    default: break;
  }
}

static void corrupt_by_pixel2(const uint8_t *P, uint8_t *N, uint32_t k) {
  switch (k) {
    case 0: N[0] = P[0] | (P[2] & P[14]); N[12] = P[14]; N[4] = P[6]; N[8] = P[10]; break;
    case 1:
      N[1] = ((P[1] | P[2]) & P[3]) | P[14]; N[3] = (P[2] | P[14] | 0x3C) & P[3];
      N[5] = (P[6] | P[7]) & P[5]; N[9] = (P[10] | P[11]) & P[9]; N[13] = P[14]; N[15] = P[14];
      break;
    case 3: N[3] = P[3] & (P[2] | P[14]); N[15] = P[14]; break;
    case 4: N[0] = P[2]; N[12] = P[14]; N[4] = P[4] | (P[6] & P[14]); N[8] = P[10]; break;
    case 5:
      N[1] = (P[1] | P[2]) & P[3]; N[5] = P[5] & (P[6] | P[14]); N[7] = (P[6] | P[14]) & P[7];
      N[13] = P[14]; N[15] = P[14];
      break;
    case 7: N[7] = P[7] & (P[6] | P[14]); break;
    case 8: N[0] = P[2]; N[12] = P[14]; N[4] = P[6]; N[8] = P[8] | (P[10] & P[14]); break;
    case 9:
      N[1] = (P[1] | P[2]) & P[3]; N[5] = (P[5] | P[6]) & P[7]; N[11] = (P[10] | P[14] | 0x31) & P[11];
      N[9] = (P[10] | P[14] | 1) & P[9]; N[13] = P[14]; N[15] = P[14];
      break;
    case 11: N[11] = P[11] & (P[10] | P[14]); N[15] = P[14]; break;
    case 12: N[0] = P[2]; N[4] = P[6]; N[8] = P[10]; N[12] = P[14]; break;
    case 13:
      N[1] = (P[1] | P[2]) & P[3]; N[5] = (P[5] | P[6]) & P[7]; N[9] = (P[9] | P[10]) & P[11];
      N[13] = P[14]; N[15] = P[14];
      break;
    case 15: N[15] = P[14]; break;
    default: break;
  }
}

static void corrupt_by_pixel3(const uint8_t *P, uint8_t *N, uint32_t k) {
  switch (k) {
    case 0:
      N[0] = (P[0] & P[15]) | P[3]; N[12] = P[15]; N[4] = P[4] & P[7];
      N[8] = P[8] & (P[9] | P[10] | P[11] | P[15] | 0x22);
      break;
    case 1: N[1] = (P[1] | P[15]) & P[3]; N[13] = P[15]; N[5] = P[7]; N[9] = P[11]; break;
    case 2: case 14: N[2] = P[3]; N[6] = P[7]; N[10] = P[11]; N[14] = P[15]; break;
    case 4:
      N[0] = P[0] & (P[1] | P[2] | P[3] | uint8_t(~P[15]) | 7); N[4] = P[4] & (P[7] | P[15]);
      N[8] = P[8] & (P[11] | P[15] | uint8_t(~P[12])); N[12] = P[12] | (P[7] & P[15]);
      break;
    case 5: N[1] = P[3]; N[13] = P[15]; N[5] = (P[5] | P[15]) & P[7]; N[9] = P[11]; break;
    case 6: N[2] = P[3]; N[14] = P[15]; N[6] = (P[6] | P[15]) & P[7]; N[10] = P[11]; break;
    case 8:
      N[0] = P[0] & (P[1] | P[2] | P[3] | uint8_t(~P[15]) | 0x23); N[4] = P[7];
      N[8] = P[8] & (P[11] | P[15] | uint8_t(~P[12])); N[12] = P[12] | (P[11] & P[15]);
      break;
    case 9: N[1] = P[3]; N[13] = P[15]; N[5] = P[7]; N[9] = (P[9] | P[15]) & P[11]; break;
    case 10: N[2] = P[3]; N[14] = P[15]; N[6] = P[7]; N[10] = (P[10] | P[15]) & P[11]; break;
    case 12:
      N[12] = P[15]; N[0] = P[0] & (P[1] | P[2] | P[3] | uint8_t(~P[15]) | 0x37); N[4] = P[7];
      N[8] = P[8] & (P[11] | 0x2F);
      break;
    case 13: N[1] = P[3]; N[5] = P[7]; N[9] = P[11]; N[13] = P[15]; break;
    default: break;
  }
}

// Rendering switched off (or v left the palette) mid-line: palette entries 0-15 are rewritten from
// their old values, as a function of the pixel value being drawn and the low bits of v.
void ppu_palette_corrupt(uint8_t pixel) {
  PpuState &p = ppu;
  p.palc_disabled = 0;
  p.palc_v_left = 0;
  if ((hw.align & 3) != 2) return;
  uint8_t P[16];
  std::memcpy(P, p.palette, 16);
  uint8_t *N = p.palette;
  const uint32_t k = p.v & 15;
  switch (pixel & 3) {
    case 0: {
      const uint8_t a = P[k & 12], c = P[k];
      N[k] = uint8_t((a & c) | ((a | c) & P[0]));
      break;
    }
    case 1: corrupt_by_pixel1(P, N, k); break;
    case 2: corrupt_by_pixel2(P, N, k); break;
    default: corrupt_by_pixel3(P, N, k); break;
  }
  for (int i = 0; i < 32; i++) p.palette[i] &= 0x3F;
}

// ---- State hash and dump ------------------------------------------------------------------------------------

uint64_t ppu_state_hash(uint64_t h) {
  const uint8_t *base = reinterpret_cast<const uint8_t *>(&ppu);
  uint64_t b = 0;
  for (uint32_t f = 0; f < ppu_field_count; f++)
    for (uint32_t i = 0; i < ppu_fields[f].size; i++) b = b * 131 + base[ppu_fields[f].offset + i];
  return cyc_trace_mix(h, b);
}

void ppu_state_dump(FILE *f) {
  const uint8_t *base = reinterpret_cast<const uint8_t *>(&ppu);
  for (uint32_t r = 0; r < ppu_field_count; r++) {
    std::fprintf(f, "ppu.%s", ppu_fields[r].name);
    for (uint32_t i = 0; i < ppu_fields[r].size; i++) {
      if (i % 32 == 0) std::fputc(' ', f);
      std::fprintf(f, "%02X", base[ppu_fields[r].offset + i]);
    }
    std::fputc('\n', f);
  }
}
