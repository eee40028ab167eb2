// The digests: CRC-32 (under both its names), SHA-1 and SHA-256 against the published check values,
// then against Python's zlib and hashlib over every length 0..300 (all padding cases) and over a 5 MB
// file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/digest.h"
#include "run_program.h"

namespace {

// The high nibble comes first, so byte 0x0F becomes "0f", the order in which digests are
// conventionally printed.
std::string hex(const uint8_t *d, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

std::string sha256_hex(const std::string &m) {
  uint8_t d[32];
  kelmui_sha256_compute(m.data(), m.size(), d);
  return hex(d, 32);
}

// Goes through kelmui_sha1_hex rather than hex above, so each SHA-1 comparison also exercises that
// formatter. 41 bytes hold 40 digits and the terminator.
std::string sha1_hex(const std::string &m) {
  uint8_t d[20];
  kelmui_sha1_compute(m.data(), m.size(), d);
  char text[41];
  kelmui_sha1_hex(d, text);
  return text;
}

// One message with its expected digests; name only labels a failure.
struct Vector {
  const char *name;
  std::string message;
  uint32_t crc;
  const char *sha1;
  const char *sha256;
};

// At 56 bytes the message fits a 64-byte block, but the padding byte and the 8-byte length bring
// it to 65, which forces a second block.
const std::string kTwoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // 56 bytes

TEST(Digests, PublishedVectors) {
  const Vector vectors[] = {
      {"empty", "", 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", 0x352441C2, "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"check", "123456789", 0xCBF43926, "f7c3bc1d808e04732adf679965ccc34ca7ae3441",
       "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
      {"two_blocks_56", kTwoBlock, 0x171A3F5F, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"million_a", std::string(1000000, 'a'), 0xDC25BFBC, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector &v : vectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(kelmui_crc32_compute(v.message.data(), v.message.size()), v.crc);
    // The runtime's name for the same CRC continues over pieces.
    const size_t half = v.message.size() / 2;
    // The first call's result seeds the second. "123456789" splits into 4 and 5 bytes, and the
    // empty message into two empty pieces, which must leave the CRC at 0.
    const uint32_t first = cyc_crc32(0, v.message.data(), half);
    EXPECT_EQ(cyc_crc32(first, v.message.data() + half, v.message.size() - half), v.crc);
    EXPECT_EQ(sha1_hex(v.message), v.sha1);
    EXPECT_EQ(sha256_hex(v.message), v.sha256);
  }
}

// A null pointer with length 0 must give the same digests as the empty string in the vectors
// above.
TEST(Digests, EmptyInputNeverReadsItsPointer) {
  uint8_t d[32];
  EXPECT_EQ(kelmui_crc32_compute(nullptr, 0), 0u);
  kelmui_sha256_compute(nullptr, 0, d);
  EXPECT_EQ(hex(d, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  kelmui_sha1_compute(nullptr, 0, d);
  EXPECT_EQ(hex(d, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digests, Sha1HexIsLowerCaseAndTerminated) {
  uint8_t d[20];
  for (uint8_t &b : d) b = 0xAB;
  // One byte more than the 41 needed: the marker at index 41 shows whether the formatter writes
  // past its terminator at index 40.
  char text[42];
  text[41] = 'x';
  kelmui_sha1_hex(d, text);
  std::string expect;
  for (int i = 0; i < 20; i++) expect += "ab";
  EXPECT_EQ(std::string(text), expect);
  EXPECT_EQ(text[40], 0);
  EXPECT_EQ(text[41], 'x');
}

// Deterministic bytes that are not a repeating pattern of any block size.
std::string pattern_bytes(size_t n) {
  std::string s(n, 0);
  uint32_t x = 0x12345678;
  for (size_t i = 0; i < n; i++) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on every
    // platform.
    x = x * 1103515245u + 12345u;
    // Takes bits 23 to 30, as the low bits of such a generator repeat quickly. Bit 23 alone
    // repeats only after 2^24 steps, more than the 5 MB used below.
    s[i] = char(x >> 23);
  }
  return s;
}

// Exit status 0 means that python3 started and both modules were imported; otherwise the
// comparison tests are skipped, not failed.
bool have_python() { return std::system("python3 -c 'import hashlib, zlib' >/dev/null 2>&1") == 0; }

// Runs python3 over `data_path` and returns one line per prefix length in `lengths`:
// "<crc32 hex> <sha1> <sha256>".
std::vector<std::string> python_digests(const std::string &dir, const std::string &data_path,
                                        const std::vector<size_t> &lengths) {
  std::string script = dir + "/digests.py";
  // The trailing comma this leaves is valid inside a Python list.
  std::string lens;
  for (size_t n : lengths) lens += std::to_string(n) + ",";
  write_file(script,
             "import hashlib, sys, zlib\n"
             "data = open(sys.argv[1], 'rb').read()\n"
             "for n in [" + lens + "]:\n"
             "    m = data[:n]\n"
             "    print('%08x %s %s' % (zlib.crc32(m) & 0xffffffff, hashlib.sha1(m).hexdigest(),"
             " hashlib.sha256(m).hexdigest()))\n");
  std::string out_path = dir + "/digests.txt";
  std::string cmd = "python3 '" + script + "' '" + data_path + "' > '" + out_path + "'";
  std::vector<std::string> lines;
  // A failed run returns an empty list, which the callers catch by asserting the line count.
  if (std::system(cmd.c_str()) != 0) return lines;
  FILE *f = std::fopen(out_path.c_str(), "r");
  char line[256];
  // A line holds 8 + 1 + 40 + 1 + 64 = 114 characters plus its ending, so 256 bytes always take it
  // whole.
  while (f && std::fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    lines.push_back(s);
  }
  if (f) std::fclose(f);
  return lines;
}

// Builds the same layout as the Python script's print, so whole lines can be compared. The CRC
// needs its leading zeros for that.
std::string ours(const std::string &m) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", kelmui_crc32_compute(m.data(), m.size()));
  return std::string(crc) + " " + sha1_hex(m) + " " + sha256_hex(m);
}

// Lengths 0 to 300 cross the padding boundary several times: 55 bytes still fit one block with
// their padding, 56 do not, and the same happens at 119 and 120.
TEST(Digests, MatchPythonOverEveryShortLength) {
  if (!have_python()) GTEST_SKIP() << "python3 with hashlib and zlib is not available";
  std::string dir = make_temp_dir("digest_short");
  std::string data = pattern_bytes(300);
  ASSERT_TRUE(write_file(dir + "/data.bin", data));
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; n++) lengths.push_back(n);
  std::vector<std::string> expect = python_digests(dir, dir + "/data.bin", lengths);
  // Has to be fatal, because the loop below indexes expect by length. Since lengths[n] equals n,
  // line n belongs to the prefix of n bytes.
  ASSERT_EQ(expect.size(), lengths.size());
  for (size_t n = 0; n <= 300; n++) EXPECT_EQ(ours(data.substr(0, n)), expect[n]) << "length " << n;
}

TEST(Digests, MatchPythonOverAFiveMegabyteFile) {
  if (!have_python()) GTEST_SKIP() << "python3 with hashlib and zlib is not available";
  std::string dir = make_temp_dir("digest_large");
  // 5242917 bytes, which leaves 37 in the last 64-byte block.
  const size_t size = 5 * 1024 * 1024 + 37;  // not a whole number of blocks
  std::string data = pattern_bytes(size);
  ASSERT_TRUE(write_file(dir + "/data.bin", data));
  // A single length equal to the file size makes the script's slice the whole file.
  std::vector<std::string> expect = python_digests(dir, dir + "/data.bin", {size});
  ASSERT_EQ(expect.size(), 1u);
  EXPECT_EQ(ours(data), expect[0]);
}

}  // namespace
