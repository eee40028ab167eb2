// Command line of the real program: argument lists against the exact message and exit code, the
// usage text, and the start-up refusals. Each case runs the built binary as a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"
#include "runtime/cli.h"
#include "testroms.h"

namespace {

struct Fixture {
  std::string dir, rom, pal_rom, junk, usage;
};

const Fixture &fixture() {
  static Fixture f;
  if (f.dir.empty()) {
    f.dir = make_temp_dir("cli_test");
    f.rom = f.dir + "/loop.nes";
    const std::string image = nrom_image({0x4C, 0x00, 0x80});  // JMP $8000
    write_file(f.rom, image);
    f.junk = f.dir + "/junk.nes";
    write_file(f.junk, std::string(4096, 'x'));
    // Images that read alike until the loader says why it refuses them.
    write_file(f.dir + "/empty.nes", "");
    write_file(f.dir + "/hi.nes", "hi\n");
    write_file(f.dir + "/cut.nes", image.substr(0, 20000));
    std::string board28 = image;
    board28[6] = (char)0xC0;  // board 28: low nibble in byte 6, high nibble in byte 7
    board28[7] = (char)0x10;
    write_file(f.dir + "/board28.nes", board28);
    std::string disk_board = image;
    disk_board[6] = 0x40;  // board 20
    disk_board[7] = 0x10;
    write_file(f.dir + "/board20.nes", disk_board);
    write_file(f.dir + "/short.fds", std::string("FDS\x1a\x02", 5) + std::string(11 + 1000, '\0'));
    // The usage as --help prints it, the text every unknown argument is answered with.
    f.usage = run_program({"--help"}).out;
  }
  return f;
}

std::vector<std::string> expand(const std::vector<std::string> &args) {
  std::vector<std::string> out;
  for (std::string a : args) {
    for (;;) {
      size_t at = a.find("{rom}");
      if (at != std::string::npos) {
        a.replace(at, 5, fixture().rom);
        continue;
      }
      at = a.find("{dir}");
      if (at != std::string::npos) {
        a.replace(at, 5, fixture().dir);
        continue;
      }
      at = a.find("{junk}");
      if (at != std::string::npos) {
        a.replace(at, 6, fixture().junk);
        continue;
      }
      at = a.find("{usage}");
      if (at != std::string::npos) {
        a.replace(at, 7, fixture().usage);
        continue;
      }
      break;
    }
    out.push_back(a);
  }
  return out;
}

struct CliCase {
  const char *name;
  std::vector<std::string> args;
  int code;
  std::string err;  // exact standard error; "*" = not checked
};

void PrintTo(const CliCase &c, std::ostream *os) {
  *os << c.name << ":";
  for (const std::string &a : c.args) *os << " " << a;
  *os << " -> exit " << c.code;
}

class CliErrors : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliErrors, MessageAndExitCode) {
  const CliCase &c = GetParam();
  ProgramRun r = run_program(expand(c.args));
  EXPECT_EQ(r.code, c.code) << r.err;
  std::vector<std::string> err_args = expand({c.err});
  if (c.err != "*") {
    EXPECT_EQ(r.err, err_args[0]);
  }
}

