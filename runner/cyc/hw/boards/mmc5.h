// MMC5 (mapper 5) as reached through the cart dispatch: banking, expansion RAM, fill and split
// nametables, the scanline detector fed by the PPU's reads, the timer, multiplier and sound.
// Per-cycle and per-fetch entries allocate nothing and print only under CYC_MMC5_TRACE.
#pragma once
#include <cstdint>
#include <cstdio>

void mmc5_power_on();
// Every CPU write, whatever the address (the board copies $2000/$2001 and guards its RAM).
void mmc5_cpu_write(uint16_t address, uint8_t value);
// $4020-$7FFF; false leaves the open-bus value.
bool mmc5_cpu_read(uint16_t address, uint8_t *value);
void mmc5_cpu_read_snoop(uint16_t address, uint8_t value);
void mmc5_cpu_clock();
uint8_t mmc5_irq();
void mmc5_ppu_rd(uint8_t level);
uint8_t mmc5_chr_read(uint16_t address);
uint32_t mmc5_chr_index(uint16_t address);
int mmc5_nt_read(uint16_t address, uint8_t read, uint8_t *value);
int mmc5_nt_write(uint16_t address, uint8_t value);

// Sound (mmc5_sound.cpp): register writes and reads of $5000-$5015, one CPU cycle, the level.
void mmc5_sound_write(uint16_t address, uint8_t value);
uint8_t mmc5_sound_status();
void mmc5_sound_clock();
double mmc5_audio_level();
