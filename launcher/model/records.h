// The three records a host and the launcher exchange: the game descriptor (LauncherGameInfo), the
// settings record (LauncherSettings) and the constant console profiles, with the shared name tables.
// Plain records only: no owning pointers, every text of the descriptor is borrowed from the host.
#pragma once
#include <cstdint>

struct LauncherSettings;
struct LauncherModel;
struct KelmLauncherCModCallbacks;  // the host's mod services (mod screens)
struct KelmLauncherCNetplayRequiredPackage;  // one package of a netplay room's mod plan (lobby files)

// ---- Records that descriptor callbacks fill

// What a verify or check callback says about a BIOS file.
struct LauncherBiosVerdict {
  int32_t ok;
  int32_t warning;
  char message[160];
  int32_t needs_prepare;
  int32_t not_needed;
};

// One row of a multi-disc game's table.
struct LauncherDiscEntry {
  int32_t number;     // 0 or less: the row's position + 1
  const char *label;  // empty or null: "Disc %d"
  const char *path;   // suggested image path
};

// What a disc identification callback found.
struct LauncherDiscIdentity {
  char serial[16];
  char region[8];
  int32_t iso_header_ok;
  int32_t state;  // 1 verified, 2 verified with warnings, 3 failed, other: not recognised
  int32_t track_count;
  int32_t netplay_ok;
  char netplay_id[65];
  char note[160];
  int32_t sbi_state;  // 2 present, 1 missing, other: not applicable
};

// What a memory-card inspection found.
struct LauncherMemcardInfo {
  int32_t formatted;
  uint8_t blocks[15];  // non-zero: block in use
};

// What an accessory-pak inspection found for one port.
// Its content belongs to the host's callback and the pak panel; the model only stores it.
struct LauncherPakInfo {
  uint8_t bytes[152];
};

// The Transfer Pak's reading of that record: the cartridge's title, a one-line summary of its save
// and the save's id (NUL-terminated texts), and the cartridge colour (1..4 red, blue, yellow,
// green; other values: the plain cartridge picture).
struct LauncherTpakInfo {
  char cart_title[64];
  char save_summary[64];
  char save_id[20];
  int32_t cart_color;
};
static_assert(sizeof(LauncherTpakInfo) == sizeof(LauncherPakInfo), "one pak record, two readings");

// ---- The netplay service: the records its operations fill (cleared by the launcher before each
// call; texts NUL-terminated within their widths) and the table itself.

struct ChatMessage;  // one chat line (chat panel)

// One row of the lobby list. LAN and Direct IP rooms have the id "lan:" host ":" port.
struct KelmNetplayLobbyRow {
  char id[40];
  char name[160];
  int32_t players;
  int32_t max_players;
  int32_t locked;      // a password is set
  int32_t latency_ms;  // negative: unknown
  int32_t link_kind;   // 1: linked consoles
  char country[4];
  int32_t spectators_allowed;
  int32_t max_spectators;
  int32_t spectators;
  int32_t latency_estimated;
};

struct KelmNetplayOnlinePlayer {
  char name[64];
  char account_id[40];  // empty for signed-out players
  char country[4];
  char lobby_name[64];
  int32_t in_lobby;
  int32_t hosting;
  int32_t is_self;
};

struct KelmNetplayAddress {
  char address[64];
  char label[64];  // empty: no label
};

// A match to start, copied whole into the settings' netplay_match for the host to read after the
// launcher returns. Only the first byte (non-zero: valid), the seat and the session are the
// launcher's to read; the rest is the host's.
struct KelmNetplayLaunch {
  uint8_t valid;
  uint8_t reserved0[3];
  int32_t seat;
  uint32_t session;
  uint8_t host_data[236];
};

// One automatch queue.
struct KelmNetplayQueue {
  char id[48];  // passed to automatch_join
  char label[64];
  char description[128];
  char release[52];
};

// The match the automatch server offers.
struct KelmNetplayOffer {
  char opponent[64];
  char handle[64];
  char country[4];
  char queue[64];
  int32_t latency_ms;    // negative: unknown
  int32_t seconds_left;  // until the offer is declined by itself
};

