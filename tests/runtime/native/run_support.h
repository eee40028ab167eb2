// Test helpers shared by the runtime tests: loading the test cartridge, powering on, a per-frame
// machine hash and a per-cycle bus log recorded on the trace's cycle hook. Test-only code.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "hw/hw.h"
#include "test_cart.h"
#include "runtime/cyc.h"

// Loads an image, powers the machine on and resets the runner's counters. False when refused.
inline bool run_load_and_power_on(const std::string &image) {
  if (!cyc_load_ines(reinterpret_cast<const uint8_t *>(image.data()), image.size())) return false;
  cyc_power_on(0);
  cyc_run_power_on();
  cyc_trace_hash = 0;  // the digest runs on across power-ons
  cyc_trace_cycle = 0;
  hw_prg_modified = 0;
  cyc_run_native_cycles = cyc_run_interp_ram_cycles = cyc_run_interp_rom_cycles = 0;
  cyc_run_interp_prg_ram_cycles = cyc_run_interp_other_cycles = 0;
  return true;
}

// A CPU store through the bus, as the game would make it, between two frames.
inline void run_bus_store(uint16_t address, uint8_t value) {
  hw_cycle_start(address, 2);
  hw_write(address, value);
  hw_cycle_finish(1);
}

// Everything that must agree between two runs of the same program at a frame boundary.
inline uint64_t run_machine_hash() {
  uint64_t h = cyc_trace_mix(0, cpu.pc);
  const uint8_t regs[] = {cpu.a, cpu.x, cpu.y, cpu.s, cpu.c, cpu.z, cpu.i, cpu.d, cpu.v, cpu.n,
                          cpu.nmi_line, cpu.nmi_edge, cpu.nmi_take, cpu.irq_take, cpu.reset_pending,
                          cpu.jammed, cpu.power_on_pending};
  for (uint8_t r : regs) h = cyc_trace_mix(h, r);
  h = cyc_trace_mix(h, hw.cycles);
  h = cyc_trace_mix(h, (uint64_t)hw.tick << 8 | hw.data_bus);
  for (size_t i = 0; i < sizeof hw.ram; i += 8) {
    uint64_t w;
    std::memcpy(&w, hw.ram + i, 8);
    h = cyc_trace_mix(h, w);
  }
  h = cyc_trace_mix(h, cyc_trace_hash);
  h = ppu_state_hash(h);
  h = apu_state_hash(h);
  h = cyc_trace_mix(h, cyc_mem_state_hash());  // the hash lines' memory and hardware hashes
  h = cyc_trace_mix(h, cyc_hw_state_hash());
  return hw_cart_state_hash(h);
}

// Per-cycle bus log (address, value, kind, last-cycle flag, DMA flags) of everything that runs
// while it is installed.
struct BusLog {
  std::vector<CycTraceCycle> cycles;
};
inline BusLog *g_bus_log;
inline void bus_log_record(const CycTraceCycle *c) {
  if (g_bus_log) g_bus_log->cycles.push_back(*c);
}
inline void bus_log_start(BusLog *log) {
  g_bus_log = log;
  cyc_trace_file = nullptr;
  cyc_trace_cycle_hook = bus_log_record;
  cyc_trace_enabled = 1;
}
inline void bus_log_stop() {
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  g_bus_log = nullptr;
}
inline bool same_cycle(const CycTraceCycle &a, const CycTraceCycle &b) {
  return a.cycle == b.cycle && a.address == b.address && a.value == b.value && a.data_bus == b.data_bus &&
         a.kind == b.kind && a.dma == b.dma && a.halt == b.halt && a.done == b.done;
}
// Index of the first differing cycle, or -1 when both logs are the same.
inline long bus_log_first_difference(const BusLog &a, const BusLog &b) {
  size_t n = a.cycles.size() < b.cycles.size() ? a.cycles.size() : b.cycles.size();
  for (size_t i = 0; i < n; i++)
    if (!same_cycle(a.cycles[i], b.cycles[i])) return (long)i;
  return a.cycles.size() == b.cycles.size() ? -1 : (long)n;
}

// Runs frames and returns the machine hash after each one.
inline std::vector<uint64_t> run_frames_hashed(int frames) {
  std::vector<uint64_t> hashes;
  for (int f = 0; f < frames; f++) {
    cyc_run_frame();
    hashes.push_back(run_machine_hash());
  }
  return hashes;
}
