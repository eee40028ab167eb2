// The controller state and the accessories of the launcher model on test-host descriptors that
// offer them: captures and the map-all order, sources and pad modes, players and the multitap,
// paks, memory cards (the formatted image byte for byte), the light gun and the solar sensor.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/bindings/binds.h"
#include "launcher/model/model_input.h"
#include "launcher/util/memcard_format.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"

namespace {

// Each kind of capture has a start call that only raises flags and an index. The set_captured
// calls then write to whichever row those flags select. The steps share one model on purpose, so
// every start meets the state the one before it left behind.
TEST(ControllerModel, CaptureStartsAndWhatTheyStore) {
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM");
  host.info.hotkey_count = 6;
  LauncherModel &m = host.init();
  for (int b = 0; b < 8; b++) EXPECT_EQ(launcher_model_begin_capture(&m, b), 1) << b;
  // A refusal returns the button count, 8 here, and a start returns 1. Both are nonzero, so a
  // caller has to compare with 1 and cannot treat the result as a boolean.
  EXPECT_EQ(launcher_model_begin_capture(&m, 8), 8) << "refused: the bound";
  EXPECT_EQ(launcher_model_begin_capture(&m, -1), 8);

  launcher_model_begin_capture(&m, 6);
  launcher_model_set_captured_pad(&m, 5);  // a pad code during a key capture
  EXPECT_EQ(m.settings.pads[0][6], 0);
  EXPECT_EQ(launcher_model_set_captured_key(&m, SDL_SCANCODE_K), &m);
  EXPECT_EQ(m.settings.keys[0][6], SDL_SCANCODE_K) << "player 1's row";
  EXPECT_TRUE(m.capture_active) << "the caller ends the capture";

  // The mirror of the key case: while a pad capture runs, a key code is dropped and only a pad
  // code reaches the pads row.
  launcher_model_begin_pad_capture(&m, 3);
  launcher_model_set_captured_key(&m, SDL_SCANCODE_J);
  EXPECT_EQ(m.settings.keys[0][3], 0);
  launcher_model_set_captured_pad(&m, 105);
  EXPECT_EQ(m.settings.pads[0][3], 105);
  launcher_model_begin_pad_capture(&m, 30);  // out of range while running: only the pad flag
  EXPECT_TRUE(m.capture_active && m.capture_pad && m.capture_button == 3);

  // Index 2 is both a button and a shortcut. With the assist flag set the key goes to
  // hotkey_keys[2], and player 1's button 2 stays unbound.
  launcher_model_begin_assist_capture(&m, 2, 0);
  EXPECT_TRUE(m.capture_assist);
  launcher_model_set_captured_key(&m, SDL_SCANCODE_F5);
  EXPECT_EQ(m.settings.hotkey_keys[2], SDL_SCANCODE_F5);
  EXPECT_EQ(m.settings.keys[0][2], 0);
  launcher_model_cancel_capture(&m);
  EXPECT_FALSE(m.capture_active || m.capture_assist || m.capture_pad);
  // Lowering the count to 2 leaves 0 and 1 as the valid shortcuts, so index 2, accepted a moment
  // ago under a count of 6, is now the first one out of range.
  m.hotkey_count = 2;
  launcher_model_begin_assist_capture(&m, 2, 0);
  EXPECT_FALSE(m.capture_active) << "shortcut 2 of 2 cannot start";

  // Starting one kind ends the others.
  launcher_model_begin_hk_capture(&m, 17);
  EXPECT_TRUE(m.hotkey_capture_active);
  launcher_model_begin_camera_capture(&m, 11);
  EXPECT_TRUE(m.camera_capture_active && !m.hotkey_capture_active);
  launcher_model_begin_capture(&m, 0);
  EXPECT_TRUE(m.capture_active && !m.camera_capture_active);
  // Index 17 started above and 18 does not. For the camera the last index that starts is 11, and
  // 12 is refused.
  launcher_model_begin_hk_capture(&m, 18);
  EXPECT_FALSE(m.hotkey_capture_active);
  launcher_model_begin_camera_capture(&m, 12);
  EXPECT_FALSE(m.camera_capture_active);

  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 1, 32), 0);
  // Without a model, button 4 gives 5, one more than its number, which leaves 0 free to mean that
  // there is no binding, as for button 32 above.
  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(nullptr, 1, 4), 5);
  // The same arguments now give 1016 instead of 5, so the answer also depends on the model and not
  // on the two numbers alone.
  m.hotkey_selected = 1;
  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 1, 4), 1016);
}

