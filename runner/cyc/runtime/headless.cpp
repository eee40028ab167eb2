// The command-line runner: the common start-up (image, identity, saves, console, region, power-on,
// session) and the headless road with its outputs and run report. Every output that cannot be
// written is an error (exit code 2), never a silent success. Runs on the main thread only.
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "hw/fds/fds.h"

#include "base/files.h"
#include "base/png.h"
#include "hw/hw.h"
#include "runtime/cli.h"
#include "runtime/cyc.h"
#include "runtime/disk.h"
#include "runtime/image_check.h"
#include "runtime/runner.h"

// ---- Host state section: the disk actions own its fields

static const CycStateHost HOST_STATE = {host_state_save, host_state_load};

// ---- Small helpers

static double now_seconds() {
  // The monotonic clock does not jump when the system time is set, so differences between two
  // calls can be used for pacing.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static void sleep_seconds(double s) {
  if (s <= 0) return;
  // Splits whole seconds from nanoseconds: 1.25 becomes 1 s and 250,000,000 ns. A signal can end
  // the sleep early, so a caller that needs the full time must look at the clock again.
  timespec ts{(time_t)s, (long)((s - (double)(time_t)s) * 1e9)};
  nanosleep(&ts, nullptr);
}

// A total of zero gives 0.0 instead of a division by zero.
static double percent(uint64_t part, uint64_t all) { return all ? 100.0 * (double)part / (double)all : 0.0; }

// A dump written whole through the atomic writer; false when any part of it failed.
static bool write_dump(const char *path, void (*dump)(FILE *)) {
  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) return false;
  // The callback writes straight to the stream, past cyc_atomic_write, so a failed write shows up
  // through the stream's error flag when commit looks at it.
  dump(af.f);
  return cyc_atomic_commit(&af);
}

static bool write_ring(const char *path, uint32_t first, uint32_t last) {
  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) return false;
  if (!cyc_ring_dump(af.f, first, last)) {
    // The dump reports its own failure, so the temporary is dropped and an earlier file at this
    // path stays.
    cyc_atomic_abort(&af);
    return false;
  }
  return cyc_atomic_commit(&af);
}

static bool write_view_list(const char *path) {
  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) return false;
  cyc_ramview_list(af.f);
  return cyc_atomic_commit(&af);
}

static bool close_stream(FILE *f) {
  // A stream that was not opened counts as closed without error, so callers need not ask which
  // outputs were requested.
  if (!f) return true;
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  // fclose stands first in the expression, so the stream is closed even when the flush has already
  // failed.
  return std::fclose(f) == 0 && ok;
}

// ---- Light-gun schedule

struct ZapperStep {
  int32_t frame, x, y, trigger;
};

// 0 ok, 1 unreadable, 2 invalid line, 4 an aim off the picture (*bad_x, *bad_y), 5 too many steps.
// Read a line at a time: memory follows the steps kept, never the file.
static int read_zapper_input(const char *path, std::vector<ZapperStep> *steps, int *bad_x, int *bad_y) {
  CycTextFile text;
  if (!cyc_text_open(&text, path, CYC_SCRIPT_FILE_MAX, nullptr)) return 1;
  char line[256];
  // Frames may repeat but not go back. Steps for the same frame are applied in file order, so the
  // last one stands.
  long previous = 0;
  int result = 0;
  while (cyc_text_line(&text, line, sizeof line)) {
    if (char *hash = std::strchr(line, '#')) *hash = 0;
    char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0 || *p == '\n' || *p == '\r') continue;
    long frame;
    int x, y, trigger;
    // Catches anything after the fourth number: a fifth field makes sscanf return 5, a missing one
    // less than 4, and both are refused. The tests on frame and trigger come after the count, so
    // they do not read unset values.
    char extra;
    if (std::sscanf(p, "%ld %d %d %d %c", &frame, &x, &y, &trigger, &extra) != 4 || frame < 0 || frame < previous ||
        frame > INT32_MAX || (trigger != 0 && trigger != 1)) {
      result = 2;
      break;
    }
    // On the picture, or -1 -1: aimed away from the screen.
    if (!((x == -1 && y == -1) || (x >= 0 && x < 256 && y >= 0 && y < 240))) {
      *bad_x = x;
      *bad_y = y;
      result = 4;
      break;
    }
    // Tested before the push, so a file with exactly CYC_SCRIPT_STEPS_MAX steps is accepted and
    // the next step is refused.
    if (steps->size() >= CYC_SCRIPT_STEPS_MAX) {
      result = 5;
      break;
    }
    previous = frame;
    steps->push_back({(int32_t)frame, x, y, trigger});
  }
  // A read error also ends the loop, as the end of the file does, so it is told apart here; a
  // result already set for a bad line is kept.
  if (!result && text.error) result = 1;
  cyc_text_close(&text);
  return result;
}

// ---- Headless road: set-up, the frame loop, the outputs

// One headless run: its options, its open outputs and the inputs that feed it frame by frame.
struct HeadlessRun {
  // Borrowed: the options and the image bytes that prg points into must outlive the run. For a
  // disk image prg stays null and prg_size 0.
  const CycCliOptions *o;
  const uint8_t *prg;
  size_t prg_size;
  // Owned by the run and null when not asked for; headless_close_outputs may therefore be called
  // at any stage.
  FILE *hash_file, *trace_file, *frame_log, *wav;
  // Counted while frames are drained and written into the WAV header at the end.
  uint64_t wav_samples;
  int audio_rate;
  AccCoinDriver driver;
  AccCoinSpam spam;
  std::vector<ZapperStep> zapper;
  // Index of the first step not yet applied; it only moves forward.
  size_t zapper_next;
  long frame;          // the next frame to run
  double deadline;     // --realtime: when the next frame is due
  bool output_failed;  // a screenshot failed: the run goes on, the exit code says so
  long load_frames;    // disk frames spent loading, and their wall time
  double load_seconds;
  double started;      // wall time at the first frame
  // Set by headless_disk_report and read by headless_final_outputs, which must therefore run after
  // it.
  bool disk_flush_failed;
};

