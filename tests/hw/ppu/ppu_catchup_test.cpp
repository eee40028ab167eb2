// The PPU's catch-up entry against single stepping: seeded register traffic at cycle boundaries, the
// phases between accesses run (a) one at a time on the full road and (b) through ppu_run_phases in
// random pieces; after every piece the whole PPU record, the frame outputs and the board must agree.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "case_names.h"
#include "harness.h"
#include "hw/hw.h"
#include "testroms.h"

namespace {

// SUNSOFT4: a board that answers name-table reads first (from CHR ROM while $E000 bit 4 is set).
enum Board { NROM_ROM, NROM_RAM, MMC3, TXSROM, MMC1, CNROM_PROTECT, SUNSOFT4 };

struct Scenario {
  Board board;
  uint8_t pal;
  uint8_t align;     // NTSC alignment 0-3, PAL phase 0-4
  uint32_t seed;
  uint8_t zapper;    // attach the light gun, aimed into the picture
  int32_t observe;   // observation line, -1 none
  uint8_t quiet;     // mostly long stretches without accesses (rendering or blank)
  uint8_t dense;     // pieces of a few dots only, rendering on: every internal boundary gets seen
};

const char *board_name(Board b) {
  static const char *const NAMES[] = {"NromRom", "NromRam", "Mmc3", "Txsrom", "Mmc1", "CnromProtect", "Sunsoft4"};
  return NAMES[b];
}

// "Mmc3 PAL phase 2, seed 29, light gun, quiet": also the case's test name, made valid.
void PrintTo(const Scenario &s, std::ostream *os) {
  *os << board_name(s.board) << (s.pal ? " PAL phase " : " NTSC align ") << unsigned(s.align) << ", seed " << s.seed;
  if (s.zapper) *os << ", light gun";
  if (s.observe >= 0) *os << ", observe line " << s.observe;
  if (s.quiet) *os << ", quiet";
  if (s.dense) *os << ", dense";
}

std::vector<uint8_t> image(Board b, uint32_t seed) {
  const bool chr_ram = b == NROM_RAM || b == MMC1;
  const uint32_t prg_banks = (b == NROM_ROM || b == NROM_RAM) ? 1 : 2;
  const uint32_t chr_banks = chr_ram ? 0 : (b == MMC3 || b == TXSROM || b == SUNSOFT4) ? 4 : 1;
  std::vector<uint8_t> img(16 + prg_banks * 16384 + chr_banks * 8192, 0);
  std::memcpy(img.data(), "NES\x1A", 4);
  img[4] = uint8_t(prg_banks);
  img[5] = uint8_t(chr_banks);
  uint32_t mapper = 0;
  switch (b) {
    case MMC3: mapper = 4; break;
    case TXSROM: mapper = 118; break;
    case MMC1: mapper = 1; break;
    case CNROM_PROTECT: mapper = 185; break;
    case SUNSOFT4: mapper = 68; break;
    default: break;
  }
  img[6] = uint8_t((mapper & 15) << 4 | (seed & 1));
  img[7] = uint8_t(mapper & 0xF0);
  std::mt19937 rng(seed * 7 + 1);
  for (size_t i = 16 + prg_banks * 16384; i < img.size(); i++) {
    // Pattern bytes with runs of transparent rows, so that priority and sprite 0 cases all happen.
    const uint32_t r = rng();
    img[i] = (r & 3) == 0 ? 0 : uint8_t(r >> 8);
  }
  return img;
}

// Everything that must agree, hashed: the record, the frame outputs and flags, the board, the gun.
uint64_t fold_bytes(uint64_t h, const void *data, size_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ULL;
    h ^= h >> 29;
  }
  for (; i < size; i++) h = (h ^ p[i]) * 0x100000001B3ULL;
  return h;
}

uint64_t observed_hash() {
  uint64_t h = 0xCBF29CE484222325ULL;
  h = fold_bytes(h, &ppu, sizeof ppu);
  h = fold_bytes(h, hw_frame_index, sizeof hw_frame_index);
  h = fold_bytes(h, hw_frame_bg, sizeof hw_frame_bg);
  h = fold_bytes(h, hw_frame_lines, sizeof hw_frame_lines);
  const uint8_t flags[3] = {hw_frame_done, hw_frame_end_hit, hw_observe_hit};
  h = fold_bytes(h, flags, 3);
  h = fold_bytes(h, &hw_zapper.dot_clock, sizeof hw_zapper.dot_clock);
  h = fold_bytes(h, &hw_zapper.light_until, sizeof hw_zapper.light_until);
  const uint32_t extra[2] = {hw_extra_timing.line, hw_extra_timing.active};
  h = fold_bytes(h, extra, sizeof extra);
  const uint64_t cart = hw_cart_state_hash(0);
  h = fold_bytes(h, &cart, sizeof cart);
  if (hw_cart.chr_is_ram && hw_cart.chr_mem) h = fold_bytes(h, hw_cart.chr_mem, hw_cart.chr_size);
  return h;
}

struct Snapshot {
  PpuState record;
  std::vector<uint16_t> index;
  std::vector<uint8_t> bg, lines;
};

void take_snapshot(Snapshot *snap) {
  snap->record = ppu;
  snap->index.assign(hw_frame_index, hw_frame_index + 256 * 240);
  snap->bg.assign(hw_frame_bg, hw_frame_bg + 256 * 240);
  snap->lines.assign(hw_frame_lines, hw_frame_lines + 240 * 6);
}

// The clock as the bus runs it, in ticks: a dot where (position + tick) % 4 (PAL % 5) is 0, a half
// dot where it is 2. Accesses happen at the start of a cycle, as hw_cycle_start leaves the clock.
struct Clock {
  uint64_t tick = 1;  // power-on ran the reduced tick 0
  uint32_t per_cycle = 12;
  uint32_t position = 0;
  uint32_t period = 4;
  uint32_t pal_phase0 = 0;
  void sync_bus() const {
    hw.tick = uint8_t(tick % per_cycle);
    if (period == 5) hw_region_timing.phase = uint8_t((pal_phase0 + tick / per_cycle) % 5);
  }
  // The phases of ticks [tick, tick + k): their count and whether the first is a half dot.
  void phases(uint64_t k, uint32_t *n, bool *half_first) const {
    *n = 0;
    *half_first = false;
    for (uint64_t t = tick; t < tick + k; t++) {
      const uint32_t m = uint32_t((t + position) % period);
      if (m == 0 || m == 2) {
        if (*n == 0) *half_first = m == 2;
        ++*n;
      }
    }
  }
};

void run_piece(uint32_t n, bool half_first, bool single) {
  if (!single) {
    ppu_run_phases(n, half_first);
    return;
  }
  bool half = half_first;
  for (uint32_t i = 0; i < n; i++) {
    if (half)
      ppu_half_dot();
    else
      ppu_dot();
    half = !half;
  }
}

uint8_t force_chr_call;  // every CHR read through the board call

// Runs a scenario; returns the hash after every piece. With stop >= 0 it stops after that piece and
// fills *snap.
std::vector<uint64_t> run(const Scenario &s, bool single, int64_t stop = -1, Snapshot *snap = nullptr) {
  const std::vector<uint8_t> img = image(s.board, s.seed);
  EXPECT_TRUE(cyc_load_ines(img.data(), img.size()));
  cyc_set_region(s.pal);
  cyc_power_on(s.align);
  cyc_set_region(0);
  hw_isolated = 0;
  if (force_chr_call) hw_cart.chr_plain = 0;
  hw_observe_line = s.observe;
  hw_road_keep_off(HW_ROAD_PPU_SPANS, single);
  if (s.board == MMC3 && s.seed % 2 == 0) {
    EXPECT_TRUE(cyc_set_extra_scanlines(3 + s.seed % 5));
  }
  if (s.zapper) {
    cyc_zapper_attach(1);
    cyc_set_zapper(100 + int32_t(s.seed % 50), 60 + int32_t(s.seed % 90), true);
  }
  std::mt19937 rng(s.seed);
  auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
  // Varied OAM: y spread so that some lines get more than eight sprites.
  for (int i = 0; i < 256; i++) ppu.oam[i] = uint8_t(rng());
  for (int i = 0; i < 64; i++) ppu.oam[i * 4] = uint8_t(below(4) ? below(200) : 30 + below(12));
  if (s.dense) ppu.oam[0] = uint8_t(20 + below(150));  // sprite 0 on screen, for its hit
  for (int i = 0; i < 32; i++) ppu.palette[i] = uint8_t(below(64));
  for (int i = 0; i < 2048; i++) ppu.ciram[i] = uint8_t(rng());
  if (s.seed & 1) {
    // Port latch bits that decay inside the run (a real decay takes some twenty frames).
    ppu.io_bus = uint8_t(rng() | 1);
    ppu.io_decay_next = ~0ull;
    for (int b = 0; b < 8; b++) {
      ppu.io_decay_deadline[b] = 1 + below(s.pal ? 400000 : 350000);
      if (ppu.io_decay_deadline[b] < ppu.io_decay_next) ppu.io_decay_next = ppu.io_decay_deadline[b];
    }
  }

  Clock c;
  c.per_cycle = s.pal ? 16 : 12;
  c.period = s.pal ? 5 : 4;
  // PAL: the phase moves on by one each 16-tick cycle, so (phase + tick) % 5 is (phase0 + all ticks) % 5.
  c.position = s.pal ? s.align % 5u : s.align;
  c.pal_phase0 = s.pal ? s.align % 5u : 0;
  const uint64_t frame_ticks = uint64_t(s.pal ? 341 * 312 * 5 : 341 * 262 * 4);
  const uint64_t end = frame_ticks * 5;
  std::vector<uint64_t> hashes;
  auto piece = [&](uint64_t k) {
    uint32_t n;
    bool half_first;
    c.phases(k, &n, &half_first);
    run_piece(n, half_first, single);
    c.tick += k;
    if (s.dense && hashes.size() % 32) {
      // The record only (the outputs every 32 pieces): a frame has thousands of pieces here.
      const uint8_t flags[3] = {hw_frame_done, hw_frame_end_hit, hw_observe_hit};
      hashes.push_back(fold_bytes(fold_bytes(0, &ppu, sizeof ppu), flags, 3));
    } else {
      hashes.push_back(observed_hash());
    }
    hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
    return stop >= 0 && int64_t(hashes.size()) > stop;
  };
  // Rendering on from the start, so that the first frames are not all blank.
  uint8_t mask = 0x1E;
  bool rendering_phase = true;
  while (c.tick < end) {
    // Run to a cycle boundary some cycles ahead, in random pieces.
    uint64_t cycles;
    const uint32_t pick = below(100);
    if (s.dense)
      cycles = 1 + below(3000);
    else if (s.quiet)
      cycles = pick < 30 ? 1 + below(40) : 2000 + below(40000);
    else
      cycles = pick < 45 ? 1 + below(30) : pick < 85 ? 30 + below(1500) : 1500 + below(30000);
    const uint64_t target = (c.tick / c.per_cycle + cycles) * c.per_cycle;
    while (c.tick < target) {
      uint64_t k = target - c.tick;
      if (s.dense) k = 1 + below(uint32_t(k < 48 ? k : 48));
      else if (below(3) == 0) k = 1 + below(uint32_t(k < 64 ? k : 64));
      else if (below(2) == 0) k = 1 + rng() % k;
      if (piece(k)) goto done;
    }
    c.sync_bus();
    // One access, as the bus makes it at the start of a cycle.
    hw.data_bus = uint8_t(rng());
    switch (s.dense ? 3 + below(3) : below(s.quiet ? 6 : 16)) {
      case 0:
        if (below(4) == 0) rendering_phase = !rendering_phase;
        mask = rendering_phase ? uint8_t(0x08 << below(3) | below(8) | below(8) << 5) : uint8_t(below(8) << 5 | below(2));
        if (rendering_phase && (mask & 0x18) == 0) mask |= 0x18;
        if (!rendering_phase) mask &= uint8_t(~0x18);
        ppu_write(0x2001, mask);
        break;
      case 1: ppu_write(0x2000, uint8_t((rng() & 0x7F) | below(2) << 7)); break;
      case 2: (void)ppu_read(0x2002); break;
      case 3: ppu_write(0x2005, uint8_t(rng())); break;
      case 4: ppu_write(0x2006, uint8_t(below(4) == 0 ? 0x3F : rng() & 0x3F)); break;
      case 5: ppu_write(0x2006, uint8_t(rng())); break;
      case 6: ppu_write(0x2007, uint8_t(rng())); break;
      case 7: (void)ppu_read(0x2007); break;
      case 8: ppu_write(0x2003, uint8_t(rng())); break;
      case 9: ppu_write(0x2004, uint8_t(rng())); break;
      case 10: (void)ppu_read(0x2004); break;
      case 11:
        // Board registers: bank switches and, on the MMC3, the scanline counter.
        if (s.board == MMC3 || s.board == TXSROM) {
          static const uint16_t REGS[6] = {0x8000, 0x8001, 0xC000, 0xC001, 0xE000, 0xE001};
          hw_cart_cpu_write(REGS[below(6)], uint8_t(rng()));
        } else if (s.board == MMC1) {
          hw_cart_cpu_write(uint16_t(0x8000 | below(4) << 13), uint8_t(rng() & 0x01));
        } else if (s.board == CNROM_PROTECT) {
          hw_cart_cpu_write(uint16_t(0x8000 | below(0x8000)), uint8_t(rng()));
        } else if (s.board == SUNSOFT4) {
          // CHR and name-table banks, and $E000: mirroring, name tables from CHR ROM on or off.
          hw_cart_cpu_write(uint16_t(0x8000 | below(7) << 12), uint8_t(rng()));
        }
        break;
      case 12: ppu_write(0x2001, mask ^ uint8_t(below(8) << 5 | below(2))); break;
      default: (void)ppu_read(0x2000 + below(8)); break;
    }
    c.tick = (c.tick / c.per_cycle) * c.per_cycle + hw.tick;
  }
done:
  if (snap) take_snapshot(snap);
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
  hw_observe_line = -1;
  cyc_zapper_attach(0);
  cyc_set_extra_scanlines(0);
  return hashes;
}

