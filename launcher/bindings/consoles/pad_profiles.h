// The PlayStation and Nintendo 64 pad profiles: each pad a player uses is remembered in the
// console's pad mapping store (input.ini beside the keybinds file) with its name, whether the
// user chose the name, and its deadzone. These tie the model's per-player pad fields to those
// profiles: save, rename and forget on request, apply when a pad is chosen, keep PlayStation
// players in step with the connected pads each frame, and store every PlayStation pad once more
// before the game starts. Each acts only for the profile id it names; players are 1-8 unless
// noted. The writing ones answer 0 when the file could not be written (bind_message says so).
#pragma once
#include "launcher/model/model.h"
#include "launcher/shell/platform.h"

int launcher_binds_save_psx_gamepad(LauncherModel *model, int player);
int launcher_binds_save_n64_gamepad(LauncherModel *model, int player);
int launcher_binds_rename_psx_gamepad(LauncherModel *model, int player, const char *name);
int launcher_binds_rename_n64_gamepad(LauncherModel *model, int player, const char *name);
int launcher_binds_delete_psx_gamepad(LauncherModel *model, int player);
int launcher_binds_delete_n64_gamepad(LauncherModel *model, int player);
int launcher_binds_save_psx_keyboard(LauncherModel *model, int player);
// Player 0-based (forced into 0-7).
void launcher_binds_apply_psx_pad_profile(LauncherModel *model, int player);
void launcher_binds_hydrate_psx_pad_names(LauncherModel *model);
int launcher_binds_psx_known_count();
int launcher_binds_psx_known_at(int index, char *guid, int guid_size, char *name, int name_size);
int launcher_binds_psx_name_is_custom(const char *guid);
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherGamepad *pads, int count);
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherGamepad *pads, int count);
// The display name of a pad with no better name: "Controller" and its GUID, or its last 8 characters.
void kui_pad_display_name(const char *guid, char *out, int size);
