// A hand-written generated program for the test cartridge (test_cart.h), in the exact shape a
// translator produces: VIEWS, identity data, the two entry functions, one bank's bitmap, chunk
// table and chunks with their private support functions. Linked only into tests; the RAM views and
// hook sites are compiled in only for the tests that define GEN_TEST_RAM_VIEWS / GEN_TEST_HOOK_SITES.
// The chunks make only bus-protocol calls and the contract's support calls, never the interpreter.
#include <array>
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "runtime/native.h"

// Test-only counters (no real translator emits these): how often a chunk took an interrupt at an
// instruction fetch, and how often it stopped before an instruction because the frame had ended.
unsigned gen_test_interrupts_in_chunk;
unsigned gen_test_frame_stops_in_chunk;

// ---- Support functions (private to this file)

static inline uint8_t cpu_p() {
  return (uint8_t)(cpu.n << 7 | cpu.v << 6 | cpu.d << 3 | cpu.i << 2 | cpu.z << 1 | cpu.c);
}
static inline void poll_interrupts() {
  if (cpu.nmi_edge) cpu.nmi_take = 1;
  cpu.irq_take = hw_irq_line() && !cpu.i;
}
static inline bool cpu_fetch_rom(uint16_t pc, uint8_t opcode) {
  hw_cycle_start(pc, 3);
  if (cyc_trace_enabled) cyc_trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, cpu_p());
  hw_read_rom(pc, opcode);
  hw_cycle_finish(0);
  return cpu.nmi_take || cpu.irq_take || cpu.reset_pending;
}
static inline uint8_t cpu_read(uint16_t address) {
  hw_cycle_start(address, 1);
  uint8_t v = hw_read(address);
  hw_cycle_finish(0);
  return v;
}
static inline uint8_t cpu_read_final(uint16_t address) {
  hw_cycle_start(address, 1);
  poll_interrupts();
  uint8_t v = hw_read(address);
  hw_cycle_finish(1);
  return v;
}
static inline void cpu_read_rom(uint16_t address, uint8_t byte) {
  hw_cycle_start(address, 1);
  hw_read_rom(address, byte);
  hw_cycle_finish(0);
}
static inline void cpu_read_rom_last(uint16_t address, uint8_t byte) {  // final, no poll
  hw_cycle_start(address, 1);
  hw_read_rom(address, byte);
  hw_cycle_finish(1);
}
static inline void cpu_read_rom_polled(uint16_t address, uint8_t byte) {  // polled, not last
  hw_cycle_start(address, 1);
  poll_interrupts();
  hw_read_rom(address, byte);
  hw_cycle_finish(0);
}
static inline uint8_t cpu_read_rom_final(uint16_t address, uint8_t byte) {
  hw_cycle_start(address, 1);
  poll_interrupts();
  hw_read_rom(address, byte);
  hw_cycle_finish(1);
  return byte;
}
static inline void cpu_write(uint16_t address, uint8_t value) {
  hw_cycle_start(address, 2);
  hw_write(address, value);
  hw_cycle_finish(0);
}
static inline void cpu_write_final(uint16_t address, uint8_t value) {
  hw_cycle_start(address, 2);
  poll_interrupts();
  hw_write(address, value);
  hw_cycle_finish(1);
}
static inline uint8_t cpu_ram_read_value(uint16_t pc, uint16_t address, uint8_t value) {
  return cyc_cpu_ram_read_policy ? cyc_cpu_ram_read_policy(pc, address, value) : value;
}
static inline void cpu_adc(uint8_t value) {
  unsigned r = cpu.a + value + cpu.c;
  uint8_t a_old = cpu.a;
  cpu.a = (uint8_t)r;
  cpu.c = r > 0xFF;
  cpu.z = cpu.a == 0;
  cpu.v = ((a_old ^ r) & ~(a_old ^ value) & 0x80) != 0;
  cpu.n = cpu.a >> 7;
}
static inline void cpu_nz(uint8_t v) {
  cpu.z = v == 0;
  cpu.n = v >> 7;
}
static inline uint16_t stack(uint8_t offset) { return (uint16_t)(0x100 | (uint8_t)(cpu.s + offset)); }

