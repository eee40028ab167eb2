// The home page's controller panel: a tab per visible player, the chosen player's card (pad
// picture, pad modes, input source, "Configure", connection dot, pak picker) and, for a port that
// takes a pak, the pak card beside or below it. draw_source_selectables is also the configuration
// view's source list. The model changes only through its operations and the binding glue.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/consoles/pad_profiles.h"
#include "launcher/bindings/consoles/snes_pads.h"
#include "launcher/model/model_input.h"
#include "launcher/screens/screens.h"

namespace kui {

namespace {

// Chooses a player tab, draws that player's card, and adds the pak card when the port's current
// kind has a body. The tab index is the selection kept here between frames, and it is reset when
// the player count shrinks below it. The source list gathers pads into local entries, marks those
// held by others, and on a choice assigns the pad before applying its bindings. The connection
// dot, the source preview and the NES hint share one test for a pad that is away, so they agree
// within a card.
int s_player_tab = 0;

// A missing profile or a profile without an id matches nothing, so the callers then take their
// general path.
bool profile_is(const LauncherModel *m, const char *id) {
  return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Button, hovered and active colours and the text colour of one selectable button.
void push_button_colours(const LauncherThemeColor &b, const LauncherThemeColor &h, const LauncherThemeColor &a,
                         const LauncherThemeColor &t) {
  // Pushes four colours; each caller must pop exactly four after its button.
  ImGui::PushStyleColor(ImGuiCol_Button, col(b));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(h));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(a));
  ImGui::PushStyleColor(ImGuiCol_Text, col(t));
}

const LauncherTexture &card_picture(const LauncherModel *m, int player) {
  const LauncherSystemProfile *p = m->profile;
  if (!p || !p->pad_image_analog) return g_pad;
  const bool modes = p->pad_modes && p->pad_mode_count > 0;
  // On the keyboard the digital picture is shown whatever the stored pad mode, unless the console
  // defines modes of its own. draw_pad_modes locks "Analog" under the same condition.
  if (m->settings.player_source[player] == 1 && !modes) return g_pad_digital;
  return m->settings.pad_mode[player] == 2 ? g_pad_digital : g_pad_analog;
}

// The picture is recognised by its address, so the argument must be one of the global textures
// themselves; a copy would be noted as "pad".
void draw_picture(const LauncherTexture &t) {
  // Noted by which of the three pictures it is.
  const char *which = &t == &g_pad_digital ? "digital" : &t == &g_pad_analog ? "analog" : "pad";
  const float avail = ImGui::GetContentRegionAvail().x;
  ImVec2 size(120, 78);
  const bool has = t.id && t.width > 0 && t.height > 0;
  if (has) {
    // The smaller ratio keeps the proportions inside 120 by 78: a 240 by 100 texture scales by 0.5
    // to 120 by 50.
    const float s = std::fmin(120.0f / float(t.width), 78.0f / float(t.height));
    size = ImVec2(float(t.width) * s, float(t.height) * s);
  }
  if (avail > size.x) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - size.x) / 2);
  if (has) {
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), size, ImVec2(0, 0), ImVec2(1, 1));
    note("image", which);
  } else {
    // A texture that is not loaded still takes up the full box, so the controls below do not
    // shift.
    ImGui::Dummy(size);
    note("image_box", which);
  }
}

