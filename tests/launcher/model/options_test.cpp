// The display, audio and general options of the model: every cycle, set and toggle against its
// value table, the labels, the view-mode and aspect orders, the renderer, internal-resolution and
// preset choices under their offer flags (other consoles' descriptors through the test host), the
// NES host's real descriptor (its rows change, every feature it does not offer stays untouched),
// and the NES rows carried through the bridge into config.ini and back into the next launcher run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge_nes.h"
#include "bridge/bridge_seams.h"
#include "host/launcher_call.h"
#include "host/settings.h"
#include "host/window_road.h"
#include "launcher/model/model.h"
#include "launcher/shell/window_driver.h"
#include "nes_bridge_run.h"
#include "run_program.h"
#include "runtime/cli.h"
#include "test_host.h"
#include "testroms.h"

namespace {

using HostSetup = std::function<void(TestHost &)>;
using Op = std::function<void(LauncherModel *)>;
using Field = std::function<int32_t &(LauncherSettings &)>;

// Stands in for the setup of cases whose operation works without an offer flag, so the table loops
// can call setup without testing for an empty function.
void no_setup(TestHost &) {}

// The from value is written straight into the working settings, so it may lie outside the range
// that init would accept. The out-of-range rows depend on this.
struct Step {
  int from, to;
};

// Op wraps both plain model functions and lambdas that fix an argument, which lets one loop drive
// cycles, setters and toggles alike. One field is checked per case; operations that change two
// fields have tests of their own.
struct CycleCase {
  const char *name;
  HostSetup setup;
  Op op;
  Field field;
  std::vector<Step> steps;
};

// The explicit return type matters: without it the lambda would return a copy, and the loop needs
// a reference to write the start value through. Being a macro, it also accepts a member expression
// such as deadzone[0].
#define FIELD(f) [](LauncherSettings &s) -> int32_t & { return s.f; }

// The rows also fix what happens to values off the table, and the rule differs by option. Window
// size 1000 counts as 960 and moves on to 1280, rewind interval 20 counts as 15 and moves to 30,
// but an anti-aliasing value of 3 goes back to 0 and an unknown audio frequency to 32000. A change
// to one cycle should not be copied to another without checking its row.
TEST(Options, EveryCycleSetAndToggleFollowsItsTable) {
  // These three setups are shared by several rows. The operations behind them ignore the call when
  // the feature is not offered, so a row without its setup would see an unchanged field.
  const HostSetup fmv = [](TestHost &h) { h.info.offer_fmv_filter = 1; };
  const HostSetup rewind = [](TestHost &h) { h.info.offer_rewind = 1; };
  const HostSetup vsync = [](TestHost &h) { h.info.offer_vsync = 1; };
  // The lists are static for two reasons: the captureless lambdas in the table may name them only
  // if they have static storage, and the descriptor stores the pointer, not the strings.
  static const char *const layouts[] = {"Single", "Side by side", "Stacked"};
  static const char *const languages[] = {"English", "Deutsch", "Francais"};
  const CycleCase cases[] = {
      // The window scale takes the game window's range, 1..8.
      {"cycle_scale", no_setup, launcher_model_cycle_scale, FIELD(window_scale),
       {{1, 2}, {5, 6}, {6, 7}, {7, 8}, {8, 1}, {9, 1}, {0, 1}, {-2, 1}}},
      {"set_scale 9", no_setup, [](LauncherModel *m) { launcher_model_set_scale(m, 9); }, FIELD(window_scale), {{3, 8}}},
      {"set_scale 0", no_setup, [](LauncherModel *m) { launcher_model_set_scale(m, 0); }, FIELD(window_scale), {{3, 1}}},
      {"set_scale 7", no_setup, [](LauncherModel *m) { launcher_model_set_scale(m, 7); }, FIELD(window_scale), {{3, 7}, {7, 7}}},
      {"set_scale writes back an unchanged 12", no_setup, [](LauncherModel *m) { launcher_model_set_scale(m, 12); },
       FIELD(window_scale), {{12, 12}}},
      {"cycle_fullscreen", no_setup, launcher_model_cycle_fullscreen, FIELD(fullscreen),
       {{0, 1}, {1, 2}, {2, 0}, {-1, 1}, {3, 0}, {7, 0}}},
      {"set_fullscreen 5", no_setup, [](LauncherModel *m) { launcher_model_set_fullscreen(m, 5); }, FIELD(fullscreen), {{0, 2}}},
      {"set_fullscreen -1", no_setup, [](LauncherModel *m) { launcher_model_set_fullscreen(m, -1); }, FIELD(fullscreen), {{1, 0}}},
      {"toggle_fullscreen", no_setup, launcher_model_toggle_fullscreen, FIELD(fullscreen), {{0, 1}, {1, 0}, {2, 0}}},
      {"cycle_window_size", no_setup, launcher_model_cycle_window_size, FIELD(window_size),
       {{960, 1280}, {1280, 1600}, {1600, 1920}, {1920, 960}, {1000, 1280}, {0, 1280}}},
      {"toggle_filter", no_setup, launcher_model_toggle_filter, FIELD(linear_filtering), {{0, 1}, {1, 0}, {5, 0}}},
      {"cycle_supersampling", no_setup, launcher_model_cycle_supersampling, FIELD(supersampling),
       {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {0, 2}, {-1, 2}, {5, 1}}},
      {"cycle_aa", no_setup, launcher_model_cycle_aa, FIELD(aa), {{0, 2}, {2, 4}, {4, 8}, {8, 0}, {3, 0}}},
      {"toggle_texture_filter", no_setup, launcher_model_toggle_texture_filter, FIELD(texture_filter), {{0, 1}, {1, 0}}},
      {"cycle_fmv_filter", fmv, launcher_model_cycle_fmv_filter, FIELD(fmv_filter),
       {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {0, 1}, {9, 1}}},
      {"cycle_interp_fps", no_setup, launcher_model_cycle_interp_fps, FIELD(interp_fps),
       {{0, 90}, {90, 120}, {120, 144}, {144, 165}, {165, 240}, {240, 0}, {60, 90}}},
      {"cycle_freq", no_setup, launcher_model_cycle_freq, FIELD(audio_freq),
       {{32000, 44100}, {44100, 48000}, {48000, 32040}, {32040, 32000}, {22050, 32000}}},
      {"volume_delta +5", no_setup, [](LauncherModel *m) { launcher_model_volume_delta(m, 5); }, FIELD(volume),
       {{50, 55}, {95, 100}, {100, 100}, {150, 100}}},
      {"volume_delta -5", no_setup, [](LauncherModel *m) { launcher_model_volume_delta(m, -5); }, FIELD(volume),
       {{50, 45}, {3, 0}, {0, 0}}},
      {"cycle_rewind_depth", rewind, launcher_model_cycle_rewind_depth, FIELD(rewind_depth),
       {{50, 100}, {100, 150}, {150, 200}, {200, 50}, {75, 100}}},
      {"cycle_rewind_interval", rewind, launcher_model_cycle_rewind_interval, FIELD(rewind_interval),
       {{1, 4}, {4, 8}, {8, 12}, {12, 15}, {15, 30}, {30, 1}, {20, 30}}},
      {"toggle_rewind_enabled", rewind, launcher_model_toggle_rewind_enabled, FIELD(rewind_enabled), {{0, 1}, {1, 0}}},
      {"cycle_vsync", vsync, launcher_model_cycle_vsync, FIELD(vsync), {{1, 2}, {2, 3}, {3, 1}, {0, 2}, {7, 2}}},
      {"toggle_vsync", vsync, launcher_model_toggle_vsync, FIELD(vsync), {{2, 1}, {1, 2}, {3, 2}}},
      {"set_vsync 3", vsync, [](LauncherModel *m) { launcher_model_set_vsync(m, 3); }, FIELD(vsync), {{1, 3}}},
      {"set_vsync 4 is refused", vsync, [](LauncherModel *m) { launcher_model_set_vsync(m, 4); }, FIELD(vsync), {{1, 1}}},
      {"set_run_ahead 9", [](TestHost &h) { h.info.offer_run_ahead = 1; },
       [](LauncherModel *m) { launcher_model_set_run_ahead(m, 9); }, FIELD(run_ahead), {{0, 4}}},
      {"set_run_ahead -1", [](TestHost &h) { h.info.offer_run_ahead = 1; },
       [](LauncherModel *m) { launcher_model_set_run_ahead(m, -1); }, FIELD(run_ahead), {{2, 0}}},
      {"cycle_deadzone_pct", no_setup, launcher_model_cycle_deadzone_pct, FIELD(deadzone[0]),
       {{0, 5}, {37, 40}, {45, 50}, {50, 0}, {70, 0}, {-4, 5}}},
      {"cycle_screen_kind (the generic four)", no_setup, launcher_model_cycle_screen_kind, FIELD(screen_kind),
       {{0, 1}, {3, 0}, {-2, 1}, {9, 0}}},
      {"cycle_screen_kind (Game Boy's seven)", [](TestHost &h) { h.console("GAME BOY"); },
       launcher_model_cycle_screen_kind, FIELD(screen_kind), {{3, 4}, {6, 0}}},
      {"cycle_display_layout", [](TestHost &h) { h.info.display_layouts = layouts; h.info.display_layout_count = 3; },
       launcher_model_cycle_display_layout, FIELD(display_layout), {{0, 1}, {2, 0}, {-1, 1}, {7, 0}}},
      {"ws_cells_delta +1", [](TestHost &h) { h.console("SEGA GENESIS"); },
       [](LauncherModel *m) { launcher_model_ws_cells_delta(m, 1); }, FIELD(ws_cells), {{0, 9}, {5, 6}, {16, 16}}},
      {"ws_cells_delta -1", [](TestHost &h) { h.console("SEGA GENESIS"); },
       [](LauncherModel *m) { launcher_model_ws_cells_delta(m, -1); }, FIELD(ws_cells), {{0, 7}, {1, 1}}},
      {"set_scanline_strength_pct 0", [](TestHost &h) { h.info.offer_scanlines = 1; },
       [](LauncherModel *m) { launcher_model_set_scanline_strength_pct(m, 0); }, FIELD(scanline_strength_pct), {{40, 1}}},
      {"set_scanline_strength_pct 150", [](TestHost &h) { h.info.offer_scanlines = 1; },
       [](LauncherModel *m) { launcher_model_set_scanline_strength_pct(m, 150); }, FIELD(scanline_strength_pct), {{40, 100}}},
      {"cycle_language", [](TestHost &h) { h.info.languages = languages; h.info.language_count = 3; },
       launcher_model_cycle_language, FIELD(language), {{0, 1}, {2, 0}}},
      {"toggle_spu_hq", no_setup, launcher_model_toggle_spu_hq, FIELD(spu_hq), {{0, 1}, {1, 0}}},
      {"toggle_skip_fmv", no_setup, launcher_model_toggle_skip_fmv, FIELD(skip_fmv), {{0, 1}, {1, 0}}},
      {"toggle_turbo_loads", no_setup, launcher_model_toggle_turbo_loads, FIELD(turbo_loads), {{0, 1}, {1, 0}}},
      {"toggle_frame_interp", no_setup, launcher_model_toggle_frame_interp, FIELD(frame_interp), {{0, 1}, {1, 0}}},
      {"toggle_geometry_correction", no_setup, launcher_model_toggle_geometry_correction, FIELD(geometry_correction),
       {{0, 1}, {1, 0}}},
      {"toggle_perspective_texturing", no_setup, launcher_model_toggle_perspective_texturing,
       FIELD(perspective_textures), {{0, 1}, {1, 0}}},
      {"toggle_affine_filter", [](TestHost &h) { h.info.offer_affine_filter = 1; }, launcher_model_toggle_affine_filter,
       FIELD(affine_filter), {{0, 1}, {1, 0}}},
      {"toggle_frame_blend", [](TestHost &h) { h.info.offer_frame_blend = 1; }, launcher_model_toggle_frame_blend,
       FIELD(frame_blend), {{0, 1}, {1, 0}}},
      {"toggle_widescreen", [](TestHost &h) { h.info.offer_widescreen = 1; }, launcher_model_toggle_widescreen,
       FIELD(widescreen), {{0, 1}, {1, 0}}},
      {"toggle_adaptive_view", [](TestHost &h) { h.info.offer_adaptive_view = 1; }, launcher_model_toggle_adaptive_view,
       FIELD(adaptive_view), {{0, 1}, {1, 0}}},
      {"toggle_scanlines", [](TestHost &h) { h.info.offer_scanlines = 1; }, launcher_model_toggle_scanlines,
       FIELD(scanlines), {{0, 1}, {1, 0}}},
  };
  for (const CycleCase &c : cases) {
    // Each case gets its own host, so offer flags and console profiles from one row cannot leak
    // into the next. The steps within a case share one model, which is fine because each step
    // first overwrites the field it checks.
    TestHost h;
    c.setup(h);
    LauncherModel &m = h.init();
    for (const Step &s : c.steps) {
      // The write comes after init, so init cannot normalise the value first. A scale of -2
      // therefore reaches the operation as it is, and the operation has to cope with it alone.
      c.field(m.settings) = s.from;
      c.op(&m);
      EXPECT_EQ(c.field(m.settings), s.to) << c.name << " from " << s.from;
    }
    c.op(nullptr);  // every operation ignores a null model
  }
}

TEST(Options, SharedDeadzoneScanlineStrengthAndScalingFilter) {
  TestHost h;
  h.info.offer_scanlines = 1;
  h.info.offer_scaling_filter = 1;
  LauncherModel &m = h.init();
  // Player 2 starts at 90 so that the result cannot come from its own value. Player 1's 37 moves
  // up to 40, and that number is written to both players.
  m.settings.deadzone[1] = 90;
  m.settings.deadzone[0] = 37;
  launcher_model_cycle_deadzone_pct(&m);
  EXPECT_EQ(m.settings.deadzone[1], 40) << "player 2 follows player 1";

  // Turning scanlines on with no strength gives 50; a chosen strength stays.
  m.settings.scanline_strength_pct = 0;
  launcher_model_toggle_scanlines(&m);
  EXPECT_EQ(m.settings.scanline_strength_pct, 50);
  // This call switches the scanlines off again, so that the next one switches them on with a
  // strength of 30 already chosen. Without it the test would watch the switch-off, which does not
  // set a strength.
  launcher_model_toggle_scanlines(&m);
  m.settings.scanline_strength_pct = 30;
  launcher_model_toggle_scanlines(&m);
  EXPECT_EQ(m.settings.scanline_strength_pct, 30);
  m.settings.scanline_strength_pct = 0;
  // The getter accepts 1 to 100 and answers 50 for anything outside, so both the unset 0 and 101
  // read as 50. This lets a caller draw with the strength before a toggle has filled it in.
  EXPECT_EQ(launcher_model_scanline_strength_pct(&m), 50);
  m.settings.scanline_strength_pct = 101;
  EXPECT_EQ(launcher_model_scanline_strength_pct(&m), 50);
  m.settings.scanline_strength_pct = 77;
  EXPECT_EQ(launcher_model_scanline_strength_pct(&m), 77);

  // Nearest -> Linear -> Sharp fractional -> Nearest, with both fields.
  m.settings.linear_filtering = m.settings.scaling_filter = 0;
  // Three choices are stored in two flags, and the two are not set together: Linear is 1 and 0,
  // Sharp fractional is 0 and 1, Nearest is 0 and 0. The last row repeats the first to prove that
  // the cycle wraps.
  const struct {
    const char *label;
    int linear, sharp;
  } order[] = {{"Linear", 1, 0}, {"Sharp fractional", 0, 1}, {"Nearest", 0, 0}, {"Linear", 1, 0}};
  EXPECT_STREQ(launcher_model_scaling_filter_label(&m), "Nearest");
  for (const auto &o : order) {
    launcher_model_cycle_scaling_filter(&m);
    EXPECT_STREQ(launcher_model_scaling_filter_label(&m), o.label);
    EXPECT_EQ(m.settings.linear_filtering, o.linear) << o.label;
    EXPECT_EQ(m.settings.scaling_filter, o.sharp) << o.label;
  }
  // Smooth pixels switched on ends the sharp filter only where the three-way filter is offered.
  m.settings.linear_filtering = 0;
  m.settings.scaling_filter = 1;
  // Switching smooth pixels on would leave both flags set, a state the three-way filter has no
  // name for, so the sharp flag has to go.
  launcher_model_toggle_filter(&m);
  EXPECT_EQ(m.settings.scaling_filter, 0);
  TestHost plain;
  LauncherModel &p = plain.init();
  // Here the three-way filter is not offered, so the old toggle leaves the sharp flag as it was,
  // and the cycle called afterwards leaves linear filtering alone.
  p.settings.scaling_filter = 1;
  launcher_model_toggle_filter(&p);
  EXPECT_EQ(p.settings.linear_filtering, 1);
  EXPECT_EQ(p.settings.scaling_filter, 1);
  launcher_model_cycle_scaling_filter(&p);
  EXPECT_EQ(p.settings.linear_filtering, 1) << "not offered: unchanged";
}

TEST(Options, Labels) {
  TestHost h;
  LauncherModel &m = h.init();
  LauncherSettings &s = m.settings;
  // Each case is a pair of closures over the same model: set changes the fields, label reads the
  // text right afterwards. Cases run in order and settings stay from one to the next, so a label
  // that depends on two fields, like the window size, has to set both.
  struct Case {
    std::function<void()> set;
    std::function<const char *()> label;
    const char *text;
  } cases[] = {
      {[&] { s.fullscreen = -1; }, [&] { return launcher_model_fullscreen_label(&m); }, "Off"},
      {[&] { s.fullscreen = 1; }, [&] { return launcher_model_fullscreen_label(&m); }, "Borderless"},
      {[&] { s.fullscreen = 5; }, [&] { return launcher_model_fullscreen_label(&m); }, "Exclusive"},
      {[&] { s.window_size = 1600, s.display_aspect = 2; }, [&] { return launcher_model_window_size_label(&m); },
       "1600 \xC3\x97 685"},
      {[&] { s.window_size = 1280, s.display_aspect = 1; }, [&] { return launcher_model_window_size_label(&m); },
       "1280 \xC3\x97 720"},
      {[&] { s.window_size = 0, s.display_aspect = 0; }, [&] { return launcher_model_window_size_label(&m); },
       "960 \xC3\x97 720"},
      {[&] { s.window_size = 1920, s.display_aspect = 7; }, [&] { return launcher_model_window_size_label(&m); },
       "1920 \xC3\x97 822"},
      {[&] { s.supersampling = 0; }, [&] { return launcher_model_supersampling_label(&m); }, "1x"},
      {[&] { s.supersampling = 3; }, [&] { return launcher_model_supersampling_label(&m); }, "3x"},
      {[&] { s.supersampling = 9; }, [&] { return launcher_model_supersampling_label(&m); }, "4x"},
      {[&] { s.aa = 0; }, [&] { return launcher_model_aa_label(&m); }, "Off"},
      {[&] { s.aa = 8; }, [&] { return launcher_model_aa_label(&m); }, "8x"},
      {[&] { s.aa = 3; }, [&] { return launcher_model_aa_label(&m); }, "On"},
      {[&] { s.texture_filter = 1; }, [&] { return launcher_model_texture_filter_label(&m); }, "Bilinear"},
      {[&] { s.texture_filter = 0; }, [&] { return launcher_model_texture_filter_label(&m); }, "Nearest"},
      {[&] { s.fmv_filter = 2; }, [&] { return launcher_model_fmv_filter_label(&m); }, "Bilinear"},
      {[&] { s.fmv_filter = 3; }, [&] { return launcher_model_fmv_filter_label(&m); }, "Sharp"},
      {[&] { s.fmv_filter = 0; }, [&] { return launcher_model_fmv_filter_label(&m); }, "Bicubic"},
      {[&] { s.interp_fps = 0; }, [&] { return launcher_model_interp_fps_label(&m); }, "Display refresh"},
      {[&] { s.interp_fps = 144; }, [&] { return launcher_model_interp_fps_label(&m); }, "144 fps"},
      {[&] { s.rewind_depth = 75; }, [&] { return launcher_model_rewind_depth_label(&m); }, "50"},
      {[&] { s.rewind_depth = 200; }, [&] { return launcher_model_rewind_depth_label(&m); }, "200"},
      {[&] { s.rewind_interval = 20; }, [&] { return launcher_model_rewind_interval_label(&m); }, "15"},
      {[&] { s.rewind_interval = 30; }, [&] { return launcher_model_rewind_interval_label(&m); }, "30"},
      {[&] { s.vsync = 2; }, [&] { return launcher_model_vsync_label(&m); }, "Off"},
      {[&] { s.vsync = 3; }, [&] { return launcher_model_vsync_label(&m); }, "Adaptive"},
      {[&] { s.vsync = 0; }, [&] { return launcher_model_vsync_label(&m); }, "On"},
      {[&] { s.deadzone[0] = 37; }, [&] { return launcher_model_deadzone_pct_label(&m); }, "37%"},
      {[&] { s.deadzone[0] = 80; }, [&] { return launcher_model_deadzone_pct_label(&m); }, "50%"},
      {[&] { s.ws_cells = 0; }, [&] { return launcher_model_ws_cells_label(&m); }, "8 cells"},
      {[&] { s.ws_cells = 20; }, [&] { return launcher_model_ws_cells_label(&m); }, "16 cells"},
      {[&] { s.screen_kind = -3; }, [&] { return launcher_model_screen_kind_label(&m); }, "Raw"},
      {[&] { s.screen_kind = 9; }, [&] { return launcher_model_screen_kind_label(&m); }, "Trinitron"},
      {[] {}, [&] { return launcher_model_display_layout_label(&m); }, "Default"},
      {[] {}, [&] { return launcher_model_language_label(&m); }, ""},
      {[&] { s.window_scale = 8; }, [&] { return launcher_model_scale_label(&m); }, "8x"},
      // A null model shows the default.
      {[] {}, [] { return launcher_model_scaling_filter_label(nullptr); }, "Nearest"},
      {[] {}, [] { return launcher_model_fmv_filter_label(nullptr); }, "Bicubic"},
      {[] {}, [] { return launcher_model_vsync_label(nullptr); }, "On"},
      {[] {}, [] { return launcher_model_view_mode_label(nullptr); }, "Native"},
      {[] {}, [] { return launcher_model_display_layout_label(nullptr); }, "Default"},
      {[] {}, [] { return launcher_model_fullscreen_label(nullptr); }, "Off"},
  };
  // The window heights come from the width and the aspect, with fractions dropped: 1600 x 9 / 21
  // is 685.7 and shows as 685, 1280 x 9 / 16 gives 720, and a width of 0 counts as 960, so 4:3
  // gives 720. An aspect of 7 is read as the widest one, which makes 1920 show 822. The escaped
  // bytes in the texts are the UTF-8 multiplication sign.
  for (const Case &c : cases) {
    c.set();
    EXPECT_STREQ(c.label(), c.text);
  }
  // The numeric getter follows the same rule as the labels: a null model yields the default, not
  // 0.
  EXPECT_EQ(launcher_model_scanline_strength_pct(nullptr), 50);

  TestHost gb;
  gb.console("GAME BOY ADVANCE");
  LauncherModel &g = gb.init();
  // The same number can mean another kind on another console, since the names come from the
  // profile. This host is a Game Boy Advance, and there kind 3 is "Backlit".
  g.settings.screen_kind = 3;
  EXPECT_STREQ(launcher_model_screen_kind_label(&g), "Backlit");
  static const char *const languages[] = {"English", nullptr};
  gb.info.languages = languages;
  gb.info.language_count = 2;
  // The model keeps its own copy of the descriptor, so the language list added above takes effect
  // only through a new init. g2 refers to the same model as g.
  LauncherModel &g2 = gb.init();
  // A null entry in the host's list becomes an empty string, so callers can print the label
  // without a test. A negative index is clamped to the first language instead.
  g2.settings.language = 1;
  EXPECT_STREQ(launcher_model_language_label(&g2), "") << "a null entry";
  g2.settings.language = -4;
  EXPECT_STREQ(launcher_model_language_label(&g2), "English");
}

// Labels of the view mode after each cycle, from the start state.
std::vector<std::string> view_mode_walk(LauncherModel &m, int steps) {
  // The start label goes in before the first cycle, so a walk of n steps returns n + 1 labels.
  std::vector<std::string> seen{launcher_model_view_mode_label(&m)};
  for (int i = 0; i < steps; i++) {
    launcher_model_cycle_view_mode(&m);
    seen.push_back(launcher_model_view_mode_label(&m));
  }
  return seen;
}

TEST(Options, ViewModeOrders) {
  using Walk = std::vector<std::string>;
  // Static storage lets the captureless setup lambdas name the list, and keeps the strings valid
  // for as long as a model points to them.
  static const char *const modes[] = {"Classic", "Wide"};
  // Each walk begins at the native choice and runs until it repeats, so it checks both the order
  // and the wrap. In the mask, bit n stands for aspect n: 6 adds aspects 1 and 2, and 4 adds
  // aspect 2 alone. The native aspect takes part although bit 0 is not set, and Adaptive, where
  // offered, comes last. A host list replaces the built-in names.
  const struct {
    const char *name;
    HostSetup setup;
    Walk walk;
  } cases[] = {
      {"no list, no mask, both offered",
       [](TestHost &h) { h.info.offer_widescreen = h.info.offer_adaptive_view = 1; },
       {"Native", "16:9 fixed", "Adaptive", "Native", "16:9 fixed"}},
      {"no list, no mask, only adaptive", [](TestHost &h) { h.info.offer_adaptive_view = 1; },
       {"Native", "Adaptive", "Native"}},
      {"no list, no mask, only widescreen", [](TestHost &h) { h.info.offer_widescreen = 1; },
       {"Native", "16:9 fixed", "Native"}},
      {"nothing offered", no_setup, {"Native", "Native"}},
      {"mask 1 and 2 with adaptive",
       [](TestHost &h) { h.info.aspect_modes_mask = 6, h.info.offer_adaptive_view = 1; },
       {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)", "Adaptive", "4:3 (Native)"}},
      {"mask 2 only", [](TestHost &h) { h.info.aspect_modes_mask = 4; },
       {"4:3 (Native)", "21:9 (Ultrawide)", "4:3 (Native)"}},
      {"host list with adaptive",
       [](TestHost &h) { h.info.view_modes = modes, h.info.view_mode_count = 2, h.info.offer_adaptive_view = 1; },
       {"Classic", "Wide", "Adaptive", "Classic"}},
      {"host list without adaptive", [](TestHost &h) { h.info.view_modes = modes, h.info.view_mode_count = 2; },
       {"Classic", "Wide", "Classic"}},
  };
  for (const auto &c : cases) {
    TestHost h;
    c.setup(h);
    LauncherModel &m = h.init();
    // The expected list includes the start label, so one cycle fewer than its length is made: five
    // labels need four cycles.
    EXPECT_EQ(view_mode_walk(m, int(c.walk.size()) - 1), c.walk) << c.name;
  }
  // Leaving Adaptive clears the widescreen flag too.
  TestHost h;
  h.info.offer_widescreen = h.info.offer_adaptive_view = 1;
  LauncherModel &m = h.init();
  // Both flags are set by hand, a mix that the cycle must resolve in one step. The next choice
  // after Adaptive is Native, which needs both of them at 0.
  m.settings.adaptive_view = 1;
  m.settings.widescreen = 1;
  launcher_model_cycle_view_mode(&m);
  EXPECT_EQ(m.settings.adaptive_view, 0);
  EXPECT_EQ(m.settings.widescreen, 0);
}

TEST(Options, AspectOrders) {
  static const char *const modes[] = {"A", "B", "C"};
  // Unlike the view mode, this cycle has no Adaptive entry and changes display_aspect alone. The
  // mask works as above, so 4 jumps from 0 straight to 2. With neither a mask nor a list there is
  // nothing to move to and the aspect stays 0.
  const struct {
    const char *name;
    HostSetup setup;
    std::vector<int> walk;
  } cases[] = {
      {"mask 1 and 2", [](TestHost &h) { h.info.aspect_modes_mask = 6; }, {0, 1, 2, 0}},
      {"mask 2", [](TestHost &h) { h.info.aspect_modes_mask = 4; }, {0, 2, 0}},
      {"mask 1", [](TestHost &h) { h.info.aspect_modes_mask = 2; }, {0, 1, 0}},
      {"no mask, no list", no_setup, {0, 0}},
      {"host list", [](TestHost &h) { h.info.view_modes = modes, h.info.view_mode_count = 3; }, {0, 1, 2, 0}},
  };
  for (const auto &c : cases) {
    TestHost h;
    c.setup(h);
    LauncherModel &m = h.init();
    m.settings.display_aspect = 0;
    std::vector<int> seen{m.settings.display_aspect};
    // The loop starts at 1 because the start value is already in the list. Comparing whole vectors
    // shows the complete walk in a failure message, not just the first wrong step.
    for (size_t i = 1; i < c.walk.size(); i++) {
      launcher_model_cycle_aspect(&m);
      seen.push_back(m.settings.display_aspect);
    }
    EXPECT_EQ(seen, c.walk) << c.name;
  }
  TestHost h;
  h.info.aspect_modes_mask = 4;
  h.info.offer_adaptive_view = 1;
  LauncherModel &m = h.init();
  // Aspect 0 is offered although the mask of 4 has bit 0 clear. Aspect 1 is refused by the mask,
  // and 3 lies past the last choice.
  EXPECT_EQ(launcher_model_aspect_offered(&m, 0), 1);
  EXPECT_EQ(launcher_model_aspect_offered(&m, 1), 0);
  EXPECT_EQ(launcher_model_aspect_offered(&m, 2), 1);
  EXPECT_EQ(launcher_model_aspect_offered(&m, 3), 0);
  // The label clamps a stored 9 to 2 for display, so a bad value in the settings still shows the
  // name of a real choice.
  m.settings.display_aspect = 9;
  EXPECT_STREQ(launcher_model_aspect_label(&m), "21:9 (Ultrawide)");
  // Adaptive and full screen hold the aspect.
  m.settings.adaptive_view = 1;
  m.settings.fullscreen = 1;
  m.settings.display_aspect = 0;
  launcher_model_cycle_aspect(&m);
  EXPECT_EQ(m.settings.display_aspect, 0);
  // adaptive_view is still 1 here, so this step shows that adaptive alone does not hold the
  // aspect. The cycle works again and skips aspect 1, which the mask leaves out.
  m.settings.fullscreen = 0;
  launcher_model_cycle_aspect(&m);
  EXPECT_EQ(m.settings.display_aspect, 2);
}

// A host can describe its renderers by ids, by labels, by both or by neither, and each form has
// its own rules for the stored index and the stored id. The blocks below take the forms one at a
// time, each with a fresh host.
TEST(Options, RendererChoices) {
  static const char *const ids[] = {"gl", "vk", "sw"};
  // The empty middle entry is deliberate input: it makes the label fall back to the id "vk". An
  // entry that is missing and one that is empty thus need not be told apart by the caller.
  static const char *const id_labels[] = {"OpenGL", "", "Software"};
  static const char *const labels[] = {"Software", "OpenGL 3.3"};
  {
    TestHost h;
    h.info.offer_renderer = 1;
    h.info.renderer_ids = ids;
    h.info.renderer_labels = id_labels;
    h.info.renderer_count = 3;
    // The id is the stored choice and the index is worked out from it at init, so a host may
    // reorder its list without changing what the user picked. "sw" is the third id, so the index
    // becomes 2, and the toggle then wraps to 0.
    std::strcpy(h.settings.renderer, "sw");
    LauncherModel &m = h.init();
    EXPECT_EQ(m.settings.renderer_index, 2) << "the stored id picks its position at start";
    EXPECT_EQ(launcher_model_renderer_offered(&m), 1);
    EXPECT_EQ(launcher_model_renderer_count(&m), 3);
    launcher_model_toggle_renderer(&m);
    EXPECT_EQ(m.settings.renderer_index, 0);
    EXPECT_STREQ(launcher_model_renderer_id(&m), "gl");
    launcher_model_toggle_renderer(&m);
    EXPECT_STREQ(launcher_model_renderer_label(&m), "vk") << "an empty label shows the id";
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 0), "OpenGL");
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 3), "");
    // The setter clamps its index, so 9 gives the last entry and -1 the first, and it writes the
    // matching id along with it. The index and the id must stay in step, as the id is what init
    // looks up.
    launcher_model_set_renderer(&m, 9);
    EXPECT_EQ(m.settings.renderer_index, 2);
    EXPECT_STREQ(m.settings.renderer, "sw");
    launcher_model_set_renderer(&m, -1);
    EXPECT_STREQ(m.settings.renderer, "gl");
    launcher_model_set_renderer_id(&m, "vk");
    EXPECT_EQ(m.settings.renderer_index, 1);
    // An id that is not in the list is dropped and the current choice stays. At init, as the next
    // lines show, there is no current choice to keep, so an unknown id falls back to the first
    // entry and is overwritten with "gl".
    launcher_model_set_renderer_id(&m, "zz");
    EXPECT_EQ(m.settings.renderer_index, 1);
    std::strcpy(h.settings.renderer, "xx");
    LauncherModel &unknown = h.init();
    EXPECT_EQ(unknown.settings.renderer_index, 0);
    EXPECT_STREQ(unknown.settings.renderer, "gl");
  }
  {  // Ids with a count of 0: not offered.
    TestHost h;
    h.info.offer_renderer = 1;
    h.info.renderer_ids = ids;
    // A count of 0 counts as no offer even though the flag and the list are both set. The stored
    // "vk" is cleared, since nothing is left that it could name.
    h.info.renderer_count = 0;
    std::strcpy(h.settings.renderer, "vk");
    LauncherModel &m = h.init();
    EXPECT_EQ(launcher_model_renderer_offered(&m), 0);
    EXPECT_EQ(launcher_model_renderer_count(&m), 0);
    EXPECT_STREQ(m.settings.renderer, "");
  }
  {  // Ids without labels keep their count.
    TestHost h;
    h.info.offer_renderer = 1;
    h.info.renderer_ids = ids;
    h.info.renderer_count = 3;
    // No labels were given, so the ids stand in for them, and the count must not drop to 0 just
    // because the label list is null.
    LauncherModel &m = h.init();
    EXPECT_EQ(launcher_model_renderer_count(&m), 3);
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 2), "sw");
  }
  {  // Labels only.
    TestHost h;
    h.info.offer_renderer = 1;
    h.info.renderer_labels = labels;
    h.info.renderer_count = 2;
    // Neither stored value is usable: 7 is past the end, and "old" cannot be matched without an id
    // list. The choice falls to the label that names OpenGL, and the stored id is emptied.
    h.settings.renderer_index = 7;
    std::strcpy(h.settings.renderer, "old");
    LauncherModel &m = h.init();
    EXPECT_EQ(m.settings.renderer_index, 1) << "the first label naming OpenGL";
    launcher_model_set_renderer(&m, 5);
    EXPECT_EQ(m.settings.renderer_index, 1);
    EXPECT_STREQ(m.settings.renderer, "");
    // Two lookups treat the same bad index differently. The label of the current choice clamps 9
    // to the last entry, while label_at returns an empty string for it, so a loop over positions
    // can stop there. The toggle also starts from the clamped entry, 1, and wraps to 0.
    m.settings.renderer_index = 9;
    EXPECT_STREQ(launcher_model_renderer_label(&m), "OpenGL 3.3") << "the current one is clamped";
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 9), "");
    launcher_model_toggle_renderer(&m);
    EXPECT_EQ(m.settings.renderer_index, 0);
  }
  {  // Neither list: the profile's two labels.
    TestHost h;
    h.console("NINTENDO ENTERTAINMENT SYSTEM").info.offer_renderer = 1;
    // With two built-in choices the stored 5 is clamped to 1, the same limit that the setter
    // applies to 3 further down.
    h.settings.renderer_index = 5;
    LauncherModel &m = h.init();
    EXPECT_EQ(m.settings.renderer_index, 1);
    EXPECT_EQ(launcher_model_renderer_count(&m), 2);
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 0), "Accelerated");
    EXPECT_STREQ(launcher_model_renderer_label(&m), "Software");
    launcher_model_set_renderer(&m, 3);
    EXPECT_EQ(m.settings.renderer_index, 1);
    launcher_model_toggle_renderer(&m);
    EXPECT_EQ(m.settings.renderer_index, 0);
    // The order of the two built-in labels depends on the console: index 0 is "Accelerated" on the
    // NES but "Software" here. Code must therefore not take index 0 to mean the same thing for
    // every profile.
    TestHost snes;
    snes.console("SUPER NINTENDO");
    LauncherModel &s = snes.init();
    EXPECT_STREQ(launcher_model_renderer_label_at(&s, 0), "Software");
    EXPECT_STREQ(launcher_model_renderer_label_at(&s, 1), "OpenGL");
  }
  {  // Not offered: the stored choice stays at start and set does nothing.
    TestHost h;
    // The value 5 is out of range on purpose. A host that offers no renderer row may still use the
    // number for itself, so neither init nor the setter may tidy it up.
    h.settings.renderer_index = 5;
    LauncherModel &m = h.init();
    EXPECT_EQ(m.settings.renderer_index, 5);
    launcher_model_set_renderer(&m, 0);
    EXPECT_EQ(m.settings.renderer_index, 5);
    EXPECT_EQ(launcher_model_renderer_offered(&m), 0);
  }
  {  // The render pipeline rows and the shader's accelerated output.
    TestHost h;
    h.info.offer_render_pipeline = 1;
    h.info.offer_shader = 1;
    h.info.offer_renderer = 1;
    h.info.renderer_ids = ids;
    h.info.renderer_count = 3;
    LauncherModel &m = h.init();
    EXPECT_EQ(launcher_model_render_pipeline_offered(&m), 0);
    // Choosing a shader also moves the output: the method becomes 2 and the renderer index 1, with
    // the id "vk" following the index. Only then do the pipeline rows appear, which the check
    // before this call saw as not offered although the flag was set.
    launcher_model_set_shader_path(&m, "shaders/crt.glslp");
    EXPECT_STREQ(m.settings.shader, "shaders/crt.glslp");
    EXPECT_EQ(m.settings.output_method, 2);
    EXPECT_EQ(m.settings.renderer_index, 1);
    EXPECT_STREQ(m.settings.renderer, "vk");
    EXPECT_EQ(launcher_model_render_pipeline_offered(&m), 1);
    // Being offered and being usable are separate answers. The rows show up, but the ones below
    // the render thread stay disabled until that setting is on.
    EXPECT_EQ(launcher_model_render_pipeline_children_enabled(&m), 0);
    m.settings.render_thread = 1;
    EXPECT_EQ(launcher_model_render_pipeline_children_enabled(&m), 1);
    launcher_model_clear_shader_path(&m);
    EXPECT_STREQ(m.settings.shader, "");
    EXPECT_EQ(m.settings.renderer_index, 1) << "clearing keeps the output";
  }
}

