// NTSC palette generator: decodes one subcarrier cycle of the PPU's composite signal (12 samples) into
// RGB for every palette value and emphasis combination. Runs once per process; keeps no sine tables.
#include "hw/ppu/palette.h"
#include <cmath>

uint32_t hw_palette_argb[512];

static const double LEVEL_HIGH[4] = {1.094, 1.506, 1.962, 1.962};
static const double LEVEL_LOW[4] = {0.350, 0.518, 0.962, 1.550};
static const double BLACK = 0.518, WHITE = 1.962;
static const double EMPHASIS_ATTENUATION = 0.746;

static uint32_t channel(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 255;
  return uint32_t(x * 255 + 0.5);
}

void hw_palette_init() {
  const double pi = 3.14159265358979323846;
  for (uint32_t i = 0; i < 512; i++) {
    const uint32_t colour = i & 15, row = (i >> 4) & 3, emphasis = (i >> 6) & 7;
    double high, low;
    if (colour >= 14) {
      high = low = BLACK;
    } else {
      high = LEVEL_HIGH[row];
      if (colour == 0) {
        low = high;
      } else {
        low = LEVEL_LOW[row];
        if (colour == 13) high = low;
      }
    }
    double y = 0, u = 0, v = 0;
    for (uint32_t l = 0; l < 12; l++) {
      double signal = (colour + l) % 12 < 6 ? high : low;
      if (((emphasis & 1) && l % 12 < 6) || ((emphasis & 2) && (l + 4) % 12 < 6) ||
          ((emphasis & 4) && (l + 8) % 12 < 6))
        signal *= EMPHASIS_ATTENUATION;
      const double g = (signal - BLACK) / (WHITE - BLACK);
      const double theta = (double(l) - 0.5) * pi / 6;
      y += g;
      u += g * std::cos(theta);
      v -= g * std::sin(theta);
    }
    y /= 12;
    u /= 6;
    v /= 6;
    const double r = y + 1.14 * v, gr = y - 0.395 * u - 0.581 * v, b = y + 2.032 * u;
    hw_palette_argb[i] = 0xFF000000u | channel(r) << 16 | channel(gr) << 8 | channel(b);
  }
}

void hw_palette_build() { hw_palette_init(); }
