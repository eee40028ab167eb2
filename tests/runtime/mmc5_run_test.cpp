// MMC5 cartridges of our own (bytes written by the tests' cartridge generator) on the whole program
// and machine: the expansion pulse at its pitch and the PCM level in the --wav-out file, and save
// states taken in the middle of a frame that continue frame for frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "board_carts.h"
#include "native/state_support.h"
#include "pitch.h"
#include "run_program.h"
#include "testroms.h"

namespace {

constexpr int F = CART_FRAME;

std::string image_of(const CartProgram &p) {
  const std::vector<uint8_t> d = board_cart(ines_spec(5, 8, 16), p);
  return std::string(d.begin(), d.end());
}

// Pulse 1 at period 253 (1789773 / 16 / 254 = 440.4 Hz), 50 % duty, constant volume 15.
CartProgram pulse_tone(bool enabled) {
  CartProgram p;
  p.init = {{0x5015, enabled ? 1 : 0}, {0x5000, 0xBF}, {0x5002, 253}, {0x5003, 0x00}};
  return p;
}

struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;
};

// A 16-bit mono PCM WAV file: its rate and samples (empty when the file is not one).
Wav read_wav(const std::string &bytes) {
  Wav w;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return w;
  size_t at = 12;
  int channels = 0, bits = 0;
  while (at + 8 <= bytes.size()) {
    uint32_t len;
    std::memcpy(&len, bytes.data() + at + 4, 4);
    const std::string id = bytes.substr(at, 4);
    at += 8;
    if (id == "fmt " && len >= 16) {
      uint16_t ch, bps;
      uint32_t rate;
      std::memcpy(&ch, bytes.data() + at + 2, 2);
      std::memcpy(&rate, bytes.data() + at + 4, 4);
      std::memcpy(&bps, bytes.data() + at + 14, 2);
      channels = ch;
      bits = bps;
      w.rate = (int)rate;
    } else if (id == "data" && channels == 1 && bits == 16) {
      const size_t n = std::min<size_t>(len, bytes.size() - at) / 2;
      w.samples.resize(n);
      std::memcpy(w.samples.data(), bytes.data() + at, n * 2);
    }
    at += len + (len & 1);
  }
  return w;
}

Wav run_wav(const CartProgram &p, const std::string &tag, int frames) {
  const std::string dir = make_temp_dir(tag);
  EXPECT_TRUE(write_file(dir + "/cart.nes", image_of(p)));
  ProgramRun r = run_program({dir + "/cart.nes", "--frames", std::to_string(frames), "--wav-out", dir + "/out.wav"},
                             "", 60);
  EXPECT_EQ(r.code, 0) << r.err;
  return read_wav(read_file_bytes(dir + "/out.wav"));
}

// Root mean square of the samples after the first `skip`, around their mean.
double ac_rms(const std::vector<int16_t> &s, size_t skip) {
  if (s.size() <= skip) return 0;
  double mean = 0;
  for (size_t i = skip; i < s.size(); i++) mean += s[i];
  mean /= double(s.size() - skip);
  double e = 0;
  for (size_t i = skip; i < s.size(); i++) e += (s[i] - mean) * (s[i] - mean);
  return std::sqrt(e / double(s.size() - skip));
}

TEST(Mmc5Sound, PulseToneInTheWavFile) {
  const Wav on = run_wav(pulse_tone(true), "mmc5_wav_on", 120);
  ASSERT_GT(on.rate, 0);
  ASSERT_GT(on.samples.size(), size_t(on.rate));
  const std::vector<int16_t> tail(on.samples.begin() + on.rate / 4, on.samples.end());
  EXPECT_NEAR(pitch_by_autocorrelation(tail, on.rate, 440.4), 1789773.0 / 16 / 254, 1.5);
  EXPECT_GT(ac_rms(on.samples, on.rate / 4), 300.0);
  // The channel's enable bit clear: its length counter never loads, so it stays silent.
  const Wav off = run_wav(pulse_tone(false), "mmc5_wav_off", 60);
  EXPECT_LT(ac_rms(off.samples, off.rate / 4), 20.0);
}

TEST(Mmc5Sound, PcmLevelInTheWavFile) {
  // The raw level goes high in the NMI handler and low in the scanline IRQ handler: a 60 Hz square.
  CartProgram p;
  p.init = {{0x5203, 120}, {0x5204, 0x80}};
  p.frame = {{0x5011, 0xF0}, {0x5204, 0x80}};
  p.irq = {{0x5011, 0x10}, {0x5204, 0x00}};
  const Wav w = run_wav(p, "mmc5_wav_pcm", 90);
  EXPECT_GT(ac_rms(w.samples, w.rate / 4), 300.0);
}

