// The save panel: the game password and the battery save (import, clear) of cartridge consoles,
// or the two memory-card slots of the disc console (enable, browse, new, the blocks in use).
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/model/model_input.h"
#include "launcher/screens/panels/panel_rows.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

namespace {

// Holds the password being typed between draws, at most 127 bytes and a terminator. It means
// something only while s_pw_editing is set, and every place that draws the save row shares it.
char s_pw_buf[128];
bool s_pw_editing = false;

// Takes whichever separator comes last, so paths of either style work: "saves/a\b.srm" gives
// "b.srm". A path ending in a separator gives an empty string, and the result points into the
// argument.
const char *file_part(const char *path) {
  const char *a = std::strrchr(path, '/'), *b = std::strrchr(path, '\\');
  const char *sep = a > b ? a : b;
  return sep ? sep + 1 : path;
}

// The file-name part shortened from the right with "…" to fit the width.
std::string elide_right(const char *name, float width) {
  const int n = int(std::strlen(name));
  if (ImGui::CalcTextSize(name).x <= width) return name;
  // Tries the longest prefix first, so the first one that fits keeps the most of the name. If none
  // fits, the ellipsis alone is returned, even when that is wider than the room.
  for (int keep = n - 1; keep > 0; keep--) {
    char shown[600];
    std::snprintf(shown, sizeof shown, "%.*s\u2026", keep, name);
    if (ImGui::CalcTextSize(shown).x <= width) return shown;
  }
  return "\u2026";
}

// The save's size when it opens for reading; a file that does not open counts as no save.
bool file_size(const char *path, long long *size) {
  if (!path || !path[0]) return false;
  // Never waits: a pipe in the save's place would otherwise hold this draw until a writer comes.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // Directories, pipes and devices can open too, so only a regular file counts as a save. The
  // descriptor is closed on both outcomes.
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  *size = ok ? (long long)st.st_size : -1;
  return ok;
}

// Draws one card: picture on the left, switch, name and block count beside it, then the block
// squares and the buttons. Positions are set by hand from the starting cursor, and the slot's
// pushed id keeps equal labels in the two cards apart.
void memcard_slot_body(LauncherModel *m, const LauncherTheme &th, int slot, bool fill) {
  ImGui::PushID(slot);
  const float width = ImGui::GetContentRegionAvail().x;
  float h = 108;
  // The picture gets about half the width at a 37:41 shape, while 110 of the height stays for the
  // squares and buttons. A width of 272 gives about 151 when there is height enough; the result
  // stays between 92 and 200.
  if (fill) h = std::clamp(std::min(width / 2 * 41 / 37, ImGui::GetContentRegionAvail().y - 110), 92.0f, 200.0f);
  const ImVec2 at = ImGui::GetCursorPos();
  float pic_w = h * 37 / 41;
  if (g_memcard.id) {
    // The huge width limit leaves the height as the only bound, so the picture's own proportions
    // decide pic_w and with it where the right column starts.
    const ImVec2 fit = image_fit_size(g_memcard.width, g_memcard.height, 1e6f, h);
    pic_w = fit.x;
    image_fit(g_memcard.id, g_memcard.width, g_memcard.height, pic_w, h);
  } else {
    ImGui::Dummy(ImVec2(pic_w, h));
  }
  const float x = at.x + pic_w + 14;
  ImGui::SetCursorPos(ImVec2(x, at.y));
  bool enabled = m->settings.memcard_enabled[slot] != 0;
  if (checkbox(tr("Enabled"), &enabled)) launcher_model_toggle_memcard(m, slot);
  ImGui::SetCursorPos(ImVec2(x, at.y + ImGui::GetFrameHeight() + 10));
  const char *path = m->settings.memcard_path[slot];
  char name[40];
  // An empty path, or one ending in a separator, has no file name, so the slot shows its number
  // counted from 1. Names are cut to 39 bytes.
  if (path[0] && file_part(path)[0]) std::snprintf(name, sizeof name, "%s", file_part(path));
  else std::snprintf(name, sizeof name, "%s %d", tr("Memory Card"), slot + 1);
  text_colored(col(enabled ? th.accent : th.text_dim), name);
  ImGui::SetCursorPos(ImVec2(x, at.y + ImGui::GetFrameHeight() + 10 + ImGui::GetTextLineHeight() + 6));
  const uint16_t used = launcher_model_memcard_blocks_used(m, slot);
  int blocks = 0;
  // Each of the low 15 bits stands for one block, so a mask of 0x0007 counts as "3 / 15". The top
  // bit of the 16 is ignored.
  for (int b = 0; b < 15; b++) blocks += used >> b & 1;
  char count[16];
  std::snprintf(count, sizeof count, "%d / 15", blocks);
  text_colored(col(th.text_dim), count);
  // Starts again under the picture, measured from the saved position, because the right column
  // left the cursor elsewhere.
  ImGui::SetCursorPos(ImVec2(at.x, at.y + h + 14));
  // Fades the items of a disabled slot, but they still take clicks, so a card can be chosen before
  // it is enabled. The squares are drawn directly and get the same factor with their colours.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
  // The 56 is the 14 gaps of 4 between 15 squares. A width of 272 gives squares of 14.4, and wide
  // cards stop at 18.
  const float side = std::min(18.0f, (width - 56) / 15);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  for (int b = 0; b < 15; b++) {
    const ImVec2 a(origin.x + b * (side + 4), origin.y), z(a.x + side, a.y + side);
    dl->AddRectFilled(a, z, u32(used >> b & 1 ? th.accent : th.control, enabled ? 1.0f : 0.4f), 3);
    dl->AddRect(a, z, u32(th.border, enabled ? 1.0f : 0.4f), 3);
  }
  ImGui::Dummy(ImVec2(side * 15 + 4 * 14, side));
  note("blocks", slot == 0 ? "0" : "1");
  // In a filled card this takes up the spare height, so the 32-high buttons sit at the bottom; at
  // least 16 always remains.
  ImGui::Dummy(ImVec2(0, fill ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32) : 16.0f));
  const float bw = (width - th.space_s) / 2;
  if (button(tr("Browse"), ImVec2(bw, 32)))
    ui_pick_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                 [m, slot](const char *p) {
                   // A null path leaves the slot's card unchanged. The slot is captured by value,
                   // since the loop variable is gone if the callback runs later.
                   if (p) launcher_model_set_memcard_path(m, slot, p);
                 });
  ImGui::SameLine(0, th.space_s);
  if (button(tr("New"), ImVec2(bw, 32))) {
    PickRequest r;
    r.kind = 1;
    r.title = "Create new memory card";
    r.patterns = {"*.mcd", "*.mcr", "*.mc"};
    r.filter_label = "PS1 memory card (.mcd)";
    r.on_pick = [m, slot](const char *p) {
      if (p) launcher_model_new_memcard(m, slot, p);
    };
    ui_pick(m, r);
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void draw_memcards(LauncherModel *m, const LauncherTheme &th) {
  // Any slot count other than 1 or 2, or a missing profile, is treated as 2.
  const int slots = m->profile && (m->profile->memcard_slots == 1 || m->profile->memcard_slots == 2)
                        ? m->profile->memcard_slots
                        : 2;
  const float width = ImGui::GetContentRegionAvail().x;
  // Asks whether two cards of 300 and a gap fit. With space_s 8 that takes a width of 608: (608 +
  // 8) / 308 is exactly 2.
  const bool side_by_side = slots == 2 && int((width + th.space_s) / (300 + th.space_s)) >= 2;
  const float card_w = side_by_side ? 300 : std::min(width, 300.0f);
  bool fill = g_save_fill_h;
  for (int slot = 0; slot < slots; slot++) {
    if (slot > 0) {
      if (side_by_side) ImGui::SameLine(0, th.space_s);
      else ImGui::Dummy(ImVec2(0, th.space_s));
    }
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "mcc%d", slot);
    std::snprintf(inner, sizeof inner, "mcp%d", slot);
    const float room = ImGui::GetContentRegionAvail().y;
    const bool fills = fill && room > 180;
    // Once a slot lacks the room to fill, the later ones also use their own height.
    if (!fills) fill = false;
    // Makes only the outer child transparent. The colour is popped once that child has begun, so
    // the inner card gets its usual background, and pushed again afterwards so that the pop at the
    // loop's end balances whether or not the child was visible.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const ImGuiWindowFlags still = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (fills) {
      if (ImGui::BeginChild(outer, ImVec2(card_w, side_by_side || slots == 1 ? room : (room - th.space_s) / 2), false,
                            still)) {
        ImGui::PopStyleColor();
        if (ImGui::BeginChild(inner, ImVec2(0, 0), true, still)) memcard_slot_body(m, th, slot, true);
        ImGui::EndChild();
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
      }
      ImGui::EndChild();
    } else {
      if (begin_child_auto_height(outer, card_w, false)) {
        ImGui::PopStyleColor();
        if (begin_child_auto_height(inner, 0, true)) memcard_slot_body(m, th, slot, false);
        end_child_auto_height();
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
      }
      end_child_auto_height();
    }
    ImGui::PopStyleColor();
  }
}

