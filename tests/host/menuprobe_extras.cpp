// Test-only extras for the in-game menu tests under SDL's dummy video driver, which has no keyboard:
// the game's own table, plus a picture hook (it never replaces the picture) that counts the
// window's presents and, at the presents named in CYC_MENUPROBE ("PASS=KEY[+N]" or "PASS=snap",
// comma-separated, SDL scancode names), holds a key for N presents (1 when not given) as a person
// would, key events included, or copies config.ini to config.ini.PASS. Nothing else is changed.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/settings.h"
#include "runtime/extras_table.h"

// The game's own table, renamed for this program (menuprobe_game.cpp).
const CycHostExtras *cyc_game_extras();

namespace {

struct Step {
  long pass;
  SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: copy config.ini
  long hold;
};
std::vector<Step> g_steps;
struct Held {
  SDL_Scancode key;
  long until;
};
std::vector<Held> g_held;
long g_pass;
CycHostExtras g_table;

void read_schedule() {
  const char *text = std::getenv("CYC_MENUPROBE");
  std::string s = text ? text : "";
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(',', at);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(at, end - at);
    size_t eq = item.find('=');
    if (eq != std::string::npos) {
      std::string what = item.substr(eq + 1);
      long hold = 1;
      size_t plus = what.find('+');
      if (plus != std::string::npos) {
        hold = std::atol(what.c_str() + plus + 1);
        what = what.substr(0, plus);
      }
      SDL_Scancode key = what == "snap" ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(what.c_str());
      if (what == "snap" || key != SDL_SCANCODE_UNKNOWN) g_steps.push_back({std::atol(item.c_str()), key, hold});
    }
    at = end + 1;
  }
}

// SDL's keyboard state is what the window snapshots; the events are what the open menu reads.
void key(SDL_Scancode sc, bool down) {
  int count = 0;
  uint8_t *keys = const_cast<uint8_t *>(SDL_GetKeyboardState(&count));
  if (keys && sc < count) keys[sc] = down ? 1 : 0;
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  SDL_PushEvent(&e);
}

void copy_config(long pass) {
  const char *path = cyc_settings_default_path();
  std::string from = path, to = from + "." + std::to_string(pass);
  FILE *in = std::fopen(from.c_str(), "rb");
  FILE *out = std::fopen(to.c_str(), "wb");
  char buf[4096];
  size_t n;
  while (in && out && (n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
  if (in) std::fclose(in);
  if (out) std::fclose(out);
}

const uint32_t *probe_present(void *, int *, int *) {
  g_pass++;
  for (size_t i = 0; i < g_held.size();)
    if (g_held[i].until <= g_pass) {
      key(g_held[i].key, false);
      g_held.erase(g_held.begin() + (long)i);
    } else {
      i++;
    }
  for (const Step &s : g_steps)
    if (s.pass == g_pass) {
      if (s.key == SDL_SCANCODE_UNKNOWN) {
        copy_config(g_pass);
      } else {
        key(s.key, true);
        g_held.push_back({s.key, g_pass + s.hold});
      }
    }
  return nullptr;
}

}  // namespace

const CycHostExtras *cyc_host_extras() {
  if (!g_table.present) {
    g_table = *cyc_game_extras();
    g_table.present = probe_present;
    read_schedule();
  }
  return &g_table;
}
