// The disk system's BIOS: which file to take (command line, settings, build default), whether it is
// the expected 8 KB file (size and CRC-32, with an optional sidecar), and whether a game file is a
// disk image. Only reads files; never changes the machine.
#pragma once
#include <cstddef>
#include <cstdint>

// Where a disk program's BIOS may come from; each path may be null or empty.
struct CycFdsBiosSources {
  const char *cli_path;       // --fds-bios
  const char *settings_path;  // Bios in config.ini's [FDS]
  const char *toml_path;      // the build-time BIOS path
  uint32_t expected_crc;      // 0: look it up
};

// The CRC-32 of the RAM adapter's own BIOS, expected when neither the caller nor a sidecar names one.
extern const uint32_t cyc_fds_bios_builtin_crc;

struct CycFdsBiosCheck {
  int32_t status;  // 0 right, 1 no usable file, 2 not the expected BIOS
  char path[1024];
  const char *source;
  uint64_t size;
  uint32_t crc;
  uint32_t expected_crc;
  uint32_t expected_size;
  uint8_t *data;  // the 8,192 bytes, kept only on request; owned (new[]) by the caller
  char message[160];
};

// The expected CRC-32: crc when nonzero, else the sidecar's (else the built-in one); size = 8192
// unless the sidecar says otherwise.
uint32_t cyc_fds_bios_expected(const char *path, uint32_t crc, uint32_t *size);
// The BIOS is 8 KB whatever a sidecar says; a sidecar's other size is named as what it is, so that
// a file matching the sidecar is not told it was expected: "" for 8192, else BEFORE + "its sidecar's
// size N is refused: the BIOS is 8192 bytes" + AFTER.
void cyc_fds_sidecar_size_note(uint32_t expected_size, const char *before, const char *after, char *out, size_t size);
int32_t cyc_fds_bios_check(const char *path, uint32_t expected_crc, int keep, CycFdsBiosCheck *out);
int32_t cyc_fds_bios_locate(const CycFdsBiosSources *sources, int keep, CycFdsBiosCheck *out);
// Number of disk sides when the file is a disk image, else 0.
int cyc_fds_image_file(const char *path);

// What a BIOS file's sidecar (the path with its last extension replaced by ".toml") says; later
// lines win. False when there is no readable sidecar.
struct CycFdsSidecar {
  uint8_t has_crc, has_size, has_id_check, has_id_pointer;
  uint32_t crc, size, id_check, id_pointer;
};
bool cyc_fds_sidecar_read(const char *bios_path, CycFdsSidecar *out);
