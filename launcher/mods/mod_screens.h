// What the two views of the Mods page share: the failure text, the searches and the order of the
// feature list, the option widgets, the author line with its links, the checked opening of links
// and folders, and the picks of the files and folders a feature needs. UI thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/mods/mod_table.h"
#include "launcher/mods/mod_visibility.h"
#include "launcher/screens/screens.h"

// A folder as the file URL the launcher builds itself (the only kind of local address it opens).
// False with a sentence in *error when there is no such folder.
bool launcher_directory_url(const char *path, std::string *url, std::string *error);
std::string launcher_directory_path_url(const std::string &path);

namespace kui {

// ---- Texts the host filled, read no further than their own arrays

template <size_t N>
std::string mod_field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}
// ASCII letters lowered byte by byte, as the searches compare.
std::string mod_lowered(std::string text);
// The five slots the Features view needs.
bool mod_features_available(const KelmLauncherCModCallbacks *table);

// The table's package extension (with its dot) and picker label, or their defaults.
const char *mod_package_extension(const KelmLauncherCModCallbacks *table);
const char *mod_package_filter(const KelmLauncherCModCallbacks *table);
// Asks for a package file and hands it to the host's install.
void mod_pick_and_install(LauncherModel *model);

// ---- Status line

// The table's last error when it gives one, else "The mod operation failed.".
std::string mod_failure_text(const KelmLauncherCModCallbacks *table);
void mod_set_status(LauncherModel *model, const std::string &text);
void mod_report_failure(LauncherModel *model);

// ---- Searches and order

bool mod_text_matches(const char *search, const KelmLauncherCModPackage &package);
bool mod_feature_text_matches(const char *search, const KelmLauncherCModFeature &feature);
struct ModFeatureListItem {
  int32_t index;
  KelmLauncherCModFeature feature;
};
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b);

// ---- Option widgets (value: a 128-byte buffer; true when it changed and is to be stored)

// An integer option's text read as a number: min when it is no whole number or overflows, 0 when empty.
int64_t mod_integer_read(const char *text, int64_t min);
// Clamped to min..max, then down onto min plus a whole number of steps (step 1 when below 1).
int64_t mod_integer_snap(int64_t value, int64_t min, int64_t max, int64_t step);
bool draw_mod_text_option(const KelmLauncherCModOption &option, char *value);
bool draw_mod_integer_option(const KelmLauncherCModOption &option, char *value);
// Any kind of option; choices come from get_choice (index, out) -> filled.
bool draw_mod_option(const KelmLauncherCModOption &option, char *value,
                     const std::function<bool(int32_t, KelmLauncherCModChoice *)> &get_choice);
// The heading shown before an option whose group differs from the one before it.
void mod_option_heading(const char *group, const char *empty_label, const LauncherTheme &theme);

// ---- Author line and links

struct ModAuthorPiece {
  std::string text;
  std::string url;  // empty: plain text
};
// The author line cut at the names of its links: the earliest name wins, the earlier link on a tie.
std::vector<ModAuthorPiece> mod_author_pieces(const char *author, const KelmLauncherCModAuthorLink *links, int count);
void draw_linkified_mod_author(const char *author, const KelmLauncherCModAuthorLink *links, int count,
                               const LauncherTheme &theme);
// A link from a mod manifest. A click never opens it at once: it asks first, showing the address,
// and only http and https addresses can be opened.
void mod_link(const char *label, const char *url);
bool mod_web_link_allowed(const char *url);
// The question a link click raised (call once per frame from the view).
void draw_mod_link_prompt(const LauncherTheme &theme);
// Opens a web link (checked again) or a folder through the desktop's opener; false with a sentence.
bool mod_open_web_link(const char *url, std::string *error);
bool mod_open_folder(const char *path, std::string *error);

// ---- Files and folders a feature needs

void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const KelmLauncherCModResource &resource,
                               std::function<void(const char *path, bool ok)> completion);
void prompt_missing_mod_resources(LauncherModel *model, const char *package_id, const char *feature_id,
                                  int32_t start);

}  // namespace kui
