// The launcher model's lifecycle over the test host: init with and without a descriptor, the
// normalising rules, views and their notifications, Reset to Defaults (which must work the BIOS out
// again), commit, discs, netplay start values and the other consoles' profile rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "launcher/model/model.h"
#include "run_program.h"
#include "test_host.h"

namespace {

// Both the settings and the descriptor are null here, so each expected value is one the model
// supplies itself. A maintainer who changes such a built-in start value has to change it here too.
// The selections start at -1, which keeps "nothing chosen" apart from index 0.
TEST(ModelInit, WithoutDescriptor) {
  std::string dir = make_temp_dir("model_nodesc");
  ASSERT_TRUE(write_file(dir + "/game.sfc", std::string(2048, 'g')));
  // The path in rom.cfg ends with a newline, while the rom_path expected below has none, so the
  // reader has to strip it before it checks that the file exists.
  ASSERT_TRUE(write_file(dir + "/rom.cfg", dir + "/game.sfc\n"));
  // rom.cfg is looked up in the working folder, so the folder has to change before init runs. The
  // guard is scoped to this test.
  InFolder here(dir);
  static LauncherModel m;
  launcher_model_init(&m, nullptr, nullptr, nullptr);
  EXPECT_STREQ(m.title, "Unknown Game");
  EXPECT_STREQ(m.subtitle, "");
  EXPECT_STREQ(m.media_noun, "ROM");
  EXPECT_EQ(m.profile, &kSystemProfileSnes);
  EXPECT_EQ(m.max_players, 2);
  EXPECT_EQ(m.hotkey_selected, -1);
  EXPECT_EQ(m.disc_selected, -1);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_DASHBOARD);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  EXPECT_EQ(m.prep_progress, -1.0f);
  EXPECT_EQ(m.bios_ready, 1);
  // Still looks up rom.cfg (in the working folder).
  EXPECT_EQ(std::string(m.rom_path), dir + "/game.sfc");
  EXPECT_EQ(m.rom_present, 1);
  EXPECT_STREQ(m.key_labels[0][0], "Up");
  EXPECT_STREQ(m.key_labels[0][11], "RShift");
  // Player 2 starts with no keys, and pads start unbound even for player 1, whose keys do have
  // defaults. An empty hotkey label is a different state from "(unbound)": without a descriptor no
  // hotkeys are declared.
  EXPECT_STREQ(m.key_labels[1][0], "(unbound)");
  EXPECT_STREQ(m.pad_labels[0][3], "(unbound)");
  EXPECT_STREQ(m.hotkey_key_labels[0], "");
  // A NULL model is ignored everywhere.
  launcher_model_init(nullptr, nullptr, nullptr, nullptr);
  // These calls check that null is accepted by the accessors as well. Their answers are the
  // neutral ones: 0 for yes/no questions, -1 for a selection and an empty string, not a null
  // pointer, for the path.
  launcher_model_commit(nullptr, nullptr);
  launcher_model_set_view(nullptr, 1);
  EXPECT_EQ(launcher_model_can_restore_defaults(nullptr), 0);
  EXPECT_STREQ(launcher_model_effective_rom_path(nullptr), "");
  EXPECT_EQ(launcher_model_disc_selected(nullptr), -1);
  EXPECT_EQ(launcher_model_can_launch(nullptr), 0);
}

