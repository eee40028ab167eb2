// Board framework: the hw_cart record, the board table, slot mapping, work RAM, bus conflicts and
// the per-board dispatch (one switch on the mapper number per entry point).
// Dispatchers run per CPU cycle or PPU dot: no allocation, no printing, no per-board objects.
#include <cstring>

#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/boards/mmc.h"
#include "hw/boards/mmc5.h"
#include "hw/boards/vrc.h"
#include "hw/fds/fds.h"
#include "hw/hw.h"

// The one record of the cartridge in the machine. The entry points below read its mapper number
// and pass the work to the board family's code, which keeps its registers in this same record.
HwCart hw_cart;
uint8_t hw_prg_modified;

// After the number and name come ppu_watch and default_wram. The lookup goes by number, so the
// order of the rows carries no meaning; if a number stood here twice, the first row would win.
const HwMapperRow MAPPERS[] = {
    {20, "FDS RAM Adapter", 0, 1},
    {5, "MMC5", 0, 1},
    {69, "Sunsoft FME-7 / 5B", 0, 1},
    {19, "Namco 163", 0, 0},
    {18, "Jaleco SS88006", 0, 0},
    {64, "Tengen RAMBO-1", 1, 0},
    {158, "Tengen 800037 (RAMBO-1, CHR A17 mirroring)", 1, 0},
    {33, "Taito TC0190", 0, 0},
    {32, "Irem G-101", 0, 0},
    {65, "Irem H3001", 0, 0},
    {80, "Taito X1-005", 0, 0},
    {207, "Taito X1-005 (CHR mirroring)", 0, 0},
    {82, "Taito X1-017", 0, 0},
    {552, "Taito X1-017 (NES 2.0)", 0, 0},
    {48, "Taito TC0690", 1, 0},
    {210, "Namco 175 / 340", 0, 0},
    {68, "Sunsoft-4", 0, 1},
    {67, "Sunsoft-3", 0, 0},
    {41, "Caltron 6-in-1", 0, 0},
    {185, "CNROM + copy protection", 0, 0},
    {228, "Active Enterprises", 0, 0},
    {157, "Bandai Datach", 1, 0},
    {153, "Bandai BA-JUMP2", 1, 1},
    {16, "Bandai FCG / LZ93D50", 0, 0},
    {159, "Bandai LZ93D50 / X24C01", 0, 0},
    {85, "VRC7", 0, 1},
    {24, "VRC6a", 0, 1},
    {26, "VRC6b", 0, 1},
    {21, "VRC4a/c", 0, 1},
    {22, "VRC2a", 0, 0},
    {23, "VRC2b / VRC4e/f", 0, 1},
    {25, "VRC2c / VRC4b/d", 0, 1},
    {73, "VRC3", 0, 1},
    {31, "NSF cartridge", 0, 0},
    {40, "NTDEC 2722", 0, 0},
    {9, "MMC2", 0, 0},
    {10, "MMC4", 0, 1},
    {232, "Camerica Quattro", 0, 0},
    {184, "Sunsoft-1", 0, 0},
    {180, "Crazy Climber", 0, 0},
    {70, "Bandai 74161/7432", 0, 0},
    {78, "Irem 74HC161 / Jaleco JF-16", 0, 0},
    {89, "Sunsoft-2 (Sunsoft-3 board)", 0, 0},
    {93, "Sunsoft-2 (Sunsoft-3R board)", 0, 0},
    {97, "Irem TAM-S1", 0, 0},
    {72, "Jaleco JF-17", 0, 0},
    {92, "Jaleco JF-19", 0, 0},
    {86, "Jaleco JF-13", 0, 0},
    {101, "Jaleco JF-10 (mapper 101)", 0, 0},
    {77, "Irem LROG017", 0, 0},
    {96, "Bandai Oeka Kids", 1, 0},
    {144, "Color Dreams (Death Race)", 0, 0},
    {146, "Sachen 3015 / SA-016", 0, 0},
    {148, "Sachen SA-008-A / Tengen 800008", 0, 0},
    {152, "Bandai 74161/7432 (one-screen)", 0, 0},
    {140, "Jaleco JF-11/14", 0, 0},
    {113, "HES", 0, 0},
    {94, "UN1ROM", 0, 0},
    {87, "J87", 0, 0},
    {79, "NINA-003/006", 0, 0},
    {76, "Namco 109", 0, 0},
    {206, "DxROM", 0, 0},
    {88, "Namco 118 (CHR A16 = PPU A12)", 0, 0},
    {95, "Namco 118 (CHR A15 = CIRAM A10)", 0, 0},
    {154, "Namco 118 (CHR A16 = PPU A12, one-screen)", 0, 0},
    {75, "VRC1", 0, 0},
    {71, "Camerica", 0, 0},
    {34, "BNROM / NINA-001", 0, 0},
    {13, "CPROM", 0, 0},
    {11, "Color Dreams", 0, 0},
    {0, "NROM", 0, 0},
    {1, "MMC1", 1, 1},
    {155, "MMC1A", 1, 1},
    {2, "UxROM", 0, 0},
    {3, "CNROM", 0, 0},
    {4, "MMC3", 1, 1},
    {118, "TxSROM", 1, 1},
    {119, "TQROM", 1, 0},
    {7, "AxROM", 0, 0},
    {66, "GxROM", 0, 0},
};
const uint32_t MAPPERS_COUNT = sizeof(MAPPERS) / sizeof(MAPPERS[0]);

