// The Bandai FCG family: FCG/LZ93D50 (16), LZ93D50 with an X24C01 (159), the Datach Joint ROM
// System (157: X24C02, optional external X24C01 and the bar-code reader) and BA-JUMP2 (153).
// The board clock and the PPU address watch run per cycle / dot: no allocation.
#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/hw.h"

static void bandai_apply() {
  HwCart &c = hw_cart;
  if (c.mapper == 153) {
    const uint32_t h = (c.reg[c.bank_select & 3] & 1u) * 16;
    asic_prg16(0, (c.prg & 15u) + h);
    asic_prg16(1, 15 + h);
    hw_cart_map_chr8(0);
    c.wram_readable = c.wram_writable = (c.ctrl >> 5) & 1;
  } else {
    asic_prg16(0, c.prg & 15u);
    asic_prg16(1, asic_prg8_count() / 2 - 1);
    if (c.mapper == 157) hw_cart_map_chr8(0);
    else
      for (uint32_t i = 0; i < 8; i++) hw_cart_map_chr1(i, c.reg[i]);
  }
  c.mirroring = asic_mirroring_vhlu(c.mirror_reg);
}

// The Datach's shared data line: both devices see one level, so each answer is seen by both
// within the same write (three passes settle it).
static void bandai_datach_lines() {
  HwCart &c = hw_cart;
  HwEeprom &inner = c.eeprom[0], &outer = c.eeprom[1];
  const uint8_t scl_inner = (c.ctrl >> 5) & 1;
  const uint8_t scl_outer = (c.reg[c.bank_select & 3] >> 3) & 1;
  for (int pass = 0; pass < 3; pass++) {
    const uint8_t level = (c.ctrl & 0xC0) && !inner.ee_out && !(outer.ee_size && outer.ee_out);
    eeprom_update(inner, scl_inner, level);
    if (outer.ee_size) eeprom_update(outer, scl_outer, level);
  }
}

void bandai_power_on() {
  HwCart &c = hw_cart;
  if (c.mapper == 153) c.wram_readable = c.wram_writable = 0;
  bandai_apply();
  c.mirroring = c.vertical ? 1 : 0;  // the header's until register 9 is written
}

bool bandai_cpu_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  const uint32_t m = c.mapper;
  const bool high = address >= 0x8000;
  if (address < 0x6000) return true;
  if (!high) {
    if (m == 153) {
      if (c.wram_writable) c.wram[address & 0x1FFF] = value;
      return true;
    }
    if (m != 16 || c.submapper == 5) return true;
  } else if (m == 16 && c.submapper == 4) {
    return true;
  }
  switch (address & 15) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
      c.reg[address & 7] = value;
      bandai_apply();
      if (m == 157) bandai_datach_lines();
      break;
    case 8:
      c.prg = value;
      bandai_apply();
      break;
    case 9:
      c.mirror_reg = value;
      bandai_apply();
      break;
    case 10:
      c.irq_out = 0;
      c.irq_enable = value & 1;
      if (high) c.irq_counter16 = c.irq_latch16;
      c.write_stamp = hw.cycles + 1;
      break;
    case 11:
      if (high) c.irq_latch16 = (uint16_t)((c.irq_latch16 & 0xFF00) | value);
      else c.irq_counter16 = (uint16_t)((c.irq_counter16 & 0xFF00) | value);
      break;
    case 12:
      if (high) c.irq_latch16 = (uint16_t)((c.irq_latch16 & 0x00FF) | value << 8);
      else c.irq_counter16 = (uint16_t)((c.irq_counter16 & 0x00FF) | value << 8);
      break;
    case 13:
      if (!high) break;
      c.ctrl = value;
      if (m == 153) bandai_apply();
      else if (m == 157) bandai_datach_lines();
      else eeprom_update(c.eeprom[0], (value >> 5) & 1, (value & 0xC0) ? 1 : 0);
      break;
    default: break;
  }
  return true;
}

