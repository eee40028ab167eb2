// Side by side with a peer emulator: our interpreter-only machine, with sound off and with sound on
// (mixed and drained every frame, as the game window does), against a libretro NES core loaded
// with dlopen and driven through the plain libretro C API (video and audio are dropped). Every run
// is a forked child pinned to one core, and the three kinds of run are interleaved, so that load
// from elsewhere falls on all of them alike; figures are the medians of the runs. When the core is
// not installed only our runs are made. The disk image boots the tests' disk BIOS on both (the
// peer finds it as disksys.rom in its system folder); a peer that cannot load it, or stays silent all
// through (it never booted it), shows "peer n/a".
// Reads the images only; writes nothing but its report (and the BIOS copy in a temporary folder).
// The summary flags every image below 1.5 times the peer with sound and every sound cost (time with
// sound over time without) above 15%.
// With --suite it runs every image of the public test ROM manifest instead (in its region).
//   peer_bench [--frames N] [--runs R] [--cpu C] [--core PATH] [--only NAME] [--suite] [--wall]
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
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
// Whether the peer made any sound, watched only where that tells a program that runs from one that
// never started (the disk image, whose program plays from its first frames).
bool peer_watch_sound = false, peer_heard = false;
size_t drop_samples(const int16_t *samples, size_t frames) {
  if (peer_watch_sound && !peer_heard)
    for (size_t i = 0; i < 2 * frames; ++i) peer_heard |= samples[i] != 0;
  return frames;
}
void no_poll() {}
int16_t no_input(unsigned, unsigned, unsigned, unsigned) { return 0; }

// The seconds a run takes: the child's processor time by default, which the time it waits for the
// core while other programs run leaves out (on a busy machine wall time mostly measures the others);
// wall time with --wall.
bool wall_time = false;
double now() {
  timespec ts{};
  clock_gettime(wall_time ? CLOCK_MONOTONIC : CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// ---- One timed run (in a child): seconds for `frames` frames, negative when it could not run.
// `detail` receives the peer's reported frame rate (its region) for the report.
struct Case {
  std::string name, board;
  std::string path;
  bool pal;
  bool disk = false;  // a disk image, booted by the tests' disk BIOS
};

// The tests' disk BIOS (built with the fixtures); empty when missing.
std::string disk_bios_path() { return std::string(CYC_FIXTURES_DIR) + "/fds_test_bios.bin"; }

bool load_ours(const std::vector<uint8_t> &image, const Case &c) {
  if (!c.disk) return cyc_load_ines(image.data(), image.size());
  const std::vector<uint8_t> bios = bench_read_file(disk_bios_path());
  return !bios.empty() && cyc_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr);
}

double run_ours(const std::vector<uint8_t> &image, const Case &c, int frames, bool sound) {
  cyc_run_native = 0;  // the interpreter alone
  if (!load_ours(image, c)) return -1;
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

// Negative seconds when the peer cannot load the image, or (for the disk) stays silent all through:
// it did not boot the disk.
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
  const std::string bios_copy = peer_folder + "/disksys.rom";
  if (c.disk) {
    const std::vector<uint8_t> bios = bench_read_file(disk_bios_path());
    std::ofstream(bios_copy, std::ios::binary).write((const char *)bios.data(), (std::streamsize)bios.size());
  }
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
    peer_watch_sound = c.disk;
    for (int f = 0; f < frames; ++f) k.run();
    seconds = now() - start;
    if (c.disk && !peer_heard) seconds = -1;
    k.unload_game();
  }
  k.deinit();
  if (c.disk) unlink(bios_copy.c_str());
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

// Medians of one image's interleaved runs (0 for a kind that failed or was not run).
struct Row {
  double fps[3] = {0, 0, 0};
  double peer_rate = 0;  // the peer's frames per emulated second (its region)
};

Row measure_row(const Case &c, const std::vector<uint8_t> &image, int frames, int runs, int cpu,
                const std::string &core_path, bool have_peer) {
  std::vector<double> fps[3];
  Row row;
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
      if (k == PEER) row.peer_rate = o.detail;
    }
  }
  for (int k = 0; k < 3; ++k) row.fps[k] = median(fps[k]);
  return row;
}

// What the summary flags: images below this many times the peer with sound, sound costs above this.
constexpr double WANTED_RATIO = 1.5;
constexpr double SOUND_COST_LIMIT = 15.0;

// Time with sound over time without, in percent more.
double sound_cost(const Row &row) {
  return row.fps[OURS_SOUND] > 0 && row.fps[OURS_QUIET] > 0 ? (row.fps[OURS_QUIET] / row.fps[OURS_SOUND] - 1) * 100
                                                            : 0;
}

