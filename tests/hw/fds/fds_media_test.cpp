// Disk media: the three image forms, side streams (gaps, marks, blocks, CRCs), the profiles' stream
// rules, refused images, side-stream replacement, the snapshot and the media state form.
#include <gtest/gtest.h>

#include <cstring>

#include "base/crc32.h"
#include "fds_disk.h"
#include "hw/fds/fds_testing.h"

namespace {

std::vector<uint8_t> dummy_bios() { return std::vector<uint8_t>(8192, 0xEA); }

FdsTestSide small_side(uint8_t number) {
  FdsTestSide s;
  s.side = number;
  s.boot_code = 0;
  s.files.push_back({0, "PRG", 0x6000, 0, {1, 2, 3, 4, 5}});
  s.files.push_back({1, "CHR", 0x0000, 1, std::vector<uint8_t>(40, 0x5A)});
  return s;
}

bool load(const std::vector<uint8_t> &image, const CycFdsOptions *options = nullptr) {
  std::string why;
  return fds_load(dummy_bios(), image, options, &why);
}

std::vector<uint8_t> stream_of(uint32_t side) {
  uint32_t n = 0;
  const uint8_t *p = cyc_fds_side_stream(side, &n);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

// The expected stream of a side's blocks in the 65,500-byte forms.
std::vector<uint8_t> expected_stream(const FdsTestSide &side, bool mesen_crc) {
  const std::vector<std::vector<uint8_t>> blocks = fds_side_blocks(side);
  std::vector<uint8_t> s(3537, 0);
  for (const auto &b : blocks) {
    s.push_back(0x80);
    s.insert(s.end(), b.begin(), b.end());
    const uint16_t crc = fds_block_crc(0x8408, b.data(), b.size());
    s.push_back(mesen_crc ? 0x4D : (uint8_t)crc);
    s.push_back(mesen_crc ? 0x62 : (uint8_t)(crc >> 8));
    s.insert(s.end(), 122, 0);
  }
  if (s.size() < 65500) s.resize(65500, 0);
  return s;
}

TEST(FdsMedia, BlockCrcIsTheReflectedCcittOverTheMarkAndBlock) {
  const uint8_t block[] = {0x02, 0x05};
  uint16_t from_zero = 0;
  const uint8_t mark = 0x80;
  from_zero = fds_block_crc(from_zero, &mark, 1);
  EXPECT_EQ(from_zero, 0x8408);
  EXPECT_EQ(fds_block_crc(from_zero, block, 2), fds_block_crc(0x8408, block, 2));
  // Folding the stored CRC after the block leaves zero, as the drive's check expects.
  uint16_t crc = fds_block_crc(0x8408, block, 2);
  const uint8_t tail[] = {(uint8_t)crc, (uint8_t)(crc >> 8)};
  EXPECT_EQ(fds_block_crc(crc, tail, 2), 0);
}

TEST(FdsMedia, TwoSideFwnesImageBuildsGapsMarksBlocksAndCrcs) {
  std::vector<FdsTestSide> sides = {small_side(0), small_side(1)};
  std::vector<uint8_t> image = fds_image(sides, FdsForm::FWNES);
  ASSERT_EQ(image.size(), 131016u);
  ASSERT_TRUE(load(image));
  ASSERT_EQ(cyc_fds_side_count(), 2u);
  EXPECT_EQ(cyc_fds_side(), 0);
  for (uint32_t s = 0; s < 2; s++) {
    std::vector<uint8_t> got = stream_of(s);
    EXPECT_EQ(got, expected_stream(sides[s], false)) << "side " << s;
    uint32_t base_len = 0;
    const uint8_t *base = cyc_fds_side_base(s, &base_len);
    EXPECT_EQ(std::vector<uint8_t>(base, base + base_len), got);
  }
  std::vector<uint8_t> s0 = stream_of(0);
  for (int i = 0; i < 3537; i++) ASSERT_EQ(s0[i], 0) << i;
  EXPECT_EQ(s0[3537], 0x80);
  EXPECT_EQ(s0[3538], 0x01);
  EXPECT_EQ(s0[3537 + 1 + 56 + 2 + 122], 0x80);
  EXPECT_EQ(s0[3537 + 1 + 56 + 2 + 122 + 1], 0x02);
  EXPECT_EQ(cyc_fds_side_stream(2, nullptr), nullptr);
}

TEST(FdsMedia, MesenCrcModeWritesFixedBytes) {
  CycFdsOptions o{};
  o.crc_mode = 1;
  std::vector<FdsTestSide> sides = {small_side(0)};
  ASSERT_TRUE(load(fds_image(sides, FdsForm::PLAIN), &o));
  EXPECT_EQ(stream_of(0), expected_stream(sides[0], true));
}

TEST(FdsMedia, ThreeFormsGiveTheSameBlocks) {
  std::vector<FdsTestSide> sides = {small_side(0), small_side(1)};
  ASSERT_TRUE(load(fds_image(sides, FdsForm::FWNES)));
  std::vector<uint8_t> fw0 = stream_of(0), fw1 = stream_of(1);
  ASSERT_TRUE(load(fds_image(sides, FdsForm::PLAIN)));
  EXPECT_EQ(stream_of(0), fw0);
  EXPECT_EQ(stream_of(1), fw1);
  ASSERT_TRUE(load(fds_image(sides, FdsForm::RAW)));
  ASSERT_EQ(cyc_fds_side_count(), 2u);
  std::vector<uint8_t> raw0 = stream_of(0);
  ASSERT_EQ(raw0.size(), 65536u);
  EXPECT_TRUE(std::equal(fw0.begin(), fw0.end(), raw0.begin()));  // the raw side is 36 zeros longer
}

TEST(FdsMedia, HeaderlessRawNeedsTheMatchingCrc) {
  std::vector<FdsTestSide> sides = {small_side(0)};
  std::vector<uint8_t> raw = fds_image(sides, FdsForm::RAW);
  ASSERT_EQ(raw[58], 2);
  ASSERT_TRUE(load(raw));
  EXPECT_EQ(stream_of(0).size(), 65536u);
  raw[56] ^= 0xFF;  // a wrong CRC: read as 65,500-byte sides (one whole side and a partial one)
  ASSERT_TRUE(load(raw));
  EXPECT_EQ(cyc_fds_side_count(), 1u);
  // The stored CRC bytes now stand where the next block type is looked for: the side ends there.
  std::vector<uint8_t> plain = stream_of(0);
  EXPECT_EQ(plain.size(), 65500u);
  for (size_t i = 3537 + 1 + 56 + 2; i < plain.size(); i++) ASSERT_EQ(plain[i], 0) << i;
  CycFdsOptions o{};
  o.raw_sides = 1;
  ASSERT_TRUE(load(raw, &o));
  EXPECT_EQ(stream_of(0).size(), 65536u);
}

TEST(FdsMedia, UnknownBlockTypeEndsTheSideOrKeepsTheRestByProfile) {
  FdsTestSide s = small_side(0);
  std::vector<uint8_t> image = fds_image({s}, FdsForm::PLAIN);
  // The second file's header block becomes type 7.
  const size_t at = 56 + 2 + 16 + 6;
  ASSERT_EQ(image[at], 3);
  image[at] = 7;
  image[at + 5] = 0x99;
  ASSERT_TRUE(load(image));
  std::vector<uint8_t> mesen = stream_of(0);
  const size_t cut = 3537 + 4 * 122 + (1 + 56 + 2) + (1 + 2 + 2) + (1 + 16 + 2) + (1 + 6 + 2);
  for (size_t i = cut; i < mesen.size(); i++) ASSERT_EQ(mesen[i], 0) << i;
  EXPECT_EQ(mesen.size(), 65500u);
  CycFdsOptions o{};
  o.profile = 1;
  ASSERT_TRUE(load(image, &o));
  std::vector<uint8_t> keep = stream_of(0);
  EXPECT_EQ(keep[cut], 0x80);
  EXPECT_EQ(keep[cut + 1], 7);
  EXPECT_EQ(keep[cut + 6], 0x99);
  EXPECT_EQ(keep.size(), (size_t)cut + 1 + (65500 - at));
}

struct Refusal {
  const char *name;
  std::vector<uint8_t> image;
  size_t bios_size;
};

TEST(FdsMedia, RefusedImagesLeaveThePreviousMediaInPlace) {
  std::vector<uint8_t> good = fds_image({small_side(0), small_side(1)}, FdsForm::FWNES);
  std::vector<uint8_t> headerless_short = fds_info_block(small_side(0));  // 56 bytes
  std::vector<uint8_t> no_sides = good;
  no_sides[4] = 0;
  std::vector<uint8_t> partial = fds_image({small_side(0)}, FdsForm::PLAIN);
  partial.resize(60000);
  std::vector<uint8_t> junk(70000, 0x33);
  const Refusal cases[] = {{"empty", {}, 8192},
                           {"unrecognised", junk, 8192},
                           {"short headerless", headerless_short, 8192},
                           {"zero sides", no_sides, 8192},
                           {"partial side only", partial, 8192},
                           {"bios 16 KB", good, 16384},
                           {"bios short", good, 8191}};
  for (const Refusal &c : cases) {
    ASSERT_TRUE(load(good));
    cyc_power_on(0);
    const uint64_t hw_before = cyc_hw_state_hash(), mem_before = cyc_mem_state_hash();
    const uint32_t prg_before = cyc_prg_hash();
    std::vector<uint8_t> before = stream_of(1);
    std::string why;
    std::vector<uint8_t> bios(c.bios_size, 0x11);
    EXPECT_FALSE(fds_load(bios, c.image, nullptr, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(cyc_fds_side_count(), 2u) << c.name;
    EXPECT_EQ(stream_of(1), before) << c.name;
    EXPECT_EQ(cyc_hw_state_hash(), hw_before) << c.name;
    EXPECT_EQ(cyc_mem_state_hash(), mem_before) << c.name;
    EXPECT_EQ(cyc_prg_hash(), prg_before) << c.name;
  }
}

TEST(FdsMedia, BootSideAndTheAdapterRecord) {
  CycFdsOptions o{};
  o.boot_side = 1;
  std::vector<uint8_t> image = fds_image({small_side(0), small_side(1)}, FdsForm::FWNES);
  ASSERT_TRUE(load(image, &o));
  EXPECT_EQ(cyc_fds_side(), 1);
  o.boot_side = 2;
  ASSERT_TRUE(load(image, &o));
  EXPECT_EQ(cyc_fds_side(), -1);
  o.boot_side = -1;
  ASSERT_TRUE(load(image, &o));
  EXPECT_EQ(cyc_fds_side(), -1);
  EXPECT_TRUE(cyc_is_fds());
  EXPECT_EQ(hw_cart.mapper, 20);
  EXPECT_EQ(hw_cart.prg_size, 8192u);
  EXPECT_EQ(hw_cart.wram_size, 32768u);
  EXPECT_EQ(hw_cart.mirroring, 1);
  EXPECT_FALSE(cyc_set_region(1));
  cyc_power_on(0);
  // RAM at $6000-$DFFF through the bus, BIOS at $E000.
  hw_bus_write(0x6000, 0x12);
  hw_bus_write(0xDFFF, 0x34);
  EXPECT_EQ(hw_bus_read(0x6000), 0x12);
  EXPECT_EQ(hw_bus_read(0xDFFF), 0x34);
  EXPECT_EQ(hw_bus_read(0xE000), 0xEA);
  EXPECT_EQ(fds_peek(0xDFFF), 0x34);
  EXPECT_FALSE(hw_prg_is_rom(0x8000));
  EXPECT_TRUE(hw_prg_is_rom(0xE000));
}

TEST(FdsMedia, SetSideStreamRules) {
  ASSERT_TRUE(load(fds_image({small_side(0), small_side(1)}, FdsForm::FWNES)));
  cyc_power_on(0);
  std::vector<uint8_t> s1 = stream_of(1);
  s1[5000] = 0x77;
  const uint64_t g = cyc_fds_disk_generation();
  EXPECT_FALSE(cyc_fds_set_side_stream(2, s1.data(), (uint32_t)s1.size()));
  EXPECT_FALSE(cyc_fds_set_side_stream(1, nullptr, 10));
  EXPECT_FALSE(cyc_fds_set_side_stream(1, s1.data(), 0));
  EXPECT_TRUE(cyc_fds_set_side_stream(1, s1.data(), (uint32_t)s1.size()));
  EXPECT_EQ(cyc_fds_disk_generation(), g + 1);
  EXPECT_EQ(stream_of(1)[5000], 0x77);
  EXPECT_TRUE(cyc_fds_set_side_stream(1, s1.data(), 100));  // another length: two bumps
  EXPECT_EQ(cyc_fds_disk_generation(), g + 3);
  EXPECT_EQ(stream_of(1).size(), 100u);
  // The side in the drive: refused while the motor runs, accepted once it stopped.
  fds_cpu_write(0x4025, 0x25);
  EXPECT_FALSE(cyc_fds_set_side_stream(0, s1.data(), (uint32_t)s1.size()));
  fds_cpu_write(0x4025, 0x26);
  EXPECT_TRUE(cyc_fds_set_side_stream(0, s1.data(), (uint32_t)s1.size()));
  uint32_t base_len = 0;
  cyc_fds_side_base(1, &base_len);
  EXPECT_EQ(base_len, 65500u);  // the base never changes
}

TEST(FdsMedia, SnapshotIs112BytesAndKeepsTheSides) {
  ASSERT_TRUE(load(fds_image({small_side(0), small_side(1)}, FdsForm::FWNES)));
  ASSERT_EQ(fds_media_snapshot_size(), 112u);
  uint8_t snap[112];
  fds_media_snapshot(snap);
  ASSERT_TRUE(cyc_fds_eject());
  const FdsSide *sides = media.sides;
  fds_media_restore(snap);
  EXPECT_EQ(cyc_fds_side(), 0);
  EXPECT_EQ(media.sides, sides);
  EXPECT_EQ(cyc_fds_side_count(), 2u);
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

TEST(FdsMedia, StateFormLayoutAndChecks) {
  CycFdsOptions o{};
  o.profile = 2;
  o.write_at = 1;
  o.crc_check = 1;
  ASSERT_TRUE(load(fds_image({small_side(0), small_side(1)}, FdsForm::FWNES), &o));
  std::vector<uint8_t> s1 = stream_of(1);
  s1[4000] = 9;
  ASSERT_TRUE(cyc_fds_set_side_stream(1, s1.data(), (uint32_t)s1.size()));
  const size_t n = fds_media_serialize(nullptr, 0);
  const size_t len0 = stream_of(0).size(), len1 = stream_of(1).size();
  ASSERT_GT(len0, 65500u);  // keep mode: 0x80 and the rest of the side after the last block
  ASSERT_EQ(n, 96u + (12 + len0) + (12 + len1));
  std::vector<uint8_t> blob(n);
  EXPECT_EQ(fds_media_serialize(blob.data(), n - 1), n);  // too small: nothing written
  EXPECT_EQ(blob[0], 0);
  ASSERT_EQ(fds_media_serialize(blob.data(), n), n);
  EXPECT_EQ(le32(blob, 0), 2u);
  EXPECT_EQ(le32(blob, 8), 1u);
  EXPECT_EQ(blob[12], 1);
  EXPECT_EQ(le32(blob, 20), 2u);
  EXPECT_EQ(le32(blob, 24), 0u);
  EXPECT_EQ(le32(blob, 96), len0);
  uint32_t base_len = 0;
  const uint8_t *base = cyc_fds_side_base(0, &base_len);
  EXPECT_EQ(le32(blob, 100), cyc_crc32(0, base, base_len));
  EXPECT_EQ(le32(blob, 104), len0);
  EXPECT_EQ(blob[96 + 12 + len0 + 12 + 4000], 9);

  // Check only: nothing changes even for a valid blob.
  std::vector<uint8_t> other = blob;
  other[24] = 1;                       // side 1 in the drive
  other[96 + 12 + len0 + 12 + 7] = 5;  // a byte of side 1
  const uint64_t g = cyc_fds_disk_generation();
  EXPECT_TRUE(fds_media_deserialize(other.data(), other.size(), false));
  EXPECT_EQ(cyc_fds_side(), 0);
  EXPECT_EQ(stream_of(1)[7], 0);
  // Refusals.
  std::vector<uint8_t> longer = other;
  longer.push_back(0);
  EXPECT_FALSE(fds_media_deserialize(longer.data(), longer.size(), true));
  std::vector<uint8_t> bad = other;
  bad[0] = 1;  // another profile
  EXPECT_FALSE(fds_media_deserialize(bad.data(), bad.size(), true));
  bad = other;
  bad[24] = 2;  // no such side
  EXPECT_FALSE(fds_media_deserialize(bad.data(), bad.size(), true));
  bad = other;
  bad[100] ^= 1;  // base CRC of another image
  EXPECT_FALSE(fds_media_deserialize(bad.data(), bad.size(), true));
  EXPECT_FALSE(fds_media_deserialize(other.data(), 95, true));
  EXPECT_EQ(cyc_fds_side(), 0);
  // Apply.
  EXPECT_TRUE(fds_media_deserialize(other.data(), other.size(), true));
  fds_media_apply_commit();
  EXPECT_EQ(cyc_fds_side(), 1);
  EXPECT_EQ(stream_of(1)[7], 5);
  EXPECT_EQ(cyc_fds_disk_generation(), g + 1);
  // An allocation that fails part-way changes nothing.
  fds_media_fail_alloc = 2;
  EXPECT_FALSE(fds_media_deserialize(blob.data(), blob.size(), true));
  EXPECT_EQ(cyc_fds_side(), 1);
  EXPECT_EQ(stream_of(1)[7], 5);
  EXPECT_EQ(stream_of(0), std::vector<uint8_t>(base, base + base_len));
  fds_media_fail_alloc = 0;
  // Undo of an apply puts the previous streams back.
  ASSERT_TRUE(fds_media_deserialize(blob.data(), blob.size(), true));
  EXPECT_EQ(cyc_fds_side(), 0);
  fds_media_apply_undo();
  EXPECT_EQ(cyc_fds_side(), 1);
  EXPECT_EQ(stream_of(1)[7], 5);
}

}  // namespace
