// Which mod features and packages the Mods page shows. A host may mark a feature as concealed (not
// meant for players, such as a developer instrument) and may ask through its table that concealed
// features be hidden. These read only the records and the table and keep no state.
#pragma once
#include <cstdint>

#include "launcher/mods/mod_table.h"

// 1 when the feature is concealed and the table hides concealed features.
int launcher_mod_feature_concealed(const KelmLauncherCModCallbacks *table, const KelmLauncherCModFeature *feature);
// Whether a feature appears in a list: an ordinary one always; a concealed one only while it is
// enabled and the table does not hide concealed features.
int launcher_mod_feature_listed(const KelmLauncherCModCallbacks *table, const KelmLauncherCModFeature *feature);
// 0 only when the table hides concealed features and every feature of the package is concealed.
int launcher_mod_package_listed(const KelmLauncherCModCallbacks *table, const char *package_id);
int launcher_mod_listed_feature_count(const KelmLauncherCModCallbacks *table);
