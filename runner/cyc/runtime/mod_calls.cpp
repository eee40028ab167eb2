// The mod interface: memory, register, PRG and CHR access for plug-ins, and isolated calls that run
// a game routine on a snapshot with the clock stopped, optionally committing its RAM stores.
// The machine after an isolated scope equals the machine before it, except for what a commit writes.
#include <cstdio>
#include <cstring>
#include "hw/hw.h"
#include "runtime/cyc.h"

namespace {

constexpr uint16_t RETURN_PC = 0x5FFF;  // the routine returns through the pushed $5FFE to here
constexpr uint32_t FRAME_MAX = 64, FAILED_MAX = 64;
constexpr size_t WRAM_MAX = sizeof hw_cart.wram;

bool s_open, s_isolated_hooks;
CycSnapshot *s_snap;
uint32_t s_snap_chr;
size_t s_snap_validity;
uint8_t s_trace_was;
uint64_t s_budget = 2000000;
void (*s_return_hook)();
CycModStats s_stats;
struct FrameCall {
  uint16_t address;
  uint32_t calls, cycles;
};
FrameCall s_frame[FRAME_MAX];
uint32_t s_frame_n;
uint16_t s_failed[FAILED_MAX];
uint32_t s_failed_n;
uint8_t ram_before[2048], ram_after[2048];
uint8_t wram_before[WRAM_MAX], wram_after[WRAM_MAX];

bool is_fds_adapter() { return (hw_board_row(hw_cart.mapper).facts & BOARD_DISK) != 0; }

void returned() {
  if (s_open && !s_isolated_hooks) return;
  if (s_return_hook) s_return_hook();
}

uint8_t packed_p() { return (uint8_t)(cpu.n << 7 | cpu.v << 6 | 1 << 5 | cpu.d << 3 | cpu.i << 2 | cpu.z << 1 | cpu.c); }

void read_regs(CycModRegs *out) {
  out->a = cpu.a;
  out->x = cpu.x;
  out->y = cpu.y;
  out->s = cpu.s;
  out->p = packed_p();
  out->pc = cpu.pc;
}

void record_frame_call(uint16_t address, uint64_t cycles) {
  const uint32_t c = cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cycles;
  for (uint32_t k = 0; k < s_frame_n; k++)
    if (s_frame[k].address == address) {
      s_frame[k].calls++;
      s_frame[k].cycles = s_frame[k].cycles > 0xFFFFFFFFu - c ? 0xFFFFFFFFu : s_frame[k].cycles + c;
      return;
    }
  if (s_frame_n < FRAME_MAX) s_frame[s_frame_n++] = FrameCall{address, 1, c};
}

bool already_reported(uint16_t address) {
  for (uint32_t k = 0; k < s_failed_n; k++)
    if (s_failed[k] == address) return true;
  if (s_failed_n < FAILED_MAX) s_failed[s_failed_n++] = address;
  return false;
}

// The ring is muted inside a scope; the failure event is let through.
void push_unmuted(uint32_t kind, uint32_t a, uint32_t b, uint32_t extra) {
  const uint8_t was = cyc_ring_muted;
  cyc_ring_muted = 0;
  cyc_ring_push_len(kind, a, b, extra);
  cyc_ring_muted = was;
}

// A RAM store as the CPU makes it: a watched byte that changes tells the RAM views first.
void store_watched(uint32_t index, uint8_t *at, uint8_t value) {
  if (hw_code_watch[index] && value != *at) hw_code_write(index, value);
  *at = value;
}

bool commit_call(uint16_t address, CycModRegs *regs, bool hooked) {
  if (s_open) {
    std::fprintf(stderr, "[cyc mod] cyc_mod_call_commit($%04X) inside an isolated scope\n", address);
    return false;
  }
  if (!cyc_mod_isolate_begin()) return false;
  if (hooked) cyc_mod_allow_isolated_hooks(true);
  hw_isolated_io_writes = 0;
  CycModRegs result = *regs;
  if (!cyc_mod_call(address, &result)) {
    cyc_mod_isolate_end();
    return false;
  }
  if (hw_isolated_io_writes) {
    std::fprintf(stderr, "[cyc mod] committed call to $%04X stored to %llu device register(s); not committed\n", address,
                 (unsigned long long)hw_isolated_io_writes);
    cyc_mod_isolate_end();
    return false;
  }
  size_t wram_n = 0;
  const uint8_t *snap_wram = cyc_snapshot_cart_ram(s_snap, &wram_n);
  if (wram_n > WRAM_MAX) wram_n = WRAM_MAX;
  std::memcpy(ram_after, hw.ram, sizeof ram_after);
  std::memcpy(ram_before, cyc_snapshot_cpu_ram(s_snap), sizeof ram_before);
  std::memcpy(wram_after, hw_cart.wram, wram_n);
  std::memcpy(wram_before, snap_wram, wram_n);
  // The return address the call pushed below the caller's S is the call's own, not the routine's
  // store: it is not carried into the machine.
  for (uint8_t k = 0; k < 2; k++) {
    const uint32_t at = 0x100u | (uint8_t)(regs->s - k);
    ram_after[at] = ram_before[at];
  }
  cyc_mod_isolate_end();
  for (uint32_t i = 0; i < sizeof ram_after; i++)
    if (ram_after[i] != ram_before[i]) store_watched(i, &hw.ram[i], ram_after[i]);
  const bool fds = is_fds_adapter();
  for (size_t i = 0; i < wram_n; i++) {
    if (wram_after[i] == wram_before[i]) continue;
    if (fds && i < 32768) store_watched((uint32_t)(2048 + i), &hw_cart.wram[i], wram_after[i]);
    else hw_cart.wram[i] = wram_after[i];
  }
  cpu.a = result.a;
  cpu.x = result.x;
  cpu.y = result.y;
  cpu_unpack_p(result.p);
  *regs = result;
  return true;
}

}  // namespace

