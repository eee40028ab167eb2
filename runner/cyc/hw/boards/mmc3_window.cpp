// The MMC3 family's side of the clock's deferring window: which boards may have their PPU work owed,
// and how many dots ahead the A12-clocked counter could first raise its IRQ. Never changes board state.
// Runs once per window opening: a few comparisons, no allocation.
#include <cstdint>
#include <cstdlib>

#include "hw/boards/mmc.h"
#include "hw/hw.h"

// Planted faults (hw_fault_mmc3_window, from the switch mask): 1, the rendering rule lets one counted
// rise too many into the window; 2, the general rule ignores the counter; 3, the rule for frames
// without rises takes sprites at $1000.

bool mmc3_defers(uint32_t mapper) {
  switch (mapper) {
    case 4: case 118: case 119: case 48:
      // The counter's diagnostic trace names the clock's own cycle: every dot at its tick then.
      return getenv("CYC_MMC3_TRACE") == nullptr;
    case 33: case 76: case 88: case 95: case 154: case 206: return true;  // no watch, no IRQ
    default: return false;
  }
}

// Clockings the counter can take before the one that raises the IRQ (or arms the TC0690 delay).
static uint32_t clockings_before_irq() {
  const HwCart &c = hw_cart;
  if (c.irq_reload || c.irq_counter == 0) return c.irq_latch;  // loads the latch, then counts it down
  return c.irq_counter - 1u;
}

// Rendering with nothing pending that could change what the fetches put on the bus, 8x8 sprites.
// Between the post-render line and the pre-render line nothing is fetched (PAL's OAM refresh lines
// walk OAM only), so the bus keeps its address there on both regions.
static bool renders_steadily() {
  const PpuState &p = ppu;
  if (!(p.show_bg | p.show_spr) || p.eval_bg != p.show_bg || p.eval_spr != p.show_spr) return false;
  if (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay | p.w2005_delay | p.w2006_delay) return false;
  if (!ppu_sm_rest || p.pd_rb || p.render_count != 5 || p.rd_sr || p.wr_sr) return false;
  return !p.sprite16;
}

// A frame rendering with 8x8 sprites from one pattern table and the background from the other, and
// nothing pending that could change what the fetches put on the bus: A12 then rises after a long
// low only at the first fetch from $1000 of a rendering line (sprite slot 0's pattern at dot 261, or
// the first prefetch tile's at dot 325); every other rise follows a low of four dots. With the
// background at $1000 the pre-render line's first tile (dot 5) follows the VBlank lines, and line 0's
// follows the odd frame's skipped dot: two more rises that may count.
static bool renders_one_rise_a_line() { return renders_steadily() && ppu.bg_table != ppu.sprite_table; }

// Both pattern tables at $0000: no fetch of the frame puts A12 high, so none can rise.
static bool renders_without_rises() {
  return renders_steadily() && !ppu.bg_table && (!ppu.sprite_table || hw_fault_mmc3_window() == 3);
}

// The rises that may count, in frame order from the pre-render line, as (line, dot) by number e;
// and the number of the first one after dot `dot` of `line` (none from line 240 on: the clock's own
// window never reaches past the next VBlank or pre-render start from there).
struct RiseList {
  uint32_t pre, rise;  // pre-render line; dot of the one rise of the other lines
  uint8_t bg_high;     // background at $1000: pre-render dot 5 and line 0 dot 5 as well
  uint32_t last() const { return bg_high ? 242u : 240u; }
  void at(uint32_t e, uint32_t *line, uint32_t *dot) const {
    if (!bg_high) {
      *line = e == 0 ? pre : e - 1;
      *dot = rise;
      return;
    }
    static const uint8_t head_line_is_pre[3] = {1, 1, 0};
    static const uint16_t head_dot[3] = {5, 325, 5};
    if (e < 3) {
      *line = head_line_is_pre[e] ? pre : 0;
      *dot = head_dot[e];
    } else {
      *line = e - 3;
      *dot = rise;
    }
  }
  bool first_after(uint32_t line, uint32_t dot, uint32_t *e) const {
    const uint32_t past = dot < rise ? 0 : 1;
    if (!bg_high) {
      if (line == pre) *e = past;
      else if (line < 240) *e = line + 1 + past;
      else return false;
      return true;
    }
    const uint32_t in_head = dot < 5 ? 0 : 1 + past;
    if (line == pre) *e = in_head;
    else if (line == 0) *e = 2 + in_head;
    else if (line < 240) *e = line + 3 + past;
    else return false;
    return true;
  }
};

uint32_t mmc3_window_dots() {
  const HwCart &c = hw_cart;
  if (c.latch) return 0;  // a held-back or delayed IRQ counts down on the board clock
  if (!c.irq_enable) return UINT32_MAX;
  const uint32_t safe = clockings_before_irq();
  const PpuState &p = ppu;
  if (ppu_is_blank()) {
    // Rendering off: the bus holds v, which only port accesses change; at most one rise, next dot.
    return (c.a12 || !(p.v & 0x1000) || safe >= 1) ? UINT32_MAX : 1;
  }
  if (renders_without_rises()) return UINT32_MAX;
  if (renders_one_rise_a_line()) {
    const uint32_t pre = hw_region_timing.pal ? 311u : 261u, frame = (pre + 1) * 341u;
    const RiseList rises{pre, p.bg_table ? 325u : 261u, p.bg_table};
    uint32_t e, line, dot;
    if (!rises.first_after(p.scanline, p.dot, &e)) return UINT32_MAX;
    e += safe + (hw_fault_mmc3_window() == 1 ? 1 : 0);
    if (e > rises.last()) return UINT32_MAX;
    rises.at(e, &line, &dot);
    return (line * 341u + dot + frame - (p.scanline * 341u + p.dot)) % frame;
  }
  // Any bus traffic: a counted rise needs A12 low for three CPU cycles (seven dots) after a fall, so
  // counted rises are eight dots apart at least, the first one dot away at the soonest.
  if (hw_fault_mmc3_window() == 2) return UINT32_MAX;
  const uint64_t dots = 1 + 8ull * safe;
  return dots < UINT32_MAX ? uint32_t(dots) : UINT32_MAX;
}