// A linear walk. In this file only power-on and the two queries below use it; the per-cycle
// dispatchers switch on the number instead. The result is null for an unlisted number, so callers
// must test it.
static const HwMapperRow *mapper_row(uint32_t mapper) {
  for (uint32_t i = 0; i < MAPPERS_COUNT; i++)
    if (MAPPERS[i].mapper == mapper) return &MAPPERS[i];
  return nullptr;
}

uint8_t hw_cart_supports(uint32_t mapper) { return mapper_row(mapper) ? 1 : 0; }

// Never returns null: an unlisted mapper gets a fixed string, so the result can be printed as it
// is.
const char *hw_cart_mapper_name(uint32_t mapper) {
  const HwMapperRow *row = mapper_row(mapper);
  return row ? row->name : "unsupported";
}

// Boards of the MMC1 and MMC3 families (their code lives in mmc1.cpp / mmc3.cpp).
static bool is_mmc1(uint32_t m) { return m == 1 || m == 155; }
// Boards whose power-on and $8000-$FFFF writes go to the mmc3_ functions, simpler relatives such
// as 206 included. hw_cart_cpu_clock repeats this list in its switch, so a number added here has
// to be added there too.
static bool is_mmc3(uint32_t m) {
  switch (m) {
    case 4: case 118: case 119: case 33: case 48: case 64: case 158: case 76: case 88: case 95:
    case 154: case 206:
      return true;
    default:
      return false;
  }
}

// ---- Slot mapping

void hw_cart_map_prg4(uint32_t slot, uint32_t bank4) {
  // No PRG buffer (record powered on without an image): nothing drives the bus.
  if (!hw_cart.prg_rom || hw_cart.prg_banks == 0) {
    hw_cart.prg_off[slot & 7] = HW_SLOT_OPEN_BUS;
    return;
  }
  // The mask wraps the bank number and works as a modulo only when prg_banks is a power of two.
  // With 32 banks (128 KB), bank 35 becomes 35 & 31 = 3, which is offset 12288.
  hw_cart.prg_off[slot & 7] = (bank4 & (hw_cart.prg_banks - 1)) * 4096u;
}

// Larger units are built from 4 KB slots, so wrapping happens per slot: with 16 banks (64 KB),
// bank8 0xFF gives 510 & 15 = 14 and 511 & 15 = 15, the last 8 KB. slot8 1 covers slots 2 and 3,
// $A000-$BFFF.
void hw_cart_map_prg8(uint32_t slot8, uint32_t bank8) {
  for (uint32_t k = 0; k < 2; k++) hw_cart_map_prg4(slot8 * 2 + k, bank8 * 2 + k);
}

// half 0 is $8000-$BFFF (slots 0-3), half 1 is $C000-$FFFF (slots 4-7).
void hw_cart_map_prg16(uint32_t half, uint32_t bank16) {
  for (uint32_t k = 0; k < 4; k++) hw_cart_map_prg4(half * 4 + k, bank16 * 4 + k);
}

void hw_cart_map_prg32(uint32_t bank32) {
  for (uint32_t k = 0; k < 8; k++) hw_cart_map_prg4(k, bank32 * 8 + k);
}

// The same masking for CHR in 1 KB units: with 8 banks, bank 13 becomes 5 and the offset 5120.
// With no CHR banks the mask is 0, so the slot points at offset 0 and the readers must check for
// memory themselves.
void hw_cart_map_chr1(uint32_t slot, uint32_t bank1) {
  uint32_t mask = hw_cart.chr_banks ? hw_cart.chr_banks - 1 : 0;
  hw_cart.chr_off[slot & 7] = (bank1 & mask) * 1024u;
}

void hw_cart_map_chr2(uint32_t slot2, uint32_t bank2) {
  for (uint32_t k = 0; k < 2; k++) hw_cart_map_chr1(slot2 * 2 + k, bank2 * 2 + k);
}

// half 0 is the pattern table at $0000 (slots 0-3), half 1 the one at $1000 (slots 4-7).
void hw_cart_map_chr4(uint32_t half, uint32_t bank4) {
  for (uint32_t k = 0; k < 4; k++) hw_cart_map_chr1(half * 4 + k, bank4 * 4 + k);
}

