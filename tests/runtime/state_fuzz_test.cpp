// Fuzz harness for the save-state loader: a bounded loop of random mutations of a real state.
// Every mutated state is either refused with the machine left exactly as it was, or accepted and
// then run for a frame, which must stay inside the machine's buffers (run under the sanitizers).
#include <gtest/gtest.h>
#include <cstddef>
#include <random>
#include "harness.h"
#include "native/state_support.h"
#include "testroms.h"

namespace {

constexpr int ITERATIONS = 1200;  // per cartridge
constexpr int MAX_FRAMES_RUN = 25;

// Payload byte ranges worth aiming at: the records whose fields index the machine's buffers.
struct Hot {
  const char *tag;
  size_t offset, length;
};

// 0: the test cartridge with CHR RAM, 1: with CHR ROM, 2: an MMC3 test ROM (board registers,
// scanline counter and IRQ in the record).
class StateFuzz : public testing::TestWithParam<int> {};

TEST_P(StateFuzz, MutatedStatesAreRefusedCleanlyOrRunSafely) {
  if (GetParam() == 2) {
    SKIP_WITHOUT_TESTROMS();
    ASSERT_TRUE(harness_load_file(testrom_path("nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes"), true));
    cyc_power_on(0);
    cyc_run_power_on();
  } else {
    ASSERT_TRUE(run_load_and_power_on(GetParam() ? test_cart_chr_rom_image() : test_cart_image()));
  }
  for (int f = 0; f < 3; f++) cyc_run_frame();
  const Bytes good = state_take();
  ASSERT_FALSE(good.empty());
  const std::vector<StateSection> layout = state_sections(good);
  size_t an = 0;
  apu_state_ptr(&an);
  const Hot hot[] = {
      {"CPU ", 0, sizeof(CpuState)},
      {"HW  ", 0, offsetof(HwState, ram) + 16},
      {"TIME", 0, 8},
      {"CART", 0, offsetof(HwCart, eeprom)},
      {"CART", offsetof(HwCart, barcode), sizeof(HwBarcode)},
      {"CART", offsetof(HwCart, wram_present), sizeof(HwCart) - offsetof(HwCart, wram_present)},
      {"PPU ", 0, offsetof(PpuState, oam)},
      {"APU ", 0, an},
      {"TRAC", 0, 12},
  };
  std::mt19937 rng(20261215u + (unsigned)GetParam());
  auto pick = [&rng](size_t n) { return n ? (size_t)(rng() % n) : 0; };
  const uint32_t extremes[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};

  int accepted = 0, frames_run = 0;
  for (int it = 0; it < ITERATIONS; it++) {
    Bytes s = good;
    bool aimed = false;
    switch (rng() % 6) {
      case 0: {  // a few random bytes anywhere
        for (int k = 1 + (int)pick(4); k > 0; k--) s[pick(s.size())] = (uint8_t)rng();
        break;
      }
      case 1:
      case 2: {  // a field of a record that indexes the machine, set to a random or extreme value
        const Hot &h = hot[pick(std::size(hot))];
        size_t at = state_payload(s, h.tag) + h.offset + pick(h.length);
        uint32_t v = (rng() & 1) ? extremes[pick(std::size(extremes))] : (uint32_t)rng();
        size_t width = (size_t)1 << pick(3);
        for (size_t b = 0; b < width && at + b < s.size(); b++) s[at + b] = (uint8_t)(v >> (8 * b));
        aimed = true;
        break;
      }
      case 3: {  // a section length
        const StateSection &sec = layout[pick(layout.size())];
        wr32(s, sec.at + 4, (rng() & 1) ? extremes[pick(std::size(extremes))] : sec.length + (uint32_t)pick(9) - 4);
        break;
      }
      case 4: {  // cut anywhere
        s.erase(s.begin() + (std::ptrdiff_t)pick(s.size()), s.end());
        break;
      }
      default: {  // a tag renamed or swapped
        const StateSection &sec = layout[pick(layout.size())];
        const char *tags[] = {"CPU ", "HW  ", "TIME", "REGN", "ZAPP", "CART", "CHRR", "PPU ", "PICI",
                              "PICL", "PICB", "APU ", "TRAC", "FDSM", "FDSH", "HOST", "MOD ", "END ", "????"};
        std::memcpy(s.data() + sec.at, tags[pick(std::size(tags))], 4);
        break;
      }
    }
    uint64_t before = machine_fingerprint();
    std::string result = state_give(s);
    if (!result.empty()) {
      ASSERT_EQ(machine_fingerprint(), before) << "iteration " << it << ": refused (" << result << ") but changed";
      continue;
    }
    accepted++;
    if (aimed && frames_run < MAX_FRAMES_RUN) {
      cyc_run_frame();
      frames_run++;
    }
    ASSERT_EQ(state_give(good), "") << "iteration " << it;
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(frames_run, 10);
}

std::string cartridge_name(const testing::TestParamInfo<int> &info) {
  static const char *const NAMES[] = {"ChrRam", "ChrRom", "Mmc3Rom"};
  return NAMES[info.param];
}

INSTANTIATE_TEST_SUITE_P(Cartridges, StateFuzz, testing::Values(0, 1, 2), cartridge_name);

}  // namespace
