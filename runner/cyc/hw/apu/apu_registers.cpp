// APU registers: the $4000-$4017 writes, the $4015 status read, the record's field list and its
// hash, dump and debugging accessors. Register writes come from the bus one at a time: no allocation,
// and the owed sound steps run before a write changes what they read.
#include <initializer_list>

#include "hw/apu/apu.h"
#include "hw/apu/apu_parts.h"
#include "hw/bus/bus.h"
#include "hw/cart/cart.h"
#include "hw/diag/trace.h"

#define APU_FIELD(name) {#name, (uint16_t)offsetof(ApuState, name), (uint16_t)sizeof(ApuState::name)}
const ApuField apu_fields[49] = {
    APU_FIELD(put),
    APU_FIELD(five_step),
    APU_FIELD(irq_inhibit),
    APU_FIELD(reset_delay),
    APU_FIELD(counter),
    APU_FIELD(quarter),
    APU_FIELD(half),
    APU_FIELD(frame_irq),
    APU_FIELD(frame_irq_clear),
    APU_FIELD(frame_irq_out),
    APU_FIELD(len),
    APU_FIELD(reg),
    APU_FIELD(dmc_irq_enable),
    APU_FIELD(dmc_loop),
    APU_FIELD(dmc_irq),
    APU_FIELD(dmc_rate),
    APU_FIELD(dmc_timer),
    APU_FIELD(dmc_level),
    APU_FIELD(dmc_sample_addr),
    APU_FIELD(dmc_sample_len),
    APU_FIELD(dmc_bytes),
    APU_FIELD(dmc_addr),
    APU_FIELD(dmc_buffer),
    APU_FIELD(dmc_shifter),
    APU_FIELD(dmc_have_buffer),
    APU_FIELD(dmc_out_silent),
    APU_FIELD(dmc_bits),
    APU_FIELD(dmc_silent),
    APU_FIELD(dmc_playing),
    APU_FIELD(dmc_enable),
    APU_FIELD(dmc_enable_delay),
    APU_FIELD(dmc_start_delay),
    APU_FIELD(dmc_dma_cooldown),
    APU_FIELD(implicit_abort),
    APU_FIELD(implicit_abort_armed),
    APU_FIELD(dmc_dma),
    APU_FIELD(dmc_dma_halt),
    APU_FIELD(oam_dma),
    APU_FIELD(oam_dma_first),
    APU_FIELD(oam_dma_halt),
    APU_FIELD(oam_dma_aligned),
    APU_FIELD(oam_dma_page),
    APU_FIELD(oam_dma_index),
    APU_FIELD(oam_dma_value),
    APU_FIELD(strobe),
    APU_FIELD(strobed),
    APU_FIELD(shift),
    APU_FIELD(shift_delay),
    APU_FIELD(buttons),
};
#undef APU_FIELD

// ---- constant tables

