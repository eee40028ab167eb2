// The frame blend and the flash guard on short sequences of frames, against values worked out by
// hand: the blend's per-byte rounded-down average with the frame that arrived before; the guard's
// softening factor (limit x 256 / distance), its two-frame allowance, the hold after a brightness
// reversal, its sampling grid, its counters and its refusals. Rows carry padding the filters must
// leave alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "launcher/util/frame_blend.h"

namespace {

constexpr uint32_t kPad = 0xDEADBEEF;

// A frame of width x height pixels in rows of `stride_px` words; the words past the width are padding.
struct Frame {
  int width, height, stride_px;
  std::vector<uint32_t> words;
  Frame(int w, int h, int stride, uint32_t fill) : width(w), height(h), stride_px(stride), words(size_t(stride) * h, kPad) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) at(x, y) = fill;
  }
  uint32_t &at(int x, int y) { return words[size_t(y) * stride_px + x]; }
  int stride() const { return stride_px * 4; }
  bool uniform(uint32_t v) {
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        if (at(x, y) != v) return false;
    return true;
  }
  bool padding_kept() {
    for (int y = 0; y < height; y++)
      for (int x = width; x < stride_px; x++)
        if (at(x, y) != kPad) return false;
    return true;
  }
};

int blend(KelmFrameBlend *b, Frame &f) { return kelm_frame_blend_apply(b, f.words.data(), f.width, f.height, f.stride()); }
int hold_blend(KelmFrameBlend *b, Frame &f) {
  return kelm_frame_blend_apply_holding(b, f.words.data(), f.width, f.height, f.stride());
}

TEST(FrameBlend, AveragesWithTheFrameThatArrivedBefore) {
  KelmFrameBlend *b = kelm_frame_blend_create();
  ASSERT_NE(b, nullptr);
  // Two pixels per row, one padding word.
  const struct {
    uint32_t in0, in1;  // the arriving frame (every row alike)
    int result;
    uint32_t out0, out1;  // what the frame holds afterwards
  } steps[] = {
      {0x01020304, 0xFF00FF00, 0, 0x01020304, 0xFF00FF00},  // first frame: kept as it came
      {0x02020202, 0x00FF00FF, 1, 0x01020203, 0x7F7F7F7F},  // per byte floor((x + y) / 2)
      {0x04040404, 0x01010101, 1, 0x03030303, 0x00800080},  // with the second as it arrived
  };
  for (const auto &s : steps) {
    Frame f(2, 3, 3, 0);
    for (int y = 0; y < 3; y++) f.at(0, y) = s.in0, f.at(1, y) = s.in1;
    EXPECT_EQ(blend(b, f), s.result);
    for (int y = 0; y < 3; y++) {
      EXPECT_EQ(f.at(0, y), s.out0) << std::hex << s.in0;
      EXPECT_EQ(f.at(1, y), s.out1) << std::hex << s.in1;
    }
    EXPECT_TRUE(f.padding_kept());
  }
  // Holding blends with the stored frame and does not replace it.
  Frame held(2, 3, 3, 0x10101010);
  EXPECT_EQ(hold_blend(b, held), 1);
  EXPECT_EQ(held.at(0, 1), 0x0A0A0A0Au);
  EXPECT_EQ(held.at(1, 1), 0x08080808u);
  Frame next(2, 3, 3, 0x04040404);
  EXPECT_EQ(blend(b, next), 1);
  EXPECT_EQ(next.at(0, 0), 0x04040404u) << "blended with the third frame, not the held one";
  EXPECT_EQ(next.at(1, 2), 0x02020202u);

  // A new size starts again; so does a reset.
  Frame small(1, 1, 1, 0x20202020);
  EXPECT_EQ(blend(b, small), 0);
  EXPECT_EQ(small.at(0, 0), 0x20202020u);
  Frame small2(1, 1, 1, 0x40404040);
  EXPECT_EQ(blend(b, small2), 1);
  EXPECT_EQ(small2.at(0, 0), 0x30303030u);
  kelm_frame_blend_reset(b);
  Frame after_reset(1, 1, 1, 0x00000000);
  EXPECT_EQ(blend(b, after_reset), 0);
  EXPECT_EQ(after_reset.at(0, 0), 0u);
  // Holding with nothing stored, or at a new size, leaves the frame alone.
  kelm_frame_blend_reset(b);
  Frame lone(1, 1, 1, 0x11111111);
  EXPECT_EQ(hold_blend(b, lone), 0);
  Frame wide(3, 1, 3, 0x22222222);
  EXPECT_EQ(hold_blend(b, wide), 0);
  EXPECT_TRUE(wide.uniform(0x22222222));
  EXPECT_EQ(blend(b, wide), 0) << "the new size has no stored frame";

  // Refused arguments change nothing.
  Frame bad(2, 2, 2, 0x55555555);
  EXPECT_EQ(kelm_frame_blend_apply(nullptr, bad.words.data(), 2, 2, 8), 0);
  EXPECT_EQ(kelm_frame_blend_apply(b, nullptr, 2, 2, 8), 0);
  EXPECT_EQ(kelm_frame_blend_apply(b, bad.words.data(), 0, 2, 8), 0);
  EXPECT_EQ(kelm_frame_blend_apply(b, bad.words.data(), 2, -1, 8), 0);
  EXPECT_EQ(kelm_frame_blend_apply(b, bad.words.data(), 2, 2, 7), 0);
  EXPECT_EQ(kelm_frame_blend_apply_holding(b, bad.words.data(), 2, 2, 4), 0);
  EXPECT_TRUE(bad.uniform(0x55555555));
  kelm_frame_blend_destroy(b);
  kelm_frame_blend_destroy(nullptr);
  kelm_frame_blend_reset(nullptr);
}

