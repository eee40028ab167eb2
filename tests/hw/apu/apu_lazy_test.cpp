// The APU's quiet step against the whole road: the same bus-cycle scripts (every channel, sweeps,
// envelopes, length halts, $4017 modes with and without IRQ inhibit, DMC with IRQ and loop, $4015
// and controller reads, sprite DMA, a state reload, channel mutes, the debugging setters) run
// twice, and the APU record, its state hash, the IRQ line and the sound samples must agree after
// every CPU cycle.
// Test-only: drives the bus directly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hw/apu/apu_mix.h"
#include "hw/hw.h"
#include "images.h"

namespace {

enum Op : uint8_t { IDLE, WRITE, READ, RELOAD_STATE, BUTTONS, MUTE, DEBUG_SET };

struct Step {
  Op op;
  uint16_t address;
  uint8_t value;
};

// What one run leaves after every CPU cycle.
struct Trace {
  std::vector<uint64_t> records;  // digest of the whole record (channel state included)
  std::vector<uint64_t> hashes;
  std::vector<uint8_t> irq;
  std::vector<int16_t> samples;
};

void load_cart() {
  ImageSpec spec;
  spec.prg_lo = 2;
  std::vector<uint8_t> img = make_image(spec);
  for (uint32_t i = 0; i < 0x8000; i++) img[16 + i] = (uint8_t)(i * 37 + (i >> 8));  // varied sample bytes
  ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
}

uint64_t record_digest(const ApuState &a) {
  uint64_t words[(sizeof(ApuState) + 7) / 8] = {};
  std::memcpy(words, &a, sizeof a);
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint64_t w : words) h = (h ^ w) * 0x100000001B3ull + (h >> 29);
  return h;
}

// When false, the quiet road's sound steps are left owed between the steps of the script (nobody
// looks at the channel state until the end), so they run in long spans; only the final record is kept.
bool g_look_every_cycle = true;
// The owed steps by events (HW_ROAD_SOUND_EVENTS) kept off: they run in the spans between the
// channels' steps, each step that moves a waveform on its own.
bool g_events_off = false;

// Runs the script on one road. With stop_at set, stops after that many steps and leaves the
// record of that step in *last (used to name the fields of a difference); observe, when given,
// sees the record after every step.
Trace run_script(const std::vector<Step> &script, bool quiet_road, uint8_t pal, int32_t audio_rate,
                 size_t stop_at = SIZE_MAX, ApuState *last = nullptr, void (*observe)(const ApuState &) = nullptr) {
  Trace t;
  t.records.reserve(script.size());
  t.hashes.reserve(script.size());
  t.irq.reserve(script.size());
  load_cart();
  hw_road_keep_off(HW_ROAD_APU_QUIET, !quiet_road);
  hw_road_keep_off(HW_ROAD_SOUND_EVENTS, g_events_off);
  EXPECT_TRUE(cyc_set_region(pal));
  apu_audio_enable(audio_rate > 0, audio_rate);
  int16_t drain[4096];
  while (apu_audio_read(drain, 4096) > 0) {
  }
  cyc_power_on(0);
  hw_apu_mute_mask = 0;
  ApuState saved{};
  bool have_saved = false;
  for (const Step &s : script) {
    switch (s.op) {
      case WRITE:
        hw_cycle_start(s.address, HW_CYCLE_WRITE);
        hw_write(s.address, s.value);
        hw_cycle_finish(0);
        break;
      case READ:
        hw_cycle_start(s.address, HW_CYCLE_READ);
        hw_read(s.address);
        hw_cycle_finish(0);
        break;
      case RELOAD_STATE: {
        // First use keeps the record, later ones put it back, as a state load does.
        size_t n = 0;
        void *p = apu_state_ptr(&n);
        if (!have_saved) {
          std::memcpy(&saved, p, n);
          have_saved = true;
        } else {
          std::memcpy(p, &saved, n);
        }
        continue;
      }
      case BUTTONS:
        hw_set_controller(s.address & 1, s.value);
        continue;
      case MUTE:
        hw_apu_mute_mask = s.value;
        continue;
      case DEBUG_SET:  // the debugging setters of the noise register and the DMC timer
        if (s.address)
          apu_debug_set_dmc_timer((uint16_t)(2 + 2 * (s.value % 9)));
        else
          apu_debug_set_noise((uint16_t)(0x100 | s.value), (uint16_t)(300 + s.value));
        continue;
      case IDLE:
        hw_cycle_start(0x0000, HW_CYCLE_READ);
        hw_read(0x0000);
        hw_cycle_finish(0);
        break;
    }
    if (g_look_every_cycle) {
      apu_sound_sync();  // the quiet road's sound steps may be owed until someone looks
      t.records.push_back(record_digest(apu));
    }
    if (observe) observe(apu);
    if (t.records.size() > stop_at) {
      *last = apu;
      break;
    }
    t.hashes.push_back(apu_state_hash(0));
    t.irq.push_back(hw.irq_line);
  }
  if (!g_look_every_cycle) {
    apu_sound_sync();
    t.records.push_back(record_digest(apu));
  }
  int16_t buf[4096];
  for (int32_t n; (n = apu_audio_read(buf, 4096)) > 0;) t.samples.insert(t.samples.end(), buf, buf + n);
  apu_audio_enable(false, 0);
  hw_road_keep_off(HW_ROAD_APU_QUIET, false);
  hw_road_keep_off(HW_ROAD_SOUND_EVENTS, false);
  hw_apu_mute_mask = 0;
  return t;
}

