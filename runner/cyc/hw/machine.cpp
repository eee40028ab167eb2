// Machine control interface: power-on order and RAM fill, region and console, battery images,
// the Datach bar-code stream, the light gun, memory accessors, the PRG identity hash and the
// whole-machine hashes and text dumps. Only hw_zapper_pixel is on the per-dot path: no allocation
// and no call out of this file there.
//
// Sections: power-on, region and console; battery images; Datach bar-code reader; light gun; extra
// scanlines; picture, sound, controllers; memories; state hashes and dumps.
#include "hw/machine.h"

#include <algorithm>
#include <cstring>

#include "hw/hw.h"

// The disk drive's media hash (disk system).
uint64_t fds_media_hash(uint64_t h);

uint32_t cyc_ram_init;
HwZapper hw_zapper;

static uint8_t region_request;
static uint8_t palette_built;
static uint32_t frame_argb[256 * 240];

static const HwMapperRow &board() { return hw_board_row(hw_cart.mapper); }
static bool is_disk_system() { return (board().facts & BOARD_DISK) != 0; }

// ---- Power-on, region and console

// Byte i is $F0 when (bit 4 of i set) XOR (bit 1 of i clear), else $0F.
static uint8_t ram_pattern(uint32_t i) {
  bool bit4 = (i & 0x10) != 0;
  bool bit1_clear = (i & 0x02) == 0;
  return bit4 != bit1_clear ? 0xF0 : 0x0F;
}

void cyc_power_on(uint32_t align) {
  hw_clock_sync();  // owed PPU work belongs to the machine before the power cycle
  if (!palette_built) {
    hw_palette_build();
    palette_built = 1;
  }
  hw_clock_power_on(region_request, align);
  // Power-on detaches the light gun; the runner attaches it again afterwards.
  hw_zapper = HwZapper{};
  hw_zapper.x = -1;
  hw_zapper.y = -1;
  cyc_ring_reset();
  for (uint32_t i = 0; i < sizeof hw.ram; i++)
    hw.ram[i] = cyc_ram_init == 1 ? 0x00 : cyc_ram_init == 2 ? 0xFF : ram_pattern(i);
  hw_cart_power_on();
  ppu_power_on();
  apu_power_on();
  hw_frame_done = 0;
  hw_dma_stalls = 0;
  hw_clock_first_tick();  // the reduced tick 0; leaves tick = 1
}

bool cyc_set_region(uint32_t region) {
  if (region > 1) return false;
  if (region == 1 && is_disk_system()) return false;  // the disk system only exists with NTSC timing
  region_request = (uint8_t)region;
  return true;
}

uint32_t cyc_region() { return hw_region_timing.pal; }
bool cyc_cart_region() { return hw_cart.nes2 && hw_cart.timing == 1; }
double cyc_cpu_hz() { return hw_region_timing.pal ? 1662607.03125 : 1789772.6666666667; }
double cyc_frame_seconds() { return hw_region_timing.pal ? 0.019997208826311463 : 0.016639267339780495; }
void cyc_set_console(uint32_t kind) { apu_set_console((int)kind); }
uint32_t cyc_console() { return (uint32_t)apu_console(); }
const char *cyc_console_name(uint32_t kind) { return kind == 1 ? "nes" : kind == 2 ? "famicom" : "default"; }
const char *cyc_hw_name() { return "tavrel"; }

// ---- Battery images

struct NvPart {
  uint8_t *data;
  size_t size;
};

