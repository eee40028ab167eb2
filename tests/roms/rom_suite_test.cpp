// The public test-ROM suite through the real program: one test per manifest row and CPU/PPU clock
// alignment, judged by the row's criterion from the program's own outputs (--mem-out dumps, the
// AccuracyCoin report, the NMI-sync demos' screenshots), and compared with expected_pass.txt. A listed
// run that fails is a failure; an unlisted run that passes is printed so the list can grow. Too slow
// for sanitizer builds: skipped there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "runtime/runner.h"
#include "testroms.h"
#include "window_run.h"

#if defined(__SANITIZE_ADDRESS__)
#define ROM_SUITE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROM_SUITE_SANITIZED 1
#endif
#endif

namespace {

struct RomRow {
  std::string path, mapper, region, criterion, reset, area, note;
  long frames = 0;
};

std::vector<RomRow> manifest() {
  std::vector<RomRow> rows;
  std::ifstream in(std::string(CYC_TESTROMS_DIR) + "/manifest.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
    if (f.size() < 7) continue;
    RomRow r;
    r.path = f[0];
    r.mapper = f[1];
    r.region = f[2];
    r.criterion = f[3];
    r.frames = std::atol(f[4].c_str());
    r.reset = f[5];
    r.area = f[6];
    if (f.size() > 7) r.note = f[7];
    rows.push_back(r);
  }
  return rows;
}

// The NMI-sync demos have no result byte, but their picture can be measured (see nmi_sync_verdict).
bool is_nmi_sync_demo(const RomRow &r) { return r.path.find("nmi_sync/demo_") != std::string::npos; }

bool judged_by_runner(const RomRow &r) {
  return (r.criterion != "screen" && r.criterion != "nestest") || is_nmi_sync_demo(r);
}

// One run of a row: at a CPU/PPU clock alignment (a phase 0..4 on PAL), or -1 for the program's
// default start.
struct RomCase {
  RomRow row;
  int align = -1;
};

// The CPU and PPU ROMs (their multi-test ROMs too), the reset ROMs and AccuracyCoin run at every
// alignment of their region: several of them pass only at some alignments on a console too. Rows the
// runner cannot judge (screen, nestest) and the other areas run at the default start only.
std::vector<RomCase> cases() {
  const std::vector<RomRow> rows = manifest();
  std::vector<RomCase> out;
  for (const RomRow &r : rows) {
    const bool judged = judged_by_runner(r);
    const bool timing = judged && (r.area == "cpu" || r.area == "irq" || r.area == "ppu" || r.reset != "-" ||
                                   r.criterion == "accuracycoin");
    const int positions = r.region == "PAL" && judged ? 5 : timing ? 4 : 0;
    if (!positions) out.push_back({r, -1});
    for (int a = 0; a < positions; a++) out.push_back({r, a});
  }
  return out;
}

// expected_pass.txt: "PATH" passes at every alignment it runs at; "PATH @0,2" only at the alignments
// listed (a run at the default start counts as alignment 0).
struct Expected {
  std::map<std::string, std::set<int>> only;  // paths limited to some alignments
  std::set<std::string> all;
  bool listed(const std::string &path, int align) const {
    if (all.count(path)) return true;
    auto it = only.find(path);
    return it != only.end() && it->second.count(align < 0 ? 0 : align);
  }
};

Expected expected_pass() {
  Expected out;
  std::ifstream in(std::string(CYC_SOURCE_DIR) + "/tests/roms/expected_pass.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const size_t at = line.find(" @");
    if (at == std::string::npos) {
      out.all.insert(line);
      continue;
    }
    std::set<int> &aligns = out.only[line.substr(0, at)];
    std::stringstream list(line.substr(at + 2));
    for (std::string a; std::getline(list, a, ',');) aligns.insert(std::atoi(a.c_str()));
  }
  return out;
}

// Bytes of one region of a memory dump ("ram" or "wram" rows: "NAME OFFS: XX XX ...").
std::vector<int> dump_region(const std::string &dump, const std::string &name) {
  std::vector<int> bytes;
  std::istringstream in(dump);
  const std::string prefix = name + " ";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t offset = std::strtoul(line.c_str() + prefix.size(), nullptr, 16);
    std::istringstream vals(line.substr(colon + 1));
    unsigned v;
    size_t i = 0;
    while (vals >> std::hex >> v) {
      if (bytes.size() < offset + i + 1) bytes.resize(offset + i + 1, -1);
      bytes[offset + i++] = (int)v;
    }
  }
  return bytes;
}

