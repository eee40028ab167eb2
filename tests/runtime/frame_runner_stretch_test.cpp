// The frame runner's interpreter-only stretch against the general instruction step: same machine
// state, trace digest and cycle buckets after every frame, for a program that starts instructions
// in all four classes and then jams, and for public test ROMs. Test-only code.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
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
  hw_road_keep_off(HW_ROAD_INTERP_STRETCH, road == Road::general);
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
  hw_road_keep_off(HW_ROAD_INTERP_STRETCH, false);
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

// What the frame runner records of code in CPU RAM, per frame: the machine, the RAM bucket, the
// instructions noted, and the ring's events since the run began (their folds of one chunk included).
struct RamNotes {
  uint64_t machine, ram, prg_ram, noted;
  std::vector<std::vector<uint64_t>> events;
  bool operator==(const RamNotes &) const = default;
};

std::vector<RamNotes> run_ram_notes(const std::string &image, bool ram_stretch, int frames) {
  std::vector<RamNotes> out;
  if (!run_load_and_power_on(image)) return out;
  cyc_ring_reset();
  cyc_run_native = 0;
  hw_road_keep_off(HW_ROAD_RAM_STRETCH, !ram_stretch);
  cyc_trace_enabled = 1;
  const uint64_t noted = cyc_ramview_stats.interp, stretches = hw_road_counts.ram_stretches;
  for (int f = 0; f < frames; f++) {
    cyc_run_frame();
    RamNotes n{run_machine_hash(), cyc_run_interp_ram_cycles, cyc_run_interp_prg_ram_cycles,
               cyc_ramview_stats.interp - noted, {}};
    for (uint64_t i = cyc_ring_oldest(); i < cyc_ring_total(); i++) {
      CycRingEvent e{};
      if (cyc_ring_get(i, &e)) n.events.push_back({e.cycle, e.frame, e.kind, e.a, e.b, e.c});
    }
    out.push_back(n);
  }
  EXPECT_EQ(hw_road_counts.ram_stretches > stretches, ram_stretch) << "the RAM stretch taken where let be, only there";
  cyc_trace_enabled = 0;
  cyc_run_native = 1;
  hw_road_keep_off(HW_ROAD_RAM_STRETCH, false);
  return out;
}

// Instructions in CPU RAM and in work RAM run in loops on the interpreter stretch, each noted before
// it runs: the same machine, buckets, count of noted instructions and ring events as one step at a
// time, for the program of all four classes (a JSR into CPU RAM and one into work RAM every pass, then
// the jam), the PAL cartridge that runs its main loop and interrupt handlers from RAM, and public ROMs
// that run their tests from RAM.
TEST(FrameRunnerStretch, RamCodeOnTheRamStretchAsStepByStep) {
  struct Case {
    std::string name, image;
    uint8_t region;
    int frames;
  };
  std::vector<Case> cases = {{"four classes", four_classes_cart(), 0, 12},
                             {"pal ram bench", read_file_bytes(std::string(CYC_FIXTURES_DIR) + "/pal_ram_bench.nes"), 1, 8}};
  if (testroms_present()) {
    for (const char *rom : {"nes-test-roms/instr_timing/rom_singles/2-branch_timing.nes",
                            "nes-test-roms/instr_test-v5/rom_singles/04-zero_page.nes"})
      cases.push_back({rom, read_file_bytes(testrom_path(rom)), 0, 40});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.image.empty());
    ASSERT_TRUE(cyc_set_region(c.region));
    const std::vector<RamNotes> step = run_ram_notes(c.image, false, c.frames);
    const std::vector<RamNotes> loop = run_ram_notes(c.image, true, c.frames);
    ASSERT_EQ(step.size(), size_t(c.frames));
    ASSERT_EQ(loop.size(), step.size());
    EXPECT_GT(step.back().noted, 0u) << "no code ran from RAM";
    if (c.name == "four classes") {
      EXPECT_GT(step.back().prg_ram, 0u) << "no code ran from work RAM";
    }
    for (int f = 0; f < c.frames; f++) ASSERT_TRUE(loop[f] == step[f]) << "frame " << f;
  }
  cyc_set_region(0);
}

