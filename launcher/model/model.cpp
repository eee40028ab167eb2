// The launcher model's lifecycle: initialisation from the descriptor and the host's settings, the
// commit that copies the settings back, views, Reset to Defaults, disc accessors and the labels the
// screens share. Init never fails: every bad value is replaced, never rejected.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/model/model.h"
#include "launcher/model/model_files.h"

namespace {

// Turns the host's descriptor and saved settings into one consistent launcher model, then answers
// the screens' questions from it. Start-up runs as a fixed chain of helpers over the same zeroed
// record: descriptor, settings, profile, players, display values, image, BIOS state, netplay and
// jobs. Later helpers read what earlier ones stored, so their order is part of the logic.
// Afterwards the view and restore operations change the record, the accessors read it with bounds
// checks, and the commit hands the settings back to the host.
template <typename T>
T clamp_to(T v, T lo, T hi) {
  // The low bound is tested first, so lo must not exceed hi. Callers that pass a count minus one
  // as hi check first that the count is above zero.
  return v < lo ? lo : v > hi ? hi : v;
}

bool one_of(int v, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (v == a) return true;
  return false;
}

// A list is taken only with a pointer and at least one entry.
template <typename P, typename C>
void take_list(P &list, C &count) {
  // Pointer and count are cleared together, so later code can test the count alone before it
  // indexes the list.
  if (!list || count < 1) {
    list = nullptr;
    count = 0;
  }
}

// Entry b is the label of button b for player 1. The 12 entries match the b < 12 test in
// binding_labels, and the two must change together.
const char *const kP1Defaults[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                     "S",  "A",    "D",    "C",     "Enter", "RShift"};

void copy_offers(LauncherOffers &o, const LauncherGameInfo &i) {
  // Compares with zero instead of casting, because a plain cast to one byte keeps only the low 8
  // bits: an offer value of 256 would become 0.
  auto b = [](int32_t v) { return uint8_t(v != 0); };
  o.widescreen = b(i.offer_widescreen);
  o.msu1 = b(i.offer_msu1);
  o.pad_mode = b(i.offer_pad_mode);
  o.multitap_analog = b(i.offer_multitap_analog);
  o.tpak = b(i.offer_tpak);
  o.window_size = b(i.offer_window_size);
  o.renderer = b(i.offer_renderer);
  o.internal_resolution = b(i.offer_internal_resolution);
  o.antialiasing = b(i.offer_antialiasing);
  o.texture_filter = b(i.offer_texture_filter);
  o.screen_kind = b(i.offer_screen_kind);
  o.frame_interp = b(i.offer_frame_interp);
  o.spu_hq = b(i.offer_spu_hq);
  o.skip_fmv = b(i.offer_skip_fmv);
  o.bios_required = b(i.bios_required);
  o.shared_deadzone = b(i.shared_deadzone);
  o.aspect_experimental = b(i.aspect_experimental);
  o.hide_bindings = b(i.hide_bindings);
  o.mouse_source = b(i.offer_mouse_source);
  o.integer_scale = b(i.offer_integer_scale);
  o.hdpack = b(i.offer_hdpack);
  o.zapper = b(i.offer_zapper);
  o.solar = b(i.offer_solar);
  o.adaptive_view = b(i.offer_adaptive_view);
  o.netplay = b(i.offer_netplay);
  o.netplay_autojoin = b(i.netplay_autojoin);
  o.setup_wizard_at_start = b(i.setup_wizard_at_start);
  o.gyro = b(i.offer_gyro);
  o.scaling_filter = b(i.offer_scaling_filter);
  o.affine_filter = b(i.offer_affine_filter);
  o.prepare_uses_media = b(i.prepare_uses_media);
  o.build_after_prepare = b(i.build_after_prepare);
  o.restart_after_build = b(i.restart_after_build);
  o.setup_requires_prepare = b(i.setup_requires_prepare);
  o.needs_toolchain = b(i.needs_toolchain);
  o.perspective_textures = b(i.offer_perspective_textures);
  o.rewind = b(i.offer_rewind);
  o.vsync = b(i.offer_vsync);
  o.setup_wizard = b(i.offer_setup_wizard);
  o.assist_tools = b(i.offer_assist_tools);
  o.host_manages_input = b(i.host_manages_input);
  o.identity = b(i.offer_identity);
  o.shader = b(i.offer_shader);
  o.fmv_filter = b(i.offer_fmv_filter);
  o.rom_patch = b(i.offer_rom_patch);
  o.virtual_stylus = b(i.offer_virtual_stylus);
  o.frame_blend = b(i.offer_frame_blend);
  o.run_ahead = b(i.offer_run_ahead);
  o.display_aspect = b(i.offer_display_aspect);
  o.skip_settings_load = b(i.skip_settings_load);
  o.open_launcher_hotkey = b(i.offer_open_launcher_hotkey);
  o.scanlines = b(i.offer_scanlines);
  o.host_keeps_sidecars = b(i.host_keeps_sidecars);
  o.dynamic_resolution = b(i.offer_dynamic_resolution);
  o.render_pipeline = b(i.offer_render_pipeline);
}

void copy_descriptor(LauncherModel *m, const LauncherGameInfo *src) {
  LauncherGameInfo &i = m->info;
  // The struct is copied but the texts, lists and callbacks it points to are not, so the host must
  // keep them alive as long as the model. The edits below touch only this copy, never the host's
  // descriptor.
  i = *src;
  m->has_info = 1;
  copy_offers(m->offers, i);
  m->title = i.title ? i.title : "Unknown Game";
  m->subtitle = i.subtitle ? i.subtitle : "";
  m->media_noun = i.media_noun ? i.media_noun : "ROM";
  m->mods = i.mods;
  // Zero means the host gave no count and becomes 2; other values are held to 1..8, so 12 becomes
  // 8 and -3 becomes 1.
  m->host_max_players = i.max_players == 0 ? 2 : clamp_to(i.max_players, 1, 8);
  m->multitap_analog_mode = clamp_to(i.multitap_analog_mode, 0, 2);
  m->game_running = m->offers.skip_settings_load;  // opened over a game that already runs
  m->hotkey_count = clamp_to(i.hotkey_count, 0, 8);
  // The host counts from 1 and the model from 0: with 5 hotkeys, an initial value of 3 selects
  // index 2, while 0 or 6 selects none, stored as -1. This needs the clamped hotkey_count from the
  // line above.
  m->hotkey_selected =
      i.hotkey_initial >= 1 && i.hotkey_initial <= m->hotkey_count ? i.hotkey_initial - 1 : -1;
  m->tpak_port_count = clamp_to(i.tpak_port_count, 0, 4);
  // A missing minimum becomes 2, and a maximum below the minimum is raised to it. That keeps the
  // range valid for the clamp in sanitise_settings.
  m->fast_forward_min = i.fast_forward_min < 1 ? 2 : i.fast_forward_min;
  m->fast_forward_max = i.fast_forward_max < m->fast_forward_min ? m->fast_forward_min
                                                                 : i.fast_forward_max;
  take_list(i.rom_patterns, i.rom_pattern_count);
  take_list(i.bios_patterns, i.bios_pattern_count);
  take_list(i.languages, i.language_count);
  take_list(i.view_modes, i.view_mode_count);
  take_list(i.audio_devices, i.audio_device_count);
  // One count serves both renderer lists, and the ids may come without labels.
  if (i.renderer_count < 1) {
    i.renderer_labels = nullptr;
    i.renderer_count = 0;
  }
  take_list(i.display_layouts, i.display_layout_count);
  take_list(i.internal_resolution_values, i.internal_resolution_count);
  take_list(i.expected_sha256, i.expected_sha256_count);
  take_list(i.expected_sha1, i.expected_sha1_count);
  // Discs: counted from the first while each has a suggested path.
  if (i.discs && i.disc_count >= 1 && i.discs[0].path && i.discs[0].path[0]) {
    // Counting stops at the first gap. If discs 1, 2 and 4 have paths and disc 3 has none, the
    // count is 2. At most kLauncherDiscMax discs are taken, the size of the model's path and label
    // arrays.
    int n = 0;
    while (n < i.disc_count && n < kLauncherDiscMax && i.discs[n].path && i.discs[n].path[0]) n++;
    m->discs = i.discs;
    m->disc_count = n;
  }
  m->netplay = i.netplay;
  m->view_changed = i.view_changed;
  // Netplay counts as offered only with both the flag and the callback table, so code that has
  // tested netplay_offered may use the table without a null check.
  m->netplay_offered = uint8_t(i.offer_netplay && i.netplay);
  m->netplay_mode_count = m->netplay_offered && i.netplay_modes ? clamp_to(i.netplay_mode_count, 0, 16)
                                                                : 0;
  if (!i.offer_setup_wizard) {
    // The setup and job slots exist only with the wizard; PGO and FMV timing always.
    i.prepare_disc_fn = nullptr;
    // Clearing these slots lets other code test the callback pointer alone, without asking about
    // the wizard as well.
    i.prepare_disc_progress_fn = nullptr;
    i.rebuild_fn = nullptr;
    i.bios_prepare_fn = nullptr;
    i.bios_prepare_title_text = i.bios_prepare_note_text = i.bios_prepare_button_text = nullptr;
    i.bios_prepare_progress_text = i.bios_ready_text = nullptr;
    i.toolchain_check_fn = nullptr;
    i.ensure_toolchain_fn = nullptr;
    i.toolchain_version_fn = nullptr;
    // These are the model's own offer bytes, copied earlier by copy_offers, so clearing the
    // callbacks in the descriptor copy would not change them.
    m->offers.setup_wizard_at_start = m->offers.setup_requires_prepare = 0;
    m->offers.build_after_prepare = m->offers.restart_after_build = 0;
    m->offers.prepare_uses_media = m->offers.needs_toolchain = 0;
  }
}

void sanitise_settings(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  // With no netplay modes the count is 0, so any saved view falls back to 0.
  if (s.netplay_view < 0 || s.netplay_view >= m->netplay_mode_count) s.netplay_view = 0;
  // The saved disc number counts from 1. With 2 discs, number 3 gives index 1 and number 0 gives
  // index 0; without discs the selection is -1.
  m->disc_selected = m->disc_count > 0 ? clamp_to(s.disc_number - 1, 0, m->disc_count - 1) : -1;
  // Depth and interval must be one of the listed steps. Other values are not rounded to the
  // nearest step: a depth of 120 becomes 50.
  if (!one_of(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
  if (!one_of(s.rewind_interval, {1, 4, 8, 12, 15, 30})) s.rewind_interval = 15;
  if (m->offers.rom_patch)
    s.rom_patch_enabled = s.rom_patch_enabled && s.rom_patch_path[0] ? 1 : 0;
  else
    s.rom_patch_enabled = 0;
  // The source and output hashes are emptied at every start, whatever the host passed in, so none
  // from an earlier run survives.
  s.rom_patch_source[0] = 0;
  s.rom_patch_output_sha1[0] = 0;
  s.rom_patch_output_crc[0] = 0;
  // An unset speed starts at the minimum, others are held to the range. With a range of 2 to 8, a
  // saved 12 becomes 8.
  if (s.fast_forward_speed < 1)
    s.fast_forward_speed = m->fast_forward_min;
  else
    s.fast_forward_speed = clamp_to(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);
}

void hotkey_defaults(LauncherModel *m) {
  const LauncherGameInfo &i = m->info;
  LauncherSettings &s = m->settings;
  // Both arrays must be given for either to be used, and each must hold kLauncherHotkeys entries,
  // since the loop reads that many whatever hotkey_count says.
  if (m->has_info && i.hotkey_default_keys && i.hotkey_default_pads) {
    for (int k = 0; k < kLauncherHotkeys; k++) {
      m->hotkey_default_keys[k] = i.hotkey_default_keys[k];
      m->hotkey_default_pads[k] = i.hotkey_default_pads[k];
    }
    for (int k = 0; k < m->hotkey_count; k++) {
      // Zero means unbound and takes the host's default; a binding the user has already chosen
      // stays.
      if (!s.hotkey_keys[k]) s.hotkey_keys[k] = m->hotkey_default_keys[k];
      if (!s.hotkey_pads[k]) s.hotkey_pads[k] = m->hotkey_default_pads[k];
    }
  } else {
    // Without host defaults, the bindings the run starts with serve as the defaults. The sizes are
    // those of the settings arrays, so the model's arrays must be at least as large.
    std::memcpy(m->hotkey_default_keys, s.hotkey_keys, sizeof s.hotkey_keys);
    std::memcpy(m->hotkey_default_pads, s.hotkey_pads, sizeof s.hotkey_pads);
  }
}

void netplay_texts(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  std::memset(s.netplay_match, 0, sizeof s.netplay_match);
  const KelmLauncherCNetplayCallbacks *np = m->netplay;
  // The host's default name is asked for only when no name is saved.
  if (!s.player_name[0] && np && np->default_player_name)
    launcher_copy_text(s.player_name, 64, np->default_player_name(np->user));
  launcher_copy_text(m->np_name_edit, sizeof m->np_name_edit, s.player_name);
  if (np && np->get_lobby_url) launcher_copy_text(m->np_lobby_url, sizeof m->np_lobby_url, np->get_lobby_url(np->user));
  if (s.player_name[0]) {
    char name[64];
    launcher_copy_text(name, sizeof name, s.player_name);
    // A name of at most 63 characters plus the 8 of the suffix fits both this buffer and the 96
    // bytes of the model's field. Without a name the lobby name stays empty.
    char lobby[128];
    std::snprintf(lobby, sizeof lobby, "%s's Lobby", name);
    launcher_copy_text(m->np_host_lobby_name, sizeof m->np_host_lobby_name, lobby);
  }
  launcher_copy_text(m->np_port, sizeof m->np_port, "7777");
  launcher_copy_text(m->np_host_ip, sizeof m->np_host_ip, "Detecting...");
  launcher_copy_text(m->np_direct_ip, sizeof m->np_direct_ip, "127.0.0.1");
  launcher_copy_text(m->np_direct_port, sizeof m->np_direct_port, "7777");
  // These are starting values. The players step and netplay_at_start may replace the delay and the
  // rollback flag with the host's answers, so this function has to run before both.
  m->np_selected_lobby = -1;
  m->np_input_delay = 6;
  m->np_input_prediction = 10;
  m->np_rollback = 1;
}

void players(LauncherModel *m) {
  int count = m->host_max_players ? m->host_max_players : 2;
  // The profile caps the host's count: a host that allows 8 on a system with 2 players gets 2. The
  // result is at least 1.
  if (count > m->profile_max_players) count = m->profile_max_players;
  if (count < 1) count = 1;
  m->max_players = count;
  // A room is sized for at least two, so a one-player game still starts from 2 here.
  int host = clamp_to(count, 2, 8);
  const KelmLauncherCNetplayCallbacks *np = m->netplay;
  if (m->netplay_offered && np->room_max_players) {
    int answer = np->room_max_players(np->user, 0, count);
    // An answer of 0 or 1 keeps the size worked out above; one over 8 is cut to 8.
    if (answer > 1) host = answer > 8 ? 8 : answer;
  }
  m->np_host_max_players = host;
  if (np && np->set_max_players) {
    // The host is told the final room size, and its answer also carries the rollback state: zero
    // is off, positive is on, and a negative answer leaves the flag as it was.
    int answer = np->set_max_players(np->user, host);
    if (answer >= 0) m->np_rollback = uint8_t(answer != 0);
  }
}

void pad_modes(LauncherModel *m) {
  if (!m->offers.pad_mode) return;
  LauncherSettings &s = m->settings;
  for (int p = 0; p < kLauncherPlayers; p++) {
    if (!m->offers.multitap_analog) {
      // Without the per-player choice, every player gets the descriptor's mode, overwriting
      // whatever was saved.
      s.pad_mode[p] = m->multitap_analog_mode;
      continue;
    }
    const LauncherSystemProfile *pr = m->profile;
    // A profile with its own mode list decides what is valid, and a saved value not in the list
    // becomes the first entry.
    if (pr->pad_modes && pr->pad_mode_count > 0) {
      bool known = false;
      for (int k = 0; k < pr->pad_mode_count; k++) known |= pr->pad_modes[k].value == s.pad_mode[p];
      if (!known) s.pad_mode[p] = pr->pad_modes[0].value;
    } else {
      // Without a list, 0 counts as unset and becomes 1, and a player on the keyboard (source 1)
      // gets mode 2.
      if (s.pad_mode[p] == 0) s.pad_mode[p] = 1;
      if (s.player_source[p] == 1) s.pad_mode[p] = 2;
    }
  }
}

void display_values(LauncherModel *m) {
  const LauncherGameInfo &i = m->info;
  const LauncherOffers &o = m->offers;
  LauncherSettings &s = m->settings;
  // A host list of view modes takes priority, and the setting is then an index into it. Only
  // without a list is the bit mask used.
  if (i.view_mode_count > 0) {
    s.display_aspect = clamp_to(s.display_aspect, 0, i.view_mode_count - 1);
  } else if (i.aspect_modes_mask) {
    if (s.display_aspect < 1) {
      s.display_aspect = 0;
    } else {
      int v = s.display_aspect > 2 ? 2 : s.display_aspect;
      // Bit v of the mask says whether aspect v is allowed. With mask 3, a saved 2 is not allowed
      // and falls to 1; with mask 5, a saved 1 falls to 0.
      if (!(i.aspect_modes_mask >> v & 1)) v = (i.aspect_modes_mask & 2) && v != 1 ? 1 : 0;
      s.display_aspect = v;
    }
  }
  s.display_layout = i.display_layout_count > 0 ? clamp_to(s.display_layout, 0, i.display_layout_count - 1) : 0;
  if (o.window_size && !one_of(s.window_size, {960, 1280, 1600, 1920})) s.window_size = 960;
  if (o.internal_resolution) {
    s.supersampling = clamp_to(s.supersampling, 1, 4);
    if (i.internal_resolution_count > 0) {
      bool known = false;
      for (int k = 0; k < i.internal_resolution_count; k++)
        known |= i.internal_resolution_values[k] == s.internal_resolution;
      // The list need not be sorted, so an unknown value takes the first entry, not the nearest
      // one.
      if (!known) s.internal_resolution = i.internal_resolution_values[0];
    }
  }
  if (o.screen_kind) {
    // A profile that names no screen kinds is treated as having 4, which allows 0 to 3.
    int kinds = m->profile->screen_kind_count > 0 ? m->profile->screen_kind_count : 4;
    s.screen_kind = clamp_to(s.screen_kind, 0, kinds - 1);
  }
  if (o.texture_filter) s.texture_filter = s.texture_filter != 0;
  if (o.fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
  launcher_model_apply_renderer_settings(m);
  if (o.frame_interp && !one_of(s.interp_fps, {0, 90, 120, 144, 165, 240})) s.interp_fps = 0;
  if (o.vsync && (s.vsync < 1 || s.vsync > 3)) s.vsync = 1;
  if (i.language_count > 0) s.language = clamp_to(s.language, 0, i.language_count - 1);
  if (o.shared_deadzone) {
    // Integer division rounds down to a step of 5 before the clamp: 23 becomes 20, and 57 becomes
    // 55 and then 50. Both entries get the first one's value, as the zone is shared.
    int d = clamp_to(s.deadzone[0] / 5 * 5, 0, 50);
    s.deadzone[0] = s.deadzone[1] = d;
  }
}

void mouse_and_gyro(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  if (m->offers.mouse_source) {
    if (s.mouse_sensitivity <= 0.0f) {
      // Never set up: the mouse starts as player 1's aim.
      s.player_source[0] = 1;
      s.mouse_source = 1;
      s.mouse_sensitivity = 0.06f;
      s.mouse_invert_x = 0;
      s.mouse_invert_y = 1;
      s.mouse_bind[0] = 0;
      s.mouse_bind[1] = 2;
      s.mouse_bind[2] = -1;
    } else {
      // The lower limit stays above zero because zero or less is the mark for never set up. A
      // clamp down to 0 would make the next start overwrite the user's mouse choices.
      s.mouse_sensitivity = clamp_to(s.mouse_sensitivity, 0.01f, 0.5f);
    }
  }
  if (m->offers.gyro)
    s.gyro_sensitivity = s.gyro_sensitivity <= 0.0f ? 1.0f : clamp_to(s.gyro_sensitivity, 0.25f, 4.0f);
  if (m->profile->offer_ws_cells) s.ws_cells = s.ws_cells == 0 ? 8 : clamp_to(s.ws_cells, 1, 16);
}

void discover_image(LauncherModel *m, const char *rom_path) {
  // The returned path may point into this buffer, so it must not be kept after the function
  // returns.
  char found[1024];
  const char *path = launcher_startup_rom(m->has_info ? &m->info : nullptr, rom_path, found);
  launcher_model_set_rom(m, path);
  // A named file that could not be opened is said, not silently replaced by the remembered one.
  if (rom_path && rom_path[0] && path != rom_path)
    std::snprintf(m->startup_notice, sizeof m->startup_notice, "%s could not be opened; %s is chosen instead.",
                  launcher_file_name_part(rom_path), m->rom_file_name);
}

void memcards(LauncherModel *m) {
  if (!m->info.memcard_inspect) return;
  for (int slot = 0; slot < 2; slot++) {
    if (!m->settings.memcard_path[slot][0]) continue;
    LauncherMemcardInfo card = {};
    // When the host cannot read the card, the slot keeps its zeroed fields and is not marked
    // valid.
    if (!m->info.memcard_inspect(m->settings.memcard_path[slot], &card)) continue;
    m->memcard_info_valid[slot] = 1;
    m->memcard_formatted[slot] = uint8_t(card.formatted != 0);
    uint16_t mask = 0;
    // Bit b stands for block b: if blocks 0 and 3 are in use, the mask is 1 + 8 = 9.
    for (int b = 0; b < 15; b++)
      if (card.blocks[b]) mask = uint16_t(mask | 1u << b);
    m->memcard_used_mask[slot] = mask;
  }
}

void netplay_at_start(LauncherModel *m) {
  const KelmLauncherCNetplayCallbacks *np = m->netplay;
  if (m->offers.netplay_autojoin && m->netplay_offered) {
    // The host hears of the change only when the flag really flips, the same rule as in
    // launcher_model_set_view.
    if (!m->netplay_active) {
      m->netplay_active = 1;
      if (m->view_changed) m->view_changed(1);
    }
    m->view = LAUNCHER_VIEW_NETPLAY;
    m->np_list_requested = 1;
  }
  // The launcher can open while a room already exists. The room's own rollback state and delay
  // then replace the starting values.
  if (np && np->in_room && np->in_room(np->user)) {
    const char *endpoint = m->info.netplay_autojoin_endpoint;
    if (endpoint && endpoint[0]) {
      launcher_copy_text(m->np_room_endpoint, sizeof m->np_room_endpoint, endpoint);
      m->np_in_lan_room = 1;
    }
    if (np->rollback_enabled) m->np_rollback = uint8_t(np->rollback_enabled(np->user) != 0);
    if (np->input_delay) {
      int d = np->input_delay(np->user);
      // A delay below 2 is not taken as a real answer and becomes 6.
      m->np_input_delay = d < 2 ? 6 : d;
    }
  } else {
    m->np_room_endpoint[0] = 0;
    m->np_in_lan_room = 0;
  }
  if (m->offers.setup_wizard) {
    // A BIOS that only needs preparing does not count as bad here. The test relies on
    // launcher_model_refresh_bios_status having run first.
    bool bios_bad = m->offers.bios_required && !m->bios_ready && !m->bios_needs_prepare;
    if (!m->rom_present || std::strcmp(m->rom_size_text, "--") == 0 || bios_bad ||
        m->offers.setup_wizard_at_start)
      m->setup_wizard_open = 1;
  }
}

void binding_labels(LauncherModel *m) {
  int buttons = m->profile ? m->profile->button_count : 12;
  if (buttons > kLauncherButtons) buttons = kLauncherButtons;
  for (int b = 0; b < buttons; b++) {
    // Buttons past the twelfth have no default name and show as unbound. Only the first two
    // players get texts here; the labels of the others stay empty from the zero fill.
    launcher_copy_text(m->key_labels[0][b], kLauncherLabelMax, b < 12 ? kP1Defaults[b] : "(unbound)");
    launcher_copy_text(m->key_labels[1][b], kLauncherLabelMax, "(unbound)");
    launcher_copy_text(m->pad_labels[0][b], kLauncherLabelMax, "(unbound)");
    launcher_copy_text(m->pad_labels[1][b], kLauncherLabelMax, "(unbound)");
  }
}

// The three rules that hold for any settings the model takes in whole.
void reapply_restore_rules(LauncherSettings &s) {
  // Restored defaults come straight from the host and have not been through the start-up checks. A
  // depth of 120 becomes 50, and a run-ahead of 9 becomes 4.
  if (!one_of(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
  if (!one_of(s.rewind_interval, {1, 4, 8, 12, 15, 30})) s.rewind_interval = 15;
  s.run_ahead = clamp_to(s.run_ahead, 0, 4);
}

}  // namespace

// ---- Lifecycle

void launcher_model_init(LauncherModel *m, const LauncherSettings *settings, const LauncherGameInfo *info,
                         const char *rom_path) {
  if (!m) return;
  // Every field not set below relies on this zero fill: counts are 0, texts empty and pointers
  // null. It also means the record must stay plain data, without members that have constructors.
  std::memset(m, 0, sizeof *m);
  if (info) {
    copy_descriptor(m, info);
  } else {
    m->title = "Unknown Game";
    m->subtitle = "";
    m->media_noun = "ROM";
    m->host_max_players = 2;
    m->hotkey_selected = -1;
    m->fast_forward_min = m->fast_forward_max = 2;
  }
  // Null settings are allowed: the zeroed record then goes through the same checks and picks up
  // the fallback values.
  if (settings) m->settings = *settings;
  sanitise_settings(m);
  hotkey_defaults(m);
  LauncherSettings &s = m->settings;
  if (m->offers.scaling_filter) {
    // Linear filtering wins over the scaling filter, so the two are never both on after this step.
    s.linear_filtering = s.linear_filtering != 0;
    s.scaling_filter = s.linear_filtering ? 0 : s.scaling_filter != 0;
  }
  if (m->offers.frame_blend) s.frame_blend = s.frame_blend != 0;
  if (m->offers.run_ahead) s.run_ahead = clamp_to(s.run_ahead, 0, 4);
  netplay_texts(m);
  if (info && info->defaults) {
    // The defaults are stored as the host gave them; launcher_model_restore_defaults checks them
    // when they are used.
    m->defaults = *info->defaults;
    m->has_defaults = 1;
  }
  s.adaptive_view = m->offers.adaptive_view ? s.adaptive_view != 0 : 0;
  // Only a negative value turns a card off. Zero becomes 1, so a card that was never configured
  // starts enabled.
  for (int slot = 0; slot < 2; slot++) s.memcard_enabled[slot] = s.memcard_enabled[slot] >= 0 ? 1 : 0;
  // The profile is needed from here on: the player count, pad modes, screen kinds and button
  // labels all read it. The next line uses it unchecked, so the selection must return a profile
  // even for null info.
  m->profile = launcher_profile_select(info);
  m->profile_max_players = m->profile->max_players;
  players(m);
  pad_modes(m);
  // The port count depends on the player count and the profile, so this loop cannot move above
  // them.
  for (int port = 0; port < launcher_model_pak_ports(m); port++) lm_inspect_tpak(m, port);
  display_values(m);
  mouse_and_gyro(m);
  discover_image(m, rom_path);
  launcher_model_password_reload(m);
  memcards(m);
  // The navigation and prompt fields are reset before netplay_at_start, which may switch the view
  // or open the wizard. Resetting them later would undo that.
  m->view = LAUNCHER_VIEW_DASHBOARD;
  m->exit_request = LAUNCHER_EXIT_NONE;
  m->config_player = 0;
  m->confirm_skip_launcher = m->confirm_pgo = m->confirm_fmv_timing = m->confirm_toolchain = 0;
  m->setup_wizard_open = 0;
  m->confirm_restore_defaults = 0;
  // A negative value keeps "no progress yet" distinct from a real 0.
  m->prep_progress = -1.0f;
  if (!m->offers.needs_toolchain) {
    m->info.toolchain_check_fn = nullptr;
    m->info.ensure_toolchain_fn = nullptr;
    m->info.toolchain_version_fn = nullptr;
    m->info.toolchain_status_fn = nullptr;
  }
  // The order of these calls matters: netplay_at_start reads the BIOS state to decide on the
  // wizard, and launcher_jobs_init reads whether the wizard is open to choose its first step.
  launcher_model_refresh_bios_status(m);
  netplay_at_start(m);
  launcher_jobs_init(m);
  binding_labels(m);
}

void launcher_model_track_settings_change(LauncherModel *m) {
  // Once set, the note stays set, even if the user changes the value back, and the comparison is
  // skipped from then on.
  if (!m || m->settings_changed_note) return;
  // The first call only takes a snapshot, so changes made during start-up do not count as the
  // user's.
  if (!m->settings_first_frame_taken) {
    std::memcpy(&m->settings_first_frame, &m->settings, sizeof m->settings);
    m->settings_first_frame_taken = 1;
    return;
  }
  if (std::memcmp(&m->settings_first_frame, &m->settings, sizeof m->settings) != 0) m->settings_changed_note = 1;
}

void launcher_model_commit(LauncherModel *m, LauncherSettings *settings_out) {
  if (!m) return;
  // The output may be null; the image choice is still persisted below.
  if (settings_out) *settings_out = m->settings;
  lm_persist_cart_rom(m);
}

// ---- Views

void launcher_model_set_view(LauncherModel *m, int view) {
  // Codes outside the enum are ignored. A view added after LAUNCHER_VIEW_ABOUT is refused until
  // this limit moves with it.
  if (!m || view < 0 || view > LAUNCHER_VIEW_ABOUT) return;
  if (view == LAUNCHER_VIEW_DASHBOARD) {
    // Only the dashboard ends netplay. Opening settings or the controller page leaves the flag on
    // and the host is not called.
    if (m->netplay_active) {
      m->netplay_active = 0;
      if (m->view_changed) m->view_changed(0);
    }
  } else if (view == LAUNCHER_VIEW_NETPLAY || view == LAUNCHER_VIEW_LOBBY ||
             view == LAUNCHER_VIEW_NETPLAY_MODE || view == LAUNCHER_VIEW_NETPLAY_SIGNIN) {
    // The callback fires once per real change, so moving from the lobby list to a room does not
    // announce netplay again.
    if (m->netplay_offered && !m->netplay_active) {
      m->netplay_active = 1;
      if (m->view_changed) m->view_changed(1);
    }
  }
  // Leaving the lobby list clears the request mark. It is tested before m->view is overwritten, as
  // it needs the old view.
  if (m->view == LAUNCHER_VIEW_NETPLAY && view != LAUNCHER_VIEW_NETPLAY) m->np_list_requested = 0;
  m->view = view;
}

void launcher_model_open_config(LauncherModel *m, int player) {
  if (!m) return;
  m->view = LAUNCHER_VIEW_CONTROLLER;
  // The player index is held to the array range because the settings are indexed with it.
  m->config_player = clamp_to(player, 0, kLauncherPlayers - 1);
}

// ---- Reset to Defaults

int launcher_model_can_restore_defaults(const LauncherModel *m) { return m ? m->has_defaults : 0; }

void launcher_model_request_restore_defaults(LauncherModel *m) {
  if (m && m->has_defaults) m->confirm_restore_defaults = 1;
}

void launcher_model_restore_defaults(LauncherModel *m) {
  if (!m || !m->has_defaults) return;
  m->settings = m->defaults;
  // The whole record was just replaced, so its checks must run again before a screen reads it.
  reapply_restore_rules(m->settings);
  m->confirm_restore_defaults = 0;
  m->window_size_reset = 1;  // the remembered window size is a launcher choice too
  // The defaults carry their own BIOS path: the verdict must follow it, or PLAY could stay enabled
  // for a disk image with no usable BIOS.
  launcher_model_refresh_bios_status(m);
}

void launcher_model_cancel_restore_defaults(LauncherModel *m) {
  if (m) m->confirm_restore_defaults = 0;
}

// ---- Image and disc accessors

const char *launcher_model_rom_path(const LauncherModel *m) { return m ? m->rom_path : ""; }

const char *launcher_model_effective_rom_path(const LauncherModel *m) {
  if (!m) return "";
  // The patched image wins whenever its path is set; otherwise the chosen image is used.
  return m->patched_rom_path[0] ? m->patched_rom_path : m->rom_path;
}

int launcher_model_rom_verified(const LauncherModel *m) {
  if (!m || !m->rom_present) return 0;
  const LauncherGameInfo &i = m->info;
  bool crc = i.expected_crc32_set != 0, sha256 = i.expected_sha256_count > 0, sha1 = i.expected_sha1_count > 0;
  // With no expected hash there is nothing to verify against, so the answer is 0, not 1.
  if (!crc && !sha256 && !sha1) return 0;
  if (crc && !m->crc_match) return 0;
  if (sha256 && !m->sha256_match) return 0;
  // Each kind of hash the host supplied must match. With a CRC and a SHA-1 given, a matching CRC
  // alone is not enough.
  return sha1 ? m->sha1_match : 1;
}

int launcher_model_disc_count(const LauncherModel *m) { return m ? m->disc_count : 0; }

int launcher_model_disc_selected(const LauncherModel *m) {
  // The result is -1 without discs, otherwise a valid index, so callers must test for -1 before
  // using it.
  if (!m || m->disc_count <= 0) return -1;
  return clamp_to(m->disc_selected, 0, m->disc_count - 1);
}

static bool disc_index_ok(const LauncherModel *m, int i) {
  // This is the shared guard of the disc accessors. The list pointer is tested too, since it stays
  // null when the first disc has no suggested path.
  return m && m->discs && i >= 0 && i < m->disc_count;
}

int launcher_model_disc_number(const LauncherModel *m, int i) {
  if (!disc_index_ok(m, i)) return 0;
  // A disc without its own number is numbered by position: index 1 becomes disc 2.
  return m->discs[i].number > 0 ? m->discs[i].number : i + 1;
}

const char *launcher_model_disc_label(LauncherModel *m, int i) {
  if (!disc_index_ok(m, i)) return "";
  if (m->discs[i].label && m->discs[i].label[0]) return m->discs[i].label;
  // The text is built in the model's own buffer, which is why the model is not const here. Each
  // disc has its own buffer, so labels of several discs can be used at once.
  std::snprintf(m->disc_labels[i], kLauncherLabelMax, "Disc %d", launcher_model_disc_number(m, i));
  return m->disc_labels[i];
}

const char *launcher_model_disc_path(const LauncherModel *m, int i) {
  if (!disc_index_ok(m, i)) return "";
  // A path chosen by the user wins over the one suggested by the host.
  if (m->disc_paths[i][0]) return m->disc_paths[i];
  return m->discs[i].path ? m->discs[i].path : "";
}

const char *launcher_model_disc_suggested_name(const LauncherModel *m, int i) {
  if (!disc_index_ok(m, i) || !m->discs[i].path) return "";
  // The name comes from the host's path, not the user's choice, so it stays the same after another
  // file is picked.
  return launcher_file_name_part(m->discs[i].path);
}

int launcher_model_disc_ready(const LauncherModel *m, int i) {
  if (!disc_index_ok(m, i)) return 0;
  const char *p = launcher_model_disc_path(m, i);
  // Readability is tested on each call, so a file that was moved or deleted meanwhile stops
  // counting as ready.
  return p[0] && launcher_file_readable(p);
}

int launcher_model_discs_ready_count(const LauncherModel *m) {
  int n = 0;
  for (int i = 0; m && i < m->disc_count; i++) n += launcher_model_disc_ready(m, i);
  return n;
}

// ---- Players and paks

int launcher_model_visible_player_count(const LauncherModel *m) {
  if (!m) return 1;
  int n = clamp_to(m->max_players, 1, 8);
  // On this profile more than 2 players need the multitap setting: a game for 5 shows 2 until it
  // is enabled.
  if (m->profile && std::strcmp(m->profile->id, "psx") == 0 && n > 2 && !m->settings.multitap_enabled) n = 2;
  return n;
}

int launcher_model_pak_ports(const LauncherModel *m) {
  if (!m) return 0;
  int n = launcher_model_visible_player_count(m);
  // Profiles with a pak per player follow the player count; others are also capped by the host's
  // port count. With 4 players and 1 port, the result is 1.
  if (!(m->profile && m->profile->pak_per_player) && n > m->tpak_port_count) n = m->tpak_port_count;
  return clamp_to(n, 0, 4);
}

void lm_inspect_tpak(LauncherModel *m, int port) {
  if (!m || port < 0 || port >= 4) return;
  // The old result is cleared first, so after a removed path or a failed inspection the port does
  // not show the previous pak.
  std::memset(&m->pak_info[port], 0, sizeof m->pak_info[port]);
  m->pak_valid[port] = 0;
  const char *rom = m->settings.tpak_rom_path[port];
  if (!m->info.tpak_inspect || !rom[0]) return;
  // An empty save path is passed as null, so the host's callback must accept a null save.
  const char *save = m->settings.tpak_save_path[port][0] ? m->settings.tpak_save_path[port] : nullptr;
  LauncherPakInfo result = {};
  // The host fills a local record that is copied only on success, so a half-filled result never
  // reaches the model.
  if (m->info.tpak_inspect(rom, save, &result)) {
    m->pak_info[port] = result;
    m->pak_valid[port] = 1;
  }
}

// ---- Labels (static buffers that the next call overwrites)

const char *launcher_model_scale_label(const LauncherModel *m) {
  static char buf[8];
  int scale = m ? m->settings.window_scale : 0;
  char text[16];
  // A scale of 0 or less is shown as 1x, and 3 as 3x.
  std::snprintf(text, sizeof text, "%dx", scale <= 0 ? 1 : scale);
  launcher_copy_text(buf, sizeof buf, text);
  return buf;
}

const char *launcher_model_freq_label(const LauncherModel *m) {
  static char buf[16];
  std::snprintf(buf, sizeof buf, "%d Hz", m ? m->settings.audio_freq : 0);
  return buf;
}

const char *launcher_model_player_src_label(const LauncherModel *m, int player) {
  if (!m) return "None";
  player = clamp_to(player, 0, kLauncherPlayers - 1);
  int source = m->settings.player_source[player];
  if (source <= 0) return "None";
  if (source == 1)
    return m->offers.mouse_source && player == 0 && m->settings.mouse_source ? "Keyboard + Mouse" : "Keyboard";
  const char *name = m->pad_names[player];
  // A stored name of just "Gamepad" says no more than the last fallback, so the saved pad
  // identifier is preferred to it.
  if (name[0] && std::strcmp(name, "Gamepad") != 0) return name;
  if (m->settings.pad_guid[player][0]) return m->settings.pad_guid[player];
  return "Gamepad";
}

// ---- The jobs' fields at start-up

void launcher_jobs_init(LauncherModel *m) {
  if (!m) return;
  m->prep_progress = -1.0f;
  m->setup_step = 1;
  // Nothing is downloaded until the user asks for it, and only a pinned release.
  m->toolchain_auto_download = 0;
  if (!m->offers.needs_toolchain) {
    // When no toolchain is needed it counts as ready, so code waiting for it is not held up.
    m->toolchain_ready = 1;
    m->setup_step = 1;
    return;
  }
  // A non-zero answer means the toolchain is ready. Only otherwise is the host asked for a status
  // text, and an empty one leaves the progress text alone.
  if (m->info.toolchain_check_fn && m->info.toolchain_check_fn() != 0) {
    m->toolchain_ready = 1;
  } else if (m->info.toolchain_status_fn) {
    const char *status = m->info.toolchain_status_fn();
    if (status && status[0]) launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text, status);
  }
  if (m->toolchain_ready && m->info.toolchain_version_fn) {
    char installed[64] = {}, latest[64] = {};
    const int newer = m->info.toolchain_version_fn(installed, 64, latest, 64);
    // The host writes these buffers, so the last byte is forced to zero in case it filled all 64
    // without ending the text.
    installed[63] = latest[63] = 0;
    if (newer) m->toolchain_update_available = 1;
    if (installed[0]) launcher_copy_text(m->toolchain_installed_version, 64, installed);
    if (latest[0]) launcher_copy_text(m->toolchain_latest_version, 64, latest);
  }
  // The wizard starts at step 0 when the toolchain is absent or has an update, and at step 1
  // otherwise.
  if (m->setup_wizard_open) m->setup_step = m->toolchain_ready && !m->toolchain_update_available ? 1 : 0;
}
