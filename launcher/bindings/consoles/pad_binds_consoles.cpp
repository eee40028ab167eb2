// The PlayStation, Super NES and Nintendo 64 descriptions of the generic pad mapping store, and
// their wrappers (each passes its own spec to the store's operation of the same name).
#include <cstring>
#include <string>

#include "launcher/bindings/consoles/pad_binds.h"
#include "launcher/bindings/store_files.h"

namespace {

// Turns the one generic pad store into three console stores by describing each console as data: a
// table of input keys, a table of default bindings and a header text, gathered in one spec. An
// input is known by its index, and that index picks both its key and its default, so the two
// tables must keep the same order and the length given in the spec. Macro-made wrappers pass the
// right spec along with the caller's path. Two small Super NES helpers translate a launcher row
// number and an older token into the store's terms.
const char *const kPsxPadKeyName[] = {"up",     "down",   "left",    "right",    "triangle", "circle",
                                      "cross",  "square", "l1",      "l2",       "r1",       "r2",
                                      "l3",     "r3",     "start",   "select",   "ls_up",    "ls_down",
                                      "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// Matched by position with kPsxPadKeyName: index 4 pairs triangle with "y", index 6 pairs cross
// with "a". For sticks SDL counts the vertical axis downwards, so up is "lefty-" and down
// "lefty+".
const char *const kPsxPadDefaults[] = {"dpup",        "dpdown",       "dpleft",     "dpright",       "y",
                                       "b",           "a",            "x",          "leftshoulder",  "lefttrigger",
                                       "rightshoulder", "righttrigger", "leftstick", "rightstick",    "start",
                                       "back",        "lefty-",       "lefty+",     "leftx-",        "leftx+",
                                       "righty-",     "righty+",      "rightx-",    "rightx+"};
// The two prefixes fit the eight stick keys at indices 16 to 23 and no other key in the table. The
// null ends the list, since the spec holds no count for it.
const char *const kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};
// Unlike the other two header texts, this one carries settings as well as remarks. [controller] is
// not a section the store manages, so its lines are kept as they stand when the file is rewritten.
const char kPsxSeed[] =
    "; Dunmor input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

const char *const kSnesPadKeyName[] = {"up", "down", "left", "right", "select", "start",
                                       "a",  "b",    "x",    "y",     "l",      "r"};
// The face buttons are paired by place on the pad, not by letter: SDL's "a" is the bottom button,
// which on a Super NES pad is b. So key a gets "b", b gets "a", x gets "y" and y gets "x".
const char *const kSnesPadDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                        "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
const char kSnesSeed[] =
    "; Ferrow input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n";

const char *const kN64PadKeyName[] = {"a",         "b",          "z",       "start",    "dpad_up",   "dpad_down",
                                      "dpad_left", "dpad_right", "l",       "r",        "c_up",      "c_down",
                                      "c_left",    "c_right",    "stick_up", "stick_down", "stick_left", "stick_right"};
// Matched by position with kN64PadKeyName. The four c keys (indices 10 to 13) sit on the right
// stick, and z on a trigger, written as an axis with a direction: "lefttrigger+".
const char *const kN64PadDefaults[] = {"a",       "b",       "lefttrigger+", "start",   "dpup",   "dpdown",
                                       "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                       "rightx-", "rightx+", "lefty-",       "lefty+",  "leftx-", "leftx+"};
const char kN64Seed[] =
    "; vorsel input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \u2014 they stay in the runners' own input.cfg.\n"
    "\n";

struct LegacyToken {
  const char *from, *to;
};
// Each "from" must be lower case, because the lookup compares it with lowered text. Names that did
// not change, such as "back", are listed too; without their rows they would get null.
const LegacyToken kLegacyToken[] = {
    {"dpadup", "dpup"},     {"dpaddown", "dpdown"},   {"dpadleft", "dpleft"},  {"dpadright", "dpright"},
    {"a", "a"},             {"b", "b"},               {"x", "x"},              {"y", "y"},
    {"back", "back"},       {"start", "start"},       {"guide", "guide"},      {"l1", "leftshoulder"},
    {"lb", "leftshoulder"}, {"r1", "rightshoulder"},  {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
    {"r2", "righttrigger"}, {"l3", "leftstick"},      {"r3", "rightstick"}};

// Indexed by launcher row, giving the index in kSnesPadKeyName. The two orders differ after the
// directions: row 4 (a) is store index 6, row 10 (start) is 5 and row 11 (select) is 4.
const int kUiToStore[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

}  // namespace

// The values are matched to the fields by position: 24 inputs, 4 cardinals, deadzone 10, key width
// 9. 24 is also KUI_PAD_MAX_INPUTS, so a further input would need that limit raised. The extern
// declaration in the header is what makes these constants visible to other source files; a plain
// namespace-scope const is not.
const KuiPadBindsSpec kPsxPadSpec = {kPsxPadKeyName, kPsxPadDefaults, 24, 4, 10, 9, kPsxSeed, kPsxLegacyProbe, 0};
// Key width 0 leaves the width to the store: the longest key here is "select" with 6 characters,
// so the minimum of 11 applies.
const KuiPadBindsSpec kSnesPadSpec = {kSnesPadKeyName, kSnesPadDefaults, 12, 4, 10, 0, kSnesSeed, nullptr, 0};
// The last value is 4, not 0, because a, b, z and start come before dpad_up in the key table.
// Inserting a key ahead of the directions means moving it too.
const KuiPadBindsSpec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};

// Must stay in step with KUI_PAD_BINDS_WRAPPERS in the header. If a parameter type changes in one
// place alone, C++ takes the two as separate overloads, and callers fail only at link time.
#define KUI_PAD_BINDS_DEFINE(prefix, label_name, spec)                                                             \
  void prefix##_init(const char *path) { kui_pad_binds_init(&spec, path); }                                        \
  int prefix##_remember(const char *path, const char *guid, const char *name, int deadzone) {                      \
    return kui_pad_binds_remember(&spec, path, guid, name, deadzone);                                              \
  }                                                                                                                \
  int prefix##_save_profile(const char *path, const char *guid, const char *name, int custom, int deadzone) {      \
    return kui_pad_binds_save_profile(&spec, path, guid, name, custom, deadzone);                                  \
  }                                                                                                                \
  int prefix##_rename(const char *path, const char *guid, const char *name) {                                      \
    return kui_pad_binds_rename(&spec, path, guid, name);                                                          \
  }                                                                                                                \
  int prefix##_delete(const char *path, const char *guid) { return kui_pad_binds_delete(&spec, path, guid); }      \
  void prefix##_##label_name(const char *path, const char *guid, int input, char *out, int size) {                 \
    kui_pad_binds_label(&spec, path, guid, input, out, size);                                                      \
  }                                                                                                                \
  int prefix##_set(const char *path, const char *guid, int input, int kind, int code, int direction) {             \
    return kui_pad_binds_set(&spec, path, guid, input, kind, code, direction);                                     \
  }                                                                                                                \
  int prefix##_reset(const char *path, const char *guid) { return kui_pad_binds_reset(&spec, path, guid); }        \
  int prefix##_known_count(const char *path) { return kui_pad_binds_known_count(&spec, path); }                    \
  int prefix##_known_at(const char *path, int n, char *guid, int guid_size, char *name, int name_size) {          \
    return kui_pad_binds_known_at(&spec, path, n, guid, guid_size, name, name_size);                               \
  }                                                                                                                \
  void prefix##_name(const char *path, const char *guid, char *out, int size) {                                    \
    kui_pad_binds_name(&spec, path, guid, out, size);                                                              \
  }                                                                                                                \
  int prefix##_name_is_custom(const char *path, const char *guid) {                                                \
    return kui_pad_binds_name_is_custom(&spec, path, guid);                                                        \
  }                                                                                                                \
  int prefix##_deadzone(const char *path, const char *guid) { return kui_pad_binds_deadzone(&spec, path, guid); }