// Names the apu_fields rows in which two records differ, else the byte offset of the first difference.
std::string differing_fields(const ApuState &a, const ApuState &b) {
  const uint8_t *pa = reinterpret_cast<const uint8_t *>(&a), *pb = reinterpret_cast<const uint8_t *>(&b);
  std::string names;
  for (const ApuField &f : apu_fields)
    if (std::memcmp(pa + f.offset, pb + f.offset, f.size)) names += std::string(" ") + f.name;
  if (names.empty())
    for (size_t i = 0; i < sizeof(ApuState); i++)
      if (pa[i] != pb[i]) return " channel byte " + std::to_string(i);
  return names;
}

void expect_same(const std::vector<Step> &script, uint8_t pal, const Trace &quiet, const Trace &whole) {
  ASSERT_EQ(quiet.records.size(), whole.records.size());
  for (size_t i = 0; i < quiet.records.size(); i++) {
    if (quiet.records[i] != whole.records[i] || quiet.hashes[i] != whole.hashes[i] || quiet.irq[i] != whole.irq[i]) {
      ApuState a{}, b{};
      run_script(script, true, pal, 0, i, &a);
      run_script(script, false, pal, 0, i, &b);
      ADD_FAILURE() << "step " << i << " differs:" << differing_fields(a, b)
                    << (quiet.irq[i] != whole.irq[i] ? " irq line" : "");
      return;
    }
  }
  EXPECT_EQ(quiet.samples, whole.samples);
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

// Runs the script on both roads from the same starting point. The output filters carry their state
// from one run to the next, so the quiet run happens in a child process forked from the very state
// the whole-road run then starts from; the child hands its trace back through a file.
void compare_roads(const std::vector<Step> &script, uint8_t pal, int32_t audio_rate, size_t min_samples,
                   bool owed = false) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    g_look_every_cycle = !owed;
    const Trace t = run_script(script, true, pal, audio_rate);
    put_vector(f, t.records);
    put_vector(f, t.hashes);
    put_vector(f, t.irq);
    put_vector(f, t.samples);
    fflush(f);
    _exit(ferror(f) ? 1 : 0);
  }
  const Trace whole = run_script(script, false, pal, audio_rate);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  rewind(f);
  Trace quiet;
  ASSERT_TRUE(get_vector(f, quiet.records) && get_vector(f, quiet.hashes) && get_vector(f, quiet.irq) &&
              get_vector(f, quiet.samples));
  fclose(f);
  EXPECT_GE(whole.samples.size(), min_samples);
  if (!owed) {
    expect_same(script, pal, quiet, whole);
    return;
  }
  // Owed steps: the samples, the hashed fields and the IRQ line after every step, the whole record at the end.
  ASSERT_EQ(quiet.records.size(), 1u);
  EXPECT_EQ(quiet.records[0], whole.records.back()) << "record after the script";
  EXPECT_EQ(quiet.hashes, whole.hashes);
  EXPECT_EQ(quiet.irq, whole.irq);
  EXPECT_EQ(quiet.samples, whole.samples);
}

