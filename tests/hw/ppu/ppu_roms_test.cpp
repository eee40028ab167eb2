// Public PPU test ROMs run through the harness: VBlank/NMI timing, sprite 0 hit, sprite overflow,
// the $2007 read buffer, port open bus and OAM reads. Skips when the test-ROM folder is absent.
#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "harness.h"
#include "testroms.h"

namespace {
struct RomCase {
  const char *path;
  uint32_t align;  // CPU/PPU alignment the run uses (some tests pass only at some alignments on a console too)
};

// Runs one ROM in a child process so that a machine that hangs inside a CPU cycle fails the case
// instead of stopping the whole suite.
HarnessResult run_guarded(const RomCase &c, unsigned seconds) {
  int fds[2];
  HarnessResult r;
  if (pipe(fds) != 0) return harness_run_manifest(c.path, c.align);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(seconds);
    const HarnessResult child = harness_run_manifest(c.path, c.align);
    const std::string msg = std::string(child.passed ? "1" : "0") + child.detail + "\n" + child.text;
    ssize_t off = 0;
    while (off < ssize_t(msg.size())) {
      const ssize_t n = write(fds[1], msg.data() + off, msg.size() - off);
      if (n <= 0) break;
      off += n;
    }
    _exit(0);
  }
  close(fds[1]);
  std::string msg;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (msg.empty()) {
    r.detail = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "hung (no result within the time limit)"
                                                                   : "the run died without a result";
    return r;
  }
  r.passed = msg[0] == '1';
  const size_t nl = msg.find('\n');
  r.detail = msg.substr(1, nl == std::string::npos ? std::string::npos : nl - 1);
  if (nl != std::string::npos) r.text = msg.substr(nl + 1);
  return r;
}

void PrintTo(const RomCase &c, std::ostream *os) { *os << c.path << " align " << c.align; }

class PpuRom : public ::testing::TestWithParam<RomCase> {};

TEST_P(PpuRom, Passes) {
  SKIP_WITHOUT_TESTROMS();
  const RomCase &c = GetParam();
  const HarnessResult r = run_guarded(c, 240);
  EXPECT_TRUE(r.passed) << c.path << ": " << r.detail << "\n" << r.text;
}

const RomCase ROMS[] = {
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/06-suppression.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 2},
    {"nes-test-roms/ppu_vbl_nmi/ppu_vbl_nmi.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/01.basics.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/02.alignment.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/03.corners.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/04.flip.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/05.left_clip.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/06.right_edge.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/07.screen_bottom.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/08.double_height.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/09.timing_basics.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/10.timing_order.nes", 2},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/11.edge_timing.nes", 2},
    {"nes-test-roms/sprite_overflow_tests/1.Basics.nes", 2},
    {"nes-test-roms/sprite_overflow_tests/2.Details.nes", 2},
    {"nes-test-roms/sprite_overflow_tests/3.Timing.nes", 2},
    {"nes-test-roms/sprite_overflow_tests/4.Obscure.nes", 2},
    {"nes-test-roms/sprite_overflow_tests/5.Emulator.nes", 2},
    {"nes-test-roms/ppu_read_buffer/test_ppu_read_buffer.nes", 2},
    {"nes-test-roms/ppu_open_bus/ppu_open_bus.nes", 2},
    {"nes-test-roms/oam_read/oam_read.nes", 2},
    {"nes-test-roms/oam_stress/oam_stress.nes", 2},
};

INSTANTIATE_TEST_SUITE_P(Roms, PpuRom, ::testing::ValuesIn(ROMS));
}  // namespace
