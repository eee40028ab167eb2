// The helpers the netplay screens share: connecting and listing, local addresses, joining,
// launching a match, host errors, automatch, the network settings file, and the small widgets
// (tooltips, inputs, modals, country flags, copyable fields and the player menu).
// Peer texts (names, lobby titles, chat) are only ever drawn as text, never used as a format.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "launcher/emoji/emoji.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/udp_probe.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

namespace {

// The bytes E2 80 A6 are the UTF-8 ellipsis, written as escapes so that the text does not depend
// on the encoding of the source file.
const char *kConnecting = "Connecting to lobby server\xE2\x80\xA6";

// Takes the size before the source, so a call reads as the field, its sizeof, then the text.
void copy(char *dst, size_t size, const char *src) { launcher_copy_text(dst, int(size), src); }

bool starts_with(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The word for the game image in messages; a null or empty noun in the model falls back to "ROM".
const char *media_noun(const LauncherModel *m) { return m->media_noun && m->media_noun[0] ? m->media_noun : "ROM"; }

// Asks an optional yes/no callback. A callback the host did not supply counts as "no", so callers
// need no null check of their own.
bool flag(int32_t (*op)(void *), const KelmLauncherCNetplayCallbacks *np) { return op && op(np->user) != 0; }

}  // namespace

// ---- Shared helpers

const KelmLauncherCNetplayCallbacks *np_table(const LauncherModel *m) {
  // The one gate for netplay: a null model, netplay not offered and a null table all give null, so
  // callers test only the result.
  return m && m->netplay_offered ? m->netplay : nullptr;
}

// The account's name wins while auth_state reports 2 and that name is not empty; in every other
// case the name from the settings is used. The result may be empty, which np_open_host_lobby takes
// as a reason to ask for a name.
std::string np_effective_name(const LauncherModel *m) {
  if (!m) return "";
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (np && np->auth_state && np->account_name && np->auth_state(np->user) == 2) {
    const char *name = np->account_name(np->user);
    if (name && name[0]) return name;
  }
  return m->settings.player_name;
}

std::string netplay_effective_name(const LauncherModel *m) { return np_effective_name(m); }

// There is one status line for all netplay messages, so each call replaces whatever was shown
// before.
void np_set_status(LauncherModel *m, const char *text) { copy(m->np_status, sizeof m->np_status, text); }

// Only prepares the prompt and raises its flag. The field starts with the name in effect now, and
// an error left from an earlier attempt is cleared so that it does not greet the user again.
void netplay_open_player_prompt(LauncherModel *m) {
  if (!np_table(m)) return;
  copy(m->np_name_edit, sizeof m->np_name_edit, np_effective_name(m).c_str());
  m->np_name_error[0] = 0;
  m->np_name_modal_open = 1;
}

// Resets what belonged to the room just left. It does not ask np_table, so the reset happens even
// when netplay is no longer offered.
void netplay_lobby_left(LauncherModel *m) {
  if (!m) return;
  s_lobby_rom_dismissed = false;
  m->np_lobby_settings_open = 0;
  m->np_room_max_players = 0;
}

bool np_port_text_valid(const char *t) { return np_port_text_problem(t) == nullptr; }

// The port parser decides; the screens say which of its rules the text broke.
const char *np_port_text_problem(const char *t) {
  // The null arguments leave out the parser's outputs, since only its verdict (0 for a usable
  // port) is wanted here.
  if (kelm_port_parse(t, nullptr, nullptr, 0) == 0) return nullptr;
  if (!t || !t[0]) return "Enter a port from 1 to 65535.";
  // The null and empty cases must be handled before this, because strspn reads the text. For "80a"
  // the span of digits is 2 and t[2] is 'a', so this message is chosen; for "70000" the span ends
  // at the terminator and the range message below is used instead.
  if (t[std::strspn(t, "0123456789")]) return "The port may hold digits only (1 to 65535).";
  return "The port must be a number from 1 to 65535.";
}

// Brings the server list up to date, starting a connection first when there is none. The list is
// asked for in every branch, even while the connection is still being made; the branches differ in
// whether connect is called and whether the status line says so.
void np_connect_and_list(LauncherModel *m) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  // The name is handed over before connect is called below. An empty one is not sent.
  if (np->set_player_name && m->settings.player_name[0]) np->set_player_name(np->user, m->settings.player_name);
  const bool connected = flag(np->is_connected, np);
  // np_list_requested is set even when the host has no refresh callback.
  auto refresh = [&] {
    if (np->refresh_lobbies) np->refresh_lobbies(np->user);
    m->np_list_requested = 1;
  };
  if (connected && !np->is_connecting) {
    refresh();
  } else if (flag(np->is_connecting, np)) {
    refresh();
    if (!connected) np_set_status(m, kConnecting);
  } else if (connected) {
    refresh();
  } else {
    if (np->connect) np->connect(np->user);
    refresh();
    np_set_status(m, kConnecting);
  }
}

