// Disk images through the real program: the BIOS search and its refusals, the drive options, the
// disk save written at exit and put back on the next run, Mesen-style IPS import and export, damaged
// saves and patches refused with the file left as it was, a save that cannot be written, and disk
// events driving the one-button swap. The project's test BIOS and disks built by the tests only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "fds_disk.h"
#include "run_program.h"
#include "runtime/disk.h"
#include "testroms.h"

namespace {

std::string bytes_of(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }
bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// gtest builds a new fixture for each TEST_F, so these initialisers run again for every test. They
// run in declaration order: disk uses dir, so dir must stay above it. The in-memory image is the
// reference that patches are applied to and that the file on disk is compared with.
struct DiskRun : ::testing::Test {
  std::string dir = make_temp_dir("disk_run_test");
  std::string bios = fds_fixture_path("fds_test_bios.bin");
  std::vector<uint8_t> image = fds_image(fds_swapper_sides(), FdsForm::FWNES);
  std::string disk = dir + "/swap.fds";
  void SetUp() override {
    // ASSERT in SetUp keeps the test body from running, so a missing BIOS or an unwritable folder
    // shows up here and not as a puzzling program failure later.
    ASSERT_EQ(fds_fixture("fds_test_bios.bin").size(), 8192u) << "test BIOS fixture missing";
    ASSERT_TRUE(write_file(disk, bytes_of(image)));
  }
  // The disk path always goes first, ahead of the options. Tests that need another image, such as
  // a .qd or a one-side disk, call run_program themselves.
  ProgramRun run(std::vector<std::string> args) {
    args.insert(args.begin(), disk);
    return run_program(args, dir, 60);
  }
  // Where a side A file's data bytes lie in the image (after the data block's type byte).
  size_t data_offset_of_last_file() {
    std::vector<std::vector<uint8_t>> blocks = fds_side_blocks(fds_swapper_sides()[0]);
    // The .fds image starts with a 16-byte header, and the blocks of side A follow it back to
    // back. Adding up every block but the last gives the start of the last one, which has to be a
    // data block for the result to point at file data.
    size_t at = 16;
    for (size_t i = 0; i + 1 < blocks.size(); i++) at += blocks[i].size();
    return at + 1;
  }
  // A patch that changes four data bytes of side A.
  std::string patch() {
    const size_t at = data_offset_of_last_file();
    std::string p = "PATCH";
    // An IPS record is a three-byte offset and a two-byte length, both high byte first, then the
    // data. For an offset of 0x1234 these bytes are 00 12 34 00 04. The offset field can't reach
    // beyond 16 MB.
    p += (char)(at >> 16), p += (char)(at >> 8), p += (char)at, p += '\0', p += '\4';
    p += std::string("\x5A\x5B\x5C\x5D", 4);
    return p + "EOF";
  }
  std::vector<uint8_t> applied(const std::string &ips) {
    size_t n = 0;
    // The first call has no output buffer and only reports the patched size in n. The second fills
    // a buffer of at least the image's size, which is then cut to the n it reports, so two results
    // compare equal only if their lengths match too.
    EXPECT_TRUE(nes_fds_ips_apply((const uint8_t *)ips.data(), ips.size(), image.data(), image.size(), nullptr, 0, &n));
    std::vector<uint8_t> out(std::max(n, image.size()));
    EXPECT_TRUE(nes_fds_ips_apply((const uint8_t *)ips.data(), ips.size(), image.data(), image.size(), out.data(),
                                  out.size(), &n));
    out.resize(n);
    return out;
  }
};

TEST_F(DiskRun, StartsWithTheTestBios) {
  ProgramRun r = run({"--frames", "30", "--fds-bios", bios});
  ASSERT_EQ(r.code, 0) << r.err;
  // The CRC is worked out from the fixture itself, so the expected line still holds if the test
  // BIOS is rebuilt.
  const uint32_t crc = [&] {
    std::vector<uint8_t> b = fds_fixture("fds_test_bios.bin");
    return cyc_crc32(0, b.data(), b.size());
  }();
  char line[2048];
  std::snprintf(line, sizeof line, "fds: %s, 2 sides, BIOS %s (CRC32 %08X), drive loaded\n", disk.c_str(), bios.c_str(),
                crc);
  EXPECT_TRUE(has(r.out, line)) << r.out;
  EXPECT_TRUE(has(r.out, "fds: side 0 in the drive at exit, 0 disk bytes written, 0 disk saves written (no --save-file: "
                         "in memory only)"))
      << r.out;
  EXPECT_TRUE(has(r.out, "fds hle: HLE OFF; ")) << r.out;
  EXPECT_FALSE(has(r.out, "fds hle: auto-swap")) << "no option given, no plan line";

  // No side in the drive at power-on.
  r = run({"--frames", "5", "--fds-bios", bios, "--fds-boot-disk", "none"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "drive empty\n")) << r.out;
  // Sides count from 0 over the whole set: 1A is side 0, 1B is side 1, 2A is side 2. Side -1 means
  // an empty drive.
  EXPECT_TRUE(has(r.out, "fds: side -1 in the drive at exit")) << r.out;

  // The raw form by its name, with every drive option.
  const std::string qd = dir + "/swap.qd";
  ASSERT_TRUE(write_file(qd, bytes_of(fds_image(fds_swapper_sides(), FdsForm::RAW))));
  // The boot side is given as 1B here, so side 1 at exit shows that the option was obeyed, as the
  // default start leaves side 0 in the drive.
  r = run_program({qd, "--frames", "30", "--fds-bios", bios, "--fds-profile", "hardware", "--fds-crc", "mesen",
                   "--fds-crc-check", "--fds-write-protect", "--fds-write-at", "mesen", "--fds-boot-disk", "1B"},
                  dir, 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "fds: " + qd + ", 2 sides")) << r.out;
  EXPECT_TRUE(has(r.out, "fds: side 1 in the drive at exit")) << r.out;
}