// A player count of 0 means "not stated" and becomes 2, while a negative count is clamped up to 1.
// Large counts stop at the console's own limit: 12 on a PlayStation gives 8, 8 on a Famicom gives
// 4, and 4 on a Game Boy Advance gives 1.
TEST(ModelInit, DescriptorSubstitutesAndClamps) {
  struct Case {
    int host_players;
    const char *console;
    int effective;
  } cases[] = {{0, "SUPER NINTENDO", 2}, {12, "PLAYSTATION", 8}, {1, "NINTENDO ENTERTAINMENT SYSTEM", 1},
               {4, "NINTENDO ENTERTAINMENT SYSTEM", 4}, {8, "famicom", 4}, {4, "GAME BOY ADVANCE", 1},
               {-3, "PLAYSTATION", 1}};
  for (const Case &c : cases) {
    TestHost h;
    h.console(c.console).info.max_players = c.host_players;
    LauncherModel &m = h.init();
    EXPECT_EQ(m.max_players, c.effective) << c.console << " " << c.host_players;
    EXPECT_STREQ(m.title, "Unknown Game");
    EXPECT_STREQ(m.media_noun, "ROM");
    // A netplay room needs two players, so a one-player game still starts with a room size of 2,
    // while larger counts carry over unchanged.
    EXPECT_EQ(m.np_host_max_players, c.effective < 2 ? 2 : c.effective);
  }
  TestHost h;
  h.info.title = "Stratovane II";
  h.info.media_noun = "Disk";
  h.info.hotkey_count = 9;
  // hotkey_initial counts from 1, so 8 selects index 7, the last of the eight slots left after the
  // count of 9 is cut down. The 0 set further down means no selection and gives -1.
  h.info.hotkey_initial = 8;
  h.info.tpak_port_count = 7;
  h.info.multitap_analog_mode = 5;
  // A range of 0 to 1 lies wholly below the lowest speed of 2, so both ends rise to 2, and the
  // stored speed of 9 then falls to the new maximum. With the range 3 to 6 set below, a speed of 0
  // rises to 3 instead.
  h.info.fast_forward_min = 0;
  h.info.fast_forward_max = 1;
  h.settings.fast_forward_speed = 9;
  LauncherModel &m = h.init();
  EXPECT_STREQ(m.title, "Stratovane II");
  EXPECT_STREQ(m.media_noun, "Disk");
  EXPECT_EQ(m.hotkey_count, 8);
  EXPECT_EQ(m.hotkey_selected, 7);
  EXPECT_EQ(m.tpak_port_count, 4);
  EXPECT_EQ(m.multitap_analog_mode, 2);
  EXPECT_EQ(m.fast_forward_min, 2);
  EXPECT_EQ(m.fast_forward_max, 2);
  EXPECT_EQ(m.settings.fast_forward_speed, 2);
  h.info.hotkey_initial = 0;
  h.info.fast_forward_min = 3;
  h.info.fast_forward_max = 6;
  h.settings.fast_forward_speed = 0;
  EXPECT_EQ(h.init().hotkey_selected, -1);
  // This reads the result of the init call in the line above, since init fills h.model again and
  // returns a reference to it. Swapping the two lines would test the old settings.
  EXPECT_EQ(h.model.settings.fast_forward_speed, 3);
}

// Off-table values fall back rather than round up: a depth of 75 gives 50 and an interval of 20
// gives 15, while an interval of 0 gives the default of 15. Run-ahead is clamped to 0..4, so -1
// gives 0 and 9 gives 4.
TEST(ModelInit, RewindValuesAndResetToDefaults) {
  struct Case {
    int depth, interval, run_ahead;
    int want_depth, want_interval, want_run_ahead;
  } cases[] = {{200, 30, 2, 200, 30, 2}, {75, 12, 0, 50, 12, 0}, {0, 20, -1, 50, 15, 0}, {100, 0, 9, 100, 15, 4}};
  for (const Case &c : cases) {
    // The trace number packs the two inputs to name the failing case: depth 200 with interval 30
    // shows as 200030.
    SCOPED_TRACE(c.depth * 1000 + c.interval);
    TestHost h;
    h.with_defaults();
    h.info.offer_run_ahead = 1;
    h.settings.rewind_depth = c.depth;
    h.settings.rewind_interval = c.interval;
    h.settings.run_ahead = c.run_ahead;
    // The defaults are copied before init has normalised anything, so they still hold raw values
    // such as 75. Reset to Defaults therefore has to apply the same rules as init, or the second
    // group of checks would see the raw numbers.
    h.defaults = h.settings;
    LauncherModel &m = h.init();
    EXPECT_EQ(m.settings.rewind_depth, c.want_depth);
    EXPECT_EQ(m.settings.rewind_interval, c.want_interval);
    EXPECT_EQ(m.settings.run_ahead, c.want_run_ahead);
    m.settings.rewind_depth = 150;
    // The request just raises the confirmation flag. The settings change in the restore call,
    // which also lowers the flag again.
    launcher_model_request_restore_defaults(&m);
    EXPECT_EQ(m.confirm_restore_defaults, 1);
    launcher_model_restore_defaults(&m);
    EXPECT_EQ(m.confirm_restore_defaults, 0);
    EXPECT_EQ(m.settings.rewind_depth, c.want_depth);
    EXPECT_EQ(m.settings.rewind_interval, c.want_interval);
    EXPECT_EQ(m.settings.run_ahead, c.want_run_ahead);
  }
}

