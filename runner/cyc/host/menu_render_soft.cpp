// The software renderer of the runtime menu: backdrop, panel, rows, bottom bar and toast drawn into
// a 32-bit pixel buffer with a 5x7 capital font, scaled by whole pixels. Keeps no state; writes
// only inside the buffer it is given.
#include <cstdio>
#include <cstring>

#include "host/menu_render.h"
#include "ui/themes.h"

namespace {

// Seven rows of five dots, top row first, leftmost dot in bit 4 of its row.
constexpr uint64_t glyph(uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3, uint8_t r4, uint8_t r5, uint8_t r6) {
  return (uint64_t)r0 | (uint64_t)r1 << 5 | (uint64_t)r2 << 10 | (uint64_t)r3 << 15 | (uint64_t)r4 << 20 |
         (uint64_t)r5 << 25 | (uint64_t)r6 << 30;
}
constexpr uint64_t NONE = ~0ull;  // drawn as '?'

// Characters 32 to 95; the top row sits in the lowest five bits.
const uint64_t FONT[64] = {
    glyph(0, 0, 0, 0, 0, 0, 0),                     // space
    glyph(0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04),   // !
    NONE, NONE, NONE,                               // " # $
    glyph(0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03),  // %
    NONE,                                           // &
    glyph(0x0C, 0x04, 0x08, 0, 0, 0, 0),            // '
    glyph(0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02),  // (
    glyph(0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08),  // )
    NONE,                                           // *
    glyph(0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0),      // +
    glyph(0, 0, 0, 0, 0x0C, 0x04, 0x08),            // ,
    glyph(0, 0, 0, 0x1F, 0, 0, 0),                  // -
    glyph(0, 0, 0, 0, 0, 0x0C, 0x0C),               // .
    glyph(0, 0x01, 0x02, 0x04, 0x08, 0x10, 0),      // /
    glyph(0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E),  // 0
    glyph(0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E),  // 1
    glyph(0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F),  // 2
    glyph(0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E),  // 3
    glyph(0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02),  // 4
    glyph(0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E),  // 5
    glyph(0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E),  // 6
    glyph(0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08),  // 7
    glyph(0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E),  // 8
    glyph(0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C),  // 9
    glyph(0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0),         // :
    glyph(0, 0x0C, 0x0C, 0, 0x0C, 0x04, 0x08),      // ;
    glyph(0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02),  // <
    glyph(0, 0, 0x1F, 0, 0x1F, 0, 0),               // =
    glyph(0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08),  // >
    glyph(0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04),   // ?
    NONE,                                           // @
    glyph(0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11),  // A
    glyph(0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E),  // B
    glyph(0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E),  // C
    glyph(0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C),  // D
    glyph(0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F),  // E
    glyph(0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10),  // F
    glyph(0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F),  // G
    glyph(0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11),  // H
    glyph(0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E),  // I
    glyph(0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C),  // J
    glyph(0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11),  // K
    glyph(0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F),  // L
    glyph(0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11),  // M
    glyph(0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11),  // N
    glyph(0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E),  // O
    glyph(0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10),  // P
    glyph(0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D),  // Q
    glyph(0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11),  // R
    glyph(0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E),  // S
    glyph(0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04),  // T
    glyph(0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E),  // U
    glyph(0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04),  // V
    glyph(0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A),  // W
    glyph(0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11),  // X
    glyph(0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04),  // Y
    glyph(0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F),  // Z
    glyph(0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E),  // [
    NONE,                                           // backslash
    glyph(0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E),  // ]
    NONE,                                           // ^
    glyph(0, 0, 0, 0, 0, 0, 0x1F),                  // _
};

struct Canvas {
  uint32_t *px;
  int w, h, pitch;  // pitch in pixels
  int k;
};

uint32_t rgb(const LauncherThemeColor &c) {
  auto ch = [](float v) { return (uint32_t)(v <= 0 ? 0 : v >= 1 ? 255 : (int)(v * 255 + 0.5f)); };
  return ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// Blends colour over the rectangle, clipped to the buffer; the result is opaque.
void fill(const Canvas &cv, int x0, int y0, int x1, int y1, uint32_t colour, int alpha) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > cv.w) x1 = cv.w;
  if (y1 > cv.h) y1 = cv.h;
  if (alpha <= 0 || x0 >= x1 || y0 >= y1) return;
  if (alpha > 255) alpha = 255;
  const uint32_t a = (uint32_t)alpha, na = 255 - a;
  const uint32_t cr = colour >> 16 & 0xFF, cg = colour >> 8 & 0xFF, cb = colour & 0xFF;
  for (int y = y0; y < y1; y++) {
    uint32_t *row = cv.px + (size_t)y * cv.pitch;
    for (int x = x0; x < x1; x++) {
      const uint32_t p = row[x];
      const uint32_t r = (cr * a + (p >> 16 & 0xFF) * na) / 255, g = (cg * a + (p >> 8 & 0xFF) * na) / 255,
                     b = (cb * a + (p & 0xFF) * na) / 255;
      row[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
}

void outline(const Canvas &cv, int x0, int y0, int x1, int y1, int t, uint32_t colour) {
  fill(cv, x0, y0, x1, y0 + t, colour, 255);
  fill(cv, x0, y1 - t, x1, y1, colour, 255);
  fill(cv, x0, y0, x0 + t, y1, colour, 255);
  fill(cv, x1 - t, y0, x1, y1, colour, 255);
}

uint64_t glyph_of(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 32);
  uint64_t g = c >= 32 && c <= 95 ? FONT[c - 32] : NONE;
  return g == NONE ? FONT['?' - 32] : g;
}

// Draws text from x until a character would cross `limit`; returns the x after the last character.
int text(const Canvas &cv, int x, int y, const char *s, uint32_t colour, int limit) {
  const int k = cv.k;
  for (; s && *s; s++) {
    const unsigned char c = (unsigned char)*s;
    if (c >= 128) continue;
    if (x + 5 * k > limit) break;
    const uint64_t g = glyph_of(c);
    for (int row = 0; row < 7; row++)
      for (int col = 0; col < 5; col++)
        if (g >> (row * 5) & (0x10u >> col)) fill(cv, x + col * k, y + row * k, x + (col + 1) * k, y + (row + 1) * k, colour, 255);
    x += 6 * k;
  }
  return x;
}

int text_width(const Canvas &cv, const char *s) {
  int n = 0;
  for (; s && *s; s++)
    if ((unsigned char)*s < 128) n++;
  return n * 6 * cv.k;
}

void soft_value(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, char *out, size_t size) {
  out[0] = 0;
  if (!item) {
    std::snprintf(out, size, ">");
    return;
  }
  int v = 0;
  switch (item->kind) {
    case KELM_UI_ACTION: std::snprintf(out, size, ">"); return;
    case KELM_UI_TEXT: kelm_runtime_ui_current_text(ui, item, out, size); return;
    case KELM_UI_PARAGRAPH:
    case KELM_UI_DRAWING: return;
    default: break;
  }
  if (!kelm_runtime_ui_current_value(ui, item, &v)) {
    std::snprintf(out, size, "?");
    return;
  }
  if (item->kind == KELM_UI_TOGGLE) {
    std::snprintf(out, size, "%s", v ? "On" : "Off");
  } else if (item->kind == KELM_UI_CHOICE && item->choices) {
    kelm_runtime_ui_value_text(ui, item, out, size);
    if (std::strcmp(out, "Unavailable") == 0) std::snprintf(out, size, "?");
  } else {
    std::snprintf(out, size, "%d", v);
  }
}

void draw_toast(const Canvas &cv, const KelmRuntimeUi *ui) {
  if (!kelm_runtime_ui_toast_visible(ui)) return;
  const int k = cv.k;
  const LauncherTheme th = launcher_theme_by_name(nullptr, ui->spec.console);
  // Title, then the body split at line feeds; eight lines at most.
  char lines[8][320];
  int n = 0;
  if (ui->toast_title[0]) std::snprintf(lines[n++], sizeof lines[0], "%s", ui->toast_title);
  const char *p = ui->toast_body;
  while (*p && n < 8) {
    const char *nl = std::strchr(p, '\n');
    size_t len = nl ? (size_t)(nl - p) : std::strlen(p);
    std::snprintf(lines[n++], sizeof lines[0], "%.*s", (int)len, p);
    p += len + (nl ? 1 : 0);
  }
  int longest = 0;
  for (int i = 0; i < n; i++)
    if (text_width(cv, lines[i]) > longest) longest = text_width(cv, lines[i]);
  int w = longest + 8 * k;
  if (w > cv.w - 2 * k) w = cv.w - 2 * k;
  const int h = n * 9 * k + 6 * k;
  const int x0 = (cv.w - w) / 2, y0 = 4 * k;
  fill(cv, x0, y0, x0 + w, y0 + h, rgb(th.panel), (int)(230 * ui->backdrop_opacity));
  outline(cv, x0, y0, x0 + w, y0 + h, k / 2 < 1 ? 1 : k / 2, rgb(th.accent_text));
  for (int i = 0; i < n; i++) {
    const bool title = i == 0 && ui->toast_title[0];
    text(cv, x0 + 4 * k, 8 * k + i * 9 * k, lines[i], title ? rgb(th.accent_text) : rgb(th.text), x0 + w - k);
  }
}

}  // namespace

void kelm_runtime_ui_render_argb8888(KelmRuntimeUi *ui, uint32_t *pixels, int width, int height, int pitch_bytes) {
  if (!ui || !pixels || width <= 0 || height <= 0 || pitch_bytes < 4 * width) return;
  Canvas cv = {pixels, width, height, pitch_bytes / 4, height / 224 < 1 ? 1 : height / 224};
  if (!ui->open) {
    draw_toast(cv, ui);
    return;
  }
  const int k = cv.k;
  const LauncherSoftColors c = launcher_theme_soft_colors(ui->spec.console);
  // Rounded, so that the default dim gives exactly 130.
  const int dim_alpha = (int)(130.0 * ui->backdrop_dim * 255.0 / 150.0 + 0.5);
  fill(cv, 0, 0, width, height, 0, dim_alpha > 255 ? 255 : dim_alpha);

  int pw = 244 * k < width - 12 * k ? 244 * k : width - 12 * k;
  const int x0 = (width - pw) / 2, x1 = x0 + pw, y0 = 6 * k, y1 = height - 6 * k;
  fill(cv, x0, y0, x1, y1, c.panel, (int)(238 * ui->backdrop_opacity));
  outline(cv, x0, y0, x1, y1, k, c.accent);

  // Header: the menu title, then the page title inside a section.
  text(cv, x0 + 4 * k, y0 + 4 * k, ui->spec.title ? ui->spec.title : "Settings", c.accent, x1 - 4 * k);
  if (ui->in_section) {
    char title[256];
    kelm_runtime_ui_page_title(ui, title, sizeof title);
    text(cv, x0 + 4 * k, y0 + 13 * k, title, c.dim, x1 - 4 * k);
  }

  // Rows, scrolled so that the cursor stays visible.
  const int bar_top = y1 - 31 * k, list_top = y0 + 24 * k, row_h = 10 * k;
  const int visible = bar_top > list_top ? (bar_top - list_top) / row_h : 0;
  const uint64_t count = ui->in_section ? kelm_runtime_ui_page_entry_count(ui) : ui->section_count;
  const uint64_t cursor = ui->in_section ? ui->entry : ui->section;
  const uint64_t first = visible > 0 && cursor >= (uint64_t)visible ? cursor - (uint64_t)visible + 1 : 0;
  const KelmRuntimeUiItem *current = nullptr;
  bool current_folder = false;
  for (uint64_t i = first; visible > 0 && i < count && i < first + (uint64_t)visible; i++) {
    const int y = list_top + (int)(i - first) * row_h;
    const bool selected = i == cursor;
    char name[192] = "", value[128] = "";
    const KelmRuntimeUiItem *item = nullptr;
    const char *label;
    bool enabled = true;
    if (ui->in_section) {
      item = kelm_runtime_ui_page_entry(ui, i, name, sizeof name);
      label = item ? (item->label ? item->label : (item->kind == KELM_UI_PARAGRAPH ? item->help : "")) : name;
      enabled = !item || kelm_runtime_ui_item_enabled(ui, item);
      soft_value(ui, item, value, sizeof value);
      if (selected) {
        current = item;
        current_folder = item == nullptr;
      }
    } else {
      label = ui->sections[i];
      std::snprintf(value, sizeof value, ">");
      if (selected) current_folder = true;
    }
    if (selected) fill(cv, x0 + 2 * k, y, x1 - 2 * k, y + row_h - k, c.selected, 255);
    const int vw = text_width(cv, value);
    const int value_x = x1 - 4 * k - vw;
    text(cv, x0 + 4 * k, y + 2 * k, label, selected && enabled ? c.text : c.dim, value_x - 2 * k);
    text(cv, value_x, y + 2 * k, value, selected && enabled ? c.accent : c.dim, x1 - 4 * k);
  }

  // Bottom bar: the current row's help, the keys, the status line.
  fill(cv, x0 + k, bar_top, x1 - k, y1 - k, c.bar, 255);
  if (current && current->kind != KELM_UI_PARAGRAPH && current->help)
    text(cv, x0 + 4 * k, bar_top + 3 * k, current->help, c.text, x1 - 4 * k);
  text(cv, x0 + 4 * k, bar_top + 12 * k,
       current_folder ? "ENTER OPEN  ESC BACK" : "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT", c.dim, x1 - 4 * k);
  if (ui->status_frames > 0) {
    text(cv, x0 + 4 * k, bar_top + 21 * k, ui->status, c.accent, x1 - 4 * k);
    ui->status_frames--;
  }
  draw_toast(cv, ui);
}
