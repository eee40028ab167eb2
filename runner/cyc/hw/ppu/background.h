// Background-layer capture: while `cyc_background_enabled` is set, the PPU hands the background-only
// colour of every pixel it writes to a sink. The flag and the colour pipeline beside `color` are PPU
// state kept here; the sink belongs to whoever keeps the captured frame (the runtime installs it),
// so the hardware model calls nothing above itself.
#pragma once
#include <cstdint>

extern uint8_t cyc_background_enabled;
extern uint32_t cyc_background_pipe;  // top byte: the palette value of the background pixel written out

using CycBackgroundSink = void (*)(uint32_t index, uint8_t emphasis, uint8_t greyscale);
// Null removes the sink: pixels written while enabled are then dropped.
void cyc_background_set_sink(CycBackgroundSink sink);
// Called by the PPU for each pixel written while enabled.
void cyc_render_background_output(uint32_t index, uint8_t emphasis, uint8_t greyscale);
