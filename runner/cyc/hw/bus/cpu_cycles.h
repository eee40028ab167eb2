// The CPU's bus cycles, private to the interpreter (cpu/cpu_interp.cpp, its one includer): the one
// entry each of its bus cycles calls, in which the bus chooses the road. Per-cycle code: inline, no
// allocation; the general road stays out of line.
#pragma once
#include "hw/bus/bus.h"
#include "hw/cpu/cpu.h"

// ---- The CPU's bus cycles
// The one entry the interpreter calls for each of its bus cycles; the bus chooses the road: the quiet
// road inline where the cycle lies in a quiet stretch and reaches CPU RAM or PRG memory, the $2004
// reads and the PPU port writes a lazy stretch counts with its cycles, else the general road's three
// calls (hw_cycle_start, hw_read/hw_write, hw_cycle_finish), out of line so that the inline road keeps
// a small frame. Same results on every road. POLL runs right after the cycle's start (the CPU's
// interrupt poll); `last`: the instruction's final cycle.
namespace {

template <void (*POLL)()>
[[gnu::noinline]] uint8_t read_three_calls(uint16_t address, uint8_t last) {
  hw_cycle_start(address, HW_CYCLE_READ);
  POLL();
  const uint8_t v = hw_read(address);
  hw_cycle_finish(last);
  return v;
}

template <void (*POLL)()>
[[gnu::noinline]] uint8_t read_general(uint16_t address, uint8_t last) {
  uint8_t v;
  if (const uint8_t *page = hw_quiet_tail(address)) {
    hw_quiet_start(address, HW_CYCLE_READ);
    POLL();
    v = hw_quiet_read_at(page, address);
    hw_quiet_finish();
    return v;
  }
  if (hw_quiet_oam_read_ok(address) && hw_quiet_oam_read(address, &v)) {
    POLL();  // the read changes nothing the poll looks at
    return v;
  }
  return read_three_calls<POLL>(address, last);
}

template <void (*POLL)()>
[[gnu::noinline]] void write_three_calls(uint16_t address, uint8_t value, uint8_t last) {
  hw_cycle_start(address, HW_CYCLE_WRITE);
  POLL();
  hw_write(address, value);
  hw_cycle_finish(last);
}

template <void (*POLL)()>
[[gnu::noinline]] void write_general(uint16_t address, uint8_t value, uint8_t last) {
  if (hw_quiet_port_write_ok(address) &&
      ((address & 7) == 7 ? hw_quiet_data_write(address, value) : hw_quiet_entry_write(address, value))) {
    POLL();  // the write changes nothing the poll looks at
    return;
  }
  write_three_calls<POLL>(address, value, last);
}


template <void (*POLL)()>
[[gnu::always_inline]] inline uint8_t hw_cpu_read(uint16_t address, uint8_t last) {
  if (hw_quiet_read_ok(address)) {
    hw_quiet_start(address, HW_CYCLE_READ);
    POLL();
    const uint8_t v = hw_quiet_read(address);
    hw_quiet_finish();
    return v;
  }
  return read_general<POLL>(address, last);
}

template <void (*POLL)()>
[[gnu::always_inline]] inline void hw_cpu_write(uint16_t address, uint8_t value, uint8_t last) {
  if (hw_quiet_write_ok(address)) {
    hw_quiet_start(address, HW_CYCLE_WRITE);
    POLL();
    hw_quiet_write(address, value);
    hw_quiet_finish();
    return;
  }
  write_general<POLL>(address, value, last);
}

// An opcode fetch (not polled, not the last cycle); the instruction trace records it where the
// general road has started the cycle (the quiet road never runs while tracing).
[[gnu::always_inline]] inline uint8_t hw_cpu_fetch(uint16_t pc) {
  uint8_t opcode;
  if (hw_quiet_read_ok(pc)) {
    hw_quiet_start(pc, HW_CYCLE_FETCH);
    opcode = hw_quiet_read(pc);
    hw_quiet_finish();
  } else if (const uint8_t *page = hw_quiet_tail(pc)) {
    hw_quiet_start(pc, HW_CYCLE_FETCH);
    opcode = hw_quiet_read_at(page, pc);
    hw_quiet_finish();
  } else {
    hw_cycle_start(pc, HW_CYCLE_FETCH);
    if (cyc_trace_enabled) cyc_trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, cpu_pack_p(0) & 0xCF);
    opcode = hw_read(pc);
    hw_cycle_finish(0);
  }
  return opcode;
}

}  // namespace
