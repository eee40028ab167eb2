// The fake netplay service: every operation logs itself, then answers from the service's state
// the way a lobby service would.
#include "fake_netplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/screens/screens.h"

namespace {

// Valid only for a table made by table(), which stores the service's address as the user pointer.
FakeNetplayService &svc(void *u) { return *static_cast<FakeNetplayService *>(u); }

// Cuts to the array and always terminates. The text arrives as a std::string, so a null pointer
// must not be passed.
void put(char *dst, size_t size, const std::string &s) { std::snprintf(dst, size, "%s", s.c_str()); }

std::string num(int v) { return std::to_string(v); }

// Entry i of one of the service's lists into *out; 1, or 0 when there is no such entry.
template <class T>
int32_t copy_at(const std::vector<T> &list, int32_t i, T *out) {
  // The index is checked for a negative value before the cast to an unsigned type. On 0 the
  // caller's record is left as it was.
  if (i < 0 || size_t(i) >= list.size()) return 0;
  *out = list[size_t(i)];
  return 1;
}

// Null when the member list holds no entry for the local player, as after leave_lobby. The pointer
// goes into `members` and is lost when the list is rebuilt.
KelmLauncherCNetplayMember *self_member(FakeNetplayService &s) {
  for (KelmLauncherCNetplayMember &m : s.members)
    if (m.is_self) return &m;
  return nullptr;
}

// Moves the member in slot `from` (a seat, or a spectator position numbered from the first
// spectator slot) to `to`, swapping with whoever sits there.
bool move(FakeNetplayService &s, int from, int to) {
  // Turns a slot number into the pair that member_at needs. With a spectator table and
  // first_spectator 4, slot 5 is looked up among spectators under its own number 5; without a
  // table the same number is a seat.
  auto at = [&](int slot) -> KelmLauncherCNetplayMember * {
    const bool spect = slot >= s.first_spectator && s.spectator_table;
    return s.member_at(slot, spect);
  };
  KelmLauncherCNetplayMember *a = at(from);
  if (!a) return false;
  // Both members are found before either one moves. Looking up `to` after placing the first would
  // find two members in that slot.
  KelmLauncherCNetplayMember *b = at(to);
  auto place = [&](KelmLauncherCNetplayMember *m, int slot) {
    m->slot = slot;
    // The role follows the slot, so a move across the first spectator slot turns a player into a
    // spectator or back.
    m->is_spectator = s.spectator_table && slot >= s.first_spectator ? 1 : 0;
  };
  if (b) place(b, from);
  place(a, to);
  return true;
}

// The number after "key": in a launch record, or `missing` when the key is absent.
long record_number(const std::string &text, const char *key, long missing) {
  // A plain text search, not a JSON parser: the colon must follow the key's closing quote
  // directly. From {"session":7} it skips past "session": and strtol reads 7. A key with no number
  // behind it gives 0, not `missing`.
  const std::string k = std::string("\"") + key + "\":";
  const size_t at = text.find(k);
  if (at == std::string::npos) return missing;
  return std::strtol(text.c_str() + at + k.size(), nullptr, 10);
}

std::string record_text(const std::string &text, const char *key) {
  const std::string k = std::string("\"") + key + "\":\"";
  const size_t at = text.find(k);
  if (at == std::string::npos) return "";
  // The value ends at the next quote, so escaped quotes are not understood. An absent key and a
  // value without a closing quote both give an empty text.
  const size_t end = text.find('"', at + k.size());
  return end == std::string::npos ? "" : text.substr(at + k.size(), end - at - k.size());
}

int32_t accept_record(FakeNetplayService &s, const char *record, char *error, int32_t size) {
  s.note(std::string("accept_launch_record:") + record);
  auto refuse = [&](int32_t code, const std::string &why) {
    put(error, size_t(size), why);
    return code;
  };
  // Refuses with a code but leaves the caller's error buffer unwritten.
  if (s.refuse_records_silently) return 1;
  const std::string text = record;
  const long session = record_number(text, "session", 0);
  // The fallbacks are chosen to fail the tests below: 0 is no valid session, but it is a valid
  // seat, so an absent seat has to read as -1.
  const long seat = record_number(text, "seat", -1);
  const std::string peer = record_text(text, "peer");
  if (session <= 0) return refuse(2, "the launch record names no session");
  // Measured against the capacity the service already has, since the record sets none. With
  // capacity 2, seats 0 and 1 pass and seat 2 is refused with code 3.
  if (seat < 0 || seat >= s.capacity) return refuse(3, "seat " + num(int(seat)) + " is not in a room of " + num(s.capacity));
  if (peer.empty()) return refuse(4, "the launch record names no peer");
  s.in_room = true;
  s.host = seat == 0;
  s.members.clear();
  // Seat 0 is the host. The peer takes seat 1 when the local player has seat 0, and otherwise seat
  // 0 as host; a record for seat 2 thus puts the peer in 0.
  s.add_member(int(seat), s.self_name.empty() ? "Ada" : s.self_name.c_str(), true, seat == 0, -1);
  s.add_member(seat == 0 ? 1 : 0, peer.c_str(), false, seat != 0, 30);
  s.session = int(session);
  // An unreachable peer is not a refusal: the record is accepted with 0 and the room is filled,
  // but `started` is not set and the reason shows up through get_last_error.
  for (const std::string &p : s.unreachable_peers)
    if (p == peer) {
      s.last_error = "no answer from " + peer;
      return 0;
    }
  // From here match_started and take_launch report a launch, just as after start_match.
  s.started = true;
  return 0;
}

}  // namespace

