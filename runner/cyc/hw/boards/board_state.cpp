// The state blocks several boards share, for their rows' hash and dump operations (the pattern latch
// and the 16-bit IRQ counter with the VRC-style CHR banks), and what every power-on does to the board
// records. Between frames, at power-on and for dumps only.
#include "hw/boards/ops.h"
#include "hw/boards/vrc.h"
#include "hw/hw.h"

namespace board_ops {

uint64_t fold_bytes(uint64_t h, const void *p, size_t n) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  for (size_t i = 0; i < n; i++) h = fold(h, b[i]);
  return h;
}

uint64_t pattern_hash(uint64_t h) {
  h = fold(h, hw_cart.pattern_pending);
  return fold(h, hw_cart.pattern_addr);
}

void pattern_dump(FILE *f) {
  std::fprintf(f, "cart.pattern_pending %u\ncart.pattern_addr %04X\n", hw_cart.pattern_pending, hw_cart.pattern_addr);
}

uint64_t counter16_hash(uint64_t h) {
  const HwCart &c = hw_cart;
  for (uint16_t v : c.vrc_chr) h = fold(h, v);
  h = fold(h, c.irq_latch16);
  h = fold(h, c.irq_counter16);
  h = fold(h, (uint64_t)(int64_t)c.irq_prescaler);
  h = fold(h, c.irq_mode);
  return fold(h, c.write_stamp);
}

void counter16_dump(FILE *f) {
  const HwCart &c = hw_cart;
  for (unsigned i = 0; i < 8; i++) std::fprintf(f, "cart.vrc_chr[%u] %03X\n", i, c.vrc_chr[i]);
  std::fprintf(f, "cart.irq_latch16 %04X\ncart.irq_counter16 %04X\ncart.irq_prescaler %d\ncart.irq_mode %u\n",
               c.irq_latch16, c.irq_counter16, c.irq_prescaler, c.irq_mode);
}

void records_power_on() {
  vrc7_core_power_on();
  hw_cart.s5b.s5b_lfsr = 1;
}

}  // namespace board_ops
