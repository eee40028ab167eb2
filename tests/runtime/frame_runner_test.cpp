// Frame runner with the empty generated program: everything runs on the interpreter, cycles are
// classified by where instructions start, frames end at scanline 241 with the observer called on
// the way, isolated runs stop for the right reason. Also the session layer without any extras.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "native/run_support.h"

namespace {

int observer_calls;
void count_observer() { observer_calls++; }

// A second cartridge for the cycle classes: an RTS in work RAM at $6000, an RTI fetched from open
// bus at $4040 (the JMP's high operand byte $40 is still on the bus), then a JAM at $C020.
std::string classes_cart() {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t code[] = {0x78, 0xA2, 0xFF, 0x9A,              // SEI, LDX #$FF, TXS
                          0xA9, 0x60, 0x8D, 0x00, 0x60,        // LDA #$60, STA $6000
                          0x20, 0x00, 0x60,                    // JSR $6000
                          0xA9, 0xC0, 0x48, 0xA9, 0x20, 0x48,  // push $C020
                          0x08, 0x4C, 0x40, 0x40};             // PHP, JMP $4040
  std::memcpy(&prg[0], code, sizeof code);
  prg[0x20] = 0x02;  // JAM
  return test_cart_ram_image(prg);
}

TEST(FrameRunner, EmptyProgramTranslatesNothing) {
  EXPECT_EQ(cyc_native_program_name, nullptr);
  EXPECT_EQ(cyc_native_display_name, nullptr);
  EXPECT_EQ(cyc_native_hook_site_count, 0u);
  EXPECT_EQ(cyc_native_ram_view_count, 0u);
  EXPECT_EQ(cyc_native_hook_sites, nullptr);
  EXPECT_EQ(cyc_native_ram_views, nullptr);
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (uint32_t a = 0; a < 0x10000; a++) ASSERT_FALSE(cyc_native_has((uint16_t)a)) << a;
  cyc_run_frame();
  cpu.pc = 0xC02C;  // not even a direct call runs anything
  uint64_t before = cyc_cycle_count();
  cyc_native_run();
  EXPECT_EQ(cyc_cycle_count(), before);
}

TEST(FrameRunner, EveryInterpretedCycleIsClassified) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (int f = 0; f < 20; f++) cyc_run_frame();
  EXPECT_EQ(cyc_run_native_cycles, 0u);
  EXPECT_GT(cyc_run_interp_rom_cycles, cyc_run_interp_ram_cycles);
  EXPECT_GT(cyc_run_interp_ram_cycles, 0u);  // the $0300 routine
  EXPECT_EQ(cyc_run_interp_other_cycles, 0u);
  EXPECT_EQ(cyc_run_interp_prg_ram_cycles, 0u);
  // Only the seven power-on cycles belong to no instruction.
  EXPECT_EQ(cyc_run_interp_rom_cycles + cyc_run_interp_ram_cycles + 7, cyc_cycle_count());
  EXPECT_EQ(cyc_ring_frame, 20u);
}

TEST(FrameRunner, WorkRamOpenBusAndJammedCpu) {
  ASSERT_TRUE(run_load_and_power_on(classes_cart()));
  std::vector<uint32_t> miss(cyc_run_miss_slots()), ram_miss(65536);
  std::vector<uint8_t> opcodes(65536 * 32);
  cyc_run_miss = miss.data();
  cyc_run_ram_miss = ram_miss.data();
  cyc_run_ram_opcodes = opcodes.data();
  cyc_run_frame();
  cyc_run_frame();
  cyc_run_miss = nullptr;
  cyc_run_ram_miss = nullptr;
  cyc_run_ram_opcodes = nullptr;

  EXPECT_EQ(cyc_run_interp_prg_ram_cycles, 6u) << "RTS at $6000";
  EXPECT_EQ(cyc_run_interp_other_cycles, 6u) << "RTI at $4040";
  EXPECT_EQ(cyc_run_interp_ram_cycles, 0u);
  EXPECT_TRUE(cpu.jammed);
  EXPECT_EQ(cpu.pc, 0xC020);
  // The jammed CPU kept time running; its cycles belong to no instruction.
  EXPECT_LT(cyc_run_interp_rom_cycles + 12 + 7, cyc_cycle_count());

  EXPECT_EQ(ram_miss[0x6000], 1u);
  EXPECT_EQ(ram_miss[0x4040], 0u);  // $2000-$5FFF: no counters at all
  EXPECT_EQ(opcodes[0x6000 * 32 + 0x60 / 8], 1u << (0x60 & 7));
  EXPECT_EQ(miss[cyc_run_miss_index(0xC000)], 1u);
  EXPECT_EQ(miss[cyc_run_miss_index(0xC020)], 1u);  // the JAM itself, once

  hw_frame_done = 0;
  EXPECT_EQ(cyc_run_isolated(0x1234, cpu.s), 3) << "jammed at entry and not at the target";
  EXPECT_EQ(cyc_run_isolated(0xC020, cpu.s), 0) << "already at the target";
}

