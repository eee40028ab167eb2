// The solar sensor panel: the light source (the live sunlight where the user is, or a fixed
// level), the level, the postal code and country that place the live reading, and the
// irradiance that reads as a full gauge. The text fields edit a copy until saved.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_input.h"
#include "launcher/screens/panels/panel_rows.h"

namespace kui {

namespace {

// Draws the sunlight settings afresh each frame: two source buttons, then either the level slider
// alone (source 1) or two text rows and the full-sun slider. Values are read from the model's
// settings, and changes go back through its setter functions. The drafts of the two text rows and
// their edit flags live in these file-level variables, because the draw functions keep nothing
// between frames. A half-typed draft therefore survives a switch to the fixed source and back, and
// there is one draft per row for the whole program.
char s_zip_buf[16];
bool s_zip_editing = false;
char s_cc_buf[8];
bool s_cc_editing = false;

void tip(const char *text_) {
  if (!item_hovered_for_tooltip()) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text_);
  ImGui::EndTooltip();
}

// One editable text row: the value with an Edit button, or a field with Save and Cancel.
void text_row(LauncherModel *m, const LauncherTheme &th, const char *label, const char *field_id, char *buf, int size,
              bool *editing, const char *value, const char *empty_text, float min_width, const char *suffix,
              void (*commit)(LauncherModel *, const char *)) {
  dim_label(label);
  ImGui::SameLine(0, th.space_m);
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  char save_id[24], cancel_id[24], edit_id[24];
  // ImGui hides the text from "##" on but counts it in the widget's ID. The country row passes
  // "##cc", so its Edit, Save and Cancel stay distinct from those of the postal row, which passes
  // an empty suffix.
  std::snprintf(save_id, sizeof save_id, "%s%s", tr("Save"), suffix);
  std::snprintf(cancel_id, sizeof cancel_id, "%s%s", tr("Cancel"), suffix);
  std::snprintf(edit_id, sizeof edit_id, "%s%s", tr("Edit"), suffix);
  if (*editing) {
    // Leaves room for two 78-wide buttons and a gap before each: with 400 available and a gap of
    // 8, the field gets 400 - 156 - 16 = 228.
    float w = ImGui::GetContentRegionAvail().x - 156 - 2 * th.space_s;
    if (w < min_width) w = min_width;
    ImGui::SetNextItemWidth(w);
    const bool enter = ImGui::InputText(field_id, buf, size_t(size), ImGuiInputTextFlags_EnterReturnsTrue);
    // Skips the leading "##", so every field_id must start with those two characters.
    note("input", field_id + 2);
    ImGui::SameLine(0, th.space_s);
    const bool save = button(save_id, ImVec2(78, 28));
    ImGui::SameLine(0, th.space_s);
    const bool cancel = button(cancel_id, ImVec2(78, 28));
    if (enter || save) commit(m, buf);
    // Cancel leaves the draft in the buffer; this is harmless to the setting because the next Edit
    // overwrites the buffer from the stored value.
    if (enter || save || cancel) *editing = false;
  } else {
    ImGui::AlignTextToFramePadding();
    if (value[0]) text(value);
    else text_colored(col(th.text_dim), empty_text);
    ImGui::SameLine(right - 78);
    if (button(edit_id, ImVec2(78, 28))) {
      std::snprintf(buf, size_t(size), "%s", value);
      *editing = true;
    }
  }
  ImGui::Dummy(ImVec2(0, 4));
}

void solar_rows(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("SOLAR SENSOR"));
  LauncherSettings &s = m->settings;
  dim_label("Light source");
  ImGui::SameLine(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 192 - th.space_s);
  if (button(s.solar_source == 0 ? "Live \u2713" : "Live", ImVec2(96, 28))) launcher_model_set_solar_source(m, 0);
  tip(tr("Read the current sunlight where you are."));
  ImGui::SameLine(0, th.space_s);
  if (button(s.solar_source == 1 ? "Fixed \u2713" : "Fixed", ImVec2(96, 28))) launcher_model_set_solar_source(m, 1);
  tip(tr("Hold a chosen level. Makes no network request."));
  ImGui::Dummy(ImVec2(0, 4));
  if (s.solar_source == 1) {
    label_row("Level", 200);
    ImGui::SetNextItemWidth(200);
    int level = s.solar_manual_step;
    if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, level);
    note("slider", "solarlevel");
    return;
  }
  text_row(m, th, "Postal code", "##solarzip", s_zip_buf, sizeof s_zip_buf, &s_zip_editing, s.solar_zip,
           tr("(not set \u2014 sensor stays dark)"), 80, "", launcher_model_set_solar_zip);
  text_row(m, th, "Country", "##solarcc", s_cc_buf, sizeof s_cc_buf, &s_cc_editing, s.solar_country, "us", 60, "##cc",
           launcher_model_set_solar_country);
  label_row("Full sun", 200);
  ImGui::SetNextItemWidth(200);
  // Zero or less counts as unset and shows as 900; nothing is stored until the slider moves.
  int full = s.solar_full_sun > 0 ? s.solar_full_sun : 900;
  if (ImGui::SliderInt("##solarfullsun", &full, 300, 1200, "%d W/m\u00b2")) launcher_model_set_solar_full_sun(m, full);
  note("slider", "solarfullsun");
  tip(tr("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
}

}  // namespace

void panel_solar_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme) return;
  panel_child("solar", true, solar_rows, m, *theme);
}

}  // namespace kui