// One member of the current room.
struct KelmLauncherCNetplayMember {
  int32_t slot;  // seat 0..7, or for spectators counted from the room's first spectator slot
  char name[64];  // empty: the slot is empty
  char account_id[40];
  int32_t ready;
  int32_t is_host;
  int32_t latency_ms;  // negative: unknown
  int32_t is_self;
  int32_t bios_known;
  int32_t has_proprietary_bios;
  int32_t uses_openbios;
  int32_t is_spectator;
  int32_t memcard_capable;
  int32_t has_memcard;
  int32_t memcard_offered;
  char country[4];
  int32_t lobby_has_mods;
  int32_t missing_mods;
  int32_t missing_files;
  char needed_files[256];  // items "package/feature" joined by ";"
};

// The netplay service table: a user word, then operations in fixed positions 1 to 124, each called
// with the user word first; any of them may be null. The reserved positions are part of the
// layout and never called.
struct KelmLauncherCNetplayCallbacks {
  void *user;
  const char *(*get_lobby_url)(void *user);                                   // 1
  void (*set_lobby_url)(void *user, const char *url);                         // 2
  void (*connect)(void *user);                                                // 3
  int32_t (*is_connected)(void *user);                                        // 4
  void (*pump)(void *user);                                                   // 5
  void (*set_player_name)(void *user, const char *name);                      // 6
  const char *(*default_player_name)(void *user);                             // 7
  void (*refresh_lobbies)(void *user);                                        // 8
  int32_t (*lobby_count)(void *user);                                         // 9
  int32_t (*lobby_at)(void *user, int32_t index, KelmNetplayLobbyRow *out);   // 10
  int32_t (*lan_address)(void *user, char *out, int32_t size);                // 11
  int32_t (*public_ip)(void *user, char *out, int32_t size);                  // 12
  int32_t (*create_lobby)(void *user, const char *name, const char *endpoint, const char *password,
                          const LauncherSettings *settings, int32_t lan, int32_t max_players);  // 13
  // lobby: a row of the list, or for a direct join a record holding only the id
  int32_t (*join_lobby)(void *user, const KelmNetplayLobbyRow *lobby, const char *password,
                        const char *bind_endpoint);                           // 14
  void (*leave_lobby)(void *user, int32_t reason);                            // 15
  int32_t (*in_room)(void *user);                                             // 16
  int32_t (*is_host)(void *user);                                             // 17
  int32_t (*member_count)(void *user);                                        // 18
  int32_t (*get_member)(void *user, int32_t index, KelmLauncherCNetplayMember *out);  // 19
  int32_t (*host_move_member)(void *user, int32_t from_slot, int32_t to_slot);         // 20
  void *reserved_21, *reserved_22;
  void (*prepare_match)(void *user, int32_t flag);                            // 23
  int32_t (*start_match)(void *user, const LauncherSettings *settings);       // 24
  int32_t (*match_started)(void *user);                                       // 25
  void (*launch_done)(void *user);                                            // 26
  int32_t (*take_launch)(void *user, KelmNetplayLaunch *out);                 // 27
  int32_t (*local_address_at)(void *user, int32_t index, KelmNetplayAddress *out);  // 28
  void (*kick_member)(void *user, int32_t slot);                              // 29
  const char *(*get_last_error)(void *user);                                  // 30
  void (*clear_last_error)(void *user);                                       // 31
  int32_t (*input_delay)(void *user);                                         // 32
  void (*set_input_delay)(void *user, int32_t frames);                        // 33
  int32_t (*match_flag_a)(void *user);                                        // 34
  void *reserved_35;
  int32_t (*room_capacity)(void *user);                                       // 36
  int32_t (*match_flag_b)(void *user);                                        // 37
  void *reserved_38;
  int32_t (*rollback_enabled)(void *user);                                    // 39
  void (*set_rollback)(void *user, int32_t on);                               // 40
  int32_t (*input_prediction)(void *user);                                    // 41
  void (*set_input_prediction)(void *user, int32_t frames);                   // 42
  int32_t (*multitap_analog)(void *user);                                     // 43
  void (*set_multitap_analog)(void *user, int32_t on);                        // 44
  int32_t (*is_connecting)(void *user);                                       // 45
  void *reserved_46_52[7];
  int32_t (*psx_link_available)(void *user);                                  // 53
  int32_t (*lobby_kind)(void *user);                                          // 54
  void (*set_lobby_kind)(void *user, int32_t kind);                           // 55
  void *reserved_56;
  int32_t (*required_package_count)(void *user, const LauncherModel *model,
                                    const KelmLauncherCNetplayCallbacks *table);  // 57
  int32_t (*get_required_package)(void *user, int32_t index, KelmLauncherCNetplayRequiredPackage *out);  // 58
  int32_t (*match_flag_query)(void *user, int32_t which);                     // 59
  void *reserved_60_63[4];
  int32_t (*request_seat)(void *user, int32_t slot);                          // 64
  int32_t (*request_swap)(void *user, int32_t slot);                          // 65
  int32_t (*pending_swap_request)(void *user, char *name, int32_t name_size, int32_t *slot);  // 66
  void (*answer_swap)(void *user, int32_t accept);                            // 67
  int32_t (*swap_status)(void *user);                                         // 68
  void (*clear_swap_status)(void *user);                                      // 69
  int32_t (*get_allow_spectators)(void *user);                                // 70
  void (*set_allow_spectators)(void *user, int32_t on);                       // 71
  int32_t (*has_spectator_table)(void *user);                                 // 72
  int32_t (*spectator_slot_count)(void *user);                                // 73
  void *reserved_74, *reserved_75;
  int32_t (*first_spectator_slot)(void *user, int32_t which);                 // 76
  void (*report_memcard)(void *user, int32_t card_state, int32_t offer);      // 77
  int32_t (*guest_memcards_allowed)(void *user);                              // 78
  void (*set_guest_memcards_allowed)(void *user, int32_t on);                 // 79
  int32_t (*chat_send)(void *user, const char *text);                         // 80
  int32_t (*chat_count)(void *user);                                          // 81
  int32_t (*chat_get)(void *user, int32_t index, ChatMessage *out);           // 82
  int32_t (*host_can_spectate)(void *user);                                   // 83
  int32_t (*online_count)(void *user);                                        // 84
  int32_t (*online_at)(void *user, int32_t index, KelmNetplayOnlinePlayer *out);  // 85
  int32_t (*server_chat_send)(void *user, const char *text);                  // 86
  int32_t (*server_chat_count)(void *user);                                   // 87
  int32_t (*server_chat_get)(void *user, int32_t index, ChatMessage *out);    // 88
  int32_t (*check_name)(void *user, const char *name);                        // 89
  int32_t (*sign_in_available)(void *user);                                   // 90
  int32_t (*start_sign_in)(void *user);                                       // 91
  int32_t (*auth_state)(void *user);                                          // 92
  const char *(*account_name)(void *user);                                    // 93
  const char *(*account_handle)(void *user);                                  // 94
  const char *(*auth_error)(void *user);                                      // 95
  void (*sign_out)(void *user);                                               // 96
  int32_t (*set_account_name)(void *user, const char *name);                  // 97
  int32_t (*report_message)(void *user, const char *message_id, int32_t kind, const char *reason,
                            const char *note);                                // 98
  void (*set_blocked_list)(void *user, const char *list);                     // 99
  void (*set_browse_mode)(void *user, int32_t mode);                          // 100
  int32_t (*automatch_offered)(void *user);                                   // 101
  int32_t (*automatch_queue_count)(void *user);                               // 102
  int32_t (*automatch_queue_at)(void *user, int32_t index, KelmNetplayQueue *out);  // 103
  int32_t (*automatch_join)(void *user, const char *queue_id);                // 104
  void (*automatch_leave)(void *user);                                        // 105
  int32_t (*automatch_state)(void *user);                                     // 106
  int32_t (*automatch_seconds)(void *user);                                   // 107
  int32_t (*automatch_waiting)(void *user);                                   // 108
  int32_t (*match_offer)(void *user, KelmNetplayOffer *out);                  // 109
  void (*answer_offer)(void *user, int32_t accept);                           // 110
  const char *(*automatch_error)(void *user);                                 // 111
  int32_t (*connection_type_count)(void *user);                               // 112
  const char *(*connection_type_name)(void *user, int32_t index, int32_t *id);  // 113
  int32_t (*connection_type)(void *user);                                     // 114
  void (*set_connection_type)(void *user, int32_t id);                        // 115
  int32_t (*room_max_players)(void *user, int32_t lan, int32_t host_players); // 116
  int32_t (*set_max_players)(void *user, int32_t count);                      // 117
  int32_t (*accept_launch_record)(void *user, const char *record, char *error, int32_t error_size);  // 118
  void *reserved_119;
  void (*on_netplay_open_2)(void *user, int32_t flag);                        // 120
  int32_t (*match_relay_text)(void *user, char *out, int32_t size);           // 121
  void (*set_local_ready)(void *user, int32_t ready);                         // 122
  int32_t (*relay_flag)(void *user, int32_t which);                           // 123
  void (*on_netplay_open)(void *user, int32_t flag);                          // 124
};
static_assert(sizeof(KelmLauncherCNetplayCallbacks) == 125 * sizeof(void *), "a user word and 124 positions");

