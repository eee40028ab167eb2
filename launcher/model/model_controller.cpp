// The controller state of the model: sources, pad modes, deadzones, mouse and motion settings,
// the skip prompt, and the capture state machine. Only model fields change here; captured input
// arrives through launcher_model_set_captured_key / _pad from the capture routing.
#include <cstring>

#include "launcher/model/model_input.h"

// Edits the per-player input settings within fixed ranges and runs the captures that bind a key or
// pad code to a button. A begin call records the target and device, and a matching captured value
// is then stored there. Storing does not end the capture: the caller advances map-all or cancels.
// Map-all walks this table, which lists each of the buttons 0 to 23 once, and a new button capture
// clears the assist, hotkey and camera flags.
const int32_t kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                          20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
float clamp_float(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
int player_index(int player) { return clamp_int(player, 0, kLauncherPlayers - 1); }
// Requested pad modes use entries 0 and 1 only, so player 3 lands on entry 1.
int pad_mode_player(int player) { return clamp_int(player, 0, 1); }

// Callers test this before walking pad_modes, as it rules out a missing profile, a null table and
// an empty one.
bool has_pad_modes(const LauncherModel *m) {
  return m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
}

bool is_psx(const LauncherModel *m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// The bound the capture starts check: the profile's button count, at most 24 (12 without one).
int capture_bound(const LauncherModel *m) {
  // The pad mode is not consulted here, while store_captured checks the count of the active mode.
  // With 24 profile buttons and a 16-button mode, a capture of button 20 starts but its value is
  // dropped.
  const int n = m->profile ? m->profile->button_count : 12;
  return clamp_int(n, 0, kLauncherButtons);
}

// Zero in pad_id_plus_one means no pad, which is why a real id is stored one higher.
void clear_pad_fields(LauncherModel *m, int p) {
  m->pad_instance_id[p] = 0;
  m->settings.pad_id_plus_one[p] = 0;
  m->pad_names[p][0] = 0;
  m->settings.pad_guid[p][0] = 0;
}

// A keyboard player plays the d-pad mode, a gamepad player the analog one, where the descriptor
// lets the player choose and the profile has no modes of its own.
void pad_mode_follow_up(LauncherModel *m, int p) {
  // Source 0 matches neither branch below and keeps its mode.
  if (!m->offers.pad_mode || !m->offers.multitap_analog || has_pad_modes(m)) return;
  const int source = m->settings.player_source[p];
  if (source == 1) m->settings.pad_mode[p] = 2;
  else if (source == 2) m->settings.pad_mode[p] = 1;
}

void start_capture(LauncherModel *m, int button, int slot, int pad) {
  m->capture_active = 1;
  m->capture_button = button;
  m->capture_slot = slot;
  m->capture_pad = uint8_t(pad);
  m->capture_mouse_ok = 1;
  m->camera_capture_active = 0;
  m->capture_assist = 0;
  m->hotkey_capture_active = 0;
}

// A gamepad player with an empty guid does not count, so map-all captures keys for that player.
bool pad_player_with_guid(const LauncherModel *m) {
  const int p = player_index(m->config_player);
  return m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0];
}

}  // namespace

// ---- Controller state

int launcher_model_active_button_count(const LauncherModel *m, int player) {
  if (!m || !m->profile) return 12;
  int n = m->profile->button_count;
  if (has_pad_modes(m)) {
    const int mode = m->settings.pad_mode[pad_mode_player(player)];
    // A mode that is not in the table leaves the profile's own count in force.
    for (int i = 0; i < m->profile->pad_mode_count; i++)
      if (m->profile->pad_modes[i].value == mode) {
        n = m->profile->pad_modes[i].button_count;
        break;
      }
  }
  return clamp_int(n, 0, kLauncherButtons);
}

void launcher_model_set_pad_mode(LauncherModel *m, int player, int mode) {
  if (!m || !m->offers.pad_mode || !m->offers.multitap_analog) return;
  const int p = pad_mode_player(player);
  if (has_pad_modes(m)) {
    // With a mode table only a listed value is accepted; anything else leaves the setting alone.
    for (int i = 0; i < m->profile->pad_mode_count; i++)
      if (m->profile->pad_modes[i].value == mode) m->settings.pad_mode[p] = mode;
    return;
  }
  if (m->settings.player_source[p] == 1) {
    // A keyboard player can only hold mode 2, so other requests are ignored, in line with
    // pad_mode_follow_up.
    if (mode == 2) m->settings.pad_mode[p] = 2;
    return;
  }
  // Out-of-range requests are pulled in rather than refused: 0 gives 1 and 7 gives 2.
  m->settings.pad_mode[p] = mode < 0 ? 1 : clamp_int(mode, 1, 2);
}

int launcher_model_cycle_player_src(LauncherModel *m, int player) {
  if (!m) return 0;
  const int p = player_index(player);
  // The second modulo keeps a negative stored source in range: -5 becomes -4, then -1, then 2. A
  // stored 2 wraps to 0. The pad id, name and guid stay as they were.
  int source = ((m->settings.player_source[p] + 1) % 3 + 3) % 3;
  m->settings.player_source[p] = source;
  pad_mode_follow_up(m, p);
  return source;
}