TEST(Options, InternalResolutionAndGeometry) {
  static const char *const labels[] = {"Native", nullptr, "4x"};
  // Values and positions differ on purpose: position 2 holds the value 4. A mix-up between the
  // stored value and the list index would show up in the checks below.
  static const int32_t values[] = {1, 2, 4};
  TestHost h;
  h.info.offer_internal_resolution = 1;
  h.info.internal_resolution_labels = labels;
  h.info.internal_resolution_values = values;
  h.info.internal_resolution_count = 3;
  h.info.internal_resolution_note = "Applies at start.";
  h.settings.internal_resolution = 3;
  LauncherModel &m = h.init();
  EXPECT_EQ(m.settings.internal_resolution, 1) << "an unknown value becomes the first";
  EXPECT_EQ(launcher_model_internal_resolution_offered(&m), 1);
  EXPECT_EQ(launcher_model_internal_resolution_count(&m), 3);
  EXPECT_EQ(launcher_model_internal_resolution_index(&m), 0);
  EXPECT_STREQ(launcher_model_internal_resolution_label(&m), "Native");
  // Both the null entry and a position past the end give an empty string, although the count of 3
  // still includes the null entry.
  EXPECT_STREQ(launcher_model_internal_resolution_label_at(&m, 1), "") << "a null entry";
  EXPECT_STREQ(launcher_model_internal_resolution_label_at(&m, 3), "");
  EXPECT_STREQ(launcher_model_internal_resolution_note(&m), "Applies at start.");
  // The setter takes a position and stores the value found there, so 2 stores 4. A position
  // outside the list is ignored, unlike in the renderer setter, which clamps.
  launcher_model_set_internal_resolution(&m, 2);
  EXPECT_EQ(m.settings.internal_resolution, 4);
  launcher_model_set_internal_resolution(&m, 7);
  EXPECT_EQ(m.settings.internal_resolution, 4);
  // Written directly, a value outside the list stays until the settings are applied. Meanwhile the
  // index is -1 and the label is empty. Applying then puts back the first value, 1, the same
  // repair that init made to the stored 3.
  m.settings.internal_resolution = 9;
  EXPECT_EQ(launcher_model_internal_resolution_index(&m), -1);
  EXPECT_STREQ(launcher_model_internal_resolution_label(&m), "");
  launcher_model_apply_internal_resolution_settings(&m);
  EXPECT_EQ(m.settings.internal_resolution, 1);
  // Geometry correction does nothing at native resolution.
  m.settings.geometry_correction = 1;
  EXPECT_EQ(launcher_model_geometry_correction_inert(&m), 1);
  // A value of 2 is above native, so the correction has an effect and is no longer reported as
  // inert.
  m.settings.internal_resolution = 2;
  EXPECT_EQ(launcher_model_geometry_correction_inert(&m), 0);

  // Without the labels nothing is offered; geometry then follows supersampling.
  TestHost bare;
  // The flag, the values and the count are all there and only the labels are missing, which is
  // enough to withdraw the offer. The note is then a null pointer and not an empty string, so a
  // caller has to test it before printing.
  bare.info.offer_internal_resolution = 1;
  bare.info.internal_resolution_values = values;
  bare.info.internal_resolution_count = 3;
  LauncherModel &b = bare.init();
  EXPECT_EQ(launcher_model_internal_resolution_offered(&b), 0);
  EXPECT_EQ(launcher_model_internal_resolution_count(&b), 0);
  EXPECT_EQ(launcher_model_internal_resolution_note(&b), nullptr);
  b.settings.geometry_correction = 1;
  // With no resolution row, supersampling decides: at 1 the correction has nothing to work with
  // and at 2 it has.
  b.settings.supersampling = 1;
  EXPECT_EQ(launcher_model_geometry_correction_inert(&b), 1);
  b.settings.supersampling = 2;
  EXPECT_EQ(launcher_model_geometry_correction_inert(&b), 0);
  // Inert means "switched on but without effect". With the correction off the answer is 0 even at
  // supersampling 1, so a hint tied to it would not show.
  b.settings.geometry_correction = 0;
  b.settings.supersampling = 1;
  EXPECT_EQ(launcher_model_geometry_correction_inert(&b), 0);
}