const std::string BAD_EVENT = "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CliErrors,
    ::testing::Values(
        // A value option at the end is named as one that needs its value.
        CliCase{"frames_last", {"{rom}", "--frames"}, 2, "--frames needs a value\n"},
        CliCase{"spam_one_value", {"{rom}", "--spam", "3"}, 2, "--spam needs two values\n"},
        // Numbers that are not whole or out of range end the run before anything runs.
        CliCase{"frames_word", {"{rom}", "--frames", "abc"}, 2,
                "--frames takes a whole number from 0 to 2147483647, not \"abc\"\n"},
        CliCase{"frames_negative", {"{rom}", "--frames", "-5"}, 2,
                "--frames takes a whole number from 0 to 2147483647, not \"-5\"\n"},
        CliCase{"shot_every_word", {"{rom}", "--frames", "2", "--shot-every", "abc"}, 2,
                "--shot-every takes a whole number from 0 to 2147483647, not \"abc\"\n"},
        CliCase{"second_image", {"{rom}", "other.nes"}, 2, "unknown argument: other.nes\n{usage}"},
        CliCase{"unknown_option", {"--bogus", "{rom}"}, 2, "unknown argument: --bogus\n{usage}"},
        CliCase{"version", {"--version"}, 2, "unknown argument: --version\n{usage}"},
        CliCase{"ram_init", {"{rom}", "--ram-init", "random"}, 2, "--ram-init: zeros, ones or pattern\n"},
        CliCase{"region", {"{rom}", "--region", "dendy"}, 2, "--region: ntsc or pal\n"},
        CliCase{"console", {"{rom}", "--console", "snes"}, 2, "--console: nes, famicom or default\n"},
        CliCase{"extra_263", {"{rom}", "--extra-scanlines", "263"}, 2, "--extra-scanlines: 0..262\n"},
        CliCase{"extra_neg", {"{rom}", "--extra-scanlines", "-1"}, 2, "--extra-scanlines: 0..262\n"},
        CliCase{"extra_empty", {"{rom}", "--extra-scanlines", ""}, 2, "--extra-scanlines: 0..262\n"},
        CliCase{"extra_trailing", {"{rom}", "--extra-scanlines", "12a"}, 2, "--extra-scanlines: 0..262\n"},
        CliCase{"zapper_3", {"{rom}", "--zapper-port", "3"}, 2, "--zapper-port: 0, 1 or 2\n"},
        CliCase{"zapper_long", {"{rom}", "--zapper-port", "10"}, 2, "--zapper-port: 0, 1 or 2\n"},
        CliCase{"ring_reversed", {"{rom}", "--ring-frames", "5:3"}, 2, "--ring-frames: expected FIRST:LAST\n"},
        CliCase{"ring_single", {"{rom}", "--ring-frames", "5"}, 2, "--ring-frames: expected FIRST:LAST\n"},
        CliCase{"ring_trailing", {"{rom}", "--ring-frames", "1:2x"}, 2, "--ring-frames: expected FIRST:LAST\n"},
        CliCase{"framelog_range", {"{rom}", "--frame-log-frames", "-1:4"}, 2, "--frame-log-frames: expected FIRST:LAST\n"},
        CliCase{"framelog_at", {"{rom}", "--frame-log-at", "vsync"}, 2, "--frame-log-at: vblank or mesen\n"},
        CliCase{"save_state_no_file", {"{rom}", "--save-state", "10:"}, 2, "--save-state: FRAME:FILE\n"},
        CliCase{"save_state_bad_frame", {"{rom}", "--save-state", "x:f"}, 2, "--save-state: FRAME:FILE\n"},
        CliCase{"save_state_no_colon", {"{rom}", "--save-state", "10"}, 2, "--save-state: FRAME:FILE\n"},
        CliCase{"present_zero", {"{rom}", "--present-size", "0x100"}, 2, "--present-size: WxH\n"},
        CliCase{"present_half", {"{rom}", "--present-size", "640x"}, 2, "--present-size: WxH\n"},
        CliCase{"boot_disk", {"{rom}", "--fds-boot-disk", "3C"}, 2, "--fds-boot-disk: none or a side\n"},
        CliCase{"boot_disk_long_number", {"{rom}", "--fds-boot-disk", "0001"}, 2, "--fds-boot-disk: none or a side\n"},
        // The event list would refuse this side: the option must not take it and drop it unseen.
        CliCase{"event_long_side_number", {"{rom}", "--fds-event", "10:insert=0001"}, 2, BAD_EVENT},
        CliCase{"event_word", {"{rom}", "--fds-event", "10:spin"}, 2, BAD_EVENT},
        CliCase{"event_select_no_side", {"{rom}", "--fds-event", "10:select"}, 2, BAD_EVENT},
        CliCase{"event_frame", {"{rom}", "--fds-event", "-3:eject"}, 2, BAD_EVENT},
        CliCase{"fds_profile", {"{rom}", "--fds-profile", "fast"}, 2, "--fds-profile: mesen, mesen2 or hardware\n"},
        CliCase{"fds_crc", {"{rom}", "--fds-crc", "none"}, 2, "--fds-crc: computed or mesen\n"},
        CliCase{"fds_write_at", {"{rom}", "--fds-write-at", "tail"}, 2, "--fds-write-at: head or mesen\n"},
        // Start-up refusals.
        CliCase{"missing_image", {"{dir}/none.nes", "--frames", "1"}, 2, "cannot load {dir}/none.nes: not found\n"},
        CliCase{"image_is_a_folder", {"{dir}", "--frames", "1"}, 2, "cannot load {dir}: not a regular file\n"},
        CliCase{"image_is_a_device", {"/dev/zero", "--frames", "1"}, 2, "cannot load /dev/zero: not a regular file\n"},
        CliCase{"empty_image", {"{dir}/empty.nes", "--frames", "1"}, 2, "cannot load {dir}/empty.nes: empty\n"},
        CliCase{"text_file", {"{dir}/hi.nes", "--frames", "1"}, 2,
                "cannot load {dir}/hi.nes: not an iNES or FDS image\n"},
        CliCase{"not_a_cartridge", {"{junk}", "--frames", "1"}, 2, "cannot load {junk}: not an iNES or FDS image\n"},
        CliCase{"cut_off_cartridge", {"{dir}/cut.nes", "--frames", "1"}, 2,
                "cannot load {dir}/cut.nes: cut off (expected 40976 bytes, found 20000)\n"},
        CliCase{"unknown_board", {"{dir}/board28.nes", "--frames", "1"}, 2,
                "cannot load {dir}/board28.nes: board 28 not supported\n"},
        CliCase{"disk_board_as_cartridge", {"{dir}/board20.nes", "--frames", "1"}, 2,
                "cannot load {dir}/board20.nes: board 20 is the disk system: use the disk image\n"},
        CliCase{"cut_off_disk", {"{dir}/short.fds", "--frames", "1"}, 2,
                "cannot load {dir}/short.fds: cut off (expected 131016 bytes, found 1016)\n"},
        CliCase{"save_is_image", {"{rom}", "--frames", "1", "--save-file", "{dir}/./loop.nes"}, 2,
                "save files must be different from the ROM image\n"},
        CliCase{"save_is_image_case", {"{rom}", "--frames", "1", "--save-file", "{dir}/LOOP.NES"}, 2,
                "save files must be different from the ROM image\n"},
        CliCase{"align_ntsc", {"{rom}", "--frames", "1", "--align", "4"}, 2, "--align: 0..3 for this region\n"},
        CliCase{"align_pal", {"{rom}", "--frames", "1", "--align", "5", "--region", "pal"}, 2,
                "--align: 0..4 for this region\n"},
        CliCase{"extra_not_mmc3", {"{rom}", "--frames", "1", "--extra-scanlines", "8"}, 2,
                "--extra-scanlines requires an MMC3 cartridge\n"},
        CliCase{"barcode_no_datach", {"{rom}", "--barcode", "4901234567894"}, 2,
                "barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n"},
        // Output files that cannot be created are errors, not silent successes.
        CliCase{"hash_unwritable", {"{rom}", "--frames", "1", "--hash-out", "{dir}/no/such/h.txt"}, 2,
                "cannot write {dir}/no/such/h.txt\n"},
        CliCase{"trace_unwritable", {"{rom}", "--frames", "1", "--trace-frame", "0", "--trace-out", "{dir}/no/t.txt"}, 2,
                "cannot write {dir}/no/t.txt\n"},
        CliCase{"state_unwritable", {"{rom}", "--frames", "2", "--state-frame", "0", "--state-out", "{dir}/no/s.txt"}, 2,
                "cannot write {dir}/no/s.txt\n"},
        CliCase{"mem_unwritable", {"{rom}", "--frames", "2", "--mem-frame", "1", "--mem-out", "{dir}/no/m.txt"}, 2,
                "cannot write {dir}/no/m.txt\n"},
        CliCase{"ring_unwritable", {"{rom}", "--frames", "1", "--ring-out", "{dir}/no/r.txt"}, 2,
                "cannot write {dir}/no/r.txt\n"},
        CliCase{"shot_unwritable", {"{rom}", "--frames", "1", "--screenshot", "{dir}/no/p.png"}, 2,
                "cannot write {dir}/no/p.png\n"},
        CliCase{"zapper_input_no_port", {"{rom}", "--frames", "1", "--zapper-input", "{dir}/z.txt"}, 2,
                "--zapper-input needs a Zapper port\n"}),
    [](const ::testing::TestParamInfo<CliCase> &info) { return std::string(info.param.name); });

