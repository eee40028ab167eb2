// The sound benchmark images: the music cartridge (both regions) and the disk-sound disk build, run
// headless through the program with a WAV that never falls silent once they play, and keep every
// channel they stand for busy: the five APU channels of the cartridge (its DMC samples chained by
// their IRQ), the disk system's wave channel with its envelopes, modulator and both waves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fds_disk.h"
#include "hw/hw.h"
#include "run_program.h"
#include "runtime/cyc.h"
#include "testroms.h"

namespace {

struct BenchImage {
  const char *name;
  const char *file;
  const char *region;
  bool disk;
};

const BenchImage IMAGES[] = {
    {"music NTSC", "music_bench.nes", "ntsc", false},
    {"music PAL", "music_bench.nes", "pal", false},
    {"disk sound", "fds_music.fds", "ntsc", true},
};

std::vector<uint8_t> fixture(const char *file) {
  const std::string bytes = read_file_bytes(fds_fixture_path(file));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The samples of a 16-bit mono WAV file; empty when it is not one.
std::vector<int16_t> wav_samples(const std::string &bytes, uint32_t *rate) {
  std::vector<int16_t> out;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE")) return out;
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v |= (uint32_t)(uint8_t)bytes[at + i] << (8 * i);
    return v;
  };
  bool mono16 = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = le(at + 4, 4), body = at + 8;
    if (body + size > bytes.size()) break;
    if (id == "fmt " && size >= 16) {
      mono16 = le(body, 2) == 1 && le(body + 2, 2) == 1 && le(body + 14, 2) == 16;
      *rate = le(body + 4, 4);
    } else if (id == "data" && mono16) {
      out.resize(size / 2);
      std::memcpy(out.data(), bytes.data() + body, out.size() * 2);
      return out;
    }
    at = body + size + (size & 1);
  }
  return out;
}

// Through the program, as a player's headless run makes it: 300 frames into a WAV; from the second
// second on (the disk has booted by then) every twentieth of a second swings well away from silence.
TEST(BenchCarts, EveryImageSoundsAllThroughItsRun) {
  const std::string dir = make_temp_dir("bench_carts");
  for (const BenchImage &b : IMAGES) {
    SCOPED_TRACE(b.name);
    const std::string wav = dir + "/" + b.name + ".wav";
    std::vector<std::string> args = {fds_fixture_path(b.file), "--region", b.region, "--frames", "300",
                                     "--wav-out", wav, "--no-save"};
    if (b.disk) args.insert(args.end(), {"--fds-bios", fds_fixture_path("fds_test_bios.bin")});
    const ProgramRun r = run_program(args, "", 120);
    ASSERT_EQ(r.code, 0) << r.err;
    uint32_t rate = 0;
    const std::vector<int16_t> s = wav_samples(read_file_bytes(wav), &rate);
    ASSERT_EQ(rate, 48000u);
    const double fps = std::string(b.region) == "pal" ? 50.007 : 60.099;
    EXPECT_NEAR((double)s.size(), 300 * rate / fps, rate / 50.0) << "300 frames of samples";
    const size_t window = rate / 20;
    int windows = 0;
    for (size_t at = rate; at + window <= s.size(); at += window, windows++) {
      const auto [lo, hi] = std::minmax_element(s.begin() + (long)at, s.begin() + (long)(at + window));
      EXPECT_GT(*hi - *lo, 2000) << "silent from sample " << at;
    }
    EXPECT_GE(windows, 50);
  }
}

// One frame with sound on, drained as the game window drains it (the channels' levels are only
// worked out for a machine whose sound is heard).
void sounding_frame() {
  cyc_run_frame();
  static int16_t block[4096];
  while (cyc_audio_read(block, 4096) > 0) {
  }
}

// The range and the number of distinct values one level took, frame by frame.
struct Levels {
  std::set<int> seen;
  void add(int v) { seen.insert(v); }
  int distinct() const { return (int)seen.size(); }
  int highest() const { return seen.empty() ? 0 : *seen.rbegin(); }
};

