// Resets that only tests need, between cases in one process: only the tests and the owning files
// include this. The program itself never calls them.
#pragma once

// Empties the netplay session registry (netplay_session.cpp).
void nes_netplay_session_clear();
// The presentation back to power-on values (presentation.cpp).
void cyc_presentation_reset();
