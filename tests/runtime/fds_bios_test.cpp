// The disk system's BIOS check and search with the project's test BIOS, its sidecar and bad files
// (one byte long, sidecars that expect something else, missing files, folders), and the test that
// tells disk images from other files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/files.h"
#include "fds_disk.h"
#include "images.h"
#include "run_program.h"
#include "runtime/fds_bios.h"

namespace {

// The range constructor takes the length from the vector, so zero bytes inside an image survive,
// and the result can be joined to text or handed to write_file.
std::string bytes_of(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }
// Pads to eight upper-case digits, the form the BIOS messages print: 0x1234 becomes "00001234".
// The buffer needs nine bytes, the terminating zero included.
std::string hex8(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "%08X", v);
  return t;
}

// The sentence, or its start when the expected text ends in "*".
void expect_message(const char *got, const std::string &want) {
  // back() needs a non-empty string, so a case may not leave its expected message empty. In the
  // prefix branch, rfind with start position 0 can match only at the very beginning, so text found
  // further on does not count.
  if (want.back() == '*')
    EXPECT_EQ(std::string(got).rfind(want.substr(0, want.size() - 1), 0), 0u) << got;
  else
    EXPECT_EQ(got, want);
}

struct FdsBios : ::testing::Test {
  std::string dir = make_temp_dir("fds_bios_test");
  std::vector<uint8_t> bios = fds_fixture("fds_test_bios.bin");
  std::string fixture = fds_fixture_path("fds_test_bios.bin");
  uint32_t crc = 0;
  // A fatal failure here keeps the test body from running, so no test works with a missing fixture
  // or with a CRC-32 taken over the wrong bytes.
  void SetUp() override {
    ASSERT_EQ(bios.size(), 8192u) << "test BIOS fixture missing";
    crc = image_crc32(bios.data(), bios.size());
  }
  // A copy of the test BIOS (plus extra bytes) with an optional sidecar text.
  std::string copy(const std::string &name, const std::string &sidecar, const std::string &extra = "") {
    std::string path = dir + "/" + name;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(write_file(path, bytes_of(bios) + extra));
    // An empty text writes no sidecar at all, which is not the same as writing an empty one. The
    // cases that rely on the built-in CRC-32 need this.
    if (!sidecar.empty()) {
      // Cuts at the last dot, so the name must have an extension: "long.rom" gets "long.toml". Two
      // copies with the same stem would share one sidecar, so each copy within a test needs a stem
      // of its own.
      std::string side = path.substr(0, path.rfind('.')) + ".toml";
      EXPECT_TRUE(write_file(side, sidecar));
    }
    return path;
  }
};

