// Save states and snapshots of a disk program: the "FDSM" and "FDSH" sections as laid out, round
// trips that continue frame for frame with the disk written and the side changed, refusals of
// other disks, and loads that fail part-way through leaving the machine as it was.
#include <gtest/gtest.h>

#include <cstddef>

#include "fds_disk.h"
#include "hw/fds/fds_testing.h"
#include "native/state_support.h"

namespace {

static_assert(sizeof(HwFdsBlock) == 220, "disk block");
static_assert(sizeof(FdsMedia) == 112, "media snapshot");
static_assert(sizeof(CycFdsOptions) == 20, "options");

// The machine as two runs must agree on it (the buffers' addresses left out), with the disk sides.
uint64_t disk_state() {
  uint64_t h = cyc_trace_mix(run_machine_hash(), cyc_hw_state_hash());
  h = cyc_trace_mix(h, cyc_mem_state_hash());
  for (uint32_t s = 0; s < cyc_fds_side_count(); s++) {
    uint32_t n = 0;
    const uint8_t *p = cyc_fds_side_stream(s, &n);
    for (uint32_t i = 0; i < n; i++) h = h * 1099511628211ull + p[i];
  }
  return h;
}

// Everything a load may replace in this machine, the disk media and assist block included.
uint64_t disk_fingerprint() {
  uint64_t h = machine_fingerprint();
  h = fds_media_hash(h);
  for (uint32_t s = 0; s < cyc_fds_side_count(); s++) {
    uint32_t n = 0;
    const uint8_t *p = cyc_fds_side_stream(s, &n);
    for (uint32_t i = 0; i < n; i++) h = h * 1099511628211ull + p[i];
  }
  size_t hn = 0;
  const uint8_t *hp = static_cast<const uint8_t *>(fds_hle_state_ptr(&hn));
  for (size_t i = 0; i < hn; i++) h = h * 131 + hp[i];
  return h;
}

std::vector<uint8_t> swapper_image() { return fds_image(fds_swapper_sides(), FdsForm::FWNES); }

void boot(bool auto_swap = true) {
  std::string why;
  ASSERT_TRUE(fds_start(swapper_image(), nullptr, auto_swap, true, &why)) << why;
  cyc_trace_hash = 0;
  cyc_trace_cycle = 0;
}

TEST(FdsState, SectionsAreLaidOutAsTheMediaAndAssistRecords) {
  boot();
  for (int f = 0; f < 30; f++) cyc_run_frame();
  Bytes s = state_take();
  size_t m = state_payload(s, "FDSM"), h = state_payload(s, "FDSH");
  ASSERT_NE(m, 0u);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(rd32(s, m - 4), 96u + 2 * (12 + 65500));
  EXPECT_EQ(rd32(s, m + 20), 2u);
  EXPECT_EQ(rd32(s, m + 24), (uint32_t)cyc_fds_side());
  EXPECT_EQ(rd32(s, h - 4), 80u);
  size_t hn = 0;
  const uint8_t *hp = static_cast<const uint8_t *>(fds_hle_state_ptr(&hn));
  EXPECT_EQ(Bytes(s.begin() + h, s.begin() + h + 80), Bytes(hp, hp + 80));
  EXPECT_EQ(rd32(s, state_payload(s, "CART") - 4), sizeof hw_cart);
}

TEST(FdsState, RoundTripContinuesFrameForFrameAcrossTheSwap) {
  boot();
  std::vector<uint64_t> full, tail;
  Bytes saved;
  for (int f = 1; f <= 260; f++) {
    cyc_run_frame();
    full.push_back(disk_state());
    if (f == 40) saved = state_take();  // mid-load of side A
  }
  ASSERT_EQ(fds_peek(0x0300), 0xAA) << "the program reached its end";
  boot();
  for (int f = 0; f < 5; f++) cyc_run_frame();
  ASSERT_EQ(state_give(saved), "");
  for (int f = 41; f <= 260; f++) {
    cyc_run_frame();
    tail.push_back(disk_state());
  }
  for (size_t i = 0; i < tail.size(); i++) ASSERT_EQ(tail[i], full[40 + i]) << "frame " << 41 + i;
}

TEST(FdsState, RefusesAnotherDiskAndCartridgeStates) {
  boot();
  cyc_run_frame();
  Bytes s = state_take();
  // Another disk: different side content gives another base CRC.
  std::vector<FdsTestSide> other = fds_swapper_sides();
  other[1].files[0].data[0] ^= 1;
  std::string why;
  ASSERT_TRUE(fds_start(fds_image(other, FdsForm::FWNES), nullptr, true, true, &why));
  cyc_run_frame();
  const uint64_t before = disk_fingerprint();
  EXPECT_EQ(state_give(s), "save state of another disk image or FDS options");
  EXPECT_EQ(disk_fingerprint(), before);
  // Other options.
  CycFdsOptions o{};
  o.profile = 1;
  ASSERT_TRUE(fds_start(swapper_image(), &o, true, true, &why));
  EXPECT_EQ(state_give(s), "save state of another disk image or FDS options");
  EXPECT_EQ(state_give(state_without(s, "FDSH")), "save state of another disk image or FDS options");
}

// The drive and sound block inside the cartridge record holds only what the adapter can give it:
// flags 0 or 1, 6-bit wave samples and positions, 3-bit modulation steps.
TEST(FdsState, RefusesDiskBlockValuesTheAdapterCannotHold) {
  boot();
  for (int f = 0; f < 30; f++) cyc_run_frame();
  const Bytes s = state_take();
  const size_t block = state_payload(s, "CART") + offsetof(HwCart, fds);
  const struct {
    const char *name;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"motor flag 2", offsetof(HwFdsBlock, motor), 2},
      {"wave position 64", offsetof(HwFdsBlock, wave_pos), 64},
      {"modulation position 64", offsetof(HwFdsBlock, mod_pos), 64},
      {"wave sample 64", offsetof(HwFdsBlock, wave) + 9, 64},
      {"modulation step 8", offsetof(HwFdsBlock, mod_table) + 3, 8},
      {"master volume 4", offsetof(HwFdsBlock, master_vol), 4},
      {"padding", offsetof(HwFdsBlock, pad0), 1},
  };
  for (const auto &c : cases) {
    Bytes bad = s;
    bad[block + c.offset] = c.value;
    const uint64_t before = disk_fingerprint();
    EXPECT_EQ(state_give(bad), "save state holds invalid machine values") << c.name;
    EXPECT_EQ(disk_fingerprint(), before) << c.name;
  }
  EXPECT_EQ(state_give(s), "");
}

