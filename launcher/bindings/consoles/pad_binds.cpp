// The generic pad mapping store (see pad_binds.h). One store per console spec, claimed on first
// use; the UI thread alone uses them.
#include "launcher/bindings/consoles/pad_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/store_files.h"

namespace {

// Holds controller mappings as text, one store per spec: a shared mapping plus a profile for each
// known controller GUID. The public calls that need a store get it through ensure_init, which
// claims a slot, reads the file and repairs or upgrades what it finds. Changes run through change,
// which copies the store, edits it, rewrites the managed sections of the file and puts the copy
// back if that fails. Readers look at the store in memory and do not create profiles.
KuiPadBindsStore s_stores[KUI_PAD_MAX_STORES];

// Cuts text that is too long and always terminates it; size counts the terminator, so a 48-byte
// field holds 47 characters.
void copy(char *dst, size_t size, const std::string &src) {
  std::snprintf(dst, size, "%s", src.c_str());
}

// Bounds the loops over the fixed-size mapping arrays, whatever count the spec gives.
int inputs(const KuiPadBindsSpec *spec) {
  if (spec->input_count < 0) return 0;
  return spec->input_count > KUI_PAD_MAX_INPUTS ? KUI_PAD_MAX_INPUTS : spec->input_count;
}

const char *default_of(const KuiPadBindsSpec *spec, int i) {
  return spec->default_bindings && spec->default_bindings[i] ? spec->default_bindings[i] : "";
}

int clamp_deadzone(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

bool empty(const char *s) { return !s || !s[0]; }

// The comparison is exact, and GUIDs read from the file are lower-cased, so callers must pass
// lower case to match them.
KuiPadProfile *find(KuiPadBindsStore *s, const char *guid) {
  if (empty(guid)) return nullptr;
  for (KuiPadProfile &p : s->profiles)
    if (p.in_use && std::strcmp(p.guid, guid) == 0) return &p;
  return nullptr;
}

// Gives the existing profile or fills the first free one; null means an empty GUID or no free
// profile, and callers must test for it.
KuiPadProfile *alloc_map(KuiPadBindsStore *s, const char *guid) {
  if (KuiPadProfile *p = find(s, guid)) return p;
  if (empty(guid)) return nullptr;
  for (KuiPadProfile &p : s->profiles) {
    if (p.in_use) continue;
    p = KuiPadProfile{};
    p.in_use = 1;
    p.deadzone = clamp_deadzone(s->spec->default_deadzone);
    copy(p.guid, sizeof p.guid, guid);
    // A new profile starts from the shared mapping as it stands now; where that is unbound it
    // takes the spec's default.
    for (int i = 0; i < inputs(s->spec); i++)
      copy(p.mapping[i], sizeof p.mapping[i], s->mapping[i][0] ? s->mapping[i] : default_of(s->spec, i));
    return &p;
  }
  return nullptr;
}

// The key is lowered but the spec's names are not, so input_names must be lower case to match. A
// key that is no input is ignored.
void parse_mapping_line(const KuiPadBindsSpec *spec, char mapping[][48], const std::string &key, std::string value) {
  const std::string k = kui_lower(key.substr(0, 31));
  for (int i = 0; i < inputs(spec); i++) {
    if (k != spec->input_names[i]) continue;
    value = value.substr(0, 47);
    // Of a list, the first entry alone is kept: "dpup, lefty-" becomes "dpup".
    const size_t comma = value.find(',');
    if (comma != std::string::npos) value.erase(comma);
    value = kui_lower(kui_trim(value));
    if (value == "none" || value == "disabled") value.clear();
    copy(mapping[i], 48, value);
    return;
  }
}

// Defaults, then the file; the file's state is the answer.
KuiFileState load_ini(KuiPadBindsStore *s) {
  const KuiPadBindsSpec *spec = s->spec;
  // Entries past the spec's inputs are cleared too, so nothing remains from an earlier load.
  for (int i = 0; i < KUI_PAD_MAX_INPUTS; i++) copy(s->mapping[i], 48, i < inputs(spec) ? default_of(spec, i) : "");
  for (KuiPadProfile &p : s->profiles) p = KuiPadProfile{};
  std::string text;
  const KuiFileState state = kui_store_read(s->path, &text);
  if (state != KUI_FILE_OK) return state;
  std::string section;
  for (const std::string &raw : kui_store_lines(text)) {
    const std::string line = kui_trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      section = kui_lower(line.substr(1, close == std::string::npos ? std::string::npos : close - 1).substr(0, 95));
      // The header alone creates the profile, even with no lines below it. The size test turns
      // away "[mapping.]", which has no GUID.
      if (section.size() > 8 && section.compare(0, 8, "mapping.") == 0) alloc_map(s, section.c_str() + 8);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || section.empty()) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value = line.substr(eq + 1);
    // A value of blanks alone has no first non-blank, so its full length is erased.
    value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
    if (section == "mapping") {
      parse_mapping_line(spec, s->mapping, key, value);
    } else if (section.size() > 8 && section.compare(0, 8, "mapping.") == 0) {
      KuiPadProfile *p = find(s, section.c_str() + 8);
      // There is no profile when the table was full at the header; the section's lines are then
      // passed over.
      if (!p) continue;
      const std::string k = kui_lower(key.substr(0, 31));
      if (k == "deadzone") p->deadzone = clamp_deadzone(std::atoi(value.c_str()));
      else if (k == "name_custom") p->name_custom = std::atoi(value.c_str()) != 0;
      else if (k == "name") {
        // Fills an empty name only, while a [gamepads] line overwrites, so [gamepads] wins in
        // whichever order the sections come.
        if (!p->name[0]) copy(p->name, sizeof p->name, value.substr(0, 63));
      } else parse_mapping_line(spec, p->mapping, key, value);
    } else if (section == "gamepads") {
      const std::string guid = kui_lower(key.substr(0, 39));
      if (KuiPadProfile *p = alloc_map(s, guid.c_str())) copy(p->name, sizeof p->name, value.substr(0, 63));
    }
  }
  return KUI_FILE_OK;
}

// Repairs a direction that holds another direction's default while that other one still has it
// too. With defaults dpup and dpdown, up = dpdown beside down = dpdown puts up back to dpup. A
// swapped pair is left alone, because neither entry is at its own default.
bool heal_cardinals(const KuiPadBindsSpec *spec, char mapping[][48]) {
  const int first = spec->first_cardinal < 0 ? 0 : spec->first_cardinal;
  int last = first + spec->cardinal_count;
  if (last > inputs(spec)) last = inputs(spec);
  bool changed = false;
  for (int i = first; i < last; i++) {
    const char *own = default_of(spec, i);
    // Unbound directions and those at their own default need no repair.
    if (!mapping[i][0] || std::strcmp(mapping[i], own) == 0) continue;
    for (int j = first; j < last; j++) {
      if (j == i || std::strcmp(default_of(spec, j), mapping[i]) != 0 || std::strcmp(mapping[j], default_of(spec, j)) != 0)
        continue;
      copy(mapping[i], 48, own);
      changed = true;
      break;
    }
  }
  return changed;
}

// Expects a lower-cased name. Sections named here are dropped and written anew by write_ini, so
// text added to them by hand is lost.
bool managed(const std::string &name) {
  return name == "mapping" || name == "gamepads" || name.compare(0, 8, "mapping.") == 0;
}

// The managed sections written anew after every kept line; false when the file was not written.
bool write_ini(KuiPadBindsStore *s) {
  if (s->blocked) return false;
  const KuiPadBindsSpec *spec = s->spec;
  int width = spec->key_width;
  if (width <= 0) {
    // 11 is the length of "name_custom", the longest key besides the input names, so the equals
    // signs line up.
    width = 11;
    for (int i = 0; i < inputs(spec); i++) width = std::max(width, int(std::strlen(spec->input_names[i])));
  }
  std::string text;
  // The file is read again so that other sections keep their present text; one that cannot be read
  // must not be replaced.
  if (kui_store_read(s->path, &text) == KUI_FILE_UNREADABLE) return false;
  std::string out;
  // Each header line switches this on or off, so a comment inside a managed section goes with it,
  // and lines before the first header are kept.
  bool skipping = false;
  for (const std::string &line : kui_store_lines(text)) {
    if (line.empty()) continue;
    const size_t lead = line.find_first_not_of(" \t");
    if (lead != std::string::npos && line[lead] == '[') {
      const size_t close = line.find(']', lead);
      skipping = managed(kui_lower(line.substr(lead + 1, close == std::string::npos ? std::string::npos : close - lead - 1)));
    }
    if (!skipping) out.append(line).push_back('\n');
  }
  // Added only when nothing was kept; otherwise the header text would be repeated at every write.
  if (out.empty() && spec->header_text) out = spec->header_text;
  char row[160];
  bool named = false;
  for (const KuiPadProfile &p : s->profiles) named |= p.in_use && p.name[0];
  // Without a named profile the [gamepads] section is left out altogether.
  if (named) {
    out += "[gamepads]\n";
    for (const KuiPadProfile &p : s->profiles)
      if (p.in_use && p.name[0]) out += std::string(p.guid) + " = " + p.name + "\n";
    out += "\n";
  }
  // An unbound input is written as "none" and not left out, because a missing line would bring
  // back the default at the next load.
  auto entry = [&](const char *key, const char *value) {
    std::snprintf(row, sizeof row, "%-*s = %s\n", width, key, value && value[0] ? value : "none");
    out += row;
  };
  out += "[mapping]\n";
  for (int i = 0; i < inputs(spec); i++) entry(spec->input_names[i], s->mapping[i]);
  out += "\n";
  for (const KuiPadProfile &p : s->profiles) {
    if (!p.in_use) continue;
    out += std::string("[mapping.") + p.guid + "]\n";
    std::snprintf(row, sizeof row, "%-*s = %d\n", width, "deadzone", clamp_deadzone(p.deadzone));
    out += row;
    std::snprintf(row, sizeof row, "%-*s = %d\n", width, "name_custom", p.name_custom ? 1 : 0);
    out += row;
    for (int i = 0; i < inputs(spec); i++) entry(spec->input_names[i], p.mapping[i]);
    out += "\n";
  }
  return kui_store_write(s->path, out);
}

// current_probes is a list of line beginnings ended by null; one match, after leading blanks,
// marks the file as being in the current layout. Case counts.
bool has_probe_line(const KuiPadBindsSpec *spec, const std::string &text) {
  for (const std::string &raw : kui_store_lines(text)) {
    const size_t lead = raw.find_first_not_of(" \t\r");
    if (lead == std::string::npos) continue;
    for (const char *const *p = spec->current_probes; *p; p++)
      if (raw.compare(lead, std::strlen(*p), *p) == 0) return true;
  }
  return false;
}

void load(KuiPadBindsStore *s, const char *path) {
  copy(s->path, sizeof s->path, std::string(path ? path : "input.ini").substr(0, 1023));
  s->blocked = 0;
  const KuiFileState state = load_ini(s);
  // Repair comes before any write, so the file receives the repaired mappings.
  bool healed = heal_cardinals(s->spec, s->mapping);
  for (KuiPadProfile &p : s->profiles)
    if (p.in_use) healed |= heal_cardinals(s->spec, p.mapping);
  // Set even when the file could not be read, so later calls with the same path do not read it
  // again.
  s->loaded = 1;
  if (state == KUI_FILE_UNREADABLE) {
    // Never replaced: the user's file may hold what this store cannot read.
    s->blocked = 1;
    kui_store_notice("Cannot read %s; its pad bindings are not changed (defaults in use).", s->path);
    return;
  }
  bool old_layout = false;
  std::string text;
  if (state == KUI_FILE_OK && s->spec->current_probes && s->spec->current_probes[0]) {
    // load_ini does not hand out its text, so the file is read once more for the probes and the
    // copy.
    kui_store_read(s->path, &text);
    old_layout = !has_probe_line(s->spec, text);
  }
  if (old_layout) {
    // The copy must exist before write_ini replaces the file. If it cannot be made, the store is
    // blocked and the bindings read stay usable in memory.
    const std::string kept = kui_store_keep_aside(s->path, text);
    if (kept.empty()) {
      s->blocked = 1;
      kui_store_notice("%s is in an older layout and could not be kept aside; it is not changed.", s->path);
      return;
    }
    kui_store_notice("%s was in an older layout: kept as %s, its bindings carried over.", s->path, kept.c_str());
  }
  if (healed || state == KUI_FILE_MISSING || old_layout) write_ini(s);
}

// The spec's address identifies the store, so callers must pass the same object each time. A
// claimed store is not given back, and with no store free the answer is null.
KuiPadBindsStore *ensure_init(const KuiPadBindsSpec *spec, const char *path) {
  if (!spec) return nullptr;
  KuiPadBindsStore *s = nullptr;
  for (KuiPadBindsStore &t : s_stores)
    if (t.spec == spec) s = &t;
  if (!s) {
    for (KuiPadBindsStore &t : s_stores)
      if (!t.spec) {
        s = &t;
        break;
      }
    if (!s) {
      std::fprintf(stderr, "[pad_binds] no free store for spec %p \u2014 raise KUI_PAD_MAX_STORES\n",
                   static_cast<const void *>(spec));
      return nullptr;
    }
    *s = KuiPadBindsStore{};
    s->spec = spec;
  }
  // Only a path equal to the loaded one skips the read; a null or different path loads again and
  // replaces what is in memory.
  if (s->loaded && path && std::strcmp(path, s->path) == 0) return s;
  load(s, path);
  return s;
}

// Runs a change and writes the file; a failed write puts the store back as it was.
template <typename F>
int change(KuiPadBindsStore *s, F &&body) {
  // Static, so the full copy of a store does not sit on the stack; a second thread in here would
  // overwrite it.
  static KuiPadBindsStore before;
  before = *s;
  // False means nothing to save and answers 1. The copy is not put back here, so a body must
  // return false before it changes the store.
  if (!body()) return 1;
  if (write_ini(s)) return 1;
  *s = before;
  return 0;
}

}  // namespace

