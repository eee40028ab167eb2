// Master clock and CPU bus: the NTSC and PAL tick schedules, the bus-cycle protocol, read and write
// decode with the open-bus latches, DMA cycle insertion, the isolated mode and the code-write watch.
// This is the innermost loop of every run: no allocation, no locking, no indirect call on the
// per-cycle path except hw_code_write (changed watched byte only) and the test probe (null in runs).
// PPU phases may be owed; every path that could let anyone see the PPU runs them first.
#include <cstring>

#include "hw/boards/boards.h"
#include "hw/boards/mmc.h"
#include "hw/boards/mmc5/mmc5.h"
#include "hw/hw.h"

HwState hw;
HwRegionTiming hw_region_timing;
HwExtraTiming hw_extra_timing;
uint32_t hw_dma_stalls;
uint8_t hw_isolated;
uint64_t hw_isolated_budget, hw_isolated_cycles, hw_isolated_io_writes;
uint8_t hw_code_watch[34816];
static void no_code_write(uint32_t, uint8_t) {}
void (*hw_code_write)(uint32_t, uint8_t) = no_code_write;
void (*hw_tick_probe)(uint8_t, uint8_t);

HwQuiet hw_quiet;
uint8_t hw_quiet_disabled;
uint64_t hw_quiet_stretches, hw_quiet_granted, hw_quiet_oam_reads, hw_quiet_data_writes, hw_quiet_address_writes,
    hw_quiet_mask_writes;

uint8_t hw_clock_defer_disabled;
uint64_t hw_clock_caught_up;

// Owed PPU phases (hw_quiet.owed, hw_quiet.owed_half_first): they alternate dot / half dot, so a
// count and the kind of the first say it all.
// Cycles whose hw.cycles is below this run their PPU phases owed (0: none). Opened only at the end
// of a cycle that ran every phase at its tick; closed by whatever could change what it relies on.
static uint64_t defer_until;
// The window set aside while a register access runs ticks part-way through a cycle: the rest of
// that cycle runs tick by tick, then the window goes on.
static uint64_t paused_until;
// The board allows deferring at all; decided at power-on, frame start and loads.
static uint8_t deferrable;
static uint8_t defer_mmc1;  // MMC1: deferring also needs the PPU's A12 to leave PRG mapping alone
// The MMC3 counters: windows end before the counter could raise its IRQ; board register writes and
// the port writes that change what the PPU puts on its bus end them.
static uint8_t defer_a12_counter;
// The board has no CPU clock and raises no IRQ of its own between its register accesses.
static uint8_t quiet_board;

