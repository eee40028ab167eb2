// Sunsoft-3 (67), Sunsoft-4 (68) and FME-7 (69): banking, mirroring, the CPU-cycle IRQ counters,
// Sunsoft-4's CHR-ROM nametables and FME-7's $6000 window. The 5B sound lives in sunsoft5b.cpp.
// The clocks run every CPU cycle: a few compares, no allocation.
#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/boards/mmc.h"
#include "hw/hw.h"

// ---- Sunsoft-3

void sunsoft3_power_on() {
  asic_prg16(0, 0);
  asic_prg16(1, asic_prg8_count() / 2 - 1);
}

void sunsoft3_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  switch (address & 0xF800) {
    case 0x8000: c.irq_out = 0; break;
    case 0x8800: hw_cart_map_chr2(0, value); break;
    case 0x9800: hw_cart_map_chr2(1, value); break;
    case 0xA800: hw_cart_map_chr2(2, value); break;
    case 0xB800: hw_cart_map_chr2(3, value); break;
    case 0xC800:
      // High byte first, then low byte, alternating.
      if (c.irq_mode & 1) c.irq_counter16 = (uint16_t)((c.irq_counter16 & 0xFF00) | value);
      else c.irq_counter16 = (uint16_t)((c.irq_counter16 & 0x00FF) | value << 8);
      c.irq_mode ^= 1;
      break;
    case 0xD800:
      c.irq_enable = (value >> 4) & 1;
      c.irq_mode &= (uint8_t)~1u;
      break;
    case 0xE800: c.mirroring = asic_mirroring_vhlu(value); break;
    case 0xF800: asic_prg16(0, value); break;
    default: break;
  }
}

void sunsoft3_cpu_clock() {
  HwCart &c = hw_cart;
  if (!c.irq_enable) return;
  if (c.irq_counter16-- == 0) {
    c.irq_enable = 0;
    c.irq_out = 1;
  }
}

// ---- Sunsoft-4

static void sunsoft4_apply() {
  HwCart &c = hw_cart;
  for (uint32_t i = 0; i < 4; i++) hw_cart_map_chr2(i, c.reg[i]);
  asic_prg16(0, c.prg & 15);
  asic_prg16(1, asic_prg8_count() / 2 - 1);
  c.wram_readable = c.wram_writable = (c.prg >> 4) & 1;
}

void sunsoft4_power_on() {
  // Banks from the cleared registers; mirroring stays as the header says until $E000 is written.
  sunsoft4_apply();
}

void sunsoft4_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  switch (address & 0xF000) {
    case 0x8000: c.reg[0] = value; break;
    case 0x9000: c.reg[1] = value; break;
    case 0xA000: c.reg[2] = value; break;
    case 0xB000: c.reg[3] = value; break;
    case 0xC000: c.reg[4] = value | 0x80; break;
    case 0xD000: c.reg[5] = value | 0x80; break;
    case 0xE000:
      c.ctrl = value;
      c.mirroring = asic_mirroring_vhlu(value);
      break;
    default: c.prg = value; break;  // $F000
  }
  sunsoft4_apply();
}

// With CHR nametables on, the board answers nametable reads from CHR ROM and drops writes.
static uint32_t sunsoft4_nt_register(uint16_t address) {
  const HwCart &c = hw_cart;
  if (c.four_screen) return (address & 0xC00) ? 5 : 4;
  switch (c.mirroring & 3) {
    case 1: return 4 + ((address >> 10) & 1);
    case 0: return 4 + ((address >> 11) & 1);
    case 2: return 4;
    default: return 5;
  }
}

int sunsoft4_nt_read(uint16_t address, uint8_t *value) {
  const HwCart &c = hw_cart;
  if (!(c.ctrl & 0x10) || !c.chr_mem || !c.chr_banks) return 0;
  const uint32_t bank = c.reg[sunsoft4_nt_register(address)] & (c.chr_banks - 1);
  uint32_t i = bank * 1024u + (address & 0x3FFu);
  if (i >= c.chr_size) i %= c.chr_size;
  *value = c.chr_mem[i];
  return 1;
}

int sunsoft4_nt_write(uint16_t) { return (hw_cart.ctrl & 0x10) ? 1 : 0; }

// ---- FME-7

