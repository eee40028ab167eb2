// Command-line parsing of the runner: one table of options, each with its arity, whether it selects
// the headless road, and the function that stores (and checks) its value. Every number goes through
// one reading (whole, in range, named in its message). Prints only on errors.
#include "runtime/cli.h"

#include <climits>
#include <cstring>

#include "runtime/cyc.h"
#include "runtime/disk.h"

// Value checkers share one shape: store into the record, or write the option's message and fail.
typedef bool (*CliApply)(CycCliOptions *o, char **values, FILE *err);

struct CliOption {
  const char *name;
  uint8_t values;    // arguments that follow the option
  uint8_t headless;  // selects the headless road
  CliApply apply;
  uint8_t window = 0;  // handed to the game window as (name, value) once apply accepted it
};

static bool fail(FILE *err, const char *message) {
  std::fputs(message, err);
  return false;
}

// The last frame any frame option may name: frame numbers travel as 32-bit values.
static const long FRAME_MAX = INT32_MAX;

// The one reading of a number on the command line: an optional "-", then decimal digits that fill
// [begin, end), with a value in [min, max]. No blanks, no "+", no other base: "10x" or "" is no number.
static bool whole_number(const char *begin, const char *end, long min, long max, long *out) {
  const char *p = begin;
  const bool negative = p < end && *p == '-';
  if (negative && min >= 0) return false;
  if (negative) p++;
  if (p == end) return false;
  long v = 0;
  for (; p < end; p++) {
    if (*p < '0' || *p > '9') return false;
    const int digit = *p - '0';
    if (v > (LONG_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  if (negative) v = -v;
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

// A numeric option's value, or a sentence that names the option, what it takes and what it got.
// An option whose range depends on later choices (--align) passes LONG_MIN..LONG_MAX and checks the
// range where it is known.
static bool option_number(const char *name, const char *text, long min, long max, long *out, FILE *err) {
  if (whole_number(text, text + std::strlen(text), min, max, out)) return true;
  if (min == LONG_MIN && max == LONG_MAX) std::fprintf(err, "%s takes a whole number, not \"%s\"\n", name, text);
  else std::fprintf(err, "%s takes a whole number from %ld to %ld, not \"%s\"\n", name, min, max, text);
  return false;
}

static bool range_pair(const char *name, const char *value, long *first, long *last, FILE *err) {
  const char *colon = std::strchr(value, ':');
  long a = 0, b = 0;
  if (!colon || !whole_number(value, colon, 0, FRAME_MAX, &a) ||
      !whole_number(colon + 1, colon + 1 + std::strlen(colon + 1), a, FRAME_MAX, &b)) {
    std::fprintf(err, "%s: expected FIRST:LAST\n", name);
    return false;
  }
  *first = a;
  *last = b;
  return true;
}

static bool set_flag_interp(CycCliOptions *o, char **, FILE *) { return o->interp_only = true; }
// The range of --align depends on the region, which is known only at start-up.
static bool set_align(CycCliOptions *o, char **v, FILE *err) {
  return option_number("--align", v[0], LONG_MIN, LONG_MAX, &o->align, err);
}
static bool set_ram_init(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "zeros")) o->ram_init = 1;
  else if (!std::strcmp(v[0], "ones")) o->ram_init = 2;
  else if (!std::strcmp(v[0], "pattern")) o->ram_init = 0;
  else return fail(err, "--ram-init: zeros, ones or pattern\n");
  return true;
}
// 0 keeps the settings' scale; the window's own range is 1..8.
static bool set_scale(CycCliOptions *o, char **v, FILE *err) { return option_number("--scale", v[0], 0, 8, &o->scale, err); }
static bool set_save_file(CycCliOptions *o, char **v, FILE *) { return o->save_file = v[0], true; }
static bool set_datach_file(CycCliOptions *o, char **v, FILE *) { return o->datach_save_file = v[0], true; }
static bool set_no_save(CycCliOptions *o, char **, FILE *) { return o->no_save = true; }
static bool set_barcode(CycCliOptions *o, char **v, FILE *) { return o->barcode = v[0], true; }
// A negative frame and a zero module length are refused with the barcode's own message at start-up.
static bool set_barcode_frame(CycCliOptions *o, char **v, FILE *err) {
  return option_number("--barcode-frame", v[0], LONG_MIN, LONG_MAX, &o->barcode_frame, err);
}
static bool set_barcode_cycles(CycCliOptions *o, char **v, FILE *err) {
  long n = 0;
  if (!option_number("--barcode-module-cycles", v[0], 0, UINT32_MAX, &n, err)) return false;
  o->barcode_module_cycles = (unsigned long)n;
  return true;
}
static bool set_region(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "ntsc")) o->region = 0;
  else if (!std::strcmp(v[0], "pal")) o->region = 1;
  else return fail(err, "--region: ntsc or pal\n");
  return true;
}
static bool set_console(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "nes")) o->console = 1;
  else if (!std::strcmp(v[0], "famicom")) o->console = 2;
  else if (!std::strcmp(v[0], "default")) o->console = 0;
  else return fail(err, "--console: nes, famicom or default\n");
  return true;
}
static bool set_extra_scanlines(CycCliOptions *o, char **v, FILE *err) {
  long n = 0;
  if (!whole_number(v[0], v[0] + std::strlen(v[0]), 0, 262, &n)) return fail(err, "--extra-scanlines: 0..262\n");
  o->extra_scanlines = (int)n;
  return true;
}
static bool set_zapper_port(CycCliOptions *o, char **v, FILE *err) {
  if (std::strlen(v[0]) != 1 || v[0][0] < '0' || v[0][0] > '2') return fail(err, "--zapper-port: 0, 1 or 2\n");
  o->zapper_port = v[0][0] - '0';
  return true;
}
static bool set_zapper_input(CycCliOptions *o, char **v, FILE *) { return o->zapper_input = v[0], true; }
static bool set_headless(CycCliOptions *, char **, FILE *) { return true; }
static bool set_frames(CycCliOptions *o, char **v, FILE *err) {
  if (!option_number("--frames", v[0], 0, FRAME_MAX, &o->frames, err)) return false;
  return o->frames_given = true;
}
static bool set_realtime(CycCliOptions *o, char **, FILE *) { return o->realtime = true; }
static bool set_input(CycCliOptions *o, char **v, FILE *) { return o->input = v[0], true; }
static bool set_window_input(CycCliOptions *o, char **v, FILE *) { return o->window_input = v[0], true; }
static bool set_acccoin(CycCliOptions *o, char **, FILE *) { return o->acccoin = true; }
// The suite's page and row are compared with bytes of its RAM.
static bool set_spam(CycCliOptions *o, char **v, FILE *err) {
  long page = 0, row = 0;
  if (!option_number("--spam PAGE", v[0], 0, 255, &page, err) || !option_number("--spam ROW", v[1], 0, 255, &row, err))
    return false;
  o->spam_page = (int)page;
  o->spam_row = (int)row;
  return o->spam = true;
}
static bool set_spam_seed(CycCliOptions *o, char **v, FILE *err) {
  long seed = 0;
  if (!option_number("--spam-seed", v[0], 0, UINT32_MAX, &seed, err)) return false;
  o->spam_seed = (uint32_t)seed;
  return true;
}
static bool set_spam_no_dpad(CycCliOptions *o, char **, FILE *) { return o->spam_no_dpad = true; }
static bool set_hash_out(CycCliOptions *o, char **v, FILE *) { return o->hash_out = v[0], true; }
static bool set_trace_frame(CycCliOptions *o, char **v, FILE *err) {
  return option_number("--trace-frame", v[0], 0, FRAME_MAX, &o->trace_frame, err);
}
static bool set_trace_out(CycCliOptions *o, char **v, FILE *) { return o->trace_out = v[0], true; }
static bool set_state_frame(CycCliOptions *o, char **v, FILE *err) {
  return option_number("--state-frame", v[0], 0, FRAME_MAX, &o->state_frame, err);
}
static bool set_state_out(CycCliOptions *o, char **v, FILE *) { return o->state_out = v[0], true; }
static bool set_mem_frame(CycCliOptions *o, char **v, FILE *err) {
  return option_number("--mem-frame", v[0], 0, FRAME_MAX, &o->mem_frame, err);
}
static bool set_mem_out(CycCliOptions *o, char **v, FILE *) { return o->mem_out = v[0], true; }
static bool set_screenshot(CycCliOptions *o, char **v, FILE *) { return o->screenshot = v[0], true; }
// 0: no numbered screenshots.
static bool set_shot_every(CycCliOptions *o, char **v, FILE *err) {
  return option_number("--shot-every", v[0], 0, FRAME_MAX, &o->shot_every, err);
}
static bool set_wav_out(CycCliOptions *o, char **v, FILE *) { return o->wav_out = v[0], true; }
static bool set_ring_out(CycCliOptions *o, char **v, FILE *) { return o->ring_out = v[0], true; }
static bool set_ring_frames(CycCliOptions *o, char **v, FILE *err) {
  return range_pair("--ring-frames", v[0], &o->ring_first, &o->ring_last, err);
}
static bool set_frame_log(CycCliOptions *o, char **v, FILE *) { return o->frame_log = v[0], true; }
static bool set_frame_log_frames(CycCliOptions *o, char **v, FILE *err) {
  return range_pair("--frame-log-frames", v[0], &o->frame_log_first, &o->frame_log_last, err);
}
static bool set_frame_log_at(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "vblank")) o->frame_log_at = 0;
  else if (!std::strcmp(v[0], "mesen")) o->frame_log_at = 1;
  else return fail(err, "--frame-log-at: vblank or mesen\n");
  return true;
}
static bool set_miss_log(CycCliOptions *o, char **v, FILE *) { return o->miss_log = v[0], true; }
static bool set_capture_log(CycCliOptions *o, char **v, FILE *) { return o->capture_log = v[0], true; }
static bool set_ram_view_list(CycCliOptions *o, char **v, FILE *) { return o->ram_view_list = v[0], true; }
static bool set_save_state(CycCliOptions *o, char **v, FILE *err) {
  const char *colon = std::strchr(v[0], ':');
  long frame = 0;
  if (!colon || !whole_number(v[0], colon, 0, FRAME_MAX, &frame) || !colon[1]) return fail(err, "--save-state: FRAME:FILE\n");
  o->save_states.push_back({frame, colon + 1});
  return true;
}
static bool set_load_state(CycCliOptions *o, char **v, FILE *) { return o->load_state = v[0], true; }
static bool set_mods_root(CycCliOptions *o, char **v, FILE *) { return o->mods_root = v[0], true; }
static bool set_present_out(CycCliOptions *o, char **v, FILE *) { return o->present_out = v[0], true; }
// 0: only the final capture.
static bool set_present_every(CycCliOptions *o, char **v, FILE *err) {
  return option_number("--present-every", v[0], 0, FRAME_MAX, &o->present_every, err);
}
static bool set_present_size(CycCliOptions *o, char **v, FILE *err) {
  const char *x = std::strchr(v[0], 'x');
  long w = 0, h = 0;
  if (!x || !whole_number(v[0], x, 1, INT32_MAX, &w) || !whole_number(x + 1, x + 1 + std::strlen(x + 1), 1, INT32_MAX, &h))
    return fail(err, "--present-size: WxH\n");
  o->present_w = (int)w;
  o->present_h = (int)h;
  return true;
}
static bool set_fds_bios(CycCliOptions *o, char **v, FILE *) { return o->fds_bios = v[0], true; }
static bool set_fds_boot_disk(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "none")) return o->fds_boot_disk = -1, true;
  int side = parse_side(v[0]);
  if (side < 0) return fail(err, "--fds-boot-disk: none or a side\n");
  o->fds_boot_disk = side;
  return true;
}

