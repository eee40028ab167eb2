// The map of the catch-up roads: every road that does the machine's work in a faster form than the
// work it must equal, the guard that admits it, that reference, and the file that owns it; the one
// switch mask that keeps roads off (tests and benchmarks run the reference with it) and the one
// record of how often each road was taken. Data and declarations only: nothing here runs per cycle.
//
// Adding a road: a row in HW_ROADS (roads.cpp); a switch bit below (HW_ROADS_ALL widened to it), or
// the bit of the roads it is only ever switched with; a count in HwRoadCounts where it can say it was
// taken; and the bit test in its guard. The road walk in the
// tests (tests/hw/roads_test.cpp) runs every switch bit kept off against taken by itself.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- The switch mask
// A set bit keeps its road off: its guard refuses, and the reference does the work. Read where the
// guard runs (a bit test where a flag was read before); set through hw_roads_set_off, which tells the
// owners that keep a copy (the APU's quiet step, the board sound's spans).
enum : uint32_t {
  HW_ROAD_OWED_PHASES = 1u << 0,     // the clock owes PPU phases inside a window
  HW_ROAD_QUIET = 1u << 1,           // the bus's quiet stretches
  HW_ROAD_LAZY = 1u << 2,            // quiet stretches counted in one go
  HW_ROAD_IDLE_LOOPS = 1u << 3,      // waiting loops of the CPU passed at once inside a lazy stretch
  HW_ROAD_OAM_READ_OWING = 1u << 4,  // $2004 reads with the phases left owed
  HW_ROAD_CONTROL_OWING = 1u << 5,   // $2000 writes with the phases left owed
  HW_ROAD_MASK_OWING = 1u << 6,      // $2001 writes with the phases left owed
  HW_ROAD_OAM_WRITE_OWING = 1u << 7, // $2004 writes with the phases left owed
  HW_ROAD_ADDRESS_OWING = 1u << 8,   // $2006 writes with the phases left owed
  HW_ROAD_DATA_OWING = 1u << 9,      // $2007 writes with the phases left owed
  HW_ROAD_MMC1_WINDOW = 1u << 10,    // the MMC1 lets the clock owe
  HW_ROAD_MMC3_WINDOW = 1u << 11,    // the MMC3 family lets the clock owe (windows end before its IRQ)
  HW_ROAD_MMC5_WINDOW = 1u << 12,    // the MMC5 lets the clock owe (windows end before its IRQ)
  HW_ROAD_STEADY_SPAN = 1u << 13,    // the PPU's steady spans (rendering steady, whole lines at once)
  HW_ROAD_MMC5_TILE_RUNS = 1u << 14, // the MMC5's batched tiles and sprite slots
  HW_ROAD_WRITE_TRAINS = 1u << 15,   // owed $2007 writes along a line in closed form
  HW_ROAD_APU_QUIET = 1u << 16,      // the APU's quiet step (and the sound steps it may owe)
  HW_ROAD_SOUND_SPANS = 1u << 17,    // a board's expansion sound run in spans
  HW_ROAD_INTERP_STRETCH = 1u << 18, // the frame runner's interpreter stretch (the runtime's own road)
  HW_ROAD_BATCHED_TILES = 1u << 19,  // the steady span's tiles, sprite slots and line ends run as pieces
  HW_ROAD_IDLE_SPAN = 1u << 20,      // the PPU's idle dots and spans (rendering off, nothing pending);
                                     // off, no road that rests on a blank PPU is taken either
  HW_ROAD_REQUEST_SPAN = 1u << 21,   // blank spans with a $2007 request or a scroll write under way
  HW_ROAD_RAM_STRETCH = 1u << 22,    // the interpreter stretch's instructions in RAM run in one loop
  HW_ROAD_SOUND_EVENTS = 1u << 23,   // the owed sound steps run from one level change to the next
  HW_ROAD_DMA_PLAIN = 1u << 24,      // the sprite DMA's plain get and put cycles
  // Planted faults (not roads): the MMC3 window rule made wrong on purpose, 1-3 (0 none), so that
  // the tests can show their comparison catches a wrong window.
  HW_FAULT_MMC3_WINDOW_SHIFT = 25,
  HW_FAULT_MMC3_WINDOW = 3u << HW_FAULT_MMC3_WINDOW_SHIFT,
};
// Every road's bit, for "every road off".
constexpr uint32_t HW_ROADS_ALL = (1u << 25) - 1;
// The PPU's catch-up spans together: with all of them off every dot takes the full road.
constexpr uint32_t HW_ROAD_PPU_SPANS =
    HW_ROAD_STEADY_SPAN | HW_ROAD_BATCHED_TILES | HW_ROAD_IDLE_SPAN | HW_ROAD_REQUEST_SPAN;

