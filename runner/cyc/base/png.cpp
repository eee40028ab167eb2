// PNG writer over stored deflate blocks: the whole file is built in one buffer, then written atomically.
// One heap buffer per call, freed before returning; no message is printed here.
#include "base/png.h"

#include <cstdlib>
#include <cstring>

#include "base/crc32.h"
#include "base/files.h"

static uint8_t *put_be32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
  return p + 4;
}

// Writes a chunk whose data already sits after the 8 bytes of length and type; returns its end.
static uint8_t *close_chunk(uint8_t *start, const char *type, uint32_t length) {
  put_be32(start, length);
  std::memcpy(start + 4, type, 4);
  uint32_t crc = cyc_crc32(0, start + 4, (size_t)length + 4);
  return put_be32(start + 8 + length, crc);
}

bool cyc_write_png(const char *path, const uint32_t *pixels, int width, int height) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  const size_t row = 3 * (size_t)width + 1;
  const size_t raw = (size_t)height * row;
  if (raw > 0x7FFFFFF0u) return false;  // chunk lengths are 31-bit
  const size_t blocks = (raw + 65534) / 65535;
  const size_t stream = 2 + blocks * 5 + raw + 4;
  const size_t total = 8 + (12 + 13) + (12 + stream) + 12;
  uint8_t *file = (uint8_t *)std::malloc(total);
  if (!file) return false;

  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t *p = file;
  std::memcpy(p, SIGNATURE, 8);
  p += 8;

  uint8_t *ihdr = p;
  uint8_t *d = ihdr + 8;
  d = put_be32(d, (uint32_t)width);
  d = put_be32(d, (uint32_t)height);
  d[0] = 8;  // bit depth
  d[1] = 2;  // truecolour
  d[2] = d[3] = d[4] = 0;
  p = close_chunk(ihdr, "IHDR", 13);

  uint8_t *idat = p;
  uint8_t *s = idat + 8;
  *s++ = 0x78;
  *s++ = 0x01;
  uint32_t a1 = 1, a2 = 0;
  size_t left_in_block = 0, left_raw = raw;
  for (int y = 0; y < height; y++) {
    const uint32_t *src = pixels + (size_t)y * (size_t)width;
    for (size_t i = 0; i < row; i++) {
      if (left_in_block == 0) {
        size_t len = left_raw < 65535 ? left_raw : 65535;
        *s++ = left_raw <= 65535 ? 1 : 0;
        s[0] = (uint8_t)len;
        s[1] = (uint8_t)(len >> 8);
        s[2] = (uint8_t)~len;
        s[3] = (uint8_t)(~len >> 8);
        s += 4;
        left_in_block = len;
      }
      uint8_t b;
      if (i == 0) {
        b = 0;  // filter type None
      } else {
        uint32_t px = src[(i - 1) / 3];
        b = (uint8_t)(px >> (16 - 8 * ((i - 1) % 3)));
      }
      *s++ = b;
      a1 = (a1 + b) % 65521;
      a2 = (a2 + a1) % 65521;
      left_in_block--;
      left_raw--;
    }
  }
  s = put_be32(s, (a2 << 16) | a1);
  p = close_chunk(idat, "IDAT", (uint32_t)stream);

  p = close_chunk(p, "IEND", 0);
  bool ok = (size_t)(p - file) == total && save_atomic(path, file, total);
  std::free(file);
  return ok;
}
