// End-to-end runs of disk programs on the project's test BIOS: the public disk-system IRQ test, a
// program that loads several files and swaps sides (with and without the automatic swap and fast
// load), in every image form and drive profile.
#include <gtest/gtest.h>

#include "base/crc32.h"
#include "fds_disk.h"
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "testroms.h"

namespace {

void run_frames(int n) {
  for (int i = 0; i < n; i++) cyc_run_frame();
}

TEST(FdsPrograms, TestBiosIsEightKilobytesWithItsSidecar) {
  const std::vector<uint8_t> bios = fds_fixture("fds_test_bios.bin");
  ASSERT_EQ(bios.size(), 8192u);
  std::string toml = read_file_bytes(fds_fixture_path("fds_test_bios.toml"));
  char crc_line[32];
  std::snprintf(crc_line, sizeof crc_line, "crc32 = 0x%08X", cyc_crc32(0, bios.data(), bios.size()));
  EXPECT_NE(toml.find(crc_line), std::string::npos) << toml;
  EXPECT_NE(toml.find("size = 8192"), std::string::npos);
  const CycFdsHleConfig c = fds_sidecar_config(true, false);
  ASSERT_GE(c.id_check, 0xE000);
  EXPECT_EQ(bios[c.id_check - 0xE000], 0x20) << "the disk-ID routine starts with a JSR";
  EXPECT_EQ(bios[0x1FFC] | bios[0x1FFD] << 8, 0xE003) << "reset past the entry table";
}

TEST(FdsPrograms, IrqTestsPassOnTheTestBios) {
  SKIP_WITHOUT_TESTROMS();
  std::string bytes = read_file_bytes(testrom_path("nes-test-roms/fdsirqtests/fdsirqtests.fds"));
  ASSERT_FALSE(bytes.empty());
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  std::string why;
  ASSERT_TRUE(fds_start(image, nullptr, false, false, &why)) << why;
  run_frames(1500);
  EXPECT_EQ(fds_peek(0x0303), 0x15);
  std::string marks;
  for (uint16_t a = 0x0405; a <= 0x0419; a++) marks += (char)fds_peek(a);
  EXPECT_EQ(marks, std::string(21, 'O'));
}

struct SwapCase {
  FdsForm form;
  int profile;
  bool auto_swap, fast_load;
};
void PrintTo(const SwapCase &c, std::ostream *os) {
  *os << fds_form_name(c.form) << ", profile " << c.profile << (c.auto_swap ? ", auto swap" : "")
      << (c.fast_load ? ", fast load" : "");
}

std::string swap_case_name(const testing::TestParamInfo<SwapCase> &info) {
  const SwapCase &c = info.param;
  return std::string(fds_form_name(c.form)) + "_profile" + std::to_string(c.profile) + (c.auto_swap ? "_autoswap" : "") +
         (c.fast_load ? "_fastload" : "");
}

class FdsSwapper : public testing::TestWithParam<SwapCase> {};

TEST_P(FdsSwapper, LoadsEveryFileAndSwapsSides) {
  const SwapCase &c = GetParam();
  std::vector<FdsTestSide> sides = fds_swapper_sides();
  CycFdsOptions options{};
  options.profile = c.profile;
  std::string why;
  ASSERT_TRUE(fds_start(fds_image(sides, c.form), &options, c.auto_swap, c.fast_load, &why)) << why;
  int frame = 0, swapped_by_hand = -1;
  for (; frame < 1200 && fds_peek(0x0300) != 0xAA; frame++) {
    cyc_run_frame();
    // Without the automatic swap, a player turns the disk over once the program asks for side B.
    if (!c.auto_swap && fds_peek(0x0300) == 2 && fds_peek(0x0302) > 0 && swapped_by_hand < 0 &&
        !cyc_fds_motor_on()) {
      ASSERT_TRUE(cyc_fds_eject());
      swapped_by_hand = frame;
    }
    if (swapped_by_hand >= 0 && frame == swapped_by_hand + 10) {
      ASSERT_TRUE(cyc_fds_insert(1));
    }
  }
  ASSERT_EQ(fds_peek(0x0300), 0xAA) << "stage " << int(fds_peek(0x0300)) << " error " << int(fds_peek(0x0303));
  EXPECT_EQ(fds_peek(0x0304), 2);
  EXPECT_EQ(fds_peek(0x0305), 2);
  EXPECT_EQ(cyc_fds_side(), 1);
  const FdsTestFile &a2 = sides[0].files[2], &b1 = sides[1].files[0], &b2 = sides[1].files[1];
  for (size_t i = 0; i < a2.data.size(); i++) {
    ASSERT_EQ(fds_peek(uint16_t(0x7000 + i)), a2.data[i]) << i;
  }
  for (size_t i = 0; i < b1.data.size(); i++) ASSERT_EQ(fds_peek(uint16_t(0x7100 + i)), b1.data[i]) << i;
  for (size_t i = 0; i < b2.data.size(); i++) ASSERT_EQ(fds_peek(uint16_t(0x7200 + i)), b2.data[i]) << i;
  EXPECT_EQ(fds_peek(0x7400), 0) << "a file that was not asked for was loaded";
  size_t chr_len = 0;
  const uint8_t *chr = cyc_chr_ram(&chr_len);
  ASSERT_NE(chr, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(chr, chr + 512), sides[0].files[3].data);
  CycFdsHleStatus st{};
  cyc_fds_hle_status(&st);
  if (c.auto_swap) {
    EXPECT_EQ(st.swaps, 1u);
    EXPECT_GE(st.id_requests, 3u);
    EXPECT_GE(cyc_ring_kind_total(RING_FDS_HLE), 3u);  // config, swap decision, eject, insert
  } else {
    EXPECT_EQ(st.swaps, 0u);
  }
  EXPECT_GE(cyc_ring_kind_total(RING_FDS_IDREQ), 3u);
  EXPECT_GE(st.spans, 1u);
}

std::vector<SwapCase> swap_cases() {
  std::vector<SwapCase> v;
  for (FdsForm f : {FdsForm::FWNES, FdsForm::PLAIN, FdsForm::RAW})
    for (int p = 0; p < 3; p++) v.push_back({f, p, false, false});
  for (bool fast : {false, true}) {
    v.push_back({FdsForm::FWNES, 0, true, fast});
    v.push_back({FdsForm::RAW, 2, true, fast});
  }
  v.push_back({FdsForm::PLAIN, 1, false, true});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, FdsSwapper, testing::ValuesIn(swap_cases()), swap_case_name);

}  // namespace

