// Image headers read without loading, default save paths, path comparison, the atomic writer and
// battery saves: in-process for the services, through the real program for load-at-start and
// write-at-exit (including refusals that must leave files untouched).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/files.h"
#include "hw/hw.h"
#include "images.h"
#include "run_program.h"
#include "runtime/runner.h"
#include "testroms.h"

namespace {

std::vector<uint8_t> header_image(std::vector<uint8_t> h, size_t payload) {
  h.resize(16, 0);
  h.resize(16 + payload, 0);
  return h;
}

struct HeaderCase {
  const char *name;
  std::vector<uint8_t> header;
  size_t payload;
  bool ok;
  uint32_t prg = 0, chr = 0, prg_ram = 0, prg_nvram = 0, chr_ram = 0, chr_nvram = 0;
  uint16_t mapper = 0;
  uint8_t submapper = 0, four_screen = 0;
  uint64_t data_offset = 0;
};

void PrintTo(const HeaderCase &c, std::ostream *os) {
  *os << c.name << ": " << c.header.size() << "-byte header, " << c.payload << " bytes after it, "
      << (c.ok ? "read" : "refused");
  if (c.ok) *os << " as board " << c.mapper << "." << unsigned(c.submapper) << ", PRG " << c.prg << ", CHR " << c.chr;
}

class CartHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CartHeader, Fields) {
  const HeaderCase &c = GetParam();
  auto img = header_image(c.header, c.payload);
  NesCartImage r;
  ASSERT_EQ(nes_cart_image(img.data(), img.size(), &r), c.ok);
  if (!c.ok) return;
  EXPECT_EQ(r.prg_size, c.prg);
  EXPECT_EQ(r.chr_size, c.chr);
  EXPECT_EQ(r.prg_ram, c.prg_ram);
  EXPECT_EQ(r.prg_nvram, c.prg_nvram);
  EXPECT_EQ(r.chr_ram, c.chr_ram);
  EXPECT_EQ(r.chr_nvram, c.chr_nvram);
  EXPECT_EQ(r.mapper, c.mapper);
  EXPECT_EQ(r.submapper, c.submapper);
  EXPECT_EQ(r.four_screen, c.four_screen);
  EXPECT_EQ(r.data_offset, c.data_offset);
}

