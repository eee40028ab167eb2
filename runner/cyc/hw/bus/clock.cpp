// The master clock's control: power-on and the first tick, ticks run part-way through a cycle for a
// register access, and the window of cycles whose PPU phases may be owed (when it opens, which boards
// allow it). Runs at cycle ends and on decisions, never per dot; no allocation.
#include <cstring>

#include "hw/bus/clock.h"

using namespace hw_bus;

namespace hw_bus {

uint64_t defer_until, paused_until;
uint8_t deferrable, defer_rebanks, defer_board_dots, defer_a12_counter, quiet_board;

namespace {

// Dots from the PPU position to the arrival at (line, dot), 1..frame.
inline uint32_t dots_to(uint32_t pos, uint32_t frame, uint32_t line, uint32_t dot) {
  const uint32_t e = line * 341u + dot;
  const uint32_t d = e >= pos ? e - pos : e + frame - pos;
  return d ? d : frame;
}

}  // namespace

// At the end of a cycle that ran every phase at its tick (tick = 1 next): opens a window of whole
// cycles in which no owed phase can change the NMI output, set hw_frame_done or reach the board's
// CPU side. The NMI output changes on its own only through the VBlank set pipeline (from line 241
// dot 0), the pre-render clear (dot 1) and a pending $2002 read clear; the frame flags fall at
// 241/1 and at the start of the observation line.
void open_window() {
  if (hw.tick != 1) return;
  // Whatever watches every tick or every cycle, or that the per-dot work feeds to the CPU side.
  if (hw_road_off(HW_ROAD_OWED_PHASES) || hw_tick_probe || cyc_trace_cycle_hook || hw_isolated || hw_zapper.port ||
      hw_extra_timing.scanlines || hw_extra_timing.active)
    return;
  const PpuState &p = ppu;
  if (p.read2002 | p.vset | p.vblank_pending) return;
  if (board_follows_ppu()) return;
  const uint8_t pal = hw_region_timing.pal;
  const uint32_t lines = pal ? 312u : 262u, frame = lines * 341u;
  const uint32_t pos = (uint32_t)p.scanline * 341u + p.dot;
  if (pos >= frame) return;
  uint32_t d = dots_to(pos, frame, 241, 0);
  const uint32_t clear = dots_to(pos, frame, lines - 1, 1);
  if (clear < d) d = clear;
  if (hw_observe_line >= 0 && (uint32_t)hw_observe_line < lines) {
    const uint32_t seen = dots_to(pos, frame, (uint32_t)hw_observe_line, 0);
    if (seen < d) d = seen;
  }
  if (defer_board_dots && hw_board.ops.defer_dots) {  // a cartridge loaded since has none
    // The board's IRQ (an A12 counter's, a line detector's) comes at a dot the board names.
    const uint32_t board = hw_board.ops.defer_dots();
    if (board < d) d = board;
  }
  // Every owed dot must come before the arrival, with a margin for the odd-frame skipped dot:
  // an NTSC cycle has 3 dots, n PAL cycles at most 16n/5 + 1.
  if (d < 8) return;
  const uint32_t n = pal ? (d - 4) * 5 / 16 : (d - 4) / 3;
  defer_until = hw.cycles + n;
}

namespace {

// Boards whose CPU side never depends on the PPU's dots and whose PPU side changes nothing but
// their own PPU-facing state, as their rows say (BOARD_DEFERS), while the row's may_defer agrees
// (a board's trace may need every dot at its tick).
bool board_defers() {
  const HwMapperRow &row = hw_board_row(hw_cart.mapper);
  if (!(row.facts & BOARD_DEFERS)) return false;
  return !row.ops.may_defer || row.ops.may_defer();
}

// The phases a quiet cycle owes, by PAL phase: the previous cycle's ticks 1..15 (1..11), then
// this cycle's tick 0 (on PAL at the phase those ticks move on to).
void build_quiet_steps() {
  for (uint8_t p = 0; p < 5; ++p) {
    HwQuietStep &s = hw_quiet.step[p];
    if (hw_region_timing.pal) {
      const uint8_t next = (uint8_t)((p + 1) % 5);
      s.tick0 = (uint8_t)(next == 0 || next == 2);
      s.add = (uint8_t)(PAL_REST.run[p].count + s.tick0);
      s.first = PAL_REST.run[p].half_first;
      s.next = next;
    } else {
      const uint8_t a = hw.align & 3;
      s.tick0 = NTSC_TICK0.run[a].count;
      s.add = (uint8_t)(NTSC_REST.run[a].count + s.tick0);
      s.first = NTSC_REST.run[a].half_first;
      s.next = 0;
    }
  }
  for (uint8_t p = 0; p < 5; ++p) {
    uint8_t sum = 0;
    for (uint8_t k = 0; k < 5; ++k) {
      hw_quiet.pal_adds[p][k] = sum;
      sum = uint8_t(sum + hw_quiet.step[(p + k) % 5].add);
    }
  }
}

// The board's own defer window kept off by its switch (the row names it; 0 names none).
bool board_window_off() { return hw_road_off(hw_board.ops.bus.window_road); }

void decide() {
  close_window();
  deferrable = board_defers() && !board_window_off();
  const HwBoardOps &ops = hw_board_row(hw_cart.mapper).ops;
  defer_rebanks = ops.ppu_rebanks_prg != nullptr;
  defer_a12_counter = deferrable && hw_cart.ppu_watch_edges;
  defer_board_dots = deferrable && ops.defer_dots != nullptr;
  // The deferring boards but one whose clock raises an IRQ from counting alone: a board clock that
  // runs on the quiet road too (board_quiet_clock) ends its stretches in time, and an A12 counter's
  // clock counts down only the IRQ delay that quiet_open waits out.
  quiet_board = deferrable && !ops.clock_off_quiet_road;
  build_quiet_steps();
}

}  // namespace
}  // namespace hw_bus