// ---- Memory, registers, PRG and CHR

void cyc_mod_set_return_hook(void (*function)()) {
  s_return_hook = function;
  cyc_cpu_rts_observer = function ? returned : nullptr;
}

void cyc_mod_set_ram_read_hook(uint8_t (*function)(uint16_t, uint16_t, uint8_t)) { cyc_cpu_ram_read_policy = function; }

uint8_t cyc_mod_peek(uint16_t address) {
  uint8_t v = 0;
  return cyc_debug_peek(address, &v) ? v : 0;
}

bool cyc_mod_peek_ok(uint16_t address, uint8_t *out) { return cyc_debug_peek(address, out); }

bool cyc_mod_poke(uint16_t address, uint8_t value) {
  if (address < 0x2000) {
    store_watched(address & 0x7FFu, &hw.ram[address & 0x7FFu], value);
    return true;
  }
  if (is_fds_adapter()) {
    if (address < 0x6000 || address > 0xDFFF) return false;
    store_watched(address - 0x5800u, &hw_cart.wram[address - 0x6000u], value);
    return true;
  }
  if (address < 0x6000 || address > 0x7FFF || !hw_cart.wram_size) return false;
  hw_cart.wram[((address & 0x1FFFu) + hw_cart.wram_base) % hw_cart.wram_size] = value;
  return true;
}

bool cyc_mod_chr_poke(uint16_t address, uint8_t value) {
  if (s_open || address >= 0x2000 || !hw_cart.chr_mem) return false;
  const uint32_t slot = (address >> 10) & 7;
  if (!hw_cart.chr_writable[slot]) return false;
  uint32_t i = (hw_board_row(hw_cart.mapper).facts & BOARD_CHR_INDEX) ? hw_cart_mmc5_chr_index(address)
                                                                     : (hw_cart.chr_off[slot] | (address & 0x3FFu));
  if (hw_cart.chr_is_ram && hw_cart.chr_size) i %= hw_cart.chr_size;
  hw_cart.chr_mem[i] = value;
  ppu_state_reloaded();
  return true;
}

uint8_t *cyc_mod_prg_data_rw(size_t *size) {
  if (s_open || is_fds_adapter() || !hw_cart.prg_rom) return nullptr;
  hw_prg_modified = 1;
  if (size) *size = hw_cart.prg_size;
  return hw_cart.prg_rom;
}

bool cyc_mod_apply_cart_payload(const uint8_t *data, size_t size) {
  if (s_open || is_fds_adapter() || !data || size != (size_t)hw_cart.prg_size + hw_cart.chr_size) return false;
  if (hw_cart.prg_size && std::memcmp(hw_cart.prg_rom, data, hw_cart.prg_size)) {
    std::memcpy(hw_cart.prg_rom, data, hw_cart.prg_size);
    hw_prg_modified = 1;
  }
  if (hw_cart.chr_size) std::memcpy(hw_cart.chr_mem, data + hw_cart.prg_size, hw_cart.chr_size);
  ppu_state_reloaded();
  return true;
}

void cyc_mod_regs(CycModRegs *out) { read_regs(out); }