// Rebuilds the address list from nothing and then picks the one to show. The list comes from
// local_address_at, or from the single lan_address when that gave nothing.
void np_refresh_host_ip(LauncherModel *m) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  m->np_address_count = 0;
  if (np->local_address_at) {
    // Asks for at most eight addresses and stops at the first index the host refuses, so indexes
    // are expected to have no gaps.
    for (int i = 0; i < 8; i++) {
      KelmNetplayAddress a{};
      if (!np->local_address_at(np->user, i, &a)) break;
      // Terminators are forced because the host filled these arrays; the strcmp calls below would
      // otherwise depend on it having done so.
      a.address[63] = a.label[63] = 0;
      if (!a.address[0]) continue;
      bool known = false;
      // Compares the address only, not the label: the same address reported under two labels is
      // listed once, with the first label.
      for (int k = 0; k < m->np_address_count; k++) known = known || std::strcmp(m->np_addresses[k].address, a.address) == 0;
      if (!known) m->np_addresses[m->np_address_count++] = a;
    }
  }
  if (m->np_address_count == 0 && np->lan_address) {
    char text[64] = {};
    // The comma expression ends the text at its last byte before looking at the first, so an
    // answer that is empty or fills the buffer is handled as well.
    if (np->lan_address(np->user, text, sizeof text) && (text[63] = 0, text[0])) {
      KelmNetplayAddress &a = m->np_addresses[m->np_address_count++];
      a = KelmNetplayAddress{};
      copy(a.address, sizeof a.address, text);
      copy(a.label, sizeof a.label, "Local network");
    }
  }
  if (m->np_address_count == 0) {
    // np_preferred_ip is left alone here, so the user's choice can be found again by a later
    // refresh once the network is back.
    copy(m->np_host_ip, sizeof m->np_host_ip, "Unavailable");
    return;
  }
  // The preference is looked up first, and the address shown last stands in when there is none. If
  // neither is in the list, index 0 is used, and the two copies below make that address the new
  // preference.
  const char *want = m->np_preferred_ip[0] ? m->np_preferred_ip : m->np_host_ip;
  int chosen = 0;
  for (int k = 0; k < m->np_address_count; k++)
    if (std::strcmp(m->np_addresses[k].address, want) == 0) {
      chosen = k;
      break;
    }
  copy(m->np_host_ip, sizeof m->np_host_ip, m->np_addresses[chosen].address);
  copy(m->np_preferred_ip, sizeof m->np_preferred_ip, m->np_addresses[chosen].address);
}

