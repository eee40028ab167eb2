// Discrete-logic boards (latches and gates, no mapper chip): register writes select PRG/CHR
// banks and mirroring by rewriting hw_cart slots. State lives only in the common hw_cart fields.
// Runs inside CPU cycles and PPU dots: no allocation, no printing.
#include "hw/boards/boards.h"
#include "hw/hw.h"

static uint8_t one_screen(bool upper) { return upper ? 3 : 2; }

// BNROM and NINA-001 share mapper 34; the image tells them apart.
static bool is_nina001() {
  const HwCart &c = hw_cart;
  if (c.image_prg_size != 0) return c.submapper == 1 || (c.submapper == 0 && c.image_chr_size > 8192);
  return c.chr_size <= 8192;
}

// Conflict rule of the boards whose conflicts depend on the submapper.
static uint8_t conflict_on_sub2(uint16_t address, uint8_t value) {
  return hw_cart.submapper == 2 ? hw_cart_bus_conflict(address, value) : value;
}

static const uint32_t ACTION52_SIZE = 1572864;  // the 1.5 MB image with a missing chip

static void map_228() {
  HwCart &c = hw_cart;
  uint32_t chip = (c.chr1 >> 3) & 3;
  bool odd_size = c.prg_size == ACTION52_SIZE;
  uint32_t base = (chip == 3 && odd_size) ? 64 : chip * 32;
  uint32_t n = base + (c.chr1 & 7u) * 4 + (c.latch >> 6);
  if (c.latch & 0x20) {
    hw_cart_map_prg16(0, n);
    hw_cart_map_prg16(1, n);
  } else {
    hw_cart_map_prg16(0, n & ~1u);
    hw_cart_map_prg16(1, n | 1u);
  }
  if (chip == 2 && odd_size)
    for (uint32_t &slot : c.prg_off) slot = HW_SLOT_OPEN_BUS;
  c.mirroring = (c.chr1 & 0x20) ? 0 : 1;
  hw_cart_map_chr8(((c.latch & 15u) << 2) | c.chr0);
}

static void map_96_chr() {
  hw_cart_map_chr4(0, hw_cart.chr0 | hw_cart.ctrl);
  hw_cart_map_chr4(1, hw_cart.ctrl | 3u);
}

static void map_232() {
  hw_cart_map_prg16(0, hw_cart.ctrl | hw_cart.prg);
  hw_cart_map_prg16(1, hw_cart.ctrl | 3u);
}

static void map_77_chr_ram() {
  HwCart &c = hw_cart;
  for (uint32_t i = 2; i < 8; i++) {
    c.chr_off[i] = c.chr_ram_base + (i - 2) * 1024;
    c.chr_writable[i] = 1;
  }
  c.chr_writable[0] = c.chr_writable[1] = 0;
}

void discrete_power_on() {
  HwCart &c = hw_cart;
  hw_cart_map_default();
  switch (c.mapper) {
    case 2: case 70: case 71: case 72: case 78: case 89: case 92: case 94:
      hw_cart_map_prg16(0, 0);
      hw_cart_map_prg16(1, HW_BANK_LAST);
      break;
    case 152:
      hw_cart_map_prg16(0, 0);
      hw_cart_map_prg16(1, HW_BANK_LAST);
      c.mirroring = 2;
      break;
    case 93:
      hw_cart_map_prg16(0, 0);
      hw_cart_map_prg16(1, HW_BANK_LAST);
      c.ctrl = 1;
      break;
    case 7:
      c.mirroring = 2;
      break;
    case 13:
      c.mirroring = 1;
      hw_cart_map_chr4(0, 0);
      hw_cart_map_chr4(1, 0);
      break;
    case 31:
      for (uint32_t i = 0; i < 7; i++) hw_cart_map_prg4(i, 0);
      hw_cart_map_prg4(7, (c.prg_banks - 1) & 255u);
      break;
    case 40:
      hw_cart_map_prg8(0, 4);
      hw_cart_map_prg8(1, 5);
      hw_cart_map_prg8(2, 0);
      hw_cart_map_prg8(3, 7);
      break;
    case 41:
      c.mirroring = 1;
      break;
    case 77:
      map_77_chr_ram();
      break;
    case 96:
      c.pattern_addr = 0;
      map_96_chr();
      break;
    case 97:
      hw_cart_map_prg16(0, HW_BANK_LAST);
      hw_cart_map_prg16(1, 0);
      break;
    case 180:
      hw_cart_map_prg16(0, 0);
      hw_cart_map_prg16(1, 0);
      break;
    case 184:
      hw_cart_map_chr4(0, 0);
      hw_cart_map_chr4(1, 4);
      break;
    case 228:
      c.latch = 0;
      c.chr0 = 0;
      c.chr1 = 0x80;
      map_228();
      break;
    case 232:
      hw_cart_map_prg16(0, 0);
      hw_cart_map_prg16(1, 3);
      break;
    default:
      break;
  }
}

