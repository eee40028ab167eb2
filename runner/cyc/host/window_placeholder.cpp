// Stand-ins for the game window's entry points until the window host is built: the window road
// then ends at once with the result of a window that cannot open. Opens nothing.
#include <cstdio>
#include "runtime/cli.h"

void cyc_sdl_option(const char *, const char *) {}
int cyc_sdl_prelaunch(char **, const char *, int8_t hle_out[2], const char **bios_out) {
  if (hle_out) hle_out[0] = hle_out[1] = -1;
  if (bios_out) *bios_out = nullptr;
  return 0;
}
void cyc_sdl_present_out(const char *, int) {}
void cyc_sdl_image_path(const char *) {}
int cyc_sdl_main(const char *, int) {
  // Not a silent success: without a window the run did nothing.
  std::fprintf(stderr, "game window unavailable in this build; run with --headless\n");
  return 1;
}
