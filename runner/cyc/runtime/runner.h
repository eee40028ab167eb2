// The runner's services shared with the window and the tests: image headers, battery saves and
// default save paths, presentation (width state and picture builder), the AccuracyCoin drivers.
// Main thread only; presentation allocates nothing per frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hw/cart/cart.h"

// ---- Cartridge images and battery saves

// The 15 header fields hashed for the identity check, in their fixed order.
uint32_t nes_cart_identity_hash(const NesCartImage &image);

// "%s/saves/<image name without folders and last extension>.<extension>" beside the executable;
// creates the saves folder. False when the folder cannot be made or the path needs 1,024 or more.
bool default_save_path(const char *image_path, const char *extension, char out[1024]);
// Both resolved to full paths and compared without regard to case; false when equal or unresolvable.
bool save_paths_distinct(const char *a, const char *b);
// Loads a battery save into a nonvolatile region; a missing file is fine (nothing to load).
bool save_load(const char *path, uint32_t region);
// Writes a region atomically; a failure keeps the previous file and says so.
bool save_write(const char *path, uint32_t region);
// The saves switch (on unless --no-save).
bool cyc_host_saves_enabled();
void cyc_host_set_saves_enabled(bool on);

// ---- Presentation

typedef uint32_t CycVideoMode;  // 0 stock, 1 16:9, 2 21:9, 3 32:9, 4 fit
struct CycRenderStats {
  uint64_t composed, pillarboxed, native;
};
typedef int (*CycCompositor)(uint32_t *canvas, int width, int height, int native_x, const uint32_t *native,
                             void *user);

void cyc_video_set_mode(CycVideoMode mode);
void cyc_video_request_width(int width);
CycVideoMode cyc_video_mode();
int cyc_video_width();
int cyc_video_native_x0();
void cyc_video_window_ready();
void cyc_video_window_resized(int draw_w, int draw_h);
bool cyc_video_apply_pending();
// The name the TCP video command and the run report use ("?" for unknown modes).
const char *cyc_video_mode_name(CycVideoMode mode);
// The fit width for a drawable size (mode 4).
int cyc_video_fit_width(int draw_w, int draw_h);

const uint32_t *cyc_render_present(int *width, int *height);
void cyc_render_frame_done();
uint64_t cyc_render_generation();
void cyc_render_set_compositor(CycCompositor fn, void *user);
bool cyc_render_has_compositor();
void cyc_render_set_margins(int left, int right);
void cyc_render_set_native_origin(int x);
int cyc_render_native_origin(int width);
void cyc_render_stats(CycRenderStats *out);

// ---- AccuracyCoin drivers

struct AccCoinDriver {
  uint32_t state, frames, idle;
  uint8_t done, timed_out;
  uint32_t waiting;  // frames pressing Start without the test run starting
  uint8_t stall;     // why it timed out: 0 not, 1 no menu, 2 the run never started, 3 it never finished
};
struct AccCoinSpam {
  uint32_t state, frames;
  int32_t page, row;
  uint32_t rng;
  uint16_t addr_a, addr_b;
  uint8_t last_a, last_b;
  int32_t results, passes;
  uint32_t ticks;
  uint8_t dpad;
};
struct AccCoinReport {
  int passed, failed, skipped, not_run, total;
};

void acccoin_driver_init(AccCoinDriver *d);
uint8_t acccoin_driver_tick(AccCoinDriver *d, const uint8_t *ram);
// The message for a driver that gave up (a cartridge that is not AccuracyCoin never gets far), or null.
const char *acccoin_driver_stall_text(const AccCoinDriver *d);
void acccoin_spam_init(AccCoinSpam *s, const uint8_t *prg, size_t prg_size, int page, int row, uint32_t seed, bool dpad);
uint8_t acccoin_spam_tick(AccCoinSpam *s, const uint8_t *ram, FILE *stream);
uint16_t entry_result(const uint8_t *prg, size_t prg_size, int page, int index);
void acccoin_report(AccCoinReport *out, const uint8_t *prg, size_t prg_size, const uint8_t *ram, FILE *stream,
                    bool verbose);

// ---- Run logs and input scripts of headless runs

// Reads a pad input script ("FRAME [PORT:]BUTTONS" lines, disk commands); false after its message.
bool load_input(const char *path);
// Applies every step due by frame; returns the held bytes of the four ports.
const uint8_t *input_apply(long frame);
extern uint8_t input_held[4];
// Set when the game window replays an input script (--window-input).
extern bool window_scripted_input;
// The window's replay: false without a script; else the held bytes of the steps due by `frame`
// replace up to `count` of the window's bytes and the due disk events run.
bool cyc_host_window_replay(long frame, uint8_t *bytes, int count);

// "CYCFRAME" version 2: the file header, then one record per logged frame.
bool frame_log_begin(FILE *file);
void write_frame_log(FILE *file, long frame);
// The run observer for records taken at the observation line: the file, the frames it logs (a
// negative last: no end) and the frame being run.
void observe_frame_log_setup(FILE *file, long first, long last);
void observe_frame_log();
extern long observe_frame;

// Merges this run's interpreter-miss counters into the log at path; false after its message.
bool write_miss_log(const char *path);

// The 44-byte PCM header (mono, 16 bits) written at the start of the file; the stream returns to
// the end. Samples are appended as little-endian 16-bit values.
bool wav_header(FILE *file, int rate, uint64_t samples);
bool wav_append(FILE *file, const int16_t *samples, size_t count);

// "%.*s_%05ld%s": the path up to its extension (the last "." after the last "/" or ""), the frame,
// and the extension (".png" when the path has none).
std::string numbered_path(const char *path, long frame);
// The presented picture as a PNG (numbered: named by numbered_path); false after its message.
bool write_presentation(const char *path, long frame, double now_ms, bool numbered);
