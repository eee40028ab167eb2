// Isolated calls into the test cartridge's routines: the four outcomes, the machine exactly as it
// was after a scope, commits that keep only RAM stores, the return hook, and the memory, PRG and
// CHR access plug-ins use. Runs on the interpreter (the empty generated program).
#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "native/run_support.h"

namespace {

// Powered on, through the reset code's two VBlank waits, into the main loop.
void boot(const std::string &image = test_cart_image()) {
  ASSERT_TRUE(run_load_and_power_on(image));
  for (int f = 0; f < 4; f++) cyc_run_frame();
  // Some tests set a very small budget, one of them 0. Setting it here gives each test that boots
  // a roomy limit to start from.
  cyc_mod_set_call_budget(2000000);
}

// Take a fresh copy before each call, because cyc_mod_call writes the routine's final registers,
// PC included, back into the struct it is given.
CycModRegs machine_regs() {
  CycModRegs r{};
  cyc_mod_regs(&r);
  return r;
}

struct CallCase {
  const char *name;
  uint16_t address;
  uint8_t jam_at_0400;  // put a JAM opcode at $0400 first
  bool returns;
  const char *why;  // the failure's word in the message
  uint32_t outcome;
};
// GoogleTest finds this by the argument's type and prints the case name in failures instead of the
// raw bytes of the struct.
void PrintTo(const CallCase &c, std::ostream *os) { *os << c.name; }

class ModCall : public testing::TestWithParam<CallCase> {};

// Every outcome leaves the machine as the scope found it.
TEST_P(ModCall, OutcomeAndMachineRestored) {
  const CallCase &c = GetParam();
  boot();
  // Taken before the scope opens and before the poke at $0400, so the comparison at the end also
  // proves that the poke was undone.
  const uint64_t machine = run_machine_hash();
  const uint64_t fails_before = cyc_ring_kind_total(RING_MOD_FAIL);
  CycModStats before{}, after{};
  cyc_mod_stats(&before);
  // Keeps the endless loop case short. It is still ample for the subroutine that returns.
  cyc_mod_set_call_budget(20000);
  ASSERT_TRUE(cyc_mod_isolate_begin());
  EXPECT_TRUE(cyc_mod_isolated());
  if (c.jam_at_0400) {
    ASSERT_TRUE(cyc_mod_poke(0x0400, 0x02));
  }
  CycModRegs regs = machine_regs();
  // Saved apart because the call overwrites regs.
  const uint8_t s = regs.s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cyc_mod_call(c.address, &regs), c.returns);
  const std::string err = testing::internal::GetCapturedStderr();
  if (c.returns) {
    // PC holds this fixed address after a completed call, not one inside the routine; the commit
    // test below sees the same value.
    EXPECT_EQ(regs.pc, 0x5FFF);
    EXPECT_EQ(regs.s, s) << "S back where the caller had it";
    EXPECT_EQ(regs.a, hw.ram[0x200]) << "LDA $0200 ran";
    // RAM must be read before the scope ends, since the end takes the store back.
    EXPECT_EQ(hw.ram[0x12], hw.ram[0x200]) << "STA $12 ran inside the scope";
    EXPECT_EQ(err, "");
  } else {
    char want[128];
    // The expected text stops after the word "after", so the figure that follows in the message is
    // not checked.
    std::snprintf(want, sizeof want, "[cyc mod] isolated call to $%04X did not return (%s after ", c.address, c.why);
    EXPECT_NE(err.find(want), std::string::npos) << err;
  }
  cyc_mod_isolate_end();
  EXPECT_FALSE(cyc_mod_isolated());
  EXPECT_EQ(run_machine_hash(), machine) << "the scope's end puts the machine back";
  cyc_mod_stats(&after);
  // The counters keep running from test to test, so only differences are compared.
  EXPECT_EQ(after.scopes - before.scopes, 1u);
  EXPECT_EQ(after.calls - before.calls, 1u);
  EXPECT_EQ(after.call_failures - before.call_failures, c.returns ? 0u : 1u);
  EXPECT_EQ(cyc_ring_kind_total(RING_MOD_FAIL) - fails_before, c.returns ? 0u : 1u) << "mod.fail pushed through the muted ring";
}

// In the stack case PLA pulls one byte and RTI three, while an RTS would pull two, so S ends above
// the level at which the call started. The JAM case relies on the test poking the opcode at $0400
// first.
const CallCase CALLS[] = {
    {"subroutine returns", 0xC800, 0, true, "", 0},
    {"endless main loop", 0xC02C, 0, false, "budget", 1},
    {"PLA RTI returns past its caller", 0xC40C, 0, false, "stack", 2},
    {"JAM in RAM", 0x0400, 1, false, "jam", 3},
};
INSTANTIATE_TEST_SUITE_P(Outcomes, ModCall, testing::ValuesIn(CALLS), NameOfCase());

