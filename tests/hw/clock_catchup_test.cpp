// Deferred PPU work of the clock: the same programs run with the PPU phases owed and caught up,
// and with every phase at its own tick, must give identical frames, state hashes, save states and
// bus digests; and nothing may be owed where the clock promises to run every phase at its tick.
// Test-only; each run is short so that the executable stays quick under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "testroms.h"

namespace {

// ---- A small program that keeps touching the PPU, the DMA and (MMC1) the board at drifting cycles

struct Asm {
  std::vector<uint8_t> code;
  uint16_t here() const { return uint16_t(0x8000 + code.size()); }
  void op(std::initializer_list<uint8_t> bytes) { code.insert(code.end(), bytes); }
  void abs(uint8_t opcode, uint16_t address) { op({opcode, uint8_t(address), uint8_t(address >> 8)}); }
  void branch(uint8_t opcode, uint16_t target) { op({opcode, uint8_t(target - (here() + 2))}); }
};

constexpr uint8_t LDA_IMM = 0xA9, LDA_ZP = 0xA5, LDA_ABS = 0xAD, STA_ABS = 0x8D, LDX_ZP = 0xA6, INC_ZP = 0xE6,
                  AND_IMM = 0x29, ORA_IMM = 0x09, LSR_A = 0x4A, ROR_A = 0x6A, DEX = 0xCA, BNE = 0xD0,
                  JMP_ABS = 0x4C, RTI = 0x40;

// NROM or MMC1, 32 KB PRG, 8 KB CHR RAM. The main loop drifts by five cycles a pass: it polls $2002,
// turns NMI on and off (also inside VBlank), writes $2005, turns rendering on and off, writes and
// reads VRAM/CHR RAM/palette through $2006/$2007, runs a sprite DMA every eighth pass, while a
// looping DMC sample steals cycles; on MMC1 it rewrites control and both CHR banks (4 KB mode
// with differing banks included).
std::string program_image(bool mmc1) {
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  const std::pair<uint16_t, uint8_t> apu_setup[] = {{0x4010, 0x4F}, {0x4012, 0x00}, {0x4013, 0x01}, {0x4015, 0x10}};
  for (const auto &w : apu_setup) {
    a.op({LDA_IMM, w.second});
    a.abs(STA_ABS, w.first);
  }
  const uint16_t loop = a.here();
  a.abs(LDA_ABS, 0x2002);
  a.op({INC_ZP, 0x00, LDX_ZP, 0x00});
  const uint16_t delay = a.here();
  a.op({DEX});
  a.branch(BNE, delay);
  a.op({LDA_ZP, 0x00, LSR_A, ROR_A});  // bit 7 = pass bit 0: NMI on every other pass
  a.abs(STA_ABS, 0x2000);
  a.abs(STA_ABS, 0x2005);
  a.abs(STA_ABS, 0x2005);
  a.op({LDA_ZP, 0x00, AND_IMM, 0x1E});
  a.abs(STA_ABS, 0x2001);
  a.op({LDA_ZP, 0x00, AND_IMM, 0x3F});
  a.abs(STA_ABS, 0x2006);
  a.abs(STA_ABS, 0x2006);
  a.abs(STA_ABS, 0x2007);
  a.abs(LDA_ABS, 0x2007);
  if (mmc1) {
    // Control (PRG mode 3 kept, CHR mode and mirroring from the pass), then CHR banks 0 and 1.
    const std::pair<uint16_t, std::vector<uint8_t>> regs[] = {
        {0x8000, {LDA_ZP, 0x00, AND_IMM, 0x13, ORA_IMM, 0x0C}},
        {0xA000, {LDA_ZP, 0x00}},
        {0xC000, {LDA_ZP, 0x01}},
    };
    for (const auto &r : regs) {
      a.code.insert(a.code.end(), r.second.begin(), r.second.end());
      for (int bit = 0; bit < 5; ++bit) {
        a.abs(STA_ABS, r.first);
        if (bit < 4) a.op({LSR_A});
      }
    }
  }
  a.op({LDA_ZP, 0x00, AND_IMM, 0x07});
  const size_t skip_at = a.code.size();
  a.op({BNE, 0});
  a.op({LDA_IMM, 0x02});
  a.abs(STA_ABS, 0x4014);
  a.code[skip_at + 1] = uint8_t(a.code.size() - (skip_at + 2));
  a.abs(JMP_ABS, loop);
  const uint16_t nmi = a.here();
  a.op({INC_ZP, 0x01, RTI});
  const uint16_t irq = a.here();
  a.op({RTI});

  std::string prg(0x8000, '\0');
  for (size_t i = 0; i < a.code.size(); ++i) prg[i] = char(a.code[i]);
  for (size_t i = 0; i < 0x100; ++i) prg[0x4000 + i] = char(i * 7 + 1);  // the DMC sample at $C000
  const uint16_t vectors[3] = {nmi, 0x8000, irq};
  for (int v = 0; v < 3; ++v) {
    prg[0x7FFA + 2 * v] = char(vectors[v] & 0xFF);
    prg[0x7FFB + 2 * v] = char(vectors[v] >> 8);
  }
  std::string header("NES\x1A", 4);
  header += char(2);                    // 2 x 16 KB PRG
  header += char(0);                    // CHR RAM
  header += char(mmc1 ? 0x11 : 0x00);   // mapper low nibble, vertical mirroring on MMC1
  header += std::string(9, '\0');
  return header + prg;
}

// NROM that only loops on a JMP and returns from every interrupt: nothing touches the PPU.
std::string idle_image() {
  std::string image = program_image(false);
  const uint8_t code[] = {JMP_ABS, 0x00, 0x80, RTI};
  for (size_t i = 0; i < sizeof code; ++i) image[16 + i] = char(code[i]);
  const size_t vectors = 16 + 0x7FFA;
  const uint8_t v[6] = {0x03, 0x80, 0x00, 0x80, 0x03, 0x80};
  for (size_t i = 0; i < 6; ++i) image[vectors + i] = char(v[i]);
  return image;
}

// ---- Runs and what is compared

struct FrameMark {
  uint64_t hw_hash, mem_hash, trace_hash, cycles;
  uint16_t pc;
  std::string save;  // a whole save state on every eighth frame
  bool operator==(const FrameMark &o) const {
    return hw_hash == o.hw_hash && mem_hash == o.mem_hash && trace_hash == o.trace_hash && cycles == o.cycles &&
           save == o.save && pc == o.pc;
  }
};

struct Source {
  const char *rom;  // test ROM path, or nullptr for the program
  bool mmc1;        // program only
};

struct RunOutcome {
  std::vector<FrameMark> marks;
  uint64_t caught_up = 0, cycles = 0;
  bool owed_after_save = false, load_failed = false;
};

bool load(const Source &s) {
  std::string why;
  if (s.rom) return harness_load_file(testrom_path(s.rom), true, &why);
  return harness_load_image(program_image(s.mmc1), false, &why);
}

// Each frame ends with the machine stopped mid-frame a few hundred instructions later, where the
// hashes and a save state must catch the owed phases up first.
RunOutcome run(const Source &s, uint8_t region, uint32_t align, int frames, bool defer) {
  RunOutcome out;
  hw_clock_defer_disabled = defer ? 0 : 1;
  if (!load(s)) return out;
  harness_power_on(region, align);
  cyc_trace_enabled = 1;  // the digest of every bus cycle, with no per-cycle hook
  cyc_trace_hash = 0;
  cyc_trace_cycle = 0;
  for (int f = 0; f < frames; ++f) {
    harness_run_frame();
    const int steps = (f * 97) % 700;
    for (int i = 0; i < steps && !cpu.jammed; ++i) cpu_interp_step();
    FrameMark m{};
    m.hw_hash = cyc_hw_state_hash();
    m.mem_hash = cyc_mem_state_hash();
    m.trace_hash = cyc_trace_hash;
    m.cycles = hw.cycles;
    m.pc = cpu.pc;
    if (f % 8 == 7) {
      uint8_t *data = nullptr;
      size_t size = 0;
      char error[256];
      for (int i = 0; i < 50; ++i) cpu_interp_step();  // owe some phases again
      if (cyc_state_save(&data, &size, error, sizeof error)) {
        m.save.assign((const char *)data, size);
        // Run on from the loaded state: it starts with nothing owed and decides afresh.
        for (int i = 0; i < 50; ++i) cpu_interp_step();
        out.load_failed |= !cyc_state_load(data, size, error, sizeof error);
        std::free(data);
      }
      out.owed_after_save |= hw_clock_owed_phases() != 0;
    }
    out.marks.push_back(m);
  }
  out.caught_up = hw_clock_caught_up;
  out.cycles = hw.cycles;
  cyc_trace_enabled = 0;
  hw_clock_defer_disabled = 0;
  return out;
}

struct DiffCase {
  const char *name;
  Source source;
  uint8_t region;
  uint32_t align;  // NTSC alignment; PAL: the phase (align mod 5)
  int frames;
};

void expect_same_runs(const DiffCase &c) {
  SCOPED_TRACE(c.name);
  const RunOutcome slow = run(c.source, c.region, c.align, c.frames, false);
  const RunOutcome fast = run(c.source, c.region, c.align, c.frames, true);
  ASSERT_EQ(slow.marks.size(), size_t(c.frames)) << "could not load";
  ASSERT_EQ(fast.marks.size(), slow.marks.size());
  EXPECT_EQ(slow.caught_up, 0u) << "deferring switched off still deferred";
  // Enough phases went through the catch-up for the comparison to mean something.
  const double phases = double(fast.cycles) * (c.region ? 6.4 : 6.0);
  EXPECT_GT(double(fast.caught_up), 0.05 * phases) << "caught up " << fast.caught_up << " of " << phases;
  EXPECT_FALSE(fast.owed_after_save);
  EXPECT_FALSE(slow.load_failed || fast.load_failed);
  for (size_t f = 0; f < slow.marks.size(); ++f) {
    const FrameMark &a = slow.marks[f], &b = fast.marks[f];
    if (a == b) continue;
    ADD_FAILURE() << "frame " << f << " differs: hw " << (a.hw_hash == b.hw_hash) << " mem "
                  << (a.mem_hash == b.mem_hash) << " bus " << (a.trace_hash == b.trace_hash) << " cycles "
                  << a.cycles << "/" << b.cycles << " save " << (a.save == b.save) << " pc " << a.pc
                  << "/" << b.pc;
    for (size_t i = 0; i < a.save.size() && i < b.save.size(); ++i)
      if (a.save[i] != b.save[i]) {
        ADD_FAILURE() << "save states differ from byte " << i << " of " << a.save.size();
        break;
      }
    break;
  }
}

class ClockCatchup : public ::testing::Test {
 protected:
  void TearDown() override {
    hw_clock_defer_disabled = 0;
    cyc_trace_enabled = 0;
    hw_tick_probe = nullptr;
    cyc_trace_cycle_hook = nullptr;
  }
};

TEST_F(ClockCatchup, ProgramTouchingPpuBoardAndDmaMatchesTickByTick) {
  const DiffCase cases[] = {
      {"nrom ntsc 0", {nullptr, false}, 0, 0, 24}, {"nrom ntsc 1", {nullptr, false}, 0, 1, 24},
      {"nrom ntsc 2", {nullptr, false}, 0, 2, 24}, {"nrom ntsc 3", {nullptr, false}, 0, 3, 24},
      {"nrom pal 0", {nullptr, false}, 1, 0, 20},  {"nrom pal 2", {nullptr, false}, 1, 2, 20},
      {"nrom pal 4", {nullptr, false}, 1, 4, 20},  {"mmc1 ntsc 1", {nullptr, true}, 0, 1, 24},
      {"mmc1 ntsc 2", {nullptr, true}, 0, 2, 24},  {"mmc1 pal 3", {nullptr, true}, 1, 3, 20},
  };
  for (const DiffCase &c : cases) expect_same_runs(c);
}

TEST_F(ClockCatchup, PublicTestRomsMatchTickByTick) {
  SKIP_WITHOUT_TESTROMS();
  const DiffCase cases[] = {
      {"vbl basics", {"nes-test-roms/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", false}, 0, 0, 30},
      {"vbl set time", {"nes-test-roms/ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", false}, 0, 2, 30},
      {"nmi timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", false}, 0, 1, 30},
      {"suppression", {"nes-test-roms/ppu_vbl_nmi/rom_singles/06-suppression.nes", false}, 0, 3, 30},
      {"nmi on timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", false}, 0, 0, 30},
      {"nmi off timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", false}, 0, 3, 30},
      {"even odd timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", false}, 0, 2, 30},
      {"sprite dma and dmc", {"nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", false}, 0, 1, 30},
      {"dmc basics", {"nes-test-roms/apu_test/rom_singles/7-dmc_basics.nes", false}, 0, 3, 30},
      {"ppu memory writes", {"nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_ppumem.nes", false}, 0, 2, 30},
      {"sprite hit timing", {"nes-test-roms/sprite_hit_tests_2005.10.05/09.timing_basics.nes", false}, 0, 1, 30},
      {"read buffer cnrom", {"nes-test-roms/ppu_read_buffer/test_ppu_read_buffer.nes", false}, 0, 3, 30},
      {"all instrs mmc1", {"nes-test-roms/instr_test-v5/all_instrs.nes", false}, 0, 0, 30},
      {"pal irq timing", {"nes-test-roms/pal_apu_tests/08.irq_timing.nes", false}, 1, 1, 30},
  };
  for (const DiffCase &c : cases) expect_same_runs(c);
}

