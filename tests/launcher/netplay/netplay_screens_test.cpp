// The netplay screens in process, over a descriptor that offers netplay with the fake lobby
// service (tests/launcher/fake_netplay.h): the name prompt, the lobby list, joining locked and
// open rooms, hosting with the port search, the network settings file, host errors, launching,
// automatch and its offer, reports; the lobby's seats, spectators, drag moves and refusals, the
// swap prompt, the game-image prompt; the footer's PLAY blockers, the automatic match settings,
// host against guest settings and the match start handed to the host.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_netplay.h"
#include "imgui_internal.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay.h"
#include "netplay_walk.h"
#include "odd_files.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "watchdog.h"

namespace {

using namespace netplay_walk;


// A run of free UDP ports (at least n), so that the port search sees only what the test holds.
int free_port_run(int n) {
  // The start depends on the process id, so test processes running side by side tend to search
  // different ranges: id 12345 gives 12345 % 2000 = 345 and a start of 40000 + 345 * 8 = 42760.
  // The largest start is 55992, and the bound of 65000 keeps base + n under 65536 for the short
  // runs asked for here.
  for (int base = 40000 + int(getpid() % 2000) * 8; base < 65000; base += 97) {
    bool all = true;
    // Each port is tried with a temporary that lives for this one expression, so a run found free
    // is not kept held: the caller takes the ports itself afterwards. The first port that cannot
    // be held ends the inner loop, and the search moves on by 97.
    for (int p = base; p < base + n && all; p++) all = HeldPort(p).fd >= 0;
    if (all) return base;
  }
  // No run was found. Callers must check for this before they build a port number from the result,
  // as the hosting test does with its assertion that base is above 0.
  return -1;
}

// The fixture owns what the model only points at: the callback table, the service behind it and
// the digest. They are members so that they live as long as the model does. The order of dir and
// rom matters too, since rom is initialised from dir.
struct NetplayScreens : ::testing::Test {
  TestHost host;
  FakeNetplayService svc;
  KelmLauncherCNetplayCallbacks table{};
  std::string dir = make_temp_dir("netplay_screens");
  std::string rom = dir + "/game.nes";
  uint8_t digest[1][32];
  InFolder *in = nullptr;

  // The reset comes first because the netplay screens keep state for the whole process, such as
  // having already read the network settings file. Without it, a test's result would depend on
  // which tests ran before it. The image is described to the host with its digest, so that the
  // same file can later be verified as the game.
  void SetUp() override {
    fake_netplay_reset_screens();
    const std::string img = test_nrom_image(0x5A);
    ASSERT_TRUE(write_file(rom, img));
    describe_nes(host.info, img, digest, 2);
    in = new InFolder(dir);  // the network settings file lives in the working folder
  }
  // If an assertion in SetUp ends it early, the folder object was never made and the pointer is
  // still null, which delete accepts. The second reset keeps this test's screen state from
  // reaching tests that do not use this fixture.
  void TearDown() override {
    delete in;
    fake_netplay_reset_screens();
  }
  // The model over the service's table, as the service is now (with or without a verified image).
  LauncherModel &init(bool with_rom = true, const char *name = "Ada") {
    // The order counts: the table is filled from the service, then offered to the host, and only
    // then is the model built from the host's info. The model works through the pointer to this
    // member, so a test that later clears an entry in the table changes what the screens see.
    table = svc.table();
    offer_netplay(host.info, &table);
    // A null name leaves the settings without a player name, which is how a test reaches the name
    // prompt. Otherwise "Ada" is stored before the model exists, and no prompt gets in the way of
    // the page.
    if (name) std::snprintf(host.settings.player_name, sizeof host.settings.player_name, "%s", name);
    // A null path gives a model with no game image chosen, the state in which launches are turned
    // down and the lobby asks for the image.
    LauncherModel &m = host.init(with_rom ? rom.c_str() : nullptr);
    return m;
  }
  // The netplay page in the given mode, its first visit done.
  void open_netplay(UiHarness &ui, LauncherModel &m, int mode) {
    // The mode is 1 for LAN and 2 for online. It has to be set before the view changes, because
    // the first frames of a visit act on it: online connects to the lobby server, LAN rescans the
    // list.
    m.np_mode = mode;
    launcher_model_set_view(&m, LAUNCHER_VIEW_NETPLAY);
    ui.frames(m, 4);
  }
};

// Clicks into the field with that id (its text ends before the field's middle) and deletes it.
void clear_field(UiHarness &ui, LauncherModel &m, const char *id) {
  // The field is looked up by its id among the items the last frames drew, so the page or dialog
  // holding it must already be on screen. The assertion leaves this helper only; the calling test
  // carries on.
  const kui::LoggedItem *f = ui.find(id, "input");
  ASSERT_NE(f, nullptr) << id;
  // Clicking four units inside the right edge puts the caret after the last character, so that
  // backspace removes the text from its end. A click in the middle of longer text would leave the
  // part after the caret behind.
  ui.click_at(f->max.x - 4, (f->min.y + f->max.y) / 2, &m);
  ui.frames(m, 2);
  for (int i = 0; i < 20; i++) ui.key(SDL_SCANCODE_BACKSPACE, &m);
  ui.frames(m, 44);  // a press and its release take a frame each
}

// ---- Netplay page

TEST_F(NetplayScreens, NoNetplayScreenWithoutBothTheOfferAndTheTable) {
  table = svc.table();
  offer_netplay(host.info, &table, false);  // a table without the offer flag
  LauncherModel &a = host.init(rom.c_str());
  // With a table but no offer, the lookup the screens use for the service gives null, so they have
  // nothing to call. The second half of the test covers the reverse: an offer without a table,
  // which the model drops while it is being built.
  EXPECT_EQ(kui::np_table(&a), nullptr);
  TestHost offer_only;
  offer_only.info.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
  offer_only.info.offer_netplay = 1;
  LauncherModel &b = offer_only.init();
  EXPECT_EQ(b.netplay_offered, 0);
  UiHarness ui;
  // The view is forced to the netplay page although netplay is not offered. This shows that the
  // page itself draws nothing and calls nothing, not merely that its button is hidden.
  launcher_model_set_view(&a, LAUNCHER_VIEW_NETPLAY);
  ui.frames(a, 3);
  EXPECT_FALSE(ui.drawn("LOBBIES"));
  EXPECT_EQ(svc.count("pump"), 0) << "no netplay screen runs";
  EXPECT_EQ(svc.count("connect"), 0);
}

TEST_F(NetplayScreens, NamePromptComesOnceAVisitAndSavingRenamesTheDefaultLobby) {
  // A null name leaves the player unnamed, so the first draw of the page has to ask.
  LauncherModel &m = init(true, nullptr);
  UiHarness ui;
  open_netplay(ui, m, 2);
  EXPECT_TRUE(ui.find("Player Name", "modal")) << "no name: the prompt opens on the first draw";
  ui.click("Cancel", &m);
  ui.frames(m, 3);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_DASHBOARD) << "cancelled without a name: back to the dashboard";
  // Cancelling also clears the mark that the prompt was shown. If it stayed set, the next visit
  // would open the page with no name and no question.
  EXPECT_EQ(m.np_name_prompted, 0);
  open_netplay(ui, m, 2);
  ASSERT_TRUE(ui.find("Player Name", "modal")) << "asked again on the next visit";
  // The fake service turns down the names in this list. The name typed next must therefore leave
  // the prompt open with a message, and the stored player name empty.
  svc.rejected_names = {"Mallory"};
  type(ui, m, "Mallory");
  ui.click("Save", &m);
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("That name can't be used. Please pick another one."));
  EXPECT_STREQ(m.settings.player_name, "");
  // Retyped while the field is not being edited (Save took the focus).
  std::snprintf(m.np_name_edit, sizeof m.np_name_edit, "%s", "Ada");
  // While an ImGui text field is being edited, it works on its own copy of the text and writes
  // that copy back over the caller's buffer. Changing the buffer directly works here only because
  // the field has lost the focus.
  ui.frames(m, 2);
  ui.click("Save", &m);
  ui.frames(m, 3);
  EXPECT_FALSE(ui.find("Player Name", "modal"));
  EXPECT_STREQ(m.settings.player_name, "Ada");
  EXPECT_STREQ(m.np_host_lobby_name, "Ada's Lobby");
  EXPECT_TRUE(svc.saw("set_player_name:Ada"));
  // A lobby name the user typed survives a rename; the default one follows it.
  std::snprintf(m.np_host_lobby_name, sizeof m.np_host_lobby_name, "%s", "Friday night");
  // By now the lobby name differs from the default made from the old player name, "Ada's Lobby".
  // That difference is what tells a typed name from a default one, so renaming Ada to Bea must
  // leave it alone.
  kui::netplay_open_player_prompt(&m);
  ui.frames(m, 3);
  std::snprintf(m.np_name_edit, sizeof m.np_name_edit, "%s", "Bea");  // not focused: the prompt was opened by code
  ui.click("Save", &m);
  ui.frames(m, 3);
  EXPECT_STREQ(m.np_host_lobby_name, "Friday night");
}

