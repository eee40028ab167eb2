// DMA through the bus-cycle protocol: sprite DMA and DMC fetch cycle counts by parity, halt and
// dummy reads with their side effects, a DMC fetch inside a sprite DMA, and the DMC sample end.
// A fake CPU issues bare bus cycles against a crafted NROM cartridge; cycles are recorded by the trace hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "hw/hw.h"
#include "images.h"
#include "watchdog.h"

namespace {

std::vector<CycTraceCycle> trace;
void record(const CycTraceCycle *c) { trace.push_back(*c); }

uint8_t prg_pattern(uint16_t address) { return (uint8_t)((address & 0xFF) ^ (address >> 8) ^ 0x5A); }

// NROM-256 whose PRG byte at CPU address A is prg_pattern(A).
void load_cart() {
  ImageSpec spec;
  spec.prg_lo = 2;
  std::vector<uint8_t> img = make_image(spec);
  for (uint32_t i = 0; i < 0x8000; i++) img[16 + i] = prg_pattern((uint16_t)(0x8000 + i));
  ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
}

void power() {
  load_cart();
  hw_clock_power_on(0, 0);
  hw_cart_power_on();
  ppu_power_on();
  apu_audio_enable(false, 0);
  apu_power_on();
  hw_clock_first_tick();
  trace.clear();
  cyc_trace_cycle_hook = record;
  cyc_trace_file = nullptr;
  cyc_trace_enabled = 1;
}

void finish() {
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
}

uint8_t cpu_read(uint16_t a) {
  hw_cycle_start(a, HW_CYCLE_READ);
  const uint8_t v = hw_read(a);
  hw_cycle_finish(0);
  return v;
}

void cpu_write(uint16_t a, uint8_t v) {
  hw_cycle_start(a, HW_CYCLE_WRITE);
  hw_write(a, v);
  hw_cycle_finish(0);
}

struct DmaSummary {
  int halts = 0, reads = 0, writes = 0, dmc_reads = 0;
  bool writes_in_order = true;
};

DmaSummary summarise(uint8_t page) {
  DmaSummary s;
  int next = 0;
  for (const auto &c : trace) {
    if (!c.dma) continue;
    if (c.halt) {
      s.halts++;
    } else if (c.kind == 'R' && (c.address >> 8) == page) {
      s.reads++;
    } else if (c.kind == 'R' && c.address >= 0x8000) {
      s.dmc_reads++;
    } else if (c.kind == 'W' && c.address == 0x2004) {
      if (c.value != (uint8_t)(next * 3 + 1)) s.writes_in_order = false;
      next++;
      s.writes++;
    }
  }
  return s;
}

TEST(SpriteDma, StolenCyclesByStartParity) {
  for (int parity : {0, 1}) {
    power();
    for (int i = 0; i < 256; i++) hw.ram[0x200 + i] = (uint8_t)(i * 3 + 1);
    cpu_read(0x0000);
    if (apu.put != parity) cpu_read(0x0000);
    cpu_write(0x4014, 0x02);
    const bool put_start = apu.put;  // parity of the first stolen cycle
    trace.clear();
    cpu_read(0x0123);
    EXPECT_EQ(hw_dma_stalls, put_start ? 513u : 514u) << "parity " << parity;
    const DmaSummary s = summarise(0x02);
    EXPECT_EQ(s.halts, put_start ? 1 : 2);
    EXPECT_EQ(s.reads, 256);
    EXPECT_EQ(s.writes, 256);
    EXPECT_TRUE(s.writes_in_order);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0].address, 0x0123) << "the halt cycle repeats the CPU's read";
    EXPECT_FALSE(hw_oam_dma_active());
    finish();
  }
}

