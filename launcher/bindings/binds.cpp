// The binding glue: load, label refresh and the per-console store calls. The profile id picks the
// store; a host that manages input (the NES game host) keeps its player bindings in the settings
// record, so the NES store is then never opened and its labels and camera keys stay untouched.
#include "launcher/bindings/binds.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "base/files.h"
#include "base/ini_kv.h"
#include "launcher/bindings/consoles/gb_binds.h"
#include "launcher/bindings/consoles/genesis_binds.h"
#include "launcher/bindings/consoles/keybinds_generic.h"
#include "launcher/bindings/consoles/n64_binds.h"
#include "launcher/bindings/consoles/pad_binds.h"
#include "launcher/bindings/consoles/pad_profiles.h"
#include "launcher/bindings/consoles/psx_binds.h"
#include "launcher/bindings/consoles/snes_pads.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/bindings/store_files.h"

// One index joins this list, kHotkeyDef and launcher_hotkey_labels. The names are also the keys
// written to config.ini's [KeyMap], so renaming one would orphan saved hotkeys.
const char *const kHotkeyKey[18] = {"Fullscreen",    "Reset",         "Pause",         "PauseDimmed",   "Turbo",
                                    "WindowBigger",  "WindowSmaller", "VolumeUp",      "VolumeDown",    "DisplayPerf",
                                    "ToggleRenderer", "SolarBrighter", "SolarDimmer",  "SolarLive",     "Rewind",
                                    "SaveStateMenu", "OpenLauncher",  "TurboToggle"};
// Label texts for hotkeys that config.ini doesn't name; nothing here registers a key.
const char *const kHotkeyDef[18] = {"Alt+Return", "Ctrl+R", "Shift+P", "P",  "Tab", "",   "",       "Keypad +", "Keypad -",
                                    "F",          "R",      "",        "",   "",    "F8", "F7",     "Ctrl+L",   "F9"};

namespace {

// Both paths are borrowed from launcher_binds_load and not copied, so the caller's strings must
// outlive later calls here. Null or empty selects the fallback file names.
const char *g_launcher_config_path = nullptr;
const char *g_launcher_keybinds_path = nullptr;

// Maps a button's position in the launcher to its row in the generic store: button 0 is row 8,
// button 4 is row 0.
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Rows 2 and 3 are left out, since this profile has ten buttons: button 6 is row 4.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
const char *const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
constexpr size_t kConfigMax = 16u << 20;

// A missing model, profile or id gives an empty text instead of null, so is() can compare without
// checks and such a model falls through to the generic store.
const char *profile_id(const LauncherModel *m) { return m && m->profile && m->profile->id ? m->profile->id : ""; }
bool is(const LauncherModel *m, const char *id) { return std::strcmp(profile_id(m), id) == 0; }
bool nes_store_open(const LauncherModel *m) { return is(m, "nes") && !m->offers.host_manages_input; }

// A path given by the host wins for any console; the names below are fallbacks per profile.
const char *keybinds_file_of(const LauncherModel *m) {
  if (g_launcher_keybinds_path && g_launcher_keybinds_path[0]) return g_launcher_keybinds_path;
  if (is(m, "n64")) return "input.cfg";
  if (is(m, "genesis")) return "settings.ini";
  if (is(m, "gb") || is(m, "gbc")) return "runtime_prefs.ini";
  return "keybinds.ini";
}

const char *config_file() { return kui_binds_config_file(); }
std::string psx_pad_file() { return kui_binds_psx_pad_file(); }
std::string n64_pad_file() { return kui_binds_n64_pad_file(); }
const char *keybinds_file(const LauncherModel *m) { return keybinds_file_of(m); }

void set_label(char *dst, const char *text) { launcher_copy_text(dst, kLauncherLabelMax, text); }

void key_label(char *dst, int code) {
  char text[32];
  kui_binds_key_text(code, text);
  set_label(dst, text);
}

void failed(LauncherModel *m, const char *file) {
  std::snprintf(m->bind_message, sizeof m->bind_message, "Could not write %s; the binding is unchanged.", file);
}

// Success also clears an earlier message. When two stores are written in turn, the second must
// therefore run just after the first succeeded, or it would wipe the first one's failure.
void saved(LauncherModel *m, int ok, const char *file) {
  if (ok) m->bind_message[0] = 0;
  else failed(m, file);
}

// Players count from 1 in this interface. Most stores take player - 1, but the kelmui_keybinds
// calls take the number as it is.
bool player_ok(int player, int last) { return player >= 1 && player <= last; }

// Kind 1 is a button, kind 2 an axis, anything else unbound. The left stick's X axis with
// direction -1 reads "leftx-"; a direction of 0 or more gives '+'.
void genesis_pad_label(char *dst, int kind, int index, int direction) {
  const char *name = nullptr;
  if (kind == 1) {
    name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(index));
    set_label(dst, name && name[0] ? name : "(unbound)");
  } else if (kind == 2) {
    name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(index));
    char text[32];
    std::snprintf(text, sizeof text, "%s%c", name && name[0] ? name : "axis", direction < 0 ? '-' : '+');
    set_label(dst, text);
  } else {
    set_label(dst, "(unbound)");
  }
}

