// The system panel: the BIOS in use, picking or forgetting a BIOS file and, where the host offers
// it, the FMV playback optimisation. Offered only while the BIOS applies to the chosen media (for
// the NES host: a Famicom Disk System image). Every change goes through the model's BIOS
// operations, which check the file again; the next frame shows the result.
#include <cstdio>
#include <cstring>

#include "launcher/model/model_jobs.h"
#include "launcher/screens/panels/panel_rows.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

namespace {

// The BIOS value column shortened to leave room for a button `button_w` wide at the right edge.
void bios_value(const LauncherModel *m, const char *empty_text, float button_w, const LauncherTheme &th) {
  dim_label("BIOS");
  ImGui::SameLine(0, th.space_m);
  const bool set = m->settings.bios_path[0] != 0;
  const float room = ImGui::GetContentRegionAvail().x - button_w - th.space_s;
  char shown[kLauncherPathMax + 8];
  elide_left(set ? m->settings.bios_path : empty_text, room > 50 ? room : 50, shown, sizeof shown);
  ImGui::AlignTextToFramePadding();
  text_colored(col(set ? th.text : th.text_dim), shown);
}

// A host that names its BIOS (the NES host: "FDS BIOS").
void named_bios(LauncherModel *m, const LauncherTheme &th) {
  const char *name = m->info.bios_name;
  const float line_x = ImGui::GetCursorPosX(), line_w = ImGui::GetContentRegionAvail().x;
  bios_value(m, tr(m->bios_ready ? "Found automatically" : "Not selected"), 120, th);
  ImGui::SameLine(line_x + line_w - 120);
  if (button(tr("Select BIOS..."), ImVec2(120, 34))) {
    static char title[160];
    std::snprintf(title, sizeof title, "Select %s", name);
    request_bios_picker(m, title, false);
  }
  char status[320];
  if (m->bios_message[0]) std::snprintf(status, sizeof status, "%s", m->bios_message);
  else std::snprintf(status, sizeof status, "%s %s", name, tr(m->bios_ready ? "OK" : "required"));
  const bool warn = !m->bios_ready || m->bios_rejected;
  text_wrapped_colored(col(warn ? th.warning : th.success), status);
  if (m->settings.bios_path[0]) {
    if (button(tr("Clear"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
    if (item_hovered_for_tooltip())
      ImGui::SetTooltip("Forget this file and look for %s automatically (beside the game, then in bios/).", name);
  }
}

// A console whose built-in fallback is OpenBIOS, or a Game Boy Advance that needs a retail BIOS.
void unnamed_bios(LauncherModel *m, const LauncherTheme &th) {
  const char *id = m->profile && m->profile->id ? m->profile->id : "";
  const bool psx = std::strcmp(id, "psx") == 0, gba = std::strcmp(id, "gba") == 0;
  const bool set = m->settings.bios_path[0] != 0;
  const float line_x = ImGui::GetCursorPosX(), line_w = ImGui::GetContentRegionAvail().x;
  bios_value(m, gba ? tr("Retail GBA BIOS required") : "OpenBIOS", 96, th);
  ImGui::SameLine(line_x + line_w - 96);
  if (button(tr("Browse"), ImVec2(96, 34)))
    request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
  if (!psx && !set) return;
  // The second row starts under the value column.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize("BIOS").x + th.space_m);
  if (psx) {
    ImGui::BeginDisabled(!set);
    if (button(tr("Use OpenBIOS"), ImVec2(0, 34)) && set) launcher_model_request_bios_path(m, "");
    ImGui::EndDisabled();
    if (item_hovered_for_tooltip())
      ImGui::SetTooltip("%s", set ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
    if (!m->info.pgo_optimize_fn) return;
    ImGui::Dummy(ImVec2(0, 14));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.text_dim));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(
        "Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for rollback netplay "
        "\xE2\x80\x94 each peer may optimize independently.");
    note("text", "pgo_note");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 8));
    const bool ready = m->rom_present && m->rom_path[0] && std::strcmp(m->rom_size_text, "--") != 0 && !m->job_running;
    ImGui::BeginDisabled(!ready);
    if (button(tr("Optimize FMV Playback"), ImVec2(0, 34)) && ready) launcher_model_request_pgo_optimize(m);
    ImGui::EndDisabled();
    if (item_hovered_for_tooltip())
      ImGui::SetTooltip("%s", ready ? "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses "
                                      "existing generated C (no setup wizard)."
                              : m->job_running ? "A build job is already running."
                                               : "Select a disc image first.");
    return;
  }
  if (button(tr("Clear"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
  if (item_hovered_for_tooltip())
    ImGui::SetTooltip("%s", gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                                : "Stop using this BIOS and go back to the one included with this build.");
}

}  // namespace

void draw_system_controls(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("SYSTEM"));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
  if (m->info.bios_name && m->info.bios_name[0]) named_bios(m, th);
  else unnamed_bios(m, th);
  ImGui::PopStyleVar();
}

void panel_system_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme) return;
  panel_child("system", true, draw_system_controls, m, *theme);
}

}  // namespace kui
