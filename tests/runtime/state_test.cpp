// Save states and snapshots: round trips that continue cycle for cycle (interpreter and generated
// code alike), the file layout and versions, every refusal with its sentence and an untouched
// machine, host sections, atomic files and in-memory snapshots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include "native/state_support.h"
#include "case_names.h"
#include "harness.h"
#include "run_program.h"
#include "testroms.h"

namespace {

constexpr int N = 24, K = 9;

std::string temp_dir() {
  static const std::string dir = make_temp_dir("cyc_state_test");
  return dir;
}

uint64_t state_events() { return cyc_ring_kind_total(RING_STATE); }

// ---- Round trips

struct Trip {
  std::vector<uint64_t> full;   // hashes of frames 1..N of an uninterrupted run
  std::vector<uint64_t> tail;   // hashes of frames K+1..N after loading the state saved at K
};

Trip round_trip(bool save_native, bool load_native, bool through_file) {
  Trip t;
  EXPECT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_native = save_native;
  Bytes state;
  std::string path = temp_dir() + "/trip.state";
  for (int f = 1; f <= N; f++) {
    cyc_run_frame();
    t.full.push_back(run_machine_hash());
    if (f == K) {
      if (through_file) {
        char error[256] = "";
        EXPECT_TRUE(cyc_state_save_file(path.c_str(), error, sizeof error)) << error;
      } else {
        state = state_take();
      }
    }
  }
  EXPECT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_native = load_native;
  for (int f = 0; f < 3; f++) cyc_run_frame();  // somewhere else entirely
  char error[256] = "";
  bool loaded = through_file ? cyc_state_load_file(path.c_str(), error, sizeof error)
                             : cyc_state_load(state.data(), state.size(), error, sizeof error);
  EXPECT_TRUE(loaded) << error;
  EXPECT_EQ(cyc_ring_frame, (uint32_t)K);
  for (int f = K + 1; f <= N; f++) {
    cyc_run_frame();
    t.tail.push_back(run_machine_hash());
  }
  cyc_run_native = 1;
  return t;
}

TEST(State, RoundTripsContinueFrameForFrame) {
  struct Case {
    bool save_native, load_native, file;
  };
  const Case cases[] = {{false, false, false}, {true, true, false}, {true, false, true}, {false, true, true}};
  for (const Case &c : cases) {
    Trip t = round_trip(c.save_native, c.load_native, c.file);
    ASSERT_EQ(t.tail.size(), (size_t)(N - K));
    for (int i = 0; i < N - K; i++)
      EXPECT_EQ(t.tail[i], t.full[K + i]) << "frame " << K + 1 + i << " save native " << c.save_native
                                          << " load native " << c.load_native << " file " << c.file;
  }
}

// Public test ROMs with real board, IRQ, APU and DMA state: a state saved mid-test and loaded
// into a fresh machine continues with the same frames, and passes every range check.
class StateRom : public testing::TestWithParam<const char *> {};

TEST_P(StateRom, SavedMidTestContinuesFrameForFrame) {
  SKIP_WITHOUT_TESTROMS();
  constexpr int FRAMES = 80, SAVE_AT = 40;
  HarnessManifestRow row;
  ASSERT_TRUE(harness_manifest_row(GetParam(), &row)) << GetParam();
  auto power_on = [&] {
    std::string why;
    EXPECT_TRUE(harness_load_file(testrom_path(GetParam()), row.needs_prg_ram, &why)) << why;
    cyc_power_on(0);
    cyc_run_power_on();
  };
  power_on();
  Bytes state;
  std::vector<uint64_t> full;
  for (int f = 1; f <= FRAMES; f++) {
    cyc_run_frame();
    full.push_back(run_machine_hash());
    if (f == SAVE_AT) state = state_take();
  }
  power_on();
  cyc_run_frame();
  ASSERT_EQ(state_give(state), "");
  for (int f = SAVE_AT + 1; f <= FRAMES; f++) {
    cyc_run_frame();
    ASSERT_EQ(run_machine_hash(), full[f - 1]) << GetParam() << " frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, StateRom,
                         testing::Values("nes-test-roms/apu_test/apu_test.nes",
                                         "nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes",
                                         "nes-test-roms/ppu_read_buffer/test_ppu_read_buffer.nes",
                                         "nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_oam.nes"),
                         NameOfRom());

// ---- Layout and versions

TEST(State, NtscStateWithoutLightGunIsVersion2) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (int f = 0; f < 3; f++) cyc_run_frame();
  uint64_t events = state_events();
  Bytes s = state_take();
  EXPECT_EQ(state_events(), events + 1);
  ASSERT_GE(s.size(), 32u);
  EXPECT_EQ(std::string(s.begin(), s.begin() + 8), "CYCSTATE");
  EXPECT_EQ(rd32(s, 8), 2u);
  EXPECT_EQ(rd32(s, 12), cyc_prg_hash());
  EXPECT_EQ(rd32(s, 16), cyc_native_cart_hash);
  EXPECT_EQ(rd32(s, 24), 0x547D5BC0u) << "CRC-32 of \"gentest\"";
  EXPECT_EQ(rd32(s, 28), 3u);
  size_t an = 0;
  apu_state_ptr(&an);
  const std::pair<const char *, size_t> want[] = {
      {"CPU ", sizeof cpu},        {"HW  ", sizeof hw},         {"TIME", 8},
      {"CART", sizeof hw_cart},    {"CHRR", 8192},              {"PPU ", sizeof ppu},
      {"PICI", 122880},            {"PICL", 1440},              {"PICB", 61440},
      {"APU ", an},                {"TRAC", 12},                {"END ", 0}};
  std::vector<StateSection> got = state_sections(s);
  ASSERT_EQ(got.size(), std::size(want));
  size_t total = 32;
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].tag, want[i].first);
    EXPECT_EQ(got[i].length, want[i].second) << want[i].first;
    total += 8 + want[i].second;
  }
  EXPECT_EQ(s.size(), total);
  EXPECT_EQ(sizeof cpu, 20u);
  EXPECT_EQ(sizeof hw, 2072u);
  // The stored cartridge record carries no pointers of this process.
  size_t cart = state_payload(s, "CART");
  uint64_t pointers[2];
  std::memcpy(&pointers[0], s.data() + cart + offsetof(HwCart, prg_rom), 8);
  std::memcpy(&pointers[1], s.data() + cart + offsetof(HwCart, chr_mem), 8);
  EXPECT_EQ(pointers[0] | pointers[1], 0u);
}

