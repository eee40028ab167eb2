// Compositor queries: the per-line scroll and table reads, the clipping and priority rules of the
// tile and sprite drawing, and whole frames of public test ROMs rebuilt from the queries alone,
// which must equal what the PPU drew (skipped when the test-ROM folder is absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "harness.h"
#include "hw/hw.h"
#include "images.h"
#include "runtime/compositor.h"
#include "runtime/cyc.h"
#include "testroms.h"

namespace {

void set_line(int line, uint16_t v, uint8_t fine_x, uint8_t control, uint8_t mask) {
  uint8_t *r = hw_frame_lines + line * 6;
  r[0] = uint8_t(v);
  r[1] = uint8_t(v >> 8);
  r[2] = fine_x;
  r[3] = control;
  r[4] = mask;
  r[5] = 0;
}

void set_all_lines(uint16_t v, uint8_t fine_x, uint8_t control, uint8_t mask) {
  for (int l = 0; l < 240; l++) set_line(l, v, fine_x, control, mask);
}

// ---- Queries and drawing on a crafted NROM machine

// Tile 1 of either table: each row's left half colour 1, right half colour 2. Tile 2, an 8x16 pair
// with tile 3: rows 0-7 colour 3 in column 0 only, rows 8-15 colour 1 in column 7 only.
class Compositor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load_and_power_on(ines_spec(0, 1, 1)));
    std::memset(hw_cart.chr_mem, 0, hw_cart.chr_size);
    for (uint16_t table : {0x0000, 0x1000})
      for (int r = 0; r < 8; r++) {
        hw_cart.chr_mem[table + 16 + r] = 0xF0;
        hw_cart.chr_mem[table + 24 + r] = 0x0F;
        hw_cart.chr_mem[table + 32 + r] = 0x80;
        hw_cart.chr_mem[table + 40 + r] = 0x80;
        hw_cart.chr_mem[table + 48 + r] = 0x01;
      }
    const uint8_t palette[32] = {0x0F, 0x01, 0x02, 0x03, 0x0F, 0x05, 0x06, 0x07, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0x0F, 0x11, 0x12, 0x13, 0x0F, 0x15, 0x16, 0x17};
    std::memcpy(ppu.palette, palette, sizeof palette);
    std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
    set_all_lines(0, 0, 0, 0x1E);
    canvas.assign(size_t(W) * H, 0);
  }
  static constexpr int W = 64, H = 240;
  std::vector<uint32_t> canvas;
  uint32_t at(int x, int y) const { return canvas[size_t(y) * W + x]; }
  void sprite(int index, uint8_t y, uint8_t tile, uint8_t attr, uint8_t x) {
    uint8_t *e = ppu.oam + index * 4;
    e[0] = y, e[1] = tile, e[2] = attr, e[3] = x;
  }
};

TEST_F(Compositor, LineStateFromTheRecord) {
  const struct {
    const char *name;
    uint16_t v;
    uint8_t fine_x, control;
    int scroll_x, scroll_y;
  } cases[] = {
      {"two tiles ahead of tile 0", 0x0002, 3, 0x00, 3, 0},
      {"wraps back into the left nametable", 0x0001, 7, 0x00, 511, 0},
      {"right nametable", 0x0400, 0, 0x00, 240, 0},
      {"fine and coarse y, lower nametable", 0x5000 | 3 << 5 | 0x800, 0, 0x00, 496, 269},
      {"attribute rows count on", 31 << 5 | 2, 0, 0x00, 0, 248},
  };
  for (const auto &c : cases) {
    set_line(17, c.v, c.fine_x, c.control, 0x1E);
    EXPECT_EQ(cyc_render_line_scroll_x(17), c.scroll_x) << c.name;
    EXPECT_EQ(cyc_render_line_scroll_y(17), c.scroll_y) << c.name;
  }
  set_line(0, 0, 0, 0x08, 0x06);
  set_line(239, 0, 0, 0x30, 0xE1);
  EXPECT_EQ(cyc_render_line_sprite_table(-9), 0x1000) << "lines below 0 read line 0";
  EXPECT_EQ(cyc_render_line_bg_table(-9), 0);
  EXPECT_EQ(cyc_render_line_sprite16(-9), 0);
  EXPECT_EQ(cyc_render_line_mask(-9), 0x06);
  EXPECT_EQ(cyc_render_line_sprite_table(500), 0) << "lines above 239 read line 239";
  EXPECT_EQ(cyc_render_line_bg_table(500), 0x1000);
  EXPECT_EQ(cyc_render_line_sprite16(500), 1);
  EXPECT_EQ(cyc_render_line_mask(500), 0xE1);
}

