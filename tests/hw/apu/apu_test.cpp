// APU behaviour driven cycle by cycle: frame counter and its IRQ, length counters, envelopes, sweeps,
// $4015, the DMC registers, and the output stage (tone frequency and level, the sample ring).
// Drives apu_cycle directly (no CPU); only the $4015 latch test goes through the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hw/hw.h"

namespace {

void power(uint8_t pal = 0) {
  hw = HwState{};
  hw_region_timing = HwRegionTiming{};
  hw_region_timing.pal = pal;
  hw_extra_timing = HwExtraTiming{};
  hw_apu_mute_mask = 0;
  apu_audio_enable(false, 0);
  apu_power_on();
}

void run(int n) {
  for (int i = 0; i < n; i++) apu_cycle();
}

// One CPU cycle as the clock runs it: the APU cycle at tick 0, the IRQ sample at tick 7.
void run_sampled(int n) {
  for (int i = 0; i < n; i++) {
    apu_cycle();
    apu_sample_irq();
  }
}

void drain_audio() {
  int16_t buf[1024];
  while (apu_audio_read(buf, 1024) > 0) {
  }
}

// ---- frame counter

struct FrameIrqCase {
  uint8_t pal;
  uint8_t start_put;
  int first_flag;  // cycles after the $4017 write until frame_irq is first set
  int period;      // four-step sequence length
};

TEST(ApuFrameCounter, FrameIrqTimingAfter4017Write) {
  const FrameIrqCase cases[] = {
      {0, 1, 29831, 29830}, {0, 0, 29832, 29830}, {1, 1, 33255, 33254}, {1, 0, 33256, 33254}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "pal " << int(c.pal) << " put " << int(c.start_put));
    power(c.pal);
    if (apu.put != c.start_put) run(1);
    ASSERT_EQ(apu.put, c.start_put);
    apu_write(0x4017, 0x00);
    EXPECT_EQ(apu.reset_delay, c.start_put ? 3 : 4);
    run(c.first_flag - 1);
    EXPECT_EQ(apu.frame_irq, 0);
    run(1);
    EXPECT_EQ(apu.frame_irq, 1);
    EXPECT_EQ(apu.frame_irq_out, 0);
    run(1);
    EXPECT_EQ(apu.frame_irq_out, 1);
    // The flag is set again at the sequence end; acknowledged after that, it comes back one
    // whole sequence after its first rise.
    run(1);
    EXPECT_EQ(apu.frame_irq, 1);
    EXPECT_EQ(apu.counter, 0);
    apu.frame_irq = apu.frame_irq_out = 0;
    run(c.period - 3);
    EXPECT_EQ(apu.frame_irq, 0);
    run(1);
    EXPECT_EQ(apu.frame_irq, 1);
  }
}

TEST(ApuFrameCounter, ResetDelayRestartsCounterAtOne) {
  for (uint8_t start_put : {0, 1}) {
    power();
    if (apu.put != start_put) run(1);
    run(100);  // counter well away from 0
    apu_write(0x4017, 0x00);
    const int delay = start_put ? 4 : 5;
    run(delay - 1);
    EXPECT_GT(apu.counter, 90) << "counter keeps running until the restart";
    run(1);
    EXPECT_EQ(apu.counter, 1);
    EXPECT_EQ(apu.reset_delay, -1);
  }
}

TEST(ApuFrameCounter, InhibitedFlagPulsesButNeverDrivesTheLine) {
  power();
  run(1);
  apu_write(0x4017, 0x40);
  run(5);  // counter = 1 now (get-cycle write: 5 cycles)
  run(29826);
  EXPECT_EQ(apu.counter, 29827);
  EXPECT_EQ(apu.frame_irq, 0);
  run_sampled(1);
  EXPECT_EQ(apu.frame_irq, 1);  // 29828
  run_sampled(1);
  EXPECT_EQ(apu.frame_irq, 1);  // 29829
  run_sampled(1);
  EXPECT_EQ(apu.frame_irq, 0);  // 29830
  EXPECT_EQ(apu.frame_irq_out, 0);
  EXPECT_EQ(hw.irq_line, 0);
}