void kui_pad_binds_init(const KuiPadBindsSpec *spec, const char *path) {
  if (!spec) return;
  // Clearing loaded forces a fresh read; ensure_init would otherwise reuse the store for the same
  // path.
  for (KuiPadBindsStore &t : s_stores)
    if (t.spec == spec) t.loaded = 0;
  ensure_init(spec, path);
}

int kui_pad_binds_remember(const KuiPadBindsSpec *spec, const char *path, const char *guid, const char *name,
                           int deadzone) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  if (!s || empty(guid)) return 1;
  return change(s, [&] {
    KuiPadProfile *p = alloc_map(s, guid);
    if (!p) return false;
    if (!empty(name) && std::strcmp(name, "Gamepad") != 0 && (!p->name_custom || !p->name[0]))
      copy(p->name, sizeof p->name, name);
    // A negative value keeps the profile's present deadzone.
    if (deadzone >= 0) p->deadzone = clamp_deadzone(deadzone);
    return true;
  });
}

int kui_pad_binds_save_profile(const KuiPadBindsSpec *spec, const char *path, const char *guid, const char *name,
                               int custom, int deadzone) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  if (!s || empty(guid)) return 1;
  return change(s, [&] {
    KuiPadProfile *p = alloc_map(s, guid);
    if (!p) return false;
    if (!empty(name)) copy(p->name, sizeof p->name, name);
    p->name_custom = custom != 0;
    // Here a negative value means the spec's default, unlike in kui_pad_binds_remember.
    p->deadzone = clamp_deadzone(deadzone < 0 ? spec->default_deadzone : deadzone);
    return true;
  });
}

