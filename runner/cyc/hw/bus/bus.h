// Master clock and CPU bus: the bus-cycle protocol every CPU cycle goes through, open bus,
// the 2 KB CPU RAM, DMA cycle insertion, the isolated mode, the code-write watch and the deferred
// PPU work. Per-cycle path: no allocation, no virtual calls; nobody reads the PPU with phases owed.
#pragma once
#include <cstdint>

#include "hw/apu/apu.h"
#include "hw/cart/cart.h"
#include "hw/diag/trace.h"
#include "hw/roads.h"

struct HwState {
  uint8_t tick;          // next master tick of the current CPU cycle (0..11 NTSC, 0..15 PAL)
  uint8_t align;         // CPU/PPU clock alignment 0..3
  uint64_t cycles;       // CPU cycles since power-on, stolen cycles included
  uint16_t cpu_addr;     // address of the current CPU bus cycle
  uint8_t cpu_reading;   // current cycle is a read (kinds 1 and 3)
  uint8_t data_bus;      // external data-bus latch (open-bus value)
  uint8_t internal_bus;  // last value the CPU moved
  uint8_t data_driven;   // last read was answered by a device
  uint8_t irq_line;      // IRQ line as last sampled
  uint8_t ram[2048];
};
extern HwState hw;

struct HwRegionTiming {
  uint8_t pal;    // 1 = PAL timing
  uint8_t phase;  // PAL: PPU dot grid position 0..4
};
extern HwRegionTiming hw_region_timing;

struct HwExtraTiming {
  uint16_t scanlines;  // extra idle scanlines per frame
  uint16_t line;       // idle scanline being run
  uint8_t active;      // PPU is running the extra lines (APU stands still)
};
extern HwExtraTiming hw_extra_timing;

enum HwCycleKind : uint8_t { HW_CYCLE_NONE = 0, HW_CYCLE_READ = 1, HW_CYCLE_WRITE = 2, HW_CYCLE_FETCH = 3 };

extern uint32_t hw_dma_stalls;
extern uint8_t hw_isolated;
extern uint64_t hw_isolated_budget, hw_isolated_cycles, hw_isolated_io_writes;
extern uint8_t hw_code_watch[34816];
extern void (*hw_code_write)(uint32_t index, uint8_t value);

void hw_cycle_start(uint16_t address, uint8_t kind);
uint8_t hw_read(uint16_t address);
uint8_t hw_read_rom(uint16_t address, uint8_t value);
void hw_write(uint16_t address, uint8_t value);
void hw_cycle_finish(uint8_t last);
void hw_clock_run_ticks(int32_t n);
// The same for a register read that no owed PPU phase can change: inside a window the phases stay
// owed, up to max_dots dots. Returns the owed dots that come before the read (0: all have run).
uint32_t hw_clock_run_ticks_owing(int32_t n, uint32_t max_dots);
bool hw_irq_line();
uint32_t hw_prg_bank(uint16_t address);
uint32_t hw_prg_bank4(uint16_t address);
uint8_t hw_bus_read(uint16_t address);
void hw_bus_write(uint16_t address, uint8_t value);
// The DMA unit's plain accesses (hw/cpu/dma.cpp): a read of CPU RAM while the halted CPU's own
// address is not an internal register, and a $2004 write; the same as hw_bus_read and hw_bus_write
// there, without the decode.
uint8_t hw_bus_read_ram(uint16_t address);
void hw_bus_write_oam(uint8_t value);

// Clock power-on (called from cyc_power_on): zeroes hw and the timing records for a region and alignment.
void hw_clock_power_on(uint8_t pal, uint32_t align);
// The reduced first tick 0 after the chips have been powered on; leaves tick = 1.
void hw_clock_first_tick();

// Test observation of the tick schedule. While hw_tick_probe is set the clock leaves its fixed
// per-alignment call orders and reports every piece of tick work right after doing it, so a test
// can record the order and also override what a sampling step produced (e.g. set hw.irq_line).
// Null in every normal run; the cost is one pointer test per CPU cycle.
enum HwTickWork : uint8_t {
  HW_WORK_BOARD_CLOCK = 0,
  HW_WORK_PPU_DOT = 1,
  HW_WORK_PPU_HALF_DOT = 2,
  HW_WORK_APU_CYCLE = 3,
  HW_WORK_NMI_SAMPLE = 4,
  HW_WORK_IRQ_SAMPLE = 5,
  HW_WORK_BOARD_CLOCK_LATE = 6,
};
extern void (*hw_tick_probe)(uint8_t tick, uint8_t work);

