// The Assist Tools page: the host's optional assist mode, its fast-forward speed and the host's
// shortcut table (keyboard and, where player 1's controller can be told apart, controller), and
// the two helpers the configuration view's shortcut table shares with it. No state of its own.
#include <SDL.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_input.h"
#include "launcher/screens/screens.h"

namespace kui {

namespace {

// A missing profile or id counts as no match, but m itself must not be null; callers check that
// first.
bool profile_is(const LauncherModel *m, const char *id) {
  return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

const char *key_name(int code) {
  // The range is tested before the cast, so zero, negative and too large codes never reach SDL.
  // SDL returns an empty name for keys it cannot name, and these end up as unbound too.
  const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
  return name && name[0] ? name : tr("(unbound)");
}

// Draws a binding cell, in accent colours while it is listening. The same flag guards the three
// pushes and the pop of three, so the style stack stays balanced.
bool capture_button(const char *label, bool on, const LauncherTheme &th) {
  if (on) {
    ImGui::PushStyleColor(ImGuiCol_Button, col(th.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(th.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.on_accent));
  }
  const bool pressed = button(label, ImVec2(170, 0));
  if (on) ImGui::PopStyleColor(3);
  return pressed;
}

void shortcut_table(LauncherModel *m, const LauncherTheme &th) {
  const bool assist = m->offers.assist_tools;
  text_colored(col(th.accent_text), tr(assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS"));
  text_colored(col(th.text_dim), tr(assist ? "Global controls; they only operate while Assist Tools is enabled."
                                           : "Press a controller button or chord."));
  const bool pad_column = assist_pad_column_available(m);
  const bool psx = profile_is(m, "psx");
  // The limit bounds i for the labels, keys and pad codes read below, whatever count the model
  // carries.
  const int n = m->hotkey_count < kLauncherHotkeys ? m->hotkey_count : kLauncherHotkeys;
  // BeginTable returns false when the table is not visible; rows and EndTable are allowed only
  // after true.
  if (ImGui::BeginTable("assist_binds", pad_column ? 3 : 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableSetupColumn(tr("Action"), ImGuiTableColumnFlags_WidthFixed, 150);
    ImGui::TableSetupColumn(tr("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180);
    if (pad_column) ImGui::TableSetupColumn(tr("Controller"), ImGuiTableColumnFlags_WidthFixed, 180);
    ImGui::TableHeadersRow();
    for (int i = 0; i < n; i++) {
      ImGui::TableNextRow();
      // Many cells can show the same text, such as the unbound label. The row number together with
      // "key" or "pad" gives each button its own ID.
      ImGui::PushID(i);
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      const char *label = m->info.hotkey_labels[i];
      text(tr(label ? label : ""));
      ImGui::TableNextColumn();
      ImGui::PushID("key");
      // The capture fields point at a single cell: the keyboard cell of row i listens only if the
      // capture is an assist one, is not for the pad and has this row's number.
      const bool on_key = m->capture_active && m->capture_assist && !m->capture_pad && m->capture_button == i;
      if (capture_button(on_key ? tr("[ press a key... ]") : key_name(m->settings.hotkey_keys[i]), on_key, th))
        launcher_model_begin_assist_capture(m, i, 0);
      ImGui::PopID();
      if (pad_column) {
        ImGui::TableNextColumn();
        ImGui::PushID("pad");
        char shown[160];
        const bool on_pad = assist_pad_cell_text(m, i, psx, "[ press a button... ]", shown, sizeof shown);
        if (capture_button(shown, on_pad, th)) launcher_model_begin_assist_capture(m, i, 1);
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  draw_assist_pad_note(m, pad_column, th);
  if (button(tr(assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))) launcher_model_reset_assist_bindings(m);
  if (m->capture_active && m->capture_assist)
    text_colored(col(th.warning), tr("Listening... (Esc cancels, Backspace unbinds)"));
}

}  // namespace

// Only the psx profile can lose the column; every other case, a null model included, returns true.
// For psx, player 1's source must be a gamepad (2) and that pad must be among those connected.
bool assist_pad_column_available(const LauncherModel *m) {
  if (!m || !m->profile || !m->profile->id || !profile_is(m, "psx")) return true;
  if (m->settings.player_source[0] != 2) return false;
  const int id = m->pad_instance_id[0];
  const char *guid = m->settings.pad_guid[0];
  for (int k = 0; k < g_pad_count; k++) {
    // An instance id of 0 means none is known and must not match. The GUID then serves as the
    // second way to recognise the pad, also when a known id is not found, and it counts only if
    // both sides have one.
    if (id && g_pads[k].instance_id == id) return true;
    if (guid[0] && g_pads[k].guid[0] && std::strcmp(g_pads[k].guid, guid) == 0) return true;
  }
  return false;
}

// Fills shown in either case and returns true only while this cell is waiting for input, so the
// caller can use the result directly as the highlight flag.
bool assist_pad_cell_text(const LauncherModel *m, int i, bool psx, const char *listening, char *shown, int size) {
  const bool on_pad = m->capture_active && m->capture_assist && m->capture_pad && m->capture_button == i;
  if (on_pad) {
    std::snprintf(shown, size, "%s", tr(listening));
    return true;
  }
  char pad[96];
  const int code = m->settings.hotkey_pads[i];
  settings_pad_label(code, pad, sizeof pad);
  // Codes 1 to 999 are single buttons, which on psx fire with Select held, so the label gets that
  // button in front. Code 5 shows as the Back button's label, a plus and its own label; code 1000
  // shows its label alone.
  if (psx && code >= 1 && code <= 999)
    std::snprintf(shown, size, "%s + %s", settings_pad_button_label(SDL_CONTROLLER_BUTTON_BACK), pad);
  else
    std::snprintf(shown, size, "%s", pad);
  return false;
}

void draw_assist_pad_note(const LauncherModel *m, bool pad_column, const LauncherTheme &th) {
  // With the column visible only the chord hint may appear. Without it the text tells apart a
  // chosen gamepad that is not connected and a source that is not a gamepad.
  if (pad_column) draw_assist_pad_chord_hint(m, th);
  else
    text_colored(col(th.text_dim), tr(m->settings.player_source[0] == 2
                                          ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                          : "Controller shortcuts hidden: set Player 1's input source to a gamepad."));
}

// Explains the Select rule once, at the first shortcut with a single-button code; if there is
// none, or the profile is not psx, nothing is drawn.
void draw_assist_pad_chord_hint(const LauncherModel *m, const LauncherTheme &th) {
  if (!m || m->hotkey_count <= 0 || !m->profile || !profile_is(m, "psx")) return;
  const int n = m->hotkey_count < kLauncherHotkeys ? m->hotkey_count : kLauncherHotkeys;
  for (int i = 0; i < n; i++) {
    const int code = m->settings.hotkey_pads[i];
    if (code >= 1 && code <= 999) {
      text_colored(col(th.text_dim), tr("Single-button shortcuts fire with Select held; capture two buttons together "
                                        "for a chord without Select."));
      return;
    }
  }
}

void draw_assist_tools(LauncherModel *m, const LauncherTheme &th) {
  if (!m) return;
  // The matching end call stands outside this block, so the child is closed even when begin
  // returns false and its content is skipped.
  if (begin_child_auto_height("assist_tools_page", 0, true)) {
    eyebrow_tracked(tr("ASSIST TOOLS / CHEATS"));
    bool on = m->settings.assist_enabled != 0;
    if (checkbox(tr("Enable Assist Tools / Cheats"), &on)) m->settings.assist_enabled = on ? 1 : 0;
    ImGui::Dummy(ImVec2(0, 6));
    const char *note_text = m->info.assist_note;
    text_wrapped_colored(col(th.text_dim),
                         note_text && note_text[0]
                             ? note_text
                             : tr("This optional host mode enables game-specific convenience features. The game window "
                                  "should disclose when it is active."));
    // Equal or reversed limits leave no speed to choose, so the whole section is left out.
    if (m->fast_forward_min < m->fast_forward_max) {
      ImGui::Dummy(ImVec2(0, 8));
      text_colored(col(th.accent_text), tr("FAST-FORWARD SPEED"));
      text_colored(col(th.text_dim), tr("Target emulation speed while Fast-forward is held or latched."));
      ImGui::SetNextItemWidth(360);
      // The slider works on a copy, and the setting is written only when the slider reports a
      // change.
      int speed = m->settings.fast_forward_speed;
      if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max, "%dx"))
        m->settings.fast_forward_speed = speed;
      // Follows the write, so the noted value already includes this frame's change.
      note("slider", ("assist_fast_forward_speed=" + std::to_string(m->settings.fast_forward_speed)).c_str());
    }
    if (m->offers.host_manages_input) {
      ImGui::Dummy(ImVec2(0, 8));
      // shortcut_table indexes the label array without testing it, so a missing array has to be
      // stopped here. Single null labels are handled there and show as empty.
      if (m->hotkey_count > 0 && m->info.hotkey_labels) shortcut_table(m, th);
    }
  }
  end_child_auto_height();
}

}  // namespace kui
