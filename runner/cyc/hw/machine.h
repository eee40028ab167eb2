// Machine control interface: power-on, region, console, memories, hashes and dumps, light gun.
#pragma once
#include <cstdint>
#include <cstdio>

void cyc_power_on(uint32_t align);
