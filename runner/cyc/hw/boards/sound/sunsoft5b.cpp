// Sunsoft 5B sound: three square tones, the noise register and the envelope, stepped every CPU
// cycle in integers; the level is an integer sum scaled once, so the sound is the same everywhere.
// Runs every CPU cycle: no allocation, no library maths.
#include "hw/boards/asic.h"
#include "hw/hw.h"

// The logarithmic volume steps (1.5 dB apart, entries 0 and 1 silent) in units of 1/65536.
static const uint32_t S5B_AMPLITUDE[32] = {
    0,     0,     438,   521,   619,   735,   874,   1039,  1234,  1467,  1744,
    2072,  2463,  2927,  3479,  4135,  4915,  5841,  6942,  8250,  9806,  11654,
    13851, 16462, 19565, 23253, 27636, 32846, 39037, 46396, 55142, 65536,
};
constexpr double S5B_SCALE = 0.1488 / 65536.0;

void s5b_power_on() {
  HwCart &c = hw_cart;
  for (uint8_t &r : c.s5b.s5b_reg) r = 0;
  c.s5b.s5b_address = c.s5b.s5b_prescaler = c.s5b.s5b_noise_toggle = c.s5b.s5b_noise_div = c.s5b.s5b_tone_out = 0;
  c.s5b.s5b_env_level = c.s5b.s5b_env_attack = c.s5b.s5b_env_hold = 0;
  c.s5b.s5b_tone_count[0] = c.s5b.s5b_tone_count[1] = c.s5b.s5b_tone_count[2] = 0;
  c.s5b.s5b_env_count = 0;
  c.s5b.s5b_lfsr = 1;
}

void s5b_write(uint8_t reg, uint8_t value) {
  HwCart &c = hw_cart;
  c.s5b.s5b_reg[reg & 15] = value;
  if ((reg & 15) == 13) {
    c.s5b.s5b_env_hold = 0;
    c.s5b.s5b_env_count = 0;
    c.s5b.s5b_env_attack = (value >> 2) & 1;
    c.s5b.s5b_env_level = c.s5b.s5b_env_attack ? 0 : 31;
  }
}

// The end of a ramp: the shape decides what follows.
static void s5b_envelope_end() {
  HwCart &c = hw_cart;
  const uint8_t shape = c.s5b.s5b_reg[13];
  if (!(shape & 8)) {
    c.s5b.s5b_env_level = 0;
    c.s5b.s5b_env_hold = 1;
  } else if (shape & 1) {
    c.s5b.s5b_env_hold = 1;
    c.s5b.s5b_env_level = (((shape >> 2) ^ (shape >> 1)) & 1) ? 31 : 0;
  } else if (shape & 2) {
    c.s5b.s5b_env_attack ^= 1;
  } else {
    c.s5b.s5b_env_level = c.s5b.s5b_env_attack ? 0 : 31;
  }
}

static void s5b_tick() {
  HwCart &c = hw_cart;
  for (int ch = 0; ch < 3; ch++) {
    uint32_t period = c.s5b.s5b_reg[ch * 2] | (uint32_t)(c.s5b.s5b_reg[ch * 2 + 1] & 15) << 8;
    if (!period) period = 1;
    if (++c.s5b.s5b_tone_count[ch] >= period) {
      c.s5b.s5b_tone_count[ch] = 0;
      c.s5b.s5b_tone_out ^= (uint8_t)(1u << ch);
    }
  }
  uint32_t env_period = c.s5b.s5b_reg[11] | (uint32_t)c.s5b.s5b_reg[12] << 8;
  if (!env_period) env_period = 1;
  if (++c.s5b.s5b_env_count >= env_period) {
    c.s5b.s5b_env_count = 0;
    if (!c.s5b.s5b_env_hold) {
      if (c.s5b.s5b_env_attack && c.s5b.s5b_env_level < 31) c.s5b.s5b_env_level++;
      else if (!c.s5b.s5b_env_attack && c.s5b.s5b_env_level > 0) c.s5b.s5b_env_level--;
      else s5b_envelope_end();
    }
  }
  c.s5b.s5b_noise_toggle ^= 1;
  if (!c.s5b.s5b_noise_toggle) return;
  uint32_t noise_period = c.s5b.s5b_reg[6] & 31u;
  if (!noise_period) noise_period = 1;
  if (++c.s5b.s5b_noise_div >= noise_period) {
    c.s5b.s5b_noise_div = 0;
    const uint32_t l = c.s5b.s5b_lfsr;
    c.s5b.s5b_lfsr = (l >> 1) | (((l ^ (l >> 3)) & 1u) << 16);
  }
}

void s5b_cpu_clock() {
  HwCart &c = hw_cart;
  if (++c.s5b.s5b_prescaler < 16) return;
  c.s5b.s5b_prescaler = 0;
  s5b_tick();
}

double s5b_level() {
  const HwCart &c = hw_cart;
  const uint8_t mixer = c.s5b.s5b_reg[7];
  uint32_t sum = 0;
  for (int ch = 0; ch < 3; ch++) {
    const bool tone = (mixer >> ch & 1) || (c.s5b.s5b_tone_out >> ch & 1);
    const bool noise = (mixer >> (ch + 3) & 1) || (c.s5b.s5b_lfsr & 1);
    if (!tone || !noise) continue;
    const uint8_t volume = c.s5b.s5b_reg[8 + ch];
    if (volume & 0x10) sum += S5B_AMPLITUDE[c.s5b.s5b_env_level & 31];
    else if (volume & 15) sum += S5B_AMPLITUDE[(volume & 15) * 2 + 1];
  }
  return sum * S5B_SCALE;
}
