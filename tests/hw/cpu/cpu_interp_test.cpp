// 6502 interpreter: the bus cycles of all 256 opcodes against a model of the addressing-mode table
// (dummy reads and writes, page crossing, stack accesses), the polling point of every instruction,
// branches and jumps, results and flags (binary ADC/SBC), the unstable stores and the hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bus_log.h"
#include "hw/hw.h"

namespace {

// The opcode matrix: mnemonic and addressing mode per opcode.
const char *const MATRIX[16] = {
    "BRK imp|ORA izx|JAM imp|SLO izx|NOP zp|ORA zp|ASL zp|SLO zp|PHP imp|ORA imm|ASL acc|ANC imm|NOP abs|ORA abs|ASL abs|SLO abs",
    "BPL rel|ORA izy|JAM imp|SLO izy|NOP zpx|ORA zpx|ASL zpx|SLO zpx|CLC imp|ORA absy|NOP imp|SLO absy|NOP absx|ORA absx|ASL absx|SLO absx",
    "JSR abs|AND izx|JAM imp|RLA izx|BIT zp|AND zp|ROL zp|RLA zp|PLP imp|AND imm|ROL acc|ANC imm|BIT abs|AND abs|ROL abs|RLA abs",
    "BMI rel|AND izy|JAM imp|RLA izy|NOP zpx|AND zpx|ROL zpx|RLA zpx|SEC imp|AND absy|NOP imp|RLA absy|NOP absx|AND absx|ROL absx|RLA absx",
    "RTI imp|EOR izx|JAM imp|SRE izx|NOP zp|EOR zp|LSR zp|SRE zp|PHA imp|EOR imm|LSR acc|ALR imm|JMP abs|EOR abs|LSR abs|SRE abs",
    "BVC rel|EOR izy|JAM imp|SRE izy|NOP zpx|EOR zpx|LSR zpx|SRE zpx|CLI imp|EOR absy|NOP imp|SRE absy|NOP absx|EOR absx|LSR absx|SRE absx",
    "RTS imp|ADC izx|JAM imp|RRA izx|NOP zp|ADC zp|ROR zp|RRA zp|PLA imp|ADC imm|ROR acc|ARR imm|JMP ind|ADC abs|ROR abs|RRA abs",
    "BVS rel|ADC izy|JAM imp|RRA izy|NOP zpx|ADC zpx|ROR zpx|RRA zpx|SEI imp|ADC absy|NOP imp|RRA absy|NOP absx|ADC absx|ROR absx|RRA absx",
    "NOP imm|STA izx|NOP imm|SAX izx|STY zp|STA zp|STX zp|SAX zp|DEY imp|NOP imm|TXA imp|ANE imm|STY abs|STA abs|STX abs|SAX abs",
    "BCC rel|STA izy|JAM imp|SHA izy|STY zpx|STA zpx|STX zpy|SAX zpy|TYA imp|STA absy|TXS imp|TAS absy|SHY absx|STA absx|SHX absy|SHA absy",
    "LDY imm|LDA izx|LDX imm|LAX izx|LDY zp|LDA zp|LDX zp|LAX zp|TAY imp|LDA imm|TAX imp|LXA imm|LDY abs|LDA abs|LDX abs|LAX abs",
    "BCS rel|LDA izy|JAM imp|LAX izy|LDY zpx|LDA zpx|LDX zpy|LAX zpy|CLV imp|LDA absy|TSX imp|LAS absy|LDY absx|LDA absx|LDX absy|LAX absy",
    "CPY imm|CMP izx|NOP imm|DCP izx|CPY zp|CMP zp|DEC zp|DCP zp|INY imp|CMP imm|DEX imp|SBX imm|CPY abs|CMP abs|DEC abs|DCP abs",
    "BNE rel|CMP izy|JAM imp|DCP izy|NOP zpx|CMP zpx|DEC zpx|DCP zpx|CLD imp|CMP absy|NOP imp|DCP absy|NOP absx|CMP absx|DEC absx|DCP absx",
    "CPX imm|SBC izx|NOP imm|ISC izx|CPX zp|SBC zp|INC zp|ISC zp|INX imp|SBC imm|NOP imp|SBC imm|CPX abs|SBC abs|INC abs|ISC abs",
    "BEQ rel|SBC izy|JAM imp|ISC izy|NOP zpx|SBC zpx|INC zpx|ISC zpx|SED imp|SBC absy|NOP imp|ISC absy|NOP absx|SBC absx|INC absx|ISC absx",
};

struct Op {
  std::string name, mode;
};

Op op_of(uint8_t opcode) {
  std::string row = MATRIX[opcode >> 4];
  size_t start = 0;
  for (int k = 0; k < (opcode & 15); ++k) start = row.find('|', start) + 1;
  const std::string cell = row.substr(start, row.find('|', start) - start);
  return Op{cell.substr(0, 3), cell.substr(4)};
}

bool in(const std::string &s, std::initializer_list<const char *> set) {
  for (const char *e : set)
    if (s == e) return true;
  return false;
}

enum Class { READ, WRITE, RMW, UNSTABLE, OTHER };

Class class_of(const Op &op) {
  if (in(op.name, {"JSR", "JMP", "BRK", "JAM", "RTS", "RTI", "PHA", "PHP", "PLA", "PLP"}) || op.mode == "rel")
    return OTHER;
  if (op.mode == "imp" || op.mode == "acc" || op.mode == "imm") return READ;
  if (in(op.name, {"STA", "STX", "STY", "SAX"})) return WRITE;
  if (in(op.name, {"SHA", "SHX", "SHY", "TAS"})) return UNSTABLE;
  if (in(op.name, {"ASL", "LSR", "ROL", "ROR", "INC", "DEC", "SLO", "RLA", "SRE", "RRA", "DCP", "ISC"})) return RMW;
  return READ;
}

// An expected cycle; value -1 = not checked.
struct Want {
  char kind;
  uint16_t address;
  int value;
  bool done;
};

std::string text(const std::vector<Want> &w) {
  std::string s;
  char buf[40];
  for (const Want &c : w) {
    if (c.value < 0)
      std::snprintf(buf, sizeof buf, "%c %04X ??%s\n", c.kind, c.address, c.done ? " done" : "");
    else
      std::snprintf(buf, sizeof buf, "%c %04X %02X%s\n", c.kind, c.address, c.value, c.done ? " done" : "");
    s += buf;
  }
  return s;
}

// The log as text, with values blanked where the model does not check them.
std::string text_like(const std::vector<BusCycle> &log, const std::vector<Want> &want) {
  std::vector<Want> w;
  for (size_t k = 0; k < log.size(); ++k) {
    const bool check = k < want.size() && want[k].value >= 0;
    w.push_back(Want{log[k].kind, log[k].address, check ? log[k].value : -1, log[k].done != 0});
  }
  return text(w);
}

constexpr uint16_t PC = 0x8000;
constexpr uint8_t ZP = 0x34;
constexpr uint16_t ABS = 0x1234;  // a RAM mirror: reads and writes are harmless

class Interp : public ::testing::Test {
 protected:
  uint8_t ram[2048];
  void SetUp() override {
    test_machine_reset();
    test_poke_prg(0xFFFA, {0x00, 0xA0, 0x00, 0x90, 0x00, 0xB0});
  }
  void TearDown() override {
    test_machine_release();
    cyc_cpu_ram_read_policy = nullptr;
    cyc_cpu_rts_observer = nullptr;
  }
  // Memory for the table: a pattern in RAM, pointers in page zero to RAM targets.
  void setup_table(uint8_t opcode, uint8_t index) {
    SetUp();
    for (int i = 0; i < 2048; ++i) hw.ram[i] = (uint8_t)(i * 7 + 3);
    hw.ram[0x34] = 0x20; hw.ram[0x35] = 0x03;  // (zp),Y base $0320
    hw.ram[0x36] = 0x04;                       // (zp,X) with X = 1: $0403
    hw.ram[0x24] = 0x50; hw.ram[0x25] = 0x06;  // (zp,X) with X = $F0: $0650
    test_poke_prg(PC, {opcode, 0x34, 0x12});
    cpu.pc = PC;
    cpu.s = 0xFD;
    cpu.a = 0xC5;
    cpu.x = cpu.y = index;
    cpu.i = 1;
    cpu.c = 1;
    std::memcpy(ram, hw.ram, sizeof ram);
  }
  int mem(uint16_t a) const {
    if (a < 0x2000) return ram[a & 0x7FF];
    if (a >= 0x8000) return test_prg[a - 0x8000];
    return -1;
  }
  Want rd(uint16_t a) const { return Want{'R', a, mem(a), false}; }