static bool set_fds_event(CycCliOptions *o, char **v, FILE *err) {
  static const char MESSAGE[] = "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n";
  char text[64];
  std::snprintf(text, sizeof text, "%s", v[0]);
  char *colon = std::strchr(text, ':');
  long frame = 0;
  if (!colon || !whole_number(text, colon, 0, FRAME_MAX, &frame)) return fail(err, MESSAGE);
  char *word = colon + 1;
  char *eq = std::strchr(word, '=');
  const char *arg = nullptr;
  if (eq) {
    *eq = 0;
    arg = eq + 1;
  }
  if (!cyc_disk_event_valid(word, arg)) return fail(err, MESSAGE);
  o->fds_events.push_back(v[0]);
  return true;
}
static bool set_fds_profile(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "mesen")) o->fds_profile = 0;
  else if (!std::strcmp(v[0], "mesen2")) o->fds_profile = 1;
  else if (!std::strcmp(v[0], "hardware")) o->fds_profile = 2;
  else return fail(err, "--fds-profile: mesen, mesen2 or hardware\n");
  return true;
}
static bool set_fds_crc(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "computed")) o->fds_crc = 0;
  else if (!std::strcmp(v[0], "mesen")) o->fds_crc = 1;
  else return fail(err, "--fds-crc: computed or mesen\n");
  return true;
}
static bool set_fds_crc_check(CycCliOptions *o, char **, FILE *) { return o->fds_crc_check = true; }
static bool set_fds_write_protect(CycCliOptions *o, char **, FILE *) { return o->fds_write_protect = true; }
static bool set_fds_write_at(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "head")) o->fds_write_at = 0;
  else if (!std::strcmp(v[0], "mesen")) o->fds_write_at = 1;
  else return fail(err, "--fds-write-at: head or mesen\n");
  return true;
}
static bool set_fds_import(CycCliOptions *o, char **v, FILE *) { return o->fds_import_ips = v[0], true; }
static bool set_fds_export(CycCliOptions *o, char **v, FILE *) { return o->fds_export_ips = v[0], true; }
static bool set_fds_hle(CycCliOptions *o, char **v, FILE *) { return o->fds_hle = v[0], true; }
static bool window_value(CycCliOptions *, char **, FILE *) { return true; }
// The window counts its frames in 32 bits.
static bool window_exit_after(CycCliOptions *, char **v, FILE *err) {
  long n = 0;
  return option_number("--exit-after", v[0], 0, FRAME_MAX, &n, err);
}
// 0: the port from the environment or debug.ini; a negative port: no server.
static bool window_tcp(CycCliOptions *, char **v, FILE *err) {
  long n = 0;
  return option_number("--tcp", v[0], INT_MIN, 65535, &n, err);
}
static bool set_help(CycCliOptions *o, char **, FILE *) { return o->help = true; }

