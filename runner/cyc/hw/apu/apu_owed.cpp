// APU: the owed sound steps, run together (see apu_sound_step in apu.cpp): in spans between the
// channels' steps, or from one level change to the next (the sound events), with the DMC's and a
// keyed board's level changes noted on the way. Nothing here runs per cycle; no allocation.
//
// Sections: sound steps in spans (with the sample sums); sound events; the keyed board's notes; the
// owed steps' run.
#include "hw/apu/apu.h"
#include "hw/roads.h"

#include <cstring>

#include "hw/apu/apu_mix.h"
#include "hw/apu/apu_parts.h"
#include "hw/bus/bus.h"
#include "hw/cart/cart.h"

static ApuQuiet &quiet = apu_quiet;
static ApuAudio &audio = apu_audio;
ApuKeyOwed apu_key_owed;
static ApuKeyOwed &key_owed = apu_key_owed;

// The DMC level's changes on owed whole-road cycles (apu_whole_step_owe): the owed step each lands
// on (counted from the first owed step) and the level from there on, in order.
constexpr uint32_t DMC_OWED_MAX = 256;  // a DMC at its fastest changes about 550 times a frame
static struct {
  uint32_t at[DMC_OWED_MAX + 1];  // and NO_CHANGE after the last while the events run
  uint8_t level[DMC_OWED_MAX];
  uint32_t count;
} dmc_owed;

// ---- sound steps in spans
// A quiet cycle's sound step changes nothing but the channel timers and waveform steps and adds the
// mix to the output average, so while the mute mask stays, it may wait: its cycle is counted as
// owed, and the owed steps run together, exactly as they would have one by one, as soon as anything
// could see or change what they touch (every APU entry point that wakes it, the whole road, the
// sample reads, the state pointer, the levels). Between the timer events of the channels whose
// level follows their waveform the timers count in closed form and the mix is added cycle by cycle;
// an event cycle takes the single step. A board with expansion sound in spans (hw_board_sound)
// counts the same cycles: its sound runs along, and its level's changes are events too.

// The output average while a span adds to it (loaded from the output stage, stored back after).
struct Average {
  double sum, phase;
  uint32_t count;
  uint8_t sum_of_mixes;
};

static Average average_load() { return {audio.sum, audio.phase, audio.count, audio.sum_of_mixes}; }

static void average_store(const Average &a) {
  audio.sum = a.sum;
  audio.phase = a.phase;
  audio.count = a.count;
  audio.sum_of_mixes = uint8_t(a.count == 0 || a.sum_of_mixes);
}

// The cycles from the phase to the one that ends the sample: the first m with phase + m >= per.
// Only where phase_exact holds: phase and per are multiples of the step at per + 1 below it, so
// per - phase and phase + m are exact, and m is per - phase rounded up (0 once phase >= per).
static inline uint32_t cycles_to_sample_end(double phase, double per) {
  const double d = per - phase;
  if (!(d > 0.0)) return 0;
  const uint32_t m = uint32_t(d);
  return m + (double(m) < d ? 1u : 0u);
}

// The sample ends on the cycle just added: out through the filters, and a new one begins.
static inline void sample_close(Average &a, double per) {
  a.phase -= per;
  apu_audio_emit(a.sum, a.count);
  a.sum = 0;
  a.count = 0;
  a.sum_of_mixes = 1;
}

// The channels' timers over k cycles from parity put, in closed form.
static void span_timers(uint32_t k, uint8_t put) {
  const uint32_t gets = put ? k / 2 : (k + 1) / 2;
  for (int ch = 0; ch < 2; ch++) apu_pulse_span(ch, gets);
  apu_noise_span(k);
  apu_triangle_span(k);
}

// k cycles of the level x, a channel mix (phase_exact and sum_of_mixes hold): every addition is
// exact, so a sample's cycles go in at once, and the sum, count and phase are those of the single
// steps.
static void span_add_mixes(Average &a, uint32_t k, double x) {
  const double per = audio.cycles_per_sample;
  while (k) {
    const uint32_t m = cycles_to_sample_end(a.phase, per);
    if (m > k) {
      a.sum += x * double(k);
      a.count += k;
      a.phase += double(k);
      return;
    }
    a.sum += x * double(m);
    a.count += m;
    a.phase += double(m);
    sample_close(a, per);
    k -= m;
  }
}

