// The cartridge's identity and state: whether the PRG mapping is stable for the generated program,
// the record's hash and text dump (the common registers here, the board's own through its row). Called between frames and for dumps; never on the per-cycle path.
#include <cstring>

#include "hw/hw.h"

// ---- PRG identity

uint8_t hw_prg_is_stable() {
  const HwMapperRow &row = hw_board_row(hw_cart.mapper);
  if (!(row.facts & BOARD_OUTER_PRG) || hw_cart.prg_banks <= 64) return 1;
  return row.ops.prg_stable();
}

// ---- State hash and dump

static inline uint64_t fold(uint64_t h, uint64_t v) { return h * 131u + v; }

void hw_cart_sync() {
  apu_sound_sync();  // owed steps mix the board's level of their cycles
  if (hw_board.ops.sound_sync)
    hw_board.ops.sound_sync();
  else
    mmc5_sound_owed = 0;  // left from an earlier cartridge: nothing owes it
}

uint64_t hw_cart_state_hash(uint64_t seed) {
  const HwCart &c = hw_cart;
  const HwMapperRow &row = hw_board_row(c.mapper);
  uint64_t h = 0;
  for (uint32_t v : c.prg_off) h = fold(h, v);
  for (uint32_t v : c.chr_off) h = fold(h, v);
  h = fold(h, c.mirroring);
  h = fold(h, c.wram_readable);
  h = fold(h, c.wram_writable);
  h = fold(h, c.shift);
  h = fold(h, c.shift_count);
  h = fold(h, c.ctrl);
  h = fold(h, c.chr0);
  h = fold(h, c.chr1);
  h = fold(h, c.prg);
  h = fold(h, c.bank_select);
  for (uint8_t v : c.reg) h = fold(h, v);
  h = fold(h, c.mirror_reg);
  h = fold(h, c.ram_protect);
  h = fold(h, c.irq_latch);
  h = fold(h, c.irq_counter);
  h = fold(h, c.irq_reload);
  h = fold(h, c.irq_enable);
  h = fold(h, c.irq_out);
  h = fold(h, c.a12);
  h = fold(h, c.latch);
  h = row.ops.hash(h);  // the board's own registers
  return cyc_trace_mix(seed, h);
}

void hw_cart_state_dump(FILE *f) {
  const HwCart &c = hw_cart;
  hw_board_row(c.mapper).ops.dump(f);  // the board's own lines first
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.prg_off[%d] %06X\n", i, c.prg_off[i]);
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.chr_off[%d] %06X\n", i, c.chr_off[i]);
  std::fprintf(f, "cart.mirroring %02X\ncart.wram_readable %02X\ncart.wram_writable %02X\n", c.mirroring,
               c.wram_readable, c.wram_writable);
  std::fprintf(f, "cart.shift %02X\ncart.shift_count %02X\ncart.ctrl %02X\ncart.chr0 %02X\ncart.chr1 %02X\ncart.prg %02X\n",
               c.shift, c.shift_count, c.ctrl, c.chr0, c.chr1, c.prg);
  std::fprintf(f, "cart.bank_select %02X\n", c.bank_select);
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.reg[%d] %02X\n", i, c.reg[i]);
  std::fprintf(f, "cart.mirror_reg %02X\ncart.ram_protect %02X\ncart.irq_latch %02X\ncart.irq_counter %02X\n"
                  "cart.irq_reload %02X\ncart.irq_enable %02X\ncart.irq_out %02X\ncart.a12 %02X\ncart.latch %02X\n",
               c.mirror_reg, c.ram_protect, c.irq_latch, c.irq_counter, c.irq_reload, c.irq_enable, c.irq_out, c.a12,
               c.latch);
}

// The FM core snapshot (hw_cart_sound_snapshot ...) is the VRC7's, in boards/vrc7.cpp: no other board
// keeps sound state outside the record.
