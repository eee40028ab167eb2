// Runtime side of the generated-program contract: the cartridge metadata hash that the identity
// check compares with the generated program's. No machine state is touched here.
#include "runtime/native.h"

uint32_t cyc_native_cart_hash_of(const uint32_t fields[CYC_CART_HASH_FIELDS]) {
  uint32_t h = 0x811C9DC5u;
  for (int i = 0; i < CYC_CART_HASH_FIELDS; i++)
    for (int k = 0; k < 4; k++) h = (h ^ ((fields[i] >> (8 * k)) & 0xFFu)) * 16777619u;
  return h;
}