// For paths that already return an error, so close results are dropped; headless_final_outputs
// closes the streams itself to see theirs. Clearing the pointers makes a second call harmless, and
// clearing the observer keeps it from writing to a closed frame log.
static void headless_close_outputs(HeadlessRun *r) {
  close_stream(r->hash_file);
  close_stream(r->trace_file);
  close_stream(r->frame_log);
  close_stream(r->wav);
  r->hash_file = r->trace_file = r->frame_log = r->wav = nullptr;
  cyc_run_observer = nullptr;
}

static int headless_cannot_open(HeadlessRun *r, const char *path) {
  std::fprintf(stderr, "cannot write %s\n", path);
  headless_close_outputs(r);
  cyc_trace_file = nullptr;
  return 2;
}

// The hash and trace files are opened before the first frame, so a bad path fails at once.
static int headless_open_outputs(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  if (o.hash_out) {
    r->hash_file = cyc_stream_open(o.hash_out, nullptr);
    if (!r->hash_file) return headless_cannot_open(r, o.hash_out);
    cyc_trace_enabled = 1;
  }
  // Without a frame number there is nothing to trace, so the file is not even created.
  if (o.trace_out && o.trace_frame >= 0) {
    r->trace_file = cyc_stream_open(o.trace_out, nullptr);
    if (!r->trace_file) return headless_cannot_open(r, o.trace_out);
    cyc_trace_enabled = 1;
  }
  return 0;
}

// The three interpreter-miss tables, counted from the first frame on.
static int headless_miss_tables(HeadlessRun *r) {
  if (!r->o->miss_log) return 0;
  // One counter for each index cyc_run_miss_index can give: 8 banks of 4 KB make 8 << 15 = 262,144
  // counters, or 1 MiB. While this table exists, run_until_frame_done steps one instruction at a
  // time, since the faster interpreter stretch does not count misses.
  cyc_run_miss = static_cast<uint32_t *>(std::calloc((size_t)cyc_run_miss_slots(), sizeof(uint32_t)));
  cyc_run_ram_miss = static_cast<uint32_t *>(std::calloc(65536, sizeof(uint32_t)));
  // 32 bytes, or 256 bits, for each address: one bit per opcode seen there. Opcode $A9 (169) sets
  // bit 1 of byte 21, because 169 = 21 * 8 + 1.
  cyc_run_ram_opcodes = static_cast<uint8_t *>(std::calloc(65536, 32));
  if (cyc_run_miss && cyc_run_ram_miss && cyc_run_ram_opcodes) return 0;
  std::fprintf(stderr, "cannot allocate the interpreter-miss tables for %s\n", r->o->miss_log);
  headless_close_outputs(r);
  return 2;
}

// Records after each frame, or (mesen) when the PPU reaches line 240 inside it.
static int headless_open_frame_log(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  if (!o.frame_log) return 0;
  r->frame_log = cyc_stream_open(o.frame_log, nullptr);
  if (!r->frame_log || !frame_log_begin(r->frame_log)) return headless_cannot_open(r, o.frame_log);
  // With 1 the observer writes the log from inside cyc_run_frame; with 0 headless_frame_outputs
  // writes it after the frame. Exactly one of them may do so, or frames would be logged twice.
  if (o.frame_log_at == 1) {
    observe_frame_log_setup(r->frame_log, o.frame_log_first, o.frame_log_last);
    // Makes cyc_run_frame stop at this line, call the observer and then carry on with the same
    // frame.
    hw_observe_line = 240;
    cyc_run_observer = observe_frame_log;
  }
  return 0;
}

static int headless_open_wav(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  // 48000 is what this run proposes; the rate the session returns is the one used for the machine
  // and the WAV header.
  r->audio_rate = (int)cyc_session_audio_rate(48000);
  if (!o.wav_out) return 0;
  // The run goes on without a WAV: r->wav stays null, and the later audio steps are skipped.
  if (!cyc_audio_enable(r->audio_rate)) {
    std::fprintf(stderr, "%s has no audio output\n", cyc_hw_name());
    return 0;
  }
  r->wav = cyc_stream_open(o.wav_out, nullptr);
  // The header is written now with zero samples to hold its place, and written again with the real
  // count in headless_final_outputs.
  if (!r->wav || !wav_header(r->wav, r->audio_rate, 0)) return headless_cannot_open(r, o.wav_out);
  std::printf("audio: %d Hz, %s output stage%s\n", r->audio_rate, cyc_console_name(cyc_console()),
              o.console < 0 ? " (the board's default)" : "");
  return 0;
}

static int headless_load_input(HeadlessRun *r) {
  if (!r->o->input || load_input(r->o->input)) return 0;
  headless_close_outputs(r);
  return 2;
}

static int headless_load_state(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  if (!o.load_state) return 0;
  char message[256] = "";
  // Done before the load, so a frame number found afterwards belongs to this state and not to an
  // earlier one.
  host_state_forget_frame();
  if (!cyc_state_load_file(o.load_state, message, sizeof message)) {
    std::fprintf(stderr, "--load-state %s: %s\n", o.load_state, message);
    headless_close_outputs(r);
    return 2;
  }
  cyc_session_state_loaded();
  const int64_t loaded = host_state_loaded_frame();
  // Prefers the frame number of the host section; when that is negative, the frame counter of the
  // machine serves instead.
  r->frame = loaded >= 0 ? (long)loaded : (long)cyc_ring_frame;
  // Disk events from before the continuing frame are passed over, as headless_read_zapper does
  // with its steps.
  disk_events_skip_before(r->frame);
  std::printf("state: loaded %s, continuing at frame %ld\n", o.load_state, r->frame);
  return 0;
}

