// Compositor queries: the PPU state of each visible line of the frame that just ended, pattern,
// nametable and palette reads as the PPU makes them, and tile and sprite drawing into a wide ARGB
// canvas. They only read the machine; main thread only, between frames.
#pragma once
#include <cstdint>

// Scroll of the line's first pixel, 0..511 and 0..479 (lines are clamped to 0..239).
int cyc_render_line_scroll_x(int line);
int cyc_render_line_scroll_y(int line);
uint16_t cyc_render_line_bg_table(int line);      // 0x0000 or 0x1000
uint16_t cyc_render_line_sprite_table(int line);  // 0x0000 or 0x1000
int cyc_render_line_sprite16(int line);           // 0 or 1
uint8_t cyc_render_line_mask(int line);           // the $2001 bits of the line

const uint8_t *cyc_render_oam();                // 256 bytes
uint8_t cyc_render_chr(uint16_t address);       // pattern byte as the board maps it now
uint8_t cyc_render_nametable(uint16_t address); // nametable byte as the board maps it now
uint8_t cyc_render_palette(uint8_t index);      // 6-bit palette RAM entry
uint32_t cyc_render_color(uint8_t index);       // its ARGB colour with the last line's emphasis

// Tile flags: bit 0 horizontal flip, bit 1 vertical flip, bit 2 behind (drawn only where the behind
// map is 0). Maps are width x height bytes.
enum : uint8_t { CYC_TILE_FLIP_H = 1, CYC_TILE_FLIP_V = 2, CYC_TILE_BEHIND = 4 };
void cyc_render_tile(uint32_t *canvas, int width, int height, int x, int y, uint16_t pattern, int palette,
                     uint8_t flags, const uint8_t *behind, uint8_t *written);

// Chooses whether OAM entry index (entry: its 4 bytes; top: its first line) is drawn; may move *x.
typedef int (*CycSpriteFilter)(int index, const uint8_t *entry, int top, int *x, void *user);
void cyc_render_sprites(uint32_t *canvas, int width, int height, int origin_x, const uint8_t *behind,
                        CycSpriteFilter filter, void *user);
