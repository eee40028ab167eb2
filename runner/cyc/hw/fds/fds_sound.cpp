// The RAM adapter's wavetable voice: 64-step wave, volume envelope, frequency modulator with its own
// table and envelope, master volume, and the output filter the mixer reads.
// Clocked every CPU cycle in integer arithmetic; only the output filter uses doubles, built with
// -ffp-contract=off so that every machine produces the same samples. No allocation, no printing.
#include <cstring>

#include "hw/fds/fds.h"
#include "hw/hw.h"

namespace {


// level * sample / 1152 for every clamped gain (0..32), master volume and 6-bit sample: the
// per-cycle output without a division.
struct OutTable {
  // Indexed by gain, master volume setting and sample. Gain 32 times the largest factor, 36, is
  // 1152, so full volume passes the sample through: 63 stays 63. At setting 3 it becomes 32 * 14 *
  // 63 / 1152 = 24.
  uint8_t v[33][4][64];
};
constexpr OutTable make_out_table() {
  OutTable t{};
  const uint8_t master[4] = {36, 24, 17, 14};
  for (int g = 0; g < 33; g++)
    for (int m = 0; m < 4; m++)
      for (int w = 0; w < 64; w++) t.v[g][m][w] = (uint8_t)(g * master[m] * w / 1152);
  return t;
}
constexpr OutTable OUT = make_out_table();
constexpr int8_t RESET_STEP = 127;
// Entry 4 is a sentinel and not a step; mod_step tests for it before adding, since 127 lies
// outside the real steps of -4 to 4.
const int8_t STEP[8] = {0, 1, 2, 4, RESET_STEP, -4, -2, -1};

uint8_t mesen2_audio;     // profile 1 or 2
uint8_t hardware_output;  // profile 2
uint32_t wave_steps, mod_steps;  // this frame
double filter;

inline HwFdsBlock &S() { return hw_cart.fds; }

inline uint8_t wave_out(const HwFdsBlock &s, uint8_t sample) {
  // A register write can set the gain as high as 63, but the table ends at 32, so higher gains
  // sound the same as 32.
  return OUT.v[s.vol_gain < 32 ? s.vol_gain : 32][s.master_vol & 3][sample & 63];
}

// Clocks per envelope step. Speed 0 at the power-on master speed 0xE8 gives 1 * 232 * 8 = 1856.
inline uint32_t env_period(uint8_t speed) { return (uint32_t)(speed + 1) * S().master_speed * 8u; }

// Recomputes the pitch offset from the counter, the modulator gain and vol_freq. Counter 10, gain
// 20 and frequency 256 give 200, then 12 with a remainder, raised to 14, and 14 * 256 / 64 = 56.
void refresh_mod_out() {
  HwFdsBlock &s = S();
  int32_t temp = (int32_t)s.mod_counter * (int32_t)s.mod_gain;
  // The adjustment applies only if the division by 16 leaves a remainder and bit 7 of the quotient
  // is clear. For -200 that bit is set, so it becomes a plain -13.
  if ((temp & 0x0F) && !((temp >> 4) & 0x80)) {
    temp = (temp >> 4) + (s.mod_counter >= 0 ? 2 : -1);
  } else {
    temp >>= 4;
  }
  // Folds the value into -64 to 191 before it scales the frequency.
  if (temp >= 192) temp -= 256;
  else if (temp < -64) temp += 256;
  temp *= (int32_t)s.vol_freq;
  // Rounds to nearest by adding the highest bit shifted out: 96 gives 1 + 1 = 2.
  s.mod_out = (temp >> 6) + ((temp & 0x20) ? 1 : 0);
}

// An envelope's timer ran out: reloaded, its gain one step on. Out of line, as the modulator's step:
// the per-cycle clock stays short, without a frame of its own.
[[gnu::noinline, gnu::cold]] void envelope_expired(uint32_t &timer, uint8_t speed, uint8_t inc, uint8_t &gain,
                                                   uint32_t unit) {
  timer = env_period(speed);
  uint8_t before = gain;
  // Stepping up stops at 32, but a higher gain set directly by a register stays until it is
  // stepped down. An event is pushed only when the gain really changed.
  if (inc && gain < 32) gain += 1;
  else if (!inc && gain > 0) gain -= 1;
  if (gain != before) cyc_ring_push(RING_FDS_ENV, unit, gain);
}

// One envelope timer; returns true when it expired.
inline bool envelope(uint32_t &timer, uint8_t speed, uint8_t inc, uint8_t &gain, uint32_t unit) {
  // A timer already at 0 expires at once instead of wrapping; one loaded with 1856 expires on the
  // 1856th clock.
  if (timer > 0) timer -= 1;
  if (timer != 0) return false;
  envelope_expired(timer, speed, inc, gain, unit);
  return true;
}

}  // namespace

