// Frame runner: runs the machine one video frame at a time, choosing at each instruction start
// between hooks, the jammed-CPU cycle, generated code, a RAM view and the interpreter.
// Hot loop: no allocation, no virtual calls; only the global machine records are touched.
#include "hw/hw.h"
#include "runtime/cyc.h"

uint8_t cyc_run_native = 1;
uint64_t cyc_run_native_cycles;
uint64_t cyc_run_interp_ram_cycles;
uint64_t cyc_run_interp_rom_cycles;
uint64_t cyc_run_interp_prg_ram_cycles;
uint64_t cyc_run_interp_other_cycles;
uint32_t *cyc_run_miss;
uint32_t *cyc_run_ram_miss;
uint8_t *cyc_run_ram_opcodes;
void (*cyc_run_observer)();
int32_t cyc_hook_passed = -1;

uint32_t cyc_run_miss_index(uint16_t address) {
  return (hw_prg_bank4(address) << 15) | (address & 0x7FFFu);
}

// Counted over the whole PRG buffer (a power of two of 4 KB banks): every bank a slot can map,
// padding included, owns its counters, so an index never falls outside the table.
uint64_t cyc_run_miss_slots() { return (uint64_t)hw_cart.prg_banks << 15; }

void cyc_run_miss_decode(uint32_t index, uint32_t *bank, uint16_t *address) {
  if (bank) *bank = index >> 15;
  if (address) *address = (uint16_t)(0x8000u + ((index >> 12) & 7u) * 0x1000u + (index & 0xFFFu));
}

void cyc_cpu_state(CycCpuState *out) {
  out->pc = cpu.pc;
  out->a = cpu.a;
  out->x = cpu.x;
  out->y = cpu.y;
  out->s = cpu.s;
  out->p = (uint8_t)(cpu.n << 7 | cpu.v << 6 | cpu.d << 3 | cpu.i << 2 | cpu.z << 1 | cpu.c);
  out->nmi_take = cpu.nmi_take;
  out->irq_take = cpu.irq_take;
}

void cyc_run_power_on() {
  cpu_power_on();
  cyc_ramview_power_on();
}

// One instruction that generated code does not cover: a RAM view, else the interpreter.
static void run_dispatch() {
  uint16_t pc = cpu.pc;
  if (cyc_run_native && !hw_prg_modified) {
    int view = cyc_ramview_find(pc);
    if (view >= 0) {
      uint64_t before = hw.cycles;
      cyc_ramview_run(view);
      uint64_t spent = hw.cycles - before;
      cyc_run_native_cycles += spent;
      cyc_ramview_stats.cycles += spent;
      return;
    }
  }
  uint64_t *bucket;
  if (pc >= 0x8000 && hw_prg_is_rom(pc)) {
    if (cyc_run_miss) cyc_run_miss[cyc_run_miss_index(pc)]++;
    bucket = &cyc_run_interp_rom_cycles;
  } else if (pc >= 0x2000 && pc < 0x6000) {
    bucket = &cyc_run_interp_other_cycles;
  } else {
    if (cyc_run_ram_miss) {
      cyc_run_ram_miss[pc]++;
      uint8_t op;
      if (cyc_run_ram_opcodes && cyc_debug_peek(pc, &op))
        cyc_run_ram_opcodes[(uint32_t)pc * 32u + op / 8u] |= (uint8_t)(1u << (op & 7u));
    }
    cyc_ramview_interp(pc);
    bucket = pc < 0x2000 ? &cyc_run_interp_ram_cycles : &cyc_run_interp_prg_ram_cycles;
  }
  uint64_t before = hw.cycles;
  cpu_interp_step();
  *bucket += hw.cycles - before;
}

static void run_step() {
  if (cyc_hooks_armed) {
    cyc_hook_hit = 0;
    uint16_t pc = cpu.pc;
    if (cyc_hooks_due(pc)) {
      cyc_hooks_fire(pc);
      if (cpu.pc == pc) cyc_hook_passed = pc;
      return;
    }
  }
  if (cpu.jammed) {
    cpu_jam_cycle();
  } else if (cyc_run_native && !hw_prg_modified && cyc_native_has(cpu.pc)) {
    uint64_t before = hw.cycles;
    cyc_native_run();
    cyc_run_native_cycles += hw.cycles - before;
  } else {
    run_dispatch();
  }
  cyc_hook_passed = -1;
}

