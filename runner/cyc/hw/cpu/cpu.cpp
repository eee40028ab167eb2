// 6502 core: the register record, power-on, the seven-cycle interrupt sequence with late vector
// choice, the NMI edge detector and the JAM state. Shared by the interpreter and generated code.
// Every cycle goes through the bus-cycle protocol; nothing here allocates or keeps hidden state.
#include <cstring>

#include "hw/hw.h"

CpuState cpu;
uint8_t (*cyc_cpu_ram_read_policy)(uint16_t pc, uint16_t ram_addr, uint8_t value);
void (*cyc_cpu_rts_observer)();

uint8_t cpu_pack_p(uint8_t b) {
  return (uint8_t)(cpu.n << 7 | cpu.v << 6 | 1 << 5 | (b ? 1 : 0) << 4 | cpu.d << 3 | cpu.i << 2 | cpu.z << 1 | cpu.c);
}

void cpu_unpack_p(uint8_t p) {
  cpu.c = p & 1;
  cpu.z = (p >> 1) & 1;
  cpu.i = (p >> 2) & 1;
  cpu.d = (p >> 3) & 1;
  cpu.v = (p >> 6) & 1;
  cpu.n = (p >> 7) & 1;
}

void cpu_power_on() {
  std::memset(&cpu, 0, sizeof cpu);
  cpu.reset_pending = 1;
  cpu.power_on_pending = 1;
}

static void interrupt_sequence(uint8_t is_brk, bool power_on);

void cpu_power_on_sequence() {
  cpu.power_on_pending = 0;
  hw_cycle_start(0, HW_CYCLE_NONE);
  hw_cycle_finish(0);
  interrupt_sequence(0, true);
}

static uint8_t read_cycle(uint16_t address, uint8_t last) {
  hw_cycle_start(address, HW_CYCLE_READ);
  const uint8_t v = hw_read(address);
  hw_cycle_finish(last);
  return v;
}

void cpu_interrupt(uint8_t is_brk) { interrupt_sequence(is_brk, false); }

static void interrupt_sequence(uint8_t is_brk, bool power_on) {
  // The reset line reaches the whole CPU chip, sound unit included; power-on has reset that already.
  if (cpu.reset_pending && !power_on) apu_reset();
  const uint16_t p0 = cpu.pc;
  read_cycle(is_brk ? (uint16_t)(p0 + 1) : p0, 0);
  const uint16_t ret = is_brk ? (uint16_t)(p0 + 2) : p0;
  if (cpu.reset_pending) {
    // A reset runs the stack cycles as reads: nothing is pushed.
    for (int k = 0; k < 3; ++k) {
      const uint16_t a = (uint16_t)(0x100 | cpu.s);
      hw_cycle_start(a, HW_CYCLE_READ);
      if (k == 2) cpu_poll();
      hw_read(a);
      hw_cycle_finish(0);
      cpu.s = (uint8_t)(cpu.s - 1);
    }
  } else {
    const uint8_t bytes[3] = {(uint8_t)(ret >> 8), (uint8_t)ret, cpu_pack_p(is_brk)};
    for (int k = 0; k < 3; ++k) {
      const uint16_t a = (uint16_t)(0x100 | cpu.s);
      hw_cycle_start(a, HW_CYCLE_WRITE);
      if (k == 2) cpu_poll();
      hw_write(a, bytes[k]);
      hw_cycle_finish(0);
      cpu.s = (uint8_t)(cpu.s - 1);
    }
  }
  // The vector is chosen only now, so an NMI seen up to the third stack cycle takes over an
  // IRQ or BRK; it never takes over a reset (its edge then stays pending).
  uint16_t vector = 0xFFFE;
  if (cpu.reset_pending) {
    vector = 0xFFFC;
  } else if (cpu.nmi_take) {
    vector = 0xFFFA;
    cpu.nmi_edge = 0;
  }
  const uint8_t lo = read_cycle(vector, 0);
  const uint8_t hi = read_cycle((uint16_t)(vector + 1), 1);
  cpu.reset_pending = 0;
  cpu.nmi_take = 0;
  cpu.irq_take = 0;
  cpu.pc = (uint16_t)(hi << 8 | lo);
  cpu.i = 1;
}

void cpu_jam() {
  read_cycle((uint16_t)(cpu.pc + 1), 0);
  read_cycle(0xFFFF, 0);
  read_cycle(0xFFFE, 0);
  read_cycle(0xFFFE, 0);
  cpu.jammed = 1;
}

void cpu_jam_cycle() { read_cycle(0xFFFF, 0); }