void draw_pad_modes(LauncherModel *m, const LauncherTheme &th, int player) {
  if (!m->offers.pad_mode || !m->offers.multitap_analog) return;
  struct Choice {
    int value;
    const char *label;
  } choices[8];
  int n = 0;
  const LauncherSystemProfile *p = m->profile;
  const bool own = p && p->pad_modes && p->pad_mode_count > 0;
  if (own) {
    // Stops at the eight slots of the local array; further modes in a profile are not shown.
    for (int i = 0; i < p->pad_mode_count && n < 8; i++) choices[n++] = {p->pad_modes[i].value, p->pad_modes[i].label};
  } else {
    choices[n++] = {1, "Analog"};
    choices[n++] = {2, "D-Pad"};
  }
  // At least one choice exists on either branch, so the division is sound. Two choices in a width
  // of 200 get 98 each, with 4 between them.
  const float w = (ImGui::GetContentRegionAvail().x - float(n - 1) * 4) / float(n);
  const int current = m->settings.pad_mode[player < 2 ? player : 1];
  for (int i = 0; i < n; i++) {
    if (i) ImGui::SameLine(0, 4);
    ImGui::PushID(i);
    const bool locked = !own && choices[i].value == 1 && m->settings.player_source[player] == 1;
    if (locked) push_button_colours(th.control, th.control, th.control, th.text_dim);
    else if (choices[i].value == current) push_button_colours(th.accent, th.accent, th.accent, th.on_accent);
    else push_button_colours(th.control, th.control_hover, th.accent, th.text);
    if (locked) ImGui::BeginDisabled();
    const bool pressed = button(tr(choices[i].label ? choices[i].label : ""), ImVec2(w, 28));
    if (locked) ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
    ImGui::PopID();
    if (pressed && !locked) launcher_model_set_pad_mode(m, player, choices[i].value);
  }
  // ImGui adds its item spacing after this spacer, so that spacing is taken off and the two
  // together come to 6.
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
}

void draw_indicator(const LauncherModel *m, const LauncherTheme &th, int player) {
  const int source = m->settings.player_source[player];
  // The keyboard counts as connected, because source_pad_away reports false for any source other
  // than a gamepad.
  const bool connected = source != 0 && !source_pad_away(m, player);
  const char *label = tr(connected ? "connected" : source != 0 ? "not connected" : "not assigned");
  const float half = ImGui::GetContentRegionAvail().x;
  const float line = ImGui::GetTextLineHeight();
  const float tw = ImGui::CalcTextSize(label).x;
  // The 18 is the dot's box of 10 plus the gap of 8. With 150 available and a label 60 wide, the
  // pair starts 36 in; a label too long for the space starts at the left.
  const float dx = (half - (tw + 18)) / 2;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (dx > 0 ? dx : 0));
  // Centres the line on the height of the 32-high "Configure" button beside it.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (32 - line) / 2);
  const ImVec2 c = ImGui::GetCursorScreenPos();
  const ImVec2 centre(c.x + 5, c.y + line / 2);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const LauncherThemeColor &colour = connected ? th.success : th.text_dim;
  if (connected) dl->AddCircleFilled(centre, 5, u32(colour));
  else dl->AddCircle(centre, 5, u32(colour), 0, 1.5f);
  // Drawing through the draw list does not move the cursor, so this item reserves the dot's space
  // before the label.
  ImGui::Dummy(ImVec2(10, line));
  ImGui::SameLine(0, 8);
  text_colored(col(colour), label);
}

// Another player that holds the controller with this instance id (or, before one is stored,
// this GUID); -1 when none.
int nes_holder(const LauncherModel *m, int player, const LauncherGamepad &pad) {
  for (int q = 0; q < kLauncherPlayers; q++) {
    if (q == player || m->settings.player_source[q] != 2) continue;
    // The id is stored plus one so that 0 can mean none: instance 0 is kept as 1. Once an id is
    // stored the GUID is not consulted, which keeps two pads of the same model, sharing a GUID,
    // apart.
    const int plus = m->settings.pad_id_plus_one[q];
    if (plus ? plus == pad.instance_id + 1
             : (pad.guid[0] && m->settings.pad_guid[q][0] && std::strcmp(pad.guid, m->settings.pad_guid[q]) == 0))
      return q;
  }
  return -1;
}

// Holds its own copies of the strings, so the list stays usable while choosing an entry changes
// the model.
struct SourceEntry {
  char guid[40];
  char label[64];
  int32_t instance_id;
  bool connected;
};

const LauncherGamepad *connected_with_guid(const char *guid) {
  if (!guid || !guid[0]) return nullptr;
  for (int k = 0; k < g_pad_count; k++)
    if (g_pads[k].guid[0] && std::strcmp(g_pads[k].guid, guid) == 0) return &g_pads[k];
  return nullptr;
}

