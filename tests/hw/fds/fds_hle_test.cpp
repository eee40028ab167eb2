// Automatic side swap and fast-load detection: the disk-ID check seen in the CPU's fetches, side
// matching, the swap and fallback sequences frame by frame, host changes, load spans and events.
#include <gtest/gtest.h>

#include "fds_disk.h"

namespace {

constexpr uint16_t ID_CHECK = 0xF300;

FdsTestSide named(const char *name, uint8_t side) {
  FdsTestSide s;
  s.name = name;
  s.side = side;
  s.files.push_back({0, "F", 0x6000, 0, {1}});
  return s;
}

void start(bool auto_swap, bool fast_load = false, uint16_t check = ID_CHECK) {
  std::string why;
  std::vector<FdsTestSide> sides = {named("TST", 0), named("TST", 1), named("XYZ", 0)};
  ASSERT_TRUE(fds_load(std::vector<uint8_t>(8192, 0xEA), fds_image(sides, FdsForm::FWNES), nullptr, &why));
  CycFdsHleConfig c{};
  c.auto_swap = auto_swap;
  c.fast_load = fast_load;
  c.id_check = check;
  c.id_pointer = 0x00;
  cyc_fds_hle_configure(&c);
  cyc_power_on(0);
}

// The pattern at $0300 and the pointer at $00.
void ask_for(const char *name, uint8_t side) {
  hw.ram[0] = 0x00;
  hw.ram[1] = 0x03;
  const uint8_t pattern[10] = {0x00, (uint8_t)name[0], (uint8_t)name[1], (uint8_t)name[2], 0x20, 0x00, side, 0x00,
                               0xFF, 0xFF};
  for (int i = 0; i < 10; i++) hw.ram[0x300 + i] = pattern[i];
}

void id_check_runs() {
  hw.cycles += 10;
  fds_hle_snoop(ID_CHECK);
  hw.cycles += 1;
  hw_dma_stalls = 0;
  fds_hle_snoop(ID_CHECK + 1);
}

bool last_hle(CycRingEvent *out) {
  for (uint64_t n = cyc_ring_total(); n-- > cyc_ring_oldest();)
    if (cyc_ring_get(n, out) && out->kind == RING_FDS_HLE) return true;
  return false;
}

uint16_t last_code() {
  CycRingEvent e{};
  return last_hle(&e) ? e.a : 0;
}

void frame_end() {
  fds_hle_frame_end();
  cyc_ring_frame += 1;
}

CycFdsHleStatus status() {
  CycFdsHleStatus s{};
  cyc_fds_hle_status(&s);
  return s;
}

TEST(FdsAssist, WithoutARoutineNothingMatchesAndSwapStaysOff) {
  start(true, false, 0);
  EXPECT_EQ(status().auto_swap, 0);
  EXPECT_EQ(status().id_check_known, 0);
  ask_for("TST", 1);
  id_check_runs();
  EXPECT_EQ(status().id_requests, 0u);
}

TEST(FdsAssist, OnlyTheFetchRightAfterTheRoutineCounts) {
  start(true);
  ask_for("TST", 1);
  hw.cycles = 1000;
  fds_hle_snoop(ID_CHECK);  // a data read of the routine's first byte
  hw.cycles = 1005;
  fds_hle_snoop(ID_CHECK + 1);
  EXPECT_EQ(status().id_requests, 0u);
  hw.cycles = 2000;
  fds_hle_snoop(ID_CHECK);
  hw_dma_stalls = 2;  // a DMA took two cycles before the next fetch
  hw.cycles = 2003;
  fds_hle_snoop(ID_CHECK + 1);
  hw_dma_stalls = 0;
  EXPECT_EQ(status().id_requests, 1u);
  CycRingEvent e{};
  ASSERT_GT(cyc_ring_kind_total(RING_FDS_IDBYTES), 0u);
  for (uint64_t n = cyc_ring_total(); n-- > cyc_ring_oldest();)
    if (cyc_ring_get(n, &e) && e.kind == RING_FDS_IDREQ) break;
  EXPECT_EQ(e.a, 0x0300);
  EXPECT_EQ(e.b, 0x2u);  // side 1 only
  EXPECT_EQ(e.c, 0u);    // side 0 in the drive
}

TEST(FdsAssist, IdDrivenSwapEjectsAtFrameEndAndInsertsThreeFramesLater) {
  start(true);
  ask_for("TST", 1);
  id_check_runs();
  EXPECT_EQ(last_code(), 3);
  EXPECT_EQ(status().pending_side, 1);
  frame_end();
  EXPECT_EQ(last_code(), 7);
  EXPECT_EQ(cyc_fds_side(), -1);
  EXPECT_TRUE(cyc_fds_hle_loading());
  frame_end();
  frame_end();
  EXPECT_EQ(cyc_fds_side(), -1);
  EXPECT_TRUE(cyc_fds_hle_loading()) << "a pending swap counts as loading";
  frame_end();
  EXPECT_EQ(cyc_fds_side(), 1);
  EXPECT_EQ(last_code(), 8);
  EXPECT_EQ(status().swaps, 1u);
  EXPECT_EQ(status().pending_side, -1);
  // Now the drive holds the side asked for: kept.
  id_check_runs();
  EXPECT_EQ(last_code(), 2);
}

TEST(FdsAssist, AmbiguousAndUnmatchedPatterns) {
  start(true);
  ask_for("TST", 0);
  for (int i = 0; i < 10; i++) hw.ram[0x300 + i] = 0xFF;  // any disk
  ASSERT_TRUE(cyc_fds_eject());
  id_check_runs();
  EXPECT_EQ(last_code(), 4);
  EXPECT_EQ(status().pending_side, -1);
  ask_for("NOP", 0);
  id_check_runs();
  EXPECT_EQ(last_code(), 5);
  // A side whose stream does not start with the mark and the disk-info block never matches.
  std::vector<uint8_t> junk(70000, 0);
  junk[100] = 0x80;
  junk[101] = 0x02;
  ASSERT_TRUE(cyc_fds_set_side_stream(2, junk.data(), (uint32_t)junk.size()));
  ask_for("XYZ", 0);
  id_check_runs();
  EXPECT_EQ(last_code(), 5);
}

// A frame in which the game polls $4032 without disk activity.
void polling_frame() {
  fds_hle_status_read();
  frame_end();
}

TEST(FdsAssist, FallbackReinsertsFirstThenMovesOn) {
  start(true);
  fds_hle_data();
  frame_end();  // the disk was used
  for (int i = 0; i < 19; i++) polling_frame();
  EXPECT_EQ(cyc_fds_side(), 0);
  polling_frame();  // the 20th: same side out, and back 10 frame ends later
  EXPECT_EQ(cyc_fds_side(), -1);
  for (int i = 0; i < 9; i++) frame_end();
  EXPECT_EQ(cyc_fds_side(), -1);
  frame_end();
  EXPECT_EQ(cyc_fds_side(), 0);
  EXPECT_EQ(status().bumps, 1u);
  fds_hle_data();
  frame_end();
  for (int i = 0; i < 20; i++) polling_frame();
  for (int i = 0; i < 10; i++) frame_end();
  EXPECT_EQ(cyc_fds_side(), 1);  // the second fallback without an ID check turns to the next side
  EXPECT_EQ(status().swaps, 1u);
  // Quiet frames (no polling) for more than 30 frames forget the polling count.
  fds_hle_data();
  frame_end();
  for (int i = 0; i < 15; i++) polling_frame();
  for (int i = 0; i < 31; i++) frame_end();
  for (int i = 0; i < 15; i++) polling_frame();
  EXPECT_EQ(cyc_fds_side(), 1);
}

TEST(FdsAssist, HostChangesAndTurningOffCancelTheSwap) {
  start(true);
  ask_for("TST", 1);
  id_check_runs();
  frame_end();  // ejected, waiting to insert
  ASSERT_TRUE(cyc_fds_insert(2));
  EXPECT_EQ(last_code(), 9);
  for (int i = 0; i < 5; i++) frame_end();
  EXPECT_EQ(cyc_fds_side(), 2);
  EXPECT_EQ(status().swaps, 0u);

  start(true, true);
  ask_for("TST", 1);
  id_check_runs();
  frame_end();
  EXPECT_EQ(cyc_fds_side(), -1);
  CycFdsHleConfig c{};
  c.fast_load = 1;
  c.id_check = ID_CHECK;
  cyc_fds_hle_configure(&c);  // automatic swap off: the waiting side goes in at once
  EXPECT_EQ(cyc_fds_side(), 1);
  CycRingEvent e{};
  ASSERT_TRUE(last_hle(&e));
  EXPECT_EQ(e.a, 1);
  EXPECT_EQ(e.b, 2u);  // fast load only
  EXPECT_EQ(e.c, ID_CHECK);
}

TEST(FdsAssist, LoadSpansAndTheStateHash) {
  start(false, true);
  const uint64_t h = 12345;
  EXPECT_EQ(fds_hle_state_hash(h), h);
  for (int i = 0; i < 5; i++) {
    fds_hle_transfer();
    frame_end();
  }
  EXPECT_EQ(status().spans, 1u);  // open
  for (int i = 0; i < 31; i++) frame_end();
  EXPECT_EQ(status().spans, 1u);
  CycRingEvent e{};
  bool found = false;
  for (uint64_t n = cyc_ring_total(); n-- > cyc_ring_oldest();)
    if (cyc_ring_get(n, &e) && e.kind == RING_FDS_SPAN) {
      found = true;
      break;
    }
  ASSERT_TRUE(found);
  EXPECT_EQ(e.a, 0x8000 | 5);
  EXPECT_EQ(e.c, 5u);
  // An ID check holds the loading state for 60 frames.
  start(true);
  ask_for("TST", 0);
  id_check_runs();
  EXPECT_NE(fds_hle_state_hash(h), h);
  for (int i = 0; i < 60; i++) {
    frame_end();
    EXPECT_TRUE(cyc_fds_hle_loading()) << i;  // the check's frame, then 59 frames of hold
  }
  frame_end();
  EXPECT_FALSE(cyc_fds_hle_loading());
  // The configuration survives power-on.
  cyc_power_on(0);
  EXPECT_EQ(status().auto_swap, 1);
  size_t n = 0;
  ASSERT_NE(fds_hle_state_ptr(&n), nullptr);
  EXPECT_EQ(n, 80u);
}

}  // namespace
