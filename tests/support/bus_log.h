// Recording bus for tests: collects the cycle records of the trace hook while recording is on,
// and a small test machine (flat PRG buffer, plain RAM) with scheduled IRQ and NMI inputs.
// Test-only: never linked into the program; it only uses the public hooks of the hardware model.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hw/hw.h"

struct BusCycle {
  char kind;         // 'R', 'W' or '-' (as the trace reports it; opcode fetches read 'R')
  uint16_t address;
  uint8_t value;
  uint8_t done;      // hw_cycle_finish(last = 1)
  uint8_t dma;       // stolen by DMA
  bool operator==(const BusCycle &o) const {
    return kind == o.kind && address == o.address && value == o.value && done == o.done && dma == o.dma;
  }
};

// "R 8001 A9", with " done" and " dma" suffixes; for failure messages.
std::string bus_cycle_text(const BusCycle &c);
std::string bus_log_text(const std::vector<BusCycle> &log);

// Starts a fresh recording (tracing on, no trace file); stop returns what was recorded.
void bus_log_start();
std::vector<BusCycle> bus_log_stop();

// The test machine: NTSC clock powered at alignment 0, 32 KB of PRG ROM at $8000-$FFFF taken from
// test_prg (writable by the test), CPU RAM cleared, CPU registers zero and not pending power-on.
// The board is NROM-like (no registers); the PPU and APU are not powered, so nothing of theirs
// drives NMI or IRQ: the test schedules those with the two settings below.
extern uint8_t test_prg[0x8000];
void test_machine_reset();
// Takes the test PRG buffer out of hw_cart again (the image loader frees the PRG it replaces):
// call it before loading a real image and at the end of a test.
void test_machine_release();
// IRQ line forced high from the sample in which hw.cycles >= from (never when from is ~0).
void test_irq_from(uint64_t from);
// One NMI rising edge at the sample in which hw.cycles == at (never when at is ~0).
void test_nmi_at(uint64_t at);
// Starts a sprite DMA from page $03 (as a $4014 write would) during the ticks in which hw.cycles == at,
// so it halts the CPU before the access of the cycle whose start runs those ticks.
void test_oam_dma_at(uint64_t at);
// Writes bytes into PRG at a CPU address $8000-$FFFF.
void test_poke_prg(uint16_t address, std::initializer_list<uint8_t> bytes);
// Steps one instruction while recording its cycles.
std::vector<BusCycle> test_step_logged();
