// The controller side of the launcher model: each player's input source, pad mode and deadzone,
// player 1's mouse and motion settings, the skip-launcher prompt, the binding captures (key, pad,
// host shortcut, launcher hotkey, camera key and the map-all sequence), and the accessories
// beside the pads (players and multitap, paks, memory cards, virtual stylus, light gun, solar
// sensor). Players are 0-based. These change only the model and its settings copy, except that
// a new memory card is written and the light-gun switches may go to the binding glue.
#pragma once
#include <cstdint>

#include "launcher/model/model.h"

// ---- Controller state

int launcher_model_active_button_count(const LauncherModel *model, int player);
void launcher_model_set_pad_mode(LauncherModel *model, int player, int mode);
int launcher_model_cycle_player_src(LauncherModel *model, int player);
void launcher_model_deadzone_delta(LauncherModel *model, int player, int delta);
void launcher_model_set_deadzone(LauncherModel *model, int player, int value);
void launcher_model_set_source(LauncherModel *model, int player, int source, int pad_id, const char *pad_name,
                               const char *pad_guid);
void launcher_model_set_mouse_source(LauncherModel *model, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel *model, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel *model);
void launcher_model_toggle_mouse_invert_y(LauncherModel *model);
void launcher_model_set_mouse_bind(LauncherModel *model, int mouse_button, int button);
void launcher_model_set_gyro_sensitivity(LauncherModel *model, float value);
void launcher_model_request_skip_toggle(LauncherModel *model);
void launcher_model_skip_confirm(LauncherModel *model);
void launcher_model_skip_cancel(LauncherModel *model);

// ---- Captures. The starts return 1 when a capture started, otherwise the button bound.

int launcher_model_begin_capture(LauncherModel *model, int button);
int launcher_model_begin_capture_slot(LauncherModel *model, int button, int slot);
int launcher_model_begin_pad_capture(LauncherModel *model, int button);
void launcher_model_begin_map_all(LauncherModel *model);
void launcher_model_map_all_advance(LauncherModel *model);
void launcher_model_begin_assist_capture(LauncherModel *model, int shortcut, int pad);
LauncherModel *launcher_model_set_captured_key(LauncherModel *model, int scancode);
LauncherModel *launcher_model_set_captured_pad(LauncherModel *model, int code);
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *model, int shortcut, int button);
void launcher_model_reset_player_bindings(LauncherModel *model, int player);
void launcher_model_reset_assist_bindings(LauncherModel *model);
void launcher_model_cancel_capture(LauncherModel *model);
void launcher_model_begin_hk_capture(LauncherModel *model, int index);
void launcher_model_cancel_hk_capture(LauncherModel *model);
void launcher_model_begin_camera_capture(LauncherModel *model, int index);
void launcher_model_cancel_camera_capture(LauncherModel *model);

// The PlayStation buttons in the map-all order.
extern const int32_t kPsxGamepadBindOrder[24];

// ---- Players and multitap (visible player count and pak ports: model.h)

int launcher_model_multitap_available(const LauncherModel *model);
int launcher_model_multitap_enabled(const LauncherModel *model);
void launcher_model_toggle_multitap(LauncherModel *model);
int launcher_model_multitap_analog_available(const LauncherModel *model);
int launcher_model_multitap_analog_enabled(const LauncherModel *model);
void launcher_model_toggle_multitap_analog(LauncherModel *model);
int launcher_model_netplay_room_max_players(const LauncherModel *model, int lan);

// ---- Accessory paks

void launcher_model_set_tpak_rom(LauncherModel *model, int port, const char *path);
void launcher_model_set_tpak_save(LauncherModel *model, int port, const char *path);
void launcher_model_clear_tpak(LauncherModel *model, int port);
int launcher_model_tpak_enabled(const LauncherModel *model, int port);
void launcher_model_toggle_tpak(LauncherModel *model, int port);

// ---- Memory cards (slots 0 and 1)

void launcher_model_set_memcard_path(LauncherModel *model, int slot, const char *path);
// 1 when the card file was written and selected; 0 (nothing changed) otherwise.
int launcher_model_new_memcard(LauncherModel *model, int slot, const char *path);
void launcher_model_toggle_memcard(LauncherModel *model, int slot);
uint16_t launcher_model_memcard_blocks_used(LauncherModel *model, int slot);

// ---- Virtual stylus, light gun, solar sensor

int launcher_model_virtual_stylus_available(const LauncherModel *model);
int launcher_model_virtual_stylus_enabled(const LauncherModel *model);
void launcher_model_toggle_virtual_stylus(LauncherModel *model);
void launcher_model_toggle_zapper_mouse(LauncherModel *model);
void launcher_model_toggle_zapper_crosshair(LauncherModel *model);
void launcher_model_set_solar_zip(LauncherModel *model, const char *text);
void launcher_model_set_solar_country(LauncherModel *model, const char *text);
void launcher_model_set_solar_source(LauncherModel *model, int value);
void launcher_model_set_solar_manual_step(LauncherModel *model, int value);
void launcher_model_set_solar_full_sun(LauncherModel *model, int value);
