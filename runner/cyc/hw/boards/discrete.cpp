// Discrete-logic boards (latches and gates, no mapper chip): register writes select PRG/CHR
// banks and mirroring by rewriting hw_cart slots. State lives only in the common hw_cart fields.
// Runs inside CPU cycles and PPU dots: no allocation, no printing.
//
// Sections: board tests and power-on mapping; CPU writes, one step per board; CPU reads, CHR reads
// and the PPU-side watches; the CPU clock.
#include "hw/boards/discrete.h"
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

// ---- CPU writes, one step per board. Each takes a write the board decodes and returns whether
// the board took it (false: the common path goes on, to work RAM or nowhere).

// UxROM: the PRG bank at $8000.
static bool write_2(uint16_t a, uint8_t value) {
  hw_cart.latch = conflict_on_sub2(a, value);
  hw_cart_map_prg16(0, hw_cart.latch);
  return true;
}

// CNROM: the CHR bank.
static bool write_3(uint16_t a, uint8_t value) {
  hw_cart.latch = conflict_on_sub2(a, value);
  hw_cart_map_chr8(hw_cart.latch);
  return true;
}

// AxROM: 32 KB PRG and one-screen mirroring.
static bool write_7(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = conflict_on_sub2(a, value);
  hw_cart_map_prg32(v & 7u);
  hw_cart.mirroring = one_screen(v & 0x10);
  return true;
}

// Color Dreams: PRG in the low bits, CHR in the high ones.
static bool write_11(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg32(v & 3u);
  hw_cart_map_chr8(v >> 4);
  return true;
}

// Color Dreams (Death Race): the PRG bits see the written value with bit 0 forced high;
// the CHR bits the plain AND.
static bool write_144(uint16_t a, uint8_t value) {
  const uint8_t pv = hw_cart_bus_conflict(a, value | 1);
  const uint8_t cv = hw_cart_bus_conflict(a, value);
  hw_cart.latch = pv;
  hw_cart_map_prg32(pv & 3u);
  hw_cart_map_chr8(cv >> 4);
  return true;
}

// CPROM: the upper 4 KB of CHR RAM.
static bool write_13(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_chr4(0, 0);
  hw_cart_map_chr4(1, v & 3u);
  return true;
}

// NSF cartridge: eight 4 KB PRG registers at $5000-$5FFF.
static bool write_31(uint16_t a, uint8_t value, bool rom) {
  if (a >= 0x5000 && a < 0x6000) {
    hw_cart.reg[a & 7] = value;
    hw_cart_map_prg4(a & 7u, value);
    return true;
  }
  return rom;
}

// BNROM latches at $8000; NINA-001 has its registers at the top of work RAM.
static bool write_34(uint16_t a, uint8_t value, bool rom, bool wram_area) {
  if (is_nina001()) {
    // Every $6000-$7FFF write also lands in work RAM (the common path after this).
    if (a == 0x7FFD) hw_cart_map_prg32(value & 1u);
    else if (a == 0x7FFE) hw_cart_map_chr4(0, value & 15u);
    else if (a == 0x7FFF) hw_cart_map_chr4(1, value & 15u);
    return !wram_area;
  }
  if (!rom) return a < 0x6000;
  hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg32(hw_cart.latch);
  return true;
}

// NTDEC 2722: its IRQ counter and the PRG bank at $C000.
static bool write_40(uint16_t a, uint8_t value, bool rom, bool wram_area) {
  HwCart &c = hw_cart;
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
      c.prg = value & 7u;
      hw_cart_map_prg8(2, c.prg);
      break;
    default:
      break;
  }
  return true;
}

// Caltron 6-in-1: the outer register is the address of a $6000-$67FF write; the inner CHR latch
// listens only while the outer PRG bank is in the upper half.
static bool write_41(uint16_t a, uint8_t value, bool rom) {
  HwCart &c = hw_cart;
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
}

// GxROM.
static bool write_66(uint8_t value) {
  hw_cart.latch = value;
  hw_cart_map_prg32((value >> 4) & 3u);
  hw_cart_map_chr8(value & 3u);
  return true;
}

// Bandai 74161/7432: 70 with the PRG bank in four bits, 152 in three beside one-screen mirroring.
static bool write_70_152(uint16_t a, uint8_t value) {
  HwCart &c = hw_cart;
  const uint8_t v = c.latch = hw_cart_bus_conflict(a, value);
  if (c.mapper == 70) {
    hw_cart_map_prg16(0, (v >> 4) & 15u);
  } else {
    hw_cart_map_prg16(0, (v >> 4) & 7u);
    c.mirroring = one_screen(v & 0x80);
  }
  hw_cart_map_chr8(v & 15u);
  return true;
}

// Camerica: the PRG bank at $C000-$FFFF; one-screen mirroring below it on the boards that have it.
static bool write_71(uint16_t a, uint8_t value) {
  const HwCart &c = hw_cart;
  if (a >= 0xC000) {
    hw_cart_map_prg16(0, value & 15u);
  } else {
    const bool takes = c.nes2 ? (c.submapper == 1 && a < 0xA000) : (a >= 0x9000 && a < 0xA000);
    if (takes) hw_cart.mirroring = one_screen(value & 0x10);
  }
  return true;
}