TEST(State, LightGunAndPalChooseTheVersion) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_frame();
  Bytes v2 = state_take();
  ASSERT_TRUE(cyc_zapper_attach(2));
  cyc_run_frame();
  Bytes v3 = state_take();
  EXPECT_EQ(rd32(v3, 8), 3u);
  size_t z = state_payload(v3, "ZAPP");
  ASSERT_NE(z, 0u);
  EXPECT_EQ(v3[z + 20], 2);
  EXPECT_EQ(state_payload(v3, "REGN"), 0u);

  // A state without a light gun detaches the one attached now.
  EXPECT_EQ(state_give(v2), "");
  EXPECT_EQ(hw_zapper.port, 0);
  EXPECT_EQ(hw_zapper.x, -1);
  EXPECT_EQ(state_give(v3), "");
  EXPECT_EQ(hw_zapper.port, 2);

  ASSERT_TRUE(cyc_set_region(1));
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_frame();
  Bytes v4 = state_take();
  EXPECT_EQ(rd32(v4, 8), 4u);
  EXPECT_NE(state_payload(v4, "REGN"), 0u);
  EXPECT_EQ(state_payload(v4, "ZAPP"), 0u);
  ASSERT_TRUE(cyc_zapper_attach(1));
  Bytes v4z = state_take();
  EXPECT_EQ(rd32(v4z, 8), 4u);
  EXPECT_NE(state_payload(v4z, "ZAPP"), 0u);
  EXPECT_EQ(state_give(v4), "");

  const std::string region = "save state has incompatible region or invalid clock phase";
  EXPECT_EQ(state_give(v2), region) << "NTSC state into a PAL machine";
  ASSERT_TRUE(cyc_set_region(0));
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  EXPECT_EQ(state_give(v4), region) << "PAL state into an NTSC machine";
  EXPECT_EQ(state_give(v2), "");
}