TEST(ModelDefaults, WithoutHostDefaultsNothingChanges) {
  TestHost h;
  h.settings.volume = 33;
  LauncherModel &m = h.init();
  EXPECT_EQ(launcher_model_can_restore_defaults(&m), 0);
  launcher_model_request_restore_defaults(&m);
  EXPECT_EQ(m.confirm_restore_defaults, 0);
  // The whole settings block is compared byte by byte, so a reset that touched a single field
  // without host defaults would fail here, whichever field it was.
  LauncherSettings before = m.settings;
  launcher_model_restore_defaults(&m);
  EXPECT_EQ(std::memcmp(&before, &m.settings, sizeof before), 0);
  launcher_model_cancel_restore_defaults(&m);
}

TEST(ModelDefaults, ResetWorksTheBiosOutAgain) {
  TestHost h;
  h.with_defaults().with_bios_verify();
  launcher_copy_text(h.settings.bios_path, kLauncherPathMax, "/bios/good.rom");
  // The order matters: the defaults first take over the settings with the BIOS path in them, and
  // only then is the path blanked. The reset thus changes the BIOS from a named file to none.
  h.defaults = h.settings;
  h.defaults.bios_path[0] = 0;  // the host's default names no BIOS
  std::string dir = make_temp_dir("model_reset_bios");
  std::string disk = dir + "/game.fds";
  ASSERT_TRUE(write_file(disk, std::string(65500, 'd')));
  h.bios.verdict.ok = 1;
  LauncherModel &m = h.init(disk.c_str());
  ASSERT_EQ(m.bios_ready, 1);
  ASSERT_EQ(launcher_model_can_launch(&m), 1);
  // Without a BIOS file the host's verdict for this disk is "not usable".
  h.bios.verdict.ok = 0;
  launcher_copy_text(h.bios.verdict.message, 160, "No FDS BIOS selected");
  // Init has already asked the host about the BIOS, so the count is taken here and compared
  // afterwards. What matters is that the reset asks again, not how often.
  int before = fake_calls().bios_verify;
  launcher_model_restore_defaults(&m);
  EXPECT_GT(fake_calls().bios_verify, before);
  // The verify call must already see the empty path, which proves that the default settings are in
  // place before the BIOS is checked. The game path is the one given to init, as the reset does
  // not drop the loaded disk.
  EXPECT_EQ(fake_calls().last_bios_path, "");
  EXPECT_EQ(fake_calls().last_game_path, disk);
  EXPECT_STREQ(m.settings.bios_path, "");
  EXPECT_EQ(m.bios_ready, 0);
  EXPECT_STREQ(m.bios_message, "No FDS BIOS selected");
  // Launching was possible before the reset, so this shows that the new verdict reaches the launch
  // gate and not just the message.
  EXPECT_EQ(launcher_model_can_launch(&m), 0);
}

TEST(ModelLifecycle, CommitCopiesTheWorkingSettings) {
  TestHost h;
  LauncherModel &m = h.init();
  m.settings.volume = 12;
  launcher_copy_text(m.settings.player_name, 64, "Ada");
  LauncherSettings out{};
  launcher_model_commit(&m, &out);
  EXPECT_EQ(std::memcmp(&out, &m.settings, sizeof out), 0);
  // A null destination is accepted, so a caller that wants no settings back can still commit.
  launcher_model_commit(&m, nullptr);
}