// ---- sample sums
// Where a level is not a channel mix its additions round, so a sample's sum must be its cycles added
// one by one, in order. But a sample that begins inside a span of one level x holds, j cycles in,
// the same value every time: x added j times to 0. Those prefix sums are a function of x and j
// alone, so they are kept per level, made once by the same additions, and such a sample's cycles
// cost one look-up. Nothing here is machine state: the table only saves the additions.
constexpr uint32_t PREFIX_MAX = 48;  // the longest sample looked up (48 kHz and down to 37 kHz at NTSC)
constexpr uint32_t PREFIX_SLOTS = 64;
static struct PrefixSums {
  uint64_t key;  // the level's bits
  uint32_t len;  // sums made: sum[0] .. sum[len - 1]
  double sum[PREFIX_MAX + 1];
} prefix_sums[PREFIX_SLOTS];

double apu_prefix_sum(double x, uint32_t j) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  PrefixSums &e = prefix_sums[(bits ^ bits >> 21 ^ bits >> 42) & (PREFIX_SLOTS - 1)];
  if (e.key != bits || !e.len) {
    e.key = bits;
    e.sum[0] = 0.0;
    e.len = 1;
  }
  // Made in a register, stored on the way: the additions' chain does not wait on the stores.
  double sum = e.sum[e.len - 1];
  for (uint32_t i = e.len; i <= j; i++) {
    sum += x;
    e.sum[i] = sum;
  }
  if (e.len <= j) e.len = j + 1;
  return e.sum[j];
}

// x added n times to s, one by one.
static inline double add_each(double s, double x, uint32_t n) {
  for (; n >= 4; n -= 4) {
    s += x;
    s += x;
    s += x;
    s += x;
  }
  for (; n; n--) s += x;
  return s;
}

static inline bool plus_zero(double s) {
  uint64_t bits;
  std::memcpy(&bits, &s, sizeof bits);
  return bits == 0;
}

// k cycles of the level x added one by one, in the order the single steps add them, where the
// phase's additions may round (no phase_exact).
static void span_add_cycles_rounding(Average &a, uint32_t k, double x, bool mix_only) {
  const double per = audio.cycles_per_sample;
  double sum = a.sum, phase = a.phase;
  uint32_t count = a.count;
  for (uint32_t i = 0; i < k;) {
    // Eight cycles at a time while none of them ends a sample (the phase only climbs); the
    // additions stay one by one, in the same order.
    while (k - i >= 8) {
      const double p = phase + 1.0 + 1.0 + 1.0 + 1.0 + 1.0 + 1.0 + 1.0 + 1.0;
      if (p >= per) break;
      phase = p;
      sum += x; sum += x; sum += x; sum += x;
      sum += x; sum += x; sum += x; sum += x;
      count += 8;
      i += 8;
    }
    // Then four and two while they still fall short of it, and one by one up to the cycle that
    // ends the sample, or the span's end.
    if (k - i >= 4) {
      const double p = phase + 1.0 + 1.0 + 1.0 + 1.0;
      if (p < per) {
        phase = p;
        sum += x; sum += x; sum += x; sum += x;
        count += 4;
        i += 4;
      }
    }
    if (k - i >= 2) {
      const double p = phase + 1.0 + 1.0;
      if (p < per) {
        phase = p;
        sum += x; sum += x;
        count += 2;
        i += 2;
      }
    }
    a.sum_of_mixes &= mix_only;
    while (i < k) {
      sum += x;
      count++;
      phase += 1.0;
      i++;
      if (phase >= per) {
        a.sum = sum;
        a.count = count;
        a.phase = phase;
        sample_close(a, per);
        sum = 0;
        count = 0;
        phase = a.phase;
        break;
      }
    }
  }
  a.sum = sum;
  a.phase = phase;
  a.count = count;
}

// k cycles of the level x, each added to the sum as the single steps add them: a sample that
// begins in the span takes its sum from the prefix sums, the rest go one by one. With phase_exact the
// phase's additions are exact, so a sample's cycles move it at once.
static void span_add_cycles(Average &a, uint32_t k, double x, bool mix_only) {
  if (!audio.phase_exact) return span_add_cycles_rounding(a, k, x, mix_only);
  const double per = audio.cycles_per_sample;
  while (k) {
    const uint32_t m = cycles_to_sample_end(a.phase, per);
    const uint32_t j = m < k ? m : k;
    if (a.count == 0 && j <= PREFIX_MAX && plus_zero(a.sum))
      a.sum = apu_prefix_sum(x, j);
    else
      a.sum = add_each(a.sum, x, j);
    a.count += j;
    a.phase += double(j);
    a.sum_of_mixes &= mix_only;
    if (j < m) return;
    sample_close(a, per);
    k -= j;
  }
}