TEST(FdsState, LoadFailingInItsMediaSectionLoadsNothing) {
  boot();
  for (int f = 0; f < 200; f++) cyc_run_frame();  // side B in, files loaded
  Bytes s = state_take();
  boot();
  for (int f = 0; f < 20; f++) cyc_run_frame();
  const uint64_t before = disk_fingerprint();
  const int32_t side = cyc_fds_side();
  fds_media_fail_alloc = 2;  // the second side's stream cannot be allocated
  char error[256] = "";
  EXPECT_FALSE(cyc_state_load(s.data(), s.size(), error, sizeof error));
  fds_media_fail_alloc = 0;
  EXPECT_STREQ(error, "save state of another disk image or FDS options");
  EXPECT_EQ(cyc_fds_side(), side);
  EXPECT_EQ(disk_fingerprint(), before);
  EXPECT_EQ(state_give(s), "");
  EXPECT_NE(disk_fingerprint(), before);
}

bool refuse_apply(const uint8_t *, size_t, bool apply) { return !apply; }
size_t small_host(uint8_t *buffer, size_t) {
  if (buffer) buffer[0] = 1;
  return 1;
}

TEST(FdsState, HostRefusingAfterTheMediaUndoesTheMediaToo) {
  const CycStateHost host = {small_host, refuse_apply};
  cyc_state_set_host(&host);
  boot();
  for (int f = 0; f < 200; f++) cyc_run_frame();
  Bytes s = state_take();
  boot();
  for (int f = 0; f < 20; f++) cyc_run_frame();
  const uint64_t before = disk_fingerprint();
  EXPECT_EQ(state_give(s), "save state's host section does not match this host");
  EXPECT_EQ(disk_fingerprint(), before);
  cyc_state_set_host(nullptr);
}

TEST(FdsState, SnapshotRestoreRunsTheSameFramesAgain) {
  boot();
  for (int f = 0; f < 30; f++) cyc_run_frame();
  CycSnapshot *snap = cyc_snapshot_new();
  ASSERT_NE(snap, nullptr);
  cyc_snapshot_take(snap);
  std::vector<uint64_t> first, second;
  for (int f = 0; f < 20; f++) {
    cyc_run_frame();
    first.push_back(disk_state());
  }
  cyc_snapshot_restore(snap);
  for (int f = 0; f < 20; f++) {
    cyc_run_frame();
    second.push_back(disk_state());
  }
  EXPECT_EQ(first, second);
  size_t n = 0;
  EXPECT_EQ(cyc_snapshot_cart_ram(snap, &n) != nullptr, true);
  EXPECT_EQ(n, 32768u);
  cyc_snapshot_free(snap);
}

}  // namespace