  // The cycles the addressing-mode table gives for one opcode.
  std::vector<Want> model(uint8_t opcode, uint8_t index) const {
    const Op op = op_of(opcode);
    const Class cls = class_of(op);
    std::vector<Want> w = {rd(PC)};
    const bool indexed = op.mode == "absx" || op.mode == "absy" || op.mode == "izy";
    uint16_t ea = 0, base = 0;
    if (op.mode == "imp" || op.mode == "acc" || op.mode == "imm") {
      w.push_back(rd(PC + 1));
      w.back().done = true;
      return w;
    }
    if (op.mode == "zp") {
      w.push_back(rd(PC + 1));
      ea = ZP;
    } else if (op.mode == "zpx" || op.mode == "zpy") {
      w.push_back(rd(PC + 1));
      w.push_back(rd(ZP));
      ea = (uint8_t)(ZP + index);
    } else if (op.mode == "abs" || op.mode == "absx" || op.mode == "absy") {
      w.push_back(rd(PC + 1));
      w.push_back(rd(PC + 2));
      base = ABS;
    } else if (op.mode == "izx") {
      w.push_back(rd(PC + 1));
      w.push_back(rd(ZP));
      const uint8_t p = (uint8_t)(ZP + index);
      w.push_back(rd(p));
      w.push_back(rd((uint8_t)(p + 1)));
      ea = (uint16_t)(mem((uint8_t)(p + 1)) << 8 | mem(p));
    } else if (op.mode == "izy") {
      w.push_back(rd(PC + 1));
      w.push_back(rd(ZP));
      w.push_back(rd(ZP + 1));
      base = (uint16_t)(mem(ZP + 1) << 8 | mem(ZP));
    }
    if (op.mode == "abs") ea = base;
    bool crossed = false;
    if (indexed) {
      ea = (uint16_t)(base + index);
      crossed = (ea ^ base) & 0xFF00;
      if (crossed || cls != READ) w.push_back(rd((uint16_t)((base & 0xFF00) | (ea & 0xFF))));
    }
    switch (cls) {
      case READ:
        w.push_back(Want{'R', ea, mem(ea), true});
        break;
      case WRITE: {
        int v = cpu.a;
        if (op.name == "STX") v = cpu.x;
        if (op.name == "STY") v = cpu.y;
        if (op.name == "SAX") v = cpu.a & cpu.x;
        w.push_back(Want{'W', ea, v, true});
        break;
      }
      case RMW:
        w.push_back(Want{'R', ea, mem(ea), false});
        w.push_back(Want{'W', ea, mem(ea), false});
        w.push_back(Want{'W', ea, -1, true});
        break;
      case UNSTABLE: {
        const uint8_t h1 = (uint8_t)((base >> 8) + 1);
        const uint8_t reg = op.name == "SHY" ? cpu.y : cpu.x;
        int v = cpu.a & (cpu.x | 0xF5) & h1;
        if (op.name == "SHX") v = cpu.x & h1;
        if (op.name == "SHY") v = cpu.y & h1;
        const uint16_t at = crossed ? (uint16_t)((h1 & reg) << 8 | (ea & 0xFF)) : ea;
        w.push_back(Want{'W', at, v, true});
        break;
      }
      case OTHER:
        break;
    }
    return w;
  }
};

TEST_F(Interp, EveryOpcodeMakesTheCyclesOfItsAddressingMode) {
  int checked = 0;
  for (int opcode = 0; opcode < 256; ++opcode) {
    if (class_of(op_of((uint8_t)opcode)) == OTHER) continue;
    for (uint8_t index : {0x01, 0xF0}) {  // without and with page crossing (and page-zero wrap)
      setup_table((uint8_t)opcode, index);
      const std::vector<Want> want = model((uint8_t)opcode, index);
      const std::vector<BusCycle> log = test_step_logged();
      const Op op = op_of((uint8_t)opcode);
      EXPECT_EQ(text_like(log, want), text(want))
          << "opcode $" << std::hex << opcode << " " << op.name << " " << op.mode << " index $" << int(index);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2 * (256 - 12 - 8 - 10));
}

TEST_F(Interp, OperandLengthsMatchTheAddressingModes) {
  for (int opcode = 0; opcode < 256; ++opcode) {
    const Op op = op_of((uint8_t)opcode);
    int len = 3;
    if (op.name == "BRK") len = 2;
    else if (op.mode == "imp" || op.mode == "acc") len = 1;
    else if (in(op.mode, {"imm", "zp", "zpx", "zpy", "izx", "izy", "rel"})) len = 2;
    EXPECT_EQ(cpu6502_op_length[opcode], len) << std::hex << opcode;
  }
}

// Every instruction polls on its last cycle: an IRQ line seen by the sample just before that
// cycle is latched, one seen a cycle later is not.
TEST_F(Interp, EveryInstructionPollsOnItsFinalCycle) {
  for (int opcode = 0; opcode < 256; ++opcode) {
    const Op op = op_of((uint8_t)opcode);
    if (class_of(op) == OTHER || in(op.name, {"CLI", "SEI"})) continue;
    setup_table((uint8_t)opcode, 1);
    const size_t n = test_step_logged().size();
    for (int late = 0; late < 2; ++late) {
      setup_table((uint8_t)opcode, 1);
      cpu.i = 0;
      test_irq_from(hw.cycles + n - 1 + late);
      cpu_interp_step();
      EXPECT_EQ(cpu.irq_take, late ? 0 : 1) << "opcode $" << std::hex << opcode << " late " << late;
    }
  }
}

TEST_F(Interp, FlagChangesOfCliSeiPlpComeAfterThePoll) {
  struct Case {
    const char *name;
    uint8_t opcode;
    uint8_t i_before;
    uint8_t stacked_p;
    uint8_t latched;
  } cases[] = {
      {"SEI with IRQ pending is still interrupted", 0x78, 0, 0, 1},
      {"CLI runs one more instruction first", 0x58, 1, 0, 0},
      {"PLP clearing I polls with I set", 0x28, 1, 0x00, 0},
      {"PLP setting I polls with I clear", 0x28, 0, 0x04, 1},
      {"RTI restores I before its poll", 0x40, 1, 0x00, 1},
      {"RTI setting I masks its own poll", 0x40, 0, 0x04, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    test_poke_prg(PC, {k.opcode, 0xEA});
    cpu.pc = PC;
    cpu.s = 0xFA;
    cpu.i = k.i_before;
    hw.ram[0x1FB] = k.stacked_p;
    hw.ram[0x1FC] = 0x00;
    hw.ram[0x1FD] = 0x81;
    test_irq_from(0);
    cpu_interp_step();
    EXPECT_EQ(cpu.irq_take, k.latched);
  }
  // The pushed P of the IRQ taken right after SEI has I set.
  SetUp();
  test_poke_prg(PC, {0x78});
  cpu.pc = PC;
  cpu.s = 0xFD;
  test_irq_from(0);
  cpu_interp_step();
  auto log = test_step_logged();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[4].value & 0x34, 0x24);
  EXPECT_EQ(cpu.pc, 0xB000);
}

struct Seq {
  const char *name;
  std::vector<uint8_t> code;  // at $8000
  uint8_t s;
  std::vector<BusCycle> want;
  uint16_t pc_after;
  uint8_t s_after;
};

BusCycle R(uint16_t a, uint8_t v, uint8_t d = 0) { return BusCycle{'R', a, v, d, 0}; }
BusCycle W(uint16_t a, uint8_t v, uint8_t d = 0) { return BusCycle{'W', a, v, d, 0}; }

TEST_F(Interp, StackAndJumpInstructions) {
  const Seq cases[] = {
      {"JSR", {0x20, 0x56, 0x94}, 0xFD,
       {R(0x8000, 0x20), R(0x8001, 0x56), R(0x01FD, 0x11), W(0x01FD, 0x80), W(0x01FC, 0x02), R(0x8002, 0x94, 1)},
       0x9456, 0xFB},
      {"RTS", {0x60, 0x99}, 0xFA,
       {R(0x8000, 0x60), R(0x8001, 0x99), R(0x01FA, 0x33), R(0x01FB, 0x44), R(0x01FC, 0x55), R(0x5544, 0x55, 1)},  // nothing answers there: open bus
       0x5545, 0xFC},
      {"RTI", {0x40, 0x99}, 0xFA,
       {R(0x8000, 0x40), R(0x8001, 0x99), R(0x01FA, 0x33), R(0x01FB, 0x44), R(0x01FC, 0x55), R(0x01FD, 0x11, 1)},
       0x1155, 0xFD},
      {"PHA", {0x48, 0x99}, 0xFD, {R(0x8000, 0x48), R(0x8001, 0x99), W(0x01FD, 0xC5, 1)}, 0x8001, 0xFC},
      {"PHP", {0x08, 0x99}, 0xFD, {R(0x8000, 0x08), R(0x8001, 0x99), W(0x01FD, 0x31, 1)}, 0x8001, 0xFC},
      {"PLA", {0x68, 0x99}, 0xFA, {R(0x8000, 0x68), R(0x8001, 0x99), R(0x01FA, 0x33), R(0x01FB, 0x44, 1)}, 0x8001, 0xFB},
      {"PLP", {0x28, 0x99}, 0xFA, {R(0x8000, 0x28), R(0x8001, 0x99), R(0x01FA, 0x33), R(0x01FB, 0x44, 1)}, 0x8001, 0xFB},
      {"JMP abs", {0x4C, 0x21, 0x43}, 0xFD, {R(0x8000, 0x4C), R(0x8001, 0x21), R(0x8002, 0x43, 1)}, 0x4321, 0xFD},
      {"JMP (abs) without carry into the next page", {0x6C, 0xFF, 0x10}, 0xFD,
       {R(0x8000, 0x6C), R(0x8001, 0xFF), R(0x8002, 0x10), R(0x10FF, 0x66), R(0x1000, 0x77, 1)}, 0x7766, 0xFD},
  };
  for (const Seq &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    for (size_t i = 0; i < k.code.size(); ++i) test_prg[i] = k.code[i];
    hw.ram[0x1FA] = 0x33; hw.ram[0x1FB] = 0x44; hw.ram[0x1FC] = 0x55; hw.ram[0x1FD] = 0x11;
    hw.ram[0x0FF] = 0x66; hw.ram[0x000] = 0x77;
    cpu.pc = PC;
    cpu.s = k.s;
    cpu.a = 0xC5;
    cpu.c = 1;
    cpu.i = 0;
    auto log = test_step_logged();
    EXPECT_EQ(bus_log_text(log), bus_log_text(k.want));
    EXPECT_EQ(cpu.pc, k.pc_after);
    EXPECT_EQ(cpu.s, k.s_after);
  }
}

TEST_F(Interp, PullsSetRegistersAndFlags) {
  test_poke_prg(PC, {0x68, 0x28});
  cpu.pc = PC;
  cpu.s = 0xFB;
  hw.ram[0x1FC] = 0x80;
  hw.ram[0x1FD] = 0xFF;
  cpu_interp_step();
  EXPECT_EQ(cpu.a, 0x80);
  EXPECT_EQ(cpu.n, 1);
  EXPECT_EQ(cpu.z, 0);
  cpu_interp_step();
  EXPECT_EQ(cpu_pack_p(0), 0xEF);  // bits 4 and 5 of the pulled byte do not land in the flags
}

TEST_F(Interp, RtsObserverRunsAfterTheReturn) {
  static uint16_t seen;
  cyc_cpu_rts_observer = [] { seen = cpu.pc; };
  test_poke_prg(PC, {0x60});
  cpu.pc = PC;
  cpu.s = 0xFB;
  hw.ram[0x1FC] = 0x10;
  hw.ram[0x1FD] = 0x90;
  cpu_interp_step();
  EXPECT_EQ(seen, 0x9011);
}

struct BranchCase {
  const char *name;
  uint16_t at;
  uint8_t offset;
  bool taken;
  std::vector<uint16_t> reads;  // after the fetch
  uint16_t target;
};

TEST_F(Interp, BranchCyclesAndTargets) {
  const BranchCase cases[] = {
      {"not taken", 0x8010, 0x10, false, {0x8011}, 0x8012},
      {"taken, same page", 0x8010, 0x10, true, {0x8011, 0x8012}, 0x8022},
      {"taken forward across a page", 0x80FD, 0x10, true, {0x80FE, 0x80FF, 0x800F}, 0x810F},
      {"taken backward across a page", 0x8100, 0xF0, true, {0x8101, 0x8102, 0x81F2}, 0x80F2},
  };
  for (const BranchCase &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    test_poke_prg(k.at, {0xD0, k.offset});  // BNE
    cpu.pc = k.at;
    cpu.z = k.taken ? 0 : 1;
    auto log = test_step_logged();
    ASSERT_EQ(log.size(), k.reads.size() + 1);
    for (size_t i = 0; i < k.reads.size(); ++i) {
      EXPECT_EQ(log[i + 1].kind, 'R');
      EXPECT_EQ(log[i + 1].address, k.reads[i]);
      EXPECT_EQ(log[i + 1].done, i + 1 == k.reads.size() ? 1 : 0);
    }
    EXPECT_EQ(cpu.pc, k.target);
  }
  // Every branch opcode tests its own flag.
  struct Flag { uint8_t op; uint8_t *flag; uint8_t when; } flags[] = {
      {0x10, &cpu.n, 0}, {0x30, &cpu.n, 1}, {0x50, &cpu.v, 0}, {0x70, &cpu.v, 1},
      {0x90, &cpu.c, 0}, {0xB0, &cpu.c, 1}, {0xD0, &cpu.z, 0}, {0xF0, &cpu.z, 1}};
  for (const Flag &f : flags) {
    for (uint8_t value = 0; value < 2; ++value) {
      SetUp();
      test_poke_prg(0x8010, {f.op, 0x10});
      cpu.pc = 0x8010;
      *f.flag = value;
      cpu_interp_step();
      EXPECT_EQ(cpu.pc, value == f.when ? 0x8022 : 0x8012) << std::hex << int(f.op);
    }
  }
}

// Polling of branches: the operand cycle polls; a taken branch within the page does not poll on its
// last cycle; across a page the last cycle polls again (keeping an IRQ latched in cycle 2).
TEST_F(Interp, BranchPollingPoints) {
  struct Case {
    const char *name;
    uint16_t at;
    uint8_t taken;
    uint64_t irq_from;  // relative to the step start
    uint8_t latched;
  } cases[] = {
      {"not taken, line seen by the operand cycle", 0x8010, 0, 1, 1},
      {"not taken, line one cycle late", 0x8010, 0, 2, 0},
      {"taken same page, seen by the operand cycle", 0x8010, 1, 1, 1},
      {"taken same page, rising in cycle 2 is missed", 0x8010, 1, 2, 0},
      {"taken across, rising in cycle 3 is latched by cycle 4", 0x80FD, 1, 3, 1},
      {"taken across, seen by cycle 2 and kept", 0x80FD, 1, 1, 1},
      {"taken across, rising in cycle 4 is missed", 0x80FD, 1, 4, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    test_poke_prg(k.at, {0xD0, 0x10});
    cpu.pc = k.at;
    cpu.z = k.taken ? 0 : 1;
    test_irq_from(hw.cycles + k.irq_from);
    cpu_interp_step();
    EXPECT_EQ(cpu.irq_take, k.latched);
  }
  // NMI edge seen by the fourth cycle of a page-crossing branch is latched and taken after it.
  SetUp();
  test_poke_prg(0x80FD, {0xD0, 0x10});
  cpu.pc = 0x80FD;
  test_nmi_at(hw.cycles + 3);
  cpu_interp_step();
  EXPECT_EQ(cpu.nmi_take, 1);
  cpu_interp_step();
  EXPECT_EQ(cpu.pc, 0xA000);
}

struct AluCase {
  const char *name;
  uint8_t opcode;  // immediate (or implied) form
  uint8_t a, x, operand, c_in, d;
  uint8_t a_out, x_out;
  const char *flags;  // "NVZC" as 0/1
};

TEST_F(Interp, ResultsAndFlags) {
  const AluCase cases[] = {
      {"ADC plain", 0x69, 0x10, 0, 0x20, 0, 0, 0x30, 0, "0000"},
      {"ADC carry in and out", 0x69, 0xFF, 0, 0x01, 1, 0, 0x01, 0, "0001"},
      {"ADC signed overflow", 0x69, 0x7F, 0, 0x01, 0, 0, 0x80, 0, "1100"},
      {"ADC zero with carry", 0x69, 0x80, 0, 0x80, 0, 0, 0x00, 0, "0111"},
      {"ADC ignores the D flag", 0x69, 0x09, 0, 0x01, 0, 1, 0x0A, 0, "0000"},
      {"SBC no borrow", 0xE9, 0x50, 0, 0x10, 1, 0, 0x40, 0, "0001"},
      {"SBC borrow in", 0xE9, 0x50, 0, 0x10, 0, 0, 0x3F, 0, "0001"},
      {"SBC borrow out", 0xE9, 0x10, 0, 0x20, 1, 0, 0xF0, 0, "1000"},
      {"SBC signed overflow", 0xE9, 0x80, 0, 0x01, 1, 0, 0x7F, 0, "0101"},
      {"SBC ignores the D flag", 0xE9, 0x10, 0, 0x01, 1, 1, 0x0F, 0, "0001"},
      {"SBC $EB is SBC", 0xEB, 0x50, 0, 0x10, 1, 0, 0x40, 0, "0001"},
      {"CMP equal", 0xC9, 0x40, 0, 0x40, 0, 0, 0x40, 0, "0011"},
      {"CMP less", 0xC9, 0x10, 0, 0x40, 1, 0, 0x10, 0, "1000"},
      {"CPX greater", 0xE0, 0, 0x41, 0x40, 0, 0, 0, 0x41, "0001"},
      {"ANC sets C from N", 0x0B, 0xF0, 0, 0x80, 0, 0, 0x80, 0, "1001"},
      {"ALR", 0x4B, 0xFF, 0, 0x03, 0, 0, 0x01, 0, "0001"},
      {"ARR carry into bit 7, C from bit 6", 0x6B, 0xFF, 0, 0xFF, 1, 0, 0xFF, 0, "1001"},
      {"ARR V from bits 6 xor 5", 0x6B, 0xFF, 0, 0x40, 0, 0, 0x20, 0, "0100"},
      {"ANE #$FF with x = $5A", 0x8B, 0x00, 0x5A, 0xFF, 0, 0, 0x5A, 0x5A, "0000"},
      {"LXA #$3C", 0xAB, 0x12, 0x99, 0x3C, 0, 0, 0x3C, 0x3C, "0000"},
      {"SBX", 0xCB, 0xF0, 0x3C, 0x10, 0, 0, 0xF0, 0x20, "0001"},
      {"SBX below zero", 0xCB, 0x0F, 0xFF, 0x10, 1, 0, 0x0F, 0xFF, "1000"},
      {"ORA", 0x09, 0x0F, 0, 0xF0, 0, 0, 0xFF, 0, "1000"},
      {"EOR to zero", 0x49, 0x5A, 0, 0x5A, 0, 0, 0x00, 0, "0010"},
      {"ASL A", 0x0A, 0x81, 0, 0, 0, 0, 0x02, 0, "0001"},
      {"ROR A", 0x6A, 0x01, 0, 0, 1, 0, 0x80, 0, "1001"},
      {"ROL A", 0x2A, 0x80, 0, 0, 0, 0, 0x00, 0, "0011"},
      {"LSR A", 0x4A, 0x01, 0, 0, 0, 0, 0x00, 0, "0011"},
  };
  for (const AluCase &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    test_poke_prg(PC, {k.opcode, k.operand});
    cpu.pc = PC;
    cpu.a = k.a;
    cpu.x = k.x;
    cpu.c = k.c_in;
    cpu.d = k.d;
    cpu_interp_step();
    EXPECT_EQ(cpu.a, k.a_out);
    EXPECT_EQ(cpu.x, k.x_out);
    const std::string got = {char('0' + cpu.n), char('0' + cpu.v), char('0' + cpu.z), char('0' + cpu.c)};
    EXPECT_EQ(got, k.flags);
    EXPECT_EQ(cpu.d, k.d);
  }
}

TEST_F(Interp, ReadModifyWriteResults) {
  struct Case {
    const char *name;
    uint8_t opcode;  // zero-page form on $34
    uint8_t a, m, c_in;
    uint8_t m_out, a_out;
    const char *flags;  // NZC
  } cases[] = {
      {"INC", 0xE6, 0, 0xFF, 0, 0x00, 0, "010"},
      {"DEC", 0xC6, 0, 0x00, 0, 0xFF, 0, "100"},
      {"SLO", 0x07, 0x01, 0x80, 0, 0x00, 0x01, "001"},
      {"RLA", 0x27, 0xFF, 0x40, 1, 0x81, 0x81, "100"},
      {"SRE", 0x47, 0xFF, 0x03, 0, 0x01, 0xFE, "101"},
      {"RRA adds with the rotated-out carry", 0x67, 0x10, 0x03, 0, 0x01, 0x12, "000"},
      {"DCP equal", 0xC7, 0x41, 0x42, 0, 0x41, 0x41, "011"},
      {"ISC", 0xE7, 0x10, 0x0F, 1, 0x10, 0x00, "011"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    test_poke_prg(PC, {k.opcode, 0x34});
    hw.ram[0x34] = k.m;
    cpu.pc = PC;
    cpu.a = k.a;
    cpu.c = k.c_in;
    cpu_interp_step();
    EXPECT_EQ(hw.ram[0x34], k.m_out);
    EXPECT_EQ(cpu.a, k.a_out);
    const std::string got = {char('0' + cpu.n), char('0' + cpu.z), char('0' + cpu.c)};
    EXPECT_EQ(got, k.flags);
  }
}

TEST_F(Interp, LasAndLaxLoadSeveralRegisters) {
  test_poke_prg(PC, {0xBB, 0x00, 0x03, 0xAF, 0x00, 0x03});  // LAS $0300,Y; LAX $0300
  hw.ram[0x305] = 0xF3;
  hw.ram[0x300] = 0x80;
  cpu.pc = PC;
  cpu.y = 5;
  cpu.s = 0x3F;
  cpu_interp_step();
  EXPECT_EQ(cpu.a, 0x33);
  EXPECT_EQ(cpu.x, 0x33);
  EXPECT_EQ(cpu.s, 0x33);
  cpu_interp_step();
  EXPECT_EQ(cpu.a, 0x80);
  EXPECT_EQ(cpu.x, 0x80);
  EXPECT_EQ(cpu.n, 1);
}

TEST_F(Interp, UnstableStores) {
  struct Case {
    const char *name;
    std::vector<uint8_t> code;
    uint8_t a, x, y;
    uint16_t at;
    uint8_t value;
  } cases[] = {
      {"SHA abs,Y", {0x9F, 0x00, 0x12}, 0xFF, 0x00, 0x10, 0x1210, 0x11},
      {"SHA abs,Y with x = $FF", {0x9F, 0x00, 0x12}, 0xFF, 0xFF, 0x10, 0x1210, 0x13},
      {"SHA abs,Y across a page", {0x9F, 0xF0, 0x12}, 0xFF, 0x0A, 0x20, 0x0210, 0x13},
      {"SHX abs,Y", {0x9E, 0x00, 0x12}, 0x00, 0xFF, 0x01, 0x1201, 0x13},
      {"SHY abs,X", {0x9C, 0x00, 0x12}, 0x00, 0x01, 0xFF, 0x1201, 0x13},
      {"SHY abs,X across a page", {0x9C, 0xF0, 0x12}, 0x00, 0x20, 0x0A, 0x0210, 0x02},
      {"TAS abs,Y", {0x9B, 0x00, 0x12}, 0xFF, 0x0F, 0x01, 0x1201, 0x13 & 0xFF},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    for (size_t i = 0; i < k.code.size(); ++i) test_prg[i] = k.code[i];
    cpu.pc = PC;
    cpu.a = k.a;
    cpu.x = k.x;
    cpu.y = k.y;
    auto log = test_step_logged();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3].kind, 'R');  // the dummy read always happens
    EXPECT_EQ(log[4].kind, 'W');
    EXPECT_EQ(log[4].address, k.at);
    EXPECT_EQ(log[4].value, k.value);
  }
  // TAS also sets S = A AND X.
  SetUp();
  test_poke_prg(PC, {0x9B, 0x00, 0x12});
  cpu.pc = PC; cpu.a = 0xF3; cpu.x = 0x3F; cpu.y = 1;
  cpu_interp_step();
  EXPECT_EQ(cpu.s, 0x33);
}

TEST_F(Interp, DmaHaltBeforeTheDummyReadUnmasksTheStoredValue) {
  test_poke_prg(PC, {0x9E, 0xF0, 0x12});  // SHX $12F0,Y
  cpu.pc = PC;
  cpu.x = 0x5A;
  cpu.y = 0x01;
  test_oam_dma_at(hw.cycles + 3);  // halts the CPU before its fourth cycle
  auto log = test_step_logged();
  ASSERT_GT(log.size(), 5u);
  const BusCycle &last = log.back();
  EXPECT_EQ(last.kind, 'W');
  EXPECT_EQ(last.address, 0x12F1);
  EXPECT_EQ(last.value, 0x5A);  // x, not x AND $13
  // Without the halt the value is masked.
  SetUp();
  test_poke_prg(PC, {0x9E, 0xF0, 0x12});
  cpu.pc = PC; cpu.x = 0x5A; cpu.y = 0x01;
  cpu_interp_step();
  EXPECT_EQ(hw.ram[0x2F1], 0x5A & 0x13);
}

TEST_F(Interp, DummyAccessesReachDevices) {
  // LDA $20FF,X with x = 1 reads the PPU port $2000 before $2100.
  test_poke_prg(PC, {0xBD, 0xFF, 0x20});
  cpu.pc = PC;
  cpu.x = 1;
  auto log = test_step_logged();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3].address, 0x2000);
  EXPECT_EQ(log[4].address, 0x2100);
  // STA $0300,X makes the dummy read without page crossing too.
  SetUp();
  test_poke_prg(PC, {0x9D, 0x00, 0x03});
  cpu.pc = PC; cpu.x = 4;
  log = test_step_logged();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3].kind, 'R');
  EXPECT_EQ(log[3].address, 0x0304);
  // INC $2007 writes the port twice: the old value, then the new one.
  SetUp();
  test_poke_prg(PC, {0xEE, 0x07, 0x20});
  cpu.pc = PC;
  log = test_step_logged();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[4].kind, 'W');
  EXPECT_EQ(log[5].kind, 'W');
  EXPECT_EQ(log[4].address, 0x2007);
  EXPECT_EQ(log[5].address, 0x2007);
  EXPECT_EQ(log[5].value, (uint8_t)(log[4].value + 1));
}