// The walk is a loop of three calls: the start arms the first button, set_captured_key stores a
// key but leaves the capture open, and map_all_advance moves to the next button or ends the run.
TEST(ControllerModel, MapAllWalksThePlayStationOrderThenEnds) {
  TestHost host;
  host.console("PLAYSTATION");
  LauncherModel &m = host.init();
  m.settings.player_source[0] = 1;
  launcher_model_begin_map_all(&m);
  std::vector<int> order;
  while (m.map_all_active) {
    ASSERT_TRUE(m.capture_active && !m.capture_pad);
    order.push_back(m.capture_button);
    // The button was pushed first, so the keys run from 5 for the first button to 28 for the 24th.
    // Each step stores a different key, which lets one look at keys[0][13] prove which step came
    // last.
    launcher_model_set_captured_key(&m, 4 + int(order.size()));
    launcher_model_map_all_advance(&m);
    // Stops the loop if the walk never ends: a 25th button fails here instead of hanging the test.
    ASSERT_LE(order.size(), 24u);
  }
  EXPECT_EQ(order, std::vector<int>(kPsxGamepadBindOrder, kPsxGamepadBindOrder + 24));
  // The step counter has to return to 0 as well, since the gamepad run below starts on the same
  // model.
  EXPECT_FALSE(m.capture_active || m.capture_pad || m.map_all_pad_wait || m.map_all_step);
  EXPECT_EQ(m.settings.keys[0][13], 4 + 24) << "R3 last";
  // A gamepad player with a GUID maps with pad captures that wait for the pad to rest.
  launcher_model_set_source(&m, 0, 2, 3, "Pad", "03000000abcd");
  launcher_model_begin_map_all(&m);
  EXPECT_TRUE(m.capture_pad && !m.map_all_pad_wait);
  // Nothing was captured before this call, and the walk still moves on to button 1. The wait flag
  // is raised by the advance, not by the start, so the first button is armed without a wait.
  launcher_model_map_all_advance(&m);
  EXPECT_TRUE(m.capture_pad && m.map_all_pad_wait && m.capture_button == 1);
  // Elsewhere there is no map-all.
  TestHost nes;
  LauncherModel &n = nes.console("NINTENDO ENTERTAINMENT SYSTEM").init();
  launcher_model_begin_map_all(&n);
  EXPECT_FALSE(n.map_all_active || n.capture_active);
}