TEST(ModelLifecycle, HotkeyDefaultsFillUnboundHotkeys) {
  TestHost h;
  // The descriptor holds pointers to these tables, not the numbers themselves, so the tables have
  // to live at least as long as init needs them.
  static const int32_t keys[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  static const int32_t pads[8] = {20, 21, 22, 23, 24, 25, 26, 27};
  h.info.hotkey_count = 3;
  h.info.hotkey_default_keys = keys;
  h.info.hotkey_default_pads = pads;
  // Keys and pads are filled separately within a slot. Slot 0 keeps its key 99 but takes pad 20,
  // and slot 1 takes key 11 but keeps pad 98. A value of 0 counts as unbound.
  h.settings.hotkey_keys[0] = 99;
  h.settings.hotkey_pads[1] = 98;
  LauncherModel &m = h.init();
  EXPECT_EQ(m.settings.hotkey_keys[0], 99);
  EXPECT_EQ(m.settings.hotkey_pads[0], 20);
  EXPECT_EQ(m.settings.hotkey_keys[1], 11);
  EXPECT_EQ(m.settings.hotkey_pads[1], 98);
  EXPECT_EQ(m.settings.hotkey_keys[2], 12);
  EXPECT_EQ(m.settings.hotkey_keys[3], 0);  // beyond the host's count
  // The table of defaults is taken over for all eight slots, although just the first three are
  // used to fill the settings.
  EXPECT_EQ(m.hotkey_default_keys[7], 17);
  // Without host defaults the current hotkeys are the defaults.
  TestHost g;
  g.settings.hotkey_keys[2] = 5;
  EXPECT_EQ(g.init().hotkey_default_keys[2], 5);
}

// Flags outside 0 and 1 are forced into range: a linear filter of 5 becomes 1, and a memory card
// value of -2 becomes 0, not 1. The scaling filter of 2 ends at 0 while linear filtering is on.
TEST(ModelLifecycle, OfferGatedNormalising) {
  TestHost h;
  h.info.offer_rom_patch = 1;
  h.info.offer_scaling_filter = 1;
  h.info.offer_frame_blend = 1;
  h.info.offer_adaptive_view = 0;
  h.settings.rom_patch_enabled = 1;  // but no patch chosen
  launcher_copy_text(h.settings.rom_patch_output_sha1, 41, "abc");
  h.settings.linear_filtering = 5;
  h.settings.scaling_filter = 2;
  h.settings.frame_blend = 7;
  h.settings.adaptive_view = 1;
  h.settings.memcard_enabled[0] = -2;
  h.settings.memcard_enabled[1] = 3;
  LauncherModel &m = h.init();
  EXPECT_EQ(m.settings.rom_patch_enabled, 0);
  EXPECT_STREQ(m.settings.rom_patch_output_sha1, "");
  EXPECT_EQ(m.settings.linear_filtering, 1);
  EXPECT_EQ(m.settings.scaling_filter, 0);
  EXPECT_EQ(m.settings.frame_blend, 1);
  EXPECT_EQ(m.settings.adaptive_view, 0);
  EXPECT_EQ(m.settings.memcard_enabled[0], 0);
  EXPECT_EQ(m.settings.memcard_enabled[1], 1);
  h.settings.rom_patch_enabled = 1;
  launcher_copy_text(h.settings.rom_patch_path, kLauncherPathMax, "/p.ips");
  EXPECT_EQ(h.init().settings.rom_patch_enabled, 1);
  // The patch path is still set, so the offer flag alone switches the patch off here.
  h.info.offer_rom_patch = 0;
  EXPECT_EQ(h.init().settings.rom_patch_enabled, 0);
}

// The host is told when netplay as a whole starts and stops, not about each view. Going from the
// lobby to the netplay view therefore sends nothing, and neither does a second switch to the
// dashboard.
TEST(ModelViews, NetplayViewsNotifyTheHost) {
  TestHost h;
  h.with_view_changed().with_netplay(true);
  LauncherModel &m = h.init();
  ASSERT_EQ(m.netplay_offered, 1);
  launcher_model_set_view(&m, LAUNCHER_VIEW_LOBBY);
  EXPECT_EQ(fake_calls().view_changed_on, 1);
  launcher_model_set_view(&m, LAUNCHER_VIEW_NETPLAY);  // already active
  EXPECT_EQ(fake_calls().view_changed_on, 1);
  // The list request is set by hand to show that leaving the netplay views clears it, even though
  // the host has not yet been told that netplay ended.
  m.np_list_requested = 1;
  launcher_model_set_view(&m, LAUNCHER_VIEW_SETTINGS);  // leaving a netplay view but not for the dashboard
  EXPECT_EQ(m.np_list_requested, 0);
  EXPECT_EQ(fake_calls().view_changed_off, 0);
  launcher_model_set_view(&m, LAUNCHER_VIEW_LOBBY);
  launcher_model_set_view(&m, LAUNCHER_VIEW_DASHBOARD);
  EXPECT_EQ(fake_calls().view_changed_off, 1);
  launcher_model_set_view(&m, LAUNCHER_VIEW_DASHBOARD);
  EXPECT_EQ(fake_calls().view_changed_off, 1);
  // An unknown view number is ignored and the current view stays. open_config clamps instead:
  // player 11 becomes 7, the last of eight indexes.
  launcher_model_set_view(&m, 12);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_DASHBOARD);
  launcher_model_set_view(&m, LAUNCHER_VIEW_ABOUT);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_ABOUT);
  launcher_model_open_config(&m, 11);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_CONTROLLER);
  EXPECT_EQ(m.config_player, 7);
  // Not offered: no notification at all.
  TestHost g;
  g.with_view_changed();
  LauncherModel &n = g.init();
  launcher_model_set_view(&n, LAUNCHER_VIEW_LOBBY);
  launcher_model_set_view(&n, LAUNCHER_VIEW_DASHBOARD);
  // The sum can be 0 only if a new TestHost starts the call counts again, since the first host
  // left both of them above zero.
  EXPECT_EQ(fake_calls().view_changed_on + fake_calls().view_changed_off, 0);
}

