// Stand-in for the pick requests (see pick_pending.h): the native dialog only; a cancel or a
// dialog that cannot run gives the callback null.
#include "launcher/pick_pending.h"

#if !__has_include("launcher/pick_requests.h")
#include "launcher/pickers.h"

namespace kui {

namespace {

// Runs the native file and folder dialogs and passes the outcome to the caller's callback before
// returning. The BIOS request only prepares patterns and a label, then goes through the file pick.
// Every result lands in this one shared buffer, so a callback must copy the path if it needs it
// after the next pick.
char g_pick_buf[kLauncherPathMax];

void finish(int result, const std::function<void(const char *)> &on_pick) {
  if (on_pick) on_pick(result == 1 ? g_pick_buf : nullptr);
}

}  // namespace

void ui_pick_file(LauncherModel *, const char *title, std::vector<std::string> patterns, const char *filter_label,
                  std::function<void(const char *)> on_pick) {
  // These pointers lead into the strings of patterns, which must stay unchanged until the dialog
  // returns.
  std::vector<const char *> p;
  for (const std::string &s : patterns) p.push_back(s.c_str());
  const int r = launcher_try_pick_file(title && title[0] ? title : nullptr, p.data(), int(p.size()),
                                       filter_label && filter_label[0] ? filter_label : nullptr, g_pick_buf,
                                       sizeof g_pick_buf);
  finish(r, on_pick);
}

void ui_pick_folder(LauncherModel *, const char *title, std::function<void(const char *)> on_pick) {
  finish(launcher_try_pick_folder(title && title[0] ? title : nullptr, g_pick_buf, sizeof g_pick_buf), on_pick);
}

void request_bios_picker(LauncherModel *model, const char *title, bool) {
  std::vector<std::string> patterns;
  const char *label = "BIOS image (.bin .rom)";
  // The host's patterns replace the default pair entirely, and null entries are skipped.
  if (model && model->info.bios_patterns && model->info.bios_pattern_count > 0) {
    for (int i = 0; i < model->info.bios_pattern_count; i++)
      if (model->info.bios_patterns[i]) patterns.push_back(model->info.bios_patterns[i]);
    // The default label names .bin and .rom, which may not fit the host's patterns, so a plain
    // label is used when the host gives none.
    label = model->info.bios_filter_text ? model->info.bios_filter_text : "BIOS image";
  } else {
    patterns = {"*.bin", "*.rom"};
  }
  ui_pick_file(model, title && title[0] ? title : "Select BIOS file", std::move(patterns), label,
               [model](const char *path) {
                 if (path) launcher_model_request_bios_path(model, path);
               });
}

}  // namespace kui
#endif
