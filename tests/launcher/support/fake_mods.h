// A fake mod service for the launcher test host: installed packages with options and versions,
// features with options, the files and folders they need, validation findings, packages that failed
// to load, and the play commit with its check, all behind the launcher's mod callback table. It
// behaves as a host would (every change moves the stamp; the check answers from the state) and logs
// every call as "slot:arguments". Any slot can be left out. Test-only; the commit may run on the
// launcher's worker thread, so the state and the log are under one lock.
#pragma once
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "launcher/mods/mod_table.h"

struct FakeModOption {
  KelmLauncherCModOption rec{};
  std::vector<KelmLauncherCModChoice> choices;
};

struct FakeModResource {
  KelmLauncherCModResource rec{};
  std::string accept_suffix;  // a chosen path must end with it (empty: any path that exists)
};

struct FakeModFeature {
  KelmLauncherCModFeature rec{};
  std::vector<FakeModOption> options;
  std::vector<FakeModResource> resources;
  std::vector<KelmLauncherCModDiagnostic> validation;
  std::string refuse_switch;  // non-empty: switching it fails with this error
  bool check_throws = false;  // while enabled, the play check throws
};

struct FakeModPackage {
  KelmLauncherCModPackage rec{};
  std::vector<FakeModOption> options;
  std::vector<std::string> versions;  // installed versions; rec.version is the current one
};

struct FakeModService {
  std::vector<FakeModPackage> packages;
  std::vector<FakeModFeature> features;
  std::vector<KelmLauncherCModDiagnostic> failed;
  int32_t hide_concealed = 0;
  int32_t check_before_play = 1;
  int check_answer = -1;  // -1: from the state (2 missing file, throw, 1 committed, 0 changed)
  int commit_answer = 1;
  const char *extension = nullptr;
  std::set<std::string> missing;  // slots left out of the table
  uint64_t stamp = 1, committed = 0;
  std::string error;  // what last_error answers

  KelmLauncherCModCallbacks table{};
  // Fills the table (user = this) with every slot not named in `missing`.
  KelmLauncherCModCallbacks *install();

  std::mutex lock;
  std::vector<std::string> log;
  void note(const std::string &s);
  std::vector<std::string> calls();
  int count(const std::string &prefix);
  void clear_log();

  FakeModFeature *feature(const std::string &id);
  FakeModPackage *package(const std::string &id);
};

// Small builders for the records (texts cut to their arrays).
KelmLauncherCModPackage fake_mod_package(const char *id, const char *title, const char *version);
KelmLauncherCModFeature fake_mod_feature(const char *package_id, const char *id, const char *title, const char *group,
                                         int enabled);
FakeModOption fake_mod_option(const char *id, const char *label, int kind, const char *value, const char *group = "");
FakeModResource fake_mod_resource(const char *id, const char *label, const char *kind, int required,
                                  const char *patterns = "", const char *accept_suffix = "");
void fake_mod_text(char *dst, size_t size, const char *src);
#define FAKE_MOD_SET(field, text) fake_mod_text(field, sizeof field, text)

// The demonstration set the Mods page tests and the window journey share:
//   packages "hires" (HD Sprites 1.2.0 and 1.1.0, two linked authors, an https source, a file:
//   "source" that must never open) and "music" (Orchestral Score, removable);
//   features, in host order: "hd_sprites" (Graphics, on: integer Sprite scale 0..100 step 10,
//   boolean Smooth edges, choice Palette), "soundtrack" (Audio, off: required file Soundtrack
//   archive *.zip, required folder Sample folder, optional Cover art), "legacy_hud" (Audio, off:
//   its check throws while on), "fast_text" (General, experimental, on, refuses to be switched),
//   "debug_overlay" (Developer, concealed, developer, on); one package that failed to load.
void fake_mods_demo(FakeModService &service);