TEST(FrameRunner, IsolatedRunsStopForTheirReason) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (int f = 0; f < 3; f++) cyc_run_frame();
  ASSERT_TRUE(hw_frame_done);
  uint64_t before = cyc_cycle_count();
  EXPECT_EQ(cyc_run_isolated(0xFFF0, cpu.s), 1) << "frame already done";
  EXPECT_EQ(cyc_cycle_count(), before);

  hw_frame_done = 0;
  ASSERT_EQ(cyc_run_isolated(0xC02C, 0xFF), 0);  // the main loop's top
  before = cyc_cycle_count();
  EXPECT_EQ(cyc_run_isolated(0xC800, 0xFD), 2) << "already above the routine's stack";
  EXPECT_EQ(cyc_cycle_count(), before);
  // A subroutine call the way the mod interface makes it: return address $5FFE pushed, then run
  // until the CPU stands at $5FFF with the caller's stack.
  auto call_sub = [] {
    hw.ram[0x1FF] = 0x5F;
    hw.ram[0x1FE] = 0xFE;
    cpu.s = 0xFD;
    cpu.pc = 0xC800;
  };
  call_sub();
  EXPECT_EQ(cyc_run_isolated(0x5FFF, 0xFF), 0);
  EXPECT_EQ(hw.ram[0x12], hw.ram[0x0200]);  // the subroutine ran
  call_sub();
  before = cyc_cycle_count();
  EXPECT_EQ(cyc_run_isolated(0xFFF0, 0xFD), 2) << "the RTS moved the stack above s";
  EXPECT_GT(cyc_cycle_count(), before);
  EXPECT_EQ(cpu.s, 0xFF);
  before = cyc_cycle_count();
  EXPECT_EQ(cyc_run_isolated(cpu.pc, cpu.s), 0);
  EXPECT_EQ(cyc_cycle_count(), before);
}

TEST(FrameRunner, ObserverRunsOnceAndTheFrameStillEndsAt241) {
  for (int line : {100, 241, 0}) {
    ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
    cyc_run_frame();  // the first frame starts mid-picture after power-on
    observer_calls = 0;
    cyc_run_observer = count_observer;
    hw_observe_line = line;
    for (int f = 0; f < 5; f++) {
      cyc_run_frame();
      EXPECT_EQ(ppu.scanline, 241) << "line " << line;
      EXPECT_TRUE(hw_frame_end_hit);
      EXPECT_FALSE(hw_observe_hit);
    }
    hw_observe_line = -1;
    cyc_run_observer = nullptr;
    EXPECT_EQ(observer_calls, 5) << "line " << line;
  }
}

TEST(FrameRunner, IsolatedCycleBudgetEndsTheFrame) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_frame();
  uint32_t frame = cyc_ring_frame;
  hw_isolated = 1;
  hw_isolated_cycles = 0;
  hw_isolated_budget = 500;
  cyc_run_frame();
  hw_isolated = 0;
  EXPECT_GT(hw_isolated_cycles, 500u);
  EXPECT_LT(hw_isolated_cycles, 520u) << "ended at the first instruction boundary after the budget";
  EXPECT_FALSE(hw_frame_end_hit);
  EXPECT_EQ(cyc_ring_frame, frame + 1);
}

TEST(FrameRunner, MissIndexDecodesIntoTheCpuWindow) {
  const uint32_t indexes[] = {0, 0x7FFF, 0x8000, 0x12345, 0xFFFFFFFFu, 0x00FFF000u};
  for (uint32_t index : indexes) {
    uint32_t bank;
    uint16_t address;
    cyc_run_miss_decode(index, &bank, &address);
    EXPECT_GE(address, 0x8000) << index;
    EXPECT_EQ(bank, index >> 15);
    EXPECT_EQ(address & 0xFFF, index & 0xFFF);
  }
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (uint32_t a = 0x8000; a < 0x10000; a += 0x111) {
    uint32_t bank;
    uint16_t address;
    cyc_run_miss_decode(cyc_run_miss_index((uint16_t)a), &bank, &address);
    EXPECT_EQ(address, a);
    EXPECT_EQ(bank, hw_prg_bank4((uint16_t)a));
  }
}

