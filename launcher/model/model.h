// The launcher model: the whole launcher state for one run, built by launcher_model_init from the
// descriptor and the host's settings, changed only through launcher_model_ operations, and copied
// back by launcher_model_commit. One plain record, zero-filled, no owning pointers.
#pragma once
#include <cstdint>

#include "launcher/model/model_files.h"
#include "launcher/model/records.h"

// What the screens' frame loop ends with (the model's exit_request).
enum LauncherExitRequest : int32_t {
  LAUNCHER_EXIT_NONE = 0,
  LAUNCHER_EXIT_PLAY = 1,
  LAUNCHER_EXIT_QUIT = 2,
  LAUNCHER_EXIT_RELAUNCH = 3,
};

// The model's view codes.
enum LauncherView : int32_t {
  LAUNCHER_VIEW_DASHBOARD = 0,
  LAUNCHER_VIEW_SETTINGS = 1,
  LAUNCHER_VIEW_CONTROLLER = 2,
  LAUNCHER_VIEW_NETPLAY = 3,
  LAUNCHER_VIEW_MODS = 4,
  LAUNCHER_VIEW_ASSIST = 5,
  LAUNCHER_VIEW_CREDITS = 6,
  LAUNCHER_VIEW_LOBBY = 7,
  LAUNCHER_VIEW_NETPLAY_MODE = 8,
  LAUNCHER_VIEW_NETPLAY_SIGNIN = 9,
  LAUNCHER_VIEW_GAME = 10,
  LAUNCHER_VIEW_ABOUT = 11,
};

constexpr int kLauncherDiscMax = 8;
constexpr int kLauncherLabelMax = 32;

// The descriptor's offers as one-byte copies.
struct LauncherOffers {
  uint8_t widescreen, msu1, pad_mode, multitap_analog, tpak, window_size, renderer,
      internal_resolution, antialiasing, texture_filter, screen_kind, frame_interp, spu_hq, skip_fmv,
      bios_required, shared_deadzone, aspect_experimental, hide_bindings, mouse_source,
      integer_scale, hdpack, zapper, solar, adaptive_view, netplay, netplay_autojoin,
      setup_wizard_at_start, gyro, scaling_filter, affine_filter, prepare_uses_media,
      build_after_prepare, restart_after_build, setup_requires_prepare, needs_toolchain,
      perspective_textures, rewind, vsync, setup_wizard, assist_tools, host_manages_input, identity,
      shader, fmv_filter, rom_patch, virtual_stylus, frame_blend, run_ahead, display_aspect,
      skip_settings_load, open_launcher_hotkey, scanlines, host_keeps_sidecars,
      dynamic_resolution, render_pipeline;
};

struct LauncherModel {
  // ---- descriptor copy: texts, lists and callbacks as the host gave them, with the model's
  // substitutes (title, subtitle, media noun), clamped counts, and lists not taken left empty;
  // the setup and job slots are empty unless the setup wizard is offered.
  LauncherGameInfo info;
  uint8_t has_info;
  LauncherOffers offers;
  const char *title;
  const char *subtitle;
  const char *media_noun;
  int32_t host_max_players;  // the host's count: 2 for 0, else 1..8
  int32_t max_players;       // effective: host count capped by the profile
  int32_t multitap_analog_mode;
  int32_t hotkey_count;
  int32_t tpak_port_count;
  int32_t fast_forward_min, fast_forward_max;

  // ---- light-gun and memory-card bytes
  uint8_t zapper_mouse_on, zapper_crosshair_on;
  uint8_t memcard_new[2], memcard_info_valid[2], memcard_formatted[2];
  uint16_t memcard_used_mask[2];

  // ---- accessory paks
  LauncherPakInfo pak_info[4];
  uint8_t pak_valid[4];

  // ---- renderer, resolution and quality (the lists themselves stay in the descriptor copy)
  LauncherSettings quality_snapshot;  // the settings as a preset left them, to notice later changes
  uint8_t quality_snapshot_taken;