TEST(ApuFrameCounter, IrqLineFollowsTheFlagOneSampleLater) {
  power();
  apu_write(0x4017, 0x00);  // put cycle: flag after 29831 cycles
  run_sampled(29830);
  EXPECT_EQ(hw.irq_line, 0);
  run_sampled(1);
  EXPECT_EQ(apu.frame_irq, 1);
  EXPECT_EQ(hw.irq_line, 0);
  run_sampled(1);
  EXPECT_EQ(hw.irq_line, 1);
  // Writing $4017 with bit 6 clears the flag and the output; the line drops at the next sample.
  apu_write(0x4017, 0x40);
  EXPECT_EQ(apu.frame_irq, 0);
  EXPECT_EQ(apu.frame_irq_out, 0);
  run_sampled(1);
  EXPECT_EQ(hw.irq_line, 0);
}

TEST(ApuFrameCounter, FiveStepModeRaisesNoIrqAndClocksLengthTwicePerSequence) {
  power();
  apu_write(0x4015, 0x01);
  apu_write(0x4003, 0x18);  // index 3: length 2
  run(1);
  ASSERT_EQ(apu.len[0].counter, 2);
  apu_write(0x4017, 0x80);  // five-step, immediate quarter and half clock
  run(1);
  EXPECT_EQ(apu.len[0].counter, 1);
  run(4);  // restart (counter = 1)
  run(14912 - 1);
  EXPECT_EQ(apu.len[0].counter, 1);
  run(1);  // 14913
  EXPECT_EQ(apu.len[0].counter, 0);
  run(37282 * 2);
  EXPECT_EQ(apu.frame_irq, 0);
}

TEST(ApuFrameCounter, StatusReadClearsFlagOnTheNextPutCycle) {
  power();
  apu_write(0x4017, 0x00);
  run(29831 + 10);
  ASSERT_EQ(apu.frame_irq, 1);
  if (apu.put) run(1);  // read on a get cycle: the get cycle keeps the flag
  EXPECT_EQ(apu_read_status() & 0x40, 0x40);
  EXPECT_EQ(apu.frame_irq_clear, 1);
  run(1);
  EXPECT_EQ(apu.frame_irq, 1);
  run(1);
  EXPECT_EQ(apu.frame_irq, 0);
  EXPECT_EQ(apu_read_status() & 0x40, 0);
}

// ---- length counters

