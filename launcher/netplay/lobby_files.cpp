// The lobby's file requirements, asked of the netplay service (the room's mod plan) and of the mod
// table (what each feature needs and whether the local selection is accepted). Nothing is cached.
#include "launcher/netplay/lobby_files.h"

#include <cstring>

namespace kui {

namespace {

// The non-empty items of a text split at every `sep`.
std::vector<std::string> split(const char *text, char sep) {
  std::vector<std::string> items;
  std::string item;
  // The loop visits the terminator too and treats it as a separator, so the last item is stored
  // before the break. "a,,b" gives "a" and "b", and a null or empty text gives no items.
  for (const char *p = text ? text : "";; p++) {
    if (*p == sep || *p == 0) {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == 0) break;
    } else {
      item += *p;
    }
  }
  return items;
}

// Both functions below check this before they call get_resource, which uses the callback pointers
// without testing them.
bool mod_resources_offered(const LauncherModel *model) {
  return model && model->mods && model->mods->resource_count && model->mods->get_resource;
}

// Resource `index` of a feature, cleared first and with its texts ended inside their widths.
bool get_resource(const KelmLauncherCModCallbacks *mods, const char *package, const char *feature, int index,
                  KelmLauncherCModResource *out) {
  // The record starts zeroed, so a field the callback leaves alone reads as empty or 0.
  std::memset(out, 0, sizeof *out);
  if (!mods->get_resource(mods->user, package, feature, index, out)) return false;
  out->id[sizeof out->id - 1] = 0;
  out->label[sizeof out->label - 1] = 0;
  out->description[sizeof out->description - 1] = 0;
  out->path[sizeof out->path - 1] = 0;
  out->status[sizeof out->status - 1] = 0;
  out->patterns[sizeof out->patterns - 1] = 0;
  out->filter[sizeof out->filter - 1] = 0;
  out->kind[sizeof out->kind - 1] = 0;
  return true;
}

}  // namespace

// Works through the plan package by package, splits each feature list, and asks the mod table for
// every resource of each feature. The entries hold copies, so they outlive the callback's buffers.
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel *model,
                                                        const KelmLauncherCNetplayCallbacks *callbacks) {
  std::vector<LobbyMissingFile> missing;
  if (!mod_resources_offered(model) || !callbacks || !callbacks->required_package_count ||
      !callbacks->get_required_package)
    return missing;
  const KelmLauncherCModCallbacks *mods = model->mods;
  const int packages = callbacks->required_package_count(callbacks->user, model, callbacks);
  for (int p = 0; p < packages; p++) {
    KelmLauncherCNetplayRequiredPackage plan;
    std::memset(&plan, 0, sizeof plan);
    // The record is used only when the call succeeds and the entry is in use. The texts are then
    // ended, because the split and the mod table calls read up to the terminator.
    if (!callbacks->get_required_package(callbacks->user, p, &plan) || !plan.in_use) continue;
    plan.package_id[sizeof plan.package_id - 1] = 0;
    plan.package_label[sizeof plan.package_label - 1] = 0;
    plan.feature_ids[sizeof plan.feature_ids - 1] = 0;
    for (const std::string &feature : split(plan.feature_ids, ',')) {
      const int resources = mods->resource_count(mods->user, plan.package_id, feature.c_str());
      for (int r = 0; r < resources; r++) {
        KelmLauncherCModResource res;
        if (!get_resource(mods, plan.package_id, feature.c_str(), r, &res) || !res.required || res.satisfied)
          continue;
        bool listed = false;
        // Duplicates are found by label alone, across packages and features. If two features both
        // need a file labelled "Disc 2", the first one met is kept, with its own package and
        // feature ids.
        for (const LobbyMissingFile &f : missing) listed = listed || std::strcmp(f.resource.label, res.label) == 0;
        if (!listed) missing.push_back({plan.package_id, feature, plan.package_label, res});
      }
    }
  }
  return missing;
}

std::string lobby_files_labels(const LauncherModel *model, const char *list) {
  std::vector<std::string> labels;
  // Keeps the order in which labels are first seen, which is the order of the joined text.
  auto add = [&](const std::string &label) {
    for (const std::string &l : labels)
      if (l == label) return;
    labels.push_back(label);
  };
  for (const std::string &item : split(list, ';')) {
    // Only the first slash divides, so "pkg/a/b" is package "pkg" and feature "a/b". An item
    // without a slash is dropped.
    const size_t slash = item.find('/');
    if (slash == std::string::npos) continue;
    const std::string package = item.substr(0, slash), feature = item.substr(slash + 1);
    bool labelled = false;
    if (mod_resources_offered(model)) {
      const KelmLauncherCModCallbacks *mods = model->mods;
      const int resources = mods->resource_count(mods->user, package.c_str(), feature.c_str());
      for (int r = 0; r < resources; r++) {
        KelmLauncherCModResource res;
        // The satisfied flag is not consulted here: it tells about the local selection, while the
        // list may describe another member's needs.
        if (!get_resource(mods, package.c_str(), feature.c_str(), r, &res) || !res.required || !res.label[0]) continue;
        add(res.label);
        // Set even when add() found the label already listed, so a feature whose files were named
        // earlier does not also appear under its identifier.
        labelled = true;
      }
    }
    if (!labelled) add(feature);
  }
  std::string out;
  for (const std::string &l : labels) {
    if (!out.empty()) out += ", ";
    out += l;
  }
  return out;
}

}  // namespace kui
