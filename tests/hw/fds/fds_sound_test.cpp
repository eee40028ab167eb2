// Disk-system sound: envelopes, modulator, wave, the profiles' differences and events at register
// level; then a disk program's note measured on the machine's audio samples (pitch, level, the
// modulator's spread) and the samples' bytes, which must be the same on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/crc32.h"
#include "fds_disk.h"
#include "runtime/cyc.h"

namespace {

void start(int profile) {
  CycFdsOptions o{};
  o.profile = profile;
  std::string why;
  ASSERT_TRUE(fds_load(std::vector<uint8_t>(8192, 0xEA), fds_image(fds_sound_sides(), FdsForm::FWNES), &o, &why));
  cyc_power_on(0);
}

void clocks(int n) {
  for (int i = 0; i < n; i++) fds_audio_clock();
}

void square_wave() {
  fds_audio_write(0x4089, 0x80);
  for (int i = 0; i < 64; i++) fds_audio_write((uint16_t)(0x4040 + i), i < 32 ? 0 : 63);
  fds_audio_write(0x4089, 0x00);
}

const HwFdsBlock &S() { return hw_cart.fds; }

TEST(FdsSound, EnvelopeStepsWithTheMasterSpeedOnly) {
  start(0);
  fds_audio_write(0x4080, 0x80 | 20);
  EXPECT_EQ(S().vol_gain, 20);
  fds_audio_write(0x408A, 0);
  fds_audio_write(0x4080, 0x40 | 5);  // envelope on, up, speed 5
  clocks(100000);
  EXPECT_EQ(S().vol_gain, 20);
  fds_audio_write(0x408A, 0xE8);
  fds_audio_write(0x4080, 0x40 | 5);
  clocks(6 * 232 * 8 - 1);
  EXPECT_EQ(S().vol_gain, 20);
  const uint64_t env = cyc_ring_kind_total(RING_FDS_ENV);
  clocks(1);
  EXPECT_EQ(S().vol_gain, 21);
  EXPECT_EQ(cyc_ring_kind_total(RING_FDS_ENV), env + 1);
  // $4083 bit 6 stops both envelopes.
  fds_audio_write(0x4083, 0x40);
  clocks(100000);
  EXPECT_EQ(S().vol_gain, 21);
}

TEST(FdsSound, DirectGainUpTo63AndLevelCappedAt32) {
  start(0);
  square_wave();
  fds_audio_write(0x4080, 0xBF);
  EXPECT_EQ(S().vol_gain, 63);
  fds_audio_write(0x4082, 0x00);
  fds_audio_write(0x4083, 0x00);  // pitch 0: the wave stands at position 0 (sample 0)
  clocks(1);
  EXPECT_EQ(S().out, 0);
  fds_audio_write(0x4089, 0x80);
  fds_audio_write(0x4040, 63);
  fds_audio_write(0x4089, 0x00);
  clocks(1);
  EXPECT_EQ(S().out, 32 * 36 * 63 / 1152);
  EXPECT_NEAR(fds_audio_level(), 63 * 0.004, 1e-12);
  fds_audio_write(0x4089, 0x03);  // master volume 3
  clocks(1);
  EXPECT_EQ(S().out, 32 * 14 * 63 / 1152);
  uint8_t v = 0xC0;
  ASSERT_TRUE(fds_audio_read(0x4090, &v));
  EXPECT_EQ(v, 0xC0 | 63);
}

TEST(FdsSound, ModulatorOutputAndResetEntry) {
  start(0);
  fds_audio_write(0x4082, 0x00);
  fds_audio_write(0x4083, 0x02);  // pitch $200
  fds_audio_write(0x4084, 0x88);  // gain 8
  fds_audio_write(0x4085, 5);
  EXPECT_EQ(S().mod_out, 32);  // (5 * 8 >> 4) + 2 = 4; 4 * 512 >> 6
  fds_audio_write(0x4085, 0x40 | 0x3B);  // -5
  EXPECT_EQ(S().mod_counter, -5);
  fds_audio_write(0x4087, 0x80);  // table writable
  for (int i = 0; i < 32; i++) fds_audio_write(0x4088, 4);
  fds_audio_write(0x4086, 0xFF);
  fds_audio_write(0x4087, 0x0F);  // running at $FFF
  const uint32_t pos = S().mod_pos;
  clocks(20);
  EXPECT_NE(S().mod_pos, pos);
  EXPECT_EQ(S().mod_counter, 0);
  EXPECT_EQ(S().mod_out, 0);
  // Steps of +4 wrap the counter into -64..63.
  fds_audio_write(0x4087, 0x80);
  for (int i = 0; i < 32; i++) fds_audio_write(0x4088, 3);
  fds_audio_write(0x4085, 62);
  fds_audio_write(0x4087, 0x0F);
  for (int i = 0; i < 100 && S().mod_counter >= 0; i++) clocks(1);
  EXPECT_LT(S().mod_counter, 0);
  EXPECT_GE(S().mod_counter, -64);
}

TEST(FdsSound, HaltAndWaveWriteByProfile) {
  for (int profile : {0, 1}) {
    start(profile);
    square_wave();
    fds_audio_write(0x4080, 0xA0);
    fds_audio_write(0x4082, 0xFF);
    fds_audio_write(0x4083, 0x0F);  // fast pitch
    clocks(40000);
    while (S().wave_pos < 40) clocks(1);
    fds_audio_write(0x4083, 0x8F);  // halt
    clocks(3);
    if (profile == 0) {
      EXPECT_EQ(S().wave_pos, 0);
      EXPECT_EQ(S().out, 0);  // sample 0 every cycle
    } else {
      EXPECT_EQ(S().wave_pos, 0);  // reset by the write, then held
      fds_audio_write(0x4089, 0x80);
      fds_audio_write(0x4040, 63);
      fds_audio_write(0x4089, 0x00);
      clocks(2);
      EXPECT_EQ(S().out, 63);  // keeps the sample it points at
    }
    fds_audio_write(0x4083, 0x0F);
    fds_audio_write(0x4089, 0x80);  // wave RAM writable
    const uint8_t held = S().out, before = S().wave_pos;
    clocks(5000);
    if (profile == 0) {
      EXPECT_EQ(S().wave_pos, before) << "mesen: the wave stops";
    } else {
      EXPECT_NE(S().wave_pos, before) << "mesen2: the wave runs on";
      EXPECT_EQ(S().out, held) << "mesen2: the output holds";
    }
  }
}

TEST(FdsSound, WaveReadsAndFrameEvents) {
  start(0);
  square_wave();
  fds_audio_write(0x4080, 0xA0);
  uint8_t v = 0;
  fds_audio_write(0x4089, 0x80);
  ASSERT_TRUE(fds_audio_read(0x4060, &v));
  EXPECT_EQ(v, 63);
  fds_audio_write(0x4089, 0x00);
  ASSERT_TRUE(fds_audio_read(0x4060, &v));
  EXPECT_EQ(v, S().wave[S().wave_pos]);  // the current sample whatever the address
  EXPECT_FALSE(fds_audio_read(0x4091, &v));
  const uint64_t before = cyc_ring_kind_total(RING_FDS_AUDIO);
  clocks(1000);
  fds_audio_frame_end();
  EXPECT_EQ(cyc_ring_kind_total(RING_FDS_AUDIO), before) << "nothing stepped";
  fds_audio_write(0x4082, 0x00);
  fds_audio_write(0x4083, 0x04);
  clocks(1000);
  fds_audio_frame_end();
  EXPECT_EQ(cyc_ring_kind_total(RING_FDS_AUDIO), before + 1);
  uint8_t state[171];
  ASSERT_EQ(cyc_fds_audio_state(state), 171u);
  EXPECT_EQ(state[1], 32);
  EXPECT_EQ(state[10], 0xE8);
  EXPECT_EQ(state[21], 0xE8);
  EXPECT_EQ(state[4] | state[5] << 8, 0x400);
  EXPECT_EQ(state[105], S().wave_pos);
  EXPECT_EQ(state[107 + 40], 63);
}

// ---- The sound program on the test BIOS

struct Note {
  std::vector<int16_t> samples;
  double hz = 0, peak_to_peak = 0, period_spread = 0;
  double edge = 0;  // median rise across a rising edge (the console's high-pass keeps edges whole)
};

// A ramp at the highest pitch, set between frames once the program's note plays: the output byte
// moves on every wave step (every 16 cycles), more often than the keyed notes hold between runs.
void fast_ramp() {
  fds_audio_write(0x4089, 0x80);
  for (int i = 0; i < 64; i++) fds_audio_write((uint16_t)(0x4040 + i), (uint8_t)i);
  fds_audio_write(0x4089, 0x00);
  fds_audio_write(0x4082, 0xFF);
  fds_audio_write(0x4083, 0x0F);
}

// The APU's noise at its shortest period beside the disk's sound: counted in bulk where the sums
// are exact, so a keyed level's run takes the spans.
void fast_noise() {
  apu_write(0x4015, 0x08);
  apu_write(0x400C, 0x3A);
  apu_write(0x400E, 0x00);
  apu_write(0x400F, 0x08);
}

Note play(int profile, bool modulated, bool fast = false, bool noise = false) {
  std::vector<FdsTestSide> sides = fds_sound_sides();
  if (modulated) {
    sides[0].boot_code = 2;
    sides[0].files.push_back({2, "MODON", 0x7000, 0, {1}});
  }
  CycFdsOptions o{};
  o.profile = profile;
  Note n;
  std::string why;
  if (!fds_start(fds_image(sides, FdsForm::FWNES), &o, false, false, &why)) return n;
  cyc_audio_enable(48000);
  int16_t buf[4096];
  for (int f = 0; f < 150; f++) {
    if (fast && f == 70) fast_ramp();
    if (noise && f == 65) fast_noise();
    cyc_run_frame();
    int32_t got;
    while ((got = cyc_audio_read(buf, 4096)) > 0) {
      if (f >= 60) n.samples.insert(n.samples.end(), buf, buf + got);
    }
  }
  cyc_audio_enable(0);
  if (n.samples.empty()) return n;
  double mean = 0;
  for (int16_t s : n.samples) mean += s;
  mean /= (double)n.samples.size();
  std::vector<size_t> rises;
  for (size_t i = 1; i < n.samples.size(); i++)
    if (n.samples[i - 1] < mean && n.samples[i] >= mean) rises.push_back(i);
  if (rises.size() > 2) {
    n.hz = (double)(rises.size() - 1) * 48000.0 / (double)(rises.back() - rises.front());
    size_t lo = SIZE_MAX, hi = 0;
    for (size_t i = 1; i < rises.size(); i++) {
      lo = std::min(lo, rises[i] - rises[i - 1]);
      hi = std::max(hi, rises[i] - rises[i - 1]);
    }
    n.period_spread = (double)(hi - lo);
    std::vector<int> jumps;
    for (size_t r : rises)
      if (r >= 2 && r + 1 < n.samples.size()) jumps.push_back(n.samples[r + 1] - n.samples[r - 2]);
    std::nth_element(jumps.begin(), jumps.begin() + jumps.size() / 2, jumps.end());
    n.edge = jumps[jumps.size() / 2];
  }
  auto [mn, mx] = std::minmax_element(n.samples.begin(), n.samples.end());
  n.peak_to_peak = (double)*mx - (double)*mn;
  return n;
}

TEST(FdsSound, DiskProgramNoteHasItsPitchAndLevel) {
  const double hz = 1789772.6666666667 * 0x200 / (65536.0 * 64.0);  // 218.5 Hz
  Note mesen = play(0, false), hardware = play(2, false);
  ASSERT_FALSE(mesen.samples.empty());
  EXPECT_NEAR(mesen.hz, hz, hz * 0.01);
  EXPECT_NEAR(hardware.hz, hz, hz * 0.01);
  EXPECT_LE(mesen.period_spread, 2.0);
  // Full-scale square: a step of 63 * 0.004 of the mixer's range (x 30000).
  EXPECT_GT(mesen.edge, 0.9 * 63 * 0.004 * 30000);
  EXPECT_LT(mesen.edge, 1.05 * 63 * 0.004 * 30000);
  const double ratio = hardware.peak_to_peak / mesen.peak_to_peak;
  EXPECT_GT(ratio, 1.25);  // 0.00567 against 0.004 per step, edges softened by the 2 kHz filter
  EXPECT_LT(ratio, 1.45);
  Note again = play(2, false);
  EXPECT_EQ(again.samples, hardware.samples);
}

TEST(FdsSound, ModulatorSpreadsThePitch) {
  Note plain = play(1, false), mod = play(1, true);
  ASSERT_FALSE(mod.samples.empty());
  EXPECT_GT(mod.period_spread, plain.period_spread + 10);
  EXPECT_GT(cyc_ring_kind_total(RING_FDS_AUDIO), 0u);
}

// The samples' bytes as this build makes them on every machine (integer sound unit, output filter
// without floating-point contraction).
TEST(FdsSound, SamplesAreTheSameBytesOnEveryMachine) {
  const struct {
    int profile;
    bool modulated;
    uint32_t crc;
  } cases[] = {{0, false, 0xDD530E0D}, {2, false, 0xD162246A}, {2, true, 0xDCE5C134}};
  for (const auto &c : cases) {
    Note n = play(c.profile, c.modulated);
    ASSERT_FALSE(n.samples.empty());
    const uint32_t crc = cyc_crc32(0, n.samples.data(), n.samples.size() * sizeof(int16_t));
    EXPECT_EQ(n.samples.size(), 71882u);
    EXPECT_EQ(crc, c.crc) << "profile " << c.profile << " modulated " << c.modulated;
  }
}

// The keyed road (the APU owes its steps and notes the output byte) against the per-cycle road:
// the same sample bytes for the profiles whose level is the byte's, and the road taken only where
// it is let be; the hardware profile's filter keeps every profile on the per-cycle road. The fast
// ramp fills the notes before the owed steps run. The owed steps go from one change to the next
// (the key's changes among them), or in spans beside a noise counted in bulk.
TEST(FdsSound, KeyedLevelGivesThePerCycleSamples) {
  const struct {
    int profile;
    bool modulated, fast, noise;
    bool keyed;
  } cases[] = {{0, false, false, false, true}, {0, true, false, false, true}, {1, true, false, false, true},
               {0, false, true, false, true},  {1, true, true, false, true},  {0, true, false, true, true},
               {2, false, false, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "profile " << c.profile << " modulated " << c.modulated << " fast " << c.fast
                                    << " noise " << c.noise);
    hw_road_keep_off(HW_ROAD_SOUND_EVENTS, true);
    const uint64_t off_before = hw_road_counts.keyed_sound_runs;
    const Note per_cycle = play(c.profile, c.modulated, c.fast, c.noise);
    const uint64_t off_runs = hw_road_counts.keyed_sound_runs - off_before;
    hw_road_keep_off(HW_ROAD_SOUND_EVENTS, false);
    const uint64_t on_before = hw_road_counts.keyed_sound_runs, events_before = hw_road_counts.sound_event_runs;
    const Note keyed = play(c.profile, c.modulated, c.fast, c.noise);
    const uint64_t on_runs = hw_road_counts.keyed_sound_runs - on_before;
    const uint64_t by_events = hw_road_counts.sound_event_runs - events_before;
    ASSERT_FALSE(per_cycle.samples.empty());
    EXPECT_EQ(keyed.samples, per_cycle.samples);
    EXPECT_EQ(off_runs, 0u);
    if (c.keyed) {
      EXPECT_GT(on_runs, 100u);
      EXPECT_GT(by_events, 100u) << "the keyed runs never went by events";
      if (c.noise) EXPECT_GT(on_runs, by_events + 100u) << "no keyed run went in spans beside the noise";
    } else {
      EXPECT_EQ(on_runs, 0u);
    }
  }
}

}  // namespace