// Before every instruction: stop at a frame end, take a latched interrupt at the fetch.
static inline bool insn_begin(uint16_t pc, uint8_t opcode) {
  if (hw_frame_done) {
    cpu.pc = pc;
    gen_test_frame_stops_in_chunk++;
    return true;
  }
  if (cpu_fetch_rom(pc, opcode)) {
    cpu.pc = pc;
    gen_test_interrupts_in_chunk++;
    cpu_interrupt(0);
    return true;
  }
  return false;
}

// A chunk's instruction starts are the cases of its switch; branch targets also carry a label.
#define FIRST(addr, op) \
  case addr:            \
    if (insn_begin(addr, op)) return;
#define INSN(addr, op) \
  [[fallthrough]];     \
  case addr:           \
    if (insn_begin(addr, op)) return;
#define TARGET(addr, op) \
  [[fallthrough]];       \
  case addr:             \
  L_##addr:              \
    if (insn_begin(addr, op)) return;

// ---- Bank 00 at slot 4 ($C000-$CFFF)

static void chunk_s4_C000() {
  uint8_t v;
  switch (cpu.pc) {
    FIRST(0xC000, 0x78)  // SEI
    cpu_read_rom_final(0xC001, 0xD8);
    cpu.i = 1;
    INSN(0xC001, 0xD8)  // CLD
    cpu_read_rom_final(0xC002, 0xA2);
    cpu.d = 0;
    INSN(0xC002, 0xA2)  // LDX #$FF
    cpu.x = cpu_read_rom_final(0xC003, 0xFF);
    cpu_nz(cpu.x);
    INSN(0xC004, 0x9A)  // TXS
    cpu_read_rom_final(0xC005, 0xA9);
    cpu.s = cpu.x;
    INSN(0xC005, 0xA9)  // LDA #$00
    cpu.a = cpu_read_rom_final(0xC006, 0x00);
    cpu_nz(cpu.a);
    INSN(0xC007, 0x8D)  // STA $2000
    cpu_read_rom(0xC008, 0x00);
    cpu_read_rom(0xC009, 0x20);
    cpu_write_final(0x2000, cpu.a);
    INSN(0xC00A, 0x85)  // STA $10
    cpu_read_rom(0xC00B, 0x10);
    cpu_write_final(0x0010, cpu.a);
    INSN(0xC00C, 0x85)  // STA $11
    cpu_read_rom(0xC00D, 0x11);
    cpu_write_final(0x0011, cpu.a);
    INSN(0xC00E, 0xA9)  // LDA #$E6
    cpu.a = cpu_read_rom_final(0xC00F, 0xE6);
    cpu_nz(cpu.a);
    INSN(0xC010, 0x8D)  // STA $0300
    cpu_read_rom(0xC011, 0x00);
    cpu_read_rom(0xC012, 0x03);
    cpu_write_final(0x0300, cpu.a);
    INSN(0xC013, 0xA9)  // LDA #$13
    cpu.a = cpu_read_rom_final(0xC014, 0x13);
    cpu_nz(cpu.a);
    INSN(0xC015, 0x8D)  // STA $0301
    cpu_read_rom(0xC016, 0x01);
    cpu_read_rom(0xC017, 0x03);
    cpu_write_final(0x0301, cpu.a);
    INSN(0xC018, 0xA9)  // LDA #$60
    cpu.a = cpu_read_rom_final(0xC019, 0x60);
    cpu_nz(cpu.a);
    INSN(0xC01A, 0x8D)  // STA $0302
    cpu_read_rom(0xC01B, 0x02);
    cpu_read_rom(0xC01C, 0x03);
    cpu_write_final(0x0302, cpu.a);
    TARGET(0xC01D, 0xAD)  // LDA $2002
    cpu_read_rom(0xC01E, 0x02);
    cpu_read_rom(0xC01F, 0x20);
    cpu.a = cpu_read_final(0x2002);
    cpu_nz(cpu.a);
    INSN(0xC020, 0x10)  // BPL $C01D
    if (!cpu.n) {
      cpu_read_rom_polled(0xC021, 0xFB);
      cpu_read_rom_last(0xC022, 0xAD);
      goto L_0xC01D;
    }
    cpu_read_rom_final(0xC021, 0xFB);
    TARGET(0xC022, 0xAD)  // LDA $2002
    cpu_read_rom(0xC023, 0x02);
    cpu_read_rom(0xC024, 0x20);
    cpu.a = cpu_read_final(0x2002);
    cpu_nz(cpu.a);
    INSN(0xC025, 0x10)  // BPL $C022
    if (!cpu.n) {
      cpu_read_rom_polled(0xC026, 0xFB);
      cpu_read_rom_last(0xC027, 0xA9);
      goto L_0xC022;
    }
    cpu_read_rom_final(0xC026, 0xFB);
    INSN(0xC027, 0xA9)  // LDA #$80
    cpu.a = cpu_read_rom_final(0xC028, 0x80);
    cpu_nz(cpu.a);
    INSN(0xC029, 0x8D)  // STA $2000
    cpu_read_rom(0xC02A, 0x00);
    cpu_read_rom(0xC02B, 0x20);
    cpu_write_final(0x2000, cpu.a);
    TARGET(0xC02C, 0xE6)  // INC $11
    cpu_read_rom(0xC02D, 0x11);
    v = cpu_read(0x0011);
    cpu_write(0x0011, v);
    v++;
    cpu_write_final(0x0011, v);
    cpu_nz(v);
    INSN(0xC02E, 0xA5)  // LDA $11
    cpu_read_rom(0xC02F, 0x11);
    v = cpu_read_final(0x0011);
    cpu.a = cpu_ram_read_value(0xC02E, 0x0011, v);
    cpu_nz(cpu.a);
    INSN(0xC030, 0x18)  // CLC
    cpu_read_rom_final(0xC031, 0x69);
    cpu.c = 0;
    INSN(0xC031, 0x69)  // ADC #$03
    cpu_adc(cpu_read_rom_final(0xC032, 0x03));
    INSN(0xC033, 0x8D)  // STA $0200
    cpu_read_rom(0xC034, 0x00);
    cpu_read_rom(0xC035, 0x02);
    cpu_write_final(0x0200, cpu.a);
    INSN(0xC036, 0x20)  // JSR $C800
    cpu_read_rom(0xC037, 0x00);
    cpu_read(stack(0));
    cpu_write(stack(0), 0xC0);
    cpu_write(stack(0xFF), 0x38);
    cpu_read_rom_final(0xC038, 0xC8);
    cpu.s -= 2;
    cpu.pc = 0xC800;
    return;
    INSN(0xC039, 0x20)  // JSR $0300
    cpu_read_rom(0xC03A, 0x00);
    cpu_read(stack(0));
    cpu_write(stack(0), 0xC0);
    cpu_write(stack(0xFF), 0x3B);
    cpu_read_rom_final(0xC03B, 0x03);
    cpu.s -= 2;
    cpu.pc = 0x0300;
    return;
    INSN(0xC03C, 0xA2)  // LDX #$05
    cpu.x = cpu_read_rom_final(0xC03D, 0x05);
    cpu_nz(cpu.x);
    TARGET(0xC03E, 0xCA)  // DEX
    cpu_read_rom_final(0xC03F, 0xD0);
    cpu.x--;
    cpu_nz(cpu.x);
    INSN(0xC03F, 0xD0)  // BNE $C03E
    if (!cpu.z) {
      cpu_read_rom_polled(0xC040, 0xFD);
      cpu_read_rom_last(0xC041, 0x4C);
      goto L_0xC03E;
    }
    cpu_read_rom_final(0xC040, 0xFD);
    INSN(0xC041, 0x4C)  // JMP $C02C
    cpu_read_rom(0xC042, 0x2C);
    cpu_read_rom_final(0xC043, 0xC0);
    goto L_0xC02C;
    default:
      return;
  }
}

