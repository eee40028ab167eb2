// 6502 interpreter: runs one instruction (or the interrupt sequence) cycle by cycle through the
// bus-cycle protocol, all 256 opcodes with their dummy accesses and polling points.
// Keeps no state between calls and never allocates; the dispatch is one 256-way switch.
//
// Sections: opcode tables; addressing; instruction shapes; results and flags; unstable stores; control
// flow, stack and the opcode dispatch.
#include "hw/bus/cpu_cycles.h"
#include "hw/hw.h"

const uint8_t cpu6502_op_length[256] = {
    2, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    3, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
};

namespace {

inline void setzn(uint8_t v) {
  cpu.z = v == 0;
  cpu.n = v >> 7;
}

// The bus cycles of the instructions: one bus entry each (hw_cpu_read, hw_cpu_write, hw_cpu_fetch),
// which chooses the road.
// Where the interrupt poll falls: not at all, right after the cycle's start (an instruction's final
// cycle), or as a taken branch's page-crossing last cycle polls (an NMI edge; the IRQ line unless
// the operand cycle already latched it).
enum Poll : uint8_t { NO_POLL, POLL, POLL_BRANCH_FIX };

template <Poll P>
[[gnu::always_inline]] inline void poll() {
  if constexpr (P == POLL) {
    cpu_poll();
  } else if constexpr (P == POLL_BRANCH_FIX) {
    if (cpu.nmi_edge) cpu.nmi_take = 1;
    if (!cpu.irq_take) cpu.irq_take = (hw_irq_line() && !cpu.i) ? 1 : 0;
  }
}

template <Poll P>
[[gnu::always_inline]] inline uint8_t read_cycle(uint16_t address, uint8_t last) {
  return hw_cpu_read<poll<P>>(address, last);
}

template <Poll P>
[[gnu::always_inline]] inline void write_cycle(uint16_t address, uint8_t value, uint8_t last) {
  hw_cpu_write<poll<P>>(address, value, last);
}

// A plain read cycle: not polled, not the last.
[[gnu::always_inline]] inline uint8_t rd(uint16_t address) { return read_cycle<NO_POLL>(address, 0); }
// The final read cycle of an instruction: polled right after its start.
[[gnu::always_inline]] inline uint8_t rd_last(uint16_t address) { return read_cycle<POLL>(address, 1); }
[[gnu::always_inline]] inline void wr(uint16_t address, uint8_t value) { write_cycle<NO_POLL>(address, value, 0); }
[[gnu::always_inline]] inline void write_last(uint16_t address, uint8_t value) { write_cycle<POLL>(address, value, 1); }

inline uint16_t stack(uint8_t s) { return (uint16_t)(0x100 | s); }

// ---- Addressing: each runs the cycles before the final access and leaves pc at the next instruction.

inline uint16_t ea_zp(uint16_t pc) {
  const uint8_t z = rd((uint16_t)(pc + 1));
  cpu.pc = (uint16_t)(pc + 2);
  return z;
}

inline uint16_t ea_zpi(uint16_t pc, uint8_t index) {
  const uint8_t z = rd((uint16_t)(pc + 1));
  rd(z);
  cpu.pc = (uint16_t)(pc + 2);
  return (uint8_t)(z + index);
}

inline uint16_t base_abs(uint16_t pc) {
  const uint8_t lo = rd((uint16_t)(pc + 1));
  const uint8_t hi = rd((uint16_t)(pc + 2));
  cpu.pc = (uint16_t)(pc + 3);
  return (uint16_t)(hi << 8 | lo);
}

inline uint16_t ea_abs(uint16_t pc) { return base_abs(pc); }

// Indexed: the read at the unfixed address (high byte of the base, low byte of the sum) happens
// always for stores and read-modify-write, and for reads only when the page is crossed.
inline uint16_t indexed(uint16_t base, uint8_t index, bool always) {
  const uint16_t ea = (uint16_t)(base + index);
  if (always || ((base ^ ea) & 0xFF00)) rd((uint16_t)((base & 0xFF00) | (ea & 0xFF)));
  return ea;
}

inline uint16_t ea_absi(uint16_t pc, uint8_t index, bool always) { return indexed(base_abs(pc), index, always); }

inline uint16_t ea_izx(uint16_t pc) {
  const uint8_t z = rd((uint16_t)(pc + 1));
  rd(z);
  const uint8_t p = (uint8_t)(z + cpu.x);
  const uint8_t lo = rd(p);
  const uint8_t hi = rd((uint8_t)(p + 1));
  cpu.pc = (uint16_t)(pc + 2);
  return (uint16_t)(hi << 8 | lo);
}

inline uint16_t base_izy(uint16_t pc) {
  const uint8_t z = rd((uint16_t)(pc + 1));
  const uint8_t lo = rd(z);
  const uint8_t hi = rd((uint8_t)(z + 1));
  cpu.pc = (uint16_t)(pc + 2);
  return (uint16_t)(hi << 8 | lo);
}

inline uint16_t ea_izy(uint16_t pc, bool always) { return indexed(base_izy(pc), cpu.y, always); }

// ---- Instruction shapes.

inline void implied(uint16_t pc) {
  rd_last((uint16_t)(pc + 1));
  cpu.pc = (uint16_t)(pc + 1);
}

template <uint8_t (*F)(uint8_t)>
inline void accumulator(uint16_t pc) {
  implied(pc);
  cpu.a = F(cpu.a);
}

template <void (*F)(uint8_t)>
inline void immediate(uint16_t pc) {
  const uint8_t v = rd_last((uint16_t)(pc + 1));
  cpu.pc = (uint16_t)(pc + 2);
  F(v);
}

// A data operand read from memory on the final cycle; RAM operands pass the read hook.
template <void (*F)(uint8_t)>
inline void read(uint16_t ea, uint16_t pc) {
  uint8_t v = rd_last(ea);
  if (cyc_cpu_ram_read_policy && ea < 0x2000) v = cyc_cpu_ram_read_policy(pc, (uint16_t)(ea & 0x7FF), v);
  F(v);
}

template <uint8_t (*F)(uint8_t)>
inline void rmw(uint16_t ea) {
  const uint8_t v = rd(ea);
  wr(ea, v);
  write_last(ea, F(v));
}

// ---- Results and flags (binary arithmetic only: the console's CPU has no decimal mode).

inline void adc(uint8_t m) {
  const unsigned r = cpu.a + m + cpu.c;
  cpu.c = r > 0xFF;
  cpu.v = (((cpu.a & m & ~r) | (~cpu.a & ~m & r)) >> 7) & 1;
  cpu.a = (uint8_t)r;
  setzn(cpu.a);
}

inline void sbc(uint8_t m) {
  const int r = cpu.a - m - (1 - cpu.c);
  cpu.c = r >= 0;
  cpu.v = (((cpu.a ^ m) & (cpu.a ^ r)) >> 7) & 1;
  cpu.a = (uint8_t)r;
  setzn(cpu.a);
}

inline void compare(uint8_t reg, uint8_t m) {
  cpu.c = reg >= m;
  cpu.z = reg == m;
  cpu.n = (uint8_t)(reg - m) >> 7;
}

void op_ora(uint8_t m) { cpu.a |= m; setzn(cpu.a); }
void op_and(uint8_t m) { cpu.a &= m; setzn(cpu.a); }
void op_eor(uint8_t m) { cpu.a ^= m; setzn(cpu.a); }
void op_adc(uint8_t m) { adc(m); }
void op_sbc(uint8_t m) { sbc(m); }
void op_cmp(uint8_t m) { compare(cpu.a, m); }
void op_cpx(uint8_t m) { compare(cpu.x, m); }
void op_cpy(uint8_t m) { compare(cpu.y, m); }
void op_bit(uint8_t m) {
  cpu.z = (cpu.a & m) == 0;
  cpu.v = (m >> 6) & 1;
  cpu.n = m >> 7;
}
void op_lda(uint8_t m) { cpu.a = m; setzn(m); }
void op_ldx(uint8_t m) { cpu.x = m; setzn(m); }
void op_ldy(uint8_t m) { cpu.y = m; setzn(m); }
void op_lax(uint8_t m) { cpu.a = cpu.x = m; setzn(m); }
void op_las(uint8_t m) {
  const uint8_t v = m & cpu.s;
  cpu.a = cpu.x = cpu.s = v;
  setzn(v);
}
void op_nop(uint8_t) {}
void op_anc(uint8_t m) {
  cpu.a &= m;
  setzn(cpu.a);
  cpu.c = cpu.n;
}
void op_alr(uint8_t m) {
  const uint8_t t = cpu.a & m;
  cpu.c = t & 1;
  cpu.a = t >> 1;
  setzn(cpu.a);
}
void op_arr(uint8_t m) {
  const uint8_t t = cpu.a & m;
  cpu.a = (uint8_t)(cpu.c << 7 | t >> 1);
  setzn(cpu.a);
  cpu.c = (cpu.a >> 6) & 1;
  cpu.v = ((cpu.a >> 6) ^ (cpu.a >> 5)) & 1;
}
// ANE and LXA with this CPU's magic constant $FF.
void op_ane(uint8_t m) { cpu.a = (uint8_t)((cpu.a | 0xFF) & cpu.x & m); setzn(cpu.a); }
void op_lxa(uint8_t m) { cpu.a = cpu.x = (uint8_t)((cpu.a | 0xFF) & m); setzn(cpu.a); }
void op_sbx(uint8_t m) {
  const uint8_t t = cpu.a & cpu.x;
  cpu.c = t >= m;
  cpu.z = t == m;
  cpu.x = (uint8_t)(t - m);
  cpu.n = cpu.x >> 7;
}

uint8_t op_asl(uint8_t m) {
  cpu.c = m >> 7;
  m = (uint8_t)(m << 1);
  setzn(m);
  return m;
}
uint8_t op_lsr(uint8_t m) {
  cpu.c = m & 1;
  m = m >> 1;
  setzn(m);
  return m;
}
uint8_t op_rol(uint8_t m) {
  const uint8_t r = (uint8_t)(m << 1 | cpu.c);
  cpu.c = m >> 7;
  setzn(r);
  return r;
}
uint8_t op_ror(uint8_t m) {
  const uint8_t r = (uint8_t)(cpu.c << 7 | m >> 1);
  cpu.c = m & 1;
  setzn(r);
  return r;
}
uint8_t op_inc(uint8_t m) { m++; setzn(m); return m; }
uint8_t op_dec(uint8_t m) { m--; setzn(m); return m; }
uint8_t op_slo(uint8_t m) { m = op_asl(m); op_ora(m); return m; }
uint8_t op_rla(uint8_t m) { m = op_rol(m); op_and(m); return m; }
uint8_t op_sre(uint8_t m) { m = op_lsr(m); op_eor(m); return m; }
uint8_t op_rra(uint8_t m) { m = op_ror(m); adc(m); return m; }
uint8_t op_dcp(uint8_t m) { m--; compare(cpu.a, m); return m; }
uint8_t op_isc(uint8_t m) { m++; sbc(m); return m; }

// ---- Unstable stores: the written value is ANDed with the base high byte + 1 (H1), which a
// DMA halt just before the dummy read turns into $FF; a page crossing puts the same AND on the
// high byte of the address.
inline void sh_store(uint16_t base, uint8_t index, uint8_t reg, uint8_t value_without_h1) {
  const uint16_t ea = indexed(base, index, true);
  const uint8_t h_plus_1 = (uint8_t)((base >> 8) + 1);
  const uint8_t h1 = hw_dma_stalls ? 0xFF : h_plus_1;
  uint16_t address = ea;
  if ((base ^ ea) & 0xFF00) address = (uint16_t)((h_plus_1 & reg) << 8 | (ea & 0xFF));
  write_last(address, value_without_h1 & h1);
}

void op_sha(uint16_t base, uint8_t index) { sh_store(base, index, cpu.x, (uint8_t)(cpu.a & (cpu.x | 0xF5))); }
void op_shx(uint16_t base, uint8_t index) { sh_store(base, index, cpu.x, cpu.x); }
void op_shy(uint16_t base, uint8_t index) { sh_store(base, index, cpu.y, cpu.y); }
void op_tas(uint16_t base, uint8_t index) {
  const uint16_t ea = indexed(base, index, true);
  const uint8_t h_plus_1 = (uint8_t)((base >> 8) + 1);
  const uint8_t h1 = hw_dma_stalls ? 0xFF : h_plus_1;
  cpu.s = cpu.a & cpu.x;
  uint16_t address = ea;
  if ((base ^ ea) & 0xFF00) address = (uint16_t)((h_plus_1 & cpu.x) << 8 | (ea & 0xFF));
  write_last(address, (uint8_t)(cpu.a & (cpu.x | 0xF5) & h1));
}

// ---- Control flow and stack.

// Set while the ROM loop runs: nobody counts or watches single instructions there.
bool idle_skip_allowed;


// A wait on a port in two instructions, a BIT, LDA or AND of the port and a branch back to it, the
// pass just made: inside a lazy quiet stretch, while the port reads the same on every further pass
// and its reads leave nothing behind that the next read would not leave too, every further pass
// repeats the last one (its flags and A are read again before anything can look at them), so the
// passes that end before the port can change are counted at once. The next pass reads the port
// again. The ports: $2002 (or a mirror) under a BPL, a wait for VBlank, while the PPU's status keeps
// still; $4015, the APU's status, which keeps still all through a stretch (its length counters, the
// DMC's bytes and both IRQ flags move only on the events that end one).
// A wait on memory the same way, a BIT, LDA or AND of RAM (or of work RAM the quiet road reads) in
// zero page or absolute and a branch back: only the CPU writes there inside a stretch, so every
// further pass reads what the next one reads and, where that one branches back, branches back as it
// does, and the passes the stretch still holds are counted at once.
// Every further pass is the next one, not the last: an interrupt taken between the load and the
// branch returns to the branch with the flags of a read made before its handler wrote the byte.
// Whether a pass of op (BIT, LDA or AND) that reads m goes back through branch, from A as it stands.
bool pass_branches_back(uint8_t op, uint8_t branch, uint8_t m) {
  const bool bit = (op & 0xF7) == 0x24, lda = (op & 0xF7) == 0xA5;
  const uint8_t a = lda ? m : bit ? cpu.a : (uint8_t)(cpu.a & m);
  const bool z = bit ? (a & m) == 0 : a == 0;
  const bool n = ((bit ? m : a) >> 7) != 0, v = bit ? ((m >> 6) & 1) != 0 : cpu.v;
  switch (branch) {
    case 0x10: return !n;
    case 0x30: return n;
    case 0x50: return !v;
    case 0x70: return v;
    case 0xD0: return !z;
    case 0xF0: return z;
    default: return false;
  }
}

void memory_wait_skip(uint16_t at, uint16_t operand, uint8_t branch, uint8_t back) {
  const bool zp = back == 0xFC;
  const uint16_t at_branch = (uint16_t)(at + (zp ? 2 : 3));
  if (hw_quiet_peek(at_branch) != branch || hw_quiet_peek((uint16_t)(at_branch + 1)) != back) return;
  const uint16_t address = zp ? (uint16_t)(operand & 0xFF) : operand;
  if (address >= 0x8000 || !hw_quiet_readable(address)) return;
  if (!pass_branches_back(hw_quiet_peek(at), branch, hw_quiet_peek(address))) return;
  const uint32_t length = zp ? 6 : 7;
  hw_quiet_pass(hw_quiet_passes(length) * length);
}

[[gnu::noinline]] void port_wait_skip(uint16_t at, uint8_t branch, uint8_t back) {
  // Not past a frame end the instruction ran into: the loop stops after it.
  // The branch has made sure of the lazy stretch and of a load it may read at `at`.
  if (!idle_skip_allowed || hw_frame_done || cpu.nmi_take || cpu.irq_take) return;
  if (cpu.nmi_edge || (hw.irq_line && !cpu.i)) return;  // taken after the load, as below
  // A BIT, LDA or AND in zero page (a branch back by 4) or absolute (by 5).
  const uint8_t op = hw_quiet_peek(at);
  if (back == 0xFC ? (op != 0x24 && op != 0xA5 && op != 0x25) : (op != 0x2C && op != 0xAD && op != 0x2D)) return;
  // The loop's own bytes, through the branch's last read.
  if (!hw_quiet_loop_ok(at, (uint16_t)(at + 1), (uint16_t)(at + (back == 0xFC ? 5 : 6)))) return;
  const uint16_t operand = (uint16_t)(hw_quiet_peek((uint16_t)(at + 1)) | hw_quiet_peek((uint16_t)(at + 2)) << 8);
  if (back == 0xFC || operand < 0x2000 || (operand >= 0x6000 && operand < 0x8000)) {
    memory_wait_skip(at, operand, branch, back);
    return;
  }
  if (hw_quiet_peek((uint16_t)(at + 3)) != branch || hw_quiet_peek((uint16_t)(at + 4)) != 0xFB) return;
  const uint16_t port = operand;
  uint64_t passes;
  if ((port & 0xE007) == 0x2002) {
    // The status's low bits decay: only bit 7 (BPL, BMI) or bit 6 (BVC, BVS after a BIT) may decide.
    if (op == 0x2D || (branch != 0x10 && branch != 0x30 && !(op == 0x2C && (branch == 0x50 || branch == 0x70)))) return;
    // At most 3.2 dots a cycle (PAL). Held back: the rest of this pass since its read, the next pass
    // up to its read, and a margin.
    const uint64_t cycles = uint64_t(ppu_status_steady_dots()) * 5 / 16;
    if (cycles <= 16) return;
    // Steady: VBlank clear, the sprite 0 flag as it stands through the passes.
    if (!pass_branches_back(op, branch, ppu.s0hit_late ? 0x40 : 0x00)) return;
    passes = (cycles - 16) / 7;
  } else if (port == 0x4015) {
    // The coming passes read what the port holds now (bit 5 from the operand's high byte on the
    // bus); they must all branch back.
    if (!pass_branches_back(op, branch, apu_status_peek((uint8_t)(port >> 8)))) return;
    passes = ~0ull;
  } else {
    return;
  }
  const uint64_t quiet = hw_quiet_passes(7);
  if (quiet < passes) passes = quiet;
  hw_quiet_pass(passes * 7);
}

// A delay loop, a DEX or DEY and a BNE back to it, the pass just made: inside a lazy quiet stretch
// every further pass but the last reads the same four bytes with the same results (no interrupt can
// be latched there, and no board acts on the reads: the checks below), counts the register down by
// one and branches back, so the passes the stretch still holds short of the last are counted at once.
void count_down_skip(uint16_t at, uint8_t op) {
  if (!idle_skip_allowed || hw_frame_done || cpu.nmi_take || cpu.irq_take) return;
  // The taken branch's last cycle does not poll: an edge or a line sampled since the operand's poll
  // is taken after the DEX or DEY, which the stretch leaves to the passes made one by one.
  if (cpu.nmi_edge || (hw.irq_line && !cpu.i)) return;
  if (!hw_quiet_loop_ok(at, (uint16_t)(at + 1), (uint16_t)(at + 4))) return;
  uint8_t &r = op == 0xCA ? cpu.x : cpu.y;
  uint64_t passes = hw_quiet_passes(5);           // DEX 2 cycles, BNE taken within its page 3
  // The next pass counts r down (an interrupt between the DEX or DEY and the branch may have left
  // the register other than the branch saw it): passes up to the one that reaches 0 go back.
  const uint8_t back = (uint8_t)(r - 1);
  if (passes > back) passes = back;
  if (!passes) return;
  r = (uint8_t)(r - passes);
  cpu.n = r >> 7;
  hw_quiet_pass(passes * 5);
}

// BRANCH: the opcode of a branch that may close a wait on a port (0: none).
template <uint8_t BRANCH = 0>
void op_branch(uint16_t pc, bool taken) {
  const uint16_t next = (uint16_t)(pc + 2);
  // The operand cycle polls; it is the last one when the branch is not taken.
  const uint8_t offset = read_cycle<POLL>((uint16_t)(pc + 1), taken ? 0 : 1);
  if (!taken) {
    cpu.pc = next;
    return;
  }
  const uint16_t target = (uint16_t)(next + (int8_t)offset);
  if (!((next ^ target) & 0xFF00)) {
    // Same page: the last cycle does not poll, so an interrupt waits one more instruction.
    read_cycle<NO_POLL>(next, 1);
    cpu.pc = target;
    // Back to pc - 3 or pc - 2 onto a load: maybe a two-instruction wait (the mask lets LDY by too);
    // back to pc - 1 from a BNE onto a DEX or DEY: a delay loop.
    if (BRANCH && __builtin_expect((uint8_t)(offset + 5) < (BRANCH == 0xD0 ? 3 : 2), 0) && (hw_quiet.lazy & HW_QUIET_LAZY) &&
        hw_quiet_readable(target)) {
      const uint8_t op = hw_quiet_peek(target);
      if (offset == 0xFD) {
        if (BRANCH == 0xD0 && (op == 0xCA || op == 0x88)) count_down_skip(target, op);
      } else if ((op & 0x7E) == (offset == 0xFC ? 0x24 : 0x2C)) {
        port_wait_skip(target, BRANCH, offset);
      }
    }
    return;
  }
  rd(next);
  read_cycle<POLL_BRANCH_FIX>((uint16_t)((next & 0xFF00) | (target & 0xFF)), 1);
  cpu.pc = target;
}

// A JMP to itself, the program waiting for an interrupt: inside a lazy quiet stretch every further
// pass reads the same three bytes with the same results (no interrupt can be latched there, and no
// board acts on the reads: the checks below), so the passes the stretch still holds are counted at once.
void jmp_self_skip(uint16_t pc) {
  if (!idle_skip_allowed || hw_frame_done || !(hw_quiet.lazy & HW_QUIET_LAZY) || cpu.nmi_take || cpu.irq_take) return;
  // A board clock the stretch runs is accounted with its cycles.
  if (!hw_quiet_loop_ok(pc, pc, (uint16_t)(pc + 3))) return;
  hw_quiet_pass(hw_quiet_passes(3) * 3);
}

void op_jmp_abs(uint16_t pc) {
  const uint8_t lo = rd((uint16_t)(pc + 1));
  const uint8_t hi = rd_last((uint16_t)(pc + 2));
  cpu.pc = (uint16_t)(hi << 8 | lo);
  if (cpu.pc == pc) jmp_self_skip(pc);
}

void op_jmp_ind(uint16_t pc) {
  const uint16_t ptr = base_abs(pc);
  const uint8_t lo = rd(ptr);
  const uint8_t hi = rd_last((uint16_t)((ptr & 0xFF00) | ((ptr + 1) & 0xFF)));  // no carry into the next page
  cpu.pc = (uint16_t)(hi << 8 | lo);
}

void op_jsr(uint16_t pc) {
  const uint8_t lo = rd((uint16_t)(pc + 1));
  const uint16_t ret = (uint16_t)(pc + 2);
  rd(stack(cpu.s));
  wr(stack(cpu.s), (uint8_t)(ret >> 8));
  wr(stack((uint8_t)(cpu.s - 1)), (uint8_t)ret);
  const uint8_t hi = rd_last(ret);
  cpu.s = (uint8_t)(cpu.s - 2);
  cpu.pc = (uint16_t)(hi << 8 | lo);
}

void op_rts(uint16_t pc) {
  rd((uint16_t)(pc + 1));
  rd(stack(cpu.s));
  const uint8_t lo = rd(stack((uint8_t)(cpu.s + 1)));
  const uint8_t hi = rd(stack((uint8_t)(cpu.s + 2)));
  const uint16_t pulled = (uint16_t)(hi << 8 | lo);
  rd_last(pulled);
  cpu.s = (uint8_t)(cpu.s + 2);
  cpu.pc = (uint16_t)(pulled + 1);
  if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();
}

void op_rti(uint16_t pc) {
  rd((uint16_t)(pc + 1));
  rd(stack(cpu.s));
  cpu_unpack_p(rd(stack((uint8_t)(cpu.s + 1))));  // before the poll of the last cycle
  const uint8_t lo = rd(stack((uint8_t)(cpu.s + 2)));
  const uint8_t hi = rd_last(stack((uint8_t)(cpu.s + 3)));
  cpu.s = (uint8_t)(cpu.s + 3);
  cpu.pc = (uint16_t)(hi << 8 | lo);
}

void op_push(uint16_t pc, uint8_t value) {
  rd((uint16_t)(pc + 1));
  write_last(stack(cpu.s), value);
  cpu.s = (uint8_t)(cpu.s - 1);
  cpu.pc = (uint16_t)(pc + 1);
}

// PLA and PLP: the caller applies the value after the poll of the last cycle.
uint8_t op_pull(uint16_t pc) {
  rd((uint16_t)(pc + 1));
  rd(stack(cpu.s));
  cpu.s = (uint8_t)(cpu.s + 1);
  const uint8_t v = rd_last(stack(cpu.s));
  cpu.pc = (uint16_t)(pc + 1);
  return v;
}

}  // namespace

