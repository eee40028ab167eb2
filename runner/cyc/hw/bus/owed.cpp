// Owed PPU phases and the port writes that leave them owed: the phase grid, the list of $2007, $2006
// and $2001 writes waiting at their places among the owed phases, and the catch-up that runs them in
// pieces between those places. Must equal the same writes with every phase at its tick; no allocation.
#include "hw/bus/clock.h"

using namespace hw_bus;

namespace hw_bus {
namespace {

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

}  // namespace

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
  hw_road_counts.caught_up += n;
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
      if (!half_first && (i == count || owed_data_writes[i].phase > done) && !hw_road_off(HW_ROAD_WRITE_TRAINS)) {
        done += ppu_write_train(owed_data_writes, count, &i, done, n);
        hw_road_counts.write_trains += 1;
      }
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

void owed_writes_clear() {
  owed_data_write_count = 0;
  owed_address_pending = 0;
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

}  // namespace hw_bus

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