TEST(Options, QualityPresets) {
  TestHost h;
  // Preset p is offered when bit p - 1 is set, so 0x5, bits 0 and 2, gives presets 1 and 3.
  h.with_quality(0x5);  // presets 1 and 3
  LauncherModel &m = h.init();
  EXPECT_EQ(launcher_model_quality_offered(&m), 1);
  // The host callback must not be called for a preset outside the mask, so the count is checked
  // rather than just the settings.
  launcher_model_quality_select(&m, 2);
  EXPECT_EQ(fake_calls().quality_apply, 0) << "preset 2 is not offered";
  // A selection lets the host write its graphics settings, then records the preset twice, as the
  // current and as the base one, and takes a snapshot for later tracking.
  launcher_model_quality_select(&m, 3);
  EXPECT_EQ(fake_calls().last_quality_preset, 3);
  EXPECT_EQ(m.settings.supersampling, 3);
  EXPECT_EQ(m.settings.quality_preset, 3);
  EXPECT_EQ(m.settings.quality_base_preset, 3);
  EXPECT_EQ(m.quality_snapshot_taken, 1);
  // Tracking compares the settings with that snapshot. The snapshot has to be taken after the host
  // has applied the preset, or the preset's own changes would count as the user's and it would
  // turn into Custom at once.
  launcher_model_quality_track(&m);
  EXPECT_EQ(m.settings.quality_preset, 3) << "nothing changed";
  m.settings.volume = 12;  // not a graphics setting
  launcher_model_quality_track(&m);
  EXPECT_EQ(m.settings.quality_preset, 3);
  // Anti-aliasing belongs to the compared settings, so the preset becomes 5, "Custom". The base
  // stays 3, which keeps a record of the preset the user started from.
  launcher_model_cycle_aa(&m);
  launcher_model_quality_track(&m);
  EXPECT_EQ(m.settings.quality_preset, 5);
  EXPECT_EQ(m.settings.quality_base_preset, 3);
  EXPECT_STREQ(launcher_model_quality_label(&m, m.settings.quality_preset), "Custom");
  // Re-detection stores what it found and applies it.
  h.quality.redetect = 1;
  // The detected preset is 1, which the mask offers, so it is applied as well as stored. The
  // user's Custom state is replaced by it.
  launcher_model_quality_redetect(&m);
  EXPECT_EQ(m.info.quality_detected, 1);
  EXPECT_EQ(m.settings.quality_preset, 1);
  EXPECT_EQ(m.settings.aa, 2);
  h.quality.redetect = 7;
  launcher_model_quality_redetect(&m);
  EXPECT_EQ(m.info.quality_detected, 1) << "an answer outside 1..4 is dropped";
  // The names cover 1 to 5. Both neighbours, 0 for "no preset" and 6, give an empty string, and so
  // does -1.
  const char *labels[] = {"", "Low", "Medium", "High", "Ultra", "Custom", ""};
  for (int i = 0; i <= 6; i++) EXPECT_STREQ(launcher_model_quality_label(&m, i), labels[i]);
  EXPECT_STREQ(launcher_model_quality_label(&m, -1), "");

  // A preset already stored: the first tracking call takes the snapshot, the next one compares.
  TestHost stored;
  // The mask 0x2 has bit 1 set and so offers preset 2, the one already stored. No selection is
  // made in this run, so there is no snapshot yet when tracking starts.
  stored.with_quality(0x2);
  stored.settings.quality_preset = 2;
  LauncherModel &s = stored.init();
  launcher_model_quality_track(&s);
  EXPECT_EQ(s.quality_snapshot_taken, 1);
  EXPECT_EQ(s.settings.quality_preset, 2);
  // The change comes after the first tracking call on purpose. Made earlier, it would have become
  // part of the snapshot and gone unnoticed.
  s.settings.interp_fps = 120;
  launcher_model_quality_track(&s);
  EXPECT_EQ(s.settings.quality_preset, 5);

  // Without an apply callback nothing is offered.
  TestHost none;
  // The mask names four presets, but without a callback none could be applied, so the offer is
  // withdrawn and a selection leaves the preset at 0.
  none.info.quality_mask = 0xF;
  LauncherModel &n = none.init();
  EXPECT_EQ(launcher_model_quality_offered(&n), 0);
  launcher_model_quality_select(&n, 1);
  EXPECT_EQ(n.settings.quality_preset, 0);
}

