// The boot-timing marks: one line on standard error per mark, with the time since the previous
// mark and since the first, when ZIZ_BOOT_TIMING (or PSX_LAUNCHER_BOOT_TIMING) asks for them.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "launcher/shell/boot_timing.h"

void launcher_boot_timing_mark(const char *label) {
  using Clock = std::chrono::steady_clock;
  static int on = -1;
  static Clock::time_point start, previous;
  bool first = false;
  if (on < 0) {
    const char *v = std::getenv("PSX_LAUNCHER_BOOT_TIMING");
    if (!v || !v[0]) v = std::getenv("ZIZ_BOOT_TIMING");
    on = v && v[0] && v[0] != '0';
    start = previous = Clock::now();
    first = true;
  }
  if (!on) return;
  // The first mark is the start itself: a second clock read could show a stall of the process.
  const Clock::time_point now = first ? start : Clock::now();
  const double step = std::chrono::duration<double, std::milli>(now - previous).count();
  const double total = std::chrono::duration<double, std::milli>(now - start).count();
  std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", step, total, label && label[0] ? label : "?");
  std::fflush(stderr);
  previous = now;
}
