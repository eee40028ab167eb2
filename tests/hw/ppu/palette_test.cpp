// NTSC palette generator: entries computed by hand from the signal model (levels, 12 samples, decoder
// matrix), the black and white corners, emphasis attenuation, and a rebuild giving the same table.
#include <gtest/gtest.h>
#include <cstring>
#include "hw/ppu/palette.h"

namespace {
struct Entry {
  uint32_t index;  // emphasis << 6 | palette value
  uint32_t argb;
};

// Worked out from the signal model independently of the generator.
const Entry ENTRIES[] = {
    {0x00, 0xFF666666}, {0x01, 0xFF0020B9}, {0x10, 0xFFAEAEAE}, {0x16, 0xFFC63500}, {0x21, 0xFF66A1FF},
    {0x2A, 0xFF36F633}, {0x3C, 0xFFACE9FF},
    // Black colours without emphasis, and the two whites.
    {0x0D, 0xFF000000}, {0x0E, 0xFF000000}, {0x0F, 0xFF000000}, {0x1D, 0xFF000000}, {0x20, 0xFFFFFFFF},
    {0x30, 0xFFFFFFFF},
    // Emphasis: red on colour 1, green+red on 0x16, all three on white gives a grey.
    {0x41, 0xFF00047B}, {0x96, 0xFF813300}, {0x1E0, 0xFFA7A7A7}, {0x1F0, 0xFFA7A7A7},
    // Emphasis on black attenuates the black level: a faint colour, or still black.
    {0x4F, 0xFF030000}, {0x11D, 0xFF000013}, {0xCF, 0xFF000000},
};

TEST(Palette, MatchesHandComputedEntries) {
  hw_palette_init();
  for (const Entry &e : ENTRIES)
    EXPECT_EQ(hw_palette_argb[e.index], e.argb) << "index 0x" << std::hex << e.index;
}

TEST(Palette, EveryEntryOpaqueAndEmphasisNeverBrightens) {
  hw_palette_init();
  for (uint32_t i = 0; i < 512; i++) EXPECT_EQ(hw_palette_argb[i] >> 24, 0xFFu) << i;
  // With all three emphasis bits every sample is attenuated: luminance cannot rise.
  const auto luma = [](uint32_t c) { return 77 * (c >> 16 & 255) + 150 * (c >> 8 & 255) + 29 * (c & 255); };
  for (uint32_t i = 0; i < 64; i++) EXPECT_LE(luma(hw_palette_argb[0x1C0 | i]), luma(hw_palette_argb[i])) << i;
}

TEST(Palette, RebuildIsIdentical) {
  hw_palette_init();
  uint32_t first[512];
  std::memcpy(first, hw_palette_argb, sizeof first);
  std::memset(hw_palette_argb, 0, sizeof hw_palette_argb);
  hw_palette_build();
  EXPECT_EQ(std::memcmp(first, hw_palette_argb, sizeof first), 0);
}
}  // namespace
