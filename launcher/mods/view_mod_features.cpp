// The Features view of the Mods page: every feature of every installed package in one list under
// group headings, each with its switch, and a detail pane with its description, maturity, the files
// and folders it needs (picked here, the required ones prompted for when it is switched on), the
// host's validation findings and its options. Also the folder-to-URL conversion behind "Open folder".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "launcher/mods/mod_screens.h"
#include "launcher/screens/pick_requests.h"

namespace fs = std::filesystem;

// ---- Folder URLs

std::string launcher_directory_path_url(const std::string &path) {
  // A network share keeps its two leading separators, which POSIX normalising would fold into one.
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  // Exactly two leading separators make a share: "//server/x" is one, "///x" is not. One of them
  // is dropped before normalising and put back afterwards, so "//server/a/../b" becomes
  // "/server/b" and then "//server/b".
  const bool share = path.size() >= 2 && sep(path[0]) && sep(path[1]) && (path.size() == 2 || !sep(path[2]));
  std::string t = fs::path(share ? path.substr(1) : path).lexically_normal().generic_string();
  std::replace(t.begin(), t.end(), '\\', '/');
  if (share) t = "/" + t;
  std::string url;
  if (t.size() >= 2 && t[0] == '/' && t[1] == '/') url = "file:";
  else if (!t.empty() && t[0] == '/') url = "file://";
  else url = "file:///";
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < t.size(); i++) {
    // Unsigned, because a byte above 127 would otherwise give a negative index into hex where char
    // is signed.
    const unsigned char c = static_cast<unsigned char>(t[i]);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~' || c == '/';
    // Only a drive's colon stays bare: "C:/maps" keeps it, while "/a:b" becomes "/a%3Ab".
    const bool drive_colon = c == ':' && i == 1 && i + 1 < t.size() && t[i + 1] == '/';
    if (unreserved || drive_colon) {
      url += char(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

// Both outputs are cleared first and must not be null. On success *url is filled and *error stays
// empty; on failure *url stays empty and *error holds the reason.
bool launcher_directory_url(const char *path, std::string *url, std::string *error) {
  url->clear();
  error->clear();
  if (!path || !path[0]) {
    *error = "No folder selected.";
    return false;
  }
  std::error_code ec;
  const fs::path abs = fs::absolute(fs::path(path), ec);
  if (ec) {
    *error = ec.message();
    return false;
  }
  const fs::file_status st = fs::status(abs, ec);
  if (fs::is_directory(st)) {
    *url = launcher_directory_path_url(abs.string());
    return true;
  }
  // ec may also be set for a path that is merely missing, so the type is tested before the
  // system's text is used. A plain file at that path gets the same sentence as a missing folder.
  if (ec && st.type() != fs::file_type::not_found) *error = ec.message();
  else *error = "The selected folder does not exist.";
  return false;
}

namespace kui {

namespace {

template <size_t N>
std::string field(const char (&text)[N]) {
  return mod_field(text);
}

// The result is cut at 1023 bytes. fmt often comes from tr(), so a translation may hold only %s
// conversions, at most four; unused arguments are ignored and left-out ones print as empty.
std::string format(const char *fmt, const std::string &a, const std::string &b = "", const std::string &c = "",
                   const std::string &d = "") {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str(), c.c_str(), d.c_str());
  return buf;
}

struct Maturity {
  const char *badge, *title, *text;
  LauncherThemeColor colour;
};

// Any value other than 1 or 2 counts as ordinary: false is returned and *out is not written, so
// callers must test the answer before they read it.
bool maturity_of(const KelmLauncherCModFeature &f, const LauncherTheme &th, Maturity *out) {
  if (f.maturity == 1) {
    *out = {"EXP", "EXPERIMENTAL",
            "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks "
            "wrong.",
            th.warning};
    return true;
  }
  if (f.maturity == 2) {
    *out = {"DEV", "DEVELOPER",
            "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you "
            "are seeing it because this is a local build.",
            th.accent_text};
    return true;
  }
  return false;
}

const char *maturity_word(int32_t maturity) {
  return maturity == 1 ? "EXPERIMENTAL" : maturity == 2 ? "DEVELOPER" : nullptr;
}

bool has_resource_ops(const KelmLauncherCModCallbacks *t) {
  return t && t->resource_count && t->get_resource && t->set_resource;
}

// Closes just the texts that are later used as plain C strings; description and status are left
// out because they are read through field(), which stops at the array's end.
void terminate(KelmLauncherCModResource &r) {
  r.id[sizeof r.id - 1] = r.label[sizeof r.label - 1] = r.path[sizeof r.path - 1] = 0;
  r.patterns[sizeof r.patterns - 1] = r.filter[sizeof r.filter - 1] = r.kind[sizeof r.kind - 1] = 0;
}

bool folder_kind(const KelmLauncherCModResource &r) {
  return std::strcmp(r.kind, "directory") == 0 || std::strcmp(r.kind, "folder") == 0;
}

// "Disable all": every enabled feature the table does not hide goes off; when one refuses, those
// already switched off go back on, the last first, and the refusal's own text is shown.
void disable_all(LauncherModel *m) {
  const KelmLauncherCModCallbacks *t = m->mods;
  if (!t->feature_count || !t->get_feature || !t->set_feature_enabled) {
    mod_report_failure(m);
    return;
  }
  const int32_t count = t->feature_count(t->user);
  const char *done = tr("All mod features disabled. Changes apply on PLAY.");
  if (count < 1) {
    mod_set_status(m, done);
    return;
  }
  // All records are read before anything is switched, so a failed read leaves every feature as it
  // was. The vector is not resized afterwards, which keeps the pointers in switched valid.
  std::vector<KelmLauncherCModFeature> all(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    all[size_t(i)] = KelmLauncherCModFeature{};
    if (!t->get_feature(t->user, i, &all[size_t(i)])) {
      mod_report_failure(m);
      return;
    }
    all[size_t(i)].package_id[sizeof all[0].package_id - 1] = 0;
  }
  std::vector<const KelmLauncherCModFeature *> switched;
  for (const KelmLauncherCModFeature &f : all) {
    // Hidden concealed features stay on: the list does not show them, so the player could not
    // switch them back.
    if (!f.enabled || launcher_mod_feature_concealed(t, &f)) continue;
    if (t->set_feature_enabled(t->user, f.package_id, &f, 0)) {
      switched.push_back(&f);
      continue;
    }
    // Taken before the rollback, whose own calls could replace the host's last error. If A and B
    // went off and C refused, B goes back on first, then A, and the status shows C's reason.
    const std::string why = mod_failure_text(t);
    for (auto it = switched.rbegin(); it != switched.rend(); ++it)
      t->set_feature_enabled(t->user, (*it)->package_id, *it, 1);
    mod_set_status(m, why);
    return;
  }
  mod_set_status(m, done);
}

void header_row(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCModCallbacks *t = m->mods;
  char install[96];
  std::snprintf(install, sizeof install, tr("Install %s"), mod_package_extension(t));
  if (button(install)) mod_pick_and_install(m);
  ImGui::SameLine();
  if (button(tr("Disable all"))) disable_all(m);
  if (item_hovered_for_tooltip()) ImGui::SetTooltip("%s", tr("Disable every installed mod feature"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##mod_search", tr("Search features, groups, packages..."), m->mod_search,
                           sizeof m->mod_search);
  note("input", "mod_search");
  if (m->mod_status[0]) {
    ImGui::PushTextWrapPos(0);
    text_colored(col(th.warning), m->mod_status);
    ImGui::PopTextWrapPos();
  }
  ImGui::Spacing();
}

std::vector<ModFeatureListItem> s_items;  // rebuilt every frame

// Draws the left pane and settles the selection that feature_detail reads next. The selection is a
// host index, not a row number, so sorting does not move it. *listed_out counts the features
// allowed in the list before the search is applied.
void feature_list(LauncherModel *m, const LauncherTheme &th, int *listed_out) {
  const KelmLauncherCModCallbacks *t = m->mods;
  s_items.clear();
  const int32_t count = t->feature_count(t->user);
  // A shrinking list can leave the selection past the end: index 4 with 3 features left becomes 2.
  if (count < 1) m->mod_feature_selected = 0;
  else if (m->mod_feature_selected >= count) m->mod_feature_selected = count - 1;
  int listed = 0, first = -1;
  bool selected_listed = false;
  for (int32_t i = 0; i < count; i++) {
    ModFeatureListItem item{i, {}};
    if (!t->get_feature(t->user, i, &item.feature) || !launcher_mod_feature_listed(t, &item.feature)) continue;
    listed++;
    // Noted before the search test, so a selected feature that the search filters out keeps its
    // selection and its detail pane.
    if (i == m->mod_feature_selected) selected_listed = true;
    if (first < 0) first = i;
    if (mod_feature_text_matches(m->mod_search, item.feature)) s_items.push_back(item);
  }
  // The loop below builds groups from neighbouring items, so equal groups must lie together;
  // mod_feature_less compares the group first for that.
  std::stable_sort(s_items.begin(), s_items.end(), mod_feature_less);
  // When the selected index is not listed, the first match takes its place, or, if the search
  // matches nothing, the first listed feature.
  if (listed > 0 && !selected_listed) m->mod_feature_selected = s_items.empty() ? first : s_items.front().index;
  *listed_out = listed;

  ImGui::BeginChild("##mod_feature_list", ImVec2(330, 0), true);
  for (size_t run = 0; run < s_items.size();) {
    const std::string group = field(s_items[run].feature.group);
    size_t end = run;
    while (end < s_items.size() && field(s_items[end].feature.group) == group) end++;
    // Repeated each frame, so groups stay open while a search is active and no match hides behind
    // a closed heading.
    if (m->mod_search[0]) ImGui::SetNextItemOpen(true);
    // Dear ImGui does not show what follows "##" but counts it in the widget's id, so the
    // ungrouped heading "General##general" stays apart from a host group really named "General",
    // which becomes "General##General".
    const std::string head = group.empty() ? std::string(tr("General")) + "##general" : group + "##" + group;
    if (collapsing_header(head.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
      for (size_t k = run; k < end; k++) {
        ModFeatureListItem &it = s_items[k];
        KelmLauncherCModFeature &f = it.feature;
        // Every row uses the same "##enabled" label, and two packages may use the same feature id,
        // so both ids are needed to tell the switches apart.
        ImGui::PushID(field(f.package_id).c_str());
        ImGui::PushID(field(f.id).c_str());
        bool on = f.enabled != 0;
        if (checkbox("##enabled", &on)) {
          // The record is not changed here: the next frame reads the host's state again, so a
          // refused switch falls back by itself. Required files are asked for only after a
          // successful switch to on.
          if (!t->set_feature_enabled(t->user, field(f.package_id).c_str(), &f, on ? 1 : 0)) mod_report_failure(m);
          else if (on) prompt_missing_mod_resources(m, field(f.package_id).c_str(), field(f.id).c_str(), 0);
        }
        note("switch", (field(f.title) + (f.enabled ? "=on" : "=off")).c_str());
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("%s %s", tr(on ? "Disable" : "Enable"), field(f.title).c_str());
        ImGui::SameLine();
        if (f.has_warning) {
          text_colored(col(th.warning), "!");
          if (f.warning[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", field(f.warning).c_str());
          ImGui::SameLine();
        }
        Maturity mat;
        if (maturity_of(f, th, &mat)) {
          text_colored(col(mat.colour), mat.badge);
          if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\n%s", tr(mat.title), tr(mat.text));
          ImGui::SameLine();
        }
        const std::string pkg = f.package_title[0] ? field(f.package_title) : field(f.package_id);
        const std::string ver = field(f.package_version);
        const std::string label = field(f.title) + "\n" + pkg + (ver.empty() ? "" : "  ") + ver;
        if (selectable(label.c_str(), it.index == m->mod_feature_selected, 0, ImVec2(0, 44)))
          m->mod_feature_selected = it.index;
        ImGui::PopID();
        ImGui::PopID();
      }
    }
    run = end;
  }
  if (s_items.empty())
    text_colored(col(th.text_dim), tr(listed > 0 ? "No matching features." : "No mod features installed."));
  ImGui::EndChild();
}

void resources_block(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCModFeature &f) {
  const KelmLauncherCModCallbacks *t = m->mods;
  if (!has_resource_ops(t)) return;
  const std::string pkg = field(f.package_id), id = field(f.id);
  const int32_t count = t->resource_count(t->user, pkg.c_str(), id.c_str());
  if (count <= 0) return;
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  text_colored(col(th.accent), tr("Files"));
  for (int32_t i = 0; i < count; i++) {
    KelmLauncherCModResource r{};
    if (!t->get_resource(t->user, pkg.c_str(), id.c_str(), i, &r)) continue;
    terminate(r);
    ImGui::PushID(r.id);
    if (r.required) text(r.label);
    else text(format("%s %s", r.label, tr("(optional)")).c_str());
    if (r.description[0]) text_wrapped(field(r.description).c_str());
    const std::string status = r.status[0] ? field(r.status) : std::string(tr("Not selected"));
    // Satisfied takes the accent colour. Otherwise a required resource, or an optional one whose
    // chosen path did not satisfy the host, takes the warning colour; an optional one left empty
    // is only dimmed.
    const LauncherThemeColor &sc = r.satisfied ? th.accent_text : (r.required || r.path[0]) ? th.warning : th.text_dim;
    text_colored(col(sc), status.c_str());
    if (r.path[0]) {
      // Either separator may end the last folder, so the later of the two wins: "C:\maps/a.bin"
      // shows as "a.bin", and a path with neither is shown whole.
      const char *slash = std::strrchr(r.path, '/');
      const char *back = std::strrchr(r.path, '\\');
      const char *last = std::max(slash ? slash + 1 : r.path, back ? back + 1 : r.path);
      text_colored(col(th.text_dim), last);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.path);
    }
    const bool folder = folder_kind(r);
    const char *pick = folder ? (r.path[0] ? "Change folder" : "Select folder") : (r.path[0] ? "Change file" : "Select file");
    if (button(tr(pick))) pick_mod_feature_resource(m, pkg.c_str(), id.c_str(), r, nullptr);
    if (!r.required && r.path[0]) {
      ImGui::SameLine();
      if (button(tr("Clear selection"))) {
        if (t->set_resource(t->user, pkg.c_str(), id.c_str(), r.id, ""))
          mod_set_status(m, format(tr("%s selection cleared. Changes apply on PLAY."), r.label));
        else
          mod_report_failure(m);
      }
    }
    if (folder && r.path[0]) {
      ImGui::SameLine();
      if (button(tr("Open folder"))) {
        std::string error;
        if (mod_open_folder(r.path, &error)) mod_set_status(m, format(tr("%s opened."), r.label));
        else mod_set_status(m, format(tr("Could not open folder: %s"), error));
      }
    }
    ImGui::Spacing();
    ImGui::PopID();
  }
}

// A feature with camera input points to its bindings once it is enabled.
void feature_camera_block(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCModFeature &f) {
  ImGui::Separator();
  ImGui::Spacing();
  text_colored(col(th.accent), tr("3D camera controls"));
  if (f.enabled) {
    text_wrapped(tr("This mod adds live camera input. Review the current right-stick and keyboard bindings before "
                    "playing."));
    if (button(tr("Review Camera Bindings"))) launcher_model_open_config(m, 0);
  } else {
    text_wrapped(tr("Enable this feature to expose its camera bindings on the Controller page."));
  }
  ImGui::Spacing();
}

// The mod service's checks on the feature's resources, warnings first in colour.
void feature_validation(const LauncherTheme &th, const KelmLauncherCModCallbacks *t, const std::string &pkg_id,
                        KelmLauncherCModFeature &f) {
  const int32_t checks = t->validation_count && t->get_validation ? t->validation_count(t->user, pkg_id.c_str(), &f) : 0;
  if (checks <= 0) return;
  ImGui::Spacing();
  text_colored(col(th.accent), tr("Validation"));
  ImGui::Separator();
  for (int32_t i = 0; i < checks; i++) {
    KelmLauncherCModDiagnostic d{};
    if (!t->get_validation(t->user, pkg_id.c_str(), &f, i, &d)) continue;
    ImGui::PushID(i);
    text_wrapped_colored(col(d.severity == 2 ? th.warning : th.text_dim), field(d.message).c_str());
    if (d.subject[0]) text_colored(col(th.text_dim), format(tr("Resource: %s"), field(d.subject)).c_str());
    // The second party decides whether the line appears; the first is optional, giving "maps /
    // sounds" or just "sounds".
    if (d.involved_second[0])
      text_colored(col(th.text_dim), format(tr("Also involved: %s%s%s"), field(d.involved_first),
                                            d.involved_first[0] ? " / " : "", field(d.involved_second))
                                         .c_str());
    ImGui::PopID();
  }
}

// The feature's options under their group headings; a refused change is reported.
void feature_options(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCModCallbacks *t,
                     const std::string &pkg_id, KelmLauncherCModFeature &f) {
  ImGui::Spacing();
  ImGui::Separator();
  // Options keep the host's order, and a heading is drawn only where the group changes. Starting
  // from the empty text, leading options without a group get none; after a named group they are
  // headed with the "Configuration" label.
  std::string last_group;
  for (int32_t i = 0; i < f.option_count; i++) {
    KelmLauncherCModOption o{};
    if (!t->get_feature_option(t->user, pkg_id.c_str(), &f, i, &o)) continue;
    const std::string group = field(o.group);
    if (group != last_group) mod_option_heading(group.c_str(), "Configuration", th);
    last_group = group;
    char value[128];
    std::snprintf(value, sizeof value, "%s", field(o.value).c_str());
    ImGui::PushID(field(o.id).c_str());
    ImGui::BeginDisabled(o.read_only != 0);
    const bool changed = draw_mod_option(o, value, [&](int32_t k, KelmLauncherCModChoice *c) {
      return t->get_feature_option_choice && t->get_feature_option_choice(t->user, pkg_id.c_str(), &f, &o, k, c);
    });
    ImGui::EndDisabled();
    ImGui::PopID();
    if (changed && !o.read_only && !t->set_feature_option(t->user, pkg_id.c_str(), &f, &o, value))
      mod_report_failure(m);
  }
}

void feature_detail(LauncherModel *m, const LauncherTheme &th, int listed) {
  const KelmLauncherCModCallbacks *t = m->mods;
  ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), true);
  KelmLauncherCModFeature f{};
  // Read again from the host, since a switch or "Disable all" earlier in this frame may have
  // changed the record. An empty list, a failed read and an unlisted feature all show the hint.
  if (listed < 1 || !t->get_feature(t->user, m->mod_feature_selected, &f) || !launcher_mod_feature_listed(t, &f)) {
    text_colored(col(th.text_dim), tr("Install or select a feature to configure it."));
    ImGui::EndChild();
    return;
  }
  const std::string pkg_id = field(f.package_id);
  Maturity mat;
  const bool has_mat = maturity_of(f, th, &mat);
  text_colored(col(th.accent_text), field(f.title).c_str());
  if (has_mat) {
    ImGui::SameLine();
    text_colored(col(mat.colour), tr(mat.title));
  }
  if (f.group[0]) {
    ImGui::SameLine();
    text_colored(col(th.text_dim), field(f.group).c_str());
  }
  const std::string ver = field(f.package_version);
  text_colored(col(th.text_dim), format("%s %s%s%s", tr("From"), f.package_title[0] ? field(f.package_title) : pkg_id,
                                        ver.empty() ? "" : " ", ver)
                                     .c_str());
  if (f.author[0]) draw_linkified_mod_author(field(f.author).c_str(), f.author_links, f.author_link_count, th);
  if (f.source_url[0]) {
    text_colored(col(th.text_dim), tr("Source: "));
    ImGui::SameLine(0, 0);
    mod_link(f.source_label[0] ? field(f.source_label).c_str() : tr("Project page"), field(f.source_url).c_str());
  }
  if (has_mat) {
    text_wrapped_colored(col(mat.colour), tr(mat.text));
    ImGui::Spacing();
  }
  if (f.description[0]) text_wrapped(field(f.description).c_str());
  ImGui::Spacing();
  if (f.camera_bindings) feature_camera_block(m, th, f);
  resources_block(m, th, f);
  // has_warning only picks the colour; a text without the flag is still shown, dimmed.
  if (f.warning[0]) {
    ImGui::Spacing();
    text_wrapped_colored(col(f.has_warning ? th.warning : th.text_dim), field(f.warning).c_str());
  }
  feature_validation(th, t, pkg_id, f);
  if (f.option_count > 0) feature_options(m, th, t, pkg_id, f);
  ImGui::EndChild();
}

}  // namespace

// An empty search matches everything. The whole search text must occur as one piece in the joined
// fields, ASCII case ignored; it is not split into words, and it may span two neighbouring fields
// across the space that joins them.
bool mod_feature_text_matches(const char *search, const KelmLauncherCModFeature &f) {
  if (!search || !search[0]) return true;
  std::string hay = field(f.title) + " " + field(f.id) + " " + field(f.group) + " " + field(f.author) + " " +
                    field(f.description) + " " + field(f.package_title) + " " + field(f.package_id) + " " +
                    field(f.warning);
  if (const char *w = maturity_word(f.maturity)) hay += std::string(" ") + w;
  return mod_lowered(hay).find(mod_lowered(search)) != std::string::npos;
}

// Compares byte by byte with case kept: "Zoom" sorts before "audio", and the empty group comes
// first. The two ids come last to give features with equal titles a fixed order.
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b) {
  const KelmLauncherCModFeature &x = a.feature, &y = b.feature;
  if (int c = field(x.group).compare(field(y.group))) return c < 0;
  if (int c = field(x.title).compare(field(y.title))) return c < 0;
  if (int c = field(x.package_id).compare(field(y.package_id))) return c < 0;
  return field(x.id) < field(y.id);
}

// Asks for one file or folder and hands the pick to the host's set_resource. The outcome reaches
// completion as (path, true) when accepted, (path, false) when refused, and (null, false) when
// nothing was picked. Without a set_resource slot nothing is opened and completion is not called.
void pick_mod_feature_resource(LauncherModel *m, const char *package_id, const char *feature_id,
                               const KelmLauncherCModResource &resource,
                               std::function<void(const char *path, bool ok)> completion) {
  const KelmLauncherCModCallbacks *t = m ? m->mods : nullptr;
  if (!t || !t->set_resource) return;
  KelmLauncherCModResource r = resource;
  terminate(r);
  std::vector<std::string> patterns;
  const std::string list = r.patterns;
  // Splits at commas, dropping empty pieces: "*.bin,,*.img" gives "*.bin" and "*.img". On the last
  // piece end is the list's length, so start passes it and the loop stops. Blanks are not trimmed.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) patterns.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  const std::string pkg = package_id ? package_id : "", feat = feature_id ? feature_id : "";
  const std::string rid = r.id, label = r.label;
  // The texts are captured by value, so the callback does not depend on the caller's record and
  // strings still existing when the picker answers; m and t are bare pointers and must outlive it.
  auto on_pick = [m, t, pkg, feat, rid, label, completion](const char *path) {
    bool ok = false;
    if (path) {
      if (t->set_resource(t->user, pkg.c_str(), feat.c_str(), rid.c_str(), path)) {
        mod_set_status(m, format(tr("%s verified. Changes apply on PLAY."), label));
        ok = true;
      } else {
        mod_report_failure(m);
      }
    }
    if (completion) completion(path, ok);
  };
  if (folder_kind(r)) ui_pick_folder(m, r.label, on_pick);
  else ui_pick_file(m, r.label, patterns, r.filter[0] ? r.filter : nullptr, on_pick);
}

// Asks for one missing resource at a time. With 0 optional and 1 and 2 required and empty, the
// picker opens for 1, and its accepted pick calls this again from 2. A refused pick or none at all
// ends the chain.
void prompt_missing_mod_resources(LauncherModel *m, const char *package_id, const char *feature_id, int32_t start) {
  const KelmLauncherCModCallbacks *t = m ? m->mods : nullptr;
  if (!has_resource_ops(t)) return;
  const std::string pkg = package_id ? package_id : "", feat = feature_id ? feature_id : "";
  const int32_t count = t->resource_count(t->user, pkg.c_str(), feat.c_str());
  for (int32_t i = start < 0 ? 0 : start; i < count; i++) {
    KelmLauncherCModResource r{};
    if (!t->get_resource(t->user, pkg.c_str(), feat.c_str(), i, &r)) continue;
    terminate(r);
    if (!r.required || r.path[0]) continue;
    const std::string label = r.label;
    pick_mod_feature_resource(m, pkg.c_str(), feat.c_str(), r, [m, pkg, feat, i, label](const char *path, bool ok) {
      // A refused pick takes neither branch: pick_mod_feature_resource has already reported the
      // host's failure, and a second text would overwrite it.
      if (ok) prompt_missing_mod_resources(m, pkg.c_str(), feat.c_str(), i + 1);
      else if (!path) mod_set_status(m, format(tr("%s not selected. Select it under Files before PLAY."), label));
    });
    return;
  }
}

// The gate comes first because the code below calls feature_count, get_feature,
// get_feature_option, set_feature_enabled and set_feature_option without testing them all again.
// The order then matters: the header edits the search text, feature_list filters by it and settles
// the selection and the listed count, and feature_detail draws from those two.
void draw_mod_features(LauncherModel *m, const LauncherTheme &th) {
  if (!mod_features_available(m->mods)) return;
  header_row(m, th);
  int listed = 0;
  feature_list(m, th, &listed);
  ImGui::SameLine();
  feature_detail(m, th, listed);
  draw_mod_link_prompt(th);
}

}  // namespace kui