int kui_pad_binds_rename(const KuiPadBindsSpec *spec, const char *path, const char *guid, const char *name) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  if (!s || empty(guid) || empty(name)) return 1;
  return change(s, [&] {
    KuiPadProfile *p = alloc_map(s, guid);
    if (!p) return false;
    copy(p->name, sizeof p->name, name);
    p->name_custom = 1;
    return true;
  });
}

int kui_pad_binds_delete(const KuiPadBindsSpec *spec, const char *path, const char *guid) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  if (!s) return 1;
  return change(s, [&] {
    // Uses find and not alloc_map, so deleting an unknown GUID neither creates a profile nor
    // writes the file.
    KuiPadProfile *p = find(s, guid);
    if (!p) return false;
    *p = KuiPadProfile{};
    return true;
  });
}

// Shows the first non-empty text of the profile, the shared mapping and the spec's default, in
// that order. Asking about an unknown controller does not create a profile.
void kui_pad_binds_label(const KuiPadBindsSpec *spec, const char *path, const char *guid, int input, char *out,
                         int size) {
  if (!out || size <= 0) return;
  KuiPadBindsStore *s = ensure_init(spec, path);
  const char *text = "(unbound)";
  if (s && input >= 0 && input < inputs(spec)) {
    const KuiPadProfile *p = find(s, guid);
    if (p && p->mapping[input][0]) text = p->mapping[input];
    else if (s->mapping[input][0]) text = s->mapping[input];
    else if (default_of(spec, input)[0]) text = default_of(spec, input);
  }
  std::snprintf(out, size_t(size), "%s", text);
}