void add_entry(std::vector<SourceEntry> &list, const char *guid, const char *label, int32_t id, bool connected) {
  // Entries without a GUID are dropped and the list stops at 32. The first entry for a GUID wins,
  // so the order in which pad_entries adds its sources decides which label is kept.
  if (list.size() >= 32 || !guid || !guid[0]) return;
  for (const SourceEntry &e : list)
    if (std::strcmp(e.guid, guid) == 0) return;
  SourceEntry e{};
  std::snprintf(e.guid, sizeof e.guid, "%s", guid);
  // An empty or generic name becomes "Controller", the same wording source_preview uses for a pad
  // it cannot name.
  const bool plain = !label || !label[0] || std::strcmp(label, "Gamepad") == 0;
  std::snprintf(e.label, sizeof e.label, "%s", plain ? "Controller" : label);
  e.instance_id = id;
  e.connected = connected;
  list.push_back(e);
}

// A visible player other than this one on a gamepad with this GUID; -1 when none.
int guid_holder(const LauncherModel *m, int player, const char *guid) {
  // Players beyond the visible count are ignored, so a pad left assigned to a hidden player can
  // still be chosen.
  const int visible = launcher_model_visible_player_count(m);
  for (int q = 0; q < visible && q < kLauncherPlayers; q++)
    if (q != player && m->settings.player_source[q] == 2 && m->settings.pad_guid[q][0] &&
        std::strcmp(m->settings.pad_guid[q], guid) == 0)
      return q;
  return -1;
}

}  // namespace

bool source_pad_away(const LauncherModel *m, int player) {
  if (!m || player < 0 || player >= kLauncherPlayers || m->settings.player_source[player] != 2) return false;
  const int plus = m->settings.pad_id_plus_one[player];
  const char *guid = m->settings.pad_guid[player];
  if (!plus && !guid[0]) return g_pad_count <= 0;  // no pad named: any connected one serves
  // Either match is enough. A pad that returns under a new instance id is still found by its GUID,
  // and one without a GUID is found by its id.
  for (int k = 0; k < g_pad_count; k++) {
    if (plus && plus == g_pads[k].instance_id + 1) return false;
    if (guid[0] && g_pads[k].guid[0] && std::strcmp(guid, g_pads[k].guid) == 0) return false;
  }
  return true;
}

const char *source_preview(const LauncherModel *m, int player) {
  // The disconnected text lives in one static buffer, so the result must be used before the next
  // call that finds a pad away.
  static char text[96];
  const char *label = launcher_model_player_src_label(m, player);
  if (!source_pad_away(m, player)) return tr(label);
  // Never the raw GUID: the pad's remembered name when there is one, and that it is away.
  const char *name = m->pad_names[player];
  const bool plain = !name[0] || std::strcmp(name, "Gamepad") == 0;
  std::snprintf(text, sizeof text, "%s %s", plain ? tr("Controller") : name, tr("(disconnected)"));
  return text;
}