// ---- Descriptor callbacks (each returns non-zero for success)

typedef int32_t (*LauncherIdentifyDiscFn)(const char *path, LauncherDiscIdentity *out);
typedef int32_t (*LauncherMemcardInspectFn)(const char *path, LauncherMemcardInfo *out);
typedef int32_t (*LauncherPakInspectFn)(const char *rom_path, const char *save_path,
                                        LauncherPakInfo *out);
typedef int32_t (*LauncherBiosCheckFn)(const char *bios_path, LauncherBiosVerdict *out);
typedef int32_t (*LauncherBiosVerifyFn)(void *user, const char *bios_path, const char *image_path,
                                        LauncherBiosVerdict *out);
// Job progress: the job hands back the record it was given.
typedef void (*LauncherProgressFn)(void *job, float value, const char *text);
typedef int32_t (*LauncherPrepareFn)(const char *path, char *out_path, int32_t out_size, char *message,
                                     int32_t message_size);
typedef int32_t (*LauncherJobFn)(const char *path, char *out_path, int32_t out_size, char *message,
                                 int32_t message_size, LauncherProgressFn progress, void *job);
typedef int32_t (*LauncherEnsureToolchainFn)(int32_t mode, const char *zip_path, char *message,
                                             int32_t message_size, LauncherProgressFn progress,
                                             void *job);
