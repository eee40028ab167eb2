// Background-layer capture state and the sink the PPU's pixel writers call.
#include "hw/ppu/background.h"

uint8_t cyc_background_enabled;
uint32_t cyc_background_pipe;

namespace {
CycBackgroundSink background_sink;
}

void cyc_background_set_sink(CycBackgroundSink sink) { background_sink = sink; }

void cyc_render_background_output(uint32_t index, uint8_t emphasis, uint8_t greyscale) {
  if (background_sink) background_sink(index, emphasis, greyscale);
}
