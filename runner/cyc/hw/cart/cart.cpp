// Board framework: the hw_cart record, slot mapping, work RAM, bus conflicts and the cart entry
// points, each a call of the loaded board's operation (its row in boards/table.cpp, copied into
// hw_board at power-on; a board's own entry points switch on the board number inside). Hashes and
// dumps are in cart_state.cpp.
// Dispatchers run per CPU cycle or PPU dot: no allocation, no printing, no per-board objects.
//
// Sections: slot mapping; work RAM window; power-on; CPU side; PPU side; expansion sound in spans.
#include <cstring>

#include "hw/boards/ops.h"
#include "hw/hw.h"

HwCart hw_cart;
uint8_t hw_prg_modified;

// ---- Slot mapping

void hw_cart_map_prg4(uint32_t slot, uint32_t bank4) {
  // No PRG buffer (record powered on without an image): nothing drives the bus.
  if (!hw_cart.prg_rom || hw_cart.prg_banks == 0) {
    hw_cart.prg_off[slot & 7] = HW_SLOT_OPEN_BUS;
    return;
  }
  hw_cart.prg_off[slot & 7] = (bank4 & (hw_cart.prg_banks - 1)) * 4096u;
}

void hw_cart_map_prg8(uint32_t slot8, uint32_t bank8) {
  for (uint32_t k = 0; k < 2; k++) hw_cart_map_prg4(slot8 * 2 + k, bank8 * 2 + k);
}

void hw_cart_map_prg16(uint32_t half, uint32_t bank16) {
  for (uint32_t k = 0; k < 4; k++) hw_cart_map_prg4(half * 4 + k, bank16 * 4 + k);
}

void hw_cart_map_prg32(uint32_t bank32) {
  for (uint32_t k = 0; k < 8; k++) hw_cart_map_prg4(k, bank32 * 8 + k);
}

void hw_cart_map_chr1(uint32_t slot, uint32_t bank1) {
  uint32_t mask = hw_cart.chr_banks ? hw_cart.chr_banks - 1 : 0;
  hw_cart.chr_off[slot & 7] = (bank1 & mask) * 1024u;
}

void hw_cart_map_chr2(uint32_t slot2, uint32_t bank2) {
  for (uint32_t k = 0; k < 2; k++) hw_cart_map_chr1(slot2 * 2 + k, bank2 * 2 + k);
}

void hw_cart_map_chr4(uint32_t half, uint32_t bank4) {
  for (uint32_t k = 0; k < 4; k++) hw_cart_map_chr1(half * 4 + k, bank4 * 4 + k);
}

void hw_cart_map_chr8(uint32_t bank8) {
  for (uint32_t k = 0; k < 8; k++) hw_cart_map_chr1(k, bank8 * 8 + k);
}

void hw_cart_map_default() {
  hw_cart_map_prg32(0);
  hw_cart_map_chr8(0);
}

uint8_t hw_cart_bus_conflict(uint16_t address, uint8_t value) {
  uint32_t slot = hw_cart.prg_off[(address >> 12) & 7];
  if (address < 0x8000) return value;
  if (slot & HW_SLOT_OPEN_BUS) return value & hw.data_bus;
  if (slot & HW_SLOT_WRAM) return value & hw_cart.wram[((slot & 0x1FFFF) | (address & 0xFFF)) & 0x1FFFF];
  if (!hw_cart.prg_rom) return value;
  return value & hw_cart.prg_rom[slot + (address & 0xFFF)];
}

// ---- Work RAM window

void hw_cart_wram_write(uint16_t address, uint8_t value) {
  if (address < 0x6000 || address > 0x7FFF) return;
  if (!hw_cart.wram_present || !hw_cart.wram_writable || hw_cart.wram_size == 0) return;
  hw_cart.wram[(hw_cart.wram_base + (address & 0x1FFFu)) % hw_cart.wram_size] = value;
}

bool hw_cart_wram_read(uint16_t address, uint8_t *value) {
  if (address < 0x6000 || address > 0x7FFF) return false;
  if (!hw_cart.wram_present || !hw_cart.wram_readable || hw_cart.wram_size == 0) return false;
  *value = hw_cart.wram[(hw_cart.wram_base + (address & 0x1FFFu)) % hw_cart.wram_size];
  return true;
}

// ---- Power-on

// Extra RAM that belongs to the battery image survives power-on like battery work RAM does:
// MMC5 expansion RAM with a battery, the Namco 163 internal RAM with a battery or submapper 1.
static bool exram_is_battery_backed(const HwMapperRow &row) {
  if (hw_cart.battery || hw_cart.prg_nvram_size) return true;
  return (row.facts & BOARD_EXRAM_SUB1) && hw_cart.submapper == 1;
}

