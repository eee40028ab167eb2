// Generated code against the interpreter: a hand-written generated program for a small test
// cartridge must give the same machine, cycle for cycle, as the interpreter alone, and the frame
// runner must keep chunks out wherever the contract says so.
#include <gtest/gtest.h>
#include <vector>
#include "native/run_support.h"

extern unsigned gen_test_interrupts_in_chunk;
extern unsigned gen_test_frame_stops_in_chunk;

namespace {

constexpr int FRAMES = 40;

struct CartRun {
  std::vector<uint64_t> hashes;
  BusLog log;
  uint64_t native_cycles = 0, total_cycles = 0, interp_rom_cycles = 0, interp_ram_cycles = 0;
  uint8_t nmi_count = 0, ram_routine_count = 0, mirror_count = 0;
};

enum class Mode { native, interp_only, prg_modified };

CartRun run_test_cart(Mode mode) {
  CartRun r;
  EXPECT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_native = mode == Mode::interp_only ? 0 : 1;
  if (mode == Mode::prg_modified) hw_prg_modified = 1;
  bus_log_start(&r.log);
  r.hashes = run_frames_hashed(FRAMES);
  bus_log_stop();
  r.native_cycles = cyc_run_native_cycles;
  r.total_cycles = cyc_cycle_count();
  r.interp_rom_cycles = cyc_run_interp_rom_cycles;
  r.interp_ram_cycles = cyc_run_interp_ram_cycles;
  r.nmi_count = hw.ram[0x10];
  r.ram_routine_count = hw.ram[0x13];
  r.mirror_count = hw.ram[0x14];
  cyc_run_native = 1;
  hw_prg_modified = 0;
  return r;
}

void expect_same_machine(const CartRun &a, const CartRun &b) {
  ASSERT_EQ(a.hashes.size(), b.hashes.size());
  for (size_t f = 0; f < a.hashes.size(); f++) EXPECT_EQ(a.hashes[f], b.hashes[f]) << "frame " << f;
  long diff = bus_log_first_difference(a.log, b.log);
  EXPECT_EQ(diff, -1) << "bus logs differ at cycle index " << diff;
  if (diff >= 0)
    for (long i = diff > 8 ? diff - 8 : 0; i < diff + 4 && i < (long)a.log.cycles.size() && i < (long)b.log.cycles.size(); i++) {
      const CycTraceCycle &x = a.log.cycles[i], &y = b.log.cycles[i];
      ADD_FAILURE() << i << ": " << (char)x.kind << " " << std::hex << x.address << "=" << (int)x.value << " done " << (int)x.done
                    << " | " << (char)y.kind << " " << y.address << "=" << (int)y.value << " done " << (int)y.done;
    }
  EXPECT_EQ(a.total_cycles, b.total_cycles);
}

TEST(Native, EmptyAddressSpaceOutsideTheTranslatedBankSlot) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  // Bank 0 was translated at slot 4 only: the same bytes through the $8000 mirror are not entered.
  EXPECT_TRUE(cyc_native_has(0xC000));
  EXPECT_TRUE(cyc_native_has(0xC810));
  EXPECT_FALSE(cyc_native_has(0x8000));
  EXPECT_FALSE(cyc_native_has(0x8810));
  EXPECT_FALSE(cyc_native_has(0xC003));  // operand byte, not an instruction start
  EXPECT_FALSE(cyc_native_has(0x0300));  // RAM
  EXPECT_FALSE(cyc_native_has(0xFFFA));  // bank 3 has no translation
}

TEST(Native, ChunksAndInterpreterGiveTheSameMachineCycleForCycle) {
  CartRun native = run_test_cart(Mode::native);
  CartRun interp = run_test_cart(Mode::interp_only);
  expect_same_machine(native, interp);

  // The program did everything it was written to do, on both paths.
  EXPECT_GT(native.nmi_count, 10);
  EXPECT_GT(native.ram_routine_count, 10);
  EXPECT_GT(native.mirror_count, 2);

  // Most cycles ran in chunks; the interpreter took the RAM routine and the mirrored routine.
  EXPECT_GT(native.native_cycles * 10, native.total_cycles * 8)
      << native.native_cycles << " of " << native.total_cycles;
  EXPECT_GT(native.interp_ram_cycles, 0u);
  EXPECT_GT(native.interp_rom_cycles, 0u);
  EXPECT_EQ(interp.native_cycles, 0u);
}