// The handlers the waiting carts count their interrupts with: the NMI's in $10 at $C100, the IRQ's
// (the APU's frame IRQ, acknowledged) in $11 at $C200, and the two vectors.
void place_counting_handlers(std::string &prg) {
  const uint8_t nmi[] = {0xE6, 0x10, 0x40};                    // INC $10, RTI
  const uint8_t irq[] = {0xAD, 0x15, 0x40, 0xE6, 0x11, 0x40};  // LDA $4015, INC $11, RTI
  std::memcpy(&prg[0x100], nmi, sizeof nmi);
  std::memcpy(&prg[0x200], irq, sizeof irq);
  prg[0x3FFA] = 0x00;
  prg[0x3FFB] = char(0xC1);
  prg[0x3FFE] = 0x00;
  prg[0x3FFF] = char(0xC2);
}

// Waits for its interrupts in a JMP to itself: the NMI every frame (or none: frames then end inside
// the wait), the APU's frame IRQ (acknowledged by its handler) at points that drift against the
// frames, with rendering off or on.
std::string jmp_self_cart(bool rendering, bool nmi_on) {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t reset[] = {0x78, 0xA2, 0xFF, 0x9A,        // SEI, LDX #$FF, TXS
                           0xA9, 0x00, 0x85, 0x10, 0x85, 0x11,  // LDA #0, STA $10, STA $11
                           0x8D, 0x17, 0x40,              // STA $4017: frame IRQ on
                           0xA9, uint8_t(rendering ? 0x1E : 0x00), 0x8D, 0x01, 0x20,  // STA $2001
                           0xA9, uint8_t(nmi_on ? 0x80 : 0x00), 0x8D, 0x00, 0x20,  // STA $2000: NMI on or off
                           0x58,                          // CLI
                           0x4C, 0x18, 0xC0};             // $C018: JMP $C018
  std::memcpy(&prg[0], reset, sizeof reset);
  place_counting_handlers(prg);
  return test_cart_ram_image(prg);
}

// Per frame: the machine, the cycle buckets and, with sound, the samples, without the trace (which
// would keep every cycle on the general road).
std::vector<uint64_t> run_frames_untraced(const std::string &image, bool general, bool sound, int frames) {
  std::vector<uint64_t> out;
  if (!run_load_and_power_on(image)) return out;
  cyc_run_native = 0;
  hw_road_keep_off(HW_ROAD_INTERP_STRETCH, general);
  cyc_trace_enabled = 0;
  if (sound) cyc_audio_enable(48000);
  int16_t block[4096];
  for (int f = 0; f < frames; f++) {
    cyc_run_frame();
    uint64_t h = cyc_trace_mix(run_machine_hash(), cyc_run_interp_rom_cycles);
    for (int32_t n; sound && (n = cyc_audio_read(block, 4096)) > 0;)
      for (int32_t i = 0; i < n; i++) h = cyc_trace_mix(h, uint16_t(block[i]));
    out.push_back(h);
  }
  if (sound) cyc_audio_enable(0);
  cyc_run_native = 1;
  hw_road_keep_off(HW_ROAD_INTERP_STRETCH, false);
  return out;
}

// The same in a child forked from this state, since the output filters carry their state from run
// to run; the child hands its records back through a pipe, with the cycles passed at once.
std::vector<uint64_t> run_untraced(const std::string &image, bool general, bool sound, int frames,
                                   uint64_t *passed) {
  std::vector<uint64_t> out(size_t(frames) + 1, 0);
  int fds[2];
  if (pipe(fds) != 0) return {};
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(fds[0]);
    const uint64_t before = hw_road_counts.idle_cycles_passed;
    std::vector<uint64_t> records = run_frames_untraced(image, general, sound, frames);
    records.resize(size_t(frames), 0);
    records.push_back(hw_road_counts.idle_cycles_passed - before);
    const size_t bytes = records.size() * sizeof records[0];
    _exit(write(fds[1], records.data(), bytes) == ssize_t(bytes) ? 0 : 1);
  }
  close(fds[1]);
  size_t got = 0;
  for (ssize_t n; got < out.size() * sizeof out[0] &&
                  (n = read(fds[0], reinterpret_cast<char *>(out.data()) + got, out.size() * sizeof out[0] - got)) > 0;)
    got += size_t(n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != out.size() * sizeof out[0] || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  *passed = out.back();
  out.pop_back();
  return out;
}