// ---- Refusals: each names its check and leaves the machine as it was

struct Refusal {
  const char *what;
  std::function<void(Bytes &)> edit;
  const char *message;
};

void put_at(Bytes &s, const char *tag, size_t offset, const void *bytes, size_t n) {
  size_t p = state_payload(s, tag);
  ASSERT_NE(p, 0u) << tag;
  std::memcpy(s.data() + p + offset, bytes, n);
}
void put8(Bytes &s, const char *tag, size_t offset, uint8_t v) { put_at(s, tag, offset, &v, 1); }
void put16v(Bytes &s, const char *tag, size_t offset, uint16_t v) { put_at(s, tag, offset, &v, 2); }
void put32v(Bytes &s, const char *tag, size_t offset, uint32_t v) { put_at(s, tag, offset, &v, 4); }

void expect_refusals(const std::string &image, const std::vector<Refusal> &cases) {
  ASSERT_TRUE(run_load_and_power_on(image));
  for (int f = 0; f < 4; f++) cyc_run_frame();
  const Bytes good = state_take();
  for (int f = 0; f < 2; f++) cyc_run_frame();
  for (const Refusal &r : cases) {
    Bytes s = good;
    r.edit(s);
    uint64_t before = machine_fingerprint();
    uint64_t events = state_events();
    EXPECT_EQ(state_give(s), r.message) << r.what;
    EXPECT_EQ(machine_fingerprint(), before) << r.what << ": a refused load changed the machine";
    EXPECT_EQ(state_events(), events + 1) << r.what;
  }
  EXPECT_EQ(state_give(good), "") << "the unedited state still loads";
}

TEST(State, RefusesWhatIsNotItsOwnState) {
  const char *PROGRAM = "save state of another program";
  expect_refusals(test_cart_image(), {
      {"31 bytes", [](Bytes &s) { s.erase(s.begin() + 31, s.end()); }, "not a save state"},
      {"magic", [](Bytes &s) { s[3] = 'X'; }, "not a save state"},
      {"version 0", [](Bytes &s) { wr32(s, 8, 0); }, "save state of another version"},
      {"version 5", [](Bytes &s) { wr32(s, 8, 5); }, "save state of another version"},
      {"PRG hash", [](Bytes &s) { wr32(s, 12, rd32(s, 12) + 1); }, PROGRAM},
      {"cartridge identity", [](Bytes &s) { wr32(s, 16, rd32(s, 16) ^ 1); }, PROGRAM},
      {"program name", [](Bytes &s) { wr32(s, 24, 0); }, PROGRAM},
      {"layout", [](Bytes &s) { wr32(s, 20, rd32(s, 20) ^ 0x100); }, "save state of another build"},
      {"one byte appended", [](Bytes &s) { s.push_back(0); }, "trailing bytes after the save state"},
      {"no END", [](Bytes &s) { s.erase(s.end() - 8, s.end()); }, "truncated save state"},
      {"END cut", [](Bytes &s) { s.pop_back(); }, "truncated save state"},
      {"payload past the end", [](Bytes &s) { wr32(s, state_payload(s, "TRAC") - 4, 1000); }, "truncated save state"},
      {"256 sections without END",
       [](Bytes &s) {
         s.resize(32);
         for (int i = 0; i < 256; i++) s.insert(s.end(), {'X', 'X', 'X', 'X', 0, 0, 0, 0});
         s.insert(s.end(), {'E', 'N', 'D', ' ', 0, 0, 0, 0});
       },
       "truncated save state"},
      {"FDSM in a cartridge program", [](Bytes &s) { s = state_with(s, "FDSM", Bytes(16)); },
       "save state of a disk program"},
      {"FDSH in a cartridge program", [](Bytes &s) { s = state_with(s, "FDSH", Bytes(80)); },
       "save state of a disk program"},
      {"HOST without a host", [](Bytes &s) { s = state_with(s, "HOST", Bytes(40)); },
       "save state's host section does not match this host"},
  });
}