// on_call runs last, with the entry already in the log, and may change the service. Where a slot
// calls note() therefore matters: state read after it includes the scenario's changes, and state
// written after it overrides them.
void FakeNetplayService::note(const std::string &s) {
  if (s == "pump") pumps++;
  log.push_back(s);
  // Pump calls are logged and counted but kept out of the echo.
  if (echo && s != "pump") std::fprintf(stderr, "np:%s\n", s.c_str());
  if (on_call) on_call(*this, s);
}

// Counts entries that start with the prefix; an empty prefix counts the whole log.
int FakeNetplayService::count(const std::string &prefix) const {
  int n = 0;
  for (const std::string &e : log) n += e.rfind(prefix, 0) == 0;
  return n;
}

// Compares the whole entry, arguments included, unlike count() and calls().
bool FakeNetplayService::saw(const std::string &entry) const {
  for (const std::string &e : log)
    if (e == entry) return true;
  return false;
}

std::vector<std::string> FakeNetplayService::calls(const std::string &prefix) const {
  std::vector<std::string> out;
  for (const std::string &e : log)
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

// The returned reference lets a test adjust the new member, but it holds only until the next
// member is added, because the vector may move its elements.
KelmLauncherCNetplayMember &FakeNetplayService::add_member(int slot, const char *name, bool self, bool is_host,
                                                           int latency, bool spectator) {
  KelmLauncherCNetplayMember m{};
  m.slot = slot;
  put(m.name, sizeof m.name, name);
  // Derived from the name, so two members with the same name share an account id.
  put(m.account_id, sizeof m.account_id, std::string("acct-") + name);
  m.ready = 1;
  m.is_host = is_host;
  m.is_self = self;
  m.latency_ms = latency;
  m.is_spectator = spectator;
  members.push_back(m);
  return members.back();
}

KelmLauncherCNetplayMember *FakeNetplayService::member_at(int slot, bool spectator) {
  // Both parts must match, since a seat and a spectator position could carry the same number. The
  // comparison with 0 turns the record's integer flag into a bool.
  for (KelmLauncherCNetplayMember &m : members)
    if (m.slot == slot && (m.is_spectator != 0) == spectator) return &m;
  return nullptr;
}

void FakeNetplayService::say(const char *name, const char *text, bool self, bool system, const char *account) {
  ChatMessage c{};
  put(c.name, sizeof c.name, name);
  put(c.text, sizeof c.text, text);
  put(c.account_id, sizeof c.account_id, account);
  // Uses serial + 1 because the counter is raised only below. At serial 4 the message gets the id
  // "msg-5" and the serial 5.
  put(c.message_id, sizeof c.message_id, "msg-" + num(int(serial + 1)));
  c.is_self = self;
  c.is_system = system;
  c.serial = ++serial;
  room_chat.push_back(c);
}

// Empties the member list and seats the local player as host in seat 0. The match state, meaning
// `session` and `started`, is not touched.
void FakeNetplayService::host_room(int seats, const char *self) {
  in_room = true;
  host = true;
  capacity = seats;
  members.clear();
  add_member(0, self, true, true, -1);
}

// The table is returned by value but holds a bare pointer to this service, so the service must
// outlive it and stay at its address. The lambdas capture nothing, which lets them convert to
// function pointers; their state all comes through `u`. Slots that do not call note() leave no
// trace in the log.
KelmLauncherCNetplayCallbacks FakeNetplayService::table() {
  KelmLauncherCNetplayCallbacks t{};
  t.user = this;
  t.get_lobby_url = [](void *u) -> const char * {
    svc(u).note("get_lobby_url");
    return svc(u).lobby_url.c_str();
  };
  t.set_lobby_url = [](void *u, const char *url) {
    svc(u).note(std::string("set_lobby_url:") + url);
    svc(u).lobby_url = url;
  };
  t.connect = [](void *u) {
    FakeNetplayService &s = svc(u);
    s.note("connect");
    // Read after note(), so a scenario can still decide the outcome during the call. When it is
    // false, `connected` keeps its value and only the log shows the attempt.
    if (s.connect_works) s.connected = true;
  };
  t.is_connected = [](void *u) -> int32_t { return svc(u).connected; };
  t.pump = [](void *u) { svc(u).note("pump"); };
  t.set_player_name = [](void *u, const char *name) {
    svc(u).note(std::string("set_player_name:") + name);
    svc(u).self_name = name;
  };
  // Answers null, not an empty text, when no name is stored.
  t.default_player_name = [](void *u) -> const char * {
    return svc(u).stored_name.empty() ? nullptr : svc(u).stored_name.c_str();
  };
  t.refresh_lobbies = [](void *u) { svc(u).note("refresh_lobbies"); };
  t.lobby_count = [](void *u) -> int32_t { return int32_t(svc(u).lobbies.size()); };
  // Hands out only the row. The password and host name stay in the FakeLobby, where join_lobby
  // looks them up.
  t.lobby_at = [](void *u, int32_t i, KelmNetplayLobbyRow *out) -> int32_t {
    FakeNetplayService &s = svc(u);
    if (i < 0 || i >= int(s.lobbies.size())) return 0;
    *out = s.lobbies[size_t(i)].row;
    return 1;
  };
  // With no address it answers 0 and leaves the buffer alone, whereas public_ip writes an empty
  // text before answering 0.
  t.lan_address = [](void *u, char *out, int32_t size) -> int32_t {
    FakeNetplayService &s = svc(u);
    if (s.lan_address.empty()) return 0;
    std::snprintf(out, size_t(size), "%s", s.lan_address.c_str());
    return 1;
  };
  t.public_ip = [](void *u, char *out, int32_t size) -> int32_t {
    svc(u).note("public_ip");
    std::snprintf(out, size_t(size), "%s", svc(u).public_ip.c_str());
    return !svc(u).public_ip.empty();
  };
  t.create_lobby = [](void *u, const char *name, const char *endpoint, const char *password, const LauncherSettings *,
                      int32_t lan, int32_t max) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note(std::string("create_lobby:") + name + "|" + endpoint + "|" + password + "|" + num(lan) + "|" + num(max));
    // A forced answer returns before any room state changes, so the service stays in whatever room
    // it had.
    if (s.create_answer != 0) return s.create_answer;
    s.host_room(max, s.self_name.empty() ? "Ada" : s.self_name.c_str());
    return 0;
  };
  t.join_lobby = [](void *u, const KelmNetplayLobbyRow *row, const char *password, const char *bind) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note(std::string("join_lobby:") + row->id + "|" + password + "|" + bind);
    // Stays null for a row that is not in the lobby list; such a row can still be a LAN room,
    // tested below.
    const FakeLobby *found = nullptr;
    for (const FakeLobby &l : s.lobbies)
      if (std::strcmp(l.row.id, row->id) == 0) found = &l;
    int seats = 2;
    std::string host_name = "Hostess";
    if (found) {
      // The password counts only for a locked lobby; an open one accepts any text.
      if (found->row.locked && found->password != password) return -2;
      // At least two seats are needed because the local player is put in seat 1, so a row with 0
      // or 1 players is treated as 2.
      seats = found->row.max_players > 1 ? found->row.max_players : 2;
      host_name = found->host_name;
    } else {
      bool lan = false;
      // A LAN row is known by its id, "lan:" followed by the host text: with "den" in lan_hosts,
      // the id "lan:den" gets in and any other unlisted id answers -3.
      for (const std::string &h : s.lan_hosts) lan = lan || std::string("lan:") + h == row->id;
      if (!lan) return -3;
    }
    // Reached only when the join succeeds; the refusals above have returned without disturbing the
    // current room.
    s.in_room = true;
    s.host = false;
    s.capacity = seats;
    s.members.clear();
    s.add_member(0, host_name.c_str(), false, true, 35);
    s.add_member(1, s.self_name.empty() ? "Ada" : s.self_name.c_str(), true, false, -1);
    return 0;
  };
  // Clears the room flag and the members. Capacity, session and chat are kept.
  t.leave_lobby = [](void *u, int32_t reason) {
    FakeNetplayService &s = svc(u);
    s.note("leave_lobby:" + num(reason));
    s.in_room = false;
    s.members.clear();
  };
  t.in_room = [](void *u) -> int32_t { return svc(u).in_room; };
  t.is_host = [](void *u) -> int32_t { return svc(u).host; };
  t.member_count = [](void *u) -> int32_t { return int32_t(svc(u).members.size()); };
  t.get_member = [](void *u, int32_t i, KelmLauncherCNetplayMember *out) -> int32_t {
    return copy_at(svc(u).members, i, out);
  };
  t.host_move_member = [](void *u, int32_t from, int32_t to) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note("host_move_member:" + num(from) + ">" + num(to));
    // A non-zero move_answer stands in for the result and moves nobody. Otherwise the answer is 1
    // only when the `from` slot is empty.
    if (s.move_answer != 0) return s.move_answer;
    return move(s, from, to) ? 0 : 1;
  };
  t.prepare_match = [](void *u, int32_t f) { svc(u).note("prepare_match:" + num(f)); };
  t.start_match = [](void *u, const LauncherSettings *) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note("start_match");
    if (s.start_answer != 0) return s.start_answer;
    s.started = true;
    // Every successful start gets a new number, so take_launch can be told apart from the launch
    // before it.
    s.session++;
    return 0;
  };
  t.match_started = [](void *u) -> int32_t { return svc(u).started; };
  // Only this call ends the launch. take_launch leaves `started` set, so asking again before this
  // gives the same launch.
  t.launch_done = [](void *u) {
    svc(u).note("launch_done");
    svc(u).started = false;
  };
  t.take_launch = [](void *u, KelmNetplayLaunch *out) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note("take_launch");
    if (!s.started) return 0;
    out->valid = 1;
    const KelmLauncherCNetplayMember *me = self_member(s);
    // Falls back to seat 0 when the local player is not among the members.
    out->seat = me ? me->slot : 0;
    out->session = uint32_t(s.session);
    // The host data is text in a byte array, cut and terminated to fit: a delay of 3 gives
    // "delay=3". It is built from the delay at the moment of the call, so set_input_delay must
    // come first.
    std::snprintf(reinterpret_cast<char *>(out->host_data), sizeof out->host_data, "delay=%d", s.delay);
    return 1;
  };
  t.local_address_at = [](void *u, int32_t i, KelmNetplayAddress *out) -> int32_t {
    return copy_at(svc(u).addresses, i, out);
  };
  t.kick_member = [](void *u, int32_t slot) {
    FakeNetplayService &s = svc(u);
    s.note("kick_member:" + num(slot));
    // Looks at seats only; a spectator with the same number is passed over. The loop stops after
    // the erase because the later members have shifted down.
    for (size_t i = 0; i < s.members.size(); i++)
      if (s.members[i].slot == slot && !s.members[i].is_spectator) {
        s.members.erase(s.members.begin() + long(i));
        break;
      }
  };
  // The pointer is into the service's own string and holds until the error is cleared or replaced.
  t.get_last_error = [](void *u) -> const char * { return svc(u).last_error.c_str(); };
  t.clear_last_error = [](void *u) {
    svc(u).note("clear_last_error");
    svc(u).last_error.clear();
  };
  t.input_delay = [](void *u) -> int32_t { return svc(u).delay; };
  t.set_input_delay = [](void *u, int32_t f) {
    svc(u).note("set_input_delay:" + num(f));
    svc(u).delay = f;
  };
  t.room_capacity = [](void *u) -> int32_t { return svc(u).capacity; };
  t.rollback_enabled = [](void *u) -> int32_t { return svc(u).rollback; };
  t.set_rollback = [](void *u, int32_t on) {
    svc(u).note("set_rollback:" + num(on));
    svc(u).rollback = on;
  };
  t.input_prediction = [](void *u) -> int32_t { return svc(u).prediction; };
  t.set_input_prediction = [](void *u, int32_t f) {
    svc(u).note("set_input_prediction:" + num(f));
    svc(u).prediction = f;
  };
  t.multitap_analog = [](void *u) -> int32_t { return svc(u).multitap; };
  t.set_multitap_analog = [](void *u, int32_t on) {
    svc(u).note("set_multitap_analog:" + num(on));
    svc(u).multitap = on;
  };
  t.is_connecting = [](void *u) -> int32_t { return svc(u).connecting; };
  t.lobby_kind = [](void *u) -> int32_t { return svc(u).lobby_kind; };
  t.required_package_count = [](void *u, const LauncherModel *, const KelmLauncherCNetplayCallbacks *) -> int32_t {
    return int32_t(svc(u).packages.size());
  };
  t.get_required_package = [](void *u, int32_t i, KelmLauncherCNetplayRequiredPackage *out) -> int32_t {
    return copy_at(svc(u).packages, i, out);
  };
  // Granted at once, with no consent from anyone: whoever sits in the wanted slot is swapped into
  // the old one. Answers 1 when the local player is not a member.
  t.request_seat = [](void *u, int32_t slot) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note("request_seat:" + num(slot));
    if (s.seat_answer != 0) return s.seat_answer;
    KelmLauncherCNetplayMember *me = self_member(s);
    if (!me) return 1;
    return move(s, me->slot, slot) ? 0 : 1;
  };
  t.request_swap = [](void *u, int32_t slot) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note("request_swap:" + num(slot));
    if (s.swap_answer != 0) return s.swap_answer;
    // Only records that a request is open; nobody moves here. swap_status reports 1 until
    // clear_swap_status or the scenario changes it.
    s.swap_state = 1;
    return 0;
  };
  t.pending_swap_request = [](void *u, char *name, int32_t size, int32_t *slot) -> int32_t {
    FakeNetplayService &s = svc(u);
    // An empty name means no request is waiting, and then neither output is written.
    if (s.incoming_swap_name.empty()) return 0;
    std::snprintf(name, size_t(size), "%s", s.incoming_swap_name.c_str());
    *slot = s.incoming_swap_slot;
    return 1;
  };
  t.answer_swap = [](void *u, int32_t accept) {
    FakeNetplayService &s = svc(u);
    KelmLauncherCNetplayMember *me = self_member(s);
    // Accepting exchanges the local player with the member in the requester's slot; declining only
    // drops the request. The slot is used before note() runs, since a scenario may set a new one
    // there.
    if (accept && me) move(s, me->slot, s.incoming_swap_slot);
    s.incoming_swap_name.clear();
    s.note("answer_swap:" + num(accept));  // last: a scenario may ask again at once
  };
  t.swap_status = [](void *u) -> int32_t { return svc(u).swap_state; };
  t.clear_swap_status = [](void *u) {
    svc(u).note("clear_swap_status");
    svc(u).swap_state = 0;
  };
  t.get_allow_spectators = [](void *u) -> int32_t { return svc(u).allow_spectators; };
  t.set_allow_spectators = [](void *u, int32_t on) {
    svc(u).note("set_allow_spectators:" + num(on));
    svc(u).allow_spectators = on;
  };
  t.has_spectator_table = [](void *u) -> int32_t { return svc(u).spectator_table; };
  t.spectator_slot_count = [](void *u) -> int32_t { return svc(u).spectator_slots; };
  t.first_spectator_slot = [](void *u, int32_t) -> int32_t { return svc(u).first_spectator; };
  t.report_memcard = [](void *u, int32_t state, int32_t offer) {
    FakeNetplayService &s = svc(u);
    // A negative offer is neither logged nor stored, so the member keeps the last offer.
    if (offer >= 0) s.note("report_memcard:" + num(state) + ":" + num(offer));
    KelmLauncherCNetplayMember *me = self_member(s);
    if (me && offer >= 0) me->memcard_offered = offer;
  };
  t.guest_memcards_allowed = [](void *u) -> int32_t { return svc(u).guest_memcards; };
  t.set_guest_memcards_allowed = [](void *u, int32_t on) {
    svc(u).note("set_guest_memcards_allowed:" + num(on));
    svc(u).guest_memcards = on;
  };
  t.chat_send = [](void *u, const char *text) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note(std::string("chat_send:") + text);
    // A refused text does not enter the room chat, so chat_count stays the same.
    if (s.chat_answer != 0) return s.chat_answer;
    s.say(s.self_name.empty() ? "Ada" : s.self_name.c_str(), text, true);
    return 0;
  };
  t.chat_count = [](void *u) -> int32_t { return int32_t(svc(u).room_chat.size()); };
  t.chat_get = [](void *u, int32_t i, ChatMessage *out) -> int32_t { return copy_at(svc(u).room_chat, i, out); };
  t.host_can_spectate = [](void *u) -> int32_t { return svc(u).host_can_spectate; };
  t.online_count = [](void *u) -> int32_t { return int32_t(svc(u).online.size()); };
  t.online_at = [](void *u, int32_t i, KelmNetplayOnlinePlayer *out) -> int32_t {
    return copy_at(svc(u).online, i, out);
  };
  t.server_chat_send = [](void *u, const char *text) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note(std::string("server_chat_send:") + text);
    ChatMessage c{};
    put(c.name, sizeof c.name, s.self_name);
    put(c.text, sizeof c.text, text);
    c.is_self = 1;
    // Room and server chat draw on one counter, so a serial is not used twice across the two
    // lists. No message id is set here.
    c.serial = ++s.serial;
    s.server_chat.push_back(c);
    return 0;
  };
  t.server_chat_count = [](void *u) -> int32_t { return int32_t(svc(u).server_chat.size()); };
  t.server_chat_get = [](void *u, int32_t i, ChatMessage *out) -> int32_t {
    return copy_at(svc(u).server_chat, i, out);
  };
  t.check_name = [](void *u, const char *name) -> int32_t {
    FakeNetplayService &s = svc(u);
    s.note(std::string("check_name:") + name);
    // Exact comparison, case included: 1 for a rejected name, 0 for an accepted one.
    for (const std::string &r : s.rejected_names)
      if (r == name) return 1;
    return 0;
  };
  t.report_message = [](void *u, const char *id, int32_t kind, const char *reason, const char *note) -> int32_t {
    svc(u).note(std::string("report_message:") + id + "|" + num(kind) + "|" + reason + "|" + note);
    return 0;
  };
  t.set_blocked_list = [](void *u, const char *list) {
    svc(u).note(std::string("set_blocked_list:") + list);
    svc(u).blocked = list;
  };
  t.set_browse_mode = [](void *u, int32_t mode) { svc(u).note("set_browse_mode:" + num(mode)); };
  t.automatch_offered = [](void *u) -> int32_t { return !svc(u).queues.empty(); };
  t.automatch_queue_count = [](void *u) -> int32_t { return int32_t(svc(u).queues.size()); };
  t.automatch_queue_at = [](void *u, int32_t i, KelmNetplayQueue *out) -> int32_t {
    return copy_at(svc(u).queues, i, out);
  };
  t.automatch_join = [](void *u, const char *id) -> int32_t {
    FakeNetplayService &s = svc(u);
    // Must come before note(): set afterwards, it would overwrite a state the scenario chose
    // during the call.
    s.automatch = 1;
    s.note(std::string("automatch_join:") + id);  // last: a scenario may offer a match at once
    return 0;
  };
  t.automatch_leave = [](void *u) {
    svc(u).note("automatch_leave");
    // Set after note(), so leaving ends at 0 whatever a scenario did during the call.
    svc(u).automatch = 0;
  };
  t.automatch_state = [](void *u) -> int32_t { return svc(u).automatch; };
  t.automatch_seconds = [](void *u) -> int32_t { return svc(u).automatch_secs; };
  t.automatch_waiting = [](void *u) -> int32_t { return svc(u).automatch_others; };
  t.match_offer = [](void *u, KelmNetplayOffer *out) -> int32_t {
    FakeNetplayService &s = svc(u);
    // Depends on offer_known alone; the automatch state is not consulted.
    if (!s.offer_known) return 0;
    *out = s.offer;
    return 1;
  };
  t.answer_offer = [](void *u, int32_t accept) {
    FakeNetplayService &s = svc(u);
    s.note("answer_offer:" + num(accept));
    // Accepting moves to state 3 and declining to 0. The offer itself is not withdrawn, so
    // match_offer keeps answering until offer_known is cleared.
    s.automatch = accept ? 3 : 0;
  };
  t.automatch_error = [](void *u) -> const char * { return svc(u).automatch_message.c_str(); };
  t.connection_type_count = [](void *u) -> int32_t { return int32_t(svc(u).connection_types.size()); };
  // Gives the id through the pointer and the name as the result. Past the end the name is null and
  // the id is not written.
  t.connection_type_name = [](void *u, int32_t i, int32_t *id) -> const char * {
    FakeNetplayService &s = svc(u);
    if (i < 0 || i >= int(s.connection_types.size())) return nullptr;
    *id = s.connection_types[size_t(i)].first;
    return s.connection_types[size_t(i)].second.c_str();
  };
  t.connection_type = [](void *u) -> int32_t { return svc(u).connection; };
  t.set_connection_type = [](void *u, int32_t id) {
    svc(u).note("set_connection_type:" + num(id));
    svc(u).connection = id;
  };
  // A fixed limit, 2 for LAN and 4 otherwise. create_lobby does not apply it and takes the number
  // it is given.
  t.room_max_players = [](void *, int32_t lan, int32_t) -> int32_t { return lan ? 2 : 4; };
  // Logs the request and always refuses it with -1, so the capacity stays.
  t.set_max_players = [](void *u, int32_t n) -> int32_t {
    svc(u).note("set_max_players:" + num(n));
    return -1;
  };
  t.accept_launch_record = [](void *u, const char *record, char *error, int32_t size) -> int32_t {
    return accept_record(svc(u), record, error, size);
  };
  t.on_netplay_open_2 = [](void *u, int32_t f) { svc(u).note("on_netplay_open_2:" + num(f)); };
  // Sets the service's own flag, not the ready mark in the member's record, and leaves no log
  // entry.
  t.set_local_ready = [](void *u, int32_t r) { svc(u).ready = r; };
  t.on_netplay_open = [](void *u, int32_t f) { svc(u).note("on_netplay_open:" + num(f)); };
  // Decided once, when the table is built. A negative `auth` leaves the sign-in slots null, so a
  // service that should offer sign-in needs a value of 0 or more before table() is called.
  if (auth >= 0) {
    t.sign_in_available = [](void *) -> int32_t { return 1; };
    t.start_sign_in = [](void *u) -> int32_t {
      svc(u).note("start_sign_in");
      // Sign-in does not complete by itself: auth_state stays at 1 until the scenario or sign_out
      // changes it.
      svc(u).auth = 1;
      return 0;
    };
    t.auth_state = [](void *u) -> int32_t { return svc(u).auth; };
    t.account_name = [](void *u) -> const char * { return svc(u).account.c_str(); };
    t.account_handle = [](void *u) -> const char * { return svc(u).handle.c_str(); };
    t.auth_error = [](void *) -> const char * { return ""; };
    t.sign_out = [](void *u) {
      svc(u).note("sign_out");
      svc(u).auth = 0;
    };
    // Only logs the name; account_name goes on returning the old one.
    t.set_account_name = [](void *u, const char *n) -> int32_t {
      svc(u).note(std::string("set_account_name:") + n);
      return 0;
    };
  }
  return t;
}

// Resets the screens' side alone; a FakeNetplayService keeps its room, log and counters.
void fake_netplay_reset_screens() { kui::netplay_screens_reset(); }
