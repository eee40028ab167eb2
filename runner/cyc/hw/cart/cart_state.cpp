// The cartridge's identity and state: whether the PRG mapping is stable for the generated program,
// the record's hash and text dump, block by block as the board's row lists them, and the VRC7's FM
// core snapshot. Called between frames and for dumps; never on the per-cycle path.
#include <cstring>

#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/boards/mmc.h"
#include "hw/boards/mmc5/mmc5.h"
#include "hw/boards/vrc.h"
#include "hw/fds/fds.h"
#include "hw/hw.h"

// ---- PRG identity

uint8_t hw_prg_is_stable() {
  const HwCart &c = hw_cart;
  const HwMapperRow &row = hw_board_row(c.mapper);
  if (!(row.facts & BOARD_OUTER_PRG) || c.prg_banks <= 64) return 1;
  switch (row.family) {
    case BOARD_MMC1:  // 256 KB half from the CHR registers: stable while both agree or CHR is one 8 KB bank
      if (!(c.ctrl & 0x10)) return 1;
      return ((c.chr0 ^ c.chr1) & 0x10) == 0;
    case BOARD_ASIC:  // BA-JUMP2: from bit 0 of every CHR register
      return (c.reg[0] & 1) == (c.reg[1] & 1) && (c.reg[0] & 1) == (c.reg[2] & 1) &&
             (c.reg[0] & 1) == (c.reg[3] & 1);
    default:
      return 1;
  }
}

// ---- State hash and dump

static inline uint64_t fold(uint64_t h, uint64_t v) { return h * 131u + v; }

static uint64_t fold_bytes(uint64_t h, const void *p, size_t n) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  for (size_t i = 0; i < n; i++) h = fold(h, b[i]);
  return h;
}

// Bytes of the record from field first up to and including field last.
#define CART_SPAN(first, last) \
  (&hw_cart.first), (offsetof(HwCart, last) + sizeof(hw_cart.last) - offsetof(HwCart, first))

static uint64_t fold_signed(uint64_t h, int64_t v) { return fold(h, (uint64_t)v); }

void hw_cart_sync() {
  apu_sound_sync();  // owed steps mix the board's level of their cycles
  if (hw_board_hooks & HW_HOOK_MMC5)
    mmc5_sound_sync();
  else
    mmc5_sound_owed = 0;  // left from an earlier cartridge: nothing owes it
}

uint64_t hw_cart_state_hash(uint64_t seed) {
  const HwCart &c = hw_cart;
  const HwMapperRow &row = hw_board_row(c.mapper);
  const uint32_t b = row.blocks;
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
  if (b & BLOCK_PATTERN) {
    h = fold(h, c.pattern_pending);
    h = fold(h, c.pattern_addr);
  }
  if (b & BLOCK_MMC5) {
    hw_cart_sync();
    h = fold_bytes(h, &c.mmc5, sizeof c.mmc5);
  }
  if (b & BLOCK_FDS) h = fds_state_hash(h);
  if (b & BLOCK_NAMCO) {
    h = fold_bytes(h, CART_SPAN(namco_reg, namco_sample));
    h = fold(h, c.chr_ciram_mask);
  }
  if (b & BLOCK_COUNTER16) {
    for (uint16_t v : c.vrc_chr) h = fold(h, v);
    h = fold(h, c.irq_latch16);
    h = fold(h, c.irq_counter16);
    h = fold_signed(h, c.irq_prescaler);
    h = fold(h, c.irq_mode);
    h = fold(h, c.write_stamp);
    if (b & BLOCK_VRC6) {
      for (int ch = 0; ch < 3; ch++) {
        for (int r = 0; r < 3; r++) h = fold(h, c.vrc6_reg[ch * 3 + r]);
        h = fold(h, c.vrc6_timer[ch]);
        h = fold(h, c.vrc6_step[ch]);
      }
      h = fold(h, c.vrc6_control);
      h = fold(h, c.vrc6_accumulator);
    }
    if (b & BLOCK_VRC7) {
      h = fold(h, c.vrc7_address);
      h = fold(h, c.vrc7_phase);
      h = fold_signed(h, c.vrc7_output);
      for (uint8_t v : c.vrc7_reg) h = fold(h, v);
      h = vrc7_core_hash(h);
    }
  }
  if (b & BLOCK_RAMBO) h = fold_bytes(h, CART_SPAN(rambo_reg, rambo_nt));
  if (b & BLOCK_JALECO) h = fold_bytes(h, CART_SPAN(jaleco_prg, jaleco_irq_counter));
  if (b & BLOCK_FME7) {
    h = fold_bytes(h, CART_SPAN(fme7_command, fme7_counter));
    h = fold_bytes(h, CART_SPAN(s5b_reg, s5b_lfsr));
  }
  if (b & BLOCK_EEPROM) {
    for (const HwEeprom &e : c.eeprom) h = fold_bytes(h, &e, sizeof e);
    if (row.facts & BOARD_BARCODE) h = fold_bytes(h, &c.barcode, sizeof c.barcode);
  }
  return cyc_trace_mix(seed, h);
}

