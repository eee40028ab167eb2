// The RAM adapter's registers ($4020-$4026, $4030-$4033, RAM at $6000-$DFFF) and the disk clock:
// interval timer, head movement one byte per 150 CPU cycles, transfer and CRC logic, drive profiles.
// fds_cpu_clock runs every CPU cycle: no allocation, no printing; events go to the ring only.
#include <cstring>

#include "hw/boards/boards.h"
#include "hw/fds/fds.h"
#include "hw/hw.h"

const FdsProfile PROFILES[3] = {
    {149, 50000, 0, 0x2C, 0, 0, 0, 0, {0, 0}},  // "mesen"
    {149, 50000, 1, 0x24, 1, 0, 1, 0, {0, 0}},  // "mesen2"
    {149, 50000, 1, 0x24, 1, 1, 1, 1, {0, 0}},  // "hardware"
};

namespace {

inline const FdsProfile &profile() {
  const int32_t p = media.options.profile;
  return PROFILES[(p >= 0 && p <= 2) ? p : 0];
}

inline HwFdsBlock &D() { return hw_cart.fds; }

// One data byte into the CRC accumulator, in the profile's form.
inline void crc_fold(uint8_t data) {
  uint16_t crc = D().crc;
  if (profile().direct_crc) {
    crc ^= data;
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0x8408) : (uint16_t)(crc >> 1);
  } else {
    for (int n = 0; n < 8; n++) {
      crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0x8408) : (uint16_t)(crc >> 1);
      if ((data >> n) & 1) crc ^= 0x8000;
    }
  }
  D().crc = crc;
}

inline void crc_finish() {
  uint16_t crc = D().crc;
  for (int k = 0; k < 16; k++) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0x8408) : (uint16_t)(crc >> 1);
  D().crc = crc;
}

inline void raise_disk_irq() {
  if (!D().disk_irq) cyc_ring_push(RING_FDS_IRQ, 0, 2);
  D().disk_irq = 1;
}

// Acknowledges the pending IRQs in mask (bit 0 timer, bit 1 disk); one event naming what was pending.
void acknowledge(uint16_t address, uint8_t mask) {
  uint8_t cleared = 0;
  if ((mask & 1) && D().timer_irq) cleared |= 1;
  if ((mask & 2) && D().disk_irq) cleared |= 2;
  if (mask & 1) D().timer_irq = 0;
  if (mask & 2) D().disk_irq = 0;
  if (cleared) cyc_ring_push(RING_FDS_ACK, address, cleared);
}

bool crc_error_bit_active() {
  const int32_t p = media.options.profile;
  return media.options.crc_check || p == 2 || (p == 1 && media.raw_sides);
}

void write_ram(uint16_t address, uint8_t value) {
  const uint32_t at = address - 0x6000u;
  const uint32_t watch = address - 0x5800u;
  if (hw_code_watch[watch] && value != hw_cart.wram[at]) hw_code_write(watch, value);
  hw_cart.wram[at] = value;
}

// The byte slot of a reading head: the byte under it, the gap's end, the transfer and its IRQ, the
// CRC check at the CRC's end. Sets the ring's flags; returns the byte.
uint8_t read_slot(HwFdsBlock &d, const FdsProfile &pr, const FdsSide &side, uint8_t &flags) {
  fds_media_close_run();
  const uint8_t data = d.position < side.stream_len ? side.stream[d.position] : 0;
  if (!d.prev_crc_control) crc_fold(data);
  if (!d.rw_start) {
    d.gap_ended = 0;
    d.crc = 0;
    if (pr.direct_crc) d.bad_crc = 0;
  } else if (data != 0 && !d.gap_ended) {
    d.gap_ended = 1;
    d.transfer = 1;
    d.read_data = data;
    flags = 6;
  } else if (d.gap_ended) {
    d.transfer = 1;
    d.read_data = data;
    if (d.disk_irq_enable) {
      raise_disk_irq();
      flags = 12;
    } else {
      flags = 4;
    }
  }
  if (!d.prev_crc_control && d.crc_control) {
    d.bad_crc = d.crc != 0;
    cyc_ring_push(RING_FDS_CRC, d.bad_crc, d.crc);
  }
  return data;
}