int kui_pad_binds_set(const KuiPadBindsSpec *spec, const char *path, const char *guid, int input, int kind, int code,
                      int direction) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  if (!s || empty(guid) || input < 0 || input >= inputs(spec)) return 1;
  return change(s, [&] {
    KuiPadProfile *p = alloc_map(s, guid);
    if (!p) return false;
    char *e = p->mapping[input];
    // Cleared first, so a kind other than 1 or 2 leaves the input unbound.
    e[0] = 0;
    if (kind == 1) {
      const char *n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(code));
      copy(e, 48, n ? n : "");
    } else if (kind == 2) {
      const char *n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(code));
      // Axis 0 with direction -1 becomes "leftx-"; a direction of 0 counts as plus.
      std::snprintf(e, 48, "%s%c", n ? n : "axis", direction < 0 ? '-' : '+');
    }
    return true;
  });
}

int kui_pad_binds_reset(const KuiPadBindsSpec *spec, const char *path, const char *guid) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  if (!s || empty(guid)) return 1;
  return change(s, [&] {
    KuiPadProfile *p = alloc_map(s, guid);
    if (!p) return false;
    // Goes back to the spec's defaults, not to the shared mapping; name and deadzone stay.
    for (int i = 0; i < inputs(spec); i++) copy(p->mapping[i], 48, default_of(spec, i));
    return true;
  });
}

