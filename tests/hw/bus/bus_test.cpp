// Master clock and CPU bus: tick schedules of both regions, the order of work around the access,
// interrupt sampling points, read/write decode with open bus and register activation, DMA cycle
// insertion, the isolated mode and the code-write watch.
// The tick order is observed through hw_tick_probe, which reports each piece of work after it ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bus_log.h"
#include "harness.h"
#include "hw/hw.h"
#include "testroms.h"

namespace {

std::string events;

void record_work(uint8_t tick, uint8_t work) {
  static const char CODE[] = "BDhANIL";  // board, dot, half dot, APU, NMI sample, IRQ sample, late board
  if (!events.empty()) events += ' ';
  events += std::to_string(tick);
  events += CODE[work];
}

// The disk adapter as power-on leaves the bus seeing it (its number, its hooks and a late clock,
// which does nothing here), or board 0 again.
void fake_disk_adapter(bool on) {
  hw_cart.mapper = on ? 20 : 0;
  hw_board_hooks = on ? uint16_t(HW_HOOK_RAM_TO_DFFF | HW_HOOK_LATE_CLOCK) : 0;
  hw_board.ops.cpu_clock_late = on ? +[] {} : nullptr;
}

class Bus : public ::testing::Test {
 protected:
  void SetUp() override {
    test_machine_reset();
    events.clear();
  }
  void TearDown() override {
    test_machine_release();
    hw_isolated = 0;
    hw_code_write = saved_code_write;
    std::memset(hw_code_watch, 0, sizeof hw_code_watch);
    hw_zapper = HwZapper{};
    fake_disk_adapter(false);
    hw_extra_timing = HwExtraTiming{};
  }
  void (*saved_code_write)(uint32_t, uint8_t) = hw_code_write;

