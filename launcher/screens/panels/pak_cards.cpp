// The accessory pak widgets shared by the home controller card, the controller configuration view
// and the pak panel: the kinds a controller port can take, the kind picker, the card around a
// kind's body, and the Transfer Pak's body (the cartridge in the pak and its battery save).
#include <cstdio>
#include <cstring>

#include "launcher/model/model_files.h"
#include "launcher/model/model_input.h"
#include "launcher/screens/pick_requests.h"
#include "launcher/screens/screens.h"

namespace kui {

// Draws a controller port's pak with ImGui, rebuilding it from the model on each frame. The table
// ties a stored kind value to a label and an optional body function: the picker walks it to offer
// choices, and the card looks up the port's row and calls its body if it has one. The Transfer Pak
// body places its items from an origin taken at the start, reads the settings and a local copy of
// the pak info, and leaves changes to model calls, two of them made from file picker callbacks.
const PakKind kPakKinds[2] = {{0, "None", nullptr}, {1, "Transfer Pak", pak_body_transfer}};

// A value not in the table falls back to row 0, so the reference is valid for whatever the model
// holds: 7 gives "None". Row 0 must therefore stay the kind without a body.
const PakKind &pak_kind_row(int kind) {
  for (const PakKind &k : kPakKinds)
    if (k.value == kind) return k;
  return kPakKinds[0];
}

bool tpak_kind_has_body(int kind) {
  for (const PakKind &k : kPakKinds)
    if (k.value == kind) return k.body != nullptr;
  // Agrees with the fallback in pak_kind_row, whose row 0 has no body.
  return false;
}

void pak_kind_picker(LauncherModel *m, int port, float width) {
  if (!m) return;
  // The enabled flag doubles as the kind value, which works while the kinds are 0 and 1.
  const int kind = launcher_model_tpak_enabled(m, port);
  const char *preview = tr(kind ? "Transfer Pak" : "None");
  ImGui::PushID("pak");
  ImGui::SetNextItemWidth(width);
  const bool open = ImGui::BeginCombo("##pakkind", preview);
  if (log_enabled()) note("combo", (std::string("pakkind=") + preview).c_str());
  if (open) {
    for (const PakKind &k : kPakKinds) {
      ImGui::PushID(k.value);
      // The model offers a toggle here, not a setter, so picking the kind already in use must do
      // nothing or it would switch the pak off.
      if (selectable(tr(k.label), k.value == kind) && k.value != kind) launcher_model_toggle_tpak(m, port);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
}

void draw_pak_card(LauncherModel *m, const LauncherTheme &th, int port, float width) {
  if (!m) return;
  const PakKind &kind = pak_kind_row(launcher_model_tpak_enabled(m, port));
  char outer[16], inner[16];
  std::snprintf(outer, sizeof outer, "pk%d", port);
  std::snprintf(inner, sizeof inner, "pak%d", port);
  begin_child_auto_height(outer, width, false, ImGuiWindowFlags_NoBackground);
  begin_child_auto_height(inner, 0, true);
  ImGui::PushID(port);
  char heading[96];
  std::snprintf(heading, sizeof heading, "%s %d - %s", tr("PLAYER"), port + 1, tr(kind.label));
  // Uppercases ASCII letters only. The bytes of multi-byte UTF-8 characters fall outside a to z,
  // so a translated heading stays intact, though its accented letters keep their case.
  for (char *c = heading; *c; c++)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
  eyebrow_tracked(heading);
  if (kind.body) kind.body(m, th, port);
  ImGui::PopID();
  end_child_auto_height();
  end_child_auto_height();
}

namespace {

// Text at a point of the window, elided from the left to a width.
void text_at(float x, float y, const char *s, float width, const LauncherThemeColor &colour) {
  char shown[kLauncherPathMax + 8];
  elide_left(s, width, shown, sizeof shown);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  text_colored(col(colour), shown);
}

}  // namespace

void pak_body_transfer(LauncherModel *m, const LauncherTheme &th, int port) {
  // The port indexes per-port arrays in the settings and the model, so the range is checked before
  // the first read.
  if (!m || port < 0 || port > 3) return;
  const ImVec2 o = ImGui::GetCursorScreenPos();
  float W = ImGui::GetContentRegionAvail().x;
  if (W > 420) W = 420;
  const LauncherSettings &s = m->settings;
  const bool rom = s.tpak_rom_path[port][0] != 0;
  const bool ok = m->pak_valid[port] != 0;
  LauncherTpakInfo info;
  // Works on a copy so that the terminators below can be forced without writing to the model.
  std::memcpy(&info, &m->pak_info[port], sizeof info);
  info.cart_title[sizeof info.cart_title - 1] = 0;
  info.save_summary[sizeof info.save_summary - 1] = 0;
  info.save_id[sizeof info.save_id - 1] = 0;

  image_fit(g_tpak.id, g_tpak.width, g_tpak.height, 88, 112);
  // Picture 0 serves for an empty pak, an invalid cartridge or a colour outside 1 to 4.
  int cart = 0;
  if (rom && ok && info.cart_color >= 1 && info.cart_color <= 4) cart = info.cart_color;
  ImGui::SetCursorScreenPos(ImVec2(o.x + 100, o.y));
  image_fit(g_cart[cart].id, g_cart[cart].width, g_cart[cart].height, 28, 28);

  // A full width of 420 leaves 320 beside the pak picture; a width of 150 would leave 50 and is
  // raised to 80.
  const float wide = W - 100 > 80 ? W - 100 : 80;
  const float line = ImGui::GetTextLineHeight();
  if (rom) {
    const char *first = ok && info.cart_title[0] ? info.cart_title : launcher_file_name_part(s.tpak_rom_path[port]);
    text_at(o.x + 132, o.y + 2, first, wide - 32, th.text);
    char second[128];
    if (ok && info.save_summary[0]) {
      if (info.save_id[0])
        std::snprintf(second, sizeof second, "%s  \xC2\xB7  ID %s", info.save_summary, info.save_id);
      else
        std::snprintf(second, sizeof second, "%s", info.save_summary);
    } else {
      std::snprintf(second, sizeof second, "%s", tr("No save data"));
    }
    text_at(o.x + 132, o.y + 2 + line + 4, second, wide - 32, th.text_dim);
  } else {
    text_at(o.x + 132, o.y + 2, tr("Empty"), wide - 32, th.text_dim);
    text_at(o.x + 132, o.y + 2 + line + 4, tr("No cartridge"), wide - 32, th.text_dim);
  }

  ImGui::SetCursorScreenPos(ImVec2(o.x + 100, o.y + 48));
  if (button(tr(rom ? "Change cartridge..." : "Insert cartridge..."), ImVec2(wide, 28)))
    ui_pick_file(m, tr("Select Game Boy cartridge"), {"*.gb", "*.gbc"}, tr("Game Boy cartridge (.gb .gbc)"),
                 [m, port](const char *path) {
                   if (path) launcher_model_set_tpak_rom(m, port, path);
                 });
  // Without a cartridge the body ends here. Moving the cursor alone does not extend an ImGui
  // window, so an empty item is submitted to reserve the height down to the pak picture's lower
  // edge and a little more.
  if (!rom) {
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 122));
    ImGui::Dummy(ImVec2(0, 0));
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(o.x + 100, o.y + 80));
  if (button(tr("Remove"), ImVec2(wide, 26))) {
    launcher_model_clear_tpak(m, port);
    // Removing the cartridge keeps the pak in the port.
    if (!launcher_model_tpak_enabled(m, port)) launcher_model_toggle_tpak(m, port);
  }
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 122));
  text_colored(col(th.text_dim), tr("Battery save"));
  const char *save =
      s.tpak_save_path[port][0] ? launcher_file_name_part(s.tpak_save_path[port]) : tr("Default (runtime chooses)");
  char shown[kLauncherPathMax + 8];
  elide_left(save, W, shown, sizeof shown);
  text(shown);
  // Two buttons and the gap fill the width: 420 with a gap of 8 gives 206 each.
  const float half = (W - th.space_s) / 2;
  if (button(tr("Browse save..."), ImVec2(half, 26)))
    ui_pick_file(m, tr("Select battery save"), {"*.srm"}, tr("Game Boy battery save (.srm)"),
                 [m, port](const char *path) {
                   if (path) launcher_model_set_tpak_save(m, port, path);
                 });
  ImGui::SameLine(0, th.space_s);
  if (button(tr("Use default"), ImVec2(half, 26))) launcher_model_set_tpak_save(m, port, "");
}

}  // namespace kui