TEST(ModelNetplay, StartValuesAndTableAnswers) {
  TestHost h;
  h.netplay.player_name = "Grace";
  h.netplay.lobby_url = "wss://lobby.example";
  // The room limit from the netplay table wins over the descriptor's three players: the room
  // starts at 6, and 6 is also the number passed to the host.
  h.netplay.room_max = 6;
  // The host's answer to the player-count call ends up in np_rollback: 0 for this host, 1 for the
  // second one below.
  h.netplay.set_max_answer = 0;
  h.with_netplay(true).console("PLAYSTATION").info.max_players = 3;
  LauncherModel &m = h.init();
  EXPECT_STREQ(m.settings.player_name, "Grace");
  EXPECT_STREQ(m.np_name_edit, "Grace");
  EXPECT_STREQ(m.np_lobby_url, "wss://lobby.example");
  EXPECT_STREQ(m.np_host_lobby_name, "Grace's Lobby");
  EXPECT_STREQ(m.np_port, "7777");
  EXPECT_STREQ(m.np_host_ip, "Detecting...");
  EXPECT_STREQ(m.np_direct_ip, "127.0.0.1");
  EXPECT_EQ(m.np_selected_lobby, -1);
  EXPECT_EQ(m.np_input_delay, 6);
  EXPECT_EQ(m.np_input_prediction, 10);
  EXPECT_EQ(m.np_host_max_players, 6);
  EXPECT_EQ(fake_calls().last_max_players, 6);
  EXPECT_EQ(m.np_rollback, 0);
  // A table that is present but not offered is still told the player count.
  TestHost g;
  g.netplay.set_max_answer = 1;
  g.with_netplay(false);
  LauncherModel &n = g.init();
  EXPECT_EQ(n.netplay_offered, 0);
  EXPECT_EQ(fake_calls().set_max_players, 1);
  EXPECT_EQ(fake_calls().last_max_players, 2);
  EXPECT_EQ(n.np_rollback, 1);
  // The default lobby name is built from the player name when netplay is offered, as in "Grace's
  // Lobby". Without the offer it stays empty.
  EXPECT_STREQ(n.np_host_lobby_name, "");
}