  // ---- netplay and view change
  uint8_t netplay_offered;
  uint8_t netplay_active;
  LauncherViewChangedFn view_changed;
  const KelmLauncherCNetplayCallbacks *netplay;
  int32_t netplay_mode_count;

  // ---- mods
  const KelmLauncherCModCallbacks *mods;
  uint8_t mod_show_packages;  // 0 the Features view, 1 the installed packages
  char mod_status[256];       // the mod screens' one status line
  int32_t mod_feature_selected;  // index in the host's feature order
  int32_t mod_package_selected;  // package index
  char mod_search[96];           // shared by both views

  // ---- ROM patch
  char patched_rom_path[kLauncherPathMax];
  char rom_patch_file_name[128];
  char rom_patch_message[256];  // the sentence the ROM patch row shows
  char patched_rom_sha1[41];    // SHA-1 of the prepared file, lower-case hex

  // ---- media options
  char password_text[128];  // the game password as shown, "" when none was read

  // ---- assist and game page
  int32_t hotkey_default_keys[kLauncherHotkeys];
  int32_t hotkey_default_pads[kLauncherHotkeys];
  int32_t hotkey_selected;
  uint8_t game_running;

  // ---- profile
  const LauncherSystemProfile *profile;
  int32_t profile_max_players;

  // ---- image
  uint8_t rom_present;
  char rom_path[kLauncherPathMax];
  char rom_file_name[128];
  char rom_size_text[48];
  uint8_t crc_match, sha256_match, sha1_match;
  char rom_sha1_hex[41];
  LauncherDiscIdentity disc_identity;
  char prep_message[256];
  uint8_t msu1_patch_pending, msu1_patch_done;
  uint8_t media_refused;      // the host's load check refused the chosen media
  char media_reason[160];     // its reason ("board 28 not supported"), empty when it loads
  char shown_title[256];      // the title the host gave the media shown (title points here then)
  char startup_notice[320];   // the image named at start-up could not be opened (the fallback is chosen)

  // ---- BIOS
  uint8_t bios_ready, bios_warning, bios_needs_prepare, bios_not_needed, bios_rejected;
  char bios_message[256];
  uint8_t bios_switch_prompt, bios_prompt_from_wizard, bios_previous_saved, bios_play_prompt;
  char bios_pending_path[kLauncherPathMax];
  char bios_previous_path[kLauncherPathMax];

  // ---- discs
  const LauncherDiscEntry *discs;
  int32_t disc_count;
  int32_t disc_selected;
  char disc_paths[kLauncherDiscMax][kLauncherPathMax];
  char disc_labels[kLauncherDiscMax][kLauncherLabelMax];

  // ---- settings and defaults
  LauncherSettings settings;
  LauncherSettings defaults;
  uint8_t has_defaults;

  // ---- navigation
  int32_t view;          // a LauncherView code
  int32_t exit_request;  // a LauncherExitRequest
  int32_t config_player;

  // ---- prompts and jobs
  uint8_t confirm_skip_launcher, confirm_pgo, confirm_fmv_timing, confirm_toolchain;
  uint8_t setup_wizard_open;
  int32_t setup_step;
  uint8_t job_running;
  float prep_progress;
  char prep_progress_text[256];
  char built_program_path[kLauncherPathMax];
  float prep_pulse;    // 0..1 phase of the indeterminate progress bar
  char prep_title[128];
  uint8_t toolchain_auto_download, toolchain_ready, toolchain_update_available, toolchain_update_skipped;
  char toolchain_zip_path[kLauncherPathMax];
  char toolchain_installed_version[64];
  char toolchain_latest_version[64];
  uint8_t setup_prepared;  // a preparation or build succeeded in this run