// The owed steps by events against the owed steps in spans, both left owed between the script's
// steps: the child runs the events, the parent keeps them off (forked from one state, as above).
// The samples, the hashed fields and the IRQ line after every step and the record at the end must
// agree, and the events must have been taken.
// whole_owed: the script plays the DMC, so some whole-road cycles (its expiries, the cooldown after
// each sample fetch) must have owed their sound steps.
void compare_events(const std::vector<Step> &script, uint8_t pal, int32_t audio_rate, bool whole_owed = false) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  g_look_every_cycle = false;
  if (pid == 0) {
    const uint64_t before = hw_road_counts.sound_event_runs, owed_before = hw_road_counts.whole_steps_owed;
    const Trace t = run_script(script, true, pal, audio_rate);
    const std::vector<uint64_t> runs = {hw_road_counts.sound_event_runs - before,
                                        hw_road_counts.whole_steps_owed - owed_before};
    put_vector(f, t.records);
    put_vector(f, t.hashes);
    put_vector(f, t.irq);
    put_vector(f, t.samples);
    put_vector(f, runs);
    fflush(f);
    _exit(ferror(f) ? 1 : 0);
  }
  g_events_off = true;
  const Trace spans = run_script(script, true, pal, audio_rate);
  g_events_off = false;
  g_look_every_cycle = true;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  rewind(f);
  Trace events;
  std::vector<uint64_t> runs;
  ASSERT_TRUE(get_vector(f, events.records) && get_vector(f, events.hashes) && get_vector(f, events.irq) &&
              get_vector(f, events.samples) && get_vector(f, runs));
  fclose(f);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_GT(runs[0], 0u) << "the events were never taken";
  if (whole_owed) {
    EXPECT_GT(runs[1], 0u) << "no whole-road cycle owed its sound step";
  }
  EXPECT_GT(spans.samples.size(), 50u);
  ASSERT_EQ(events.records.size(), 1u);
  ASSERT_EQ(spans.records.size(), 1u);
  EXPECT_EQ(events.records[0], spans.records[0]) << "record after the script";
  EXPECT_EQ(events.hashes, spans.hashes);
  EXPECT_EQ(events.irq, spans.irq);
  EXPECT_EQ(events.samples, spans.samples);
}

// A script builder: idle cycles, register writes, reads.
struct Script {
  std::vector<Step> steps;
  void idle(int n) {
    for (int i = 0; i < n; i++) steps.push_back({IDLE, 0, 0});
  }
  void w(uint16_t a, uint8_t v) { steps.push_back({WRITE, a, v}); }
  void r(uint16_t a) { steps.push_back({READ, a, 0}); }
};

