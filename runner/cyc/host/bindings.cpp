// Input bindings: defaults, name tables, key and controller texts, and the evaluation of one input
// snapshot. No state of its own; SDL is used only for its name tables (works before SDL_Init).
#include "host/bindings.h"

#include <SDL.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// The index order is relied on elsewhere: player_byte turns index k into a bit of the NES byte,
// the default tables below are laid out by it, and the bridge's kCycButtonOfLauncher maps to it.
// Reordering means changing all of them together.
static const char *const BUTTON_KEYS[CYC_BUTTONS] = {"a", "b", "select", "start", "up", "down", "left", "right"};
static const char *const BUTTON_LABELS[CYC_BUTTONS] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};
// Disk must stay at index 0: the bridge's cyc_ui_hotkey_ids starts at the menu shortcut for a
// cartridge and so leaves the disk entry out.
static const char *const SHORTCUT_KEYS[CYC_SHORTCUTS] = {"disk",       "menu",       "fast_forward", "screenshot",
                                                         "fullscreen", "save_state", "load_state"};
static const char *const SHORTCUT_LABELS[CYC_SHORTCUTS] = {
    "Disk (show / swap side)", "Menu", "Fast-forward (hold)", "Screenshot", "Fullscreen", "Save state", "Load state"};

struct KeyAlias {
  const char *name;
  int32_t key;
};
// Spellings accepted on top of SDL's own names; the numbers are SDL scancodes, so "enter" gives
// 40, which SDL itself calls "Return".
static const KeyAlias ALIAS[] = {{"enter", 40}, {"esc", 41},    {"lshift", 225},
                                 {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228}};

static constexpr int PAD_BUTTON_COUNT = 21;  // SDL controller buttons 0..20
// A pad code is one integer split by range: 0 is unbound, 1 to 99 is a button number plus one, 100
// to 999 is an axis direction, and from 1000 up it is 1000 plus a mask of buttons held together.
// With 21 buttons the largest mask still fits an int32_t.
static constexpr int32_t CHORD_BASE = 1000;
// An axis direction is 100 + 2 * axis, plus 1 for the positive side, so axis 1 positive is 103;
// reading it back, 103 / 2 - 50 = 1 and the odd code means positive.
static constexpr int32_t AXIS_BASE = 100;

// These four lookups answer an index out of range with an empty string, not null, so the result
// can be printed or compared directly.
const char *cyc_button_key(int i) { return i >= 0 && i < CYC_BUTTONS ? BUTTON_KEYS[i] : ""; }
const char *cyc_button_label(int i) { return i >= 0 && i < CYC_BUTTONS ? BUTTON_LABELS[i] : ""; }
const char *cyc_shortcut_key(int i) { return i >= 0 && i < CYC_SHORTCUTS ? SHORTCUT_KEYS[i] : ""; }
const char *cyc_shortcut_label(int i) { return i >= 0 && i < CYC_SHORTCUTS ? SHORTCUT_LABELS[i] : ""; }

void cyc_bindings_default(CycBindings *b) {
  std::memset(b, 0, sizeof *b);
  b->source[0] = 1;
  b->source[1] = 2;
  b->deadzone[0] = b->deadzone[1] = 30;
  // Keys are SDL scancodes and pads are pad codes, both in BUTTON_KEYS order: 29 is Z for button
  // A, and pad code 12 is SDL button 11, the D-pad's up.
  static const int32_t KEYS[CYC_BUTTONS] = {29, 27, 49, 40, 82, 81, 80, 79};
  static const int32_t PADS[CYC_BUTTONS] = {1, 3, 5, 7, 12, 13, 14, 15};
  for (int i = 0; i < CYC_BUTTONS; i++) {
    b->buttons[0][i] = {KEYS[i], PADS[i]};
    // Player 2 gets no keys. Key 0 never counts as held, so falling back to the keyboard presses
    // nothing until keys are bound.
    b->buttons[1][i] = {0, PADS[i]};
  }
  // Fast-forward's pad code 111 is an axis: 111 / 2 - 50 = 5 and odd, the right trigger pulled.
  // The 0 entries have no controller binding.
  static const CycBinding SHORTCUTS[CYC_SHORTCUTS] = {{7, 10}, {41, 11}, {43, 111}, {69, 0},
                                                      {68, 0}, {65, 0},  {66, 0}};
  std::memcpy(b->shortcuts, SHORTCUTS, sizeof SHORTCUTS);
}

// ---- Texts

static void put(char *buf, size_t size, const char *text) {
  if (size) std::snprintf(buf, size, "%s", text);
}

// SDL's scancode name for 1..511, or null when it has none.
static const char *scancode_name(int32_t key) {
  if (key < 1 || key > 511) return nullptr;
  const char *name = SDL_GetScancodeName((SDL_Scancode)key);
  return name && name[0] ? name : nullptr;
}

