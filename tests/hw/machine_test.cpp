// Machine control interface: power-on order, alignment, region and RAM fills; side-effect-free
// peeks; PRG hash; battery images of every board kind; bar codes; light gun; extra scanlines;
// ARGB frames and sound; the whole-machine hashes and dumps, and run-to-run determinism.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "hw/hw.h"
#include "images.h"

namespace {

// Collects what a dump function prints to a FILE * in a heap buffer and returns it as a string, so
// that the dump tests can compare text without a file on disk.
std::string capture(void (*dump)(FILE *)) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  dump(f);
  // The stream must be closed before buf and len are read: open_memstream brings them up to date
  // only on a flush or close. The buffer then belongs to the caller, hence the free below.
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// Splits at newlines and drops them. A final newline adds no empty last entry, but blank lines
// inside the text stay: "a\n\nb\n" gives "a", "", "b". The row counts in the dump tests rely on
// this.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    // A last line without a newline is kept too: nl becomes the text's length, and pos then steps
    // past the end and stops the loop.
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

// A 32 KB NROM program that turns rendering and NMI on and counts in $10 (main) and $11 (NMI).
std::vector<uint8_t> counting_program(uint8_t prg_ram_units = 0) {
  ImageSpec spec;
  // With 1 here the loaded cartridge has 8192 bytes of work RAM, as MemoryAccessors checks. With 0
  // it has none, and peeks at $6000 are refused.
  spec.byte8 = prg_ram_units;
  std::vector<uint8_t> img = make_image(spec);
  const uint8_t code[] = {0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0xE6, 0x10,
                          0x4C, 0x0A, 0x80, 0x00, 0xE6, 0x11, 0x40};
  // The program ROM starts after the 16-byte iNES header, so prg[0] is what the CPU sees at $8000.
  uint8_t *prg = img.data() + 16;
  memcpy(prg, code, sizeof code);
  // Little-endian vectors for $FFFA to $FFFF: NMI and IRQ go to $8010, reset to $8000. $8010 is
  // offset 16 of the code array, which is why a padding byte stands before the handler. Changing
  // the length of the main part means changing these addresses.
  const uint8_t vectors[] = {0x10, 0x80, 0x00, 0x80, 0x10, 0x80};
  memcpy(prg + 0x7FFA, vectors, sizeof vectors);
  return img;
}

// Fixture for the tests below. The fill mode, trace switches and region are globals that outlive a
// test, so they are put back on both sides of it. Loading comes last in SetUp, because the
// power-on inside it must already run with those defaults.
struct Machine : ::testing::Test {
  void SetUp() override {
    cyc_ram_init = 0;
    cyc_trace_enabled = 0;
    cyc_trace_file = nullptr;
    cyc_trace_cycle_hook = nullptr;
    cyc_set_region(0);
    load(counting_program(1));
  }
  void TearDown() override {
    cyc_ram_init = 0;
    cyc_trace_enabled = 0;
    cyc_trace_cycle_hook = nullptr;
    cyc_set_region(0);
  }
  // Also called from test bodies to swap the cartridge. If the image is refused, the ASSERT
  // returns from this helper before the power-on. When that happens in SetUp, gtest skips the test
  // body.
  void load(const std::vector<uint8_t> &img) {
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    harness_power_on(0, 0);
  }
};

// ---- Power-on

TEST_F(Machine, RamFillsAtPowerOn) {
  // The pattern repeats every 32 bytes. Its second 16 bytes are the complement of the first 16, so
  // the pairs F0 F0 and 0F 0F alternate except in the middle, where bytes 14 to 17 are all 0F.
  const uint8_t first32[32] = {0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F,
                               0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F,
                               0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0};
  cyc_ram_init = 0;
  cyc_power_on(0);
  for (int i = 0; i < 2048; i++) ASSERT_EQ(hw.ram[i], first32[i % 32]) << "pattern byte " << i;
  struct Fill {
    uint32_t mode;
    uint8_t value;
  } fills[] = {{1, 0x00}, {2, 0xFF}};
  // The fill mode is read at power-on, so each mode needs a power-on of its own before the RAM is
  // looked at.
  for (const Fill &f : fills) {
    cyc_ram_init = f.mode;
    cyc_power_on(0);
    for (int i = 0; i < 2048; i++) ASSERT_EQ(hw.ram[i], f.value) << "mode " << f.mode << " byte " << i;
  }
  // The accessor hands out the machine's own array, not a copy, so callers see later changes
  // through the same pointer.
  EXPECT_EQ(cyc_cpu_ram(), hw.ram);
}

// One power-on argument sets two things: the alignment is its value modulo 4, and on PAL the phase
// is its low byte modulo 5. For example, 6 gives alignment 2 and PAL phase 1, and 4 gives
// alignment 0 and phase 4. On NTSC the phase stays 0.
TEST_F(Machine, AlignmentAndRegion) {
  struct Case {
    uint32_t region, align;
    uint8_t want_align, want_phase;
    double hz, seconds;
  } cases[] = {
      {0, 6, 2, 0, 1789772.6666666667, 0.016639267339780495},
      {1, 6, 2, 1, 1662607.03125, 0.019997208826311463},
      {1, 4, 0, 4, 1662607.03125, 0.019997208826311463},
      {1, 0x105, 1, 0, 1662607.03125, 0.019997208826311463},  // phase from the low byte: 5 mod 5
      {0, 3, 3, 0, 1789772.6666666667, 0.016639267339780495},
  };
  for (const Case &c : cases) {
    // The region has to be chosen before the power-on, which works out the phase for the region in
    // force.
    ASSERT_TRUE(cyc_set_region(c.region));
    cyc_power_on(c.align);
    EXPECT_EQ(hw.align, c.want_align) << c.region << "/" << c.align;
    EXPECT_EQ(hw_region_timing.phase, c.want_phase) << c.region << "/" << c.align;
    EXPECT_EQ(hw_region_timing.pal, c.region);
    EXPECT_EQ(cyc_region(), c.region);
    // Rate and frame length are compared for exact equality, so changing how they are calculated
    // can fail here by a last-digit rounding difference.
    EXPECT_EQ(cyc_cpu_hz(), c.hz);
    EXPECT_EQ(cyc_frame_seconds(), c.seconds);
    EXPECT_EQ(hw.tick, 1) << "the reduced first tick leaves tick 1";
  }
  EXPECT_FALSE(cyc_set_region(2));
}

TEST_F(Machine, PalIsRefusedOnTheDiskSystemAndNtscKept) {
  uint16_t mapper = hw_cart.mapper;
  // Only the mapper number is changed, with no disk image loaded, which shows that the refusal
  // depends on that number alone. The real number goes back before the power-on.
  hw_cart.mapper = 20;
  EXPECT_TRUE(cyc_set_region(0));
  EXPECT_FALSE(cyc_set_region(1));
  hw_cart.mapper = mapper;
  cyc_power_on(0);
  EXPECT_EQ(cyc_region(), 0u);
}

TEST_F(Machine, PowerOnResetsGunRingAndTimingAndKeepsTraceCounters) {
  // Everything from here to the power-on only dirties the state, so that each reset checked
  // afterwards has something to undo.
  cyc_zapper_attach(2);
  cyc_set_zapper(10, 10, true);
  hw_zapper.dot_clock = 50;
  cyc_ring_frame = 9;
  cyc_ring_push(2, 1, 1);
  // Written directly, because cyc_set_extra_scanlines refuses a nonzero count on this board.
  hw_extra_timing.scanlines = 20;
  hw_frame_done = 1;
  hw_dma_stalls = 3;
  cyc_trace_hash = 0x1234;
  cyc_trace_cycle = 77;
  cyc_power_on(1);
  EXPECT_EQ(hw_zapper.port, 0);
  EXPECT_EQ(hw_zapper.x, -1);
  EXPECT_EQ(hw_zapper.y, -1);
  EXPECT_EQ(hw_zapper.trigger, 0);
  EXPECT_EQ(hw_zapper.dot_clock, 0u);
  EXPECT_EQ(cyc_ring_total(), 0u);
  EXPECT_EQ(cyc_ring_frame, 0u);
  EXPECT_EQ(hw_extra_timing.scanlines, 0);
  EXPECT_EQ(hw_frame_done, 0);
  EXPECT_EQ(hw_dma_stalls, 0u);
  // The trace digest and its cycle counter survive a power-on, so a caller that wants a fresh
  // digest must clear them itself, as run_digests does.
  EXPECT_EQ(cyc_trace_hash, 0x1234u);
  EXPECT_EQ(cyc_trace_cycle, 77u);
}

TEST_F(Machine, CartRegionAndConsoleNames) {
  // The cartridge asks for PAL only when both conditions hold: a NES 2.0 header and timing 1.
  // Timing 1 without that header does not count.
  hw_cart.nes2 = 1;
  hw_cart.timing = 1;
  EXPECT_TRUE(cyc_cart_region());
  hw_cart.timing = 0;
  EXPECT_FALSE(cyc_cart_region());
  hw_cart.nes2 = 0;
  hw_cart.timing = 1;
  EXPECT_FALSE(cyc_cart_region());
  EXPECT_STREQ(cyc_console_name(1), "nes");
  EXPECT_STREQ(cyc_console_name(2), "famicom");
  EXPECT_STREQ(cyc_console_name(0), "default");
  EXPECT_STREQ(cyc_console_name(7), "default");
  EXPECT_STREQ(cyc_hw_name(), "tavrel");
  // The order ends at 0, so the default console is left behind. The fixture does not reset the
  // console between tests.
  for (uint32_t k : {2u, 1u, 0u}) {
    cyc_set_console(k);
    EXPECT_EQ(cyc_console(), k);
  }
}

// ---- Memory access

TEST_F(Machine, DebugPeekReadsMemoriesWithoutSideEffects) {
  // Planted at known places for the table below. $1923 reaches the same byte as $0123, because RAM
  // repeats every $800 bytes: $1923 & $7FF = $123. $6456 is offset $456 of work RAM.
  hw.ram[0x123] = 0xAB;
  hw_cart.wram[0x0456] = 0xCD;
  struct Case {
    uint16_t address;
    bool ok;
    uint8_t value;
  } cases[] = {
      {0x0123, true, 0xAB}, {0x1923, true, 0xAB},  // RAM and its mirror
      {0x6456, true, 0xCD},                        // work RAM
      {0x8000, true, 0xA9},                        // first program byte
      {0x9000, true, 0x01}, {0xF123, true, 0x07},  // PRG pattern: the 4 KB bank number
      {0x2002, false, 0}, {0x4015, false, 0}, {0x4016, false, 0}, {0x4017, false, 0},
      {0x4020, false, 0}, {0x5FFF, false, 0},
  };
  // Done before the three snapshots, so that the comparisons at the end see only what the peeks
  // changed.
  hw_set_controller(0, 0x80);
  HwState before_hw = hw;
  PpuState before_ppu = ppu;
  ApuState before_apu = apu;
  for (const Case &c : cases) {
    uint8_t v = 0x5A;
    // A refused address reports false. The value is compared only after a successful peek, so this
    // test sets no rule for what a refused one leaves in v.
    EXPECT_EQ(cyc_debug_peek(c.address, &v), c.ok) << std::hex << c.address;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << std::hex << c.address;
    }
  }
  EXPECT_EQ(memcmp(&before_hw, &hw, sizeof hw), 0) << "bus latches and cycle count untouched";
  EXPECT_EQ(memcmp(&before_ppu, &ppu, sizeof ppu), 0) << "no PPU register was read";
  EXPECT_EQ(memcmp(&before_apu, &apu, sizeof apu), 0) << "no controller shifted";
}

