// The NES binding store and its file, keybinds.ini. The file is created with a commented default
// text when missing and from then on changed key by key; the game window reads its [zapper]
// section too, so the store always writes "zapper", "mouse", "crosshair" and "true"/"false".
#include "launcher/bindings/nes_binds.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "base/files.h"
#include "base/ini_kv.h"
#include "launcher/bindings/store_files.h"

namespace {

// Keeps the key bindings in static tables that mirror the file. kui_nes_binds_init sets the
// defaults, lays the file's values over them and writes what the file lacks; most other calls run
// it on first use through ensure_loaded. A setter changes the table first, because the write
// helpers take their value from it, and then writes the key. If that fails, a single key is put
// back from a saved copy, while a change of several keys reads the file again. There is one set of
// tables whatever path is passed, so callers should keep to one path.
constexpr int kPlayers = 4, kButtons = 8, kCamera = 12;

// This order is the button index used by the tables and by the public calls.
const char *const kNesKbKeyName[kButtons] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// SDL scancodes in the order of kNesKbKeyName; start is 40, the code the alias table gives for
// "return".
const int32_t kNesDefaultsP1[kButtons] = {82, 81, 80, 79, 29, 27, 40, 49};
const int32_t kNesDefaultsP2[kButtons] = {26, 22, 4, 7, 14, 15, 49, 229};
// Order of the button lines in the default file: a, b, select, start, up, down, left, right.
const int kRunnerOrder[kButtons] = {4, 5, 7, 6, 0, 1, 2, 3};
const char *const kNesCameraKeyName[kCamera] = {"look_up",   "look_down",     "look_left",     "look_right",
                                                "roll_left", "roll_right",    "zoom_in",       "zoom_out",
                                                "sprite_smaller", "sprite_larger", "reset", "toggle"};
const int32_t kNesCameraDefaults[kCamera] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

int32_t s_nes_binds[kPlayers][kButtons];
int32_t s_nes_camera_binds[kCamera];
// Marks the camera keys found by the current load, so that init can tell a key set to None from
// one that is absent.
int32_t s_nes_camera_seen[kCamera];
int32_t s_nes_zapper_mouse = 1, s_nes_zapper_crosshair = 1;
int32_t s_nes_binds_init = 0;

// Also clears the seen marks, so each load counts only what it finds itself. Players 3 and 4 start
// unbound.
void reset_tables() {
  for (int b = 0; b < kButtons; b++) {
    s_nes_binds[0][b] = kNesDefaultsP1[b];
    s_nes_binds[1][b] = kNesDefaultsP2[b];
    s_nes_binds[2][b] = s_nes_binds[3][b] = 0;
  }
  std::memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof s_nes_camera_binds);
  std::memset(s_nes_camera_seen, 0, sizeof s_nes_camera_seen);
  s_nes_zapper_mouse = s_nes_zapper_crosshair = 1;
}

const char *file_of(const char *path) { return path && path[0] ? path : "keybinds.ini"; }

// Loads once; later calls do not notice changes made to the file by others.
void ensure_loaded(const char *path) {
  if (!s_nes_binds_init) kui_nes_binds_init(path);
}

std::string lower(std::string s) {
  // The cast is needed because tolower is undefined for negative char values.
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The match is exact, so key must already be in lower case.
int index_of(const char *const *names, int count, const std::string &key) {
  for (int i = 0; i < count; i++)
    if (key == names[i]) return i;
  return -1;
}

// NONE covers the sections this store does not read, such as [gamepad1], whose entries are
// skipped.
enum Section { NONE, PLAYER, ZAPPER, CAMERA };

// Reads the file's keys into the tables; false when it cannot be read whole (*missing: it is not there).
bool read_file(const char *path, bool *missing) {
  std::string text;
  const KuiFileState state = kui_store_read(path, &text);
  *missing = state == KUI_FILE_MISSING;
  if (state == KUI_FILE_UNREADABLE)
    kui_store_notice("Cannot read %s; it is left as it is and the default bindings are in use.", path);
  if (state != KUI_FILE_OK) return false;
  Section section = NONE;
  int player = 0;
  // Whole lines under the key writer's rule: the tail of a long comment is never an entry.
  for (const std::string &raw : kui_store_lines(text)) {
    const LauncherIniLine l = launcher_ini_line(raw);
    if (l.kind == LAUNCHER_INI_HEADER) {
      // Section names match without regard to case, as the key writer finds them.
      const std::string name = lower(l.name);
      // Reset at each header, so the keys of an unknown section are not taken for those of the
      // section above it.
      section = NONE;
      // The length test keeps out names such as "player10"; "player3" selects table row 2.
      if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '1' && name[6] <= '4') {
        section = PLAYER;
        player = name[6] - '1';
      } else if (name == "zapper") {
        section = ZAPPER;
      } else if (name == "camera") {
        section = CAMERA;
      }
      continue;
    }
    if (l.kind != LAUNCHER_INI_ENTRY || section == NONE) continue;
    const std::string key = lower(l.name);
    const std::string &value = l.value;
    if (section == PLAYER) {
      const int b = index_of(kNesKbKeyName, kButtons, key);
      // "None" and names nobody knows both become 0, unbound.
      if (b >= 0) s_nes_binds[player][b] = nes_kb_name_to_scancode(value.c_str());
    } else if (section == ZAPPER) {
      // Anything that is not a recognised "on" word switches the option off, unknown words
      // included.
      const int on = kui_ini_flag(value.substr(0, 15).c_str()) == 1;
      if (key == "mouse") s_nes_zapper_mouse = on;
      else if (key == "crosshair") s_nes_zapper_crosshair = on;
    } else {
      const int c = index_of(kNesCameraKeyName, kCamera, key);
      if (c >= 0) {
        s_nes_camera_binds[c] = nes_kb_name_to_scancode(value.c_str());
        // Set even when the key is unbound, so init does not put the default back over a "None".
        s_nes_camera_seen[c] = 1;
      }
    }
  }
  return true;
}