void fds_audio_set_profile(int32_t profile) {
  // Other profile numbers clear both flags and so behave as profile 0.
  mesen2_audio = (profile == 1 || profile == 2) ? 1 : 0;
  hardware_output = profile == 2 ? 1 : 0;
}

void fds_audio_power_on() {
  wave_steps = mod_steps = 0;
  filter = 0.0;
  S().master_speed = 0xE8;
}

void fds_audio_write(uint16_t address, uint8_t value) {
  HwFdsBlock &s = S();
  if (address >= 0x4040 && address <= 0x407F) {
    // Wave memory takes writes only while wave_write is set; otherwise the byte is dropped.
    if (s.wave_write) s.wave[address & 63] = value & 63;
    return;
  }
  if (address < 0x4080 || address > 0x408A) return;
  s.regs[address - 0x4080] = value;
  switch (address) {
    case 0x4080:
      s.vol_speed = value & 63;
      s.vol_inc = (value >> 6) & 1;
      s.vol_off = (value >> 7) & 1;
      s.vol_timer = env_period(s.vol_speed);
      // Bit 7 switches the envelope off and makes the speed field the gain itself. Register 0x4084
      // treats the modulator gain the same way.
      if (value & 0x80) s.vol_gain = s.vol_speed;
      if (mesen2_audio) refresh_mod_out();
      break;
    case 0x4082:
      s.vol_freq = (uint16_t)((s.vol_freq & 0x0F00) | value);
      if (mesen2_audio) refresh_mod_out();
      break;
    case 0x4083:
      s.env_disabled = (value >> 6) & 1;
      s.halt = (value >> 7) & 1;
      // Here the position is reset once, at the write. Profile 0 does it in audio_clock instead,
      // on each halted clock.
      if (s.halt && mesen2_audio) s.wave_pos = 0;
      if (value & 0x40) {
        s.vol_timer = env_period(s.vol_speed);
        s.mod_timer = env_period(s.mod_speed);
      }
      s.vol_freq = (uint16_t)((s.vol_freq & 0x00FF) | (value & 15) << 8);
      if (mesen2_audio) refresh_mod_out();
      break;
    case 0x4084:
      s.mod_speed = value & 63;
      s.mod_inc = (value >> 6) & 1;
      s.mod_off = (value >> 7) & 1;
      s.mod_timer = env_period(s.mod_speed);
      if (value & 0x80) s.mod_gain = s.mod_speed;
      refresh_mod_out();
      break;
    case 0x4085:
      // Sign-extends 7 bits: 0x3F is 63, 0x40 is -64 and 0x7F is -1.
      s.mod_counter = (int8_t)((value & 0x40) ? (int)(value & 127) - 128 : (int)(value & 127));
      refresh_mod_out();
      break;
    case 0x4086: s.mod_freq = (uint16_t)((s.mod_freq & 0x0F00) | value); break;
    case 0x4087:
      s.mod_freq = (uint16_t)((s.mod_freq & 0x00FF) | (value & 15) << 8);
      s.mod_disabled = (value >> 7) & 1;
      if (value & 0x80) s.mod_acc = 0;
      break;
    case 0x4088:
      // The table can be written only while the modulator is stopped. Each write fills two
      // entries, so 32 writes cover all 64 and bring mod_pos back to where it began. Playback uses
      // the same position.
      if (s.mod_disabled) {
        s.mod_table[s.mod_pos] = value & 7;
        s.mod_table[(s.mod_pos + 1) & 63] = value & 7;
        s.mod_pos = (uint8_t)((s.mod_pos + 2) & 63);
      }
      break;
    case 0x4089:
      s.wave_write = (value >> 7) & 1;
      s.master_vol = value & 3;
      break;
    // Running timers keep their count; the new speed takes effect when they are next reloaded.
    case 0x408A: s.master_speed = value; break;
    default: break;  // $4081
  }
}

