// A battery-backed iNES 1.0 NROM cartridge whose header leaves byte 8 at 0 (our own, from
// tests/fixtures/battery) through the headless runner: it must get battery work RAM at $6000, run
// the routine it copies there, and count its starts in a battery save from one run to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "testroms.h"

namespace {

// Bytes of one region of a memory dump ("ram" or "wram" rows: "NAME OFFS: XX XX ...").
std::vector<int> dump_region(const std::string &dump, const std::string &name) {
  std::vector<int> bytes;
  std::istringstream in(dump);
  const std::string prefix = name + " ";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t offset = std::strtoul(line.c_str() + prefix.size(), nullptr, 16);
    std::istringstream vals(line.substr(colon + 1));
    unsigned v;
    for (size_t i = 0; vals >> std::hex >> v; i++) {
      if (bytes.size() < offset + i + 1) bytes.resize(offset + i + 1, -1);
      bytes[offset + i] = (int)v;
    }
  }
  return bytes;
}

TEST(BatteryNrom, RunsCodeFromWorkRamAndKeepsItsSaveAcrossRuns) {
  const std::string rom = std::string(CYC_FIXTURES_DIR) + "/battery_nrom.nes";
  const std::string dir = make_temp_dir("battery_nrom");
  const std::string sav = dir + "/battery.sav", mem = dir + "/mem.txt";
  for (int start = 1; start <= 3; start++) {
    SCOPED_TRACE("start " + std::to_string(start));
    const ProgramRun r = run_program({"--headless", rom, "--frames", "10", "--save-file", sav, "--mem-frame", "9",
                                      "--mem-out", mem},
                                     "", 120);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string dump = read_file_bytes(mem);
    const std::vector<int> ram = dump_region(dump, "ram"), wram = dump_region(dump, "wram");
    ASSERT_GT(ram.size(), 0x11u) << dump.substr(0, 200);
    EXPECT_EQ(ram[0x11], 0xA5) << "the routine copied to $6000 did not run";
    EXPECT_EQ(ram[0x10], start) << "the count of starts read back from work RAM";
    ASSERT_EQ(wram.size(), 8192u);
    EXPECT_EQ(wram[0x1FF0], start);
    // The save is the whole 8 KB, written at the end of the run, and holds the routine too.
    const std::string saved = read_file_bytes(sav);
    ASSERT_EQ(saved.size(), 8192u);
    EXPECT_EQ((uint8_t)saved[0x1FF0], start);
    EXPECT_EQ(saved.substr(0x1FF1, 3), "SAV");
    EXPECT_EQ((uint8_t)saved[0], 0xEE) << "the routine's first instruction (INC absolute)";
  }
}

}  // namespace
