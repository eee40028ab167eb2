// The MMC5 scanline IRQ on the whole machine at every CPU/PPU alignment: pending rises at dot 4 of
// the target line (the read after the line's three equal nametable reads), and the IRQ line follows
// at the first IRQ sample after the next NMI sample (M2's rise), whichever tick the dot fell on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_carts.h"
#include "harness.h"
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

}  // namespace
