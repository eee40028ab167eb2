// PNG writer: 8-bit RGB, no filtering, a zlib stream of stored deflate blocks (no compression library).
// Prints nothing; callers report their own failures.
#pragma once
#include <cstdint>

// Writes pixels (0xAARRGGBB, row-major, alpha dropped) as a PNG file through the atomic writer.
// True only when every byte reached the file and it replaced the target; false for a zero-sized
// picture, a failed allocation or any write failure (the target then stays as it was).
bool cyc_write_png(const char *path, const uint32_t *pixels, int width, int height);
