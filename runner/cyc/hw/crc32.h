// The standard reflected CRC-32 (polynomial $EDB88320, initial value and final XOR $FFFFFFFF) used by
// every file and check: known dumps, PNG chunks, save-state names, disk saves.
#pragma once
#include <cstddef>
#include <cstdint>

// Continues a CRC-32 over n more bytes; start with crc = 0.
uint32_t cyc_crc32(uint32_t crc, const void *data, size_t n);
