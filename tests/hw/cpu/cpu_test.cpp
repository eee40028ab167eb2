// 6502 core: power-on, NMI edge and IRQ level, the interrupt sequence with its late vector choice
// (hijacking), reset and JAM, checked as logs of bus cycles from the recording bus.
#include <gtest/gtest.h>

#include "bus_log.h"
#include "hw/hw.h"

namespace {

BusCycle R(uint16_t a, uint8_t v, uint8_t done = 0) { return BusCycle{'R', a, v, done, 0}; }
BusCycle W(uint16_t a, uint8_t v, uint8_t done = 0) { return BusCycle{'W', a, v, done, 0}; }

#define EXPECT_LOG(actual, ...)                                             \
  do {                                                                      \
    const std::vector<BusCycle> expected_log = {__VA_ARGS__};               \
    EXPECT_EQ(bus_log_text(actual), bus_log_text(expected_log));            \
  } while (0)

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    test_machine_reset();
    test_poke_prg(0xFFFA, {0x00, 0xA0, 0x00, 0x90, 0x00, 0xB0});  // NMI $A000, reset $9000, IRQ/BRK $B000
  }
  void TearDown() override { test_machine_release(); }
  // A running CPU at pc with the stack at $FD and I clear.
  void run_at(uint16_t pc) {
    cpu.pc = pc;
    cpu.s = 0xFD;
    cpu.i = 0;
  }
};

TEST_F(Core, PowerOnRunsSevenCyclesAndFetchesTheResetVector) {
  cpu_power_on();
  EXPECT_EQ(cpu.reset_pending, 1);
  EXPECT_EQ(cpu.power_on_pending, 1);
  const uint64_t before = hw.cycles;
  bus_log_start();
  cpu_power_on_sequence();
  auto log = bus_log_stop();
  EXPECT_LOG(log, BusCycle{'-', 0, 0, 0, 0}, R(0x0000, 0), R(0x0100, 0), R(0x01FF, 0), R(0x01FE, 0),
             R(0xFFFC, 0x00), R(0xFFFD, 0x90, 1));
  EXPECT_EQ(hw.cycles - before, 7u);
  EXPECT_EQ(cpu.pc, 0x9000);
  EXPECT_EQ(cpu.s, 0xFD);
  EXPECT_EQ(cpu.i, 1);
  EXPECT_EQ(cpu.a | cpu.x | cpu.y, 0);
  EXPECT_EQ(cpu.power_on_pending, 0);
  EXPECT_EQ(cpu.reset_pending, 0);
}

TEST_F(Core, NmiInputDetectsRisingEdgesOnly) {
  cpu_nmi_input(1);
  EXPECT_EQ(cpu.nmi_edge, 1);
  cpu.nmi_edge = 0;
  cpu_nmi_input(1);  // still high: no new edge
  EXPECT_EQ(cpu.nmi_edge, 0);
  cpu_nmi_input(0);
  EXPECT_EQ(cpu.nmi_edge, 0);
  cpu_nmi_input(1);
  EXPECT_EQ(cpu.nmi_edge, 1);
  EXPECT_EQ(cpu.nmi_line, 1);
}

TEST_F(Core, StatusBytePacksAndUnpacks) {
  cpu.c = 1; cpu.z = 0; cpu.i = 1; cpu.d = 1; cpu.v = 0; cpu.n = 1;
  EXPECT_EQ(cpu_pack_p(0), 0xAD);
  EXPECT_EQ(cpu_pack_p(1), 0xBD);
  cpu_unpack_p(0x72);  // bits 4 and 5 are dropped
  EXPECT_EQ(cpu.c, 0); EXPECT_EQ(cpu.z, 1); EXPECT_EQ(cpu.i, 0); EXPECT_EQ(cpu.d, 0);
  EXPECT_EQ(cpu.v, 1); EXPECT_EQ(cpu.n, 0);
  EXPECT_EQ(cpu_pack_p(0), 0x62);
}

TEST_F(Core, BrkPushesReturnAddressPlusTwoWithBreakBit) {
  test_poke_prg(0xC000, {0x00, 0x77});
  run_at(0xC000);
  cpu.c = 1;
  auto log = test_step_logged();
  EXPECT_LOG(log, R(0xC000, 0x00), R(0xC001, 0x77), W(0x01FD, 0xC0), W(0x01FC, 0x02), W(0x01FB, 0x31),
             R(0xFFFE, 0x00), R(0xFFFF, 0xB0, 1));
  EXPECT_EQ(cpu.pc, 0xB000);
  EXPECT_EQ(cpu.s, 0xFA);
  EXPECT_EQ(cpu.i, 1);
}

