// Stand-in for the launcher's page router until its pages exist: one full-window page with the
// game's title, the chosen image and its verdict, and QUIT and PLAY. It reads the model and sets
// only the model's exit request; it keeps no state of its own.
#include <cstdio>

#include "imgui.h"
#include "launcher/frame_loop.h"
#include "launcher/window.h"

static ImVec4 col(const LauncherThemeColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

static const char *image_line(const LauncherModel *m) {
  static char refused[220];
  if (!m->rom_present) return "No game image chosen.";
  if (m->media_refused) {
    std::snprintf(refused, sizeof refused, "This image cannot be played: %s.", m->media_reason);
    return refused;
  }
  if (!launcher_model_can_launch(m)) return "This image cannot be played.";
  return launcher_model_rom_verified(m) ? "Image verified." : "Image ready.";
}

void draw_ui(LauncherModel *m, const LauncherTheme &th, float logical_width) {
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin("##launcher_page", nullptr, flags);
  ImGui::PopStyleVar();

  ImGui::TextUnformatted(launcher_i18n_text(m->title));
  ImGui::PushStyleColor(ImGuiCol_Text, col(th.text_dim));
  ImGui::TextUnformatted(launcher_i18n_text(m->profile ? m->profile->name : ""));
  ImGui::PopStyleColor();
  ImGui::Spacing();

  ImGui::BeginChild("##game", ImVec2(0, 120), true);
  ImGui::TextUnformatted(launcher_i18n_text(m->media_noun));
  ImGui::TextUnformatted(m->rom_present ? m->rom_file_name : "-");
  ImGui::PushStyleColor(ImGuiCol_Text, col(launcher_model_can_launch(m) ? th.success : th.warning));
  ImGui::TextUnformatted(launcher_i18n_text(image_line(m)));
  ImGui::PopStyleColor();
  if (m->startup_notice[0]) ImGui::TextUnformatted(launcher_i18n_text(m->startup_notice));
  ImGui::EndChild();

  // The footer: QUIT, then PLAY in the accent colour at the bottom right.
  const ImVec2 button(200, 56);
  const float y = vp->Size.y - th.space_l - button.y;
  ImGui::SetCursorPos(ImVec2(logical_width - 2 * (button.x + th.space_l), y));
  if (ImGui::Button(launcher_i18n_text("QUIT"), button)) m->exit_request = LAUNCHER_EXIT_QUIT;
  ImGui::SetCursorPos(ImVec2(logical_width - button.x - th.space_l, y));
  const bool can_play = launcher_model_can_launch(m) != 0;
  ImGui::PushStyleColor(ImGuiCol_Button, col(th.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(th.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(th.accent_active));
  ImGui::PushStyleColor(ImGuiCol_Text, col(th.on_accent));
  if (!can_play) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.4f);
  if (ImGui::Button(launcher_i18n_text("PLAY"), button) && can_play) m->exit_request = LAUNCHER_EXIT_PLAY;
  if (can_play) ImGui::SetItemDefaultFocus();
  if (!can_play) ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  ImGui::End();
}