// The interpreter alone, chosen once per stretch: with native execution off, no miss tables and
// no hook sites armed, every step is the jammed cycle or run_dispatch's interpreter branch, so
// those tests are made here once instead of per instruction; instructions in PRG ROM, and those in
// CPU RAM or in RAM above $6000 (each still noted as run_dispatch notes it), run in loops of their own. Hooks may be armed from inside an
// instruction (mod callbacks), so that one is looked at again before every step. The four
// buckets are summed in locals and added when the stretch ends: same totals at every point
// outside an instruction where anyone reads them.
static void run_interp_stretch() {
  uint64_t rom = 0, ram = 0, prg_ram = 0, other = 0;
  bool stepped = false;
  while (!hw_frame_done && !cyc_hooks_armed) {
    stepped = true;
    if (cpu.jammed) {
      cpu_jam_cycle();
      continue;
    }
    const uint16_t pc = cpu.pc;
    const uint64_t before = hw.cycles;
    if (hw_prg_is_rom(pc)) {
      rom += cpu_interp_run_rom(&cyc_hooks_armed);  // as many ROM instructions as follow
    } else if (pc >= 0x2000 && pc < 0x6000) {
      cpu_interp_step();
      other += hw.cycles - before;
    } else if (!hw_road_off(HW_ROAD_RAM_STRETCH)) {
      // As many instructions as follow in CPU RAM, or in work RAM and the disk system's RAM.
      if (pc < 0x2000)
        ram += cpu_interp_run_ram(&cyc_hooks_armed, cyc_ramview_interp, false);
      else
        prg_ram += cpu_interp_run_ram(&cyc_hooks_armed, cyc_ramview_interp, true);
    } else {
      cyc_ramview_interp(pc);
      // Cycles are measured from here, as run_dispatch does (the capture call runs no cycles).
      const uint64_t at = hw.cycles;
      cpu_interp_step();
      if (pc < 0x2000)
        ram += hw.cycles - at;
      else
        prg_ram += hw.cycles - at;
    }
  }
  cyc_run_interp_rom_cycles += rom;
  cyc_run_interp_ram_cycles += ram;
  cyc_run_interp_prg_ram_cycles += prg_ram;
  cyc_run_interp_other_cycles += other;
  if (stepped) cyc_hook_passed = -1;
}

// Runs instruction steps until hw_frame_done, on the interpreter stretch whenever it may be used.
static void run_until_frame_done() {
  while (!hw_frame_done) {
    if (!hw_road_off(HW_ROAD_INTERP_STRETCH) && !cyc_run_native && !cyc_run_miss && !cyc_run_ram_miss && !cyc_hooks_armed)
      run_interp_stretch();
    else
      run_step();
  }
}

void cyc_run_frame() {
  hw_clock_sync();  // picks up what changed between frames (board, light gun, probes)
  hw_frame_end_hit = 0;
  hw_frame_done = 0;
  if (cpu.power_on_pending) cpu_power_on_sequence();
  for (;;) {
    run_until_frame_done();
    // Only a stop at the observation line lets the frame go on; the frame end or the isolated
    // cycle budget ends it.
    if (!hw_observe_hit) break;
    hw_observe_hit = 0;
    hw_clock_sync();
    if (cyc_run_observer) cyc_run_observer();
    if (hw_frame_end_hit) break;
    hw_frame_done = 0;
  }
  hw_clock_sync();
  cyc_ramview_frame_end();
  cyc_hooks_frame_end();
  cyc_mod_frame_end();
  if (cyc_is_fds()) {
    fds_audio_frame_end();
    fds_hle_frame_end();
  }
  cyc_ring_frame++;
}

int cyc_run_isolated(uint16_t pc, uint8_t s) {
  for (;;) {
    if (cpu.pc == pc && cpu.s == s) return 0;
    if (hw_frame_done) return 1;
    if (cpu.jammed) return 3;
    if ((int8_t)(uint8_t)(cpu.s - s) > 0) return 2;
    run_step();
  }
}