// Jaleco JF-17 (72, PRG at $8000) and JF-19 (92, PRG at $C000).
static bool write_72_92(uint16_t a, uint8_t value) {
  HwCart &c = hw_cart;
  const uint8_t v = hw_cart_bus_conflict(a, value);
  // Only a 0-to-1 change of the strobe bits latches a bank.
  if ((v & 0x80) && !(c.latch & 0x80)) hw_cart_map_prg16(c.mapper == 72 ? 0 : 1, v & 15u);
  if ((v & 0x40) && !(c.latch & 0x40)) hw_cart_map_chr8(v & 15u);
  c.latch = v;
  return true;
}

// Irem LROG017: 2 KB of CHR ROM beside 6 KB of CHR RAM.
static bool write_77(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg32(v & 15u);
  hw_cart_map_chr2(0, v >> 4);
  map_77_chr_ram();
  return true;
}

// Irem 74HC161 / Jaleco JF-16 (submapper 3: horizontal or vertical mirroring).
static bool write_78(uint16_t a, uint8_t value) {
  HwCart &c = hw_cart;
  const uint8_t v = c.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg16(0, v & 7u);
  hw_cart_map_chr8(v >> 4);
  if (c.submapper == 3) c.mirroring = (v & 8) ? 1 : 0;
  else c.mirroring = one_screen(v & 8);
  return true;
}

// NINA-003/006 and Sachen 3015 / SA-016: one register in the $4100 decode of $4000-$5FFF.
static bool write_79_146(uint16_t a, uint8_t value) {
  if ((a & 0xE100) != 0x4100) return false;
  hw_cart.latch = value;
  hw_cart_map_prg32((value >> 3) & 1u);
  hw_cart_map_chr8(value & 7u);
  return true;
}

// Jaleco JF-13: its bank register at $6000-$6FFF.
static bool write_86(uint16_t a, uint8_t value, bool wram_area) {
  if (!wram_area) return false;
  if (a < 0x7000) {
    hw_cart_map_prg32((value >> 4) & 3u);
    hw_cart_map_chr8((value & 3u) | ((value >> 4) & 4u));
  }
  return true;
}

// Jaleco J87: the two CHR bits arrive swapped.
static bool write_87(uint8_t value, bool wram_area) {
  if (!wram_area) return false;
  hw_cart_map_chr8(((value & 1u) << 1) | ((value >> 1) & 1u));
  return true;
}

// Sunsoft-2 (Sunsoft-3 board): PRG, one-screen mirroring and four CHR bits.
static bool write_89(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg16(0, (v >> 4) & 7u);
  hw_cart.mirroring = one_screen(v & 8);
  hw_cart_map_chr8(((v >> 4) & 8u) | (v & 7u));
  return true;
}

// Sunsoft-2 (Sunsoft-3R board): bit 0 enables CHR RAM writes.
static bool write_93(uint16_t a, uint8_t value) {
  HwCart &c = hw_cart;
  const uint8_t v = c.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg16(0, (v >> 4) & 7u);
  c.ctrl = v & 1u;
  for (uint8_t &w : c.chr_writable) w = c.chr_is_ram ? (v & 1u) : 0;
  return true;
}

// UN1ROM: the PRG bank two bits up.
static bool write_94(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg16(0, (v >> 2) & 7u);
  return true;
}

// Bandai Oeka Kids: PRG and the outer CHR bank.
static bool write_96(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg32(v & 3u);
  hw_cart.ctrl = v & 4u;
  map_96_chr();
  return true;
}

// Irem TAM-S1: the switchable bank is the upper one.
static bool write_97(uint16_t a, uint8_t value) {
  if (a < 0xC000) {
    hw_cart.latch = value;
    hw_cart_map_prg16(1, value & 31u);
    hw_cart.mirroring = value >> 7;
  }
  return true;
}

// Jaleco JF-10 (mapper 101): the CHR bank in the work-RAM area.
static bool write_101(uint8_t value, bool wram_area) {
  if (!wram_area) return false;
  hw_cart_map_chr8(value);
  return true;
}

// HES: mirroring and wider banks in the $4100 register.
static bool write_113(uint16_t a, uint8_t value) {
  if ((a & 0xE100) != 0x4100) return false;
  hw_cart.latch = value;
  hw_cart.mirroring = value >> 7;
  hw_cart_map_prg32((value >> 3) & 7u);
  hw_cart_map_chr8(((value >> 3) & 8u) | (value & 7u));
  return true;
}

// Jaleco JF-11/14: PRG and CHR in one register at $6000-$7FFF.
static bool write_140(uint8_t value, bool wram_area) {
  if (!wram_area) return false;
  hw_cart_map_prg32((value >> 4) & 3u);
  hw_cart_map_chr8(value & 15u);
  return true;
}

// Sachen SA-008-A / Tengen 800008.
static bool write_148(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg32((v >> 3) & 1u);
  hw_cart_map_chr8(v & 7u);
  return true;
}