TEST(Cli, NoArgumentsPrintsUsageAndExits2) {
  // No image: the window road runs its prelaunch; the launcher (which would wait for a choice) is
  // skipped, so the run ends with the usage as it does when no image was chosen.
  setenv("TAVREL_NO_LAUNCHER", "1", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ProgramRun r = run_program({}, "", 60);
  unsetenv("TAVREL_NO_LAUNCHER");
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(r.code, 2);
  // Without arguments the window road's prelaunch runs first; its one mods line comes before the usage.
  const std::string mods = "[mods] this program is built without mod support; ";
  if (r.err.compare(0, mods.size(), mods) == 0) r.err.erase(0, r.err.find('\n') + 1);
  const std::string head = std::string("usage: ") + CYC_PROGRAM + " <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n";
  ASSERT_GE(r.err.size(), head.size());
  EXPECT_EQ(r.err.substr(0, head.size()), head);
  // The usage's last lines, then the game's options (its extras are linked into the program).
  const std::string last = "       [--present-out FILE [--present-every N] [--present-size WxH]]\n";
  EXPECT_NE(r.err.find(last), std::string::npos);
  const std::string help = "       [--help | -h] this text\n       game options:\n";
  EXPECT_NE(r.err.find(help), std::string::npos);
  EXPECT_NE(r.err.find(last), std::string::npos);
  const std::string tail =
      "         --mute VALUE  silence APU channels: bitmask, 1=pulse1 2=pulse2 4=triangle 8=noise 16=DMC\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 28 + 8);
}

TEST(Cli, HelpPrintsTheUsageAndExits0) {
  // The same text as without arguments, on standard output, with nothing run or written.
  for (const char *flag : {"--help", "-h"}) {
    ProgramRun r = run_program({fixture().rom, flag, "--frames", "1"});
    EXPECT_EQ(r.code, 0) << flag << ": " << r.err;
    EXPECT_EQ(r.err, "") << flag;
    EXPECT_EQ(r.out, fixture().usage) << flag;
  }
  const std::string head = std::string("usage: ") + CYC_PROGRAM + " <rom.nes | disk.fds>";
  EXPECT_EQ(fixture().usage.rfind(head, 0), 0u) << fixture().usage;
  EXPECT_EQ(std::count(fixture().usage.begin(), fixture().usage.end(), '\n'), 28 + 8);
}

// The usage written in-process (without the game's options: this test links no extras).
std::string usage_text() {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  cyc_cli_usage(f, "stratovane");
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  return out;
}

TEST(Cli, HelpNamesEveryOption) {
  // Each option the parser takes stands in the usage as a word of its own: "[--frames N]", "| -h]".
  const std::string usage = usage_text();
  size_t count = 0;
  for (size_t i = 0; const char *name = cyc_cli_option_name(i); i++, count++) {
    bool found = false;
    for (size_t at = usage.find(name); at != std::string::npos && !found; at = usage.find(name, at + 1)) {
      const char before = at ? usage[at - 1] : ' ';
      const char after = at + std::strlen(name) < usage.size() ? usage[at + std::strlen(name)] : '\n';
      found = (before == '[' || before == ' ') && (after == ' ' || after == ']' || after == '\n');
    }
    EXPECT_TRUE(found) << name << " is missing from the usage:\n" << usage;
  }
  EXPECT_GT(count, 60u);
}

// Every numeric option: accepted at its bounds (the value lands), refused one past them and for
// anything that is not a whole decimal number, with a sentence naming the option. Parsing only.
struct NumberCase {
  std::vector<std::string> args;  // after the image
  std::string err;                // "" accepted
  long (*read)(const CycCliOptions &) = nullptr;
  long value = 0;  // what read gives when accepted
};

void PrintTo(const NumberCase &c, std::ostream *os) {
  for (const std::string &a : c.args) *os << " " << a;
}

class CliNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CliNumbers, WholeAndInRange) {
  const NumberCase &c = GetParam();
  std::vector<std::string> args = {"stratovane", "game.nes"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char *text = nullptr;
  size_t size = 0;
  FILE *err = open_memstream(&text, &size);
  CycCliOptions o;
  const int rc = cyc_cli_parse((int)args.size(), argv.data(), &o, err);
  std::fclose(err);
  const std::string message(text, size);
  std::free(text);
  EXPECT_EQ(message, c.err);
  EXPECT_EQ(rc, c.err.empty() ? 0 : 2);
  if (c.err.empty() && c.read) {
    EXPECT_EQ(c.read(o), c.value);
  }
}

std::string takes(const char *option, const char *range, const char *value) {
  return std::string(option) + " takes a whole number " + range + ", not \"" + value + "\"\n";
}
const char *FRAMES = "from 0 to 2147483647";

long frames(const CycCliOptions &o) { return o.frames; }
long trace_frame(const CycCliOptions &o) { return o.trace_frame; }
long state_frame(const CycCliOptions &o) { return o.state_frame; }
long mem_frame(const CycCliOptions &o) { return o.mem_frame; }
long shot_every(const CycCliOptions &o) { return o.shot_every; }
long present_every(const CycCliOptions &o) { return o.present_every; }
long scale(const CycCliOptions &o) { return o.scale; }
long align(const CycCliOptions &o) { return o.align; }
long barcode_frame(const CycCliOptions &o) { return o.barcode_frame; }
long module_cycles(const CycCliOptions &o) { return (long)o.barcode_module_cycles; }
long spam_row(const CycCliOptions &o) { return o.spam_page * 1000 + o.spam_row; }
long spam_seed(const CycCliOptions &o) { return (long)o.spam_seed; }
long extra_scanlines(const CycCliOptions &o) { return o.extra_scanlines; }
long ring_last(const CycCliOptions &o) { return o.ring_last; }

INSTANTIATE_TEST_SUITE_P(
    Table, CliNumbers,
    ::testing::Values(
        NumberCase{{"--frames", "0"}, "", frames, 0},
        NumberCase{{"--frames", "2147483647"}, "", frames, 2147483647},
        NumberCase{{"--frames", "007"}, "", frames, 7},
        NumberCase{{"--frames", "abc"}, takes("--frames", FRAMES, "abc")},
        NumberCase{{"--frames", "-5"}, takes("--frames", FRAMES, "-5")},
        NumberCase{{"--frames", "-0"}, takes("--frames", FRAMES, "-0")},
        NumberCase{{"--frames", "10x"}, takes("--frames", FRAMES, "10x")},
        NumberCase{{"--frames", ""}, takes("--frames", FRAMES, "")},
        NumberCase{{"--frames", " 5"}, takes("--frames", FRAMES, " 5")},
        NumberCase{{"--frames", "+5"}, takes("--frames", FRAMES, "+5")},
        NumberCase{{"--frames", "0x10"}, takes("--frames", FRAMES, "0x10")},
        NumberCase{{"--frames", "1.5"}, takes("--frames", FRAMES, "1.5")},
        NumberCase{{"--frames", "2147483648"}, takes("--frames", FRAMES, "2147483648")},
        NumberCase{{"--frames", "99999999999999999999"}, takes("--frames", FRAMES, "99999999999999999999")},
        // The value is the next argument whatever it is, so an option there is no number.
        NumberCase{{"--frames", "--headless"}, takes("--frames", FRAMES, "--headless")},
        NumberCase{{"--frames"}, "--frames needs a value\n"},
        NumberCase{{"--trace-frame", "0"}, "", trace_frame, 0},
        NumberCase{{"--trace-frame", "zz"}, takes("--trace-frame", FRAMES, "zz")},
        NumberCase{{"--trace-frame", "-1"}, takes("--trace-frame", FRAMES, "-1")},
        NumberCase{{"--state-frame", "2147483647"}, "", state_frame, 2147483647},
        NumberCase{{"--state-frame", "1e3"}, takes("--state-frame", FRAMES, "1e3")},
        NumberCase{{"--mem-frame", "59"}, "", mem_frame, 59},
        NumberCase{{"--mem-frame", "59 "}, takes("--mem-frame", FRAMES, "59 ")},
        NumberCase{{"--shot-every", "0"}, "", shot_every, 0},
        NumberCase{{"--shot-every", "abc"}, takes("--shot-every", FRAMES, "abc")},
        NumberCase{{"--present-every", "30"}, "", present_every, 30},
        NumberCase{{"--present-every", "-1"}, takes("--present-every", FRAMES, "-1")},
        NumberCase{{"--scale", "0"}, "", scale, 0},
        NumberCase{{"--scale", "8"}, "", scale, 8},
        NumberCase{{"--scale", "9"}, takes("--scale", "from 0 to 8", "9")},
        NumberCase{{"--scale", "2x"}, takes("--scale", "from 0 to 8", "2x")},
        // The region decides the range of --align, and a barcode's checks name a bad frame or
        // module length at start-up: here only the number's form is checked.
        NumberCase{{"--align", "-1"}, "", align, -1},
        NumberCase{{"--align", "one"}, "--align takes a whole number, not \"one\"\n"},
        NumberCase{{"--barcode-frame", "-3"}, "", barcode_frame, -3},
        NumberCase{{"--barcode-frame", "3f"}, "--barcode-frame takes a whole number, not \"3f\"\n"},
        NumberCase{{"--barcode-module-cycles", "0"}, "", module_cycles, 0},
        NumberCase{{"--barcode-module-cycles", "4294967295"}, "", module_cycles, 4294967295},
        NumberCase{{"--barcode-module-cycles", "4294967296"},
                   takes("--barcode-module-cycles", "from 0 to 4294967295", "4294967296")},
        NumberCase{{"--barcode-module-cycles", "-1"}, takes("--barcode-module-cycles", "from 0 to 4294967295", "-1")},
        NumberCase{{"--spam", "255", "0"}, "", spam_row, 255000},
        NumberCase{{"--spam", "256", "0"}, takes("--spam PAGE", "from 0 to 255", "256")},
        NumberCase{{"--spam", "1", "x"}, takes("--spam ROW", "from 0 to 255", "x")},
        NumberCase{{"--spam", "1"}, "--spam needs two values\n"},
        NumberCase{{"--spam-seed", "4294967295"}, "", spam_seed, 4294967295},
        NumberCase{{"--spam-seed", "-1"}, takes("--spam-seed", "from 0 to 4294967295", "-1")},
        NumberCase{{"--extra-scanlines", "262"}, "", extra_scanlines, 262},
        NumberCase{{"--extra-scanlines", " 1"}, "--extra-scanlines: 0..262\n"},
        // Window options are checked before the window gets them.
        NumberCase{{"--exit-after", "0"}, "", nullptr, 0},
        NumberCase{{"--exit-after", "abc"}, takes("--exit-after", FRAMES, "abc")},
        NumberCase{{"--exit-after", "-1"}, takes("--exit-after", FRAMES, "-1")},
        NumberCase{{"--exit-after"}, "--exit-after needs a value\n"},
        NumberCase{{"--tcp", "-1"}, "", nullptr, 0},
        NumberCase{{"--tcp", "-2147483648"}, "", nullptr, 0},
        NumberCase{{"--tcp", "-2147483649"}, takes("--tcp", "from -2147483648 to 65535", "-2147483649")},
        NumberCase{{"--tcp", "65535"}, "", nullptr, 0},
        NumberCase{{"--tcp", "65536"}, takes("--tcp", "from -2147483648 to 65535", "65536")},
        NumberCase{{"--tcp", "80a"}, takes("--tcp", "from -2147483648 to 65535", "80a")},
        // Numbers inside a value: frames travel as 32-bit values.
        NumberCase{{"--ring-frames", "0:2147483647"}, "", ring_last, 2147483647},
        NumberCase{{"--ring-frames", "0:4294967296"}, "--ring-frames: expected FIRST:LAST\n"},
        NumberCase{{"--save-state", "2147483648:f"}, "--save-state: FRAME:FILE\n"},
        NumberCase{{"--present-size", "2147483648x1"}, "--present-size: WxH\n"},
        NumberCase{{"--fds-event", "4294967296:eject"}, BAD_EVENT}));

TEST(Cli, HeadlessRunReportsModeLineAndExits0) {
  struct Run {
    std::vector<std::string> args;
    std::string mode;
  };
  const Run runs[] = {
      {{"{rom}", "--frames", "0"}, "mode=native frames=0 cycles="},
      {{"{rom}", "--headless", "--frames", "3", "--interp-only"}, "mode=interp-only frames=3 cycles="},
      {{"{rom}", "--frames", "2", "--ram-init", "zeros", "--console", "famicom", "--present-size", "1920x1080"},
       "mode=native frames=2 cycles="},
      {{"{rom}", "--frames", "1", "--align", "4", "--region", "pal"}, "mode=native frames=1 cycles="},
  };
  for (const Run &run : runs) {
    ProgramRun r = run_program(expand(run.args));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("ppu: implementation="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(run.mode), std::string::npos) << r.out;
  }
}

}  // namespace