void cyc_mod_set_regs(const CycModRegs *regs) {
  cpu.a = regs->a;
  cpu.x = regs->x;
  cpu.y = regs->y;
  cpu.s = regs->s;
  cpu_unpack_p(regs->p);
}

// ---- Isolated scopes and calls

bool cyc_mod_isolated() { return s_open; }
void cyc_mod_set_call_budget(uint64_t cycles) { s_budget = cycles ? cycles : 1; }

bool cyc_mod_isolate_begin() {
  if (s_open) {
    std::fprintf(stderr, "[cyc mod] isolated scopes do not nest\n");
    return false;
  }
  if (!s_snap || s_snap_chr != hw_cart.chr_ram_size || s_snap_validity != cyc_ramview_validity_size()) {
    cyc_snapshot_free(s_snap);
    s_snap = cyc_snapshot_new();
    if (!s_snap) {
      std::fprintf(stderr, "[cyc mod] out of memory for the machine snapshot\n");
      return false;
    }
    s_snap_chr = hw_cart.chr_ram_size;
    s_snap_validity = cyc_ramview_validity_size();
  }
  cyc_snapshot_take(s_snap);
  s_stats.scopes++;
  s_open = true;
  hw_isolated = 1;
  s_isolated_hooks = false;
  cpu.nmi_edge = cpu.nmi_take = cpu.irq_take = cpu.reset_pending = 0;
  hw.irq_line = 0;
  hw_frame_end_hit = hw_observe_hit = hw_frame_done = 0;
  cyc_hooks_suspend(true);
  cyc_ring_muted = 1;
  s_trace_was = cyc_trace_enabled;
  cyc_trace_enabled = 0;
  return true;
}

bool cyc_mod_call(uint16_t address, CycModRegs *regs) {
  if (!s_open) {
    std::fprintf(stderr, "[cyc mod] cyc_mod_call($%04X) outside cyc_mod_isolate_begin/end\n", address);
    return false;
  }
  cpu.pc = address;
  cpu.a = regs->a;
  cpu.x = regs->x;
  cpu.y = regs->y;
  cpu_unpack_p(regs->p);
  cpu.jammed = 0;
  // The return address $5FFE, pushed as JSR would; the routine's RTS lands on $5FFF with S back
  // where the caller had it, which is what the run waits for.
  const uint8_t s = regs->s;
  hw.ram[0x100 | s] = 0x5F;
  hw.ram[0x100 | (uint8_t)(s - 1)] = 0xFE;
  cpu.s = (uint8_t)(s - 2);
  hw_isolated_cycles = 0;
  hw_isolated_budget = s_budget;
  hw_frame_done = 0;
  const int outcome = cyc_run_isolated(RETURN_PC, s);
  const uint64_t cycles = hw_isolated_cycles;
  s_stats.calls++;
  s_stats.call_cycles += cycles;
  read_regs(regs);
  record_frame_call(address, cycles);
  if (outcome == 0) return true;
  s_stats.call_failures++;
  push_unmuted(RING_MOD_FAIL, address, (uint32_t)outcome, cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cycles);
  if (!already_reported(address)) {
    static const char *const WHY[] = {"", "budget", "stack", "jam"};
    std::fprintf(stderr, "[cyc mod] isolated call to $%04X did not return (%s after %llu cycles, pc $%04X)\n", address,
                 WHY[outcome & 3], (unsigned long long)cycles, cpu.pc);
  }
  return false;
}

void cyc_mod_isolate_end() {
  if (!s_open) return;
  hw_isolated = 0;
  cyc_snapshot_restore(s_snap);
  cyc_ring_muted = 0;
  cyc_trace_enabled = s_trace_was;
  cyc_hooks_suspend(false);
  s_open = false;
}

void cyc_mod_allow_isolated_hooks(bool allow) {
  if (!s_open) return;
  s_isolated_hooks = allow;
  cyc_hooks_suspend(!allow);
}

bool cyc_mod_call_commit(uint16_t address, CycModRegs *regs) { return commit_call(address, regs, false); }
bool cyc_mod_call_commit_hooked(uint16_t address, CycModRegs *regs) { return commit_call(address, regs, true); }

void cyc_mod_stats(CycModStats *out) { *out = s_stats; }

void cyc_mod_frame_end() {
  for (uint32_t k = 0; k < s_frame_n; k++) cyc_ring_push_len(RING_MOD_CALL, s_frame[k].address, s_frame[k].calls, s_frame[k].cycles);
  s_frame_n = 0;
}
