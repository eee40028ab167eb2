// The hash functions of the launcher: CRC-32 (zlib/PNG; the same table as cyc_crc32 in
// base/crc32.h), SHA-1 and SHA-256 over a whole buffer, and the lower-case hex form of a SHA-1.
// Plain published algorithms; no seeds, no truncation, no state kept between calls except the CRC table.
#pragma once
#include <cstdint>

uint32_t kelmui_crc32_compute(const void *data, uint64_t size);
void kelmui_sha256_compute(const void *data, uint64_t size, uint8_t out[32]);
void kelmui_sha1_compute(const void *data, uint64_t size, uint8_t out[20]);
void kelmui_sha1_hex(const uint8_t digest[20], char out[41]);