TEST(Native, InterruptsAndFrameEndsInsideChunks) {
  gen_test_interrupts_in_chunk = gen_test_frame_stops_in_chunk = 0;
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  int stopped_in_translated_code = 0;
  for (int f = 0; f < 20; f++) {
    cyc_run_frame();
    // The frame ended at an instruction boundary; when that was inside a chunk, the next
    // instruction's address is left in pc and the next frame resumes there.
    if (cyc_native_has(cpu.pc)) stopped_in_translated_code++;
  }
  // The next frame starts with the opcode fetch of exactly the instruction the chunk stopped before.
  int resumed = 0;
  for (int f = 0; f < 10; f++) {
    uint16_t stopped_at = cpu.pc;
    bool in_chunk = cyc_native_has(stopped_at);
    BusLog log;
    bus_log_start(&log);
    cyc_run_frame();
    bus_log_stop();
    ASSERT_FALSE(log.cycles.empty());
    EXPECT_EQ(log.cycles[0].address, stopped_at);
    EXPECT_EQ(log.cycles[0].kind, 'R');
    if (in_chunk) {
      uint8_t opcode = 0;
      ASSERT_TRUE(cyc_debug_peek(stopped_at, &opcode));
      EXPECT_EQ(log.cycles[0].value, opcode);
      resumed++;
    }
  }
  EXPECT_GT(resumed, 5);
  EXPECT_GT(gen_test_interrupts_in_chunk, 10u) << "NMIs taken at a chunk's instruction fetch";
  EXPECT_GT(gen_test_frame_stops_in_chunk, 10u);
  EXPECT_GT(stopped_in_translated_code, 10);
}

TEST(Native, NmiTakenAtTheNextFetchInsideAChunk) {
  // In the bus log of the native run: each NMI sequence starts with a fetch whose address is then
  // read again (the dropped opcode), and pushes that same address.
  CartRun native = run_test_cart(Mode::native);
  int sequences = 0;
  const auto &c = native.log.cycles;
  for (size_t i = 0; i + 6 < c.size(); i++) {
    if (c[i + 5].address != 0xFFFA || c[i + 6].address != 0xFFFB) continue;
    sequences++;
    uint16_t fetched = c[i].address;
    EXPECT_EQ(c[i + 1].address, fetched);
    EXPECT_EQ(c[i + 2].kind, 'W');
    EXPECT_EQ(c[i + 2].value, fetched >> 8);
    EXPECT_EQ(c[i + 3].value, fetched & 0xFF);
  }
  EXPECT_GT(sequences, 10);
}

unsigned policy_calls, rts_calls;
uint8_t flip_low_bit(uint16_t, uint16_t ram_address, uint8_t value) {
  policy_calls++;
  return ram_address == 0x0011 ? (uint8_t)(value ^ 1) : value;
}
void count_rts() { rts_calls++; }

TEST(Native, RamReadPolicyAndRtsObserverSeeTheSameCallsOnBothPaths) {
  cyc_cpu_ram_read_policy = flip_low_bit;
  cyc_cpu_rts_observer = count_rts;
  policy_calls = rts_calls = 0;
  CartRun native = run_test_cart(Mode::native);
  unsigned native_policy = policy_calls, native_rts = rts_calls;
  policy_calls = rts_calls = 0;
  CartRun interp = run_test_cart(Mode::interp_only);
  cyc_cpu_ram_read_policy = nullptr;
  cyc_cpu_rts_observer = nullptr;
  expect_same_machine(native, interp);
  EXPECT_GT(native_policy, 100u);
  EXPECT_EQ(native_policy, policy_calls);
  EXPECT_GT(native_rts, 100u);
  EXPECT_EQ(native_rts, rts_calls);
}

TEST(Native, ModifiedPrgRomAndClearedSwitchKeepChunksOut) {
  CartRun interp = run_test_cart(Mode::interp_only);
  CartRun modified = run_test_cart(Mode::prg_modified);
  EXPECT_EQ(modified.native_cycles, 0u);
  expect_same_machine(modified, interp);
}

TEST(Native, MissCountersNameTheMirroredRoutine) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  std::vector<uint32_t> miss(cyc_run_miss_slots());
  ASSERT_EQ(miss.size(), 4u << 15);
  cyc_run_miss = miss.data();
  for (int f = 0; f < 10; f++) cyc_run_frame();
  cyc_run_miss = nullptr;
  uint32_t mirrored = cyc_run_miss_index(0x8810);
  EXPECT_GT(miss[mirrored], 0u);
  EXPECT_EQ(miss[cyc_run_miss_index(0xC02C)], 0u);  // translated: never interpreted
  uint32_t bank = 99;
  uint16_t address = 0;
  cyc_run_miss_decode(mirrored, &bank, &address);
  EXPECT_EQ(bank, 0u);
  EXPECT_EQ(address, 0x8810);
}

}  // namespace
