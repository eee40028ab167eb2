// Bounded random-mutation fuzzing of the cartridge loader over crafted and real images; every loaded
// record must keep its slots inside its buffers, and a refused image must leave the cartridge alone.
// Deterministic (fixed seeds, fixed iteration counts) so a sanitizer build replays the same inputs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hw/hw.h"
#include "images.h"
#include "testroms.h"

namespace {

std::vector<std::vector<uint8_t>> seeds() {
  std::vector<std::vector<uint8_t>> out;
  const uint32_t mappers[] = {0, 1, 2, 3, 4, 7, 13, 19, 34, 40, 41, 71, 77, 78, 96, 119, 153, 157, 185, 210, 228, 232};
  for (uint32_t m : mappers) {
    ImageSpec s;
    s.mapper = m;
    s.prg_lo = 2;
    s.chr_lo = 1;
    out.push_back(make_image(s));
    s.nes2 = true;
    s.byte10 = 0x07;
    out.push_back(make_image(s));
  }
  if (testroms_present()) {
    for (const char *path : {"nes-test-roms/other/nestest.nes", "nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_oam.nes"}) {
      std::string d = read_file_bytes(testrom_path(path));
      if (!d.empty()) out.emplace_back(d.begin(), d.end());
    }
  }
  return out;
}

// The buffers a record may index: PRG buffer and CHR buffer (plus the CHR RAM beside ROM).
void check_record_bounds() {
  const HwCart &c = hw_cart;
  ASSERT_NE(c.prg_rom, nullptr);
  ASSERT_NE(c.chr_mem, nullptr);
  ASSERT_GE((uint64_t)c.prg_banks * 4096, c.prg_size);
  ASSERT_EQ(c.prg_banks & (c.prg_banks - 1), 0u);
  ASSERT_LE(c.wram_size, sizeof c.wram);
  const uint64_t chr_buffer = (uint64_t)c.chr_banks * 1024 + ((c.mapper == 77 || c.mapper == 119) ? 8192 : 0);
  for (uint32_t slot : c.prg_off) {
    if (slot & (HW_SLOT_WRAM | HW_SLOT_OPEN_BUS)) continue;
    ASSERT_LE((uint64_t)slot + 4096, (uint64_t)c.prg_banks * 4096);
  }
  for (uint32_t slot : c.chr_off) ASSERT_LE((uint64_t)slot + 1024, chr_buffer);
}

// Drives the board a little: register writes anywhere on the cartridge side, pattern reads, clocks.
void exercise_board(std::mt19937 &rng) {
  for (int i = 0; i < 24; i++) {
    uint16_t a = (uint16_t)(0x4020 + rng() % (0x10000 - 0x4020));
    hw_cart_cpu_write(a, (uint8_t)rng());
    uint8_t v = 0;
    hw_cart_cpu_read((uint16_t)(0x4020 + rng() % 0x3FE0), &v);
    hw_cart_chr_read((uint16_t)(rng() & 0x1FFF));
    hw_cart_ppu_addr_watched((uint16_t)(rng() & 0x3FFF));
    hw_cart_ppu_data_read();
    hw_cart_cpu_clock();
    hw_cart_nt_a10((uint16_t)(0x2000 + (rng() & 0xFFF)));
    hw_prg_is_stable();
  }
}

TEST(InesFuzz, MutatedImagesNeverCorruptTheMachine) {
  const std::vector<std::vector<uint8_t>> pool = seeds();
  std::mt19937 rng(0xC0FFEEu);
  int loaded = 0, refused = 0;
  for (int iter = 0; iter < 30000; iter++) {
    std::vector<uint8_t> img = pool[rng() % pool.size()];
    const int edits = 1 + (int)(rng() % 6);
    for (int e = 0; e < edits; e++) {
      switch (rng() % 5) {
        case 0: case 1:  // header byte
          img[rng() % 16] = (uint8_t)rng();
          break;
        case 2:  // single header bit
          img[rng() % 16] ^= (uint8_t)(1u << (rng() % 8));
          break;
        case 3:  // cut the file
          img.resize(rng() % (img.size() + 1));
          if (img.size() < 4) img.resize(4, 0);
          break;
        default:  // ROM byte
          if (img.size() > 16) img[16 + rng() % (img.size() - 16)] = (uint8_t)rng();
          break;
      }
    }
    const uint8_t *prg_before = hw_cart.prg_rom;
    const uint16_t mapper_before = hw_cart.mapper;
    if (cyc_load_ines(img.data(), img.size())) {
      loaded++;
      check_record_bounds();
      exercise_board(rng);
      check_record_bounds();
      if (HasFatalFailure()) return;
    } else {
      refused++;
      ASSERT_EQ(hw_cart.prg_rom, prg_before);
      ASSERT_EQ(hw_cart.mapper, mapper_before);
    }
  }
  // Both outcomes must have been reached for the run to mean anything.
  EXPECT_GT(loaded, 1000);
  EXPECT_GT(refused, 1000);
}

}  // namespace
