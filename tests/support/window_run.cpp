// Child processes with their own environment and folder for window tests, and the PNG reader
// for the pictures the program writes.
#include "window_run.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testroms.h"

extern char **environ;

bool file_exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

int free_local_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, (sockaddr *)&a, sizeof a) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0) port = ntohs(a.sin_port);
  close(fd);
  return port;
}

std::vector<std::string> tcp_client_replies(const std::string &python, int port,
                                            const std::vector<std::string> &requests, const std::string &cwd) {
  std::vector<std::string> args = {std::string(CYC_SOURCE_DIR) + "/tools/cyc_tcp.py", "--port", std::to_string(port)};
  args.insert(args.end(), requests.begin(), requests.end());
  ProgramRun r = run_window(python, args, {}, cwd, 60);
  std::vector<std::string> lines;
  for (size_t at = 0; at < r.out.size();) {
    size_t nl = r.out.find('\n', at);
    if (nl == std::string::npos) nl = r.out.size();
    lines.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  lines.resize(requests.size());
  return lines;
}

bool tcp_line_connect(TcpLineClient *c, int port, double wait_seconds) {
  for (double waited = 0; waited <= wait_seconds; waited += 0.05) {
    c->fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(c->fd, (sockaddr *)&a, sizeof a) == 0) return true;
    close(c->fd);
    c->fd = -1;
    usleep(50000);
  }
  return false;
}

std::string tcp_line_request(TcpLineClient *c, const std::string &line, double timeout_seconds) {
  const std::string out = line + "\n";
  if (c->fd < 0 || send(c->fd, out.data(), out.size(), MSG_NOSIGNAL) != (ssize_t)out.size()) return "";
  for (int waited_ms = 0; waited_ms <= (int)(timeout_seconds * 1000);) {
    const size_t nl = c->pending.find('\n');
    if (nl != std::string::npos) {
      std::string reply = c->pending.substr(0, nl);
      c->pending.erase(0, nl + 1);
      return reply;
    }
    pollfd p = {c->fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      waited_ms += 100;
      continue;
    }
    char block[4096];
    const ssize_t n = recv(c->fd, block, sizeof block, 0);
    if (n <= 0) return "";
    c->pending.append(block, (size_t)n);
  }
  return "";
}

void tcp_line_close(TcpLineClient *c) {
  if (c->fd >= 0) close(c->fd);
  c->fd = -1;
  c->pending.clear();
}

WindowDir window_dir(const std::string &tag, const std::string &program_path) {
  WindowDir w;
  w.dir = make_temp_dir(tag);
  w.exe = w.dir + "/stratovane";
  // The program finds its side files beside itself, so it runs from the test's folder: a hard link
  // where /tmp shares the build's file system (a sanitizer build is a few hundred megabytes), else a copy.
  if (link(program_path.c_str(), w.exe.c_str()) == 0) return w;
  std::string bytes = read_file_bytes(program_path);
  if (write_file(w.exe, bytes)) chmod(w.exe.c_str(), 0755);
  return w;
}

static std::vector<std::string> merged_env(const std::vector<std::string> &extra) {
  std::vector<std::string> env;
  for (char **e = environ; *e; e++) env.push_back(*e);
  for (const std::string &x : extra) {
    const std::string name = x.substr(0, x.find('=') + 1);
    for (size_t i = 0; i < env.size();)
      if (env[i].compare(0, name.size(), name) == 0) env.erase(env.begin() + (long)i);
      else i++;
    if (x.size() > name.size()) env.push_back(x);
  }
  return env;
}

Child start_child(const std::string &exe, const std::vector<std::string> &args, const std::vector<std::string> &env,
                  const std::string &cwd) {
  Child c;
  std::string dir = make_temp_dir("window_child");
  c.out_path = dir + "/out";
  c.err_path = dir + "/err";
  std::vector<std::string> envs = merged_env(env);
  std::vector<std::string> argv_s = {exe};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid < 0) return c;
  if (pid == 0) {
    int out = open(c.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char *> argv, envp;
    for (std::string &a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  c.pid = pid;
  return c;
}

int wait_child(Child &c, double timeout_seconds) {
  if (c.pid <= 0) return -1;
  int status = 0;
  double waited = 0;
  while (waitpid(c.pid, &status, WNOHANG) == 0) {
    if (waited >= timeout_seconds) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      c.pid = -1;
      return -1;
    }
    usleep(20000);
    waited += 0.02;
  }
  c.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop_child(Child &c) {
  if (c.pid <= 0) return;
  kill(c.pid, SIGTERM);
  if (wait_child(c, 5) < 0 && c.pid > 0) kill(c.pid, SIGKILL);
  c.pid = -1;
}

ProgramRun run_window(const std::string &exe, const std::vector<std::string> &args,
                      const std::vector<std::string> &env, const std::string &cwd, double timeout_seconds) {
  ProgramRun r;
  Child c = start_child(exe, args, env, cwd);
  r.code = wait_child(c, timeout_seconds);
  r.timed_out = r.code < 0 && c.pid < 0;
  r.out = read_file_bytes(c.out_path);
  r.err = read_file_bytes(c.err_path);
  return r;
}

// ---- PNG: only what the project's writer produces (stored deflate, filter 0 rows).

static uint32_t be32(const std::string &d, size_t i) {
  return (uint32_t)(uint8_t)d[i] << 24 | (uint32_t)(uint8_t)d[i + 1] << 16 | (uint32_t)(uint8_t)d[i + 2] << 8 |
         (uint8_t)d[i + 3];
}

bool read_png_rgb(const std::string &path, int *width, int *height, std::vector<uint32_t> *pixels) {
  const std::string d = read_file_bytes(path);
  if (d.size() < 8 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string idat;
  int w = 0, h = 0;
  for (size_t i = 8; i + 12 <= d.size();) {
    const uint32_t len = be32(d, i);
    const std::string type = d.substr(i + 4, 4);
    if (i + 12 + len > d.size()) return false;
    if (type == "IHDR") w = (int)be32(d, i + 8), h = (int)be32(d, i + 12);
    if (type == "IDAT") idat += d.substr(i + 8, len);
    i += 12 + len;
  }
  if (w <= 0 || h <= 0 || idat.size() < 2) return false;
  std::string raw;
  size_t p = 2;  // zlib header
  for (;;) {
    if (p + 5 > idat.size()) return false;
    const uint8_t head = (uint8_t)idat[p];
    if ((head & 6) != 0) return false;  // only stored blocks
    const uint32_t n = (uint8_t)idat[p + 1] | (uint32_t)(uint8_t)idat[p + 2] << 8;
    if (p + 5 + n > idat.size()) return false;
    raw += idat.substr(p + 5, n);
    p += 5 + n;
    if (head & 1) break;
  }
  const size_t row = 1 + (size_t)w * 3;
  if (raw.size() < row * (size_t)h) return false;
  pixels->assign((size_t)w * h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const size_t o = y * row + 1 + (size_t)x * 3;
      (*pixels)[(size_t)y * w + x] = (uint32_t)(uint8_t)raw[o] << 16 | (uint32_t)(uint8_t)raw[o + 1] << 8 | (uint8_t)raw[o + 2];
    }
  *width = w;
  *height = h;
  return true;
}