static uint8_t board_sound_road(const HwMapperRow &row);

// The hooks the inline dispatchers (boards/hooks.h) and the catch-up roads act on for this row.
static uint16_t board_hooks(const HwMapperRow &row) {
  const HwBoardOps &o = row.ops;
  const uint32_t f = row.facts;
  return uint16_t(((f & BOARD_CHR_INDEX) ? HW_HOOK_MMC5 : 0) | ((f & BOARD_DISK) ? HW_HOOK_RAM_TO_DFFF : 0) |
                  ((f & BOARD_CPU_CLOCK) ? HW_HOOK_CPU_CLOCK : 0) | ((f & BOARD_RD_HOOK) ? HW_HOOK_PPU_RD : 0) |
                  ((f & BOARD_NT_HOOK) ? HW_HOOK_NT : 0) | (o.cpu_read_snoop ? HW_HOOK_SNOOP : 0) |
                  (o.irq ? HW_HOOK_IRQ : 0) | (o.cpu_clock_late ? HW_HOOK_LATE_CLOCK : 0) |
                  ((o.bus.rules & BOARD_BUS_RULES) ? HW_HOOK_BUS_RULES : 0) |
                  ((o.bus.rules & BOARD_BUS_VECTORS) ? HW_HOOK_VECTORS : 0) |
                  ((o.bus.rules & BOARD_BUS_QUIET_CLOCK) ? HW_HOOK_QUIET_CLOCK : 0));
}

void hw_cart_power_on() {
  // The owed sound steps still mix the board being replaced; the next steps see the new one's road.
  apu_wake();
  HwCart &c = hw_cart;
  const HwMapperRow &row = hw_board_row(c.mapper);
  hw_board = row;
  hw_board_sound = board_sound_road(row);
  hw_board_hooks = board_hooks(row);
  // The board part.
  std::memset(&c.shift, 0, sizeof(HwCart) - offsetof(HwCart, shift));
  c.wram_present = c.wram_readable = c.wram_writable = 0;
  // Expansion RAM unless it is battery-backed.
  if (!exram_is_battery_backed(row)) std::memset(c.exram, 0, sizeof c.exram);
  // Slots.
  for (int i = 0; i < 8; i++) {
    c.chr_writable[i] = c.chr_is_ram;
    c.prg_off[i] = 0;
    c.chr_off[i] = 0;
  }
  c.chr_ciram_mask = 0;
  // What the PPU and the dispatchers may assume of the board.
  c.ppu_watch = (row.facts & BOARD_PPU_WATCH) ? 1 : 0;
  c.chr_plain = !(row.facts & BOARD_CHR_HOOK) && c.chr_mem && c.chr_size;
  c.has_irq = (row.facts & BOARD_IRQ) || ((row.facts & BOARD_IRQ_UNLESS_SUB3) && c.submapper != 3);
  c.wram_base = 0;
  c.mirroring = c.vertical ? 1 : 0;
  // Work RAM: as the image says, else the board's default.
  if (c.image_prg_size != 0) {
    c.wram_present = c.wram_readable = c.wram_writable = c.wram_size != 0;
  } else {
    const bool on = (row.facts & BOARD_RAM_CHR_ROM) ? c.chr_banks > 8 : (row.facts & BOARD_WRAM) != 0;
    c.wram_size = on ? 8192 : 0;
    c.wram_present = c.wram_readable = c.wram_writable = on;
  }
  // Volatile RAM cleared, battery RAM kept.
  if (c.prg_nvram_size != 0) {
    uint32_t n = c.prg_ram_size < sizeof c.wram ? c.prg_ram_size : (uint32_t)sizeof c.wram;
    std::memset(c.wram, 0, n);
  } else {
    std::memset(c.wram, 0, sizeof c.wram);
  }
  if (row.facts & BOARD_EEPROM) c.wram_present = c.wram_readable = c.wram_writable = 0;
  // EEPROMs idle (their contents stay), bar code cleared.
  for (HwEeprom &e : c.eeprom) {
    e.ee_scl = e.ee_sda = 1;
    e.ee_out = e.ee_state = e.ee_next = e.ee_bits = e.ee_shift = e.ee_addr = 0;
    std::memset(e.ee_page, 0, sizeof e.ee_page);
    e.ee_pending = e.ee_page_base = e.ee_ack_phase = 0;
    e.ee_busy_until = 0;
  }
  std::memset(&c.barcode, 0, sizeof c.barcode);
  board_ops::records_power_on();
  c.is_fds = (row.facts & BOARD_DISK) ? 1 : 0;
  row.ops.power_on();
}

