// Master clock and CPU bus: the bus-cycle protocol every CPU cycle goes through, open bus,
// the 2 KB CPU RAM, DMA cycle insertion, the isolated mode, the code-write watch and the deferred
// PPU work. Per-cycle path: no allocation, no virtual calls; nobody reads the PPU with phases owed.
#pragma once
#include <cstdint>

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
bool hw_irq_line();
uint32_t hw_prg_bank(uint16_t address);
uint32_t hw_prg_bank4(uint16_t address);
uint8_t hw_bus_read(uint16_t address);
void hw_bus_write(uint16_t address, uint8_t value);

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
extern uint8_t hw_clock_defer_disabled;  // test switch: every phase runs at its own tick
// Runs the owed phases now and decides afresh, from the board and the configuration, whether the
// following cycles may defer.
void hw_clock_sync();
// Phases owed right now (0 whenever the machine is consistent for outside readers).
uint32_t hw_clock_owed_phases();
// Phases that ran late through a catch-up since power-on (how much the deferring took over).
extern uint64_t hw_clock_caught_up;