TEST(State, RefusesEveryStateCutShort) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_frame();
  const Bytes good = state_take();
  uint64_t before = machine_fingerprint();
  for (const StateSection &sec : state_sections(good)) {
    for (size_t cut : {sec.at + 3, sec.at + 8, sec.payload() + sec.length / 2}) {
      if (cut >= good.size() || (sec.tag == "END " && cut >= sec.payload())) continue;
      Bytes s(good.begin(), good.begin() + cut);
      EXPECT_EQ(state_give(s), "truncated save state") << sec.tag << " cut at " << cut;
    }
  }
  EXPECT_EQ(machine_fingerprint(), before);
}

TEST(State, RefusesSectionsThatDoNotFitTheMachine) {
  const char *MACHINE = "save state sections do not match this machine";
  const char *BUDGET = "invalid CPU budget enhancement state";
  const char *ZAPPER = "invalid Zapper state";
  const char *REGION = "save state has incompatible region or invalid clock phase";
  auto zapp = [](uint8_t port, uint8_t trigger, int16_t x, int16_t y, uint64_t clock, uint64_t until) {
    Bytes z(24);
    std::memcpy(&z[0], &clock, 8);
    std::memcpy(&z[8], &until, 8);
    std::memcpy(&z[16], &x, 2);
    std::memcpy(&z[18], &y, 2);
    z[20] = port;
    z[21] = trigger;
    return z;
  };
  auto as_v3 = [](Bytes &s, const Bytes &z) {
    wr32(s, 8, 3);
    s = state_with(s, "ZAPP", z);
  };
  expect_refusals(test_cart_image(), {
      {"no CPU", [](Bytes &s) { s = state_without(s, "CPU "); }, MACHINE},
      {"no PICB", [](Bytes &s) { s = state_without(s, "PICB"); }, MACHINE},
      {"no CHR RAM", [](Bytes &s) { s = state_without(s, "CHRR"); }, MACHINE},
      {"short HW",
       [](Bytes &s) {
         Bytes hw_payload(s.begin() + state_payload(s, "HW  "), s.begin() + state_payload(s, "HW  ") + 2071);
         s = state_with(state_without(s, "HW  "), "HW  ", hw_payload);
       },
       MACHINE},
      {"version 1 with TIME", [](Bytes &s) { wr32(s, 8, 1); }, BUDGET},
      {"version 2 without TIME", [](Bytes &s) { s = state_without(s, "TIME"); }, BUDGET},
      {"263 extra lines", [](Bytes &s) { put16v(s, "TIME", 0, 263); }, BUDGET},
      {"extra lines on NROM", [](Bytes &s) { put16v(s, "TIME", 0, 20); }, BUDGET},
      {"active without a line", [](Bytes &s) { put8(s, "TIME", 4, 1); }, BUDGET},
      {"line while idle", [](Bytes &s) { put16v(s, "TIME", 2, 3); }, BUDGET},
      {"TIME padding", [](Bytes &s) { put8(s, "TIME", 7, 1); }, BUDGET},
      {"version 3 without ZAPP", [](Bytes &s) { wr32(s, 8, 3); }, ZAPPER},
      {"ZAPP in version 2", [&](Bytes &s) { s = state_with(s, "ZAPP", zapp(1, 0, -1, -1, 0, 0)); }, ZAPPER},
      {"ZAPP port 3", [&](Bytes &s) { as_v3(s, zapp(3, 0, -1, -1, 0, 0)); }, ZAPPER},
      {"ZAPP trigger 2", [&](Bytes &s) { as_v3(s, zapp(1, 2, -1, -1, 0, 0)); }, ZAPPER},
      {"ZAPP aim 256", [&](Bytes &s) { as_v3(s, zapp(1, 0, 256, 10, 0, 0)); }, ZAPPER},
      {"ZAPP half off screen", [&](Bytes &s) { as_v3(s, zapp(1, 0, 10, -1, 0, 0)); }, ZAPPER},
      {"ZAPP light too long", [&](Bytes &s) { as_v3(s, zapp(1, 0, 5, 5, 100, 100 + 6821)); }, ZAPPER},
      {"version 4 on NTSC", [](Bytes &s) { wr32(s, 8, 4); s = state_with(s, "REGN", Bytes{1, 0, 0, 0, 0, 0, 0, 0}); },
       REGION},
      {"REGN in version 2", [](Bytes &s) { s = state_with(s, "REGN", Bytes(8)); }, REGION},
      {"tick past the cycle", [](Bytes &s) { put8(s, "HW  ", offsetof(HwState, tick), 13); }, REGION},
      {"alignment 4", [](Bytes &s) { put8(s, "HW  ", offsetof(HwState, align), 4); }, REGION},
      {"scanline 262", [](Bytes &s) { put16v(s, "PPU ", offsetof(PpuState, scanline), 262); }, REGION},
      {"dot 341", [](Bytes &s) { put16v(s, "PPU ", offsetof(PpuState, dot), 341); }, REGION},
  });
}

