// Native file pickers over the dialog layer (zenity started with an argument vector), the pattern
// check of a chosen file and the picker self-test asked for by KELM_UI_PICKER_SELFTEST.
#include "launcher/shell/pickers.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/shell/native_dialogs.h"
#include "launcher/shell/services.h"

namespace {

// Turns zenity dialog results into picker answers, so that the caller's buffer holds either a
// whole path or an empty string. The try_ pickers check the buffer, empty it, then run the dialog
// through ask, which refuses a path that is too long. Open-file picks then pass the pattern check
// as well, while save and folder picks return what ask gives. The plain pickers wrap the try_
// forms and fold cancelled, refused and unavailable into 0. The self-test drives the same route
// from an environment variable.
const char kRefused[] =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for PlayStation "
    "discs, select the .cue sheet).";

// Folds ASCII letters only; other bytes must be identical. The loop stops at the shorter string's
// end, so the last comparison is what rejects ".cu" against ".cue".
bool ieq(const char *a, const char *b) {
  for (; *a && *b; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

// The pickers call this before writing out[0] or converting size to size_t, where a negative value
// would become huge.
bool usable(const char *out, int size) { return out && size > 0; }

// A dialog result (1, 0 or -1 unavailable) as a picker's answer.
int answer(int r, char *out) {
  if (r != 1) out[0] = 0;
  return r;
}

// Runs a dialog into a buffer larger than the caller's, so that a path too long for the caller is
// seen whole and refused with a warning box (cut short, it would name another file). Answers as
// the dialog, with a refused path as 0.
template <class Dialog>
int ask(const char *title, char *out, int size, Dialog dialog) {
  // The dialog layer cuts a path to its buffer, but even a cut one is longer than size here and so
  // still refused. For size 1024 the scratch holds 5120 bytes.
  std::vector<char> scratch(size_t(size) + 4096, 0);
  const int r = dialog(scratch.data(), int(scratch.size()));
  if (r != 1) return answer(r, out);
  const size_t n = std::strlen(scratch.data());
  // Equality is refused too, since the terminator needs a byte: with size 1024, 1023 characters
  // fit and 1024 do not.
  if (n >= size_t(size)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The chosen path is longer than %d bytes, which is more than this launcher can use.\n"
                  "Move the file to a folder with a shorter path, or rename it.",
                  size - 1);
    launcher_dialog_warning(title, text);
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, scratch.data(), n + 1);
  return 1;
}

}  // namespace

int launcher_native_file_picker_available() {
  // A dialog exists when zenity can be found on PATH.
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  // The <= lets an empty last entry count: "/usr/bin:" has length 9, and after its colon start is
  // 9, giving one more pass with an empty dir.
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/zenity";  // an empty entry is "."
    if (access(candidate.c_str(), X_OK) == 0) return 1;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}

int launcher_picker_pattern_ok(const char *path, const char *const *patterns, int count) {
  if (!patterns || count <= 0) return 1;
  const char *p = path ? path : "";
  const char *slash = std::strrchr(p, '/'), *back = std::strrchr(p, '\\');
  // The later of the two separators wins, so a dot in a folder name is not taken for the
  // extension: "/games.v1/disc" has none.
  const char *name = slash > back ? slash + 1 : back ? back + 1 : p;
  const char *dot = std::strrchr(name, '.');
  for (int i = 0; i < count; i++) {
    const char *pat = patterns[i];
    if (!pat || !pat[0]) continue;
    if (std::strcmp(pat, "*") == 0 || std::strcmp(pat, "*.*") == 0) return 1;
    // Compares from the last dot only: "*.cue" accepts "Disc.CUE", but "*.tar.gz" cannot match,
    // because the name yields just ".gz".
    if (pat[0] == '*' && pat[1] == '.' && pat[2] && dot && ieq(dot, pat + 1)) return 1;
  }
  return 0;
}

int launcher_try_pick_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                           char *out, int size) {
  if (!usable(out, size)) return -1;
  out[0] = 0;
  const char *t = title && title[0] ? title : "Select file";
  const int r = ask(t, out, size, [&](char *buf, int n) {
    return launcher_dialog_open_file(t, count > 0 ? patterns : nullptr, count > 0 ? count : 0, filter_text, buf, n);
  });
  if (r != 1) return r;
  // A refusal answers 0 rather than -1, so the caller treats it as a cancel and does not open its
  // fallback browser.
  if (!launcher_picker_pattern_ok(out, patterns, count)) {
    launcher_dialog_warning(t, kRefused);
    out[0] = 0;
    return 0;
  }
  return 1;
}

// The patterns only filter what the dialog lists; the name typed is returned without a check or an
// added extension.
int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                                char *out, int size) {
  if (!usable(out, size)) return -1;
  out[0] = 0;
  const char *t = title && title[0] ? title : "Save file";
  return ask(t, out, size, [&](char *buf, int n) {
    return launcher_dialog_save_file(t, count > 0 ? patterns : nullptr, count > 0 ? count : 0, filter_text, buf, n);
  });
}

int launcher_try_pick_folder(const char *title, char *out, int size) {
  if (!usable(out, size)) return -1;
  out[0] = 0;
  const char *t = title && title[0] ? title : "Select folder";
  return ask(t, out, size, [&](char *buf, int n) { return launcher_dialog_select_folder(t, buf, n); });
}

int launcher_pick_file(const char *title, const char *const *patterns, int count, const char *filter_text, char *out,
                       int size) {
  return launcher_try_pick_file(title, patterns, count, filter_text, out, size) == 1;
}

int launcher_pick_save_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                            char *out, int size) {
  return launcher_try_pick_save_file(title, patterns, count, filter_text, out, size) == 1;
}

int launcher_pick_folder(const char *title, char *out, int size) {
  return launcher_try_pick_folder(title, out, size) == 1;
}

int launcher_pick_rom(char *out, int size) { return launcher_pick_file("Select game file", nullptr, 0, nullptr, out, size); }

// Returns 0 when not asked for, and 1 once it has run, even if the pick was cancelled. It opens a
// real dialog and waits for the answer. The "false" test is case-sensitive, so "FALSE" runs it.
int launcher_file_picker_selftest() {
  const char *v = std::getenv("KELM_UI_PICKER_SELFTEST");
  if (!v || !v[0] || std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0) return 0;
  std::printf("[picker-selftest] native_available=%d\n", launcher_native_file_picker_available());
  char path[1024] = "";
  const int picked = launcher_pick_rom(path, sizeof path);
  std::printf("[picker-selftest] result=%d path=[%s]\n", picked ? 1 : 0, picked ? path : "");
  std::printf("[picker-selftest] builtin_fallback=%s\n", "no");
  std::fflush(stdout);
  return 1;
}
