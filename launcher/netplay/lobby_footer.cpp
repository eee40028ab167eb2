// The lobby's footer row (Leave Lobby, the room settings button, and PLAY for the host or the
// game-image call for the others), the "Lobby Settings" dialog with the room address and the
// match settings, and the match start: the automatic input delay and prediction from the members'
// latency, handed to the netplay service with the settings record.
#include <cstdio>
#include <cstring>

#include "launcher/model/model_input.h"
#include "launcher/netplay/netplay.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

namespace {

// False means the host's dialog must read the service's values again. The footer's settings button
// clears it and sync_match_settings sets it.
bool s_lobby_settings_synced = false;

void copy(char *dst, size_t size, const char *src) { launcher_copy_text(dst, int(size), src); }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Rollback mode is settled first, then the delay, then the prediction, because each automatic
// value depends on the one before. With rollback on and peers at 40 and 95 ms, worst is 95, the
// delay becomes 7 and the prediction 11. The other callbacks are skipped when null, but without
// start_match the start counts as failed.
void start_match(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np) {
  if (np->set_rollback) np->set_rollback(np->user, m->np_rollback);
  int worst = 0;
  if (np->member_count && np->get_member) {
    const int n = np->member_count(np->user);
    for (int i = 0; i < n; i++) {
      // The local user's own entry is left out. With no peers, or none reporting a latency above
      // 0, worst stays 0.
      KelmLauncherCNetplayMember r{};
      if (np->get_member(np->user, i, &r) && !r.is_self && r.latency_ms > worst) worst = r.latency_ms;
    }
  }
  // In manual mode the model's value is left as it is; input_delay_row already passed it to the
  // service when it was edited.
  if (!m->np_manual_input_delay && np->set_input_delay) {
    m->np_input_delay = np_auto_input_delay(m->np_rollback != 0, worst);
    np->set_input_delay(np->user, m->np_input_delay);
  }
  // Uses the delay now in the model, whether automatic or typed by hand. With rollback off the
  // prediction is neither computed nor sent.
  if (m->np_rollback && !m->np_manual_input_prediction && np->set_input_prediction) {
    m->np_input_prediction = np_auto_input_prediction(m->np_input_delay);
    np->set_input_prediction(np->user, m->np_input_prediction);
  }
  // The second argument is 1 when the flag query returns 0 or does not exist, and 0 otherwise.
  if (np->prepare_match) np->prepare_match(np->user, np->match_flag_query ? (np->match_flag_query(np->user, 1) == 0) : 1);
  // Zero means accepted. On a refusal the function leaves with the status line set, but the delay
  // and prediction handed over above stay in place.
  if (!np->start_match || np->start_match(np->user, &m->settings) != 0) {
    np_set_status(m, "Could not start lobby (need at least two players, or server rejected start).");
    return;
  }
  m->np_status[0] = 0;
  // The service may report the match as started right away, in which case the launch is tried at
  // once. Otherwise the status line only says that it is starting.
  if (np->match_started && np->match_started(np->user)) np_try_launch(m);
  else np_set_status(m, "Starting match\xE2\x80\xA6");
}

}  // namespace

// Turns the highest peer latency in milliseconds into a delay in frames. Rollback uses a fixed
// staircase and ends at 10; the other mode grows with latency up to 20. Negative input counts as
// 0.
int np_auto_input_delay(bool rollback, int worst) {
  if (worst < 0) worst = 0;
  if (rollback) {
    // The upper bounds are exclusive: 49 gives 4, while 50 already gives 5.
    if (worst < 50) return 4;
    if (worst < 80) return 5;
    if (worst < 120) return 7;
    if (worst < 160) return 8;
    if (worst < 200) return 9;
    return 10;
  }
  if (worst == 0) return 4;
  // Integer division rounded up to whole steps of 33 ms, plus 3. A latency of 1 gives 33 / 33 + 3
  // = 4, and 100 gives 132 / 33 + 3 = 7. From 562 ms on the sum passes 20 and is cut. Latency 0
  // was answered with 4 above, so 4 is the lowest result.
  const int d = (worst + 32) / 33 + 3;
  return d > 20 ? 20 : d;
}

