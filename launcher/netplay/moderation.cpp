// The moderation list and moderation.ini. Ids and names come from other players through the lobby
// service, so both are escaped when written: no name or id can start a line, a section or a comment
// of its own. A save never writes back less than the file held: lines the table cannot hold (keys
// too long, entries past its size, comments, other sections) are carried through, a file edited by
// hand meanwhile is read again before the change is made, and a file that cannot be read is never
// replaced.
#include "launcher/netplay/moderation.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"

namespace {

constexpr int kEntriesMax = 512;
constexpr size_t kIdMax = 39;
constexpr size_t kNameMax = 63;
constexpr size_t kFileMax = CYC_SETTINGS_FILE_MAX;

const char *const kHeader[] = {
    "# Players you have chosen not to hear from, or not to meet.",
    "#",
    "# The key on the left is an opaque account id from the lobby server.",
    "# The name on the right is only a LABEL, so this file is readable --",
    "# it is never matched on, and it is whatever the player was last",
    "# called. Renaming does not escape this list, and nobody inherits an",
    "# entry by taking a name.",
    "#",
    "#   [ignored]  their chat is hidden",
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to",
    "#              pair you",
    "#",
    "# Written by the launcher; safe to edit by hand while it is closed.",
};

struct Entry {
  char id[kIdMax + 1];
  char name[kNameMax + 1];
  int32_t level;
};

Entry g_entries[kEntriesMax];
int g_count = 0;
char g_path[1024];
int g_loaded = 0;

// Lines of the file that are not entries of the table, written back where they belong.
struct KeptLines {
  std::vector<std::string> preamble;  // before the first section, other than the header's own lines
  std::vector<std::string> ignored, blocked;
  std::vector<std::string> other_sections;  // unknown sections with their lines
};
KeptLines g_kept;

// The file as last read or written: a different file on disk was edited by hand meanwhile.
enum class Disk { missing, read, unreadable };
Disk g_disk = Disk::missing;
std::vector<uint8_t> g_disk_bytes;

// Changes not yet in the file (its write failed): made again over a fresh read of it.
struct Change {
  std::string id, name;
  int level;
};
std::vector<Change> g_unsaved;

// ---- Text helpers

void copy_cut(char *out, size_t size, const char *text, size_t max) {
  size_t n = std::strlen(text);
  if (n > max) n = max;
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

// At most max bytes of a name, never ending inside a UTF-8 character.
void copy_name(char *out, const char *text) {
  size_t n = std::strlen(text);
  if (n > kNameMax) {
    n = kNameMax;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  }
  std::memcpy(out, text, n);
  out[n] = 0;
}

// An id as the table stores it: its first 39 bytes. Lookups cut the same way, so an id finds the
// entry that was made for it.
std::string stored_id(const char *id) {
  const size_t n = std::strlen(id);
  return std::string(id, n > kIdMax ? kIdMax : n);
}

void trim(std::string &s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) b++;
  size_t e = s.size();
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) e--;
  s = s.substr(b, e - b);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escape at s[i] (a backslash): its length and the byte it stands for; 0 when the backslash
// starts no escape and stands for itself.
size_t escape_at(const std::string &s, size_t i, char *byte) {
  if (i + 1 >= s.size()) return 0;
  switch (s[i + 1]) {
    case '\\': *byte = '\\'; return 2;
    case 'n': *byte = '\n'; return 2;
    case 'r': *byte = '\r'; return 2;
    case 't': *byte = '\t'; return 2;
    case '=': case '[': case '#': case ';': *byte = s[i + 1]; return 2;
    case 'x': {
      if (i + 3 >= s.size()) return 0;
      const int hi = hex_digit(s[i + 2]), lo = hex_digit(s[i + 3]);
      if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return 0;
      *byte = char(hi * 16 + lo);
      return 4;
    }
    default: return 0;
  }
}

std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char byte = 0;
    const size_t len = s[i] == '\\' ? escape_at(s, i, &byte) : 0;
    if (len) {
      out += byte;
      i += len;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// The first "=" that is not part of an escape, or npos.
size_t first_equals(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    char byte = 0;
    if (s[i] == '\\') {
      const size_t len = escape_at(s, i, &byte);
      i += len ? len : 1;
      continue;
    }
    if (s[i] == '=') return i;
    i++;
  }
  return std::string::npos;
}

// A key or name as written: line ends, control bytes and backslashes escaped, spaces at either end
// kept; in a key also "=" and a first "[", "#" or ";", so that the line stays one entry of its own.
std::string escape(const char *text, bool key) {
  std::string out;
  const size_t n = std::strlen(text);
  for (size_t i = 0; i < n; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char hex[8];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F || (c == ' ' && (i == 0 || i + 1 == n))) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else if (key && (c == '=' || (i == 0 && (c == '[' || c == '#' || c == ';')))) {
      out += '\\';
      out += char(c);
    } else {
      out += char(c);
    }
  }
  return out;
}