// The byte slot of a writing head: the byte or the CRC's bytes written under it (see the disk's
// write offset), the transfer and its IRQ. Sets the ring's flags; returns the byte.
uint8_t write_slot(HwFdsBlock &d, const FdsProfile &pr, uint8_t &flags) {
  uint8_t data = 0;
  flags = 1;
  if (!d.crc_control) {
    d.transfer = 1;
    data = d.write_data;
    flags = 5;
    if (d.disk_irq_enable) {
      raise_disk_irq();
      flags = 13;
    }
    if (!d.rw_start) data = 0;
    if (pr.direct_crc && !d.rw_start) d.crc = 0;
    else crc_fold(data);
  } else if (pr.direct_crc) {
    if (!d.rw_start) {
      d.crc = 0;
      data = 0;
    } else {
      data = (uint8_t)d.crc;
      d.crc >>= 8;
    }
  } else {
    if (!d.prev_crc_control) crc_finish();
    data = (uint8_t)d.crc;
    d.crc >>= 8;
  }
  if (media.options.write_at == 1) {
    if (d.position >= 2) fds_media_disk_write(d.position - 2, data, &flags);
  } else {
    fds_media_disk_write(d.position, data, &flags);
  }
  d.gap_ended = 0;
  if (pr.direct_crc) d.bad_crc = 0;
  return data;
}

// One byte slot of the head (the drive is scanning and its delay ran out). Out of line, as the other
// rare steps of the clock below: the per-cycle path stays short, without a frame of its own.
[[gnu::noinline, gnu::cold]] void byte_slot() {
  HwFdsBlock &d = D();
  const FdsProfile &pr = profile();
  if (!d.scanning) {
    cyc_ring_push(RING_FDS_READY, 0, d.position);
    fds_hle_ready();
  }
  d.scanning = 1;
  if (!d.transfer_reset) fds_hle_transfer();
  uint8_t flags = 0;
  const FdsSide &side = media.sides[media.side];
  const uint8_t data = d.read_mode ? read_slot(d, pr, side, flags) : write_slot(d, pr, flags);
  if (d.crc_control) flags |= 0x10;
  cyc_ring_push(RING_FDS_BYTE, flags, (d.position & 0xFFFFFF) | (uint32_t)data << 24);
  d.prev_crc_control = d.crc_control;
  d.position += 1;
  if (d.position < side.stream_len) {
    d.delay = pr.byte_period;
    return;
  }
  fds_media_close_run();
  d.motor = 0;
  d.at_end = 1;
  cyc_ring_push(RING_FDS_END, 0, side.stream_len);
  cyc_ring_push(RING_FDS_MOTOR, 1, 0);
  if (pr.end_irq && d.disk_irq_enable) raise_disk_irq();
}

}  // namespace

// ---- Registers