void launcher_model_deadzone_delta(LauncherModel *m, int player, int delta) {
  if (!m) return;
  int &dz = m->settings.deadzone[player_index(player)];
  // The sum is taken in 64 bits so that a huge delta cannot overflow before the clamp.
  const int64_t v = int64_t(dz) + delta;
  dz = v < 0 ? 0 : v > 100 ? 100 : int(v);
}

void launcher_model_set_deadzone(LauncherModel *m, int player, int value) {
  if (m) m->settings.deadzone[player_index(player)] = clamp_int(value, 0, 100);
}

void launcher_model_set_source(LauncherModel *m, int player, int source, int pad_id, const char *pad_name,
                               const char *pad_guid) {
  if (!m) return;
  const int p = player_index(player);
  if (source < 0) source = 0;
  if (source == 0 || source == 1) {
    m->settings.player_source[p] = source;
    clear_pad_fields(m, p);
  } else if (source == 2) {
    m->settings.player_source[p] = 2;
    m->pad_instance_id[p] = pad_id;
    // Pad id 0 is stored as 1, keeping it apart from the cleared value.
    m->settings.pad_id_plus_one[p] = pad_id + 1;
    launcher_copy_text(m->pad_names[p], sizeof m->pad_names[p], pad_name ? pad_name : "Gamepad");
    launcher_copy_text(m->settings.pad_guid[p], sizeof m->settings.pad_guid[p], pad_guid ? pad_guid : "");
  } else {
    return;  // no such source
  }
  pad_mode_follow_up(m, p);
}

