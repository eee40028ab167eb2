// The netplay pages: the lobby list with the players online and the server chat (view 3), the mode
// choice (view 8), the sign-in page (view 9) and the netplay footer; the blocked list handed to the
// service while connected; and the reset of the pages' state.
// Peer texts (names, lobby titles, chat) are only ever drawn as text, never used as a format.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "launcher/emoji/emoji.h"
#include "launcher/netplay/chat_panel.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/udp_probe.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

namespace {

// Cleared by the reset and set on the first draw of view 3, so loading the network settings and
// telling the service that the page opened happen once per reset, not once per frame.
bool s_network_settings_loaded = false;
// The text last handed to set_blocked_list. np_push_blocks compares new text with it to avoid
// sending an unchanged list.
std::string s_last_blocks;
bool s_was_connected = false;
// ImGui time in seconds at which the mode page first saw a sign-in check in progress; a negative
// value means that nothing is being timed. The sign-in page keeps its own start time in the next
// variable, under the same rule, so the two waits do not disturb each other.
double s_quiet_signin_since = -1;
double s_signin_wait_since = -1;

const char *kConnecting = "Connecting to lobby server\xE2\x80\xA6";
const char *kDash = "\xE2\x80\x94";

void copy(char *dst, size_t size, const char *src) { launcher_copy_text(dst, int(size), src); }

bool starts_with(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// A callback that the service left null counts as false, so callers can ask without testing the
// pointer first.
bool flag(int32_t (*op)(void *), const KelmLauncherCNetplayCallbacks *np) { return op && op(np->user) != 0; }

// Nothing is drawn with fewer than two modes, since there is nothing to choose.
void display_combo(LauncherModel *m) {
  if (m->netplay_mode_count < 2 || !m->info.netplay_modes) return;
  // A reference into the settings: picking a row below writes the new view straight into the
  // model.
  int &v = m->settings.netplay_view;
  // The stored index is checked before it is used. With 3 modes and a stored value of 5, the
  // preview is blank and no row is highlighted until the player picks one.
  const char *preview = v >= 0 && v < m->netplay_mode_count ? m->info.netplay_modes[v] : "";
  ImGui::SetNextItemWidth(200);
  if (ImGui::BeginCombo("Your display##netplay_view", preview ? preview : "")) {
    for (int i = 0; i < m->netplay_mode_count; i++)
      if (selectable(m->info.netplay_modes[i] ? m->info.netplay_modes[i] : "", i == v)) v = i;
    ImGui::EndCombo();
  }
  note("combo", "netplay_view");
  np_tooltip(tr("Only changes your view. Other players can use a different size."));
}

}  // namespace

// ---- Page state and the blocked list

void netplay_screens_reset() {
  // After this reset the next draw of view 3 loads the settings again, and the next connected
  // np_push_blocks sends the list even if its text has not changed.
  s_network_settings_loaded = false;
  s_last_blocks.clear();
  s_was_connected = false;
  s_quiet_signin_since = -1;
  s_signin_wait_since = -1;
  s_lobby_rom_dismissed = false;
}

// Called on each frame of view 3, but reaches the service only when the connection is first seen
// or when the list's text differs from the last one sent.
void np_push_blocks(LauncherModel *m) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np || !np->set_blocked_list) return;
  if (!flag(np->is_connected, np)) {
    // Forgetting the connection makes the next one receive the list again, even if nobody was
    // blocked or unblocked in between.
    s_was_connected = false;
    return;
  }
  // Static to keep this large buffer off the stack. It is refilled on each call, so the copy kept
  // for comparison has to live in s_last_blocks.
  static char list[10496];
  kelm_moderation_blocked_list(list, sizeof list);
  // Both tests are needed: after a reconnect the text can equal the last one sent, yet the new
  // connection has not been given it.
  if (s_was_connected && s_last_blocks == list) return;
  np->set_blocked_list(np->user, list);
  s_last_blocks = list;
  s_was_connected = true;
}

// ---- Netplay page (view 3)

