// MMC3 family boards (4, 118, 119, 33, 48, 64, 158, 76, 88, 95, 154, 206): banking, mirroring, RAM
// protect and the A12-clocked IRQ counters, driven through the cart dispatch; then mmc3_test_2.
// Tests only read hw_cart; board state changes only through writes, the A12 watch and the clock.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "boards.h"
#include "harness.h"
#include "hw/hw.h"
#include "testroms.h"

namespace {


// Fills hw_cart as the loader would, then powers the board on. chr_ram_kb adds CHR RAM after the
// ROM (TQROM) or, with chr_kb 0, makes all CHR RAM. A12 rises land at tick 0 unless a test moves them.
void board_setup(uint16_t mapper, uint32_t prg_kb, uint32_t chr_kb, uint32_t chr_ram_kb = 0,
                 uint8_t submapper = 0, uint32_t wram_kb = 8) {
  BoardImage b;
  b.mapper = mapper;
  b.submapper = submapper;
  b.prg_kb = prg_kb;
  b.chr_kb = chr_kb ? chr_kb : chr_ram_kb;
  b.chr_ram = chr_kb == 0;
  b.chr_ram_after_kb = chr_kb ? chr_ram_kb : 0;
  b.wram_kb = wram_kb;
  board_image_setup(b);
}

void cpu_write(uint16_t address, uint8_t value) { board_cpu_write(address, value); }

uint32_t prg8(int q) { return hw_cart.prg_off[q * 2] / 8192; }
uint32_t chr1k(int s) { return hw_cart.chr_off[s] / 1024; }

void expect_prg8(const uint32_t (&banks)[4], const char *what) {
  for (int q = 0; q < 4; q++) {
    EXPECT_EQ(prg8(q), banks[q]) << what << ": $" << std::hex << 0x8000 + q * 0x2000;
    EXPECT_EQ(hw_cart.prg_off[q * 2 + 1], hw_cart.prg_off[q * 2] + 4096) << what << ": quarter " << q;
  }
}

void expect_chr(const uint32_t (&banks)[8], const char *what) {
  for (int s = 0; s < 8; s++) EXPECT_EQ(chr1k(s), banks[s]) << what << ": slot " << s;
}

// One A12 rise after low_cycles CPU cycles of A12 low, as the PPU watch reports it.
void a12_rise(uint32_t low_cycles) {
  hw_cart_ppu_addr_watched(0x0FF0);
  hw.cycles += low_cycles;
  hw_cart_ppu_addr_watched(0x1FF0);
  hw_cart_ppu_addr_watched(0x1FF8);  // staying high clocks nothing
}

// n CPU cycles of the board clock.
void clock_cycles(int n) { board_clock_cycles(n); }

// ---- MMC3, TxSROM, TQROM

TEST(Mmc3Board, PowerOnState) {
  board_setup(4, 256, 256);
  expect_prg8({0, 1, 30, 31}, "power-on");
  expect_chr({0, 1, 0, 1, 0, 0, 0, 0}, "power-on");
  EXPECT_EQ(hw_cart.mirroring, 1);
  EXPECT_EQ(hw_cart.wram_readable, 1);
  EXPECT_EQ(hw_cart.wram_writable, 1);
  EXPECT_EQ(hw_cart_irq(), 0);
}

TEST(Mmc3Board, PrgAndChrBankingWithModeBits) {
  struct Row { uint8_t select; uint32_t prg[4]; uint32_t chr[8]; };
  const Row rows[] = {
      {0x00, {3, 5, 30, 31}, {0x10, 0x11, 0x20, 0x21, 4, 5, 6, 7}},
      {0x40, {30, 5, 3, 31}, {0x10, 0x11, 0x20, 0x21, 4, 5, 6, 7}},
      {0x80, {3, 5, 30, 31}, {4, 5, 6, 7, 0x10, 0x11, 0x20, 0x21}},
      {0xC7, {30, 5, 3, 31}, {4, 5, 6, 7, 0x10, 0x11, 0x20, 0x21}},
  };
  const uint8_t values[8] = {0x11, 0x20, 4, 5, 6, 7, 3, 5};  // reg 0 odd: the pair ignores bit 0
  for (const Row &r : rows) {
    board_setup(4, 256, 256);
    for (int k = 0; k < 8; k++) {
      cpu_write(0x8000, (uint8_t)k);
      cpu_write(0x8001, values[k]);
    }
    cpu_write(0x9FFE, r.select);  // mirrors of $8000 decode by A0 only
    expect_prg8(r.prg, "mode");
    expect_chr(r.chr, "mode");
  }
}

TEST(Mmc3Board, BankNumbersWrapToImageSize) {
  board_setup(4, 128, 32);
  cpu_write(0x8000, 6);
  cpu_write(0x8001, 0x13);  // 19 & 15 = 3
  cpu_write(0x8000, 2);
  cpu_write(0x9FFF, 0x25);  // a mirror of $8001; 37 & 31 = 5
  EXPECT_EQ(prg8(0), 3u);
  EXPECT_EQ(chr1k(4), 5u);
  EXPECT_EQ(prg8(2), 14u);
  EXPECT_EQ(prg8(3), 15u);
}

TEST(Mmc3Board, FixedBanksOfOddSizedPrgReadRom) {
  // 24 KB in a 32 KB buffer: the fixed last 8 KB bank (3) is padding and mirrors ROM bank 0.
  board_setup(4, 24, 8);
  expect_prg8({0, 1, 2, 0}, "24 KB");
  for (int s = 0; s < 8; s++) EXPECT_LT(hw_cart.prg_off[s], hw_cart.prg_size) << "slot " << s;
}

TEST(Mmc3Board, MirroringAndRamProtect) {
  board_setup(4, 128, 128);
  cpu_write(0xA000, 1);
  EXPECT_EQ(hw_cart.mirroring, 0);
  cpu_write(0xBFFE, 0);
  EXPECT_EQ(hw_cart.mirroring, 1);
  EXPECT_EQ(hw_cart.mirror_reg, 0);
  struct Row { uint8_t value, readable, writable; };
  const Row rows[] = {{0x00, 0, 0}, {0x80, 1, 1}, {0xC0, 1, 0}, {0x40, 0, 0}, {0xBF, 1, 1}};
  for (const Row &r : rows) {
    cpu_write(0xA001, r.value);
    EXPECT_EQ(hw_cart.wram_readable, r.readable) << "value " << int(r.value);
    EXPECT_EQ(hw_cart.wram_writable, r.writable) << "value " << int(r.value);
    EXPECT_EQ(hw_cart.ram_protect, r.value);
  }
  // TxSROM: $A000 has no effect on nametables; each quarter follows bit 7 of its CHR register.
  board_setup(118, 128, 128);
  cpu_write(0xA000, 1);
  EXPECT_EQ(hw_cart.mirroring, 1);
}

TEST(Mmc3Board, TxsromNametableFollowsChrRegisterBit7) {
  board_setup(118, 128, 128);
  const uint8_t values[6] = {0x80, 0x00, 0x00, 0x80, 0x80, 0x00};
  for (int k = 0; k < 6; k++) {
    cpu_write(0x8000, (uint8_t)k);
    cpu_write(0x8001, values[k]);
  }
  // Without inversion quarters 0-1 follow reg 0, quarters 2-3 reg 1; with it quarters 0-3 follow regs 2-5.
  struct Row { uint8_t select; uint32_t a10[4]; };
  const Row rows[] = {{0x00, {0x400, 0x400, 0, 0}}, {0x80, {0, 0x400, 0x400, 0}}};
  for (const Row &r : rows) {
    cpu_write(0x8000, r.select);
    for (int n = 0; n < 4; n++) {
      EXPECT_EQ(hw_cart_nt_a10((uint16_t)(0x2000 + n * 0x400 + 0x123)) & 0x400, r.a10[n])
          << "select " << int(r.select) << " quarter " << n;
      EXPECT_EQ(hw_cart_nt_a10((uint16_t)(0x3000 + n * 0x400)) & 0x400, r.a10[n]) << "mirror quarter " << n;
    }
  }
}

TEST(Mmc3Board, TqromChrRamByBit6) {
  board_setup(119, 128, 64, 8);
  const uint8_t values[6] = {0x43, 0x05, 0x47, 0x3F, 0x41, 0x7F};
  for (int k = 0; k < 6; k++) {
    cpu_write(0x8000, (uint8_t)k);
    cpu_write(0x8001, values[k]);
  }
  const uint32_t ram = 64;  // CHR RAM starts after the 64 KB ROM, in 1 KB units
  const uint32_t want[8] = {ram + 2, ram + 3, 4, 5, ram + 7, 63, ram + 1, ram + 7};
  const uint8_t writable[8] = {1, 1, 0, 0, 1, 0, 1, 1};
  for (int s = 0; s < 8; s++) {
    EXPECT_EQ(chr1k(s), want[s]) << "slot " << s;
    EXPECT_EQ(hw_cart.chr_writable[s], writable[s]) << "slot " << s;
  }
  // A ROM bank number beyond a smaller ROM wraps inside the ROM, never into the RAM after it.
  board_setup(119, 128, 32, 8);
  cpu_write(0x8000, 2);
  cpu_write(0x8001, 0x3F);
  EXPECT_EQ(chr1k(4), 31u);
  EXPECT_EQ(hw_cart.chr_writable[4], 0);
  cpu_write(0x8001, 0x7F);
  EXPECT_EQ(chr1k(4), 32u + 7);
  // Plain MMC3 with CHR RAM: every slot writable.
  board_setup(4, 128, 0, 8);
  for (int s = 0; s < 8; s++) EXPECT_EQ(hw_cart.chr_writable[s], 1) << "slot " << s;
}

TEST(Mmc3Board, ScanlineCounterCountsDownAndRaisesIrq) {
  board_setup(4, 128, 128);
  cpu_write(0xC000, 3);
  cpu_write(0xC001, 0);
  cpu_write(0xE001, 0);
  const uint8_t counter_after[] = {3, 2, 1, 0, 3, 2};
  const uint8_t irq_after[] = {0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 6; i++) {
    a12_rise(10);
    EXPECT_EQ(hw_cart.irq_counter, counter_after[i]) << "rise " << i;
    EXPECT_EQ(hw_cart_irq(), irq_after[i]) << "rise " << i;
  }
  cpu_write(0xE000, 0);  // acknowledge and disable
  EXPECT_EQ(hw_cart_irq(), 0);
  for (int i = 0; i < 4; i++) a12_rise(10);
  EXPECT_EQ(hw_cart.irq_counter, 2);
  EXPECT_EQ(hw_cart_irq(), 0);  // disabled: reaching 0 raised nothing
  // $C001 reloads on the next clock even from a non-zero count.
  cpu_write(0xE001, 0);
  cpu_write(0xC000, 5);
  cpu_write(0xC001, 0);
  a12_rise(10);
  EXPECT_EQ(hw_cart.irq_counter, 5);
}

TEST(Mmc3Board, LatchZeroRaisesIrqOnEveryClock) {
  board_setup(4, 128, 128);
  cpu_write(0xC000, 0);
  cpu_write(0xC001, 0);
  cpu_write(0xE001, 0);
  for (int i = 0; i < 3; i++) {
    a12_rise(10);
    EXPECT_EQ(hw_cart_irq(), 1) << "rise " << i;
    cpu_write(0xE000, 0);
    cpu_write(0xE001, 0);
    EXPECT_EQ(hw_cart_irq(), 0);
  }
}

TEST(Mmc3Board, A12FilterNeedsThreeCpuCyclesLow) {
  struct Row { uint32_t low; bool counted; };
  const Row rows[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {40, true}};
  for (const Row &r : rows) {
    board_setup(4, 128, 128);
    cpu_write(0xC000, 9);
    cpu_write(0xC001, 0);
    a12_rise(10);
    ASSERT_EQ(hw_cart.irq_counter, 9);
    a12_rise(r.low);
    EXPECT_EQ(hw_cart.irq_counter, r.counted ? 8 : 9) << "low for " << r.low << " cycles";
    EXPECT_EQ(hw_cart.a12, 1);
  }
  // The first rise after power-on is clocked: the low time counts from cycle 0.
  board_setup(4, 128, 128);
  cpu_write(0xC000, 7);
  hw_cart_ppu_addr_watched(0x1000);
  EXPECT_EQ(hw_cart.irq_counter, 7);
}

TEST(Mmc3Board, IrqRaisedAfterM2RiseWaitsForTheNextCycle) {
  // The CPU takes the IRQ input where NMI is sampled (tick 4, PAL 6) although the clock samples the
  // line at tick 7 (PAL 9): a rise between the two must not reach this cycle's sample.
  struct Row { uint16_t mapper; uint8_t pal; uint8_t tick; bool held; };
  const Row rows[] = {
      {4, 0, 0, false}, {4, 0, 3, false}, {4, 0, 4, true},   {4, 0, 5, true},    {4, 0, 6, true},
      {4, 0, 7, false}, {4, 0, 11, false}, {4, 1, 5, false}, {4, 1, 6, true},    {4, 1, 8, true},
      {4, 1, 9, false}, {118, 0, 4, true}, {119, 0, 6, true}, {118, 0, 2, false}, {119, 1, 7, true},
  };
  for (const Row &r : rows) {
    board_setup(r.mapper, 128, r.mapper == 119 ? 64 : 128, r.mapper == 119 ? 8 : 0);
    cpu_write(0xC000, 0);
    cpu_write(0xC001, 0);
    cpu_write(0xE001, 0);
    hw_region_timing.pal = r.pal;
    hw.tick = r.tick;
    a12_rise(10);
    EXPECT_EQ(hw_cart.irq_counter, 0);
    EXPECT_EQ(hw_cart_irq(), r.held ? 0 : 1) << "mapper " << r.mapper << " pal " << int(r.pal) << " tick " << int(r.tick);
    clock_cycles(1);  // the next cycle's board clock
    EXPECT_EQ(hw_cart_irq(), 1) << "mapper " << r.mapper << " pal " << int(r.pal) << " tick " << int(r.tick);
    clock_cycles(3);
    EXPECT_EQ(hw_cart_irq(), 1) << "raised once, it stays until acknowledged";
  }
  // $E000 between the rise and the next board clock acknowledges the held IRQ too.
  board_setup(4, 128, 128);
  cpu_write(0xC000, 0);
  cpu_write(0xC001, 0);
  cpu_write(0xE001, 0);
  hw.tick = 5;
  a12_rise(10);
  hw_cart_cpu_write(0xE000, 0);
  clock_cycles(2);
  EXPECT_EQ(hw_cart_irq(), 0);
  // Disabled: nothing is held back.
  cpu_write(0xC001, 0);
  a12_rise(10);
  clock_cycles(2);
  EXPECT_EQ(hw_cart_irq(), 0);
  hw.tick = 0;
}

// ---- Taito TC0190 / TC0690

TEST(TaitoBoard, Tc0190BankingAndMirroring) {
  board_setup(33, 256, 256);
  expect_prg8({0, 0, 30, 31}, "power-on");
  cpu_write(0x8000, 0x45);  // PRG 5 and horizontal mirroring
  cpu_write(0x8001, 0x07);
  cpu_write(0x8002, 0x10);
  cpu_write(0x8003, 0x21);
  cpu_write(0xA000, 0x30);
  cpu_write(0xA001, 0x31);
  cpu_write(0xA002, 0x32);
  cpu_write(0xE003, 0x33);  // decoded as $A003
  expect_prg8({5, 7, 30, 31}, "TC0190");
  expect_chr({0x20, 0x21, 0x42, 0x43, 0x30, 0x31, 0x32, 0x33}, "TC0190");
  EXPECT_EQ(hw_cart.mirroring, 0);
  cpu_write(0xC000, 0x05);  // decoded as $8000: bit 6 clear
  EXPECT_EQ(hw_cart.mirroring, 1);
  EXPECT_EQ(prg8(0), 5u);
}

TEST(TaitoBoard, Tc0690RegistersAndDelayedIrq) {
  board_setup(48, 256, 256);
  cpu_write(0x8000, 0x02);
  cpu_write(0x8001, 0x03);
  cpu_write(0xA003, 0x17);
  cpu_write(0xE000, 0x40);
  expect_prg8({2, 3, 30, 31}, "TC0690");
  EXPECT_EQ(chr1k(7), 0x17u);
  EXPECT_EQ(hw_cart.mirroring, 0);
  cpu_write(0xC000, 0xFE);  // latch is the complement: 1
  EXPECT_EQ(hw_cart.irq_latch, 1);
  cpu_write(0xC001, 0);
  cpu_write(0xC002, 0);
  hw.tick = 5;   // its own delay, whatever the tick of the rise
  a12_rise(10);  // reload to 1
  a12_rise(10);  // reaches 0: IRQ armed, not yet raised
  hw.tick = 0;
  EXPECT_EQ(hw_cart_irq(), 0);
  clock_cycles(21);
  EXPECT_EQ(hw_cart_irq(), 0);
  clock_cycles(1);
  EXPECT_EQ(hw_cart_irq(), 1);
  cpu_write(0xC003, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  // Disabling cancels a pending delay.
  cpu_write(0xC000, 0xFF);
  cpu_write(0xC002, 0);
  a12_rise(10);
  cpu_write(0xC003, 0);
  clock_cycles(30);
  EXPECT_EQ(hw_cart_irq(), 0);
}

// ---- Tengen RAMBO-1 / 800037

TEST(RamboBoard, BankingModes) {
  struct Row { uint8_t select; uint32_t prg[4]; uint32_t chr[8]; };
  const Row rows[] = {
      {0x00, {6, 7, 15, 31}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0x40, {15, 7, 6, 31}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0x20, {6, 7, 15, 31}, {0, 8, 2, 9, 4, 5, 6, 7}},
      {0xA0, {6, 7, 15, 31}, {4, 5, 6, 7, 0, 8, 2, 9}},
  };
  for (const Row &r : rows) {
    board_setup(64, 256, 256);
    const uint8_t regs[16] = {0, 2, 4, 5, 6, 7, 6, 7, 8, 9, 0, 0, 0, 0, 0, 15};
    for (int k = 0; k < 16; k++) {
      cpu_write(0x8000, (uint8_t)k);
      cpu_write(0x8001, regs[k]);
    }
    cpu_write(0x8000, r.select);
    expect_prg8(r.prg, "RAMBO-1");
    expect_chr(r.chr, "RAMBO-1");
  }
  board_setup(64, 256, 256);
  cpu_write(0xA000, 1);
  EXPECT_EQ(hw_cart.mirroring, 0);
  cpu_write(0xA000, 0);
  EXPECT_EQ(hw_cart.mirroring, 1);
}

TEST(RamboBoard, Mapper158NametablesFollowChrBit7) {
  board_setup(158, 256, 128);
  const uint8_t regs[6] = {0x80, 0x00, 0x81, 0x02, 0x83, 0x04};
  for (int k = 0; k < 6; k++) {
    cpu_write(0x8000, (uint8_t)k);
    cpu_write(0x8001, regs[k]);
  }
  cpu_write(0x8000, 0);
  const uint32_t want[4] = {0x400, 0x400, 0, 0};
  for (int n = 0; n < 4; n++)
    EXPECT_EQ(hw_cart_nt_a10((uint16_t)(0x2000 + n * 0x400)) & 0x400, want[n]) << "quarter " << n;
  EXPECT_EQ(chr1k(0), 0u);  // bit 7 is masked off the bank
  cpu_write(0x8000, 0x80);
  const uint32_t inverted[4] = {0x400, 0, 0x400, 0};
  for (int n = 0; n < 4; n++)
    EXPECT_EQ(hw_cart_nt_a10((uint16_t)(0x2000 + n * 0x400)) & 0x400, inverted[n]) << "inverted quarter " << n;
  uint8_t mirroring = hw_cart.mirroring;
  cpu_write(0xA000, 1);
  EXPECT_EQ(hw_cart.mirroring, mirroring);
}

TEST(RamboBoard, A12ModeReloadsWithBit0SetAndDelaysIrq) {
  board_setup(64, 256, 256);
  cpu_write(0xC000, 4);
  cpu_write(0xC001, 0);
  cpu_write(0xE001, 0);
  a12_rise(10);
  EXPECT_EQ(hw_cart.irq_counter, 5);
  for (int i = 0; i < 4; i++) a12_rise(10);
  EXPECT_EQ(hw_cart.irq_counter, 1);
  a12_rise(2);  // filtered like MMC3
  EXPECT_EQ(hw_cart.irq_counter, 1);
  a12_rise(10);
  EXPECT_EQ(hw_cart.irq_counter, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  clock_cycles(1);
  EXPECT_EQ(hw_cart_irq(), 0);
  clock_cycles(1);
  EXPECT_EQ(hw_cart_irq(), 1);
  cpu_write(0xE000, 0);
  EXPECT_EQ(hw_cart_irq(), 0);
  // Reload with latch 0 gives 0; counting from 0 reloads the latch.
  cpu_write(0xC000, 0);
  cpu_write(0xC001, 0);
  a12_rise(10);
  EXPECT_EQ(hw_cart.irq_counter, 0);
  cpu_write(0xC000, 6);
  a12_rise(10);
  EXPECT_EQ(hw_cart.irq_counter, 6);
}

TEST(RamboBoard, CycleModeClocksEveryFourCpuCycles) {
  board_setup(64, 256, 256);
  cpu_write(0xC000, 2);
  cpu_write(0xC001, 1);  // cycle mode, prescaler 0
  cpu_write(0xE001, 0);
  clock_cycles(3);
  EXPECT_EQ(hw_cart.irq_reload, 1);
  clock_cycles(1);
  EXPECT_EQ(hw_cart.irq_counter, 3);  // reload 2 | 1
  a12_rise(10);                       // A12 does not clock in cycle mode
  EXPECT_EQ(hw_cart.irq_counter, 3);
  EXPECT_EQ(hw_cart.a12, 1);
  clock_cycles(12);
  EXPECT_EQ(hw_cart.irq_counter, 0);
  EXPECT_EQ(hw_cart_irq(), 0);  // one cycle of delay
  clock_cycles(1);
  EXPECT_EQ(hw_cart_irq(), 1);
}

// ---- Namco 109 and the Namco 118 group

TEST(NamcoBoard, Namco109PowerOnAndBanking) {
  board_setup(76, 128, 128);
  expect_prg8({0, 1, 14, 15}, "power-on");
  expect_chr({0, 1, 0, 1, 0, 1, 0, 1}, "power-on");
  const uint8_t values[8] = {0, 0, 0x02, 0x43, 0x04, 0x05, 0x1A, 0x03};
  for (int k = 2; k < 8; k++) {
    cpu_write(0x8000, (uint8_t)(k | 0xF8));  // bank select keeps 3 bits
    cpu_write(0x8001, values[k]);
  }
  expect_prg8({10, 3, 14, 15}, "109");  // PRG registers keep 4 bits
  expect_chr({4, 5, 6, 7, 8, 9, 10, 11}, "109");
  cpu_write(0xA000, 0x00);  // outside $8000-$9FFF: ignored
  cpu_write(0xA001, 0x00);
  expect_prg8({10, 3, 14, 15}, "109 after $A000");
}

TEST(NamcoBoard, Namco118GroupIgnoresModeBitsAndMapsChrHalves) {
  struct Row { uint16_t mapper; uint8_t submapper; uint32_t prg[4]; uint32_t chr[8]; };
  const Row rows[] = {
      {206, 0, {9, 3, 14, 15}, {0x20, 0x21, 0x02, 0x03, 0x04, 0x05, 0x06, 0x3F}},
      {206, 1, {0, 1, 2, 3}, {0x20, 0x21, 0x02, 0x03, 0x04, 0x05, 0x06, 0x3F}},
      {88, 0, {9, 3, 14, 15}, {0x20, 0x21, 0x02, 0x03, 0x44, 0x45, 0x46, 0x7F}},
      {154, 0, {9, 3, 14, 15}, {0x20, 0x21, 0x02, 0x03, 0x44, 0x45, 0x46, 0x7F}},
  };
  const uint8_t values[8] = {0x21, 0x02, 0x04, 0x05, 0x06, 0xFF, 0x19, 0x33};
  for (const Row &r : rows) {
    board_setup(r.mapper, 128, 128, 0, r.submapper);
    for (int k = 0; k < 8; k++) {
      cpu_write(0x8000, (uint8_t)(k | 0xC0));  // mode bits have no effect
      cpu_write(0x8001, values[k]);
    }
    expect_prg8(r.prg, "Namco 118");
    expect_chr(r.chr, "Namco 118");
    cpu_write(0xA000, 0x01);
    cpu_write(0xE001, 0x00);
    expect_prg8(r.prg, "Namco 118 after $A000-$FFFF writes");
  }
}

TEST(NamcoBoard, Mapper154OneScreenAndMapper95Nametables) {
  board_setup(154, 128, 128);
  EXPECT_EQ(hw_cart.mirroring, 2);
  cpu_write(0x8000, 0x40);
  EXPECT_EQ(hw_cart.mirroring, 3);
  cpu_write(0xC000, 0x00);  // every write decides it, also outside the bank registers
  EXPECT_EQ(hw_cart.mirroring, 2);
  cpu_write(0xFFFF, 0x40);
  EXPECT_EQ(hw_cart.mirroring, 3);

  board_setup(95, 128, 64);
  cpu_write(0x8000, 0);
  cpu_write(0x8001, 0x20);
  cpu_write(0x8000, 1);
  cpu_write(0x8001, 0x02);
  const uint32_t want[4] = {0x400, 0x400, 0, 0};
  for (int n = 0; n < 4; n++)
    EXPECT_EQ(hw_cart_nt_a10((uint16_t)(0x2000 + n * 0x400)) & 0x400, want[n]) << "quarter " << n;
}

// ---- mmc3_test_2. The board counts like the common MMC3 revision (a reload to 0 counts as reaching
// 0), so 1-5 pass and 6-MMC3_alt, which checks the other revision, must report a failure.

struct Mmc3RomCase {
  const char *rom;
  bool passes;
};

void PrintTo(const Mmc3RomCase &c, std::ostream *os) { *os << c.rom; }

void ignore_work(uint8_t, uint8_t) {}

// The fixed NTSC call orders of the clock must let the A12 watch see the same sampling ticks as the
// general tick loop (which a tick probe forces): the same machine after the scanline timing ROM's
// IRQ-to-the-dot runs at every alignment.
TEST(Mmc3RomRoads, FastNtscPathHoldsIrqsLikeTheGeneralOne) {
  SKIP_WITHOUT_TESTROMS();
  for (uint32_t align = 0; align < 4; ++align) {
    uint64_t hashes[2];
    for (int probed = 0; probed < 2; ++probed) {
      ASSERT_TRUE(harness_load_file(testrom_path("nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes"), true));
      harness_power_on(0, align);
      hw_tick_probe = probed ? ignore_work : nullptr;
      harness_run_frames(60);
      hw_tick_probe = nullptr;
      hashes[probed] = cyc_trace_mix(cyc_hw_state_hash(), cyc_mem_state_hash());
    }
    EXPECT_EQ(hashes[0], hashes[1]) << "align " << align;
  }
}

// Every ROM runs at each of the four CPU/PPU clock alignments: the scanline timing test measures the
// IRQ to the PPU dot, so a fault that shows at one alignment only is still a fault.
using Mmc3RomParam = std::tuple<Mmc3RomCase, uint32_t>;

class Mmc3Rom : public testing::TestWithParam<Mmc3RomParam> {};

TEST_P(Mmc3Rom, RunsToExpectedResult) {
  SKIP_WITHOUT_TESTROMS();
  const Mmc3RomCase &c = std::get<0>(GetParam());
  const uint32_t align = std::get<1>(GetParam());
  HarnessResult r = harness_run_manifest(c.rom, align);
  if (c.passes) {
    EXPECT_TRUE(r.passed) << c.rom << " at alignment " << align << ": status " << r.status << " after "
                          << r.frames << " frames; " << r.detail << "\n" << r.text;
  } else {
    EXPECT_FALSE(r.passed) << c.rom << " passed at alignment " << align << ", but it checks the other chip revision";
    EXPECT_GT(r.status, 0) << "it must run to a failure code, not hang: " << r.detail;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Manifest, Mmc3Rom,
    testing::Combine(testing::Values(Mmc3RomCase{"nes-test-roms/mmc3_test_2/rom_singles/1-clocking.nes", true},
                                     Mmc3RomCase{"nes-test-roms/mmc3_test_2/rom_singles/2-details.nes", true},
                                     Mmc3RomCase{"nes-test-roms/mmc3_test_2/rom_singles/3-A12_clocking.nes", true},
                                     Mmc3RomCase{"nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes", true},
                                     Mmc3RomCase{"nes-test-roms/mmc3_test_2/rom_singles/5-MMC3.nes", true},
                                     Mmc3RomCase{"nes-test-roms/mmc3_test_2/rom_singles/6-MMC3_alt.nes", false}),
                     testing::Values(0u, 1u, 2u, 3u)),
    [](const testing::TestParamInfo<Mmc3RomParam> &info) {
      std::string name = std::get<0>(info.param).rom;
      name = name.substr(name.rfind('/') + 1);
      name = "rom" + name.substr(0, name.find('.'));
      for (char &ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
      return name + "_align" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
