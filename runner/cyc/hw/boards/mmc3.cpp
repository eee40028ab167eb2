// The MMC3 family: bank-select/bank-data boards and the A12-clocked scanline counter, with the
// Taito TC0190/TC0690, Tengen RAMBO-1/800037 and Namco 109/118 relatives. State lives in hw_cart.
// The A12 watch and the board clock run per dot / cycle: a few comparisons, no allocation.
#include <cstdio>
#include <cstdlib>

#include "hw/boards/mmc.h"
#include "hw/hw.h"

static uint32_t mmc3_mask(uint32_t units) { return units ? units - 1 : 0; }

// 8 KB PRG bank b into CPU quarter q (0 = $8000 ... 3 = $E000).
static void mmc3_prg8(int q, uint32_t b) {
  hw_cart.prg_off[q * 2] = mmc_prg_unit_offset(b * 2);
  hw_cart.prg_off[q * 2 + 1] = mmc_prg_unit_offset(b * 2 + 1);
}

static void mmc3_prg32_first() {
  for (int q = 0; q < 4; q++) mmc3_prg8(q, (uint32_t)q);
}

static uint32_t mmc3_last8() { return hw_cart.prg_banks >= 2 ? hw_cart.prg_banks / 2 - 1 : 0; }

// 1 KB CHR bank b into pattern slot s (ROM or RAM as the image has it).
static void mmc3_chr1(int s, uint32_t b) {
  hw_cart.chr_off[s] = (b & mmc3_mask(hw_cart.chr_banks)) * 1024u;
  hw_cart.chr_writable[s] = hw_cart.chr_is_ram;
}

// TQROM: bit 6 of a bank value selects the 8 KB CHR RAM beside the ROM.
static void mmc3_tqrom_slot(int s, uint32_t rom_bank, uint32_t ram_kb) {
  HwCart &c = hw_cart;
  if (c.chr_ram_size) {
    c.chr_off[s] = c.chr_ram_base + (ram_kb * 1024u) % c.chr_ram_size;
    c.chr_writable[s] = 1;
  } else {
    mmc3_chr1(s, rom_bank);  // no RAM on this image: the ROM answers instead
  }
}

static void mmc3_chr2_value(int s, uint8_t r) {
  if (hw_cart.mapper == 119 && (r & 0x40)) {
    mmc3_tqrom_slot(s, r & 0x3E, r & 6);
    mmc3_tqrom_slot(s + 1, (r & 0x3F) | 1, (r & 6) + 1);
  } else if (hw_cart.mapper == 119) {
    mmc3_chr1(s, r & 0x3E);
    mmc3_chr1(s + 1, (r & 0x3F) | 1);
    hw_cart.chr_writable[s] = hw_cart.chr_writable[s + 1] = 0;
  } else {
    mmc3_chr1(s, r & 0xFEu);
    mmc3_chr1(s + 1, r | 1u);
  }
}

static void mmc3_chr1_value(int s, uint8_t r) {
  if (hw_cart.mapper == 119 && (r & 0x40)) {
    mmc3_tqrom_slot(s, r & 0x3F, r & 7);
  } else if (hw_cart.mapper == 119) {
    mmc3_chr1(s, r & 0x3F);
    hw_cart.chr_writable[s] = 0;
  } else {
    // Namco 88/154 put the 1 KB banks in the upper 64 KB: CHR A16 follows PPU A12.
    uint32_t up = (hw_cart.mapper == 88 || hw_cart.mapper == 154) ? 64 : 0;
    mmc3_chr1(s, r + up);
  }
}

static void mmc3_apply() {
  HwCart &c = hw_cart;
  uint32_t last = mmc3_last8();
  uint8_t bs = c.bank_select;
  mmc3_prg8(1, c.reg[7]);
  mmc3_prg8(3, last);
  if (!(bs & 0x40)) {
    mmc3_prg8(0, c.reg[6]);
    mmc3_prg8(2, last - (last ? 1 : 0));
  } else {
    mmc3_prg8(0, last - (last ? 1 : 0));
    mmc3_prg8(2, c.reg[6]);
  }
  if (c.mapper == 206 && c.submapper == 1) mmc3_prg32_first();
  int i = (bs & 0x80) ? 4 : 0;
  mmc3_chr2_value(i + 0, c.reg[0]);
  mmc3_chr2_value(i + 2, c.reg[1]);
  for (int k = 0; k < 4; k++) mmc3_chr1_value((i ^ 4) + k, c.reg[2 + k]);
}

