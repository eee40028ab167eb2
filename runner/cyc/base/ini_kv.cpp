// The INI key writer and the line rule its readers share.
#include "base/ini_kv.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "base/files.h"

namespace {

// Binding and settings files are small; a larger file is refused, never rewritten.
constexpr size_t kIniFileMax = 16u << 20;

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(const std::string &s, size_t a, size_t b) {
  while (a < b && blank(s[a])) a++;
  while (b > a && blank(s[b - 1])) b--;
  return s.substr(a, b - a);
}

bool is_blank(const std::string &line) {
  for (char c : line)
    if (!blank(c)) return false;
  return true;
}

bool same_name(const std::string &a, const char *b) {
  return b[0] && a.size() == std::strlen(b) && strcasecmp(a.c_str(), b) == 0;
}

// "# key =" (or ";") with the key the writer sets: where a commented default stands.
bool commented_key_line(const std::string &line, const char *key) {
  if (line.size() > kLauncherIniLineMax) return false;
  size_t a = 0;
  while (a < line.size() && blank(line[a])) a++;
  if (a == line.size() || line[a] != '#') return false;
  const LauncherIniLine inner = launcher_ini_line(line.substr(a + 1));
  return inner.kind == LAUNCHER_INI_ENTRY && same_name(inner.name, key);
}

std::vector<std::string> split_lines(const std::vector<uint8_t> &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); i++) {
    const bool end = i == text.size();
    if (!end && text[i] != '\n') continue;
    if (end && start == text.size()) break;  // text ends with LF (or is empty): no line after it
    size_t stop = i;
    if (stop > start && text[stop - 1] == '\r') stop--;
    lines.emplace_back(reinterpret_cast<const char *>(text.data()) + start, stop - start);
    start = i + 1;
  }
  return lines;
}

void place_key(std::vector<std::string> &lines, const char *section, const char *key, const std::string &key_line,
               const std::string &header) {
  // The section of each line (true: in a section of this name), as the readers see them.
  std::vector<bool> in(lines.size(), false);
  std::vector<size_t> headers;
  bool inside = false;
  for (size_t i = 0; i < lines.size(); i++) {
    const LauncherIniLine l = launcher_ini_line(lines[i]);
    if (l.kind == LAUNCHER_INI_HEADER) {
      inside = same_name(l.name, section);
      if (inside) headers.push_back(i);
      continue;
    }
    in[i] = inside;
  }
  if (headers.empty()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(header);
    lines.push_back(key_line);
    return;
  }
  size_t live = lines.size(), commented = lines.size();
  for (size_t i = 0; i < lines.size(); i++) {
    if (!in[i]) continue;
    const LauncherIniLine l = launcher_ini_line(lines[i]);
    if (l.kind == LAUNCHER_INI_ENTRY && same_name(l.name, key)) live = i;
    else if (commented == lines.size() && commented_key_line(lines[i], key)) commented = i;
  }
  if (live < lines.size()) {
    // One live entry stays: a reader that takes the first and one that takes the last read the same.
    lines[live] = key_line;
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
      if (i != live && in[i]) {
        const LauncherIniLine l = launcher_ini_line(lines[i]);
        if (l.kind == LAUNCHER_INI_ENTRY && same_name(l.name, key)) continue;
      }
      kept.push_back(std::move(lines[i]));
    }
    lines.swap(kept);
    return;
  }
  if (commented < lines.size()) return void(lines[commented] = key_line);
  const size_t at = headers.back();
  size_t after = at;  // after the last non-blank line of the last such section, else right after its header
  for (size_t i = at + 1; i < lines.size() && in[i]; i++)
    if (!is_blank(lines[i])) after = i;
  lines.insert(lines.begin() + long(after + 1), key_line);
}

}  // namespace

LauncherIniLine launcher_ini_line(const std::string &line) {
  LauncherIniLine out{LAUNCHER_INI_SKIP, {}, {}};
  if (line.size() > kLauncherIniLineMax) return out;
  size_t a = 0, b = line.size();
  while (a < b && blank(line[a])) a++;
  if (a == b || line[a] == '#' || line[a] == ';') return out;
  if (line[a] == '[') {
    const size_t close = line.find(']', a + 1);
    out.kind = LAUNCHER_INI_HEADER;
    out.name = trimmed(line, a + 1, close == std::string::npos ? b : close);
    return out;
  }
  const size_t eq = line.find('=', a);
  if (eq == std::string::npos) return out;
  out.kind = LAUNCHER_INI_ENTRY;
  out.name = trimmed(line, a, eq);
  out.value = trimmed(line, eq + 1, b);
  return out;
}

int launcher_ini_kv_write_all(const char *path, const std::vector<LauncherIniSet> &sets) {
  if (!path || !path[0]) return 0;
  try {
    std::vector<uint8_t> text;
    int error = 0;
    if (!cyc_read_file(path, kIniFileMax, &text, &error) && error != ENOENT) return 0;
    std::vector<std::string> lines = split_lines(text);
    for (const LauncherIniSet &s : sets) {
      char key_line[768], header[96];
      std::snprintf(key_line, sizeof key_line, "%s = %s", s.key.c_str(), s.value.c_str());
      std::snprintf(header, sizeof header, "[%s]", s.section.c_str());
      place_key(lines, s.section.c_str(), s.key.c_str(), key_line, header);
    }
    std::string out;
    for (const std::string &l : lines) out.append(l).push_back('\n');
    return save_atomic(path, out.data(), out.size()) ? 1 : 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

int launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
  try {
    return launcher_ini_kv_write_all(path, {{section ? section : "", key ? key : "", value ? value : ""}});
  } catch (const std::bad_alloc &) {
    return 0;
  }
}
