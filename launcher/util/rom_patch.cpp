// IPS, IPS32 and BPS appliers over buffers in memory. Every length read from a patch is checked
// against what is left of the patch, the source and the output cap before it is used, so a patch
// cut off anywhere or declaring a huge result is refused before anything large is allocated.
#include "launcher/util/rom_patch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/digest.h"

namespace {

bool fail(RomPatchFailure *why, RomPatchFailure reason) {
  if (why) *why = reason;
  return false;
}

bool succeed(RomPatchFailure *why, uint8_t *buffer, uint64_t length, uint8_t **out, uint64_t *out_len) {
  *out = buffer;
  *out_len = length;
  if (why) *why = ROM_PATCH_FAILED_NONE;
  return true;
}

uint64_t read_be(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v = v << 8 | p[i];
  return v;
}

uint32_t read_le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Grows `buffer` so that it holds at least `end` bytes: doubling keeps a patch of many small records
// cheap, and the cap bounds the doubling (end itself never exceeds it).
bool reserve(uint8_t **buffer, uint64_t *capacity, uint64_t end) {
  if (end <= *capacity) return true;
  uint64_t grown = *capacity ? *capacity : 1;
  while (grown < end) grown *= 2;
  if (grown > kRomPatchOutputMax) grown = kRomPatchOutputMax;
  uint8_t *bigger = static_cast<uint8_t *>(std::realloc(*buffer, size_t(grown)));
  if (!bigger) return false;
  *buffer = bigger;
  *capacity = grown;
  return true;
}

// BPS numbers: seven bits a byte, least significant first, the top bit ending the number, and each
// continuation adding the next power so that every value has one encoding.
bool read_number(const uint8_t *patch, uint64_t end, uint64_t *pos, uint64_t *value) {
  uint64_t v = 0, shift = 1;
  for (int i = 0; i < 10; i++) {
    if (*pos >= end) return false;
    uint8_t b = patch[(*pos)++];
    uint64_t add;
    if (__builtin_mul_overflow(uint64_t(b & 0x7F), shift, &add) || __builtin_add_overflow(v, add, &v)) return false;
    if (b & 0x80) {
      *value = v;
      return true;
    }
    if (__builtin_mul_overflow(shift, uint64_t(128), &shift) || __builtin_add_overflow(v, shift, &v)) return false;
  }
  return false;
}

// Moves a copy offset by a signed step (bit 0 the sign, the rest the magnitude).
bool step_offset(int64_t *offset, uint64_t step) {
  int64_t magnitude = int64_t(step >> 1);
  int64_t moved;
  bool overflow = (step & 1) ? __builtin_sub_overflow(*offset, magnitude, &moved)
                             : __builtin_add_overflow(*offset, magnitude, &moved);
  if (overflow || moved < 0) return false;
  *offset = moved;
  return true;
}

}  // namespace

int ips_detect_format(const uint8_t *patch, uint64_t patch_len) {
  if (!patch || patch_len < 4) return ROM_PATCH_UNKNOWN;
  if (patch_len >= 5 && std::memcmp(patch, "PATCH", 5) == 0) return ROM_PATCH_IPS;
  if (patch_len >= 5 && std::memcmp(patch, "IPS32", 5) == 0) return ROM_PATCH_IPS32;
  if (std::memcmp(patch, "BPS1", 4) == 0) return ROM_PATCH_BPS;
  return ROM_PATCH_UNKNOWN;
}

bool rom_patch_apply(const uint8_t *source, uint64_t source_len, const uint8_t *patch, uint64_t patch_len,
                     uint8_t **out, uint64_t *out_len, RomPatchFailure *why) {
  if (ips_detect_format(patch, patch_len) == ROM_PATCH_BPS) {
    if (!out || !out_len || (!source && source_len) || patch_len <= 18) return fail(why, ROM_PATCH_FAILED_INVALID);
    return bps_apply(source, source_len, patch, patch_len, out, out_len, why);
  }
  return ips_apply(source, source_len, patch, patch_len, out, out_len, why);
}

bool ips_apply(const uint8_t *source, uint64_t source_len, const uint8_t *patch, uint64_t patch_len,
               uint8_t **out, uint64_t *out_len, RomPatchFailure *why) {
  if (!out || !out_len || (!source && source_len) || !patch || patch_len <= 4)
    return fail(why, ROM_PATCH_FAILED_INVALID);
  int format = ips_detect_format(patch, patch_len);
  if (format != ROM_PATCH_IPS && format != ROM_PATCH_IPS32) return fail(why, ROM_PATCH_FAILED_INVALID);
  const bool wide = format == ROM_PATCH_IPS32;
  const char *terminator = wide ? "EEOF" : "EOF";
  const uint64_t term_len = wide ? 4 : 3;
  const int offset_len = wide ? 4 : 3;
  if (patch_len < 5 + term_len) return fail(why, ROM_PATCH_FAILED_INVALID);
  // Records only ever grow the image, so a source over the cap cannot give a result under it.
  if (source_len > kRomPatchOutputMax) return fail(why, ROM_PATCH_FAILED_TOO_LARGE);

  uint64_t capacity = source_len ? source_len : 4096;
  uint8_t *buffer = static_cast<uint8_t *>(std::malloc(size_t(capacity)));
  if (!buffer) return fail(why, ROM_PATCH_FAILED_MEMORY);
  if (source_len) std::memcpy(buffer, source, size_t(source_len));
  uint64_t length = source_len;
  RomPatchFailure reason = ROM_PATCH_FAILED_INVALID;

  for (uint64_t pos = 5;;) {
    uint64_t left = patch_len - pos;
    // A patch that stops before its terminator was cut off in transfer: applying what is there
    // would give a half-patched image.
    if (left < term_len) break;
    if (std::memcmp(patch + pos, terminator, size_t(term_len)) == 0)
      return succeed(why, buffer, length, out, out_len);
    if (left < uint64_t(offset_len) + 2) break;
    uint64_t offset = read_be(patch + pos, offset_len);
    uint64_t size = read_be(patch + pos + offset_len, 2);
    pos += uint64_t(offset_len) + 2;
    left = patch_len - pos;
    uint64_t count;
    const uint8_t *data = nullptr;
    uint8_t fill = 0;
    if (size) {
      if (left < size) break;
      data = patch + pos;
      count = size;
      pos += size;
    } else {
      if (left < 3) break;
      count = read_be(patch + pos, 2);
      fill = patch[pos + 2];
      pos += 3;
    }
    uint64_t end = offset + count;
    if (end > kRomPatchOutputMax) {
      reason = ROM_PATCH_FAILED_TOO_LARGE;
      break;
    }
    if (!reserve(&buffer, &capacity, end)) {
      reason = ROM_PATCH_FAILED_MEMORY;
      break;
    }
    if (end > length) {
      std::memset(buffer + length, 0, size_t(end - length));
      length = end;
    }
    if (data)
      std::memcpy(buffer + offset, data, size_t(count));
    else
      std::memset(buffer + offset, fill, size_t(count));
  }
  std::free(buffer);
  return fail(why, reason);
}

