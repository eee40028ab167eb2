// The rules by which the CPU bus treats the loaded board beyond its plain decode, as its row's bus
// facts (HwBoardBus, hw_board_hooks) select them: the bus asks these and never which board it is.
// Inline: they are asked on the accesses they concern, one flag test for a board without them. The
// rules of a board with BOARD_BUS_RULES are the MMC5's (mmc5/mmc5_bus.h), the only board with rules
// of its own (the board table refuses the fact on any other); a second one would choose here by a
// fact of its row.
#pragma once
#include <cstdint>

#include "hw/boards/mmc5/mmc5_bus.h"
#include "hw/cart/cart.h"

// ---- What the row's facts give the bus
// A second clock after the cycle's sound samples.
inline bool board_late_clock() { return (hw_board_hooks & HW_HOOK_LATE_CLOCK) != 0; }
// Plain RAM at $6000-$DFFF with no register behind it: nothing owed needs running first.
inline bool board_ram_to_dfff() { return (hw_board_hooks & HW_HOOK_RAM_TO_DFFF) != 0; }
// The board sees every CPU write and has its own rules below.
inline bool board_bus_rules() { return (hw_board_hooks & HW_HOOK_BUS_RULES) != 0; }
// The board acts on the CPU's fetch of the NMI vector with its PPU side current: that fetch must find
// the PPU current, and the quiet road leaves the vector's page to the general road.
inline bool board_reads_vectors() { return (hw_board_hooks & HW_HOOK_VECTORS) != 0; }
// The board's CPU clock runs on the quiet road too, in stretches that end before it could raise an IRQ.
inline bool board_quiet_clock() { return (hw_board_hooks & HW_HOOK_QUIET_CLOCK) != 0; }

// ---- A board's own rules (asked only where board_bus_rules())
// A write that reaches the board's PPU side: the owed phases run first, and a PPU port write so
// never stays owed.
inline bool board_write_reaches_ppu(uint16_t address, uint8_t value) { return mmc5_write_reaches_ppu(address, value); }
// Asked before the board takes the write: it moves the end of the window the board allowed.
inline bool board_write_moves_window(uint16_t address, uint8_t value) { return mmc5_write_moves_window(address, value); }
// A write that leaves a quiet stretch open (the board's registers close it).
inline bool board_write_keeps_quiet(uint16_t address) { return mmc5_write_keeps_quiet(address); }
// A read of $4020-$5FFF that takes from the board's PPU side, and one that leaves a quiet stretch open.
inline bool board_read_reaches_ppu(uint16_t address) { return mmc5_read_reaches_ppu(address); }
inline bool board_read_keeps_quiet(uint16_t address) { return mmc5_read_keeps_quiet(address); }
// A $2007 read ends the window the board allowed.
inline bool board_data_read_moves_window() { return mmc5_data_read_moves_window(); }

// ---- The quiet road's board clock (asked only where board_quiet_clock())
// One cycle's clock, n cycles' at once with the PPU's reading the same throughout, and whether the
// PPU reads during the current cycle with `owed` phases owed.
inline void board_quiet_clock_cycle() { mmc5_cpu_clock(); }
inline void board_quiet_clock_span(uint32_t n, bool reading, uint64_t first) { mmc5_cpu_clock_span(n, reading, first); }
inline bool board_quiet_ppu_reading(uint32_t owed) { return mmc5_ppu_reading(owed); }
