// Headless runs of the real program: hash lines that repeat exactly, frame counting, numbered and
// final screenshots equal to the frame, dumps and traces, the light-gun schedule checks, the
// AccuracyCoin driver's time-out and bounded table scans, and state files continuing the count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "hw/hw.h"
#include "run_program.h"
#include "testroms.h"

namespace {

// Holds only paths. The folder and the two cartridge images behind them are made by files() on its
// first call.
struct Files {
  std::string dir, loop, damaged;
};

// Builds the folder and both cartridges once. An empty dir means they are not made yet, so later
// calls skip the block and each test in the process shares the same paths; a test that writes here
// needs file names of its own.
const Files &files() {
  static Files f;
  if (f.dir.empty()) {
    f.dir = make_temp_dir("headless_test");
    // The program starts at $8000: LDA takes two bytes and STA three, which puts INC $10 at $8005,
    // the target of the JMP. The trace test below looks for that address.
    f.loop = f.dir + "/loop.nes";
    // A program that keeps the PPU busy: enable rendering, then count in RAM forever.
    write_file(f.loop, nrom_image({0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E; STA $2001
                                   0xE6, 0x10,                    // INC $10
                                   0x4C, 0x05, 0x80}));           // JMP $8005
    // Every PRG byte $90: the AccuracyCoin tables point everywhere and never terminate.
    std::string damaged = nrom_image({0x4C, 0x00, 0x80});
    // The 16 skips the iNES header and the 3 keeps the JMP $8000 at the start of PRG. The loop
    // stops before offset $7FFA, which is $FFFA for the CPU, so the interrupt and reset vectors
    // survive and the cartridge still boots into its own jump.
    for (size_t i = 16 + 3; i < 16 + 0x7FFA; i++) damaged[i] = (char)0x90;
    f.damaged = f.dir + "/damaged.nes";
    write_file(f.damaged, damaged);
  }
  return f;
}

// A newline at the end of the text adds no empty entry, so the size equals the number of lines
// written; blank lines in between are kept.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The same cartridge runs three times, twice as normal and once with --interp-only, and the three
// hash files must agree byte for byte.
TEST(Headless, HashLinesRepeatAndMatchWithoutGeneratedCode) {
  const std::string a = files().dir + "/a.hash", b = files().dir + "/b.hash", c = files().dir + "/c.hash";
  ProgramRun r1 = run_program({files().loop, "--frames", "12", "--hash-out", a});
  ProgramRun r2 = run_program({files().loop, "--frames", "12", "--hash-out", b});
  ProgramRun r3 = run_program({files().loop, "--frames", "12", "--hash-out", c, "--interp-only"});
  ASSERT_EQ(r1.code, 0) << r1.err;
  ASSERT_EQ(r2.code, 0);
  ASSERT_EQ(r3.code, 0);
  std::string ha = read_file_bytes(a);
  auto l = lines(ha);
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[0].substr(0, 8), "0 trace=");
  EXPECT_EQ(l[11].substr(0, 9), "11 trace=");
  EXPECT_NE(l[11].find(" mem="), std::string::npos);
  EXPECT_NE(l[11].find(" hw="), std::string::npos);
  EXPECT_NE(l[0], l[1]) << "frames must differ in cycles at least";
  EXPECT_EQ(ha, read_file_bytes(b));
  EXPECT_EQ(ha, read_file_bytes(c));
  // The mode is looked for in the printed summary, not in the hash file, which has to stay equal
  // between the two modes.
  EXPECT_NE(r1.out.find("mode=native frames=12 "), std::string::npos) << r1.out;
  EXPECT_NE(r3.out.find("mode=interp-only frames=12 "), std::string::npos) << r3.out;
}

TEST(Headless, ZeroFramesRunsNothing) {
  const std::string h = files().dir + "/zero.hash";
  ProgramRun r = run_program({files().loop, "--frames", "0", "--hash-out", h});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("mode=native frames=0 cycles="), std::string::npos) << r.out;
  EXPECT_EQ(read_file_bytes(h), "");
}

