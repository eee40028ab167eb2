// The extras probe cartridge, hand-assembled (addresses in the comments).
#include "probe_cart.h"

#include <cstdint>
#include <vector>

#include "run_program.h"

std::string probe_cart_image() {
  const std::vector<uint8_t> code = {
      0x78,              // 8000 SEI
      0xD8,              // 8001 CLD
      0xA2, 0xFF,        // 8002 LDX #$FF
      0x9A,              // 8004 TXS
      0xA9, 0x00,        // 8005 LDA #0
      0x85, 0x51,        // 8007 STA $51  not flying
      0x85, 0x48,        // 8009 STA $48  stage 0
      0x85, 0x10,        // 800B STA $10  frames seen
      0x85, 0x20,        // 800D STA $20
      0xA9, 0x05,        // 800F LDA #5
      0x85, 0x50,        // 8011 STA $50  phase 5
      0xA9, 0x03,        // 8013 LDA #3
      0x85, 0x45,        // 8015 STA $45  lives
      0xA9, 0x09,        // 8017 LDA #9
      0x85, 0x68,        // 8019 STA $68  missiles
      0x85, 0x69,        // 801B STA $69
      0x85, 0x6A,        // 801D STA $6A
      0xA9, 0x01,        // 801F LDA #$01
      0x8D, 0x15, 0x40,  // 8021 STA $4015  pulse 1 on
      0xA9, 0xBF,        // 8024 LDA #$BF   duty 2, halt, constant volume 15
      0x8D, 0x00, 0x40,  // 8026 STA $4000
      0xA9, 0x00,        // 8029 LDA #0
      0x8D, 0x01, 0x40,  // 802B STA $4001  no sweep
      0xA9, 0xFD,        // 802E LDA #$FD
      0x8D, 0x02, 0x40,  // 8030 STA $4002  period $0FD
      0xA9, 0x00,        // 8033 LDA #0
      0x8D, 0x03, 0x40,  // 8035 STA $4003
      0x2C, 0x02, 0x20,  // 8038 BIT $2002  wait for the vertical blank
      0x10, 0xFB,        // 803B BPL $8038
      0xE6, 0x10,        // 803D INC $10
      0xA5, 0x10,        // 803F LDA $10
      0xC9, 0x1E,        // 8041 CMP #30
      0x90, 0x08,        // 8043 BCC $804D
      0xA9, 0x01,        // 8045 LDA #1
      0x85, 0x51,        // 8047 STA $51  flying
      0xC6, 0x45,        // 8049 DEC $45  a life lost
      0xC6, 0x68,        // 804B DEC $68  a missile fired
      0x4C, 0x38, 0x80,  // 804D JMP $8038
  };
  return nrom_image(code);
}
