// The lobby's file requirements over a small fake mod table and netplay plan: which required files
// the local user still lacks (skipped entries, satisfied files, one entry per label), and how a
// member's needed-files list reads (duplicates, items without "/", features without required files).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/netplay/lobby_files.h"

namespace {

struct Res {
  const char *label;
  int required, satisfied;
  bool fails = false;  // get_resource refuses this index
};

// Backs both callback tables with plain containers. `user` points at this object and `model->mods`
// at its own `mods` member, so a lobby has to stay where it was built and is passed on by
// reference only.
struct FakeLobby {
  std::map<std::string, std::vector<Res>> resources;  // "package/feature"
  std::vector<KelmLauncherCNetplayRequiredPackage> plan;
  std::vector<int> plan_fails;
  std::vector<std::string> asked;  // resource_count calls

  KelmLauncherCModCallbacks mods{};
  KelmLauncherCNetplayCallbacks netplay{};
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();

  FakeLobby() {
    mods.user = this;
    mods.resource_count = [](void *u, const char *p, const char *f) -> int32_t {
      FakeLobby *l = static_cast<FakeLobby *>(u);
      // Logged before the lookup, so a feature that is not in `resources` shows up in `asked` as
      // well.
      l->asked.push_back(std::string(p) + "/" + f);
      auto it = l->resources.find(std::string(p) + "/" + f);
      return it == l->resources.end() ? 0 : int32_t(it->second.size());
    };
    mods.get_resource = [](void *u, const char *p, const char *f, int32_t i, KelmLauncherCModResource *out) -> int32_t {
      FakeLobby *l = static_cast<FakeLobby *>(u);
      // `at` throws for an unknown feature or an index past the count, so a wrong request fails
      // the test instead of reading stray memory.
      const Res &r = l->resources.at(std::string(p) + "/" + f).at(size_t(i));
      if (r.fails) return 0;
      std::snprintf(out->id, sizeof out->id, "res-%d", i);
      // This one label stands for a record whose text fills its whole field without an end.
      if (std::strcmp(r.label, "(unterminated)") == 0) std::memset(out->label, 'L', sizeof out->label);
      else std::snprintf(out->label, sizeof out->label, "%s", r.label);
      out->required = r.required;
      out->satisfied = r.satisfied;
      return 1;
    };
    netplay.user = this;
    netplay.required_package_count = [](void *u, const LauncherModel *m,
                                        const KelmLauncherCNetplayCallbacks *table) -> int32_t {
      FakeLobby *l = static_cast<FakeLobby *>(u);
      EXPECT_EQ(m, l->model.get());
      EXPECT_EQ(table, &l->netplay);
      return int32_t(l->plan.size());
    };
    netplay.get_required_package = [](void *u, int32_t i, KelmLauncherCNetplayRequiredPackage *out) -> int32_t {
      FakeLobby *l = static_cast<FakeLobby *>(u);
      // A refused package is still counted, so the code under test meets a gap in the middle of
      // the plan.
      for (int bad : l->plan_fails)
        if (bad == i) return 0;
      *out = l->plan[size_t(i)];
      return 1;
    };
    model->mods = &mods;
  }
  // Appends to the plan, so the order of calls gives the indices used in `plan_fails`. `features`
  // is a comma-separated list, and its items join `id` to form the keys of `resources`.
  void package(const char *id, const char *label, int in_use, const char *features) {
    KelmLauncherCNetplayRequiredPackage p;
    std::memset(&p, 0, sizeof p);
    std::snprintf(p.package_id, sizeof p.package_id, "%s", id);
    std::snprintf(p.package_label, sizeof p.package_label, "%s", label);
    p.in_use = in_use;
    std::snprintf(p.feature_ids, sizeof p.feature_ids, "%s", features);
    plan.push_back(p);
  }
};

// Two packages of mods over the same disc, a soundtrack with optional extras, a feature with
// nothing required.
void stock(FakeLobby &l) {
  // Each row reads label, required, satisfied. Of these three only the soundtrack folder is
  // missing: the bonus tracks are optional and the voice pack is already there.
  l.resources["snd/music"] = {{"Soundtrack folder", 1, 0}, {"Bonus tracks", 0, 0}, {"Voice pack", 1, 1}};
  l.resources["snd/disc"] = {{"Game disc", 1, 0}};
  l.resources["snd/extras"] = {{"Artwork", 0, 0}};
  // "Game disc" repeats the label of snd/disc, and "broken" is required but cannot be fetched,
  // which leaves "Manual" as the only new label.
  l.resources["gfx/disc2"] = {{"Game disc", 1, 0}, {"broken", 1, 0, true}, {"Manual", 1, 0}};
  l.resources["gfx/blank"] = {{"", 1, 0}};
}

std::vector<std::string> describe(const std::vector<LobbyMissingFile> &files) {
  std::vector<std::string> out;
  for (const LobbyMissingFile &f : files)
    out.push_back(f.package_id + "|" + f.feature_id + "|" + f.package_label + "|" + f.resource.label);
  return out;
}

// The plan is walked in order: snd gives the soundtrack folder and the disc, its extras being
// optional. "off" is not in use, index 2 is refused and "empty" lists no feature. From gfx the
// disc is dropped because its label is already listed, so only the manual is added.
TEST(LobbyFiles, LocalMissingFilesFollowThePlan) {
  FakeLobby l;
  stock(l);
  l.package("snd", "Soundtrack", 1, "music,,disc,extras");
  l.package("off", "Not used", 0, "music");
  l.package("fails", "Fails", 1, "music");
  l.plan_fails.push_back(2);
  l.package("empty", "No features", 1, "");
  l.package("gfx", "Graphics", 1, "disc2");
  const auto files = kui::lobby_local_missing_files(l.model.get(), &l.netplay);
  EXPECT_EQ(describe(files), (std::vector<std::string>{"snd|music|Soundtrack|Soundtrack folder",
                                                       "snd|disc|Soundtrack|Game disc", "gfx|disc2|Graphics|Manual"}));
  // Empty feature items, skipped packages and failed calls ask nothing.
  EXPECT_EQ(l.asked, (std::vector<std::string>{"snd/music", "snd/disc", "snd/extras", "gfx/disc2"}));
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files[0].resource.required, 1);
  EXPECT_STREQ(files[0].resource.id, "res-0");