TEST(ApuLength, TableLoadsOnlyWhenEnabled) {
  static const uint8_t expected[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                       12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
  const uint16_t length_regs[4] = {0x4003, 0x4007, 0x400B, 0x400F};
  for (int ch = 0; ch < 4; ch++) {
    for (int i = 0; i < 32; i++) {
      power();
      apu_write(0x4015, (uint8_t)(1 << ch));
      apu_write(length_regs[ch], (uint8_t)(i << 3));
      run(1);
      ASSERT_EQ(apu.len[ch].counter, expected[i]) << "channel " << ch << " index " << i;
      EXPECT_EQ(apu_read_status() & 0x0F, 1 << ch);
    }
    power();
    apu_write(0x4015, 0x00);
    apu_write(length_regs[ch], 0x08);
    run(1);
    EXPECT_EQ(apu.len[ch].counter, 0) << "disabled channel " << ch << " must not load";
  }
}

TEST(ApuLength, ClearingTheEnableZeroesTheCounterAtOnce) {
  power();
  apu_write(0x4015, 0x0F);
  for (uint16_t r : {0x4003, 0x4007, 0x400B, 0x400F}) apu_write(r, 0x08);
  run(1);
  EXPECT_EQ(apu_read_status() & 0x0F, 0x0F);
  apu_write(0x4015, 0x05);
  EXPECT_EQ(apu_read_status() & 0x0F, 0x05);
  EXPECT_EQ(apu.len[1].counter, 0);
  EXPECT_EQ(apu.len[3].counter, 0);
}

struct ReloadOnClockCase {
  const char *name;
  bool preload;     // counter is 10 before the write
  uint8_t expected;  // after the half-frame clock that coincides with the reload
};

TEST(ApuLength, ReloadOnAHalfFrameClockOnlyLoadsAZeroCounter) {
  const ReloadOnClockCase cases[] = {{"counter non-zero: reload dropped, counter clocked", true, 9},
                                     {"counter zero: reload taken, not clocked", false, 254}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    power();
    apu_write(0x4015, 0x01);
    if (c.preload) {
      apu_write(0x4003, 0x00);  // 10
      run(1);
      ASSERT_EQ(apu.len[0].counter, 10);
    }
    apu_write(0x4003, 0x08);  // 254
    apu_write(0x4017, 0x80);  // the next cycle carries a half-frame clock
    run(1);
    EXPECT_EQ(apu.len[0].counter, c.expected);
  }
}

TEST(ApuLength, HaltChangeActsFromTheNextCycle) {
  struct Case {
    uint8_t before, after;  // $4000 halt bit before and written together with the clock
    uint8_t first, second;  // counter after the first and second forced half clock
  };
  const Case cases[] = {{0x00, 0x20, 9, 9}, {0x20, 0x00, 10, 9}};
  for (const auto &c : cases) {
    power();
    apu_write(0x4000, c.before);
    apu_write(0x4015, 0x01);
    apu_write(0x4003, 0x00);
    run(1);
    apu_write(0x4000, c.after);
    apu_write(0x4017, 0x80);
    run(1);
    EXPECT_EQ(apu.len[0].counter, c.first) << "halt " << int(c.before) << "->" << int(c.after);
    run(10);
    apu_write(0x4017, 0x80);
    run(1);
    EXPECT_EQ(apu.len[0].counter, c.second) << "halt " << int(c.before) << "->" << int(c.after);
  }
}

// ---- envelopes, sweeps, channel levels

TEST(ApuEnvelope, StartDecayAndLoop) {
  for (bool loop : {false, true}) {
    power();
    apu_audio_enable(true, 48000);
    apu_write(0x4000, loop ? 0x20 : 0x00);  // envelope with divider period 0
    apu_write(0x4003, 0x00);
    EXPECT_EQ(apu.pulse[0].env_start, 1);
    apu_write(0x4017, 0x80);
    run(1);
    EXPECT_EQ(apu.pulse[0].env_level, 15);
    for (int i = 14; i >= 0; i--) {
      apu_write(0x4017, 0x80);
      run(1);
      ASSERT_EQ(apu.pulse[0].env_level, i);
    }
    apu_write(0x4017, 0x80);
    run(1);
    EXPECT_EQ(apu.pulse[0].env_level, loop ? 15 : 0);
  }
  apu_audio_enable(false, 0);
  drain_audio();
}

TEST(ApuSweep, NegateDiffersBetweenThePulses) {
  power();
  apu_audio_enable(true, 48000);
  for (uint16_t base : {0x4000, 0x4004}) {
    apu_write(base + 1, 0x89);  // enabled, divider 0, negate, shift 1
    apu_write(base + 2, 0x00);
    apu_write(base + 3, 0x01);  // period $100
  }
  apu_write(0x4017, 0x80);
  run(1);
  EXPECT_EQ(apu.pulse[0].period, 0x7F) << "pulse 1 subtracts one more";
  EXPECT_EQ(apu.pulse[1].period, 0x80);
  apu_audio_enable(false, 0);
  drain_audio();
}

TEST(ApuSweep, PulseLevelGatedByPeriodAndSweepTarget) {
  struct Case {
    uint16_t period;
    uint8_t sweep;
    uint8_t level;
  };
  const Case cases[] = {
      {0x3FF, 0x00, 15},  // target 0x7FE
      {0x400, 0x00, 0},   // target 0x800 mutes even with the sweep off
      {0x400, 0x01, 15},  // target 0x600
      {0x7FF, 0x08, 15},  // negate never overflows
      {0x007, 0x07, 0},   // period below 8
      {0x008, 0x07, 15},
  };
  for (const auto &c : cases) {
    power();
    apu_write(0x4015, 0x01);
    apu_write(0x4000, 0xDF);  // duty 3 (step 0 high), constant volume 15
    apu_write(0x4001, c.sweep);
    apu_write(0x4002, (uint8_t)(c.period & 0xFF));
    apu_write(0x4003, (uint8_t)(0x08 | (c.period >> 8)));
    run(1);  // the length counter loads; sound off, so the duty step stays 0
    uint8_t lv[5];
    apu_channel_levels(lv);
    EXPECT_EQ(lv[0], c.level) << "period " << c.period << " sweep " << int(c.sweep);
  }
  // Without a length count the pulse is silent.
  power();
  apu_write(0x4000, 0xDF);
  apu_write(0x4002, 0x00);
  apu_write(0x4003, 0x01);
  run(1);
  uint8_t lv[5];
  apu_channel_levels(lv);
  EXPECT_EQ(lv[0], 0);
}

// ---- $4015

TEST(ApuStatus, BitsAndInternalBusLatch) {
  power();
  apu_write(0x4015, 0x1F);  // DMC enabled: restarts the one-byte sample
  apu_write(0x4003, 0x08);
  run(1);
  hw.internal_bus = 0x20;
  uint8_t v = apu_read_status();
  EXPECT_EQ(v, 0x20 | 0x10 | 0x01);
  EXPECT_EQ(hw.internal_bus, v) << "the status value is latched on the internal bus";
  hw.internal_bus = 0xDF;
  v = apu_read_status();
  EXPECT_EQ(v & 0x20, 0) << "bit 5 comes from the internal bus";
  // A $4015 write clears the DMC interrupt flag.
  apu.dmc_irq = 1;
  EXPECT_EQ(apu_read_status() & 0x80, 0x80);
  apu_write(0x4015, 0x00);
  EXPECT_EQ(apu.dmc_irq, 0);
}

TEST(ApuStatus, BusReadLatchesInternalBusButNotDataBus) {
  power();
  apu_write(0x4015, 0x01);
  apu_write(0x4003, 0x08);
  run(1);
  hw.data_bus = 0xA5;
  hw.internal_bus = 0x00;
  hw_cycle_start(0x4015, HW_CYCLE_READ);
  const uint8_t v = hw_read(0x4015);
  EXPECT_EQ(v, 0x01);
  EXPECT_EQ(hw.data_bus, 0xA5) << "a following open-bus read still sees the earlier value";
  EXPECT_EQ(hw.internal_bus, 0x01);
}

// ---- DMC registers

TEST(ApuDmc, RegistersAndRegionRates) {
  static const uint16_t ntsc[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};
  static const uint16_t pal[16] = {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50};
  for (uint8_t region : {0, 1}) {
    power(region);
    EXPECT_EQ(apu.dmc_rate, region ? 398 : 428);
    for (int i = 0; i < 16; i++) {
      apu_write(0x4010, (uint8_t)i);
      ASSERT_EQ(apu.dmc_rate, region ? pal[i] : ntsc[i]);
    }
  }
  power();
  apu_write(0x4010, 0xC0);
  EXPECT_EQ(apu.dmc_irq_enable, 1);
  EXPECT_EQ(apu.dmc_loop, 1);
  apu.dmc_irq = 1;
  apu_write(0x4010, 0x40);
  EXPECT_EQ(apu.dmc_irq, 0) << "clearing bit 7 clears the flag";
  apu_write(0x4011, 0xFF);
  EXPECT_EQ(apu.dmc_level, 0x7F);
  apu_write(0x4012, 0xFF);
  EXPECT_EQ(apu.dmc_sample_addr, 0xFFC0);
  apu_write(0x4013, 0xFF);
  EXPECT_EQ(apu.dmc_sample_len, 0xFF1);
}

TEST(ApuDmc, EnableRestartsAndRequestsAFetchAfterTheDelays) {
  for (uint8_t start_put : {0, 1}) {
    power();
    if (apu.put != start_put) run(1);
    apu_write(0x4012, 0x10);
    apu_write(0x4013, 0x01);
    apu_write(0x4015, 0x10);
    EXPECT_EQ(apu.dmc_bytes, 17);
    EXPECT_EQ(apu.dmc_addr, 0xC400);
    EXPECT_EQ(apu.dmc_enable_delay, start_put ? 3 : 4);
    EXPECT_EQ(apu.dmc_start_delay, 2);
    EXPECT_EQ(apu_read_status() & 0x10, 0x10);
    hw.cpu_reading = 1;
    int cycles = 0;
    while (!dma_wants_cycle() && cycles < 20) {
      run(1);
      cycles++;
    }
    EXPECT_EQ(apu.dmc_playing, 1);
    EXPECT_EQ(apu.dmc_dma, 1);
    EXPECT_EQ(apu.dmc_dma_halt, 1);
    EXPECT_EQ(cycles, start_put ? 3 : 4);
    hw.cpu_reading = 0;
    EXPECT_FALSE(dma_wants_cycle()) << "DMA never halts a write";
  }
}

TEST(ApuDmc, EnableDelayAndAbortArmingByTimerPhase) {
  struct Case {
    uint8_t put;
    uint16_t timer;  // 0 stands for "equal to the rate"
    uint8_t value;   // $4015
    uint8_t delay, armed;
  };
  const Case cases[] = {
      {1, 0, 0x00, 5, 0},  {1, 0, 0x10, 3, 0},  {1, 100, 0x00, 3, 0}, {1, 8, 0x10, 3, 1},
      {1, 10, 0x10, 3, 0}, {0, 2, 0x00, 6, 0},  {0, 2, 0x10, 4, 0},   {0, 4, 0x00, 4, 0},
      {0, 10, 0x10, 4, 1}, {0, 8, 0x10, 4, 0},  {0, 10, 0x00, 4, 0},
  };
  for (const auto &c : cases) {
    power();
    apu.put = c.put;
    apu.dmc_timer = c.timer ? c.timer : apu.dmc_rate;
    apu_write(0x4015, c.value);
    EXPECT_EQ(apu.dmc_enable_delay, c.delay) << "put " << int(c.put) << " timer " << c.timer << " value " << int(c.value);
    EXPECT_EQ(apu.implicit_abort_armed, c.armed) << "put " << int(c.put) << " timer " << c.timer << " value " << int(c.value);
  }
}

TEST(ApuDmc, DisableEndsTheSampleAfterTheDelay) {
  power();
  apu_write(0x4013, 0x01);
  apu_write(0x4015, 0x10);
  run(6);
  ASSERT_EQ(apu.dmc_playing, 1);
  apu_write(0x4015, 0x00);
  EXPECT_EQ(apu_read_status() & 0x10, 0) << "status follows the written enable at once";
  run(6);
  EXPECT_EQ(apu.dmc_playing, 0);
  EXPECT_EQ(apu.dmc_bytes, 0);
}

TEST(ApuDmc, OutputUnitMovesLevelByTwoWithinRange) {
  power();
  apu_write(0x4010, 0x0F);  // fastest rate: 54 cycles per bit
  apu_write(0x4011, 0x7E);
  apu.dmc_out_silent = 0;
  apu.dmc_shifter = 0xFF;
  apu.dmc_bits = 8;
  apu.dmc_timer = 2;
  if (apu.put) run(1);
  run(1);  // timer reaches 0: one output step
  EXPECT_EQ(apu.dmc_level, 0x7E) << "126 is the ceiling for an increment";
  apu.dmc_level = 0x01;
  apu.dmc_shifter = 0x00;
  apu.dmc_timer = 2;
  if (apu.put) run(1);
  run(1);
  EXPECT_EQ(apu.dmc_level, 0x01) << "1 is the floor for a decrement";
  apu.dmc_level = 0x40;
  apu.dmc_timer = 2;
  if (apu.put) run(1);
  run(1);
  EXPECT_EQ(apu.dmc_level, 0x3E);
}

// ---- state hash and dump

TEST(ApuState, HashCoversFieldsAndDumpUsesTheirBytes) {
  power();
  size_t size = 0;
  EXPECT_EQ(apu_state_ptr(&size), (void *)&apu);
  EXPECT_EQ(size, 132u);
  const uint64_t h0 = apu_state_hash(1);
  apu.buttons[1] = 0x80;
  EXPECT_NE(apu_state_hash(1), h0);
  apu.buttons[1] = 0;
  EXPECT_EQ(apu_state_hash(1), h0);
  apu.pulse[0].period = 0x123;  // channel state is not hashed
  EXPECT_EQ(apu_state_hash(1), h0);

  char *text = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&text, &len);
  apu.counter = 0x0105;
  apu_state_dump(f);
  fclose(f);
  std::string dump(text, len);
  free(text);
  EXPECT_NE(dump.find("apu.put 01\n"), std::string::npos);
  EXPECT_NE(dump.find("apu.reset_delay FF\n"), std::string::npos);
  EXPECT_NE(dump.find("apu.counter 0501\n"), std::string::npos);
  EXPECT_NE(dump.find("apu.dmc_timer FE03\n"), std::string::npos);
  EXPECT_NE(dump.find("apu.len 0000000000000000000000000000000000000000\n"), std::string::npos);
  EXPECT_NE(dump.find("apu.buttons 0000\n"), std::string::npos);
  int lines = 0;
  for (char ch : dump) lines += ch == '\n';
  EXPECT_EQ(lines, 49);
}

