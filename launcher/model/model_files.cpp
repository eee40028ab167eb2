// The model's small text and file helpers: bounded copies, path pieces, whole-file reads, sidecar
// writes and the executable's folder. They never raise a message: failures are results.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"
#include "launcher/model/model_files.h"
#include "launcher/model/records.h"

// Bounds strings, joins paths and moves whole files for the rest of the model, with no state kept
// between calls. Reads open their file through launcher_open_regular, and text writes go out
// through save_atomic. Paths are joined with snprintf, whose result is the full length wanted, so
// a join that would be cut is refused instead of used. launcher_file_name_part returns a pointer
// into the caller's string, not a copy.
void launcher_copy_text(char *dst, int size, const char *src) {
  if (!dst || size <= 0) return;
  if (!src) src = "";
  size_t n = std::strlen(src);
  if (n > size_t(size - 1)) n = size_t(size - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

const char *launcher_file_name_part(const char *path) {
  if (!path) return "";
  const char *slash = std::strrchr(path, '/');
  const char *back = std::strrchr(path, '\\');
  // The later separator wins, so "a\b/c.bin" gives "c.bin"; a path that ends in a separator gives
  // an empty name.
  const char *cut = slash > back ? slash : back;
  return cut ? cut + 1 : path;
}

int launcher_has_dir_part(const char *name) {
  if (!name) return 0;
  if (std::strchr(name, '/') || std::strchr(name, '\\')) return 1;
  // A drive prefix counts as a folder when something follows it: "c:x" does, "c:" alone does not.
  return std::strlen(name) > 2 && name[1] == ':';
}

FILE *launcher_open_regular(const char *path, const char *mode) {
  return cyc_read_stream_open(path, SIZE_MAX, mode, nullptr);
}

int launcher_file_readable(const char *path) {
  FILE *f = launcher_open_regular(path, "rb");
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

int lm_same_cache_name(const char *a, const char *b) {
  // Empty names match nothing, so two unset entries are not taken for the same file.
  if (!a || !a[0] || !b || !b[0]) return 0;
  return lps_streq_ci(launcher_file_name_part(a), launcher_file_name_part(b));
}

int lm_cache_candidate_path(const char *dir, const char *name, char *out, int size) {
  if (!name || !name[0] || !out || size <= 0) return 0;
  int n;
  if (launcher_has_dir_part(name) || !dir || !dir[0])
    n = std::snprintf(out, size_t(size), "%s", name);
  else
    n = std::snprintf(out, size_t(size), "%s/%s", dir, name);
  // n leaves out the terminator, so n == size is already one too long: with size 8, "dir/file" (8
  // characters) is refused and out is emptied.
  if (n < 0 || n >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

void lm_write_sidecar_in_dir(const char *dir, const char *name, const char *text) {
  if (!name || !name[0]) return;
  char path[1100];
  const char *d = dir ? dir : "";
  size_t dl = std::strlen(d);
  // An empty folder gets no separator, or the name would turn into "/name" in the root folder.
  bool sep = dl == 0 || d[dl - 1] == '/' || d[dl - 1] == '\\';
  int n = std::snprintf(path, sizeof path, "%s%s%s", d, sep ? "" : "/", name);
  if (n < 0 || n >= int(sizeof path)) return;
  if (!text || !text[0]) {
    std::remove(path);
    return;
  }
  const std::string line = std::string(text) + "\n";
  save_atomic(path, line.data(), line.size());
}

int lm_read_whole_file(const char *path, uint8_t **out_data, int64_t *out_size) {
  // Both results are reset before anything can fail, so a failed read leaves null and 0. On
  // success the caller owns the block and releases it with free.
  if (out_data) *out_data = nullptr;
  if (out_size) *out_size = 0;
  if (!out_data || !out_size) return 0;
  FILE *f = launcher_open_regular(path, "rb");
  if (!f) return 0;
  if (fseeko(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return 0;
  }
  off_t size = ftello(f);
  // Past the cap the file is refused before any of it is read or held.
  if (size < 0 || uint64_t(size) > kLmWholeFileMax || fseeko(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return 0;
  }
  // An empty file still gets a block, so a caller can tell "read" from "failed".
  uint8_t *data = static_cast<uint8_t *>(std::malloc(size ? size_t(size) : 1));
  if (!data) {
    std::fclose(f);
    return 0;
  }
  size_t got = size ? std::fread(data, 1, size_t(size), f) : 0;
  std::fclose(f);
  // A short read, say of a file that shrank after it was measured, fails as a whole; part of a
  // file is not handed out.
  if (got != size_t(size)) {
    std::free(data);
    return 0;
  }
  *out_data = data;
  *out_size = int64_t(size);
  return 1;
}

int lm_path_stem(const char *path, char out[128]) {
  out[0] = 0;
  const char *name = launcher_file_name_part(path);
  size_t n = std::strlen(name);
  const char *dot = std::strrchr(name, '.');
  // A leading dot belongs to the name: ".cfg" stays ".cfg", while "Dir/Game.V1.BIN" gives
  // "game.v1" and returns 7.
  if (dot && dot != name) n = size_t(dot - name);
  if (n > 127) n = 127;
  for (size_t i = 0; i < n; i++) {
    char c = name[i];
    out[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  out[n] = 0;
  return int(n);
}

void lm_copy_file(const char *src, const char *dst) {
  // The source is opened first, since "wb" empties the destination: a missing source must not cost
  // an existing copy.
  FILE *in = launcher_open_regular(src, "rb");
  if (!in) return;
  FILE *out = dst && dst[0] ? std::fopen(dst, "wb") : nullptr;
  if (!out) {
    std::fclose(in);
    return;
  }
  char block[8192];
  for (;;) {
    size_t got = std::fread(block, 1, sizeof block, in);
    if (!got) break;
    if (std::fwrite(block, 1, got, out) != got) break;
  }
  std::fclose(in);
  std::fclose(out);
}

int launcher_executable_dir(char *out, int size) {
  char module[PATH_MAX];
  // readlink writes no terminator, so one byte is kept back for the one added below.
  ssize_t n = readlink("/proc/self/exe", module, sizeof module - 1);
  if (n <= 0 || n >= 260) return 0;
  module[n] = 0;
  char *cut = std::strrchr(module, '\\');
  if (!cut) cut = std::strrchr(module, '/');
  if (!cut) return 0;
  *cut = 0;
  // Checked before the copy, so a folder that does not fit fails instead of being cut; out is then
  // untouched.
  if (int(std::strlen(module)) >= size) return 0;
  launcher_copy_text(out, size, module);
  return 1;
}

int launcher_absolute_path(const char *path, char *out, int size) {
  if (!path || !path[0] || !out || size <= 0) return 0;
  int n;
  // A relative path is just joined to the working folder; "." and ".." stay in the result.
  if (path[0] == '/') {
    n = std::snprintf(out, size_t(size), "%s", path);
  } else {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    n = std::snprintf(out, size_t(size), "%s/%s", cwd, path);
  }
  if (n < 0 || n >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int launcher_write_text_replace(const char *path, const char *text) {
  if (!path || !path[0]) return 0;
  // The one atomic writer: a unique temporary beside the file a link names, and a pipe, a device or
  // a link that leads nowhere in the target's place is refused, never replaced or waited on.
  const char *t = text ? text : "";
  return save_atomic(path, t, std::strlen(t)) ? 1 : 0;
}
