// Small test cartridges for the ASIC boards: a crafted image (images.h) whose last 8 KB of PRG holds
// a generated 6502 program that programs the board at reset, changes banks every frame in its NMI
// handler and acknowledges board IRQs. Test-only; the program bytes are written here, never copied.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "images.h"

// Zero page $00-$03 start at 0: $00 counts main-loop passes, $01 frames, $02 IRQs; $03 is free.
// A register store: value FRAME stores the frame counter (zero page $01) instead of a constant.
struct CartStore {
  uint16_t address;
  int value;
};
constexpr int CART_FRAME = -1;

struct CartProgram {
  std::vector<CartStore> init;   // at reset, before rendering and NMI are turned on
  std::vector<CartStore> frame;  // in the NMI handler, every frame
  std::vector<CartStore> irq;    // in the IRQ handler (acknowledge and re-arm)
  std::vector<uint16_t> irq_reads = {};  // read first in the IRQ handler (boards acknowledged by a read)
  std::vector<uint8_t> loop = {};  // raw 6502 code run on every pass of the main loop (relative branches only)
  bool render = true;            // background and sprites on
};

// The image of spec with the program at $E000 and the vectors pointing into it.
std::vector<uint8_t> board_cart(const ImageSpec &spec, const CartProgram &program);
