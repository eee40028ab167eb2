// Recording bus and test machine for the CPU and bus tests (see bus_log.h).
// Test-only code; it drives the machine only through public records and hooks.
#include "bus_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint8_t test_prg[0x8000];

static std::vector<BusCycle> recorded;
static uint64_t irq_from = ~0ull;
static uint64_t nmi_at = ~0ull;
static uint64_t oam_dma_at = ~0ull;

static void record(const CycTraceCycle *r) {
  recorded.push_back(BusCycle{(char)r->kind, r->address, r->value, r->done, r->dma});
}

std::string bus_cycle_text(const BusCycle &c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c %04X %02X%s%s", c.kind, c.address, c.value, c.done ? " done" : "",
                c.dma ? " dma" : "");
  return buf;
}

std::string bus_log_text(const std::vector<BusCycle> &log) {
  std::string s;
  for (const BusCycle &c : log) s += bus_cycle_text(c) + "\n";
  return s;
}

void bus_log_start() {
  recorded.clear();
  cyc_trace_file = nullptr;
  cyc_trace_cycle_hook = record;
  cyc_trace_enabled = 1;
}

std::vector<BusCycle> bus_log_stop() {
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  return std::move(recorded);
}

// Runs after the real sampling work of a tick, so it overrides what the idle chips produced.
static void schedule_probe(uint8_t, uint8_t work) {
  if (work == HW_WORK_IRQ_SAMPLE) hw.irq_line = hw.cycles >= irq_from ? 1 : 0;
  if (work == HW_WORK_NMI_SAMPLE && hw.cycles == nmi_at) cpu_nmi_input(1);  // the next real sample drops it
  if (work == HW_WORK_IRQ_SAMPLE && hw.cycles == oam_dma_at) apu_write(0x4014, 0x03);
}

void test_irq_from(uint64_t from) { irq_from = from; }
void test_nmi_at(uint64_t at) { nmi_at = at; }
void test_oam_dma_at(uint64_t at) { oam_dma_at = at; }

void test_machine_reset() {
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  hw_isolated = 0;
  hw_clock_power_on(0, 0);
  std::memset(hw_code_watch, 0, sizeof hw_code_watch);
  hw_cart.mapper = 0;
  // The row and hooks power-on leaves for board 0: an image loaded by an earlier test leaves its own.
  hw_board = hw_board_row(0);
  hw_board_hooks = 0;
  if (hw_cart.prg_rom != test_prg) std::free(hw_cart.prg_rom);  // a loaded image's PRG (the loader mallocs it)
  hw_cart.prg_rom = test_prg;
  hw_cart.prg_size = sizeof test_prg;
  hw_cart.prg_banks = 2;
  for (uint32_t i = 0; i < 8; ++i) hw_cart.prg_off[i] = i * 0x1000;
  std::memset(test_prg, 0xEA, sizeof test_prg);  // NOP everywhere
  std::memset(&cpu, 0, sizeof cpu);
  irq_from = ~0ull;
  nmi_at = ~0ull;
  oam_dma_at = ~0ull;
  apu_power_on();
  hw_tick_probe = schedule_probe;
  hw_clock_first_tick();
}

void test_machine_release() {
  hw_tick_probe = nullptr;
  if (hw_cart.prg_rom == test_prg) {
    hw_cart.prg_rom = nullptr;
    hw_cart.prg_size = 0;
  }
}

void test_poke_prg(uint16_t address, std::initializer_list<uint8_t> bytes) {
  uint32_t off = address - 0x8000u;
  for (uint8_t b : bytes) test_prg[off++ & 0x7FFF] = b;
}

std::vector<BusCycle> test_step_logged() {
  bus_log_start();
  cpu_interp_step();
  return bus_log_stop();
}