void launcher_model_set_mouse_source(LauncherModel *m, int on) {
  if (!m || !m->offers.mouse_source) return;
  // Player 0 moves to source 1 and loses its pad whether the mouse is switched on or off.
  m->settings.player_source[0] = 1;
  clear_pad_fields(m, 0);
  pad_mode_follow_up(m, 0);
  m->settings.mouse_source = on ? 1 : 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel *m, float value) {
  if (m) m->settings.mouse_sensitivity = clamp_float(value, 0.01f, 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel *m) {
  if (m) m->settings.mouse_invert_x = m->settings.mouse_invert_x ? 0 : 1;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel *m) {
  if (m) m->settings.mouse_invert_y = m->settings.mouse_invert_y ? 0 : 1;
}

void launcher_model_set_mouse_bind(LauncherModel *m, int mouse_button, int button) {
  if (!m || mouse_button < 0 || mouse_button > 2) return;
  // Negative buttons all collapse to -1, so one value stands for them.
  m->settings.mouse_bind[mouse_button] = button < 0 ? -1 : button;
}

void launcher_model_set_gyro_sensitivity(LauncherModel *m, float value) {
  if (m && m->offers.gyro) m->settings.gyro_sensitivity = clamp_float(value, 0.25f, 4.0f);
}

void launcher_model_request_skip_toggle(LauncherModel *m) {
  if (!m) return;
  // Switching off takes effect at once; switching on only raises the prompt, and
  // launcher_model_skip_confirm sets the option.
  if (m->settings.skip_launcher) m->settings.skip_launcher = 0;
  else m->confirm_skip_launcher = 1;
}

void launcher_model_skip_confirm(LauncherModel *m) {
  if (!m) return;
  m->settings.skip_launcher = 1;
  m->confirm_skip_launcher = 0;
}

void launcher_model_skip_cancel(LauncherModel *m) {
  if (m) m->confirm_skip_launcher = 0;
}

// ---- Captures

int launcher_model_begin_capture(LauncherModel *m, int button) { return launcher_model_begin_capture_slot(m, button, 0); }

int launcher_model_begin_capture_slot(LauncherModel *m, int button, int slot) {
  if (!m) return 0;
  const int bound = capture_bound(m);
  // A refused button returns the bound and a started capture returns 1, so a nonzero result alone
  // does not prove a start. With 12 buttons, button 12 returns 12.
  if (button < 0 || button >= bound) return bound;
  start_capture(m, button, slot == 1 ? 1 : 0, 0);
  return 1;
}

int launcher_model_begin_pad_capture(LauncherModel *m, int button) {
  if (!m) return 0;
  const int bound = capture_bound(m);
  if (button < 0 || button >= bound) {
    // A refused button still turns a running capture into a pad capture, keeping its old target.
    if (m->capture_active) m->capture_pad = 1;
    return bound;
  }
  start_capture(m, button, 0, 1);
  return 1;
}

void launcher_model_begin_map_all(LauncherModel *m) {
  if (!m || !is_psx(m)) return;
  m->map_all_active = 1;
  m->map_all_pad_wait = 0;
  m->map_all_step = 0;
  const bool buttons = capture_bound(m) > 0;
  // Step 0 asks for button 0, the table's first entry, from the pad or the keyboard.
  if (pad_player_with_guid(m)) {
    if (buttons) launcher_model_begin_pad_capture(m, 0);
    else if (m->capture_active) m->capture_pad = 1;
  } else if (buttons) {
    launcher_model_begin_capture(m, 0);
  }
}

void launcher_model_map_all_advance(LauncherModel *m) {
  if (!m || !m->map_all_active) return;
  m->map_all_step++;
  // Steps run from 0 to 23, so the advance after the last one reaches 24 and ends both the
  // sequence and its capture.
  if (m->map_all_step > 23) {
    m->map_all_pad_wait = 0;
    m->map_all_step = 0;
    m->capture_active = m->capture_pad = m->map_all_active = 0;
    return;
  }
  // The step is a position, not a button: step 4 asks for button 16.
  const int next = kPsxGamepadBindOrder[m->map_all_step];
  if (pad_player_with_guid(m)) {
    m->map_all_pad_wait = 1;
    launcher_model_begin_pad_capture(m, next);  // out of range: only the pad flag
  } else {
    m->map_all_pad_wait = 0;
    if (next < capture_bound(m)) launcher_model_begin_capture(m, next);
  }
}

void launcher_model_begin_assist_capture(LauncherModel *m, int shortcut, int pad) {
  if (!m || shortcut < 0 || shortcut >= m->hotkey_count) return;
  m->capture_active = 1;
  m->capture_assist = 1;
  m->hotkey_capture_active = 0;
  m->capture_pad = pad ? 1 : 0;
  // For an assist capture this field holds a shortcut index, and capture_assist tells
  // store_captured to read it that way.
  m->capture_button = shortcut;
  m->capture_slot = 0;
}

// The device must match the capture, so a key arriving during a pad capture is dropped. Both
// callers check for null first.
static void store_captured(LauncherModel *m, int value, bool pad) {
  if (!m->capture_active || (m->capture_pad != 0) != pad) return;
  const int b = m->capture_button;
  if (m->capture_assist) {
    // The index is checked against the live count and the array size, since either may be the
    // smaller.
    if (b >= 0 && b < m->hotkey_count && b < kLauncherHotkeys)
      (pad ? m->settings.hotkey_pads : m->settings.hotkey_keys)[b] = value;
    return;
  }
  const int p = player_index(m->config_player);
  // The count is looked up at store time, so a mode change during the capture is respected.
  if (b >= 0 && b < launcher_model_active_button_count(m, p)) (pad ? m->settings.pads : m->settings.keys)[p][b] = value;
}

LauncherModel *launcher_model_set_captured_key(LauncherModel *m, int scancode) {
  if (m) store_captured(m, scancode, false);
  return m;
}

LauncherModel *launcher_model_set_captured_pad(LauncherModel *m, int code) {
  if (m) store_captured(m, code, true);
  return m;
}

int launcher_model_assist_pad_button_capture_binding(const LauncherModel *m, int shortcut, int button) {
  // The range keeps the shift below defined; 0 means no binding.
  if (button < 0 || button >= 32) return 0;
  // The selected shortcut gets a bit mask above 1000, others the plain button plus one: button 3
  // gives 1008 or 4.
  if (m && shortcut == m->hotkey_selected) return 1000 + int(1u << button);
  return button + 1;
}

void launcher_model_reset_player_bindings(LauncherModel *m, int player) {
  // Without loaded defaults the current bindings stay, rather than being overwritten from an
  // unfilled copy.
  if (!m || !m->offers.host_manages_input || !m->has_defaults) return;
  const int p = player_index(player);
  std::memcpy(m->settings.keys[p], m->defaults.keys[p], sizeof m->settings.keys[p]);
  std::memcpy(m->settings.pads[p], m->defaults.pads[p], sizeof m->settings.pads[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel *m) {
  if (!m) return;
  std::memcpy(m->settings.hotkey_keys, m->hotkey_default_keys, sizeof m->settings.hotkey_keys);
  std::memcpy(m->settings.hotkey_pads, m->hotkey_default_pads, sizeof m->settings.hotkey_pads);
}

void launcher_model_cancel_capture(LauncherModel *m) {
  if (!m) return;
  // This ends button and assist captures along with map-all; hotkey and camera captures have their
  // own cancel calls.
  m->capture_active = m->capture_assist = m->capture_pad = 0;
  m->map_all_active = m->map_all_pad_wait = 0;
  m->map_all_step = 0;
}

void launcher_model_begin_hk_capture(LauncherModel *m, int index) {
  // An index outside 0 to 17 returns before any flag changes, so a running capture carries on.
  if (!m || index < 0 || index > 17) return;
  m->capture_active = 0;
  m->camera_capture_active = 0;
  m->hotkey_capture_active = 1;
  m->hotkey_capture_index = index;
}

void launcher_model_cancel_hk_capture(LauncherModel *m) {
  if (m) m->hotkey_capture_active = 0;
}

void launcher_model_begin_camera_capture(LauncherModel *m, int index) {
  if (!m || index < 0 || index > 11) return;
  m->capture_active = 0;
  // The pad flag is dropped too, so it does not outlast the button capture it belonged to.
  m->capture_pad = 0;
  m->hotkey_capture_active = 0;
  m->camera_capture_active = 1;
  m->camera_capture_index = index;
}

void launcher_model_cancel_camera_capture(LauncherModel *m) {
  if (m) m->camera_capture_active = 0;
}
