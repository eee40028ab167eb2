// config.ini: defaults, the executable-relative paths, the forgiving line reader and the whole-file
// writer. The writer goes through a temporary file beside the target and one replacing rename; it
// never truncates the old file in place.
#include "host/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "base/files.h"
#include "runtime/native.h"

// ---- Defaults and paths

void cyc_settings_default(CycSettings *s) {
  std::memset(s, 0, sizeof *s);
  s->window_scale = 3;
  s->integer_scale = 1;
  s->audio_enabled = 1;
  s->volume = 100;
  s->zapper_mouse = 1;
  s->zapper_crosshair = 1;
  s->hd_pack_enabled = 1;
  s->hle[0] = s->hle[1] = -1;
  cyc_bindings_default(&s->bindings);
}

// The executable's folder, "." when it cannot be had or is too long for the buffers.
static void exe_dir(char out[1000]) {
  char exe[1024];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0 || n >= 900) {
    std::strcpy(out, ".");
    return;
  }
  exe[n] = 0;
  char *cut = std::strrchr(exe, '/');
  char *back = std::strrchr(exe, '\\');
  if (back && (!cut || back > cut)) cut = back;
  if (!cut) {
    std::strcpy(out, ".");
    return;
  }
  *cut = 0;
  std::memcpy(out, exe, (size_t)(cut - exe) + 1);  // under 900 bytes, checked above
}

// What the settings file's header calls this program: the game's title when the generated program
// has one, else the executable's own file name.
static void program_name(char *out, size_t size) {
  char exe[1024];
  const char *name = cyc_native_display_name;
  if (!name || !name[0]) {
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    const char *base = std::strrchr(exe, '/');
    name = base ? base + 1 : exe;
  }
  if (!name[0]) name = "this program";
  const size_t length = std::min(std::strlen(name), size - 1);  // cut to the buffer
  std::memcpy(out, name, length);
  out[length] = 0;
}

static char s_path_buffer[1024];

const char *cyc_settings_default_path() {
  char dir[1000];
  exe_dir(dir);
  std::snprintf(s_path_buffer, sizeof s_path_buffer, "%s/config.ini", dir);
  return s_path_buffer;
}

const char *cyc_settings_sibling_path(const char *name) {
  char def[1024];
  std::snprintf(def, sizeof def, "%s", cyc_settings_default_path());
  char *slash = std::strrchr(def, '/');
  if (!slash) std::snprintf(s_path_buffer, sizeof s_path_buffer, "%s", name);
  else std::snprintf(s_path_buffer, sizeof s_path_buffer, "%.*s/%s", (int)(slash - def), def, name);
  return s_path_buffer;
}

// ---- Values

bool parse_int(const char *text, int *out) {
  if (!text) return false;
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  // strtol accepts leading blanks and a sign but needs a digit; after it only blanks may follow.
  for (const char *p = end; *p; p++)
    if (!std::isspace((unsigned char)*p)) return false;
  *out = (int)v;
  return true;
}

static int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

static void copy_text(char *dst, size_t capacity, const char *src) { std::snprintf(dst, capacity, "%s", src); }

static char *trim(char *s) {
  while (*s && std::isspace((unsigned char)*s)) s++;
  size_t n = std::strlen(s);
  while (n && std::isspace((unsigned char)s[n - 1])) s[--n] = 0;
  return s;
}

// The disk HLE axes: configuration key and index into hle.
struct HleAxis {
  const char *name, *key, *label, *help;
  int index;
};
static const HleAxis AXES[2] = {
    {"auto-swap", "AutoSwap", "Auto disk swap", "Put in the side the game asks for.", 0},
    {"fast-load", "FastLoad", "Fast disk loading", "Run disk loads at full speed.", 1},
};

// ---- Reader

namespace {
enum Section { SEC_NONE, SEC_UNKNOWN, SEC_DISPLAY, SEC_ZAPPER, SEC_AUDIO, SEC_INPUT, SEC_LAUNCHER, SEC_NETPLAY,
               SEC_FDS, SEC_GAME, SEC_KEYS, SEC_PADS };
struct ReadPlace {
  Section section;
  int player;  // 0, 1; -1 the shortcut section
};
}  // namespace

