// The capture log with the empty generated program: the exact text of the file, counts doubled by a
// second write (merge, then replace), the stack page and mirrors left out, malformed records of an
// existing file skipped, the file replaced through a temporary, and a run through the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/files.h"
#include "native/run_support.h"
#include "run_program.h"

namespace {

std::string dir() {
  static const std::string d = make_temp_dir("capture_log_test");
  return d;
}

std::string read_text(const std::string &path) {
  std::vector<uint8_t> text;
  if (!cyc_read_file(path.c_str(), 64u << 20, &text, nullptr)) return "<unreadable>";
  return std::string(text.begin(), text.end());
}

std::string hex(const uint8_t *bytes, size_t n) {
  std::string s;
  char b[3];
  for (size_t k = 0; k < n; k++) {
    std::snprintf(b, sizeof b, "%02X", bytes[k]);
    s += b;
  }
  return s;
}

uint32_t fnv(const uint8_t *p, size_t n) {
  uint32_t h = 0x811C9DC5u;
  for (size_t k = 0; k < n; k++) h = (h ^ p[k]) * 16777619u;
  return h;
}

const char HEADER[] =
    "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n"
    "# Written by cyc_interp --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
    "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE IMAGE COUNT\n";

// The chunk $0400-$07FF and the two bytes after it as the capture reads them.
std::string chunk_record(uint32_t count, const char *pcs) {
  uint8_t mem[1026];
  for (uint32_t k = 0; k < 1026; k++) EXPECT_TRUE(cyc_debug_peek((uint16_t)(0x400 + k), &mem[k]));
  char head[64];
  std::snprintf(head, sizeof head, "code 0400 %08X %u %s\n", fnv(mem, sizeof mem), count, pcs);
  return head + std::string("data ") + hex(mem, sizeof mem) + "\n";
}

// One process, one set of tables: the cases run in order on the same capture.
TEST(CaptureLog, TextMergeAndReplace) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  EXPECT_EQ(cyc_ramview_capture_write((dir() + "/off.txt").c_str(), nullptr), -1) << "not capturing";
  ASSERT_TRUE(cyc_ramview_capture_start());
  // LDA #$01 at $0400 (twice), STA $0200 at $0402; RAM code in the stack page and in a mirror.
  const uint8_t code[] = {0xA9, 0x01, 0x8D, 0x00, 0x02};
  for (uint32_t k = 0; k < sizeof code; k++) hw.ram[0x400 + k] = code[k];
  hw.ram[0x150] = 0xEA;
  const uint64_t ring_before = cyc_ring_kind_total(RING_RAM_INTERP), interp_before = cyc_ramview_stats.interp;
  cyc_ramview_interp(0x0400);
  cyc_ramview_interp(0x0400);
  cyc_ramview_interp(0x0402);
  cyc_ramview_interp(0x0150);
  cyc_ramview_interp(0x0C00);  // the mirror of $0400
  EXPECT_EQ(cyc_ramview_stats.interp - interp_before, 5u) << "every one counted";
  EXPECT_EQ(cyc_ring_kind_total(RING_RAM_INTERP) - ring_before, 5u) << "and pushed as ram.interp";

  const std::string path = dir() + "/capture.txt";
  EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 2);
  EXPECT_EQ(read_text(path), HEADER + std::string("insn 0400 A901 2\ninsn 0402 8D0002 1\n") + chunk_record(3, "0400,0402"));

  // A second write merges the file first: every count doubles, nothing else changes.
  struct stat first {};
  ASSERT_EQ(stat(path.c_str(), &first), 0);
  EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), nullptr), 2);
  EXPECT_EQ(read_text(path), HEADER + std::string("insn 0400 A901 4\ninsn 0402 8D0002 2\n") + chunk_record(6, "0400,0402"));
  struct stat second {};
  ASSERT_EQ(stat(path.c_str(), &second), 0);
  EXPECT_NE(first.st_ino, second.st_ino) << "replaced by a rename, not rewritten in place";
}