void hw_cart_map_chr8(uint32_t bank8) {
  for (uint32_t k = 0; k < 8; k++) hw_cart_map_chr1(k, bank8 * 8 + k);
}

// First 32 KB of PRG and first 8 KB of CHR. Power-on calls it before several of the boards' own
// routines, so those need to change only the slots that differ.
void hw_cart_map_default() {
  hw_cart_map_prg32(0);
  hw_cart_map_chr8(0);
}

// On boards without write gating the ROM drives the bus during a CPU write too, and a 0 from
// either side wins. Writing 0x0F where the ROM holds 0x03 therefore yields 0x03.
uint8_t hw_cart_bus_conflict(uint16_t address, uint8_t value) {
  uint32_t slot = hw_cart.prg_off[(address >> 12) & 7];
  if (address < 0x8000) return value;
  if (slot & HW_SLOT_OPEN_BUS) return value & hw.data_bus;
  // For a slot mapped to work RAM the low 17 bits are the offset. The outer mask keeps the index
  // within 128 KB.
  if (slot & HW_SLOT_WRAM) return value & hw_cart.wram[((slot & 0x1FFFF) | (address & 0xFFF)) & 0x1FFFF];
  // Power-on sets the slots to 0 rather than to open bus, so a board that has mapped nothing yet
  // could get here without a PRG buffer.
  if (!hw_cart.prg_rom) return value;
  return value & hw_cart.prg_rom[slot + (address & 0xFFF)];
}

// ---- Work RAM window

void hw_cart_wram_write(uint16_t address, uint8_t value) {
  if (address < 0x6000 || address > 0x7FFF) return;
  // The size test has to come before the modulo below, which would otherwise divide by zero. A
  // refused write is dropped silently.
  if (!hw_cart.wram_present || !hw_cart.wram_writable || hw_cart.wram_size == 0) return;
  // RAM smaller than the 8 KB window repeats in it: with 2 KB and base 0, $6800 gives 0x800 %
  // 0x800 = 0, the same byte as $6000.
  hw_cart.wram[(hw_cart.wram_base + (address & 0x1FFFu)) % hw_cart.wram_size] = value;
}

// False means the window does not drive the bus; *value is then left untouched, so the caller must
// not use it.
bool hw_cart_wram_read(uint16_t address, uint8_t *value) {
  if (address < 0x6000 || address > 0x7FFF) return false;
  if (!hw_cart.wram_present || !hw_cart.wram_readable || hw_cart.wram_size == 0) return false;
  *value = hw_cart.wram[(hw_cart.wram_base + (address & 0x1FFFu)) % hw_cart.wram_size];
  return true;
}

// ---- Power-on

static bool has_irq_board(uint32_t m, uint8_t submapper) {
  // The answer only fills has_irq at power-on. hw_cart_irq does not consult it, so a number listed
  // here still needs its board code to raise irq_out.
  switch (m) {
    case 5: case 16: case 18: case 19: case 21: case 24: case 26: case 40: case 48: case 64:
    case 65: case 67: case 69: case 73: case 85: case 153: case 157: case 158: case 159:
      return true;
    case 23: case 25:
      // Submapper 3 of these two numbers is the VRC2 wiring, which has no IRQ counter. Other
      // submappers, 0 included, count as VRC4.
      return submapper != 3;
    default:
      return false;
  }
}

// Extra RAM that belongs to the battery image survives power-on like battery work RAM does:
// MMC5 expansion RAM with a battery, the Namco 163 internal RAM with a battery or submapper 1.
static bool exram_is_battery_backed() {
  // This test does not look at the mapper: a battery or a non-volatile RAM size keeps exram on
  // whichever board has it.
  if (hw_cart.battery || hw_cart.prg_nvram_size) return true;
  return hw_cart.mapper == 19 && hw_cart.submapper == 1;
}