namespace {

// The NES lists the connected pads only, each held by one player at most.
void nes_pad_selectables(LauncherModel *m, int player) {
  const LauncherSettings &s = m->settings;
  if (g_pad_count <= 0) selectable(tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
  for (int k = 0; k < g_pad_count; k++) {
    const LauncherGamepad &pad = g_pads[k];
    const int plus = s.pad_id_plus_one[player];
    const bool selected =
        s.player_source[player] == 2 &&
        (plus ? plus == pad.instance_id + 1
              : (s.pad_guid[player][0] && pad.guid[0] && std::strcmp(s.pad_guid[player], pad.guid) == 0));
    // The index keeps pads with equal names apart as ImGui items.
    ImGui::PushID(k);
    const bool chosen = selectable(pad.name, selected);
    ImGui::PopID();
    if (!chosen) continue;
    // One controller, one player: whoever held it lets it go.
    for (int q; (q = nes_holder(m, player, pad)) >= 0;) launcher_model_set_source(m, q, 0, 0, nullptr, nullptr);
    // Reached once nes_holder finds no other player on this pad, so the new assignment does not
    // overlap an old one.
    launcher_model_set_source(m, player, 2, pad.instance_id, pad.name, pad.guid);
  }
}

// The pads to offer: for the PlayStation the remembered ones (named as connected when the name is
// not the user's own) and the player's current one, then every connected pad.
std::vector<SourceEntry> pad_entries(const LauncherModel *m, int player, bool psx) {
  const LauncherSettings &s = m->settings;
  std::vector<SourceEntry> list;
  // Remembered pads go in first. Because add_entry ignores later duplicates, a name the user chose
  // is not replaced by the connected pad's own name further down.
  if (psx) {
    const int known = launcher_binds_psx_known_count();
    for (int i = 0; i < known; i++) {
      char guid[40] = {}, name[64] = {};
      if (!launcher_binds_psx_known_at(i, guid, int(sizeof guid), name, int(sizeof name))) continue;
      const LauncherGamepad *live = connected_with_guid(guid);
      const char *label = name;
      // The live name replaces the remembered one unless the user set that name or the live one is
      // empty or generic.
      if (live && !launcher_binds_psx_name_is_custom(guid) && live->name[0] && std::strcmp(live->name, "Gamepad") != 0)
        label = live->name;
      add_entry(list, guid, label, live ? live->instance_id : 0, live != nullptr);
    }
    // Keeps the player's present pad in the list even when it is unplugged and not among the
    // remembered ones.
    if (s.player_source[player] == 2 && s.pad_guid[player][0]) {
      const LauncherGamepad *live = connected_with_guid(s.pad_guid[player]);
      add_entry(list, s.pad_guid[player], m->pad_names[player], live ? live->instance_id : m->pad_instance_id[player],
                live != nullptr);
    }
  }
  for (int k = 0; k < g_pad_count; k++)
    if (g_pads[k].guid[0]) add_entry(list, g_pads[k].guid, g_pads[k].name, g_pads[k].instance_id, true);
  return list;
}

// A pad another player holds is shown disabled with who holds it; choosing one applies the
// console's pad profile where it has one.
void pad_entry_selectable(LauncherModel *m, int player, const SourceEntry &e, size_t i, bool psx, bool snes, bool n64) {
  const LauncherSettings &s = m->settings;
  char text[160];
  // Being held by another player takes precedence over being disconnected, both in the text and in
  // whether the entry can be chosen.
  const int holder = guid_holder(m, player, e.guid);
  if (holder >= 0)
    std::snprintf(text, sizeof text, "%s %s", e.label, tr("(in use)"));
  else if (e.connected)
    std::snprintf(text, sizeof text, "%s", e.label);
  else
    std::snprintf(text, sizeof text, "%s %s", e.label, tr("(disconnected)"));
  const bool selected = s.player_source[player] == 2 && s.pad_guid[player][0] && std::strcmp(s.pad_guid[player], e.guid) == 0;
  ImGui::PushID(int(i));
  if (holder >= 0) ImGui::BeginDisabled();
  const bool chosen = selectable(text, selected);
  if (holder >= 0) {
    ImGui::EndDisabled();
    char why[64];
    // The translated text serves as the format, so a translation must keep its single %d. The
    // holder is counted from 0 and shown from 1.
    std::snprintf(why, sizeof why, tr("Player %d uses this controller."), holder + 1);
    if (item_hovered_for_tooltip()) ImGui::SetTooltip("%s", why);
  }
  ImGui::PopID();
  if (!chosen || holder >= 0) return;
  // The pad is assigned first because the profile calls below receive just the model and a player,
  // not the pad. The PlayStation call counts players from 0 and the SNES call from 1.
  launcher_model_set_source(m, player, 2, e.instance_id, e.label, e.guid);
  if (psx) {
    launcher_binds_apply_psx_pad_profile(m, player);
    launcher_binds_refresh(m);
  } else if (n64) {
    launcher_binds_refresh(m);
  } else if (snes) {
    launcher_binds_apply_snes_pad_profile(m, player + 1);
    launcher_binds_refresh(m);
  }
}

}  // namespace

void draw_source_selectables(LauncherModel *m, int player) {
  if (!m) return;
  // An out-of-range player is moved to the nearest valid one, so -1 is treated as the first
  // player.
  player = player < 0 ? 0 : player >= kLauncherPlayers ? kLauncherPlayers - 1 : player;
  const LauncherSettings &s = m->settings;
  const bool psx = profile_is(m, "psx"), snes = profile_is(m, "snes"), n64 = profile_is(m, "n64");
  if (selectable(tr("None"), s.player_source[player] == 0)) {
    launcher_model_set_source(m, player, 0, 0, nullptr, nullptr);
    if (psx) launcher_binds_refresh(m);
  }
  // For the first player the keyboard splits into two rows when a mouse is offered. Both are
  // source 1, and the mouse flag tells them apart.
  if (player == 0 && m->offers.mouse_source) {
    if (selectable(tr("Keyboard + Mouse"), s.player_source[0] == 1 && s.mouse_source))
      launcher_model_set_mouse_source(m, 1);
    if (selectable(tr("Keyboard"), s.player_source[0] == 1 && !s.mouse_source)) launcher_model_set_mouse_source(m, 0);
  } else if (selectable(tr("Keyboard"), s.player_source[player] == 1)) {
    launcher_model_set_source(m, player, 1, 0, nullptr, nullptr);
    if (psx) launcher_binds_refresh(m);
  }

  // The NES has its own list, which takes a pad away from its holder, so the shared list with its
  // disabled entries must not follow.
  if (profile_is(m, "nes")) {
    nes_pad_selectables(m, player);
    return;
  }

  // Built in full before the loop, so a choice made while drawing does not change the entries
  // being walked.
  const std::vector<SourceEntry> list = pad_entries(m, player, psx);
  if (list.empty()) selectable(tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
  for (size_t i = 0; i < list.size(); i++) pad_entry_selectable(m, player, list[i], i, psx, snes, n64);
}

namespace {

// The local player's seat, 1-based: the waiting launch's seat, else the member who carries the
// player's name, else the first.
int netplay_seat(const LauncherModel *m) {
  const KelmLauncherCNetplayCallbacks *t = m->netplay;
  if (!t || !t->user) return 1;
  if (t->take_launch) {
    KelmNetplayLaunch launch{};
    uint32_t first_word = 0;
    const int32_t found = t->take_launch(t->user, &launch);
    std::memcpy(&first_word, &launch, sizeof first_word);
    // A launch counts when the call reports one, its first four bytes are not all zero and its
    // seat is not negative. Seat 0 is returned as 1.
    if (found && first_word && launch.seat >= 0) return launch.seat + 1;
  }
  const char *name = m->settings.player_name;
  // With no name in the settings the callback's default is used; if that is missing too, the seat
  // falls back to 1.
  if (!name[0]) name = t->default_player_name ? t->default_player_name(t->user) : nullptr;
  if (!name || !name[0] || !t->member_count || !t->get_member) return 1;
  const int32_t count = t->member_count(t->user);
  for (int32_t i = 0; i < count; i++) {
    KelmLauncherCNetplayMember member{};
    if (!t->get_member(t->user, i, &member)) continue;
    member.name[sizeof member.name - 1] = 0;
    // A member's slot is preferred, and its place in the list stands in when the slot is negative:
    // slot 2 gives seat 3, while slot -1 at index 1 gives seat 2.
    if (member.name[0] && std::strcmp(member.name, name) == 0) return (member.slot >= 0 ? member.slot : i) + 1;
  }
  return 1;
}

}  // namespace

void draw_player_panel(LauncherModel *m, const LauncherTheme &th, int player, float width) {
  if (!m) return;
  player = player < 0 ? 0 : player >= kLauncherPlayers ? kLauncherPlayers - 1 : player;
  char title[96];
  if (player == 0 && m->netplay_offered)
    std::snprintf(title, sizeof title, "%s %d / %s", tr("PLAYER"), netplay_seat(m), tr("NETPLAY"));
  else
    std::snprintf(title, sizeof title, "%s %d", tr("PLAYER"), player + 1);
  char id[16];
  std::snprintf(id, sizeof id, "player%d", player);
  begin_child_auto_height(id, width, true);
  ImGui::PushID(player);
  eyebrow_tracked(title);
  draw_picture(card_picture(m, player));
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  draw_pad_modes(m, th, player);

  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  // The text may sit in source_preview's static buffer. It is used for the combo and the log
  // before that function can run again.
  const char *preview = source_preview(m, player);
  const bool open = ImGui::BeginCombo("##src", preview);
  if (log_enabled()) note("combo", (std::string("src=") + preview).c_str());
  if (open) {
    draw_source_selectables(m, player);
    ImGui::EndCombo();
  }
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));

