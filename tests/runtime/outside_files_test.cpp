// Files from outside and files the program writes, through the real program: symbolic links written
// through to the file they name, folders, pipes and huge sparse files refused with their message and
// exit code (never replaced, never read whole), write errors reported, and AccuracyCoin runs on other
// cartridges that end by themselves. Pipes and folders stand in for device nodes; none is touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run_program.h"
#include "testroms.h"

namespace {

// The cartridges every case folder holds.
const std::vector<uint8_t> LOOP = {0xE6, 0x10, 0x4C, 0x00, 0x80};                          // INC $10; JMP $8000
// LDA #$42, STA $6000, then a JMP to itself at $8005, so one frame is enough to put the byte into
// battery RAM.
const std::vector<uint8_t> BATTERY = {0xA9, 0x42, 0x8D, 0x00, 0x60, 0x4C, 0x05, 0x80};     // $6000 = $42
// LDA #$20, STA $EC, then a JMP to itself at $8004. Nothing in the program writes $35.
const std::vector<uint8_t> MENU_ONLY = {0xA9, 0x20, 0x85, 0xEC, 0x4C, 0x04, 0x80};         // $EC = $20, $35 never 1

// Uses lstat so that a link is reported as "link" and not as the file behind it; the tests rely on
// this to see whether a link was replaced.
std::string kind_of(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) return "folder";
  return S_ISREG(st.st_mode) ? "file" : "other";
}

// These helpers return void because ASSERT needs that. A failed ASSERT leaves only the helper, so
// the test body checks HasFatalFailure() after preparing.
void fifo(const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; }
void folder(const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path; }
void link_to(const std::string &target, const std::string &path) { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); }
// A file that claims `bytes` without holding them.
void sparse(const std::string &path, off_t bytes) {
  // The four magic bytes come first so the file begins like a cartridge image; truncate then
  // extends it to the wanted size with a hole that takes up no disk space.
  ASSERT_TRUE(write_file(path, "NES\x1A"));
  ASSERT_EQ(truncate(path.c_str(), bytes), 0);
}

// The rows in cases() fill these fields by position, so a new field belongs at the end with a
// default, as limit_kib has.
struct Case {
  const char *name;
  // May be empty when the three cartridges are all the case needs; the test body looks before
  // calling it, and does the same for check.
  std::function<void(const std::string &dir)> prepare;
  std::vector<std::string> args;  // "@" stands for the case's folder
  int code;
  // Compared exactly, final newline included. Rows that expect success leave it empty, so their
  // standard error is only printed on a failure.
  std::string err;                // the whole standard error ("@" for the folder); empty: not checked
  std::function<void(const std::string &dir, const std::string &out)> check;
  int limit_kib = 0;              // a file size limit, as a full disk gives (0: none)
};

// Replaces each "@", also inside an argument: "1:@/s.state" becomes "1:", the folder and
// "/s.state". The search restarts at the front each time, so the folder name itself must not
// contain "@" or the loop would not end.
std::string at(const std::string &text, const std::string &dir) {
  std::string s = text;
  for (size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, dir);
  return s;
}

// A run under a file size limit: writes past it fail as on a full disk (the signal ignored).
ProgramRun run_limited(const std::vector<std::string> &args, int limit_kib, const std::string &dir) {
  // An ignored signal stays ignored across exec, so the program sees a failed write instead of
  // being killed. exec also lets the exit status reach system() without a shell in between. If the
  // time limit strikes, timeout returns 124, which no case expects.
  std::string cmd = "trap '' XFSZ; ulimit -f " + std::to_string(limit_kib) + "; exec timeout 60 '" + CYC_PROGRAM + "'";
  // Single quotes carry spaces through the shell, but an argument must not contain a single quote
  // itself.
  for (const std::string &a : args) cmd += " '" + a + "'";
  // Both output files are opened under the same limit, so a limited case must also print little.
  cmd += " >'" + dir + "/stdout.txt' 2>'" + dir + "/stderr.txt'";
  int status = std::system(cmd.c_str());
  ProgramRun r;
  // A run ended by a signal becomes -1, which no case expects, so a crash cannot pass for a
  // refusal.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file_bytes(dir + "/stdout.txt");
  r.err = read_file_bytes(dir + "/stderr.txt");
  return r;
}