TEST_F(Compositor, MemoryReadsFollowTheBoard) {
  for (int i = 0; i < 4096; i++) ppu.ciram[i] = uint8_t(i >> 10 | 0x10);  // byte names its page
  const struct {
    const char *name;
    uint8_t mirroring, four_screen;
    uint16_t address;
    uint8_t page;
  } cases[] = {
      {"horizontal, lower half", 0, 0, 0x2800, 1}, {"horizontal, upper right", 0, 0, 0x2400, 0},
      {"vertical, right", 1, 0, 0x2400, 1},        {"vertical, lower left", 1, 0, 0x2BFF, 0},
      {"one-screen lower", 2, 0, 0x2C00, 0},       {"one-screen upper", 3, 0, 0x2000, 1},
      {"four-screen", 1, 1, 0x2C05, 3},            {"mirror of $2000 at $3000", 1, 0, 0x3400, 1},
  };
  for (const auto &c : cases) {
    hw_cart.mirroring = c.mirroring;
    hw_cart.four_screen = c.four_screen;
    EXPECT_EQ(cyc_render_nametable(c.address), 0x10 | c.page) << c.name;
  }
  hw_cart.four_screen = 0;

  EXPECT_EQ(cyc_render_chr(0x1010), 0xF0);
  EXPECT_EQ(cyc_render_chr(0x3010), 0xF0) << "pattern addresses repeat every 8 KB";
  const uint32_t slot = hw_cart.chr_off[1];
  hw_cart.chr_off[1] = hw_cart.chr_size;  // a slot past the end of CHR ROM
  EXPECT_EQ(cyc_render_chr(0x0400), 0) << "past the end of CHR ROM reads 0";
  hw_cart.chr_is_ram = 1;
  EXPECT_EQ(cyc_render_chr(0x0410), 0xF0) << "CHR RAM wraps to its size";
  hw_cart.chr_is_ram = 0;
  hw_cart.chr_off[1] = slot;
  const uint32_t size = hw_cart.chr_size;
  hw_cart.chr_size = 0;
  EXPECT_EQ(cyc_render_chr(0x0010), 0) << "no CHR reads 0";
  hw_cart.chr_size = size;

  EXPECT_EQ(cyc_render_palette(0x21), 0x01) << "the index is taken modulo 32";
  EXPECT_EQ(cyc_render_palette(0x10), cyc_render_palette(0x00)) << "sprite backdrop entries mirror";
  set_line(239, 0, 0, 0, 0x1E | 0x40);  // green emphasis on the last line
  EXPECT_EQ(cyc_render_color(0x11), hw_palette_argb[0x11 | 2 * 64]);
  EXPECT_EQ(cyc_render_oam(), ppu.oam);
}

TEST_F(Compositor, TileClipsFlipsAndKeepsBehindPixels) {
  std::vector<uint8_t> written(size_t(W) * H, 0), behind(size_t(W) * H, 0);
  const uint32_t c1 = cyc_render_color(1 + 4 * 5), c2 = cyc_render_color(2 + 4 * 5);
  ASSERT_NE(c1, c2);
  cyc_render_tile(canvas.data(), W, H, -4, 0, 0x0010, 5, 0, nullptr, written.data());
  for (int x = 0; x < 8; x++) EXPECT_EQ(at(x, 0), x < 4 ? c2 : 0u) << "x " << x << ": only the right half lands";
  EXPECT_EQ(written[0], 1);
  EXPECT_EQ(written[4], 0);

  cyc_render_tile(canvas.data(), W, H, 8, 0, 0x0010, 5, CYC_TILE_FLIP_H, nullptr, nullptr);
  EXPECT_EQ(at(8, 0), c2) << "a flipped row starts with its right half";
  EXPECT_EQ(at(15, 0), c1);

  cyc_render_tile(canvas.data(), W, H, 16, 0, 0x0020, 0, CYC_TILE_FLIP_V, nullptr, nullptr);
  EXPECT_EQ(at(16, 0), cyc_render_color(3)) << "vertical flip reads the rows bottom up";
  cyc_render_tile(canvas.data(), W, H, 16, 236, 0x0020, 0, 0, nullptr, nullptr);
  EXPECT_EQ(at(16, 239), cyc_render_color(3)) << "rows below the canvas are dropped, the rest drawn";

  behind[size_t(10) * W + 24] = 1;
  cyc_render_tile(canvas.data(), W, H, 24, 10, 0x0010, 0, CYC_TILE_BEHIND, behind.data(), nullptr);
  EXPECT_EQ(at(24, 10), 0u) << "behind a marked pixel";
  EXPECT_EQ(at(25, 10), cyc_render_color(1));
  cyc_render_tile(canvas.data(), W, H, 32, 10, 0x0010, 0, 0, behind.data(), nullptr);
  EXPECT_EQ(at(32, 10), cyc_render_color(1)) << "the map matters only with the behind flag";
}

