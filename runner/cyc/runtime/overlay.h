// The overlay: a built-in 3x5 capital font and the two routines that write text and a toast panel
// straight into a 0xAARRGGBB picture. Stateless, never allocates, never writes outside the picture;
// whether and for how long anything shows is the caller's business.
#pragma once
#include <cstdint>

// Toast colours: title text and the panel's edge lines, and the body text.
constexpr uint32_t CYC_OVERLAY_ACCENT = 0xFFFFD25Au;
constexpr uint32_t CYC_OVERLAY_BODY = 0xFFE6E6E6u;

// The glyph's five row bytes, top row first (bit 2 left, bit 1 middle, bit 0 right); lower-case
// letters use the capitals; null for NUL, space and characters outside the 48 of the font.
const uint8_t *cyc_overlay_glyph(char character);
// Draws text with its top-left corner at (x, y), each font pixel a scale x scale block, clipped to
// the picture; every character (unknown ones and spaces too) advances 4 x scale. Returns the x after
// the text. A scale below 1 draws nothing and returns x.
int cyc_overlay_text(uint32_t *pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                     const char *text);
// A centred panel near the top: an optional title line in the accent colour, then the body's lines
// (split at line feeds), eight lines in all. Nothing when both are null or empty.
void cyc_overlay_toast(uint32_t *pixels, int width, int height, const char *title, const char *body);
