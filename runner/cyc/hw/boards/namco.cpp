// Namco 163 (19) and Namco 175/340 (210): banking, CHR-space nametable RAM, CHR-ROM nametables,
// the 163's work-RAM protection, sound-RAM port and 15-bit IRQ counter. The 163's wavetable sound
// lives in namco163_sound.cpp. The clock and nametable hooks run per cycle / fetch: no allocation.
#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/hw.h"

static void namco_apply() {
  HwCart &c = hw_cart;
  const uint8_t *r = c.namco.namco_reg;
  for (uint32_t q = 0; q < 3; q++) asic_prg8(q, r[12 + q] & 0x3F);
  asic_prg8(3, asic_prg8_count() - 1);
  if (c.mapper == 19) {
    c.chr_ciram_mask = 0;
    for (uint32_t i = 0; i < 8; i++) {
      const bool ram_off = (r[13] >> (6 + i / 4)) & 1;
      if (r[i] >= 0xE0 && !ram_off) {
        c.chr_off[i] = (r[i] & 1u) * 0x400u;
        c.chr_writable[i] = 1;
        c.chr_ciram_mask |= (uint8_t)(1u << i);
      } else {
        hw_cart_map_chr1(i, r[i]);
        c.chr_writable[i] = 0;
      }
    }
    c.wram_readable = c.wram_present;
    c.wram_writable = 0;  // the board stores through its protection register
    return;
  }
  for (uint32_t i = 0; i < 8; i++) hw_cart_map_chr1(i, r[i]);
  if (c.submapper == 2) {
    static const uint8_t NAMCO340_MIRRORING[4] = {2, 1, 3, 0};
    c.mirroring = NAMCO340_MIRRORING[r[12] >> 6];
  }
  c.wram_readable = c.wram_writable = c.submapper == 1 && c.wram_present && (c.namco.namco_ram_enable & 1);
}

void namco_power_on() {
  hw_cart.namco.namco_channel = 7;
  namco_apply();
}

bool namco_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  if (address < 0x8000) {
    if (c.mapper != 19) return false;
    if (address >= 0x6000) {
      // Writable only with $4x in the protection register's upper nibble and the 2 KB's bit clear.
      const uint8_t p = c.namco.namco_reg[15];
      if ((p & 0xF0) == 0x40 && !((p >> ((address >> 11) & 3)) & 1) && c.wram_present && c.wram_size)
        c.wram[(c.wram_base + (address & 0x1FFFu)) % c.wram_size] = value;
      return true;
    }
    if (address >= 0x5800) {
      c.namco.namco_irq_counter = (uint16_t)((c.namco.namco_irq_counter & 0x00FF) | value << 8);
      c.irq_out = 0;
    } else if (address >= 0x5000) {
      c.namco.namco_irq_counter = (uint16_t)((c.namco.namco_irq_counter & 0xFF00) | value);
      c.irq_out = 0;
    } else if (address >= 0x4800) {
      c.exram[c.namco.namco_snd_addr & 0x7F] = value;
      if (c.namco.namco_auto_inc && c.namco.namco_snd_addr < 127) c.namco.namco_snd_addr++;
    }
    return true;
  }
  const uint32_t index = (address - 0x8000u) >> 11;
  if (c.mapper == 19) {
    c.namco.namco_reg[index] = value;
    if (index == 15) {
      c.namco.namco_snd_addr = value & 0x7F;
      c.namco.namco_auto_inc = value >> 7;
    }
  } else if (index < 8 || (index >= 12 && index <= 14)) {
    c.namco.namco_reg[index] = value;
  } else if (index == 8 && c.submapper == 1) {
    c.namco.namco_ram_enable = value & 1;
  } else {
    return true;
  }
  namco_apply();
  return true;
}

int namco_cpu_read(uint16_t address, uint8_t *value) {
  HwCart &c = hw_cart;
  if (c.mapper != 19 || address >= 0x6000) return -1;
  if (address >= 0x5800) {
    *value = (uint8_t)(c.namco.namco_irq_counter >> 8);
  } else if (address >= 0x5000) {
    *value = (uint8_t)c.namco.namco_irq_counter;
  } else if (address >= 0x4800) {
    *value = c.exram[c.namco.namco_snd_addr & 0x7F];
    if (c.namco.namco_auto_inc && c.namco.namco_snd_addr < 127) c.namco.namco_snd_addr++;
  } else {
    return 0;
  }
  return 1;
}

void namco_cpu_clock() {
  HwCart &c = hw_cart;
  if (c.mapper != 19) return;
  const uint16_t n = c.namco.namco_irq_counter;
  if ((n & 0x8000) && (n & 0x7FFF) != 0x7FFF) {
    c.namco.namco_irq_counter = (uint16_t)(n + 1);
    if ((c.namco.namco_irq_counter & 0x7FFF) == 0x7FFF) c.irq_out = 1;
  }
  n163_sound_clock();
}

// A nametable register below $E0 puts a CHR ROM bank in that quarter (read-only); $E0 and up
// selects nametable RAM by its bit 0.
int namco_nt_read(uint16_t address, uint8_t *value) {
  const HwCart &c = hw_cart;
  const uint8_t r = c.namco.namco_reg[8 + ((address >> 10) & 3)];
  if (r >= 0xE0 || !c.chr_mem || !c.chr_banks) return 0;
  uint32_t i = (r & (c.chr_banks - 1)) * 1024u + (address & 0x3FFu);
  if (i >= c.chr_size) i %= c.chr_size;
  *value = c.chr_mem[i];
  return 1;
}

int namco_nt_write(uint16_t address) { return hw_cart.namco.namco_reg[8 + ((address >> 10) & 3)] < 0xE0 ? 1 : 0; }

uint32_t namco_nt_a10(uint16_t address) {
  const uint8_t r = hw_cart.namco.namco_reg[8 + ((address >> 10) & 3)];
  return (uint32_t)(r & 1) << 10 | (uint32_t)(r >> 6) << 16;
}

// ---- Image rules and state

bool namco163_image(const NesCartImage &d) {
  const uint64_t prg_ram = (uint64_t)d.prg_ram + d.prg_nvram;
  const uint32_t sub = d.submapper;
  return sub <= 5 && d.chr_size > 0 && !d.four_screen && prg_ram <= 8 * 1024 && !(sub == 1 && prg_ram != 0);
}

bool namco175_image(const NesCartImage &d) {
  const uint64_t prg_ram = (uint64_t)d.prg_ram + d.prg_nvram;
  const uint32_t sub = d.submapper;
  return (sub == 1 || sub == 2) && d.chr_size > 0 && !d.four_screen && (sub == 1 ? prg_ram <= 8 * 1024 : prg_ram == 0);
}

uint64_t namco_hash(uint64_t h) {
  h = board_ops::fold_bytes(h, &hw_cart.namco, sizeof hw_cart.namco);
  return board_ops::fold(h, hw_cart.chr_ciram_mask);
}