// k sound steps with no event of an audible channel among them, from parity put; board is the
// level the board's sound adds on each of them.
static void sound_span(uint32_t k, uint8_t put, double board) {
  span_timers(k, put);
  double x = (double)quiet.mix;
  x += board;
  const bool mix_only = x == (double)quiet.mix;
  Average a = average_load();
  if (mix_only && a.sum_of_mixes && audio.phase_exact) span_add_mixes(a, k, x);
  else span_add_cycles(a, k, x, mix_only);
  average_store(a);
}

// ---- sound events
// Without a board's sound, the owed steps' mix moves only where an audible channel's level changes:
// a pulse at the duty steps that flip its duty bit, the triangle at every step but the two that
// repeat a level, the noise at the shifts that bring a new bit 0. Where every level added is a
// channel mix (exact sums), the run goes from one change to the next in one go, a sample's share
// at once; the timers then count the whole run in closed form. A keyed board's level moves only
// where its key does (the notes of apu_key_moved), so its run goes by events too, each stretch's
// cycles added in order where the sums round.

constexpr uint32_t NO_CHANGE = 0xFFFFFFFFu;

// The duty steps from step d to the first whose duty bit differs from d's (1-7).
static constexpr struct DutyNext {
  uint8_t v[4][8];
  constexpr DutyNext() : v{} {
    for (int duty = 0; duty < 4; duty++)
      for (int d = 0; d < 8; d++) {
        const auto bit = [duty](int s) { return (APU_DUTY[duty] >> (7 - (s & 7))) & 1; };
        int j = 1;
        while (j < 8 && bit(d + j) == bit(d)) j++;
        v[duty][d] = uint8_t(j);
      }
  }
} DUTY_NEXT;

static inline uint8_t triangle_out(uint8_t step) { return step < 16 ? 15 - step : step - 16; }

// The channels of one run of events: for each audible channel the owed cycle (from 0) whose step
// changes its level next (NO_CHANGE: the level stays), the cycles between its steps, where its
// waveform stands then, and its level in the mix. Plain fields, no arrays: the events' loop keeps a
// copy in registers.
struct PulseEvents {
  uint32_t at, every;
  uint8_t step, duty, vol, lv;  // the duty step at the change
};
struct Events {
  PulseEvents p1, p2;
  uint32_t tri_at, tri_every;
  uint8_t tri_step, tri_lv;  // the step at the change
  uint32_t noise_at, noise_every;
  unsigned noise;            // the register before the shifts up to the change
  uint8_t shifts, tap, noise_vol, noise_lv;
  uint32_t dmc_at, dmc_next;  // the DMC's next kept change, and its index
  uint8_t dmc_lv;
};

static inline float events_mix(const Events &e) {
  return apu_audio.pulse_table[e.p1.lv + e.p2.lv] + apu_audio.tnd_table[3 * e.tri_lv + 2 * e.noise_lv + e.dmc_lv];
}

// The noise's shifts (1 to 15 - tap) up to the first that brings a bit 0 other than s's, or the
// most that may be taken at once when none within them does. Bit 0 after j <= 14 shifts is bit j.
static inline uint8_t noise_shifts_to_change(unsigned s, unsigned tap) {
  const unsigned most = 15 - tap;
  const unsigned differ = (s ^ (0u - (s & 1u))) & ((2u << most) - 2u);
  return uint8_t(differ ? __builtin_ctz(differ) : most);
}

// j shifts at once (j <= 15 - tap: their feedback bits are all in the register already).
static inline unsigned noise_shift_by(unsigned s, unsigned j, unsigned tap) {
  return (s >> j) | (((s ^ (s >> tap)) & ((1u << j) - 1u)) << (15 - j));
}

static inline void pulse_next(PulseEvents &p) {
  const uint8_t j = DUTY_NEXT.v[p.duty][p.step];
  p.at += uint32_t(j) * p.every;
  p.step = uint8_t((p.step + j) & 7);
}

