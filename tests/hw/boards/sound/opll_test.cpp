// The FM synthesiser on its own samples: held notes of built-in instruments at their pitch, key-off
// decay, the user instrument and channel mask, and output fixed bit for bit by a recorded hash.
// Pitch is measured by autocorrelation over many periods, independent of the synthesiser's code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "hw/boards/sound/opll.h"
#include "pitch.h"

namespace {

constexpr double RATE = 49716.0;

struct Core {
  OPLL *o;
  Core() : o(OPLL_new(3579545, 49716)) {
    OPLL_setChipType(o, 1);
    OPLL_reset(o);
    OPLL_resetPatch(o, 1);
    OPLL_setMask(o, 0x3FC0);
  }
  ~Core() { OPLL_delete(o); }
  void note(int ch, int instrument, int volume, uint32_t fnum, int block, bool key, bool sustain = false) {
    OPLL_writeReg(o, 0x30 + ch, (uint8_t)(instrument << 4 | volume));
    OPLL_writeReg(o, 0x10 + ch, fnum & 0xFF);
    OPLL_writeReg(o, 0x20 + ch, (uint8_t)((sustain ? 0x20 : 0) | (key ? 0x10 : 0) | block << 1 | (fnum >> 8)));
  }
  std::vector<int16_t> run(int n) {
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; i++) v[i] = OPLL_calc(o);
    return v;
  }
};

double expected_hz(uint32_t fnum, int block) { return fnum * RATE * std::ldexp(1.0, block) / 524288.0; }

double rms(const std::vector<int16_t> &v, size_t from, size_t n) {
  double s = 0;
  for (size_t i = from; i < from + n; i++) s += (double)v[i] * v[i];
  return std::sqrt(s / n);
}

struct Note {
  const char *name;
  int instrument;
  uint32_t fnum;
  int block;
};
void PrintTo(const Note &n, std::ostream *os) {
  *os << n.name << " (instrument " << n.instrument << ", fnum " << n.fnum << ", block " << n.block << ")";
}

class OpllHeldNote : public ::testing::TestWithParam<Note> {};

TEST_P(OpllHeldNote, SoundsAtItsPitch) {
  const Note &n = GetParam();
  Core c;
  c.note(0, n.instrument, 0, n.fnum, n.block, true);
  const std::vector<int16_t> s = c.run((int)RATE * 2);
  const std::vector<int16_t> held(s.begin() + (int)RATE / 2, s.end());  // past the attack
  EXPECT_GT(rms(held, 0, held.size()), 300.0);
  const double want = expected_hz(n.fnum, n.block);
  EXPECT_NEAR(pitch_by_autocorrelation(held, RATE, want), want, 1.0);
}

const Note NOTES[] = {
    {"clarinet_A4", 5, 288, 4},
    {"clarinet_C3", 5, 172, 3},
    {"organ_E5", 8, 216, 5},
    {"flute_A3_vibrato", 4, 288, 3},
    {"brass_G4", 12, 257, 4},
};
INSTANTIATE_TEST_SUITE_P(Instruments, OpllHeldNote, ::testing::ValuesIn(NOTES),
                         [](const ::testing::TestParamInfo<Note> &i) { return std::string(i.param.name); });

TEST(Opll, KeyOffDecaysToSilence) {
  Core c;
  c.note(0, 5, 0, 288, 4, true);
  const std::vector<int16_t> held = c.run((int)RATE);
  const double loud = rms(held, held.size() - 4096, 4096);
  ASSERT_GT(loud, 300.0);
  c.note(0, 5, 0, 288, 4, false);
  const std::vector<int16_t> after = c.run((int)RATE);
  double previous = loud * 1.01;
  for (size_t w = 0; w + 2048 <= 16384; w += 2048) {
    const double r = rms(after, w, 2048);
    EXPECT_TRUE(r < previous || r == 0) << "window at " << w << ": " << r << " after " << previous;
    previous = r;
  }
  EXPECT_LT(rms(after, 8192, 4096), loud * 0.05);
  for (size_t i = after.size() - 1000; i < after.size(); i++) ASSERT_EQ(after[i], 0) << "sample " << i;
}

TEST(Opll, SustainBitSlowsTheRelease) {
  Core a, b;
  a.note(0, 5, 0, 288, 4, true);
  b.note(0, 5, 0, 288, 4, true, true);
  a.run(20000);
  b.run(20000);
  a.note(0, 5, 0, 288, 4, false);
  b.note(0, 5, 0, 288, 4, false, true);
  const std::vector<int16_t> sa = a.run(6000), sb = b.run(6000);
  EXPECT_GT(rms(sb, 4000, 2000), rms(sa, 4000, 2000) * 2);
}

TEST(Opll, EveryBuiltInInstrumentSoundsAndTheUserOneFollowsItsRegisters) {
  for (int inst = 1; inst <= 15; inst++) {
    Core c;
    c.note(0, inst, 0, 288, 4, true);
    EXPECT_GT(rms(c.run(8000), 2000, 4000), 50.0) << "instrument " << inst;
  }
  // A user instrument of a plain sine: no modulation, both envelopes instant and held.
  Core c;
  const uint8_t sine[8] = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F};
  for (int r = 0; r < 8; r++) OPLL_writeReg(c.o, (uint32_t)r, sine[r]);
  c.note(0, 0, 0, 288, 4, true);
  const std::vector<int16_t> s = c.run(20000);
  int peak = 0;
  for (size_t i = 5000; i < s.size(); i++) peak = std::max(peak, std::abs((int)s[i]));
  EXPECT_GE(peak, 4000);
  EXPECT_LE(peak, 4096);
  EXPECT_NEAR(pitch_by_autocorrelation(std::vector<int16_t>(s.begin() + 5000, s.end()), RATE, expected_hz(288, 4)),
              expected_hz(288, 4), 1.0);
}

TEST(Opll, MaskedChannelsAreNotMixed) {
  Core c;
  c.note(6, 5, 0, 288, 4, true);
  c.note(7, 8, 0, 300, 4, true);
  const std::vector<int16_t> s = c.run(8000);
  for (int16_t v : s) ASSERT_EQ(v, 0);
  OPLL_setMask(c.o, 0);
  EXPECT_GT(rms(c.run(4000), 0, 4000), 50.0);
}

// The same register script gives the same samples on every machine: FNV-1a over them, recorded.
TEST(Opll, OutputIsFixedBitForBit) {
  Core c;
  uint32_t h = 2166136261u;
  auto take = [&](int n) {
    for (int16_t v : c.run(n)) {
      h = (h ^ (uint8_t)(v & 0xFF)) * 16777619u;
      h = (h ^ (uint8_t)((uint16_t)v >> 8)) * 16777619u;
    }
  };
  c.note(0, 5, 0, 288, 4, true);
  c.note(1, 4, 3, 172, 5, true);
  c.note(2, 11, 5, 400, 3, true, true);
  take(10000);
  c.note(3, 1, 0, 257, 4, true);
  c.note(0, 5, 0, 288, 4, false);
  take(10000);
  c.note(4, 14, 2, 305, 2, true);
  c.note(5, 9, 0, 229, 6, true);
  c.note(1, 4, 3, 172, 5, false, true);
  take(30000);
  EXPECT_EQ(h, 236531546u) << "the samples of the script changed";
}

}  // namespace