void hw_cart_state_dump(FILE *f) {
  const HwCart &c = hw_cart;
  const uint32_t b = hw_board_row(c.mapper).blocks;
  // The dump's own subset: BLOCK_UNDUMPED boards leave out their pattern and counter blocks.
  const uint32_t dumped = (b & BLOCK_UNDUMPED) ? b & ~uint32_t(BLOCK_PATTERN | BLOCK_COUNTER16) : b;
  if (b & BLOCK_FDS) {
    fds_state_dump(f);
    fds_audio_state_dump(f);
  }
  if (b & BLOCK_FME7) {
    std::fprintf(f, "cart.fme7.command %X\ncart.fme7.prg %02X %02X %02X %02X\ncart.fme7.mirror %u\n"
                    "cart.fme7.irq_ctrl %02X\ncart.fme7.counter %04X\n",
                 c.fme7_command, c.fme7_prg[0], c.fme7_prg[1], c.fme7_prg[2], c.fme7_prg[3], c.fme7_mirror,
                 c.fme7_irq_ctrl, c.fme7_counter);
    for (unsigned i = 0; i < 8; i++) std::fprintf(f, "cart.fme7.chr[%u] %02X\n", i, c.fme7_chr[i]);
    std::fprintf(f, "cart.5b.address %02X\ncart.5b.env %u up=%u hold=%u count=%u\ncart.5b.lfsr %05X\n",
                 c.s5b_address, c.s5b_env_level, c.s5b_env_attack, c.s5b_env_hold, c.s5b_env_count, c.s5b_lfsr);
    for (unsigned i = 0; i < 16; i++) std::fprintf(f, "cart.5b.reg%X %02X\n", i, c.s5b_reg[i]);
  }
  if (b & BLOCK_VRC7) {
    std::fprintf(f, "cart.vrc7.address %02X\ncart.vrc7.phase %llu\ncart.vrc7.output %d\n", c.vrc7_address,
                 (unsigned long long)c.vrc7_phase, c.vrc7_output);
    for (unsigned i = 0; i < 64; i++) std::fprintf(f, "cart.vrc7.reg%02X %02X\n", i, c.vrc7_reg[i]);
  }
  if (b & BLOCK_VRC6) {
    std::fprintf(f, "cart.vrc6.control %u\ncart.vrc6.accumulator %u\n", c.vrc6_control, c.vrc6_accumulator);
    for (unsigned ch = 0; ch < 3; ch++)
      std::fprintf(f, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, c.vrc6_reg[ch * 3],
                   c.vrc6_reg[ch * 3 + 1], c.vrc6_reg[ch * 3 + 2], c.vrc6_timer[ch], c.vrc6_step[ch]);
  }
  if (dumped & BLOCK_COUNTER16) {
    for (unsigned i = 0; i < 8; i++) std::fprintf(f, "cart.vrc_chr[%u] %03X\n", i, c.vrc_chr[i]);
    std::fprintf(f, "cart.irq_latch16 %04X\ncart.irq_counter16 %04X\ncart.irq_prescaler %d\ncart.irq_mode %u\n",
                 c.irq_latch16, c.irq_counter16, c.irq_prescaler, c.irq_mode);
  }
  if (dumped & BLOCK_PATTERN)
    std::fprintf(f, "cart.pattern_pending %u\ncart.pattern_addr %04X\n", c.pattern_pending, c.pattern_addr);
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

// ---- FM core snapshot (the VRC7's; no other board has a core outside the record)

size_t hw_cart_sound_snapshot_size() { return vrc7_core_size(); }
void hw_cart_sound_snapshot(void *destination) { vrc7_core_save(destination); }
void hw_cart_sound_restore(const void *source) { vrc7_core_load(source); }
void hw_cart_sound_reloaded() { vrc7_core_reloaded(); }