TEST_F(Compositor, SpritesFollowOamAndTheLineMasks) {
  const uint32_t c1 = cyc_render_color(0x11), c2 = cyc_render_color(0x12);
  sprite(0, 0xEF, 1, 0, 40);  // never drawn
  sprite(1, 0, 1, 0, 40);     // drawn from line 1
  cyc_render_sprites(canvas.data(), W, H, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(at(40, 0), 0u);
  EXPECT_EQ(at(40, 1), c1);
  EXPECT_EQ(at(47, 8), c2);
  EXPECT_EQ(at(40, 9), 0u);
  for (int y = 0xF0; y < 240; y++) EXPECT_EQ(at(44, y), 0u) << "y 0xEF stays hidden";

  // Left 8 pixels hidden: only the columns from native x 8 on, wherever the origin puts them.
  std::fill(canvas.begin(), canvas.end(), 0u);
  std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
  set_all_lines(0, 0, 0, 0x1A);
  sprite(0, 20, 1, 0, 4);
  cyc_render_sprites(canvas.data(), W, H, 16, nullptr, nullptr, nullptr);
  for (int j = 0; j < 8; j++) EXPECT_EQ(at(20 + j, 21), j < 4 ? 0u : c2) << "column " << j;

  // Sprites off on the top line: the sprite is skipped.
  std::fill(canvas.begin(), canvas.end(), 0u);
  set_line(21, 0, 0, 0, 0x0E);
  cyc_render_sprites(canvas.data(), W, H, 16, nullptr, nullptr, nullptr);
  EXPECT_EQ(at(28, 22), 0u);
}

TEST_F(Compositor, SpritePriorityTallSpritesAndFilter) {
  std::vector<uint8_t> behind(size_t(W) * H, 0);
  behind[size_t(51) * W + 10] = 1;
  sprite(0, 50, 1, 0x20 | 1, 10);  // behind, palette 5: hidden at the marked pixel only
  sprite(1, 50, 1, 0, 10);         // under entry 0 where entry 0 draws
  cyc_render_sprites(canvas.data(), W, H, 0, behind.data(), nullptr, nullptr);
  EXPECT_EQ(at(10, 51), cyc_render_color(0x11)) << "entry 1 shows where entry 0 is behind";
  EXPECT_EQ(at(11, 51), cyc_render_color(0x15)) << "entry 0 ends on top";

  // 8x16: tile 2 is the pair 2/3 in table 0; the lower half comes from tile 3, vertical flip swaps.
  std::fill(canvas.begin(), canvas.end(), 0u);
  std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
  set_all_lines(0, 0, 0x28, 0x1E);  // 8x16 (the 8x8 table bit must not matter)
  sprite(0, 99, 2, 0, 8);
  sprite(1, 99, 2, 0x80, 24);
  cyc_render_sprites(canvas.data(), W, H, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(at(8, 100), cyc_render_color(0x13));
  EXPECT_EQ(at(15, 115), cyc_render_color(0x11));
  EXPECT_EQ(at(15, 100 + 16), 0u) << "sixteen rows only";
  EXPECT_EQ(at(31, 100), cyc_render_color(0x11)) << "flipped: tile 3's rows first";
  EXPECT_EQ(at(24, 115), cyc_render_color(0x13));

  // The filter sees every visible entry with its top line, may skip it or move it.
  std::fill(canvas.begin(), canvas.end(), 0u);
  struct Seen {
    int calls = 0, top = -1;
  } seen;
  auto filter = [](int index, const uint8_t *entry, int top, int *x, void *user) -> int {
    Seen *s = static_cast<Seen *>(user);
    s->calls++;
    if (index == 1) return 0;
    EXPECT_EQ(entry[1], 2);
    s->top = top;
    *x += 30;
    return 1;
  };
  cyc_render_sprites(canvas.data(), W, H, 0, nullptr, filter, &seen);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.top, 100);
  EXPECT_EQ(at(8, 100), 0u);
  EXPECT_EQ(at(38, 100), cyc_render_color(0x13)) << "moved by the filter";
  EXPECT_EQ(at(55, 100), 0u) << "entry 1 skipped";
}

// The whole frame rebuilt from the queries: backdrop, each line's background from its own scroll and
// tables (clipped in the left 8 pixels as the line's mask says), then the sprites over it.
struct Rebuilt {
  std::vector<uint32_t> argb;
  std::vector<uint8_t> bg;  // 1 where the background is opaque
  int sprite_pixels = 0;    // pixels the sprite pass changed
};

Rebuilt rebuild_frame() {
  Rebuilt out;
  const uint32_t backdrop = cyc_render_color(0);
  out.argb.assign(256 * 240, backdrop);
  out.bg.assign(256 * 240, 0);
  for (int line = 0; line < 240; line++) {
    const uint8_t mask = cyc_render_line_mask(line);
    if (!(mask & 0x08)) continue;
    const int sx = cyc_render_line_scroll_x(line), sy = cyc_render_line_scroll_y(line);
    const int nty = sy >= 240 ? 1 : 0, ry = sy - 240 * nty, cy = ry >> 3, fy = ry & 7;
    uint32_t row[256];
    uint8_t written[256] = {};
    for (int t = 0; t <= 32; t++) {
      const int wx = ((sx & ~7) + t * 8) & 511, ntx = wx >> 8, cx = (wx & 255) >> 3;
      const uint16_t base = uint16_t(0x2000 | nty << 11 | ntx << 10);
      const uint8_t tile = cyc_render_nametable(uint16_t(base | cy << 5 | cx));
      const uint8_t attr = cyc_render_nametable(uint16_t(base | 0x3C0 | (cy >> 2) << 3 | cx >> 2));
      const int palette = (attr >> (((cy & 2) << 1) | (cx & 2))) & 3;
      cyc_render_tile(row, 256, 1, t * 8 - (sx & 7), -fy, uint16_t(cyc_render_line_bg_table(line) + tile * 16),
                      palette, 0, nullptr, written);
    }
    for (int x = (mask & 0x02) ? 0 : 8; x < 256; x++) {
      if (!written[x]) continue;
      out.argb[line * 256 + x] = row[x];
      out.bg[line * 256 + x] = 1;
    }
  }
  cyc_render_sprites(out.argb.data(), 256, 240, 0, out.bg.data(), nullptr, nullptr);
  // Counted on a blank canvas: no colour of the palette is 0, and a sprite may match what is under it.
  std::vector<uint32_t> blank(256 * 240, 0);
  cyc_render_sprites(blank.data(), 256, 240, 0, nullptr, nullptr, nullptr);
  for (uint32_t p : blank) out.sprite_pixels += p != 0;
  return out;
}

// Pixels the drawing calls do not claim to rebuild: lines with rendering off (the PPU shows the
// backdrop or the palette entry at v), lines with more than eight sprites in range (the PPU drops the
// rest; the calls draw all), and pixels where a behind sprite overlaps another sprite (on the PPU the
// lower entry's priority decides for both; the calls decide per sprite).
std::vector<uint8_t> pixels_compared() {
  std::vector<uint8_t> ok(256 * 240, 1), cover(256 * 240, 0), behind(256 * 240, 0);
  int in_range[240] = {};
  for (int k = 0; k < 64; k++) {
    const uint8_t *e = cyc_render_oam() + k * 4;
    if (e[0] >= 0xEF) continue;
    const int top = e[0] + 1, tall = cyc_render_line_sprite16(top) ? 16 : 8;
    for (int l = top; l < top + tall && l < 240; l++) {
      in_range[l]++;
      for (int x = e[3]; x < e[3] + 8 && x < 256; x++) {
        cover[l * 256 + x]++;
        if (e[2] & 0x20) behind[l * 256 + x] = 1;
      }
    }
  }
  for (int i = 0; i < 256 * 240; i++) {
    const int l = i / 256;
    if (!(cyc_render_line_mask(l) & 0x18) || in_range[l] > 8 || (behind[i] && cover[i] > 1)) ok[i] = 0;
  }
  return ok;
}

// Pixels where the rebuilt frame differs from the PPU's, and the first of them described.
int frame_differences(const Rebuilt &r, std::string *first) {
  const std::vector<uint8_t> compared = pixels_compared();
  int n = 0;
  for (int i = 0; i < 256 * 240; i++) {
    if (!compared[i]) continue;
    const uint32_t drawn = hw_palette_argb[hw_frame_index[i] & 0x1FF];
    if (drawn == r.argb[i] && hw_frame_bg[i] == r.bg[i]) continue;
    if (!n++ && first)
      *first = "line " + std::to_string(i / 256) + " x " + std::to_string(i % 256) + ": PPU " +
               std::to_string(hw_frame_index[i]) + " bg " + std::to_string(hw_frame_bg[i]) + ", rebuilt bg " +
               std::to_string(r.bg[i]);
  }
  return n;
}

// ---- Whole frames of public test ROMs

struct RomFrames {
  const char *name, *path;
  int frames;       // frames run; every frame from `from` on is compared
  int from;
  bool sprites;     // the ROM shows sprites, so the sprite pass must draw something
};

void PrintTo(const RomFrames &c, std::ostream *os) { *os << c.path; }

class CompositorRom : public ::testing::TestWithParam<RomFrames> {};

TEST_P(CompositorRom, RebuiltFramesEqualThePpuPicture) {
  SKIP_WITHOUT_TESTROMS();
  const RomFrames &c = GetParam();
  std::string why;
  ASSERT_TRUE(harness_load_file(testrom_path(c.path), true, &why)) << why;
  cyc_power_on(0);
  cyc_run_power_on();
  int compared = 0, with_bg = 0, with_sprites = 0, bad = 0;
  std::string first_bad;
  for (int f = 0; f < c.frames; f++) {
    cyc_run_frame();
    if (f < c.from) continue;
    const Rebuilt r = rebuild_frame();
    std::string first;
    const int diff = frame_differences(r, &first);
    if (diff && !bad++) first_bad = "frame " + std::to_string(f) + ", " + std::to_string(diff) + " pixels, " + first;
    compared++;
    int opaque = 0;
    for (uint8_t b : r.bg) opaque += b;
    with_bg += opaque > 0;
    with_sprites += r.sprite_pixels > 0;
  }
  EXPECT_EQ(bad, 0) << bad << " of " << compared << " frames differ; first: " << first_bad;
  EXPECT_GT(with_bg, 0) << "no compared frame showed any background";
  if (c.sprites) {
    EXPECT_GT(with_sprites, 0) << "no compared frame showed a sprite";
  }
}

// Chosen for what they show: plain NROM text (nestest, AccuracyCoin), sprite flips, 8x16 sprites and
// the left-edge clip (sprite hit tests), CHR banks through the board's slots (VRC2 m22, MMC3, CNROM
// with many 8x16 sprites). No MMC5 frame: the queries read CHR through the one register set the board
// shows after the frame, while its PPU fetched the background from the other set (8x16 sprites), so a
// rebuilt MMC5 frame differs from the picture by design.
const RomFrames ROM_FRAMES[] = {
    {"nestest", "nes-test-roms/other/nestest.nes", 60, 10, false},
    {"AccuracyCoin", "AccuracyCoin/AccuracyCoin.nes", 120, 10, false},
    {"sprite_flip", "nes-test-roms/sprite_hit_tests_2005.10.05/04.flip.nes", 200, 1, true},
    {"sprite_8x16", "nes-test-roms/sprite_hit_tests_2005.10.05/08.double_height.nes", 200, 1, true},
    {"sprite_left_clip", "nes-test-roms/sprite_hit_tests_2005.10.05/05.left_clip.nes", 200, 1, true},
    {"vrc2_chr_banks", "nes-test-roms/m22chrbankingtest/0-127.nes", 200, 1, false},
    {"mmc3_text", "nes-test-roms/mmc3_test_2/rom_singles/1-clocking.nes", 200, 1, false},
    {"cnrom_sprites", "nes-test-roms/ppu_read_buffer/test_ppu_read_buffer.nes", 300, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Roms, CompositorRom, ::testing::ValuesIn(ROM_FRAMES), NameOfCase());

}  // namespace
