// Child-process runner and crafted images for tests of the command-line program.
#include "run_program.h"

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testroms.h"

std::string make_temp_dir(const std::string &tag) {
  std::string templ = "/tmp/" + tag + "_XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  const char *dir = mkdtemp(buf.data());
  return dir ? dir : "/tmp";
}

bool write_file(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

ProgramRun run_program(const std::vector<std::string> &args, const std::string &cwd, double timeout_seconds) {
  ProgramRun r;
  std::string dir = make_temp_dir("run_program");
  std::string out_path = dir + "/out", err_path = dir + "/err";
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char *> argv;
    std::string program = CYC_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (timeout_seconds > 0) {
    const double step = 0.02;
    double waited = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (waited >= timeout_seconds) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.timed_out = true;
        break;
      }
      usleep((useconds_t)(step * 1e6));
      waited += step;
    }
  } else {
    waitpid(pid, &status, 0);
  }
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file_bytes(out_path);
  r.err = read_file_bytes(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  rmdir(dir.c_str());
  return r;
}

std::string nrom_image(const std::vector<uint8_t> &code, uint8_t flags6, uint8_t byte8) {
  std::string img(16 + 32768 + 8192, '\0');
  const char header[] = {'N', 'E', 'S', 0x1A, 2, 1};
  img.replace(0, 6, header, 6);
  img[6] = (char)flags6;
  img[8] = (char)byte8;
  for (size_t i = 0; i < code.size() && i < 32768 - 6; i++) img[16 + i] = (char)code[i];
  // NMI, reset and IRQ vectors: $8000.
  for (int v = 0; v < 3; v++) {
    img[16 + 0x7FFA + 2 * v] = 0x00;
    img[16 + 0x7FFB + 2 * v] = (char)0x80;
  }
  return img;
}
