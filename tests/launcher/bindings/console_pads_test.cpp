// The pad profiles the launcher keeps for other consoles: the Super NES map and per-pad sections
// in config.ini, and the PlayStation and Nintendo 64 profiles in input.ini, as the controller
// screens and the frame loop drive them through the test host's descriptors.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/consoles/pad_binds.h"
#include "launcher/bindings/consoles/pad_profiles.h"
#include "launcher/bindings/consoles/snes_pads.h"
#include "launcher/model/model_input.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"

namespace {

// Drives the pad profile code of three consoles through the LauncherModel of a TestHost and checks
// both results of a call: the model's fields and the text of the ini file. A test first enters its
// own temp folder, since the files are opened by relative names such as config.ini and input.ini.
// It then takes a console's model, loads the bindings, puts a pad on a player and saves, renames,
// applies or deletes that pad's profile. Steps build on the file and model left by earlier ones,
// so they cannot be reordered freely.
bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Starts from a zeroed struct, so fields not set here are zero. snprintf cuts a long name or GUID
// to its array and still ends it with a null.
LauncherGamepad pad(int id, const char *name, const char *guid) {
  LauncherGamepad g{};
  g.instance_id = id;
  std::snprintf(g.name, sizeof g.name, "%s", name);
  std::snprintf(g.guid, sizeof g.guid, "%s", guid);
  return g;
}

// The names sit at positions 0 to 11: DpadUp is 0, Start 5, B 6, Y 8, Rb 11. "Controls = " takes
// 11 characters, so kDefaults + 11 is the bare list with its line end, for use behind another key.
const char kDefaults[] = "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n";

TEST(SnesPads, TheLiveMapInGamepadMap) {
  const std::string dir = make_temp_dir("snes_map");
  InFolder here(dir);
  TestHost host;
  LauncherModel &m = host.console("SUPER NINTENDO").init();
  ASSERT_TRUE(write_file("config.ini", "[Graphics]\nWindowScale = 3\n"));
  launcher_binds_load(&m, nullptr, nullptr);
  // The model's button order is not the file's order: button 7 here is position 9 of the Controls
  // line, whose default is X, and button 6 below is position 8, whose default is Y.
  EXPECT_STREQ(m.pad_labels[0][7], "X") << "Y is pad X by default";
  // Binding the pad's Y button to SNES X: position 8 in a new section at the end, the defaults around it.
  launcher_binds_set_pad_button(&m, 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
  // Position 8 already held Y by default, so the new line equals the defaults. All twelve names
  // are written out even so, and [Graphics] above stays as it was.
  EXPECT_EQ(read_text("config.ini"),
            "[Graphics]\nWindowScale = 3\n\n[GamepadMap]\n"
            "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n");
  launcher_binds_set_pad_button(&m, 1, 6, 1, SDL_CONTROLLER_BUTTON_LEFTSTICK, 0);
  EXPECT_STREQ(m.pad_labels[0][6], "L3");
  // Kind 1 is a button, 2 an axis with its direction in sign, and 0 clears the binding. The rows
  // run on one file without a reset, so a refused input must leave the name of the row before it:
  // L3 survives the first two rows, and R2 survives the paddle.
  struct Case {
    const char *name;
    int kind, code, sign;
    const char *stored;
  } cases[] = {
      {"a negative axis changes nothing", 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1, "L3"},
      {"the left stick changes nothing", 2, SDL_CONTROLLER_AXIS_LEFTX, 1, "L3"},
      {"the left trigger is L2", 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1, "L2"},
      {"the right trigger is R2", 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1, "R2"},
      {"a paddle has no name", 1, 16, 0, "R2"},
      {"the right shoulder", 1, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, "Rb"},
      {"clear", 0, 0, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    launcher_binds_set_pad_button(&m, 1, 6, c.kind, c.code, c.sign);
    // Reads the line back from config.ini instead of trusting the model. Index 0 here is the
    // player that launcher_binds_set_pad_button calls 1.
    char map[12][48];
    snes_gamepad_read_config_order(0, map);
    EXPECT_STREQ(map[8], c.stored);
  }
  EXPECT_STREQ(m.pad_labels[0][6], "(unbound)");
  // A cleared button leaves an empty name between its commas. Dropping the entry instead would
  // move X, Lb and Rb one position down and so rebind three other buttons.
  EXPECT_TRUE(has(read_text("config.ini"), "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, , X, Lb, Rb\n"));
  // Reading: five names keep the defaults after them; a comment after a hash is dropped; only
  // [GamepadMap] of exactly that name, and its first Controls line.
  struct Read {
    const char *name, *file;
    int position;
    const char *want;
  } reads[] = {
      {"five names", "[GamepadMap]\nControls = A, B, X, Y, Lb\n", 4, "Lb"},
      {"then the defaults", "[GamepadMap]\nControls = A, B, X, Y, Lb\n", 5, "Start"},
      {"a comment dropped", "[gamepadmap]\n  controls = Y, Rb #mine\n", 1, "Rb"},
      {"after the comment, the default", "[gamepadmap]\ncontrols = Y, Rb #mine, A\n", 2, "DpadLeft"},
      {"another section", "[GamepadMapX]\nControls = A\n", 0, "DpadUp"},
      {"the first line only", "[GamepadMap]\nControls = A\nControls = B\n", 0, "A"},
      {"player 2's line is its own", "[GamepadMap]\nControlsP2 = A\n", 0, "DpadUp"},
  };
  // Defaults fill in by position, not by which names are still unused. After "A, B, X, Y, Lb"
  // position 5 is Start, the sixth default. In "Y, Rb #mine, A" the hash also takes the A with it,
  // so position 2 falls back to DpadLeft.
  for (const Read &r : reads) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(write_file("config.ini", r.file));
    char map[12][48];
    snes_gamepad_read_config_order(0, map);
    EXPECT_STREQ(map[r.position], r.want);
  }
  char label[32];
  // Known names match without regard to case and have aliases: LB shows as L1, and r1 as R1. Guide
  // and Paddle1 come out as they went in, and an empty name becomes "(unbound)".
  for (auto [name, want] : {std::pair{"dpadup", "D-Pad Up"}, {"LB", "L1"}, {"r1", "R1"}, {"Guide", "Guide"},
                            {"Paddle1", "Paddle1"}, {"", "(unbound)"}}) {
    snes_gamepad_label(name, label);
    EXPECT_STREQ(label, want);
  }
  // Reset writes the defaults; player 2 has its own key.
  ASSERT_TRUE(write_file("config.ini", "[GamepadMap]\nControls = A\n"));
  launcher_binds_reset_player(&m, 2);
  EXPECT_TRUE(has(read_text("config.ini"), std::string("Controls = A\nControlsP2 = ") + (kDefaults + 11)));
}

TEST(SnesPads, ProfilesOfEachPad) {
  const std::string dir = make_temp_dir("snes_profiles");
  InFolder here(dir);
  // The comment line and [Other] are there to be kept: the checks after the save and the delete
  // look for them again. The two-name Controls line makes the save fill in the rest.
  ASSERT_TRUE(write_file("config.ini", "; mine\n[GamepadMap]\nControls = A, B\n[Other]\nx = 1\n"));
  TestHost host;
  LauncherModel &m = host.console("SUPER NINTENDO").init();
  launcher_binds_load(&m, nullptr, nullptr);
  launcher_model_set_source(&m, 0, 2, 3, "8BitDo", "03ab");
  // Above the range on purpose: the saved profile below holds Deadzone = 100, so 140 is capped on
  // its way into the file.
  m.settings.deadzone[0] = 140;
  EXPECT_EQ(launcher_binds_snes_profile_exists(&m, 1), 0);
  ASSERT_EQ(launcher_binds_save_snes_gamepad(&m, 1), 1);
  // The profile gets the full map: A and B from the live line, then the defaults from position 2
  // on. B and A therefore appear a second time at positions 6 and 7, and such duplicates are kept.
  EXPECT_TRUE(has(read_text("config.ini"),
                  "[Other]\nx = 1\n\n[Controller.03ab]\nControls = A, B, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
                  "Deadzone = 100\nName = 8BitDo\n"));
  EXPECT_EQ(launcher_binds_snes_profile_exists(&m, 1), 1);
  ASSERT_EQ(launcher_binds_rename_snes_gamepad(&m, 1, "Left hand"), 1);
  EXPECT_STREQ(m.pad_names[0], "Left hand");
  char value[64];
  // The GUID and the key are both found without regard to case. The rename has set a flag beside
  // the name, which marks it as chosen by the user.
  EXPECT_EQ(snes_profile_get("03AB", "namecustom", value, sizeof value), 1);
  EXPECT_STREQ(value, "1");
  // An empty GUID has no profile. The call returns 0 and also empties the buffer, which still held
  // "1" from the call before.
  EXPECT_EQ(snes_profile_get("", "Name", value, sizeof value), 0);
  EXPECT_STREQ(value, "");
  // Apply: the profile's map becomes the live map, its deadzone and name the player's.
  ASSERT_TRUE(write_file("config.ini", read_text("config.ini") + "[Controller.77]\nControls = Y, X\nName = Two\n"));
  launcher_model_set_source(&m, 1, 2, 4, "Gamepad", "77");
  launcher_binds_apply_snes_pad_profile(&m, 2);
  EXPECT_EQ(m.settings.deadzone[1], 10) << "no Deadzone: 10";
  EXPECT_STREQ(m.pad_names[1], "Two");
  // Applying copies the profile's list as it stands, two names long, while saving writes out all
  // twelve. It goes to player 2's own key, so player 1's line is untouched.
  EXPECT_TRUE(has(read_text("config.ini"), "ControlsP2 = Y, X\n"));
  EXPECT_STREQ(m.pad_labels[1][0], "Y");
  // Delete removes the pad's whole section; every other line stays.
  ASSERT_EQ(launcher_binds_delete_snes_gamepad(&m, 1), 1);
  EXPECT_EQ(launcher_binds_snes_profile_exists(&m, 1), 0);
  const std::string after = read_text("config.ini");
  EXPECT_FALSE(has(after, "03ab")) << after;
  // The empty line that the save had put before [Controller.03ab] goes with the section, so
  // [Controller.77] now follows x = 1 directly.
  EXPECT_TRUE(has(after, "; mine\n[GamepadMap]\nControls = A, B\nControlsP2 = Y, X\n[Other]\nx = 1\n[Controller.77]\n"))
      << after;
  // Another profile does nothing.
  TestHost psx;
  LauncherModel &p = psx.console("PLAYSTATION").init();
  launcher_model_set_source(&p, 0, 2, 3, "Pad", "03ab");
  // On a PlayStation model the Super NES save returns 1 without writing, so a return of 1 does not
  // prove that a profile was stored. Both hosts share this folder, so a stray write would show in
  // config.ini.
  EXPECT_EQ(launcher_binds_save_snes_gamepad(&p, 1), 1);
  EXPECT_EQ(read_text("config.ini"), after);
  // A failed write is reported and nothing is shown as saved.
  {
    // The file is already longer than 16 bytes, so rewriting it must fail. The limit ends with
    // this block.
    FileSizeLimit limit(16);
    EXPECT_EQ(launcher_binds_rename_snes_gamepad(&m, 2, "Renamed"), 0);
  }
  EXPECT_STREQ(m.pad_names[1], "Two");
  EXPECT_TRUE(has(m.bind_message, "Could not write config.ini")) << m.bind_message;
}

TEST(SnesPads, ConnectedPadsAreMatchedWithPlayers) {
  const std::string dir = make_temp_dir("snes_match");
  InFolder here(dir);
  ASSERT_TRUE(write_file("config.ini", "[Controller.bbbb]\nControls = X\nName = Stored\n"));
  TestHost host;
  LauncherModel &m = host.console("SUPER NINTENDO").init();
  launcher_binds_load(&m, nullptr, nullptr);
  // Source 2 means a gamepad. Neither player has a GUID yet, so the call below has to choose a pad
  // for both.
  m.settings.player_source[0] = m.settings.player_source[1] = 2;
  const LauncherGamepad pads[] = {pad(5, "NoGuid", ""), pad(6, "First", "aaaa"), pad(7, "Again", "aaaa"),
                                  pad(8, "Gamepad", "bbbb")};
  // Pad 5 has no GUID and is passed over, so player 1 takes pad 6. Pad 7 repeats that GUID and is
  // skipped, which leaves pad 8 for player 2. Its profile in config.ini has a name, and "Stored"
  // wins over the controller's own "Gamepad".
  launcher_binds_hydrate_snes_pad_names(&m, pads, 4);
  EXPECT_STREQ(m.settings.pad_guid[0], "aaaa");
  EXPECT_STREQ(m.pad_names[0], "First");
  EXPECT_STREQ(m.settings.pad_guid[1], "bbbb") << "a second pad with player 1's GUID is not given to player 2";
  EXPECT_STREQ(m.pad_names[1], "Stored");
  EXPECT_EQ(m.pad_instance_id[1], 8);
  // With no pads connected the names already shown must stay.
  launcher_binds_hydrate_snes_pad_names(&m, nullptr, 0);
  EXPECT_STREQ(m.pad_names[1], "Stored");
}

TEST(PsxPadProfiles, PlayersFollowTheirPads) {
  const std::string dir = make_temp_dir("psx_profiles");
  InFolder here(dir);
  TestHost host;
  host.console("PLAYSTATION");
  LauncherModel &m = host.init();
  launcher_binds_load(&m, nullptr, nullptr);
  // Remembered pads and no controller connected: the first pad no other player uses, instance 0.
  kui_psx_pad_binds_remember("input.ini", "1111222233334444", "Gamepad", 30);
  kui_psx_pad_binds_remember("input.ini", "abcde", "", -1);
  kui_psx_pad_binds_rename("input.ini", "abcde", "Mine");
  m.settings.player_source[0] = 2;
  launcher_binds_sync_psx_pad_sources(&m, nullptr, 0);
  EXPECT_STREQ(m.settings.pad_guid[0], "1111222233334444");
  EXPECT_STREQ(m.pad_names[0], "Controller \u202633334444") << "named by the GUID's last 8 characters";
  EXPECT_EQ(m.pad_instance_id[0], 0);
  // This call counts players from 0, while the save, rename and delete calls below count from 1.
  // The 30 comes from the remember call above.
  launcher_binds_apply_psx_pad_profile(&m, 0);
  EXPECT_EQ(m.settings.deadzone[0], 30);
  // Two players on gamepads, one controller: the second gets the same one when no other is free.
  m.settings.player_source[1] = 2;
  // Emptying the GUID makes the next sync choose a pad for player 1 anew; a remembered GUID would
  // otherwise stand in the way of the connected controller.
  m.settings.pad_guid[0][0] = 0;
  const LauncherGamepad one[] = {pad(4, "DualSense", "ffff000011112222")};
  launcher_binds_sync_psx_pad_sources(&m, one, 1);
  EXPECT_STREQ(m.settings.pad_guid[0], "ffff000011112222");
  EXPECT_STREQ(m.settings.pad_guid[1], "ffff000011112222");
  EXPECT_EQ(m.pad_instance_id[1], 4);
  EXPECT_STREQ(m.pad_names[0], "DualSense");
  launcher_copy_text(m.pad_names[0], 64, "Old name");
  launcher_binds_sync_psx_pad_sources(&m, one, 1);
  EXPECT_STREQ(m.pad_names[0], "DualSense");
  char name[64];
  kui_psx_pad_binds_name("input.ini", "ffff000011112222", name, sizeof name);
  EXPECT_STREQ(name, "DualSense") << "a controller's new name is remembered";
  // A user-chosen name wins over the controller's.
  kui_psx_pad_binds_rename("input.ini", "ffff000011112222", "Couch");
  launcher_binds_sync_psx_pad_sources(&m, one, 1);
  EXPECT_STREQ(m.pad_names[0], "Couch");
  EXPECT_EQ(launcher_binds_psx_name_is_custom("ffff000011112222"), 1);
  EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
  EXPECT_EQ(launcher_binds_psx_known_count(), 3);
  char guid[40];
  // Known pads are listed in the order they were remembered, counted from 0, so index 1 is the
  // second one, abcde.
  ASSERT_NE(launcher_binds_psx_known_at(1, guid, sizeof guid, name, sizeof name), 0);
  EXPECT_STREQ(guid, "abcde");
  EXPECT_STREQ(name, "Mine");
  // Deleting the profile of player 2's pad makes every player on it a keyboard player.
  m.settings.player_source[2] = 2;
  launcher_copy_text(m.settings.pad_guid[2], 40, "1111222233334444");
  // Players 1 and 2 share the ffff pad, so both fall back to source 1, the keyboard. Player 3 was
  // put on another pad just above to show that he keeps his, and the known pads drop from 3 to 2.
  ASSERT_EQ(launcher_binds_delete_psx_gamepad(&m, 2), 1);
  EXPECT_EQ(m.settings.player_source[0], 1);
  EXPECT_EQ(m.settings.player_source[1], 1);
  EXPECT_EQ(m.settings.player_source[2], 2);
  EXPECT_EQ(launcher_binds_psx_known_count(), 2);
  // Save, rename; before a launch every pad player is stored once more.
  launcher_model_set_source(&m, 3, 2, 0, "Gamepad", "12345");
  m.settings.deadzone[3] = 55;
  ASSERT_EQ(launcher_binds_save_psx_gamepad(&m, 4), 1);
  EXPECT_STREQ(m.pad_names[3], "Controller 12345") << "a GUID of 5 characters, whole";
  ASSERT_EQ(launcher_binds_rename_psx_gamepad(&m, 4, "Spare"), 1);
  EXPECT_EQ(kui_psx_pad_binds_deadzone("input.ini", "12345"), 55);
  m.settings.player_source[0] = 2;
  m.settings.pad_guid[0][0] = 0;
  const LauncherGamepad two[] = {pad(1, "Left", "aaaa0000aaaa0000"), pad(2, "Right", "bbbb0000bbbb0000")};
  launcher_binds_prepare_psx_launch(&m, two, 2);
  // Player 1 had no GUID left, so the launch step first gives him a connected pad and then stores
  // it, which is why "Left" is in input.ini. Player 4's pad is not connected and keeps its chosen
  // name.
  EXPECT_STREQ(m.settings.pad_guid[0], "aaaa0000aaaa0000");
  kui_psx_pad_binds_name("input.ini", "aaaa0000aaaa0000", name, sizeof name);
  EXPECT_STREQ(name, "Left");
  kui_psx_pad_binds_name("input.ini", "12345", name, sizeof name);
  EXPECT_STREQ(name, "Spare");
  EXPECT_EQ(launcher_binds_save_psx_keyboard(&m, 1), 1);
  EXPECT_TRUE(has(read_text("keybinds.ini"), "[player5]\n"));
}

TEST(N64PadProfiles, SaveRenameDeleteOnlyForPadPlayers) {
  const std::string dir = make_temp_dir("n64_profiles");
  InFolder here(dir);
  TestHost host;
  LauncherModel &m = host.console("NINTENDO 64").init();
  launcher_binds_load(&m, nullptr, nullptr);
  const std::string before = read_text("input.ini");
  launcher_copy_text(m.settings.pad_guid[0], 40, "9999");
  // The GUID is filled in but the source is the keyboard, and the source decides. The call still
  // returns 1, since there was nothing to store.
  m.settings.player_source[0] = 1;
  EXPECT_EQ(launcher_binds_save_n64_gamepad(&m, 1), 1);
  EXPECT_EQ(read_text("input.ini"), before) << "a keyboard player saves nothing";
  launcher_model_set_source(&m, 0, 2, 1, "Pad", "9999");
  m.settings.deadzone[0] = 25;
  ASSERT_EQ(launcher_binds_save_n64_gamepad(&m, 1), 1);
  EXPECT_TRUE(has(read_text("input.ini"), "[gamepads]\n9999 = Pad\n")) << read_text("input.ini");
  // The spaces before the equals sign are part of the expected text. One pad takes two places in
  // the file, its name under [gamepads] and its settings under [mapping.9999], and the delete
  // below must clear both.
  EXPECT_TRUE(has(read_text("input.ini"), "[mapping.9999]\ndeadzone    = 25\n"));
  ASSERT_EQ(launcher_binds_rename_n64_gamepad(&m, 1, "Grey"), 1);
  EXPECT_EQ(kui_n64_pad_binds_name_is_custom("input.ini", "9999"), 1);
  launcher_binds_set_pad_button(&m, 1, 2, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
  EXPECT_STREQ(m.pad_labels[0][2], "righttrigger+");
  ASSERT_EQ(launcher_binds_delete_n64_gamepad(&m, 1), 1);
  EXPECT_EQ(m.settings.player_source[0], 1);
  EXPECT_FALSE(has(read_text("input.ini"), "9999"));
  // The right trigger was bound to this button just before the delete. Without a rebuild the label
  // would still show a binding whose profile is gone.
  EXPECT_STREQ(m.pad_labels[0][2], "lefttrigger+") << "labels rebuilt";
}

}  // namespace
