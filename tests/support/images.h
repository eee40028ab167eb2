// Crafted iNES / NES 2.0 images for tests: header fields from a small record, PRG and CHR filled
// with a pattern that names each bank, and a CRC forge to hit known-dump rows.
// Test-only helpers: they allocate freely and never touch the machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageSpec {
  uint32_t mapper = 0;
  uint8_t submapper = 0;
  bool nes2 = false;
  uint8_t prg_lo = 2, chr_lo = 1;  // header bytes 4 and 5
  uint8_t byte9 = 0;               // NES 2.0 size high nibbles (PRG low nibble, CHR high nibble)
  bool vertical = false, battery = false, trainer = false, four_screen = false;
  uint8_t byte8 = 0;               // iNES 1.0 PRG RAM units (NES 2.0: computed from mapper/submapper)
  uint8_t byte10 = 0, byte11 = 0, byte12 = 0;
  uint8_t console = 0;             // byte 7 bits 0-1
  int64_t prg_bytes = -1;          // payload sizes; -1 = what the header says
  int64_t chr_bytes = -1;
  int64_t extra_bytes = 0;         // appended after the ROMs (negative: cut from the end)
};

// PRG byte i is its 4 KB bank number (i >> 12); CHR byte i is 0x80 | its 1 KB bank number.
std::vector<uint8_t> make_image(const ImageSpec &spec);
// PRG and CHR sizes the header of spec declares (bytes), as the loader decodes them.
uint64_t spec_prg_size(const ImageSpec &spec);
uint64_t spec_chr_size(const ImageSpec &spec);
// Rewrites the last 4 bytes of [start, end) so that the CRC-32 of that range becomes target.
void forge_crc32(std::vector<uint8_t> &data, size_t start, size_t end, uint32_t target);
uint32_t image_crc32(const uint8_t *data, size_t size);
// A whole image of the given mapper/size with default header, loaded into the machine; false on refusal.
bool load_image(const ImageSpec &spec);
// Header records for board tests: iNES 1.0 (sizes in 16 KB / 8 KB units), and NES 2.0 with a
// submapper and the PRG RAM byte 10 (CHR size 0 gives 8 KB of CHR RAM).
ImageSpec ines_spec(uint32_t mapper, uint8_t prg16, uint8_t chr8, bool battery = false);
ImageSpec nes2_spec(uint32_t mapper, uint8_t submapper, uint8_t prg16, uint8_t chr8, uint8_t byte10 = 0);
// load_image, then the machine's power-on, so that writes and reads can go through the CPU bus.
bool load_and_power_on(const ImageSpec &spec);