void save_rows(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("SAVES"));
  draw_save_row(m, th);
}

}  // namespace

// Draws the password row, the battery save row, both or neither, depending on which paths the host
// gives. The save panel and the game panel both call it.
void draw_save_row(LauncherModel *m, const LauncherTheme &th) {
  const LauncherGameInfo &info = m->info;
  // Both edges are taken before anything is drawn, because SameLine moves the cursor and the
  // buttons are placed back from the right edge.
  const float left = ImGui::GetCursorPosX(), right = left + ImGui::GetContentRegionAvail().x;
  if ((info.password_text_path && info.password_text_path[0]) || (info.password_record_path && info.password_record_path[0])) {
    // The host's label comes first, then its fallback, and the translated "Password" only when
    // both are empty.
    const char *label = info.password_label && info.password_label[0]                       ? info.password_label
                        : info.password_label_fallback && info.password_label_fallback[0] ? info.password_label_fallback
                                                                                            : tr("Password");
    ImGui::AlignTextToFramePadding();
    text_colored(col(th.text_dim), label);
    ImGui::SameLine(0, th.space_l);
    ImGui::PushID("pw");
    if (s_pw_editing) {
      // Leaves room for two buttons of 84 and the gaps before them, but never narrows the field
      // below 80.
      ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * th.space_s));
      ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
      note("input", "pwedit");
      ImGui::SameLine(0, th.space_s);
      if (button(tr("Save"), ImVec2(84, 30))) {
        launcher_model_password_commit(m, s_pw_buf);
        s_pw_editing = false;
      }
      ImGui::SameLine(0, th.space_s);
      if (button(tr("Cancel"), ImVec2(84, 30))) s_pw_editing = false;
    } else {
      if (m->password_text[0]) text(m->password_text);
      else text_colored(col(th.text_dim), tr("(Not set)"));
      ImGui::SameLine(right - 84);
      if (button(tr("Edit"), ImVec2(84, 30))) {
        // Editing starts from the stored password each time, so text dropped by Cancel does not
        // come back.
        std::snprintf(s_pw_buf, sizeof s_pw_buf, "%s", m->password_text);
        s_pw_editing = true;
      }
    }
    ImGui::PopID();
    if (!(info.sram_path && info.sram_path[0])) return;
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (!(info.sram_path && info.sram_path[0])) return;
  long long size = 0;
  // The file is checked on every draw, so a save that appears or goes shows without a refresh.
  const bool present = file_size(info.sram_path, &size);
  ImGui::AlignTextToFramePadding();
  text_colored(col(th.text_dim), tr("Save"));
  ImGui::SameLine(left + 76);
  if (!present) {
    text_colored(col(th.text_dim), tr("no save yet"));
  } else {
    // Room is what remains before the two buttons, their gap and a margin. With right at 400, the
    // cursor at 76, space_s 8 and space_m 12, that is 400 - 76 - 176 - 12 = 136.
    const float room = right - ImGui::GetCursorPosX() - (th.space_s + 168) - th.space_m;
    text(elide_right(file_part(info.sram_path), room).c_str());
  }
  ImGui::SameLine(right - 168 - th.space_s);
  ImGui::PushID("sram");
  if (button("Import", ImVec2(84, 30)))
    ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char *p) {
      if (p) launcher_model_import_sram(m, p);
    });
  ImGui::SameLine(0, th.space_s);
  // Clear needs an existing save, while Import stays usable so that a first one can be brought in.
  ImGui::BeginDisabled(!present);
  if (button(tr("Clear"), ImVec2(84, 30))) launcher_model_clear_sram(m);
  ImGui::EndDisabled();
  ImGui::PopID();
}

void panel_save_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme) return;
  // Save kind 2 selects the memory cards, which build their own children; any other kind, or no
  // profile, gets the password and battery rows.
  if (m->profile && m->profile->save_kind == 2) draw_memcards(m, *theme);
  else panel_child("save", true, save_rows, m, *theme);
  // The request to fill lasts for one draw, so it must be set again before each draw that should
  // fill.
  g_save_fill_h = false;
}

}  // namespace kui
