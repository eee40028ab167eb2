// The built-in file browser: one pick at a time in one file-static record, drawn in the router's
// modal (or by the setup wizard for embedded picks). The folder is listed afresh every frame,
// filtered by the request's patterns, folders first, and the chosen path goes to the request's
// callback once the browser has closed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "launcher/screens/pick_requests.h"
#include "launcher/screens/screens.h"

namespace fs = std::filesystem;

namespace kui {

namespace {

// Holds the one current pick and turns it into a single callback with a path or null. Opening a
// pick resets the record and chooses a starting folder; each drawn frame then edits the record,
// lists the folder and, on the confirm button, checks the choice. Kind 2 picks a folder, 1 a file
// to save, and other values an existing file. Finishing clears the record before the callback
// runs. Opening a second pick drops the first without calling its callback.
struct BuiltinPicker {
  bool open = false;
  bool embedded = false;
  bool focus_name = false;
  int32_t kind = 0;
  char title[96] = "Select file";
  char folder[1024] = "";
  // Either a full path, as a click in the listing puts here, or a name typed by the user, which is
  // taken relative to folder.
  char file_field[1024] = "";
  char status_line[256] = "";
  bool overwrite_armed = false;
  std::vector<std::string> patterns;
  std::string filter_label;
  std::function<void(const char *)> on_pick;
};

BuiltinPicker g_picker;

struct PickerEntry {
  std::string path;
  std::string name;  // lower-cased file name, the sort key
  bool is_dir;
};

void copy(char *out, size_t size, const std::string &s) { std::snprintf(out, size, "%s", s.c_str()); }

// Changes ASCII letters only, so accented letters still have to match in case.
std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// stat follows links, so a link to a folder passes as a folder.
bool is_folder(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string working_folder() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

// A folder's parent; the root's parent is the root. Trailing separators do not count as a level.
std::string parent_of(const std::string &folder) {
  // Without the trimming, the parent of "/games/gba/" would be "/games/gba" and Up would seem to
  // do nothing; trimmed, it is "/games". A lone "/" is kept, as its parent is itself.
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return fs::path(f).parent_path().string();
}

// The file name and the message belonged to the old folder, so both are cleared.
void set_folder(const std::string &folder) {
  copy(g_picker.folder, sizeof g_picker.folder, folder);
  g_picker.file_field[0] = 0;
  g_picker.status_line[0] = 0;
}

void set_status(const char *text) { copy(g_picker.status_line, sizeof g_picker.status_line, tr(text)); }

// A path the user typed, taken in the folder shown unless it is absolute.
std::string in_folder(const std::string &typed) {
  if (typed.empty() || fs::path(typed).is_absolute()) return typed;
  return (fs::path(g_picker.folder) / typed).string();
}

// Also sets the status line, so a caller only has to return false.
bool too_long(const std::string &path) {
  if (path.size() <= size_t(kPickPathMax)) return false;
  char text[160];
  std::snprintf(text, sizeof text, tr("That path is longer than %d bytes and cannot be used."), kPickPathMax);
  copy(g_picker.status_line, sizeof g_picker.status_line, text);
  return true;
}

std::vector<PickerEntry> list_folder() {
  std::vector<PickerEntry> out;
  std::error_code ec;
  fs::directory_iterator it(g_picker.folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    // The listing runs every frame, so an earlier message is kept rather than overwritten by this
    // one.
    if (!g_picker.status_line[0]) set_status("Unable to open this folder.");
    return out;
  }
  // Stepping with an error code avoids exceptions; an error midway ends the walk and keeps the
  // entries read so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry &e = *it;
    std::error_code sec;
    fs::file_status s = e.symlink_status(sec);
    // A link is judged by what it points to, so a linked folder can be opened like any other. An
    // entry whose status cannot be read is skipped.
    if (sec || s.type() == fs::file_type::symlink || s.type() == fs::file_type::unknown) {
      sec.clear();
      s = e.status(sec);
      if (sec) continue;
    }
    const bool dir = s.type() == fs::file_type::directory;
    const std::string path = e.path().string();
    // A folder pick lists folders only. The other kinds list every folder, whatever the patterns
    // say, so the user can still move through them, plus the files that match.
    if (g_picker.kind == 2 ? !dir : !dir && !builtin_picker_matches(path)) continue;
    out.push_back({path, lower(e.path().filename().string()), dir});
  }
  std::sort(out.begin(), out.end(), [](const PickerEntry &a, const PickerEntry &b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.name < b.name;
  });
  return out;
}

// The confirm button's checks; true when the pick may finish with *path.
bool confirm(std::string *path) {
  if (g_picker.kind == 2) {
    // The folder field can be edited without pressing Enter, so its text is checked again here.
    if (!is_folder(g_picker.folder)) {
      set_status("Open an existing folder first.");
      return false;
    }
    *path = g_picker.folder;
    return !too_long(*path);
  }
  if (g_picker.kind == 1) {
    const fs::path typed(g_picker.file_field);
    // A name ending in a slash, such as "saves/", has no file part and is refused.
    if (!g_picker.file_field[0] || typed.filename().empty()) {
      set_status("Type a file name to save as.");
      return false;
    }
    const fs::path target = typed.is_absolute() ? typed : fs::path(g_picker.folder) / typed;
    // Only the parent has to exist: "sub/new.sav" typed in /games needs /games/sub, not the file.
    const std::string parent = target.has_parent_path() ? target.parent_path().string() : g_picker.folder;
    if (!is_folder(parent)) {
      set_status("That folder does not exist.");
      return false;
    }
    std::error_code ec;
    if (fs::exists(target, ec) && !g_picker.overwrite_armed) {
      g_picker.overwrite_armed = true;
      set_status("That file already exists. Press Overwrite to replace it.");
      return false;
    }
    *path = target.string();
    return !too_long(*path);
  }
  // A name the user typed stands for a file in the folder shown, as the listing shows it.
  const std::string target = in_folder(g_picker.file_field);
  // Patterns apply to typed names too, so a file that the listing leaves out cannot be chosen by
  // typing it.
  if (!is_regular(target) || !builtin_picker_matches(target)) {
    if (!g_picker.filter_label.empty()) {
      char text[256];
      std::snprintf(text, sizeof text, tr("Select an existing file matching: %s"), g_picker.filter_label.c_str());
      copy(g_picker.status_line, sizeof g_picker.status_line, text);
    } else {
      set_status("Select an existing file of the right type.");
    }
    return false;
  }
  *path = target;
  return !too_long(*path);
}

// ImGui calls this when the user edits the field, so a name typed after the overwrite warning is
// checked for an existing file again.
int clear_overwrite(ImGuiInputTextCallbackData *) {
  g_picker.overwrite_armed = false;
  return 0;
}

}  // namespace

bool builtin_picker_open() { return g_picker.open; }
bool builtin_browser_modal_wanted() { return g_picker.open && !g_picker.embedded; }

// Compares the file name alone, ignoring ASCII case. A leading star means "ends with": "*.GB"
// accepts "Game.gb" but not "game.gbc". Any other pattern must equal the whole name, and a star
// elsewhere is an ordinary character. An empty list, an empty pattern, "*" and "*.*" accept
// everything.
bool builtin_picker_matches(const std::string &path) {
  if (g_picker.patterns.empty()) return true;
  const std::string name = lower(fs::path(path).filename().string());
  for (const std::string &raw : g_picker.patterns) {
    const std::string p = lower(raw);
    if (p.empty() || p == "*" || p == "*.*") return true;
    if (p[0] == '*') {
      const std::string tail = p.substr(1);
      // The length test comes first because the subtraction would wrap round for a name shorter
      // than the tail.
      if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
    } else if (p == name) {
      return true;
    }
  }
  return false;
}

void open_builtin_picker(const LauncherModel *model, PickRequest request) {
  g_picker = BuiltinPicker();
  g_picker.open = true;
  g_picker.kind = request.kind;
  g_picker.embedded = request.embedded;
  g_picker.patterns = std::move(request.patterns);
  g_picker.filter_label = std::move(request.filter_label);
  g_picker.on_pick = std::move(request.on_pick);
  const char *fallback = request.kind == 2 ? "Select folder" : request.kind == 1 ? "Save file" : "Select file";
  copy(g_picker.title, sizeof g_picker.title, request.title.empty() ? fallback : request.title);

  std::string start;
  const char *appimage = std::getenv("KELM_APPIMAGE_PATH");
  const char *home = std::getenv("HOME");
  // The first usable place wins: the requested path, the game's folder, the AppImage's folder,
  // HOME, then the working folder. A requested path that does not exist is passed over.
  if (is_regular(request.initial_path) || is_folder(request.initial_path)) {
    start = request.initial_path;
  } else if (model && is_regular(model->rom_path)) {
    // The game's folder, but never the game itself as the answer to another question (a BIOS).
    start = fs::path(model->rom_path).parent_path().string();
  } else if (appimage && is_folder(fs::path(appimage).parent_path().string())) {
    start = fs::path(appimage).parent_path().string();
  } else if (home) {
    start = home;
  } else {
    start = working_folder();
  }
  // A file as the start is split: its folder is opened and, unless a folder is wanted, its path
  // fills the file field.
  if (is_regular(start)) {
    if (g_picker.kind != 2) copy(g_picker.file_field, sizeof g_picker.file_field, start);
    start = fs::path(start).parent_path().string();
  }
  // HOME is not tested above, and a bare file name has an empty parent, so the folder is checked
  // once more here.
  copy(g_picker.folder, sizeof g_picker.folder, is_folder(start) ? start : working_folder());
  g_picker.focus_name = true;
}

// The order matters: the callback and path are taken out first, then the record is reset, and only
// then does the callback run. That lets it open another pick without the reset wiping it. The path
// it receives lasts only for the call.
void builtin_picker_finish(const char *path) {
  std::function<void(const char *)> done = std::move(g_picker.on_pick);
  const std::string chosen = path ? path : "";
  g_picker = BuiltinPicker();
  if (done) done(path ? chosen.c_str() : nullptr);
}

void draw_builtin_rom_picker_contents(const LauncherTheme &th, int in_popup) {
  if (!g_picker.open) return;
  text_colored(col(th.accent), g_picker.title);
  text_colored(col(th.text_dim), tr("Built-in browser (no desktop file-picker service required)"));
  if (!g_picker.filter_label.empty()) {
    char showing[320];
    std::snprintf(showing, sizeof showing, tr("Showing: %s"), g_picker.filter_label.c_str());
    text_colored(col(th.text_dim), showing);
  }
  ImGui::Dummy(ImVec2(0, 6));

  text(tr("Folder"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(500);
  if (ImGui::InputText("##builtin_picker_directory", g_picker.folder, sizeof g_picker.folder,
                       ImGuiInputTextFlags_EnterReturnsTrue)) {
    // Enter only updates the message; the listing reads this field every frame and follows the
    // text as it is typed.
    if (is_folder(g_picker.folder)) g_picker.status_line[0] = 0;
    else set_status("That folder does not exist or cannot be opened.");
  }
  note("input", "folder field");
  if (button(tr("Up"), ImVec2(82, 30))) {
    const std::string parent = parent_of(g_picker.folder);
    if (!parent.empty()) set_folder(parent);
  }
  ImGui::SameLine();
  if (button(tr("Home"), ImVec2(82, 30))) {
    if (const char *home = std::getenv("HOME")) set_folder(home);
  }

  // Listed after the folder controls, so a move by Up or Home shows in the same frame.
  const std::vector<PickerEntry> entries = list_folder();
  ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), true);
  // The move waits until all rows are drawn, because set_folder empties the file field that the
  // rows compare against.
  std::string go_to;
  for (const PickerEntry &e : entries) {
    const std::string name = fs::path(e.path).filename().string();
    // ImGui hides what follows "##" but uses it for the widget's identity, so the full path keeps
    // rows apart.
    const std::string label = (e.is_dir ? std::string(tr("[Folder] ")) + name : name) + "##" + e.path;
    const bool selected = !e.is_dir && e.path == g_picker.file_field;
    if (selectable(label.c_str(), selected)) {
      if (e.is_dir) {
        go_to = e.path;
      } else {
        copy(g_picker.file_field, sizeof g_picker.file_field, e.path);
        g_picker.status_line[0] = 0;
      }
    }
  }
  ImGui::EndChild();
  if (!go_to.empty()) set_folder(go_to);

  if (g_picker.kind != 2) {
    text(g_picker.kind == 1 ? tr("Save as") : tr("File"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    // Focus is asked for once per pick; repeated every frame, it would keep pulling the cursor
    // back from the folder field.
    if (g_picker.focus_name) {
      ImGui::SetKeyboardFocusHere();
      g_picker.focus_name = false;
    }
    ImGui::InputText("##builtin_picker_selected", g_picker.file_field, sizeof g_picker.file_field,
                     ImGuiInputTextFlags_CallbackEdit, clear_overwrite);
    note("input", "file field");
  }
  if (g_picker.status_line[0]) text_wrapped_colored(col(th.warning), g_picker.status_line);
  ImGui::Dummy(ImVec2(0, 6));
  const char *confirm_label = g_picker.kind == 2                               ? tr("Use this folder")
                              : g_picker.kind == 1 && g_picker.overwrite_armed ? tr("Overwrite")
                              : g_picker.kind == 1                             ? tr("Save here")
                                                                               : tr("Use selected file");
  const bool confirmed = button(confirm_label, ImVec2(180, 34));
  ImGui::SameLine();
  const bool cancelled = button(tr("Cancel"), ImVec2(110, 34));
  std::string path;
  // A failed check leaves the browser open; its message appears on the next frame, since the
  // status line is drawn above the buttons.
  if (confirmed && confirm(&path)) {
    // The popup is closed before the callback runs, while it is still the current one; an embedded
    // browser has no popup to close.
    if (in_popup) ImGui::CloseCurrentPopup();
    builtin_picker_finish(path.c_str());
  } else if (cancelled) {
    if (in_popup) ImGui::CloseCurrentPopup();
    builtin_picker_finish(nullptr);
  }
}

}  // namespace kui
