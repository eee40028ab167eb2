// The Dear ImGui renderer of the runtime menu: backdrop, centred window with the two-column or the
// single-column form, rows with their values, range buttons and text field, footer, and the toast.
// Changes the model only through its operations (and cursor, section, edit and status countdown).
#include "host/menu_render.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ui/themes.h"

namespace {

ImVec4 col(const LauncherThemeColor &c, float alpha = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha); }
ImU32 col32(const LauncherThemeColor &c, float alpha = 1.0f) { return ImGui::GetColorU32(col(c, alpha)); }

struct Layout {
  LauncherTheme th;
  bool touch;
  float e;  // the smaller display side
};

// The pointer selects what it rests on only when it moves: a pointer left resting over a row must
// not take the selection back from the arrow keys every frame.
bool pointer_moved() {
  const ImVec2 d = ImGui::GetIO().MouseDelta;
  return d.x != 0.0f || d.y != 0.0f;
}

bool hovered_by_moving_pointer() { return ImGui::IsItemHovered() && pointer_moved(); }

// After the selected row's item: when the keys (not the pointer) moved the selection to it, the
// list scrolls just enough to show the whole row.
void reveal_when_selected_by_keys(const KelmRuntimeUi *ui, bool selected) {
  static const KelmRuntimeUi *s_ui;
  static uint64_t s_section = UINT64_MAX, s_entry = UINT64_MAX;
  if (!selected) return;
  const bool moved = ui != s_ui || ui->section != s_section || ui->entry != s_entry;
  s_ui = ui;
  s_section = ui->section;
  s_entry = ui->entry;
  if (moved && !pointer_moved()) ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleEdgeY);
}

// The text as far as it fits the width, with "..." where it was cut.
void fit_text(const char *text, float width, char *out, size_t size) {
  std::snprintf(out, size, "%s", text);
  if (ImGui::CalcTextSize(out).x <= width) return;
  for (size_t n = std::strlen(out); n > 0; n--) {
    std::snprintf(out, size, "%.*s...", (int)(n - 1), text);
    if (ImGui::CalcTextSize(out).x <= width) return;
  }
  out[0] = 0;
}

}  // namespace

void kelm_runtime_ui_value_text(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, char *out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!ui || !item) return;
  if (item->kind == KELM_UI_ACTION) {
    std::snprintf(out, size, "OPEN");
    return;
  }
  if (item->kind == KELM_UI_TEXT) {
    kelm_runtime_ui_current_text(ui, item, out, size);
    if (!out[0]) std::snprintf(out, size, "(not set)");
    return;
  }
  int v = 0;
  if (!kelm_runtime_ui_current_value(ui, item, &v)) {
    std::snprintf(out, size, "Unavailable");
    return;
  }
  if (item->kind == KELM_UI_TOGGLE) {
    std::snprintf(out, size, "%s", v ? "On" : "Off");
    return;
  }
  if (item->kind == KELM_UI_CHOICE && item->choices) {
    uint64_t n = item->choice_count ? item->choice_count : (uint64_t)((int64_t)item->max - item->min + 1);
    int64_t index = -1;
    if (item->choice_values) {
      for (uint64_t i = 0; i < n && index < 0; i++)
        if (item->choice_values[i] == v) index = (int64_t)i;
    } else if ((int64_t)v - item->min >= 0 && (uint64_t)((int64_t)v - item->min) < n) {
      index = (int64_t)v - item->min;
    }
    std::snprintf(out, size, "%s", index >= 0 && item->choices[index] ? item->choices[index] : "Unavailable");
    return;
  }
  if (item->key && std::strcmp(item->key, "input.gyro_sensitivity") == 0)
    std::snprintf(out, size, "%.2fx", v / 100.0);
  else
    std::snprintf(out, size, "%d", v);
}