static ReadPlace section_of(const char *name) {
  static const struct {
    const char *name;
    Section section;
  } NAMED[] = {{"Display", SEC_DISPLAY}, {"Zapper", SEC_ZAPPER},   {"Audio", SEC_AUDIO}, {"Input", SEC_INPUT},
               {"Launcher", SEC_LAUNCHER}, {"Netplay", SEC_NETPLAY}, {"FDS", SEC_FDS},     {"Game", SEC_GAME}};
  for (const auto &n : NAMED)
    if (!strcasecmp(name, n.name)) return {n.section, 0};
  Section kind = SEC_UNKNOWN;
  const char *rest = nullptr;
  if (!std::strncmp(name, "Keyboard.", 9)) kind = SEC_KEYS, rest = name + 9;
  else if (!std::strncmp(name, "Gamepad.", 8)) kind = SEC_PADS, rest = name + 8;
  if (!rest) return {SEC_UNKNOWN, 0};
  if (!strcasecmp(rest, "Shortcuts")) return {kind, -1};
  if (!std::strncmp(rest, "Player", 6) && (rest[6] == '1' || rest[6] == '2') && rest[7] == 0) return {kind, rest[6] - '1'};
  return {SEC_UNKNOWN, 0};
}

static bool is_on_off(const char *v, int *out) {
  if (!strcasecmp(v, "true") || !strcasecmp(v, "on") || !strcasecmp(v, "yes")) return *out = 1, true;
  if (!strcasecmp(v, "false") || !strcasecmp(v, "off") || !strcasecmp(v, "no")) return *out = 0, true;
  int n = 0;
  if (!parse_int(v, &n)) return false;
  *out = n != 0;
  return true;
}

// One key line of a known section; false when the value is bad (the field keeps its value).
static bool read_key(CycSettings *s, const ReadPlace &place, const char *key, const char *value,
                     const CycSettingsHooks *hooks) {
  int n = 0;
  auto int_field = [&](int32_t *field, int lo, int hi) {
    if (!parse_int(value, &n)) return false;
    *field = clamp(n, lo, hi);
    return true;
  };
  auto bool_field = [&](int32_t *field) {
    if (!parse_int(value, &n)) return false;
    *field = n != 0;
    return true;
  };
  switch (place.section) {
    case SEC_DISPLAY:
      if (!strcasecmp(key, "WindowScale")) return int_field(&s->window_scale, 1, 8);
      if (!strcasecmp(key, "Fullscreen")) return int_field(&s->fullscreen, 0, 2);
      if (!strcasecmp(key, "IntegerScale")) return bool_field(&s->integer_scale);
      if (!strcasecmp(key, "LinearFilter")) return bool_field(&s->linear_filter);
      if (!strcasecmp(key, "HdPackEnabled")) return bool_field(&s->hd_pack_enabled);
      if (!strcasecmp(key, "HdPackDir")) copy_text(s->hd_pack_dir, sizeof s->hd_pack_dir, value);
      return true;
    case SEC_AUDIO:
      if (!strcasecmp(key, "Volume")) return int_field(&s->volume, 0, 100);
      if (!strcasecmp(key, "Enabled")) return bool_field(&s->audio_enabled);
      return true;
    case SEC_INPUT: {
      if (std::strncmp(key, "Player", 6) || (key[6] != '1' && key[6] != '2')) return true;
      const int p = key[6] - '1';
      const char *what = key + 7;
      if (!strcasecmp(what, "Source")) return int_field(&s->bindings.source[p], 0, 2);
      if (!strcasecmp(what, "Deadzone")) return int_field(&s->bindings.deadzone[p], 0, 100);
      if (!strcasecmp(what, "Device")) copy_text(s->bindings.device[p], sizeof s->bindings.device[p], value);
      return true;
    }
    case SEC_LAUNCHER:
      if (!strcasecmp(key, "SkipLauncher")) return bool_field(&s->skip_launcher);
      return true;
    case SEC_NETPLAY:
      if (!strcasecmp(key, "PlayerName")) copy_text(s->player_name, sizeof s->player_name, value);
      return true;
    case SEC_FDS:
      if (!strcasecmp(key, "Bios")) {
        copy_text(s->bios, sizeof s->bios, value);
        return true;
      }
      for (const HleAxis &a : AXES) {
        if (strcasecmp(key, a.key)) continue;
        if (!value[0] || !strcasecmp(value, "default")) s->hle[a.index] = -1;
        else if (!strcasecmp(value, "on") || !std::strcmp(value, "1")) s->hle[a.index] = 1;
        else if (!strcasecmp(value, "off") || !std::strcmp(value, "0")) s->hle[a.index] = 0;
        else return false;
      }
      return true;
    case SEC_ZAPPER:
      if (!is_on_off(value, &n)) return false;
      if (!strcasecmp(key, "Mouse")) s->zapper_mouse = n, s->zapper_seen |= 1;
      else if (!strcasecmp(key, "Crosshair")) s->zapper_crosshair = n, s->zapper_seen |= 2;
      return true;
    case SEC_KEYS:
    case SEC_PADS: {
      const int count = place.player < 0 ? CYC_SHORTCUTS : CYC_BUTTONS;
      for (int i = 0; i < count; i++) {
        if (strcasecmp(key, place.player < 0 ? cyc_shortcut_key(i) : cyc_button_key(i))) continue;
        CycBinding &b = place.player < 0 ? s->bindings.shortcuts[i] : s->bindings.buttons[place.player][i];
        return place.section == SEC_KEYS ? cyc_key_parse(value, &b.key) : cyc_pad_parse(value, &b.pad);
      }
      return true;
    }
    case SEC_GAME:
      if (!strcasecmp(key, "ViewMode")) return int_field(&s->view_mode, 0, 2);
      if (hooks && hooks->load) hooks->load(hooks->user, key, value);
      return true;
    default:
      return true;
  }
}

