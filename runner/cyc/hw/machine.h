// Machine control interface: power-on, region, console, memories, hashes and dumps, light gun.
// The only door through which the runtime and the hosts drive the machine besides the bus-cycle
// protocol. Main thread only; only hw_zapper_pixel runs on the per-dot path (no allocation there).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hw/bus/bus.h"

// ---- Power-on, region and console
extern uint32_t cyc_ram_init;  // CPU RAM power-on fill: 0 pattern, 1 zeros, 2 ones
void cyc_power_on(uint32_t align);
// Region 0 NTSC or 1 PAL for the next power-on; false for other values and for PAL on the disk system.
bool cyc_set_region(uint32_t region);
uint32_t cyc_region();         // timing in force: 0 NTSC, 1 PAL
bool cyc_cart_region();        // NES 2.0 header timing says PAL
double cyc_cpu_hz();
double cyc_frame_seconds();
void cyc_set_console(uint32_t kind);  // 0 default, 1 NES, 2 Famicom
uint32_t cyc_console();
const char *cyc_console_name(uint32_t kind);
const char *cyc_hw_name();

// ---- Battery images (slot 0: work RAM / EEPROM of the cartridge; slot 1: the Datach's internal EEPROM)
size_t cyc_nvram_size(uint32_t slot);
// Both copy exactly cyc_nvram_size(slot) bytes; false (and nothing copied) for any other size.
bool cyc_nvram_export(uint32_t slot, uint8_t *buffer, size_t size);
bool cyc_nvram_import(uint32_t slot, const uint8_t *data, size_t size);

// ---- Datach bar-code reader: 8, 12 or 13 digits with a valid check digit; period in CPU cycles per module.
bool cyc_scan_barcode(const char *digits, uint32_t period);

// ---- Light gun: the PPU advances dot_clock each dot and shows it every written pixel.
struct HwZapper {
  uint64_t dot_clock;    // PPU dots counted while the gun is attached
  uint64_t light_until;  // dot_clock value up to which the sensor sees light
  int16_t x, y;          // aim in picture pixels; -1 off screen
  uint8_t port;          // 0 not attached, 1 or 2
  uint8_t trigger;
};
extern HwZapper hw_zapper;
void hw_zapper_pixel(int32_t x, int32_t y, uint16_t value);

struct CycZapperState {
  uint32_t port;
  int32_t x, y;  // -1 off screen
  uint8_t trigger, light;
};
bool cyc_zapper_attach(uint32_t port);  // 0 detaches; false above 2
void cyc_set_zapper(int32_t x, int32_t y, bool trigger);
void cyc_zapper_state(CycZapperState *out);

// ---- Extra idle scanlines after the picture (MMC3 boards only)
bool cyc_set_extra_scanlines(uint32_t count);
uint32_t cyc_extra_scanlines();
bool cyc_extra_scanlines_supported();

// ---- Picture, sound, controllers
const uint16_t *cyc_frame_index();
// The frame as 0xFFRRGGBB pixels; one shared buffer that the next call overwrites.
const uint32_t *cyc_frame_argb();
bool cyc_audio_enable(int32_t rate);
int32_t cyc_audio_read(int16_t *buffer, int32_t count);
void cyc_set_controller(int port, uint8_t buttons);

// ---- Memories
// CPU cycles since power-on; inline: the frame runner reads it around every instruction.
inline uint64_t cyc_cycle_count() { return hw.cycles; }
uint8_t *cyc_cpu_ram();
uint8_t *cyc_cart_ram(size_t *size);  // null and 0 without work RAM
uint8_t *cyc_chr_ram(size_t *size);   // null and 0 without CHR RAM
uint8_t *cyc_ppu_ciram(size_t *size);
uint8_t *cyc_ppu_palette();
uint8_t *cyc_ppu_oam();
// Side-effect-free read of CPU RAM, work RAM and PRG ROM; false for I/O and unmapped addresses.
bool cyc_debug_peek(uint16_t address, uint8_t *out);
// FNV-1a 32 over PRG ROM.
uint32_t cyc_prg_hash();

// ---- State hashes and text dumps. The dumps write to the caller's stream; a failed write shows
// in ferror() of that stream, which the caller checks when it closes it.
uint64_t cyc_mem_state_hash();
uint64_t cyc_hw_state_hash();
void cyc_mem_state_dump(FILE *file);
void cyc_hw_state_dump(FILE *file);