static inline void triangle_next(Events &e) {
  const uint8_t j = (e.tri_step & 15) == 15 ? 2 : 1;
  e.tri_at += uint32_t(j) * e.tri_every;
  e.tri_step = uint8_t((e.tri_step + j) & 31);
}

static inline void noise_next(Events &e) {
  const uint8_t j = noise_shifts_to_change(e.noise, e.tap);
  e.noise_at += uint32_t(j) * e.noise_every;
  e.shifts = j;
}

static void pulse_start(PulseEvents &p, int ch, bool audible, uint8_t put) {
  p.lv = quiet.lv[ch];
  p.at = NO_CHANGE;
  if (!audible) return;
  p.duty = uint8_t(apu.reg[ch * 4] >> 6);
  p.vol = apu_pulse_volume(ch);
  p.every = 2u * (uint32_t(apu.pulse[ch].period) + 1u);
  p.step = apu.pulse[ch].duty_step;
  p.at = apu_pulse_cycles_to_step(ch, put) - p.every;  // the step before the first
  pulse_next(p);
}

// The first changes from the record as it stands; false where the run cannot go by events (the
// triangle's output not yet following its step).
static bool events_start(Events &e, uint8_t put) {
  const uint8_t a = quiet.audible;
  pulse_start(e.p1, 0, a & 1, put);
  pulse_start(e.p2, 1, a & 2, put);
  e.tri_lv = quiet.lv[2];
  e.tri_at = NO_CHANGE;
  if ((a & 4) && apu_triangle_stepping()) {
    if (apu.tri_output != triangle_out(apu.tri_step)) return false;
    e.tri_every = uint32_t(apu.tri_period) + 1u;
    e.tri_step = apu.tri_step;
    e.tri_at = uint32_t(apu.tri_timer) - e.tri_every;
    triangle_next(e);
  }
  e.noise_lv = quiet.lv[3];
  e.noise_at = NO_CHANGE;
  if (a & 8) {
    e.noise_vol = apu_noise_volume();
    e.noise_every = apu.noise_period;
    e.tap = uint8_t(apu_noise_tap());
    e.noise = apu.noise_shift;
    e.noise_at = apu_noise_cycles_to_shift() - e.noise_every;
    noise_next(e);
  }
  e.dmc_lv = quiet.lv[4];
  e.dmc_next = 0;
  dmc_owed.at[dmc_owed.count] = NO_CHANGE;  // the list's end
  e.dmc_at = dmc_owed.at[0];
  return true;
}

// The first change of the channels that change seldom (the pulses, the triangle), or n.
static inline uint32_t events_rare_next(const Events &e, uint32_t n) {
  uint32_t next = n < e.p1.at ? n : e.p1.at;
  next = next < e.p2.at ? next : e.p2.at;
  return next < e.tri_at ? next : e.tri_at;
}

static inline void pulse_take(PulseEvents &p) {
  p.lv = ((APU_DUTY[p.duty] >> (7 - p.step)) & 1) ? p.vol : 0;
  pulse_next(p);
}

// The seldom changes due on cycle now, in the levels, and each channel's next one.
static inline void events_take_rare(Events &e, uint32_t now) {
  if (e.p1.at == now) pulse_take(e.p1);
  if (e.p2.at == now) pulse_take(e.p2);
  if (e.tri_at == now) {
    e.tri_lv = triangle_out(e.tri_step);
    triangle_next(e);
  }
}

static inline void noise_take(Events &e) {
  e.noise = noise_shift_by(e.noise, e.shifts, e.tap);
  e.noise_lv = uint8_t(e.noise_vol & (0u - (~e.noise & 1u)));  // 0 while bit 0 is set (no branch: it is random)
  noise_next(e);
}

static inline void dmc_take(Events &e, uint8_t dmc_muted) {
  e.dmc_lv = dmc_owed.level[e.dmc_next] & dmc_muted;
  e.dmc_at = dmc_owed.at[++e.dmc_next];
}

// A noise of short period changes its level more often than samples end: it is counted in bulk
// instead, its register shifted many steps at once, and each sample portion adds the mix with the
// noise's level on for the cycles its bit 0 is 0 and off for the rest (exact sums, in any order).
struct NoiseBulk {
  unsigned s;      // the register
  uint32_t left;   // cycles its bit 0 still holds (0: it shifts on the next)
  uint32_t every;  // the period
  uint8_t tap;
  double on, off;  // the mix with the noise's level on and off
};