// ---- output stage

struct ToneStats {
  double freq;
  double peak_to_peak;
};

// Frequency from rising zero crossings and the swing over the analysed span.
ToneStats analyse(const std::vector<int16_t> &s, int rate) {
  int first = -1, last = -1, crossings = 0;
  int lo = 32767, hi = -32768;
  for (size_t i = 1; i < s.size(); i++) {
    lo = std::min<int>(lo, s[i]);
    hi = std::max<int>(hi, s[i]);
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (first < 0) first = (int)i;
      last = (int)i;
      crossings++;
    }
  }
  ToneStats t{0, (double)(hi - lo)};
  if (crossings > 1) t.freq = (crossings - 1) * (double)rate / (last - first);
  return t;
}

std::vector<int16_t> capture(int cpu_cycles, int skip_samples) {
  run(cpu_cycles);
  std::vector<int16_t> all(32768);
  const int n = apu_audio_read(all.data(), (int)all.size());
  all.resize(n);
  if ((int)all.size() > skip_samples) all.erase(all.begin(), all.begin() + skip_samples);
  return all;
}

struct ToneCase {
  const char *name;
  int console;     // 1 NES, 2 Famicom
  bool triangle;   // else pulse 1
  int period;      // timer period register
  double freq;     // expected
  double swing_lo, swing_hi;  // expected peak-to-peak range in sample units
};

