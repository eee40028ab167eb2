// The VRC6 (mappers 24 and 26): banking, CHR-mapped nametables, and its two pulse channels and
// sawtooth, stepped every CPU cycle. The sound and nametable hooks run per cycle / per PPU access:
// table lookups and a few branches, no allocation.
#include "hw/boards/boards.h"
#include "hw/boards/vrc.h"
#include "hw/hw.h"

// The register index: mapper 26 swaps A0 and A1.
static uint8_t vrc6_index(uint16_t a) {
  if (hw_cart.mapper == 26) return (uint8_t)(((a & 1) << 1) | ((a >> 1) & 1));
  return a & 3;
}

// A 2 KB pair of 1 KB slots from one register: with the A10 rule the pair is (even, odd), without
// it the same 1 KB twice.
static void vrc6_chr_pair(int slot, uint16_t r, bool a10_rule) {
  hw_cart_map_chr1((uint32_t)slot, a10_rule ? (r & 0xFEu) : r);
  hw_cart_map_chr1((uint32_t)slot + 1, a10_rule ? (r | 1u) : r);
}

static void vrc6_apply() {
  HwCart &c = hw_cart;
  vrc_prg16(0, c.prg);
  vrc_prg8(2, c.chr0);
  vrc_prg8(3, vrc_last8());
  c.wram_readable = c.wram_writable = (c.ctrl >> 7) & 1;
  const uint8_t mode = c.ctrl & 3;
  const bool rule = (c.ctrl & 0x20) != 0;
  if (mode == 1) {
    for (int k = 0; k < 4; k++) vrc6_chr_pair(k * 2, c.vrc_chr[k], rule);
    return;
  }
  for (int k = 0; k < 4; k++) hw_cart_map_chr1((uint32_t)k, c.vrc_chr[k]);
  if (mode == 0) {
    for (int k = 4; k < 8; k++) hw_cart_map_chr1((uint32_t)k, c.vrc_chr[k]);
  } else {
    vrc6_chr_pair(4, c.vrc_chr[4], rule);
    vrc6_chr_pair(6, c.vrc_chr[5], rule);
  }
}

void vrc6_power_on() {
  HwCart &c = hw_cart;
  c.ctrl = 0x20;
  c.vrc6.vrc6_step[0] = c.vrc6.vrc6_step[1] = 15;
  c.irq_prescaler = 341;
  vrc6_apply();
}

void vrc6_cpu_write(uint16_t address, uint8_t v) {
  HwCart &c = hw_cart;
  const uint8_t e = vrc6_index(address);
  switch (address & 0xF000) {
    case 0x8000: c.prg = v & 15; vrc6_apply(); return;
    case 0xC000: c.chr0 = v & 31; vrc6_apply(); return;
    case 0xD000: c.vrc_chr[e] = v; vrc6_apply(); return;
    case 0xE000: c.vrc_chr[4 + e] = v; vrc6_apply(); return;
    case 0xF000:
      if (e == 0) c.irq_latch = v;
      else if (e == 1) vrc_irq_control(v);
      else if (e == 2) vrc_irq_acknowledge();
      return;
    default: break;  // $9000-$BFFF
  }
  if (e == 3) {
    if ((address & 0xF000) == 0x9000) c.vrc6.vrc6_control = v & 7;
    else if ((address & 0xF000) == 0xB000) {
      c.ctrl = v;
      vrc6_apply();
    }
    return;
  }
  const int ch = (address >> 12) - 9;
  c.vrc6.vrc6_reg[ch * 3 + e] = v;
  if (e == 2 && !(v & 0x80)) {
    // A disabled channel restarts: pulses at the top of their duty cycle, the saw from silence.
    if (ch < 2) {
      c.vrc6.vrc6_step[ch] = 15;
    } else {
      c.vrc6.vrc6_step[2] = 0;
      c.vrc6.vrc6_accumulator = 0;
    }
  }
}

void vrc6_sound_clock() {
  HwCart &c = hw_cart;
  const uint8_t control = c.vrc6.vrc6_control;
  if (control & 1) return;
  const int shift = (control & 4) ? 8 : (control & 2) ? 4 : 0;
  for (int ch = 0; ch < 3; ch++) {
    if (c.vrc6.vrc6_timer[ch]) {
      c.vrc6.vrc6_timer[ch]--;
      continue;
    }
    const uint8_t *r = &c.vrc6.vrc6_reg[ch * 3];
    c.vrc6.vrc6_timer[ch] = (uint16_t)((r[1] | ((r[2] & 15u) << 8)) >> shift);
    if (!(r[2] & 0x80)) continue;
    if (ch < 2) {
      c.vrc6.vrc6_step[ch] = (c.vrc6.vrc6_step[ch] - 1) & 15;
    } else if (c.vrc6.vrc6_step[2] == 13) {
      c.vrc6.vrc6_step[2] = 0;
      c.vrc6.vrc6_accumulator = 0;
    } else {
      if (c.vrc6.vrc6_step[2] & 1) c.vrc6.vrc6_accumulator = (uint8_t)(c.vrc6.vrc6_accumulator + (c.vrc6.vrc6_reg[6] & 0x3F));
      c.vrc6.vrc6_step[2]++;
    }
  }
}

