// Screenshots of the game picture (not the window) as "cyc_shot_%04d.png" in the working folder.
// Numbers go on from the first free one, so earlier runs' pictures are never overwritten.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "base/png.h"
#include "host/window.h"

static int s_shot_next;

void cyc_sdl_screenshots_reset() { s_shot_next = 0; }

void cyc_sdl_screenshot() {
  char name[32];
  for (;;) {
    std::snprintf(name, sizeof name, "cyc_shot_%04d.png", s_shot_next);
    if (access(name, F_OK) != 0 || s_shot_next >= 9999) break;
    s_shot_next++;
  }
  int w = 0, h = 0;
  const uint32_t *pixels = cyc_sdl_picture(&w, &h);
  errno = 0;
  if (cyc_write_png(name, pixels, w, h)) {
    std::printf("saved %s\n", name);
    cyc_sdl_show_note("SCREENSHOT SAVED", name);
  } else {
    const int e = errno;
    std::fprintf(stderr, "cannot write %s\n", name);
    char why[128];
    std::snprintf(why, sizeof why, "cannot write %s%s%s", name, e ? ": " : "", e ? std::strerror(e) : "");
    cyc_sdl_show_note("SCREENSHOT NOT SAVED", why);
  }
  std::fflush(stdout);
  s_shot_next++;
}