namespace {

void draw_sections(KelmRuntimeUi *ui, const Layout &L, bool wide) {
  for (uint64_t i = 0; i < ui->section_count; i++) {
    ImGui::PushID((int)i);
    bool clicked = ImGui::Selectable(ui->sections[i], ui->section == i, 0, ImVec2(0, L.th.row_height));
    bool hovered = hovered_by_moving_pointer();
    if (clicked && !wide)
      kelm_runtime_ui_enter_section(ui, i);
    else if (clicked || (hovered && ui->section != i))
      ui->section = i;
    ImGui::PopID();
  }
}

void touch_point(KelmRuntimeUi *ui, uint64_t i) {
  ui->entry = i;
  ui->in_section = 1;
}

void draw_reading(KelmRuntimeUi *ui, const Layout &L, const KelmRuntimeUiItem *item, uint64_t i, bool selected) {
  const LauncherTheme &th = L.th;
  float w = std::max(40.0f, ImGui::GetContentRegionAvail().x - 2 * th.space_m);
  const KelmRuntimeUiDrawing *drawing =
      item->kind == KELM_UI_DRAWING ? static_cast<const KelmRuntimeUiDrawing *>(item->extra) : nullptr;
  float height = 0, s = 1;
  if (item->kind == KELM_UI_PARAGRAPH) {
    height = ImGui::CalcTextSize(item->help ? item->help : "", nullptr, false, w).y;
  } else if (drawing) {
    if (drawing->width > 0) s = std::min(1.0f, std::min(240.0f, 0.6f * w) / drawing->width);
    height = drawing->height * s;
  }
  if (ImGui::Selectable("##reading", selected, 0, ImVec2(0, height + 2 * th.space_s)) || hovered_by_moving_pointer())
    touch_point(ui, i);
  reveal_when_selected_by_keys(ui, selected);
  ImVec2 top = ImGui::GetItemRectMin();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  if (item->kind == KELM_UI_PARAGRAPH) {
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(top.x + th.space_m, top.y + th.space_s),
                col32(th.text), item->help ? item->help : "", nullptr, w);
  } else if (drawing && drawing->points) {
    ImVec2 pts[512];
    const float *p = drawing->points;
    for (;;) {
      int count = (int)p[0];
      if (count < 2) break;
      int n = std::min(count, 512);
      for (int k = 0; k < n; k++)
        pts[k] = ImVec2(top.x + th.space_m + p[1 + 2 * k] * s, top.y + th.space_s + p[2 + 2 * k] * s);
      dl->AddPolyline(pts, n, col32(th.text), 0, 1.8f);
      p += 1 + 2 * count;
    }
  }
}

void draw_setting(KelmRuntimeUi *ui, const Layout &L, const KelmRuntimeUiItem *item, uint64_t i, bool selected) {
  const LauncherTheme &th = L.th;
  char value[128];
  kelm_runtime_ui_value_text(ui, item, value, sizeof value);
  bool enabled = kelm_runtime_ui_item_enabled(ui, item) != 0;
  bool range = item->kind == KELM_UI_RANGE;
  bool has_help = item->help && item->help[0];
  if (!enabled) ImGui::BeginDisabled();
  // The row's first line (label, value, buttons) keeps its height; a help text wraps below it at
  // the row's width (clear of a range row's buttons) and the row grows with its lines.
  const float line_h = th.row_height + (has_help ? th.space_s : 0);
  float frame_h = ImGui::GetFrameHeight();
  float bw = L.touch ? std::max(76.0f, 0.9f * line_h) : 38.0f;
  float bh = L.touch ? std::max(0.72f * line_h, frame_h) : frame_h;
  float gap = L.touch ? 12.0f : 6.0f;
  const float help_w = std::max(40.0f, ImGui::GetContentRegionAvail().x - 2 * th.space_m -
                                           (range ? 2 * bw + gap + th.space_s : 0));
  const float help_h = has_help ? ImGui::CalcTextSize(item->help, nullptr, false, help_w).y : 0;
  float h = line_h + std::max(0.0f, help_h - ImGui::GetTextLineHeight());
  ImGuiSelectableFlags flags = range || item->kind == KELM_UI_TEXT ? ImGuiSelectableFlags_AllowItemOverlap : 0;
  if (ImGui::Selectable("##setting", selected, flags, ImVec2(0, h))) {
    touch_point(ui, i);
    if (!range) kelm_runtime_ui_adjust_current(ui, 1, 1, 0);
  } else if (hovered_by_moving_pointer()) {
    touch_point(ui, i);
  }
  reveal_when_selected_by_keys(ui, selected);
  ImVec2 after = ImGui::GetCursorPos();
  ImVec2 rmin = ImGui::GetItemRectMin(), rmax = ImGui::GetItemRectMax();
  ImDrawList *dl = ImGui::GetWindowDrawList();

  dl->AddText(ImVec2(rmin.x + th.space_m, rmin.y + th.space_s),
              enabled ? col32(th.text) : col32(th.text_dim, 0.65f), item->label ? item->label : "");
  bool editing = item->kind == KELM_UI_TEXT && ui->editing_text && selected && enabled;
  if (!editing) {
    float right = rmax.x - th.space_m - (range ? 2 * bw + gap + th.space_s : 0);
    float tw = ImGui::CalcTextSize(value).x;
    dl->AddText(ImVec2(right - tw, rmin.y + th.space_s),
                selected && enabled ? col32(th.accent_text) : col32(th.text_dim), value);
  }
  if (has_help)
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                ImVec2(rmin.x + th.space_m, rmin.y + th.space_s + ImGui::GetTextLineHeight() + 2), col32(th.text_dim),
                item->help, nullptr, help_w);
  if (editing) {
    float fw = L.touch ? std::min(520.0f, std::max(240.0f, 0.42f * (rmax.x - rmin.x))) : 200.0f;
    float box = L.touch ? std::max(0.72f * line_h, frame_h) : frame_h;
    ImGui::SetCursorScreenPos(ImVec2(rmax.x - th.space_m - fw, rmin.y + (line_h - box) / 2));
    ImGui::SetNextItemWidth(fw);
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputText("##edit", ui->edit_buffer, sizeof ui->edit_buffer,
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
      kelm_runtime_ui_commit_text(ui, item, ui->edit_buffer);
      ui->editing_text = 0;
    } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
               (!ImGui::IsItemActive() && ImGui::IsAnyItemActive())) {
      ui->editing_text = 0;
    }
  }
  if (range && enabled) {
    float x = rmax.x - th.space_s - 2 * bw - gap, y = rmin.y + (line_h - bh) / 2;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    if (ImGui::Button("-", ImVec2(bw, bh))) {
      touch_point(ui, i);
      kelm_runtime_ui_adjust_current(ui, -1, 1, 0);
    }
    ImGui::SetCursorScreenPos(ImVec2(x + bw + gap, y));
    if (ImGui::Button("+", ImVec2(bw, bh))) {
      touch_point(ui, i);
      kelm_runtime_ui_adjust_current(ui, 1, 1, 0);
    }
  }
  if (!enabled) ImGui::EndDisabled();
  ImGui::SetCursorPos(after);
}