  // ---- netplay state
  char np_name_edit[64];
  char np_lobby_url[256];
  char np_host_lobby_name[96];
  char np_port[16];
  char np_host_ip[64];
  char np_direct_ip[64];
  char np_direct_port[16];
  char np_room_endpoint[96];
  int32_t np_selected_lobby;
  int32_t np_input_delay;
  int32_t np_input_prediction;
  int32_t np_host_max_players;
  uint8_t np_rollback;
  uint8_t np_in_lan_room;
  uint8_t np_list_requested;
  int32_t np_mode;  // 1 LAN / Direct IP, 2 online, 0 before the mode page was used
  char np_status[160];
  int32_t np_room_max_players;
  char np_preferred_ip[64];
  int32_t np_address_count;
  KelmNetplayAddress np_addresses[8];
  uint8_t np_name_modal_open, np_name_prompted;
  char np_name_error[128];
  char np_host_password[64];
  char np_lobby_name_error[128];
  uint8_t np_host_lan_only, np_host_modal_open, np_network_modal_open, np_join_modal_open, np_direct_modal_open,
      np_automatch_modal_open, np_offer_popup_open, np_moderation_modal_open, np_report_modal_open;
  char np_join_password[64];
  char np_join_message[160];    // the Join Lobby and Join Direct modals' last message
  char np_direct_password[64];
  char np_report_message_id[40];
  char np_report_player[64];
  char np_report_note[512];
  int32_t np_report_reason;  // row of the report reasons; one outside them is refused
  char np_report_error[160];
  char np_lobby_chat_edit[256];
  uint32_t np_lobby_chat_serial;
  uint8_t np_lobby_chat_focus;
  char np_server_chat_edit[256];
  uint32_t np_server_chat_serial;
  uint8_t np_server_chat_focus;
  uint8_t np_manual_input_delay, np_manual_input_prediction;
  uint8_t np_lobby_settings_open;
  uint8_t np_public_ip_asked;
  char np_public_ip[64];
  char np_relay_text[200];

  uint8_t confirm_restore_defaults;
  uint8_t window_size_reset;  // Restore Defaults asks the frame loop for the default window size
  uint8_t settings_changed_note;  // the settings page says when changes are saved
  LauncherSettings settings_first_frame;  // the settings as the first frame found them
  uint8_t settings_first_frame_taken;

  // ---- input: binding label texts (the binding glue replaces them when it loads)
  char key_labels[kLauncherPlayers][kLauncherButtons][kLauncherLabelMax];
  char pad_labels[kLauncherPlayers][kLauncherButtons][kLauncherLabelMax];
  char hotkey_key_labels[kLauncherHotkeys][kLauncherLabelMax];
  char hotkey_pad_labels[kLauncherHotkeys][kLauncherLabelMax];
  char pad_names[kLauncherPlayers][64];  // connected pad of each player
  int32_t pad_instance_id[kLauncherPlayers];  // SDL instance id of each player's pad
  // the binding glue's other labels and the sentence of its last failed write ("" when none)
  char alt_key_labels[kLauncherPlayers][kLauncherButtons][kLauncherLabelMax];
  char camera_labels[12][kLauncherLabelMax];
  char launcher_hotkey_labels[18][kLauncherLabelMax];
  char bind_message[160];

  // ---- binding capture: at most one kind runs at a time
  uint8_t capture_active;   // a key or pad capture of a binding cell or host shortcut slot
  int32_t capture_button;   // the button (or host shortcut) being captured
  int32_t capture_slot;     // key slot: 0 primary, 1 alternate
  uint8_t capture_pad;      // the running capture wants a pad input, not a key
  uint8_t map_all_active;   // the map-all sequence runs
  uint8_t map_all_pad_wait; // the current map-all step waits for the pad to rest
  int32_t map_all_step;     // position in the map-all order, 0-23
  uint8_t capture_mouse_ok; // a mouse button may end a key capture
  uint8_t camera_capture_active;
  int32_t camera_capture_index;  // 0-11
  uint8_t capture_assist;   // the target is a host shortcut slot, not a player's button
  uint8_t hotkey_capture_active;
  int32_t hotkey_capture_index;  // 0-17
};

// ---- Lifecycle and views

void launcher_model_init(LauncherModel *model, const LauncherSettings *settings,
                         const LauncherGameInfo *info, const char *rom_path);
