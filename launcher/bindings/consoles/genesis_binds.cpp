// The Genesis binding store (see genesis_binds.h). Button names in keys are matched without
// regard to letter case, so a hand-written "key.up" is read and later replaced, never doubled.
#include "launcher/bindings/consoles/genesis_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "launcher/bindings/store_files.h"

namespace {

constexpr int kPlayers = 4, kButtons = 12;
const char *const kGenKeyName[kButtons] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
const int32_t kGenDefaultKeyP1[kButtons] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const int32_t kGenDefaultKeyP2[kButtons] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
// Controller button indexes in the order of kGenKeyName; every player starts with this same row.
const int32_t kGenDefaultPad[kButtons] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

struct Pad {
  // kind is 0 for unbound, 1 for a button and 2 for an axis. direction is -1 or 1 for an axis and
  // 0 otherwise.
  int32_t kind, index, direction;
};
// Plain arrays without pointers, so change can save and restore the whole store by assignment.
struct Store {
  int32_t key[kPlayers][kButtons];
  Pad pad[kPlayers][kButtons];
};
Store s_store;
bool s_init = false;

// A null or empty path means settings.ini in the working directory, so there is no memory-only
// mode here. Reading and writing both go through this function and so agree on the file.
const char *file_of(const char *path) { return path && path[0] ? path : "settings.ini"; }

void defaults(int p) {
  for (int b = 0; b < kButtons; b++) {
    // Only the first two players have default keys; the other two start with 0 in every key cell.
    s_store.key[p][b] = p == 0 ? kGenDefaultKeyP1[b] : p == 1 ? kGenDefaultKeyP2[b] : 0;
    s_store.pad[p][b] = {1, kGenDefaultPad[b], 0};
  }
}

std::string strip(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) b--;
  return s.substr(a, b - a);
}

int button_of(const std::string &name) {
  for (int b = 0; b < kButtons; b++)
    if (strcasecmp(name.c_str(), kGenKeyName[b]) == 0) return b;
  return -1;
}

// Lays the file over the defaults already in the store; if it cannot be read, they stand. Entries
// count only inside an [input.pN] section, where N is the player index plus one.
void gen_load_ini(const char *path) {
  std::string text;
  if (kui_store_read(file_of(path), &text) != KUI_FILE_OK) return;
  int player = -1;
  for (const std::string &raw : kui_store_lines(text)) {
    const std::string line = strip(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // Any header ends the current player's section, so key lines under an unrelated header are
      // ignored.
      player = -1;
      for (int p = 0; p < kPlayers; p++)
        if (line == "[input.p" + std::to_string(p + 1) + "]") player = p;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || player < 0) continue;
    const std::string key = strip(line.substr(0, eq)), value = strip(line.substr(eq + 1));
    if (key.size() > 4 && strncasecmp(key.c_str(), "key.", 4) == 0) {
      const int b = button_of(key.substr(4));
      if (b >= 0) s_store.key[player][b] = std::atoi(value.c_str());
    } else if (key.size() > 4 && strncasecmp(key.c_str(), "pad.", 4) == 0) {
      const int b = button_of(key.substr(4));
      if (b < 0) continue;
      Pad &pad = s_store.pad[player][b];
      // A pad line replaces the default even when its value is "none" or in no known form; the
      // cell is then unbound.
      pad = {0, 0, 0};
      if (value.compare(0, 7, "button:") == 0) {
        pad = {1, std::atoi(value.c_str() + 7), 0};
      } else if (value.compare(0, 5, "axis:") == 0) {
        const size_t last = value.rfind(':');
        // For "axis:2:-", atoi stops at the second colon and gives 2, and the '-' after the last
        // colon gives -1. For "axis:2" the last colon is at 4, part of the prefix, so the
        // direction is 1.
        pad = {2, std::atoi(value.c_str() + 5), last > 4 && last + 1 < value.size() && value[last + 1] == '-' ? -1 : 1};
      }
    }
  }
}

// Starts all players from the defaults, so a reload keeps nothing from the earlier store. s_init
// is set even when the file could not be read, and ensure then does not try again.
void load(const char *path) {
  for (int p = 0; p < kPlayers; p++) defaults(p);
  gen_load_ini(path);
  s_init = true;
}

void ensure(const char *path) {
  if (!s_init) load(path);
}