static const CliOption OPTIONS[] = {
    {"--interp-only", 0, 0, set_flag_interp},
    {"--align", 1, 0, set_align},
    {"--ram-init", 1, 0, set_ram_init},
    {"--scale", 1, 0, set_scale},
    {"--save-file", 1, 0, set_save_file},
    {"--datach-save-file", 1, 0, set_datach_file},
    {"--no-save", 0, 0, set_no_save},
    {"--barcode", 1, 1, set_barcode},
    {"--barcode-frame", 1, 0, set_barcode_frame},
    {"--barcode-module-cycles", 1, 0, set_barcode_cycles},
    {"--region", 1, 0, set_region},
    {"--console", 1, 0, set_console},
    {"--extra-scanlines", 1, 0, set_extra_scanlines},
    {"--zapper-port", 1, 0, set_zapper_port},
    {"--zapper-input", 1, 1, set_zapper_input},
    {"--headless", 0, 1, set_headless},
    {"--frames", 1, 1, set_frames},
    {"--realtime", 0, 1, set_realtime},
    {"--input", 1, 1, set_input},
    {"--window-input", 1, 0, set_window_input},
    {"--acccoin", 0, 1, set_acccoin},
    {"--spam", 2, 1, set_spam},
    {"--spam-seed", 1, 0, set_spam_seed},
    {"--spam-no-dpad", 0, 0, set_spam_no_dpad},
    {"--hash-out", 1, 1, set_hash_out},
    {"--trace-frame", 1, 1, set_trace_frame},
    {"--trace-out", 1, 1, set_trace_out},
    {"--state-frame", 1, 1, set_state_frame},
    {"--state-out", 1, 1, set_state_out},
    {"--mem-frame", 1, 1, set_mem_frame},
    {"--mem-out", 1, 1, set_mem_out},
    {"--screenshot", 1, 1, set_screenshot},
    {"--shot-every", 1, 1, set_shot_every},
    {"--wav-out", 1, 1, set_wav_out},
    {"--ring-out", 1, 1, set_ring_out},
    {"--ring-frames", 1, 0, set_ring_frames},
    {"--frame-log", 1, 1, set_frame_log},
    {"--frame-log-frames", 1, 0, set_frame_log_frames},
    {"--frame-log-at", 1, 0, set_frame_log_at},
    {"--miss-log", 1, 1, set_miss_log},
    {"--capture-log", 1, 1, set_capture_log},
    {"--ram-view-list", 1, 1, set_ram_view_list},
    {"--save-state", 1, 1, set_save_state},
    {"--load-state", 1, 1, set_load_state},
    {"--mods-root", 1, 0, set_mods_root},
    {"--present-out", 1, 0, set_present_out},
    {"--present-every", 1, 0, set_present_every},
    {"--present-size", 1, 0, set_present_size},
    {"--fds-bios", 1, 0, set_fds_bios},
    {"--fds-boot-disk", 1, 0, set_fds_boot_disk},
    {"--fds-event", 1, 0, set_fds_event},
    {"--fds-profile", 1, 0, set_fds_profile},
    {"--fds-crc", 1, 0, set_fds_crc},
    {"--fds-crc-check", 0, 0, set_fds_crc_check},
    {"--fds-write-protect", 0, 0, set_fds_write_protect},
    {"--fds-write-at", 1, 0, set_fds_write_at},
    {"--fds-import-ips", 1, 0, set_fds_import},
    {"--fds-export-ips", 1, 0, set_fds_export},
    {"--fds-hle", 1, 0, set_fds_hle},
    // Window options: handed on as (name, value); flags with "".
    {"--virtual-pad", 1, 0, window_value, 1},
    {"--exit-after", 1, 0, window_exit_after, 1},
    {"--config", 1, 0, window_value, 1},
    {"--tcp", 1, 0, window_tcp, 1},
    {"--hidden", 0, 0, window_value, 1},
    {"--uncapped", 0, 0, window_value, 1},
    {"--pause-unfocused", 0, 0, window_value, 1},
    {"--help", 0, 0, set_help},
    {"-h", 0, 0, set_help},
};

