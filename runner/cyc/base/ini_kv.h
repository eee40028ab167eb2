// One key of one section of an INI text file, set while every other line of the file stays as it
// was (comments, blank lines, other sections, unknown keys). Lines are written back with LF ends.
#pragma once

// Sets "key = value" in [section] (null value: empty), creating the section or the file when
// missing. 1 when the file was written; 0 when it was left as it was: it exists but cannot be read
// whole, or the new text cannot be written (the file is replaced through a temporary file and one
// rename, so a failed write never leaves less than the file held).
int launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value);
