// The input panel: multitap, its analog option and the virtual stylus, each only where the
// console offers it.
#include "launcher/model/model_input.h"
#include "launcher/screens/panels/panel_rows.h"

namespace kui {

namespace {

// The hover test applies to the last item, so this must directly follow the control it explains.
// Text wraps at 320.
void wrapped_tip(const char *text_) {
  if (!item_hovered_for_tooltip()) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(320);
  ImGui::TextUnformatted(text_);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

void input_rows(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("INPUT"));
  bool first = true;
  // Puts space between options but not before the first one drawn, whichever that is, since each
  // option may be absent.
  auto gap = [&] {
    if (!first) ImGui::Dummy(ImVec2(0, th.space_s));
    first = false;
  };
  if (launcher_model_multitap_available(m)) {
    gap();
    // The checkbox flips only this local copy. A click toggles the model, and the next draw reads
    // the state back, so the box shows what the model accepted.
    bool on = launcher_model_multitap_enabled(m) != 0;
    if (checkbox("Multitap", &on)) launcher_model_toggle_multitap(m);
    wrapped_tip(tr("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller "
                   "ports. Netplay lobbies with 3 or more players always use multitap."));
  }
  // Availability is asked separately from multitap's, so this row can appear or vanish on its own.
  if (launcher_model_multitap_analog_available(m)) {
    gap();
    bool on = launcher_model_multitap_analog_enabled(m) != 0;
    if (checkbox(tr("Multitap analog (hack)"), &on)) launcher_model_toggle_multitap_analog(m);
    wrapped_tip(tr("Allow DualShock sticks on multitap tap seats (not faithful \u2014 many titles expect digital "
                   "taps). Saved to game.toml / settings. Netplay hosts can enforce this for the lobby."));
  }
  if (launcher_model_virtual_stylus_available(m)) {
    gap();
    bool on = launcher_model_virtual_stylus_enabled(m) != 0;
    if (checkbox(tr("Virtual Stylus"), &on)) launcher_model_toggle_virtual_stylus(m);
  }
}

}  // namespace

void panel_input_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme) return;
  // The child grows with its rows, as their number depends on the console.
  panel_child("input", true, input_rows, m, *theme);
}

}  // namespace kui
