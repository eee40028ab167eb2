// MMC5 expansion sound: two pulse channels like the APU's (no sweep) and the raw PCM level,
// mixed into the APU output as one level. The board clock only counts its CPU cycles; the frame
// divider, length counters, envelopes and timers catch up on them when something reads or writes
// them ($5000-$5015, the level, the record), exactly as if stepped cycle by cycle. While the APU
// owes sound steps, their cycles run from its span mixer, spans between the level's changes.
// No allocation; all state but the count of owed cycles is in the MMC5 block.
#include "hw/boards/mmc5/mmc5.h"
#include "hw/hw.h"

namespace {

// Duty patterns 12.5 %, 25 %, 50 %, 75 %: bit n is the output of sequencer step n.
constexpr uint8_t DUTY[4] = {2, 6, 30, 249};

// The frame divider: length counters and envelopes are clocked every 7456 CPU cycles.
constexpr uint16_t FRAME_PERIOD = 7456;

inline HwMmc5Pulse &pulse(int ch) { return ch ? hw_cart.mmc5.m5_pulse2 : hw_cart.mmc5.m5_pulse1; }

void frame_clock(HwMmc5Pulse &p) {
  const bool halt_loop = (p.reg[0] & 0x20) != 0;
  if (p.length && !halt_loop) p.length--;
  if (p.env_start) {
    p.env_start = 0;
    p.env_volume = 15;
    p.env_divider = p.reg[0] & 15;
  } else if (p.env_divider == 0) {
    p.env_divider = p.reg[0] & 15;
    if (p.env_volume)
      p.env_volume--;
    else if (halt_loop)
      p.env_volume = 15;
  } else {
    p.env_divider--;
  }
}

inline void timer_step(HwMmc5Pulse &p) {
  if (p.timer) {
    p.timer--;
    return;
  }
  const uint32_t period = p.reg[2] | (p.reg[3] & 7u) << 8;
  p.timer = uint16_t((period + 1) * 2 - 1);
  p.step = (p.step + 1) & 7;
}

inline uint32_t volume(const HwMmc5Pulse &p) { return (p.reg[0] & 0x10) ? (p.reg[0] & 15u) : p.env_volume; }

inline uint32_t output(const HwMmc5Pulse &p) {
  if (!p.length || !((DUTY[p.reg[0] >> 6] >> p.step) & 1)) return 0;
  return volume(p);
}

// The cycles up to and including the one on which the divider next clocks the frame.
inline uint32_t cycles_to_frame_clock(const HwMmc5Block &m) {
  return m.m5_frame_div + 1u >= FRAME_PERIOD ? 1u : uint32_t(FRAME_PERIOD - m.m5_frame_div);
}

// Runs k cycles of a timer that counts down and reloads (period + 1) * 2 - 1 after 0, stepping the
// sequencer on each reload.
void timer_run(HwMmc5Pulse &p, uint64_t k) {
  if (k <= p.timer) {
    p.timer = uint16_t(p.timer - k);
    return;
  }
  const uint64_t reload = (uint64_t(p.reg[2] | (p.reg[3] & 7u) << 8) + 1) * 2 - 1;
  const uint64_t rest = k - p.timer - 1, len = reload + 1;
  p.timer = uint16_t(reload - rest % len);
  p.step = uint8_t((p.step + 1 + rest / len) & 7);
}

// Runs n cycles: the frame divider's clocks one by one (a few per frame), the timers in closed
// form (the two parts touch different fields, so their order within a cycle does not matter).
void run(uint64_t n) {
  HwMmc5Block &m = hw_cart.mmc5;
  if (n == 1) {  // the mixed level's every-cycle case
    if (++m.m5_frame_div >= FRAME_PERIOD) {
      m.m5_frame_div = 0;
      frame_clock(m.m5_pulse1);
      frame_clock(m.m5_pulse2);
    }
    timer_step(m.m5_pulse1);
    timer_step(m.m5_pulse2);
    return;
  }
  for (uint64_t left = n;;) {
    // The divider clocks the frame on the cycle that brings it to FRAME_PERIOD or above.
    const uint64_t to_clock = cycles_to_frame_clock(m);
    if (left < to_clock) {
      m.m5_frame_div = uint16_t(m.m5_frame_div + left);
      break;
    }
    left -= to_clock;
    m.m5_frame_div = 0;
    frame_clock(m.m5_pulse1);
    frame_clock(m.m5_pulse2);
  }
  timer_run(m.m5_pulse1, n);
  timer_run(m.m5_pulse2, n);
}

double level_now() {
  const HwMmc5Block &m = hw_cart.mmc5;
  return -(m.m5_pcm_level * 0.004420049150665695 + (output(m.m5_pulse1) + output(m.m5_pulse2)) * 0.00992);
}

}  // namespace