static void taito_apply() {
  HwCart &c = hw_cart;
  uint32_t last = mmc3_last8();
  mmc3_prg8(0, c.reg[0] & 0x3Fu);
  mmc3_prg8(1, c.reg[1] & 0x3Fu);
  mmc3_prg8(2, last - (last ? 1 : 0));
  mmc3_prg8(3, last);
  mmc3_chr1(0, c.reg[2] * 2u);
  mmc3_chr1(1, c.reg[2] * 2u + 1);
  mmc3_chr1(2, c.reg[3] * 2u);
  mmc3_chr1(3, c.reg[3] * 2u + 1);
  for (int k = 0; k < 4; k++) mmc3_chr1(4 + k, c.reg[4 + k]);
  c.mirroring = (c.mirror_reg & 0x40) ? 0 : 1;
}

static void rambo_chr(int s, uint8_t v) {
  hw_cart.rambo.rambo_nt[s] = (v >> 7) & 1;
  mmc3_chr1(s, v);
}

static void rambo_apply() {
  HwCart &c = hw_cart;
  const uint8_t *r = c.rambo.rambo_reg;
  uint32_t last = mmc3_last8();
  uint8_t bs = c.bank_select;
  mmc3_prg8(1, r[7]);
  mmc3_prg8(3, last);
  if (!(bs & 0x40)) {
    mmc3_prg8(0, r[6]);
    mmc3_prg8(2, r[15]);
  } else {
    mmc3_prg8(0, r[15]);
    mmc3_prg8(2, r[6]);
  }
  int i = (bs & 0x80) ? 4 : 0;
  if (bs & 0x20) {
    rambo_chr(i + 0, r[0]);
    rambo_chr(i + 1, r[8]);
    rambo_chr(i + 2, r[1]);
    rambo_chr(i + 3, r[9]);
  } else {
    rambo_chr(i + 0, r[0] & 0xFE);
    rambo_chr(i + 1, r[0] | 1);
    rambo_chr(i + 2, r[1] & 0xFE);
    rambo_chr(i + 3, r[1] | 1);
  }
  for (int k = 0; k < 4; k++) rambo_chr((i ^ 4) + k, r[2 + k]);
  if (c.mapper == 64) c.mirroring = (c.mirror_reg & 1) ? 0 : 1;
}

static void namco109_apply() {
  HwCart &c = hw_cart;
  mmc3_prg8(0, c.reg[6] & 15u);
  mmc3_prg8(1, c.reg[7] & 15u);
  for (int k = 0; k < 4; k++) {
    mmc3_chr1(k * 2, c.reg[2 + k] * 2u);
    mmc3_chr1(k * 2 + 1, c.reg[2 + k] * 2u + 1);
  }
}

void mmc3_power_on() {
  HwCart &c = hw_cart;
  c.ppu_watch_edges = c.mapper == 4 || c.mapper == 118 || c.mapper == 119 || c.mapper == 48;
  c.bank_select = 0;
  for (int k = 0; k < 8; k++) c.reg[k] = 0;
  c.irq_latch = c.irq_counter = c.irq_reload = c.irq_enable = c.irq_out = 0;
  c.a12 = 0;
  c.a12_low_since = 0;
  c.latch = 0;
  switch (c.mapper) {
    case 4: case 118: case 119:
      c.reg[7] = 1;
      c.wram_readable = c.wram_writable = 1;
      mmc3_apply();
      c.mirroring = 1;
      break;
    case 33: case 48:
      // Fixed last banks must be in place before the CPU fetches its reset vector.
      taito_apply();
      break;
    case 64: case 158:
      for (int k = 0; k < 16; k++) c.rambo.rambo_reg[k] = 0;
      for (int k = 0; k < 8; k++) c.rambo.rambo_nt[k] = 0;
      c.rambo.rambo_cycle_mode = c.rambo.rambo_prescaler = c.rambo.rambo_irq_delay = 0;
      rambo_apply();
      break;
    case 76:
      mmc3_prg8(0, 0);
      mmc3_prg8(1, 1);
      mmc3_prg8(2, mmc3_last8() - (mmc3_last8() ? 1 : 0));
      mmc3_prg8(3, mmc3_last8());
      c.reg[7] = 1;
      for (int k = 0; k < 8; k++) mmc3_chr1(k, (uint32_t)(k & 1));
      break;
    case 88: case 95: case 154: case 206:
      c.reg[7] = 1;
      mmc3_apply();
      if (c.mapper == 154) c.mirroring = 2;
      break;
    default:
      break;
  }
}