namespace {

// The owed PPU phases and the quiet road must give the machine of the reference road, frame by
// frame, with the disk clock running inside them.
// With pads, the buttons of both change every frame.
std::vector<uint64_t> frame_hashes(const std::vector<uint8_t> &image, bool reference, int frames, bool pads = false) {
  hw_road_keep_off(HW_ROAD_OWED_PHASES, reference);
  hw_road_keep_off(HW_ROAD_QUIET, reference);
  std::string why;
  std::vector<uint64_t> out;
  if (!fds_start(image, nullptr, true, true, &why)) return out;
  for (int i = 0; i < frames; i++) {
    if (pads) {
      cyc_set_controller(0, uint8_t(i * 37 + 0x5A));
      cyc_set_controller(1, uint8_t(i * 91 + 0xC3));
    }
    cyc_run_frame();
    out.push_back(cyc_hw_state_hash() ^ cyc_mem_state_hash() * 3 ^ cyc_ring_total() * 7);
  }
  hw_road_keep_off(HW_ROAD_OWED_PHASES, false);
  hw_road_keep_off(HW_ROAD_QUIET, false);
  return out;
}

TEST(FdsPrograms, OwedAndQuietRoadsMatchTheReferenceRoad) {
  std::vector<std::vector<uint8_t>> images = {fds_image(fds_swapper_sides(), FdsForm::FWNES),
                                              fds_image(fds_sound_sides(), FdsForm::RAW)};
  if (testroms_present()) {
    std::string b = read_file_bytes(testrom_path("nes-test-roms/fdsirqtests/fdsirqtests.fds"));
    images.emplace_back(b.begin(), b.end());
  }
  for (size_t i = 0; i < images.size(); i++) {
    std::vector<uint64_t> fast = frame_hashes(images[i], false, 400), slow = frame_hashes(images[i], true, 400);
    ASSERT_EQ(fast.size(), 400u);
    for (size_t f = 0; f < fast.size(); f++) ASSERT_EQ(fast[f], slow[f]) << "image " << i << " frame " << f;
  }
}

// A program in the disk's RAM polling the controllers (a strobe, then three rounds of $4016, $4017,
// $4016) while the pads change: its quiet stretches count their cycles one by one (the disk
// adapter's clock), so the ports' work after a read or a strobe must end them.
TEST(FdsPrograms, ControllerPollingOnTheQuietRoadMatchesTheReferenceRoad) {
  FdsTestSide side;
  side.boot_code = 1;
  const std::vector<uint8_t> code = {
      0x4C, 0x09, 0x60, 0x40, 0xEA, 0xEA, 0x40, 0xEA, 0xEA,  // $6000 JMP $6009, NMI: RTI, IRQ: RTI
      0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40,  // $6009 strobe
      0xA9, 0x03, 0x85, 0x00,                                // LDA #3, STA $00
      0xAD, 0x16, 0x40, 0xAE, 0x17, 0x40, 0xAD, 0x16, 0x40,  // $6017 LDA $4016, LDX $4017, LDA $4016
      0xC6, 0x00, 0xD0, 0xF3,                                // DEC $00, BNE $6017
      0x4C, 0x09, 0x60};                                     // JMP $6009
  side.files.push_back({0, "PADS", 0x6000, 0, code});
  side.files.push_back(fds_vectors_file(1));
  const std::vector<uint8_t> image = fds_image({side}, FdsForm::FWNES);
  const std::vector<uint64_t> slow = frame_hashes(image, true, 120, true), fast = frame_hashes(image, false, 120, true);
  ASSERT_EQ(fast.size(), 120u);
  for (size_t f = 0; f < fast.size(); f++) ASSERT_EQ(fast[f], slow[f]) << "frame " << f;
  EXPECT_GT(hw_road_counts.quiet_granted, hw.cycles / 4) << "the quiet road was taken";
}

}  // namespace