// Whether the noise goes in bulk: audible, and shifting more than twice a sample.
static inline bool noise_bulk_wanted(const Events &e) {
  return e.noise_at != NO_CHANGE && 2.0 * double(e.noise_every) < audio.cycles_per_sample;
}

// Of the next k cycles, those with the noise's bit 0 at 0; the register moved on past them.
static inline uint32_t noise_bulk_on(NoiseBulk &b, uint32_t k) {
  if (k <= b.left) {
    b.left -= k;
    return (b.s & 1) ? 0 : k;
  }
  uint32_t on = (b.s & 1) ? 0 : b.left;
  k -= b.left;
  uint32_t whole = k / b.every;
  const uint32_t part = k % b.every;
  const unsigned most = 15u - b.tap;
  uint32_t zeros = 0;
  while (whole) {  // bit j of the register is bit 0 after j shifts
    const unsigned j = whole < most ? whole : most;
    zeros += uint32_t(__builtin_popcount(~b.s & ((2u << j) - 2u)));
    b.s = noise_shift_by(b.s, j, b.tap);
    whole -= j;
  }
  on += zeros * b.every;
  b.left = 0;
  if (part) {
    b.s = noise_shift_by(b.s, 1, b.tap);
    if (!(b.s & 1)) on += part;
    b.left = b.every - part;
  }
  return on;
}

// The mix of the levels with the noise's on and off.
static inline void noise_bulk_mixes(NoiseBulk &b, Events e) {
  e.noise_lv = e.noise_vol;
  b.on = (double)events_mix(e);
  e.noise_lv = 0;
  b.off = (double)events_mix(e);
}

// The output phase in whole units (phase_exact holds), a sample's end found by integer steps off
// the chain of double additions, with the values the double steps give (every one of them exact).
// Once the phase p is below one cycle's unit, the sample ends after per_cycles cycles, one more
// while p < per_rest, and the phase after it is (p - per_rest) modulo the unit.
struct SampleGrid {
  int64_t unit, rest;
  uint32_t cycles;
  uint32_t length(int64_t p) const { return cycles + (p < rest ? 1u : 0u); }
  int64_t after(int64_t p) const { return (p - rest) & (unit - 1); }
};

// The events' loop over n owed steps (the noise in bulk or not), from the phase p0 in units: each
// stretch between two changes goes into the samples at once, and the samples it closes go straight
// into the output stage's pending ones, with room made beforehand (a sample spans at least
// g.cycles cycles, so the stretches that end below limit cannot fill it).
// The mix as two table entries while the events run: the triangle's, the noise's and the DMC's
// levels move the second one's index on, the pulses' levels (seldom) the first entry. rare: the
// next change of the seldom channels, or the run's end.
struct EventsMix {
  uint32_t tnd;
  float pulses;
  uint32_t rare;
  uint8_t dmc_muted;  // 0 where the DMC is muted, else all ones
};

// The changes due at owed step now (short of the run's end n), in the levels and the mix.
static inline void events_take(Events &e, uint32_t now, uint32_t n, EventsMix &m) {
  if (m.rare == now) [[unlikely]] {
    const uint32_t tri_before = e.tri_lv;
    events_take_rare(e, now);
    m.tnd += 3u * (e.tri_lv - tri_before);
    m.pulses = apu_audio.pulse_table[e.p1.lv + e.p2.lv];
    m.rare = events_rare_next(e, n);
  }
  if (e.noise_at == now) {
    const uint32_t before = e.noise_lv;
    noise_take(e);
    m.tnd += 2u * (e.noise_lv - before);
  }
  if (e.dmc_at == now) {
    const uint32_t before = e.dmc_lv;
    dmc_take(e, m.dmc_muted);
    m.tnd += e.dmc_lv - before;
  }
}

// k cycles of the level x with a keyed board's level in it: exact sums (x a channel mix, and so
// far every level of the sample) go in at once, the others one by one in order as the single
// steps add them (from the prefix sums while the sample holds +0, as it does where it begins).
static inline void keyed_add(double &sum, bool &exact, double x, bool x_mix, uint32_t k) {
  if (!k) return;
  if (x_mix && exact)
    sum += x * double(k);
  else if (k <= PREFIX_MAX && plus_zero(sum))
    sum = apu_prefix_sum(x, k);
  else
    sum = add_each(sum, x, k);
  exact = exact && x_mix;
}