// Init itself opens the netplay view here, so the host is notified once without a set_view call
// from the test. A match setting left over in the stored settings is cleared on the way.
TEST(ModelNetplay, AutojoinAndRoom) {
  TestHost h;
  h.netplay.in_room = 1;
  h.netplay.rollback = 0;
  h.netplay.input_delay = 1;
  h.with_view_changed().with_netplay(true);
  h.info.netplay_autojoin = 1;
  h.info.netplay_autojoin_endpoint = "10.0.0.2:7777";
  h.settings.netplay_match[0] = 5;
  LauncherModel &m = h.init();
  EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY);
  EXPECT_EQ(m.netplay_active, 1);
  EXPECT_EQ(m.np_list_requested, 1);
  EXPECT_EQ(fake_calls().view_changed_on, 1);
  EXPECT_STREQ(m.np_room_endpoint, "10.0.0.2:7777");
  EXPECT_EQ(m.np_in_lan_room, 1);
  EXPECT_EQ(m.np_rollback, 0);
  EXPECT_EQ(m.np_input_delay, 6);  // an answer below 2 is not a delay
  EXPECT_EQ(m.settings.netplay_match[0], 0);
}

TEST(ModelDiscs, TableAndAccessors) {
  std::string dir = make_temp_dir("model_discs");
  TestHost h;
  h.console("PLAYSTATION");
  // A disc number of 0 means "use the position", so the first entry reports 1. The entry without a
  // path ends the table, which leaves two discs although four are bound.
  h.disc(0, nullptr, dir + "/Game (Disc 1).cue").disc(2, "Second", dir + "/two.cue").disc(0, nullptr, "");
  h.disc(0, nullptr, dir + "/four.cue");
  h.bind_discs(4);
  // The stored choice is a disc number, while disc_selected returns an index: number 2 belongs to
  // the second entry, index 1.
  h.settings.disc_number = 2;
  LauncherModel &m = h.init();
  EXPECT_EQ(launcher_model_disc_count(&m), 2);  // the third entry has no path
  EXPECT_EQ(launcher_model_disc_selected(&m), 1);
  const char *label = launcher_model_disc_label(&m, 0);
  EXPECT_STREQ(label, "Disc 1");
  // Comparing pointers shows that a generated label keeps its address between calls, so callers
  // may hold on to it while they draw.
  EXPECT_EQ(launcher_model_disc_label(&m, 0), label);
  EXPECT_STREQ(launcher_model_disc_label(&m, 1), "Second");
  EXPECT_STREQ(launcher_model_disc_label(&m, 2), "");
  EXPECT_EQ(launcher_model_disc_number(&m, 1), 2);
  EXPECT_EQ(launcher_model_disc_number(&m, 0), 1);
  EXPECT_EQ(launcher_model_disc_number(&m, 5), 0);
  EXPECT_STREQ(launcher_model_disc_suggested_name(&m, 0), "Game (Disc 1).cue");
  // The file does not exist yet. Writing it changes the answer without a new init, so readiness is
  // looked up on each call and not remembered.
  EXPECT_EQ(launcher_model_disc_ready(&m, 0), 0);
  ASSERT_TRUE(write_file(dir + "/Game (Disc 1).cue", "cue"));
  EXPECT_EQ(launcher_model_disc_ready(&m, 0), 1);
  EXPECT_EQ(launcher_model_discs_ready_count(&m), 1);
  EXPECT_EQ(std::string(launcher_model_disc_path(&m, 1)), dir + "/two.cue");
  // Filling the sibling: the second disc's path follows the first one's name.
  ASSERT_TRUE(write_file(dir + "/Game (Disc 2).cue", "cue"));
  // The return value counts the discs that were filled. The second entry's old path named a file
  // that does not exist, and it is replaced by the sibling found next to disc 1.
  EXPECT_EQ(launcher_model_autofill_sibling_discs(&m), 1);
  EXPECT_EQ(std::string(launcher_model_disc_path(&m, 1)), dir + "/Game (Disc 2).cue");
  // A second disc table entry with an empty path caps the count even when the host says 4.
  TestHost g;
  g.disc(0, nullptr, "/a.cue").disc(0, nullptr, "").disc(0, nullptr, "/c.cue").disc(0, nullptr, "/d.cue");
  g.bind_discs(4);
  EXPECT_EQ(g.init().disc_count, 1);
}