TEST(ApuOutput, KnownSquareAndTriangleWaves) {
  const double cpu = 1789772.6666666667;
  const int rate = 48000;
  const double pulse15 = 95.52 / (8128.0 / 15 + 100) * 30000;  // one full-volume pulse step
  const double tri = 163.67 / (24329.0 / 45 + 100) * 30000;     // triangle 0..15
  // Famicom: one 37 Hz high-pass. A square's edge passes whole and droops between edges, so its
  // swing is 2 * step / (1 + droop); a 440 Hz triangle keeps its swing. The NES chain's 440 Hz
  // high-pass cuts a 440 Hz tone hard, so its triangle is measured two octaves higher.
  const double droop = std::exp(-(1.0 / 440.4 / 2) / 0.004301484948429608);
  const ToneCase cases[] = {
      {"pulse, Famicom chain", 2, false, 253, cpu / (16.0 * 254), 0.97 * 2 * pulse15 / (1 + droop),
       1.03 * 2 * pulse15 / (1 + droop)},
      {"pulse, NES chain", 1, false, 253, cpu / (16.0 * 254), 0.9 * pulse15, 2 * pulse15},
      {"triangle, Famicom chain", 2, true, 126, cpu / (32.0 * 127), 0.95 * tri, 1.05 * tri},
      {"triangle, NES chain", 1, true, 31, cpu / (32.0 * 32), 0.85 * tri, 1.02 * tri},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    power();
    apu_set_console(c.console);
    apu_audio_enable(true, rate);
    drain_audio();
    if (c.triangle) {
      apu_write(0x4015, 0x04);
      apu_write(0x4008, 0xFF);  // linear counter held at 127
      apu_write(0x400A, (uint8_t)c.period);
      apu_write(0x400B, (uint8_t)(0x08 | (c.period >> 8)));
    } else {
      apu_write(0x4015, 0x01);
      apu_write(0x4000, 0xBF);  // duty 2 (50%), halt, constant volume 15
      apu_write(0x4002, (uint8_t)c.period);
      apu_write(0x4003, (uint8_t)(0x08 | (c.period >> 8)));
    }
    // Half a second; the first 0.1 s lets the filters settle.
    const std::vector<int16_t> s = capture((int)(cpu / 2), rate / 10);
    ASSERT_GT(s.size(), 15000u);
    EXPECT_NEAR((double)s.size(), rate * 0.4, 3);
    const ToneStats t = analyse(s, rate);
    EXPECT_NEAR(t.freq, c.freq, 1.0);
    EXPECT_GE(t.peak_to_peak, c.swing_lo);
    EXPECT_LE(t.peak_to_peak, c.swing_hi);

    // Muting the channel silences it; the filters settle back towards 0.
    hw_apu_mute_mask = c.triangle ? 0x04 : 0x01;
    const std::vector<int16_t> m = capture((int)(cpu / 4), rate / 5);
    const ToneStats tm = analyse(m, rate);
    EXPECT_LT(tm.peak_to_peak, 50);
    hw_apu_mute_mask = 0;
  }
  apu_set_console(0);
  apu_audio_enable(false, 0);
}

