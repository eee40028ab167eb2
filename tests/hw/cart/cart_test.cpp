// Board framework: the board table, work-RAM window, slot identity queries, power-on rules
// (battery memories kept, volatile cleared), nametable A10, state hash and dump.
// Crafted images only; no test ROMs needed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hw/boards/boards.h"
#include "hw/boards/own_fetch.h"
#include "hw/hw.h"
#include "images.h"

namespace {

ImageSpec ines(uint32_t mapper, uint8_t prg16, uint8_t chr8) {
  ImageSpec s;
  s.mapper = mapper;
  s.prg_lo = prg16;
  s.chr_lo = chr8;
  return s;
}

// Every board number: a board the table has loads from an image of that number (in one of the
// sizes its boards come in), powers on as its row's family and names itself by its row; a number
// without a row is refused as a board this program does not have, naming the number. Board 20 is
// built only by the disk loader.
TEST(BoardTable, EveryBoardNumberLoadsAndNamesItsBoard) {
  const uint8_t PRG16[] = {2, 8, 32, 4, 16, 1};
  const uint8_t CHR8[] = {1, 0, 16, 4, 32};
  uint32_t boards = 0;
  for (uint32_t n = 0; n < 4096; n++) {
    SCOPED_TRACE(testing::Message() << "board " << n);
    const bool has_row = hw_board_row(n).family != BOARD_NONE;
    EXPECT_EQ(hw_cart_supports(n), has_row ? 1 : 0);
    ImageSpec spec = n < 256 ? ines(n, 2, 1) : nes2_spec(n, 0, 2, 1);
    if (!has_row) {
      EXPECT_STREQ(hw_cart_mapper_name(n), "unsupported");
      const std::vector<uint8_t> image = make_image(spec);
      CycInesCheck check{};
      EXPECT_FALSE(cyc_ines_check(image.data(), image.size(), &check));
      EXPECT_EQ(check.refusal, (int)CYC_INES_BOARD);
      EXPECT_EQ(check.mapper, n);
      continue;
    }
    boards++;
    if (n == 20) {
      const std::vector<uint8_t> image = make_image(spec);
      CycInesCheck check{};
      EXPECT_FALSE(cyc_ines_check(image.data(), image.size(), &check));
      EXPECT_EQ(check.refusal, (int)CYC_INES_DISK_BOARD);
      continue;
    }
    bool loaded = false;
    for (uint8_t prg : PRG16)
      for (uint8_t chr : CHR8) {
        if (loaded) break;
        spec.prg_lo = prg;
        spec.chr_lo = chr;
        loaded = load_and_power_on(spec);
      }
    ASSERT_TRUE(loaded) << "no image of this board loads";
    EXPECT_EQ(hw_cart.mapper, n);
    EXPECT_EQ(hw_board.family, hw_board_row(n).family);
    EXPECT_STRNE(hw_cart_mapper_name(hw_cart.mapper), "unsupported");
    EXPECT_STREQ(hw_cart_mapper_name(hw_cart.mapper), hw_board_row(n).name);
  }
  EXPECT_EQ(boards, MAPPERS_COUNT) << "every row is reached by its number";
  EXPECT_STREQ(hw_cart_mapper_name(0), "NROM");
  EXPECT_STREQ(hw_cart_mapper_name(552), "Taito X1-017 (NES 2.0)");
}

TEST(BoardTable, PpuWatchAndIrqFlagsAtPowerOn) {
  struct Row {
    ImageSpec spec;
    uint8_t watch, irq, famicom;
  };
  ImageSpec vrc4e = ines(23, 8, 8);
  ImageSpec vrc2b_nes2 = vrc4e;
  vrc2b_nes2.nes2 = true;
  vrc2b_nes2.submapper = 3;
  const Row rows[] = {
      {ines(0, 2, 1), 0, 0, 0},  {ines(1, 8, 0), 1, 0, 0},  {ines(4, 8, 8), 1, 0, 0},
      {ines(96, 8, 0), 1, 0, 0}, {ines(40, 4, 1), 0, 1, 0}, {ines(19, 8, 8), 0, 1, 1},
      {ines(24, 8, 8), 0, 1, 1}, {vrc4e, 0, 1, 0},          {vrc2b_nes2, 0, 0, 0},
  };
  for (const Row &r : rows) {
    ASSERT_TRUE(load_image(r.spec)) << r.spec.mapper;
    EXPECT_EQ(hw_cart.ppu_watch, r.watch) << r.spec.mapper;
    EXPECT_EQ(hw_cart.has_irq, r.irq) << r.spec.mapper;
    EXPECT_EQ(hw_cart_famicom_only(), r.famicom) << r.spec.mapper;
    EXPECT_EQ(hw_cart.is_fds, 0);
  }
}

// The row is the board's contract: every fact that makes the framework call an operation comes with
// that operation (the framework calls it without asking), the sound-span operations come together,
// and only the disk adapter has the second clock after the cycle's samples.
TEST(BoardTable, EveryRowHasTheOperationsItsFactsPromise) {
  struct Promise {
    uint32_t fact;
    const char *op;
    bool (*has)(const HwBoardOps &);
  };
  const Promise PROMISES[] = {
      {BOARD_CPU_CLOCK, "cpu_clock", [](const HwBoardOps &o) { return o.cpu_clock != nullptr; }},
      {BOARD_PPU_WATCH, "ppu_watch", [](const HwBoardOps &o) { return o.ppu_watch != nullptr; }},
      {BOARD_RD_HOOK, "ppu_rd", [](const HwBoardOps &o) { return o.ppu_rd != nullptr; }},
      {BOARD_CHR_HOOK, "chr_read", [](const HwBoardOps &o) { return o.chr_read != nullptr; }},
      {BOARD_DATA_READ, "ppu_data_read", [](const HwBoardOps &o) { return o.ppu_data_read != nullptr; }},
      {BOARD_NT_HOOK, "nt_read and nt_write",
       [](const HwBoardOps &o) { return o.nt_read != nullptr && o.nt_write != nullptr; }},
      {BOARD_A10_HOOK, "nt_a10", [](const HwBoardOps &o) { return o.nt_a10 != nullptr; }},
      {BOARD_CHR_INDEX, "chr_index and own_fetch",
       [](const HwBoardOps &o) {
         return o.chr_index != nullptr && o.own_fetch != nullptr && o.own_fetch->ready && o.own_fetch->plain &&
                o.own_fetch->tiles && o.own_fetch->prefetch;
       }},
      {BOARD_SOUND, "audio_level", [](const HwBoardOps &o) { return o.audio_level != nullptr; }},
      {BOARD_OUTER_PRG, "prg_stable", [](const HwBoardOps &o) { return o.prg_stable != nullptr; }},
      {BOARD_DISK, "cpu_clock_late", [](const HwBoardOps &o) { return o.cpu_clock_late != nullptr; }},
  };
  ASSERT_GT(MAPPERS_COUNT, 0u);
  for (uint32_t i = 0; i < MAPPERS_COUNT; i++) {
    const HwMapperRow &r = MAPPERS[i];
    const HwBoardOps &o = r.ops;
    SCOPED_TRACE(testing::Message() << "board " << r.mapper << " (" << r.name << ")");
    EXPECT_TRUE(o.power_on && o.cpu_write && o.cpu_read && o.hash && o.dump && r.image) << "an operation every board has";
    for (const Promise &p : PROMISES) {
      if (r.facts & p.fact) {
        EXPECT_TRUE(p.has(o)) << "its facts promise " << p.op;
      }
    }
    EXPECT_EQ(o.cpu_clock_late != nullptr, (r.facts & BOARD_DISK) != 0);
    const bool spans = o.sound_steady != nullptr;
    EXPECT_EQ(o.sound_run != nullptr, spans);
    EXPECT_EQ(o.sound_level != nullptr, spans);
    EXPECT_EQ(o.sound_sync != nullptr, spans);
    if (spans) {
      EXPECT_TRUE(r.facts & BOARD_SOUND) << "sound in spans on a board without sound";
    }
    if (o.defer_dots || o.may_defer) {
      EXPECT_TRUE(r.facts & BOARD_DEFERS) << "a deferral rule on a board that never defers";
    }
    // What the bus asks: a clock that runs on the quiet road counts CPU cycles and ends the road's
    // stretches before it could raise an IRQ; a defer window of the board's own is kept off by a
    // switch the road map walks.
    if (o.bus.rules & BOARD_BUS_QUIET_CLOCK) {
      EXPECT_TRUE((r.facts & BOARD_CPU_CLOCK) && o.quiet_cycles) << "a quiet-road clock without its limit";
    }
    if (o.bus.window_road) {
      bool walked = false;
      for (size_t k = 0; k < HW_ROADS_COUNT; ++k) walked |= HW_ROADS[k].off == o.bus.window_road;
      EXPECT_TRUE(walked) << "its window's switch is no road of the map";
    }
  }
}

TEST(WorkRam, AbsentRamIsOpenBusAndDropsWrites) {
  ASSERT_TRUE(load_image(ines(0, 2, 1)));
  hw_cart_cpu_write(0x6000, 0x12);
  uint8_t v = 0xAB;
  EXPECT_FALSE(hw_cart_cpu_read(0x6000, &v));
  EXPECT_EQ(v, 0xAB);
  for (uint32_t i = 0; i < sizeof hw_cart.wram; i++) ASSERT_EQ(hw_cart.wram[i], 0);
  // $4020-$5FFF are not work RAM on any plain board.
  EXPECT_FALSE(hw_cart_cpu_read(0x5000, &v));
}

TEST(WorkRam, SmallRamMirrorsThroughWindow) {
  ImageSpec s = ines(0, 2, 1);
  s.nes2 = true;
  s.byte10 = 0x05;  // 2 KB
  ASSERT_TRUE(load_image(s));
  ASSERT_EQ(hw_cart.wram_size, 2048u);
  hw_cart_cpu_write(0x6001, 0x5A);
  for (uint16_t a = 0x6001; a < 0x8000; a += 0x800) {
    uint8_t v = 0;
    ASSERT_TRUE(hw_cart_cpu_read(a, &v)) << std::hex << a;
    EXPECT_EQ(v, 0x5A) << std::hex << a;
  }
  hw_cart_cpu_write(0x7FFF, 0x33);
  EXPECT_EQ(hw_cart.wram[0x7FF], 0x33);
  // 5120 bytes (Taito X1-017): the modulo is not a power of two.
  ASSERT_TRUE(load_image(ines(82, 8, 8)));
  hw_cart.wram_present = hw_cart.wram_readable = hw_cart.wram_writable = 1;
  hw_cart_wram_write(0x6000 + 5121, 0x44);
  EXPECT_EQ(hw_cart.wram[1], 0x44);
}

TEST(WorkRam, ReadableAndWritableFlagsAreSeparate) {
  ImageSpec s = ines(0, 2, 1);
  s.byte8 = 1;
  ASSERT_TRUE(load_image(s));
  hw_cart_cpu_write(0x6100, 1);
  hw_cart.wram_writable = 0;
  hw_cart_cpu_write(0x6100, 2);
  uint8_t v = 0;
  ASSERT_TRUE(hw_cart_cpu_read(0x6100, &v));
  EXPECT_EQ(v, 1);
  hw_cart.wram_readable = 0;
  EXPECT_FALSE(hw_cart_cpu_read(0x6100, &v));
}

TEST(Slots, PrgIsRomFollowsSlotWords) {
  ASSERT_TRUE(load_image(ines(0, 2, 1)));
  EXPECT_EQ(hw_prg_is_rom(0x6000), 0);
  EXPECT_EQ(hw_prg_is_rom(0x7FFF), 0);
  EXPECT_EQ(hw_prg_is_rom(0x8000), 1);
  EXPECT_EQ(hw_prg_is_rom(0xFFFF), 1);
  hw_cart.prg_off[2] = HW_SLOT_WRAM | 0x2000;
  hw_cart.prg_off[3] = HW_SLOT_OPEN_BUS;
  EXPECT_EQ(hw_prg_is_rom(0xA000), 0);
  EXPECT_EQ(hw_prg_is_rom(0xB123), 0);
  EXPECT_EQ(hw_prg_is_rom(0xC000), 1);
}

TEST(Slots, PrgStabilityOfMmc1AndBaJump2) {
  struct Row {
    uint32_t mapper;
    uint8_t prg16;  // 16 KB units
    uint8_t ctrl, chr0, chr1;
    uint8_t reg[4];
    uint8_t stable;
  };
  const Row rows[] = {
      {1, 32, 0x10, 0x10, 0x00, {0, 0, 0, 0}, 0},  // 512 KB, 4 KB CHR mode, halves differ
      {1, 32, 0x10, 0x10, 0x10, {0, 0, 0, 0}, 1},  // halves agree
      {1, 32, 0x00, 0x10, 0x00, {0, 0, 0, 0}, 1},  // 8 KB CHR mode
      {1, 16, 0x10, 0x10, 0x00, {0, 0, 0, 0}, 1},  // 256 KB: stable whatever the registers
      {153, 32, 0, 0, 0, {1, 1, 1, 1}, 1},
      {153, 32, 0, 0, 0, {1, 0, 1, 1}, 0},
      {153, 16, 0, 0, 0, {1, 0, 1, 1}, 1},
      {0, 2, 0x10, 0x10, 0x00, {1, 0, 0, 0}, 1},
  };
  for (const Row &r : rows) {
    ImageSpec s = ines(r.mapper, r.prg16, 0);
    ASSERT_TRUE(load_image(s)) << r.mapper;
    hw_cart.ctrl = r.ctrl;
    hw_cart.chr0 = r.chr0;
    hw_cart.chr1 = r.chr1;
    std::memcpy(hw_cart.reg, r.reg, 4);
    EXPECT_EQ(hw_prg_is_stable(), r.stable) << r.mapper << " prg16=" << int(r.prg16);
  }
}

TEST(Slots, PatternReadsThroughSlots) {
  ASSERT_TRUE(load_image(ines(3, 2, 4)));
  EXPECT_EQ(hw_cart_chr_read(0x0000), 0x80);
  EXPECT_EQ(hw_cart_chr_read(0x1C00), 0x87);
  hw_cart_cpu_write(0x8000, 3);
  EXPECT_EQ(hw_cart_chr_read(0x0400), 0x80 | 25);
  EXPECT_EQ(hw_cart_mmc5_chr_index(0x0401), 25u * 1024 + 1);
  // CHR RAM smaller than a slot range wraps by its size.
  ImageSpec s = ines(0, 2, 0);
  s.nes2 = true;
  s.byte11 = 0x06;  // 4 KB CHR RAM
  ASSERT_TRUE(load_image(s));
  ASSERT_EQ(hw_cart.chr_size, 4096u);
  hw_cart.chr_mem[0x0010] = 0x77;
  EXPECT_EQ(hw_cart_chr_read(0x1010), 0x77);
  for (uint8_t w : hw_cart.chr_writable) EXPECT_EQ(w, 1);
}

TEST(Nametables, A10FromMirroring) {
  ASSERT_TRUE(load_image(ines(0, 2, 1)));
  struct Row {
    uint8_t mirroring;
    uint16_t address;
    uint32_t a10;
  };
  const Row rows[] = {
      {0, 0x2400, 0}, {0, 0x2800, 0x400}, {1, 0x2400, 0x400}, {1, 0x2800, 0},
      {2, 0x2C00, 0}, {3, 0x2000, 0x400},
  };
  for (const Row &r : rows) {
    hw_cart.mirroring = r.mirroring;
    EXPECT_EQ(hw_cart_nt_a10(r.address), r.a10) << int(r.mirroring) << " " << std::hex << r.address;
  }
}

TEST(PowerOn, KeepsBatteryRamClearsVolatile) {
  ImageSpec s = ines(4, 8, 8);
  s.nes2 = true;
  s.byte10 = 0x77;  // 8 KB volatile + 8 KB battery
  ASSERT_TRUE(load_image(s));
  hw_cart.wram[10] = 0x11;
  hw_cart.wram[8192 + 10] = 0x22;
  hw_cart.exram[3] = 0x33;  // battery board: expansion RAM kept too
  hw_cart_power_on();
  EXPECT_EQ(hw_cart.wram[10], 0);
  EXPECT_EQ(hw_cart.wram[8192 + 10], 0x22);
  EXPECT_EQ(hw_cart.exram[3], 0x33);

  ImageSpec v = ines(0, 2, 1);
  v.byte8 = 1;
  ASSERT_TRUE(load_image(v));
  hw_cart.wram[10] = 0x11;
  hw_cart.exram[3] = 0x33;
  hw_cart_power_on();
  EXPECT_EQ(hw_cart.wram[10], 0);
  EXPECT_EQ(hw_cart.exram[3], 0);
}

// The Namco 163 internal RAM is part of the battery image on submapper 1 even without the battery
// flag: a loaded save must survive the power-on that follows it.
TEST(PowerOn, Namco163Submapper1KeepsInternalRam) {
  struct Row {
    uint8_t submapper;
    bool battery;
    uint8_t kept;
  };
  const Row rows[] = {{1, false, 1}, {0, false, 0}, {0, true, 1}, {2, false, 0}};
  for (const Row &r : rows) {
    ImageSpec s = ines(19, 8, 8);
    s.nes2 = true;
    s.submapper = r.submapper;
    s.battery = r.battery;
    if (r.battery) s.byte10 = 0x70;
    ASSERT_TRUE(load_image(s));
    for (int i = 0; i < 128; i++) hw_cart.exram[i] = (uint8_t)(i + 1);
    hw_cart_power_on();
    EXPECT_EQ(hw_cart.exram[0], r.kept ? 1 : 0) << "sub " << int(r.submapper) << " battery " << r.battery;
    EXPECT_EQ(hw_cart.exram[127], r.kept ? 128 : 0);
  }
}

// The same through the battery image: a save imported before machine power-on comes back out unchanged.
TEST(PowerOn, Namco163Submapper1SaveSurvivesMachinePowerOn) {
  ImageSpec s = ines(19, 8, 8);
  s.nes2 = true;
  s.submapper = 1;
  ASSERT_TRUE(load_image(s));
  ASSERT_EQ(cyc_nvram_size(0), 128u);
  uint8_t save[128], back[128];
  for (int i = 0; i < 128; i++) save[i] = (uint8_t)(0xA0 ^ i);
  ASSERT_TRUE(cyc_nvram_import(0, save, sizeof save));
  cyc_power_on(0);
  ASSERT_TRUE(cyc_nvram_export(0, back, sizeof back));
  EXPECT_EQ(0, std::memcmp(save, back, sizeof save));
}

TEST(PowerOn, ResetsBoardPartAndEepromLines) {
  ImageSpec s = ines(16, 16, 16);
  s.battery = true;
  ASSERT_TRUE(load_image(s));
  EXPECT_EQ(hw_cart.wram_present, 0);  // EEPROM instead of work RAM
  hw_cart.eeprom[0].ee_data[7] = 0x12;
  hw_cart.eeprom[0].ee_state = 3;
  hw_cart.eeprom[0].ee_scl = 0;
  hw_cart.eeprom[0].ee_busy_until = 99;
  hw_cart.barcode.count = 5;
  hw_cart.reg[3] = 9;
  hw_cart.irq_out = 1;
  hw_cart.write_stamp = 1234;
  hw_cart_power_on();
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[7], 0x12);
  EXPECT_EQ(hw_cart.eeprom[0].ee_size, 256);
  EXPECT_EQ(hw_cart.eeprom[0].ee_state, 0);
  EXPECT_EQ(hw_cart.eeprom[0].ee_scl, 1);
  EXPECT_EQ(hw_cart.eeprom[0].ee_sda, 1);
  EXPECT_EQ(hw_cart.eeprom[0].ee_busy_until, 0u);
  EXPECT_EQ(hw_cart.barcode.count, 0u);
  EXPECT_EQ(hw_cart.reg[3], 0);
  EXPECT_EQ(hw_cart.irq_out, 0);
  EXPECT_EQ(hw_cart.write_stamp, 0u);
  EXPECT_EQ(hw_cart.s5b.s5b_lfsr, 1u);
}

