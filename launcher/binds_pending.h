// The other consoles' binding stores as the binding glue calls them (PlayStation keyboard and pads,
// Nintendo 64, Genesis, Game Boy, the generic two-player keyboard store and the Super NES pad map),
// and the per-frame pad upkeep of the PlayStation and Super NES stores. binds_pending.cpp stands in
// for them until those stores land: getters answer "unbound", setters change nothing; every call
// is noted in kui_pending_store_log() so the glue's dispatch can be checked. The real stores
// replace both files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/model.h"
#include "launcher/platform.h"

std::vector<std::string> &kui_pending_store_log();

void kui_psx_binds_init(const char *path);
int32_t kui_psx_binds_get_slot(const char *path, int player, int input, int slot);
void kui_psx_binds_set_slot(const char *path, int player, int input, int slot, int32_t code);
void kui_psx_binds_reset(const char *path, int player);
void kui_psx_pad_binds_init(const char *path);
void kui_psx_pad_binds_label(const char *path, const char *guid, int input, char *out, int size);
void kui_psx_pad_binds_set(const char *path, const char *guid, int input, int kind, int code, int direction);
void kui_psx_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void kui_psx_pad_binds_reset(const char *path, const char *guid);
void kui_pad_binds_sibling_path(const char *base, const char *name, char *out, int size);

void kui_n64_binds_init(const char *path);
void kui_n64_binds_get(const char *path, int device, int input, int slot, int32_t *kind, int32_t *code);
void kui_n64_binds_set(const char *path, int device, int input, int slot, int kind, int32_t code);
void kui_n64_binds_reset_device(const char *path, int device);
void kui_n64_binds_label(int32_t kind, int32_t code, char *out, int size);
void kui_n64_pad_binds_path(const char *base, char *out, int size);
void kui_n64_pad_binds_init(const char *path);
void kui_n64_pad_binds_source(const char *path, const char *guid, int input, char *out, int size);
void kui_n64_pad_binds_set(const char *path, const char *guid, int input, int kind, int code, int direction);
void kui_n64_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void kui_n64_pad_binds_reset(const char *path, const char *guid);

void kui_genesis_binds_init(const char *path);
int32_t kui_genesis_binds_get_key(const char *path, int player, int button);
void kui_genesis_binds_get_pad(const char *path, int player, int button, int32_t *kind, int32_t *index,
                               int32_t *direction);
void kui_genesis_binds_set_key(const char *path, int player, int button, int32_t scancode);
void kui_genesis_binds_set_pad(const char *path, int player, int button, int kind, int index, int direction);
void kui_genesis_binds_reset(const char *path, int player);

void kui_gb_binds_init(const char *path);
int32_t kui_gb_binds_get_slot(const char *path, int action, int slot);
void kui_gb_binds_set_slot(const char *path, int action, int slot, int32_t code);
void kui_gb_binds_reset(const char *path);

void kelmui_keybinds_init(const char *path);
int32_t kelmui_keybinds_get_button(int player, int row);
void kelmui_keybinds_set_button(int player, int row, int32_t scancode);
void kelmui_keybinds_reset_player(int player);
void kelmui_keybinds_save();

void snes_gamepad_set_button(LauncherModel *model, int player, int button, int kind, int code, int sign);
void snes_gamepad_reset_player(int player);

void launcher_binds_hydrate_psx_pad_names(LauncherModel *model);
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherGamepad *pads, int count);
void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherGamepad *pads, int count);
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherGamepad *pads, int count);
