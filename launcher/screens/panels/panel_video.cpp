// The display panel: the graphics-preset block, then one of two row lists (the compact one for
// hosts with few display offers, as the NES host has; the full one otherwise). Every change goes
// through a model operation, which clamps or ignores what the descriptor does not offer; the
// choice rows write their value back every frame, and a value equal to the stored one is kept as
// it is, so only looking at the page never changes a setting.
#include <cstdio>
#include <cstring>

#include "launcher/screens/panels/panel_rows.h"
#include "launcher/screens/panels/shader_presets.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

namespace {

// Draws the display settings from the model's settings, offers and host info, anew each frame. The
// preset block comes first, then full_list() chooses one of two row lists, and the offer flags
// decide which rows appear in it. Rows are built from a few shared helpers that pair the current
// value with a model call; the render-pipeline and dynamic-resolution rows instead write the
// settings fields themselves. Combos over fixed values use tables of this type, where the stored
// number is kept apart from the text shown, so table order is only display order.
struct Choice {
  int value;
  const char *label;
};

// The game window takes scales 1..8 (its in-game menu offers all of them), so the launcher lists
// the same range: a stored 7 or 8 is shown and kept, not clamped away.
const Choice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"},
                                {5, "5x"}, {6, "6x"}, {7, "7x"}, {8, "8x"}};