typedef int32_t (*LauncherBiosPrepareFn)(const char *bios_path, char *message, int32_t message_size,
                                         LauncherProgressFn progress, void *job);
typedef int32_t (*LauncherToolchainCheckFn)();
typedef int32_t (*LauncherToolchainVersionFn)(char *installed, int32_t installed_size, char *latest,
                                              int32_t latest_size);
typedef const char *(*LauncherToolchainStatusFn)();
typedef int32_t (*LauncherSaveSetupFn)(void *user, const char *media_path, const char *bios_path);
typedef int32_t (*LauncherSaveDiscsFn)(void *user, const char *const *disc_paths, int32_t count,
                                       const char *bios_path);
typedef int32_t (*LauncherMatchSbiFn)(const char *disc_path, const char *sbi_path, char *out_path,
                                      int32_t out_size, char *message, int32_t message_size);
typedef void (*LauncherViewChangedFn)(int32_t active);
typedef int32_t (*LauncherQualityApplyFn)(int32_t preset, LauncherSettings *settings);
typedef int32_t (*LauncherQualityRedetectFn)(LauncherModel *model);  // a preset 1..4
// Whether the host's runtime would load the media at path (checked, never run); on refusal the
// host's one-line reason goes into reason (cut to reason_size).
typedef int32_t (*LauncherMediaCheckFn)(void *user, const char *path, char *reason, int32_t reason_size);
// How the host names the media at path (empty: none chosen) once it is shown: the header title
// (written into title, cut to title_size) and the media noun ("ROM", "Disk"; a constant text).
typedef void (*LauncherMediaShownFn)(void *user, const char *path, char *title, int32_t title_size,
                                     const char **media_noun);

// ---- The game descriptor: zero-filled by the host before it sets any field