// The labels of one player (1-8) from the profile's store.
void reload_player_display(LauncherModel *m, int player) {
  if (!player_ok(player, 8)) return;
  const int p = player - 1;
  const char *file = keybinds_file(m);
  const char *guid = m->settings.pad_guid[p];
  if (is(m, "psx")) {
    const std::string pads = psx_pad_file();
    for (int b = 0; b < 24; b++) {
      key_label(m->key_labels[p][b], kui_psx_binds_get_slot(file, p, b, 0));
      key_label(m->alt_key_labels[p][b], kui_psx_binds_get_slot(file, p, b, 1));
      kui_psx_pad_binds_label(pads.c_str(), guid, b, m->pad_labels[p][b], kLauncherLabelMax);
    }
  } else if (is(m, "nes")) {
    // The labels belong to the host's own records here, and reading the store would overwrite
    // them.
    if (m->offers.host_manages_input) return;
    for (int b = 0; b < 8; b++) key_label(m->key_labels[p][b], kui_nes_binds_get(file, p, b));
  } else if (is(m, "genesis")) {
    for (int b = 0; b < 12; b++) {
      key_label(m->key_labels[p][b], kui_genesis_binds_get_key(file, p, b));
      int32_t kind = 0, index = 0, direction = 0;
      kui_genesis_binds_get_pad(file, p, b, &kind, &index, &direction);
      genesis_pad_label(m->pad_labels[p][b], kind, index, direction);
    }
  } else if (is(m, "gb") || is(m, "gbc")) {
    // These profiles have a single player, while refresh_all asks for eight.
    if (player != 1) return;
    for (int b = 0; b < 8; b++) {
      key_label(m->key_labels[0][b], kui_gb_binds_get_slot(file, b, 0));
      key_label(m->alt_key_labels[0][b], kui_gb_binds_get_slot(file, b, 1));
    }
  } else if (is(m, "n64")) {
    const std::string pads = n64_pad_file();
    for (int b = 0; b < 18; b++) {
      int32_t kind = 0, code = -1;
      // The key bindings are read from device 0 whoever the player is, so the eight players show
      // the same key labels. Pad labels follow the player's own controller GUID.
      kui_n64_binds_get(file, 0, b, 0, &kind, &code);
      kui_n64_binds_label(kind, code, m->key_labels[p][b], kLauncherLabelMax);
      kui_n64_pad_binds_source(pads.c_str(), guid, b, m->pad_labels[p][b], kLauncherLabelMax);
    }
  } else if (is(m, "gba")) {
    // Keeps refresh_all's players 3 to 8 away from the store, where this profile uses two.
    if (player > 2) return;
    for (int b = 0; b < 10; b++) key_label(m->key_labels[p][b], kelmui_keybinds_get_button(player, kGbaKbIndex[b]));
  } else {
    if (player > 2) return;
    for (int b = 0; b < 12; b++) key_label(m->key_labels[p][b], kelmui_keybinds_get_button(player, kKbIndexSnes[b]));
    if (is(m, "snes"))
      for (int b = 0; b < 12; b++) snes_gamepad_button_label(p, b, m->pad_labels[p][b]);
  }
}

void refresh_all(LauncherModel *m) {
  for (int player = 1; player <= 8; player++) reload_player_display(m, player);
}

// Strips blanks and tabs at both ends and a carriage return at the end. A text of blanks alone
// becomes empty, because the second loop stops at a.
std::string trimmed(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) b--;
  return s.substr(a, b - a);
}

