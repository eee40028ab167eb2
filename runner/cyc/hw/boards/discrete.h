// The discrete-logic boards (discrete.cpp): their entry points, image rules and the ops sets their
// rows name. Each entry point switches on the board number inside.
#pragma once
#include <cstdint>

#include "hw/boards/ops.h"

void discrete_power_on();
// True when the write was taken by the board (no work-RAM store follows).
bool discrete_cpu_write(uint16_t address, uint8_t value);
// True when the board drove the byte ($6000-$7FFF of NTDEC 2722).
bool discrete_cpu_read(uint16_t address, uint8_t *value);
uint8_t discrete_chr_read(uint16_t address);  // mappers 93 and 185
void discrete_ppu_data_read();                // mapper 185
void discrete_ppu_addr_watched(uint16_t address);  // mapper 96
void discrete_cpu_clock();                    // mapper 40

// Image rules of the boards that come in more than submappers.
bool ntdec2722_image(const NesCartImage &d);
bool irem78_image(const NesCartImage &d);
bool oeka_kids_image(const NesCartImage &d);
bool cnrom_protect_image(const NesCartImage &d);
bool lrog017_image(const NesCartImage &d);

inline constexpr HwBoardOps DISCRETE_OPS = [] {
  HwBoardOps o = board_ops::defaults();
  o.power_on = discrete_power_on;
  o.cpu_write = discrete_cpu_write;
  o.cpu_read = board_ops::read_or_window<discrete_cpu_read>;
  o.cpu_clock = discrete_cpu_clock;
  o.ppu_watch = discrete_ppu_addr_watched;
  o.chr_read = discrete_chr_read;
  o.ppu_data_read = discrete_ppu_data_read;
  return o;
}();
// Bandai Oeka Kids: its pattern latch is hashed (never dumped).
inline constexpr HwBoardOps OEKA_KIDS_OPS = [] {
  HwBoardOps o = DISCRETE_OPS;
  o.hash = board_ops::pattern_hash;
  return o;
}();
// NTDEC 2722: a 16-bit cycle counter for its IRQ.
inline constexpr HwBoardOps NTDEC2722_OPS = [] {
  HwBoardOps o = DISCRETE_OPS;
  o.hash = board_ops::counter16_hash;
  o.dump = board_ops::counter16_dump;
  o.clock_off_quiet_road = true;
  return o;
}();