struct LauncherGameInfo {
  const char *title;
  const char *subtitle;
  uint32_t expected_crc32;
  int32_t expected_crc32_set;
  const uint8_t (*expected_sha256)[32];
  uint64_t expected_sha256_count;
  const char *const *expected_sha1;
  uint64_t expected_sha1_count;
  int32_t offer_widescreen;
  int32_t max_players;
  int32_t offer_msu1;
  const char *msu1_note;
  const char *msu1_patch_path;
  const char *sram_path;
  const char *console_name;
  const char *console_id;
  const char *config_path;
  const char *keybinds_path;
  int32_t offer_pad_mode;
  int32_t offer_multitap_analog;
  int32_t multitap_analog_mode;
  int32_t offer_tpak;
  uint32_t aspect_modes_mask;
  int32_t offer_window_size;
  int32_t offer_renderer;
  int32_t offer_internal_resolution;
  int32_t offer_antialiasing;
  int32_t offer_texture_filter;
  int32_t offer_screen_kind;
  int32_t offer_frame_interp;
  int32_t offer_spu_hq;
  int32_t offer_skip_fmv;
  int32_t bios_required;
  int32_t shared_deadzone;
  const char *media_noun;
  const char *const *languages;
  int32_t language_count;
  LauncherIdentifyDiscFn identify_disc_fn;
  LauncherMemcardInspectFn memcard_inspect;
  const char *boxart_path;
  const char *const *view_modes;
  int32_t view_mode_count;
  int32_t aspect_experimental;
  const char *const *audio_devices;
  int32_t audio_device_count;
  const char *const *renderer_labels;
  int32_t renderer_count;
  const char *const *renderer_ids;
  const char *renderer_note;
  int32_t tpak_port_count;
  LauncherPakInspectFn tpak_inspect;
  int32_t hide_bindings;
  int32_t offer_mouse_source;
  int32_t offer_integer_scale;
  int32_t offer_hdpack;
  const char *password_text_path;
  const char *password_label_fallback;
  const char *password_record_path;
  const char *password_label;
  int32_t password_file_size;
  int32_t password_record_offset;
  int32_t offer_zapper;
  int32_t offer_solar;
  int32_t offer_adaptive_view;
  int32_t offer_netplay;
  const KelmLauncherCNetplayCallbacks *netplay;
  int32_t netplay_autojoin;
  const char *netplay_autojoin_endpoint;
  int32_t setup_wizard_at_start;
  LauncherBiosCheckFn bios_check_fn;
  LauncherPrepareFn prepare_disc_fn;
  const char *prepare_button_text;
  const char *prepare_note_text;
  const char *rom_cache_path;
  LauncherSaveSetupFn save_setup_fn;
  void *setup_user;
  const KelmLauncherCModCallbacks *mods;
  int32_t offer_gyro;
  int32_t offer_scaling_filter;
  int32_t offer_affine_filter;
  const char *const *display_layouts;
  int32_t display_layout_count;
  int32_t prepare_uses_media;
  const char *prepare_step_title;
  const char *prepare_disc_text;
  const char *prepare_done_text;
  LauncherJobFn prepare_disc_progress_fn;
  LauncherJobFn rebuild_fn;
  int32_t build_after_prepare;
  int32_t restart_after_build;
  const char *rebuild_text;
  const char *rebuild_done_text;
  LauncherJobFn pgo_optimize_fn;
  const char *pgo_text;
  const char *pgo_done_text;
  LauncherJobFn fmv_timing_fn;
  const char *fmv_timing_text;
  const char *fmv_timing_done_text;
  int32_t setup_requires_prepare;
  int32_t needs_toolchain;
  LauncherToolchainCheckFn toolchain_check_fn;
  LauncherEnsureToolchainFn ensure_toolchain_fn;
  int32_t offer_perspective_textures;
  int32_t offer_rewind;
  int32_t offer_vsync;
  int32_t offer_setup_wizard;
  LauncherToolchainVersionFn toolchain_version_fn;
  LauncherToolchainStatusFn toolchain_status_fn;
  const char *aspect_label;
  const char *aspect_tooltip;
  const LauncherSettings *defaults;
  int32_t offer_assist_tools;
  const char *assist_note;
  const char *credits_text;
  int32_t host_manages_input;
  const char *const *hotkey_labels;
  int32_t hotkey_count;
  int32_t offer_identity;
  const char *identity_text;
  int32_t offer_shader;
  int32_t offer_fmv_filter;
  const int32_t *hotkey_default_keys;
  const int32_t *hotkey_default_pads;
  int32_t fast_forward_min;
  int32_t fast_forward_max;
  int32_t offer_rom_patch;
  const char *rom_patch_note;
  const char *rom_patch_cache_dir;
  const char *rom_patch_expected_sha1;
  const LauncherDiscEntry *discs;
  int32_t disc_count;
  const void *icon;
  LauncherSaveDiscsFn save_discs_fn;
  int32_t offer_virtual_stylus;
  LauncherMatchSbiFn match_sbi_fn;
  int32_t offer_frame_blend;
  int32_t offer_run_ahead;
  int32_t offer_display_aspect;
  int32_t skip_settings_load;
  int32_t offer_open_launcher_hotkey;
  int32_t offer_scanlines;
  const char *const *netplay_modes;
  int32_t netplay_mode_count;
  const char *const *rom_patterns;
  int32_t rom_pattern_count;
  const char *rom_filter_text;
  const char *bios_name;
  const char *const *bios_patterns;
  int32_t bios_pattern_count;
  const char *bios_filter_text;
  LauncherBiosVerifyFn bios_verify;
  void *bios_verify_user;
  int32_t host_keeps_sidecars;
  const char *const *internal_resolution_labels;
  const int32_t *internal_resolution_values;
  int32_t internal_resolution_count;
  const char *internal_resolution_note;
  int32_t offer_dynamic_resolution;
  int32_t offer_render_pipeline;
  LauncherViewChangedFn view_changed;
  LauncherBiosPrepareFn bios_prepare_fn;
  const char *bios_prepare_title_text;
  const char *bios_prepare_note_text;
  const char *bios_prepare_button_text;
  const char *bios_prepare_progress_text;
  const char *bios_ready_text;
  int32_t hotkey_initial;
  uint32_t quality_mask;
  int32_t quality_detected;
  const char *quality_detect_note;
  LauncherQualityApplyFn quality_apply_fn;
  LauncherQualityRedetectFn quality_redetect_fn;
  const void *game_menu_rows;
  uint64_t game_menu_count;
  const void *game_menu_callbacks;
  const char *about_text;
  const char *about_picture;
  const char *about_link;
  const char *about_link_label;
  // The host's load check of the chosen media: an image it cannot load is never shown as ready,
  // offered for play or remembered. Null: no check beyond the digests.
  LauncherMediaCheckFn media_check;
  void *media_check_user;
  LauncherMediaShownFn media_shown;  // null: title and noun stay the descriptor's
  void *media_shown_user;
  // The toolchain an automatic download may fetch: its version and the SHA-256 of its archive (64
  // hex digits). Without both the launcher offers no download, only an archive the user picks.
  const char *toolchain_pinned_version;
  const char *toolchain_sha256;
  // The program a successful build produces; a restart after a build starts only this file.
  const char *rebuilt_program_path;
};