TEST_F(NetplayScreens, LobbyListShowsRowsAsTheServiceGivesThem) {
  // The three rows split the cases between them: the first has a country and spectators, the
  // second has hostile text, a lock and no latency, and the third has no name and an estimated
  // latency. Each expected string below can then come from one row only.
  KelmNetplayLobbyRow a = fake_lobby_row("r1", "Sunday race", 1, 2);
  std::snprintf(a.country, sizeof a.country, "de");
  a.spectators_allowed = 1;
  a.max_spectators = 4;
  a.spectators = 2;
  KelmNetplayLobbyRow b = fake_lobby_row("r2", "%s%n%x pwn", 2, 4, true);  // peer text is never a format
  b.link_kind = 1;
  // A negative latency means it is not known. The row must then show a dash, as a number such as
  // "-1 ms" would read like a measurement.
  b.latency_ms = -1;
  KelmNetplayLobbyRow c = fake_lobby_row("r3", "", 1, 2);
  c.latency_ms = 80;
  // An estimated latency is drawn with a tilde, so 80 becomes "~80 ms". The first row keeps the
  // helper's default latency, which is where the plain "30 ms" comes from.
  c.latency_estimated = 1;
  svc.lobbies = {{a, "", "Hostess"}, {b, "", "Hostess"}, {c, "", "Hostess"}};
  LauncherModel &m = init();
  UiHarness ui;
  open_netplay(ui, m, 2);
  EXPECT_TRUE(svc.saw("connect")) << "online: the first visit connects";
  EXPECT_TRUE(svc.saw("set_browse_mode:2"));
  EXPECT_TRUE(ui.drawn("[DE]") || ui.find("DE", "tooltip")) << "the flag, or without one the code in brackets";
  EXPECT_TRUE(ui.drawn("Sunday race"));
  // This is the spectator count over the spectator limit, 2 of 4, and not the player count, which
  // is 1 of 2 for the same row. A row that allows no spectators shows "No" in that column.
  EXPECT_TRUE(ui.drawn("2/4")) << "spectators";
  EXPECT_TRUE(ui.drawn("%s%n%x pwn  [VEV-Uror] [locked]"));
  EXPECT_TRUE(ui.drawn("Unnamed lobby"));
  EXPECT_TRUE(ui.drawn("\xE2\x80\x94")) << "unknown latency";
  EXPECT_TRUE(ui.drawn("~80 ms"));
  EXPECT_TRUE(ui.drawn("30 ms"));
  EXPECT_TRUE(in_row(ui, "Unnamed lobby", "No")) << "no spectators";
  // The rows are taken from the service again as the page is drawn, so emptying the fake's list
  // shows within two frames, without a refresh being asked for.
  svc.lobbies.clear();
  ui.frames(m, 2);
  EXPECT_TRUE(ui.drawn("No lobbies yet - host one."));
  // LAN mode: the list is rescanned, not connected.
  svc.log.clear();
  // Clearing this mark makes the page treat the next frame as a first visit and request the list
  // again. The log was emptied just before, so the "connect" of the online visit cannot be
  // mistaken for one made in LAN mode.
  m.np_list_requested = 0;
  m.np_mode = 1;
  ui.frames(m, 2);
  EXPECT_FALSE(svc.saw("connect"));
  EXPECT_TRUE(svc.saw("set_browse_mode:1"));
  EXPECT_TRUE(svc.saw("refresh_lobbies"));
}

TEST_F(NetplayScreens, JoiningOpenLockedAndLanRooms) {
  // The logged join has the form id, password, bind address and port. The rows cover the three
  // ways in: no password, the password "sesame", and a LAN id that carries its own address and
  // port. The last row gives its size as 0, so the size must come from somewhere else.
  svc.lobbies = {{fake_lobby_row("r1", "Open room", 1, 2), "", "Hostess"},
                 {fake_lobby_row("r2", "Locked room", 1, 4, true), "sesame", "Hostess"},
                 {fake_lobby_row("lan:10.0.0.5:7777", "Garage", 1, 0), "", "Hostess"}};
  LauncherModel &m = init();
  UiHarness ui;
  open_netplay(ui, m, 2);
  ASSERT_TRUE(click_item(ui, m, in_row(ui, "Open room", "Join", "button")));
  const std::vector<std::string> joins = svc.calls("join_lobby:");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].rfind("join_lobby:r1||0.0.0.0:", 0), 0u) << joins[0] << ": empty password, a guest port";
  const int bind_port = std::atoi(joins[0].substr(joins[0].rfind(':') + 1).c_str());
  // A guest binds one of the 32 ports from 7778 to 7809. The range starts just above 7777, the
  // default port for hosting, so a host and a guest on one machine do not ask for the same port.
  EXPECT_GE(bind_port, 7778);
  EXPECT_LE(bind_port, 7809);
  ui.frames(m, 2);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_LOBBY) << "in the room";
  EXPECT_EQ(m.np_in_lan_room, 0);
  EXPECT_EQ(m.np_room_max_players, 2);
  ui.click("Leave Lobby", &m);
  ui.frames(m, 4);
  ASSERT_EQ(m.view, LAUNCHER_VIEW_NETPLAY);

  // Locked: the password modal, not a join.
  svc.log.clear();
  // Rows are found by the text as it is drawn, and that includes the lock mark. Searching for
  // "Locked room" alone would not name this row's text.
  ASSERT_TRUE(click_item(ui, m, in_row(ui, "Locked room  [locked]", "Join", "button")));
  EXPECT_TRUE(ui.find("Join Lobby", "modal"));
  EXPECT_EQ(svc.count("join_lobby"), 0);
  type(ui, m, "guess");
  // The lobby rows behind the dialog have buttons with the same label. The dialog is drawn after
  // them, so the last match is the one inside it.
  click_item(ui, m, last(ui, "Join", "button"));
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("Incorrect password."));
  // The wrong password is still in the field after the failed attempt. Typing without clearing it
  // would send "guesssesame".
  clear_field(ui, m, "join_password");
  type(ui, m, "sesame");
  // The Return key has to submit the password just as the button does, so the second attempt goes
  // through the keyboard.
  ui.key(SDL_SCANCODE_RETURN, &m);
  ui.frames(m, 3);
  EXPECT_EQ(svc.calls("join_lobby:").back().rfind("join_lobby:r2|sesame|0.0.0.0:", 0), 0u);
  EXPECT_FALSE(ui.find("Join Lobby", "modal"));
  EXPECT_EQ(m.np_room_max_players, 4);
  ui.frames(m, 2);
  ui.click("Leave Lobby", &m);
  ui.frames(m, 4);

  // A LAN row: a LAN room whose endpoint is the row's address, sized as a LAN room.
  ASSERT_TRUE(click_item(ui, m, in_row(ui, "Garage", "Join", "button")));
  // Joining a row whose id starts with "lan:" marks the room as a LAN room, and the rest of the id
  // becomes the endpoint shown for it. The earlier online join left the same mark at 0.
  EXPECT_EQ(m.np_in_lan_room, 1);
  EXPECT_STREQ(m.np_room_endpoint, "10.0.0.5:7777");
  EXPECT_EQ(m.np_room_max_players, 2) << "no size in the row: the LAN room size";
}

TEST_F(NetplayScreens, JoinDirectTakesOnlyAWholePortAndAddress) {
  // This is the one address and port that answers in the fake service. Direct joins to anything
  // else get no response.
  svc.lan_hosts = {"192.168.0.7:7000"};
  LauncherModel &m = init();
  UiHarness ui;
  open_netplay(ui, m, 1);
  ui.click("Join Direct", &m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.find("Join Direct", "modal"));
  const char *empty = "Enter a port from 1 to 65535.", *digits = "The port may hold digits only (1 to 65535).",
             *range = "The port must be a number from 1 to 65535.";
  // The cases sit on the edges of the rule. Zero and 65536 are just outside the range, 1 and 65535
  // just inside; eleven nines must be out of range and not wrap into it; a sign, a space or a
  // trailing letter breaks the digits rule. Leading zeros are accepted, so "007777" is a port.
  const struct {
    const char *port, *why;  // why: null when the port is taken
  } kPorts[] = {{"", empty},         {"0", range},       {"65536", range},  {"70000", range},  {"99999999999", range},
                {"7777abc", digits}, {"-1", digits},     {" 7777", digits}, {"7777", nullptr}, {"1", nullptr},
                {"65535", nullptr},  {"007777", nullptr}};
  for (const auto &c : kPorts) {
    std::snprintf(m.np_direct_port, sizeof m.np_direct_port, "%s", c.port);
    ui.frames(m, 2);
    // The page behind the dialog has a button with this label too. The dialog's button comes last
    // in drawing order, and it is the one whose enabled state depends on the port.
    const kui::LoggedItem *b = last(ui, "Join Direct", "button");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->enabled, c.why == nullptr) << c.port;
    // The reasons are compared as pointers, which works because the table and this loop use the
    // same three variables. For an accepted port the table holds null, which equals none of them,
    // so the check then demands that no reason is drawn at all.
    for (const char *why : {empty, digits, range})
      EXPECT_EQ(ui.drawn(why), why == c.why) << '"' << c.port << "\": a refused port says why, and only why";
  }
  std::snprintf(m.np_direct_port, sizeof m.np_direct_port, "%s", "7777");
  ui.frames(m, 2);
  // The port is well formed but no host answers there, so this failure comes from the service
  // after the click, unlike the ones above, which keep the button disabled.
  click_item(ui, m, last(ui, "Join Direct", "button"));
  EXPECT_TRUE(ui.drawn("No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, "
                       "and the firewall allows the game port."));
  // An address the room id cannot hold whole is refused, not cut to another host.
  std::snprintf(m.np_direct_ip, sizeof m.np_direct_ip, "%s", "very-long-host-name.lan.example.internal");
  ui.frames(m, 2);
  // The earlier attempt is already in the log, so the count is taken now and compared afterwards.
  // With "lan:" in front and ":7777" behind, this 40-character host name makes an id of 49
  // characters.
  const int joins = svc.count("join_lobby");
  click_item(ui, m, last(ui, "Join Direct", "button"));
  EXPECT_EQ(svc.count("join_lobby"), joins);
  EXPECT_TRUE(ui.drawn("That address is too long."));
  std::snprintf(m.np_direct_ip, sizeof m.np_direct_ip, "%s", "192.168.0.7");
  std::snprintf(m.np_direct_port, sizeof m.np_direct_port, "%s", "7000");
  ui.frames(m, 2);
  click_item(ui, m, last(ui, "Join Direct", "button"));
  EXPECT_EQ(svc.calls("join_lobby:").back().rfind("join_lobby:lan:192.168.0.7:7000||0.0.0.0:", 0), 0u);
  EXPECT_EQ(m.np_in_lan_room, 1);
  EXPECT_STREQ(m.np_room_endpoint, "192.168.0.7:7000");
}

