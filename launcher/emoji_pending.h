// Colour emoji rasterising and the country-flag sheet as the screens call them. emoji_pending.cpp
// stands in until the emoji work lands: it finds no emoji sequence, renders nothing, loads no
// sheet and names its backend "none".
#pragma once
#include <cstdint>

struct KelmEmojiBitmap {
  int32_t width, height;
  uint8_t *pixels;  // width x height x 4 bytes, straight-alpha RGBA rows, released by kelm_emoji_free
};

int kelm_emoji_scan(const char *text, uint64_t length, uint64_t start, uint64_t *out_offset, uint64_t *out_length);
int kelm_emoji_render(const char *sequence, uint64_t length, int pixel_size, KelmEmojiBitmap *out);
void kelm_emoji_free(KelmEmojiBitmap *bitmap);
const char *kelm_emoji_backend_name();
int kelm_emoji_flags_load(const char *path);
int kelm_emoji_flags_available();
int kelm_emoji_backend_available();
int kelm_emoji_flags_has(int first_letter, int second_letter);