TEST_F(DiskRun, AutomaticSwapRunsTheSwapperToTheEnd) {
  // The words are given in mixed case, one with an underscore, to check that the parser takes such
  // spellings; the plan line prints both in the plain form.
  ProgramRun r = run({"--frames", "900", "--fds-bios", bios, "--fds-hle", "AUTO_SWAP,Fast-Load"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "fds hle: auto-swap on (cli), fast-load on (cli)\n")) << r.out;
  EXPECT_TRUE(has(r.out, "fds hle: HLE SWAP FAST; ")) << r.out;
  EXPECT_TRUE(has(r.out, "1 auto swap,")) << r.out;
  EXPECT_TRUE(has(r.out, "fds: side 1 in the drive at exit")) << r.out;
  // A one-side disk cannot swap: the plan says why.
  const std::string one = dir + "/one.fds";
  ASSERT_TRUE(write_file(one, bytes_of(fds_image(fds_sound_sides(), FdsForm::FWNES))));
  r = run_program({one, "--frames", "5", "--fds-bios", bios, "--fds-hle", "auto-swap"}, dir, 60);
  // A refused auto-swap is not an error: the run goes on without it and exits with 0, and only the
  // plan line and the status text tell the user. The word in brackets says where each setting came
  // from, the command line or the default.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "fds hle: auto-swap REFUSED (cli): the image has one side, fast-load off (default)\n")) << r.out;
  EXPECT_TRUE(has(r.out, "fds hle: HLE OFF (NO SWAP); ")) << r.out;
}

