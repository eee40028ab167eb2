// Namco 163 wavetable sound: up to eight channels time-shared on one output, one channel stepped
// every 15 CPU cycles, all in integers; the level is that sample times one gain per board.
// Runs every CPU cycle: no allocation, no library maths.
#include "hw/boards/asic.h"
#include "hw/hw.h"

// 10^(dB / 20) x 0.1488 / 225 for the boards' gains: 12.0 dB (submappers 0, 1, 3), 16.5 dB (4),
// 18.75 dB (5); submapper 2 and unknown ones are silent.
static double n163_gain() {
  switch (hw_cart.submapper) {
    case 0: case 1: case 3: return 0.002632815421260461;
    case 4: return 0.004419981108187104;
    case 5: return 0.005726910725154566;
    default: return 0.0;
  }
}

static void n163_step_channel(uint32_t k) {
  HwCart &c = hw_cart;
  uint8_t *ch = c.exram + 0x40 + 8 * k;
  const uint32_t freq = ch[0] | (uint32_t)ch[2] << 8 | (uint32_t)(ch[4] & 3) << 16;
  uint32_t phase = ch[1] | (uint32_t)ch[3] << 8 | (uint32_t)ch[5] << 16;
  const uint32_t length = 256u - (ch[4] & 0xFCu);
  phase = (phase + freq) % (length << 16);
  ch[1] = (uint8_t)phase;
  ch[3] = (uint8_t)(phase >> 8);
  ch[5] = (uint8_t)(phase >> 16);
  const uint32_t s = (ch[6] + (phase >> 16)) & 0xFF;
  const uint8_t nibble = (uint8_t)((c.exram[s >> 1] >> ((s & 1) * 4)) & 15);
  c.namco.namco_sample = (int16_t)(((int)nibble - 8) * (ch[7] & 15));
}

void n163_sound_clock() {
  HwCart &c = hw_cart;
  if (c.namco.namco_reg[12] & 0x40) return;
  if (++c.namco.namco_divider < 15) return;
  c.namco.namco_divider = 0;
  const uint32_t k = c.namco.namco_channel & 7;
  n163_step_channel(k);
  const uint32_t enabled = (c.exram[0x7F] >> 4) & 7;  // channels 7 down to 7 - enabled
  c.namco.namco_channel = (uint8_t)(k <= 7 - enabled ? 7 : k - 1);
}

double n163_sound_level() { return n163_gain() * hw_cart.namco.namco_sample; }