TEST_F(NetplayScreens, HostingSearchesTheNextFreePortOnlineAndRefusesABusyOneOnLan) {
  // The port search is tested on real sockets. The run has to be free at the start, so that the
  // port the test holds is the only reason for the search to move on.
  const int base = free_port_run(4);
  ASSERT_GT(base, 0);
  KelmNetplayAddress eth{}, wifi{};
  std::snprintf(eth.address, sizeof eth.address, "192.168.1.20");
  std::snprintf(eth.label, sizeof eth.label, "Ethernet");
  std::snprintf(wifi.address, sizeof wifi.address, "10.1.1.4");
  svc.addresses = {eth, wifi};
  LauncherModel &m = init();
  // The port is set after the model is built and before the page is first opened. The fresh
  // temporary folder has no settings file, so the first visit does not replace it.
  std::snprintf(m.np_port, sizeof m.np_port, "%d", base);
  UiHarness ui;
  open_netplay(ui, m, 2);
  EXPECT_STREQ(m.np_host_ip, "192.168.1.20") << "the first local address";
  ui.click("Host Lobby", &m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.find("Host Lobby", "modal"));
  EXPECT_TRUE(ui.find("Ethernet (192.168.1.20)", "combo")) << "two addresses: a choice";
  // A port that is no port keeps Create Lobby disabled and says why.
  for (const char *bad : {"0", "70000", "", "7777abc"}) {
    std::snprintf(m.np_port, sizeof m.np_port, "%s", bad);
    ui.frames(m, 2);
    EXPECT_FALSE(ui.find("Create Lobby", "button")->enabled) << bad;
  }
  std::snprintf(m.np_port, sizeof m.np_port, "%d", base);
  // This text stands in the address field until a local address is known. It is not an address, so
  // a room must not be created with it even though the port is valid.
  std::snprintf(m.np_host_ip, sizeof m.np_host_ip, "Detecting...");
  ui.frames(m, 2);
  EXPECT_FALSE(ui.find("Create Lobby", "button")->enabled) << "no address yet";
  std::snprintf(m.np_host_ip, sizeof m.np_host_ip, "192.168.1.20");
  // An empty lobby name does not block creation. The call checked below carries "Netplay Lobby" in
  // its place.
  m.np_host_lobby_name[0] = 0;
  ui.frames(m, 2);
  {
    HeldPort busy(base);  // another program holds the port: the next one is taken
    ASSERT_GE(busy.fd, 0);
    ui.click("Create Lobby", &m);
    ui.frames(m, 3);
  }
  // With base held, the room must be created on base + 1. If base were 42760, the address in the
  // call would end in 42761, and the stored port, the room's endpoint and the settings file must
  // all carry that same number.
  const std::string want = "create_lobby:Netplay Lobby|192.168.1.20:" + std::to_string(base + 1) + "||0|4";
  EXPECT_TRUE(svc.saw(want)) << (svc.calls("create_lobby").empty() ? "none" : svc.calls("create_lobby")[0]);
  // The match settings go first, in order.
  const std::vector<std::string> sets = svc.calls("set_");
  ASSERT_GE(sets.size(), 3u);
  EXPECT_EQ(sets[sets.size() - 3], "set_rollback:1");
  EXPECT_EQ(sets[sets.size() - 2], "set_input_prediction:10");
  EXPECT_EQ(sets[sets.size() - 1], "set_input_delay:6");
  EXPECT_EQ(std::atoi(m.np_port), base + 1) << "the stored port follows the search";
  EXPECT_STREQ(m.np_room_endpoint, (std::string("192.168.1.20:") + std::to_string(base + 1)).c_str());
  EXPECT_EQ(read_file_bytes("saves/netplay/network settings"),
            "lobby_url=wss://lobby.test\npreferred_ip=192.168.1.20\npreferred_port=" + std::to_string(base + 1) + "\n");
  ui.frames(m, 2);
  EXPECT_EQ(m.view, LAUNCHER_VIEW_LOBBY);

  // LAN: the typed port itself must be free.
  ui.click("Leave Lobby", &m);
  ui.frames(m, 3);
  // The online search has moved the stored port to base + 1. Holding base + 1 is therefore what
  // makes the typed port busy in the LAN half of the test.
  m.np_mode = 1;
  ui.click("Host Lobby", &m);
  ui.frames(m, 3);
  svc.log.clear();
  {
    HeldPort busy(base + 1);
    ui.click("Create Lobby", &m);
    ui.frames(m, 3);
  }
  // Nothing is created on a busy port in LAN mode. The log was emptied after the dialog opened, so
  // the room created online earlier does not count.
  EXPECT_EQ(svc.count("create_lobby"), 0);
  EXPECT_TRUE(ui.drawn("Port " + std::to_string(base + 1) + " is already in use. Choose a different port for this LAN lobby."));
}

TEST_F(NetplayScreens, NetworkSettingsFileIsReadOnceAndRefusesWhatIsNoPortOrAddress) {
  ASSERT_EQ(system("mkdir -p saves/netplay"), 0);
  // The file mixes what the reader must cope with: a line without a known key, a line ending in a
  // carriage return, and a second address line that is empty. The empty one must not wipe out the
  // address read before it.
  ASSERT_TRUE(write_file("saves/netplay/network settings",
                         "junk line\npreferred_port=7001\r\nlobby_url=wss://mine.example\npreferred_ip=10.9.9.9\n"
                         "preferred_ip=\n"));
  KelmNetplayAddress a{}, b{};
  std::snprintf(a.address, sizeof a.address, "192.168.1.20");
  std::snprintf(b.address, sizeof b.address, "10.9.9.9");
  // The preferred address is the second of the two. Picking the first local address, as happens
  // without a preference, would give a different result and fail the check.
  svc.addresses = {a, b};
  // With the server out of reach, the page has to say so. The connection is still attempted once,
  // and the settings that were read stay in use.
  svc.connect_works = false;  // the lobby server does not answer
  LauncherModel &m = init();
  UiHarness ui;
  open_netplay(ui, m, 2);
  EXPECT_STREQ(m.np_port, "7001");
  EXPECT_STREQ(m.np_lobby_url, "wss://mine.example");
  EXPECT_STREQ(m.np_host_ip, "10.9.9.9") << "the preferred address among the local ones";
  EXPECT_TRUE(svc.saw("set_lobby_url:wss://mine.example"));
  EXPECT_TRUE(svc.saw("on_netplay_open:1"));
  EXPECT_TRUE(svc.saw("on_netplay_open_2:1"));
  EXPECT_TRUE(svc.saw("connect"));
  EXPECT_STREQ(m.np_status, "Could not reach lobby server.") << "no connection, no attempt under way";
  // Network Settings: Save hands the URL over and writes the three lines in order.
  ui.click("Network Settings", &m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.find("Network Settings", "modal"));
  EXPECT_STREQ(m.np_lobby_url, "wss://mine.example") << "opened with the service's URL";
  // Saving takes the URL from this field, so the old one has to go before the new one is typed;
  // the two would otherwise be joined into one text.
  clear_field(ui, m, "lobby_server_url");
  type(ui, m, "wss://other.example");
  ui.click("Save", &m);
  ui.frames(m, 3);
  EXPECT_TRUE(svc.saw("set_lobby_url:wss://other.example"));
  EXPECT_EQ(read_file_bytes("saves/netplay/network settings"),
            "lobby_url=wss://other.example\npreferred_ip=10.9.9.9\npreferred_port=7001\n");
  // Read once per process: a second visit does not read the file again.
  const int opens = svc.count("on_netplay_open:");
  launcher_model_set_view(&m, LAUNCHER_VIEW_DASHBOARD);
  open_netplay(ui, m, 2);
  EXPECT_EQ(svc.count("on_netplay_open:"), opens);

  // Values that are no port, or an address too long to keep whole, are refused and named.
  const struct {
    const char *line, *status;
  } kRefused[] = {
      {"preferred_port=7777abc", "Network settings: the preferred_port is not a port from 1 to 65535; it was not used."},
      {"preferred_port=0", "Network settings: the preferred_port is not a port from 1 to 65535; it was not used."},
      {"preferred_port=70000", "Network settings: the preferred_port is not a port from 1 to 65535; it was not used."},
  };
  // Every case gets a new host and model and calls the loader directly, which goes around the rule
  // that a visit reads the file only once. A refused value must leave the default of 7777 in place
  // and name the key in the status line.
  for (const auto &c : kRefused) {
    ASSERT_TRUE(write_file("saves/netplay/network settings", std::string(c.line) + "\n"));
    TestHost other;
    other.info = host.info;
    LauncherModel &o = other.init();
    kui::np_load_network_settings(&o);
    EXPECT_STREQ(o.np_port, "7777") << c.line;
    EXPECT_STREQ(o.np_status, c.status) << c.line;
  }
  // Eighty characters are more than the 63 that an address may have. Keeping the first 63 would
  // name some other host, so the value is dropped whole and the field stays at "Detecting...".
  const std::string long_ip(80, '1');
  ASSERT_TRUE(write_file("saves/netplay/network settings", "preferred_ip=" + long_ip + "\n"));
  TestHost other;
  other.info = host.info;
  LauncherModel &o = other.init();
  kui::np_load_network_settings(&o);
  EXPECT_STREQ(o.np_host_ip, "Detecting...") << "not cut to another address";
  EXPECT_STREQ(o.np_status, "Network settings: the preferred_ip is longer than 63 characters; it was not used.");
}

// Only a regular file of settings size is read, and the save replaces the file whole: a pipe, a
// device or a link loop there is neither waited on nor replaced, a huge file is not read, a kill
// mid-save leaves the old file or the new one, and the rest of an over-long line is no line.
TEST_F(NetplayScreens, NetworkSettingsFileIsReadAndWrittenAsEveryOtherSettingsFile) {
  ASSERT_EQ(system("mkdir -p saves/netplay"), 0);
  const std::string file = "saves/netplay/network settings";
  LauncherModel &m = init();
  // Two of the five kinds may be written to: the huge file is a regular file and is replaced, and
  // the dangling link is followed to its target. The pipe, the link to a device and the link loop
  // have to be left as they were found.
  for (OddFile kind : {OddFile::fifo, OddFile::dev_zero_link, OddFile::dangling_link, OddFile::link_loop,
                       OddFile::sparse_huge}) {
    SCOPED_TRACE(odd_file_name(kind));
    ASSERT_TRUE(make_odd_file(kind, file));
    // The kind is noted before loading and saving, so that it can be shown afterwards that neither
    // call swapped the odd file for an ordinary one.
    const std::string before = file_kind(file);
    // Opening a pipe that nobody writes to can block for good, and a device such as /dev/zero
    // never ends. The watchdog turns such a hang into a failed expectation, so the rest of the
    // suite can go on. The body gives 0 only if the default port was kept.
    const int loaded = run_with_watchdog(
        [&] {
          TestHost other;
          other.info = host.info;
          LauncherModel &o = other.init();
          kui::np_load_network_settings(&o);
          return std::strcmp(o.np_port, "7777") == 0 ? 0 : 1;
        },
        20);
    EXPECT_EQ(loaded, 0) << "skipped at once, the defaults kept";
    // The comma drops whatever the save gives back and makes the result 0. What counts here is
    // that the call returns in time; what it did to the file is checked just below.
    EXPECT_EQ(run_with_watchdog([&] { return kui::np_save_network_settings(&m), 0; }, 20), 0) << "the save never waits";
    if (kind == OddFile::sparse_huge) {
      EXPECT_EQ(read_file_bytes(file), "lobby_url=wss://lobby.test\npreferred_ip=Detecting...\npreferred_port=7777\n");
    } else if (kind == OddFile::dangling_link) {
      EXPECT_EQ(file_kind(file), "a link to a file") << "written where the link leads";
    } else {
      EXPECT_EQ(file_kind(file), before) << "refused, never replaced";
    }
    // This clears the name ending in ".gone" after each round, so a file written there through the
    // dangling link does not remain for the next kind or for the check of the folder's entries.
    unlink((file + ".gone").c_str());
  }
  unlink(file.c_str());
  // An empty folder shows that neither the saves that went through nor the refused ones left a
  // file behind.
  EXPECT_EQ(entries("saves/netplay"), std::set<std::string>{}) << "no temporary left beside it";

  // A lobby_url line past 319 characters whose tail would read as a port of its own.
  ASSERT_TRUE(write_file(file, "lobby_url=" + std::string(309, 'u') + "preferred_port=9999\n"));
  TestHost other;
  other.info = host.info;
  LauncherModel &o = other.init();
  kui::np_load_network_settings(&o);
  EXPECT_STREQ(o.np_port, "7777");
  EXPECT_STREQ(o.np_status, "Network settings: the lobby_url is longer than 255 characters; it was not used.");

  // Killed while saving, over and over: the file is always one of the two saves, whole.
  const std::string a = "lobby_url=wss://lobby.test\npreferred_ip=Detecting...\npreferred_port=7001\n";
  const std::string b = "lobby_url=wss://lobby.test\npreferred_ip=Detecting...\npreferred_port=7002\n";
  // The file starts as one of the two accepted texts, so a kill before the first save has finished
  // also leaves a whole file to find.
  ASSERT_TRUE(write_file(file, a));
  // The rounds alternate between the two ports, 7002 on even rounds and 7001 on odd ones, so a
  // save changes the contents from the round before. The second function judges the file: anything
  // but one of the two complete texts counts as torn.
  const int torn = kill_during_saves(
      [&](int round) {
        std::snprintf(m.np_port, sizeof m.np_port, "%s", round % 2 ? "7001" : "7002");
        kui::np_save_network_settings(&m);
      },
      [&] {
        const std::string now = read_file_bytes(file);
        return now == a || now == b;
      },
      40);
  EXPECT_EQ(torn, 0);
}