TEST(FrameRunner, MissTableCoversEveryBankASlotCanMap) {
  // UxROM with 48 KB of PRG: the ROM buffer is 64 KB, and every bank a slot maps must own counters.
  std::string prg(3 * 16384, '\xFF');
  std::string image = test_cart_image(prg);
  image[6] = 0x21;  // mapper 2, vertical
  ASSERT_TRUE(run_load_and_power_on(image));
  for (uint8_t bank = 0; bank < 16; bank++) {
    hw_cart_cpu_write(0x8000, bank);
    for (uint16_t a : {0x8000, 0xBFFF, 0xC000, 0xFFFF}) {
      if (!hw_prg_is_rom(a)) continue;
      EXPECT_LT(cyc_run_miss_index(a), cyc_run_miss_slots()) << "bank " << int(bank) << " at " << a;
    }
  }
}

TEST(FrameRunner, CpuStateSnapshot) {
  cpu = {};
  cpu.pc = 0xBEEF;
  cpu.a = 1, cpu.x = 2, cpu.y = 3, cpu.s = 4;
  cpu.n = cpu.v = cpu.d = cpu.i = cpu.z = cpu.c = 1;
  cpu.nmi_take = 1;
  CycCpuState st;
  cyc_cpu_state(&st);
  EXPECT_EQ(st.pc, 0xBEEF);
  EXPECT_EQ(st.a + st.x + st.y + st.s, 10);
  EXPECT_EQ(st.p, 0xCF);  // bits 4 and 5 stay clear
  EXPECT_EQ(st.nmi_take, 1);
  EXPECT_EQ(st.irq_take, 0);
}

// ---- The session layer when the program has no game extras (the runtime's default table)

TEST(SessionWithoutExtras, EverythingIsANoOp) {
  EXPECT_EQ(cyc_host_extras(), nullptr);
  EXPECT_EQ(cyc_session_extras(), nullptr);
  const char *args[] = {"prog", "--mission", "3", "-x"};
  char **argv = const_cast<char **>(args);
  for (int i = 1; i < 4; i++) {
    int index = i;
    bool needs = true;
    EXPECT_FALSE(cyc_session_take_option(4, argv, &index, &needs)) << args[i];
    EXPECT_FALSE(needs);
    EXPECT_EQ(index, i);
  }
  char buf[64] = {};
  FILE *f = fmemopen(buf, sizeof buf, "w");
  ASSERT_NE(f, nullptr);
  cyc_session_print_options(f);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  EXPECT_TRUE(cyc_session_start());
  EXPECT_EQ(cyc_session_audio_rate(48000), 48000u);
  EXPECT_EQ(cyc_session_audio_rate(0), 0u);
  int16_t samples[4] = {1, 2, 3, 4};
  cyc_session_audio_mix(samples, 4);
  EXPECT_EQ(samples[3], 4);
  cyc_session_frame_begin();
  cyc_session_frame_end();
  cyc_session_event("x", 1);
  cyc_session_state_loaded();
  EXPECT_FALSE(cyc_session_mods_enabled());
  EXPECT_EQ(cyc_session_mods_provider(), nullptr);
  char message[512] = "untouched";
  EXPECT_TRUE(cyc_session_mods_init(nullptr, message, sizeof message));
  EXPECT_TRUE(cyc_session_mods_start("image.nes", message, sizeof message));
  EXPECT_STREQ(message, "untouched");
}

TEST(SessionWithoutExtras, SeatsKeepTheirLogicalInput) {
  const uint8_t four[] = {0x11, 0x22, 0x33, 0x44, 0x55};
  cyc_session_logical_input(four, 5);
  EXPECT_EQ(nes_input_seat(4), 0x44);
  const uint8_t pads[] = {0x80, 0x01};
  cyc_session_input(pads);
  EXPECT_EQ(nes_input_seat(1), 0x80);
  EXPECT_EQ(nes_input_seat(2), 0x01);
  EXPECT_EQ(nes_input_seat(3), 0x33);
  EXPECT_EQ(nes_input_seat(4), 0x44);
  EXPECT_EQ(nes_input_seat(0), 0);
  EXPECT_EQ(nes_input_seat(5), 0);
  cyc_session_logical_input(four, 2);
  EXPECT_EQ(nes_input_seat(3), 0);
  cyc_session_logical_input(nullptr, 4);
  EXPECT_EQ(nes_input_seat(1), 0);
}

}  // namespace
