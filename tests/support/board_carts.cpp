// The ASIC test cartridges' program generator (see board_carts.h). Test-only.
#include "board_carts.h"

namespace {

struct Asm {
  std::vector<uint8_t> b;
  void op(std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }
  void abs(uint8_t opcode, uint16_t a) { op({opcode, (uint8_t)a, (uint8_t)(a >> 8)}); }
  void store(const CartStore &s) {
    if (s.value == CART_FRAME) op({0xA5, 0x01});       // LDA $01
    else op({0xA9, (uint8_t)s.value});                  // LDA #v
    abs(0x8D, s.address);                               // STA abs
  }
  uint16_t here() const { return (uint16_t)(0xE000 + b.size()); }
};

}  // namespace

std::vector<uint8_t> board_cart(const ImageSpec &spec, const CartProgram &p) {
  std::vector<uint8_t> image = make_image(spec);
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});              // SEI CLD LDX #$FF TXS
  a.op({0xA9, 0x00, 0x85, 0x00, 0x85, 0x01, 0x85, 0x02, 0x85, 0x03});  // the counters start at 0
  a.store({0x4017, 0x40});  // no APU frame IRQ: every IRQ the handler sees is the board's
  for (const CartStore &s : p.init) a.store(s);
  for (int i = 0; i < 2; i++) a.op({0x2C, 0x02, 0x20, 0x10, 0xFB});  // BIT $2002 / BPL: two VBlanks
  a.store({0x2000, 0x80});
  a.store({0x2001, p.render ? 0x1E : 0x00});
  a.op({0x58});  // CLI
  const uint16_t main = a.here();
  a.op({0xE6, 0x00});  // INC $00
  a.b.insert(a.b.end(), p.loop.begin(), p.loop.end());
  a.abs(0x4C, main);
  const uint16_t nmi = a.here();
  a.op({0x48, 0xE6, 0x01});  // PHA INC $01
  for (const CartStore &s : p.frame) a.store(s);
  a.op({0x68, 0x40});  // PLA RTI
  const uint16_t irq = a.here();
  a.op({0x48, 0xE6, 0x02});  // PHA INC $02
  for (const uint16_t r : p.irq_reads) a.abs(0xAD, r);  // LDA abs
  for (const CartStore &s : p.irq) a.store(s);
  a.op({0x68, 0x40});
  const size_t prg = (size_t)spec_prg_size(spec);
  const size_t base = 16 + prg - 8192;
  for (size_t i = 0; i < a.b.size(); i++) image[base + i] = a.b[i];
  const uint16_t vectors[3] = {nmi, 0xE000, irq};
  for (int v = 0; v < 3; v++) {
    image[base + 0x1FFA + 2 * v] = (uint8_t)vectors[v];
    image[base + 0x1FFB + 2 * v] = (uint8_t)(vectors[v] >> 8);
  }
  return image;
}
