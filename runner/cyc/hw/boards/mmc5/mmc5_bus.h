// The MMC5's rules on the CPU bus, as the bus asks them through boards/bus_rules.h: which CPU
// accesses reach its PPU side (the owed phases must run first), which move the end of a window, which
// leave a quiet stretch open, and what its clock and memories are on the quiet road. Inline where the
// bus asks on every access; nothing here allocates.
#pragma once
#include <cstdint>

#include "hw/cart/cart.h"

// ---- Accesses
// Writes that reach its PPU side. Everything else the board does on the CPU side never looks at the
// PPU; of the PPU's ports it takes nothing from the OAM port's writes, and a control write equal to
// its copy changes nothing there (the port then decides whether the write may leave phases owed).
// Expansion RAM: a write in modes 0 to 2 stores what the PPU's fetches read (and in modes 0 and 1
// hangs on the frame detector); mode 3 ignores writes.
inline bool mmc5_write_reaches_ppu(uint16_t a, uint8_t v) {
  if (a == 0x2000 && v == hw_cart.mmc5.m5_ppuctrl) return false;
  return (a >= 0x2000 && a < 0x4000 && (a & 7) != 4) || (a >= 0x5100 && a < 0x5108) || (a >= 0x5120 && a <= 0x5130) ||
         (a >= 0x5200 && a <= 0x5204) || (a >= 0x5C00 && a < 0x6000 && hw_cart.mmc5.m5_exram_mode != 3);
}
// Asked before the board takes the write: a $2001 write moves it only where rendering turns on or
// off (the frame detector and the PPU's reading follow that; the other bits change neither).
inline bool mmc5_write_moves_window(uint16_t a, uint8_t v) {
  if (a == 0x2001) return ((hw_cart.mmc5.m5_ppumask & 0x18) != 0) != ((v & 0x18) != 0);
  return a == 0x5203 || a == 0x5204;
}
// Its registers and RAMs at $4020-$5FFF: IRQs, sound and banks change with every write there.
inline bool mmc5_write_keeps_quiet(uint16_t a) { return a < 0x4020 || a >= 0x6000; }
// Of its reads only the IRQ status ($5204, which acknowledges the scanline IRQ) takes from its PPU
// side; the expansion RAM's reads take nothing from it (open bus in modes 0 and 1, in modes 2 and 3
// bytes that only the CPU writes) and leave a quiet stretch as it is.
inline bool mmc5_read_reaches_ppu(uint16_t a) { return a == 0x5204; }
inline bool mmc5_read_keeps_quiet(uint16_t a) { return a >= 0x5C00; }
// A $2007 read's fetch raises the read strobe outside the fetch pattern its owed clock assumes.
inline bool mmc5_data_read_moves_window() { return true; }

// ---- The quiet road
// Its CPU-cycle clock (mmc5.cpp): one cycle, or n at once as on the cycles counted first .. first + n - 1
// inside a quiet stretch (no IRQ can change there) on which the PPU's reading stays `reading`
// throughout; whether the PPU reads during the current cycle with `owed` phases owed.
void mmc5_cpu_clock();
void mmc5_cpu_clock_span(uint32_t n, bool reading, uint64_t first);
bool mmc5_ppu_reading(uint32_t owed);
// How many cycles may run there without the board's IRQ output changing, and the work-RAM index of
// $6000 when the $6000-$7FFF bank is plain RAM that reads (and, unprotected, writes) may take
// straight from work RAM.
uint32_t mmc5_quiet_cycles();
bool mmc5_low_ram_base(uint32_t *base, uint8_t *writable);
// Its pages: the $6000 RAM bank, and the expansion RAM in modes 2 and 3, whose reads take the byte
// and nothing else (a mode write closes the stretch, as every write to its registers and RAM does).
inline void mmc5_quiet_pages(HwQuietPages &q) {
  if (mmc5_low_ram_base(&q.low_base, &q.low_write))  // an 8 KB bank
    for (uint32_t n = 24; n < 32; ++n) q.page[n] = hw_cart.wram + (q.low_base | ((n & 7) << 10));
  if (hw_cart.mmc5.m5_exram_mode >= 2) q.page[0x5C00 >> 10] = hw_cart.exram;
}
