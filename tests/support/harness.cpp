// ROM test harness: image loading (with optional 8 KB work RAM), power-on, frame stepping through the
// interpreter, reset presses and the blargg6000 / ram:ADDR=VALUE result checks of the public test ROMs.
// Test-only code; it drives the machine only through the bus protocol and the CPU entry points.
#include "harness.h"
#include "testroms.h"
#include "hw/hw.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
int frame_count;
// A frame is a little under 30,000 CPU cycles on NTSC and 33,248 on PAL; a stuck PPU must not hang
// the tests, so a frame is cut after this many.
constexpr uint64_t FRAME_CYCLE_LIMIT = 200000;
constexpr uint64_t FRAME_STEP_LIMIT = 200000;

bool declares_no_prg_ram(const std::string &image) {
  const uint8_t flags6 = uint8_t(image[6]), flags7 = uint8_t(image[7]);
  if (flags6 & 2) return false;  // battery: the board has its RAM
  if ((flags7 & 0x0C) == 0x08) return (uint8_t(image[10]) == 0);
  return uint8_t(image[8]) == 0;
}
}  // namespace

bool harness_load_image(std::string image, bool add_prg_ram, std::string *why) {
  if (image.size() < 16 || image.compare(0, 4, "NES\x1A") != 0) {
    if (why) *why = "not an iNES image";
    return false;
  }
  if (add_prg_ram && declares_no_prg_ram(image)) {
    if ((uint8_t(image[7]) & 0x0C) == 0x08)
      image[10] = char((uint8_t(image[10]) & 0xF0) | 7);  // NES 2.0: 64 << 7 = 8 KB
    else
      image[8] = 1;  // iNES 1.0: one 8 KB unit
  }
  if (!cyc_load_ines(reinterpret_cast<const uint8_t *>(image.data()), image.size())) {
    if (why) *why = "the loader refused the image";
    return false;
  }
  return true;
}

bool harness_load_file(const std::string &path, bool add_prg_ram, std::string *why) {
  std::string image = read_file_bytes(path);
  if (image.empty()) {
    if (why) *why = "cannot read " + path;
    return false;
  }
  return harness_load_image(std::move(image), add_prg_ram, why);
}

void harness_power_on(uint8_t region, uint32_t align) {
  cyc_set_region(region);
  cyc_power_on(align);
  cpu_power_on();
  hw_frame_done = 0;
  frame_count = 0;
}

bool harness_run_frame() {
  const uint64_t start = hw.cycles;
  uint64_t steps = 0;
  hw_frame_done = 0;
  hw_frame_end_hit = 0;
  if (cpu.power_on_pending) cpu_power_on_sequence();
  bool ended = true;
  for (;;) {
    while (!hw_frame_done) {
      if (cpu.jammed)
        cpu_jam_cycle();
      else
        cpu_interp_step();
      if (hw.cycles - start > FRAME_CYCLE_LIMIT || ++steps > FRAME_STEP_LIMIT) {
        ended = false;
        break;
      }
    }
    if (!ended) break;
    // An observation stop is not the end of the frame: the frame goes on.
    hw_observe_hit = 0;
    if (hw_frame_end_hit) break;
    hw_frame_done = 0;
  }
  hw_frame_done = 0;
  hw_frame_end_hit = 0;
  frame_count++;
  return ended;
}

int harness_run_frames(int n) {
  int cut = 0;
  for (int i = 0; i < n; i++) cut += harness_run_frame() ? 0 : 1;
  return cut;
}

void harness_press_reset() { cpu.reset_pending = 1; }

int harness_frame_count() { return frame_count; }

uint8_t harness_cpu_ram(uint16_t address) { return hw.ram[address & 0x7FF]; }

bool harness_wram(uint16_t address, uint8_t *value) {
  if (address < 0x6000 || address > 0x7FFF || hw_cart.wram_size == 0) return false;
  *value = hw_cart.wram[((address & 0x1FFFu) + hw_cart.wram_base) % hw_cart.wram_size];
  return true;
}

std::string harness_text6000() {
  std::string text;
  for (uint16_t a = 0x6004; a < 0x6004 + 4000 && a <= 0x7FFF; a++) {
    uint8_t c = 0;
    if (!harness_wram(a, &c) || c == 0) break;
    text.push_back(char(c));
  }
  return text;
}

static bool has_signature() {
  uint8_t a = 0, b = 0, c = 0;
  return harness_wram(0x6001, &a) && harness_wram(0x6002, &b) && harness_wram(0x6003, &c) && a == 0xDE &&
         b == 0xB0 && c == 0x61;
}

