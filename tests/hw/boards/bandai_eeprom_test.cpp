// Serial EEPROMs of the Bandai boards driven bit by bit through register 13 (and, for the Datach's
// external X24C01, a CHR register): start, stop, addressing, page writes, reads, acknowledges, the
// programming time, and the battery images that carry the contents to and from save files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw.h"
#include "images.h"
#include "run_program.h"
#include "runtime/runner.h"
#include "testroms.h"

namespace {

// The master's side of the two lines. On the LZ93D50 boards register 13 carries the clock (bit 5),
// the data driven high (bit 6) and read enable, which also releases the line (bit 7); on the
// Datach the external device takes its clock from bit 3 of a CHR register instead.
struct Master {
  bool datach_outer = false;
  uint8_t scl = 1, ctrl = 0x40;

  void clock(uint8_t level) {
    scl = level;
    if (datach_outer) hw_bus_write(0x8000, level ? 0x08 : 0x00);
    else write_ctrl();
  }
  void write_ctrl() { hw_bus_write(0x800D, (uint8_t)((ctrl & 0xC0) | (!datach_outer && scl ? 0x20 : 0))); }
  void drive(uint8_t level) {
    ctrl = level ? 0x40 : 0x00;
    write_ctrl();
  }
  void release() {
    ctrl = 0x80;
    write_ctrl();
  }
  // Bit 4 of $6000: 1 while nothing pulls the line low.
  uint8_t line() {
    hw.data_bus = 0;
    return (hw_bus_read(0x6000) >> 4) & 1;
  }

  void start() {
    clock(0);
    drive(1);
    clock(1);
    drive(0);
    clock(0);
  }
  void stop() {
    clock(0);
    drive(0);
    clock(1);
    drive(1);
  }
  // Sends a byte; true when the device acknowledged it.
  bool send(uint8_t byte) {
    for (int b = 7; b >= 0; b--) {
      drive((byte >> b) & 1);
      clock(1);
      clock(0);
    }
    release();
    clock(1);
    const bool ack = line() == 0;
    clock(0);
    return ack;
  }
  uint8_t receive(bool ack) {
    release();
    uint8_t v = 0;
    for (int b = 0; b < 8; b++) {
      clock(1);
      v = (uint8_t)(v << 1 | line());
      clock(0);
    }
    drive(ack ? 0 : 1);
    clock(1);
    clock(0);
    return v;
  }
};

void run_cycles(uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    hw.cycles++;
    hw_cart_cpu_clock();
  }
}

constexpr uint64_t WRITE_TIME = 8949;

// X24C02: device byte $A0 + word address, then data; $A1 reads from the current address.
bool c02_write(Master &m, uint8_t address, const std::vector<uint8_t> &bytes) {
  m.start();
  bool ok = m.send(0xA0) && m.send(address);
  for (uint8_t b : bytes) ok = m.send(b) && ok;
  m.stop();
  return ok;
}

std::vector<uint8_t> c02_read(Master &m, uint8_t address, size_t n, bool *acked = nullptr) {
  m.start();
  bool ok = m.send(0xA0) && m.send(address);
  m.start();
  ok = m.send(0xA1) && ok;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; i++) out.push_back(m.receive(i + 1 < n));
  m.stop();
  if (acked) *acked = ok;
  return out;
}

// X24C01: the word address and the direction share the first byte.
bool c01_write(Master &m, uint8_t address, const std::vector<uint8_t> &bytes) {
  m.start();
  bool ok = m.send((uint8_t)(address << 1));
  for (uint8_t b : bytes) ok = m.send(b) && ok;
  m.stop();
  return ok;
}

std::vector<uint8_t> c01_read(Master &m, uint8_t address, size_t n) {
  m.start();
  EXPECT_TRUE(m.send((uint8_t)(address << 1 | 1)));
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; i++) out.push_back(m.receive(i + 1 < n));
  m.stop();
  return out;
}

