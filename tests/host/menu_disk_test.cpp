// The in-game menu's Disk Drive rows on the menu model, over a three-side disk the test builds and
// the project's test BIOS: row order and side choices, the texts that follow the drive, the side,
// next-side and eject rows acting through the disk host, and the assist rows' values, help texts
// and greying by where the setting came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fds_disk.h"
#include "host/menu_call.h"
#include "host/menu_model.h"
#include "runtime/disk.h"

namespace {

CycSettings g_set;
int g_applied;
uint64_t g_now = 50000;
int32_t g_frame = 100;

void apply() { g_applied++; }
void save() {}
int32_t frames() { return g_frame; }
uint64_t now() { return g_now; }

class MenuDisk : public ::testing::Test {
 protected:
  KelmRuntimeUi *ui = nullptr;
  void SetUp() override {
    if (fds_fixture("fds_test_bios.bin").size() != 8192) GTEST_SKIP() << "test BIOS fixture missing";
    std::vector<FdsTestSide> sides = fds_swapper_sides();
    FdsTestSide third = sides[0];
    third.disk = 1;
    sides.push_back(third);
    std::string message;
    ASSERT_TRUE(fds_start(fds_image(sides, FdsForm::FWNES), nullptr, false, false, &message)) << message;
    cyc_disk_action_cancel(cyc_host_disk_action());
    const uint8_t unset[2] = {0x80, 0x80};
    for (int s = 0; s < HLE_SOURCES; s++) hle_request(s, unset);
    hle_setup(true, 0, 0, 3, 3);  // no disk-ID routine known: an automatic swap is refused
    hle_apply();
    cyc_settings_default(&g_set);
    g_applied = 0;
    CycUiHost h = {};
    h.settings = &g_set;
    h.is_fds = 1;
    h.apply_settings = apply;
    h.save_settings = save;
    h.frames_done = frames;
    h.now_ms = now;
    h.title = "Disk";
    ui = cyc_ui_menu_create(&h);
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override { cyc_ui_menu_destroy(); }

  const KelmRuntimeUiItem *row(const char *key) {
    for (uint64_t i = 0; i < ui->spec.item_count; i++)
      if (ui->spec.items[i].key && std::strcmp(ui->spec.items[i].key, key) == 0) return &ui->spec.items[i];
    ADD_FAILURE() << "no row " << key;
    return &ui->spec.items[0];
  }
  int value(const char *key) {
    int v = -99;
    EXPECT_EQ(ui->spec.get_value(nullptr, row(key), &v), 1) << key;
    return v;
  }
  int set(const char *key, int v) { return ui->spec.set_value(nullptr, row(key), v); }
  int act(const char *key) { return ui->spec.run_action(nullptr, row(key)); }
  int enabled(const char *key) { return ui->spec.is_enabled(nullptr, row(key)); }
  std::string help(const char *key) {
    cyc_ui_menu_refresh(ui);
    return row(key)->help;
  }
  std::string label(const char *key) {
    cyc_ui_menu_refresh(ui);
    return row(key)->label;
  }
};

TEST_F(MenuDisk, RowsFollowTheSystemRowsAndOfferEverySide) {
  std::vector<std::string> keys;
  for (uint64_t i = 0; i < ui->spec.item_count; i++) keys.push_back(ui->spec.items[i].key);
  auto at = [&](const std::string &k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
  const std::vector<std::string> drive = {"cyc.disk.side", "cyc.disk.next", "cyc.disk.eject", "cyc.hle.0", "cyc.hle.1",
                                          "cyc.shortcut.0", "cyc.shortcut.1"};
  for (size_t i = 1; i < drive.size(); i++) EXPECT_EQ(at(drive[i]), at(drive[i - 1]) + 1) << drive[i];
  EXPECT_GT(at("cyc.disk.side"), at("system.resume"));
  EXPECT_EQ(std::string(row("cyc.disk.side")->path), "Disk Drive");
  EXPECT_EQ(std::string(row("cyc.shortcut.0")->path), "Controls");
  EXPECT_EQ(std::string(row("cyc.shortcut.0")->label).rfind("Disk (show / swap side): ", 0), 0u);
  EXPECT_EQ(enabled("cyc.shortcut.0"), 0);
  EXPECT_EQ(std::string(ui->spec.subtitle), "FAMICOM DISK SYSTEM");

  const KelmRuntimeUiItem *side = row("cyc.disk.side");
  ASSERT_EQ(side->choice_count, 4u);
  const char *names[] = {"Empty", "Disk 1 Side A", "Disk 1 Side B", "Disk 2 Side A"};
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(side->choices[i], names[i]);
    EXPECT_EQ(side->choice_values[i], i - 1);
  }
  EXPECT_EQ(side->min, -1);
  EXPECT_EQ(side->max, 2);
  EXPECT_STREQ(row("cyc.hle.0")->label, "Auto disk swap");
  EXPECT_STREQ(row("cyc.hle.1")->label, "Fast disk loading");
  EXPECT_STREQ(row("cyc.hle.1")->choices[0], "Game default");
}

TEST_F(MenuDisk, DriveRowsActThroughTheDiskHost) {
  EXPECT_EQ(value("cyc.disk.side"), 0);
  EXPECT_EQ(help("cyc.disk.side").rfind("Motor ", 0), 0u) << help("cyc.disk.side");
  EXPECT_EQ(label("cyc.disk.eject"), "Eject the disk");

  // Empty ejects; the eject row then offers the side taken out and puts it back.
  EXPECT_EQ(set("cyc.disk.side", -1), 1);
  EXPECT_EQ(cyc_fds_side(), -1);
  EXPECT_EQ(value("cyc.disk.side"), -1);
  EXPECT_EQ(help("cyc.disk.side"), "The drive is empty.");
  EXPECT_EQ(label("cyc.disk.eject"), "Insert Disk 1 Side A");
  EXPECT_EQ(act("cyc.disk.eject"), 1);
  EXPECT_EQ(cyc_fds_side(), 0);
  EXPECT_EQ(g_applied, 0) << "drive rows change no setting";

  // Choosing a side swaps towards it; the row shows the target while the drive is empty.
  EXPECT_EQ(set("cyc.disk.side", 2), 1);
  EXPECT_EQ(cyc_fds_side(), -1);
  EXPECT_EQ(value("cyc.disk.side"), 2);
  EXPECT_EQ(help("cyc.disk.side"), "Swapping: the drive is empty for a moment.");
  EXPECT_EQ(label("cyc.disk.eject"), "Eject the disk");
  // Eject during a swap cancels it; the next press of the row inserts the side last taken out.
  EXPECT_EQ(act("cyc.disk.eject"), 1);
  EXPECT_EQ(value("cyc.disk.side"), -1);
  EXPECT_EQ(act("cyc.disk.eject"), 1);
  EXPECT_EQ(cyc_fds_side(), 0);

  // Next side from a quiet drive swaps at once (a peek and a swap), then the insert comes due.
  g_now += 10000;
  EXPECT_EQ(act("cyc.disk.next"), 1);
  EXPECT_EQ(cyc_fds_side(), -1);
  EXPECT_EQ(value("cyc.disk.side"), 1);
  // While the toast shows, one press advances the target.
  EXPECT_EQ(act("cyc.disk.next"), 1);
  EXPECT_EQ(value("cyc.disk.side"), 2);
  for (long f = g_frame; f <= g_frame + 30; f++) cyc_host_disk_frame(g_now, f);
  EXPECT_EQ(cyc_fds_side(), 2);
  EXPECT_EQ(set("cyc.disk.side", 7), 0) << "no such side";
}

TEST_F(MenuDisk, AssistRowsFollowThePlanAndWhereItCameFrom) {
  EXPECT_EQ(value("cyc.hle.1"), -1);
  EXPECT_EQ(help("cyc.hle.1"), "Run disk loads at full speed. Now off (default).");
  EXPECT_EQ(set("cyc.hle.1", 1), 1);
  EXPECT_EQ(g_set.hle[1], 1);
  EXPECT_EQ(g_applied, 1);
  EXPECT_EQ(cyc_host_hle_plan()[1], 1);
  EXPECT_EQ(help("cyc.hle.1"), "Run disk loads at full speed. Now on (your setting).");
  EXPECT_EQ(enabled("cyc.hle.1"), 1);

  // An automatic swap without a known disk-ID routine is refused, and says why; while it is set on
  // the row stays usable so it can be switched back.
  EXPECT_EQ(set("cyc.hle.0", 1), 1);
  EXPECT_EQ(cyc_host_hle_plan()[0], 0);
  EXPECT_EQ(help("cyc.hle.0"), "Unavailable: no disk-ID check anchor is known for this BIOS.");
  EXPECT_EQ(enabled("cyc.hle.0"), 1);
  EXPECT_EQ(set("cyc.hle.0", -1), 1);
  EXPECT_EQ(g_set.hle[0], -1);
  EXPECT_EQ(help("cyc.hle.0"), "Put in the side the game asks for. Now off (default).");

  // Fixed by the command line: greyed out; the build's value reads as the game's default.
  const uint8_t cli[2] = {0x80, 0}, toml[2] = {0x80, 1};
  hle_request(HLE_GAME_TOML, toml);
  hle_request(HLE_CLI, cli);
  hle_apply();
  EXPECT_EQ(enabled("cyc.hle.1"), 0);
  EXPECT_EQ(help("cyc.hle.1"), "Run disk loads at full speed. Now off (cli).");
  const uint8_t unset[2] = {0x80, 0x80};
  hle_request(HLE_CLI, unset);
  hle_request(HLE_SETTINGS, unset);
  hle_apply();
  EXPECT_EQ(help("cyc.hle.1"), "Run disk loads at full speed. Now on (the game's default).");
  EXPECT_EQ(enabled("cyc.hle.1"), 1);
}

}  // namespace
