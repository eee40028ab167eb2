// The netplay screens in a real launcher window on Xvfb, over the netplay test host
// (tests/launcher/netplay_host) and its fake lobby service, driven by ZIZ_SCRIPT and, for the drag
// of a seat row, by XTEST input: a guest who is asked for a name, finds the lobby list, joins a
// locked room, puts off the ROM prompt, chats, keeps their seat against a swap request (the next
// one declined by itself) and is refused a seat; and a host who keeps the network settings, opens
// a room on the next free UDP port (the test holds the first), waits for a guest with PLAY
// blocked, looks at the match settings and starts the match, which is handed to the host program;
// and a player who queues for automatch, accepts the offer, and reports a server chat line.
// Where to click comes from the in-process harness walking the same screens with the same fonts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "netplay_host/netplay_host.h"
#include "run_program.h"
#include "shot_png.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

std::string at(const ImVec2 &p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

ImVec2 centre_of(const UiHarness &, const std::string &label, const char *kind = nullptr) {
  const kui::LoggedItem *found = nullptr;
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == label && (!kind || i.kind == kind)) found = &i;  // the last one: a modal's comes after the page's
  EXPECT_NE(found, nullptr) << label;
  if (!found) return ImVec2(0, 0);
  return ImVec2((found->min.x + found->max.x) / 2, (found->min.y + found->max.y) / 2);
}

// The item with that label on the same row as a text.
ImVec2 in_row(const UiHarness &ui, const std::string &row_text, const std::string &label) {
  const kui::LoggedItem *r = ui.find(row_text);
  EXPECT_NE(r, nullptr) << row_text;
  if (!r) return ImVec2(0, 0);
  const float y = (r->min.y + r->max.y) / 2;
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == label && i.min.y - 6 <= y && y <= i.max.y + 6)
      return ImVec2((i.min.x + i.max.x) / 2, (i.min.y + i.max.y) / 2);
  ADD_FAILURE() << label << " in the row of " << row_text;
  return ImVec2(0, 0);
}

void type(UiHarness &ui, LauncherModel &m, const char *text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  ui.send(e, &m);
  ui.frames(m, 3);
}

void click(UiHarness &ui, LauncherModel &m, ImVec2 p, int frames = 4) {
  ui.click_at(p.x, p.y, &m);
  ui.frames(m, frames);
}

uint32_t rgb(const LauncherThemeColor &c) {
  return uint32_t(c.r * 255 + 0.5f) << 16 | uint32_t(c.g * 255 + 0.5f) << 8 | uint32_t(c.b * 255 + 0.5f);
}

// Pixels within a box that are near a colour.
int near_colour(const Png &p, uint32_t colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1 && y < p.h; y++)
    for (int x = x0; x < x1 && x < p.w; x++) n += distance(p.at(x, y), colour) <= 40;
  return n;
}

int changed(const Png &a, const Png &b) {
  int n = 0;
  for (size_t i = 0; i < a.px.size() && i < b.px.size(); i++) n += distance(a.px[i], b.px[i]) > 40;
  return n;
}