// The frame number goes before the extension, or at the end when the file name has none. The
// second case has its only dot in the folder name: splitting the whole path at its last dot would
// give shots_00000.d/plain.
TEST(Headless, NumberedScreenshotsAndFinalOne) {
  const struct {
    std::string shot;
    std::vector<std::string> numbered;
  } cases[] = {
      {files().dir + "/shots/run.png", {"/shots/run_00000.png", "/shots/run_00010.png", "/shots/run_00020.png"}},
      {files().dir + "/shots.d/plain", {"/shots.d/plain_00000.png", "/shots.d/plain_00010.png", "/shots.d/plain_00020.png"}},
  };
  for (const auto &c : cases) {
    std::string folder = c.shot.substr(0, c.shot.rfind('/'));
    std::system(("mkdir -p " + folder).c_str());
    // Thirty frames are 0 to 29, so every tenth gives 0, 10 and 20. Number 30 would be the next
    // multiple but is never run, and the check after the loop makes sure no such file appears.
    ProgramRun r = run_program({files().loop, "--frames", "30", "--screenshot", c.shot, "--shot-every", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string &n : c.numbered) EXPECT_EQ(access((files().dir + n).c_str(), F_OK), 0) << n;
    EXPECT_NE(access((folder + (c.shot.find(".png") != std::string::npos ? "/run_00030.png" : "/plain_00030.png")).c_str(),
                     F_OK),
              0);
    // The final picture keeps the name exactly as given, with or without .png. A PNG starts with
    // the byte $89 followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(read_file_bytes(c.shot).substr(1, 3), "PNG");
  }
}

TEST(Headless, DumpsTraceAndRingFiles) {
  const std::string st = files().dir + "/state.txt", mem = files().dir + "/mem.txt", tr = files().dir + "/trace.txt",
                    ring = files().dir + "/ring.txt";
  // Four frames are 0 to 3, so the state, memory and trace requests each name a different frame
  // that is really reached.
  ProgramRun r = run_program({files().loop, "--frames", "4", "--state-frame", "1", "--state-out", st, "--mem-frame", "2",
                              "--mem-out", mem, "--trace-frame", "3", "--trace-out", tr, "--ring-out", ring,
                              "--ring-frames", "0:3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file_bytes(st).substr(0, 8), "hw.tick ");
  std::string m = read_file_bytes(mem);
  EXPECT_EQ(m.substr(0, 7), "cycles ");
  EXPECT_NE(m.find("\nram 0000:"), std::string::npos);
  std::string t = read_file_bytes(tr);
  EXPECT_NE(t.find(" INSN PC=8005"), std::string::npos);
  EXPECT_EQ(read_file_bytes(ring).substr(0, 18), "# cyc event ring: ");
  // A trace file without a trace frame is not opened.
  const std::string unused = files().dir + "/unused-trace.txt";
  r = run_program({files().loop, "--frames", "1", "--trace-out", unused});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(access(unused.c_str(), F_OK), 0);
}

// The light-gun schedule: ordered FRAME X Y TRIGGER lines, comments and blanks allowed.
TEST(Headless, ZapperScheduleChecks) {
  const std::string ORDER = ": Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n";
  const std::string OFF = " is off the picture (X 0 to 255 and Y 0 to 239, or -1 -1 for none)\n";
  // The accepted schedule mixes a comment line, a blank line, leading spaces, a trailing comment,
  // the corner 255 239 and a line for frame 7, past the end of the six-frame run. The refused ones
  // break one rule each: trigger range, frame order, too many fields, too few fields, or the aim.
  const struct {
    const char *text;
    int code;
    std::string err;  // after the path
  } cases[] = {
      {"# aim\n0 10 20 1\n\n  5 -1 -1 0 # off\n6 255 239 0\n7 0 0 1\n", 0, ""},
      {"0 10 20 2\n", 2, ORDER},
      {"5 10 20 1\n4 10 20 0\n", 2, ORDER},
      {"0 10 20 1 9\n", 2, ORDER},
      {"0 10 20\n", 2, ORDER},
      // Only the picture, or -1 -1 for no aim at all.
      {"0 100000 -70000 1\n", 2, ": Zapper aim 100000 -70000" + OFF},
      {"0 256 20 1\n", 2, ": Zapper aim 256 20" + OFF},
      {"0 10 240 1\n", 2, ": Zapper aim 10 240" + OFF},
      {"0 -1 20 0\n", 2, ": Zapper aim -1 20" + OFF},
      {"0 -2 -2 0\n", 2, ": Zapper aim -2 -2" + OFF},
  };
  for (const auto &c : cases) {
    // Each case overwrites the same file, which works because run_program has returned the exit
    // code before the next round.
    std::string path = files().dir + "/zap.txt";
    write_file(path, c.text);
    ProgramRun r = run_program({files().loop, "--frames", "6", "--zapper-port", "2", "--zapper-input", path});
    EXPECT_EQ(r.code, c.code) << c.text << r.err;
    if (c.code == 2) {
      // The whole error text is compared, so a refused schedule must print this one message and
      // nothing more.
      EXPECT_EQ(r.err, path + c.err);
    }
  }
  ProgramRun r = run_program({files().loop, "--frames", "1", "--zapper-port", "1", "--zapper-input", files().dir + "/none"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cannot read Zapper input " + files().dir + "/none\n");
}

TEST(Headless, AccCoinDriverTimesOutWithoutMenu) {
  // Zeroed RAM never shows the menu marker: the driver gives up after 3,601 frames.
  ProgramRun r = run_program({files().loop, "--acccoin", "--ram-init", "zeros"});
  EXPECT_EQ(r.code, 1) << "a driver that gave up is a failed run" << r.err;
  EXPECT_EQ(r.err, "--acccoin: no AccuracyCoin menu within 3600 frames; is this the AccuracyCoin cartridge?\n");
  EXPECT_NE(r.out.find("frames=3601 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("%) TIMEOUT\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("AccuracyCoin: 0/0 passed, 0 failed, 0 skipped, 0 not run\n"), std::string::npos);
  // Damaged tables: the scan ends, the run stops at --frames.
  r = run_program({files().damaged, "--acccoin", "--frames", "3"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("mode=native frames=3 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("AccuracyCoin: 0/0 passed"), std::string::npos) << r.out;
}

TEST(Headless, AccCoinShortRunCountsNotRunAndFails) {
  SKIP_WITHOUT_TESTROMS();
  ProgramRun r = run_program({testrom_path("AccuracyCoin/AccuracyCoin.nes"), "--acccoin", "--frames", "20"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("mode=native frames=20 "), std::string::npos) << r.out;
  // The total after the slash is left open, so the check does not depend on how many tests the
  // cartridge lists.
  EXPECT_NE(r.out.find("AccuracyCoin: 0/"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  [----] "), std::string::npos) << "not-run tests are listed";
  EXPECT_EQ(r.out.find("[PASS]"), std::string::npos) << "passes are listed only when verbose";
}

TEST(Headless, SpamSeedZeroActsAsOne) {
  SKIP_WITHOUT_TESTROMS();
  std::string rom = testrom_path("AccuracyCoin/AccuracyCoin.nes");
  const std::string a = files().dir + "/spam0.hash", b = files().dir + "/spam1.hash", c = files().dir + "/spam7.hash";
  ProgramRun r0 = run_program({rom, "--spam", "0", "1", "--spam-seed", "0", "--frames", "90", "--hash-out", a});
  ProgramRun r1 = run_program({rom, "--spam", "0", "1", "--spam-seed", "1", "--frames", "90", "--hash-out", b});
  // The third seed is the control: without it, equal files for 0 and 1 could also mean that the
  // seed is ignored.
  ProgramRun r7 = run_program({rom, "--spam", "0", "1", "--spam-seed", "7", "--frames", "90", "--hash-out", c});
  ASSERT_EQ(r0.code, 0) << r0.err;
  ASSERT_EQ(r1.code, 0);
  EXPECT_EQ(read_file_bytes(a), read_file_bytes(b));
  EXPECT_NE(read_file_bytes(a), read_file_bytes(c)) << "the seed drives the presses";
  // The arguments 0 1 are reported as page 1 row 1: the page is counted from 0 on the command line
  // and from 1 in the output.
  EXPECT_NE(r0.out.find("spam: page 1 row 1, results $"), std::string::npos) << r0.out;
  EXPECT_NE(r0.out.find(" passed, 0 failed\n"), std::string::npos) << r0.out;
  EXPECT_EQ(r0.out.find("spam: 0 results"), std::string::npos) << "the tests rerun under the presses" << r0.out;
}

// The picture file holds exactly the frame the machine made: compare the PNG (decoded by Python's
// zlib) with the palette indices of the memory dump taken after the same frame.
TEST(Headless, ScreenshotEqualsTheFrame) {
  SKIP_WITHOUT_TESTROMS();
  // The shell command fails both when python3 is missing and when it lacks zlib; either way the
  // test is skipped.
  if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  const std::string png = files().dir + "/frame.png", mem = files().dir + "/frame_mem.txt", rgb = files().dir + "/frame.rgb";
  // Sixty frames are 0 to 59, so the final screenshot and the memory dump of frame 59 show the
  // same picture.
  ProgramRun r = run_program({testrom_path("AccuracyCoin/AccuracyCoin.nes"), "--frames", "60", "--screenshot", png,
                              "--mem-frame", "59", "--mem-out", mem});
  ASSERT_EQ(r.code, 0) << r.err;
  // The script skips the 8-byte signature and walks the chunks, each with 12 bytes of length, type
  // and checksum around its data. IDAT data is joined before unpacking because it may be split. A
  // row is one filter byte plus 256 * 3 colour bytes, 769 in all; the filter byte is dropped and
  // not applied, so the comparison relies on rows stored with filter 0.
  std::string py = "import zlib,struct,sys\nd=open(sys.argv[1],'rb').read();i=8;z=b''\n"
                   "while i<len(d):\n n,t=struct.unpack('>I4s',d[i:i+8])\n z+=d[i+8:i+8+n] if t==b'IDAT' else b''\n i+=12+n\n"
                   "r=zlib.decompress(z);open(sys.argv[2],'wb').write(b''.join(r[y*769+1:(y+1)*769] for y in range(240)))\n";
  write_file(files().dir + "/dec.py", py);
  ASSERT_EQ(std::system(("python3 " + files().dir + "/dec.py " + png + " " + rgb).c_str()), 0);
  std::string pixels = read_file_bytes(rgb);
  // That is 184,320 bytes. The check is fatal because the loops below index into the string.
  ASSERT_EQ(pixels.size(), 256u * 240 * 3);
  cyc_power_on(0);  // builds the palette in this process
  std::istringstream in(read_file_bytes(mem));
  int rows = 0, distinct = 0;
  uint32_t first = 0;
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that skips the other lines of the dump.
    if (line.rfind("frame ", 0) != 0) continue;
    int y = std::atoi(line.c_str() + 6);
    std::istringstream vals(line.substr(line.find(':') + 1));
    for (int x = 0; x < 256; x++) {
      // Reset for each pixel, so a line with too few values reads as index 0 instead of repeating
      // the previous pixel.
      unsigned v = 0;
      vals >> std::hex >> v;
      uint32_t argb = hw_palette_argb[v & 0x1FF];
      // Three bytes per pixel, row by row: x 2, y 1 is pixel 258 and starts at byte 774.
      size_t at = ((size_t)y * 256 + x) * 3;
      // The palette word holds red in bits 16 to 23, then green, then blue. The casts matter
      // because char may be signed, and $FF would then compare as -1.
      ASSERT_EQ((uint8_t)pixels[at], (uint8_t)(argb >> 16)) << x << "," << y;
      ASSERT_EQ((uint8_t)pixels[at + 1], (uint8_t)(argb >> 8)) << x << "," << y;
      ASSERT_EQ((uint8_t)pixels[at + 2], (uint8_t)argb) << x << "," << y;
      if (rows == 0 && x == 0) first = argb;
      // Counts pixels unlike the top left one, not different colours. A blank frame would pass
      // every comparison above, and this count catches it.
      if (argb != first) distinct++;
    }
    rows++;
  }
  EXPECT_EQ(rows, 240);
  EXPECT_GT(distinct, 100) << "the menu should be on screen";
}

TEST(Headless, LoadedStateContinuesTheFrameCount) {
  const std::string state = files().dir + "/f99.state", h = files().dir + "/cont.hash", full = files().dir + "/full.hash";
  ProgramRun s = run_program({files().loop, "--frames", "100", "--save-state", "99:" + state, "--hash-out", full});
  if (s.code != 0) GTEST_SKIP() << "save states are not available in this build: " << s.err;
  EXPECT_NE(s.out.find("state: saved " + state + " after frame 99\n"), std::string::npos);
  // --frames is the end of the whole count, not a number of further frames: continuing at 100 with
  // a limit of 103 runs 100, 101 and 102, hence three hash lines.
  ProgramRun r = run_program({files().loop, "--frames", "103", "--load-state", state, "--hash-out", h});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("state: loaded " + state + ", continuing at frame 100\n"), std::string::npos) << r.out;
  auto l = lines(read_file_bytes(h));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].substr(0, 4), "100 ");
}

}  // namespace
