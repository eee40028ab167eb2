// What the NES bridge uses of the runtime's FDS BIOS services (location, check, disk-image test).
// Declarations only; the runtime defines them. Its own header takes this one's place once it exists.
#pragma once
#include <cstdint>

#include "host/launcher_call.h"

struct CycFdsBiosCheck {
  int32_t status;  // 0 right, 1 no usable file, 2 not the expected BIOS
  char path[1024];
  const char *source;
  uint64_t size;
  uint32_t crc;
  uint32_t expected_crc;
  uint32_t expected_size;
  uint8_t *data;  // kept only on request; owned by the caller
  char message[160];
};

int32_t cyc_fds_bios_check(const char *path, uint32_t expected_crc, int keep, CycFdsBiosCheck *out);
int32_t cyc_fds_bios_locate(const CycFdsBiosSources *sources, int keep, CycFdsBiosCheck *out);
int cyc_fds_image_file(const char *path);
