// The Konami VRC boards (VRC1, VRC2/VRC4, VRC3, VRC6, VRC7) as reached through the cart dispatch:
// register decoding, banking, the shared scanline/cycle IRQ counter and the expansion sound.
// Per-cycle entries (clock, audio level, nametable hooks) allocate nothing; all state is in hw_cart.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hw/boards/ops.h"

void vrc_power_on();
// True when the write was taken by the board (no work-RAM store follows).
bool vrc_cpu_write(uint16_t address, uint8_t value);
// True when the board decided the read of $6000-$7FFF itself; *driven says whether it drove a byte.
bool vrc_cpu_read(uint16_t address, uint8_t *value, bool *driven);
void vrc_cpu_clock();

// Banking helpers shared by the VRC files: an 8 KB PRG bank into CPU quarter q (0 = $8000 ...
// 3 = $E000), the last 8 KB bank number, and the mirroring of a VRC mirroring code
// {0: vertical, 1: horizontal, 2: one-screen lower, 3: one-screen upper}.
void vrc_prg8(int q, uint32_t bank);
void vrc_prg16(int half, uint32_t bank);  // half 0 = $8000, 1 = $C000
uint32_t vrc_last8();
uint8_t vrc_mirroring(uint8_t code);

// The IRQ counter shared by VRC4, VRC6 and VRC7.
void vrc_irq_control(uint8_t value);
void vrc_irq_acknowledge();
void vrc_irq_clock();

// VRC6 (mappers 24 and 26).
void vrc6_power_on();
void vrc6_cpu_write(uint16_t address, uint8_t value);
void vrc6_sound_clock();
double vrc6_audio_level();
int vrc6_nt_read(uint16_t address, uint8_t read, uint8_t *value);
int vrc6_nt_write(uint16_t address, uint8_t value);
uint32_t vrc6_nt_a10(uint16_t address);

// VRC7 (mapper 85) and its FM core.
void vrc7_core_power_on();  // every power-on: (re)creates the core for mapper 85, drops it otherwise
void vrc7_power_on();
void vrc7_cpu_write(uint16_t address, uint8_t value);
void vrc7_sound_clock();
double vrc7_audio_level();
uint64_t vrc7_core_hash(uint64_t h);
size_t vrc7_core_size();
void vrc7_core_save(void *destination);
void vrc7_core_load(const void *source);
void vrc7_core_reloaded();

// ---- Ops sets
// vrc_cpu_read in the row's shape.
int vrc_cpu_read_op(uint16_t address, uint8_t *value);
uint64_t vrc6_hash(uint64_t h);
void vrc6_dump(FILE *f);
uint64_t vrc7_hash(uint64_t h);
void vrc7_dump(FILE *f);

// VRC1: banking only.
inline constexpr HwBoardOps VRC1_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = vrc_power_on;
  o.cpu_write = vrc_cpu_write;
  o.cpu_read = vrc_cpu_read_op;
  o.cpu_clock = vrc_cpu_clock;
  return o;
}();
// VRC2, VRC3, VRC4: the 16-bit counter and CHR banks.
inline constexpr HwBoardOps VRC_OPS = [] {
  HwBoardOps o = VRC1_OPS;
  o.hash = board_ops::counter16_hash;
  o.dump = board_ops::counter16_dump;
  return o;
}();
inline constexpr HwBoardOps VRC6_OPS = [] {
  HwBoardOps o = VRC_OPS;
  o.nt_read = vrc6_nt_read;
  o.nt_write = vrc6_nt_write;
  o.nt_a10 = vrc6_nt_a10;
  o.audio_level = vrc6_audio_level;
  o.hash = vrc6_hash;
  o.dump = vrc6_dump;
  return o;
}();
inline constexpr HwBoardOps VRC7_OPS = [] {
  HwBoardOps o = VRC_OPS;
  o.audio_level = vrc7_audio_level;
  o.hash = vrc7_hash;
  o.dump = vrc7_dump;
  return o;
}();
