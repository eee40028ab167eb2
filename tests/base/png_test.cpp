// PNG writer: exact layout of the stored-block stream, decoding by a standard zlib (Python's), and
// failures that must leave no file behind. Uses temporary files only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/png.h"
#include "run_program.h"
#include "testroms.h"

namespace {

std::string temp_dir() {
  static const std::string dir = make_temp_dir("png_test");
  return dir;
}

uint32_t be32(const std::string &s, size_t at) {
  return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
         (uint8_t)s[at + 3];
}

std::vector<uint32_t> picture(int w, int h) {
  std::vector<uint32_t> px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Alpha varies too: it must not reach the file.
      uint32_t a = (uint32_t)((x * 7 + y) & 0xFF) << 24;
      px[(size_t)y * w + x] = a | (uint32_t)(x & 0xFF) << 16 | (uint32_t)(y & 0xFF) << 8 | (uint32_t)((x ^ y) & 0xFF);
    }
  return px;
}

struct LayoutCase {
  int w, h;
  size_t blocks;
  size_t last_block;
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
  *os << c.w << "x" << c.h << ", " << c.blocks << " stored blocks, last " << c.last_block << " bytes";
}

class PngLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PngLayout, ChunksAndStoredBlocksHaveExactSizes) {
  const LayoutCase c = GetParam();
  std::string path = temp_dir() + "/layout_" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
  auto px = picture(c.w, c.h);
  ASSERT_TRUE(cyc_write_png(path.c_str(), px.data(), c.w, c.h));
  std::string f = read_file_bytes(path);
  const size_t raw = (size_t)c.h * (3 * (size_t)c.w + 1);
  const size_t idat = 2 + 5 * c.blocks + raw + 4;
  ASSERT_EQ(f.size(), 8 + 25 + 12 + idat + 12);
  EXPECT_EQ(f.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(be32(f, 8), 13u);
  EXPECT_EQ(f.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(f, 16), (uint32_t)c.w);
  EXPECT_EQ(be32(f, 20), (uint32_t)c.h);
  EXPECT_EQ(f.substr(24, 5), std::string("\x08\x02\x00\x00\x00", 5));
  EXPECT_EQ(be32(f, 33), idat);
  EXPECT_EQ(f.substr(37, 4), "IDAT");
  EXPECT_EQ((uint8_t)f[41], 0x78);
  EXPECT_EQ((uint8_t)f[42], 0x01);
  // Walk the stored blocks: only the last carries BFINAL, LEN/NLEN agree.
  size_t at = 43, left = raw;
  for (size_t b = 0; b < c.blocks; b++) {
    size_t len = (uint8_t)f[at + 1] | (size_t)(uint8_t)f[at + 2] << 8;
    size_t nlen = (uint8_t)f[at + 3] | (size_t)(uint8_t)f[at + 4] << 8;
    EXPECT_EQ((uint8_t)f[at], b + 1 == c.blocks ? 1 : 0) << "block " << b;
    EXPECT_EQ(len ^ 0xFFFF, nlen);
    EXPECT_EQ(len, b + 1 == c.blocks ? c.last_block : 65535u);
    at += 5 + len;
    left -= len;
  }
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(f.substr(f.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngLayout,
                         ::testing::Values(LayoutCase{256, 240, 3, 53490}, LayoutCase{864, 240, 10, 622320 - 9 * 65535},
                                           LayoutCase{1, 1, 1, 4}, LayoutCase{3, 2, 1, 20}),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST(Png, WholeFrameIs184638Bytes) {
  std::string path = temp_dir() + "/frame.png";
  auto px = picture(256, 240);
  ASSERT_TRUE(cyc_write_png(path.c_str(), px.data(), 256, 240));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 184638);
}

// A standard decoder (Python's zlib and binascii.crc32) must accept the file and give back the RGB values.
TEST(Png, PythonZlibDecodesSameRgb) {
  if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  const int w = 300, h = 240;  // raw size crosses several block boundaries mid-row
  auto px = picture(w, h);
  std::string png = temp_dir() + "/decode.png", rgb = temp_dir() + "/decode.rgb", py = temp_dir() + "/decode.py";
  ASSERT_TRUE(cyc_write_png(png.c_str(), px.data(), w, h));
  FILE *f = std::fopen(py.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(
      "import sys, struct, zlib, binascii\n"
      "d = open(sys.argv[1], 'rb').read()\n"
      "assert d[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
      "i = 8; idat = b''; w = h = 0\n"
      "while i < len(d):\n"
      "    n, t = struct.unpack('>I4s', d[i:i+8]); body = d[i+8:i+8+n]\n"
      "    assert struct.unpack('>I', d[i+8+n:i+12+n])[0] == binascii.crc32(t + body) & 0xffffffff, t\n"
      "    if t == b'IHDR': w, h = struct.unpack('>II', body[:8])\n"
      "    if t == b'IDAT': idat += body\n"
      "    i += 12 + n\n"
      "raw = zlib.decompress(idat)\n"
      "assert len(raw) == h * (3 * w + 1)\n"
      "out = b''.join(raw[y*(3*w+1)+1:(y+1)*(3*w+1)] for y in range(h) if raw[y*(3*w+1)] == 0)\n"
      "open(sys.argv[2], 'wb').write(out)\n",
      f);
  std::fclose(f);
  std::string cmd = "python3 " + py + " " + png + " " + rgb;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string got = read_file_bytes(rgb);
  ASSERT_EQ(got.size(), (size_t)w * h * 3);
  for (size_t i = 0; i < px.size(); i++) {
    ASSERT_EQ((uint8_t)got[3 * i], (uint8_t)(px[i] >> 16)) << i;
    ASSERT_EQ((uint8_t)got[3 * i + 1], (uint8_t)(px[i] >> 8)) << i;
    ASSERT_EQ((uint8_t)got[3 * i + 2], (uint8_t)px[i]) << i;
  }
}

TEST(Png, FailuresReturnFalseAndKeepTheTarget) {
  auto px = picture(4, 4);
  // No such folder.
  std::string missing = temp_dir() + "/no/such/dir/x.png";
  EXPECT_FALSE(cyc_write_png(missing.c_str(), px.data(), 4, 4));
  // Zero-sized pictures are refused and write nothing.
  std::string zero = temp_dir() + "/zero.png";
  EXPECT_FALSE(cyc_write_png(zero.c_str(), px.data(), 0, 4));
  EXPECT_FALSE(cyc_write_png(zero.c_str(), px.data(), 4, 0));
  EXPECT_NE(access(zero.c_str(), F_OK), 0);
  // A target that is a folder cannot be replaced: false, and no temporary is left behind.
  std::string dir = temp_dir() + "/isdir.png";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  EXPECT_FALSE(cyc_write_png(dir.c_str(), px.data(), 4, 4));
  std::string ls = "ls " + temp_dir() + " | grep -c tmp- >/dev/null";
  EXPECT_NE(std::system(ls.c_str()), 0) << "temporary file left behind";
  // An existing file is replaced whole.
  std::string keep = temp_dir() + "/replace.png";
  FILE *f = std::fopen(keep.c_str(), "w");
  std::fputs("old", f);
  std::fclose(f);
  ASSERT_TRUE(cyc_write_png(keep.c_str(), px.data(), 4, 4));
  EXPECT_EQ(read_file_bytes(keep).substr(1, 3), "PNG");
}

// A write that fails part-way (file size limit, as on a full disk) must be reported, not only a
// failed close; run in a child so the limit stays there.
TEST(Png, ShortWriteFailsAndLeavesNoTarget) {
  auto px = picture(256, 240);
  std::string path = temp_dir() + "/limited.png";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = cyc_write_png(path.c_str(), px.data(), 256, 240);
    _exit(ok ? 1 : access(path.c_str(), F_OK) == 0 ? 2 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: a partial target exists";
}

}  // namespace
