// The end of a tile run of a visible line, shared by the PPU's batched roads and a board that fetches
// its tiles its own way (boards/own_fetch.h): what a run of whole background tiles leaves in the PPU's
// record (shifters, latches, bus, v), set from the run's bytes at once. Catch-up only.
#pragma once
#include <cstdint>

// The record after a run of n background tiles fetched into lo, hi, at (attribute 0-3), the last
// tile's name-table byte tile, v as the run leaves it; n >= 1.
void ppu_batch_run_settle(uint32_t n, uint8_t tile, uint32_t v, const uint8_t *lo, const uint8_t *hi,
                          const uint8_t *at);
