// Trace lines and digests: the hash combine, the line formats, the digest of a known cycle
// sequence, the cycle record handed to the hook, and the memory hash and dump.
// Expected numbers were worked out by hand from the formulas, not taken from the code under test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "hw/diag/trace.h"

namespace {

// Captures what the trace writes into a string.
struct Capture {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = nullptr;
  Capture() { f = open_memstream(&buf, &len); }
  std::string text() {
    fflush(f);
    return std::string(buf, len);
  }
  ~Capture() {
    fclose(f);
    free(buf);
  }
};

struct TraceFixture : ::testing::Test {
  Capture cap;
  void SetUp() override {
    cyc_trace_enabled = 1;
    cyc_trace_file = cap.f;
    cyc_trace_hash = 0;
    cyc_trace_cycle = 0;
    cyc_trace_cycle_hook = nullptr;
  }
  void TearDown() override {
    cyc_trace_file = nullptr;
    cyc_trace_cycle_hook = nullptr;
    cyc_trace_enabled = 0;
  }
};

TEST(TraceMix, KnownValues) {
  struct Case {
    uint64_t h, v, want;
  } cases[] = {
      {0, 0, 0x9E3779B97F4A7C15ull},
      {1, 2, 0x9E3779B97F4A7C56ull},
      {0xDEADBEEFCAFEF00Dull, 0xFFFFFFFFFFFFFFFFull, 0x5FFF1B87FB38CB5Aull},  // wraps in both sums
  };
  for (const Case &c : cases) EXPECT_EQ(cyc_trace_mix(c.h, c.v), c.want) << std::hex << c.h << " " << c.v;
}

// One cycle described as the bus would describe it.
struct CycleCase {
  const char *name;
  int accesses;  // 0, 1 or 2 accesses (the second must be ignored)
  uint16_t addr;
  uint8_t value;
  uint8_t write;
  int dma;  // 0 none, 1 DMA, 2 DMA halt
  uint8_t done, db;
  const char *line;
};

TEST_F(TraceFixture, CycleLines) {
  const CycleCase cases[] = {
      {"read done", 1, 0x1234, 0xAB, 0, 0, 1, 0xAB, "0 R 1234 AB db=AB done\n"},
      {"write", 1, 0x2007, 0x3F, 1, 0, 0, 0x3F, "1 W 2007 3F db=3F\n"},
      {"no access", 0, 0, 0, 0, 0, 0, 0x5A, "2 - 0000 00 db=5A\n"},
      {"two accesses", 2, 0x00FF, 0x01, 0, 0, 0, 0x01, "3 R 00FF 01 db=01\n"},
      {"dma halt", 1, 0xC123, 0x99, 0, 2, 0, 0x99, "4 H (C123)\n"},
      {"dma read, done ignored", 1, 0x4000, 0x07, 0, 1, 1, 0x07, "5 r 4000 07 db=07\n"},
      {"dma write", 1, 0x2004, 0x07, 1, 1, 0, 0x07, "6 w 2004 07 db=07\n"},
      {"dma idle", 0, 0, 0, 0, 1, 0, 0x10, "7 M 0000 00 db=10\n"},
  };
  std::string all;
  for (const CycleCase &c : cases) {
    if (c.dma) cyc_trace_dma(c.dma == 2);
    if (c.accesses >= 1) cyc_trace_access(c.addr, c.value, c.write);
    if (c.accesses >= 2) cyc_trace_access(0x4444, 0x55, 1);
    cyc_trace_cycle_end(c.done, c.db);
    all += c.line;
    EXPECT_EQ(cap.text(), all) << c.name;
  }
  EXPECT_EQ(cyc_trace_cycle, 8u);
}

TEST_F(TraceFixture, InstructionLineAndDigestOfKnownSequence) {
  cyc_trace_cycle = 4000000000u;
  cyc_trace_instruction(0xC000, 0x01, 0x02, 0x03, 0xFD, 0x24);
  EXPECT_EQ(cap.text(), "4000000000 INSN PC=C000 A=01 X=02 Y=03 S=FD P=24\n");
  EXPECT_EQ(cyc_trace_hash, 0xCA2D0F3E723120AFull);
  cyc_trace_access(0x1234, 0xAB, 0);
  cyc_trace_cycle_end(1, 0xAB);
  cyc_trace_cycle_end(0, 0x5A);
  cyc_trace_dma(1);
  cyc_trace_access(0x8000, 0x00, 0);
  cyc_trace_cycle_end(0, 0x00);
  cyc_trace_dma(0);
  cyc_trace_access(0x4000, 0x07, 0);
  cyc_trace_cycle_end(1, 0x07);
  EXPECT_EQ(cyc_trace_hash, 0x40496AA1905EC2C7ull);
  EXPECT_EQ(cyc_trace_cycle, 4000000004u);
}

TEST_F(TraceFixture, DigestWithoutFileMatchesDigestWithFile) {
  auto run = [] {
    cyc_trace_hash = 0;
    for (int i = 0; i < 100; i++) {
      if (i % 7 == 0) cyc_trace_instruction((uint16_t)(0x8000 + i), (uint8_t)i, 0, 0, 0xFD, 0x24);
      if (i % 3) cyc_trace_access((uint16_t)(i * 37), (uint8_t)i, (uint8_t)(i & 1));
      cyc_trace_cycle_end(i % 7 == 6, (uint8_t)i);
    }
    return cyc_trace_hash;
  };
  uint64_t with_file = run();
  cyc_trace_file = nullptr;
  EXPECT_EQ(run(), with_file);
  EXPECT_NE(with_file, 0u);
}

// A changed value, address, kind, done bit or data bus each moves the digest.
TEST_F(TraceFixture, EveryCycleFieldFeedsTheDigest) {
  cyc_trace_file = nullptr;
  auto one = [](uint16_t addr, uint8_t value, int kind, uint8_t done, uint8_t db) {
    cyc_trace_hash = 0;
    if (kind) cyc_trace_access(addr, value, kind == 2);
    cyc_trace_cycle_end(done, db);
    return cyc_trace_hash;
  };
  uint64_t base = one(0x10, 0x20, 1, 0, 0x30);
  EXPECT_NE(one(0x11, 0x20, 1, 0, 0x30), base);
  EXPECT_NE(one(0x10, 0x21, 1, 0, 0x30), base);
  EXPECT_NE(one(0x10, 0x20, 2, 0, 0x30), base);
  EXPECT_NE(one(0x10, 0x20, 1, 1, 0x30), base);
  EXPECT_NE(one(0x10, 0x20, 1, 0, 0x31), base);
  EXPECT_EQ(one(0x10, 0x20, 1, 0, 0x30), base);
}

std::vector<CycTraceCycle> seen;
void record_cycle(const CycTraceCycle *r) { seen.push_back(*r); }

TEST_F(TraceFixture, HookReceivesTheCycleRecord) {
  static_assert(sizeof(CycTraceCycle) == 12, "packed cycle record");
  static_assert(offsetof(CycTraceCycle, address) == 4 && offsetof(CycTraceCycle, value) == 6 &&
                    offsetof(CycTraceCycle, data_bus) == 7 && offsetof(CycTraceCycle, kind) == 8 &&
                    offsetof(CycTraceCycle, dma) == 9 && offsetof(CycTraceCycle, halt) == 10 &&
                    offsetof(CycTraceCycle, done) == 11,
                "field order of the cycle record");
  seen.clear();
  cyc_trace_cycle_hook = record_cycle;
  cyc_trace_cycle = 41;
  cyc_trace_access(0x0300, 0x77, 1);
  cyc_trace_access(0x0301, 0x78, 0);
  cyc_trace_cycle_end(1, 0x77);
  cyc_trace_cycle_end(0, 0x12);
  cyc_trace_dma(1);
  cyc_trace_access(0xC000, 0x4C, 0);
  cyc_trace_cycle_end(0, 0x4C);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].cycle, 41u);
  EXPECT_EQ(seen[0].address, 0x0300);
  EXPECT_EQ(seen[0].value, 0x77);
  EXPECT_EQ(seen[0].data_bus, 0x77);
  EXPECT_EQ(seen[0].kind, 'W');
  EXPECT_EQ(seen[0].done, 1);
  EXPECT_EQ(seen[0].dma, 0);
  EXPECT_EQ(seen[1].kind, '-');
  EXPECT_EQ(seen[1].address, 0);
  EXPECT_EQ(seen[1].value, 0);
  EXPECT_EQ(seen[1].data_bus, 0x12);
  EXPECT_EQ(seen[2].cycle, 43u);
  EXPECT_EQ(seen[2].kind, 'R');
  EXPECT_EQ(seen[2].dma, 1);
  EXPECT_EQ(seen[2].halt, 1);
  EXPECT_EQ(seen[2].address, 0xC000);
}

