// The MMC5 scanline IRQ on the whole machine at every CPU/PPU alignment: pending rises at dot 4 of
// the target line (the read after the line's three equal nametable reads), and the IRQ line follows
// at the first IRQ sample after the next NMI sample (M2's rise), whichever tick the dot fell on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board_carts.h"
#include "harness.h"
#include "hw/boards/mmc5/mmc5_ppu.h"
#include "hw/hw.h"

namespace {

constexpr uint8_t TARGET = 100;

std::string cart(uint8_t target, bool render) {
  CartProgram p;
  p.init = {{0x5203, target}, {0x5204, 0x80}};
  p.frame = {{0x5204, 0x80}};
  p.irq = {{0x5204, 0x00}};  // off until the next frame: the handler runs once per frame
  p.render = render;
  const std::vector<uint8_t> d = board_cart(ines_spec(5, 8, 16), p);
  return std::string(d.begin(), d.end());
}

uint16_t irq_vector(const std::string &image) {
  const size_t at = image.size() - 131072 - 2;  // the last PRG bytes precede 128 KB of CHR
  return uint16_t((uint8_t)image[at] | (uint8_t)image[at + 1] << 8);
}

struct Probe {
  bool rose = false, nmi_after = false, done = false, early = false;
  int frame_lost_at = -1;  // a visible line on which the detector left the frame
  uint8_t pending = 0;  // pending as of the last dot
  uint16_t line = 0, dot = 0;
  uint8_t tick = 0, line_at_sample = 0;
};
Probe probe;

void on_tick(uint8_t tick, uint8_t work) {
  Probe &p = probe;
  if (p.done) return;
  const uint8_t was = p.pending;
  if (work == HW_WORK_PPU_DOT) p.pending = hw_cart.mmc5.m5_scan[4];
  if (!hw_cart.mmc5.m5_scan[5] && ppu.scanline >= 1 && ppu.scanline < 239 && p.frame_lost_at < 0)
    p.frame_lost_at = ppu.scanline;
  if (work == HW_WORK_PPU_DOT && !p.rose && !was && p.pending) {
    p.rose = true;
    p.line = ppu.scanline;
    p.dot = ppu.dot;
    p.tick = tick;
  } else if (p.rose && work == HW_WORK_NMI_SAMPLE) {
    p.nmi_after = true;
  } else if (p.rose && work == HW_WORK_IRQ_SAMPLE) {
    if (!p.nmi_after) {
      if (hw.irq_line) p.early = true;
    } else {
      p.line_at_sample = hw.irq_line;
      p.done = true;
    }
  }
}

// Cycle count at which the CPU starts the IRQ handler of the next frame's scanline IRQ.
uint64_t run_to_irq(const std::string &image, uint32_t align, bool probed, uint8_t region = 0) {
  EXPECT_TRUE(harness_load_image(image, false));
  harness_power_on(region, align);
  EXPECT_EQ(harness_run_frames(3), 0);
  probe = Probe{};
  probe.pending = hw_cart.mmc5.m5_scan[4];  // still set from the last frame's IRQ
  hw_tick_probe = probed ? on_tick : nullptr;
  const uint16_t handler = irq_vector(image);
  uint64_t at = 0;
  for (int i = 0; i < 200000 && !at; i++) {
    cpu_interp_step();
    if (cpu.pc == handler) at = hw.cycles;
  }
  hw_tick_probe = nullptr;
  return at;
}

class Mmc5Irq : public testing::TestWithParam<uint32_t> {};

TEST_P(Mmc5Irq, PendingAtDotFourAndLineAfterTheNextM2Rise) {
  const uint32_t align = GetParam();
  const std::string image = cart(TARGET, true);
  const uint64_t probed = run_to_irq(image, align, true);
  ASSERT_TRUE(probe.rose) << "align " << align;
  EXPECT_EQ(probe.line, TARGET);
  EXPECT_EQ(probe.dot, 4);
  EXPECT_FALSE(probe.early) << "the IRQ line rose before the CPU's M2 rise could see it (tick " << int(probe.tick)
                            << ")";
  EXPECT_EQ(probe.line_at_sample, 1) << "align " << align << " tick " << int(probe.tick);
  // The fixed per-alignment tick order gives the same CPU cycle as the probed tick-by-tick road.
  const uint64_t fixed = run_to_irq(image, align, false);
  EXPECT_NE(probed, 0u);
  EXPECT_EQ(fixed, probed) << "align " << align;
}

INSTANTIATE_TEST_SUITE_P(Alignments, Mmc5Irq, testing::Values(0u, 1u, 2u, 3u),
                         [](const auto &info) { return "align" + std::to_string(info.param); });

// PAL's 3.2 dots a CPU cycle: the detector stays in the frame through every visible line (each
// CPU cycle there has PPU reads) and the IRQ comes at dot 4 of its line deep in the frame, at
// every phase.
class Mmc5IrqPal : public testing::TestWithParam<uint32_t> {};

TEST_P(Mmc5IrqPal, FrameKeptAndPendingAtDotFourOfALateLine) {
  const uint32_t phase = GetParam();
  const std::string image = cart(200, true);
  run_to_irq(image, phase, true, 1);
  EXPECT_EQ(probe.frame_lost_at, -1) << "left the frame on line " << probe.frame_lost_at;
  ASSERT_TRUE(probe.rose);
  EXPECT_EQ(probe.line, 200);
  EXPECT_EQ(probe.dot, 4);
  EXPECT_EQ(probe.line_at_sample, 1);
}

INSTANTIATE_TEST_SUITE_P(Phases, Mmc5IrqPal, testing::Values(0u, 1u, 2u, 3u, 4u),
                         [](const auto &info) { return "phase" + std::to_string(info.param); });

TEST(Mmc5IrqEdges, NoIrqWithTargetZeroOrRenderingOff) {
  struct Row {
    const char *name;
    uint8_t target;
    bool render;
  };
  for (const Row &r : {Row{"target_0", 0, true}, Row{"rendering_off", TARGET, false}}) {
    ASSERT_TRUE(harness_load_image(cart(r.target, r.render), false));
    harness_power_on(0, 0);
    bool in_frame = false;
    for (int i = 0; i < 120000; i++) {
      cpu_interp_step();
      in_frame |= hw_cart.mmc5.m5_scan[5] != 0;
    }
    EXPECT_EQ(harness_cpu_ram(0x02), 0) << r.name << ": the IRQ handler ran";
    EXPECT_GT(harness_cpu_ram(0x01), 5) << r.name;
    EXPECT_EQ(in_frame, r.render) << r.name;
  }
}

// The PPU's record, the board's and the frame outputs, as a catch-up leaves them.
struct Caught {
  PpuState record;
  HwMmc5Block board;
  uint8_t latch;
  std::vector<uint16_t> index;
};

Caught caught() {
  return {ppu, hw_cart.mmc5, hw_cart.latch, std::vector<uint16_t>(hw_frame_index, hw_frame_index + 256 * 240)};
}

void put(const Caught &c, uint8_t kind) {
  ppu = c.record;
  hw_cart.mmc5 = c.board;
  hw_cart.latch = c.latch;
  std::copy(c.index.begin(), c.index.end(), hw_frame_index);
  ppu_dot_kind = kind;  // the steady road's cached verdict, as the single steps found it
}

void expect_same(const Caught &single, const Caught &runs, const char *where) {
  EXPECT_EQ(std::memcmp(&single.record, &runs.record, sizeof single.record), 0) << "PPU record " << where;
  EXPECT_EQ(std::memcmp(&single.board, &runs.board, sizeof single.board), 0) << "board record " << where;
  EXPECT_EQ(single.latch, runs.latch) << where;
  EXPECT_TRUE(single.index == runs.index) << "frame outputs " << where;
}

// Phases in two catch-up calls against the same phases one by one: up to dot 20 of the IRQ's target
// line, then on to a frame in all. The bus's windows end before that line's start, so only such calls
// put the IRQ line's start (and the frame's last line's) into the board's tile runs.
TEST(Mmc5IrqCatchUp, TileRunsStartTheIrqLineAsSingleStepsDo) {
  for (const uint8_t target : {uint8_t(1), TARGET, uint8_t(238), uint8_t(239)}) {
    SCOPED_TRACE("target " + std::to_string(target));
    ASSERT_TRUE(harness_load_image(cart(target, true), false));
    harness_power_on(0, 1);
    ASSERT_EQ(harness_run_frames(3), 0);
    // Owed phases give the parity of the next one.
    for (int i = 0; i < 1000 && hw_quiet.owed < 2; i++) cpu_interp_step();
    ASSERT_GE(hw_quiet.owed, 2u);
    const bool half_first = hw_quiet.owed_half_first;
    const uint32_t at = ppu.scanline * 341u + ppu.dot, irq_dot = target * 341u + 20;
    const uint32_t first = 2 * (irq_dot > at ? irq_dot - at : irq_dot + 262 * 341 - at);
    const uint32_t pieces[2] = {first, 2 * 341 * 262 - first};
    const uint8_t kind = ppu_dot_kind;
    Caught single_from = caught(), runs_from = single_from;
    const uint64_t tiles = hw_road_counts.mmc5_run_tiles;
    for (int k = 0; k < 2; k++) {
      put(single_from, kind);
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      ppu_run_phases(pieces[k], half_first);
      single_from = caught();
      put(runs_from, kind);
      hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
      ppu_run_phases(pieces[k], half_first);
      runs_from = caught();
      if (k == 0) {
        EXPECT_TRUE(single_from.board.m5_scan[S_PENDING]) << "the IRQ's line started";
      }
      expect_same(single_from, runs_from, k ? "after the frame" : "after the IRQ's line start");
    }
    EXPECT_GT(hw_road_counts.mmc5_run_tiles - tiles, 32u * 200) << "the tile runs took the lines";
  }
}

}  // namespace
