// Reading outside files whole under a size cap, and writing files through a temporary beside the
// real target with one replacing rename. Never writes a target in place, never replaces anything
// but a regular file, and every failure path removes the temporary it created.
#include "base/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

const char *cyc_file_error_text(int error) {
  switch (error) {
    case CYC_FILE_NOT_REGULAR: return "not a regular file";
    case CYC_FILE_TOO_LARGE: return "too large";
    case CYC_FILE_EMPTY_PATH: return "no file name";
    default: return std::strerror(error);
  }
}

static bool fail_with(int *error, int value) {
  if (error) *error = value;
  return false;
}

// ---- Reading

static int refuse_fd(int *error, int value) {
  if (error) *error = value;
  return -1;
}

// Opens a regular file of at most limit bytes for reading; -1 with *error set otherwise.
static int open_regular(const char *path, size_t limit, struct stat *st, int *error) {
  if (!path || !path[0]) return refuse_fd(error, CYC_FILE_EMPTY_PATH);
  // Look before opening: opening a device can have effects of its own.
  if (stat(path, st) != 0) return refuse_fd(error, errno);
  if (!S_ISREG(st->st_mode)) return refuse_fd(error, CYC_FILE_NOT_REGULAR);
  if ((uint64_t)st->st_size > limit) return refuse_fd(error, CYC_FILE_TOO_LARGE);
  // Non-blocking, so that a pipe put in the file's place meanwhile cannot hold the open.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse_fd(error, errno);
  int refused = fstat(fd, st) != 0 ? errno
                : !S_ISREG(st->st_mode)         ? CYC_FILE_NOT_REGULAR
                : (uint64_t)st->st_size > limit ? CYC_FILE_TOO_LARGE
                                                : 0;
  if (refused) {
    close(fd);
    return refuse_fd(error, refused);
  }
  return fd;
}

FILE *cyc_read_stream_open(const char *path, size_t limit, const char *mode, int *error) {
  struct stat st {};
  int fd = open_regular(path, limit, &st, error);
  if (fd < 0) return nullptr;
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    refuse_fd(error, errno);
    close(fd);
    return nullptr;
  }
  FILE *f = fdopen(fd, mode);
  if (!f) {
    refuse_fd(error, errno);
    close(fd);
  }
  return f;
}

bool cyc_read_file(const char *path, size_t limit, std::vector<uint8_t> *out, int *error) {
  out->clear();
  struct stat st {};
  int fd = open_regular(path, limit, &st, error);
  if (fd < 0) return false;
  // One byte more than the size tells a file that grew while it was read; never past the cap.
  out->resize((size_t)st.st_size + 1);
  size_t got = 0;
  for (;;) {
    if (got == out->size()) {
      if (got > limit) break;
      out->resize(got <= limit / 2 ? 2 * got : limit + 1);
    }
    ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      out->clear();
      return fail_with(error, e);
    }
    if (n == 0) break;
    got += (size_t)n;
  }
  close(fd);
  if (got > limit) {
    out->clear();
    return fail_with(error, CYC_FILE_TOO_LARGE);
  }
  out->resize(got);
  return true;
}

bool cyc_text_open(CycTextFile *t, const char *path, size_t limit, int *error) {
  *t = CycTextFile{nullptr, limit, 0};
  struct stat st {};
  int fd = open_regular(path, limit, &st, error);
  if (fd < 0) return false;
  t->f = fdopen(fd, "rb");
  if (!t->f) {
    fail_with(error, errno);
    close(fd);
    return false;
  }
  return true;
}

bool cyc_text_line(CycTextFile *t, char *line, size_t capacity) {
  if (!t->f || t->error || capacity < 2) return false;
  size_t n = 0;
  while (n < capacity - 1) {
    const int c = getc_unlocked(t->f);
    if (c == EOF) {
      if (std::ferror(t->f)) t->error = errno ? errno : EIO;
      break;
    }
    if (t->left == 0) {  // grew past its cap while read
      t->error = CYC_FILE_TOO_LARGE;
      break;
    }
    t->left--;
    line[n++] = (char)c;
    if (c == '\n') break;
  }
  line[n] = 0;
  return n > 0 && !t->error;
}

void cyc_text_close(CycTextFile *t) {
  if (t->f) std::fclose(t->f);
  t->f = nullptr;
}

void cyc_file_skipped(const char *path, int error) {
  if (error == ENOENT || error == CYC_FILE_EMPTY_PATH) return;
  std::fprintf(stderr, "cannot read %s (%s); the defaults hold\n", path, cyc_file_error_text(error));
}

bool cyc_next_line(const std::vector<uint8_t> &text, size_t *at, char *line, size_t capacity) {
  if (*at >= text.size() || capacity < 2) return false;
  size_t n = 0;
  while (*at < text.size() && n < capacity - 1) {
    const char c = (char)text[(*at)++];
    line[n++] = c;
    if (c == '\n') break;
  }
  line[n] = 0;
  return true;
}

// ---- Writing

// The folder part of a path ("." without one, "/" for the root).
static void folder_of(const char *path, char dir[1024]) {
  const char *slash = std::strrchr(path, '/');
  if (!slash) {
    std::strcpy(dir, ".");
  } else if (slash == path) {
    std::strcpy(dir, "/");
  } else {
    size_t n = (size_t)(slash - path);
    if (n > 1023) n = 1023;
    std::memcpy(dir, path, n);
    dir[n] = 0;
  }
}