void draw_items(KelmRuntimeUi *ui, const Layout &L) {
  uint64_t count = kelm_runtime_ui_page_entry_count(ui);
  for (uint64_t i = 0; i < count; i++) {
    char name[192];
    const KelmRuntimeUiItem *item = kelm_runtime_ui_page_entry(ui, i, name, sizeof name);
    bool selected = ui->in_section && ui->entry == i;
    ImGui::PushID((int)i);
    if (!item) {
      char label[200];
      std::snprintf(label, sizeof label, "%s  >", name);
      if (ImGui::Selectable(label, selected, 0, ImVec2(0, L.th.row_height))) {
        touch_point(ui, i);
        if (kelm_runtime_ui_enter_folder(ui, i)) {
          ImGui::PopID();
          return;
        }
      } else if (hovered_by_moving_pointer()) {
        touch_point(ui, i);
      }
      reveal_when_selected_by_keys(ui, selected);
    } else if (item->kind == KELM_UI_PARAGRAPH || item->kind == KELM_UI_DRAWING) {
      draw_reading(ui, L, item, i, selected);
    } else {
      draw_setting(ui, L, item, i, selected);
    }
    ImGui::PopID();
  }
}

void draw_toast(const KelmRuntimeUi *ui, const LauncherTheme &th) {
  if (!kelm_runtime_ui_toast_visible(ui)) return;
  ImVec2 d = ImGui::GetIO().DisplaySize;
  if (d.x <= 0 || d.y <= 0) return;
  ImGui::SetNextWindowPos(ImVec2(d.x / 2, th.space_l), ImGuiCond_Always, ImVec2(0.5f, 0));
  ImGui::SetNextWindowBgAlpha(0.92f * ui->backdrop_opacity);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.radius_l);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.space_l, th.space_m));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(th.panel));
  ImGui::PushStyleColor(ImGuiCol_Border, col(th.accent_text, 0.85f));
  ImGui::PushStyleColor(ImGuiCol_Text, col(th.text));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("##kelm-runtime-ui-toast", nullptr, flags)) {
    if (ui->toast_title[0]) ImGui::TextColored(col(th.accent_text), "%s", ui->toast_title);
    if (ui->toast_title[0] && ui->toast_body[0]) ImGui::Separator();
    if (ui->toast_body[0]) ImGui::TextUnformatted(ui->toast_body);
  }
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
}