// One row of the table: medians, the ratios to the peer, the sound cost.
void print_row(const Case &c, const Row &row, bool have_peer) {
  char cell[3][32];
  for (int k = 0; k < 3; ++k) {
    if (row.fps[k] > 0) std::snprintf(cell[k], sizeof cell[k], "%.0f", row.fps[k]);
    else if (k == PEER) std::snprintf(cell[k], sizeof cell[k], "%s", !have_peer ? "-" : c.disk ? "peer n/a" : "failed");
    else std::snprintf(cell[k], sizeof cell[k], "failed");
  }
  char ratio[2][16] = {"-", "-"}, cost[16] = "-";
  if (row.fps[PEER] > 0) {
    std::snprintf(ratio[0], sizeof ratio[0], "%.2f", row.fps[OURS_SOUND] / row.fps[PEER]);
    std::snprintf(ratio[1], sizeof ratio[1], "%.2f", row.fps[OURS_QUIET] / row.fps[PEER]);
  }
  if (row.fps[OURS_SOUND] > 0 && row.fps[OURS_QUIET] > 0) std::snprintf(cost, sizeof cost, "%+.1f%%", sound_cost(row));
  std::printf("%-15s %-5s %10s %10s %10s %10s %10s %10s\n", c.name.c_str(), c.board.c_str(), cell[0], cell[1], cell[2],
              ratio[0], ratio[1], cost);
  if (row.fps[PEER] > 0 && (row.peer_rate < 55) != c.pal)
    std::printf("  (the peer ran this at %.2f frames per emulated second: not the region asked for)\n", row.peer_rate);
}

}  // namespace

int main(int argc, char **argv) {
  int frames = 3000, runs = 5, cpu = default_cpu();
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
    else if (a == "--wall") wall_time = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--frames N] [--runs R] [--cpu C] [--core PATH] [--only NAME] [--suite] [--wall]\n",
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
      {"mmc5_bench PAL", "MMC5", fixtures + "/mmc5_bench.nes", true},
      {"mmc5exram", "MMC5", roms + "/nes-test-roms/exram/mmc5exram.nes", false},
      {"music_bench", "NROM", fixtures + "/music_bench.nes", false},
      {"music_bench PAL", "NROM", fixtures + "/music_bench.nes", true},
      {"fds_music", "disk", fixtures + "/fds_music.fds", false, true},
  };
  const std::vector<Case> cases = suite ? suite_cases(roms) : bench_cases;
  if (suite && cases.empty()) {
    std::fprintf(stderr, "no manifest at %s\n", roms.c_str());
    return 2;
  }
  std::printf("%d frames, median of %d interleaved runs, pinned to core %d, %s\n", frames, runs, cpu,
              wall_time ? "wall time" : "processor time");
  if (!have_peer) std::printf("peer core not found at %s: our runs only\n", core_path.c_str());
  else std::printf("peer: %s\n", core_path.c_str());
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) std::printf("load average at start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("%-15s %-5s %10s %10s %10s %10s %10s %10s\n", "cartridge", "board", "ours fps", "ours+sound", "peer fps",
              "sound/peer", "quiet/peer", "sound cost");
  int compared = 0, costed = 0, n_below = 0, n_costly = 0;
  double lowest = 0, highest_cost = 0;
  std::string lowest_name, costly_name, below, costly;
  for (const Case &c : cases) {
    if (only && c.name != only) continue;
    const std::vector<uint8_t> image = bench_read_file(c.path);
    if (image.empty()) {
      std::printf("%-15s %-5s image not found (%s)\n", c.name.c_str(), c.board.c_str(), c.path.c_str());
      continue;
    }
    const Row row = measure_row(c, image, frames, runs, cpu, core_path, have_peer);
    print_row(c, row, have_peer);
    if (row.fps[PEER] > 0 && row.fps[OURS_SOUND] > 0) {
      const double ratio = row.fps[OURS_SOUND] / row.fps[PEER];
      if (compared++ == 0 || ratio < lowest) lowest = ratio, lowest_name = c.name;
      if (ratio < WANTED_RATIO) n_below++, below += (below.empty() ? "" : ", ") + c.name;
    }
    if (row.fps[OURS_SOUND] > 0 && row.fps[OURS_QUIET] > 0) {
      const double cost = sound_cost(row);
      if (costed++ == 0 || cost > highest_cost) highest_cost = cost, costly_name = c.name;
      if (cost > SOUND_COST_LIMIT) n_costly++, costly += (costly.empty() ? "" : ", ") + c.name;
    }
  }
  std::printf("fps cells: medians; ratios: our median with sound (sound/peer) or without (quiet/peer) over the "
              "peer's; sound cost: time with sound over time without\n");
  if (compared)
    std::printf("below %.1f times the peer with sound: %d of %d images%s%s (lowest %.2f, %s)\n", WANTED_RATIO,
                n_below, compared, below.empty() ? "" : ": ", below.c_str(), lowest, lowest_name.c_str());
  if (costed)
    std::printf("sound cost above %.0f%%: %d of %d images%s%s (highest %+.1f%%, %s)\n", SOUND_COST_LIMIT, n_costly,
                costed, costly.empty() ? "" : ": ", costly.c_str(), highest_cost, costly_name.c_str());
  return 0;
}