// The hotkey labels: the defaults, then what config.ini's [KeyMap] names.
void load_hotkey_labels(LauncherModel *m) {
  // Defaults go in first, so an unreadable file or a key it doesn't name leaves a usable label.
  for (int i = 0; i < 18; i++) set_label(m->launcher_hotkey_labels[i], kHotkeyDef[i]);
  std::vector<uint8_t> text;
  int error = 0;
  if (!cyc_read_file(config_file(), kConfigMax, &text, &error)) return;
  const std::string all(text.begin(), text.end());
  bool in_keymap = false;
  size_t at = 0;
  // The test is <= so that a last line without a newline is still read. At the end of the text, at
  // becomes size + 1 and the loop stops; a file ending in a newline just yields one empty line
  // more.
  while (at <= all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string raw = all.substr(at, end - at);
    at = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // The key writer's rule for headers, comments and over-long lines.
    const LauncherIniLine l = launcher_ini_line(raw);
    if (l.kind == LAUNCHER_INI_HEADER) {
      // Another header ends the section and a second [KeyMap] reopens it. The length test rejects
      // a name with a zero byte inside, where strcasecmp would stop early.
      in_keymap = l.name.size() == 6 && strcasecmp(l.name.c_str(), "KeyMap") == 0;
      continue;
    }
    if (!in_keymap || l.kind != LAUNCHER_INI_ENTRY) continue;
    const std::string &key = l.name;
    std::string value = l.value;
    // A trailing remark is cut before trimming, so "Ctrl+R  # restart" becomes "Ctrl+R".
    const size_t hash = value.find('#');
    if (hash != std::string::npos) value.erase(hash);
    value = trimmed(value);
    for (int i = 0; i < 18; i++) {
      // Names match without regard to case. When a key appears twice, the later line overwrites
      // the label of the earlier one.
      if (strcasecmp(key.c_str(), kHotkeyKey[i]) != 0) continue;
      const bool unbound = value.empty() || !strcasecmp(value.c_str(), "None") || !strcasecmp(value.c_str(), "(unbound)");
      set_label(m->launcher_hotkey_labels[i], unbound ? "(unbound)" : value.c_str());
    }
  }
}

}  // namespace

// Returns the host's own pointer or a literal, so the caller must not free it.
const char *kui_binds_config_file() {
  return g_launcher_config_path && g_launcher_config_path[0] ? g_launcher_config_path : "config.ini";
}

// The path is built from the keybinds path, so a host that sets its own keybinds file moves the
// pad file with it.
std::string kui_binds_psx_pad_file() {
  char out[1024];
  const char *base = g_launcher_keybinds_path && g_launcher_keybinds_path[0] ? g_launcher_keybinds_path : "keybinds.ini";
  kui_pad_binds_sibling_path(base, "input.ini", out, sizeof out);
  return out;
}

std::string kui_binds_n64_pad_file() {
  char out[1024];
  // The fallback is the same name keybinds_file_of gives for this profile.
  const char *base = g_launcher_keybinds_path && g_launcher_keybinds_path[0] ? g_launcher_keybinds_path : "input.cfg";
  kui_n64_pad_binds_path(base, out, sizeof out);
  return out;
}

const char *kui_binds_keybinds_file(const LauncherModel *model) { return keybinds_file_of(model); }

// Mouse buttons use codes 513 to 517, above SDL's scancodes, so the two ranges can't meet: 514 is
// "Mouse2". Zero, negative codes and scancodes SDL has no name for read "(unbound)".
void kui_binds_key_text(int code, char out[32]) {
  const char *text = "(unbound)";
  if (code >= 513 && code <= 517) {
    text = kMouseNames[code - 513];
  } else if (code > 0 && code < SDL_NUM_SCANCODES) {
    const char *name = SDL_GetScancodeName(SDL_Scancode(code));
    if (name && name[0]) text = name;
  }
  launcher_copy_text(out, 32, text);
}

// key is an SDL keycode, not a scancode as in kui_binds_key_text. The modifier masks cover the
// left and right keys alike, and the prefixes have a fixed order: R with left Ctrl and right Shift
// gives "Ctrl+Shift+R".
void kui_binds_hotkey_text(int key, int modifiers, char out[64]) {
  const char *name = key ? SDL_GetKeyName(SDL_Keycode(key)) : "";
  if (!name || !name[0]) {
    // The word written to config.ini for no key; load_hotkey_labels turns it back into
    // "(unbound)".
    launcher_copy_text(out, 64, "None");
    return;
  }
  std::snprintf(out, 64, "%s%s%s%s", modifiers & KMOD_CTRL ? "Ctrl+" : "", modifiers & KMOD_ALT ? "Alt+" : "",
                modifiers & KMOD_SHIFT ? "Shift+" : "", name);
}