// The events' loops: the channels' levels only (their sums exact), with the noise in bulk, or with
// a keyed board's level added (each change of its key an event too, its sums rounding).
enum EventsMode { EVENTS_MIXES, EVENTS_BULK, EVENTS_KEYED };

template <EventsMode MODE>
[[gnu::noinline]] static void events_loop(Events &run, NoiseBulk &nb, uint32_t n, Average &a, int64_t p0) {
  Events e = run;  // a local copy, which nothing else can reach: the compiler keeps what it can in registers
  const SampleGrid g{audio.unit, audio.per_rest, audio.per_cycles};
  // p: the phase at cycle end - length(p) of the run (at or before its start), where the sample in
  // progress ends at cycle end.
  int64_t p = p0 & (g.unit - 1);
  uint32_t end = g.length(p) - uint32_t(a.phase);
  uint32_t out = audio.pending, limit = (APU_PENDING_SIZE - 1 - out) * g.cycles;
  const float *const tnd_table = audio.tnd_table;
  EventsMix m{3u * e.tri_lv + 2u * e.noise_lv + e.dmc_lv, audio.pulse_table[e.p1.lv + e.p2.lv],
              events_rare_next(e, n), uint8_t((quiet.mix_mute & 16) ? 0 : 0xFF)};
  // The keyed board's level from the key's first value on, and its next change.
  double board = MODE == EVENTS_KEYED ? hw_cart_sound_key_level(key_owed.first) : 0.0;
  uint32_t ki = 0;
  if (MODE == EVENTS_KEYED) key_owed.at[key_owed.count] = NO_CHANGE;  // the list's end
  const uint32_t *const key_at = key_owed.at;
  double sum = a.sum, x = 0.0;
  bool x_mix = true, exact = a.sum_of_mixes;  // x is a channel mix; so is every level of the sample
  const auto level = [&] {
    const float mix = m.pulses + tnd_table[m.tnd];
    x = (double)mix;
    if constexpr (MODE == EVENTS_KEYED) {
      x += board;
      x_mix = x == (double)mix;
    }
  };
  level();
  uint32_t start = 0u - a.count;  // where the sample in progress began (its count: the cycles since)
  // k cycles of the level.
  const auto add = [&](uint32_t k) {
    if constexpr (MODE == EVENTS_BULK) {
      const uint32_t on = noise_bulk_on(nb, k);
      sum += nb.on * double(on) + nb.off * double(k - on);
    } else if constexpr (MODE == EVENTS_KEYED) {
      keyed_add(sum, exact, x, x_mix, k);
    } else {
      sum += x * double(k);
    }
  };
  for (uint32_t now = 0;;) {
    uint32_t next = m.rare < e.noise_at ? m.rare : e.noise_at;
    next = next < e.dmc_at ? next : e.dmc_at;
    if constexpr (MODE == EVENTS_KEYED) next = next < key_at[ki] ? next : key_at[ki];
    if (next >= limit) [[unlikely]] {
      audio.pending = out;
      apu_audio_filter_pending();
      out = 0;
      limit = now + (APU_PENDING_SIZE - 1) * g.cycles;
      // A longer stretch than the whole buffer takes: its first part now (no change is due at its
      // end, where the next stretch goes on).
      if (next >= limit) next = limit - 1;
    }
    for (; end <= next; end += g.length(p)) {
      add(end - now);
      now = end;
      audio.pending_sum[out] = sum;
      audio.pending_count[out++] = end - start;
      sum = 0;
      if constexpr (MODE == EVENTS_KEYED) exact = true;
      start = end;
      p = g.after(p);
    }
    add(next - now);
    now = next;
    if (m.rare == now && now == n) break;
    events_take(e, now, n, m);
    if constexpr (MODE == EVENTS_KEYED) {
      if (key_at[ki] == now) board = hw_cart_sound_key_level(key_owed.value[ki++]);
    }
    level();
    if constexpr (MODE == EVENTS_BULK) noise_bulk_mixes(nb, e);
  }
  audio.pending = out;
  a.sum = sum;
  a.count = n - start;
  if constexpr (MODE == EVENTS_KEYED) a.sum_of_mixes = exact;
  a.phase = double(p + int64_t(n - end + g.length(p)) * g.unit) / double(g.unit);
  run = e;
}