// An NMI edge seen by the poll of the third stack cycle takes the vector over; the B bit already
// pushed stays as it was. One sample later the sequence is not taken over and the NMI waits for
// the first handler instruction.
struct HijackCase {
  const char *name;
  bool brk;            // BRK, else an IRQ sequence
  uint64_t nmi_cycle;  // hw.cycles (relative to the step start) of the NMI sample that rises
  uint16_t vector_read;
  uint8_t pushed_p;
};

TEST_F(Core, NmiHijacksBrkAndIrqUpToTheThirdPush) {
  const HijackCase cases[] = {
      {"brk, edge seen by push 3", true, 4, 0xFFFA, 0x30},
      {"brk, edge one sample late", true, 5, 0xFFFE, 0x30},
      {"irq, edge seen by push 3", false, 4, 0xFFFA, 0x20},
      {"irq, edge in cycle 6", false, 5, 0xFFFE, 0x20},
      {"irq, edge in cycle 7", false, 6, 0xFFFE, 0x20},
  };
  for (const HijackCase &k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    test_poke_prg(0xC000, {0x00, 0x00});
    test_poke_prg(0xB000, {0xEA});  // handlers: NOP
    test_poke_prg(0xA000, {0xEA});
    run_at(0xC000);
    if (!k.brk) cpu.irq_take = 1;  // as latched by the previous instruction's poll
    const uint64_t c0 = hw.cycles;
    test_nmi_at(c0 + k.nmi_cycle);
    auto log = test_step_logged();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[4].value, k.pushed_p);
    EXPECT_EQ(log[5].address, k.vector_read);
    EXPECT_EQ(cpu.nmi_take, 0);
    EXPECT_EQ(cpu.irq_take, 0);
    if (k.vector_read == 0xFFFE) {
      // Not lost: the handler's first instruction runs, then the NMI is taken.
      EXPECT_EQ(cpu.nmi_edge, 1);
      EXPECT_EQ(cpu.pc, 0xB000);
      cpu_interp_step();
      EXPECT_EQ(cpu.pc, 0xB001);
      cpu_interp_step();
      EXPECT_EQ(cpu.pc, 0xA000);
    } else {
      EXPECT_EQ(cpu.nmi_edge, 0);
      EXPECT_EQ(cpu.pc, 0xA000);
    }
  }
}

TEST_F(Core, IrqIsALevelGatedByTheIFlag) {
  test_poke_prg(0xC000, {0xEA, 0xEA, 0xEA});
  run_at(0xC000);
  cpu.i = 1;
  test_irq_from(0);
  cpu_interp_step();
  EXPECT_EQ(cpu.irq_take, 0);
  cpu_interp_step();
  EXPECT_EQ(cpu.pc, 0xC002);  // masked: no interrupt
  cpu.i = 0;
  cpu_interp_step();
  EXPECT_EQ(cpu.irq_take, 1);
  test_irq_from(~0ull);  // the line drops before the fetch; the latch was already made
  auto log = test_step_logged();
  EXPECT_LOG(log, R(0xC003, 0xEA), R(0xC003, 0xEA), W(0x01FD, 0xC0), W(0x01FC, 0x03), W(0x01FB, 0x20),
             R(0xFFFE, 0x00), R(0xFFFF, 0xB0, 1));
  EXPECT_EQ(cpu.pc, 0xB000);
  EXPECT_EQ(cpu.i, 1);
  // A line that drops before the poll is not taken.
  run_at(0xC000);
  cpu_interp_step();
  EXPECT_EQ(cpu.irq_take, 0);
}

TEST_F(Core, ResetReadsTheStackAndKeepsRegisters) {
  test_poke_prg(0xC000, {0xEA});
  run_at(0xC000);
  cpu.a = 0x11; cpu.x = 0x22; cpu.y = 0x33; cpu.c = 1; cpu.d = 1;
  hw.ram[0x1FD] = 0x44;
  cpu.reset_pending = 1;
  auto log = test_step_logged();
  EXPECT_LOG(log, R(0xC000, 0xEA), R(0xC000, 0xEA), R(0x01FD, 0x44), R(0x01FC, 0), R(0x01FB, 0),
             R(0xFFFC, 0x00), R(0xFFFD, 0x90, 1));
  EXPECT_EQ(cpu.pc, 0x9000);
  EXPECT_EQ(cpu.s, 0xFA);
  EXPECT_EQ(cpu.a, 0x11); EXPECT_EQ(cpu.x, 0x22); EXPECT_EQ(cpu.y, 0x33);
  EXPECT_EQ(cpu.c, 1); EXPECT_EQ(cpu.d, 1); EXPECT_EQ(cpu.i, 1);
  EXPECT_EQ(cpu.reset_pending, 0);
}