static void mmc3_family_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  switch (address & 0xE001) {
    case 0x8000: c.bank_select = value; mmc3_apply(); break;
    case 0x8001: c.reg[c.bank_select & 7] = value; mmc3_apply(); break;
    case 0xA000:
      c.mirror_reg = value;
      if (c.mapper != 118) c.mirroring = (value & 1) ? 0 : 1;
      break;
    case 0xA001:
      c.ram_protect = value;
      c.wram_readable = (value >> 7) & 1;
      c.wram_writable = (value & 0xC0) == 0x80;
      break;
    case 0xC000: c.irq_latch = value; break;
    case 0xC001: c.irq_counter = 0; c.irq_reload = 1; break;
    case 0xE000: c.irq_enable = 0; c.irq_out = 0; c.latch = 0; break;  // also drops a held-back IRQ
    default: c.irq_enable = 1; break;  // $E001
  }
}

static void taito_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  if (c.mapper == 33) {
    uint16_t a = address & 0xA003;
    if (a == 0x8000) c.mirror_reg = value;
    c.reg[((a >> 13) & 1) * 4 + (a & 3)] = value;
    taito_apply();
    return;
  }
  uint16_t a = address & 0xE003;
  switch (a) {
    case 0x8000: case 0x8001: case 0x8002: case 0x8003:
    case 0xA000: case 0xA001: case 0xA002: case 0xA003:
      c.reg[((a >> 13) & 1) * 4 + (a & 3)] = value;
      taito_apply();
      break;
    case 0xC000: c.irq_latch = value ^ 0xFF; break;
    case 0xC001: c.irq_counter = 0; c.irq_reload = 1; break;
    case 0xC002: c.irq_enable = 1; break;
    case 0xC003: c.irq_enable = 0; c.irq_out = 0; c.latch = 0; break;
    case 0xE000: c.mirror_reg = value; taito_apply(); break;
    default: break;
  }
}

static void rambo_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  switch (address & 0xE001) {
    case 0x8000: c.bank_select = value; rambo_apply(); break;
    case 0x8001: c.rambo.rambo_reg[c.bank_select & 15] = value; rambo_apply(); break;
    case 0xA000: c.mirror_reg = value; rambo_apply(); break;
    case 0xA001: break;
    case 0xC000: c.irq_latch = value; break;
    case 0xC001:
      c.irq_reload = 1;
      c.rambo.rambo_prescaler = 0;
      c.rambo.rambo_cycle_mode = value & 1;
      break;
    case 0xE000: c.irq_enable = 0; c.irq_out = 0; c.rambo.rambo_irq_delay = 0; break;
    default: c.irq_enable = 1; break;  // $E001
  }
}

static void namco_write(uint16_t address, uint8_t value) {
  HwCart &c = hw_cart;
  if (c.mapper == 154) c.mirroring = (value & 0x40) ? 3 : 2;
  if (address >= 0xA000) return;
  if (!(address & 1)) {
    c.bank_select = value & 7;
  } else if (c.mapper == 76) {
    c.reg[c.bank_select] = value & 0x3F;
  } else {
    c.reg[c.bank_select] = value & (c.bank_select < 6 ? 0x3F : 0x0F);
  }
  if (c.mapper == 76) namco109_apply();
  else mmc3_apply();
}

void mmc3_cpu_write(uint16_t address, uint8_t value) {
  if (address < 0x8000) return;
  switch (hw_cart.mapper) {
    case 4: case 118: case 119: mmc3_family_write(address, value); break;
    case 33: case 48: taito_write(address, value); break;
    case 64: case 158: rambo_write(address, value); break;
    case 76: case 88: case 95: case 154: case 206: namco_write(address, value); break;
    default: break;
  }
}

static int mmc3_trace_on = -1;

// The CPU takes its IRQ input where the clock samples NMI (tick 4, PAL 6: M2's rise); the clock
// samples the IRQ line later (tick 7, PAL 9), which is the same for every source that changes at
// tick 0. An IRQ that an A12 rise raises between those two ticks would reach this cycle's sample one
// CPU cycle before the CPU can see it (at three of the four CPU/PPU alignments), so it waits for the
// next board clock. A rise from tick 7 on misses this cycle's sample either way.
static inline bool mmc3_rise_after_m2_rise(uint8_t t) {
  return hw_region_timing.pal ? (t >= 6 && t < 9) : (t >= 4 && t < 7);
}

