// The game's extras against the machine's RAM: the table's rows and options, channel mutes (also on
// the machine's audio samples), mission skip and start, the cheats, the menu reset, config.ini keys.
// The RAM addresses are the ones the extras assume; nothing here checks them against the game.
// The extras keep file statics for the whole process, so the tests set what they rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "host/menu_model.h"
#include "hw/hw.h"
#include "probe_cart.h"
#include "runtime/extras_table.h"

namespace {

const CycHostExtras *X() { return cyc_host_extras(); }

const KelmRuntimeUiItem *row(const char *key) {
  for (uint64_t i = 0; i < X()->menu_count; i++)
    if (std::strcmp(X()->menu_items[i].key, key) == 0) return &X()->menu_items[i];
  return nullptr;
}

int get(const char *key) {
  int v = -1;
  EXPECT_EQ(X()->menu->get_value(X()->menu->user, row(key), &v), 1) << key;
  return v;
}
void set(const char *key, int v) { EXPECT_EQ(X()->menu->set_value(X()->menu->user, row(key), v), 1) << key; }
int act(const char *key) { return X()->menu->run_action(X()->menu->user, row(key)); }
void load(const char *key, const char *value) { X()->load_setting(X()->user, key, value); }
void frame_begin() { X()->frame_begin(X()->user); }
void frame_end() { X()->frame_end(X()->user); }

std::string saved_lines() {
  FILE *f = std::tmpfile();
  X()->save_settings(X()->user, f);
  std::rewind(f);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  std::fclose(f);
  return out;
}

void clear_game_settings() {
  for (const char *k : {"MutePulse1", "MutePulse2", "MuteTriangle", "MuteNoise", "MuteDMC", "CheatLives",
                        "CheatMissiles", "CheatNoHit", "StartMission"})
    load(k, "0");
}

}  // namespace

TEST(GameExtras, TableRowsOptionsAndSlots) {
  ASSERT_NE(X(), nullptr);
  struct Row {
    const char *key, *section;
    uint32_t kind;
    const char *label, *help;
  } rows[] = {
      {"sv2.mute.0", "Audio", 0, "Mute pulse 1", "Lead melody and some effects."},
      {"sv2.mute.1", "Audio", 0, "Mute pulse 2", "Harmony and some effects."},
      {"sv2.mute.2", "Audio", 0, "Mute triangle", "Bass line."},
      {"sv2.mute.3", "Audio", 0, "Mute noise", "Drums, guns and explosions."},
      {"sv2.mute.4", "Audio", 0, "Mute samples", "Recorded sound clips (DMC)."},
      {"sv2.reset", "System", 3, "Reset game", "Like pressing Reset on the console: back to the title screen."},
      {"sv2.start", "Cheats", 2, "Start at mission", "New games begin on this mission."},
      {"sv2.skip", "Cheats", 3, "Skip to next mission", "Jumps to the next mission's briefing. Works while flying."},
      {"sv2.cheat.0", "Cheats", 0, "Infinite lives", "Losing a plane doesn't cost a life."},
      {"sv2.cheat.1", "Cheats", 0, "Infinite missiles", "Firing doesn't use up missiles."},
      {"sv2.cheat.2", "Cheats", 0, "Can't be hit", "Enemy missiles never hit your plane."},
      {"sv2.about.1", "About", 5, nullptr, nullptr},
      {"sv2.about.2", "About", 5, nullptr, nullptr},
      {"sv2.about.3", "About", 5, nullptr, nullptr},
      {"sv2.about.4", "About", 5, nullptr, nullptr},
      {"sv2.about.sig", "About", 6, nullptr, nullptr},
      {"sv2.about.tip", "About", 3, nullptr, nullptr},
  };
  ASSERT_EQ(X()->menu_count, 17u);
  for (size_t i = 0; i < 17; i++) {
    const KelmRuntimeUiItem &it = X()->menu_items[i];
    SCOPED_TRACE(rows[i].key);
    EXPECT_STREQ(it.key, rows[i].key);
    EXPECT_STREQ(it.path, rows[i].section);
    EXPECT_EQ(it.kind, rows[i].kind);
    if (rows[i].label) {
      EXPECT_STREQ(it.label, rows[i].label);
    }
    if (rows[i].help) {
      EXPECT_STREQ(it.help, rows[i].help);
    }
    if (it.kind == 5) {
      EXPECT_GT(std::strlen(it.help), 20u) << "a paragraph of text";
    }
  }
  const KelmRuntimeUiItem *start = row("sv2.start");
  EXPECT_EQ(start->min, 0);
  EXPECT_EQ(start->max, 2);
  EXPECT_EQ(start->choice_values, nullptr);
  ASSERT_EQ(start->choice_count, 3u);
  EXPECT_STREQ(start->choices[0], "Mission 1");
  EXPECT_STREQ(start->choices[2], "Mission 3");
  // The drawing: polylines of at least 2 and at most 512 points, inside its box.
  const KelmRuntimeUiDrawing *d = static_cast<const KelmRuntimeUiDrawing *>(row("sv2.about.sig")->extra);
  ASSERT_NE(d, nullptr);
  int lines = 0;
  for (const float *p = d->points; (int)p[0] >= 2; p += 1 + 2 * (int)p[0], lines++) {
    EXPECT_LE((int)p[0], 512);
    for (int k = 0; k < (int)p[0]; k++) {
      EXPECT_LE(p[1 + 2 * k], d->width);
      EXPECT_LE(p[2 + 2 * k], d->height);
    }
  }
  EXPECT_EQ(lines, 3);

  const char *options[7][2] = {
      {"--ram-trace", "append the 2 KB of CPU RAM to FILE after every frame (RAM mapping)"},
      {"--poke", "hold RAM bytes every frame: ADDR=VAL[,ADDR=VAL...] in hex, e.g. 12A=05"},
      {"--cheat", "turn on a cheat for this run: lives, missiles, nohit"},
      {"--reset-at", "press the console's Reset button at frame N (testing)"},
      {"--skip-at", "skip to the next mission at frame N (testing)"},
      {"--start-mission", "begin new games on mission 1, 2 or 3 (this run only)"},
      {"--mute", "silence APU channels: bitmask, 1=pulse1 2=pulse2 4=triangle 8=noise 16=DMC"},
  };
  ASSERT_EQ(X()->option_count, 7u);
  for (int i = 0; i < 7; i++) {
    EXPECT_STREQ(X()->options[i].name, options[i][0]);
    EXPECT_EQ(X()->options[i].takes_value, 1);
    EXPECT_STREQ(X()->options[i].help, options[i][1]);
  }
  EXPECT_EQ(X()->page_rows, 11u);
  EXPECT_EQ(X()->view_modes, 0u);
  EXPECT_EQ(X()->audio_rate, 0u);
  EXPECT_TRUE(!X()->present && !X()->get_view_mode && !X()->set_view_mode && !X()->start &&
              !X()->register_commands && !X()->input && !X()->event && !X()->audio_mix && !X()->state_loaded);
  EXPECT_TRUE(X()->about_text && X()->about_link_label);
  EXPECT_EQ(X()->menu->get_value(nullptr, row("sv2.reset"), nullptr), 0);
  int v;
  EXPECT_EQ(X()->menu->get_value(nullptr, row("sv2.about.1"), &v), 0) << "other keys answer 0";
  EXPECT_EQ(X()->apply_option(nullptr, "--lives", "1"), 0) << "not the game's option";
}