TEST(ControllerModel, SourcesPadModesDeadzonesMouseAndMotion) {
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM");
  host.info.offer_pad_mode = host.info.offer_multitap_analog = 1;
  host.info.offer_mouse_source = host.info.offer_gyro = 1;
  LauncherModel &m = host.init();
  // Starting from 2, the last source, makes the first cycle wrap to 0 and the second reach 1, the
  // keyboard.
  m.settings.player_source[0] = 2;
  EXPECT_EQ(launcher_model_cycle_player_src(&m, 0), 0);
  EXPECT_EQ(launcher_model_cycle_player_src(&m, 0), 1);
  EXPECT_EQ(m.settings.pad_mode[0], 2) << "a keyboard plays the d-pad mode";
  launcher_model_set_pad_mode(&m, 0, 1);
  EXPECT_EQ(m.settings.pad_mode[0], 2) << "refused for a keyboard";
  // Going back to a gamepad lifts the keyboard's fixed mode, so the pad mode returns to 1. A null
  // name falls back to "Gamepad", and pad id 6 is stored as 7 so that 0 can mean no pad.
  launcher_model_set_source(&m, 0, 2, 6, nullptr, nullptr);
  EXPECT_EQ(m.settings.pad_mode[0], 1);
  EXPECT_STREQ(m.pad_names[0], "Gamepad");
  EXPECT_EQ(m.settings.pad_id_plus_one[0], 7);
  launcher_model_set_pad_mode(&m, 5, -3);  // player 5 counts as player 2 here
  EXPECT_EQ(m.settings.pad_mode[1], 1);
  // Modes outside the range are clamped, not rejected: -3 became 1 above and 9 becomes 2 here.
  launcher_model_set_pad_mode(&m, 0, 9);
  EXPECT_EQ(m.settings.pad_mode[0], 2);
  // Player 9 lands in the last slot, 7. The 80 character name is cut to 63 and the 50 character
  // GUID to 39, each leaving room for the terminator.
  launcher_model_set_source(&m, 9, 2, 1, std::string(80, 'n').c_str(), std::string(50, 'g').c_str());
  EXPECT_EQ(std::strlen(m.pad_names[7]), 63u);
  EXPECT_EQ(std::strlen(m.settings.pad_guid[7]), 39u);
  // Slot 7 still holds the long name and GUID from above. A negative source counts as 0 and wipes
  // the pad's identity, even though this call passes a new name and GUID.
  launcher_model_set_source(&m, 7, -1, 1, "x", "y");
  EXPECT_TRUE(m.settings.player_source[7] == 0 && !m.pad_names[7][0] && !m.settings.pad_guid[7][0] &&
              !m.pad_instance_id[7]);

  launcher_model_set_deadzone(&m, 0, 130);
  EXPECT_EQ(m.settings.deadzone[0], 100);
  // 100 - 250 is -150, which is clamped to 0, so the deadzone stays within 0 to 100 for both the
  // direct and the relative call.
  launcher_model_deadzone_delta(&m, 0, -250);
  EXPECT_EQ(m.settings.deadzone[0], 0);
  // Out of range values move to the nearest limit: the mouse accepts 0.01 to 0.5, the gyro starts
  // at 0.25, and any negative mouse binding is stored as -1.
  launcher_model_set_mouse_sensitivity(&m, 0);
  EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.01f);
  launcher_model_set_mouse_sensitivity(&m, 3);
  EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.5f);
  launcher_model_set_gyro_sensitivity(&m, 0.1f);
  EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 0.25f);
  launcher_model_set_mouse_bind(&m, 2, -7);
  EXPECT_EQ(m.settings.mouse_bind[2], -1);
  // Player 1 was a gamepad player until here. Turning the mouse source on makes the source the
  // keyboard again.
  launcher_model_set_mouse_source(&m, 1);
  EXPECT_TRUE(m.settings.player_source[0] == 1 && m.settings.mouse_source == 1 && !m.settings.pad_guid[0][0]);

  // Genesis: the pad mode decides how many buttons a player has.
  TestHost gen;
  gen.console("SEGA GENESIS");
  LauncherModel &g = gen.init();
  g.settings.pad_mode[0] = 0;
  EXPECT_EQ(launcher_model_active_button_count(&g, 0), 8);
  g.settings.pad_mode[0] = 1;
  EXPECT_EQ(launcher_model_active_button_count(&g, 0), 12);
  // A null model answers with the larger of the two counts.
  EXPECT_EQ(launcher_model_active_button_count(nullptr, 0), 12);
}

// All four combinations run, and only the one with both flags set takes the host's default. In the
// other three the reset leaves the player's own key in place.
TEST(ControllerModel, ResetsUseTheHostDefaultsOnlyWhenTheHostKeepsThem) {
  for (bool manages : {false, true})
    for (bool defaults : {false, true}) {
      TestHost host;
      host.console("NINTENDO ENTERTAINMENT SYSTEM");
      if (defaults) host.with_defaults();
      host.info.host_manages_input = manages;
      // K is written to the defaults in every round, also when they are not offered. J and K
      // differ, so the result shows which table the reset used.
      host.defaults.keys[1][4] = SDL_SCANCODE_K;
      host.settings.keys[1][4] = SDL_SCANCODE_J;
      LauncherModel &m = host.init();
      launcher_model_reset_player_bindings(&m, 1);
      EXPECT_EQ(m.settings.keys[1][4], manages && defaults ? SDL_SCANCODE_K : SDL_SCANCODE_J) << manages << defaults;
    }
}

