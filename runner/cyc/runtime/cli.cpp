// Command-line parsing of the runner: one table of options, each with its arity, whether it selects
// the headless road, and the function that stores (and checks) its value. Prints only on errors.
#include "runtime/cli.h"

#include <cerrno>
#include <cstdlib>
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
};

static bool fail(FILE *err, const char *message) {
  std::fputs(message, err);
  return false;
}

// A whole decimal number (optional sign) that fills the text.
static bool whole_long(const char *s, long *out) {
  if (!s || !*s) return false;
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (errno || *end || end == s || s[0] == ' ' || s[0] == '\t' || s[0] == '+') return false;
  *out = v;
  return true;
}

// A non-negative whole decimal number (digits only).
static bool digits_long(const char *s, size_t n, long *out) {
  if (n == 0 || n > 18) return false;
  long v = 0;
  for (size_t i = 0; i < n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

static bool range_pair(const char *name, const char *value, long *first, long *last, FILE *err) {
  const char *colon = std::strchr(value, ':');
  long a = 0, b = 0;
  if (!colon || !digits_long(value, (size_t)(colon - value), &a) || !digits_long(colon + 1, std::strlen(colon + 1), &b) ||
      b < a) {
    std::fprintf(err, "%s: expected FIRST:LAST\n", name);
    return false;
  }
  *first = a;
  *last = b;
  return true;
}

static bool set_flag_interp(CycCliOptions *o, char **, FILE *) { return o->interp_only = true; }
static bool set_align(CycCliOptions *o, char **v, FILE *) { return o->align = std::atol(v[0]), true; }
static bool set_ram_init(CycCliOptions *o, char **v, FILE *err) {
  if (!std::strcmp(v[0], "zeros")) o->ram_init = 1;
  else if (!std::strcmp(v[0], "ones")) o->ram_init = 2;
  else if (!std::strcmp(v[0], "pattern")) o->ram_init = 0;
  else return fail(err, "--ram-init: zeros, ones or pattern\n");
  return true;
}
static bool set_scale(CycCliOptions *o, char **v, FILE *) { return o->scale = std::atol(v[0]), true; }
static bool set_save_file(CycCliOptions *o, char **v, FILE *) { return o->save_file = v[0], true; }
static bool set_datach_file(CycCliOptions *o, char **v, FILE *) { return o->datach_save_file = v[0], true; }
static bool set_no_save(CycCliOptions *o, char **, FILE *) { return o->no_save = true; }
static bool set_barcode(CycCliOptions *o, char **v, FILE *) { return o->barcode = v[0], true; }
static bool set_barcode_frame(CycCliOptions *o, char **v, FILE *) { return o->barcode_frame = std::atol(v[0]), true; }
static bool set_barcode_cycles(CycCliOptions *o, char **v, FILE *) {
  return o->barcode_module_cycles = std::strtoul(v[0], nullptr, 10), true;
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
  if (!whole_long(v[0], &n) || n < 0 || n > 262) return fail(err, "--extra-scanlines: 0..262\n");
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
static bool set_frames(CycCliOptions *o, char **v, FILE *) {
  o->frames = std::atol(v[0]);
  return o->frames_given = true;
}
static bool set_realtime(CycCliOptions *o, char **, FILE *) { return o->realtime = true; }
static bool set_input(CycCliOptions *o, char **v, FILE *) { return o->input = v[0], true; }
static bool set_window_input(CycCliOptions *o, char **v, FILE *) { return o->window_input = v[0], true; }
static bool set_acccoin(CycCliOptions *o, char **, FILE *) { return o->acccoin = true; }
static bool set_spam(CycCliOptions *o, char **v, FILE *) {
  o->spam_page = std::atoi(v[0]);
  o->spam_row = std::atoi(v[1]);
  return o->spam = true;
}
static bool set_spam_seed(CycCliOptions *o, char **v, FILE *) {
  return o->spam_seed = (uint32_t)std::strtoul(v[0], nullptr, 10), true;
}
static bool set_spam_no_dpad(CycCliOptions *o, char **, FILE *) { return o->spam_no_dpad = true; }
static bool set_hash_out(CycCliOptions *o, char **v, FILE *) { return o->hash_out = v[0], true; }
static bool set_trace_frame(CycCliOptions *o, char **v, FILE *) { return o->trace_frame = std::atol(v[0]), true; }
static bool set_trace_out(CycCliOptions *o, char **v, FILE *) { return o->trace_out = v[0], true; }
static bool set_state_frame(CycCliOptions *o, char **v, FILE *) { return o->state_frame = std::atol(v[0]), true; }
static bool set_state_out(CycCliOptions *o, char **v, FILE *) { return o->state_out = v[0], true; }
static bool set_mem_frame(CycCliOptions *o, char **v, FILE *) { return o->mem_frame = std::atol(v[0]), true; }
static bool set_mem_out(CycCliOptions *o, char **v, FILE *) { return o->mem_out = v[0], true; }
static bool set_screenshot(CycCliOptions *o, char **v, FILE *) { return o->screenshot = v[0], true; }
static bool set_shot_every(CycCliOptions *o, char **v, FILE *) { return o->shot_every = std::atol(v[0]), true; }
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
  if (!colon || !digits_long(v[0], (size_t)(colon - v[0]), &frame) || !colon[1]) return fail(err, "--save-state: FRAME:FILE\n");
  o->save_states.push_back({frame, colon + 1});
  return true;
}
static bool set_load_state(CycCliOptions *o, char **v, FILE *) { return o->load_state = v[0], true; }
static bool set_mods_root(CycCliOptions *o, char **v, FILE *) { return o->mods_root = v[0], true; }
static bool set_present_out(CycCliOptions *o, char **v, FILE *) { return o->present_out = v[0], true; }
static bool set_present_every(CycCliOptions *o, char **v, FILE *) { return o->present_every = std::atol(v[0]), true; }
static bool set_present_size(CycCliOptions *o, char **v, FILE *err) {
  const char *x = std::strchr(v[0], 'x');
  long w = 0, h = 0;
  if (!x || !digits_long(v[0], (size_t)(x - v[0]), &w) || !digits_long(x + 1, std::strlen(x + 1), &h) || w < 1 || h < 1 ||
      w > 0x7FFFFFFF || h > 0x7FFFFFFF)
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
  if (!colon || !digits_long(text, (size_t)(colon - text), &frame)) return fail(err, MESSAGE);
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
    {"--virtual-pad", 1, 0, window_value},
    {"--exit-after", 1, 0, window_value},
    {"--config", 1, 0, window_value},
    {"--tcp", 1, 0, window_value},
    {"--hidden", 0, 0, window_value},
    {"--uncapped", 0, 0, window_value},
    {"--pause-unfocused", 0, 0, window_value},
    {"--help", 0, 0, set_help},
    {"-h", 0, 0, set_help},
};

static bool is_window_option(CliApply apply) { return apply == window_value; }

int cyc_cli_parse(int argc, char **argv, CycCliOptions *o, FILE *err) {
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    const CliOption *opt = nullptr;
    for (const CliOption &row : OPTIONS)
      if (!std::strcmp(arg, row.name)) {
        opt = &row;
        break;
      }
    // An option without its values is not recognised: it falls through to the extras.
    if (opt && i + opt->values < argc) {
      char **values = argv + i + 1;
      if (is_window_option(opt->apply)) {
        if (cyc_window() && cyc_window()->option) cyc_window()->option(opt->name, opt->values ? values[0] : "");
      }
      else if (!opt->apply(o, values, err)) return 2;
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
  cyc_session_print_options(out);
}