TEST(GameExtras, MuteMaskReachesTheApuEveryFrame) {
  clear_game_settings();
  struct Case {
    const char *key;
    int bit;
  } keys[] = {{"MutePulse1", 0}, {"MutePulse2", 1}, {"MuteTriangle", 2}, {"MuteNoise", 3}, {"MuteDMC", 4}};
  for (const Case &c : keys) {
    load(c.key, "1");
    frame_begin();
    EXPECT_EQ(hw_apu_mute_mask, 1 << c.bit) << c.key;
    EXPECT_EQ(get(("sv2.mute." + std::to_string(c.bit)).c_str()), 1);
    load(c.key, "0");
  }
  set("sv2.mute.3", 1);
  set("sv2.mute.0", 5);
  frame_begin();
  EXPECT_EQ(hw_apu_mute_mask, 0x09);
  set("sv2.mute.0", 0);
  frame_begin();
  EXPECT_EQ(hw_apu_mute_mask, 0x08);
  hw_apu_mute_mask = 0x1F;  // whatever else set it, the next frame puts the extras' mask back
  frame_begin();
  EXPECT_EQ(hw_apu_mute_mask, 0x08);
  EXPECT_EQ(X()->menu->set_value(nullptr, row("sv2.about.2"), 1), 0);
  clear_game_settings();
}