// Ties the table's length to the model's limits, so widening the range without adding an entry
// stops the build. It checks the count only, not that the values are consecutive.
static_assert(sizeof kScaleChoices / sizeof kScaleChoices[0] == kLauncherWindowScaleMax - kLauncherWindowScaleMin + 1);
const Choice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const Choice kRunAheadChoices[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// The stored numbers do not follow the display order: 2 is off, 1 is on and 3 is adaptive. The
// checkbox in the compact list relies on the same coding when it tests for 2.
const Choice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
// The value 1 stands for native resolution and is not a height; the other values match the heights
// in their labels.
const Choice kDynamicFloors[] = {{1, "Native"}, {720, "720p"}, {1080, "1080p"}, {1440, "1440p"}};

// Finds the text for a stored value by linear search. An unknown value gives an empty string,
// never null, so a combo shows a blank preview instead of a wrong name.
template <size_t N>
const char *choice_label(const Choice (&table)[N], int value) {
  for (const Choice &c : table)
    if (c.value == value) return c.label;
  return "";
}

// A combo over a choice table with `selected` marked: the value picked this frame, or `stored`
// when nothing was picked (so that writing it back changes nothing).
template <size_t N>
int choice_combo(const char *id, const Choice (&table)[N], int selected, int stored, const char *preview) {
  // Starting from `stored` rather than `selected` matters when the two differ: a window scale
  // stored as 0 is marked as 1x, yet 0 is what comes back unless the user picks an entry.
  int value = stored;
  ImGui::SetNextItemWidth(150);
  // The "##" prefix hides the ID text, since label_row has already drawn the visible label.
  const std::string hidden = std::string("##") + id;
  const bool open = ImGui::BeginCombo(hidden.c_str(), tr(preview));
  // Receives the untranslated preview, and is called whether or not the list is open.
  note_value("combo", id, preview);
  if (open) {
    for (const Choice &c : table) {
      // Scopes each entry by its value, so two labels that translate to the same text would still
      // have different IDs. Values within one table must therefore be unique.
      ImGui::PushID(c.value);
      if (selectable(tr(c.label), c.value == selected)) value = c.value;
      ImGui::PopID();
    }
    // ImGui requires EndCombo only when BeginCombo returned true, so this has to stay inside the
    // branch.
    ImGui::EndCombo();
  }
  return value;
}

const char *kRunAheadTip =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of depth\n"
    "costs one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during netplay,\nwhere a "
    "peer's input cannot be predicted.";
const char *kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char *kVsyncToggleTip =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run "
    "the game fast.";
const char *kVsyncModeTip =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
    "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game fast.";

// One of these offers is enough to select the full list. Offers that both lists can show, such as
// vsync, run-ahead or the HD pack, are left out on purpose of the choice: a host with only vsync
// and run-ahead gets the compact list. An offer whose row exists only in the full list must be
// added here, or a host with that offer alone would never show it.
bool full_list(const LauncherModel *m) {
  const LauncherOffers &o = m->offers;
  return o.window_size || launcher_model_renderer_offered(m) || o.internal_resolution || o.antialiasing ||
         o.texture_filter || o.screen_kind || o.scanlines || o.fmv_filter || o.frame_interp || o.skip_fmv ||
         o.perspective_textures || o.rewind;
}

// The settings page gives this panel a slot as tall as its content for a few offers more than the
// panel's own list names (the render pipeline, dynamic resolution, widescreen and adaptive view);
// a panel that filled such a slot would be measured at its own height and collapse, so those grow
// too.
bool panel_grows(const LauncherModel *m) {
  const LauncherOffers &o = m->offers;
  const LauncherGameInfo &i = m->info;
  // Everything that selects the full list also makes the panel grow. With the two-column layout
  // off, the last term makes it grow whatever the host offers.
  return full_list(m) || o.render_pipeline || o.dynamic_resolution || o.widescreen || o.adaptive_view ||
         (i.view_modes && i.view_mode_count > 0) || i.aspect_modes_mask || o.shader || o.scaling_filter ||
         o.affine_filter || o.frame_blend || o.vsync || o.run_ahead ||
         i.display_layout_count > 0 || o.integer_scale || o.hdpack || !g_settings_two_col;
}

// ---- Shared rows

void checkbox_row(const char *label, const char *id, int32_t value, void (*toggle)(LauncherModel *), LauncherModel *m,
                  const char *tip = nullptr) {
  // Reserves a width equal to the frame height, which is the side of a square checkbox.
  label_row(label, ImGui::GetFrameHeight());
  // The checkbox gets only a yes or no made from the stored number; a click calls the toggle, and
  // the new value is left to the model.
  if (id_checkbox(id, value != 0)) toggle(m);
  item_tip(tip);
}

// A checkbox the panel writes itself (0/1 fields of the render pipeline).
void field_checkbox_row(const char *label, const char *id, int32_t *field, bool enabled, const char *tip) {
  label_row(label, ImGui::GetFrameHeight());
  ImGui::BeginDisabled(!enabled);
  // Writes the settings field directly, with no model call. Any nonzero value counts as on and
  // becomes 0 when clicked, so the field ends up as exactly 0 or 1. While disabled, the row still
  // shows the stored value.
  if (id_checkbox(id, *field != 0)) *field = *field ? 0 : 1;
  ImGui::EndDisabled();
  item_tip(tip);
}

// Shows one value at a time and calls `cycle` on activation; the row never learns which value
// comes next. The caller fetches `value` before the call, so a change is first shown in the next
// frame.
void cycler_row(const char *label, const char *scope, const char *value, void (*cycle)(LauncherModel *),
                LauncherModel *m, float w = 150, const char *tip = nullptr, bool enabled = true) {
  label_row(label, w);
  ImGui::BeginDisabled(!enabled);
  // Tests `enabled` again, so a disabled row cannot change the setting even if the cycler were to
  // report a click.
  if (cycler(scope, value, w) && enabled) cycle(m);
  ImGui::EndDisabled();
  item_tip(tip);
}

void row_window_scale(LauncherModel *m) {
  label_row("Window scale", 150);
  const int stored = m->settings.window_scale;
  char preview[8] = "";
  // Any value below 2, including 0 and negatives, reads as 1x. A value above the maximum leaves
  // the preview empty, since no entry matches it.
  if (stored < 2) std::snprintf(preview, sizeof preview, "1x");
  else if (stored <= kLauncherWindowScaleMax) std::snprintf(preview, sizeof preview, "%dx", stored);
  // Passes the scale back every frame. The mark and the returned value are separate arguments, so
  // a stored 0 highlights 1x but is handed back as 0.
  launcher_model_set_scale(m, choice_combo("window_scale", kScaleChoices, stored <= 0 ? 1 : stored, stored, preview));
}

void row_fullscreen(LauncherModel *m) {
  label_row("Fullscreen", 150);
  const int stored = m->settings.fullscreen;
  // Runs every frame, picked or not. An unlisted stored value shows a blank preview and is passed
  // back as it is.
  launcher_model_set_fullscreen(
      m, choice_combo("fullscreen", kFullscreenChoices, stored, stored, choice_label(kFullscreenChoices, stored)));
}

void row_run_ahead(LauncherModel *m) {
  label_row("Run-ahead", 150);
  const int stored = m->settings.run_ahead;
  launcher_model_set_run_ahead(m, choice_combo("run_ahead", kRunAheadChoices, stored, stored,
                                               choice_label(kRunAheadChoices, stored)));
  item_tip(tr(kRunAheadTip));
}

void draw_aspect_row(LauncherModel *m) {
  const LauncherGameInfo &i = m->info;
  // The row needs either a list of view modes with at least one entry or a nonzero aspect mask; a
  // list pointer with a count of 0 does not suffice.
  if (!((i.view_modes && i.view_mode_count > 0) || i.aspect_modes_mask)) return;
  const bool experimental = m->offers.aspect_experimental;
  const char *label = i.aspect_label && i.aspect_label[0] ? i.aspect_label : "Aspect ratio";
  const char *tag = tr("EXPERIMENTAL");
  // The tag follows the button on the same line, so its text width and the gap of 8 are added to
  // the 180 of the button. Changing the gap here means changing the SameLine below as well.
  label_row(label, 180 + (experimental ? ImGui::CalcTextSize(tag).x + 8 : 0));
  // The button's label is a mode name chosen by the host, so the scope keeps it from clashing with
  // another button that has the same text.
  ImGui::PushID("aspect_ratio");
  // The mode names are the host's own: shown as they are.
  if (button(launcher_model_aspect_label(m), ImVec2(180, 30))) launcher_model_cycle_aspect(m);
  ImGui::PopID();
  // The hover test refers to the last item drawn, so it has to come after the button and before
  // the tag.
  if (i.aspect_tooltip && i.aspect_tooltip[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", i.aspect_tooltip);
  if (experimental) {
    ImGui::SameLine(0, 8);
    ImGui::AlignTextToFramePadding();
    text_colored(col(g_th->warning), tag);
  }
}

void row_screen_layout(LauncherModel *m) {
  if (m->info.display_layout_count <= 0) return;
  cycler_row("Screen layout", "screen_layout", launcher_model_display_layout_label(m),
             launcher_model_cycle_display_layout, m, 180);
}

// The folder of the HD pack: the compact list's row with its Browse button.
void row_hdpack_compact(LauncherModel *m) {
  // Taken before the first widget, because each one moves the cursor. Start plus width gives the
  // right edge of the whole line, from which the Browse button is later set back by its own 78.
  const float line_x = ImGui::GetCursorPosX(), line_w = ImGui::GetContentRegionAvail().x;
  // The checkbox works on a local copy; the stored flag changes only through the toggle call.
  bool on = m->settings.hdpack_enabled != 0;
  if (checkbox(tr("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
  ImGui::SameLine(0, 14);
  const char *dir = m->settings.hdpack_dir[0] ? m->settings.hdpack_dir : "(not set)";
  // What is left on the line after the checkbox, minus the button and one gap. With 300 left and a
  // gap of 8 the path gets 214; below 50 it is held at 50.
  const float room = ImGui::GetContentRegionAvail().x - 78 - g_th->space_s;
  char shown[kLauncherPathMax + 8];
  elide_left(dir, room > 50 ? room : 50, shown, sizeof shown);
  ImGui::AlignTextToFramePadding();
  text_colored(col(g_th->text_dim), shown);
  ImGui::SameLine(line_x + line_w - 78);
  // "Browse" is a common caption, so the scope gives this button an ID of its own.
  ImGui::PushID("hdpack");
  if (button(tr("Browse"), ImVec2(78, 30)))
    ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char *path) {
      // A null path leaves the present folder unchanged. The callback holds a copy of the model
      // pointer and no reference to this function's locals, so it may run after the row has
      // returned; the model must still exist then.
      if (path) launcher_model_set_hdpack_dir(m, path);
    });
  ImGui::PopID();
}

// The full list's row: the folder's last part, the whole folder on hover.
void row_hdpack_full(LauncherModel *m) {
  bool on = m->settings.hdpack_enabled != 0;
  if (checkbox(tr("HD textures"), &on)) launcher_model_toggle_hdpack(m);
  ImGui::SameLine(0, 14);
  const char *dir = m->settings.hdpack_dir;
  std::string last = tr("(none selected)");
  if (dir[0]) {
    const size_t n = std::strlen(dir);
    size_t start = 0;
    // Stops one character early so that a separator at the very end does not count. "packs/hero/"
    // has 11 characters, so k runs to 9, the separator at 5 sets start to 6 and "hero/" is shown.
    // Without that limit the result would be an empty name. Both slash styles are accepted.
    for (size_t k = 0; k + 1 < n; k++)
      if (dir[k] == '/' || dir[k] == '\\') start = k + 1;
    last.assign(dir + start);
  }
  char shown[kLauncherPathMax + 8];
  elide_left(last.c_str(), ImGui::GetContentRegionAvail().x, shown, sizeof shown);
  ImGui::AlignTextToFramePadding();
  text_colored(col(g_th->text_dim), shown);
  // Tests the shortened text just drawn, so nothing may be drawn in between.
  if (dir[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", dir);
}

// ---- The graphics-preset block

void draw_quality_block(LauncherModel *m) {
  if (!launcher_model_quality_offered(m)) return;
  // Has to run before quality_preset is read below, so that if tracking changes the preset, this
  // frame already shows the result.
  launcher_model_quality_track(m);
  const LauncherSettings &s = m->settings;
  const LauncherGameInfo &i = m->info;
  label_row("Graphics preset", 150);
  const float w = 58 - g_th->space_s;
  ImGui::SetNextItemWidth(w > 90 ? w : 90);
  // Preset 0 has no name in the model's list and reads as "Detected"; other values ask the model
  // for their label.
  const char *preview = s.quality_preset == 0 ? tr("Detected") : tr(launcher_model_quality_label(m, s.quality_preset));
  const bool open = ImGui::BeginCombo("##quality_preset", preview);
  note_value("combo", "quality_preset", preview);
  if (open) {
    for (int p = 1; p <= 4; p++) {
      // Preset p is offered when bit p - 1 of the mask is set: a mask of 5 (binary 0101) lists
      // presets 1 and 3.
      if (!(i.quality_mask & (1u << (p - 1)))) continue;
      std::string label = tr(launcher_model_quality_label(m, p));
      if (p == i.quality_detected) label += std::string(" (") + tr("detected") + ")";
      ImGui::PushID(p);
      if (selectable(label.c_str(), p == s.quality_preset)) launcher_model_quality_select(m, p);
      ImGui::PopID();
    }
    // Preset 5 is listed only while it is in force, and disabled, because it results from changing
    // single options and cannot be chosen.
    if (s.quality_preset == 5) selectable(tr("Custom"), true, ImGuiSelectableFlags_Disabled);
    ImGui::EndCombo();
  }
  item_tip(tr("Sets every graphics option below for your hardware.\nChange any of them and the preset becomes "
              "Custom;\nyour choices are then kept until you pick a preset again.\nDynamic resolution still steps "
              "down if a frame runs late."));
  ImGui::SameLine(0, g_th->space_s);
  // Without a redetect function from the host the button stays visible but cannot be pressed.
  ImGui::BeginDisabled(!i.quality_redetect_fn);
  if (button(tr("Re-detect"), ImVec2(92, 0))) launcher_model_quality_redetect(m);
  ImGui::EndDisabled();
  item_tip(tr("Detect this computer again and apply the preset it suits."));
  if (i.quality_detect_note && i.quality_detect_note[0]) {
    char line[512];
    // Only 1 to 4 name a detected preset. With any other value the host's note is shown alone,
    // without a "Detected" prefix.
    if (i.quality_detected >= 1 && i.quality_detected <= 4)
      std::snprintf(line, sizeof line, "%s %s: %s", tr("Detected"),
                    tr(launcher_model_quality_label(m, i.quality_detected)), i.quality_detect_note);
    else std::snprintf(line, sizeof line, "%s", i.quality_detect_note);
    text_wrapped_colored(col(g_th->text_dim), line);
    // The line buffer can be used again because the first text has already been drawn. The base
    // preset is named only while the current one is Custom and the base lies in 1 to 4.
    if (s.quality_preset == 5 && s.quality_base_preset >= 1 && s.quality_base_preset <= 4) {
      std::snprintf(line, sizeof line, "%s %s", tr("Custom, based on"),
                    tr(launcher_model_quality_label(m, s.quality_base_preset)));
      text_wrapped_colored(col(g_th->text_dim), line);
    }
  }
}

// ---- The two lists

void draw_compact_list(LauncherModel *m, const LauncherTheme &theme) {
  LauncherSettings &s = m->settings;
  const LauncherOffers &o = m->offers;
  row_window_scale(m);
  if (launcher_model_render_pipeline_offered(m)) {
    // Read before the Render thread row is drawn, so a click on that row enables or disables the
    // two dependent rows from the next frame on. Their stored values are not cleared when they are
    // disabled.
    const bool children = launcher_model_render_pipeline_children_enabled(m) != 0;
    field_checkbox_row("Render thread", "render_thread", &s.render_thread, true,
                       tr("Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if "
                          "you see stutter or glitches. Applies at next launch."));
    field_checkbox_row("Present thread", "present_thread", &s.present_thread, children,
                       tr("Shows finished frames from another thread so waiting for the display never stalls "
                          "drawing.\nNeeds Render thread. Applies at next launch."));
    field_checkbox_row("Smooth motion", "frame_generation", &s.smooth_motion, children,
                       tr("Adds extra in-between frames up to your display's refresh rate, made from the "
                          "camera.\nAdds up to one frame of delay. Needs Render thread. Applies at next launch."));
  }
  row_fullscreen(m);
  row_screen_layout(m);
  draw_aspect_row(m);
  if (o.integer_scale)
    checkbox_row("Integer scaling", "intscale", s.integer_scale, launcher_model_toggle_integer_scale, m);
  // The two filter rows exclude each other: a host with a scaling filter gets the cycler, and
  // others get the plain smoothing checkbox. Texture filtering needs no case here, since that
  // offer selects the full list.
  if (o.scaling_filter)
    cycler_row("Scaling filter", "scaling_filter", launcher_model_scaling_filter_label(m),
               launcher_model_cycle_scaling_filter, m, 180);
  else checkbox_row("Smooth pixels (blurry)", "filter", s.linear_filtering, launcher_model_toggle_filter, m);
  if (o.affine_filter)
    checkbox_row("Affine background smoothing", "affine_filter", s.affine_filter, launcher_model_toggle_affine_filter,
                 m);
  if (o.frame_blend)
    checkbox_row("Frame blending", "frame_blend", s.frame_blend, launcher_model_toggle_frame_blend, m,
                 tr(kFrameBlendTip));
  if (o.run_ahead) row_run_ahead(m);
  if (o.vsync) {
    label_row("VSync", ImGui::GetFrameHeight());
    // Only 2 means off, so an adaptive setting of 3 also appears ticked. The checkbox cannot tell
    // on from adaptive; the full list has a combo for that.
    if (id_checkbox("vsync", s.vsync != 2)) launcher_model_toggle_vsync(m);
    item_tip(tr(kVsyncToggleTip));
  }
  draw_shader_row(m, theme, 0);
  if (o.hdpack) row_hdpack_compact(m);
}

// The renderer combo, with the renderer's own note under it.
void row_renderer(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  if (!launcher_model_renderer_offered(m)) return;
  label_row("Renderer", 150);
  ImGui::SetNextItemWidth(150);
  const char *current = launcher_model_renderer_label(m);
  const bool open = ImGui::BeginCombo("##renderer", tr(current));
  note_value("combo", "renderer", current);
  if (open) {
    // The loop variable is the model's own renderer index. Entries without a label are skipped but
    // still use up their number, so the index passed to the setter stays right.
    for (int i = 0; i < launcher_model_renderer_count(m); i++) {
      const char *label = launcher_model_renderer_label_at(m, i);
      if (!label || !label[0]) continue;
      ImGui::PushID(i);
      if (selectable(tr(label), i == s.renderer_index)) launcher_model_set_renderer(m, i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  item_tip(tr(current));
  // Asked for after the combo, so the note is fetched once a pick made in this frame has been
  // passed to the model. The label in the preview was fetched before it.
  const char *note_text = launcher_model_renderer_note(m);
  if (note_text && note_text[0]) text_wrapped_colored(col(g_th->text_dim), tr(note_text));
}

// A host that lists internal resolutions gets a combo; one that only supersamples gets a cycler.
void row_resolution(LauncherModel *m) {
  const LauncherOffers &o = m->offers;
  // The list takes precedence when the model offers one; the supersampling cycler is the fallback
  // for a host with the plain offer flag. With neither, no row is drawn.
  if (launcher_model_internal_resolution_offered(m)) {
    label_row("Internal resolution", 150);
    ImGui::SetNextItemWidth(150);
    const char *current = launcher_model_internal_resolution_label(m);
    const bool open = ImGui::BeginCombo("##internal_resolution", tr(current));
    note_value("combo", "internal_resolution", current);
    if (open) {
      const int selected = launcher_model_internal_resolution_index(m);
      for (int i = 0; i < launcher_model_internal_resolution_count(m); i++) {
        const char *label = launcher_model_internal_resolution_label_at(m, i);
        // Blank labels are left out without renumbering, so i remains the index the model expects.
        if (!label || !label[0]) continue;
        ImGui::PushID(i);
        if (selectable(tr(label), i == selected)) launcher_model_set_internal_resolution(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    item_tip(tr("Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\nMatch "
                "display uses your monitor's full resolution.\nApplies when the game starts.\nNetplay: your view "
                "only; other players are unaffected."));
    const char *note_text = launcher_model_internal_resolution_note(m);
    if (note_text && note_text[0]) text_wrapped_colored(col(g_th->text_dim), tr(note_text));
  } else if (o.internal_resolution) {
    cycler_row("Supersampling", "supersampling", launcher_model_supersampling_label(m),
               launcher_model_cycle_supersampling, m, 150,
               tr("Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
                  "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests."));
  }
}

// Dynamic resolution applies only to the GPU renderer above native resolution.
void row_dynamic_resolution(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  const LauncherOffers &o = m->offers;
  // Renderer index 1 and an internal resolution other than 1 are both needed. When either fails,
  // the rows vanish but the stored choices stay and reappear with their old values.
  if (o.dynamic_resolution && s.renderer_index == 1 && s.internal_resolution != 1) {
    field_checkbox_row("Dynamic resolution", "dynamic_resolution", &s.dynamic_resolution, true,
                       tr("Steps down when the game misses frame budgets, then returns to full resolution when there "
                          "is room."));
    if (s.dynamic_resolution) {
      label_row("Lowest resolution", 150);
      const int floor = s.dynamic_resolution_min;
      // An unlisted floor is shown as 720p, though no entry is marked. A stored 0, for example,
      // reads "720p" and stays 0 until the user picks something.
      const char *preview = floor == 1 ? "Native" : floor == 1080 ? "1080p" : floor == 1440 ? "1440p" : "720p";
      const int picked = choice_combo("dynamic_resolution_min", kDynamicFloors, floor, floor, preview);
      // Compares first, so the field is written only after a real change.
      if (picked != floor) s.dynamic_resolution_min = picked;
    }
  }
}

// How pixels are filtered: scaling or texture filter, frame blending, antialiasing, FMV and affine smoothing.
void row_filters(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  const LauncherOffers &o = m->offers;
  // At most one of three rows appears, in this order of precedence: scaling filter, texture
  // filter, plain smoothing. A host that offers both filters shows only the scaling filter.
  if (o.scaling_filter)
    cycler_row("Scaling filter", "scaling_filter", launcher_model_scaling_filter_label(m),
               launcher_model_cycle_scaling_filter, m);
  else if (o.texture_filter)
    cycler_row("Texture filtering", "texture_filter", launcher_model_texture_filter_label(m),
               launcher_model_toggle_texture_filter, m);
  else checkbox_row("Smooth pixels (blurry)", "filter", s.linear_filtering, launcher_model_toggle_filter, m);
  if (o.frame_blend)
    checkbox_row("Frame blending", "frame_blend", s.frame_blend, launcher_model_toggle_frame_blend, m,
                 tr(kFrameBlendTip));
  if (o.antialiasing)
    cycler_row("Antialiasing", "antialiasing", launcher_model_aa_label(m), launcher_model_cycle_aa, m);
  if (o.fmv_filter) {
    // With antialiasing offered but off, a dead "Nearest" button takes the cycler's place,
    // whatever FMV filter is stored. The stored filter is not touched, so it shows again once
    // antialiasing is turned on. A host without the antialiasing offer always gets the cycler.
    if (o.antialiasing && s.aa == 0) {
      label_row("FMV filtering", 150);
      ImGui::PushID("fmv_filter");
      ImGui::BeginDisabled();
      button(tr("Nearest"), ImVec2(150, 30));
      ImGui::EndDisabled();
      ImGui::PopID();
      item_tip(tr("Antialiasing is off, so video is presented with hard pixels."));
    } else {
      cycler_row("FMV filtering", "fmv_filter", launcher_model_fmv_filter_label(m), launcher_model_cycle_fmv_filter, m);
    }
  }
  if (o.affine_filter)
    checkbox_row("Affine background smoothing", "affine_filter", s.affine_filter, launcher_model_toggle_affine_filter,
                 m);
}

void row_perspective_textures(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  const LauncherOffers &o = m->offers;
  if (!o.perspective_textures) return;
  label_row("Perspective textures", ImGui::GetFrameHeight());
  if (id_checkbox("persptex", s.perspective_textures != 0)) launcher_model_toggle_perspective_texturing(m);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", tr("Interpolates textures with perspective, which stops large floors and walls from "
                               "warping as the camera moves.\n\nApplied only to polygons the runtime can prove came "
                               "from the 3D pipeline, so 2D art and menus are left alone."));
}

// The scanline switch, and its strength while it is on.
void row_scanlines(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  const LauncherOffers &o = m->offers;
  if (!o.scanlines) return;
  dim_label("Scanlines");
  ImGui::SameLine(0, g_th->space_m);
  if (id_checkbox("scanlines", s.scanlines != 0)) launcher_model_toggle_scanlines(m);
  item_tip(tr("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline "
              "pitch; cleanest when the\nwindow is at least twice the console's line count tall."));
  // Tested after the switch has been handled, through a reference to the live settings, so the
  // slider follows the value as it stands after a click.
  if (s.scanlines) {
    dim_label("Scanline strength");
    ImGui::SameLine(0, g_th->space_m);
    ImGui::PushID("scanline_strength");
    ImGui::SetNextItemWidth(150);
    // The slider edits a local percentage from 1 to 100 and passes it on only when it moves. There
    // is no 0, since the switch above serves to turn the effect off.
    int pct = launcher_model_scanline_strength_pct(m);
    if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%"))
      launcher_model_set_scanline_strength_pct(m, pct);
    // Asks the model again instead of using pct, so the noted figure is the one the model holds
    // after the change.
    note_value("slider", "scanline_strength", std::to_string(launcher_model_scanline_strength_pct(m)).c_str());
    ImGui::PopID();
  }
}

// The rewind switch; its buffer depth and interval stay visible but are disabled while it is off.
void row_rewind(LauncherModel *m) {
  LauncherSettings &s = m->settings;
  const LauncherOffers &o = m->offers;
  if (!o.rewind) return;
  checkbox_row("Rewind", "rewind_enabled", s.rewind_enabled, launcher_model_toggle_rewind_enabled, m,
               tr("Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine "
                  "snapshots in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off "
                  "frees that immediately."));
  // Read after the checkbox row, so the two rows below use the value left by a click in this
  // frame.
  const bool on = s.rewind_enabled != 0;
  cycler_row("Rewind buffer", "rewind_depth", launcher_model_rewind_depth_label(m), launcher_model_cycle_rewind_depth,
             m, 150,
             tr("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
                "state.\nTakes effect on the next launch."),
             on);
  cycler_row("Rewind interval", "rewind_interval", launcher_model_rewind_interval_label(m),
             launcher_model_cycle_rewind_interval, m, 150,
             tr("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
                "sparser.\nTakes effect on the next launch."),
             on);
}

// Keeps a fixed row order: window and resolution first, then filters and effects, then timing.
// Several helpers check their own offer and draw nothing without it, while the rows written out
// here are tested in place; a new row needs one of the two.
void draw_full_list(LauncherModel *m, const LauncherTheme &theme) {
  LauncherSettings &s = m->settings;
  const LauncherOffers &o = m->offers;
  // A host with its own window sizes gets those in place of the whole-number scale, never both.
  if (o.window_size)
    cycler_row("Window size", "window_size", launcher_model_window_size_label(m), launcher_model_cycle_window_size, m);
  else row_window_scale(m);
  if (o.integer_scale)
    checkbox_row("Integer scaling", "intscale", s.integer_scale, launcher_model_toggle_integer_scale, m);
  row_renderer(m);
  row_resolution(m);
  row_dynamic_resolution(m);
  row_fullscreen(m);
  row_screen_layout(m);
  draw_aspect_row(m);
  row_filters(m);
  draw_shader_row(m, theme, 0);
  row_perspective_textures(m);
  if (o.screen_kind)
    cycler_row("Screen model", "screen_kind", launcher_model_screen_kind_label(m), launcher_model_cycle_screen_kind, m,
               220);
  row_scanlines(m);
  // Renderer index 0 hides both interpolation rows even if the host offers them, and the stored
  // switch keeps its value. The target rate appears only while interpolation is on.
  if (o.frame_interp && s.renderer_index != 0) {
    checkbox_row("Frame interpolation", "fi", s.frame_interp, launcher_model_toggle_frame_interp, m);
    if (s.frame_interp)
      cycler_row("Presentation target", "interp_fps", launcher_model_interp_fps_label(m),
                 launcher_model_cycle_interp_fps, m);
  }
  if (o.vsync) {
    label_row("VSync", 150);
    const int stored = s.vsync;
    // The preview comes from the model, not from the table, so a stored value that the table lacks
    // can still have a name.
    const int picked = choice_combo("vsync_mode", kVsync, stored, stored, launcher_model_vsync_label(m));
    // Unlike the scale, fullscreen and run-ahead rows, this one calls its setter only when the
    // pick differs from the stored value.
    if (picked != stored) launcher_model_set_vsync(m, picked);
    item_tip(tr(kVsyncModeTip));
  }
  if (o.skip_fmv) checkbox_row("Skip FMVs", "skipfmv", s.skip_fmv, launcher_model_toggle_skip_fmv, m);
  row_rewind(m);
  if (o.run_ahead) row_run_ahead(m);
  if (o.hdpack) row_hdpack_full(m);
}

}  // namespace

void draw_display_controls(LauncherModel *m, const LauncherTheme &theme) {
  eyebrow_tracked(tr("DISPLAY"));
  draw_quality_block(m);
  // The choice is made anew each frame from the offers, after the preset block, which both kinds
  // of host share.
  if (full_list(m)) draw_full_list(m, theme);
  else draw_compact_list(m, theme);
}

void panel_video_draw(LauncherModel *m, const LauncherTheme *theme) {
  // A missing model or theme draws nothing; the functions below take both as present and do not
  // test again.
  if (!m || !theme) return;
  // Whether the panel grows has to be settled before its content is drawn, which is why
  // panel_grows() works from the offers and not from a measured height.
  panel_child("disp", panel_grows(m), draw_display_controls, m, *theme);
}

}  // namespace kui