// n owed steps from parity put by events; false (nothing done) where they cannot go so. Between
// two changes the level stands: its cycles go into the sample at once, up to each sample's end.
// A keyed board's run keeps the noise out of bulk (its sums round, so their order counts): with a
// noise that wants it, the run goes in spans.
static bool sound_events_run(uint32_t n, uint8_t put, bool keyed) {
  const int64_t p0 = int64_t(audio.phase * double(audio.unit));
  if (p0 >= int64_t(audio.per_cycles) * audio.unit + audio.per_rest) return false;  // only a damaged record
  Events e{};
  if (!events_start(e, put)) return false;
  const bool bulk = noise_bulk_wanted(e);
  if (keyed && bulk) return false;
  NoiseBulk nb{};
  Average a = average_load();
  if (keyed) {
    events_loop<EVENTS_KEYED>(e, nb, n, a, p0);
    key_owed.count = 0;
    key_owed.first = key_owed.last;
    hw_road_counts.keyed_sound_runs++;
  } else if (bulk) {
    nb = {apu.noise_shift, apu_noise_cycles_to_shift(), e.noise_every, e.tap, 0.0, 0.0};
    e.noise_at = NO_CHANGE;
    noise_bulk_mixes(nb, e);
    events_loop<EVENTS_BULK>(e, nb, n, a, p0);
    e.noise_lv = (nb.s & 1) ? 0 : e.noise_vol;
  } else {
    events_loop<EVENTS_MIXES>(e, nb, n, a, p0);
  }
  average_store(a);
  span_timers(n, put);
  const uint8_t lv[5] = {e.p1.lv, e.p2.lv, e.tri_lv, e.noise_lv, e.dmc_lv};
  for (int i = 0; i < 5; i++) quiet.lv[i] = lv[i];
  quiet.mix = events_mix(e);
  dmc_owed.count = 0;
  hw_road_counts.sound_event_runs++;
  return true;
}

// Whether the owed steps may go by events: no board's sound in spans, exact sums so far (or a keyed
// board's level, whose sums go in order), a sound record.
static inline bool sound_events_ok(bool board, bool keyed = false) {
  return !board && (keyed || audio.sum_of_mixes) && audio.phase_exact && !hw_road_off(HW_ROAD_SOUND_EVENTS) &&
         apu.noise_period >= 2 && apu.noise_shift <= 0x7FFF;
}

// Below the frame counter's next event nothing of the whole road moves a channel but the DMC's
// level (the work that may wait then is the DMC's and the ports'), and the mix stands.
bool apu_whole_step_may_owe() {
  return quiet.sound && uint16_t(apu.counter + 1) < quiet.frame_limit && quiet.mix_valid &&
         quiet.owe == hw_apu_mute_mask && dmc_owed.count < DMC_OWED_MAX && quiet.owed < OWED_CAP &&
         sound_events_ok(false);
}

// The whole road ran without the owed steps: this cycle's sound step is owed with them, and a
// change of the DMC level kept for the step it lands on.
void apu_whole_step_owe(uint8_t level_before) {
  hw_quiet_settle();  // the index counts every owed step before this one
  // Written either way (there is room), kept only where the level moved: whether a DMC bit moves
  // it is the sample's data, which no predictor follows.
  dmc_owed.at[dmc_owed.count] = quiet.owed;
  dmc_owed.level[dmc_owed.count] = apu.dmc_level;
  dmc_owed.count += apu.dmc_level != level_before;
  quiet.owed++;
  hw_road_counts.whole_steps_owed++;
}

// ---- the keyed board's notes
// The board's clock moved its key to v after this cycle's sound step: the next owed step is the
// first to see it. A full list runs the owed steps first; with none owed, v is where the next ones
// start. So the notes stay whole where the owed steps are counted in one go (apu_sound_owe), which
// skips the first step's own look at the key. Out of line: its callers run every cycle.
[[gnu::noinline]] void apu_key_moved(uint8_t v) {
  if (hw_board_sound != HW_SOUND_KEYED) return;
  hw_quiet_settle();  // the index counts every owed step
  if (v == key_owed.last) return;
  if (key_owed.count == 256) apu_sound_run_owed();
  if (!quiet.owed) {
    key_owed.first = key_owed.last = v;
    return;
  }
  key_owed.at[key_owed.count] = quiet.owed;
  key_owed.value[key_owed.count++] = v;
  key_owed.last = v;
}

