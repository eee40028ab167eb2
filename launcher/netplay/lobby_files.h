// The files a netplay room's mods need: which the local user still has to select, and how another
// member's list of still-needed files reads for people. Both ask the host again on every call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/model/model.h"
#include "launcher/mods/mod_table.h"

// One package of the room's mod plan, as the netplay service fills it (cleared before the call).
struct KelmLauncherCNetplayRequiredPackage {
  char package_id[128];    // as the mod table knows it
  char package_label[64];  // kept in the missing-file entries
  int32_t in_use;          // 0: the entry does not count
  uint8_t reserved[296];   // not read by the launcher
  char feature_ids[192];   // the package's features the room uses, separated by ","
};

// One file the local user still has to select.
struct LobbyMissingFile {
  std::string package_id;
  std::string feature_id;
  std::string package_label;
  KelmLauncherCModResource resource;  // as the mod table gave it; its label names the file
};

namespace kui {

// The required resources of the room's plan that the local selection does not satisfy, one per
// label, in the service's package order, then feature order, then resource order. Empty when the
// mod table or the netplay table lacks the operations.
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel *model,
                                                        const KelmLauncherCNetplayCallbacks *callbacks);
// The labels of a needed-files list ("package/feature" items separated by ";"), each once, joined
// by ", "; a feature without required resources (or without a mod table) reads as its identifier.
std::string lobby_files_labels(const LauncherModel *model, const char *list);

}  // namespace kui
