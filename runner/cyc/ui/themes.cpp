// The theme table (thirteen console colours per theme, the shared status colours and metrics) and
// the prefix test that picks a theme from a console id. No state; never allocates.
#include "ui/themes.h"

#include <cctype>

namespace {

// The values index both THEMES and SOFT_COLORS, so a theme added or moved here needs the same
// change in both tables. DEFAULT is row 0.
enum ThemeId { DEFAULT, PS, GBA, GBC, GB, GE, N64, NES, NDS };

struct ThemeColors {
  // Red, green and blue from 0 to 1. Alpha is not stored; launcher_theme_by_name sets it to 1 when
  // it copies a row.
  float c[13][3];  // background .. text_dim, in LauncherTheme field order
  int32_t scanlines;
};

// Rows stand in ThemeId order. The last number of a row is its scanline flag, set for default, ge
// and nes.
const ThemeColors THEMES[] = {
    // default
    {{{0.039f, 0.051f, 0.086f}, {0.071f, 0.090f, 0.145f}, {0.078f, 0.102f, 0.157f}, {0.125f, 0.165f, 0.243f},
      {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f}, {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.000f},
      {0.431f, 0.247f, 0.812f}, {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f}, {0.925f, 0.933f, 0.965f},
      {0.529f, 0.565f, 0.659f}},
     1},
    // ps
    {{{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f}, {0.110f, 0.153f, 0.251f},
      {0.086f, 0.114f, 0.180f}, {0.129f, 0.176f, 0.271f}, {0.157f, 0.196f, 0.282f}, {0.180f, 0.490f, 1.000f},
      {0.102f, 0.353f, 0.839f}, {1.000f, 1.000f, 1.000f}, {0.180f, 0.490f, 1.000f}, {0.910f, 0.925f, 0.961f},
      {0.494f, 0.541f, 0.639f}},
     0},
    // gba
    {{{0.047f, 0.043f, 0.090f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f}, {0.145f, 0.133f, 0.247f},
      {0.118f, 0.110f, 0.200f}, {0.161f, 0.149f, 0.271f}, {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f},
      {0.325f, 0.290f, 0.741f}, {1.000f, 1.000f, 1.000f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
      {0.525f, 0.510f, 0.647f}},
     0},
    // gbc
    {{{0.055f, 0.039f, 0.063f}, {0.090f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f}, {0.157f, 0.106f, 0.176f},
      {0.129f, 0.090f, 0.145f}, {0.180f, 0.125f, 0.204f}, {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f},
      {0.643f, 0.157f, 0.451f}, {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f}, {0.937f, 0.918f, 0.945f},
      {0.596f, 0.541f, 0.620f}},
     0},
    // gb
    {{{0.043f, 0.055f, 0.031f}, {0.071f, 0.090f, 0.051f}, {0.082f, 0.102f, 0.059f}, {0.122f, 0.153f, 0.086f},
      {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f}, {0.180f, 0.220f, 0.125f}, {0.545f, 0.675f, 0.059f},
      {0.376f, 0.510f, 0.098f}, {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.000f}, {0.914f, 0.929f, 0.878f},
      {0.545f, 0.573f, 0.475f}},
     0},
    // ge
    {{{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f}, {0.106f, 0.153f, 0.235f},
      {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f}, {0.149f, 0.204f, 0.298f}, {0.090f, 0.635f, 0.902f},
      {0.055f, 0.451f, 0.702f}, {1.000f, 1.000f, 1.000f}, {0.090f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
      {0.498f, 0.545f, 0.643f}},
     1},
    // n64
    {{{0.075f, 0.078f, 0.086f}, {0.106f, 0.110f, 0.122f}, {0.098f, 0.102f, 0.114f}, {0.145f, 0.153f, 0.169f},
      {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f}, {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f},
      {0.686f, 0.145f, 0.114f}, {1.000f, 1.000f, 1.000f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
      {0.541f, 0.557f, 0.596f}},
     0},
    // nes
    {{{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f}, {0.149f, 0.161f, 0.180f},
      {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f}, {0.200f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f},
      {0.659f, 0.118f, 0.090f}, {1.000f, 1.000f, 1.000f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
      {0.541f, 0.557f, 0.588f}},
     1},
    // nds
    {{{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f}, {0.114f, 0.133f, 0.157f},
      {0.094f, 0.110f, 0.129f}, {0.133f, 0.165f, 0.192f}, {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f},
      {0.047f, 0.553f, 0.667f}, {0.020f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
      {0.557f, 0.596f, 0.639f}},
     0},
};

// Pointers to members let one loop copy a row into named fields: entry i receives c[i]. Swapping
// two entries without swapping the same columns in every THEMES row would give fields each other's
// colours. The status colours and the shadow are absent because they do not vary by theme.
LauncherThemeColor LauncherTheme::*const THEME_FIELDS[13] = {
    &LauncherTheme::background, &LauncherTheme::surface,       &LauncherTheme::panel,
    &LauncherTheme::panel_hover, &LauncherTheme::control,      &LauncherTheme::control_hover,
    &LauncherTheme::border,     &LauncherTheme::accent,        &LauncherTheme::accent_active,
    &LauncherTheme::on_accent,  &LauncherTheme::accent_text,   &LauncherTheme::text,
    &LauncherTheme::text_dim,
};

// Letters compared without regard to case, digits exactly; only two or three characters are read.
ThemeId theme_for(const char *id) {
  // Past this test id[0] is a real character, so id[1] is at worst the terminator and may be read.
  if (!id || !id[0]) return DEFAULT;
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 127 can be.
  char a = (char)std::toupper((unsigned char)id[0]);
  char b = (char)std::toupper((unsigned char)id[1]);
  // The third character is read only when the second is not the terminator, so a one-letter id is
  // never read past its end.
  char c = b ? (char)std::toupper((unsigned char)id[2]) : 0;
  if (a == 'P') return b == 'S' ? PS : DEFAULT;
  if (a == 'G') {
    // "gba" and "GBC" pick their own themes; "GB" alone, or followed by another character, picks
    // GB.
    if (b == 'B') return c == 'A' ? GBA : c == 'C' ? GBC : GB;
    return b == 'E' ? GE : DEFAULT;
  }
  if (a == 'N') {
    // These need all three characters, so "NE" falls through to DEFAULT, while "NES" followed by
    // more text still matches.
    if (b == 'D' && c == 'S') return NDS;
    if (b == '6' && c == '4') return N64;
    if (b == 'E' && c == 'S') return NES;
  }
  return DEFAULT;
}

// Rows stand in ThemeId order, like THEMES. The accent follows accent_text rather than accent,
// which shows in the gb row: violet, not green. Channels are the floats times 255 with the
// fraction dropped: the default accent 0.604, 0.361, 1.000 becomes 154, 92, 255, or 0x9A5CFF. A
// colour changed in one table needs the matching change in the other to keep the two renderers
// alike.
const LauncherSoftColors SOFT_COLORS[] = {
    {0x2B3550, 0x242F46, 0x9A5CFF, 0x131A28, 0x8690A8, 0xEBEDF6},  // default
    {0x283147, 0x202C45, 0x2D7CFF, 0x121725, 0x7D89A2, 0xE8EBF5},  // ps
    {0x342F52, 0x292545, 0x766CF0, 0x17152A, 0x8582A4, 0xEBEAF4},  // gba
    {0x3B2943, 0x2D1F34, 0x9A5CFF, 0x1A121D, 0x97899E, 0xEEEAF0},  // gbc
    {0x2D381F, 0x232C18, 0x9A5CFF, 0x141A0F, 0x8A9279, 0xE9ECDF},  // gb
    {0x25344B, 0x1F2C43, 0x16A1E6, 0x111725, 0x7E8AA3, 0xE9ECF5},  // ge
    {0x34363B, 0x2C2E34, 0x3473DF, 0x181A1D, 0x898E97, 0xECEDF0},  // n64
    {0x33373C, 0x2C2F36, 0xE43127, 0x181B1E, 0x898E95, 0xEBEBED},  // nes
    {0x343B44, 0x212A30, 0x5392EC, 0x13151A, 0x8E97A2, 0xEBEFF4},  // nds
};

}  // namespace

// The index needs no range check, since theme_for returns only ThemeId values and an unknown or
// null id becomes row 0.
LauncherSoftColors launcher_theme_soft_colors(const char *console_id) { return SOFT_COLORS[theme_for(console_id)]; }

LauncherTheme launcher_theme_by_name(LauncherTheme *out, const char *console_id) {
  const ThemeColors &t = THEMES[theme_for(console_id)];
  // Zeroed first, so a field added to LauncherTheme but not set below reads as 0 instead of
  // garbage.
  LauncherTheme th = {};
  // The bound 13 is shared with ThemeColors::c and THEME_FIELDS; the three have to change
  // together.
  for (int i = 0; i < 13; i++) th.*THEME_FIELDS[i] = {t.c[i][0], t.c[i][1], t.c[i][2], 1.0f};
  th.success = {0.275f, 0.890f, 0.608f, 1.0f};
  th.warning = {0.961f, 0.698f, 0.235f, 1.0f};
  th.info = {0.220f, 0.882f, 0.902f, 1.0f};
  // Black at 18 percent opacity, the one colour here that is not opaque.
  th.shadow = {0.0f, 0.0f, 0.0f, 0.18f};
  // From here the metrics are the same for every theme; only the thirteen colours and the scanline
  // flag come from the table.
  th.space_xs = 4;
  th.space_s = 8;
  th.space_m = 16;
  th.space_l = 24;
  th.radius_s = 6;
  th.radius_l = 14;
  th.row_height = 44;
  th.font_size = 18;
  th.large_size = 34;
  th.small_size = 13;
  th.thin_size = 2.5f;
  th.crt_scanlines = t.scanlines;
  if (out) *out = th;
  return th;
}
