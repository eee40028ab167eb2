// The Bandai boards' serial EEPROMs and the Datach bar-code reader, members of the cartridge record
// (saved whole with it).
#pragma once
#include <cstdint>

// One serial EEPROM (X24C01 / X24C02) as the Bandai boards drive it bit by bit.
struct HwEeprom {
  uint8_t ee_data[256];  // contents (battery-backed)
  uint16_t ee_size;      // 128, 256 or 0 (absent)
  uint8_t ee_scl, ee_sda;  // line levels at the last update
  uint8_t ee_out;          // the device pulls the data line low
  uint8_t ee_state;        // 0 idle, 1 first byte, 2 word address, 3 data in, 4 ack, 5 data out, 6 master ack
  uint8_t ee_next;
  uint8_t ee_bits, ee_shift;
  uint8_t ee_addr;
  uint8_t ee_page[4];
  uint8_t ee_pending;
  uint8_t ee_page_base;
  uint8_t ee_ack_phase;
  uint64_t ee_busy_until;  // CPU cycle at which a started write completes (0 = none)
};

// Datach bar-code reader: one byte per module (0 dark, 1 light). 208 bytes.
struct HwBarcode {
  uint8_t bits[192];
  uint32_t count;   // modules in bits
  uint32_t period;  // CPU cycles per module
  uint64_t start;   // CPU cycle at which the pattern starts
};