// Adds 4 to the delay, within 6 to 16. A delay of 0 counts as 2 and gives 6, 7 gives 11, and
// anything from 12 up gives 16.
int np_auto_input_prediction(int delay) {
  const int p = (delay < 2 ? 2 : delay) + 4;
  return p > 16 ? 16 : p;
}

// The first condition that holds wins, so the order decides which reason the host sees: seats,
// then the host's own game and files, then the other players. An empty result means PLAY may go
// ahead. The texts are returned untranslated and double as keys, since the caller passes them
// through tr().
std::string lobby_play_blocker(const LobbySnapshot &s) {
  if (s.seated < 2) return "Waiting for another player to join";
  if (s.local_game_missing) return "Select your copy of the game first";
  if (s.local_missing_count > 0) return "Select the files this lobby's mods need first";
  if (s.not_ready_count > 0) return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
  if (s.files_pending_count > 0) return "Waiting for every player to select the files this lobby's mods need";
  return "";
}

// The snapshot is taken anew each frame and decides what fills the right-hand slot. Items are
// placed by absolute cursor positions from the row's origin, so they share one line whatever was
// drawn before them.
void draw_lobby_footer(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  LobbySnapshot s;
  np_lobby_snapshot(m, np, &s);
  const ImVec2 origin = ImGui::GetCursorPos();
  const float edge = ImGui::GetWindowContentRegionMax().x;
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  const bool leave = button(tr("Leave Lobby"), ImVec2(150, 46));
  // All four colours are popped before the click is handled, so the early return below leaves the
  // style stack balanced.
  ImGui::PopStyleColor(4);
  // The room state in the model is reset before the service is told and the view changes. The
  // return matters: the snapshot describes the room just left, and the rest of the row would still
  // draw from it.
  if (leave) {
    s_lobby_rom_dismissed = false;
    m->np_in_lan_room = 0;
    m->np_lobby_settings_open = 0;
    m->np_room_max_players = 0;
    m->np_list_requested = 0;
    if (np->leave_lobby) np->leave_lobby(np->user, 0);
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    return;
  }
  ImGui::SetCursorPos(ImVec2(origin.x + 160, origin.y));
  if (button(tr(s.is_host ? "Settings" : "Room Info"), ImVec2(130, 46))) {
    // Makes the host's dialog read the service's current values when it opens, instead of showing
    // those left from last time.
    s_lobby_settings_synced = false;
    m->np_lobby_settings_open = 1;
  }
  np_tooltip(tr(s.is_host ? "Room address, match settings, and the mod plan" : "Room address and the settings the host chose"));
  // The slot is 210 wide and ends at the content edge: with the edge at 1000 it starts at 790.
  ImGui::SetCursorPos(ImVec2(edge - 210, origin.y));
  if (s.is_host) {
    // The blocker is worked out from this frame's snapshot, and the same text that holds PLAY back
    // serves as its tooltip.
    const std::string blocker = lobby_play_blocker(s);
    if (neon_cta("##lobby_play", tr("PLAY"), ImVec2(210, 46), blocker.empty(), true)) start_match(m, np);
    if (!blocker.empty()) np_tooltip(tr(blocker.c_str()));
  } else if (s.local_game_missing) {
    char label[64];
    // The noun falls back to "ROM" when the model has none. snprintf cuts a long translation at 63
    // bytes.
    std::snprintf(label, sizeof label, "%s %s\xE2\x80\xA6", tr("Select"),
                  m->media_noun && m->media_noun[0] ? m->media_noun : "ROM");
    if (neon_cta("##lobby_select_rom", label, ImVec2(210, 46), true, false)) lobby_pick_game_rom(m);
    np_tooltip(tr("The match cannot start until you select your copy of the game."));
  } else {
    const char *t = tr("Waiting for the host to start\xE2\x80\xA6");
    const ImVec2 ts = ImGui::CalcTextSize(t);
    // Centres the text in the slot the button would have filled. A text 150 wide and 20 high is
    // moved 30 to the right and 13 down.
    ImGui::SetCursorPos(ImVec2(edge - 210 + (210 - ts.x) * 0.5f, origin.y + (46 - ts.y) * 0.5f));
    text_colored(col(th.text_dim), t);
  }
}