HarnessResult harness_run_blargg6000(const std::string &path, int max_frames, bool add_prg_ram, uint8_t region,
                                     uint32_t align) {
  HarnessResult r;
  std::string why;
  if (!harness_load_file(path, add_prg_ram, &why)) {
    r.detail = why;
    return r;
  }
  harness_power_on(region, align);
  int reset_at = -1;
  bool waiting_after_reset = false;
  int cut = 0;
  while (frame_count < max_frames) {
    cut += harness_run_frame() ? 0 : 1;
    if (!has_signature()) continue;
    uint8_t status = 0x80;
    harness_wram(0x6000, &status);
    if (status < 0x80) break;
    if (status == 0x81) {
      if (reset_at < 0 && !waiting_after_reset) reset_at = frame_count + 10;
    } else {
      waiting_after_reset = false;
    }
    if (reset_at >= 0 && frame_count >= reset_at) {
      harness_press_reset();
      reset_at = -1;
      waiting_after_reset = true;
    }
  }
  r.frames = frame_count;
  if (has_signature()) {
    uint8_t status = 0;
    harness_wram(0x6000, &status);
    r.status = status;
  }
  r.text = harness_text6000();
  r.passed = r.status == 0;
  if (!r.passed) {
    char line[160];
    if (r.status < 0)
      std::snprintf(line, sizeof line, "no signature at $6001 after %d frames (%d cut)", r.frames, cut);
    else
      std::snprintf(line, sizeof line, "status $%02X after %d frames (%d cut)", r.status, r.frames, cut);
    r.detail = line;
  }
  return r;
}

HarnessResult harness_run_ram(const std::string &path, const std::string &criterion, int frames,
                              const std::vector<int> &reset_frames, bool add_prg_ram, uint8_t region,
                              uint32_t align) {
  HarnessResult r;
  unsigned first = 0, last = 0, value = 0;
  if (std::sscanf(criterion.c_str(), "ram:%x-%x=%x", &first, &last, &value) != 3) {
    if (std::sscanf(criterion.c_str(), "ram:%x=%x", &first, &value) != 2) {
      r.detail = "bad criterion " + criterion;
      return r;
    }
    last = first;
  }
  std::string why;
  if (!harness_load_file(path, add_prg_ram, &why)) {
    r.detail = why;
    return r;
  }
  harness_power_on(region, align);
  int cut = 0;
  while (frame_count < frames) {
    for (int f : reset_frames)
      if (f == frame_count) harness_press_reset();
    cut += harness_run_frame() ? 0 : 1;
  }
  r.frames = frame_count;
  r.passed = true;
  for (unsigned a = first; a <= last && a <= 0xFFFF; a++) {
    uint8_t got = 0;
    if (a < 0x2000)
      got = harness_cpu_ram(uint16_t(a));
    else if (!harness_wram(uint16_t(a), &got)) {
      r.passed = false;
      r.detail = "address not readable";
      return r;
    }
    if (a == first) r.status = got;
    if (got != value) {
      r.passed = false;
      r.status = got;
      char line[160];
      std::snprintf(line, sizeof line, "$%04X = $%02X, want $%02X after %d frames (%d cut)", a, got, value, r.frames,
                    cut);
      r.detail = line;
      break;
    }
  }
  return r;
}

bool harness_manifest_row(const std::string &relative_path, HarnessManifestRow *row) {
  std::ifstream in(testrom_path("manifest.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    if (cols.size() < 8 || cols[0] != relative_path) continue;
    row->path = cols[0];
    row->mapper = cols[1];
    row->region = cols[2];
    row->criterion = cols[3];
    row->frames = std::atoi(cols[4].c_str());
    row->reset_frames.clear();
    if (cols[5] != "-") {
      std::stringstream rs(cols[5]);
      std::string f;
      while (std::getline(rs, f, ',')) row->reset_frames.push_back(std::atoi(f.c_str()));
    }
    row->area = cols[6];
    row->note = cols[7];
    row->needs_prg_ram = row->note.find("map 8KB RAM") != std::string::npos;
    return true;
  }
  return false;
}

HarnessResult harness_run_manifest(const std::string &relative_path, uint32_t align) {
  HarnessManifestRow row;
  if (!harness_manifest_row(relative_path, &row)) {
    HarnessResult r;
    r.detail = "not in the manifest: " + relative_path;
    return r;
  }
  const uint8_t region = row.region == "PAL" ? 1 : 0;
  const std::string path = testrom_path(row.path);
  if (row.criterion == "blargg6000") return harness_run_blargg6000(path, row.frames, row.needs_prg_ram, region, align);
  if (row.criterion.rfind("ram:", 0) == 0)
    return harness_run_ram(path, row.criterion, row.frames, row.reset_frames, row.needs_prg_ram, region, align);
  HarnessResult r;
  r.detail = "criterion " + row.criterion + " is not decided by the harness";
  return r;
}