// One instruction; inlined into the single step and into the ROM loop.
[[gnu::always_inline]] inline void step() {
  const uint16_t pc = cpu.pc;
  const uint8_t opcode = hw_cpu_fetch(pc);
  if (cpu.nmi_take || cpu.irq_take || cpu.reset_pending) {
    cpu_interrupt(0);  // the fetched opcode is dropped
    return;
  }
  switch (opcode) {
    case 0x00: cpu_interrupt(1); break;  // BRK imp
    case 0x01: read<op_ora>(ea_izx(pc), pc); break;  // ORA izx
    case 0x02: cpu_jam(); break;  // JAM imp
    case 0x03: rmw<op_slo>(ea_izx(pc)); break;  // SLO izx
    case 0x04: read<op_nop>(ea_zp(pc), pc); break;  // NOP zp
    case 0x05: read<op_ora>(ea_zp(pc), pc); break;  // ORA zp
    case 0x06: rmw<op_asl>(ea_zp(pc)); break;  // ASL zp
    case 0x07: rmw<op_slo>(ea_zp(pc)); break;  // SLO zp
    case 0x08: op_push(pc, cpu_pack_p(1)); break;  // PHP imp
    case 0x09: immediate<op_ora>(pc); break;  // ORA imm
    case 0x0A: accumulator<op_asl>(pc); break;  // ASL acc
    case 0x0B: immediate<op_anc>(pc); break;  // ANC imm
    case 0x0C: read<op_nop>(ea_abs(pc), pc); break;  // NOP abs
    case 0x0D: read<op_ora>(ea_abs(pc), pc); break;  // ORA abs
    case 0x0E: rmw<op_asl>(ea_abs(pc)); break;  // ASL abs
    case 0x0F: rmw<op_slo>(ea_abs(pc)); break;  // SLO abs
    case 0x10: op_branch<0x10>(pc, !cpu.n); break;  // BPL rel
    case 0x11: read<op_ora>(ea_izy(pc, false), pc); break;  // ORA izy
    case 0x12: cpu_jam(); break;  // JAM imp
    case 0x13: rmw<op_slo>(ea_izy(pc, true)); break;  // SLO izy
    case 0x14: read<op_nop>(ea_zpi(pc, cpu.x), pc); break;  // NOP zpx
    case 0x15: read<op_ora>(ea_zpi(pc, cpu.x), pc); break;  // ORA zpx
    case 0x16: rmw<op_asl>(ea_zpi(pc, cpu.x)); break;  // ASL zpx
    case 0x17: rmw<op_slo>(ea_zpi(pc, cpu.x)); break;  // SLO zpx
    case 0x18: implied(pc); cpu.c = 0; break;  // CLC imp
    case 0x19: read<op_ora>(ea_absi(pc, cpu.y, false), pc); break;  // ORA absy
    case 0x1A: implied(pc); break;  // NOP imp
    case 0x1B: rmw<op_slo>(ea_absi(pc, cpu.y, true)); break;  // SLO absy
    case 0x1C: read<op_nop>(ea_absi(pc, cpu.x, false), pc); break;  // NOP absx
    case 0x1D: read<op_ora>(ea_absi(pc, cpu.x, false), pc); break;  // ORA absx
    case 0x1E: rmw<op_asl>(ea_absi(pc, cpu.x, true)); break;  // ASL absx
    case 0x1F: rmw<op_slo>(ea_absi(pc, cpu.x, true)); break;  // SLO absx
    case 0x20: op_jsr(pc); break;  // JSR abs
    case 0x21: read<op_and>(ea_izx(pc), pc); break;  // AND izx
    case 0x22: cpu_jam(); break;  // JAM imp
    case 0x23: rmw<op_rla>(ea_izx(pc)); break;  // RLA izx
    case 0x24: read<op_bit>(ea_zp(pc), pc); break;  // BIT zp
    case 0x25: read<op_and>(ea_zp(pc), pc); break;  // AND zp
    case 0x26: rmw<op_rol>(ea_zp(pc)); break;  // ROL zp
    case 0x27: rmw<op_rla>(ea_zp(pc)); break;  // RLA zp
    case 0x28: cpu_unpack_p(op_pull(pc)); break;  // PLP imp
    case 0x29: immediate<op_and>(pc); break;  // AND imm
    case 0x2A: accumulator<op_rol>(pc); break;  // ROL acc
    case 0x2B: immediate<op_anc>(pc); break;  // ANC imm
    case 0x2C: read<op_bit>(ea_abs(pc), pc); break;  // BIT abs
    case 0x2D: read<op_and>(ea_abs(pc), pc); break;  // AND abs
    case 0x2E: rmw<op_rol>(ea_abs(pc)); break;  // ROL abs
    case 0x2F: rmw<op_rla>(ea_abs(pc)); break;  // RLA abs
    case 0x30: op_branch<0x30>(pc, cpu.n); break;  // BMI rel
    case 0x31: read<op_and>(ea_izy(pc, false), pc); break;  // AND izy
    case 0x32: cpu_jam(); break;  // JAM imp
    case 0x33: rmw<op_rla>(ea_izy(pc, true)); break;  // RLA izy
    case 0x34: read<op_nop>(ea_zpi(pc, cpu.x), pc); break;  // NOP zpx
    case 0x35: read<op_and>(ea_zpi(pc, cpu.x), pc); break;  // AND zpx
    case 0x36: rmw<op_rol>(ea_zpi(pc, cpu.x)); break;  // ROL zpx
    case 0x37: rmw<op_rla>(ea_zpi(pc, cpu.x)); break;  // RLA zpx
    case 0x38: implied(pc); cpu.c = 1; break;  // SEC imp
    case 0x39: read<op_and>(ea_absi(pc, cpu.y, false), pc); break;  // AND absy
    case 0x3A: implied(pc); break;  // NOP imp
    case 0x3B: rmw<op_rla>(ea_absi(pc, cpu.y, true)); break;  // RLA absy
    case 0x3C: read<op_nop>(ea_absi(pc, cpu.x, false), pc); break;  // NOP absx
    case 0x3D: read<op_and>(ea_absi(pc, cpu.x, false), pc); break;  // AND absx
    case 0x3E: rmw<op_rol>(ea_absi(pc, cpu.x, true)); break;  // ROL absx
    case 0x3F: rmw<op_rla>(ea_absi(pc, cpu.x, true)); break;  // RLA absx
    case 0x40: op_rti(pc); break;  // RTI imp
    case 0x41: read<op_eor>(ea_izx(pc), pc); break;  // EOR izx
    case 0x42: cpu_jam(); break;  // JAM imp
    case 0x43: rmw<op_sre>(ea_izx(pc)); break;  // SRE izx
    case 0x44: read<op_nop>(ea_zp(pc), pc); break;  // NOP zp
    case 0x45: read<op_eor>(ea_zp(pc), pc); break;  // EOR zp
    case 0x46: rmw<op_lsr>(ea_zp(pc)); break;  // LSR zp
    case 0x47: rmw<op_sre>(ea_zp(pc)); break;  // SRE zp
    case 0x48: op_push(pc, cpu.a); break;  // PHA imp
    case 0x49: immediate<op_eor>(pc); break;  // EOR imm
    case 0x4A: accumulator<op_lsr>(pc); break;  // LSR acc
    case 0x4B: immediate<op_alr>(pc); break;  // ALR imm
    case 0x4C: op_jmp_abs(pc); break;  // JMP abs
    case 0x4D: read<op_eor>(ea_abs(pc), pc); break;  // EOR abs
    case 0x4E: rmw<op_lsr>(ea_abs(pc)); break;  // LSR abs
    case 0x4F: rmw<op_sre>(ea_abs(pc)); break;  // SRE abs
    case 0x50: op_branch<0x50>(pc, !cpu.v); break;  // BVC rel
    case 0x51: read<op_eor>(ea_izy(pc, false), pc); break;  // EOR izy
    case 0x52: cpu_jam(); break;  // JAM imp
    case 0x53: rmw<op_sre>(ea_izy(pc, true)); break;  // SRE izy
    case 0x54: read<op_nop>(ea_zpi(pc, cpu.x), pc); break;  // NOP zpx
    case 0x55: read<op_eor>(ea_zpi(pc, cpu.x), pc); break;  // EOR zpx
    case 0x56: rmw<op_lsr>(ea_zpi(pc, cpu.x)); break;  // LSR zpx
    case 0x57: rmw<op_sre>(ea_zpi(pc, cpu.x)); break;  // SRE zpx
    case 0x58: implied(pc); cpu.i = 0; break;  // CLI imp
    case 0x59: read<op_eor>(ea_absi(pc, cpu.y, false), pc); break;  // EOR absy
    case 0x5A: implied(pc); break;  // NOP imp
    case 0x5B: rmw<op_sre>(ea_absi(pc, cpu.y, true)); break;  // SRE absy
    case 0x5C: read<op_nop>(ea_absi(pc, cpu.x, false), pc); break;  // NOP absx
    case 0x5D: read<op_eor>(ea_absi(pc, cpu.x, false), pc); break;  // EOR absx
    case 0x5E: rmw<op_lsr>(ea_absi(pc, cpu.x, true)); break;  // LSR absx
    case 0x5F: rmw<op_sre>(ea_absi(pc, cpu.x, true)); break;  // SRE absx
    case 0x60: op_rts(pc); break;  // RTS imp
    case 0x61: read<op_adc>(ea_izx(pc), pc); break;  // ADC izx
    case 0x62: cpu_jam(); break;  // JAM imp
    case 0x63: rmw<op_rra>(ea_izx(pc)); break;  // RRA izx
    case 0x64: read<op_nop>(ea_zp(pc), pc); break;  // NOP zp
    case 0x65: read<op_adc>(ea_zp(pc), pc); break;  // ADC zp
    case 0x66: rmw<op_ror>(ea_zp(pc)); break;  // ROR zp
    case 0x67: rmw<op_rra>(ea_zp(pc)); break;  // RRA zp
    case 0x68: cpu.a = op_pull(pc); setzn(cpu.a); break;  // PLA imp
    case 0x69: immediate<op_adc>(pc); break;  // ADC imm
    case 0x6A: accumulator<op_ror>(pc); break;  // ROR acc
    case 0x6B: immediate<op_arr>(pc); break;  // ARR imm
    case 0x6C: op_jmp_ind(pc); break;  // JMP ind
    case 0x6D: read<op_adc>(ea_abs(pc), pc); break;  // ADC abs
    case 0x6E: rmw<op_ror>(ea_abs(pc)); break;  // ROR abs
    case 0x6F: rmw<op_rra>(ea_abs(pc)); break;  // RRA abs
    case 0x70: op_branch<0x70>(pc, cpu.v); break;  // BVS rel
    case 0x71: read<op_adc>(ea_izy(pc, false), pc); break;  // ADC izy
    case 0x72: cpu_jam(); break;  // JAM imp
    case 0x73: rmw<op_rra>(ea_izy(pc, true)); break;  // RRA izy
    case 0x74: read<op_nop>(ea_zpi(pc, cpu.x), pc); break;  // NOP zpx
    case 0x75: read<op_adc>(ea_zpi(pc, cpu.x), pc); break;  // ADC zpx
    case 0x76: rmw<op_ror>(ea_zpi(pc, cpu.x)); break;  // ROR zpx
    case 0x77: rmw<op_rra>(ea_zpi(pc, cpu.x)); break;  // RRA zpx
    case 0x78: implied(pc); cpu.i = 1; break;  // SEI imp
    case 0x79: read<op_adc>(ea_absi(pc, cpu.y, false), pc); break;  // ADC absy
    case 0x7A: implied(pc); break;  // NOP imp
    case 0x7B: rmw<op_rra>(ea_absi(pc, cpu.y, true)); break;  // RRA absy
    case 0x7C: read<op_nop>(ea_absi(pc, cpu.x, false), pc); break;  // NOP absx
    case 0x7D: read<op_adc>(ea_absi(pc, cpu.x, false), pc); break;  // ADC absx
    case 0x7E: rmw<op_ror>(ea_absi(pc, cpu.x, true)); break;  // ROR absx
    case 0x7F: rmw<op_rra>(ea_absi(pc, cpu.x, true)); break;  // RRA absx
    case 0x80: immediate<op_nop>(pc); break;  // NOP imm
    case 0x81: write_last(ea_izx(pc), cpu.a); break;  // STA izx
    case 0x82: immediate<op_nop>(pc); break;  // NOP imm
    case 0x83: write_last(ea_izx(pc), (uint8_t)(cpu.a & cpu.x)); break;  // SAX izx
    case 0x84: write_last(ea_zp(pc), cpu.y); break;  // STY zp
    case 0x85: write_last(ea_zp(pc), cpu.a); break;  // STA zp
    case 0x86: write_last(ea_zp(pc), cpu.x); break;  // STX zp
    case 0x87: write_last(ea_zp(pc), (uint8_t)(cpu.a & cpu.x)); break;  // SAX zp
    case 0x88: implied(pc); cpu.y--; setzn(cpu.y); break;  // DEY imp
    case 0x89: immediate<op_nop>(pc); break;  // NOP imm
    case 0x8A: implied(pc); cpu.a = cpu.x; setzn(cpu.a); break;  // TXA imp
    case 0x8B: immediate<op_ane>(pc); break;  // ANE imm
    case 0x8C: write_last(ea_abs(pc), cpu.y); break;  // STY abs
    case 0x8D: write_last(ea_abs(pc), cpu.a); break;  // STA abs
    case 0x8E: write_last(ea_abs(pc), cpu.x); break;  // STX abs
    case 0x8F: write_last(ea_abs(pc), (uint8_t)(cpu.a & cpu.x)); break;  // SAX abs
    case 0x90: op_branch(pc, !cpu.c); break;  // BCC rel
    case 0x91: write_last(ea_izy(pc, true), cpu.a); break;  // STA izy
    case 0x92: cpu_jam(); break;  // JAM imp
    case 0x93: op_sha(base_izy(pc), cpu.y); break;  // SHA izy
    case 0x94: write_last(ea_zpi(pc, cpu.x), cpu.y); break;  // STY zpx
    case 0x95: write_last(ea_zpi(pc, cpu.x), cpu.a); break;  // STA zpx
    case 0x96: write_last(ea_zpi(pc, cpu.y), cpu.x); break;  // STX zpy
    case 0x97: write_last(ea_zpi(pc, cpu.y), (uint8_t)(cpu.a & cpu.x)); break;  // SAX zpy
    case 0x98: implied(pc); cpu.a = cpu.y; setzn(cpu.a); break;  // TYA imp
    case 0x99: write_last(ea_absi(pc, cpu.y, true), cpu.a); break;  // STA absy
    case 0x9A: implied(pc); cpu.s = cpu.x; break;  // TXS imp
    case 0x9B: op_tas(base_abs(pc), cpu.y); break;  // TAS absy
    case 0x9C: op_shy(base_abs(pc), cpu.x); break;  // SHY absx
    case 0x9D: write_last(ea_absi(pc, cpu.x, true), cpu.a); break;  // STA absx
    case 0x9E: op_shx(base_abs(pc), cpu.y); break;  // SHX absy
    case 0x9F: op_sha(base_abs(pc), cpu.y); break;  // SHA absy
    case 0xA0: immediate<op_ldy>(pc); break;  // LDY imm
    case 0xA1: read<op_lda>(ea_izx(pc), pc); break;  // LDA izx
    case 0xA2: immediate<op_ldx>(pc); break;  // LDX imm
    case 0xA3: read<op_lax>(ea_izx(pc), pc); break;  // LAX izx
    case 0xA4: read<op_ldy>(ea_zp(pc), pc); break;  // LDY zp
    case 0xA5: read<op_lda>(ea_zp(pc), pc); break;  // LDA zp
    case 0xA6: read<op_ldx>(ea_zp(pc), pc); break;  // LDX zp
    case 0xA7: read<op_lax>(ea_zp(pc), pc); break;  // LAX zp
    case 0xA8: implied(pc); cpu.y = cpu.a; setzn(cpu.y); break;  // TAY imp
    case 0xA9: immediate<op_lda>(pc); break;  // LDA imm
    case 0xAA: implied(pc); cpu.x = cpu.a; setzn(cpu.x); break;  // TAX imp
    case 0xAB: immediate<op_lxa>(pc); break;  // LXA imm
    case 0xAC: read<op_ldy>(ea_abs(pc), pc); break;  // LDY abs
    case 0xAD: read<op_lda>(ea_abs(pc), pc); break;  // LDA abs
    case 0xAE: read<op_ldx>(ea_abs(pc), pc); break;  // LDX abs
    case 0xAF: read<op_lax>(ea_abs(pc), pc); break;  // LAX abs
    case 0xB0: op_branch(pc, cpu.c); break;  // BCS rel
    case 0xB1: read<op_lda>(ea_izy(pc, false), pc); break;  // LDA izy
    case 0xB2: cpu_jam(); break;  // JAM imp
    case 0xB3: read<op_lax>(ea_izy(pc, false), pc); break;  // LAX izy
    case 0xB4: read<op_ldy>(ea_zpi(pc, cpu.x), pc); break;  // LDY zpx
    case 0xB5: read<op_lda>(ea_zpi(pc, cpu.x), pc); break;  // LDA zpx
    case 0xB6: read<op_ldx>(ea_zpi(pc, cpu.y), pc); break;  // LDX zpy
    case 0xB7: read<op_lax>(ea_zpi(pc, cpu.y), pc); break;  // LAX zpy
    case 0xB8: implied(pc); cpu.v = 0; break;  // CLV imp
    case 0xB9: read<op_lda>(ea_absi(pc, cpu.y, false), pc); break;  // LDA absy
    case 0xBA: implied(pc); cpu.x = cpu.s; setzn(cpu.x); break;  // TSX imp
    case 0xBB: read<op_las>(ea_absi(pc, cpu.y, false), pc); break;  // LAS absy
    case 0xBC: read<op_ldy>(ea_absi(pc, cpu.x, false), pc); break;  // LDY absx
    case 0xBD: read<op_lda>(ea_absi(pc, cpu.x, false), pc); break;  // LDA absx
    case 0xBE: read<op_ldx>(ea_absi(pc, cpu.y, false), pc); break;  // LDX absy
    case 0xBF: read<op_lax>(ea_absi(pc, cpu.y, false), pc); break;  // LAX absy
    case 0xC0: immediate<op_cpy>(pc); break;  // CPY imm
    case 0xC1: read<op_cmp>(ea_izx(pc), pc); break;  // CMP izx
    case 0xC2: immediate<op_nop>(pc); break;  // NOP imm
    case 0xC3: rmw<op_dcp>(ea_izx(pc)); break;  // DCP izx
    case 0xC4: read<op_cpy>(ea_zp(pc), pc); break;  // CPY zp
    case 0xC5: read<op_cmp>(ea_zp(pc), pc); break;  // CMP zp
    case 0xC6: rmw<op_dec>(ea_zp(pc)); break;  // DEC zp
    case 0xC7: rmw<op_dcp>(ea_zp(pc)); break;  // DCP zp
    case 0xC8: implied(pc); cpu.y++; setzn(cpu.y); break;  // INY imp
    case 0xC9: immediate<op_cmp>(pc); break;  // CMP imm
    case 0xCA: implied(pc); cpu.x--; setzn(cpu.x); break;  // DEX imp
    case 0xCB: immediate<op_sbx>(pc); break;  // SBX imm
    case 0xCC: read<op_cpy>(ea_abs(pc), pc); break;  // CPY abs
    case 0xCD: read<op_cmp>(ea_abs(pc), pc); break;  // CMP abs
    case 0xCE: rmw<op_dec>(ea_abs(pc)); break;  // DEC abs
    case 0xCF: rmw<op_dcp>(ea_abs(pc)); break;  // DCP abs
    case 0xD0: op_branch<0xD0>(pc, !cpu.z); break;  // BNE rel
    case 0xD1: read<op_cmp>(ea_izy(pc, false), pc); break;  // CMP izy
    case 0xD2: cpu_jam(); break;  // JAM imp
    case 0xD3: rmw<op_dcp>(ea_izy(pc, true)); break;  // DCP izy
    case 0xD4: read<op_nop>(ea_zpi(pc, cpu.x), pc); break;  // NOP zpx
    case 0xD5: read<op_cmp>(ea_zpi(pc, cpu.x), pc); break;  // CMP zpx
    case 0xD6: rmw<op_dec>(ea_zpi(pc, cpu.x)); break;  // DEC zpx
    case 0xD7: rmw<op_dcp>(ea_zpi(pc, cpu.x)); break;  // DCP zpx
    case 0xD8: implied(pc); cpu.d = 0; break;  // CLD imp
    case 0xD9: read<op_cmp>(ea_absi(pc, cpu.y, false), pc); break;  // CMP absy
    case 0xDA: implied(pc); break;  // NOP imp
    case 0xDB: rmw<op_dcp>(ea_absi(pc, cpu.y, true)); break;  // DCP absy
    case 0xDC: read<op_nop>(ea_absi(pc, cpu.x, false), pc); break;  // NOP absx
    case 0xDD: read<op_cmp>(ea_absi(pc, cpu.x, false), pc); break;  // CMP absx
    case 0xDE: rmw<op_dec>(ea_absi(pc, cpu.x, true)); break;  // DEC absx
    case 0xDF: rmw<op_dcp>(ea_absi(pc, cpu.x, true)); break;  // DCP absx
    case 0xE0: immediate<op_cpx>(pc); break;  // CPX imm
    case 0xE1: read<op_sbc>(ea_izx(pc), pc); break;  // SBC izx
    case 0xE2: immediate<op_nop>(pc); break;  // NOP imm
    case 0xE3: rmw<op_isc>(ea_izx(pc)); break;  // ISC izx
    case 0xE4: read<op_cpx>(ea_zp(pc), pc); break;  // CPX zp
    case 0xE5: read<op_sbc>(ea_zp(pc), pc); break;  // SBC zp
    case 0xE6: rmw<op_inc>(ea_zp(pc)); break;  // INC zp
    case 0xE7: rmw<op_isc>(ea_zp(pc)); break;  // ISC zp
    case 0xE8: implied(pc); cpu.x++; setzn(cpu.x); break;  // INX imp
    case 0xE9: immediate<op_sbc>(pc); break;  // SBC imm
    case 0xEA: implied(pc); break;  // NOP imp
    case 0xEB: immediate<op_sbc>(pc); break;  // SBC imm
    case 0xEC: read<op_cpx>(ea_abs(pc), pc); break;  // CPX abs
    case 0xED: read<op_sbc>(ea_abs(pc), pc); break;  // SBC abs
    case 0xEE: rmw<op_inc>(ea_abs(pc)); break;  // INC abs
    case 0xEF: rmw<op_isc>(ea_abs(pc)); break;  // ISC abs
    case 0xF0: op_branch<0xF0>(pc, cpu.z); break;  // BEQ rel
    case 0xF1: read<op_sbc>(ea_izy(pc, false), pc); break;  // SBC izy
    case 0xF2: cpu_jam(); break;  // JAM imp
    case 0xF3: rmw<op_isc>(ea_izy(pc, true)); break;  // ISC izy
    case 0xF4: read<op_nop>(ea_zpi(pc, cpu.x), pc); break;  // NOP zpx
    case 0xF5: read<op_sbc>(ea_zpi(pc, cpu.x), pc); break;  // SBC zpx
    case 0xF6: rmw<op_inc>(ea_zpi(pc, cpu.x)); break;  // INC zpx
    case 0xF7: rmw<op_isc>(ea_zpi(pc, cpu.x)); break;  // ISC zpx
    case 0xF8: implied(pc); cpu.d = 1; break;  // SED imp
    case 0xF9: read<op_sbc>(ea_absi(pc, cpu.y, false), pc); break;  // SBC absy
    case 0xFA: implied(pc); break;  // NOP imp
    case 0xFB: rmw<op_isc>(ea_absi(pc, cpu.y, true)); break;  // ISC absy
    case 0xFC: read<op_nop>(ea_absi(pc, cpu.x, false), pc); break;  // NOP absx
    case 0xFD: read<op_sbc>(ea_absi(pc, cpu.x, false), pc); break;  // SBC absx
    case 0xFE: rmw<op_inc>(ea_absi(pc, cpu.x, true)); break;  // INC absx
    case 0xFF: rmw<op_isc>(ea_absi(pc, cpu.x, true)); break;  // ISC absx
  }
}

void cpu_interp_step() { step(); }

uint64_t cpu_interp_run_rom(const uint8_t *stop) {
  const uint64_t start = hw.cycles;
  idle_skip_allowed = true;
  while (!hw_frame_done && !*stop && !cpu.jammed && hw_prg_is_rom(cpu.pc)) step();
  idle_skip_allowed = false;
  return hw.cycles - start;
}

// Code in RAM changes only by the CPU's own writes, which each instruction's fetches then read as
// they stand: the loop keeps no copy of the code, so it equals one step per call.
template <bool PRG_RAM>
static uint64_t run_ram(const uint8_t *stop, void (*note)(uint16_t pc)) {
  const uint64_t start = hw.cycles;
  hw_road_counts.ram_stretches++;
  while (!hw_frame_done && !*stop && !cpu.jammed &&
         (PRG_RAM ? cpu.pc >= 0x6000 && !hw_prg_is_rom(cpu.pc) : cpu.pc < 0x2000)) {
    note(cpu.pc);
    step();
  }
  return hw.cycles - start;
}

uint64_t cpu_interp_run_ram(const uint8_t *stop, void (*note)(uint16_t pc), bool prg_ram) {
  return prg_ram ? run_ram<true>(stop, note) : run_ram<false>(stop, note);
}