TEST(Peripherals, PlayersMultitapAndNetplayRooms) {
  TestHost nes;
  nes.console("NINTENDO ENTERTAINMENT SYSTEM").info.max_players = 1;
  LauncherModel &n = nes.init();
  EXPECT_EQ(launcher_model_visible_player_count(&n), 1);
  EXPECT_FALSE(launcher_model_multitap_available(&n));
  EXPECT_EQ(launcher_model_pak_ports(&n), 0);
  // A netplay room holds at least 2 players, even for a console with one player and for a null
  // model.
  EXPECT_EQ(launcher_model_netplay_room_max_players(&n, 0), 2);
  EXPECT_EQ(launcher_model_netplay_room_max_players(nullptr, 0), 2);

  TestHost psx;
  psx.console("PLAYSTATION").info.max_players = 4;
  LauncherModel &p = psx.init();
  EXPECT_TRUE(launcher_model_multitap_available(&p));
  launcher_model_toggle_multitap(&p);
  EXPECT_EQ(launcher_model_visible_player_count(&p), 4);
  // Player index 3 exists only with the multitap on. Turning it off pulls the configured player
  // back to 1, and turning it on again does not restore 3.
  p.config_player = 3;
  launcher_model_toggle_multitap(&p);
  EXPECT_EQ(p.config_player, 1);
  launcher_model_toggle_multitap(&p);
  EXPECT_EQ(p.config_player, 1);
  EXPECT_TRUE(launcher_model_multitap_enabled(&p));
  EXPECT_EQ(launcher_model_netplay_room_max_players(&p, 1), 4);
  EXPECT_TRUE(launcher_model_multitap_analog_available(&p));
  launcher_model_toggle_multitap_analog(&p);
  EXPECT_TRUE(launcher_model_multitap_analog_enabled(&p));
  p.multitap_analog_mode = 2;  // a fixed d-pad mode and no per-player choice
  EXPECT_FALSE(launcher_model_multitap_analog_available(&p));

  TestHost room;
  // The limit of 8 is above the console's 2 players and below the 12 the netplay side asks for, so
  // neither number is passed through as it is.
  room.netplay.room_max = 12;
  room.console("PLAYSTATION").with_netplay(true).info.max_players = 2;
  EXPECT_EQ(launcher_model_netplay_room_max_players(&room.init(), 0), 8);
}

TEST(Peripherals, PaksStylusSolarAndTheLightGun) {
  TestHost host;
  host.console("NINTENDO 64").info.max_players = 4;
  host.info.offer_tpak = 1;
  // The fake answers 1 without a save and 2 with one, so the tests below can tell from bytes[0]
  // that the pak was inspected again and with which files.
  host.info.tpak_inspect = [](const char *, const char *save, LauncherPakInfo *out) -> int32_t {
    fake_calls().tpak++;
    out->bytes[0] = save ? 2 : 1;
    return 1;
  };
  host.info.offer_virtual_stylus = host.info.offer_solar = 1;
  LauncherModel &m = host.init();
  ASSERT_EQ(launcher_model_pak_ports(&m), 4) << "a pak per player";
  launcher_model_set_tpak_rom(&m, 1, "/games/pokemon.gb");
  EXPECT_EQ(m.settings.tpak_enabled[1], 1);
  EXPECT_TRUE(m.pak_valid[1] && m.pak_info[1].bytes[0] == 1);
  launcher_model_set_tpak_save(&m, 1, "/games/pokemon.sav");
  EXPECT_EQ(m.pak_info[1].bytes[0], 2);
  // The setting has three states: 1 is on, -1 is off, and 0 follows the image. With an image
  // chosen, a toggle to off must therefore store -1, because 0 would still count as on.
  m.settings.tpak_enabled[1] = 0;
  EXPECT_TRUE(launcher_model_tpak_enabled(&m, 1)) << "an image chosen counts as on";
  launcher_model_toggle_tpak(&m, 1);
  EXPECT_EQ(m.settings.tpak_enabled[1], -1);
  launcher_model_clear_tpak(&m, 1);
  EXPECT_TRUE(!m.settings.tpak_rom_path[1][0] && !m.pak_valid[1] && m.settings.tpak_enabled[1] == 0);
  // With four ports, port 4 is the first one out of range, so the call changes nothing that the
  // query could report.
  launcher_model_set_tpak_rom(&m, 4, "/x.gb");
  EXPECT_FALSE(launcher_model_tpak_enabled(&m, 4));

  EXPECT_TRUE(launcher_model_virtual_stylus_enabled(&m));
  launcher_model_toggle_virtual_stylus(&m);
  EXPECT_FALSE(launcher_model_virtual_stylus_enabled(&m));
  launcher_model_toggle_virtual_stylus(&m);
  EXPECT_EQ(m.settings.virtual_stylus, 1);

  // Blanks and tabs are trimmed from both ends before the text is cut, to 15 characters for the
  // zip and 7 for the country. That is why "Deutsch" starts at its first letter.
  launcher_model_set_solar_zip(&m, " \t12345  ");
  EXPECT_STREQ(m.settings.solar_zip, "12345");
  launcher_model_set_solar_zip(&m, "12345678901234567890");
  EXPECT_STREQ(m.settings.solar_zip, "123456789012345");
  launcher_model_set_solar_country(&m, "  Deutschland ");
  EXPECT_STREQ(m.settings.solar_country, "Deutsch");
  launcher_model_set_solar_zip(&m, nullptr);
  EXPECT_STREQ(m.settings.solar_zip, "");
  // Each solar value is clamped to its nearest limit: step 9 to 8, full sun 5 up to 300, source 7
  // to 1.
  launcher_model_set_solar_manual_step(&m, 9);
  launcher_model_set_solar_full_sun(&m, 5);
  launcher_model_set_solar_source(&m, 7);
  EXPECT_EQ(m.settings.solar_manual_step, 8);
  EXPECT_EQ(m.settings.solar_full_sun, 300);
  EXPECT_EQ(m.settings.solar_source, 1);

  // The light gun: nothing without the offer; a host that manages input keeps it in the settings;
  // otherwise it goes to keybinds.ini.
  launcher_model_toggle_zapper_mouse(&m);
  EXPECT_EQ(m.settings.zapper_mouse, 0);
  TestHost gun;
  gun.console("NINTENDO ENTERTAINMENT SYSTEM").info.offer_zapper = 1;
  gun.info.host_manages_input = 1;
  LauncherModel &g = gun.init();
  launcher_binds_load(&g, nullptr, nullptr);
  EXPECT_TRUE(g.zapper_mouse_on && g.zapper_crosshair_on) << "unset counts as on";
  // As with the paks, unset counts as on, so switching off needs -1. Switching back on stores an
  // explicit 1, not the unset 0, as the crosshair shows below.
  launcher_model_toggle_zapper_mouse(&g);
  EXPECT_EQ(g.settings.zapper_mouse, -1);
  launcher_model_toggle_zapper_crosshair(&g);
  launcher_model_toggle_zapper_crosshair(&g);
  EXPECT_EQ(g.settings.zapper_crosshair, 1);

  const std::string dir = make_temp_dir("zapper_file");
  const std::string keybinds = dir + "/keybinds.ini";
  TestHost own;
  own.console("NINTENDO ENTERTAINMENT SYSTEM").info.offer_zapper = 1;
  LauncherModel &o = own.init();
  // The toggle takes no path, so the load has to come first: it tells the model which file to
  // write. The single toggle then writes the mouse line as well, with its value unchanged.
  launcher_binds_load(&o, nullptr, keybinds.c_str());
  launcher_model_toggle_zapper_crosshair(&o);
  EXPECT_NE(read_text(keybinds).find("mouse = true\n# Show a crosshair at the aim point (and hide the OS cursor).\n"
                                     "crosshair = false\n"),
            std::string::npos)
      << read_text(keybinds);
  EXPECT_EQ(o.settings.zapper_crosshair, 0) << "the settings are not the store";
}