  // Asked again on every call: a file selected since then is no longer missing.
  l.resources["snd/music"][0].satisfied = 1;
  // The disc and the manual remain, so the answer comes from the callbacks each time and not from
  // a stored list.
  EXPECT_EQ(kui::lobby_local_missing_files(l.model.get(), &l.netplay).size(), 2u);
}

TEST(LobbyFiles, NothingIsAskedWithoutEveryOperation) {
  FakeLobby l;
  stock(l);
  l.package("snd", "Soundtrack", 1, "music");
  // With everything in place the same plan yields one file, which shows that the empty results
  // below come from what was taken away.
  EXPECT_EQ(kui::lobby_local_missing_files(l.model.get(), &l.netplay).size(), 1u);
  EXPECT_TRUE(kui::lobby_local_missing_files(l.model.get(), nullptr).empty());
  EXPECT_TRUE(kui::lobby_local_missing_files(nullptr, &l.netplay).empty());
  struct Case {
    const char *what;
    void (*strip)(FakeLobby &);
  } cases[] = {
      {"no mod table", [](FakeLobby &f) { f.model->mods = nullptr; }},
      {"no resource_count", [](FakeLobby &f) { f.mods.resource_count = nullptr; }},
      {"no get_resource", [](FakeLobby &f) { f.mods.get_resource = nullptr; }},
      {"no required_package_count", [](FakeLobby &f) { f.netplay.required_package_count = nullptr; }},
      {"no get_required_package", [](FakeLobby &f) { f.netplay.get_required_package = nullptr; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new lobby for each row, since `strip` changes its tables for good.
    FakeLobby g;
    stock(g);
    g.package("snd", "Soundtrack", 1, "music");
    c.strip(g);
    EXPECT_TRUE(kui::lobby_local_missing_files(g.model.get(), &g.netplay).empty());
    // Even when only `get_resource` is gone, `resource_count` is not called: the operations are
    // checked before the first feature is asked for.
    EXPECT_TRUE(g.asked.empty());
  }
}

TEST(LobbyFiles, RecordsWithoutTheirEndAreReadWithinTheirWidth) {
  FakeLobby l;
  KelmLauncherCNetplayRequiredPackage p;
  std::memset(&p, 'Q', sizeof p);
  p.in_use = 1;
  std::memset(p.feature_ids, 0, sizeof p.feature_ids);
  std::snprintf(p.feature_ids, sizeof p.feature_ids, "f");
  l.plan.push_back(p);
  // The id is expected at 127 characters, and the key below is built from that. If the id were cut
  // anywhere else, the lookup would find nothing and the list would be empty.
  const std::string package(127, 'Q');
  l.resources[package + "/f"] = {{"(unterminated)", 1, 0}};
  const auto files = kui::lobby_local_missing_files(l.model.get(), &l.netplay);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].package_id, package);
  EXPECT_EQ(files[0].package_label, std::string(63, 'Q'));
  EXPECT_EQ(std::string(files[0].resource.label), std::string(127, 'L'));
}

// Items are separated by ";" and split at their first "/". Labels of required files are joined
// with ", ", each once. A feature that yields no label reads as the part after the slash, and an
// item without a slash adds nothing.
TEST(LobbyFiles, NeededFilesReadAsLabels) {
  FakeLobby l;
  stock(l);
  struct Case {
    const char *list;
    const char *labels;
  } cases[] = {
      {"", ""},
      {nullptr, ""},
      {"snd/music;;snd/music", "Soundtrack folder, Voice pack"},  // every required file, satisfied or not
      {"no-slash;also-none", ""},
      {"snd/extras", "extras"},                                    // only optional files
      {"snd/disc;gfx/disc2", "Game disc, Manual"},                 // one label once
      {"who/unknown", "unknown"},                                  // nothing known of it
      {"snd/music/more", "music/more"},                            // split at the first "/"
      {"gfx/blank", "blank"},                                      // a required file without a label
      {";snd/disc;no-slash;", "Game disc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list ? c.list : "(null)");
    EXPECT_EQ(kui::lobby_files_labels(l.model.get(), c.list), c.labels);
  }
  // Without a mod table (or its operations) every feature reads as its identifier.
  l.model->mods = nullptr;
  // Both discs fall back to the identifier "disc", which is listed once like any label, so three
  // items read as two.
  EXPECT_EQ(kui::lobby_files_labels(l.model.get(), "snd/disc;snd/music;gfx/disc"), "disc, music");
  EXPECT_EQ(kui::lobby_files_labels(nullptr, "snd/disc"), "disc");
  l.model->mods = &l.mods;
  // The count alone still works here, yet without a way to fetch the labels the identifier is
  // used.
  l.mods.get_resource = nullptr;
  EXPECT_EQ(kui::lobby_files_labels(l.model.get(), "snd/music"), "music");
}

}  // namespace
