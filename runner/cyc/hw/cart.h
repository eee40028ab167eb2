// Cartridge record and board dispatch: PRG/CHR slots, work RAM, mirroring, the board table.
// All board state lives in hw_cart; every board entry point switches on hw_cart.mapper.
#pragma once
#include <cstdint>
#include <cstdio>

// Slot word bits of prg_off.
constexpr uint32_t HW_SLOT_WRAM = 0x80000000u;     // slot maps work RAM (offset & 0x1FFFF into wram)
constexpr uint32_t HW_SLOT_OPEN_BUS = 0x40000000u; // nothing drives the bus in this slot

struct HwCart {
  // Image part (filled by the loader).
  uint8_t *prg_rom;
  uint32_t prg_size, prg_banks;
  uint8_t *chr_mem;
  uint32_t chr_size, chr_banks;
  uint8_t chr_is_ram;
  uint32_t chr_ram_base, chr_ram_size;
  uint8_t chr_writable[8];
  uint8_t chr_ciram_mask;
  uint32_t prg_off[8];
  uint32_t chr_off[8];
  uint32_t image_prg_size, image_chr_size, prg_ram_size, prg_nvram_size;
  uint32_t image_chr_ram_size, image_chr_nvram_size;
  uint16_t image_mapper;
  uint8_t nes2, submapper, four_screen, vertical, battery, trainer, timing;
  uint64_t header_size;
  uint32_t wram_size, wram_base;
  uint16_t mapper;
  uint8_t mirroring;  // 0 horizontal, 1 vertical, 2 one-screen lower, 3 one-screen upper
  uint8_t ppu_watch, has_irq, is_fds;
  // Board part: the board framework adds its fields here.
  uint8_t wram[131072];
};
extern HwCart hw_cart;
extern uint8_t hw_prg_modified;

void hw_cart_power_on();
void hw_cart_cpu_write(uint16_t address, uint8_t value);
bool hw_cart_cpu_read(uint16_t address, uint8_t *value);
void hw_cart_cpu_read_snoop(uint16_t address, uint8_t value);
void hw_cart_cpu_clock();
void hw_cart_cpu_clock_late();
uint8_t hw_cart_irq();
void hw_cart_ppu_addr_watched(uint16_t address);
void hw_cart_ppu_rd(uint8_t level);
uint8_t hw_cart_chr_read(uint16_t address);
void hw_cart_ppu_data_read();
int hw_cart_nt_read(uint16_t address, uint8_t read, uint8_t *value);
int hw_cart_nt_write(uint16_t address, uint8_t value);
uint32_t hw_cart_nt_a10(uint16_t address);
double hw_cart_audio_level();
uint8_t hw_cart_famicom_only();
uint8_t hw_prg_is_rom(uint16_t address);
uint8_t hw_prg_is_stable();
uint8_t hw_cart_supports(uint32_t mapper);
const char *hw_cart_mapper_name(uint32_t mapper);
uint64_t hw_cart_state_hash(uint64_t seed);
void hw_cart_state_dump(FILE *f);

// Image loader.
bool cyc_load_ines(const uint8_t *data, size_t size);
