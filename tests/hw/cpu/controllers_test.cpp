// Controller ports: strobe and load timing, serial order, the delayed shift after a read, the 1s that
// follow the eighth bit, and the $4016/$4017 read format through the bus.
// Drives the APU cycle directly; the bus test uses the bus-cycle protocol without a CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "hw/hw.h"

namespace {

void power() {
  hw = HwState{};
  hw_region_timing = HwRegionTiming{};
  hw_extra_timing = HwExtraTiming{};
  apu_audio_enable(false, 0);
  apu_power_on();
}

void run(int n) {
  for (int i = 0; i < n; i++) apu_cycle();
}

// Strobe high then low, leaving enough cycles for the load on a get cycle.
void strobe() {
  apu_write(0x4016, 1);
  run(2);
  apu_write(0x4016, 0);
  run(1);
}

TEST(Controllers, SerialOrderThenOnes) {
  const uint8_t patterns[] = {0x00, 0xFF, 0xA5, 0x81, 0x5A};
  for (uint8_t pad : patterns) {
    for (int port = 0; port < 2; port++) {
      power();
      hw_set_controller(port, pad);
      hw_set_controller(port ^ 1, (uint8_t)~pad);
      strobe();
      for (int bit = 7; bit >= 0; bit--) {
        ASSERT_EQ(apu_read_controller(port), (pad >> bit) & 1) << "pad " << int(pad) << " bit " << bit;
        run(2);
      }
      for (int extra = 0; extra < 4; extra++) {
        EXPECT_EQ(apu_read_controller(port), 1) << "after eight shifts the register reads 1";
        run(2);
      }
      // The other port was loaded at the same strobe and has not moved.
      EXPECT_EQ(apu_read_controller(port ^ 1), ((uint8_t)~pad >> 7) & 1);
    }
  }
}

TEST(Controllers, ReadsWithinTwoCyclesSeeTheSameBit) {
  struct Case {
    int gap;          // cycles between the two reads
    uint8_t second;   // bit the second read returns for pad $80
  };
  const Case cases[] = {{0, 1}, {1, 1}, {2, 0}, {5, 0}};
  for (const auto &c : cases) {
    power();
    hw_set_controller(0, 0x80);
    strobe();
    EXPECT_EQ(apu_read_controller(0), 1);
    run(c.gap);
    EXPECT_EQ(apu_read_controller(0), c.second) << "gap " << c.gap;
  }
  // Back-to-back reads keep restarting the delay: the register shifts only once they stop.
  power();
  hw_set_controller(0, 0x80);
  strobe();
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(apu_read_controller(0), 1);
    run(1);
  }
  run(1);
  EXPECT_EQ(apu_read_controller(0), 0);
}

TEST(Controllers, StrobeLoadsOnGetCyclesAndFollowsTheButtonsWhileHigh) {
  power();
  ASSERT_EQ(apu.put, 1);
  hw_set_controller(0, 0x00);
  apu_write(0x4016, 1);
  hw_set_controller(0, 0x80);
  run(1);  // put cycle: no load yet
  EXPECT_EQ(apu.shift[0], 0x00);
  run(1);  // get cycle
  EXPECT_EQ(apu.shift[0], 0x80);
  // While the strobe is high a read reports the first button as loaded at the next get cycle.
  for (uint8_t a : {0, 1, 1, 0}) {
    apu_read_controller(0);
    hw_set_controller(0, a ? 0x80 : 0x7F);
    run(2);
    EXPECT_EQ(apu_read_controller(0), a);
  }
  apu_write(0x4016, 0);
  EXPECT_EQ(apu.strobed, 0);
}

// The ports' cycles counted at once (as the bus's lazy stretches count them) against one by one:
// every strobe state, both delays, both parities, runs of 0 to 5 cycles.
TEST(Controllers, CyclesAtOnceMatchOneByOne) {
  for (int state = 0; state < 2 * 2 * 3 * 3 * 2; state++)
    for (uint32_t n = 0; n <= 5; n++) {
      power();
      hw_set_controller(0, 0xA5);
      hw_set_controller(1, 0x3C);
      apu.strobe = state & 1;
      apu.strobed = (state >> 1) & 1;
      apu.shift_delay[0] = (uint8_t)((state >> 2) % 3);
      apu.shift_delay[1] = (uint8_t)((state / 12) % 3);
      apu.put = (uint8_t)(state / 36);
      apu.shift[0] = 0x96;
      apu.shift[1] = 0x69;
      ApuState one = apu;
      const uint8_t put = apu.put;
      for (uint32_t i = 0; i < n; i++) {
        apu_controllers_cycle();
        apu.put ^= 1;
      }
      std::swap(one, apu);
      apu_controllers_run(n, put);
      apu.put = one.put;
      SCOPED_TRACE(testing::Message() << "state " << state << ", " << n << " cycles");
      EXPECT_EQ(std::memcmp(&apu, &one, sizeof apu), 0);
    }
}

TEST(Controllers, PortNumberIsMaskedToOneBit) {
  power();
  hw_set_controller(3, 0xC3);
  EXPECT_EQ(apu.buttons[1], 0xC3);
  hw_set_controller(2, 0x11);
  EXPECT_EQ(apu.buttons[0], 0x11);
}

TEST(Controllers, BusReadKeepsOpenBusTopBits) {
  power();
  hw_set_controller(1, 0x80);
  strobe();
  hw.data_bus = 0xE0 | 0x1E;
  hw_cycle_start(0x4017, HW_CYCLE_READ);
  const uint8_t v = hw_read(0x4017);
  hw_cycle_finish(0);
  EXPECT_EQ(v, 0xE1) << "bit 0 the serial bit, bits 5-7 from the open bus, the rest 0";
  EXPECT_EQ(hw.data_bus, v);
}

}  // namespace