// 30 frames of the image on the general step and on the stretch: the same record every frame, no
// cycle passed at once on the general step and at least min_passed on the stretch.
void expect_stretch_as_step_by_step(const std::string &image, bool sound, uint64_t min_passed) {
  uint64_t passed_general = 0, passed = 0;
  const std::vector<uint64_t> general = run_untraced(image, true, sound, 30, &passed_general);
  const std::vector<uint64_t> stretch = run_untraced(image, false, sound, 30, &passed);
  ASSERT_EQ(general.size(), 30u);
  ASSERT_EQ(stretch.size(), 30u);
  EXPECT_EQ(passed_general, 0u);
  EXPECT_GE(passed, min_passed);
  for (int f = 0; f < 30; f++) ASSERT_EQ(stretch[f], general[f]) << "frame " << f;
}

// 30 frames of the image on the stretch from power-on, for a look at what the program counted.
void run_stretch_frames(const std::string &image) {
  ASSERT_TRUE(run_load_and_power_on(image));
  cyc_run_native = 0;
  for (int f = 0; f < 30; f++) cyc_run_frame();
  cyc_run_native = 1;
}

TEST(FrameRunnerStretch, JmpToItselfPassesAtOnceAsStepByStep) {
  for (const bool nmi : {true, false})
  for (const bool rendering : {false, true})
    for (const bool sound : {false, true}) {
      SCOPED_TRACE(testing::Message() << (rendering ? "rendering" : "blank") << (sound ? ", sound" : "")
                                      << (nmi ? "" : ", no NMI"));
      const std::string image = jmp_self_cart(rendering, nmi);
      expect_stretch_as_step_by_step(image, sound, 30u * 20000u + 1);  // most of every frame
      // The program reaches what the comparison is about: an NMI every frame and the frame IRQs.
      run_stretch_frames(image);
      if (nmi) {
        EXPECT_GE(hw.ram[0x10], 29);
      }
      EXPECT_GE(hw.ram[0x11], 20);
    }
}

// The same wait on the MMC5 board, whose clock runs through the stretch, rendering on: at $C040, or
// at $8040 in PCM read mode, where each read of the loop feeds the board's level (heard with sound).
std::string mmc5_jmp_self_cart(bool pcm) {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t hi = pcm ? 0x80 : 0xC0;  // the board maps the program's bank at $8000 and $C000 alike
  const uint8_t reset[] = {0x78, 0xA2, 0xFF, 0x9A, 0xA9, 0x00, 0x85, 0x10, 0x85, 0x11,  // as above
                           0x8D, 0x17, 0x40, 0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20,
                           0xA9, uint8_t(pcm ? 0x01 : 0x00), 0x8D, 0x10, 0x50,  // STA $5010: PCM read mode or not
                           0x58, 0x4C, 0x40, hi};                                // CLI, JMP $x040
  const uint8_t wait[] = {0x4C, 0x40, hi};                                       // $x040: JMP $x040
  std::memcpy(&prg[0], reset, sizeof reset);
  std::memcpy(&prg[0x40], wait, sizeof wait);
  place_counting_handlers(prg);
  std::string image = test_cart_ram_image(prg);
  image[6] = char(0x50 | (image[6] & 0x0F));  // mapper 5
  return image;
}

TEST(FrameRunnerStretch, Mmc5JmpToItselfPassesAtOnceAsStepByStep) {
  for (const bool pcm : {false, true})
    for (const bool sound : {false, true}) {
      SCOPED_TRACE(testing::Message() << (pcm ? "PCM read mode" : "at $C040") << (sound ? ", sound" : ""));
      // In PCM read mode the loop's reads must all be made: nothing passes at once.
      expect_stretch_as_step_by_step(mmc5_jmp_self_cart(pcm), sound, pcm ? 0 : 30u * 20000u + 1);
      run_stretch_frames(mmc5_jmp_self_cart(pcm));
      EXPECT_GE(hw.ram[0x10], 29);
    }
}