// Where a tick observer, a per-cycle hook, the light gun, extra lines or a board with PPU-driven
// CPU-side behaviour is present, every phase runs at its tick.
TEST_F(ClockCatchup, NothingIsOwedWhereEveryTickIsWatched) {
  static uint64_t seen;
  struct Case {
    const char *name;
    void (*setup)();
  } cases[] = {
      {"tick probe", [] { hw_tick_probe = [](uint8_t, uint8_t) { seen++; }; }},
      {"cycle hook", [] {
         cyc_trace_cycle_hook = [](const CycTraceCycle *) { seen++; };
         cyc_trace_enabled = 1;
       }},
      {"light gun", [] { ASSERT_TRUE(cyc_zapper_attach(2)); }},
      {"switch", [] { hw_clock_defer_disabled = 1; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load({nullptr, false}));
    harness_power_on(0, 1);
    c.setup();
    hw_clock_sync();
    harness_run_frames(3);
    EXPECT_EQ(hw_clock_caught_up, 0u);
    TearDown();
    hw_zapper = HwZapper{};
  }
  // A board with a PPU-clocked IRQ keeps the tick-by-tick road from power-on.
  std::string mmc3 = program_image(false);
  mmc3[6] = char(0x40);
  ASSERT_TRUE(harness_load_image(mmc3, false));
  harness_power_on(0, 0);
  harness_run_frames(3);
  EXPECT_EQ(hw_clock_caught_up, 0u);
}

// Register accesses in the PPU run ticks part-way through the cycle and read the PPU at once.
TEST_F(ClockCatchup, RunTicksAndOutsideReadersLeaveNothingOwed) {
  ASSERT_TRUE(load({nullptr, false}));
  harness_power_on(0, 0);
  harness_run_frames(2);
  uint32_t owed_seen = 0;
  for (int i = 0; i < 2000; ++i) {
    cpu_interp_step();
    owed_seen = std::max(owed_seen, hw_clock_owed_phases());
    hw_clock_run_ticks(0);
    EXPECT_EQ(hw_clock_owed_phases(), 0u);
  }
  EXPECT_GT(owed_seen, 0u);
  const struct {
    const char *name;
    void (*read)();
  } readers[] = {
      {"frame", [] { cyc_frame_index(); }}, {"argb", [] { cyc_frame_argb(); }},
      {"chr ram", [] { cyc_chr_ram(nullptr); }}, {"oam", [] { cyc_ppu_oam(); }},
      {"hash", [] { cyc_hw_state_hash(); }},
  };
  for (const auto &r : readers) {
    SCOPED_TRACE(r.name);
    uint32_t owed = 0;
    for (int i = 0; i < 200 && !owed; ++i) {
      cpu_interp_step();
      owed = hw_clock_owed_phases();
    }
    ASSERT_GT(owed, 0u);
    r.read();
    EXPECT_EQ(hw_clock_owed_phases(), 0u);
  }
}

// The mod interface's isolated calls reach the PPU ports without running ticks: a $2002 read there
// leaves its VBlank clear to the next dot, which the owed phases must not carry past an NMI sample.
TEST_F(ClockCatchup, IsolatedStatusReadInsideVBlankMatchesTickByTick) {
  auto cpu_cycle = [](uint16_t address, bool write, uint8_t value) {
    hw_cycle_start(address, write ? HW_CYCLE_WRITE : HW_CYCLE_READ);
    if (write)
      hw_write(address, value);
    else
      hw_read(address);
    hw_cycle_finish(0);
  };
  for (uint32_t align = 0; align < 4; ++align) {
    SCOPED_TRACE(align);
    uint64_t hashes[2] = {0, 0}, caught = 0;
    for (int defer = 0; defer < 2; ++defer) {
      hw_clock_defer_disabled = defer ? 0 : 1;
      ASSERT_TRUE(harness_load_image(idle_image(), false));
      harness_power_on(0, align);
      harness_run_frames(2);
      // Into VBlank, past the set pipeline; the flag stays up (nobody reads $2002).
      while (!(ppu.scanline == 245 && ppu.dot > 100)) {
        cpu_interp_step();
        hw_clock_sync();
      }
      for (int i = 0; i < 40; ++i) cpu_interp_step();  // a window opens again
      ASSERT_EQ(ppu.vblank, 1);
      hw_isolated = 1;
      cpu_cycle(0x2000, true, 0x80);
      cpu_cycle(0x2002, false, 0);
      hw_isolated = 0;
      for (int i = 0; i < 3000; ++i) cpu_interp_step();
      harness_run_frames(2);
      hashes[defer] = cyc_trace_mix(cyc_hw_state_hash(), cyc_mem_state_hash());
      caught = hw_clock_caught_up;
    }
    hw_clock_defer_disabled = 0;
    EXPECT_GT(caught, 0u);
    EXPECT_EQ(hashes[0], hashes[1]);
  }
}

}  // namespace