namespace {

// One listed lobby: a selectable row (a double click joins) with its name, seats, spectators,
// latency and a Join button that needs the supported disc.
void lobby_row(LauncherModel *m, const LauncherTheme &th, const KelmNetplayLobbyRow &row, int i) {
  // The row index scopes the ImGui IDs, because each row reuses the same selectable and Join
  // labels.
  ImGui::PushID(i);
  ImGui::TableNextRow(0, 32);
  ImGui::TableSetColumnIndex(0);
  // Centres a line of text in the 32 pixel row: an 18 pixel line starts (32 - 18) * 0.5 = 7 pixels
  // down. It is taken before the selectable moves the cursor, and the first four cells reuse it.
  const float text_y = ImGui::GetCursorPosY() + (32 - ImGui::GetTextLineHeight()) * 0.5f;
  // The selectable covers all the columns, and the overlap flag lets the Join button drawn on top
  // of it still take its own clicks.
  if (ImGui::Selectable("##lobby_row", m->np_selected_lobby == i,
                        ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                            ImGuiSelectableFlags_AllowItemOverlap,
                        ImVec2(0, 32))) {
    m->np_selected_lobby = i;
    m->np_status[0] = 0;
    if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
  }
  // Goes back to the selectable's line, so that the flag and the name are drawn over it and not
  // below it.
  ImGui::SameLine(0, 0);
  ImGui::SetCursorPosY(text_y);
  np_draw_country_flag(th, row.country);
  const char *suffix = row.link_kind == 1 && row.locked ? "  [VEV-Uror] [locked]"
                       : row.link_kind == 1           ? "  [VEV-Uror]"
                       : row.locked                   ? "  [locked]"
                                                      : "";
  // Room for a name of up to 159 characters, which lobby_table guarantees, plus the longest suffix
  // of 21 and the terminator: 181 bytes.
  char name[200];
  std::snprintf(name, sizeof name, "%s%s", row.name[0] ? row.name : tr("Unnamed lobby"), suffix);
  text(name);
  char cell[32];
  ImGui::TableSetColumnIndex(1);
  ImGui::SetCursorPosY(text_y);
  std::snprintf(cell, sizeof cell, "%d/%d", row.players, row.max_players);
  text(cell);
  ImGui::TableSetColumnIndex(2);
  ImGui::SetCursorPosY(text_y);
  // A lobby that allows spectators but has no seats for them also shows "No".
  if (row.spectators_allowed && row.max_spectators > 0) {
    std::snprintf(cell, sizeof cell, "%d/%d", row.spectators, row.max_spectators);
    text(cell);
  } else {
    text_colored(col(th.text_dim), tr("No"));
  }
  ImGui::TableSetColumnIndex(3);
  ImGui::SetCursorPosY(text_y);
  // A negative latency means there is no figure to show. An estimate is dimmed and marked, so 42
  // reads "~42 ms" when estimated and "42 ms" when not.
  if (row.latency_ms < 0) {
    text_colored(col(th.text_dim), kDash);
  } else {
    std::snprintf(cell, sizeof cell, row.latency_estimated ? "~%d ms" : "%d ms", row.latency_ms);
    if (row.latency_estimated) text_colored(col(th.text_dim), cell);
    else text(cell);
  }
  ImGui::TableSetColumnIndex(4);
  // Centres the 24 pixel button in the 32 pixel row: (32 - 24) / 2 = 4.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
  const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
  ImGui::BeginDisabled(!disc_ok);
  // The click is kept in a variable so that the disabled scope is closed before any joining code
  // runs.
  const bool join = button(tr("Join"), ImVec2(64, 24));
  ImGui::EndDisabled();
  if (join) {
    // The row is selected first because np_join_selected is given only the model, not a row.
    m->np_selected_lobby = i;
    m->np_status[0] = 0;
    if (!launcher_model_netplay_disc_ok(m))
      np_set_status(m, m->disc_identity.note[0] ? m->disc_identity.note : "Mount the supported .cue dump before joining.");
    else np_join_selected(m);
  }
  ImGui::PopID();
}

void lobby_table(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np) {
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
  if (!ImGui::BeginTable("netplay_lobby_table", 5, flags)) return;
  ImGui::TableSetupColumn(tr("Lobby"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(tr("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
  ImGui::TableSetupColumn(tr("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
  ImGui::TableSetupColumn(tr("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
  ImGui::TableSetupColumn(tr("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
  ImGui::TableHeadersRow();
  const int n = np->lobby_count ? np->lobby_count(np->user) : 0;
  // Counts the rows actually drawn, not the number announced: if lobby_at fails for each index,
  // the table still gets its "no lobbies" line.
  int shown = 0;
  for (int i = 0; i < n; i++) {
    KelmNetplayLobbyRow row{};
    if (!np->lobby_at || !np->lobby_at(np->user, i, &row)) continue;
    // Terminates the text fields at a fixed index, so that later reads as C strings stop there
    // whatever the service copied in.
    row.id[39] = row.name[159] = row.country[3] = 0;
    shown++;
    // Passes the service's index, not the count of rows shown. The selection is stored as this
    // index, so a skipped lobby must not shift the rows after it.
    lobby_row(m, th, row, i);
  }
  if (shown == 0) {
    ImGui::TableNextRow(0, 32);
    ImGui::TableSetColumnIndex(0);
    text_colored(col(th.text_dim), tr("No lobbies yet - host one."));
  }
  ImGui::EndTable();
}

// Calls online_count and online_at without testing them; draw_netplay opens this panel only when
// both are present. The players are gathered before anything is drawn so that the heading can show
// the filtered count.
void online_panel(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np) {
  std::vector<KelmNetplayOnlinePlayer> players;
  const int n = np->online_count(np->user);
  for (int i = 0; i < n; i++) {
    KelmNetplayOnlinePlayer p{};
    if (!np->online_at(np->user, i, &p)) continue;
    p.name[63] = p.account_id[39] = p.country[3] = p.lobby_name[63] = 0;
    // Blocked players are left out, but the user's own row is kept whatever the list says. Ignored
    // players stay and are marked further down.
    if (p.is_self || !kelm_moderation_is_blocked(p.account_id)) players.push_back(p);
  }
  text_colored(col(th.accent_text), tr("PLAYERS ONLINE"));
  ImGui::SameLine();
  char count[32];
  // With 5 players reported and 1 of them blocked, this shows 4.
  std::snprintf(count, sizeof count, "%d", int(players.size()));
  text_colored(col(th.text_dim), count);
  np_tooltip(tr("Players on the lobby server for this game."));
  if (players.empty()) {
    text_colored(col(th.text_dim), tr("Nobody else is online for this game."));
    return;
  }
  if (!ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY)) return;
  ImGui::TableSetupColumn(tr("Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(tr("Where"), ImGuiTableColumnFlags_WidthFixed, 72);
  int i = 0;
  for (const KelmNetplayOnlinePlayer &p : players) {
    // Names can repeat or be empty, so the position in the list tells the rows' widgets apart.
    ImGui::PushID(i++);
    ImGui::TableNextRow(0, 26);
    ImGui::TableSetColumnIndex(0);
    np_draw_country_flag(th, p.country);
    const char *name = p.name[0] ? p.name : "Player";
    if (p.is_self) {
      text_colored(col(th.accent_text), name);
      ImGui::SameLine();
      text_colored(col(th.text_dim), tr("(you)"));
    } else {
      text(name);
      // The menu gets the account id and the name as received, not the "Player" fallback used for
      // drawing.
      np_player_menu(m, th, p.account_id, p.name, nullptr);
      if (kelm_moderation_is_ignored(p.account_id)) {
        ImGui::SameLine();
        text_colored(col(th.text_dim), tr("(ignored)"));
      }
    }
    ImGui::TableSetColumnIndex(1);
    // The hosting flag is looked at only for a player in a lobby; anyone else is shown as
    // browsing.
    if (p.in_lobby) {
      if (p.hosting) text_colored(col(th.success), tr("Hosting"));
      else text(tr("In lobby"));
      if (p.lobby_name[0]) np_tooltip(p.lobby_name);
    } else {
      text_colored(col(th.text_dim), tr("Browsing"));
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

}  // namespace

// Runs once per frame: it does the one-time setup, requests a list if one is due, pumps the
// service, updates the status text, and only then lays out the panels from the resulting state.
void draw_netplay(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  if (!s_network_settings_loaded) {
    s_network_settings_loaded = true;
    np_load_network_settings(m);
    if (np->on_netplay_open) np->on_netplay_open(np->user, 1);
    if (np->on_netplay_open_2) np->on_netplay_open_2(np->user, 1);
    np_refresh_host_ip(m);
  }
  display_combo(m);
  // np_name_prompted keeps the dialog from coming straight back on the next frame when the player
  // closes it without giving a name.
  if (np_effective_name(m).empty() && !m->np_name_modal_open && !m->np_name_prompted) {
    m->np_name_prompted = 1;
    m->np_name_edit[0] = 0;
    m->np_name_error[0] = 0;
    m->np_name_modal_open = 1;
  }
  // Clearing np_list_requested is how the mode page, the sign-in page and the online Refresh ask
  // for a new list; this block picks that up on the next draw.
  if (!m->np_list_requested) {
    if (m->np_mode == 1) {
      if (np->set_browse_mode) np->set_browse_mode(np->user, 1);
      if (np->refresh_lobbies) np->refresh_lobbies(np->user);
      m->np_list_requested = 1;
      m->np_status[0] = 0;
    } else {
      np_connect_and_list(m);
    }
    // The old index could point at a different lobby in the new list.
    m->np_selected_lobby = -1;
  }
  // Pumped before the error, match and connection state are read, so this frame acts on what the
  // service has just delivered.
  if (np->pump) np->pump(np->user);
  np_ingest_last_error(m, np);
  if (flag(np->match_started, np)) np_try_launch(m);
  const bool connected = flag(np->is_connected, np);
  if (connected) {
    // Only a message with this prefix is removed, so other status texts survive the moment of
    // connecting.
    if (starts_with(m->np_status, "Connecting")) m->np_status[0] = 0;
  } else if (!flag(np->is_connecting, np) && m->np_list_requested && starts_with(m->np_status, "Connecting")) {
    np_set_status(m, "Could not reach lobby server.");
  }

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The online panel takes 300 pixels plus a gap of 20, so at the 880 limit the lobby list still
  // has 560.
  const bool online = m->np_mode != 1 && np->online_count && np->online_at && avail.x >= 880;
  const bool chat_ops = np->server_chat_send && np->server_chat_count && np->server_chat_get && connected;
  // At a height just above 430 with the smallest gap of 10, the list keeps a little over 430 - 230
  // - 10 = 190 pixels.
  const bool chat = chat_ops && avail.y > 430;
  float gap = 2 * ImGui::GetStyle().ItemInnerSpacing.y;
  if (gap < 10) gap = 10;
  const float list_h = chat ? avail.y - 230 - gap : avail.y;
  const float list_w = online ? avail.x - 320 : avail.x;
  // ImGui requires EndChild after each BeginChild whatever it returns, which is why the result is
  // not tested, unlike BeginTable and BeginPopup.
  ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h), false);
  text_colored(col(th.accent_text), tr("LOBBIES"));
  if (m->np_status[0]) text_wrapped_colored(col(th.warning), m->np_status);
  np_push_blocks(m);
  // Mode 1 is passed on as 1 and any other mode as 2, repeated on each frame so that the service
  // follows the page.
  if (np->set_browse_mode) np->set_browse_mode(np->user, m->np_mode == 1 ? 1 : 2);
  lobby_table(m, th, np);
  ImGui::EndChild();
  if (online) {
    ImGui::SameLine(0, 20);
    ImGui::BeginChild("netplay_online", ImVec2(300, list_h), false);
    online_panel(m, th, np);
    ImGui::EndChild();
  }
  if (chat) {
    ImGui::Dummy(ImVec2(0, gap - ImGui::GetStyle().ItemSpacing.y));
    ImGui::BeginChild("netplay_server_chat", ImVec2(avail.x, 0), false);
    const ChatPanelIo io{np->user, np->server_chat_send, np->server_chat_count, np->server_chat_get};
    // The panel works on a local bool. It is written back after the call, so the flag carries over
    // to the next frame as the panel left it.
    bool focus = m->np_server_chat_focus != 0;
    draw_chat_panel(m, th, io, "server_chat", tr("SERVER CHAT"),
                    tr("Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while you are "
                       "here."),
                    tr("Message everyone playing this game\xE2\x80\xA6"), tr("Server chat is not available right now."),
                    m->np_server_chat_edit, sizeof m->np_server_chat_edit, m->np_server_chat_serial, focus);
    m->np_server_chat_focus = focus ? 1 : 0;
    ImGui::EndChild();
  }
}

// ---- Mode page (view 8)

void draw_netplay_mode_page(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  display_combo(m);
  // Pumping here lets a sign-in check that started earlier finish while this page is showing.
  if (np->pump) np->pump(np->user);
  text_colored(col(th.accent_text), tr("NETPLAY"));
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + (avail < 760 ? avail : 760));
  ImGui::PushStyleColor(ImGuiCol_Text, col(th.text_dim));
  text(tr("How do you want to play? You can change this any time by coming back here."));
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 18));

  // Sign-in counts as offered only when the three callbacks are present and the service says it is
  // available. Otherwise the online card leads straight in as a guest.
  const bool sign_in = np->auth_state && np->sign_in_available && np->start_sign_in && np->sign_in_available(np->user);
  // As used on these pages, 1 is a sign-in in progress, 2 is signed in and 3 is a failure that may
  // carry a reason. A missing callback reads as 0.
  const int state = np->auth_state ? np->auth_state(np->user) : 0;
  const double now = ImGui::GetTime();
  const bool checking = sign_in && state == 1;
  // The clock starts on the first frame that sees the check and is cleared once it ends, so a
  // later check gets its full five seconds.
  if (!checking) s_quiet_signin_since = -1;
  else if (s_quiet_signin_since < 0) s_quiet_signin_since = now;
  // A check first seen at 12.0 keeps the online card disabled until 17.0. After that the card can
  // be pressed even if the check is still running.
  const bool quiet = checking && now - s_quiet_signin_since < 5.0;

  // Two cards and the 24 pixel gap have to fit: at 800 wide each card is 385, and 385 + 24 + 385 =
  // 794.
  const float w = avail > 900 ? 420 : avail * 0.5f - 15;
  const float top = ImGui::GetCursorPosY();
  const float left = ImGui::GetCursorPosX();
  if (np_mode_card(th, "lan", tr("LAN / Direct IP"),
                   tr("Play with someone on your network, or connect straight to an address they give you. No account, no "
                      "lobby server."),
                   w, false)) {
    m->np_mode = 1;
    // Makes the next draw of view 3 request a list for the mode just chosen.
    m->np_list_requested = 0;
    m->np_status[0] = 0;
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
  }
  ImGui::SetCursorPos(ImVec2(left + w + 24, top));
  const char *online_text =
      !sign_in ? tr("Find players on the lobby server. This server does not offer sign-in, so you will play as a guest.")
      : quiet  ? tr("Checking your saved sign-in\xE2\x80\xA6")
               : tr("Find players on the lobby server. Sign in with Discord so your name is yours across sessions.");
  // During the quiet time the state is not yet 2, so a click would open the sign-in page although
  // the saved sign-in may be about to succeed.
  ImGui::BeginDisabled(quiet);
  const bool online = np_mode_card(th, "online", tr("Online Netplay"), online_text, w, true);
  ImGui::EndDisabled();
  if (online) {
    // Guests on a server without sign-in and players already signed in go directly to the lobbies;
    // others pass through the sign-in page first.
    if (!sign_in || state == 2) {
      m->np_mode = 2;
      m->np_list_requested = 0;
      np_set_status(m, kConnecting);
      launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    } else {
      launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_SIGNIN);
    }
  }
  if (!sign_in) return;
  // Placed from the saved top of the cards, because the cursor now stands wherever the second card
  // left it.
  ImGui::SetCursorPos(ImVec2(left, top + 190));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760);
  if (state == 2) {
    text_colored(col(th.text_dim), tr("Signed in as"));
    ImGui::SameLine();
    const char *name = np->account_name ? np->account_name(np->user) : nullptr;
    text_colored(col(th.success), name ? name : "");
  } else if (checking) {
    text_colored(col(th.text_dim), quiet ? tr("Checking your saved sign-in\xE2\x80\xA6")
                                         : tr("Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest."));
  } else if (state == 3) {
    const char *why = np->auth_error ? np->auth_error(np->user) : nullptr;
    char line[300];
    // A null or empty reason leaves just "Not signed in", without a trailing dash.
    std::snprintf(line, sizeof line, "%s%s%s", tr("Not signed in"), why && why[0] ? " \xE2\x80\x94 " : "",
                  why && why[0] ? why : "");
    text_wrapped_colored(col(th.warning), line);
  }
  ImGui::PopTextWrapPos();
}

// ---- Sign-in page (view 9)

void draw_netplay_signin(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  if (np->pump) np->pump(np->user);
  const int state = np->auth_state ? np->auth_state(np->user) : 0;
  // Once signed in, the page makes the same choice as the online card and returns before drawing,
  // so the player moves on without pressing anything.
  if (state == 2) {
    m->np_mode = 2;
    m->np_list_requested = 0;
    np_set_status(m, kConnecting);
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    return;
  }
  text_colored(col(th.accent_text), tr("SIGN IN"));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 640);
  text(tr("Signing in with Discord gives you a name that is yours across sessions and devices, on this server and any "
          "other that uses it."));
  text_colored(col(th.text_dim), tr("Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go "
                                    "back and pick those to play without signing in."));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 16));
  const double now = ImGui::GetTime();
  if (state == 1) {
    if (s_signin_wait_since < 0) s_signin_wait_since = now;
    text_colored(col(th.accent_text), tr("Waiting for Discord\xE2\x80\xA6"));
    text_wrapped(tr("Finish signing in on the page that opened in your browser. This screen will move on by itself."));
    // Retry appears once the wait passes ten seconds: begun at 30.0, it shows after 40.0. Pressing
    // it restarts the clock, which hides it for another ten seconds while the state stays 1.
    if (now - s_signin_wait_since > 10.0) {
      text_wrapped(tr("Still waiting. If the browser never opened, or you closed the page, start again:"));
      if (button(tr("Retry Discord Sign In"), ImVec2(240, 36))) {
        s_signin_wait_since = now;
        if (np->start_sign_in) np->start_sign_in(np->user);
      }
    }
  } else {
    // Any state other than waiting clears the clock, so the next attempt is timed from its own
    // start.
    s_signin_wait_since = -1;
    if (button(tr("Sign in with Discord"), ImVec2(240, 40)) && np->start_sign_in) np->start_sign_in(np->user);
    if (state == 3) {
      const char *why = np->auth_error ? np->auth_error(np->user) : nullptr;
      if (why && why[0]) text_wrapped_colored(col(th.warning), why);
    }
  }
  ImGui::Dummy(ImVec2(0, 20));
  // Only the view changes here; the mode page then reads whatever sign-in state the service
  // reports.
  if (button(tr("Back"), ImVec2(120, 34))) launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
}

// ---- Netplay footer (view 3)

namespace {

// The footer's automatch state: the button's label, whether it can be pressed, and its tooltip.
struct FooterAutomatch {
  bool queued, enabled;
  int waiting;
  // Points at an untranslated string literal, so it stays valid when the struct is returned by
  // value. The drawing code translates it.
  const char *tip;
  // Held in the struct itself because the queued label contains a running time.
  char label[64];
};

// Reads the service once per frame for both footer layouts. State 1 means queued; 2 and 3 mean a
// match offer is waiting for an answer.
FooterAutomatch footer_automatch_state(const KelmLauncherCNetplayCallbacks *np) {
  FooterAutomatch a{};
  const bool has_automatch = np->automatch_offered && np->automatch_join && np->automatch_state;
  const bool offered = has_automatch && np->automatch_offered(np->user);
  const int am_state = np->automatch_state ? np->automatch_state(np->user) : 0;
  const bool queued = am_state == 1;
  const bool offer_pending = am_state == 2 || am_state == 3;
  const int waiting = np->automatch_waiting ? np->automatch_waiting(np->user) : 0;
  a.queued = queued;
  a.waiting = waiting;
  // The first matching reason wins, from missing callbacks through a server that does not offer
  // automatch to the player's own place in the queue.
  a.tip = !has_automatch ? "This build has no automatch support yet"
          : !offered     ? "This lobby server does not offer automatch"
          : offer_pending ? "Answer the match offer to continue"
          : queued        ? (waiting <= 0 ? "Nobody else is waiting yet - click to leave"
                                          : "Others are waiting in this queue - click to leave")
                          : "Queue for a match against anyone else waiting";
  if (queued) {
    const int secs = np->automatch_seconds ? np->automatch_seconds(np->user) : 0;
    // Minutes and padded seconds: 125 seconds becomes "2:05".
    std::snprintf(a.label, sizeof a.label, "\xE2\x9A\xA1 %s %d:%02d", tr("Queued"), secs / 60, secs % 60);
  } else {
    std::snprintf(a.label, sizeof a.label, "\xE2\x9A\xA1 %s", tr("Automatch"));
  }
  // Being queued does not disable the button, because pressing it again is how the player leaves
  // the queue.
  a.enabled = offered && !offer_pending;
  return a;
}

void footer_network(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np) {
  // Refills the edit field from the service each time the dialog is opened, so text left over from
  // an earlier visit is not shown.
  copy(m->np_lobby_url, sizeof m->np_lobby_url, np->get_lobby_url ? np->get_lobby_url(np->user) : "");
  m->np_network_modal_open = 1;
}

void footer_refresh(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np) {
  if (m->np_mode == 1) {
    if (np->refresh_lobbies) np->refresh_lobbies(np->user);
  } else {
    // Online, the request goes through draw_netplay, which calls np_connect_and_list and also
    // drops the selected row.
    m->np_list_requested = 0;
  }
}

// Leaves the queue when queued; otherwise joins the only queue, or asks which one when there are several.
void footer_automatch(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np, bool queued) {
  if (queued) {
    if (np->automatch_leave) np->automatch_leave(np->user);
    return;
  }
  // No queues, or no callback to count them, takes the same direct path as a single queue, with an
  // empty queue name.
  const int queues = np->automatch_queue_count ? np->automatch_queue_count(np->user) : 0;
  if (queues > 1) m->np_automatch_modal_open = 1;
  else np_automatch_queue(m, "");
}

// A wide window shows the footer's actions as a row of buttons.
void footer_buttons(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np,
                    const FooterAutomatch &a, bool lan, ImVec2 origin, float edge) {
  if (neon_cta("##np_host", tr("Host Lobby"), ImVec2(190, 46), true, false)) np_open_host_lobby(m);
  // The left group is placed at fixed offsets from the origin with gaps of 10: 0 to 190, 200 to
  // 370 and 380 to 500. The last button is aligned to the right edge instead.
  ImGui::SetCursorPos(ImVec2(origin.x + 200, origin.y));
  if (button(tr("Network Settings"), ImVec2(170, 46))) footer_network(m, np);
  ImGui::SetCursorPos(ImVec2(origin.x + 380, origin.y));
  if (button(tr("Refresh"), ImVec2(120, 46))) footer_refresh(m, np);
  ImGui::SetCursorPos(ImVec2(edge - 190, origin.y));
  if (lan) {
    if (button(tr("Join Direct"), ImVec2(190, 46))) {
      m->np_join_message[0] = 0;
      m->np_direct_modal_open = 1;
    }
    return;
  }
  if (neon_cta("##np_automatch", a.label, ImVec2(190, 46), a.enabled, false)) footer_automatch(m, np, a.queued);
  np_tooltip(tr(a.tip));
  if (a.queued) {
    char w[32];
    std::snprintf(w, sizeof w, "%d waiting", a.waiting);
    const float tw = ImGui::CalcTextSize(w).x;
    // Centres the count under the 190 pixel button, whose middle is at edge - 95: a text 60 wide
    // starts at edge - 125. The 48 puts it 2 pixels below the button's 46.
    ImGui::SetCursorPos(ImVec2(edge - 95 - tw * 0.5f, origin.y + 48));
    text_colored(col(th.text_dim), w);
  }
}

// A narrow window folds the same actions into an "Actions" menu.
void footer_menu(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np, const FooterAutomatch &a, bool lan) {
  if (button(tr("Actions##np_footer"), ImVec2(160, 46))) ImGui::OpenPopup("##netplay_footer_menu");
  // ImGui wants EndPopup only when BeginPopup returned true, so a closed menu leaves here.
  if (!ImGui::BeginPopup("##netplay_footer_menu")) return;
  ImGui::BeginChild("##netplay_footer_items", ImVec2(220, 168), false);
  if (selectable(tr("Host Lobby"))) np_open_host_lobby(m);
  if (selectable(tr("Network Settings"))) footer_network(m, np);
  if (selectable(tr("Refresh"))) footer_refresh(m, np);
  if (lan) {
    if (selectable(tr("Join Direct"))) {
      m->np_join_message[0] = 0;
      m->np_direct_modal_open = 1;
    }
  } else {
    ImGui::BeginDisabled(!a.enabled);
    if (selectable(a.label)) footer_automatch(m, np, a.queued);
    ImGui::EndDisabled();
    np_tooltip(tr(a.tip));
  }
  ImGui::EndChild();
  ImGui::EndPopup();
}

}  // namespace

void draw_netplay_footer(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  // Taken before anything is drawn, since footer_buttons places its later buttons from this point.
  const ImVec2 origin = ImGui::GetCursorPos();
  const float edge = ImGui::GetWindowContentRegionMax().x;
  const bool lan = m->np_mode == 1;
  const FooterAutomatch a = footer_automatch_state(np);
  // The row of buttons needs 500 pixels on the left and 190 on the right, 690 in all, so narrower
  // windows get the menu.
  if (ImGui::GetWindowWidth() >= 708) footer_buttons(m, th, np, a, lan, origin, edge);
  else footer_menu(m, np, a, lan);
}

}  // namespace kui
