/*
 * Decides from a feature's concealed and enabled flags and the table's hide_concealed switch what
 * the Mods page lists. The package and count functions walk the host's features afresh on each
 * call, so an answer holds only until the host's list changes.
 */
#include "launcher/mods/mod_visibility.h"

#include <cstring>

namespace {

bool hides_concealed(const KelmLauncherCModCallbacks *t) { return t && t->hide_concealed != 0; }

// A record filled by the host is read only within its own array.
bool same_package(KelmLauncherCModFeature &f, const char *id) {
  f.package_id[sizeof f.package_id - 1] = 0;
  return std::strcmp(f.package_id, id) == 0;
}

}  // namespace

int launcher_mod_feature_concealed(const KelmLauncherCModCallbacks *t, const KelmLauncherCModFeature *f) {
  return f && f->concealed && hides_concealed(t) ? 1 : 0;
}

int launcher_mod_feature_listed(const KelmLauncherCModCallbacks *t, const KelmLauncherCModFeature *f) {
  if (!f) return 0;
  if (!f->concealed) return 1;
  return !hides_concealed(t) && f->enabled ? 1 : 0;
}

int launcher_mod_package_listed(const KelmLauncherCModCallbacks *t, const char *package_id) {
  if (!t || !t->feature_count || !t->get_feature || !package_id || !hides_concealed(t)) return 1;
  const int32_t count = t->feature_count(t->user);
  if (count <= 0) return 1;
  bool seen = false;
  for (int32_t i = 0; i < count; i++) {
    KelmLauncherCModFeature f{};
    // A record the host did not fill counts neither for nor against the package.
    if (!t->get_feature(t->user, i, &f) || !same_package(f, package_id)) continue;
    if (!f.concealed) return 1;
    seen = true;
  }
  // When no feature belongs to the package, seen stays false and the package is listed.
  return seen ? 0 : 1;
}

int launcher_mod_listed_feature_count(const KelmLauncherCModCallbacks *t) {
  if (!t || !t->feature_count || !t->get_feature) return 0;
  const int32_t count = t->feature_count(t->user);
  int listed = 0;
  for (int32_t i = 0; i < count; i++) {
    KelmLauncherCModFeature f{};
    if (t->get_feature(t->user, i, &f) && launcher_mod_feature_listed(t, &f)) listed++;
  }
  return listed;
}