uint64_t mmc5_sound_owed;

void mmc5_sound_catch_up() {
  const uint64_t n = mmc5_sound_owed;
  mmc5_sound_owed = 0;
  run(n);
}

// Until the frame divider's next clock (lengths and envelopes) and the next sequencer step of a
// pulse that plays (a length and a volume): a silent pulse's step leaves its output at 0.
uint32_t mmc5_sound_steady(uint32_t n) {
  const HwMmc5Block &m = hw_cart.mmc5;
  uint32_t k = cycles_to_frame_clock(m) - 1;
  const HwMmc5Pulse *pulses[2] = {&m.m5_pulse1, &m.m5_pulse2};
  for (const HwMmc5Pulse *p : pulses)
    if (p->length && volume(*p) && p->timer < k) k = p->timer;  // the step comes on cycle timer + 1
  return k < n ? k : n;
}

void mmc5_sound_run(uint32_t k) {
  if (k > mmc5_sound_owed) k = uint32_t(mmc5_sound_owed);  // only cycles the clock has counted
  mmc5_sound_owed -= k;
  run(k);
}

double mmc5_sound_level() { return level_now(); }

void mmc5_sound_write(uint16_t address, uint8_t value) {
  mmc5_sound_sync();
  HwMmc5Block &m = hw_cart.mmc5;
  switch (address) {
    case 0x5000: case 0x5002: case 0x5003: case 0x5004: case 0x5006: case 0x5007: {
      const int ch = address >= 0x5004;
      HwMmc5Pulse &p = pulse(ch);
      const int r = address & 3;
      p.reg[r] = value;
      if (r == 3) {
        if ((m.m5_snd_enable >> ch) & 1) p.length = apu_length_value(uint8_t(value >> 3));
        p.step = 0;
        p.env_start = 1;
      }
      break;
    }
    case 0x5010: m.m5_pcm_mode = value; break;
    case 0x5011:
      if (!(m.m5_pcm_mode & 1)) {
        if (value) m.m5_pcm_level = value;
        m.m5_pcm_irq = value == 0;
      }
      break;
    case 0x5015:
      m.m5_snd_enable = value & 3;
      if (!(value & 1)) m.m5_pulse1.length = 0;
      if (!(value & 2)) m.m5_pulse2.length = 0;
      break;
    default: break;
  }
}

uint8_t mmc5_sound_status() {
  mmc5_sound_sync();
  const HwMmc5Block &m = hw_cart.mmc5;
  return uint8_t((m.m5_pulse1.length ? 1 : 0) | (m.m5_pulse2.length ? 2 : 0));
}

double mmc5_audio_level() {
  mmc5_sound_sync();
  return level_now();
}

void mmc5_sound_pcm_read(uint8_t value) {
  HwMmc5Block &m = hw_cart.mmc5;
  if (value && value != m.m5_pcm_level) {
    apu_sound_sync();  // the owed cycles mix the level they had
    m.m5_pcm_level = value;
  }
  m.m5_pcm_irq = value == 0;
}
