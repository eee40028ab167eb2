// The Super NES launcher settings file: for that host the launcher itself keeps a part of its
// settings in the host's INI file (the descriptor's config_path, else config.ini): loaded into the
// host's settings before the model is built, and after the run every key whose value changed is
// written back through the INI key writer, which keeps every other line. Other consoles, the NES
// among them, persist their settings themselves: both calls then touch no file.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "base/ini_kv.h"
#include "launcher/bindings/store_files.h"
#include "launcher/model/model.h"
#include "launcher/shell/services.h"

namespace {

// Moves values between an INI file and LauncherSettings through one table, kSettings, whose rows
// tie a section and key to a field, a value form, a range and an optional feature gate. Loading
// walks the file's lines, finds the row for each entry and stores the value if it is valid; a
// refused value leaves the field as it was. Saving walks the rows instead, compares each field
// with the caller's snapshot and collects the differences for a single write. The functions
// convert and written mirror each other, so a new value form needs a case in both.
enum Kind { INTEGER, BOOLEAN, TEXT, OUTPUT_METHOD, VSYNC, DISPLAY_ASPECT };

// The range is checked on load for INTEGER and BOOLEAN, and on save for every kind except TEXT,
// whose rows leave it at 0.
struct Row {
  const char *section, *key;
  size_t offset, size;  // the settings field
  // The game info flag that must be nonzero for the row to take part; null means the row has no
  // condition.
  int32_t LauncherGameInfo::*gate;
  Kind kind;
  int min, max;
};

// Expands to two initialisers, offset and size, and so fills two members of Row at once.
#define FIELD(f) offsetof(LauncherSettings, f), sizeof(LauncherSettings::f)
// The same pair for element i of a per-player array.
#define PLAYER(f, i) offsetof(LauncherSettings, f) + (i) * sizeof(LauncherSettings::f[0]), sizeof(LauncherSettings::f[0])

// A row that is not TEXT must name an int32_t field, because int_field accesses it through a
// pointer of that type; a TEXT row must name a char array. A new row is picked up by load and save
// alike, but the array size has to grow with it.
const Row kSettings[26] = {
    {"Graphics", "WindowScale", FIELD(window_scale), nullptr, INTEGER, 1, 8},
    {"Graphics", "Fullscreen", FIELD(fullscreen), nullptr, INTEGER, 0, 2},
    {"Graphics", "IgnoreAspectRatio", FIELD(ignore_aspect_ratio), nullptr, BOOLEAN, 0, 1},
    {"Graphics", "LinearFiltering", FIELD(linear_filtering), nullptr, BOOLEAN, 0, 1},
    {"Graphics", "OutputMethod", FIELD(output_method), nullptr, OUTPUT_METHOD, 0, 2},
    {"Graphics", "Shader", FIELD(shader), &LauncherGameInfo::offer_shader, TEXT, 0, 0},
    {"Graphics", "DisplayAspect", FIELD(display_aspect), &LauncherGameInfo::offer_display_aspect, DISPLAY_ASPECT, 0, 2},
    {"Graphics", "FrameBlend", FIELD(frame_blend), &LauncherGameInfo::offer_frame_blend, BOOLEAN, 0, 1},
    {"Graphics", "VSync", FIELD(vsync), &LauncherGameInfo::offer_vsync, VSYNC, 1, 3},
    {"Graphics", "Renderer", FIELD(renderer), &LauncherGameInfo::offer_renderer, TEXT, 0, 0},
    {"Sound", "EnableAudio", FIELD(enable_audio), nullptr, BOOLEAN, 0, 1},
    {"Sound", "AudioFreq", FIELD(audio_freq), nullptr, INTEGER, 8000, 96000},
    {"Sound", "Volume", FIELD(volume), nullptr, INTEGER, 0, 100},
    {"Sound", "Msu1Enabled", FIELD(msu1_enabled), &LauncherGameInfo::offer_msu1, BOOLEAN, 0, 1},
    {"Sound", "Msu1Dir", FIELD(msu1_dir), &LauncherGameInfo::offer_msu1, TEXT, 0, 0},
    {"General", "SkipLauncher", FIELD(skip_launcher), nullptr, BOOLEAN, 0, 1},
    {"General", "RunAhead", FIELD(run_ahead), &LauncherGameInfo::offer_run_ahead, INTEGER, 0, 4},
    {"Rewind", "Enabled", FIELD(rewind_enabled), &LauncherGameInfo::offer_rewind, BOOLEAN, 0, 1},
    {"Rewind", "Depth", FIELD(rewind_depth), &LauncherGameInfo::offer_rewind, INTEGER, 1, 600},
    {"Rewind", "Interval", FIELD(rewind_interval), &LauncherGameInfo::offer_rewind, INTEGER, 1, 60},
    {"Controller", "SourceP1", PLAYER(player_source, 0), nullptr, INTEGER, 0, 2},
    {"Controller", "SourceP2", PLAYER(player_source, 1), nullptr, INTEGER, 0, 2},
    {"GamepadMap", "Deadzone", PLAYER(deadzone, 0), nullptr, INTEGER, 0, 100},
    {"GamepadMap", "DeadzoneP2", PLAYER(deadzone, 1), nullptr, INTEGER, 0, 100},
    {"Controller", "GuidP1", PLAYER(pad_guid, 0), nullptr, TEXT, 0, 0},
    {"Controller", "GuidP2", PLAYER(pad_guid, 1), nullptr, TEXT, 0, 0},
};

bool applies(const Row &r, const LauncherGameInfo *info) { return !r.gate || info->*(r.gate) != 0; }

int32_t *int_field(LauncherSettings *s, const Row &r) {
  return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(s) + r.offset);
}
const int32_t *int_field(const LauncherSettings *s, const Row &r) {
  return reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(s) + r.offset);
}
char *text_field(LauncherSettings *s, const Row &r) { return reinterpret_cast<char *>(s) + r.offset; }
const char *text_field(const LauncherSettings *s, const Row &r) { return reinterpret_cast<const char *>(s) + r.offset; }