// Crazy Climber: the fixed bank first, the switchable one at $C000.
static bool write_180(uint16_t a, uint8_t value) {
  const uint8_t v = hw_cart.latch = hw_cart_bus_conflict(a, value);
  hw_cart_map_prg16(1, v & 7u);
  return true;
}

// Sunsoft-1: two 4 KB CHR banks at $6000-$7FFF.
static bool write_184(uint8_t value, bool wram_area) {
  if (!wram_area) return false;
  hw_cart_map_chr4(0, value & 7u);
  hw_cart_map_chr4(1, 4u + ((value >> 4) & 3u));
  return true;
}

// CNROM + copy protection: the latch decides whether CHR answers at all.
static bool write_185(uint16_t a, uint8_t value) {
  hw_cart.latch = hw_cart_bus_conflict(a, value);
  return true;
}

// Active Enterprises: the address carries the banks, the value two CHR bits.
static bool write_228(uint16_t a, uint8_t value) {
  HwCart &c = hw_cart;
  c.latch = a & 0xFF;
  c.chr1 = a >> 8;
  c.chr0 = value & 3u;
  map_228();
  return true;
}

// Camerica Quattro: the outer 64 KB block below $C000, the inner bank above.
static bool write_232(uint16_t a, uint8_t value) {
  HwCart &c = hw_cart;
  if (a >= 0xC000) c.prg = value & 3u;
  else c.ctrl = c.submapper == 1 ? (((value >> 2) & 4u) | (value & 8u)) : ((value >> 1) & 12u);
  map_232();
  return true;
}

bool discrete_cpu_write(uint16_t a, uint8_t value) {
  const bool rom = a >= 0x8000;
  const bool wram_area = a >= 0x6000 && a < 0x8000;
  switch (hw_cart.mapper) {
    // Registers outside $8000-$FFFF, or beside it.
    case 31: return write_31(a, value, rom);
    case 34: return write_34(a, value, rom, wram_area);
    case 40: return write_40(a, value, rom, wram_area);
    case 41: return write_41(a, value, rom);
    case 79: case 146: return write_79_146(a, value);
    case 86: return write_86(a, value, wram_area);
    case 87: return write_87(value, wram_area);
    case 101: return write_101(value, wram_area);
    case 113: return write_113(a, value);
    case 140: return write_140(value, wram_area);
    case 184: return write_184(value, wram_area);
    // Latches in $8000-$FFFF.
    case 2: return rom && write_2(a, value);
    case 3: return rom && write_3(a, value);
    case 7: return rom && write_7(a, value);
    case 11: return rom && write_11(a, value);
    case 13: return rom && write_13(a, value);
    case 66: return rom && write_66(value);
    case 70: case 152: return rom && write_70_152(a, value);
    case 71: return rom && write_71(a, value);
    case 72: case 92: return rom && write_72_92(a, value);
    case 77: return rom && write_77(a, value);
    case 78: return rom && write_78(a, value);
    case 89: return rom && write_89(a, value);
    case 93: return rom && write_93(a, value);
    case 94: return rom && write_94(a, value);
    case 96: return rom && write_96(a, value);
    case 97: return rom && write_97(a, value);
    case 144: return rom && write_144(a, value);
    case 148: return rom && write_148(a, value);
    case 180: return rom && write_180(a, value);
    case 185: return rom && write_185(a, value);
    case 228: return rom && write_228(a, value);
    case 232: return rom && write_232(a, value);
    default:  // NROM and the boards without registers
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

// ---- Image rules

namespace {
constexpr uint64_t KB = 1024;
uint64_t prg_ram_total(const NesCartImage &d) { return (uint64_t)d.prg_ram + d.prg_nvram; }
uint64_t chr_ram_total(const NesCartImage &d) { return (uint64_t)d.chr_ram + d.chr_nvram; }
}  // namespace

bool ntdec2722_image(const NesCartImage &d) {
  return board_ops::image_no_extras(d) && d.chr_size <= 8 * KB && d.prg_size == 64 * KB && prg_ram_total(d) == 0;
}

bool irem78_image(const NesCartImage &d) {
  return (d.submapper == 0 || d.submapper == 1 || d.submapper == 3) && !d.four_screen;
}

bool oeka_kids_image(const NesCartImage &d) {
  return d.submapper == 0 && d.chr_size == 0 && chr_ram_total(d) == 32 * KB && d.prg_size <= 128 * KB;
}

bool cnrom_protect_image(const NesCartImage &d) {
  const uint32_t sub = d.submapper;
  return (sub == 0 || (sub >= 4 && sub <= 7)) && d.chr_size == 8 * KB && prg_ram_total(d) == 0 && d.prg_size <= 32 * KB;
}

// CHR ROM with 8 KB of CHR RAM beside it and four screens.
bool lrog017_image(const NesCartImage &d) {
  return d.submapper == 0 && d.four_screen && d.chr_size >= 1 && d.chr_size <= 32 * KB && d.chr_ram == 8 * KB &&
         d.chr_nvram == 0 && d.prg_size <= 512 * KB;
}