int cyc_cli_parse(int argc, char **argv, CycCliOptions *o, FILE *err) {
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    const CliOption *opt = nullptr;
    for (const CliOption &row : OPTIONS)
      if (!std::strcmp(arg, row.name)) {
        opt = &row;
        break;
      }
    if (opt && i + opt->values >= argc) {
      std::fprintf(err, "%s needs %s\n", opt->name, opt->values == 1 ? "a value" : "two values");
      return 2;
    }
    if (opt) {
      char **values = argv + i + 1;
      if (!opt->apply(o, values, err)) return 2;
      if (opt->window && cyc_window() && cyc_window()->option)
        cyc_window()->option(opt->name, opt->values ? values[0] : "");
      if (opt->headless) o->headless = true;
      if (o->help) return 0;
      i += opt->values;
      continue;
    }
    if (arg[0] == '-' || o->image) {
      bool needs_value = false;
      int index = i;
      if (!cyc_session_take_option(argc, argv, &index, &needs_value)) {
        // The usage follows, so that a guess at an option name is answered with the real ones.
        std::fprintf(err, "unknown argument: %s\n", arg);
        cyc_cli_usage(err, argv[0] ? argv[0] : "stratovane");
        return 2;
      }
      if (needs_value) {
        std::fprintf(err, "%s needs a value\n", arg);
        return 2;
      }
      i = index;
      continue;
    }
    o->image = arg;
  }
  return 0;
}