// The reset line reaches the sound unit too: the channels fall silent, the frame IRQ flag clears,
// the frame counter restarts in its mode as after power-on (the first frame IRQ comes as long after
// the reset as after power-on), the triangle restarts its waveform, the DMC level keeps bit 0.
TEST_F(Core, ResetRestartsTheApuAsPowerOnDoes) {
  test_poke_prg(0x9000, {0x4C, 0x00, 0x90});  // JMP $9000
  const auto cycles_to_frame_irq = [] {
    const uint64_t c0 = hw.cycles;
    while (!apu.frame_irq && hw.cycles - c0 < 40000) cpu_interp_step();
    return hw.cycles - c0;
  };
  cpu_power_on();
  cpu_power_on_sequence();
  const uint64_t after_power_on = cycles_to_frame_irq();
  EXPECT_GT(after_power_on, 29000u);
  EXPECT_LT(after_power_on, 30000u);

  for (const uint8_t mode : {0x00, 0x40, 0x80, 0xC0}) {
    SCOPED_TRACE(testing::Message() << "$4017 = " << std::hex << int(mode));
    apu_write(0x4017, mode);
    for (int i = 0; i < 10; i++) cpu_interp_step();
    apu_write(0x4015, 0x1F);
    apu_write(0x4003, 0x08);
    apu_write(0x400B, 0x08);
    apu.frame_irq = 1;
    apu.tri_step = 9;
    apu.dmc_level = 0x55;
    for (int i = 0; i < 10; i++) cpu_interp_step();
    ASSERT_NE(apu.len[0].counter, 0);
    cpu.reset_pending = 1;
    cpu_interp_step();  // the reset sequence
    EXPECT_EQ(cpu.pc, 0x9000);
    for (const ApuLength &l : apu.len) EXPECT_EQ(l.enabled | l.counter, 0);
    EXPECT_EQ(apu.dmc_enable, 0);
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_EQ(apu.five_step, mode >> 7);
    EXPECT_EQ(apu.irq_inhibit, mode >> 6 & 1);
    EXPECT_EQ(apu.tri_step, 0);
    EXPECT_EQ(apu.dmc_level, 1);
    if (mode == 0x00) {
      EXPECT_EQ(cycles_to_frame_irq(), after_power_on);
    }
  }
}

TEST_F(Core, NmiNeverTakesOverAResetAndStaysPending) {
  test_poke_prg(0x9000, {0xEA});
  run_at(0xC000);
  cpu.reset_pending = 1;
  const uint64_t c0 = hw.cycles;
  test_nmi_at(c0 + 3);
  auto log = test_step_logged();
  EXPECT_EQ(log[5].address, 0xFFFC);
  EXPECT_EQ(cpu.pc, 0x9000);
  EXPECT_EQ(cpu.nmi_edge, 1);
  cpu_interp_step();  // the first instruction of the reset handler polls the pending edge
  EXPECT_EQ(cpu.nmi_take, 1);
  cpu_interp_step();
  EXPECT_EQ(cpu.pc, 0xA000);
}

TEST_F(Core, JamReadsFourTimesThenOnlySpendsCycles) {
  test_poke_prg(0xC000, {0x02});
  run_at(0xC000);
  auto log = test_step_logged();
  EXPECT_LOG(log, R(0xC000, 0x02), R(0xC001, 0xEA), R(0xFFFF, 0xB0), R(0xFFFE, 0x00), R(0xFFFE, 0x00));
  EXPECT_EQ(cpu.jammed, 1);
  EXPECT_EQ(cpu.pc, 0xC000);
  test_irq_from(0);
  cpu.nmi_edge = 1;
  bus_log_start();
  cpu_jam_cycle();
  cpu_jam_cycle();
  log = bus_log_stop();
  EXPECT_LOG(log, R(0xFFFF, 0xB0), R(0xFFFF, 0xB0));
  EXPECT_EQ(cpu.pc, 0xC000);
  EXPECT_EQ(cpu.nmi_take | cpu.irq_take, 0);
  cpu_power_on();
  EXPECT_EQ(cpu.jammed, 0);
}

TEST_F(Core, EveryJamOpcodeJams) {
  for (uint8_t op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
    SetUp();
    test_poke_prg(0xC000, {op});
    run_at(0xC000);
    EXPECT_EQ(test_step_logged().size(), 5u) << std::hex << int(op);
    EXPECT_EQ(cpu.jammed, 1) << std::hex << int(op);
  }
}

}  // namespace
