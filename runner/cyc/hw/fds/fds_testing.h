// The disk media's switch for tests: only the tests and fds_media.cpp include this.
#pragma once
#include <cstdint>

// When n > 0, the n-th stream allocation of the next state apply fails (then 0 again).
extern uint32_t fds_media_fail_alloc;