// The formatted card, built here from the card layout itself.
std::string expected_card() {
  // A card has 1024 frames of 128 bytes. Only the first 64, one block of 8 KiB, carry structure;
  // the 15 data blocks after them keep the 0xFF fill.
  std::string img(131072, '\xFF');
  auto frame = [&](int n) { return &img[size_t(n) * 128]; };
  // The last byte of a frame is the XOR of the 127 before it, so a frame must be sealed after its
  // other bytes are set.
  auto seal = [&](int n) {
    uint8_t x = 0;
    for (int i = 0; i < 127; i++) x ^= uint8_t(frame(n)[i]);
    frame(n)[127] = char(x);
  };
  for (int n = 0; n < 64; n++) std::memset(frame(n), 0, 128);
  frame(0)[0] = 'M';
  frame(0)[1] = 'C';
  seal(0);
  // One directory frame per data block: 0xA0 marks the block free, and 0xFF 0xFF in bytes 8 and 9
  // means that no block follows it.
  for (int n = 1; n <= 15; n++) {
    frame(n)[0] = char(0xA0);
    frame(n)[8] = frame(n)[9] = char(0xFF);
    seal(n);
  }
  // Twenty entries of the broken sector list, all unused. Their six 0xFF bytes cancel out in
  // pairs, so the checksum is 0.
  for (int n = 16; n <= 35; n++) {
    std::memset(frame(n), 0xFF, 4);
    frame(n)[8] = frame(n)[9] = char(0xFF);
    seal(n);
  }
  // The copy takes the checksum along, so it has to come after frame 0 has been sealed.
  std::memcpy(frame(63), frame(0), 128);
  return img;
}

