// Public PPU test ROMs run through the harness: VBlank/NMI timing, sprite 0 hit, sprite overflow,
// the $2007 read buffer, port open bus and OAM reads. Skips when the test-ROM folder is absent.
#include <gtest/gtest.h>
#include "harness.h"
#include "testroms.h"

namespace {
// The path goes to harness_run_manifest unchanged, so a new row needs the same form as those in
// ROMS: relative, with nes-test-roms first. One ROM may have several rows at different alignments.
struct RomCase {
  const char *path;
  uint32_t align;  // CPU/PPU alignment the run uses (some tests pass only at some alignments on a console too)
};

// gtest finds this function through the namespace of its argument, so it must stay beside RomCase.
// Without it a parameter would be printed as the raw bytes of the struct, pointer value included.
void PrintTo(const RomCase &c, std::ostream *os) { *os << c.path << " align " << c.align; }

class PpuRom : public ::testing::TestWithParam<RomCase> {};

// The skip has to come first, before the harness is asked for a ROM that may not be on disk. A
// failure prints both the harness's detail and the text it returned for the run.
TEST_P(PpuRom, Passes) {
  SKIP_WITHOUT_TESTROMS();
  const RomCase &c = GetParam();
  const HarnessResult r = harness_run_manifest(c.path, c.align);
  EXPECT_TRUE(r.passed) << c.path << ": " << r.detail << "\n" << r.text;
}

const RomCase ROMS[] = {
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/06-suppression.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 0},
    {"nes-test-roms/ppu_vbl_nmi/ppu_vbl_nmi.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/01.basics.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/02.alignment.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/03.corners.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/04.flip.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/05.left_clip.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/06.right_edge.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/07.screen_bottom.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/08.double_height.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/09.timing_basics.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/10.timing_order.nes", 0},
    {"nes-test-roms/sprite_hit_tests_2005.10.05/11.edge_timing.nes", 0},
    {"nes-test-roms/sprite_overflow_tests/1.Basics.nes", 0},
    {"nes-test-roms/sprite_overflow_tests/2.Details.nes", 0},
    {"nes-test-roms/sprite_overflow_tests/3.Timing.nes", 0},
    {"nes-test-roms/sprite_overflow_tests/4.Obscure.nes", 0},
    {"nes-test-roms/sprite_overflow_tests/5.Emulator.nes", 0},
    {"nes-test-roms/ppu_read_buffer/test_ppu_read_buffer.nes", 0},
    {"nes-test-roms/ppu_open_bus/ppu_open_bus.nes", 0},
    {"nes-test-roms/oam_read/oam_read.nes", 0},
    {"nes-test-roms/oam_stress/oam_stress.nes", 0},
};

// No name generator is given, so gtest numbers the cases by their place in ROMS: Passes/0 is
// 01-vbl_basics and Passes/10 the combined ppu_vbl_nmi.nes. A row inserted in the middle renumbers
// those after it, which matters to saved test filters.
INSTANTIATE_TEST_SUITE_P(Roms, PpuRom, ::testing::ValuesIn(ROMS));
}  // namespace
