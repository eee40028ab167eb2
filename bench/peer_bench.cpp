// Side by side with a peer emulator: our interpreter-only machine, with sound off and with sound on
// (mixed and drained every frame, as the game window does), against a libretro NES core loaded
// with dlopen and driven through the plain libretro C API (video and audio are dropped). Every run
// is a forked child pinned to one core, and the three kinds of run are interleaved, so that load
// from elsewhere falls on all of them alike. When the core is not installed only our runs are made.
// Reads the images only; writes nothing but its report.
// With --suite it runs every image of the public test ROM manifest instead (in its region) and
// ends with the count of images below a ratio of 1.2 with sound and the lowest ratio.
//   peer_bench [--frames N] [--runs R] [--cpu C] [--core PATH] [--only NAME] [--suite]
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench_rom.h"

#ifndef CYC_FIXTURES_DIR
#define CYC_FIXTURES_DIR "fixtures"  // the built cartridges, relative to the working folder
#endif

namespace {

// ---- The libretro C API, as much of it as a runner that drops its output needs.
struct RetroSystemInfo {
  const char *library_name;
  const char *library_version;
  const char *valid_extensions;
  bool need_fullpath;
  bool block_extract;
};
struct RetroGameGeometry {
  unsigned base_width, base_height, max_width, max_height;
  float aspect_ratio;
};
struct RetroSystemTiming {
  double fps, sample_rate;
};
struct RetroSystemAvInfo {
  RetroGameGeometry geometry;
  RetroSystemTiming timing;
};
struct RetroGameInfo {
  const char *path;
  const void *data;
  size_t size;
  const char *meta;
};
struct RetroVariable {
  const char *key;
  const char *value;
};
constexpr unsigned ENV_GET_CAN_DUPE = 3;
constexpr unsigned ENV_GET_SYSTEM_DIRECTORY = 9;
constexpr unsigned ENV_SET_PIXEL_FORMAT = 10;
constexpr unsigned ENV_GET_VARIABLE = 15;
constexpr unsigned ENV_GET_VARIABLE_UPDATE = 17;
constexpr unsigned ENV_GET_SAVE_DIRECTORY = 31;

using EnvironmentFn = bool (*)(unsigned, void *);
using VideoFn = void (*)(const void *, unsigned, unsigned, size_t);
using SampleFn = void (*)(int16_t, int16_t);
using SampleBatchFn = size_t (*)(const int16_t *, size_t);
using InputPollFn = void (*)();
using InputStateFn = int16_t (*)(unsigned, unsigned, unsigned, unsigned);

struct Core {
  void (*set_environment)(EnvironmentFn);
  void (*set_video_refresh)(VideoFn);
  void (*set_audio_sample)(SampleFn);
  void (*set_audio_sample_batch)(SampleBatchFn);
  void (*set_input_poll)(InputPollFn);
  void (*set_input_state)(InputStateFn);
  void (*init)();
  void (*deinit)();
  void (*get_system_info)(RetroSystemInfo *);
  void (*get_system_av_info)(RetroSystemAvInfo *);
  bool (*load_game)(const RetroGameInfo *);
  void (*unload_game)();
  void (*run)();
};

// What the environment answers: the region asked for and an empty folder for system and saves.
const char *peer_region = "ntsc";
std::string peer_folder;

bool environment(unsigned cmd, void *data) {
  switch (cmd) {
    case ENV_GET_CAN_DUPE:
      *(bool *)data = true;
      return true;
    case ENV_SET_PIXEL_FORMAT:
      return true;
    case ENV_GET_SYSTEM_DIRECTORY:
    case ENV_GET_SAVE_DIRECTORY:
      *(const char **)data = peer_folder.c_str();
      return true;
    case ENV_GET_VARIABLE: {
      RetroVariable *v = (RetroVariable *)data;
      if (v->key && !std::strcmp(v->key, "nestopia_favored_system")) {
        v->value = peer_region;
        return true;
      }
      v->value = nullptr;
      return false;
    }
    case ENV_GET_VARIABLE_UPDATE:
      *(bool *)data = false;
      return true;
    default:
      return false;
  }
}
void drop_video(const void *, unsigned, unsigned, size_t) {}
void drop_sample(int16_t, int16_t) {}
size_t drop_samples(const int16_t *, size_t frames) { return frames; }
void no_poll() {}
int16_t no_input(unsigned, unsigned, unsigned, unsigned) { return 0; }

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// ---- One timed run (in a child): seconds for `frames` frames, negative when it could not run.
// `detail` receives the peer's reported frame rate (its region) for the report.
struct Case {
  std::string name, board;
  std::string path;
  bool pal;
};

double run_ours(const std::vector<uint8_t> &image, const Case &c, int frames, bool sound) {
  cyc_run_native = 0;  // the interpreter alone
  if (!cyc_load_ines(image.data(), image.size())) return -1;
  if (!cyc_set_region(c.pal ? 1 : 0)) return -1;
  cyc_power_on(0);
  cyc_run_power_on();
  if (sound && !cyc_audio_enable(48000)) return -1;
  static int16_t block[4096];
  const double start = now();
  for (int f = 0; f < frames; ++f) {
    cyc_run_frame();
    if (!sound) continue;
    for (;;) {  // the game window's per-pass drain, without the device
      const int32_t n = cyc_audio_read(block, 4096);
      if (n <= 0) break;
      cyc_session_audio_mix(block, (size_t)n);
    }
  }
  return now() - start;
}

template <typename T>
bool bind(void *lib, const char *name, T &fn) {
  fn = (T)dlsym(lib, name);
  return fn != nullptr;
}

double run_peer(const std::string &core_path, const std::vector<uint8_t> &image, const Case &c, int frames,
                double *peer_fps) {
  void *lib = dlopen(core_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return -1;
  Core k{};
  if (!bind(lib, "retro_set_environment", k.set_environment) ||
      !bind(lib, "retro_set_video_refresh", k.set_video_refresh) ||
      !bind(lib, "retro_set_audio_sample", k.set_audio_sample) ||
      !bind(lib, "retro_set_audio_sample_batch", k.set_audio_sample_batch) ||
      !bind(lib, "retro_set_input_poll", k.set_input_poll) || !bind(lib, "retro_set_input_state", k.set_input_state) ||
      !bind(lib, "retro_init", k.init) || !bind(lib, "retro_deinit", k.deinit) ||
      !bind(lib, "retro_get_system_info", k.get_system_info) ||
      !bind(lib, "retro_get_system_av_info", k.get_system_av_info) || !bind(lib, "retro_load_game", k.load_game) ||
      !bind(lib, "retro_unload_game", k.unload_game) || !bind(lib, "retro_run", k.run))
    return -1;
  peer_region = c.pal ? "pal" : "ntsc";
  char folder[] = "/tmp/peer_bench_XXXXXX";
  if (!mkdtemp(folder)) return -1;
  peer_folder = folder;
  k.set_environment(environment);
  k.init();
  k.set_video_refresh(drop_video);
  k.set_audio_sample(drop_sample);
  k.set_audio_sample_batch(drop_samples);
  k.set_input_poll(no_poll);
  k.set_input_state(no_input);
  RetroSystemInfo si{};
  k.get_system_info(&si);
  RetroGameInfo game{c.path.c_str(), si.need_fullpath ? nullptr : image.data(), si.need_fullpath ? 0 : image.size(),
                     nullptr};
  double seconds = -1;
  if (k.load_game(&game)) {
    RetroSystemAvInfo av{};
    k.get_system_av_info(&av);
    *peer_fps = av.timing.fps;
    const double start = now();
    for (int f = 0; f < frames; ++f) k.run();
    seconds = now() - start;
    k.unload_game();
  }
  k.deinit();
  rmdir(folder);  // the core was given no reason to write there; a non-empty folder stays
  return seconds;
}

enum Kind { OURS_QUIET = 0, OURS_SOUND = 1, PEER = 2 };

struct Outcome {
  double seconds = -1, detail = 0;
};

// Forks, pins the child to `cpu`, runs one kind of run there and returns what it measured.
Outcome measure(Kind kind, const Case &c, const std::vector<uint8_t> &image, int frames, int cpu,
                const std::string &core_path) {
  Outcome o;
  int fds[2];
  if (pipe(fds) != 0) return o;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return o;
  }
  if (pid == 0) {
    close(fds[0]);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    Outcome r;
    if (kind == PEER)
      r.seconds = run_peer(core_path, image, c, frames, &r.detail);
    else
      r.seconds = run_ours(image, c, frames, kind == OURS_SOUND);
    if (write(fds[1], &r, sizeof r) != (ssize_t)sizeof r) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  Outcome r;
  if (read(fds[0], &r, sizeof r) == (ssize_t)sizeof r) o = r;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return o;
}

int default_cpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  for (int i = CPU_SETSIZE - 1; i >= 0; --i)
    if (CPU_ISSET(i, &set)) return i;
  return 0;
}

double fps_of(int frames, double seconds) { return seconds > 0 ? frames / seconds : 0; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The images of the public test ROM manifest: path, board number and region columns.
std::vector<Case> suite_cases(const std::string &roms) {
  std::vector<Case> out;
  FILE *f = std::fopen((roms + "/manifest.tsv").c_str(), "r");
  if (!f) return out;
  char line[4096];
  bool header = true;
  while (std::fgets(line, sizeof line, f)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cols(1);
    for (const char *c = line; *c && *c != '\n'; ++c) {
      if (*c == '\t') cols.emplace_back();
      else cols.back() += *c;
    }
    if (cols.size() < 3 || cols[0].empty()) continue;
    const size_t slash = cols[0].rfind('/');
    out.push_back({slash == std::string::npos ? cols[0] : cols[0].substr(slash + 1), "m" + cols[1],
                   roms + "/" + cols[0], cols[2] == "PAL"});
  }
  std::fclose(f);
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  int frames = 3000, runs = 3, cpu = default_cpu();
  std::string core_path = "/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so";
  const char *only = nullptr;
  bool suite = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--frames" && more) frames = std::atoi(argv[++i]);
    else if (a == "--runs" && more) runs = std::atoi(argv[++i]);
    else if (a == "--cpu" && more) cpu = std::atoi(argv[++i]);
    else if (a == "--core" && more) core_path = argv[++i];
    else if (a == "--only" && more) only = argv[++i];
    else if (a == "--suite") suite = true;
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--runs R] [--cpu C] [--core PATH] [--only NAME] [--suite]\n",
                   argv[0]);
      return 2;
    }
  }
  if (frames <= 0 || runs <= 0) {
    std::fprintf(stderr, "--frames and --runs must be positive\n");
    return 2;
  }
  const bool have_peer = access(core_path.c_str(), R_OK) == 0;
  const std::string roms = CYC_TESTROMS_DIR, fixtures = CYC_FIXTURES_DIR;
  const std::vector<Case> bench_cases = {
      {"nrom_bench", "NROM", fixtures + "/nrom_bench.nes", false},
      {"palette_lines", "NROM", fixtures + "/palette_lines.nes", false},
      {"AccuracyCoin", "NROM", roms + "/AccuracyCoin/AccuracyCoin.nes", false},
      {"all_instrs", "MMC1", roms + "/nes-test-roms/instr_test-v5/all_instrs.nes", false},
      {"mmc3_bench", "MMC3", fixtures + "/mmc3_bench.nes", false},
      {"mmc3_bench PAL", "MMC3", fixtures + "/mmc3_bench.nes", true},
      {"pal_ram_bench PAL", "MMC3", fixtures + "/pal_ram_bench.nes", true},
      {"mmc5_bench", "MMC5", fixtures + "/mmc5_bench.nes", false},
      {"mmc5exram", "MMC5", roms + "/nes-test-roms/exram/mmc5exram.nes", false},
  };
  const std::vector<Case> cases = suite ? suite_cases(roms) : bench_cases;
  if (suite && cases.empty()) {
    std::fprintf(stderr, "no manifest at %s\n", roms.c_str());
    return 2;
  }
  std::printf("%d frames, best and median of %d interleaved runs, pinned to core %d\n", frames, runs, cpu);
  if (!have_peer) std::printf("peer core not found at %s: our runs only\n", core_path.c_str());
  else std::printf("peer: %s\n", core_path.c_str());
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) std::printf("load average at start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("%-15s %-5s %12s %12s %12s %10s %10s\n", "cartridge", "board", "ours fps", "ours+sound", "peer fps",
              "sound/peer", "quiet/peer");
  int compared = 0, below = 0;
  double lowest = 0;
  std::string lowest_name;
  for (const Case &c : cases) {
    if (only && c.name != only) continue;
    const std::vector<uint8_t> image = bench_read_file(c.path);
    if (image.empty()) {
      std::printf("%-15s %-5s image not found (%s)\n", c.name.c_str(), c.board.c_str(), c.path.c_str());
      continue;
    }
    std::vector<double> fps[3];
    double peer_rate = 0;
    bool failed[3] = {false, false, !have_peer};
    for (int r = 0; r < runs; ++r) {
      for (int k = 0; k < 3; ++k) {
        if (failed[k]) continue;
        const Outcome o = measure((Kind)k, c, image, frames, cpu, core_path);
        if (o.seconds <= 0) {
          failed[k] = true;
          continue;
        }
        fps[k].push_back(fps_of(frames, o.seconds));
        if (k == PEER) peer_rate = o.detail;
      }
    }
    double best[3], mid[3];
    for (int k = 0; k < 3; ++k) {
      best[k] = fps[k].empty() ? 0 : *std::max_element(fps[k].begin(), fps[k].end());
      mid[k] = median(fps[k]);
    }
    auto cell = [&](int k) {
      static char buf[3][32];
      if (fps[k].empty()) std::snprintf(buf[k], sizeof buf[k], "%s", k == PEER && !have_peer ? "-" : "failed");
      else std::snprintf(buf[k], sizeof buf[k], "%.0f/%.0f", best[k], mid[k]);
      return buf[k];
    };
    const char *a = cell(0), *b = cell(1), *p = cell(2);
    if (best[PEER] > 0) {
      const double ratio = best[OURS_SOUND] / best[PEER];
      std::printf("%-15s %-5s %12s %12s %12s %10.2f %10.2f\n", c.name.c_str(), c.board.c_str(), a, b, p, ratio,
                  best[OURS_QUIET] / best[PEER]);
      if (compared++ == 0 || ratio < lowest) {
        lowest = ratio;
        lowest_name = c.name;
      }
      if (ratio < 1.2) below++;
    } else {
      std::printf("%-15s %-5s %12s %12s %12s %10s %10s\n", c.name.c_str(), c.board.c_str(), a, b, p, "-", "-");
    }
    if (best[PEER] > 0 && (peer_rate < 55) != c.pal)
      std::printf("  (the peer ran this at %.2f frames per emulated second: not the region asked for)\n", peer_rate);
  }
  std::printf("fps cells: best/median; ratios from the best runs\n");
  if (compared)
    std::printf("with sound: %d of %d images below 1.2 times the peer; lowest %.2f (%s)\n", below, compared, lowest,
                lowest_name.c_str());
  return 0;
}
