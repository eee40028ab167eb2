// PPU: dot-by-dot rendering and timing, the register ports $2000-$2007, the frame outputs.
#pragma once
#include <cstdint>
#include <cstdio>

extern uint16_t hw_frame_index[256 * 240];  // palette index bits 0-5, emphasis bits 6-8
extern uint8_t hw_frame_done;               // the PPU ended the frame (runner and chunks stop on it)
extern uint8_t hw_frame_end_hit;            // the stop was the frame end (line 241 dot 1)
extern uint8_t hw_observe_hit;              // the stop was the observation line
extern int32_t hw_observe_line;             // line that stops the frame runner for an observer; -1 none

void ppu_power_on();
void ppu_dot();
void ppu_half_dot();
uint8_t ppu_read(uint16_t address);
void ppu_write(uint16_t address, uint8_t value);
uint8_t ppu_nmi_output();  // nmi_enable && vblank
uint64_t ppu_state_hash(uint64_t h);
void ppu_state_dump(FILE *f);