bool wait_for(const std::string &path, const std::string &text, double seconds) {
  for (int i = 0; i < int(seconds * 20); i++) {
    if (read_file_bytes(path).find(text) != std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

// The header's pictures at the sizes the real window loads (the box art and the NES brand mark),
// so that the walk in process lays the pages out as the window does.
struct RealPictures {
  RealPictures() {
    kui::g_boxart = LauncherTexture{1, 176, 132};
    kui::g_brand = LauncherTexture{1, 480, 40};
  }
  ~RealPictures() {
    kui::g_boxart = LauncherTexture{};
    kui::g_brand = LauncherTexture{};
  }
};

// Where the launcher window stands on the screen, after giving it the focus (XTEST input goes there).
bool window_origin(Desktop &desk, int *x, int *y) {
  ProgramRun geometry = desk.run_tool({"search", "--sync", "--name", "^Stratovane II$", "getwindowgeometry"});
  const size_t pos = geometry.out.find("Position: ");
  if (pos == std::string::npos || std::sscanf(geometry.out.c_str() + pos, "Position: %d,%d", x, y) != 2) {
    ADD_FAILURE() << geometry.out << geometry.err;
    return false;
  }
  return desk.tool({"search", "--sync", "--name", "^Stratovane II$", "windowfocus", "--sync"}) == 0;
}

struct NetplayWindow : ::testing::Test {
  Desktop desk;
  WindowDir w = window_dir("netplay_window", CYC_NETPLAY_HOST);
  std::string scratch = make_temp_dir("netplay_layout");
  LauncherTheme th{};
  void SetUp() override {
    SKIP_WITHOUT_X11_TOOLS();
    std::string assets = CYC_PROGRAM;
    assets = assets.substr(0, assets.find_last_of('/')) + "/assets";
    ASSERT_EQ(symlink(assets.c_str(), (w.dir + "/assets").c_str()), 0);
    ASSERT_TRUE(desk.x.start("1400x1100x24"));
    launcher_theme_by_name(&th, "nes");
  }
  std::vector<std::string> env(const std::string &script) const {
    std::vector<std::string> e = desk.env();
    e.push_back("ZIZ_SCRIPT=" + script);
    return e;
  }
  std::string shot(const std::string &name) const { return w.dir + "/" + name + ".png"; }
};

TEST_F(NetplayWindow, AGuestJoinsALockedRoomChatsKeepsTheirSeatAndIsRefusedAnother) {
  // The walk in process, for the positions.
  ImVec2 netplay, online, join_locked, later, chat, keep, handle, target;
  {
    static FakeNetplayService s;
    netplay_host_scenario(s, "guest");
    static NetplayHostDescriptor d;
    d.build(s);
    static LauncherModel m;
    InFolder in(scratch);
    kui::netplay_screens_reset();
    launcher_model_init(&m, nullptr, &d.info, nullptr);
    UiHarness ui;
    RealPictures pictures;
    ui.frames(m, 4);
    netplay = centre_of(ui, "NETPLAY");
    click(ui, m, netplay);
    online = centre_of(ui, "Online Netplay", "card");
    click(ui, m, online, 6);
    EXPECT_TRUE(ui.find("Player Name", "modal"));
    type(ui, m, "Ada");
    ui.key(SDL_SCANCODE_RETURN, &m);
    ui.frames(m, 6);
    join_locked = in_row(ui, "Friends only  [locked]", "Join");
    click(ui, m, join_locked);
    EXPECT_TRUE(ui.find("Join Lobby", "modal"));
    type(ui, m, "sesame");
    ui.key(SDL_SCANCODE_RETURN, &m);
    ui.frames(m, 8);
    EXPECT_EQ(m.view, LAUNCHER_VIEW_LOBBY);
    later = centre_of(ui, "Later");
    click(ui, m, later);
    chat = centre_of(ui, "chat_edit", "input");
    click(ui, m, chat);
    type(ui, m, "hello");
    ui.key(SDL_SCANCODE_RETURN, &m);
    ui.frames(m, 6);
    EXPECT_TRUE(ui.find("Swap seats?", "modal"));
    keep = centre_of(ui, "Keep my seat");
    click(ui, m, keep, 6);
    handle = centre_of(ui, "P2", "handle");
    const kui::LoggedItem *p4 = ui.find("P4", "text");
    ASSERT_NE(p4, nullptr);
    target = ImVec2(p4->max.x + 120, (p4->min.y + p4->max.y) / 2);
    kui::netplay_screens_reset();
  }
  const std::string script = "wait:10;click:" + at(netplay) + ";wait:4;click:" + at(online) + ";wait:8;shot:" +
                             shot("name") + ";text:Ada;key:Return;wait:8;shot:" + shot("list") + ";click:" +
                             at(join_locked) + ";wait:6;text:sesame;key:Return;wait:10;shot:" + shot("rom") +
                             ";click:" + at(later) + ";wait:4;click:" + at(chat) + ";wait:3;text:hello;key:Return;" +
                             "wait:8;shot:" + shot("swap") + ";click:" + at(keep) + ";wait:8;shot:" + shot("lobby") +
                             ";wait:100000";
  Child c = start_child(w.exe, {"guest", w.dir + "/none.nes"}, env(script), w.dir);
  ASSERT_GT(c.pid, 0);
  ASSERT_TRUE(wait_for(c.err_path, "[dbg] shot -> " + shot("lobby"), 120)) << read_file_bytes(c.err_path);
  // The own row dragged onto an empty seat, as a person drags it.
  int wx = 0, wy = 0;
  ASSERT_TRUE(window_origin(desk, &wx, &wy));
  auto sx = [&](float x) { return std::to_string(wx + int(x)); };
  auto sy = [&](float y) { return std::to_string(wy + int(y)); };
  ASSERT_EQ(desk.tool({"mousemove", sx(handle.x), sy(handle.y)}), 0);
  usleep(200000);
  ASSERT_EQ(desk.tool({"mousedown", "1"}), 0);
  usleep(200000);
  for (int s = 1; s <= 8; s++) {
    ASSERT_EQ(desk.tool({"mousemove", sx(handle.x + (target.x - handle.x) * float(s) / 8),
                         sy(handle.y + (target.y - handle.y) * float(s) / 8)}),
              0);
    usleep(80000);
  }
  ASSERT_EQ(desk.tool({"mouseup", "1"}), 0);
  EXPECT_TRUE(wait_for(c.err_path, "np:request_seat:3", 20)) << read_file_bytes(c.err_path);
  usleep(500000);
  Grab refused;
  EXPECT_TRUE(desk.grab(&refused, w.dir));
  ASSERT_EQ(kill(c.pid, SIGTERM), 0);
  if (wait_child(c, 30) != 0) ADD_FAILURE() << read_file_bytes(c.err_path);
  const std::string err = read_file_bytes(c.err_path), out = read_file_bytes(c.out_path);
  EXPECT_NE(err.find("np:set_player_name:Ada"), std::string::npos) << err;
  EXPECT_NE(err.find("np:join_lobby:r2|sesame|0.0.0.0:"), std::string::npos) << err;
  EXPECT_NE(err.find("np:chat_send:hello"), std::string::npos) << err;
  // Kept the seat once by hand; the request that came at once was declined without a prompt.
  const size_t first = err.find("np:answer_swap:0");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_NE(err.find("np:answer_swap:0", first + 1), std::string::npos) << err;
  EXPECT_EQ(err.find("np:answer_swap:1"), std::string::npos);
  EXPECT_NE(out.find("player=Ada\n"), std::string::npos) << out;

  Png name, list, rom, swap, lobby;
  ASSERT_TRUE(name.load(shot("name")) && list.load(shot("list")) && rom.load(shot("rom")) && swap.load(shot("swap")) &&
              lobby.load(shot("lobby")));
  ASSERT_EQ(list.w, 1100);
  EXPECT_GT(changed(name, list), 3000) << "the name prompt closed over the lobby list";
  EXPECT_GT(changed(list, rom), 3000) << "the room with its ROM prompt";
  EXPECT_GT(changed(rom, swap), 2000) << "the swap prompt";
  EXPECT_GT(changed(swap, lobby), 2000) << "the prompt gone";
  // The lobby list's heading in accent_alt, the room's "PLAYERS" in the same colour.
  EXPECT_GT(near_colour(list, rgb(th.accent_text), 20, 80, 200, 120), 20);
  EXPECT_GT(near_colour(lobby, rgb(th.accent_text), 20, 80, 200, 120), 20);
  // The refused seat is said in the warning colour at the top of the seats column.
  int warn_refused = 0;
  for (int y = 100; y < 200; y++)
    for (int x = wx + 20; x < wx + 700; x++) warn_refused += distance(refused.at(x, wy + y), rgb(th.warning)) <= 40;
  EXPECT_GT(warn_refused, 30 + near_colour(lobby, rgb(th.warning), 20, 100, 700, 200));
}

TEST_F(NetplayWindow, AHostKeepsTheNetworkSettingsOpensARoomOnAFreePortAndStartsTheMatch) {
  int base = -1;
  for (int b = 41000 + int(getpid() % 1500) * 9; b < 64000 && base < 0; b += 101) {
    HeldPort a(b), c(b + 1);
    if (a.fd >= 0 && c.fd >= 0) base = b;
  }
  ASSERT_GT(base, 0);
  const std::string image = netplay_host_image();
  ImVec2 netplay, online, network, save, host_lobby, create, settings, close_settings, play;
  {
    static FakeNetplayService s;
    netplay_host_scenario(s, "host");
    static NetplayHostDescriptor d;
    d.build(s);
    static LauncherSettings st{};
    std::snprintf(st.player_name, sizeof st.player_name, "Ada");
    static LauncherModel m;
    InFolder in(scratch);
    ASSERT_TRUE(write_file(scratch + "/game.nes", image));
    kui::netplay_screens_reset();
    launcher_model_init(&m, &st, &d.info, (scratch + "/game.nes").c_str());
    ASSERT_TRUE(launcher_model_can_launch(&m));
    UiHarness ui;
    RealPictures pictures;
    ui.frames(m, 4);
    netplay = centre_of(ui, "NETPLAY");
    click(ui, m, netplay);
    online = centre_of(ui, "Online Netplay", "card");
    click(ui, m, online, 6);
    network = centre_of(ui, "Network Settings", "button");
    click(ui, m, network);
    save = centre_of(ui, "Save");
    click(ui, m, save);
    host_lobby = centre_of(ui, "Host Lobby", "button");
    click(ui, m, host_lobby);
    EXPECT_TRUE(ui.find("Host Lobby", "modal"));
    create = centre_of(ui, "Create Lobby");
    click(ui, m, create, 6);
    EXPECT_EQ(m.view, LAUNCHER_VIEW_LOBBY);
    ui.frames(m, 50);
    settings = centre_of(ui, "Settings");
    click(ui, m, settings);
    close_settings = centre_of(ui, "Close");
    click(ui, m, close_settings);
    play = centre_of(ui, "PLAY");
    kui::netplay_screens_reset();
  }
  ASSERT_EQ(system(("mkdir -p '" + w.dir + "/saves/netplay'").c_str()), 0);
  ASSERT_TRUE(write_file(w.dir + "/saves/netplay/network settings",
                         "preferred_ip=127.0.0.1\npreferred_port=" + std::to_string(base) + "\n"));
  const std::string rom = w.dir + "/game.nes";
  ASSERT_TRUE(write_file(rom, image));
  HeldPort busy(base);  // another program holds the remembered port
  ASSERT_GE(busy.fd, 0);
  const std::string script = "wait:10;click:" + at(netplay) + ";wait:4;click:" + at(online) + ";wait:8;click:" +
                             at(network) + ";wait:4;shot:" + shot("network") + ";click:" + at(save) + ";wait:4;click:" +
                             at(host_lobby) + ";wait:4;shot:" + shot("host") + ";click:" + at(create) +
                             ";wait:8;shot:" + shot("waiting") + ";wait:60;shot:" + shot("ready") + ";click:" +
                             at(settings) + ";wait:6;shot:" + shot("settings") + ";click:" + at(close_settings) +
                             ";wait:4;click:" + at(play) + ";wait:30;shot:" + shot("never") + ";quit";
  ProgramRun r = run_window(w.exe, {"host", rom, "Ada"}, env(script), w.dir, 300);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("result=0\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("image=" + rom + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("match=1 seat=0 session=1\n"), std::string::npos) << "the match handed to the host: " << r.out;
  const std::string next = std::to_string(base + 1);
  EXPECT_NE(r.err.find("np:create_lobby:Ada's Lobby|127.0.0.1:" + next + "||0|4"), std::string::npos) << r.err;
  // PLAY with the guest 130 ms away: delay 8, prediction 12, then the start and the launch.
  const size_t delay = r.err.find("np:set_input_delay:8"), prediction = r.err.find("np:set_input_prediction:12"),
               start = r.err.find("np:start_match"), done = r.err.find("np:launch_done");
  ASSERT_NE(delay, std::string::npos) << r.err;
  EXPECT_LT(delay, prediction);
  EXPECT_LT(prediction, start);
  EXPECT_LT(start, done);
  EXPECT_EQ(read_file_bytes(w.dir + "/saves/netplay/network settings"),
            "lobby_url=wss://lobby.test\npreferred_ip=127.0.0.1\npreferred_port=" + next + "\n")
      << "kept, with the port the room took";
  EXPECT_FALSE(file_exists(shot("never"))) << "PLAY ended the launcher";

  Png network_png, host_png, waiting, ready, settings_png;
  ASSERT_TRUE(network_png.load(shot("network")) && host_png.load(shot("host")) && waiting.load(shot("waiting")) &&
              ready.load(shot("ready")) && settings_png.load(shot("settings")));
  EXPECT_GT(changed(network_png, host_png), 2000);
  EXPECT_GT(changed(host_png, waiting), 2000) << "the room replaced the modal";
  EXPECT_GT(changed(ready, settings_png), 2000) << "the settings dialog";
  // PLAY's glow in the accent colour only once the guest is there (a disabled PLAY is dimmed).
  const int px = int(play.x), py = int(play.y);
  const int dim_accent = near_colour(waiting, rgb(th.accent), px - 100, py - 20, px + 100, py + 20);
  const int lit_accent = near_colour(ready, rgb(th.accent), px - 100, py - 20, px + 100, py + 20);
  EXPECT_GT(lit_accent, dim_accent + 200) << dim_accent << " " << lit_accent;
}

void right_click(UiHarness &ui, LauncherModel &m, ImVec2 p) {
  ui.move(p.x, p.y, &m);
  for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.clicks = 1;
    e.button.x = int(p.x);
    e.button.y = int(p.y);
    ui.send(e, &m);
  }
  ui.frames(m, 4);
}

TEST_F(NetplayWindow, AutomatchOfferAcceptedThenAServerChatLineReported) {
  ImVec2 netplay, online, automatch, accept, troll, report, send;
  {
    static FakeNetplayService s;
    netplay_host_scenario(s, "online");
    static NetplayHostDescriptor d;
    d.build(s);
    static LauncherSettings st{};
    std::snprintf(st.player_name, sizeof st.player_name, "Ada");
    static LauncherModel m;
    InFolder in(scratch);
    kui::netplay_screens_reset();
    launcher_model_init(&m, &st, &d.info, nullptr);
    UiHarness ui;
    RealPictures pictures;
    ui.frames(m, 4);
    netplay = centre_of(ui, "NETPLAY");
    click(ui, m, netplay);
    online = centre_of(ui, "Online Netplay", "card");
    click(ui, m, online, 6);
    automatch = centre_of(ui, "\xE2\x9A\xA1 Automatch");
    click(ui, m, automatch, 6);
    EXPECT_TRUE(ui.find("Match found", "modal"));
    accept = centre_of(ui, "Accept");
    click(ui, m, accept, 30);
    EXPECT_FALSE(ui.find("Match found", "modal")) << "the offer lapsed";
    troll = centre_of(ui, "Troll", "text");
    right_click(ui, m, troll);
    report = centre_of(ui, "Report Message...", "menu");
    click(ui, m, report);
    EXPECT_TRUE(ui.find("Report Message", "modal"));
    send = centre_of(ui, "Send Report");
    kui::netplay_screens_reset();
  }
  const std::string script = "wait:10;click:" + at(netplay) + ";wait:4;click:" + at(online) + ";wait:8;click:" +
                             at(automatch) + ";wait:8;shot:" + shot("offer") + ";click:" + at(accept) + ";wait:3;shot:" +
                             shot("accepted") + ";wait:40;shot:" + shot("ready") + ";wait:100000";
  Child c = start_child(w.exe, {"online", w.dir + "/none.nes", "Ada"}, env(script), w.dir);
  ASSERT_GT(c.pid, 0);
  ASSERT_TRUE(wait_for(c.err_path, "[dbg] shot -> " + shot("ready"), 120)) << read_file_bytes(c.err_path);
  int wx = 0, wy = 0;
  ASSERT_TRUE(window_origin(desk, &wx, &wy));
  auto point = [&](ImVec2 p) { return std::vector<std::string>{"mousemove", std::to_string(wx + int(p.x)), std::to_string(wy + int(p.y))}; };
  // The player menu of the chat line's sender, its report entry, a note and the send, as a person does it.
  ASSERT_EQ(desk.tool(point(troll)), 0);
  usleep(200000);
  ASSERT_EQ(desk.tool({"click", "3"}), 0);
  usleep(400000);
  ASSERT_EQ(desk.tool(point(report)), 0);
  usleep(200000);
  ASSERT_EQ(desk.tool({"click", "1"}), 0);
  usleep(600000);
  Grab modal;
  EXPECT_TRUE(desk.grab(&modal, w.dir));
  ASSERT_EQ(desk.tool(point(send)), 0);
  usleep(200000);
  ASSERT_EQ(desk.tool({"click", "1"}), 0);
  EXPECT_TRUE(wait_for(c.err_path, "np:report_message:msg-77|1|harassment|", 20)) << read_file_bytes(c.err_path);
  ASSERT_EQ(kill(c.pid, SIGTERM), 0);
  if (wait_child(c, 30) != 0) ADD_FAILURE() << read_file_bytes(c.err_path);
  const std::string err = read_file_bytes(c.err_path);
  EXPECT_NE(err.find("np:automatch_join:\n"), std::string::npos) << "one queue: joined without an id\n" << err;
  EXPECT_NE(err.find("np:answer_offer:1"), std::string::npos) << err;

  Png offer, accepted, ready;
  ASSERT_TRUE(offer.load(shot("offer")) && accepted.load(shot("accepted")) && ready.load(shot("ready")));
  EXPECT_GT(changed(offer, accepted), 500) << "the offer's buttons gave way to the wait";
  EXPECT_GT(changed(accepted, ready), 2000) << "the lapsed offer closed";
  // The report modal over the page: the grab differs from the page where the modal stands.
  int differs = 0;
  for (int y = 300; y < 600; y++)
    for (int x = 300; x < 800; x++) differs += distance(modal.at(wx + x, wy + y), ready.at(x, y)) > 40;
  EXPECT_GT(differs, 5000);
}

}  // namespace
