// The launcher model: the whole launcher state for one run, built by launcher_model_init from the
// descriptor and the host's settings, changed only through launcher_model_ operations, and copied
// back by launcher_model_commit. One plain record, zero-filled, no owning pointers.
#pragma once
#include <cstdint>

#include "launcher/records.h"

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

  // ---- netplay and view change
  uint8_t netplay_offered;
  uint8_t netplay_active;
  LauncherViewChangedFn view_changed;
  const KelmLauncherCNetplayCallbacks *netplay;
  int32_t netplay_mode_count;

  // ---- mods
  const KelmLauncherCModCallbacks *mods;

  // ---- ROM patch
  char patched_rom_path[kLauncherPathMax];
  char rom_patch_file_name[128];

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

  // ---- netplay state
  char np_name_edit[64];
  char np_lobby_url[256];
  char np_host_lobby_name[96];
  char np_port[8];
  char np_host_ip[64];
  char np_direct_ip[64];
  char np_direct_port[8];
  char np_room_endpoint[96];
  int32_t np_selected_lobby;
  int32_t np_input_delay;
  int32_t np_input_prediction;
  int32_t np_host_max_players;
  uint8_t np_rollback;
  uint8_t np_in_lan_room;
  uint8_t np_list_requested;

  uint8_t confirm_restore_defaults;

  // ---- input: binding label texts (the binding glue replaces them when it loads)
  char key_labels[kLauncherPlayers][kLauncherButtons][kLauncherLabelMax];
  char pad_labels[kLauncherPlayers][kLauncherButtons][kLauncherLabelMax];
  char hotkey_key_labels[kLauncherHotkeys][kLauncherLabelMax];
  char hotkey_pad_labels[kLauncherHotkeys][kLauncherLabelMax];
  char pad_names[kLauncherPlayers][64];  // connected pad of each player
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

// ---- Players and paks

int launcher_model_visible_player_count(const LauncherModel *model);
int launcher_model_pak_ports(const LauncherModel *model);

// ---- Model-private helpers shared by the model's files

int lm_same_cache_name(const char *a, const char *b);
int lm_cache_candidate_path(const char *dir, const char *name, char *out, int size);
void lm_write_sidecar_in_dir(const char *dir, const char *name, const char *text);
int lm_read_whole_file(const char *path, uint8_t **out_data, int64_t *out_size);
int lm_path_stem(const char *path, char out[128]);
void lm_copy_file(const char *src, const char *dst);
int lm_try_cached_rom_name(const char *name, char *out);
// The image the model starts with: rom_path when it opens, else the remembered one (rom.cfg and
// its fallbacks, copied into out, which holds at least 1024 characters), else rom_path itself.
const char *lm_startup_rom(const LauncherGameInfo *info, const char *rom_path, char *out);
void lm_persist_cart_rom(const LauncherModel *model);
void lm_inspect_tpak(LauncherModel *model, int port);
int lm_file_readable(const char *path);
void lm_copy_text(char *dst, int size, const char *src);
