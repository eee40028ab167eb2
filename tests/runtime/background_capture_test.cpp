// Background-layer capture: with sprites drawn over a background, the captured layer equals the
// picture the PPU draws with sprites off, the picture and machine stay as without capture, and the
// layer travels as the "cyc.background" save-state section with its checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "native/run_support.h"

namespace {

constexpr size_t PIXELS = 256 * 240;
constexpr size_t PAYLOAD = 122888;

// The test cartridge with a tiled background in four palettes and eight sprites over it, some
// behind the background; mask is the $2001 value.
void scene(uint8_t mask) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (int f = 0; f < 4; f++) cyc_run_frame();
  size_t n = 0;
  uint8_t *chr = cyc_chr_ram(&n);
  ASSERT_GE(n, 0x30u);
  for (int k = 0; k < 8; k++) {
    chr[0x10 + k] = 0xAA;
    chr[0x18 + k] = (uint8_t)(0xCC >> (k & 1));
    chr[0x20 + k] = chr[0x28 + k] = 0xFF;
  }
  uint8_t *nt = cyc_ppu_ciram(&n);
  for (int k = 0; k < 960; k++) nt[k] = 1;
  for (int k = 960; k < 1024; k++) nt[k] = (uint8_t)(0xE4 + k);
  const uint8_t pal[32] = {0x0F, 0x16, 0x27, 0x30, 0x0F, 0x01, 0x02, 0x03, 0x0F, 0x05, 0x06, 0x07, 0x0F, 0x09, 0x0A, 0x0B,
                           0x0F, 0x14, 0x24, 0x34, 0x0F, 0x15, 0x25, 0x35, 0x0F, 0x19, 0x29, 0x39, 0x0F, 0x1C, 0x2C, 0x3C};
  std::memcpy(cyc_ppu_palette(), pal, sizeof pal);
  uint8_t *oam = cyc_ppu_oam();
  std::memset(oam, 0xFF, 256);
  for (int i = 0; i < 8; i++) {
    oam[4 * i] = (uint8_t)(20 + 25 * i);
    oam[4 * i + 1] = 2;
    oam[4 * i + 2] = (uint8_t)((i & 3) | (i % 3 == 0 ? 0x20 : 0));
    oam[4 * i + 3] = (uint8_t)(12 + 29 * i);
  }
  ppu_state_reloaded();
  run_bus_store(0x2001, mask);
}

std::vector<uint32_t> frame_argb() {
  const uint32_t *f = cyc_frame_argb();
  return std::vector<uint32_t>(f, f + PIXELS);
}

uint32_t background_hook() {
  for (uint32_t i = 0; i < nes_mod_savestate_hook_count(); i++)
    if (std::string(nes_mod_savestate_hook_id_at(i)) == "cyc.background") return i;
  return ~0u;
}

TEST(BackgroundCapture, LayerEqualsThePictureWithoutSprites) {
  scene(0x0A);  // background only
  for (int f = 0; f < 3; f++) cyc_run_frame();
  const std::vector<uint32_t> bg_only = frame_argb();

  scene(0x1E);
  for (int f = 0; f < 3; f++) cyc_run_frame();
  const std::vector<uint32_t> plain = frame_argb();
  const uint64_t plain_hash = run_machine_hash();

  scene(0x1E);
  cyc_render_capture_background(true);
  for (int f = 0; f < 3; f++) cyc_run_frame();
  std::vector<uint32_t> layer(PIXELS);
  ASSERT_TRUE(cyc_render_background(layer.data()));
  EXPECT_EQ(frame_argb(), plain) << "capture changes nothing the PPU draws";
  EXPECT_EQ(run_machine_hash(), plain_hash);
  EXPECT_NE(plain, bg_only) << "the sprites show";
  size_t differ = 0;
  for (size_t i = 0; i < PIXELS; i++) differ += layer[i] != bg_only[i];
  EXPECT_EQ(differ, 0u) << "the layer is the background alone";

  cyc_render_capture_background(false);
  EXPECT_FALSE(cyc_render_background(layer.data()));
}

TEST(BackgroundCapture, SaveStateSection) {
  scene(0x1E);
  cyc_render_capture_background(true);
  cyc_run_frame();
  const uint32_t h = background_hook();
  ASSERT_NE(h, ~0u) << "registered at the first enable";
  const CycModStateGet get = nes_mod_savestate_hook_get_at(h);
  const CycModStateCheck check = nes_mod_savestate_hook_validate_at(h);
  const CycModStateSet set = nes_mod_savestate_hook_find_set("cyc.background");
  ASSERT_TRUE(get && check && set);
  std::vector<uint8_t> buf(PAYLOAD + 10);
  EXPECT_EQ(get(buf.data(), PAYLOAD - 1), PAYLOAD) << "does not fit";
  ASSERT_EQ(get(buf.data(), buf.size()), PAYLOAD);
  EXPECT_EQ(std::memcmp(buf.data(), "BG01", 4), 0);
  std::vector<uint8_t> payload(buf.begin(), buf.begin() + PAYLOAD);
  EXPECT_TRUE(check(payload.data(), payload.size()));
  EXPECT_FALSE(check(payload.data(), payload.size() - 1));
  EXPECT_FALSE(check(nullptr, 0)) << "enabled: the section must be there";
  std::vector<uint8_t> bad = payload;
  bad[0] = 'X';
  EXPECT_FALSE(check(bad.data(), bad.size()));
  bad = payload;
  bad[4] = 64;  // a pipe byte above the palette range
  EXPECT_FALSE(check(bad.data(), bad.size()));
  bad = payload;
  bad[8 + 2 * 100 + 1] = 2;  // 512
  EXPECT_FALSE(check(bad.data(), bad.size()));
  EXPECT_FALSE(set(bad.data(), bad.size()));

  // Loading the saved layer back gives the same picture.
  std::vector<uint32_t> before(PIXELS), after(PIXELS);
  ASSERT_TRUE(cyc_render_background(before.data()));
  cyc_render_capture_background(true);  // clears the layer
  ASSERT_TRUE(set(payload.data(), payload.size()));
  ASSERT_TRUE(cyc_render_background(after.data()));
  EXPECT_EQ(before, after);

  cyc_render_capture_background(false);
  EXPECT_EQ(get(buf.data(), buf.size()), 0u) << "nothing while disabled";
  EXPECT_TRUE(check(nullptr, 0));
  EXPECT_FALSE(check(payload.data(), payload.size()));
}

}  // namespace