// ---- The NES host's own descriptor, from the bridge

LauncherGameInfo &g_nes_info = nes_bridge_last().info;
// Like the reference above it, this one is bound once to the bridge's stored result. A later
// nes_descriptor call renews the contents in place, so the tests must call it before they read or
// change the settings here.
LauncherSettings &g_nes_settings = nes_bridge_last().settings;

// The descriptor and settings the bridge hands the launcher for a cartridge (or a disk image).
void nes_descriptor(int disk) { nes_bridge_descriptor("game.nes", disk); }

TEST(NesOptions, TheNesRowsChangeAndEveryUnofferedFeatureStaysAlone) {
  nes_descriptor(0);
  // The model is static and so starts zeroed. Init then fills it from the bridge's settings and
  // descriptor, with no game path.
  static LauncherModel m;
  launcher_model_init(&m, &g_nes_settings, &g_nes_info, nullptr);
  EXPECT_EQ(m.profile, &kSystemProfileNes);
  EXPECT_STREQ(launcher_model_scale_label(&m), "3x");
  EXPECT_STREQ(launcher_model_fullscreen_label(&m), "Off");

  // Every operation of a feature the NES descriptor does not offer leaves the settings alone.
  const struct {
    const char *name;
    Op op;
  } gated[] = {
      {"cycle_scaling_filter", launcher_model_cycle_scaling_filter},
      {"toggle_affine_filter", launcher_model_toggle_affine_filter},
      {"toggle_frame_blend", launcher_model_toggle_frame_blend},
      {"set_run_ahead", [](LauncherModel *x) { launcher_model_set_run_ahead(x, 2); }},
      {"toggle_widescreen", launcher_model_toggle_widescreen},
      {"toggle_adaptive_view", launcher_model_toggle_adaptive_view},
      {"cycle_view_mode", launcher_model_cycle_view_mode},
      {"cycle_aspect", launcher_model_cycle_aspect},
      {"cycle_display_layout", launcher_model_cycle_display_layout},
      {"ws_cells_delta", [](LauncherModel *x) { launcher_model_ws_cells_delta(x, 1); }},
      {"toggle_scanlines", launcher_model_toggle_scanlines},
      {"set_scanline_strength_pct", [](LauncherModel *x) { launcher_model_set_scanline_strength_pct(x, 70); }},
      {"cycle_fmv_filter", launcher_model_cycle_fmv_filter},
      {"set_shader_path", [](LauncherModel *x) { launcher_model_set_shader_path(x, "crt.glslp"); }},
      {"clear_shader_path", launcher_model_clear_shader_path},
      {"toggle_rewind_enabled", launcher_model_toggle_rewind_enabled},
      {"cycle_rewind_depth", launcher_model_cycle_rewind_depth},
      {"cycle_rewind_interval", launcher_model_cycle_rewind_interval},
      {"cycle_vsync", launcher_model_cycle_vsync},
      {"toggle_vsync", launcher_model_toggle_vsync},
      {"set_vsync", [](LauncherModel *x) { launcher_model_set_vsync(x, 3); }},
      {"cycle_language", launcher_model_cycle_language},
      {"apply_renderer_settings", launcher_model_apply_renderer_settings},
      {"set_renderer", [](LauncherModel *x) { launcher_model_set_renderer(x, 1); }},
      {"set_renderer_id", [](LauncherModel *x) { launcher_model_set_renderer_id(x, "gl"); }},
      {"set_internal_resolution", [](LauncherModel *x) { launcher_model_set_internal_resolution(x, 0); }},
      {"apply_internal_resolution_settings", launcher_model_apply_internal_resolution_settings},
      {"quality_select", [](LauncherModel *x) { launcher_model_quality_select(x, 1); }},
      {"quality_redetect", launcher_model_quality_redetect},
  };
  // The operations run one after another on the same model, and the copy is taken anew before
  // each, so a failure names the operation that caused it and does not spread to the ones after
  // it. Comparing the whole block also catches a side effect on an unrelated field.
  for (const auto &g : gated) {
    LauncherSettings before = m.settings;
    g.op(&m);
    EXPECT_EQ(std::memcmp(&before, &m.settings, sizeof before), 0) << g.name;
  }
  // These answers come from the descriptor, so they match the loop above: what is not offered also
  // cannot be changed.
  EXPECT_EQ(launcher_model_renderer_offered(&m), 0);
  EXPECT_EQ(launcher_model_internal_resolution_offered(&m), 0);
  EXPECT_EQ(launcher_model_quality_offered(&m), 0);
  EXPECT_EQ(launcher_model_render_pipeline_offered(&m), 0);

  // The NES rows: window scale, fullscreen, smooth pixels and volume.
  launcher_model_cycle_scale(&m);
  // The descriptor's scale is 3, as the "3x" label showed, so one cycle gives 4. The setter then
  // moves it to 6 before the combined checks below.
  EXPECT_EQ(m.settings.window_scale, 4);
  launcher_model_set_scale(&m, 6);
  launcher_model_set_fullscreen(&m, 2);
  launcher_model_toggle_filter(&m);
  launcher_model_volume_delta(&m, -5);
  EXPECT_EQ(m.settings.window_scale, 6);
  EXPECT_STREQ(launcher_model_fullscreen_label(&m), "Exclusive");
  EXPECT_EQ(m.settings.linear_filtering, 1);
  // The volume starts at 100 and one step of -5 gives 95.
  EXPECT_EQ(m.settings.volume, 95);
}

