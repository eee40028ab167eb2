// MMC5 expansion sound mixed in spans against the per-cycle road: the same bus-cycle scripts (both
// MMC5 pulses with envelopes, lengths running out, short periods, PCM writes and read mode, $5015
// writes and reads, APU channels beside them, mute-mask changes, record hashes, machine state saves
// and loads and another cartridge loaded in the middle of owed spans) run on the span road, with
// the board on the per-cycle road, and on the APU's whole road; every sample, every $5015 read and
// the MMC5 block and APU record at each look must agree.
// Test-only: drives the bus directly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hw/hw.h"
#include "images.h"
#include "runtime/cyc.h"

namespace {

enum Op : uint8_t { IDLE, WRITE, READ, MUTE, LOOK, HASH, SAVE, LOAD, SWAP };

struct Step {
  Op op;
  uint16_t address;  // IDLE: the number of cycles
  uint8_t value;
};

enum Road : uint8_t { SPANS, BOARD_PER_CYCLE, WHOLE };

// What one run leaves: the samples, the values read, and at every look the MMC5 block and the APU
// record (channel state included) and the state hashes.
struct Trace {
  std::vector<int16_t> samples;
  std::vector<uint8_t> reads;
  std::vector<uint8_t> looks;
  std::vector<uint64_t> hashes;
};

void idle_cycle() {
  hw_cycle_start(0x0000, HW_CYCLE_READ);
  hw_read(0x0000);
  hw_cycle_finish(0);
}

Trace run_script(const std::vector<Step> &script, Road road, int32_t rate) {
  Trace t;
  ImageSpec spec = ines_spec(5, 16, 16);  // PRG bytes are their 4 KB bank numbers: PCM reads vary
  EXPECT_TRUE(load_and_power_on(spec));
  hw_road_keep_off(HW_ROAD_SOUND_SPANS, road != SPANS);
  hw_road_keep_off(HW_ROAD_APU_QUIET, road == WHOLE);
  apu_audio_enable(true, rate);
  hw_apu_mute_mask = 0;
  uint8_t *saved = nullptr;
  size_t saved_size = 0;
  char error[256];
  for (const Step &s : script) {
    switch (s.op) {
      case IDLE:
        for (uint32_t i = 0; i < s.address; i++) idle_cycle();
        break;
      case WRITE:
        hw_cycle_start(s.address, HW_CYCLE_WRITE);
        hw_write(s.address, s.value);
        hw_cycle_finish(0);
        break;
      case READ:
        hw_cycle_start(s.address, HW_CYCLE_READ);
        t.reads.push_back(hw_read(s.address));
        hw_cycle_finish(0);
        break;
      case MUTE:
        hw_apu_mute_mask = s.value;
        break;
      case LOOK: {
        hw_cart_sync();
        apu_sound_sync();
        const uint8_t *m = reinterpret_cast<const uint8_t *>(&hw_cart.mmc5);
        t.looks.insert(t.looks.end(), m, m + sizeof hw_cart.mmc5);
        const uint8_t *a = reinterpret_cast<const uint8_t *>(&apu);
        t.looks.insert(t.looks.end(), a, a + sizeof apu);
        break;
      }
      case HASH:  // hashes the record with the APU's steps owed
        t.hashes.push_back(hw_cart_state_hash(1));
        t.hashes.push_back(cyc_hw_state_hash());
        break;
      case SAVE:
        std::free(saved);
        saved = nullptr;
        EXPECT_TRUE(cyc_state_save(&saved, &saved_size, error, sizeof error)) << error;
        break;
      case LOAD:
        if (saved) {
          EXPECT_TRUE(cyc_state_load(saved, saved_size, error, sizeof error)) << error;
        }
        break;
      case SWAP: {  // another cartridge in the middle of a span: the owed steps mix the one replaced
        ImageSpec nrom;
        nrom.prg_lo = 2;
        EXPECT_TRUE(load_image(nrom));
        break;
      }
    }
  }
  std::free(saved);
  int16_t buf[4096];
  for (int32_t n; (n = apu_audio_read(buf, 4096)) > 0;) t.samples.insert(t.samples.end(), buf, buf + n);
  apu_audio_enable(false, 0);
  hw_road_keep_off(HW_ROAD_APU_QUIET, false);
  hw_road_keep_off(HW_ROAD_SOUND_SPANS, false);
  return t;
}

template <class T>
void put_vector(FILE *f, const std::vector<T> &v) {
  const uint64_t n = v.size();
  fwrite(&n, sizeof n, 1, f);
  if (n) fwrite(v.data(), sizeof(T), n, f);
}

template <class T>
bool get_vector(FILE *f, std::vector<T> &v) {
  uint64_t n = 0;
  if (fread(&n, sizeof n, 1, f) != 1 || n > (1u << 26)) return false;
  v.resize(n);
  return n == 0 || fread(v.data(), sizeof(T), n, f) == n;
}

// The output filters carry their state from one run to the next, so each run happens in a child
// forked from the same starting point and hands its trace back through a file.
Trace run_forked(const std::vector<Step> &script, Road road, int32_t rate) {
  Trace t;
  FILE *f = tmpfile();
  EXPECT_NE(f, nullptr);
  if (!f) return t;
  fflush(nullptr);
  const bool failed_before = testing::Test::HasFailure();
  const pid_t pid = fork();
  EXPECT_GE(pid, 0);
  if (pid == 0) {
    const Trace c = run_script(script, road, rate);
    put_vector(f, c.samples);
    put_vector(f, c.reads);
    put_vector(f, c.looks);
    put_vector(f, c.hashes);
    fflush(f);
    _exit(ferror(f) || (testing::Test::HasFailure() && !failed_before) ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  rewind(f);
  EXPECT_TRUE(get_vector(f, t.samples) && get_vector(f, t.reads) && get_vector(f, t.looks) &&
              get_vector(f, t.hashes));
  fclose(f);
  return t;
}

void expect_same_trace(const Trace &a, const Trace &b) {
  EXPECT_EQ(a.reads, b.reads);
  EXPECT_EQ(a.hashes, b.hashes);
  ASSERT_EQ(a.looks.size(), b.looks.size());
  const size_t look = sizeof(HwMmc5Block) + sizeof(ApuState);
  for (size_t i = 0; i < a.looks.size(); i += look) {
    if (std::memcmp(&a.looks[i], &b.looks[i], look)) {
      size_t at = i;
      while (a.looks[at] == b.looks[at]) at++;
      ADD_FAILURE() << "look " << i / look << " differs at byte " << at - i
                    << (at - i < sizeof(HwMmc5Block) ? " of the MMC5 block" : " (APU record follows the block)");
      break;
    }
  }
  ASSERT_EQ(a.samples.size(), b.samples.size());
  for (size_t i = 0; i < a.samples.size(); i++)
    if (a.samples[i] != b.samples[i]) {
      ADD_FAILURE() << "sample " << i << " of " << a.samples.size() << ": " << a.samples[i] << " against "
                    << b.samples[i];
      break;
    }
}

// The span road and the APU's whole road against the board on the per-cycle road.
void compare_roads(const std::vector<Step> &script, int32_t rate, size_t min_samples) {
  const Trace reference = run_forked(script, BOARD_PER_CYCLE, rate);
  EXPECT_GE(reference.samples.size(), min_samples);
  {
    SCOPED_TRACE("spans");
    expect_same_trace(run_forked(script, SPANS, rate), reference);
  }
  {
    SCOPED_TRACE("whole road");
    expect_same_trace(run_forked(script, WHOLE, rate), reference);
  }
}

struct Script {
  std::vector<Step> steps;
  void idle(uint32_t n) {
    if (n) steps.push_back({IDLE, (uint16_t)n, 0});
  }
  void w(uint16_t a, uint8_t v) { steps.push_back({WRITE, a, v}); }
  void r(uint16_t a) { steps.push_back({READ, a, 0}); }
  void op(Op o, uint8_t v = 0) { steps.push_back({o, 0, v}); }
};

// Hand-made: the features one after the other, with long owed spans between looks.
std::vector<Step> feature_script() {
  Script s;
  s.idle(30);
  // APU beside it: pulse 1 and the triangle audible, the noise at constant volume.
  s.w(0x4015, 0x0F);
  s.w(0x4000, 0xBF); s.w(0x4002, 0x40); s.w(0x4003, 0x01);
  s.w(0x4008, 0xFF); s.w(0x400A, 0x80); s.w(0x400B, 0x01);
  s.w(0x400C, 0x34); s.w(0x400E, 0x07); s.w(0x400F, 0x08);
  // MMC5 pulse 1: envelope decaying, length counting (runs out after 2 frame clocks); pulse 2:
  // constant volume, a short period (a step every 34 cycles), halted length.
  s.w(0x5015, 0x03);
  s.w(0x5000, 0x80); s.w(0x5002, 0xC8); s.w(0x5003, 0x18);
  s.w(0x5004, 0x7A); s.w(0x5006, 0x10); s.w(0x5007, 0x00);
  s.idle(40000);
  s.op(LOOK);
  s.r(0x5015);
  s.idle(60000);
  s.idle(30000);
  s.r(0x5015);
  s.op(LOOK);
  // Pulse 1 again with a looping envelope; PCM writes, a zero write (IRQ flag, level kept).
  s.w(0x5000, 0xA1); s.w(0x5003, 0x18);
  for (int i = 0; i < 24; i++) {
    s.idle(311 + 97 * (i % 5));
    s.w(0x5011, uint8_t(i * 23));
    if (i % 6 == 2) s.op(HASH);
    if (i % 8 == 3) s.op(MUTE, uint8_t(1u << (i / 8)));
    if (i % 8 == 6) s.op(MUTE, 0);
  }
  s.op(LOOK);
  // $5015 off and on again mid-note, period writes close to the steps.
  for (int i = 0; i < 12; i++) {
    s.idle(7450 + i);  // walks across the frame divider's clock
    s.w(0x5015, uint8_t(i & 1 ? 0x03 : 0x01));
    s.w(0x5007, uint8_t(0x08 | (i & 7) << 3));
    s.idle(i % 3);
    s.w(0x5006, uint8_t(0x20 + i));
    s.r(0x5015);
  }
  s.op(SAVE);
  // PCM read mode: reads of $8000-$BFFF feed the level; $C000 up do not.
  s.w(0x5010, 0x01);
  for (int i = 0; i < 40; i++) {
    s.idle(200 + 13 * i);
    s.r(uint16_t(0x8000 + 0x1000 * (i % 5) + i));
  }
  s.w(0x5010, 0x00);
  s.op(LOOK);
  s.idle(30000);
  s.op(HASH);
  s.idle(30000);
  s.op(LOAD);  // back to the saved state in the middle of a span
  s.idle(50000);
  s.op(LOOK);
  s.op(LOAD);
  s.op(MUTE, 0x1F);
  s.idle(20000);
  s.op(MUTE, 0);
  s.idle(20000);
  s.op(LOOK);
  s.w(0x5011, 0x60);
  s.idle(3000);
  s.op(SWAP);
  s.idle(3000);
  return s.steps;
}

// Seeded traffic: writes to every MMC5 sound register and the APU's, $5015 reads, PCM reads,
// mutes, hashes, saves and loads, idle runs short and long.
std::vector<Step> random_script(uint32_t seed, int length) {
  uint32_t x = seed;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  static const uint16_t MMC5_REGS[] = {0x5000, 0x5002, 0x5003, 0x5004, 0x5006, 0x5007, 0x5010, 0x5011, 0x5015};
  Script s;
  s.w(0x5015, 0x03);
  s.w(0x4015, 0x0F);
  while ((int)s.steps.size() < length) {
    const uint32_t r = next();
    switch (r % 12) {
      case 0: case 1: case 2: {
        const uint16_t a = MMC5_REGS[next() % 9];
        uint8_t v = (uint8_t)next();
        if ((a & 3) == 0 && (next() & 3)) v &= uint8_t(~0x20);       // lengths that count
        if ((a & 3) == 2 && a < 0x5010 && (next() & 1)) v &= 0x0F;  // short periods
        if ((a & 3) == 3 && a < 0x5010 && (next() & 1)) v = uint8_t((v & 7) | (3 + 2 * (next() % 4)) << 3);
        if (a == 0x5010) v &= 0x01;  // no PCM IRQ: the bus keeps its quiet stretches
        if (a == 0x5015 && (next() & 3)) v = 0x03;
        s.w(a, v);
        break;
      }
      case 3: {
        const uint16_t a = uint16_t(0x4000 | (next() % 0x10));
        s.w(a, (uint8_t)next());
        break;
      }
      case 4:
        if (next() & 1)
          s.r(0x5015);
        else
          s.r(uint16_t(0x8000 + next() % 0x4000));  // feeds the level in read mode
        break;
      case 5:
        switch (next() % 6) {
          case 0: s.op(MUTE, uint8_t(next() & 0x1F)); break;
          case 1: s.op(MUTE, 0); break;
          case 2: s.op(HASH); break;
          case 3: s.op(SAVE); break;
          case 4: s.op(LOAD); break;
          default: s.op(LOOK); break;
        }
        break;
      default:
        s.idle(next() % ((r & 0x300) == 0 ? 20000 : 400));
        break;
    }
  }
  s.op(LOOK);
  return s.steps;
}

TEST(Mmc5SoundSpans, FeatureScriptMatchesThePerCycleRoad) {
  const std::vector<Step> script = feature_script();
  for (int32_t rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    compare_roads(script, rate, 8000);
  }
}

TEST(Mmc5SoundSpans, RandomTrafficMatchesThePerCycleRoad) {
  for (uint32_t seed : {0x5015u, 0xC0FFEEu, 0x9E3779B9u, 0x2468ACEu}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    compare_roads(random_script(seed, 3000), 48000, 0);
  }
}

// The feature script must reach what it is meant to compare: a length running out inside a span,
// an envelope at the bottom of its decay, and PCM levels from writes and from reads.
TEST(Mmc5SoundSpans, FeatureScriptReachesTheEventsItCompares) {
  const Trace t = run_script(feature_script(), SPANS, 48000);
  const size_t look = sizeof(HwMmc5Block) + sizeof(ApuState);
  ASSERT_GE(t.looks.size(), 2 * look);
  HwMmc5Block first{}, second{};
  std::memcpy(&first, &t.looks[0], sizeof first);
  std::memcpy(&second, &t.looks[look], sizeof second);
  EXPECT_EQ(first.m5_pulse1.length, 0) << "pulse 1's length ran out";
  EXPECT_NE(first.m5_pulse2.length, 0) << "pulse 2's length is halted";
  EXPECT_EQ(second.m5_pulse1.env_volume, 0) << "the envelope decayed";
  ASSERT_GE(t.reads.size(), 2u);
  EXPECT_EQ(t.reads[0], 0x02);
  bool loud = false, read_level = false;
  for (int16_t v : t.samples) loud |= v > 2000 || v < -2000;
  for (size_t i = 2 * look; i + look <= t.looks.size(); i += look) {
    HwMmc5Block m{};
    std::memcpy(&m, &t.looks[i], sizeof m);
    read_level |= m.m5_pcm_level > 0 && m.m5_pcm_level < 16;  // a bank number read in read mode
  }
  EXPECT_TRUE(loud);
  EXPECT_TRUE(read_level);
}

}  // namespace