void cyc_key_text(int32_t key, char *buf, size_t size) {
  const char *name = scancode_name(key);
  put(buf, size, name ? name : "None");
}

// Skips leading blanks only. Empty text or "none" succeeds with key 0, while unknown or null text
// returns false and leaves the key untouched.
bool cyc_key_parse(const char *text, int32_t *key) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') text++;
  if (!*text || !strcasecmp(text, "none")) {
    *key = 0;
    return true;
  }
  SDL_Scancode sc = SDL_GetScancodeFromName(text);
  if (sc != SDL_SCANCODE_UNKNOWN) {
    *key = (int32_t)sc;
    return true;
  }
  for (const KeyAlias &a : ALIAS)
    if (!strcasecmp(text, a.name)) {
      *key = a.key;
      return true;
    }
  return false;
}

static const char *pad_button_name(int button) {
  if (button < 0 || button >= PAD_BUTTON_COUNT) return nullptr;
  const char *n = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button);
  return n && n[0] ? n : nullptr;
}

static const char *pad_axis_name(int axis) {
  if (axis < 0 || axis >= CYC_PAD_AXES) return nullptr;
  const char *n = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)axis);
  return n && n[0] ? n : nullptr;
}

// Writes the form cyc_pad_parse reads: code 12 becomes "dpup", 111 "righttrigger+", and 1003 (mask
// 3, buttons 0 and 1) "a+b". Codes that name nothing become "none".
void cyc_pad_text(CycPadCode code, char *buf, size_t size) {
  if (!size) return;
  if (code >= 1 && code < AXIS_BASE) {
    const char *n = pad_button_name(code - 1);
    put(buf, size, n ? n : "none");
  } else if (code >= AXIS_BASE && code < CHORD_BASE) {
    const char *n = pad_axis_name(code / 2 - 50);
    if (n) std::snprintf(buf, size, "%s%c", n, (code & 1) ? '+' : '-');
    else put(buf, size, "none");
  } else if (code >= CHORD_BASE) {
    const uint32_t bits = (uint32_t)(code - CHORD_BASE);
    buf[0] = 0;
    size_t used = 0;
    bool any = false;
    for (int b = 0; b < PAD_BUTTON_COUNT; b++) {
      if (!(bits & (1u << b))) continue;
      const char *n = pad_button_name(b);
      int w = std::snprintf(buf + used, size - used, "%s%s", any ? "+" : "", n ? n : "?");
      any = true;
      if (w < 0 || (size_t)w >= size - used) break;  // the buffer is full (snprintf cut and ended it)
      used += (size_t)w;
    }
    if (!any) put(buf, size, "none");
  } else {
    put(buf, size, "none");
  }
}

// The inverse of cyc_pad_text, ignoring case and surrounding blanks. The code is written only on
// success, so a caller's earlier value survives a refused text.
bool cyc_pad_parse(const char *text, CycPadCode *code) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') text++;
  char t[128];
  std::snprintf(t, sizeof t, "%s", text);
  // Only the first entry of a comma-separated list counts.
  if (char *comma = std::strchr(t, ',')) *comma = 0;
  size_t n = std::strlen(t);
  while (n && (t[n - 1] == ' ' || t[n - 1] == '\t')) t[--n] = 0;
  for (size_t i = 0; i < n; i++) t[i] = (char)std::tolower((unsigned char)t[i]);
  if (!n || !std::strcmp(t, "none")) {
    *code = 0;
    return true;
  }
  // A trailing sign marks an axis, so this test has to come before the split at '+'. "lefty+"
  // gives 100 + 2 * 1 + 1 = 103.
  if (t[n - 1] == '+' || t[n - 1] == '-') {
    const bool positive = t[n - 1] == '+';
    t[n - 1] = 0;
    SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(t);
    if (axis == SDL_CONTROLLER_AXIS_INVALID || axis < 0 || axis >= CYC_PAD_AXES) return false;
    *code = AXIS_BASE + 2 * (int32_t)axis + (positive ? 1 : 0);
    return true;
  }
  uint32_t bits = 0;
  char *part = t;
  for (;;) {
    char *plus = std::strchr(part, '+');
    if (plus) *plus = 0;
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(part);
    // An empty part, as in "a++b", or one unknown name refuses the whole chord.
    if (!part[0] || b == SDL_CONTROLLER_BUTTON_INVALID || b < 0 || b >= PAD_BUTTON_COUNT) return false;
    bits |= 1u << b;
    if (!plus) break;
    part = plus + 1;
  }
  // One distinct button takes the short form, so "b" (mask 2) becomes 2 and "a+a" becomes 1. The
  // loop has set at least one bit by now, which __builtin_ctz needs.
  if (__builtin_popcount(bits) == 1) *code = (int32_t)__builtin_ctz(bits) + 1;
  else *code = CHORD_BASE + (int32_t)bits;
  return true;
}

