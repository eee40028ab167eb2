// CRC-32 with a table built once at first use. Not on any per-cycle path.
#include "hw/crc32.h"

static uint32_t table[256];
static bool table_built;

static void build_table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  table_built = true;
}

uint32_t cyc_crc32(uint32_t crc, const void *data, size_t n) {
  if (!table_built) build_table();
  const uint8_t *p = static_cast<const uint8_t *>(data);
  crc = ~crc;
  for (size_t i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