// ---- CPU side

void hw_cart_cpu_write(uint16_t address, uint8_t value) {
  if (!hw_board.ops.cpu_write(address, value)) hw_cart_wram_write(address, value);
}

bool hw_cart_cpu_read(uint16_t address, uint8_t *value) {
  const int r = hw_board.ops.cpu_read(address, value);
  if (r >= 0) return r != 0;
  return hw_cart_wram_read(address, value);
}

void hw_cart_cpu_clock_late() {
  if (hw_board.ops.cpu_clock_late) hw_board.ops.cpu_clock_late();
}

// ---- PPU side

void hw_cart_ppu_addr_watched(uint16_t address) {
  if (hw_board.facts & BOARD_PPU_WATCH) hw_board.ops.ppu_watch(address);
}

uint8_t hw_cart_chr_slot_read(uint16_t address) {
  const HwCart &c = hw_cart;
  if (!c.chr_mem || c.chr_size == 0) return 0;
  uint32_t i = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  if (c.chr_is_ram) i %= c.chr_size;
  return c.chr_mem[i];
}

uint8_t hw_cart_chr_read(uint16_t address) {
  if (hw_board.facts & BOARD_CHR_HOOK) return hw_board.ops.chr_read(address);
  return hw_cart_chr_slot_read(address);
}

void hw_cart_ppu_data_read() {
  if (hw_board.facts & BOARD_DATA_READ) hw_board.ops.ppu_data_read();
}

int hw_cart_nt_write(uint16_t address, uint8_t value) {
  if (!(hw_board.facts & BOARD_NT_HOOK)) return 0;
  return hw_board.ops.nt_write(address, value);
}

uint32_t hw_cart_nt_a10(uint16_t address) {
  if (hw_board.facts & BOARD_A10_HOOK) return hw_board.ops.nt_a10(address);
  if (hw_cart.four_screen) return address & 0x400u;
  switch (hw_cart.mirroring) {
    case 0: return (address >> 1) & 0x400u;
    case 1: return address & 0x400u;
    case 2: return 0;
    default: return 0x400u;
  }
}

uint32_t hw_cart_mmc5_chr_index(uint16_t address) {
  if (hw_board.facts & BOARD_CHR_INDEX) return hw_board.ops.chr_index(address);
  const HwCart &c = hw_cart;
  uint32_t i = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  if (c.chr_is_ram && c.chr_size) i %= c.chr_size;
  return i;
}

double hw_cart_audio_level() {
  if (!(hw_board.facts & BOARD_SOUND)) return 0.0;
  return hw_board.ops.audio_level();
}

// ---- Expansion sound in spans

uint8_t hw_board_sound;
const uint8_t *hw_board_sound_key;
// Spans need a board that can tell its level ahead and whose clock counts every cycle the APU
// steps, one each (extra scanlines clock the board with the APU standing still). A keyed level
// needs neither: the steps note it as they come.
static uint8_t board_sound_road(const HwMapperRow &row) {
  hw_board_sound_key = nullptr;
  if (!(row.facts & BOARD_SOUND)) return HW_SOUND_NONE;
  if (!hw_road_off(HW_ROAD_SOUND_SPANS) && row.ops.sound_steady && !(row.facts & BOARD_EXTRA_LINES))
    return HW_SOUND_SPANS;
  if (!hw_road_off(HW_ROAD_SOUND_EVENTS) && row.ops.sound_key && (hw_board_sound_key = row.ops.sound_key()))
    return HW_SOUND_KEYED;
  return HW_SOUND_PER_CYCLE;
}

double hw_cart_sound_key_level(uint8_t key) { return hw_board.ops.sound_key_level(key); }

void hw_cart_sound_spans_changed() {
  apu_wake();
  hw_board_sound = board_sound_road(hw_board);
}

uint32_t hw_cart_sound_steady(uint32_t n) { return hw_board.ops.sound_steady ? hw_board.ops.sound_steady(n) : 0; }

void hw_cart_sound_run(uint32_t k) {
  if (hw_board.ops.sound_run) hw_board.ops.sound_run(k);
}

double hw_cart_sound_level() { return hw_board.ops.sound_level ? hw_board.ops.sound_level() : 0.0; }

uint8_t hw_cart_famicom_only() { return (hw_board_row(hw_cart.mapper).facts & BOARD_FAMICOM) ? 1 : 0; }
