// DMA units: sprite DMA ($4014) and the DMC sample fetch, the cycles they steal from the CPU, their
// halt and alignment (dummy) reads, and the one-cycle implicit abort.
// Runs inside stolen bus cycles: no allocation, every access goes through the bus with its side effects.
#include "hw/apu/apu.h"
#include "hw/bus/bus.h"
#include "hw/diag/trace.h"

// A DMC fetch the DMA unit will serve: requested, and the channel playing (or an abort in flight).
static inline bool dmc_fetch_pending() { return apu.dmc_dma && (apu.dmc_playing || apu.implicit_abort); }

bool dma_wants_cycle() {
  if (!hw.cpu_reading) return false;  // the CPU can only be halted on a read
  if (dmc_fetch_pending()) return true;
  return apu.oam_dma != 0;
}

bool hw_oam_dma_active() { return apu.oam_dma != 0; }

// The halted CPU's read, repeated with all its side effects.
static void dummy_read() {
  if (cyc_trace_enabled) cyc_trace_dma(1);
  hw_bus_read(hw.cpu_addr);
}

void dmc_dma_get() {
  apu.dmc_buffer = hw_bus_read(apu.dmc_addr);
  apu.dmc_have_buffer = 1;
  apu.dmc_addr = apu.dmc_addr == 0xFFFF ? 0x8000 : (uint16_t)(apu.dmc_addr + 1);
  if (apu.dmc_bytes) apu.dmc_bytes--;
  if (apu.dmc_bytes == 0) {
    if (apu.dmc_loop) {
      apu.dmc_bytes = apu.dmc_sample_len;
      apu.dmc_addr = apu.dmc_sample_addr;
    } else {
      apu.dmc_playing = 0;
      if (apu.dmc_irq_enable) apu.dmc_irq = 1;
    }
  }
  apu.dmc_dma = 0;
  apu.oam_dma_aligned = 0;  // a sprite byte read before this fetch is read again
  apu.dmc_dma_cooldown = 2;
  apu_fetch_wake();
}

void dma_cycle() {
  // While the extra idle scanlines run the APU stands still, so the cycle counter gives the parity.
  const bool put = hw_extra_timing.active ? (hw.cycles & 1) != 0 : apu.put != 0;
  if (apu.oam_dma_first) {
    apu.oam_dma_first = 0;
    if (!put) apu.oam_dma_halt = 1;  // starting on a get cycle costs a halt cycle first
  }
  if (!put) {
    if (dmc_fetch_pending() && !apu.dmc_dma_halt) {
      if (cyc_trace_enabled) cyc_trace_dma(0);
      dmc_dma_get();
    } else if (apu.oam_dma) {
      if (apu.oam_dma_halt) {
        dummy_read();
      } else {
        if (cyc_trace_enabled) cyc_trace_dma(0);
        apu.oam_dma_value = hw_bus_read((uint16_t)(apu.oam_dma_page << 8 | apu.oam_dma_index));
        apu.oam_dma_aligned = 1;
      }
    } else {
      dummy_read();
    }
    apu.oam_dma_halt = 0;
    apu.dmc_dma_halt = 0;
    return;
  }
  if (apu.oam_dma && apu.oam_dma_aligned && !apu.oam_dma_halt) {
    if (cyc_trace_enabled) cyc_trace_dma(0);
    hw_bus_write(0x2004, apu.oam_dma_value);
    if (++apu.oam_dma_index == 0) apu.oam_dma = apu.oam_dma_aligned = 0;  // 256 bytes done
    return;
  }
  dummy_read();
}

// The plain road of dma_cycle: a sprite DMA past its first and halt cycles, no DMC fetch asked for,
// nothing traced, the APU counting the parity, and on a get cycle a page of CPU RAM read while the
// halted CPU's own address is no internal register (those reach $4015-$4017); on a put cycle a byte
// read. The same work as dma_cycle, without its choice of cycle or the bus's decode.
bool dma_cycle_plain() {
  if (!apu.oam_dma || apu.oam_dma_first || apu.oam_dma_halt || apu.dmc_dma || cyc_trace_enabled ||
      hw_extra_timing.active || hw_road_off(HW_ROAD_DMA_PLAIN))
    return false;
  if (apu.put) {
    if (!apu.oam_dma_aligned) return false;
    hw_bus_write_oam(apu.oam_dma_value);
    if (++apu.oam_dma_index == 0) apu.oam_dma = apu.oam_dma_aligned = 0;  // 256 bytes done
  } else {
    if (apu.oam_dma_page >= 0x20 || (uint16_t)(hw.cpu_addr - 0x4000) < 0x20) return false;
    apu.oam_dma_value = hw_bus_read_ram((uint16_t)(apu.oam_dma_page << 8 | apu.oam_dma_index));
    apu.oam_dma_aligned = 1;
    apu.dmc_dma_halt = 0;
  }
  hw_road_counts.dma_plain_cycles++;
  return true;
}

void dma_end_of_cycle() {
  // An abort fetch is granted exactly one stolen cycle.
  if (apu.dmc_dma) apu.implicit_abort = 0;
}
