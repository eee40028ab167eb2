// A YM2413-style FM synthesiser: operators with a log-sine and exponent table, four-phase envelopes
// with key scaling, self-feedback, tremolo and vibrato, and the VRC7 built-in instrument set.
// Integers only, so every machine produces the same samples; OPLL_calc never allocates.
#include "hw/boards/sound/opll.h"

#include <cstdlib>
#include <cstring>

namespace {

// -log2(sin(x)) x 256 over the first quarter wave, sampled at the middle of each of 256 steps.
const uint16_t LOGSIN[256] = {
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013, 979, 949, 920, 894, 869,
    846, 825, 804, 785, 767, 749, 732, 717, 701, 687, 672, 659, 646, 633, 621, 609,
    598, 587, 576, 566, 556, 546, 536, 527, 518, 509, 501, 492, 484, 476, 468, 461,
    453, 446, 439, 432, 425, 418, 411, 405, 399, 392, 386, 380, 375, 369, 363, 358,
    352, 347, 341, 336, 331, 326, 321, 316, 311, 307, 302, 297, 293, 289, 284, 280,
    276, 271, 267, 263, 259, 255, 251, 248, 244, 240, 236, 233, 229, 226, 222, 219,
    215, 212, 209, 205, 202, 199, 196, 193, 190, 187, 184, 181, 178, 175, 172, 169,
    167, 164, 161, 159, 156, 153, 151, 148, 146, 143, 141, 138, 136, 134, 131, 129,
    127, 125, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100, 98, 96,
    94, 92, 91, 89, 87, 85, 83, 82, 80, 78, 77, 75, 74, 72, 70, 69,
    67, 66, 64, 63, 62, 60, 59, 57, 56, 55, 53, 52, 51, 49, 48, 47,
    46, 45, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,
    29, 28, 27, 26, 25, 24, 23, 23, 22, 21, 20, 20, 19, 18, 17, 17,
    16, 15, 15, 14, 13, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8, 7,
    7, 7, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2,
    2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};

// 2048 x 2^(-i/256): turns an attenuation (256 per halving) back into a linear amplitude.
const uint16_t EXP2[256] = {
    2048, 2042, 2037, 2031, 2026, 2020, 2015, 2010, 2004, 1999, 1993, 1988, 1983, 1977, 1972, 1966,
    1961, 1956, 1951, 1945, 1940, 1935, 1930, 1924, 1919, 1914, 1909, 1904, 1898, 1893, 1888, 1883,
    1878, 1873, 1868, 1863, 1858, 1853, 1848, 1843, 1838, 1833, 1828, 1823, 1818, 1813, 1808, 1803,
    1798, 1794, 1789, 1784, 1779, 1774, 1769, 1765, 1760, 1755, 1750, 1746, 1741, 1736, 1732, 1727,
    1722, 1717, 1713, 1708, 1704, 1699, 1694, 1690, 1685, 1681, 1676, 1672, 1667, 1663, 1658, 1654,
    1649, 1645, 1640, 1636, 1631, 1627, 1623, 1618, 1614, 1609, 1605, 1601, 1596, 1592, 1588, 1584,
    1579, 1575, 1571, 1566, 1562, 1558, 1554, 1550, 1545, 1541, 1537, 1533, 1529, 1525, 1520, 1516,
    1512, 1508, 1504, 1500, 1496, 1492, 1488, 1484, 1480, 1476, 1472, 1468, 1464, 1460, 1456, 1452,
    1448, 1444, 1440, 1436, 1433, 1429, 1425, 1421, 1417, 1413, 1409, 1406, 1402, 1398, 1394, 1391,
    1387, 1383, 1379, 1376, 1372, 1368, 1364, 1361, 1357, 1353, 1350, 1346, 1342, 1339, 1335, 1332,
    1328, 1324, 1321, 1317, 1314, 1310, 1307, 1303, 1300, 1296, 1292, 1289, 1286, 1282, 1279, 1275,
    1272, 1268, 1265, 1261, 1258, 1255, 1251, 1248, 1244, 1241, 1238, 1234, 1231, 1228, 1224, 1221,
    1218, 1214, 1211, 1208, 1205, 1201, 1198, 1195, 1192, 1188, 1185, 1182, 1179, 1176, 1172, 1169,
    1166, 1163, 1160, 1157, 1154, 1150, 1147, 1144, 1141, 1138, 1135, 1132, 1129, 1126, 1123, 1120,
    1117, 1114, 1111, 1108, 1105, 1102, 1099, 1096, 1093, 1090, 1087, 1084, 1081, 1078, 1075, 1072,
    1069, 1066, 1064, 1061, 1058, 1055, 1052, 1049, 1046, 1044, 1041, 1038, 1035, 1032, 1030, 1027,
};

// The VRC7's instrument ROM as dumped from the chip's test mode: patches 1-15 in register order
// ($00-$07 of the user instrument).
const uint8_t VRC7_PATCHES[15][8] = {
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27},  // 1 bell
    {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},  // 2 guitar
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12},  // 3 piano
    {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},  // 4 flute
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},  // 5 clarinet
    {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},  // 6 rattling bell
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},  // 7 trumpet
    {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},  // 8 reed organ
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01},  // 9 soft bell
    {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},  // 10 xylophone
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},  // 11 vibraphone
    {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},  // 12 brass
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02},  // 13 bass guitar
    {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},  // 14 synthesizer
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},  // 15 chorus
};

