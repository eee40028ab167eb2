// The hardware model's public header: everything its neighbours (runtime, host, tests) may call.
// Each chip keeps its own header; this one only gathers them.
#pragma once
#include "hw/bus.h"
#include "hw/cpu.h"
#include "hw/cart.h"
#include "hw/ppu/ppu.h"
#include "hw/apu.h"
#include "hw/palette.h"
#include "hw/trace.h"
#include "hw/ring.h"
#include "hw/machine.h"
#include "hw/fds/fds.h"