// $6000-$7FFF: the EEPROM data line in bit 4 (and the bar-code reader in bit 3 on the Datach),
// the rest open bus; BA-JUMP2 answers from its battery RAM.
int bandai_cpu_read(uint16_t address, uint8_t *value) {
  const HwCart &c = hw_cart;
  if (address < 0x6000) return -1;
  if (c.mapper == 153) {
    uint8_t v = *value;
    if (c.wram_readable) v = c.wram[address & 0x1FFF];
    else if (!(c.ctrl & 0x80)) return 0;
    if (c.ctrl & 0x80) v &= (uint8_t)~0x10u;
    *value = v;
    return 1;
  }
  if (!(c.ctrl & 0x80) || (c.mapper == 16 && c.submapper == 4)) return 0;
  const HwEeprom &inner = c.eeprom[0], &outer = c.eeprom[1];
  if (c.mapper != 157) {
    *value = (uint8_t)((*value & ~0x10u) | (inner.ee_out ? 0 : 0x10));
    return 1;
  }
  const bool low = inner.ee_out || (outer.ee_size && outer.ee_out);
  uint8_t bar = 0;
  const HwBarcode &b = c.barcode;
  if (b.period && hw.cycles >= b.start) {
    const uint64_t i = (hw.cycles - b.start) / b.period;
    if (i < b.count && i < sizeof b.bits) bar = b.bits[i] & 1;
  }
  *value = (uint8_t)((*value & 0xE7u) | (low ? 0 : 0x10) | bar << 3);
  return 1;
}

void bandai_cpu_clock() {
  HwCart &c = hw_cart;
  eeprom_clock(c.eeprom[0]);
  eeprom_clock(c.eeprom[1]);
  if (!c.irq_enable || hw.cycles == c.write_stamp) return;
  if (c.irq_counter16-- == 0) c.irq_out = 1;
}

void bandai_ppu_addr_watched(uint16_t address) {
  HwCart &c = hw_cart;
  const uint8_t q = (address >> 10) & 3;
  if (q == c.bank_select) return;
  c.bank_select = q;
  if (c.mapper == 153) bandai_apply();
  else bandai_datach_lines();
}

// ---- Image rules, state and PRG identity

namespace {
constexpr uint64_t KB = 1024;
}

bool fcg_image(const NesCartImage &d) {
  const uint32_t sub = d.submapper;
  return (sub == 0 || sub == 4 || sub == 5) && d.prg_ram == 0 && (d.prg_nvram == 0 || (d.prg_nvram == 256 && sub != 4)) &&
         d.prg_size <= 256 * KB && d.chr_size <= 256 * KB;
}

bool ba_jump2_image(const NesCartImage &d) {
  return d.submapper == 0 && d.prg_nvram == 8 * KB && d.prg_ram == 0 && d.chr_ram == 8 * KB && d.chr_size == 0 &&
         d.chr_nvram == 0 && d.prg_size <= 512 * KB;
}

bool datach_image(const NesCartImage &d) {
  return d.submapper == 0 && d.chr_size == 0 && d.prg_ram == 0 && d.chr_nvram == 0 &&
         (d.prg_nvram == 0 || d.prg_nvram == 128) && d.chr_ram == 8 * KB && d.prg_size <= 256 * KB;
}

bool x24c01_image(const NesCartImage &d) {
  return d.submapper == 0 && d.prg_ram == 0 && d.prg_nvram == 128 && d.prg_size <= 256 * KB && d.chr_size <= 256 * KB;
}

// The counter block, both EEPROM records, and the bar code on the board that reads one.
uint64_t bandai_hash(uint64_t h) {
  const HwCart &c = hw_cart;
  h = board_ops::counter16_hash(h);
  for (const HwEeprom &e : c.eeprom) h = board_ops::fold_bytes(h, &e, sizeof e);
  if (hw_board.facts & BOARD_BARCODE) h = board_ops::fold_bytes(h, &c.barcode, sizeof c.barcode);
  return h;
}

// BA-JUMP2: the outer PRG bank from bit 0 of every CHR register.
uint8_t ba_jump2_prg_stable() {
  const HwCart &c = hw_cart;
  return (c.reg[0] & 1) == (c.reg[1] & 1) && (c.reg[0] & 1) == (c.reg[2] & 1) && (c.reg[0] & 1) == (c.reg[3] & 1);
}
