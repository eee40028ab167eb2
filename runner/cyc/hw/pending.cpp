// Entry points of chips and boards that are not built yet: empty implementations the clock and
// the runtime can call. Each chip, once built, takes its functions out of this file.
#include "hw/hw.h"

// ---- 6502 core, interpreter and bus
HwState hw;
HwRegionTiming hw_region_timing;
HwExtraTiming hw_extra_timing;
uint32_t hw_dma_stalls;
uint8_t hw_isolated;
uint64_t hw_isolated_budget, hw_isolated_cycles, hw_isolated_io_writes;
uint8_t hw_code_watch[34816];
static void no_code_write(uint32_t, uint8_t) {}
void (*hw_code_write)(uint32_t, uint8_t) = no_code_write;
void hw_cycle_start(uint16_t, uint8_t) {}
uint8_t hw_read(uint16_t) { return 0; }
uint8_t hw_read_rom(uint16_t, uint8_t value) { return value; }
void hw_write(uint16_t, uint8_t) {}
void hw_cycle_finish(uint8_t) {}
void hw_clock_run_ticks(int32_t) {}
bool hw_irq_line() { return false; }
uint32_t hw_prg_bank(uint16_t) { return 0; }
uint32_t hw_prg_bank4(uint16_t) { return 0; }
uint8_t hw_bus_read(uint16_t) { return 0; }
void hw_bus_write(uint16_t, uint8_t) {}
void hw_clock_power_on(uint8_t, uint32_t) {}
void hw_clock_first_tick() {}
CpuState cpu;
uint8_t (*cyc_cpu_ram_read_policy)(uint16_t, uint16_t, uint8_t);
void (*cyc_cpu_rts_observer)();
void cpu_power_on() {}
void cpu_power_on_sequence() {}
void cpu_nmi_input(uint8_t) {}
void cpu_interrupt(uint8_t) {}
void cpu_jam() {}
void cpu_jam_cycle() {}
uint8_t cpu_pack_p(uint8_t) { return 0x20; }
void cpu_unpack_p(uint8_t) {}
void cpu_interp_step() {}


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