static void chunk_s4_C400() {
  uint8_t v, lo, hi;
  switch (cpu.pc) {
    FIRST(0xC400, 0x48)  // PHA
    cpu_read_rom(0xC401, 0xE6);
    cpu_write_final(stack(0), cpu.a);
    cpu.s--;
    INSN(0xC401, 0xE6)  // INC $10
    cpu_read_rom(0xC402, 0x10);
    v = cpu_read(0x0010);
    cpu_write(0x0010, v);
    v++;
    cpu_write_final(0x0010, v);
    cpu_nz(v);
    INSN(0xC403, 0xA5)  // LDA $10
    cpu_read_rom(0xC404, 0x10);
    v = cpu_read_final(0x0010);
    cpu.a = cpu_ram_read_value(0xC403, 0x0010, v);
    cpu_nz(cpu.a);
    INSN(0xC405, 0x29)  // AND #$03
    cpu.a &= cpu_read_rom_final(0xC406, 0x03);
    cpu_nz(cpu.a);
    INSN(0xC407, 0xD0)  // BNE $C40C
    if (!cpu.z) {
      cpu_read_rom_polled(0xC408, 0x03);
      cpu_read_rom_last(0xC409, 0x20);
      goto L_0xC40C;
    }
    cpu_read_rom_final(0xC408, 0x03);
    INSN(0xC409, 0x20)  // JSR $8810
    cpu_read_rom(0xC40A, 0x10);
    cpu_read(stack(0));
    cpu_write(stack(0), 0xC4);
    cpu_write(stack(0xFF), 0x0B);
    cpu_read_rom_final(0xC40B, 0x88);
    cpu.s -= 2;
    cpu.pc = 0x8810;
    return;
    TARGET(0xC40C, 0x68)  // PLA
    cpu_read_rom(0xC40D, 0x40);
    cpu_read(stack(0));
    cpu.s++;
    cpu.a = cpu_read_final(stack(0));
    cpu_nz(cpu.a);
    INSN(0xC40D, 0x40)  // RTI
    cpu_read_rom(0xC40E, 0x00);
    cpu_read(stack(0));
    v = cpu_read(stack(1));
    cpu.c = v & 1;
    cpu.z = v >> 1 & 1;
    cpu.i = v >> 2 & 1;
    cpu.d = v >> 3 & 1;
    cpu.v = v >> 6 & 1;
    cpu.n = v >> 7;
    lo = cpu_read(stack(2));
    hi = cpu_read_final(stack(3));
    cpu.s += 3;
    cpu.pc = (uint16_t)(hi << 8 | lo);
    return;
    default:
      return;
  }
}

