// Crafted iNES / NES 2.0 images for tests (see images.h): header bytes from ImageSpec, bank-naming
// fill, and the CRC-32 forge. Test-only; never linked into the program.
#include "images.h"

#include <array>

#include "hw/hw.h"

static uint32_t crc_table(uint32_t i) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table[i];
}

uint32_t image_crc32(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; i++) crc = crc_table((crc ^ data[i]) & 0xFF) ^ (crc >> 8);
  return ~crc;
}

void forge_crc32(std::vector<uint8_t> &data, size_t start, size_t end, uint32_t target) {
  // State after the untouched prefix, then walk the target state back over four unknown bytes.
  uint32_t state = ~image_crc32(data.data() + start, end - 4 - start);
  uint32_t crc = ~target;
  for (int step = 0; step < 4; step++) {
    uint32_t j = 0;
    while ((crc_table(j) >> 24) != (crc >> 24)) j++;
    crc = ((crc ^ crc_table(j)) << 8) | j;
  }
  uint32_t patch = crc ^ state;
  for (int k = 0; k < 4; k++) data[end - 4 + k] = (uint8_t)(patch >> (8 * k));
}

static uint64_t nes2_size(uint8_t low, uint8_t high, uint64_t unit) {
  if (high == 0xF) return (2ull * (low & 3) + 1) << (low >> 2);
  return ((uint64_t)high << 8 | low) * unit;
}

uint64_t spec_prg_size(const ImageSpec &s) {
  return s.nes2 ? nes2_size(s.prg_lo, s.byte9 & 0xF, 16384) : (uint64_t)s.prg_lo * 16384;
}

uint64_t spec_chr_size(const ImageSpec &s) {
  return s.nes2 ? nes2_size(s.chr_lo, s.byte9 >> 4, 8192) : (uint64_t)s.chr_lo * 8192;
}

std::vector<uint8_t> make_image(const ImageSpec &s) {
  uint64_t prg = s.prg_bytes >= 0 ? (uint64_t)s.prg_bytes : spec_prg_size(s);
  uint64_t chr = s.chr_bytes >= 0 ? (uint64_t)s.chr_bytes : spec_chr_size(s);
  const size_t trainer = s.trainer ? 512 : 0;
  const size_t total = 16 + trainer + (size_t)prg + (size_t)chr + (s.extra_bytes > 0 ? (size_t)s.extra_bytes : 0);
  std::vector<uint8_t> d(total, 0);
  d[0] = 'N'; d[1] = 'E'; d[2] = 'S'; d[3] = 0x1A;
  d[4] = s.prg_lo;
  d[5] = s.chr_lo;
  d[6] = (uint8_t)((s.vertical ? 1 : 0) | (s.battery ? 2 : 0) | (s.trainer ? 4 : 0) | (s.four_screen ? 8 : 0) |
                   ((s.mapper & 0x0F) << 4));
  d[7] = (uint8_t)((s.mapper & 0xF0) | (s.nes2 ? 0x08 : 0) | (s.console & 3));
  if (s.nes2) {
    d[8] = (uint8_t)(((s.mapper >> 8) & 0x0F) | (s.submapper << 4));
    d[9] = s.byte9;
    d[10] = s.byte10;
    d[11] = s.byte11;
    d[12] = s.byte12;
  } else {
    d[8] = s.byte8;
  }
  size_t at = 16;
  for (size_t i = 0; i < trainer; i++) d[at++] = 0xEE;
  for (uint64_t i = 0; i < prg; i++) d[at++] = (uint8_t)(i >> 12);
  for (uint64_t i = 0; i < chr; i++) d[at++] = (uint8_t)(0x80 | (i >> 10));
  while (at < total) d[at++] = 0x55;
  if (s.extra_bytes < 0) d.resize(d.size() - (size_t)(-s.extra_bytes));
  return d;
}

bool load_image(const ImageSpec &spec) {
  std::vector<uint8_t> d = make_image(spec);
  return cyc_load_ines(d.data(), d.size());
}

ImageSpec ines_spec(uint32_t mapper, uint8_t prg16, uint8_t chr8, bool battery) {
  ImageSpec s;
  s.mapper = mapper;
  s.prg_lo = prg16;
  s.chr_lo = chr8;
  s.battery = battery;
  return s;
}

ImageSpec nes2_spec(uint32_t mapper, uint8_t submapper, uint8_t prg16, uint8_t chr8, uint8_t byte10) {
  ImageSpec s = ines_spec(mapper, prg16, chr8);
  s.nes2 = true;
  s.submapper = submapper;
  s.byte10 = byte10;
  if (chr8 == 0) s.byte11 = 0x07;  // 64 << 7 = 8 KB
  return s;
}

bool load_and_power_on(const ImageSpec &spec) {
  if (!load_image(spec)) return false;
  cyc_power_on(0);
  return true;
}
