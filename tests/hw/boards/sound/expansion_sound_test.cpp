// Expansion sound of the Sunsoft 5B and the Namco 163 measured on the machine's own audio samples:
// tone pitch against the chips' divider formulas (within 1 Hz), the 163's channel-count rules and
// its per-board gains. Small generated cartridges program the chips at reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board_carts.h"
#include "harness.h"
#include "hw/hw.h"

namespace {

constexpr double CPU_HZ = 1789772.6666666667;
constexpr int RATE = 48000;

// Runs the cartridge for `frames` frames with sound on and returns the samples after the first
// settle frames (the reset program and the output filters settling).
std::vector<int16_t> record(const std::vector<uint8_t> &image, int frames, int settle = 20) {
  std::vector<int16_t> out;
  std::string why;
  EXPECT_TRUE(harness_load_image(std::string(image.begin(), image.end()), false, &why)) << why;
  harness_power_on();
  cyc_audio_enable(RATE);
  int16_t drained[4096];
  while (cyc_audio_read(drained, 4096) > 0) {
  }
  for (int f = 0; f < frames; f++) {
    harness_run_frame();
    size_t n;
    while ((n = cyc_audio_read(drained, 4096)) > 0)
      if (f >= settle) out.insert(out.end(), drained, drained + n);
  }
  cyc_audio_enable(0);
  return out;
}

// Frequency from the first to the last rising crossing of the mean, with sub-sample interpolation.
// The samples are smoothed first (two 16-sample box averages), so that the 163's channel
// multiplexing, which aliases above the tone, cannot add crossings; a crossing counts only after
// the wave has been well below the mean since the last one.
double pitch(const std::vector<int16_t> &raw) {
  std::vector<double> s(raw.begin(), raw.end());
  for (int pass = 0; pass < 2; pass++) {
    std::vector<double> t(s.size() > 16 ? s.size() - 15 : 0);
    double acc = 0;
    for (size_t i = 0; i < s.size(); i++) {
      acc += s[i];
      if (i >= 16) acc -= s[i - 16];
      if (i >= 15) t[i - 15] = acc / 16;
    }
    s.swap(t);
  }
  if (s.size() < 2) return 0;
  double mean = 0, power = 0;
  for (double v : s) mean += v;
  mean /= (double)s.size();
  for (double v : s) power += (v - mean) * (v - mean);
  const double hysteresis = 0.3 * std::sqrt(power / (double)s.size());
  double first = -1, last = -1;
  int crossings = 0;
  bool armed = false;
  for (size_t i = 1; i < s.size(); i++) {
    const double a = s[i - 1] - mean, b = s[i] - mean;
    if (b < -hysteresis) armed = true;
    if (armed && a < 0 && b >= 0) {
      const double t = (double)(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      crossings++;
      armed = false;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * (double)RATE / (last - first);
}

double rms(const std::vector<int16_t> &s) {
  double mean = 0, sum = 0;
  for (int16_t v : s) mean += v;
  mean /= s.empty() ? 1.0 : (double)s.size();
  for (int16_t v : s) sum += (v - mean) * (v - mean);
  return s.empty() ? 0 : std::sqrt(sum / (double)s.size());
}

ImageSpec spec(uint32_t mapper, bool nes2 = false, uint8_t sub = 0) {
  ImageSpec s;
  s.mapper = mapper;
  s.prg_lo = 8;
  s.chr_lo = 16;
  s.nes2 = nes2;
  s.submapper = sub;
  return s;
}

// ---- Sunsoft 5B

std::vector<CartStore> s5b(uint8_t reg, uint8_t value) { return {{0xC000, reg}, {0xE000, value}}; }

CartProgram s5b_tone(uint32_t channel, uint32_t period) {
  CartProgram p;
  p.render = false;
  auto add = [&](std::vector<CartStore> v) { p.init.insert(p.init.end(), v.begin(), v.end()); };
  add(s5b((uint8_t)(channel * 2), (uint8_t)period));
  add(s5b((uint8_t)(channel * 2 + 1), (uint8_t)(period >> 8)));
  add(s5b(7, (uint8_t)(0x3F & ~(1u << channel))));  // only this tone; no noise
  add(s5b((uint8_t)(8 + channel), 0x0F));
  return p;
}

TEST(Sunsoft5B, TonePitchWithinOneHertz) {
  struct Case {
    uint32_t channel, period;
  };
  const Case rows[] = {{0, 254}, {1, 64}, {2, 1000}, {0, 500}, {1, 20}};
  for (const Case &r : rows) {
    const double want = CPU_HZ / (32.0 * r.period);
    const std::vector<int16_t> s = record(board_cart(spec(69), s5b_tone(r.channel, r.period)), 140);
    ASSERT_GT(s.size(), 40000u);
    const double got = pitch(s);
    std::printf("[pitch] 5B channel %u period %u: %.3f Hz, expected %.3f Hz\n", r.channel, r.period, got, want);
    EXPECT_NEAR(got, want, 1.0) << "channel " << r.channel << " period " << r.period;
    EXPECT_GT(rms(s), 500.0) << "channel " << r.channel;
  }
}

TEST(Sunsoft5B, MutedByVolumeAndMixer) {
  CartProgram quiet = s5b_tone(0, 254);
  quiet.init.push_back({0xC000, 8});
  quiet.init.push_back({0xE000, 0});  // volume 0
  EXPECT_LT(rms(record(board_cart(spec(69), quiet), 60)), 5.0);
  CartProgram off = s5b_tone(0, 254);
  off.init.push_back({0xC000, 7});
  off.init.push_back({0xE000, 0x3F});  // tone disabled: a constant level, no pitch
  EXPECT_LT(rms(record(board_cart(spec(69), off), 60)), 5.0);
}

TEST(Sunsoft5B, EnvelopeSawtoothPitch) {
  // Envelope shape 8 (repeating fall): 32 steps of the 16-bit period, each step 16 CPU cycles.
  CartProgram p;
  p.render = false;
  for (auto v : {s5b(7, 0x3F), s5b(8, 0x10), s5b(11, 10), s5b(12, 0), s5b(13, 0x08)})
    p.init.insert(p.init.end(), v.begin(), v.end());
  const double want = CPU_HZ / (16.0 * 10 * 32);
  EXPECT_NEAR(pitch(record(board_cart(spec(69), p), 140)), want, 1.0);
}

// ---- Namco 163

// Channel k plays a 16-sample square (8 samples high, 8 low) at the given frequency word; byte $7F
// holds the number of enabled channels minus one in bits 4-6.
CartProgram n163_channel(uint32_t k, uint32_t freq, uint8_t volume, uint32_t enabled) {
  CartProgram p;
  p.render = false;
  p.init.push_back({0xF800, 0x80});  // sound address 0, auto-increment
  for (int i = 0; i < 8; i++) p.init.push_back({0x4800, i < 4 ? 0xFF : 0x00});
  const uint8_t base = (uint8_t)(0x40 + 8 * k);
  const uint8_t regs[8] = {(uint8_t)freq,         0, (uint8_t)(freq >> 8), 0, (uint8_t)(0xF0 | ((freq >> 16) & 3)),
                           0,                     0, volume};
  p.init.push_back({0xF800, (uint8_t)(0x80 | base)});
  for (uint8_t r : regs) p.init.push_back({0x4800, r});
  p.init.push_back({0xF800, 0x7F});
  p.init.push_back({0x4800, (uint8_t)((enabled - 1) << 4 | (k == 7 ? volume : 0))});
  return p;
}

double n163_hz(uint32_t freq, uint32_t enabled) { return CPU_HZ * freq / (15.0 * enabled * 16 * 65536); }

TEST(Namco163, PitchFollowsTheChannelCount) {
  struct Case {
    uint32_t channel, freq, enabled;
  };
  const Case rows[] = {{7, 0x1000, 1}, {7, 0x1000, 2}, {6, 0x1000, 2}, {4, 0x3000, 4}, {0, 0x8000, 8}};
  for (const Case &r : rows) {
    const std::vector<int16_t> s = record(board_cart(spec(19), n163_channel(r.channel, r.freq, 15, r.enabled)), 140);
    const double got = pitch(s), want = n163_hz(r.freq, r.enabled);
    std::printf("[pitch] 163 channel %u of %u, frequency $%05X: %.3f Hz, expected %.3f Hz\n", r.channel, r.enabled,
                r.freq, got, want);
    EXPECT_NEAR(got, want, 1.0) << "channel " << r.channel << " of " << r.enabled;
    EXPECT_GT(rms(s), 200.0) << "channel " << r.channel << " of " << r.enabled;
  }
}

TEST(Namco163, ChannelsOutsideTheCountAreNotPlayed) {
  // One enabled channel is channel 7 alone; channel 6 needs two.
  EXPECT_LT(rms(record(board_cart(spec(19), n163_channel(6, 0x1000, 15, 1)), 60)), 5.0);
  EXPECT_LT(rms(record(board_cart(spec(19), n163_channel(0, 0x1000, 15, 7)), 60)), 5.0);
  EXPECT_GT(rms(record(board_cart(spec(19), n163_channel(0, 0x1000, 15, 8)), 60)), 100.0);
}

TEST(Namco163, SoundStopsWithRegister12Bit6) {
  CartProgram p = n163_channel(7, 0x1000, 15, 1);
  p.init.push_back({0xE000, 0x40});
  EXPECT_LT(rms(record(board_cart(spec(19), p), 60)), 5.0);
}

TEST(Namco163, GainBySubmapper) {
  double level[6];
  for (uint8_t sub = 0; sub <= 5; sub++)
    level[sub] = rms(record(board_cart(spec(19, true, sub), n163_channel(7, 0x1000, 6, 1)), 60));
  EXPECT_LT(level[2], 1.0);  // silent board
  EXPECT_NEAR(level[1], level[0], 1.0);
  EXPECT_NEAR(level[3], level[0], 1.0);
  // 16.5 dB and 18.75 dB against 12 dB.
  EXPECT_NEAR(level[4] / level[0], std::pow(10.0, 4.5 / 20), 0.03);
  EXPECT_NEAR(level[5] / level[0], std::pow(10.0, 6.75 / 20), 0.03);
}

}  // namespace