// A stored window scale of 7 or 8 (which the game window's menu sets) survives the launcher: the
// scale row writes the shown value back every frame, and the model keeps it.
TEST(NesOptions, AStoredWindowScaleOfSevenOrEightIsKept) {
  // These two are the top values of the 1 to 8 range. A limit of 6 in the model or in the
  // conversion back to the host would cut them down and lose the user's choice without a word.
  for (int scale : {7, 8}) {
    // Running the bridge again resets the settings, so the scale written next is the one thing
    // that differs between the two passes. It has to be written before init, which copies the
    // settings into the model.
    nes_descriptor(0);
    g_nes_settings.window_scale = scale;
    static LauncherModel m;
    launcher_model_init(&m, &g_nes_settings, &g_nes_info, nullptr);
    // Writing the value back three times would expose a setter that shifts or clamps a little on
    // each call, which a single call might hide.
    for (int frame = 0; frame < 3; frame++) launcher_model_set_scale(&m, m.settings.window_scale);
    EXPECT_EQ(m.settings.window_scale, scale);
    LauncherSettings out{};
    launcher_model_commit(&m, &out);
    CycSettings host;
    // The host settings start from their defaults, so a scale of 7 or 8 afterwards can come only
    // from the conversion and not from leftover memory.
    cyc_settings_default(&host);
    from_launcher(&out, &host, nullptr, 0);
    EXPECT_EQ(host.window_scale, scale);
  }
}