TEST(State, RefusesRecordsThatWouldLeaveTheMachinesBuffers) {
  const char *CART = "save state does not fit this cartridge";
  const char *VALUES = "save state holds invalid machine values";
  const size_t prg_off = offsetof(HwCart, prg_off), chr_off = offsetof(HwCart, chr_off);
  std::vector<Refusal> cases = {
      {"PRG slot past the PRG ROM", [&](Bytes &s) { put32v(s, "CART", prg_off + 4 * 3, 0x4000); }, CART},
      {"PRG slot far out", [&](Bytes &s) { put32v(s, "CART", prg_off + 4 * 7, 0x3FFFF000); }, CART},
      {"PRG size", [](Bytes &s) { put32v(s, "CART", offsetof(HwCart, prg_size), 0x80000); }, CART},
      {"PRG buffer", [](Bytes &s) { put32v(s, "CART", offsetof(HwCart, prg_banks), 128); }, CART},
      {"work RAM size", [](Bytes &s) { put32v(s, "CART", offsetof(HwCart, wram_size), 131072); }, CART},
      {"board", [](Bytes &s) { put16v(s, "CART", offsetof(HwCart, mapper), 4); }, CART},
      {"submapper", [](Bytes &s) { put8(s, "CART", offsetof(HwCart, submapper), 1); }, CART},
      {"battery flag", [](Bytes &s) { put8(s, "CART", offsetof(HwCart, battery), 1); }, CART},
      {"CHR RAM window", [](Bytes &s) { put32v(s, "CART", offsetof(HwCart, chr_ram_size), 0x10000); }, CART},
      {"bar-code length", [](Bytes &s) { put32v(s, "CART", offsetof(HwCart, barcode) + offsetof(HwBarcode, count), 193); },
       CART},
      {"CPU flag 2", [](Bytes &s) { put8(s, "CPU ", offsetof(CpuState, c), 2); }, VALUES},
      {"secondary OAM index", [](Bytes &s) { put8(s, "PPU ", offsetof(PpuState, oam2_addr), 32); }, VALUES},
      {"pulse duty step", [](Bytes &s) { put8(s, "APU ", offsetof(ApuState, pulse) + offsetof(ApuPulse, duty_step), 8); },
       VALUES},
      {"pulse 2 envelope", [](Bytes &s) {
         put8(s, "APU ", offsetof(ApuState, pulse) + sizeof(ApuPulse) + offsetof(ApuPulse, env_level), 16); }, VALUES},
      {"triangle step", [](Bytes &s) { put8(s, "APU ", offsetof(ApuState, tri_step), 32); }, VALUES},
      {"triangle level", [](Bytes &s) { put8(s, "APU ", offsetof(ApuState, tri_output), 16); }, VALUES},
      {"DMC level", [](Bytes &s) { put8(s, "APU ", offsetof(ApuState, dmc_level), 128); }, VALUES},
  };
  expect_refusals(test_cart_image(), cases);
  expect_refusals(test_cart_chr_rom_image(), {
      {"CHR slot past the CHR ROM", [&](Bytes &s) { put32v(s, "CART", chr_off + 4 * 5, 0x2000); }, CART},
      {"CHR slot far out", [&](Bytes &s) { put32v(s, "CART", chr_off, 0x7FFFFC00); }, CART},
  });
  // The Namco 108 boards (DxROM here) index their bank registers with the whole select byte, so a
  // stored one past the eight registers is refused; the MMC3 masks it, so there it loads.
  const size_t bank_select = offsetof(HwCart, bank_select);
  auto board = [](uint32_t n) {
    std::string image = test_cart_image();
    image[6] = (char)((n & 0x0F) << 4 | (image[6] & 0x0F));
    image[7] = (char)(n & 0xF0);
    return image;
  };
  expect_refusals(board(206), {{"DxROM bank select", [&](Bytes &s) { put8(s, "CART", bank_select, 8); }, CART}});
  ASSERT_TRUE(run_load_and_power_on(board(4)));
  Bytes mmc3 = state_take();
  put8(mmc3, "CART", bank_select, 8);
  EXPECT_EQ(state_give(mmc3), "") << "the MMC3 masks its bank select";
}