TEST(ApuOutput, RingOverflowDropsExactlyTheOldestSample) {
  power();
  apu_set_console(2);
  apu_audio_enable(true, 48000);
  drain_audio();
  // Alternating huge levels saturate the output: +32767 after a rise, -32768 after a fall, so the
  // sign of each sample tells its position in the sequence.
  apu_debug_emit(-1e6);
  drain_audio();
  for (int i = 0; i < 32768; i++) apu_debug_emit(i % 2 == 0 ? 1e6 : -1e6);
  std::vector<int16_t> out(40000);
  const int n = apu_audio_read(out.data(), (int)out.size());
  ASSERT_EQ(n, 32767);
  EXPECT_EQ(out[0], -32768) << "sample 0 (a rise) was dropped";
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[n - 1], -32768) << "the newest sample is kept";
  EXPECT_EQ(apu_audio_read(out.data(), 10), 0);
  // Disabling keeps queued samples; enabling again does not empty the ring.
  apu_debug_emit(1e6);
  apu_audio_enable(false, 0);
  apu_audio_enable(true, 44100);
  EXPECT_EQ(apu_audio_read(out.data(), 10), 1);
  EXPECT_EQ(apu_audio_read(nullptr, 10), 0);
  apu_set_console(0);
  apu_audio_enable(false, 0);
}

