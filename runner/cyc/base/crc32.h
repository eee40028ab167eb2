// The standard reflected CRC-32 (polynomial $EDB88320, initial value and final XOR $FFFFFFFF), the
// zlib and PNG CRC, used by every file and check: known dumps, PNG chunks, save-state names, disk
// saves, and the launcher's image and patch digests (kelmui_crc32_compute in base/digest.h).
#pragma once
#include <cstddef>
#include <cstdint>

// Continues a CRC-32 over n more bytes; start with crc = 0.
uint32_t cyc_crc32(uint32_t crc, const void *data, size_t n);