struct Outcome {
  bool pass = false;
  bool judged = true;  // false: this criterion cannot be judged without a person
  std::string detail;
};

// The x of the first lit pixel of each long line of a demo screenshot (the two reference lines of
// sprites and the timed greyscale line between them), top to bottom; empty when unreadable.
std::vector<int> demo_line_edges(const std::string &png) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  std::vector<int> edges;
  if (!read_png_rgb(png, &w, &h, &px)) return edges;
  for (int y = 0; y < h; y++) {
    int first = -1, lit = 0;
    for (int x = 0; x < w; x++) {
      const uint32_t c = px[(size_t)y * w + x];
      if ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF) < 3 * 128) continue;
      if (first < 0) first = x;
      lit++;
    }
    // The vertical bar at the lines' right end is 8 pixels wide; a line is longer.
    if (lit >= 12) edges.push_back(first);
  }
  return edges;
}

// The demos draw a line by a $2001 greyscale write timed from an NMI-synchronised handler. Its left
// edge may jitter by a pixel (NTSC) or two (PAL) between odd and even frames, but within a run each
// frame parity keeps its x, the reference lines never move, and the leftmost x of the line lies from
// the upper reference line (the leftmost it may ever be) to the lower one (the rightmost).
Outcome nmi_sync_verdict(const RomRow &row, const std::vector<std::string> &region, const std::string &dir,
                         double timeout) {
  Outcome o;
  constexpr int FRAMES = 300, EVERY = 3, SETTLED = 60;  // the library synchronises within 30 frames
  std::vector<std::string> args = {testrom_path(row.path), "--frames", std::to_string(FRAMES), "--screenshot",
                                   dir + "/demo.png", "--shot-every", std::to_string(EVERY)};
  args.insert(args.end(), region.begin(), region.end());
  const ProgramRun r = run_program(args, "", timeout);
  if (r.timed_out || r.code != 0) {
    o.detail = r.timed_out ? "timed out" : "exit " + std::to_string(r.code) + ": " + r.err.substr(0, r.err.find('\n'));
    return o;
  }
  const int jitter = row.region == "PAL" ? 2 : 1;
  int upper = -1, lower = -1, by_parity[2] = {-1, -1};
  for (int f = SETTLED - SETTLED % EVERY; f < FRAMES; f += EVERY) {
    char name[32];
    std::snprintf(name, sizeof name, "/demo_%05d.png", f);
    const std::vector<int> e = demo_line_edges(dir + name);
    char where[96];
    std::snprintf(where, sizeof where, "frame %d: ", f);
    if (e.size() != 3) {
      o.detail = where + std::to_string(e.size()) + " lines instead of 3";
      return o;
    }
    if (upper < 0) upper = e[0], lower = e[2];
    int &mid = by_parity[f & 1];
    if (mid < 0) mid = e[1];
    if (e[0] != upper || e[2] != lower || e[1] != mid) {
      std::snprintf(where + std::strlen(where), sizeof where - std::strlen(where), "edges %d %d %d after %d %d %d",
                    e[0], e[1], e[2], upper, mid, lower);
      o.detail = where;
      return o;
    }
  }
  const int left = std::min(by_parity[0], by_parity[1]), right = std::max(by_parity[0], by_parity[1]);
  char d[128];
  std::snprintf(d, sizeof d, "line starts at x %d/%d between reference lines at %d and %d", by_parity[0],
                by_parity[1], upper, lower);
  o.detail = d;
  o.pass = left >= upper && left <= lower && right - left <= jitter;
  return o;
}

