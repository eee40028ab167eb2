// Native dialogs through zenity: the arguments go straight to the program (posix_spawnp over PATH,
// no shell), its answer comes back on a pipe. Never interprets the chosen path, never shows a
// dialog of its own when zenity is missing: the caller then falls back.
#include "launcher/shell/native_dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Runs zenity with the arguments; its first output line goes to answer. Result as the header says.
int run_zenity(const std::vector<std::string> &args, std::string *answer) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  std::string name = "zenity";
  argv.push_back(name.data());
  std::vector<std::string> copy = args;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string text;
  if (spawned == 0) {
    char buf[1024];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buf, size_t(n));
    }
  }
  close(fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  if (code == 1) return 0;  // the user cancelled
  if (code != 0) return -1;
  const size_t end = text.find('\n');
  if (answer) *answer = text.substr(0, end);
  return 1;
}

void copy_out(const std::string &s, char *out, int size) {
  if (!out || size <= 0) return;
  const size_t n = s.size() < size_t(size - 1) ? s.size() : size_t(size - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

std::string title_arg(const char *title, const char *fallback) {
  return std::string("--title=") + (title && title[0] ? title : fallback);
}

}  // namespace

// GTK matches filter patterns with letter case, so "*.nes" would hide "Game.NES": each ASCII letter
// outside a bracket becomes a bracket of both cases ("*.[nN][eE][sS]").
std::string launcher_dialog_any_case_pattern(const char *pattern) {
  std::string out;
  int depth = 0;
  for (const char *c = pattern ? pattern : ""; *c; c++) {
    const char ch = *c;
    if (ch == '[') depth++;
    else if (ch == ']' && depth > 0) depth--;
    const bool upper = ch >= 'A' && ch <= 'Z', lower = ch >= 'a' && ch <= 'z';
    if (depth || !(upper || lower)) {
      out += ch;
      continue;
    }
    out += '[';
    out += lower ? ch : char(ch - 'A' + 'a');
    out += upper ? ch : char(ch - 'a' + 'A');
    out += ']';
  }
  return out;
}

namespace {

// zenity's filter: "NAME | PATTERN PATTERN", the name showing the patterns as given.
void add_filter(std::vector<std::string> *args, const char *const *patterns, int count, const char *filter_text) {
  if (!patterns || count <= 0) return;
  std::string list, matched;
  for (int i = 0; i < count; i++)
    if (patterns[i] && patterns[i][0]) {
      // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the summed form.
      if (!list.empty()) {
        list += ' ';
        matched += ' ';
      }
      list += patterns[i];
      matched += launcher_dialog_any_case_pattern(patterns[i]);
    }
  if (list.empty()) return;
  std::string arg = "--file-filter=";
  arg += filter_text && filter_text[0] ? std::string(filter_text) : list;
  arg += " | ";
  arg += matched;
  args->push_back(arg);
}

int pick(std::vector<std::string> args, char *out, int size) {
  if (out && size > 0) out[0] = 0;
  std::string answer;
  const int r = run_zenity(args, &answer);
  if (r != 1 || answer.empty()) return r == 1 ? 0 : r;
  copy_out(answer, out, size);
  return 1;
}

}  // namespace

int launcher_dialog_open_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                              char *out, int size) {
  std::vector<std::string> args = {"--file-selection", title_arg(title, "Select file")};
  add_filter(&args, patterns, count, filter_text);
  return pick(args, out, size);
}

int launcher_dialog_save_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                              char *out, int size) {
  std::vector<std::string> args = {"--file-selection", "--save", title_arg(title, "Save file")};
  add_filter(&args, patterns, count, filter_text);
  return pick(args, out, size);
}

int launcher_dialog_select_folder(const char *title, char *out, int size) {
  return pick({"--file-selection", "--directory", title_arg(title, "Select folder")}, out, size);
}

int launcher_dialog_warning(const char *title, const char *text) {
  const int r = run_zenity({"--warning", "--no-markup", title_arg(title, "Warning"),
                            std::string("--text=") + (text ? text : "")},
                           nullptr);
  return r < 0 ? -1 : 1;
}
