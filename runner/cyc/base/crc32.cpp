// The one CRC-32 of the program, with a table built at first use, under both of its names. Not on
// any per-cycle path. The table build takes no lock: the game and the launcher hash on the main
// thread only.
#include "base/crc32.h"

#include "base/digest.h"

static uint32_t s_table[256];
static int s_table_ready = 0;

static void crc32_build_table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    s_table[i] = c;
  }
  s_table_ready = 1;
}

uint32_t cyc_crc32(uint32_t crc, const void *data, size_t n) {
  if (!s_table_ready) crc32_build_table();
  const uint8_t *p = static_cast<const uint8_t *>(data);
  crc = ~crc;
  for (size_t i = 0; i < n; i++) crc = (crc >> 8) ^ s_table[(crc ^ p[i]) & 0xFF];
  return ~crc;
}

uint32_t kelmui_crc32_compute(const void *data, uint64_t size) { return cyc_crc32(0, data, size_t(size)); }