static void chunk_s4_C800() {
  uint8_t v, lo, hi;
  uint16_t target;
  switch (cpu.pc) {
    FIRST(0xC800, 0xAD)  // LDA $0200
    cpu_read_rom(0xC801, 0x00);
    cpu_read_rom(0xC802, 0x02);
    v = cpu_read_final(0x0200);
    cpu.a = cpu_ram_read_value(0xC800, 0x0200, v);
    cpu_nz(cpu.a);
    INSN(0xC803, 0x85)  // STA $12
    cpu_read_rom(0xC804, 0x12);
    cpu_write_final(0x0012, cpu.a);
    INSN(0xC805, 0x60)  // RTS
    cpu_read_rom(0xC806, 0x00);
    cpu_read(stack(0));
    lo = cpu_read(stack(1));
    hi = cpu_read(stack(2));
    target = (uint16_t)(hi << 8 | lo);
    cpu_read_final(target);
    cpu.s += 2;
    cpu.pc = (uint16_t)(target + 1);
    if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();
    return;
    INSN(0xC810, 0xE6)  // INC $14
    cpu_read_rom(0xC811, 0x14);
    v = cpu_read(0x0014);
    cpu_write(0x0014, v);
    v++;
    cpu_write_final(0x0014, v);
    cpu_nz(v);
    INSN(0xC812, 0x60)  // RTS
    cpu_read_rom(0xC813, 0x00);
    cpu_read(stack(0));
    lo = cpu_read(stack(1));
    hi = cpu_read(stack(2));
    target = (uint16_t)(hi << 8 | lo);
    cpu_read_final(target);
    cpu.s += 2;
    cpu.pc = (uint16_t)(target + 1);
    if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();
    return;
    default:
      return;
  }
}

