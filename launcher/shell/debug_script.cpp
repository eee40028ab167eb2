// The debug script: ZIZ_SCRIPT holds up to 64 commands separated by ';' that switch views, start
// captures, resize, click, press keys and virtual controller buttons, type, wait, take PNG
// screenshots of the window and quit.
// One command runs per pass of the frame loop (a wait skips passes); when the script has run out
// the launcher ends as quit. Events are queued to SDL as a person's input would arrive.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/files.h"
#include "launcher/model/model_input.h"
#include "launcher/shell/platform.h"
#include "launcher/shell/services.h"

// Debian's stb library carries the encoder; its header declares only the file writer.
extern "C" unsigned char *stbi_write_png_to_mem(const unsigned char *pixels, int stride, int w, int h, int n,
                                                int *out_len);

namespace {

struct Script {
  char text[2048];
  const char *commands[64];
  int count = 0;
  int next = 0;
  int wait = 0;
  char typed[256];
  bool active = false;
};
Script s_script;

// A virtual game controller the script attaches and presses ("pad:attach", "pad:a",
// "pad:leftx=30000"), so that tests can drive the controller screens without hardware. A press
// holds the button for two passes: SDL reports a virtual button only when it reads the state.
struct ScriptPad {
  SDL_Joystick *joystick = nullptr;
  int held = -1;
  int release_in = 0;
};
ScriptPad s_pad;

void pad_command(const char *arg) {
  if (std::strcmp(arg, "attach") == 0) {
    if (s_pad.joystick) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Script controller";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    if (device >= 0) s_pad.joystick = SDL_JoystickOpen(device);
    if (!s_pad.joystick) std::fprintf(stderr, "[dbg] pad: %s\n", SDL_GetError());
    else std::fprintf(stderr, "[dbg] pad attached\n");
    return;
  }
  if (!s_pad.joystick) {
    std::fprintf(stderr, "[dbg] pad: not attached\n");
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%s", arg);
  char *eq = std::strchr(name, '=');
  if (eq) {
    *eq = 0;
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name);
    if (axis == SDL_CONTROLLER_AXIS_INVALID) std::fprintf(stderr, "[dbg] unknown pad axis: %s\n", name);
    else SDL_JoystickSetVirtualAxis(s_pad.joystick, axis, Sint16(std::atoi(eq + 1)));
    return;
  }
  const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name);
  if (b == SDL_CONTROLLER_BUTTON_INVALID) {
    std::fprintf(stderr, "[dbg] unknown pad button: %s\n", name);
    return;
  }
  if (s_pad.held >= 0) SDL_JoystickSetVirtualButton(s_pad.joystick, s_pad.held, 0);
  SDL_JoystickSetVirtualButton(s_pad.joystick, b, 1);
  s_pad.held = b;
  s_pad.release_in = 2;
}

void pad_pass() {
  if (s_pad.held < 0 || --s_pad.release_in > 0) return;
  SDL_JoystickSetVirtualButton(s_pad.joystick, s_pad.held, 0);
  s_pad.held = -1;
}

bool take(const char *cmd, const char *prefix, const char **arg) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(cmd, prefix, n) != 0) return false;
  *arg = cmd + n;
  return true;
}

int view_by_name(const char *name) {
  static const struct {
    const char *name;
    int view;
  } kViews[] = {{"dashboard", 0},    {"settings", 1}, {"controller", 2}, {"assist_tools", 5},
                {"credits", 6},      {"game", 10},    {"about", 11},     {"netplay_mode", 8},
                {"netplay", 3},      {"lobby", 7}};
  for (const auto &v : kViews)
    if (std::strcmp(v.name, name) == 0) return v.view;
  return -1;
}

Uint32 window_id(LauncherPlatform *p) { return p && p->window ? SDL_GetWindowID(p->window) : 0; }

void click(LauncherPlatform *p, float x, float y) {
  if (p && p->window) SDL_WarpMouseInWindow(p->window, int(x), int(y));
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_id(p);
  e.motion.x = int(x);
  e.motion.y = int(y);
  SDL_PushEvent(&e);
  for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.button.windowID = window_id(p);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = int(x);
    e.button.y = int(y);
    SDL_PushEvent(&e);
  }
}

void key(LauncherPlatform *p, const char *name) {
  const SDL_Keycode k = std::strcmp(name, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
  if (k == SDLK_UNKNOWN) {
    std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
    return;
  }
  for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.windowID = window_id(p);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    SDL_PushEvent(&e);
  }
}

void type_text(LauncherPlatform *p, const char *text) {
  std::snprintf(s_script.typed, sizeof s_script.typed, "%s", text);
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window_id(p);
  std::snprintf(e.text.text, sizeof e.text.text, "%.31s", s_script.typed);
  SDL_PushEvent(&e);
}

