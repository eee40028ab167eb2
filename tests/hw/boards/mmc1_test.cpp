// MMC1 boards (mappers 1 and 155): serial port, banking modes, work-RAM banking and enable, the
// A12-following PRG half, driven through the cart dispatch; then the MMC1 multi-test ROMs.
// Tests only read hw_cart; they never patch board state behind the dispatch's back.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boards.h"
#include "harness.h"
#include "hw/hw.h"
#include "testroms.h"

namespace {


// Fills hw_cart as the loader would for an MMC1 image, then powers the board on.
void mmc1_setup(uint16_t mapper, uint32_t prg_kb, uint32_t chr_kb, bool chr_ram, uint32_t wram_kb,
                uint8_t submapper = 0, uint8_t vertical = 0) {
  BoardImage b;
  b.mapper = mapper;
  b.submapper = submapper;
  b.prg_kb = prg_kb;
  b.chr_kb = chr_kb;
  b.chr_ram = chr_ram;
  b.wram_kb = wram_kb;
  b.vertical = vertical;
  board_image_setup(b);
}

void cpu_write(uint16_t address, uint8_t value) { board_cpu_write(address, value); }

// Five serial writes of a 5-bit register value.
void mmc1_reg(uint16_t address, uint8_t value) {
  for (int i = 0; i < 5; i++) cpu_write(address, (value >> i) & 1);
}

uint32_t prg16(int half) { return hw_cart.prg_off[half * 4] / 16384; }
uint32_t chr4(int half) { return hw_cart.chr_off[half * 4] / 4096; }

// The 16 KB halves really are contiguous 4 KB units (catches a unit-order slip).
void expect_prg_contiguous() {
  for (int s = 0; s < 8; s++)
    EXPECT_EQ(hw_cart.prg_off[s], hw_cart.prg_off[s & 4] + (s & 3) * 4096u) << "slot " << s;
}

TEST(Mmc1Board, PowerOnFixesLastBankAndClearsRegisters) {
  mmc1_setup(1, 128, 8, true, 8);
  EXPECT_EQ(hw_cart.ctrl, 0x0C);
  EXPECT_EQ(prg16(0), 0u);
  EXPECT_EQ(prg16(1), 7u);  // bank 15 wraps to the last of eight
  EXPECT_EQ(hw_cart.mirroring, 2);
  EXPECT_EQ(hw_cart.shift_count, 0);
  EXPECT_EQ(hw_cart.wram_readable, 1);
  EXPECT_EQ(hw_cart.wram_writable, 1);
  expect_prg_contiguous();
}

TEST(Mmc1Board, PrgModesAndMirroring) {
  struct Row { uint8_t ctrl, prg; uint32_t lo, hi; uint8_t mirroring; };
  const Row rows[] = {
      {0x00, 5, 4, 5, 2},    // 32 KB: bank 5 >> 1 = 2
      {0x05, 7, 6, 7, 3},    // 32 KB, odd bank ignores bit 0
      {0x0A, 5, 0, 5, 1},    // first fixed
      {0x0F, 5, 5, 15, 0},   // last fixed
      {0x0E, 0x1F, 15, 15, 1},  // prg bit 4 is no bank bit
  };
  for (const Row &r : rows) {
    mmc1_setup(1, 256, 8, true, 8);
    mmc1_reg(0x8000, r.ctrl);
    mmc1_reg(0xE000, r.prg);
    EXPECT_EQ(prg16(0), r.lo) << "ctrl " << int(r.ctrl);
    EXPECT_EQ(prg16(1), r.hi) << "ctrl " << int(r.ctrl);
    EXPECT_EQ(hw_cart.mirroring, r.mirroring) << "ctrl " << int(r.ctrl);
    expect_prg_contiguous();
  }
}

TEST(Mmc1Board, ChrModesAndRegisterDecodeByAddressBits) {
  mmc1_setup(1, 128, 128, false, 8);
  mmc1_reg(0xA000, 5);  // chr0
  mmc1_reg(0xC000, 9);  // chr1
  EXPECT_EQ(chr4(0), 4u);  // 8 KB mode: bank 5 >> 1
  EXPECT_EQ(chr4(1), 5u);
  mmc1_reg(0x9FFF, 0x10);  // ctrl through the top of its range: 4 KB mode
  EXPECT_EQ(chr4(0), 5u);
  EXPECT_EQ(chr4(1), 9u);
  mmc1_reg(0xDFFF, 0x1F);  // chr1 through the top of its range
  EXPECT_EQ(chr4(1), 31u);
  for (int s = 0; s < 8; s++) {
    EXPECT_EQ(hw_cart.chr_off[s], hw_cart.chr_off[s & 4] + (s & 3) * 1024u) << "slot " << s;
    EXPECT_EQ(hw_cart.chr_writable[s], 0);
  }
  EXPECT_EQ(prg16(0), 0u);  // ctrl $10 is 32 KB PRG mode
  EXPECT_EQ(prg16(1), 1u);
}

TEST(Mmc1Board, SecondWriteOfConsecutiveCyclesIsIgnored) {
  mmc1_setup(1, 256, 8, true, 8);
  // A read-modify-write instruction writes the old then the new value on adjacent cycles.
  hw.cycles = 5000;
  hw_cart_cpu_write(0xE000, 1);
  hw.cycles = 5001;
  hw_cart_cpu_write(0xE000, 0);
  EXPECT_EQ(hw_cart.shift_count, 1);
  EXPECT_EQ(hw_cart.shift, 0x10);
  // The ignored write did not move the stamp, so the cycle after it is taken again.
  hw.cycles = 5002;
  hw_cart_cpu_write(0xE000, 1);
  EXPECT_EQ(hw_cart.shift_count, 2);
  hw.cycles = 5003;  // right after an accepted write: ignored
  hw_cart_cpu_write(0xE000, 1);
  EXPECT_EQ(hw_cart.shift_count, 2);
  for (int i = 0; i < 3; i++) {
    hw.cycles += 3;
    hw_cart_cpu_write(0xE000, 0);
  }
  EXPECT_EQ(hw_cart.prg, 0x03);
  EXPECT_EQ(prg16(0), 3u);
  // The reset bit is subject to the same rule.
  mmc1_reg(0x8000, 0x00);
  hw.cycles += 3;
  hw_cart_cpu_write(0xE000, 1);
  hw.cycles += 1;
  hw_cart_cpu_write(0x8000, 0x80);
  EXPECT_EQ(hw_cart.shift_count, 1);
  EXPECT_EQ(hw_cart.ctrl, 0x00);
}

TEST(Mmc1Board, ReadModifyWriteInstructionShiftsOnlyItsFirstWrite) {
  // A 32 KB image whose reset code runs INC $E000 over the ROM byte $01: the CPU writes $01 and then
  // $02 on adjacent cycles through the real bus, and only the first bit may reach the serial port.
  std::string image(16 + 32768, '\0');
  memcpy(&image[0], "NES\x1A\x02\x00\x10\x00", 8);
  uint8_t *prg = (uint8_t *)&image[16];
  const uint8_t code[] = {0xEE, 0x00, 0xE0, 0x4C, 0x03, 0xC0};  // INC $E000; JMP $C003
  memcpy(prg + 0x4000, code, sizeof code);
  prg[0x6000] = 0x01;
  const uint8_t vectors[] = {0x03, 0xC0, 0x00, 0xC0, 0x03, 0xC0};
  memcpy(prg + 0x7FFA, vectors, sizeof vectors);
  std::string why;
  ASSERT_TRUE(harness_load_image(image, false, &why)) << why;
  harness_power_on();
  harness_run_frame();
  EXPECT_EQ(hw_cart.shift_count, 1);
  EXPECT_EQ(hw_cart.shift, 0x10);
}

TEST(Mmc1Board, ResetBitDiscardsPartialValueAndForcesFixedLast) {
  mmc1_setup(1, 256, 8, true, 8);
  mmc1_reg(0x8000, 0x03);  // 32 KB mode, horizontal
  mmc1_reg(0xE000, 0x04);
  ASSERT_EQ(prg16(0), 4u);
  ASSERT_EQ(prg16(1), 5u);
  cpu_write(0xE000, 1);
  cpu_write(0xE000, 1);
  cpu_write(0xA000, 0x80);
  EXPECT_EQ(hw_cart.shift, 0);
  EXPECT_EQ(hw_cart.shift_count, 0);
  EXPECT_EQ(hw_cart.ctrl, 0x0F);
  EXPECT_EQ(hw_cart.prg, 0x04);
  EXPECT_EQ(prg16(0), 4u);
  EXPECT_EQ(prg16(1), 15u);
  EXPECT_EQ(hw_cart.mirroring, 0);
  // The next five bits form a fresh value.
  mmc1_reg(0xE000, 0x02);
  EXPECT_EQ(prg16(0), 2u);
}

TEST(Mmc1Board, Prg512KHalfFollowsPpuA12InFourKilobyteMode) {
  mmc1_setup(1, 512, 8, true, 8);
  mmc1_reg(0x8000, 0x1C);  // 4 KB CHR, last bank fixed
  mmc1_reg(0xA000, 0x10);
  mmc1_reg(0xC000, 0x00);
  mmc1_reg(0xE000, 0x03);
  hw_cart_ppu_addr_watched(0x0000);
  EXPECT_EQ(prg16(0), 16u + 3);
  EXPECT_EQ(prg16(1), 31u);
  EXPECT_EQ(hw_prg_is_stable(), 0);
  hw_cart_ppu_addr_watched(0x1FF0);
  EXPECT_EQ(hw_cart.a12, 1);
  EXPECT_EQ(prg16(0), 3u);
  EXPECT_EQ(prg16(1), 15u);
  hw_cart_ppu_addr_watched(0x2000);  // nametable fetch: A12 low again
  EXPECT_EQ(prg16(0), 19u);
  // 8 KB CHR mode: chr0 alone selects the half, whatever A12 does.
  mmc1_reg(0x8000, 0x0C);
  hw_cart_ppu_addr_watched(0x1000);
  EXPECT_EQ(prg16(0), 19u);
  EXPECT_EQ(hw_prg_is_stable(), 1);
  // 256 KB: bit 4 is no PRG line.
  mmc1_setup(1, 256, 8, true, 8);
  mmc1_reg(0xA000, 0x10);
  mmc1_reg(0xE000, 0x03);
  EXPECT_EQ(prg16(0), 3u);
  EXPECT_EQ(prg16(1), 15u);
}

TEST(Mmc1Board, WorkRamBankAndEnableByBoardShape) {
  struct Row {
    uint16_t mapper;
    uint32_t prg_kb, chr_kb, wram_kb;
    uint8_t chr0, prg;
    uint32_t base;
    uint8_t enable;
    const char *what;
  };
  const Row rows[] = {
      {1, 256, 8, 32, 0x0C, 0x00, 3 * 8192, 1, "SXROM bank from chr bits 2-3"},
      {1, 256, 8, 32, 0x04, 0x10, 1 * 8192, 0, "SXROM disabled by prg bit 4"},
      {155, 256, 8, 32, 0x08, 0x10, 2 * 8192, 1, "MMC1A ignores prg bit 4"},
      {1, 256, 8, 16, 0x08, 0x00, 1 * 8192, 1, "16 KB bank from chr bit 3"},
      {1, 256, 8, 16, 0x04, 0x00, 0, 1, "16 KB bank ignores chr bit 2"},
      {1, 256, 8, 8, 0x10, 0x00, 0, 0, "SNROM disabled by chr bit 4"},
      {1, 256, 8, 8, 0x00, 0x10, 0, 0, "SNROM disabled by prg bit 4"},
      {1, 256, 8, 8, 0x00, 0x00, 0, 1, "SNROM enabled"},
      {155, 256, 8, 8, 0x10, 0x00, 0, 0, "MMC1A SNROM still needs chr bit 4 clear"},
      {155, 256, 8, 8, 0x00, 0x10, 0, 1, "MMC1A SNROM ignores prg bit 4"},
      {1, 512, 8, 8, 0x10, 0x00, 0, 1, "SUROM: chr bit 4 is a PRG line"},
      {1, 512, 8, 8, 0x10, 0x10, 0, 0, "SUROM disabled by prg bit 4"},
      {1, 256, 128, 16, 0x10, 0x00, 8192, 1, "large CHR, 16 KB RAM: bank from chr bit 4"},
      {1, 256, 128, 16, 0x0C, 0x00, 0, 1, "large CHR, 16 KB RAM: low bits are CHR"},
      {1, 256, 128, 8, 0x1F, 0x00, 0, 1, "large CHR, 8 KB RAM: one bank"},
      {1, 256, 128, 8, 0x1F, 0x10, 0, 0, "large CHR, 8 KB RAM: prg bit 4 disables"},
  };
  for (const Row &r : rows) {
    mmc1_setup(r.mapper, r.prg_kb, r.chr_kb, r.chr_kb == 8, r.wram_kb);
    mmc1_reg(0xA000, r.chr0);
    mmc1_reg(0xE000, r.prg);
    EXPECT_EQ(hw_cart.wram_base, r.base) << r.what;
    EXPECT_EQ(hw_cart.wram_readable, r.enable) << r.what;
    EXPECT_EQ(hw_cart.wram_writable, r.enable) << r.what;
  }
}

TEST(Mmc1Board, WorkRamBankFollowsA12InFourKilobyteMode) {
  mmc1_setup(1, 256, 8, true, 32);
  mmc1_reg(0x8000, 0x1C);
  mmc1_reg(0xA000, 0x04);
  mmc1_reg(0xC000, 0x08);
  hw_cart_ppu_addr_watched(0x0100);
  EXPECT_EQ(hw_cart.wram_base, 1u * 8192);
  hw_cart_ppu_addr_watched(0x1100);
  EXPECT_EQ(hw_cart.wram_base, 2u * 8192);
}

TEST(Mmc1Board, MMC1AFixedBanksFollowPrgBit3) {
  struct Row { uint16_t mapper; uint8_t submapper, ctrl, prg; uint32_t lo, hi; };
  const Row rows[] = {
      {155, 0, 0x0C, 0x1A, 10, 15},
      {155, 0, 0x0C, 0x12, 2, 7},
      {155, 0, 0x08, 0x1A, 8, 10},
      {1, 3, 0x0C, 0x12, 2, 7},   // submapper 3 is MMC1A too
      {1, 0, 0x0C, 0x12, 2, 15},  // MMC1B: bit 4 leaves the fixed bank alone
  };
  for (const Row &r : rows) {
    mmc1_setup(r.mapper, 256, 8, true, 8, r.submapper);
    mmc1_reg(0x8000, r.ctrl);
    mmc1_reg(0xE000, r.prg);
    EXPECT_EQ(prg16(0), r.lo) << r.mapper << "/" << int(r.submapper) << " prg " << int(r.prg);
    EXPECT_EQ(prg16(1), r.hi) << r.mapper << "/" << int(r.submapper) << " prg " << int(r.prg);
  }
}

TEST(Mmc1Board, SubmapperFiveFixesPrgAndSevenKeepsHeaderMirroring) {
  mmc1_setup(1, 32, 8, true, 8, 5);
  mmc1_reg(0x8000, 0x00);
  mmc1_reg(0xE000, 0x07);
  EXPECT_EQ(prg16(0), 0u);
  EXPECT_EQ(prg16(1), 1u);
  mmc1_setup(1, 128, 8, true, 8, 7, 1);
  EXPECT_EQ(hw_cart.mirroring, 1);
  mmc1_reg(0x8000, 0x03);
  EXPECT_EQ(hw_cart.mirroring, 1);
  mmc1_setup(1, 128, 8, true, 8, 7, 0);
  mmc1_reg(0x8000, 0x02);
  EXPECT_EQ(hw_cart.mirroring, 0);
}

TEST(Mmc1Board, BanksInThePaddingOfOddSizedPrgMirrorTheRom) {
  // 80 KB of ROM in a 128 KB buffer: the fixed last bank 15 wraps to 7, which lies in the padding
  // and must read ROM (bank 7 - 5 = 2), not zeros.
  mmc1_setup(1, 80, 8, true, 8);
  EXPECT_EQ(prg16(0), 0u);
  EXPECT_EQ(prg16(1), 2u);
  expect_prg_contiguous();
  mmc1_reg(0xE000, 4);
  EXPECT_EQ(prg16(0), 4u);  // the real last bank stays reachable
  mmc1_reg(0xE000, 6);
  EXPECT_EQ(prg16(0), 1u);
  for (int s = 0; s < 8; s++) EXPECT_LT(hw_cart.prg_off[s], hw_cart.prg_size) << "slot " << s;
}

// ---- Public test ROMs on MMC1 boards: each must run to a pass by its manifest criterion.

class Mmc1Rom : public testing::TestWithParam<const char *> {};

// Run conditions a ROM needs beyond the defaults. ppu_vbl_nmi's even/odd timing test passes only at
// some CPU/PPU alignments, as on the console; instr_timing reads its test counter at $0224 before it
// ever writes it, so it assumes cleared RAM.
struct Mmc1RomCondition {
  const char *rom;
  uint32_t align;
  uint32_t ram_init;
};
const Mmc1RomCondition MMC1_ROM_CONDITIONS[] = {
    {"nes-test-roms/ppu_vbl_nmi/ppu_vbl_nmi.nes", 2, 0},
    {"nes-test-roms/instr_timing/instr_timing.nes", 0, 1},
};

TEST_P(Mmc1Rom, RunsToPass) {
  SKIP_WITHOUT_TESTROMS();
  uint32_t align = 0, ram_init = 0;
  for (const Mmc1RomCondition &c : MMC1_ROM_CONDITIONS)
    if (std::string(c.rom) == GetParam()) align = c.align, ram_init = c.ram_init;
  const uint32_t saved_ram_init = cyc_ram_init;
  cyc_ram_init = ram_init;
  HarnessResult r = harness_run_manifest(GetParam(), align);
  cyc_ram_init = saved_ram_init;
  EXPECT_TRUE(r.passed) << GetParam() << ": status " << r.status << " after " << r.frames << " frames; "
                        << r.detail << "\n" << r.text;
}

INSTANTIATE_TEST_SUITE_P(
    Manifest, Mmc1Rom,
    testing::Values("nes-test-roms/instr_test-v5/all_instrs.nes", "nes-test-roms/instr_test-v5/official_only.nes",
                    "nes-test-roms/instr_misc/instr_misc.nes", "nes-test-roms/instr_timing/instr_timing.nes",
                    "nes-test-roms/cpu_interrupts_v2/cpu_interrupts.nes", "nes-test-roms/ppu_vbl_nmi/ppu_vbl_nmi.nes",
                    "nes-test-roms/apu_test/apu_test.nes"),
    [](const testing::TestParamInfo<const char *> &info) {
      std::string name = info.param;
      name = name.substr(name.rfind('/') + 1);
      name = name.substr(0, name.find('.'));
      for (char &ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
      return name;
    });

}  // namespace
