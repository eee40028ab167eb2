// The named console colour themes shared by the in-game menu's renderer and the launcher: colours,
// spacing metrics and the scanline flag, chosen by a prefix of the console id. Constant data only.
#pragma once
#include <cstdint>

struct LauncherThemeColor {
  float r, g, b, a;
};

struct LauncherTheme {
  LauncherThemeColor background, surface, panel, panel_hover, control, control_hover, border, accent,
      accent_active, on_accent, accent_text, text, text_dim, success, warning, info, shadow;
  float space_xs, space_s, space_m, space_l, radius_s, radius_l, row_height, font_size, large_size, small_size,
      thin_size;
  int32_t crt_scanlines;
};

// Fills *out (when given) and returns the theme; a null id gives the default theme.
LauncherTheme launcher_theme_by_name(LauncherTheme *out, const char *console_id);

// The software menu renderer's six colours (0xRRGGBB) per console: bar, selected-row fill, accent,
// panel, dim text, text; chosen by the same prefix test.
struct LauncherSoftColors {
  uint32_t bar, selected, accent, panel, dim, text;
};
LauncherSoftColors launcher_theme_soft_colors(const char *console_id);