static const uint8_t LENGTH_TABLE[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                         12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
uint8_t apu_length_value(uint8_t index) { return LENGTH_TABLE[index & 31]; }
static const uint16_t NOISE_PERIOD[2][16] = {
    {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068},
    {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778}};

// ---- registers

static void length_reload(int ch, uint8_t value) {
  if (!apu.len[ch].enabled) return;
  apu.len[ch].reload_pending = 1;
  apu.len[ch].reload_value = LENGTH_TABLE[value >> 3];
}

// $4000-$4007: duty and volume, sweep, period low, period high with the length and a restart.
static void pulse_write(uint16_t address, uint8_t value) {
  const int ch = (address >> 2) & 1;
  ApuPulse &p = apu.pulse[ch];
  switch (address & 3) {
    case 1:
      p.sweep_reload = 1;
      break;
    case 2:
      p.period = (uint16_t)((p.period & 0x700) | value);
      break;
    case 3:
      p.period = (uint16_t)((p.period & 0xFF) | ((value & 7) << 8));
      p.duty_step = 0;
      p.env_start = 1;
      length_reload(ch, value);
      break;
    default:
      break;
  }
}

// $4008-$400F: the triangle's period and length (its linear counter register is read as it
// stands), the noise's period and length with an envelope restart.
static void triangle_noise_write(uint16_t address, uint8_t value, int pal) {
  switch (address) {
    case 0x400A:
      apu.tri_period = (uint16_t)((apu.tri_period & 0x700) | value);
      break;
    case 0x400B:
      apu.tri_period = (uint16_t)((apu.tri_period & 0xFF) | ((value & 7) << 8));
      apu.tri_linear_reload = 1;
      length_reload(2, value);
      break;
    case 0x400E:
      apu.noise_period = NOISE_PERIOD[pal][value & 15];
      break;
    case 0x400F:
      apu.noise_env_start = 1;
      length_reload(3, value);
      break;
    default:
      break;
  }
}

// $4010-$4013: the DMC's flags and rate, direct level, sample address and length.
static void dmc_write(uint16_t address, uint8_t value, int pal) {
  switch (address) {
    case 0x4010:
      apu.dmc_irq_enable = (value >> 7) & 1;
      apu.dmc_loop = (value >> 6) & 1;
      apu.dmc_rate = DMC_RATE[pal][value & 15];
      if (!(value & 0x80)) apu.dmc_irq = 0;
      break;
    case 0x4011:
      apu.dmc_level = value & 0x7F;
      break;
    case 0x4012:
      apu.dmc_sample_addr = (uint16_t)(0xC000 | (value << 6));
      break;
    default:  // $4013
      apu.dmc_sample_len = (uint16_t)(value * 16 + 1);
      break;
  }
}

// $4015: the channels' enables (a disabled length counter clears), the DMC's delayed enable or stop
// by the timer's phase, a sample start, and the implicit abort armed at its one timer phase.
static void status_write(uint8_t value) {
  const bool enable = (value & 0x10) != 0;
  apu.dmc_enable = enable;
  for (int ch = 0; ch < 4; ch++) {
    apu.len[ch].enabled = (value >> ch) & 1;
    if (!apu.len[ch].enabled) apu.len[ch].counter = 0;
  }
  apu.dmc_irq = 0;
  if (apu.put)
    apu.dmc_enable_delay = (!enable && apu.dmc_timer == apu.dmc_rate) ? 5 : 3;
  else
    apu.dmc_enable_delay = (!enable && apu.dmc_timer == 2) ? 6 : 4;
  if (enable) {
    if (apu.dmc_bytes == 0) {
      apu.dmc_bytes = apu.dmc_sample_len;
      apu.dmc_addr = apu.dmc_sample_addr;
      if (apu.dmc_silent) apu.dmc_start_delay = 2;
    }
    if ((!apu.put && apu.dmc_timer == 10) || (apu.put && apu.dmc_timer == 8)) apu.implicit_abort_armed = 1;
  }
}

// $4017: the frame counter's mode and IRQ inhibit, the clocks of a five-step write, the restart.
static void frame_write(uint8_t value) {
  apu.five_step = (value >> 7) & 1;
  apu.irq_inhibit = (value >> 6) & 1;
  if (value & 0x80) apu.quarter = apu.half = 1;
  if (value & 0x40) apu.frame_irq = apu.frame_irq_out = 0;
  apu.reset_delay = apu.put ? 3 : 4;
}

void apu_write(uint16_t address, uint8_t value) {
  if (address == 0x4016) {
    apu_controllers_write(value);  // the ports alone
    apu_ports_wake();
    return;
  }
  apu_wake();
  apu_mix_stale();  // after the owed steps, which mixed the old values
  const int pal = hw_region_timing.pal ? 1 : 0;
  if (address >= 0x4000 && address <= 0x400F) apu.reg[address & 15] = value;
  if (address >= 0x4000 && address <= 0x4007) {
    pulse_write(address, value);
  } else if (address >= 0x4008 && address <= 0x400F) {
    triangle_noise_write(address, value, pal);
  } else if (address >= 0x4010 && address <= 0x4013) {
    dmc_write(address, value, pal);
  } else if (address == 0x4014) {
    apu.oam_dma_page = value;
    apu.oam_dma_index = 0;
    apu.oam_dma = apu.oam_dma_first = 1;
  } else if (address == 0x4015) {
    status_write(value);
  } else if (address == 0x4017) {
    frame_write(value);
  }
}

uint8_t apu_status_peek(uint8_t bus) {
  uint8_t v = (uint8_t)((apu.dmc_irq << 7) | (apu.frame_irq << 6) | (bus & 0x20));
  if (apu.dmc_bytes && apu.dmc_enable) v |= 0x10;
  for (int ch = 0; ch < 4; ch++)
    if (apu.len[ch].counter) v |= (uint8_t)(1u << ch);
  return v;
}

uint8_t apu_read_status() {
  const uint8_t v = apu_status_peek(hw.internal_bus);
  hw.internal_bus = v;
  apu.frame_irq_clear = 1;
  apu_wake();
  return v;
}

// ---- state, hashes, dumps, debugging

void *apu_state_ptr(size_t *size) {
  apu_wake();  // the caller may write the record
  apu_mix_stale();
  if (size) *size = sizeof(ApuState);
  return &apu;
}

uint64_t apu_state_hash(uint64_t h) {
  const uint8_t *base = reinterpret_cast<const uint8_t *>(&apu);
  uint64_t b = 0;
  for (const ApuField &f : apu_fields)
    for (uint16_t i = 0; i < f.size; i++) b = b * 131 + base[f.offset + i];
  return cyc_trace_mix(h, b);
}

void apu_state_dump(FILE *f) {
  if (!f) return;
  const uint8_t *base = reinterpret_cast<const uint8_t *>(&apu);
  for (const ApuField &fld : apu_fields) {
    fprintf(f, "apu.%s", fld.name);
    for (uint16_t i = 0; i < fld.size; i++) {
      if (i % 32 == 0) fputc(' ', f);
      fprintf(f, "%02X", base[fld.offset + i]);
    }
    fputc('\n', f);
  }
}

uint16_t apu_noise_lfsr() {
  apu_sound_sync();
  return apu.noise_shift;
}

void apu_debug_set_dmc_timer(uint16_t value) {
  apu.dmc_timer = value;
  apu_wake();
}

void apu_debug_set_noise(uint16_t shift_register, uint16_t timer) {
  apu_sound_sync();  // the owed steps come before the new values
  apu.noise_shift = shift_register;
  apu.noise_timer = timer;
  apu_wake();
  apu_mix_stale();
}

void apu_debug_dmc(ApuDebugDmc *out) {
  if (!out) return;
  hw_quiet_settle();  // a lazy stretch moves the timer and the output unit when it is accounted
  out->addr = apu.dmc_addr;
  out->bytes = apu.dmc_bytes;
  out->timer = apu.dmc_timer;
  out->buffer = apu.dmc_buffer;
  out->have_buffer = apu.dmc_have_buffer;
  out->shifter = apu.dmc_shifter;
  out->bits = apu.dmc_bits;
  out->out_silent = apu.dmc_out_silent;
  out->playing = apu.dmc_playing;
  out->enabled = apu.dmc_enable;
  out->dma_pending = apu.dmc_dma;
}
