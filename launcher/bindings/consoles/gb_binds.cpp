// The Game Boy binding store (see gb_binds.h).
#include "launcher/bindings/consoles/gb_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ini_kv.h"
#include "launcher/bindings/store_files.h"

namespace {

constexpr int kActions = 8;
const char *const kGbActionName[kActions] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Rows follow kGbActionName, columns are slots 0 and 1, and 0 leaves a slot empty, as in start's
// second one. make_unique also ranks against this table, so changing a default can change which
// duplicate survives a load.
const int32_t kGbDefaults[kActions][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

// One table serves the whole process, whatever path a call passes; 0 means unbound.
int32_t s_keys[kActions][2];
bool s_loaded = false;

std::string key_of(int action, int slot) {
  return std::string("keyboard.") + kGbActionName[action] + "." + std::to_string(slot);
}

void defaults() { std::memcpy(s_keys, kGbDefaults, sizeof s_keys); }

// Lays the file's entries over what s_keys already holds, so an action without a line keeps its
// default. With a repeated key the last usable line wins.
void gb_load_prefs(const char *path) {
  std::string text;
  const KuiFileState state = kui_store_read(path, &text);
  if (state == KUI_FILE_UNREADABLE)
    kui_store_notice("Cannot read %s; it is left as it is and the default bindings are in use.", path);
  if (state != KUI_FILE_OK) return;
  for (const std::string &raw : kui_store_lines(text)) {
    // The writer's rule (the INI key writer's): one line, one reading.
    const LauncherIniLine l = launcher_ini_line(raw);
    if (l.kind != LAUNCHER_INI_ENTRY) continue;
    const std::string &key = l.name, &value = l.value;
    for (int a = 0; a < kActions; a++)
      for (int slot = 0; slot < 2; slot++) {
        if (key != key_of(a, slot)) continue;
        // "key:29" gives 29, read from after the four-character prefix. A value in neither form
        // leaves the slot unchanged.
        if (value.compare(0, 4, "key:") == 0) s_keys[a][slot] = std::atoi(value.c_str() + 4);
        else if (value == "none") s_keys[a][slot] = 0;
      }
  }
}

// Each code held at more than one place stays at one: an explicit rebinding beats a default,
// then slot 0 beats slot 1, then the lower action.
void make_unique() {
  bool settled[512] = {};
  for (int a = 0; a < kActions; a++)
    for (int slot = 0; slot < 2; slot++) {
      const int32_t code = s_keys[a][slot];
      // The range test has to come before settled[code], which has room only for codes 0 to 511.
      if (code <= 0 || code >= 512 || settled[code]) continue;
      settled[code] = true;
      int best_a = -1, best_s = -1, best_rank = 99;
      for (int b = 0; b < kActions; b++)
        for (int t = 0; t < 2; t++) {
          if (s_keys[b][t] != code) continue;
          // The lowest rank wins: 0 and 2 for a rebound slot 0 and 1, 4 and 6 for a default there.
          // If the file binds a's slot 0 to 82 while up still has its default 82, a ranks 0 and up
          // ranks 4, so up's slot is cleared. A line that spells out the default ranks like no
          // line at all.
          const int rank = (kGbDefaults[b][t] == code ? 4 : 0) + (t == 1 ? 2 : 0);
          // The strict comparison keeps the first place found on a tie, which is the lower action.
          if (rank < best_rank) {
            best_rank = rank;
            best_a = b;
            best_s = t;
          }
        }
      for (int b = 0; b < kActions; b++)
        for (int t = 0; t < 2; t++)
          if (s_keys[b][t] == code && (b != best_a || t != best_s)) s_keys[b][t] = 0;
    }
}

// The order matters: the file goes over the defaults, and only then can clashes between the two be
// settled.
void load(const char *path) {
  defaults();
  if (path) gb_load_prefs(path);
  make_unique();
  s_loaded = true;
}

// Only the first use loads; a later call with another path keeps the table in memory, and
// kui_gb_binds_init is what forces a new read.
void ensure(const char *path) {
  if (!s_loaded) load(path);
}

bool is_key_line(const std::string &line, const std::string &key) {
  const LauncherIniLine l = launcher_ini_line(line);
  return l.kind == LAUNCHER_INI_ENTRY && l.name == key;
}

bool gb_write_prefs(const char *path) {
  if (!path) return true;
  std::string text;
  // An unreadable file stops the write here, before its content could be replaced by the 16 key
  // lines alone.
  if (kui_store_read(path, &text) == KUI_FILE_UNREADABLE) return false;
  std::vector<std::string> lines = kui_store_lines(text);
  for (int a = 0; a < kActions; a++)
    for (int slot = 0; slot < 2; slot++) {
      const std::string key = key_of(a, slot);
      const std::string line = s_keys[a][slot] ? key + "=key:" + std::to_string(s_keys[a][slot]) : key + "=none";
      // The reader takes the last line of a key: that one is replaced and earlier ones dropped.
      size_t last = lines.size();
      for (size_t i = 0; i < lines.size(); i++) {
        if (is_key_line(lines[i], key)) last = i;
      }
      // last still at lines.size() means the key has no line yet, so one is appended.
      if (last == lines.size()) {
        lines.push_back(line);
        continue;
      }
      lines[last] = line;
      std::vector<std::string> kept;
      for (size_t i = 0; i < lines.size(); i++) {
        if (i != last && is_key_line(lines[i], key)) continue;
        kept.push_back(std::move(lines[i]));
      }
      lines.swap(kept);
    }
  return kui_store_write(path, kui_store_join(lines));
}

// Applies body, then writes the file, and puts the old table back if the write fails. Only s_keys
// is restored, so body must change nothing else.
template <typename F>
int change(const char *path, F &&body) {
  int32_t before[kActions][2];
  std::memcpy(before, s_keys, sizeof before);
  body();
  if (gb_write_prefs(path)) return 1;
  std::memcpy(s_keys, before, sizeof before);
  return 0;
}

}  // namespace

void kui_gb_binds_init(const char *path) { load(path); }

int32_t kui_gb_binds_get_slot(const char *path, int action, int slot) {
  ensure(path);
  return action >= 0 && action < kActions && slot >= 0 && slot < 2 ? s_keys[action][slot] : 0;
}

int32_t kui_gb_binds_get(const char *path, int action) { return kui_gb_binds_get_slot(path, action, 0); }

int kui_gb_binds_set_slot(const char *path, int action, int slot, int32_t code) {
  ensure(path);
  // Arguments out of range change nothing and answer 1, as 0 is kept for a failed write. Code 0 is
  // accepted and unbinds the slot.
  if (action < 0 || action >= kActions || slot < 0 || slot > 1 || code < 0 || code >= 512) return 1;
  return change(path, [&] {
    // Clearing comes before storing, or the new binding would be wiped too. Giving 29 to b first
    // empties a's slot 0. Code 0 skips this, since many slots may be empty at once.
    if (code)
      for (auto &k : s_keys)
        for (int32_t &c : k)
          if (c == code) c = 0;
    s_keys[action][slot] = code;
  });
}

int kui_gb_binds_set(const char *path, int action, int32_t code) { return kui_gb_binds_set_slot(path, action, 0, code); }

int kui_gb_binds_reset(const char *path) {
  ensure(path);
  // The defaults repeat no code except 0, so make_unique is not needed here.
  return change(path, [&] { defaults(); });
}
