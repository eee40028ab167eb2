// VRC1, VRC2/VRC4 with every submapper's address wiring, VRC3, and the IRQ counter with the
// CPU-cycle prescaler that VRC4, VRC6 and VRC7 share; VRC6 and VRC7 live in their own files.
// Register writes rewrite slots; the board clock runs per CPU cycle and never allocates.
#include "hw/boards/vrc.h"

#include "hw/boards/boards.h"
#include "hw/boards/mmc.h"
#include "hw/hw.h"

// ---- Shared helpers

// 8 KB PRG bank into CPU quarter q (0 = $8000 ... 3 = $E000).
void vrc_prg8(int q, uint32_t bank) {
  hw_cart.prg_off[q * 2] = mmc_prg_unit_offset(bank * 2);
  hw_cart.prg_off[q * 2 + 1] = mmc_prg_unit_offset(bank * 2 + 1);
}

void vrc_prg16(int half, uint32_t bank) {
  for (uint32_t k = 0; k < 4; k++) hw_cart.prg_off[half * 4 + k] = mmc_prg_unit_offset(bank * 4 + k);
}

uint32_t vrc_last8() { return hw_cart.prg_banks >= 2 ? hw_cart.prg_banks / 2 - 1 : 0; }

// The VRC register mirroring code {0: vertical, 1: horizontal, 2: one-screen lower, 3: upper}.
uint8_t vrc_mirroring(uint8_t code) {
  static const uint8_t table[4] = {1, 0, 2, 3};
  return table[code & 3];
}

// ---- IRQ counter

// The control write; VRC3 reloads its 16-bit counter and has no prescaler.
void vrc_irq_control(uint8_t value) {
  HwCart &c = hw_cart;
  const bool vrc3 = c.mapper == 73;
  c.irq_out = 0;
  if (!vrc3) c.irq_prescaler = 341;
  c.irq_mode = value & 7;
  c.irq_enable = (value >> 1) & 1;
  if (value & 2) {
    if (vrc3) c.irq_counter16 = c.irq_latch16;
    else c.irq_counter = c.irq_latch;
    c.write_stamp = hw.cycles + 1;
  }
}

void vrc_irq_acknowledge() {
  hw_cart.irq_out = 0;
  hw_cart.irq_enable = hw_cart.irq_mode & 1;
}

static void vrc_irq_count() {
  HwCart &c = hw_cart;
  if (c.irq_counter == 0xFF) {
    c.irq_counter = c.irq_latch;
    c.irq_out = 1;
  } else {
    c.irq_counter++;
  }
}

void vrc_irq_clock() {
  HwCart &c = hw_cart;
  if (!c.has_irq || !c.irq_enable || hw.cycles == c.write_stamp) return;
  if (!(c.irq_mode & 4)) {
    // Scanline mode: 341 / 3 CPU cycles per count, the length of a scanline.
    const uint16_t p = (uint16_t)c.irq_prescaler;
    if (p >= 4 && p <= 32770) {
      c.irq_prescaler = (int16_t)(c.irq_prescaler - 3);
      return;
    }
    c.irq_prescaler = (int16_t)(c.irq_prescaler + 338);
  }
  vrc_irq_count();
}

// ---- VRC2 / VRC4 (21, 22, 23, 25)

static bool vrc2_board() {
  const HwCart &c = hw_cart;
  return c.mapper == 22 || ((c.mapper == 23 || c.mapper == 25) && c.submapper == 3);
}

// The register index (0-3) from the two address lines each board wires to the chip.
static uint8_t vrc24_index(uint16_t a) {
  auto bit = [a](int line) { return (uint8_t)((a >> line) & 1); };
  uint8_t p1 = 0, p2 = 0;
  switch (hw_cart.mapper) {
    case 21: p1 = bit(1) | bit(2) << 1; p2 = bit(6) | bit(7) << 1; break;
    case 22: return bit(1) | bit(0) << 1;
    case 23: p1 = bit(0) | bit(1) << 1; p2 = bit(2) | bit(3) << 1; break;
    default: p1 = bit(1) | bit(0) << 1; p2 = bit(3) | bit(2) << 1; break;  // 25
  }
  switch (hw_cart.submapper) {
    case 1: case 3: return p1;
    case 2: return p2;
    default: return p1 | p2;
  }
}