const char *skip_blanks(const char *s) {
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

// The line sets `key` (letter case aside): the key, optional blanks and tabs, then '='.
bool sets_key(const std::string &line, const std::string &key) {
  const char *s = skip_blanks(line.c_str());
  if (strncasecmp(s, key.c_str(), key.size()) != 0) return false;
  // A match above proves the line has at least key.size() characters, so this offset stays inside
  // it. Requiring '=' next rejects a longer name with the same beginning.
  return *skip_blanks(s + key.size()) == '=';
}

// Merges one player's 24 lines into the file's current text, leaving other sections and unknown
// lines in place. An unreadable file is not written at all.
bool gen_write_player(const char *path, int p) {
  std::string text;
  if (kui_store_read(file_of(path), &text) == KUI_FILE_UNREADABLE) return false;
  std::vector<std::string> lines = kui_store_lines(text);
  std::vector<std::pair<std::string, std::string>> own;  // key, whole line
  char line[96];
  for (int b = 0; b < kButtons; b++) {
    std::snprintf(line, sizeof line, "key.%s = %d", kGenKeyName[b], s_store.key[p][b]);
    own.emplace_back(std::string("key.") + kGenKeyName[b], line);
  }
  for (int b = 0; b < kButtons; b++) {
    const Pad &pad = s_store.pad[p][b];
    char value[32];
    if (pad.kind == 1) std::snprintf(value, sizeof value, "button:%d", pad.index);
    else if (pad.kind == 2) std::snprintf(value, sizeof value, "axis:%d:%c", pad.index, pad.direction < 0 ? '-' : '+');
    else std::snprintf(value, sizeof value, "none");
    std::snprintf(line, sizeof line, "pad.%s = %s", kGenKeyName[b], value);
    own.emplace_back(std::string("pad.") + kGenKeyName[b], line);
  }
  const std::string header = "[input.p" + std::to_string(p + 1) + "]";
  size_t at = lines.size();
  for (size_t i = 0; i < lines.size(); i++)
    if (std::strncmp(skip_blanks(lines[i].c_str()), header.c_str(), header.size()) == 0) {
      at = i;
      break;
    }
  if (at == lines.size()) {
    // A blank line sets the new section apart, unless the text is empty or already ends with one.
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(header);
    for (const auto &o : own) lines.push_back(o.second);
  } else {
    // end is one past the section's last line: the next line that opens with '[', or the end of
    // the file.
    size_t end = at + 1;
    while (end < lines.size() && *skip_blanks(lines[end].c_str()) != '[') end++;
    for (const auto &o : own) {
      bool done = false;
      for (size_t i = at + 1; i < end && !done; i++)
        if (sets_key(lines[i], o.first)) {
          lines[i] = o.second;
          done = true;
        }
      if (done) continue;
      // A missing key goes after the section's last non-blank line, so the blank lines before the
      // next header stay there. With the header at 3, entries at 4 and 5, a blank at 6 and the
      // next header at 7, it is inserted at 6.
      size_t after = at;
      for (size_t i = at + 1; i < end; i++)
        if (*skip_blanks(lines[i].c_str())) after = i;
      lines.insert(lines.begin() + long(after + 1), o.second);
      // The section grew by one line, so its end moves too; otherwise the search for the next key
      // would miss the last line.
      end++;
    }
  }
  return kui_store_write(file_of(path), kui_store_join(lines));
}

bool in_range(int p, int b) { return p >= 0 && p < kPlayers && b >= 0 && b < kButtons; }

// Applies body, writes player p's section, and restores the whole store if that fails. body must
// touch only player p, because no other section is written.
template <typename F>
int change(const char *path, int p, F &&body) {
  const Store before = s_store;
  body();
  if (gen_write_player(path, p)) return 1;
  s_store = before;
  return 0;
}

}  // namespace

void kui_genesis_binds_init(const char *path) { load(path); }

// Players count from 0 here; one out of range reads as unbound.
int32_t kui_genesis_binds_get_key(const char *path, int player, int button) {
  ensure(path);
  return in_range(player, button) ? s_store.key[player][button] : 0;
}

void kui_genesis_binds_get_pad(const char *path, int player, int button, int32_t *kind, int32_t *index,
                               int32_t *direction) {
  ensure(path);
  // Out of range reads as an unbound cell, and each output pointer may be null.
  const Pad pad = in_range(player, button) ? s_store.pad[player][button] : Pad{0, 0, 0};
  if (kind) *kind = pad.kind;
  if (index) *index = pad.index;
  if (direction) *direction = pad.direction;
}

int kui_genesis_binds_set_key(const char *path, int player, int button, int32_t scancode) {
  ensure(path);
  if (!in_range(player, button)) return 1;
  // The scancode is stored as given, and other buttons holding the same one keep it, unlike in the
  // Game Boy store.
  return change(path, player, [&] { s_store.key[player][button] = scancode; });
}

int kui_genesis_binds_set_pad(const char *path, int player, int button, int kind, int index, int direction) {
  ensure(path);
  if (!in_range(player, button)) return 1;
  return change(path, player, [&] {
    // An axis direction is reduced to its sign, with 0 counted as positive: -5 is stored as -1.
    // Other kinds store 0.
    s_store.pad[player][button] = {kind, index, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
  });
}

int kui_genesis_binds_reset(const char *path, int player) {
  ensure(path);
  if (player < 0 || player >= kPlayers) return 1;
  // Restores both the keys and the pad cells of this player; the others keep theirs.
  return change(path, player, [&] { defaults(player); });
}