// Opens the profile's store, then fills the labels from it. The paths are kept even when the model
// is null, because launcher_binds_set_zapper works without a model.
void launcher_binds_load(LauncherModel *m, const char *config_path, const char *keybinds_path) {
  g_launcher_config_path = config_path;
  g_launcher_keybinds_path = keybinds_path;
  if (!m) return;
  m->bind_message[0] = 0;
  // Cleared before a store is opened, so a notice found at the end stems from this load.
  kui_store_clear_notice();
  const char *file = keybinds_file(m);
  if (!m->profile || !m->profile->id) {
    kelmui_keybinds_init(nullptr);
  } else if (is(m, "psx")) {
    kui_psx_binds_init(file);
    kui_psx_pad_binds_init(psx_pad_file().c_str());
    launcher_binds_hydrate_psx_pad_names(m);
  } else if (is(m, "n64")) {
    kui_n64_binds_init(file);
    kui_n64_pad_binds_init(n64_pad_file().c_str());
  } else if (is(m, "nes")) {
    if (m->offers.host_manages_input) {
      // A setting of 0 counts as on; a negative one means off.
      m->zapper_mouse_on = m->settings.zapper_mouse >= 0;
      m->zapper_crosshair_on = m->settings.zapper_crosshair >= 0;
    } else {
      kui_nes_binds_init(file);
      // Both start as on, which holds if the store writes no value.
      int32_t mouse = 1, crosshair = 1;
      kui_nes_zapper_get(file, &mouse, &crosshair);
      m->zapper_mouse_on = mouse != 0;
      m->zapper_crosshair_on = crosshair != 0;
    }
  } else if (is(m, "genesis")) {
    kui_genesis_binds_init(file);
  } else if (is(m, "gb") || is(m, "gbc")) {
    kui_gb_binds_init(file);
  } else {
    // The generic store isn't given the path from here, which is why its failures name
    // kui_keybinds_path() instead.
    kelmui_keybinds_init(nullptr);
  }
  // Must follow the store's init call, since the labels are read back from the store.
  refresh_all(m);
  launcher_binds_refresh_camera(m);
  load_hotkey_labels(m);
  // A store that could not use its file (unreadable, or kept aside in an older layout) says so.
  if (kui_store_last_notice()[0]) launcher_copy_text(m->bind_message, sizeof m->bind_message, kui_store_last_notice());
}

// Re-reads the players' button labels; camera and hotkey labels stay as they are.
void launcher_binds_refresh(LauncherModel *m) {
  if (m) refresh_all(m);
}

// Checks the ranges for the profile, writes the store, then reads the binding back for the label.
// Reading back keeps the label in step with the store when a write fails.
void launcher_binds_set_button(LauncherModel *m, int player, int button, int code) {
  if (!m) return;
  const char *file = keybinds_file(m);
  if (is(m, "n64")) {
    if (!player_ok(player, 8) || button < 0 || button > 17) return;
    saved(m, kui_n64_binds_set(file, 0, button, 0, 1, code), file);
    // The key row is shared, so a change made for one player must show for the others too.
    refresh_all(m);
  } else if (is(m, "psx") || is(m, "gb") || is(m, "gbc")) {
    // Profiles with two keys per button take this call as a change of the first, slot 0.
    launcher_binds_set_button_slot(m, player, button, 0, code);
  } else if (is(m, "nes")) {
    if (!player_ok(player, 8) || button < 0 || button > 7) return;
    // Players 5-8 have no row in the store: their label shows what the store answers, unbound.
    if (player <= 4) saved(m, kui_nes_binds_set(file, player - 1, button, code), file);
    key_label(m->key_labels[player - 1][button], kui_nes_binds_get(file, player - 1, button));
  } else if (is(m, "genesis")) {
    if (!player_ok(player, 2) || button < 0 || button > 11) return;
    saved(m, kui_genesis_binds_set_key(file, player - 1, button, code), file);
    key_label(m->key_labels[player - 1][button], kui_genesis_binds_get_key(file, player - 1, button));
  } else {
    const bool gba = is(m, "gba");
    if (!player_ok(player, 2) || button < 0 || button > (gba ? 9 : 11)) return;
    // Translates the launcher's button to the store's row; the range check above protects both
    // index tables.
    const int row = gba ? kGbaKbIndex[button] : kKbIndexSnes[button];
    kelmui_keybinds_set_button(player, row, code);
    // The set call above changes the binding and this one writes it out, so the pair must stay
    // together.
    saved(m, kelmui_keybinds_save(), kui_keybinds_path());
    key_label(m->key_labels[player - 1][button], kelmui_keybinds_get_button(player, row));
  }
}