// Deferred PPU work. Where nothing outside the PPU can observe it (and the PPU observes nothing
// outside it), the clock counts the PPU's dots and half dots as owed and runs them later in one
// ppu_run_phases call, at the first point where something could look: a PPU or board access, a
// DMA cycle, the cycles around the VBlank edges, the frame end and the observation line. Results
// are bit-identical to running every phase at its tick.
// Anything outside the bus that reads the PPU, the frame pictures or CHR RAM mid-frame, or changes
// the clock's configuration (light gun, extra lines, trace hook, tick probe), calls hw_clock_sync first.
// HW_ROAD_OWED_PHASES in the switch mask (hw/roads.h) makes every phase run at its own tick.
// Runs the owed phases now and decides afresh, from the board and the configuration, whether the
// following cycles may defer.
void hw_clock_sync();
// Phases owed right now (0 whenever the machine is consistent for outside readers).
uint32_t hw_clock_owed_phases();
// Phases that ran late through a catch-up since power-on: hw_road_counts.caught_up (hw/roads.h).
// The CPU cycle count (and tick) at which the PPU dot being run would have run at its own tick:
// inside the clock's catch-up, from the dot's place in the owed run; otherwise hw.cycles and hw.tick.
// For board watchers that time PPU address changes (an A12 filter).
uint64_t hw_clock_dot_time(uint8_t *tick);

// ---- The quiet road
// Inside a deferring window, a stretch of cycles up to hw_quiet.until is known to need nothing but
// "count the cycle, owe its PPU phases, step the APU on its quiet road, do the access": no DMA can
// start, the NMI input and the IRQ line keep their sampled values, the board has no CPU clock (a
// board's late clock, and a clock its row lets run here, run on the quiet road too, in stretches that
// end before they could raise an IRQ). The bus opens a stretch at the end of a cycle of the general road
// after checking all of that, and every entry point that could break it (APU and board registers,
// DMA, PPU ports, clock sync, the APU's wake-up, run-ticks) closes it; the controller ports' reads
// and $4016 writes do not: their work rides on the APU's quiet step (see apu_ports_wake). A cycle is on the quiet road
// only for CPU RAM, for PRG slots that map ROM or work RAM and for the memory a board maps at
// $4000-$7FFF as plain RAM (its reads; its writes where the board says they may store there);
// everything else, tracing and the isolated mode take the general road. The inline entries below are the same
// work as hw_cycle_start + hw_read/hw_write + hw_cycle_finish on such a cycle, bit for bit.
// Where no board clock runs and the sound steps may be owed, a stretch is counted lazily: its cycles
// only count themselves, and what they owe (the PPU phases, the PAL phase, the APU's quiet steps)
// is added in one go by hw_quiet_settle, which everything that could look calls first: the general
// road's cycle start, closing the stretch, the clock's sync and the APU's own entry points. A stretch
// counted one cycle at a time (a late board clock) leaves to it only the sound steps, where each of
// them would just count itself as owed (HW_QUIET_SOUND_COUNTED).
struct HwQuietStep {
  uint8_t add;    // PPU phases owed by the rest of the previous cycle and this cycle's tick 0
  uint8_t first;  // kind of the first of them (1 half dot)
  uint8_t next;   // PAL phase after the cycle (NTSC: stays 0)
  uint8_t tick0;  // how many of them belong to tick 0 (the board clock runs before those)
};
struct HwQuiet {
  uint64_t until;       // cycles below this (hw.cycles at cycle start) may take the quiet road; 0 none
  uint64_t settled;     // hw.cycles up to which a lazy stretch has been accounted
  uint64_t held;        // the until of a stretch set aside while a register access ran ticks; 0 none
  uint32_t owed;        // owed PPU phases (the deferring window's count)
  uint8_t owed_half_first;
  // HW_QUIET_LAZY: the stretch's cycles are accounted by hw_quiet_settle, not one by one;
  // HW_QUIET_SOUND_COUNTED: they run one by one, but their sound steps, which would each only
  // count themselves as owed, are counted by hw_quiet_settle; 0 neither.
  uint8_t lazy;
  uint8_t lazy_ok;       // the stretch may be lazy (set where it opens)
  uint8_t sound;         // the APU's sound step runs on every cycle
  uint8_t sound_each;    // ... and one by one (not HW_QUIET_SOUND_COUNTED)
  uint8_t late_clock;    // the board's late clock runs on every cycle
  uint8_t board_clock;   // the board's tick-0 clock runs on every cycle (a row with a quiet clock)
  uint8_t snoop;         // the board looks at PRG reads of $8000-$BFFF here
  uint32_t low_base;     // work-RAM index of $6000 when pages 6 and 7 read on the quiet road
  uint8_t low_write;     // writes to $6000-$7FFF store there on the quiet road
  HwQuietStep step[5];   // by PAL phase (NTSC: entry 0)
  uint8_t pal_adds[5][5];  // PAL: phases owed by k cycles (0..4) from phase p
  // A $2004 read or a $2007 write counted as a lazy cycle (hw_quiet_oam_read, hw_quiet_data_write)
  // leaves the clock where the general road's access leaves it, at tick 8 with ticks 1..7 of its
  // cycle owed too: owed holds those `back` phases, which the next cycle counted lazily owes
  // already; 0 none. mid_at: hw.cycles after it.
  uint64_t mid_at;
  uint8_t back;
  // The bytes behind each 1 KB page n ($n*400-$n*400+$3FF) that reads on the quiet road, as the
  // stretch found the mapping (whatever changes it closes the stretch); null: the general road.
  // A board that watches its NMI vector: the last page is left out of the table and read through
  // tail_page short of the vectors ($FC00-$FFF9) only, on a second look off the hot road.
  const uint8_t *read_page[64];
  const uint8_t *tail_page;
  // The build of the slot pages read_page was last filled from (0: none): where it is still the
  // latest, only the pages a stretch's opening sets itself are filled again.
  uint32_t pages_built;
};
extern HwQuiet hw_quiet;
enum : uint8_t { HW_QUIET_LAZY = 1, HW_QUIET_SOUND_COUNTED = 2 };
// HW_ROAD_QUIET in the switch mask (hw/roads.h) keeps every cycle on the general road (the reference
// for the quiet road), HW_ROAD_LAZY every stretch counted cycle by cycle; what they took is counted
// in hw_road_counts.
// Accounts the cycles a lazy stretch ran since it was last settled; the stretch goes on. Code outside
// the bus that reads the owed phases, the PAL phase or the APU record between instructions calls it
// (or hw_clock_sync) first.
void hw_quiet_account();
inline void hw_quiet_settle() {
  if (hw_quiet.lazy && hw.cycles != hw_quiet.settled) hw_quiet_account();
}
// Right after a $2004 read counted lazily, before the next cycle: the window set aside as the general
// road's read leaves it, so that the general road runs the rest of the read's cycle.
void hw_quiet_set_aside();
// Closes the current stretch; the next cycle of the general road decides afresh.
inline void hw_quiet_close() {
  hw_quiet_settle();
  if (hw_quiet.back) hw_quiet_set_aside();
  hw_quiet.lazy = 0;
  hw_quiet.until = 0;
  hw_quiet.held = 0;
}

