// The INI key writer. The section is the first header whose name equals the given one without
// regard to case; in it, the first live "key =" line is replaced, else the first "# key =" line,
// else the line goes after the section's last non-blank line.
#include "base/ini_kv.h"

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

const char *skip_blanks(const char *s) {
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

bool is_blank(const std::string &line) { return *skip_blanks(line.c_str()) == 0; }

// The header's name when the line is a header ("[name]", or "[name" to the end of the line).
bool header_name(const std::string &line, std::string *name) {
  const char *s = skip_blanks(line.c_str());
  if (*s != '[') return false;
  const char *end = std::strchr(s + 1, ']');
  *name = end ? std::string(s + 1, end) : std::string(s + 1);
  return true;
}

// After `s`: the key (without regard to case), optional blanks, then '='.
bool key_then_equals(const char *s, const char *key) {
  const size_t n = std::strlen(key);
  if (n == 0 || strncasecmp(s, key, n) != 0) return false;
  return *skip_blanks(s + n) == '=';
}

bool live_key_line(const std::string &line, const char *key) {
  const char *s = skip_blanks(line.c_str());
  return *s != '#' && key_then_equals(s, key);
}

bool commented_key_line(const std::string &line, const char *key) {
  const char *s = skip_blanks(line.c_str());
  return *s == '#' && key_then_equals(skip_blanks(s + 1), key);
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
  const size_t want = std::strlen(section);
  size_t at = lines.size();
  std::string name;
  for (size_t i = 0; i < lines.size(); i++)
    if (header_name(lines[i], &name) && name.size() == want && strcasecmp(name.c_str(), section) == 0) {
      at = i;
      break;
    }
  if (at == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(header);
    lines.push_back(key_line);
    return;
  }
  size_t end = at + 1;
  while (end < lines.size() && !header_name(lines[end], &name)) end++;
  for (size_t i = at + 1; i < end; i++)
    if (live_key_line(lines[i], key)) return void(lines[i] = key_line);
  for (size_t i = at + 1; i < end; i++)
    if (commented_key_line(lines[i], key)) return void(lines[i] = key_line);
  size_t after = at;  // after the last non-blank line of the body, else right after the header
  for (size_t i = at + 1; i < end; i++)
    if (!is_blank(lines[i])) after = i;
  lines.insert(lines.begin() + long(after + 1), key_line);
}

}  // namespace

int launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
  if (!path || !path[0]) return 0;
  if (!section) section = "";
  if (!key) key = "";
  try {
    std::vector<uint8_t> text;
    int error = 0;
    if (!cyc_read_file(path, kIniFileMax, &text, &error) && error != ENOENT) return 0;
    std::vector<std::string> lines = split_lines(text);
    char key_line[768], header[96];
    std::snprintf(key_line, sizeof key_line, "%s = %s", key, value ? value : "");
    std::snprintf(header, sizeof header, "[%s]", section);
    place_key(lines, section, key, key_line, header);
    std::string out;
    for (const std::string &l : lines) out.append(l).push_back('\n');
    return save_atomic(path, out.data(), out.size()) ? 1 : 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}
