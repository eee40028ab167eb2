// The host side of disk images: image forms and IPS patches, the disk-save file and its policy,
// the disk actions (one-button swap, choices, scheduled events, fast-load options), the host section
// of save states, and the disk start-up of the runner. Main thread only; nothing here runs inside a
// frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hw/fds/fds.h"

struct CycCliOptions;

// ---- Disk images and IPS patches

struct NesFdsImage {
  const uint8_t *data;
  uint64_t size;
  uint64_t header;     // 16 for the fwNES form, else 0
  uint32_t side_size;  // 65,500 or 65,536
  uint32_t side_count;
  uint32_t tail;    // 0 exact, 1 shorter than the header promises, 2 longer
  uint32_t form;    // 1 fwNES, 2 headerless 65,500-byte sides, 3 raw 65,536-byte sides
  uint32_t status;  // 0 usable, 1 not a disk image, 2 no whole side
};
// format 3: raw sides. True when at least one whole side is present.
bool nes_fds_image(const uint8_t *bytes, size_t size, int format, NesFdsImage *out);
// Checks a patch and, with a destination, applies it over a copy of source (zeros past its end).
bool nes_fds_ips_apply(const uint8_t *patch, size_t patch_length, const uint8_t *source, size_t source_length,
                       uint8_t *destination, size_t capacity, size_t *result_length);
// The "PATCH" ... "EOF" records that turn image into rebuilt (same length).
std::vector<uint8_t> nes_fds_ips_diff(const uint8_t *image, const uint8_t *rebuilt, size_t length);

// ---- Disk saves

// Fills the disk-save record once the disk is loaded (the image bytes are copied).
void fds_save_setup(const char *save_path, const char *ips_path, const uint8_t *image, size_t size,
                    const NesFdsImage &form, const CycFdsOptions &options);
// Reads and puts back the disk save at start; false after its message (the file is left as it is).
bool fds_save_load();
// Applies a Mesen-style IPS save at start; false after its message.
bool fds_save_import_ips(const char *path);
// The generation now on the media counts as saved.
void fds_save_mark_saved();
// 1 idle, 2 eject, 3 exit, 4 timeout. True when nothing was due or every write succeeded.
bool fds_save_flush(int reason);
void cyc_host_frame_done(long frame);
void cyc_host_disk_ejected();
const char *cyc_host_disk_save_status();
const char *fds_save_path();
uint32_t fds_saves_written();
uint32_t fds_saves_failed();
// What was put back at start: 0 disk save, 1 Mesen IPS, -1 nothing; sides and file size.
int fds_save_loaded(uint32_t *sides, uint32_t *file_size);

// ---- Disk actions

struct CycDiskDriver {
  void *user;
  int32_t (*side)(void *user);
  int32_t (*count)(void *user);
  void (*eject)(void *user);
  bool (*insert)(void *user, int32_t side);
  bool (*motor)(void *user);
  bool (*writing)(void *user);
  const char *(*save_text)(void *user);
};

struct CycDiskAction {
  CycDiskDriver driver;
  uint32_t toast_ms;
  uint32_t insert_delay;
  uint64_t shown_until;
  uint8_t shown;
  int32_t target;
  uint8_t waiting;
  int32_t insert_due;
  int32_t last_side;
  uint32_t presses, peeks, swaps, inserts;
};

struct CycDiskToast {
  uint8_t shown, swap_pending, waiting;
  int32_t current, target, next, count;
  uint8_t motor;
  const char *save_text;
};

enum CycDiskActionKind { CYC_DISK_NONE, CYC_DISK_PEEK, CYC_DISK_SWAP, CYC_DISK_NEXT, CYC_DISK_INSERT };
const char *cyc_disk_action_word(int kind);

void cyc_disk_action_init(CycDiskAction *a, const CycDiskDriver *driver);
int cyc_disk_action_press(CycDiskAction *a, uint64_t now_ms, long frame);
int cyc_disk_action_choose(CycDiskAction *a, uint64_t now_ms, long frame, int32_t side);
void cyc_disk_action_cancel(CycDiskAction *a);
bool cyc_disk_action_frame(CycDiskAction *a, uint64_t now_ms, long frame);
bool cyc_disk_action_toast(const CycDiskAction *a, uint64_t now_ms, CycDiskToast *out);
void cyc_disk_side_name(char *buffer, size_t size, int32_t side);
void cyc_disk_toast_text(const CycDiskToast *t, const char *button, char *title, size_t title_size, char *body,
                         size_t body_size);

CycDiskAction *cyc_host_disk_action();
int cyc_host_disk_press(uint64_t now_ms, long frame);
int cyc_host_disk_choose(uint64_t now_ms, long frame, int32_t side);
bool cyc_host_disk_frame(uint64_t now_ms, long frame);
bool cyc_host_disk_eject(long frame);
bool cyc_host_disk_insert(long frame, int32_t side);
int32_t cyc_host_disk_selected();
int32_t cyc_host_disk_select(int32_t side);

// ---- Fast-load and side-swap options

// One request pair: [0] automatic swap, [1] fast load; bit 7 set = not given.
bool nes_fds_hle_parse(const char *text, uint8_t pair[2], const char **bad_word);
enum { HLE_GAME_TOML, HLE_SETTINGS, HLE_ENV, HLE_CLI, HLE_TOGGLE, HLE_SOURCES };
// Start-up facts for the plan: disk program, the ID routine, sides and readable sides.
void hle_setup(bool disk_program, uint16_t id_check, uint16_t id_pointer, uint32_t sides, uint32_t readable);
void hle_request(int source, const uint8_t pair[2]);
void hle_apply();
void cyc_host_hle_user_set(int option, uint8_t value);
const char *cyc_host_hle_toggle(int option);
const uint8_t *cyc_host_hle_plan();
// The whole plan behind those two bytes: per option [0] automatic swap, [1] fast load, whether it was
// refused and why, and the source that decided it ("default", "game.toml", "settings", "env", ...).
struct CycHlePlan {
  uint8_t planned[2];
  uint8_t refused[2];
  const char *reason[2];
  const char *source[2];
  uint8_t id_known;
};
const CycHlePlan *cyc_host_hle_plan_record();
const uint8_t *cyc_host_hle_request();
const char *cyc_host_hle_text();
double cyc_host_frame_seconds();
bool cyc_host_frame_unpaced();

// ---- Scheduled disk events and the host section of save states

int parse_side(const char *text);
bool add_disk_event(long frame, const char *word, const char *argument);
// Whether add_disk_event would take this word and argument (the option and log parsers check first).
bool cyc_disk_event_valid(const char *word, const char *argument);
bool disk_events_any();
void disk_events_skip_before(long frame);
void disk_tick(long frame);

size_t host_state_save(uint8_t *buffer, size_t capacity);
bool host_state_load(const uint8_t *bytes, size_t length, bool apply);
// The frame number the last applied host section carried, -1 when none was applied since the
// last forget.
int64_t host_state_loaded_frame();
void host_state_forget_frame();

// ---- Disk start-up of the runner

// Everything between reading a disk image and the identity check; 0 to go on, else the exit code.
// settings_bios and settings_hle come from the window's prelaunch (null / unset headless).
int disk_startup(const CycCliOptions &o, const char *image_path, const std::vector<uint8_t> &file,
                 const char *settings_bios, const int8_t settings_hle[2]);
// After power-on: the ring event of a put-back save.
void disk_startup_powered_on();
