// Which mod features and packages the Mods page lists: concealed features against the table's
// hide flag, packages made only of concealed features, and what the walks over the host's features
// do with records the host did not fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/mods/mod_visibility.h"

namespace {

KelmLauncherCModFeature feature(const char *package, int concealed, int enabled) {
  KelmLauncherCModFeature f{};
  std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
  f.concealed = concealed;
  f.enabled = enabled;
  return f;
}

// A host's feature list; entries the host cannot fill answer 0. Every record handed in must come
// zeroed, as the table's convention asks.
struct Host {
  std::vector<KelmLauncherCModFeature> features;
  std::vector<bool> fails;
  int dirty_records = 0;
  KelmLauncherCModCallbacks table{};
  explicit Host(int hide) {
    table.user = this;
    table.hide_concealed = hide;
    table.feature_count = [](void *u) -> int32_t { return int32_t(static_cast<Host *>(u)->features.size()); };
    table.get_feature = [](void *u, int32_t i, KelmLauncherCModFeature *out) -> int32_t {
      Host *h = static_cast<Host *>(u);
      static const KelmLauncherCModFeature zero{};
      if (std::memcmp(out, &zero, sizeof zero) != 0) h->dirty_records++;
      if (i < 0 || size_t(i) >= h->features.size() || (size_t(i) < h->fails.size() && h->fails[size_t(i)])) {
        std::memset(out, 0x5A, sizeof *out);  // a failed call may leave anything behind
        return 0;
      }
      *out = h->features[size_t(i)];
      return 1;
    };
  }
};

TEST(ModVisibility, ConcealedFeaturesAgainstTheHideFlag) {
  struct Case {
    int table;  // 0 none, 1 hide_concealed 0, 2 hide_concealed 1
    int concealed, enabled;
    int want_concealed, want_listed;
  } cases[] = {
      {0, 0, 0, 0, 1}, {0, 0, 1, 0, 1}, {0, 1, 0, 0, 0}, {0, 1, 1, 0, 1},  // no table: the feature's own flags
      {1, 0, 0, 0, 1}, {1, 0, 1, 0, 1}, {1, 1, 0, 0, 0}, {1, 1, 1, 0, 1},  // shown while enabled
      {2, 0, 0, 0, 1}, {2, 0, 1, 0, 1}, {2, 1, 0, 1, 0}, {2, 1, 1, 1, 0},  // never shown
  };
  for (const Case &c : cases) {
    KelmLauncherCModCallbacks t{};
    t.hide_concealed = c.table == 2;
    const KelmLauncherCModCallbacks *table = c.table ? &t : nullptr;
    const KelmLauncherCModFeature f = feature("p", c.concealed, c.enabled);
    SCOPED_TRACE(testing::Message() << "table " << c.table << " concealed " << c.concealed << " enabled " << c.enabled);
    EXPECT_EQ(launcher_mod_feature_concealed(table, &f), c.want_concealed);
    EXPECT_EQ(launcher_mod_feature_listed(table, &f), c.want_listed);
  }
  KelmLauncherCModCallbacks hide{};
  hide.hide_concealed = 1;
  EXPECT_EQ(launcher_mod_feature_listed(&hide, nullptr), 0);
  EXPECT_EQ(launcher_mod_feature_listed(nullptr, nullptr), 0);
  EXPECT_EQ(launcher_mod_feature_concealed(&hide, nullptr), 0);
}

TEST(ModVisibility, PackagesMadeOnlyOfConcealedFeatures) {
  // "secret" has two concealed features, "mixed" one of each, "empty" none, and the failed
  // entry (index 4) would name "mixed" as concealed if its leftovers were read.
  for (int hide : {0, 1}) {
    Host h(hide);
    h.features = {feature("secret", 1, 1), feature("mixed", 1, 0), feature("secret", 1, 0), feature("mixed", 0, 0),
                  feature("ghost", 1, 1)};
    h.fails = {false, false, false, false, true};
    SCOPED_TRACE(hide);
    EXPECT_EQ(launcher_mod_package_listed(&h.table, "secret"), hide ? 0 : 1);
    EXPECT_EQ(launcher_mod_package_listed(&h.table, "mixed"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&h.table, "empty"), 1) << "a package without features is listed";
    EXPECT_EQ(launcher_mod_package_listed(&h.table, "ghost"), 1) << "a failed entry is skipped";
    EXPECT_EQ(launcher_mod_package_listed(&h.table, "secre"), 1) << "ids compare exactly";
    EXPECT_EQ(launcher_mod_package_listed(&h.table, nullptr), 1);
    // Listed features: the ordinary one always, the concealed enabled one only without hiding.
    EXPECT_EQ(launcher_mod_listed_feature_count(&h.table), hide ? 1 : 2);
    EXPECT_EQ(h.dirty_records, 0) << "every record is cleared before the host fills it";
  }
}

TEST(ModVisibility, TablesWithoutTheFeatureSlots) {
  Host h(1);
  h.features = {feature("secret", 1, 1)};
  KelmLauncherCModCallbacks no_count = h.table, no_get = h.table;
  no_count.feature_count = nullptr;
  no_get.get_feature = nullptr;
  for (const KelmLauncherCModCallbacks *t : {&no_count, &no_get}) {
    EXPECT_EQ(launcher_mod_package_listed(t, "secret"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(t), 0);
  }
  EXPECT_EQ(launcher_mod_package_listed(nullptr, "secret"), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
  h.features.clear();
  EXPECT_EQ(launcher_mod_package_listed(&h.table, "secret"), 1) << "no features at all";
}

}  // namespace