// An existing file's records: malformed ones are skipped, the good ones merged.
TEST(CaptureLog, MergeSkipsMalformedRecords) {
  ASSERT_TRUE(cyc_ramview_capture_start());
  const std::string data(2052, '0');
  const std::string path = dir() + "/old.txt";
  ASSERT_TRUE(write_file(path, "# a comment\r\n"
                               "insn 0010 A5 3\r\n"                   // A5 alone: 1 byte
                               "insn 0011 A5G0 1\n"                   // bad hex digit
                               "insn 0900 EA 1\n"                     // a mirror, not RAM
                               "insn 6000 EA 1\n"                     // no FDS RAM on a cartridge
                               "insn 0012 1234567 5\n"                // 7 characters: 3 bytes
                               "volatile 0020 1FF 0 1\n"              // value out of range
                               "volatile 0021 07 ABCD 9\n"
                               "code 0000 00000000 4 0010\n"
                               "data " + data.substr(0, 2050) + "\n"  // 1025 bytes: both lines skipped
                               "code 0000 00000000 4 0010\n"
                               "insn 0013 EA 2\n"                     // not a data line: a record itself
                               "code 0000 12345678 7 0010,0012,0900\n"
                               "data " + data + "\n"
                               "garbage\n"
                               "insn 0014 EA 1 " + std::string(20000, ' ') + "\n"  // longer than any record
                               "code 0000 00000000 4 0010\n"
                               "data " + std::string(20000, '0') + "\n"   // both lines skipped
                               "insn 0015 EA 2"));                         // the last line, no line end
  const std::string out = dir() + "/merged.txt";
  std::rename(path.c_str(), out.c_str());
  const long insns = cyc_ramview_capture_write(out.c_str(), nullptr);
  const std::string s = read_text(out);
  size_t lines = 0;
  for (size_t at = s.find("\ninsn "); at != std::string::npos; at = s.find("\ninsn ", at + 1)) lines++;
  EXPECT_GE(insns, 3);
  EXPECT_EQ(insns, (long)lines) << "the result counts the insn lines written";
  EXPECT_NE(s.find("insn 0010 A5 3\n"), std::string::npos) << s.substr(0, 600);
  EXPECT_NE(s.find("insn 0012 123456 5\n"), std::string::npos);
  EXPECT_NE(s.find("insn 0013 EA 2\n"), std::string::npos);
  EXPECT_NE(s.find("insn 0015 EA 2\n"), std::string::npos);
  EXPECT_EQ(s.find("insn 0014"), std::string::npos);
  EXPECT_EQ(s.find("insn 0011"), std::string::npos);
  EXPECT_EQ(s.find("insn 0900"), std::string::npos);
  EXPECT_EQ(s.find("insn 6000"), std::string::npos);
  EXPECT_NE(s.find("volatile 0021 07 0000ABCD 9\n"), std::string::npos);
  EXPECT_EQ(s.find("volatile 0020"), std::string::npos);
  // Only the well-formed code record, at the listed starts inside its chunk, carrying its count.
  const std::string zero_chunk = "code 0000 " + [] {
    uint8_t z[1026] = {};
    char h[16];
    std::snprintf(h, sizeof h, "%08X", fnv(z, sizeof z));
    return std::string(h);
  }() + " 7 0010,0012\ndata " + data + "\n";
  EXPECT_NE(s.find(zero_chunk), std::string::npos);
  EXPECT_EQ(s.find(" 4 0010"), std::string::npos);
}

// Merging holds what the tables keep, never the file: a log of 8 MB of blank lines (a line list of
// the whole file took about 43 bytes a byte) merges in a child whose peak memory is within 64 MB of
// one that merges an empty log.
TEST(CaptureLog, MergeMemoryFollowsWhatIsKept) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  ASSERT_TRUE(cyc_ramview_capture_start());
  auto peak_kb = [](const std::string &path, const std::string &text) -> long {
    if (!write_file(path, text)) return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(cyc_ramview_capture_write(path.c_str(), nullptr) >= 0 ? 0 : 1);
    int status = 0;
    struct rusage use {};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return use.ru_maxrss;
  };
  const long empty = peak_kb(dir() + "/blank0.txt", "");
  const long blank = peak_kb(dir() + "/blank8.txt", std::string(8u << 20, '\n'));
  ASSERT_GT(empty, 0);
  ASSERT_GT(blank, 0);
  EXPECT_LT(blank - empty, 64 * 1024) << "peak KB: " << blank << " against " << empty;
}

TEST(CaptureLog, TargetThatIsNotAFileIsRefused) {
  ASSERT_TRUE(cyc_ramview_capture_start());
  const std::string folder = dir() + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(cyc_ramview_capture_write(folder.c_str(), nullptr), -1);
}

// Through the program: the report line, the files, and a write error as exit code 2.
TEST(CaptureLog, HeadlessRunWritesLogAndViewList) {
  const std::string cart = dir() + "/cart.nes", log = dir() + "/run.txt", list = dir() + "/views.txt";
  ASSERT_TRUE(write_file(cart, test_cart_image()));
  ProgramRun r = run_program({cart, "--frames", "5", "--capture-log", log, "--ram-view-list", list});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("capture-log: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" RAM instructions ran with no view this run; 2 instruction variants -> " + log), std::string::npos)
      << r.out;
  const std::string text = read_text(log);
  EXPECT_EQ(text.compare(0, sizeof HEADER - 1, HEADER), 0);
  EXPECT_NE(text.find("\ninsn 0300 E613 "), std::string::npos);
  EXPECT_NE(text.find("\ninsn 0302 60 "), std::string::npos);
  EXPECT_EQ(read_text(list), "# RAM views: index hash first-last entries folded-bytes runs state\n");

  const std::string folder = dir() + "/not-a-file";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  r = run_program({cart, "--frames", "2", "--capture-log", folder});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot write " + folder), std::string::npos) << r.err;
  r = run_program({cart, "--frames", "2", "--ram-view-list", folder});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot write " + folder), std::string::npos) << r.err;
}

}  // namespace
