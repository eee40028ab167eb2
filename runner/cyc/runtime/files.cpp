// Atomic file writing through a temporary file beside the target and one replacing rename.
// Never writes the target in place; every failure path removes the temporary it created.
#include "runtime/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool cyc_atomic_open(CycAtomicFile *af, const char *path) {
  // Set before anything can fail, so commit or abort after a failed open finds no stream and no
  // temporary to remove.
  af->f = nullptr;
  af->failed = false;
  af->target[0] = af->temp[0] = 0;
  if (!path || !path[0]) return false;
  size_t n = std::strlen(path);
  // An equal length is refused too, because the terminating zero needs a byte.
  if (n >= sizeof af->target) return false;
  std::memcpy(af->target, path, n + 1);
  for (unsigned i = 0; i < 100; i++) {
    std::snprintf(af->temp, sizeof af->temp, "%s.tmp-%lu-%u", path, (unsigned long)getpid(), i);
    // O_EXCL makes the call fail on an existing file, so another writer's temporary is not
    // overwritten; only that failure moves on to the next number.
    int fd = open(af->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      af->temp[0] = 0;
      return false;
    }
    af->f = fdopen(fd, "wb");
    if (!af->f) {
      close(fd);
      unlink(af->temp);
      af->temp[0] = 0;
      return false;
    }
    return true;
  }
  af->temp[0] = 0;
  return false;
}

bool cyc_atomic_write(CycAtomicFile *af, const void *bytes, size_t length) {
  if (!af->f) return false;
  if (length && std::fwrite(bytes, 1, length, af->f) != length) af->failed = true;
  return !af->failed;
}

void cyc_atomic_abort(CycAtomicFile *af) {
  if (af->f) std::fclose(af->f);
  af->f = nullptr;
  if (af->temp[0]) unlink(af->temp);
  af->temp[0] = 0;
}

// The rename is only durable once the folder entry itself reaches the disk.
static void sync_folder(const char *path) {
  char dir[1024];
  const char *slash = std::strrchr(path, '/');
  if (!slash) {
    std::strcpy(dir, ".");
  } else if (slash == path) {
    std::strcpy(dir, "/");
  } else {
    size_t n = (size_t)(slash - path);
    std::memcpy(dir, path, n);
    dir[n] = 0;
  }
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

bool cyc_atomic_commit(CycAtomicFile *af) {
  if (!af->f) {
    cyc_atomic_abort(af);
    return false;
  }
  bool ok = !af->failed;
  // The order matters: the flush hands buffered bytes to the system, the error flag catches writes
  // made directly to f, and fsync puts the data on disk before the rename can expose it. The close
  // runs even after a failure.
  if (std::fflush(af->f) != 0 || std::ferror(af->f)) ok = false;
  if (ok && fsync(fileno(af->f)) != 0) ok = false;
  if (std::fclose(af->f) != 0) ok = false;
  af->f = nullptr;
  if (ok && std::rename(af->temp, af->target) != 0) ok = false;
  if (!ok) {
    unlink(af->temp);
    af->temp[0] = 0;
    return false;
  }
  af->temp[0] = 0;
  // The target is already replaced here, so a failed folder sync does not change the result.
  sync_folder(af->target);
  return true;
}

bool save_atomic(const char *path, const void *bytes, size_t length) {
  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) return false;
  // The result can be ignored: a short write sets failed, and commit then returns false.
  cyc_atomic_write(&af, bytes, length);
  return cyc_atomic_commit(&af);
}
