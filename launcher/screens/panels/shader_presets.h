// The display panel's shader row: the GLSL presets found under the program's assets/shaders folder
// (rescanned from the disk whenever the row is drawn, so new files appear without a restart),
// Browse for any .glsl or .glslp file, open the folder in the desktop's file manager, or clear the
// choice. The path is stored only through the model's shader operations; no shader file is read.
#pragma once
#include <string>
#include <vector>

#include "launcher/model/model.h"
#include "ui/themes.h"

namespace kui {

struct ShaderPresetEntry {
  std::string label;  // the relative path without extension, in words
  std::string path;   // the full path, '/' separators
};

// The presets of the last scan, ordered by label.
extern std::vector<ShaderPresetEntry> g_shader_presets;

// Scans the presets folder again (regular .glsl/.glslp files, names starting with '_' or '.' at
// any level skipped).
void refresh_shader_presets();
// Whether a stored shader path names this preset's file: as given, or taken beside the program.
bool shader_path_matches(const std::string &preset_path, const char *stored);
// The presets folder: "assets/shaders" beside the program.
std::string shader_presets_root();

// Draws the row when the descriptor offers shaders; the float is the caller's layout hint.
void draw_shader_row(LauncherModel *model, const LauncherTheme &theme, float hint);

}  // namespace kui