// ---- The settings record (the model keeps a working copy and a copy of the host defaults)

constexpr int kLauncherPlayers = 8;
constexpr int kLauncherButtons = 24;
constexpr int kLauncherHotkeys = 8;
constexpr int kLauncherPathMax = 512;

struct LauncherSettings {
  int32_t output_method;
  int32_t window_scale;
  int32_t fullscreen;
  int32_t ignore_aspect_ratio;
  int32_t linear_filtering;
  int32_t widescreen;
  int32_t enable_audio;
  int32_t audio_freq;
  int32_t volume;
  int32_t player_source[kLauncherPlayers];  // 0 none, 1 keyboard, 2 gamepad
  int32_t deadzone[kLauncherPlayers];
  int32_t skip_launcher;
  int32_t msu1_enabled;
  char msu1_dir[kLauncherPathMax];
  int32_t pad_mode[kLauncherPlayers];
  int32_t display_aspect;
  int32_t window_size;
  int32_t renderer_index;
  int32_t supersampling, aa, texture_filter, screen_kind, frame_interp, interp_fps, spu_hq, skip_fmv,
      turbo_loads, language;
  char bios_path[kLauncherPathMax];
  char memcard_path[2][kLauncherPathMax];
  int32_t memcard_enabled[2];
  char audio_device[128];
  char tpak_rom_path[4][kLauncherPathMax];
  char tpak_save_path[4][kLauncherPathMax];
  int32_t tpak_enabled[4];  // +1 on, -1 off, 0 not set
  int32_t mouse_source;
  float mouse_sensitivity;
  int32_t mouse_invert_x;
  int32_t mouse_invert_y;
  int32_t mouse_bind[3];
  int32_t integer_scale;
  int32_t hdpack_enabled;
  char hdpack_dir[kLauncherPathMax];
  int32_t ws_cells;
  int32_t adaptive_view;
  char player_name[64];
  uint8_t netplay_match[248];
  char pad_guid[kLauncherPlayers][40];
  float gyro_sensitivity;
  int32_t scaling_filter, affine_filter;
  char solar_zip[16];
  char solar_country[8];
  int32_t solar_source;
  int32_t solar_manual_step;
  int32_t solar_full_sun;
  int32_t display_layout, geometry_correction, perspective_textures;
  int32_t multitap_enabled, multitap_analog_enabled;
  int32_t assist_enabled;
  int32_t keys[kLauncherPlayers][kLauncherButtons];  // SDL scancodes, 0 unbound
  int32_t pads[kLauncherPlayers][kLauncherButtons];  // pad binding codes, 0 unbound
  int32_t fast_forward_speed;
  int32_t hotkey_keys[kLauncherHotkeys];
  int32_t hotkey_pads[kLauncherHotkeys];
  int32_t rewind_depth;
  int32_t rewind_interval;
  char identity_name[64];
  char shader[kLauncherPathMax];
  int32_t fmv_filter;
  int32_t vsync;
  int32_t rom_patch_enabled;
  char rom_patch_path[kLauncherPathMax];
  char rom_patch_source[kLauncherPathMax];
  char rom_patch_output_sha1[41];
  char rom_patch_output_crc[9];
  int32_t rewind_enabled;
  int32_t disc_number;
  int32_t virtual_stylus;
  int32_t frame_blend;
  int32_t run_ahead;
  char renderer[64];
  int32_t pad_id_plus_one[kLauncherPlayers];
  int32_t scanlines, scanline_strength_pct;
  int32_t netplay_view;
  int32_t internal_resolution;
  int32_t zapper_mouse;      // +1 on, -1 off, 0 not set
  int32_t zapper_crosshair;  // +1 on, -1 off, 0 not set
  int32_t dynamic_resolution, dynamic_resolution_min, render_thread, present_thread, smooth_motion,
      quality_preset, quality_base_preset;
};
static_assert(sizeof(KelmNetplayLaunch) == sizeof(LauncherSettings::netplay_match), "a launch fills netplay_match");