// ---- the owed steps' run

// The next owed cycle of the run on which an audible channel's step would change the mix (n: none).
static uint32_t owed_next_event(uint32_t n, uint8_t put) {
  uint32_t k = n;
  const uint8_t a = quiet.audible;
  for (int ch = 0; ch < 2; ch++)
    if (a & (1u << ch)) {
      const uint32_t e = apu_pulse_cycles_to_step(ch, put);
      if (e < k) k = e;
    }
  if ((a & 4) && apu_triangle_stepping() && apu.tri_timer < k) k = apu.tri_timer;
  if (a & 8) {
    const uint32_t e = apu_noise_cycles_to_shift();
    if (e < k) k = e;
  }
  if (apu.noise_period < 2) k = 0;  // only a damaged record: single steps
  return k;
}

// Fewer owed steps than this go in spans: a few steps seldom meet a change, and the events' setup
// (every channel's next change, the loop's frame) costs more than the spans' closed forms there.
constexpr uint32_t EVENTS_MIN_STEPS = 64;

void apu_sound_run_owed() {
  hw_quiet_settle();  // a lazy stretch of the bus owes steps it has not counted yet
  uint32_t n = quiet.owed;
  if (!n) return;
  quiet.owed = 0;
  const uint8_t now = apu.put, mask = hw_apu_mute_mask;
  uint8_t put = uint8_t(now ^ (n & 1));  // each owed cycle toggled put after its step
  const bool board = hw_board_sound == HW_SOUND_SPANS, keyed = hw_board_sound == HW_SOUND_KEYED;
  if (n >= EVENTS_MIN_STEPS && sound_events_ok(board, keyed) && sound_events_run(n, put, keyed)) return;
  hw_apu_mute_mask = quiet.mix_mute;     // the mask every owed cycle had
  double level = board ? hw_cart_sound_level() : keyed ? hw_cart_sound_key_level(key_owed.first) : 0.0;
  if (keyed) {
    key_owed.next = 0;
    hw_road_counts.keyed_sound_runs++;
  }
  // The DMC's kept changes (only where the events could have run them) land on single steps.
  const uint8_t dmc_now = apu.dmc_level;
  const uint32_t total = n;
  uint32_t dmc_next = 0;
  while (n) {
    // Up to the first event of a channel whose step would change the mix.
    uint32_t k = owed_next_event(n, put);
    if (board && k) k = hw_cart_sound_steady(k);
    // A keyed level's change or a kept DMC change ends the span; the step it lands on is taken singly.
    if (keyed && key_owed.next < key_owed.count && key_owed.at[key_owed.next] - (total - n) < k)
      k = key_owed.at[key_owed.next] - (total - n);
    if (dmc_next < dmc_owed.count && dmc_owed.at[dmc_next] - (total - n) < k) k = dmc_owed.at[dmc_next] - (total - n);
    if (k) {
      sound_span(k, put, level);
      if (board) hw_cart_sound_run(k);
      n -= k;
      put = uint8_t(put ^ (k & 1));
    }
    if (keyed && key_owed.next < key_owed.count && key_owed.at[key_owed.next] == total - n)
      level = hw_cart_sound_key_level(key_owed.value[key_owed.next++]);
    if (n) {
      apu.put = put;
      if (board) {
        // The board's clock counts the cycle before the APU steps it.
        hw_cart_sound_run(1);
        level = hw_cart_sound_level();
      }
      uint8_t moved = 0;
      if (dmc_next < dmc_owed.count && dmc_owed.at[dmc_next] == total - n) {
        apu.dmc_level = dmc_owed.level[dmc_next++];
        moved = 16;
      }
      apu_sound_cycle_owed(level, moved);
      put ^= 1;
      n--;
    }
  }
  apu.put = now;
  apu.dmc_level = dmc_now;
  dmc_owed.count = 0;
  key_owed.count = 0;
  key_owed.first = key_owed.last;
  hw_apu_mute_mask = mask;
}

