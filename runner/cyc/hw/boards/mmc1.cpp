// MMC1 (mappers 1 and 155): the serial port, PRG/CHR/work-RAM banking and the A12-following
// PRG and RAM extension. State lives in hw_cart; the A12 watch must stay a few comparisons and
// re-banks only when the CHR register that drives the extensions actually changes.
#include "hw/boards/mmc.h"
#include "hw/hw.h"

static uint32_t mmc1_mask(uint32_t units) { return units ? units - 1 : 0; }

uint32_t mmc_prg_unit_offset(uint32_t unit) {
  uint32_t u = unit & mmc1_mask(hw_cart.prg_banks);
  uint32_t rom_units = hw_cart.prg_size / 4096u;
  if (rom_units && u >= rom_units) u %= rom_units;
  return u * 4096u;
}

// 16 KB PRG bank b into CPU half `half` (0 = $8000, 1 = $C000).
static void mmc1_prg16(int half, uint32_t b) {
  for (int k = 0; k < 4; k++) hw_cart.prg_off[half * 4 + k] = mmc_prg_unit_offset(b * 4 + k);
}

// 4 KB CHR bank b into pattern half `half` (0 = $0000, 1 = $1000).
static void mmc1_chr4(int half, uint32_t b) {
  uint32_t m = mmc1_mask(hw_cart.chr_banks);
  for (int k = 0; k < 4; k++) hw_cart.chr_off[half * 4 + k] = ((b * 4 + k) & m) * 1024u;
}

static bool mmc1_is_a() { return hw_cart.mapper == 155 || (hw_cart.mapper == 1 && hw_cart.submapper == 3); }

// What the CHR register d selects beyond CHR: the PRG bank offset (16 or 0, bit 4), the work-RAM
// bank (bits 0-1) and the work-RAM enable (bit 2).
static uint32_t mmc1_extension(uint8_t d, bool mmc1a) {
  const HwCart &c = hw_cart;
  const uint32_t h = (c.submapper != 5 && (d & 0x10) && c.prg_banks > 64) ? 16 : 0;
  const uint8_t e = !(c.prg & 0x10);
  uint32_t bank = 0;
  uint8_t enable = mmc1a ? 1 : e;
  if (c.chr_size <= 8192) {
    if (c.wram_size == 32768) {
      bank = (d >> 2) & 3;
    } else if (c.wram_size == 16384) {
      bank = (d >> 3) & 1;
    } else if (c.wram_size == 8192 && c.prg_banks <= 64) {
      uint8_t a16_clear = !(d & 0x10);
      enable = mmc1a ? a16_clear : (uint8_t)(a16_clear && e);
    }
  } else if (c.wram_size >= 16384) {
    bank = (d >> 4) & 1;
  }
  return h | bank | uint32_t(enable) << 2;
}

static void mmc1_apply() {
  HwCart &c = hw_cart;
  bool mmc1a = mmc1_is_a();
  // The CHR register whose upper bits drive the PRG and RAM extensions follows PPU A12 in 4 KB mode.
  uint8_t d = ((c.ctrl & 0x10) && c.a12) ? c.chr1 : c.chr0;
  // Without 4 KB mode, or when both registers select the same PRG and RAM extension, an A12 flip
  // re-banks nothing.
  c.ppu_watch_inert = !(c.ctrl & 0x10) || mmc1_extension(c.chr0, mmc1a) == mmc1_extension(c.chr1, mmc1a);

  if (c.submapper == 7) {
    c.mirroring = c.vertical ? 1 : 0;
  } else {
    static const uint8_t MMC1_MIRRORING[4] = {2, 3, 1, 0};
    c.mirroring = MMC1_MIRRORING[c.ctrl & 3];
  }

  const uint32_t ext = mmc1_extension(d, mmc1a);
  uint32_t h = ext & 16;
  uint32_t f = 0, g = 15;
  if (mmc1a && (c.prg & 0x10)) {
    f = c.prg & 8;
    g = f | 7;
  }
  uint32_t l = (c.prg & 15u) | h;
  if (c.submapper == 5) {
    mmc1_prg16(0, 0);
    mmc1_prg16(1, 1);
  } else if (!(c.ctrl & 0x08)) {
    mmc1_prg16(0, (l >> 1) * 2);
    mmc1_prg16(1, (l >> 1) * 2 + 1);
  } else if (!(c.ctrl & 0x04)) {
    mmc1_prg16(0, f | h);
    mmc1_prg16(1, l);
  } else {
    mmc1_prg16(0, l);
    mmc1_prg16(1, g | h);
  }

  if (c.ctrl & 0x10) {
    mmc1_chr4(0, c.chr0);
    mmc1_chr4(1, c.chr1);
  } else {
    mmc1_chr4(0, (c.chr0 >> 1) * 2u);
    mmc1_chr4(1, (c.chr0 >> 1) * 2u + 1);
  }

  const uint32_t bank = ext & 3;
  const uint8_t enable = (ext >> 2) & 1;
  c.wram_base = bank * 8192u;
  c.wram_readable = enable;
  c.wram_writable = enable;
}