// An 8 x 4 frame in rows of 9 words: the guard samples rows 0 and 2 at columns 0 and 4.
Frame flat(uint32_t colour) { return Frame(8, 4, 9, colour); }

int guard(KelmFlashGuard *g, Frame &f) { return kelm_flash_guard_apply(g, f.words.data(), f.width, f.height, f.stride()); }

struct GuardStep {
  uint32_t in;
  int result;
  uint32_t out;
};

void run_steps(KelmFlashGuard *g, const std::vector<GuardStep> &steps) {
  int n = 0;
  for (const GuardStep &s : steps) {
    Frame f = flat(s.in);
    EXPECT_EQ(guard(g, f), s.result) << "frame " << n;
    EXPECT_TRUE(f.uniform(s.out)) << "frame " << n << ": " << std::hex << f.at(0, 0) << " expected " << s.out;
    EXPECT_TRUE(f.padding_kept());
    n++;
  }
}

TEST(FlashGuard, ASingleCutIsSoftenedOnTwoFramesThenShown) {
  KelmFlashGuard *g = kelm_flash_guard_create();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(kelm_flash_guard_get_limit(g), 12);
  // Black to white: factor 12 x 256 / 255 = 12 gives 0 + (255 x 12 >> 8) = 11; then the distance
  // 244 gives factor 12 and 11 + (244 x 12 >> 8) = 22; the third white frame passes. Byte 3 comes
  // from the arriving frame.
  run_steps(g, {{0x00000000, 0, 0x00000000},
                {0x80FFFFFF, 1, 0x800B0B0B},
                {0x80FFFFFF, 1, 0x80161616},
                {0x80FFFFFF, 0, 0x80FFFFFF},
                {0x80FFFFFF, 0, 0x80FFFFFF}});
  KelmFlashGuardStats st;
  kelm_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.frames, 5u);
  EXPECT_EQ(st.softened, 2u);
  EXPECT_EQ(st.flashes, 0u);
  EXPECT_EQ(st.peak, 255);
  EXPECT_EQ(st.holding, 0);
  kelm_flash_guard_destroy(g);
}

TEST(FlashGuard, AReversalStartsAHoldThatSoftensEveryLargeChange) {
  KelmFlashGuard *g = kelm_flash_guard_create();
  // W, B: 255 + (-255 x 12 >> 8) = 243. W: a reversal (flash 1, hold 44); 12 from the frame shown is
  // not above the limit, so it passes. B: reversal inside the hold (not counted), 243 again. Two more
  // black frames stay softened during the hold although two were softened in a row already:
  // 243 - 12 = 231 (factor 12), 231 - 12 = 219 (factor 13). W: distance 36, factor 85:
  // 219 + (36 x 85 >> 8) = 230.
  run_steps(g, {{0xFFFFFF, 0, 0xFFFFFF},
                {0x000000, 1, 0xF3F3F3},
                {0xFFFFFF, 0, 0xFFFFFF},
                {0x000000, 1, 0xF3F3F3},
                {0x000000, 1, 0xE7E7E7},
                {0x000000, 1, 0xDBDBDB},
                {0xFFFFFF, 1, 0xE6E6E6}});
  KelmFlashGuardStats st;
  kelm_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.frames, 7u);
  EXPECT_EQ(st.softened, 5u);
  EXPECT_EQ(st.flashes, 1u) << "one flash at the first reversal; later ones renew the hold";
  EXPECT_EQ(st.holding, 1);
  // A reset forgets the picture and the hold; the counters stay.
  kelm_flash_guard_reset(g);
  run_steps(g, {{0x000000, 0, 0x000000}});
  kelm_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.frames, 8u);
  EXPECT_EQ(st.holding, 0);
  EXPECT_EQ(st.flashes, 1u);
  kelm_flash_guard_destroy(g);
}