  // Runs one whole CPU cycle from tick 0 (its hw_cycle_finish tick, then the rest in the next
  // start) and returns the work done, in order.
  std::string one_cycle(uint8_t pal, uint8_t position) {
    hw_clock_power_on(pal, position);
    hw_tick_probe = record_work;
    events.clear();
    hw.tick = 0;
    hw_cycle_finish(0);
    hw_cycle_start(0x0300, HW_CYCLE_NONE);
    hw_tick_probe = nullptr;
    return events;
  }
};

TEST_F(Bus, NtscTickScheduleForEachAlignment) {
  const char *const want[4] = {
      "0B 0D 0A 2h 4N 4D 6h 7I 8D 10h",
      "0B 0A 1h 3D 4N 5h 7I 7D 9h 11D",
      "0B 0h 0A 2D 4N 4h 6D 7I 8h 10D",
      "0B 0A 1D 3h 4N 5D 7I 7h 9D 11h",
  };
  for (uint8_t a = 0; a < 4; ++a) EXPECT_EQ(one_cycle(0, a), want[a]) << "align " << int(a);
}

TEST_F(Bus, PalTickScheduleForEachPhaseAndPhaseAdvance) {
  const char *const want[5] = {
      "0B 0D 0A 2h 5D 6N 7h 9I 10D 12h 15D",
      "0B 0A 1h 4D 6N 6h 9I 9D 11h 14D",
      "0B 0A 0h 3D 5h 6N 8D 9I 10h 13D 15h",
      "0B 0A 2D 4h 6N 7D 9I 9h 12D 14h",
      "0B 0A 1D 3h 6N 6D 8h 9I 11D 13h",
  };
  for (uint8_t p = 0; p < 5; ++p) {
    EXPECT_EQ(one_cycle(1, p), want[p]) << "phase " << int(p);
    EXPECT_EQ(hw_region_timing.phase, (p + 1) % 5);
  }
  // 16 dots every 5 cycles.
  hw_clock_power_on(1, 0);
  hw_tick_probe = record_work;
  events.clear();
  for (int k = 0; k < 5; ++k) {
    hw_cycle_finish(0);
    hw_cycle_start(0x0300, HW_CYCLE_NONE);
  }
  EXPECT_EQ(std::count(events.begin(), events.end(), 'D'), 16);
}

TEST_F(Bus, LateBoardClockAndExtraLines) {
  fake_disk_adapter(true);  // the disk adapter has the late clock
  EXPECT_EQ(one_cycle(0, 0), "0B 0D 0A 2h 4N 4D 6h 7I 8D 10h 11L");
  EXPECT_EQ(one_cycle(1, 1), "0B 0A 1h 4D 6N 6h 9I 9D 11h 14D 15L");
  fake_disk_adapter(false);
  hw_clock_power_on(0, 0);
  hw_extra_timing.active = 1;  // the APU stands still during extra idle lines
  hw_tick_probe = record_work;
  events.clear();
  hw.tick = 0;
  hw_cycle_finish(0);
  EXPECT_EQ(events, "0B 0D");
}

TEST_F(Bus, PowerOnRunsAReducedFirstTick) {
  struct Case { uint8_t pal; uint32_t align; const char *want; uint8_t phase; } cases[] = {
      {0, 0, "0A", 0}, {0, 2, "0h 0A", 0}, {0, 6, "0h 0A", 0},  // align & 3
      {1, 2, "0h 0A", 2}, {1, 7, "0h 0A", 2}, {1, 3, "0A", 3},  // phase = align mod 5
  };
  for (const auto &k : cases) {
    hw.cycles = 99;
    hw_clock_power_on(k.pal, k.align);
    EXPECT_EQ(hw.cycles, 0u);
    EXPECT_EQ(hw.align, k.align & 3);
    EXPECT_EQ(hw_region_timing.phase, k.phase);
    hw_tick_probe = record_work;
    events.clear();
    hw_clock_first_tick();
    hw_tick_probe = nullptr;
    EXPECT_EQ(events, k.want) << int(k.pal) << " " << k.align;
    EXPECT_EQ(hw.tick, 1);
  }
}

// The access falls between the previous cycle's remaining ticks and this cycle's tick 0; the
// watched-RAM callback marks the moment of a write.
TEST_F(Bus, AccessFallsBetweenTheRemainingTicksAndTickZero) {
  hw_clock_power_on(0, 0);
  hw.tick = 1;
  hw_code_watch[0x10] = 1;
  hw_code_write = [](uint32_t, uint8_t) { events += " ACCESS"; };
  hw_tick_probe = record_work;
  events.clear();
  hw_cycle_start(0x0010, HW_CYCLE_WRITE);
  hw_write(0x0010, 0x55);
  hw_cycle_finish(1);
  EXPECT_EQ(events, "2h 4N 4D 6h 7I 8D 10h ACCESS 0B 0D 0A");
  EXPECT_EQ(hw.tick, 1);
}

TEST_F(Bus, RunTicksNeverWrapsAndMapsPalRequests) {
  struct Case { uint8_t pal; int32_t n; const char *during; const char *finish; } cases[] = {
      {0, 7, "0B 0D 0A 2h 4N 4D 6h", "7I"},
      {0, 2, "0B 0D 0A", "2h"},
      {1, 7, "0B 0D 0A 2h 5D 6N 7h", "9I"},  // 7 NTSC ticks reach the IRQ sample: 9 on PAL
      {1, 2, "0B 0D 0A", "2h"},
      {0, 40, "0B 0D 0A 2h 4N 4D 6h 7I 8D 10h", ""},  // stops before the last tick
  };
  for (const auto &k : cases) {
    hw_clock_power_on(k.pal, 0);
    hw.tick = 0;
    hw_tick_probe = record_work;
    events.clear();
    hw_clock_run_ticks(k.n);
    EXPECT_EQ(events, k.during) << int(k.pal) << " " << k.n;
    events.clear();
    hw_cycle_finish(0);
    std::string fin = events;
    events.clear();
    hw_cycle_start(0x300, HW_CYCLE_NONE);
    hw_tick_probe = nullptr;
    if (*k.finish) {
      EXPECT_EQ(fin.substr(0, fin.find(' ')), k.finish);
    }
    // Every cycle still runs all of its ticks exactly once.
    std::string all = std::string(k.during) + " " + fin + " " + events;
    const int want_dots = k.pal ? 4 : 3;
    EXPECT_EQ(std::count(all.begin(), all.end(), 'D'), want_dots);
    EXPECT_EQ(hw.tick, 0);
  }
}

void ignore_work(uint8_t, uint8_t) {}

TEST_F(Bus, FastNtscPathMatchesTheGeneralOne) {
  SKIP_WITHOUT_TESTROMS();
  test_machine_release();
  for (uint32_t align = 0; align < 4; ++align) {
    uint64_t hashes[2];
    for (int probed = 0; probed < 2; ++probed) {
      ASSERT_TRUE(harness_load_file(testrom_path("nes-test-roms/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes"), true));
      harness_power_on(0, align);
      hw_tick_probe = probed ? ignore_work : nullptr;
      harness_run_frames(20);
      hw_tick_probe = nullptr;
      hashes[probed] = cyc_trace_mix(cyc_hw_state_hash(), cyc_mem_state_hash());
    }
    EXPECT_EQ(hashes[0], hashes[1]) << "align " << align;
  }
}

uint8_t cpu_read(uint16_t address) {
  hw_cycle_start(address, HW_CYCLE_READ);
  const uint8_t v = hw_read(address);
  hw_cycle_finish(0);
  return v;
}

void cpu_write(uint16_t address, uint8_t value) {
  hw_cycle_start(address, HW_CYCLE_WRITE);
  hw_write(address, value);
  hw_cycle_finish(0);
}

TEST_F(Bus, ReadDecodeAndOpenBus) {
  test_prg[0x1234] = 0xAB;
  hw.ram[0x123] = 0x5C;
  struct Case {
    const char *name;
    uint16_t address;
    uint8_t bus_before;
    uint8_t value, driven, bus_after;
  } cases[] = {
      {"PRG ROM through the slot", 0x9234, 0x11, 0xAB, 1, 0xAB},
      {"RAM mirror", 0x1923, 0x11, 0x5C, 1, 0x5C},
      {"nothing at $5000", 0x5000, 0x47, 0x47, 0, 0x47},
      {"unused $4018", 0x4018, 0x33, 0x33, 0, 0x33},
      {"write-only APU register", 0x4000, 0x40, 0x40, 0, 0x40},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    hw.data_bus = k.bus_before;
    EXPECT_EQ(cpu_read(k.address), k.value);
    EXPECT_EQ(hw.data_driven, k.driven);
    EXPECT_EQ(hw.data_bus, k.bus_after);
    EXPECT_EQ(hw.internal_bus, k.value);
  }
  // An open-bus slot returns the last bus value and reports no driver.
  hw_cart.prg_off[1] = HW_SLOT_OPEN_BUS;
  hw.data_bus = 0x6D;
  EXPECT_EQ(cpu_read(0x9000), 0x6D);
  EXPECT_EQ(hw.data_driven, 0);
  // A work-RAM slot reads the board's RAM.
  hw_cart.prg_off[2] = HW_SLOT_WRAM | 0x1000;
  hw_cart.wram[0x1005] = 0x3E;
  EXPECT_EQ(cpu_read(0xA005), 0x3E);
  EXPECT_EQ(hw.data_driven, 1);
  // Slot words give the bank numbers.
  hw_cart.prg_off[3] = 0x6000;
  EXPECT_EQ(hw_prg_bank(0xB123), 3u);
  EXPECT_EQ(hw_prg_bank4(0xB123), 6u);
}

TEST_F(Bus, StatusReadLeavesTheDataBus) {
  hw.data_bus = 0x5A;
  cpu_read(0x4015);
  EXPECT_EQ(hw.data_bus, 0x5A);
  EXPECT_EQ(cpu_read(0x5000), 0x5A);  // a following open-bus read still sees the earlier value
}

TEST_F(Bus, KnownRomReadDrivesTheBusWithoutALookup) {
  test_prg[0x0010] = 0x00;
  hw_cycle_start(0x8010, HW_CYCLE_READ);
  EXPECT_EQ(hw_read_rom(0x8010, 0x99), 0x99);
  hw_cycle_finish(0);
  EXPECT_EQ(hw.data_bus, 0x99);
  EXPECT_EQ(hw.internal_bus, 0x99);
  EXPECT_EQ(hw.data_driven, 1);
}

// A port read followed by idle cycles, so that the port has shifted before the next read.
uint8_t port_read(uint16_t address) {
  const uint8_t v = cpu_read(address);
  cpu_read(0x0300);
  cpu_read(0x0300);
  return v;
}

// Reloads the controller shift registers (the port latches the strobe on an APU cycle: leave time).
void strobe() {
  cpu_write(0x4016, 1);
  cpu_read(0x0300);
  cpu_read(0x0300);
  cpu_write(0x4016, 0);
  cpu_read(0x0300);
  cpu_read(0x0300);
}

// Controller ports: selected by the CPU's own address; low five bits of the read address.
TEST_F(Bus, ControllerPortsAndLightGun) {
  hw_set_controller(0, 0x80);  // A held: the first bit read is 1
  strobe();
  hw.data_bus = 0x40;
  EXPECT_EQ(cpu_read(0x4016), 0x41);
  EXPECT_EQ(hw.data_bus, 0x41);
  cpu_read(0x0300);
  cpu_read(0x0300);
  EXPECT_EQ(port_read(0x4016) & 1, 0);  // shifted

  // Light gun on port 1: open-bus top bits, bit 3 without light, bit 4 while the trigger is held.
  struct Case { uint64_t dot_clock, light_until; uint8_t trigger, want; } guns[] = {
      {10, 5, 0, 0x48}, {10, 20, 0, 0x40}, {10, 5, 1, 0x58}, {10, 20, 1, 0x50}};
  for (const auto &g : guns) {
    hw_zapper = HwZapper{g.dot_clock, g.light_until, 10, 10, 1, g.trigger};
    hw.data_bus = 0x40;
    EXPECT_EQ(cpu_read(0x4016), g.want);
    cpu_read(0x0300);
    cpu_read(0x0300);
  }
  hw_zapper = HwZapper{};
  // The port was still shifted by the four gun reads: bits 7 and 8 remain, then the port reads 1s.
  EXPECT_EQ(port_read(0x4016) & 1, 0);
  EXPECT_EQ(port_read(0x4016) & 1, 0);
  EXPECT_EQ(port_read(0x4016) & 1, 1);

  // A DMA read anywhere whose low five bits are $16 clocks port 1 while the CPU is halted on $4016.
  hw_set_controller(0, 0x80);
  strobe();
  hw_cycle_start(0x4016, HW_CYCLE_READ);
  EXPECT_EQ(hw_bus_read(0xC016) & 1, 1);
  hw_cycle_finish(0);
  cpu_read(0x0300);
  cpu_read(0x0300);
  EXPECT_EQ(port_read(0x4016) & 1, 0);
  // A DMA read of $4016 while the CPU is on RAM sees open bus and shifts nothing.
  hw_cycle_start(0x0300, HW_CYCLE_READ);
  hw.data_bus = 0x77;
  EXPECT_EQ(hw_bus_read(0x4016), 0x77);
  hw_cycle_finish(0);
}

TEST_F(Bus, WriteDecode) {
  cpu_write(0x0A05, 0x12);  // RAM mirror
  EXPECT_EQ(hw.ram[0x205], 0x12);
  EXPECT_EQ(hw.data_bus, 0x12);
  EXPECT_EQ(hw.internal_bus, 0x12);
  cpu_write(0x401A, 0x34);  // ignored, but drives the bus
  EXPECT_EQ(hw.data_bus, 0x34);
  cpu_write(0x9000, 0x56);  // the board decides; NROM ignores it
  EXPECT_EQ(test_prg[0x1000], 0xEA);
}

TEST_F(Bus, CodeWatchSeesChangedBytesBeforeTheyChange) {
  struct Seen { uint32_t index; uint8_t value, old; int calls; };
  static Seen seen;
  seen = Seen{};
  hw_code_write = [](uint32_t index, uint8_t value) {
    seen = Seen{index, value, hw.ram[index & 0x7FF], seen.calls + 1};
  };
  hw.ram[0x205] = 0x11;
  hw_code_watch[0x205] = 1;
  cpu_write(0x1A05, 0x11);  // same value: no call
  EXPECT_EQ(seen.calls, 0);
  cpu_write(0x1A05, 0x22);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.index, 0x205u);
  EXPECT_EQ(seen.value, 0x22);
  EXPECT_EQ(seen.old, 0x11);
  EXPECT_EQ(hw.ram[0x205], 0x22);
  cpu_write(0x0206, 0x99);  // not watched
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(Bus, IsolatedModeCountsCyclesAndIoWritesOnly) {
  hw_frame_done = 0;
  const uint64_t cycles = hw.cycles;
  const uint8_t tick = hw.tick;
  hw_isolated = 1;
  hw_isolated_budget = 10;
  hw_isolated_cycles = 0;
  hw_isolated_io_writes = 0;
  events.clear();
  hw_tick_probe = record_work;
  for (int k = 0; k < 10; ++k) {
    hw_cycle_start(0x0300, HW_CYCLE_READ);
    hw_read(0x0300);
    hw_clock_run_ticks(7);
    hw_cycle_finish(0);
  }
  EXPECT_EQ(hw_frame_done, 0);
  struct Case { uint16_t address; uint16_t mapper; uint64_t counted; } writes[] = {
      {0x2000, 0, 1}, {0x0300, 0, 0}, {0x6123, 0, 0}, {0x4017, 0, 1}, {0x8000, 0, 1},
      {0x9000, 20, 0},  // the disk adapter's RAM reaches $DFFF
      {0xE000, 20, 1},
  };
  for (const auto &w : writes) {
    fake_disk_adapter(w.mapper == 20);
    const uint64_t before = hw_isolated_io_writes;
    hw_cycle_start(w.address, HW_CYCLE_WRITE);
    hw_write(w.address, 0);
    hw_cycle_finish(0);
    EXPECT_EQ(hw_isolated_io_writes - before, w.counted) << std::hex << w.address;
    EXPECT_EQ(hw_frame_done, 1);  // the 11th cycle ran over the budget
  }
  EXPECT_EQ(hw_isolated_cycles, 17u);
  hw_tick_probe = nullptr;
  hw_isolated = 0;
  fake_disk_adapter(false);
  EXPECT_EQ(hw.ram[0x300], 0);  // the RAM write still happened
  EXPECT_EQ(events, "");        // no tick work at all
  EXPECT_EQ(hw.cycles, cycles);
  EXPECT_EQ(hw.tick, tick);
}

// Sprite DMA: served before the next read cycle on NTSC (never before a write or the no-access
// cycle), only before an opcode fetch on PAL; stolen cycles are counted.
TEST_F(Bus, DmaCyclesAreInsertedBeforeReads) {
  struct Case { uint8_t pal; uint8_t kinds[3]; int served_at; } cases[] = {
      {0, {HW_CYCLE_WRITE, HW_CYCLE_NONE, HW_CYCLE_READ}, 2},
      {0, {HW_CYCLE_FETCH, HW_CYCLE_READ, HW_CYCLE_READ}, 0},
      {1, {HW_CYCLE_READ, HW_CYCLE_WRITE, HW_CYCLE_FETCH}, 2},
  };
  for (const auto &k : cases) {
    SetUp();
    hw_clock_power_on(k.pal, 0);
    hw_clock_first_tick();
    cpu_write(0x4014, 0x03);
    for (int i = 0; i < 3; ++i) {
      const uint64_t before = hw.cycles;
      hw_cycle_start(0x0300, k.kinds[i]);
      const uint32_t stalls = hw_dma_stalls;
      if (k.kinds[i] == HW_CYCLE_WRITE)
        hw_write(0x0300, 0);
      else if (k.kinds[i] != HW_CYCLE_NONE)
        hw_read(0x0300);
      hw_cycle_finish(0);
      if (i == k.served_at) {
        EXPECT_GE(stalls, 513u) << "pal " << int(k.pal);
        EXPECT_LE(stalls, 514u);
        EXPECT_EQ(hw.cycles - before, stalls + 1u);
      } else {
        EXPECT_EQ(stalls, 0u) << "pal " << int(k.pal) << " cycle " << i;
      }
    }
  }
  // Stolen cycles reach the cycle trace, marked as DMA, before the CPU's own access.
  SetUp();
  cpu_write(0x4014, 0x03);
  bus_log_start();
  hw_cycle_start(0x0300, HW_CYCLE_READ);
  hw_read(0x0300);
  hw_cycle_finish(1);
  auto log = bus_log_stop();
  ASSERT_GE(log.size(), 514u);
  EXPECT_EQ(log.front().dma, 1);
  EXPECT_EQ(log.back().dma, 0);
  EXPECT_EQ(log.back().address, 0x0300);
  EXPECT_EQ(log.back().done, 1);
}

// A sprite DMA from page $20 reads the PPU ports, whose reads run ticks early; every stolen cycle
// must still run its twelve ticks exactly once (three dots per cycle at alignment 0).
TEST_F(Bus, StolenCyclesRunEachTickOnceWhenTheDmaReadsPpuPorts) {
  hw_tick_probe = record_work;
  events.clear();
  const uint64_t before = hw.cycles;  // hw.tick is 1: the window spans whole cycles
  cpu_write(0x4014, 0x20);
  cpu_read(0x0300);
  hw_tick_probe = nullptr;
  EXPECT_GE(hw.cycles - before, 515u);
  EXPECT_EQ(std::count(events.begin(), events.end(), 'D'), (long)(3 * (hw.cycles - before)));
  EXPECT_EQ(hw.tick, 1);
}

}  // namespace