static constexpr std::array<uint8_t, 512> bitmap_of(std::initializer_list<uint16_t> starts) {
  std::array<uint8_t, 512> bits{};
  for (uint16_t a : starts) bits[(a & 0xFFF) >> 3] |= (uint8_t)(1u << (a & 7));
  return bits;
}

static constexpr std::array<uint8_t, 512> cyc_bits_b00_s4 = bitmap_of({
    0xC000, 0xC001, 0xC002, 0xC004, 0xC005, 0xC007, 0xC00A, 0xC00C, 0xC00E, 0xC010, 0xC013,
    0xC015, 0xC018, 0xC01A, 0xC01D, 0xC020, 0xC022, 0xC025, 0xC027, 0xC029, 0xC02C, 0xC02E,
    0xC030, 0xC031, 0xC033, 0xC036, 0xC039, 0xC03C, 0xC03E, 0xC03F, 0xC041,  // reset and main
    0xC400, 0xC401, 0xC403, 0xC405, 0xC407, 0xC409, 0xC40C, 0xC40D,          // NMI
    0xC800, 0xC803, 0xC805, 0xC810, 0xC812,                                  // subroutines
});
static const CycChunk cyc_chunks_b00_s4[4] = {chunk_s4_C000, chunk_s4_C400, chunk_s4_C800, nullptr};

// ---- game_cyc: lookup table, identity data, entry functions

static const CycNativeView VIEWS[32][8] = {
    {{}, {}, {}, {}, {cyc_bits_b00_s4.data(), cyc_chunks_b00_s4}, {}, {}, {}},
};

const char *const cyc_native_program_name = "gentest";
const char *const cyc_native_display_name = "Generated-code test cartridge";
const uint32_t cyc_native_prg_hash = 0;  // the tests compute and compare it themselves
const uint32_t cyc_native_cart_hash = 0x5EED0001u;
const uint8_t cyc_native_console = 0;
const uint32_t cyc_native_fds_bios_crc32 = 0;
const char *const cyc_native_fds_image_path = nullptr;
const char *const cyc_native_fds_bios_path = nullptr;
const char *const cyc_native_fds_hle = nullptr;
#ifdef GEN_TEST_HOOK_SITES
// Hook sites: the $C800 subroutine with its true signature (LDA $0200; STA $12; RTS), and the NMI
// handler under a name with a signature its bytes do not have (PHA; INC), so its plugins never run.
static constexpr uint32_t crc32_of(std::initializer_list<uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}
static const CycHookSite HOOK_SITES[] = {
    {nullptr, 0xC800, 6, crc32_of({0xAD, 0x00, 0x02, 0x85, 0x12, 0x60})},
    {"nmi_entry", 0xC400, 2, crc32_of({0x48, 0xE7})},
};
const uint32_t cyc_native_hook_site_count = sizeof HOOK_SITES / sizeof HOOK_SITES[0];
const CycHookSite *const cyc_native_hook_sites = HOOK_SITES;
#else
const uint32_t cyc_native_hook_site_count = 0;
const CycHookSite *const cyc_native_hook_sites = nullptr;
#endif

#ifdef GEN_TEST_RAM_VIEWS
// RAM views of the routine the reset code copies to $0300 (INC $13; RTS), and of the same routine
// as it reads once a store has made it INC $15; then two that can never be used: one whose bytes
// reach into the stack page, one entered outside RAM.
unsigned gen_test_view_runs[2];

// An opcode fetch from RAM: a real read, since the bytes are only known to be what the view was
// translated from while the view is valid.
static inline bool view_insn_begin(uint16_t pc) {
  if (hw_frame_done) {
    cpu.pc = pc;
    return true;
  }
  hw_cycle_start(pc, 3);
  if (cyc_trace_enabled) cyc_trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, cpu_p());
  hw_read(pc);
  hw_cycle_finish(0);
  if (cpu.nmi_take || cpu.irq_take || cpu.reset_pending) {
    cpu.pc = pc;
    cpu_interrupt(0);
    return true;
  }
  return false;
}

