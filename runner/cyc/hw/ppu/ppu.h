// PPU: the record shared by the dot-by-dot renderer and the register ports $2000-$2007, the frame
// outputs and the frame flags. The per-dot path allocates nothing and calls nothing virtual.
#pragma once
#include <cstdint>
#include <cstdio>

#include "hw/roads.h"
#include "hw/ppu/background.h"  // background-layer capture: the flag, the pipeline and the pixel call

// The picture processor's whole state. Zeroed by ppu_power_on, copied whole by save states; the fields
// from scanline to color (except io_decay_next) form the hashed and dumped field table.
struct PpuState {
  uint16_t scanline;  // 0-239 visible, 240 post-render, 241.. VBlank, pre-render 261 (PAL 311)
  uint16_t dot;       // 0..340
  uint8_t odd_frame, skipped_dot;
  uint8_t nmi_enable, inc32, sprite16, sprite_table, bg_table;  // $2000
  uint8_t greyscale, emphasis;                                  // $2001 bits 0 and 5-7 as applied
  uint8_t show_bg8, show_spr8, show_bg, show_spr;               // $2001 bits 1-4 as applied
  uint8_t eval_bg, eval_spr;                                    // show bits as seen by sprite evaluation
  uint8_t instant_bg, instant_spr;                              // show bits at the last $2001 write / landing
  uint8_t render_count;                                         // dots since rendering was enabled, up to 5
  uint8_t w2001_value, w2001_delay, w2001_emph_delay, w2001_oam_delay, w2001_was_rendering;
  uint8_t w2005_value, w2005_delay, w2006_delay;
  uint8_t copy_v;                                               // a delayed $2006 copy landed this dot
  uint16_t w2006_value, w2006_old_v;
  uint16_t v, t;
  uint8_t fine_x, addr_latch;
  uint8_t vblank, s0hit, s0hit_late, s0hit_pending1, s0hit_pending2, can_s0hit;
  uint8_t overflow, overflow_late;
  uint8_t vset, vset_latch1, vset_latch2, vblank_pending, read2002;
  uint8_t io_bus;                   // register-port data latch
  uint64_t io_decay_clock;          // dots counted while io_bus is non-zero
  uint64_t io_decay_deadline[8];    // per bit, the clock value at which it decays
  uint64_t io_decay_next;           // smallest deadline ahead, all ones for none (not hashed)
  uint8_t read_buffer, oam_addr;
  uint16_t vbus;                    // PPU address/data bus
  uint8_t octal_latch;              // low address byte captured by ALE
  uint8_t ale, rd, wr;
  uint8_t rd_sr, wr_sr;             // a CPU $2007 read / write waiting
  uint8_t rl[5], wl[5];             // read and write request pipelines
  uint8_t pd_rb, rd_ale, wr_ale, db_par, tstep_latch;
  uint8_t blnk_latch, pal_enable, write_data;
  uint16_t par_chr;                 // pattern address register
  uint8_t fetch_data, commit;       // commit: bit 0 tile, 1 attribute, 2 low plane, 3 high plane
  uint8_t lo_plane, hi_plane, attribute, attr_latch;
  uint16_t bg_lo, bg_hi, attr_lo, attr_hi;
  uint8_t oam2[32];
  uint8_t oam2_addr, oam2_full, oam2_reset;
  uint8_t eval_tick, eval_wrapped, eval_nine, eval_odd_corrupt;
  uint16_t sprite_row;
  uint8_t oam_buffer_in, oam_buffer, oam_latch;
  uint8_t spr_lo[8], spr_hi[8], spr_attr[8], spr_x[8];
  uint8_t load_tile, load_attr;
  uint8_t next_has_s0, cur_has_s0;
  uint8_t oamc_disabled, oamc_disabled_now, oamc_pending, oamc_index, oamc_reenabled;
  uint8_t palc_disabled, palc_v_left;
  uint8_t color[4];                 // pixel pipeline: [0] this dot, [3] written out
  uint8_t oam[256];
  uint8_t palette[32];              // 6-bit entries
  uint8_t ciram[4096];              // nametable RAM (2 KB used unless four-screen)
};