// The image's fields (mapper, submapper, sizes, buffers) must be set before this call. Step 1
// zeroes the record from `shift` to its end, so what has to survive it, such as those fields, work
// RAM and EEPROM contents, must be declared before `shift`. The board's own routine runs last,
// because the earlier steps would overwrite its banking and mirroring.
void hw_cart_power_on() {
  HwCart &c = hw_cart;
  // 1. Board part.
  std::memset(&c.shift, 0, sizeof(HwCart) - offsetof(HwCart, shift));
  c.wram_present = c.wram_readable = c.wram_writable = 0;
  // 2. Expansion RAM unless it is battery-backed.
  if (!exram_is_battery_backed()) std::memset(c.exram, 0, sizeof c.exram);
  // 3. Slots.
  for (int i = 0; i < 8; i++) {
    // CHR RAM starts writable and CHR ROM does not.
    c.chr_writable[i] = c.chr_is_ram;
    c.prg_off[i] = 0;
    c.chr_off[i] = 0;
  }
  c.chr_ciram_mask = 0;
  // 4., 5.
  const HwMapperRow *row = mapper_row(c.mapper);
  // Copied into the record so that the PPU side can test a flag without searching the table.
  c.ppu_watch = row ? row->ppu_watch : 0;
  c.chr_plain = c.mapper != 93 && c.mapper != 185 && c.chr_mem && c.chr_size;
  c.has_irq = has_irq_board(c.mapper, c.submapper) ? 1 : 0;
  // 6.
  c.wram_base = 0;
  // These are the codes hw_cart_nt_a10 decodes: 1 for vertical, 0 for horizontal. The board's
  // power-on in step 13 may replace the value.
  c.mirroring = c.vertical ? 1 : 0;
  // 7. Work RAM.
  if (c.image_prg_size != 0) {
    // With an image size recorded, the work RAM size already in the record decides. Without one,
    // the branch below falls back on the board's usual fitting.
    c.wram_present = c.wram_readable = c.wram_writable = c.wram_size != 0;
  } else {
    uint8_t on = row ? row->default_wram : 0;
    // Mapper 34 covers two boards. More than 8 KB of CHR marks the NINA-001, which carries work
    // RAM; BNROM does not. This replaces the table's default.
    if (c.mapper == 34) on = c.chr_banks > 8;
    c.wram_size = on ? 8192 : 0;
    c.wram_present = c.wram_readable = c.wram_writable = on;
  }
  // 8. Volatile RAM cleared, battery RAM kept.
  if (c.prg_nvram_size != 0) {
    // Volatile RAM lies first in the buffer and battery RAM behind it. With 8 KB of each, bytes
    // 0-8191 are cleared and the following 8192 kept. The clamp stops a larger declared size from
    // running past the buffer.
    uint32_t n = c.prg_ram_size < sizeof c.wram ? c.prg_ram_size : (uint32_t)sizeof c.wram;
    std::memset(c.wram, 0, n);
  } else {
    std::memset(c.wram, 0, sizeof c.wram);
  }
  // 9. EEPROM boards have no work RAM window.
  if (c.mapper == 16 || c.mapper == 157 || c.mapper == 159) c.wram_present = c.wram_readable = c.wram_writable = 0;
  // 10. EEPROMs idle (their contents stay), bar code cleared.
  for (HwEeprom &e : c.eeprom) {
    // Both lines high is the idle state of a two-wire bus; a transfer starts when the data line
    // falls while the clock is high.
    e.ee_scl = e.ee_sda = 1;
    e.ee_out = e.ee_state = e.ee_next = e.ee_bits = e.ee_shift = e.ee_addr = 0;
    std::memset(e.ee_page, 0, sizeof e.ee_page);
    e.ee_pending = e.ee_page_base = e.ee_ack_phase = 0;
    e.ee_busy_until = 0;
  }
  std::memset(&c.barcode, 0, sizeof c.barcode);
  // 11. Sound chips: the VRC7 FM core, the 5B noise register starting at 1.
  vrc7_core_power_on();
  // A shift register fed back by XOR never leaves zero, so the seed must not be 0. It has to be
  // set after the clearing in step 1.
  c.s5b_lfsr = 1;
  // 12.
  c.is_fds = c.mapper == 20;
  // 13. The board's own initial banking.
  if (is_mmc1(c.mapper)) {
    hw_cart_map_default();
    mmc1_power_on();
  } else if (is_mmc3(c.mapper)) {
    hw_cart_map_default();
    mmc3_power_on();
  } else if (discrete_handles(c.mapper)) {
    // This branch, the VRC one and the FDS one do not map the defaults first. A slot their routine
    // leaves alone keeps offset 0 from step 3.
    discrete_power_on();
  } else if (vrc_handles(c.mapper)) {
    vrc_power_on();
  } else if (c.mapper == 20) {
    fds_board_power_on();
  } else if (c.mapper == 5) {
    hw_cart_map_default();
    mmc5_power_on();
  } else if (asic_handles(c.mapper)) {
    hw_cart_map_default();
    asic_power_on();
  } else {
    hw_cart_map_default();
  }
}

// ---- CPU side

void hw_cart_cpu_write(uint16_t address, uint8_t value) {
  uint32_t m = hw_cart.mapper;
  // The FDS and MMC5 take the whole address range, work RAM included, so nothing falls through to
  // the window below.
  if (m == 20) return fds_cpu_write(address, value);
  if (m == 5) return mmc5_cpu_write(address, value);
  if (is_mmc1(m) || is_mmc3(m)) {
    // The MMC1 and MMC3 families have their registers at $8000-$FFFF here. Lower addresses go on
    // to the work RAM window.
    if (address >= 0x8000) {
      if (is_mmc1(m)) mmc1_cpu_write(address, value);
      else mmc3_cpu_write(address, value);
      return;
    }
  } else if (discrete_handles(m)) {
    // The board is asked first: true means it has used up the write, false hands it on to work
    // RAM. That lets a board keep registers inside $6000-$7FFF.
    if (discrete_cpu_write(address, value)) return;
  } else if (vrc_handles(m)) {
    if (vrc_cpu_write(address, value)) return;
  } else if (asic_handles(m)) {
    if (asic_cpu_write(address, value)) return;
  }
  hw_cart_wram_write(address, value);
}

