// The global modals, drawn after the footer in a fixed order. Each opens when its model flag is
// set (centred on the window as it appears), sizes itself to its contents, and closes in the frame
// its flag is cleared; its buttons call the model operations that clear the flags.
#include <algorithm>
#include <cstdio>

#include "imgui_internal.h"
#include "launcher/model/model_input.h"
#include "launcher/model/model_jobs.h"
#include "launcher/netplay/netplay.h"
#include "launcher/screens/screens.h"

namespace kui {

namespace {

constexpr ImGuiWindowFlags kModalFlags =
    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;

// Opens, keeps or closes the popup of one modal; true while its contents are to be drawn (then
// ImGui::EndPopup follows).
bool modal_begin(const char *name, bool want, float width = 0, bool centre_always = false) {
  if (want && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  if (!ImGui::IsPopupOpen(name)) return false;
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), centre_always ? ImGuiCond_Always : ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0));
  if (!ImGui::BeginPopupModal(name, nullptr, kModalFlags)) return false;
  if (!want) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}

void wrapped(const char *t, float width, const ImVec4 *colour = nullptr) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  ImGui::TextUnformatted(t);
  note("text", t);
  if (colour) ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

// The width a modal's sentences wrap at: 460 units, less on a window too narrow for that, so the
// modal never grows past the window and cuts them.
float sentence_width() {
  const ImGuiStyle &st = ImGui::GetStyle();
  const float room = ImGui::GetMainViewport()->Size.x - 2 * (st.WindowPadding.x + st.DisplaySafeAreaPadding.x) - 8;
  return std::max(120.0f, std::min(460.0f, room));
}

// The preparation or generate button of the two BIOS modals; true when pressed.
bool bios_prepare_button(LauncherModel *m) {
  if (launcher_model_bios_prepare_available(m))
    return button(tr(launcher_model_bios_prepare_button(m)), ImVec2(200, 32));
  const bool can_prepare = m->info.prepare_disc_fn || m->info.prepare_disc_progress_fn;
  const bool enabled = m->rom_present && can_prepare;
  ImGui::BeginDisabled(!enabled);
  const bool pressed = button(tr("Generate & rebuild\xE2\x80\xA6"), ImVec2(200, 32));
  ImGui::EndDisabled();
  if (!enabled && item_hovered_for_tooltip())
    ImGui::SetTooltip("%s", tr(!m->rom_present ? "Select a disc image first" : "Generate is unavailable."));
  return pressed && enabled;
}

void switch_bios(LauncherModel *m, const LauncherTheme &th) {
  if (!modal_begin(tr("Switch BIOS?"), m->bios_switch_prompt)) return;
  wrapped(launcher_model_bios_prepare_available(m)
              ? tr(launcher_model_bios_prepare_note(m))
              : tr("This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its "
                   "BIOS C and rebuild the game binary with your current disc and toolchain. OpenBIOS switches "
                   "never need this \xE2\x80\x94 use Use OpenBIOS instead."),
          420);
  if (m->bios_pending_path[0]) {
    text_colored(col(th.text_dim), tr("Selected:"));
    ImGui::SameLine();
    text(m->bios_pending_path);
  } else {
    text(tr("Selected: OpenBIOS"));
  }
  if (m->bios_message[0]) text_wrapped_colored(col(th.warning), m->bios_message);
  if (bios_prepare_button(m)) launcher_model_bios_confirm_accept(m);
  ImGui::SameLine();
  if (button(tr("Use OpenBIOS"), ImVec2(130, 32))) {
    launcher_model_bios_confirm_cancel(m);
    launcher_model_request_bios_path(m, "");
  }
  ImGui::SameLine();
  if (button(tr("Cancel"), ImVec2(100, 32))) launcher_model_bios_confirm_cancel(m);
  ImGui::EndPopup();
}

void bios_not_ready(LauncherModel *m, const LauncherTheme &th) {
  // 440 wide, or wider when its row of three buttons needs it (every button stays inside).
  const ImGuiStyle &st = ImGui::GetStyle();
  const float row = 200 + 130 + 100 + 2 * st.ItemSpacing.x + 2 * st.WindowPadding.x;
  if (!modal_begin(tr("BIOS not ready to Play"), m->bios_play_prompt, row > 440 ? row : 440)) return;
  wrapped(tr("The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
             "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection."),
          420);
  if (m->settings.bios_path[0]) {
    text_colored(col(th.text_dim), tr("Current selection:"));
    ImGui::SameLine();
    text(m->settings.bios_path);
  } else {
    text(tr("Current selection: OpenBIOS"));
  }
  if (m->bios_message[0]) text_wrapped_colored(col(th.warning), m->bios_message);
  if (bios_prepare_button(m)) launcher_model_bios_play_generate(m);
  ImGui::SameLine();
  if (button(tr("Use OpenBIOS"), ImVec2(130, 32))) launcher_model_bios_play_use_openbios(m);
  ImGui::SameLine();
  if (button(tr("Cancel"), ImVec2(100, 32))) launcher_model_bios_play_cancel(m);
  ImGui::EndPopup();
}