std::string difference(const Snapshot &a, const Snapshot &b) {
  std::string out;
  const uint8_t *pa = reinterpret_cast<const uint8_t *>(&a.record), *pb = reinterpret_cast<const uint8_t *>(&b.record);
  out += "at line " + std::to_string(a.record.scanline) + " dot " + std::to_string(a.record.dot) + " vs line " +
         std::to_string(b.record.scanline) + " dot " + std::to_string(b.record.dot) + ":";
  for (uint32_t f = 0; f < ppu_field_count; f++)
    if (std::memcmp(pa + ppu_fields[f].offset, pb + ppu_fields[f].offset, ppu_fields[f].size))
      out += std::string(" ") + ppu_fields[f].name;
  if (std::memcmp(pa, pb, sizeof(PpuState))) out += " (record)";
  for (size_t i = 0; i < a.index.size(); i++)
    if (a.index[i] != b.index[i]) {
      out += " pixel " + std::to_string(i % 256) + "," + std::to_string(i / 256);
      break;
    }
  if (a.bg != b.bg) out += " frame_bg";
  if (a.lines != b.lines) out += " frame_lines";
  return out;
}

void check(const Scenario &s) {
  const std::vector<uint64_t> single = run(s, true), caught_up = run(s, false);
  ASSERT_EQ(single.size(), caught_up.size());
  for (size_t i = 0; i < single.size(); i++) {
    if (single[i] == caught_up[i]) continue;
    Snapshot a, b;
    run(s, true, int64_t(i), &a);
    run(s, false, int64_t(i), &b);
    FAIL() << "board " << s.board << " pal " << int(s.pal) << " align " << int(s.align) << " seed " << s.seed
           << ": piece " << i << " of " << single.size() << " differs " << difference(a, b);
  }
}

// ---- Register traffic of real programs ---------------------------------------------------------------
// A test ROM runs on the whole machine while its PPU and board accesses are recorded with their cycle;
// the traffic is then replayed against the PPU alone, both ways.

struct Access {
  uint64_t cycle;  // bus cycles since power-on
  uint16_t address;
  uint8_t value, write, data_bus;
};

std::vector<Access> recorded;
uint64_t recorded_cycles;
uint8_t last_data_bus;
void record_cycle(const CycTraceCycle *r) {
  if (r->kind != '-' && ((r->address >= 0x2000 && r->address < 0x4000) || (r->address >= 0x8000 && r->kind == 'W')))
    recorded.push_back({recorded_cycles, r->address, r->value, uint8_t(r->kind == 'W'), last_data_bus});
  last_data_bus = r->data_bus;
  recorded_cycles++;
}

struct Replay {
  std::string path;
  uint32_t align;
  int frames;
};

void PrintTo(const Replay &r, std::ostream *os) { *os << r.path << " align " << r.align << ", " << r.frames << " frames"; }

std::vector<uint64_t> run_replay(const Replay &r, const std::vector<Access> &log, bool single, int64_t stop = -1,
                                 Snapshot *snap = nullptr) {
  EXPECT_TRUE(harness_load_file(testrom_path(r.path), true));
  harness_power_on(0, r.align);
  hw_isolated = 0;
  hw_road_keep_off(HW_ROAD_PPU_SPANS, single);
  Clock c;
  c.position = r.align;
  std::mt19937 rng(r.align * 31 + uint32_t(log.size()));
  std::vector<uint64_t> hashes;
  bool stopped = false;
  auto piece = [&](uint64_t k, bool whole) {
    uint32_t n;
    bool half_first;
    c.phases(k, &n, &half_first);
    run_piece(n, half_first, single);
    c.tick += k;
    // The record after every piece; the frame outputs with it now and then (polling loops make
    // thousands of pieces a frame).
    uint64_t h = fold_bytes(0, &ppu, sizeof ppu);
    const uint8_t flags[3] = {hw_frame_done, hw_frame_end_hit, hw_observe_hit};
    h = fold_bytes(h, flags, 3);
    const uint64_t cart = hw_cart_state_hash(0);
    h = fold_bytes(h, &cart, sizeof cart);
    if (whole || hw_frame_end_hit || hashes.size() % 64 == 0) h ^= observed_hash();
    hashes.push_back(h);
    hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
    stopped = stop >= 0 && int64_t(hashes.size()) > stop;
    return stopped;
  };
  for (const Access &a : log) {
    const uint64_t target = (a.cycle + 1) * c.per_cycle;  // the access falls at the start of its cycle
    while (c.tick < target && !stopped) {
      uint64_t k = target - c.tick;
      if (rng() % 4 == 0) k = 1 + rng() % k;
      piece(k, false);
    }
    if (stopped) break;
    if (c.tick != target) continue;  // the access came inside the ticks of the one before
    c.sync_bus();
    hw.data_bus = a.data_bus;
    if (a.address >= 0x8000)
      hw_cart_cpu_write(a.address, a.value);
    else if (a.write)
      ppu_write(a.address, a.value);
    else
      (void)ppu_read(a.address);
    c.tick = (c.tick / c.per_cycle) * c.per_cycle + hw.tick;
  }
  if (!stopped) piece(1, true);
  if (snap) take_snapshot(snap);
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
  return hashes;
}

class PpuCatchUpReplay : public ::testing::TestWithParam<Replay> {};

TEST_P(PpuCatchUpReplay, RecordedTrafficMatchesSingleSteps) {
  SKIP_WITHOUT_TESTROMS();
  const Replay &r = GetParam();
  ASSERT_TRUE(harness_load_file(testrom_path(r.path), true));
  harness_power_on(0, r.align);
  recorded.clear();
  recorded_cycles = 0;
  last_data_bus = 0;
  cyc_trace_file = nullptr;
  cyc_trace_cycle_hook = record_cycle;
  cyc_trace_enabled = 1;
  harness_run_frames(r.frames);
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  const std::vector<Access> log = std::move(recorded);
  ASSERT_GT(log.size(), 100u);
  const std::vector<uint64_t> single = run_replay(r, log, true), caught_up = run_replay(r, log, false);
  ASSERT_EQ(single.size(), caught_up.size());
  for (size_t i = 0; i < single.size(); i++) {
    if (single[i] == caught_up[i]) continue;
    Snapshot a, b;
    run_replay(r, log, true, int64_t(i), &a);
    run_replay(r, log, false, int64_t(i), &b);
    FAIL() << r.path << " align " << r.align << ": piece " << i << " of " << single.size() << " differs "
           << difference(a, b);
  }
}

INSTANTIATE_TEST_SUITE_P(Roms, PpuCatchUpReplay,
                         ::testing::Values(Replay{"nes-test-roms/sprite_hit_tests_2005.10.05/09.timing_basics.nes", 0, 30},
                                           Replay{"nes-test-roms/sprite_hit_tests_2005.10.05/11.edge_timing.nes", 2, 30},
                                           Replay{"nes-test-roms/sprite_overflow_tests/3.Timing.nes", 1, 30},
                                           Replay{"nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes", 0, 30},
                                           Replay{"nes-test-roms/oam_stress/oam_stress.nes", 3, 20},
                                           Replay{"AccuracyCoin/AccuracyCoin.nes", 2, 40}),
                         [](const ::testing::TestParamInfo<Replay> &info) {
                           return rom_case_name(info.param.path) + "_align" + std::to_string(info.param.align);
                         });

// ---- Stops at every dot around the internal boundaries ----------------------------------------------
// Solid background and a solid sprite 0 at x: the catch-up must stop at each single dot around the
// sprite 0 hit, the line ends, the sprite fetch slots and the frame boundaries with the same state.

// The boards the edge scenes run on: the pattern tiles sit in CHR ROM, or are stored into CHR RAM.
// EDGE_MMC3: an A12 edge watcher (the scanline counter), every CHR slot on the first bank.
enum EdgeBoard { EDGE_NROM, EDGE_MMC1_INERT, EDGE_MMC1_WATCHED, EDGE_CNROM_PROTECT, EDGE_MMC3 };

void mmc1_serial_write(uint16_t address, uint8_t value) {
  for (int i = 0; i < 5; i++) {
    hw.cycles += 2;  // the serial port ignores a write right after another
    hw_cart_cpu_write(address, uint8_t(value >> i & 1));
  }
}