  // The button and the indicator share the row: 308 with a gap of 8 gives 150 each.
  const float half = (ImGui::GetContentRegionAvail().x - th.space_s) / 2;
  if (button(tr("Configure"), ImVec2(half, 32))) launcher_model_open_config(m, player);
  ImGui::SameLine(0, th.space_s);
  // Grouping makes the dot and its label one item, so the layout continues below the pair.
  ImGui::BeginGroup();
  draw_indicator(m, th, player);
  ImGui::EndGroup();
  // The game takes the keyboard while the player's own pad is away (and the pad again once back).
  if (profile_is(m, "nes") && source_pad_away(m, player))
    text_wrapped_colored(col(th.text_dim), tr("The keyboard plays until the controller is back."));

  if (player < launcher_model_pak_ports(m)) {
    ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
    pak_kind_picker(m, player, ImGui::GetContentRegionAvail().x);
  }
  ImGui::PopID();
  end_child_auto_height();
}

void panel_controller_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme || m->offers.tpak) return;
  const LauncherTheme &th = *theme;
  const int count = launcher_model_visible_player_count(m);
  // At least one tab's worth of player is drawn even for a count of 0, and no more than eight.
  const int tabs = count < 1 ? 1 : count > 8 ? 8 : count;
  // Must come before the index is used below, since the player count can drop between frames.
  if (s_player_tab >= tabs) s_player_tab = 0;
  if (count > 1) {
    const float avail = ImGui::GetContentRegionAvail().x;
    // Tabs share the row up to 120 each: four in a width of 500 would get 122 and are cut to 120.
    float w = (avail - float(tabs - 1) * 4) / float(tabs);
    if (w > 120) w = 120;
    for (int i = 0; i < tabs; i++) {
      if (i) ImGui::SameLine(0, 4);
      char label[48];
      // ImGui takes the ID from the part starting at "###", so a tab keeps its identity when the
      // translated label changes.
      std::snprintf(label, sizeof label, "%s %d###ptab%d", tr("PLAYER"), i + 1, i);
      if (i == s_player_tab) push_button_colours(th.accent, th.accent, th.accent, th.on_accent);
      else
        push_button_colours(th.control, th.control_hover, th.accent,
                            m->settings.player_source[i] != 0 ? th.text : th.text_dim);
      // The colours for this tab were already chosen, so its highlight follows on the next frame,
      // while the card below shows the new player at once.
      if (button(label, ImVec2(w, 30))) s_player_tab = i;
      ImGui::PopStyleColor(4);
    }
    ImGui::Dummy(ImVec2(0, th.space_s - ImGui::GetStyle().ItemSpacing.y));
  }
  const int player = s_player_tab;
  const float gap = th.space_m;
  const float avail = ImGui::GetContentRegionAvail().x;
  // Decided before the card and its pak picker are drawn. Turning the pak on there brings up the
  // pak card on the next frame; turning it off leaves a card with just a heading for the rest of
  // this one.
  const bool pak_port = player < launcher_model_pak_ports(m);
  const bool pak_card = pak_port && tpak_kind_has_body(launcher_model_tpak_enabled(m, player));
  // Side by side needs room for two cards of 300 and the gap: with a gap of 16 that starts at 616.
  // Below that the pak card goes underneath at full width.
  const bool side = pak_card && avail >= 600 + gap;
  const float card_w = side ? (avail - gap) / 2 : avail;
  begin_child_auto_height("pc", card_w, false, ImGuiWindowFlags_NoBackground);
  draw_player_panel(m, th, player, 0);
  end_child_auto_height();
  if (!pak_card) return;
  if (side) ImGui::SameLine(0, gap);
  else ImGui::Dummy(ImVec2(0, gap - ImGui::GetStyle().ItemSpacing.y));
  draw_pak_card(m, th, player, card_w);
}

}  // namespace kui