void launcher_model_commit(LauncherModel *model, LauncherSettings *settings_out);
void launcher_model_set_view(LauncherModel *model, int view);
void launcher_model_open_config(LauncherModel *model, int player);

// ---- Reset to Defaults

int launcher_model_can_restore_defaults(const LauncherModel *model);
void launcher_model_request_restore_defaults(LauncherModel *model);
void launcher_model_restore_defaults(LauncherModel *model);
// Called once a frame: the first call keeps the settings as they are; a later call that finds them
// changed sets settings_changed_note, which stays set for the run.
void launcher_model_track_settings_change(LauncherModel *model);
void launcher_model_cancel_restore_defaults(LauncherModel *model);

// ---- Image and discs

const char *launcher_model_rom_path(const LauncherModel *model);
const char *launcher_model_effective_rom_path(const LauncherModel *model);
int launcher_model_rom_verified(const LauncherModel *model);
int launcher_model_disc_count(const LauncherModel *model);
int launcher_model_disc_selected(const LauncherModel *model);
int launcher_model_disc_number(const LauncherModel *model, int i);
const char *launcher_model_disc_label(LauncherModel *model, int i);
const char *launcher_model_disc_path(const LauncherModel *model, int i);
const char *launcher_model_disc_suggested_name(const LauncherModel *model, int i);
int launcher_model_disc_ready(const LauncherModel *model, int i);
int launcher_model_discs_ready_count(const LauncherModel *model);

void launcher_model_set_rom(LauncherModel *model, const char *path);
void launcher_model_select_disc(LauncherModel *model, int i);
void launcher_model_set_disc_path(LauncherModel *model, int i, const char *path);
int launcher_model_autofill_sibling_discs(LauncherModel *model);
int launcher_model_can_launch(const LauncherModel *model);
int launcher_model_netplay_disc_ok(const LauncherModel *model);

// ---- BIOS status

void launcher_model_refresh_bios_status(LauncherModel *model);
int launcher_model_bios_applies(const LauncherModel *model);
int launcher_model_bios_missing(const LauncherModel *model);

// ---- ROM patch and the patched-ROM cache

void launcher_model_set_rom_patch(LauncherModel *model, const char *path);
void launcher_model_clear_rom_patch(LauncherModel *model);
void launcher_model_toggle_rom_patch(LauncherModel *model);
// 1 when nothing stands in the way of playing (no patch wanted, or it was prepared); 0 when a wanted
// patch could not be prepared (rom_patch_message says why).
int launcher_model_prepare_rom_patch(LauncherModel *model);

// ---- Media options and the game password

void launcher_model_set_audio_device(LauncherModel *model, const char *name);
const char *launcher_model_audio_device_label(const LauncherModel *model);
// Both keep the save being replaced or removed in "<save>.bak" (an older backup moves to
// "<save>.bak.N") and change nothing when that copy cannot be written; 1 on success.
int launcher_model_import_sram(LauncherModel *model, const char *source);
int launcher_model_clear_sram(LauncherModel *model);
void launcher_model_toggle_msu1(LauncherModel *model);
void launcher_model_set_msu1_dir(LauncherModel *model, const char *dir);
void launcher_model_apply_msu1_patch(LauncherModel *model);
void launcher_model_skip_msu1_patch(LauncherModel *model);
void launcher_model_toggle_integer_scale(LauncherModel *model);
void launcher_model_toggle_hdpack(LauncherModel *model);
void launcher_model_set_hdpack_dir(LauncherModel *model, const char *dir);
void launcher_model_password_reload(LauncherModel *model);
// 1 when the password was written (and read back).
int launcher_model_password_commit(LauncherModel *model, const char *text);

// The first 8 bytes of a password record.
extern const char kLmQzrPassMagic[8];

// ---- BIOS choice and prompts