void mmc1_power_on() {
  HwCart &c = hw_cart;
  c.ctrl = 0x0C;
  c.shift = c.shift_count = c.chr0 = c.chr1 = c.prg = 0;
  c.write_stamp = 0;
  mmc1_apply();
}

void mmc1_cpu_write(uint16_t address, uint8_t value) {
  if (address < 0x8000) return;
  HwCart &c = hw_cart;
  // The serial port ignores a write on the cycle right after the one it took (the second write
  // of a read-modify-write instruction).
  if (hw.cycles == c.write_stamp + 1) return;
  c.write_stamp = hw.cycles;
  if (value & 0x80) {
    c.ctrl |= 0x0C;
    c.shift = 0;
    c.shift_count = 0;
    mmc1_apply();
    return;
  }
  c.shift = (uint8_t)((c.shift >> 1) | ((value & 1) << 4));
  c.shift_count++;
  if (c.shift_count <= 4) return;
  uint8_t v = c.shift;
  c.shift = 0;
  c.shift_count = 0;
  switch ((address >> 13) & 3) {
    case 0: c.ctrl = v; break;
    case 1: c.chr0 = v; break;
    case 2: c.chr1 = v; break;
    default: c.prg = v; break;
  }
  mmc1_apply();
}

void mmc1_ppu_addr_watched(uint16_t address) {
  uint8_t a = (address >> 12) & 1;
  if (a == hw_cart.a12) return;
  hw_cart.a12 = a;
  // Only bits 2-4 of the selected CHR register reach PRG and RAM; when both registers agree there
  // (or 8 KB CHR mode ignores A12) the flip changes nothing.
  if ((hw_cart.ctrl & 0x10) && ((hw_cart.chr0 ^ hw_cart.chr1) & 0x1C)) mmc1_apply();
}

// ---- Image rule and PRG identity

bool mmc1_image(const NesCartImage &d) {
  constexpr uint64_t KB = 1024;
  const uint32_t sub = d.submapper;
  const uint64_t prg = d.prg_size, chr = (uint64_t)d.chr_size + d.chr_ram + d.chr_nvram;
  const uint64_t prg_ram = (uint64_t)d.prg_ram + d.prg_nvram;
  if (d.four_screen || prg > 512 * KB || chr > 128 * KB || prg_ram > 32 * KB) return false;
  if (prg > 256 * KB && chr > 8 * KB) return false;
  if (d.nes2 && prg_ram > 8 * KB && chr > 8 * KB)
    return prg_ram == 16 * KB && chr <= 64 * KB && (sub == 0 || sub == 3 || sub == 7 || (sub == 5 && prg == 32 * KB));
  switch (sub) {
    case 0: case 3: case 7: return true;
    case 1: return prg == 512 * KB && chr == 8 * KB && prg_ram == 8 * KB;
    case 2: return prg <= 256 * KB && chr == 8 * KB && prg_ram == 16 * KB;
    case 4: return chr == 8 * KB && prg_ram == 32 * KB;
    case 5: return prg == 32 * KB;
    default: return false;
  }
}

// The 256 KB half comes from the CHR registers: stable while both agree or CHR is one 8 KB bank.
uint8_t mmc1_prg_stable() {
  const HwCart &c = hw_cart;
  if (!(c.ctrl & 0x10)) return 1;
  return ((c.chr0 ^ c.chr1) & 0x10) == 0;
}

bool mmc1_ppu_rebanks_prg() { return (hw_cart.ctrl & 0x10) && ((hw_cart.chr0 ^ hw_cart.chr1) & 0x1C); }
