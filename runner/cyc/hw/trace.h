// Trace lines and digests: the shared hash combine, memory hash and dump, per-cycle traces.
#pragma once
#include <cstdint>
#include <cstdio>

extern uint8_t cyc_trace_enabled;
extern FILE *cyc_trace_file;
extern uint64_t cyc_trace_hash;

uint64_t cyc_trace_mix(uint64_t h, uint64_t v);
void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void cyc_trace_access(uint16_t address, uint8_t value, uint8_t is_write);
void cyc_trace_dma(uint8_t is_halt);
void cyc_trace_cycle_end(uint8_t done, uint8_t data_bus);