// Steps before the first frame (a loaded state's frame) are already past.
static int headless_read_zapper(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  if (!o.zapper_input) return 0;
  CycZapperState zs{};
  cyc_zapper_state(&zs);
  int x = 0, y = 0;
  // Code 3 is made here, before the file is opened; read_zapper_input itself returns 0, 1, 2, 4 or
  // 5.
  int bad = zs.port == 0 ? 3 : read_zapper_input(o.zapper_input, &r->zapper, &x, &y);
  if (bad) {
    if (bad == 3) std::fputs("--zapper-input needs a Zapper port\n", stderr);
    else if (bad == 1) std::fprintf(stderr, "cannot read Zapper input %s\n", o.zapper_input);
    else if (bad == 4)
      std::fprintf(stderr, "%s: Zapper aim %d %d is off the picture (X 0 to 255 and Y 0 to 239, or -1 -1 for none)\n",
                   o.zapper_input, x, y);
    else if (bad == 5) std::fprintf(stderr, "%s: more than %zu steps\n", o.zapper_input, CYC_SCRIPT_STEPS_MAX);
    else std::fprintf(stderr, "%s: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n", o.zapper_input);
    headless_close_outputs(r);
    return 2;
  }
  while (r->zapper_next < r->zapper.size() && r->zapper[r->zapper_next].frame < r->frame) r->zapper_next++;
  return 0;
}

// Set again here: a loaded state may have changed the board's settings.
static int headless_extra_scanlines(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  if (o.extra_scanlines >= 0 && !cyc_set_extra_scanlines((uint32_t)o.extra_scanlines)) {
    std::fputs("--extra-scanlines requires an MMC3 cartridge\n", stderr);
    headless_close_outputs(r);
    return 2;
  }
  return 0;
}

static int headless_set_up(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  // The steps run in a fixed order. Outputs open before any input is read, the state is loaded
  // before the light-gun file because that skips steps by r->frame, and the extra scanlines come
  // last so that they hold over a loaded state. A failing step has closed the outputs itself.
  if (int rc = headless_open_outputs(r)) return rc;
  if (o.capture_log) cyc_ramview_capture_start();
  if (int rc = headless_miss_tables(r)) return rc;
  if (int rc = headless_open_frame_log(r)) return rc;
  if (int rc = headless_open_wav(r)) return rc;
  // Set up even without --acccoin, unlike the spam input below, which is prepared on request.
  acccoin_driver_init(&r->driver);
  if (o.spam) acccoin_spam_init(&r->spam, r->prg, r->prg_size, o.spam_page, o.spam_row, o.spam_seed, !o.spam_no_dpad);
  if (int rc = headless_load_input(r)) return rc;
  if (int rc = headless_load_state(r)) return rc;
  if (int rc = headless_read_zapper(r)) return rc;
  return headless_extra_scanlines(r);
}

static bool headless_done(const HeadlessRun &r) {
  const CycCliOptions &o = *r.o;
  // A finished driver ends the run even when the frame limit has not been reached; with spam the
  // driver does not run, so its flag is ignored.
  if (o.acccoin && !o.spam && r.driver.done) return true;
  // With --acccoin alone and no --frames the limit is off and the driver decides. The limit is a
  // frame number, not a count: with 600, a fresh run does frames 0 to 599, while a state
  // continuing at 600 or later runs none.
  return (o.frames_given || !o.acccoin || o.spam) && r.frame >= o.frames;
}

// Barcode, controllers, trace file and light gun for frame n.
static void headless_frame_inputs(HeadlessRun *r, long n) {
  const CycCliOptions &o = *r->o;
  // The result is not looked at, because startup_barcode_and_mods has already refused a code that
  // cannot be scanned.
  if (o.barcode && n == o.barcode_frame) cyc_scan_barcode(o.barcode, (uint32_t)o.barcode_module_cycles);

  // One source feeds the pads: spam goes before the driver, and the input script is used when
  // neither is on.
  if (o.spam) {
    cyc_set_controller(0, acccoin_spam_tick(&r->spam, cyc_cpu_ram(), stdout));
  } else if (o.acccoin) {
    cyc_set_controller(0, acccoin_driver_tick(&r->driver, cyc_cpu_ram()));
  } else {
    // Four bytes of held buttons. The session sees them before the machine does; the first two go
    // to the controller ports.
    const uint8_t *held = input_apply(n);
    cyc_session_logical_input(held, 4);
    cyc_session_input(held);
    cyc_set_controller(0, held[0]);
    cyc_set_controller(1, held[1]);
  }

  // Set for the one chosen frame and cleared for the others, so the trace covers exactly that
  // frame.
  cyc_trace_file = (n == o.trace_frame) ? r->trace_file : nullptr;

  // Applies each step that is due, not just one, so several steps for one frame leave the last in
  // force. Between steps nothing is set.
  while (r->zapper_next < r->zapper.size() && r->zapper[r->zapper_next].frame <= n) {
    const ZapperStep &z = r->zapper[r->zapper_next++];
    cyc_set_zapper(z.x, z.y, z.trigger != 0);
  }
  // Must be set before cyc_run_frame, since the frame-log observer runs inside it.
  observe_frame = n;
}

static void headless_wait_realtime(HeadlessRun *r) {
  // The deadline moves on by one frame from the previous deadline, not from now. A frame that ends
  // 3 ms late thus shortens the next wait by 3 ms, and the average speed holds.
  r->deadline += cyc_frame_seconds();
  for (;;) {
    double remaining = r->deadline - now_seconds();
    if (remaining <= 0) break;
    // Sleeps until about 1 ms before the deadline and then polls the clock, because a sleep may
    // overrun. With 10 ms left it sleeps 9 ms and polls for the rest.
    if (remaining > 0.002) sleep_seconds(remaining - 0.001);
  }
}

