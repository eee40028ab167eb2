// The game's command-line options through the real program: every bad value refused with its
// message and exit code 2, and the good ones acting on the probe cartridge's RAM through the
// headless frame loop, read back from the --ram-trace file (2 KB of CPU RAM after each frame).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe_cart.h"
#include "run_program.h"
#include "testroms.h"

namespace {

// The folder and the cartridge are made on the first call and kept for the whole process; the
// empty string means they do not exist yet.
const std::string &dir() {
  static std::string d;
  if (d.empty()) {
    d = make_temp_dir("game_options_test");
    write_file(d + "/probe.nes", probe_cart_image());
  }
  return d;
}
std::string cart() { return dir() + "/probe.nes"; }

// The name becomes the end of the gtest test name, so it must be unique and hold only letters,
// digits and underscores.
struct BadCase {
  const char *name, *option, *value;
};
// gtest finds this through the argument's namespace, so it has to stay beside BadCase; without it
// a failure would show the struct's raw bytes.
void PrintTo(const BadCase &c, std::ostream *os) { *os << c.option << " '" << c.value << "'"; }

class GameOptionRefused : public ::testing::TestWithParam<BadCase> {};

// The 2 KB RAM pictures of a run, one per frame.
std::vector<std::string> ram_frames(const std::vector<std::string> &extra, int frames, ProgramRun *run) {
  const std::string trace = dir() + "/trace.bin";
  std::vector<std::string> args = {cart(), "--frames", std::to_string(frames), "--ram-trace", trace};
  args.insert(args.end(), extra.begin(), extra.end());
  *run = run_program(args, "", 60);
  std::string bytes = read_file_bytes(trace);
  std::vector<std::string> out;
  // Cuts whole pictures and drops a shorter tail: 5000 bytes give two, at 0 and 2048, as 4096 +
  // 2048 is past the end. Picture i is the RAM after frame i + 1, which matters for the frame
  // options below.
  for (size_t at = 0; at + 2048 <= bytes.size(); at += 2048) out.push_back(bytes.substr(at, 2048));
  return out;
}
// The cast matters where char is signed: a RAM byte 0xFF would otherwise turn into -1 and not
// equal 0xFF.
uint8_t at(const std::string &ram, int address) { return (uint8_t)ram[address]; }
// The first frame whose RAM shows the flight flag.
size_t first_flying(const std::vector<std::string> &f) {
  for (size_t i = 0; i < f.size(); i++)
    if (at(f[i], 0x51) == 1) return i;
  return f.size();
}

}  // namespace

TEST_P(GameOptionRefused, WithItsMessageAndExitCode2) {
  const BadCase &c = GetParam();
  ProgramRun r = run_program({cart(), "--frames", "1", c.option, c.value}, "", 30);
  EXPECT_EQ(r.code, 2);
  // The newline pins the end of the value, so an empty value must leave the line ending right
  // after the space.
  EXPECT_NE(r.err.find(std::string(c.option) + ": invalid value " + c.value + "\n"), std::string::npos) << r.err;
}

