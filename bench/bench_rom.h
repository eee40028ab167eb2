// The benchmarks' access to their images: read one from the public test ROM folder, the benchmarks'
// own cartridges or any file, load it into the machine, or time interpreted frames of it. Reads only;
// a missing file gives an empty image (the benchmark then skips).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hw/hw.h"
#include "runtime/cyc.h"

// A whole file; empty when it cannot be read.
inline std::vector<uint8_t> bench_read_file(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

inline std::vector<uint8_t> bench_read_rom(const char *relative) {
  return bench_read_file(std::string(CYC_TESTROMS_DIR) + "/" + relative);
}

// Interpreted frames per second over `frames` frames after power-on, with the PPU work deferred
// (state.range(0) = 1) or every phase at its tick; also the share of phases caught up.
inline void bench_run_frames(benchmark::State &state, const std::vector<uint8_t> &image, int frames) {
  if (image.empty()) {
    state.SkipWithError("image not found");
    return;
  }
  hw_road_keep_off(HW_ROAD_OWED_PHASES, !state.range(0));
  cyc_run_native = 0;
  uint64_t caught = 0, cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!cyc_load_ines(image.data(), image.size())) {
      state.SkipWithError("the loader refused the image");
      return;
    }
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    state.ResumeTiming();
    for (int f = 0; f < frames; ++f) cyc_run_frame();
    caught += hw_road_counts.caught_up;
    cycles += hw.cycles;
  }
  state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["caught_up_share"] = cycles ? double(caught) / (6.0 * double(cycles)) : 0.0;
  hw_road_keep_off(HW_ROAD_OWED_PHASES, false);
}

inline bool bench_load_rom(const char *relative) {
  const std::vector<uint8_t> image = bench_read_rom(relative);
  return !image.empty() && cyc_load_ines(image.data(), image.size());
}