bool discrete_cpu_write(uint16_t a, uint8_t value) {
  HwCart &c = hw_cart;
  const bool rom = a >= 0x8000;
  const bool wram_area = a >= 0x6000 && a < 0x8000;
  uint8_t v = value;
  switch (c.mapper) {
    case 0:
      return false;
    case 2:
      if (!rom) return false;
      c.latch = v = conflict_on_sub2(a, value);
      hw_cart_map_prg16(0, v);
      return true;
    case 3:
      if (!rom) return false;
      c.latch = v = conflict_on_sub2(a, value);
      hw_cart_map_chr8(v);
      return true;
    case 7:
      if (!rom) return false;
      c.latch = v = conflict_on_sub2(a, value);
      hw_cart_map_prg32(v & 7u);
      c.mirroring = one_screen(v & 0x10);
      return true;
    case 11:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg32(v & 3u);
      hw_cart_map_chr8(v >> 4);
      return true;
    case 144: {
      if (!rom) return false;
      // The PRG bits see the written value with bit 0 forced high; the CHR bits the plain AND.
      uint8_t pv = hw_cart_bus_conflict(a, value | 1);
      uint8_t cv = hw_cart_bus_conflict(a, value);
      c.latch = pv;
      hw_cart_map_prg32(pv & 3u);
      hw_cart_map_chr8(cv >> 4);
      return true;
    }
    case 13:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_chr4(0, 0);
      hw_cart_map_chr4(1, v & 3u);
      return true;
    case 31:
      if (a >= 0x5000 && a < 0x6000) {
        c.reg[a & 7] = v;
        hw_cart_map_prg4(a & 7u, v);
        return true;
      }
      return rom;
    case 34:
      if (is_nina001()) {
        // Every $6000-$7FFF write also lands in work RAM (the common path after this).
        if (a == 0x7FFD) hw_cart_map_prg32(v & 1u);
        else if (a == 0x7FFE) hw_cart_map_chr4(0, v & 15u);
        else if (a == 0x7FFF) hw_cart_map_chr4(1, v & 15u);
        return !wram_area;
      }
      if (!rom) return a < 0x6000;
      c.latch = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg32(c.latch);
      return true;
    case 40:
      if (wram_area) return true;  // the window shows PRG ROM; writes go nowhere
      if (!rom) return false;
      switch (a & 0xE000) {
        case 0x8000:
          c.irq_enable = 0;
          c.irq_out = 0;
          c.irq_counter16 = 0;
          break;
        case 0xA000:
          // The board clock ending this very cycle must not count.
          if (!c.irq_enable) c.write_stamp = hw.cycles + 1;
          c.irq_enable = 1;
          break;
        case 0xE000:
          c.prg = v & 7u;
          hw_cart_map_prg8(2, c.prg);
          break;
        default:
          break;
      }
      return true;
    case 41:
      if (a >= 0x6000 && a < 0x6800) {
        c.prg = a & 7u;
        hw_cart_map_prg32(c.prg);
        c.mirroring = (a & 0x20) ? 0 : 1;
        c.chr0 = (a >> 3) & 3u;
        hw_cart_map_chr8(c.chr0 * 4u + c.latch);
        return true;
      }
      if (rom && (c.prg & 4)) {
        c.latch = hw_cart_bus_conflict(a, value) & 3u;
        hw_cart_map_chr8(c.chr0 * 4u + c.latch);
      }
      return true;  // no work RAM on this board
    case 66:
      if (!rom) return false;
      c.latch = v;
      hw_cart_map_prg32((v >> 4) & 3u);
      hw_cart_map_chr8(v & 3u);
      return true;
    case 70: case 152:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      if (c.mapper == 70) {
        hw_cart_map_prg16(0, (v >> 4) & 15u);
      } else {
        hw_cart_map_prg16(0, (v >> 4) & 7u);
        c.mirroring = one_screen(v & 0x80);
      }
      hw_cart_map_chr8(v & 15u);
      return true;
    case 71:
      if (!rom) return false;
      if (a >= 0xC000) {
        hw_cart_map_prg16(0, v & 15u);
      } else {
        bool takes = c.nes2 ? (c.submapper == 1 && a < 0xA000) : (a >= 0x9000 && a < 0xA000);
        if (takes) c.mirroring = one_screen(v & 0x10);
      }
      return true;
    case 72: case 92:
      if (!rom) return false;
      v = hw_cart_bus_conflict(a, value);
      // Only a 0-to-1 change of the strobe bits latches a bank.
      if ((v & 0x80) && !(c.latch & 0x80)) hw_cart_map_prg16(c.mapper == 72 ? 0 : 1, v & 15u);
      if ((v & 0x40) && !(c.latch & 0x40)) hw_cart_map_chr8(v & 15u);
      c.latch = v;
      return true;
    case 77:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg32(v & 15u);
      hw_cart_map_chr2(0, v >> 4);
      map_77_chr_ram();
      return true;
    case 78:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg16(0, v & 7u);
      hw_cart_map_chr8(v >> 4);
      if (c.submapper == 3) c.mirroring = (v & 8) ? 1 : 0;
      else c.mirroring = one_screen(v & 8);
      return true;
    case 79: case 146:
      if ((a & 0xE100) != 0x4100) return false;
      c.latch = v;
      hw_cart_map_prg32((v >> 3) & 1u);
      hw_cart_map_chr8(v & 7u);
      return true;
    case 86:
      if (!wram_area) return false;
      if (a < 0x7000) {
        hw_cart_map_prg32((v >> 4) & 3u);
        hw_cart_map_chr8((v & 3u) | ((v >> 4) & 4u));
      }
      return true;
    case 87:
      if (!wram_area) return false;
      hw_cart_map_chr8(((v & 1u) << 1) | ((v >> 1) & 1u));
      return true;
    case 89:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg16(0, (v >> 4) & 7u);
      c.mirroring = one_screen(v & 8);
      hw_cart_map_chr8(((v >> 4) & 8u) | (v & 7u));
      return true;
    case 93:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg16(0, (v >> 4) & 7u);
      c.ctrl = v & 1u;
      for (uint8_t &w : c.chr_writable) w = c.chr_is_ram ? (v & 1u) : 0;
      return true;
    case 94:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg16(0, (v >> 2) & 7u);
      return true;
    case 96:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg32(v & 3u);
      c.ctrl = v & 4u;
      map_96_chr();
      return true;
    case 97:
      if (!rom) return false;
      if (a < 0xC000) {
        c.latch = v;
        hw_cart_map_prg16(1, v & 31u);
        c.mirroring = v >> 7;
      }
      return true;
    case 101:
      if (!wram_area) return false;
      hw_cart_map_chr8(v);
      return true;
    case 113:
      if ((a & 0xE100) != 0x4100) return false;
      c.latch = v;
      c.mirroring = v >> 7;
      hw_cart_map_prg32((v >> 3) & 7u);
      hw_cart_map_chr8(((v >> 3) & 8u) | (v & 7u));
      return true;
    case 140:
      if (!wram_area) return false;
      hw_cart_map_prg32((v >> 4) & 3u);
      hw_cart_map_chr8(v & 15u);
      return true;
    case 148:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg32((v >> 3) & 1u);
      hw_cart_map_chr8(v & 7u);
      return true;
    case 180:
      if (!rom) return false;
      c.latch = v = hw_cart_bus_conflict(a, value);
      hw_cart_map_prg16(1, v & 7u);
      return true;
    case 184:
      if (!wram_area) return false;
      hw_cart_map_chr4(0, v & 7u);
      hw_cart_map_chr4(1, 4u + ((v >> 4) & 3u));
      return true;
    case 185:
      if (!rom) return false;
      c.latch = hw_cart_bus_conflict(a, value);
      return true;
    case 228:
      if (!rom) return false;
      c.latch = a & 0xFF;
      c.chr1 = a >> 8;
      c.chr0 = v & 3u;
      map_228();
      return true;
    case 232:
      if (!rom) return false;
      if (a >= 0xC000) c.prg = v & 3u;
      else c.ctrl = c.submapper == 1 ? (((v >> 2) & 4u) | (v & 8u)) : ((v >> 1) & 12u);
      map_232();
      return true;
    default:
      return false;
  }
}

