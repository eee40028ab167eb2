// The small NROM-128 test cartridge that the hand-written generated program was "translated" from.
// Test-only: the program bytes here and the chunks in gen_test_program.cpp must agree byte for byte.
//
// Reset $C000: sets up, copies INC $13 / RTS to $0300, waits two vblanks, turns NMI on, then loops:
//   $C02C main: INC $11, LDA $11, CLC, ADC #3, STA $0200, JSR $C800, JSR $0300 (RAM code),
//               LDX #5, DEX/BNE loop, JMP main
//   $C400 NMI:  PHA, INC $10, LDA $10, AND #3, BNE +3, JSR $8810 (the $C810 routine through the
//               $8000 mirror, a slot it was not translated for), PLA, RTI
//   $C800 sub:  LDA $0200, STA $12, RTS          $C810: INC $14, RTS
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

constexpr uint32_t TEST_CART_PRG_SIZE = 16384;

struct TestCartBlock {
  uint16_t address;
  const uint8_t *bytes;
  uint32_t length;
};

inline const uint8_t TEST_CART_RESET[] = {
    0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x00, 0x8D, 0x00, 0x20, 0x85, 0x10, 0x85, 0x11,  // C000
    0xA9, 0xE6, 0x8D, 0x00, 0x03, 0xA9, 0x13, 0x8D, 0x01, 0x03, 0xA9, 0x60, 0x8D, 0x02,  // C00E
    0x03, 0xAD, 0x02, 0x20, 0x10, 0xFB, 0xAD, 0x02, 0x20, 0x10, 0xFB, 0xA9, 0x80, 0x8D,  // C01C
    0x00, 0x20,                                                                          // C02A
    0xE6, 0x11, 0xA5, 0x11, 0x18, 0x69, 0x03, 0x8D, 0x00, 0x02, 0x20, 0x00, 0xC8,        // C02C main
    0x20, 0x00, 0x03, 0xA2, 0x05, 0xCA, 0xD0, 0xFD, 0x4C, 0x2C, 0xC0,                    // C039
};
inline const uint8_t TEST_CART_NMI[] = {
    0x48, 0xE6, 0x10, 0xA5, 0x10, 0x29, 0x03, 0xD0, 0x03, 0x20, 0x10, 0x88, 0x68, 0x40,  // C400
};
inline const uint8_t TEST_CART_SUB[] = {
    0xAD, 0x00, 0x02, 0x85, 0x12, 0x60,  // C800
};
inline const uint8_t TEST_CART_MIRRORED[] = {
    0xE6, 0x14, 0x60,  // C810
};
inline const uint8_t TEST_CART_VECTORS[] = {0x00, 0xC4, 0x00, 0xC0, 0x00, 0xC0};  // FFFA

inline const TestCartBlock TEST_CART_BLOCKS[] = {
    {0xC000, TEST_CART_RESET, sizeof TEST_CART_RESET},
    {0xC400, TEST_CART_NMI, sizeof TEST_CART_NMI},
    {0xC800, TEST_CART_SUB, sizeof TEST_CART_SUB},
    {0xC810, TEST_CART_MIRRORED, sizeof TEST_CART_MIRRORED},
    {0xFFFA, TEST_CART_VECTORS, sizeof TEST_CART_VECTORS},
};

// The 16 KB PRG ROM (mapped at $8000 and mirrored at $C000).
inline std::string test_cart_prg() {
  std::string prg(TEST_CART_PRG_SIZE, '\0');
  for (const TestCartBlock &b : TEST_CART_BLOCKS)
    std::memcpy(&prg[b.address & 0x3FFF], b.bytes, b.length);
  return prg;
}

// The whole iNES file: NROM, one 16 KB PRG bank, 8 KB CHR RAM, vertical mirroring.
inline std::string test_cart_image(const std::string &prg = test_cart_prg()) {
  std::string image("NES\x1A", 4);
  image += static_cast<char>(prg.size() / 16384);
  image += '\0';  // CHR RAM
  image += '\x01';
  image.append(9, '\0');
  return image + prg;
}

// A 16 KB program that starts at $C000, as an NES 2.0 file with 8 KB of PRG RAM and 8 KB of CHR RAM.
inline std::string test_cart_ram_image(std::string prg) {
  prg[0x3FFC] = 0x00;
  prg[0x3FFD] = static_cast<char>(0xC0);
  std::string image = test_cart_image(prg);
  image[7] = 0x08;   // NES 2.0
  image[10] = 0x07;  // 8 KB PRG RAM
  image[11] = 0x07;  // 8 KB CHR RAM
  return image;
}

// The same program with 8 KB of CHR ROM in place of CHR RAM.
inline std::string test_cart_chr_rom_image() {
  std::string image = test_cart_image();
  image[5] = 1;
  return image + std::string(8192, '\x55');
}