// Builds the upper-case prompt, "KEY / PAD" when both are bound, one of them alone otherwise, and
// "DISK" when neither is.
void cyc_binding_hint(const CycBinding *b, char *buf, size_t size) {
  if (!size) return;
  char key[64] = "", pad[128] = "";
  if (b->key) put(key, sizeof key, scancode_name(b->key) ? scancode_name(b->key) : "None");
  if (b->pad && !cyc_pad_display_name(b->pad, pad, sizeof pad)) cyc_pad_text(b->pad, pad, sizeof pad);
  if (key[0] && pad[0]) std::snprintf(buf, size, "%s / %s", key, pad);
  else put(buf, size, key[0] ? key : pad[0] ? pad : "DISK");
  for (char *p = buf; *p; p++) *p = (char)std::toupper((unsigned char)*p);
}

// ---- Evaluation

void cyc_input_assign(const CycBindings *b, const CycInputFrame *in, int32_t pad[CYC_PLAYERS]) {
  const int count = in->pad_count < 0 ? 0 : in->pad_count > CYC_INPUT_PADS ? CYC_INPUT_PADS : in->pad_count;
  // Player 1 chooses first and its pad is withheld from player 2, even one that player 2 names.
  // Two controllers with the same GUID therefore go one to each player. The starting -1 withholds
  // nothing.
  int32_t taken = -1;
  for (int p = 0; p < CYC_PLAYERS; p++) {
    pad[p] = -1;
    const int32_t source = b->source[p];
    if (source != 1 && source != 2) continue;
    // A named controller wins; otherwise player 1 takes the first controller and player 2 the first
    // one player 1 did not take, so two controllers play two players without any set-up.
    if (source == 2 && b->device[p][0])
      for (int i = 0; i < count; i++)
        if (in->pad_guid[i] && !std::strcmp(in->pad_guid[i], b->device[p]) && (p == 0 || i != taken)) {
          pad[p] = i;
          break;
        }
    if (pad[p] < 0)
      for (int i = 0; i < count; i++)
        if (p == 0 || i != taken) {
          pad[p] = i;
          break;
        }
    if (p == 0) taken = pad[0];
  }
}

// For a named controller this asks only whether that GUID is connected, not which pad
// cyc_input_assign handed out. A player can thus hold a substitute pad and still count as missing
// its own.
bool cyc_input_pad_missing(const CycBindings *b, const CycInputFrame *in, int player) {
  if (player < 0 || player >= CYC_PLAYERS || b->source[player] != 2) return false;
  const int count = in->pad_count < 0 ? 0 : in->pad_count > CYC_INPUT_PADS ? CYC_INPUT_PADS : in->pad_count;
  if (!b->device[player][0]) {
    int32_t pad[CYC_PLAYERS];
    cyc_input_assign(b, in, pad);
    return pad[player] < 0;
  }
  for (int i = 0; i < count; i++)
    if (in->pad_guid[i] && !std::strcmp(in->pad_guid[i], b->device[player])) return false;
  return true;
}

// Every button of the chord must be down; extra ones do not matter. An empty mask (code 1000) is
// never held, though the mask test alone would pass it.
static bool chord_held(uint32_t held, CycPadCode code) {
  const uint32_t bits = (uint32_t)(code - CHORD_BASE);
  return bits && (held & bits) == bits;
}

// Keeps code / 2 - 50 inside pad_axes; codes between the last axis and CHORD_BASE are ignored.
static bool axis_code(CycPadCode code) { return code >= AXIS_BASE && code < AXIS_BASE + 2 * CYC_PAD_AXES; }

// What the shortcuts took this frame: a key, pad button or stick direction that a held shortcut
// uses does not also press a game button.
namespace {
struct InputUsed {
  uint8_t key[512];
  uint32_t button[CYC_INPUT_PADS];
  CycPadCode axis[CYC_INPUT_PADS];
};
}  // namespace

// Besides rejecting the unbound key 0, the bound of 512 keeps the key a valid index into
// InputUsed's key array.
static bool key_held(const CycInputFrame *in, int32_t key) {
  return key >= 1 && key < in->key_count && key < 512 && in->keys && in->keys[key];
}

