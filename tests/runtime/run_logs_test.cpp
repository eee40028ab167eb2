// Headless run logs through the real program: an input script that a probe cartridge reads back from
// its controller ports (seen in the decoded frame log), the frame-log layout and ranges, WAV audio of
// a tone cartridge opened by Python's wave module, the miss log merged across runs, the numbered
// presentation screenshots, and the messages for scripts and logs that cannot be read or written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fds_disk.h"
#include "run_program.h"
#include "runtime/overlay.h"
#include "testroms.h"
#include "window_run.h"

namespace {

// An NROM image whose program is `code` at $8000 and whose NMI handler `nmi` sits at `nmi_at`.
std::string cart(const std::vector<uint8_t> &code, const std::vector<uint8_t> &nmi, uint16_t nmi_at) {
  std::string img = nrom_image(code);
  for (size_t i = 0; i < nmi.size(); i++) img[16 + (nmi_at - 0x8000) + i] = (char)nmi[i];
  img[16 + 0x7FFA] = (char)(nmi_at & 0xFF);
  img[16 + 0x7FFB] = (char)(nmi_at >> 8);
  return img;
}

// Every NMI reads both pads bit by bit into $10 (port 1) and $11 (port 2) and counts in $12.
std::string probe_cart() {
  return cart({0xA9, 0x80, 0x8D, 0x00, 0x20,  // LDA #$80; STA $2000
               0x4C, 0x05, 0x80},             // JMP $8005
              {0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40,  // strobe
               0xA2, 0x08,                                                  // LDX #8
               0xAD, 0x16, 0x40, 0x4A, 0x26, 0x10,                          // port 1 -> $10
               0xAD, 0x17, 0x40, 0x4A, 0x26, 0x11,                          // port 2 -> $11
               0xCA, 0xD0, 0xF1,                                            // DEX; BNE
               0xE6, 0x12, 0x40},                                           // INC $12; RTI
              0x8010);
}

// Silent for 30 frames, then pulse 1 at timer 253 (1789773 / (16 x 254) = 440.397 Hz) until frame
// 90, then silent again.
std::string tone_cart() {
  return cart({0xA9, 0x00, 0x85, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20,  // $20 = 0; NMI on
               0xA5, 0x20, 0xC9, 30, 0xD0, 0xFA,                      // wait for 30 NMIs
               0xA9, 0x01, 0x8D, 0x15, 0x40, 0xA9, 0xBF, 0x8D, 0x00, 0x40,
               0xA9, 0xFD, 0x8D, 0x02, 0x40, 0xA9, 0x00, 0x8D, 0x03, 0x40,
               0xA5, 0x20, 0xC9, 90, 0xD0, 0xFA,  // wait for 90 NMIs
               0xA9, 0x00, 0x8D, 0x15, 0x40,      // pulse off
               0x4C, 0x2E, 0x80},
              {0xE6, 0x20, 0x40},  // INC $20; RTI
              0x8040);
}

// Code in RAM: an RTS at $0300 called for ever.
std::string ram_code_cart() {
  return nrom_image({0xA9, 0x60, 0x8D, 0x00, 0x03,  // LDA #$60; STA $0300
                     0x20, 0x00, 0x03,              // JSR $0300
                     0x4C, 0x05, 0x80});            // JMP $8005
}

uint32_t le32(const std::string &d, size_t at) {
  return (uint32_t)(uint8_t)d[at] | (uint32_t)(uint8_t)d[at + 1] << 8 | (uint32_t)(uint8_t)d[at + 2] << 16 |
         (uint32_t)(uint8_t)d[at + 3] << 24;
}
uint64_t le64(const std::string &d, size_t at) { return le32(d, at) | (uint64_t)le32(d, at + 4) << 32; }

struct FrameRecord {
  int32_t frame;
  uint64_t cycles;
  uint32_t ram_len, ciram_len, wram_len, chr_len, picture_len, fds_len;
  std::string ram, fds;
  size_t size;
};

std::string bytes_of(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

// Decodes a whole frame log; stops the test on a malformed file.
std::vector<FrameRecord> decode_frame_log(const std::string &d) {
  std::vector<FrameRecord> out;
  EXPECT_GE(d.size(), 12u);
  if (d.size() < 12) return out;
  EXPECT_EQ(d.substr(0, 8), "CYCFRAME");
  EXPECT_EQ(le32(d, 8), 2u);
  for (size_t at = 12; at < d.size();) {
    FrameRecord r;
    EXPECT_GE(d.size() - at, 2372u);
    if (d.size() - at < 2372) break;
    r.frame = (int32_t)le32(d, at);
    r.cycles = le64(d, at + 4);
    r.ram_len = le32(d, at + 12);
    r.ciram_len = le32(d, at + 16);
    r.wram_len = le32(d, at + 20);
    r.chr_len = le32(d, at + 24);
    r.picture_len = le32(d, at + 28);
    r.fds_len = le32(d, at + 32);
    r.ram = d.substr(at + 324, 2048);
    r.size = 2372 + (size_t)r.ciram_len + r.wram_len + r.chr_len + r.picture_len + r.fds_len;
    EXPECT_LE(at + r.size, d.size()) << "record of frame " << r.frame << " is cut";
    if (at + r.size <= d.size()) r.fds = d.substr(at + r.size - r.fds_len, r.fds_len);
    out.push_back(r);
    at += r.size;
  }
  return out;
}

struct Dir {
  std::string path;
  explicit Dir(const char *tag) : path(make_temp_dir(tag)) {}
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// ---- Input scripts

TEST(InputScript, ProbeSeesTheScriptedBytesOnTheScriptedFrames) {
  Dir d("run_logs_input");
  ASSERT_TRUE(write_file(d / "probe.nes", probe_cart()));
  ASSERT_TRUE(write_file(d / "in.txt",
                         "# pads, then odd lines\n\n"
                         "  2 A+start\n"
                         "3\t2:a+Start\n"     // the second pad
                         "5 2:b + Select\n"
                         "7 -\n"              // releases the first pad
                         "9 right\tUP turbo\n"  // an unknown name counts for nothing
                         "11 2:\n"            // nothing after the port: released
                         "no frame here\n"
                         "12 DISK_INSERT 1B\n"
                         "13 1:left"));       // no line end on the last line
  ProgramRun r = run_program({d / "probe.nes", "--frames", "15", "--input", d / "in.txt", "--frame-log", d / "f.bin"}, "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("input: 7 steps, 1 disk events from " + d / "in.txt" + "\n"), std::string::npos) << r.out;
  auto records = decode_frame_log(read_file_bytes(d / "f.bin"));
  ASSERT_EQ(records.size(), 15u);
  // The byte each pad holds on frames 1..14 (frame 0 runs before the probe's first read).
  const uint8_t port1[15] = {0, 0, 0x90, 0x90, 0x90, 0x90, 0x90, 0, 0, 0x09, 0x09, 0x09, 0x09, 0x02, 0x02};
  const uint8_t port2[15] = {0, 0, 0, 0x90, 0x90, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0, 0, 0, 0};
  for (int f = 1; f < 15; f++) {
    EXPECT_EQ(records[f].frame, f);
    EXPECT_EQ((uint8_t)records[f].ram[0x10], port1[f]) << "port 1, frame " << f;
    EXPECT_EQ((uint8_t)records[f].ram[0x11], port2[f]) << "port 2, frame " << f;
  }
}

TEST(InputScript, RefusedScriptsRunNothing) {
  Dir d("run_logs_input_bad");
  ASSERT_TRUE(write_file(d / "probe.nes", probe_cart()));
  ASSERT_EQ(mkfifo((d / "pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((d / "folder.txt").c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/zero", (d / "zero.txt").c_str()), 0);
  // One step, and one disk command, more than a script may hold.
  std::string steps, disk;
  for (int i = 0; i <= 1048576; i++) steps += "0 A\n";
  for (int i = 0; i <= 4096; i++) disk += std::to_string(5000 - i) + " DISK_EJECT\n";
  ASSERT_TRUE(write_file(d / "steps.txt", steps));
  ASSERT_TRUE(write_file(d / "disk.txt", disk));
  const struct {
    const char *name, *text, *err;  // text null: the file is made above (or missing)
  } cases[] = {
      {"missing.txt", nullptr, "cannot read @\n"},
      {"pipe.txt", nullptr, "cannot read @\n"},
      {"folder.txt", nullptr, "cannot read @\n"},
      {"zero.txt", nullptr, "cannot read @\n"},
      {"steps.txt", nullptr, "@: more than 1048576 steps\n"},
      {"disk.txt", nullptr, "@: more than 4096 disk events\n"},
      {"select.txt", "1 A\n400 DISK_SELECT\n", "@: bad disk command: DISK_SELECT\n"},
      {"word.txt", "5 DISK_SPIN 1A\n", "@: bad disk command: DISK_SPIN 1A\n"},
      {"side.txt", "5 DISK_INSERT 9Z\r\n", "@: bad disk command: DISK_INSERT 9Z\n"},
      {"action.txt", "5 DISK_ACTION 1A\n", "@: bad disk command: DISK_ACTION 1A\n"},
  };
  for (const auto &c : cases) {
    const std::string path = d / c.name;
    if (c.text) {
      ASSERT_TRUE(write_file(path, c.text));
    }
    ProgramRun r = run_program({d / "probe.nes", "--frames", "2", "--input", path}, "", 60);
    ASSERT_FALSE(r.timed_out) << c.name;
    EXPECT_EQ(r.code, 2) << c.name;
    std::string want = c.err;
    want.replace(want.find('@'), 1, path);
    EXPECT_EQ(r.err, want) << c.name;
    EXPECT_EQ(r.out.find("mode="), std::string::npos) << c.name << ": nothing may run";
  }
}

// ---- Frame log

TEST(FrameLog, LayoutRangesAndObservationLine) {
  Dir d("run_logs_frame");
  ASSERT_TRUE(write_file(d / "probe.nes", probe_cart()));
  ProgramRun r = run_program({d / "probe.nes", "--frames", "8", "--frame-log", d / "all.bin"}, "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  auto all = decode_frame_log(read_file_bytes(d / "all.bin"));
  ASSERT_EQ(all.size(), 8u);
  for (size_t i = 0; i < all.size(); i++) {
    const FrameRecord &f = all[i];
    EXPECT_EQ(f.frame, (int32_t)i);
    EXPECT_EQ(f.ram_len, 2048u);
    EXPECT_EQ(f.ciram_len, 2048u);
    EXPECT_EQ(f.wram_len, 0u) << "no work RAM";
    EXPECT_EQ(f.chr_len, 0u) << "CHR ROM, no CHR RAM";
    EXPECT_EQ(f.picture_len, 122880u);
    EXPECT_EQ(f.fds_len, 0u) << "no disk sound block for a cartridge";
    EXPECT_EQ(f.size, 2372u + 2048 + 122880);
    if (i) {
      EXPECT_GT(f.cycles, all[i - 1].cycles);
    }
    EXPECT_EQ((uint8_t)f.ram[0x12], (uint8_t)(all[0].ram[0x12] + i)) << "one NMI a frame";
  }

  r = run_program({d / "probe.nes", "--frames", "8", "--frame-log", d / "some.bin", "--frame-log-frames", "2:4"}, "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  auto some = decode_frame_log(read_file_bytes(d / "some.bin"));
  ASSERT_EQ(some.size(), 3u);
  for (size_t i = 0; i < some.size(); i++) {
    EXPECT_EQ(some[i].frame, (int32_t)(2 + i));
    EXPECT_EQ(some[i].cycles, all[2 + i].cycles) << "the same machine at the same point";
  }

  // Taken when the PPU reaches line 240: inside the same frame, before its end.
  r = run_program({d / "probe.nes", "--frames", "8", "--frame-log", d / "mesen.bin", "--frame-log-at", "mesen",
                   "--frame-log-frames", "1:6"},
                  "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  auto at240 = decode_frame_log(read_file_bytes(d / "mesen.bin"));
  ASSERT_EQ(at240.size(), 6u);
  for (size_t i = 0; i < at240.size(); i++) {
    const int32_t n = (int32_t)(1 + i);
    EXPECT_EQ(at240[i].frame, n);
    EXPECT_LT(at240[i].cycles, all[n].cycles);
    EXPECT_GT(at240[i].cycles, all[n - 1].cycles);
  }

  ASSERT_EQ(mkdir((d / "folder.bin").c_str(), 0700), 0);
  for (const std::string &bad : {d / "folder.bin", d / "none/f.bin"}) {
    r = run_program({d / "probe.nes", "--frames", "2", "--frame-log", bad}, "", 60);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "cannot write " + bad + "\n");
  }
}

// The disk-sound block of a disk program's records follows the picture and the sound registers: the
// sound disk sets gain 32 with the envelope off, pitch $200, a half-low half-high wave, and writes
// the modulator table (two entries per write) while the modulator is off.
TEST(FrameLog, DiskProgramsCarryTheDiskSoundBlock) {
  Dir d("run_logs_frame_fds");
  ASSERT_EQ(fds_fixture("fds_test_bios.bin").size(), 8192u) << "test BIOS fixture missing";
  ASSERT_TRUE(write_file(d / "sound.fds", bytes_of(fds_image(fds_sound_sides(), FdsForm::FWNES))));
  ProgramRun r = run_program({d / "sound.fds", "--fds-bios", fds_fixture_path("fds_test_bios.bin"), "--frames", "120",
                              "--frame-log", d / "f.bin"},
                             "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  auto records = decode_frame_log(read_file_bytes(d / "f.bin"));
  ASSERT_EQ(records.size(), 120u);
  for (size_t i = 0; i < records.size(); i++) {
    ASSERT_EQ(records[i].frame, (int32_t)i) << "each record is as long as its lengths say";
    ASSERT_EQ(records[i].fds_len, 171u);
    ASSERT_EQ(records[i].fds.size(), 171u);
  }
  auto u8 = [](const std::string &b, size_t at) { return (unsigned)(uint8_t)b[at]; };
  const std::string &first = records[0].fds, &last = records.back().fds;
  EXPECT_EQ(u8(first, 1), 0u) << "power-on: no gain yet";
  EXPECT_EQ(u8(first, 10), 0xE8u) << "power-on envelope speed";
  EXPECT_EQ(u8(last, 0), 0x20u) << "vol speed";
  EXPECT_EQ(u8(last, 1), 32u) << "vol gain";
  EXPECT_EQ(u8(last, 2), 1u) << "envelope off";
  EXPECT_EQ(u8(last, 4) | u8(last, 5) << 8, 0x200u) << "wave pitch";
  EXPECT_EQ(u8(last, 10), 0xE8u);
  EXPECT_EQ(u8(last, 21), 0xE8u) << "the envelope speed again";
  EXPECT_EQ(u8(last, 23), 1u) << "modulator off";
  for (int i = 0; i < 64; i++) EXPECT_EQ(u8(last, 27 + i), (unsigned)((i / 2) & 7)) << "mod table " << i;
  EXPECT_EQ(u8(last, 95), 0u) << "wave RAM locked again";
  EXPECT_EQ(u8(last, 98), 0u) << "master volume";
  for (int i = 0; i < 64; i++) EXPECT_EQ(u8(last, 107 + i), i < 32 ? 0u : 0x3Fu) << "wave " << i;
  EXPECT_EQ(le32(last, 101), 0u);
  // The wave runs: its position is not the same in every late record.
  bool moved = false;
  for (size_t i = 100; i < records.size(); i++) moved |= records[i].fds[105] != records[99].fds[105];
  EXPECT_TRUE(moved);
  EXPECT_LE(u8(last, 106), 63u) << "output level";
}

// ---- WAV

TEST(WavOut, ToneAndSilenceAsPythonReadsThem) {
  if (std::system("python3 -c 'import wave' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  Dir d("run_logs_wav");
  ASSERT_TRUE(write_file(d / "tone.nes", tone_cart()));
  ProgramRun r = run_program({d / "tone.nes", "--frames", "150", "--wav-out", d / "t.wav"}, "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("audio: 48000 Hz, "), std::string::npos) << r.out;
  // Rising crossings of the mean, interpolated: the tone's frequency over frames 35-85.
  const std::string py =
      "import wave,struct,sys\n"
      "w=wave.open(sys.argv[1],'rb')\n"
      "n=w.getnframes();d=w.readframes(n);s=struct.unpack('<%dh'%n,d)\n"
      "fs=48000/60.0988\n"
      "def seg(a,b): return s[int(a*fs):int(b*fs)]\n"
      "x=seg(35,85);m=sum(x)/len(x);c=[]\n"
      "for i in range(1,len(x)):\n"
      "  if x[i-1]<m<=x[i]: c.append(i-1+(m-x[i-1])/(x[i]-x[i-1]))\n"
      "f=(len(c)-1)*48000/(c[-1]-c[0])\n"
      "q=lambda v: max(v)-min(v)\n"
      "print(w.getnchannels(),w.getsampwidth(),w.getframerate(),n,'%.3f'%f,q(seg(2,28)),q(x),q(seg(100,148)))\n";
  ASSERT_TRUE(write_file(d / "wav.py", py));
  std::string cmd = "python3 " + d / "wav.py" + " " + d / "t.wav" + " > " + d / "wav.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  int channels = 0, width = 0, rate = 0, frames = 0, quiet1 = -1, loud = 0, quiet2 = -1;
  double freq = 0;
  ASSERT_EQ(std::sscanf(read_file_bytes(d / "wav.txt").c_str(), "%d %d %d %d %lf %d %d %d", &channels, &width, &rate,
                        &frames, &freq, &quiet1, &loud, &quiet2),
            8);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(rate, 48000);
  EXPECT_NEAR(frames, 150 * 48000 / 60.0988, 1600) << "about one frame's worth of samples per frame";
  EXPECT_NEAR(freq, 1789773.0 / (16 * 254), 1.0);
  EXPECT_GT(loud, 1000);
  EXPECT_LE(quiet1, 16) << "silent before the tone";
  EXPECT_LE(quiet2, 16) << "silent after it";
  // The header says exactly what follows it.
  std::string wav = read_file_bytes(d / "t.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(le32(wav, 40), wav.size() - 44);
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);

  ASSERT_EQ(mkfifo((d / "pipe.wav").c_str(), 0600), 0);
  for (const std::string &bad : {d / "pipe.wav", d / "none/t.wav"}) {
    r = run_program({d / "tone.nes", "--frames", "2", "--wav-out", bad}, "", 60);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "cannot write " + bad + "\n");
  }
}

// ---- Miss log

unsigned miss_count(const std::string &log, const std::string &key) {
  size_t at = log.find("\n" + key + " ");
  return at == std::string::npos ? 0 : (unsigned)std::strtoul(log.c_str() + at + key.size() + 2, nullptr, 10);
}

TEST(MissLog, MergedAcrossRunsAndReplacedWhole) {
  Dir d("run_logs_miss");
  ASSERT_TRUE(write_file(d / "ram.nes", ram_code_cart()));
  const std::string log = d / "miss.txt";
  // Earlier lines in the three forms: 4 KB bank, 8 KB bank, address only (the bank mapped now).
  ASSERT_TRUE(write_file(log, "# old\n4k:00:8000 3\n0:8002 4\n8005 5\n8008\n4k:09:8000 7\nFFFF:8000 1\n"));
  ProgramRun r = run_program({d / "ram.nes", "--frames", "2", "--miss-log", log}, "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("miss-log: 4 ROM addresses started an instruction on the interpreter this run -> " + log + "\n"),
            std::string::npos)
      << r.out;
  const std::string first = read_file_bytes(log);
  EXPECT_EQ(first.rfind("# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
                        "# Written by cyc_interp --miss-log (merged across runs).\n4k:00:8000 4\n4k:00:8002 5\n",
                        0),
            0u)
      << first;
  const unsigned loop = miss_count(first, "4k:00:8005");
  EXPECT_GT(loop, 100u);
  const unsigned calls = loop - 5;  // the JSR's starts this run; the JMP and the RTS start as often, or once less
  EXPECT_GE(miss_count(first, "4k:00:8008"), calls) << "a line without a count counts once";
  EXPECT_LE(miss_count(first, "4k:00:8008"), calls + 1);
  EXPECT_EQ(first.find("4k:09:"), std::string::npos) << "a bank the cartridge does not have is dropped";
  EXPECT_NE(first.find("#\n# 1 RAM addresses also started an instruction this run (not seedable).\n"), std::string::npos)
      << first;
  const size_t ram_line = first.find("\n# 0300 ");
  ASSERT_NE(ram_line, std::string::npos) << first;
  unsigned rts = 0, opcodes = 0;
  ASSERT_EQ(std::sscanf(first.c_str() + ram_line, "\n# 0300 %u %u", &rts, &opcodes), 2);
  EXPECT_GE(rts + 1, calls);
  EXPECT_LE(rts, calls);
  EXPECT_EQ(opcodes, 1u);
  EXPECT_NE(first.find("# 1 addresses with one opcode, 0 with several\n"), std::string::npos);

  // The same run merged again doubles this run's counts.
  r = run_program({d / "ram.nes", "--frames", "2", "--miss-log", log}, "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string second = read_file_bytes(log);
  EXPECT_EQ(miss_count(second, "4k:00:8005"), 2 * loop - 5);
  EXPECT_EQ(miss_count(second, "4k:00:8000"), 5u);

  // A log that cannot be written: no success line, exit 2, the history kept.
  r = run_program({d / "ram.nes", "--frames", "2", "--miss-log", d / "none/miss.txt"}, "", 60);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cannot write " + d / "none/miss.txt\n");
  EXPECT_EQ(r.out.find("miss-log:"), std::string::npos);
  // No file may grow at all (as on a full disk); the message leaves through a pipe.
  std::string cmd = "(trap '' XFSZ; ulimit -f 0; exec '" + std::string(CYC_PROGRAM) + "' '" + d / "ram.nes" +
                    "' --frames 2 --miss-log '" + log + "' 2>&1 >/dev/null) | cat >'" + d / "err.txt" + "'";
  std::system(cmd.c_str());
  EXPECT_EQ(read_file_bytes(d / "err.txt"), "cannot write " + log + "\n");
  EXPECT_EQ(read_file_bytes(log), second) << "a failed write leaves the earlier log whole";

  // A log in the way that cannot be read is not replaced.
  ASSERT_EQ(mkfifo((d / "pipe.txt").c_str(), 0600), 0);
  r = run_program({d / "ram.nes", "--frames", "2", "--miss-log", d / "pipe.txt"}, "", 60);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cannot read " + d / "pipe.txt\n");
}

// ---- Presentation screenshots

TEST(PresentOut, NumberedNamesAndTheFinalPicture) {
  Dir d("run_logs_present");
  ASSERT_TRUE(write_file(d / "probe.nes", probe_cart()));
  ASSERT_EQ(mkdir((d / "shots").c_str(), 0700), 0);
  ProgramRun r = run_program({d / "probe.nes", "--frames", "25", "--present-out", d / "shots/run.png", "--present-every",
                              "10", "--screenshot", d / "last.png"},
                             "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char *name : {"run_00000.png", "run_00010.png", "run_00020.png", "run.png"})
    EXPECT_EQ(read_file_bytes(d / "shots/" + name).substr(1, 3), "PNG") << name;
  EXPECT_NE(access((d / "shots/run_00024.png").c_str(), F_OK), 0);
  EXPECT_EQ(read_file_bytes(d / "shots/run.png"), read_file_bytes(d / "last.png"))
      << "the stock presentation is the frame itself";
  EXPECT_NE(r.out.find("present: width 256 (stock), 0 composed, 0 pillarboxed, 3 native\n"), std::string::npos) << r.out;

  r = run_program({d / "probe.nes", "--frames", "1", "--present-out", d / "shots/plain", "--present-every", "1"}, "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file_bytes(d / "shots/plain_00000.png").substr(1, 3), "PNG");
  EXPECT_EQ(read_file_bytes(d / "shots/plain").substr(1, 3), "PNG") << "the final picture keeps the path as given";

  r = run_program({d / "probe.nes", "--frames", "1", "--headless", "--present-out", d / "shots"}, "", 60);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cannot write " + d / "shots\n");
}

// A disk program's presentation captures carry the disk toast from the press for its 3,000 ms (the
// capture of frame N is taken at (N + 1) x 1000 / 60.0988 ms); the game picture itself stays clean.
TEST(PresentOut, DiskToastIsBurntIntoTheCapturesWhileItShows) {
  Dir d("run_logs_present_fds");
  ASSERT_EQ(fds_fixture("fds_test_bios.bin").size(), 8192u) << "test BIOS fixture missing";
  ASSERT_TRUE(write_file(d / "swap.fds", bytes_of(fds_image(fds_swapper_sides(), FdsForm::FWNES))));
  ProgramRun r = run_program({d / "swap.fds", "--fds-bios", fds_fixture_path("fds_test_bios.bin"), "--frames", "300",
                              "--fds-event", "100:action", "--present-out", d / "p.png", "--present-every", "10",
                              "--screenshot", d / "s.png", "--shot-every", "10"},
                             "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.out.find("[cyc disk] f=100 disk action: peek"), std::string::npos) << r.out;

  // The toast of side A in a two-side drive without a disk save: "DISK 1 SIDE A", "MOTOR ...",
  // "SAVE: SAVING OFF", "DISK AGAIN: DISK 1 SIDE B" (the longest, 25 characters): a panel 107 wide
  // from x 74, rows 6..42, text from x 78.
  const int x0 = 74, right = 181, last_row = 42, tx = 78;
  auto dark = [](uint32_t p) {
    return ((27 * (p >> 16 & 0xFF) + 5472) / 255) << 16 | ((27 * (p >> 8 & 0xFF) + 5472) / 255) << 8 |
           (27 * (p & 0xFF) + 7296) / 255;
  };
  const uint32_t accent = CYC_OVERLAY_ACCENT & 0xFFFFFF, body = CYC_OVERLAY_BODY & 0xFFFFFF;
  for (int n = 0; n < 300; n += 10) {
    char name[32];
    std::snprintf(name, sizeof name, "_%05d.png", n);
    int pw = 0, ph = 0, sw = 0, sh = 0;
    std::vector<uint32_t> p, s;
    // The names built piece by piece: GCC 12 warns falsely (-Wrestrict) on "p" + std::string.
    std::string pname = "p", sname = "s";
    pname += name;
    sname += name;
    ASSERT_TRUE(read_png_rgb(d / pname, &pw, &ph, &p)) << name;
    ASSERT_TRUE(read_png_rgb(d / sname, &sw, &sh, &s)) << name;
    ASSERT_EQ(pw, 256);
    ASSERT_EQ(ph, 240);
    auto at = [](const std::vector<uint32_t> &v, int x, int y) { return v[(size_t)y * 256 + x]; };
    if (n < 100 || n >= 280) {
      EXPECT_EQ(p, s) << "no toast in the capture of frame " << n;
      continue;
    }
    SCOPED_TRACE(name);
    int changed = 0;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 256; x++) {
        const bool inside = x >= x0 && x < right && y >= 6 && y <= last_row;
        if (!inside) changed += at(p, x, y) != at(s, x, y);
      }
    EXPECT_EQ(changed, 0) << "only the panel changes";
    for (int x = x0; x < right; x++) {
      EXPECT_EQ(at(p, x, 6), accent) << "top line at x " << x;
      EXPECT_EQ(at(p, x, last_row), accent) << "bottom line at x " << x;
    }
    EXPECT_EQ(at(p, x0, 7), dark(at(s, x0, 7))) << "the panel darkens what lies under it";
    EXPECT_EQ(at(p, right - 1, 41), dark(at(s, right - 1, 41)));
    // "D" of the title (rows 6 5 5 5 6) in the accent colour, "M" of the body (5 7 7 5 5) in white.
    EXPECT_EQ(at(p, tx, 10), accent);
    EXPECT_EQ(at(p, tx + 1, 10), accent);
    EXPECT_EQ(at(p, tx + 2, 10), dark(at(s, tx + 2, 10)));
    EXPECT_EQ(at(p, tx, 18), body);
    EXPECT_EQ(at(p, tx + 1, 18), dark(at(s, tx + 1, 18)));
    EXPECT_EQ(at(p, tx + 1, 19), body);
  }
}

}  // namespace
