// Public APU, DMA, interrupt and controller test ROMs run on the interpreter through the ROM harness,
// judged by the criterion each ROM reports through ($6000 status, a RAM byte, or the text on screen).
// Skips when the test-ROM folder is absent; never copies a ROM into the project.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

#include "harness.h"
#include "hw/hw.h"
#include "watchdog.h"
#include "testroms.h"

namespace {

// Runs a manifest ROM in a child; its verdict line goes to standard error. Returns the harness
// status ($6000 code or RAM byte) + 1 when the ROM passed or failed cleanly, -1 on a hang.
int run_rom(const std::string &rel, uint32_t align, int seconds, bool *passed) {
  int rc = run_with_watchdog(
      [&] {
        const HarnessResult r = harness_run_manifest(rel, align);
        if (!r.passed) fprintf(stderr, "%s (align %u): %s\n%s\n", rel.c_str(), align, r.detail.c_str(), r.text.c_str());
        return r.passed ? 0 : 1 + (r.status < 0 ? 0 : (r.status > 200 ? 200 : r.status)) + 50;
      },
      seconds);
  *passed = rc == 0;
  return rc;
}

// ---- ROMs with a machine-readable result

class ApuRom : public testing::TestWithParam<const char *> {};

// The PAL suite runs 600 frames per ROM; under the sanitizers only its first three ROMs and the
// IRQ timing ROM run, the release build runs all of them.
bool sanitizer_skips(const std::string &rom) {
#if defined(__SANITIZE_ADDRESS__)
  return rom.rfind("pal_apu_tests/", 0) == 0 && rom.find("/01.") == std::string::npos &&
         rom.find("/02.") == std::string::npos && rom.find("/03.") == std::string::npos &&
         rom.find("/08.") == std::string::npos;
#else
  (void)rom;
  return false;
#endif
}

TEST_P(ApuRom, Passes) {
  SKIP_WITHOUT_TESTROMS();
  if (sanitizer_skips(GetParam())) GTEST_SKIP() << "release builds run this ROM; too slow under the sanitizers";
  const std::string rel = std::string("nes-test-roms/") + GetParam();
  bool passed = false;
  const int rc = run_rom(rel, 0, 300, &passed);
  EXPECT_TRUE(passed) << rel << (rc == -1 ? ": hung inside the machine" : ": failed, see the line above");
}

const char *const APU_ROMS[] = {
    "apu_test/rom_singles/1-len_ctr.nes",
    "apu_test/rom_singles/2-len_table.nes",
    "apu_test/rom_singles/3-irq_flag.nes",
    "apu_test/rom_singles/4-jitter.nes",
    "apu_test/rom_singles/5-len_timing.nes",
    "apu_test/rom_singles/6-irq_flag_timing.nes",
    "apu_test/rom_singles/7-dmc_basics.nes",
    "apu_test/rom_singles/8-dmc_rates.nes",
    "apu_test/apu_test.nes",
    "sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes",
    "sprdma_and_dmc_dma/sprdma_and_dmc_dma_512.nes",
    "cpu_interrupts_v2/rom_singles/1-cli_latency.nes",
    "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes",
    "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes",
    "cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes",
    "cpu_interrupts_v2/cpu_interrupts.nes",
    "pal_apu_tests/01.len_ctr.nes",
    "pal_apu_tests/02.len_table.nes",
    "pal_apu_tests/03.irq_flag.nes",
    "pal_apu_tests/04.clock_jitter.nes",
    "pal_apu_tests/05.len_timing_mode0.nes",
    "pal_apu_tests/06.len_timing_mode1.nes",
    "pal_apu_tests/07.irq_flag_timing.nes",
    "pal_apu_tests/08.irq_timing.nes",
    "pal_apu_tests/10.len_halt_timing.nes",
    "pal_apu_tests/11.len_reload_timing.nes",
    "apu_reset/4015_cleared.nes",
    "apu_reset/4017_timing.nes",
    "apu_reset/4017_written.nes",
    "apu_reset/irq_flag_cleared.nes",
    "apu_reset/len_ctrs_enabled.nes",
    "apu_reset/works_immediately.nes",
};

std::string rom_test_name(const testing::TestParamInfo<const char *> &info) {
  std::string n;
  for (const char *p = info.param; *p; p++) n += isalnum((unsigned char)*p) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Roms, ApuRom, testing::ValuesIn(APU_ROMS), rom_test_name);

// NMI hijacking BRK passes only at some CPU/PPU clock alignments on the console too.
TEST(ApuRomAlignment, NmiAndBrkPassesAtSomeAlignment) {
  SKIP_WITHOUT_TESTROMS();
  const std::string rel = "nes-test-roms/cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes";
  bool any = false;
  for (uint32_t align = 0; align < 4 && !any; align++) run_rom(rel, align, 120, &any);
  EXPECT_TRUE(any);
}

// ---- controller ROMs judged by their on-screen text

// Blargg's console prints ASCII tile numbers into the nametables.
bool screen_says(const char *word) {
  size_t size = 0;
  const uint8_t *nt = cyc_ppu_ciram(&size);
  if (!nt) return false;
  const std::string text(reinterpret_cast<const char *>(nt), size);
  return text.find(word) != std::string::npos;
}

TEST(ControllerRom, ThoroughTestPasses) {
  SKIP_WITHOUT_TESTROMS();
  const int rc = run_with_watchdog(
      [] {
        std::string why;
        if (!harness_load_file(testrom_path("nes-test-roms/read_joy3/thorough_test.nes"), false, &why)) return 2;
        harness_power_on(0, 0);
        for (int f = 0; f < 1800 && !screen_says("Passed") && !screen_says("Failed"); f += 30)
          if (harness_run_frames(30) != 0) return 3;
        return screen_says("Passed") && !screen_says("Failed") ? 0 : 1;
      },
      60);
  EXPECT_EQ(rc, 0) << "1 failed on screen, 2 not loaded, 3 frames do not end, -1 hung inside the machine";
}

TEST(ControllerRom, ButtonsInOrderPass) {
  SKIP_WITHOUT_TESTROMS();
  const int rc = run_with_watchdog(
      [] {
        std::string why;
        if (!harness_load_file(testrom_path("nes-test-roms/read_joy3/test_buttons.nes"), false, &why)) return 2;
        harness_power_on(0, 0);
        if (harness_run_frames(60) != 0) return 3;
        // A, B, Select, Start, Up, Down, Left, Right: each held 6 frames, then 12 frames released.
        const uint8_t order[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
        for (uint8_t b : order) {
          hw_set_controller(0, b);
          harness_run_frames(6);
          hw_set_controller(0, 0);
          harness_run_frames(12);
        }
        harness_run_frames(120);
        return screen_says("Passed") && !screen_says("Failed") ? 0 : 1;
      },
      60);
  EXPECT_EQ(rc, 0) << "1 not passed on screen, 2 not loaded, 3 frames do not end, -1 hung inside the machine";
}

}  // namespace