TEST(GameExtras, MutesSilenceTheMachinesSamples) {
  clear_game_settings();
  std::string why;
  ASSERT_TRUE(harness_load_image(probe_cart_image(), false, &why)) << why;
  harness_power_on();
  ASSERT_TRUE(cyc_audio_enable(48000));
  // The peak-to-peak swing of the samples of frames 20 to 40 with the given config.ini mute keys.
  auto swing = [](const char *key) {
    clear_game_settings();
    if (key) load(key, "1");
    int lo = 32767, hi = -32768;
    int16_t buf[4096];
    for (int f = 0; f < 40; f++) {
      frame_begin();
      harness_run_frame();
      frame_end();
      int32_t n;
      while ((n = cyc_audio_read(buf, 4096)) > 0)
        for (int32_t i = 0; f >= 20 && i < n; i++) {
          lo = std::min(lo, (int)buf[i]);
          hi = std::max(hi, (int)buf[i]);
        }
    }
    return hi - lo;
  };
  int open = swing(nullptr), pulse1 = swing("MutePulse1"), pulse2 = swing("MutePulse2");
  EXPECT_GT(open, 1000) << "the probe's tone is loud";
  EXPECT_LT(pulse1, open / 20) << "muting pulse 1 silences the tone";
  EXPECT_GT(pulse2, open / 2) << "muting pulse 2 leaves the pulse 1 tone";
  clear_game_settings();
}

TEST(GameExtras, SkipMovesTheMissionOnOnlyInPhaseFiveWhileFlying) {
  clear_game_settings();
  struct Case {
    uint8_t flying, phase, stage;
    uint8_t want_stage, want_hit, want_phase;
  } cases[] = {
      {1, 5, 0, 2, 0x40, 1}, {1, 5, 1, 2, 0x40, 1}, {1, 5, 2, 5, 0x40, 1}, {1, 5, 3, 5, 0x40, 1},
      {1, 5, 4, 5, 0x40, 1}, {1, 5, 5, 5, 0x77, 5}, {1, 5, 9, 9, 0x77, 5}, {0, 5, 0, 0, 0x77, 5},
      {2, 5, 0, 0, 0x77, 5}, {1, 4, 0, 0, 0x77, 4}, {1, 1, 2, 2, 0x77, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flying " << (int)c.flying << " phase " << (int)c.phase << " stage "
                                    << (int)c.stage);
    hw.ram[0x51] = c.flying;
    hw.ram[0x50] = c.phase;
    hw.ram[0x48] = c.stage;
    hw.ram[0x440] = 0x77;
    EXPECT_EQ(act("sv2.skip"), 1);
    frame_end();
    EXPECT_EQ(hw.ram[0x48], c.want_stage);
    EXPECT_EQ(hw.ram[0x440], c.want_hit);
    EXPECT_EQ(hw.ram[0x50], c.want_phase);
    // The request is used up by that one frame.
    hw.ram[0x50] = c.phase;
    hw.ram[0x48] = c.stage;
    frame_end();
    EXPECT_EQ(hw.ram[0x48], c.stage);
  }
}

TEST(GameExtras, NoHitAndLivesAndMissilesCheats) {
  clear_game_settings();
  load("CheatNoHit", "1");
  struct Hit {
    uint8_t flying, hit, want;
  } hits[] = {{1, 0xC0, 0x40}, {1, 0xC7, 0x40}, {1, 0xCF, 0x40}, {1, 0xBF, 0xBF},
              {1, 0xD0, 0xD0}, {0, 0xC5, 0xC5}, {1, 0x00, 0x00}};
  for (const Hit &h : hits) {
    hw.ram[0x51] = h.flying;
    hw.ram[0x440] = h.hit;
    frame_end();
    EXPECT_EQ(hw.ram[0x440], h.want) << std::hex << (int)h.hit << " flying " << (int)h.flying;
  }
  load("CheatNoHit", "0");
  hw.ram[0x51] = 1;
  hw.ram[0x440] = 0xC3;
  frame_end();
  EXPECT_EQ(hw.ram[0x440], 0xC3) << "off: the hit goes ahead";

  // Lives, one byte at $45: each step sets the byte before the frame ends, then checks it after.
  struct LifeStep {
    const char *what;
    uint8_t flying, cheat, before, after;
  } steps[] = {
      {"seen while flying", 1, 1, 3, 3},
      {"3 to 2 is put back", 1, 1, 2, 3},
      {"3 to 1 is not", 1, 1, 1, 1},
      {"1 to 0 is put back", 1, 1, 0, 1},
      {"the game's own reset to 5 passes", 1, 1, 5, 5},
      {"not flying: a drop passes", 0, 1, 4, 4},
      {"flying again: 4 to 3 is put back", 1, 1, 3, 4},
      {"cheat off: a drop passes", 1, 0, 3, 3},
      {"cheat on again: 3 to 2 put back", 1, 1, 2, 3},
  };
  for (const LifeStep &s : steps) {
    load("CheatLives", s.cheat ? "1" : "0");
    hw.ram[0x51] = s.flying;
    hw.ram[0x45] = s.before;
    frame_end();
    EXPECT_EQ(hw.ram[0x45], s.after) << s.what;
  }
  // From 0 remembered nothing is put back (a remembered 0 holds nothing).
  hw.ram[0x45] = 0;
  frame_end();
  hw.ram[0x45] = 0xFF;
  frame_end();
  EXPECT_EQ(hw.ram[0x45], 0xFF);
  load("CheatLives", "0");

  // Missiles: three bytes at $68, each on its own.
  set("sv2.cheat.1", 1);
  EXPECT_EQ(get("sv2.cheat.1"), 1);
  hw.ram[0x51] = 1;
  hw.ram[0x68] = 9, hw.ram[0x69] = 1, hw.ram[0x6A] = 0x10;
  frame_end();
  hw.ram[0x68] = 8, hw.ram[0x69] = 0, hw.ram[0x6A] = 0x0E;
  frame_end();
  EXPECT_EQ(hw.ram[0x68], 9);
  EXPECT_EQ(hw.ram[0x69], 1);
  EXPECT_EQ(hw.ram[0x6A], 0x0E);
  EXPECT_EQ(hw.ram[0x45], 0xFF) << "lives left alone while their cheat is off";
  set("sv2.cheat.1", 0);
}

