// The benchmarks' access to image files: the public test ROM folder and the benchmarks' own cartridges.
// Reads only; a missing folder gives an empty image (the benchmark then skips).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hw/hw.h"

// A whole file; empty when it cannot be read.
inline std::vector<uint8_t> bench_read_file(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

inline std::vector<uint8_t> bench_read_rom(const char *relative) {
  return bench_read_file(std::string(CYC_TESTROMS_DIR) + "/" + relative);
}

inline bool bench_load_rom(const char *relative) {
  const std::vector<uint8_t> image = bench_read_rom(relative);
  return !image.empty() && cyc_load_ines(image.data(), image.size());
}
