// The windowless-driver check shared by the game window and the launcher window.
#include "ui/sdl_display.h"

#include <SDL.h>

#include <cstring>

int ui_windowless_driver(const char **driver_out) {
  const char *driver = SDL_GetCurrentVideoDriver();
  if (driver_out) *driver_out = driver ? driver : "";
  if (!driver) return 1;
  if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0) return 0;
  // SDL_VIDEODRIVER may list several drivers, comma-separated; naming this one anywhere counts.
  const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const size_t n = std::strlen(driver);
  for (const char *at = asked; at && *at;) {
    const char *end = std::strchr(at, ',');
    const size_t len = end ? size_t(end - at) : std::strlen(at);
    if (len == n && SDL_strncasecmp(at, driver, n) == 0) return 0;
    at = end ? end + 1 : nullptr;
  }
  return 1;
}