// The memories that make up a slot's image, in file order; returns how many.
static int nvram_parts(uint32_t slot, NvPart parts[3]) {
  int n = 0;
  auto add = [&](uint8_t *p, size_t size) {
    if (p && size) parts[n++] = NvPart{p, size};
  };
  auto ee = [&](int i) {
    add(hw_cart.eeprom[i].ee_data, hw_cart.eeprom[i].ee_size <= 256 ? (size_t)hw_cart.eeprom[i].ee_size : 256);
  };
  const HwMapperRow &row = board();
  // An EEPROM board's images are its EEPROMs: the cartridge's first, then the board's own.
  if (row.facts & BOARD_EEPROM) {
    const bool pair = (row.facts & BOARD_EEPROM_PAIR) != 0;
    if (slot == 0) ee(pair ? 1 : 0);
    if (slot == 1 && pair) ee(0);
    return n;
  }
  if (slot != 0) return 0;
  // Sizes come from the image header; never reach past the buffers that really exist.
  uint64_t wram_start = hw_cart.prg_ram_size;
  uint64_t wram_len = hw_cart.prg_nvram_size;
  if (wram_start < sizeof hw_cart.wram && wram_len)
    add(hw_cart.wram + wram_start, (size_t)std::min<uint64_t>(wram_len, sizeof hw_cart.wram - wram_start));
  uint64_t chr_start = hw_cart.image_chr_ram_size;
  uint64_t chr_len = hw_cart.image_chr_nvram_size;
  if (hw_cart.chr_mem && chr_len && chr_start < hw_cart.chr_size)
    add(hw_cart.chr_mem + chr_start, (size_t)std::min<uint64_t>(chr_len, hw_cart.chr_size - chr_start));
  // Board RAM beside work RAM: backed by the battery flag, and then by battery work RAM (MMC5) or by
  // submapper 1 (Namco 163, whose internal RAM is battery-backed even without the flag).
  if (row.exram) {
    const bool sub1 = (row.facts & BOARD_EXRAM_SUB1) != 0;
    if (hw_cart.battery || (sub1 ? hw_cart.submapper == 1 : hw_cart.prg_nvram_size != 0))
      add(hw_cart.exram, row.exram);
  }
  return n;
}

size_t cyc_nvram_size(uint32_t slot) {
  NvPart parts[3];
  int n = nvram_parts(slot, parts);
  size_t total = 0;
  for (int i = 0; i < n; i++) total += parts[i].size;
  return total;
}

bool cyc_nvram_export(uint32_t slot, uint8_t *buffer, size_t size) {
  NvPart parts[3];
  int n = nvram_parts(slot, parts);
  size_t total = 0;
  for (int i = 0; i < n; i++) total += parts[i].size;
  if (size != total || (!buffer && size)) return false;
  for (int i = 0; i < n; i++) {
    memcpy(buffer, parts[i].data, parts[i].size);
    buffer += parts[i].size;
  }
  return true;
}

bool cyc_nvram_import(uint32_t slot, const uint8_t *data, size_t size) {
  NvPart parts[3];
  int n = nvram_parts(slot, parts);
  size_t total = 0;
  for (int i = 0; i < n; i++) total += parts[i].size;
  if (size != total || (!data && size)) return false;
  for (int i = 0; i < n; i++) {
    memcpy(parts[i].data, data, parts[i].size);
    data += parts[i].size;
  }
  return true;
}

// ---- Datach bar-code reader

