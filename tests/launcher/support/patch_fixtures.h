// Test-only helpers for the patch and media-file tests: whole-file reads, folder listings, a write
// cap that fails file writes as a full disk does, and the pieces hand-made IPS and BPS patches are built of.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/digest.h"

inline std::string read_text(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The names in a folder (none for a folder that is missing or is a file).
inline std::set<std::string> entries(const std::string &dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

// Deterministic filler bytes.
inline std::string bytes(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1664525u + 1013904223u;
    s[i] = char(seed >> 24);
  }
  return s;
}

inline std::string sha1_of(const std::string &s) {
  uint8_t d[20];
  char hex[41];
  kelmui_sha1_compute(s.data(), s.size(), d);
  kelmui_sha1_hex(d, hex);
  return hex;
}

inline uint32_t crc_of(const std::string &s) { return kelmui_crc32_compute(s.data(), s.size()); }

// Caps the size of every file this process writes while it lives: a write past it fails (EFBIG, the
// signal ignored) as on a full disk, which a test running as root cannot get from folder modes.
struct FileSizeLimit {
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit r = old;
    r.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
};

// ---- Patch pieces

inline std::string be(uint64_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; i--) s += char(v >> (8 * i));
  return s;
}

// One IPS record (offset width 3) or IPS32 record (width 4), and a run record.
inline std::string ips_record(uint64_t offset, const std::string &data, int width = 3) {
  return be(offset, width) + be(data.size(), 2) + data;
}
inline std::string ips_run(uint64_t offset, uint16_t length, char fill, int width = 3) {
  return be(offset, width) + be(0, 2) + be(length, 2) + fill;
}

// A BPS number, written as the reader expects it.
inline std::string bps_number(uint64_t v) {
  std::string s;
  for (;;) {
    uint8_t x = v & 0x7F;
    v >>= 7;
    if (!v) return s + char(0x80 | x);
    s += char(x);
    v--;
  }
}
inline std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A BPS patch from `source` to `target` made of the given actions and metadata, with its footer.
inline std::string bps_patch(const std::string &source, const std::string &target, const std::string &actions,
                             const std::string &metadata = "") {
  std::string p = "BPS1" + bps_number(source.size()) + bps_number(target.size()) + bps_number(metadata.size()) +
                  metadata + actions;
  p += le32(crc_of(source)) + le32(crc_of(target));
  return p + le32(crc_of(p));
}