// Returns false and leaves the value alone for addresses it does not answer. Otherwise only the
// low six bits are replaced, so the caller must pass in what the top two should read as. With
// wave_write off, any wave address reads the sample now playing.
bool fds_audio_read(uint16_t address, uint8_t *value) {
  const HwFdsBlock &s = S();
  uint8_t v;
  if (address >= 0x4040 && address <= 0x407F) v = s.wave_write ? s.wave[address & 63] : s.wave[s.wave_pos];
  else if (address == 0x4090) v = s.vol_gain;
  else if (address == 0x4092) v = s.mod_gain;
  else return false;
  *value = (uint8_t)((*value & 0xC0) | (v & 0x3F));
  return true;
}

namespace {

// The modulator's accumulator carried: its next table entry moves the counter.
[[gnu::noinline]] void mod_step(HwFdsBlock &s) {
  const int8_t step = STEP[s.mod_table[s.mod_pos] & 7];
  s.mod_pos = (uint8_t)((s.mod_pos + 1) & 63);
  mod_steps += 1;
  // No refresh is needed on this path, since a counter of 0 makes the offset 0 as well.
  if (step == RESET_STEP) {
    s.mod_counter = 0;
    s.mod_out = 0;
  } else {
    int32_t c = s.mod_counter + step;
    // The counter wraps as a 7-bit signed number: 63 + 1 becomes -64.
    if (c > 63) c -= 128;
    else if (c < -64) c += 128;
    s.mod_counter = (int8_t)c;
    refresh_mod_out();
  }
}

// One clock, in a fixed order: envelopes, modulator, then the wave, so the pitch uses the offset
// made in this same clock.
inline void audio_clock(HwFdsBlock &s) {
  if (!s.env_disabled && !s.halt && s.master_speed) {
    if (!s.vol_off) envelope(s.vol_timer, s.vol_speed, s.vol_inc, s.vol_gain, 0);
    if (!s.mod_off && envelope(s.mod_timer, s.mod_speed, s.mod_inc, s.mod_gain, 1)) refresh_mod_out();
  }
  if (!s.mod_disabled && s.mod_freq) {
    // Steps when the 16-bit accumulator overflows. A frequency of 0x400 steps the table every 64
    // clocks.
    const uint32_t acc = (uint32_t)s.mod_acc + s.mod_freq;
    s.mod_acc = (uint16_t)acc;
    if (acc > 0xFFFF) mod_step(s);
  }
  // The offset can pull the pitch to zero or below; the wave then stands still and does not run
  // backwards.
  const int32_t pitch = (int32_t)s.vol_freq + s.mod_out;
  if (!mesen2_audio) {
    if (s.halt) {
      s.wave_pos = 0;
      s.out = wave_out(s, s.wave[0]);
      return;
    }
    s.out = wave_out(s, s.wave[s.wave_pos & 63]);
    // In profile 0, wave_write freezes the position while the output still follows the sample
    // under it. The other profiles do the reverse: the output holds and the position runs on.
    if (pitch > 0 && !s.wave_write) {
      const uint32_t acc = (uint32_t)s.wave_acc + (uint32_t)pitch;
      s.wave_acc = (uint16_t)acc;
      if (acc > 0xFFFF) {
        s.wave_pos = (uint8_t)((s.wave_pos + 1) & 63);
        wave_steps += 1;
      }
    }
    return;
  }
  // Output is taken before the position moves, so a new sample is heard from the next clock on.
  if (!s.wave_write) s.out = wave_out(s, s.wave[s.wave_pos & 63]);
  if (!s.halt && pitch > 0) {
    const uint32_t acc = (uint32_t)s.wave_acc + (uint32_t)pitch;
    s.wave_acc = (uint16_t)acc;
    if (acc > 0xFFFF) {
      s.wave_pos = (uint8_t)((s.wave_pos + 1) & 63);
      wave_steps += 1;
    }
  }
}

}  // namespace

// The output byte is the keyed sound's key (fds_audio_level_key): its changes are told as they come.
void fds_audio_clock() {
  HwFdsBlock &s = S();
  const uint8_t was = s.out;
  audio_clock(s);
  if (s.out != was) apu_key_moved(s.out);
}