// Joins the row picked in the server list. Every early return leaves the room fields untouched;
// they are written only after join_lobby has returned 0.
void np_join_selected(LauncherModel *m) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  if (m->np_selected_lobby < 0) {
    np_set_status(m, "Select a lobby from the server list.");
    return;
  }
  // The row is fetched again by index at the moment of joining, since the list may have changed
  // since the user selected it.
  KelmNetplayLobbyRow row{};
  if (!np->lobby_at || !np->lobby_at(np->user, m->np_selected_lobby, &row)) {
    np_set_status(m, "Selected lobby is no longer available.");
    return;
  }
  // Ends the id within its array before it is compared, offset and passed on below.
  row.id[39] = 0;
  // A locked lobby is not joined from here: the password modal is opened with an empty field and
  // no old message.
  if (row.locked) {
    m->np_join_password[0] = 0;
    m->np_join_message[0] = 0;
    m->np_join_modal_open = 1;
    return;
  }
  if (!np->join_lobby) return;
  // The local UDP bind must be ready before the join, because join_lobby receives it as an
  // argument. Without a free port no join is attempted.
  char bind[64];
  if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
    np_set_status(m, "No free UDP port near 7778. Try again.");
    return;
  }
  const int r = np->join_lobby(np->user, &row, "", bind);
  if (r == 0) {
    // A LAN lobby is recognised by the "lan:" prefix of its id. The prefix is four characters, so
    // row.id + 4 is the endpoint behind it; for other lobbies the endpoint is emptied so that none
    // remains from an earlier room.
    const bool lan = starts_with(row.id, "lan:");
    m->np_in_lan_room = lan ? 1 : 0;
    copy(m->np_room_endpoint, sizeof m->np_room_endpoint, lan ? row.id + 4 : "");
    // A row that states no useful limit (1 or less) gets the launcher's own limit for that kind of
    // room.
    m->np_room_max_players = row.max_players > 1 ? row.max_players : launcher_model_netplay_room_max_players(m, lan);
  } else if (r == -3) {
    np_set_status(m, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  } else {
    np_set_status(m, "Could not join lobby.");
  }
}

// Takes over a launch the host offers and turns it into a request to leave the launcher and play.
// Once a valid launch is taken, each way out calls launch_done, whether the match starts or is
// refused.
void np_try_launch(LauncherModel *m) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np || !np->take_launch) return;
  KelmNetplayLaunch launch{};
  if (!np->take_launch(np->user, &launch) || !launch.valid) return;
  char text[160];
  // Checked before the mods, which are applied to the path of the selected image.
  if (!launcher_model_can_launch(m)) {
    std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", media_noun(m));
    std::snprintf(text, sizeof text, "Cannot start: select your %s first.", media_noun(m));
    np_set_status(m, text);
    if (np->launch_done) np->launch_done(np->user);
    return;
  }
  const KelmLauncherCModCallbacks *mods = m->mods;
  // Applying the mods can fail, so it is done before the match is stored and the exit is
  // requested. Without mod callbacks this step is passed over.
  if (mods && mods->apply_for_rom && !mods->apply_for_rom(mods->user, launcher_model_rom_path(m))) {
    const char *why = mods->last_error ? mods->last_error(mods->user) : nullptr;
    if (!why || !why[0]) why = "The mod operation failed.";
    copy(m->mod_status, sizeof m->mod_status, why);
    std::snprintf(text, sizeof text, "Cannot start: %s", why);
    np_set_status(m, text);
    // The host hears of the refusal once; it would otherwise offer the same launch every frame.
    if (np->launch_done) np->launch_done(np->user);
    return;
  }
  // A raw byte copy: netplay_match must be at least as large as KelmNetplayLaunch and is to be
  // read back as that type.
  std::memcpy(m->settings.netplay_match, &launch, sizeof launch);
  if (np->launch_done) np->launch_done(np->user);
  // Set last, when the match is already in the settings and the host has been told that the launch
  // was taken.
  m->exit_request = LAUNCHER_EXIT_PLAY;
}