double vrc6_audio_level() {
  const HwCart &c = hw_cart;
  int level = c.vrc6.vrc6_accumulator >> 3;
  for (int ch = 0; ch < 2; ch++) {
    const uint8_t r0 = c.vrc6.vrc6_reg[ch * 3];
    if (!(c.vrc6.vrc6_reg[ch * 3 + 2] & 0x80)) continue;
    if ((r0 & 0x80) || ((r0 >> 4) & 7) >= c.vrc6.vrc6_step[ch]) level += r0 & 15;
  }
  return level * -0.00992;
}

// ---- Nametables

// The register value that selects the nametable bank of quarter q (address bits 10-11).
static uint32_t vrc6_nt_bank(uint16_t address) {
  const HwCart &c = hw_cart;
  const uint32_t q = (address >> 10) & 3;
  uint32_t b;
  switch (c.ctrl & 7) {
    case 1: case 5: b = c.vrc_chr[4 + q]; break;
    case 2: case 3: case 4: b = c.vrc_chr[6 + (q & 1)]; break;
    default: b = c.vrc_chr[6 + q / 2]; break;
  }
  const uint8_t mode = c.ctrl & 3;
  if ((c.ctrl & 0x20) && (mode == 0 || mode == 3)) {
    const uint32_t cc = (uint32_t)(c.ctrl >> 2) ^ (mode == 3 ? 1u : 0u), d = cc & 3;
    if (cc & 1) {
      const uint32_t base = c.vrc_chr[6 + (q & 1)] & ~1u;
      b = d == 1 ? (base | (q >> 1)) : d == 3 ? (base | 1) : base;
    } else {
      const uint32_t base = c.vrc_chr[6 + q / 2] & ~1u;
      b = d == 0 ? (base | (q & 1)) : d == 3 ? (base | 1) : base;
    }
  }
  return b;
}

static uint32_t vrc6_nt_chr_index(uint16_t address) {
  const HwCart &c = hw_cart;
  const uint32_t mask = c.chr_banks ? c.chr_banks - 1 : 0;
  uint32_t i = (vrc6_nt_bank(address) & mask) * 1024u + (address & 0x3FFu);
  if (c.chr_size) i %= c.chr_size;
  return i;
}

int vrc6_nt_read(uint16_t address, uint8_t read, uint8_t *value) {
  const HwCart &c = hw_cart;
  if (!(c.ctrl & 0x10) || !c.chr_mem || !c.chr_size) return 0;
  if (read) *value = c.chr_mem[vrc6_nt_chr_index(address)];
  return 1;
}

int vrc6_nt_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  if (!(c.ctrl & 0x10) || !c.chr_mem || !c.chr_size) return 0;
  if (c.chr_is_ram) c.chr_mem[vrc6_nt_chr_index(address)] = value;
  return 1;
}

uint32_t vrc6_nt_a10(uint16_t address) {
  const uint32_t b = vrc6_nt_bank(address);
  return ((b & 1u) << 10) | ((b >> 6) << 16);
}

// ---- State: the counter's block, then the sound channels

uint64_t vrc6_hash(uint64_t h) {
  using board_ops::fold;
  const HwVrc6Regs &r = hw_cart.vrc6;
  h = board_ops::counter16_hash(h);
  for (int ch = 0; ch < 3; ch++) {
    for (int k = 0; k < 3; k++) h = fold(h, r.vrc6_reg[ch * 3 + k]);
    h = fold(h, r.vrc6_timer[ch]);
    h = fold(h, r.vrc6_step[ch]);
  }
  h = fold(h, r.vrc6_control);
  return fold(h, r.vrc6_accumulator);
}

void vrc6_dump(FILE *f) {
  const HwVrc6Regs &r = hw_cart.vrc6;
  std::fprintf(f, "cart.vrc6.control %u\ncart.vrc6.accumulator %u\n", r.vrc6_control, r.vrc6_accumulator);
  for (unsigned ch = 0; ch < 3; ch++)
    std::fprintf(f, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, r.vrc6_reg[ch * 3], r.vrc6_reg[ch * 3 + 1],
                 r.vrc6_reg[ch * 3 + 2], r.vrc6_timer[ch], r.vrc6_step[ch]);
  board_ops::counter16_dump(f);
}