TEST_F(DiskRun, DiskEventsAndTheOneButtonSwap) {
  // The first action only peeks, with no target yet. The second, one frame later, ejects side 0
  // and aims at side 1, which goes in 30 frames on, at 131. The later events work by hand: 2A is
  // refused because a two-side image has only sides 0 and 1, and insert=1B because side 0 is
  // already in the drive.
  ProgramRun r = run({"--frames", "260", "--fds-bios", bios, "--fds-event", "100:action", "--fds-event", "101:action",
                      "--fds-event", "200:eject", "--fds-event", "210:select=2A", "--fds-event", "211:select=1A",
                      "--fds-event", "220:insert", "--fds-event", "230:insert=1B", "--fds-event", "240:eject",
                      "--fds-event", "241:eject"});
  ASSERT_EQ(r.code, 0) << r.err;
  const char *const lines[] = {
      "[cyc disk] f=100 disk action: peek (side 0, target -1)\n",
      "[cyc disk] f=101 eject side 0 (disk action)\n",
      "[cyc disk] f=101 disk action: swap (side -1, target 1)\n",
      "[cyc disk] f=131 insert side 1 (disk action)\n",
      "[cyc disk] f=200 eject\n",
      "[cyc disk] f=210 select side 2 (refused: drive not empty or no such side)\n",
      "[cyc disk] f=211 select side 0\n",
      "[cyc disk] f=220 insert side 0\n",
      "[cyc disk] f=230 insert side 1 (refused: drive not empty or no such side)\n",
      "[cyc disk] f=240 eject\n",
      "[cyc disk] f=241 eject (drive already empty)\n",
  };
  // Each search starts where the last match began, so the lines must appear in this order, with
  // other output allowed between them. That start is not moved past the match, so two equal
  // entries would match the same text; the frame numbers keep these apart.
  size_t at = 0;
  for (const char *line : lines) {
    size_t found = r.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << r.out;
    at = found;
  }
  EXPECT_TRUE(has(r.out, "fds: side -1 in the drive at exit")) << r.out;
}