TEST(ModCalls, BudgetZeroIsOneCycle) {
  boot();
  CycModStats before{}, after{};
  cyc_mod_stats(&before);
  cyc_mod_set_call_budget(0);
  ASSERT_TRUE(cyc_mod_isolate_begin());
  CycModRegs regs = machine_regs();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call(0xC800, &regs));
  // The text itself is not wanted here, but the capture has to be closed before another one can
  // start.
  testing::internal::GetCapturedStderr();
  cyc_mod_isolate_end();
  cyc_mod_stats(&after);
  // An absolute LDA takes four cycles. The call stops between instructions, so it can overrun its
  // budget by the rest of the one in progress.
  EXPECT_EQ(after.call_cycles - before.call_cycles, 4u) << "the first instruction (LDA abs) ends past the budget";
}

TEST(ModCalls, ScopesRefuseMisuse) {
  boot();
  CycModRegs regs = machine_regs();
  // One capture spans all the refusals, and the messages are looked up together after the scope
  // has ended.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call(0xC800, &regs));
  ASSERT_TRUE(cyc_mod_isolate_begin());
  // The refused begin opens nothing, so it gets no matching end.
  EXPECT_FALSE(cyc_mod_isolate_begin());
  EXPECT_FALSE(cyc_mod_call_commit(0xC800, &regs));
  EXPECT_FALSE(cyc_mod_chr_poke(0x0000, 1)) << "CHR only outside a scope";
  size_t size = 0;
  EXPECT_EQ(cyc_mod_prg_data_rw(&size), nullptr);
  cyc_mod_isolate_end();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[cyc mod] cyc_mod_call($C800) outside cyc_mod_isolate_begin/end\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[cyc mod] isolated scopes do not nest\n"), std::string::npos);
  EXPECT_NE(err.find("[cyc mod] cyc_mod_call_commit($C800) inside an isolated scope\n"), std::string::npos);
}

// A routine poked into RAM: LDA #$5A; STA $0300; LDX #$07; RTS. Committed, only $0300 and A, X
// and the flags change; the PPU, APU, clock and every other byte stay as they were.
TEST(ModCalls, CommitKeepsOnlyRamStores) {
  boot();
  const uint8_t routine[] = {0xA9, 0x5A, 0x8D, 0x00, 0x03, 0xA2, 0x07, 0x60};
  // These pokes are made outside any scope and stay in RAM. The hash below is taken after them, so
  // the routine is part of the state compared.
  for (uint32_t k = 0; k < sizeof routine; k++) ASSERT_TRUE(cyc_mod_poke((uint16_t)(0x0400 + k), routine[k]));
  const CycModRegs machine = machine_regs();
  const uint8_t old_0300 = hw.ram[0x300];
  const uint64_t hash = run_machine_hash();
  CycModRegs regs = machine;
  ASSERT_TRUE(cyc_mod_call_commit(0x0400, &regs));
  EXPECT_EQ(hw.ram[0x300], 0x5A);
  EXPECT_EQ(cpu.a, 0x5A);
  EXPECT_EQ(cpu.x, 0x07);
  EXPECT_EQ(cpu.s, machine.s) << "S and PC stay the machine's";
  EXPECT_EQ(cpu.pc, machine.pc);
  EXPECT_EQ(regs.a, 0x5A);
  // The caller's copy shows where the routine ended, while the machine's own PC, checked above,
  // did not move.
  EXPECT_EQ(regs.pc, 0x5FFF);
  EXPECT_FALSE(cyc_mod_isolated());
  // Put back what the commit changed: the rest must be exactly the machine before it.
  hw.ram[0x300] = old_0300;
  cyc_mod_set_regs(&machine);
  EXPECT_EQ(run_machine_hash(), hash);
}

TEST(ModCalls, CommitOfDeviceStoresIsRefused) {
  boot();
  // The RAM store comes before the device store, so the routine has already written $0300 when it
  // reaches $2000. That makes the unchanged hash a real test of dropping everything.
  const uint8_t routine[] = {0xA9, 0x5A, 0x8D, 0x00, 0x03, 0x8D, 0x00, 0x20, 0x60};  // ... STA $2000; RTS
  for (uint32_t k = 0; k < sizeof routine; k++) ASSERT_TRUE(cyc_mod_poke((uint16_t)(0x0400 + k), routine[k]));
  const uint64_t hash = run_machine_hash();
  CycModRegs regs = machine_regs();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call_commit(0x0400, &regs));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[cyc mod] committed call to $0400 stored to 1 device register(s); not committed\n"), std::string::npos)
      << err;
  EXPECT_EQ(run_machine_hash(), hash) << "nothing committed, not even the RAM store";
  EXPECT_FALSE(cyc_mod_isolated());
}