namespace {

// The disk adapter and the MMC5 as power-on found the board (from its row): the bus treats both
// apart, the disk adapter for its RAM and late clock, the MMC5 for its watches.
inline bool fds_board() { return (hw_board_hooks & HW_HOOK_FDS) != 0; }
inline bool mmc5_board() { return (hw_board_hooks & HW_HOOK_MMC5) != 0; }

template <bool PROBED>
inline void report(uint8_t t, uint8_t work) {
  if constexpr (PROBED) hw_tick_probe(t, work);
}

template <bool PROBED>
inline void late_clock(uint8_t t) {
  if (fds_board()) {
    hw_cart_cpu_clock_late();
    report<PROBED>(t, HW_WORK_BOARD_CLOCK_LATE);
  }
}

template <bool PROBED>
inline void dot(uint8_t t) {
  ppu_dot();
  report<PROBED>(t, HW_WORK_PPU_DOT);
}

template <bool PROBED>
inline void half_dot(uint8_t t) {
  ppu_half_dot();
  report<PROBED>(t, HW_WORK_PPU_HALF_DOT);
}

template <bool PROBED>
inline void apu(uint8_t t) {
  if (hw_extra_timing.active) return;  // sound stands still during the extra idle lines
  apu_cycle();
  report<PROBED>(t, HW_WORK_APU_CYCLE);
}

template <bool PROBED>
inline void sample_nmi(uint8_t t) {
  cpu_nmi_input(ppu_nmi_output());
  report<PROBED>(t, HW_WORK_NMI_SAMPLE);
}

template <bool PROBED>
inline void sample_irq(uint8_t t) {
  apu_sample_irq();
  report<PROBED>(t, HW_WORK_IRQ_SAMPLE);
}

// One NTSC tick t (0..11); the dot grid is shifted by the alignment.
template <bool PROBED>
inline void ntsc_tick(uint8_t t) {
  const uint8_t a = hw.align;
  if (t == 0) {
    hw_cart_cpu_clock();
    report<PROBED>(0, HW_WORK_BOARD_CLOCK);
    if (a == 0)
      dot<PROBED>(0);
    else if (a == 2)
      half_dot<PROBED>(0);
    apu<PROBED>(0);
    return;
  }
  if (t == 4)
    sample_nmi<PROBED>(t);
  else if (t == 7)
    sample_irq<PROBED>(t);
  const uint8_t m = (t + a) & 3;
  if (m == 0)
    dot<PROBED>(t);
  else if (m == 2)
    half_dot<PROBED>(t);
  if (t == 11) late_clock<PROBED>(t);
}

// One PAL tick t (0..15); the dot grid position is the phase, which moves on after tick 15.
template <bool PROBED>
inline void pal_tick(uint8_t t) {
  const uint8_t p = hw_region_timing.phase;
  if (t == 0) {
    hw_cart_cpu_clock();
    report<PROBED>(0, HW_WORK_BOARD_CLOCK);
    if (p == 0) {
      dot<PROBED>(0);
      apu<PROBED>(0);
    } else if (p == 2) {
      apu<PROBED>(0);
      half_dot<PROBED>(0);
    } else {
      apu<PROBED>(0);
    }
    return;
  }
  if (t == 6)
    sample_nmi<PROBED>(t);
  else if (t == 9)
    sample_irq<PROBED>(t);
  const uint8_t m = (uint8_t)((p + t) % 5);
  if (m == 0)
    dot<PROBED>(t);
  else if (m == 2)
    half_dot<PROBED>(t);
  if (t == 15) {
    late_clock<PROBED>(t);
    hw_region_timing.phase = (uint8_t)((p + 1) % 5);
  }
}

inline uint8_t ticks_per_cycle() { return hw_region_timing.pal ? 16 : 12; }

// ---- Owed PPU phases

inline void owe(uint32_t n, bool half) {
  if (!hw_quiet.owed) hw_quiet.owed_half_first = half;
  hw_quiet.owed += n;
}

// The owed phases on the phase grid: grid point u = master tick + offset holds a dot when u mod
// period is 0 and a half dot when it is 2 (NTSC period 4, PAL 5); phases are numbered along it,
// 2q for the dot at u = period * q and 2q + 1 for the half dot after it.
struct OwedGrid {
  uint64_t first;  // number of the first owed phase of the catch-up under way
  uint32_t offset;
  uint8_t period, on;  // period 5: PAL, 16 ticks a cycle; 4: NTSC, 12
};
OwedGrid owed_grid;

inline uint64_t grid_phases_below(uint64_t u, uint32_t period) {
  const uint32_t r = uint32_t(u % period);
  return 2 * (u / period) + (r > 0) + (r > 2);
}

// Places the n owed phases on the grid: they are the last n phases before the clock's position.
void owed_grid_set(uint32_t n) {
  OwedGrid &g = owed_grid;
  const uint8_t per = ticks_per_cycle();
  const uint64_t now = (hw.tick == 0 || hw.tick >= per) ? (hw.cycles + 1) * per : hw.cycles * per + hw.tick;
  if (hw_region_timing.pal) {
    g.period = 5;
    g.offset = uint32_t((hw_region_timing.phase + 5 - (now / per) % 5) % 5);
  } else {
    g.period = 4;
    g.offset = hw.align & 3;
  }
  g.first = grid_phases_below(now + g.offset, g.period) - n;
  g.on = 1;
}

// $2007 writes whose ticks stayed owed: the byte the memory write takes (set before the write's
// ticks) and the start of its request (after them) land at their places among the owed phases.
// The byte alone goes in only where a write still under way may take it before the start.
// A write request takes its byte within seven phases of its start.
constexpr uint32_t DATA_WRITE_TAKES_BYTE = 7;
// Room for the port writes of a good part of a palette demo's picture.
constexpr uint32_t OWED_DATA_WRITES = 512;
PpuOwedWrite owed_data_writes[OWED_DATA_WRITES];
uint32_t owed_data_write_count;
// The place of the last $2006 copy to v owed; set off there, it has landed this many phases later
// (at most five dots), after which a write may change t again.
constexpr uint32_t ADDRESS_WRITE_LANDS = 12;
uint32_t owed_address_phase;
uint8_t owed_address_pending;

// Whether a $2007 write's byte at phase `at` needs no entry of its own: the last write request owed
// has taken its byte by then, or, with none owed, the request pipeline rests already.
bool data_byte_waits(uint32_t at) {
  for (uint32_t n = owed_data_write_count; n--;)
    if (owed_data_writes[n].start) return owed_data_writes[n].phase + DATA_WRITE_TAKES_BYTE <= at;
  return ppu_data_write_at_rest();
}

// A $2006 write at phase `at` of the owed ones, with `dots` dots owed before it: made at once where it
// may be (ppu_address_write_owing), no earlier copy to v still landing; a second write's copy waits
// in the list.
bool owe_address_write(uint8_t value, uint32_t at, uint32_t dots) {
  if (owed_address_pending && at < owed_address_phase + ADDRESS_WRITE_LANDS) return false;
  bool lands = false;
  if (!ppu_address_write_owing(value, dots, &lands)) return false;
  if (lands) {
    owed_data_writes[owed_data_write_count++] = {at, value, 0, 1, 0, ppu.t};
    owed_address_phase = at;
    owed_address_pending = 1;
  }
  return true;
}

// A $2001 write at phase `at` that leaves rendering off: the mask's work waits in the list with the
// data bus as the write finds it.
bool owe_mask_write(uint8_t value, uint32_t at, uint32_t dots) {
  if (!ppu_mask_write_owing(value, dots)) return false;
  owed_data_writes[owed_data_write_count++] = {at, value, 0, 0, 1, 0, hw.data_bus};
  return true;
}

// The owed phases, in pieces between the places of the $2007 writes owed among them. One call site
// runs them, so that the usual catch-up, with no write owed, keeps the PPU's road inline.
void run_owed() {
  const uint32_t n = hw_quiet.owed;
  hw_quiet.owed = 0;
  hw_clock_caught_up += n;
  if (defer_a12_counter) owed_grid_set(n);  // only the A12 counters time their watched dots by it
  const uint32_t count = owed_data_write_count;
  owed_data_write_count = 0;
  owed_address_pending = 0;
  // The port side has made the owed $2006 writes already; the copies to v take t as each left it.
  const uint16_t port_t = ppu.t;
  bool copies = false;
  bool half_first = hw_quiet.owed_half_first;
  uint32_t done = 0, i = 0;
  bool started = false;  // a write request started at `done`
  for (;;) {
    if (started && !(half_first && done < n)) {
      // The writes that follow on the PPU's write road, from the dot after the start.
      started = false;
      if (!half_first && (i == count || owed_data_writes[i].phase > done))
        done += ppu_write_train(owed_data_writes, count, &i, done, n);
      continue;
    }
    // Up to the next write's place, or the half dot a start leaves first, or the end.
    const uint32_t to = started ? done + 1 : i < count ? owed_data_writes[i].phase : n;
    ppu_run_phases(to - done, half_first);
    half_first ^= ((to - done) & 1) != 0;
    done = to;
    if (started) continue;
    if (i == count) break;
    const PpuOwedWrite &w = owed_data_writes[i++];
    if (w.address) {
      ppu_address_write_lands(w.t);
      copies = true;
      continue;
    }
    if (w.mask) {
      ppu_mask_write_lands(w.value, w.bus);
      continue;
    }
    ppu.write_data = w.value;
    if (w.start) {
      ppu_data_write_start();
      started = true;
    }
  }
  if (copies) ppu.t = port_t;
  owed_grid.on = 0;
}

inline void catch_up() {
  if (hw_quiet.owed) run_owed();
}

// The dots among the owed phases.
inline uint32_t owed_dots() {
  const uint32_t n = hw_quiet.owed;
  return hw_quiet.owed_half_first ? n / 2 : (n + 1) / 2;
}

inline void close_window() {
  defer_until = 0;
  paused_until = 0;
  hw_quiet_close();
}

// Back from a register access that ran ticks itself, once the cycle's last tick has run. A $2002
// read whose VBlank clear is still pending (no ticks ran in isolated mode) would change the NMI
// output inside owed phases. The quiet stretch set aside with the window goes on with it: the
// access's ticks changed nothing it was opened on (whatever does closes it), as a port write
// inside a stretch changes nothing.
inline void resume_window() {
  if (!paused_until) return;
  if (!ppu.read2002) {
    defer_until = paused_until;
    if (hw_quiet.held > hw.cycles) hw_quiet.until = hw_quiet.held;
  }
  hw_quiet.held = 0;
  paused_until = 0;
}

// The clock moves on from where a lazily counted $2004 read left it: the next cycle counted lazily
// owes the read's ticks 1..7 already, and stands at tick 1.
inline void quiet_mid_end() {
  hw_quiet.owed -= hw_quiet.back;
  hw_quiet.back = 0;
  hw.tick = 1;
}

// MMC1 in 4 KB CHR mode with the two CHR banks differing in the PRG/RAM bits: PPU A12 re-banks PRG.
inline bool board_follows_ppu() {
  return defer_mmc1 && (hw_cart.ctrl & 0x10) && ((hw_cart.chr0 ^ hw_cart.chr1) & 0x1C);
}

// Phase count and first kind of a run of ticks [from, to] of one cycle, from the same grid rules
// as ntsc_tick and pal_tick (position: alignment on NTSC, phase on PAL).
struct PhaseRun {
  uint8_t count, half_first;
};
constexpr PhaseRun phase_run(bool pal, uint8_t position, uint8_t from, uint8_t to) {
  PhaseRun r{0, 0};
  for (uint8_t t = from; t <= to; ++t) {
    const uint8_t m = pal ? (uint8_t)((position + t) % 5) : (uint8_t)((t + position) & 3);
    if (m != 0 && m != 2) continue;
    if (r.count == 0) r.half_first = m == 2;
    r.count++;
  }
  return r;
}
struct PhaseTable {
  PhaseRun run[5];
};
constexpr PhaseTable phase_table(bool pal, uint8_t from, uint8_t to) {
  PhaseTable t{};
  for (uint8_t p = 0; p < 5; ++p) t.run[p] = phase_run(pal, p, from, to);
  return t;
}
// By PAL phase: ticks 1..15. By NTSC alignment: ticks 1..11 and tick 0.
constexpr PhaseTable PAL_REST = phase_table(true, 1, 15);
constexpr PhaseTable NTSC_REST = phase_table(false, 1, 11);
constexpr PhaseTable NTSC_TICK0 = phase_table(false, 0, 0);
// Three dots and three half dots every NTSC cycle; 16 of each every five PAL cycles.
static_assert(NTSC_REST.run[0].count + NTSC_TICK0.run[0].count == 6 && NTSC_REST.run[1].count == 6 &&
              NTSC_REST.run[2].count + NTSC_TICK0.run[2].count == 6 && NTSC_REST.run[3].count == 6);
static_assert(PAL_REST.run[0].count + PAL_REST.run[1].count + PAL_REST.run[2].count + PAL_REST.run[3].count +
                  PAL_REST.run[4].count + 2 == 32);

// Ticks 1..11 (1..15) with the PPU phases owed: the same order of all other work.
inline void owed_rest_of_cycle() {
  if (hw_region_timing.pal) {
    const uint8_t p = hw_region_timing.phase;
    owe(PAL_REST.run[p].count, PAL_REST.run[p].half_first);
    cpu_nmi_input(ppu_nmi_output());
    apu_sample_irq();
    hw_region_timing.phase = (uint8_t)((p + 1) % 5);
  } else {
    const PhaseRun &r = NTSC_REST.run[hw.align & 3];
    owe(r.count, r.half_first);
    cpu_nmi_input(ppu_nmi_output());
    apu_sample_irq();
    if (fds_board()) hw_cart_cpu_clock_late();  // tick 11, after the samples
  }
  hw.tick = 0;
}

// Tick 0 with the PPU phase owed.
[[gnu::always_inline]] inline void owed_tick0() {
  hw_cart_cpu_clock();
  if (hw_region_timing.pal) {
    const uint8_t p = hw_region_timing.phase;
    owe(p == 0 || p == 2, p == 2);
  } else {
    const PhaseRun &r = NTSC_TICK0.run[hw.align & 3];
    owe(r.count, r.half_first);
  }
  apu_cycle();
  hw.tick = 1;
}

// Any one tick with its PPU phase owed, for the rest of a cycle whose access ran ticks itself.
inline void owed_tick() {
  const uint8_t t = hw.tick;
  if (t == 0) {
    owed_tick0();
    return;
  }
  uint8_t m;
  if (hw_region_timing.pal) {
    const uint8_t p = hw_region_timing.phase;
    if (t == 6)
      cpu_nmi_input(ppu_nmi_output());
    else if (t == 9)
      apu_sample_irq();
    m = (uint8_t)((p + t) % 5);
    if (t == 15) hw_region_timing.phase = (uint8_t)((p + 1) % 5);
  } else {
    if (t == 4)
      cpu_nmi_input(ppu_nmi_output());
    else if (t == 7)
      apu_sample_irq();
    m = (uint8_t)((t + hw.align) & 3);
  }
  if (m == 0 || m == 2) owe(1, m == 2);
  if (t == 11 && !hw_region_timing.pal && fds_board()) hw_cart_cpu_clock_late();
  hw.tick = (uint8_t)(t + 1);
}

// Runs of ticks of a cycle by position (alignment on NTSC, phase on PAL) and a tick t: ticks 1..t
// for the owed run below, or t..last for the rest of a cycle whose access ran ticks itself.
struct TickRuns {
  PhaseRun run[2][5][16];
};
constexpr TickRuns tick_runs(bool rest) {
  TickRuns r{};
  for (uint8_t pal = 0; pal < 2; ++pal)
    for (uint8_t p = 0; p < 5; ++p)
      for (uint8_t t = 1; t < 16; ++t)
        r.run[pal][p][t] = rest ? phase_run(pal != 0, p, t, pal ? 15 : 11) : phase_run(pal != 0, p, 1, t);
  return r;
}
constexpr TickRuns TICK_RUNS = tick_runs(false), TICK_RESTS = tick_runs(true);

// n ticks from hw.tick with their phases owed, never the cycle's last: the work of n calls of
// owed_tick, the phases owed at once and the NMI and IRQ samples taken where their ticks fall.
inline void owed_ticks(int32_t n) {
  const uint8_t stop = (uint8_t)(ticks_per_cycle() - 1);
  if (n > 0 && hw.tick == 0) {
    owed_tick0();
    n--;
  }
  if (n <= 0 || hw.tick != 1) {
    while (n-- > 0 && hw.tick < stop) owed_tick();
    return;
  }
  const uint8_t last = (uint8_t)(n < stop ? n : stop - 1);  // ticks 1..last
  const uint8_t pal = hw_region_timing.pal;
  const PhaseRun &r = TICK_RUNS.run[pal][pal ? hw_region_timing.phase : hw.align & 3][last];
  if (r.count) owe(r.count, r.half_first);
  if (last >= (pal ? 6 : 4)) cpu_nmi_input(ppu_nmi_output());
  if (last >= (pal ? 9 : 7)) apu_sample_irq();
  hw.tick = (uint8_t)(last + 1);
}

// The ticks from hw.tick to the cycle's last with their phases owed: the work of owed_tick over
// each, the phases owed at once and the NMI and IRQ samples taken where their ticks fall.
inline void owed_ticks_to_end() {
  if (hw.tick == 0) owed_tick0();
  const uint8_t t = hw.tick, pal = hw_region_timing.pal, p = hw_region_timing.phase;
  const PhaseRun &r = TICK_RESTS.run[pal][pal ? p : hw.align & 3][t];
  if (r.count) owe(r.count, r.half_first);
  if (t <= (pal ? 6 : 4)) cpu_nmi_input(ppu_nmi_output());
  if (t <= (pal ? 9 : 7)) apu_sample_irq();
  if (pal)
    hw_region_timing.phase = (uint8_t)((p + 1) % 5);
  else if (fds_board())
    hw_cart_cpu_clock_late();  // tick 11, after the samples
  hw.tick = 0;
}

// The paused window still covers this cycle (the $2002 clear of the access has already run).
inline bool paused_covers() { return paused_until > hw.cycles && !ppu.read2002; }

// Dots from the PPU position to the arrival at (line, dot), 1..frame.
inline uint32_t dots_to(uint32_t pos, uint32_t frame, uint32_t line, uint32_t dot) {
  const uint32_t e = line * 341u + dot;
  const uint32_t d = e >= pos ? e - pos : e + frame - pos;
  return d ? d : frame;
}

// At the end of a cycle that ran every phase at its tick (tick = 1 next): opens a window of whole
// cycles in which no owed phase can change the NMI output, set hw_frame_done or reach the board's
// CPU side. The NMI output changes on its own only through the VBlank set pipeline (from line 241
// dot 0), the pre-render clear (dot 1) and a pending $2002 read clear; the frame flags fall at
// 241/1 and at the start of the observation line.
void open_window() {
  if (hw.tick != 1) return;
  // Whatever watches every tick or every cycle, or that the per-dot work feeds to the CPU side.
  if (hw_clock_defer_disabled || hw_tick_probe || cyc_trace_cycle_hook || hw_isolated || hw_zapper.port ||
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
  if (defer_a12_counter) {
    const uint32_t board = mmc3_window_dots();
    if (board < d) d = board;
  }
  if (mmc5_board()) {
    const uint32_t board = mmc5_defer_dots();  // its IRQ and frame detection follow the PPU's reads
    if (board < d) d = board;
  }
  // Every owed dot must come before the arrival, with a margin for the odd-frame skipped dot:
  // an NTSC cycle has 3 dots, n PAL cycles at most 16n/5 + 1.
  if (d < 8) return;
  const uint32_t n = pal ? (d - 4) * 5 / 16 : (d - 4) / 3;
  defer_until = hw.cycles + n;
}

// Boards whose CPU side never depends on the PPU's dots and whose PPU side changes nothing but
// their own PPU-facing state, as their rows say (NROM, the discrete boards without a PPU address
// watch, MMC1, the MMC3 family but the RAMBO-1, the MMC5 with windows limited by mmc5_defer_dots,
// the disk system, whose per-cycle clock runs on the owed road too); the MMC3 counter's trace
// needs every dot at its tick.
bool board_defers() {
  const HwMapperRow &row = hw_board_row(hw_cart.mapper);
  if (!(row.facts & BOARD_DEFERS)) return false;
  return row.family != BOARD_MMC3 || mmc3_defers(hw_cart.mapper);  // unless its counter is traced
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

void decide() {
  close_window();
  deferrable = board_defers();
  defer_mmc1 = hw_board_row(hw_cart.mapper).family == BOARD_MMC1;
  defer_a12_counter = deferrable && hw_cart.ppu_watch_edges;
  // The deferring boards but a discrete one that counts CPU cycles for its IRQ: the MMC5's clock
  // runs on the quiet road too, and those of the MMC3 family count down only the IRQ delay that
  // quiet_open waits out.
  quiet_board = deferrable && !(hw_board.family == BOARD_DISCRETE && (hw_board_hooks & HW_HOOK_CPU_CLOCK));
  build_quiet_steps();
}

// The coming quiet cycles only count themselves where the stretch allows it and their sound steps
// may all be owed; the accounting starts from here. What only the lazy accounting counts (the
// controller ports' work after a read or a $4016 write, the DMC's quiet expiries) ends a stretch
// counted one cycle at a time where it comes.
inline void lazy_arm() {
  hw_quiet.lazy = hw_quiet.lazy_ok && (!hw_quiet.sound || apu_sound_may_owe());
  hw_quiet.settled = hw.cycles;
  if (!hw_quiet.lazy) {
    const uint64_t end = hw.cycles + apu_quiet_cycles(false);
    if (end < hw_quiet.until) hw_quiet.until = end;
  }
}

// At the end of a cycle inside a window: opens a quiet stretch for the coming cycles when nothing
// but the APU's quiet step, the owed phases and the access can happen in them. The samples of the
// NMI input and the IRQ line must already read what they will read all through the stretch.
[[gnu::noinline]] void quiet_open() {
  if (hw_quiet.until > hw.cycles) {
    // Nothing closed the stretch (APU, board, DMA and clock changes do): this cycle reached only
    // the PPU ports or the controller ports (whose work the lazy accounting counts) or took the
    // general road for other reasons, so only the PPU side may have moved.
    if (hw.tick == 1 && !paused_until && !ppu.read2002 && cpu.nmi_line == ppu_nmi_output()) {
      if (hw_quiet.until > defer_until) hw_quiet.until = defer_until;
      lazy_arm();
      return;
    }
    hw_quiet.until = 0;
    return;
  }
  hw_quiet.until = 0;
  if (!quiet_board || hw_quiet_disabled || hw.tick != 1 || paused_until) return;
  if (hw_isolated || cyc_trace_enabled || hw_tick_probe || cyc_trace_cycle_hook || ppu.read2002) return;
  if (cpu.nmi_line != ppu_nmi_output()) return;  // the next sample would raise an edge
  const bool mmc5 = mmc5_board();
  if (hw_cart.latch && (defer_a12_counter || mmc5)) return;  // the board clock releases a held-back IRQ
  const uint8_t irq = (::apu.frame_irq_out || ::apu.dmc_irq || hw_cart_irq()) ? 1 : 0;
  if (hw.irq_line != irq) return;
  if (::apu.frame_irq && !::apu.irq_inhibit && !::apu.frame_irq_out) return;  // the next sample raises it
  if (::apu.oam_dma || (::apu.dmc_dma && (::apu.dmc_playing || ::apu.implicit_abort))) return;
  const bool fds = fds_board();
  uint32_t n = apu_quiet_cycles(!fds && (!apu_sound_on() || apu_sound_may_owe()));  // lazy, as lazy_arm decides
  if (fds) {
    const uint32_t disk = fds_quiet_cycles();  // cycles whose disk clock raises no IRQ
    if (disk < n) n = disk;
  }
  uint32_t low_base = 0;
  uint8_t low_write = 0;
  if (mmc5) {
    const uint32_t board = mmc5_quiet_cycles();  // cycles whose clock and reads raise no IRQ
    if (board < n) n = board;
  }
  if (!n) return;
  uint64_t until = hw.cycles + n;
  if (until > defer_until) until = defer_until;
  const uint8_t **page = hw_quiet.read_page;
  for (uint32_t n = 0; n < 8; ++n) page[n] = hw.ram + ((n & 1) << 10);  // CPU RAM and its mirrors
  for (uint32_t n = 8; n < 32; ++n) page[n] = nullptr;
  for (uint32_t n = 32; n < 64; ++n) {
    const uint32_t w = hw_cart.prg_off[(n - 32) >> 2], off = w | ((n & 3) << 10);
    if (w & (HW_SLOT_OPEN_BUS | 0xFFFu))  // a slot that is not a whole 4 KB unit: the general road
      page[n] = nullptr;
    else
      page[n] = (off & HW_SLOT_WRAM) ? hw_cart.wram + (off & 0x1FFFFu) : hw_cart.prg_rom + off;
  }
  if ((fds || (mmc5 && mmc5_low_ram_base(&low_base, &low_write))) && !(low_base & 0x1FFFu))  // work RAM at $6000-$7FFF
    for (uint32_t n = 24; n < 32; ++n) page[n] = hw_cart.wram + (low_base | ((n & 7) << 10));
  // Expansion RAM in modes 2 and 3: reads take the byte and nothing else (a mode write closes the
  // stretch, as every write to the board's registers and RAM does).
  if (mmc5 && hw_cart.mmc5.m5_exram_mode >= 2) page[0x5C00 >> 10] = hw_cart.exram;
  hw_quiet.tail_page = nullptr;
  if (mmc5) {
    hw_quiet.tail_page = page[63];
    page[63] = nullptr;
  }
  hw_quiet.low_base = low_base;
  hw_quiet.low_write = low_write;
  hw_quiet.late_clock = fds ? 1 : 0;
  hw_quiet.board_clock = mmc5 ? 1 : 0;
  // Short of its vector (tail_page) the MMC5 looks only at reads of $8000-$BFFF, and only in PCM
  // read mode, which a $5010 write closes the stretch to change.
  hw_quiet.snoop = fds || (mmc5 && (hw_cart.mmc5.m5_pcm_mode & 1)) ? 1 : 0;
  hw_quiet.sound = apu_sound_on() ? 1 : 0;
  hw_quiet.lazy_ok = !fds;  // the disk adapter's late clock runs cycle by cycle
  hw_quiet.until = until;
  lazy_arm();
  hw_quiet_stretches += 1;
  hw_quiet_granted += until - hw.cycles;
}

// Runs the tick hw.tick and moves the counter on.
template <bool PROBED>
inline void one_tick() {
  const uint8_t t = hw.tick;
  if (hw_region_timing.pal)
    pal_tick<PROBED>(t);
  else
    ntsc_tick<PROBED>(t);
  hw.tick = (uint8_t)(t + 1);
}

// Ticks 1..11 of an NTSC cycle as the four fixed call orders (one per alignment); the same work in
// the same order as ntsc_tick over t = 1..11. hw.tick follows the two sampling ticks, so that work
// inside the cycle (a board's A12 watch) can tell on which side of the NMI and IRQ samples it falls.
inline void ntsc_ticks_1_to_11() {
  switch (hw.align) {
    case 0:  // dots 4, 8; half dots 2, 6, 10
      ppu_half_dot();
      hw.tick = 4;
      cpu_nmi_input(ppu_nmi_output());
      ppu_dot();
      ppu_half_dot();
      hw.tick = 7;
      apu_sample_irq();
      ppu_dot();
      ppu_half_dot();
      break;
    case 1:  // dots 3, 7, 11; half dots 1, 5, 9
      ppu_half_dot();
      ppu_dot();
      hw.tick = 4;
      cpu_nmi_input(ppu_nmi_output());
      ppu_half_dot();
      hw.tick = 7;
      apu_sample_irq();
      ppu_dot();
      ppu_half_dot();
      ppu_dot();
      break;
    case 2:  // dots 2, 6, 10; half dots 4, 8
      ppu_dot();
      hw.tick = 4;
      cpu_nmi_input(ppu_nmi_output());
      ppu_half_dot();
      ppu_dot();
      hw.tick = 7;
      apu_sample_irq();
      ppu_half_dot();
      ppu_dot();
      break;
    default:  // dots 1, 5, 9; half dots 3, 7, 11
      ppu_dot();
      ppu_half_dot();
      hw.tick = 4;
      cpu_nmi_input(ppu_nmi_output());
      ppu_dot();
      hw.tick = 7;
      apu_sample_irq();
      ppu_half_dot();
      ppu_dot();
      ppu_half_dot();
      break;
  }
  if (fds_board()) hw_cart_cpu_clock_late();
}

// Runs the rest of the current cycle, from hw.tick to its last tick; leaves hw.tick = 0.
inline void finish_ticks() {
  if (hw.tick == 1 && !hw_region_timing.pal && !hw_tick_probe) {
    ntsc_ticks_1_to_11();
  } else {
    const uint8_t n = ticks_per_cycle();
    if (hw_tick_probe) {
      while (hw.tick < n) one_tick<true>();
    } else {
      while (hw.tick < n) one_tick<false>();
    }
  }
  hw.tick = 0;
}

inline void run_one_tick() {
  if (hw_tick_probe)
    one_tick<true>();
  else
    one_tick<false>();
}

// One cycle taken by the DMA unit before the CPU's access: its access at the boundary, then the
// ticks of the cycle. A register access of the DMA (a dummy read of $2002 or $2007) may already
// have run the first ticks through hw_clock_run_ticks; they are not run twice.
void steal_cycle() {
  hw_quiet_close();
  dma_cycle();
  dma_end_of_cycle();
  if (cyc_trace_enabled) cyc_trace_cycle_end(0, hw.data_bus);
  if (hw.cycles < defer_until) {
    hw.cycles += 1;
    owed_tick0();
    owed_rest_of_cycle();
  } else {
    catch_up();
    hw.cycles += 1;
    run_one_tick();
    finish_ticks();
    resume_window();
  }
  hw_dma_stalls += 1;
}

inline uint8_t bus_read(uint16_t address) {
  hw.data_driven = 0;
  uint8_t value;
  if (address >= 0x8000) {
    const uint32_t w = hw_cart.prg_off[(address >> 12) & 7];
    if (w & HW_SLOT_OPEN_BUS) {
      value = hw.data_bus;
    } else {
      const uint32_t off = w | (address & 0xFFFu);
      value = (off & HW_SLOT_WRAM) ? hw_cart.wram[off & 0x1FFFFu] : hw_cart.prg_rom[off];
      hw.data_driven = 1;
    }
    hw.data_bus = value;
    // The MMC5 ends its frame on the NMI vector fetch: its PPU side must be current.
    if (hw_quiet.owed && address >= 0xFFFA && mmc5_board()) catch_up();
    hw_cart_cpu_read_snoop(address, value);
  } else if (address < 0x2000) {
    value = hw.ram[address & 0x7FF];
    hw.data_driven = 1;
    hw.data_bus = value;
  } else if (address < 0x4000) {
    // The PPU ports: the console's own registers never answer here. A $2002 read outside VBlank
    // and a $2004 read take nothing from the PPU before their ticks, so inside a window one
    // catch-up after those ticks runs the owed phases and theirs together (the A12 counters time
    // the owed dots from where the catch-up runs, so they catch up at the access).
    if (!(hw.cycles < defer_until && !defer_a12_counter && ((address & 7) == 4 || ((address & 7) == 2 && !ppu.vblank))))
      catch_up();
    value = ppu_read(address);
    if (ppu.read2002 && defer_until) close_window();  // the VBlank clear is still to come
    // A $2007 read's fetch moves the bus (an A12 watch) and raises the read strobe outside the fetch
    // pattern the MMC5's owed clock assumes.
    if ((address & 7) == 7 && (defer_a12_counter || mmc5_board())) close_window();
    hw.data_driven = 1;
    hw.data_bus = value;
    hw.internal_bus = value;
    if (cyc_trace_enabled) cyc_trace_access(address, value, 0);
    return value;
  } else if (address >= 0x6000 && fds_board()) {
    // The disk adapter's RAM: no register behind it, nothing owed needs running first.
    value = hw_cart.wram[address - 0x6000u];
    hw.data_driven = 1;
    hw.data_bus = value;
  } else if (address >= 0x4020) {
    value = hw.data_bus;
    const bool mmc5 = mmc5_board();
    if (!mmc5 || mmc5_read_reaches_ppu(address)) catch_up();
    if (!mmc5 || address < 0x5C00) hw_quiet_close();  // a board may act on reads (not the MMC5's RAMs)
    if (hw_cart_cpu_read(address, &value)) {
      hw.data_driven = 1;
      hw.data_bus = value;
    }
  } else {
    value = hw.data_bus;
  }
  // The internal registers are enabled by the CPU's own address, not by the address read, so
  // DMA reads made while the CPU is halted on $4015-$4017 reach them.
  if ((uint16_t)(hw.cpu_addr - 0x4000) < 0x20) {
    const uint8_t reg = address & 0x1F;
    if (reg == 0x15) return apu_read_status();  // leaves data_bus alone; the APU port sets internal_bus itself
    if (reg == 0x16 || reg == 0x17) {
      const int port = reg & 1;
      const uint8_t bits = apu_read_controller(port);
      uint8_t v = (uint8_t)(bits | (hw.data_bus & 0xE0));
      if (hw_zapper.port == port + 1) {
        v = (uint8_t)((hw.data_bus & 0xE0) | (hw_zapper.dot_clock >= hw_zapper.light_until ? 0x08 : 0) |
                      (hw_zapper.trigger ? 0x10 : 0));
      }
      if (!(hw_oam_dma_active() && hw.data_driven)) {
        value = v;
        hw.data_bus = v;
      }
    }
  }
  hw.internal_bus = value;
  if (cyc_trace_enabled) cyc_trace_access(address, value, 0);
  return value;
}

// A $2007 write with its ticks owed, where they may be: its byte and its request's start wait
// among the owed phases (run_owed), and only the port latch takes the byte now.
bool data_write_owing(uint8_t value) {
  if (hw.cycles >= defer_until || (ppu.read2002 && ppu_nmi_output())) return false;
  if (owed_data_write_count + 2 > OWED_DATA_WRITES) catch_up();
  if (!ppu_data_write_owing(value, owed_dots())) return false;
  if (!data_byte_waits(hw_quiet.owed)) owed_data_writes[owed_data_write_count++] = {hw_quiet.owed, value, 0, 0};
  if (hw_clock_run_ticks_owing(7, 0xFFFFFFFFu)) {
    owed_data_writes[owed_data_write_count++] = {hw_quiet.owed, value, 1, 0};
  } else {
    // The ticks ran at their ticks after all, the owed phases first: the request starts now.
    ppu.write_data = value;
    ppu_data_write_start();
  }
  return true;
}

// A $2006 or $2001 write with the phases before it left owed, where it may be (NTSC). With no room
// in the list it takes the usual road: its entry must come after some owed phase, so that the next
// catch-up finds it.
bool entry_write_owing(uint8_t value, bool mask) {
  if (hw.cycles >= defer_until || !hw_quiet.owed || hw_region_timing.pal || (ppu.read2002 && ppu_nmi_output()) ||
      owed_data_write_count + 1 > OWED_DATA_WRITES)
    return false;
  return mask ? owe_mask_write(value, hw_quiet.owed, owed_dots()) : owe_address_write(value, hw_quiet.owed, owed_dots());
}

// Port writes that need no catch-up: a control write that leaves every bit the PPU's dots read as
// it stands, an address write, a mask write that leaves rendering off and a data write while the
// PPU idles, and an OAM write between the picture and the pre-render line. Not on the boards that
// watch the PPU's work as it happens, but for the MMC5's control writes that leave its copy as it
// stands (it takes nothing else from them) and its OAM writes (it takes nothing from those).
inline bool port_write_owing(uint16_t address, uint8_t value, bool mmc5) {
  if (defer_a12_counter) return false;
  if ((address & 7) == 7) return !mmc5 && data_write_owing(value);
  if ((address & 7) == 6) return !mmc5 && entry_write_owing(value, false);
  if ((address & 7) == 1) return !mmc5 && entry_write_owing(value, true);
  if ((address & 7) == 4) return hw_quiet.owed && ppu_oam_write_owing(value, owed_dots());
  return (address & 7) == 0 && hw_quiet.owed && ppu_control_write_owing(value, owed_dots());
}

inline void bus_write(uint16_t address, uint8_t value) {
  if (cyc_trace_enabled) cyc_trace_access(address, value, 1);
  const bool mmc5 = mmc5_board();
  if (mmc5) {
    // MMC5 watches every write; only those that reach its PPU side need the owed phases run. A
    // control write equal to its copy changes nothing there: the port decides (port_write_owing).
    const bool same_ctrl = address == 0x2000 && value == hw_cart.mmc5.m5_ppuctrl;
    if (!same_ctrl && mmc5_write_reaches_ppu(address)) catch_up();
    const bool moves = mmc5_write_moves_window(address, value);
    hw_cart_cpu_write(address, value);
    if (moves) close_window();
    if (address >= 0x4020 && address < 0x6000) hw_quiet_close();  // its registers: IRQs, sound, banks
  }
  if (address < 0x2000) {
    const uint32_t index = address & 0x7FF;
    if (hw_code_watch[index] && value != hw.ram[index]) hw_code_write(index, value);
    hw.ram[index] = value;
  } else if (address < 0x4000) {
    if (!port_write_owing(address, value, mmc5)) {
      catch_up();
      ppu_write(address, value);
    }
    // Control, mask, address and data writes change what the PPU's fetches put on the bus.
    if (defer_a12_counter && ((0xC3 >> (address & 7)) & 1)) close_window();
  } else if (address < 0x4018) {
    apu_write(address, value);
  } else if (address >= 0x6000 && address < 0xE000 && fds_board()) {
    hw_cart_cpu_write(address, value);  // the disk adapter's RAM: nothing owed needs running first
  } else if (address >= 0x4020 && !mmc5) {
    // A board write may change mirroring, banks or whether the board follows the PPU.
    catch_up();
    hw_quiet_close();  // banks and board state change
    hw_cart_cpu_write(address, value);
    if (board_follows_ppu() || (defer_a12_counter && address >= 0x8000)) close_window();
  }
  hw.data_bus = value;
  hw.internal_bus = value;
}

// The roads that run every phase at its tick stay out of line, so that the owed road of the two
// bus-cycle calls keeps a small frame.
[[gnu::noinline]] void rest_of_cycle_at_ticks() {
  if (paused_covers()) {
    owed_ticks_to_end();
  } else {
    catch_up();
    finish_ticks();
  }
  resume_window();
}

[[gnu::noinline]] void tick_at_ticks() {
  if (paused_covers()) {
    hw.cycles += 1;
    owed_tick();
    return;
  }
  catch_up();
  hw.cycles += 1;
  run_one_tick();
  if (deferrable) open_window();
}

[[gnu::noinline]] void steal_cycles() {
  do steal_cycle();
  while (dma_wants_cycle());
}

}  // namespace

void hw_quiet_set_aside() {
  hw_quiet.back = 0;
  paused_until = defer_until;
  defer_until = 0;
  hw_quiet.held = hw_quiet.until;
  hw_quiet.until = 0;
}

void hw_cycle_start(uint16_t address, uint8_t kind) {
  if (hw_quiet.lazy) {
    // The general road counts its own cycles; the stretch may go on lazily from its end.
    hw_quiet_settle();
    hw_quiet.lazy = 0;
    if (hw_quiet.back) hw_quiet_set_aside();  // the rest of a $2004 read's cycle runs first
  }
  hw_dma_stalls = 0;
  hw.cpu_addr = address;
  hw.cpu_reading = (kind == HW_CYCLE_READ || kind == HW_CYCLE_FETCH);
  if (hw_isolated) {
    hw_isolated_cycles += 1;
    if (hw_isolated_cycles > hw_isolated_budget) hw_frame_done = 1;
    return;
  }
  if (hw.cycles < defer_until)
    owed_rest_of_cycle();
  else
    rest_of_cycle_at_ticks();
  // PAL halts the CPU for DMA only on opcode fetches; the DMA unit itself refuses non-read cycles.
  if (!hw_region_timing.pal || kind == HW_CYCLE_FETCH) {
    if (dma_wants_cycle()) steal_cycles();
  }
}

uint8_t hw_read(uint16_t address) { return bus_read(address); }

uint8_t hw_read_rom(uint16_t address, uint8_t value) {
  hw_cart_cpu_read_snoop(address, value);
  hw.data_driven = 1;
  hw.internal_bus = value;
  hw.data_bus = value;
  if (cyc_trace_enabled) cyc_trace_access(address, value, 0);
  return value;
}

void hw_write(uint16_t address, uint8_t value) {
  if (hw_isolated) {
    const bool work_ram = address >= 0x6000 && (address < 0x8000 || (fds_board() && address < 0xE000));
    if (address >= 0x2000 && !work_ram) hw_isolated_io_writes += 1;
  }
  bus_write(address, value);
}

void hw_cycle_finish(uint8_t last) {
  if (hw_isolated) return;
  dma_end_of_cycle();
  if (cyc_trace_enabled) cyc_trace_cycle_end(last, hw.data_bus);
  if (hw.cycles < defer_until) {
    hw.cycles += 1;
    owed_tick0();
  } else {
    tick_at_ticks();
  }
  if (hw.cycles < defer_until) quiet_open();
}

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

namespace {

// Where a lazily counted port access may run: what a $2004 read or $2007 write of the general road
// would do with its ticks owed. A $2004 read or $2007 write counted just before (in the cycle right
// before this one) leaves its cycle's rest to the general road.
inline bool quiet_port_ok() {
  if (hw_region_timing.pal || defer_a12_counter || hw_quiet.board_clock || ppu.read2002) return false;
  if (hw_quiet.back) {
    if (hw.cycles == hw_quiet.mid_at) return false;
    quiet_mid_end();
  }
  return true;
}

// The general road owes ticks 1..11 at the cycle's start and ticks 0..6 before the access (they
// need nothing run first), then tick 7 at its end; here the phases up to tick 0 come with the
// stretch's count. The phases owed right before tick 0 of the access's cycle.
inline uint32_t quiet_owed_before_tick0() {
  return hw_quiet.owed + uint32_t(hw_quiet.step[0].add) * uint32_t(hw.cycles - hw_quiet.settled + 1) -
         hw_quiet.step[0].tick0;
}

inline uint8_t quiet_half_first() {
  return hw_quiet.owed ? hw_quiet.owed_half_first : NTSC_REST.run[hw.align & 3].half_first;
}

inline uint32_t dots_of(uint32_t phases, uint8_t half_first) { return half_first ? phases / 2 : (phases + 1) / 2; }

// The cycle counted with the stretch's, the clock left at tick 8 with ticks 1..7 owed (HwQuiet::back).
inline void quiet_port_end(uint16_t address, uint8_t kind, uint8_t value, uint8_t half_first) {
  hw_quiet_start(address, kind);
  hw.data_bus = value;
  hw.internal_bus = value;
  if (!hw_quiet.owed) hw_quiet.owed_half_first = half_first;
  hw_quiet.back = TICK_RUNS.run[0][hw.align & 3][7].count;
  hw_quiet.owed += hw_quiet.back;
  hw.cycles += 1;
  hw_quiet.mid_at = hw.cycles;
  hw.tick = 8;
}

}  // namespace

bool hw_quiet_oam_read(uint16_t address, uint8_t *value) {
  if (!quiet_port_ok()) return false;
  const uint8_t half = quiet_half_first();
  const uint32_t before = quiet_owed_before_tick0() + hw_quiet.step[0].tick0 + TICK_RUNS.run[0][hw.align & 3][6].count;
  if (!ppu_oam_read_owing(dots_of(before, half), value)) return false;
  hw.data_driven = 1;
  quiet_port_end(address, HW_CYCLE_READ, *value, half);
  hw_quiet_oam_reads += 1;
  return true;
}

// As data_write_owing makes it: the byte where the memory write may take it before the start (at the
// cycle's tick 0), the start after ticks 0..6.
bool hw_quiet_data_write(uint16_t address, uint8_t value) {
  if (owed_data_write_count + 2 > OWED_DATA_WRITES || !quiet_port_ok()) return false;
  const uint8_t half = quiet_half_first();
  const uint32_t at_byte = quiet_owed_before_tick0();
  if (!ppu_data_write_owing(value, dots_of(at_byte, half))) return false;
  if (!data_byte_waits(at_byte)) owed_data_writes[owed_data_write_count++] = {at_byte, value, 0, 0};
  const uint32_t at_start = at_byte + hw_quiet.step[0].tick0 + TICK_RUNS.run[0][hw.align & 3][6].count;
  owed_data_writes[owed_data_write_count++] = {at_start, value, 1, 0};
  quiet_port_end(address, HW_CYCLE_WRITE, value, half);
  hw_quiet_data_writes += 1;
  return true;
}

// No ticks run inside the access: the cycle is a quiet one with the port's work.
bool hw_quiet_entry_write(uint16_t address, uint8_t value) {
  if (owed_data_write_count + 1 > OWED_DATA_WRITES || !quiet_port_ok()) return false;
  const uint32_t at = quiet_owed_before_tick0(), dots = dots_of(at, quiet_half_first());
  const bool mask = (address & 7) == 1;
  if (!(mask ? owe_mask_write(value, at, dots) : owe_address_write(value, at, dots))) return false;
  hw_quiet_start(address, HW_CYCLE_WRITE);
  hw.data_bus = value;
  hw.internal_bus = value;
  hw.cycles += 1;
  (mask ? hw_quiet_mask_writes : hw_quiet_address_writes) += 1;
  return true;
}

bool hw_irq_line() { return hw.irq_line != 0; }

uint32_t hw_prg_bank(uint16_t address) { return hw_cart.prg_off[(address >> 12) & 7] >> 13; }
uint32_t hw_prg_bank4(uint16_t address) { return hw_cart.prg_off[(address >> 12) & 7] >> 12; }

uint8_t hw_bus_read(uint16_t address) { return bus_read(address); }
void hw_bus_write(uint16_t address, uint8_t value) { bus_write(address, value); }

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
  owed_data_write_count = 0;
  owed_address_pending = 0;
  close_window();
  deferrable = 0;
  defer_a12_counter = 0;
  hw_clock_caught_up = 0;
  hw_quiet_stretches = hw_quiet_granted = hw_quiet_oam_reads = hw_quiet_data_writes = hw_quiet_address_writes =
      hw_quiet_mask_writes = 0;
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

namespace {

// Phases owed by the first k cycles of a lazy stretch from PAL phase p (NTSC: p = 0).
inline uint32_t stretch_adds(uint8_t p, uint32_t k) {
  if (!hw_region_timing.pal) return uint32_t(hw_quiet.step[0].add) * k;
  return 32u * (k / 5) + hw_quiet.pal_adds[p][k % 5];  // 32 phases every five cycles
}

// Phases owed when the board clock of the stretch's cycle i (1..) runs: those before its tick 0.
inline uint32_t owed_at_board_clock(uint32_t owed0, uint8_t p, uint32_t i) {
  const uint8_t q = hw_region_timing.pal ? uint8_t((p + i - 1) % 5) : 0;
  return owed0 + stretch_adds(p, i) - hw_quiet.step[q].tick0;
}

// The MMC5's clock over the stretch's n cycles, as one by one: in one go where the PPU's reading
// (which is all it looks at of the owed phases) is the same at the first and the last cycle, since
// its position only climbs through one line boundary at most; else cycle by cycle.
void board_clock_account(uint32_t n, uint8_t p, uint64_t first) {
  const uint32_t owed0 = hw_quiet.owed;
  const bool reading = mmc5_ppu_reading(owed_at_board_clock(owed0, p, 1));
  if (reading == mmc5_ppu_reading(owed_at_board_clock(owed0, p, n))) {
    mmc5_cpu_clock_span(n, reading, first);
    return;
  }
  const uint64_t cycles = hw.cycles;
  for (uint32_t i = 1; i <= n; ++i) {
    hw_quiet.owed = owed_at_board_clock(owed0, p, i);
    hw.cycles = first + i - 1;
    mmc5_cpu_clock();
  }
  hw.cycles = cycles;
  hw_quiet.owed = owed0;
}

}  // namespace

void hw_quiet_account() {
  const uint64_t first = hw_quiet.settled + 1;
  const uint32_t n = uint32_t(hw.cycles - hw_quiet.settled);  // a stretch ends inside one window
  hw_quiet.settled = hw.cycles;
  const uint8_t p = hw_region_timing.phase;
  if (!hw_quiet.owed) hw_quiet.owed_half_first = hw_quiet.step[p].first;  // every cycle owes a phase
  if (hw_quiet.board_clock) board_clock_account(n, p, first);
  hw_quiet.owed += stretch_adds(p, n);
  if (hw_quiet.back && hw.cycles != hw_quiet.mid_at) quiet_mid_end();
  if (hw_region_timing.pal) hw_region_timing.phase = uint8_t((p + n) % 5);
  apu_quiet_run(n, hw_quiet.sound);
}

void hw_quiet_finish_each() {
  const HwQuietStep &s = hw_quiet.step[hw_region_timing.phase];
  if (!hw_quiet.owed) hw_quiet.owed_half_first = s.first;
  hw_quiet.owed += s.add;
  hw_region_timing.phase = s.next;
  if (hw_quiet.late_clock) hw_cart_cpu_clock_late();  // tick 11 of the previous cycle
  hw.cycles += 1;
  if (hw_quiet.board_clock) {
    // The board clock of tick 0 sees the phases owed before that tick's own.
    hw_quiet.owed -= s.tick0;
    mmc5_cpu_clock();
    hw_quiet.owed += s.tick0;
  }
  apu_quiet_cycle(hw_quiet.sound);
  hw.tick = 1;
}

uint64_t hw_clock_dot_time(uint8_t *tick) {
  const OwedGrid &g = owed_grid;
  if (!g.on) {
    *tick = hw.tick;
    return hw.cycles;
  }
  // The run's dots are its even-numbered phases.
  const uint64_t phase = g.first + (g.first & 1) + 2ull * ppu_run_dot_index();
  if (g.period == 5) {
    const uint64_t t = 5 * (phase >> 1) - g.offset;
    *tick = uint8_t(t & 15);
    return t >> 4;
  }
  const uint64_t t = 4 * (phase >> 1) - g.offset;
  *tick = uint8_t(t % 12);
  return t / 12;
}
