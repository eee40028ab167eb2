// Test-only extras table for the window tests under SDL's dummy video driver, which has no
// keyboard: after the frames named in CYC_KEYPROBE ("FRAME=KEY" or "FIRST-LAST=KEY", comma
// separated, SDL key names) the named key reads as held for the next pass, as if a person had
// tapped it, or from after FIRST through the pass after LAST. Nothing else is changed.
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/extras_table.h"

namespace {
struct Tap {
  long first, last;
  SDL_Scancode key;
};
std::vector<Tap> g_taps;
std::vector<SDL_Scancode> g_held;
long g_frame;

void read_schedule() {
  const char *text = std::getenv("CYC_KEYPROBE");
  if (!text) return;
  std::string s(text);
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(',', at);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(at, end - at);
    size_t eq = item.find('=');
    if (eq != std::string::npos) {
      SDL_Scancode key = SDL_GetScancodeFromName(item.substr(eq + 1).c_str());
      const long first = std::atol(item.c_str());
      const size_t dash = item.find('-');
      const long last = dash != std::string::npos && dash < eq ? std::atol(item.c_str() + dash + 1) : first;
      if (key != SDL_SCANCODE_UNKNOWN) g_taps.push_back({first, last, key});
    }
    at = end + 1;
  }
}

// SDL's own keyboard state array is what the window snapshots each pass.
void set_key(SDL_Scancode key, uint8_t down) {
  int count = 0;
  uint8_t *keys = const_cast<uint8_t *>(SDL_GetKeyboardState(&count));
  if (keys && key < count) keys[key] = down;
}

void probe_start(void *) { read_schedule(); }

void probe_frame_end(void *) {
  g_frame++;
  for (SDL_Scancode k : g_held) set_key(k, 0);
  g_held.clear();
  for (const Tap &t : g_taps)
    if (g_frame >= t.first && g_frame <= t.last) {
      set_key(t.key, 1);
      g_held.push_back(t.key);
    }
}

CycHostExtras make_table() {
  CycHostExtras x{};
  x.start = probe_start;
  x.frame_end = probe_frame_end;
  return x;
}
const CycHostExtras g_table = make_table();
}  // namespace

const CycHostExtras *cyc_host_extras() { return &g_table; }
