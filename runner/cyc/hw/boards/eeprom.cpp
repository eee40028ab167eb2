// Serial EEPROMs of the Bandai boards (X24C01: 128 bytes, address in the first byte; X24C02: 256
// bytes, device byte $A0/$A1 then a word address), driven line level by line level.
// Writes go to a 4-byte page buffer and reach the contents only when the programming time ends.
#include "hw/boards/asic.h"
#include "hw/hw.h"

// CPU cycles a started page write takes (about 5 ms).
constexpr uint64_t EEPROM_WRITE_CYCLES = 8949;

static uint8_t eeprom_bit_low(const HwEeprom &e, uint32_t bit) {
  return ((e.ee_data[e.ee_addr] >> bit) & 1) ? 0 : 1;
}

// The eighth bit of a byte the device receives.
static void eeprom_byte_in(HwEeprom &e) {
  uint8_t next = 0;
  const uint8_t b = e.ee_shift;
  switch (e.ee_state) {
    case 1:
      if (e.ee_size == 128) {
        e.ee_addr = b >> 1;
        next = (b & 1) ? 5 : 3;
      } else if ((b >> 1) == 0x50) {
        next = (b & 1) ? 5 : 2;
      }
      break;
    case 2:
      e.ee_addr = b;
      next = 3;
      break;
    default: {
      const uint8_t slot = e.ee_addr & 3;
      e.ee_page[slot] = b;
      e.ee_pending |= (uint8_t)(1u << slot);
      e.ee_page_base = e.ee_addr & 0xFC;
      e.ee_addr = (uint8_t)((e.ee_addr & 0xFC) | ((e.ee_addr + 1) & 3));
      next = 3;
      break;
    }
  }
  e.ee_next = next;
  e.ee_state = 4;
  e.ee_ack_phase = 0;
  e.ee_bits = 0;
}

static void eeprom_rise(HwEeprom &e, uint8_t sda) {
  switch (e.ee_state) {
    case 1: case 2: case 3:
      e.ee_shift = (uint8_t)(e.ee_shift << 1 | sda);
      if (++e.ee_bits == 8) eeprom_byte_in(e);
      break;
    case 5: e.ee_bits++; break;
    case 6:
      e.ee_ack_phase = 1;
      e.ee_next = sda ? 0 : 5;  // the reader pulls the line low to ask for more
      break;
    case 4:
      if (e.ee_ack_phase == 1) e.ee_ack_phase = 2;
      break;
    default: break;
  }
}

static void eeprom_fall(HwEeprom &e) {
  switch (e.ee_state) {
    case 4:
      if (e.ee_ack_phase == 0) {
        e.ee_ack_phase = 1;
        e.ee_out = e.ee_next != 0;
      } else if (e.ee_ack_phase == 2) {
        e.ee_out = 0;
        e.ee_bits = 0;
        e.ee_state = e.ee_next;
        if (e.ee_state == 5) e.ee_out = eeprom_bit_low(e, 7);
      }
      break;
    case 5:
      if (e.ee_bits == 8) {
        e.ee_out = 0;
        e.ee_state = 6;
        e.ee_ack_phase = 0;
        e.ee_addr = (uint8_t)((e.ee_addr + 1) & (e.ee_size - 1));
      } else {
        e.ee_out = eeprom_bit_low(e, 7u - e.ee_bits);
      }
      break;
    case 6:
      if (e.ee_ack_phase) {
        e.ee_bits = 0;
        e.ee_state = e.ee_next;
        e.ee_out = e.ee_next == 5 && eeprom_bit_low(e, 7);
      }
      break;
    default: break;
  }
}

void eeprom_update(HwEeprom &e, uint8_t scl, uint8_t sda) {
  if (e.ee_size == 0) return;
  if (e.ee_busy_until > hw.cycles) {
    e.ee_scl = scl;
    e.ee_sda = sda;
    return;
  }
  if (!e.ee_scl && scl) {
    eeprom_rise(e, sda);
  } else if (e.ee_scl && scl && e.ee_sda != sda && !e.ee_out) {
    if (!sda) {  // start
      e.ee_state = 1;
      e.ee_pending = e.ee_bits = e.ee_shift = 0;
    } else {  // stop
      e.ee_state = 0;
      if (e.ee_pending) e.ee_busy_until = hw.cycles + EEPROM_WRITE_CYCLES;
    }
  } else if (e.ee_scl && !scl) {
    eeprom_fall(e);
  }
  e.ee_scl = scl;
  e.ee_sda = sda;
}

void eeprom_clock(HwEeprom &e) {
  if (!e.ee_busy_until || e.ee_busy_until > hw.cycles) return;
  const uint32_t mask = e.ee_size ? e.ee_size - 1u : 0xFFu;
  for (uint32_t i = 0; i < 4; i++)
    if ((e.ee_pending >> i) & 1) e.ee_data[(e.ee_page_base + i) & mask] = e.ee_page[i];
  e.ee_pending = 0;
  e.ee_busy_until = 0;
}