TEST(Memcards, NewCardsAreFormattedWholeAndSelected) {
  const std::string dir = make_temp_dir("memcard");
  const std::string card = dir + "/card1.mcd";
  ASSERT_EQ(kelmui_memcard_format_file(card.c_str()), 0);
  const std::string img = read_text(card);
  ASSERT_EQ(img, expected_card());
  // Written out by hand so that expected_card is checked too: 'M' ^ 'C' is 0x4D ^ 0x43 = 0x0E, and
  // in a directory frame the two 0xFF cancel and leave 0xA0.
  EXPECT_EQ(uint8_t(img[127]), 0x0E);
  EXPECT_EQ(uint8_t(img[128 + 127]), 0xA0);
  EXPECT_EQ(uint8_t(img[16 * 128 + 127]), 0x00);
  EXPECT_EQ(img.substr(63 * 128, 128), img.substr(0, 128));

  // An existing card is replaced through a rename: a second name for the old file keeps its bytes.
  const std::string link = dir + "/old.mcd";
  ASSERT_TRUE(write_file(card, "old save data"));
  // Both names share one inode. Writing into the card in place would change old.mcd as well, so
  // its unchanged bytes show that a new file took over the name.
  ASSERT_EQ(::link(card.c_str(), link.c_str()), 0);
  EXPECT_EQ(kelmui_memcard_format_file(card.c_str()), 0);
  EXPECT_EQ(read_text(link), "old save data");
  EXPECT_EQ(read_text(card), expected_card());
  // Failures write nothing.
  EXPECT_EQ(kelmui_memcard_format_file((dir + "/missing/card.mcd").c_str()), -1);
  EXPECT_EQ(kelmui_memcard_format_file(""), -1);
  EXPECT_EQ(kelmui_memcard_format_file(nullptr), -1);
  {
    // 4096 bytes is far less than the 131072 of a card, so the write breaks off partway. The card
    // must then still be whole.
    FileSizeLimit limit(4096);
    EXPECT_EQ(kelmui_memcard_format_file(card.c_str()), -1);
  }
  EXPECT_EQ(read_text(card), expected_card());
  // The exact listing also shows that none of the failed attempts left a temporary file behind.
  EXPECT_EQ(entries(dir), (std::set<std::string>{"card1.mcd", "old.mcd"}));

  // The model: the host's inspection fills the block mask; a new card is marked new.
  TestHost host;
  host.console("PLAYSTATION");
  host.info.memcard_inspect = [](const char *, LauncherMemcardInfo *out) -> int32_t {
    fake_calls().memcard++;
    out->formatted = 1;
    out->blocks[0] = out->blocks[14] = 1;
    return 1;
  };
  LauncherModel &m = host.init();
  // The model returns 1 for success and 0 for failure, unlike the formatter above with its 0 and
  // -1.
  EXPECT_EQ(launcher_model_new_memcard(&m, 1, (dir + "/card2.mcd").c_str()), 1);
  EXPECT_TRUE(m.memcard_new[1] && m.memcard_info_valid[1] && m.memcard_formatted[1]);
  // Blocks 0 and 14 are in use: 1 + (1 << 14) = 0x4001.
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 1), 0x4001);
  EXPECT_STREQ(m.settings.memcard_path[1], (dir + "/card2.mcd").c_str());
  EXPECT_EQ(launcher_model_new_memcard(&m, 0, (dir + "/missing/c.mcd").c_str()), 0);
  EXPECT_STREQ(m.settings.memcard_path[0], "");
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 0), 0) << "the host inspects: no preview";
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 2), 0);
  launcher_model_set_memcard_path(&m, 1, nullptr);
  EXPECT_FALSE(m.memcard_new[1] || m.memcard_info_valid[1]);
  const int enabled = m.settings.memcard_enabled[0];
  launcher_model_toggle_memcard(&m, 0);
  EXPECT_NE(m.settings.memcard_enabled[0], enabled);

  TestHost plain;
  LauncherModel &q = plain.console("PLAYSTATION").init();
  // Without an inspection callback the model shows a preview mask per slot: 37 is blocks 0, 2 and
  // 5, and 9 is blocks 0 and 3.
  EXPECT_EQ(launcher_model_memcard_blocks_used(&q, 0), 37);
  EXPECT_EQ(launcher_model_memcard_blocks_used(&q, 1), 9);
}

}  // namespace
