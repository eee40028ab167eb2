// 6502 core: registers and interrupt latches, power-on, the interrupt sequence, NMI edge, JAM,
// and the interpreter entry. Shared with the generated code; nothing here may allocate.
#pragma once
#include <cstdint>

#include "hw/bus/bus.h"

struct CpuState {
  uint16_t pc;
  uint8_t a, x, y, s;
  uint8_t c, z, i, d, v, n;
  uint8_t nmi_line, nmi_edge, nmi_take, irq_take;
  uint8_t reset_pending, jammed, power_on_pending;
};
extern CpuState cpu;

extern uint8_t (*cyc_cpu_ram_read_policy)(uint16_t pc, uint16_t ram_addr, uint8_t value);
extern void (*cyc_cpu_rts_observer)();

void cpu_power_on();
void cpu_power_on_sequence();
// The NMI edge detector, fed once per CPU cycle by the clock; inline because it runs every cycle.
inline void cpu_nmi_input(uint8_t level);
void cpu_interrupt(uint8_t is_brk);
void cpu_jam();
void cpu_jam_cycle();
// The interrupt poll of an instruction's final cycle: right after its hw_cycle_start, before
// its access. Latches an NMI edge into nmi_take and the IRQ line (with I clear) into irq_take.
// Inline: it runs once per instruction; hw.irq_line is what hw_irq_line() reports.
[[gnu::always_inline]] inline void cpu_poll();
// Packs the status byte; b sets bit 4. Bit 5 is always set.
uint8_t cpu_pack_p(uint8_t b);
void cpu_unpack_p(uint8_t p);

// The interpreter: runs one whole instruction (or interrupt sequence) through the bus protocol.
void cpu_interp_step();
// Runs instructions for as long as each one starts in PRG ROM, the CPU is not jammed, the frame is
// not done and *stop stays 0 (a flag the instructions themselves may raise); returns their cycles.
uint64_t cpu_interp_run_rom(const uint8_t *stop);
// The same for instructions that start in CPU RAM ($0000-$1FFF), or with prg_ram in $6000-$FFFF
// where no PRG ROM is mapped (work RAM, the disk system's RAM): note(pc) is told of each one before
// it runs (the runtime counts and watches code in RAM there); the waiting loops are not passed at
// once, every instruction being noted. Returns their cycles.
uint64_t cpu_interp_run_ram(const uint8_t *stop, void (*note)(uint16_t pc), bool prg_ram);
// Cycles that loop passed at once for a waiting loop inside a lazy stretch: hw_road_counts.idle_cycles_passed.
// Instruction length in bytes per opcode (1 implied/stack/JAM, 2 with one operand byte and BRK, 3 absolute).
extern const uint8_t cpu6502_op_length[256];

inline void cpu_nmi_input(uint8_t level) {
  if (level && !cpu.nmi_line) cpu.nmi_edge = 1;
  cpu.nmi_line = level;
}

[[gnu::always_inline]] inline void cpu_poll() {
  if (cpu.nmi_edge) cpu.nmi_take = 1;
  cpu.irq_take = (uint8_t)((hw.irq_line != 0) & !cpu.i);
}
