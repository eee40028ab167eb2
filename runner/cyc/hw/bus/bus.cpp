// CPU bus: the bus-cycle protocol, read and write decode with the open-bus latches, CPU RAM, DMA
// cycle insertion, the isolated mode and the code-write watch. The innermost loop of every run: no
// allocation, no locking, no indirect call on the per-cycle path except hw_code_write (changed
// watched byte only) and the test probe (null in runs). PPU phases may be owed; every path that
// could let anyone see the PPU runs them first (catch_up). The tick schedules are in clock.h.
//
// Sections: the machine's bus state; reads; writes; the bus-cycle calls.
#include <cstring>

#include "hw/bus/clock.h"

using namespace hw_bus;

// ---- The machine's bus state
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

namespace {

// ---- Reads
// One cycle taken by the DMA unit before the CPU's access: its access at the boundary, then the
// ticks of the cycle. A register access of the DMA (a dummy read of $2002 or $2007) may already
// have run the first ticks through hw_clock_run_ticks; they are not run twice.
void steal_cycle() {
  hw_quiet_close();
  if (!dma_cycle_plain()) dma_cycle();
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

// Run what is owed before anyone looks: whether a read may see the PPU's work or the board's PPU
// side, so that the owed phases must run before it. CPU RAM, PRG memory (but a board's vector fetch),
// the APU's registers and a board's plain RAM take nothing from either. A $2002 read outside VBlank
// and a $2004 read take nothing from the PPU before their ticks, so inside a window one catch-up
// after those ticks runs the owed phases and theirs together (the A12 counters time the owed dots
// from where the catch-up runs, so they catch up at the access).
inline bool read_looks(uint16_t address) {
  if (address >= 0x8000) return address >= 0xFFFA && board_reads_vectors();
  if (address < 0x2000) return false;
  if (address < 0x4000)
    return !(hw.cycles < defer_until && !defer_a12_counter && ((address & 7) == 4 || ((address & 7) == 2 && !ppu.vblank)));
  if (address < 0x4020 || (address >= 0x6000 && board_ram_to_dfff())) return false;
  return !board_bus_rules() || board_read_reaches_ppu(address);
}

inline uint8_t bus_read(uint16_t address) {
  if (read_looks(address)) catch_up();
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
    hw_cart_cpu_read_snoop(address, value);
  } else if (address < 0x2000) {
    value = hw.ram[address & 0x7FF];
    hw.data_driven = 1;
    hw.data_bus = value;
  } else if (address < 0x4000) {
    // The PPU ports: the console's own registers never answer here.
    value = ppu_read(address);
    if (ppu.read2002 && defer_until) close_window();  // the VBlank clear is still to come
    // A $2007 read's fetch moves the bus (an A12 watch) and may end the window the board allowed.
    if ((address & 7) == 7 && (defer_a12_counter || (board_bus_rules() && board_data_read_moves_window())))
      close_window();
    hw.data_driven = 1;
    hw.data_bus = value;
    hw.internal_bus = value;
    if (cyc_trace_enabled) cyc_trace_access(address, value, 0);
    return value;
  } else if (address >= 0x6000 && board_ram_to_dfff()) {
    // A board's plain RAM: no register behind it.
    value = hw_cart.wram[address - 0x6000u];
    hw.data_driven = 1;
    hw.data_bus = value;
  } else if (address >= 0x4020) {
    value = hw.data_bus;
    // A board may act on reads, but for those its rules say leave a stretch as it is.
    if (!board_bus_rules() || !board_read_keeps_quiet(address)) hw_quiet_close();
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

// ---- Writes
// Port writes that need no catch-up: a control write that leaves every bit the PPU's dots read as
// it stands, an address write, a mask write that leaves rendering off and a data write while the
// PPU idles, and an OAM write between the picture and the pre-render line. Not on the boards that
// watch the PPU's work as it happens (nor where a board's rules say the write reaches its PPU side).
// True: the write is owed among the phases (nothing else to do).
inline bool port_write_owing(uint16_t address, uint8_t value) {
  if (defer_a12_counter) return false;
  if ((address & 7) == 7) return data_write_owing(value);
  if ((address & 7) == 6) return entry_write_owing(value, false);
  if ((address & 7) == 1) return entry_write_owing(value, true);
  if ((address & 7) == 4) return hw_quiet.owed && ppu_oam_write_owing(value, owed_dots());
  return (address & 7) == 0 && hw_quiet.owed && ppu_control_write_owing(value, owed_dots());
}

// Run what is owed before anyone looks: what a write must do about the owed phases before it. A
// board with rules of its own says which of its writes reach its PPU side (and the rest of its
// writes take nothing from it); on the others every board write may change mirroring, banks or
// whether the board follows the PPU. A PPU port write the owing roads take stays owed.
enum WriteLook : uint8_t { WRITE_PLAIN, WRITE_CATCH_UP, WRITE_OWED };
inline WriteLook write_looks(uint16_t address, uint8_t value, bool rules) {
  if (rules && board_write_reaches_ppu(address, value)) return WRITE_CATCH_UP;
  if (address < 0x2000) return WRITE_PLAIN;
  if (address < 0x4000) return port_write_owing(address, value) ? WRITE_OWED : WRITE_CATCH_UP;
  if (rules || address < 0x4020) return WRITE_PLAIN;
  if (address >= 0x6000 && address < 0xE000 && board_ram_to_dfff()) return WRITE_PLAIN;
  return WRITE_CATCH_UP;
}

// Inlined at each caller, so that a caller with a fixed address (the DMA's $2004 writes) keeps only
// that address's road.
[[gnu::always_inline]] inline void bus_write(uint16_t address, uint8_t value) {
  if (cyc_trace_enabled) cyc_trace_access(address, value, 1);
  const bool rules = board_bus_rules();
  const WriteLook look = write_looks(address, value, rules);
  if (look == WRITE_CATCH_UP) catch_up();
  if (rules) {
    // The board sees every write.
    const bool moves = board_write_moves_window(address, value);
    hw_cart_cpu_write(address, value);
    if (moves) close_window();
    if (!board_write_keeps_quiet(address)) hw_quiet_close();
  }
  if (address < 0x2000) {
    const uint32_t index = address & 0x7FF;
    if (hw_code_watch[index] && value != hw.ram[index]) hw_code_write(index, value);
    hw.ram[index] = value;
  } else if (address < 0x4000) {
    if (look != WRITE_OWED) ppu_write(address, value);
    // Control, mask, address and data writes change what the PPU's fetches put on the bus.
    if (defer_a12_counter && ((0xC3 >> (address & 7)) & 1)) close_window();
  } else if (address < 0x4018) {
    apu_write(address, value);
  } else if (address >= 0x6000 && address < 0xE000 && board_ram_to_dfff()) {
    hw_cart_cpu_write(address, value);  // a board's plain RAM
  } else if (address >= 0x4020 && !rules) {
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

// ---- The bus-cycle calls
void hw_cycle_start(uint16_t address, uint8_t kind) {
  if (hw_quiet.lazy) {
    // The general road counts its own cycles; the stretch may go on lazily from its end.
    hw_quiet_settle();
    hw_quiet.lazy = 0;
    hw_quiet.sound_each = hw_quiet.sound;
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
    const bool work_ram = address >= 0x6000 && (address < 0x8000 || (board_ram_to_dfff() && address < 0xE000));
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

bool hw_irq_line() { return hw.irq_line != 0; }

uint32_t hw_prg_bank(uint16_t address) { return hw_cart.prg_off[(address >> 12) & 7] >> 13; }
uint32_t hw_prg_bank4(uint16_t address) { return hw_cart.prg_off[(address >> 12) & 7] >> 12; }

uint8_t hw_bus_read(uint16_t address) { return bus_read(address); }
void hw_bus_write(uint16_t address, uint8_t value) { bus_write(address, value); }

uint8_t hw_bus_read_ram(uint16_t address) {
  // bus_read's road for CPU RAM: nothing looks, and the internal registers are not enabled.
  const uint8_t value = hw.ram[address & 0x7FF];
  hw.data_driven = 1;
  hw.data_bus = value;
  hw.internal_bus = value;
  if (cyc_trace_enabled) cyc_trace_access(address, value, 0);
  return value;
}

void hw_bus_write_oam(uint8_t value) { bus_write(0x2004, value); }