namespace {

// The LAN room's address: LAN IP and port to copy, and the public IP (asked once) with how to forward it.
void room_lan_address(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np, float width) {
  char ip[64] = {}, port[16] = {};
  // Splits at the last colon, so "host:7000" shows "host" and "7000". Without a colon the whole
  // endpoint is the address and the port field shows 7777.
  const char *colon = std::strrchr(m->np_room_endpoint, ':');
  if (colon) {
    std::snprintf(ip, sizeof ip, "%.*s", int(colon - m->np_room_endpoint), m->np_room_endpoint);
    copy(port, sizeof port, colon + 1);
  } else {
    copy(ip, sizeof ip, m->np_room_endpoint);
    copy(port, sizeof port, "7777");
  }
  if (!m->np_public_ip_asked) {
    // Marked as asked before the call, so a failed lookup is not repeated every frame; the field
    // then keeps showing "Unavailable".
    m->np_public_ip_asked = 1;
    m->np_public_ip[0] = 0;
    // On failure the buffer is emptied again, as the callback may have written part of an answer.
    // After a success the text is ended at index 63 before it is read.
    if (!np->public_ip || !np->public_ip(np->user, m->np_public_ip, sizeof m->np_public_ip)) m->np_public_ip[0] = 0;
    m->np_public_ip[63] = 0;
    if (!m->np_public_ip[0]) copy(m->np_public_ip, sizeof m->np_public_ip, "Unavailable");
  }
  const float x0 = ImGui::GetCursorPosX();
  text_colored(col(th.text_dim), tr("LAN IP Address"));
  // The port column takes the last 96 units and the address field is 104 narrower than the row,
  // which leaves a gap of 8. At a width of 480 the address is 376 wide and the port starts at 384.
  ImGui::SameLine(x0 + width - 96);
  text_colored(col(th.text_dim), tr("Port"));
  np_copyable_readonly_input("##lobby_ip", ip, width - 104, th);
  ImGui::SameLine(x0 + width - 96);
  np_copyable_readonly_input("##lobby_port", port, 96, th);
  ImGui::Spacing();
  text_colored(col(th.text_dim), tr("Public IP Address"));
  const float fh = ImGui::GetFrameHeight();
  np_copyable_readonly_input("##lobby_public_ip", m->np_public_ip, width - fh - 8, th);
  ImGui::SameLine();
  // The click result is ignored; the button is only there to be hovered for the help text.
  button("?", ImVec2(fh, fh));
  if (item_hovered_for_tooltip()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360);
    ImGui::TextUnformatted(tr(
        "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port "
        "shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with "
        "your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter "
        "menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect."));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

// An online room names its lobby server and, once the service has one, the match relay.
void room_server_address(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np, float width) {
  text_colored(col(th.text_dim), tr("Lobby Server"));
  const char *url = np->get_lobby_url ? np->get_lobby_url(np->user) : nullptr;
  // The service's address comes first, then the one in the model, then a plain placeholder, so the
  // field is not left blank.
  if (!url || !url[0]) url = m->np_lobby_url[0] ? m->np_lobby_url : "lobby server";
  np_copyable_readonly_input("##lobby_server", url, width, th);
  // Emptied every frame, so a relay shown earlier disappears once the service no longer reports
  // one.
  m->np_relay_text[0] = 0;
  if (np->match_relay_text && np->match_relay_text(np->user, m->np_relay_text, sizeof m->np_relay_text)) {
    m->np_relay_text[199] = 0;
    if (m->np_relay_text[0]) {
      ImGui::Spacing();
      text_colored(col(th.text_dim), tr("Match Relay"));
      text_wrapped(m->np_relay_text);
    }
  }
}

// Guests always show the host's values; the host reads them once each time the dialog opens.
void sync_match_settings(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np, bool host) {
  // Guests pass this test every frame and so follow changes the host makes while the dialog is
  // open. The host passes it once per opening.
  if (!host || !s_lobby_settings_synced) {
    s_lobby_settings_synced = true;
    if (np->input_delay) m->np_input_delay = np->input_delay(np->user);
    // Clamped even when the callback is missing, so the rows start from a model value within the
    // limits their own edits use: 2 to 20 here and 2 to 16 for the prediction.
    m->np_input_delay = clamp(m->np_input_delay, 2, 20);
    if (np->input_prediction) m->np_input_prediction = np->input_prediction(np->user);
    m->np_input_prediction = clamp(m->np_input_prediction, 2, 16);
    if (np->rollback_enabled) m->np_rollback = uint8_t(np->rollback_enabled(np->user) != 0);
  }
}

void connection_type_combo(const KelmLauncherCNetplayCallbacks *np) {
  // Count, name and current value are all required, or the row is not drawn. The setter is
  // optional and checked at the click.
  if (!np->connection_type_count || !np->connection_type_name || !np->connection_type) return;
  const int n = np->connection_type_count(np->user);
  if (n <= 0) return;
  const int current = np->connection_type(np->user);
  // Stays as the preview when no named entry carries the current id.
  const char *preview = tr("Unsupported connection type");
  for (int i = 0; i < n; i++) {
    int32_t id = -1;
    const char *name = np->connection_type_name(np->user, i, &id);
    if (name && name[0] && id == current) preview = name;
  }
  if (ImGui::BeginCombo(tr("Connection type"), preview)) {
    for (int i = 0; i < n; i++) {
      int32_t id = -1;
      const char *name = np->connection_type_name(np->user, i, &id);
      if (!name || !name[0]) continue;
      // The index goes into the widget id, so two entries with the same name remain separate
      // items.
      ImGui::PushID(i);
      if (selectable(name, id == current) && np->set_connection_type) np->set_connection_type(np->user, id);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (log_enabled()) note("combo", preview);
}

void input_delay_row(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np) {
  text(tr("Manual Input Delay"));
  ImGui::SameLine();
  text_colored(col(th.text_dim), tr("(frames)"));
  // The checkbox edits a bool while the model keeps a number, so the flag is copied out and
  // written back on a change.
  bool manual = m->np_manual_input_delay != 0;
  if (checkbox("##manual_input_delay", &manual)) m->np_manual_input_delay = manual ? 1 : 0;
  if (log_enabled()) note("toggle", "manual_input_delay");
  np_tooltip(tr("Off (default): at match start the host sets input delay from the highest peer latency in the "
                "lobby.\n\nOn: use the frame value to the right for every player."));
  ImGui::SameLine();
  // Read after the checkbox has stored its result, so ticking it unlocks the field in the same
  // frame.
  ImGui::BeginDisabled(!m->np_manual_input_delay);
  int delay = m->np_input_delay;
  ImGui::SetNextItemWidth(140);
  const bool delay_changed = ImGui::InputInt("##lobby_input_delay", &delay, 1);
  if (log_enabled()) note("input", "lobby_input_delay");
  // IsItemDeactivatedAfterEdit asks about the last submitted item, so no other widget may be put
  // between it and the InputInt.
  if (delay_changed || ImGui::IsItemDeactivatedAfterEdit()) {
    // Clamped before it is stored and sent: 25 becomes 20 and 0 becomes 2.
    m->np_input_delay = clamp(delay, 2, 20);
    if (np->set_input_delay) np->set_input_delay(np->user, m->np_input_delay);
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  // The part after "##" is not shown but belongs to the id, which keeps the "?" buttons of the
  // dialog apart.
  button("?##input_delay_help", ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
  // The literals are broken after each escape on purpose: a hex escape takes every hex digit that
  // follows, so "\xA7" joined to "59" would be read as one number.
  np_tooltip(tr("Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max "
                "peer RTT (\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93"
                "80 \xE2\x86\x92 5, 80\xE2\x80\x93" "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93" "160 \xE2\x86\x92 8, "
                "160\xE2\x80\x93" "200 \xE2\x86\x92 9, 200+ \xE2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT "
                "underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D covers one-way RTT at "
                "60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when "
                "packets arrive late. Too high adds input lag for everyone."));
}

void input_prediction_row(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np) {
  text(tr("Manual Input Prediction"));
  ImGui::SameLine();
  text_colored(col(th.text_dim), tr("(frames)"));
  // Two disabled blocks are nested: rollback off locks the checkbox and the field, and the inner
  // block locks the field alone while the mode is automatic. Both must be closed before the help
  // button.
  ImGui::BeginDisabled(!m->np_rollback);
  bool manual_p = m->np_manual_input_prediction != 0;
  if (checkbox("##manual_input_prediction", &manual_p)) m->np_manual_input_prediction = manual_p ? 1 : 0;
  if (log_enabled()) note("toggle", "manual_input_prediction");
  np_tooltip(tr("Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame "
                "value to the right.\n\nLocked when Disable Rollback is on (delay-sync)."));
  ImGui::SameLine();
  ImGui::BeginDisabled(!m->np_manual_input_prediction);
  int prediction = m->np_input_prediction;
  ImGui::SetNextItemWidth(140);
  const bool p_changed = ImGui::InputInt("##lobby_input_prediction", &prediction, 1);
  if (log_enabled()) note("input", "lobby_input_prediction");
  if (p_changed || ImGui::IsItemDeactivatedAfterEdit()) {
    m->np_input_prediction = clamp(prediction, 2, 16);
    if (np->set_input_prediction) np->set_input_prediction(np->user, m->np_input_prediction);
  }
  ImGui::EndDisabled();
  ImGui::EndDisabled();
  ImGui::SameLine();
  button("?##input_prediction_help", ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
  np_tooltip(tr("How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
                "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
                "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the "
                "buffer refills; sustained freezes raise delay."));
}

void multitap_analog_row(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np) {
  if (!launcher_model_multitap_analog_available(m)) return;
  // The service's value wins when it offers one; otherwise the settings record supplies it.
  bool analog = np->multitap_analog ? np->multitap_analog(np->user) != 0 : m->settings.multitap_analog_enabled != 0;
  if (checkbox(tr("Multitap analog (hack)"), &analog)) {
    // Written to the settings record as well as to the service, because start_match hands that
    // record over.
    m->settings.multitap_analog_enabled = analog ? 1 : 0;
    if (np->set_multitap_analog) np->set_multitap_analog(np->user, analog ? 1 : 0);
  }
  np_tooltip(tr("Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off "
                "= faithful digital taps. Peers apply the host setting at launch."));
}

}  // namespace

void draw_lobby_settings_dialog(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  const char *title = "Lobby Settings";
  // The model flag and the view drive the popup, so leaving the lobby by any route closes it on
  // the next draw.
  if (!np || !m->np_lobby_settings_open || m->view != LAUNCHER_VIEW_LOBBY) {
    np_close_popup(title);
    return;
  }
  if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  np_center_next_window(520);
  bool open = true;
  // ImGui wants EndPopup only when this returned true, hence the plain return. The close box may
  // already have cleared `open`, and the model flag must follow or the popup would be opened
  // again.
  if (!ImGui::BeginPopupModal(title, &open, 0)) {
    if (!open) m->np_lobby_settings_open = 0;
    return;
  }
  if (log_enabled()) note("modal", title);
  const bool host = np->is_host && np->is_host(np->user) != 0;
  const float width = ImGui::GetContentRegionAvail().x;
  text_colored(col(th.accent_text), tr("ROOM"));
  if (m->np_in_lan_room) room_lan_address(m, th, np, width);
  else room_server_address(m, th, np, width);
  ImGui::Dummy(ImVec2(0, 14));
  text_colored(col(th.accent_text), tr("MATCH SETTINGS"));
  if (!host) {
    ImGui::SameLine(0, 0);
    text_colored(col(th.text_dim), tr(" (set by the host)"));
  }
  // Runs before the rows are drawn, so they show the fresh values in this same frame.
  sync_match_settings(m, np, host);
  // Guests see the same rows but cannot change them, so the setters inside are not reached for
  // them. Close comes after the block and stays usable.
  ImGui::BeginDisabled(!host);
  connection_type_combo(np);
  input_delay_row(m, th, np);
  ImGui::Spacing();
  input_prediction_row(m, th, np);
  multitap_analog_row(m, np);
  ImGui::EndDisabled();
  if (button(tr("Close"), ImVec2(120, 0))) {
    // Both steps are needed: with the flag still set, the next frame would reopen the popup.
    m->np_lobby_settings_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  if (!open) m->np_lobby_settings_open = 0;
}

}  // namespace kui
