// The files a netplay room's mods need: what the local user still lacks, and a member's list of
// still-needed files in words people read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/mod_table.h"
#include "launcher/model.h"

struct KelmLauncherCNetplayRequiredPackage {
  char package_id[128];
  char package_label[64];
  int32_t in_use;
  uint8_t reserved[296];
  char feature_ids[192];  // separated by ","
};

struct LobbyMissingFile {
  std::string package_id;
  std::string feature_id;
  std::string package_label;
  KelmLauncherCModResource resource;
};

namespace kui {

std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel *model,
                                                        const KelmLauncherCNetplayCallbacks *callbacks);
std::string lobby_files_labels(const LauncherModel *model, const char *list);

}  // namespace kui
