// Master clock and CPU bus: the NTSC and PAL tick schedules, the bus-cycle protocol, read and write
// decode with the open-bus latches, DMA cycle insertion, the isolated mode and the code-write watch.
// This is the innermost loop of every run: no allocation, no locking, no indirect call on the
// per-cycle path except hw_code_write (changed watched byte only) and the test probe (null in runs).
#include <cstring>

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

// 1 while the current cycle is an opcode fetch; kept for the bus only.
static uint8_t cpu_opcode_fetch;

namespace {

constexpr uint16_t FDS_BOARD = 20;
constexpr uint16_t MMC5_BOARD = 5;

template <bool PROBED>
inline void report(uint8_t t, uint8_t work) {
  if constexpr (PROBED) hw_tick_probe(t, work);
}

template <bool PROBED>
inline void late_clock(uint8_t t) {
  if (hw_cart.mapper == FDS_BOARD) {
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
  if (hw_cart.mapper == FDS_BOARD) hw_cart_cpu_clock_late();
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
  dma_cycle();
  dma_end_of_cycle();
  if (cyc_trace_enabled) cyc_trace_cycle_end(0, hw.data_bus);
  hw.cycles += 1;
  run_one_tick();
  finish_ticks();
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
    hw_cart_cpu_read_snoop(address, value);
  } else if (address < 0x2000) {
    value = hw.ram[address & 0x7FF];
    hw.data_driven = 1;
    hw.data_bus = value;
  } else if (address < 0x4000) {
    // The PPU ports: the console's own registers never answer here.
    value = ppu_read(address);
    hw.data_driven = 1;
    hw.data_bus = value;
    hw.internal_bus = value;
    if (cyc_trace_enabled) cyc_trace_access(address, value, 0);
    return value;
  } else if (address >= 0x4020) {
    value = hw.data_bus;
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

inline void bus_write(uint16_t address, uint8_t value) {
  if (cyc_trace_enabled) cyc_trace_access(address, value, 1);
  const bool mmc5 = hw_cart.mapper == MMC5_BOARD;
  if (mmc5) hw_cart_cpu_write(address, value);  // MMC5 watches every write, PPU and RAM included
  if (address < 0x2000) {
    const uint32_t index = address & 0x7FF;
    if (hw_code_watch[index] && value != hw.ram[index]) hw_code_write(index, value);
    hw.ram[index] = value;
  } else if (address < 0x4000) {
    ppu_write(address, value);
  } else if (address < 0x4018) {
    apu_write(address, value);
  } else if (address >= 0x4020 && !mmc5) {
    hw_cart_cpu_write(address, value);
  }
  hw.data_bus = value;
  hw.internal_bus = value;
}

}  // namespace

void hw_cycle_start(uint16_t address, uint8_t kind) {
  hw_dma_stalls = 0;
  hw.cpu_addr = address;
  hw.cpu_reading = (kind == HW_CYCLE_READ || kind == HW_CYCLE_FETCH);
  cpu_opcode_fetch = (kind == HW_CYCLE_FETCH);
  if (hw_isolated) {
    hw_isolated_cycles += 1;
    if (hw_isolated_cycles > hw_isolated_budget) hw_frame_done = 1;
    return;
  }
  finish_ticks();
  // PAL halts the CPU for DMA only on opcode fetches; the DMA unit itself refuses non-read cycles.
  if (!hw_region_timing.pal || kind == HW_CYCLE_FETCH) {
    while (dma_wants_cycle()) steal_cycle();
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
    const bool work_ram = address >= 0x6000 && (address < 0x8000 || (hw_cart.mapper == FDS_BOARD && address < 0xE000));
    if (address >= 0x2000 && !work_ram) hw_isolated_io_writes += 1;
  }
  bus_write(address, value);
}

void hw_cycle_finish(uint8_t last) {
  if (hw_isolated) return;
  dma_end_of_cycle();
  if (cyc_trace_enabled) cyc_trace_cycle_end(last, hw.data_bus);
  hw.cycles += 1;
  run_one_tick();
}

void hw_clock_run_ticks(int32_t n) {
  if (hw_isolated) return;
  if (hw_region_timing.pal && n == 7) n = 9;  // callers count NTSC ticks to the IRQ sampling point
  // Never wraps: hw_cycle_finish must still find a tick of this cycle to run.
  const uint8_t stop = (uint8_t)(ticks_per_cycle() - 1);
  while (n-- > 0 && hw.tick < stop) run_one_tick();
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
  cpu_opcode_fetch = 0;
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
}
