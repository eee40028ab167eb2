// The command-line runner's options: one plain record filled by cyc_cli_parse, the usage text and
// the runner's entry points. Parsing only reads the argument vector; it starts nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// --save-state FRAME:FILE
struct CycStateRequest {
  long frame;
  const char *file;
};

struct CycCliOptions {
  const char *image = nullptr;
  bool help = false;      // --help or -h: the usage on standard output, nothing run
  bool headless = false;  // any option marked headless was given
  bool interp_only = false;
  long align = 0;
  int ram_init = 0;  // cyc_ram_init: 0 pattern, 1 zeros, 2 ones
  long scale = 0;
  const char *save_file = nullptr;
  const char *datach_save_file = nullptr;
  bool no_save = false;
  const char *barcode = nullptr;
  long barcode_frame = 0;
  unsigned long barcode_module_cycles = 1000;
  int region = -1;   // -1 from the cartridge, 0 NTSC, 1 PAL
  int console = -1;  // -1 from the generated program, else cyc_set_console kind 0..2
  int extra_scanlines = -1;  // -1 not given
  int zapper_port = -1;      // -1 not given
  const char *zapper_input = nullptr;
  long frames = 600;
  bool frames_given = false;
  bool realtime = false;
  const char *input = nullptr;
  const char *window_input = nullptr;
  bool acccoin = false;
  bool spam = false;
  int spam_page = 0, spam_row = 0;
  uint32_t spam_seed = 1;
  bool spam_no_dpad = false;
  const char *hash_out = nullptr;
  long trace_frame = -1;
  const char *trace_out = nullptr;
  long state_frame = -1;
  const char *state_out = nullptr;
  long mem_frame = -1;
  const char *mem_out = nullptr;
  const char *screenshot = nullptr;
  long shot_every = 0;
  const char *wav_out = nullptr;
  const char *ring_out = nullptr;
  long ring_first = 0, ring_last = -1;
  const char *frame_log = nullptr;
  long frame_log_first = 0, frame_log_last = -1;
  int frame_log_at = 0;  // 0 vblank, 1 mesen
  const char *miss_log = nullptr;
  const char *capture_log = nullptr;
  const char *ram_view_list = nullptr;
  std::vector<CycStateRequest> save_states;
  const char *load_state = nullptr;
  const char *mods_root = nullptr;
  const char *present_out = nullptr;
  long present_every = 0;
  int present_w = 0, present_h = 0;  // 0: not given
  // Disk-image options, kept as given for the disk start-up.
  const char *fds_bios = nullptr;
  int fds_boot_disk = -2;  // -2 not given, -1 none, else the side
  std::vector<std::string> fds_events;  // "FRAME:ACTION", checked
  int fds_profile = 0, fds_crc = 0, fds_write_at = 0;
  bool fds_crc_check = false, fds_write_protect = false;
  const char *fds_import_ips = nullptr, *fds_export_ips = nullptr;
  const char *fds_hle = nullptr;
};

// Parses argv[1..]. Window options are handed to the game window (see cyc_set_window), unknown
// ones to the extras. Numbers must be whole and in their option's range.
// Returns 0 when the run may go on (or help was asked for: parsing stops there), else the exit
// code (2) after the message went to err; an unknown argument's message is followed by the usage.
int cyc_cli_parse(int argc, char **argv, CycCliOptions *o, FILE *err);
// The usage text with the program path, followed by the extras' options.
void cyc_cli_usage(FILE *out, const char *program);
// The name of the runner's i-th option, or null past the last.
const char *cyc_cli_option_name(size_t i);


// The game window as the program hands it to the runner. The runtime never calls the window host
// itself: without a window only headless runs are possible.
struct CycWindowRoad {
  // A window option of the command line (--scale, --tcp, ...), as given.
  void (*option)(const char *option, const char *value);
  // Before the image is read: settings, mods and the launcher. Nonzero: end the run with exit code 0.
  int (*prelaunch)(char **image_path, const char *fds_bios_option, int8_t hle_out[2], const char **bios_out);
  // After power-on: runs the game window until it closes; returns the exit code.
  int (*run)(const char *image_path, const char *present_out, int present_every, int scale);
  // An error message box (no parent window); false when none was shown.
  bool (*error_box)(const char *title, const char *text);
};
// The window later runs use; null: none.
void cyc_set_window(const CycWindowRoad *window);
const CycWindowRoad *cyc_window();

// Runs the whole program for a parsed command line; returns the exit code.
int cyc_main(int argc, char **argv);
// The headless road after the common start-up; returns the exit code.
int cyc_headless_run(const CycCliOptions &o, const uint8_t *image, size_t image_size);
