// Entry points of chips and boards that are not built yet: empty implementations the clock and
// the runtime can call. Each chip, once built, takes its functions out of this file.
#include "hw/hw.h"

// ---- 6502 core, interpreter and bus


// ---- PPU
uint16_t hw_frame_index[256 * 240];
uint8_t hw_frame_done;
uint8_t hw_frame_end_hit, hw_observe_hit;
int32_t hw_observe_line = -1;
void ppu_power_on() {}
void ppu_dot() {}
void ppu_half_dot() {}
uint8_t ppu_read(uint16_t) { return 0; }
void ppu_write(uint16_t, uint8_t) {}
uint8_t ppu_nmi_output() { return 0; }
uint64_t ppu_state_hash(uint64_t h) { return h; }
void ppu_state_dump(FILE *) {}
uint32_t hw_palette_argb[512];
void hw_palette_build() {}

// ---- APU, DMA, controllers

// ---- Trace and event ring

// ---- Machine control
void cyc_power_on(uint32_t) {}
bool cyc_set_region(uint32_t) { return false; }
uint64_t cyc_cycle_count() { return hw.cycles; }
bool cyc_debug_peek(uint16_t, uint8_t *) { return false; }
uint32_t cyc_prg_hash() { return 0x811C9DC5u; }
HwZapper hw_zapper;
void hw_zapper_pixel(int32_t, int32_t, uint16_t) {}

// ---- Runtime neighbours
void cyc_render_frame_done() {}
