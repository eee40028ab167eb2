// Controller ports: the two serial shift registers behind $4016/$4017, the strobe, and the
// delayed shift after a read. Runs every CPU cycle from the APU: no allocation, no I/O.
#include "hw/apu/apu.h"
#include "hw/bus/bus.h"

void apu_controllers_cycle() {
  if (apu.strobe) {
    apu.shift_delay[0] = apu.shift_delay[1] = 0;
    if (!apu.put && !apu.strobed) {
      apu.shift[0] = apu.buttons[0];
      apu.shift[1] = apu.buttons[1];
      apu.strobed = 1;
    }
    return;
  }
  for (int p = 0; p < 2; p++)
    if (apu.shift_delay[p] && --apu.shift_delay[p] == 0) apu.shift[p] = (uint8_t)(apu.shift[p] << 1 | 1);
  if (!apu.put) apu.strobed = 0;
}

void apu_controllers_run(uint32_t n, uint8_t put) {
  if (!n) return;
  const bool get = !put || n >= 2;  // a get cycle among them
  if (apu.strobe) {
    apu.shift_delay[0] = apu.shift_delay[1] = 0;
    if (get && !apu.strobed) {
      apu.shift[0] = apu.buttons[0];
      apu.shift[1] = apu.buttons[1];
      apu.strobed = 1;
    }
    return;
  }
  for (int p = 0; p < 2; p++) {
    const uint8_t d = apu.shift_delay[p];
    if (!d) continue;
    if (n >= d) {
      apu.shift_delay[p] = 0;
      apu.shift[p] = (uint8_t)(apu.shift[p] << 1 | 1);
    } else {
      apu.shift_delay[p] = (uint8_t)(d - n);
    }
  }
  if (get) apu.strobed = 0;
}

void apu_controllers_write(uint8_t value) {
  apu.strobe = value & 1;
  if (!(value & 1)) apu.strobed = 0;
}

uint8_t apu_read_controller(int port) {
  port &= 1;
  apu.strobed = 0;
  const uint8_t bit = apu.shift[port] >> 7;
  // Reads in back-to-back cycles see the same bit: the register shifts two cycles after the last one.
  apu.shift_delay[port] = 2;
  apu_ports_wake();
  return bit;
}

void hw_set_controller(int port, uint8_t buttons) {
  hw_quiet_settle();  // a load counted by a lazy stretch took the buttons of its own cycle
  apu.buttons[port & 1] = buttons;
}
