// The Nintendo 64 input store (see n64_binds.h).
#include "launcher/bindings/consoles/n64_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/bindings/store_files.h"

namespace {

// Keeps the keyboard and controller bindings in one table, s_binds, indexed by device, input and
// slot. Loading fills it with defaults and lays the file's lines over them; the getters and
// setters load on first use. A change edits the table, writes the complete file from it and puts
// the table back if the write fails. The label function stands apart and turns a kind and code
// into text for display.
constexpr int kInputs = 18;

// There are no initialisers: a local Bind is indeterminate until parse_value fills it, and s_binds
// holds zeros, not the none value {0, -1}, until a load.
struct Bind {
  int32_t kind, code;
};
// The position is the input number, and both default tables follow the same order, so the three
// must change together.
const char *const kN64InputKey[kInputs] = {"A",       "B",       "Z",      "START",   "DPAD_UP",  "DPAD_DOWN",
                                           "DPAD_LEFT", "DPAD_RIGHT", "L",  "R",       "C_UP",     "C_DOWN",
                                           "C_LEFT",  "C_RIGHT", "STICK_UP", "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
constexpr Bind K(int c) { return {1, c}; }
constexpr Bind N = {0, -1};
const Bind kN64DefaultsKb[kInputs][2] = {{K(27), N},  {K(29), N},  {K(225), K(44)}, {K(40), K(88)}, {K(82), N},
                                         {K(81), N},  {K(80), N},  {K(79), N},      {K(20), N},     {K(8), N},
                                         {K(12), N},  {K(14), N},  {K(13), N},      {K(15), N},     {K(26), N},
                                         {K(22), N},  {K(4), N},   {K(7), N}};
constexpr Bind Btn(int c) { return {2, c}; }
constexpr Bind Ap(int c) { return {3, c}; }
constexpr Bind An(int c) { return {4, c}; }
const Bind kN64DefaultsPad[kInputs][2] = {{Btn(0), N},  {Btn(1), N},  {Ap(4), Ap(5)}, {Btn(6), N}, {Btn(11), N},
                                          {Btn(12), N}, {Btn(13), N}, {Btn(14), N},   {Btn(9), N}, {Btn(10), N},
                                          {An(3), N},   {Ap(3), N},   {An(2), N},     {Ap(2), N},  {An(1), N},
                                          {Ap(1), N},   {An(0), N},   {Ap(0), N}};
// Indexed by kind, for reading as well as writing. Moving an entry would change the meaning of
// files already written.
const char *const kFieldName[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

Bind s_binds[2][kInputs][2];
bool s_loaded = false;
bool s_blocked = false;

const char *file_of(const char *path) { return path && path[0] ? path : "input.cfg"; }

void defaults(int device) {
  for (int i = 0; i < kInputs; i++)
    for (int slot = 0; slot < 2; slot++)
      s_binds[device][i][slot] = device == 0 ? kN64DefaultsKb[i][slot] : kN64DefaultsPad[i][slot];
}

// "field:number" or "none"; false for anything else.
bool parse_value(const std::string &v, Bind *out) {
  if (v == "none") {
    *out = N;
    return true;
  }
  const size_t colon = v.find(':');
  // An empty number is refused here because strtol would leave end at the terminator and it would
  // pass as 0.
  if (colon == std::string::npos || colon + 1 >= v.size()) return false;
  const std::string field = v.substr(0, colon), number = v.substr(colon + 1);
  char *end = nullptr;
  const long code = std::strtol(number.c_str(), &end, 10);
  // Trailing characters spoil the number: "key:27x" is refused.
  if (*end) return false;
  // Starts at 1 because "none" was handled above. "axis-:3" matches entry 4 and gives kind 4, code
  // 3.
  for (int k = 1; k < 8; k++)
    if (field == kFieldName[k]) {
      *out = {k, int32_t(code)};
      return true;
    }
  return false;
}

// s_loaded is set before the read, so a missing or unreadable file is not tried again by ensure;
// the defaults then stand until the next init.
void load(const char *path) {
  defaults(0);
  defaults(1);
  s_loaded = true;
  s_blocked = false;
  std::string text;
  const char *file = file_of(path);
  const KuiFileState state = kui_store_read(file, &text);
  if (state == KUI_FILE_UNREADABLE) {
    s_blocked = true;
    kui_store_notice("Cannot read %s; it is left as it is and the default bindings are in use.", file);
  }
  // A missing file is not created here; the first change writes it.
  if (state != KUI_FILE_OK) return;
  // A slot-0 line leaves slot 1 unbound unless that slot had a line of its own, wherever it stood.
  bool slot1_seen[2][kInputs] = {};
  for (const std::string &line : kui_store_lines(text)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = kui_trim(line.substr(0, eq)), value = kui_trim(line.substr(eq + 1));
    // "kb.Z.1" splits at its two dots into device "kb", input "Z" and index "1"; a key with fewer
    // dots is skipped.
    const size_t d1 = key.find('.'), d2 = d1 == std::string::npos ? d1 : key.find('.', d1 + 1);
    if (d2 == std::string::npos) continue;
    const std::string dev = key.substr(0, d1), input = key.substr(d1 + 1, d2 - d1 - 1), index = key.substr(d2 + 1);
    const int device = dev == "kb" ? 0 : dev == "pad" ? 1 : -1;
    int in = -1;
    for (int i = 0; i < kInputs; i++)
      if (input == kN64InputKey[i]) in = i;
    char *end = nullptr;
    const long slot = std::strtol(index.c_str(), &end, 10);
    Bind b;
    // A line wrong in one part is dropped whole and leaves the binding as it was. The test for an
    // empty index is needed because strtol would read it as slot 0.
    if (device < 0 || in < 0 || index.empty() || *end || slot < 0 || slot > 1 || !parse_value(value, &b)) continue;
    s_binds[device][in][slot] = b;
    // write_file leaves out unbound slots, so "kb.Z.0=key:20" with no line for slot 1 must clear
    // that slot's default, 44. The flag protects a slot 1 line that came earlier.
    if (slot == 1) slot1_seen[device][in] = true;
    else if (!slot1_seen[device][in]) s_binds[device][in][1] = N;
  }
}

// The path counts only for the first load; after that the table in memory is used until
// kui_n64_binds_init reads again.
void ensure(const char *path) {
  if (!s_loaded) load(path);
}

// Built from the table alone, without reading the old file, so comments and lines that load
// skipped do not survive a change.
bool write_file(const char *path) {
  if (s_blocked) return false;
  std::string out =
      "# Glimmark input bindings - managed by the launcher's\n"
      "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
      "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
      "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
  char line[96];
  for (int device = 0; device < 2; device++)
    for (int i = 0; i < kInputs; i++)
      for (int slot = 0; slot < 2; slot++) {
        const Bind &b = s_binds[device][i][slot];
        if (b.kind == 0) continue;
        const char *dev = device == 0 ? "kb" : "pad";
        // kui_n64_binds_set stores the kind unchecked, so this range test keeps the index inside
        // kFieldName.
        if (b.kind >= 1 && b.kind <= 7)
          std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", dev, kN64InputKey[i], slot, kFieldName[b.kind], b.code);
        else
          std::snprintf(line, sizeof line, "%s.%s.%d=none\n", dev, kN64InputKey[i], slot);
        out += line;
      }
  return kui_store_write(file_of(path), out);
}

// Only s_binds is copied and put back, so body must change nothing else. Callers run ensure first;
// otherwise the copy would be of an unloaded table.
template <typename F>
int change(const char *path, F &&body) {
  Bind before[2][kInputs][2];
  std::memcpy(before, s_binds, sizeof before);
  body();
  if (write_file(path)) return 1;
  std::memcpy(s_binds, before, sizeof before);
  return 0;
}

}  // namespace

void kui_n64_binds_init(const char *path) { load(path); }

// The outputs are set to none first, so arguments out of range still give a defined answer. Either
// pointer may be null.
void kui_n64_binds_get(const char *path, int device, int input, int slot, int32_t *kind, int32_t *code) {
  if (kind) *kind = 0;
  if (code) *code = -1;
  if (device < 0 || device > 1 || slot < 0 || slot > 1 || input < 0 || input >= kInputs) return;
  ensure(path);
  if (kind) *kind = s_binds[device][input][slot].kind;
  if (code) *code = s_binds[device][input][slot].code;
}

// Arguments out of range answer 1, since 0 is kept for a failed write. Kind 0 is stored with code
// -1 whatever code was passed.
int kui_n64_binds_set(const char *path, int device, int input, int slot, int kind, int32_t code) {
  if (device < 0 || device > 1 || slot < 0 || slot > 1 || input < 0 || input >= kInputs) return 1;
  ensure(path);
  return change(path, [&] { s_binds[device][input][slot] = kind == 0 ? N : Bind{kind, code}; });
}

int kui_n64_binds_reset_device(const char *path, int device) {
  if (device < 0 || device > 1) return 1;
  ensure(path);
  return change(path, [&] { defaults(device); });
}

void kui_n64_binds_label(int32_t kind, int32_t code, char *out, int size) {
  if (!out || size <= 0) return;
  // Indexed by SDL's game controller button numbers.
  static const char *const kButtons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",
                                           "Start", "L3", "R3",    "LB",         "RB",         "D-Pad Up",
                                           "D-Pad Down", "D-Pad Left", "D-Pad Right"};
  static const char *const kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
  // Triggers (axes 4 and 5) read the same in both tables; for a stick the sign picks the table, so
  // kind 4 with code 3 is "R-Stick Up".
  static const char *const kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
  const size_t n = size_t(size);
  switch (kind) {
    case 1: {
      const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
      // Codes out of range or without an SDL name show their number, such as "Key 0".
      if (name && name[0]) std::snprintf(out, n, "%s", name);
      else std::snprintf(out, n, "Key %d", code);
      break;
    }
    case 2: std::snprintf(out, n, "%s", code >= 0 && code < 15 ? kButtons[code] : "Button"); break;
    case 3: std::snprintf(out, n, "%s", code >= 0 && code < 6 ? kAxisPlus[code] : "Axis+"); break;
    case 4: std::snprintf(out, n, "%s", code >= 0 && code < 6 ? kAxisMinus[code] : "Axis-"); break;
    case 5: std::snprintf(out, n, "Btn %d", code); break;
    case 6: std::snprintf(out, n, "Axis %d+", code); break;
    case 7: std::snprintf(out, n, "Axis %d-", code); break;
    default: std::snprintf(out, n, "%s", "\u2014"); break;
  }
}