void add_line(std::string &out, const char *line) { out.append(line).push_back('\n'); }

void add_key(std::string &out, const char *key, int32_t code) {
  char line[128];
  std::snprintf(line, sizeof line, "%s = %s", key, kui_nes_key_text(code));
  add_line(out, line);
}

// Takes its values from the tables, so it must run after reset_tables to give the defaults. Only
// players 1 and 2 get a section, since the other two have no keys to list.
std::string default_text() {
  std::string t;
  add_line(t, "# NES Controller Keybinds");
  add_line(t, "# Edit key names to customize. Use SDL key names.");
  add_line(t, "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right");
  add_line(t, "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift");
  add_line(t, "");
  for (int p = 0; p < 2; p++) {
    char header[24];
    std::snprintf(header, sizeof header, "[player%d]", p + 1);
    add_line(t, header);
    for (int b : kRunnerOrder) add_key(t, kNesKbKeyName[b], s_nes_binds[p][b]);
    add_line(t, "");
  }
  add_line(t, "[zapper]");
  add_line(t, "# Mouse as the Zapper light gun (default on for Zapper games):");
  add_line(t, "# left click = trigger, mouse position = aim.  Set false to disable.");
  add_line(t, s_nes_zapper_mouse ? "mouse = true" : "mouse = false");
  add_line(t, "# Show a crosshair at the aim point (and hide the OS cursor).");
  add_line(t, s_nes_zapper_crosshair ? "crosshair = true" : "crosshair = false");
  add_line(t, "");
  add_line(t, "[camera]");
  add_line(t, "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.");
  for (int c = 0; c < kCamera; c++) add_key(t, kNesCameraKeyName[c], s_nes_camera_binds[c]);
  add_line(t, "");
  add_line(t, "# Gamepad bindings (SDL game-controller button names).");
  add_line(t, "# Values may list multiple buttons separated by commas, e.g. \"a, b\".");
  add_line(t, "# Valid names: a b x y back start guide leftshoulder rightshoulder");
  add_line(t, "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).");
  add_line(t, "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.");
  add_line(t, "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).");
  add_line(t, "");
  for (int g = 1; g <= 2; g++) {
    char header[24];
    std::snprintf(header, sizeof header, "[gamepad%d]", g);
    add_line(t, header);
    for (const char *l : {"a = a,b", "b = x,y", "select = back", "start = start", "up = dpup", "down = dpdown",
                          "left = dpleft", "right = dpright", "deadzone = 16000", "analog = true"})
      add_line(t, l);
    add_line(t, "");
  }
  return t;
}

// Writes what the table holds now, so the table has to be changed before the call.
int write_player_key(const char *path, int player, int button) {
  char section[24];
  std::snprintf(section, sizeof section, "player%d", player + 1);
  return launcher_ini_kv_write(file_of(path), section, kNesKbKeyName[button], kui_nes_key_text(s_nes_binds[player][button]));
}

int write_camera_key(const char *path, int index) {
  return launcher_ini_kv_write(file_of(path), "camera", kNesCameraKeyName[index],
                               kui_nes_key_text(s_nes_camera_binds[index]));
}

// After a failed write: the tables again as the file holds them.
int reload(const char *path) {
  kui_nes_binds_init(path);
  return 0;
}

}  // namespace

// Codes outside SDL's range and codes for which SDL has no name give "None", which reads back as
// 0.
const char *kui_nes_key_text(int32_t scancode) {
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return "None";
  const char *name = SDL_GetScancodeName(SDL_Scancode(scancode));
  return name && name[0] ? name : "None";
}

// SDL's own names are tried first, then the aliases in lower case. "LShift" is not an SDL name, so
// it is lowered to "lshift" and gives 225.
int32_t nes_kb_name_to_scancode(const char *name) {
  if (!name || !name[0]) return 0;
  const SDL_Scancode code = SDL_GetScancodeFromName(name);
  if (code != SDL_SCANCODE_UNKNOWN) return code;
  static const struct {
    const char *alias;
    int32_t code;
  } kAliases[] = {{"enter", 40},   {"return", 40}, {"tab", 43},       {"space", 44}, {"lshift", 225},
                  {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},     {"backslash", 49},
                  {"esc", 41},     {"escape", 41}, {"backspace", 42}};
  const std::string l = lower(std::string(name).substr(0, 31));
  for (const auto &a : kAliases)
    if (l == a.alias) return a.code;
  return 0;
}