// The memories of a small machine, filled so that every one of them matters.
struct Mem {
  uint8_t ram[2048] = {};
  uint8_t ciram[4096] = {};
  uint8_t oam[256] = {};
  uint8_t palette[32];
  uint8_t chr[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t wram[4] = {9, 10, 11, 12};
  std::vector<uint16_t> frame = std::vector<uint16_t>(256 * 240, 0);
  Mem() {
    ram[5] = 0x11;
    for (int i = 0; i < 32; i++) palette[i] = (uint8_t)(0x40 + i);  // bits 6-7 must not count
    frame[0] = 0x1FF;
  }
  uint64_t hash(size_t ciram_len, bool extras) {
    return cyc_mem_hash(7, ram, ciram, ciram_len, oam, palette, extras ? chr : nullptr, 8, extras ? wram : nullptr, 4,
                        frame.data());
  }
};

TEST(MemHash, KnownValuesAndEveryMemoryCounts) {
  Mem m;
  EXPECT_EQ(m.hash(2048, false), 0x2DAAD7EA6256572Cull);
  EXPECT_EQ(m.hash(0, true), 0x61A0B3697E769576ull);

  uint64_t base = m.hash(4096, true);
  uint8_t *bytes[] = {&m.ram[2047], &m.ciram[4095], &m.oam[255], &m.palette[31], &m.chr[7], &m.wram[3]};
  for (uint8_t *b : bytes) {
    *b ^= 1;
    EXPECT_NE(m.hash(4096, true), base) << "byte " << (void *)b;
    *b ^= 1;
  }
  m.frame[256 * 240 - 1] = 1;
  EXPECT_NE(m.hash(4096, true), base);
  m.frame[256 * 240 - 1] = 0;
  m.palette[3] ^= 0x80;  // outside the six palette bits
  EXPECT_EQ(m.hash(4096, true), base);
}

TEST(MemDump, LayoutLineForLine) {
  Mem m;
  m.ciram[32] = 0xC5;
  Capture cap;
  ASSERT_TRUE(cyc_mem_dump(cap.f, 123456789012ull, m.ram, m.ciram, 40, m.oam, m.palette, m.chr, 8, m.wram, 4,
                           m.frame.data()));
  std::string text = cap.text();
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    ASSERT_NE(nl, std::string::npos) << "every line ends with a newline";
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  // 1 + 64 ram + 2 ciram + 8 oam + 1 palette + 1 chr + 1 wram + 240 frame
  ASSERT_EQ(lines.size(), 318u);
  std::string zeros32;
  for (int i = 0; i < 32; i++) zeros32 += " 00";
  EXPECT_EQ(lines[0], "cycles 123456789012");
  EXPECT_EQ(lines[1], "ram 0000: 00 00 00 00 00 11" + zeros32.substr(0, 26 * 3));
  EXPECT_EQ(lines[64], "ram 07E0:" + zeros32);
  EXPECT_EQ(lines[65], "ciram 0000:" + zeros32);
  EXPECT_EQ(lines[66], "ciram 0020: C5 00 00 00 00 00 00 00");
  EXPECT_EQ(lines[67], "oam 0000:" + zeros32);
  EXPECT_EQ(lines[74], "oam 00E0:" + zeros32);
  EXPECT_EQ(lines[75],
            "palette 0000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D "
            "1E 1F");
  EXPECT_EQ(lines[76], "chr_ram 0000: 01 02 03 04 05 06 07 08");
  EXPECT_EQ(lines[77], "wram 0000: 09 0A 0B 0C");
  EXPECT_EQ(lines[78].substr(0, 18), "frame   0: 1FF 000");
  EXPECT_EQ(lines[78].size(), 10u + 256 * 4);
  EXPECT_EQ(lines[317].substr(0, 14), "frame 239: 000");
}

TEST(MemDump, AbsentMemoriesLeaveNoRowsAndBadFileIsReported) {
  Mem m;
  Capture cap;
  ASSERT_TRUE(cyc_mem_dump(cap.f, 0, m.ram, m.ciram, 2048, m.oam, m.palette, nullptr, 0, m.wram, 0, m.frame.data()));
  std::string text = cap.text();
  EXPECT_EQ(text.find("chr_ram"), std::string::npos);
  EXPECT_EQ(text.find("wram"), std::string::npos);
  EXPECT_FALSE(cyc_mem_dump(nullptr, 0, m.ram, m.ciram, 2048, m.oam, m.palette, nullptr, 0, nullptr, 0,
                            m.frame.data()));
  char name[] = "/tmp/trace_test_ro_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  FILE *read_only = fopen(name, "r");  // every write to it fails
  unlink(name);
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(cyc_mem_dump(read_only, 0, m.ram, m.ciram, 2048, m.oam, m.palette, nullptr, 0, nullptr, 0,
                            m.frame.data()));
  fclose(read_only);
}

}  // namespace
