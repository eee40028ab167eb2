// Presentation: width rule before and after the window exists, fit widths, video events, the
// picture cache (one build per generation and width), pillarbox geometry and compositor margins.
#include <gtest/gtest.h>

#include "hw/hw.h"
#include "runtime/runner.h"
#include "runtime/testing.h"

namespace {

class Presentation : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_presentation_reset();
    cyc_ring_reset();
    // A native picture whose every pixel names its position.
    for (int i = 0; i < 512; i++) hw_palette_argb[i] = 0xFF000000u | (uint32_t)i * 0x010203u;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 256; x++) hw_frame_index[y * 256 + x] = (uint16_t)((x + y) & 0x1FF);
  }
  static uint64_t video_events() { return cyc_ring_kind_total(RING_VIDEO); }
  static CycRenderStats stats() {
    CycRenderStats s;
    cyc_render_stats(&s);
    return s;
  }
};

TEST_F(Presentation, RequestWidthClampsEvensAndResetsMode) {
  const struct {
    int request, width;
  } cases[] = {{1000, 864}, {301, 300}, {100, 256}, {427, 426}, {864, 864}};
  for (auto c : cases) {
    cyc_video_set_mode(2);
    cyc_video_request_width(c.request);
    EXPECT_EQ(cyc_video_width(), c.width) << c.request;
    EXPECT_EQ(cyc_video_mode(), 0u);
  }
}

TEST_F(Presentation, FitWidthsFromDrawableSize) {
  const struct {
    int w, h, width;
  } cases[] = {{1920, 1080, 480}, {3840, 2160, 426}, {300, 200, 360}, {2000, 100, 854}, {200, 200, 256},
               {0, 0, 256},       {-5, 300, 256},    {10000, 240, 864}, {241, 241, 256}};
  for (auto c : cases) EXPECT_EQ(cyc_video_fit_width(c.w, c.h), c.width) << c.w << "x" << c.h;
  cyc_video_window_resized(1920, 1080);
  EXPECT_EQ(cyc_video_width(), 256) << "resizing outside fit mode changes nothing";
  cyc_video_set_mode(4);
  EXPECT_EQ(cyc_video_width(), 480);
  cyc_video_window_resized(3840, 2160);
  EXPECT_EQ(cyc_video_width(), 426);
  CycRingEvent e{};
  ASSERT_TRUE(cyc_ring_get(cyc_ring_total() - 1, &e));
  EXPECT_EQ(e.kind, 32);
  EXPECT_EQ(e.a, 426);
  EXPECT_EQ(e.b, 4u);
  EXPECT_EQ(e.c, 3840u) << "fit events carry the drawable width";
}

TEST_F(Presentation, ChangesWaitForTheWindowOnceItExists) {
  cyc_video_set_mode(1);
  EXPECT_EQ(cyc_video_width(), 426);
  EXPECT_EQ(video_events(), 1u);
  cyc_video_set_mode(1);
  EXPECT_EQ(video_events(), 1u) << "same mode twice pushes no second event";
  cyc_video_window_ready();
  cyc_video_set_mode(3);
  EXPECT_EQ(cyc_video_width(), 426);
  EXPECT_TRUE(cyc_video_apply_pending());
  EXPECT_EQ(cyc_video_width(), 854);
  EXPECT_EQ(cyc_video_native_x0(), 299);
  EXPECT_FALSE(cyc_video_apply_pending());
  EXPECT_EQ(video_events(), 2u);
  // A change and its undo before the window applies it: nothing to do.
  cyc_video_set_mode(0);
  cyc_video_set_mode(3);
  EXPECT_FALSE(cyc_video_apply_pending());
  cyc_video_set_mode(9);
  EXPECT_EQ(cyc_video_mode(), 3u) << "modes above 4 are ignored";
  EXPECT_STREQ(cyc_video_mode_name(1), "16:9");
  EXPECT_STREQ(cyc_video_mode_name(5), "?");
}