// One row of the hashed/dumped field table.
struct PpuField {
  const char *name;
  uint32_t offset, size;
};

// ---- ppu.cpp: the record, PPU memory, the frame outputs and the catch-up entry
extern PpuState ppu;
extern uint16_t hw_frame_index[256 * 240];  // palette index bits 0-5, emphasis bits 6-8
extern uint8_t hw_frame_bg[256 * 240];      // 1 where the background pixel was opaque and shown
extern uint8_t hw_frame_lines[240 * 6];     // per visible line at dot 1: v, fine_x, control, mask, 0
extern uint8_t hw_frame_done;               // the PPU ended the frame (runner and chunks stop on it)
extern uint8_t hw_frame_end_hit;            // the stop was the frame end (line 241 dot 1)
extern uint8_t hw_observe_hit;              // the stop was the observation line
extern int32_t hw_observe_line;             // line that stops the frame runner for an observer; -1 none
// HW_ROAD_PPU_SPANS in the switch mask (hw/roads.h) sends every dot down the full road (the
// reference of the catch-up spans); its bits keep the steady, batched, idle and request spans off
// one by one.
// Catch-up entry of the clock: runs the next n phases, dot and half dot in turn (the first a half dot
// when half_first), with exactly the effect of the same ppu_dot/ppu_half_dot calls one by one.
void ppu_run_phases(uint32_t n, bool half_first);
// Inside ppu_run_phases: which dot of the run (0 = the first) is being run, for the clock's timing
// of board watchers.
uint32_t ppu_run_dot_index();
const uint8_t *cyc_frame_lines();
const uint8_t *cyc_frame_bg_opaque();
const char *cyc_ppu_implementation();
// 0 not classified, 1 idle, 2 full road, 3 steady: rendering with nothing pending that the steady
// road leaves to the full road (kept until an access or the full road may change that).
extern uint8_t ppu_dot_kind;
extern uint8_t ppu_sm_rest;   // the $2007 request pipelines are all at rest (boards' windows read it)
// What the PPU needs of the loaded board, from its row: how nametable RAM A10 is chosen, whether
// pattern addresses are the board's own. Run at power-on and after a state is loaded.
void ppu_board_refresh();

// ---- dot.cpp: the per-dot road, the reference every catch-up road must match
void ppu_dot();
void ppu_half_dot();
// Rendering is off with nothing pending (also for the boards' deferring windows).
bool ppu_is_blank();
// Rendering off and nothing pending but the request pipelines and scroll writes.
bool ppu_blank_but_requests();
inline uint8_t ppu_nmi_output() { return ppu.nmi_enable & ppu.vblank; }

