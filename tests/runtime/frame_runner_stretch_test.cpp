// The frame runner's interpreter-only stretch against the general instruction step: same machine
// state, trace digest and cycle buckets after every frame, for a program that starts instructions
// in all four classes and then jams, and for public test ROMs. Test-only code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/run_support.h"
#include "testroms.h"

namespace {

// Starts instructions in PRG ROM, work RAM ($6000), CPU RAM ($0200) and open bus ($4040: the JMP's
// high operand byte $40 is still on the bus, an RTI), which returns to a JAM at $C030.
std::string four_classes_cart() {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t code[] = {0x78, 0xA2, 0xFF, 0x9A,        // SEI, LDX #$FF, TXS
                          0xA9, 0x60,                    // LDA #$60 (RTS)
                          0x8D, 0x00, 0x60,              // STA $6000
                          0x8D, 0x00, 0x02,              // STA $0200
                          0x20, 0x00, 0x60,              // loop: JSR $6000
                          0x20, 0x00, 0x02,              // JSR $0200
                          0xC6, 0x10, 0xD0, 0xF6,        // DEC $10, BNE loop
                          0xA9, 0xC0, 0x48, 0xA9, 0x30,  // push $C030
                          0x48, 0x08, 0x4C, 0x40, 0x40};  // PHP, JMP $4040
  std::memcpy(&prg[0], code, sizeof code);
  prg[0x30] = 0x02;  // JAM
  return test_cart_ram_image(prg);
}

struct FrameRecord {
  uint64_t machine, rom, ram, prg_ram, other, native;
  int32_t hook_passed;
  bool operator==(const FrameRecord &) const = default;
};

enum class Road { stretch, general, native_on, miss_tables, hooks_armed };

std::vector<FrameRecord> run(const std::string &image, Road road, int frames) {
  std::vector<FrameRecord> out;
  if (!run_load_and_power_on(image)) return out;
  std::vector<uint32_t> miss, ram_miss;
  std::vector<uint8_t> ram_opcodes;
  cyc_run_native = road == Road::native_on ? 1 : 0;
  cyc_run_fast_disabled = road == Road::general ? 1 : 0;
  cyc_hooks_armed = road == Road::hooks_armed ? 1 : 0;  // no sites: every check says "not due"
  if (road == Road::miss_tables) {
    miss.assign(cyc_run_miss_slots(), 0);
    ram_miss.assign(65536, 0);
    ram_opcodes.assign(65536 * 32, 0);
    cyc_run_miss = miss.data();
    cyc_run_ram_miss = ram_miss.data();
    cyc_run_ram_opcodes = ram_opcodes.data();
  }
  cyc_hook_passed = 1234;  // must read -1 after the first frame on every road
  cyc_trace_file = nullptr;
  cyc_trace_cycle_hook = nullptr;
  cyc_trace_enabled = 1;  // the instruction digest joins the machine hash
  for (int f = 0; f < frames; f++) {
    cyc_run_frame();
    out.push_back({run_machine_hash(), cyc_run_interp_rom_cycles, cyc_run_interp_ram_cycles,
                   cyc_run_interp_prg_ram_cycles, cyc_run_interp_other_cycles, cyc_run_native_cycles,
                   cyc_hook_passed});
  }
  cyc_trace_enabled = 0;
  cyc_run_native = 1;
  cyc_run_fast_disabled = 0;
  cyc_hooks_armed = 0;
  cyc_run_miss = nullptr;
  cyc_run_ram_miss = nullptr;
  cyc_run_ram_opcodes = nullptr;
  return out;
}

void expect_same_on_every_road(const std::string &image, int frames) {
  const std::vector<FrameRecord> general = run(image, Road::general, frames);
  ASSERT_EQ(general.size(), (size_t)frames);
  const struct {
    Road road;
    const char *name;
  } roads[] = {{Road::stretch, "stretch"},
               {Road::native_on, "native on"},
               {Road::miss_tables, "miss tables"},
               {Road::hooks_armed, "hooks armed"}};
  for (const auto &r : roads) {
    const std::vector<FrameRecord> got = run(image, r.road, frames);
    ASSERT_EQ(got.size(), general.size()) << r.name;
    for (int f = 0; f < frames; f++) {
      ASSERT_EQ(got[f].machine, general[f].machine) << r.name << " frame " << f;
      ASSERT_EQ(got[f].rom, general[f].rom) << r.name << " frame " << f;
      ASSERT_EQ(got[f].ram, general[f].ram) << r.name << " frame " << f;
      ASSERT_EQ(got[f].prg_ram, general[f].prg_ram) << r.name << " frame " << f;
      ASSERT_EQ(got[f].other, general[f].other) << r.name << " frame " << f;
      ASSERT_EQ(got[f].native, 0u) << r.name << " frame " << f;
      ASSERT_EQ(got[f].hook_passed, -1) << r.name << " frame " << f;
    }
  }
}

TEST(FrameRunnerStretch, AllFourClassesAndTheJamAgreeWithTheGeneralStep) {
  const std::string image = four_classes_cart();
  expect_same_on_every_road(image, 12);
  const std::vector<FrameRecord> s = run(image, Road::stretch, 12);
  ASSERT_EQ(s.size(), 12u);
  // The program really covers what the comparison claims.
  EXPECT_GT(s.back().rom, 0u);
  EXPECT_GT(s.back().ram, 0u);
  EXPECT_GT(s.back().prg_ram, 0u);
  EXPECT_GT(s.back().other, 0u);
  EXPECT_EQ(cpu.jammed, 1);
  EXPECT_EQ(s[10].rom, s[11].rom);  // jam cycles count in no class
  EXPECT_EQ(s.back().rom + s.back().ram + s.back().prg_ram + s.back().other + 7 < hw.cycles, true);
}

TEST(FrameRunnerStretch, PublicRomsAgreeWithTheGeneralStep) {
  SKIP_WITHOUT_TESTROMS();
  const char *roms[] = {"AccuracyCoin/AccuracyCoin.nes", "nes-test-roms/cpu_interrupts_v2/cpu_interrupts.nes",
                        "nes-test-roms/instr_test-v5/rom_singles/07-abs_xy.nes"};
  for (const char *rom : roms) {
    SCOPED_TRACE(rom);
    const std::string image = read_file_bytes(testrom_path(rom));
    ASSERT_FALSE(image.empty());
    expect_same_on_every_road(image, 40);
  }
}

}  // namespace