// Delay loops, DEX / BNE and DEY / BNE, whose counts follow the pass counter at $12 (0 and 1 among
// them: 256 passes, one pass), with rendering, NMIs and the APU's frame IRQs coming inside them; on
// NROM at $C040, on the MMC5 at $C040 or, in PCM read mode, at $8040, where every read of the loop
// feeds the board's level.
std::string delay_loop_cart(bool mmc5, bool pcm) {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t hi = pcm ? 0x80 : 0xC0;  // both boards map the program's bank at $8000 and $C000 alike
  const uint8_t reset[] = {0x78, 0xA2, 0xFF, 0x9A,                          // SEI, LDX #$FF, TXS
                           0xA9, 0x00, 0x85, 0x10, 0x85, 0x11, 0x85, 0x12,  // LDA #0, STA $10, $11, $12
                           0x8D, 0x17, 0x40, 0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20,
                           0xA9, uint8_t(pcm ? 0x01 : 0x00), 0x8D, uint8_t(mmc5 ? 0x10 : 0x12), uint8_t(mmc5 ? 0x50 : 0x00),
                           0x58, 0x4C, 0x40, hi};  // (MMC5: STA $5010, PCM read mode or not), CLI, JMP $x040
  const uint8_t loop[] = {0xA6, 0x12, 0xCA, 0xD0, 0xFD,                    // LDX $12, DEX, BNE -3
                          0xA5, 0x12, 0x49, 0x5A, 0xA8, 0x88, 0xD0, 0xFD,  // LDA $12, EOR #$5A, TAY, DEY, BNE -3
                          0xE6, 0x12, 0x4C, 0x40, hi};                     // INC $12, JMP $x040
  std::memcpy(&prg[0], reset, sizeof reset);
  std::memcpy(&prg[0x40], loop, sizeof loop);
  place_counting_handlers(prg);
  std::string image = test_cart_ram_image(prg);
  if (mmc5) image[6] = char(0x50 | (image[6] & 0x0F));  // mapper 5
  return image;
}

TEST(FrameRunnerStretch, DelayLoopsCountDownAtOnceAsStepByStep) {
  const struct {
    const char *name;
    bool mmc5, pcm;
  } cases[] = {{"nrom", false, false}, {"mmc5", true, false}, {"mmc5 PCM read mode", true, true}};
  for (const auto &c : cases)
    for (const bool sound : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (sound ? ", sound" : ""));
      // In PCM read mode every read of the loops must be made: nothing passes at once.
      expect_stretch_as_step_by_step(delay_loop_cart(c.mmc5, c.pcm), sound, c.pcm ? 0 : 30u * 10000u);
      run_stretch_frames(delay_loop_cart(c.mmc5, c.pcm));
      EXPECT_GE(hw.ram[0x10], 29);  // NMIs
      EXPECT_GE(hw.ram[0x11], 20);  // frame IRQs
    }
}

// Waits for VBlank in BIT $2002 / BPL loops, then in LDA $3FFA / BPL loops (a mirror), a frame each,
// with tile 0 opaque everywhere and OAM filled as the case says; sprite 0 at (s0_y, $40). The port
// latch holds the $2000 value while it waits (0: the sprite flags' arrival shows in its decay clock).
struct WaitCase {
  const char *name;
  uint8_t mask, ctrl, oam_fill, s0_y;
  bool irq, dmc, pal;
  uint64_t min_passed;  // cycles the waits must pass at once over the run
};

