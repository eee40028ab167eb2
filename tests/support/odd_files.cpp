#include "odd_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

const char *odd_file_name(OddFile kind) {
  switch (kind) {
    case OddFile::fifo: return "a pipe";
    case OddFile::dev_zero_link: return "a link to /dev/zero";
    case OddFile::dangling_link: return "a link that leads nowhere";
    case OddFile::link_loop: return "a link to itself";
    case OddFile::sparse_huge: return "a huge sparse file";
  }
  return "?";
}

// The last part of a path: links name their targets relative to their own folder.
std::string name_of(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool make_odd_file(OddFile kind, const std::string &path, uint64_t huge) {
  unlink(path.c_str());
  switch (kind) {
    case OddFile::fifo: return mkfifo(path.c_str(), 0600) == 0;
    case OddFile::dev_zero_link: return symlink("/dev/zero", path.c_str()) == 0;
    case OddFile::dangling_link: return symlink((name_of(path) + ".gone").c_str(), path.c_str()) == 0;
    case OddFile::link_loop: return symlink(name_of(path).c_str(), path.c_str()) == 0;
    case OddFile::sparse_huge: {
      FILE *f = std::fopen(path.c_str(), "wb");
      if (!f) return false;
      std::fclose(f);
      return truncate(path.c_str(), off_t(huge)) == 0;
    }
  }
  return false;
}

std::string file_kind(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISLNK(st.st_mode)) {
    char to[4096];
    const ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
    if (n < 0) return "a link";
    to[n] = 0;
    if (std::string(to) == "/dev/zero") return "a link to /dev/zero";
    if (std::string(to) == name_of(path)) return "a link to itself";
    return stat(path.c_str(), &st) == 0 ? "a link to a file" : "a link that leads nowhere";
  }
  if (S_ISREG(st.st_mode)) return "regular file";
  return "something else";
}

int kill_during_saves(const std::function<void(int round)> &save, const std::function<bool()> &whole, int rounds) {
  int torn = 0;
  for (int r = 0; r < rounds; r++) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      for (int n = 0;; n++) save(n);
    }
    if (pid < 0) return rounds;
    usleep(useconds_t(2000 + 700 * r));  // each round cuts the saves at another point
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!whole()) torn++;
  }
  return torn;
}
