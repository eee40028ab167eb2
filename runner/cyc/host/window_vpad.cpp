// The window's virtual game controller: the --virtual-pad script (one step per line, each the whole
// controller state from its frame on), SDL's virtual joystick that plays it, and the control
// server's button holds on it. The bindings see it only as one of the open controllers; nothing here
// reaches the NES bytes directly. Main thread only.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/files.h"
#include "host/window.h"

namespace {

struct CycVpadStep {
  int32_t frame;     // window frame counter from which it applies
  uint32_t buttons;  // bit b: SDL controller button b
  int16_t axes[CYC_PAD_AXES];
};

constexpr int VPAD_BUTTONS = 21;

}  // namespace

static SDL_Joystick *s_vpad_joy;
static std::vector<CycVpadStep> s_vpad;
static int s_vpad_next;
static int32_t s_pad_hold[VPAD_BUTTONS];
static uint32_t s_vpad_buttons;  // what the virtual controller holds now
static bool s_vpad_generic;      // attached as a joystick SDL cannot map (tests the generic layout)

// ---- The script

// One step from the tokens after the frame number; false with the rejected token in *bad.
static bool parse_step(char *p, CycVpadStep *step, const char **bad) {
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    if (!*p) return true;
    char *token = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') p++;
    if (*p) *p++ = 0;
    if (!std::strcmp(token, "-")) return true;  // the rest of the line is a comment
    CycPadCode code = 0;
    if (!cyc_pad_parse(token, &code)) {
      *bad = token;
      return false;
    }
    if (code >= 1000) step->buttons |= (uint32_t)(code - 1000) & ((1u << VPAD_BUTTONS) - 1);
    else if (code >= 100 && code < 100 + 2 * CYC_PAD_AXES) step->axes[code / 2 - 50] = (code & 1) ? 32767 : -32768;
    else if (code >= 1 && code <= VPAD_BUTTONS) step->buttons |= 1u << (code - 1);
  }
}

bool cyc_sdl_vpad_load(const char *path) {
  // Read a line at a time: memory follows the steps kept, never the file.
  CycTextFile text;
  if (!cyc_text_open(&text, path, CYC_SCRIPT_FILE_MAX, nullptr)) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  s_vpad.clear();
  s_vpad.reserve(32);
  s_vpad_next = 0;
  auto refuse = [&]() {
    cyc_text_close(&text);
    std::vector<CycVpadStep>().swap(s_vpad);
    return false;
  };
  char line[256];
  while (cyc_text_line(&text, line, sizeof line)) {
    char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p < '0' || *p > '9') continue;  // empty, a comment, or no frame number
    char *end = p;
    const long frame = std::strtol(p, &end, 10);
    CycVpadStep step = {};
    step.frame = frame > INT32_MAX ? INT32_MAX : (int32_t)frame;
    const char *bad = nullptr;
    if (!parse_step(end, &step, &bad)) {
      std::fprintf(stderr, "%s: unknown controller input %s\n", path, bad);
      return refuse();
    }
    if (s_vpad.size() >= CYC_SCRIPT_STEPS_MAX) {
      std::fprintf(stderr, "%s: more than %zu steps\n", path, CYC_SCRIPT_STEPS_MAX);
      return refuse();
    }
    s_vpad.push_back(step);
  }
  if (text.error) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return refuse();
  }
  cyc_text_close(&text);
  return true;
}

// ---- The virtual joystick

// Controller buttons as the generic joystick carries them (its layout: a b x y, shoulders, back,
// start, guide, sticks; the d-pad on the hat); -1 for buttons it does not have.
static const int8_t GENERIC_BUTTON[VPAD_BUTTONS] = {0,  1,  2,  3,  6,  8,  7,  9,  10, 4, 5,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

static void vpad_write_buttons() {
  const uint32_t held = s_vpad_buttons;
  if (!s_vpad_generic) {
    for (int b = 0; b < VPAD_BUTTONS; b++) SDL_JoystickSetVirtualButton(s_vpad_joy, b, (held >> b) & 1);
    return;
  }
  for (int b = 0; b < VPAD_BUTTONS; b++)
    if (GENERIC_BUTTON[b] >= 0) SDL_JoystickSetVirtualButton(s_vpad_joy, GENERIC_BUTTON[b], (held >> b) & 1);
  uint8_t hat = SDL_HAT_CENTERED;
  if (held & (1u << SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
  if (held & (1u << SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
  if (held & (1u << SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
  if (held & (1u << SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
  SDL_JoystickSetVirtualHat(s_vpad_joy, 0, hat);
}

bool cyc_sdl_vpad_attach() {
  if (s_vpad_joy) return true;
  const char *env = std::getenv("TAVREL_VPAD_GENERIC");
  s_vpad_generic = env && env[0] == '1';
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  if (s_vpad_generic) {
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nbuttons = 12;
    desc.nhats = 1;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    desc.name = "Generic USB Gamepad (test)";
  } else {
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = CYC_PAD_AXES;
    desc.nbuttons = VPAD_BUTTONS;
    desc.name = "Tavrel virtual controller";
  }
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device >= 0) {
    s_vpad_joy = SDL_JoystickOpen(device);
    if (!s_vpad_joy) SDL_JoystickDetachVirtual(device);
  }
  if (!s_vpad_joy) {
    std::fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
    return false;
  }
  s_vpad_buttons = 0;
  std::printf("[cyc input] virtual controller attached (%d steps)\n", (int)s_vpad.size());
  std::fflush(stdout);
  return true;
}

void cyc_sdl_vpad_steps(long frame) {
  if (!s_vpad_joy) return;
  bool applied = false;
  while (s_vpad_next < (int)s_vpad.size() && s_vpad[(size_t)s_vpad_next].frame <= frame) {
    const CycVpadStep &step = s_vpad[(size_t)s_vpad_next++];
    s_vpad_buttons = step.buttons;
    vpad_write_buttons();
    const int axes = s_vpad_generic ? 2 : CYC_PAD_AXES;
    for (int a = 0; a < axes; a++) SDL_JoystickSetVirtualAxis(s_vpad_joy, a, step.axes[a]);
    applied = true;
  }
  if (applied) {
    std::printf("[cyc input] f=%ld virtual controller step %d\n", frame, s_vpad_next);
    std::fflush(stdout);
  }
}

void cyc_sdl_vpad_holds() {
  if (!s_vpad_joy) return;
  bool released = false;
  for (int b = 0; b < VPAD_BUTTONS; b++)
    if (s_pad_hold[b] && --s_pad_hold[b] == 0) {
      s_vpad_buttons &= ~(1u << b);
      released = true;
    }
  if (released) vpad_write_buttons();
}

bool cyc_sdl_vpad_press(uint32_t buttons, int32_t frames) {
  if (!s_vpad_joy) {
    if (!cyc_sdl_vpad_attach()) return false;
    SDL_PumpEvents();
    cyc_sdl_pads_open();
  }
  for (int b = 0; b < VPAD_BUTTONS; b++)
    if (buttons & (1u << b)) s_pad_hold[b] = frames;
  s_vpad_buttons |= buttons & ((1u << VPAD_BUTTONS) - 1);
  vpad_write_buttons();
  return true;
}

void cyc_sdl_vpad_close() {
  if (!s_vpad_joy) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(s_vpad_joy);
  SDL_JoystickClose(s_vpad_joy);
  s_vpad_joy = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  std::memset(s_pad_hold, 0, sizeof s_pad_hold);
  s_vpad_buttons = 0;
}
