// In-memory ROM patch appliers: IPS (24-bit offsets), IPS32 (32-bit offsets) and BPS version 1.
// They touch no file and print nothing: the caller reads both inputs, calls one function and owns
// the malloc'd result. On failure nothing is written to the out-parameters and nothing stays
// allocated. No result may exceed kRomPatchOutputMax, so a tiny patch cannot make us allocate gigabytes.
#pragma once
#include <cstdint>

// Larger than any cartridge or disk image a launcher host plays.
constexpr uint64_t kRomPatchOutputMax = 64ull << 20;

enum RomPatchFormat : int32_t {
  ROM_PATCH_UNKNOWN = 0,
  ROM_PATCH_IPS = 1,
  ROM_PATCH_IPS32 = 2,
  ROM_PATCH_BPS = 3,
};

// Why an apply failed, for callers that word a message; the result stays a plain true/false.
enum RomPatchFailure : int32_t {
  ROM_PATCH_FAILED_NONE = 0,
  ROM_PATCH_FAILED_INVALID = 1,    // malformed, cut off, wrong source or a checksum that differs
  ROM_PATCH_FAILED_TOO_LARGE = 2,  // the result would exceed kRomPatchOutputMax
  ROM_PATCH_FAILED_MEMORY = 3,
};

int ips_detect_format(const uint8_t *patch, uint64_t patch_len);

// Each takes (source, its length, patch, its length, out buffer, out length). The source pointer may
// be null only with length 0. `why`, when given, receives the failure's reason (NONE on success).
bool rom_patch_apply(const uint8_t *source, uint64_t source_len, const uint8_t *patch, uint64_t patch_len,
                     uint8_t **out, uint64_t *out_len, RomPatchFailure *why = nullptr);
bool ips_apply(const uint8_t *source, uint64_t source_len, const uint8_t *patch, uint64_t patch_len,
               uint8_t **out, uint64_t *out_len, RomPatchFailure *why = nullptr);
bool bps_apply(const uint8_t *source, uint64_t source_len, const uint8_t *patch, uint64_t patch_len,
               uint8_t **out, uint64_t *out_len, RomPatchFailure *why = nullptr);
