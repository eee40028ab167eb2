// The Super NES pads in the host's config.ini: [GamepadMap] holds each player's live button map
// ("Controls", "ControlsP2": 12 pad names joined with ", "), and one [Controller.<GUID>] section
// per physical pad remembers its map, deadzone and name. Every call reads the file afresh and
// writes through the INI key writer; the writing calls answer 0 when the file was not written.
// Players are 0-1 for the snes_ calls and 1-2 for the launcher_binds_ ones, which act only for the
// "snes" profile.
#pragma once
#include "launcher/model/model.h"
#include "launcher/shell/platform.h"

void snes_gamepad_read_config_order(int player, char out[12][48]);
int snes_gamepad_write_config_order(int player, const char entries[12][48]);
int snes_gamepad_reset_player(int player);
// kind 0 clear, 1 a controller button, 2 an axis (sign its direction); launcher button 0-11.
int snes_gamepad_set_button(LauncherModel *model, int player, int button, int kind, int code, int sign);
void snes_gamepad_label(const char *name, char out[32]);
// The launcher button's pad label for a player (0-1), from the live map.
void snes_gamepad_button_label(int player, int button, char out[32]);
int snes_profile_get(const char *guid, const char *key, char *out, int size);

int launcher_binds_snes_profile_exists(LauncherModel *model, int player);
int launcher_binds_save_snes_gamepad(LauncherModel *model, int player);
int launcher_binds_rename_snes_gamepad(LauncherModel *model, int player, const char *name);
int launcher_binds_delete_snes_gamepad(LauncherModel *model, int player);
void launcher_binds_apply_snes_pad_profile(LauncherModel *model, int player);
void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherGamepad *pads, int count);
