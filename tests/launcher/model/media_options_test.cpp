// Media options through the test host (the NES descriptor offers only integer scaling): the game
// password record and text file, the battery save's import and clear with backups that are never
// overwritten and never skipped, the MSU-1 copy of an image, and the plain option operations.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/digest.h"
#include "launcher/model/model.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;

// ---- Game password

struct Password : ::testing::Test {
  std::string dir = make_temp_dir("password");
  std::string record = dir + "/game.sav";
  TestHost host;
};

TEST_F(Password, RecordRoundTripAndFileGrowth) {
  struct Case {
    const char *name;
    std::string existing;  // the file before the commit ("" none)
    int file_size, offset;
    size_t final_size;
  } cases[] = {
      {"new_file_default_size", "", 0, 0, 2048},
      {"short_file_grows_to_2048", std::string(100, 'x'), 0, 0, 2048},
      {"record_past_the_least_size", "", 64, 100, 122},
      {"negative_offset_counts_as_0", "", 32, -5, 32},
      {"longer_file_keeps_its_length", std::string(3000, 'y'), 0, 10, 3000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(record);
    if (!c.existing.empty()) {
      ASSERT_TRUE(write_file(record, c.existing));
    }
    TestHost h;
    h.with_password_record(record, c.file_size, c.offset);
    LauncherModel &m = h.init();
    EXPECT_STREQ(m.password_text, "");
    ASSERT_EQ(launcher_model_password_commit(&m, "1234-5678-8765"), 1);
    EXPECT_STREQ(m.password_text, "1234-5678-8765");
    std::string file = read_text(record);
    ASSERT_EQ(file.size(), c.final_size);
    size_t at = c.offset > 0 ? size_t(c.offset) : 0;
    EXPECT_EQ(file.substr(at, 9), std::string("QZRPASS\0\1", 9));
    EXPECT_EQ(file.substr(at + 9, 12), std::string("\1\2\3\4\5\6\7\x08\x08\7\6\5", 12));
    // What lay outside the record stays; what was added is zero bytes.
    for (size_t i = 0; i < file.size(); i++) {
      if (i >= at && i < at + 22) continue;
      char want = i < c.existing.size() ? c.existing[i] : '\0';
      ASSERT_EQ(file[i], want) << "byte " << i;
    }
    // A fresh model reads it back at start.
    TestHost again;
    again.with_password_record(record, c.file_size, c.offset);
    EXPECT_STREQ(again.init().password_text, "1234-5678-8765");
  }
}

TEST_F(Password, RecordTextsRefusedWithoutWriting) {
  host.with_password_record(record, 0, 0);
  LauncherModel &m = host.init();
  ASSERT_EQ(launcher_model_password_commit(&m, " 1111 2222\t3333-4444\r\n"), 0);  // 16 digits
  ASSERT_EQ(launcher_model_password_commit(&m, " 1111 2222\t3333\r\n"), 1);
  EXPECT_STREQ(m.password_text, "1111-2222-3333");
  const std::string written = read_text(record);
  for (const char *bad : {"1234-5678-123", "1234-5678-12345", "1234-5678-1230", "1234-5678-1239", "1234-5678-123a",
                          "1234+5678-1234", "", "------------"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(launcher_model_password_commit(&m, bad), 0);
    EXPECT_EQ(read_text(record), written);
    EXPECT_STREQ(m.password_text, "1111-2222-3333");
  }
  EXPECT_EQ(launcher_model_password_commit(&m, nullptr), 0);
  // A missing file is not created by a refused text.
  fs::remove(record);
  EXPECT_EQ(launcher_model_password_commit(&m, "9999-9999-9999"), 0);
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(Password, DamagedRecordsShowNothing) {
  host.with_password_record(record, 0, 0);
  LauncherModel &m = host.init();
  ASSERT_EQ(launcher_model_password_commit(&m, "1234-5678-1234"), 1);
  const std::string good = read_text(record);
  auto shows = [&](const std::string &file) {
    EXPECT_TRUE(write_file(record, file));
    launcher_model_password_reload(&m);
    return std::string(m.password_text);
  };
  EXPECT_EQ(shows(good), "1234-5678-1234");
  std::string bad_check = good;
  bad_check[21] = char(bad_check[21] ^ 0x40);
  EXPECT_EQ(shows(bad_check), "");
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  EXPECT_EQ(shows(bad_magic), "");
  std::string bad_version = good;
  bad_version[8] = 2;
  EXPECT_EQ(shows(bad_version), "");
  EXPECT_EQ(shows(good.substr(0, 21)), "");
  // A digit 0 or 9 shows nothing whatever the check byte says.
  for (char digit : {char(0), char(9)}) {
    std::string d = good;
    d[9 + 5] = digit;
    for (int check = 0; check < 256; check++) {
      d[21] = char(check);
      ASSERT_EQ(shows(d), "") << "digit " << int(digit) << " check " << check;
    }
  }
  fs::remove(record);
  EXPECT_EQ(shows(""), "");
}

TEST_F(Password, TextFile) {
  const std::string text = dir + "/password.txt";
  ASSERT_TRUE(write_file(text, "ABCD-1234\r\nsecond line\n"));
  host.with_password_text(text);
  LauncherModel &m = host.init();
  EXPECT_STREQ(m.password_text, "ABCD-1234");
  ASSERT_EQ(launcher_model_password_commit(&m, "NEW PASS"), 1);
  EXPECT_EQ(read_text(text), "NEW PASS\n");
  EXPECT_STREQ(m.password_text, "NEW PASS");
  ASSERT_EQ(launcher_model_password_commit(&m, nullptr), 1);
  EXPECT_EQ(read_text(text), "\n");
  EXPECT_STREQ(m.password_text, "");
  // Only the first 127 characters show.
  ASSERT_TRUE(write_file(text, std::string(300, 'p') + "\n"));
  launcher_model_password_reload(&m);
  EXPECT_EQ(std::string(m.password_text), std::string(127, 'p'));
  // A folder in the text file's place: nothing written, the shown text kept.
  fs::remove(text);
  fs::create_directory(text);
  EXPECT_EQ(launcher_model_password_commit(&m, "X"), 0);
  EXPECT_EQ(std::string(m.password_text), std::string(127, 'p'));
  EXPECT_TRUE(fs::is_directory(text));
  // With a record file as well, the record is the password.
  TestHost both;
  both.with_password_text(dir + "/other.txt").with_password_record(record, 0, 0);
  ASSERT_TRUE(write_file(dir + "/other.txt", "from text\n"));
  LauncherModel &b = both.init();
  EXPECT_STREQ(b.password_text, "");
  ASSERT_EQ(launcher_model_password_commit(&b, "888888888888"), 1);
  EXPECT_STREQ(b.password_text, "8888-8888-8888");
  EXPECT_EQ(read_text(dir + "/other.txt"), "from text\n");
}

// ---- Battery save

struct Sram : ::testing::Test {
  std::string dir = make_temp_dir("sram");
  std::string save = dir + "/game.srm";
  std::string bak = save + ".bak";
  TestHost host;
  LauncherModel *m = nullptr;
  void SetUp() override { m = &host.with_sram(save).init(); }
  std::string pick(const std::string &name, const std::string &content) {
    std::string p = dir + "/" + name;
    EXPECT_TRUE(write_file(p, content));
    return p;
  }
};

TEST_F(Sram, ImportsKeepEveryReplacedSave) {
  // No save yet: nothing to keep.
  ASSERT_EQ(launcher_model_import_sram(m, pick("first.srm", "first").c_str()), 1);
  EXPECT_EQ(read_text(save), "first");
  EXPECT_FALSE(fs::exists(bak));
  // Each import keeps the save it replaces; an older backup moves aside instead of being lost.
  ASSERT_EQ(launcher_model_import_sram(m, pick("second.srm", "second").c_str()), 1);
  EXPECT_EQ(read_text(bak), "first");
  ASSERT_EQ(launcher_model_import_sram(m, pick("third.srm", "third").c_str()), 1);
  EXPECT_EQ(read_text(save), "third");
  EXPECT_EQ(read_text(bak), "second");
  EXPECT_EQ(read_text(bak + ".1"), "first");
  // Importing the save it already is replaces nothing.
  ASSERT_EQ(launcher_model_import_sram(m, pick("third-again.srm", "third").c_str()), 1);
  EXPECT_EQ(read_text(bak), "second");
  EXPECT_FALSE(fs::exists(bak + ".2"));
  // Clearing keeps the save and removes it; a second clear has nothing to do.
  ASSERT_EQ(launcher_model_clear_sram(m), 1);
  EXPECT_FALSE(fs::exists(save));
  EXPECT_EQ(read_text(bak), "third");
  EXPECT_EQ(read_text(bak + ".2"), "second");
  EXPECT_EQ(launcher_model_clear_sram(m), 1);
  // A save that the backup already holds needs no second copy.
  ASSERT_TRUE(write_file(save, "third"));
  ASSERT_EQ(launcher_model_clear_sram(m), 1);
  EXPECT_FALSE(fs::exists(save));
  EXPECT_FALSE(fs::exists(bak + ".3"));
  // A source that cannot be read changes nothing.
  ASSERT_TRUE(write_file(save, "kept"));
  EXPECT_EQ(launcher_model_import_sram(m, (dir + "/missing.srm").c_str()), 0);
  EXPECT_EQ(launcher_model_import_sram(m, dir.c_str()), 0);
  EXPECT_EQ(launcher_model_import_sram(m, ""), 0);
  EXPECT_EQ(read_text(save), "kept");
  // Clearing a save the backup does not hold yet copies it first.
  ASSERT_EQ(launcher_model_clear_sram(m), 1);
  EXPECT_EQ(read_text(bak), "kept");
  EXPECT_EQ(read_text(bak + ".3"), "third");
  // Without a save path in the descriptor there is nothing to do.
  TestHost none;
  LauncherModel &n = none.init();
  EXPECT_EQ(launcher_model_import_sram(&n, pick("x.srm", "x").c_str()), 0);
  EXPECT_EQ(launcher_model_clear_sram(&n), 0);
}

TEST_F(Sram, NothingReplacedOrRemovedWithoutItsBackup) {
  const std::string source = pick("new.srm", "new save");
  struct Case {
    const char *name;
    bool full_disk;
  } cases[] = {{"backup_name_is_a_folder", false}, {"disk_full", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old_save(4096, 's');
    ASSERT_TRUE(write_file(save, old_save));
    if (!c.full_disk) fs::create_directory(bak);
    const std::set<std::string> before = entries(dir);
    int imported, cleared;
    {
      std::optional<FileSizeLimit> limit;
      if (c.full_disk) limit.emplace(1000);
      imported = launcher_model_import_sram(m, source.c_str());
      cleared = launcher_model_clear_sram(m);
    }
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(read_text(save), old_save);
    EXPECT_EQ(entries(dir), before);  // no temporary left
    fs::remove_all(bak);
  }
}

// ---- MSU-1 copy

const std::string kMsuPatch = std::string("PATCH") + std::string("\0\0\x10\0\3MSU", 8) + "EOF";

struct Msu1 : ::testing::Test {
  std::string dir = make_temp_dir("msu1");
  std::string content = std::string(2048, 'r');
  std::string patch_path = dir + "/msu.ips";
  // An image whose CRC-32 the host declares, so that the MSU-1 patch is offered for it.
  LauncherModel &start(TestHost &host, const std::string &image_name, const std::string &patch) {
    EXPECT_TRUE(write_file(dir + "/" + image_name, content));
    EXPECT_TRUE(write_file(patch_path, patch));
    host.with_msu1(patch_path);
    host.info.expected_crc32 = kelmui_crc32_compute(content.data(), content.size());
    host.info.expected_crc32_set = 1;
    return host.init((dir + "/" + image_name).c_str());
  }
};

TEST_F(Msu1, WritesTheCopyBesideTheImageAndSwitchesToIt) {
  struct Case {
    const char *image, *copy;
  } cases[] = {{"game.sfc", "game.msu1.sfc"}, {"game", "game.msu1"}, {"my.game.smc", "my.game.msu1.smc"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.image);
    TestHost host;
    LauncherModel &m = start(host, c.image, kMsuPatch);
    ASSERT_EQ(m.msu1_patch_pending, 1);
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(&m);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string copy = dir + "/" + c.copy;
    EXPECT_EQ(err, "launcher: wrote MSU-1 patched ROM: " + copy + "\n");
    std::string want = content;
    want.replace(0x10, 3, "MSU");
    EXPECT_EQ(read_text(copy), want);
    EXPECT_EQ(std::string(m.rom_path), copy);
    EXPECT_EQ(m.msu1_patch_done, 1);
    EXPECT_EQ(m.msu1_patch_pending, 0);
  }
}

TEST_F(Msu1, RefusedPatchesWriteNothing) {
  struct Case {
    const char *name;
    std::string patch;
    std::string message_tail;
  } cases[] = {
      {"cut_off", std::string("PATCH") + std::string("\0\0\x10\0\3MSU", 8), ")\n"},
      {"not_ips", "BPS1........................", ")\n"},
      {"result_over_the_cap", "IPS32" + std::string("\xFF\xFF\xFF\0\0\1x", 7) + "EEOF",
       "): the result would be larger than 64 MB\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestHost host;
    LauncherModel &m = start(host, "game.sfc", c.patch);
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(&m);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "launcher: IPS patch failed (" + patch_path + c.message_tail);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"game.sfc", "msu.ips"}));
    EXPECT_EQ(m.msu1_patch_pending, 1);
    EXPECT_EQ(std::string(m.rom_path), dir + "/game.sfc");
  }
  // Declining: the offer goes away and applying does nothing.
  TestHost host;
  LauncherModel &m = start(host, "game.sfc", kMsuPatch);
  launcher_model_skip_msu1_patch(&m);
  EXPECT_EQ(m.msu1_patch_pending, 0);
  EXPECT_EQ(m.msu1_patch_done, 1);
  launcher_model_apply_msu1_patch(&m);
  EXPECT_FALSE(fs::exists(dir + "/game.msu1.sfc"));
  // No offer for an image whose CRC-32 does not match.
  TestHost other;
  other.with_msu1(patch_path);
  other.info.expected_crc32 = kelmui_crc32_compute(content.data(), content.size()) ^ 1;
  other.info.expected_crc32_set = 1;
  EXPECT_EQ(other.init((dir + "/game.sfc").c_str()).msu1_patch_pending, 0);
}

// ---- Plain options

TEST(MediaOptions, TogglesAndTexts) {
  TestHost off;
  LauncherModel &o = off.init();
  launcher_model_toggle_msu1(&o);
  launcher_model_toggle_integer_scale(&o);
  launcher_model_toggle_hdpack(&o);
  EXPECT_EQ(o.settings.msu1_enabled | o.settings.integer_scale | o.settings.hdpack_enabled, 0);
  // The folders need no offer.
  const std::string long_text(700, 'd');
  launcher_model_set_msu1_dir(&o, long_text.c_str());
  launcher_model_set_hdpack_dir(&o, "hd");
  EXPECT_EQ(std::string(o.settings.msu1_dir), long_text.substr(0, 511));
  EXPECT_STREQ(o.settings.hdpack_dir, "hd");
  launcher_model_set_msu1_dir(&o, nullptr);
  EXPECT_STREQ(o.settings.msu1_dir, "");

  TestHost on;
  on.info.offer_msu1 = on.info.offer_integer_scale = on.info.offer_hdpack = 1;
  LauncherModel &m = on.init();
  launcher_model_toggle_msu1(&m);
  launcher_model_toggle_integer_scale(&m);
  launcher_model_toggle_hdpack(&m);
  EXPECT_EQ(m.settings.msu1_enabled + m.settings.integer_scale + m.settings.hdpack_enabled, 3);
  launcher_model_toggle_integer_scale(&m);
  EXPECT_EQ(m.settings.integer_scale, 0);

  EXPECT_STREQ(launcher_model_audio_device_label(&m), "(system default)");
  launcher_model_set_audio_device(&m, std::string(200, 'a').c_str());
  EXPECT_EQ(std::string(launcher_model_audio_device_label(&m)), std::string(127, 'a'));
  launcher_model_set_audio_device(&m, nullptr);
  EXPECT_STREQ(launcher_model_audio_device_label(&m), "(system default)");
  EXPECT_STREQ(launcher_model_audio_device_label(nullptr), "(system default)");
}

}  // namespace