static void headless_hash_line(FILE *f, long n) {
  // Registers, flags and hashes are taken as they stand once the frame is over. The casts match
  // the printf formats whatever type uint64_t is on the platform.
  CycCpuState c{};
  cyc_cpu_state(&c);
  std::fprintf(f,
               "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu "
               "hw=%016llX\n",
               n, (unsigned long long)cyc_trace_hash, (unsigned long long)cyc_mem_state_hash(), c.pc, c.a, c.x, c.y, c.s,
               c.p, c.nmi_take, c.irq_take, (unsigned long long)cyc_cycle_count(), (unsigned long long)cyc_hw_state_hash());
}

// The outputs due after frame n; 2 when one that ends the run could not be written.
// Every sample the frame made, through the extras' mix.
static void headless_drain_audio(HeadlessRun *r) {
  int16_t block[4096];
  for (;;) {
    // Reads until the buffer is drained: 10,000 waiting samples come as 4096, 4096 and 1808, and
    // the short block ends the loop without another call. What is left unread would not reach this
    // frame's part of the WAV.
    const int32_t got = cyc_audio_read(block, 4096);
    if (got <= 0) break;
    cyc_session_audio_mix(block, (size_t)got);
    wav_append(r->wav, block, (size_t)got);  // errors surface when the file is closed
    // Counts what the session's mix was given, so the mix must keep the number of samples.
    r->wav_samples += (uint64_t)got;
    if (got < 4096) break;
  }
}

// Time follows from the frame number at a fixed 60.0988 frames a second, not from the clock: 60
// frames give about 998.4 ms however fast the run goes.
static double headless_ms(long frames) { return (double)frames * 1000.0 / 60.0988; }

static int headless_frame_outputs(HeadlessRun *r, long n) {
  const CycCliOptions &o = *r->o;
  if (r->frame_log && o.frame_log_at == 0 && n >= o.frame_log_first && (o.frame_log_last < 0 || n <= o.frame_log_last))
    write_frame_log(r->frame_log, n);
  if (r->hash_file) headless_hash_line(r->hash_file, n);
  if (r->wav) headless_drain_audio(r);

  // A failed dump ends the run with 2. The pictures further down only set output_failed, so the
  // run goes on and the exit code reports it at the end.
  if (o.state_out && n == o.state_frame && !write_dump(o.state_out, cyc_hw_state_dump)) {
    std::fprintf(stderr, "cannot write %s\n", o.state_out);
    return 2;
  }

  // The test for at least 1 comes first because n % 0 is undefined. Frame 0 divides by anything,
  // so with an interval of 60 the pictures follow frames 0, 60, 120 and so on.
  if (o.screenshot && o.shot_every >= 1 && n % o.shot_every == 0) {
    std::string path = numbered_path(o.screenshot, n);
    if (!cyc_write_png(path.c_str(), cyc_frame_argb(), 256, 240)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      r->output_failed = true;
    }
  }

  // The time passed is that of n + 1 frames, since frame n has finished by now.
  if (o.present_out && o.present_every >= 1 && n % o.present_every == 0 &&
      !write_presentation(o.present_out, n, headless_ms(n + 1), true))
    r->output_failed = true;

  if (o.mem_out && n == o.mem_frame && !write_dump(o.mem_out, cyc_mem_state_dump)) {
    std::fprintf(stderr, "cannot write %s\n", o.mem_out);
    return 2;
  }

  // The whole list is searched after each frame, so requests need no order and several files may
  // name the same frame.
  for (const CycStateRequest &s : o.save_states) {
    if (s.frame != n) continue;
    char message[256] = "";
    if (!cyc_state_save_file(s.file, message, sizeof message)) {
      std::fprintf(stderr, "--save-state %s: %s\n", s.file, message);
      return 2;
    }
    std::printf("state: saved %s after frame %ld\n", s.file, n);
  }
  return 0;
}

static int headless_frame_loop(HeadlessRun *r) {
  r->deadline = r->started = now_seconds();
  while (!headless_done(*r)) {
    // Kept apart because r->frame moves on before the frame runs: inputs and outputs use n, while
    // r->frame already names the next one.
    const long n = r->frame;
    headless_frame_inputs(r, n);
    if (disk_events_any()) disk_tick(n);
    cyc_host_disk_frame((uint64_t)((double)n * 1000.0 / 60.0988), n);
    r->frame = n + 1;
    const double started = now_seconds();
    cyc_session_frame_begin();
    cyc_run_frame();
    cyc_session_frame_end();
    cyc_host_frame_done(r->frame);
    // Asked after the frame has run, so a frame counts as loading by the state it ended in.
    const bool load_frame = cyc_is_fds() && cyc_fds_hle_loading();
    // Loading frames skip the wait when the host allows it. The deadline is then reset to now;
    // otherwise it would lag behind the clock and the next frames would rush to catch up.
    if (r->o->realtime && !(load_frame && cyc_host_frame_unpaced())) headless_wait_realtime(r);
    else if (r->o->realtime) r->deadline = now_seconds();
    if (load_frame) {
      r->load_frames++;
      // Measured after the pacing, so with --realtime the waits are included; the disk report
      // marks the figure as paced or unpaced.
      r->load_seconds += now_seconds() - started;
    }
    if (int rc = headless_frame_outputs(r, n)) return rc;
  }
  return 0;
}

