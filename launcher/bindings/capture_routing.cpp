// Capture routing: what one input event does while a binding capture runs. Escape cancels every
// kind; Backspace unbinds; a key, mouse button, pad button, chord or axis (20000 or more from
// centre) binds. Host shortcut slots, and player cells of a host that manages input (except the
// PlayStation's, whose view shows its own stores), are stored in the settings record through the
// model; everything else goes to the console's store through the glue.
#include <cstring>

#include "launcher/bindings/binds.h"
#include "launcher/model/model_input.h"
#include "launcher/screens/screens.h"

namespace {

constexpr int kAxisThreshold = 20000;

// Buttons seen held during the running capture, per controller (a chord starts with a press the
// capture does not take, such as Back for a host shortcut).
struct Held {
  int32_t id;
  uint32_t mask;
};
Held s_held[8];

uint32_t &held_of(int32_t id) {
  for (Held &h : s_held)
    if (h.mask && h.id == id) return h.mask;
  for (Held &h : s_held)
    if (!h.mask) {
      h.id = id;
      return h.mask;
    }
  return s_held[0].mask;
}

void forget_held() { std::memset(s_held, 0, sizeof s_held); }

bool is_psx(const LauncherModel *m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

bool to_model(const LauncherModel *m) { return m->capture_assist || (m->offers.host_manages_input && !is_psx(m)); }

int player_of(const LauncherModel *m) {
  const int p = m->config_player < 0 ? 0 : m->config_player > 7 ? 7 : m->config_player;
  return p + 1;
}

int key_slots(const LauncherModel *m) { return m->profile ? m->profile->key_slots : 0; }

// After a stored result: the next map-all step, or the end of the capture.
void finish(LauncherModel *m) {
  forget_held();
  if (m->map_all_active) launcher_model_map_all_advance(m);
  else launcher_model_cancel_capture(m);
}

void cancel_all(LauncherModel *m) {
  forget_held();
  launcher_model_cancel_capture(m);
  launcher_model_cancel_hk_capture(m);
  launcher_model_cancel_camera_capture(m);
}

void camera_key(LauncherModel *m, const SDL_KeyboardEvent &k) {
  const int code = k.keysym.scancode;
  if (code == SDL_SCANCODE_BACKSPACE && k.repeat) return;
  launcher_binds_set_camera(m, m->camera_capture_index, code == SDL_SCANCODE_BACKSPACE ? 0 : code);
  launcher_model_cancel_camera_capture(m);
}

void hotkey_key(LauncherModel *m, const SDL_KeyboardEvent &k) {
  const int code = k.keysym.scancode;
  if (code == SDL_SCANCODE_BACKSPACE) {
    launcher_binds_set_hotkey(m, m->hotkey_capture_index, 0, 0);
  } else if (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) {
    return;  // a modifier alone: keep listening for the key it goes with
  } else {
    launcher_binds_set_hotkey(m, m->hotkey_capture_index, k.keysym.sym, k.keysym.mod);
  }
  launcher_model_cancel_hk_capture(m);
}

void capture_key(LauncherModel *m, const SDL_KeyboardEvent &k) {
  if (m->map_all_active && k.repeat) return;
  const int code = k.keysym.scancode;
  const bool backspace = code == SDL_SCANCODE_BACKSPACE;
  const int player = player_of(m), button = m->capture_button, slot = m->capture_slot;
  if (m->capture_pad) {
    // A pad capture takes no key; Backspace unbinds the cell.
    if (!backspace) return;
    if (to_model(m)) launcher_model_set_captured_pad(m, 0);
    else launcher_binds_set_pad_button(m, player, button, 0, 0, 0);
  } else if (to_model(m)) {
    launcher_model_set_captured_key(m, backspace ? 0 : code);
  } else if (key_slots(m) >= 2) {
    if (!backspace) launcher_binds_set_button_slot(m, player, button, slot, code);
    else if (is_psx(m)) launcher_binds_set_button_slot(m, player, button, slot, 0);
    else launcher_binds_set_field(m, player, button, slot, 0, -1);
  } else {
    launcher_binds_set_button(m, player, button, backspace ? 0 : code);
  }
  finish(m);
}

void capture_mouse(LauncherModel *m, const SDL_MouseButtonEvent &b) {
  // Only a key cell of a store with two key slots takes a mouse button; a host shortcut never does.
  if (m->capture_pad || m->capture_assist || !m->capture_mouse_ok || key_slots(m) < 2) return;
  if (b.button < 1 || b.button > 5) return;
  launcher_binds_set_button_slot(m, player_of(m), m->capture_button, m->capture_slot, 512 + b.button);
  finish(m);
}

// A pad input stored through the model: one button, a chord of the buttons held, or an axis.
void model_pad(LauncherModel *m, const SDL_Event &e) {
  if (e.type == SDL_CONTROLLERBUTTONUP) {
    if (e.cbutton.button < 32) held_of(e.cbutton.which) &= ~(1u << e.cbutton.button);
    return;
  }
  int code = 0;
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    const int button = e.cbutton.button;
    if (button < 0 || button >= 32) return;
    uint32_t &held = held_of(e.cbutton.which);
    const uint32_t others = (held | launcher_input_gamepad_button_mask(e.cbutton.which)) & ~(1u << button);
    held |= 1u << button;
    if (others) {
      code = 1000 + int(others | 1u << button);
    } else {
      // A lone Back for a host shortcut may begin a chord.
      if (m->capture_assist && button == SDL_CONTROLLER_BUTTON_BACK) return;
      code = launcher_model_assist_pad_button_capture_binding(m, m->capture_button, button);
    }
  } else {
    const int v = e.caxis.value;
    if (v < kAxisThreshold && v > -kAxisThreshold) return;
    code = 100 + 2 * e.caxis.axis + (v > 0 ? 1 : 0);
  }
  if (!code) return;
  launcher_model_set_captured_pad(m, code);
  finish(m);
}

// A pad input for the console's store, from the controller the frame loop's filter counts.
void glue_pad(LauncherModel *m, const SDL_Event &e, const LauncherGamepad *pads, int pad_count) {
  if (!kui::capture_pad_event_counts(m, e, pads, pad_count)) return;
  if (e.type == SDL_CONTROLLERBUTTONDOWN)
    launcher_binds_set_pad_button(m, player_of(m), m->capture_button, 1, e.cbutton.button, 0);
  else
    launcher_binds_set_pad_button(m, player_of(m), m->capture_button, 2, e.caxis.axis, e.caxis.value < 0 ? -1 : 1);
  finish(m);
}

}  // namespace

void kui_binds_route_capture(LauncherModel *m, const SDL_Event *event, const LauncherGamepad *pads,
                             int pad_count) {
  if (!m || !event) return;
  const SDL_Event &e = *event;
  if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
    if (m->capture_active || m->hotkey_capture_active || m->camera_capture_active) cancel_all(m);
    return;
  }
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
    forget_held();  // releases may never arrive while the window is away
    return;
  }
  if (m->camera_capture_active) {
    if (e.type == SDL_KEYDOWN) camera_key(m, e.key);
    return;
  }
  if (m->hotkey_capture_active) {
    if (e.type == SDL_KEYDOWN) hotkey_key(m, e.key);
    return;
  }
  if (!m->capture_active) return;
  switch (e.type) {
    case SDL_KEYDOWN:
      capture_key(m, e.key);
      break;
    case SDL_MOUSEBUTTONDOWN:
      capture_mouse(m, e.button);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      if (!m->capture_pad) break;
      if (to_model(m)) model_pad(m, e);
      else glue_pad(m, e, pads, pad_count);
      break;
    default:
      break;  // releases, motion, text, hats (the controller's d-pad buttons follow) and the rest
  }
}