// Frequency multiple x 2 by the MULT field (0 is one half).
const uint8_t MULT2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale attenuation at block 7 by the top four F-number bits, in 0.375 dB steps at 3 dB/octave.
const uint8_t KSL_BASE[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};

// Vibrato: the phase step moves by this many 256ths (about 14 cents at the peaks).
const int8_t PM_SHAPE[8] = {0, 1, 2, 1, 0, -1, -2, -1};

constexpr uint32_t PHASE_MASK = 0xFFFFF;
constexpr uint16_t EG_MAX = 127;
constexpr uint16_t EG_DAMP_END = 124;  // a voice this quiet restarts without a click
constexpr uint8_t DAMP_RATE = 48;
constexpr uint16_t AM_PERIOD = 210 * 64;

struct Voice {
  uint32_t fnum, block;
  uint8_t sustain_bit;
  const uint8_t *patch;
};

Voice voice_of(const OPLL *o, int ch) {
  Voice v;
  const uint8_t r2 = o->reg[0x20 + ch];
  v.fnum = o->reg[0x10 + ch] | ((r2 & 1u) << 8);
  v.block = (r2 >> 1) & 7u;
  v.sustain_bit = (r2 >> 5) & 1;
  v.patch = o->patch[o->reg[0x30 + ch] >> 4];
  return v;
}

// Attenuation that grows with pitch, in 0.375 dB steps.
uint32_t key_scale_level(const Voice &v, uint8_t ksl) {
  if (!ksl) return 0;
  int32_t a = (int32_t)KSL_BASE[v.fnum >> 5] - (int32_t)((7 - v.block) << 3);
  if (a <= 0) return 0;
  return ((uint32_t)a << (ksl - 1)) >> 1;  // 1.5, 3 or 6 dB per octave
}

uint8_t effective_rate(uint8_t r, const Voice &v, uint8_t ksr) {
  if (!r) return 0;
  uint32_t rks = ((v.block << 1) | (v.fnum >> 8)) >> (ksr ? 0 : 2);
  uint32_t e = r * 4u + rks;
  return (uint8_t)(e > 63 ? 63 : e);
}

// Level steps owed this sample at an effective rate (0 .. 3): four to seven 65536ths times 2^(rate/4).
uint32_t eg_steps(OpllSlot &s, uint8_t rate) {
  if (!rate) return 0;
  s.eg_acc += (4u + (rate & 3u)) << (rate >> 2);
  uint32_t n = s.eg_acc >> 16;
  s.eg_acc &= 0xFFFF;
  return n;
}

void eg_attack_start(OpllSlot &s, uint8_t ar) {
  s.phase = 0;
  s.eg_acc = 0;
  if (ar == 15) {
    s.eg_level = 0;
    s.eg_state = OPLL_EG_DECAY;
  } else {
    s.eg_state = OPLL_EG_ATTACK;
  }
}