bool cyc_settings_load(CycSettings *s, const char *path, FILE *warn, const CycSettingsHooks *hooks) {
  // Only a regular file of a settings file's size: a pipe or a device in its place would hold the
  // start-up for ever.
  CycTextFile f;
  int error = 0;
  if (!path || !cyc_text_open(&f, path, CYC_SETTINGS_FILE_MAX, &error)) {
    if (path) cyc_file_skipped(path, error);
    return false;
  }
  ReadPlace place{SEC_NONE, 0};
  int line_no = 0;
  // The launcher's key writer reads lines as this does: whole, and one over 2,047 bytes (its LF and
  // a CR before it aside) is skipped whole, so the tail of a long line never reads as a line.
  char line[2050];
  while (cyc_text_line(&f, line, sizeof line)) {
    line_no++;
    size_t n = std::strlen(line);
    if (n == sizeof line - 1 && line[n - 1] != '\n') {
      while (cyc_text_line(&f, line, sizeof line) && line[std::strlen(line) - 1] != '\n') {
      }
      continue;
    }
    if (n && line[n - 1] == '\n') n--;
    if (n && line[n - 1] == '\r') n--;
    if (n > 2047) continue;
    char *t = trim(line);
    if (!*t || *t == '#' || *t == ';') continue;
    if (*t == '[') {
      char *name = t + 1;
      if (char *close = std::strchr(name, ']')) *close = 0;
      place = section_of(trim(name));
      continue;
    }
    char *eq = std::strchr(t, '=');
    if (!eq || place.section == SEC_NONE || place.section == SEC_UNKNOWN) continue;
    *eq = 0;
    char *key = trim(t), *value = trim(eq + 1);
    if (!read_key(s, place, key, value, hooks) && warn)
      std::fprintf(warn, "%s:%d: cannot read %s = %s (kept the default)\n", path, line_no, key, value);
  }
  cyc_text_close(&f);
  return true;
}