int kui_pad_binds_known_count(const KuiPadBindsSpec *spec, const char *path) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  int n = 0;
  if (s)
    for (const KuiPadProfile &p : s->profiles) n += p.in_use != 0;
  return n;
}

void kui_pad_binds_guid_name(const char *guid, char *out, int size) {
  if (!out || size <= 0) return;
  const size_t n = guid ? std::strlen(guid) : 0;
  // Shows the last 8 characters: for a 32-character GUID the text starts at position 24.
  if (n >= 8) std::snprintf(out, size_t(size), "Controller \u2026%s", guid + n - 8);
  else std::snprintf(out, size_t(size), "%s", "Controller");
}

int kui_pad_binds_known_at(const KuiPadBindsSpec *spec, const char *path, int n, char *guid, int guid_size, char *name,
                           int name_size) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  if (!s || n < 0) return 0;
  for (const KuiPadProfile &p : s->profiles) {
    // n counts down on used profiles only. With profiles 0 and 2 in use, n = 1 passes 0, skips the
    // unused 1 and answers with 2. Deleting a profile moves the later ones down by one.
    if (!p.in_use || n-- > 0) continue;
    if (guid && guid_size > 0) std::snprintf(guid, size_t(guid_size), "%s", p.guid);
    if (name && name_size > 0) {
      if (p.name[0] && std::strcmp(p.name, "Gamepad") != 0) std::snprintf(name, size_t(name_size), "%s", p.name);
      else kui_pad_binds_guid_name(p.guid, name, name_size);
    }
    return 1;
  }
  return 0;
}

// Gives the stored name as it is, or an empty text for an unknown controller, without the fallback
// kui_pad_binds_known_at uses.
void kui_pad_binds_name(const KuiPadBindsSpec *spec, const char *path, const char *guid, char *out, int size) {
  if (!out || size <= 0) return;
  KuiPadBindsStore *s = ensure_init(spec, path);
  const KuiPadProfile *p = s ? find(s, guid) : nullptr;
  std::snprintf(out, size_t(size), "%s", p ? p->name : "");
}

int kui_pad_binds_name_is_custom(const KuiPadBindsSpec *spec, const char *path, const char *guid) {
  KuiPadBindsStore *s = ensure_init(spec, path);
  const KuiPadProfile *p = s ? find(s, guid) : nullptr;
  return p && p->name_custom ? 1 : 0;
}

int kui_pad_binds_deadzone(const KuiPadBindsSpec *spec, const char *path, const char *guid) {
  if (!spec) return 0;
  KuiPadBindsStore *s = ensure_init(spec, path);
  const KuiPadProfile *p = s ? find(s, guid) : nullptr;
  // An unknown controller gets the spec's default as given, without the clamp.
  return p ? clamp_deadzone(p->deadzone) : spec->default_deadzone;
}

void kui_pad_binds_sibling_path(const char *base, const char *name, char *out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!name || !name[0]) return;
  const char *slash = base ? std::strrchr(base, '/') : nullptr;
  const char *back = base ? std::strrchr(base, '\\') : nullptr;
  if (back && (!slash || back > slash)) slash = back;
  // Counts the separator too: "cfg/input.ini" gives 4, so the name "pads.ini" becomes
  // "cfg/pads.ini". A base without a separator gives 0 and the name stands alone.
  const int dir = slash ? int(slash - base + 1) : 0;
  std::snprintf(out, size_t(size), "%.*s%s", dir, base ? base : "", name);
}