// One envelope sample. car: the carrier's patch bytes (odd offsets), else the modulator's.
void eg_step(OpllSlot &s, const Voice &v, int car) {
  const uint8_t *p = v.patch;
  const uint8_t flags = p[car], ar = p[4 + car] >> 4, dr = p[4 + car] & 15;
  const uint8_t sl = p[6 + car] >> 4, rr = p[6 + car] & 15;
  const uint8_t ksr = (flags >> 4) & 1, sustained = (flags >> 5) & 1;
  switch (s.eg_state) {
    case OPLL_EG_DAMP: {
      uint32_t n = eg_steps(s, DAMP_RATE);
      s.eg_level = (uint16_t)(s.eg_level + n > EG_MAX ? EG_MAX : s.eg_level + n);
      if (s.eg_level >= EG_DAMP_END) eg_attack_start(s, ar);
      break;
    }
    case OPLL_EG_ATTACK: {
      uint32_t n = eg_steps(s, effective_rate(ar, v, ksr));
      while (n-- && s.eg_level) s.eg_level = (uint16_t)(s.eg_level - (s.eg_level >> 2) - 1);
      if (!s.eg_level) {
        s.eg_state = OPLL_EG_DECAY;
        s.eg_acc = 0;
      }
      break;
    }
    case OPLL_EG_DECAY:
    case OPLL_EG_SUSTAIN:
    case OPLL_EG_RELEASE: {
      uint8_t r;
      if (s.eg_state == OPLL_EG_DECAY) r = dr;
      else if (s.eg_state == OPLL_EG_SUSTAIN) r = sustained ? 0 : rr;
      else r = v.sustain_bit ? 5 : (sustained ? rr : 7);
      uint32_t level = s.eg_level + eg_steps(s, effective_rate(r, v, ksr));
      if (level >= EG_MAX) {
        level = EG_MAX;
        if (s.eg_state != OPLL_EG_DECAY) s.eg_state = OPLL_EG_OFF;
      }
      s.eg_level = (uint16_t)level;
      if (s.eg_state == OPLL_EG_DECAY && s.eg_level >= sl * 8u) {
        s.eg_state = OPLL_EG_SUSTAIN;
        s.eg_acc = 0;
      }
      break;
    }
    default:
      break;
  }
}

void pg_step(OpllSlot &s, const Voice &v, uint8_t flags, uint8_t pm_step) {
  int32_t inc = (int32_t)((v.fnum << v.block) * MULT2[flags & 15]);
  if (flags & 0x40) inc += (inc * PM_SHAPE[pm_step]) >> 8;
  s.phase = (s.phase + (uint32_t)inc) & PHASE_MASK;
}

// One waveform value at a 10-bit phase and an attenuation in 0.375 dB steps; half: the negative
// half-wave is silent.
int32_t wave(uint32_t phase10, uint32_t attenuation, uint8_t half) {
  const uint32_t p = phase10 & 1023;
  const bool negative = (p & 512) != 0;
  if (negative && half) return 0;
  uint32_t q = p & 255;
  if (p & 256) q = 255 - q;
  const uint32_t att = LOGSIN[q] + (attenuation << 4);
  if (att >= (12u << 8)) return 0;
  const int32_t v = EXP2[att & 255] >> (att >> 8);
  return negative ? -v : v;
}

void slot_key_on(OpllSlot &s) {
  s.eg_state = OPLL_EG_DAMP;
  s.eg_acc = 0;
}

void slot_key_off(OpllSlot &s) {
  if (s.eg_state != OPLL_EG_OFF) {
    s.eg_state = OPLL_EG_RELEASE;
    s.eg_acc = 0;
  }
}