static void fme7_apply() {
  HwCart &c = hw_cart;
  for (uint32_t i = 0; i < 8; i++) hw_cart_map_chr1(i, c.fme7.fme7_chr[i]);
  for (uint32_t q = 0; q < 3; q++) asic_prg8(q, c.fme7.fme7_prg[q + 1] & 0x3F);
  asic_prg8(3, asic_prg8_count() - 1);
  c.mirroring = asic_mirroring_vhlu(c.fme7.fme7_mirror);
  // Without work RAM there is no window to place (and nothing to take the bank modulo).
  const uint8_t ram = c.fme7.fme7_prg[0];
  if (c.wram_size) {
    c.wram_base = ((ram & 0x3Fu) * 8192u) % c.wram_size;
    c.wram_readable = c.wram_writable = (ram & 0xC0) == 0xC0;
  } else {
    c.wram_base = 0;
    c.wram_readable = c.wram_writable = 0;
  }
}

void fme7_power_on() {
  s5b_power_on();
  fme7_apply();
}

bool fme7_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  if (address < 0x8000) return false;  // the work-RAM window
  switch (address & 0xE000) {
    case 0x8000: c.fme7.fme7_command = value & 15; return true;
    case 0xA000: break;
    case 0xC000: c.s5b.s5b_address = value; return true;
    default:
      if (c.s5b.s5b_address <= 15) s5b_write(c.s5b.s5b_address, value);
      return true;
  }
  const uint8_t cmd = c.fme7.fme7_command;
  if (cmd < 8) {
    c.fme7.fme7_chr[cmd] = value;
  } else if (cmd < 12) {
    c.fme7.fme7_prg[cmd - 8] = value;
  } else if (cmd == 12) {
    c.fme7.fme7_mirror = value & 3;
  } else if (cmd == 13) {
    c.fme7.fme7_irq_ctrl = value;
    c.irq_out = 0;
    return true;
  } else {
    if (cmd == 14) c.fme7.fme7_counter = (uint16_t)((c.fme7.fme7_counter & 0xFF00) | value);
    else c.fme7.fme7_counter = (uint16_t)((c.fme7.fme7_counter & 0x00FF) | value << 8);
    return true;
  }
  fme7_apply();
  return true;
}

// $6000-$7FFF shows PRG ROM while bit 6 of the RAM register is clear; otherwise the RAM window.
int fme7_cpu_read(uint16_t address, uint8_t *value) {
  const HwCart &c = hw_cart;
  if (address < 0x6000 || (c.fme7.fme7_prg[0] & 0x40)) return -1;
  if (!c.prg_rom || !c.prg_banks) return 0;
  const uint32_t unit = (c.fme7.fme7_prg[0] & 0x3Fu) * 2 + ((address >> 12) & 1);
  *value = c.prg_rom[mmc_prg_unit_offset(unit) + (address & 0xFFFu)];
  return 1;
}

void fme7_cpu_clock() {
  HwCart &c = hw_cart;
  if (c.fme7.fme7_irq_ctrl & 0x80) {
    if (c.fme7.fme7_counter-- == 0 && (c.fme7.fme7_irq_ctrl & 1)) c.irq_out = 1;
  }
  s5b_cpu_clock();
}

// ---- Image rule and state

bool sunsoft4_image(const NesCartImage &d) {
  return board_ops::image_no_extras(d) && d.chr_size > 0 && (uint64_t)d.prg_ram + d.prg_nvram <= 8 * 1024;
}

uint64_t fme7_hash(uint64_t h) {
  h = board_ops::fold_bytes(h, &hw_cart.fme7, sizeof hw_cart.fme7);
  return board_ops::fold_bytes(h, &hw_cart.s5b, sizeof hw_cart.s5b);
}

void fme7_dump(FILE *f) {
  const HwFme7Regs &r = hw_cart.fme7;
  const HwS5bRegs &s = hw_cart.s5b;
  std::fprintf(f, "cart.fme7.command %X\ncart.fme7.prg %02X %02X %02X %02X\ncart.fme7.mirror %u\n"
                  "cart.fme7.irq_ctrl %02X\ncart.fme7.counter %04X\n",
               r.fme7_command, r.fme7_prg[0], r.fme7_prg[1], r.fme7_prg[2], r.fme7_prg[3], r.fme7_mirror,
               r.fme7_irq_ctrl, r.fme7_counter);
  for (unsigned i = 0; i < 8; i++) std::fprintf(f, "cart.fme7.chr[%u] %02X\n", i, r.fme7_chr[i]);
  std::fprintf(f, "cart.5b.address %02X\ncart.5b.env %u up=%u hold=%u count=%u\ncart.5b.lfsr %05X\n", s.s5b_address,
               s.s5b_env_level, s.s5b_env_attack, s.s5b_env_hold, s.s5b_env_count, s.s5b_lfsr);
  for (unsigned i = 0; i < 16; i++) std::fprintf(f, "cart.5b.reg%X %02X\n", i, s.s5b_reg[i]);
}
