// The disk system's register block inside the cartridge record (drive registers, then the sound
// unit): 220 bytes with no implicit padding, so the state hash can take it byte by byte.
// Plain data only; zeroed whole at the adapter's power-on.
#pragma once
#include <cstdint>

struct HwFdsBlock {
  // Drive.
  uint16_t irq_reload, irq_counter;
  uint8_t irq_enabled, irq_repeat, disk_regs, sound_regs;
  uint8_t write_data, ctrl, motor, transfer_reset;
  uint8_t read_mode, crc_control, rw_start, disk_irq_enable;
  uint8_t ext_out, timer_irq, disk_irq, transfer;
  uint8_t read_data, bad_crc, end_of_head, gap_ended;
  uint8_t scanning, prev_crc_control, at_end, pad0;
  uint16_t crc, pad1;
  uint32_t delay;
  uint32_t position;
  // Sound unit.
  uint8_t wave[64];
  uint8_t wave_write;
  uint8_t regs[11];  // last values written to $4080-$408A
  uint8_t vol_speed, vol_gain, vol_off, vol_inc;
  uint8_t mod_speed, mod_gain, mod_off, mod_inc;
  uint16_t vol_freq, mod_freq;
  uint32_t vol_timer, mod_timer;
  uint8_t master_speed, env_disabled, halt, master_vol;
  int8_t mod_counter;
  uint8_t mod_disabled, mod_pos;
  uint8_t mod_table[64];
  uint8_t pad2;
  uint16_t mod_acc, wave_acc;
  int32_t mod_out;
  uint8_t wave_pos, out;
  uint8_t pad3[2];
};
static_assert(sizeof(HwFdsBlock) == 220, "the disk system block is 220 bytes");
