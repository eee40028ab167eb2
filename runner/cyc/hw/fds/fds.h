// Famicom Disk System RAM adapter: disk media, drive, sound unit and the side-swap / fast-load assist.
// Everything acts on single global records; the per-cycle entries (fds_cpu_clock, fds_audio_clock,
// fds_hle_snoop) never allocate, print or call through pointers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Options of a disk-image load (zero = defaults)
struct CycFdsOptions {
  int32_t profile;   // 0 "mesen", 1 "mesen2", 2 "hardware"; others behave as 0
  int32_t crc_mode;  // 0 computed block CRCs, 1 the fixed bytes 0x4D 0x62
  int32_t write_at;  // 0 at the head, 1 two bytes behind it
  uint8_t crc_check;
  uint8_t write_protect;
  uint8_t raw_sides;
  uint8_t pad;
  int32_t boot_side;  // side inserted at load; out of range: none
};
static_assert(sizeof(CycFdsOptions) == 20, "options record is 20 bytes");

// ---- Drive profiles
struct FdsProfile {
  uint32_t byte_period;
  uint32_t rewind_delay;
  uint8_t end_irq;
  uint8_t status_open_bus;
  uint8_t status_mirroring;
  uint8_t status_at_end;
  uint8_t direct_crc;
  uint8_t ext_bit7;
  uint8_t reserved[2];
};
static_assert(sizeof(FdsProfile) == 16, "profile rows are 16 bytes");
extern const FdsProfile PROFILES[3];

// ---- The disk media record
struct FdsSide {
  uint8_t *stream;  // current bytes as the head sees them (the game may overwrite them)
  uint32_t stream_len;
  uint8_t *base;  // the stream as built at load, never changed
  uint32_t base_len;
};

struct FdsMedia {
  CycFdsOptions options;
  FdsSide *sides;
  uint32_t side_count;
  int32_t side;  // -1 none
  uint8_t raw_sides;
  uint64_t hash;
  uint32_t disk_writes;
  uint64_t generation;
  uint8_t run_open;
  int32_t run_side;
  uint32_t run_start;
  int32_t run_bytes;
  uint32_t run_changed;
  uint32_t block_state;
  uint32_t block_start;
  int32_t block_crc_bytes;
  uint32_t block_type;
};
static_assert(sizeof(FdsMedia) == 112, "the media record is its 112-byte snapshot");
extern FdsMedia media;

// ---- Media and queries
void cyc_fds_default_options(CycFdsOptions *options);
bool cyc_fds_load_media(const uint8_t *image, size_t size, const CycFdsOptions *options);
bool cyc_is_fds();
uint32_t cyc_fds_side_count();
int32_t cyc_fds_side();
const uint8_t *cyc_fds_side_stream(uint32_t side, uint32_t *length);
const uint8_t *cyc_fds_side_base(uint32_t side, uint32_t *length);
uint32_t cyc_fds_disk_writes();
uint64_t cyc_fds_disk_generation();
bool cyc_fds_motor_on();
bool cyc_fds_writing();
bool cyc_fds_set_side_stream(uint32_t side, const uint8_t *bytes, uint32_t length);
bool cyc_fds_eject();
bool cyc_fds_insert(uint32_t side);
bool fds_drive_eject(uint32_t tag);
bool fds_drive_insert(uint32_t side, uint32_t tag);

// Block CRC-16 (reflected 0x8408) continued from crc over bytes.
uint16_t fds_block_crc(uint16_t crc, const uint8_t *bytes, size_t length);
// One side stream built from side data (the measuring pass when out is null); returns its length.
uint32_t nes_fds_side_stream(const uint8_t *image, size_t image_size, size_t side_offset, uint32_t side_size,
                             bool raw, const CycFdsOptions &options, uint8_t *out);

// Media internals the drive uses.
void fds_media_close_run();
void fds_media_disk_write(uint32_t position, uint8_t value, uint8_t *flags);
void fds_media_power_on();

// ---- Bus and clock (through the board framework for mapper 20)
void fds_cpu_write(uint16_t address, uint8_t value);
bool fds_cpu_read(uint16_t address, uint8_t *value);
bool fds_irq();
void fds_cpu_clock();
// Clocks from now on that raise no disk-system IRQ (UINT32_MAX: none can without a register access).
uint32_t fds_quiet_cycles();
void fds_power_on();
// The board's power-on: RAM at $6000-$DFFF, BIOS at $E000-$FFFF, CHR RAM, then fds_power_on.
void fds_board_power_on();

// ---- Diagnostics and states
uint64_t fds_state_hash(uint64_t h);
uint64_t fds_media_hash(uint64_t h);
void fds_state_dump(FILE *f);
size_t fds_media_snapshot_size();
void fds_media_snapshot(void *out);
void fds_media_restore(const void *in);
size_t fds_media_serialize(uint8_t *buffer, size_t capacity);
// All or nothing: with apply, every new stream is allocated before anything changes.
bool fds_media_deserialize(const uint8_t *bytes, size_t size, bool apply);
// The streams a successful apply replaced are kept until one of these: undo puts them back (a state
// load that fails after its media section), commit frees them.
void fds_media_apply_undo();
void fds_media_apply_commit();

// ---- Sound unit
void fds_audio_set_profile(int32_t profile);
void fds_audio_power_on();
void fds_audio_clock();
void fds_audio_write(uint16_t address, uint8_t value);
bool fds_audio_read(uint16_t address, uint8_t *value);
double fds_audio_level();
// The level as a function of the output byte (the media's profile without the output filter):
// where the byte is, else null; and the level of a value of it.
const uint8_t *fds_audio_level_key();
double fds_audio_key_level(uint8_t out);
void fds_audio_frame_end();
size_t cyc_fds_audio_state(uint8_t *out);  // 171 bytes
void fds_audio_state_dump(FILE *f);

// ---- Side swap and fast load
struct CycFdsHleConfig {
  uint8_t auto_swap;
  uint8_t fast_load;
  uint16_t id_check;    // CPU address of the BIOS disk-ID compare routine; 0 none
  uint16_t id_pointer;  // zero-page address of the pointer to the 10-byte ID pattern
};

struct CycFdsHleStatus {
  uint8_t auto_swap, fast_load, id_check_known, loading;
  int32_t pending_side;
  uint32_t swaps, bumps, spans, id_requests;
};

void cyc_fds_hle_configure(const CycFdsHleConfig *config);
void *fds_hle_state_ptr(size_t *size);
void fds_hle_power_on();
void fds_hle_snoop(uint16_t address);
void fds_hle_status_read();
void fds_hle_data();
void fds_hle_transfer();
void fds_hle_rewind();
void fds_hle_ready();
void fds_hle_host_disk_change();
void fds_hle_frame_end();
bool cyc_fds_hle_loading();
void cyc_fds_hle_status(CycFdsHleStatus *out);
uint64_t fds_hle_state_hash(uint64_t h);

