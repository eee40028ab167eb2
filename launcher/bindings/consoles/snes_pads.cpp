// The Super NES pads in config.ini (see snes_pads.h). Forgetting a pad removes its whole
// [Controller.<GUID>] section, so nothing of it is left in the user's file.
#include "launcher/bindings/consoles/snes_pads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "base/ini_kv.h"
#include "launcher/bindings/glue_calls.h"
#include "launcher/bindings/store_files.h"
#include "launcher/model/model_input.h"

namespace {

// Turns the text maps and pad sections of config.ini into model fields and labels, and back.
// Nothing is cached here: find_value parses the file again on each call and write hands one key at
// a time to the INI key writer, so a read after a write shows what the file really holds. The
// launcher_binds_ functions count players from 1, check them with usable, and pass player - 1 to
// the snes_gamepad_ functions. Saving copies the live map into the pad's section; applying copies
// it back, sets deadzone and name, and then refreshes the labels.
const char *const kSnesGamepadDefaultControls[12] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                                     "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Position in the file's map for each launcher button; the two orders differ from button 4 on.
// Button 4 uses position 6, whose default is "B", and button 10 uses position 5, whose default is
// "Start".
const int kSnesUiToGamepadConfig[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
// Indexed by the code of a kind 1 binding, so code 9 is stored as "Lb".
const char *const kButtonName[15] = {"A",  "B",  "X",  "Y",  "Back",   "Guide",    "Start",   "L3",
                                     "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

bool snes(const LauncherModel *m) { return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "snes") == 0; }

// A missing or unreadable file gives no lines, so a lookup finds nothing and its caller keeps the
// defaults.
std::vector<std::string> config_lines() {
  std::string text;
  if (kui_store_read(kui_binds_config_file(), &text) != KUI_FILE_OK) return {};
  return kui_store_lines(text);
}

std::string strip(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) b--;
  return s.substr(a, b - a);
}

// The first value of `key` in the section named `section` (whole, without regard to case).
bool find_value(const char *section, const char *key, std::string *value) {
  bool in = false;
  for (const std::string &raw : config_lines()) {
    // The key writer's rule for headers, comments (a ';' line among them: no key begins with one)
    // and over-long lines.
    const LauncherIniLine l = launcher_ini_line(raw);
    // Each header sets the flag anew, so a second section of the same name is searched too when
    // the first one lacks the key.
    if (l.kind == LAUNCHER_INI_HEADER) {
      in = strcasecmp(l.name.c_str(), section) == 0;
      continue;
    }
    if (!in || l.kind != LAUNCHER_INI_ENTRY || l.name.empty() || strcasecmp(l.name.c_str(), key) != 0) continue;
    *value = l.value;
    return true;
  }
  return false;
}

// A short list leaves the later entries as they were, so the caller must fill out beforehand. Text
// from a '#' on is dropped, and each name is cut to 47 characters to fit its field.
void parse_map(const std::string &value, char out[12][48]) {
  std::string v = value.substr(0, value.find('#'));
  size_t at = 0;
  // The <= lets a value that ends in a comma give one last empty entry, which is how an unbound
  // final position reads back once trailing blanks are trimmed.
  for (int i = 0; i < 12 && at <= v.size(); i++) {
    size_t comma = v.find(',', at);
    if (comma == std::string::npos) comma = v.size();
    const std::string piece = strip(v.substr(at, comma - at)).substr(0, 47);
    std::snprintf(out[i], 48, "%s", piece.c_str());
    at = comma + 1;
  }
}

// Empty entries are joined too, so the names after them keep their positions. Twelve names of at
// most 47 characters with eleven separators make 586, below the cut at 767.
std::string join_map(const char entries[12][48]) {
  std::string out;
  for (int i = 0; i < 12; i++) {
    if (i) out += ", ";
    out += entries[i];
  }
  return out.substr(0, 767);
}

std::string section_of(const char *guid) { return std::string("Controller.") + guid; }

const char *guid_of(const LauncherModel *m, int player) { return m->settings.pad_guid[player - 1]; }

// The range test must come before guid_of, which indexes with player - 1.
bool usable(const LauncherModel *m, int player) {
  return snes(m) && (player == 1 || player == 2) && guid_of(m, player)[0];
}

bool write(const char *section, const char *key, const std::string &value) {
  return launcher_ini_kv_write(kui_binds_config_file(), section, key, value.c_str()) != 0;
}

// A success also clears the message an earlier failure left.
void report(LauncherModel *m, bool ok) {
  if (ok) m->bind_message[0] = 0;
  else
    std::snprintf(m->bind_message, sizeof m->bind_message, "Could not write %s; the binding is unchanged.",
                  kui_binds_config_file());
}

// Removes the section (its header, its lines and the blank line before it) from config.ini.
bool remove_section(const std::string &section) {
  std::string text;
  const char *file = kui_binds_config_file();
  const KuiFileState state = kui_store_read(file, &text);
  // With no file there is nothing to forget, so this counts as done. A file that cannot be read is
  // a failure, because the section may still be in it.
  if (state == KUI_FILE_MISSING) return true;
  if (state != KUI_FILE_OK) return false;
  std::vector<std::string> lines = kui_store_lines(text);
  bool changed = false;
  for (size_t i = 0; i < lines.size();) {
    const std::string line = strip(lines[i]);
    const size_t close = line.find(']');
    // A header without ']' is compared by the rest of its line. With ']' at index 5, the name is
    // the 4 characters from index 1.
    if (line.empty() || line[0] != '[' ||
        strcasecmp(line.substr(1, close == std::string::npos ? std::string::npos : close - 1).c_str(), section.c_str()) != 0) {
      i++;
      continue;
    }
    // The section reaches to the next header or the end of the file.
    size_t end = i + 1;
    while (end < lines.size() && strip(lines[end]).compare(0, 1, "[") != 0) end++;
    size_t begin = i;
    if (begin > 0 && strip(lines[begin - 1]).empty()) begin--;
    lines.erase(lines.begin() + long(begin), lines.begin() + long(end));
    changed = true;
    // The line after the removed range now sits at begin, so the scan goes on from there and also
    // removes a second section of the same name.
    i = begin;
  }
  return !changed || kui_store_write(file, kui_store_join(lines));
}

}  // namespace