// ---- The NES rows through the bridge into config.ini and back

struct FlowRun {
  std::function<void(LauncherModel &)> user;  // what the user does in the launcher
  LauncherModel model{};                       // the model as the user left it
  // Copied after init but before the user's edits, so it shows what the launcher loaded, while the
  // model shows what it was left with.
  LauncherSettings seen_at_start{};
};
// The window driver is a plain function without a context argument, so the current run has to
// reach it through this pointer. It is set just for the length of a prelaunch_with call and is
// null otherwise.
FlowRun *g_flow = nullptr;

// Takes the place of the real window: it fills the model, plays the user's edits and ends the run
// as the window would, with no screen needed. The rest of the path, from the bridge to the config
// file, is the program's own code.
int flow_driver(const char *, LauncherSettings *settings, const LauncherGameInfo *info, const char *,
                const char *rom_path, char *out_path, int out_size) {
  FlowRun &r = *g_flow;
  launcher_model_init(&r.model, settings, info, rom_path);
  r.seen_at_start = r.model.settings;
  if (r.user) r.user(r.model);
  // The exit request has to be set before the run is finished. It is a quit and not a launch, and
  // the edits must still reach config.ini, as the flow test checks.
  r.model.exit_request = LAUNCHER_EXIT_QUIT;
  return launcher_finish_run(&r.model, settings, rom_path, out_path, out_size);
}

