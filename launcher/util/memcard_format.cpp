// The memory card formatter. Frames are 128 bytes; the header block is the first 64 of them; every
// formatted frame ends with the XOR of its first 127 bytes.
#include "launcher/util/memcard_format.h"

#include <cstring>
#include <new>

#include "base/files.h"

namespace {

constexpr int kFrame = 128;
constexpr int kBlock = 64 * kFrame;

void seal(uint8_t *frame) {
  uint8_t x = 0;
  for (int i = 0; i < kFrame - 1; i++) x ^= frame[i];
  frame[kFrame - 1] = x;
}

void format_image(uint8_t *image) {
  std::memset(image, 0xFF, kMemcardImageSize);
  std::memset(image, 0, kBlock);
  uint8_t *f = image;
  f[0] = 'M';
  f[1] = 'C';
  seal(f);
  for (int n = 1; n <= 15; n++) {  // directory: free entries with no next block
    f = image + n * kFrame;
    f[0] = 0xA0;
    f[8] = f[9] = 0xFF;
    seal(f);
  }
  for (int n = 16; n <= 35; n++) {  // broken-frame list: no broken frame
    f = image + n * kFrame;
    std::memset(f, 0xFF, 4);
    f[8] = f[9] = 0xFF;
    seal(f);
  }
  std::memcpy(image + 63 * kFrame, image, kFrame);
}

}  // namespace

int32_t kelmui_memcard_format_file(const char *path) {
  if (!path || !path[0]) return -1;
  uint8_t *image = new (std::nothrow) uint8_t[kMemcardImageSize];
  if (!image) return -1;
  format_image(image);
  const bool ok = save_atomic(path, image, kMemcardImageSize);
  delete[] image;
  return ok ? 0 : -1;
}