TEST_F(FdsBios, CheckBySizeCrcAndSidecar) {
  const std::string right = "crc32 = 0x" + hex8(crc) + "\n";
  const std::string small = dir + "/small.rom", small_bytes = "sixteen bytes!!!";
  ASSERT_TRUE(write_file(small, small_bytes));
  const uint32_t small_crc = image_crc32(reinterpret_cast<const uint8_t *>(small_bytes.data()), small_bytes.size());
  // Files too large to be read at all (sparse), one beside a sidecar that names another size.
  const uint64_t huge_size = CYC_IMAGE_FILE_MAX + 1;
  const std::string huge = dir + "/huge.rom", huge_sized = dir + "/huge16.rom";
  for (const std::string &p : {huge, huge_sized}) {
    // The file has to exist before truncate can extend it. The added length reads as zeros and
    // need not take up disk space.
    ASSERT_TRUE(write_file(p, "x"));
    ASSERT_EQ(::truncate(p.c_str(), off_t(huge_size)), 0);
  }
  ASSERT_TRUE(write_file(dir + "/huge16.toml", right + "size = 16\n"));
  // Stops right before the expected CRC-32, which each case adds itself. The file's own CRC-32 is
  // absent from this message, unlike the one for files that are merely the wrong size.
  const std::string more = "Not the FDS BIOS: more than " + std::to_string(CYC_IMAGE_FILE_MAX) + " bytes (expected 8192 bytes, CRC ";
  // Both values match small.rom, so only the fixed size of 8192 bytes is left as a ground for
  // refusing it.
  ASSERT_TRUE(write_file(dir + "/small.toml", "crc32 = 0x" + hex8(small_crc) + "\nsize = 16\n"));
  // Status 0 is a pass, 1 a file that cannot be read, 2 a file that is not the BIOS. The copy()
  // calls in the table run while it is being built, so their files all exist before the first case
  // is checked.
  struct Case {
    const char *name;
    std::string path;
    // 0 means that none is given; the sidecar's CRC-32 is then used, or the built-in one if there
    // is no sidecar value.
    uint32_t expected;  // given to the check
    int status;
    uint64_t size;
    // What the file was measured against. It is filled in for a missing file or a folder too, but
    // stays 0 when there is no path at all.
    uint32_t want_crc, want_size;
    std::string message;
  } cases[] = {
      {"the fixture with its sidecar", fixture, 0, 0, 8192, crc, 8192, "FDS BIOS OK (CRC " + hex8(crc) + ")"},
      {"no sidecar: the built-in CRC-32 stands", copy("plain.rom", ""), 0, 2, 8192, cyc_fds_bios_builtin_crc, 8192,
       "Not the FDS BIOS: 8192 bytes, CRC " + hex8(crc) + " (expected 8192 bytes, CRC 5E607DCF)"},
      {"a sidecar without a crc32 line", copy("nocrc.rom", "# nothing here\nname = \"x\"\n"), 0, 2, 8192,
       cyc_fds_bios_builtin_crc, 8192, "Not the FDS BIOS*"},
      {"8,193 bytes whose first 8,192 are right", copy("long.rom", right, "x"), 0, 2, 8193, crc, 8192,
       "Not the FDS BIOS: 8193 bytes*"},
      {"the quoted form, leading spaces", copy("quoted.bin", "  crc32 = \"0x" + hex8(crc) + "\"\n"), 0, 0, 8192, crc, 8192,
       "FDS BIOS OK*"},
      {"a sidecar that expects another CRC-32", copy("other.rom", "crc32 = 0x12345678\n"), 0, 2, 8192, 0x12345678, 8192,
       "Not the FDS BIOS*"},
      {"a sidecar size other than 8192 fails every file", copy("size.rom", right + "size = 4096\n"), 0, 2, 8192, crc, 4096,
       "Not the FDS BIOS: 8192 bytes, CRC " + hex8(crc) + " (expected 8192 bytes, CRC " + hex8(crc) +
           "; its sidecar's size 4096 is refused: the BIOS is 8192 bytes)"},
      {"a file that matches its sidecar's size and CRC-32 but is not 8 KB", small, 0, 2, 16, small_crc, 16,
       "Not the FDS BIOS: 16 bytes, CRC " + hex8(small_crc) + " (expected 8192 bytes, CRC " + hex8(small_crc) +
           "; its sidecar's size 16 is refused: the BIOS is 8192 bytes)"},
      {"a file too large to be the BIOS", huge, 0, 2, huge_size, cyc_fds_bios_builtin_crc, 8192,
       more + "5E607DCF)"},
      {"a file too large beside a sidecar naming another size", huge_sized, 0, 2, huge_size, crc, 16,
       more + hex8(crc) + "; its sidecar's size 16 is refused: the BIOS is 8192 bytes)"},
      {"the caller's CRC-32 wins over the sidecar", fixture, 0x0BADF00D, 2, 8192, 0x0BADF00D, 8192, "Not the FDS BIOS*"},
      {"the caller's CRC-32 matching a file without sidecar", copy("given.rom", ""), crc, 0, 8192, crc, 8192, "FDS BIOS OK*"},
      {"a missing file", dir + "/missing.rom", 0, 1, 0, cyc_fds_bios_builtin_crc, 8192, "Cannot read " + dir + "/missing.rom"},
      {"a folder", dir, 0, 1, 0, cyc_fds_bios_builtin_crc, 8192, "Cannot read " + dir},
      {"no file", "", 0, 1, 0, 0, 0, "Cannot read (no file)"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    CycFdsBiosCheck c;
    // Fills the result with a non-zero pattern, so a field that the check leaves unwritten shows
    // up as a wrong value or a non-null pointer instead of passing by luck.
    std::memset(&c, 0x5a, sizeof c);
    EXPECT_EQ(cyc_fds_bios_check(k.path.c_str(), k.expected, 1, &c), k.status);
    EXPECT_EQ(c.status, k.status);
    EXPECT_EQ(c.size, k.size);
    EXPECT_EQ(c.expected_crc, k.want_crc);
    EXPECT_EQ(c.expected_size, k.want_size);
    EXPECT_EQ(std::string(c.path), k.path);
    // Only the search through several sources names one; a direct check must reset this to null.
    EXPECT_EQ(c.source, nullptr);
    expect_message(c.message, k.message);
    // The bytes are handed over only for a passing check.
    ASSERT_EQ(c.data != nullptr, k.status == 0);
    if (c.data) {
      EXPECT_EQ(std::memcmp(c.data, bios.data(), 8192), 0);
    }
    // The caller owns the bytes. After a failed check the pointer is null, which delete[] accepts.
    delete[] c.data;
  }
  CycFdsBiosCheck c;
  // With the third argument 0 the check still passes but hands over no bytes, so there is nothing
  // to free here.
  EXPECT_EQ(cyc_fds_bios_check(fixture.c_str(), 0, 0, &c), 0);
  EXPECT_EQ(c.data, nullptr);
  EXPECT_EQ(cyc_fds_bios_check(nullptr, 0, 0, &c), 1);
  EXPECT_STREQ(c.message, "Cannot read (no file)");
}

TEST_F(FdsBios, SidecarNameAndKeys) {
  // The extension goes only when its dot is in the file name; later lines win; the quoted form counts.
  ::mkdir((dir + "/v1.2").c_str(), 0755);
  // The folder's name has a dot on purpose: cutting "v1.2/bios" at the last dot of the whole path
  // would look for "v1.toml" and miss this file.
  ASSERT_TRUE(write_file(dir + "/v1.2/bios.toml", "crc32 = 0x1\nhle_id_check = \"0xE445\"\nhle_id_pointer = 0x10\n"
                                                   "crc32 = 0x2\nsize = 100\n"));
  CycFdsSidecar s;
  ASSERT_TRUE(cyc_fds_sidecar_read((dir + "/v1.2/bios").c_str(), &s));
  EXPECT_EQ(s.has_crc, 1);
  EXPECT_EQ(s.crc, 2u);
  EXPECT_EQ(s.size, 100u);
  EXPECT_EQ(s.id_check, 0xE445u);
  EXPECT_EQ(s.id_pointer, 0x10u);
  ASSERT_TRUE(cyc_fds_sidecar_read((dir + "/v1.2/bios.rom").c_str(), &s));
  // s still holds the values of the previous read, so the next line shows that a failed read
  // clears them.
  EXPECT_FALSE(cyc_fds_sidecar_read((dir + "/v1.2/other.rom").c_str(), &s));
  EXPECT_EQ(s.has_crc, 0);
  uint32_t size = 0;
  // No bios.bin exists; the expectation comes from the name and its sidecar alone. The size 100 is
  // returned as written, since refusing it is left to the check.
  EXPECT_EQ(cyc_fds_bios_expected((dir + "/v1.2/bios.bin").c_str(), 0, &size), 2u);
  EXPECT_EQ(size, 100u);
  // A CRC-32 from the caller sets the whole sidecar aside: the size goes back to 8192 instead of
  // 100.
  EXPECT_EQ(cyc_fds_bios_expected((dir + "/v1.2/bios.bin").c_str(), 7, &size), 7u);
  EXPECT_EQ(size, 8192u);
  // The fixture's own sidecar names its ID routine.
  ASSERT_TRUE(cyc_fds_sidecar_read(fixture.c_str(), &s));
  EXPECT_EQ(s.crc, crc);
  EXPECT_EQ(s.has_id_check, 1);
}

TEST_F(FdsBios, LocateTakesTheSourcesInOrder) {
  // bad.rom has the same bytes as the fixture. It fails only because it has no sidecar, so the
  // built-in CRC-32 applies to it.
  const std::string good = fixture, missing = dir + "/gone.rom", bad = copy("bad.rom", "", "");
  const std::string ok = "FDS BIOS OK (CRC " + hex8(crc) + ")";
  // The three paths are tried in the order of the fields. A missing command-line file ends the
  // search, while a missing settings file lets it go on to the build's. A file that exists but is
  // wrong ends it with status 2, even if a later source is good.
  struct Case {
    const char *name;
    std::string cli, settings, toml;
    int status;
    const char *source;
    std::string path, message;
  } cases[] = {
      {"settings: its check's message", "", good, missing, 0, "config.ini [FDS] Bios", good, ok},
      {"the build's BIOS", "", "", good, 0, "game.toml [fds] bios", good, ok + ", from game.toml [fds] bios"},
      {"settings gone, the build's BIOS used", "", missing, good, 0, "game.toml [fds] bios", good,
       "The selected file is gone; " + ok + ", from game.toml [fds] bios"},
      {"--fds-bios", good, bad, bad, 0, "--fds-bios", good, ok + ", from --fds-bios"},
      {"--fds-bios missing: the settings are not tried", missing, good, good, 1, "--fds-bios", missing,
       "Cannot read --fds-bios " + missing},
      {"a wrong settings file ends the search", "", bad, good, 2, "config.ini [FDS] Bios", bad, "Not the FDS BIOS*"},
      {"a wrong --fds-bios", bad, "", "", 2, "--fds-bios", bad, "Not the FDS BIOS*"},
      {"nothing given", "", "", "", 1, nullptr, "", "No FDS BIOS selected"},
      {"everything gone", "", missing, missing, 1, nullptr, "", "The selected file is gone. No FDS BIOS selected"},
      {"only the build's file, gone", "", "", missing, 1, nullptr, "", "No FDS BIOS selected"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The struct holds pointers into the case's strings, which outlive the call. Empty strings
    // stand for sources not given.
    CycFdsBiosSources s{k.cli.c_str(), k.settings.c_str(), k.toml.c_str(), 0};
    CycFdsBiosCheck c;
    EXPECT_EQ(cyc_fds_bios_locate(&s, 1, &c), k.status);
    // EXPECT_STREQ treats two null pointers as equal, which the cases without any source need.
    EXPECT_STREQ(c.source, k.source);
    EXPECT_EQ(std::string(c.path), k.path);
    expect_message(c.message, k.message);
    EXPECT_EQ(c.data != nullptr, k.status == 0);
    delete[] c.data;
  }
  // Null paths count as not given; the expected CRC-32 reaches the check.
  CycFdsBiosSources s{nullptr, nullptr, good.c_str(), 0x1234};
  CycFdsBiosCheck c;
  // The BIOS that passes above fails here, because 0x1234 replaces the CRC-32 from its sidecar.
  EXPECT_EQ(cyc_fds_bios_locate(&s, 0, &c), 2);
  EXPECT_EQ(c.expected_crc, 0x1234u);
}

TEST_F(FdsBios, DiskImageFiles) {
  FdsTestSide side;
  // The three images have different side counts (3, 2 and 4), so a mixed-up format would also show
  // as a wrong count.
  std::vector<uint8_t> raw = fds_image({side, side, side}, FdsForm::RAW);
  std::vector<uint8_t> plain = fds_image({side, side}, FdsForm::PLAIN);
  std::vector<uint8_t> fwnes = fds_image({side, side, side, side}, FdsForm::FWNES);
  // The sizes decide several cases. 131,072 bytes are two .qd sides of 65,536. The cut cartridge's
  // header asks for 8 x 16,384 = 131,072 bytes of PRG, but the file has only 70,000, so it counts
  // as one side. The bent image is 56 + 3 + 130,941 = 131,000 bytes, two sides of 65,500.
  struct Case {
    const char *name, *file;
    std::string bytes;
    // 0 means that the file is not taken for a disk image.
    int sides;
  } cases[] = {
      {"a 131,072-byte .qd that is no cartridge", "game.qd", std::string(131072, 0), 2},
      {"the same bytes as .QD", "game.QD", std::string(131072, 0), 2},
      {"the same bytes as .Qd: not recognised", "game.Qd", std::string(131072, 0), 0},
      {"a cartridge named .fds", "x.fds", nrom_image({0x4C, 0, 0x80}), 0},
      {"a cartridge named .qd", "x.qd", nrom_image({0x4C, 0, 0x80}), 0},
      {"a cut cartridge named .qd", "cut.qd", "NES\x1a\x08" + std::string(70000 - 5, 0), 1},
      {"fwNES header: its side count", "four.fds", bytes_of(fwnes), 4},
      {"fwNES header saying 7", "seven.fds", "FDS\x1a\x07" + std::string(100, 0), 7},
      {"headerless sides", "two.fds", bytes_of(plain), 2},
      {"raw sides told by the first block's CRC", "three.fds", bytes_of(raw), 3},
      {"disk info with a wrong CRC: 65,500-byte sides", "bent.fds", bytes_of(raw).substr(0, 56) + std::string("\0\0\2", 3) +
                                                                         std::string(131000 - 59, 0), 2},
      {"something else", "x.fds", std::string(70000, 'x'), 0},
      {"empty", "empty.fds", "", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = dir + "/" + k.file;
    // Two cases share the name x.fds, so each file must be written right before it is tested, not
    // all of them beforehand.
    ASSERT_TRUE(write_file(path, k.bytes));
    EXPECT_EQ(cyc_fds_image_file(path.c_str()), k.sides);
  }
  // A null, empty or missing path and a folder give the same 0 as a file of another kind, so a
  // caller cannot tell them apart by the result.
  EXPECT_EQ(cyc_fds_image_file(nullptr), 0);
  EXPECT_EQ(cyc_fds_image_file(""), 0);
  EXPECT_EQ(cyc_fds_image_file((dir + "/none.fds").c_str()), 0);
  EXPECT_EQ(cyc_fds_image_file(dir.c_str()), 0);
}

}  // namespace
