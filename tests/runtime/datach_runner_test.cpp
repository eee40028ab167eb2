// The Datach through the command-line runner: a bar code given with --barcode reaches the program
// through the reader's bit, and both EEPROM battery files load at start and are written back at
// the end (--save-file the external 128 bytes, --datach-save-file the board's 256).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board_carts.h"
#include "run_program.h"
#include "testroms.h"

namespace {

// Counts, in zero page $03, the main-loop passes that see a light module (bit 3 of $6000).
std::string datach_image() {
  CartProgram p;
  p.render = false;
  p.init = {{0x800D, 0x80}};                                    // read enable
  p.loop = {0xAD, 0x00, 0x60, 0x29, 0x08, 0xF0, 0x02, 0xE6, 0x03};  // LDA $6000 AND #8 BEQ +2 INC $03
  const std::vector<uint8_t> d = board_cart(ines_spec(157, 16, 0, true), p);
  return std::string(d.begin(), d.end());
}

// CPU RAM byte from a --mem-out dump ("ram 0000: XX XX ...").
int dumped_ram(const std::string &dump, unsigned address) {
  std::istringstream in(dump);
  std::string line;
  char want[16];
  std::snprintf(want, sizeof want, "ram %04X:", address & ~31u);
  while (std::getline(in, line)) {
    if (line.rfind(want, 0) != 0) continue;
    std::istringstream row(line.substr(std::string(want).size()));
    int v = -1;
    for (unsigned i = 0; i <= (address & 31); i++) row >> std::hex >> v;
    return v;
  }
  return -1;
}

TEST(DatachRunner, BarcodeReachesTheReaderBit) {
  const std::string dir = make_temp_dir("datach");
  const std::string image = dir + "/datach.nes";
  ASSERT_TRUE(write_file(image, datach_image()));
  struct Case {
    bool code;
    bool light_seen;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    const std::string mem = dir + (c.code ? "/with.txt" : "/without.txt");
    std::vector<std::string> args = {image, "--frames", "12", "--mem-frame", "11", "--mem-out", mem, "--no-save"};
    if (c.code)
      for (const char *a : {"--barcode", "4901234567894", "--barcode-frame", "4", "--barcode-module-cycles", "200"})
        args.push_back(a);
    ProgramRun r = run_program(args, "", 60);
    ASSERT_EQ(r.code, 0) << r.err;
    const int seen = dumped_ram(read_file_bytes(mem), 0x03);
    ASSERT_GE(seen, 0) << "no RAM rows in the dump";
    EXPECT_EQ(seen > 0, c.light_seen) << "light passes " << seen;
  }
}

TEST(DatachRunner, BothEepromFilesLoadAndAreWrittenBack) {
  const std::string dir = make_temp_dir("datach_saves");
  const std::string image = dir + "/datach.nes", outer = dir + "/outer.sav", inner = dir + "/inner.sav";
  ASSERT_TRUE(write_file(image, datach_image()));
  std::string outer_bytes(128, '\0'), inner_bytes(256, '\0');
  for (int i = 0; i < 128; i++) outer_bytes[i] = (char)(i * 3);
  for (int i = 0; i < 256; i++) inner_bytes[i] = (char)(255 - i);
  ASSERT_TRUE(write_file(outer, outer_bytes));
  ASSERT_TRUE(write_file(inner, inner_bytes));
  ProgramRun r = run_program({image, "--frames", "3", "--save-file", outer, "--datach-save-file", inner}, "", 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file_bytes(outer), outer_bytes);
  EXPECT_EQ(read_file_bytes(inner), inner_bytes);
  // A file of the wrong size is refused before the run.
  ASSERT_TRUE(write_file(inner, std::string(128, '\0')));
  r = run_program({image, "--frames", "3", "--save-file", outer, "--datach-save-file", inner}, "", 60);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("expected exactly 256 bytes"), std::string::npos) << r.err;
}

}  // namespace