// True means the cartridge drives the bus and *value holds the byte. False leaves the bus
// undriven.
bool hw_cart_cpu_read(uint16_t address, uint8_t *value) {
  if (hw_cart.mapper == 20) return fds_cpu_read(address, value);
  if (hw_cart.mapper == 5) return mmc5_cpu_read(address, value);
  if (hw_cart.mapper == 40 && discrete_cpu_read(address, value)) return true;
  bool driven = false;
  // Two answers come back: the return value says whether the board decided the read, `driven`
  // whether it put a byte on the bus. A decided but undriven read must not fall through to work
  // RAM.
  if (vrc_handles(hw_cart.mapper) && vrc_cpu_read(address, value, &driven)) return driven;
  if (asic_handles(hw_cart.mapper)) {
    const int r = asic_cpu_read(address, value);
    // Three outcomes in one number: negative passes the read on to work RAM, 0 is decided but
    // undriven, positive is decided and driven.
    if (r >= 0) return r != 0;
  }
  return hw_cart_wram_read(address, value);
}

void hw_cart_cpu_read_snoop(uint16_t address, uint8_t value) {
  if (hw_cart.mapper == 20) fds_hle_snoop(address);
  else if (hw_cart.mapper == 5) mmc5_cpu_read_snoop(address, value);
}

void hw_cart_cpu_clock() {
  // Runs once per CPU cycle, so the numbers are spelled out for a single switch instead of trying
  // the family tests in turn. Boards missing here get no clock.
  switch (hw_cart.mapper) {
    case 40: discrete_cpu_clock(); break;
    case 5: mmc5_cpu_clock(); break;
    case 4: case 118: case 119: case 33: case 48: case 64: case 158: case 76: case 88: case 95:
    case 154: case 206:
      mmc3_cpu_clock();
      break;
    case 21: case 23: case 24: case 25: case 26: case 73: case 85: vrc_cpu_clock(); break;
    case 16: case 18: case 19: case 65: case 67: case 69: case 153: case 157: case 159: case 210:
      asic_cpu_clock();
      break;
    default: break;
  }
}

void hw_cart_cpu_clock_late() {
  // The FDS is clocked at a later point of the cycle than the other boards. On the quiet road
  // hw_quiet_finish_each calls this before it advances hw.cycles.
  if (hw_cart.mapper == 20) fds_cpu_clock();
}

uint8_t hw_cart_irq() {
  const HwCart &c = hw_cart;
  if (c.mapper == 20) return fds_irq() ? 1 : 0;
  if (c.mapper == 5) return mmc5_irq();
  // irq_out may hold other nonzero values; the comparison reduces them to 1.
  return c.irq_out != 0;
}

// ---- PPU side

void hw_cart_ppu_addr_watched(uint16_t address) {
  switch (hw_cart.mapper) {
    case 1: case 155: mmc1_ppu_addr_watched(address); break;
    case 4: case 118: case 119: case 48: case 64: case 158: mmc3_ppu_addr_watched(address); break;
    case 96: discrete_ppu_addr_watched(address); break;
    // Among the table's rows with ppu_watch set, 153 and 157 are the ones that end up here.
    default: asic_ppu_addr_watched(address); break;
  }
}

void hw_cart_ppu_rd(uint8_t level) {
  if (hw_cart.mapper == 9 || hw_cart.mapper == 10) mmc2_ppu_rd(level);
  else if (hw_cart.mapper == 5) mmc5_ppu_rd(level);
}

uint8_t hw_cart_chr_slot_read(uint16_t address) {
  const HwCart &c = hw_cart;
  if (!c.chr_mem || c.chr_size == 0) return 0;
  // The OR equals an addition because slot offsets are multiples of 1024. For $1234 the slot is 4,
  // and with chr_off[4] = 0x5000 the index is 0x5234.
  uint32_t i = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  if (c.chr_is_ram) i %= c.chr_size;
  return c.chr_mem[i];
}

uint8_t hw_cart_chr_read(uint16_t address) {
  switch (hw_cart.mapper) {
    // These boards decide the byte themselves instead of only looking it up through the slots.
    case 93: case 185: return discrete_chr_read(address);
    case 9: case 10: return mmc2_chr_read(address);
    case 5: return mmc5_chr_read(address);
    default: return hw_cart_chr_slot_read(address);
  }
}

