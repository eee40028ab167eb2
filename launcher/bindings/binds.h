// The binding glue between the launcher's screens and the console binding stores: which store a
// rebind goes to (by the profile id), the label texts of the model that the controller screens
// draw, the launcher hotkeys in config.ini's [KeyMap], the NES camera keys and Zapper switches,
// and the routing of input captured during a binding capture. Players are 1-based here; codes are
// SDL scancodes (512 + button for mouse buttons 1-5). A store write that fails leaves the label as
// the store holds it and names the failure in the model's bind_message.
#pragma once
#include <SDL.h>

#include <string>

#include "launcher/bindings/glue_calls.h"
#include "launcher/model/model.h"
#include "launcher/shell/platform.h"

extern const char *const kHotkeyKey[18];
extern const char *const kHotkeyDef[18];

void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path);
void launcher_binds_set_button(LauncherModel *model, int player, int button, int code);
void launcher_binds_set_button_slot(LauncherModel *model, int player, int button, int slot, int code);
void launcher_binds_set_field(LauncherModel *model, int player, int button, int slot, int kind, int code);
// kind 0 clear, 1 pad button, 2 axis (sign gives the direction).
void launcher_binds_set_pad_button(LauncherModel *model, int player, int button, int kind, int code, int sign);
void launcher_binds_reset_player(LauncherModel *model, int player);
void launcher_binds_set_camera(LauncherModel *model, int index, int code);
void launcher_binds_reset_camera(LauncherModel *model);
void launcher_binds_refresh_camera(LauncherModel *model);
// Writes both Zapper switches into the keybinds file (whatever the profile); 1 when written.
int launcher_binds_set_zapper(int mouse, int crosshair);
void launcher_binds_set_hotkey(LauncherModel *model, int index, int key, int modifiers);

// A key label: "(unbound)" for 0, "Mouse1".."Mouse5" for 513-517, else SDL's scancode name.
void kui_binds_key_text(int code, char out[32]);
// The [KeyMap] text of a hotkey: "Ctrl+", "Alt+", "Shift+" as held, then SDL's key name; "None".
void kui_binds_hotkey_text(int key, int modifiers, char out[64]);

// One input event while a capture runs (the frame loop decides which events come here): cancels
// on Escape, unbinds on Backspace, and stores a key, mouse button, pad button, chord or axis in
// the settings record (host shortcuts, and player cells of a host that manages input) or in the
// console's store; then the capture ends or the map-all sequence moves on.
void kui_binds_route_capture(LauncherModel *model, const SDL_Event *event, const LauncherGamepad *pads,
                             int pad_count);
