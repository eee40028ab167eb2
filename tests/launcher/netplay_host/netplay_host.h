// The netplay test host's descriptor and scenarios, shared by the host program (which opens the
// real launcher window over them) and the window test (which walks the same screens in process
// to find where to click). The NES host offers no netplay; this descriptor does, over the fake
// lobby service.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../fake_netplay.h"
#include "launcher/digest.h"
#include "launcher/records.h"

// The image the host accepts: an NROM cartridge of one fill byte.
inline std::string netplay_host_image() {
  std::string img(16 + 32768 + 8192, char(0x6B));
  const char header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  img.replace(0, 16, header, 16);
  return img;
}

inline KelmNetplayLobbyRow netplay_host_row(const char *id, const char *name, int players, int max, int locked,
                                            int latency) {
  KelmNetplayLobbyRow r{};
  std::snprintf(r.id, sizeof r.id, "%s", id);
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.players = players;
  r.max_players = max;
  r.locked = locked;
  r.latency_ms = latency;
  return r;
}

// Scenario "guest": a lobby server with two rooms, one locked with the password "sesame". In the
// room, the first chat line the player sends brings a swap request from the host, and every later
// seat request is refused. Scenario "host": one local address, a guest who joins 40 frames after
// the room opens (130 ms away), and a lobby server that starts the match when asked.
inline void netplay_host_scenario(FakeNetplayService &s, const std::string &scenario) {
  s = FakeNetplayService();
  if (scenario == "guest") {
    s.lobbies.push_back({netplay_host_row("r1", "Sunday race", 1, 2, 0, 35), "", "Hostess"});
    s.lobbies.push_back({netplay_host_row("r2", "Friends only", 1, 4, 1, 60), "sesame", "Hostess"});
    s.seat_answer = 1;
    s.on_call = [](FakeNetplayService &f, const std::string &call) {
      if (call.rfind("chat_send:", 0) == 0 && f.count("chat_send:") == 1) {
        f.incoming_swap_name = "Hostess";
        f.incoming_swap_slot = 0;
      } else if (call == "answer_swap:0" && f.count("answer_swap:0") == 1) {
        f.incoming_swap_name = "Hostess";  // asks again at once: declined without a prompt
        f.incoming_swap_slot = 0;
      }
    };
  } else if (scenario == "online") {
    // One automatch queue: joining it brings a match offer at once; accepting it waits for the
    // other side, who lets it lapse 20 frames later. The server chat holds a line to report.
    KelmNetplayQueue q{};
    std::snprintf(q.id, sizeof q.id, "casual");
    s.queues.push_back(q);
    ChatMessage c{};
    std::snprintf(c.name, sizeof c.name, "Troll");
    std::snprintf(c.account_id, sizeof c.account_id, "acct-troll");
    std::snprintf(c.message_id, sizeof c.message_id, "msg-77");
    std::snprintf(c.text, sizeof c.text, "buy gold at example.test");
    c.serial = 1;
    s.server_chat.push_back(c);
    auto accepted_at = std::make_shared<int>(-1);
    s.on_call = [accepted_at](FakeNetplayService &f, const std::string &call) {
      if (call.rfind("automatch_join:", 0) == 0) {
        f.automatch = 2;
        std::snprintf(f.offer.opponent, sizeof f.offer.opponent, "Zed");
        std::snprintf(f.offer.queue, sizeof f.offer.queue, "Casual");
        f.offer.latency_ms = 48;
        f.offer.seconds_left = 9;
      } else if (call == "answer_offer:1") {
        *accepted_at = f.pumps;
      } else if (call == "pump" && *accepted_at >= 0 && f.pumps == *accepted_at + 20) {
        f.automatch = 0;
      }
    };
  } else {
    KelmNetplayAddress a{};
    std::snprintf(a.address, sizeof a.address, "127.0.0.1");
    std::snprintf(a.label, sizeof a.label, "Loopback");
    s.addresses.push_back(a);
    auto opened_at = std::make_shared<int>(-1);
    s.on_call = [opened_at](FakeNetplayService &f, const std::string &call) {
      if (call.rfind("create_lobby:", 0) == 0) *opened_at = f.pumps;
      if (call == "pump" && *opened_at >= 0 && f.pumps == *opened_at + 40) f.add_member(1, "Bea", false, false, 130);
    };
  }
}

// The descriptor: the NES console, netplay offered over the service's table, the image's digest.
struct NetplayHostDescriptor {
  LauncherGameInfo info{};
  KelmLauncherCNetplayCallbacks table{};
  uint8_t digest[1][32];
  void build(FakeNetplayService &s) {
    const std::string img = netplay_host_image();
    kelmui_sha256_compute(img.data() + 16, img.size() - 16, digest[0]);
    info = LauncherGameInfo{};
    info.title = "Stratovane II";
    info.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    info.console_id = "nes";
    info.media_noun = "ROM";
    info.max_players = 2;
    info.expected_sha256 = digest;
    info.expected_sha256_count = 1;
    info.host_keeps_sidecars = 1;
    table = s.table();
    info.netplay = &table;
    info.offer_netplay = 1;
  }
};
