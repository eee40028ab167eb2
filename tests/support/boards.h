// A cartridge record filled the way the loader fills it, for board tests that drive a board through
// the cart dispatch alone, and the CPU-write and board-clock steps those tests use.
// Test-only: allocates the record's buffers with malloc, as the loader does, and frees the previous ones.
#pragma once
#include <cstdint>

struct BoardImage {
  uint16_t mapper = 0;
  uint8_t submapper = 0;
  uint32_t prg_kb = 256;          // PRG ROM; the buffer is the zero-padded power of two (at least 16 KB)
  uint32_t chr_kb = 256;          // CHR ROM, or CHR RAM with chr_ram
  bool chr_ram = false;
  uint32_t chr_ram_after_kb = 0;  // CHR RAM following the ROM in the same buffer (TQROM)
  uint32_t wram_kb = 8;
  uint8_t vertical = 0;
};

// Fills hw_cart, sets CPU cycle 1000, tick 0 and NTSC, and powers the board on.
void board_image_setup(const BoardImage &image);
// One CPU write; the clock first moves two cycles, so no consecutive-write rule trips by accident.
void board_cpu_write(uint16_t address, uint8_t value);
// n CPU cycles of the board clock.
void board_clock_cycles(int n);