// Hand-made: every channel set up, then the modes and features one after the other.
std::vector<Step> feature_script() {
  Script s;
  s.idle(20);
  s.w(0x4015, 0x0F);
  // Pulse 1: envelope with loop; sweep up. Pulse 2: constant volume, sweep down (negate).
  s.w(0x4000, 0x26); s.w(0x4001, 0x91); s.w(0x4002, 0xF0); s.w(0x4003, 0x09);
  s.w(0x4004, 0x9F); s.w(0x4005, 0xA9); s.w(0x4006, 0x20); s.w(0x4007, 0x13);
  // Triangle with linear counter; noise in short mode, halted at constant volume (envelope later).
  s.w(0x4008, 0x60); s.w(0x400A, 0x42); s.w(0x400B, 0x1A);
  s.w(0x400C, 0x3A); s.w(0x400E, 0x83); s.w(0x400F, 0x08);
  // DMC: IRQ at the end of a short sample.
  s.w(0x4010, 0x8E); s.w(0x4011, 0x40); s.w(0x4012, 0x01); s.w(0x4013, 0x01); s.w(0x4015, 0x1F);
  s.w(0x4017, 0x00);  // four-step, IRQ on
  for (int i = 0; i < 40; i++) {
    s.idle(497);
    if (i % 10 == 5) s.steps.push_back({DEBUG_SET, (uint16_t)((i / 10) & 1), (uint8_t)(i * 7)});
    s.idle(500);
    s.r(0x4015);
    if (i % 8 == 3) s.steps.push_back({MUTE, 0, (uint8_t)(1u << (i / 8))});  // one channel muted a while
    if (i % 8 == 6) s.steps.push_back({MUTE, 0, 0});
  }
  // Length halts switched while counting; a $4003 write near a half-frame clock.
  s.w(0x4000, 0x06); s.w(0x400C, 0x25); s.w(0x4008, 0xE0);
  s.idle(7000);
  s.w(0x4003, 0x28);
  s.idle(3);
  s.w(0x400B, 0x08);
  // DMC looping; disabled and enabled again at a run of timer phases (delays, implicit abort).
  s.w(0x4010, 0x4F);
  s.w(0x4015, 0x1F);
  for (int i = 0; i < 60; i++) {
    s.idle(3 + i % 7);
    s.w(0x4015, (i & 1) ? 0x1F : 0x0F);
  }
  s.idle(5000);
  s.w(0x4017, 0x80);  // five-step: the quarter and half clocks from the write
  s.steps.push_back({RELOAD_STATE, 0, 0});  // kept with the restart and the clocks pending
  for (int i = 0; i < 30; i++) {
    s.idle(1499);
    s.r(0x4015);
  }
  s.w(0x4017, 0xC0);  // five-step, inhibit
  s.idle(40000);
  s.w(0x4017, 0x40);  // four-step, inhibit: the flag still rises and falls
  s.idle(31000);
  s.w(0x4017, 0x00);
  s.idle(30000);
  s.r(0x4015);
  // Controllers: strobe, eight reads of each port with gaps, a held strobe.
  s.steps.push_back({BUTTONS, 0, 0xA5});
  s.steps.push_back({BUTTONS, 1, 0x3C});
  s.w(0x4016, 1);
  s.idle(3);
  s.w(0x4016, 0);
  for (int i = 0; i < 9; i++) {
    s.r(0x4016);
    s.idle(i % 3);
    s.r(0x4017);
  }
  s.w(0x4016, 1);
  s.idle(50);
  s.w(0x4016, 0);
  // Sprite DMA with the DMC running; the kept state loaded on a quiet cycle, twice.
  s.w(0x4014, 0x02);
  s.idle(20000);
  s.steps.push_back({RELOAD_STATE, 0, 0});
  s.idle(20000);
  s.steps.push_back({RELOAD_STATE, 0, 0});
  s.idle(10000);
  return s.steps;
}

// Seeded random register traffic: writes to every register, reads of $4015-$4017, idle runs.
std::vector<Step> random_script(uint32_t seed, int length) {
  uint32_t x = seed;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  Script s;
  s.w(0x4015, 0x1F);
  while ((int)s.steps.size() < length) {
    const uint32_t r = next();
    switch (r % 8) {
      case 0:
      case 1: {
        uint16_t reg = (uint16_t)(next() % 0x18);
        if (reg == 0x14 && (next() & 7)) reg = 0x15;  // sprite DMA now and then
        if (reg == 0x16) reg = 0x17;                  // strobes come from their own case
        uint8_t v = (uint8_t)next();
        if (reg == 0x17 && (next() & 3)) v &= 0xC0;
        s.w((uint16_t)(0x4000 | reg), v);
        break;
      }
      case 2:
        s.r((uint16_t)(0x4015 + next() % 3));
        break;
      case 3:
        s.w(0x4016, (uint8_t)(next() & 1));
        break;
      default:
        s.idle((int)(next() % ((r & 0x100) ? 3000 : 40)));
        break;
    }
  }
  return s.steps;
}

struct RoadCase {
  const char *name;
  uint8_t pal;
  int32_t audio_rate;
};

