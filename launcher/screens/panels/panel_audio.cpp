// The audio panel: sample rate (unless the console fixes it), volume, output device, the
// high-quality sound option, MSU-1 music and the language. It only reads the model and calls its
// operations; nothing is kept from one frame to the next.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "launcher/screens/panels/panel_rows.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

namespace {

// Stacks the sound and language rows with ImGui and turns a click into a call on the model. The
// entry point checks its pointers, since the helpers below it do not, then hands the
// control-drawing function to the panel wrapper together with a tall flag. That flag is set by the
// optional high-quality, language or device rows, or by a layout that is not two columns. Rows the
// game or console does not offer are left out, and the folder picker reports back through a
// callback.
bool audio_tall(const LauncherModel *m) {
  return m->offers.spu_hq || m->info.language_count > 0 || m->info.audio_device_count > 0 || !g_settings_two_col;
}

void row_volume(LauncherModel *m) {
  // Button, gap, figure slot, gap, button: 150 in all, the same width the cyclers in this panel
  // ask for.
  label_row("Volume", 32 + 6 + 74 + 6 + 32);
  ImGui::PushID("vol");
  const bool minus = button("-", ImVec2(32, 30));
  ImGui::SameLine(0, 6);
  const float slot_x = ImGui::GetCursorPosX();
  char figure[32];
  std::snprintf(figure, sizeof figure, "%d%s", m->settings.volume, "%");
  const float w = ImGui::CalcTextSize(figure).x;
  // Centres the figure in its 74-wide slot: a text 30 wide moves right by 22, and one wider than
  // the slot starts at its left edge.
  ImGui::SetCursorPosX(slot_x + (w < 74 ? (74 - w) / 2 : 0));
  ImGui::AlignTextToFramePadding();
  text(figure);
  // Placed from the slot and not from the text, so "+" stays put when the figure gains or loses a
  // digit.
  ImGui::SameLine(slot_x + 74 + 6);
  const bool plus = button("+", ImVec2(32, 30));
  ImGui::PopID();
  // Applied after the row is drawn, so the figure matches the value the frame began with.
  if (plus) launcher_model_volume_delta(m, 5);
  else if (minus) launcher_model_volume_delta(m, -5);
}

void row_device(LauncherModel *m, const LauncherTheme &th) {
  const LauncherGameInfo &i = m->info;
  dim_label("Output device");
  ImGui::SameLine(0, th.space_m);
  ImGui::SetNextItemWidth(-FLT_MIN);
  const char *preview = launcher_model_audio_device_label(m);
  const bool open = ImGui::BeginCombo("##audiodev", preview ? preview : "");
  note_value("combo", "audiodev", preview);
  if (!open) return;
  if (selectable(tr("(system default)"), m->settings.audio_device[0] == 0)) launcher_model_set_audio_device(m, nullptr);
  for (int k = 0; k < i.audio_device_count; k++) {
    const char *name = i.audio_devices[k];
    // Nameless devices are skipped. The index serves as the ImGui ID, so two devices of the same
    // name remain separate items, although both show as selected because the comparison is by
    // name.
    if (!name || !name[0]) continue;
    ImGui::PushID(k);
    if (selectable(name, std::strcmp(name, m->settings.audio_device) == 0)) launcher_model_set_audio_device(m, name);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void row_msu1(LauncherModel *m, const LauncherTheme &th) {
  // Taken before the first item, while the cursor is still at the row's start; the Browse button
  // is later aligned to the right edge from these two values.
  const float line_x = ImGui::GetCursorPosX(), line_w = ImGui::GetContentRegionAvail().x;
  bool on = m->settings.msu1_enabled != 0;
  if (checkbox(tr("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
  const char *note_text = m->info.msu1_note;
  if (note_text && note_text[0]) {
    ImGui::SameLine(0, 6);
    text_colored(col(th.accent), "(?)");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(360);
      ImGui::TextUnformatted(note_text);
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  ImGui::SameLine(0, 14);
  const char *dir = m->settings.msu1_dir[0] ? m->settings.msu1_dir : "(not set)";
  // Keeps space for the 78-wide button and its gap: 300 left over with a gap of 8 gives the path
  // 214. Below 50 the path is still given 50.
  const float room = ImGui::GetContentRegionAvail().x - 78 - th.space_s;
  char shown[kLauncherPathMax + 8];
  elide_left(dir, room > 50 ? room : 50, shown, sizeof shown);
  ImGui::AlignTextToFramePadding();
  text_colored(col(th.text_dim), shown);
  ImGui::SameLine(line_x + line_w - 78);
  ImGui::PushID("msu1");
  if (button(tr("Browse"), ImVec2(78, 30)))
    ui_pick_folder(m, "Select MSU-1 music folder", [m](const char *path) {
      if (path) launcher_model_set_msu1_dir(m, path);
    });
  ImGui::PopID();
}

}  // namespace

void draw_audio_controls(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("AUDIO"));
  const float frame_h = ImGui::GetFrameHeight();
  if (!m->profile || !m->profile->fixed_sample_rate) {
    label_row("Sample rate", 150);
    if (cycler("freq", launcher_model_freq_label(m))) launcher_model_cycle_freq(m);
  }
  row_volume(m);
  // row_device indexes the device array without checking it, so both the count and the pointer are
  // tested here.
  if (m->info.audio_device_count > 0 && m->info.audio_devices) row_device(m, th);
  if (m->offers.spu_hq) {
    label_row("High-quality SPU", frame_h);
    if (id_checkbox("spuhq", m->settings.spu_hq != 0)) launcher_model_toggle_spu_hq(m);
  }
  if (m->offers.msu1) row_msu1(m, th);
  if (m->info.language_count >= 1) {
    ImGui::Dummy(ImVec2(0, 6));
    eyebrow_tracked(tr("LOCALIZATION"));
    label_row("Language", 150);
    if (cycler("language", launcher_model_language_label(m))) launcher_model_cycle_language(m);
  }
}

void panel_audio_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme) return;
  panel_child("audio", audio_tall(m), draw_audio_controls, m, *theme);
}

}  // namespace kui
