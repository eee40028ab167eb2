// Capture routing fed with synthetic SDL events through the frame loop's own routing: what each
// event stores (settings record, NES store, another console's store), what cancels a capture, and
// that nothing reaches Dear ImGui while a capture runs.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/model/model_input.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"

namespace {

// The event starts zeroed, so fields a case does not name read as 0. The keycode is derived from
// the scancode, so both describe the same key, as in a real press.
SDL_Event key(SDL_Scancode code, Uint8 repeat = 0, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}
// Built from key(), so a release differs from the matching press only in its type.
SDL_Event key_up(SDL_Scancode code) {
  SDL_Event e = key(code);
  e.type = SDL_KEYUP;
  return e;
}
SDL_Event mouse(Uint8 button, bool down = true) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = e.button.y = 10;
  return e;
}
// Both this and axis() default to instance id 7, so a case's button and stick events come from the
// same controller.
SDL_Event pad(int button, bool down = true, int which = 7) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = which;
  e.cbutton.button = Uint8(button);
  return e;
}
// The value is narrowed to Sint16, so -32768 is the lowest a case can pass; it is the full
// negative deflection SDL reports.
SDL_Event axis(int a, int value, int which = 7) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = which;
  e.caxis.axis = Uint8(a);
  e.caxis.value = Sint16(value);
  return e;
}
SDL_Event hat() {
  SDL_Event e{};
  e.type = SDL_JOYHATMOTION;
  e.jhat.value = SDL_HAT_UP;
  return e;
}
// Losing focus does not end a capture, but it does drop a held back button: back, focus lost, A
// stores 1 for A alone, not the chord 1017.
SDL_Event focus_lost() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  return e;
}
SDL_Event text_input() {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "k");
  return e;
}
SDL_Event quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

// Selects which begin call a case makes, and with it what `target` counts: a button of player 1
// for the two cells, a shortcut for the assist captures, and the index handed to its own begin
// call for the last two.
enum Start { KEY_CELL, PAD_CELL, ASSIST_KEY, ASSIST_PAD, HOTKEY, CAMERA };

// It must differ from whatever a capture can store, or an untouched binding would look bound. 0
// means unbound, scancodes stay below 512, axis codes start at 100 and chords lie above 1000.
const int kUnset = 777;  // what every binding holds before the capture

struct Case {
  const char *name;
  Start start;
  int target;
  std::vector<SDL_Event> events;
  // Afterwards: the player-1 key and pad of `target` (for cells), or the shortcut's key and pad.
  int key, pad;
  // Compared only if the begin call was accepted; a refused capture is expected to be inactive
  // whatever this says.
  bool still_capturing;
};

// The model has one flag for each family of capture, so a capture is over only when all three are
// down.
bool capturing(const LauncherModel &m) { return m.capture_active || m.hotkey_capture_active || m.camera_capture_active; }