const char *file_of(const LauncherGameInfo *info) {
  return info->config_path && info->config_path[0] ? info->config_path : "config.ini";
}

// The number must fill the whole text: "12" passes, while "12px" and an empty value do not.
bool decimal(const std::string &v, int *out) {
  if (v.empty()) return false;
  char *end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (*end || n < -2147483647L || n > 2147483647L) return false;
  *out = int(n);
  return true;
}

// Answers false for a value the kind does not accept. An out-of-range number has already been put
// in out by then, so the caller may use out only after true.
bool convert(const Row &r, const std::string &v, int *out) {
  auto is = [&](const char *name) { return strcasecmp(v.c_str(), name) == 0; };
  switch (r.kind) {
    case BOOLEAN:
      if (is("true")) return *out = 1, true;
      if (is("false")) return *out = 0, true;
      return decimal(v, out) && *out >= r.min && *out <= r.max;
    case INTEGER: return decimal(v, out) && *out >= r.min && *out <= r.max;
    // Only the names are accepted here, not the numbers 0 to 2.
    case OUTPUT_METHOD:
      if (is("SDL")) return *out = 0, true;
      if (is("SDL-Software")) return *out = 1, true;
      if (is("OpenGL")) return *out = 2, true;
      return false;
    case VSYNC:
      // The field runs from 1 to 3 while the file says 1, 0 or adaptive: "0" is loaded as 2, and
      // written turns 2 back into "0".
      if (is("1") || is("true")) return *out = 1, true;
      if (is("0") || is("false")) return *out = 2, true;
      if (is("adaptive")) return *out = 3, true;
      return false;
    case DISPLAY_ASPECT:
      if (is("4:3") || is("CRT") || is("0")) return *out = 0, true;
      if (is("8:7") || is("SquarePixels") || is("1")) return *out = 1, true;
      if (is("1:1") || is("SquareFrame") || is("2")) return *out = 2, true;
      return false;
    case TEXT: return false;
  }
  return false;
}

// The tables are indexed without a check, so v must already be within the row's range. Booleans
// come out as 0 or 1, which convert reads as well as the words.
std::string written(const Row &r, int v) {
  static const char *const kOutput[3] = {"SDL", "SDL-Software", "OpenGL"};
  static const char *const kVsync[4] = {"", "1", "0", "adaptive"};
  static const char *const kAspect[3] = {"4:3", "8:7", "1:1"};
  if (r.kind == OUTPUT_METHOD) return kOutput[v];
  if (r.kind == VSYNC) return kVsync[v];
  if (r.kind == DISPLAY_ASPECT) return kAspect[v];
  return std::to_string(v);
}

