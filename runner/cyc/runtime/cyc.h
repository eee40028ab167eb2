// The runtime's public header: frame runner, session layer over the game extras, save states and
// snapshots. The frame runner is the hot loop: it allocates nothing and works only on the global
// machine records; nothing here is thread-safe (main thread only).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "runtime/extras_table.h"
#include "runtime/mods.h"
#include "runtime/native.h"
#include "runtime/ram_views.h"

// ---- Frame runner

extern uint8_t cyc_run_native;  // generated code and RAM views may run (default 1)
extern uint64_t cyc_run_native_cycles;          // cycles inside generated code and RAM views
extern uint64_t cyc_run_interp_ram_cycles;      // interpreted, instruction starts in $0000-$1FFF
extern uint64_t cyc_run_interp_rom_cycles;      // interpreted, starts in PRG ROM
extern uint64_t cyc_run_interp_prg_ram_cycles;  // interpreted, $6000-$FFFF without PRG ROM
extern uint64_t cyc_run_interp_other_cycles;    // interpreted, $2000-$5FFF
extern uint32_t *cyc_run_miss;         // cyc_run_miss_slots() counters, or null
extern uint32_t *cyc_run_ram_miss;     // 65536 counters, or null
extern uint8_t *cyc_run_ram_opcodes;   // 65536 x 32 bytes (a 256-bit opcode set per address), or null
extern void (*cyc_run_observer)();     // called when the PPU stops at the observation line
extern int32_t cyc_hook_passed;        // instruction start whose hooks just fired, or -1
// HW_ROAD_INTERP_STRETCH in the switch mask (hw/roads.h) makes every instruction take the general step.

struct CycCpuState {
  uint16_t pc;
  uint8_t a, x, y, s;
  uint8_t p;  // N V 0 0 D I Z C
  uint8_t nmi_take, irq_take;
};

void cyc_run_frame();
// Runs until the CPU stands at pc with stack pointer s: 0 reached, 1 frame done, 2 stack moved
// above s, 3 CPU jammed.
int cyc_run_isolated(uint16_t pc, uint8_t s);
void cyc_cpu_state(CycCpuState *out);
void cyc_run_power_on();
uint64_t cyc_run_miss_slots();
uint32_t cyc_run_miss_index(uint16_t address);
void cyc_run_miss_decode(uint32_t index, uint32_t *bank, uint16_t *address);

// ---- RAM views and hooks as the runner sees them

struct CycRamViewStats {
  uint64_t cycles, runs, validations, rejections, invalidations, exits, interp;
};
extern CycRamViewStats cyc_ramview_stats;
extern uint8_t cyc_hooks_armed;
extern uint8_t cyc_hook_hit;
bool cyc_hooks_due(uint16_t pc);
void cyc_hooks_fire(uint16_t pc);
void cyc_hooks_frame_end();
bool cyc_hooks_validate();
void cyc_mod_frame_end();
int cyc_ramview_find(uint16_t pc);
void cyc_ramview_run(int view);
void cyc_ramview_interp(uint16_t pc);
void cyc_ramview_frame_end();
void cyc_ramview_power_on();

// RAM-view validity as save states and snapshots carry it.
extern uint8_t cyc_ram_code_dirty;
size_t cyc_ramview_validity_size();
void cyc_ramview_validity_get(void *out);
void cyc_ramview_validity_set(const void *in);
void cyc_ramview_revalidate();

// Plug-in save-state hooks.
typedef size_t (*CycModStateGet)(uint8_t *buffer, size_t capacity);
typedef bool (*CycModStateCheck)(const uint8_t *data, size_t length);
typedef bool (*CycModStateSet)(const uint8_t *data, size_t length);
uint32_t nes_mod_savestate_hook_count();
const char *nes_mod_savestate_hook_id_at(uint32_t index);
CycModStateGet nes_mod_savestate_hook_get_at(uint32_t index);
CycModStateCheck nes_mod_savestate_hook_validate_at(uint32_t index);
CycModStateSet nes_mod_savestate_hook_find_set(const char *id);

// Disk system entry points the runner and save states call (hw/fds).
bool cyc_is_fds();
void fds_audio_frame_end();
void fds_hle_frame_end();
size_t fds_media_serialize(uint8_t *buffer, size_t capacity);  // (null, 0) asks the size
bool fds_media_deserialize(const uint8_t *data, size_t length, bool apply);
void *fds_hle_state_ptr(size_t *size);
size_t fds_media_snapshot_size();
void fds_media_snapshot(void *out);
void fds_media_restore(const void *in);

// Presentation: a new picture generation (session start, frame end, state load).
void cyc_render_frame_done();

// ---- Session layer over the game extras (every call is safe without a table)

const CycHostExtras *cyc_session_extras();
// For an argument main does not know: true when the extras take it (index may advance to its
// value); needs_value is set when the value is missing or the option could not be stored.
bool cyc_session_take_option(int argc, char **argv, int *index, bool *needs_value);
void cyc_session_print_options(FILE *stream);
bool cyc_session_start();
void cyc_session_frame_begin();
void cyc_session_frame_end();
void cyc_session_logical_input(const uint8_t *bytes, size_t count);
void cyc_session_input(const uint8_t *pads);  // two pad bytes
uint8_t nes_input_seat(int seat);
void cyc_session_event(const void *data, size_t length);
uint32_t cyc_session_audio_rate(uint32_t rate);
void cyc_session_audio_mix(int16_t *samples, size_t count);
void cyc_session_state_loaded();
bool cyc_session_mods_init(const char *root, char *message, size_t capacity);
bool cyc_session_mods_enabled();
const void *cyc_session_mods_provider();
bool cyc_session_mods_start(const char *image_path, char *message, size_t capacity);
void cyc_session_mods_reapply();

// ---- Save states ("CYCSTATE") and in-memory snapshots
// Failures return false and write one sentence into error (when error && capacity > 0).

struct CycStateHost {
  // (null, 0) asks the size; then called with a buffer of that size and must return it again.
  size_t (*save)(uint8_t *buffer, size_t capacity);
  // apply = false only checks; apply = true takes the data.
  bool (*load)(const uint8_t *data, size_t length, bool apply);
};

bool cyc_state_save(uint8_t **data, size_t *size, char *error, size_t capacity);  // caller frees (free)
bool cyc_state_load(const uint8_t *data, size_t size, char *error, size_t capacity);
bool cyc_state_save_file(const char *path, char *error, size_t capacity);
bool cyc_state_load_file(const char *path, char *error, size_t capacity);
void cyc_state_set_host(const CycStateHost *host);  // copied; null removes

struct CycSnapshot;
CycSnapshot *cyc_snapshot_new();
void cyc_snapshot_free(CycSnapshot *snapshot);
void cyc_snapshot_take(CycSnapshot *snapshot);
void cyc_snapshot_restore(CycSnapshot *snapshot);
uint8_t *cyc_snapshot_cpu_ram(CycSnapshot *snapshot);
uint8_t *cyc_snapshot_cart_ram(CycSnapshot *snapshot, size_t *length);