// Frame by frame in the machine: the four length counters never run out and the DMC is never idle
// at a frame's end; every channel's level moves; the DMC's end-of-sample IRQ chains samples about
// two to two and a half times a frame (the sample rates of the region), every one answered.
TEST(BenchCarts, MusicCartridgeKeepsAllFiveChannelsBusy) {
  const std::vector<uint8_t> image = fixture("music_bench.nes");
  ASSERT_FALSE(image.empty());
  struct Region {
    const char *name;
    int region;
    double irqs_low, irqs_high;
  } regions[] = {{"NTSC", 0, 1.9, 2.15}, {"PAL", 1, 2.3, 2.6}};
  for (const Region &g : regions) {
    SCOPED_TRACE(g.name);
    cyc_run_native = 0;
    ASSERT_TRUE(cyc_load_ines(image.data(), image.size()));
    ASSERT_TRUE(cyc_set_region(g.region));
    cyc_power_on(0);
    cyc_run_power_on();
    ASSERT_TRUE(cyc_audio_enable(48000));
    for (int f = 0; f < 30; f++) sounding_frame();
    auto peek16 = [](uint16_t at) {
      uint8_t lo = 0, hi = 0;
      cyc_debug_peek(at, &lo);
      cyc_debug_peek((uint16_t)(at + 1), &hi);
      return lo | hi << 8;
    };
    const int frames0 = peek16(0x00), irqs0 = peek16(0x02);
    EXPECT_GE(frames0, 25) << "NMIs from the start";
    Levels levels[5];
    const int frames = 300;
    int pending = 0;
    for (int f = 0; f < frames; f++) {
      sounding_frame();
      uint8_t lv[5];
      apu_channel_levels(lv);
      for (int ch = 0; ch < 5; ch++) levels[ch].add(lv[ch]);
      const uint8_t status = apu_status_peek(0);
      ASSERT_EQ(status & 0x0F, 0x0F) << "frame " << f << ": a length counter ran out";
      ASSERT_NE(status & 0x90, 0) << "frame " << f << ": the DMC neither plays nor waits for its restart";
      pending += (status & 0x80) != 0;
    }
    EXPECT_LE(pending, frames / 20) << "frames that end with the DMC's IRQ still waiting";
    const char *names[5] = {"pulse 1", "pulse 2", "triangle", "noise", "DMC"};
    for (int ch = 0; ch < 5; ch++) {
      EXPECT_GE(levels[ch].distinct(), 4) << names[ch];
      EXPECT_GT(levels[ch].highest(), 0) << names[ch];
    }
    EXPECT_EQ(peek16(0x00) - frames0, frames) << "an NMI every frame";
    const double per_frame = (double)(peek16(0x02) - irqs0) / frames;
    EXPECT_GE(per_frame, g.irqs_low);
    EXPECT_LE(per_frame, g.irqs_high);
  }
}

// The disk booted from the test BIOS: every frame from the second second on the wave channel plays
// at full master volume; its volume envelope both falls and rises, the modulator's depth takes
// several values, its position moves, and the wave RAM holds two different waves in turn; pulse 2
// and the triangle play beside it.
TEST(BenchCarts, DiskKeepsTheDiskSoundPlaying) {
  const std::vector<uint8_t> image = fixture("fds_music.fds");
  ASSERT_EQ(image.size(), 16u + 65500u) << "a header and one side";
  std::string why;
  ASSERT_TRUE(fds_start(image, nullptr, false, false, &why)) << why;
  ASSERT_TRUE(cyc_audio_enable(48000));
  for (int f = 0; f < 60; f++) sounding_frame();
  Levels gain, depth, level, mod_pos, pulse2, triangle;
  bool fell = false, rose = false;
  std::set<std::string> waves;
  uint8_t state[171], before[171];
  cyc_fds_audio_state(before);
  for (int f = 0; f < 300; f++) {
    sounding_frame();
    uint8_t lv[5];
    apu_channel_levels(lv);
    pulse2.add(lv[1]);
    triangle.add(lv[2]);
    ASSERT_EQ(apu_status_peek(0) & 0x06, 0x06) << "frame " << f << ": pulse 2 or the triangle stopped";
    ASSERT_EQ(cyc_fds_audio_state(state), 171u);
    ASSERT_EQ(state[98], 0) << "master volume full";
    ASSERT_EQ(state[95], 0) << "wave RAM left writable at a frame's end";
    gain.add(state[1]);
    fell |= state[1] < before[1];
    rose |= state[1] > before[1] && state[1] < 32;
    depth.add(state[12]);
    mod_pos.add(state[24]);
    level.add((int)(fds_audio_level() * 1000));
    waves.insert(std::string((const char *)state + 107, 64));
    std::memcpy(before, state, sizeof before);
  }
  EXPECT_TRUE(fell) << "the falling envelope";
  EXPECT_TRUE(rose) << "the rising envelope";
  EXPECT_GE(gain.distinct(), 6);
  EXPECT_GE(depth.distinct(), 3) << "the modulator's depth";
  EXPECT_GE(mod_pos.distinct(), 8) << "the modulator runs";
  EXPECT_GE(level.distinct(), 20) << "the wave channel's output";
  EXPECT_EQ(waves.size(), 2u) << "two waves in turn";
  for (const std::string &w : waves)
    EXPECT_GT(*std::max_element(w.begin(), w.end()) - *std::min_element(w.begin(), w.end()), 40);
  EXPECT_GE(pulse2.distinct(), 3);
  EXPECT_GE(triangle.distinct(), 4);
}

}  // namespace
