// Helpers private to the launcher's own files (not for the screens or hosts): path pieces, opening
// only regular files, the executable's folder and absolute paths. No allocation.
#pragma once
#include <cstdio>

// The text after the later of the last '/' and '\\', or the whole path.
const char *lm_file_name_part(const char *path);
int lm_has_dir_part(const char *name);
// Opens a regular file for reading (mode "r" or "rb"); null for anything else, without waiting.
FILE *lm_open_regular(const char *path, const char *mode);
int lm_executable_dir(char *out, int size);
int lm_absolute_path(const char *path, char *out, int size);
// Writes text into a temporary file beside path and moves it over path; 0 on any failure.
int lm_write_text_replace(const char *path, const char *text);
