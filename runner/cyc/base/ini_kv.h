// One key of one section of an INI text file, set while every other line of the file stays as it
// was (comments, blank lines, other sections, unknown keys). Lines are written back with LF ends.
// The writer and every reader of these files see a line the same way (launcher_ini_line), and the
// writer leaves one live entry of the key it sets, so whichever entry a reader takes is the new one.
#pragma once
#include <string>
#include <utility>
#include <vector>

// How a line (without its LF and a CR before it) reads: a line over 2,047 bytes is skipped whole;
// blanks (white space: space, tab, CR...) around the text are ignored; '#' or ';' first: a comment; '[' first: a
// header naming the text up to its first ']' (or to the end of the line), trimmed; else, with an
// '=', an entry: the key before the first '=' and the value after it, both trimmed.
enum LauncherIniKind { LAUNCHER_INI_SKIP, LAUNCHER_INI_HEADER, LAUNCHER_INI_ENTRY };
struct LauncherIniLine {
  LauncherIniKind kind;
  std::string name;   // the header's name or the entry's key
  std::string value;  // the entry's value
};
constexpr size_t kLauncherIniLineMax = 2047;
LauncherIniLine launcher_ini_line(const std::string &line);

// Sets "key = value" in [section] (null value: empty), creating the section or the file when
// missing. Sections of the same name (without regard to case) are one section: the last live entry
// of the key in them is replaced and the earlier ones dropped; without one, the first "# key =" line
// in them, else the line goes after the last non-blank line of the last of them. 1 when the file
// was written; 0 when it was left as it was: it exists but cannot be read whole, or the new text
// cannot be written (the file is replaced through a temporary file and one rename, so a failed
// write never leaves less than the file held).
int launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value);

// Several keys set as above with one read and one replacement of the file: all of them or none.
struct LauncherIniSet {
  std::string section, key, value;
};
int launcher_ini_kv_write_all(const char *path, const std::vector<LauncherIniSet> &sets);
