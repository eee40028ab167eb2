// The accessory pak widgets shared by the pak panel and the controller screens: the kinds of pak,
// the kind picker, the card that frames a port's pak, and the Transfer Pak's body. A small first
// form: the body names the cartridge and offers insert and remove.
#include <cstdio>
#include <cstring>

#include "launcher/model_input.h"
#include "launcher/pick_requests.h"
#include "launcher/screens.h"

namespace kui {

// Draws the pak choice and the pak card of a port from one table of kinds. The model only says
// whether the Transfer Pak is on; that becomes 0 or 1 and indexes the table directly, so each
// entry's position must equal its value. The picker changes the state through the model's toggle,
// and the card calls the body function found in the table, which lets the user choose or remove a
// cartridge.
const PakKind kPakKinds[2] = {{0, "None", nullptr}, {1, "Transfer Pak", pak_body_transfer}};

// A value that is not in the table counts as having no body.
bool tpak_kind_has_body(int kind) {
  for (const PakKind &k : kPakKinds)
    if (k.value == kind) return k.body != nullptr;
  return false;
}

void pak_kind_picker(LauncherModel *m, int port, float width) {
  ImGui::PushID("pak");
  ImGui::PushID(port);
  const int kind = launcher_model_tpak_enabled(m, port) ? 1 : 0;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##pakkind", tr(kPakKinds[kind].label))) {
    // The model call is a toggle, so it must run only for a row other than the current one;
    // picking the current row again would otherwise switch the pak off.
    for (const PakKind &k : kPakKinds)
      if (selectable(tr(k.label), k.value == kind) && k.value != kind) launcher_model_toggle_tpak(m, port);
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::PopID();
}

void draw_pak_card(LauncherModel *m, const LauncherTheme &th, int port, float width) {
  const int kind = launcher_model_tpak_enabled(m, port) ? 1 : 0;
  char outer[16], inner[16];
  std::snprintf(outer, sizeof outer, "pk%d", port);
  std::snprintf(inner, sizeof inner, "pak%d", port);
  // Only the outer frame is transparent. The colour is popped inside so that the inner card gets
  // its normal background, then pushed again so that the last pop balances whether or not the
  // outer child opened.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (begin_child_auto_height(outer, width, false)) {
    ImGui::PopStyleColor();
    if (begin_child_auto_height(inner, 0, true)) {
      ImGui::PushID(port);
      char heading[64];
      std::snprintf(heading, sizeof heading, "%s %d - %s", tr("PLAYER"), port + 1, tr(kPakKinds[kind].label));
      // Only ASCII letters are raised, so the bytes of accented letters in a translation stay
      // intact. Port 0 with the pak on gives "PLAYER 1 - TRANSFER PAK".
      for (char *c = heading; *c; c++)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
      eyebrow_tracked(heading);
      if (kPakKinds[kind].body) kPakKinds[kind].body(m, th, port);
      ImGui::PopID();
    }
    end_child_auto_height();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  }
  end_child_auto_height();
  ImGui::PopStyleColor();
}

void pak_body_transfer(LauncherModel *m, const LauncherTheme &th, int port) {
  const char *rom = m->settings.tpak_rom_path[port];
  const char *slash = std::strrchr(rom, '/');
  text_colored(col(rom[0] ? th.text : th.text_dim), rom[0] ? (slash ? slash + 1 : rom) : tr("Empty"));
  if (button(rom[0] ? tr("Change cartridge...") : tr("Insert cartridge..."), ImVec2(200, 28)))
    ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                 [m, port](const char *p) {
                   // A null path means no pick was made, and the present cartridge stays.
                   if (p) launcher_model_set_tpak_rom(m, port, p);
                 });
  if (rom[0] && button(tr("Remove"), ImVec2(200, 26))) {
    launcher_model_clear_tpak(m, port);
    // Remove takes out the cartridge but keeps the pak: if clearing also switched the pak off,
    // this switches it back on. Without the test the toggle could turn it off instead.
    if (!launcher_model_tpak_enabled(m, port)) launcher_model_toggle_tpak(m, port);
  }
}

}  // namespace kui
