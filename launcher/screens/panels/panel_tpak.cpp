// The accessory pak panel: one card per port whose pak kind has a body, flowing left to right in
// as many columns as the width holds.
#include <algorithm>

#include "launcher/model/model_input.h"
#include "launcher/screens/screens.h"

namespace kui {

void panel_tpak_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme) return;
  const LauncherTheme &th = *theme;
  int ports[4], n = 0;
  const int count = launcher_model_pak_ports(m);
  for (int p = 0; p < count && n < 4; p++)
    if (tpak_kind_has_body(launcher_model_tpak_enabled(m, p) ? 1 : 0)) ports[n++] = p;
  if (n == 0) return;
  const float width = ImGui::GetContentRegionAvail().x;
  const int columns = std::clamp(int((width + th.space_m) / (300 + th.space_m)), 1, n);
  float card_w = (width - (columns - 1) * th.space_m) / columns;
  if (card_w < 1) card_w = width;
  for (int i = 0; i < n; i++) {
    if (i % columns != 0) ImGui::SameLine(0, th.space_m);
    else if (i > 0) ImGui::Dummy(ImVec2(0, th.space_m));
    draw_pak_card(m, th, ports[i], card_w);
  }
}

}  // namespace kui
