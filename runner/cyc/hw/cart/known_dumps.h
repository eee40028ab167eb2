// The known-dumps table: header corrections for specific mislabelled dumps, keyed by the CRC-32 of
// PRG ROM followed by CHR ROM; the header decoder applies them.
#pragma once
#include <cstddef>
#include <cstdint>

struct KnownDump {
  uint32_t crc;          // CRC-32 of PRG ROM followed by CHR ROM
  uint16_t board;        // board number to use
  uint16_t header_board; // board number in the header for which the row applies
  uint8_t submapper;
  uint8_t mirroring;     // 0 keep the header's, 1 horizontal, 2 vertical
  uint8_t has_ram;       // 1: the two RAM sizes below are used
  uint8_t zero0;
  uint16_t prg_ram;
  uint16_t prg_nvram;
  uint8_t four_screen;
  uint8_t zero1[3];
};
static_assert(sizeof(KnownDump) == 20, "known-dumps rows are 20 bytes");

// One table for the loader and the runtime's header reading; its rows come from public facts
// about known dumps (scripts/known_dumps.py says which facts make a row).
inline constexpr KnownDump nes_known_dumps[] = {
#include "hw/cart/known_dumps_rows.inc"
};
inline constexpr size_t nes_known_dumps_count = sizeof(nes_known_dumps) / sizeof(nes_known_dumps[0]);