std::string vblank_wait_cart(const WaitCase &c) {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t reset[] = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,                    // C000 SEI, CLD, LDX #$FF, TXS
      0xA9, 0x00, 0x85, 0x10, 0x85, 0x11,              // C005 LDA #0, STA $10, STA $11
      0xAD, 0x02, 0x20, 0xA9, 0x00,                    // C00B LDA $2002, LDA #0
      0x8D, 0x06, 0x20, 0x8D, 0x06, 0x20,              // C010 STA $2006 x2: CHR $0000
      0xA9, 0xFF, 0xA2, 0x10,                          // C016 LDA #$FF, LDX #16
      0x8D, 0x07, 0x20, 0xCA, 0xD0, 0xFA,              // C01A STA $2007, DEX, BNE: tile 0 opaque
      0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00,        // C020 LDA #$20, STA $2006, LDA #0
      0x8D, 0x06, 0x20, 0xA0, 0x04, 0xA2, 0x00,        // C027 STA $2006, LDY #4, LDX #0
      0x8D, 0x07, 0x20, 0xCA, 0xD0, 0xFA, 0x88, 0xD0, 0xF7,  // C02E name table $2000: tile 0
      0xA9, 0x00, 0x8D, 0x03, 0x20,                    // C037 LDA #0, STA $2003
      0xA9, c.oam_fill,                                // C03C LDA #fill
      0x8D, 0x04, 0x20, 0xCA, 0xD0, 0xFA,              // C03E STA $2004, DEX, BNE: 256 bytes
      0xA9, 0x00, 0x8D, 0x03, 0x20,                    // C044 LDA #0, STA $2003
      0xA9, c.s0_y, 0x8D, 0x04, 0x20,                  // C049 sprite 0: Y
      0xA9, 0x00, 0x8D, 0x04, 0x20, 0x8D, 0x04, 0x20,  // C04E tile 0, attributes 0
      0xA9, 0x40, 0x8D, 0x04, 0x20,                    // C056 X $40
      0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,  // C05B scroll 0
      0xA9, uint8_t(c.irq ? 0x00 : 0x40), 0x8D, 0x17, 0x40,  // C063 frame IRQ on or inhibited
      0xA9, uint8_t(c.dmc ? 0x4F : 0x00), 0x8D, 0x10, 0x40,  // C068 DMC: loop, fastest rate
      0xA9, 0x00, 0x8D, 0x12, 0x40,                    // C06D sample at $C000
      0xA9, 0x01, 0x8D, 0x13, 0x40,                    // C072 17 bytes
      0xA9, uint8_t(c.dmc ? 0x10 : 0x00), 0x8D, 0x15, 0x40,  // C077 DMC on
      0xA9, c.mask, 0x8D, 0x01, 0x20,                  // C07C $2001
      0xA9, c.ctrl, 0x8D, 0x00, 0x20,                  // C081 $2000
      uint8_t(c.irq ? 0x58 : 0xEA),                    // C086 CLI or NOP
      0x2C, 0x02, 0x20, 0x10, 0xFB,                    // C087 main: BIT $2002, BPL main
      0xE6, 0x10, 0xA5, 0x10,                          // C08C INC $10, LDA $10
      0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,              // C090 scroll
      0xA9, c.ctrl, 0x8D, 0x00, 0x20,                  // C096 $2000 again: the port latch holds it
      0xAD, 0xFA, 0x3F, 0x10, 0xFB,                    // C09B LDA $3FFA, BPL
      0xE6, 0x10, 0x4C, 0x87, 0xC0};                   // C0A0 INC $10, JMP main
  const uint8_t irq[] = {0x48, 0xAD, 0x15, 0x40, 0xE6, 0x11, 0x68, 0x40};  // C0C0 PHA, LDA $4015, INC $11, PLA, RTI
  const uint8_t nmi[] = {0xE6, 0x12, 0x40};                                 // C0D0 INC $12, RTI
  static_assert(sizeof reset == 0xA5, "the handlers follow at $C0C0");
  std::memcpy(&prg[0], reset, sizeof reset);
  std::memcpy(&prg[0xC0], irq, sizeof irq);
  std::memcpy(&prg[0xD0], nmi, sizeof nmi);
  prg[0x3FFA] = char(0xD0);
  prg[0x3FFB] = char(0xC0);
  prg[0x3FFE] = char(0xC0);
  prg[0x3FFF] = char(0xC0);
  return test_cart_ram_image(prg);
}

TEST(FrameRunnerStretch, VblankWaitsPassAtOnceAsStepByStep) {
  const WaitCase cases[] = {
      {"blank", 0x00, 0x00, 0xFF, 0xFF, false, false, false, 30u * 25000u},
      {"background only", 0x0A, 0x00, 0xFF, 0xFF, false, false, false, 30u * 25000u},
      // The reads may only pass at once after sprite 0 hit on line $41.
      {"sprite 0 hit mid-frame", 0x1E, 0x00, 0xFF, 0x40, false, false, false, 30u * 15000u},
      // Sprite 0 below the picture: no hit can come, and the reads pass at once all frame.
      {"sprite 0 below the picture", 0x1E, 0x00, 0xFF, 0xF0, false, false, false, 30u * 25000u},
      // 8x16 sprites: sprite 0 hits on line $E1, the reads pass at once only after it.
      {"tall sprite 0 hit near the bottom", 0x1E, 0x20, 0xFF, 0xE0, false, false, false, 30u * 2000u},
      // Every sprite on lines 1-8: both flags set early.
      {"flags set at the top", 0x1E, 0x00, 0x00, 0x00, false, false, false, 30u * 25000u},
      // Sprites only: no hit; the overflow flag comes on line 128.
      {"overflow mid-frame", 0x14, 0x00, 0x80, 0xFF, false, false, false, 30u * 10000u},
      {"NMI, frame IRQ and DMC", 0x0A, 0x80, 0xFF, 0xFF, true, true, false, 30u * 20000u},
      {"PAL", 0x0A, 0x00, 0xFF, 0xFF, false, false, true, 30u * 20000u},
      {"PAL with NMI", 0x1E, 0x80, 0xFF, 0x40, false, false, true, 30u * 15000u},
  };
  for (const WaitCase &c : cases)
    for (const bool sound : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (sound ? ", sound" : ""));
      const std::string image = vblank_wait_cart(c);
      ASSERT_TRUE(cyc_set_region(c.pal ? 1 : 0));
      expect_stretch_as_step_by_step(image, sound, c.min_passed);
      // The program waits a frame at a time, and its interrupts come.
      ASSERT_TRUE(run_load_and_power_on(image));
      const uint8_t nmi_count = hw.ram[0x12];  // as RAM powers on (the same every time)
      run_stretch_frames(image);
      EXPECT_GE(hw.ram[0x10], 25);
      EXPECT_LE(hw.ram[0x10], 31);
      if (c.irq) {
        EXPECT_GE(hw.ram[0x11], 10);
      }
      if (c.ctrl & 0x80) {
        EXPECT_GE(uint8_t(hw.ram[0x12] - nmi_count), 15);  // reads at the edge suppress some
      }
    }
  cyc_set_region(0);
}

