// APU delta modulation channel: the output unit, the sample reader's requests to the DMA unit and
// the delays of a start and of a $4015 write (the fetch itself is in dma.cpp, the registers in
// apu.cpp). Runs on whole-road cycles: no allocation.
#include "hw/apu_parts.h"

// The output unit on a get cycle: the timer counts down by 2; at its expiry one bit of the shifter
// moves the level, and after the eighth the buffer refills the shifter and the reader asks for the
// next byte.
void apu_dmc_get_cycle() {
  apu.dmc_timer -= 2;
  if (apu.dmc_timer == 0 || apu.dmc_timer > 0xFFF0) {  // the second test only guards odd debug values
    apu.dmc_timer = apu.dmc_rate;
    if (!apu.dmc_out_silent) {
      if (apu.dmc_shifter & 1) {
        if (apu.dmc_level < 126) apu.dmc_level += 2;
      } else if (apu.dmc_level > 1) {
        apu.dmc_level -= 2;
      }
    }
    apu.dmc_shifter >>= 1;
    if (--apu.dmc_bits == 0) {
      apu.dmc_bits = 8;
      apu.dmc_out_silent = !apu.dmc_have_buffer;
      if (apu.dmc_have_buffer) {
        apu.dmc_shifter = apu.dmc_buffer;
        apu.dmc_have_buffer = 0;
      }
      if (apu.dmc_bytes || apu.implicit_abort_armed) {
        if (!apu.dmc_dma && apu.dmc_dma_cooldown != 2) apu.dmc_dma = apu.dmc_dma_halt = 1;
        if (apu.implicit_abort_armed) {
          apu.implicit_abort = 1;
          apu.implicit_abort_armed = 0;
        }
        apu.dmc_silent = 0;
      } else {
        apu.dmc_silent = 1;
      }
    }
  }
  if (apu.dmc_dma_cooldown) apu.dmc_dma_cooldown = apu.dmc_dma_cooldown > 2 ? apu.dmc_dma_cooldown - 2 : 0;
}

void apu_dmc_start_cycle() {
  if (apu.dmc_start_delay && --apu.dmc_start_delay == 0) {
    if (!apu.dmc_dma) apu.dmc_dma = apu.dmc_dma_halt = 1;
    apu.dmc_silent = 0;
  }
}

void apu_dmc_enable_cycle() {
  if (apu.dmc_enable_delay && --apu.dmc_enable_delay == 0) {
    apu.dmc_playing = apu.dmc_enable;
    if (!apu.dmc_playing) apu.dmc_bytes = 0;
  }
}