// ---- Console profiles

struct LauncherProfileButton {
  const char *label;
  int32_t index;
};

struct LauncherPadMode {
  int32_t value;
  const char *label;
  int32_t button_count;
};

typedef uint32_t (*LauncherMemcardPreviewFn)(const char *path);
typedef bool (*LauncherProfileIdentifyFn)(LauncherModel *model, LauncherDiscIdentity *out);

struct LauncherSystemProfile {
  const char *id;
  const char *name;
  const char *short_id;
  const char *media_noun;
  const LauncherProfileButton *buttons;
  int32_t button_count;
  const char *pad_image;
  const char *pad_image_analog;
  const char *pad_image_digital;
  int32_t max_players;
  int32_t key_slots;
  const LauncherPadMode *pad_modes;
  int32_t pad_mode_count;
  int32_t offers_pad_bindings;
  const int32_t *grid_order;
  int32_t grid_columns;
  int32_t grid_rows;
  int32_t pak_per_player;
  int32_t save_kind;      // 0 none, 1 battery save and password, 2 memory cards
  int32_t memcard_slots;
  LauncherMemcardPreviewFn memcard_preview;
  int32_t offer_ws_cells;
  int32_t disc_based;
  LauncherProfileIdentifyFn identify_disc_fn;
  uint32_t hotkey_mask;  // bit i: hotkey i of kHotkeyNames
  const char *const *dashboard_panels;   // null-terminated panel ids
  const char *const *settings_panels;
  const char *const *controller_panels;
  const char *const *screen_kinds;
  int32_t screen_kind_count;
  const char *const *rom_patterns;
  int32_t rom_pattern_count;
  const char *rom_filter_text;
  const char *const *renderer_labels;  // null-terminated
  int32_t fixed_sample_rate;
  const char *brand_image;
  const char *wordmark_image;
};

extern const LauncherSystemProfile kSystemProfileNes, kSystemProfilePsx, kSystemProfileSnes,
    kSystemProfileN64, kSystemProfileGenesis, kSystemProfileGba, kSystemProfileGbc, kSystemProfileGb,
    kSystemProfileNds, kSystemProfile_smsgg, kSystemProfile_vb;

// The profile a descriptor's console name selects (snes without a descriptor).
const LauncherSystemProfile *launcher_profile_select(const LauncherGameInfo *info);

// ---- Shared names and labels

extern const char *const kButtonNames[12];
extern const char *const kHotkeyNames[18];
extern const char *const kViewNames[8];

int lps_streq_ci(const char *a, const char *b);
const char *launcher_button_name(int index);
const char *launcher_hotkey_name(int index);
const char *launcher_view_name(int index);
const char *launcher_model_scale_label(const LauncherModel *model);
const char *launcher_model_freq_label(const LauncherModel *model);
const char *launcher_model_player_src_label(const LauncherModel *model, int player);
const char *launcher_model_relay_error_text(const char *code, int no_connection);