bool header_line(const std::string &line) {
  for (const char *h : kHeader)
    if (line == h) return true;
  return false;
}

// ---- The table

int find(const char *id) {
  if (!id || !id[0]) return -1;
  const std::string key = stored_id(id);
  for (int i = 0; i < g_count; i++)
    if (key == g_entries[i].id) return i;
  return -1;
}

// Appends an entry; false when the table is full.
bool append(const char *id, const char *name, int level) {
  if (g_count >= kEntriesMax) return false;
  Entry &e = g_entries[g_count++];
  copy_cut(e.id, sizeof e.id, id, kIdMax);
  copy_name(e.name, name ? name : "");
  e.level = level;
  return true;
}

// One change to the table; false when it changes nothing (and so needs no save).
bool apply(const char *id, const char *name, int level) {
  const int i = find(id);
  if (i >= 0) {
    if (level == 0) {
      g_entries[i] = g_entries[g_count - 1];
      g_count--;
    } else {
      g_entries[i].level = level;
      if (name && name[0]) copy_name(g_entries[i].name, name);
    }
    return true;
  }
  if (level == 0) return false;
  if (!append(id, name, level)) {
    std::fprintf(stderr, "[launcher] the moderation list is full (%d entries); nobody more can be added\n",
                 kEntriesMax);
    return false;
  }
  return true;
}

void parse(const std::vector<uint8_t> &text) {
  g_count = 0;
  g_kept = KeptLines();
  enum { NONE, IGNORED, BLOCKED, OTHER } section = NONE;
  // Whole lines: the tail of a long comment never reads as an entry of its own.
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n') end++;
    std::string line(reinterpret_cast<const char *>(text.data()) + at, end - at);
    at = end + 1;
    trim(line);
    const bool comment = line.empty() || line[0] == '#' || line[0] == ';';
    if (line == "[ignored]" || line == "[blocked]") {
      section = line == "[ignored]" ? IGNORED : BLOCKED;
      continue;
    }
    if (!comment && line[0] == '[') {
      section = OTHER;
      g_kept.other_sections.push_back(line);
      continue;
    }
    if (section == NONE) {
      if (!line.empty() && !header_line(line)) g_kept.preamble.push_back(line);
      continue;
    }
    if (section == OTHER) {
      g_kept.other_sections.push_back(line);
      continue;
    }
    std::vector<std::string> &kept = section == IGNORED ? g_kept.ignored : g_kept.blocked;
    if (comment) {
      if (!line.empty()) kept.push_back(line);
      continue;
    }
    const size_t eq = first_equals(line);
    std::string key = eq == std::string::npos ? line : line.substr(0, eq);
    std::string name = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    trim(key);
    trim(name);
    key = unescape(key);
    name = unescape(name);
    if (key.empty() || key.size() > kIdMax || !append(key.c_str(), name.c_str(), section == IGNORED ? 1 : 2))
      kept.push_back(line);
  }
}

// ---- The file

Disk read_disk(std::vector<uint8_t> *bytes, int *error) {
  bytes->clear();
  *error = 0;
  if (cyc_read_file(g_path, kFileMax, bytes, error)) return Disk::read;
  return *error == ENOENT ? Disk::missing : Disk::unreadable;
}

// Takes in the file as it is now on disk when it differs from the one last read or written (edited
// by hand meanwhile), with the changes not yet saved made again over it. False when it cannot be
// read: then nothing may be written over it.
bool take_disk_edits() {
  std::vector<uint8_t> bytes;
  int error = 0;
  const Disk now = read_disk(&bytes, &error);
  if (now == Disk::unreadable) {
    std::fprintf(stderr, "[launcher] cannot read %s (%s): it is left as it is, and moderation changes last only until the launcher closes\n",
                 g_path, cyc_file_error_text(error));
    g_disk = now;
    return false;
  }
  if (now == g_disk && bytes == g_disk_bytes) return true;
  if (g_disk == Disk::read && now == Disk::read)
    std::fprintf(stderr, "[launcher] %s was changed outside the launcher; its entries are kept\n", g_path);
  else if (g_disk == Disk::read)
    std::fprintf(stderr, "[launcher] %s was removed outside the launcher; the list starts over\n", g_path);
  parse(bytes);
  for (const Change &c : g_unsaved) apply(c.id.c_str(), c.name.c_str(), c.level);
  g_disk = now;
  g_disk_bytes = bytes;
  return true;
}

void put_lines(std::string &out, const std::vector<std::string> &lines) {
  for (const std::string &l : lines) {
    out += l;
    out += '\n';
  }
}