static void vrc24_apply() {
  HwCart &c = hw_cart;
  const bool vrc2 = vrc2_board();
  const uint32_t last = vrc_last8();
  vrc_prg8(1, c.reg[1]);
  vrc_prg8(3, last);
  if (vrc2 || !(c.ctrl & 2)) {
    vrc_prg8(0, c.reg[0]);
    vrc_prg8(2, last - 1);
  } else {
    vrc_prg8(0, last - 1);
    vrc_prg8(2, c.reg[0]);
  }
  const int shift = c.mapper == 22 ? 1 : 0;  // VRC2a leaves CHR A10 of the chip unconnected
  for (int i = 0; i < 8; i++) hw_cart_map_chr1((uint32_t)i, c.vrc_chr[i] >> shift);
  if (vrc2) {
    c.mirroring = (c.mirror_reg & 1) ? 0 : 1;
    c.wram_readable = c.wram_writable = 1;
  } else {
    c.mirroring = vrc_mirroring(c.mirror_reg);
    c.wram_readable = c.wram_writable = c.ctrl & 1;
  }
}

static bool vrc24_write(uint16_t a, uint8_t v) {
  HwCart &c = hw_cart;
  const bool vrc2 = vrc2_board();
  if (a < 0x8000) {
    if (a < 0x6000) return false;
    if (vrc2 && !c.wram_present) {
      if (a < 0x7000) c.latch = v & 1;  // the microwire data line of the few boards that have one
      return true;
    }
    if (!vrc2 && c.wram_size == 2048 && a >= 0x7000) return true;
    return false;
  }
  const uint8_t e = vrc24_index(a);
  switch (a & 0xF000) {
    case 0x8000: c.reg[0] = v & 31; break;
    case 0xA000: c.reg[1] = v & 31; break;
    case 0x9000:
      if (vrc2 || e == 0) c.mirror_reg = v;
      else if (e == 2) c.ctrl = v & 3;
      else return true;
      break;
    case 0xF000:
      if (vrc2) return true;
      switch (e) {
        case 0: c.irq_latch = (uint8_t)((c.irq_latch & 0xF0) | (v & 15)); break;
        case 1: c.irq_latch = (uint8_t)((c.irq_latch & 0x0F) | (v << 4)); break;
        case 2: vrc_irq_control(v); break;
        default: vrc_irq_acknowledge(); break;
      }
      return true;
    default: {  // $B000-$EFFF: CHR registers, two per 4 KB, written a nibble at a time
      const int r = (((a >> 12) - 11) * 2 + e / 2) & 7;
      if (e & 1)
        c.vrc_chr[r] = (uint16_t)((c.vrc_chr[r] & 0x0F) | ((v & (vrc2 ? 15 : 31)) << 4));
      else
        c.vrc_chr[r] = (uint16_t)((c.vrc_chr[r] & ~0x0Fu) | (v & 15));
      break;
    }
  }
  vrc24_apply();
  return true;
}

static bool vrc24_read(uint16_t a, uint8_t *value, bool *driven) {
  const HwCart &c = hw_cart;
  if (a < 0x6000 || a > 0x7FFF) return false;
  if (vrc2_board() && !c.wram_present) {
    *driven = a < 0x7000;
    if (*driven) *value = (uint8_t)((*value & 0xFE) | c.latch);
    return true;
  }
  if (!vrc2_board() && c.wram_size == 2048 && a >= 0x7000) {
    *driven = false;
    return true;
  }
  return false;
}

// ---- VRC1 (75)

static void vrc1_apply_chr() {
  const HwCart &c = hw_cart;
  hw_cart_map_chr4(0, c.chr0 + 16u * ((c.ctrl >> 1) & 1));
  hw_cart_map_chr4(1, c.chr1 + 16u * ((c.ctrl >> 2) & 1));
}

