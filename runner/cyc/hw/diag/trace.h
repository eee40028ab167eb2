// Trace lines and digests: the shared hash combine, memory hash and dump, per-cycle traces.
// The per-cycle calls run only while cyc_trace_enabled is set; they never allocate.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// One traced CPU cycle as handed to cyc_trace_cycle_hook (field order is part of the interface).
struct CycTraceCycle {
  uint32_t cycle;     // cyc_trace_cycle at the end of this cycle
  uint16_t address;   // first access of the cycle, 0 without access
  uint8_t value;      // its value, 0 without access
  uint8_t data_bus;   // CPU data-bus latch
  uint8_t kind;       // '-' no access, 'R' read, 'W' write
  uint8_t dma;        // cycle stolen by DMA
  uint8_t halt;       // DMA halt (dummy) cycle
  uint8_t done;       // last cycle of an instruction
};

extern uint8_t cyc_trace_enabled;
extern FILE *cyc_trace_file;
extern uint64_t cyc_trace_hash;
extern uint32_t cyc_trace_cycle;
extern void (*cyc_trace_cycle_hook)(const CycTraceCycle *record);

uint64_t cyc_trace_mix(uint64_t h, uint64_t v);
void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void cyc_trace_access(uint16_t address, uint8_t value, uint8_t is_write);
void cyc_trace_dma(uint8_t is_halt);
void cyc_trace_cycle_end(uint8_t done, uint8_t data_bus);

// Hash over every memory of the machine; chr_ram and wram may be null (or of length 0).
uint64_t cyc_mem_hash(uint64_t seed, const uint8_t *ram, const uint8_t *ciram, size_t ciram_len,
                      const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram, size_t chr_len,
                      const uint8_t *wram, size_t wram_len, const uint16_t *frame);
// Hex dump of the same memories; false when the text could not be written completely.
bool cyc_mem_dump(FILE *file, uint64_t cycles, const uint8_t *ram, const uint8_t *ciram, size_t ciram_len,
                  const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram, size_t chr_len,
                  const uint8_t *wram, size_t wram_len, const uint16_t *frame);
