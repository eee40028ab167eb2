// The pick dispatcher and its request builders: a request goes to the native dialog, and to the
// built-in browser when no native dialog is there or it cannot run.
#include "launcher/screens/pick_requests.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "launcher/shell/pickers.h"

namespace kui {

// Records that a native dialog failed to run. ui_pick does not consult it, so the next request
// tries the native dialog again.
bool g_native_picker_failed = false;

namespace {

// Shared by all native picks, so a path given to a callback holds only until the next pick; a
// callback that keeps it must copy it.
char g_pick_buf[kLauncherPathMax];

// Follows links and rejects folders, null and empty paths.
bool regular_file(const char *path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> pattern_list(const char *const *patterns, int count) {
  std::vector<std::string> out;
  if (!patterns) return out;
  for (int i = 0; i < count; i++)
    if (patterns[i]) out.push_back(patterns[i]);
  return out;
}

}  // namespace

// Without a native picker the whole request, callback included, moves to the built-in browser.
// Otherwise the native dialog runs first and its callback is called before this returns.
void ui_pick(LauncherModel *model, PickRequest request) {
  if (!launcher_native_file_picker_available()) {
    open_builtin_picker(model, std::move(request));
    return;
  }
  std::vector<const char *> patterns;
  // These pointers borrow from the request's strings, so the request must stay unmoved until the
  // native call has returned.
  for (const std::string &p : request.patterns) patterns.push_back(p.c_str());
  const char *title = request.title.empty() ? nullptr : request.title.c_str();
  const char *label = request.filter_label.empty() ? nullptr : request.filter_label.c_str();
  const int count = int(patterns.size());
  const char *const *list = count ? patterns.data() : nullptr;
  // Starting at -1 sends an unknown kind to the built-in browser as well.
  int r = -1;
  switch (request.kind) {
    case 0: r = launcher_try_pick_file(title, list, count, label, g_pick_buf, sizeof g_pick_buf); break;
    case 1: r = launcher_try_pick_save_file(title, list, count, label, g_pick_buf, sizeof g_pick_buf); break;
    case 2: r = launcher_try_pick_folder(title, g_pick_buf, sizeof g_pick_buf); break;
    default: break;
  }
  // 1 means a path was chosen and 0 that none was; both are final, and the callback gets null for
  // 0. Any other result counts as a dialog that could not run.
  if (r == 1 || r == 0) {
    if (request.on_pick) request.on_pick(r == 1 ? g_pick_buf : nullptr);
    return;
  }
  g_native_picker_failed = true;
  open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns, const char *filter_label,
                  std::function<void(const char *)> on_pick) {
  PickRequest r;
  // A std::string cannot be built from null, so null becomes empty here and ui_pick turns empty
  // back into null for the native call.
  r.title = title ? title : "";
  r.patterns = std::move(patterns);
  r.filter_label = filter_label ? filter_label : "";
  r.on_pick = std::move(on_pick);
  ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> on_pick) {
  PickRequest r;
  r.kind = 2;
  r.title = title ? title : "";
  r.on_pick = std::move(on_pick);
  ui_pick(model, std::move(r));
}

// Fills in everything but the callback, which each caller adds. Browsing starts at the model's
// current game file if that is a regular file, else at the one named by the environment variable;
// if neither exists, no starting path is set.
PickRequest rom_pick_request(const LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_label, bool embedded) {
  PickRequest r;
  r.title = title && title[0] ? title : "Select game file";
  r.patterns = pattern_list(patterns, count);
  r.filter_label = filter_label ? filter_label : "";
  r.embedded = embedded;
  const char *hint = std::getenv("KELM_DISC_HINT");
  if (model && regular_file(model->rom_path)) r.initial_path = model->rom_path;
  else if (regular_file(hint)) r.initial_path = hint;
  return r;
}

void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool embedded) {
  PickRequest r = rom_pick_request(model, title, patterns, count, filter_label, embedded);
  // The model is captured as a bare pointer and must outlive the request, which the built-in
  // browser may hold after this function returns.
  r.on_pick = [model](const char *path) {
    if (path) launcher_model_set_rom(model, path);
  };
  ui_pick(model, std::move(r));
}

void request_disc_slot_picker(LauncherModel *model, int slot, const char *title, const char *const *patterns,
                              int count, const char *filter_label, bool embedded) {
  PickRequest r = rom_pick_request(model, title, patterns, count, filter_label, embedded);
  // The slot is captured by value, so the choice goes to the slot this request was made for.
  r.on_pick = [model, slot](const char *path) {
    if (path) launcher_model_set_disc_path(model, slot, path);
  };
  ui_pick(model, std::move(r));
}

GameImagePatterns game_image_patterns(const LauncherModel *model) {
  GameImagePatterns g;
  if (!model) return g;
  // The game's own patterns win over the profile's, but only with a positive count. Patterns,
  // count and label come from the same source, so a label never describes another list; all are
  // borrowed pointers.
  if (model->info.rom_patterns && model->info.rom_pattern_count > 0) {
    g.patterns = model->info.rom_patterns;
    g.count = model->info.rom_pattern_count;
    g.label = model->info.rom_filter_text;
  } else if (model->profile && model->profile->rom_patterns && model->profile->rom_pattern_count > 0) {
    g.patterns = model->profile->rom_patterns;
    g.count = model->profile->rom_pattern_count;
    g.label = model->profile->rom_filter_text;
  }
  return g;
}

void lobby_pick_game_rom(LauncherModel *model) {
  char title[64];
  const char *noun = model && model->media_noun && model->media_noun[0] ? model->media_noun : "ROM";
  // Gives "Select ROM" when the model has no noun; a long noun is cut to fit the 64 bytes.
  std::snprintf(title, sizeof title, "Select %s", noun);
  const GameImagePatterns g = game_image_patterns(model);
  request_rom_picker(model, title, g.patterns, g.count, g.label, false);
}

void request_bios_picker(LauncherModel *model, const char *title, bool embedded) {
  PickRequest r;
  r.title = title && title[0] ? title : "Select BIOS file";
  // The model's patterns may come without a label and then get a plain one. The fallback sets
  // both, so its label matches its two patterns.
  if (model && model->info.bios_patterns && model->info.bios_pattern_count > 0) {
    r.patterns = pattern_list(model->info.bios_patterns, model->info.bios_pattern_count);
    r.filter_label = model->info.bios_filter_text ? model->info.bios_filter_text : "BIOS image";
  } else {
    r.patterns = {"*.bin", "*.rom"};
    r.filter_label = "BIOS image (.bin .rom)";
  }
  // Unlike the game file, the stored BIOS path is passed on without a check that the file exists.
  if (model && model->settings.bios_path[0]) r.initial_path = model->settings.bios_path;
  r.embedded = embedded;
  r.on_pick = [model](const char *path) {
    if (path) launcher_model_request_bios_path(model, path);
  };
  ui_pick(model, std::move(r));
}

}  // namespace kui