TEST(FlashGuard, ChannelsAreSoftenedEachByTheSameFactor) {
  KelmFlashGuard *g = kelm_flash_guard_create();
  // Means move by 160, 192 and 224: distance 224, factor 12 x 256 / 224 = 13.
  // Byte 0: 48 + (160 x 13 >> 8) = 56; byte 1: 32 + (192 x 13 >> 8) = 41; byte 2: 16 + (224 x 13 >> 8) = 27.
  run_steps(g, {{0x00102030, 0, 0x00102030}, {0x00F0E0D0, 1, 0x001B2938}});
  // A change below the limit passes.
  kelm_flash_guard_reset(g);
  run_steps(g, {{0x00646464, 0, 0x00646464}, {0x00696969, 0, 0x00696969}});
  kelm_flash_guard_destroy(g);
}

TEST(FlashGuard, OnlyTheSampledPixelsCount) {
  KelmFlashGuard *g = kelm_flash_guard_create();
  Frame dark = flat(0);
  EXPECT_EQ(guard(g, dark), 0);
  // Odd rows and columns off the grid turned white: the means do not move.
  Frame unseen = flat(0);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++)
      if (y % 2 || x % 4) unseen.at(x, y) = 0xFFFFFF;
  EXPECT_EQ(guard(g, unseen), 0);
  EXPECT_EQ(unseen.at(1, 0), 0xFFFFFFu);
  // One of the four sampled pixels white: mean 255 / 4 = 63, factor 12 x 256 / 63 = 48, so that
  // pixel becomes 0 + (255 x 48 >> 8) = 47 and the black ones stay 0.
  Frame one = flat(0);
  one.at(4, 2) = 0xFFFFFF;
  EXPECT_EQ(guard(g, one), 1);
  EXPECT_EQ(one.at(4, 2), 0x2F2F2Fu);
  EXPECT_EQ(one.at(0, 0), 0u);
  // Off the grid the frame shown was white: 255 + (-255 x 48 >> 8) = 207.
  EXPECT_EQ(one.at(1, 0), 0xCFCFCFu);
  kelm_flash_guard_destroy(g);
}

TEST(FlashGuard, LimitsRefusalsAndSizes) {
  KelmFlashGuard *g = kelm_flash_guard_create();
  kelm_flash_guard_set_limit(g, 300);
  EXPECT_EQ(kelm_flash_guard_get_limit(g), 255);
  run_steps(g, {{0x000000, 0, 0x000000}, {0xFFFFFF, 0, 0xFFFFFF}});  // no change is above 255
  kelm_flash_guard_set_limit(g, -1);
  EXPECT_EQ(kelm_flash_guard_get_limit(g), 0);
  KelmFlashGuardStats st;
  kelm_flash_guard_get_stats(g, &st);
  const uint64_t frames = st.frames;
  run_steps(g, {{0x000000, 0, 0x000000}, {0xFFFFFF, 0, 0xFFFFFF}});  // limit 0 changes nothing
  kelm_flash_guard_get_stats(g, &st);
  EXPECT_EQ(st.frames, frames) << "a refused frame is not counted";
  EXPECT_EQ(kelm_flash_guard_get_limit(nullptr), 0);

  kelm_flash_guard_set_limit(g, 12);
  Frame f = flat(0xFFFFFF);
  EXPECT_EQ(kelm_flash_guard_apply(nullptr, f.words.data(), 8, 4, 36), 0);
  EXPECT_EQ(kelm_flash_guard_apply(g, nullptr, 8, 4, 36), 0);
  EXPECT_EQ(kelm_flash_guard_apply(g, f.words.data(), 0, 4, 36), 0);
  EXPECT_EQ(kelm_flash_guard_apply(g, f.words.data(), 8, 4, 31), 0);
  EXPECT_TRUE(f.uniform(0xFFFFFF));
  // A new size restarts the history: its first frame passes.
  Frame big(16, 2, 16, 0x000000);
  EXPECT_EQ(guard(g, big), 0);
  Frame big_white(16, 2, 16, 0xFFFFFF);
  EXPECT_EQ(guard(g, big_white), 1);
  Frame back = flat(0x000000);
  EXPECT_EQ(guard(g, back), 0);

  kelm_flash_guard_get_stats(nullptr, &st);
  EXPECT_EQ(st.frames, 0u);
  EXPECT_EQ(st.peak, 0);
  kelm_flash_guard_get_stats(g, nullptr);
  kelm_flash_guard_reset(nullptr);
  kelm_flash_guard_set_limit(nullptr, 5);
  kelm_flash_guard_destroy(g);
  kelm_flash_guard_destroy(nullptr);
}

}  // namespace