TEST_F(Presentation, PillarboxGeometryAndCache) {
  cyc_video_set_mode(1);
  int w = 0, h = 0;
  const uint32_t *p = cyc_render_present(&w, &h);
  ASSERT_EQ(w, 426);
  ASSERT_EQ(h, 240);
  for (int y = 0; y < 240; y += 17) {
    for (int x = 0; x < 426; x++) {
      uint32_t want = (x < 85 || x > 340) ? 0xFF000000u : hw_palette_argb[(x - 85 + y) & 0x1FF];
      ASSERT_EQ(p[y * 426 + x], want) << x << "," << y;
    }
  }
  cyc_render_present(&w, &h);
  EXPECT_EQ(stats().pillarboxed, 1u) << "two presents in one frame share one build";
  cyc_render_frame_done();
  cyc_render_present(&w, &h);
  EXPECT_EQ(stats().pillarboxed, 2u);
  EXPECT_EQ(cyc_render_native_origin(426), 85);
  EXPECT_EQ(cyc_render_native_origin(256), 0);
  cyc_video_set_mode(0);
  cyc_render_present(&w, &h);
  EXPECT_EQ(w, 256);
  cyc_render_present(&w, &h);
  EXPECT_EQ(stats().native, 1u);
  cyc_render_frame_done();
  cyc_render_present(&w, &h);
  EXPECT_EQ(stats().native, 2u);
  EXPECT_EQ(stats().composed, 0u);
}

int fill_compositor(uint32_t *canvas, int width, int height, int, const uint32_t *, void *user) {
  int *calls = static_cast<int *>(user);
  ++*calls;
  for (int i = 0; i < width * height; i++) canvas[i] = 0xFF112233u;
  return 1;
}

int declining_compositor(uint32_t *canvas, int, int, int, const uint32_t *, void *) {
  canvas[0] = 0xFFABCDEFu;  // drew a little, then declined
  return 0;
}

int moving_compositor(uint32_t *canvas, int width, int height, int, const uint32_t *, void *) {
  for (int i = 0; i < width * height; i++) canvas[i] = 0xFF445566u;
  cyc_render_set_native_origin(100);
  return 1;
}

TEST_F(Presentation, CompositorMarginsAndOrigin) {
  int calls = 0;
  cyc_video_set_mode(1);
  cyc_render_set_compositor(fill_compositor, &calls);
  EXPECT_TRUE(cyc_render_has_compositor());
  cyc_render_set_margins(10, 20);
  int w, h;
  const uint32_t *p = cyc_render_present(&w, &h);
  EXPECT_EQ(calls, 1);
  // origin 85: kept columns 75 .. 85+256+20-1 = 360.
  EXPECT_EQ(p[74], 0xFF000000u);
  EXPECT_EQ(p[75], 0xFF112233u);
  EXPECT_EQ(p[360], 0xFF112233u);
  EXPECT_EQ(p[361], 0xFF000000u);
  cyc_render_set_margins(10, 20);
  cyc_render_present(&w, &h);
  EXPECT_EQ(calls, 1) << "unchanged margins keep the cache";
  cyc_render_set_margins(-1, -1);
  p = cyc_render_present(&w, &h);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(p[0], 0xFF112233u);
  EXPECT_EQ(stats().composed, 2u);

  cyc_render_set_compositor(moving_compositor, nullptr);
  cyc_render_present(&w, &h);
  EXPECT_EQ(cyc_render_native_origin(426), 100);

  cyc_render_set_compositor(declining_compositor, nullptr);
  p = cyc_render_present(&w, &h);
  EXPECT_EQ(p[0], 0xFFABCDEFu) << "a declining compositor's drawing stays in the sides";
  EXPECT_EQ(p[85], hw_palette_argb[0]);
  EXPECT_EQ(stats().pillarboxed, 1u);
  cyc_render_set_compositor(nullptr, nullptr);
  EXPECT_FALSE(cyc_render_has_compositor());
}

}  // namespace
