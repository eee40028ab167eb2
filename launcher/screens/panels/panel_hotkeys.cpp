// The hotkeys panel: the launcher's own hotkeys that the console shows, each with its binding;
// a click starts a hotkey capture, whose key the binding glue writes into config.ini [KeyMap].
#include <algorithm>

#include "launcher/model/model_input.h"
#include "launcher/screens/panels/panel_rows.h"

namespace kui {

namespace {

void hotkey_rows(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("HOTKEYS"));
  uint32_t shown = m->profile ? m->profile->hotkey_mask : 0x7FFu;
  if (m->info.offer_solar) shown |= 0x3800u;  // hotkeys 11-13
  if (m->info.offer_open_launcher_hotkey) shown |= 1u << 16;
  float widest = 0;
  for (int i = 0; i < 18; i++)
    if (shown >> i & 1) widest = std::max(widest, ImGui::CalcTextSize(tr(launcher_hotkey_name(i))).x);
  const int columns = std::clamp(int(ImGui::GetContentRegionAvail().x / 280), 1, 3);
  if (!ImGui::BeginTable("hk", columns)) return;
  for (int i = 0; i < 18; i++) {
    if (!(shown >> i & 1)) continue;
    ImGui::TableNextColumn();
    ImGui::PushID(i);
    const char *name = tr(launcher_hotkey_name(i));
    ImGui::AlignTextToFramePadding();
    text_colored(col(th.text_dim), name);
    ImGui::SameLine(0, widest + 16 - ImGui::CalcTextSize(name).x);
    const bool listening = m->hotkey_capture_active && m->hotkey_capture_index == i;
    const char *label = m->launcher_hotkey_labels[i][0] ? m->launcher_hotkey_labels[i] : "(unbound)";
    if (listening) ImGui::PushStyleColor(ImGuiCol_Button, col(th.accent));
    if (button(listening ? "[ press... ]" : label, ImVec2(130, 0))) launcher_model_begin_hk_capture(m, i);
    if (listening) ImGui::PopStyleColor();
    ImGui::PopID();
  }
  ImGui::EndTable();
}

}  // namespace

void panel_hotkeys_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme) return;
  panel_child("hotkeys", true, hotkey_rows, m, *theme);
}

}  // namespace kui