// A cartridge that keeps most of the board moving: extended attributes, a split, the scanline IRQ,
// both pulses, PCM, PRG RAM and CHR banks written every frame, the timer counting without firing.
CartProgram busy_program() {
  CartProgram p;
  p.init = {{0x5102, 2},    {0x5103, 1},    {0x5104, 1},    {0x5105, 0x44}, {0x5200, 0x86}, {0x5202, 1},
            {0x5203, 100},  {0x5204, 0x80}, {0x5015, 3},    {0x5000, 0xBF}, {0x5002, 200},  {0x5003, 0x08},
            {0x5004, 0x54}, {0x5006, 90},   {0x5007, 0x19}, {0x5101, 3},    {0x5113, 0x01}};
  p.frame = {{0x5204, 0x80}, {0x5120, F},    {0x5127, F},    {0x5128, F},    {0x5115, F},    {0x5011, F},
             {0x6000, F},    {0x5206, F},    {0x5201, F},    {0x520A, 0xFF}, {0x5209, 0xFF}, {0x5C00, F},
             {0x2000, 0xA0}};
  p.irq = {{0x5204, 0x00}, {0x5104, 2}, {0x5C01, F}, {0x5104, 1}};
  p.loop = {0xAD, 0x05, 0x52};  // LDA $5205: the multiplier read
  return p;
}

// Runs instructions until the PPU reaches the line (its owed phases run after each one).
void run_to_line(uint16_t line) {
  for (int i = 0; i < 100000 && ppu.scanline != line; i++) {
    cpu_interp_step();
    hw_clock_sync();
  }
}

void frame_drained() {
  cyc_run_frame();
  int16_t drain[2048];
  while (cyc_audio_read(drain, 2048) > 0) {
  }
}

TEST(Mmc5State, MidFrameStatesContinueFrameForFrame) {
  const std::string image = image_of(busy_program());
  for (uint16_t line : {50, 100, 101, 240}) {
    ASSERT_TRUE(run_load_and_power_on(image));
    cyc_audio_enable(48000);
    for (int f = 0; f < 8; f++) frame_drained();
    run_to_line(line);
    ASSERT_EQ(ppu.scanline, line);
    const Bytes state = state_take();
    std::vector<uint64_t> expected;
    for (int f = 0; f < 12; f++) {
      frame_drained();
      expected.push_back(run_machine_hash());
    }
    EXPECT_GT(hw.ram[2], 10) << "the scanline IRQ handler did not run every frame";
    ASSERT_TRUE(run_load_and_power_on(image));
    frame_drained();
    ASSERT_EQ(state_give(state), "");
    for (int f = 0; f < 12; f++) {
      frame_drained();
      ASSERT_EQ(run_machine_hash(), expected[f]) << "state at line " << line << ", frame " << f;
    }
  }
  cyc_audio_enable(0);
}

// The PPU may run behind the CPU inside rendering lines; every frame must end as with every phase
// at its tick.
TEST(Mmc5CatchUp, OwedPhasesEndEveryFrameAsTheTickRoad) {
  std::vector<std::string> images = {image_of(busy_program())};
  if (testroms_present()) {
    for (const char *rom : {"nes-test-roms/exram/mmc5exram.nes", "nes-test-roms/mmc5test_v2/mmc5test.nes"})
      images.push_back(read_file_bytes(testrom_path(rom)));
  }
  for (size_t i = 0; i < images.size(); i++) {
    std::vector<uint64_t> hashes[2];
    for (int road = 0; road < 2; road++) {
      hw_road_keep_off(HW_ROAD_OWED_PHASES, road == 0);
      ASSERT_TRUE(run_load_and_power_on(images[i]));
      for (int f = 0; f < 40; f++) {
        frame_drained();
        hashes[road].push_back(run_machine_hash());
      }
    }
    hw_road_keep_off(HW_ROAD_OWED_PHASES, false);
    for (int f = 0; f < 40; f++) ASSERT_EQ(hashes[1][f], hashes[0][f]) << "image " << i << " frame " << f;
  }
  EXPECT_GT(hw_road_counts.caught_up, 0u) << "no phase was ever owed";
}

}  // namespace
