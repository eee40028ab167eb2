/*
 * Draws the shared pieces of the settings rows and the bordered child that holds them. A panel
 * hands its row function to panel_child, which calls it inside the child with the model and theme.
 * The label helpers read the shared g_th instead, so it must be set before they run.
 */
#include "launcher/screens/panels/panel_rows.h"

#include <string>

namespace kui {

void dim_label(const char *label) {
  ImGui::AlignTextToFramePadding();
  text_colored(col(g_th->text_dim), tr(label));
}

void label_row(const char *label, float control_w) {
  dim_label(label);
  ImGui::SameLine(0, 0);
  const float rest = ImGui::GetContentRegionAvail().x - control_w;
  // With 300 left after the label, a control of 150 moves the cursor by 150. With only 120 left
  // the rest is -30, so space_m is used and the control may run past the edge.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (rest > g_th->space_m ? rest : g_th->space_m));
}

void item_tip(const char *text) {
  if (text && text[0] && item_hovered_for_tooltip()) ImGui::SetTooltip("%s", text);
}

void note_value(const char *kind, const char *id, const char *value) {
  // The string is built only while logging is on, which spares an allocation on each draw.
  if (log_enabled()) note(kind, (std::string(id) + "=" + (value ? value : "")).c_str());
}

bool id_checkbox(const char *id, bool checked) {
  const std::string label = std::string("##") + id;
  // ImGui flips this copy, and the note records the state before the click. The caller must apply
  // the change.
  bool v = checked;
  const bool clicked = ImGui::Checkbox(label.c_str(), &v);
  note_value("checkbox", id, checked ? "1" : "0");
  return clicked;
}

bool cycler(const char *scope, const char *value_label, float w, float h) {
  ImGui::PushID(scope);
  const bool pressed = button(tr(value_label ? value_label : ""), ImVec2(w, h));
  ImGui::PopID();
  return pressed;
}

void panel_child(const char *id, bool grows, void (*rows)(LauncherModel *, const LauncherTheme &), LauncherModel *m,
                 const LauncherTheme &theme) {
  if (grows) {
    if (begin_child_auto_height(id, 0, true)) rows(m, theme);
    end_child_auto_height();
  } else {
    if (ImGui::BeginChild(id, ImVec2(0, 0), true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
      rows(m, theme);
    ImGui::EndChild();
  }
}

}  // namespace kui
