// The netplay test host's descriptor and scenarios, shared by the host program (which opens the
// real launcher window over them) and the window test (which walks the same screens in process
// to find where to click). The NES host offers no netplay; this descriptor does, over the fake
// lobby service.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../../support/fake_netplay.h"
#include "../../support/test_host_descriptor.h"
#include "launcher/model/records.h"

// The image the host accepts: an NROM cartridge of one fill byte.
inline std::string netplay_host_image() { return test_nrom_image(0x6B); }

// Scenario "guest": a lobby server with two rooms, one locked with the password "sesame". The
// locked room has two spectator seats, the first taken by Cy, who has filled the room's chat with
// more lines than its log shows. In the room, the first chat line the player sends brings a swap
// request from the host, and every seat request is refused but one to the spectator table.
// Scenario "host": one local address, a guest who joins 40 frames after the room opens (130 ms
// away), and a lobby server that starts the match when asked.
// Scenario "handoff": a service that takes launch records (as every scenario's does), whose peer
// 203.0.113.5:7777 never answers.
inline void netplay_host_scenario(FakeNetplayService &s, const std::string &scenario) {
  s = FakeNetplayService();
  if (scenario == "guest") {
    s.lobbies.push_back({fake_lobby_row("r1", "Sunday race", 1, 2, false, 35), "", "Hostess"});
    s.lobbies.push_back({fake_lobby_row("r2", "Friends only", 1, 4, true, 60), "sesame", "Hostess"});
    s.seat_answer = 1;
    s.spectator_table = true;
    s.spectator_slots = 2;
    s.first_spectator = 4;
    auto seated = std::make_shared<bool>(false);
    s.on_call = [seated](FakeNetplayService &f, const std::string &call) {
      if (call == "pump" && f.in_room && !*seated) {
        *seated = true;
        f.add_member(4, "Cy", false, false, 50, true);
        f.say("", "Cy is watching.", false, true);
        for (int i = 1; i <= 40; i++) f.say("Cy", ("go go go " + std::to_string(i)).c_str(), false, false, "acct-Cy");
      } else if (call == "request_seat:5") {
        f.seat_answer = 0;  // the open spectator seat is granted
      } else if (call.rfind("chat_send:", 0) == 0 && f.count("chat_send:") == 1) {
        f.incoming_swap_name = "Hostess";
        f.incoming_swap_slot = 0;
      } else if (call == "answer_swap:0" && f.count("answer_swap:0") == 1) {
        f.incoming_swap_name = "Hostess";  // asks again at once: declined without a prompt
        f.incoming_swap_slot = 0;
      }
    };
  } else if (scenario == "handoff") {
    s.unreachable_peers = {"203.0.113.5:7777"};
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
    info = LauncherGameInfo{};
    describe_nes(info, netplay_host_image(), digest, 2);
    info.host_keeps_sidecars = 1;
    table = s.table();
    offer_netplay(info, &table);
  }
};
