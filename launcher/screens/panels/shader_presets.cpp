/*
 * Finds the GLSL presets on disk and draws the row where one is chosen. A scan fills the shared
 * preset list from the root folder; the row scans again when that root changes or its list opens,
 * then matches the entries against the stored path to find its preview text. A clicked preset is
 * turned into the form the host expects and handed to the model, while a browsed file is passed on
 * as picked. Changing the program folder moves the root, which the next draw notices. The list and
 * the cached values are unguarded statics, so scanning and drawing belong on one thread.
 */
#include "launcher/screens/panels/shader_presets.h"
#include "launcher/testing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "launcher/screens/panels/panel_rows.h"
#include "launcher/screens/pick_requests.h"
#include "launcher/shell/frame_loop.h"

namespace fs = std::filesystem;

namespace kui {

// Every scan clears and refills this, so references and indexes into it do not outlive a refresh.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

std::string s_program_dir;  // empty: the executable's folder

std::string program_asset(const char *name) {
  return s_program_dir.empty() ? asset(name) : asset_in(s_program_dir.c_str(), name);
}

// A preset's label: separators and dashes become blanks, every word starts upper-case.
std::string preset_label(const fs::path &relative) {
  // "crt/my-scan_lines.glslp" loses its extension, becomes "crt my scan lines" and ends as "Crt My
  // Scan Lines". Only the last extension is dropped.
  fs::path stem = relative;
  stem.replace_extension();
  std::string label = stem.generic_string();
  for (char &c : label)
    if (c == '-' || c == '/' || c == '_') c = ' ';
  bool word_start = true;
  for (char &c : label) {
    // The cast is needed because toupper is undefined for negative values, which bytes of
    // non-ASCII names can have where char is signed.
    if (word_start) c = char(std::toupper(static_cast<unsigned char>(c)));
    word_start = std::isspace(static_cast<unsigned char>(c)) != 0;
  }
  return label;
}

// Expects a path relative to the presets root; with a full path, a dot or underscore folder above
// the root would hide every preset.
bool hidden_component(const fs::path &relative) {
  for (const fs::path &part : relative) {
    const std::string s = part.string();
    if (!s.empty() && (s[0] == '_' || s[0] == '.')) return true;
  }
  return false;
}

bool shader_extension(const fs::path &p) {
  std::string ext = p.extension().string();
  for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".glsl" || ext == ".glslp";
}

// What a click on a preset stores: beside the program for the SNES host (whose runtime takes it so),
// relative to the working folder for the others; the full path when no relative form exists.
std::string stored_form(const LauncherModel *m, const ShaderPresetEntry &preset) {
  std::error_code ec;
  const bool snes = m->info.console_name && std::string(m->info.console_name) == "SUPER NINTENDO";
  // One error code serves both steps, so a failed current_path skips the relative step and the
  // full path is stored. With the program in /opt/app, crt/a.glsl is stored for SNES as
  // assets/shaders/crt/a.glsl; another host working in /opt/app/bin stores
  // ../assets/shaders/crt/a.glsl.
  const fs::path base = snes ? fs::path(shader_presets_root()) : fs::current_path(ec);
  const fs::path rel = ec ? fs::path() : fs::relative(preset.path, base, ec);
  if (ec || rel.empty()) return preset.path;
  return snes ? (fs::path("assets/shaders") / rel).generic_string() : rel.generic_string();
}

}  // namespace

std::string shader_presets_root() {
  static std::string root, from;
  // The root is worked out once and again only after the program folder changes.
  if (root.empty() || from != s_program_dir) {
    root = program_asset("assets/shaders");
    from = s_program_dir;
  }
  return root;
}

void shader_presets_set_program_dir(const std::string &dir) { s_program_dir = dir; }

void refresh_shader_presets() {
  // Cleared before the folder is checked, so a missing folder gives an empty list and not the
  // previous one.
  g_shader_presets.clear();
  const fs::path root = shader_presets_root();
  std::error_code ec;
  const fs::file_status st = fs::status(root, ec);
  if (ec || !fs::exists(st)) return;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  // The error-code overloads keep file system errors from throwing; a failed step ends the walk
  // but keeps the presets found so far.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry &entry = *it;
    // A separate code, so an entry whose type cannot be read is skipped without ending the walk.
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec) || type_ec) continue;
    if (!shader_extension(entry.path())) continue;
    const fs::path relative = entry.path().lexically_relative(root);
    if (relative.empty() || hidden_component(relative)) continue;
    g_shader_presets.push_back({preset_label(relative), entry.path().generic_string()});
  }
  std::sort(g_shader_presets.begin(), g_shader_presets.end(),
            [](const ShaderPresetEntry &a, const ShaderPresetEntry &b) { return a.label < b.label; });
}

