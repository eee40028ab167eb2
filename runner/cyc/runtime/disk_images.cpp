// Disk-image forms read without building streams, and IPS patches: checked and applied over a copy,
// and made from two images of the same length. Never touches the machine; never writes files.
#include <cstring>

#include "runtime/disk.h"

namespace {
constexpr uint32_t PLAIN_SIDE = 65500, RAW_SIDE = 65536;
const char DISK_INFO[] = "\x01*NINTENDO-HVC*";  // 15 bytes

uint32_t be(const uint8_t *p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | p[i];
  return v;
}
void put_be(std::vector<uint8_t> &out, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; i--) out.push_back((uint8_t)(v >> (8 * i)));
}
}  // namespace

bool nes_fds_image(const uint8_t *b, size_t size, int format, NesFdsImage *o) {
  std::memset(o, 0, sizeof *o);
  o->data = b;
  o->size = size;
  o->status = 1;
  if (!b || size == 0) return false;
  const bool raw_sides = format == 3;
  if (!raw_sides && size >= 16 && std::memcmp(b, "FDS\x1A", 4) == 0) {
    o->header = 16;
    o->side_size = PLAIN_SIDE;
    o->side_count = b[4];
    o->form = 1;
    const uint64_t want = 16 + (uint64_t)b[4] * PLAIN_SIDE;
    o->tail = size < want ? 1 : size > want ? 2 : 0;
    o->status = o->side_count && size - 16 >= PLAIN_SIDE ? 0 : 2;
    return o->status == 0;
  }
  bool raw = raw_sides;
  if (size >= 15 && std::memcmp(b, DISK_INFO, 15) == 0) {
    if (!raw) {
      if (size < 59) return false;
      raw = b[58] == 2 && (uint16_t)(b[56] | b[57] << 8) == fds_block_crc(0x8408, b, 56);
    }
  } else if (!raw_sides) {
    return false;
  }
  o->side_size = raw ? RAW_SIDE : PLAIN_SIDE;
  o->form = raw ? 3 : 2;
  o->side_count = (uint32_t)(size / o->side_size);
  o->tail = size % o->side_size ? 2 : 0;
  o->status = o->side_count ? 0 : 2;
  return o->status == 0;
}

bool nes_fds_ips_apply(const uint8_t *patch, size_t n, const uint8_t *source, size_t source_length,
                       uint8_t *destination, size_t capacity, size_t *result_length) {
  if (!patch || n <= 7 || std::memcmp(patch, "PATCH", 5) != 0) return false;
  // First pass: every record within the patch, and the result's length.
  size_t at = 5, end = source_length;
  bool cut = false;
  size_t cut_to = 0;
  for (;;) {
    if (n - at >= 3 && std::memcmp(patch + at, "EOF", 3) == 0) {
      if (n - at >= 6) cut = true, cut_to = be(patch + at + 3, 3);
      break;
    }
    if (n - at < 5) return false;
    const size_t offset = be(patch + at, 3), length = be(patch + at + 3, 2);
    at += 5;
    size_t count = length;
    if (length == 0) {
      if (n - at < 3) return false;
      count = be(patch + at, 2);
      at += 3;
    } else {
      if (n - at < length) return false;
      at += length;
    }
    if (offset + count > end) end = offset + count;
    if (n - at < 3) return false;
  }
  const size_t result = cut && cut_to < end ? cut_to : end;
  if (result_length) *result_length = result;
  if (!destination) return true;
  if (capacity < end) return false;
  // Second pass: copy, zero the rest, apply in order.
  if (source_length) std::memcpy(destination, source, source_length);
  std::memset(destination + source_length, 0, end - source_length);
  at = 5;
  while (std::memcmp(patch + at, "EOF", 3) != 0) {
    const size_t offset = be(patch + at, 3), length = be(patch + at + 3, 2);
    at += 5;
    if (length == 0) {
      std::memset(destination + offset, patch[at + 2], be(patch + at, 2));
      at += 3;
    } else {
      std::memcpy(destination + offset, patch + at, length);
      at += length;
    }
  }
  return true;
}

std::vector<uint8_t> nes_fds_ips_diff(const uint8_t *image, const uint8_t *rebuilt, size_t length) {
  std::vector<uint8_t> out{'P', 'A', 'T', 'C', 'H'};
  size_t i = 0;
  while (i < length) {
    if (rebuilt[i] == image[i]) {
      i++;
      continue;
    }
    // A record never covers a byte equal to the image's; offsets are 24 bits.
    auto differs = [&](size_t k) { return k < length && rebuilt[k] != image[k]; };
    size_t same = 1;
    while (same < 0xFFFF && differs(i + same) && rebuilt[i + same] == rebuilt[i]) same++;
    if (same >= 4) {
      put_be(out, (uint32_t)i, 3);
      put_be(out, 0, 2);
      put_be(out, (uint32_t)same, 2);
      out.push_back(rebuilt[i]);
      i += same;
      continue;
    }
    size_t j = i;
    while (j < length && j - i < 0xFFFF && differs(j)) {
      // A run of 14 equal changed bytes starts the next record.
      size_t run = 1;
      while (run < 14 && differs(j + run) && rebuilt[j + run] == rebuilt[j]) run++;
      if (run >= 14 && j > i) break;
      j++;
    }
    put_be(out, (uint32_t)i, 3);
    put_be(out, (uint32_t)(j - i), 2);
    out.insert(out.end(), rebuilt + i, rebuilt + j);
    i = j;
  }
  out.insert(out.end(), {'E', 'O', 'F'});
  return out;
}