TEST(Eeprom24C02, WriteThenReadBack) {
  ASSERT_TRUE(load_and_power_on(ines_spec(16, 8, 16, true)));
  ASSERT_EQ(hw_cart.eeprom[0].ee_size, 256);
  Master m;
  EXPECT_TRUE(c02_write(m, 0x10, {0x5A, 0xA5}));
  // Programming: the device answers nothing and the old contents stay.
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0x10], 0xFF);
  bool acked = true;
  std::vector<uint8_t> busy = c02_read(m, 0x10, 1, &acked);
  EXPECT_FALSE(acked);
  EXPECT_EQ(busy[0], 0xFF);  // released line reads as ones
  run_cycles(WRITE_TIME);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0x10], 0x5A);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0x11], 0xA5);
  EXPECT_EQ(c02_read(m, 0x0F, 4, &acked), (std::vector<uint8_t>{0xFF, 0x5A, 0xA5, 0xFF}));
  EXPECT_TRUE(acked);
  // A read with no word address continues where the last one left off (it ended after $12).
  m.start();
  ASSERT_TRUE(m.send(0xA1));
  EXPECT_EQ(m.receive(false), 0xFF);
  m.stop();
}

TEST(Eeprom24C02, ProgrammingTimeEndsAtTheCycle) {
  ASSERT_TRUE(load_and_power_on(ines_spec(16, 8, 16, true)));
  Master m;
  EXPECT_TRUE(c02_write(m, 0x00, {0x42}));
  run_cycles(WRITE_TIME - 1);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0], 0xFF);
  EXPECT_NE(hw_cart.eeprom[0].ee_busy_until, 0u);
  run_cycles(1);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0], 0x42);
  EXPECT_EQ(hw_cart.eeprom[0].ee_busy_until, 0u);
}

TEST(Eeprom24C02, IgnoresOtherDeviceBytesUntilTheNextStart) {
  ASSERT_TRUE(load_and_power_on(ines_spec(16, 8, 16, true)));
  Master m;
  m.start();
  EXPECT_FALSE(m.send(0xA2));
  EXPECT_FALSE(m.send(0x00));
  EXPECT_FALSE(m.send(0x77));
  m.stop();
  EXPECT_EQ(hw_cart.eeprom[0].ee_pending, 0);
  EXPECT_EQ(hw_cart.eeprom[0].ee_busy_until, 0u);
  EXPECT_TRUE(c02_write(m, 0x00, {0x77}));
  run_cycles(WRITE_TIME);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0], 0x77);
}

TEST(Eeprom24C02, PageWriteWrapsWithinFourBytes) {
  ASSERT_TRUE(load_and_power_on(ines_spec(16, 8, 16, true)));
  Master m;
  EXPECT_TRUE(c02_write(m, 0x21, {1, 2, 3, 4, 5}));
  run_cycles(WRITE_TIME);
  const uint8_t *d = hw_cart.eeprom[0].ee_data;
  EXPECT_EQ(d[0x20], 4);
  EXPECT_EQ(d[0x21], 5);  // the first byte written, overwritten by the fifth
  EXPECT_EQ(d[0x22], 2);
  EXPECT_EQ(d[0x23], 3);
  EXPECT_EQ(d[0x24], 0xFF);
  EXPECT_EQ(d[0x1F], 0xFF);
}

TEST(Eeprom24C02, StartWithoutStopDropsThePage) {
  ASSERT_TRUE(load_and_power_on(ines_spec(16, 8, 16, true)));
  Master m;
  m.start();
  ASSERT_TRUE(m.send(0xA0));
  ASSERT_TRUE(m.send(0x30));
  ASSERT_TRUE(m.send(0x99));
  m.start();  // a repeated start abandons the page
  m.stop();
  run_cycles(WRITE_TIME);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0x30], 0xFF);
}

TEST(Eeprom24C01, AddressInTheFirstByteAndSequentialReadWraps) {
  ASSERT_TRUE(load_and_power_on(ines_spec(159, 8, 16, false)));
  ASSERT_EQ(hw_cart.eeprom[0].ee_size, 128);
  Master m;
  EXPECT_TRUE(c01_write(m, 0x7F, {0x11}));
  run_cycles(WRITE_TIME);
  EXPECT_TRUE(c01_write(m, 0x00, {0x22}));
  run_cycles(WRITE_TIME);
  EXPECT_EQ(c01_read(m, 0x7E, 3), (std::vector<uint8_t>{0xFF, 0x11, 0x22}));
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0x7F], 0x11);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[0x80], 0xFF);  // beyond the device
}