namespace {

// The decoding state of one BPS patch being applied.
struct BpsRun {
  const uint8_t *source;
  uint64_t source_len;
  const uint8_t *patch;
  uint64_t footer;
  uint8_t *target;
  uint64_t target_size;
  uint64_t pos, written;
  int64_t source_offset, target_offset;
};

// Applies one action; false when it is malformed or reaches outside its source, the patch or
// what has been written.
bool bps_action(BpsRun &r) {
  uint64_t action;
  if (!read_number(r.patch, r.footer, &r.pos, &action)) return false;
  const uint64_t length = (action >> 2) + 1;
  const int command = int(action & 3);
  if (length > r.target_size - r.written) return false;
  switch (command) {
    case 0:  // source read: the same bytes the source holds at the output position
      if (r.written + length > r.source_len) return false;
      std::memcpy(r.target + r.written, r.source + r.written, size_t(length));
      r.written += length;
      return true;
    case 1:  // target read: bytes carried in the patch
      if (length > r.footer - r.pos) return false;
      std::memcpy(r.target + r.written, r.patch + r.pos, size_t(length));
      r.pos += length;
      r.written += length;
      return true;
    default: {  // source copy or target copy, from a moved offset
      uint64_t step;
      int64_t &offset = command == 2 ? r.source_offset : r.target_offset;
      if (!read_number(r.patch, r.footer, &r.pos, &step) || !step_offset(&offset, step)) return false;
      // One byte at a time: a target copy may read bytes this same action has just written.
      for (uint64_t k = 0; k < length; k++) {
        uint64_t from = uint64_t(offset);
        if (command == 2 ? from >= r.source_len : from >= r.written) return false;
        r.target[r.written++] = command == 2 ? r.source[from] : r.target[from];
        offset++;
      }
      return true;
    }
  }
}

}  // namespace

bool bps_apply(const uint8_t *source, uint64_t source_len, const uint8_t *patch, uint64_t patch_len,
               uint8_t **out, uint64_t *out_len, RomPatchFailure *why) {
  if (!out || !out_len || (!source && source_len) || !patch || patch_len <= 18 ||
      std::memcmp(patch, "BPS1", 4) != 0)
    return fail(why, ROM_PATCH_FAILED_INVALID);
  const uint64_t footer = patch_len - 12;
  const uint32_t source_crc = read_le32(patch + footer);
  const uint32_t target_crc = read_le32(patch + footer + 4);
  const uint32_t patch_crc = read_le32(patch + footer + 8);
  // Both checks come before any decoding: a damaged patch or a wrong source is never interpreted.
  if (kelmui_crc32_compute(patch, patch_len - 4) != patch_crc) return fail(why, ROM_PATCH_FAILED_INVALID);
  if (kelmui_crc32_compute(source, source_len) != source_crc) return fail(why, ROM_PATCH_FAILED_INVALID);

  uint64_t pos = 4, source_size, target_size, metadata_size;
  if (!read_number(patch, footer, &pos, &source_size) || !read_number(patch, footer, &pos, &target_size) ||
      !read_number(patch, footer, &pos, &metadata_size))
    return fail(why, ROM_PATCH_FAILED_INVALID);
  if (source_size != source_len || metadata_size > footer - pos) return fail(why, ROM_PATCH_FAILED_INVALID);
  pos += metadata_size;
  if (target_size > kRomPatchOutputMax) return fail(why, ROM_PATCH_FAILED_TOO_LARGE);

  uint8_t *target = static_cast<uint8_t *>(std::malloc(target_size ? size_t(target_size) : 1));
  if (!target) return fail(why, ROM_PATCH_FAILED_MEMORY);
  BpsRun run{source, source_len, patch, footer, target, target_size, pos, 0, 0, 0};
  bool ok = true;
  while (ok && run.written < target_size) ok = bps_action(run);
  // Full target: the actions must end exactly at the footer and give the declared target.
  if (ok && (run.pos != footer || kelmui_crc32_compute(target, target_size) != target_crc)) ok = false;
  if (!ok) {
    std::free(target);
    return fail(why, ROM_PATCH_FAILED_INVALID);
  }
  return succeed(why, target, target_size, out, out_len);
}