// One clocking of the MMC3-style scanline counter (mappers 4, 48, 118, 119), by an A12 rise at tick.
static void mmc3_counter_clock(uint8_t tick) {
  HwCart &c = hw_cart;
  if (c.irq_counter && !c.irq_reload) c.irq_counter--;
  else c.irq_counter = c.irq_latch;
  c.irq_reload = 0;
  if (c.irq_counter == 0 && c.irq_enable) {
    if (c.mapper == 48) {
      if (!c.latch && !c.irq_out) c.latch = 22;  // TC0690 raises its IRQ later
    } else if (mmc3_rise_after_m2_rise(tick)) {
      c.latch = 1;  // held back to the next board clock
    } else {
      c.irq_out = 1;
    }
  }
  if (mmc3_trace_on < 0) mmc3_trace_on = getenv("CYC_MMC3_TRACE") != nullptr;
  if (mmc3_trace_on)
    fprintf(stderr, "MMC3 clk tc=%u sl=%u dot=%u ctr=%02X out=%u vbus=%04X\n", (unsigned)cyc_trace_cycle,
            (unsigned)ppu.scanline, (unsigned)ppu.dot, (unsigned)c.irq_counter, (unsigned)c.irq_out,
            (unsigned)ppu.vbus);
}

// One clocking of the RAMBO-1 counter (both modes).
static void rambo_counter_clock() {
  HwCart &c = hw_cart;
  if (c.irq_reload) {
    c.irq_counter = c.irq_latch ? (uint8_t)(c.irq_latch | 1) : 0;
    c.irq_reload = 0;
  } else {
    c.irq_counter = c.irq_counter ? (uint8_t)(c.irq_counter - 1) : c.irq_latch;
  }
}

// Runs with the time of the dot that put the address on the bus, which inside the clock's catch-up
// is not the clock's own.
void mmc3_ppu_addr_watched(uint16_t address) {
  HwCart &c = hw_cart;
  uint8_t tick;
  if (!(address & 0x1000)) {
    if (c.a12) {
      c.a12 = 0;
      c.a12_low_since = hw_clock_dot_time(&tick);
    }
    return;
  }
  if (c.a12) return;
  c.a12 = 1;
  // Short low pulses (sprite/background fetch interleave) are filtered: three CPU cycles low.
  if (hw_clock_dot_time(&tick) - c.a12_low_since <= 2) return;
  if (c.mapper == 64 || c.mapper == 158) {
    if (c.rambo.rambo_cycle_mode) return;
    rambo_counter_clock();
    if (!c.irq_counter && !c.irq_out && c.irq_enable && !c.rambo.rambo_irq_delay) c.rambo.rambo_irq_delay = 2;
    return;
  }
  mmc3_counter_clock(tick);
}

void mmc3_cpu_clock() {
  HwCart &c = hw_cart;
  if (c.mapper == 48 || c.mapper == 4 || c.mapper == 118 || c.mapper == 119) {
    if (c.latch && --c.latch == 0) c.irq_out = 1;
    return;
  }
  if (c.mapper != 64 && c.mapper != 158) return;
  if (c.rambo.rambo_irq_delay && --c.rambo.rambo_irq_delay == 0) c.irq_out = 1;
  if (!c.rambo.rambo_cycle_mode) return;
  c.rambo.rambo_prescaler = (c.rambo.rambo_prescaler + 1) & 3;
  if (c.rambo.rambo_prescaler) return;
  rambo_counter_clock();
  if (!c.irq_counter && !c.irq_out && c.irq_enable && !c.rambo.rambo_irq_delay) c.rambo.rambo_irq_delay = 1;
}

uint32_t mmc3_nt_a10(uint16_t address) {
  const HwCart &c = hw_cart;
  unsigned n = (address >> 10) & 3;
  uint8_t r;
  switch (c.mapper) {
    case 118: r = (c.bank_select & 0x80) ? c.reg[2 + n] : c.reg[n >> 1]; break;
    case 95: r = c.reg[n >> 1]; return ((r & 0x20) ? 0x400u : 0u) | ((uint32_t)(r >> 6) << 16);
    case 158: return c.rambo.rambo_nt[n] ? 0x400u | (2u << 16) : 0u;
    default: return address & 0x400;
  }
  return ((r & 0x80) ? 0x400u : 0u) | ((uint32_t)(r >> 6) << 16);
}

// ---- Image rule and state

bool tqrom_image(const NesCartImage &d) {
  constexpr uint64_t KB = 1024;
  return board_ops::image_no_extras(d) && d.chr_size >= 1 && d.chr_size <= 64 * KB && d.chr_ram == 8 * KB &&
         d.chr_nvram == 0;
}

uint64_t rambo_hash(uint64_t h) { return board_ops::fold_bytes(h, &hw_cart.rambo, sizeof hw_cart.rambo); }