Outcome judge(const RomRow &row, int align, const std::string &dir) {
  Outcome o;
  if (!judged_by_runner(row)) {
    o.judged = false;
    o.detail = row.criterion == "screen" ? "judged on screen only" : "needs a start at $C000, which the runner does not offer";
    return o;
  }
  std::string image = testrom_path(row.path);
  // Far slower than any healthy run; a hung machine is cut off and reported.
  const double timeout = 60.0 + (double)row.frames / 40.0;
  std::vector<std::string> region;
  if (row.region == "PAL") region = {"--region", "pal"};
  // Disk programs run on the project's own test BIOS.
  if (row.mapper == "fds") region.insert(region.end(), {"--fds-bios", std::string(CYC_FIXTURES_DIR) + "/fds_test_bios.bin"});
  if (align >= 0) region.insert(region.end(), {"--align", std::to_string(align)});
  // The reset button, pressed at each frame the row lists ("30,120").
  if (row.reset != "-") {
    std::stringstream frames(row.reset);
    for (std::string f; std::getline(frames, f, ',');) region.insert(region.end(), {"--reset-at", f});
  }

  if (is_nmi_sync_demo(row)) return nmi_sync_verdict(row, region, dir, timeout);

  if (row.criterion == "accuracycoin") {
    std::vector<std::string> args = {image, "--acccoin", "--frames", std::to_string(row.frames * 2)};
    args.insert(args.end(), region.begin(), region.end());
    ProgramRun r = run_program(args, "", timeout * 2);
    size_t at = r.out.find("AccuracyCoin: ");
    o.detail = r.timed_out ? "timed out" : at == std::string::npos ? "no report: " + r.err
                                                                    : r.out.substr(at, r.out.find('\n', at) - at);
    o.pass = !r.timed_out && r.code == 0;
    return o;
  }

  // blargg ROMs whose header declares no work RAM get a copy that declares 8 KB (their
  // development cartridge had RAM at $6000).
  if (row.criterion == "blargg6000") {
    std::string bytes = read_file_bytes(image);
    NesCartImage cart{};
    if (nes_cart_image((const uint8_t *)bytes.data(), bytes.size(), &cart) && !cart.nes2 && cart.prg_ram == 0 &&
        cart.prg_nvram == 0) {
      bytes[8] = 1;
      image = dir + "/with_ram.nes";
      write_file(image, bytes);
    }
  }
  const std::string mem = dir + "/mem.txt";
  std::vector<std::string> args = {image, "--frames", std::to_string(row.frames), "--mem-frame",
                                   std::to_string(row.frames - 1), "--mem-out", mem};
  args.insert(args.end(), region.begin(), region.end());
  ProgramRun r = run_program(args, "", timeout);
  if (r.timed_out) {
    o.detail = "timed out";
    return o;
  }
  if (r.code != 0) {
    o.detail = "exit " + std::to_string(r.code) + ": " + r.err.substr(0, r.err.find('\n'));
    return o;
  }
  const std::string dump = read_file_bytes(mem);

  if (row.criterion == "blargg6000") {
    std::vector<int> w = dump_region(dump, "wram");
    if (w.size() < 4 || w[1] != 0xDE || w[2] != 0xB0 || w[3] != 0x61) {
      o.detail = "no $6000 signature";
      return o;
    }
    // The $6004 text without its colour escapes; the verdict is at its end.
    std::string text;
    for (size_t i = 4; i < w.size() && w[i] > 0 && i < 4100; i++) {
      if (w[i] == 0x1B) {
        while (i < w.size() && w[i] > 0 && w[i] != 'm') i++;
        continue;
      }
      text += (w[i] == '\n') ? '|' : (w[i] >= 32 && w[i] < 127) ? (char)w[i] : '?';
    }
    if (text.size() > 160) text = "..." + text.substr(text.size() - 160);
    char status[32];
    std::snprintf(status, sizeof status, "$6000=%02X ", w[0]);
    o.detail = status + text;
    o.pass = w[0] == 0;
    return o;
  }
  if (row.criterion.rfind("ram:", 0) == 0) {
    // ram:ADDR=VALUE or ram:ADDR1-ADDR2=VALUE
    std::string spec = row.criterion.substr(4);
    size_t eq = spec.find('=');
    size_t dash = spec.find('-');
    unsigned first = std::strtoul(spec.substr(0, dash < eq ? dash : eq).c_str(), nullptr, 16);
    unsigned last = dash < eq ? std::strtoul(spec.substr(dash + 1, eq - dash - 1).c_str(), nullptr, 16) : first;
    int value = (int)std::strtoul(spec.substr(eq + 1).c_str(), nullptr, 16);
    std::vector<int> ram = dump_region(dump, "ram");
    o.pass = true;
    for (unsigned a = first; a <= last; a++) {
      int got = a < ram.size() ? ram[a] : -1;
      if (got != value) {
        char d[64];
        std::snprintf(d, sizeof d, "$%04X=%02X, want %02X", a, got & 0xFF, value);
        o.detail = d;
        o.pass = false;
        break;
      }
    }
    if (o.pass) o.detail = "result byte set";
    return o;
  }
  o.judged = false;
  o.detail = "unknown criterion " + row.criterion;
  return o;
}

