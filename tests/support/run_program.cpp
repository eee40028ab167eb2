// Child-process runner and crafted images for tests of the command-line program.
#include "run_program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testroms.h"

namespace {

// Every folder a test makes goes when the process that made it exits (forked children that exit
// normally leave their parent's folders alone). A window test's folder holds a copy of the program
// and a picture per frame; left behind, a few suite runs fill the disk. CYC_KEEP_TEST_DIRS=1 keeps
// them for a look after a failure.
struct MadeDirs {
  pid_t owner = getpid();
  std::vector<std::string> dirs;
  ~MadeDirs() {
    if (getpid() != owner) return;
    const char *keep = std::getenv("CYC_KEEP_TEST_DIRS");
    if (keep && *keep && std::string(keep) != "0") return;
    for (const std::string &d : dirs) remove_tree(d);
  }
  // Tests take rights away from folders inside their own; give them back so nothing stays behind.
  static void remove_tree(const std::string &dir) {
    std::error_code ec;
    if (std::filesystem::remove_all(dir, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
    for (auto it = std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir, ec);
  }
};

MadeDirs &made_dirs() {
  static MadeDirs d;
  return d;
}

// Every test runs in an empty working folder of its own: what the launcher or a program run leaves
// in its working folder (config.ini, rom.cfg, launcher-window.ini) never reaches another test, and
// no test reads the files of the folder ctest started it in.
struct OwnFolderEachTest : ::testing::EmptyTestEventListener {
  std::string before;
  void OnTestStart(const ::testing::TestInfo &) override {
    char cwd[4096];
    before = getcwd(cwd, sizeof cwd) ? cwd : "";
    const std::string dir = make_temp_dir("test_cwd");
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
  }
  void OnTestEnd(const ::testing::TestInfo &) override {
    if (!before.empty() && chdir(before.c_str()) != 0) ADD_FAILURE() << "cannot return to " << before;
  }
};
const bool s_own_folders = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new OwnFolderEachTest);
  return true;
}();

}  // namespace

std::string make_temp_dir(const std::string &tag) {
  std::string templ = "/tmp/" + tag + "_XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  const char *dir = mkdtemp(buf.data());
  if (!dir) return "/tmp";
  made_dirs().dirs.push_back(dir);
  return dir;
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
    if (chdir(cwd.empty() ? dir.c_str() : cwd.c_str()) != 0) _exit(127);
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