TEST(ApuOutput, SampleCountFollowsTheRequestedRate) {
  for (int rate : {48000, 44100, 22050}) {
    for (uint8_t region : {0, 1}) {
      power(region);
      apu_audio_enable(true, rate);
      drain_audio();
      const double hz = region ? 1662607.03125 : 1789772.6666666667;
      run((int)(hz / 10));  // a tenth of a second
      int16_t buf[8192];
      const int n = apu_audio_read(buf, 8192);
      EXPECT_NEAR(n, rate / 10, 1) << "rate " << rate << " region " << int(region);
    }
  }
  apu_audio_enable(false, 0);
}

TEST(ApuOutput, SoundStandsStillWithAudioOffButObservableStateRuns) {
  power();
  drain_audio();
  apu_write(0x4015, 0x01);
  apu_write(0x4002, 0x10);
  apu_write(0x4003, 0x08);
  apu_write(0x4017, 0x00);
  run(40000);
  int16_t buf[16];
  EXPECT_EQ(apu_audio_read(buf, 16), 0);
  EXPECT_EQ(apu.pulse[0].timer, 0) << "channel timers stand still";
  EXPECT_EQ(apu.frame_irq, 1) << "the frame counter runs";
  EXPECT_LT(apu.len[0].counter, 254) << "length counters run";
}

}  // namespace