// Module patterns, 1 = dark bar, most significant of the seven bits first.
static const uint8_t EAN_L[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
static const uint8_t EAN_G[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
// For the first digit of an EAN-13: bit 5 (second digit) .. bit 0 (seventh digit) set where the G code is used.
static const uint8_t EAN_PARITY[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

bool cyc_scan_barcode(const char *text, uint32_t period) {
  if (!(board().facts & BOARD_BARCODE) || !text || period < 1 || period > 1000000) return false;
  size_t len = strlen(text);
  if (len != 8 && len != 12 && len != 13) return false;
  uint8_t d[13];
  size_t n = 0;
  if (len == 12) d[n++] = 0;  // UPC-A is EAN-13 with a leading 0
  for (size_t i = 0; i < len; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    d[n++] = (uint8_t)(text[i] - '0');
  }
  uint32_t sum = 0;
  for (size_t i = 0; i < n; i++) sum += d[i] * ((n - 1 - i) % 2 ? 3 : 1);  // last digit weight 1
  if (sum % 10) return false;

  HwBarcode &bc = hw_cart.barcode;
  uint32_t pos = 0;
  memset(bc.bits, 0, sizeof bc.bits);
  // value 0 for a dark module, 1 for a light one
  auto light = [&](int count) {
    while (count-- > 0) bc.bits[pos++] = 1;
  };
  auto pattern = [&](uint32_t bits, int width) {
    for (int b = width - 1; b >= 0; b--) bc.bits[pos++] = (bits >> b) & 1 ? 0 : 1;
  };
  light(33);
  pattern(0x5, 3);  // start guard
  if (n == 13) {
    uint8_t parity = EAN_PARITY[d[0]];
    for (int i = 1; i <= 6; i++) pattern((parity >> (6 - i)) & 1 ? EAN_G[d[i]] : EAN_L[d[i]], 7);
    pattern(0x0A, 5);  // centre guard
    for (int i = 7; i <= 12; i++) pattern(EAN_L[d[i]] ^ 0x7F, 7);  // R code
  } else {
    for (int i = 0; i < 4; i++) pattern(EAN_L[d[i]], 7);
    pattern(0x0A, 5);
    for (int i = 4; i < 8; i++) pattern(EAN_L[d[i]] ^ 0x7F, 7);
  }
  pattern(0x5, 3);  // end guard
  light(32);
  bc.count = pos;
  bc.period = period;
  bc.start = hw.cycles;
  return true;
}

// ---- Light gun

bool cyc_zapper_attach(uint32_t port) {
  if (port > 2) return false;
  hw_clock_sync();
  hw_zapper = HwZapper{};
  hw_zapper.port = (uint8_t)port;
  hw_zapper.x = -1;
  hw_zapper.y = -1;
  return true;
}

void cyc_set_zapper(int32_t x, int32_t y, bool trigger) {
  // Anything outside the picture (also negative) means "not aimed at the screen".
  if (x < 0 || y < 0 || x >= 256 || y >= 240) x = y = -1;
  hw_zapper.x = (int16_t)x;
  hw_zapper.y = (int16_t)y;
  hw_zapper.trigger = trigger ? 1 : 0;
}

void cyc_zapper_state(CycZapperState *out) {
  hw_clock_sync();
  out->port = hw_zapper.port;
  out->x = hw_zapper.x;
  out->y = hw_zapper.y;
  out->trigger = hw_zapper.trigger ? 1 : 0;
  out->light = hw_zapper.dot_clock < hw_zapper.light_until ? 1 : 0;
}

void hw_zapper_pixel(int32_t x, int32_t y, uint16_t value) {
  if (!hw_zapper.port || hw_zapper.x < 0 || hw_zapper.y < 0) return;
  int32_t dx = x - hw_zapper.x, dy = y - hw_zapper.y;
  if (dx < -4 || dx > 4 || dy < -4 || dy > 4) return;
  uint32_t c = hw_palette_argb[value & 0x1FF];
  uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  if (150 * g + 77 * r + 29 * b > 21759) hw_zapper.light_until = hw_zapper.dot_clock + 6820;  // 20 lines
}

// ---- Extra scanlines

bool cyc_set_extra_scanlines(uint32_t count) {
  if (count > 262) return false;
  if (count && !cyc_extra_scanlines_supported()) return false;
  hw_clock_sync();
  hw_extra_timing.scanlines = (uint16_t)count;
  return true;
}

uint32_t cyc_extra_scanlines() { return hw_extra_timing.scanlines; }
bool cyc_extra_scanlines_supported() { return (board().facts & BOARD_EXTRA_LINES) != 0; }

// ---- Picture, sound, controllers

const uint16_t *cyc_frame_index() {
  hw_clock_sync();
  return hw_frame_index;
}

const uint32_t *cyc_frame_argb() {
  hw_clock_sync();
  for (uint32_t i = 0; i < 256 * 240; i++) frame_argb[i] = hw_palette_argb[hw_frame_index[i] & 0x1FF];
  return frame_argb;
}

bool cyc_audio_enable(int32_t rate) {
  apu_audio_enable(rate > 0, rate);
  return rate > 0;
}

int32_t cyc_audio_read(int16_t *buffer, int32_t count) { return apu_audio_read(buffer, count); }
void cyc_set_controller(int port, uint8_t buttons) { hw_set_controller(port, buttons); }

// ---- Memories

uint8_t *cyc_cpu_ram() { return hw.ram; }

static bool has_work_ram() { return hw_cart.wram_present && hw_cart.wram_size != 0; }

uint8_t *cyc_cart_ram(size_t *size) {
  if (!has_work_ram()) {
    if (size) *size = 0;
    return nullptr;
  }
  if (size) *size = std::min<size_t>(hw_cart.wram_size, sizeof hw_cart.wram);
  return hw_cart.wram;
}

uint8_t *cyc_chr_ram(size_t *size) {
  hw_clock_sync();  // the PPU writes CHR RAM
  if (!hw_cart.chr_mem || !hw_cart.chr_ram_size || hw_cart.chr_ram_base >= hw_cart.chr_size) {
    if (size) *size = 0;
    return nullptr;
  }
  if (size) *size = std::min<size_t>(hw_cart.chr_ram_size, hw_cart.chr_size - hw_cart.chr_ram_base);
  return hw_cart.chr_mem + hw_cart.chr_ram_base;
}

static size_t ciram_size() { return hw_cart.four_screen ? 4096 : 2048; }

uint8_t *cyc_ppu_ciram(size_t *size) {
  hw_clock_sync();
  if (size) *size = ciram_size();
  return ppu.ciram;
}

uint8_t *cyc_ppu_palette() {
  hw_clock_sync();
  return ppu.palette;
}
uint8_t *cyc_ppu_oam() {
  hw_clock_sync();
  return ppu.oam;
}

bool cyc_debug_peek(uint16_t address, uint8_t *out) {
  if (address < 0x2000) {
    *out = hw.ram[address & 0x7FF];
    return true;
  }
  if (address >= 0x8000) {
    uint32_t slot = hw_cart.prg_off[(address - 0x8000) >> 12];
    if (slot & HW_SLOT_OPEN_BUS) return false;
    if (slot & HW_SLOT_WRAM) {
      *out = hw_cart.wram[(slot & 0x1FFFF) | (address & 0xFFF)];
      return true;
    }
    uint64_t at = (uint64_t)slot + (address & 0xFFF);
    if (!hw_cart.prg_rom || at >= hw_cart.prg_size) return false;
    *out = hw_cart.prg_rom[at];
    return true;
  }
  if (address >= 0x6000) {
    if (!has_work_ram()) return false;
    uint32_t size = std::min<uint32_t>(hw_cart.wram_size, sizeof hw_cart.wram);
    uint32_t at = is_disk_system() ? address - 0x6000u : ((address & 0x1FFFu) + hw_cart.wram_base) % size;
    if (at >= size) return false;
    *out = hw_cart.wram[at];
    return true;
  }
  return false;  // registers and the expansion area: reading them could have side effects
}

uint32_t cyc_prg_hash() {
  uint32_t h = 0x811C9DC5u;
  if (hw_cart.prg_rom)
    for (uint32_t i = 0; i < hw_cart.prg_size; i++) h = (h ^ hw_cart.prg_rom[i]) * 16777619u;
  return h;
}

// ---- State hashes and dumps

// Board RAM beside work RAM that the memory hash and dump include.
static size_t board_exram_size() { return board().exram; }

uint64_t cyc_mem_state_hash() {
  hw_clock_sync();
  size_t chr_len = 0, wram_len = 0;
  const uint8_t *chr = cyc_chr_ram(&chr_len);
  const uint8_t *wram = cyc_cart_ram(&wram_len);
  uint64_t h = cyc_mem_hash(hw.cycles, hw.ram, ppu.ciram, ciram_size(), ppu.oam, ppu.palette, chr, chr_len, wram,
                            wram_len, hw_frame_index);
  for (const HwEeprom &e : hw_cart.eeprom)
    for (uint32_t i = 0; i < e.ee_size && i < 256; i++) h = cyc_trace_mix(h, e.ee_data[i]);
  for (size_t i = 0; i < board_exram_size(); i++) h = cyc_trace_mix(h, hw_cart.exram[i]);
  if (is_disk_system()) h = fds_media_hash(h);
  return h;
}

void cyc_mem_state_dump(FILE *file) {
  hw_clock_sync();
  size_t chr_len = 0, wram_len = 0;
  const uint8_t *chr = cyc_chr_ram(&chr_len);
  const uint8_t *wram = cyc_cart_ram(&wram_len);
  if (!cyc_mem_dump(file, hw.cycles, hw.ram, ppu.ciram, ciram_size(), ppu.oam, ppu.palette, chr, chr_len, wram,
                    wram_len, hw_frame_index))
    return;
  size_t n = board_exram_size();
  for (size_t row = 0; row < n; row += 32) {
    fputs("exram", file);
    for (size_t i = row; i < row + 32; i++) fprintf(file, " %02X", hw_cart.exram[i]);
    fputc('\n', file);
  }
}

uint64_t cyc_hw_state_hash() {
  hw_clock_sync();
  uint64_t w = (uint64_t)ppu.scanline | (uint64_t)ppu.dot << 16;
  uint64_t b = hw.cpu_addr;
  b = b * 131 + hw.cpu_reading;
  b = b * 131 + hw.data_bus;
  b = b * 131 + hw.internal_bus;
  b = b * 131 + hw.data_driven;
  b = b * 131 + hw.irq_line;
  uint64_t h = cyc_trace_mix((uint64_t)hw.tick << 32 | (uint64_t)hw.align << 40 | w, b);
  if (hw_extra_timing.scanlines || hw_extra_timing.active)
    h = cyc_trace_mix(h, (uint64_t)hw_extra_timing.scanlines | (uint64_t)hw_extra_timing.line << 16 |
                             (uint64_t)hw_extra_timing.active << 32);
  if (hw_zapper.port) {
    h = cyc_trace_mix(h, hw_zapper.dot_clock);
    h = cyc_trace_mix(h, hw_zapper.light_until);
    h = cyc_trace_mix(h, (uint64_t)(uint16_t)hw_zapper.x | (uint64_t)(uint16_t)hw_zapper.y << 16 |
                             (uint64_t)hw_zapper.port << 32 | (uint64_t)hw_zapper.trigger << 40);
  }
  if (hw_region_timing.pal) h = cyc_trace_mix(h, (uint64_t)hw_region_timing.phase << 8 | 1);
  return apu_state_hash(ppu_state_hash(hw_cart_state_hash(h)));
}

void cyc_hw_state_dump(FILE *file) {
  hw_clock_sync();
  fprintf(file,
          "hw.tick %02X\nhw.align %02X\nhw.cycles %llu\nhw.cpu_addr %04X\nhw.cpu_reading %02X\nhw.data_bus %02X\n"
          "hw.internal_bus %02X\nhw.data_driven %02X\nhw.irq_line %02X\n",
          hw.tick, hw.align, (unsigned long long)hw.cycles, hw.cpu_addr, hw.cpu_reading, hw.data_bus,
          hw.internal_bus, hw.data_driven, hw.irq_line);
  if (hw_region_timing.pal) fprintf(file, "region.pal 1\nregion.phase %u\n", hw_region_timing.phase);
  hw_cart_state_dump(file);
  fprintf(file, "extra.scanlines %u\nextra.line %u\nextra.active %u\n", hw_extra_timing.scanlines,
          hw_extra_timing.line, hw_extra_timing.active);
  ppu_state_dump(file);
  apu_state_dump(file);
}
