// CRC-32/ISO-HDLC (reflected, polynomial 0xEDB88320) over a whole buffer, table built on first use.
// The table build takes no lock: every caller runs on the launcher's UI thread.
#include "launcher/digest.h"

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

uint32_t kelmui_crc32_compute(const void *data, uint64_t size) {
  if (!s_table_ready) crc32_build_table();
  const uint8_t *p = static_cast<const uint8_t *>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (uint64_t i = 0; i < size; i++) crc = (crc >> 8) ^ s_table[(crc ^ p[i]) & 0xFF];
  return crc ^ 0xFFFFFFFFu;
}