// The same cartridge with its second wait, after the one for VBlank, in BIT $2002 / BVS (for the
// sprite flags' clear on the pre-render line) and BIT $2002 / BVC loops (for sprite 0's hit), on
// NROM and on the MMC5, whose board clock runs through the passes counted at once; in PCM read mode
// (set every frame) the waits run at $80B0, where every read of the loop feeds the board's level.
std::string sprite0_wait_cart(const WaitCase &c, bool mmc5, bool pcm = false) {
  std::string image = vblank_wait_cart(c);
  const uint8_t jump[] = {0x4C, uint8_t(pcm ? 0xA5 : 0xB0), 0xC0};  // C09B: JMP $C0B0 (PCM: $C0A5)
  const uint8_t to_pcm[] = {0xA9, 0x01, 0x8D, 0x10, 0x50,            // C0A5 LDA #1, STA $5010
                            0x4C, 0xB0, 0x80};                       // JMP $80B0 (the same bank)
  const uint8_t wait[] = {0x2C, 0x02, 0x20, 0x70, 0xFB,       // C0B0 BIT $2002, BVS
                          0x2C, 0x02, 0x20, 0x50, 0xFB,       // C0B5 BIT $2002, BVC
                          0xE6, 0x10, 0x4C, 0x87, 0xC0};      // C0BA INC $10, JMP main
  std::memcpy(&image[16 + 0x9B], jump, sizeof jump);
  std::memcpy(&image[16 + 0xA5], to_pcm, sizeof to_pcm);
  std::memcpy(&image[16 + 0xB0], wait, sizeof wait);
  if (mmc5) image[6] = char(0x50 | (image[6] & 0x0F));  // mapper 5
  return image;
}

TEST(FrameRunnerStretch, Sprite0WaitsPassAtOnceAsStepByStep) {
  const struct {
    WaitCase c;
    bool mmc5, pcm = false;
  } cases[] = {
      {{"hit on line $41", 0x1E, 0x00, 0xFF, 0x40, false, false, false, 30u * 10000u}, false},
      {{"tall sprite 0, hit near the bottom", 0x1E, 0x20, 0xFF, 0xE0, false, false, false, 30u * 10000u}, false},
      {{"NMI, frame IRQ and DMC", 0x1E, 0x80, 0xFF, 0x40, true, true, false, 30u * 5000u}, false},
      {{"PAL with NMI", 0x1E, 0x80, 0xFF, 0x60, false, false, true, 30u * 10000u}, false},
      {{"mmc5", 0x1E, 0x00, 0xFF, 0x40, false, false, false, 30u * 10000u}, true},
      {{"mmc5 NMI, frame IRQ and DMC", 0x1E, 0x80, 0xFF, 0x80, true, true, false, 30u * 5000u}, true},
      {{"mmc5 PAL", 0x1E, 0x80, 0xFF, 0x40, false, false, true, 30u * 10000u}, true},
      // Only the VBlank wait, at $C087, may pass at once.
      {{"mmc5 PCM read mode", 0x1E, 0x00, 0xFF, 0x40, false, false, false, 0}, true, true},
  };
  for (const auto &k : cases)
    for (const bool sound : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.c.name << (sound ? ", sound" : ""));
      const std::string image = sprite0_wait_cart(k.c, k.mmc5, k.pcm);
      ASSERT_TRUE(cyc_set_region(k.c.pal ? 1 : 0));
      expect_stretch_as_step_by_step(image, sound, k.c.min_passed);
      // Both waits end every frame, and the interrupts come.
      ASSERT_TRUE(run_load_and_power_on(image));
      const uint8_t nmi_count = hw.ram[0x12];
      run_stretch_frames(image);
      EXPECT_GE(hw.ram[0x10], 50);
      if (k.c.irq) {
        EXPECT_GE(hw.ram[0x11], 10);
      }
      if (k.c.ctrl & 0x80) {
        EXPECT_GE(uint8_t(hw.ram[0x12] - nmi_count), 15);
      }
    }
  cyc_set_region(0);
}