// ---- Writer

static void write_bindings(FILE *f, const char *kind, const char *section, const CycBinding *b, int count,
                           const char *(*name)(int)) {
  std::fprintf(f, "[%s.%s]\n", kind, section);
  char text[160];
  for (int i = 0; i < count; i++) {
    if (kind[0] == 'K') cyc_key_text(b[i].key, text, sizeof text);
    else cyc_pad_text(b[i].pad, text, sizeof text);
    std::fprintf(f, "%s = %s\n", name(i), text);
  }
}

static const char *hle_word(int8_t v) { return v == 1 ? "on" : v == 0 ? "off" : "default"; }

bool cyc_settings_save(const CycSettings *s, const char *path, const CycSettingsHooks *hooks) {
  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) return false;
  FILE *f = af.f;
  char name[128];
  program_name(name, sizeof name);
  std::fprintf(f,
               "# %s settings: the launcher, the in-game menu and the\n"
               "# window write this file. Keys are SDL key and controller names.\n",
               name);
  std::fprintf(f,
               "[Display]\nWindowScale = %d\nFullscreen = %d\nIntegerScale = %d\nLinearFilter = %d\n"
               "HdPackEnabled = %d\nHdPackDir = %s\n",
               s->window_scale, s->fullscreen, s->integer_scale, s->linear_filter, s->hd_pack_enabled, s->hd_pack_dir);
  std::fprintf(f, "[Audio]\nEnabled = %d\nVolume = %d\n", s->audio_enabled, s->volume);
  std::fputs("[Input]\n", f);
  for (int p = 0; p < CYC_PLAYERS; p++)
    std::fprintf(f, "Player%dSource = %d\nPlayer%dDevice = %s\nPlayer%dDeadzone = %d\n", p + 1, s->bindings.source[p],
                 p + 1, s->bindings.device[p], p + 1, s->bindings.deadzone[p]);
  std::fprintf(f, "[Launcher]\nSkipLauncher = %d\n", s->skip_launcher);
  std::fprintf(f, "[Netplay]\nPlayerName = %s\n", s->player_name);
  std::fprintf(f, "[Zapper]\nMouse = %d\nCrosshair = %d\n", s->zapper_mouse, s->zapper_crosshair);
  std::fputs("[FDS]\n# on, off, or default (the game's own setting)\n", f);
  for (const HleAxis &a : AXES) std::fprintf(f, "%s = %s\n", a.key, hle_word(s->hle[a.index]));
  std::fprintf(f, "# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\nBios = %s\n",
               s->bios);
  for (int p = 0; p < CYC_PLAYERS; p++) {
    char player[24];
    std::snprintf(player, sizeof player, "Player%d", p + 1);
    write_bindings(f, "Keyboard", player, s->bindings.buttons[p], CYC_BUTTONS, cyc_button_key);
    write_bindings(f, "Gamepad", player, s->bindings.buttons[p], CYC_BUTTONS, cyc_button_key);
  }
  write_bindings(f, "Keyboard", "Shortcuts", s->bindings.shortcuts, CYC_SHORTCUTS, cyc_shortcut_key);
  write_bindings(f, "Gamepad", "Shortcuts", s->bindings.shortcuts, CYC_SHORTCUTS, cyc_shortcut_key);
  std::fprintf(f, "[Game]\nViewMode = %d\n", s->view_mode);
  if (hooks && hooks->save) hooks->save(hooks->user, f);
  return cyc_atomic_commit(&af);
}

void cyc_settings_take_keybinds(CycSettings *s, const char *keybinds_path) {
  CycSettings scratch;
  cyc_settings_default(&scratch);
  if (!cyc_settings_load(&scratch, keybinds_path, nullptr, nullptr)) return;
  if (!(s->zapper_seen & 1) && (scratch.zapper_seen & 1)) s->zapper_mouse = scratch.zapper_mouse;
  if (!(s->zapper_seen & 2) && (scratch.zapper_seen & 2)) s->zapper_crosshair = scratch.zapper_crosshair;
}