// Many values sit one step past a limit: 32 after 31, also written 0x20 and 040; poke address 800
// after 7FF and poke value 100 after FF, both in hex; mission 4 after 3. The row of nines does not
// fit in 64 bits, so overflow has to be noticed too.
INSTANTIATE_TEST_SUITE_P(
    Values, GameOptionRefused,
    ::testing::Values(
        BadCase{"mute_32", "--mute", "32"}, BadCase{"mute_3x", "--mute", "3x"}, BadCase{"mute_neg", "--mute", "-1"},
        BadCase{"mute_empty", "--mute", ""}, BadCase{"mute_hex_0x20", "--mute", "0x20"},
        BadCase{"mute_octal_040", "--mute", "040"}, BadCase{"mute_space", "--mute", " 1"},
        BadCase{"poke_800", "--poke", "800=01"}, BadCase{"poke_no_value", "--poke", "12A"},
        BadCase{"poke_value_100", "--poke", "12A=100"}, BadCase{"poke_empty_pair", "--poke", "12A=05,,7FF=FF"},
        BadCase{"poke_trailing_comma", "--poke", "12A=05,"}, BadCase{"poke_negative", "--poke", "-1=01"},
        BadCase{"poke_not_hex", "--poke", "12G=01"}, BadCase{"poke_empty", "--poke", ""},
        BadCase{"cheat_god", "--cheat", "god"}, BadCase{"cheat_case", "--cheat", "Lives"},
        BadCase{"cheat_empty", "--cheat", ""}, BadCase{"reset_at_0", "--reset-at", "0"},
        BadCase{"reset_at_neg", "--reset-at", "-5"}, BadCase{"reset_at_10x", "--reset-at", "10x"},
        BadCase{"reset_at_huge", "--reset-at", "99999999999999999999"}, BadCase{"skip_at_0", "--skip-at", "0"},
        BadCase{"skip_at_word", "--skip-at", "soon"}, BadCase{"skip_at_neg", "--skip-at", "-1"},
        BadCase{"start_0", "--start-mission", "0"}, BadCase{"start_4", "--start-mission", "4"},
        BadCase{"start_1x", "--start-mission", "1x"}, BadCase{"start_neg", "--start-mission", "-1"},
        BadCase{"start_empty", "--start-mission", ""},
        BadCase{"ram_trace_no_folder", "--ram-trace", "/nonexistent-folder/trace.bin"}),
    [](const ::testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

TEST(GameOptions, ThirtyThreePokesAreTooManyAndAMissingValueIsReported) {
  std::string many;
  for (int i = 0; i < 33; i++) {
    if (i) many += ',';
    // The decimal digits are read as hex and give addresses 100 to 132, all distinct and below
    // 800, so the number of pairs is the only thing wrong.
    many += std::to_string(100 + i);
    many += "=01";
  }
  ProgramRun r = run_program({cart(), "--frames", "1", "--poke", many}, "", 30);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--poke: invalid value " + many), std::string::npos);
  // Cutting at the last comma drops 132=01 and leaves 32 pairs, the longest list accepted.
  std::string max32 = many.substr(0, many.rfind(','));
  r = run_program({cart(), "--frames", "1", "--poke", max32}, "", 30);
  EXPECT_EQ(r.code, 0) << r.err;
  r = run_program({cart(), "--frames", "1", "--mute"}, "", 30);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--mute needs a value\n"), std::string::npos) << r.err;
  for (const char *ok : {"0x1F", "31", "0", "017"}) {
    r = run_program({cart(), "--frames", "1", "--mute", ok}, "", 30);
    EXPECT_EQ(r.code, 0) << ok << ": " << r.err;
  }
}

TEST(GameOptions, WithoutOptionsTheProbeLosesLivesAndMissiles) {
  ProgramRun r;
  auto f = ram_frames({}, 60, &r);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(f.size(), 60u) << "one RAM picture per frame";
  size_t fly = first_flying(f);
  ASSERT_LT(fly + 10, f.size());
  EXPECT_EQ(at(f[fly - 1], 0x45), 3);
  // By fly + 5 six pictures have shown the flight, each costing one life and one missile: lives go
  // to 3 - 6 = -3, stored as 253, and missiles to 9 - 6 = 3.
  EXPECT_EQ(at(f[fly + 5], 0x45), (uint8_t)(3 - 6));
  EXPECT_EQ(at(f[fly + 5], 0x68), 9 - 6);
  EXPECT_EQ(at(f[fly - 1], 0x48), 0) << "no start mission: the stage is left alone";
}

TEST(GameOptions, CheatsHoldLivesAndMissilesWhileFlying) {
  ProgramRun r;
  auto f = ram_frames({"--cheat", "lives", "--cheat", "missiles"}, 60, &r);
  ASSERT_EQ(r.code, 0) << r.err;
  size_t fly = first_flying(f);
  ASSERT_LT(fly + 10, f.size());
  // Starts at the first flying picture itself, so a cheat that acted one frame late would fail
  // here.
  for (size_t i = fly; i < f.size(); i++) {
    EXPECT_EQ(at(f[i], 0x45), 3) << "frame " << i;
    EXPECT_EQ(at(f[i], 0x68), 9) << "frame " << i;
  }
}

TEST(GameOptions, PokesAreHeldEveryFrame) {
  ProgramRun r;
  auto f = ram_frames({"--poke", "12A=05,7FF=FF", "--poke", "45=07"}, 40, &r);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(f.size(), 40u);
  for (size_t i = 0; i < f.size(); i++) {
    EXPECT_EQ(at(f[i], 0x12A), 0x05);
    EXPECT_EQ(at(f[i], 0x7FF), 0xFF);
    EXPECT_EQ(at(f[i], 0x45), 0x07) << "a held life count wins over the game's";
  }
}

TEST(GameOptions, StartMissionForcesTheStageUntilTheFlight) {
  struct Case {
    const char *mission;
    uint8_t stage;
  } cases[] = {{"1", 0}, {"2", 2}, {"3", 5}};
  // Mission 1's stage 0 is also what the probe shows without the option, so only missions 2 and 3
  // prove that the stage is forced.
  for (const Case &c : cases) {
    ProgramRun r;
    auto f = ram_frames({"--start-mission", c.mission}, 40, &r);
    ASSERT_EQ(r.code, 0) << r.err;
    size_t fly = first_flying(f);
    ASSERT_GT(fly, 10u);
    for (size_t i = 2; i < fly; i++) EXPECT_EQ(at(f[i], 0x48), c.stage) << "mission " << c.mission << " frame " << i;
  }
}

TEST(GameOptions, SkipAtAFrameMovesTheFlyingMissionOn) {
  ProgramRun r;
  auto f = ram_frames({"--skip-at", "45"}, 50, &r);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(f.size(), 50u);
  // The skip is for a mission in flight, so the flight must have begun before frame 45, which is
  // picture 44.
  ASSERT_LT(first_flying(f), 44u);
  EXPECT_EQ(at(f[43], 0x48), 0);
  EXPECT_EQ(at(f[43], 0x50), 5);
  EXPECT_EQ(at(f[44], 0x48), 2) << "the 45th frame";
  EXPECT_EQ(at(f[44], 0x440), 0x40);
  EXPECT_EQ(at(f[44], 0x50), 1);
  EXPECT_EQ(at(f[49], 0x48), 2) << "once";
}

TEST(GameOptions, ResetAtAFramePressesReset) {
  ProgramRun r;
  auto f = ram_frames({"--reset-at", "40"}, 50, &r);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(f.size(), 50u);
  // The probe's frame counter climbs until the reset, then starts again from 0.
  EXPECT_GE(at(f[38], 0x10), 30);
  // Pictures 38 and 41 stand a little clear of frame 40 on both sides. The flight flag falling
  // from 1 to 0 shows that more than the counter starts again.
  EXPECT_EQ(at(f[38], 0x51), 1);
  EXPECT_LT(at(f[41], 0x10), 3) << "counting again after the reset at frame 40";
  EXPECT_EQ(at(f[41], 0x51), 0);
  ProgramRun plain;
  auto g = ram_frames({}, 50, &plain);
  EXPECT_GE(at(g[41], 0x10), 35) << "no reset without the option";
}

TEST(GameOptions, ResetAtGivenTwicePressesResetTwice) {
  ProgramRun r;
  // The later frame is given first, so the two resets must not depend on the order of the options.
  auto f = ram_frames({"--reset-at", "40", "--reset-at", "20"}, 50, &r);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(f.size(), 50u);
  EXPECT_LT(at(f[21], 0x10), 3) << "counting again after the reset at frame 20";
  EXPECT_GE(at(f[38], 0x10), 15);
  EXPECT_LT(at(f[41], 0x10), 3) << "and again after the one at frame 40";
}
