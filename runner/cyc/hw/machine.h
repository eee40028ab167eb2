// Machine control interface: power-on, region, console, memories, hashes and dumps, light gun.
#pragma once
#include <cstdint>
#include <cstdio>

void cyc_power_on(uint32_t align);
// Region 0 NTSC or 1 PAL for the next power-on; false for other values.
bool cyc_set_region(uint32_t region);
// CPU cycles since power-on (hw.cycles).
uint64_t cyc_cycle_count();
// Side-effect-free read of CPU RAM, work RAM and PRG ROM; false for I/O and unmapped addresses.
bool cyc_debug_peek(uint16_t address, uint8_t *out);
// FNV-1a 32 over PRG ROM.
uint32_t cyc_prg_hash();

// Light gun: the PPU advances dot_clock each dot and shows it every written pixel.
struct HwZapper {
  uint64_t dot_clock;    // PPU dots counted while the gun is attached
  uint64_t light_until;  // dot_clock value up to which the sensor sees light
  int16_t x, y;          // aim in picture pixels; -1 off screen
  uint8_t port;          // 0 not attached, 1 or 2
  uint8_t trigger;
};
extern HwZapper hw_zapper;
void hw_zapper_pixel(int32_t x, int32_t y, uint16_t value);
