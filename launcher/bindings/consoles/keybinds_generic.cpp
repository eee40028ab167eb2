// The generic two-player keyboard store (see keybinds_generic.h).
#include "launcher/bindings/consoles/keybinds_generic.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "launcher/bindings/store_files.h"

namespace {

// Holds two tables of 16 SDL scancodes, keeps them in keybinds.ini and turns a keyboard state into
// pressed-button bits. Init picks the file and lays its lines over the tables; the setters change
// memory alone, and a save merges the tables into the file's present text. s_saved is a second
// copy that a failed save restores. The public calls count players from 1, while the helpers that
// work on lines index them from 0.
constexpr int kRows = 16;
struct Button {
  const char *name;
  int row;
};
// Names are lower case because read_file lowers a key before comparing it.
const Button s_buttons[kRows + 1] = {{"a", 0},      {"b", 1},       {"x", 2},     {"y", 3},     {"l", 4},
                                     {"r", 5},      {"start", 6},   {"select", 7}, {"up", 8},   {"down", 9},
                                     {"left", 10},  {"right", 11},  {"l2", 12},   {"r2", 13},   {"l3", 14},
                                     {"r3", 15},    {nullptr, -1}};
// 0 means unbound, so l3 and r3 start without a key.
const int32_t s_default_binds[kRows] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};
int32_t s_binds[2][kRows] = {{27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
                             {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0}};
int32_t s_saved[2][kRows] = {{27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
                              {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0}};  // as last read or written
std::string s_ini_path;
// Set when the file exists but could not be read; saves then fail without touching it until the
// next init.
bool s_blocked = false;

const char kHeader[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

int32_t *table(int player) { return player == 1 ? s_binds[0] : player == 2 ? s_binds[1] : nullptr; }

// "None" is no SDL key name and no alias, so it reads back as 0, unbound.
std::string key_name(int32_t code) {
  const char *n = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
  return n && n[0] ? n : "None";
}

std::string row_line(int player, int row) {
  char line[96];
  std::snprintf(line, sizeof line, "%-7s = %s", s_buttons[row].name, key_name(s_binds[player][s_buttons[row].row]).c_str());
  return line;
}

// SDL's own names come first, then short forms such as "lshift" (225). An unknown name gives 0,
// which unbinds the button.
int32_t name_to_scancode(const std::string &value) {
  const SDL_Scancode sc = SDL_GetScancodeFromName(value.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN) return sc;
  const std::string v = kui_lower(value.substr(0, 31));
  static const struct {
    const char *name;
    int32_t code;
  } kAliases[] = {{"enter", 40},   {"return", 40}, {"tab", 43},       {"space", 44}, {"lshift", 225},
                  {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},    {"backslash", 49}, {"esc", 41},
                  {"escape", 41},  {"backspace", 42}};
  for (const auto &a : kAliases)
    if (v == a.name) return a.code;
  return 0;
}

// Lays the file over the current tables: a row without a line keeps its value, and of two lines
// for one row the later wins. Lines outside the two player sections are skipped.
void read_file(const std::string &text) {
  int player = -1;
  for (const std::string &raw : kui_store_lines(text)) {
    const std::string line = kui_trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // For "[player1]" close is 8, so 7 characters are taken from position 1. Without a closing
      // bracket the rest of the line is the name.
      const std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      player = name == "player1" ? 0 : name == "player2" ? 1 : -1;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || player < 0) continue;
    const std::string key = kui_lower(kui_trim(line.substr(0, eq))), value = kui_trim(line.substr(eq + 1));
    for (int r = 0; r < kRows; r++)
      if (key == s_buttons[r].name) s_binds[player][s_buttons[r].row] = value.empty() ? 0 : name_to_scancode(value);
  }
}

const char *skip_blanks(const char *s) {
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

// Accepts the same header spellings as read_file (exact case, closing bracket optional), so a save
// edits a section that loading recognises.
bool header_is(const std::string &line, const char *name) {
  const char *s = skip_blanks(line.c_str());
  if (*s != '[') return false;
  const char *end = std::strchr(s + 1, ']');
  const std::string got = end ? std::string(s + 1, end) : std::string(s + 1);
  return got == name;
}

bool key_line(const std::string &line, const char *key, bool commented) {
  const char *s = skip_blanks(line.c_str());
  if (commented) {
    if (*s != '#') return false;
    s = skip_blanks(s + 1);
  } else if (*s == '#' || *s == ';') {
    return false;
  }
  const size_t n = std::strlen(key);
  // The next non-blank after the key must be '=', so key "l" does not match "l2 = Q".
  return strncasecmp(s, key, n) == 0 && *skip_blanks(s + n) == '=';
}

// One row set in the player's section as the INI key writer does it: the live line, else a
// commented one, else after the section's last non-blank line; a missing section is appended.
void place(std::vector<std::string> &lines, int player, int row) {
  const char *section = player == 0 ? "player1" : "player2";
  const std::string line = row_line(player, row);
  size_t at = lines.size();
  for (size_t i = 0; i < lines.size(); i++)
    if (header_is(lines[i], section)) {
      at = i;
      break;
    }
  // Writes the header and this row; the calls for the other rows then find the section and add
  // their lines below.
  if (at == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(std::string("[") + section + "]");
    lines.push_back(line);
    return;
  }
  size_t end = at + 1;
  while (end < lines.size() && *skip_blanks(lines[end].c_str()) != '[') end++;
  // The whole section is searched for a live line before a commented one. Otherwise "#a = Z" above
  // "a = X" would be replaced first, and the old live line below it would still win on loading.
  for (bool commented : {false, true})
    for (size_t i = at + 1; i < end; i++)
      if (key_line(lines[i], s_buttons[row].name, commented)) return void(lines[i] = line);
  // Starts at the header, so an empty section gets its row directly below it, and blank lines
  // before the next section stay where they are.
  size_t after = at;
  for (size_t i = at + 1; i < end; i++)
    if (*skip_blanks(lines[i].c_str())) after = i;
  lines.insert(lines.begin() + long(after + 1), line);
}

std::string whole_file() {
  std::string out = kHeader;
  for (int p = 0; p < 2; p++) {
    out += p == 0 ? "[player1]\n" : "[player2]\n";
    for (int r = 0; r < kRows; r++) out += row_line(p, r) + "\n";
    out += "\n";
  }
  return out;
}

void choose_file(const char *path) {
  s_ini_path = "keybinds.ini";
  if (!path) return;
  const char *slash = std::strrchr(path, '/');
  const char *back = std::strrchr(path, '\\');
  if (back && (!slash || back > slash)) slash = back;
  // The 14 covers the separator, the 12 characters of "keybinds.ini" and a terminator.
  // "cfg/settings.ini" gives "cfg/keybinds.ini"; a directory too long for the limit falls back to
  // the bare name.
  if (slash && (slash - path) + 14 <= 511) s_ini_path = std::string(path, size_t(slash - path + 1)) + "keybinds.ini";
}

}  // namespace

void kelmui_keybinds_init(const char *path) {
  choose_file(path);
  s_blocked = false;
  std::string text;
  const KuiFileState state = kui_store_read(s_ini_path.c_str(), &text);
  if (state == KUI_FILE_OK) {
    read_file(text);
    std::printf("[Keybinds] Loaded %s\n", s_ini_path.c_str());
  } else if (state == KUI_FILE_MISSING) {
    if (kui_store_write(s_ini_path.c_str(), whole_file())) std::printf("[Keybinds] Wrote %s\n", s_ini_path.c_str());
  } else {
    s_blocked = true;
    kui_store_notice("Cannot read %s; it is left as it is and the default keys are in use.", s_ini_path.c_str());
  }
  // Taken after every outcome, so a later failed save returns to the keys in use now.
  std::memcpy(s_saved, s_binds, sizeof s_saved);
}

// The pointer is to the live tables, so later changes show through it; player 2's row r is at 16 +
// r.
const int32_t *kelmui_keybinds_get() { return &s_binds[0][0]; }
int kelmui_keybinds_button_count() { return kRows; }
const char *kelmui_keybinds_button_name(int row) { return row >= 0 && row < kRows ? s_buttons[row].name : "?"; }

int32_t kelmui_keybinds_get_button(int player, int row) {
  const int32_t *t = table(player);
  return t && row >= 0 && row < kRows ? t[row] : 0;
}

// The scancode is stored unchecked; key_name and kelmui_keybinds_read_player test its range when
// they use it.
void kelmui_keybinds_set_button(int player, int row, int32_t scancode) {
  int32_t *t = table(player);
  if (t && row >= 0 && row < kRows) t[row] = scancode;
}

void kelmui_keybinds_reset_player(int player) {
  if (int32_t *t = table(player)) std::memcpy(t, s_default_binds, sizeof s_default_binds);
}

// Reads the file again before merging, so lines edited outside since init are kept. A file that
// has vanished is written whole.
int kelmui_keybinds_save() {
  if (s_ini_path.empty()) s_ini_path = "keybinds.ini";
  const char *file = s_ini_path.c_str();
  std::string text;
  const KuiFileState state = s_blocked ? KUI_FILE_UNREADABLE : kui_store_read(file, &text);
  bool ok = false;
  if (state == KUI_FILE_MISSING) {
    ok = kui_store_write(file, whole_file());
  } else if (state == KUI_FILE_OK) {
    std::vector<std::string> lines = kui_store_lines(text);
    for (int p = 0; p < 2; p++)
      for (int r = 0; r < kRows; r++) place(lines, p, r);
    ok = kui_store_write(file, kui_store_join(lines));
  }
  if (ok) {
    std::printf("[Keybinds] Wrote %s\n", file);
    std::memcpy(s_saved, s_binds, sizeof s_saved);
    return 1;
  }
  std::memcpy(s_binds, s_saved, sizeof s_saved);  // what stands is what was last saved
  return 0;
}

// The state array is indexed by scancode and must have SDL_NUM_SCANCODES entries. Row a sets bit 3
// and row right bit 4, so both held give 8 + 16 = 24; l2, r2, l3 and r3 have no bit here.
uint32_t kelmui_keybinds_read_player(const uint8_t *state, int player) {
  const int32_t *t = table(player);
  if (!state || !t) return 0;
  static const int kBit[12] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4};  // rows a..right
  uint32_t word = 0;
  for (int r = 0; r < 12; r++)
    if (t[r] > 0 && t[r] < SDL_NUM_SCANCODES && state[t[r]]) word |= 1u << kBit[r];
  return word;
}

// The pointer is into s_ini_path, so it must not be kept across another init.
const char *kui_keybinds_path() { return s_ini_path.c_str(); }