// ---- The card, step by step

// The card's size and the width from which sections and items stand side by side; on a touch
// screen the theme's spacing grows with the display.
struct Card {
  ImVec2 size;
  float threshold;
};

Card card_layout(Layout &L, ImVec2 d) {
  LauncherTheme &th = L.th;
  Card c;
  if (L.touch) {
    float r = std::min(124.0f, std::max(92.0f, 0.085f * L.e));
    float k = r / 44.0f;
    for (float *m : {&th.space_s, &th.space_m, &th.space_l, &th.radius_s, &th.radius_l, &th.row_height}) *m *= k;
    float margin = std::max(20.0f, 0.025f * L.e);
    c.size = ImVec2(d.x - 2 * margin, d.y - 2 * margin);
    c.threshold = 900;
  } else {
    c.size = ImVec2(std::min(d.x - 48, 780.0f), std::min(d.y - 48, 680.0f));
    c.threshold = 640;
  }
  c.size.x = std::max(c.size.x, 1.0f);
  c.size.y = std::max(c.size.y, 1.0f);
  return c;
}

constexpr int CARD_COLORS = 11;

// The card's rounding, spacing and colours; returns how many style variables were pushed.
int push_card_style(const KelmRuntimeUi *ui, const Layout &L) {
  const LauncherTheme &th = L.th;
  int vars = 5;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.radius_l);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, th.radius_s);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, th.radius_s);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.space_l, th.space_l));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(th.space_s, th.space_s));
  if (L.touch) {
    float bar = std::max(30.0f, 1.5f * th.space_l);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, bar);
    vars += 2;
  }
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(th.background, 0.98f * ui->backdrop_opacity));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, col(th.panel, 0.96f * ui->backdrop_opacity));
  ImGui::PushStyleColor(ImGuiCol_Border, col(th.border));
  ImGui::PushStyleColor(ImGuiCol_Text, col(th.text));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(th.text_dim));
  ImGui::PushStyleColor(ImGuiCol_Header, col(th.control_hover));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, col(th.panel_hover));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, col(th.accent_active));
  ImGui::PushStyleColor(ImGuiCol_Button, col(th.control));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(th.control_hover));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(th.accent_active));
  return vars;
}

// The title, with the subtitle at the right.
void draw_header(const KelmRuntimeUi *ui, const Layout &L) {
  const char *title = ui->spec.title ? ui->spec.title : "Settings";
  ImGui::TextColored(col(L.th.accent_text), "%s", title);
  if (ui->spec.subtitle && ui->spec.subtitle[0]) {
    ImGui::SameLine();
    float tw = ImGui::CalcTextSize(ui->spec.subtitle).x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - tw));
    ImGui::TextDisabled("%s", ui->spec.subtitle);
  }
  ImGui::Separator();
}

// Sections and items side by side on a wide card, else one of them at a time; the footer's room
// (a button row on a touch screen, a text line otherwise) stays free below.
void draw_body(KelmRuntimeUi *ui, const Layout &L, const Card &c, float button_h) {
  const LauncherTheme &th = L.th;
  float reserve = L.touch ? 2 * th.space_s + button_h : ImGui::GetTextLineHeightWithSpacing() + th.space_l + 2;
  float body_h = std::max(1.0f, ImGui::GetContentRegionAvail().y - reserve);
  char page_title[256];
  kelm_runtime_ui_page_title(ui, page_title, sizeof page_title);
  if (c.size.x >= c.threshold) {
    float sections_w = L.touch ? std::min(520.0f, std::max(280.0f, 0.2f * c.size.x)) : 190.0f;
    ImGui::BeginChild("##sections", ImVec2(sections_w, body_h), true);
    draw_sections(ui, L, true);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##items", ImVec2(0, body_h), true);
    if (ui->folder[0]) {
      if (ImGui::SmallButton("< Back")) kelm_runtime_ui_leave_folder(ui);
      ImGui::SameLine();
    }
    ImGui::TextColored(col(th.accent_text), "%s", page_title);
    ImGui::Separator();
    draw_items(ui, L);
    ImGui::EndChild();
  } else {
    ImGui::BeginChild("##content", ImVec2(0, body_h), true);
    if (!ui->in_section) {
      draw_sections(ui, L, false);
    } else {
      if (ImGui::SmallButton("< Back")) {
        if (!kelm_runtime_ui_leave_folder(ui)) kelm_runtime_ui_leave_section(ui);
      }
      ImGui::SameLine();
      ImGui::TextUnformatted(page_title);
      ImGui::Separator();
      draw_items(ui, L);
    }
    ImGui::EndChild();
  }
}