TEST(EepromDatach, BothDevicesShareTheDataLine) {
  ImageSpec s = ines_spec(157, 16, 0, true);  // with the external X24C01
  ASSERT_TRUE(load_and_power_on(s));
  ASSERT_EQ(hw_cart.eeprom[0].ee_size, 256);
  ASSERT_EQ(hw_cart.eeprom[1].ee_size, 128);
  Master inner;
  Master outer;
  outer.datach_outer = true;
  hw_bus_write(0x8000, 0x08);  // the external clock high before talking to it
  EXPECT_TRUE(c01_write(outer, 0x05, {0xC3}));
  EXPECT_TRUE(c02_write(inner, 0x05, {0x3C}));
  run_cycles(WRITE_TIME);
  EXPECT_EQ(hw_cart.eeprom[1].ee_data[5], 0xC3);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[5], 0x3C);
  EXPECT_EQ(c01_read(outer, 0x05, 1)[0], 0xC3);
  EXPECT_EQ(c02_read(inner, 0x05, 1)[0], 0x3C);
  // Battery slots: 0 the external 128 bytes, 1 the board's 256.
  EXPECT_EQ(cyc_nvram_size(0), 128u);
  EXPECT_EQ(cyc_nvram_size(1), 256u);
  std::vector<uint8_t> outer_image(128), inner_image(256);
  ASSERT_TRUE(cyc_nvram_export(0, outer_image.data(), outer_image.size()));
  ASSERT_TRUE(cyc_nvram_export(1, inner_image.data(), inner_image.size()));
  EXPECT_EQ(outer_image[5], 0xC3);
  EXPECT_EQ(inner_image[5], 0x3C);
}

// The EEPROM contents go out as the battery file and come back into a fresh machine, where the
// game reads them through the serial protocol again.
TEST(EepromBattery, SaveFileRoundTrip) {
  struct Case {
    uint32_t mapper;
    bool battery;
    size_t size;
  };
  const Case rows[] = {{16, true, 256}, {159, false, 128}};
  for (const Case &r : rows) {
    const std::string dir = make_temp_dir("eeprom");
    const std::string path = dir + "/game.sav";
    ASSERT_TRUE(load_and_power_on(ines_spec(r.mapper, 8, 16, r.battery)));
    ASSERT_EQ(cyc_nvram_size(0), r.size);
    Master m;
    if (r.size == 256) EXPECT_TRUE(c02_write(m, 0x44, {0x12, 0x34}));
    else EXPECT_TRUE(c01_write(m, 0x44, {0x12, 0x34}));
    run_cycles(WRITE_TIME);
    ASSERT_TRUE(save_write(path.c_str(), 0));
    const std::string bytes = read_file_bytes(path);
    ASSERT_EQ(bytes.size(), r.size);
    EXPECT_EQ((uint8_t)bytes[0x44], 0x12);
    EXPECT_EQ((uint8_t)bytes[0x45], 0x34);
    EXPECT_EQ((uint8_t)bytes[0x46], 0xFF);

    ASSERT_TRUE(load_and_power_on(ines_spec(r.mapper, 8, 16, r.battery)));  // a fresh load: all $FF
    EXPECT_EQ(hw_cart.eeprom[0].ee_data[0x44], 0xFF);
    ASSERT_TRUE(save_load(path.c_str(), 0));
    Master again;
    std::vector<uint8_t> got = r.size == 256 ? c02_read(again, 0x44, 2) : c01_read(again, 0x44, 2);
    EXPECT_EQ(got, (std::vector<uint8_t>{0x12, 0x34})) << r.mapper;
    // A file of the wrong size is refused and leaves the contents alone.
    ASSERT_TRUE(write_file(path, std::string(r.size - 1, '\0')));
    EXPECT_FALSE(save_load(path.c_str(), 0));
    EXPECT_EQ(hw_cart.eeprom[0].ee_data[0x44], 0x12);
  }
}

TEST(EepromBattery, PowerOnKeepsTheContents) {
  ASSERT_TRUE(load_and_power_on(ines_spec(16, 8, 16, true)));
  Master m;
  EXPECT_TRUE(c02_write(m, 0x01, {0xAB}));
  run_cycles(WRITE_TIME);
  cyc_power_on(0);
  EXPECT_EQ(hw_cart.eeprom[0].ee_data[1], 0xAB);
  EXPECT_EQ(hw_cart.eeprom[0].ee_state, 0);
}

}  // namespace