// Serves the profiles that have an alternate key; for others it does nothing. The whole player is
// reloaded, which refreshes both slots' labels.
void launcher_binds_set_button_slot(LauncherModel *m, int player, int button, int slot, int code) {
  if (!m) return;
  const char *file = keybinds_file(m);
  if (is(m, "psx")) {
    if (!player_ok(player, 8) || button < 0 || button > 23) return;
    saved(m, kui_psx_binds_set_slot(file, player - 1, button, slot, code), file);
    reload_player_display(m, player);
  } else if (is(m, "gb") || is(m, "gbc")) {
    if (player != 1 || button < 0 || button > 7) return;
    saved(m, kui_gb_binds_set_slot(file, button, slot, code), file);
    reload_player_display(m, 1);
  }
}

void launcher_binds_set_field(LauncherModel *m, int player, int button, int slot, int kind, int code) {
  if (!m || !is(m, "n64") || !player_ok(player, 8) || button < 0 || button > 17) return;
  // Kind 1 goes to device 0 whatever the player uses. Other kinds go to device 1 when the player's
  // source is 2, else to device 0: kind 3 for a player with source 2 lands on device 1.
  const int device = kind == 1 ? 0 : m->settings.player_source[player - 1] == 2 ? 1 : 0;
  saved(m, kui_n64_binds_set(keybinds_file(m), device, button, slot, kind, code), keybinds_file(m));
  refresh_all(m);
}

void launcher_binds_set_pad_button(LauncherModel *m, int player, int button, int kind, int code, int sign) {
  if (!m || !m->profile || !player_ok(player, 8)) return;
  const int p = player - 1;
  const char *guid = m->settings.pad_guid[p];
  if (is(m, "psx")) {
    // Pad bindings are filed by controller GUID, so without one there is no place to store them.
    if (button < 0 || button > 23 || !guid[0]) return;
    const std::string pads = psx_pad_file();
    // The pad's name is recorded after the binding was stored; if either step fails, the player
    // sees one message for the pad file.
    saved(m, kui_psx_pad_binds_set(pads.c_str(), guid, button, kind, code, sign) &&
                 kui_psx_pad_binds_remember(pads.c_str(), guid, m->pad_names[p], -1),
          pads.c_str());
    kui_psx_pad_binds_label(pads.c_str(), guid, button, m->pad_labels[p][button], kLauncherLabelMax);
  } else if (is(m, "n64")) {
    if (button < 0 || button > 17 || !guid[0]) return;
    const std::string pads = n64_pad_file();
    // Translates the pad file's kinds to those of the keybinds file: a button (1) becomes 2, an
    // axis (2) becomes 3 for a positive sign and 4 otherwise. Axis 1 pushed with sign -1 is thus
    // stored as kind 4, code 1. Any other kind becomes 0 with code -1.
    const int n64_kind = kind == 1 ? 2 : kind == 2 ? (sign > 0 ? 3 : 4) : 0;
    // Two files must agree here. The pad file goes first, and the keybinds file is written just
    // when both pad calls succeeded.
    if (!kui_n64_pad_binds_set(pads.c_str(), guid, button, kind, code, sign) ||
        !kui_n64_pad_binds_remember(pads.c_str(), guid, m->pad_names[p], -1))
      failed(m, pads.c_str());
    else
      saved(m, kui_n64_binds_set(keybinds_file(m), 1, button, 0, n64_kind, n64_kind ? code : -1), keybinds_file(m));
    kui_n64_pad_binds_source(pads.c_str(), guid, button, m->pad_labels[p][button], kLauncherLabelMax);
  } else if (is(m, "snes")) {
    if (player > 2) return;
    snes_gamepad_set_button(m, p, button, kind, code, sign);
  } else if (is(m, "genesis")) {
    if (player > 2 || button < 0 || button > 11) return;
    saved(m, kui_genesis_binds_set_pad(keybinds_file(m), p, button, kind, code, sign), keybinds_file(m));
    int32_t k = 0, index = 0, direction = 0;
    // The label is built from what the store now holds, so a failed write doesn't show a binding
    // that wasn't saved.
    kui_genesis_binds_get_pad(keybinds_file(m), p, button, &k, &index, &direction);
    genesis_pad_label(m->pad_labels[p][button], k, index, direction);
  }
}

