// Cartridge image loader: the one iNES / NES 2.0 header decoder (iNES 1.0 RAM defaults, the
// known-dumps corrections), the per-board validation and the PRG/CHR buffers of hw_cart.
// Never prints; a refused image leaves the loaded cartridge exactly as it was.
//
// Sections: sizes and iNES 1.0 defaults; the per-board image rules (board_accepts); validation and
// known dumps; header decoding; the iNES and disk-system loaders.
#include <cstdlib>
#include <cstring>

#include "base/crc32.h"
#include "hw/cart/known_dumps.h"
#include "hw/hw.h"

namespace {

constexpr uint32_t KB = 1024;
constexpr uint64_t MAX_ROM_SIZE = 64ull * KB * KB;

uint64_t pow2_at_least(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

uint32_t ram_shift(uint8_t s) { return s == 0 ? 0 : 64u << s; }

// NES 2.0 ROM size: plain count of units, or the exponent form when the high nibble is $F.
bool rom_size(uint8_t low, uint8_t high_nibble, uint32_t unit, uint64_t *out) {
  if (high_nibble == 0xF) {
    if (low >= 108) return false;
    uint64_t size = (2ull * (low & 3) + 1) << (low >> 2);
    if (size > MAX_ROM_SIZE) return false;
    *out = size;
    return true;
  }
  *out = ((uint64_t)high_nibble << 8 | low) * unit;
  return true;
}

void ines1_ram_defaults(NesCartImage &d, uint8_t byte8, uint8_t byte5) {
  const HwMapperRow &row = hw_board_row(d.mapper);
  uint32_t bytes = byte8 * 8 * KB;
  if (row.ram_fixed) {
    bytes = row.ram_fixed;
  } else if (byte8 == 0 && row.ram_unset) {
    const bool battery_ok = !(row.facts & BOARD_RAM_BATTERY) || d.battery;
    const bool chr_ok = !(row.facts & BOARD_RAM_CHR_ROM) || d.chr_size > 8 * KB;
    if (battery_ok && chr_ok) bytes = row.ram_unset;
  }
  // The battery keeps RAM that neither byte 8 nor the board sizes: the 8 KB at $6000 such
  // cartridges carry (a game that runs its code there, or keeps its save there, needs them).
  const bool battery_ram = bytes == 0 && byte8 == 0 && d.battery;
  if (battery_ram) bytes = 8 * KB;
  // Battery-backed when the battery flag is set, volatile otherwise.
  if (row.facts & BOARD_NVRAM_ONLY) {
    d.prg_ram = 0;
    d.prg_nvram = d.battery || (row.facts & BOARD_NVRAM_ALWAYS) ? bytes : 0;
  } else {
    d.prg_ram = d.battery ? 0 : bytes;
    d.prg_nvram = d.battery ? bytes : 0;
  }
  d.chr_ram = byte5 == 0 || (row.facts & BOARD_CHR_RAM_ALWAYS) ? (row.chr_ram ? row.chr_ram : 8 * KB) : 0;
  d.chr_nvram = 0;
  if (row.facts & BOARD_FOUR_SCREEN) d.four_screen = 1;
  // Except on a board that has no work RAM at all: its image rule refuses the image for the RAM
  // alone, so the battery then keeps nothing there.
  if (battery_ram) {
    NesCartImage bare = d;
    bare.prg_ram = bare.prg_nvram = 0;
    if (!row.image(d) && row.image(bare)) d.prg_ram = d.prg_nvram = 0;
  }
}

// The board's image rule (its row's): submappers, sizes, four-screen. Only boards with CHR RAM beside
// CHR ROM take both; every other board has one or the other.
bool board_accepts(const NesCartImage &d) {
  const HwMapperRow &row = hw_board_row(d.mapper);
  const uint64_t chr_ram = (uint64_t)d.chr_ram + d.chr_nvram;
  if (!(row.facts & BOARD_CHR_RAM_ALWAYS) && (d.chr_size == 0 ? chr_ram == 0 : chr_ram != 0)) return false;
  return row.image(d);
}

// Each refusal says which rule the image broke, for the caller's message.
bool refuse(CycInesCheck *why, int refusal) {
  why->refusal = refusal;
  return false;
}

bool validate(const NesCartImage &d, CycInesCheck *why) {
  why->mapper = d.mapper;
  why->submapper = d.submapper;
  const HwBoardFamily family = hw_board_row(d.mapper).family;
  if (family == BOARD_FDS) return refuse(why, CYC_INES_DISK_BOARD);  // disk images come through the disk loader
  if (family == BOARD_NONE) return refuse(why, CYC_INES_BOARD);
  if (d.console != 0) return refuse(why, CYC_INES_CONSOLE);
  if (d.nes2 && d.timing == 3) return refuse(why, CYC_INES_TIMING);
  if ((uint64_t)d.prg_ram + d.prg_nvram > 128 * KB) return refuse(why, CYC_INES_RAM);
  if ((uint64_t)d.chr_ram + d.chr_nvram > 1024 * KB) return refuse(why, CYC_INES_RAM);
  return board_accepts(d) || refuse(why, CYC_INES_VARIANT);
}

// Applies the first matching known-dumps row; returns whether one matched.
bool apply_known_dump(NesCartImage &d, const uint8_t *roms, uint8_t byte8) {
  const uint32_t crc = cyc_crc32(0, roms, (size_t)d.prg_size + d.chr_size);
  const uint16_t header_board = d.mapper;
  for (size_t i = 0; i < nes_known_dumps_count; i++) {
    const KnownDump &row = nes_known_dumps[i];
    if (row.crc != crc || (row.board != header_board && row.header_board != header_board)) continue;
    d.mapper = row.board;
    d.submapper = row.submapper;
    if (row.mirroring != 0) d.vertical = row.mirroring == 2;
    d.four_screen = row.four_screen;
    const bool keeps_own_ram = !d.nes2 && hw_board_row(header_board).family == BOARD_MMC1 && byte8 != 0;
    if (keeps_own_ram) {
      d.battery = d.prg_nvram != 0;
    } else if (row.has_ram == 1) {
      d.prg_ram = row.prg_ram;
      d.prg_nvram = row.prg_nvram;
      d.battery = row.prg_nvram != 0;
    }
    return true;
  }
  return false;
}

// The header, the iNES 1.0 defaults and the known-dumps corrections: everything but whether a
// board of ours takes the image. The one reading of a header that the loader and the runner share.
bool read_header(const uint8_t *data, size_t size, NesCartImage &d, CycInesCheck *why) {
  *why = CycInesCheck{};
  why->found = size;
  std::memset(&d, 0, sizeof d);
  if (!data || size < 16) return refuse(why, CYC_INES_NOT_INES);
  const uint32_t magic = data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24;
  if (magic != 0x1A53454Eu) return refuse(why, CYC_INES_NOT_INES);
  const uint8_t *h = data;
  d.nes2 = (h[7] & 0x0C) == 0x08;
  // An iNES 1.0 header with bytes 12-15 not all zero holds a ripper's text from byte 7 on
  // ("DiskDude!"): those bytes are no board number, console type or work-RAM count.
  const bool text_tail = !d.nes2 && (h[12] | h[13] | h[14] | h[15]) != 0;
  const uint8_t byte7 = text_tail ? 0 : h[7], byte8 = text_tail ? 0 : h[8];
  d.mapper = (uint16_t)((h[6] >> 4) | (byte7 & 0xF0));
  d.vertical = h[6] & 1;
  d.battery = (h[6] >> 1) & 1;
  d.trainer = (h[6] >> 2) & 1;
  d.four_screen = (h[6] >> 3) & 1;
  d.console = byte7 & 3;
  d.data_offset = d.trainer ? 528 : 16;
  // Both sizes fit 32 bits: the largest NES 2.0 size either form can give is under 64 MB.
  uint64_t prg = 0, chr = 0;
  if (d.nes2) {
    d.mapper |= (uint16_t)((h[8] & 0x0F) << 8);
    d.submapper = h[8] >> 4;
    if (!rom_size(h[4], h[9] & 0x0F, 16 * KB, &prg)) return refuse(why, CYC_INES_SIZE_FIELD);
    if (!rom_size(h[5], h[9] >> 4, 8 * KB, &chr)) return refuse(why, CYC_INES_SIZE_FIELD);
    d.prg_size = (uint32_t)prg;
    d.chr_size = (uint32_t)chr;
    d.prg_ram = ram_shift(h[10] & 0x0F);
    d.prg_nvram = ram_shift(h[10] >> 4);
    d.chr_ram = ram_shift(h[11] & 0x0F);
    d.chr_nvram = ram_shift(h[11] >> 4);
    d.timing = h[12] & 3;
  } else {
    prg = (uint64_t)h[4] * 16 * KB;
    chr = (uint64_t)h[5] * 8 * KB;
    d.prg_size = (uint32_t)prg;
    d.chr_size = (uint32_t)chr;
    ines1_ram_defaults(d, byte8, h[5]);
  }
  why->mapper = d.mapper;
  why->submapper = d.submapper;
  if (prg < 4 * KB) return refuse(why, CYC_INES_NO_PRG);
  why->expected = d.data_offset + prg + chr;
  if ((uint64_t)size < why->expected) return refuse(why, CYC_INES_CUT_OFF);

  const uint8_t *roms = data + d.data_offset;
  const uint32_t header_facts = hw_board_row(d.mapper).facts;
  const bool scan = !d.nes2 || ((header_facts & BOARD_DUMP_SCAN) && d.submapper == 0);
  if (scan && !apply_known_dump(d, roms, byte8)) {
    if (header_facts & BOARD_SUB_BY_BATTERY) d.submapper = d.battery ? 1 : 2;
    if (!d.nes2 && (header_facts & BOARD_FOUR_SCREEN_SUB3) && d.submapper == 0 && d.four_screen) {
      d.submapper = 3;
      d.four_screen = 0;
    }
  }
  // Boards whose work RAM is part of the chip have it even when a NES 2.0 header names none.
  const HwMapperRow &row = hw_board_row(d.mapper);
  if (d.nes2 && d.prg_ram == 0 && d.prg_nvram == 0 && row.ram_fixed && !(row.facts & BOARD_NVRAM_ONLY))
    d.prg_ram = row.ram_fixed;
  return true;
}

bool decode(const uint8_t *data, size_t size, NesCartImage &d, CycInesCheck *why) {
  return read_header(data, size, d, why) && validate(d, why);
}

}  // namespace

bool nes_cart_image(const uint8_t *data, size_t size, NesCartImage *out) {
  CycInesCheck why;
  return read_header(data, size, *out, &why);
}

bool cyc_ines_check(const uint8_t *data, size_t size, CycInesCheck *out) {
  NesCartImage d;
  CycInesCheck why;
  const bool ok = decode(data, size, d, &why);
  if (out) *out = why;
  return ok;
}

bool cyc_load_ines(const uint8_t *data, size_t size, NesCartImage *image, CycInesCheck *why_out) {
  NesCartImage d;
  CycInesCheck why;
  const bool takes = decode(data, size, d, &why);
  if (image) *image = d;
  if (why_out) *why_out = why;
  if (!takes) return false;
  hw_clock_sync();  // owed PPU work still belongs to the cartridge being replaced
  hw_cart_sync();   // and so do the owed sound steps, which mix its level

  const bool rom_plus_ram = (hw_board_row(d.mapper).facts & BOARD_CHR_RAM_ALWAYS) != 0;  // CHR RAM beside CHR ROM
  const uint64_t prg_buf = pow2_at_least(d.prg_size);
  uint64_t chr_size = d.chr_size ? d.chr_size : (uint64_t)d.chr_ram + d.chr_nvram;
  const uint64_t chr_pow2 = pow2_at_least(chr_size > 4 * KB ? chr_size : 4 * KB);
  const uint64_t chr_buf = chr_pow2 + (rom_plus_ram ? 8 * KB : 0);

  uint8_t *prg = static_cast<uint8_t *>(std::calloc(1, (size_t)prg_buf));
  uint8_t *chr = static_cast<uint8_t *>(std::calloc(1, (size_t)chr_buf));
  if (!prg || !chr) {
    std::free(prg);
    std::free(chr);
    return false;
  }
  const uint8_t *roms = data + d.data_offset;
  std::memcpy(prg, roms, d.prg_size);
  if (d.chr_size) std::memcpy(chr, roms + d.prg_size, d.chr_size);

  std::free(hw_cart.prg_rom);
  std::free(hw_cart.chr_mem);
  std::memset(&hw_cart, 0, sizeof hw_cart);
  HwCart &c = hw_cart;
  c.prg_rom = prg;
  c.prg_size = d.prg_size;
  c.prg_banks = (uint32_t)(prg_buf / 4096);
  c.chr_mem = chr;
  c.chr_size = (uint32_t)chr_size;
  c.chr_banks = (uint32_t)(chr_pow2 / 1024);
  c.chr_is_ram = d.chr_size == 0;
  c.chr_ram_base = rom_plus_ram ? (uint32_t)chr_pow2 : 0;
  c.chr_ram_size = c.chr_is_ram ? c.chr_size : (rom_plus_ram ? 8 * KB : 0);
  c.image_prg_size = d.prg_size;
  c.image_chr_size = d.chr_size;
  c.prg_ram_size = d.prg_ram;
  c.prg_nvram_size = d.prg_nvram;
  c.image_chr_ram_size = d.chr_ram;
  c.image_chr_nvram_size = d.chr_nvram;
  c.image_mapper = d.mapper;
  c.mapper = d.mapper;
  c.submapper = d.submapper;
  c.nes2 = d.nes2;
  c.four_screen = d.four_screen;
  c.vertical = d.vertical;
  c.battery = d.battery;
  c.trainer = d.trainer;
  c.timing = d.nes2 ? d.timing : 0;
  c.header_size = d.data_offset;
  c.wram_size = d.prg_ram + d.prg_nvram;
  c.mirroring = d.vertical ? 1 : 0;
  const HwMapperRow &row = hw_board_row(c.mapper);
  if (row.facts & BOARD_NVRAM_ERASED) std::memset(c.wram, 0xFF, 8 * KB);
  for (HwEeprom &e : c.eeprom) {
    std::memset(e.ee_data, 0xFF, sizeof e.ee_data);
    e.ee_scl = e.ee_sda = 1;
  }
  // The cartridge's EEPROM has the header's battery size; a pair's own one 256 bytes.
  if (row.facts & BOARD_EEPROM) {
    const bool pair = (row.facts & BOARD_EEPROM_PAIR) != 0;
    c.eeprom[pair ? 1 : 0].ee_size = (uint16_t)c.prg_nvram_size;
    if (pair) c.eeprom[0].ee_size = 256;
  }
  hw_prg_modified = 0;
  hw_cart_power_on();
  return true;
}

bool cyc_load_fds(const uint8_t *bios, size_t bios_size, const uint8_t *image, size_t image_size,
                  const CycFdsOptions *options) {
  if (!bios || bios_size != 8192) return false;
  hw_clock_sync();  // owed PPU work still belongs to the cartridge being replaced
  hw_cart_sync();   // and so do the owed sound steps, which mix its level
  uint8_t *prg = static_cast<uint8_t *>(std::malloc(8192));
  uint8_t *chr = static_cast<uint8_t *>(std::calloc(1, 8192));
  if (!prg || !chr) {
    std::free(prg);
    std::free(chr);
    return false;
  }
  std::memcpy(prg, bios, 8192);
  // The media loader replaces the sides only once every new side is built.
  if (!cyc_fds_load_media(image, image_size, options)) {
    std::free(prg);
    std::free(chr);
    return false;
  }
  HwCart &c = hw_cart;
  std::free(c.prg_rom);
  std::free(c.chr_mem);
  std::memset(static_cast<void *>(&c), 0, sizeof c);
  c.prg_rom = prg;
  c.prg_size = 8192;
  c.prg_banks = 2;
  c.chr_mem = chr;
  c.chr_size = 8192;
  c.chr_banks = 8;
  c.chr_is_ram = 1;
  c.chr_ram_size = 8192;
  c.image_prg_size = 8192;
  c.prg_ram_size = 32768;
  c.image_chr_ram_size = 8192;
  c.image_mapper = 20;
  c.mapper = 20;
  c.vertical = 1;
  c.mirroring = 1;
  c.wram_size = 32768;
  hw_prg_modified = 0;
  hw_cart_power_on();
  return true;
}
