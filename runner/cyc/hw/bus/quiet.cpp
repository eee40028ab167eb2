// The quiet road: stretches of cycles in which nothing but the APU's quiet step, the owed phases and
// the access itself can happen, opened at a cycle's end, counted lazily and settled before anyone
// looks; the lazily counted $2004 reads and $2001, $2006 and $2007 writes. Must equal the general
// road cycle for cycle; no allocation.
#include "hw/bus/clock.h"

#include <cstring>

using namespace hw_bus;

HwQuiet hw_quiet;

namespace {

// The coming quiet cycles only count themselves where the stretch allows it and their sound steps
// may all be owed; the accounting starts from here. What only the lazy accounting counts (the
// controller ports' work after a read or a $4016 write, the DMC's quiet expiries) ends a stretch
// counted one cycle at a time where it comes. A stretch counted one cycle at a time (a late board
// clock) whose sound steps would each only count themselves as owed counts them with the settling.
inline void lazy_arm() {
  hw_quiet.lazy = hw_quiet.lazy_ok && (!hw_quiet.sound || apu_sound_may_owe()) ? HW_QUIET_LAZY : 0;
  hw_quiet.settled = hw.cycles;
  hw_quiet.sound_each = hw_quiet.sound;
  if (!hw_quiet.lazy) {
    const uint64_t end = hw.cycles + apu_quiet_cycles(false);
    if (end < hw_quiet.until) hw_quiet.until = end;
    if (hw_quiet.sound && !hw_road_off(HW_ROAD_LAZY) && apu_sound_owes_each(hw_quiet.until - hw.cycles)) {
      hw_quiet.lazy = HW_QUIET_SOUND_COUNTED;
      hw_quiet.sound_each = 0;
      hw_road_counts.sound_counted_stretches += 1;
    }
  }
}

// The read pages of CPU RAM and the PRG slots as the slots map now: a function of the slot words and
// the memory behind them alone, so built again only when one of those changed since the last
// stretch, and copied from the last build otherwise (stretches open many times a frame). Where the
// stretch's table holds that build already, only the pages the opening sets itself ($4000-$7FFF,
// the last page) are put back.
struct QuietPages {
  uint32_t prg_off[8];
  const uint8_t *prg_rom, *wram;
  uint32_t built;  // builds made (0: none yet)
  const uint8_t *page[64];
};
QuietPages slot_pages_built;

// Fills hw_quiet.read_page.
void slot_pages() {
  const uint8_t **page = hw_quiet.read_page;
  QuietPages &q = slot_pages_built;
  if (!q.built || std::memcmp(q.prg_off, hw_cart.prg_off, sizeof q.prg_off) != 0 || q.prg_rom != hw_cart.prg_rom ||
      q.wram != hw_cart.wram) {
    std::memcpy(q.prg_off, hw_cart.prg_off, sizeof q.prg_off);
    q.prg_rom = hw_cart.prg_rom;
    q.wram = hw_cart.wram;
    q.built = q.built + 1 ? q.built + 1 : 1;
    for (uint32_t n = 0; n < 8; ++n) q.page[n] = hw.ram + ((n & 1) << 10);  // CPU RAM and its mirrors
    for (uint32_t n = 8; n < 32; ++n) q.page[n] = nullptr;
    for (uint32_t n = 32; n < 64; ++n) {
      const uint32_t w = q.prg_off[(n - 32) >> 2], off = w | ((n & 3) << 10);
      if (w & (HW_SLOT_OPEN_BUS | 0xFFFu))  // a slot that is not a whole 4 KB unit: the general road
        q.page[n] = nullptr;
      else
        q.page[n] = (off & HW_SLOT_WRAM) ? q.wram + (off & 0x1FFFFu) : q.prg_rom + off;
    }
  }
  if (hw_quiet.pages_built == q.built) {
    std::memcpy(page + 16, q.page + 16, 16 * sizeof *page);
    page[63] = q.page[63];
    return;
  }
  std::memcpy(page, q.page, sizeof q.page);
  hw_quiet.pages_built = q.built;
}

}  // namespace

