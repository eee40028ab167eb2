// Background-layer capture for plug-ins: the PPU hands over the background-only colour of every
// pixel it writes while enabled; the frame is kept as palette values and travels in save states as
// the plug-in section "cyc.background". The per-pixel call only stores one value.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "hw/ppu/background.h"
#include "hw/hw.h"
#include "runtime/cyc.h"

namespace {

constexpr size_t PIXELS = 256 * 240;
constexpr size_t PAYLOAD = 4 + 4 + PIXELS * 2;  // magic, pipe, frame

uint16_t background_frame[PIXELS];
bool background_registered;

size_t save_background(uint8_t *buffer, size_t capacity) {
  if (!cyc_background_enabled) return 0;
  if (capacity < PAYLOAD) return capacity + 1;  // does not fit
  std::memcpy(buffer, "BG01", 4);
  for (int k = 0; k < 4; k++) buffer[4 + k] = (uint8_t)(cyc_background_pipe >> (8 * k));
  for (size_t i = 0; i < PIXELS; i++) {
    buffer[8 + 2 * i] = (uint8_t)background_frame[i];
    buffer[9 + 2 * i] = (uint8_t)(background_frame[i] >> 8);
  }
  return PAYLOAD;
}

bool validate_background(const uint8_t *data, size_t length) {
  if (!cyc_background_enabled) return length == 0;
  if (!data || length != PAYLOAD || std::memcmp(data, "BG01", 4)) return false;
  for (int k = 0; k < 4; k++)
    if (data[4 + k] >= 64) return false;
  for (size_t i = 0; i < PIXELS; i++)
    if ((data[8 + 2 * i] | data[9 + 2 * i] << 8) > 511) return false;
  return true;
}

bool load_background(const uint8_t *data, size_t length) {
  if (!validate_background(data, length)) return false;
  if (!cyc_background_enabled) return true;
  cyc_background_pipe = (uint32_t)data[4] | (uint32_t)data[5] << 8 | (uint32_t)data[6] << 16 | (uint32_t)data[7] << 24;
  for (size_t i = 0; i < PIXELS; i++) background_frame[i] = (uint16_t)(data[8 + 2 * i] | data[9 + 2 * i] << 8);
  return true;
}

// The sink the PPU calls for each pixel while enabled: one stored value.
void store_background_pixel(uint32_t index, uint8_t emphasis, uint8_t greyscale) {
  const uint8_t value = (uint8_t)(cyc_background_pipe >> 24);
  background_frame[index] = (uint16_t)((greyscale ? value & 0x30 : value) | emphasis << 6);
}

}  // namespace

void cyc_render_capture_background(bool enable) {
  if (enable && !background_registered) {
    if (!nes_mod_register_savestate_hook("cyc.background", save_background, load_background) ||
        !nes_mod_register_savestate_validator("cyc.background", validate_background)) {
      std::fprintf(stderr, "[cyc presentation] cannot register background state\n");
      std::abort();
    }
    background_registered = true;
    cyc_background_set_sink(store_background_pixel);
  }
  cyc_background_enabled = enable ? 1 : 0;
  cyc_background_pipe = 0;
  std::memset(background_frame, 0, sizeof background_frame);
}

bool cyc_render_background(uint32_t *out) {
  if (!cyc_background_enabled) return false;
  for (size_t i = 0; i < PIXELS; i++) out[i] = hw_palette_argb[background_frame[i] & 0x1FF];
  return true;
}
