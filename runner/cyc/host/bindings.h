// Input bindings: the binding block of the settings, the button and shortcut name tables, the text
// forms of keys and controller inputs, and the evaluation of one input snapshot into two NES pad
// bytes and the shortcut states. Pure functions over their arguments and SDL's name tables: no state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/pad_names.h"

constexpr int CYC_PLAYERS = 2;
constexpr int CYC_BUTTONS = 8;    // a, b, select, start, up, down, left, right
constexpr int CYC_SHORTCUTS = 7;  // disk, menu, fast_forward, screenshot, fullscreen, save_state, load_state
constexpr int CYC_INPUT_PADS = 8;  // controllers an input snapshot can hold
constexpr int CYC_PAD_AXES = 6;

// Shortcut indices, in table order.
enum : int {
  CYC_SC_DISK = 0,
  CYC_SC_MENU = 1,
  CYC_SC_FAST_FORWARD = 2,
  CYC_SC_SCREENSHOT = 3,
  CYC_SC_FULLSCREEN = 4,
  CYC_SC_SAVE_STATE = 5,
  CYC_SC_LOAD_STATE = 6,
};

// One controller input: 0 none; 1..99 button (code - 1); 100..999 axis half (axis = code / 2 - 50,
// positive when odd); 1000 and up a chord of the buttons whose bits are set in (code - 1000).
typedef int32_t CycPadCode;

struct CycBinding {
  int32_t key;      // SDL scancode, 0 none
  CycPadCode pad;   // 0 none
};

struct CycBindings {
  int32_t source[CYC_PLAYERS];  // 0 none, 1 keyboard and controller, 2 controller only
  char device[CYC_PLAYERS][40];  // GUID text of the preferred controller
  int32_t deadzone[CYC_PLAYERS];  // percent 0..100
  CycBinding buttons[CYC_PLAYERS][CYC_BUTTONS];
  CycBinding shortcuts[CYC_SHORTCUTS];
};

// One snapshot of the keyboard and the open controllers.
struct CycInputFrame {
  const uint8_t *keys;  // one byte per SDL scancode, non-zero = held
  int32_t key_count;
  int32_t pad_count;  // open controllers, at most CYC_INPUT_PADS
  uint32_t pad_buttons[CYC_INPUT_PADS];  // bit b: SDL controller button b held
  int16_t pad_axes[CYC_INPUT_PADS][CYC_PAD_AXES];  // left X, left Y, right X, right Y, triggers
  const char *pad_guid[CYC_INPUT_PADS];
};

struct CycInputResult {
  uint8_t nes[CYC_PLAYERS];  // bit 7 A, 6 B, 5 Select, 4 Start, 3 Up, 2 Down, 1 Left, 0 Right
  uint8_t shortcut[CYC_SHORTCUTS];  // 1 while held
  int32_t pad[CYC_PLAYERS];  // snapshot controller of each player, -1 none
};

// Name tables; an index out of range gives "".
const char *cyc_button_key(int index);
const char *cyc_button_label(int index);
const char *cyc_shortcut_key(int index);
const char *cyc_shortcut_label(int index);

void cyc_bindings_default(CycBindings *b);

// Text forms (outputs cut to size and always NUL-terminated).
void cyc_key_text(int32_t key, char *buf, size_t size);
bool cyc_key_parse(const char *text, int32_t *key);
void cyc_pad_text(CycPadCode code, char *buf, size_t size);
bool cyc_pad_parse(const char *text, CycPadCode *code);
// The name a player reads for a pad code: cyc_pad_display_name (ui/pad_names.h).
// Short upper-case hint of one binding ("D / LB"; "DISK" when unbound).
void cyc_binding_hint(const CycBinding *b, char *buf, size_t size);

void cyc_input_assign(const CycBindings *b, const CycInputFrame *in, int32_t pad[CYC_PLAYERS]);
void cyc_input_eval(const CycBindings *b, const CycInputFrame *in, CycInputResult *out);
// A gamepad player whose own controller is not open: the one named by its device, or, with none
// named, any it could take. Such a player's keys count until the controller is back.
bool cyc_input_pad_missing(const CycBindings *b, const CycInputFrame *in, int player);
