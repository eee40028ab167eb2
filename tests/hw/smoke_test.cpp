/*
 * Calls cyc_trace_mix once, proving the hardware model links into the tests.
 */
#include <gtest/gtest.h>
#include "hw/hw.h"
#include "testroms.h"

TEST(Build, LinksTheHardwareModel) { EXPECT_EQ(cyc_trace_mix(0, 0), 0x9E3779B97F4A7C15ull); }