TEST(PowerOn, RecordWithoutImageUsesDefaultWorkRam) {
  struct Row {
    uint16_t mapper;
    uint32_t chr_banks;
    uint32_t wram;
  };
  const Row rows[] = {{4, 8, 8192}, {5, 8, 8192}, {0, 8, 0}, {34, 8, 0}, {34, 16, 8192}, {999, 8, 0}};
  for (const Row &r : rows) {
    std::free(hw_cart.prg_rom);
    std::free(hw_cart.chr_mem);
    std::memset(&hw_cart, 0, sizeof hw_cart);
    hw_cart.mapper = r.mapper;
    hw_cart.chr_banks = r.chr_banks;
    hw_cart_power_on();
    EXPECT_EQ(hw_cart.wram_size, r.wram) << r.mapper;
    EXPECT_EQ(hw_cart.wram_present, r.wram ? 1 : 0) << r.mapper;
    // No PRG buffer: nothing drives $8000-$FFFF (MMC3 maps through its own code).
    if (r.mapper != 4) {
      for (uint32_t slot : hw_cart.prg_off) EXPECT_EQ(slot, HW_SLOT_OPEN_BUS) << r.mapper;
    }
    EXPECT_EQ(hw_cart_chr_read(0x0000), 0);
  }
}

TEST(StateHash, FollowsBoardStateOnly) {
  ASSERT_TRUE(load_image(ines(2, 8, 0)));
  uint64_t h0 = hw_cart_state_hash(1);
  EXPECT_EQ(hw_cart_state_hash(1), h0);
  EXPECT_NE(hw_cart_state_hash(2), h0);
  hw_cart_cpu_write(0x8000, 1);
  uint64_t h1 = hw_cart_state_hash(1);
  EXPECT_NE(h1, h0);
  hw_cart.wram[0] ^= 1;  // memory is not board state
  EXPECT_EQ(hw_cart_state_hash(1), h1);
  hw_cart.pattern_addr = 0x1234;  // not hashed for this board
  EXPECT_EQ(hw_cart_state_hash(1), h1);
  hw_cart.latch ^= 0x80;
  EXPECT_NE(hw_cart_state_hash(1), h1);
}