static bool vrc1_write(uint16_t a, uint8_t v) {
  HwCart &c = hw_cart;
  if (a < 0x8000) return false;
  switch (a & 0xF000) {
    case 0x8000: vrc_prg8(0, v & 15); break;
    case 0xA000: vrc_prg8(1, v & 15); break;
    case 0xC000: vrc_prg8(2, v & 15); break;
    case 0x9000:
      c.ctrl = v;
      c.mirroring = (v & 1) ? 0 : 1;
      break;
    case 0xE000: c.chr0 = v & 15; break;
    case 0xF000: c.chr1 = v & 15; break;
    default: break;
  }
  vrc1_apply_chr();
  return true;
}

// ---- VRC3 (73)

static bool vrc3_write(uint16_t a, uint8_t v) {
  HwCart &c = hw_cart;
  if (a < 0x8000) return false;
  if (a < 0xC000) {
    const int shift = ((a >> 12) & 3) * 4;
    c.irq_latch16 = (uint16_t)((c.irq_latch16 & ~(0xFu << shift)) | ((v & 15u) << shift));
    return true;
  }
  switch (a & 0xF000) {
    case 0xC000: vrc_irq_control(v); break;
    case 0xD000: vrc_irq_acknowledge(); break;
    case 0xF000:
      c.prg = v & 7;
      vrc_prg16(0, c.prg);
      break;
    default: break;
  }
  return true;
}

static void vrc3_clock() {
  HwCart &c = hw_cart;
  if (!c.irq_enable || hw.cycles == c.write_stamp) return;
  if (!(c.irq_mode & 4)) {
    if (c.irq_counter16 == 0xFFFF) {
      c.irq_counter16 = c.irq_latch16;
      c.irq_out = 1;
    } else {
      c.irq_counter16++;
    }
  } else if ((c.irq_counter16 & 0xFF) == 0xFF) {
    c.irq_counter16 = (uint16_t)((c.irq_counter16 & 0xFF00) | (c.irq_latch16 & 0xFF));
    c.irq_out = 1;
  } else {
    c.irq_counter16++;
  }
}

// ---- Dispatch

void vrc_power_on() {
  HwCart &c = hw_cart;
  hw_cart_map_default();
  switch (c.mapper) {
    case 75: {
      const uint32_t last = vrc_last8();
      for (int q = 0; q < 3; q++) vrc_prg8(q, (uint32_t)q);
      vrc_prg8(3, last);
      c.mirroring = 1;
      vrc1_apply_chr();
      break;
    }
    case 73:
      vrc_prg16(0, 0);
      vrc_prg16(1, c.prg_banks >= 4 ? c.prg_banks / 4 - 1 : 0);
      break;
    case 24: case 26: vrc6_power_on(); break;
    case 85: vrc7_power_on(); break;
    default:  // 21, 22, 23, 25
      c.reg[1] = 1;
      c.irq_prescaler = 341;
      vrc24_apply();
      break;
  }
}

bool vrc_cpu_write(uint16_t address, uint8_t value) {
  switch (hw_cart.mapper) {
    case 75: return vrc1_write(address, value);
    case 73: return vrc3_write(address, value);
    case 24: case 26:
      if (address < 0x8000) return false;
      vrc6_cpu_write(address, value);
      return true;
    case 85:
      if (address < 0x8000) return false;
      vrc7_cpu_write(address, value);
      return true;
    default: return vrc24_write(address, value);
  }
}

bool vrc_cpu_read(uint16_t address, uint8_t *value, bool *driven) {
  switch (hw_cart.mapper) {
    case 21: case 22: case 23: case 25: return vrc24_read(address, value, driven);
    default: return false;
  }
}

int vrc_cpu_read_op(uint16_t address, uint8_t *value) {
  bool driven = false;
  if (vrc_cpu_read(address, value, &driven)) return driven ? 1 : 0;
  return -1;
}

void vrc_cpu_clock() {
  switch (hw_cart.mapper) {
    case 73: vrc3_clock(); break;
    case 24: case 26:
      vrc6_sound_clock();
      vrc_irq_clock();
      break;
    case 85:
      vrc7_sound_clock();
      vrc_irq_clock();
      break;
    default: vrc_irq_clock(); break;
  }
}
