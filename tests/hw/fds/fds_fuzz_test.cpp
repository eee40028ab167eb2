// Mutated disk images and media states: a refused load leaves the previous machine exactly as it
// was, an accepted one runs; nothing reads or writes outside its buffers (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "fds_disk.h"
#include "runtime/cyc.h"

namespace {

struct Machine {
  uint64_t hw, mem;
  uint32_t prg, sides;
  std::vector<uint8_t> media;
};

Machine take() {
  Machine m;
  m.hw = cyc_hw_state_hash();
  m.mem = cyc_mem_state_hash();
  m.prg = cyc_prg_hash();
  m.sides = cyc_fds_side_count();
  m.media.resize(fds_media_serialize(nullptr, 0));
  fds_media_serialize(m.media.data(), m.media.size());
  return m;
}

bool same(const Machine &a, const Machine &b) {
  return a.hw == b.hw && a.mem == b.mem && a.prg == b.prg && a.sides == b.sides && a.media == b.media;
}

std::vector<uint8_t> mutate(std::vector<uint8_t> image, std::mt19937 &rng) {
  auto pick = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
  switch (rng() % 6) {
    case 0:  // a few bytes anywhere
      for (int i = 0; i < 8; i++)
        if (!image.empty()) image[pick(image.size())] = (uint8_t)rng();
      break;
    case 1:  // the headers and the first blocks
      for (int i = 0; i < 4; i++)
        if (!image.empty()) image[pick(std::min<size_t>(image.size(), 200))] = (uint8_t)rng();
      break;
    case 2:  // truncated
      image.resize(pick(image.size()));
      break;
    case 3:  // longer than its sides
      image.resize(image.size() + pick(70000), (uint8_t)rng());
      break;
    case 4:  // a side count the file does not hold
      if (image.size() > 4) image[4] = (uint8_t)rng();
      break;
    default:  // a file size field of a header block
      if (image.size() > 120) {
        image[16 + 56 + 2 + 13] = (uint8_t)rng();
        image[16 + 56 + 2 + 14] = (uint8_t)rng();
      }
      break;
  }
  return image;
}

TEST(FdsFuzz, MutatedImagesAreRefusedWholeOrRun) {
  std::mt19937 rng(20261215);
  const std::vector<uint8_t> bios = fds_fixture("fds_test_bios.bin");
  ASSERT_EQ(bios.size(), 8192u);
  const FdsForm forms[] = {FdsForm::FWNES, FdsForm::PLAIN, FdsForm::RAW};
  int refused = 0, accepted = 0;
  for (int round = 0; round < 240; round++) {
    std::string why;
    ASSERT_TRUE(fds_start(fds_image(fds_swapper_sides(), FdsForm::FWNES), nullptr, true, true, &why));
    cyc_run_frame();
    const Machine before = take();
    std::vector<uint8_t> image = mutate(fds_image(fds_swapper_sides(), forms[round % 3]), rng);
    CycFdsOptions o{};
    o.profile = (int32_t)(rng() % 4);
    o.raw_sides = (uint8_t)(rng() % 5 == 0);
    o.boot_side = (int32_t)(rng() % 4) - 1;
    if (fds_load(bios, image, &o, &why)) {
      accepted++;
      cyc_power_on(0);
      cyc_run_power_on();
      for (int f = 0; f < 3; f++) cyc_run_frame();
    } else {
      refused++;
      EXPECT_EQ(why, "cannot load disk image");
      ASSERT_TRUE(same(before, take())) << "round " << round;
    }
  }
  EXPECT_GT(refused, 10);
  EXPECT_GT(accepted, 10);
}

TEST(FdsFuzz, MutatedMediaStatesAreCheckedBeforeAnythingChanges) {
  std::mt19937 rng(7);
  std::string why;
  ASSERT_TRUE(fds_start(fds_image(fds_swapper_sides(), FdsForm::RAW), nullptr, false, false, &why));
  std::vector<uint8_t> blob(fds_media_serialize(nullptr, 0));
  fds_media_serialize(blob.data(), blob.size());
  for (int round = 0; round < 300; round++) {
    std::vector<uint8_t> b = blob;
    const int kind = round % 3;
    if (kind == 0) {
      for (int i = 0; i < 3; i++) b[rng() % 120] = (uint8_t)rng();  // header and the first side's fields
    } else if (kind == 1) {
      b.resize(rng() % b.size());
    } else {
      const size_t at = 96 + 12 + 65536 + 8;  // the second side's stream length
      b[at + rng() % 4] = (uint8_t)rng();
    }
    const Machine before = take();
    const bool ok = fds_media_deserialize(b.data(), b.size(), false);
    ASSERT_TRUE(same(before, take()));
    if (!ok) {
      ASSERT_FALSE(fds_media_deserialize(b.data(), b.size(), true));
      ASSERT_TRUE(same(before, take()));
    }
  }
}

}  // namespace