unsigned returns_seen;
void count_return() { returns_seen++; }

TEST(ModCalls, ReturnHookInsideAndOutsideScopes) {
  boot();
  cyc_mod_set_return_hook(count_return);
  returns_seen = 0;
  cyc_run_frame();
  EXPECT_GT(returns_seen, 100u) << "every RTS of the game";
  returns_seen = 0;
  ASSERT_TRUE(cyc_mod_isolate_begin());
  CycModRegs regs = machine_regs();
  EXPECT_TRUE(cyc_mod_call(0xC800, &regs));
  EXPECT_EQ(returns_seen, 0u) << "not inside a scope without hooks allowed";
  cyc_mod_allow_isolated_hooks(true);
  // The first call left its final registers in regs, so they are read again from the machine.
  regs = machine_regs();
  EXPECT_TRUE(cyc_mod_call(0xC800, &regs));
  EXPECT_EQ(returns_seen, 1u);
  cyc_mod_isolate_end();
  cyc_mod_set_return_hook(nullptr);
  // The hook works through this observer pointer. Clearing it keeps the count out of later tests.
  EXPECT_EQ(cyc_cpu_rts_observer, nullptr);
}

TEST(ModCalls, MemoryPrgAndChrAccess) {
  boot(test_cart_ram_image(test_cart_prg()));
  // The 2 KB of RAM repeats every $800 bytes up to $1FFF, so $0805 and $1805 both reach $0005.
  EXPECT_TRUE(cyc_mod_poke(0x0805, 0x42)) << "a mirror of $0005";
  EXPECT_EQ(hw.ram[0x005], 0x42);
  EXPECT_EQ(cyc_mod_peek(0x1805), 0x42);
  EXPECT_TRUE(cyc_mod_poke(0x6001, 0x77)) << "work RAM";
  uint8_t v = 0;
  EXPECT_TRUE(cyc_mod_peek_ok(0x6001, &v));
  EXPECT_EQ(v, 0x77);
  EXPECT_FALSE(cyc_mod_poke(0x2000, 1));
  EXPECT_FALSE(cyc_mod_poke(0x8000, 1));
  EXPECT_FALSE(cyc_mod_peek_ok(0x2002, &v)) << "no register reads";

  EXPECT_TRUE(cyc_mod_chr_poke(0x0010, 0x99)) << "CHR RAM";
  EXPECT_EQ(hw_cart.chr_mem[hw_cart.chr_off[0] | 0x10], 0x99);
  // The pattern tables end at $1FFF, so $2000 is the first address refused.
  EXPECT_FALSE(cyc_mod_chr_poke(0x2000, 1));

  const std::string prg = test_cart_prg();
  // The payload is the PRG followed by the CHR and must have exactly their combined size; one byte
  // less is refused.
  std::string payload = prg + std::string(hw_cart.chr_size, '\x11');
  EXPECT_FALSE(cyc_mod_apply_cart_payload(reinterpret_cast<const uint8_t *>(payload.data()), payload.size() - 1));
  // Cleared first so that the next check shows what this one call does to the flag.
  hw_prg_modified = 0;
  EXPECT_TRUE(cyc_mod_apply_cart_payload(reinterpret_cast<const uint8_t *>(payload.data()), payload.size()));
  EXPECT_EQ(hw_prg_modified, 0) << "the same PRG is not a change";
  // The CHR bytes were replaced although the flag stayed 0: only a difference in PRG raises it.
  EXPECT_EQ(hw_cart.chr_mem[0x10], 0x11);
  payload[0] ^= 1;
  EXPECT_TRUE(cyc_mod_apply_cart_payload(reinterpret_cast<const uint8_t *>(payload.data()), payload.size()));
  EXPECT_EQ(hw_prg_modified, 1);

  hw_prg_modified = 0;
  size_t size = 0;
  // Asking for the writable pointer sets the flag at once, before a single byte is written.
  uint8_t *rw = cyc_mod_prg_data_rw(&size);
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(size, prg.size());
  EXPECT_EQ(hw_prg_modified, 1) << "generated code stops once PRG may change";
  hw_prg_modified = 0;

  // This cartridge has CHR ROM and no work RAM, so the same two pokes that succeeded above must
  // now fail.
  boot(test_cart_chr_rom_image());
  EXPECT_FALSE(cyc_mod_chr_poke(0x0010, 0x99)) << "CHR ROM is not writable";
  EXPECT_FALSE(cyc_mod_poke(0x6001, 0x77)) << "no work RAM";
}

}  // namespace