bool shader_path_matches(const std::string &preset_path, const char *stored) {
  if (!stored || !stored[0]) return false;
  std::error_code ec;
  // Compares the files themselves, so different spellings of one path match. A relative path is
  // tried from the working folder first, then beside the program, and a file that no longer exists
  // matches nothing.
  if (fs::equivalent(preset_path, stored, ec) && !ec) return true;
  ec.clear();
  return fs::equivalent(preset_path, program_asset(stored), ec) && !ec;
}

void draw_shader_row(LauncherModel *m, const LauncherTheme &theme, float) {
  if (!m || !m->offers.shader) return;
  const char *shader = m->settings.shader;
  dim_label("Shader");
  ImGui::SameLine(0, theme.space_m);
  // The folder is walked when the row first shows and whenever the list opens, not on every frame
  // (a folder of thousands of presets would cost each frame a walk); the preview follows the list
  // and the stored choice.
  static std::string s_scanned_root, s_preview_for, s_preview;
  static bool s_custom = false;
  const std::string root = shader_presets_root();
  bool rescanned = false;
  if (s_scanned_root != root) {
    refresh_shader_presets();
    s_scanned_root = root;
    rescanned = true;
  }
  // On the first draw both strings can be empty and equal; the rescan flag still forces the
  // preview to be set.
  if (rescanned || s_preview_for != shader) {
    // Any stored path counts as custom until a scanned preset turns out to be the same file.
    s_preview = shader[0] ? tr("Custom") : tr("None");
    s_custom = shader[0] != 0;
    for (const ShaderPresetEntry &p : g_shader_presets)
      if (shader_path_matches(p.path, shader)) {
        s_preview = p.label;
        s_custom = false;
        break;
      }
    s_preview_for = shader;
  }
  const std::string preview = s_preview;
  const bool custom = s_custom;
  // Leaves room for the three buttons and their gaps: 500 available with a small space of 8 gives
  // 500 - 214 - 24 = 262. The combo never goes below 120, even if the buttons then run past the
  // edge.
  const float rest = ImGui::GetContentRegionAvail().x - 78 - 72 - 64 - 3 * theme.space_s;
  ImGui::SetNextItemWidth(rest > 120 ? rest : 120);
  const bool open = ImGui::BeginCombo("##shader_preset", preview.c_str());
  note_value("combo", "shader_preset", preview.c_str());
  if (open) {
    if (ImGui::IsWindowAppearing()) {
      refresh_shader_presets();
      // A string holding one NUL differs from every C string, the empty one included, so the next
      // draw must look again.
      s_preview_for = std::string(1, '\0');  // the preview is found again in the new list
    }
    if (selectable(tr("None"), shader[0] == 0)) launcher_model_clear_shader_path(m);
    for (size_t i = 0; i < g_shader_presets.size(); i++) {
      const ShaderPresetEntry &p = g_shader_presets[i];
      // Labels can coincide, for example a.glsl and a.glslp, so the index keeps the ImGui ids
      // apart.
      ImGui::PushID(int(i));
      if (selectable(p.label.c_str(), shader_path_matches(p.path, shader)))
        launcher_model_set_shader_path(m, stored_form(m, p).c_str());
      ImGui::PopID();
      item_tip(p.path.c_str());
    }
    if (custom) selectable(tr("Custom"), true, ImGuiSelectableFlags_Disabled);
    ImGui::EndCombo();
  } else if (shader[0] && item_hovered_for_tooltip()) {
    ImGui::SetTooltip("%s", shader);
  }
  ImGui::PushID("shader");
  ImGui::SameLine(0, theme.space_s);
  if (button(tr("Browse"), ImVec2(78, 30)))
    ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)", [m](const char *path) {
      // A null path means nothing was picked, and the current shader stays.
      if (path) launcher_model_set_shader_path(m, path);
    });
  ImGui::SameLine(0, theme.space_s);
  if (button(tr("Folder"), ImVec2(72, 30))) {
    const std::string root = shader_presets_root();
    std::error_code ec;
    // Created first so there is a folder to open on a new setup; a failure is ignored.
    fs::create_directories(root, ec);
    if (OpenInShellFn open_folder = open_in_shell_handler()) open_folder(fs::path(root).generic_string().c_str());
  }
  item_tip(tr("Open assets/shaders to add presets."));
  ImGui::SameLine(0, theme.space_s);
  ImGui::BeginDisabled(shader[0] == 0);
  if (button(tr("Clear"), ImVec2(64, 30))) launcher_model_clear_shader_path(m);
  ImGui::EndDisabled();
  ImGui::PopID();
}

}  // namespace kui