const char *cyc_cli_option_name(size_t i) { return i < sizeof OPTIONS / sizeof OPTIONS[0] ? OPTIONS[i].name : nullptr; }

void cyc_cli_usage(FILE *out, const char *program) {
  std::fprintf(out,
               "usage: %s <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n"
               "       [--save-file FILE] (raw battery RAM/EEPROM, loaded and atomically saved)\n"
               "       [--datach-save-file FILE] (shared internal EEPROM)\n"
               "       [--barcode DIGITS --barcode-frame N --barcode-module-cycles N]\n"
               "       headless: [--frames N] [--acccoin] [--hash-out FILE]\n"
               "       [--spam PAGE ROW] [--spam-seed N] [--spam-no-dpad] [--input FILE]\n"
               "       [--trace-frame N --trace-out FILE] [--state-frame N --state-out FILE]\n"
               "       [--miss-log FILE] [--capture-log FILE] [--ram-view-list FILE]\n"
               "       [--screenshot FILE [--shot-every N]] [--wav-out FILE]\n"
               "       [--console nes|famicom|default]\n"
               "       [--frame-log FILE [--frame-log-frames A:B]] [--ring-out FILE [--ring-frames A:B]]\n"
               "       FDS: [--fds-bios FILE] [--fds-boot-disk none|SIDE] [--fds-event F:ACTION]\n"
               "            [--fds-profile mesen|mesen2|hardware] [--fds-crc computed|mesen]\n"
               "            [--fds-crc-check] [--fds-write-protect] [--fds-write-at head|mesen]\n"
               "            [--save-file FILE | --no-save] [--fds-import-ips FILE] [--fds-export-ips FILE]\n"
               "            [--fds-hle auto-swap,fast-load|all|off] [--realtime]\n"
               "       [--save-state F:FILE] [--load-state FILE] [--mods-root DIR]\n"
               "       [--region ntsc|pal] (game default, or NES 2.0 header)\n"
               "       [--extra-scanlines N] MMC3 CPU budget enhancement, 0..262 (0: stock)\n"
               "       [--zapper-port N] [--zapper-input FILE] FRAME X Y TRIGGER schedule\n"
               "       window: [--pause-unfocused] [--tcp PORT] [--config FILE]\n"
               "       [--present-out FILE [--present-every N] [--present-size WxH]]\n",
               program);
  // The options the lines above leave out.
  std::fputs("       headless: [--headless] (without outputs) [--mem-frame N --mem-out FILE]\n"
             "       [--frame-log-at vblank|mesen]\n"
             "       [--ram-init zeros|ones|pattern] (CPU RAM at power-on)\n"
             "       window: [--exit-after N] [--hidden] [--uncapped] (needs --exit-after)\n"
             "       [--virtual-pad FILE] [--window-input FILE] (scripted controller, NES pad script)\n"
             "       [--help | -h] this text\n",
             out);
  cyc_session_print_options(out);
}