// One call is one start of the program up to the point where the launcher closes. Calling it twice
// with the same config path lets the second start read what the first one wrote.
void prelaunch_with(const std::string &config, FlowRun &run) {
  // Cleared so that a value inherited from the shell cannot change how the run goes.
  unsetenv("TAVREL_NO_LAUNCHER");
  cyc_sdl_option("--config", config.c_str());
  // The run, the driver and the launcher all have to be in place before the prelaunch call, which
  // reaches the driver through them.
  g_flow = &run;
  cyc_ui_window_driver = flow_driver;
  cyc_sdl_set_launcher(cyc_ui_launcher);  // as the program's main does
  // A writable array is needed because the prelaunch takes a char pointer, to which a string
  // literal does not convert in C++.
  char name[] = "game.nes";
  char *image = name;
  int8_t hle[2];
  const char *bios = nullptr;
  cyc_sdl_prelaunch(&image, nullptr, hle, &bios);
  cyc_ui_window_driver = nullptr;
  // The run belongs to the caller's stack, so the pointer is dropped here and cannot outlive it.
  g_flow = nullptr;
}

TEST(NesOptions, TheNesRowsReachConfigIniAndComeBack) {
  const std::string dir = make_temp_dir("options_flow");
  const std::string config = dir + "/config.ini";
  FlowRun first;
  first.user = [](LauncherModel &m) {
    launcher_model_set_scale(&m, 5);
    launcher_model_cycle_fullscreen(&m);
    m.settings.integer_scale = 0;  // the integer-scaling row's own operation lives with the media options
    launcher_model_toggle_filter(&m);
    // Three steps of -5 bring the volume from 100 to 85, the number looked for in the file.
    for (int i = 0; i < 3; i++) launcher_model_volume_delta(&m, -5);
  };
  prelaunch_with(config, first);
  EXPECT_EQ(first.seen_at_start.window_scale, 3) << "a first start shows the host's defaults";
  const std::string text = read_file_bytes(config);
  // The newline in each pattern makes the match exact at the end: "WindowScale = 5" alone would
  // also be found in a line ending in 50.
  for (const char *line : {"WindowScale = 5\n", "Fullscreen = 1\n", "IntegerScale = 0\n", "LinearFilter = 1\n",
                           "Volume = 85\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

  // The next start shows them in the launcher; a scale of 8 set there survives the game window's
  // own reader too.
  FlowRun second;
  // Three cycles take the stored 5 through 6 and 7 to 8, so the top of the range is reached by the
  // row's own steps and not set directly.
  second.user = [](LauncherModel &m) {
    launcher_model_cycle_scale(&m);
    launcher_model_cycle_scale(&m);
    launcher_model_cycle_scale(&m);
  };
  prelaunch_with(config, second);
  // These values were copied before the second user's edits, so the scale reads 5 here although
  // the same run goes on to store 8.
  const LauncherSettings &s = second.seen_at_start;
  EXPECT_EQ(s.window_scale, 5);
  EXPECT_EQ(s.fullscreen, 1);
  EXPECT_EQ(s.integer_scale, 0);
  EXPECT_EQ(s.linear_filtering, 1);
  EXPECT_EQ(s.volume, 85);
  EXPECT_NE(read_file_bytes(config).find("WindowScale = 8\n"), std::string::npos);
  CycSettings reread;
  // The defaults go in first, so a field the loader failed to read would keep its default scale of
  // 3 or volume of 100, and the checks below would show it.
  cyc_settings_default(&reread);
  ASSERT_TRUE(cyc_settings_load(&reread, config.c_str(), nullptr, nullptr));
  EXPECT_EQ(reread.window_scale, 8);
  // The second run did not touch the volume, so 85 proves that saving a changed scale does not
  // disturb the other rows.
  EXPECT_EQ(reread.volume, 85);
}

}  // namespace
