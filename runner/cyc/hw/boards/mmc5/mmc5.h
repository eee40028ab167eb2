// MMC5 (mapper 5) as reached through the cart dispatch: banking, expansion RAM, fill and split
// nametables, the scanline detector fed by the PPU's reads, the timer, multiplier and sound.
// Per-cycle and per-fetch entries allocate nothing and print only under CYC_MMC5_TRACE.
#pragma once
#include <cstdint>
#include <cstdio>

#include "hw/apu/apu.h"
#include "hw/boards/mmc5/mmc5_bus.h"
#include "hw/boards/ops.h"
#include "hw/cart/cart.h"
#include "hw/roads.h"

void mmc5_power_on();
// Every CPU write, whatever the address (the board copies $2000/$2001 and guards its RAM).
void mmc5_cpu_write(uint16_t address, uint8_t value);
// $4020-$7FFF; false leaves the open-bus value.
bool mmc5_cpu_read(uint16_t address, uint8_t *value);
void mmc5_cpu_read_snoop(uint16_t address, uint8_t value);
uint8_t mmc5_irq();
// Its clock and its memories on the quiet road, and its rules on the CPU bus: mmc5_bus.h.
void mmc5_ppu_rd(uint8_t level);
uint8_t mmc5_chr_read(uint16_t address);
uint32_t mmc5_chr_index(uint16_t address);
int mmc5_nt_read(uint16_t address, uint8_t read, uint8_t *value);
int mmc5_nt_write(uint16_t address, uint8_t value);
// Dots from the PPU's position during which its phases may be owed (0: run them at their ticks):
// rendering lines with the fetch pattern steady, ending before line 240 and the next scanline IRQ.
uint32_t mmc5_defer_dots();

// Sound (mmc5_sound.cpp): register writes and reads of $5000-$5015, the PCM level fed by reads in
// read mode, the level. The board clock only counts the cycles the sound part owes; whatever reads
// or writes its fields runs them first (mmc5_sound_sync: the sound entry points here, and through
// hw_cart_sync, the record's readers). The APU's owed sound steps mix the level of their own
// cycles, so they run before anything else moves the sound part on (apu_sound_sync).
void mmc5_sound_write(uint16_t address, uint8_t value);
uint8_t mmc5_sound_status();
double mmc5_audio_level();
void mmc5_sound_pcm_read(uint8_t value);
extern uint64_t mmc5_sound_owed;
void mmc5_sound_catch_up();
inline void mmc5_sound_clock() { mmc5_sound_owed++; }
inline void mmc5_sound_sync() {
  apu_sound_sync();
  if (mmc5_sound_owed) mmc5_sound_catch_up();
}
// The span mixer's side (see hw_cart_sound_steady): of the next n owed cycles, how many leave the
// level as it is; running the oldest k owed cycles; the level after the cycles run so far.
uint32_t mmc5_sound_steady(uint32_t n);
void mmc5_sound_run(uint32_t k);
double mmc5_sound_level();

// ---- Image rule, state and ops set
bool mmc5_image(const NesCartImage &d);
uint64_t mmc5_state_hash(uint64_t h);  // the record brought up to date first (hw_cart_sync)

// Its tiles on the PPU's batched roads (mmc5_tiles.cpp, boards/own_fetch.h).
extern const HwOwnFetch MMC5_OWN_FETCH;
// The first look at a PPU read of the current read cycle, whatever it is (a line's start among them),
// as the board's fetch entries make it; the tile runs take a line's first tile through it.
void mmc5_examine(uint16_t address);

inline constexpr HwBoardOps MMC5_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = board_ops::on_default_map<mmc5_power_on>;
  o.cpu_write = board_ops::every_write<mmc5_cpu_write>;
  o.cpu_read = board_ops::own_read<mmc5_cpu_read>;
  o.cpu_read_snoop = mmc5_cpu_read_snoop;
  o.cpu_clock = mmc5_cpu_clock;
  o.irq = mmc5_irq;
  o.ppu_rd = mmc5_ppu_rd;
  o.chr_read = mmc5_chr_read;
  o.nt_read = mmc5_nt_read;
  o.nt_write = mmc5_nt_write;
  o.chr_index = mmc5_chr_index;
  o.own_fetch = &MMC5_OWN_FETCH;
  o.audio_level = mmc5_audio_level;
  o.sound_steady = mmc5_sound_steady;
  o.sound_run = mmc5_sound_run;
  o.sound_level = mmc5_sound_level;
  o.sound_sync = mmc5_sound_sync;
  o.hash = mmc5_state_hash;
  o.defer_dots = mmc5_defer_dots;
  o.quiet_cycles = mmc5_quiet_cycles;
  o.bus = {BOARD_BUS_RULES | BOARD_BUS_VECTORS | BOARD_BUS_QUIET_CLOCK, HW_ROAD_MMC5_WINDOW, mmc5_quiet_pages};
  return o;
}();
