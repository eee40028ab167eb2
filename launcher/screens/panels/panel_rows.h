// Row helpers shared by the settings panels (display, shader, audio, system): a dim label on the
// left with its control right-aligned, tooltips, and the notes that let tests find controls whose
// Dear ImGui labels are hidden identifiers.
#pragma once
#include "launcher/screens/screens.h"

namespace kui {

// Draws the label (translated) in text_dim aligned to the frame padding, then moves the cursor
// right so that a control control_w wide ends at the right edge, keeping at least space_m after
// the label.
void label_row(const char *label, float control_w);
// The label alone, in text_dim, aligned to the frame padding (for rows laid out by hand).
void dim_label(const char *label);
// A tooltip over the last item after the short hover delay, also over a disabled item.
void item_tip(const char *text);
// Notes the last item (a combo or a checkbox with a hidden label) as "id=value" for tests.
void note_value(const char *kind, const char *id, const char *value);
// A checkbox with a hidden id ("##id"), noted as "id=0" or "id=1"; true when clicked.
bool id_checkbox(const char *id, bool checked);
// A cycler: a button w x h captioned with the (translated) value label, in its own id scope.
bool cycler(const char *scope, const char *value_label, float w = 150, float h = 30);

// A bordered panel child: as tall as its rows when it grows, else filling its slot without
// scrolling; the rows are drawn while it is visible and the child is always ended.
void panel_child(const char *id, bool grows, void (*rows)(LauncherModel *, const LauncherTheme &), LauncherModel *model,
                 const LauncherTheme &theme);

// The rows of the three panels, inside their child windows.
void draw_display_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_audio_controls(LauncherModel *model, const LauncherTheme &theme);
void draw_system_controls(LauncherModel *model, const LauncherTheme &theme);

}  // namespace kui