extern uint32_t hw_roads_off;  // 0 in runs: every road may be taken
void hw_roads_set_off(uint32_t mask);
// Keeps the roads of `road` off (off true) or lets them be taken, the other bits as they stand.
inline void hw_road_keep_off(uint32_t road, bool off) { hw_roads_set_off(off ? hw_roads_off | road : hw_roads_off & ~road); }
inline bool hw_road_off(uint32_t road) { return (hw_roads_off & road) != 0; }
inline uint8_t hw_fault_mmc3_window() { return uint8_t((hw_roads_off & HW_FAULT_MMC3_WINDOW) >> HW_FAULT_MMC3_WINDOW_SHIFT); }

// ---- The counts: how often each road was taken (tests: the road was taken; benchmarks: how much)
struct HwRoadCounts {
  // Counted since power-on (hw_clock_power_on clears them).
  uint64_t caught_up;                // owed phases run late through a catch-up
  uint64_t quiet_stretches;          // quiet stretches opened
  uint64_t quiet_granted;            // cycles granted to them
  uint64_t quiet_oam_reads;          // $2004 reads counted with a lazy stretch's cycles
  uint64_t quiet_data_writes;        // $2007 writes counted so
  uint64_t quiet_address_writes;     // $2006 writes counted so
  uint64_t quiet_mask_writes;        // $2001 writes counted so
  uint64_t lazy_stretches;           // quiet stretches that went on counted in one go
  uint64_t sound_counted_stretches;  // stretches counted one cycle at a time whose sound steps went in one go
  // Counted since start (take the difference around a run).
  uint64_t oam_reads_owing;          // $2004 reads that left the phases owed
  uint64_t control_writes_owing;     // $2000 writes so
  uint64_t mask_writes_owing;        // $2001 writes so
  uint64_t owed_oam_writes;          // $2004 writes so
  uint64_t address_writes_owing;     // $2006 writes so
  uint64_t data_writes_owing;        // $2007 writes so
  uint64_t write_trains;             // trains of owed $2007 writes run in closed form
  uint64_t mask_landing_spans;       // line ends run steadily while a $2001 write keeping the show bits landed
  uint64_t mmc5_run_tiles;           // the MMC5's tiles fetched in runs
  uint64_t mmc5_run_slots;           // the MMC5's sprite slots fetched in runs
  uint64_t idle_cycles_passed;       // cycles the CPU's waiting loops passed at once
  uint64_t batched_runs;             // visible and pre-render tile runs the steady span ran as pieces
  uint64_t idle_spans;               // idle spans run (rendering off, nothing pending)
  uint64_t request_spans;            // blank spans run with a request or scroll write under way
  uint64_t sound_event_runs;         // runs of owed sound steps taken from level change to level change
  uint64_t whole_steps_owed;         // whole-road cycles whose sound step was owed
  uint64_t keyed_sound_runs;         // runs of owed sound steps that mixed a keyed board level
  uint64_t ram_stretches;            // runs of instructions in RAM made in one loop
  uint64_t dma_plain_cycles;         // sprite DMA cycles run on its plain road
  uint64_t dmc_level_steps;          // DMC expiries that only moved its level, taken on the APU's light step
};
extern HwRoadCounts hw_road_counts;

// ---- The map
struct HwRoadRow {
  const char *name;       // as the code and the README call it
  uint32_t off;           // the switch bit that keeps it off
  const char *guard;      // what admits it
  const char *reference;  // what it must equal, tick for tick
  const char *owner;      // the file that owns it, under runner/cyc/
  uint64_t HwRoadCounts::*taken;  // its count, or null where it keeps none
};
extern const HwRoadRow HW_ROADS[];
extern const size_t HW_ROADS_COUNT;