TEST_F(NetplayScreens, HostErrorCodesBecomeMessages) {
  LauncherModel &m = init();
  // The last two codes are not known to the launcher and are shown as they came. The final one
  // holds format directives, which must appear as plain text; passing it on as a format would read
  // arguments that do not exist.
  const struct {
    const char *code, *status;
  } kCodes[] = {
      {"need_players", "Need two players before starting."},
      {"not_host", "Only the host can start the match."},
      {"game_mismatch", "This lobby is for a different game."},
      {"cooldown", "Matchmaking: Cooldown For Declining"},
      {"wat_is_this", "Lobby error: wat_is_this"},
      {"%s%s%n", "Lobby error: %s%s%n"},
  };
  for (const auto &c : kCodes) {
    svc.last_error = c.code;
    kui::np_ingest_last_error(&m, &table);
    EXPECT_STREQ(m.np_status, c.status) << c.code;
    // The code is taken from the service once. If it stayed there, the next frame would report it
    // again and overwrite any newer status.
    EXPECT_TRUE(svc.last_error.empty()) << "cleared after each code";
  }
  svc.last_error = "cooldown";
  // When the service gives its own text for the cooldown, that text replaces the built-in wording
  // seen in the table above.
  svc.automatch_message = "wait 30 s";
  kui::np_ingest_last_error(&m, &table);
  EXPECT_STREQ(m.np_status, "Matchmaking: wait 30 s");
  // A rejected name is more than a message. The stored name is emptied and the prompt opens with
  // the reason, so the player cannot go on under a name the server turned down. A rejected lobby
  // name opens the host dialog in the same way.
  svc.last_error = "name_rejected";
  kui::np_ingest_last_error(&m, &table);
  EXPECT_STREQ(m.settings.player_name, "");
  EXPECT_EQ(m.np_name_modal_open, 1);
  EXPECT_STREQ(m.np_name_error, "That name can't be used. Please pick another one.");
  svc.last_error = "lobby_name_rejected";
  kui::np_ingest_last_error(&m, &table);
  EXPECT_EQ(m.np_host_modal_open, 1);
  EXPECT_STREQ(m.np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
}

TEST_F(NetplayScreens, ALaunchIsTakenOnlyWithAVerifiedImageAndARefusalIsReportedOnce) {
  // Without a verified image: refused, told once, never taken again.
  LauncherModel &m = init(false);
  // The service now has a match waiting to be picked up. The model was built without an image, so
  // the first frames of the page must turn it down and tell the service.
  svc.started = true;
  UiHarness ui;
  open_netplay(ui, m, 2);
  EXPECT_STREQ(m.np_status, "Cannot start: select your ROM first.");
  EXPECT_EQ(svc.count("launch_done"), 1);
  ui.frames(m, 5);
  // The count stays at one over the five further frames. Asking again every frame would bring the
  // same refusal each time and replace whatever status came after it.
  EXPECT_EQ(svc.count("take_launch"), 1) << "the host was told; no retry every frame";
  EXPECT_EQ(m.exit_request, 0);

  // The mods refuse the image: reported to the host once as well.
  host.mods.commit_answer = 1;
  // The mod table has to be attached before the host's info is copied to the second host below,
  // because the copy takes over the pointer to it.
  host.with_mods();
  KelmLauncherCModCallbacks &mods = host.mods_table;
  // Lambdas without captures convert to the plain function pointers the table holds. An answer of
  // 0 means the mods do not accept the image, and the text from the other function becomes the
  // reason shown.
  mods.apply_for_rom = [](void *, const char *) -> int32_t { return 0; };
  mods.last_error = [](void *) -> const char * { return "the soundtrack mod needs its folder"; };
  TestHost second;
  second.info = host.info;
  std::snprintf(second.settings.player_name, sizeof second.settings.player_name, "Ada");
  LauncherModel &n = second.init(rom.c_str());
  // The image itself passes here, which separates this refusal from the first one: only the mods
  // are left to stop the launch.
  ASSERT_TRUE(launcher_model_can_launch(&n));
  svc.started = true;
  svc.log.clear();
  // The launch is tried five times by direct call, with no page in between. The first try takes
  // the waiting record and reports the refusal; the other four ask and find nothing, hence five
  // takes but one report.
  for (int i = 0; i < 5; i++) kui::np_try_launch(&n);
  EXPECT_EQ(svc.count("launch_done"), 1);
  EXPECT_EQ(svc.count("take_launch"), 5) << "asked again, but nothing waits after the refusal";
  EXPECT_STREQ(n.np_status, "Cannot start: the soundtrack mod needs its folder");
  EXPECT_STREQ(n.mod_status, "the soundtrack mod needs its folder");
  EXPECT_EQ(n.exit_request, 0);

  // Taken: the record goes into the settings and the launcher ends with play.
  mods.apply_for_rom = [](void *, const char *) -> int32_t { return 1; };
  svc.started = true;
  svc.session = 41;
  // The local player sits in seat 3, and that is the seat the launch record has to carry. A number
  // other than 0 shows that the seat is really passed on and not left at its default.
  svc.add_member(3, "Ada", true);
  kui::np_try_launch(&n);
  KelmNetplayLaunch got{};
  // The settings keep the record as raw bytes, so it is copied into a proper structure before its
  // fields are read. The sizes on both sides have to agree, which is why the size is taken from
  // the record's type.
  std::memcpy(&got, n.settings.netplay_match, sizeof got);
  EXPECT_EQ(got.valid, 1);
  EXPECT_EQ(got.seat, 3);
  EXPECT_EQ(got.session, 41u);
  EXPECT_EQ(n.exit_request, LAUNCHER_EXIT_PLAY);
}

TEST_F(NetplayScreens, AutomatchQueuesAndTheMatchOffer) {
  KelmNetplayQueue q1{}, q2{};
  std::snprintf(q1.id, sizeof q1.id, "ranked");
  std::snprintf(q1.label, sizeof q1.label, "Ranked");
  std::snprintf(q1.release, sizeof q1.release, "1.2");
  std::snprintf(q2.id, sizeof q2.id, "casual");
  std::snprintf(q2.description, sizeof q2.description, "Anything goes");
  // With a single queue there is nothing to choose, so the button joins at once. The second queue
  // is added later to bring up the list.
  svc.queues = {q1};
  LauncherModel &m = init();
  UiHarness ui;
  open_netplay(ui, m, 2);
  ASSERT_TRUE(ui.drawn("\xE2\x9A\xA1 Automatch"));
  ui.click("\xE2\x9A\xA1 Automatch", &m);
  ui.frames(m, 3);
  EXPECT_TRUE(svc.saw("automatch_join:")) << "one queue: joined with an empty id";
  // The button's label doubles as the clock: 75 seconds is drawn as 1:15. It is then found by that
  // exact text for the click that leaves the queue, so the value must not change in between.
  svc.automatch_secs = 75;
  svc.automatch_others = 2;
  ui.frames(m, 2);
  EXPECT_TRUE(ui.drawn("\xE2\x9A\xA1 Queued 1:15"));
  EXPECT_TRUE(ui.drawn("2 waiting"));
  EXPECT_TRUE(ui.find("Others are waiting in this queue - click to leave", "tooltip"));
  ui.click("\xE2\x9A\xA1 Queued 1:15", &m);
  ui.frames(m, 3);
  EXPECT_TRUE(svc.saw("automatch_leave"));

  svc.queues = {q1, q2};
  ui.click("\xE2\x9A\xA1 Automatch", &m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.find("Automatch", "modal"));
  EXPECT_TRUE(ui.drawn("Release 1.2"));
  EXPECT_TRUE(ui.drawn("Anything goes"));
  // The second queue has an id but no label, so its button falls back to the id. The first one has
  // both and would be shown as "Ranked".
  ui.click("casual", &m);
  ui.frames(m, 3);
  EXPECT_TRUE(svc.saw("automatch_join:casual"));

  // The offer, counting down, then the wait for the other side.
  svc.automatch = 2;
  // The doubled percent signs are for the formatting call here, which leaves "%n%s Zed" in the
  // offer. The dialog then has to draw that name as it is, in the title lines and again in the
  // waiting message.
  std::snprintf(svc.offer.opponent, sizeof svc.offer.opponent, "%%n%%s Zed");
  std::snprintf(svc.offer.queue, sizeof svc.offer.queue, "Casual");
  svc.offer.latency_ms = 48;
  svc.offer.seconds_left = 4;
  ui.frames(m, 3);
  ASSERT_TRUE(ui.find("Match found", "modal"));
  EXPECT_TRUE(ui.drawn("%n%s Zed"));
  EXPECT_TRUE(ui.drawn("Queue: Casual"));
  EXPECT_TRUE(ui.drawn("Estimated latency: ~48 ms"));
  EXPECT_TRUE(ui.drawn("Auto-declines in 4s"));
  // The lookup comes first so that a missing button does not lead to reading through null. The
  // button may be absent or disabled while an offer is open; it only must not be usable.
  EXPECT_FALSE(ui.find("\xE2\x9A\xA1 Automatch", "button") && ui.find("\xE2\x9A\xA1 Automatch")->enabled);
  ui.click("Accept", &m);
  ui.frames(m, 3);
  EXPECT_TRUE(svc.saw("answer_offer:1"));
  EXPECT_TRUE(ui.drawn("Waiting for %n%s Zed to accept..."));
  EXPECT_FALSE(ui.drawn("Decline")) << "no buttons while the other side answers";
  // The service dropping the offer is the only signal that the other side did not accept. The
  // dialog and the model's flag for it must both go away.
  svc.automatch = 0;
  ui.frames(m, 3);
  EXPECT_FALSE(ui.find("Match found", "modal"));
  EXPECT_EQ(m.np_offer_popup_open, 0);
}

TEST_F(NetplayScreens, AReportSendsItsReasonAndRefusesAnUnknownOne) {
  LauncherModel &m = init();
  UiHarness ui;
  open_netplay(ui, m, 2);
  // As the player menu's "Report Message..." leaves it.
  std::snprintf(m.np_report_message_id, sizeof m.np_report_message_id, "msg-17");
  std::snprintf(m.np_report_player, sizeof m.np_report_player, "Troll");
  m.np_report_reason = 9;  // no such reason
  m.np_report_modal_open = 1;
  ui.frames(m, 3);
  ASSERT_TRUE(ui.find("Report Message", "modal"));
  EXPECT_TRUE(ui.find("Choose a reason", "combo")) << "not shown as Harassment";
  ui.click("Send Report", &m);
  ui.frames(m, 3);
  // The reason number 9 has no entry, so nothing may be sent, and the dialog stays open with a
  // message. Falling back to the first reason would file a report the player did not choose.
  EXPECT_EQ(svc.count("report_message"), 0);
  EXPECT_TRUE(ui.drawn("Choose a reason for the report."));
  // Reason 4 is "Spam" in the list and goes out as "spam", between the message id and the note.
  m.np_report_reason = 4;
  std::snprintf(m.np_report_note, sizeof m.np_report_note, "floods the room");
  ui.frames(m, 2);
  EXPECT_TRUE(ui.find("Spam", "combo"));
  ui.click("Send Report", &m);
  ui.frames(m, 3);
  EXPECT_TRUE(svc.saw("report_message:msg-17|1|spam|floods the room"));
  EXPECT_FALSE(ui.find("Report Message", "modal"));
  EXPECT_STREQ(m.np_status, "Report sent to the moderation queue.");
}

TEST_F(NetplayScreens, BlockedAccountsAreSentOncePerConnectionAndHiddenFromThePlayersOnline) {
  // The moderation list belongs to the process, not to the model, so it is pointed at this test's
  // own folder before entries are made. Level 2 blocks an account, level 1 only ignores it, and
  // level 0 removes the entry.
  kelm_moderation_load(dir.c_str());
  kelm_moderation_set("acct-cy", "Cy", 2);
  kelm_moderation_set("acct-dee", "Dee", 1);
  KelmNetplayOnlinePlayer cy{}, dee{};
  std::snprintf(cy.name, sizeof cy.name, "Cy");
  std::snprintf(cy.account_id, sizeof cy.account_id, "acct-cy");
  std::snprintf(dee.name, sizeof dee.name, "Dee");
  std::snprintf(dee.account_id, sizeof dee.account_id, "acct-dee");
  svc.online = {cy, dee};
  LauncherModel &m = init();
  UiHarness ui;
  open_netplay(ui, m, 2);
  // Only the blocked account is sent to the service. The ignored one is handled on this side: Dee
  // stays in the list of players with a mark, while Cy is left out of it.
  EXPECT_EQ(svc.calls("set_blocked_list:"), std::vector<std::string>{"set_blocked_list:acct-cy"});
  EXPECT_FALSE(ui.drawn("Cy")) << "blocked: not listed";
  EXPECT_TRUE(in_row(ui, "Dee", "(ignored)"));
  ui.frames(m, 3);
  EXPECT_EQ(svc.count("set_blocked_list:"), 1) << "once per connection";
  // The page has to see the connection down for at least one frame. Setting it false and true
  // again without drawing in between would look like one unbroken connection.
  svc.connected = false;
  ui.frames(m, 2);
  svc.connected = true;
  ui.frames(m, 2);
  EXPECT_EQ(svc.count("set_blocked_list:"), 2) << "again after a reconnection";
  kelm_moderation_set("acct-dee", "Dee", 2);
  ui.frames(m, 2);
  EXPECT_EQ(svc.calls("set_blocked_list:").back(), "set_blocked_list:acct-cy;acct-dee") << "and when it changes";
  // The entries would outlive this test, since the list is shared by the whole process, so both
  // are removed by hand.
  kelm_moderation_set("acct-cy", nullptr, 0);
  kelm_moderation_set("acct-dee", nullptr, 0);
}

TEST_F(NetplayScreens, ServerChatAndPlayersOnlineNeedWidthHeightAndAConnection) {
  KelmNetplayOnlinePlayer me{}, other{};
  std::snprintf(me.name, sizeof me.name, "Ada");
  me.is_self = 1;
  std::snprintf(other.name, sizeof other.name, "Bea");
  std::snprintf(other.account_id, sizeof other.account_id, "acct-bea");
  other.in_lobby = 1;
  other.hosting = 1;
  svc.online = {me, other};
  LauncherModel &m = init();
  // The panels need room, so the window is 1100 by 880 units, above the width at which they are
  // dropped. The other player is both in a lobby and hosting, and the list shows the stronger of
  // the two, "Hosting".
  UiHarness wide(1100, 880);
  open_netplay(wide, m, 2);
  EXPECT_TRUE(wide.drawn("PLAYERS ONLINE"));
  EXPECT_TRUE(wide.drawn("(you)"));
  EXPECT_TRUE(wide.drawn("Hosting"));
  EXPECT_TRUE(wide.drawn("SERVER CHAT"));
}

TEST_F(NetplayScreens, NarrowOrShortWindowsDropTheSidePanels) {
  KelmNetplayOnlinePlayer me{};
  std::snprintf(me.name, sizeof me.name, "Ada");
  me.is_self = 1;
  svc.online = {me};
  LauncherModel &m = init();
  // A width of 700 lies under both limits at once, 880 for the side panels and 708 for the footer,
  // so one window covers both changes.
  UiHarness narrow(700, 560);
  open_netplay(narrow, m, 2);
  EXPECT_FALSE(narrow.drawn("PLAYERS ONLINE")) << "below 880 units";
  EXPECT_TRUE(narrow.drawn("Actions")) << "below 708 units the footer folds into a menu";
}

// ---- Lobby

struct LobbyScreen : NetplayScreens {
  // The model belongs to the host object in the base fixture; this pointer is null until enter has
  // been called, so a test using it must enter a room first.
  LauncherModel *m = nullptr;
  // The room is set up in the service before the model is built and the lobby page is shown. As
  // host, the local player has seat 0; as guest, the host has seat 0 and Ada seat 1. Anything the
  // model reads from the host's info while it is built, such as the console name, must be changed
  // before this call.
  void enter(bool host_room, bool with_rom = true) {
    if (host_room) svc.host_room(4);
    else {
      svc.in_room = true;
      svc.capacity = 4;
      svc.add_member(0, "Hostess", false, true, 35);
      // The local player has no latency to itself, so -1 is given, the value that stands for
      // unknown.
      svc.add_member(1, "Ada", true, false, -1);
    }
    m = &init(with_rom);
    launcher_model_set_view(m, LAUNCHER_VIEW_LOBBY);
  }
};

TEST_F(LobbyScreen, SnapshotSeatsSpectatorsAndWhoIsNotReady) {
  // This test fills the snapshot by direct calls and draws nothing, so that the counts can be
  // checked apart from the page. The odd members are there to be left out: seat 9 does not exist
  // in a room of three.
  svc.host_room(3);
  svc.add_member(1, "Bea", false, false, 120).ready = 0;
  svc.add_member(9, "Far away");  // no such seat
  svc.spectator_table = true;
  svc.spectator_slots = 6;         // capped at 4
  // Spectator seats are numbered from this value on. With a start of 8 and a cap of 4 they are 8
  // to 11: Cy at 8 has index 0, and the member at 13 would have index 5 and is dropped.
  svc.first_spectator = 8;
  svc.add_member(8, "Cy", false, false, 60, true);
  svc.add_member(13, "Outside", false, false, 60, true);  // beyond the table
  LauncherModel &m = init();
  kui::LobbySnapshot s;
  kui::np_lobby_snapshot(&m, &table, &s);
  EXPECT_EQ(s.seat_count, 3);
  EXPECT_EQ(m.np_room_max_players, 3) << "the capacity is remembered";
  EXPECT_EQ(s.spectator_count, 4);
  // Only the host and Bea count as seated. Spectators are left out, because this number decides
  // whether there are enough players to start.
  EXPECT_EQ(s.seated, 2);
  EXPECT_TRUE(s.spectator_used[0]);
  EXPECT_FALSE(s.spectator_used[1] || s.spectator_used[2] || s.spectator_used[3]);
  EXPECT_EQ(s.not_ready_count, 1) << "the host never counts";
  EXPECT_STREQ(s.not_ready_names, "Bea");
  EXPECT_TRUE(s.is_host);
  EXPECT_FALSE(s.local_game_missing);
  svc.first_spectator = 0;  // hides the table
  // A room of one cannot hold a match, so the answer is ignored and the 3 remembered from the
  // first snapshot is used.
  svc.capacity = 1;         // no usable capacity: the remembered one
  kui::np_lobby_snapshot(&m, &table, &s);
  EXPECT_EQ(s.spectator_count, 0);
  EXPECT_EQ(s.seat_count, 3);
  // Now the remembered size and the service's callback are both gone, so the fallback of four
  // seats is all that is left.
  m.np_room_max_players = 0;
  table.room_capacity = nullptr;
  kui::np_lobby_snapshot(&m, &table, &s);
  EXPECT_EQ(s.seat_count, 4) << "the model's default room size";
  // Four seats show as two consoles only when the service says so.
  svc.capacity = 4;
  // Taking the table again brings back the capacity callback cleared above. Without the link
  // callback, the room's kind alone decides, and four seats are not enough by themselves to make
  // it a linked room.
  table = svc.table();
  table.psx_link_available = nullptr;
  kui::np_lobby_snapshot(&m, &table, &s);
  EXPECT_FALSE(s.link_mode);
  svc.lobby_kind = 1;
  kui::np_lobby_snapshot(&m, &table, &s);
  EXPECT_TRUE(s.link_mode);
}

TEST_F(LobbyScreen, HostDragsRowsAndRefusalsAreNamed) {
  enter(true);
  svc.add_member(1, "Bea", false, false, 70);
  UiHarness ui;
  ui.frames(*m, 4);
  ASSERT_TRUE(ui.drawn("PLAYERS"));
  EXPECT_TRUE(ui.drawn("  2 / 4 seated"));
  EXPECT_TRUE(ui.drawn("Drag a row to move a player to another seat."));
  const kui::LoggedItem *p2 = ui.find("P2", "handle");
  const kui::LoggedItem *p3 = ui.find("P3", "text");
  ASSERT_TRUE(p2 && p3);
  // The drop point is 80 units to the right of the target's label, which lies inside the row.
  // Labels count from 1 and seats from 0, so dragging P2 to P3 is logged as a move from 1 to 2.
  drag(ui, *m, centre(p2), ImVec2(p3->max.x + 80, centre(p3).y));
  EXPECT_TRUE(svc.saw("host_move_member:1>2"));
  EXPECT_EQ(svc.member_at(2, false) ? std::string(svc.member_at(2, false)->name) : "", "Bea");
  // An answer other than 0 means the service refused the move. Bea stays in P3, and the status
  // names both the member and the seat that was asked for.
  svc.move_answer = 5;
  ui.frames(*m, 2);
  const kui::LoggedItem *p3h = ui.find("P3", "handle");
  const kui::LoggedItem *p4 = ui.find("P4", "text");
  ASSERT_TRUE(p3h && p4);
  drag(ui, *m, centre(p3h), ImVec2(p4->max.x + 80, centre(p4).y));
  EXPECT_STREQ(m->np_status, "Could not move Bea to P4.");
  // Kick: the host's button on another member's row, none on the host's own.
  EXPECT_TRUE(ui.find("Cannot kick the host", "tooltip"));
  ASSERT_TRUE(click_item(ui, *m, in_row(ui, "Bea", "Kick player", "tooltip")));  // the tooltip notes its button
  // Bea is in seat 2, since the first move went through and the second did not. The number shows
  // that the kick follows the member and not the row she started in.
  EXPECT_TRUE(svc.saw("kick_member:2"));
  EXPECT_FALSE(ui.drawn("Bea"));
}

TEST_F(LobbyScreen, GuestAsksForSeatsAndSwapsAndIsToldWhenRefused) {
  enter(false);
  svc.add_member(2, "Cy", false, false, 50);
  UiHarness ui;
  ui.frames(*m, 4);
  EXPECT_EQ(ui.find("P1", "handle"), nullptr) << "the host's row cannot be dragged by a guest";
  EXPECT_TRUE(ui.find("Only the host can kick", "tooltip"));
  const kui::LoggedItem *mine = ui.find("P2", "handle");
  ASSERT_NE(mine, nullptr);
  const kui::LoggedItem *p4 = ui.find("P4", "text");
  // A guest cannot move anyone, only ask. An answer of 1 refuses the seat, and 0 on the next try
  // grants it; P4 is seat 3 in the logged request.
  svc.seat_answer = 1;
  drag(ui, *m, centre(mine), ImVec2(p4->max.x + 80, centre(p4).y));
  EXPECT_TRUE(svc.saw("request_seat:3"));
  EXPECT_STREQ(m->np_status, "Could not move to P4 (seat refused by the host).");
  svc.seat_answer = 0;
  drag(ui, *m, centre(ui.find("P2", "handle")), ImVec2(p4->max.x + 80, centre(ui.find("P4", "text")).y));
  EXPECT_EQ(svc.member_at(3, false) ? std::string(svc.member_at(3, false)->name) : "", "Ada") << "seat granted";
  // A taken seat: a swap request, and what comes of it.
  svc.swap_answer = 1;
  drag(ui, *m, centre(ui.find("P4", "handle")), ImVec2(ui.find("P3", "text")->max.x + 80, centre(ui.find("P3", "text")).y));
  EXPECT_TRUE(svc.saw("request_swap:2"));
  EXPECT_STREQ(m->np_status, "Could not ask Cy to swap seats.");
  // A state of -1 is a swap that was turned down, and 1 is one still waiting. Pressing OK has to
  // clear it in the service, or the same message would come back on the next frame.
  svc.swap_state = -1;
  ui.frames(*m, 2);
  EXPECT_TRUE(ui.drawn("That player kept their seat."));
  ui.click("OK", m);
  ui.frames(*m, 3);
  EXPECT_TRUE(svc.saw("clear_swap_status"));
  svc.swap_state = 1;
  ui.frames(*m, 2);
  EXPECT_TRUE(ui.drawn("Waiting for the other player to accept the seat swap\xE2\x80\xA6"));
}

TEST_F(LobbyScreen, TheHostCannotSitAtTheSpectatorTableWhenTheRoomCannotRunIt) {
  svc.spectator_table = true;
  svc.spectator_slots = 2;
  svc.first_spectator = 8;
  enter(true);
  svc.add_member(1, "Bea");
  UiHarness ui;
  ui.frames(*m, 4);
  EXPECT_TRUE(ui.drawn("Spectators"));
  EXPECT_TRUE(ui.drawn("Drag a row to move a player; drag between the tables to move somebody in or out of play."));
  const kui::LoggedItem *s1 = ui.find("S1", "text");
  ASSERT_NE(s1, nullptr);
  drag(ui, *m, centre(ui.find("P1", "handle")), ImVec2(s1->max.x + 80, centre(s1).y));
  EXPECT_STREQ(m->np_status, "This room cannot run the match with the host in the spectator table.");
  // The status alone would not show where the refusal was made. The empty count proves that the
  // launcher stopped the move itself and did not send it for the service to reject.
  EXPECT_EQ(svc.count("host_move_member"), 0);
  svc.host_can_spectate = true;
  drag(ui, *m, centre(ui.find("P1", "handle")), ImVec2(s1->max.x + 80, centre(ui.find("S1", "text")).y));
  // The first spectator seat is number 8, so S1 appears as 8 in the call. The same drag failed a
  // moment ago; only the service's word on hosting from that table has changed.
  EXPECT_TRUE(svc.saw("host_move_member:0>8"));
  ui.frames(*m, 2);
  EXPECT_TRUE(ui.drawn("You are hosting from the spectator table: you keep save states and the host controls; your "
                       "controller is not in the game."));
}

TEST_F(LobbyScreen, SwapPromptAndItsAutomaticDecline) {
  enter(false);
  svc.incoming_swap_name = "Hostess";
  // Slot 0 is the seat of the player who asks, shown as P1. The prompt tells the guest which seat
  // would be theirs after the swap.
  svc.incoming_swap_slot = 0;
  UiHarness ui;
  ui.frames(*m, 4);
  ASSERT_TRUE(ui.find("Swap seats?", "modal"));
  EXPECT_TRUE(ui.drawn("Hostess wants to swap seats with you."));
  EXPECT_TRUE(ui.drawn("They are in P1; you would move there."));
  ui.click("Keep my seat", m);
  ui.frames(*m, 3);
  EXPECT_TRUE(svc.saw("answer_swap:0"));
  EXPECT_FALSE(ui.find("Swap seats?", "modal"));
  EXPECT_TRUE(ui.drawn("Declining seat requests for another 30 s."));
  // Another request within the 30 seconds is declined without a prompt.
  svc.log.clear();
  svc.incoming_swap_name = "%s%n";
  ui.frames(*m, 3);
  EXPECT_TRUE(svc.saw("answer_swap:0"));
  EXPECT_FALSE(ui.find("Swap seats?", "modal"));
  // After them, the prompt comes again; Swap accepts.
  ImGui::GetIO().DeltaTime = 31;
  ui.frames(*m, 1);
  ImGui::GetIO().DeltaTime = 1.0f / 60;
  svc.incoming_swap_name = "%s%n";
  ui.frames(*m, 3);
  ASSERT_TRUE(ui.find("Swap seats?", "modal"));
  EXPECT_TRUE(ui.drawn("%s%n wants to swap seats with you."));
  ui.click("Swap", m);
  ui.frames(*m, 3);
  EXPECT_TRUE(svc.saw("answer_swap:1"));
}

TEST_F(LobbyScreen, GameImagePromptAndLater) {
  enter(false, false);
  UiHarness ui;
  ui.frames(*m, 4);
  ASSERT_TRUE(ui.find("Game ROM needed", "modal"));
  EXPECT_TRUE(ui.drawn("Every player runs the match from their own copy of Stratovane II. Select your ROM so the "
                       "match can start."));
  // The service has to know that this player cannot start yet, or the host could begin a match
  // without them. The value turns to 1 at the end of the test, when an image has been selected.
  EXPECT_EQ(svc.ready, 0) << "the service hears the image is not ready";
  // Closing the prompt does not supply the image. The choice to postpone holds for this stay in
  // the room, and the footer keeps the request in view.
  ui.click("Later", m);
  ui.frames(*m, 4);
  EXPECT_FALSE(ui.find("Game ROM needed", "modal")) << "kept closed";
  EXPECT_TRUE(ui.drawn("Select ROM\xE2\x80\xA6")) << "the footer asks instead";
  EXPECT_TRUE(ui.find("The match cannot start until you select your copy of the game.", "tooltip"));
  // Leaving and coming back asks again.
  ui.click("Leave Lobby", m);
  ui.frames(*m, 3);
  // Leaving has emptied the room in the fake, so the members are added again for the second stay.
  // Coming back counts as a new room, and the postponed prompt is due once more.
  svc.in_room = true;
  svc.add_member(0, "Hostess", false, true);
  svc.add_member(1, "Ada", true);
  ui.frames(*m, 4);
  EXPECT_TRUE(ui.find("Game ROM needed", "modal"));
  // A usable image closes it.
  launcher_model_set_rom(m, rom.c_str());
  ui.frames(*m, 3);
  EXPECT_FALSE(ui.find("Game ROM needed", "modal"));
  EXPECT_EQ(svc.ready, 1);
  EXPECT_TRUE(ui.drawn("Waiting for the host to start\xE2\x80\xA6"));
}

TEST_F(LobbyScreen, RoomChatSendsAndARefusalKeepsTheText) {
  enter(false);
  svc.say("Hostess", "hi %s%n there");
  UiHarness ui;
  ui.frames(*m, 4);
  EXPECT_TRUE(ui.drawn("CHAT"));
  EXPECT_TRUE(ui.drawn("hi %s%n there"));
  // The two trailing spaces are dropped before sending, so the service gets "good luck". The field
  // is emptied only after the service has taken the line.
  std::snprintf(m->np_lobby_chat_edit, sizeof m->np_lobby_chat_edit, "good luck  ");
  ui.click("Send", m);
  ui.frames(*m, 3);
  EXPECT_TRUE(svc.saw("chat_send:good luck"));
  EXPECT_STREQ(m->np_lobby_chat_edit, "");
  // From here the service refuses chat lines. The text must stay in the field, or the player would
  // lose what they typed.
  svc.chat_answer = 1;
  std::snprintf(m->np_lobby_chat_edit, sizeof m->np_lobby_chat_edit, "again");
  ui.click("Send", m);
  ui.frames(*m, 3);
  EXPECT_STREQ(m->np_status, "Chat is not available in this room.");
  EXPECT_STREQ(m->np_lobby_chat_edit, "again");
  // The model uses this same table, so clearing the entry takes the chat away while the room is
  // open, and the page must notice before it calls through a null pointer.
  table.chat_send = nullptr;  // no chat in this build
  ui.frames(*m, 2);
  EXPECT_TRUE(ui.drawn("This build does not have lobby chat."));
}

TEST_F(LobbyScreen, TheSecondSeatsMemoryCardBadge) {
  // The console name has to be changed before the room is entered, because the model is built from
  // the host's info inside that call. The badge belongs to this console's rooms.
  host.info.console_name = "PLAYSTATION";
  enter(false, false);
  KelmLauncherCNetplayMember *me = svc.member_at(1, false);
  // Having a card does not offer it. The badge starts in its off state even with both fields set,
  // and it takes the player's click to bring the card into the match.
  me->memcard_capable = me->has_memcard = 1;
  UiHarness ui;
  ui.frames(*m, 4);
  ui.click("Later", m);
  ui.frames(*m, 3);
  ASSERT_TRUE(ui.find("memcard", "badge_off"));
  EXPECT_TRUE(ui.find("Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for "
                      "games like Cardwyn! where each\nplayer duels from their own card). Click to turn it on.",
                      "tooltip"));
  const ImVec2 badge = centre(ui.find("memcard", "badge_off"));
  ui.move(badge.x, badge.y, m);  // the pointer rests on the badge first, as a person's does
  ui.frames(*m, 2);
  ui.click_at(badge.x, badge.y, m);
  ui.frames(*m, 3);
  ASSERT_EQ(svc.calls("report_memcard:"), std::vector<std::string>{"report_memcard:1:1"}) << "offered; a slot-1 card is on and not inspected";
  ui.frames(*m, 2);
  EXPECT_TRUE(ui.find("memcard", "badge_on"));
  EXPECT_TRUE(ui.drawn("P2 (Ada) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match."));
  // The host turned guest cards off: the card is out, and only the host may allow it again.
  svc.guest_memcards = 0;
  // The host's setting overrides the guest's offer: the badge goes off although the guest did not
  // withdraw the card.
  ui.frames(*m, 2);
  EXPECT_TRUE(ui.find("memcard", "badge_off"));
  EXPECT_TRUE(ui.find("Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot "
                      "choices only.",
                      "tooltip"));
  svc.log.clear();
  // The click lands on a badge that is drawn but is not the guest's to change. The service must
  // hear nothing, since the permission is the host's.
  click_item(ui, *m, ui.find("memcard", "badge_off"));
  EXPECT_EQ(svc.count("set_guest_memcards_allowed"), 0) << "a guest cannot";
}

// ---- Footer, match settings and match start

TEST(LobbyMatchSettings, AutomaticDelayAndPrediction) {
  // The pairs sit on both sides of each step. With rollback, the delay is 4 below 50 ms, 5 below
  // 80, 7 below 120, 8 below 160, 9 below 200 and 10 from there on, however high the latency.
  // Delay-sync has finer steps, such as 33 to 34 ms, and reaches 20 at 600 ms.
  const struct {
    bool rollback;
    int latency, delay;
  } kDelay[] = {{true, 0, 4},    {true, 49, 4},   {true, 50, 5},    {true, 79, 5},   {true, 80, 7},  {true, 119, 7},
                {true, 120, 8},  {true, 159, 8},  {true, 160, 9},   {true, 199, 9},  {true, 200, 10}, {true, 900, 10},
                {false, 0, 4},   {false, 1, 4},   {false, 100, 7},  {false, 33, 4},  {false, 34, 5}, {false, 600, 20}};
  for (const auto &c : kDelay)
    EXPECT_EQ(kui::np_auto_input_delay(c.rollback, c.latency), c.delay) << c.rollback << " " << c.latency;
  // The prediction is the delay plus 4, held between 6 and 16. A delay of 0 would give 4 and is
  // raised to 6, 12 gives 16 exactly, and 13 would give 17 and is cut to 16.
  const int kPrediction[][2] = {{0, 6}, {2, 6}, {6, 10}, {10, 14}, {12, 16}, {13, 16}, {20, 16}};
  for (const auto &c : kPrediction) EXPECT_EQ(kui::np_auto_input_prediction(c[0]), c[1]) << c[0];
}

TEST(LobbyMatchSettings, PlayBlockersInOrder) {
  // All five obstacles are present at once, so the text returned shows which one takes precedence.
  // The player's own problems come before those of others, as the player can act on them directly.
  kui::LobbySnapshot s{};
  s.seated = 1;
  s.local_game_missing = true;
  s.local_missing_count = 1;
  s.not_ready_count = 1;
  s.files_pending_count = 1;
  const char *kOrder[] = {"Waiting for another player to join", "Select your copy of the game first",
                          "Select the files this lobby's mods need first",
                          "Waiting for every player to be ready (their copy of the game, or this lobby's mods)",
                          "Waiting for every player to select the files this lobby's mods need", ""};
  // Each pass expects one text and then removes just the obstacle behind it, in the same order as
  // the list. The last text is empty: nothing blocks PLAY any more.
  for (const char *want : kOrder) {
    EXPECT_EQ(kui::lobby_play_blocker(s), want);
    if (s.seated < 2) s.seated = 2;
    else if (s.local_game_missing) s.local_game_missing = false;
    else if (s.local_missing_count) s.local_missing_count = 0;
    else if (s.not_ready_count) s.not_ready_count = 0;
    else s.files_pending_count = 0;
  }
}

TEST_F(LobbyScreen, PlayWaitsForPlayersThenStartsWithTheAutomaticSettingsAndHandsTheMatchOver) {
  enter(true);
  UiHarness ui;
  ui.frames(*m, 4);
  const kui::LoggedItem *play = ui.find("PLAY");
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(play->enabled);
  EXPECT_TRUE(ui.find("Waiting for another player to join", "tooltip"));
  // The second player arrives without being ready, so the reason for the disabled button has to
  // change from too few players to waiting for readiness.
  svc.add_member(1, "Bea", false, false, 130).ready = 0;
  ui.frames(*m, 2);
  EXPECT_TRUE(ui.find("Waiting for every player to be ready (their copy of the game, or this lobby's mods)", "tooltip"));
  EXPECT_TRUE(in_row(ui, "Bea", "Not ready"));
  svc.member_at(1, false)->ready = 1;
  svc.add_member(2, "Cy", false, false, 90);
  ui.frames(*m, 2);
  // Three of the four seats are taken, which is enough. PLAY needs two players and everyone ready,
  // not a full room.
  ASSERT_TRUE(ui.find("PLAY")->enabled);
  svc.log.clear();
  ui.click("PLAY", m);
  ui.frames(*m, 3);
  // Rollback on, highest other latency 130 ms: delay 8, prediction 12.
  const std::vector<std::string> want = {"set_rollback:1", "set_input_delay:8", "set_input_prediction:12",
                                         "prepare_match:1", "start_match", "take_launch", "launch_done"};
  std::vector<std::string> got;
  // Calls that the page makes as it draws are filtered out, as their number depends on how many
  // frames ran. What remains is the sequence that the click caused.
  for (const std::string &e : svc.log)
    if (e != "pump" && e.rfind("get_", 0) != 0 && e != "public_ip") got.push_back(e);
  EXPECT_EQ(got, want);
  EXPECT_EQ(m->np_input_delay, 8);
  EXPECT_EQ(m->np_input_prediction, 12);
  EXPECT_EQ(m->exit_request, LAUNCHER_EXIT_PLAY) << "the match is handed to the host";
  KelmNetplayLaunch got_launch{};
  std::memcpy(&got_launch, m->settings.netplay_match, sizeof got_launch);
  EXPECT_EQ(got_launch.valid, 1);
  EXPECT_EQ(got_launch.seat, 0);

  // Delay-sync and a manual delay: the delay is kept, no prediction is sent; a refused start is said.
  m->exit_request = 0;
  m->np_rollback = 0;
  m->np_manual_input_delay = 1;
  m->np_input_delay = 11;
  svc.rollback = 0;
  svc.start_answer = 3;
  svc.log.clear();
  ui.frames(*m, 2);
  ui.click("PLAY", m);
  ui.frames(*m, 3);
  // The manual delay of 11 was chosen by the player, so the automatic calculation must not replace
  // it when PLAY is pressed. Prediction has no use without rollback.
  EXPECT_EQ(svc.count("set_input_delay"), 0);
  EXPECT_EQ(svc.count("set_input_prediction"), 0);
  EXPECT_TRUE(svc.saw("set_rollback:0"));
  EXPECT_STREQ(m->np_status, "Could not start lobby (need at least two players, or server rejected start).");
  EXPECT_EQ(m->exit_request, 0);
}

TEST_F(LobbyScreen, GuestSettingsFollowTheHostAndOnlyTheHostEdits) {
  enter(false);
  // In a LAN room the dialog shows the endpoint stored in the model, split into address and port.
  // This one has no port, so the default must be filled in.
  m->np_in_lan_room = 1;
  std::snprintf(m->np_room_endpoint, sizeof m->np_room_endpoint, "10.0.0.5");  // no ":": the default port
  UiHarness ui;
  ui.frames(*m, 4);
  EXPECT_TRUE(ui.drawn("Waiting for the host to start\xE2\x80\xA6"));
  ui.click("Room Info", m);
  ui.frames(*m, 4);
  ASSERT_TRUE(ui.find("Lobby Settings", "modal"));
  EXPECT_TRUE(ui.find("10.0.0.5", "field"));
  EXPECT_TRUE(ui.find("7777", "field"));
  EXPECT_TRUE(ui.find("203.0.113.9", "field"));
  EXPECT_TRUE(ui.drawn(" (set by the host)"));
  EXPECT_FALSE(ui.find("manual_input_delay", "toggle")->enabled);
  // The host's values change while the guest has the dialog open, and the guest's model has to
  // follow. The prediction of 25 is cut to 16 on the way in, so a value out of range from the
  // other side never reaches the model.
  svc.delay = 9;
  svc.prediction = 25;  // held in 2..16
  ui.frames(*m, 2);
  EXPECT_EQ(m->np_input_delay, 9) << "every frame for a guest";
  EXPECT_EQ(m->np_input_prediction, 16);
  // The dialog has been drawn over several frames by now, so a count of one shows that the answer
  // is kept and not requested with every draw.
  EXPECT_EQ(svc.count("public_ip"), 1) << "asked once";
  ui.click("Close", m);
  ui.frames(*m, 3);
  EXPECT_EQ(m->np_lobby_settings_open, 0);
}

// On a loaded machine a frame takes a tenth of a second: the Settings button's tooltip first shows
// on the frame where Lobby Settings opens, and neither may trip Dear ImGui's modal order.
TEST_F(LobbyScreen, SettingsOpensOnSlowFramesWhileItsTooltipComesDue) {
  enter(true);
  svc.add_member(1, "Bea");
  UiHarness ui;
  ui.frames(*m, 4);
  // The longer frame time makes a few drawn frames stand for a large part of a second. That brings
  // the tooltip's delay and the opening of the dialog together without a loaded machine.
  ImGui::GetIO().DeltaTime = 0.1f;
  ui.click("Settings", m);
  ui.frames(*m, 4);
  EXPECT_TRUE(ui.find("Lobby Settings", "modal"));
  ui.click("Close", m);
  ui.frames(*m, 4);
  EXPECT_EQ(m->np_lobby_settings_open, 0);
  EXPECT_FALSE(ui.find("Lobby Settings", "modal"));
  // The room ends while the dialog is open: the lobby page goes, and the dialog with it, closed
  // where it was drawn, so no modal layer stays over the netplay page.
  ui.click("Settings", m);
  ui.frames(*m, 4);
  ASSERT_TRUE(ui.find("Lobby Settings", "modal"));
  // The room ends from the service's side, with no click that could close the dialog first.
  // Everything that follows has to come from the page noticing it.
  svc.in_room = false;
  ui.frames(*m, 4);
  EXPECT_EQ(m->view, LAUNCHER_VIEW_NETPLAY);
  EXPECT_FALSE(ui.find("Lobby Settings", "modal"));
  EXPECT_EQ(ImGui::GetTopMostPopupModal(), nullptr) << "no modal layer left over the netplay page";
  ImGui::GetIO().DeltaTime = 1.0f / 60;
}

TEST_F(LobbyScreen, HostSettingsAreReadOnceThenEditedAndSent) {
  enter(true);
  svc.add_member(1, "Bea");
  // The model's URL is made different from the service's, so the field in the dialog shows which
  // of the two it was filled from.
  std::snprintf(m->np_lobby_url, sizeof m->np_lobby_url, "wss://mine.example");
  UiHarness ui;
  ui.frames(*m, 4);
  ui.click("Settings", m);
  ui.frames(*m, 4);
  ASSERT_TRUE(ui.find("Lobby Settings", "modal"));
  EXPECT_TRUE(ui.find("wss://lobby.test", "field")) << "a server room shows the service's URL";
  EXPECT_TRUE(ui.find("Direct (UDP)", "combo"));
  // The host is the one who edits these values, so a change in the service while the dialog is
  // open must not overwrite them. A guest's dialog does the opposite and follows the service.
  svc.delay = 12;
  ui.frames(*m, 2);
  EXPECT_EQ(m->np_input_delay, 6) << "the host reads the service once per opening";
  ASSERT_TRUE(ui.find("manual_input_delay", "toggle") && ui.find("manual_input_delay", "toggle")->enabled);
  ui.click("manual_input_delay", m);
  ui.frames(*m, 3);
  EXPECT_EQ(m->np_manual_input_delay, 1);
  m->np_rollback = 0;
  ui.frames(*m, 2);
  EXPECT_FALSE(ui.find("manual_input_prediction", "toggle")->enabled) << "locked with delay-sync";
}

// ---- The home card's netplay seat

struct SeatCase {
  // The name also becomes the last part of the test's name, and GoogleTest takes only letters,
  // digits and underscores there. A space or a dash would be rejected.
  const char *name;
  // The service as the card meets it (set up before the model is built).
  std::function<void(FakeNetplayService &, KelmLauncherCNetplayCallbacks &)> setup;
  const char *player_name;  // the settings' name ("" none)
  const char *stored_name;  // what the service remembers, asked once the model is built
  int seat;                 // the number in "PLAYER %d / NETPLAY"
};

// GoogleTest finds this by the type of its argument and uses it in failure messages. Without it, a
// case would be printed as the raw bytes of the structure.
void PrintTo(const SeatCase &c, std::ostream *os) { *os << c.name; }

class NetplaySeat : public ::testing::TestWithParam<SeatCase> {};

// The seat comes from the first source that has one: a valid launch record with a seat, then the
// member whose name matches the player's, then seat 1. The cases below take these sources away one
// after another.
TEST_P(NetplaySeat, TheFirstCardCarriesTheLocalSeat) {
  const SeatCase &c = GetParam();
  fake_netplay_reset_screens();
  const std::string dir = make_temp_dir("netplay_seat");
  InFolder in(dir);
  TestHost host;
  uint8_t digest[1][32];
  describe_nes(host.info, test_nrom_image(0x5A), digest, 2);
  FakeNetplayService svc;
  KelmLauncherCNetplayCallbacks table = svc.table();
  // The case may replace or clear entries in the table, so it runs after the table is filled and
  // before the table is offered and the model is built.
  c.setup(svc, table);
  offer_netplay(host.info, &table);
  std::snprintf(host.settings.player_name, sizeof host.settings.player_name, "%s", c.player_name);
  LauncherModel &m = host.init();
  // The service's remembered name is set only now, after the model is built. The card therefore
  // has to ask for it while drawing, and does not get it from the settings.
  svc.stored_name = c.stored_name;
  UiHarness ui;
  ui.frames(m, 3);
  const std::string title = "PLAYER " + std::to_string(c.seat) + " / NETPLAY";
  EXPECT_TRUE(ui.find(title.c_str(), "eyebrow")) << title;
  EXPECT_TRUE(ui.find("PLAYER 2", "button")) << "the tabs keep their own numbers";
  // There is no fixture here to clean up after the test, so the state shared by the screens is
  // reset by hand at both ends.
  fake_netplay_reset_screens();
}

// A room of four: the host in seat 1, Bea in seat 2, Ada (local) in seat 3.
void room_of_four(FakeNetplayService &s, KelmLauncherCNetplayCallbacks &) {
  // Seats count from 0 here and from 1 in the title on the card: Ada's slot 2 is expected as
  // "PLAYER 3".
  s.capacity = 4;
  s.add_member(0, "Hostess", false, true);
  s.add_member(1, "Bea");
  s.add_member(2, "Ada", true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetplaySeat,
    ::testing::Values(
        SeatCase{"NoRoomFirstSeat", [](FakeNetplayService &, KelmLauncherCNetplayCallbacks &) {}, "Ada", "", 1},
        SeatCase{"FoundByName", room_of_four, "Ada", "", 3},
        SeatCase{"LaunchSeatWins",
                 [](FakeNetplayService &s, KelmLauncherCNetplayCallbacks &t) {
                   // The launch record takes its seat from the member marked as local, now Bea's
                   // slot 1, which gives 2. Going by the name Ada would give 3, so the result
                   // shows which source won.
                   room_of_four(s, t);
                   s.members[2].is_self = 0;
                   s.members[1].is_self = 1;  // the service seats the local player in seat 2
                   s.started = true;
                 },
                 "Ada", "", 2},
        SeatCase{"LaunchWithoutASeatFallsBackToTheName",
                 [](FakeNetplayService &s, KelmLauncherCNetplayCallbacks &t) {
                   room_of_four(s, t);
                   // This replacement hands over a valid record that has no seat in it. The launch
                   // must not be turned into seat 0 or PLAYER 0; the search goes on to the name
                   // and finds 3.
                   t.take_launch = [](void *, KelmNetplayLaunch *out) -> int32_t {
                     out->valid = 1;
                     out->seat = -1;
                     return 1;
                   };
                 },
                 "Ada", "", 3},
        SeatCase{"InvalidLaunchFallsBackToTheName",
                 [](FakeNetplayService &s, KelmLauncherCNetplayCallbacks &t) {
                   room_of_four(s, t);
                   // The record names seat 0 but is not marked valid. Reading the seat anyway
                   // would give 1, so the expected 3 proves that the mark is checked first.
                   t.take_launch = [](void *, KelmNetplayLaunch *out) -> int32_t {
                     out->seat = 0;  // first word left 0
                     return 1;
                   };
                 },
                 "Ada", "", 3},
        SeatCase{"NoSlotNumberTakesThePosition",
                 [](FakeNetplayService &s, KelmLauncherCNetplayCallbacks &t) {
                   room_of_four(s, t);
                   // The member has no slot number, so its place in the list is used: index 2
                   // becomes PLAYER 3, the same as with the slot.
                   s.members[2].slot = -1;
                 },
                 "Ada", "", 3},
        SeatCase{"StoredNameWhenTheSettingsHaveNone",
                 [](FakeNetplayService &s, KelmLauncherCNetplayCallbacks &t) {
                   room_of_four(s, t);
                   // The settings' name is empty in this case, and the name stored by the service
                   // is "Grace". Renaming the second member to it makes the match land on seat 2.
                   std::snprintf(s.members[1].name, sizeof s.members[1].name, "Grace");
                 },
                 "", "Grace", 2},
        SeatCase{"NamesCompareByteForByte", room_of_four, "ada", "", 1},
        SeatCase{"NoNameAtAll",
                 [](FakeNetplayService &s, KelmLauncherCNetplayCallbacks &t) {
                   room_of_four(s, t);
                   s.members[0].name[0] = 0;  // an empty slot matches no one
                 },
                 "", "", 1},
        SeatCase{"NoMemberListFirstSeat",
                 [](FakeNetplayService &s, KelmLauncherCNetplayCallbacks &t) {
                   room_of_four(s, t);
                   // Without this callback the members cannot be read, so the name has nothing to
                   // be compared with. The card must check for null before calling and settle for
                   // the first seat.
                   t.get_member = nullptr;
                 },
                 "Ada", "", 1}),
    [](const ::testing::TestParamInfo<SeatCase> &i) { return std::string(i.param.name); });

}  // namespace