TEST(GameExtras, MenuResetRequestsTheConsoleResetAtTheNextFrame) {
  cpu.reset_pending = 0;
  EXPECT_EQ(act("sv2.reset"), 1);
  EXPECT_EQ(cpu.reset_pending, 0) << "nothing until the next frame begins";
  frame_begin();
  EXPECT_EQ(cpu.reset_pending, 1);
  cpu.reset_pending = 0;
  frame_begin();
  EXPECT_EQ(cpu.reset_pending, 0) << "once";
}

TEST(GameExtras, ConfigKeysLoadAndSave) {
  clear_game_settings();
  EXPECT_EQ(saved_lines(),
            "MutePulse1 = 0\nMutePulse2 = 0\nMuteTriangle = 0\nMuteNoise = 0\nMuteDMC = 0\n"
            "CheatLives = 0\nCheatMissiles = 0\nCheatNoHit = 0\nStartMission = 1\n");
  set("sv2.mute.3", 1);
  set("sv2.cheat.1", 1);
  EXPECT_EQ(saved_lines(),
            "MutePulse1 = 0\nMutePulse2 = 0\nMuteTriangle = 0\nMuteNoise = 1\nMuteDMC = 0\n"
            "CheatLives = 0\nCheatMissiles = 1\nCheatNoHit = 0\nStartMission = 1\n");
  struct Start {
    const char *value;
    int index;
  } starts[] = {{"2", 1}, {"3", 2}, {"1", 0}, {"4", 0}, {"x", 0}, {"-3", 0}, {"3", 2}};
  for (const Start &s : starts) {
    load("StartMission", s.value);
    EXPECT_EQ(get("sv2.start"), s.index) << s.value;
  }
  EXPECT_NE(saved_lines().find("StartMission = 3\n"), std::string::npos);
  load("CheatLives", "7");
  EXPECT_EQ(get("sv2.cheat.0"), 1);
  load("cheatlives", "0");  // keys compare exactly
  EXPECT_EQ(get("sv2.cheat.0"), 1);
  load("Unknown", "1");
  struct Set {
    int value, index;
  } sets[] = {{1, 1}, {2, 2}, {3, 0}, {-1, 0}, {0, 0}};
  for (const Set &s : sets) {
    set("sv2.start", s.value);
    EXPECT_EQ(get("sv2.start"), s.index) << s.value;
  }
  clear_game_settings();
}

// Last of the start-mission checks: the command-line value stays for the process.
TEST(GameExtras, StartMissionForcesTheStageUntilTheFlightAndTheCommandLineWins) {
  clear_game_settings();
  load("StartMission", "3");
  for (int f = 0; f < 3; f++) {
    hw.ram[0x51] = 0;
    hw.ram[0x48] = 0;
    frame_end();
    EXPECT_EQ(hw.ram[0x48], 5) << "forced every frame before the flight";
  }
  hw.ram[0x51] = 1;
  hw.ram[0x48] = 1;
  frame_end();
  EXPECT_EQ(hw.ram[0x48], 1) << "left alone once flying";
  load("StartMission", "2");
  hw.ram[0x51] = 0;
  frame_end();
  EXPECT_EQ(hw.ram[0x48], 2);

  // "--start-mission 1" is kept as given: it overrides the saved mission 3 and changes nothing.
  load("StartMission", "3");
  ASSERT_EQ(X()->apply_option(X()->user, "--start-mission", "1"), 1);
  hw.ram[0x48] = 0;
  frame_end();
  EXPECT_EQ(hw.ram[0x48], 0);
  ASSERT_EQ(X()->apply_option(X()->user, "--start-mission", "2"), 1);
  frame_end();
  EXPECT_EQ(hw.ram[0x48], 2);
  clear_game_settings();
}
