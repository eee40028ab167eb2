// The binding stores' file helpers: whole reads, atomic writes, lines, keeping a file aside.
#include "launcher/bindings/store_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <strings.h>

#include "base/files.h"

namespace {

constexpr size_t kStoreFileMax = 16u << 20;
std::string g_notice;

}  // namespace

KuiFileState kui_store_read(const char *path, std::string *text) {
  text->clear();
  if (!path || !path[0]) return KUI_FILE_MISSING;
  std::vector<uint8_t> bytes;
  int error = 0;
  if (!cyc_read_file(path, kStoreFileMax, &bytes, &error)) return error == ENOENT ? KUI_FILE_MISSING : KUI_FILE_UNREADABLE;
  text->assign(bytes.begin(), bytes.end());
  return KUI_FILE_OK;
}

bool kui_store_write(const char *path, const std::string &text) {
  return path && path[0] && save_atomic(path, text.data(), text.size());
}

std::vector<std::string> kui_store_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') stop--;
    lines.emplace_back(text, start, stop - start);
    start = end + 1;
  }
  return lines;
}

std::string kui_store_join(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out.append(l).push_back('\n');
  return out;
}

std::string kui_store_keep_aside(const char *path, const std::string &text) {
  if (!path || !path[0]) return "";
  for (int n = 1; n < 100; n++) {
    const std::string to = std::string(path) + (n == 1 ? ".old" : ".old" + std::to_string(n));
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) continue;
    return save_atomic(to.c_str(), text.data(), text.size()) ? to : "";
  }
  return "";
}

void kui_store_notice(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_notice = text;
  std::fprintf(stderr, "%s\n", text);
}

const char *kui_store_last_notice() { return g_notice.c_str(); }
void kui_store_clear_notice() { g_notice.clear(); }

std::string kui_trim(const std::string &s) {
  size_t a = 0, b = s.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (a < b && blank(s[a])) a++;
  while (b > a && blank(s[b - 1])) b--;
  return s.substr(a, b - a);
}

std::string kui_lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool kui_iequal(const std::string &a, const char *b) { return b && strcasecmp(a.c_str(), b) == 0; }