namespace {

// What hw_clock_run_ticks does before its ticks; true where they may owe their phases.
bool run_ticks_begin(int32_t &n) {
  // The caller reads the PPU right after these ticks; the rest of this cycle runs with the window
  // set aside. Inside a window the ticks owe their phases like those of any other cycle, and one
  // catch-up then runs them on the catch-up roads up to the dot the access reads (with the phases
  // owed before the access where that needs nothing earlier, see bus_read). A pending $2002 clear
  // that would change the NMI output before the sample in these ticks needs every phase at its
  // tick; so do the A12 counters, which must catch up at the access itself and would only split
  // the short run in two.
  const bool owed = hw.cycles < defer_until && !defer_a12_counter && !(ppu.read2002 && ppu_nmi_output());
  const uint64_t until = hw_quiet.until;
  hw_quiet_close();
  if (defer_until) {
    paused_until = defer_until;
    defer_until = 0;
    hw_quiet.held = until;
  }
  if (hw_region_timing.pal && n == 7) n = 9;  // callers count NTSC ticks to the IRQ sampling point
  if (owed) {
    // Outside VBlank the pending clear changes nothing; left pending it would only keep the
    // catch-up's first dot off the batched roads.
    if (!ppu.vblank) ppu.read2002 = 0;
    owed_ticks(n);
  }
  return owed;
}

// The rest of hw_clock_run_ticks where the ticks did not owe their phases.
void run_ticks_at_ticks(int32_t n) {
  // Never wraps: hw_cycle_finish must still find a tick of this cycle to run.
  const uint8_t stop = (uint8_t)(ticks_per_cycle() - 1);
  catch_up();
  while (n-- > 0 && hw.tick < stop) run_one_tick();
}

}  // namespace

void hw_clock_run_ticks(int32_t n) {
  if (hw_isolated) return;
  if (run_ticks_begin(n))
    catch_up();
  else
    run_ticks_at_ticks(n);
}

uint32_t hw_clock_run_ticks_owing(int32_t n, uint32_t max_dots) {
  if (hw_isolated) return 0;
  if (!run_ticks_begin(n)) {
    run_ticks_at_ticks(n);
    return 0;
  }
  const uint32_t dots = owed_dots();
  if (dots > max_dots) {
    catch_up();
    return 0;
  }
  return dots;
}

void hw_clock_power_on(uint8_t pal, uint32_t align) {
  std::memset(&hw, 0, sizeof hw);
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  std::memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
  hw_region_timing.pal = pal ? 1 : 0;
  hw_region_timing.phase = pal ? (uint8_t)((uint8_t)align % 5) : 0;
  hw.align = (uint8_t)(align & 3);
  hw_dma_stalls = 0;
  hw_quiet.lazy = 0;
  hw_quiet.back = 0;
  hw_quiet.owed = 0;
  hw_quiet.owed_half_first = 0;  // nothing of the previous run shows in the new one
  owed_writes_clear();
  close_window();
  deferrable = 0;
  defer_a12_counter = 0;
  defer_board_dots = 0;
  HwRoadCounts &k = hw_road_counts;
  k.caught_up = k.quiet_stretches = k.quiet_granted = k.lazy_stretches = 0;
  k.quiet_oam_reads = k.quiet_data_writes = k.quiet_address_writes = k.quiet_mask_writes = 0;
}

void hw_clock_first_tick() {
  hw_frame_done = 0;
  hw_dma_stalls = 0;
  // Tick 0 without board clock and without the full dot: the chips have just been powered on.
  const uint8_t position = hw_region_timing.pal ? hw_region_timing.phase : hw.align;
  if (position == 2) {
    ppu_half_dot();
    if (hw_tick_probe) hw_tick_probe(0, HW_WORK_PPU_HALF_DOT);
  }
  apu_cycle();
  if (hw_tick_probe) hw_tick_probe(0, HW_WORK_APU_CYCLE);
  hw.tick = 1;
  decide();
}

void hw_clock_sync() {
  hw_quiet_settle();
  catch_up();
  decide();
}

uint32_t hw_clock_owed_phases() {
  hw_quiet_settle();
  return hw_quiet.owed;
}
