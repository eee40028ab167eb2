// Two picture filters for a presentation path, each an opaque state object working in place on rows
// of 32-bit pixels (a stride in bytes between rows): the frame blend averages every frame with the
// one that arrived before it; the flash guard softens sudden large changes of overall brightness.
// Bytes 0..2 of a pixel are its colour channels; the guard carries byte 3 through unchanged.
#pragma once
#include <cstdint>

struct KelmFrameBlend;
struct KelmFlashGuard;

struct KelmFlashGuardStats {
  uint64_t frames;
  uint64_t softened;
  uint64_t flashes;
  int32_t peak;     // the largest change of a channel mean between two arriving frames
  int32_t holding;  // 1 while the hold after a flash runs
};

KelmFrameBlend *kelm_frame_blend_create();
void kelm_frame_blend_destroy(KelmFrameBlend *state);
void kelm_frame_blend_reset(KelmFrameBlend *state);
// Blends the frame with the stored one and stores the arriving frame: 1 when blended, 0 when the
// frame was only stored (first frame, new size) or the arguments were refused.
int kelm_frame_blend_apply(KelmFrameBlend *state, uint32_t *pixels, int width, int height, int stride);
// Blends without storing the frame: 1 when blended.
int kelm_frame_blend_apply_holding(KelmFrameBlend *state, uint32_t *pixels, int width, int height, int stride);

KelmFlashGuard *kelm_flash_guard_create();  // limit 12
void kelm_flash_guard_destroy(KelmFlashGuard *guard);
void kelm_flash_guard_set_limit(KelmFlashGuard *guard, int limit);  // clamped to 0..255; 0 turns it off
int kelm_flash_guard_get_limit(const KelmFlashGuard *guard);
// Forgets the picture history; the counters stay.
void kelm_flash_guard_reset(KelmFlashGuard *guard);
// Softens the frame in place when needed: 1 when it was changed.
int kelm_flash_guard_apply(KelmFlashGuard *guard, uint32_t *pixels, int width, int height, int stride);
void kelm_flash_guard_get_stats(const KelmFlashGuard *guard, KelmFlashGuardStats *out);
