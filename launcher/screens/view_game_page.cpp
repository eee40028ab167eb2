// The game page: the game extras' options, the rows the in-game menu shows, as checkboxes and
// choice lists under their section names. Values are read from the extras every frame and a
// change goes straight back to them.
#include <cstdio>
#include <cstring>

#include "base/menu_rows.h"
#include "launcher/screens/screens.h"

namespace kui {

namespace {

// Without a value table the choices count up from min: with min 10, index 2 stands for 12.
int choice_value(const KelmRuntimeUiItem &row, uint64_t i) {
  return row.choice_values ? row.choice_values[i] : row.min + int(i);
}

void draw_row(const KelmRuntimeUiItem &row, int index, const CycHostExtrasMenu &cb, const LauncherTheme &th) {
  int value = 0;
  // With no getter the value stays 0: a toggle shows as off and a choice as whichever entry has
  // the value 0.
  if (cb.get_value) cb.get_value(cb.user, &row, &value);
  const char *label = tr(row.label ? row.label : "");
  char id[320];
  // The row number keeps IDs apart when two rows carry the same label.
  std::snprintf(id, sizeof id, "%s##game_row%d", label, index);
  ImGui::PushStyleColor(ImGuiCol_Text, col(th.text));
  if (row.kind == KELM_UI_TOGGLE) {
    bool on = value != 0;
    if (checkbox(id, &on) && cb.set_value) cb.set_value(cb.user, &row, on ? 1 : 0);
  } else if (row.kind == KELM_UI_CHOICE && row.choices && row.choice_count > 0) {
    // Stays empty when the current value matches none of the choices.
    const char *shown = "";
    for (uint64_t i = 0; i < row.choice_count; i++)
      if (choice_value(row, i) == value && row.choices[i]) shown = tr(row.choices[i]);
    ImGui::SetNextItemWidth(220);
    const bool open = ImGui::BeginCombo(id, shown);
    // Noted before the open test, so a closed list is reported as well.
    note("combo", label);
    note("combo_value", shown);
    if (open) {
      for (uint64_t i = 0; i < row.choice_count; i++) {
        const bool current = choice_value(row, i) == value;
        char item[320];
        std::snprintf(item, sizeof item, "%s##choice%d", row.choices[i] ? tr(row.choices[i]) : "", int(i));
        // The choice's value goes back, not its index; the two differ whenever a value table or a
        // min other than 0 is used.
        if (selectable(item, current) && cb.set_value) cb.set_value(cb.user, &row, choice_value(row, i));
        if (current) ImGui::SetItemDefaultFocus();
      }
      ImGui::EndCombo();
    }
  } else if (label[0]) {
    // Rows of other kinds, and choice rows without a list, are reduced to their label.
    text(label);
  }
  ImGui::PopStyleColor();
  if (row.help && row.help[0]) text_wrapped_colored(col(th.text_dim), tr(row.help));
  ImGui::Dummy(ImVec2(0, 4));
}

}  // namespace

void draw_game_page(LauncherModel *m, const LauncherTheme &th) {
  begin_child_auto_height("game_page", 0, true);
  const auto *rows = static_cast<const KelmRuntimeUiItem *>(m->info.game_menu_rows);
  const auto *cb = static_cast<const CycHostExtrasMenu *>(m->info.game_menu_callbacks);
  if (rows && cb) {
    const char *section = nullptr;
    for (uint64_t i = 0; i < m->info.game_menu_count; i++) {
      const KelmRuntimeUiItem &row = rows[i];
      // Skipped before the section test, so a section made up only of actions gets no heading.
      if (row.kind == KELM_UI_ACTION) continue;
      const char *path = row.path ? row.path : "";
      // Compares with the previous drawn row only: paths A, A, B, A give three headings, so the
      // rows of one section need to be adjacent.
      if (!section || std::strcmp(section, path) != 0) {
        if (section) ImGui::Dummy(ImVec2(0, 10));
        eyebrow_tracked(tr(path));
        section = path;
      }
      draw_row(row, int(i), *cb, th);
    }
  }
  end_child_auto_height();
}

}  // namespace kui
