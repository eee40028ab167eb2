// Event ring: a fixed store of recent hardware and runtime events for post-mortem dumps.
// A push never blocks and never allocates after the first; text is only made when a dump is asked for.
#pragma once
#include <cstdint>
#include <cstdio>

struct CycRingEvent {
  uint64_t cycle;  // hw.cycles at the push
  uint32_t frame;  // cyc_ring_frame at the push
  uint16_t kind;   // 0..32
  uint16_t a;
  uint32_t b;
  uint32_t c;  // repeat count, or an extra value for the kinds that carry one
};
static_assert(sizeof(CycRingEvent) == 24, "ring events are 24 bytes");

constexpr uint32_t CYC_RING_CAPACITY = 0x100000;
constexpr uint32_t CYC_RING_KINDS = 33;

extern uint32_t cyc_ring_frame;
extern uint8_t cyc_ring_muted;

void cyc_ring_reset();
void cyc_ring_push(uint32_t kind, uint32_t a, uint32_t b);
void cyc_ring_push_len(uint32_t kind, uint32_t a, uint32_t b, uint32_t value);
uint64_t cyc_ring_total();
uint64_t cyc_ring_oldest();
uint64_t cyc_ring_kind_total(uint32_t kind);
int cyc_ring_get(uint64_t n, CycRingEvent *out);
const char *cyc_ring_kind_name(uint32_t kind);
// Writes the held events whose frame lies in [first_frame, last_frame]; false when the text
// could not be written completely (null file or a write error).
bool cyc_ring_dump(FILE *file, uint32_t first_frame, uint32_t last_frame);
// Registers, once, a process-exit dump to the file that TAVREL_CYC_RING_DUMP names.
void cyc_ring_dump_at_exit_from_env();
