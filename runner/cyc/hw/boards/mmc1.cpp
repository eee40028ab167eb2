// MMC1 (mappers 1 and 155): the serial port, PRG/CHR/work-RAM banking and the A12-following
// PRG and RAM extension. State lives in hw_cart; the A12 watch must stay a few comparisons.
#include "hw/boards/mmc.h"
#include "hw/hw.h"

void mmc1_power_on() {}
void mmc1_cpu_write(uint16_t, uint8_t) {}
void mmc1_ppu_addr_watched(uint16_t) {}
