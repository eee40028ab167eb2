// Command line of the real program: argument lists against the exact message and exit code, the
// usage text, and the start-up refusals. Each case runs the built binary as a child process.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"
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
        // A value option at the end is not recognised and goes to the (absent) extras.
        CliCase{"frames_last", {"{rom}", "--frames"}, 2, "unknown argument: --frames\n{usage}"},
        CliCase{"spam_one_value", {"{rom}", "--spam", "3"}, 2, "unknown argument: --spam\n{usage}"},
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
  // The usage's last line, then the game's options (its extras are linked into the program).
  const std::string last = "       [--present-out FILE [--present-every N] [--present-size WxH]]\n       game options:\n";
  EXPECT_NE(r.err.find(last), std::string::npos);
  const std::string tail =
      "         --mute VALUE  silence APU channels: bitmask, 1=pulse1 2=pulse2 4=triangle 8=noise 16=DMC\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 22 + 8);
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
  EXPECT_EQ(std::count(fixture().usage.begin(), fixture().usage.end(), '\n'), 22 + 8);
}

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