TEST(SpriteDma, WaitsForACpuReadCycle) {
  power();
  cpu_write(0x4014, 0x02);
  cpu_write(0x0000, 0x11);  // writes are never halted
  cpu_write(0x0001, 0x22);
  EXPECT_EQ(hw_dma_stalls, 0u);
  EXPECT_TRUE(hw_oam_dma_active());
  cpu_read(0x0000);
  EXPECT_GE(hw_dma_stalls, 513u);
  EXPECT_FALSE(hw_oam_dma_active());
  finish();
}

// Starts a one-byte DMC sample and runs CPU cycles until its fetch is requested.
void start_dmc(uint8_t flags4010) {
  apu_write(0x4010, flags4010);
  apu_write(0x4012, 0x05);  // $C140
  apu_write(0x4013, 0x00);  // 1 byte
  cpu_write(0x4015, 0x10);
  for (int i = 0; i < 10 && !(apu.dmc_dma && apu.dmc_playing); i++) cpu_write(0x0000, 0);
  ASSERT_TRUE(apu.dmc_dma && apu.dmc_playing);
}

TEST(DmcDma, FetchTakesThreeOrFourCycles) {
  for (int writes : {0, 1}) {
    power();
    start_dmc(0x80);
    // The CPU keeps writing for a while; the fetch then starts at the next read.
    for (int i = 0; i < writes; i++) cpu_write(0x0000, 0);
    const bool put_start = apu.put;
    trace.clear();
    cpu_read(0x0456);
    EXPECT_EQ(hw_dma_stalls, put_start ? 4u : 3u) << "writes " << writes;
    EXPECT_EQ(apu.dmc_buffer, prg_pattern(0xC140));
    EXPECT_EQ(apu.dmc_have_buffer, 1);
    EXPECT_EQ(apu.dmc_addr, 0xC141);
    EXPECT_EQ(apu.dmc_bytes, 0);
    EXPECT_EQ(apu.dmc_irq, 1) << "the sample ended with the IRQ enabled";
    EXPECT_EQ(apu.dmc_playing, 0);
    EXPECT_EQ(apu_read_status() & 0x90, 0x80);
    ASSERT_GE(trace.size(), 3u);
    const CycTraceCycle &fetch = trace[hw_dma_stalls - 1];
    EXPECT_EQ(fetch.address, 0xC140);
    EXPECT_FALSE(fetch.halt);
    for (uint32_t i = 0; i + 1 < hw_dma_stalls; i++) {
      EXPECT_EQ(trace[i].address, 0x0456);
      EXPECT_TRUE(trace[i].halt);
    }
    finish();
  }
}

TEST(DmcDma, LoopRestartsAndAddressWrapsToTheLowerBank) {
  power();
  apu_write(0x4010, 0x4F);  // loop, fastest rate
  apu_write(0x4012, 0xFF);  // $FFC0
  apu_write(0x4013, 0x04);  // 65 bytes: runs past $FFFF
  cpu_write(0x4015, 0x10);
  std::vector<uint16_t> fetched;
  for (int i = 0; i < 70 * 432 * 2 && fetched.size() < 70; i++) {
    trace.clear();
    cpu_read(0x0000);
    for (const auto &c : trace)
      if (c.dma && !c.halt && c.kind == 'R' && c.address >= 0x8000) fetched.push_back(c.address);
  }
  ASSERT_GE(fetched.size(), 70u);
  EXPECT_EQ(fetched[0], 0xFFC0);
  EXPECT_EQ(fetched[63], 0xFFFF);
  EXPECT_EQ(fetched[64], 0x8000) << "the address wraps to $8000";
  EXPECT_EQ(fetched[65], 0xFFC0) << "the loop restarts the sample";
  EXPECT_EQ(apu.dmc_irq, 0);
  finish();
}

