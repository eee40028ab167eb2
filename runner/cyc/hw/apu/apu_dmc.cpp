// APU delta modulation channel: the output unit, the sample reader's requests to the DMA unit and
// the delays of a start and of a $4015 write (the fetch itself is in dma.cpp, the registers in
// apu.cpp). Runs on whole-road cycles: no allocation.
#include "hw/apu/apu_parts.h"

// The output unit on a get cycle: the timer counts down by 2; at its expiry one bit of the shifter
// moves the level, and after the eighth the buffer refills the shifter and the reader asks for the
// next byte.
void apu_dmc_get_cycle() {
  apu.dmc_timer -= 2;
  if (apu.dmc_timer == 0 || apu.dmc_timer > 0xFFF0) {  // the second test only guards odd debug values
    apu.dmc_timer = apu.dmc_rate;
    if (!apu.dmc_out_silent) {
      if (apu.dmc_shifter & 1) {
        if (apu.dmc_level < 126) apu.dmc_level += 2;
      } else if (apu.dmc_level > 1) {
        apu.dmc_level -= 2;
      }
    }
    apu.dmc_shifter >>= 1;
    if (--apu.dmc_bits == 0) {
      apu.dmc_bits = 8;
      apu.dmc_out_silent = !apu.dmc_have_buffer;
      if (apu.dmc_have_buffer) {
        apu.dmc_shifter = apu.dmc_buffer;
        apu.dmc_have_buffer = 0;
      }
      if (apu.dmc_bytes || apu.implicit_abort_armed) {
        if (!apu.dmc_dma && apu.dmc_dma_cooldown != 2) apu.dmc_dma = apu.dmc_dma_halt = 1;
        if (apu.implicit_abort_armed) {
          apu.implicit_abort = 1;
          apu.implicit_abort_armed = 0;
        }
        apu.dmc_silent = 0;
      } else {
        apu.dmc_silent = 1;
      }
    }
  }
  if (apu.dmc_dma_cooldown) apu.dmc_dma_cooldown = apu.dmc_dma_cooldown > 2 ? apu.dmc_dma_cooldown - 2 : 0;
}

// ---- quiet expiries
// An expiry of the timer that changes nothing outside the output unit: the level stays (the unit is
// silent, or the bit would push the level past its clamp) and the end of a byte asks for no fetch.
// The quiet step runs through them where the bus's lazy stretches count the cycles (see
// apu_quiet_run): the mix, the IRQ line and the DMA unit see nothing of them. Only the periods of the
// rate table (even) are run through; a stretch starts with the timer in 1..$FFF0.

namespace {

struct DmcUnit {
  uint8_t level, shifter, bits, out_silent, have_buffer, buffer, silent;
};

DmcUnit unit_now() {
  return {apu.dmc_level, apu.dmc_shifter, apu.dmc_bits, apu.dmc_out_silent, apu.dmc_have_buffer, apu.dmc_buffer,
          apu.dmc_silent};
}

// The end of a byte asks for the next one (or an abort's fetch).
bool asks() { return apu.dmc_bytes || apu.implicit_abort_armed; }

// Every expiry from here on is quiet: nothing to play, nothing buffered, nothing to fetch.
bool idle(const DmcUnit &u) { return u.out_silent && !u.have_buffer && !asks(); }

// One expiry of apu_dmc_get_cycle on u when it is quiet; false (u as it was) when it is not.
bool quiet_expiry(DmcUnit &u) {
  if (!u.out_silent && ((u.shifter & 1) ? u.level < 126 : u.level > 1)) return false;
  if (u.bits == 1 && asks()) return false;
  u.shifter >>= 1;
  if (--u.bits == 0) {
    u.bits = 8;
    u.out_silent = !u.have_buffer;
    if (u.have_buffer) {
      u.shifter = u.buffer;
      u.have_buffer = 0;
    }
    u.silent = 1;
  }
  return true;
}

bool rate_runs_through() { return apu.dmc_rate >= 2 && apu.dmc_rate <= 0xFFF0 && !(apu.dmc_rate & 1); }

}  // namespace

uint32_t apu_dmc_quiet_gets() {
  const uint32_t first = (apu.dmc_timer + 1u) / 2;  // the get on which the timer next expires
  if (!rate_runs_through()) return first;
  DmcUnit u = unit_now();
  uint32_t k = first;
  for (int i = 0; i < 32; i++, k += apu.dmc_rate / 2u) {
    if (idle(u)) return ~0u;
    if (!quiet_expiry(u)) return k;
  }
  return k;
}

bool apu_dmc_expiry_quiet() {
  DmcUnit u = unit_now();
  return rate_runs_through() && quiet_expiry(u);
}

bool apu_dmc_expiry_moves_level() { return rate_runs_through() && !(apu.dmc_bits == 1 && asks()); }

void apu_dmc_quiet_run(uint32_t gets) {
  const uint16_t t = apu.dmc_timer;
  const uint32_t first = (t + 1u) / 2;
  if (gets < first) {
    apu.dmc_timer = (uint16_t)(t - 2 * gets);
    return;
  }
  const uint32_t period = apu.dmc_rate / 2u, past = gets - first;
  uint32_t e = 1 + past / period;  // expiries
  apu.dmc_timer = (uint16_t)(apu.dmc_rate - 2 * (past % period));
  DmcUnit u = unit_now();
  for (; e && !idle(u); e--) quiet_expiry(u);
  if (e) {
    // Idle: the shifter empties, the bit count goes round, a byte's end marks the unit silent.
    u.shifter = e >= 8 ? 0 : (uint8_t)(u.shifter >> e);
    if (e >= u.bits) u.silent = 1;
    u.bits = (uint8_t)(1 + (u.bits - 1 + 8 - e % 8) % 8);
  }
  apu.dmc_shifter = u.shifter;
  apu.dmc_bits = u.bits;
  apu.dmc_out_silent = u.out_silent;
  apu.dmc_have_buffer = u.have_buffer;
  apu.dmc_silent = u.silent;
}

void apu_dmc_start_cycle() {
  if (apu.dmc_start_delay && --apu.dmc_start_delay == 0) {
    if (!apu.dmc_dma) apu.dmc_dma = apu.dmc_dma_halt = 1;
    apu.dmc_silent = 0;
  }
}

void apu_dmc_enable_cycle() {
  if (apu.dmc_enable_delay && --apu.dmc_enable_delay == 0) {
    apu.dmc_playing = apu.dmc_enable;
    if (!apu.dmc_playing) apu.dmc_bytes = 0;
  }
}
