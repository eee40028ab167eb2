// Game controllers of the window: the mapping databases beside the executable, opening every
// attached controller (at most eight) and the per-pass snapshot the bindings evaluate.
// Reopened whole when a controller comes or goes; the snapshot itself allocates nothing.
#include <cstring>
#include <unistd.h>

#include "host/window.h"

static SDL_GameController *s_pads[CYC_INPUT_PADS];
static SDL_JoystickID s_pad_ids[CYC_INPUT_PADS];
static char s_pad_guid[CYC_INPUT_PADS][33];
static int s_pad_count;
static bool s_mappings_loaded;

static void load_mappings() {
  if (s_mappings_loaded) return;
  s_mappings_loaded = true;
  // The shipped database first, then the player's own, whose lines win.
  const char *files[2] = {"assets/gamecontrollerdb.txt", "gamecontrollerdb.txt"};
  for (const char *name : files) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s", cyc_settings_sibling_path(name));
    if (access(path, R_OK) == 0 && SDL_GameControllerAddMappingsFromFile(path) < 0)
      std::fprintf(stderr, "[cyc input] cannot read %s: %s\n", path, SDL_GetError());
  }
}

void cyc_sdl_pads_close() {
  for (int i = 0; i < s_pad_count; i++)
    if (s_pads[i]) SDL_GameControllerClose(s_pads[i]);
  s_pad_count = 0;
}

void cyc_sdl_pads_open() {
  load_mappings();
  cyc_sdl_pads_close();
  const int n = SDL_NumJoysticks();
  for (int j = 0; j < n && s_pad_count < CYC_INPUT_PADS; j++) {
    if (!SDL_IsGameController(j)) continue;
    SDL_GameController *c = SDL_GameControllerOpen(j);
    if (!c) continue;
    SDL_Joystick *joy = SDL_GameControllerGetJoystick(c);
    s_pads[s_pad_count] = c;
    s_pad_ids[s_pad_count] = SDL_JoystickInstanceID(joy);
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joy), s_pad_guid[s_pad_count], sizeof s_pad_guid[0]);
    s_pad_count++;
  }
}

int cyc_sdl_pad_index(SDL_JoystickID id) {
  for (int i = 0; i < s_pad_count; i++)
    if (s_pad_ids[i] == id) return i;
  return -1;
}

void cyc_sdl_input_frame(CycInputFrame *f) {
  std::memset(f, 0, sizeof *f);
  int count = 0;
  f->keys = SDL_GetKeyboardState(&count);
  f->key_count = count;
  f->pad_count = s_pad_count;
  for (int i = 0; i < s_pad_count; i++) {
    uint32_t held = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; b++)
      if (SDL_GameControllerGetButton(s_pads[i], (SDL_GameControllerButton)b)) held |= 1u << b;
    f->pad_buttons[i] = held;
    for (int a = 0; a < CYC_PAD_AXES; a++) f->pad_axes[i][a] = SDL_GameControllerGetAxis(s_pads[i], (SDL_GameControllerAxis)a);
    f->pad_guid[i] = s_pad_guid[i];
  }
}
