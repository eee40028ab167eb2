// Compositor queries over the frame that just ended: the per-line PPU record, board-mapped pattern
// and nametable reads, and tile and sprite drawing into a caller's canvas. Read only: nothing here
// may change the machine (no board read with side effects, no PPU state written).
#include "runtime/compositor.h"

#include "hw/hw.h"

// ---- Per-line state

static const uint8_t *line_record_of(int line) {
  if (line < 0) line = 0;
  if (line > 239) line = 239;
  return hw_frame_lines + line * 6;
}

static uint16_t line_v(int line) {
  const uint8_t *r = line_record_of(line);
  return uint16_t(r[0] | r[1] << 8);
}

int cyc_render_line_scroll_x(int line) {
  const uint16_t v = line_v(line);
  const int coarse = (v & 0x1F) + 32 * ((v >> 10) & 1);
  // The record is taken two tiles (16 pixels) ahead of the line's first pixel; 496 = 512 - 16.
  return ((coarse * 8 + 496) & 0x1F8) | (line_record_of(line)[2] & 7);
}

int cyc_render_line_scroll_y(int line) {
  const uint16_t v = line_v(line);
  return ((v >> 5) & 0x1F) * 8 + ((v >> 12) & 7) + ((v & 0x800) ? 240 : 0);
}

uint16_t cyc_render_line_bg_table(int line) { return (line_record_of(line)[3] & 0x10) ? 0x1000 : 0; }
uint16_t cyc_render_line_sprite_table(int line) { return (line_record_of(line)[3] & 0x08) ? 0x1000 : 0; }
int cyc_render_line_sprite16(int line) { return (line_record_of(line)[3] >> 5) & 1; }
uint8_t cyc_render_line_mask(int line) { return line_record_of(line)[4]; }

// ---- Memory as the PPU sees it

const uint8_t *cyc_render_oam() { return ppu.oam; }

uint8_t cyc_render_chr(uint16_t address) {
  const HwCart &c = hw_cart;
  if (!c.chr_mem || !c.chr_size) return 0;
  address &= 0x1FFF;
  uint32_t i = (hw_board_row(c.mapper).facts & BOARD_CHR_INDEX) ? hw_cart_mmc5_chr_index(address)
                                                                : c.chr_off[(address >> 10) & 7] + (address & 0x3FFu);
  if (c.chr_is_ram)
    i %= c.chr_size;
  else if (i >= c.chr_size)
    return 0;
  return c.chr_mem[i];
}

uint8_t cyc_render_nametable(uint16_t address) {
  uint32_t page;
  if (hw_board_row(hw_cart.mapper).facts & BOARD_A10_HOOK) {
    page = (hw_cart_nt_a10(address) >> 10) & 1;  // the board drives CIRAM A10
  } else {
    if (hw_cart.four_screen) return ppu.ciram[address & 0xFFF];
    switch (hw_cart.mirroring & 3) {
      case 0: page = (address >> 11) & 1; break;
      case 1: page = (address >> 10) & 1; break;
      case 2: page = 0; break;
      default: page = 1; break;
    }
  }
  return ppu.ciram[page * 0x400 + (address & 0x3FF)];
}

uint8_t cyc_render_palette(uint8_t index) {
  index &= 0x1F;
  // Entries 0x10, 0x14, 0x18 and 0x1C are the backdrop entries below them, as the PPU stores them.
  if ((index & 3) == 0) index &= 0x0F;
  return ppu.palette[index] & 0x3F;
}

uint32_t cyc_render_color(uint8_t index) {
  const uint32_t emphasis = (line_record_of(239)[4] >> 5) & 7;
  return hw_palette_argb[cyc_render_palette(index) | emphasis * 64];
}

// ---- Drawing

void cyc_render_tile(uint32_t *canvas, int width, int height, int x, int y, uint16_t pattern, int palette,
                     uint8_t flags, const uint8_t *behind, uint8_t *written) {
  if (!canvas || width <= 0 || height <= 0) return;
  uint32_t colors[4];
  for (int c = 1; c < 4; c++) colors[c] = cyc_render_color(uint8_t((c + 4 * (palette & 7)) & 0x1F));
  for (int i = 0; i < 8; i++) {
    const int cy = y + i;
    if (cy < 0 || cy >= height) continue;
    const int r = (flags & CYC_TILE_FLIP_V) ? 7 - i : i;
    const uint8_t p0 = cyc_render_chr(uint16_t(pattern + r)), p1 = cyc_render_chr(uint16_t(pattern + r + 8));
    for (int j = 0; j < 8; j++) {
      const int cx = x + j;
      if (cx < 0 || cx >= width) continue;
      const int bit = (flags & CYC_TILE_FLIP_H) ? j : 7 - j;
      const int color = ((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1;
      if (!color) continue;
      const long at = long(cy) * width + cx;
      if ((flags & CYC_TILE_BEHIND) && behind && behind[at]) continue;
      canvas[at] = colors[color];
      if (written) written[at] = 1;
    }
  }
}

void cyc_render_sprites(uint32_t *canvas, int width, int height, int origin_x, const uint8_t *behind,
                        CycSpriteFilter filter, void *user) {
  if (!canvas || width <= 0 || height <= 0) return;
  const uint8_t *oam = ppu.oam;
  // Entry 0 is drawn last so that it ends on top, as the PPU's priority puts it.
  for (int index = 63; index >= 0; index--) {
    const uint8_t *e = oam + index * 4;
    if (e[0] >= 0xEF) continue;
    const int top = e[0] + 1;
    if (!(cyc_render_line_mask(top) & 0x10)) continue;
    int x = origin_x + e[3];
    if (filter && !filter(index, e, top, &x, user)) continue;
    const int tall = cyc_render_line_sprite16(top) ? 16 : 8;
    const uint16_t table = cyc_render_line_sprite_table(top);
    const uint8_t tile = e[1], attr = e[2];
    uint32_t colors[4];
    for (int c = 1; c < 4; c++) colors[c] = cyc_render_color(uint8_t(0x10 + (attr & 3) * 4 + c));
    for (int r = 0; r < tall; r++) {
      const int line = top + r;
      if (line >= height || line >= 240) break;
      const int row = (attr & 0x80) ? tall - 1 - r : r;
      const uint16_t pattern =
          tall == 8 ? uint16_t(table + tile * 16 + (row & 7))
                    : uint16_t((tile & 1) * 0x1000 + (tile & 0xFE) * 16 + (row > 7 ? 16 : 0) + (row & 7));
      const uint8_t p0 = cyc_render_chr(pattern), p1 = cyc_render_chr(uint16_t(pattern + 8));
      const bool left8 = (cyc_render_line_mask(line) & 0x04) != 0;
      for (int j = 0; j < 8; j++) {
        const int cx = x + j;
        if (cx < 0 || cx >= width) continue;
        if (!left8 && e[3] + j <= 7) continue;
        const int bit = (attr & 0x40) ? j : 7 - j;
        const int color = ((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1;
        if (!color) continue;
        const long at = long(line) * width + cx;
        if ((attr & 0x20) && behind && behind[at]) continue;
        canvas[at] = colors[color];
      }
    }
  }
}