// The hint, the status, then Resume at the right. Resume always stays on the card: on a narrow
// card the hint loses its last part, then goes, and a status takes the hint's place.
void draw_footer(KelmRuntimeUi *ui, const Layout &L, float button_h) {
  const LauncherTheme &th = L.th;
  ImGui::Separator();
  const char *accept = ui->spec.accept_label ? ui->spec.accept_label : "Select";
  const char *back = ui->spec.back_label ? ui->spec.back_label : "Back";
  char hints[2][256];
  if (L.touch) {
    std::snprintf(hints[0], sizeof hints[0], "Tap a section or setting");
    hints[1][0] = 0;
  } else {
    std::snprintf(hints[0], sizeof hints[0], "%s  Select    %s  Back    D-pad / Arrows  Navigate", accept, back);
    std::snprintf(hints[1], sizeof hints[1], "%s  Select    %s  Back", accept, back);
  }
  float resume_w = 2 * th.space_l + ImGui::CalcTextSize("Resume").x;
  if (L.touch) resume_w = std::max(320.0f, resume_w);
  const bool status = ui->status_frames != 0;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float line = ImGui::GetWindowContentRegionMax().x - ImGui::GetCursorPosX() - resume_w - gap;
  char shown[sizeof ui->status + 4] = "";
  if (status) fit_text(ui->status, line, shown, sizeof shown);
  const float room = line - (status ? ImGui::CalcTextSize(shown).x + gap : 0);
  const char *hint = nullptr;
  for (const char *h : hints)
    if (!hint && h[0] && ImGui::CalcTextSize(h).x <= room) hint = h;
  if (hint) ImGui::TextDisabled("%s", hint);
  if (status) {
    if (hint) ImGui::SameLine();
    ImGui::TextColored(col(th.accent_text), "%s", shown);
    ui->status_frames--;
  }
  if (hint || status) ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - resume_w));
  if (ImGui::Button("Resume", ImVec2(resume_w, L.touch ? button_h : 0))) kelm_runtime_ui_close(ui);
}

}  // namespace

void kelm_runtime_ui_render_imgui(KelmRuntimeUi *ui) {
  if (!ui || !ImGui::GetCurrentContext()) return;
  Layout L;
  L.th = launcher_theme_by_name(nullptr, ui->spec.console);
  L.touch = (ui->spec.layout_flags & 1u) != 0;
  if (!ui->open) {
    draw_toast(ui, L.th);
    return;
  }
  ImGuiIO &io = ImGui::GetIO();
  const ImVec2 d = io.DisplaySize;
  if (d.x <= 0 || d.y <= 0) return;

  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), d,
                                                IM_COL32(0, 0, 0, (int)(255 * ui->backdrop_dim + 0.5f)));
  L.e = std::min(d.x, d.y);
  const Card c = card_layout(L, d);
  ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(c.size, ImGuiCond_Always);
  const int vars = push_card_style(ui, L);

  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                           ImGuiWindowFlags_NoSavedSettings;
  if (!ui->editing_text) flags |= ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##kelm-runtime-ui", nullptr, flags)) {
    if (L.touch) {
      ImFont *font = ImGui::GetFont();
      float base = font->FontSize * font->Scale * io.FontGlobalScale;
      float want = std::min(48.0f, std::max(34.0f, 0.036f * L.e));
      ImGui::SetWindowFontScale(base > 0 ? std::clamp(want / base, 1.0f, 4.0f) : 1.0f);
    }
    draw_header(ui, L);
    const float button_h = std::max(0.82f * L.th.row_height, ImGui::GetFrameHeight());
    draw_body(ui, L, c, button_h);
    draw_footer(ui, L, button_h);
  }
  ImGui::End();
  ImGui::PopStyleColor(CARD_COLORS);
  ImGui::PopStyleVar(vars);
  draw_toast(ui, L.th);
}