TEST(DmcDma, ImplicitAbortStealsExactlyOneCycle) {
  power();
  apu_write(0x4013, 0x00);  // 1-byte sample: it has ended by the time the armed abort fires
  cpu_read(0x0000);
  if (apu.put) cpu_read(0x0000);  // the enabling write lands on a get cycle
  apu_debug_set_dmc_timer(10);
  apu.dmc_bits = 1;  // the timer's next expiry starts an output cycle
  cpu_write(0x4015, 0x10);
  EXPECT_EQ(apu.implicit_abort_armed, 1);
  std::vector<uint32_t> stalls;
  int abort_cycles = 0;
  for (int i = 0; i < 30; i++) {
    trace.clear();
    cpu_read(0x0000);
    stalls.push_back(hw_dma_stalls);
    if (hw_dma_stalls == 1 && !trace.empty() && trace[0].halt) abort_cycles++;
  }
  int fetches = 0, ones = 0, other = 0;
  for (uint32_t n : stalls) {
    if (n == 3 || n == 4) fetches++;
    else if (n == 1) ones++;
    else if (n != 0) other++;
  }
  EXPECT_EQ(fetches, 1) << "the restart fetch";
  EXPECT_EQ(ones, 1) << "the abort: one halt cycle";
  EXPECT_EQ(abort_cycles, 1);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(apu.implicit_abort, 0);
  EXPECT_EQ(apu.dmc_dma, 1) << "the aborted request stays pending while the DMC is not playing";
  EXPECT_FALSE(dma_wants_cycle());
  finish();
}

TEST(DmcDma, FetchInsideSpriteDmaCostsTwoCyclesAndKeepsTheBytes) {
  power();
  for (int i = 0; i < 256; i++) hw.ram[0x300 + i] = (uint8_t)(i * 3 + 1);
  apu_write(0x4010, 0x4F);  // loop, 54 cycles per bit: a fetch every 432 cycles
  apu_write(0x4013, 0x00);
  cpu_write(0x4015, 0x10);
  // Past the first output cycle (the timer starts at 1022), fetches come every 432 cycles, so at
  // least one falls inside the 513-514 cycles of the sprite DMA.
  for (int i = 0; i < 1600; i++) cpu_read(0x0000);
  cpu_write(0x4014, 0x03);
  const bool put_start = apu.put;
  trace.clear();
  cpu_read(0x0000);
  const DmaSummary s = summarise(0x03);
  EXPECT_EQ(s.writes, 256);
  EXPECT_TRUE(s.writes_in_order);
  EXPECT_GE(s.dmc_reads, 1);
  EXPECT_EQ(hw_dma_stalls, (put_start ? 513u : 514u) + 2u * s.dmc_reads);
  finish();
}

// Strobes the controllers with a get cycle inside the strobe, so the registers load.
void strobe_pads() {
  cpu_write(0x4016, 1);
  cpu_write(0x0000, 0);
  cpu_write(0x0000, 0);
  cpu_write(0x4016, 0);
}

TEST(DmaDummyReads, DmcHaltedOnAControllerReadSkipsABit) {
  struct Case {
    bool dmc;
    uint8_t bit;  // what the CPU reads first for pad $80 (A only)
  };
  const Case cases[] = {{false, 1}, {true, 0}};
  for (const auto &c : cases) {
    power();
    hw_set_controller(0, 0x80);
    if (c.dmc) start_dmc(0x00);
    strobe_pads();
    const uint8_t v = cpu_read(0x4016);
    EXPECT_EQ(v & 1, c.bit) << (c.dmc ? "the dummy reads clock the port before the CPU's read" : "plain read");
    if (c.dmc)
      EXPECT_GE(hw_dma_stalls, 3u);
    else
      EXPECT_EQ(hw_dma_stalls, 0u);
    finish();
  }
}

TEST(DmaDummyReads, DmcHaltedOnAStatusReadAcknowledgesTheFrameIrqFirst) {
  for (bool dmc : {false, true}) {
    power();
    cpu_write(0x4017, 0x00);
    for (int i = 0; i < 29840; i++) cpu_write(0x0000, 0);
    ASSERT_EQ(apu.frame_irq, 1);
    if (dmc) start_dmc(0x00);
    const uint8_t v = cpu_read(0x4015);
    EXPECT_EQ(v & 0x40, dmc ? 0 : 0x40) << (dmc ? "cleared by the dummy read's acknowledge" : "plain read");
    finish();
  }
}

