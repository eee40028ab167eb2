// Every file or folder the launcher screens ask for is one PickRequest run by ui_pick: the desktop's
// native dialog first, the built-in browser when there is none or it cannot run. The callback gets
// a UTF-8 path, or null when the user cancelled; a native pick calls it before ui_pick returns, a
// built-in one when the user confirms or cancels in a later frame. UI thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/model/model.h"

namespace kui {

struct PickRequest {
  int32_t kind = 0;  // 0 open an existing file, 1 a file to save, 2 a folder
  std::string title;  // empty: the dialog's own default
  std::vector<std::string> patterns;  // such as "*.nes"; empty: every file
  std::string filter_label;
  std::string initial_path;  // where the built-in browser starts; never given to a native dialog
  bool embedded = false;     // drawn by the setup wizard inside its own modal
  std::function<void(const char *path)> on_pick;
};

// Set the first time a native dialog could not be used; never cleared during a run. The game panel
// then offers its built-in browse button.
extern bool g_native_picker_failed;

// The longest path a pick hands on: the model's path fields hold 511 bytes, and a cut path would
// name another file, so longer ones are refused.
constexpr int kPickPathMax = kLauncherPathMax - 1;

void ui_pick(LauncherModel *model, PickRequest request);
void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns, const char *filter_label,
                  std::function<void(const char *)> on_pick);
void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> on_pick);

// A game-image request without a callback, starting at the current image (else KELM_DISC_HINT's file).
PickRequest rom_pick_request(const LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_label, bool embedded);
// The same request whose callback hands a chosen path to launcher_model_set_rom.
void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool embedded);
void request_disc_slot_picker(LauncherModel *model, int slot, const char *title, const char *const *patterns,
                              int count, const char *filter_label, bool embedded);
void lobby_pick_game_rom(LauncherModel *model);
void request_bios_picker(LauncherModel *model, const char *title, bool embedded);

// The game image's patterns and label: the descriptor's when it gives any, else the profile's,
// else none (every file, no label).
struct GameImagePatterns {
  const char *const *patterns = nullptr;
  int count = 0;
  const char *label = nullptr;
};
GameImagePatterns game_image_patterns(const LauncherModel *model);

// ---- The built-in browser (one pick at a time)

// Starts a pick with the request moved in; a pick already open is dropped without its callback.
void open_builtin_picker(const LauncherModel *model, PickRequest request);
// Ends the pick (path null for a cancel): the browser closes, then the callback runs once.
void builtin_picker_finish(const char *path);
// Whether a file name passes the open pick's patterns.
bool builtin_picker_matches(const std::string &path);
bool builtin_picker_open();

}  // namespace kui