// At the end of a cycle inside a window: opens a quiet stretch for the coming cycles when nothing
// but the APU's quiet step, the owed phases and the access can happen in them. The samples of the
// NMI input and the IRQ line must already read what they will read all through the stretch.
[[gnu::noinline]] void hw_bus::quiet_open() {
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
  if (!quiet_board || hw_road_off(HW_ROAD_QUIET) || hw.tick != 1 || paused_until) return;
  if (hw_isolated || cyc_trace_enabled || hw_tick_probe || cyc_trace_cycle_hook || ppu.read2002) return;
  if (cpu.nmi_line != ppu_nmi_output()) return;  // the next sample would raise an edge
  const bool board_clock = board_quiet_clock();
  if (hw_cart.latch && (defer_a12_counter || board_clock)) return;  // the board clock releases a held-back IRQ
  const uint8_t irq = (::apu.frame_irq_out || ::apu.dmc_irq || hw_cart_irq()) ? 1 : 0;
  if (hw.irq_line != irq) return;
  if (::apu.frame_irq && !::apu.irq_inhibit && !::apu.frame_irq_out) return;  // the next sample raises it
  if (::apu.oam_dma || (::apu.dmc_dma && (::apu.dmc_playing || ::apu.implicit_abort))) return;
  const bool late = board_late_clock();  // cycle by cycle
  const uint8_t lazy_ok = !late && !hw_road_off(HW_ROAD_LAZY);  // a late clock runs cycle by cycle
  uint32_t n = apu_quiet_cycles(lazy_ok && (!apu_sound_on() || apu_sound_may_owe()));  // lazy, as lazy_arm decides
  if (hw_board.ops.quiet_cycles) {
    const uint32_t board = hw_board.ops.quiet_cycles();  // cycles whose clock (and reads) raise no IRQ
    if (board < n) n = board;
  }
  if (!n) return;
  uint64_t until = hw.cycles + n;
  if (until > defer_until) until = defer_until;
  const uint8_t **page = hw_quiet.read_page;
  slot_pages();
  // The board's memory at $4000-$7FFF: plain work RAM at $6000-$7FFF, or the pages it names.
  HwQuietPages board{page, 0, 0};
  if (board_ram_to_dfff())
    for (uint32_t n = 24; n < 32; ++n) page[n] = hw_cart.wram + ((n & 7) << 10);
  else if (hw_board.ops.bus.quiet_pages)
    hw_board.ops.bus.quiet_pages(board);
  // A board that watches its NMI vector: the last page is read through tail_page short of the vectors.
  hw_quiet.tail_page = nullptr;
  if (board_reads_vectors()) {
    hw_quiet.tail_page = page[63];
    page[63] = nullptr;
  }
  hw_quiet.low_base = board.low_base;
  hw_quiet.low_write = board.low_write;
  hw_quiet.late_clock = late ? 1 : 0;
  hw_quiet.board_clock = board_clock ? 1 : 0;
  // Short of the vectors (tail_page) the board looks at the reads hw_cart_watches_prg_read names,
  // in modes a write to its registers closes the stretch to change.
  hw_quiet.snoop = hw_cart_watches_prg_read(0x8000) ? 1 : 0;  // reads of $8000-$BFFF
  hw_quiet.sound = apu_sound_on() ? 1 : 0;
  hw_quiet.lazy_ok = lazy_ok;
  hw_quiet.until = until;
  lazy_arm();
  hw_road_counts.quiet_stretches += 1;
  hw_road_counts.quiet_granted += until - hw.cycles;
  hw_road_counts.lazy_stretches += hw_quiet.lazy & HW_QUIET_LAZY;
}

void hw_quiet_set_aside() {
  hw_quiet.back = 0;
  paused_until = defer_until;
  defer_until = 0;
  hw_quiet.held = hw_quiet.until;
  hw_quiet.until = 0;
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
  hw_road_counts.quiet_oam_reads += 1;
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
  hw_road_counts.quiet_data_writes += 1;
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
  (mask ? hw_road_counts.quiet_mask_writes : hw_road_counts.quiet_address_writes) += 1;
  return true;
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

// The board's clock over the stretch's n cycles, as one by one: in one go where the PPU's reading
// (which is all it looks at of the owed phases) is the same at the first and the last cycle, since
// its position only climbs through one line boundary at most; else cycle by cycle.
void board_clock_account(uint32_t n, uint8_t p, uint64_t first) {
  const uint32_t owed0 = hw_quiet.owed;
  const bool reading = board_quiet_ppu_reading(owed_at_board_clock(owed0, p, 1));
  if (reading == board_quiet_ppu_reading(owed_at_board_clock(owed0, p, n))) {
    board_quiet_clock_span(n, reading, first);
    return;
  }
  const uint64_t cycles = hw.cycles;
  for (uint32_t i = 1; i <= n; ++i) {
    hw_quiet.owed = owed_at_board_clock(owed0, p, i);
    hw.cycles = first + i - 1;
    board_quiet_clock_cycle();
  }
  hw.cycles = cycles;
  hw_quiet.owed = owed0;
}

}  // namespace

void hw_quiet_account() {
  if (hw_quiet.lazy == HW_QUIET_SOUND_COUNTED) {
    apu_sound_owe(uint32_t(hw.cycles - hw_quiet.settled));  // a stretch ends inside one window
    hw_quiet.settled = hw.cycles;
    return;
  }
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
    board_quiet_clock_cycle();
    hw_quiet.owed += s.tick0;
  }
  apu_quiet_cycle(hw_quiet.sound_each);
  hw.tick = 1;
}