// Every frame: rendering on from VBlank, off again on a visible line (about line 160, which leaves an
// OAM corruption pending until rendering runs again), then a BIT $2002 / BPL wait for VBlank with the
// PPU idle; counts the frames in $10.
std::string blank_wait_after_rendering_cart() {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t code[] = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,        // C000 SEI, CLD, LDX #$FF, TXS
      0xA9, 0x00, 0x8D, 0x00, 0x20,        // C005 LDA #0, STA $2000
      0x8D, 0x01, 0x20, 0x85, 0x10,        // C00A STA $2001, STA $10
      0x2C, 0x02, 0x20, 0x10, 0xFB,        // C00F BIT $2002, BPL: the first VBlank
      0xA9, 0x1E, 0x8D, 0x01, 0x20,        // C014 loop: rendering on
      0xA0, 0x10, 0xA2, 0x00,              // C019 LDY #16; C01B LDX #0
      0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8,  // C01D DEX, BNE; DEY, BNE C01B
      0xA9, 0x00, 0x8D, 0x01, 0x20,        // C023 rendering off mid-frame
      0x2C, 0x02, 0x20, 0x10, 0xFB,        // C028 BIT $2002, BPL
      0xE6, 0x10, 0x4C, 0x14, 0xC0};       // C02D INC $10, JMP loop
  std::memcpy(&prg[0], code, sizeof code);
  prg[0x100] = char(0x40);  // RTI for the unused vectors
  prg[0x3FFA] = prg[0x3FFE] = 0x00;
  prg[0x3FFB] = prg[0x3FFF] = char(0xC1);
  return test_cart_ram_image(prg);
}

TEST(FrameRunnerStretch, BlankWaitAfterRenderingPassesAtOnceAsStepByStep) {
  for (const bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "sound" : "silent");
    const std::string image = blank_wait_after_rendering_cart();
    // About 80 lines of every frame wait with the PPU idle.
    expect_stretch_as_step_by_step(image, sound, 30u * 5000u);
    run_stretch_frames(image);
    EXPECT_GE(hw.ram[0x10], 25);
    EXPECT_LE(hw.ram[0x10], 31);
    EXPECT_TRUE(ppu.oamc_pending | ppu.oamc_disabled | ppu.oamc_disabled_now) << "no corruption left pending";
  }
}

// Waits for the NMI handler on RAM flags: LDA $10 / BEQ (zero page), then BIT $0300 / BPL
// (absolute), over and over, rendering as the mask says; counts the rounds in $11.
std::string memory_wait_cart(uint8_t mask) {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t code[] = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,        // C000 SEI, CLD, LDX #$FF, TXS
      0xA9, 0x00, 0x85, 0x10, 0x85, 0x11,  // C005 LDA #0, STA $10, STA $11
      0x8D, 0x00, 0x03,                    // C00B STA $0300
      0xA9, mask, 0x8D, 0x01, 0x20,        // C00E $2001
      0xA9, 0x80, 0x8D, 0x00, 0x20,        // C013 NMI on
      0xA5, 0x10, 0xF0, 0xFC,              // C018 main: LDA $10, BEQ main
      0xA9, 0x00, 0x85, 0x10,              // C01C LDA #0, STA $10
      0x2C, 0x00, 0x03, 0x10, 0xFB,        // C020 BIT $0300, BPL
      0xA9, 0x00, 0x8D, 0x00, 0x03,        // C025 LDA #0, STA $0300
      0xE6, 0x11, 0x4C, 0x18, 0xC0};       // C02A INC $11, JMP main
  // C040 NMI: INC $10; every other one sets bit 7 of $0300.
  const uint8_t nmi[] = {0x48, 0xE6, 0x10, 0xA5, 0x10, 0x4A, 0x90, 0x05, 0xA9, 0x80, 0x8D, 0x00, 0x03, 0x68, 0x40};
  std::memcpy(&prg[0], code, sizeof code);
  std::memcpy(&prg[0x40], nmi, sizeof nmi);
  prg[0x3FFA] = 0x40;
  prg[0x3FFB] = char(0xC0);
  return test_cart_ram_image(prg);
}