std::string dump_text() {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  hw_cart_state_dump(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(StateDump, CommonKeysInOrder) {
  ASSERT_TRUE(load_image(ines(2, 8, 0)));
  hw_cart_cpu_write(0x8000, 2);
  std::string d = dump_text();
  EXPECT_EQ(d.rfind("cart.prg_off[0] 008000\n", 0), 0u) << d.substr(0, 80);
  EXPECT_NE(d.find("cart.prg_off[7] 01F000\n"), std::string::npos);
  EXPECT_NE(d.find("cart.chr_off[7] 001C00\n"), std::string::npos);
  EXPECT_NE(d.find("cart.latch 02\n"), std::string::npos);
  EXPECT_NE(d.find("cart.reg[7] 00\ncart.mirror_reg 00\n"), std::string::npos);
  ASSERT_GE(d.size(), 14u);
  EXPECT_EQ(d.substr(d.size() - 14), "cart.latch 02\n");
  EXPECT_EQ(d.find("vrc_chr"), std::string::npos);
  // The 16-bit IRQ block appears for the VRC-like boards.
  ASSERT_TRUE(load_image(ines(40, 4, 1)));
  std::string v = dump_text();
  EXPECT_EQ(v.rfind("cart.vrc_chr[0] 000\n", 0), 0u);
  EXPECT_NE(v.find("cart.irq_prescaler 0\ncart.irq_mode 0\ncart.prg_off[0]"), std::string::npos);
}

}  // namespace
