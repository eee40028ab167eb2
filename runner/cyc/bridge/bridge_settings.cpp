// The two settings conversions of the NES bridge: the host's CycSettings into the launcher's
// LauncherSettings and back, with the button order mapping and the host-side clamps. Touches only
// the fields the two records share; everything else in either record is left as it is.
#include "bridge/bridge_nes.h"
#include "launcher/model/model.h"

// Host order a, b, select, start, up, down, left, right.
const int kCycButtonOfLauncher[8] = {4, 5, 6, 7, 0, 1, 3, 2};

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void to_launcher(const CycSettings *c, LauncherSettings *l, const int *ids, int count) {
  if (!c || !l) return;
  l->window_scale = c->window_scale;
  l->fullscreen = c->fullscreen;
  l->integer_scale = c->integer_scale;
  l->linear_filtering = c->linear_filter;
  l->enable_audio = c->audio_enabled;
  l->volume = c->volume;
  l->skip_launcher = c->skip_launcher;
  launcher_copy_text(l->player_name, sizeof l->player_name, c->player_name);
  launcher_copy_text(l->hdpack_dir, sizeof l->hdpack_dir, c->hd_pack_dir);
  launcher_copy_text(l->bios_path, sizeof l->bios_path, c->bios);
  l->hdpack_enabled = c->hd_pack_enabled;
  l->zapper_mouse = c->zapper_mouse ? 1 : -1;
  l->zapper_crosshair = c->zapper_crosshair ? 1 : -1;
  const CycBindings &b = c->bindings;
  for (int p = 0; p < CYC_PLAYERS; p++) {
    l->player_source[p] = b.source[p];
    l->deadzone[p] = b.deadzone[p];
    char device[40];
    launcher_copy_text(device, sizeof device, b.device[p]);  // the host's text may fill all 40 bytes
    launcher_copy_text(l->pad_guid[p], sizeof l->pad_guid[p], device);
    for (int i = 0; i < 8; i++) {
      l->keys[p][i] = b.buttons[p][kCycButtonOfLauncher[i]].key;
      l->pads[p][i] = b.buttons[p][kCycButtonOfLauncher[i]].pad;
    }
  }
  for (int i = 0; ids && i < count && i < kLauncherHotkeys; i++) {
    if (ids[i] < 0 || ids[i] >= CYC_SHORTCUTS) continue;
    l->hotkey_keys[i] = b.shortcuts[ids[i]].key;
    l->hotkey_pads[i] = b.shortcuts[ids[i]].pad;
  }
}

void from_launcher(const LauncherSettings *l, CycSettings *c, const int *ids, int count) {
  if (!l || !c) return;
  c->window_scale = clamp_int(l->window_scale, 1, 8);
  c->fullscreen = clamp_int(l->fullscreen, 0, 2);
  c->integer_scale = l->integer_scale != 0;
  c->linear_filter = l->linear_filtering != 0;
  c->audio_enabled = l->enable_audio != 0;
  c->volume = clamp_int(l->volume, 0, 100);
  c->skip_launcher = l->skip_launcher != 0;
  launcher_copy_text(c->player_name, sizeof c->player_name, l->player_name);
  c->hd_pack_enabled = l->hdpack_enabled != 0;
  launcher_copy_text(c->hd_pack_dir, sizeof c->hd_pack_dir, l->hdpack_dir);
  // A switch the launcher never set (0) stays on, as the host's default has it.
  c->zapper_mouse = l->zapper_mouse >= 0;
  c->zapper_crosshair = l->zapper_crosshair >= 0;
  launcher_copy_text(c->bios, sizeof c->bios, l->bios_path);
  CycBindings &b = c->bindings;
  for (int p = 0; p < CYC_PLAYERS; p++) {
    b.source[p] = clamp_int(l->player_source[p], 0, 2);
    b.deadzone[p] = clamp_int(l->deadzone[p], 0, 100);
    launcher_copy_text(b.device[p], sizeof b.device[p], l->pad_guid[p]);
    for (int i = 0; i < 8; i++) {
      b.buttons[p][kCycButtonOfLauncher[i]].key = l->keys[p][i];
      b.buttons[p][kCycButtonOfLauncher[i]].pad = l->pads[p][i];
    }
  }
  for (int i = 0; ids && i < count && i < kLauncherHotkeys; i++) {
    if (ids[i] < 0 || ids[i] >= CYC_SHORTCUTS) continue;
    b.shortcuts[ids[i]].key = l->hotkey_keys[i];
    b.shortcuts[ids[i]].pad = l->hotkey_pads[i];
  }
}