// A text value up to an inline comment: a ';' or '#' after a blank (a path may hold either
// character itself, never after a blank in these files).
std::string text_value(const std::string &v) {
  // Starts at 1 because a comment mark needs a blank before it, so a value that itself begins with
  // '#' is kept. "my;dir ; note" gives "my;dir".
  for (size_t i = 1; i < v.size(); i++)
    if ((v[i] == ';' || v[i] == '#') && (v[i - 1] == ' ' || v[i - 1] == '\t')) return kui_trim(v.substr(0, i));
  return v;
}

// Needed before strcmp: a field filled to its last byte would let the comparison run past its end.
bool terminated(const char *s, size_t size) { return std::memchr(s, 0, size) != nullptr; }

}  // namespace

int launcher_settings_supported(const LauncherGameInfo *info) {
  return info && info->console_name && strcasecmp(info->console_name, "SUPER NINTENDO") == 0 ? 1 : 0;
}

void launcher_settings_load(LauncherSettings *settings, const LauncherGameInfo *info) {
  if (!settings || !launcher_settings_supported(info)) return;
  std::string text;
  // Without a readable file the settings stay as the host passed them.
  if (kui_store_read(file_of(info), &text) != KUI_FILE_OK) return;
  std::string section;
  for (const std::string &raw : kui_store_lines(text)) {
    // The key writer's rule: a header without ']' names the rest of its line, a line over 2,047
    // bytes is skipped whole.
    const LauncherIniLine l = launcher_ini_line(raw);
    if (l.kind == LAUNCHER_INI_HEADER) {
      section = l.name.substr(0, 63);
      continue;
    }
    // Entries above the first header belong to no section and are ignored.
    if (l.kind != LAUNCHER_INI_ENTRY || section.empty()) continue;
    const std::string &key = l.name, &value = l.value;
    for (const Row &r : kSettings) {
      if (strcasecmp(r.section, section.c_str()) != 0 || strcasecmp(r.key, key.c_str()) != 0 || !applies(r, info))
        continue;
      if (r.kind == TEXT) {
        const std::string v = text_value(value);
        // Text that does not fit is skipped whole, since a shortened path or GUID would name
        // something else.
        if (v.size() < r.size) std::snprintf(text_field(settings, r), r.size, "%s", v.c_str());
      } else {
        // For these kinds a '#' or ';' ends the value even without a blank before it: "3;x" is
        // read as 3.
        std::string v = value.substr(0, value.find_first_of("#;"));
        int n = 0;
        if (convert(r, kui_trim(v), &n)) *int_field(settings, r) = n;
      }
      // Ends only the search for a row. When the file has a key twice, the later valid value wins.
      break;
    }
  }
}

void launcher_settings_save(const LauncherSettings *settings, const LauncherSettings *snapshot,
                            const LauncherGameInfo *info) {
  if (!settings || !snapshot || !launcher_settings_supported(info)) return;
  const char *file = file_of(info);
  // Every changed key in one replacement of the file: a kill mid-save keeps all old or all new.
  std::vector<LauncherIniSet> sets;
  auto put = [&](const char *section, const char *key, const std::string &value) {
    sets.push_back({section, key, value});
  };
  for (const Row &r : kSettings) {
    if (!applies(r, info)) continue;
    if (r.kind == TEXT) {
      const char *now = text_field(settings, r), *was = text_field(snapshot, r);
      // A line break inside a value would split it into further lines of the file, so such a text
      // is not written.
      if (!terminated(now, r.size) || !terminated(was, r.size) || std::strcmp(now, was) == 0 || std::strpbrk(now, "\r\n"))
        continue;
      put(r.section, r.key, now);
    } else {
      const int now = *int_field(settings, r);
      // The range test also keeps the table lookups in written within bounds.
      if (now == *int_field(snapshot, r) || now < r.min || now > r.max) continue;
      put(r.section, r.key, written(r, now));
    }
  }
  // A changed source is also written as a plain flag. When the first player goes from 1 to 2, the
  // file gets SourceP1 = 2 and EnableGamepad1 = true.
  for (int p = 0; p < 2; p++)
    if (settings->player_source[p] != snapshot->player_source[p])
      put("GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2", settings->player_source[p] == 2 ? "true" : "false");
  // With no changes the file is not touched. A failed write is only logged, as the function
  // returns nothing.
  if (!sets.empty() && !launcher_ini_kv_write_all(file, sets))
    std::fprintf(stderr, "[launcher] could not write %s; the settings are not saved\n", file);
}
