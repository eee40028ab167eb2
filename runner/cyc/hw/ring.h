// Event ring: a fixed store of recent hardware and runtime events for post-mortem dumps.
#pragma once
#include <cstdint>
#include <cstdio>

extern uint32_t cyc_ring_frame;
extern uint8_t cyc_ring_muted;

void cyc_ring_reset();
void cyc_ring_push(uint32_t kind, uint32_t a, uint32_t b);
