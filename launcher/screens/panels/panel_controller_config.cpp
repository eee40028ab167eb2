// The controller configuration view of one player (the model's config_player): a column of
// bordered children, each drawn only where it applies: the input source with the pad-profile
// buttons and the deadzone, the controller pak, the mouse, the motion meter, the mod camera keys,
// the binding grid of the console with Auto Map All, the light gun switches and the host's
// shortcut table. Every rebind starts a capture in the model; the frame loop delivers the key or
// button and the next frame shows it.
#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/consoles/pad_profiles.h"
#include "launcher/bindings/consoles/snes_pads.h"
#include "launcher/model/model_input.h"
#include "launcher/screens/screens.h"
#include "ui/pad_names.h"

namespace kui {

namespace {

// The player whose grid the Auto Map sequence fills, counted from 0, or -1 when none runs. It
// pairs with s_automap_i, the next position to map: the grid advances the sequence while it draws
// this same player, so showing another player pauses it.
int s_automap_player = -1;
// One flag and one buffer per console, since each rename popup has its own name and its own text
// being edited. A Rename button sets the flag; rename_modal clears it.
bool s_rename_open = false, s_snes_rename_open = false, s_n64_rename_open = false;
// The size must stay 64, because rename_modal receives a plain pointer and passes the literal 64
// to the text field.
char s_rename_buf[64], s_snes_rename_buf[64], s_n64_rename_buf[64];
// Moments on the ImGui::GetTime() clock, in seconds, until which a "saved" message stays visible.
// A save sets now + 2.5, and 0 means nothing is shown.
double s_profile_saved_until = 0, s_kb_profile_saved_until = 0, s_n64_saved_until = 0;

// The row number is also the index into settings.mouse_bind, so the order here is part of the
// meaning of the stored bindings.
const char *const kMouseRows[3] = {"Left click", "Right click", "Middle click"};
// Indexed like camera_labels and the camera capture index. Reordering a label without the model
// would make a row rebind another action.
const char *const kActionLabels[12] = {"Look up",      "Look down",       "Look left",      "Look right",
                                       "Roll left",    "Roll right",      "Zoom in",        "Zoom out",
                                       "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
// Display text for the third column of the camera table, parallel to kActionLabels. It is not read
// from the settings, and a dash marks an action without a gamepad default.
const char *const kPadDefaults[12] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right",
                                      "-", "-", "-", "-", "-", "-", "-", "-"};

// Compares the id of the active console. A missing profile or id gives false, so callers can
// branch on consoles without checking the profile first.
bool profile_is(const LauncherModel *m, const char *id) {
  return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Brings a player number into 0..kLauncherPlayers-1 so that it can index the per-player arrays of
// the settings and the model: -1 becomes 0, and kLauncherPlayers becomes the last player.
int clamp_player(int p) { return p < 0 ? 0 : p >= kLauncherPlayers ? kLauncherPlayers - 1 : p; }

// Returns "?" rather than null for a missing profile, an index outside the profile's buttons or a
// button without a label, so the result can go straight into text calls and printf formats.
const char *button_label(const LauncherModel *m, int button) {
  const LauncherSystemProfile *p = m->profile;
  if (!p || button < 0 || button >= p->button_count || !p->buttons) return "?";
  return p->buttons[button].label ? p->buttons[button].label : "?";
}

// The SDL name of a key code; "(unbound)" for 0 and below or a nameless code.
std::string scancode_text(int code) {
  const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
  return name && name[0] ? name : tr("(unbound)");
}

// True when the source is a controller (2) and a particular pad is chosen, that is, its GUID is
// not empty. This is stricter than the bare source test used for the deadzone row and in
// grid_mode, which also accept a controller source without a GUID.
bool gamepad_player(const LauncherModel *m, int player) {
  return m->settings.player_source[player] == 2 && m->settings.pad_guid[player][0];
}

// A button whose background is the accent while it listens.
bool listening_button(const char *label, bool listening, const ImVec2 &size, const LauncherTheme &th,
                      const LauncherThemeColor *text_colour = nullptr) {
  // Counts the colours pushed so that exactly as many are popped after the button: three while
  // listening, one with a text colour, none otherwise. While listening, text_colour is ignored in
  // favour of the colour meant for the accent background.
  int pushed = 0;
  if (listening) {
    ImGui::PushStyleColor(ImGuiCol_Button, col(th.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(th.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.on_accent));
    pushed = 3;
  } else if (text_colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(*text_colour));
    pushed = 1;
  }
  const bool pressed = button(label, size);
  ImGui::PopStyleColor(pushed);
  return pressed;
}

// Adds h pixels on top of the normal item spacing. The Dummy is an item and brings one more
// spacing of its own, so that is subtracted: with a spacing of 4, gap(8) makes a Dummy 4 high. A
// height below the spacing becomes 0 instead of negative.
void gap(float h) { ImGui::Dummy(ImVec2(0, std::max(0.0f, h - ImGui::GetStyle().ItemSpacing.y))); }

// Assist captures are excluded because capture_button then holds a shortcut's index; without the
// test, capturing shortcut 3 would also light up console button 3.
bool key_capture_on(const LauncherModel *m, int button, int slot) {
  return m->capture_active && !m->capture_pad && !m->capture_assist && m->capture_button == button &&
         m->capture_slot == slot;
}
// The pad counterpart of key_capture_on. It has no slot to compare, since a button has a single
// pad binding.
bool pad_capture_on(const LauncherModel *m, int button) {
  return m->capture_active && m->capture_pad && !m->capture_assist && m->capture_button == button;
}

// ---- "cfg_src"

void rename_modal(const char *name, bool *open, char *buf, const char *prompt, const char *field,
                  int (*rename)(LauncherModel *, int, const char *), LauncherModel *m, int player) {
  // The flag, not the button click, opens the popup, so OpenPopup runs here at the same ID level
  // as BeginPopupModal, which ImGui needs to match the two. The IsPopupOpen test keeps it from
  // being reopened on each frame.
  if (*open && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // Passing the flag gives the window a close box that clears it. Without that, the line above
  // would open the popup again on the next frame.
  if (!ImGui::BeginPopupModal(name, open, ImGuiWindowFlags_AlwaysAutoResize)) return;
  text(tr(prompt));
  ImGui::SetNextItemWidth(320);
  const bool enter = ImGui::InputText(field, buf, 64, ImGuiInputTextFlags_EnterReturnsTrue);
  note("input", field + 2);  // the field noted by its id, without the "##"
  bool close = false;
  if (button(tr("Cancel"), ImVec2(120, 0))) close = true;
  ImGui::SameLine();
  // Taken once, so that BeginDisabled and EndDisabled agree. It is tested again below because
  // Enter in the text field does not go through the disabled OK button.
  const bool empty = buf[0] == 0;
  if (empty) ImGui::BeginDisabled();
  const bool ok = button(tr("OK"), ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  if ((ok || enter) && !empty) {
    // The rename functions count players from 1, while this view counts from 0. The same shift
    // appears at the other launcher_binds calls here that take a player.
    rename(m, player + 1, buf);
    close = true;
  }
  if (close) {
    *open = false;
    // Both steps are needed: the cleared flag stops the popup from being opened next frame, and
    // this call closes the one on screen now.
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void tip(const char *t) {
  if (item_hovered_for_tooltip()) ImGui::SetTooltip("%s", tr(t));
}

// The delete button: at 130 from the content's right edge (PSX always; the others only when
// the row has not reached that point).
void place_delete(bool always) {
  ImGui::SameLine();
  // 130 is also the width of the delete buttons, so the button ends exactly at the content edge.
  // Change both together.
  const float right = ImGui::GetWindowContentRegionMax().x - 130;
  if (always || ImGui::GetCursorPosX() < right) ImGui::SetCursorPosX(right);
}

void profile_buttons(LauncherModel *m, const LauncherTheme &th, int player) {
  const bool snes = profile_is(m, "snes"), n64 = profile_is(m, "n64"), psx = profile_is(m, "psx");
  // Leaves before SameLine, so for other consoles the next item starts on its own row as usual.
  if (!snes && !n64 && !psx) return;
  // The profile actions concern a particular controller, so they are greyed out for other sources
  // and for a controller source without a chosen pad.
  const bool enabled = gamepad_player(m, player);
  if (!enabled) ImGui::BeginDisabled();
  ImGui::SameLine();
  if (snes) {
    if (button(tr("Save Profile"))) launcher_binds_save_snes_gamepad(m, player + 1);
    tip("Store this controller's mapping, name and deadzone so it comes back next time it is selected");
    ImGui::SameLine();
    if (button(tr("Rename"))) {
      // The current name is copied at the click, so editing starts from it and Cancel leaves the
      // model untouched. A longer name is cut to 63 bytes.
      std::snprintf(s_snes_rename_buf, sizeof s_snes_rename_buf, "%s", m->pad_names[player]);
      s_snes_rename_open = true;
    }
    place_delete(false);
    if (button(tr("Delete Profile"), ImVec2(130, 0))) launcher_binds_delete_snes_gamepad(m, player + 1);
    tip("Forget this controller's saved profile. The mapping in use is not changed.");
  } else if (n64) {
    if (button(tr("Save Profile"))) {
      launcher_binds_save_n64_gamepad(m, player + 1);
      // The message is drawn further down, after EndDisabled, for as long as the clock is below
      // this value.
      s_n64_saved_until = ImGui::GetTime() + 2.5;
    }
    tip("Store this controller's mapping, name and deadzone so it comes back next time it is selected");
    ImGui::SameLine();
    if (button(tr("Rename Gamepad"))) {
      std::snprintf(s_n64_rename_buf, sizeof s_n64_rename_buf, "%s", m->pad_names[player]);
      s_n64_rename_open = true;
    }
    place_delete(false);
    if (button(tr("Delete Gamepad"), ImVec2(130, 0))) launcher_binds_delete_n64_gamepad(m, player + 1);
    tip("Forget this controller's saved mapping, name and deadzone.");
  } else {
    if (button(tr("Rename Gamepad"))) {
      std::snprintf(s_rename_buf, sizeof s_rename_buf, "%s", m->pad_names[player]);
      s_rename_open = true;
    }
    place_delete(true);
    if (button(tr("Delete Gamepad"), ImVec2(130, 0))) launcher_binds_delete_psx_gamepad(m, player + 1);
  }
  // Closed before the message and the popups, so that they do not inherit the disabled state of
  // the buttons.
  if (!enabled) ImGui::EndDisabled();
  if (n64 && ImGui::GetTime() < s_n64_saved_until) text_colored(col(th.accent_text), tr("Input Profile Saved!"));
  if (snes)
    rename_modal("Rename Controller", &s_snes_rename_open, s_snes_rename_buf, "Display name for this controller:",
                 "##snes_rename_pad", launcher_binds_rename_snes_gamepad, m, player);
  if (n64)
    rename_modal("Rename Gamepad###n64_rename", &s_n64_rename_open, s_n64_rename_buf, "Display name for this gamepad:",
                 "##n64_rename_pad", launcher_binds_rename_n64_gamepad, m, player);
  if (psx)
    rename_modal("Rename Gamepad###psx_rename", &s_rename_open, s_rename_buf, "Display name for this gamepad:",
                 "##rename_pad", launcher_binds_rename_psx_gamepad, m, player);
}

void child_source(LauncherModel *m, const LauncherTheme &th, int player) {
  char heading[64];
  std::snprintf(heading, sizeof heading, "%s %d", tr("CONTROLLER - PLAYER"), player + 1);
  text_colored(col(th.accent_text), heading);
  ImGui::Spacing();
  ImGui::AlignTextToFramePadding();
  text_colored(col(th.text_dim), tr("Input source"));
  ImGui::SameLine(0, th.space_m);
  ImGui::SetNextItemWidth(200);
  const char *preview = source_preview(m, player);
  const bool open = ImGui::BeginCombo("##csrc", preview);
  // Guarded by log_enabled so the string is not built each frame when nothing records it. The
  // other notes made from joined strings do the same.
  if (log_enabled()) note("combo", (std::string("csrc=") + preview).c_str());
  if (open) {
    draw_source_selectables(m, player);
    ImGui::EndCombo();
  }
  // Called right after the combo because it starts with SameLine, which puts the buttons beside
  // the last item drawn.
  profile_buttons(m, th, player);

  // A deadzone only means something for a controller's sticks; its row's room stays, so the
  // bindings below keep their place when the source changes.
  if (m->settings.player_source[player] != 2) {
    ImGui::Dummy(ImVec2(0, ImGui::GetFrameHeight()));
    return;
  }
  ImGui::AlignTextToFramePadding();
  text_colored(col(th.text_dim), tr("Deadzone"));
  ImGui::SameLine(0, th.space_m);
  ImGui::SetNextItemWidth(240);
  int dz = m->settings.deadzone[player];
  // The slider normally ends at 50, but a stored value above that widens it to 100 so the handle
  // can show it. A deadzone of 70 gives 0..100; once the stored value is 50 or less, the range is
  // 0..50 again.
  const int top = dz > 50 ? 100 : 50;
  if (ImGui::SliderInt("##dz", &dz, 0, top, "%d%%", ImGuiSliderFlags_AlwaysClamp))
    launcher_model_set_deadzone(m, player, dz);
  if (log_enabled()) note("slider", ("dz=0.." + std::to_string(top)).c_str());
}

// ---- "cfg_pak", "cfg_mouse", "cfg_motion", "cfg_camera"

void child_pak(LauncherModel *m, const LauncherTheme &th, int player) {
  eyebrow_tracked(tr("CONTROLLER PAK"));
  // Keeps the widget IDs of the pak section apart between players, so ImGui does not carry the
  // state of one player's widgets over to another.
  ImGui::PushID(player);
  pak_kind_picker(m, player, ImGui::GetContentRegionAvail().x);
  // Looks up the row for the player's current pak kind after the picker has run, so a change the
  // picker makes at once already decides which body is drawn. A kind without a body shows just the
  // picker.
  const PakKind &kind = pak_kind_row(launcher_model_tpak_enabled(m, player));
  if (kind.body) {
    gap(8);
    kind.body(m, th, player);
  }
  ImGui::PopID();
}

void child_mouse(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("MOUSE"));
  ImGui::AlignTextToFramePadding();
  text_colored(col(th.text_dim), tr("Sensitivity"));
  ImGui::SameLine(0, th.space_m);
  ImGui::SetNextItemWidth(200);
  float sens = m->settings.mouse_sensitivity;
  if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sens);
  // Local copies for the checkboxes to write into. The model is changed by the toggle calls, which
  // flip its value instead of receiving the new one, so they must run just once per click.
  bool ix = m->settings.mouse_invert_x != 0, iy = m->settings.mouse_invert_y != 0;
  if (checkbox(tr("Invert X"), &ix)) launcher_model_toggle_mouse_invert_x(m);
  ImGui::SameLine();
  if (checkbox(tr("Invert Y"), &iy)) launcher_model_toggle_mouse_invert_y(m);
  // Without a profile the count is 0, so the lists below offer "None" alone and no button label is
  // looked up.
  const int count = m->profile ? m->profile->button_count : 0;
  for (int row = 0; row < 3; row++) {
    ImGui::PushID(row);
    ImGui::AlignTextToFramePadding();
    text_colored(col(th.text_dim), kMouseRows[row]);
    ImGui::SameLine(120);
    ImGui::SetNextItemWidth(200);
    const int bound = m->settings.mouse_bind[row];
    // A negative binding means none. A stored index beyond this console's buttons is shown as
    // "None" too, without being changed in the settings.
    const char *preview = bound >= 0 && bound < count ? button_label(m, bound) : "None";
    const bool open = ImGui::BeginCombo("##mbtn", preview);
    if (log_enabled()) note("combo", (std::string("mbtn") + std::to_string(row) + "=" + preview).c_str());
    if (open) {
      if (selectable("None", bound < 0)) launcher_model_set_mouse_bind(m, row, -1);
      for (int b = 0; b < count; b++) {
        ImGui::PushID(b);
        if (selectable(button_label(m, b), bound == b)) launcher_model_set_mouse_bind(m, row, b);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
}

// Finds the connected pad of player 1 by its instance id, or by its GUID, and returns the first
// entry that matches either. The id counts when it is not 0 and the GUID when it is not empty, so
// unset values cannot match. The result points into g_pads and is meant for use within the same
// frame.
const LauncherGamepad *player1_pad(const LauncherModel *m) {
  if (m->settings.player_source[0] != 2 || g_pad_count <= 0) return nullptr;
  const int id = m->pad_instance_id[0];
  const char *guid = m->settings.pad_guid[0];
  for (int k = 0; k < g_pad_count; k++) {
    const LauncherGamepad &p = g_pads[k];
    if (id && p.instance_id == id) return &p;
    if (guid[0] && p.guid[0] && std::strcmp(p.guid, guid) == 0) return &p;
  }
  return nullptr;
}

void child_motion(LauncherModel *m, const LauncherTheme &th) {
  eyebrow_tracked(tr("MOTION"));
  ImGui::AlignTextToFramePadding();
  text_colored(col(th.text_dim), tr("Gyro sensitivity"));
  ImGui::SameLine(0, th.space_m);
  ImGui::SetNextItemWidth(200);
  float g = m->settings.gyro_sensitivity;
  if (ImGui::SliderFloat("##gyrosens", &g, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, g);
  const LauncherGamepad *pad = player1_pad(m);
  float output = 0, sample = 0;
  const char *caption = tr("No gyro controller detected");
  if (pad && pad->has_gyro) {
    sample = pad->gyro;
    // Turns the sensor reading into the meter's output, with the sign reversed and the range
    // limited to 1536 either way. At a sensitivity of 1.5, a reading of 2 rad/s gives -128 * 2 *
    // 1.5 = -384; at 1.0 the limit is reached at 12 rad/s.
    output = std::clamp(-128.0f * sample * m->settings.gyro_sensitivity, -1536.0f, 1536.0f);
    caption = pad->name;
  } else if (pad) {
    caption = tr("Selected controller has no gyro sensor");
  }
  text(caption);
  const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f), h = 26;
  const ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(o, ImVec2(o.x + w, o.y + h), u32(th.control), th.radius_s);
  dl->AddRect(o, ImVec2(o.x + w, o.y + h), u32(th.border), th.radius_s);
  const float cx = o.x + w / 2;
  // Five ticks around the centre, a fifth of the width apart. The middle one (k = 0) is thicker
  // and marks zero output.
  for (int k = -2; k <= 2; k++) {
    const float x = cx + float(k) * w / 5;
    dl->AddLine(ImVec2(x, o.y + 7), ImVec2(x, o.y + h - 7), u32(k ? th.border : th.text_dim), k ? 1.0f : 2.0f);
  }
  // Full output covers half the width. With w = 360, an output of -384 puts the marker 360 * 384 /
  // 1536 / 2 = 45 pixels left of the centre.
  const float at = cx + w * output / 1536 / 2;
  if (output != 0)
    dl->AddRectFilled(ImVec2(std::min(cx, at), o.y + 9), ImVec2(std::max(cx, at), o.y + h - 9), u32(th.accent), 3);
  // The marker is drawn even without a sensor. It then rests at the centre in the warning colour,
  // because output stayed 0.
  dl->AddLine(ImVec2(at, o.y + 3), ImVec2(at, o.y + h - 3), u32(pad && pad->has_gyro ? th.success : th.warning), 3);
  // Shapes on the draw list take no room in the layout. This reserves the meter's area so that the
  // text below does not land on top of it.
  ImGui::Dummy(ImVec2(w, h));
  note("meter", "gyro");
  char line[96];
  std::snprintf(line, sizeof line, "Output %+.0f / 1536   Sensor %+.2f rad/s", double(output), double(sample));
  text(line);
  text_wrapped_colored(col(th.text_dim), tr("A compatible controller motion sensor is used automatically. Mouse drag "
                                            "remains available as a fallback."));
}

// Asks the mod callbacks whether an enabled feature uses the camera keys; the first such feature
// settles it. Missing callbacks count as no. It runs whenever the view is drawn for player 1, so
// the section follows a mod being switched on or off.
bool camera_feature_on(const LauncherModel *m) {
  const KelmLauncherCModCallbacks *t = m->mods;
  if (!t || !t->feature_count || !t->get_feature) return false;
  const int n = t->feature_count(t->user);
  for (int i = 0; i < n; i++) {
    // Cleared for each feature, so that fields a callback leaves alone read as off and do not keep
    // the previous feature's values.
    KelmLauncherCModFeature f{};
    if (!t->get_feature(t->user, i, &f)) continue;
    if (f.enabled && f.camera_bindings) return true;
  }
  return false;
}

void child_camera(LauncherModel *m, const LauncherTheme &th) {
  // Done before the table, which reads camera_labels, so that the rows show the labels after the
  // refresh.
  launcher_binds_refresh_camera(m);
  eyebrow_tracked(tr("3D CAMERA"));
  text_wrapped_colored(col(th.text_dim), tr("Active while the enabled Voxel mod is running. Right-stick look is the "
                                            "gamepad default; keyboard actions use the numpad."));
  if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(tr("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn(tr("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(tr("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int j = 0; j < 12; j++) {
      ImGui::TableNextRow();
      ImGui::PushID(j);
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      text(tr(kActionLabels[j]));
      ImGui::TableNextColumn();
      const bool on = m->camera_capture_active && m->camera_capture_index == j;
      // The listening text takes precedence over the stored label, and an empty label stands for
      // an unbound action.
      const char *label = on ? tr("[ press a key... ]") : m->camera_labels[j][0] ? m->camera_labels[j] : tr("(unbound)");
      // A width of -FLT_MIN makes the button fill its column up to the right edge.
      if (listening_button(label, on, ImVec2(-FLT_MIN, 0), th)) launcher_model_begin_camera_capture(m, j);
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      text_colored(col(th.text_dim), tr(kPadDefaults[j]));
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (button(tr("Reset Camera Bindings"))) launcher_binds_reset_camera(m);
  if (m->camera_capture_active) text_colored(col(th.warning), tr("Listening... (Esc cancels, Backspace unbinds)"));
}

// ---- "cfg_binds", PlayStation

// The labels of the other cells bound like this one, joined by ", " and cut at 160 characters.
std::string also_bound(const LauncherModel *m, int player, int button, int slot) {
  // The comparison is by label text, not by key code. Callers need a non-empty label here, as
  // psx_key_cell ensures through bound_twice; otherwise the unbound cells would match one another.
  const char *self = slot ? m->alt_key_labels[player][button] : m->key_labels[player][button];
  std::string out;
  for (int s = 0; s < 2; s++)
    for (int b = 0; b < kLauncherButtons; b++) {
      // Skips just the cell itself. The same button's other slot still counts, so a key used as
      // both primary and alternate lists its own button.
      if (s == slot && b == button) continue;
      const char *other = s ? m->alt_key_labels[player][b] : m->key_labels[player][b];
      if (std::strcmp(other, self) != 0) continue;
      if (!out.empty()) out += ", ";
      out += button_label(m, b);
    }
  if (out.size() > 160) out.resize(160);
  return out;
}

// Counts the label over both slots of the player's buttons. The cell asking is part of the count,
// so 1 is normal and 2 or more means a conflict. An empty label means unbound and is never a
// conflict.
bool bound_twice(const LauncherModel *m, int player, const char *label) {
  if (!label[0]) return false;
  int n = 0;
  for (int b = 0; b < kLauncherButtons; b++)
    n += (std::strcmp(m->key_labels[player][b], label) == 0) + (std::strcmp(m->alt_key_labels[player][b], label) == 0);
  return n > 1;
}

// Measures the translated labels, as cell_label draws them, so the label column fits the current
// language.
float widest_label(const LauncherModel *m, int count) {
  float w = 0;
  for (int b = 0; b < count; b++) w = std::max(w, ImGui::CalcTextSize(tr(button_label(m, b))).x);
  return w;
}

void cell_label(const LauncherModel *m, const LauncherTheme &th, int button, float L) {
  const char *label = tr(button_label(m, button));
  ImGui::AlignTextToFramePadding();
  text_colored(col(th.text_dim), label);
  // Fills the label up to width L so that the binding buttons line up: with L = 110 and a 60 pixel
  // label the space is 50. At least 6 pixels remain if a label is wider than L allows.
  ImGui::SameLine(0, std::max(6.0f, L - ImGui::CalcTextSize(label).x));
}

void psx_key_cell(LauncherModel *m, const LauncherTheme &th, int player, int button, int slot) {
  const char *label = slot ? m->alt_key_labels[player][button] : m->key_labels[player][button];
  const bool on = key_capture_on(m, button, slot);
  const bool twice = bound_twice(m, player, label);
  // A conflict colour comes first. An empty alternate slot is dimmed, since having none is normal,
  // while an empty primary slot keeps the usual colour and reads "(unbound)".
  const LauncherThemeColor *colour = twice ? &th.warning : (!label[0] && slot) ? &th.text_dim : nullptr;
  const char *shown = on ? tr("[ press... ]") : label[0] ? label : slot ? "-" : tr("(unbound)");
  ImGui::PushID(slot);
  if (listening_button(shown, on, ImVec2(112, 0), th, colour)) {
    // Choosing a cell by hand leaves Map All, so this capture binds one cell and does not continue
    // the sequence.
    m->map_all_active = 0;
    launcher_model_begin_capture_slot(m, button, slot);
  }
  if (twice && !on) note("warn", label);
  // Clearing is blocked while a capture runs, because mouse buttons can be bound too and a right
  // click may then be the input being captured. The value 0 unbinds the slot.
  if (label[0] && !m->capture_active && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
    launcher_binds_set_button_slot(m, player + 1, button, slot, 0);
  if (!on && item_hovered_for_tooltip()) {
    const char *which = tr(slot ? "Alternate" : "Primary");
    char tip_text[384];
    if (twice)
      std::snprintf(tip_text, sizeof tip_text,
                    tr("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear"),
                    which, label, also_bound(m, player, button, slot).c_str());
    else
      std::snprintf(tip_text, sizeof tip_text,
                    tr("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear"), which,
                    label[0] ? label : tr("(unbound)"));
    ImGui::SetTooltip("%s", tip_text);
    note("tooltip", tip_text);
  }
  ImGui::PopID();
}

// Adds the Map All mark to the prompts, or nothing outside that mode. The dash takes three bytes
// in UTF-8, so the text needs 13 bytes with its terminator, and the caller's 16 are enough.
void map_all_suffix(const LauncherModel *m, char *out, int size) {
  std::snprintf(out, size_t(size), "%s", m->map_all_active ? " \xE2\x80\x94 Map All" : "");
}

void psx_binds(LauncherModel *m, const LauncherTheme &th, int player) {
  const bool pad = gamepad_player(m, player);
  // At least 90 pixels, or the widest of the 24 labels plus 20, so the three columns share one
  // label width.
  const float L = std::max(90.0f, widest_label(m, 24) + 20);
  char title[64];
  std::snprintf(title, sizeof title, tr(pad ? "GAMEPAD BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d"),
                player + 1);
  text_colored(col(th.accent_text), title);
  if (!pad) {
    ImGui::SameLine();
    text_colored(col(th.text_dim),
                 tr("  (click to rebind, right-click to clear; yellow = bound more than once)"));
  }
  // The two layouts have separate table names because their column widths differ and ImGui keeps
  // table state by ID.
  if (ImGui::BeginTable(pad ? "psx_pad_binds" : "psx_key_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
    // The added width is the buttons plus 16 to spare: 140 + 16 = 156 for the pad, and 112 + 6 +
    // 112 + 16 = 246 for the two key slots.
    for (int c = 0; c < 3; c++) ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, L + (pad ? 156 : 246));
    for (int row = 0; row < 8; row++) {
      ImGui::TableNextRow();
      for (int c = 0; c < 3; c++) {
        ImGui::TableSetColumnIndex(c);
        // The order table lists the buttons column by column, eight to a column, while the loop
        // walks along the rows. Column 1, row 2 therefore reads entry 1 * 8 + 2 = 10.
        const int button = kPsxGamepadBindOrder[c * 8 + row];
        ImGui::PushID(button);
        cell_label(m, th, button, L);
        if (pad) {
          const bool on = pad_capture_on(m, button);
          const char *label = m->pad_labels[player][button];
          const char *shown = on ? tr(m->map_all_pad_wait ? "[ release button... ]" : "[ press a button... ]")
                                 : label[0] ? label : tr("(unbound)");
          if (listening_button(shown, on, ImVec2(140, 0), th)) {
            // Both flags are cleared before the capture starts. The wait flag is raised again
            // afterwards if the pad is not at rest, and the cell and the prompt then ask for the
            // button to be released first.
            m->map_all_active = m->map_all_pad_wait = 0;
            launcher_model_begin_pad_capture(m, button);
            if (m->capture_active && !launcher_input_gamepad_at_rest(m->pad_instance_id[player]))
              m->map_all_pad_wait = 1;
          }
        } else {
          psx_key_cell(m, th, player, button, 0);
          ImGui::SameLine(0, 6);
          psx_key_cell(m, th, player, button, 1);
        }
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  if (button(tr("Map All Bindings"))) {
    launcher_model_begin_map_all(m);
    // The same wait as for a single pad cell. A keyboard capture does not need the pad to be at
    // rest, so it is left out there.
    if (pad && m->capture_active && !launcher_input_gamepad_at_rest(m->pad_instance_id[player])) m->map_all_pad_wait = 1;
  }
  ImGui::SameLine();
  if (button(tr("Reset to Defaults"))) launcher_binds_reset_player(m, player + 1);
  ImGui::SameLine();
  ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 120);
  if (button(tr("Save Profile"), ImVec2(120, 0))) {
    // Pad and keyboard profiles are saved separately and have separate timers, so the message does
    // not appear under the other kind of grid when the source is changed.
    if (pad) {
      launcher_binds_save_psx_gamepad(m, player + 1);
      s_profile_saved_until = ImGui::GetTime() + 2.5;
    } else {
      launcher_binds_save_psx_keyboard(m, player + 1);
      s_kb_profile_saved_until = ImGui::GetTime() + 2.5;
    }
  }
  char suffix[16], prompt[192];
  map_all_suffix(m, suffix, sizeof suffix);
  const int b = m->capture_button;
  // The capture index is checked against the 24 buttons of this grid, because it is read even when
  // no capture is running.
  const char *target = b >= 0 && b <= 23 ? tr(button_label(m, b)) : "?";
  // Shortcut captures have their own prompt under the shortcut table. Here their index would be
  // shown as the name of a console button.
  if (m->capture_active && !m->capture_pad && !m->capture_assist) {
    std::snprintf(prompt, sizeof prompt, tr("Map %s to %s (Esc cancels, Backspace unbinds)%s"),
                  tr(m->capture_slot == 1 ? "an alternate key / mouse button" : "a key"), target, suffix);
    text_colored(col(th.warning), prompt);
  } else if (m->capture_active && m->capture_pad && !m->capture_assist) {
    if (m->map_all_pad_wait)
      std::snprintf(prompt, sizeof prompt, tr("Release Button (Esc cancels, Backspace unbinds)%s"), suffix);
    else
      std::snprintf(prompt, sizeof prompt, tr("Map an input to %s (Esc cancels, Backspace unbinds)%s"), target, suffix);
    text_colored(col(th.warning), prompt);
  }
  const double until = pad ? s_profile_saved_until : s_kb_profile_saved_until;
  if (ImGui::GetTime() < until) text_colored(col(th.accent_text), tr("Input Profile Saved!"));
}

// ---- "cfg_binds", every other console

struct GridMode {
  bool settings;  // the host keeps the bindings: cells show the settings tables
  bool pad;       // the cells show the pad column
  int slots;
};

// Host-managed input always gives one slot, and the pad column follows the source. Otherwise the
// profile decides: key_slots below 1 counts as 1, and a controller source shows pad bindings only
// if the profile offers them, else the key cells stay.
GridMode grid_mode(const LauncherModel *m, int player) {
  GridMode g{};
  const bool gamepad = m->settings.player_source[player] == 2;
  if (m->offers.host_manages_input) {
    g.settings = true;
    g.pad = gamepad;
    g.slots = 1;
  } else {
    const int ks = m->profile ? m->profile->key_slots : 0;
    g.slots = ks < 1 ? 1 : ks;
    g.pad = gamepad && m->profile && m->profile->offers_pad_bindings;
  }
  // A button has one pad binding, so a profile with two key slots still gets a single, wider cell
  // per button in the pad view.
  if (g.pad) g.slots = 1;
  return g;
}

// The profile's own arrangement is used when its grid matches the number of active buttons
// exactly. With 3 columns of 4 rows and 10 active buttons it is refused, and the grid falls back
// to plain order.
bool fixed_layout(const LauncherModel *m, int count) {
  const LauncherSystemProfile *p = m->profile;
  return p && p->grid_order && p->grid_columns > 0 && p->grid_rows > 0 && count == p->grid_columns * p->grid_rows;
}

// The button of cell k: down each column in the fixed layout, else in order.
int cell_button(const LauncherModel *m, int count, int k) {
  if (!fixed_layout(m, count)) return k;
  const LauncherSystemProfile *p = m->profile;
  // The table fills along the rows, but grid_order is stored by columns. With 3 columns and 4
  // rows, cell 4 lies in column 1, row 1 and reads entry 4 / 3 + (4 % 3) * 4 = 5.
  const int at = k / p->grid_columns + (k % p->grid_columns) * p->grid_rows;
  return at < count ? p->grid_order[at] : k;
}

// The Auto Map sequence runs down the grid in order of its cells.
int automap_button(const LauncherModel *m, int count, int i) {
  if (!fixed_layout(m, count)) return i;
  const LauncherSystemProfile *p = m->profile;
  // The stored order already runs down the columns, so the step number is used directly, without
  // the conversion cell_button needs.
  return i < count ? p->grid_order[i] : i;
}

void end_automap() {
  s_automap_i = -1;
  s_automap_player = -1;
}

// Advances Auto Map by at most one button per frame. console_binds calls it before drawing the
// cells, so a newly started capture shows in its cell in the same frame.
void automap_step(LauncherModel *m, int player, int count, const GridMode &g) {
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    end_automap();
    return;
  }
  // The capture from the previous step is still waiting for input. This test comes before the end
  // test, so the last button can be bound before the sequence closes.
  if (m->capture_active) return;
  const int id = m->pad_instance_id[player];
  // Waits for the pad to come to rest between steps, because a button still held from the last
  // binding could be taken for the next one too. An instance id of 0 skips the wait.
  if (g.pad && id && !launcher_input_gamepad_at_rest(id)) return;
  if (s_automap_i >= count) {
    end_automap();
    return;
  }
  const int b = automap_button(m, count, s_automap_i);
  if (g.pad) launcher_model_begin_pad_capture(m, b);
  else launcher_model_begin_capture(m, b);
  // The counter moves on as soon as the capture starts, so during a capture it is one ahead of the
  // button asked for. The footer relies on this.
  s_automap_i++;
}

// Writes the text of one key cell. In settings mode it comes from the stored scancode and the slot
// plays no part; otherwise it is the model's label, where an empty alternate shows as a dash.
void key_text(const LauncherModel *m, const GridMode &g, int player, int b, int slot, char *out, int size) {
  if (g.settings) {
    std::snprintf(out, size_t(size), "%s", scancode_text(m->settings.keys[player][b]).c_str());
    return;
  }
  const char *label = slot ? m->alt_key_labels[player][b] : m->key_labels[player][b];
  std::snprintf(out, size_t(size), "%s", label[0] ? label : slot ? "-" : tr("(unbound)"));
}

// The pad counterpart of key_text: a stored pad code is turned into a name by settings_pad_label,
// while the other mode copies the model's label.
void pad_text(const LauncherModel *m, const GridMode &g, int player, int b, char *out, int size) {
  if (g.settings) {
    settings_pad_label(m->settings.pads[player][b], out, size);
    return;
  }
  const char *label = m->pad_labels[player][b];
  std::snprintf(out, size_t(size), "%s", label[0] ? label : tr("(unbound)"));
}

// One button's cell: its label, then the pad binding or one button per key slot, each listening
// while its capture runs.
void bind_cell(LauncherModel *m, const LauncherTheme &th, const GridMode &g, int player, int b, float L,
               float button_w) {
  cell_label(m, th, b, L);
  char shown[128];
  if (g.pad) {
    // A named ID for the pad button, distinct from the numbered IDs of the key slots, so the two
    // kinds do not share widget state.
    ImGui::PushID("pad");
    const bool on = pad_capture_on(m, b);
    pad_text(m, g, player, b, shown, sizeof shown);
    if (listening_button(on ? tr("[ press a button... ]") : shown, on, ImVec2(button_w, 0), th))
      launcher_model_begin_pad_capture(m, b);
    ImGui::PopID();
  } else {
    for (int slot = 0; slot < g.slots; slot++) {
      if (slot) ImGui::SameLine(0, 6);
      ImGui::PushID(slot);
      const bool on = key_capture_on(m, b, g.slots >= 2 ? slot : 0);
      key_text(m, g, player, b, slot, shown, sizeof shown);
      if (listening_button(on ? tr("[ press a key... ]") : shown, on, ImVec2(button_w, 0), th)) {
        // With two or more slots the capture must be told which one to fill. With a single slot
        // the plain capture is used, and the listening test above compares against slot 0.
        if (g.slots >= 2) launcher_model_begin_capture_slot(m, b, slot);
        else launcher_model_begin_capture(m, b);
      }
      ImGui::PopID();
    }
  }
}

// Under the grid: Auto Map with its progress (or Cancel while it runs) and Reset to Defaults.
void binds_footer(LauncherModel *m, const LauncherTheme &th, const GridMode &g, int player, int count) {
  // The reset has to reach the tables the cells show: the settings in settings mode, else the
  // bindings kept by launcher_binds. The first call counts players from 0, the second from 1.
  auto reset = [&] {
    if (g.settings) launcher_model_reset_player_bindings(m, player);
    else launcher_binds_reset_player(m, player + 1);
  };
  if (s_automap_i >= 0 && s_automap_player == player) {
    if (button(tr("Cancel Auto Map"))) {
      // The sequence is ended as well as the capture. Cancelling the capture alone would let
      // automap_step start the next button on the following frame.
      end_automap();
      launcher_model_cancel_capture(m);
    }
    ImGui::SameLine();
    if (button(tr("Reset to Defaults"))) reset();
    const int id = m->pad_instance_id[player];
    char prompt[160];
    // The same condition that holds automap_step back, so the user learns why no button is being
    // asked for.
    if (g.pad && id && !m->capture_active && !launcher_input_gamepad_at_rest(id)) {
      text_colored(col(th.warning), tr("Auto Map - release the controller to continue"));
    } else if (s_automap_i >= 0) {
      const int at = s_automap_i - 1;
      // The button being captured is one behind the counter: during the first capture the counter
      // is 1, so the prompt reads 1/count and names entry 0. Before the first capture has started
      // the counter is 0, and the first button is named as well.
      const int b = at >= 0 && at < count ? automap_button(m, count, at) : automap_button(m, count, 0);
      std::snprintf(prompt, sizeof prompt, tr("Auto Map %d/%d - press %s%s"), s_automap_i, count,
                    tr(button_label(m, b)), g.pad ? tr(" on the controller") : "");
      text_colored(col(th.accent), prompt);
    }
  } else {
    if (button(tr("Auto Map All"))) {
      // Only sets up the sequence; the first capture starts when the grid is next drawn.
      s_automap_i = 0;
      s_automap_player = player;
    }
    ImGui::SameLine();
    if (button(tr("Reset to Defaults"))) reset();
    if (m->capture_active) text_colored(col(th.warning), tr("Listening... (Esc cancels, Backspace unbinds)"));
  }
}

void console_binds(LauncherModel *m, const LauncherTheme &th, int player) {
  const GridMode g = grid_mode(m, player);
  // Runs before the cells are drawn, since they read the key and pad labels from the model.
  launcher_binds_refresh(m);
  const bool input_title = g.settings || (m->profile && m->profile->offers_pad_bindings);
  char title[64];
  std::snprintf(title, sizeof title, tr(input_title ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d"),
                player + 1);
  text_colored(col(th.accent_text), title);
  ImGui::Spacing();

  const int count = launcher_model_active_button_count(m, player);
  const float L = std::max(70.0f, widest_label(m, count) + 20);
  // The label width plus the buttons and 16 to spare: 118 + 6 + 118 + 16 = 258 for two slots, 160
  // + 16 = 176 for one. Changing button_w means changing these sums.
  const float column_w = g.slots >= 2 ? L + 258 : L + 176;
  const float button_w = g.slots >= 2 ? 118 : 160;
  const bool fixed = fixed_layout(m, count);
  // A table column takes its cell padding on both sides beside its width: counting it keeps the
  // last column's cells whole (also when the scroll bar takes part of the width).
  const float column_room = column_w + 2 * ImGui::GetStyle().CellPadding.x;
  // Without a fixed layout, as many columns as fit are used, within 1 to 4. With L = 90, one slot
  // and a cell padding of 4, a column takes 266 + 8 = 274 pixels, so 1000 pixels hold 3.
  int columns = fixed ? m->profile->grid_columns : int(ImGui::GetContentRegionAvail().x / column_room);
  columns = std::clamp(columns, 1, fixed ? 64 : 4);

  const bool automap_here = s_automap_i >= 0 && s_automap_player == player;
  if (automap_here) automap_step(m, player, count, g);

  if (count > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
    for (int c = 0; c < columns; c++) ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, column_w);
    for (int k = 0; k < count; k++) {
      ImGui::TableNextColumn();
      const int b = cell_button(m, count, k);
      // The ID follows the button and not the cell position, so a widget keeps its identity when
      // the column count changes.
      ImGui::PushID(b);
      bind_cell(m, th, g, player, b, L, button_w);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }

  binds_footer(m, th, g, player, count);
}

// ---- "cfg_zapper", "cfg_assist_binds"

void child_zapper(LauncherModel *m, const LauncherTheme &th) {
  text_colored(col(th.accent), tr("ZAPPER (LIGHT GUN)"));
  ImGui::Spacing();
  text_colored(col(th.text_dim), tr("The mouse is the Zapper: move to aim, left-click to fire."));
  gap(4);
  // Copies for the checkboxes, as in child_mouse: the toggle calls change the model, and the next
  // frame reads the new state.
  bool mouse = m->zapper_mouse_on != 0, cross = m->zapper_crosshair_on != 0;
  if (checkbox(tr("Mouse acts as the Zapper"), &mouse)) launcher_model_toggle_zapper_mouse(m);
  if (checkbox(tr("Show crosshair (hides the OS cursor)"), &cross)) launcher_model_toggle_zapper_crosshair(m);
}

void child_shortcuts(LauncherModel *m, const LauncherTheme &th) {
  const bool assist = m->offers.assist_tools;
  text_colored(col(th.accent_text), tr(assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS"));
  ImGui::SameLine();
  text_colored(col(th.text_dim), tr(assist ? "(global; requires Assist Tools)" : "(keyboard and controller)"));
  const bool pad_column = assist_pad_column_available(m);
  const bool psx = profile_is(m, "psx");
  // Limited to kLauncherHotkeys, so a larger count from the host cannot run the loop past that
  // number of shortcuts.
  const int n = std::min<int>(m->hotkey_count, kLauncherHotkeys);
  if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(tr("Action"), ImGuiTableColumnFlags_WidthStretch, 1.1f);
    ImGui::TableSetupColumn(tr("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    if (pad_column) ImGui::TableSetupColumn(tr("Controller"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int i = 0; i < n; i++) {
      ImGui::TableNextRow();
      ImGui::PushID(i);
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      const char *label = m->info.hotkey_labels[i];
      // Single entries of the label table may be null and are drawn as empty text. The table
      // itself is checked by the caller before this section is drawn.
      text(tr(label ? label : ""));
      ImGui::TableNextColumn();
      ImGui::PushID("key");
      // During a shortcut capture capture_button holds the row of this table, and capture_pad
      // tells the controller column from the keyboard column.
      const bool on_key = m->capture_active && m->capture_assist && !m->capture_pad && m->capture_button == i;
      const std::string key = on_key ? tr("[ key... ]") : scancode_text(m->settings.hotkey_keys[i]);
      if (listening_button(key.c_str(), on_key, ImVec2(-FLT_MIN, 0), th)) launcher_model_begin_assist_capture(m, i, 0);
      ImGui::PopID();
      if (pad_column) {
        ImGui::TableNextColumn();
        ImGui::PushID("pad");
        char shown[160];
        // Fills the cell's text and also reports whether this cell is listening, so the text and
        // the highlight come from one decision.
        const bool on_pad = assist_pad_cell_text(m, i, psx, "[ button... ]", shown, sizeof shown);
        if (listening_button(shown, on_pad, ImVec2(-FLT_MIN, 0), th)) launcher_model_begin_assist_capture(m, i, 1);
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  draw_assist_pad_note(m, pad_column, th);
  if (m->capture_active && m->capture_assist)
    text_colored(col(th.warning), tr("Listening... (Esc cancels, Backspace unbinds)"));
}

// Draws one bordered section. The end call runs even when the begin call returns false and the
// rows are skipped, so the two stay paired. The rows run before this returns, which is why the
// callers' lambdas may capture their locals by reference.
void child(const char *id, const std::function<void()> &rows) {
  if (begin_child_auto_height(id, 0, true)) rows();
  end_child_auto_height();
}

}  // namespace

// ---- Pad labels

// The names a player reads, shared with the game window's menu (config.ini keeps SDL's names).
const char *settings_pad_button_label(int button) {
  static char buf[32];
  return cyc_pad_display_name(button + 1, buf, sizeof buf) ? buf : "button";
}

void settings_pad_label(int code, char *out, int size) {
  if (!out || size <= 0) return;
  char buf[96];
  // Nothing to do in this branch, as the call has already written the name to buf. The branches
  // below cover the codes it cannot name.
  if (cyc_pad_display_name(code, buf, sizeof buf)) {
  } else if (code >= 1 && code <= 99) {
    std::snprintf(buf, sizeof buf, "%s", "button");
  } else if (code >= 100 && code <= 999) {
    // Without a shared name, codes from 100 to 999 are axis directions, odd for plus and even for
    // minus: 103 gives "axis+" and 104 gives "axis-".
    std::snprintf(buf, sizeof buf, "axis%c", code % 2 ? '+' : '-');
  } else {
    std::snprintf(buf, sizeof buf, "%s", tr("(unbound)"));
  }
  std::snprintf(out, size_t(size), "%s", buf);
}

// ---- The view

void draw_controller_config_view(LauncherModel *m, const LauncherTheme &th) {
  if (!m) return;
  // Clamped once here; the sections below index the per-player arrays with this value without
  // checking it again.
  const int player = clamp_player(m->config_player);
  // The saved names are fetched when a chosen pad has no name yet, before the source section is
  // drawn, because its Rename button copies the name from the model.
  if (profile_is(m, "psx") && m->settings.player_source[player] == 2 && m->settings.pad_guid[player][0] &&
      !m->pad_names[player][0])
    launcher_binds_hydrate_psx_pad_names(m);
  if (m->bind_message[0]) text_wrapped_colored(col(th.warning), m->bind_message);

  child("cfg_src", [&] { child_source(m, th, player); });
  if (player < launcher_model_pak_ports(m)) child("cfg_pak", [&] { child_pak(m, th, player); });
  if (m->offers.mouse_source && m->settings.player_source[player] == 1) child("cfg_mouse", [&] { child_mouse(m, th); });
  // For player 1 alone, matching player1_pad, which reads the source and GUID of player 0.
  if (m->offers.gyro && player == 0) child("cfg_motion", [&] { child_motion(m, th); });
  if (player == 0 && camera_feature_on(m)) child("cfg_camera", [&] { child_camera(m, th); });
  // Ends the view here, so a host that hides the bindings also gets no light gun section and no
  // shortcut table.
  if (m->offers.hide_bindings) return;
  child("cfg_binds", [&] {
    if (profile_is(m, "psx")) psx_binds(m, th, player);
    else console_binds(m, th, player);
  });
  if (m->offers.zapper) child("cfg_zapper", [&] { child_zapper(m, th); });
  // child_shortcuts indexes hotkey_labels without a test of its own, so the null check here is
  // required.
  if (m->hotkey_count > 0 && m->info.hotkey_labels) child("cfg_assist_binds", [&] { child_shortcuts(m, th); });
}

// The entry that takes the theme as a pointer. Without a theme nothing is drawn, and a null model
// is handled by the view itself.
void panel_controller_config_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (theme) draw_controller_config_view(m, *theme);
}

}  // namespace kui