void hw_cart_ppu_data_read() {
  if (hw_cart.mapper == 185) discrete_ppu_data_read();
}

int hw_cart_nt_read(uint16_t address, uint8_t read, uint8_t *value) {
  // A result of 0 means the board does not supply the nametable byte, as on the boards that reach
  // the default.
  switch (hw_cart.mapper) {
    case 24: case 26: return vrc6_nt_read(address, read, value);
    case 5: return mmc5_nt_read(address, read, value);
    case 19: case 68: return asic_nt_read(address, value);
    default: return 0;
  }
}

int hw_cart_nt_write(uint16_t address, uint8_t value) {
  switch (hw_cart.mapper) {
    case 24: case 26: return vrc6_nt_write(address, value);
    case 5: return mmc5_nt_write(address, value);
    case 19: case 68: return asic_nt_write(address);
    default: return 0;
  }
}

uint32_t hw_cart_nt_a10(uint16_t address) {
  // The result is the value of CIRAM address bit 10, already in place: 0 or 0x400. Boards that
  // wire this line themselves are asked before the mirroring code is looked at.
  switch (hw_cart.mapper) {
    case 95: case 118: case 158: return mmc3_nt_a10(address);
    case 24: case 26: return vrc6_nt_a10(address);
    case 19: case 207: return asic_nt_a10(address);
    default: break;
  }
  if (hw_cart.four_screen) return address & 0x400u;
  switch (hw_cart.mirroring) {
    // Horizontal: address bit 11 moves down to bit 10, so $2000 and $2400 give 0 while $2800 and
    // $2C00 give 0x400.
    case 0: return (address >> 1) & 0x400u;
    // Vertical: $2000 and $2800 give 0, $2400 and $2C00 give 0x400. The two cases after this are
    // the single-screen layouts.
    case 1: return address & 0x400u;
    case 2: return 0;
    default: return 0x400u;
  }
}

uint32_t hw_cart_mmc5_chr_index(uint16_t address) {
  // Despite the name it serves other mappers too, through the plain slots. It returns an index
  // into CHR memory, not a byte, and does not check that the memory exists.
  if (hw_cart.mapper == 5) return mmc5_chr_index(address);
  const HwCart &c = hw_cart;
  uint32_t i = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  if (c.chr_is_ram && c.chr_size) i %= c.chr_size;
  return i;
}

double hw_cart_audio_level() {
  switch (hw_cart.mapper) {
    case 20: return fds_audio_level();
    case 5: return mmc5_audio_level();
    case 24: case 26: return vrc6_audio_level();
    case 85: return vrc7_audio_level();
    case 19: case 69: return asic_audio_level();
    default: return 0.0;
  }
}

uint8_t hw_cart_famicom_only() {
  // Not the same list as in hw_cart_audio_level: mappers 5 and 69 have a sound level there but
  // return 0 here.
  switch (hw_cart.mapper) {
    case 19: case 20: case 24: case 26: case 85: return 1;
    default: return 0;
  }
}

// ---- PRG identity

uint8_t hw_prg_is_stable() {
  const HwCart &c = hw_cart;
  switch (c.mapper) {
    case 1: case 155:
      // Above 256 KB (64 banks of 4 KB) bit 4 of the CHR registers selects the PRG half. In 8 KB
      // CHR mode chr0 alone supplies it, so it holds still.
      if (c.prg_banks <= 64 || !(c.ctrl & 0x10)) return 1;
      // In 4 KB CHR mode the register in force follows the pattern table being fetched. chr0 =
      // 0x10 with chr1 = 0x00 makes the PRG half change as the PPU renders; equal bits keep it
      // fixed.
      return ((c.chr0 ^ c.chr1) & 0x10) == 0;
    case 153:
      if (c.prg_banks <= 64) return 1;
      // The same question for mapper 153: bit 0 of the first four registers picks the 256 KB half,
      // so PRG is stable only when all four agree.
      return (c.reg[0] & 1) == (c.reg[1] & 1) && (c.reg[0] & 1) == (c.reg[2] & 1) &&
             (c.reg[0] & 1) == (c.reg[3] & 1);
    default:
      return 1;
  }
}

// ---- State hash and dump

static inline uint64_t fold(uint64_t h, uint64_t v) { return h * 131u + v; }

static uint64_t fold_bytes(uint64_t h, const void *p, size_t n) {
  // Raw memory is folded, so a struct passed whole brings in its padding and the host's byte
  // order.
  const uint8_t *b = static_cast<const uint8_t *>(p);
  for (size_t i = 0; i < n; i++) h = fold(h, b[i]);
  return h;
}

// Bytes of the record from field first up to and including field last.
#define CART_SPAN(first, last) \
  (&hw_cart.first), (offsetof(HwCart, last) + sizeof(hw_cart.last) - offsetof(HwCart, first))

