// The identity panel: the name other players see online, edited in place in the settings copy.
#include <cfloat>

#include "launcher/screens/panels/panel_rows.h"

namespace kui {

namespace {

void identity_rows(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("ONLINE"));
  text(tr("Player name"));
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##identity_name", tr("console default"), m->settings.identity_name,
                           sizeof m->settings.identity_name);
  note("input", "identity_name");
  item_tip(tr("The name other players see online (the console nickname). Leave empty for the default."));
  const char *note_text = m->info.identity_text;
  if (note_text && note_text[0]) {
    ImGui::Dummy(ImVec2(0, 4));
    text_wrapped_colored(col(th.text_dim), note_text);
  }
}

}  // namespace

void panel_identity_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme) return;
  panel_child("identity", true, identity_rows, m, *theme);
}

}  // namespace kui