const uint8_t N = 'N', E = 'E', S = 'S', X = 0x1A;
INSTANTIATE_TEST_SUITE_P(
    Table, CartHeader,
    ::testing::Values(
        HeaderCase{"nrom", {N, E, S, X, 2, 1}, 40960, true, 32768, 8192, 0, 0, 0, 0, 0, 0, 0, 16},
        HeaderCase{"bad_magic", {N, E, S, 0, 2, 1}, 40960, false},
        HeaderCase{"short_file", {N, E, S, X, 2, 1}, 40959, false},
        HeaderCase{"tiny", {N, E, S, X}, 0, false},
        HeaderCase{"mmc1_battery", {N, E, S, X, 8, 0, 0x12}, 131072, true, 131072, 0, 0, 32768, 8192, 0, 1, 0, 0, 16},
        HeaderCase{"mmc3_ram", {N, E, S, X, 8, 16, 0x40}, 262144, true, 131072, 131072, 8192, 0, 0, 0, 4, 0, 0, 16},
        HeaderCase{"nrom_byte8", {N, E, S, X, 2, 1, 0, 0, 1}, 40960, true, 32768, 8192, 8192, 0, 0, 0, 0, 0, 0, 16},
        HeaderCase{"trainer", {N, E, S, X, 1, 1, 0x04}, 512 + 24576, true, 16384, 8192, 0, 0, 0, 0, 0, 0, 0, 528},
        HeaderCase{"chr_ram_13", {N, E, S, X, 2, 0, 0xD0}, 32768, true, 32768, 0, 0, 0, 16384, 0, 13, 0, 0, 16},
        HeaderCase{"board_77", {N, E, S, X, 2, 1, 0xD0, 0x40}, 40960, true, 32768, 8192, 0, 0, 8192, 0, 77, 0, 1, 16},
        HeaderCase{"bandai_16", {N, E, S, X, 2, 1, 0x02, 0x10}, 40960, true, 32768, 8192, 0, 256, 0, 0, 16, 0, 0, 16},
        HeaderCase{"board_210_plain", {N, E, S, X, 2, 1, 0x20, 0xD0}, 40960, true, 32768, 8192, 0, 0, 0, 0, 210, 2, 0, 16},
        HeaderCase{"board_78_four", {N, E, S, X, 2, 1, 0xE8, 0x40}, 40960, true, 32768, 8192, 0, 0, 0, 0, 78, 3, 0, 16},
        HeaderCase{"board_80", {N, E, S, X, 2, 1, 0x00, 0x50}, 40960, true, 32768, 8192, 128, 0, 0, 0, 80, 0, 0, 16},
        // NES 2.0: board bits 8-11, submapper, size high nibbles, RAM shifts, timing.
        HeaderCase{"nes2", {N, E, S, X, 2, 1, 0x10, 0x08, 0x51, 0x00, 0x70, 0x07, 0x01}, 40960, true, 32768, 8192, 0, 8192,
                   8192, 0, 0x101, 5, 0, 16},
        HeaderCase{"nes2_high_size", {N, E, S, X, 0, 0, 0x00, 0x08, 0, 0x01}, 4194304, true, 4194304, 0, 0, 0, 0, 0, 0, 0,
                   0, 16},
        HeaderCase{"nes2_exponent", {N, E, S, X, 0x35, 0, 0x00, 0x08, 0, 0x0F}, 24576, true, 24576, 0, 0, 0, 0, 0, 0, 0, 0,
                   16},
        HeaderCase{"nes2_exponent_too_big", {N, E, S, X, 108, 0, 0x00, 0x08, 0, 0x0F}, 40960, false},
        HeaderCase{"nes2_prg_under_4k", {N, E, S, X, 0x2C, 0, 0x00, 0x08, 0, 0x0F}, 40960, false}),
    [](const ::testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

TEST(CartHeaderExtra, TimingConsoleAndKnownDump) {
  auto img = header_image({N, E, S, X, 2, 1, 0x01, 0x08 | 0x01, 0, 0, 0, 0, 0x01}, 40960);
  NesCartImage r;
  ASSERT_TRUE(nes_cart_image(img.data(), img.size(), &r));
  EXPECT_EQ(r.timing, 1);
  EXPECT_EQ(r.console, 1);
  EXPECT_EQ(r.vertical, 1);
  EXPECT_EQ(r.nes2, 1);
  // A dump whose PRG+CHR CRC names a known mislabelled cartridge is read as the corrected board.
  ImageSpec spec;
  spec.mapper = 33;
  spec.prg_lo = 2;
  spec.chr_lo = 1;
  std::vector<uint8_t> known = make_image(spec);
  forge_crc32(known, 16, known.size(), 0x1500E835);  // a Taito TC0690 dump
  ASSERT_TRUE(nes_cart_image(known.data(), known.size(), &r));
  EXPECT_EQ(r.mapper, 48);
}

TEST(CartHeaderExtra, IdentityHashCoversEveryField) {
  auto img = header_image({N, E, S, X, 2, 1}, 40960);
  NesCartImage base;
  ASSERT_TRUE(nes_cart_image(img.data(), img.size(), &base));
  const uint32_t h = nes_cart_identity_hash(base);
  uint8_t NesCartImage::*bytes[] = {&NesCartImage::submapper, &NesCartImage::nes2,    &NesCartImage::four_screen,
                                    &NesCartImage::vertical,  &NesCartImage::battery, &NesCartImage::trainer,
                                    &NesCartImage::timing,    &NesCartImage::console};
  for (auto field : bytes) {
    NesCartImage c = base;
    c.*field ^= 1;
    EXPECT_NE(nes_cart_identity_hash(c), h);
  }
  uint32_t NesCartImage::*words[] = {&NesCartImage::prg_size, &NesCartImage::chr_size, &NesCartImage::prg_ram,
                                     &NesCartImage::prg_nvram, &NesCartImage::chr_ram, &NesCartImage::chr_nvram};
  for (auto field : words) {
    NesCartImage c = base;
    c.*field += 8192;
    EXPECT_NE(nes_cart_identity_hash(c), h);
  }
  NesCartImage c = base;
  c.data_offset = 528;
  EXPECT_EQ(nes_cart_identity_hash(c), h) << "the data offset is not one of the hashed fields";
}

TEST(SavePaths, DefaultPathBesideTheExecutable) {
  char exe[1024];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string dir(exe, std::strrchr(exe, '/'));
  char out[1024];
  ASSERT_TRUE(default_save_path("/some/where/Mission.B.fds", "fdssave", out));
  EXPECT_EQ(std::string(out), dir + "/saves/Mission.B.fdssave");
  ASSERT_TRUE(default_save_path("game.nes", "sav", out));
  EXPECT_EQ(std::string(out), dir + "/saves/game.sav");
  struct stat st {};
  EXPECT_EQ(stat((dir + "/saves").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  std::string longname(1100, 'a');
  EXPECT_FALSE(default_save_path(longname.c_str(), "sav", out));
}

TEST(SavePaths, DistinctResolvesAndIgnoresCase) {
  std::string dir = make_temp_dir("saves_paths");
  ASSERT_TRUE(write_file(dir + "/rom.nes", "x"));
  EXPECT_FALSE(save_paths_distinct((dir + "/rom.nes").c_str(), (dir + "/./rom.nes").c_str()));
  EXPECT_FALSE(save_paths_distinct((dir + "/rom.nes").c_str(), (dir + "/ROM.NES").c_str()));
  EXPECT_TRUE(save_paths_distinct((dir + "/rom.nes").c_str(), (dir + "/rom.sav").c_str()));
  EXPECT_FALSE(save_paths_distinct((dir + "/rom.nes").c_str(), (dir + "/missing/rom.sav").c_str()));
  EXPECT_FALSE(save_paths_distinct("", (dir + "/rom.nes").c_str()));
}

TEST(AtomicWrite, ReplacesWholeOrNotAtAll) {
  std::string dir = make_temp_dir("saves_atomic");
  std::string path = dir + "/target.bin";
  ASSERT_TRUE(write_file(path, "previous"));
  ASSERT_TRUE(save_atomic(path.c_str(), "new content", 11));
  EXPECT_EQ(read_file_bytes(path), "new content");
  EXPECT_FALSE(save_atomic((dir + "/nope/x.bin").c_str(), "a", 1));
  // A folder in the way: the rename fails, the temporary is removed.
  ASSERT_EQ(mkdir((dir + "/busy").c_str(), 0700), 0);
  ASSERT_TRUE(write_file(dir + "/busy/keep", "k"));
  EXPECT_FALSE(save_atomic((dir + "/busy").c_str(), "a", 1));
  std::string ls = "ls -a " + dir + " | grep -q tmp-";
  EXPECT_NE(std::system(ls.c_str()), 0) << "temporary left behind";
  // Commit fails after a write failure; abort leaves the target.
  CycAtomicFile af;
  ASSERT_TRUE(cyc_atomic_open(&af, path.c_str()));
  std::fputs("partial", af.f);
  cyc_atomic_abort(&af);
  EXPECT_EQ(read_file_bytes(path), "new content");
}

// A writer killed between its temporary and the rename leaves "<target>.tmp-PID-N": the next write
// of that target that succeeds removes those of processes that no longer run, and nothing else.
TEST(AtomicWrite, SuccessRemovesTemporariesOfWritersThatNoLongerRun) {
  auto file_exists = [](const std::string &p) { return access(p.c_str(), F_OK) == 0; };
  const std::string dir = make_temp_dir("saves_stale");
  const std::string path = dir + "/s.state";
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);  // reaped: its id names no process now
  const std::string dead = std::to_string(gone), self = std::to_string(getpid());
  struct Left {
    std::string name;
    bool removed;
  } left[] = {
      {"s.state.tmp-" + dead + "-0", true},
      {"s.state.tmp-" + dead + "-17", true},
      {"s.state.tmp-" + self + "-3", false},   // this process: a write of it may be under way
      {"s.state.tmp-1-0", false},               // a process that runs
      {"other.state.tmp-" + dead + "-0", false},  // another target's
      {"s.state.tmp-" + dead, false},          // not the temporaries' name
      {"s.state.tmp-" + dead + "-0x", false},
      {"s.state.tmp-x-0", false},
  };
  for (const Left &l : left) ASSERT_TRUE(write_file(dir + "/" + l.name, "half a state"));
  ASSERT_EQ(mkdir((dir + "/s.state.tmp-" + dead + "-5").c_str(), 0700), 0);  // a folder is never removed
  // A failed write removes nothing.
  ASSERT_EQ(mkdir((dir + "/blocked").c_str(), 0700), 0);
  EXPECT_FALSE(save_atomic((dir + "/blocked").c_str(), "x", 1));
  for (const Left &l : left) EXPECT_TRUE(file_exists(dir + "/" + l.name)) << l.name;
  ASSERT_TRUE(save_atomic(path.c_str(), "whole", 5));
  EXPECT_EQ(read_file_bytes(path), "whole");
  for (const Left &l : left) EXPECT_EQ(file_exists(dir + "/" + l.name), !l.removed) << l.name;
  struct stat st {};
  EXPECT_EQ(stat((dir + "/s.state.tmp-" + dead + "-5").c_str(), &st), 0);
}

mode_t mode_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(AtomicWrite, NewFilesTakeTheUmaskAndReplacedOnesKeepTheirMode) {
  const std::string dir = make_temp_dir("saves_mode");
  const mode_t saved_mask = umask(022);
  EXPECT_TRUE(save_atomic((dir + "/new.bin").c_str(), "a", 1));
  EXPECT_EQ(mode_of(dir + "/new.bin"), 0644u);
  umask(077);
  EXPECT_TRUE(save_atomic((dir + "/private.bin").c_str(), "a", 1));
  EXPECT_EQ(mode_of(dir + "/private.bin"), 0600u);
  umask(022);
  for (mode_t kept : {0640u, 0600u, 0755u}) {
    ASSERT_EQ(chmod((dir + "/new.bin").c_str(), kept), 0);
    EXPECT_TRUE(save_atomic((dir + "/new.bin").c_str(), "bb", 2));
    EXPECT_EQ(mode_of(dir + "/new.bin"), kept) << std::oct << kept;
  }
  // Set-id bits are never carried over to the new content.
  ASSERT_EQ(chmod((dir + "/new.bin").c_str(), 04755), 0);
  EXPECT_TRUE(save_atomic((dir + "/new.bin").c_str(), "c", 1));
  EXPECT_EQ(mode_of(dir + "/new.bin"), 0755u);
  // What the program writes, as a person finds it: a screenshot readable by others.
  const std::string rom = dir + "/loop.nes";
  ASSERT_TRUE(write_file(rom, nrom_image({0x4C, 0x00, 0x80})));
  ProgramRun r = run_program({rom, "--frames", "1", "--screenshot", dir + "/shot.png"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(mode_of(dir + "/shot.png"), 0644u);
  umask(saved_mask);
}

// --- Battery saves in-process: a battery NROM with 8 KB of PRG NVRAM.
class BatterySaves : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("saves_battery");
    std::string img = nrom_image({0x4C, 0x00, 0x80}, 0x02, 1);
    ASSERT_TRUE(cyc_load_ines((const uint8_t *)img.data(), img.size()));
    size = cyc_nvram_size(0);
  }
  std::string dir;
  size_t size = 0;
};

TEST_F(BatterySaves, LoadWriteAndRefusals) {
  ASSERT_EQ(size, 8192u);
  // Missing file: nothing to load, success.
  EXPECT_TRUE(save_load((dir + "/none.sav").c_str(), 0));
  std::string data(size, '\0');
  for (size_t i = 0; i < size; i++) data[i] = (char)(i * 7);
  ASSERT_TRUE(write_file(dir + "/good.sav", data));
  ASSERT_TRUE(save_load((dir + "/good.sav").c_str(), 0));
  ASSERT_TRUE(save_write((dir + "/out.sav").c_str(), 0));
  EXPECT_EQ(read_file_bytes(dir + "/out.sav"), data);

  const struct {
    std::string content;
    const char *message;
  } bad[] = {{data + "x", "invalid save %s: expected exactly 8192 bytes\n"},
             {data.substr(1), "invalid save %s: expected exactly 8192 bytes\n"}};
  for (const auto &b : bad) {
    std::string path = dir + "/bad.sav";
    ASSERT_TRUE(write_file(path, b.content));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_load(path.c_str(), 0));
    char want[512];
    std::snprintf(want, sizeof want, b.message, path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  }
  // A target that cannot be written keeps the previous file and says so.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save_write((dir + "/no/dir.sav").c_str(), 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot write save " + dir + "/no/dir.sav; previous file retained\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save_load((dir + "/good.sav").c_str(), 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "save region 1 has no nonvolatile storage\n");
}

// --- Through the program: load at start, write at exit, and the refusals.
TEST(BatterySavesProgram, LoadedAtStartWrittenAtExit) {
  std::string dir = make_temp_dir("saves_program");
  // LDA #$42; STA $6000; LDA $6001; STA $6002; loop
  std::string rom = dir + "/bat.nes";
  ASSERT_TRUE(write_file(rom, nrom_image({0xA9, 0x42, 0x8D, 0x00, 0x60, 0xAD, 0x01, 0x60, 0x8D, 0x02, 0x60, 0x4C, 0x0B, 0x80},
                                         0x02, 1)));
  std::string save(8192, '\0');
  save[1] = (char)0x99;
  std::string sav = dir + "/bat.sav";
  ASSERT_TRUE(write_file(sav, save));
  ProgramRun r = run_program({rom, "--frames", "2", "--save-file", sav});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string after = read_file_bytes(sav);
  ASSERT_EQ(after.size(), 8192u);
  EXPECT_EQ((uint8_t)after[0], 0x42);
  EXPECT_EQ((uint8_t)after[2], 0x99) << "the save was not loaded before the run";

  // --no-save: nothing loaded, nothing written.
  ASSERT_TRUE(write_file(sav, save));
  r = run_program({rom, "--frames", "2", "--save-file", sav, "--no-save"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file_bytes(sav), save);

  // A save of the wrong size is refused before the run and left as it is.
  ASSERT_TRUE(write_file(sav, save + "!"));
  r = run_program({rom, "--frames", "2", "--save-file", sav});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "invalid save " + sav + ": expected exactly 8192 bytes\n");
  EXPECT_EQ(read_file_bytes(sav), save + "!");

  // A save in a folder that does not exist cannot be resolved: refused before the run.
  r = run_program({rom, "--frames", "1", "--save-file", dir + "/gone/bat.sav"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "save files must be different from the ROM image\n");

  // A save that cannot be written at the end (file size limit, as on a full disk) is an error,
  // never a silent success, and the previous file stays.
  ASSERT_TRUE(write_file(sav, save));
  std::string cmd = "trap '' XFSZ; ulimit -f 4; exec '" + std::string(CYC_PROGRAM) + "' '" + rom +
                    "' --frames 1 --save-file '" + sav + "' >/dev/null 2>'" + dir + "/err.txt'";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(read_file_bytes(dir + "/err.txt"), "cannot write save " + sav + "; previous file retained\n");
  EXPECT_EQ(read_file_bytes(sav), save);

  // A cartridge without battery memory cannot take a save file.
  std::string plain = dir + "/plain.nes";
  ASSERT_TRUE(write_file(plain, nrom_image({0x4C, 0x00, 0x80})));
  r = run_program({plain, "--frames", "1", "--save-file", sav});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "save region 0 has no nonvolatile storage\n");
}

}  // namespace
