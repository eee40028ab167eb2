// The benchmarks' access to the public test ROM folder: read one image, or load it into the machine.
// Reads only; a missing folder gives an empty image (the benchmark then skips).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hw/hw.h"

inline std::vector<uint8_t> bench_read_rom(const char *relative) {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(CYC_TESTROMS_DIR) + "/" + relative;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

inline bool bench_load_rom(const char *relative) {
  const std::vector<uint8_t> image = bench_read_rom(relative);
  return !image.empty() && cyc_load_ines(image.data(), image.size());
}
