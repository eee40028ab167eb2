// The MMC3 family: bank-select/bank-data boards and the A12-clocked scanline counter, the Taito,
// Tengen RAMBO-1 and Namco 109/118 relatives. State lives in hw_cart; the watch and clock run per
// dot / cycle and must not allocate.
#include "hw/boards/mmc.h"
#include "hw/hw.h"

void mmc3_power_on() {}
void mmc3_cpu_write(uint16_t, uint8_t) {}
void mmc3_cpu_clock() {}
void mmc3_ppu_addr_watched(uint16_t) {}
uint32_t mmc3_nt_a10(uint16_t address) { return address & 0x400; }