void launcher_binds_reset_player(LauncherModel *m, int player) {
  if (!m || !player_ok(player, 8)) return;
  const int p = player - 1;
  const char *file = keybinds_file(m);
  const char *guid = m->settings.pad_guid[p];
  if (is(m, "n64")) {
    // Source 2 with a known controller resets the pad's own entry and device 1; otherwise device
    // 0, the keys, is reset. Both are seen by other players, hence the full refresh.
    if (m->settings.player_source[p] == 2 && guid[0]) {
      const std::string pads = n64_pad_file();
      if (!kui_n64_pad_binds_reset(pads.c_str(), guid)) failed(m, pads.c_str());
      else saved(m, kui_n64_binds_reset_device(file, 1), file);
    } else {
      saved(m, kui_n64_binds_reset_device(file, 0), file);
    }
    refresh_all(m);
    return;
  }
  if (is(m, "psx")) {
    // With a controller assigned, its pad bindings are reset and the player's keys are kept; the
    // keys are reset when there is no GUID.
    if (guid[0]) saved(m, kui_psx_pad_binds_reset(psx_pad_file().c_str(), guid), psx_pad_file().c_str());
    else saved(m, kui_psx_binds_reset(file, p), file);
  } else if (is(m, "nes")) {
    if (player <= 4) saved(m, kui_nes_binds_reset(file, p), file);
  } else if (player > 2) {
    // The profiles handled above allow up to eight players; those below have two at most, so this
    // test must stay between them.
    return;
  } else if (is(m, "genesis")) {
    saved(m, kui_genesis_binds_reset(file, p), file);
  } else if (is(m, "gb") || is(m, "gbc")) {
    if (player != 1) return;
    saved(m, kui_gb_binds_reset(file), file);
  } else {
    kelmui_keybinds_reset_player(player);
    const int ok = kelmui_keybinds_save();
    saved(m, ok, kui_keybinds_path());
    // The pad half is reset after the keys were saved, so its result can't replace the message of
    // a failed key save.
    if (ok && is(m, "snes")) saved(m, snes_gamepad_reset_player(p), config_file());
  }
  reload_player_display(m, player);
}

// The twelve camera keys exist in the NES store alone, so this does nothing when the host manages
// input or another profile is active.
void launcher_binds_set_camera(LauncherModel *m, int index, int code) {
  if (!m || !nes_store_open(m) || index < 0 || index > 11) return;
  const char *file = keybinds_file(m);
  saved(m, kui_nes_camera_bind_set(file, index, code), file);
  key_label(m->camera_labels[index], kui_nes_camera_bind_get(file, index));
}

void launcher_binds_reset_camera(LauncherModel *m) {
  if (!m || !nes_store_open(m)) return;
  const char *file = keybinds_file(m);
  saved(m, kui_nes_camera_bind_reset(file), file);
  launcher_binds_refresh_camera(m);
}

void launcher_binds_refresh_camera(LauncherModel *m) {
  if (!m || !nes_store_open(m)) return;
  for (int i = 0; i < 12; i++) key_label(m->camera_labels[i], kui_nes_camera_bind_get(keybinds_file(m), i));
}

// Has no model to ask for the profile, so it repeats the NES fallback name. The store's result
// goes back to the caller and no message is set.
int launcher_binds_set_zapper(int mouse, int crosshair) {
  const char *file = g_launcher_keybinds_path && g_launcher_keybinds_path[0] ? g_launcher_keybinds_path : "keybinds.ini";
  return kui_nes_zapper_set(file, mouse, crosshair);
}

// index selects the name in kHotkeyKey. A key of 0 removes the hotkey by writing "None" rather
// than deleting the line, so the default label doesn't return on the next load.
void launcher_binds_set_hotkey(LauncherModel *m, int index, int key, int modifiers) {
  if (!m || index < 0 || index > 17) return;
  char text[64];
  kui_binds_hotkey_text(key, modifiers, text);
  const char *file = config_file();
  const int ok = launcher_ini_kv_write(file, "KeyMap", kHotkeyKey[index], text);
  saved(m, ok, file);
  // Changed just after a successful write, with "None" shown as load_hotkey_labels would show it.
  if (ok) set_label(m->launcher_hotkey_labels[index], std::strcmp(text, "None") == 0 ? "(unbound)" : text);
}
