// The netplay screens in a real launcher window on Xvfb, over the netplay test host
// (tests/launcher/netplay_host) and its fake lobby service, driven by ZIZ_SCRIPT and, for drags,
// the mouse wheel and the player menu, by XTEST input: a guest who is asked for a name, finds the
// lobby list, joins a locked room, puts off the ROM prompt, chats, keeps their seat against a swap
// request (the next one declined by itself), is refused a seat, scrolls the chat log back and sees
// it return to its end with a new line, ignores a spectator whose lines then vanish, and moves to
// the spectator table; a host who keeps the network settings, opens a room on the next free UDP
// port (the test holds the first), waits for a guest with PLAY blocked, looks at the match
// settings and starts the match, which is handed to the host program; a player who queues for
// automatch, accepts the offer, and reports a server chat line; and a match handed over from outside,
// taken without a window.
// Where to click comes from the in-process harness walking the same screens with the same fonts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include <string>
#include <vector>

#include "netplay_host/netplay_host.h"
#include "netplay_walk.h"
#include "run_program.h"
#include "shot_png.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

using namespace netplay_walk;

std::string at(const ImVec2 &p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

// The centre of the item with that label on the same row as a text.
ImVec2 centre_in_row(const UiHarness &ui, const std::string &row_text, const std::string &label) {
  const kui::LoggedItem *i = in_row(ui, row_text, label);
  EXPECT_NE(i, nullptr) << label << " in the row of " << row_text;
  return i ? centre(i) : ImVec2(0, 0);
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

// A part of a screen grab as a picture of the window whose top-left corner stands at (x, y).
Png window_part(const Grab &g, int x, int y, int w, int h) {
  Png p;
  p.w = w;
  p.h = h;
  p.px.assign(size_t(w) * size_t(h), 0);
  for (int r = 0; r < h && y + r < g.height; r++)
    for (int c = 0; c < w && x + c < g.width; c++) p.px[size_t(r) * size_t(w) + size_t(c)] = g.at(x + c, y + r);
  return p;
}

// A box of the window in its own pixels.
struct Box {
  int x0, y0, x1, y1;
};
int near_colour(const Png &p, uint32_t colour, const Box &b) { return near_colour(p, colour, b.x0, b.y0, b.x1, b.y1); }
int changed_in(const Png &a, const Png &b, const Box &box) {
  int n = 0;
  for (int y = box.y0; y < box.y1 && y < a.h && y < b.h; y++)
    for (int x = box.x0; x < box.x1 && x < a.w && x < b.w; x++) n += distance(a.at(x, y), b.at(x, y)) > 40;
  return n;
}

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

// The walk in process over one scenario, in the test's own folder, with the header pictures at
// their real sizes: the dashboard drawn, NETPLAY clicked, then the Online Netplay card.
struct Walk {
  FakeNetplayService service;
  NetplayHostDescriptor descriptor;
  LauncherSettings settings{};
  LauncherModel m{};
  InFolder in;
  std::unique_ptr<UiHarness> harness;
  std::unique_ptr<RealPictures> pictures;
  ImVec2 netplay, online;
  Walk(const std::string &scenario, const std::string &folder, const char *player, const char *rom) : in(folder) {
    netplay_host_scenario(service, scenario);
    descriptor.build(service);
    if (player) std::snprintf(settings.player_name, sizeof settings.player_name, "%s", player);
    kui::netplay_screens_reset();
    launcher_model_init(&m, player ? &settings : nullptr, &descriptor.info, rom);
    harness = std::make_unique<UiHarness>();
    pictures = std::make_unique<RealPictures>();
    UiHarness &ui = *harness;
    ui.frames(m, 4);
    netplay = centre_of(ui, "NETPLAY");
    click(ui, m, netplay);
    online = centre_of(ui, "Online Netplay", "card");
    click(ui, m, online, 6);
  }
  ~Walk() { kui::netplay_screens_reset(); }
};

// Presses the mouse on the window at one point, moves it there in steps and lets go, as a person
// drags: one run of the input tool.
std::vector<std::string> drag_on_screen(int wx, int wy, ImVec2 from, ImVec2 to) {
  auto sx = [&](float x) { return std::to_string(wx + int(x)); };
  auto sy = [&](float y) { return std::to_string(wy + int(y)); };
  std::vector<std::string> a = {"mousemove", sx(from.x), sy(from.y), "sleep", "0.2", "mousedown", "1", "sleep", "0.2"};
  for (int s = 1; s <= 8; s++)
    for (const std::string &w : {std::string("mousemove"), sx(from.x + (to.x - from.x) * float(s) / 8),
                                 sy(from.y + (to.y - from.y) * float(s) / 8), std::string("sleep"), std::string("0.08")})
      a.push_back(w);
  a.push_back("mouseup");
  a.push_back("1");
  return a;
}

TEST_F(NetplayWindow, AGuestJoinsALockedRoomChatsIgnoresASpectatorAndMovesToTheSpectatorTable) {
  // The walk in process, for the positions.
  ImVec2 netplay, online, join_locked, later, chat, keep, handle, target, moved_handle, spectator_seat, cy_line, ignore;
  Box log{}, p2_row{}, s2_row{};
  {
    Walk walk("guest", scratch, nullptr, nullptr);
    UiHarness &ui = *walk.harness;
    LauncherModel &m = walk.m;
    netplay = walk.netplay;
    online = walk.online;
    EXPECT_TRUE(ui.find("Player Name", "modal"));
    type(ui, m, "Ada", 3);
    ui.key(SDL_SCANCODE_RETURN, &m);
    ui.frames(m, 6);
    join_locked = centre_in_row(ui, "Friends only  [locked]", "Join");
    click(ui, m, join_locked);
    EXPECT_TRUE(ui.find("Join Lobby", "modal"));
    type(ui, m, "sesame", 3);
    ui.key(SDL_SCANCODE_RETURN, &m);
    ui.frames(m, 8);
    EXPECT_EQ(m.view, LAUNCHER_VIEW_LOBBY);
    later = centre_of(ui, "Later");
    click(ui, m, later);
    chat = centre_of(ui, "chat_edit", "input");
    click(ui, m, chat);
    type(ui, m, "hello", 3);
    ui.key(SDL_SCANCODE_RETURN, &m);
    ui.frames(m, 6);
    EXPECT_TRUE(ui.find("Swap seats?", "modal"));
    keep = centre_of(ui, "Keep my seat");
    click(ui, m, keep, 6);
    handle = centre_of(ui, "P2", "handle");
    const kui::LoggedItem *p4 = ui.find("P4", "text");
    ASSERT_NE(p4, nullptr);
    target = ImVec2(p4->max.x + 120, (p4->min.y + p4->max.y) / 2);
    drag(ui, m, handle, target);  // refused: the warning line moves the tables down as in the window
    EXPECT_TRUE(ui.drawn("Could not move to P4 (seat refused by the host)."));
    moved_handle = centre_of(ui, "P2", "handle");
    const kui::LoggedItem *s2 = ui.find("S2", "text");
    ASSERT_NE(s2, nullptr) << "the spectator table";
    spectator_seat = ImVec2(s2->max.x + 120, (s2->min.y + s2->max.y) / 2);
    // The chat log: below the CHAT heading, above the edit line, as wide as the line and its button;
    // the seat rows: from the drag handle to the chat column.
    const kui::LoggedItem *edit = ui.find("chat_edit", "input"), *heading = last(ui, "CHAT", "text");
    ASSERT_TRUE(edit && heading);
    log = Box{int(edit->min.x), int(heading->max.y) + 6, int(edit->max.x) + 80, int(edit->min.y) - 6};
    ASSERT_GT(log.x0, spectator_seat.x) << "the chat stands right of the seats";
    p2_row = Box{int(moved_handle.x) - 14, int(moved_handle.y) - 18, log.x0 - 12, int(moved_handle.y) + 18};
    s2_row = Box{p2_row.x0, int(spectator_seat.y) - 18, p2_row.x1, int(spectator_seat.y) + 18};
    // A new line of one's own, then the sender of the last line of Cy's that the log shows.
    click(ui, m, chat);
    type(ui, m, "back", 3);
    ui.key(SDL_SCANCODE_RETURN, &m);
    ui.frames(m, 6);
    const kui::LoggedItem *first_cy = nullptr, *last_cy = nullptr;
    for (const kui::LoggedItem &i : kui::log_items())
      if (i.label == "Cy" && i.kind == "text" && i.min.x >= log.x0) {
        if (!first_cy) first_cy = &i;
        last_cy = &i;
      }
    ASSERT_TRUE(first_cy && last_cy);
    EXPECT_LT(first_cy->max.y, log.y0) << "the log holds more lines than it shows";
    EXPECT_GT(last_cy->min.y, log.y0);
    cy_line = centre(last_cy);
    right_click(ui, m, cy_line);
    ignore = centre_of(ui, "Ignore Player", "menu");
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
  int wx = 0, wy = 0;
  ASSERT_TRUE(window_origin(desk, &wx, &wy));
  auto point = [&](ImVec2 p) { return std::to_string(wx + int(p.x)) + " " + std::to_string(wy + int(p.y)); };
  // One run of the input tool per step: "mousemove X Y click 1 sleep 0.1 ..." split at spaces.
  auto input = [&](const std::string &steps) {
    std::vector<std::string> a;
    for (size_t i = 0; i < steps.size();) {
      const size_t j = std::min(steps.find(' ', i), steps.size());
      a.push_back(steps.substr(i, j - i));
      i = j + 1;
    }
    return desk.tool(a);
  };
  auto grab = [&](Png *out) {
    Grab g;
    EXPECT_TRUE(desk.grab(&g, w.dir));
    if (g.width > 0) *out = window_part(g, wx, wy, 1100, 880);
  };
  // The own row dragged onto an empty seat, as a person drags it: refused.
  ASSERT_EQ(desk.tool(drag_on_screen(wx, wy, handle, target)), 0);
  EXPECT_TRUE(wait_for(c.err_path, "np:request_seat:3", 120)) << read_file_bytes(c.err_path);
  usleep(400000);
  Png refused, scrolled, back, ignored, watching;
  grab(&refused);
  // The chat log scrolled up with the wheel, then back at its end when a new line arrives.
  const ImVec2 log_centre(float(log.x0 + log.x1) / 2, float(log.y0 + log.y1) / 2);
  ASSERT_EQ(input("mousemove " + point(log_centre) + " sleep 0.1 click --repeat 12 --delay 10 4 sleep 0.3"), 0);
  grab(&scrolled);
  ASSERT_EQ(input("mousemove " + point(chat) + " click 1 sleep 0.15 key b a c k Return"), 0);
  EXPECT_TRUE(wait_for(c.err_path, "np:chat_send:back", 120)) << read_file_bytes(c.err_path);
  usleep(300000);
  grab(&back);
  // Cy ignored from the player menu of their line.
  ASSERT_EQ(input("mousemove " + point(cy_line) + " sleep 0.1 click 3 sleep 0.3 mousemove " + point(ignore) +
                  " sleep 0.1 click 1 sleep 0.3"),
            0);
  grab(&ignored);
  // The own row dragged onto the spectator table's open seat: granted.
  ASSERT_EQ(desk.tool(drag_on_screen(wx, wy, moved_handle, spectator_seat)), 0);
  EXPECT_TRUE(wait_for(c.err_path, "np:request_seat:5", 120)) << read_file_bytes(c.err_path);
  usleep(300000);
  grab(&watching);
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
  EXPECT_NE(read_file_bytes(w.dir + "/moderation.ini").find("\n[ignored]\nacct-Cy = Cy\n"), std::string::npos)
      << "the ignore is kept for the next start";

  Png name, list, rom, swap, lobby;
  ASSERT_TRUE(name.load(shot("name")) && list.load(shot("list")) && rom.load(shot("rom")) && swap.load(shot("swap")) &&
              lobby.load(shot("lobby")));
  ASSERT_EQ(list.w, 1100);
  ASSERT_EQ(refused.w, 1100);
  EXPECT_GT(changed(name, list), 3000) << "the name prompt closed over the lobby list";
  EXPECT_GT(changed(list, rom), 3000) << "the room with its ROM prompt";
  EXPECT_GT(changed(rom, swap), 2000) << "the swap prompt";
  EXPECT_GT(changed(swap, lobby), 2000) << "the prompt gone";
  // The lobby list's heading in accent_alt, the room's "PLAYERS" in the same colour.
  EXPECT_GT(near_colour(list, rgb(th.accent_text), 20, 80, 200, 120), 20);
  EXPECT_GT(near_colour(lobby, rgb(th.accent_text), 20, 80, 200, 120), 20);
  // The refused seat is said in the warning colour at the top of the seats column.
  EXPECT_GT(near_colour(refused, rgb(th.warning), 20, 100, 700, 200),
            30 + near_colour(lobby, rgb(th.warning), 20, 100, 700, 200));

  // The chat: others' names in the accent colour, one's own in the success colour. At the end of the
  // log one's own last line shows; scrolled up it is gone and Cy's earlier lines stand there; a new
  // line of one's own brings the end back; once Cy is ignored none of their lines is left.
  const uint32_t others = rgb(th.accent), own = rgb(th.success);
  const int own_end = near_colour(refused, own, log), others_end = near_colour(refused, others, log);
  EXPECT_GT(own_end, 15) << "one's own line at the end of the log";
  EXPECT_GT(others_end, 100) << "Cy's lines";
  EXPECT_LT(near_colour(scrolled, own, log), 3) << own_end;
  EXPECT_GT(near_colour(scrolled, others, log), 100);
  EXPECT_GT(changed_in(refused, scrolled, log), 1000) << "the wheel scrolled the log";
  EXPECT_GT(near_colour(back, own, log), own_end + 10) << "two lines of one's own at the end";
  EXPECT_GT(near_colour(back, others, log), 100);
  EXPECT_LT(near_colour(ignored, others, log), 3) << "no line of the ignored player shows";
  EXPECT_GT(near_colour(ignored, own, log), own_end + 10) << "one's own lines stay";
  // The spectator table: Cy watching in S1; the own row moved from P2 (its "Connected" in the success
  // colour) to S2 (its name in the text colour where "Open seat" was dim).
  EXPECT_GT(near_colour(ignored, own, p2_row), 20);
  EXPECT_LT(near_colour(watching, own, p2_row), 3) << "P2 open";
  EXPECT_GT(near_colour(watching, rgb(th.text), s2_row), near_colour(ignored, rgb(th.text), s2_row) + 20)
      << "Ada in S2";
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
    ASSERT_TRUE(write_file(scratch + "/game.nes", image));
    Walk walk("host", scratch, "Ada", (scratch + "/game.nes").c_str());
    UiHarness &ui = *walk.harness;
    LauncherModel &m = walk.m;
    ASSERT_TRUE(launcher_model_can_launch(&m));
    netplay = walk.netplay;
    online = walk.online;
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

// A match negotiated elsewhere, named by KELM_NETPLAY_LAUNCH: the host program takes it without a
// window, once started and once refused because the peer never answers.
TEST_F(NetplayWindow, AHandedOverMatchStartsWithoutAWindowOrSaysWhyNot) {
  const std::string rom = w.dir + "/game.nes";
  ASSERT_TRUE(write_file(rom, netplay_host_image()));
  const std::string record = w.dir + "/launch.json";
  auto run = [&](const char *peer) {
    EXPECT_TRUE(write_file(record, std::string("{\"session\":7,\"seat\":1,\"peer\":\"") + peer + "\"}"));
    std::vector<std::string> e = env("wait:5;shot:" + shot("never") + ";quit");
    e.push_back("KELM_NETPLAY_LAUNCH=" + record);
    return run_window(w.exe, {"handoff", rom}, e, w.dir, 120);
  };
  const ProgramRun ok = run("198.51.100.4:7777");
  ASSERT_EQ(ok.code, 0) << ok.err;
  EXPECT_NE(ok.out.find("result=0\nimage=" + rom + "\nmatch=1 seat=1 session=7\n"), std::string::npos) << ok.out;
  const size_t accept = ok.err.find("np:accept_launch_record:{\"session\":7"), take = ok.err.find("np:take_launch"),
               done = ok.err.find("np:launch_done"),
               said = ok.err.find("netplay handoff: " + record + " -> session 7, slot 1\n");
  ASSERT_NE(accept, std::string::npos) << ok.err;
  EXPECT_LT(accept, take);
  EXPECT_LT(take, done);
  EXPECT_LT(done, said) << ok.err;
  EXPECT_EQ(read_file_bytes(record + ".status"), "{\"ok\":true}\n");
  EXPECT_FALSE(file_exists(shot("never"))) << "no window opened";
  EXPECT_FALSE(file_exists(w.dir + "/launcher-window.ini"));

  const ProgramRun refused = run("203.0.113.5:7777");
  ASSERT_EQ(refused.code, 0) << refused.err;
  EXPECT_NE(refused.out.find("result=1\nimage=\nmatch=0 seat=0 session=0\n"), std::string::npos) << refused.out;
  EXPECT_EQ(refused.err.find("np:launch_done"), std::string::npos) << refused.err;
  EXPECT_EQ(read_file_bytes(record + ".status"),
            "{\"ok\":false,\"why\":\"the game could not settle the match: no answer from 203.0.113.5:7777\"}\n");
  EXPECT_FALSE(file_exists(shot("never")));
}

TEST_F(NetplayWindow, AutomatchOfferAcceptedThenAServerChatLineReported) {
  ImVec2 netplay, online, automatch, accept, troll, report, send;
  {
    Walk walk("online", scratch, "Ada", nullptr);
    UiHarness &ui = *walk.harness;
    LauncherModel &m = walk.m;
    netplay = walk.netplay;
    online = walk.online;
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
  EXPECT_TRUE(wait_for(c.err_path, "np:report_message:msg-77|1|harassment|", 120)) << read_file_bytes(c.err_path);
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