void fds_cpu_write(uint16_t address, uint8_t value) {
  HwFdsBlock &d = D();
  if (address >= 0x6000) {
    if (address < 0xE000) write_ram(address, value);
    return;
  }
  if (address < 0x4020 || address > 0x4092) return;
  cyc_ring_push(RING_FDS_WRITE, address, value);
  if (address >= 0x4040) {
    if (d.sound_regs) fds_audio_write(address, value);
    return;
  }
  if (address >= 0x4024 && address <= 0x4026 && !d.disk_regs) return;
  switch (address) {
    case 0x4020: d.irq_reload = (uint16_t)((d.irq_reload & 0xFF00) | value); break;
    case 0x4021: d.irq_reload = (uint16_t)((d.irq_reload & 0x00FF) | value << 8); break;
    case 0x4022:
      d.irq_repeat = value & 1;
      if ((value & 2) && d.disk_regs) {
        d.irq_counter = d.irq_reload;
        d.irq_enabled = 1;
      } else {
        d.irq_enabled = 0;
        acknowledge(0x4022, 1);
      }
      break;
    case 0x4023:
      d.disk_regs = value & 1;
      d.sound_regs = (value >> 1) & 1;
      if (!(value & 1)) {
        d.irq_enabled = 0;
        acknowledge(0x4023, 3);
      }
      break;
    case 0x4024:
      fds_hle_data();
      d.transfer = 0;
      d.write_data = value;
      acknowledge(0x4024, 2);
      break;
    case 0x4025: {
      const uint8_t motor = value & 1;
      const bool changed = motor != d.motor;
      d.ctrl = value;
      d.motor = motor;
      d.transfer_reset = (value >> 1) & 1;
      d.read_mode = (value >> 2) & 1;
      hw_cart.mirroring = (value & 8) ? 0 : 1;
      d.crc_control = (value >> 4) & 1;
      d.rw_start = (value >> 6) & 1;
      d.disk_irq_enable = (value >> 7) & 1;
      acknowledge(0x4025, 2);
      if (changed) cyc_ring_push(RING_FDS_MOTOR, 0, motor);
      break;
    }
    case 0x4026: d.ext_out = value; break;
    default: break;  // $4027-$403F
  }
}

bool fds_cpu_read(uint16_t address, uint8_t *value) {
  HwFdsBlock &d = D();
  if (address >= 0x6000 && address < 0xE000) {
    *value = hw_cart.wram[address - 0x6000u];
    return true;
  }
  if (address >= 0x4040 && address <= 0x4092) {
    if (!d.sound_regs || !fds_audio_read(address, value)) return false;
    cyc_ring_push(RING_FDS_READ, address, *value);
    return true;
  }
  if (!d.disk_regs || address < 0x4030 || address > 0x4033) return false;
  const FdsProfile &pr = profile();
  uint8_t v = *value;
  switch (address) {
    case 0x4030:
      v = (uint8_t)((v & pr.status_open_bus) | d.timer_irq | d.transfer << 1);
      if (pr.status_mirroring && hw_cart.mirroring == 0) v |= 0x08;
      if (crc_error_bit_active() && d.bad_crc) v |= 0x10;
      if (pr.status_at_end && d.at_end) v |= 0x40;
      d.transfer = 0;
      acknowledge(0x4030, 3);
      break;
    case 0x4031:
      fds_hle_data();
      d.transfer = 0;
      acknowledge(0x4031, 2);
      v = d.read_data;
      break;
    case 0x4032:
      fds_hle_status_read();
      v &= 0xF8;
      if (media.side < 0) v |= 0x07;
      else v |= (uint8_t)((d.scanning ? 0 : 2) | (media.options.write_protect ? 4 : 0));
      break;
    default:  // $4033
      v = d.ext_out;
      if (pr.ext_bit7) v = (uint8_t)((v & 0x7F) | (d.transfer_reset ? 0 : 0x80));
      break;
  }
  *value = v;
  cyc_ring_push(RING_FDS_READ, address, v);
  return true;
}

bool fds_irq() { return D().timer_irq || D().disk_irq; }

// ---- Disk clock

namespace {

// The interval timer's counter ran out.
[[gnu::noinline, gnu::cold]] void timer_expired() {
  HwFdsBlock &d = D();
  if (!d.timer_irq) cyc_ring_push(RING_FDS_IRQ, 0, 1);
  d.timer_irq = 1;
  d.irq_counter = d.irq_reload;
  if (!d.irq_repeat) d.irq_enabled = 0;
}

// The head back at the start of the side, its delay before the first byte.
[[gnu::noinline, gnu::cold]] void head_rewind() {
  HwFdsBlock &d = D();
  fds_media_close_run();
  d.delay = profile().rewind_delay;
  d.end_of_head = 0;
  d.gap_ended = 0;
  d.at_end = 0;
  d.position = 0;
  cyc_ring_push(RING_FDS_REWIND, 0, d.delay);
  fds_hle_rewind();
}

}  // namespace