// The run report: frames, cycles, and where the cycles that were not native went.
static void headless_print_report(const HeadlessRun &r) {
  const CycCliOptions &o = *r.o;
  if (o.spam)
    std::printf("spam: %d results, %d passed, %d failed\n", r.spam.results, r.spam.passes, r.spam.results - r.spam.passes);

  const uint64_t total = cyc_cycle_count();
  std::printf("mode=%s frames=%ld cycles=%llu native_cycles=%llu (%.1f%%)%s\n", cyc_run_native ? "native" : "interp-only",
              r.frame, (unsigned long long)total, (unsigned long long)cyc_run_native_cycles,
              percent(cyc_run_native_cycles, total), (o.acccoin && r.driver.timed_out) ? " TIMEOUT" : "");
  if (cyc_native_ram_view_count > 0 || cyc_ramview_stats.cycles > 0) {
    const uint64_t views = cyc_ramview_stats.cycles;
    // run_dispatch adds a view's cycles to both counters, so the ROM share is the difference: 900
    // native cycles with 200 in views leave 700. The comparison keeps the unsigned subtraction
    // from wrapping.
    const uint64_t rom = cyc_run_native_cycles >= views ? cyc_run_native_cycles - views : 0;
    std::printf("  native: ROM %llu (%.1f%%)  RAM views %llu (%.1f%%)\n", (unsigned long long)rom, percent(rom, total),
                (unsigned long long)views, percent(views, total));
  }
  // Skipped when native execution is off, since everything was interpreted then, and when native
  // code covered every cycle.
  if (cyc_run_native && cyc_run_native_cycles < total) {
    std::printf("  interpreted: ROM %llu (%.1f%%, add to cycle_seed_file)  RAM %llu (%.1f%%, CPU RAM code no view covers: "
                "--capture-log)",
                (unsigned long long)cyc_run_interp_rom_cycles, percent(cyc_run_interp_rom_cycles, total),
                (unsigned long long)cyc_run_interp_ram_cycles, percent(cyc_run_interp_ram_cycles, total));
    // This bucket takes code from $6000 up that run_dispatch does not count as ROM at $8000 or
    // above. On the disk system that is disk code in RAM; on a cartridge it may also be ROM mapped
    // below $8000.
    if (cyc_run_interp_prg_ram_cycles) {
      if (cyc_is_fds())
        std::printf("  PRG RAM %llu (%.1f%%, disk code no view covers: --capture-log)",
                    (unsigned long long)cyc_run_interp_prg_ram_cycles, percent(cyc_run_interp_prg_ram_cycles, total));
      else
        std::printf("  $6000+ %llu (%.1f%%, cartridge RAM, or ROM below $8000)",
                    (unsigned long long)cyc_run_interp_prg_ram_cycles, percent(cyc_run_interp_prg_ram_cycles, total));
    }
    if (cyc_run_interp_other_cycles)
      std::printf("  $2000-$5FFF %llu (%.1f%%)", (unsigned long long)cyc_run_interp_other_cycles,
                  percent(cyc_run_interp_other_cycles, total));
    std::printf("\n");
  }
  if (cyc_native_ram_view_count > 0)
    std::printf("  ram views: %u compiled (%u usable here), %llu entries, %llu validated, %llu rejected, %llu invalidated "
                "by stores, %llu block exits after code stores, %llu RAM instructions interpreted\n",
                (unsigned)cyc_native_ram_view_count, cyc_ramview_count(), (unsigned long long)cyc_ramview_stats.runs,
                (unsigned long long)cyc_ramview_stats.validations, (unsigned long long)cyc_ramview_stats.rejections,
                (unsigned long long)cyc_ramview_stats.invalidations, (unsigned long long)cyc_ramview_stats.exits,
                (unsigned long long)cyc_ramview_stats.interp);
  if (cyc_native_hook_site_count > 0) {
    CycHookStats hs{};
    CycModStats ms{};
    cyc_hooks_stats(-1, &hs);
    cyc_mod_stats(&ms);
    std::printf("mod hooks: %u sites, %llu callbacks run, %llu handled, %llu content mismatches; isolated calls: %llu in "
                "%llu scopes, %llu cycles, %llu failed\n",
                (unsigned)cyc_native_hook_site_count, (unsigned long long)hs.fired, (unsigned long long)hs.handled,
                (unsigned long long)hs.mismatched, (unsigned long long)ms.calls, (unsigned long long)ms.scopes,
                (unsigned long long)ms.call_cycles, (unsigned long long)ms.call_failures);
  }
  if (o.present_out) {
    CycRenderStats st{};
    cyc_render_stats(&st);
    std::printf("present: width %d (%s), %llu composed, %llu pillarboxed, %llu native\n", cyc_video_width(),
                cyc_video_mode_name(cyc_video_mode()), (unsigned long long)st.composed,
                (unsigned long long)st.pillarboxed, (unsigned long long)st.native);
  }
}

// Zero takes the plural too: "0 disk saves", "1 disk save".
static const char *plural(uint64_t n) { return n == 1 ? "" : "s"; }

// A disk image: the exit save, then what the drive and the fast-load logic did.
static void headless_disk_report(HeadlessRun *r) {
  if (!cyc_is_fds()) return;
  // Flushed before the counters are read, so the number printed includes the save made at exit. A
  // failure is remembered rather than returned, so the remaining outputs are still written.
  r->disk_flush_failed = !fds_save_flush(3);
  const uint32_t saves = fds_saves_written();
  const char *path = fds_save_path();
  std::printf("fds: side %d in the drive at exit, %u disk bytes written, %u disk save%s written%s%s, %llu FDS events "
              "recorded\n",
              cyc_fds_side(), cyc_fds_disk_writes(), saves, plural(saves), path ? " to " : " (no --save-file: in memory only)",
              path ? path : "", (unsigned long long)cyc_ring_total());
  CycFdsHleStatus st{};
  cyc_fds_hle_status(&st);
  std::printf("fds hle: %s; %u disk-ID request%s seen, %u auto swap%s, %u disk bump%s, %u load span%s, %ld load frames "
              "(%.2f s at 60 fps) took %.2f s%s; run %.2f s\n",
              cyc_host_hle_text(), st.id_requests, plural(st.id_requests), st.swaps, plural(st.swaps), st.bumps,
              plural(st.bumps), st.spans, plural(st.spans), r->load_frames, (double)r->load_frames * cyc_frame_seconds(),
              r->load_seconds, r->o->realtime ? " (paced)" : " (unpaced)", now_seconds() - r->started);
}

