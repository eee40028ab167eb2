// Game controllers of the window: the mapping databases beside the executable, opening every
// attached controller (at most eight, a generic layout for joysticks SDL cannot map) and the
// per-pass snapshot the bindings evaluate. Reopened whole when a controller comes or goes; the
// snapshot itself allocates nothing. Never loads a mapping file from anywhere but the program's folder.
#include <cstring>
#include <vector>

#include "base/files.h"
#include "host/window.h"

static SDL_GameController *s_pads[CYC_INPUT_PADS];
static SDL_JoystickID s_pad_ids[CYC_INPUT_PADS];
static char s_pad_guid[CYC_INPUT_PADS][40];
static int s_pad_count;
static bool s_mappings_loaded;

// Mappings added from one file; a missing or unreadable file adds none. Read here, not by SDL, so
// that only a regular file of a mapping database's size is read.
static int add_mappings(const char *folder, const char *name) {
  char path[2048];
  std::snprintf(path, sizeof path, "%s%s", folder, name);
  std::vector<uint8_t> text;
  int error = 0;
  if (!cyc_read_file(path, CYC_SETTINGS_FILE_MAX, &text, &error)) {
    cyc_file_skipped(path, error);
    return 0;
  }
  SDL_RWops *rw = SDL_RWFromConstMem(text.data(), (int)text.size());
  const int n = rw ? SDL_GameControllerAddMappingsFromRW(rw, 1) : -1;
  return n < 0 ? 0 : n;
}

// Once per process: the shipped database first, then the player's own, whose lines win.
static void load_pad_mappings() {
  if (s_mappings_loaded) return;
  s_mappings_loaded = true;
  char *base = SDL_GetBasePath();  // ends with a separator; null: relative to the working folder
  const char *folder = base ? base : "";
  const int bundled = add_mappings(folder, "assets/gamecontrollerdb.txt");
  const int own = add_mappings(folder, "gamecontrollerdb.txt");
  if (base) SDL_free(base);
  std::printf("[cyc input] controller mappings: %d from the bundled database, %d of the player's\n", bundled, own);
}

// A layout for a joystick SDL does not know: face buttons in order, the hat as d-pad, first stick.
static void add_generic_layout(int device) {
  char guid[40];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
  const char *joy_name = SDL_JoystickNameForIndex(device);
  char name[96];
  std::snprintf(name, sizeof name, "%s", joy_name && joy_name[0] ? joy_name : "Generic controller");
  for (char *p = name; *p; p++)
    if (*p == ',') *p = ' ';
  char mapping[320];
  std::snprintf(mapping, sizeof mapping,
                "%s,%s,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,back:b6,start:b7,guide:b8,"
                "leftstick:b9,rightstick:b10,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,",
                guid, name);
  if (SDL_GameControllerAddMapping(mapping) >= 0)
    std::printf("[cyc input] no mapping for \"%s\": using the generic layout\n", name);
}

void cyc_sdl_pads_close() {
  for (int i = 0; i < s_pad_count; i++)
    if (s_pads[i]) SDL_GameControllerClose(s_pads[i]);
  s_pad_count = 0;
}

void cyc_sdl_pads_open() {
  load_pad_mappings();
  cyc_sdl_pads_close();
  const int n = SDL_NumJoysticks();
  for (int j = 0; j < n && s_pad_count < CYC_INPUT_PADS; j++) {
    if (!SDL_IsGameController(j)) add_generic_layout(j);
    if (!SDL_IsGameController(j)) continue;
    SDL_GameController *c = SDL_GameControllerOpen(j);
    if (!c) continue;
    SDL_Joystick *joy = SDL_GameControllerGetJoystick(c);
    const int i = s_pad_count++;
    s_pads[i] = c;
    s_pad_ids[i] = SDL_JoystickInstanceID(joy);
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joy), s_pad_guid[i], sizeof s_pad_guid[i]);
    const char *name = SDL_GameControllerName(c);
    std::printf("[cyc input] controller %d: %s (%s)\n", i, name ? name : "", s_pad_guid[i]);
  }
  std::fflush(stdout);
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
