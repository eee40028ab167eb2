// The cart entry points that run per CPU cycle, per CPU read or per PPU read, inline: a flag of
// hw_board_hooks and one call through the loaded row. The MMC5's look at CPU reads is filtered here,
// before any call, because it runs on every read of a cartridge that has it.
// Included at the end of cart/cart.h; nothing here allocates.
#pragma once
#include <cstdint>

#include "hw/cart/cart.h"

[[gnu::always_inline]] inline void hw_cart_cpu_read_snoop(uint16_t address, uint8_t value) {
  if (!(hw_board_hooks & HW_HOOK_SNOOP)) return;
  // The MMC5 acts only on $8000-$BFFF in PCM read mode and on the NMI vector.
  if ((hw_board_hooks & HW_HOOK_MMC5) &&
      !(address < 0xC000 ? (hw_cart.mmc5.m5_pcm_mode & 1) != 0 : (address & 0xFFFE) == 0xFFFA))
    return;
  hw_board.ops.cpu_read_snoop(address, value);
}
[[gnu::always_inline]] inline void hw_cart_cpu_clock() {
  if (hw_board_hooks & HW_HOOK_CPU_CLOCK) hw_board.ops.cpu_clock();
}
[[gnu::always_inline]] inline uint8_t hw_cart_irq() {
  if (!(hw_board_hooks & HW_HOOK_IRQ)) return hw_cart.irq_out != 0;
  return hw_board.ops.irq();
}
[[gnu::always_inline]] inline void hw_cart_ppu_rd(uint8_t level) {
  if (hw_board_hooks & HW_HOOK_PPU_RD) hw_board.ops.ppu_rd(level);
}
[[gnu::always_inline]] inline int hw_cart_nt_read(uint16_t address, uint8_t read, uint8_t *value) {
  if (!(hw_board_hooks & HW_HOOK_NT)) return 0;
  return hw_board.ops.nt_read(address, read, value);
}
// Whether the board acts on a CPU read of PRG at address short of the vectors (the disk adapter on
// every read, the MMC5 on $8000-$BFFF in PCM read mode): a loop that reads there runs read by read.
inline bool hw_cart_watches_prg_read(uint16_t address) {
  if (!(hw_board_hooks & HW_HOOK_SNOOP)) return false;
  if (!(hw_board_hooks & HW_HOOK_MMC5)) return true;
  return (hw_cart.mmc5.m5_pcm_mode & 1) && address < 0xC000;
}
// The cycles the span board's clock has counted and its sound has not run yet (hw_cart_sound_steady).
extern uint64_t mmc5_sound_owed;
[[gnu::always_inline]] inline uint64_t hw_cart_sound_owed() { return mmc5_sound_owed; }