[[gnu::always_inline]] inline bool hw_quiet_now() { return hw.cycles < hw_quiet.until && !(cyc_trace_enabled | hw_isolated); }
[[gnu::always_inline]] inline bool hw_quiet_read_ok(uint16_t address) {
  return hw_quiet_now() && hw_quiet.read_page[address >> 10];
}
// The second look: the last page short of the vectors of a board that watches them, or null.
[[gnu::always_inline]] inline const uint8_t *hw_quiet_tail(uint16_t address) {
  return address >= 0xFC00 && address < 0xFFFA && hw_quiet.tail_page && hw_quiet_now() ? hw_quiet.tail_page : nullptr;
}
// A read the quiet road may take, on either look.
[[gnu::always_inline]] inline bool hw_quiet_readable(uint16_t address) {
  return hw_quiet_read_ok(address) || hw_quiet_tail(address);
}
[[gnu::always_inline]] inline bool hw_quiet_write_ok(uint16_t address) {
  return hw_quiet_now() && (address < 0x2000 || (hw_quiet.low_write && (address >> 13) == 3));
}

// The start of a quiet cycle: the previous cycle's remaining ticks with their phases owed (their
// NMI and IRQ samples change nothing inside a stretch) and no DMA.
[[gnu::always_inline]] inline void hw_quiet_start(uint16_t address, uint8_t kind) {
  hw_dma_stalls = 0;
  hw.cpu_addr = address;
  hw.cpu_reading = kind & 1;
}

// The byte at address $8000 and up on the quiet road.
[[gnu::always_inline]] inline uint8_t hw_quiet_prg(uint16_t address) {
  const uint32_t off = hw_cart.prg_off[(address >> 12) & 7] | (address & 0xFFFu);
  return (off & HW_SLOT_WRAM) ? hw_cart.wram[off & 0x1FFFFu] : hw_cart.prg_rom[off];
}

// The byte a quiet read of address returns, without the read's effects.
[[gnu::always_inline]] inline uint8_t hw_quiet_peek(uint16_t address) {
  if (address < 0x2000) return hw.ram[address & 0x7FF];
  if (address < 0x6000) return hw_cart.exram[address & 0x3FFu];
  if (address < 0x8000) return hw_cart.wram[hw_quiet.low_base | (address & 0x1FFFu)];
  return hw_quiet_prg(address);
}