// Turns the host's last error code into something the user can act on. Rejected names reopen the
// modal where the name is typed, with the message beside the field; other codes go to the status
// line.
void np_ingest_last_error(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np) {
  if (!np_table(m) || !np || !np->get_last_error) return;
  const char *raw = np->get_last_error(np->user);
  if (!raw || !raw[0]) return;
  // The code is copied because the pointer belongs to the host, and more of its callbacks are
  // called before the code is last used.
  const std::string code = raw;
  // Whole codes mapped to texts. A code missing from this table still reaches the user through the
  // "Lobby error:" fallback below, so a new entry improves the wording but is not required.
  static const struct {
    const char *code, *text;
  } kPlain[] = {
      {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
      {"need_players", "Need two players before starting."},
      {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
      {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
      {"not_host", "Only the host can start the match."},
      {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy kelm-net-server main."},
      {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
      {"connect_timeout_lan",
       "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
      {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
      {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
      {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
      {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
      {"version_mismatch", "Game version does not match the lobby."},
      {"game_mismatch", "This lobby is for a different game."},
      {"peer_needs_mods",
       "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
      {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
      {"local_not_ready", "Cannot start yet: select your copy of the game first."},
      {"peer_needs_files",
       "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
      {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
      {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
  };
  char text[160];
  text[0] = 0;
  if (code == "name_rejected") {
    copy(m->np_name_error, sizeof m->np_name_error, "That name can't be used. Please pick another one.");
    // The refused name is dropped from the settings too, so np_connect_and_list does not send it
    // again.
    m->settings.player_name[0] = 0;
    m->np_name_edit[0] = 0;
    m->np_name_modal_open = 1;
    m->np_name_prompted = 1;
  } else if (code == "lobby_name_rejected") {
    copy(m->np_lobby_name_error, sizeof m->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    m->np_host_modal_open = 1;
  } else if (code == "ice_not_connected" || code == "host_relay_unproven" || code == "host_relay_spectators" ||
             code == "relay_unavailable") {
    const int flag_value = np->relay_flag ? np->relay_flag(np->user, 0) != 0 : 0;
    copy(text, sizeof text, launcher_model_relay_error_text(code.c_str(), flag_value));
  } else if (code == "cooldown") {
    const char *why = np->automatch_error ? np->automatch_error(np->user) : nullptr;
    // The matchmaker's own explanation is preferred, and the fixed text covers a missing callback
    // as well as a null or empty answer.
    std::snprintf(text, sizeof text, "Matchmaking: %s", why && why[0] ? why : "Cooldown For Declining");
  } else {
    for (const auto &e : kPlain)
      if (code == e.code) copy(text, sizeof text, e.text);
    if (!text[0]) std::snprintf(text, sizeof text, "Lobby error: %s", code.c_str());
  }
  // The two rejected-name cases leave the text empty, and the status line then keeps what it had.
  if (text[0]) np_set_status(m, text);
  // Clearing comes after the handling, so one error is shown once and does not keep reopening a
  // modal the user has closed.
  if (np->clear_last_error) np->clear_last_error(np->user);
}

// A null queue id is passed on as an empty string. Success clears the status line, so an earlier
// failure does not stay beside a running search.
void np_automatch_queue(LauncherModel *m, const char *queue_id) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np || !np->automatch_join) return;
  if (np->automatch_join(np->user, queue_id ? queue_id : "") != 0) {
    const char *why = np->automatch_error ? np->automatch_error(np->user) : nullptr;
    np_set_status(m, why && why[0] ? why : "Could not join the automatch queue.");
  } else {
    m->np_status[0] = 0;
  }
}

void np_open_host_lobby(LauncherModel *m) {
  if (!np_table(m)) return;
  // The disc is checked before the name, so a user without a usable disc is not asked for a name
  // first.
  if (!launcher_model_netplay_disc_ok(m)) {
    np_set_status(m, m->disc_identity.note[0] ? m->disc_identity.note : "Mount the supported .cue dump before hosting.");
    return;
  }
  const std::string name = np_effective_name(m);
  if (name.empty()) {
    // Only the prompt is opened; hosting does not go on by itself, and this function has to be
    // called again once there is a name.
    netplay_open_player_prompt(m);
    return;
  }
  m->np_host_lan_only = m->np_mode == 1 ? 1 : 0;
  // Mode 1 hosts on the local network only and needs no lobby server, so no connection is started
  // for it.
  if (m->np_mode != 1) np_connect_and_list(m);
  np_refresh_host_ip(m);
  // The default title is made only for an empty field, so a title typed earlier survives reopening
  // the modal. The password below is cleared each time instead.
  if (!m->np_host_lobby_name[0]) {
    char lobby[160];
    std::snprintf(lobby, sizeof lobby, "%s's Lobby", name.c_str());
    copy(m->np_host_lobby_name, sizeof m->np_host_lobby_name, lobby);
  }
  m->np_host_password[0] = 0;
  m->np_host_modal_open = 1;
}

// ---- Network settings file

constexpr const char *kNetworkSettingsPath = "saves/netplay/network settings";

void np_save_network_settings(const LauncherModel *m) {
  // mkdir makes one level at a time, so the parent comes first. The results are ignored because
  // the directories usually exist already; a real failure shows when the file is saved. The paths
  // are relative to the working directory.
  mkdir("saves", 0777);
  mkdir("saves/netplay", 0777);
  std::string text = std::string("lobby_url=") + m->np_lobby_url + "\n";
  // Without a stated preference the address on show is saved, which the next load then treats as
  // the preference.
  text += std::string("preferred_ip=") + (m->np_preferred_ip[0] ? m->np_preferred_ip : m->np_host_ip) + "\n";
  text += std::string("preferred_port=") + m->np_port + "\n";
  // Whole or not at all: a kill mid-save keeps the previous file, and a pipe or device there is refused.
  if (!save_atomic(kNetworkSettingsPath, text.data(), text.size()))
    std::fprintf(stderr, "cannot write %s; the network settings were not saved\n", kNetworkSettingsPath);
}

void np_load_network_settings(LauncherModel *m) {
  std::vector<uint8_t> text;
  int error = 0;
  // A regular file of settings size only: a pipe, a device or a huge file is skipped, never waited on.
  if (!cyc_read_file(kNetworkSettingsPath, CYC_SETTINGS_FILE_MAX, &text, &error)) {
    cyc_file_skipped(kNetworkSettingsPath, error);
    return;
  }
  std::string refused;
  auto refuse = [&](const char *why) {
    // Only the first refusal is kept, as the status line has room for one message; later lines are
    // still read and used.
    if (refused.empty()) refused = why;
  };
  for (size_t at = 0; at < text.size();) {
    // A whole line each time, kept to its first 319 characters: the rest of a longer line is never
    // read as a line of its own.
    size_t end = at;
    while (end < text.size() && text[end] != '\n') end++;
    // The cut cannot turn a value that is too long into an acceptable one: "lobby_url=" takes 10
    // of the 319 characters, which leaves 309, still over the limit of 255 checked below.
    std::string line(reinterpret_cast<const char *>(text.data()) + at, std::min<size_t>(end - at, 319));
    at = end + 1;
    // Drops the carriage return of a file saved with CRLF line ends. As strcspn works on a C
    // string, a zero byte ends the line too.
    line.resize(std::strcspn(line.c_str(), "\r"));
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Splits the line in place at its first "=": the zero ends the key, and the value is the rest
    // of the same buffer, so a URL may itself contain "=". Nothing is trimmed, so "lobby_url = x"
    // is not recognised.
    line[eq] = 0;
    const char *key = line.c_str(), *value = line.c_str() + eq + 1;
    // An empty value does not erase anything: the field keeps what it held before the load.
    if (!value[0]) continue;
    if (std::strcmp(key, "lobby_url") == 0) {
      if (std::strlen(value) > 255) refuse("Network settings: the lobby_url is longer than 255 characters; it was not used.");
      else copy(m->np_lobby_url, sizeof m->np_lobby_url, value);
    } else if (std::strcmp(key, "preferred_ip") == 0) {
      // A cut address would name another host.
      if (std::strlen(value) > 63) refuse("Network settings: the preferred_ip is longer than 63 characters; it was not used.");
      else {
        // Both fields are set, so the address is shown at once and np_refresh_host_ip looks for it
        // among the machine's addresses.
        copy(m->np_host_ip, sizeof m->np_host_ip, value);
        copy(m->np_preferred_ip, sizeof m->np_preferred_ip, value);
      }
    } else if (std::strcmp(key, "preferred_port") == 0) {
      if (!np_port_text_valid(value)) refuse("Network settings: the preferred_port is not a port from 1 to 65535; it was not used.");
      else copy(m->np_port, sizeof m->np_port, value);
    }
  }
  if (!refused.empty()) np_set_status(m, refused.c_str());
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  // Runs whether or not the file named a URL, so one already in the model reaches the host as
  // well. It is not reached when the file could not be read.
  if (np && np->set_lobby_url && m->np_lobby_url[0]) np->set_lobby_url(np->user, m->np_lobby_url);
}

// ---- Small widgets

void np_tooltip(const char *t) {
  // The text goes through "%s", so a percent sign in it is drawn and not taken as a format.
  if (item_hovered_for_tooltip()) ImGui::SetTooltip("%s", t);
  // Noted on every call, hovered or not, so a test can find the tooltip without moving a mouse.
  if (log_enabled()) note("tooltip", t);
}

bool np_input(const char *id, char *buffer, int size, float width, ImGuiInputTextFlags flags, const char *hint) {
  // A width of 0 or less leaves ImGui's default item width in force.
  if (width > 0) ImGui::SetNextItemWidth(width);
  const bool r = hint ? ImGui::InputTextWithHint(id, hint, buffer, size_t(size), flags)
                      : ImGui::InputText(id, buffer, size_t(size), flags);
  if (log_enabled()) note("input", std::strncmp(id, "##", 2) == 0 ? id + 2 : id);
  return r;
}

void np_close_popup(const char *title) {
  if (!ImGui::IsPopupOpen(title)) return;
  // A popup left open but no longer drawn would keep its modal layer over the launcher.
  if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

// Call this every frame, also with open false, since that call is what closes the popup. When it
// returns false, EndPopup must not be called.
bool np_begin_modal(const char *title, bool open, float width) {
  if (!open) {
    np_close_popup(title);  // the reason went away from outside
    return false;
  }
  // Opened only when it is not open yet. If the popup closes while the caller's flag still holds,
  // the next frame opens it again, so a Close button has to clear that flag.
  if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  np_center_next_window(width);
  if (!ImGui::BeginPopupModal(title, nullptr, width <= 0 ? ImGuiWindowFlags_AlwaysAutoResize : 0)) return false;
  if (log_enabled()) note("modal", title);
  return true;
}

void np_center_next_window(float width) {
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  // Applies to the next window begun, so it must come before the begin call. The pivot of 0.5 puts
  // the window's middle on the viewport's middle, and ImGuiCond_Always keeps it there when the
  // launcher is resized.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // A height of 0 lets ImGui fit the window to its contents.
  if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0));
}

void np_draw_country_flag(const LauncherTheme &th, const char *code) {
  if (!code) return;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The second letter is read only when the first is one, so an empty code is never read past its
  // terminator. A code refused here draws nothing and does not move the caller's layout.
  if (!letter(code[0]) || !letter(code[1])) return;
  // Clearing bit 0x20 makes an ASCII letter upper case: 'd' (0x64) becomes 'D' (0x44).
  const char a = char(code[0] & ~0x20), b = char(code[1] & ~0x20);
  // With the "directwrite" backend a flag is drawn only if kelm_emoji_flags_has knows the pair;
  // otherwise the letters appear in brackets, such as [DE].
  const bool emoji = kelm_emoji_backend_available() && std::strcmp(kelm_emoji_backend_name(), "directwrite") != 0;
  if (emoji || kelm_emoji_flags_has(a, b)) {
    // The regional-indicator pair U+1F1E6 + letter.
    char pair[9] = {'\xF0', '\x9F', '\x87', char(0xA6 + (a - 'A')), '\xF0', '\x9F', '\x87', char(0xA6 + (b - 'A')), 0};
    char shown[64];
    emoji_display(pair, shown, sizeof shown);
    text(shown);
    const char tip[3] = {a, b, 0};
    np_tooltip(tip);
  } else {
    char shown[8];
    std::snprintf(shown, sizeof shown, "[%c%c]", a, b);
    text_colored(col(th.text_dim), shown);
  }
  // The next item the caller draws lands on the same line, 6 pixels after the flag.
  ImGui::SameLine(0, 6);
}

bool np_mode_card(const LauncherTheme &th, const char *id, const char *title, const char *body, float width, bool primary) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // The invisible button takes the clicks, the focus and the layout space; everything visible is
  // painted over its rectangle through the draw list.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, 150));
  if (log_enabled()) note("card", title);
  const bool hovered = ImGui::IsItemHovered();
  // Keyboard or gamepad focus lights the fill as hovering does, while the thick coloured border is
  // for hovering alone.
  const bool active = hovered || ImGui::IsItemFocused();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + width, p.y + 150);
  dl->AddRectFilled(p, q, u32(active ? th.panel_hover : th.panel), 10);
  if (hovered) dl->AddRect(p, q, u32(primary ? th.accent : th.info), 10, 0, 2);
  else dl->AddRect(p, q, u32(th.border), 10);
  dl->AddText(ImVec2(p.x + 20, p.y + 18), u32(primary ? th.accent_text : th.text), title);
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p.x + 20, p.y + 50), u32(th.text_dim), body, nullptr,
              width - 48);
  // Drawing through the list does not move the cursor, so it is placed here, 14 pixels below the
  // card at its left edge.
  ImGui::SetCursorScreenPos(ImVec2(p.x, q.y + 14));
  return clicked;
}

void np_copyable_readonly_input(const char *id, const char *t, float width, const LauncherTheme &th) {
  char buf[256];
  // InputText needs a writable buffer even for read-only text, so it gets a copy that is made anew
  // each frame.
  copy(buf, sizeof buf, t);
  const LauncherThemeColor &c = th.control;
  const ImVec4 frame(c.r * 0.65f, c.g * 0.65f, c.b * 0.65f, c.a);
  ImGui::PushStyleColor(ImGuiCol_Text, col(th.text_dim));
  // All three frame states share one darker colour, so the field does not react like an editable
  // one. The pop below must match the four pushes.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
  np_input(id, buf, sizeof buf, width, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopStyleColor(4);
  if (log_enabled()) note("field", t);
}

void np_player_menu(LauncherModel *m, const LauncherTheme &th, const char *account, const char *name,
                    const char *message_id) {
  if (!np_table(m) || m->np_mode != 2) return;
  const KelmLauncherCNetplayCallbacks *np = m->netplay;
  // The menu belongs to the item submitted just before this call. Its id comes from the current ID
  // stack, so callers that draw one per row need a separate ID scope for each row.
  if (!ImGui::BeginPopupContextItem("##player_menu")) return;
  const char *shown = name && name[0] ? name : "Player";
  text_colored(col(th.text_dim), shown);
  ImGui::Separator();
  if (account && account[0]) {
    const int level = kelm_moderation_level(account);
    const bool blocked = level >= 2;
    // A block already includes ignoring. While it stands the entry is disabled, since a click on
    // it would set level 0 and so remove the block.
    ImGui::BeginDisabled(blocked);
    if (ImGui::MenuItem(tr("Ignore Player"), nullptr, level >= 1)) kelm_moderation_set(account, name, level >= 1 ? 0 : 1);
    ImGui::EndDisabled();
    if (log_enabled()) note("menu", "Ignore Player");
    np_tooltip(blocked ? tr("Already blocked, which includes this") : tr("Hide their chat. They can still be in your lobby."));
    // Unblocking sets level 0 and not the earlier level: a player who was ignored (1) and then
    // blocked (2) is off the list afterwards.
    if (ImGui::MenuItem(tr("Block Player"), nullptr, blocked)) kelm_moderation_set(account, name, blocked ? 0 : 2);
    if (log_enabled()) note("menu", "Block Player");
    np_tooltip(tr("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you."));
    if (message_id && message_id[0] && np->report_message) {
      ImGui::Separator();
      if (ImGui::MenuItem(tr("Report Message..."))) {
        // The id and the name are copied into the model because the report modal outlives this
        // menu and the arguments of this call. The note, reason and error start fresh for each
        // report.
        copy(m->np_report_message_id, sizeof m->np_report_message_id, message_id);
        copy(m->np_report_player, sizeof m->np_report_player, shown);
        m->np_report_note[0] = 0;
        m->np_report_reason = 0;
        m->np_report_error[0] = 0;
        m->np_report_modal_open = 1;
      }
      if (log_enabled()) note("menu", "Report Message...");
      np_tooltip(tr("Send this line to the server's moderation queue. The server records what IT relayed, not text from "
                    "here."));
    }
    ImGui::Separator();
    if (ImGui::MenuItem(tr("Moderation list..."))) m->np_moderation_modal_open = 1;
    if (log_enabled()) note("menu", "Moderation list...");
  } else {
    // The list is keyed by account id, so without one there is nothing to store; the menu says so
    // and offers no entries.
    text_colored(col(th.text_dim), tr("Signed-out players cannot be ignored:"));
    text_colored(col(th.text_dim), tr("there is no account to remember."));
  }
  ImGui::EndPopup();
}

}  // namespace kui
