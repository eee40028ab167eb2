// Board-test record set-up: the loader's buffer layout without an image file.
// Test-only code.
#include "boards.h"

#include <cstdlib>
#include <cstring>

#include "hw/hw.h"

void board_image_setup(const BoardImage &b) {
  free(hw_cart.prg_rom);
  free(hw_cart.chr_mem);
  memset(&hw_cart, 0, sizeof hw_cart);
  uint32_t prg_buffer = 16;
  while (prg_buffer < b.prg_kb) prg_buffer <<= 1;
  uint32_t chr_pow2 = 1;
  while (chr_pow2 < b.chr_kb) chr_pow2 <<= 1;
  hw_cart.prg_rom = (uint8_t *)calloc(prg_buffer, 1024);
  hw_cart.prg_size = b.prg_kb * 1024;
  hw_cart.prg_banks = prg_buffer / 4;
  hw_cart.chr_mem = (uint8_t *)calloc(chr_pow2 + b.chr_ram_after_kb, 1024);
  hw_cart.chr_is_ram = b.chr_ram;
  hw_cart.chr_size = b.chr_kb * 1024;
  hw_cart.chr_banks = chr_pow2;
  if (b.chr_ram) {
    hw_cart.chr_ram_size = b.chr_kb * 1024;
  } else if (b.chr_ram_after_kb) {
    hw_cart.chr_ram_base = chr_pow2 * 1024;
    hw_cart.chr_ram_size = b.chr_ram_after_kb * 1024;
  }
  hw_cart.image_prg_size = b.prg_kb * 1024;
  hw_cart.image_chr_size = b.chr_ram ? 0 : b.chr_kb * 1024;
  hw_cart.prg_ram_size = b.wram_kb * 1024;
  hw_cart.wram_size = b.wram_kb * 1024;
  hw_cart.mapper = b.mapper;
  hw_cart.image_mapper = b.mapper;
  hw_cart.submapper = b.submapper;
  hw_cart.vertical = b.vertical;
  hw.cycles = 1000;
  hw.tick = 0;
  hw_region_timing.pal = 0;
  hw_cart_power_on();
}

void board_cpu_write(uint16_t address, uint8_t value) {
  hw.cycles += 2;
  hw_cart_cpu_write(address, value);
}

void board_clock_cycles(int n) {
  for (int i = 0; i < n; i++) {
    hw.cycles++;
    hw_cart_cpu_clock();
  }
}