// Exactly the 8192 bytes a battery save must have, all zero, so a $42 found afterwards was written
// by the run.
const std::string SAVE(8192, '\0');
const char *NOT_REGULAR = "cannot load @/in.nes: not a regular file\n";

// The cartridge stores $42 at $6000, which is the first byte of the save. The size check comes
// first and is an ASSERT, so bytes[0] is not read from an empty file.
void expect_battery_written(const std::string &path) {
  std::string bytes = read_file_bytes(path);
  ASSERT_EQ(bytes.size(), 8192u) << path;
  EXPECT_EQ((uint8_t)bytes[0], 0x42) << path;
}

// Expected codes are 0 for a run that succeeds, 2 for a file that is refused or cannot be written,
// and 1 when --acccoin gives up. Pipes have no partner here: a program that simply opened one
// would block until the time limit. The sparse sizes are 200 MiB for the image and 1 GiB for the
// others.
std::vector<Case> cases() {
  return {
      // ---- Reading: only regular files, never larger than their kind allows
      {"image_is_a_pipe", [](const std::string &d) { fifo(d + "/in.nes"); }, {"@/in.nes", "--frames", "1"}, 2, NOT_REGULAR,
       [](const std::string &d, const std::string &) { EXPECT_EQ(kind_of(d + "/in.nes"), "fifo"); }},
      {"image_is_a_folder", [](const std::string &d) { folder(d + "/in.nes"); }, {"@/in.nes", "--frames", "1"}, 2,
       NOT_REGULAR, nullptr},
      {"image_is_huge_and_sparse", [](const std::string &d) { sparse(d + "/in.nes", (off_t)200 << 20); },
       {"@/in.nes", "--frames", "1"}, 2, "cannot load @/in.nes: larger than any cartridge or disk image\n", nullptr},
      {"image_through_a_link", [](const std::string &d) { link_to("loop.nes", d + "/in.nes"); },
       {"@/in.nes", "--frames", "1"}, 0, "", nullptr},
      {"battery_save_is_a_pipe", [](const std::string &d) { fifo(d + "/b.sav"); },
       {"@/bat.nes", "--frames", "1", "--save-file", "@/b.sav"}, 2, "cannot read save @/b.sav: not a regular file\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(kind_of(d + "/b.sav"), "fifo"); }},
      {"battery_save_is_a_folder", [](const std::string &d) { folder(d + "/b.sav"); },
       {"@/bat.nes", "--frames", "1", "--save-file", "@/b.sav"}, 2, "cannot read save @/b.sav: not a regular file\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(kind_of(d + "/b.sav"), "folder"); }},
      {"battery_save_is_huge_and_sparse", [](const std::string &d) { sparse(d + "/b.sav", (off_t)1 << 30); },
       {"@/bat.nes", "--frames", "1", "--save-file", "@/b.sav"}, 2, "invalid save @/b.sav: expected exactly 8192 bytes\n",
       [](const std::string &d, const std::string &) {
         // Only the size is checked, since reading a gigabyte back would be slow. A save rewritten
         // by the run would have shrunk to 8192 bytes.
         struct stat st {};
         ASSERT_EQ(stat((d + "/b.sav").c_str(), &st), 0);
         EXPECT_EQ(st.st_size, (off_t)1 << 30) << "a refused save is left as it is";
       }},
      {"state_is_a_pipe", [](const std::string &d) { fifo(d + "/s.state"); },
       {"@/loop.nes", "--frames", "1", "--load-state", "@/s.state"}, 2,
       "--load-state @/s.state: cannot read the save state file\n", nullptr},
      {"state_is_huge_and_sparse", [](const std::string &d) { sparse(d + "/s.state", (off_t)1 << 30); },
       {"@/loop.nes", "--frames", "1", "--load-state", "@/s.state"}, 2,
       "--load-state @/s.state: cannot read the save state file\n", nullptr},
      {"zapper_script_is_a_pipe", [](const std::string &d) { fifo(d + "/z.txt"); },
       {"@/loop.nes", "--frames", "1", "--zapper-port", "1", "--zapper-input", "@/z.txt"}, 2,
       "cannot read Zapper input @/z.txt\n", nullptr},
      {"zapper_script_is_huge_and_sparse", [](const std::string &d) { sparse(d + "/z.txt", (off_t)1 << 30); },
       {"@/loop.nes", "--frames", "1", "--zapper-port", "1", "--zapper-input", "@/z.txt"}, 2,
       "cannot read Zapper input @/z.txt\n", nullptr},

      // ---- Writing through links: the link stays, the file it names is updated
      {"battery_save_through_a_link",
       [](const std::string &d) {
         // The link's target is relative and counts from the folder holding the link, not from the
         // program's working directory.
         folder(d + "/real");
         write_file(d + "/real/b.sav", SAVE);
         link_to("real/b.sav", d + "/b.sav");
       },
       {"@/bat.nes", "--frames", "2", "--save-file", "@/b.sav"}, 0, "",
       [](const std::string &d, const std::string &) {
         // Saving by renaming a new file over the link's own path would turn it into "file" here
         // and leave the real save old.
         EXPECT_EQ(kind_of(d + "/b.sav"), "link");
         expect_battery_written(d + "/real/b.sav");
       }},
      {"battery_save_through_a_dangling_link",
       [](const std::string &d) {
         // The target does not exist yet, only its folder does. The run must treat this as no save
         // so far and then create the file at the far end of the link.
         folder(d + "/real");
         link_to(d + "/real/new.sav", d + "/b.sav");
       },
       {"@/bat.nes", "--frames", "2", "--save-file", "@/b.sav"}, 0, "",
       [](const std::string &d, const std::string &) {
         EXPECT_EQ(kind_of(d + "/b.sav"), "link");
         expect_battery_written(d + "/real/new.sav");
       }},
      {"state_through_a_link",
       [](const std::string &d) {
         folder(d + "/real");
         // Three bytes that are no save state; the check for the CYCSTATE start shows they were
         // replaced.
         write_file(d + "/real/s.state", "old");
         link_to(d + "/real/s.state", d + "/s.state");
       },
       {"@/loop.nes", "--frames", "2", "--save-state", "1:@/s.state"}, 0, "",
       [](const std::string &d, const std::string &) {
         EXPECT_EQ(kind_of(d + "/s.state"), "link");
         EXPECT_EQ(read_file_bytes(d + "/real/s.state").substr(0, 8), "CYCSTATE");
         // Loads the state back through the link. It was saved at frame 1, so the run continues at
         // frame 2, the last of the three frames asked for. The folder is joined by hand because
         // at() is applied only to args and err.
         ProgramRun again = run_program({d + "/loop.nes", "--frames", "3", "--load-state", d + "/s.state"}, "", 60);
         EXPECT_EQ(again.code, 0) << again.err;
         EXPECT_NE(again.out.find("continuing at frame 2\n"), std::string::npos) << again.out;
       }},
      {"hash_file_through_two_links",
       [](const std::string &d) {
         folder(d + "/real");
         write_file(d + "/real/h.txt", "old\n");
         // Two relative links in a row, h.txt to h2.txt to real/h.txt: following just one step
         // would replace h2.txt with a file.
         link_to("real/h.txt", d + "/h2.txt");
         link_to("h2.txt", d + "/h.txt");
       },
       {"@/loop.nes", "--frames", "3", "--hash-out", "@/h.txt"}, 0, "",
       [](const std::string &d, const std::string &) {
         EXPECT_EQ(kind_of(d + "/h.txt"), "link");
         EXPECT_EQ(kind_of(d + "/h2.txt"), "link");
         std::string h = read_file_bytes(d + "/real/h.txt");
         // Beginning with frame 0 shows the old line is gone; the line for frame 2 shows all three
         // frames were written.
         EXPECT_EQ(h.substr(0, 8), "0 trace=");
         EXPECT_NE(h.find("\n2 trace="), std::string::npos) << h;
       }},
      {"screenshot_through_a_link",
       [](const std::string &d) {
         folder(d + "/real");
         write_file(d + "/real/p.png", "old");
         link_to("real/p.png", d + "/p.png");
       },
       {"@/loop.nes", "--frames", "1", "--screenshot", "@/p.png"}, 0, "",
       [](const std::string &d, const std::string &) {
         EXPECT_EQ(kind_of(d + "/p.png"), "link");
         // A PNG file starts with a byte that is not text, followed by the letters PNG, so the
         // comparison begins at offset 1.
         EXPECT_EQ(read_file_bytes(d + "/real/p.png").substr(1, 3), "PNG");
       }},

      // ---- Targets that are not regular files: refused, left as they are
      {"screenshot_to_a_pipe", [](const std::string &d) { fifo(d + "/p.png"); },
       {"@/loop.nes", "--frames", "1", "--screenshot", "@/p.png"}, 2, "cannot write @/p.png\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(kind_of(d + "/p.png"), "fifo"); }},
      {"screenshot_to_a_folder",
       [](const std::string &d) {
         folder(d + "/p.png");
         // The file inside shows that the folder was neither emptied nor replaced.
         write_file(d + "/p.png/keep", "k");
       },
       {"@/loop.nes", "--frames", "1", "--screenshot", "@/p.png"}, 2, "cannot write @/p.png\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(read_file_bytes(d + "/p.png/keep"), "k"); }},
      {"screenshot_through_a_link_to_a_pipe",
       [](const std::string &d) {
         fifo(d + "/pipe");
         link_to("pipe", d + "/p.png");
       },
       {"@/loop.nes", "--frames", "1", "--screenshot", "@/p.png"}, 2, "cannot write @/p.png\n",
       [](const std::string &d, const std::string &) {
         // Both ends are checked: the link must not be replaced and the pipe behind it must not be
         // either.
         EXPECT_EQ(kind_of(d + "/p.png"), "link");
         EXPECT_EQ(kind_of(d + "/pipe"), "fifo");
       }},
      {"screenshot_through_a_link_loop",
       [](const std::string &d) {
         // Each link names the other, so following them never reaches a file; the run must give up
         // with the usual message instead of going round.
         link_to("b.png", d + "/a.png");
         link_to("a.png", d + "/b.png");
       },
       {"@/loop.nes", "--frames", "1", "--screenshot", "@/a.png"}, 2, "cannot write @/a.png\n", nullptr},
      {"state_to_a_pipe", [](const std::string &d) { fifo(d + "/s.state"); },
       {"@/loop.nes", "--frames", "1", "--save-state", "0:@/s.state"}, 2,
       "--save-state @/s.state: cannot write the save state file\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(kind_of(d + "/s.state"), "fifo"); }},
      {"battery_save_to_a_link_to_a_folder",
       [](const std::string &d) {
         folder(d + "/real");
         // The refusal comes from reading the save at the start, so the message is the one for
         // reading, not for writing.
         link_to("real", d + "/b.sav");
       },
       {"@/bat.nes", "--frames", "1", "--save-file", "@/b.sav"}, 2, "cannot read save @/b.sav: not a regular file\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(kind_of(d + "/b.sav"), "link"); }},
      {"hash_file_to_a_pipe", [](const std::string &d) { fifo(d + "/h.txt"); },
       {"@/loop.nes", "--frames", "1", "--hash-out", "@/h.txt"}, 2, "cannot write @/h.txt\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(kind_of(d + "/h.txt"), "fifo"); }},
      {"trace_file_to_a_folder", [](const std::string &d) { folder(d + "/t.txt"); },
       {"@/loop.nes", "--frames", "1", "--trace-frame", "0", "--trace-out", "@/t.txt"}, 2, "cannot write @/t.txt\n",
       nullptr},
      {"memory_dump_to_a_pipe", [](const std::string &d) { fifo(d + "/m.txt"); },
       {"@/loop.nes", "--frames", "1", "--mem-frame", "0", "--mem-out", "@/m.txt"}, 2, "cannot write @/m.txt\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(kind_of(d + "/m.txt"), "fifo"); }},
      {"ring_dump_to_a_folder", [](const std::string &d) { folder(d + "/r.txt"); },
       {"@/loop.nes", "--frames", "1", "--ring-out", "@/r.txt"}, 2, "cannot write @/r.txt\n", nullptr},

      // ---- Write errors (a file size limit fails the writes as a full disk does): reported, old file kept
      {"screenshot_on_a_full_disk", [](const std::string &d) { write_file(d + "/p.png", "old"); },
       {"@/loop.nes", "--frames", "1", "--screenshot", "@/p.png"}, 2, "cannot write @/p.png\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(read_file_bytes(d + "/p.png"), "old"); }, 16},
      {"state_on_a_full_disk", [](const std::string &d) { write_file(d + "/s.state", "old"); },
       {"@/loop.nes", "--frames", "1", "--save-state", "0:@/s.state"}, 2,
       "--save-state @/s.state: cannot write the save state file\n",
       [](const std::string &d, const std::string &) { EXPECT_EQ(read_file_bytes(d + "/s.state"), "old"); }, 64},
      {"hash_file_on_a_full_disk", nullptr, {"@/loop.nes", "--frames", "40", "--hash-out", "@/h.txt"}, 2,
       "cannot write @/h.txt\n", nullptr, 1},

      // ---- --acccoin on cartridges that are not AccuracyCoin: the driver gives up by itself
      {"acccoin_without_a_menu", nullptr, {"@/loop.nes", "--acccoin", "--ram-init", "zeros"}, 1,
       "--acccoin: no AccuracyCoin menu within 3600 frames; is this the AccuracyCoin cartridge?\n",
       [](const std::string &, const std::string &out) {
         // The total is one above the 3600 frames named in the message.
         EXPECT_NE(out.find("frames=3601 "), std::string::npos) << out;
         EXPECT_NE(out.find("%) TIMEOUT\n"), std::string::npos) << out;
       }},
      {"acccoin_menu_that_never_starts", nullptr, {"@/menu.nes", "--acccoin", "--ram-init", "zeros"}, 1,
       "--acccoin: the AccuracyCoin test run did not start within 3600 frames of pressing Start\n",
       [](const std::string &, const std::string &out) {
         // The 3600 frames count from pressing Start, so the total is 32 higher. Zeroed RAM
         // matters here: the cartridge never writes $35, and a random start value could be 1.
         EXPECT_NE(out.find("frames=3632 "), std::string::npos) << out;
         EXPECT_NE(out.find("%) TIMEOUT\n"), std::string::npos) << out;
       }},
  };
}

// Lets GoogleTest show a case by its name instead of dumping the bytes of the struct. It must stay
// in the namespace of Case to be found.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class OutsideFiles : public ::testing::TestWithParam<Case> {};

// Runs one row: builds the folder, expands "@", runs the program, then compares exit code,
// standard error and files. The time limit is tested first, since the other results mean little
// for a run that hung.
TEST_P(OutsideFiles, MessageCodeAndFiles) {
  const Case &c = GetParam();
  const std::string dir = make_temp_dir(std::string("outside_") + c.name);
  // All three cartridges are written before prepare runs, so a row can link to them and must not
  // reuse their names for something else.
  ASSERT_TRUE(write_file(dir + "/loop.nes", nrom_image(LOOP)));
  ASSERT_TRUE(write_file(dir + "/bat.nes", nrom_image(BATTERY, 0x02, 1)));
  ASSERT_TRUE(write_file(dir + "/menu.nes", nrom_image(MENU_ONLY)));
  if (c.prepare) c.prepare(dir);
  // A pipe, link or folder that could not be made would let the run test something else, so the
  // case stops here.
  if (HasFatalFailure()) return;
  std::vector<std::string> args;
  for (const std::string &a : c.args) args.push_back(at(a, dir));
  ProgramRun r = c.limit_kib ? run_limited(args, c.limit_kib, dir) : run_program(args, "", 60);
  ASSERT_FALSE(r.timed_out) << "the run did not end";
  EXPECT_EQ(r.code, c.code) << r.err;
  if (!c.err.empty()) {
    EXPECT_EQ(r.err, at(c.err, dir));
  }
  if (c.check) c.check(dir, r.out);
  // Looks through the whole folder tree, hidden names included, after each case, whether the write
  // succeeded, failed or was refused. grep returns 0 when it finds a name, so any other status is
  // the good result.
  std::string leftovers = "ls -aR '" + dir + "' | grep -q '\\.tmp-'";
  EXPECT_NE(std::system(leftovers.c_str()), 0) << "a temporary file was left behind";
}

// The row's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OutsideFiles, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// nestest shows no AccuracyCoin menu or test run: the suite driver ends the run with a message.
TEST(OutsideFilesRoms, AccCoinOnNestestEnds) {
  SKIP_WITHOUT_TESTROMS();
  ProgramRun r = run_program({testrom_path("nes-test-roms/other/nestest.nes"), "--acccoin"}, "", 300);
  ASSERT_FALSE(r.timed_out) << "the run did not end";
  EXPECT_EQ(r.code, 1) << r.err;
  // Only the start of the message is fixed, since this test does not depend on which of the
  // driver's waits ran out.
  EXPECT_EQ(r.err.rfind("--acccoin: ", 0), 0u) << r.err;
  EXPECT_NE(r.out.find(" TIMEOUT\n"), std::string::npos) << r.out;
}

}  // namespace
