// The host's mod services as the launcher reaches them: one callback table whose operations all
// take the table's user word first, and the fixed-size records they fill. Texts are NUL-terminated
// UTF-8 in fixed arrays; a "get" operation fills a record the caller zeroed and answers non-zero
// when it filled it. Any slot may be null: each screen tests the slots it calls.
#pragma once
#include <cstdint>

struct KelmLauncherCModAuthorLink {
  char name[64];
  char url[256];
};

// The record is also the key: option, version, switch and removal operations take the package
// record back rather than an index, so the host has to identify the package from its fields.
struct KelmLauncherCModPackage {
  char id[96];
  char version[32];
  char title[128];
  char author[96];
  KelmLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char license[64];
  char source_label[128];
  char source_url[256];
  char warning[256];
  int32_t enabled;
  int32_t option_count;
  int32_t removable;
  int32_t has_warning;
};

// Carries its package's id, version and title along, so the Features view can label, sort and
// search a feature without looking up the package record.
struct KelmLauncherCModFeature {
  char id[96];
  char package_id[96];
  char package_version[32];
  char package_title[128];
  char title[128];
  char author[96];
  KelmLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char source_label[128];
  char source_url[256];
  char group[96];
  char warning[256];
  int32_t enabled;
  int32_t option_count;
  int32_t has_warning;
  int32_t camera_bindings;
  int32_t concealed;
  int32_t maturity;  // 0 ordinary, 1 experimental, 2 developer
};

struct KelmLauncherCModOption {
  char id[96];
  char label[128];
  char description[512];
  char group[96];
  char value[256];
  int32_t kind;  // 0 boolean, 1 choice, 2 integer, 3 text
  int64_t min, max, step;
  int32_t choice_count;
  int32_t read_only;
};

struct KelmLauncherCModChoice {
  char value[128];
  char label[128];
};

struct KelmLauncherCModVersion {
  char version[32];
  int32_t current;
};

// An empty path means that nothing has been chosen. The view judges the choice by satisfied, so a
// path can be present and still draw the warning colour.
struct KelmLauncherCModResource {
  char id[96];
  char label[128];
  char description[512];
  char path[1024];
  char status[256];
  // Comma-separated file patterns; "*.bin,*.img" becomes two entries, and empty pieces are
  // dropped.
  char patterns[128];
  char filter[128];
  int32_t required;
  int32_t satisfied;
  // "directory" or "folder" opens the folder picker; any other text, the empty one included, opens
  // the file picker.
  char kind[64];
};

struct KelmLauncherCModDiagnostic {
  int32_t severity;  // 2 is an error
  char subject[192];
  char message[512];
  char involved_first[96];
  char involved_second[96];
};

struct KelmLauncherCModCallbacks {
  void *user;
  int32_t (*package_count)(void *user);
  int32_t (*get_package)(void *user, int32_t index, KelmLauncherCModPackage *out);
  int32_t (*get_option)(void *user, const KelmLauncherCModPackage *package, int32_t index,
                        KelmLauncherCModOption *out);
  int32_t (*get_option_choice)(void *user, const KelmLauncherCModPackage *package,
                               const KelmLauncherCModOption *option, int32_t index, KelmLauncherCModChoice *out);
  int32_t (*version_count)(void *user, const KelmLauncherCModPackage *package);
  int32_t (*get_version)(void *user, const KelmLauncherCModPackage *package, int32_t index,
                         KelmLauncherCModVersion *out);
  int32_t (*install_package)(void *user, const char *path);
  int32_t (*remove_package)(void *user, const KelmLauncherCModPackage *package, const char *version);
  int32_t (*set_package_enabled)(void *user, const KelmLauncherCModPackage *package, int32_t enabled);
  int32_t (*select_version)(void *user, const KelmLauncherCModPackage *package, const char *version);
  int32_t (*set_option)(void *user, const KelmLauncherCModPackage *package, const KelmLauncherCModOption *option,
                        const char *value);
  // Runs on the launcher's worker thread when started as a commit job, and on the calling thread
  // when play_commit or commit_mods_at_exit calls it directly. Zero means failure, whose text is
  // then read through last_error on that same thread.
  int32_t (*commit)(void *user, const char *rom_path);
  // Asked right after an operation fails. A null or empty answer is replaced by the launcher's
  // general failure text.
  const char *(*last_error)(void *user);
  int32_t (*feature_count)(void *user);
  int32_t (*get_feature)(void *user, int32_t index, KelmLauncherCModFeature *out);
  int32_t (*get_feature_option)(void *user, const char *package_id, const KelmLauncherCModFeature *feature,
                                int32_t index, KelmLauncherCModOption *out);
  int32_t (*get_feature_option_choice)(void *user, const char *package_id, const KelmLauncherCModFeature *feature,
                                       const KelmLauncherCModOption *option, int32_t index,
                                       KelmLauncherCModChoice *out);
  int32_t (*set_feature_enabled)(void *user, const char *package_id, const KelmLauncherCModFeature *feature,
                                 int32_t enabled);
  int32_t (*set_feature_option)(void *user, const char *package_id, const KelmLauncherCModFeature *feature,
                                const KelmLauncherCModOption *option, const char *value);
  int32_t (*validation_count)(void *user, const char *package_id, const KelmLauncherCModFeature *feature);
  int32_t (*get_validation)(void *user, const char *package_id, const KelmLauncherCModFeature *feature,
                            int32_t index, KelmLauncherCModDiagnostic *out);
  const char *package_extension;  // with its dot; null or empty: ".dunmod"
  const char *package_filter;
  int32_t (*apply_for_rom)(void *user, const char *rom_path);
  int32_t (*resource_count)(void *user, const char *package_id, const char *feature_id);
  int32_t (*get_resource)(void *user, const char *package_id, const char *feature_id, int32_t index,
                          KelmLauncherCModResource *out);
  // An empty path clears the selection; a zero answer means that the change was refused.
  int32_t (*set_resource)(void *user, const char *package_id, const char *feature_id, const char *resource_id,
                          const char *path);
  int32_t (*failed_count)(void *user);
  int32_t (*get_failed)(void *user, int32_t index, KelmLauncherCModDiagnostic *out);
  int32_t hide_concealed;
  // Non-zero lets play_commit ask check before it commits, and is needed for the idle check. While
  // a game is running, play_commit commits directly all the same.
  int32_t check_before_play;
  // Answers 1 when play can start at once, 0 when a commit has to run first, and anything else for
  // a failure whose text is in last_error.
  int32_t (*check)(void *user, const char *rom_path);
  // Compared only for equality: while it, the table and the image path stay the same, the idle
  // check does not call check again.
  uint64_t (*stamp)(void *user);
};