double fds_audio_level() {
  if (hardware_output) {
    // A one-pole low-pass that settles at the output byte times the first factor, about 0.357 for
    // 63. Each call moves the filter on, so an extra call changes the samples that follow.
    filter = filter + ((double)S().out * 0.00566917917977328 - filter) * 0.006996619374217472;
    return filter;
  }
  return (double)S().out * 0.004;
}

// The output filter of the hardware profile carries state from cycle to cycle; the other profiles'
// level is the output byte's alone. Asked at power-on, before the profile is taken from the media.
const uint8_t *fds_audio_level_key() { return media.options.profile == 2 ? nullptr : &S().out; }

// Must give the same result as the unfiltered branch of fds_audio_level, so the two factors have
// to be changed together.
double fds_audio_key_level(uint8_t out) { return (double)out * 0.004; }

void fds_audio_frame_end() {
  // Silent frames push no event. The counters are cleared either way, so each event covers the
  // steps since the last call.
  if (wave_steps || mod_steps) cyc_ring_push(RING_FDS_AUDIO, mod_steps < 0xFFFF ? mod_steps : 0xFFFF, wave_steps);
  wave_steps = mod_steps = 0;
}

// Writes a fixed little-endian layout of 171 bytes, and out must have room for all of them. Bytes
// 101 to 104 are not assigned and stay zero.
size_t cyc_fds_audio_state(uint8_t *out) {
  const HwFdsBlock &s = S();
  std::memset(out, 0, 171);
  auto p16 = [&](size_t at, uint16_t v) {
    out[at] = (uint8_t)v;
    out[at + 1] = (uint8_t)(v >> 8);
  };
  auto p32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
  };
  out[0] = s.vol_speed;
  out[1] = s.vol_gain;
  out[2] = s.vol_off;
  out[3] = s.vol_inc;
  p16(4, s.vol_freq);
  p32(6, s.vol_timer);
  out[10] = s.master_speed;
  out[11] = s.mod_speed;
  out[12] = s.mod_gain;
  out[13] = s.mod_off;
  out[14] = s.mod_inc;
  p16(15, s.mod_freq);
  p32(17, s.mod_timer);
  // The same master speed as at offset 10, since both envelopes share one register.
  out[21] = s.master_speed;
  out[22] = (uint8_t)s.mod_counter;
  out[23] = s.mod_disabled;
  out[24] = s.mod_pos;
  p16(25, s.mod_acc);
  std::memcpy(out + 27, s.mod_table, 64);
  p32(91, (uint32_t)s.mod_out);
  out[95] = s.wave_write;
  out[96] = s.env_disabled;
  out[97] = s.halt;
  out[98] = s.master_vol;
  p16(99, s.wave_acc);
  out[105] = s.wave_pos;
  out[106] = s.out;
  std::memcpy(out + 107, s.wave, 64);
  return 171;
}

void fds_audio_state_dump(FILE *f) {
  const HwFdsBlock &s = S();
  std::fprintf(f, "fds.vol speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u\n", s.vol_speed, s.vol_gain, s.vol_off,
               s.vol_inc, s.vol_freq, s.vol_timer);
  std::fprintf(f, "fds.mod speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u counter=%d disabled=%u pos=%u acc=%04X out=%d\n",
               s.mod_speed, s.mod_gain, s.mod_off, s.mod_inc, s.mod_freq, s.mod_timer, s.mod_counter, s.mod_disabled,
               s.mod_pos, s.mod_acc, s.mod_out);
  std::fprintf(f, "fds.sound master_speed=%02X env_disabled=%u halt=%u master_vol=%u wave_write=%u pos=%u acc=%04X out=%u\n",
               s.master_speed, s.env_disabled, s.halt, s.master_vol, s.wave_write, s.wave_pos, s.wave_acc, s.out);
  std::fprintf(f, "fds.wave");
  for (uint8_t v : s.wave) std::fprintf(f, " %02X", v);
  std::fprintf(f, "\nfds.mod_table ");
  for (uint8_t v : s.mod_table) std::fprintf(f, "%u", v);
  std::fprintf(f, "\n");
}
