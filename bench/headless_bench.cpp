// Whole headless runs of the command-line runner on the interpreter alone (--interp-only): frames
// per second and peak memory (ru_maxrss) of each run. Each run is a forked child on one core, so a
// hung run is cut off (reported as an error) and peak memory is that run's alone.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "runtime/cli.h"

namespace {

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

struct RunResult {
  bool ok = false;
  long frames = 0;
  double seconds = 0, max_rss_mb = 0;
  std::string error;
};

RunResult run_headless(std::vector<std::string> args, double limit_seconds) {
  RunResult r;
  char out_path[] = "/tmp/headless_bench_XXXXXX";
  int fd = mkstemp(out_path);
  if (fd < 0) {
    r.error = "no temporary file";
    return r;
  }
  const double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);  // one core
    dup2(fd, 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    std::vector<char *> argv;
    static char program[] = "stratovane";
    argv.push_back(program);
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int code = cyc_main((int)args.size() + 1, argv.data());
    std::fflush(stdout);
    _exit(code);
  }
  int status = 0;
  struct rusage ru {};
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &ru);
    if (done == pid) break;
    if (now() - start > limit_seconds) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &ru);
      r.error = "run did not end within the time limit";
      break;
    }
    usleep(10000);
  }
  r.seconds = now() - start;
  r.max_rss_mb = (double)ru.ru_maxrss / 1024.0;
  std::string out;
  char buf[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(fd);
  unlink(out_path);
  size_t at = out.find(" frames=");
  if (at != std::string::npos) r.frames = std::atol(out.c_str() + at + 8);
  if (r.error.empty()) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) r.error = "run failed";
    else r.ok = true;
  }
  return r;
}

void report(benchmark::State &state, const RunResult &r) {
  state.counters["frames"] = (double)r.frames;
  state.counters["fps"] = r.seconds > 0 ? (double)r.frames / r.seconds : 0;
  state.counters["max_rss_MB"] = r.max_rss_mb;
  if (!r.ok) state.SkipWithError(r.error.c_str());
}

std::string rom(const char *relative) { return std::string(CYC_TESTROMS_DIR) + "/" + relative; }

bool have(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

// The AccuracyCoin suite driver from power-on to its report.
void BM_HeadlessAccuracyCoinSuite(benchmark::State &state) {
  const std::string path = rom("AccuracyCoin/AccuracyCoin.nes");
  if (!have(path)) {
    state.SkipWithError("test ROM folder not found");
    return;
  }
  for (auto _ : state) {
    RunResult r = run_headless({path, "--acccoin", "--interp-only", "--frames", "20000"}, 600);
    state.SetIterationTime(r.seconds);
    report(state, r);
  }
}
BENCHMARK(BM_HeadlessAccuracyCoinSuite)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A CPU test ROM run for its manifest length (blargg's instruction tests, MMC1, all singles).
void BM_HeadlessAllInstrs(benchmark::State &state) {
  const std::string path = rom("nes-test-roms/instr_test-v5/all_instrs.nes");
  if (!have(path)) {
    state.SkipWithError("test ROM folder not found");
    return;
  }
  for (auto _ : state) {
    RunResult r = run_headless({path, "--interp-only", "--frames", "4800"}, 600);
    state.SetIterationTime(r.seconds);
    report(state, r);
  }
}
BENCHMARK(BM_HeadlessAllInstrs)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
