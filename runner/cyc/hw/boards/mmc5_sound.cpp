// MMC5 expansion sound: two pulse channels like the APU's (no sweep) and the raw PCM level,
// stepped every CPU cycle and mixed into the APU output as one level.
// Per-cycle code: a few counters per channel, no allocation, all state in the MMC5 block.
#include "hw/boards/mmc5.h"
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

inline uint32_t output(const HwMmc5Pulse &p) {
  if (!p.length || !((DUTY[p.reg[0] >> 6] >> p.step) & 1)) return 0;
  return (p.reg[0] & 0x10) ? (p.reg[0] & 15u) : p.env_volume;
}

}  // namespace

void mmc5_sound_write(uint16_t address, uint8_t value) {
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
  const HwMmc5Block &m = hw_cart.mmc5;
  return uint8_t((m.m5_pulse1.length ? 1 : 0) | (m.m5_pulse2.length ? 2 : 0));
}

void mmc5_sound_clock() {
  HwMmc5Block &m = hw_cart.mmc5;
  if (++m.m5_frame_div >= FRAME_PERIOD) {
    m.m5_frame_div = 0;
    frame_clock(m.m5_pulse1);
    frame_clock(m.m5_pulse2);
  }
  timer_step(m.m5_pulse1);
  timer_step(m.m5_pulse2);
}

double mmc5_audio_level() {
  const HwMmc5Block &m = hw_cart.mmc5;
  return -(m.m5_pcm_level * 0.004420049150665695 + (output(m.m5_pulse1) + output(m.m5_pulse2)) * 0.00992);
}
