// Frame pacing on SDL's performance counter: sleep for all but about a millisecond of the wait,
// then spin to the deadline; a lag above a quarter second is forgiven instead of caught up.
#include "host/window.h"

void cyc_pacer_start(CycPacer *p, double frame_seconds) {
  p->freq = SDL_GetPerformanceFrequency();
  p->period = (uint64_t)((double)p->freq * frame_seconds);
  p->deadline = SDL_GetPerformanceCounter();
}

void cyc_pacer_wait(CycPacer *p, bool paced) {
  uint64_t now = SDL_GetPerformanceCounter();
  if (!paced) {
    p->deadline = now;
    return;
  }
  p->deadline += p->period;
  if (now < p->deadline) {
    const uint64_t ms = (p->deadline - now) * 1000 / p->freq;
    if (ms > 1) SDL_Delay((uint32_t)(ms - 1));
    while (SDL_GetPerformanceCounter() < p->deadline) {
    }
  } else if (now - p->deadline > p->freq / 4) {
    p->deadline = now;
  }
}
