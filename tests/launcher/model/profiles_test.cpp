// Console profiles: selection from the descriptor's console name (every profile and the fallbacks),
// the profile records against their table, the shared name tables and the label functions.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "launcher/model/model.h"
#include "launcher/shell/platform.h"
#include "test_host.h"

namespace {

// Selection rows drive a parameterised test that builds a descriptor holding one console name and
// at most one offer, then compares the id of the profile picked for it. The Profiles tests read
// the global profile records directly or call the name, text and label functions with values on
// both sides of their limits. The last two tests obtain a LauncherModel from TestHost: host fields
// are set before init(), later changes go to the model's own settings, and the labels are read
// after each change.
struct Selection {
  const char *name;
  const char *console;
  int offer;  // 0 none, 1..5 one of the offers that make an unknown console a disc console
  const char *id;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Selection.
// Failure output then shows the row's name instead of its raw bytes.
void PrintTo(const Selection &s, std::ostream *os) { *os << s.name; }

class ProfileSelection : public ::testing::TestWithParam<Selection> {};

TEST_P(ProfileSelection, PicksTheProfile) {
  const Selection &s = GetParam();
  LauncherGameInfo info{};
  info.console_name = s.console;
  // Offer 0 matches no case and leaves the zeroed descriptor as it is. Each other value sets a
  // single field, so a row shows that this field alone is enough to turn an unknown console into
  // psx.
  switch (s.offer) {
    case 1: info.offer_pad_mode = 1; break;
    case 2: info.offer_window_size = 1; break;
    case 3: info.offer_renderer = 1; break;
    case 4: info.offer_internal_resolution = 1; break;
    case 5: info.bios_required = 1; break;
  }
  // The result is dereferenced unchecked, so selection has to return a profile for every row,
  // including those with a null or empty name.
  EXPECT_STREQ(launcher_profile_select(&info)->id, s.id);
}

// Rows work in pairs: "SNES" without an offer gives snes, but with offer 1 gives psx, which shows
// that "SNES" is not a recognised name and snes is merely the fallback. Likewise "NINTENDO DS "
// with its trailing blank yields snes, not nds. The lambda turns each row's name into the test
// name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, ProfileSelection,
    ::testing::Values(Selection{"playstation", "PLAYSTATION", 0, "psx"},
                      Selection{"super_nintendo", "super nintendo", 0, "snes"},
                      Selection{"n64", "Nintendo 64", 0, "n64"},
                      Selection{"sega_genesis", "SEGA GENESIS", 0, "genesis"},
                      Selection{"genesis_lower", "GeNeSiS", 0, "genesis"},
                      Selection{"gba", "GAME BOY ADVANCE", 0, "gba"},
                      Selection{"nes", "NINTENDO ENTERTAINMENT SYSTEM", 0, "nes"},
                      Selection{"nintendo", "nintendo", 0, "nes"},
                      Selection{"famicom_mixed_case", "FaMiCoM", 0, "nes"},
                      Selection{"famicom_disk_system", "Famicom Disk System", 0, "nes"},
                      Selection{"gbc", "GAME BOY COLOR", 0, "gbc"},
                      Selection{"gb", "game boy", 0, "gb"},
                      Selection{"nds", "NINTENDO DS", 0, "nds"},
                      Selection{"master_system", "MASTER SYSTEM", 0, "smsgg"},
                      Selection{"virtual_boy", "Virtual Boy", 0, "vb"},
                      Selection{"snes_is_no_name", "SNES", 0, "snes"},
                      Selection{"unknown_with_pad_mode", "SNES", 1, "psx"},
                      Selection{"unknown_with_window_size", "Atari", 2, "psx"},
                      Selection{"unknown_with_renderer", nullptr, 3, "psx"},
                      Selection{"unknown_with_internal_resolution", "", 4, "psx"},
                      Selection{"unknown_with_bios", "?", 5, "psx"},
                      Selection{"missing_name", nullptr, 0, "snes"},
                      Selection{"empty_name", "", 0, "snes"},
                      Selection{"trailing_blank_is_unknown", "NINTENDO DS ", 0, "snes"}),
    [](const ::testing::TestParamInfo<Selection> &i) { return std::string(i.param.name); });

// Compares addresses, not ids: the fallback has to be the shared global record itself.
TEST(Profiles, NoDescriptorSelectsSnes) { EXPECT_EQ(launcher_profile_select(nullptr), &kSystemProfileSnes); }

TEST(Profiles, RecordsFollowTheirTable) {
  // The hotkeys column holds the number of set bits, not the mask; the exact masks of three
  // profiles are checked after the loop.
  struct Row {
    const LauncherSystemProfile *p;
    const char *id, *name, *media;
    int buttons, max_players, patterns, hotkeys, save_kind, key_slots;
    bool pad_bindings, fixed_rate, disc, ws_cells;
  } rows[] = {
      {&kSystemProfileNes, "nes", "NINTENDO ENTERTAINMENT SYSTEM", "ROM", 8, 4, 1, 0, 1, 0, false, true, false, false},
      {&kSystemProfilePsx, "psx", "PLAYSTATION", "Disc", 24, 8, 5, 8, 2, 2, false, false, true, false},
      {&kSystemProfileSnes, "snes", "SUPER NINTENDO", "ROM", 12, 2, 4, 13, 1, 1, true, false, false, false},
      {&kSystemProfileN64, "n64", "NINTENDO 64", "ROM", 18, 4, 3, 0, 1, 1, true, false, false, false},
      {&kSystemProfileGenesis, "genesis", "SEGA GENESIS", "ROM", 12, 4, 4, 0, 1, 1, true, false, false, true},
      {&kSystemProfileGba, "gba", "GAME BOY ADVANCE", "ROM", 10, 1, 3, 8, 1, 0, false, false, false, false},
      {&kSystemProfileGbc, "gbc", "GAME BOY COLOR", "ROM", 8, 1, 3, 0, 1, 2, false, false, false, false},
      {&kSystemProfileGb, "gb", "GAME BOY", "ROM", 8, 1, 3, 0, 1, 2, false, false, false, false},
      {&kSystemProfileNds, "nds", "NINTENDO DS", "ROM", 12, 1, 2, 0, 0, 0, false, true, false, false},
      {&kSystemProfile_smsgg, "smsgg", "MASTER SYSTEM", "ROM", 12, 2, 0, 11, 0, 0, false, false, false, false},
      {&kSystemProfile_vb, "vb", "VIRTUAL BOY", "ROM", 12, 2, 0, 11, 0, 0, false, false, false, false},
  };
  for (const Row &r : rows) {
    // All rows run through the same lines, so the id is attached to each failure to tell which
    // profile broke.
    SCOPED_TRACE(r.id);
    EXPECT_STREQ(r.p->id, r.id);
    EXPECT_STREQ(r.p->name, r.name);
    EXPECT_STREQ(r.p->media_noun, r.media);
    EXPECT_EQ(r.p->button_count, r.buttons);
    // Runs to the record's own count, so a count raised without filling in the new labels fails
    // here.
    for (int b = 0; b < r.p->button_count; b++) EXPECT_NE(r.p->buttons[b].label, nullptr);
    EXPECT_EQ(r.p->max_players, r.max_players);
    EXPECT_EQ(r.p->rom_pattern_count, r.patterns);
    EXPECT_EQ(std::popcount(r.p->hotkey_mask), r.hotkeys);
    // Hotkeys occupy bits 0 to 17, the same range for which launcher_hotkey_name has names; a bit
    // from 18 upwards would stand for a hotkey shown as "?".
    EXPECT_EQ(r.p->hotkey_mask >> 18, 0u);
    EXPECT_EQ(r.p->save_kind, r.save_kind);
    // The slot count follows the save kind: 0 gives none, 1 gives one and 2, used by psx, gives
    // two.
    EXPECT_EQ(r.p->memcard_slots, r.save_kind == 2 ? 2 : r.save_kind);
    EXPECT_EQ(r.p->key_slots, r.key_slots);
    EXPECT_EQ(r.p->offers_pad_bindings != 0, r.pad_bindings);
    EXPECT_EQ(r.p->fixed_sample_rate != 0, r.fixed_rate);
    EXPECT_EQ(r.p->disc_based != 0, r.disc);
    EXPECT_EQ(r.p->offer_ws_cells != 0, r.ws_cells);
    EXPECT_EQ(r.p->memcard_preview, nullptr);
    EXPECT_EQ(r.p->identify_disc_fn, nullptr);
    // Fatal, unlike the checks around it, because the next line indexes this pointer. A failure
    // ends the whole test, leaving later rows unchecked.
    ASSERT_NE(r.p->controller_panels, nullptr);
    EXPECT_STREQ(r.p->controller_panels[0], "controller_config");
    EXPECT_STREQ(r.p->dashboard_panels[0], "game");
  }
  // The NES profile as the game host meets it.
  const LauncherSystemProfile &nes = kSystemProfileNes;
  // Position matters as well as content: label b has to sit at index b.
  const char *order[8] = {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"};
  for (int b = 0; b < 8; b++) EXPECT_STREQ(nes.buttons[b].label, order[b]);
  EXPECT_STREQ(nes.rom_patterns[0], "*.nes");
  EXPECT_STREQ(nes.rom_filter_text, "NES ROM (.nes)");
  EXPECT_STREQ(nes.renderer_labels[0], "Accelerated");
  EXPECT_STREQ(nes.renderer_labels[1], "Software");
  EXPECT_EQ(nes.renderer_labels[2], nullptr);
  EXPECT_STREQ(nes.settings_panels[2], "system");
  EXPECT_EQ(nes.settings_panels[3], nullptr);
  EXPECT_EQ(nes.wordmark_image, nullptr);
  EXPECT_EQ(kSystemProfile_smsgg.short_id, nullptr);
  EXPECT_EQ(kSystemProfile_vb.short_id, nullptr);
  EXPECT_EQ(kSystemProfileSnes.short_id, nullptr);
  EXPECT_EQ(kSystemProfileGb.screen_kind_count, 7);
  EXPECT_EQ(kSystemProfileGba.screen_kind_count, 5);
  // Hotkey sets named by their first and last members.
  EXPECT_EQ(kSystemProfilePsx.hotkey_mask, 1u << 0 | 1u << 4 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 14 | 1u << 15 | 1u << 17);
  // 0x7FF sets bits 0 to 10, eleven hotkeys; with bits 14 and 15 that makes the 13 in the table.
  EXPECT_EQ(kSystemProfileSnes.hotkey_mask, 0x7FFu | 1u << 14 | 1u << 15);
  // 0x3F0 sets bits 4 to 9, six hotkeys; with bits 0 and 2 that makes the 8 in the table.
  EXPECT_EQ(kSystemProfileGba.hotkey_mask, 1u << 0 | 1u << 2 | 0x3F0u);
}

// Every picture a profile names is one of the launcher's own, and decodes: a missing one would leave
// an empty box where that console's pad or brand mark belongs.
TEST(Profiles, EveryPictureTheyNameIsShipped) {
  // Kept by hand, so a new profile must be added here as well as to the table above, or its
  // pictures go unchecked.
  const LauncherSystemProfile *all[] = {&kSystemProfileNes, &kSystemProfilePsx,  &kSystemProfileSnes,
                                        &kSystemProfileN64, &kSystemProfileGenesis, &kSystemProfileGba,
                                        &kSystemProfileGbc, &kSystemProfileGb,   &kSystemProfileNds,
                                        &kSystemProfile_smsgg, &kSystemProfile_vb};
  int named = 0;
  for (const LauncherSystemProfile *p : all) {
    for (const char *name : {p->pad_image, p->pad_image_analog, p->pad_image_digital, p->brand_image, p->wordmark_image}) {
      // A null or empty name means the profile has no such picture, which is allowed.
      if (!name || !name[0]) continue;
      named++;
      const std::string path = std::string(CYC_SOURCE_DIR) + "/assets/img/" + name;
      int w = 0, h = 0;
      uint8_t *px = launcher_image_load_rgba(path.c_str(), &w, &h);
      EXPECT_NE(px, nullptr) << p->id << ": " << path;
      EXPECT_GT(w, 0) << path;
      EXPECT_GT(h, 0) << path;
      // The expectations above do not return early, so the pixels are released even when a size
      // check fails.
      launcher_image_free(px);
    }
  }
  // Without this floor the test would pass having checked nothing if the profiles lost their
  // picture names.
  EXPECT_GE(named, 16);
}

// Probes the last valid index and the first one past it: 11 and 12 for buttons, 17 and 18 for
// hotkeys, 7 and 8 for views. Out of range, negatives included, gives "?" and not null, so the
// result can be printed directly.
TEST(Profiles, NameTables) {
  EXPECT_STREQ(launcher_button_name(0), "Up");
  EXPECT_STREQ(launcher_button_name(11), "Select");
  EXPECT_STREQ(launcher_button_name(12), "?");
  EXPECT_STREQ(launcher_button_name(-1), "?");
  EXPECT_STREQ(launcher_hotkey_name(0), "Fullscreen");
  EXPECT_STREQ(launcher_hotkey_name(16), "Open launcher");
  EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
  EXPECT_STREQ(launcher_hotkey_name(18), "?");
  EXPECT_STREQ(launcher_view_name(7), "Lobby");
  EXPECT_STREQ(launcher_view_name(8), "?");
  EXPECT_STREQ(launcher_view_name(-3), "?");
}

TEST(Profiles, CaseFoldIsAsciiLettersOnly) {
  EXPECT_EQ(lps_streq_ci("Famicom", "FAMICOM"), 1);
  EXPECT_EQ(lps_streq_ci("", ""), 1);
  EXPECT_EQ(lps_streq_ci("a[", "A{"), 0);  // '[' and '{' differ by the case bit but are no letters
  // These are the UTF-8 forms of é and É. Their second bytes, A9 and 89, differ only by 0x20, so
  // folding that bit on every byte would wrongly make them equal.
  EXPECT_EQ(lps_streq_ci("\xc3\xa9", "\xc3\x89"), 0);
  EXPECT_EQ(lps_streq_ci("abc", "abcd"), 0);
  // Null is not treated as an empty string.
  EXPECT_EQ(lps_streq_ci(nullptr, ""), 0);
}

TEST(Profiles, RelayErrorTexts) {
  // No code, an empty code and an unknown code all give null, so callers must check before using
  // the text.
  EXPECT_EQ(launcher_model_relay_error_text(nullptr, 0), nullptr);
  EXPECT_EQ(launcher_model_relay_error_text("", 1), nullptr);
  EXPECT_EQ(launcher_model_relay_error_text("something_else", 1), nullptr);
  EXPECT_NE(std::strstr(launcher_model_relay_error_text("ice_not_connected", 0), "Spectators can't join"), nullptr);
  EXPECT_STREQ(launcher_model_relay_error_text("host_relay_spectators", 0),
               "A match carried by the host can't include spectators. Remove them and press Play again.");
  // The flag selects between two texts for the same code. Both pointers are fetched before either
  // is read, so the first text has to survive the second call.
  const char *with = launcher_model_relay_error_text("relay_unavailable", 1);
  const char *without = launcher_model_relay_error_text("relay_unavailable", 0);
  EXPECT_NE(std::strstr(with, "no connection to you yet"), nullptr);
  EXPECT_NE(std::strstr(without, "port forwarding/UPnP"), nullptr);
  EXPECT_NE(launcher_model_relay_error_text("host_relay_unproven", 0), nullptr);
}

TEST(Profiles, LabelsShareStaticBuffers) {
  TestHost h;
  h.settings.window_scale = 3;
  h.settings.audio_freq = 48000;
  LauncherModel &m = h.init();
  // This pointer is read again after the next call has rewritten its buffer: it then says "1x",
  // not the label for scale 3. A caller that needs two labels at once has to copy the first.
  const char *a = launcher_model_scale_label(&m);
  // Scale 0 is labelled like scale 1.
  m.settings.window_scale = 0;
  const char *b = launcher_model_scale_label(&m);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "1x");
  m.settings.window_scale = 123456789;
  // The digits alone exceed the buffer, so the text is cut to seven characters plus the terminator
  // and loses its "x".
  EXPECT_STREQ(launcher_model_scale_label(&m), "1234567");  // 8 characters with the end
  EXPECT_STREQ(launcher_model_freq_label(&m), "48000 Hz");
}

TEST(Profiles, PlayerSourceLabels) {
  TestHost h;
  h.info.offer_mouse_source = 1;
  h.settings.mouse_sensitivity = 0.1f;
  LauncherModel &m = h.init();
  LauncherSettings &s = m.settings;
  // Sources of 0 or below give "None", 1 is the keyboard and 2 upwards are pads. The mouse is
  // added only for player 0. A pad shows its name, but the generic name "Gamepad" gives way to the
  // guid, and with neither name nor guid the label is "Gamepad".
  struct Case {
    int player, source, mouse;
    const char *pad_name, *guid, *label;
  } cases[] = {
      {0, 0, 0, "", "", "None"},
      {0, -4, 0, "", "", "None"},
      {0, 1, 1, "", "", "Keyboard + Mouse"},
      {1, 1, 1, "", "", "Keyboard"},
      {0, 1, 0, "", "", "Keyboard"},
      {1, 2, 0, "8BitDo Pro", "guid-1", "8BitDo Pro"},
      {1, 2, 0, "Gamepad", "guid-1", "guid-1"},
      {1, 3, 0, "", "", "Gamepad"},
      {9, 2, 0, "Last pad", "", "Last pad"},  // clamped to player 8
  };
  for (const Case &c : cases) {
    // The test clamps only its own writes: player 9 is stored in slot 7, while the label call
    // below still receives 9 and has to clamp it itself.
    int p = c.player > 7 ? 7 : c.player;
    s.player_source[p] = c.source;
    s.mouse_source = c.mouse;
    launcher_copy_text(m.pad_names[p], 64, c.pad_name);
    launcher_copy_text(s.pad_guid[p], 40, c.guid);
    EXPECT_STREQ(launcher_model_player_src_label(&m, c.player), c.label) << c.label;
  }
}

}  // namespace
