// The launcher's PNG screenshots read back for pixel probes (stb_image), and the largest
// per-channel difference of two 0xRRGGBB colours. Test-only.
#pragma once
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct Png {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  bool load(const std::string &path) {
    int n = 0;
    unsigned char *d = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!d) return false;
    px.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < px.size(); i++) px[i] = uint32_t(d[3 * i]) << 16 | uint32_t(d[3 * i + 1]) << 8 | d[3 * i + 2];
    stbi_image_free(d);
    return true;
  }
  uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

inline int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
inline int distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {16, 8, 0}) d = std::max(d, std::abs(channel(a, s) - channel(b, s)));
  return d;
}