void pgo(LauncherModel *m, const LauncherTheme &th) {
  if (!modal_begin(tr("Optimize FMV Playback?"), m->confirm_pgo)) return;
  wrapped(tr("This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
             "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
             "generated C is reused; the setup wizard is not run."),
          460);
  const ImVec4 warn = col(th.warning), dim = col(th.text_dim);
  wrapped(tr("Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
             "relaunches."),
          460, &warn);
  wrapped(tr("Each peer may run this independently for rollback netplay. Digests must still match."), 460, &dim);
  if (button(tr("Start training"), ImVec2(160, 32))) launcher_model_pgo_confirm_accept(m);
  ImGui::SameLine();
  if (button(tr("Cancel"), ImVec2(100, 32))) launcher_model_pgo_confirm_cancel(m);
  ImGui::EndPopup();
}

void fmv_timing(LauncherModel *m, const LauncherTheme &th) {
  if (!modal_begin(tr("Apply FMV Timing Opt?"), m->confirm_fmv_timing)) return;
  wrapped(tr("This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. "
             "It does not disable load-delay and does not run PGO training."),
          460);
  const ImVec4 warn = col(th.warning), dim = col(th.text_dim);
  wrapped(tr("Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done."), 460,
          &warn);
  wrapped(tr("Both peers need the same load_charge_batch setting for matching rollback digests."), 460, &dim);
  if (button(tr("Generate & rebuild"), ImVec2(180, 32))) launcher_model_fmv_timing_confirm_accept(m);
  ImGui::SameLine();
  if (button(tr("Cancel"), ImVec2(100, 32))) launcher_model_fmv_timing_confirm_cancel(m);
  ImGui::EndPopup();
}

void builtin_browser(const LauncherTheme &th) {
  if (!modal_begin("##builtin_picker_modal", builtin_browser_modal_wanted(), 720, true)) return;
  draw_builtin_rom_picker_contents(th, 1);
  ImGui::EndPopup();
}

void skip_launcher(LauncherModel *m) {
  if (!modal_begin(tr("Skip the launcher on boot?"), m->confirm_skip_launcher)) return;
  // What brings the launcher back is the config.ini key: the program has no option for it.
  wrapped(tr("The launcher will no longer appear - the game boots straight in. Set \"SkipLauncher = 0\" in "
             "config.ini to bring it back."),
          sentence_width());
  if (button(tr("Cancel"), ImVec2(120, 0))) launcher_model_skip_cancel(m);
  ImGui::SameLine();
  if (button(tr("Skip on Boot"), ImVec2(140, 0))) launcher_model_skip_confirm(m);
  ImGui::EndPopup();
}

void restore_defaults(LauncherModel *m) {
  if (!modal_begin(tr("Restore default settings?"), m->confirm_restore_defaults)) return;
  wrapped(tr("This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states "
             "are not changed."),
          sentence_width());
  if (button(tr("Cancel"), ImVec2(120, 0))) launcher_model_cancel_restore_defaults(m);
  ImGui::SameLine();
  if (button(tr("Restore Defaults"), ImVec2(150, 0))) launcher_model_restore_defaults(m);
  ImGui::EndPopup();
}

}  // namespace

void draw_global_modals(LauncherModel *m, const LauncherTheme &th) {
  draw_setup_wizard_modal(m, th);
  switch_bios(m, th);
  bios_not_ready(m, th);
  pgo(m, th);
  fmv_timing(m, th);
  builtin_browser(th);
  skip_launcher(m);
  draw_netplay_player_modal(m, th);
  draw_netplay_network_settings_modal(m, th);
  draw_netplay_host_modal(m, th);
  draw_netplay_join_lobby_modal(m, th);
  draw_netplay_join_direct_modal(m, th);
  draw_netplay_automatch_modal(m, th);
  draw_moderation_modal(m, th);
  draw_netplay_report_modal(m, th);
  // Drawn here, after the page and the footer, every frame: a modal must open after every window
  // that may first show in the same frame (the footer's tooltips), and close where it was drawn.
  draw_lobby_settings_dialog(m, th);
  restore_defaults(m);
}

}  // namespace kui