void put_section(std::string &out, const char *header, int level, const std::vector<std::string> &kept) {
  bool any = !kept.empty();
  for (int i = 0; i < g_count && !any; i++) any = g_entries[i].level == level;
  if (!any) return;
  out += '\n';
  out += header;
  out += '\n';
  for (int i = 0; i < g_count; i++) {
    if (g_entries[i].level != level) continue;
    out += escape(g_entries[i].id, true);
    out += " = ";
    out += escape(g_entries[i].name, false);
    out += '\n';
  }
  put_lines(out, kept);
}

std::string file_text() {
  std::string out;
  for (const char *h : kHeader) {
    out += h;
    out += '\n';
  }
  put_lines(out, g_kept.preamble);
  put_section(out, "[ignored]", 1, g_kept.ignored);
  put_section(out, "[blocked]", 2, g_kept.blocked);
  if (!g_kept.other_sections.empty()) {
    out += '\n';
    put_lines(out, g_kept.other_sections);
  }
  return out;
}

int write_file() {
  const std::string text = file_text();
  if (!save_atomic(g_path, text.data(), text.size())) {
    std::fprintf(stderr, "[launcher] cannot write %s; the moderation change lasts only until the launcher closes\n",
                 g_path);
    return -1;
  }
  g_disk = Disk::read;
  g_disk_bytes.assign(text.begin(), text.end());
  g_unsaved.clear();
  return 0;
}

}  // namespace

void kelm_moderation_load(const char *folder) {
  g_count = 0;
  g_kept = KeptLines();
  g_unsaved.clear();
  g_disk = Disk::missing;
  g_disk_bytes.clear();
  g_loaded = 1;
  const char *dir = folder && folder[0] ? folder : ".";
  const int n = std::snprintf(g_path, sizeof g_path, "%s/moderation.ini", dir);
  if (n < 0 || size_t(n) >= sizeof g_path) {
    // A cut path names another file: none is read or written.
    std::fprintf(stderr, "[launcher] the moderation list's folder path is too long; the list is not kept\n");
    g_path[0] = 0;
    return;
  }
  std::vector<uint8_t> bytes;
  int error = 0;
  g_disk = read_disk(&bytes, &error);
  if (g_disk == Disk::unreadable) {
    std::fprintf(stderr, "[launcher] cannot read %s (%s): the list starts empty and the file is left as it is\n",
                 g_path, cyc_file_error_text(error));
    return;
  }
  g_disk_bytes = bytes;
  parse(bytes);
}

int kelm_moderation_save() {
  if (!g_loaded || !g_path[0]) return -1;
  if (!take_disk_edits()) return -1;
  return write_file();
}

int kelm_moderation_level(const char *account_id) {
  const int i = find(account_id);
  return i < 0 ? 0 : g_entries[i].level;
}

int kelm_moderation_is_ignored(const char *account_id) { return kelm_moderation_level(account_id) >= 1; }

int kelm_moderation_is_blocked(const char *account_id) { return kelm_moderation_level(account_id) == 2; }

void kelm_moderation_set(const char *account_id, const char *display_name, int level) {
  if (!account_id || !account_id[0] || level < 0 || level > 2) return;
  // The file as the user may have edited it comes first, so the change lands on top of that.
  const bool writable = g_loaded && g_path[0] && take_disk_edits();
  if (!apply(account_id, display_name, level)) return;
  g_unsaved.push_back({account_id, display_name ? display_name : "", level});
  if (writable) write_file();
}

int kelm_moderation_count() { return g_count; }

int kelm_moderation_get(int index, char *id, int id_size, char *name, int name_size, int *level) {
  if (index < 0 || index >= g_count) return 0;
  const Entry &e = g_entries[index];
  if (id && id_size > 0) copy_cut(id, size_t(id_size), e.id, kIdMax);
  if (name && name_size > 0) copy_cut(name, size_t(name_size), e.name, kNameMax);
  if (level) *level = e.level;
  return 1;
}

int kelm_moderation_blocked_list(char *buffer, int size) {
  int total = 0, listed = 0;
  for (int i = 0; i < g_count; i++) {
    if (g_entries[i].level != 2) continue;
    total += int(std::strlen(g_entries[i].id)) + (listed ? 1 : 0);
    listed++;
  }
  if (!buffer || size <= 0) return total;
  buffer[0] = 0;
  size_t used = 0;
  bool first = true;
  for (int i = 0; i < g_count; i++) {
    if (g_entries[i].level != 2) continue;
    const size_t len = std::strlen(g_entries[i].id);
    const size_t need = len + (first ? 0 : 1);
    if (used + need + 1 > size_t(size)) break;
    if (!first) buffer[used++] = ';';
    std::memcpy(buffer + used, g_entries[i].id, len);
    used += len;
    buffer[used] = 0;
    first = false;
  }
  return total;
}