void edge_setup(uint8_t sprite_x, uint8_t sprite_y, bool sprite16, EdgeBoard board = EDGE_NROM) {
  const bool mmc1 = board == EDGE_MMC1_INERT || board == EDGE_MMC1_WATCHED;
  std::vector<uint8_t> img(16 + 32768 + (mmc1 ? 0 : 8192), 0);
  std::memcpy(img.data(), "NES\x1A", 4);
  img[4] = 2;
  img[5] = mmc1 ? 0 : 1;
  const uint32_t mapper = mmc1 ? 1 : board == EDGE_CNROM_PROTECT ? 185 : board == EDGE_MMC3 ? 4 : 0;
  img[6] = uint8_t((mapper & 15) << 4);
  img[7] = uint8_t(mapper & 0xF0);
  ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
  cyc_set_region(0);
  cyc_power_on(0);
  hw_isolated = 0;
  uint8_t *chr = hw_cart.chr_mem;
  ASSERT_NE(chr, nullptr);
  for (int half = 0; half < 2; half++) {
    for (int i = 0; i < 16; i++) chr[half * 0x1000 + 0x10 + i] = 0xFF;  // tile 1 solid colour 3
    for (int i = 0; i < 8; i++) chr[half * 0x1000 + 0x20 + i] = 0xAA;   // tile 2 striped colour 1
  }
  if (mmc1) {
    // 4 KB CHR mode; the two registers pick different work-RAM banks only when watched.
    mmc1_serial_write(0x8000, 0x1C);
    mmc1_serial_write(0xA000, 0x00);
    mmc1_serial_write(0xC000, board == EDGE_MMC1_WATCHED ? 0x05 : 0x01);
    ASSERT_EQ(hw_cart.ppu_watch_inert, board == EDGE_MMC1_INERT);
  }
  for (int i = 0; i < 2048; i++) ppu.ciram[i] = (i & 0x3FF) < 0x3C0 ? uint8_t(1 + (i & 1)) : uint8_t(i * 5);
  for (int i = 0; i < 32; i++) ppu.palette[i] = uint8_t(i * 2 + 1);
  std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
  ppu.oam[0] = sprite_y;
  ppu.oam[1] = 1;
  ppu.oam[2] = 0;
  ppu.oam[3] = sprite_x;
  for (int i = 1; i < 12; i++) {  // a crowded line: overflow and the fetch slots all busy
    ppu.oam[i * 4] = uint8_t(sprite_y + 1);
    ppu.oam[i * 4 + 1] = 2;
    ppu.oam[i * 4 + 2] = uint8_t(i & 0x23);
    ppu.oam[i * 4 + 3] = uint8_t(i * 21);
  }
  ppu.sprite16 = sprite16;
  if (board != EDGE_NROM) ppu.bg_table = 1;  // A12 flips between background and sprite fetches
  ppu.show_bg = ppu.show_spr = ppu.show_bg8 = ppu.show_spr8 = 1;
  ppu.eval_bg = ppu.eval_spr = ppu.instant_bg = ppu.instant_spr = 1;
  ppu.render_count = 5;
  ppu.can_s0hit = 1;  // armed as the pre-render line would leave it
}

struct MachineCopy {
  PpuState record;
  std::vector<uint16_t> index;
  std::vector<uint8_t> bg, lines;
  void take() {
    record = ppu;
    index.assign(hw_frame_index, hw_frame_index + 256 * 240);
    bg.assign(hw_frame_bg, hw_frame_bg + 256 * 240);
    lines.assign(hw_frame_lines, hw_frame_lines + 240 * 6);
  }
  void put() const {
    ppu = record;
    std::memcpy(hw_frame_index, index.data(), sizeof hw_frame_index);
    std::memcpy(hw_frame_bg, bg.data(), sizeof hw_frame_bg);
    std::memcpy(hw_frame_lines, lines.data(), sizeof hw_frame_lines);
    hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
    ppu_state_reloaded();
  }
};

// From `start`, n phases as single steps into *single and as one catch-up into *caught_up.
void run_both_ways(const MachineCopy &start, uint32_t n, bool half_first, MachineCopy *single, MachineCopy *caught_up) {
  start.put();
  hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
  run_piece(n, half_first, true);
  single->take();
  start.put();
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
  ppu_run_phases(n, half_first);
  caught_up->take();
}