// ---- Host section

struct HostLog {
  std::vector<std::string> calls;
  size_t second_size = 40;
  bool check = true, apply = true;
  Bytes applied;
} host_log;

size_t host_save(uint8_t *buffer, size_t capacity) {
  host_log.calls.push_back(buffer ? "save " + std::to_string(capacity) : "size");
  if (buffer && capacity >= 40)
    for (size_t i = 0; i < 40; i++) buffer[i] = (uint8_t)(i + 1);
  return buffer ? host_log.second_size : 40;
}
bool host_load(const uint8_t *data, size_t length, bool apply) {
  host_log.calls.push_back(std::string(apply ? "apply " : "check ") + std::to_string(length));
  if (apply) host_log.applied.assign(data, data + length);
  return apply ? host_log.apply : host_log.check;
}
const CycStateHost TEST_HOST = {host_save, host_load};

TEST(State, HostSectionIsSavedCheckedAndApplied) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_frame();
  const Bytes plain = state_take();
  host_log = {};
  cyc_state_set_host(&TEST_HOST);
  Bytes with_host = state_take();
  EXPECT_EQ(host_log.calls, (std::vector<std::string>{"size", "save 40"}));
  size_t h = state_payload(with_host, "HOST");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(rd32(with_host, h - 4), 40u);
  EXPECT_EQ(with_host[h + 39], 40);

  host_log.calls.clear();
  EXPECT_EQ(state_give(with_host), "");
  EXPECT_EQ(host_log.calls, (std::vector<std::string>{"check 40", "apply 40"}));
  EXPECT_EQ(host_log.applied, Bytes(with_host.begin() + h, with_host.begin() + h + 40));

  const std::string HOST = "save state's host section does not match this host";
  cyc_run_frame();
  uint64_t before = machine_fingerprint();
  EXPECT_EQ(state_give(plain), HOST) << "a host is installed but the state has no host section";
  host_log.check = false;
  EXPECT_EQ(state_give(with_host), HOST);
  // A host that accepts the check but fails to take the data: the whole load is undone.
  host_log.check = true;
  host_log.apply = false;
  EXPECT_EQ(state_give(with_host), HOST);
  EXPECT_EQ(machine_fingerprint(), before);
  host_log.apply = true;

  host_log.second_size = 39;
  uint8_t *data = reinterpret_cast<uint8_t *>(1);
  size_t size = 7;
  char error[256] = "";
  EXPECT_FALSE(cyc_state_save(&data, &size, error, sizeof error));
  EXPECT_STREQ(error, "host section failed");
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  cyc_state_set_host(nullptr);
  EXPECT_EQ(state_give(plain), "");
  EXPECT_EQ(state_give(with_host), HOST) << "no host installed but the state has a host section";
}