static bool vrc_like(uint32_t m) {
  // Named for the VRCs, but it really lists boards whose vrc_chr and 16-bit IRQ fields belong in
  // the hash and the dump. 16, 40 and 65 are here for that reason.
  switch (m) {
    case 16: case 21: case 22: case 23: case 24: case 25: case 26: case 40: case 65: case 67: case 73:
    case 85: case 153: case 157: case 159:
      return true;
    default:
      return false;
  }
}

// The value is sign-extended to 64 bits before the cast, so -1 folds as all ones rather than as
// 0xFFFFFFFF.
static uint64_t fold_signed(uint64_t h, int64_t v) { return fold(h, (uint64_t)v); }

uint64_t hw_cart_state_hash(uint64_t seed) {
  const HwCart &c = hw_cart;
  uint32_t m = c.mapper;
  // The fold multiplies as it goes, so order counts: moving, adding or dropping a field changes
  // the hash of an unchanged state. The seed enters only at the end. Work RAM contents are not
  // folded here.
  uint64_t h = 0;
  for (uint32_t v : c.prg_off) h = fold(h, v);
  for (uint32_t v : c.chr_off) h = fold(h, v);
  h = fold(h, c.mirroring);
  h = fold(h, c.wram_readable);
  h = fold(h, c.wram_writable);
  h = fold(h, c.shift);
  h = fold(h, c.shift_count);
  h = fold(h, c.ctrl);
  h = fold(h, c.chr0);
  h = fold(h, c.chr1);
  h = fold(h, c.prg);
  h = fold(h, c.bank_select);
  for (uint8_t v : c.reg) h = fold(h, v);
  h = fold(h, c.mirror_reg);
  h = fold(h, c.ram_protect);
  h = fold(h, c.irq_latch);
  h = fold(h, c.irq_counter);
  h = fold(h, c.irq_reload);
  h = fold(h, c.irq_enable);
  h = fold(h, c.irq_out);
  h = fold(h, c.a12);
  h = fold(h, c.latch);
  if (m == 9 || m == 10 || m == 96) {
    h = fold(h, c.pattern_pending);
    h = fold(h, c.pattern_addr);
  }
  if (m == 5) h = fold_bytes(h, &c.mmc5, sizeof c.mmc5);
  if (m == 20) h = fds_state_hash(h);
  if (m == 19 || m == 210) {
    // A span takes in whatever is declared between its two fields, so moving a field in the record
    // can change the hash.
    h = fold_bytes(h, CART_SPAN(namco_reg, namco_sample));
    h = fold(h, c.chr_ciram_mask);
  }
  // These Taito boards use the shared fields as well, but the dump below prints those fields only
  // for vrc_like boards.
  if (vrc_like(m) || m == 80 || m == 82 || m == 207 || m == 552) {
    for (uint16_t v : c.vrc_chr) h = fold(h, v);
    h = fold(h, c.irq_latch16);
    h = fold(h, c.irq_counter16);
    h = fold_signed(h, c.irq_prescaler);
    h = fold(h, c.irq_mode);
    h = fold(h, c.write_stamp);
    if (m == 24 || m == 26) {
      for (int ch = 0; ch < 3; ch++) {
        for (int r = 0; r < 3; r++) h = fold(h, c.vrc6_reg[ch * 3 + r]);
        h = fold(h, c.vrc6_timer[ch]);
        h = fold(h, c.vrc6_step[ch]);
      }
      h = fold(h, c.vrc6_control);
      h = fold(h, c.vrc6_accumulator);
    }
    if (m == 85) {
      h = fold(h, c.vrc7_address);
      h = fold(h, c.vrc7_phase);
      h = fold_signed(h, c.vrc7_output);
      for (uint8_t v : c.vrc7_reg) h = fold(h, v);
      // The FM core keeps state outside the record, so the record's fields alone would miss it.
      h = vrc7_core_hash(h);
    }
  }
  if (m == 64 || m == 158) h = fold_bytes(h, CART_SPAN(rambo_reg, rambo_nt));
  if (m == 18) h = fold_bytes(h, CART_SPAN(jaleco_prg, jaleco_irq_counter));
  if (m == 69) {
    h = fold_bytes(h, CART_SPAN(fme7_command, fme7_counter));
    h = fold_bytes(h, CART_SPAN(s5b_reg, s5b_lfsr));
  }
  if (m == 16 || m == 153 || m == 157 || m == 159) {
    for (const HwEeprom &e : c.eeprom) h = fold_bytes(h, &e, sizeof e);
    if (m == 157) h = fold_bytes(h, &c.barcode, sizeof c.barcode);
  }
  return cyc_trace_mix(seed, h);
}