// CPU RAM, the memory a board maps at $4000-$7FFF as plain RAM, PRG memory: through the stretch's
// page table (`page`: the address's page).
[[gnu::always_inline]] inline uint8_t hw_quiet_read_at(const uint8_t *page, uint16_t address) {
  const uint8_t value = page[address & 0x3FFu];
  if (address >= 0x8000 && hw_quiet.snoop) hw_cart_cpu_read_snoop(address, value);
  hw.data_driven = 1;
  hw.data_bus = value;
  hw.internal_bus = value;
  return value;
}
[[gnu::always_inline]] inline uint8_t hw_quiet_read(uint16_t address) {
  return hw_quiet_read_at(hw_quiet.read_page[address >> 10], address);
}

[[gnu::always_inline]] inline void hw_quiet_write(uint16_t address, uint8_t value) {
  if (address < 0x2000) {
    const uint32_t index = address & 0x7FF;
    if (hw_code_watch[index] && value != hw.ram[index]) hw_code_write(index, value);
    hw.ram[index] = value;
  } else {
    hw_cart.wram[hw_quiet.low_base | (address & 0x1FFFu)] = value;
  }
  hw.data_bus = value;
  hw.internal_bus = value;
}

// A read of $2004 (or a mirror) inside a lazy stretch while the PPU idles, on NTSC where no board
// clock runs and no board watches the PPU's dots: the general road's three calls, the clock left as
// they leave it (at tick 8, see HwQuiet::back) but the cycle counted with the stretch's. False
// (nothing done) where it may not: the general road then takes the cycle.
bool hw_quiet_oam_read(uint16_t address, uint8_t *value);
[[gnu::always_inline]] inline bool hw_quiet_oam_read_ok(uint16_t address) {
  return (address & 0xE007) == 0x2004 && (hw_quiet.lazy & HW_QUIET_LAZY) && hw_quiet_now();
}
// A write of $2007 (or a mirror) inside a lazy stretch, on NTSC where no board clock runs and no
// board counts the PPU's A12 edges: the general road's three calls, its byte and its request's start
// left at their places among the owed phases and the clock left as for hw_quiet_oam_read. False
// (nothing done) where it may not: the general road then takes the cycle.
bool hw_quiet_data_write(uint16_t address, uint8_t value);
// A write of $2006 or $2001 (or a mirror) there, on NTSC while the PPU idles: for $2006 t and the
// write toggle change now and a second write's copy to v is left at its place among the owed phases;
// a $2001 write that leaves rendering off is left there whole. The cycle is counted with the
// stretch's. False (nothing done) where it may not.
bool hw_quiet_entry_write(uint16_t address, uint8_t value);
[[gnu::always_inline]] inline bool hw_quiet_port_write_ok(uint16_t address) {
  return ((address & 0xE006) == 0x2006 || (address & 0xE007) == 0x2001) && (hw_quiet.lazy & HW_QUIET_LAZY) &&
         hw_quiet_now();
}

// The end of a quiet cycle of a stretch counted one cycle at a time: count it, owe its phases (and
// those of the start), run the board's clocks, step the APU.
void hw_quiet_finish_each();

// The end of a quiet cycle: a lazy stretch only counts it (hw.tick stays 1).
[[gnu::always_inline]] inline void hw_quiet_finish() {
  if (hw_quiet.lazy & HW_QUIET_LAZY) {
    hw.cycles += 1;
    return;
  }
  hw_quiet_finish_each();
}

// ---- Waiting loops passed at once
// Inside a lazy stretch, a loop of the CPU that repeats the same reads with the same results may be
// passed many times over at once: the interpreter knows the loop, the bus whether its passes may go
// so. A loop whose bytes are from..to-1 (its first instruction at `at`), none of them watched by the
// board and all of them read on the quiet road; false where the road is kept off.
[[gnu::always_inline]] inline bool hw_quiet_loop_ok(uint16_t at, uint16_t from, uint16_t to) {
  // The board acts on the loop's reads (hw_cart_watches_prg_read).
  if (hw_road_off(HW_ROAD_IDLE_LOOPS) || hw_cart_watches_prg_read(at)) return false;
  for (uint16_t a = from; a != to; ++a)
    if (!hw_quiet_readable(a)) return false;
  return true;
}
// Whole passes of `length` cycles the stretch still holds.
[[gnu::always_inline]] inline uint64_t hw_quiet_passes(uint32_t length) { return (hw_quiet.until - hw.cycles) / length; }
// Passes the cycles at once (their work is the lazy stretch's).
[[gnu::always_inline]] inline void hw_quiet_pass(uint64_t cycles) {
  hw.cycles += cycles;
  hw_road_counts.idle_cycles_passed += cycles;
}