// ---- Files

TEST(State, FilesAreWrittenWholeOrNotAtAll) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_frame();
  std::string dir = temp_dir() + "/files";
  mkdir(dir.c_str(), 0700);
  std::string path = dir + "/slot.state";
  char error[256] = "";
  ASSERT_TRUE(cyc_state_save_file(path.c_str(), error, sizeof error)) << error;
  std::string first = read_file_bytes(path);
  EXPECT_EQ(first, std::string(reinterpret_cast<const char *>(state_take().data()), first.size()));

  // When no temporary file can be made beside it, the existing file stays as it was.
  cyc_run_frame();
  for (unsigned attempt = 0; attempt < 100; attempt++) {
    std::string blocker = path + ".tmp-" + std::to_string((unsigned long)getpid()) + "-" + std::to_string(attempt);
    mkdir(blocker.c_str(), 0700);
  }
  EXPECT_FALSE(cyc_state_save_file(path.c_str(), error, sizeof error));
  EXPECT_STREQ(error, "cannot write the save state file");
  EXPECT_EQ(read_file_bytes(path), first);

  EXPECT_FALSE(cyc_state_save_file((dir + "/missing/slot.state").c_str(), error, sizeof error));
  EXPECT_STREQ(error, "cannot write the save state file");
  EXPECT_FALSE(cyc_state_save_file(std::string(1200, 'a').c_str(), error, sizeof error));

  EXPECT_FALSE(cyc_state_load_file((dir + "/none.state").c_str(), error, sizeof error));
  EXPECT_STREQ(error, "no save state there");
  std::string empty = dir + "/empty.state";
  std::fclose(std::fopen(empty.c_str(), "wb"));
  EXPECT_FALSE(cyc_state_load_file(empty.c_str(), error, sizeof error));
  EXPECT_STREQ(error, "cannot read the save state file");
  std::string junk = dir + "/junk.state";
  FILE *f = std::fopen(junk.c_str(), "wb");
  std::fputs("not a state at all, just text that is long enough", f);
  std::fclose(f);
  EXPECT_FALSE(cyc_state_load_file(junk.c_str(), error, sizeof error));
  EXPECT_STREQ(error, "not a save state");
  EXPECT_TRUE(cyc_state_load_file(path.c_str(), error, sizeof error)) << error;
  EXPECT_FALSE(cyc_state_load_file(junk.c_str(), nullptr, 0)) << "no error buffer: still a failure";

  for (unsigned attempt = 0; attempt < 100; attempt++)
    rmdir((path + ".tmp-" + std::to_string((unsigned long)getpid()) + "-" + std::to_string(attempt)).c_str());
  for (const std::string &file : {path, empty, junk}) std::remove(file.c_str());
  rmdir(dir.c_str());
}

// ---- Snapshots

TEST(Snapshot, RestoreRunsTheSameFramesAgain) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (int f = 0; f < 5; f++) cyc_run_frame();
  CycSnapshot *snap = cyc_snapshot_new();
  ASSERT_NE(snap, nullptr);
  cyc_snapshot_take(snap);
  EXPECT_EQ(cyc_snapshot_cpu_ram(snap)[0x11], hw.ram[0x11]);
  size_t length = 99;
  EXPECT_NE(cyc_snapshot_cart_ram(snap, &length), nullptr);
  EXPECT_EQ(length, hw_cart.wram_size);
  std::vector<uint64_t> first = run_frames_hashed(6);
  cyc_snapshot_restore(snap);
  EXPECT_EQ(run_frames_hashed(6), first);
  cyc_snapshot_restore(snap);  // a snapshot serves as often as wanted
  EXPECT_EQ(run_frames_hashed(6), first);
  cyc_snapshot_free(snap);
  cyc_snapshot_free(nullptr);
}

}  // namespace