TEST_F(DiskRun, SavesWrittenAtExitAndPutBack) {
  const std::string ips = dir + "/mesen.ips", save = dir + "/swap.fdssave", out = dir + "/out.ips";
  ASSERT_TRUE(write_file(ips, patch()));
  // Five frames are enough because the import itself changes a side. The save at exit therefore
  // has something to write without the disk's program writing anything.
  ProgramRun r = run({"--frames", "5", "--fds-bios", bios, "--fds-import-ips", ips, "--save-file", save,
                      "--fds-export-ips", out});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "fds: no disk save yet at " + save + "; writes will be saved there\n")) << r.out;
  EXPECT_TRUE(has(r.out, "fds: Mesen save " + ips + ": 1 side from it (written to the disk save at the next save)\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "[cyc disk] f=5 saved 1 changed side to " + save + "\n")) << r.out;
  EXPECT_TRUE(has(r.out, "1 disk save written to " + save)) << r.out;
  // The export, applied to the image, gives what the import gave.
  const std::string exported = read_file_bytes(out);
  ASSERT_EQ(exported.substr(0, 5), "PATCH");
  // The patched images are compared, not the patch bytes, since the same change can be cut into
  // IPS records in more than one way.
  EXPECT_EQ(applied(exported), applied(patch()));
  const std::string saved = read_file_bytes(save);
  // The edits below index fixed places in the header, such as 8, 12 and 35, so a short file must
  // stop the test here.
  ASSERT_GE(saved.size(), 44u);
  EXPECT_EQ(saved.substr(0, 8), std::string("QXFDSAV\x1A", 8));

  // The next run puts it back and, nothing having changed, writes nothing.
  r = run({"--frames", "5", "--fds-bios", bios, "--save-file", save, "--ring-out", dir + "/ring.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "fds: disk save " + save + ": 1 changed side put back\n")) << r.out;
  EXPECT_TRUE(has(r.out, "0 disk saves written to " + save)) << r.out;
  EXPECT_EQ(read_file_bytes(save), saved);
  EXPECT_TRUE(has(read_file_bytes(dir + "/ring.txt"), "fds.load")) << "the put-back is in the event ring";

  // Damaged or foreign saves are refused and left as they are.
  auto fix_crc = [](std::string s) {
    const uint32_t c = cyc_crc32(0, s.data(), s.size() - 4);
    std::memcpy(&s[s.size() - 4], &c, 4);
    return s;
  };
  std::string newer = saved;
  // The version follows the eight-byte signature, so byte 8 is its first byte.
  newer[8] = 2;
  std::string bent_stream = saved;
  bent_stream[60] ^= 1;
  std::string other_image = saved;
  other_image[12] ^= 1;
  std::string decreasing = saved;
  decreasing[35] = 2;  // more records than there are
  struct Case {
    const char *name;
    std::string bytes, reason;
  } cases[] = {
      {"truncated", saved.substr(0, saved.size() - 10), "corrupt or truncated"},
      {"shorter than a header", saved.substr(0, 40), "corrupt or truncated"},
      {"last bytes altered", saved.substr(0, saved.size() - 1) + char(saved.back() ^ 0x40), "corrupt or truncated"},
      {"a stream byte changed (record CRC)", fix_crc(bent_stream), "corrupt or truncated"},
      {"a record too many", fix_crc(decreasing), "corrupt or truncated"},
      {"a newer version", fix_crc(newer), "written by a newer version"},
      {"another image", fix_crc(other_image), "made for a different disk image"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const std::string bad = dir + "/bad.fdssave";
    ASSERT_TRUE(write_file(bad, k.bytes));
    r = run({"--frames", "5", "--fds-bios", bios, "--save-file", bad});
    EXPECT_EQ(r.code, 2);
    // The whole of standard error is compared, so an extra message fails the case as well. The
    // file is read back afterwards to show that a refused save is neither repaired nor replaced.
    EXPECT_EQ(r.err, "disk save " + bad + " is " + k.reason +
                         "; not applied, left as it is (move it away to start from the image)\n");
    EXPECT_EQ(read_file_bytes(bad), k.bytes);
  }
}

TEST_F(DiskRun, BadPatchesAndUnwritableSaves) {
  const std::string good = patch();
  std::string past = good;
  // Byte 9 is the low byte of the record length, after the five-byte signature, the three-byte
  // offset and the high length byte. The record now claims 64 data bytes where only seven bytes
  // are left, the four data bytes and EOF.
  past[9] = '\x40';  // a literal record longer than the patch
  std::string sides = "PATCH";
  // This record is well formed: offset 4, length 1, value 7. It must be refused for what it
  // changes, not for its shape. The length 6 is passed because the literal starts with zero bytes,
  // which would otherwise end the string at once.
  sides += std::string("\0\0\4\0\1\7", 6) + "EOF";  // the header's side count changed
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"no EOF", good.substr(0, good.size() - 3)},
      {"a record past the end of the patch", past},
      {"not a patch", "PATCX" + good.substr(5)},
      {"another side count", sides},
  };
  // All the cases share one save path, so a save wrongly written by one of them would also be seen
  // by those after it.
  const std::string ips = dir + "/bad.ips", save = dir + "/s.fdssave";
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(write_file(ips, k.bytes));
    ProgramRun r = run({"--frames", "5", "--fds-bios", bios, "--fds-import-ips", ips, "--save-file", save});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(has(r.err, ips + " is not a Mesen disk save for this image\n")) << r.err;
    EXPECT_TRUE(read_file_bytes(save).empty()) << "nothing written on a refusal";
  }
  ProgramRun r = run({"--frames", "5", "--fds-bios", bios, "--fds-import-ips", dir + "/none.ips"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cannot read " + dir + "/none.ips\n");

  // A change that cannot be saved is an error at exit, never a quiet success.
  ASSERT_TRUE(write_file(ips, good));
  // The folders exist, but the path is too long for the writer's temporary file.
  std::string lost = dir;
  // Each name is 200 characters, below the usual limit of 255 for a single name, so mkdir succeeds
  // while the path grows by 5 * 201 = 1005 characters. Each folder has to exist before the next
  // can be made inside it.
  for (int i = 0; i < 5; i++) {
    lost += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(lost.c_str(), 0755), 0);
  }
  lost += "/s.fdssave";
  r = run({"--frames", "5", "--fds-bios", bios, "--fds-import-ips", ips, "--save-file", lost});
  EXPECT_EQ(r.code, 2) << r.out;
  // The patch was valid and the run went to its end, so exit code 2 comes from the failed write
  // alone. The count of saves written must stay at 0.
  EXPECT_TRUE(has(r.err, "cannot write disk save " + lost + "; previous file retained\n")) << r.err;
  EXPECT_TRUE(has(r.out, "0 disk saves written to " + lost)) << r.out;
}

TEST_F(DiskRun, RefusalsBeforePowerOn) {
  const std::string bad_bios = dir + "/long.rom";
  // One byte too many gives the 8193 bytes that the refusal reports.
  ASSERT_TRUE(write_file(bad_bios, bytes_of(fds_fixture("fds_test_bios.bin")) + "x"));
  // A file that is what its sidecar describes, 16 bytes: the BIOS is 8 KB whatever a sidecar says.
  const std::string small_bios = dir + "/small.rom", small_bytes = "sixteen bytes!!!";
  ASSERT_TRUE(write_file(small_bios, small_bytes));
  char small_crc[9];
  std::snprintf(small_crc, sizeof small_crc, "%08X", cyc_crc32(0, small_bytes.data(), small_bytes.size()));
  // The sidecar shares the ROM's name and gives its true CRC and size, so the file matches it
  // fully and only the fixed BIOS size is left as a reason to refuse.
  ASSERT_TRUE(write_file(dir + "/small.toml", std::string("crc32 = 0x") + small_crc + "\nsize = 16\n"));
  const std::string qd = dir + "/swap.qd", ragged = dir + "/ragged.fds";
  ASSERT_TRUE(write_file(qd, bytes_of(fds_image(fds_swapper_sides(), FdsForm::RAW))));
  // Four extra bytes leave a part of a side at the end; the expected message counts them as
  // image.size() + 4.
  ASSERT_TRUE(write_file(ragged, bytes_of(image) + "tail"));
  // Each case gives its full argument list, because some replace the disk. The x.ips named for the
  // import is not created, so the exact message also shows that the image is checked before the
  // patch is read. The paths /a and /A differ only in case and must count as the same file.
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string err;  // the whole of standard error, or its start when it ends in "*"
  } cases[] = {
      {"no BIOS headless", {disk, "--frames", "1"},
       disk + " needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, give --fds-bios FILE, or build "
              "with game.toml [fds] bios (the window reads [FDS] Bios in its config.ini; headless runs do not).\n"},
      {"a missing --fds-bios", {disk, "--frames", "1", "--fds-bios", dir + "/gone.rom"},
       "Cannot read the FDS BIOS " + dir + "/gone.rom (--fds-bios).\n"},
      {"a wrong --fds-bios", {disk, "--frames", "1", "--fds-bios", bad_bios},
       bad_bios + " (--fds-bios) is not the FDS BIOS: 8193 bytes, CRC32 *"},
      {"a BIOS its sidecar says is 16 bytes", {disk, "--frames", "1", "--fds-bios", small_bios},
       small_bios + " (--fds-bios) is not the FDS BIOS: 16 bytes, CRC32 " + small_crc + "; expected 8192 bytes, CRC32 " +
           small_crc + " (its sidecar's size 16 is refused: the BIOS is 8192 bytes).\nTo use the right file, give "
           "--fds-bios the RAM Adapter BIOS.\n"},
      {"--acccoin", {disk, "--acccoin", "--fds-bios", bios}, "--acccoin/--spam need a cartridge\n"},
      {"export from a .qd", {qd, "--frames", "1", "--fds-bios", bios, "--fds-export-ips", dir + "/x.ips"},
       "--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves\n"},
      {"import into a ragged image", {ragged, "--frames", "1", "--fds-bios", bios, "--fds-import-ips", dir + "/x.ips"},
       "--fds-export-ips / --fds-import-ips: the image is not a whole number of sides (" +
           std::to_string(image.size() + 4) + " bytes)\n"},
      {"the save is the image", {disk, "--frames", "1", "--fds-bios", bios, "--save-file", disk},
       disk + " is the disk image; saves never write the image\n"},
      {"the export is the image", {disk, "--frames", "1", "--fds-bios", bios, "--fds-export-ips", disk},
       disk + " is the disk image; saves never write the image\n"},
      {"save and export the same file",
       {disk, "--frames", "1", "--fds-bios", bios, "--save-file", dir + "/a", "--fds-export-ips", dir + "/A"},
       "the disk save and --fds-export-ips must be different files\n"},
      {"an unknown fast-load word", {disk, "--frames", "1", "--fds-bios", bios, "--fds-hle", "fast-load,auto"},
       "--fds-hle: unknown word at 'auto' (auto-swap, fast-load, all, off)\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ProgramRun r = run_program(k.args, dir, 60);
    EXPECT_EQ(r.code, 2);
    if (k.err.back() == '*') {
      // Looking backwards from position 0 can only match at the start, so this is a prefix test.
      // It lets the wrong-BIOS case leave out the CRC and the text after it.
      EXPECT_EQ(r.err.rfind(k.err.substr(0, k.err.size() - 1), 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, k.err);
    }
    EXPECT_FALSE(has(r.out, "ppu: implementation")) << "refused before power-on";
  }
  // Two of the cases named the disk image as the file to write, so its bytes are checked once all
  // of them have run.
  EXPECT_EQ(read_file_bytes(disk), bytes_of(image));
}

// CPU RAM from a memory dump's "ram OFFS: XX XX ..." rows.
std::vector<int> dump_ram(const std::string &dump) {
  // Offsets that no row covers stay at -1, which no byte can equal. A single row "ram 0300: 01 02"
  // gives 0x302 entries, with the first 0x300 at -1.
  std::vector<int> bytes;
  size_t at = 0;
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(at, end - at);
    // The position moves on before the row is tested; otherwise a skipped row would be read for
    // ever. After a last line with no newline it ends up past the size, which stops the loop.
    at = end + 1;
    if (line.rfind("ram ", 0) != 0 || line.find(':') == std::string::npos) continue;
    size_t offset = std::strtoul(line.c_str() + 4, nullptr, 16);
    const char *p = line.c_str() + line.find(':') + 1;
    char *next = nullptr;
    // strtoul leaves next equal to p when it finds no more hex digits, and that ends the row. Rows
    // can therefore be of any length and come in any order.
    for (unsigned long v = std::strtoul(p, &next, 16); next != p; v = std::strtoul(p, &next, 16)) {
      if (bytes.size() <= offset) bytes.resize(offset + 1, -1);
      bytes[offset++] = (int)v;
      p = next;
    }
  }
  return bytes;
}

TEST_F(DiskRun, IrqTestRomPassesHeadless) {
  SKIP_WITHOUT_TESTROMS();
  const std::string rom = testrom_path("nes-test-roms/fdsirqtests/fdsirqtests.fds");
  const std::string mem = dir + "/mem.txt";
  // The dump is asked for at frame 1499 of a 1500-frame run, to give the ROM as long as possible
  // to finish its tests.
  ProgramRun r = run_program({rom, "--frames", "1500", "--fds-bios", bios, "--mem-frame", "1499", "--mem-out", mem},
                             dir, 120);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "fds: " + rom + ", 1 side, ")) << r.out;
  std::vector<int> ram = dump_ram(read_file_bytes(mem));
  // The highest address read below is 0x419, and indexing a vector checks no bounds, so a short or
  // empty dump must stop here. A gap inside the range reads as -1 and fails the comparison.
  ASSERT_GE(ram.size(), 0x41Au);
  EXPECT_EQ(ram[0x303], 0x15);
  for (int a = 0x405; a <= 0x419; a++) EXPECT_EQ(ram[a], 0x4F) << std::hex << a;
}

}  // namespace