// Runs the next command; true when the launcher is to stop. Without a model, commands that need
// one stay for the next pass with a model.
bool run_next(LauncherPlatform *p, LauncherModel *m) {
  if (s_script.next >= s_script.count) return true;
  const char *cmd = s_script.commands[s_script.next];
  const char *arg = nullptr;
  const bool needs_model = take(cmd, "view:", &arg) || take(cmd, "player:", &arg) || take(cmd, "capbtn:", &arg) ||
                           take(cmd, "cappad:", &arg) || take(cmd, "caphk:", &arg);
  if (needs_model && !m) return false;
  s_script.next++;
  if (take(cmd, "view:", &arg)) {
    const int v = view_by_name(arg);
    if (v == 3) m->np_list_requested = 0;
    if (v >= 0) launcher_model_set_view(m, v);
  } else if (take(cmd, "player:", &arg)) {
    const int n = std::atoi(arg);
    m->config_player = n < 0 ? 0 : n > 7 ? 7 : n;
  } else if (take(cmd, "capbtn:", &arg)) {
    launcher_model_begin_capture(m, std::atoi(arg));
  } else if (take(cmd, "cappad:", &arg)) {
    launcher_model_begin_pad_capture(m, std::atoi(arg));
  } else if (take(cmd, "caphk:", &arg)) {
    launcher_model_begin_hk_capture(m, std::atoi(arg));
  } else if (take(cmd, "size:", &arg)) {
    int w = 0, h = 0;
    if (std::sscanf(arg, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && p && p->window) {
      SDL_SetWindowSize(p->window, w, h);
      launcher_platform_refresh_metrics(p);
    }
  } else if (take(cmd, "click:", &arg)) {
    float x = 0, y = 0;
    if (std::sscanf(arg, "%f,%f", &x, &y) == 2) click(p, x, y);
  } else if (take(cmd, "key:", &arg)) {
    key(p, arg);
  } else if (take(cmd, "pad:", &arg)) {
    pad_command(arg);
  } else if (take(cmd, "text:", &arg)) {
    type_text(p, arg);
  } else if (take(cmd, "wait:", &arg)) {
    s_script.wait = std::atoi(arg);
  } else if (take(cmd, "shot:", &arg)) {
    if (p && p->drawable_width > 0 && p->drawable_height > 0)
      launcher_capture_png(arg, p->drawable_width, p->drawable_height);
  } else if (std::strcmp(cmd, "quit") == 0) {
    return true;
  } else {
    std::fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
  }
  return false;
}

}  // namespace

void launcher_debug_init() {
  s_script = Script();
  s_pad = ScriptPad();  // a controller of an earlier run went with SDL when it quit
  const char *v = SDL_getenv("ZIZ_SCRIPT");
  if (!v || !v[0]) return;
  std::snprintf(s_script.text, sizeof s_script.text, "%s", v);
  char *save = nullptr;
  for (char *piece = strtok_r(s_script.text, ";", &save); piece && s_script.count < 64;
       piece = strtok_r(nullptr, ";", &save)) {
    while (*piece == ' ') piece++;
    if (*piece) s_script.commands[s_script.count++] = piece;
  }
  s_script.active = s_script.count > 0;
  if (s_script.active) std::fprintf(stderr, "[dbg] script: %d commands\n", s_script.count);
}

int launcher_debug_active() { return s_script.active ? 1 : 0; }

void launcher_debug_step(LauncherPlatform *p, LauncherModel *m) {
  if (!s_script.active || !m || m->exit_request) return;
  pad_pass();
  if (s_script.wait > 0) {
    s_script.wait--;
    return;
  }
  if (run_next(p, m)) m->exit_request = LAUNCHER_EXIT_QUIT;
}

int launcher_debug_step_pending(LauncherPlatform *p) {
  if (!s_script.active) return 0;
  if (s_script.wait > 0) {
    s_script.wait--;
    return 0;
  }
  return run_next(p, nullptr) ? 1 : 0;
}

int launcher_capture_png(const char *path, int width, int height) {
  if (!path || width <= 0 || height <= 0) return 0;
  std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // RGB rows, top row first (OpenGL reads from the bottom).
  std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; y++) {
    const unsigned char *src = &rgba[size_t(height - 1 - y) * size_t(width) * 4];
    unsigned char *dst = &rgb[size_t(y) * size_t(width) * 3];
    for (int x = 0; x < width; x++) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  int length = 0;
  unsigned char *png = stbi_write_png_to_mem(rgb.data(), width * 3, width, height, 3, &length);
  const bool ok = png && length > 0 && save_atomic(path, png, size_t(length));
  std::free(png);
  if (ok) std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
  else std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
  return ok ? 1 : 0;
}
