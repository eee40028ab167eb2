// A fake netplay service for the launcher's netplay screens and its hand-off: it behaves as a lobby
// service would (a lobby server with rooms, LAN rooms by address, players online, server and room
// chat, seats and a spectator table, seat requests and swaps, automatch with a match offer, match
// start and launch, a launch record negotiated elsewhere) and logs every call it gets, in order,
// as "name" or "name:arguments"; and a UDP port holder for the tests of the port search.
// Test-only; the table's operations reach the service through the table's user word.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "launcher/model/records.h"
#include "launcher/netplay/chat_panel.h"
#include "launcher/netplay/lobby_files.h"

// A row of the lobby list.
inline KelmNetplayLobbyRow fake_lobby_row(const char *id, const char *name, int players, int max, bool locked = false,
                                          int latency = 30) {
  KelmNetplayLobbyRow r{};
  std::snprintf(r.id, sizeof r.id, "%s", id);
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.players = players;
  r.max_players = max;
  r.locked = locked;
  r.latency_ms = latency;
  return r;
}

struct FakeLobby {
  KelmNetplayLobbyRow row{};
  std::string password = "";  // required when row.locked
  std::string host_name = "Hostess";
};

struct FakeMember {
  KelmLauncherCNetplayMember m{};
};

struct FakeNetplayService {
  // ---- What it answers (tests set these)
  bool connect_works = true;      // connect() brings the connection up at once
  bool connected = false, connecting = false;
  std::string lobby_url = "wss://lobby.test";
  std::vector<FakeLobby> lobbies;
  std::vector<std::string> lan_hosts;  // "host:port" of LAN rooms that answer a direct join
  std::vector<KelmNetplayOnlinePlayer> online;
  std::vector<KelmNetplayAddress> addresses;  // local addresses
  std::string lan_address;                    // fallback when addresses is empty
  std::string public_ip = "203.0.113.9";
  std::vector<std::string> rejected_names;
  int auth = -1;  // -1: no sign-in operations
  std::string account = "Discordia", handle = "discordia";
  std::string last_error;
  std::string automatch_message;

  // The room
  bool in_room = false, host = false;
  std::vector<KelmLauncherCNetplayMember> members;
  int capacity = 2;
  bool spectator_table = false;
  int spectator_slots = 0, first_spectator = 8;
  bool host_can_spectate = false;
  int move_answer = 0, seat_answer = 0, swap_answer = 0, chat_answer = 0, start_answer = 0, create_answer = 0;
  int swap_state = 0;
  std::string incoming_swap_name;  // a swap request addressed to the local player ("" none)
  int incoming_swap_slot = -1;
  std::vector<ChatMessage> room_chat, server_chat;
  uint32_t serial = 0;
  int delay = 6, prediction = 10, rollback = 1, multitap = 0;
  int connection = 1;
  std::vector<std::pair<int, std::string>> connection_types = {{1, "Direct (UDP)"}, {2, "Relay (TURN)"}};
  bool started = false;  // a launch waits
  int session = 0;
  int allow_spectators = 0;
  int lobby_kind = 0;
  int guest_memcards = 1;

  // Automatch
  std::vector<KelmNetplayQueue> queues;
  int automatch = 0;  // state
  int automatch_secs = 0, automatch_others = 0;
  bool offer_known = true;
  KelmNetplayOffer offer{};

  // A launch record negotiated elsewhere, as {"session":N,"seat":S,"peer":"host:port"}: taking it
  // seats the local player and the peer and makes the match wait for take_launch, unless the peer
  // does not answer (then the match cannot be settled and last_error says why).
  std::vector<std::string> unreachable_peers;
  bool refuse_records_silently = false;  // an older service: refuses every record without a reason
  std::string stored_name;  // what default_player_name answers ("" answers null)

  // Room mod plan
  std::vector<KelmLauncherCNetplayRequiredPackage> packages;

  // ---- What it saw
  std::vector<std::string> log;
  std::string self_name;
  std::string blocked;
  int ready = -1;

  int pumps = 0;
  // Called after every logged call (a scenario's reactions: a guest arriving, a swap request).
  std::function<void(FakeNetplayService &, const std::string &)> on_call;
  // Every logged call is also printed to standard error as "np:ENTRY" (window journeys read it).
  bool echo = false;

  void note(const std::string &s);
  int count(const std::string &prefix) const;
  bool saw(const std::string &entry) const;
  // Entries that begin with the prefix, in order.
  std::vector<std::string> calls(const std::string &prefix) const;

  // Room helpers for tests
  KelmLauncherCNetplayMember &add_member(int slot, const char *name, bool self = false, bool is_host = false,
                                         int latency = 40, bool spectator = false);
  KelmLauncherCNetplayMember *member_at(int slot, bool spectator);
  void say(const char *name, const char *text, bool self = false, bool system = false, const char *account = "");
  // Becomes the host of a room of the given size with the local player in seat 1.
  void host_room(int seats, const char *self = "Ada");

  // The table whose operations reach this service.
  KelmLauncherCNetplayCallbacks table();
};

// A UDP socket holding a port on every local address until it goes out of scope.
struct HeldPort {
  int fd = -1;
  explicit HeldPort(int port) {
    fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
};

// Process-wide helper: clears what the netplay screens remember between frames.
void fake_netplay_reset_screens();