// One channel's sample.
int32_t channel_calc(OPLL *o, int ch, uint8_t pm_step) {
  OpllSlot &m = o->slot[ch * 2], &c = o->slot[ch * 2 + 1];
  const Voice v = voice_of(o, ch);
  const uint8_t *p = v.patch;
  eg_step(m, v, 0);
  eg_step(c, v, 1);
  pg_step(m, v, p[0], pm_step);
  pg_step(c, v, p[1], pm_step);

  int32_t mod = 0;
  if (m.eg_state != OPLL_EG_OFF) {
    const uint8_t fb = p[3] & 7;
    const int32_t feedback = fb ? (m.out[0] + m.out[1]) >> (8 - fb) : 0;
    uint32_t att = m.eg_level + (p[2] & 0x3Fu) * 2 + key_scale_level(v, p[2] >> 6);
    if (p[0] & 0x80) att += o->am_level;
    mod = wave((m.phase >> 10) + (uint32_t)feedback, att, (p[3] >> 3) & 1);
  }
  m.out[1] = m.out[0];
  m.out[0] = (int16_t)mod;

  int32_t out = 0;
  if (c.eg_state != OPLL_EG_OFF) {
    uint32_t att = c.eg_level + (o->reg[0x30 + ch] & 15u) * 8 + key_scale_level(v, p[3] >> 6);
    if (p[1] & 0x80) att += o->am_level;
    out = wave((c.phase >> 10) + (uint32_t)mod, att, (p[3] >> 4) & 1);
  }
  c.out[1] = c.out[0];
  c.out[0] = (int16_t)out;
  return out;
}

}  // namespace

OPLL *OPLL_new(uint32_t clock, uint32_t rate) {
  OPLL *o = static_cast<OPLL *>(std::calloc(1, sizeof(OPLL)));
  if (!o) return nullptr;
  o->clock = clock;
  o->rate = rate;
  o->chip_type = 1;
  OPLL_reset(o);
  OPLL_resetPatch(o, 1);
  return o;
}

void OPLL_delete(OPLL *core) { std::free(core); }

void OPLL_setChipType(OPLL *core, uint8_t type) { core->chip_type = type; }

void OPLL_reset(OPLL *core) {
  const uint32_t clock = core->clock, rate = core->rate;
  const uint8_t type = core->chip_type;
  std::memset(static_cast<void *>(core), 0, sizeof *core);
  core->clock = clock;
  core->rate = rate;
  core->chip_type = type;
  for (OpllSlot &s : core->slot) {
    s.eg_level = EG_MAX;
    s.eg_state = OPLL_EG_OFF;
  }
}

void OPLL_resetPatch(OPLL *core, uint8_t) {
  std::memcpy(core->patch[1], VRC7_PATCHES, sizeof VRC7_PATCHES);
}

void OPLL_setMask(OPLL *core, uint32_t mask) { core->mask = mask; }

void OPLL_writeReg(OPLL *core, uint32_t reg, uint8_t value) {
  reg &= 0x3F;
  core->reg[reg] = value;
  if (reg < 8) {
    core->patch[0][reg] = value;
  } else if (reg >= 0x20 && reg <= 0x28) {
    const int ch = (int)reg - 0x20;
    const uint8_t key = (value >> 4) & 1;
    if (key && !core->key[ch]) {
      slot_key_on(core->slot[ch * 2]);
      slot_key_on(core->slot[ch * 2 + 1]);
    } else if (!key && core->key[ch]) {
      slot_key_off(core->slot[ch * 2]);
      slot_key_off(core->slot[ch * 2 + 1]);
    }
    core->key[ch] = key;
  }
}

int16_t OPLL_calc(OPLL *core) {
  OPLL *o = core;
  o->eg_counter++;
  o->pm_phase = (uint16_t)((o->pm_phase + 1) & 8191);
  if (++o->am_phase >= AM_PERIOD) o->am_phase = 0;
  const uint32_t am_step = o->am_phase >> 6;
  o->am_level = (uint8_t)((am_step < 105 ? am_step : 209 - am_step) >> 3);
  const uint8_t pm_step = (uint8_t)(o->pm_phase >> 10);
  int32_t sum = 0;
  for (int ch = 0; ch < 9; ch++) {
    const int32_t v = channel_calc(o, ch, pm_step);
    if (!(o->mask & (1u << ch))) sum += v;
  }
  sum *= 2;
  if (sum > 32767) sum = 32767;
  if (sum < -32768) sum = -32768;
  o->output = (int16_t)sum;
  return o->output;
}