// ---- ports.cpp: power-on, the ports $2000-$2007, the port latch decay, state hash and dump
extern const PpuField ppu_fields[];
extern const uint32_t ppu_field_count;  // 109
constexpr uint64_t PPU_IO_DECAY_DOTS = 1786830;
void ppu_power_on();
uint8_t ppu_read(uint16_t address);
// A $2004 read with owed_dots dots still owed before it (NTSC): where the PPU idles and the latch
// keeps its bits through them, the read as ppu_read makes it, leaving them owed; else false.
bool ppu_oam_read_owing(uint32_t owed_dots, uint8_t *value);
void ppu_write(uint16_t address, uint8_t value);
// A $2000 write with owed_dots dots still owed before it: made where it changes nothing the owed
// dots read (the same control bits, the same name table all through), leaving them owed; else false.
bool ppu_control_write_owing(uint8_t value, uint32_t owed_dots);
// A $2004 write with owed_dots dots still owed before it: where they and the write's own dot fall on
// the lines after the picture and before the pre-render line (PAL: before the OAM refresh lines), no
// dot reads or moves OAM or its address and the write is taken, so it is made now as ppu_write makes
// it, leaving them owed (a sprite DMA in VBlank makes 256 of them); else false.
bool ppu_oam_write_owing(uint8_t value, uint32_t owed_dots);
// A $2007 write with owed_dots dots still owed before it: the port latch takes the byte, and the
// caller leaves the byte for the memory write (write_data) and the request's start
// (ppu_data_write_start) to land at their places among the owed phases; false where it may not.
bool ppu_data_write_owing(uint8_t value, uint32_t owed_dots);
// A $2006 write with owed_dots dots still owed before it (NTSC): where rendering is off and stays off
// through them and no $2005 or $2006 write lands in them, the owed dots neither read nor change t or
// the write toggle, so the port side is made now (the latch, t, the toggle). The second write of a
// pair sets *lands: its copy of t to v, which keeps v as the write finds it for the rendering
// glitch, is left to ppu_address_write_lands at its place among the owed phases, with t as the write
// leaves it (later owed writes may have changed t by then; the copy lands before any of them).
// False (nothing done) where it may not.
bool ppu_address_write_owing(uint8_t value, uint32_t owed_dots, bool *lands);
void ppu_address_write_lands(uint16_t t);
// A $2001 write that leaves rendering off, with owed_dots dots still owed before it (NTSC): where
// rendering is off and stays off through them, the latch takes the byte now and the mask's own work
// (emphasis, greyscale and their delayed parts) is left to ppu_mask_write_lands at its place among
// the owed phases, with the data bus as the write found it. False (nothing done) where it may not.
bool ppu_mask_write_owing(uint8_t value, uint32_t owed_dots);
void ppu_mask_write_lands(uint8_t value, uint8_t bus);
// A port write left among the owed phases of a catch-up. A $2007 write: after `phase` of them it
// gives the byte for the memory write (write_data), and where `start` is set its request starts
// there. Where `address` is set, a second $2006 write's copy of `t` to v sets off there instead;
// where `mask` is set, a $2001 write of `value` with the data bus at `bus` lands there.
struct PpuOwedWrite {
  uint32_t phase;
  uint8_t value;
  uint8_t start;
  uint8_t address;
  uint8_t mask = 0;
  uint16_t t = 0;
  uint8_t bus = 0;
};
// From a write request that has just started, at a dot, `done` phases into a run of n: runs on
// through the lone write requests that follow (w[*next] on) while each has rested before the next
// starts, and stops short of any other write and of what the blank road cannot take. Returns the
// phases run; *next moves past the writes started.
uint32_t ppu_write_train(const PpuOwedWrite *w, uint32_t count, uint32_t *next, uint32_t done, uint32_t n);
void ppu_data_write_start();
// No $2007 write request under way: none will take write_data until the next one starts.
bool ppu_data_write_at_rest();
// Dots ahead in which $2002 reads change nothing a later read would not change too (a CPU wait loop
// may pass them at once); 0 where not known.
uint32_t ppu_status_steady_dots();
void ppu_state_reloaded();
uint64_t ppu_state_hash(uint64_t h);
void ppu_state_dump(FILE *f);
void ppu_io_decay_step();                  // one dot of the register-port latch decay
void ppu_palette_corrupt(uint8_t pixel);  // palette corruption at the next pixel (alignment 2)
void ppu_oam_delay_landed();               // the OAM-corruption check of a delayed $2001 write
// Write hook of the mod interface: op 6 ($2006 second write) or 7 ($2007), address, value, increment.
void cyc_mod_set_ppu_write_hook(void (*fn)(int op, uint16_t address, uint8_t value, uint8_t increment));

// The owing port accesses above count what they made so in hw_road_counts; HW_ROAD_*_OWING in the
// switch mask refuses them. The tiles a board fetches its own way on the batched roads
// (hw/boards/own_fetch.h) have a switch bit of their own in that map.

// The catch-up roads (steady.cpp, idle.cpp, batch.cpp), sprite evaluation (sprite_eval.cpp) and
// pixels (pixels.cpp) are private to the PPU files: steps.h.