TEST_F(Interp, RamReadHookSeesDataOperandsInRamOnly) {
  struct Seen { uint16_t pc, address; uint8_t value; int calls; };
  static Seen seen;
  cyc_cpu_ram_read_policy = [](uint16_t pc, uint16_t address, uint8_t value) -> uint8_t {
    seen = Seen{pc, address, value, seen.calls + 1};
    return 0x77;
  };
  struct Case {
    const char *name;
    std::vector<uint8_t> code;
    int calls;
    uint8_t a_after;
    uint16_t ram_address;  // as the hook receives it
  } cases[] = {
      {"LDA abs in a RAM mirror", {0xAD, 0x34, 0x12}, 1, 0x77, 0x234},
      {"LDA immediate", {0xA9, 0x34}, 0, 0x34, 0},
      {"LDA from ROM", {0xAD, 0x00, 0x90}, 0, 0xEA, 0},
      {"STA", {0x8D, 0x34, 0x12}, 0, 0xC5, 0},
      {"INC (read-modify-write)", {0xEE, 0x34, 0x12}, 0, 0xC5, 0},
      {"NOP zp calls and drops", {0x04, 0x34}, 1, 0xC5, 0x34},
      {"CMP zp", {0xC5, 0x34}, 1, 0xC5, 0x34},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    seen = Seen{};
    for (size_t i = 0; i < k.code.size(); ++i) test_prg[0x10 + i] = k.code[i];
    hw.ram[0x234] = 0x99;
    hw.ram[0x34] = 0x99;
    cpu.pc = 0x8010;
    cpu.a = 0xC5;
    cpu_interp_step();
    EXPECT_EQ(seen.calls, k.calls);
    EXPECT_EQ(cpu.a, k.a_after);
    if (k.calls) {
      EXPECT_EQ(seen.pc, 0x8010);
      EXPECT_EQ(seen.address, k.ram_address);
      EXPECT_EQ(seen.value, 0x99);
    }
  }
}

TEST_F(Interp, InterruptAtFetchDropsTheOpcode) {
  test_poke_prg(PC, {0xE8});  // INX, never executed
  cpu.pc = PC;
  cpu.s = 0xFD;
  cpu.nmi_take = 1;
  cpu_interp_step();
  EXPECT_EQ(cpu.x, 0);
  EXPECT_EQ(cpu.pc, 0xA000);
  EXPECT_EQ(hw.ram[0x1FC], 0x00);  // the pushed return address is the dropped opcode's
  EXPECT_EQ(hw.ram[0x1FD], 0x80);
}

}  // namespace