TEST(FrameRunnerStretch, MemoryWaitsPassAtOnceAsStepByStep) {
  for (const uint8_t mask : {uint8_t(0x00), uint8_t(0x1E)})
    for (const bool sound : {false, true}) {
      SCOPED_TRACE(testing::Message() << (mask ? "rendering" : "blank") << (sound ? ", sound" : ""));
      const std::string image = memory_wait_cart(mask);
      expect_stretch_as_step_by_step(image, sound, 30u * 20000u);  // most of every frame
      run_stretch_frames(image);
      EXPECT_GE(hw.ram[0x11], 12);  // a round takes two frames
    }
}

// Waits on the APU's status in two-instruction loops, over and over: AND $4015 / BNE for a pulse's
// length counter to run out, BIT $4015 / BVC for the frame IRQ flag, BIT $4015 / BPL for the DMC's
// IRQ flag, with interrupts masked; counts each wait in $10-$12.
std::string apu_wait_cart(uint8_t mask, uint8_t dmc_rate) {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  const uint8_t code[] = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,                    // C000 SEI, CLD, LDX #$FF, TXS
      0xA9, 0x00, 0x85, 0x10, 0x85, 0x11, 0x85, 0x12,  // C005 LDA #0, STA $10, $11, $12
      0x8D, 0x17, 0x40,                                // C00D STA $4017: four steps, frame IRQ flag on
      0xA9, mask, 0x8D, 0x01, 0x20,                    // C010 $2001
      0xA9, 0x01, 0x8D, 0x15, 0x40,                    // C015 loop: pulse 1 on
      0xA9, 0x18, 0x8D, 0x03, 0x40,                    // C01A length 2
      0xA9, 0x01, 0x2D, 0x15, 0x40, 0xD0, 0xFB,        // C01F LDA #1, AND $4015, BNE
      0xE6, 0x10,                                      // C026 INC $10
      0x2C, 0x15, 0x40, 0x50, 0xFB,                    // C028 BIT $4015, BVC
      0xE6, 0x11,                                      // C02D INC $11
      0xA9, uint8_t(0x80 | dmc_rate), 0x8D, 0x10, 0x40,  // C02F DMC: IRQ on, no loop
      0xA9, 0x00, 0x8D, 0x12, 0x40,                    // C034 sample at $C000
      0xA9, 0x02, 0x8D, 0x13, 0x40,                    // C039 33 bytes
      0xA9, 0x10, 0x8D, 0x15, 0x40,                    // C03E DMC on
      0x2C, 0x15, 0x40, 0x10, 0xFB,                    // C043 BIT $4015, BPL
      0xE6, 0x12,                                      // C048 INC $12
      0xA9, 0x00, 0x8D, 0x10, 0x40,                    // C04A DMC IRQ off: its flag clears
      0x4C, 0x15, 0xC0};                               // C04F JMP loop
  static_assert(sizeof code == 0x52, "the loop is where the jump goes");
  std::memcpy(&prg[0], code, sizeof code);
  return test_cart_ram_image(prg);
}

TEST(FrameRunnerStretch, ApuStatusWaitsPassAtOnceAsStepByStep) {
  const struct {
    const char *name;
    uint8_t mask, dmc_rate;
    bool pal;
  } cases[] = {{"blank", 0x00, 0x0F, false}, {"rendering, slow DMC", 0x1E, 0x00, false}, {"PAL", 0x0A, 0x08, true}};
  for (const auto &c : cases)
    for (const bool sound : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (sound ? ", sound" : ""));
      const std::string image = apu_wait_cart(c.mask, c.dmc_rate);
      ASSERT_TRUE(cyc_set_region(c.pal ? 1 : 0));
      expect_stretch_as_step_by_step(image, sound, 30u * 10000u);
      // Every kind of wait ends, again and again.
      run_stretch_frames(image);
      EXPECT_GE(hw.ram[0x10], 5);
      EXPECT_GE(hw.ram[0x11], 5);
      EXPECT_GE(hw.ram[0x12], 5);
    }
  cyc_set_region(0);
}

}  // namespace