TEST(ModelProfiles, OtherConsolesRules) {
  // PlayStation: pad modes per player, keyboard players digital.
  TestHost psx;
  psx.console("PLAYSTATION").info.offer_pad_mode = 1;
  psx.info.offer_multitap_analog = 1;
  psx.info.max_players = 4;
  // Source 1 makes player 2 a keyboard player, whose pad mode becomes 2, while player 1 gets 1.
  psx.settings.player_source[1] = 1;
  LauncherModel &p = psx.init();
  EXPECT_EQ(p.settings.pad_mode[0], 1);
  EXPECT_EQ(p.settings.pad_mode[1], 2);
  // The descriptor allows four players, but without the multitap two are shown. The answer follows
  // the working setting at once, with no new init.
  EXPECT_EQ(launcher_model_visible_player_count(&p), 2);  // no multitap
  p.settings.multitap_enabled = 1;
  EXPECT_EQ(launcher_model_visible_player_count(&p), 4);
  // Without a per-player choice everyone gets the host's mode.
  psx.info.offer_multitap_analog = 0;
  psx.info.multitap_analog_mode = 2;
  // Index 5 lies beyond the four players of this game, so the shared mode is written past the
  // visible players too.
  EXPECT_EQ(psx.init().settings.pad_mode[5], 2);
  // Genesis: pad modes from the profile's list, widescreen cells.
  TestHost gen;
  gen.console("SEGA GENESIS").info.offer_pad_mode = 1;
  gen.info.offer_multitap_analog = 1;
  gen.settings.pad_mode[0] = 1;
  // Mode 7 is not in the profile's list and falls back to 0, whereas mode 1 is kept. The cell
  // count behaves differently: an unset 0 becomes 8, and 40 is clamped to 16.
  gen.settings.pad_mode[1] = 7;
  LauncherModel &g = gen.init();
  EXPECT_EQ(g.settings.pad_mode[0], 1);
  EXPECT_EQ(g.settings.pad_mode[1], 0);
  EXPECT_EQ(g.settings.ws_cells, 8);
  gen.settings.ws_cells = 40;
  EXPECT_EQ(gen.init().settings.ws_cells, 16);
  // Game Boy Advance: screen kinds from the profile.
  TestHost gba;
  gba.console("GAME BOY ADVANCE").info.offer_screen_kind = 1;
  gba.settings.screen_kind = 9;
  EXPECT_EQ(gba.init().settings.screen_kind, 4);
  // Nintendo 64: a pak per player, each inspected by the host.
  TestHost n64;
  n64.console("NINTENDO 64").info.max_players = 4;
  // The callback is a plain function pointer, so the lambda cannot capture and counts through
  // fake_calls(). It returns 1 only for a null save path, so pak_valid also proves that null is
  // passed when no save is chosen.
  n64.info.tpak_inspect = [](const char *rom, const char *save, LauncherPakInfo *out) -> int32_t {
    fake_calls().tpak++;
    out->bytes[0] = uint8_t(rom[0]);
    return save == nullptr;
  };
  launcher_copy_text(n64.settings.tpak_rom_path[2], kLauncherPathMax, "pak.gb");
  LauncherModel &n = n64.init();
  EXPECT_EQ(launcher_model_pak_ports(&n), 4);
  EXPECT_EQ(fake_calls().tpak, 1);
  EXPECT_EQ(n.pak_valid[2], 1);
  EXPECT_EQ(n.pak_info[2].bytes[0], 'p');
  // Another console's paks are capped by the host's port count.
  TestHost snes;
  snes.info.tpak_port_count = 1;
  snes.info.max_players = 2;
  // The console decides which limit counts: the Nintendo 64 above gets a port for each of its four
  // players, while this host's single port wins over its two players.
  EXPECT_EQ(launcher_model_pak_ports(&snes.init()), 1);
}

