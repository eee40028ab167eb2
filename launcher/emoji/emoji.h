// Colour emoji for the launcher's text, without Dear ImGui: the emoji sequence scanner over UTF-8,
// the colour rasteriser (FreeType and HarfBuzz over Debian's colour emoji font; there is no
// DirectWrite here) behind a probe, and the country-flag sprite sheet for regional-indicator pairs.
// Every operation reports failure as 0 and prints nothing. UI thread only; nothing is locked.
#pragma once
#include <cstdint>

// A rendered emoji: straight-alpha RGBA bytes, rows top to bottom without padding (stride
// width x 4), allocated with malloc and released with kelm_emoji_free.
struct KelmEmojiBitmap {
  int32_t width, height;
  uint8_t *pixels;
};

// ---- Sequences

// 1 and the byte offset and length of the first emoji sequence at or after start; 0 (outputs
// untouched) when there is none or a pointer is null.
int kelm_emoji_scan(const char *text, uint64_t length, uint64_t start, uint64_t *out_offset, uint64_t *out_length);
// The code point of the UTF-8 character at text[0..length) and its length in bytes. An overlong
// form, a surrogate, a value above U+10FFFF, a stray continuation byte or a cut-off sequence is
// refused: U+FFFD of length 1, as Dear ImGui draws it. 0 for an empty or null text.
int kelm_emoji_utf8_decode(const char *text, uint64_t length, uint32_t *out_codepoint);

// ---- Rendering

// 1 on success (the out record cleared first): a regional-indicator pair the flag sheet holds comes
// from the sheet, anything else from the colour rasteriser when the probe found it working.
int kelm_emoji_render(const char *sequence, uint64_t length, int pixel_size, KelmEmojiBitmap *out);
void kelm_emoji_free(KelmEmojiBitmap *bitmap);  // null allowed; leaves width, height 0 and no pixels
// "freetype" when the rasteriser works (probed once: U+1F600 at 16 pixels), else "none".
const char *kelm_emoji_backend_name();
int kelm_emoji_backend_available();
// The Windows rasteriser does not exist on this platform: always 0, the out record cleared.
int kelm_emoji_render_win32(const char *sequence, uint64_t length, int pixel_size, KelmEmojiBitmap *out);
// The FreeType rasteriser: the sequence shaped with HarfBuzz (joined sequences, flags and keycaps
// become one glyph), drawn from the font's colour glyphs and scaled so that the font's line is
// pixel_size high. 1 on success; fails for a character the font lacks or a result over 1024 pixels.
int kelm_emoji_render_freetype(const char *sequence, uint64_t length, int pixel_size, KelmEmojiBitmap *out);
// "freetype" when the FreeType rasteriser works, else "none".
const char *kelm_emoji_freetype_name();
// The colour font the rasteriser opens from now on (null: the system's), with a fresh probe: the
// flag-sheet tool's font argument, and tests. A missing or unusable font leaves the rasteriser
// failing and the probe answering "none".
void kelm_emoji_set_font_path(const char *path);

// ---- Country flags

// Loads the sheet (26 x 26 cells; row = first letter, column = second). 1 when loaded; it replaces
// the sheet before. A path that does not decode, or a size that is not a non-zero multiple of 26
// both ways, fails and keeps the sheet before.
int kelm_emoji_flags_load(const char *path);
int kelm_emoji_flags_available();
// 1 when a sheet is loaded and its cell for the letters holds any pixel; letters case-insensitive.
int kelm_emoji_flags_has(int first, int second);
// 1 when the sequence is exactly two regional indicator symbols; writes their letters 'A'-'Z'
// (either out pointer may be null).
int kelm_emoji_flags_code(const char *sequence, uint64_t length, char *out_first, char *out_second);
// The cell scaled by area averaging to pixel_size high (width keeps the cell's aspect). 1 when
// rendered; the out record is cleared first.
int kelm_emoji_flags_render(int first, int second, int pixel_size, KelmEmojiBitmap *out);