template <uint8_t ZP, int RUN>
static void view_inc_rts() {
  gen_test_view_runs[RUN]++;
  if (cpu.pc != 0x0300) return;
  if (view_insn_begin(0x0300)) return;  // INC zp
  cpu_read(0x0301);
  uint8_t v = cpu_read(ZP);
  cpu_write(ZP, v);
  v++;
  cpu_write_final(ZP, v);
  cpu_nz(v);
  if (cyc_ram_code_dirty) {  // the store changed this view's own bytes: leave it
    cpu.pc = 0x0302;
    return;
  }
  if (view_insn_begin(0x0302)) return;  // RTS
  cpu_read(0x0303);
  cpu_read(stack(0));
  const uint8_t lo = cpu_read(stack(1)), hi = cpu_read(stack(2));
  const uint16_t target = (uint16_t)(hi << 8 | lo);
  cpu_read_final(target);
  cpu.s += 2;
  cpu.pc = (uint16_t)(target + 1);
  if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();
}

static const uint16_t VIEW_ENTRY_0300[] = {0x0300};
static const uint16_t VIEW_ENTRY_8000[] = {0x8000};
static const CycRamViewRange VIEW_RANGE_0300[] = {{0x0300, 3}};
static const CycRamViewRange VIEW_RANGE_STACK[] = {{0x00F0, 0x20}};
static const uint8_t VIEW_DATA_INC13[] = {0xE6, 0x13, 0x60};
static const uint8_t VIEW_DATA_INC15[] = {0xE6, 0x15, 0x60};
static const uint8_t VIEW_DATA_ZERO[0x20] = {};
static const CycRamView RAM_VIEWS[] = {
    {view_inc_rts<0x13, 0>, VIEW_ENTRY_0300, 1, VIEW_RANGE_0300, 1, VIEW_DATA_INC13, 0x0C0FFEE0u, 0x11110000u},
    {view_inc_rts<0x15, 1>, VIEW_ENTRY_0300, 1, VIEW_RANGE_0300, 1, VIEW_DATA_INC15, 0x0C0FFEE1u, 0x11110001u},
    {view_inc_rts<0x13, 0>, VIEW_ENTRY_0300, 1, VIEW_RANGE_STACK, 1, VIEW_DATA_ZERO, 0x0C0FFEE2u, 0x11110002u},
    {view_inc_rts<0x13, 0>, VIEW_ENTRY_8000, 1, VIEW_RANGE_0300, 1, VIEW_DATA_INC13, 0x0C0FFEE3u, 0x11110003u},
};
const uint32_t cyc_native_ram_view_count = sizeof RAM_VIEWS / sizeof RAM_VIEWS[0];
const CycRamView *const cyc_native_ram_views = RAM_VIEWS;
#else
const uint32_t cyc_native_ram_view_count = 0;
const CycRamView *const cyc_native_ram_views = nullptr;
#endif

static const CycNativeView *native_view(uint16_t address) {
  if (!hw_prg_is_rom(address) || !hw_prg_is_stable()) return nullptr;
  uint32_t bank = hw_prg_bank4(address);
  if (bank > 31) return nullptr;
  const CycNativeView *v = &VIEWS[bank][(address >> 12) & 7];
  if (!v->bits || !(v->bits[(address & 0xFFF) >> 3] >> (address & 7) & 1)) return nullptr;
  return v;
}

bool cyc_native_has(uint16_t address) { return native_view(address) != nullptr; }

void cyc_native_run() {
  if (hw_frame_done) return;
  for (;;) {
    if (cyc_hook_hit || cpu.jammed) return;
    const CycNativeView *v = native_view(cpu.pc);
    if (!v || !v->chunks) return;
    CycChunk chunk = v->chunks[(cpu.pc & 0xFFF) >> 10];
    if (!chunk) return;
    chunk();
    if (hw_frame_done) return;
  }
}