TEST(DmaDummyReads, SpriteDmaHaltedOnAControllerReadClocksThePortWithPageReads) {
  // Halted on $4016, the DMA's reads of $xx16 reach the controller port too.
  for (bool dma : {false, true}) {
    power();
    hw_set_controller(0, 0x00);
    strobe_pads();
    if (dma) cpu_write(0x4014, 0x02);
    const uint8_t v = cpu_read(0x4016);
    EXPECT_EQ(v & 1, dma ? 1 : 0) << "eight or more shifts bring in 1s";
    finish();
  }
}

TEST(DmaDummyReads, DmcHaltedOnAPpuStatusReadClearsVblankFirst) {
  // The dummy read of $2002 runs the PPU's own part of the cycle; the stolen cycle must still end.
  for (int dmc : {0, 1}) {
    const int rc = run_with_watchdog(
        [dmc] {
          power();
          int guard = 0;
          while (!ppu.vblank && guard++ < 40000) cpu_write(0x0000, 0);
          for (int i = 0; i < 20; i++) cpu_write(0x0000, 0);  // well inside VBlank
          if (!ppu.vblank) return 10;
          if (dmc) start_dmc(0x00);
          const uint8_t v = cpu_read(0x2002);
          if (dmc && (hw_dma_stalls < 3 || hw_dma_stalls > 4)) return 100 + (int)(hw_dma_stalls > 100 ? 100 : hw_dma_stalls);
          const int want = dmc ? 0 : 0x80;
          return (v & 0x80) == want ? 0 : 12;
        },
        20);
    EXPECT_EQ(rc, 0) << (dmc ? "DMC halted on $2002" : "plain $2002 read")
                     << " (-1: the stolen cycles never ended; 10: no VBlank; 100+n: n stolen cycles; 12: bit 7)";
  }
  finish();
}

TEST(DmaDummyReads, DmcHaltedOnAPpuDataReadAdvancesTheAddressPerRead) {
  // Every dummy read of $2007 is a data read of its own: the VRAM address moves on with each.
  for (int dmc : {0, 1}) {
    const int rc = run_with_watchdog(
        [dmc] {
          power();
          cpu_write(0x2006, 0x20);
          cpu_write(0x2006, 0x00);
          for (int i = 0; i < 8; i++) cpu_write(0x0000, 0);
          const uint16_t v0 = ppu.v;
          uint32_t stalls = 0;
          if (dmc) start_dmc(0x00);
          cpu_read(0x2007);
          stalls = hw_dma_stalls;
          for (int i = 0; i < 8; i++) cpu_write(0x0000, 0);
          const int moved = (ppu.v - v0) & 0x3FFF;
          if (!dmc) return moved == 1 ? 0 : 20 + moved;
          if (stalls < 3 || stalls > 4) return 100 + (int)(stalls > 100 ? 100 : stalls);
          return moved == (int)stalls ? 0 : 20 + moved;  // the dummy reads and the CPU's read; not the fetch
        },
        20);
    EXPECT_EQ(rc, 0) << (dmc ? "DMC halted on $2007" : "plain $2007 read")
                     << " (-1: the stolen cycles never ended; 100+n: n stolen cycles; 20+n: address moved n)";
  }
  finish();
}

TEST(DmaDummyReads, SpriteDmaReadOfRegistersWhileCpuIsElsewhereSeesOpenBus) {
  // Sprite DMA from page $40: the CPU is halted on RAM, so $4015-$4017 do not answer.
  power();
  hw_set_controller(0, 0x00);
  strobe_pads();
  cpu_write(0x4014, 0x40);
  cpu_read(0x0000);
  EXPECT_EQ(apu.shift[0], 0x00) << "no controller clock from DMA reads of $4016";
  finish();
}

}  // namespace