// The capture log (merged with the file's earlier runs) and the RAM-view list.
static int write_ram_logs(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  if (o.capture_log) {
    // A negative result means the log could not be written; otherwise it is the number of
    // variants, which may be zero.
    const long variants = cyc_ramview_capture_write(o.capture_log, cyc_native_program_name);
    if (variants < 0) {
      std::fprintf(stderr, "cannot write %s\n", o.capture_log);
      headless_close_outputs(r);
      return 2;
    }
    std::printf("capture-log: %llu RAM instructions ran with no view this run; %ld instruction variants -> %s\n",
                (unsigned long long)cyc_ramview_stats.interp, variants, o.capture_log);
  }
  if (o.ram_view_list && !write_view_list(o.ram_view_list)) {
    std::fprintf(stderr, "cannot write %s\n", o.ram_view_list);
    headless_close_outputs(r);
    return 2;
  }
  return 0;
}

// The outputs written once at the end: ring, hash and trace files closed, last screenshot, saves.
static int headless_final_outputs(HeadlessRun *r) {
  const CycCliOptions &o = *r->o;
  // A negative last frame means no upper end, passed on as the largest 32-bit number.
  if (o.ring_out && !write_ring(o.ring_out, (uint32_t)o.ring_first, o.ring_last < 0 ? 0xFFFFFFFFu : (uint32_t)o.ring_last)) {
    std::fprintf(stderr, "cannot write %s\n", o.ring_out);
    headless_close_outputs(r);
    return 2;
  }

  // Closed on its own, before the other streams, so that a write error in it is reported by name.
  // The observer is cleared next because it was set up with this stream.
  const bool frame_log_ok = close_stream(r->frame_log);
  r->frame_log = nullptr;
  cyc_run_observer = nullptr;
  if (!frame_log_ok) {
    std::fprintf(stderr, "cannot write %s\n", o.frame_log);
    headless_close_outputs(r);
    return 2;
  }
  if (o.miss_log && !write_miss_log(o.miss_log)) {
    headless_close_outputs(r);
    return 2;
  }
  if (int rc = write_ram_logs(r)) return rc;

  // The sample count is known only now, so the header is written again while the stream is still
  // open.
  const bool wav_ok = !r->wav || wav_header(r->wav, r->audio_rate, r->wav_samples);
  const bool wav_closed = close_stream(r->wav);
  r->wav = nullptr;
  // All streams are closed before any result is tested, so one failure does not leave another
  // open. The message names the first that failed, in the order WAV, hash, trace.
  const bool hash_ok = close_stream(r->hash_file), trace_ok = close_stream(r->trace_file);
  r->hash_file = r->trace_file = nullptr;
  if (!wav_ok || !wav_closed || !hash_ok || !trace_ok) {
    std::fprintf(stderr, "cannot write %s\n", !wav_ok || !wav_closed ? o.wav_out : !hash_ok ? o.hash_out : o.trace_out);
    return 2;
  }

  // The last picture goes to the path as given, while those taken during the run go through
  // numbered_path.
  if (o.screenshot && !cyc_write_png(o.screenshot, cyc_frame_argb(), 256, 240)) {
    std::fprintf(stderr, "cannot write %s\n", o.screenshot);
    r->output_failed = true;
  }
  // r->frame names the next frame to run, so the last one shown is r->frame - 1, and the time is
  // that of r->frame frames.
  if (o.present_out && !write_presentation(o.present_out, r->frame - 1, headless_ms(r->frame), false))
    r->output_failed = true;

  // Saves come last, so each earlier return leaves the battery files as they were at the start.
  if (r->disk_flush_failed) return 2;
  if (!o.no_save) {
    if (o.save_file && !save_write(o.save_file, 0)) return 2;
    if (o.datach_save_file && !save_write(o.datach_save_file, 1)) return 2;
  }
  return 0;
}

int cyc_headless_run(const CycCliOptions &o, const uint8_t *image, size_t image_size) {
  // The empty braces null the streams and zero the counters, which headless_close_outputs relies
  // on when set-up fails early.
  HeadlessRun r{};
  r.o = &o;
  NesCartImage cart{};
  if (nes_cart_image(image, image_size, &cart)) {
    r.prg = image + cart.data_offset;
    r.prg_size = cart.prg_size;
  }

  if (int rc = headless_set_up(&r)) return rc;

  const int loop_rc = headless_frame_loop(&r);
  // Cleared before the outputs are closed, since the last frame may have been the traced one.
  cyc_trace_file = nullptr;
  if (loop_rc) {
    headless_close_outputs(&r);
    return loop_rc;
  }

  // The disk report must come before the final outputs, because it flushes the disk save and they
  // turn its failure into exit code 2.
  headless_print_report(r);
  headless_disk_report(&r);
  if (int rc = headless_final_outputs(&r)) return rc;

  int result = 0;
  if (o.acccoin) {
    AccCoinReport report;
    acccoin_report(&report, r.prg, r.prg_size, cyc_cpu_ram(), stdout, false);
    // Exit code 1 means the run itself worked but a test failed or did not run.
    if (report.failed > 0 || report.not_run > 0) result = 1;
    // A driver that gave up is a failed run whatever the tables say (another cartridge has none).
    if (const char *why = acccoin_driver_stall_text(&r.driver)) {
      // Flushing first keeps the report on stdout ahead of this text when both go to the same
      // place.
      std::fflush(stdout);
      std::fputs(why, stderr);
      result = 1;
    }
  }
  std::fflush(stdout);
  // An output that failed outweighs the test result: 2 hides a 1.
  return r.output_failed ? 2 : result;
}

// ---- Start-up shared by both roads: each step returns 0 to go on, or the exit code

static int cannot_load(const char *path, const char *reason) {
  std::fprintf(stderr, "cannot load %s: %s\n", path, reason);
  return 2;
}

// Whether a refusal came after the header was read (the image is a cartridge image).
static bool header_was_read(const CycInesCheck &why) {
  switch (why.refusal) {
    // These four refusals leave the file open to be tried as a disk image. Any other value, a
    // newly added one included, counts as a cartridge, and so does CYC_INES_OK, which the caller
    // needs for its memory message.
    case CYC_INES_NOT_INES: case CYC_INES_SIZE_FIELD: case CYC_INES_NO_PRG: case CYC_INES_CUT_OFF: return false;
    default: return true;
  }
}