TEST(PpuCatchUpEdges, StopsAtEveryDotAroundTheBoundaries) {
  struct Window {
    uint16_t line, first, last;
  };
  const uint8_t xs[] = {0, 6, 7, 8, 9, 13, 100, 101, 102, 131, 245, 248, 250, 253, 254};
  for (uint8_t x : xs) {
    for (int tall = 0; tall < 2; tall++) {
      const uint8_t y = uint8_t(40 + x % 7);
      // Line y + 1 draws sprite 0; the windows hold its hit and the line's other boundaries.
      const uint16_t hit_line = uint16_t(y + 1 + tall * 3);
      const Window windows[] = {{uint16_t(y), 60, 70},
                                {hit_line, uint16_t(x > 2 ? x - 2 : 1), uint16_t(x + 13)},
                                {hit_line, 252, 262},
                                {hit_line, 318, 340},
                                {240, 0, 3},
                                {241, 0, 6},
                                {261, 0, 3}};
      edge_setup(x, y, tall);
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      for (const Window &w : windows) {
        // From the end of the line before the window's line, both ways.
        while (!(ppu.scanline == uint16_t(w.line - 1) && ppu.dot == 340)) {
          ppu_dot();
          ppu_half_dot();
        }
        MachineCopy start, a, b;
        start.take();
        for (uint16_t dot = w.first; dot <= w.last; dot++) {
          for (int with_half = 0; with_half < 2; with_half++) {
            start.put();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
            uint32_t n = 0;
            for (;;) {
              ppu_dot();
              n++;
              const bool there = ppu.scanline == w.line && ppu.dot == dot;
              if (there && !with_half) break;
              ppu_half_dot();
              n++;
              if (there) break;
            }
            a.take();
            start.put();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
            ppu_run_phases(n, false);
            b.take();
            const bool same = std::memcmp(&a.record, &b.record, sizeof a.record) == 0 && a.index == b.index &&
                              a.bg == b.bg && a.lines == b.lines;
            ASSERT_TRUE(same) << "sprite x " << int(x) << (tall ? " 8x16" : " 8x8") << " stop at line " << w.line
                              << " dot " << dot << (with_half ? " after its half" : "") << ": "
                              << difference(Snapshot{a.record, a.index, a.bg, a.lines},
                                            Snapshot{b.record, b.index, b.bg, b.lines});
          }
        }
        start.put();
        hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      }
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// Sprite evaluation scenes run as whole frames in one catch-up call: the evaluation works a line per
// OAM entry there, so every entry layout that changes its addressing or its flags is shown.
TEST(PpuCatchUpEdges, EvaluationScenesMatchSingleSteps) {
  struct Scene {
    const char *name;
    uint8_t tall, oam_addr;  // oam_addr: put into the address at line 20 dot 10
    void (*fill)(uint8_t *oam);
  };
  const Scene scenes[] = {
      {"transparent sprite 0 then another sprite in unit 0", 0, 0,
       [](uint8_t *o) {
         o[0] = 40, o[1] = 0, o[3] = 20;  // tile 0 is transparent: no hit, the hit stays armed
         o[4] = 48, o[5] = 1, o[7] = 20;
       }},
      {"eight in range", 0, 0, [](uint8_t *o) { for (int i = 0; i < 8; i++) o[i * 4] = 60, o[i * 4 + 1] = 1, o[i * 4 + 3] = uint8_t(i * 30); }},
      {"nine in range", 0, 0, [](uint8_t *o) { for (int i = 0; i < 9; i++) o[i * 4] = 60, o[i * 4 + 1] = 1, o[i * 4 + 3] = uint8_t(i * 25); }},
      {"overflow-bug diagonal", 0, 0,
       [](uint8_t *o) {
         for (int i = 0; i < 8; i++) o[i * 4] = 70;
         for (int i = 8; i < 64; i++) o[i * 4] = 200, o[i * 4 + 1] = uint8_t(70 + (i & 3)), o[i * 4 + 2] = 72, o[i * 4 + 3] = 68;
       }},
      {"y 255 and 239", 0, 0, [](uint8_t *o) { o[0] = 255, o[4] = 239, o[8] = 238, o[9] = 1; }},
      {"8x16 crowded", 1, 0, [](uint8_t *o) { for (int i = 0; i < 12; i++) o[i * 4] = uint8_t(100 + i), o[i * 4 + 1] = 3; }},
      {"oam address not 0 at dot 65", 0, 5, [](uint8_t *o) { for (int i = 0; i < 16; i++) o[i * 4] = uint8_t(18 + i), o[i * 4 + 1] = 1; }},
      {"oam address odd at dot 65", 0, 0x43, [](uint8_t *o) { for (int i = 0; i < 64; i++) o[i * 4] = uint8_t(19 + (i & 7)); }},
  };
  for (const Scene &sc : scenes) {
    edge_setup(0, 0xF8, sc.tall);
    std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
    sc.fill(ppu.oam);
    hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
    while (!(ppu.scanline == 20 && ppu.dot == 10)) {
      ppu_dot();
      ppu_half_dot();
    }
    ppu.oam_addr = sc.oam_addr;
    MachineCopy start, a, b;
    start.take();
    const uint32_t n = 2 * 341 * (262 + 80);  // ends inside the next frame, past the scenes' lines
    run_both_ways(start, n, false, &a, &b);
    const bool same = std::memcmp(&a.record, &b.record, sizeof a.record) == 0 && a.index == b.index && a.bg == b.bg &&
                      a.lines == b.lines;
    EXPECT_TRUE(same) << sc.name << ": "
                      << difference(Snapshot{a.record, a.index, a.bg, a.lines}, Snapshot{b.record, b.index, b.bg, b.lines});
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// Rendering switched off at every dot of a visible line: the idle runs that follow start with the
// rendered colours still in the pixel pipeline and must write them out before the backdrop.
TEST(PpuCatchUpEdges, IdleRunsRightAfterRenderingStopsMatchSingleSteps) {
  edge_setup(13, 40, false);
  hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
  while (!(ppu.scanline == 41 && ppu.dot == 0)) {
    ppu_dot();
    ppu_half_dot();
  }
  for (int stop = 0; stop <= 340; stop++) {
    const PpuState at = ppu;
    for (uint32_t n : {7u, 12u, 40u, 700u}) {
      ppu = at;
      ppu_state_reloaded();
      // As a landed $2001 write of 0 leaves the record.
      ppu.show_bg = ppu.show_spr = ppu.eval_bg = ppu.eval_spr = ppu.instant_bg = ppu.instant_spr = 0;
      const PpuState from = ppu;
      // The record and the two lines the runs write.
      auto take = [](std::vector<uint8_t> &out) {
        out.assign(reinterpret_cast<const uint8_t *>(&ppu), reinterpret_cast<const uint8_t *>(&ppu) + sizeof ppu);
        const uint8_t *px = reinterpret_cast<const uint8_t *>(hw_frame_index + 41 * 256);
        out.insert(out.end(), px, px + 2 * 512);
        out.insert(out.end(), hw_frame_bg + 41 * 256, hw_frame_bg + 43 * 256);
      };
      std::vector<uint8_t> a, b;
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      run_piece(n, false, true);
      take(a);
      ppu = from;
      ppu_state_reloaded();
      hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
      ppu_run_phases(n, false);
      take(b);
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      ASSERT_TRUE(a == b) << "off at dot " << stop << ", " << n << " phases: ends at line " << ppu.scanline
                          << " dot " << ppu.dot;
    }
    ppu = at;
    ppu_state_reloaded();
    ppu_dot();
    ppu_half_dot();
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// Rendering switched off in the picture leaves OAM or palette corruption flags standing; switched on
// again in VBlank, the blank lines run with rendering on and the flags still up, then the pre-render
// and the next visible lines act on them. Pieces of varied length from there must agree.
TEST(PpuCatchUpEdges, CorruptionFlagsStandingThroughBlankLinesMatchSingleSteps) {
  struct Write {
    uint16_t line, dot, address;
    uint8_t value;
  };
  struct Case {
    const char *name;
    std::vector<Write> writes;  // made in order, single-stepping between them
  };
  const Case cases[] = {
      {"off in evaluation, on in VBlank", {{100, 130, 0x2001, 0x00}, {250, 100, 0x2001, 0x1E}}},
      {"off in the clear, on at the post-render line", {{60, 30, 0x2001, 0x00}, {240, 7, 0x2001, 0x18}}},
      {"off at a line end, on late in VBlank", {{80, 300, 0x2001, 0x00}, {260, 200, 0x2001, 0x1E}}},
      {"v leaves the palette while blank, on in VBlank",
       {{100, 20, 0x2001, 0x00},
        {120, 50, 0x2006, 0x3F},
        {120, 60, 0x2006, 0x05},
        {120, 90, 0x2006, 0x20},
        {120, 100, 0x2006, 0x00},
        {245, 10, 0x2001, 0x1E}}},
  };
  const uint32_t pieces[] = {1, 2, 3, 5, 8, 13, 24, 37, 64, 150, 700, 4, 9};
  for (const Case &c : cases) {
    edge_setup(13, 40, false);
    hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
    for (const Write &w : c.writes) {
      while (!(ppu.scanline == w.line && ppu.dot == w.dot)) {
        ppu_dot();
        ppu_half_dot();
      }
      ppu_write(w.address, w.value);
    }
    MachineCopy start;
    start.take();
    const uint32_t total = 2 * 341 * 262 + 2 * 341 * 60;  // through the next frame's first lines
    std::vector<uint64_t> hashes[2];
    for (int road = 0; road < 2; road++) {
      start.put();
      hw_road_keep_off(HW_ROAD_PPU_SPANS, road == 0);
      bool half_first = false;
      uint32_t i = 0;
      for (uint32_t done = 0; done < total; i++) {
        const uint32_t n = pieces[i % (sizeof pieces / sizeof pieces[0])];
        run_piece(n, half_first, road == 0);
        half_first = half_first != (n & 1);
        done += n;
        uint64_t h = fold_bytes(0, &ppu, sizeof ppu);
        h = fold_bytes(h, hw_frame_index, sizeof hw_frame_index);
        hashes[road].push_back(fold_bytes(h, hw_frame_bg, sizeof hw_frame_bg));
      }
    }
    size_t i = 0;
    while (i < hashes[0].size() && hashes[0][i] == hashes[1][i]) i++;
    EXPECT_EQ(i, hashes[0].size()) << c.name << ": piece " << i << " differs";
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// The frame outputs of the two rows a short run may write (rows past 239 have none) and the frame
// flags, marked before each run.
void clear_two_rows(const uint16_t (&rows)[2]) {
  for (uint16_t r : rows) {
    if (r >= 240) continue;
    for (int x = 0; x < 256; x++) hw_frame_index[r * 256 + x] = 0xFFFF;
    std::memset(hw_frame_bg + r * 256, 0xEE, 256);
    std::memset(hw_frame_lines + r * 6, 0xEE, 6);
  }
  hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
}

// What a run leaves there: the PPU record, those rows' outputs, the frame flags and the board's state.
void take_two_rows(const uint16_t (&rows)[2], std::vector<uint8_t> &out) {
  out.assign(reinterpret_cast<const uint8_t *>(&ppu), reinterpret_cast<const uint8_t *>(&ppu) + sizeof ppu);
  for (uint16_t r : rows) {
    if (r >= 240) continue;
    const uint8_t *px = reinterpret_cast<const uint8_t *>(hw_frame_index + r * 256);
    out.insert(out.end(), px, px + 512);
    out.insert(out.end(), hw_frame_bg + r * 256, hw_frame_bg + r * 256 + 256);
    out.insert(out.end(), hw_frame_lines + r * 6, hw_frame_lines + r * 6 + 6);
  }
  out.push_back(hw_frame_done);
  out.push_back(hw_frame_end_hit);
  const uint64_t cart = hw_cart_state_hash(0);
  out.insert(out.end(), reinterpret_cast<const uint8_t *>(&cart), reinterpret_cast<const uint8_t *>(&cart) + 8);
}

// Short runs from every dot of a line: as a polling loop leaves the PPU, a run of 1 to 37 phases
// may start anywhere, with a half dot or a whole one. Runs cross into the next line from its end.
TEST(PpuCatchUpEdges, ShortRunsFromEveryDotMatchSingleSteps) {
  const EdgeBoard boards[] = {EDGE_NROM, EDGE_MMC1_INERT, EDGE_MMC1_WATCHED, EDGE_CNROM_PROTECT, EDGE_MMC3};
  const uint16_t lines[] = {0, 41, 42, 239, 240, 241, 260, 261};
  const uint32_t lengths[] = {1, 2, 3, 4, 5, 8, 13, 16, 17, 24, 37};
  for (EdgeBoard board : boards) {
    edge_setup(13, 40, false, board);
    hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
    for (uint16_t line : lines) {
      while (!(ppu.scanline == uint16_t(line ? line - 1 : 261) && ppu.dot == 340)) {
        ppu_dot();
        ppu_half_dot();
      }
      const uint16_t rows[2] = {line, uint16_t(line + 1)};
      auto clear_rows = [&]() { clear_two_rows(rows); };
      auto take = [&](std::vector<uint8_t> &out) { take_two_rows(rows, out); };
      std::vector<uint8_t> a, b;
      for (int start = 0; start <= 340; start++) {
        const PpuState at = ppu;
        const HwCart cart_at = hw_cart;
        for (int half_first = 0; half_first < 2; half_first++) {
          for (uint32_t n : lengths) {
            ppu = at;
            hw_cart = cart_at;
            ppu_state_reloaded();
            if (half_first) ppu_dot();  // the run begins with the half dot of this dot
            const PpuState from = ppu;
            clear_rows();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
            run_piece(n, half_first, true);
            take(a);
            ppu = from;
            hw_cart = cart_at;
            ppu_state_reloaded();
            if (half_first) hw_cart_ppu_addr_watched(ppu.vbus);
            clear_rows();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
            ppu_run_phases(n, half_first);
            take(b);
            hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
            ASSERT_TRUE(a == b) << "board " << board << " line " << line << " from dot " << start
                                << (half_first ? " (half)" : "") << ", " << n << " phases: ends at line "
                                << ppu.scanline << " dot " << ppu.dot;
          }
        }
        ppu = at;
        hw_cart = cart_at;
        ppu_state_reloaded();
        ppu_dot();
        ppu_half_dot();
      }
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// ---- Board flags the PPU relies on ---------------------------------------------------------------------

struct Mmc1Mapping {
  uint32_t prg_off[8], chr_off[8], wram_base;
  uint8_t wram_readable, wram_writable, mirroring;
  bool operator==(const Mmc1Mapping &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

Mmc1Mapping mmc1_mapping() {
  Mmc1Mapping m;
  std::memset(&m, 0, sizeof m);
  std::memcpy(m.prg_off, hw_cart.prg_off, sizeof m.prg_off);
  std::memcpy(m.chr_off, hw_cart.chr_off, sizeof m.chr_off);
  m.wram_base = hw_cart.wram_base;
  m.wram_readable = hw_cart.wram_readable;
  m.wram_writable = hw_cart.wram_writable;
  m.mirroring = hw_cart.mirroring;
  return m;
}

// The watch is inert exactly when an A12 flip would change no bank: in every CHR mode, for boards
// where the upper CHR bits select PRG (512 KB), work-RAM banks (16 and 32 KB) or the RAM enable.
TEST(PpuBoardFlags, Mmc1WatchInertExactlyWhenAFlipChangesNothing) {
  struct Config {
    uint8_t prg16k, chr8k, byte8;  // byte8: work RAM in 8 KB units, 0 = 32 KB
    uint8_t submapper;
  };
  const Config configs[] = {{2, 0, 0, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {32, 0, 1, 0}, {32, 0, 0, 0},
                            {2, 16, 2, 0}, {2, 16, 1, 0}, {8, 4, 1, 0}, {2, 0, 1, 3}, {2, 0, 1, 5}};
  const uint8_t ctrls[] = {0x0C, 0x08, 0x1C, 0x10, 0x18};
  const uint8_t chrs[] = {0x00, 0x01, 0x04, 0x08, 0x0C, 0x10, 0x13, 0x1C};
  const uint8_t prgs[] = {0x00, 0x10};
  uint32_t inert_seen = 0, watched_seen = 0;
  for (const Config &cf : configs) {
    std::vector<uint8_t> img(16 + cf.prg16k * 16384u + cf.chr8k * 8192u, 0);
    std::memcpy(img.data(), "NES\x1A", 4);
    img[4] = cf.prg16k;
    img[5] = cf.chr8k;
    img[6] = 0x10;
    img[7] = cf.submapper ? 0x08 : 0x00;  // NES 2.0 for the submapper
    img[8] = cf.submapper ? uint8_t(cf.submapper << 4) : cf.byte8;
    if (cf.submapper) {
      img[10] = cf.byte8 == 1 ? 7 : 9;  // 8 KB or 32 KB work RAM
      if (!cf.chr8k) img[11] = 7;        // 8 KB CHR RAM
    }
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size())) << int(cf.prg16k) << " " << int(cf.submapper);
    cyc_power_on(0);
    for (uint8_t ctrl : ctrls)
      for (uint8_t chr0 : chrs)
        for (uint8_t chr1 : chrs)
          for (uint8_t prg : prgs) {
            mmc1_serial_write(0x8000, ctrl);
            mmc1_serial_write(0xA000, chr0);
            mmc1_serial_write(0xC000, chr1);
            mmc1_serial_write(0xE000, prg);
            hw_cart_ppu_addr_watched(0x0000);
            const Mmc1Mapping low = mmc1_mapping();
            const uint8_t inert = hw_cart.ppu_watch_inert;
            hw_cart_ppu_addr_watched(0x1000);
            const Mmc1Mapping high = mmc1_mapping();
            EXPECT_EQ(inert != 0, low == high)
                << "prg " << int(cf.prg16k) << "x16K chr " << int(cf.chr8k) << "x8K ram byte " << int(cf.byte8)
                << " sub " << int(cf.submapper) << ": ctrl " << int(ctrl) << " chr " << int(chr0) << "/"
                << int(chr1) << " prg " << int(prg);
            EXPECT_EQ(hw_cart.ppu_watch_inert, inert);  // A12 alone never moves the flag
            hw_cart_ppu_addr_watched(0x0000);
            EXPECT_TRUE(mmc1_mapping() == low);
            (inert ? inert_seen : watched_seen)++;
          }
  }
  EXPECT_GT(inert_seen, 100u);
  EXPECT_GT(watched_seen, 100u);
}

// Plain CHR: every board but the ones whose CHR reads have side effects or answer from elsewhere.
TEST(PpuBoardFlags, PlainChrExactlyForSlotReadBoards) {
  const struct {
    uint32_t mapper;
    uint8_t chr8k, plain;
  } rows[] = {{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 2, 1}, {2, 0, 1}, {3, 2, 1}, {4, 4, 1}, {93, 0, 0}, {185, 1, 0}};
  for (const auto &r : rows) {
    std::vector<uint8_t> img(16 + 32768 + r.chr8k * 8192u, 0);
    std::memcpy(img.data(), "NES\x1A", 4);
    img[4] = 2;
    img[5] = r.chr8k;
    img[6] = uint8_t((r.mapper & 15) << 4);
    img[7] = uint8_t(r.mapper & 0xF0);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size())) << r.mapper;
    cyc_power_on(0);
    EXPECT_EQ(hw_cart.chr_plain, r.plain) << "mapper " << r.mapper;
  }
}

// The direct read gives what the board call gives: the same seeded scenes with the flag forced off.
TEST(PpuBoardFlags, PlainChrReadsMatchTheBoardCall) {
  const Scenario scenes[] = {{NROM_ROM, 0, 1, 901, 0, -1, 0, 0},
                             {NROM_RAM, 0, 2, 903, 0, -1, 0, 0},
                             {MMC3, 0, 0, 905, 0, -1, 0, 0},
                             {MMC1, 0, 3, 907, 0, -1, 0, 0}};
  for (const Scenario &s : scenes) {
    const std::vector<uint64_t> plain = run(s, false);
    force_chr_call = 1;
    const std::vector<uint64_t> called = run(s, false);
    force_chr_call = 0;
    ASSERT_EQ(plain.size(), called.size());
    for (size_t i = 0; i < plain.size(); i++) ASSERT_EQ(plain[i], called[i]) << "board " << s.board << " piece " << i;
  }
}

class PpuCatchUp : public ::testing::TestWithParam<Scenario> {};

TEST_P(PpuCatchUp, PiecesMatchSingleSteps) { check(GetParam()); }

std::vector<Scenario> scenarios() {
  std::vector<Scenario> out;
  const Board boards[] = {NROM_ROM, NROM_RAM, MMC3, TXSROM, MMC1, CNROM_PROTECT};
  uint32_t seed = 11;
  for (Board b : boards)
    for (uint8_t align = 0; align < 4; align++) out.push_back({b, 0, align, seed++, 0, -1, 0, 0});
  for (uint8_t phase = 0; phase < 5; phase++) out.push_back({NROM_ROM, 1, phase, seed++, 0, -1, 0, 0});
  out.push_back({MMC3, 1, 2, seed++, 0, -1, 0, 0});
  out.push_back({NROM_ROM, 0, 0, seed++, 1, -1, 0, 0});
  out.push_back({NROM_ROM, 0, 2, seed++, 0, 100, 0, 0});
  for (uint8_t align = 0; align < 4; align++) out.push_back({NROM_RAM, 0, align, seed++, 0, -1, 1, 0});
  out.push_back({MMC3, 0, 1, seed++, 0, -1, 1, 0});
  out.push_back({NROM_ROM, 1, 3, seed++, 0, -1, 1, 0});
  for (uint8_t align = 0; align < 4; align++) out.push_back({NROM_ROM, 0, align, seed++, 0, -1, 0, 1});
  out.push_back({NROM_RAM, 1, 1, seed++, 0, -1, 0, 1});
  for (uint8_t align = 0; align < 4; align++) out.push_back({SUNSOFT4, 0, align, seed++, 0, -1, 0, 0});
  out.push_back({SUNSOFT4, 0, 2, seed++, 0, -1, 0, 1});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Seeded, PpuCatchUp, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                           return case_name(::testing::PrintToString(info.param));
                         });

// ---- Pixel scenes of the batched visible line ---------------------------------------------------------
// Varied patterns, sprites crowded at the line ends and overlapping in the middle with mixed priority,
// the $2001 bits of the scene applied straight, fine X changed before every piece; the catch-up pieces
// end inside lines at every tile. The record after every piece and the frame outputs must agree.

struct PixelScene {
  const char *name;
  EdgeBoard board;
  uint8_t pal;
  uint8_t mask;      // $2001 as applied
  uint8_t s0x;       // sprite 0's X
  uint8_t sprite16;
};

void pixel_scene_setup(const PixelScene &sc) {
  edge_setup(sc.s0x, 30, sc.sprite16, sc.board);
  if (sc.pal) {
    cyc_set_region(1);
    cyc_power_on(0);
    cyc_set_region(0);
    hw_isolated = 0;
    ppu.render_count = 5;
    ppu.can_s0hit = 1;
  }
  std::mt19937 rng(sc.mask * 131u + sc.s0x + sc.pal * 7u + sc.board * 3u);
  // Pattern rows often transparent, so that opaque and transparent pixels of every layer meet.
  for (uint32_t i = 0; i < 8192; i++) hw_cart.chr_mem[i] = (rng() % 3) == 0 ? 0 : uint8_t(rng());
  for (int i = 0; i < 2048; i++) ppu.ciram[i] = uint8_t(rng());
  for (int i = 0; i < 32; i++) ppu.palette[i] = uint8_t(rng() & 0x3F);
  // Bands of eight sprites 24 lines apart: at X 0..7, at X 248..255, and overlapping in pairs in the
  // middle (a lower unit behind the background over a higher one in front).
  for (int i = 0; i < 64; i++) {
    const int band = i / 8, k = i % 8;
    uint8_t *o = ppu.oam + i * 4;
    o[0] = uint8_t(20 + band * 24 + k % 3);
    o[1] = uint8_t(rng());
    o[2] = uint8_t((rng() & 0xC3) | ((band % 3 == 2) ? (k & 1 ? 0 : 0x20) : (rng() & 0x20)));
    o[3] = band % 3 == 0 ? uint8_t(k) : band % 3 == 1 ? uint8_t(248 + k) : uint8_t(96 + k * 3);
  }
  ppu.oam[0] = 30;
  ppu.oam[1] = 1;
  ppu.oam[2] = 0;
  ppu.oam[3] = sc.s0x;
  ppu.sprite16 = sc.sprite16;
  ppu.greyscale = sc.mask & 1;
  ppu.show_bg8 = sc.mask >> 1 & 1;
  ppu.show_spr8 = sc.mask >> 2 & 1;
  ppu.eval_bg = ppu.instant_bg = ppu.show_bg = sc.mask >> 3 & 1;
  ppu.eval_spr = ppu.instant_spr = ppu.show_spr = sc.mask >> 4 & 1;
  ppu.emphasis = sc.mask >> 5;
}

// Piece lengths in phases: some inside a tile, some a few tiles, some whole lines and more.
constexpr uint32_t PIXEL_PIECES[] = {16, 7, 48, 682, 23, 130, 64, 1500, 37, 96, 2, 300, 17, 1364};

uint8_t pixel_palette_walk;  // one palette byte changed before every piece, each in turn

// The hash after every piece; with stop >= 0 it stops after that piece and fills *snap.
std::vector<uint64_t> pixel_scene_run(const PixelScene &sc, bool single, int64_t stop = -1, Snapshot *snap = nullptr) {
  pixel_scene_setup(sc);
  hw_road_keep_off(HW_ROAD_PPU_SPANS, single);
  std::vector<uint64_t> hashes;
  bool half_first = false;
  const uint32_t total = 2 * 341 * (sc.pal ? 312 : 262) * 2 + 1000;
  uint32_t i = 0;
  for (uint32_t done = 0; done < total; i++) {
    ppu.fine_x = uint8_t(i * 5 % 8);
    if (pixel_palette_walk) ppu.palette[i % 32] = uint8_t((ppu.palette[i % 32] + 1 + i / 32) & 0x3F);
    const uint32_t n = PIXEL_PIECES[i % (sizeof PIXEL_PIECES / sizeof PIXEL_PIECES[0])];
    run_piece(n, half_first, single);
    half_first = half_first != (n & 1);
    done += n;
    uint64_t h = fold_bytes(0, &ppu, sizeof ppu);
    if (i % 16 == 0) {
      h = fold_bytes(h, hw_frame_index, sizeof hw_frame_index);
      h = fold_bytes(h, hw_frame_bg, sizeof hw_frame_bg);
      h = fold_bytes(h, hw_frame_lines, sizeof hw_frame_lines);
    }
    hashes.push_back(h);
    if (stop >= 0 && int64_t(hashes.size()) > stop) break;
  }
  if (snap) take_snapshot(snap);
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
  return hashes;
}

TEST(PpuCatchUpPixels, SceneMatchesSingleSteps) {
  const PixelScene scenes[] = {
      {"all on", EDGE_NROM, 0, 0x1E, 3, 0},
      {"all on, 8x16", EDGE_NROM, 0, 0x1E, 6, 1},
      {"left eight off for both", EDGE_NROM, 0, 0x18, 2, 0},
      {"left eight: background only", EDGE_NROM, 0, 0x1A, 0, 0},
      {"left eight: background only, sprite 0 across", EDGE_NROM, 0, 0x1A, 4, 0},
      {"left eight: sprites only", EDGE_NROM, 0, 0x1C, 0, 0},
      {"background only", EDGE_NROM, 0, 0x0A, 4, 0},
      {"sprites only", EDGE_NROM, 0, 0x14, 7, 0},
      {"sprite 0 at 254", EDGE_NROM, 0, 0x1E, 254, 0},
      {"sprite 0 at 255", EDGE_NROM, 0, 0x1E, 255, 0},
      {"sprite 0 at 250", EDGE_NROM, 0, 0x1E, 250, 0},
      {"greyscale", EDGE_NROM, 0, 0x1F, 100, 0},
      {"emphasis NTSC", EDGE_NROM, 0, 0xBE, 60, 0},
      {"emphasis and greyscale PAL", EDGE_NROM, 1, 0x7F, 60, 0},
      {"emphasis PAL", EDGE_NROM, 1, 0xDE, 1, 0},
      {"CHR RAM board", EDGE_MMC1_INERT, 0, 0x1E, 3, 0},
      {"board CHR reads", EDGE_CNROM_PROTECT, 0, 0x1E, 3, 0},
  };
  for (const PixelScene &sc : scenes) {
    const std::vector<uint64_t> a = pixel_scene_run(sc, true), b = pixel_scene_run(sc, false);
    ASSERT_EQ(a.size(), b.size()) << sc.name;
    size_t i = 0;
    while (i < a.size() && a[i] == b[i]) i++;
    if (i == a.size()) continue;
    Snapshot sa, sb;
    pixel_scene_run(sc, true, int64_t(i), &sa);
    pixel_scene_run(sc, false, int64_t(i), &sb);
    ADD_FAILURE() << sc.name << ": piece " << i << " differs " << difference(sa, sb);
  }
}

// The batched runs keep the palette's colour terms between runs: a change to any palette byte between
// two runs must show in the next.
TEST(PpuCatchUpPixels, PaletteChangesBetweenRunsShow) {
  const PixelScene scenes[] = {
      {"all on", EDGE_NROM, 0, 0x1E, 3, 0},
      {"sprites only", EDGE_NROM, 0, 0x14, 7, 0},
  };
  pixel_palette_walk = 1;
  for (const PixelScene &sc : scenes) {
    const std::vector<uint64_t> a = pixel_scene_run(sc, true), b = pixel_scene_run(sc, false);
    ASSERT_EQ(a.size(), b.size()) << sc.name;
    size_t i = 0;
    while (i < a.size() && a[i] == b[i]) i++;
    if (i == a.size()) continue;
    Snapshot sa, sb;
    pixel_scene_run(sc, true, int64_t(i), &sa);
    pixel_scene_run(sc, false, int64_t(i), &sb);
    ADD_FAILURE() << sc.name << ": piece " << i << " differs " << difference(sa, sb);
  }
  pixel_palette_walk = 0;
}

// Catch-ups of a few dots that start at every dot of a visible line with sprite 0 on it, for each
// fine X, left-eight mask and board (an A12 edge watcher among them), some with a latch decay deadline
// a few dots ahead: the runs begin and end inside tiles, and must leave the record and the line's
// pixels as the single steps do.
TEST(PpuCatchUpPixels, RunsInsideTilesMatchSingleSteps) {
  struct Case {
    EdgeBoard board;
    uint8_t mask, fine_x;
    uint32_t decay;  // dots to a latch decay deadline, 0 none
  };
  const Case cases[] = {{EDGE_NROM, 0x1E, 0, 0}, {EDGE_NROM, 0x18, 3, 0}, {EDGE_NROM, 0x1A, 7, 0},
                        {EDGE_NROM, 0x1C, 5, 0}, {EDGE_NROM, 0x1E, 6, 6}, {EDGE_MMC3, 0x1E, 2, 0},
                        {EDGE_MMC3, 0x1A, 1, 13}, {EDGE_CNROM_PROTECT, 0x1E, 4, 0}};
  const uint32_t lengths[] = {5, 7, 10, 17, 29, 42};  // phases
  std::vector<uint8_t> a, b;
  for (const Case &c : cases) {
    const PixelScene sc{"runs inside tiles", c.board, 0, c.mask, 9, 0};
    pixel_scene_setup(sc);
    ppu.fine_x = c.fine_x;
    hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
    while (!(ppu.scanline == 31 && ppu.dot == 0)) {
      ppu_dot();
      ppu_half_dot();
    }
    auto take = [](std::vector<uint8_t> &out) {
      out.assign(reinterpret_cast<const uint8_t *>(&ppu), reinterpret_cast<const uint8_t *>(&ppu) + sizeof ppu);
      const uint8_t *px = reinterpret_cast<const uint8_t *>(hw_frame_index + 31 * 256);
      out.insert(out.end(), px, px + 512);
      out.insert(out.end(), hw_frame_bg + 31 * 256, hw_frame_bg + 32 * 256);
      const uint64_t cart = hw_cart_state_hash(0);
      out.insert(out.end(), reinterpret_cast<const uint8_t *>(&cart), reinterpret_cast<const uint8_t *>(&cart) + 8);
    };
    for (int start = 0; start < 256; start++) {
      const PpuState at = ppu;
      const HwCart cart_at = hw_cart;
      for (int half_first = 0; half_first < 2; half_first++) {
        for (uint32_t n : lengths) {
          ppu = at;
          hw_cart = cart_at;
          if (c.decay) {
            ppu.io_bus = 0xA5;
            ppu.io_decay_deadline[0] = ppu.io_decay_deadline[2] = ppu.io_decay_clock + c.decay;
            ppu.io_decay_next = ppu.io_decay_clock + c.decay;
          }
          ppu_state_reloaded();
          if (half_first) ppu_dot();
          const PpuState from = ppu;
          for (int x = 0; x < 256; x++) hw_frame_index[31 * 256 + x] = 0xFFFF;
          std::memset(hw_frame_bg + 31 * 256, 0xEE, 256);
          hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
          run_piece(n, half_first, true);
          take(a);
          ppu = from;
          hw_cart = cart_at;
          ppu_state_reloaded();
          if (half_first) hw_cart_ppu_addr_watched(ppu.vbus);
          for (int x = 0; x < 256; x++) hw_frame_index[31 * 256 + x] = 0xFFFF;
          std::memset(hw_frame_bg + 31 * 256, 0xEE, 256);
          hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
          ppu_run_phases(n, half_first);
          take(b);
          hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
          ASSERT_TRUE(a == b) << "board " << c.board << " mask " << int(c.mask) << " fine x " << int(c.fine_x)
                              << " decay " << c.decay << " from dot " << start << (half_first ? " (half)" : "")
                              << ", " << n << " phases: ends at dot " << ppu.dot;
        }
      }
      ppu = at;
      hw_cart = cart_at;
      ppu_state_reloaded();
      ppu_dot();
      ppu_half_dot();
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// Sprite 0 with opaque pixels in two words of a run (its first one last in a word): the hit is the
// first of them, which a catch-up that ends just after the second must show in the hit pipeline.
TEST(PpuCatchUpPixels, SpriteZeroHitIsTheFirstPixelOfTheRun) {
  const uint8_t xs[] = {7, 15, 71, 239};
  const uint8_t rows[] = {0x81, 0x83, 0xC1};  // the leftmost pixel and one of the last two
  for (uint8_t x : xs) {
    for (uint8_t row : rows) {
      edge_setup(x, 40, false);
      for (int i = 0; i < 8; i++) hw_cart.chr_mem[0x30 + i] = row, hw_cart.chr_mem[0x38 + i] = 0;
      std::memset(ppu.oam + 4, 0xF8, sizeof ppu.oam - 4);  // sprite 0 alone
      ppu.oam[1] = 3;
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      while (!(ppu.scanline == 40 && ppu.dot == 340)) {
        ppu_dot();
        ppu_half_dot();
      }
      MachineCopy start, a, b;
      start.take();
      for (uint32_t dot = 1; dot <= uint32_t(x) + 17; dot++) {
        const uint32_t n = 2 * (dot + 1);  // from dot 340 of line 40 to dot `dot` of line 41 and its half
        run_both_ways(start, n, false, &a, &b);
        ASSERT_TRUE(std::memcmp(&a.record, &b.record, sizeof a.record) == 0 && a.index == b.index && a.bg == b.bg)
            << "sprite 0 at x " << int(x) << " row " << int(row) << ", stop at dot " << dot << ": "
            << difference(Snapshot{a.record, a.index, a.bg, a.lines}, Snapshot{b.record, b.index, b.bg, b.lines});
      }
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

}  // namespace

// ---- One evaluation line and its line end, stopped at every dot ------------------------------------------
// A table of OAM layouts on one line (entries in range at the ends, seven to all sixty-four, the
// overflow search, Y at the line ends, 8x16, the address off a multiple of four at dot 65), with OAM
// read on and off, on a board read straight from CHR and on one read through the board call. The
// catch-ups start at the dots where the batched roads split, with or without a half dot first, and stop
// at every dot up to the next line's dot 2.
namespace line_stops {

struct Case {
  const char *name;
  uint16_t line;
  uint8_t tall, oam_addr;  // oam_addr: the address evaluation starts from at dot 65
  uint8_t instant;         // evaluation reads OAM
  int16_t buffer;          // >= 0: put into the OAM buffer at starts inside evaluation
  EdgeBoard board;
  void (*fill)(uint8_t *oam, uint8_t line);
  uint8_t decay = 0;  // the port latch loses a bit at the end of dots 72, 128, 256, 264, 320, 328, 336, 340
};

void in_range(uint8_t *o, int entry, uint8_t y) {
  o[entry * 4] = y;
  o[entry * 4 + 1] = uint8_t(1 + (entry & 1));
  o[entry * 4 + 2] = uint8_t(entry & 0xE3);
  o[entry * 4 + 3] = uint8_t(entry * 13);
}

const Case CASES[] = {
    {"none in range", 30, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *, uint8_t) {}},
    {"one at the first entry", 30, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { in_range(o, 0, uint8_t(l - 3)); }},
    {"the first entry ends on the line before", 30, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { in_range(o, 0, uint8_t(l - 8)); }},
    {"one at the last entry", 30, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { in_range(o, 63, l); }},
    {"seven spread", 30, 0, 0, 1, -1, EDGE_NROM,
     [](uint8_t *o, uint8_t l) {
       for (int e : {5, 15, 16, 31, 32, 47, 62}) in_range(o, e, uint8_t(l - (e & 7)));
     }},
    {"eight", 30, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { for (int e = 20; e < 28; e++) in_range(o, e, uint8_t(l - 7)); }},
    {"nine", 30, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { for (int e = 0; e < 9; e++) in_range(o, e * 7, l); }},
    {"all sixty-four", 30, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { for (int e = 0; e < 64; e++) in_range(o, e, uint8_t(l - (e & 7))); }},
    {"overflow-bug diagonal", 30, 0, 0, 1, -1, EDGE_NROM,
     [](uint8_t *o, uint8_t l) {
       for (int e = 0; e < 8; e++) in_range(o, e, l);
       for (int e = 8; e < 64; e++) o[e * 4] = 200, o[e * 4 + 1] = uint8_t(l - (e & 3)), o[e * 4 + 2] = l, o[e * 4 + 3] = uint8_t(l - 2);
     }},
    {"y 255 and 0 on line 0", 0, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t) { o[0] = 255, in_range(o, 1, 0), o[8] = 255; }},
    {"y 239 and 238 on line 239", 239, 0, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t) { in_range(o, 2, 239), in_range(o, 40, 238), o[4] = 240; }},
    {"8x16 crowded", 100, 1, 0, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { for (int e = 3; e < 15; e++) in_range(o, e, uint8_t(l - e)); }},
    {"8x16 through the board", 100, 1, 0, 1, -1, EDGE_CNROM_PROTECT,
     [](uint8_t *o, uint8_t l) { for (int e = 0; e < 64; e += 6) in_range(o, e, uint8_t(l - (e & 15))); }},
    {"address 1 at dot 65", 30, 0, 1, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { for (int i = 0; i < 64; i++) o[i * 4 + (i & 3)] = uint8_t(l - (i & 7)); }},
    {"address 2 at dot 65", 30, 0, 2, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { o[2] = l, o[6] = l, o[41] = l; }},
    {"address 3 at dot 65", 30, 0, 3, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { o[3] = 200, o[7] = l, o[100] = l; }},
    {"address F9 at dot 65", 30, 0, 0xF9, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { o[0xF9] = l, o[0] = l; }},
    {"address FC at dot 65", 30, 0, 0xFC, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { o[0xFC] = l; }},
    {"address FD at dot 65", 30, 0, 0xFD, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { o[0xFD] = l, o[4] = l; }},
    {"address FF at dot 65", 30, 0, 0xFF, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t) { o[0xFF] = 200; }},
    {"address FF in range at dot 65", 30, 0, 0xFF, 1, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { o[0xFF] = l; }},
    {"oam not read", 30, 0, 0, 0, -1, EDGE_NROM, [](uint8_t *o, uint8_t l) { for (int e = 0; e < 64; e += 3) in_range(o, e, l); }},
    {"oam not read, buffer in range", 30, 0, 0, 0, 28, EDGE_NROM, [](uint8_t *, uint8_t) {}},
    {"oam not read, buffer in range, address 2", 30, 0, 2, 0, 30, EDGE_CNROM_PROTECT, [](uint8_t *, uint8_t) {}},
    {"oam not read, buffer out of range", 30, 0, 5, 0, 31, EDGE_NROM, [](uint8_t *, uint8_t) {}},
    {"latch decaying at the run ends", 30, 0, 0, 1, -1, EDGE_NROM,
     [](uint8_t *o, uint8_t l) { in_range(o, 9, l), in_range(o, 10, uint8_t(l - 1)); }, 1},
    {"latch decaying at the run ends, through the board", 30, 0, 0, 1, -1, EDGE_CNROM_PROTECT,
     [](uint8_t *o, uint8_t l) { in_range(o, 60, l); }, 1},
};

// The record, the board's state hash and the two rows a run over the line and into the next one may
// write. These boards keep nothing that PPU reads change, so the board is compared, not restored.
struct Taken {
  PpuState record;
  uint64_t cart;
  uint16_t index[2 * 256];
  uint8_t bg[2 * 256], lines[2 * 6];
};

void take(Taken &t, uint16_t line) {
  t.record = ppu;
  t.cart = hw_cart_state_hash(0);
  std::memcpy(t.index, hw_frame_index + line * 256, sizeof t.index);
  std::memcpy(t.bg, hw_frame_bg + line * 256, sizeof t.bg);
  std::memcpy(t.lines, hw_frame_lines + line * 6, sizeof t.lines);
}

void put(const Taken &t, uint16_t line) {
  ppu = t.record;
  std::memcpy(hw_frame_index + line * 256, t.index, sizeof t.index);
  std::memcpy(hw_frame_bg + line * 256, t.bg, sizeof t.bg);
  std::memcpy(hw_frame_lines + line * 6, t.lines, sizeof t.lines);
  hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
  ppu_state_reloaded();
}

bool same(const Taken &a, const Taken &b) {
  return std::memcmp(&a.record, &b.record, sizeof a.record) == 0 &&
         a.cart == b.cart && std::memcmp(a.index, b.index, sizeof a.index) == 0 &&
         std::memcmp(a.bg, b.bg, sizeof a.bg) == 0 && std::memcmp(a.lines, b.lines, sizeof a.lines) == 0;
}

}  // namespace line_stops

TEST(PpuCatchUpEdges, EvaluationLineStopsMatchSingleSteps) {
  using namespace line_stops;
  const uint16_t starts[] = {0, 1, 63, 64, 65, 66, 67, 70, 129, 200, 255, 256, 257, 258, 260, 264, 265, 300, 320, 321, 322, 329, 336, 337, 339};
  for (const Case &c : CASES) {
    edge_setup(0, 0xF8, c.tall, c.board);
    std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
    c.fill(ppu.oam, uint8_t(c.line));
    ppu.instant_bg = ppu.instant_spr = c.instant;
    hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
    const uint16_t before = c.line ? uint16_t(c.line - 1) : 261;
    while (!(ppu.scanline == before && ppu.dot == 340)) {
      ppu_dot();
      ppu_half_dot();
    }
    ppu.oam_addr = c.oam_addr;  // nothing moves it again before dot 65
    const uint16_t rows = c.line < 239 ? c.line : 238;
    Taken line_start, from, ref, fast;
    take(line_start, rows);
    for (uint16_t s : starts) {
      for (int half_first = 0; half_first < 2; half_first++) {
        put(line_start, rows);
        hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
        while (ppu.scanline == before || ppu.dot < s) {
          ppu_dot();
          ppu_half_dot();
        }
        if (half_first) ppu_dot();
        if (c.buffer >= 0 && s >= 65 && s <= 256) ppu.oam_buffer = ppu.oam_buffer_in = uint8_t(c.buffer);
        if (c.decay) {
          const uint16_t ends[8] = {72, 128, 256, 264, 320, 328, 336, 340};
          ppu.io_bus = 0xFF;
          ppu.io_decay_next = ~0ull;
          for (int b = 0; b < 8; b++) {
            ppu.io_decay_deadline[b] = ppu.io_decay_clock + (ends[b] > s ? ends[b] - s : 1000u);
            if (ppu.io_decay_deadline[b] < ppu.io_decay_next) ppu.io_decay_next = ppu.io_decay_deadline[b];
          }
        }
        take(from, rows);
        bool half = half_first;
        for (uint32_t n = 1;; n++) {
          put(n == 1 ? from : ref, rows);
          hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
          run_piece(1, half, true);
          half = !half;
          take(ref, rows);
          const bool done = ppu.scanline != c.line && ppu.dot >= 2;
          put(from, rows);
          hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
          ppu_run_phases(n, half_first);
          take(fast, rows);
          ASSERT_TRUE(same(ref, fast)) << c.name << ": from dot " << s << (half_first ? " (half)" : "") << ", " << n
                                       << " phases, stopped at line " << ppu.scanline << " dot " << ppu.dot << ": "
                                       << difference(Snapshot{ref.record, {}, {}, {}},
                                                     Snapshot{fast.record, {}, {}, {}});
          if (done) break;
        }
      }
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

namespace {
// ---- Runs across line and frame ends -------------------------------------------------------------------
// Catch-ups that start at every dot around a line end (dots 330..340 and 0..8 of the next line) and run
// into the following lines, for each kind of line change: visible, post-render into VBlank, the VBlank
// start, the odd-frame toggle, the pre-render line with and without the odd-frame skip, and on PAL the
// lines around the OAM refresh and the 312-line frame end; rendering on and off.

// edge_setup on the given region, its sprites at the bottom: line 239 fetches them, and their units
// still hold pattern bits on the pre-render line. The scene's record survives the region's power-on.
void line_end_setup(bool pal, bool rendering) {
  edge_setup(13, 234, false);
  if (pal) {
    const PpuState scene = ppu;
    cyc_set_region(1);
    cyc_power_on(0);
    cyc_set_region(0);
    hw_isolated = 0;
    ppu = scene;
    ppu_state_reloaded();
  }
  if (!rendering) {
    ppu.show_bg = ppu.show_spr = ppu.eval_bg = ppu.eval_spr = ppu.instant_bg = ppu.instant_spr = 0;
    ppu.render_count = 0;
    ppu_state_reloaded();
  }
}

TEST(PpuCatchUpLineEnds, RunsFromAroundEveryLineEndMatchSingleSteps) {
  struct Case {
    uint8_t pal;
    uint16_t line;  // the line whose end the runs start around
    uint8_t odd_frame;
  };
  const Case cases[] = {{0, 41, 0},  {0, 239, 0}, {0, 240, 0}, {0, 241, 0}, {0, 260, 0}, {0, 260, 1},
                        {0, 261, 0}, {0, 261, 1}, {1, 239, 0}, {1, 240, 0}, {1, 263, 0}, {1, 264, 0},
                        {1, 310, 1}, {1, 311, 0}, {1, 311, 1}};
  const uint32_t lengths[] = {1, 3, 8, 40, 700, 2100};
  MachineCopy start, a;
  for (const Case &c : cases) {
    for (int rendering = 0; rendering < 2; rendering++) {
      line_end_setup(c.pal, rendering);
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      while (!(ppu.scanline == c.line && ppu.dot == 328)) {
        ppu_dot();
        ppu_half_dot();
      }
      ppu.odd_frame = c.odd_frame;
      // As rendering switched off after the sprite fetches and a sprite 0 hit leave them: the line
      // start must clear the flags and re-arm the hit, dot 339 must clear the X counters.
      for (int k = 0; k < 8; k++) ppu.spr_x[k] = uint8_t(5 + k * 3);
      for (int k = 0; k < 4; k++) ppu.color[k] = uint8_t(0x21 + k);
      ppu.s0hit = ppu.s0hit_late = ppu.overflow = ppu.overflow_late = 1;
      ppu.can_s0hit = 0;
      ppu.bg_table ^= 1;  // the pattern address of dot 0 differs from the one last on the bus
      for (int step = 0; step < 21; step++) {
        start.take();
        const uint16_t at_line = ppu.scanline, at_dot = ppu.dot;
        for (int half_first = 0; half_first < 2; half_first++) {
          for (uint32_t n : lengths) {
            start.put();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
            if (half_first) ppu_dot();
            MachineCopy from;
            from.take();
            from.put();  // the flags as the catch-up will find them
            run_piece(n, half_first, true);
            a.take();
            const uint8_t flags_a[2] = {hw_frame_done, hw_frame_end_hit};
            from.put();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
            ppu_run_phases(n, half_first);
            const uint8_t flags_b[2] = {hw_frame_done, hw_frame_end_hit};
            const bool same = std::memcmp(&a.record, &ppu, sizeof ppu) == 0 &&
                              std::memcmp(a.index.data(), hw_frame_index, sizeof hw_frame_index) == 0 &&
                              std::memcmp(a.bg.data(), hw_frame_bg, sizeof hw_frame_bg) == 0 &&
                              std::memcmp(a.lines.data(), hw_frame_lines, sizeof hw_frame_lines) == 0 &&
                              std::memcmp(flags_a, flags_b, 2) == 0;
            if (!same) {
              MachineCopy b;
              b.take();
              FAIL() << (c.pal ? "PAL" : "NTSC") << (rendering ? " rendering" : " blank") << " odd "
                     << int(c.odd_frame) << " from line " << at_line << " dot " << at_dot
                     << (half_first ? " (half)" : "") << ", " << n << " phases: "
                     << difference(Snapshot{a.record, a.index, a.bg, a.lines},
                                   Snapshot{b.record, b.index, b.bg, b.lines});
            }
          }
        }
        start.put();
        hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
        ppu_dot();
        ppu_half_dot();
      }
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// PAL's OAM refresh lines (265-310) take a road of their own, rendering or not: the evaluation walks
// OAM there against the whole line number, so 8x16 sprites at Y 250-255 are in range on lines
// 265-270 (ten of them: secondary OAM fills and the overflow flag rises). Catch-ups from dots across
// lines 264-269 and around the refresh lines' end must match the single steps.
TEST(PpuCatchUpLineEnds, PalRefreshLinesMatchSingleSteps) {
  const uint32_t lengths[] = {1, 3, 8, 40, 700};
  MachineCopy start, single, caught_up;
  for (int tall = 0; tall < 2; tall++) {
    for (int rendering = 0; rendering < 2; rendering++) {
      line_end_setup(true, rendering);
      ppu.sprite16 = uint8_t(tall);
      for (int i = 0; i < 10; i++) ppu.oam[i * 4] = uint8_t(250 + i % 6);
      ppu.overflow = ppu.overflow_late = 0;
      ppu_state_reloaded();
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      while (!(ppu.scanline == 264 && ppu.dot == 300)) {
        ppu_dot();
        ppu_half_dot();
      }
      for (int step = 0; step < 80; step++) {
        // Steps of 29 dots from line 264 dot 300 to line 269 dot 335, then from line 310 dot 100.
        const uint32_t skip = step == 60 ? 310u * 341 + 100 - (264u * 341 + 300 + 60 * 29) : 29;
        start.take();
        for (int half_first = 0; half_first < 2; half_first++) {
          for (uint32_t n : lengths) {
            start.put();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
            if (half_first) ppu_dot();
            MachineCopy from;
            from.take();
            run_both_ways(from, n, half_first, &single, &caught_up);
            if (std::memcmp(&single.record, &caught_up.record, sizeof(PpuState)) != 0)
              FAIL() << (tall ? "8x16" : "8x8") << (rendering ? " rendering" : " blank") << " from line "
                     << start.record.scanline << " dot " << start.record.dot << (half_first ? " (half)" : "")
                     << ", " << n << " phases: "
                     << difference(Snapshot{single.record, single.index, single.bg, single.lines},
                                   Snapshot{caught_up.record, caught_up.index, caught_up.bg, caught_up.lines});
          }
        }
        start.put();
        hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
        for (uint32_t k = 0; k < skip; k++) {
          ppu_dot();
          ppu_half_dot();
        }
      }
      EXPECT_EQ(ppu.scanline, 311);  // the steps reached past the refresh lines
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// Short catch-ups from every dot of the first refresh line (its tall sprites in range), a middle one
// and the last, rendering or not, with and without an A12 edge watcher: the runs start and end on
// either parity inside the evaluation, across the secondary OAM resets and into the next line.
TEST(PpuCatchUpLineEnds, PalRefreshRunsFromEveryDotMatchSingleSteps) {
  const EdgeBoard boards[] = {EDGE_NROM, EDGE_MMC3};
  const uint16_t lines[] = {265, 290, 310};
  const uint32_t lengths[] = {1, 2, 5, 16, 37, 130};
  for (EdgeBoard board : boards) {
    for (int rendering = 0; rendering < 2; rendering++) {
      edge_setup(13, 234, true, board);
      const PpuState scene = ppu;
      cyc_set_region(1);
      cyc_power_on(0);
      cyc_set_region(0);
      hw_isolated = 0;
      ppu = scene;
      for (int i = 0; i < 10; i++) ppu.oam[i * 4] = uint8_t(250 + i % 6);
      ppu.overflow = ppu.overflow_late = 0;
      if (!rendering) {
        ppu.show_bg = ppu.show_spr = ppu.eval_bg = ppu.eval_spr = ppu.instant_bg = ppu.instant_spr = 0;
        ppu.render_count = 0;
      }
      ppu_state_reloaded();
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      for (uint16_t line : lines) {
        while (!(ppu.scanline == uint16_t(line - 1) && ppu.dot == 340)) {
          ppu_dot();
          ppu_half_dot();
        }
        std::vector<uint8_t> a, b;
        auto take = [](std::vector<uint8_t> &out) {
          out.assign(reinterpret_cast<const uint8_t *>(&ppu), reinterpret_cast<const uint8_t *>(&ppu) + sizeof ppu);
          const uint64_t cart = hw_cart_state_hash(0);
          out.insert(out.end(), reinterpret_cast<const uint8_t *>(&cart), reinterpret_cast<const uint8_t *>(&cart) + 8);
        };
        for (int start = 0; start <= 340; start++) {
          const PpuState at = ppu;
          const HwCart cart_at = hw_cart;
          for (int half_first = 0; half_first < 2; half_first++) {
            for (uint32_t n : lengths) {
              ppu = at;
              hw_cart = cart_at;
              ppu_state_reloaded();
              if (half_first) ppu_dot();
              const PpuState from = ppu;
              hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
              run_piece(n, half_first, true);
              take(a);
              ppu = from;
              hw_cart = cart_at;
              ppu_state_reloaded();
              if (half_first) hw_cart_ppu_addr_watched(ppu.vbus);
              hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
              ppu_run_phases(n, half_first);
              take(b);
              hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
              ASSERT_TRUE(a == b) << "board " << board << (rendering ? " rendering" : " blank") << " line " << line
                                  << " from dot " << start << (half_first ? " (half)" : "") << ", " << n
                                  << " phases: ends at line " << ppu.scanline << " dot " << ppu.dot;
            }
          }
          ppu = at;
          hw_cart = cart_at;
          ppu_state_reloaded();
          ppu_dot();
          ppu_half_dot();
        }
      }
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// Mostly blank frames with $2007, $2003, $2001 and $2006 traffic between long catch-ups: the idle
// runs cross many lines and frames, and each access leaves pipelines the runs must wait out.
std::vector<uint64_t> run_idle_traffic(uint8_t pal, uint32_t seed, bool single) {
  line_end_setup(pal, false);
  hw_road_keep_off(HW_ROAD_PPU_SPANS, single);
  hw_observe_line = seed % 2 ? -1 : int32_t(seed % 3 ? 100 : 0);
  if (seed & 1) {
    ppu.io_bus = 0x5A;
    ppu.io_decay_next = ~0ull;
    for (int b = 0; b < 8; b++) {
      ppu.io_decay_deadline[b] = 1000 + b * 37000ull;
      if (ppu.io_decay_deadline[b] < ppu.io_decay_next) ppu.io_decay_next = ppu.io_decay_deadline[b];
    }
  }
  std::mt19937 rng(seed);
  Clock c;
  c.per_cycle = pal ? 16 : 12;
  c.period = pal ? 5 : 4;
  std::vector<uint64_t> hashes;
  const uint64_t end = uint64_t(pal ? 341 * 312 * 5 : 341 * 262 * 4) * 4;
  while (c.tick < end) {
    const uint64_t cycles = rng() % 3 ? 1 + rng() % 40000 : 1 + rng() % 20;
    const uint64_t target = (c.tick / c.per_cycle + cycles) * c.per_cycle;
    while (c.tick < target) {
      const uint64_t k = rng() % 2 ? target - c.tick : 1 + rng() % (target - c.tick);
      uint32_t n;
      bool half_first;
      c.phases(k, &n, &half_first);
      run_piece(n, half_first, single);
      c.tick += k;
      hashes.push_back(observed_hash());
      hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
    }
    c.sync_bus();
    hw.data_bus = uint8_t(rng());
    switch (rng() % 8) {
      case 0: ppu_write(0x2007, uint8_t(rng())); break;
      case 1: (void)ppu_read(0x2007); break;
      case 2: ppu_write(0x2003, uint8_t(rng())); break;
      case 3: ppu_write(0x2006, uint8_t(rng() % 4 ? rng() & 0x3F : 0x3F)); break;
      case 4: ppu_write(0x2006, uint8_t(rng())); break;
      case 5: ppu_write(0x2001, uint8_t(rng() % 6 ? (rng() & 0xE7) : 0x1E)); break;  // now and then a frame drawn
      case 6: ppu_write(0x2001, uint8_t(rng() & 0xE7)); break;
      default: (void)ppu_read(0x2002); break;
    }
    c.tick = (c.tick / c.per_cycle) * c.per_cycle + hw.tick;
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
  hw_observe_line = -1;
  return hashes;
}

TEST(PpuCatchUpLineEnds, IdleRunsWithPortTrafficMatchSingleSteps) {
  const struct {
    uint8_t pal;
    uint32_t seed;
  } rows[] = {{0, 71}, {0, 72}, {1, 73}, {1, 74}};
  for (const auto &r : rows) {
    const std::vector<uint64_t> single = run_idle_traffic(r.pal, r.seed, true);
    const std::vector<uint64_t> caught_up = run_idle_traffic(r.pal, r.seed, false);
    ASSERT_EQ(single.size(), caught_up.size());
    for (size_t i = 0; i < single.size(); i++)
      ASSERT_EQ(single[i], caught_up[i]) << (r.pal ? "PAL" : "NTSC") << " seed " << r.seed << ": piece " << i
                                         << " of " << single.size();
  }
}

}  // namespace

namespace {
// A $2007 read or write that begins at every dot of blank lines (the post-render line, VBlank's first
// and last, the pre-render line, a visible line with rendering off), into name-table RAM, the palette
// (and across its edges) and CHR: the catch-ups that follow run the request pipelines on the blank
// road and must leave what the single steps leave, stopping at any phase of the request and going
// on past it.
TEST(PpuCatchUpLineEnds, RequestsOnBlankLinesMatchSingleSteps) {
  struct Request {
    uint8_t write, inc32;
    uint16_t v;
  };
  // The last two move v into the palette and out of it.
  const Request requests[] = {{1, 0, 0x2123}, {0, 1, 0x23FF}, {1, 0, 0x3F05}, {0, 0, 0x3F1F},
                              {1, 1, 0x0100}, {1, 0, 0x3EFF}, {1, 0, 0x3FFF}};
  const uint16_t lines[] = {100, 240, 241, 260, 261};
  const uint32_t lengths[] = {1, 2, 3, 4, 5, 7, 9, 10, 12, 40};
  line_end_setup(false, false);
  hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
  std::vector<uint8_t> a, b;
  uint16_t rows[2];
  // The record and the two rows a run may write, cleared before each run.
  auto clear_rows = [&]() { clear_two_rows(rows); };
  auto take = [&](std::vector<uint8_t> &out) { take_two_rows(rows, out); };
  for (uint16_t line : lines) {
    rows[0] = line;
    rows[1] = uint16_t(line == 261 ? 0 : line + 1);
    while (!(ppu.scanline == uint16_t(line - 1) && ppu.dot == 340)) {
      ppu_dot();
      ppu_half_dot();
    }
    for (int start = 0; start <= 340; start++) {
      const PpuState at = ppu;
      for (const Request &r : requests) {
        for (int half_first = 0; half_first < 4; half_first++) {
          for (uint32_t n : lengths) {
            ppu = at;
            ppu_state_reloaded();
            if (half_first & 1) ppu_dot();
            // As the port leaves a request: the pipelines take it from the next dot on. The bus
            // holds v after every blank dot, or (the second two rounds) the address before it.
            ppu.v = r.v;
            if (half_first < 2) ppu.vbus = r.v;
            ppu.inc32 = r.inc32;
            if (r.write) {
              ppu.write_data = uint8_t(0x40 + start);
              ppu.wr_sr = 1;
            } else {
              ppu.rd_sr = 1;
            }
            ppu_state_reloaded();
            const PpuState from = ppu;
            clear_rows();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
            run_piece(n, half_first & 1, true);
            take(a);
            ppu = from;
            ppu_state_reloaded();
            clear_rows();
            hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
            ppu_run_phases(n, half_first & 1);
            take(b);
            hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
            ASSERT_TRUE(a == b) << (r.write ? "write" : "read") << " at v " << r.v << " from line " << line
                                << " dot " << start << ((half_first & 1) ? " (half)" : "")
                                << (half_first < 2 ? "" : ", bus off v") << ", " << n
                                << " phases: ends at line " << ppu.scanline << " dot " << ppu.dot;
          }
        }
      }
      ppu = at;
      ppu_state_reloaded();
      ppu_dot();
      ppu_half_dot();
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}

// A scroll write on the pre-render line between two sprite slots of the vertical copy (dots 281..305):
// the next slot's copy must take the new t, whether the catch-ups around the write end before a slot,
// inside it or at its last dot.
TEST(PpuCatchUpLineEnds, VerticalCopyAfterAScrollWriteMatchesSingleSteps) {
  // First $2006 writes: t changes at once (fine Y, coarse Y's top, the vertical table), v does not.
  const uint8_t writes[] = {0x3F, 0x08};
  MachineCopy start, a;
  for (const uint8_t w : writes) {
    for (uint16_t at = 276; at <= 312; at++) {
      line_end_setup(false, true);
      hw_road_keep_off(HW_ROAD_PPU_SPANS, true);
      while (!(ppu.scanline == 261 && ppu.dot == 240)) {
        ppu_dot();
        ppu_half_dot();
      }
      start.take();
      for (int single = 1; single >= 0; single--) {
        start.put();
        hw_road_keep_off(HW_ROAD_PPU_SPANS, single);
        ppu_run_phases(2u * (at - 240u), false);
        ppu_write(0x2006, w);
        ppu_run_phases(200, false);
        if (single) a.take();
      }
      MachineCopy b;
      b.take();
      ASSERT_TRUE(std::memcmp(&a.record, &b.record, sizeof a.record) == 0 && a.lines == b.lines)
          << "$2006 = " << int(w) << " written after dot " << at << ": "
          << difference(Snapshot{a.record, a.index, a.bg, a.lines}, Snapshot{b.record, b.index, b.bg, b.lines});
    }
  }
  hw_road_keep_off(HW_ROAD_PPU_SPANS, false);
}
}  // namespace