void launcher_model_set_bios_path(LauncherModel *model, const char *path);
void launcher_model_request_bios_path(LauncherModel *model, const char *path);
void launcher_model_bios_confirm_accept(LauncherModel *model);
void launcher_model_bios_confirm_cancel(LauncherModel *model);
int launcher_model_bios_blocks_play(const LauncherModel *model);
void launcher_model_bios_play_prompt(LauncherModel *model);
void launcher_model_bios_play_use_openbios(LauncherModel *model);
void launcher_model_bios_play_cancel(LauncherModel *model);
int launcher_model_bios_prepare_available(const LauncherModel *model);
const char *launcher_model_bios_prepare_title(const LauncherModel *model);
const char *launcher_model_bios_prepare_note(const LauncherModel *model);
const char *launcher_model_bios_prepare_button(const LauncherModel *model);

// ---- Display, audio and general options. Cycles step a field through its value set, sets clamp,
// toggles flip; operations of a feature the descriptor does not offer leave the settings alone.
// Labels return model texts, constant texts or one static buffer per label function.

// The window scale the game window accepts; the launcher takes the same range.
constexpr int kLauncherWindowScaleMin = 1;
constexpr int kLauncherWindowScaleMax = 8;

void launcher_model_cycle_scale(LauncherModel *model);
void launcher_model_set_scale(LauncherModel *model, int scale);
void launcher_model_cycle_fullscreen(LauncherModel *model);
const char *launcher_model_fullscreen_label(const LauncherModel *model);
void launcher_model_set_fullscreen(LauncherModel *model, int value);
void launcher_model_toggle_fullscreen(LauncherModel *model);
void launcher_model_cycle_window_size(LauncherModel *model);
const char *launcher_model_window_size_label(const LauncherModel *model);
void launcher_model_toggle_filter(LauncherModel *model);
void launcher_model_cycle_scaling_filter(LauncherModel *model);
const char *launcher_model_scaling_filter_label(const LauncherModel *model);
void launcher_model_toggle_affine_filter(LauncherModel *model);
void launcher_model_toggle_frame_blend(LauncherModel *model);
void launcher_model_set_run_ahead(LauncherModel *model, int frames);
void launcher_model_toggle_widescreen(LauncherModel *model);
void launcher_model_toggle_adaptive_view(LauncherModel *model);
void launcher_model_cycle_view_mode(LauncherModel *model);
const char *launcher_model_view_mode_label(const LauncherModel *model);
int launcher_model_aspect_offered(const LauncherModel *model, int choice);
void launcher_model_cycle_aspect(LauncherModel *model);
const char *launcher_model_aspect_label(const LauncherModel *model);
void launcher_model_cycle_display_layout(LauncherModel *model);
const char *launcher_model_display_layout_label(const LauncherModel *model);
void launcher_model_ws_cells_delta(LauncherModel *model, int delta);
const char *launcher_model_ws_cells_label(const LauncherModel *model);
void launcher_model_cycle_screen_kind(LauncherModel *model);
const char *launcher_model_screen_kind_label(const LauncherModel *model);
void launcher_model_toggle_scanlines(LauncherModel *model);
void launcher_model_set_scanline_strength_pct(LauncherModel *model, int pct);
int launcher_model_scanline_strength_pct(const LauncherModel *model);
void launcher_model_toggle_geometry_correction(LauncherModel *model);
void launcher_model_toggle_perspective_texturing(LauncherModel *model);
int launcher_model_geometry_correction_inert(const LauncherModel *model);
void launcher_model_cycle_supersampling(LauncherModel *model);
const char *launcher_model_supersampling_label(const LauncherModel *model);
void launcher_model_cycle_aa(LauncherModel *model);
const char *launcher_model_aa_label(const LauncherModel *model);
void launcher_model_toggle_texture_filter(LauncherModel *model);
const char *launcher_model_texture_filter_label(const LauncherModel *model);
void launcher_model_cycle_fmv_filter(LauncherModel *model);
const char *launcher_model_fmv_filter_label(const LauncherModel *model);
void launcher_model_toggle_frame_interp(LauncherModel *model);
void launcher_model_cycle_interp_fps(LauncherModel *model);
const char *launcher_model_interp_fps_label(const LauncherModel *model);
void launcher_model_set_shader_path(LauncherModel *model, const char *path);
void launcher_model_clear_shader_path(LauncherModel *model);

