// The netplay modals: player name and sign-in, network settings, hosting, joining a locked lobby
// or an address, automatch with its match offer, the moderation list and reports. Each opens while
// its request flag in the model is set and clears it when it closes.
#include <cstdio>
#include <cstring>

#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/udp_probe.h"

namespace kui {

namespace {

// Outlives single frames so that a failed attempt in host_create_lobby stays readable while the
// host modal is open. It is emptied on success, on Cancel, and in each frame where the modal's
// request flag is off.
char s_host_create_status[160];

// Lets callers pass sizeof directly; launcher_copy_text takes the capacity as an int, hence the
// cast.
void copy(char *dst, size_t size, const char *src) { launcher_copy_text(dst, int(size), src); }

// Runs its text through tr, so callers pass the untranslated string. wrapped() below draws what it
// is given, so its callers translate first where they want translation.
void dim(const LauncherTheme &th, const char *t) { text_colored(col(th.text_dim), tr(t)); }

void wrapped(const ImVec4 &c, const char *t, float width) {
  // ImGui takes the wrap position as an x coordinate inside the window, not as a width, so the
  // current cursor x is added to it.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::PushStyleColor(ImGuiCol_Text, c);
  text(t);
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

// code is what goes to the service with a report, label is what the player reads after
// translation. Changing a label is a display matter, while changing a code changes what is sent.
struct Reason {
  const char *code, *label;
};
// The index into this table is what np_report_reason holds, and the report modal repeats the count
// 7 in its range check and its loop. Adding or removing an entry means changing those two places
// as well.
const Reason kReasons[7] = {{"harassment", "Harassment"},     {"hate_speech", "Hate speech"},
                            {"threats", "Threats"},           {"sexual_content", "Sexual content"},
                            {"spam", "Spam"},                 {"cheating_claim", "Cheating claim"},
                            {"other", "Something else"}};

}  // namespace

// ---- Player Name

namespace {

// The Discord sign-in block; returns the label for the name field below it.
const char *player_sign_in(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np,
                           int state) {
  // The sign-in states as this code treats them: 2 is signed in, 1 is waiting for the browser, 3
  // adds the reason of a failed attempt below the button, and anything else is a plain guest. The
  // label returned in each case is untranslated, because the caller hands it to dim().
  if (state == 2) {
    dim(th, "Signed in as");
    const char *name = np->account_name ? np->account_name(np->user) : nullptr;
    text_colored(col(th.success), name && name[0] ? name : tr("Signed in"));
    const char *handle = np->account_handle ? np->account_handle(np->user) : nullptr;
    if (handle && handle[0]) {
      char at[80];
      std::snprintf(at, sizeof at, "@%s", handle);
      text_colored(col(th.text_dim), at);
    }
    if (button(tr("Sign out"), ImVec2(120, 0))) {
      // Nothing about the account is cached here. The next frame asks auth_state again and draws
      // whichever block fits the new state, so just the old name error needs clearing.
      if (np->sign_out) np->sign_out(np->user);
      m->np_name_error[0] = 0;
    }
    ImGui::Separator();
    return "Display name (other players see this)";
  }
  if (state == 1) {
    text_colored(col(th.accent_text), tr("Waiting for Discord\xE2\x80\xA6"));
    wrapped(col(th.text_dim), tr("Finish signing in on the page that opened in your browser, then come back here."), 360);
    return "Player name";
  }
  wrapped(col(th.text_dim),
          tr("Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 you can play as a "
             "guest."),
          360);
  // The button call comes first in the condition so that it is drawn even when start_sign_in is
  // null; the callback test then merely makes the click do nothing.
  if (button(tr("Sign in with Discord"), ImVec2(200, 0)) && np->start_sign_in) {
    // Zero means the sign-in was started. A failure to start goes into np_name_error, which the
    // modal shows under the name field, while a later failure arrives as state 3 and is shown here
    // from auth_error.
    if (np->start_sign_in(np->user) != 0) {
      const char *why = np->auth_error ? np->auth_error(np->user) : nullptr;
      copy(m->np_name_error, sizeof m->np_name_error, why && why[0] ? why : "Could not start the sign-in.");
    } else {
      m->np_name_error[0] = 0;
    }
  }
  if (state == 3) {
    const char *why = np->auth_error ? np->auth_error(np->user) : nullptr;
    if (why && why[0]) wrapped(col(th.warning), why, 360);
  }
  return "Player name";
}

// Saves the edited name: to the account when signed in, otherwise to the settings, carrying a
// default lobby name ("<name>'s Lobby") along with it. The modal closes unless the name was refused.
void player_save_name(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np, int state, bool sign_in) {
  // The old error is cleared first because an empty np_name_error is also the success signal
  // tested at the end. Each refusal below writes to it, which keeps the modal open with the typed
  // text intact.
  const char *rejected = "That name can't be used. Please pick another one.";
  m->np_name_error[0] = 0;
  // A missing check_name callback counts as approval, and nonzero is a refusal. This runs before
  // either save path, so a refused name reaches neither the account nor the settings.
  if (np->check_name && np->check_name(np->user, m->np_name_edit) != 0) {
    copy(m->np_name_error, sizeof m->np_name_error, rejected);
  } else if (state == 2 && sign_in) {
    // The account gets the name first, and set_player_name follows once the account has not
    // refused it. This path leaves settings.player_name and the lobby name as they are.
    if (np->set_account_name && np->set_account_name(np->user, m->np_name_edit) != 0) {
      copy(m->np_name_error, sizeof m->np_name_error, rejected);
    } else if (np->set_player_name) {
      np->set_player_name(np->user, m->np_name_edit);
    }
  } else {
    char old_default[160];
    // The old default has to be built before player_name is overwritten below, since afterwards
    // there would be nothing to compare with. With the name "Ann", a lobby called "Ann's Lobby" or
    // left blank counts as default and is renamed, while "Friday games" is kept.
    std::snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.player_name);
    const bool default_name = !m->np_host_lobby_name[0] || std::strcmp(m->np_host_lobby_name, old_default) == 0;
    copy(m->settings.player_name, sizeof m->settings.player_name, m->np_name_edit);
    if (default_name) {
      char lobby[160];
      // Uses np_effective_name rather than the typed text, and runs after the new name is in the
      // settings. Changing "Ann" to "Bob" is meant to turn "Ann's Lobby" into "Bob's Lobby".
      std::snprintf(lobby, sizeof lobby, "%s's Lobby", np_effective_name(m).c_str());
      copy(m->np_host_lobby_name, sizeof m->np_host_lobby_name, lobby);
    }
    if (np->set_player_name) np->set_player_name(np->user, m->np_name_edit);
  }
  if (!m->np_name_error[0]) {
    m->np_name_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace

void draw_netplay_player_modal(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np || !np_begin_modal("Player Name", m->np_name_modal_open, 0)) return;
  // Both callbacks are needed: without auth_state there is no state to draw the sign-in block
  // from, so the modal falls back to the plain name field with state 0.
  const bool sign_in = np->auth_state && np->sign_in_available && np->sign_in_available(np->user);
  const int state = np->auth_state ? np->auth_state(np->user) : 0;
  const char *field_label = sign_in ? player_sign_in(m, th, np, state) : "Player name";
  dim(th, field_label);
  // SetKeyboardFocusHere applies to the next widget, so this must stay directly before the name
  // input. It runs just in the frame the modal appears, otherwise it would pull the focus back
  // from the buttons every frame.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  bool enter = np_input("##player_name", m->np_name_edit, sizeof m->np_name_edit, 320,
                        ImGuiInputTextFlags_EnterReturnsTrue);
  // Typing withdraws the last refusal, since it was about the earlier text. The check refers to
  // the last drawn item, so no widget may come between it and the input.
  if (ImGui::IsItemEdited()) m->np_name_error[0] = 0;
  if (m->np_name_error[0]) wrapped(col(th.warning), m->np_name_error, 320);
  if (button(tr("Cancel"), ImVec2(120, 0))) {
    const std::string name = np_effective_name(m);
    // The input edits the model's buffer directly, so Cancel has to put the current name back or
    // the abandoned text would be there at the next opening.
    copy(m->np_name_edit, sizeof m->np_name_edit, name.c_str());
    m->np_name_modal_open = 0;
    // A player with no name at all cannot stay in the netplay view after cancelling. The view
    // returns to the dashboard, and np_name_prompted is reset so the prompt counts as not yet
    // given.
    if (name.empty()) {
      m->np_name_prompted = 0;
      launcher_model_set_view(m, LAUNCHER_VIEW_DASHBOARD);
    }
    ImGui::CloseCurrentPopup();
    // This path leaves the function early and so has to close the popup scope itself; each
    // successful np_begin_modal needs exactly one EndPopup.
    ImGui::EndPopup();
    return;
  }
  ImGui::SameLine();
  const bool empty = m->np_name_edit[0] == 0;
  ImGui::BeginDisabled(empty);
  const bool save = button(tr("Save"), ImVec2(120, 0));
  ImGui::EndDisabled();
  // Enter in the text field is not stopped by the disabled Save button, so the empty check is
  // repeated here for it.
  if ((save || enter) && !empty) player_save_name(m, np, state, sign_in);
  ImGui::EndPopup();
}

// ---- Network Settings

void draw_netplay_network_settings_modal(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np || !np_begin_modal("Network Settings", m->np_network_modal_open, 520)) return;
  dim(th, "Lobby server URL");
  const bool enter = np_input("##lobby_server_url", m->np_lobby_url, 256, 440, ImGuiInputTextFlags_EnterReturnsTrue);
  if (button(tr("Cancel"), ImVec2(120, 0))) {
    // The field writes straight into np_lobby_url, so cancelling reloads the address in force from
    // the service, or empties the field when there is no getter.
    copy(m->np_lobby_url, sizeof m->np_lobby_url, np->get_lobby_url ? np->get_lobby_url(np->user) : "");
    m->np_network_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool empty = !m->np_lobby_url[0];
  ImGui::BeginDisabled(empty);
  const bool save = button(tr("Save"), ImVec2(120, 0));
  ImGui::EndDisabled();
  if ((save || enter) && !empty) {
    // The service gets the new address before the reconnect below, so the connection and the lobby
    // list come from the new server and not the previous one.
    if (np->set_lobby_url) np->set_lobby_url(np->user, m->np_lobby_url);
    np_save_network_settings(m);
    // Marks the list as not requested, because the rows held so far belong to the old address.
    // With np_mode at 1 no connection is made here and the cleared flag is all that remains.
    m->np_list_requested = 0;
    if (m->np_mode != 1) np_connect_and_list(m);
    m->np_network_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// ---- Host Lobby

namespace {

// The lobby type combo, shown only when two consoles can link; returns the chosen kind.
int host_lobby_kind(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np, bool kinds) {
  int kind = np->lobby_kind ? np->lobby_kind(np->user) : 0;
  // Without linked consoles the combo is not drawn and np_host_max_players is left alone, so the
  // player count combo stays in charge of it.
  if (!kinds) return kind;
  dim(th, "Lobby Type");
  static const char *const kKinds[2] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                        "VEV-Uror \xE2\x80\x94 2 consoles, 4 players"};
  ImGui::SetNextItemWidth(220);
  if (ImGui::BeginCombo("##host_lobby_kind", tr(kKinds[kind == 1 ? 1 : 0]))) {
    for (int k = 0; k < 2; k++)
      if (selectable(tr(kKinds[k]), k == kind)) {
        // The local copy is updated too, so the hint and the player count below match the new
        // choice in this same frame instead of one frame later.
        kind = k;
        if (np->set_lobby_kind) np->set_lobby_kind(np->user, k);
      }
    ImGui::EndCombo();
  }
  if (kind == 1) dim(th, "P1/P2 on console A, P3/P4 on console B");
  // Written on each frame, not just on a pick, so the count cannot drift from the type: kind 1
  // gives 4 players, anything else 2. host_max_players runs afterwards and may still lower it to
  // the room's limit.
  m->np_host_max_players = kind == 1 ? 4 : 2;
  return kind;
}

// The player count combo (fixed when the lobby type or the room decides it) and the spectators switch.
void host_max_players(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np, bool lan,
                      bool kinds, int kind, int room) {
  // Asked for the online case even when hosting on LAN, so that the hint further down can tell the
  // player how much larger an online room could be.
  const int online_limit = launcher_model_netplay_room_max_players(m, 0);
  int &players = m->np_host_max_players;
  // players is a reference into the model, so this clamp corrects the stored value and not just
  // the preview. A stored 12 becomes 8, and with a room of 4 it ends as 4; a stored 0 becomes 2.
  players = players < 2 ? 2 : players > 8 ? 8 : players;
  if (players > room) players = room;
  const int top = room < 8 ? room : 8;
  dim(th, "Max Players");
  // With a linked-console choice the type sets the count, and a room below 3 leaves nothing to
  // choose. The combo is then greyed out but still shows the number.
  const bool fixed = kinds || room < 3;
  ImGui::BeginDisabled(fixed);
  ImGui::SetNextItemWidth(140);
  char preview[16];
  std::snprintf(preview, sizeof preview, "%d", players);
  if (ImGui::BeginCombo("##host_max_players", preview)) {
    for (int n = 2; n <= top; n++) {
      char item[16];
      std::snprintf(item, sizeof item, "%d", n);
      if (selectable(item, n == players)) {
        players = n;
        if (np->set_max_players) {
          const int answer = np->set_max_players(np->user, n);
          // The service answers a new player count with the rollback setting to use: 0 turns it
          // off, a positive value turns it on, and a negative one leaves the present setting
          // untouched.
          if (answer >= 0) m->np_rollback = uint8_t(answer != 0);
        }
      }
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  // The hint appears when LAN is what holds the count down. If LAN rooms seat 2 and online rooms
  // 8, it says LAN rooms are 2-player and points to online hosting for up to 8; with equal limits
  // the plain reason below is used instead.
  if (lan && !kinds && top < online_limit) {
    char t[96];
    std::snprintf(t, sizeof t, tr("(LAN / Direct IP rooms are %d-player)"), top);
    ImGui::SameLine();
    text_colored(col(th.text_dim), t);
    std::snprintf(t, sizeof t, tr("Host online for up to %d players."), online_limit);
    text_colored(col(th.text_dim), t);
  } else if (fixed) {
    ImGui::SameLine();
    dim(th, kinds ? (kind == 1 ? "(set by lobby type)" : "(one console seats 2)") : "(this game is 2-player)");
  }
  // Spectators are offered for online rooms only, and both callbacks must exist because the switch
  // keeps no state of its own: it reads the service every frame and writes back on a change.
  if (!lan && np->get_allow_spectators && np->set_allow_spectators) {
    bool allow = np->get_allow_spectators(np->user) != 0;
    if (checkbox(tr("Allow Spectators"), &allow)) np->set_allow_spectators(np->user, allow ? 1 : 0);
    ImGui::SameLine();
    char t[64];
    std::snprintf(t, sizeof t, tr("up to %d, on top of the players"), 4);
    text_colored(col(th.text_dim), t);
  }
}

// With several local addresses the advertised one is a choice, remembered as the preferred address.
void host_address_combo(LauncherModel *m) {
  // Index 0 is the fallback when no entry equals np_host_ip. It is a valid index because the table
  // uses this combo only with two or more addresses.
  int current = 0;
  for (int k = 0; k < m->np_address_count; k++)
    if (std::strcmp(m->np_addresses[k].address, m->np_host_ip) == 0) current = k;
  // One formatter serves both the closed combo and its items, so they read alike: "label
  // (address)", or the bare address when the label is empty.
  auto shown = [&](int k, char *out, size_t size) {
    const KelmNetplayAddress &a = m->np_addresses[k];
    if (a.label[0]) std::snprintf(out, size, "%s (%s)", a.label, a.address);
    else std::snprintf(out, size, "%s", a.address);
  };
  char pv[140];
  shown(current, pv, sizeof pv);
  ImGui::SetNextItemWidth(290);
  if (ImGui::BeginCombo("##host_ip", pv)) {
    for (int k = 0; k < m->np_address_count; k++) {
      char item[140];
      shown(k, item, sizeof item);
      // Two interfaces can produce the same text, and ImGui derives an item's identity from its
      // label, so the index keeps the entries apart.
      ImGui::PushID(k);
      if (selectable(item, k == current)) {
        copy(m->np_host_ip, sizeof m->np_host_ip, m->np_addresses[k].address);
        // np_host_ip is the address used for the lobby now, np_preferred_ip the one kept for
        // later. Both must be set before the save that follows.
        copy(m->np_preferred_ip, sizeof m->np_preferred_ip, m->np_addresses[k].address);
        np_save_network_settings(m);
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (log_enabled()) note("combo", pv);
}

void host_address_table(LauncherModel *m, const LauncherTheme &th) {
  if (!ImGui::BeginTable("##host_lan_conn", 2, 0)) return;
  ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
  ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  dim(th, "Advertised IP Address");
  ImGui::TableSetColumnIndex(1);
  dim(th, "Port");
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  // With one address or none there is nothing to choose, so the field is read-only but can be
  // copied, for passing the address on to a guest.
  if (m->np_address_count < 2) np_copyable_readonly_input("##host_ip", m->np_host_ip, 290, th);
  else host_address_combo(m);
  ImGui::TableSetColumnIndex(1);
  np_input("##host_port", m->np_port, sizeof m->np_port, 110, ImGuiInputTextFlags_CharsDecimal);
  // Saves once when the field is left after a change, so half-typed ports are not written out with
  // each keystroke.
  if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
  ImGui::EndTable();
}

// Online rooms take the nearest free port (the endpoint follows it); a LAN room needs the exact one.
bool host_reserve_port(const char *port, bool lan, char *endpoint, size_t size) {
  int wanted = 0;  // stays 0 (no port to find) unless the text is a port
  kelm_port_parse(port, &wanted, nullptr, 0);
  // Guests are told the exact port on LAN, so a busy port is an error to report rather than
  // something to move away from.
  if (lan) return launcher_udp_port_available(wanted);
  const int free_port = launcher_udp_find_free_port(wanted, 32);
  // Succeeds when the wanted port was free, or when another was found and written into the
  // endpoint. If 7777 is taken and 7778 is free, an endpoint ending in ":7777" must end in ":7778"
  // before this returns true.
  return !(free_port < 0 || (free_port != wanted && launcher_endpoint_set_port(endpoint, size, free_port) != 0));
}

// Creates the lobby on the service; on success the room's endpoint is remembered and the modal closes.
void host_create_lobby(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np, bool lan, int room) {
  // A blank lobby name skips the check, since the fixed name "Netplay Lobby" is sent in its place.
  // The refusal goes to np_lobby_name_error, shown by the name field, and not to the general
  // status line.
  if (np->check_name && m->np_host_lobby_name[0] && np->check_name(np->user, m->np_host_lobby_name) != 0) {
    copy(m->np_lobby_name_error, sizeof m->np_lobby_name_error,
         "That lobby name can't be used. Please rename the lobby.");
    return;
  }
  // Tested again although the Create button is already disabled for a bad disc, so this function
  // does not depend on how it was reached. The disc's own note is preferred as the more specific
  // reason.
  if (!launcher_model_netplay_disc_ok(m)) {
    copy(s_host_create_status, sizeof s_host_create_status,
         m->disc_identity.note[0] ? m->disc_identity.note : "Disc TOC not valid for netplay.");
    return;
  }
  if (!np->create_lobby) return;
  if (!lan) np_connect_and_list(m);
  char endpoint[96];
  std::snprintf(endpoint, sizeof endpoint, "%s:%s", m->np_host_ip, m->np_port);
  // Prepared up front because two failures share it: the local port check just below, and the
  // answer -4 from create_lobby further down.
  char port_msg[160];
  if (lan) std::snprintf(port_msg, sizeof port_msg, "Port %s is already in use. Choose a different port for this LAN lobby.",
                         m->np_port);
  else std::snprintf(port_msg, sizeof port_msg, "No free UDP port near %s. Try again.", m->np_port);
  if (!host_reserve_port(m->np_port, lan, endpoint, sizeof endpoint)) {
    copy(s_host_create_status, sizeof s_host_create_status, port_msg);
    return;
  }
  int &players = m->np_host_max_players;
  const char *name = m->np_host_lobby_name[0] ? m->np_host_lobby_name : "Netplay Lobby";
  int count = players < 2 ? 2 : players > 8 ? 8 : players;
  if (count > room) count = room;
  // The clamp is repeated here, and the result written back, so that the model, the create call
  // and the room's stored size agree on one number.
  players = count;
  // These three settings are handed over before create_lobby, which does not receive them as
  // arguments of its own.
  if (np->set_rollback) np->set_rollback(np->user, m->np_rollback);
  if (np->set_input_prediction) np->set_input_prediction(np->user, m->np_input_prediction);
  if (np->set_input_delay) np->set_input_delay(np->user, m->np_input_delay);
  const int r = np->create_lobby(np->user, name, endpoint, m->np_host_password, &m->settings, lan ? 1 : 0, count);
  if (r == -4) {
    copy(s_host_create_status, sizeof s_host_create_status, port_msg);
  } else if (r != 0) {
    copy(s_host_create_status, sizeof s_host_create_status, "Could not create lobby.");
  } else {
    const char *colon = std::strrchr(endpoint, ':');
    // The reserved port may differ from the typed one, so the port is read back from the endpoint
    // and saved. The last colon is searched for because the port is what follows it.
    if (colon) copy(m->np_port, sizeof m->np_port, colon + 1);
    copy(m->np_room_endpoint, sizeof m->np_room_endpoint, endpoint);
    copy(m->np_preferred_ip, sizeof m->np_preferred_ip, m->np_host_ip);
    np_save_network_settings(m);
    m->np_room_max_players = count;
    s_host_create_status[0] = 0;
    // A room made for online play is still treated as a LAN room when the service is not connected
    // once the lobby exists, or when it has no way to tell.
    m->np_in_lan_room = lan ? 1 : (!np->is_connected || np->is_connected(np->user) == 0) ? 1 : 0;
    m->np_host_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace

void draw_netplay_host_modal(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  // Done before the modal test, because that test returns early while the modal is closed. This
  // way an error from an earlier session of the modal does not greet the next one.
  if (!m->np_host_modal_open) s_host_create_status[0] = 0;
  if (!np || !np_begin_modal("Host Lobby", m->np_host_modal_open, 520)) return;
  const bool lan = m->np_host_lan_only != 0;
  dim(th, "Lobby name");
  np_input("##host_lobby_name", m->np_host_lobby_name, sizeof m->np_host_lobby_name, 430);
  if (ImGui::IsItemEdited()) m->np_lobby_name_error[0] = 0;
  if (m->np_lobby_name_error[0]) wrapped(col(th.warning), m->np_lobby_name_error, 430);

  const bool kinds = np->psx_link_available && np->psx_link_available(np->user);
  // The order matters here: the lobby type writes the player count, the room limit is then looked
  // up for LAN or online, and host_max_players clamps and shows the outcome.
  const int kind = host_lobby_kind(m, th, np, kinds);
  const int room = launcher_model_netplay_room_max_players(m, lan);
  host_max_players(m, th, np, lan, kinds, kind, room);
  host_address_table(m, th);
  const char *port_problem = np_port_text_problem(m->np_port);
  if (port_problem) wrapped(col(th.warning), tr(port_problem), 430);
  dim(th, "Password (optional)");
  np_input("##host_password", m->np_host_password, sizeof m->np_host_password, 430, ImGuiInputTextFlags_Password);

  if (button(tr("Cancel"), ImVec2(120, 0))) {
    m->np_host_modal_open = 0;
    s_host_create_status[0] = 0;
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  ImGui::SameLine();
  const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
  // np_host_ip can hold the words "Unavailable" or "Detecting..." instead of an address. They must
  // be excluded, or they would be sent as part of the endpoint.
  const bool ip_ok = m->np_host_ip[0] && std::strcmp(m->np_host_ip, "Unavailable") != 0 &&
                     std::strcmp(m->np_host_ip, "Detecting...") != 0;
  ImGui::BeginDisabled(!(port_problem == nullptr && ip_ok && disc_ok));
  const bool create = button(tr("Create Lobby"), ImVec2(150, 0));
  ImGui::EndDisabled();
  // The tooltip belongs to the item drawn just before it, the Create button, and explains why that
  // button is greyed out.
  if (!disc_ok)
    np_tooltip(m->disc_identity.note[0] ? m->disc_identity.note : tr("Mount the supported .cue dump for netplay."));
  if (create) host_create_lobby(m, np, lan, room);
  // Drawn after the attempt above, so a failure shows in the same frame as the click.
  if (s_host_create_status[0]) wrapped(col(th.warning), s_host_create_status, 480);
  ImGui::EndPopup();
}

// ---- Join Lobby (a locked row) and Join Direct

namespace {

// Reserves the guest port and joins; returns the service's answer, or 1 when no port was free.
int join_with_guest_port(LauncherModel *m, const KelmNetplayLobbyRow &row, const char *password) {
  // Read from the model without a null check, which rests on the callers having tested np_table
  // before they get here.
  const KelmLauncherCNetplayCallbacks *np = m->netplay;
  char bind[64];
  if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
    copy(m->np_join_message, sizeof m->np_join_message, "No free UDP port near 7778. Try again.");
    // The caller must not overwrite the more precise message set here, so 1 tells it that the
    // failure is already explained. Both join modals skip their general message for this value.
    return 1;
  }
  return np->join_lobby ? np->join_lobby(np->user, &row, password, bind) : -1;
}

}  // namespace

void draw_netplay_join_lobby_modal(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np || !np_begin_modal("Join Lobby", m->np_join_modal_open, 0)) return;
  dim(th, "Password");
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool enter = np_input("##join_password", m->np_join_password, 64, 320,
                              ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  if (m->np_join_message[0]) wrapped(col(th.warning), m->np_join_message, 320);
  if (button(tr("Cancel"), ImVec2(120, 0))) {
    m->np_join_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (button(tr("Join"), ImVec2(120, 0)) || enter) {
    KelmNetplayLobbyRow row{};
    // The row is looked up at the moment of joining, not when the modal opened, because the list
    // can change while the password is typed.
    if (!np->lobby_at || !np->lobby_at(np->user, m->np_selected_lobby, &row)) {
      copy(m->np_join_message, sizeof m->np_join_message, "Selected lobby is no longer available.");
    } else {
      // Guarantees a terminated id before it is compared and copied as a string below.
      row.id[39] = 0;
      const int r = join_with_guest_port(m, row, m->np_join_password);
      if (r == 0) {
        const bool lan = std::strncmp(row.id, "lan:", 4) == 0;
        m->np_in_lan_room = lan ? 1 : 0;
        // A LAN row's id carries its address after the four characters "lan:", so "lan:host:7777"
        // leaves "host:7777". An online room has no such address, and the endpoint is emptied so
        // that one from an earlier room does not linger.
        copy(m->np_room_endpoint, sizeof m->np_room_endpoint, lan ? row.id + 4 : "");
        // A row that reports 0 or 1 seats is not believed, and the usual limit for that kind of
        // room is used instead.
        m->np_room_max_players = row.max_players > 1 ? row.max_players : launcher_model_netplay_room_max_players(m, lan);
        m->np_join_message[0] = 0;
        m->np_join_modal_open = 0;
        ImGui::CloseCurrentPopup();
      } else if (r == -2) {
        copy(m->np_join_message, sizeof m->np_join_message, "Incorrect password.");
      } else if (r == -3) {
        copy(m->np_join_message, sizeof m->np_join_message, "No LAN/Direct IP lobby at that address.");
      } else if (r != 1) {
        copy(m->np_join_message, sizeof m->np_join_message, "Could not join lobby.");
      }
    }
  }
  ImGui::EndPopup();
}

void draw_netplay_join_direct_modal(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np || !np_begin_modal("Join Direct", m->np_direct_modal_open, 0)) return;
  wrapped(col(th.text_dim),
          tr("Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts "
             "announce via UDP broadcast). The host waits in the LAN waiting room after Host Lobby in LAN mode. Use "
             "their LAN IP on your network, or their public IP with the game's UDP port forwarded on their router. "
             "Online lobbies are joined from the server list."),
          440);
  dim(th, "Host IP");
  np_input("##direct_ip", m->np_direct_ip, 64, 280);
  dim(th, "Port");
  np_input("##direct_port", m->np_direct_port, 16, 160, ImGuiInputTextFlags_CharsDecimal);
  const char *port_problem = np_port_text_problem(m->np_direct_port);
  if (port_problem) wrapped(col(th.warning), tr(port_problem), 440);
  dim(th, "Password (optional)");
  np_input("##direct_password", m->np_direct_password, 64, 280, ImGuiInputTextFlags_Password);
  if (m->np_join_message[0]) wrapped(col(th.warning), m->np_join_message, 440);
  if (button(tr("Cancel"), ImVec2(120, 0))) {
    m->np_direct_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!m->np_direct_ip[0] || port_problem);
  const bool join = button(tr("Join Direct"), ImVec2(140, 0));
  ImGui::EndDisabled();
  if (join) {
    KelmNetplayLobbyRow row{};
    // Builds a row by hand in the same "lan:ip:port" form that the list uses for LAN rooms, so
    // both modals can join through the same function. The id is the one field filled in, and the
    // rest stays zero.
    const int n = std::snprintf(row.id, sizeof row.id, "lan:%s:%s", m->np_direct_ip, m->np_direct_port);
    // snprintf returns the length the full text would have had, so a result equal to or above the
    // buffer size means it was cut.
    if (n < 0 || n >= int(sizeof row.id)) {
      // A cut address would join another host.
      copy(m->np_join_message, sizeof m->np_join_message, "That address is too long.");
    } else {
      const int r = join_with_guest_port(m, row, m->np_direct_password);
      if (r == 0) {
        m->np_in_lan_room = 1;
        copy(m->np_room_endpoint, sizeof m->np_room_endpoint, row.id + 4);
        // The hand-made row has no seat count, so the LAN limit is taken directly.
        m->np_room_max_players = launcher_model_netplay_room_max_players(m, 1);
        m->np_join_message[0] = 0;
        m->np_direct_modal_open = 0;
        ImGui::CloseCurrentPopup();
      } else if (r == -2) {
        copy(m->np_join_message, sizeof m->np_join_message, "Incorrect password.");
      } else if (r == -3) {
        copy(m->np_join_message, sizeof m->np_join_message,
             "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
             "firewall allows the game port.");
      } else if (r != 1) {
        copy(m->np_join_message, sizeof m->np_join_message,
             "Could not join (lobby full, already started, or game/version mismatch).");
      }
    }
  }
  ImGui::EndPopup();
}

// ---- Automatch and Match found

namespace {

void match_found(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np) {
  const int state = np->automatch_state ? np->automatch_state(np->user) : 0;
  const char *title = "Match found";
  // State 2 is an offer waiting for this player's answer, state 3 is one already accepted and
  // waiting for the other side. In any other state the offer is gone and the popup is closed, also
  // when it lapsed without a click.
  if (state != 2 && state != 3) {
    m->np_offer_popup_open = 0;
    np_close_popup(title);
    return;
  }
  // OpenPopup may be called just once per offer, because calling it every frame would keep
  // reopening the popup. The flag is released above when the offer ends, which readies it for the
  // next.
  if (!m->np_offer_popup_open) {
    m->np_offer_popup_open = 1;
    ImGui::OpenPopup(title);
  }
  np_center_next_window(0);
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (log_enabled()) note("modal", title);
  KelmNetplayOffer offer{};
  const bool read = np->match_offer && np->match_offer(np->user, &offer);
  // Ends every text field by force before use, so the formatting below cannot run past them. With
  // handle held to 63 characters, "@" and the terminator still fit into at[80].
  offer.opponent[63] = offer.handle[63] = offer.queue[63] = offer.country[3] = 0;
  if (read) {
    np_draw_country_flag(th, offer.country);
    text(offer.opponent[0] ? offer.opponent : tr("Opponent"));
    if (offer.handle[0]) {
      char at[80];
      std::snprintf(at, sizeof at, "@%s", offer.handle);
      text_colored(col(th.text_dim), at);
    }
    char line[128];
    if (offer.queue[0]) {
      std::snprintf(line, sizeof line, tr("Queue: %s"), offer.queue);
      text(line);
    }
    // A negative latency means it was not measured; 0 is shown as a real value.
    if (offer.latency_ms < 0) std::snprintf(line, sizeof line, "%s", tr("Estimated latency: unknown"));
    else std::snprintf(line, sizeof line, tr("Estimated latency: ~%d ms"), offer.latency_ms);
    text(line);
  } else {
    text(tr("An opponent is ready."));
  }
  if (state == 3) {
    char line[128];
    // The name is used only if the offer was read and is not empty, so the sentence still makes
    // sense without it.
    std::snprintf(line, sizeof line, tr("Waiting for %s to accept..."),
                  read && offer.opponent[0] ? offer.opponent : tr("the other player"));
    text_colored(col(th.accent_text), line);
    dim(th, "If they decline you go back to the front of the queue, not the back.");
  } else {
    if (read) {
      char line[64];
      std::snprintf(line, sizeof line, tr("Auto-declines in %ds"), offer.seconds_left);
      // The countdown changes to the warning colour at 5 seconds and below.
      text_colored(col(offer.seconds_left > 5 ? th.text : th.warning), line);
    }
    // Answering does not close the popup. The next frame reads the service's new state, which
    // either shows the waiting text or closes it.
    if (button(tr("Accept"), ImVec2(140, 34)) && np->answer_offer) np->answer_offer(np->user, 1);
    ImGui::SameLine();
    if (button(tr("Decline"), ImVec2(140, 34)) && np->answer_offer) np->answer_offer(np->user, 0);
    dim(th, "Declining or letting this lapse puts you on a short queue cooldown.");
  }
  ImGui::EndPopup();
}

}  // namespace

void draw_netplay_automatch_modal(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  if (np_begin_modal("Automatch", m->np_automatch_modal_open, 0)) {
    wrapped(col(th.text),
            tr("Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
               "queueing here, so neither side can change them once a pair is found."),
            440);
    const int n = np->automatch_queue_count ? np->automatch_queue_count(np->user) : 0;
    int shown = 0;
    for (int i = 0; i < n; i++) {
      KelmNetplayQueue q{};
      // An entry that cannot be read is skipped without ending the loop, so the queues after it
      // remain available.
      if (!np->automatch_queue_at || !np->automatch_queue_at(np->user, i, &q)) continue;
      q.id[47] = q.label[63] = q.description[127] = q.release[51] = 0;
      shown++;
      ImGui::PushID(i);
      // The id stands in for a missing label, so that each readable queue has something to click.
      // PushID keeps two queues with the same label separate.
      if (button(q.label[0] ? q.label : q.id, ImVec2(280, 34))) {
        np_automatch_queue(m, q.id);
        m->np_automatch_modal_open = 0;
        ImGui::CloseCurrentPopup();
      }
      if (q.description[0]) text_colored(col(th.text_dim), q.description);
      if (q.release[0]) {
        char r[80];
        std::snprintf(r, sizeof r, tr("Release %s"), q.release);
        text_colored(col(th.text_dim), r);
      }
      ImGui::PopID();
    }
    // The warning depends on the count the service gives. If it reports queues but none can be
    // read, this message would be untrue and is not shown.
    if (shown == 0 && n <= 0) text_colored(col(th.warning), tr("This server has no automatch queues."));
    if (button(tr("Cancel"), ImVec2(120, 0))) {
      m->np_automatch_modal_open = 0;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // Called after the queue modal has ended and whether or not it was open, because picking a queue
  // closes that modal and the offer comes later.
  match_found(m, th, np);
}

// ---- Ignored & Blocked

void draw_moderation_modal(LauncherModel *m, const LauncherTheme &th) {
  if (!np_table(m) || !np_begin_modal("Ignored & Blocked", m->np_moderation_modal_open, 520)) return;
  const int n = kelm_moderation_count();
  if (n <= 0) {
    text(tr("Nobody is ignored or blocked."));
    dim(th, "Right-click a player's name to add one.");
  } else {
    text_wrapped(tr("Names are only labels -- the list follows the account, so renaming does not escape it."));
    if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg)) {
      ImGui::TableSetupColumn(tr("Player"), ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn(tr("State"), ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
      for (int i = 0; i < n; i++) {
        char id[64] = {}, name[128] = {};
        int level = 0;
        // Removal below works on this id, not on the name, so two players with the same name stay
        // distinct. Entries that cannot be read leave no row.
        if (!kelm_moderation_get(i, id, sizeof id, name, sizeof name, &level)) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        char shown[256];
        emoji_display(name[0] ? name : tr("(unknown)"), shown, sizeof shown);
        text(shown);
        ImGui::TableSetColumnIndex(1);
        // Levels of 2 and above are blocks, anything lower is shown as ignored.
        if (level >= 2) text_colored(col(th.warning), tr("Blocked"));
        else text_colored(col(th.text_dim), tr("Ignored"));
        ImGui::TableSetColumnIndex(2);
        const bool remove = button(tr("Remove"), ImVec2(84, 0));
        // Must come before the break below, which would otherwise leave the pushed id on ImGui's
        // stack.
        ImGui::PopID();
        if (remove) {
          // Level 0 takes the entry off the list. The loop then stops, because n and the remaining
          // indexes describe the list as it was before; the next frame draws it afresh.
          kelm_moderation_set(id, nullptr, 0);
          break;
        }
      }
      ImGui::EndTable();
    }
  }
  if (button(tr("Close"), ImVec2(120, 0))) {
    m->np_moderation_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// ---- Report Message

void draw_netplay_report_modal(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np || !np_begin_modal("Report Message", m->np_report_modal_open, 520)) return;
  dim(th, "Reporting a message from");
  text(m->np_report_player);
  dim(th, "Reason");
  // A reason outside the list is never sent as another one: it shows as unchosen and blocks sending.
  const bool known = m->np_report_reason >= 0 && m->np_report_reason < 7;
  ImGui::SetNextItemWidth(260);
  if (ImGui::BeginCombo("##report_reason", known ? tr(kReasons[m->np_report_reason].label) : tr("Choose a reason"))) {
    for (int i = 0; i < 7; i++)
      if (selectable(tr(kReasons[i].label), i == m->np_report_reason)) {
        m->np_report_reason = i;
        m->np_report_error[0] = 0;
      }
    ImGui::EndCombo();
  }
  // Logs the untranslated label, so the log reads the same in every interface language.
  if (log_enabled()) note("combo", known ? kReasons[m->np_report_reason].label : "Choose a reason");
  dim(th, "Anything to add (optional)");
  np_input("##report_note", m->np_report_note, sizeof m->np_report_note, 460, 0, tr("What happened, in a sentence"));
  wrapped(col(th.text_dim),
          tr("The server already has the message and records its own copy, along with a little of the conversation "
             "around it. Nothing is sent from here except the reason and your note."),
          460);
  if (m->np_report_error[0]) wrapped(col(th.warning), m->np_report_error, 460);
  if (button(tr("Cancel"), ImVec2(120, 0))) {
    m->np_report_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Sending needs the callback and a message id, and neither can be supplied from this modal. A
  // missing reason can, so the button stays active for that case and the click explains what is
  // lacking.
  ImGui::BeginDisabled(!np->report_message || !m->np_report_message_id[0]);
  const bool send = button(tr("Send Report"), ImVec2(150, 0));
  ImGui::EndDisabled();
  if (send) {
    if (!known) {
      // No null check on report_message is needed here, as the button that leads to this line is
      // disabled without it. Any nonzero answer keeps the modal open with the reason and note in
      // place for another try.
      copy(m->np_report_error, sizeof m->np_report_error, "Choose a reason for the report.");
    } else if (np->report_message(np->user, m->np_report_message_id, 1, kReasons[m->np_report_reason].code,
                                  m->np_report_note) != 0) {
      copy(m->np_report_error, sizeof m->np_report_error, "Could not send the report. Are you still connected?");
    } else {
      m->np_report_modal_open = 0;
      // The modal is closing, so the confirmation goes to the general netplay status instead of
      // this window.
      np_set_status(m, "Report sent to the moderation queue.");
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

}  // namespace kui