// The NES game host: it manages input, so player cells and shortcuts go to the settings record.
TEST(CaptureRouting, NesHostManagedCapturesLandInTheSettingsRecord) {
  const int A = SDL_CONTROLLER_BUTTON_A, BACK = SDL_CONTROLLER_BUTTON_BACK;
  // Pad values are encoded: a button is its number + 1, an axis is 100 + 2 * axis, plus 1 for the
  // positive direction, and a chord is 1000 plus a bit mask. Axis 1 pushed positive gives 103,
  // axis 0 negative gives 100, and back (4) with A (0) gives 1000 + 16 + 1 = 1017.
  const std::vector<Case> cases = {
      {"key binds", KEY_CELL, 4, {key(SDL_SCANCODE_K)}, SDL_SCANCODE_K, kUnset, false},
      {"a repeat still binds outside map-all", KEY_CELL, 4, {key(SDL_SCANCODE_K, 1)}, SDL_SCANCODE_K, kUnset, false},
      {"escape cancels, nothing stored", KEY_CELL, 4, {key(SDL_SCANCODE_ESCAPE)}, kUnset, kUnset, false},
      {"backspace unbinds", KEY_CELL, 4, {key(SDL_SCANCODE_BACKSPACE)}, 0, kUnset, false},
      {"mouse buttons are not keys here", KEY_CELL, 4, {mouse(1), mouse(1, false)}, kUnset, kUnset, true},
      {"a pad button during a key capture", KEY_CELL, 4, {pad(A), axis(0, 30000)}, kUnset, kUnset, true},
      {"releases, text, hats and quit", KEY_CELL, 4, {key_up(SDL_SCANCODE_K), text_input(), hat(), quit()}, kUnset,
       kUnset, true},
      {"focus lost, then a key", KEY_CELL, 6, {focus_lost(), key(SDL_SCANCODE_J)}, SDL_SCANCODE_J, kUnset, false},
      {"cell beyond the player's buttons", KEY_CELL, 8, {key(SDL_SCANCODE_K)}, kUnset, kUnset, true},
      {"pad button binds button + 1", PAD_CELL, 4, {pad(A)}, kUnset, A + 1, false},
      {"back is select for a cell", PAD_CELL, 7, {pad(BACK)}, kUnset, BACK + 1, false},
      {"axis past 20000", PAD_CELL, 4, {axis(1, 20000)}, kUnset, 100 + 2 * 1 + 1, false},
      {"negative axis", PAD_CELL, 4, {axis(0, -32768)}, kUnset, 100, false},
      {"small axis, release, hat", PAD_CELL, 4, {axis(0, 19999), pad(A, false), hat()}, kUnset, kUnset, true},
      {"keys do not end a pad capture", PAD_CELL, 4, {key(SDL_SCANCODE_K)}, kUnset, kUnset, true},
      {"backspace unbinds the pad", PAD_CELL, 4, {key(SDL_SCANCODE_K), key(SDL_SCANCODE_BACKSPACE)}, kUnset, 0, false},
      {"escape cancels a pad capture", PAD_CELL, 4, {key(SDL_SCANCODE_ESCAPE), pad(A)}, kUnset, kUnset, false},
      {"shortcut key", ASSIST_KEY, 2, {key(SDL_SCANCODE_F5)}, SDL_SCANCODE_F5, kUnset, false},
      {"shortcut ignores mouse", ASSIST_KEY, 2, {mouse(2)}, kUnset, kUnset, true},
      {"shortcut pad button", ASSIST_PAD, 1, {pad(A)}, kUnset, A + 1, false},
      {"lone back waits to begin a chord", ASSIST_PAD, 1, {pad(BACK)}, kUnset, kUnset, true},
      {"back then A is a chord", ASSIST_PAD, 1, {pad(BACK), pad(A)}, kUnset, 1000 + (1 << BACK | 1 << A), false},
      {"a released back is no chord", ASSIST_PAD, 1, {pad(BACK), pad(BACK, false), pad(A)}, kUnset, A + 1, false},
      {"the selected shortcut takes one-button chords", ASSIST_PAD, 3, {pad(A)}, kUnset, 1000 + (1 << A), false},
      {"focus lost forgets a held back", ASSIST_PAD, 1, {pad(BACK), focus_lost(), pad(A)}, kUnset, A + 1, false},
      {"hotkey: a lone modifier keeps listening", HOTKEY, 4, {key(SDL_SCANCODE_LSHIFT)}, kUnset, kUnset, true},
      {"hotkey: escape", HOTKEY, 4, {key(SDL_SCANCODE_ESCAPE)}, kUnset, kUnset, false},
      {"camera: a key ends it (the host's store stays shut)", CAMERA, 0, {key(SDL_SCANCODE_KP_8)}, kUnset, kUnset,
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestHost host;
    host.console("NINTENDO ENTERTAINMENT SYSTEM").with_defaults();
    host.info.host_manages_input = 1;
    host.info.hotkey_count = 6;
    // The row for target 3 depends on this: A alone stores 1001 there, while the same press for
    // target 1 stores plain 1.
    host.info.hotkey_initial = 4;  // shortcut 3 is selected
    // Done after with_defaults(), which would otherwise overwrite the marker, and before init(),
    // so the model starts out with it.
    for (int p = 0; p < kLauncherPlayers; p++)
      for (int b = 0; b < kLauncherButtons; b++) host.settings.keys[p][b] = host.settings.pads[p][b] = kUnset;
    for (int i = 0; i < kLauncherHotkeys; i++) host.settings.hotkey_keys[i] = host.settings.hotkey_pads[i] = kUnset;
    LauncherModel &m = host.init();
    UiHarness ui;
    const std::string dir = make_temp_dir("capture_routing");
    // The load below gets no paths, so a binding file written under a bare name would land in this
    // empty folder, where the last check finds it.
    InFolder here(dir);
    launcher_binds_load(&m, nullptr, nullptr);
    switch (c.start) {
      case KEY_CELL: launcher_model_begin_capture(&m, c.target); break;
      case PAD_CELL: launcher_model_begin_pad_capture(&m, c.target); break;
      // The last argument picks the half of the shortcut being captured: 0 for its key, 1 for its
      // pad.
      case ASSIST_KEY: launcher_model_begin_assist_capture(&m, c.target, 0); break;
      case ASSIST_PAD: launcher_model_begin_assist_capture(&m, c.target, 1); break;
      case HOTKEY: launcher_model_begin_hk_capture(&m, c.target); break;
      case CAMERA: launcher_model_begin_camera_capture(&m, c.target); break;
    }
    if (c.start == KEY_CELL && c.target == 8) {
      ASSERT_FALSE(m.capture_active) << "the NES has 8 buttons";
    }
    // Sampled before the first event, because a capture that ends normally also reads as inactive
    // afterwards.
    const bool started = capturing(m);
    for (SDL_Event e : c.events) {
      // Sampled before sending, so the event that ends the capture is checked too: the escape that
      // cancels must not reach Dear ImGui either. Events after the end, such as the A that follows
      // that escape, are not held to this.
      const bool during = capturing(m);
      ui.send(e, &m);
      if (during) {
        EXPECT_FALSE(kui::input_pending()) << "an event reached Dear ImGui during the capture";
      }
    }
    EXPECT_EQ(capturing(m), c.still_capturing && started);
    const bool cell = c.start == KEY_CELL || c.start == PAD_CELL;
    // Keeps the index inside the player's arrays for a target past their end.
    const int t = c.target < kLauncherButtons ? c.target : 0;
    // Hotkey and camera rows have no value to read here, so they compare kUnset with itself; they
    // are judged by the capture state above and the untouched cells below.
    EXPECT_EQ(cell ? m.settings.keys[0][t] : c.start == ASSIST_KEY || c.start == ASSIST_PAD ? m.settings.hotkey_keys[t] : kUnset, c.key);
    EXPECT_EQ(cell ? m.settings.pads[0][t] : c.start == ASSIST_KEY || c.start == ASSIST_PAD ? m.settings.hotkey_pads[t] : kUnset, c.pad);
    // Nothing else moved, and no binding file was written.
    for (int b = 0; b < kLauncherButtons; b++) {
      // Only the captured cell is skipped. For shortcut, hotkey and camera rows every cell of
      // player 1 must still hold the marker.
      if (cell && b == t) continue;
      EXPECT_EQ(m.settings.keys[0][b], kUnset) << b;
      EXPECT_EQ(m.settings.pads[0][b], kUnset) << b;
    }
    // The message is evaluated only on failure, when the folder has at least one entry to name.
    EXPECT_TRUE(entries(dir).empty()) << *entries(dir).begin();
  }
}

// What is captured and committed reaches the host's bindings (config.ini [Keyboard.Player1] is
// written by the host from them), and Reset to Defaults restores the host's defaults.
TEST(CaptureRouting, NesHostManagedCaptureIsWhatTheCommitHandsBack) {
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM").with_defaults();
  host.info.host_manages_input = 1;
  host.defaults.keys[0][4] = SDL_SCANCODE_Z;
  // The current binding equals the default, so the K seen later can come only from the capture.
  host.settings.keys[0][4] = SDL_SCANCODE_Z;
  LauncherModel &m = host.init();
  UiHarness ui;
  launcher_model_begin_capture(&m, 4);
  ui.send(key(SDL_SCANCODE_K), &m);
  // Zeroed, so the K found in it must have been put there by the commit.
  LauncherSettings out{};
  launcher_model_commit(&m, &out);
  EXPECT_EQ(out.keys[0][4], SDL_SCANCODE_K);
  // Runs after the commit and acts on the model, where the captured K gives way to the host's
  // default Z.
  launcher_model_reset_player_bindings(&m, 0);
  EXPECT_EQ(m.settings.keys[0][4], SDL_SCANCODE_Z);
}

}  // namespace