// A cartridge, or a disk image started by the disk start-up (which fills cart with the adapter's record).
static int startup_load_image(const char *image_path, const CycCliOptions &o, std::vector<uint8_t> *file,
                              NesCartImage *cart, bool *disk, const char *settings_bios, const int8_t *settings_hle) {
  *disk = false;
  char reason[CYC_IMAGE_REASON_MAX];
  int error = 0;
  if (!cyc_read_file(image_path, CYC_IMAGE_FILE_MAX, file, &error)) {
    cyc_image_read_reason(error, reason, sizeof reason);
    return cannot_load(image_path, reason);
  }
  // Both are set before either kind of image is started, so cartridge and disk begin with the same
  // choices.
  cyc_ram_init = (uint32_t)o.ram_init;
  cyc_run_native = o.interp_only ? 0 : 1;
  // A cartridge image is read, checked and loaded with one reading of its header.
  CycInesCheck why{};
  if (cyc_load_ines(file->data(), file->size(), cart, &why)) return 0;
  if (header_was_read(why)) {  // a cartridge no board of ours takes as it is, or no memory for it
    // The load failed although the check refused nothing, which leaves memory as the reason.
    if (why.refusal == CYC_INES_OK) return cannot_load(image_path, "out of memory");
    cyc_image_cartridge_reason(why, reason, sizeof reason);
    return cannot_load(image_path, reason);
  }
  // No cartridge header that could be read: a disk image, or the reason as the image check gives it.
  if (!cyc_image_bytes_usable(image_path, file->data(), file->size(), reason, sizeof reason))
    return cannot_load(image_path, reason);
  *disk = true;
  if (int rc = disk_startup(o, image_path, *file, settings_bios, settings_hle)) return rc;
  // The disk start-up is not handed cart, so the record is made up here: 8 KB of program for the
  // BIOS, 32 KB of RAM, 8 KB of picture RAM, and mapper 20, the number set aside for the disk
  // system. Later steps can then treat both kinds alike.
  std::memset(cart, 0, sizeof *cart);
  cart->prg_size = 8192;
  cart->prg_ram = 32768;
  cart->chr_ram = 8192;
  cart->mapper = 20;
  cart->vertical = 1;
  return 0;
}

// A compiled program runs only on the cartridge it was compiled from.
static int startup_check_program(const NesCartImage &cart) {
  // Without a program name no compiled game is built in, and any image may run.
  if (!cyc_native_program_name) return 0;
  // The header's identity is compared before the program bytes, so equal code under different
  // board settings is refused with a message of its own.
  if (nes_cart_identity_hash(cart) != cyc_native_cart_hash) {
    std::fputs("Cartridge metadata differs from the compiled program; regenerate native code\n", stderr);
    return 2;
  }
  uint32_t h = cyc_prg_hash();
  if (h != cyc_native_prg_hash) {
    std::fprintf(stderr, "PRG ROM does not match the ROM '%s' was recompiled from (hash %08X, expected %08X)\n",
                 cyc_native_program_name, h, cyc_native_prg_hash);
    return 2;
  }
  return 0;
}

// Battery saves: slot 0 the cartridge's, slot 1 the Datach reader's shared EEPROM.
static int startup_saves(const CycCliOptions &o, const char *image_path, const char **battery_out,
                         const char **datach_out) {
  // Static because *battery_out may point into it after this function has returned.
  static char default_save[1024];
  const char *battery = o.save_file;
  const char *datach = o.datach_save_file;
  *battery_out = *datach_out = nullptr;
  // Both results stay null, so nothing is loaded now and nothing is written at the end.
  if (o.no_save) return 0;
  // A default path is made only for the window, and only when the cartridge has memory to keep. A
  // headless run without --save-file thus touches no save file.
  if (!o.headless && !battery && cyc_nvram_size(0) != 0) {
    if (!default_save_path(image_path, "sav", default_save)) {
      std::fputs("cannot create cartridge save path\n", stderr);
      return 2;
    }
    battery = default_save;
  }
  // The save is written back at the end, so sharing a path would replace the ROM image. All path
  // checks come before the first load.
  if ((battery && !save_paths_distinct(battery, image_path)) || (datach && !save_paths_distinct(datach, image_path))) {
    std::fputs("save files must be different from the ROM image\n", stderr);
    return 2;
  }
  if (battery && datach && !save_paths_distinct(battery, datach)) {
    std::fputs("cartridge and Datach saves must use different files\n", stderr);
    return 2;
  }
  *battery_out = battery;
  *datach_out = datach;
  if (battery && !save_load(battery, 0)) return 2;
  if (datach && !save_load(datach, 1)) return 2;
  return 0;
}

static int startup_barcode_and_mods(const CycCliOptions &o, const char *image_path) {
  if (o.barcode && (o.barcode_frame < 0 || !cyc_scan_barcode(o.barcode, (uint32_t)o.barcode_module_cycles))) {
    std::fputs("barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n", stderr);
    return 2;
  }
  if (o.headless) {
    char message[512] = "";
    // Starting is tried only if the set-up worked, so the message comes from whichever of the two
    // failed.
    if (!cyc_session_mods_init(o.mods_root, message, sizeof message) ||
        !cyc_session_mods_start(image_path, message, sizeof message)) {
      std::fprintf(stderr, "%s\n", message);
      return 2;
    }
  }
  return 0;
}