// Answers 1 for on, 0 for off and -1 for null or an unknown word, leaving the caller to decide
// what unknown means.
int kui_ini_flag(const char *value) {
  if (!value) return -1;
  for (const char *on : {"true", "yes", "on", "1"})
    if (!strcasecmp(value, on)) return 1;
  for (const char *off : {"false", "no", "off", "0"})
    if (!strcasecmp(value, off)) return 0;
  return -1;
}

// The defaults must be in place before the file is read, because read_file sets only the keys it
// finds.
void kui_nes_binds_init(const char *path) {
  path = file_of(path);
  reset_tables();
  bool missing = false;
  if (read_file(path, &missing)) {
    // Camera keys the file lacks are added with their default values; the other keys are left
    // absent.
    for (int c = 0; c < kCamera; c++)
      if (!s_nes_camera_seen[c]) write_camera_key(path, c);
  } else if (missing) {
    // Only a file that is not there is created: one that cannot be read is never replaced.
    const std::string text = default_text();
    save_atomic(path, text.data(), text.size());
  }
  // Set even when the file could not be read or created, so the getters do not try again on each
  // call.
  s_nes_binds_init = 1;
}

// An index out of range answers 0, the same as an unbound button.
int32_t kui_nes_binds_get(const char *path, int player, int button) {
  ensure_loaded(path);
  if (player < 0 || player >= kPlayers || button < 0 || button >= kButtons) return 0;
  return s_nes_binds[player][button];
}

// On failure the table goes back to the old code, so it does not show a binding the file lacks.
int kui_nes_binds_set(const char *path, int player, int button, int32_t scancode) {
  if (player < 0 || player >= kPlayers || button < 0 || button >= kButtons) return 0;
  ensure_loaded(path);
  const int32_t before = s_nes_binds[player][button];
  s_nes_binds[player][button] = scancode;
  if (write_player_key(path, player, button)) return 1;
  s_nes_binds[player][button] = before;
  return 0;
}

// Players 3 and 4 are reset to unbound.
int kui_nes_binds_reset(const char *path, int player) {
  if (player < 0 || player >= kPlayers) return 0;
  ensure_loaded(path);
  for (int b = 0; b < kButtons; b++)
    s_nes_binds[player][b] = player == 0 ? kNesDefaultsP1[b] : player == 1 ? kNesDefaultsP2[b] : 0;
  // The keys are written one by one, so a failure can leave some of them changed. Putting the old
  // table back would not match such a file; reading it again does.
  for (int b = 0; b < kButtons; b++)
    if (!write_player_key(path, player, b)) return reload(path);
  return 1;
}

void kui_nes_zapper_get(const char *path, int32_t *mouse, int32_t *crosshair) {
  ensure_loaded(path);
  if (mouse) *mouse = s_nes_zapper_mouse;
  if (crosshair) *crosshair = s_nes_zapper_crosshair;
}

// Does not load the tables first. If they are not loaded yet, the next getter runs init, which
// takes these values back from the file.
int kui_nes_zapper_set(const char *path, int32_t mouse, int32_t crosshair) {
  const int32_t old_mouse = s_nes_zapper_mouse, old_crosshair = s_nes_zapper_crosshair;
  s_nes_zapper_mouse = mouse ? 1 : 0;
  s_nes_zapper_crosshair = crosshair ? 1 : 0;
  const char *file = file_of(path);
  if (launcher_ini_kv_write(file, "zapper", "mouse", s_nes_zapper_mouse ? "true" : "false") &&
      launcher_ini_kv_write(file, "zapper", "crosshair", s_nes_zapper_crosshair ? "true" : "false"))
    return 1;
  // Once the tables are loaded, the file decides, as "mouse" may have been written before
  // "crosshair" failed. Before that, the two old values are simply restored.
  if (s_nes_binds_init) return reload(path);
  s_nes_zapper_mouse = old_mouse;
  s_nes_zapper_crosshair = old_crosshair;
  return 0;
}

int32_t kui_nes_camera_bind_get(const char *path, int index) {
  ensure_loaded(path);
  return index >= 0 && index < kCamera ? s_nes_camera_binds[index] : 0;
}

// Follows the same change, write and undo steps as kui_nes_binds_set.
int kui_nes_camera_bind_set(const char *path, int index, int32_t scancode) {
  ensure_loaded(path);
  if (index < 0 || index >= kCamera) return 0;
  const int32_t before = s_nes_camera_binds[index];
  s_nes_camera_binds[index] = scancode;
  if (write_camera_key(path, index)) return 1;
  s_nes_camera_binds[index] = before;
  return 0;
}

// Like the player reset, it writes twelve separate keys and reads the file again at the first
// failure.
int kui_nes_camera_bind_reset(const char *path) {
  ensure_loaded(path);
  std::memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof s_nes_camera_binds);
  for (int c = 0; c < kCamera; c++)
    if (!write_camera_key(path, c)) return reload(path);
  return 1;
}
