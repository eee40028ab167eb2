// APU, DMA units and controller ports.
#pragma once
#include <cstdint>
#include <cstdio>

// Bits 0 to 4 silence pulse 1, pulse 2, triangle, noise and DMC in the mix only; the muted
// channels' timers keep running.
extern uint8_t hw_apu_mute_mask;

void apu_power_on();
void apu_cycle();
void apu_sample_irq();
uint8_t apu_read_status();
uint8_t apu_read_controller(int port);
void apu_write(uint16_t address, uint8_t value);
bool dma_wants_cycle();
void dma_cycle();
void dma_end_of_cycle();
bool hw_oam_dma_active();
void hw_set_controller(int port, uint8_t buttons);
uint64_t apu_state_hash(uint64_t h);
void apu_state_dump(FILE *f);