// 11025 Hz: long samples; 56818 Hz: a sample period just short of 32 cycles, where the phase's
// whole steps may round (the output stage then adds cycle by cycle).
const RoadCase ROAD_CASES[] = {{"NTSC, sound off", 0, 0},
                               {"NTSC, sound at 48000 Hz", 0, 48000},
                               {"PAL, sound off", 1, 0},
                               {"PAL, sound at 44100 Hz", 1, 44100},
                               {"NTSC, sound at 11025 Hz", 0, 11025},
                               {"NTSC, sound at 56818 Hz", 0, 56818}};

TEST(ApuQuietStep, FeatureScriptMatchesTheWholeRoadEveryCycle) {
  const std::vector<Step> script = feature_script();
  for (const RoadCase &c : ROAD_CASES) {
    SCOPED_TRACE(c.name);
    compare_roads(script, c.pal, c.audio_rate, c.audio_rate ? 1000 : 0);
  }
}

TEST(ApuQuietStep, RandomRegisterTrafficMatchesTheWholeRoadEveryCycle) {
  for (uint32_t seed : {0x1234567u, 0x9E3779B9u, 0xC0FFEEu}) {
    const std::vector<Step> script = random_script(seed, 12000);
    for (const RoadCase &c : ROAD_CASES) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      compare_roads(script, c.pal, c.audio_rate, 0);
    }
  }
}

// Nobody looking in between: the quiet road's sound steps wait and run in long spans, with mutes,
// state reloads and the debugging setters falling inside them.
TEST(ApuQuietStep, OwedSoundStepsGiveTheWholeRoadsSamplesAndRecord) {
  const std::vector<Step> feature = feature_script();
  for (const RoadCase &c : ROAD_CASES) {
    if (!c.audio_rate) continue;
    SCOPED_TRACE(c.name);
    compare_roads(feature, c.pal, c.audio_rate, 1000, true);
    for (uint32_t seed : {0x2468ACEu, 0x13579BDu}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed);
      compare_roads(random_script(seed, 12000), c.pal, c.audio_rate, 0, true);
    }
  }
}

// Music as games make it: every channel sounding at once, notes changed every few thousand cycles,
// the noise at its short periods (counted in bulk) and long ones, both of its modes, the DMC
// playing a looped sample whose bits move the level, and a channel muted now and then.
std::vector<Step> music_script() {
  Script s;
  s.w(0x4015, 0x0F);
  s.w(0x4010, 0x4F);  // DMC: loop, fastest rate
  s.w(0x4012, 0x10);
  s.w(0x4013, 0x04);
  s.w(0x4015, 0x1F);
  for (int note = 0; note < 48; note++) {
    const uint8_t duty = uint8_t((note & 3) << 6);
    s.w(0x4000, uint8_t(duty | ((note & 1) ? 0x3A : 0x0F)));  // constant volume or a decaying envelope
    s.w(0x4002, uint8_t(0x40 + note * 5));
    s.w(0x4003, uint8_t(0x08 | (note % 3)));
    s.w(0x4004, uint8_t(((note + 1) & 3) << 6 | 0x38));
    s.w(0x4005, (note % 6) == 2 ? 0x8A : 0x00);  // a sweep now and then
    s.w(0x4006, uint8_t(0x90 - note));
    s.w(0x4007, 0x09);
    s.w(0x4008, 0xC0);
    s.w(0x400A, uint8_t(0x20 + note * 3));
    s.w(0x400B, 0x08);
    s.w(0x400C, uint8_t((note & 2) ? 0x34 : 0x0C));
    s.w(0x400E, uint8_t(((note & 8) ? 0x80 : 0x00) | (note % 16)));
    s.w(0x400F, 0x18);
    if (note % 12 == 5) s.steps.push_back({MUTE, 0, uint8_t(1u << (note / 12))});
    if (note % 12 == 9) s.steps.push_back({MUTE, 0, 0});
    if (note % 7 == 3) s.w(0x4011, uint8_t(note * 2));  // the DMC level set directly
    s.idle(2500 + (note % 5) * 411);
    if (note % 4 == 1) s.r(0x4015);
  }
  s.idle(20000);
  return s.steps;
}

