// The hardware model's public header: everything its neighbours (runtime, host, tests) may call.
// Each chip keeps its own header in its folder (cpu/, bus/, ppu/, apu/, cart/, boards/, fds/, diag/);
// this one only gathers them. Headers a folder keeps to itself (bus/clock.h, ppu/steps.h, ...) stay out.
#pragma once
#include "hw/bus/bus.h"
#include "hw/cpu/cpu.h"
#include "hw/cart/cart.h"
#include "hw/ppu/ppu.h"
#include "hw/apu/apu.h"
#include "hw/ppu/palette.h"
#include "hw/diag/trace.h"
#include "hw/diag/ring.h"
#include "hw/machine.h"
#include "hw/fds/fds.h"
#include "hw/roads.h"