void fds_cpu_clock() {
  HwFdsBlock &d = D();
  if (d.irq_enabled) {
    if (d.irq_counter == 0) timer_expired();
    else d.irq_counter -= 1;
  }
  fds_audio_clock();
  if (media.side < 0 || !d.motor) {
    if (media.run_open) fds_media_close_run();
    d.end_of_head = 1;
    d.scanning = 0;
    return;
  }
  if (d.transfer_reset && !d.scanning) return;
  if (d.end_of_head) {
    head_rewind();
    return;
  }
  if (d.delay > 0) {
    d.delay -= 1;
    return;
  }
  byte_slot();
}

uint32_t fds_quiet_cycles() {
  const HwFdsBlock &d = D();
  uint32_t n = 0xFFFFFFFFu;
  if (d.irq_enabled) n = d.irq_counter;
  if (media.side >= 0 && d.motor && !(d.transfer_reset && !d.scanning)) {
    const uint32_t disk = d.end_of_head ? 0 : d.delay;
    if (disk < n) n = disk;
  }
  return n;
}

void fds_board_power_on() {
  for (uint32_t i = 0; i < 6; i++) hw_cart.prg_off[i] = HW_SLOT_WRAM | (0x2000u + i * 0x1000u);
  hw_cart.prg_off[6] = 0x0000;
  hw_cart.prg_off[7] = 0x1000;
  hw_cart_map_chr8(0);
  fds_power_on();
}

void fds_power_on() {
  std::memset(&hw_cart.fds, 0, sizeof hw_cart.fds);
  HwFdsBlock &d = D();
  d.disk_regs = 1;
  d.sound_regs = 1;
  fds_media_power_on();
  fds_audio_set_profile(media.options.profile);
  fds_audio_power_on();
  hw_cart.mirroring = 1;
  cyc_ring_push(RING_FDS_SIDE, 1, media.side >= 0 ? (uint32_t)media.side : 255u);
  fds_hle_power_on();
}

// ---- Diagnostics

uint64_t fds_state_hash(uint64_t h) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(&hw_cart.fds);
  for (size_t i = 0; i < sizeof hw_cart.fds; i++) h = h * 131u + b[i];
  h = h * 131u + (uint64_t)(int64_t)(media.side + 1);
  h = h * 131u + (uint64_t)(int64_t)media.options.profile;
  h = h * 131u + (uint64_t)(int64_t)media.options.write_at;
  return fds_hle_state_hash(h);
}

void fds_state_dump(FILE *f) {
  const HwFdsBlock &d = D();
  std::fprintf(f, "fds.side %d\nfds.profile %d\n", media.side, media.options.profile);
  std::fprintf(f, "fds.irq_reload %04X\nfds.irq_counter %04X\nfds.irq_enabled %u\nfds.irq_repeat %u\n", d.irq_reload,
               d.irq_counter, d.irq_enabled, d.irq_repeat);
  std::fprintf(f, "fds.disk_regs %u\nfds.sound_regs %u\nfds.write_data %02X\nfds.ctrl %02X\nfds.ext_out %02X\n",
               d.disk_regs, d.sound_regs, d.write_data, d.ctrl, d.ext_out);
  std::fprintf(f, "fds.timer_irq %u\nfds.disk_irq %u\nfds.transfer %u\nfds.read_data %02X\nfds.bad_crc %u\n",
               d.timer_irq, d.disk_irq, d.transfer, d.read_data, d.bad_crc);
  std::fprintf(f, "fds.end_of_head %u\nfds.gap_ended %u\nfds.scanning %u\nfds.prev_crc_control %u\nfds.at_end %u\n",
               d.end_of_head, d.gap_ended, d.scanning, d.prev_crc_control, d.at_end);
  std::fprintf(f, "fds.crc %04X\nfds.delay %u\nfds.position %u\nfds.disk_writes %u\n", d.crc, d.delay, d.position,
               media.disk_writes);
}

void fds_board_dump(FILE *f) {
  fds_state_dump(f);
  fds_audio_state_dump(f);
}