// The second argument names only the label wrapper: the Nintendo 64 one ends in _source, yet calls
// the same kui_pad_binds_label.
KUI_PAD_BINDS_DEFINE(kui_psx_pad_binds, label, kPsxPadSpec)
KUI_PAD_BINDS_DEFINE(kui_snes_pad_binds, label, kSnesPadSpec)
KUI_PAD_BINDS_DEFINE(kui_n64_pad_binds, source, kN64PadSpec)

void kui_n64_pad_binds_path(const char *base, char *out, int size) {
  // A base of "saves/run.cfg" gives "saves/input.ini".
  kui_pad_binds_sibling_path(base, "input.ini", out, size);
}

int kui_snes_pad_binds_index_from_ui(int ui_index) {
  // The range is tested before the table is read; 12 must equal the size of kUiToStore.
  return ui_index >= 0 && ui_index < 12 ? kUiToStore[ui_index] : -1;
}

const char *kui_snes_pad_binds_legacy_token(const char *text) {
  // The longest token in the table has 9 characters, so the length limit turns away nothing that
  // could match.
  if (!text || !text[0] || std::strlen(text) > 23) return nullptr;
  const std::string lower = kui_lower(text);
  for (const LegacyToken &t : kLegacyToken)
    if (lower == t.from) return t.to;
  // Null does not mean the text is invalid: a current SDL name such as "dpup" is no key in the
  // table and ends here as well.
  return nullptr;
}
