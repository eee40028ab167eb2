// The launcher screens' frame loop and its two shared services: asset paths beside the executable
// and the font atlas and style built from the theme for a pixel scale. The loop owns the Dear
// ImGui context for the whole call and destroys it before it returns.
#pragma once
#include <string>

#include "launcher/model/model.h"
#include "launcher/shell/platform.h"
#include "ui/themes.h"

// Runs until the model's exit_request is set or the window is to close; returns exit_request
// (1 play or resume, 2 quit, 3 relaunch).
int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, LauncherTheme *theme);

// An asset name as a path: absolute names unchanged (slashes forward), others beside the executable.
std::string asset(const char *name);
// The same rule over a given executable folder (SDL's base path in asset).
std::string asset_in(const char *base, const char *name);

// Rebuilds the fonts and the style for the scale; an empty or unreadable base font falls back.
void apply_scale(const LauncherTheme &theme, float pixel_scale, const std::string &base_font,
                 const std::string &japanese_font, const std::string &symbols_font, const std::string &emoji_font);

// One whole launcher frame of the model's current view (the page router); between Dear ImGui's new
// frame and render.
void draw_ui(LauncherModel *model, const LauncherTheme &theme, int logical_width);