static int startup_console_and_region(const CycCliOptions &o) {
  // A negative option means not given, here and for the region below: the console then comes from
  // the build and the region from the cartridge.
  cyc_set_console(o.console >= 0 ? (uint32_t)o.console : cyc_native_console);
  if (!cyc_set_region(o.region >= 0 ? (uint32_t)o.region : (cyc_cart_region() ? 1u : 0u))) {
    std::fputs("PAL timing is not supported for FDS\n", stderr);
    return 2;
  }
  // The --region option outranks the cartridge: with --region 0 the limit is 3 even for a PAL
  // cartridge, and with --region 1 it is 4.
  const long align_max = (o.region >= 0 ? o.region == 1 : cyc_cart_region()) ? 4 : 3;
  if (o.align < 0 || o.align > align_max) {
    std::fprintf(stderr, "--align: 0..%ld for this region\n", align_max);
    return 2;
  }
  std::printf("ppu: implementation=%s (build-fixed)\n", cyc_ppu_implementation());
  return 0;
}

static int startup_power_on(const CycCliOptions &o) {
  cyc_power_on((uint32_t)o.align);
  if (o.zapper_port >= 0) cyc_zapper_attach((uint32_t)o.zapper_port);
  cyc_run_power_on();
  disk_startup_powered_on();
  // Registered before either road starts, so --load-state and --save-state already find the host's
  // section.
  cyc_state_set_host(&HOST_STATE);
  // Gives the picture a size to compose for, since a headless run has no window to report one.
  if (o.present_w > 0) cyc_video_window_resized(o.present_w, o.present_h);
  if (!cyc_session_start()) return 2;
  // Applied here for both roads; the headless one does it again after loading a state.
  if (o.extra_scanlines >= 0 && !cyc_set_extra_scanlines((uint32_t)o.extra_scanlines)) {
    std::fputs("--extra-scanlines requires an MMC3 cartridge\n", stderr);
    return 2;
  }
  return 0;
}

static int window_run(const CycCliOptions &o, const char *image_path, const char *battery, const char *datach) {
  if (o.window_input) {
    if (!load_input(o.window_input)) return 2;
    window_scripted_input = true;
  }
  int result = cyc_window()->run(image_path, o.present_out, (int)o.present_every, (int)o.scale);
  // Flushed as soon as the window closes, but a failure is held back so that the battery saves are
  // still tried; it then replaces the window's result with 2.
  const bool disk_saved = !cyc_is_fds() || fds_save_flush(3);
  if (battery && !save_write(battery, 0)) return 2;
  if (datach && !save_write(datach, 1)) return 2;
  return disk_saved ? result : 2;
}

// Null until cyc_set_window is called; without it cyc_main accepts headless runs only. The pointer
// is kept, not copied, so the table must stay alive.
static const CycWindowRoad *s_window;
void cyc_set_window(const CycWindowRoad *window) { s_window = window; }
const CycWindowRoad *cyc_window() { return s_window; }

int cyc_main(int argc, char **argv) {
  CycCliOptions o;
  cyc_ring_dump_at_exit_from_env();
  if (argc > 1) {
    int rc = cyc_cli_parse(argc, argv, &o, stderr);
    if (rc) return rc;
  }
  if (o.help) {
    cyc_cli_usage(stdout, argc > 0 ? argv[0] : "stratovane");
    return 0;
  }
  cyc_host_set_saves_enabled(!o.no_save);
  // A path on the command line goes before the built-in one. The const is cast away because
  // prelaunch takes a char ** and may put another path there.
  char *image_path = const_cast<char *>(o.image ? o.image : cyc_native_fds_image_path);
  const char *program = argc > 0 ? argv[0] : "stratovane";

  // Both start at -1 and are handed to prelaunch to fill; a headless run does not pass them on.
  int8_t hle[2] = {-1, -1};
  const char *settings_bios = nullptr;
  if (!o.headless && !(s_window && s_window->prelaunch && s_window->run)) {
    std::fputs("this program has no game window: run it with --headless\n", stderr);
    return 2;
  }
  // Any nonzero answer ends the program with 0, as an ordinary exit and not an error.
  if (!o.headless && s_window->prelaunch(&image_path, o.fds_bios, hle, &settings_bios) != 0) return 0;
  if (!image_path) {
    cyc_cli_usage(stderr, program);
    return 2;
  }

  std::vector<uint8_t> file;
  NesCartImage cart{};
  const char *battery = nullptr, *datach = nullptr;
  bool disk = false;
  for (const std::string &event : o.fds_events) {
    // Checked by the parser: FRAME:WORD[=SIDE].
    std::string text = event.substr(0, 63);
    // For "120:WORD=1" the colon is at 3 and the equals sign at 8, so the word is the 8 - 3 - 1 =
    // 4 characters between them and the side is "1". atol reads 120 and stops at the colon.
    const size_t colon = text.find(':'), eq = text.find('=', colon);
    const std::string word = text.substr(colon + 1, eq == std::string::npos ? std::string::npos : eq - colon - 1);
    const std::string arg = eq == std::string::npos ? "" : text.substr(eq + 1);
    // A null side tells "not given" apart from an empty one.
    add_disk_event(std::atol(text.c_str()), word.c_str(), eq == std::string::npos ? nullptr : arg.c_str());
  }
  // The order from here on matters: the image must be loaded before it can be compared with the
  // compiled program, have its saves filled in, or be powered on.
  if (int rc = startup_load_image(image_path, o, &file, &cart, &disk, settings_bios, o.headless ? nullptr : hle))
    return rc;
  if (int rc = startup_check_program(cart)) return rc;
  // Disk images skip this and keep both paths null; their save is written by fds_save_flush.
  if (!disk)
    if (int rc = startup_saves(o, image_path, &battery, &datach)) return rc;
  if (int rc = startup_barcode_and_mods(o, image_path)) return rc;
  if (int rc = startup_console_and_region(o)) return rc;
  if (int rc = startup_power_on(o)) return rc;

  if (!o.headless) return window_run(o, image_path, battery, datach);
  // Keep the saves that were loaded: the run writes them back at its end.
  CycCliOptions run = o;
  // Replaced by what startup_saves settled on, so a path it left null is not written at the end of
  // the run.
  run.save_file = battery;
  run.datach_save_file = datach;
  // file must stay alive until this returns, because the run keeps a pointer into its bytes.
  return cyc_headless_run(run, file.data(), file.size());
}
