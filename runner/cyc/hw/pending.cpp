// Entry points of chips and boards that are not built yet: empty implementations the clock and
// the runtime can call. Each chip, once built, takes its functions out of this file.
#include "hw/hw.h"

// ---- 6502 core, interpreter and bus


// ---- APU, DMA, controllers

// ---- Trace and event ring


// ---- Runtime neighbours
