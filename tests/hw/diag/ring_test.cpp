// Event ring: push and read-back, totals, folding of repeats, wrap-around, muting, the dump text
// (header, totals and every detail format) and the dump at process exit (in a forked child).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hw/bus/bus.h"
#include "hw/diag/ring.h"

namespace {

std::string dump_text(uint32_t first = 0, uint32_t last = 0xFFFFFFFFu) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  EXPECT_TRUE(cyc_ring_dump(f, first, last));
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// The listing part of a dump (everything after the three header lines).
std::string listing(const std::string &dump) {
  size_t pos = 0;
  for (int i = 0; i < 3; i++) pos = dump.find('\n', pos) + 1;
  return dump.substr(pos);
}

// A stream every write to which fails.
FILE *tmpfile_read_only() {
  char name[] = "/tmp/ring_test_ro_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return nullptr;
  close(fd);
  FILE *f = fopen(name, "r");
  unlink(name);
  return f;
}

struct Ring : ::testing::Test {
  void SetUp() override {
    cyc_ring_muted = 0;
    cyc_ring_reset();
    hw.cycles = 99;
  }
};

TEST_F(Ring, PushStoresStampedEventsAndCountsKinds) {
  cyc_ring_frame = 7;
  hw.cycles = 123456789012ull;
  cyc_ring_push(2, 0x14024, 0xA5);  // a is 16-bit
  cyc_ring_push(33, 1, 1);          // unknown kind: ignored
  cyc_ring_push(31, 0, 5);
  EXPECT_EQ(cyc_ring_total(), 2u);
  EXPECT_EQ(cyc_ring_oldest(), 0u);
  EXPECT_EQ(cyc_ring_kind_total(2), 1u);
  EXPECT_EQ(cyc_ring_kind_total(31), 1u);
  EXPECT_EQ(cyc_ring_kind_total(33), 0u);
  CycRingEvent e;
  ASSERT_EQ(cyc_ring_get(0, &e), 1);
  EXPECT_EQ(e.cycle, 123456789012ull);
  EXPECT_EQ(e.frame, 7u);
  EXPECT_EQ(e.kind, 2);
  EXPECT_EQ(e.a, 0x4024);
  EXPECT_EQ(e.b, 0xA5u);
  EXPECT_EQ(e.c, 0u);
  EXPECT_EQ(cyc_ring_get(2, &e), 0);
  EXPECT_STREQ(cyc_ring_kind_name(0), "none");
  EXPECT_STREQ(cyc_ring_kind_name(20), "ram.interp");
  EXPECT_STREQ(cyc_ring_kind_name(32), "video");
  EXPECT_STREQ(cyc_ring_kind_name(33), "?");
}

TEST_F(Ring, FoldingOfRepeats) {
  struct Case {
    const char *name;
    uint32_t kind;
    uint32_t a1, b1, a2, b2;
    bool next_frame;
    bool folds;
  } cases[] = {
      {"fds.read same a and b", 1, 0x4031, 0x12, 0x4031, 0x12, false, true},
      {"fds.read across a frame", 1, 0x4031, 0x12, 0x4031, 0x12, true, false},
      {"fds.read other value", 1, 0x4031, 0x12, 0x4031, 0x13, false, false},
      {"ram.interp other a same b", 20, 0x0300, 0x8000, 0x0310, 0x8000, false, true},
      {"ram.interp other b", 20, 0x0300, 0x8000, 0x0300, 0x8001, false, false},
      {"fds.env same a other b", 22, 1, 10, 1, 20, false, true},
      {"fds.env other a", 22, 1, 10, 0, 10, false, false},
      {"fds.write never folds", 2, 0x4024, 1, 0x4024, 1, false, false},
  };
  for (const Case &c : cases) {
    cyc_ring_reset();
    cyc_ring_push(c.kind, c.a1, c.b1);
    if (c.next_frame) cyc_ring_frame++;
    cyc_ring_push(c.kind, c.a2, c.b2);
    EXPECT_EQ(cyc_ring_total(), c.folds ? 1u : 2u) << c.name;
    EXPECT_EQ(cyc_ring_kind_total(c.kind), 2u) << c.name;
    CycRingEvent e;
    ASSERT_EQ(cyc_ring_get(cyc_ring_total() - 1, &e), 1);
    EXPECT_EQ(e.b, c.b2) << c.name;
    EXPECT_EQ(e.c, c.folds ? 1u : 0u) << c.name;
  }
}

TEST_F(Ring, FoldedRepeatsPrintOnceWithCountAndTotalsIncludeThem) {
  cyc_ring_push(1, 0x4031, 0x12);
  cyc_ring_push(1, 0x4031, 0x12);
  cyc_ring_push(1, 0x4031, 0x12);
  cyc_ring_frame = 1;
  cyc_ring_push(1, 0x4031, 0x12);
  cyc_ring_push(14, 0, 2);
  std::string d = dump_text();
  EXPECT_EQ(d,
            "# cyc event ring: 3 events recorded, 3 held (oldest index 0), capacity 1048576\n"
            "# totals since power-on (repeats included): fds.read=4 fds.save=1\n"
            "# index frame cycle kind detail [xN folded repeats]\n"
            "0 0 99 fds.read 4031 12 x3\n"
            "1 1 99 fds.read 4031 12\n"
            "2 1 99 fds.save FAILED (?) sides=2 bytes=0\n");
  // Only events of the chosen frames are listed; the header stays whole.
  EXPECT_EQ(listing(dump_text(1, 1)), "1 1 99 fds.read 4031 12\n2 1 99 fds.save FAILED (?) sides=2 bytes=0\n");
  EXPECT_EQ(listing(dump_text(5, 9)), "");
}

TEST_F(Ring, SaturatedRepeatCountStopsFolding) {
  cyc_ring_push_len(1, 0x4031, 0x12, 0xFFFFFFFFu);
  cyc_ring_push(1, 0x4031, 0x12);
  EXPECT_EQ(cyc_ring_total(), 2u);
  EXPECT_EQ(listing(dump_text()), "0 0 99 fds.read 4031 12 x4294967296\n1 0 99 fds.read 4031 12\n");
}

TEST_F(Ring, DetailFormatsOfEveryKind) {
  struct Case {
    uint32_t kind, a, b, c;
    const char *detail;
  } cases[] = {
      {0, 0x1234, 0xDEADBEEF, 0, "none addr=1234 value=DEADBEEF"},
      {1, 0x4030, 0x1FF, 0, "fds.read 4030 FF"},
      {1, 0x4030, 0x1FF, 4, "fds.read 4030 FF x5"},
      {2, 0x4024, 0xA5, 0, "fds.write 4024 A5"},
      {3, 0, 3, 0, "fds.irq timerdisk"},
      {3, 0, 2, 0, "fds.irq disk"},
      {4, 0x4030, 3, 0, "fds.ack 4030 cleared=timer disk"},
      {5, 0x23, 0xAB000123, 0, "fds.byte pos=291 wrote=AB gap-end stored"},
      {5, 0x1C, 0x00FFFFFF, 0, "fds.byte pos=16777215 read=00 transfer irq crc"},
      {6, 1, 1, 0, "fds.motor on (end of side)"},
      {6, 0, 0, 0, "fds.motor off"},
      {7, 0, 5, 0, "fds.rewind delay=5"},
      {8, 0, 7, 0, "fds.ready pos=7"},
      {9, 0, 65500, 0, "fds.end length=65500"},
      {10, 0, 255, 0, "fds.side ejected"},
      {10, 1, 1, 0, "fds.side side 1 inserted (power-on)"},
      {10, 2, 0, 0, "fds.side side 0 inserted (hle)"},
      {11, 1, 0x12345, 0, "fds.crc bad acc=2345"},
      {11, 0, 0, 0, "fds.crc good acc=0000"},
      {12, 3, 0x01000010, 9, "fds.wrun side=1 from=16 stored=9 changed=3"},
      {13, 0x0203, 4, 5, "fds.wblock side=2 code=3 mark=4 length=5"},
      {14, 7, 2, 65500, "fds.save saved (exit) sides=2 bytes=65500"},
      {14, 9, 1, 1, "fds.save saved (timeout) sides=1 bytes=1"},
      {14, 10, 1, 1, "fds.save FAILED (?) sides=1 bytes=1"},
      {15, 1, 2, 3, "fds.load mesen-ips sides=2 bytes=3"},
      {15, 0, 2, 3, "fds.load save-file sides=2 bytes=3"},
      {16, 0x0300, 2, 0, "view.valid pc=0300 view=2"},
      {17, 0x0300, 2, 0, "view.reject pc=0300 view=2"},
      {18, 0x0400, 1, 0, "view.invalid store=0400 view=1"},
      {19, 0x0300, 2, 0, "view.exit pc=0300 view=2"},
      {20, 0x0300, 0x8123, 0, "ram.interp pc=0300 chunk=8123"},
      {21, 3, 10, 0, "view.frame entries=10 validated=3"},
      {22, 1, 40, 0, "fds.env mod gain=40"},
      {22, 0, 40, 0, "fds.env volume gain=40"},
      {23, 4, 5, 0, "fds.audio wave_steps=5 mod_steps=4"},
      {24, 0xE445, 3, 255, "fds.idreq id@E445 matches=3 drive=empty"},
      {24, 0xE445, 0xA, 1, "fds.idreq id@E445 matches=A drive=1"},
      {25, 0x0A09, 0x04030201, 0x08070605, "fds.idbytes id=01 02 03 04 05 06 07 08 09 0A"},
      {26, 0x8005, 1, 2, "fds.span first=1 frames=2 load_frames=5 fast"},
      {26, 0x0005, 1, 2, "fds.span first=1 frames=2 load_frames=5"},
      {27, 1, 3, 0xE445, "fds.hle config auto_swap=1 fast_load=1 id_check=E445"},
      {27, 2, 1, 3, "fds.hle keep side=1 matches=3"},
      {27, 3, 1, 3, "fds.hle swap side=1 matches=3"},
      {27, 4, 0xC, 1, "fds.hle ambiguous matches=C drive=1"},
      {27, 5, 9, 2, "fds.hle nomatch drive=2"},
      {27, 6, 1, 30, "fds.hle wait put_back=1 poll_frames=30"},
      {27, 7, 1, 20, "fds.hle eject side=1 hold=20"},
      {27, 8, 0, 2, "fds.hle insert side=0 round=2"},
      {27, 9, 0, 4, "fds.hle cancel side=0 step=4"},
      {27, 12, 1, 2, "fds.hle code=12 value=1 length=2"},
      {28, 0x8000, 0x00020005, 3, "mod.hook site=5 pc=8000 fired=3 handled=2"},
      {29, 0xC000, 2, 100, "mod.call routine=C000 calls=2 instructions=100"},
      {30, 0xC000, 2, 5, "mod.fail routine=C000 stack instructions=5"},
      {30, 0xC000, 7, 5, "mod.fail routine=C000 ? instructions=5"},
      {31, 1, 10, 20, "state load frame=10 bytes=20"},
      {31, 3, 10, 20, "state ? frame=10 bytes=20"},
      {32, 256, 1, 1, "video width=256 mode=1 drawable=1"},
  };
  for (const Case &c : cases) {
    cyc_ring_reset();
    cyc_ring_push_len(c.kind, c.a, c.b, c.c);
    EXPECT_EQ(listing(dump_text()), std::string("0 0 99 ") + c.detail + "\n");
  }
}

TEST_F(Ring, LateLengthForTheNewestEvent) {
  cyc_ring_push(13, 0x0102, 3);
  cyc_ring_push_len(0x10000 | 12, 0, 0, 77);  // kind differs: nothing changes
  cyc_ring_push_len(0x10000 | 13, 0, 0, 88);
  EXPECT_EQ(cyc_ring_total(), 1u);
  EXPECT_EQ(cyc_ring_kind_total(13), 1u);
  CycRingEvent e;
  ASSERT_EQ(cyc_ring_get(0, &e), 1);
  EXPECT_EQ(e.c, 88u);
  cyc_ring_reset();
  cyc_ring_push_len(0x10000 | 13, 0, 0, 88);  // no event yet
  EXPECT_EQ(cyc_ring_total(), 0u);
}

TEST_F(Ring, MutedPushesChangeNothing) {
  cyc_ring_push(2, 1, 1);
  cyc_ring_muted = 1;
  cyc_ring_push(2, 1, 1);
  cyc_ring_push_len(2, 1, 1, 5);
  cyc_ring_push_len(0x10000 | 2, 0, 0, 5);
  cyc_ring_muted = 0;
  EXPECT_EQ(cyc_ring_total(), 1u);
  EXPECT_EQ(cyc_ring_kind_total(2), 1u);
  CycRingEvent e;
  ASSERT_EQ(cyc_ring_get(0, &e), 1);
  EXPECT_EQ(e.c, 0u);
}

TEST_F(Ring, ResetClearsCountsAndFrameButKeepsStorage) {
  cyc_ring_frame = 12;
  cyc_ring_push(1, 1, 1);
  cyc_ring_reset();
  EXPECT_EQ(cyc_ring_frame, 0u);
  EXPECT_EQ(cyc_ring_total(), 0u);
  EXPECT_EQ(cyc_ring_kind_total(1), 0u);
  CycRingEvent e;
  EXPECT_EQ(cyc_ring_get(0, &e), 0);
  // The old newest event must not fold a new one after a reset.
  cyc_ring_push(1, 1, 1);
  ASSERT_EQ(cyc_ring_get(0, &e), 1);
  EXPECT_EQ(e.c, 0u);
  EXPECT_EQ(listing(dump_text()), "0 0 99 fds.read 0001 01\n");
}

TEST_F(Ring, WrapsAroundWhenFull) {
  for (uint32_t i = 0; i <= CYC_RING_CAPACITY; i++) {
    cyc_ring_frame = i;
    hw.cycles = i;
    cyc_ring_push(2, i, i);
  }
  EXPECT_EQ(cyc_ring_total(), 1048577u);
  EXPECT_EQ(cyc_ring_oldest(), 1u);
  CycRingEvent e;
  EXPECT_EQ(cyc_ring_get(0, &e), 0);
  ASSERT_EQ(cyc_ring_get(1, &e), 1);
  EXPECT_EQ(e.cycle, 1u);
  ASSERT_EQ(cyc_ring_get(CYC_RING_CAPACITY, &e), 1);
  EXPECT_EQ(e.cycle, CYC_RING_CAPACITY);
  std::string d = dump_text(0, 2);
  EXPECT_EQ(d,
            "# cyc event ring: 1048577 events recorded, 1048576 held (oldest index 1), capacity 1048576\n"
            "# totals since power-on (repeats included): fds.write=1048577\n"
            "# index frame cycle kind detail [xN folded repeats]\n"
            "1 1 1 fds.write 0001 01\n"
            "2 2 2 fds.write 0002 02\n");
}

TEST_F(Ring, UnwritableFileIsReported) {
  EXPECT_FALSE(cyc_ring_dump(nullptr, 0, 0xFFFFFFFFu));
  for (uint32_t i = 0; i < 2000; i++) cyc_ring_push(2, i, i);
  FILE *read_only = tmpfile_read_only();
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(cyc_ring_dump(read_only, 0, 0xFFFFFFFFu));
  fclose(read_only);
}

// Runs body in a child process with TAVREL_CYC_RING_DUMP set; returns the child's exit status.
int run_child(const char *path, void (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    if (path)
      setenv("TAVREL_CYC_RING_DUMP", path, 1);
    else
      unsetenv("TAVREL_CYC_RING_DUMP");
    cyc_ring_dump_at_exit_from_env();
    cyc_ring_dump_at_exit_from_env();  // a second call must not register a second dump
    body();
    exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string slurp(const std::string &path) {
  std::string s;
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

TEST_F(Ring, DumpAtProcessExit) {
  char dir[] = "/tmp/ring_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/ring.txt";
  int status = run_child(path.c_str(), [] {
    cyc_ring_reset();
    hw.cycles = 5;
    cyc_ring_push(7, 0, 3);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(slurp(path),
            "# cyc event ring: 1 events recorded, 1 held (oldest index 0), capacity 1048576\n"
            "# totals since power-on (repeats included): fds.rewind=1\n"
            "# index frame cycle kind detail [xN folded repeats]\n"
            "0 0 5 fds.rewind delay=3\n");
  unlink(path.c_str());

  // A file that cannot be opened is skipped silently; the process still ends normally.
  std::string bad = std::string(dir) + "/missing/ring.txt";
  status = run_child(bad.c_str(), [] { cyc_ring_push(7, 0, 3); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // An empty value registers nothing.
  status = run_child("", [] {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  rmdir(dir);
}

}  // namespace
