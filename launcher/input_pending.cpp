// Stand-ins for input_pending.h. The skip prompt works as it will; captures start and end by
// their field changes alone (no binding is ever stored); routing and pad upkeep do nothing.
#include "launcher/input_pending.h"

// Edits launcher model fields for two small dialogues: skipping the launcher, and choosing which
// control waits for new input. Turning the skip on takes a request that raises the prompt and then
// a confirm that sets the setting; turning it off takes the request alone. Button and hotkey
// captures share the model, so starting one clears the other's active flag.
void launcher_model_request_skip_toggle(LauncherModel *m) {
  if (!m) return;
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

int launcher_model_begin_capture(LauncherModel *m, int button) {
  if (!m) return 0;
  // Without a profile the range is 12 buttons. A larger profile is cut to kLauncherButtons.
  int bound = m->profile ? m->profile->button_count : 12;
  if (bound > kLauncherButtons) bound = kLauncherButtons;
  if (button < 0 || button >= bound) return bound;
  m->capture_active = 1;
  m->capture_button = button;
  m->capture_slot = 0;
  m->capture_pad = 0;
  m->capture_mouse_ok = 1;
  m->camera_capture_active = 0;
  m->capture_assist = 0;
  m->hotkey_capture_active = 0;
  return 1;
}

void launcher_model_begin_hk_capture(LauncherModel *m, int index) {
  // Indexes 0 to 17 are accepted; for others the model, including a running capture, stays as it
  // was.
  if (!m || index < 0 || index > 17) return;
  m->capture_active = 0;
  m->camera_capture_active = 0;
  m->hotkey_capture_active = 1;
  m->hotkey_capture_index = index;
}

void launcher_model_cancel_capture(LauncherModel *m) {
  if (!m) return;
  m->capture_active = m->capture_assist = m->capture_pad = 0;
  m->map_all_active = m->map_all_pad_wait = 0;
  m->map_all_step = 0;
}

void launcher_model_map_all_advance(LauncherModel *m) { launcher_model_cancel_capture(m); }

void launcher_binds_route_capture(LauncherModel *, const SDL_Event *, const LauncherGamepad *, int) {}
void launcher_binds_set_pad_button(LauncherModel *, int, int, int, int, int) {}
void launcher_binds_sync_psx_pad_sources(LauncherModel *, const LauncherGamepad *, int) {}
void launcher_binds_hydrate_snes_pad_names(LauncherModel *, const LauncherGamepad *, int) {}
void launcher_binds_prepare_psx_launch(LauncherModel *, const LauncherGamepad *, int) {}