void PrintTo(const RomCase &c, std::ostream *os) {
  *os << c.row.path;
  if (c.align >= 0) *os << " align " << c.align;
}

class RomSuite : public ::testing::TestWithParam<RomCase> {};

TEST_P(RomSuite, OutcomeMatchesExpectedList) {
#ifdef ROM_SUITE_SANITIZED
  GTEST_SKIP() << "the ROM suite runs on release builds only";
#endif
  SKIP_WITHOUT_TESTROMS();
  const RomRow &row = GetParam().row;
  const int align = GetParam().align;
  const bool listed = expected_pass().listed(row.path, align);
  Outcome o = judge(row, align, make_temp_dir("rom_suite"));
  const std::string where = align < 0 ? "" : " @" + std::to_string(align);
  std::printf("ROM %s %s %s%s: %s\n", o.judged ? (o.pass ? "PASS" : "FAIL") : "MANUAL", row.area.c_str(),
              row.path.c_str(), where.c_str(), o.detail.c_str());
  if (o.pass && !listed)
    std::printf("NEWLY PASSING (add to tests/roms/expected_pass.txt): %s%s\n", row.path.c_str(), where.c_str());
  if (!o.judged) {
    GTEST_SKIP() << o.detail;
  }
  if (listed) {
    EXPECT_TRUE(o.pass) << row.path << " is expected to pass: " << o.detail;
  }
}

std::string row_name(const ::testing::TestParamInfo<RomCase> &info) {
  std::string n;
  for (char c : info.param.row.path) n += std::isalnum((unsigned char)c) ? c : '_';
  if (info.param.align >= 0) n += "_align" + std::to_string(info.param.align);
  return n;
}

INSTANTIATE_TEST_SUITE_P(Manifest, RomSuite, ::testing::ValuesIn(cases()), row_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RomSuite);

TEST(RomSuiteList, EveryListedRomIsInTheManifest) {
  SKIP_WITHOUT_TESTROMS();
  std::set<std::string> known;
  for (const RomRow &r : manifest()) known.insert(r.path);
  const Expected e = expected_pass();
  for (const std::string &p : e.all) EXPECT_TRUE(known.count(p)) << p << " is not in the manifest";
  for (const auto &p : e.only) EXPECT_TRUE(known.count(p.first)) << p.first << " is not in the manifest";
}

}  // namespace
