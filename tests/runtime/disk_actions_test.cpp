// Disk actions over a scripted drive (press, choose, per-frame steps, toasts and their texts), side
// names and side texts, the fast-load option words and their precedence, IPS patches (records, runs,
// cuts, refusals), image forms, and the disk-save policy on a loaded test disk (idle save, timeout
// save, a failing save kept pending). In-process; the machine only through its public entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "fds_disk.h"
#include "hw/diag/ring.h"
#include "run_program.h"
#include "runtime/cyc.h"
#include "runtime/disk.h"
#include "testroms.h"

namespace {

// A drive the test moves by hand.
struct FakeDrive {
  int32_t side = 0, count = 2;
  bool motor = false, writing = false;
  int ejects = 0, inserts = 0;
  const char *save = nullptr;
};
CycDiskDriver driver_of(FakeDrive *d) {
  CycDiskDriver v{};
  v.user = d;
  v.side = [](void *u) { return static_cast<FakeDrive *>(u)->side; };
  v.count = [](void *u) { return static_cast<FakeDrive *>(u)->count; };
  v.eject = [](void *u) {
    auto *d = static_cast<FakeDrive *>(u);
    d->side = -1;
    d->ejects++;
  };
  v.insert = [](void *u, int32_t s) {
    auto *d = static_cast<FakeDrive *>(u);
    if (d->side >= 0 || s >= d->count) return false;
    d->side = s;
    d->inserts++;
    return true;
  };
  v.motor = [](void *u) { return static_cast<FakeDrive *>(u)->motor; };
  v.writing = [](void *u) { return static_cast<FakeDrive *>(u)->writing; };
  v.save_text = [](void *u) { return static_cast<FakeDrive *>(u)->save; };
  return v;
}

std::string texts(const CycDiskAction &a, uint64_t now, const char *button = "DISK") {
  CycDiskToast t;
  cyc_disk_action_toast(&a, now, &t);
  char title[64], body[256];
  cyc_disk_toast_text(&t, button, title, sizeof title, body, sizeof body);
  return std::string(title) + "|" + body;
}

TEST(DiskAction, PeekThenSwapThenInsert) {
  FakeDrive d;
  CycDiskDriver drv = driver_of(&d);
  CycDiskAction a;
  cyc_disk_action_init(&a, &drv);
  EXPECT_EQ(a.toast_ms, 3000u);
  EXPECT_EQ(a.insert_delay, 30u);
  EXPECT_EQ(a.last_side, 0);
  EXPECT_EQ(cyc_disk_action_press(&a, 1000, 10), CYC_DISK_PEEK);
  EXPECT_EQ(texts(a, 1000), "DISK 1 SIDE A|MOTOR OFF\nDISK AGAIN: DISK 1 SIDE B");
  EXPECT_EQ(cyc_disk_action_press(&a, 2000, 11), CYC_DISK_SWAP);
  EXPECT_EQ(d.ejects, 1);
  EXPECT_EQ(a.target, 1);
  EXPECT_EQ(texts(a, 2000), "SWAPPING TO DISK 1 SIDE B|DRIVE EMPTY\nDISK AGAIN: DISK 1 SIDE A");
  // A press while the swap is pending moves the target on and restarts the delay.
  EXPECT_EQ(cyc_disk_action_press(&a, 2500, 20), CYC_DISK_NEXT);
  EXPECT_EQ(a.target, 0);
  EXPECT_EQ(a.insert_due, 50);
  EXPECT_EQ(cyc_disk_action_press(&a, 2600, 21), CYC_DISK_NEXT);
  EXPECT_EQ(a.target, 1);
  for (long f = 21; f < 51; f++) EXPECT_FALSE(cyc_disk_action_frame(&a, 2600, f)) << f;
  EXPECT_TRUE(cyc_disk_action_frame(&a, 9000, 51));
  EXPECT_EQ(d.side, 1);
  EXPECT_EQ(a.inserts, 1u);
  CycDiskToast t;
  EXPECT_TRUE(cyc_disk_action_toast(&a, 11999, &t));
  EXPECT_FALSE(cyc_disk_action_toast(&a, 12000, &t));
  // After the toast expired a press only shows it again.
  EXPECT_EQ(cyc_disk_action_press(&a, 20000, 60), CYC_DISK_PEEK);
  EXPECT_EQ(a.peeks, 2u);
  EXPECT_EQ(a.presses, 5u);
}

TEST(DiskAction, SwapWaitsForTheDiskWrite) {
  FakeDrive d;
  d.writing = true;
  d.save = "UNSAVED";
  CycDiskDriver drv = driver_of(&d);
  CycDiskAction a;
  cyc_disk_action_init(&a, &drv);
  cyc_disk_action_press(&a, 0, 0);
  EXPECT_EQ(cyc_disk_action_press(&a, 100, 1), CYC_DISK_SWAP);
  EXPECT_EQ(d.ejects, 0);
  EXPECT_EQ(a.waiting, 1);
  EXPECT_EQ(texts(a, 100), "DISK 1 SIDE A|WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO DISK 1 SIDE B\nSAVE: UNSAVED\n"
                           "DISK AGAIN: DISK 1 SIDE A");
  // A press during the wait moves the target without touching the delay.
  const int32_t due = a.insert_due;
  EXPECT_EQ(cyc_disk_action_press(&a, 200, 40), CYC_DISK_NEXT);
  EXPECT_EQ(a.insert_due, due);
  cyc_disk_action_press(&a, 300, 41);  // back to side B
  for (long f = 2; f < 100; f++) EXPECT_FALSE(cyc_disk_action_frame(&a, 300, f));
  d.writing = false;
  EXPECT_TRUE(cyc_disk_action_frame(&a, 400, 100));
  EXPECT_EQ(d.ejects, 1);
  EXPECT_EQ(a.insert_due, 130);
  EXPECT_FALSE(cyc_disk_action_frame(&a, 400, 129));
  EXPECT_TRUE(cyc_disk_action_frame(&a, 400, 130));
  EXPECT_EQ(d.side, 1);
}

TEST(DiskAction, ChoicesOtherInsertsAndEdges) {
  FakeDrive d;
  d.count = 4;
  CycDiskDriver drv = driver_of(&d);
  CycDiskAction a;
  cyc_disk_action_init(&a, &drv);
  EXPECT_EQ(cyc_disk_action_choose(&a, 0, 0, 4), CYC_DISK_NONE);
  EXPECT_EQ(cyc_disk_action_choose(&a, 0, 0, 0), CYC_DISK_PEEK);
  EXPECT_EQ(cyc_disk_action_choose(&a, 0, 0, 3), CYC_DISK_SWAP);
  EXPECT_EQ(cyc_disk_action_choose(&a, 0, 5, 2), CYC_DISK_NEXT);
  EXPECT_EQ(a.target, 2);
  EXPECT_EQ(a.insert_due, 35);
  // Something else fills the drive before the delay ends: the pending insert is dropped.
  d.side = 1;
  EXPECT_FALSE(cyc_disk_action_frame(&a, 0, 35));
  EXPECT_EQ(a.target, -1);
  EXPECT_EQ(a.last_side, 1);
  // With the drive empty a press inserts the side after the last one.
  d.side = -1;
  EXPECT_EQ(cyc_disk_action_press(&a, 100000, 40), CYC_DISK_PEEK);
  EXPECT_EQ(texts(a, 100000, nullptr), "DRIVE EMPTY|NO DISK IN THE DRIVE\nDISK AGAIN: DISK 2 SIDE A");
  EXPECT_EQ(cyc_disk_action_press(&a, 100001, 41), CYC_DISK_INSERT);
  EXPECT_EQ(a.target, 2);
  cyc_disk_action_cancel(&a);
  EXPECT_EQ(a.target, -1);
  // One side: the hint offers to reinsert it.
  FakeDrive one;
  one.count = 1;
  one.motor = true;
  CycDiskDriver drv1 = driver_of(&one);
  cyc_disk_action_init(&a, &drv1);
  cyc_disk_action_press(&a, 0, 0);
  EXPECT_EQ(texts(a, 0, "SELECT"), "DISK 1 SIDE A|MOTOR ON\nSELECT AGAIN: REINSERT DISK 1 SIDE A");
  // No sides (a cartridge): nothing happens.
  FakeDrive none;
  none.count = 0;
  none.side = -1;
  CycDiskDriver drv0 = driver_of(&none);
  cyc_disk_action_init(&a, &drv0);
  EXPECT_EQ(cyc_disk_action_press(&a, 0, 0), CYC_DISK_NONE);
  CycDiskToast t;
  EXPECT_FALSE(cyc_disk_action_toast(&a, 0, &t));
  EXPECT_EQ(t.next, -1);
  // Cut texts and an empty body buffer.
  char title[8], body[1] = {'x'};
  cyc_disk_toast_text(&t, "DISK", title, sizeof title, body, 0);
  EXPECT_STREQ(title, "DRIVE E") << "cut to the buffer";
  EXPECT_EQ(body[0], 'x');
}

TEST(DiskSides, NamesAndTexts) {
  char name[32];
  const std::pair<int, const char *> names[] = {{0, "DISK 1 SIDE A"}, {1, "DISK 1 SIDE B"}, {3, "DISK 2 SIDE B"},
                                                {-1, "NO DISK"}};
  for (const auto &n : names) {
    cyc_disk_side_name(name, sizeof name, n.first);
    EXPECT_STREQ(name, n.second);
  }
  const std::pair<const char *, int> sides[] = {{"1A", 0}, {"1b", 1}, {"2A", 2}, {"9B", 17}, {"A", 0}, {"b", 1},
                                                {"0", 0},  {"255", 255}, {"256", -1}, {"0A", -1}, {"1C", -1}, {"", -1},
                                                {"12x", -1}, {"-1", -1}, {"1AB", -1}};
  for (const auto &s : sides) EXPECT_EQ(parse_side(s.first), s.second) << s.first;
}

TEST(FastLoadOptions, WordsAndPrecedence) {
  struct Case {
    const char *text;
    bool ok;
    uint8_t swap, fast;
    const char *bad;
  } cases[] = {
      {"AUTO_SWAP,Fast-Load", true, 1, 1, nullptr}, {"all", true, 1, 1, nullptr},
      {"on + no-fast-load", true, 1, 0, nullptr},   {"off\tauto-swap", true, 1, 0, nullptr},
      {"none", true, 0, 0, nullptr},                {"", true, 0x80, 0x80, nullptr},
      {"auto", false, 0x80, 0x80, "auto"},          {"fast-load,autoswap x", false, 0x80, 1, "autoswap"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    uint8_t pair[2] = {0x80, 0x80};
    const char *bad = nullptr;
    EXPECT_EQ(nes_fds_hle_parse(k.text, pair, &bad), k.ok);
    EXPECT_EQ(pair[0], k.swap);
    EXPECT_EQ(pair[1], k.fast);
    if (k.bad) {
      EXPECT_STREQ(bad, k.bad);
    }
  }
  // Later sources win: toggle over cli over env over settings over game.toml; a cartridge plans nothing.
  hle_setup(false, 0, 0, 0, 0);
  const uint8_t on[2] = {1, 1}, off[2] = {0, 0}, unset[2] = {0x80, 0x80};
  hle_request(HLE_GAME_TOML, on);
  hle_apply();
  EXPECT_EQ(cyc_host_hle_plan()[1], 0);
  EXPECT_STREQ(cyc_host_hle_text(), "HLE OFF (NO SWAP)");
  hle_setup(true, 0xE100, 0x10, 2, 2);
  hle_apply();
  EXPECT_EQ(cyc_host_hle_plan()[0], 1);
  EXPECT_EQ(cyc_host_hle_plan()[1], 1);
  EXPECT_STREQ(cyc_host_hle_text(), "HLE SWAP FAST");
  hle_request(HLE_ENV, off);
  hle_apply();
  EXPECT_STREQ(cyc_host_hle_text(), "HLE OFF");
  const uint8_t swap_only[2] = {1, 0x80};
  hle_request(HLE_CLI, swap_only);
  hle_apply();
  EXPECT_STREQ(cyc_host_hle_text(), "HLE SWAP");
  EXPECT_STREQ(cyc_host_hle_toggle(0), "HLE OFF");
  EXPECT_EQ(cyc_host_hle_request()[HLE_TOGGLE * 2], 0);
  cyc_host_hle_user_set(1, 1);  // settings sit below env: still off
  EXPECT_STREQ(cyc_host_hle_text(), "HLE OFF");
  // Without a known routine, or with a side that has no disk header, the swap is refused.
  hle_request(HLE_TOGGLE, unset);
  hle_request(HLE_ENV, unset);
  hle_setup(true, 0, 0, 2, 2);
  hle_apply();
  EXPECT_STREQ(cyc_host_hle_text(), "HLE FAST (NO SWAP)");
  hle_setup(true, 0xE100, 0x10, 2, 1);
  hle_apply();
  EXPECT_STREQ(cyc_host_hle_text(), "HLE FAST (NO SWAP)");
  for (int s = 0; s < HLE_SOURCES; s++) hle_request(s, unset);
  hle_setup(false, 0, 0, 0, 0);
  hle_apply();
}

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(IpsPatches, ApplyChecksAndCuts) {
  const std::vector<uint8_t> source = bytes("abcdefgh");
  struct Case {
    const char *name;
    std::string patch;
    bool ok;
    std::string result;
  } cases[] = {
      {"a literal record", std::string("PATCH\0\0\2\0\2XY", 12) + "EOF", true, "abXYefgh"},
      {"a run record", std::string("PATCH\0\0\1\0\0\0\3Z", 13) + "EOF", true, "aZZZefgh"},
      {"past the source: zeros between", std::string("PATCH\0\0\12\0\1Q", 11) + "EOF", true,
       std::string("abcdefgh\0\0Q", 11)},
      {"EOF with a size cuts", std::string("PATCH\0\0\0\0\1AEOF\0\0\4", 17), true, "Abcd"},
      {"a size beyond the end does not grow", std::string("PATCHEOF\0\0\77", 11), true, "abcdefgh"},
      {"no EOF", std::string("PATCH\0\0\2\0\2XY", 12), false, ""},
      {"a record past the patch", std::string("PATCH\0\0\2\0\11XY", 12) + "EOF", false, ""},
      {"a cut record header", std::string("PATCH\0\0", 7) + "EOF", false, ""},
      {"too short", "PATCHEO", false, ""},
      {"no PATCH", "PATCXEOF", false, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> p = bytes(k.patch);
    size_t n = 12345;
    ASSERT_EQ(nes_fds_ips_apply(p.data(), p.size(), source.data(), source.size(), nullptr, 0, &n), k.ok);
    if (!k.ok) continue;
    std::vector<uint8_t> out(64, 0xEE);
    ASSERT_TRUE(nes_fds_ips_apply(p.data(), p.size(), source.data(), source.size(), out.data(), out.size(), &n));
    EXPECT_EQ(std::string(out.begin(), out.begin() + (long)n), k.result);
  }
  // A destination smaller than the uncut result is refused.
  const std::vector<uint8_t> grow = bytes(std::string("PATCH\0\0\12\0\1Q", 11) + "EOF");
  uint8_t small[10];
  size_t n = 0;
  EXPECT_FALSE(nes_fds_ips_apply(grow.data(), grow.size(), source.data(), source.size(), small, sizeof small, &n));
}

TEST(IpsPatches, DiffRecords) {
  std::vector<uint8_t> image(200, 0), changed(200, 0);
  for (int i = 10; i < 30; i++) changed[i] = 7;  // 20 bytes of one value: one run record
  changed[50] = changed[51] = changed[52] = 9;   // 3 equal bytes: a literal record
  for (int i = 100; i < 120; i++) changed[i] = (uint8_t)(i < 105 ? i : 5);  // literal, then a run of 15
  const std::vector<uint8_t> p = nes_fds_ips_diff(image.data(), changed.data(), image.size());
  const std::string want = std::string("PATCH") + std::string("\0\0\12\0\0\0\24\7", 8) +
                           std::string("\0\0\62\0\3\11\11\11", 8) + std::string("\0\0\144\0\5\144\145\146\147\150", 10) +
                           std::string("\0\0\151\0\0\0\17\5", 8) + "EOF";
  EXPECT_EQ(std::string(p.begin(), p.end()), want);
  size_t n = 0;
  std::vector<uint8_t> out(200);
  ASSERT_TRUE(nes_fds_ips_apply(p.data(), p.size(), image.data(), image.size(), out.data(), out.size(), &n));
  EXPECT_EQ(out, changed);
  const std::vector<uint8_t> same = nes_fds_ips_diff(image.data(), image.data(), image.size());
  EXPECT_EQ(std::string(same.begin(), same.end()), "PATCHEOF");
}

TEST(DiskImageForms, Classified) {
  FdsTestSide side;
  const std::vector<uint8_t> fw = fds_image({side, side}, FdsForm::FWNES);
  const std::vector<uint8_t> plain = fds_image({side}, FdsForm::PLAIN);
  const std::vector<uint8_t> raw = fds_image({side, side}, FdsForm::RAW);
  NesFdsImage f;
  ASSERT_TRUE(nes_fds_image(fw.data(), fw.size(), 0, &f));
  EXPECT_EQ(f.form, 1u);
  EXPECT_EQ(f.header, 16u);
  EXPECT_EQ(f.side_count, 2u);
  EXPECT_EQ(f.tail, 0u);
  ASSERT_TRUE(nes_fds_image(fw.data(), fw.size() - 100, 0, &f));
  EXPECT_EQ(f.tail, 1u);
  ASSERT_TRUE(nes_fds_image(plain.data(), plain.size(), 0, &f));
  EXPECT_EQ(f.form, 2u);
  EXPECT_EQ(f.side_size, 65500u);
  ASSERT_TRUE(nes_fds_image(raw.data(), raw.size(), 0, &f));
  EXPECT_EQ(f.form, 3u);
  EXPECT_EQ(f.side_count, 2u);
  std::vector<uint8_t> longer = plain;
  longer.resize(plain.size() + 7);
  ASSERT_TRUE(nes_fds_image(longer.data(), longer.size(), 0, &f));
  EXPECT_EQ(f.tail, 2u);
  EXPECT_FALSE(nes_fds_image(plain.data(), 1000, 0, &f));
  EXPECT_EQ(f.status, 2u);
  const std::vector<uint8_t> junk(70000, 'x');
  EXPECT_FALSE(nes_fds_image(junk.data(), junk.size(), 0, &f));
  EXPECT_EQ(f.status, 1u);
  ASSERT_TRUE(nes_fds_image(junk.data(), junk.size(), 3, &f)) << "any file is raw sides when told so";
  EXPECT_EQ(f.side_count, 1u);
}

// ---- The disk-save policy on a loaded test disk

struct SavePolicy : ::testing::Test {
  std::string dir = make_temp_dir("disk_saves_test");
  std::vector<uint8_t> image = fds_image(fds_swapper_sides(), FdsForm::FWNES);
  void SetUp() override {
    ASSERT_EQ(fds_fixture("fds_test_bios.bin").size(), 8192u) << "test BIOS fixture missing";
    CycFdsOptions options{};
    options.boot_side = -1;  // the drive stays empty: the test changes sides by hand
    std::string why;
    ASSERT_TRUE(fds_start(image, &options, false, false, &why)) << why;
  }
  void setup(const std::string &save, const std::string &ips = "") {
    NesFdsImage form;
    ASSERT_TRUE(nes_fds_image(image.data(), image.size(), 0, &form));
    CycFdsOptions options{};
    fds_save_setup(save.empty() ? nullptr : save.c_str(), ips.empty() ? nullptr : ips.c_str(), image.data(),
                   image.size(), form, options);
    fds_save_mark_saved();
  }
  void change_side(uint32_t side, uint8_t value) {
    uint32_t n = 0;
    const uint8_t *s = cyc_fds_side_stream(side, &n);
    std::vector<uint8_t> copy(s, s + n);
    copy[n / 2] = value;
    ASSERT_TRUE(cyc_fds_set_side_stream(side, copy.data(), n));
  }
};

TEST_F(SavePolicy, IdleSaveTimeoutAndFailure) {
  const std::string save = dir + "/s.fdssave", ips = dir + "/s.ips";
  setup(save, ips);
  EXPECT_TRUE(fds_save_flush(3)) << "an unchanged disk is never written";
  EXPECT_TRUE(read_file_bytes(save).empty());
  const uint32_t written = fds_saves_written();
  change_side(1, 0x33);
  // With the motor off the save comes on the 60th frame after the change.
  for (long f = 100; f < 159; f++) cyc_host_frame_done(f);
  EXPECT_STREQ(cyc_host_disk_save_status(), "UNSAVED");
  EXPECT_EQ(fds_saves_written(), written);
  cyc_host_frame_done(159);
  EXPECT_EQ(fds_saves_written(), written + 1);
  EXPECT_STREQ(cyc_host_disk_save_status(), "SAVED F159");
  const std::string file = read_file_bytes(save);
  ASSERT_GE(file.size(), 44u);
  EXPECT_EQ(file[35], 1) << "one changed side";
  EXPECT_EQ(file[40], 1) << "side 1";
  EXPECT_EQ(read_file_bytes(ips).substr(0, 5), "PATCH");
  // Read back into a fresh load of the same image: the side comes back.
  SetUp();
  setup(save);
  ASSERT_TRUE(fds_save_load());
  uint32_t n = 0;
  EXPECT_EQ(cyc_fds_side_stream(1, &n)[n / 2], 0x33);
  uint32_t sides = 0, size = 0;
  EXPECT_EQ(fds_save_loaded(&sides, &size), 0);
  EXPECT_EQ(sides, 1u);
  EXPECT_EQ(size, file.size());
  // A failing save keeps the change pending and retries on the next trigger.
  const std::string folder = dir + "/folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  setup(folder);
  change_side(0, 0x44);
  const uint32_t failed = fds_saves_failed();
  EXPECT_FALSE(fds_save_flush(2));
  EXPECT_EQ(fds_saves_failed(), failed + 1);
  EXPECT_EQ(std::string(cyc_host_disk_save_status()).rfind("SAVE FAILED F", 0), 0u);
  EXPECT_FALSE(fds_save_flush(3)) << "still pending";
}

TEST_F(SavePolicy, SavingOffAndARunningDisk) {
  // Without a save path the policy still tracks changes and shows that saving is off.
  setup("");
  EXPECT_STREQ(cyc_host_disk_save_status(), "SAVING OFF");
  change_side(0, 0x55);
  cyc_host_frame_done(10);
  EXPECT_STREQ(cyc_host_disk_save_status(), "SAVING OFF");
  EXPECT_TRUE(fds_save_flush(3));
  // A change while the machine runs is saved by the policy alone, never twice.
  const std::string save = dir + "/t.fdssave";
  setup(save);
  change_side(1, 0x66);
  const uint32_t before = fds_saves_written();
  for (long f = 0; f < 400; f++) {
    cyc_run_frame();
    cyc_host_frame_done(f);
  }
  EXPECT_EQ(fds_saves_written(), before + 1);
  EXPECT_FALSE(read_file_bytes(save).empty());
  EXPECT_TRUE(fds_save_flush(3)) << "nothing left to save";
  EXPECT_EQ(fds_saves_written(), before + 1);
}

}  // namespace
