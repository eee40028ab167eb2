// Helpers private to the launcher's own files (not for the screens or hosts): bounded copies, path
// pieces, opening only regular files, the executable's folder and absolute paths, and the model's
// whole-file reads, copies, cache names and sidecar writes. Only the whole-file read allocates.
#pragma once
#include <cstdint>
#include <cstdio>

// The text after the later of the last '/' and '\\', or the whole path.
const char *launcher_file_name_part(const char *path);
int launcher_has_dir_part(const char *name);
// Opens a regular file for reading (mode "r" or "rb"); null for anything else, without waiting.
FILE *launcher_open_regular(const char *path, const char *mode);
int launcher_executable_dir(char *out, int size);
int launcher_absolute_path(const char *path, char *out, int size);
// Writes text into a temporary file beside path and moves it over path; 0 on any failure.
int launcher_write_text_replace(const char *path, const char *text);
int launcher_file_readable(const char *path);
// Copies src (NULL as empty) into dst, cut to size - 1 characters; always terminated.
void launcher_copy_text(char *dst, int size, const char *src);
int lm_same_cache_name(const char *a, const char *b);
int lm_cache_candidate_path(const char *dir, const char *name, char *out, int size);
void lm_write_sidecar_in_dir(const char *dir, const char *name, const char *text);
// Reads a regular file whole; a file over kLmWholeFileMax (the largest toolchain archive taken) is
// refused before it is read.
constexpr uint64_t kLmWholeFileMax = uint64_t(1) << 30;
int lm_read_whole_file(const char *path, uint8_t **out_data, int64_t *out_size);
int lm_path_stem(const char *path, char out[128]);
void lm_copy_file(const char *src, const char *dst);