// Checks each shortcut against the keyboard and every connected pad, whichever player holds it,
// and records what it used for player_byte to skip.
static void eval_shortcuts(const CycBindings *b, const CycInputFrame *in, int count, CycInputResult *out,
                           InputUsed &used) {
  for (int s = 0; s < CYC_SHORTCUTS; s++) {
    const CycBinding &sc = b->shortcuts[s];
    if (key_held(in, sc.key)) {
      out->shortcut[s] = 1;
      used.key[sc.key] = 1;
    }
    const CycPadCode code = sc.pad;
    if (code <= 0) continue;
    for (int i = 0; i < count; i++) {
      const uint32_t held = in->pad_buttons[i];
      if (code < AXIS_BASE) {
        // Codes 33 to 99 would shift past the 32-bit mask, so they become 0 and match nothing.
        const uint32_t bit = code - 1 < 32 ? 1u << (code - 1) : 0;
        if (held & bit) {
          out->shortcut[s] = 1;
          used.button[i] |= bit;
        }
      } else if (code >= CHORD_BASE) {
        if (chord_held(held, code)) {
          out->shortcut[s] = 1;
          used.button[i] |= (uint32_t)(code - CHORD_BASE);
        }
      } else if (axis_code(code)) {
        const int16_t v = in->pad_axes[i][code / 2 - 50];
        // Shortcuts fire past half of the axis range, whatever the players' deadzones are.
        if ((code & 1) ? v > 16383 : v < -16383) {
          out->shortcut[s] = 1;
          used.axis[i] = code;
        }
      }
    }
  }
}

// One player's NES button byte: keys (when the player plays on the keyboard) or the player's pad,
// its left stick as the cross; opposite directions held together cancel.
static uint8_t player_byte(const CycBindings *b, const CycInputFrame *in, const InputUsed &used, int p, int pad,
                           bool keys) {
  // The lower limit matters: with a threshold of 0 a centred stick would satisfy both v >= t and v
  // <= -t. The default 30 gives 30 * 32767 / 100 = 9830.
  int32_t d = b->deadzone[p] < 5 ? 5 : b->deadzone[p] > 95 ? 95 : b->deadzone[p];
  const int32_t t = d * 32767 / 100;
  uint8_t byte = 0;
  for (int k = 0; k < CYC_BUTTONS; k++) {
    const CycBinding &bb = b->buttons[p][k];
    // key_held must come first, since it proves bb.key is a valid index before used.key is read.
    bool on = keys && key_held(in, bb.key) && !used.key[bb.key];
    if (!on && pad >= 0 && bb.pad > 0) {
      const uint32_t held = in->pad_buttons[pad];
      const CycPadCode code = bb.pad;
      if (code < AXIS_BASE) {
        const uint32_t bit = code - 1 < 32 ? 1u << (code - 1) : 0;
        on = (held & bit) && !(used.button[pad] & bit);
      } else if (code > CHORD_BASE) {
        const uint32_t bits = (uint32_t)(code - CHORD_BASE);
        // One button shared with a held shortcut is enough to suppress the whole chord.
        on = chord_held(held, code) && !(used.button[pad] & bits);
      } else if (axis_code(code) && used.axis[pad] != code) {
        const int16_t v = in->pad_axes[pad][code / 2 - 50];
        on = (code & 1) ? v >= t : v <= -t;
      }
    }
    // Index 0 (A) sets 0x80 and index 7 (Right) sets 0x01.
    if (on) byte |= (uint8_t)(0x80 >> k);
  }
  if (pad >= 0) {
    const int16_t x = in->pad_axes[pad][0], y = in->pad_axes[pad][1];
    // SDL's y axis grows downwards, so a negative value is Up.
    if (y <= -t) byte |= 0x08;
    else if (y >= t) byte |= 0x04;
    if (x <= -t) byte |= 0x02;
    else if (x >= t) byte |= 0x01;
  }
  // Opposites can meet when the D-pad and the stick, or two keys, disagree; both bits are cleared
  // so that neither direction wins.
  if ((byte & 0x0C) == 0x0C) byte &= (uint8_t)~0x0C;
  if ((byte & 0x03) == 0x03) byte &= (uint8_t)~0x03;
  return byte;
}

void cyc_input_eval(const CycBindings *b, const CycInputFrame *in, CycInputResult *out) {
  std::memset(out, 0, sizeof *out);
  const int count = in->pad_count < 0 ? 0 : in->pad_count > CYC_INPUT_PADS ? CYC_INPUT_PADS : in->pad_count;
  InputUsed used = {};
  // Shortcuts go first because player_byte needs the finished record of what they used.
  eval_shortcuts(b, in, count, out, used);

  cyc_input_assign(b, in, out->pad);

  for (int p = 0; p < CYC_PLAYERS; p++) {
    const int32_t source = b->source[p];
    const int pad = out->pad[p];
    // A player whose own controller is away plays on the keyboard until it comes back, so that a
    // remembered pad left unplugged never leaves the game without input.
    const bool keys = source == 1 || (source == 2 && cyc_input_pad_missing(b, in, p));
    // A source other than 1 or 2 leaves the player's byte at 0. A keyboard player also passes its
    // assigned pad on, so both work together.
    if (!keys && !(source == 2 && pad >= 0)) continue;
    out->nes[p] = player_byte(b, in, used, p, pad, keys);
  }
}