// The defaults go in first, so a missing file, a missing key or a short list still gives twelve
// filled entries. Player 1 is the second player here.
void snes_gamepad_read_config_order(int player, char out[12][48]) {
  for (int i = 0; i < 12; i++) std::snprintf(out[i], 48, "%s", kSnesGamepadDefaultControls[i]);
  std::string value;
  if (find_value("GamepadMap", player == 1 ? "ControlsP2" : "Controls", &value)) parse_map(value, out);
}

int snes_gamepad_write_config_order(int player, const char entries[12][48]) {
  return write("GamepadMap", player == 1 ? "ControlsP2" : "Controls", join_map(entries)) ? 1 : 0;
}

// Writes the default names out in full; the key itself stays in the file.
int snes_gamepad_reset_player(int player) {
  char map[12][48];
  for (int i = 0; i < 12; i++) std::snprintf(map[i], 48, "%s", kSnesGamepadDefaultControls[i]);
  return snes_gamepad_write_config_order(player, map);
}

// Names that are not in the table, such as "A" or "X", are shown as they stand, cut to 31
// characters.
void snes_gamepad_label(const char *name, char out[32]) {
  static const char *const kLabels[][2] = {{"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"},
                                          {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"},
                                          {"Back", "Back"},         {"Guide", "Guide"}, {"Start", "Start"},
                                          {"L1", "L1"}, {"Lb", "L1"}, {"R1", "R1"}, {"Rb", "R1"}, {"L2", "L2"},
                                          {"R2", "R2"}, {"L3", "L3"}, {"R3", "R3"}};
  if (!name || !name[0]) {
    std::snprintf(out, 32, "%s", "(unbound)");
    return;
  }
  for (const auto &l : kLabels)
    if (strcasecmp(name, l[0]) == 0) return void(std::snprintf(out, 32, "%s", l[1]));
  std::snprintf(out, 32, "%.31s", name);
}

// A button outside 0-11 is looked up as an empty name and so reads "(unbound)".
void snes_gamepad_button_label(int player, int button, char out[32]) {
  char map[12][48];
  snes_gamepad_read_config_order(player, map);
  snes_gamepad_label(button >= 0 && button < 12 ? map[kSnesUiToGamepadConfig[button]] : "", out);
}

// Changes one entry of the live map and writes the whole map back. Input that cannot be bound
// answers 1 and touches nothing, since 0 means a failed write. Button 4 with kind 1 and code 9
// puts "Lb" at position 6, and its label becomes "L1".
int snes_gamepad_set_button(LauncherModel *m, int player, int button, int kind, int code, int sign) {
  if (!m || button < 0 || button > 11 || player < 0 || player > 1) return 1;
  char map[12][48];
  snes_gamepad_read_config_order(player, map);
  const int at = kSnesUiToGamepadConfig[button];
  // Stays null for input the map has no name for, such as an axis other than 4 and 5 or one moved
  // in the negative direction.
  const char *name = nullptr;
  if (kind == 1 && code >= 0 && code < 15) name = kButtonName[code];
  else if (kind == 2 && sign > 0 && code == 4) name = "L2";
  else if (kind == 2 && sign > 0 && code == 5) name = "R2";
  if (kind == 0) map[at][0] = 0;
  else if (!name) return 1;
  else std::snprintf(map[at], 48, "%s", name);
  const int ok = snes_gamepad_write_config_order(player, map);
  report(m, ok);
  // The label is read back through the file, so after a failed write it shows what is stored there
  // and not the attempted binding.
  snes_gamepad_button_label(player, button, m->pad_labels[player][button]);
  return ok;
}

// An absent key and an empty value both answer 0 with out empty; a value too long for out is cut.
int snes_profile_get(const char *guid, const char *key, char *out, int size) {
  if (out && size > 0) out[0] = 0;
  if (!guid || !guid[0] || !out || size <= 0) return 0;
  std::string value;
  if (!find_value(section_of(guid).c_str(), key, &value)) return 0;
  std::snprintf(out, size_t(size), "%s", value.c_str());
  return out[0] != 0;
}

// A map or a name is enough; a section holding just a deadzone does not count as a profile.
int launcher_binds_snes_profile_exists(LauncherModel *m, int player) {
  if (!usable(m, player)) return 0;
  char text[800];
  return snes_profile_get(guid_of(m, player), "Controls", text, sizeof text) ||
         snes_profile_get(guid_of(m, player), "Name", text, sizeof text);
}

int launcher_binds_save_snes_gamepad(LauncherModel *m, int player) {
  if (!usable(m, player)) return 1;
  const std::string section = section_of(guid_of(m, player));
  char map[12][48];
  snes_gamepad_read_config_order(player - 1, map);
  int dz = m->settings.deadzone[player - 1];
  dz = dz < 0 ? 0 : dz > 100 ? 100 : dz;
  bool ok = write(section.c_str(), "Controls", join_map(map)) && write(section.c_str(), "Deadzone", std::to_string(dz));
  // An empty name is left out, so it cannot replace one already stored.
  if (ok && m->pad_names[player - 1][0]) ok = write(section.c_str(), "Name", m->pad_names[player - 1]);
  report(m, ok);
  return ok;
}

int launcher_binds_rename_snes_gamepad(LauncherModel *m, int player, const char *name) {
  if (!usable(m, player) || !name || !name[0]) return 1;
  const std::string section = section_of(guid_of(m, player));
  const bool ok = write(section.c_str(), "Name", name) && write(section.c_str(), "NameCustom", "1");
  report(m, ok);
  // The model takes the new name only once both keys are in the file.
  if (ok) launcher_copy_text(m->pad_names[player - 1], 64, name);
  return ok;
}

int launcher_binds_delete_snes_gamepad(LauncherModel *m, int player) {
  if (!usable(m, player)) return 1;
  const bool ok = remove_section(section_of(guid_of(m, player)));
  report(m, ok);
  return ok;
}

void launcher_binds_apply_snes_pad_profile(LauncherModel *m, int player) {
  if (!usable(m, player)) return;
  const char *guid = guid_of(m, player);
  char text[800];
  bool ok = true;
  // A profile without a map leaves the live map alone.
  if (snes_profile_get(guid, "Controls", text, sizeof text))
    ok = launcher_ini_kv_write(kui_binds_config_file(), "GamepadMap", player == 2 ? "ControlsP2" : "Controls", text);
  // Used when the profile has no deadzone. Stored text is clamped, so "150" gives 100, and text
  // that does not start with a number gives 0.
  int dz = 10;
  if (snes_profile_get(guid, "Deadzone", text, sizeof text)) {
    dz = std::atoi(text);
    dz = dz < 0 ? 0 : dz > 100 ? 100 : dz;
  }
  m->settings.deadzone[player - 1] = dz;
  if (snes_profile_get(guid, "Name", text, sizeof text)) launcher_copy_text(m->pad_names[player - 1], 64, text);
  report(m, ok);
  // Must follow the map write above, because the labels are rebuilt from the stores.
  launcher_binds_refresh(m);
}

// Works in two passes: first a player set to a gamepad but without a GUID is given a connected pad
// and its profile, then the display names are filled in. Without connected pads the second pass
// can still use stored names.
void launcher_binds_hydrate_snes_pad_names(LauncherModel *m, const LauncherGamepad *pads, int count) {
  if (!snes(m)) return;
  if (pads && count > 0) {
    for (int p = 0; p < 2; p++) {
      if (m->settings.player_source[p] != 2 || m->settings.pad_guid[p][0]) continue;
      const int other = 1 - p;
      for (int i = 0; i < count; i++) {
        if (!pads[i].guid[0]) continue;
        // A pad whose GUID the other player holds is passed over, so one pad does not end up with
        // both.
        if (m->settings.player_source[other] == 2 && std::strcmp(m->settings.pad_guid[other], pads[i].guid) == 0) continue;
        launcher_model_set_source(m, p, 2, pads[i].instance_id, pads[i].name, pads[i].guid);
        launcher_binds_apply_snes_pad_profile(m, p + 1);
        break;
      }
    }
  }
  for (int p = 0; p < 2; p++) {
    if (m->settings.player_source[p] != 2 || !m->settings.pad_guid[p][0]) continue;
    char name[64];
    // A stored name wins over the name the connected pad reports.
    if (snes_profile_get(m->settings.pad_guid[p], "Name", name, sizeof name)) {
      launcher_copy_text(m->pad_names[p], 64, name);
      continue;
    }
    for (int i = 0; pads && i < count; i++)
      if (std::strcmp(pads[i].guid, m->settings.pad_guid[p]) == 0) {
        launcher_copy_text(m->pad_names[p], 64, pads[i].name);
        m->pad_instance_id[p] = pads[i].instance_id;
        break;
      }
  }
}
