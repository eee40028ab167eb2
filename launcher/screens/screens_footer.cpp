// The footer row under every view: the skip toggle (home) or Restore Defaults (settings) on the
// left, and on the right PLAY (RESUME over a running game) with QUIT GAME or NETPLAY beside it.
// The lobby and the netplay page bring footers of their own.
#include <cstdio>
#include <cstring>

#include "imgui_internal.h"
#include "launcher/model/model_input.h"
#include "launcher/model/model_jobs.h"
#include "launcher/screens/screens.h"

namespace kui {

// draw_footer clears this after reading it, even when a popup or an active item kept it from
// acting, so a blocked press is not replayed once the popup closes.
bool g_footer_focus_press = false;

// The first test that matches gives the text, so the order is the priority: with both the named
// BIOS and the image missing, the player is told about the BIOS. It does not decide whether PLAY
// is disabled; draw_footer asks for it only when it is.
std::string play_disabled_reason(const LauncherModel *m) {
  char text[256];
  const char *noun = m->media_noun && m->media_noun[0] ? m->media_noun : "ROM";
  const char *bios = m->info.bios_name;
  if (bios && bios[0] && launcher_model_bios_missing(m)) {
    std::snprintf(text, sizeof text, tr("Select the %s first"), bios);
  } else if (m->offers.bios_required && !m->bios_ready) {
    // Passed as an argument, not as the format, so a percent sign in a translation is printed as
    // it stands.
    std::snprintf(text, sizeof text, "%s", tr("Select a valid BIOS first (or Use OpenBIOS when this build allows it)."));
  } else if (!m->rom_present || std::strcmp(m->rom_size_text, "--") == 0) {
    std::snprintf(text, sizeof text, tr("Select a valid %s first"), noun);
  } else if (m->profile && m->profile->disc_based && (m->disc_identity.state == 0 || m->disc_identity.state == 3)) {
    std::snprintf(text, sizeof text, tr("Select a verified %s first"), noun);
  } else if (m->job_running) {
    std::snprintf(text, sizeof text, "%s", tr("Wait for the current setup job to finish"));
  } else {
    // Launching was refused for a reason none of the tests above covers.
    std::snprintf(text, sizeof text, tr("Select a valid %s first"), noun);
  }
  return text;
}

namespace {

// The checks run in order and each can end the press: the BIOS prompt, then the ROM patch, and
// only then the mod commit, which sets the exit request.
void play_pressed(LauncherModel *m) {
  if (launcher_model_bios_blocks_play(m)) {
    launcher_model_bios_play_prompt(m);
    return;
  }
  if (!launcher_model_prepare_rom_patch(m)) {
    if (m->offers.rom_patch && m->settings.rom_patch_enabled) launcher_model_set_view(m, LAUNCHER_VIEW_MODS);
    return;
  }
  play_commit(m);
}

}  // namespace

void draw_footer(LauncherModel *m, const LauncherTheme &th) {
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const ImU32 left = u32(th.border, 0.2f), right = u32(th.accent_text, 0.7f);
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), left, right, right, left);
  const float x0 = ImGui::GetCursorPosX();
  const float row = ImGui::GetCursorPosY() + 1.5f + 22.25f;
  const float row_h = 46;

  if (m->view == LAUNCHER_VIEW_DASHBOARD) {
    // Centres the checkbox on the 46-unit row: a frame 26 high starts 10 below its top.
    ImGui::SetCursorPos(ImVec2(x0, row + (row_h - ImGui::GetFrameHeight()) * 0.5f));
    bool skip = m->settings.skip_launcher != 0;
    // The checkbox flips only this frame's copy; the next frame reads the setting again, so the
    // tick follows the model.
    if (checkbox(tr("Skip launcher on boot"), &skip)) launcher_model_request_skip_toggle(m);
  } else if (m->view == LAUNCHER_VIEW_SETTINGS && launcher_model_can_restore_defaults(m)) {
    ImGui::SetCursorPos(ImVec2(x0, row + 6));
    if (button(tr("Restore Defaults"), ImVec2(150, 34))) launcher_model_request_restore_defaults(m);
  }
  if (m->view == LAUNCHER_VIEW_LOBBY) {
    ImGui::SetCursorPos(ImVec2(x0, row));
    draw_lobby_footer(m, th);
    return;
  }
  if (m->view == LAUNCHER_VIEW_NETPLAY) {
    ImGui::SetCursorPos(ImVec2(x0, row));
    draw_netplay_footer(m, th);
    return;
  }

  const ImGuiIO &io = ImGui::GetIO();
  // Backspace must keep deleting text in an input field, and an open popup keeps the focus to
  // itself.
  const bool free_input = !io.WantTextInput && !ImGui::IsAnyItemActive() &&
                          !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  bool focus_next = free_input && (g_footer_focus_press || ImGui::IsKeyPressed(SDL_SCANCODE_BACKSPACE, false));
  g_footer_focus_press = false;

  const float edge = ImGui::GetWindowContentRegionMax().x;
  // Laid out from the right edge: at 1000, PLAY spans 790 to 1000 and the side button 608 to 778,
  // leaving a gap of 12.
  const float play_x = edge - 210;
  const float side_x = play_x - 12 - 170;
  if (m->game_running) {
    ImGui::SetCursorPos(ImVec2(side_x, row));
    if (button(tr("QUIT GAME"), ImVec2(170, row_h))) m->exit_request = LAUNCHER_EXIT_QUIT;
    // The side button takes the focus first; clearing the flag stops PLAY from taking it back
    // below.
    if (focus_next) {
      focus_last_item();
      focus_next = false;
    }
  } else if (m->netplay_offered && (m->view == LAUNCHER_VIEW_DASHBOARD || m->view == LAUNCHER_VIEW_SETTINGS ||
                                    m->view == LAUNCHER_VIEW_CONTROLLER)) {
    ImGui::SetCursorPos(ImVec2(side_x, row));
    if (button(tr("NETPLAY"), ImVec2(170, row_h))) launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
    if (focus_next) {
      focus_last_item();
      focus_next = false;
    }
  }
  if (m->view == LAUNCHER_VIEW_NETPLAY_MODE) return;

  ImGui::SetCursorPos(ImVec2(play_x, row));
  // A blocking BIOS leaves the button enabled, since the press is what brings up its prompt.
  const bool enabled = launcher_model_can_launch(m) || launcher_model_bios_blocks_play(m);
  char label[64];
  std::snprintf(label, sizeof label, "%s", tr(m->game_running ? "RESUME" : "PLAY"));
  const bool pressed = neon_cta("##play", label, ImVec2(210, row_h), enabled, true);
  // This and the focus, tooltip and hover calls below act on the last item drawn, so no other item
  // may come between.
  ImGui::SetItemDefaultFocus();
  if (focus_next) focus_last_item();
  if (pressed) play_pressed(m);
  if (!enabled) {
    if (item_hovered_for_tooltip()) ImGui::SetTooltip("%s", play_disabled_reason(m).c_str());
    if (m->offers.setup_wizard && ImGui::IsMouseClicked(0) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      m->setup_wizard_open = 1;
  }
}

}  // namespace kui