void launcher_model_cycle_freq(LauncherModel *model);
void launcher_model_volume_delta(LauncherModel *model, int delta);
void launcher_model_toggle_spu_hq(LauncherModel *model);
void launcher_model_toggle_skip_fmv(LauncherModel *model);
void launcher_model_toggle_turbo_loads(LauncherModel *model);
void launcher_model_toggle_rewind_enabled(LauncherModel *model);
void launcher_model_cycle_rewind_depth(LauncherModel *model);
const char *launcher_model_rewind_depth_label(const LauncherModel *model);
void launcher_model_cycle_rewind_interval(LauncherModel *model);
const char *launcher_model_rewind_interval_label(const LauncherModel *model);
void launcher_model_cycle_vsync(LauncherModel *model);
const char *launcher_model_vsync_label(const LauncherModel *model);
void launcher_model_toggle_vsync(LauncherModel *model);
void launcher_model_set_vsync(LauncherModel *model, int value);
void launcher_model_cycle_language(LauncherModel *model);
const char *launcher_model_language_label(const LauncherModel *model);
void launcher_model_cycle_deadzone_pct(LauncherModel *model);
const char *launcher_model_deadzone_pct_label(const LauncherModel *model);

// Renderer, render pipeline, internal resolution and graphics-quality presets.
void launcher_model_apply_renderer_settings(LauncherModel *model);
void launcher_model_toggle_renderer(LauncherModel *model);
void launcher_model_set_renderer(LauncherModel *model, int index);
void launcher_model_set_renderer_id(LauncherModel *model, const char *id);
int launcher_model_renderer_count(const LauncherModel *model);
int launcher_model_renderer_offered(const LauncherModel *model);
const char *launcher_model_renderer_id(const LauncherModel *model);
const char *launcher_model_renderer_note(const LauncherModel *model);
const char *launcher_model_renderer_label_at(const LauncherModel *model, int index);
const char *launcher_model_renderer_label(const LauncherModel *model);
int launcher_model_render_pipeline_offered(const LauncherModel *model);
int launcher_model_render_pipeline_children_enabled(const LauncherModel *model);
int launcher_model_internal_resolution_offered(const LauncherModel *model);
int launcher_model_internal_resolution_count(const LauncherModel *model);
const char *launcher_model_internal_resolution_label_at(const LauncherModel *model, int index);
int launcher_model_internal_resolution_index(const LauncherModel *model);
const char *launcher_model_internal_resolution_label(const LauncherModel *model);
void launcher_model_set_internal_resolution(LauncherModel *model, int index);
const char *launcher_model_internal_resolution_note(const LauncherModel *model);
void launcher_model_apply_internal_resolution_settings(LauncherModel *model);
int launcher_model_quality_offered(const LauncherModel *model);
const char *launcher_model_quality_label(const LauncherModel *model, int preset);
void launcher_model_quality_select(LauncherModel *model, int preset);
void launcher_model_quality_redetect(LauncherModel *model);
void launcher_model_quality_track(LauncherModel *model);

// ---- Players and paks

int launcher_model_visible_player_count(const LauncherModel *model);
int launcher_model_pak_ports(const LauncherModel *model);

// ---- Model-private helpers shared by the model's files

int lm_try_cached_rom_name(const char *name, char *out);
// The image the model starts with: rom_path when it opens, else the remembered one (rom.cfg and
// its fallbacks, copied into out, which holds at least 1024 characters), else rom_path itself.
const char *launcher_startup_rom(const LauncherGameInfo *info, const char *rom_path, char *out);
void lm_persist_cart_rom(const LauncherModel *model);
void lm_inspect_tpak(LauncherModel *model, int port);
// The model fields of the jobs at start-up (after the BIOS status and the wizard's opening).
void launcher_jobs_init(LauncherModel *model);