void hw_cart_state_dump(FILE *f) {
  // Covers less than the hash: MMC5, Namco 163, RAMBO-1, SS88006 and EEPROM state is folded there
  // but gets no section of its own here. Two dumps can therefore agree while the hashes differ.
  const HwCart &c = hw_cart;
  uint32_t m = c.mapper;
  if (m == 20) {
    fds_state_dump(f);
    fds_audio_state_dump(f);
  }
  if (m == 69) {
    std::fprintf(f, "cart.fme7.command %X\ncart.fme7.prg %02X %02X %02X %02X\ncart.fme7.mirror %u\n"
                    "cart.fme7.irq_ctrl %02X\ncart.fme7.counter %04X\n",
                 c.fme7_command, c.fme7_prg[0], c.fme7_prg[1], c.fme7_prg[2], c.fme7_prg[3], c.fme7_mirror,
                 c.fme7_irq_ctrl, c.fme7_counter);
    for (unsigned i = 0; i < 8; i++) std::fprintf(f, "cart.fme7.chr[%u] %02X\n", i, c.fme7_chr[i]);
    std::fprintf(f, "cart.5b.address %02X\ncart.5b.env %u up=%u hold=%u count=%u\ncart.5b.lfsr %05X\n",
                 c.s5b_address, c.s5b_env_level, c.s5b_env_attack, c.s5b_env_hold, c.s5b_env_count, c.s5b_lfsr);
    for (unsigned i = 0; i < 16; i++) std::fprintf(f, "cart.5b.reg%X %02X\n", i, c.s5b_reg[i]);
  }
  if (m == 85) {
    std::fprintf(f, "cart.vrc7.address %02X\ncart.vrc7.phase %llu\ncart.vrc7.output %d\n", c.vrc7_address,
                 (unsigned long long)c.vrc7_phase, c.vrc7_output);
    for (unsigned i = 0; i < 64; i++) std::fprintf(f, "cart.vrc7.reg%02X %02X\n", i, c.vrc7_reg[i]);
  }
  if (m == 24 || m == 26) {
    std::fprintf(f, "cart.vrc6.control %u\ncart.vrc6.accumulator %u\n", c.vrc6_control, c.vrc6_accumulator);
    for (unsigned ch = 0; ch < 3; ch++)
      std::fprintf(f, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, c.vrc6_reg[ch * 3],
                   c.vrc6_reg[ch * 3 + 1], c.vrc6_reg[ch * 3 + 2], c.vrc6_timer[ch], c.vrc6_step[ch]);
  }
  if (vrc_like(m)) {
    for (unsigned i = 0; i < 8; i++) std::fprintf(f, "cart.vrc_chr[%u] %03X\n", i, c.vrc_chr[i]);
    std::fprintf(f, "cart.irq_latch16 %04X\ncart.irq_counter16 %04X\ncart.irq_prescaler %d\ncart.irq_mode %u\n",
                 c.irq_latch16, c.irq_counter16, c.irq_prescaler, c.irq_mode);
  }
  if (m == 9 || m == 10)
    std::fprintf(f, "cart.pattern_pending %u\ncart.pattern_addr %04X\n", c.pattern_pending, c.pattern_addr);
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.prg_off[%d] %06X\n", i, c.prg_off[i]);
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.chr_off[%d] %06X\n", i, c.chr_off[i]);
  std::fprintf(f, "cart.mirroring %02X\ncart.wram_readable %02X\ncart.wram_writable %02X\n", c.mirroring,
               c.wram_readable, c.wram_writable);
  std::fprintf(f, "cart.shift %02X\ncart.shift_count %02X\ncart.ctrl %02X\ncart.chr0 %02X\ncart.chr1 %02X\ncart.prg %02X\n",
               c.shift, c.shift_count, c.ctrl, c.chr0, c.chr1, c.prg);
  std::fprintf(f, "cart.bank_select %02X\n", c.bank_select);
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.reg[%d] %02X\n", i, c.reg[i]);
  std::fprintf(f, "cart.mirror_reg %02X\ncart.ram_protect %02X\ncart.irq_latch %02X\ncart.irq_counter %02X\n"
                  "cart.irq_reload %02X\ncart.irq_enable %02X\ncart.irq_out %02X\ncart.a12 %02X\ncart.latch %02X\n",
               c.mirror_reg, c.ram_protect, c.irq_latch, c.irq_counter, c.irq_reload, c.irq_enable, c.irq_out, c.a12,
               c.latch);
}

// ---- FM core snapshot (the VRC7's; no other board has a core outside the record)

size_t hw_cart_sound_snapshot_size() { return vrc7_core_size(); }
// The destination must have room for hw_cart_sound_snapshot_size() bytes. There is no test of the
// mapper, so the core is saved whichever board is in use.
void hw_cart_sound_snapshot(void *destination) { vrc7_core_save(destination); }
void hw_cart_sound_restore(const void *source) { vrc7_core_load(source); }
void hw_cart_sound_reloaded() { vrc7_core_reloaded(); }
