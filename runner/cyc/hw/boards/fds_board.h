// The disk system's RAM adapter as a board of the table: its ops set over the drive, sound and fast
// load in hw/fds/. The adapter takes every CPU access of $4020-$FFFF itself.
#pragma once
#include <cstdint>

#include "hw/boards/ops.h"
#include "hw/fds/fds.h"

void fds_board_dump(FILE *f);  // the drive's lines, then the sound unit's

inline constexpr HwBoardOps FDS_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = fds_board_power_on;
  o.cpu_write = board_ops::every_write<fds_cpu_write>;
  o.cpu_read = board_ops::own_read<fds_cpu_read>;
  o.cpu_read_snoop = [](uint16_t address, uint8_t) { fds_hle_snoop(address); };
  o.cpu_clock_late = fds_cpu_clock;
  o.irq = board_ops::irq_line<fds_irq>;
  o.audio_level = fds_audio_level;
  o.sound_key = fds_audio_level_key;
  o.sound_key_level = fds_audio_key_level;
  o.hash = fds_state_hash;
  o.dump = fds_board_dump;
  o.quiet_cycles = fds_quiet_cycles;
  return o;
}();