bool discrete_cpu_read(uint16_t a, uint8_t *value) {
  const HwCart &c = hw_cart;
  if (c.mapper != 40 || a < 0x6000 || a >= 0x8000 || !c.prg_rom) return false;
  uint32_t unit = (c.prg_banks - 1) & 12u;
  *value = c.prg_rom[unit * 4096u + (a & 0x1FFFu)];
  return true;
}

uint8_t discrete_chr_read(uint16_t address) {
  const HwCart &c = hw_cart;
  bool enabled = true;
  if (c.mapper == 93) {
    enabled = c.ctrl != 0;
    if (!enabled) return address & 0xFF;
  } else if (c.mapper == 185) {
    if (c.submapper >= 4 && c.submapper <= 7) enabled = (c.latch & 3u) == c.submapper - 4u;
    else if (c.submapper == 0) enabled = c.prot_reads > 2;
    if (!enabled) return (address | 1u) & 0xFF;
  }
  if (!c.chr_mem || c.chr_size == 0) return 0;
  uint32_t i = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  if (c.chr_is_ram) i %= c.chr_size;
  return c.chr_mem[i];
}

void discrete_ppu_data_read() {
  if (hw_cart.prot_reads < 255) hw_cart.prot_reads++;
}

void discrete_ppu_addr_watched(uint16_t address) {
  HwCart &c = hw_cart;
  bool inside = ((address >> 12) & 3u) == 2;
  bool was_inside = ((c.pattern_addr >> 12) & 3u) == 2;
  if (inside && !was_inside) {
    c.chr0 = (address >> 8) & 3u;
    map_96_chr();
  }
  c.pattern_addr = address;
}

void discrete_cpu_clock() {
  HwCart &c = hw_cart;
  if (!c.irq_enable || hw.cycles == c.write_stamp || c.irq_counter16 >= 4096) return;
  if (++c.irq_counter16 == 4096) c.irq_out = 1;
}
