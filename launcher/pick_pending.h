// The three pick builders the settings panels call. The pick requests with the built-in browser
// come with other launcher work (launcher/pick_requests.h); until they land, pick_pending.cpp
// stands in with the native dialogs alone (no built-in browser). Once pick_requests.h is there this
// header only forwards to it and pick_pending.cpp compiles to nothing: delete both then.
#pragma once
#if __has_include("launcher/pick_requests.h")
#include "launcher/pick_requests.h"
#else
#include <functional>
#include <string>
#include <vector>

#include "launcher/model.h"

namespace kui {

void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns, const char *filter_label,
                  std::function<void(const char *)> on_pick);
void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> on_pick);
void request_bios_picker(LauncherModel *model, const char *title, bool embedded);

}  // namespace kui
#endif