bool cyc_write_target(const char *path, char out[1024], int *error) {
  if (!path || !path[0]) return fail_with(error, CYC_FILE_EMPTY_PATH);
  char current[1024];
  if (std::strlen(path) >= sizeof current) return fail_with(error, ENAMETOOLONG);
  std::strcpy(current, path);
  // Each link names the next path, relative to the link's own folder; 40 hops as the kernel allows.
  for (int hops = 0; hops <= 40; hops++) {
    struct stat st {};
    if (lstat(current, &st) != 0) {
      if (errno != ENOENT) return fail_with(error, errno);
      std::strcpy(out, current);  // not there yet: it will be created
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) return fail_with(error, CYC_FILE_NOT_REGULAR);
      std::strcpy(out, current);
      return true;
    }
    char link[1024];
    ssize_t n = readlink(current, link, sizeof link - 1);
    if (n < 0) return fail_with(error, errno);
    link[n] = 0;
    char next[2100];
    if (link[0] == '/' || !std::strchr(current, '/')) {
      std::snprintf(next, sizeof next, "%s", link);
    } else {
      char dir[1024];
      folder_of(current, dir);
      std::snprintf(next, sizeof next, "%s/%s", std::strcmp(dir, "/") ? dir : "", link);
    }
    if (std::strlen(next) >= sizeof current) return fail_with(error, ENAMETOOLONG);
    std::strcpy(current, next);
  }
  return fail_with(error, ELOOP);
}

// The process's umask, read without changing it where /proc says it (setting it back and forth
// would race with files other threads create).
static mode_t current_umask() {
  if (FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return (mode_t)mask;
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

static mode_t final_mode(const char *target) {
  struct stat st {};
  if (stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;  // never set-id bits
  return 0666 & ~current_umask();
}

bool cyc_atomic_open(CycAtomicFile *af, const char *path) {
  af->f = nullptr;
  af->failed = false;
  af->error = 0;
  af->target[0] = af->temp[0] = 0;
  if (!cyc_write_target(path, af->target, &af->error)) return false;
  for (unsigned i = 0; i < 100; i++) {
    std::snprintf(af->temp, sizeof af->temp, "%s.tmp-%lu-%u", af->target, (unsigned long)getpid(), i);
    int fd = open(af->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      af->error = errno;
      af->temp[0] = 0;
      return false;
    }
    // Created for the owner alone while it is written; the rename then leaves it with the mode the
    // file it replaces had, or with the usual mode of a new file under the umask.
    fchmod(fd, final_mode(af->target));
    af->f = fdopen(fd, "wb");
    if (!af->f) {
      af->error = errno;
      close(fd);
      unlink(af->temp);
      af->temp[0] = 0;
      return false;
    }
    return true;
  }
  af->error = EEXIST;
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
  folder_of(path, dir);
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// "<name>.tmp-PID-N": a temporary of this target; its writer's process id, 0 for any other name.
static pid_t temporary_writer(const char *entry, const char *name, size_t name_length) {
  if (std::strncmp(entry, name, name_length) != 0 || std::strncmp(entry + name_length, ".tmp-", 5) != 0) return 0;
  const char *p = entry + name_length + 5;
  long long pid = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 11; p++, digits++) pid = pid * 10 + (*p - '0');
  if (!digits || *p != '-' || pid > INT_MAX) return 0;
  int attempt_digits = 0;
  for (p++; *p >= '0' && *p <= '9'; p++) attempt_digits++;
  return attempt_digits && !*p ? (pid_t)pid : 0;
}

// A writer killed between creating its temporary and the rename leaves the temporary behind; the
// next successful write of the same target removes those whose process no longer runs. This
// process's own are never touched (another write of it may be under way), nor anything but a
// regular file.
static void remove_stale_temporaries(const char *target) {
  char dir[1024];
  folder_of(target, dir);
  const char *slash = std::strrchr(target, '/');
  const char *name = slash ? slash + 1 : target;
  const size_t name_length = std::strlen(name);
  DIR *d = opendir(dir);
  if (!d) return;
  const pid_t self = getpid();
  while (const dirent *e = readdir(d)) {
    const pid_t pid = temporary_writer(e->d_name, name, name_length);
    if (pid <= 0 || pid == self) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // still runs (EPERM: as another user)
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

bool cyc_atomic_commit(CycAtomicFile *af) {
  if (!af->f) {
    cyc_atomic_abort(af);
    return false;
  }
  bool ok = !af->failed;
  if (std::fflush(af->f) != 0 || std::ferror(af->f)) ok = false;
  if (ok && fsync(fileno(af->f)) != 0) ok = false;
  if (std::fclose(af->f) != 0) ok = false;
  af->f = nullptr;
  // Whatever took the target's place while the file was written must not be replaced either.
  struct stat st {};
  if (ok && lstat(af->target, &st) == 0 && !S_ISREG(st.st_mode)) ok = false;
  if (ok && std::rename(af->temp, af->target) != 0) ok = false;
  if (!ok) {
    unlink(af->temp);
    af->temp[0] = 0;
    return false;
  }
  af->temp[0] = 0;
  sync_folder(af->target);
  remove_stale_temporaries(af->target);
  return true;
}

bool save_atomic(const char *path, const void *bytes, size_t length) {
  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) return false;
  cyc_atomic_write(&af, bytes, length);
  return cyc_atomic_commit(&af);
}

FILE *cyc_stream_open(const char *path, int *error) {
  char target[1024];
  if (!cyc_write_target(path, target, error)) return nullptr;
  int fd = open(target, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    fail_with(error, errno);
    return nullptr;
  }
  // Checked on the open file, and emptied only once it is known to be a regular one.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    fail_with(error, S_ISREG(st.st_mode) ? errno : CYC_FILE_NOT_REGULAR);
    close(fd);
    return nullptr;
  }
  FILE *f = fdopen(fd, "w");
  if (!f) {
    fail_with(error, errno);
    close(fd);
  }
  return f;
}