TEST_F(Machine, DebugPeekFollowsSlotsAndRefusesMissingWorkRam) {
  uint8_t v = 0;
  // Slots are 4 KB each from $8000, so slot 1 covers $9000 to $9FFF. With offset $1000 into work
  // RAM, address $9234 lands on byte $1000 + $234 = $1234.
  hw_cart.prg_off[1] = HW_SLOT_WRAM | 0x1000;
  hw_cart.wram[0x1234] = 0x42;
  ASSERT_TRUE(cyc_debug_peek(0x9234, &v));
  EXPECT_EQ(v, 0x42);
  hw_cart.prg_off[2] = HW_SLOT_OPEN_BUS;
  EXPECT_FALSE(cyc_debug_peek(0xA000, &v));
  // $6001 is offset 1 in the window: $1FFF + 1 = $2000, which wraps to byte 0 of the 8 KB work
  // RAM.
  hw_cart.wram_base = 0x1FFF;  // window wraps modulo the work RAM size
  hw_cart.wram[0x0000] = 0x77;
  ASSERT_TRUE(cyc_debug_peek(0x6001, &v));
  EXPECT_EQ(v, 0x77);

  load(counting_program(0));  // no work RAM
  EXPECT_FALSE(cyc_debug_peek(0x6000, &v));
  // Starts at a wrong value to show that the accessor writes 0 when there is no memory, besides
  // returning null.
  size_t size = 99;
  EXPECT_EQ(cyc_cart_ram(&size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(Machine, MemoryAccessors) {
  size_t size = 0;
  EXPECT_EQ(cyc_cart_ram(&size), hw_cart.wram);
  EXPECT_EQ(size, 8192u);
  EXPECT_EQ(cyc_chr_ram(&size), nullptr) << "CHR ROM image";
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(cyc_ppu_ciram(&size), ppu.ciram);
  EXPECT_EQ(size, 2048u);
  // The nametable memory reported grows from 2 KB to 4 KB as soon as the board is marked
  // four-screen. The pointer is not rechecked here.
  hw_cart.four_screen = 1;
  cyc_ppu_ciram(&size);
  EXPECT_EQ(size, 4096u);
  EXPECT_EQ(cyc_ppu_palette(), ppu.palette);
  EXPECT_EQ(cyc_ppu_oam(), ppu.oam);
  EXPECT_EQ(cyc_frame_index(), hw_frame_index);
  hw.cycles = 123;
  EXPECT_EQ(cyc_cycle_count(), 123u);

  ImageSpec spec;
  spec.chr_lo = 0;  // 8 KB CHR RAM
  ASSERT_TRUE(load_image(spec));
  EXPECT_EQ(cyc_chr_ram(&size), hw_cart.chr_mem);
  EXPECT_EQ(size, 8192u);
}

// Known FNV-1a values: an empty input gives the 32-bit offset basis itself, and one byte adds one
// round of XOR and multiply.
TEST_F(Machine, PrgHashIsFnv1a) {
  uint8_t *saved = hw_cart.prg_rom;
  uint32_t saved_size = hw_cart.prg_size;
  struct Case {
    const char *bytes;
    uint32_t want;
  } cases[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
  for (const Case &c : cases) {
    // The cartridge is pointed at string literals for the length of the loop, which works only
    // because the hash reads and does not write. The loop uses EXPECT rather than ASSERT, so a
    // mismatch cannot return early and leave the pointer there.
    hw_cart.prg_rom = (uint8_t *)c.bytes;
    hw_cart.prg_size = (uint32_t)strlen(c.bytes);
    EXPECT_EQ(cyc_prg_hash(), c.want) << c.bytes;
  }
  hw_cart.prg_rom = saved;
  hw_cart.prg_size = saved_size;
}

// ---- Battery images

struct NvCase {
  const char *name;
  uint16_t mapper;
  uint8_t submapper, battery;
  uint32_t prg_ram, prg_nvram;
  uint16_t ee0, ee1;
  size_t slot0, slot1;
};

// Volatile work RAM is left out of the sizes. Slot 0 holds the battery part plus memory inside the
// board chip: 8192 + 1024 for mapper 5 with a battery, 8192 + 128 for mapper 19. For the EEPROM
// boards the 256 bytes given both as NVRAM and as EEPROM count once. Mapper 157 splits its two
// EEPROMs, with record 1 in slot 0 and record 0 in slot 1.
TEST_F(Machine, BatteryImageSizes) {
  const NvCase cases[] = {
      {"nrom battery 8K", 0, 0, 1, 0, 8192, 0, 0, 8192, 0},
      {"volatile before battery", 1, 0, 1, 8192, 8192, 0, 0, 8192, 0},
      {"no battery memory", 0, 0, 0, 8192, 0, 0, 0, 0, 0},
      {"mmc5 8K nvram + exram", 5, 0, 1, 0, 8192, 0, 0, 8192 + 1024, 0},
      {"mmc5 battery flag only", 5, 0, 1, 0, 0, 0, 0, 1024, 0},
      {"mmc5 volatile", 5, 0, 0, 8192, 0, 0, 0, 0, 0},
      {"namco163 submapper 1 without battery flag", 19, 1, 0, 0, 0, 0, 0, 128, 0},
      {"namco163 battery", 19, 0, 1, 0, 8192, 0, 0, 8192 + 128, 0},
      {"namco163 plain", 19, 0, 0, 0, 0, 0, 0, 0, 0},
      {"fcg eeprom", 16, 0, 1, 0, 256, 256, 0, 256, 0},
      {"lz93d50 x24c01", 159, 0, 1, 0, 128, 128, 0, 128, 0},
      {"datach", 157, 0, 1, 0, 128, 256, 128, 128, 256},
      {"datach without external eeprom", 157, 0, 1, 0, 0, 256, 0, 0, 256},
  };
  for (const NvCase &c : cases) {
    // The header fields are set by hand and only sizes are asked for, so no memory of the size
    // described has to exist.
    hw_cart.mapper = c.mapper;
    hw_cart.submapper = c.submapper;
    hw_cart.battery = c.battery;
    hw_cart.prg_ram_size = c.prg_ram;
    hw_cart.prg_nvram_size = c.prg_nvram;
    hw_cart.eeprom[0].ee_size = c.ee0;
    hw_cart.eeprom[1].ee_size = c.ee1;
    EXPECT_EQ(cyc_nvram_size(0), c.slot0) << c.name;
    EXPECT_EQ(cyc_nvram_size(1), c.slot1) << c.name;
    EXPECT_EQ(cyc_nvram_size(2), 0u) << c.name;
  }
}

// Test bytes that step by 7 modulo 256. As 7 is odd, all 256 values occur before the sequence
// repeats, so data shifted by fewer than 256 bytes no longer matches. For seed 3, byte 37 is 259 +
// 3 = 262, stored as 6.
std::vector<uint8_t> numbered(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + seed);
  return v;
}

TEST_F(Machine, BatteryImagePartsRoundTripInFileOrder) {
  // MMC5: the battery half of work RAM, then the expansion RAM.
  hw_cart.mapper = 5;
  hw_cart.battery = 1;
  hw_cart.prg_ram_size = 8192;
  // Work RAM holds the volatile part first and the battery part behind it, so the imported bytes
  // must appear from wram + 8192, not from the start.
  hw_cart.prg_nvram_size = 8192;
  std::vector<uint8_t> img = numbered(8192 + 1024, 3);
  ASSERT_TRUE(cyc_nvram_import(0, img.data(), img.size()));
  EXPECT_EQ(memcmp(hw_cart.wram + 8192, img.data(), 8192), 0);
  EXPECT_EQ(memcmp(hw_cart.exram, img.data() + 8192, 1024), 0);
  // Starts as zeros, so equality with the image afterwards proves that the export filled the whole
  // buffer, in the order the import read it.
  std::vector<uint8_t> back(img.size());
  ASSERT_TRUE(cyc_nvram_export(0, back.data(), back.size()));
  EXPECT_EQ(back, img);

  // Namco 163 submapper 1: its internal RAM is battery-backed without the header flag.
  hw_cart.mapper = 19;
  hw_cart.submapper = 1;
  hw_cart.battery = 0;
  hw_cart.prg_ram_size = 0;
  hw_cart.prg_nvram_size = 0;
  img = numbered(128, 9);
  ASSERT_TRUE(cyc_nvram_import(0, img.data(), 128));
  EXPECT_EQ(memcmp(hw_cart.exram, img.data(), 128), 0);
  back.assign(128, 0);
  ASSERT_TRUE(cyc_nvram_export(0, back.data(), 128));
  EXPECT_EQ(back, img);

  // Datach: slot 0 is the external EEPROM (second record), slot 1 the internal one.
  hw_cart.mapper = 157;
  // The two records get different sizes, so an import sent to the wrong one would be refused for
  // its size.
  hw_cart.eeprom[0].ee_size = 256;
  hw_cart.eeprom[1].ee_size = 128;
  std::vector<uint8_t> ext = numbered(128, 1), internal = numbered(256, 2);
  ASSERT_TRUE(cyc_nvram_import(0, ext.data(), 128));
  ASSERT_TRUE(cyc_nvram_import(1, internal.data(), 256));
  EXPECT_EQ(memcmp(hw_cart.eeprom[1].ee_data, ext.data(), 128), 0);
  EXPECT_EQ(memcmp(hw_cart.eeprom[0].ee_data, internal.data(), 256), 0);

  // CHR NVRAM follows the work RAM part.
  ImageSpec spec;
  // In a NES 2.0 header the high half of these bytes is a shift count for battery memory: 64 << 7
  // = 8192. There is no volatile work RAM here, so the battery part starts at wram + 0, and slot 0
  // is 8192 + 8192 bytes.
  spec.nes2 = true;
  spec.chr_lo = 0;
  spec.byte10 = 0x70;  // 8 KB PRG NVRAM
  spec.byte11 = 0x70;  // 8 KB CHR NVRAM
  spec.battery = true;
  ASSERT_TRUE(load_image(spec));
  ASSERT_EQ(cyc_nvram_size(0), 16384u);
  img = numbered(16384, 5);
  ASSERT_TRUE(cyc_nvram_import(0, img.data(), img.size()));
  EXPECT_EQ(memcmp(hw_cart.wram, img.data(), 8192), 0);
  EXPECT_EQ(memcmp(hw_cart.chr_mem, img.data() + 8192, 8192), 0);
}

TEST_F(Machine, BatteryImageWithWrongSizeTouchesNothing) {
  hw_cart.mapper = 0;
  hw_cart.battery = 1;
  hw_cart.prg_ram_size = 0;
  hw_cart.prg_nvram_size = 8192;
  // Memory holds $11 and the buffers $EE, so a write in either direction would show. The size must
  // match exactly: one byte less, one byte more and zero are all refused.
  memset(hw_cart.wram, 0x11, 8192);
  for (size_t size : {8191u, 8193u, 0u}) {
    // The extra byte keeps data() usable when size is 0 and also shows a write just past the
    // stated size.
    std::vector<uint8_t> buf(size + 1, 0xEE);
    EXPECT_FALSE(cyc_nvram_export(0, buf.data(), size)) << size;
    EXPECT_EQ(buf, std::vector<uint8_t>(size + 1, 0xEE)) << "export wrote with size " << size;
    EXPECT_FALSE(cyc_nvram_import(0, buf.data(), size)) << size;
    EXPECT_EQ(hw_cart.wram[0], 0x11) << "import wrote with size " << size;
  }
  EXPECT_FALSE(cyc_nvram_export(0, nullptr, 8192));
  EXPECT_FALSE(cyc_nvram_import(0, nullptr, 8192));
  // Slot 1 has size 0 on this board, so a size of 0 is the exact match here and a null pointer is
  // accepted with it.
  EXPECT_TRUE(cyc_nvram_export(1, nullptr, 0)) << "an empty slot exports as nothing";
  EXPECT_TRUE(cyc_nvram_import(1, nullptr, 0));
}

// ---- Bar codes

// Bars as the standards draw them ('1' dark), between the quiet zones.
const char EAN8_96385074[] =
    "101" "0001011" "0101111" "0111101" "0110111" "01010" "1001110" "1110010" "1000100" "1011100" "101";
// The first digit, 4, has no bars of its own. It shows only in which of the six left digits use
// the G code: here L G L L G G. In all there are 3 + 42 + 5 + 42 + 3 = 95 modules.
const char EAN13_4006381333931[] =
    "101" "0001101" "0100111" "0101111" "0111101" "0001001" "0110011" "01010"
    "1000010" "1000010" "1000010" "1110100" "1000010" "1100110" "101";

// The stream stores light as nonzero and dark as 0, the reverse of the bar strings above, so this
// turns the sense round for comparison.
std::string modules_as_bars(uint32_t first, uint32_t count) {
  std::string s;
  for (uint32_t i = first; i < first + count; i++) s += hw_cart.barcode.bits[i] ? '0' : '1';
  return s;
}

// A stream is 33 light modules, the code, then 32 light ones. EAN-8 gives 33 + 67 + 32 = 132 and
// EAN-13 gives 33 + 95 + 32 = 160. The code itself therefore has count - 65 modules.
TEST_F(Machine, BarcodeStreams) {
  hw_cart.mapper = 157;
  hw.cycles = 5000;
  struct Case {
    const char *digits;
    const char *bars;
    uint32_t count;
  } cases[] = {
      {"96385074", EAN8_96385074, 132},
      {"4006381333931", EAN13_4006381333931, 160},
      {"036000291452", nullptr, 160},  // UPC-A, read as EAN-13 with a leading 0
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(cyc_scan_barcode(c.digits, 1000)) << c.digits;
    const HwBarcode &bc = hw_cart.barcode;
    EXPECT_EQ(bc.count, c.count) << c.digits;
    EXPECT_EQ(bc.period, 1000u);
    EXPECT_EQ(bc.start, 5000u);
    EXPECT_EQ(modules_as_bars(0, 33), std::string(33, '0')) << "leading light modules";
    EXPECT_EQ(modules_as_bars(c.count - 32, 32), std::string(32, '0')) << "trailing light modules";
    if (c.bars) {
      EXPECT_EQ(modules_as_bars(33, c.count - 65), c.bars) << c.digits;
    }
    if (c.count < 192) {
      // The entry after the last module is 0, which modules_as_bars shows as '1'. Only that one
      // entry is checked.
      EXPECT_EQ(modules_as_bars(c.count, 1), "1") << "nothing beyond the code";
    }
  }
  // UPC-A left half: digits 0,3,6,0,0,0 all in L code (first digit 0).
  ASSERT_TRUE(cyc_scan_barcode("036000291452", 1));
  // 36 is the 33 light modules plus the 3 of the start guard. The next 14 are the digits 0 and 3.
  // The leading 0 added in front is not drawn, and it selects L code for the whole left half.
  EXPECT_EQ(modules_as_bars(36, 14), "0001101" "0111101");
}

TEST_F(Machine, BarcodeRefusals) {
  hw_cart.mapper = 157;
  ASSERT_TRUE(cyc_scan_barcode("96385074", 700));
  // A good scan is in place first, so the comparison in the loop shows that a refused scan leaves
  // the running stream as it was.
  HwBarcode before = hw_cart.barcode;
  struct Case {
    const char *name;
    uint16_t mapper;
    const char *digits;
    uint32_t period;
  } cases[] = {
      {"other board", 4, "4006381333931", 1000},
      {"wrong check digit", 157, "4006381333932", 1000},
      {"wrong ean-8 check digit", 157, "96385075", 1000},
      {"eleven digits", 157, "03600029145", 1000},
      {"fourteen digits", 157, "40063813339310", 1000},
      {"not a digit", 157, "4006381a33931", 1000},
      {"period 0", 157, "4006381333931", 0},
      {"period too long", 157, "4006381333931", 1000001},
      {"empty", 157, "", 1000},
  };
  // Each case breaks one rule only. For the check digit, the first twelve digits of 4006381333931,
  // weighted 1 and 3 in turn, add up to 89, so the last must be 1 and the variant ending in 2 is
  // refused.
  for (const Case &c : cases) {
    hw_cart.mapper = c.mapper;
    EXPECT_FALSE(cyc_scan_barcode(c.digits, c.period)) << c.name;
    EXPECT_EQ(memcmp(&before, &hw_cart.barcode, sizeof before), 0) << c.name;
  }
  hw_cart.mapper = 157;
  EXPECT_FALSE(cyc_scan_barcode(nullptr, 1000));
  // The longest period, 1000000, is itself allowed; the table above shows 1000001 refused.
  EXPECT_TRUE(cyc_scan_barcode("4006381333931", 1000000));
}

// ---- Light gun

TEST_F(Machine, LightGunAttachAimAndState) {
  // Ports 1 and 2 take the gun and 0 detaches it; 3 is refused. After attaching, the aim is -1, -1
  // until the first cyc_set_zapper.
  EXPECT_FALSE(cyc_zapper_attach(3));
  ASSERT_TRUE(cyc_zapper_attach(2));
  CycZapperState s;
  cyc_zapper_state(&s);
  EXPECT_EQ(s.port, 2u);
  EXPECT_EQ(s.x, -1);
  EXPECT_EQ(s.y, -1);
  EXPECT_EQ(s.trigger, 0);
  EXPECT_EQ(s.light, 0);
  // The picture is 256 by 240. If either coordinate lies outside it, both become -1, so 256, 10 is
  // not stored as a half-valid aim. The trigger is kept all the same, since a gun can be fired
  // while pointing away from the screen.
  struct Aim {
    int32_t x, y;
    bool trigger;
    int32_t want_x, want_y;
  } aims[] = {
      {100, 50, false, 100, 50}, {255, 239, true, 255, 239}, {256, 10, true, -1, -1},
      {10, 240, false, -1, -1},  {-3, 10, false, -1, -1},
  };
  for (const Aim &a : aims) {
    cyc_set_zapper(a.x, a.y, a.trigger);
    cyc_zapper_state(&s);
    EXPECT_EQ(s.x, a.want_x) << a.x << "," << a.y;
    EXPECT_EQ(s.y, a.want_y) << a.x << "," << a.y;
    EXPECT_EQ(s.trigger, a.trigger ? 1 : 0);
  }
  // Nonzero values are planted so that the detach has clocks to clear. A stale light_until could
  // otherwise outlast the restarted dot clock.
  hw_zapper.dot_clock = 10;
  hw_zapper.light_until = 20;
  ASSERT_TRUE(cyc_zapper_attach(0));
  EXPECT_EQ(hw_zapper.port, 0);
  EXPECT_EQ(hw_zapper.dot_clock, 0u);
  EXPECT_EQ(hw_zapper.light_until, 0u);
}

TEST_F(Machine, LightSensing) {
  ASSERT_TRUE(cyc_zapper_attach(2));
  // Palette entries are set by hand to make brightness exact. The cut-off lies above 21759 and at
  // or below 21788, one step of blue apart, so a change in the weights or the limit shows in the
  // two threshold cases.
  hw_palette_argb[0x30] = 0xFFFFFFFF;
  hw_palette_argb[0x0F] = 0xFF000000;
  hw_palette_argb[0x01] = 0xFF008D15;          // 150*141 + 29*21 = 21759: not bright enough
  hw_palette_argb[0x02] = 0xFF008D16;          // 21788
  hw_palette_argb[0x130] = 0xFF000000;         // emphasis bits select another entry
  struct Case {
    const char *name;
    int32_t aim_x, aim_y, px, py;
    uint16_t value;
    bool light;
  } cases[] = {
      {"white at aim", 100, 100, 100, 100, 0x30, true},
      {"white 4 away", 100, 100, 104, 96, 0x30, true},
      {"white 5 away", 100, 100, 105, 100, 0x30, false},
      {"white 5 above", 100, 100, 100, 95, 0x30, false},
      {"black at aim", 100, 100, 100, 100, 0x0F, false},
      {"threshold", 100, 100, 100, 100, 0x01, false},
      {"over threshold", 100, 100, 100, 100, 0x02, true},
      {"dark emphasis entry", 100, 100, 100, 100, 0x130, false},
      {"high bits ignored", 100, 100, 100, 100, 0xFE30, true},
      {"aimed off screen", 256, 10, 255, 10, 0x30, false},
  };
  // The sensor covers a square reaching 4 pixels from the aim: 104, 96 is 4 away on both axes and
  // still counts, 5 on one axis does not. In the last case the pixel is one column from the
  // requested aim, but that aim was stored as -1, -1, so nothing is sensed.
  for (const Case &c : cases) {
    cyc_set_zapper(c.aim_x, c.aim_y, false);
    hw_zapper.dot_clock = 1000;
    hw_zapper.light_until = 0;
    hw_zapper_pixel(c.px, c.py, c.value);
    // Light lasts 20 lines of 341 dots: 1000 + 6820 = 7820. Pixels that are not seen must leave
    // light_until alone.
    EXPECT_EQ(hw_zapper.light_until, c.light ? 7820u : 0u) << c.name;
  }
  cyc_set_zapper(100, 100, false);
  hw_zapper.dot_clock = 1000;
  hw_zapper_pixel(100, 100, 0x30);
  CycZapperState s;
  // The end is exclusive: at dot 7819 the gun still sees light, at 7820 it no longer does.
  hw_zapper.dot_clock = 7819;
  cyc_zapper_state(&s);
  EXPECT_EQ(s.light, 1);
  hw_zapper.dot_clock = 7820;
  cyc_zapper_state(&s);
  EXPECT_EQ(s.light, 0);

  cyc_zapper_attach(0);  // a detached gun senses nothing
  // The aim is written directly onto a detached gun, so that the port number is the one thing left
  // to stop the sensing.
  hw_zapper.x = hw_zapper.y = 100;
  hw_zapper_pixel(100, 100, 0x30);
  EXPECT_EQ(hw_zapper.light_until, 0u);
}

// The gun's port through the bus: bit 3 clear while light is seen, bit 4 set while the trigger is held.
uint8_t bus_read(uint16_t address) {
  // A whole CPU cycle is run around the read, so the PPU moves on too and the gun's dot clock with
  // it, by three dots per read on NTSC. A bare hw_read would leave that to the caller.
  hw_cycle_start(address, HW_CYCLE_READ);
  uint8_t v = hw_read(address);
  hw_cycle_finish(0);
  return v;
}

TEST_F(Machine, LightGunPortReadsAndTheDotClock) {
  ASSERT_TRUE(cyc_zapper_attach(2));
  cyc_set_zapper(50, 50, false);
  EXPECT_EQ(bus_read(0x4017) & 0x18, 0x08) << "dark, trigger released";
  uint64_t dots = hw_zapper.dot_clock;
  EXPECT_GE(dots, 3u) << "the PPU counts dots while a gun is attached";
  // 100 dots ahead is far enough for the next read to see light, and near enough for the 40 reads
  // after it, about 120 dots, to pass.
  hw_zapper.light_until = hw_zapper.dot_clock + 100;
  cyc_set_zapper(50, 50, true);
  EXPECT_EQ(bus_read(0x4017) & 0x18, 0x10) << "light, trigger held";
  for (int i = 0; i < 40; i++) bus_read(0x0000);  // about 120 dots later the light is gone
  EXPECT_EQ(bus_read(0x4017) & 0x18, 0x18);
  hw_set_controller(0, 0x80);
  EXPECT_EQ(bus_read(0x4016) & 0x18, 0x00) << "port 1 is still a pad";
}

TEST_F(Machine, LightGunSeesTheFramePassBy) {
  struct Case {
    uint8_t colour;
    bool lit;
  } cases[] = {{0x30, true}, {0x0F, false}};
  for (const Case &c : cases) {
    // The order matters: a power-on detaches the gun, so attaching and aiming come after it.
    // Filling the whole palette with one colour makes the result independent of which entry the
    // picture uses at the aim.
    harness_power_on(0, 0);
    memset(ppu.palette, c.colour, sizeof ppu.palette);
    ASSERT_TRUE(cyc_zapper_attach(2));
    cyc_set_zapper(128, 120, false);
    ASSERT_TRUE(harness_run_frame());
    // light_until stays set after the light has ended, so it still tells that the pixel was seen.
    // The last bright line is at most 120 + 4, and 20 lines later is well before the end of the
    // frame.
    EXPECT_EQ(hw_zapper.light_until != 0, c.lit) << std::hex << int(c.colour);
    CycZapperState s;
    cyc_zapper_state(&s);
    EXPECT_EQ(s.light, 0) << "more than 20 lines after the aim the light has faded";
  }
}

// ---- Extra scanlines

TEST_F(Machine, ExtraScanlines) {
  struct Case {
    uint16_t mapper;
    uint32_t count;
    bool ok;
  } cases[] = {{4, 262, true}, {4, 263, false}, {4, 0, true}, {0, 0, true}, {0, 1, false}, {1, 20, false}};
  for (const Case &c : cases) {
    hw_cart.mapper = c.mapper;
    // A marker value: a refused call has to leave the setting as it was, so 7 must still be there.
    hw_extra_timing.scanlines = 7;
    EXPECT_EQ(cyc_set_extra_scanlines(c.count), c.ok) << c.mapper << "/" << c.count;
    EXPECT_EQ(cyc_extra_scanlines(), c.ok ? c.count : 7u);
    EXPECT_EQ(cyc_extra_scanlines_supported(), c.mapper == 4);
  }
}

// ---- Picture and sound

TEST_F(Machine, FrameArgbLooksUpNineBitValues) {
  hw_palette_argb[0x005] = 0xFF112233;
  hw_palette_argb[0x1C5] = 0xFF445566;
  hw_palette_argb[0x030] = 0xFFFFFFFF;
  hw_frame_index[0] = 0x005;
  hw_frame_index[1] = 0x1C5;
  hw_frame_index[256 * 240 - 1] = 0xFE30;  // bits above the 9 ignored
  const uint32_t *argb = cyc_frame_argb();
  EXPECT_EQ(argb[0], 0xFF112233u);
  EXPECT_EQ(argb[1], 0xFF445566u);
  EXPECT_EQ(argb[256 * 240 - 1], 0xFFFFFFFFu);
  hw_frame_index[0] = 0x030;
  // The second call converts the picture again into the same memory, so a pointer kept from an
  // earlier call changes under its holder. Copy the pixels if they must outlast the next call.
  EXPECT_EQ(cyc_frame_argb(), argb) << "one shared buffer";
  EXPECT_EQ(argb[0], 0xFFFFFFFFu);
}

TEST_F(Machine, SoundComesOutAfterEnable) {
  // A rate of 0 switches sound off and returns false; a real rate returns true.
  EXPECT_FALSE(cyc_audio_enable(0));
  EXPECT_TRUE(cyc_audio_enable(48000));
  int16_t buf[4096];
  // Empties whatever is already waiting, so that the count below covers the two frames only.
  while (cyc_audio_read(buf, 4096) > 0) {
  }
  ASSERT_EQ(harness_run_frames(2), 0);
  int32_t got = cyc_audio_read(buf, 4096);
  // Two NTSC frames at 48 kHz are about 1600 samples.
  EXPECT_GT(got, 1500);
  // 48000 * 0.016639 is about 799 samples a frame, so two give about 1597. The buffer holds 4096,
  // so one read can fetch them all.
  EXPECT_LT(got, 1700);
  cyc_audio_enable(0);
}

// ---- Hashes and dumps

TEST_F(Machine, MemStateHashSeesEveryMemory) {
  uint64_t base = cyc_mem_state_hash();
  EXPECT_EQ(cyc_mem_state_hash(), base);
  // The last byte of each memory, so that a hash stopping short of the end would be caught. The
  // bytes are flipped one at a time and put back, which tests each memory alone.
  uint8_t *bytes[] = {&hw.ram[2047], &ppu.ciram[2047], &ppu.oam[255], &ppu.palette[31], &hw_cart.wram[8191]};
  for (uint8_t *b : bytes) {
    *b ^= 1;
    EXPECT_NE(cyc_mem_state_hash(), base) << (void *)b;
    *b ^= 1;
  }
  hw_frame_index[1000] ^= 0x40;
  EXPECT_NE(cyc_mem_state_hash(), base);
  hw_frame_index[1000] ^= 0x40;
  hw.cycles += 1;
  EXPECT_NE(cyc_mem_state_hash(), base);
  hw.cycles -= 1;
  // Bytes outside the machine's memories do not count.
  ppu.ciram[3000] ^= 1;
  // Expansion RAM counts only on boards that have it, and the upper 2 KB of nametable RAM only
  // with four screens. The machine here has neither, so both flips go unseen.
  hw_cart.exram[0] ^= 1;
  EXPECT_EQ(cyc_mem_state_hash(), base);
  hw_cart.four_screen = 1;
  // The base is taken anew, because setting four_screen widens the range hashed. Only the flip
  // that follows may then make the difference.
  base = cyc_mem_state_hash();
  ppu.ciram[3000] ^= 1;
  EXPECT_NE(cyc_mem_state_hash(), base) << "four-screen nametable RAM";
}

TEST_F(Machine, MemStateHashIncludesBoardMemories) {
  struct Case {
    const char *name;
    uint16_t mapper;
    uint8_t *byte;
    bool counts;
  } cases[] = {
      {"mmc5 exram end", 5, &hw_cart.exram[1023], true},
      {"namco163 ram", 19, &hw_cart.exram[127], true},
      {"namco163 beyond 128", 19, &hw_cart.exram[128], false},
      {"eeprom within size", 16, &hw_cart.eeprom[0].ee_data[127], true},
      {"eeprom beyond size", 16, &hw_cart.eeprom[0].ee_data[128], false},
      {"second eeprom", 157, &hw_cart.eeprom[1].ee_data[0], true},
  };
  // Both records are cut to 128 bytes, so bytes 127 and 128 lie on either side of the limit.
  hw_cart.eeprom[0].ee_size = 128;
  hw_cart.eeprom[1].ee_size = 128;
  for (const Case &c : cases) {
    hw_cart.mapper = c.mapper;
    // The mapper decides which memories are hashed, so each case needs a base taken after the
    // mapper is set.
    uint64_t base = cyc_mem_state_hash();
    *c.byte ^= 1;
    EXPECT_EQ(cyc_mem_state_hash() != base, c.counts) << c.name;
    *c.byte ^= 1;
  }
}

// Each step changes one thing and compares with a hash taken before it. The power-ons in between
// return the machine to the base state, which the second hash proves to be repeatable.
TEST_F(Machine, HwStateHashSeesAlignmentRegionGunAndExtraLines) {
  cyc_power_on(0);
  uint64_t base = cyc_hw_state_hash();
  cyc_power_on(0);
  EXPECT_EQ(cyc_hw_state_hash(), base);
  cyc_power_on(1);
  EXPECT_NE(cyc_hw_state_hash(), base) << "alignment";
  cyc_power_on(0);
  cyc_zapper_attach(1);
  uint64_t gun = cyc_hw_state_hash();
  EXPECT_NE(gun, base) << "gun attached";
  cyc_set_zapper(10, 20, false);
  uint64_t aimed = cyc_hw_state_hash();
  EXPECT_NE(aimed, gun) << "aim";
  cyc_set_zapper(10, 20, true);
  EXPECT_NE(cyc_hw_state_hash(), aimed) << "trigger";
  hw_zapper.light_until = 5;
  EXPECT_NE(cyc_hw_state_hash(), aimed);
  cyc_power_on(0);
  // The board is mapper 4 only while the setter runs, since it refuses other boards. With the
  // number put back, the extra lines are the only difference from base.
  hw_cart.mapper = 4;
  cyc_set_extra_scanlines(10);
  hw_cart.mapper = 0;
  EXPECT_NE(cyc_hw_state_hash(), base) << "extra scanlines";
  cyc_power_on(0);
  hw.data_bus ^= 1;
  EXPECT_NE(cyc_hw_state_hash(), base) << "data bus";
  hw.data_bus ^= 1;
  hw.irq_line ^= 1;
  EXPECT_NE(cyc_hw_state_hash(), base) << "irq line";
  cyc_set_region(1);
  cyc_power_on(0);
  uint64_t pal0 = cyc_hw_state_hash();
  EXPECT_NE(pal0, base) << "PAL";
  cyc_power_on(5);  // alignment 1, phase 0: only the alignment word differs from phase 0 / align 0
  cyc_power_on(4);  // alignment 0, phase 4
  // Start value 4 gives alignment 4 mod 4 = 0, the same as pal0, but phase 4 mod 5 = 4. The
  // difference therefore comes from the phase.
  EXPECT_NE(cyc_hw_state_hash(), pal0) << "PAL phase";
}

TEST_F(Machine, HwStateDumpLines) {
  cyc_power_on(2);
  // Set after the power-on, which would wipe them. The expected lines show the format: cycles in
  // decimal, bytes as two hex digits and the address as four.
  hw.cycles = 123456789;
  hw.cpu_addr = 0xC123;
  hw.cpu_reading = 1;
  hw.data_bus = 0x4C;
  hw.internal_bus = 0x12;
  hw.data_driven = 1;
  hw.irq_line = 0;
  std::vector<std::string> lines = lines_of(capture(cyc_hw_state_dump));
  const char *head[] = {"hw.tick 01",         "hw.align 02",        "hw.cycles 123456789",
                        "hw.cpu_addr C123",   "hw.cpu_reading 01",  "hw.data_bus 4C",
                        "hw.internal_bus 12", "hw.data_driven 01", "hw.irq_line 00"};
  ASSERT_GT(lines.size(), 12u);
  for (size_t i = 0; i < 9; i++) EXPECT_EQ(lines[i], head[i]);
  EXPECT_EQ(lines[9].rfind("cart.", 0), 0u) << "no region lines on NTSC: " << lines[9];
  // The number of cart lines depends on the board, so the extra-scanline block is searched for by
  // its text. Zero stands for not found, and the ASSERT after the loop catches that before extra -
  // 1 is used as an index.
  size_t extra = 0;
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i] == "extra.scanlines 0") extra = i;
  ASSERT_GT(extra, 9u);
  EXPECT_EQ(lines[extra + 1], "extra.line 0");
  EXPECT_EQ(lines[extra + 2], "extra.active 0");
  EXPECT_EQ(lines[extra - 1].rfind("cart.", 0), 0u) << "board lines come just before";
  for (size_t i = extra + 3; i < lines.size(); i++) EXPECT_NE(lines[i].rfind("cart.", 0), 0u) << lines[i];
  EXPECT_GT(lines.size(), extra + 3) << "PPU and APU lines follow";

  cyc_set_region(1);
  // 8 gives alignment 8 mod 4 = 0 and phase 8 mod 5 = 3. On PAL two region lines come between the
  // bus lines and the cart lines, at indexes 9 and 10.
  cyc_power_on(8);
  lines = lines_of(capture(cyc_hw_state_dump));
  ASSERT_GT(lines.size(), 11u);
  EXPECT_EQ(lines[1], "hw.align 00");
  EXPECT_EQ(lines[9], "region.pal 1");
  EXPECT_EQ(lines[10], "region.phase 3");
}

TEST_F(Machine, MemStateDumpRows) {
  std::vector<std::string> lines = lines_of(capture(cyc_mem_state_dump));
  // cycles + 64 ram + 64 ciram + 8 oam + palette + 256 wram + 240 frame
  ASSERT_EQ(lines.size(), 1u + 64 + 64 + 8 + 1 + 256 + 240);
  EXPECT_EQ(lines[0], "cycles " + std::to_string(hw.cycles));
  // Memory rows hold 32 bytes. Index 0 is the cycle line, 1 to 64 are RAM, 65 to 128 nametables,
  // 129 to 136 sprites, 137 the palette, and 138 the first work RAM row.
  EXPECT_EQ(lines[65].rfind("ciram 0000:", 0), 0u);
  EXPECT_EQ(lines[138].rfind("wram 0000:", 0), 0u);
  EXPECT_EQ(lines.back().rfind("frame 239:", 0), 0u);

  // Expansion RAM adds rows after the picture: 1024 / 32 = 32 for mapper 5 and 128 / 32 = 4 for
  // mapper 19.
  struct Case {
    uint16_t mapper;
    size_t rows;
  } cases[] = {{5, 32}, {19, 4}};
  for (const Case &c : cases) {
    hw_cart.mapper = c.mapper;
    for (int i = 0; i < 1024; i++) hw_cart.exram[i] = (uint8_t)i;
    std::vector<std::string> ex = lines_of(capture(cyc_mem_state_dump));
    ASSERT_EQ(ex.size(), lines.size() + c.rows) << c.mapper;
    std::string row1 = "exram";
    for (int i = 32; i < 64; i++) {
      char hex[4];
      snprintf(hex, sizeof hex, " %02X", i);
      row1 += hex;
    }
    EXPECT_EQ(ex[lines.size() + 1], row1);
    // The last row starts at byte 992 for mapper 5, stored as 992 mod 256 = $E0, and at byte 96 =
    // $60 for mapper 19.
    EXPECT_EQ(ex.back().substr(0, 9), c.mapper == 5 ? "exram E0 " : "exram 60 ");
  }
}

// Runs n frames and records the three per-frame digests.
std::vector<uint64_t> run_digests(int frames, uint32_t align) {
  // A power-on does not touch the trace counters, so they are cleared here; without that a second
  // run would carry on from the first one's digest. The result has three entries a frame: index 3f
  // is the trace digest, 3f + 1 the memory hash and 3f + 2 the hardware hash.
  harness_power_on(0, align);
  cyc_trace_hash = 0;
  cyc_trace_cycle = 0;
  std::vector<uint64_t> out;
  for (int i = 0; i < frames; i++) {
    EXPECT_TRUE(harness_run_frame());
    out.push_back(cyc_trace_hash);
    out.push_back(cyc_mem_state_hash());
    out.push_back(cyc_hw_state_hash());
  }
  return out;
}

// A global counter, because the hook is a plain function pointer and cannot carry data of its own.
int hook_calls;
void count_cycle(const CycTraceCycle *) { hook_calls++; }

TEST_F(Machine, IdenticalRunsHashIdenticallyFrameByFrame) {
  cyc_trace_enabled = 1;
  std::vector<uint64_t> a = run_digests(4, 0);
  std::vector<uint64_t> b = run_digests(4, 0);
  EXPECT_EQ(a, b);
  EXPECT_NE(a[0], 0u) << "the digest moves while tracing";
  EXPECT_NE(hw.ram[0x11], 0) << "the program ran and took NMIs";
  std::vector<uint64_t> other = run_digests(4, 1);
  EXPECT_NE(other, a) << "another alignment";

  // Untraced: no per-cycle call and the digest stands still.
  cyc_trace_enabled = 0;
  hook_calls = 0;
  // The hook is installed while tracing is off, so that a count of 0 shows the switch, not a
  // missing hook, holding the calls back.
  cyc_trace_cycle_hook = count_cycle;
  std::vector<uint64_t> quiet = run_digests(2, 0);
  EXPECT_EQ(quiet[0], 0u);
  // Index 3 is the trace digest of the second frame, so it stood still through both frames. Index
  // 1, used below, is the memory hash after the first frame.
  EXPECT_EQ(quiet[3], 0u);
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(quiet[1], a[1]) << "tracing does not change the machine";
  cyc_trace_enabled = 1;
  run_digests(1, 0);
  // An NTSC frame is about 29780 CPU cycles (1789773 * 0.016639). The limit is set lower, so the
  // exact length of the first frame after power-on does not matter.
  EXPECT_GT(hook_calls, 25000) << "one call per CPU cycle of the first frame";
}

}  // namespace