TEST(ApuSoundEvents, OwedStepsByEventsGiveTheSpansSamplesAndRecord) {
  const std::vector<Step> music = music_script(), feature = feature_script();
  for (const RoadCase &c : ROAD_CASES) {
    if (!c.audio_rate) continue;
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("music");
      compare_events(music, c.pal, c.audio_rate, true);
    }
    {
      SCOPED_TRACE("features");
      compare_events(feature, c.pal, c.audio_rate);
    }
    for (uint32_t seed : {0x5EEDu, 0xBADC0DEu}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed);
      compare_events(random_script(seed, 12000), c.pal, c.audio_rate);
    }
  }
}

// The music against the whole road too (every cycle mixed afresh), with the owed steps by events.
TEST(ApuSoundEvents, MusicByEventsMatchesTheWholeRoad) {
  const std::vector<Step> music = music_script();
  for (const RoadCase &c : ROAD_CASES) {
    if (!c.audio_rate) continue;
    SCOPED_TRACE(c.name);
    compare_roads(music, c.pal, c.audio_rate, 1000, true);
  }
}

// At a very high rate a sample spans under five cycles, so one run of owed steps between two of the
// frame counter's clocks closes more samples than the output stage holds pending: the run hands
// them on part by part, and a stretch without a change (the silence before the music) longer than
// the whole buffer is cut where it would fill. The events must still give the spans' samples.
TEST(ApuSoundEvents, RunsClosingMoreSamplesThanTheOutputHoldsGiveTheSpansSamples) {
  Script s;
  s.idle(30000);
  const std::vector<Step> music = music_script();
  s.steps.insert(s.steps.end(), music.begin(), music.end());
  for (uint8_t pal : {0, 1}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    compare_events(s.steps, pal, 384000);
  }
}

// The script must reach what it is meant to compare: frame IRQs in both modes, the inhibited flag
// and the DMC IRQ.
TEST(ApuQuietStep, FeatureScriptReachesTheEventsItCompares) {
  static bool frame_irq, dmc_irq, five_step, inhibit_flag;
  frame_irq = dmc_irq = five_step = inhibit_flag = false;
  run_script(feature_script(), true, 0, 0, SIZE_MAX, nullptr, [](const ApuState &a) {
    frame_irq |= a.frame_irq_out != 0;
    dmc_irq |= a.dmc_irq != 0;
    five_step |= a.five_step && a.counter > 37000;
    inhibit_flag |= a.irq_inhibit && a.frame_irq;
  });
  EXPECT_TRUE(frame_irq);
  EXPECT_TRUE(dmc_irq);
  EXPECT_TRUE(five_step);
  EXPECT_TRUE(inhibit_flag);
}

// A sample's sum taken from the kept prefix sums is the sum of its cycles added one by one, for
// levels of every kind a board adds (rounding ones, negative ones, zeros of both signs), asked in a
// scrambled order and from more levels than the table keeps, so that levels share and retake slots.
TEST(ApuSampleSums, PrefixSumsAreTheCyclesAddedOneByOne) {
  std::vector<double> levels = {0.0, -0.0, 0.004, 1.0 / 3.0, -0.3071, 0.1 + 0.2, 5e-324, 1e-300, 123456.789, -7.0};
  uint32_t r = 0x9E3779B9u;
  auto next = [&r]() { return r = r * 1664525u + 1013904223u; };
  for (int i = 0; i < 150; i++) levels.push_back(double(int32_t(next())) / double(next() | 1u));
  for (int pass = 0; pass < 3; pass++)
    for (size_t i = 0; i < levels.size() * 4; i++) {
      const double x = levels[next() % levels.size()];
      const uint32_t j = next() % 49;
      double one_by_one = 0.0;
      for (uint32_t c = 0; c < j; c++) one_by_one += x;
      const double kept = apu_prefix_sum(x, j);
      ASSERT_EQ(0, std::memcmp(&kept, &one_by_one, sizeof kept)) << "x " << x << " j " << j;
    }
}

}  // namespace
