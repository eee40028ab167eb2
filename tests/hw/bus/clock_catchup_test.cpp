// Deferred PPU work of the clock: the same programs run with the PPU phases owed and caught up,
// and with every phase at its own tick, must give identical frames, state hashes, save states and
// bus digests; and nothing may be owed where the clock promises to run every phase at its tick.
// The common comparisons of each road, kept off against taken, are the walk of the road map
// (tests/hw/roads_test.cpp); here are the boards' windows, the port roads and the edges of the clock.
// Test-only; each run is short so that the executable stays quick under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_carts.h"
#include "harness.h"
#include "hw/boards/mmc.h"
#include "hw/hw.h"
#include "road_runs.h"
#include "runtime/cyc.h"
#include "testroms.h"

namespace {

using namespace road_runs;

class ClockCatchup : public ::testing::Test {
 protected:
  void TearDown() override {
    hw_road_keep_off(HW_FAULT_MMC3_WINDOW, false);
    hw_road_keep_off(HW_ROAD_OWED_PHASES, false);
    hw_road_keep_off(HW_ROAD_QUIET, false);
    cyc_trace_enabled = 0;
    hw_tick_probe = nullptr;
    cyc_trace_cycle_hook = nullptr;
  }
};

// ---- The MMC3 scanline counter on the deferring roads

// The MMC3 scenes at every NTSC alignment and at PAL phases, against every dot at its tick.
TEST_F(ClockCatchup, Mmc3ScenesMatchTickByTick) {
  const DiffCase cases[] = {
      {"mmc3 ntsc 0", MMC3_SCENES, 0, 0, 40}, {"mmc3 ntsc 1", MMC3_SCENES, 0, 1, 40},
      {"mmc3 ntsc 2", MMC3_SCENES, 0, 2, 40}, {"mmc3 ntsc 3", MMC3_SCENES, 0, 3, 40},
      {"mmc3 pal 0", MMC3_SCENES, 1, 0, 36},  {"mmc3 pal 2", MMC3_SCENES, 1, 2, 36},
      {"mmc3 pal 3", MMC3_SCENES, 1, 3, 36},
  };
  for (const DiffCase &c : cases) expect_same_runs(c);
}

TEST_F(ClockCatchup, Mmc3ScenesQuietRoadMatchesGeneralRoad) {
  const DiffCase cases[] = {
      {"mmc3 ntsc 0", MMC3_SCENES, 0, 0, 36}, {"mmc3 ntsc 3", MMC3_SCENES, 0, 3, 36},
      {"mmc3 pal 1", MMC3_SCENES, 1, 1, 36},
  };
  for (const DiffCase &c : cases) expect_same_quiet_runs(c, 0.05);
}

// The relatives that run the scenes program: TxSROM and TQROM with the A12 counter; the Namco 118
// group and Namco 109, which defer without a watch.
TEST_F(ClockCatchup, Mmc3RelativesMatchTickByTick) {
  const uint16_t mappers[] = {118, 119, 206, 88, 154, 95, 76};
  for (size_t i = 0; i < sizeof mappers / sizeof mappers[0]; ++i) {
    const std::string name = "mapper " + std::to_string(mappers[i]);
    Source s = MMC3_SCENES;
    s.as_mapper = mappers[i];
    expect_same_runs({name.c_str(), s, uint8_t(i == 1 ? 1 : 0), uint32_t(i % 4), 24});
  }
}

// Every MMC3 ROM of the manifest, at every alignment.
TEST_F(ClockCatchup, Mmc3PublicRomsMatchTickByTick) {
  SKIP_WITHOUT_TESTROMS();
  const char *roms[] = {
      "nes-test-roms/mmc3_test_2/rom_singles/1-clocking.nes",   "nes-test-roms/mmc3_test_2/rom_singles/2-details.nes",
      "nes-test-roms/mmc3_test_2/rom_singles/3-A12_clocking.nes", "nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes",
      "nes-test-roms/mmc3_test_2/rom_singles/5-MMC3.nes",       "nes-test-roms/mmc3_test_2/rom_singles/6-MMC3_alt.nes",
  };
  for (const char *rom : roms)
    for (uint32_t align = 0; align < 4; ++align) {
      const std::string name = std::string(rom) + " align " + std::to_string(align);
      expect_same_runs({name.c_str(), {rom, false}, 0, align, 40});
    }
}

// Planted faults in the window rule must show in the comparison, at every alignment: the rendering
// rule letting one counted rise too many into a window, the general rule ignoring the counter, the
// rule for frames without rises taken where the sprites come from $1000.
TEST_F(ClockCatchup, Mmc3WindowFaultsAreCaught) {
  Mode ticks, owed;
  ticks.defer = false;
  for (const uint8_t fault : {1, 2, 3}) {
    int caught = 0;
    for (uint32_t align = 0; align < 4; ++align) {
      const RunOutcome slow = run(MMC3_SCENES, 0, align, 16, ticks);
      hw_roads_set_off((hw_roads_off & ~HW_FAULT_MMC3_WINDOW) | uint32_t(fault) << HW_FAULT_MMC3_WINDOW_SHIFT);
      const RunOutcome fast = run(MMC3_SCENES, 0, align, 16, owed);
      hw_road_keep_off(HW_FAULT_MMC3_WINDOW, false);
      ASSERT_EQ(slow.marks.size(), 16u);
      caught += same_marks(slow, fast) ? 0 : 1;
    }
    EXPECT_EQ(caught, 4) << "planted fault " << int(fault) << " went unseen at " << 4 - caught << " alignments";
  }
}

// ---- The MMC5 on the quiet road: its clock (frame detector, timer, sound) runs on every quiet cycle


// The timer fires several times a frame at moving points: re-armed in the NMI handler and, after
// the acknowledging read, in the IRQ handler. The pulses run with their length counters. The main
// loop reads and writes the $6000 bank, which moves every frame and is write-protected three
// frames in four.
std::vector<uint8_t> mmc5_timer_cart() {
  CartProgram p;
  p.init = {{0x5015, 3}, {0x5000, 0x9F}, {0x5002, 120}, {0x5003, 0x18}, {0x5004, 0x5F},
            {0x5006, 40}, {0x5007, 0x28}, {0x5103, 1}};
  p.frame = {{0x520A, 0x11}, {0x5209, CART_FRAME}, {0x5003, 0x18}, {0x5113, CART_FRAME}, {0x5102, CART_FRAME}};
  p.irq_reads = {0x5209};
  p.irq = {{0x520A, 0x03}, {0x5209, CART_FRAME}};
  // LDA $A000, STA $7001, INC $6002, LDA $7003
  p.loop = {0xAD, 0x00, 0xA0, 0x8D, 0x01, 0x70, 0xEE, 0x02, 0x60, 0xAD, 0x03, 0x70};
  ImageSpec spec = ines_spec(5, 8, 16);
  spec.byte8 = 4;  // 32 KB of PRG RAM: banks 0-3, open bus with bit 2 set
  return board_cart(spec, p);
}

// PCM read mode: reads of $8000-$BFFF feed the level; with the PCM IRQ on (once a frame) a zero byte
// raises it, and the handler acknowledges it and goes on in read mode without the IRQ.
std::vector<uint8_t> mmc5_pcm_cart() {
  CartProgram p;
  p.frame = {{0x5010, 0x81}};
  p.irq_reads = {0x5010};
  p.irq = {{0x5010, 0x01}};
  p.loop = {0xAD, 0x00, 0xA0, 0xAD, 0x00, 0x80};  // LDA $A000 (bank 2), LDA $8000 (a zero byte)
  return board_cart(ines_spec(5, 8, 16), p);
}

// Expansion RAM in every mode, one mode a frame: as all four nametables and the split's source, read,
// written and incremented by the main loop while the frame renders (modes 0 and 1 hang the writes on
// the frame detector; modes 2 and 3 keep the bytes from the PPU).
std::vector<uint8_t> mmc5_exram_cart() {
  CartProgram p;
  p.init = {{0x5105, 0xAA}, {0x5201, 0x20}};
  p.frame = {{0x5104, CART_FRAME}, {0x5200, 0x88}};
  // LDA $5C20, STA $5C10, INC $5C30, LDA $5C3F
  p.loop = {0xAD, 0x20, 0x5C, 0x8D, 0x10, 0x5C, 0xEE, 0x30, 0x5C, 0xAD, 0x3F, 0x5C};
  return board_cart(ines_spec(5, 8, 16), p);
}

// Mask writes all through the frame: most keep rendering on with other bits (background or
// sprites alone, the left columns, emphasis), which leave the owed window open with the write
// still landing; every 256th pass turns rendering off and on again, which ends the window.
std::vector<uint8_t> mmc5_mask_cart() {
  CartProgram p;
  // LDA #$1E, STA $2001, LDA #$0A, STA $2001, LDA #$F4, STA $2001, DEC $10, BNE +10,
  // LDA #$00, STA $2001, LDA #$1E, STA $2001
  p.loop = {0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xA9, 0x0A, 0x8D, 0x01, 0x20, 0xA9, 0xF4, 0x8D, 0x01, 0x20, 0xC6,
            0x10, 0xD0, 0x0A, 0xA9, 0x00, 0x8D, 0x01, 0x20, 0xA9, 0x1E, 0x8D, 0x01, 0x20};
  return board_cart(ines_spec(5, 8, 16), p);
}

// Control writes all through the frame, as a raster demo makes them a line: most store the value
// the board and the PPU already hold, between mask writes, and leave the owed phases owed; every
// 8th pass stores 8x16 sprites and the other nametable for a few cycles, which the board's copy
// and the fetches must take at their place.
std::vector<uint8_t> mmc5_control_cart() {
  CartProgram p;
  // LDA #$80, STA $2000, LDA #$1E, STA $2001, DEC $10, LDA $10, AND #7, BNE +10,
  // LDA #$A1, STA $2000, LDA #$80, STA $2000
  // 1 KB CHR banks, set A and set B apart: a fetch on the wrong set shows.
  p.init = {{0x5101, 3}, {0x5120, 1}, {0x5121, 2}, {0x5122, 3}, {0x5123, 4},
            {0x5128, 5}, {0x5129, 6}, {0x512A, 7}, {0x512B, 8}};
  p.loop = {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xC6, 0x10, 0xA5, 0x10,
            0x29, 0x07, 0xD0, 0x0A, 0xA9, 0xA1, 0x8D, 0x00, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20};
  return board_cart(ines_spec(5, 8, 16), p);
}

// Code run from expansion RAM, as games copy routines there: reset stores a delay loop, a read of a
// byte next to it and an RTS at $5C00; every pass of the main loop sets mode 2 or 3 (the frame
// counter's low bit), calls the routine and increments the byte it reads (mode 3 ignores that).
std::vector<uint8_t> mmc5_exram_code_cart() {
  CartProgram p;
  // $5C00 LDX #$30, DEX, BNE -3, LDA $5C20, STA $03, RTS
  const uint8_t routine[] = {0xA2, 0x30, 0xCA, 0xD0, 0xFD, 0xAD, 0x20, 0x5C, 0x85, 0x03, 0x60};
  p.init = {{0x5104, 2}};
  for (size_t i = 0; i < sizeof routine; ++i) p.init.push_back({uint16_t(0x5C00 + i), routine[i]});
  // LDA $01, AND #1, ORA #2, STA $5104, JSR $5C00, INC $5C20
  p.loop = {0xA5, 0x01, 0x29, 0x01, 0x09, 0x02, 0x8D, 0x04, 0x51, 0x20, 0x00, 0x5C, 0xEE, 0x20, 0x5C};
  return board_cart(ines_spec(5, 8, 16), p);
}

// Scanline IRQs near the top of the frame: the target follows the frame counter (0 to 39 over the
// runs), so the first lines' IRQs come right after the frame starts at the pre-render line's end.
std::vector<uint8_t> mmc5_early_irq_cart() {
  CartProgram p;
  p.init = {{0x5204, 0x80}};
  p.frame = {{0x5203, CART_FRAME}};
  p.irq_reads = {0x5204};
  p.loop = {0xAD, 0x00, 0xA0, 0xE6, 0x03};  // LDA $A000, INC $03
  return board_cart(ines_spec(5, 8, 16), p);
}

// Code and data in the MMC5's last page short of its vectors, which the quiet road reads on a second
// look off its table: every pass of the main loop calls a delay loop at $FC00 that reads the byte
// next to the vectors and then the NMI vector, which the board watches.
std::vector<uint8_t> mmc5_tail_cart() {
  CartProgram p;
  p.loop = {0x20, 0x00, 0xFC};  // JSR $FC00
  const ImageSpec spec = ines_spec(5, 8, 16);
  std::vector<uint8_t> image = board_cart(spec, p);
  // LDX #$20, DEX, BNE -3, LDA $FFF9, STA $03, LDA $FFFA, STA $04, RTS
  const uint8_t routine[] = {0xA2, 0x20, 0xCA, 0xD0, 0xFD, 0xAD, 0xF9, 0xFF, 0x85, 0x03, 0xAD, 0xFA, 0xFF, 0x85, 0x04, 0x60};
  const size_t base = 16 + size_t(spec_prg_size(spec)) - 8192;
  for (size_t i = 0; i < sizeof routine; ++i) image[base + 0x1C00 + i] = routine[i];
  image[base + 0x1FF9] = 0x5A;
  return image;
}

const Source MMC5_TIMER{nullptr, false, false, nullptr, 0, mmc5_timer_cart};
const Source MMC5_TAIL{nullptr, false, false, nullptr, 0, mmc5_tail_cart};
const Source MMC5_EARLY_IRQ{nullptr, false, false, nullptr, 0, mmc5_early_irq_cart};
const Source MMC5_EXRAM_CODE{nullptr, false, false, nullptr, 0, mmc5_exram_code_cart};
const Source MMC5_MASK{nullptr, false, false, nullptr, 0, mmc5_mask_cart};
const Source MMC5_CONTROL{nullptr, false, false, nullptr, 0, mmc5_control_cart};
const Source MMC5_EXRAM{nullptr, false, false, nullptr, 0, mmc5_exram_cart};
const Source MMC5_PCM{nullptr, false, false, nullptr, 0, mmc5_pcm_cart};

TEST_F(ClockCatchup, Mmc5QuietRoadMatchesGeneralRoad) {
  const struct {
    DiffCase c;
    double share;
  } cases[] = {
      {{"bench ntsc 0", MMC5_BENCH, 0, 0, 16}, 0.3}, {{"bench ntsc 1", MMC5_BENCH, 0, 1, 16}, 0.3},
      {{"bench ntsc 2", MMC5_BENCH, 0, 2, 16}, 0.3}, {{"bench ntsc 3", MMC5_BENCH, 0, 3, 16}, 0.3},
      {{"bench pal 0", MMC5_BENCH, 1, 0, 14}, 0.3},  {{"bench pal 3", MMC5_BENCH, 1, 3, 14}, 0.3},
      {{"timer ntsc 1", MMC5_TIMER, 0, 1, 16}, 0.3}, {{"timer pal 2", MMC5_TIMER, 1, 2, 14}, 0.3},
      {{"pcm ntsc 2", MMC5_PCM, 0, 2, 16}, 0.1},     {{"scenes ntsc 3", MMC5_SCENES, 0, 3, 24}, 0.1},
      {{"scenes pal 1", MMC5_SCENES, 1, 1, 24}, 0.1}, {{"exram ntsc 2", MMC5_EXRAM, 0, 2, 24}, 0.1},
      {{"exram code ntsc 0", MMC5_EXRAM_CODE, 0, 0, 16}, 0.3}, {{"exram code pal 3", MMC5_EXRAM_CODE, 1, 3, 14}, 0.3},
      {{"last page ntsc 1", MMC5_TAIL, 0, 1, 16}, 0.3},      {{"last page pal 2", MMC5_TAIL, 1, 2, 14}, 0.3},
  };
  for (const auto &k : cases) expect_same_quiet_runs(k.c, k.share);
}

TEST_F(ClockCatchup, Mmc5PublicRomsQuietRoadMatchesGeneralRoad) {
  SKIP_WITHOUT_TESTROMS();
  const DiffCase cases[] = {
      {"mmc5exram", {"nes-test-roms/exram/mmc5exram.nes", false}, 0, 1, 30},
      {"mmc5test", {"nes-test-roms/mmc5test_v2/mmc5test.nes", false}, 0, 2, 30},
  };
  for (const DiffCase &c : cases) expect_same_quiet_runs(c, 0.05);
}

// ---- The MMC5 board's fetches on the batched roads

// Against every dot at its tick: the scenes at every NTSC alignment and at PAL phases (whose 3.2
// dots a CPU cycle move the board clock against the fetch pattern), the benchmark and timer
// cartridges on both.
TEST_F(ClockCatchup, Mmc5CartridgesMatchTickByTick) {
  const DiffCase cases[] = {
      {"scenes ntsc 0", MMC5_SCENES, 0, 0, 36}, {"scenes ntsc 1", MMC5_SCENES, 0, 1, 36},
      {"scenes ntsc 2", MMC5_SCENES, 0, 2, 36}, {"scenes ntsc 3", MMC5_SCENES, 0, 3, 36},
      {"scenes pal 0", MMC5_SCENES, 1, 0, 32},  {"scenes pal 2", MMC5_SCENES, 1, 2, 32},
      {"scenes pal 4", MMC5_SCENES, 1, 4, 32},  {"bench ntsc 2", MMC5_BENCH, 0, 2, 24},
      {"bench pal 1", MMC5_BENCH, 1, 1, 24},    {"timer pal 3", MMC5_TIMER, 1, 3, 24},
      {"exram ntsc 1", MMC5_EXRAM, 0, 1, 24},   {"exram ntsc 3", MMC5_EXRAM, 0, 3, 24},
      {"exram pal 2", MMC5_EXRAM, 1, 2, 24},    {"mask ntsc 0", MMC5_MASK, 0, 0, 24},
      {"mask ntsc 3", MMC5_MASK, 0, 3, 24},     {"mask pal 1", MMC5_MASK, 1, 1, 24},
      {"control ntsc 0", MMC5_CONTROL, 0, 0, 24}, {"control ntsc 2", MMC5_CONTROL, 0, 2, 24},
      {"control pal 3", MMC5_CONTROL, 1, 3, 24},
      {"exram code ntsc 2", MMC5_EXRAM_CODE, 0, 2, 24}, {"exram code pal 1", MMC5_EXRAM_CODE, 1, 1, 24},
      {"early irq ntsc 0", MMC5_EARLY_IRQ, 0, 0, 40},   {"early irq ntsc 3", MMC5_EARLY_IRQ, 0, 3, 40},
      {"early irq pal 2", MMC5_EARLY_IRQ, 1, 2, 40},
  };
  for (const DiffCase &c : cases) expect_same_runs(c);
}

// The board's own tile runs against the general fetches, both roads owing PPU phases, NTSC and PAL:
// the runs must take most background tiles and leave every frame as the general fetches do.
TEST_F(ClockCatchup, Mmc5TileRunsMatchGeneralFetches) {
  const DiffCase cases[] = {
      {"mmc5 ntsc 1", MMC5_SCENES, 0, 1, 36}, {"mmc5 ntsc 3", MMC5_SCENES, 0, 3, 36},
      {"mmc5 pal 0", MMC5_SCENES, 1, 0, 32},  {"mmc5 pal 2", MMC5_SCENES, 1, 2, 32},
      {"mmc5 pal 4", MMC5_SCENES, 1, 4, 32},
  };
  for (const DiffCase &c : cases) {
    SCOPED_TRACE(c.name);
    Mode owed;
    hw_road_keep_off(HW_ROAD_MMC5_TILE_RUNS, true);
    const RunOutcome general = run(c.source, c.region, c.align, c.frames, owed);
    hw_road_keep_off(HW_ROAD_MMC5_TILE_RUNS, false);
    const uint64_t before = hw_road_counts.mmc5_run_tiles, slots_before = hw_road_counts.mmc5_run_slots;
    const RunOutcome runs = run(c.source, c.region, c.align, c.frames, owed);
    ASSERT_EQ(general.marks.size(), size_t(c.frames)) << "could not load";
    // About 31 of a line's 32 tiles when nothing splits the runs; at least half of them here. The
    // same share of the line ends' sprite fetch slots.
    EXPECT_GT(double(hw_road_counts.mmc5_run_tiles - before), 0.5 * 31 * 240 * c.frames);
    EXPECT_GT(double(hw_road_counts.mmc5_run_slots - slots_before), 0.5 * 8 * 240 * c.frames);
    expect_same_marks(general, runs);
  }
}

// Instruction by instruction: the cycle count, registers, interrupt latches, the sampled IRQ line,
// the bus latches, the whole APU record and the owed PPU phases must be the same after every
// instruction on both roads, so that an interrupt, a DMA or an APU event one cycle off is caught
// where it happens.
uint64_t instruction_digest() {
  hw_quiet_settle();  // a lazy stretch's cycles are accounted when someone looks
  uint64_t h = cyc_trace_mix(hw.cycles, cpu.pc);
  const uint8_t bytes[] = {cpu.a, cpu.x, cpu.y, cpu.s, cpu_pack_p(0), cpu.nmi_line, cpu.nmi_edge, cpu.nmi_take,
                           cpu.irq_take, hw.irq_line, hw.data_bus, hw.internal_bus, hw.data_driven, hw.tick,
                           hw_region_timing.phase, hw_quiet.owed_half_first};
  for (const uint8_t b : bytes) h = cyc_trace_mix(h, b);
  h = cyc_trace_mix(h, hw_clock_owed_phases());
  h = cyc_trace_mix(h, hw_dma_stalls);
  const auto mix_bytes = [&h](const void *record, size_t size) {
    const uint8_t *a = static_cast<const uint8_t *>(record);
    for (size_t i = 0; i < size; i += 4) {
      uint32_t w = 0;
      std::memcpy(&w, a + i, size - i < 4 ? size - i : 4);
      h = cyc_trace_mix(h, w);
    }
  };
  mix_bytes(&apu, sizeof apu);
  // A board with a CPU clock: its whole record, read as it stands (owing the same phases on both roads).
  if (hw_cart.mapper == 5) {
    hw_cart_sync();  // the sound part's owed cycles, run the same way on both roads
    mix_bytes(&hw_cart.mmc5, sizeof hw_cart.mmc5);
  }
  return h;
}

// With sound, the channels' owed steps run before each digest; with pads, the buttons of both
// change every few hundred instructions; with whole_apu, the general road's run also keeps the APU
// on its whole road every cycle (the reference for the APU's own quiet and light steps).
struct StepMode {
  bool sound = false, pads = false, whole_apu = false;
};

std::vector<uint64_t> step_digests(const Source &s, uint8_t region, uint32_t align, bool quiet, int steps,
                                   StepMode mode = {}) {
  std::vector<uint64_t> out;
  hw_road_keep_off(HW_ROAD_QUIET, !quiet);
  hw_road_keep_off(HW_ROAD_APU_QUIET, !(quiet || !mode.whole_apu));
  if (!load(s)) return out;
  harness_power_on(region, align);
  if (mode.sound) apu_audio_enable(true, 44100);
  if (cpu.power_on_pending) cpu_power_on_sequence();
  out.reserve(steps);
  for (int i = 0; i < steps; ++i) {
    if (cpu.jammed) break;
    if (mode.pads && i % 331 == 0) {
      hw_set_controller(0, uint8_t(i * 37 + 0x5A));
      hw_set_controller(1, uint8_t(i * 91 + 0xC3));
    }
    cpu_interp_step();
    hw_frame_done = 0;  // no frame runner here: the PPU runs on through the frame ends
    if (mode.sound) apu_sound_sync();
    out.push_back(instruction_digest());
  }
  if (mode.sound) apu_audio_enable(false, 0);
  hw_road_keep_off(HW_ROAD_QUIET, false);
  hw_road_keep_off(HW_ROAD_APU_QUIET, false);
  return out;
}

TEST_F(ClockCatchup, QuietRoadMatchesGeneralRoadInstructionByInstruction) {
  const struct {
    const char *name;
    Source source;
    uint8_t region;
    uint32_t align;
  } cases[] = {
      {"irqs nrom ntsc 0", {nullptr, false, true}, 0, 0}, {"irqs nrom ntsc 1", {nullptr, false, true}, 0, 1},
      {"irqs mmc1 ntsc 2", {nullptr, true, true}, 0, 2},  {"irqs mmc1 ntsc 3", {nullptr, true, true}, 0, 3},
      {"irqs nrom pal 3", {nullptr, false, true}, 1, 3},  {"ppu nrom ntsc 1", {nullptr, false}, 0, 1},
      {"mmc5 ntsc 0", MMC5_BENCH, 0, 0},                   {"mmc5 ntsc 3", MMC5_BENCH, 0, 3},
      {"mmc5 pal 2", MMC5_BENCH, 1, 2},                    {"mmc5 timer ntsc 1", MMC5_TIMER, 0, 1},
      {"mmc5 pcm ntsc 2", MMC5_PCM, 0, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint64_t> general = step_digests(c.source, c.region, c.align, false, 60000);
    const std::vector<uint64_t> quiet = step_digests(c.source, c.region, c.align, true, 60000);
    EXPECT_GT(hw_road_counts.quiet_granted, hw.cycles / 4);
    ASSERT_EQ(general.size(), quiet.size());
    const auto diff = std::mismatch(general.begin(), general.end(), quiet.begin());
    EXPECT_TRUE(diff.first == general.end()) << "first difference after instruction "
                                             << (diff.first - general.begin());
  }
}


// The runs of $2007 writes the catch-up makes piece by piece inside a line's picture, against every
// dot at its tick: at every NTSC alignment and on PAL.
TEST_F(ClockCatchup, PaletteWritesWithRenderingOffMatchTickByTick) {
  const Source writes{nullptr, false, false, nullptr, 0, palette_writes_cart};
  const DiffCase cases[] = {
      {"ntsc 0", writes, 0, 0, 16}, {"ntsc 1", writes, 0, 1, 16}, {"ntsc 2", writes, 0, 2, 16},
      {"ntsc 3", writes, 0, 3, 16}, {"pal 1", writes, 1, 1, 14},  {"pal 4", writes, 1, 4, 14},
  };
  for (const DiffCase &c : cases) expect_same_runs(c);
}


// A cartridge against every dot at its tick, frames long at every NTSC alignment and two PAL phases;
// the road it is made for must have been taken (`taken`, its count) per_frame times a frame.
void expect_same_runs_taking(const Source &s, int frames, const uint64_t &taken, uint64_t per_frame) {
  const DiffCase cases[] = {
      {"ntsc 0", s, 0, 0, frames}, {"ntsc 1", s, 0, 1, frames}, {"ntsc 2", s, 0, 2, frames},
      {"ntsc 3", s, 0, 3, frames}, {"pal 1", s, 1, 1, frames},  {"pal 4", s, 1, 4, frames},
  };
  for (const DiffCase &c : cases) {
    const uint64_t before = taken;
    expect_same_runs(c);
    EXPECT_GT(taken - before, per_frame * uint64_t(c.frames)) << c.name;
  }
}


// A sprite DMA's OAM writes with the dots before them owed, where those dots and the write fall
// between the picture and the pre-render line, against every dot at its tick: at every NTSC
// alignment and on PAL. The road must have been taken.
TEST_F(ClockCatchup, OamDmaInVBlankMatchesTickByTick) {
  expect_same_runs_taking({nullptr, false, false, nullptr, 0, oam_dma_cart}, 70, hw_road_counts.owed_oam_writes, 100);
}

// The delayed parts of $2001 writes that keep the show bits, which the steady road lets count down
// through a line's end and lands after its runs, against every dot at its tick: at every NTSC
// alignment and on PAL. The road must have been taken.
TEST_F(ClockCatchup, EmphasisWritesWhileRenderingMatchTickByTick) {
  expect_same_runs_taking({nullptr, false, false, nullptr, 0, emphasis_writes_cart}, 16, hw_road_counts.mask_landing_spans, 30);
}

// $2004 reads while the PPU idles are counted with the lazy stretch's cycles, the clock left at the
// tick where the general road's read leaves it (ticks 1..7 of the read's cycle owed): instruction by
// instruction and frame by frame with save states taken and loaded in between, at every alignment,
// silent and with sound. The OAM stress test reads $2004 in a tight loop with rendering off; the
// program reads it right after a $2003 write and again at once, while rendering and while idle; the
// OAM reads cartridge reads it in runs, rendering on and off a few frames at a time.
TEST_F(ClockCatchup, QuietRoadCountsOamReadsWhileThePpuIdles) {
  SKIP_WITHOUT_TESTROMS();
  const Source stress{"nes-test-roms/oam_stress/oam_stress.nes", false};
  const Source reads{nullptr, false, false, nullptr, 0, oam_reads_cart};
  const struct {
    const char *name;
    Source source;
    uint32_t align;
    bool sound;
    uint64_t min_reads;
  } cases[] = {
      {"oam stress 0", stress, 0, false, 10000}, {"oam stress 1 sound", stress, 1, true, 10000},
      {"oam stress 2", stress, 2, false, 10000}, {"oam stress 3 sound", stress, 3, true, 10000},
      {"program 1", {nullptr, false}, 1, false, 100}, {"program 2 sound", {nullptr, false}, 2, true, 100},
      {"oam reads 0", reads, 0, false, 1000},           {"oam reads 3 sound", reads, 3, true, 1000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StepMode mode;
    mode.sound = c.sound;
    const std::vector<uint64_t> general = step_digests(c.source, 0, c.align, false, 200000, mode);
    EXPECT_EQ(hw_road_counts.quiet_oam_reads, 0u);
    const std::vector<uint64_t> quiet = step_digests(c.source, 0, c.align, true, 200000, mode);
    EXPECT_GT(hw_road_counts.quiet_oam_reads, c.min_reads);
    ASSERT_EQ(general.size(), quiet.size());
    const auto diff = std::mismatch(general.begin(), general.end(), quiet.begin());
    EXPECT_TRUE(diff.first == general.end()) << "first difference after instruction "
                                             << (diff.first - general.begin());
  }
  for (uint32_t align = 0; align < 4; ++align) {
    const std::string name = "oam stress frames " + std::to_string(align);
    expect_same_quiet_runs({name.c_str(), stress, 0, align, 40}, 0.3);
    const std::string reads_name = "oam reads frames " + std::to_string(align);
    expect_same_quiet_runs({reads_name.c_str(), reads, 0, align, 40}, 0.3);
  }
}

// $2001, $2006 and $2007 writes while the PPU idles are counted with the lazy stretch's cycles: t
// and the toggle change at once, the masks, the copies to v, the bytes and the request starts wait
// among the owed phases where the general road's writes leave them. Instruction by instruction and frame by frame,
// at every alignment, silent and with sound. The palette writes cartridge points v into the palette
// and writes runs six and four cycles apart, after a $2002 read and across line ends and VBlank; the
// full palette demo draws its picture with them, several lines of writes to one catch-up.
TEST_F(ClockCatchup, QuietRoadCountsMaskAddressAndDataWritesWhileThePpuIdles) {
  const Source writes{nullptr, false, false, nullptr, 0, palette_writes_cart};
  const Source demo{"nes-test-roms/full_palette/full_palette.nes", false};
  const bool have_demo = testroms_present();
  const struct {
    const char *name;
    Source source;
    uint32_t align;
    bool sound;
    uint64_t min_writes;
  } cases[] = {
      {"palette writes 0", writes, 0, false, 20000}, {"palette writes 1 sound", writes, 1, true, 20000},
      {"palette writes 2", writes, 2, false, 20000}, {"palette writes 3 sound", writes, 3, true, 20000},
      {"full palette 0 sound", demo, 0, true, 10000}, {"full palette 2", demo, 2, false, 10000},
  };
  for (const auto &c : cases) {
    if (c.source.rom && !have_demo) continue;
    SCOPED_TRACE(c.name);
    StepMode mode;
    mode.sound = c.sound;
    const std::vector<uint64_t> general = step_digests(c.source, 0, c.align, false, 200000, mode);
    EXPECT_EQ(hw_road_counts.quiet_data_writes + hw_road_counts.quiet_address_writes + hw_road_counts.quiet_mask_writes, 0u);
    const std::vector<uint64_t> quiet = step_digests(c.source, 0, c.align, true, 200000, mode);
    EXPECT_GT(hw_road_counts.quiet_data_writes, c.min_writes);
    EXPECT_GT(hw_road_counts.quiet_address_writes, c.min_writes / 10);
    EXPECT_GT(hw_road_counts.quiet_mask_writes, c.min_writes / 40);
    ASSERT_EQ(general.size(), quiet.size());
    const auto diff = std::mismatch(general.begin(), general.end(), quiet.begin());
    EXPECT_TRUE(diff.first == general.end()) << "first difference after instruction "
                                             << (diff.first - general.begin());
  }
  for (uint32_t align = 0; align < 4; ++align) {
    const std::string name = "palette writes frames " + std::to_string(align);
    expect_same_quiet_runs({name.c_str(), writes, 0, align, 30}, 0.3);
    if (!have_demo) continue;
    const std::string demo_name = "full palette frames " + std::to_string(align);
    expect_same_quiet_runs({demo_name.c_str(), demo, 0, align, 30}, 0.3);
  }
}

// Controller reads and $4016 writes leave the quiet stretch going: the ports' work after them (the
// shift two cycles after a read, the load or release of a strobe) is counted with the stretch's
// cycles. Instruction by instruction as on the general road with the APU's whole road, while the
// pads change, and the reads did not end the stretches they fell in (each did before).
TEST_F(ClockCatchup, QuietRoadCarriesTheControllerPorts) {
  const Source ports{nullptr, false, false, nullptr, 0, ports_cart};
  const struct {
    const char *name;
    uint8_t region;
    uint32_t align;
    bool sound;
  } cases[] = {{"ntsc 0", 0, 0, false}, {"ntsc 3 sound", 0, 3, true}, {"pal 1", 1, 1, false}, {"pal 4 sound", 1, 4, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StepMode mode;
    mode.sound = c.sound;
    mode.pads = mode.whole_apu = true;
    const std::vector<uint64_t> general = step_digests(ports, c.region, c.align, false, 60000, mode);
    const std::vector<uint64_t> quiet = step_digests(ports, c.region, c.align, true, 60000, mode);
    ASSERT_EQ(general.size(), 60000u);
    ASSERT_EQ(general.size(), quiet.size());
    const auto diff = std::mismatch(general.begin(), general.end(), quiet.begin());
    EXPECT_TRUE(diff.first == general.end()) << "first difference after instruction "
                                             << (diff.first - general.begin());
    const uint64_t reads = 23u * (hw.ram[0x03] | hw.ram[0x04] << 8);
    EXPECT_GT(reads, 10000u);
    EXPECT_LT(hw_road_counts.quiet_stretches, reads / 2);
  }
}

// The DMC's expiries that change nothing outside its output unit (a silent channel, or a level
// held at its clamp) leave the quiet stretch going and are counted with its cycles: instruction by
// instruction as on the general road with the APU's whole road, with samples that start, play, end
// and idle, and far fewer stretches than expiries.
TEST_F(ClockCatchup, QuietRoadRunsThroughQuietDmcExpiries) {
  const struct {
    const char *name;
    Source source;
    uint8_t region;
    uint32_t align;
    bool sound;
  } cases[] = {
      {"level 0 ntsc 1", {nullptr, false, false, nullptr, 0, [] { return dmc_wait_cart(0x00, 0x00); }}, 0, 1, false},
      {"level 0 pal 3 sound", {nullptr, false, false, nullptr, 0, [] { return dmc_wait_cart(0x00, 0x00); }}, 1, 3, true},
      {"top ntsc 2 sound", {nullptr, false, false, nullptr, 0, [] { return dmc_wait_cart(0x7F, 0xFF); }}, 0, 2, true},
      {"top pal 0", {nullptr, false, false, nullptr, 0, [] { return dmc_wait_cart(0x7F, 0xFF); }}, 1, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StepMode mode;
    mode.sound = c.sound;
    mode.whole_apu = true;
    const std::vector<uint64_t> general = step_digests(c.source, c.region, c.align, false, 200000, mode);
    const std::vector<uint64_t> quiet = step_digests(c.source, c.region, c.align, true, 200000, mode);
    ASSERT_EQ(general.size(), 200000u);
    ASSERT_EQ(general.size(), quiet.size());
    const auto diff = std::mismatch(general.begin(), general.end(), quiet.begin());
    EXPECT_TRUE(diff.first == general.end()) << "first difference after instruction "
                                             << (diff.first - general.begin());
    EXPECT_GE(hw.ram[0x00], 15) << "frames";
    // At least one expiry every 428 cycles (PAL 398), played or idle.
    EXPECT_LT(hw_road_counts.quiet_stretches, hw.cycles / 428 / 2);
  }
}

// Changes made from outside between instructions (as a state load or a debugger would make them,
// through the APU's state pointer): a frame IRQ flag up with its output still low must reach the
// IRQ line at the next sample; a DMC fetch request must be served at the next read.
TEST_F(ClockCatchup, QuietRoadSeesApuRecordChangesAtOnce) {
  const struct {
    const char *name;
    void (*change)(ApuState &);
  } changes[] = {
      {"frame irq flag", [](ApuState &a) { a.frame_irq = 1, a.frame_irq_out = 0, a.irq_inhibit = 0; }},
      {"dmc fetch", [](ApuState &a) { a.dmc_dma = a.dmc_playing = 1, a.dmc_bytes = 5; }},
      {"sprite dma", [](ApuState &a) { a.oam_dma = a.oam_dma_first = 1, a.oam_dma_index = 0; }},
  };
  for (const auto &c : changes) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t> digests[2];
    for (int quiet = 0; quiet < 2; ++quiet) {
      hw_road_keep_off(HW_ROAD_QUIET, !quiet);
      ASSERT_TRUE(load({nullptr, false, true}));
      harness_power_on(0, 1);
      harness_run_frames(2);
      for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 37 * round + 5; ++i) cpu_interp_step();
        c.change(*static_cast<ApuState *>(apu_state_ptr(nullptr)));
        for (int i = 0; i < 300; ++i) {
          cpu_interp_step();
          digests[quiet].push_back(instruction_digest());
        }
      }
    }
    EXPECT_GT(hw_road_counts.quiet_granted, 0u);
    ASSERT_EQ(digests[0].size(), digests[1].size());
    const auto diff = std::mismatch(digests[0].begin(), digests[0].end(), digests[1].begin());
    EXPECT_TRUE(diff.first == digests[0].end()) << "first difference after step " << (diff.first - digests[0].begin());
  }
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
      {"switch", [] { hw_road_keep_off(HW_ROAD_OWED_PHASES, true); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load({nullptr, false}));
    harness_power_on(0, 1);
    c.setup();
    hw_clock_sync();
    harness_run_frames(3);
    EXPECT_EQ(hw_road_counts.caught_up, 0u);
    TearDown();
    hw_zapper = HwZapper{};
  }
  // A board with a PPU-clocked IRQ and a CPU-clocked delay (RAMBO-1) keeps the tick-by-tick road.
  std::string rambo = program_image(false);
  rambo[7] = char(0x40);
  ASSERT_TRUE(harness_load_image(rambo, false));
  harness_power_on(0, 0);
  harness_run_frames(3);
  EXPECT_EQ(hw_road_counts.caught_up, 0u);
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
      hw_road_keep_off(HW_ROAD_OWED_PHASES, !defer);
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
      caught = hw_road_counts.caught_up;
    }
    hw_road_keep_off(HW_ROAD_OWED_PHASES, false);
    EXPECT_GT(caught, 0u);
    EXPECT_EQ(hashes[0], hashes[1]);
  }
}

}  // namespace