TEST(ModelProfiles, MouseGyroAndDisplayValues) {
  TestHost h;
  h.info.offer_mouse_source = 1;
  h.info.offer_gyro = 1;
  h.info.offer_window_size = 1;
  h.info.offer_vsync = 1;
  h.info.offer_frame_interp = 1;
  h.info.offer_fmv_filter = 1;
  h.info.shared_deadzone = 1;
  // Bit n of the mask allows aspect n, so 4 allows aspect 2. Aspect 1 is then refused and falls
  // back to 0, the native one.
  h.info.aspect_modes_mask = 4;  // only the third choice
  h.settings.display_aspect = 1;
  h.settings.window_size = 1000;
  h.settings.vsync = 0;
  h.settings.interp_fps = 100;
  h.settings.fmv_filter = 9;
  // Values between two steps go to the lower one: a deadzone of 37 becomes 35, and with the shared
  // flag player 2 gets the same. Likewise a window size of 1000 becomes 960.
  h.settings.deadzone[0] = 37;
  LauncherModel &m = h.init();
  EXPECT_EQ(m.settings.player_source[0], 1);
  EXPECT_EQ(m.settings.mouse_source, 1);
  EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.06f);
  EXPECT_EQ(m.settings.mouse_invert_y, 1);
  EXPECT_EQ(m.settings.mouse_bind[2], -1);
  EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 1.0f);
  EXPECT_EQ(m.settings.display_aspect, 0);
  EXPECT_EQ(m.settings.window_size, 960);
  EXPECT_EQ(m.settings.vsync, 1);
  EXPECT_EQ(m.settings.interp_fps, 0);
  EXPECT_EQ(m.settings.fmv_filter, 4);
  EXPECT_EQ(m.settings.deadzone[0], 35);
  EXPECT_EQ(m.settings.deadzone[1], 35);
  // Stored sensitivities are clamped rather than replaced by the defaults: the mouse's 3.0 comes
  // down to 0.5 and the gyro's 0.1 goes up to 0.25.
  h.settings.mouse_sensitivity = 3.0f;
  h.settings.gyro_sensitivity = 0.1f;
  h.info.aspect_modes_mask = 6;
  h.settings.display_aspect = 5;
  LauncherModel &n = h.init();
  EXPECT_FLOAT_EQ(n.settings.mouse_sensitivity, 0.5f);
  EXPECT_FLOAT_EQ(n.settings.gyro_sensitivity, 0.25f);
  EXPECT_EQ(n.settings.display_aspect, 2);
}

TEST(ModelProfiles, MemoryCardsAreInspected) {
  TestHost h;
  h.console("PLAYSTATION");
  // Marking the first and last of the blocks used here makes the mask easy to check: block 0 sets
  // bit 0 and block 14 sets bit 14, so 1 + 0x4000 gives 0x4001.
  h.info.memcard_inspect = [](const char *, LauncherMemcardInfo *out) -> int32_t {
    fake_calls().memcard++;
    out->formatted = 1;
    out->blocks[0] = out->blocks[14] = 1;
    return 1;
  };
  // Only the second card has a path, so a single inspection is expected and card 0 stays invalid.
  launcher_copy_text(h.settings.memcard_path[1], kLauncherPathMax, "card.mcd");
  LauncherModel &m = h.init();
  EXPECT_EQ(fake_calls().memcard, 1);
  EXPECT_EQ(m.memcard_info_valid[0], 0);
  EXPECT_EQ(m.memcard_info_valid[1], 1);
  EXPECT_EQ(m.memcard_formatted[1], 1);
  EXPECT_EQ(m.memcard_used_mask[1], 0x4001);
}

}  // namespace
