// The clock's inline steps, private to hw/bus/: the NTSC and PAL tick schedules, the owing forms of
// the same ticks (phases left owed, everything else at its tick), and the window state every bus file
// reads. Per-cycle code: no allocation, no indirect call but the test probe; never include outside bus/.
//
// Sections: window state; tick schedules; owing ticks; catch-up and the window's edges; whole cycles.
#pragma once
#include "hw/boards/bus_rules.h"
#include "hw/hw.h"

// ---- Window state (defined in clock.cpp)
namespace hw_bus {

// Owed PPU phases (hw_quiet.owed, hw_quiet.owed_half_first): they alternate dot / half dot, so a
// count and the kind of the first say it all.
// Cycles whose hw.cycles is below this run their PPU phases owed (0: none). Opened only at the end
// of a cycle that ran every phase at its tick; closed by whatever could change what it relies on.
extern uint64_t defer_until;
// The window set aside while a register access runs ticks part-way through a cycle: the rest of
// that cycle runs tick by tick, then the window goes on.
extern uint64_t paused_until;
// The board allows deferring at all; decided at power-on, frame start and loads.
extern uint8_t deferrable;
extern uint8_t defer_rebanks;  // deferring also needs the PPU's A12 to leave PRG mapping alone (the row says)
extern uint8_t defer_board_dots;  // the board limits the window (its row's defer_dots)
// The board counts the PPU's A12 edges: windows end before the counter could raise its IRQ; board
// register writes and the port writes that change what the PPU puts on its bus end them.
extern uint8_t defer_a12_counter;
// The board has no CPU clock and raises no IRQ of its own between its register accesses.
extern uint8_t quiet_board;

// The owed phases, run in pieces between the port writes owed among them (owed.cpp).
void run_owed();
// Forgets every port write owed (power-on).
void owed_writes_clear();
// The port writes owed among the owed phases, in phase order; the quiet road adds its own.
// Room for the port writes of a good part of a palette demo's picture.
constexpr uint32_t OWED_DATA_WRITES = 512;
extern PpuOwedWrite owed_data_writes[OWED_DATA_WRITES];
extern uint32_t owed_data_write_count;
bool data_byte_waits(uint32_t at);
bool owe_address_write(uint8_t value, uint32_t at, uint32_t dots);
bool owe_mask_write(uint8_t value, uint32_t at, uint32_t dots);
// Port writes that leave the phases before them owed, where they may be (owed.cpp).
bool data_write_owing(uint8_t value);
bool entry_write_owing(uint8_t value, bool mask);
// The window and the quiet stretch opened at the end of a cycle (clock.cpp, quiet.cpp).
void open_window();
[[gnu::noinline]] void quiet_open();

namespace {

// ---- Tick schedules

template <bool PROBED>
inline void report(uint8_t t, uint8_t work) {
  if constexpr (PROBED) hw_tick_probe(t, work);
}

template <bool PROBED>
inline void late_clock(uint8_t t) {
  if (board_late_clock()) {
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

// ---- Owing ticks: the same ticks with their PPU phases owed

inline void owe(uint32_t n, bool half) {
  if (!hw_quiet.owed) hw_quiet.owed_half_first = half;
  hw_quiet.owed += n;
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
    if (board_late_clock()) hw_cart_cpu_clock_late();  // tick 11, after the samples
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
  if (t == 11 && !hw_region_timing.pal && board_late_clock()) hw_cart_cpu_clock_late();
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
  else if (board_late_clock())
    hw_cart_cpu_clock_late();  // tick 11, after the samples
  hw.tick = 0;
}

// ---- Catch-up and the window's edges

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
    if (hw_quiet.held > hw.cycles) {
      hw_quiet.until = hw_quiet.held;
      hw_quiet.sound_each = hw_quiet.sound;  // closed, so one cycle at a time: each takes its sound step
    }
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

// The board re-banks PRG on PPU A12 right now (as its row's ppu_rebanks_prg says).
inline bool board_follows_ppu() {
  // The flag is the clock's decision; the operation is the cartridge's now (one loaded since may lack it).
  return defer_rebanks && hw_board.ops.ppu_rebanks_prg && hw_board.ops.ppu_rebanks_prg();
}

// The paused window still covers this cycle (the $2002 clear of the access has already run).
inline bool paused_covers() { return paused_until > hw.cycles && !ppu.read2002; }

// ---- Whole cycles at their ticks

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
  if (board_late_clock()) hw_cart_cpu_clock_late();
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

}  // namespace
}  // namespace hw_bus
