// Disk drive at register level on a dummy BIOS: timer IRQ, status bits, the rewind and byte
// timing, reading blocks with gap ends, transfers and CRC checks, writing with runs and blocks,
// the end of a side, side changes, and the events each of these pushes into the ring.
#include <gtest/gtest.h>

#include <cstring>

#include "fds_disk.h"

namespace {

FdsTestSide one_side() {
  FdsTestSide s;
  s.files.push_back({0, "PRG", 0x6000, 0, {1, 2, 3, 4, 5}});
  return s;
}

void start(int profile = 0, uint8_t write_protect = 0, int write_at = 0, uint8_t crc_check = 0) {
  CycFdsOptions o{};
  o.profile = profile;
  o.write_protect = write_protect;
  o.write_at = write_at;
  o.crc_check = crc_check;
  std::string why;
  ASSERT_TRUE(fds_load(std::vector<uint8_t>(8192, 0xEA), fds_image({one_side(), one_side()}, FdsForm::FWNES), &o, &why));
  cyc_power_on(0);
}

bool last_event(uint32_t kind, CycRingEvent *out) {
  for (uint64_t n = cyc_ring_total(); n-- > cyc_ring_oldest();) {
    if (cyc_ring_get(n, out) && out->kind == kind) return true;
  }
  return false;
}

uint8_t rd(uint16_t a, uint8_t open_bus = 0) {
  uint8_t v = open_bus;
  fds_cpu_read(a, &v);
  return v;
}

// Clocks until the next byte slot; returns the clocks it took (0 when none came).
uint32_t next_slot(uint32_t limit = 200000) {
  const uint64_t before = cyc_ring_kind_total(RING_FDS_BYTE);
  for (uint32_t n = 1; n <= limit; n++) {
    fds_cpu_clock();
    if (cyc_ring_kind_total(RING_FDS_BYTE) != before) return n;
  }
  return 0;
}

// Motor on in read mode from a stopped drive (one clock with the motor off first).
void spin_up(uint8_t extra = 0) {
  fds_cpu_clock();
  fds_cpu_write(0x4025, (uint8_t)(0x25 | extra));
}

TEST(FdsDrive, RewindsThenMovesOneByteEvery150Cycles) {
  start();
  spin_up();
  CycRingEvent e{};
  ASSERT_TRUE(last_event(RING_FDS_MOTOR, &e));
  EXPECT_EQ(e.a, 0);
  EXPECT_EQ(e.b, 1u);
  fds_cpu_clock();
  ASSERT_TRUE(last_event(RING_FDS_REWIND, &e));
  EXPECT_EQ(e.b, 50000u);
  EXPECT_EQ(next_slot(), 50001u);
  ASSERT_TRUE(last_event(RING_FDS_READY, &e));
  EXPECT_EQ(e.b, 0u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(next_slot(), 150u);
  ASSERT_TRUE(last_event(RING_FDS_BYTE, &e));
  EXPECT_EQ(e.b & 0xFFFFFF, 3u);
  EXPECT_EQ(e.a, 0);  // read slot, no gap end (rw_start off)
}

TEST(FdsDrive, TransferResetHoldsAStoppedDrive) {
  start();
  fds_cpu_clock();
  fds_cpu_write(0x4025, 0x27);  // motor on, transfer reset
  for (int i = 0; i < 1000; i++) fds_cpu_clock();
  EXPECT_EQ(cyc_ring_kind_total(RING_FDS_REWIND), 0u);
  EXPECT_EQ(rd(0x4032) & 2, 2);  // not scanning
}

TEST(FdsDrive, StatusRegisterBits) {
  start(0, 1);
  EXPECT_EQ(rd(0x4032, 0xF8), 0xF8 | 0x06);  // side in, not scanning, write-protected
  ASSERT_TRUE(cyc_fds_eject());
  EXPECT_EQ(rd(0x4032, 0xA8), 0xA8 | 0x07);
  EXPECT_EQ(rd(0x4032, 0x00), 0x07);
  ASSERT_TRUE(cyc_fds_insert(1));
  spin_up();
  next_slot();
  EXPECT_EQ(rd(0x4032) & 7, 4);  // scanning
  // $4033 and the disabled register groups.
  fds_cpu_write(0x4026, 0x5A);
  EXPECT_EQ(rd(0x4033), 0x5A);
  fds_cpu_write(0x4023, 0x00);
  uint8_t v = 0x33;
  EXPECT_FALSE(fds_cpu_read(0x4032, &v));
  EXPECT_EQ(v, 0x33);
  fds_cpu_write(0x4026, 0x00);  // ignored while the disk registers are off
  fds_cpu_write(0x4023, 0x03);
  EXPECT_EQ(rd(0x4033), 0x5A);
}

TEST(FdsDrive, HardwareProfileStatusBits) {
  start(2);
  fds_cpu_write(0x4025, 0x2E);  // horizontal, transfer reset
  EXPECT_EQ(rd(0x4030) & 0x08, 0x08);
  EXPECT_EQ(hw_cart.mirroring, 0);
  EXPECT_EQ(rd(0x4033) & 0x80, 0x00);
  fds_cpu_write(0x4025, 0x24);
  EXPECT_EQ(hw_cart.mirroring, 1);
  EXPECT_EQ(rd(0x4030) & 0x08, 0x00);
  EXPECT_EQ(rd(0x4033) & 0x80, 0x80);
  start(0);
  fds_cpu_write(0x4025, 0x2E);
  EXPECT_EQ(rd(0x4030, 0x08) & 0x08, 0x08);  // "mesen": bit 3 is open bus
  EXPECT_EQ(rd(0x4030, 0x00) & 0x08, 0x00);
}

TEST(FdsDrive, TimerIrqReloadRepeatAndAcknowledge) {
  start();
  fds_cpu_write(0x4020, 10);
  fds_cpu_write(0x4021, 0);
  fds_cpu_write(0x4022, 0x03);
  for (int i = 0; i < 10; i++) fds_cpu_clock();
  EXPECT_FALSE(fds_irq());
  fds_cpu_clock();
  EXPECT_TRUE(fds_irq());
  CycRingEvent e{};
  ASSERT_TRUE(last_event(RING_FDS_IRQ, &e));
  EXPECT_EQ(e.b, 1u);
  EXPECT_EQ(hw_cart_irq(), 1);
  EXPECT_EQ(rd(0x4030) & 1, 1);
  EXPECT_FALSE(fds_irq());
  ASSERT_TRUE(last_event(RING_FDS_ACK, &e));
  EXPECT_EQ(e.a, 0x4030);
  EXPECT_EQ(e.b, 1u);
  for (int i = 0; i < 11; i++) fds_cpu_clock();  // repeat: reloaded and running
  EXPECT_TRUE(fds_irq());
  fds_cpu_write(0x4022, 0x00);  // stop: the pending IRQ is acknowledged
  EXPECT_FALSE(fds_irq());
  // One-shot.
  fds_cpu_write(0x4022, 0x02);
  for (int i = 0; i < 11; i++) fds_cpu_clock();
  EXPECT_TRUE(fds_irq());
  fds_cpu_write(0x4023, 0x00);  // both IRQs acknowledged, timer stopped
  EXPECT_FALSE(fds_irq());
  ASSERT_TRUE(last_event(RING_FDS_ACK, &e));
  EXPECT_EQ(e.a, 0x4023);
  // Bit 1 while the disk registers are off stops the timer instead.
  fds_cpu_write(0x4022, 0x02);
  for (int i = 0; i < 30; i++) fds_cpu_clock();
  EXPECT_FALSE(fds_irq());
}

// Reads the next transferred byte (clocking slots); -1 when none came within the limit.
int transfer(uint32_t slots = 5000) {
  for (uint32_t i = 0; i < slots; i++) {
    if (!next_slot()) return -1;
    if (rd(0x4030) & 2) return rd(0x4031);
  }
  return -1;
}

TEST(FdsDrive, ReadsABlockWithGapEndTransfersIrqAndCrc) {
  for (int profile : {0, 2}) {
    start(profile);
    spin_up(0x40 | 0x80);  // block search, disk IRQs on
    CycRingEvent e{};
    const uint64_t irqs = cyc_ring_kind_total(RING_FDS_IRQ);
    EXPECT_EQ(transfer(), 0x80);  // the gap-end mark: no IRQ
    ASSERT_TRUE(last_event(RING_FDS_BYTE, &e));
    EXPECT_EQ(e.a & 0x06, 0x06);
    EXPECT_EQ(cyc_ring_kind_total(RING_FDS_IRQ), irqs);
    EXPECT_EQ(transfer(), 0x01);  // block type 1, with the disk IRQ
    ASSERT_TRUE(last_event(RING_FDS_BYTE, &e));
    EXPECT_EQ(e.a & 0x0C, 0x0C);
    EXPECT_EQ(cyc_ring_kind_total(RING_FDS_IRQ), irqs + 1);
    for (int i = 0; i < 55; i++) ASSERT_GE(transfer(), 0);
    ASSERT_GE(transfer(), 0);  // CRC low
    fds_cpu_write(0x4025, 0x25 | 0x40 | 0x80 | 0x10);
    ASSERT_GE(transfer(), 0);  // CRC high
    ASSERT_TRUE(last_event(RING_FDS_CRC, &e));
    EXPECT_EQ(e.a, 0) << "profile " << profile;
    EXPECT_EQ(e.b, 0u);
    EXPECT_EQ(rd(0x4030) & 0x10, 0);
  }
}

TEST(FdsDrive, BadCrcIsReportedByProfile) {
  for (int profile : {0, 2}) {
    start(profile);
    uint32_t n = 0;
    const uint8_t *s = cyc_fds_side_stream(0, &n);
    std::vector<uint8_t> bad(s, s + n);
    bad[3537 + 10] ^= 0x40;
    ASSERT_TRUE(cyc_fds_set_side_stream(0, bad.data(), n));
    spin_up(0x40);
    for (int i = 0; i < 57; i++) ASSERT_GE(transfer(), 0);  // mark, type, 55 bytes
    ASSERT_GE(transfer(), 0);
    ASSERT_GE(transfer(), 0);  // CRC low
    fds_cpu_write(0x4025, 0x25 | 0x40 | 0x10);
    ASSERT_GE(transfer(), 0);
    CycRingEvent e{};
    ASSERT_TRUE(last_event(RING_FDS_CRC, &e));
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(rd(0x4030) & 0x10, profile == 2 ? 0x10 : 0) << "profile " << profile;
  }
}

TEST(FdsDrive, WritesStoreBytesOpenRunsAndTrackBlocks) {
  start(1);
  spin_up();
  next_slot();
  next_slot();  // rewound, scanning in read mode at position 0
  fds_cpu_write(0x4024, 0x00);
  fds_cpu_write(0x4025, 0x21 | 0x40);  // write mode, motor, rw_start
  const uint32_t pos = hw_cart.fds.position;
  const uint8_t bytes[] = {0x80, 0x02, 0x07};
  for (uint8_t b : bytes) {
    fds_cpu_write(0x4024, b);
    next_slot();
  }
  fds_cpu_write(0x4025, 0x21 | 0x40 | 0x10);  // the CRC goes out
  next_slot();
  next_slot();
  CycRingEvent e{};
  ASSERT_TRUE(last_event(RING_FDS_WBLOCK, &e));
  EXPECT_EQ(e.a, 0x0002);  // side 0, block type 2
  EXPECT_EQ(e.b, pos);
  EXPECT_EQ(e.c, 5u);
  ASSERT_TRUE(last_event(RING_FDS_BYTE, &e));
  EXPECT_EQ(e.a & 0x31, 0x31);  // write slot, CRC control, stored
  EXPECT_TRUE(cyc_fds_writing());
  uint32_t n = 0;
  const uint8_t *s = cyc_fds_side_stream(0, &n);
  EXPECT_EQ(s[pos], 0x80);
  EXPECT_EQ(s[pos + 1], 0x02);
  EXPECT_EQ(s[pos + 2], 0x07);
  uint16_t crc = 0;
  crc = fds_block_crc(crc, s + pos, 3);
  EXPECT_EQ(s[pos + 3], (uint8_t)crc);
  EXPECT_EQ(s[pos + 4], (uint8_t)(crc >> 8));
  EXPECT_EQ(cyc_fds_disk_writes(), 5u);
  const uint64_t wruns = cyc_ring_kind_total(RING_FDS_WRUN);
  fds_cpu_write(0x4025, 0x25);  // read mode closes the run
  next_slot();
  EXPECT_EQ(cyc_ring_kind_total(RING_FDS_WRUN), wruns + 1);
  ASSERT_TRUE(last_event(RING_FDS_WRUN, &e));
  EXPECT_EQ(e.a, 5);
  EXPECT_EQ(e.b, pos);
  EXPECT_EQ(e.c, 5u);
  EXPECT_FALSE(cyc_fds_writing());
}

TEST(FdsDrive, WriteBehindTheHeadAndWriteProtect) {
  start(0, 0, 1);
  spin_up();
  fds_cpu_write(0x4024, 0x99);
  fds_cpu_write(0x4025, 0x21 | 0x40);
  next_slot();  // position 0: nothing stored
  next_slot();  // position 1: nothing stored
  EXPECT_EQ(cyc_fds_disk_writes(), 0u);
  next_slot();  // position 2 stores at 0
  uint32_t n = 0;
  EXPECT_EQ(cyc_fds_side_stream(0, &n)[0], 0x99);
  EXPECT_EQ(cyc_fds_disk_writes(), 1u);

  start(0, 1);
  spin_up();
  next_slot();
  fds_cpu_write(0x4024, 0x99);
  fds_cpu_write(0x4025, 0x21 | 0x40);
  for (int i = 0; i < 10; i++) next_slot();
  EXPECT_EQ(cyc_fds_disk_writes(), 0u);
  EXPECT_EQ(cyc_fds_disk_generation(), 0u);
  EXPECT_FALSE(cyc_fds_writing());
  EXPECT_EQ(cyc_fds_side_stream(0, &n)[0], 0);
}

TEST(FdsDrive, EndOfSideStopsTheMotor) {
  for (int profile : {0, 1}) {
    start(profile);
    std::vector<uint8_t> tiny(10, 0);
    ASSERT_TRUE(cyc_fds_set_side_stream(0, tiny.data(), 10));
    spin_up(0x80);
    for (int i = 0; i < 10; i++) ASSERT_NE(next_slot(), 0u);
    CycRingEvent e{};
    ASSERT_TRUE(last_event(RING_FDS_END, &e));
    EXPECT_EQ(e.b, 10u);
    ASSERT_TRUE(last_event(RING_FDS_MOTOR, &e));
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(e.b, 0u);
    EXPECT_FALSE(cyc_fds_motor_on());
    EXPECT_EQ(hw_cart.fds.at_end, 1);
    EXPECT_EQ(fds_irq(), profile == 1) << "profile " << profile;
    fds_cpu_clock();
    EXPECT_EQ(hw_cart.fds.end_of_head, 1);
  }
}

TEST(FdsDrive, SideChangesPowerOnHashAndDump) {
  start();
  CycRingEvent e{};
  ASSERT_TRUE(last_event(RING_FDS_SIDE, &e));
  EXPECT_EQ(e.a, 1);  // power-on
  EXPECT_EQ(e.b, 0u);
  EXPECT_FALSE(cyc_fds_insert(1));
  const uint64_t h0 = cyc_hw_state_hash(), m0 = cyc_mem_state_hash();
  ASSERT_TRUE(cyc_fds_eject());
  ASSERT_TRUE(last_event(RING_FDS_SIDE, &e));
  EXPECT_EQ(e.b, 255u);
  EXPECT_FALSE(cyc_fds_eject());
  EXPECT_NE(cyc_hw_state_hash(), h0);
  EXPECT_NE(cyc_mem_state_hash(), m0);
  EXPECT_FALSE(cyc_fds_insert(2));
  ASSERT_TRUE(fds_drive_insert(1, 2));
  ASSERT_TRUE(last_event(RING_FDS_SIDE, &e));
  EXPECT_EQ(e.a, 2);
  EXPECT_EQ(e.b, 1u);
  fds_cpu_write(0x4020, 0x34);
  char *text = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&text, &len);
  cyc_hw_state_dump(f);
  std::fclose(f);
  std::string dump(text, len);
  std::free(text);
  EXPECT_NE(dump.find("fds.side 1\nfds.profile 0\nfds.irq_reload 0034\nfds.irq_counter 0000\n"), std::string::npos);
  EXPECT_NE(dump.find("fds.position 0\nfds.disk_writes 0\nfds.vol speed=0"), std::string::npos);
  EXPECT_NE(dump.find("fds.sound master_speed=E8"), std::string::npos);
  ASSERT_TRUE(last_event(RING_FDS_WRITE, &e));
  EXPECT_EQ(e.a, 0x4020);
  EXPECT_EQ(e.b, 0x34u);
}

TEST(FdsDrive, RepeatedReadsFoldInOneFrame) {
  start();
  const uint64_t before = cyc_ring_total();
  rd(0x4033);
  rd(0x4033);
  EXPECT_EQ(cyc_ring_total(), before + 1);
  CycRingEvent e{};
  ASSERT_TRUE(last_event(RING_FDS_READ, &e));
  EXPECT_EQ(e.c, 1u);
  EXPECT_EQ(cyc_ring_kind_total(RING_FDS_READ), 2u);
}

}  // namespace
