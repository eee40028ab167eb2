// The game window's disk controls on the project's test BIOS and a two-side disk the tests build,
// under SDL's dummy video driver with the control server on a free local port: the disk shortcut's
// peek and swap with their toast texts, the menu's Disk Drive rows changing the drive and config.ini,
// the server's disk and hle commands with their refusals, and disk saves at frame ends and at exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fds_disk.h"
#include "testroms.h"
#include "window_run.h"

namespace {

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }
std::string bytes_of(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }
void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A member's text in a reply line: the characters after "name": up to the next , or } outside quotes.
std::string field(const std::string &reply, const std::string &name) {
  const size_t at = reply.find("\"" + name + "\":");
  if (at == std::string::npos) return "";
  size_t i = at + name.size() + 3;
  const size_t start = i;
  bool quoted = false;
  for (; i < reply.size(); i++) {
    if (reply[i] == '\\') i++;
    else if (reply[i] == '"') quoted = !quoted;
    else if (!quoted && (reply[i] == ',' || reply[i] == '}')) break;
  }
  return reply.substr(start, i - start);
}

// "cmd key=value ..." as a request line: integers and true/false as JSON values, the rest as strings.
std::string json_request(const std::string &text, int id) {
  std::string out = "{\"cmd\":\"" + text.substr(0, text.find(' ')) + "\"";
  for (size_t at = text.find(' '); at != std::string::npos;) {
    const size_t end = text.find(' ', at + 1);
    const std::string arg = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    const size_t eq = arg.find('=');
    const std::string key = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    const bool number = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
    out += ",\"" + key + "\":" + (number || value == "true" || value == "false" ? value : "\"" + value + "\"");
    at = end;
  }
  return out + ",\"id\":" + std::to_string(id) + "}";
}

const std::vector<std::string> DUMMY_ENV = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER=1",
                                            "DISPLAY=", "TAVREL_CYC_TCP=", "TAVREL_FDS_HLE="};

// A fresh copy of the program beside the swapper disk, with the server on a free port.
struct DiskWindow {
  WindowDir w;
  std::string disk;
  int port = 0;
  Child child;
  explicit DiskWindow(const std::string &tag, const std::string &ini = "") {
    w = window_dir(tag, CYC_PROGRAM);
    if (!ini.empty()) write_file(w.dir + "/config.ini", ini);
    disk = w.dir + "/swap.fds";
    write_file(disk, bytes_of(fds_image(fds_swapper_sides(), FdsForm::FWNES)));
    port = free_local_port();
    std::vector<std::string> args = {disk, "--fds-bios", fds_fixture_path("fds_test_bios.bin"), "--tcp",
                                     std::to_string(port)};
    child = start_child(w.exe, args, DUMMY_ENV, w.dir);
  }
  ~DiskWindow() {
    tcp_line_close(&conn);
    stop_child(child);
  }
  TcpLineClient conn;
  // The replies to "cmd key=value ..." requests sent one after another, ids counted from 1.
  std::vector<std::string> client(const std::vector<std::string> &requests) {
    if (conn.fd < 0) {
      EXPECT_TRUE(tcp_line_connect(&conn, port, 20)) << "the window's server";
    }
    std::vector<std::string> replies;
    for (const std::string &request : requests)
      replies.push_back(tcp_line_request(&conn, json_request(request, (int)replies.size() + 1)));
    return replies;
  }
  // Asks for the state until the reply holds part (frames run at their own pace on a busy machine).
  std::string state_until(const std::string &part, double seconds) {
    std::string reply;
    for (double waited = 0; waited < seconds; waited += 0.05) {
      reply = client({"state"})[0];
      if (has(reply, part)) break;
      wait_ms(50);
    }
    return reply;
  }
  // Waits until n more frames have run, so a held key or shortcut has been let go.
  void wait_frames(long n) {
    const long first = std::atol(field(client({"state"})[0], "frame").c_str());
    for (int i = 0; i < 1200 && std::atol(field(client({"state"})[0], "frame").c_str()) < first + n; i++) wait_ms(50);
  }
  // Quits over the server and returns what the window printed.
  std::string quit() {
    EXPECT_EQ(client({"quit"})[0], "{\"id\":1,\"ok\":true}");
    EXPECT_EQ(wait_child(child, 30), 0) << read_file_bytes(child.err_path);
    return read_file_bytes(child.out_path);
  }
  std::string config() const { return read_file_bytes(w.dir + "/config.ini"); }
};

void skip_without_fixtures() {
  if (fds_fixture("fds_test_bios.bin").size() != 8192) GTEST_SKIP() << "test BIOS fixture missing";
}

}  // namespace

// The disk shortcut, by its key and then as an action held over the server: a first press only shows
// the side, a second one within the toast's time swaps, and the other side goes in 30 frames later.
TEST(DiskWindow, ShortcutPeeksThenSwapsWithItsToast) {
  skip_without_fixtures();
  DiskWindow win("disk_window_shortcut");
  std::vector<std::string> r = win.client({"state"});
  EXPECT_TRUE(has(r[0], "\"fds\":true,\"side\":0,\"sides\":2,")) << r[0];
  EXPECT_TRUE(has(r[0], "\"toast\":{\"visible\":false,\"title\":\"\",\"body\":\"\"}")) << r[0];
  EXPECT_TRUE(has(r[0], "\"hle\":\"HLE OFF\"")) << r[0];
  const std::string binding = field(r[0], "disk_binding");
  ASSERT_GE(binding.size(), 3u) << r[0];
  const std::string button = binding.substr(1, binding.size() - 2);

  r = win.client({"key name=D frames=2"});  // the disk shortcut's default key, through the bindings
  EXPECT_EQ(binding.substr(0, 2), "\"D") << "the default binding";
  r = {win.state_until("\"visible\":true", 10)};
  EXPECT_TRUE(has(r[0], "\"side\":0,")) << "a first press only shows the drive: " << r[0];
  EXPECT_TRUE(has(r[0], "\"toast\":{\"visible\":true,\"title\":\"DISK 1 SIDE A\",\"body\":\"MOTOR ")) << r[0];
  EXPECT_TRUE(has(field(r[0], "body"), "\\n" + button + " AGAIN: DISK 1 SIDE B\"")) << r[0];

  // The second press must come while the toast shows, after the key has been let go; on a machine
  // too busy for that it was a new peek, and the next press is the second one.
  win.wait_frames(4);
  for (int attempt = 0; attempt < 3 && !has(r[0], "SWAPPING TO"); attempt++) {
    win.client({"action name=disk frames=2"});
    r = {win.state_until("SWAPPING TO", 3)};
  }
  EXPECT_TRUE(has(r[0], "\"side\":-1,")) << "the second press ejects: " << r[0];
  EXPECT_TRUE(has(r[0], "\"title\":\"SWAPPING TO DISK 1 SIDE B\",\"body\":\"DRIVE EMPTY\\n")) << r[0];
  // The toast copy is made before each frame, so it names side B from the pass after the insert.
  r = {win.state_until("\"title\":\"DISK 1 SIDE B\"", 30)};
  EXPECT_TRUE(has(r[0], "\"side\":1,")) << "side B went in: " << r[0];
  EXPECT_TRUE(has(r[0], "\"title\":\"DISK 1 SIDE B\"")) << r[0];
  r = win.client({"ring_dump path=" + win.w.dir + "/ring.txt"});
  EXPECT_TRUE(has(read_file_bytes(win.w.dir + "/ring.txt"), "fds.side")) << "the drive's side changes are in the ring";

  const std::string out = win.quit();
  const size_t peek = out.find(" disk action: peek (side 0, target -1)\n");
  const size_t swap = out.find(" disk action: swap (side -1, target 1)\n");
  const size_t eject = out.find(" eject side 0 (disk action)\n");
  const size_t insert = out.find(" insert side 1 (disk action)\n");
  ASSERT_NE(peek, std::string::npos) << out;
  ASSERT_NE(swap, std::string::npos) << out;
  EXPECT_LT(peek, eject);
  EXPECT_LT(eject, swap) << "the eject line comes from inside the press";
  EXPECT_LT(swap, insert) << out;
}

// The menu's Disk Drive rows, driven with the server's menu navigation: the side row ejects, the
// eject row puts the side back, the next-side row swaps at once, and the assist rows land in
// config.ini and reach the disk host.
TEST(DiskWindow, MenuRowsDriveTheDiskAndTheSettings) {
  skip_without_fixtures();
  DiskWindow win("disk_window_menu");
  std::vector<std::string> r = win.client({"ping"});
  win.wait_frames(18);  // the game runs before the menu opens
  // Sections: Display, Graphics, Audio, System, then Disk Drive.
  r = win.client({"menu open=true", "menu nav=down", "menu nav=down", "menu nav=down", "menu nav=down",
                  "menu nav=accept", "menu nav=left", "state", "menu nav=down", "menu nav=down", "menu nav=accept",
                  "state", "menu nav=up", "menu nav=accept", "state"});
  for (int i = 0; i < 7; i++) EXPECT_TRUE(has(r[i], "\"open\":true")) << i << ": " << r[i];
  EXPECT_TRUE(has(r[7], "\"side\":-1,")) << "Empty in the drive row ejects: " << r[7];
  EXPECT_TRUE(has(r[11], "\"side\":0,")) << "the eject row inserts the side taken out: " << r[11];
  EXPECT_TRUE(has(r[14], "\"side\":-1,")) << "next side ejects at once: " << r[14];
  // The toast copy follows on the next pass, which runs while the menu is open.
  r = {win.state_until("\"title\":\"SWAPPING TO DISK 1 SIDE B\"", 10)};
  EXPECT_TRUE(has(r[0], "\"title\":\"SWAPPING TO DISK 1 SIDE B\"")) << r[0];
  win.client({"menu open=false"});
  // Frames run again once the menu closes, and the swap's insert comes due.
  r = {win.state_until("\"side\":1,", 30)};
  EXPECT_TRUE(has(r[0], "\"side\":1,")) << r[0];

  // The assist rows, entries 3 and 4 of the section (the menu opens on the section it showed last).
  r = win.client({"menu open=true", "menu nav=accept", "menu nav=down", "menu nav=down", "menu nav=down",
                  "menu nav=right", "menu nav=down", "menu nav=right", "menu nav=right", "state", "menu open=false"});
  EXPECT_TRUE(has(r[9], "\"hle\":\"HLE SWAP\"")) << "auto swap on, fast load on and then off: " << r[9];
  const std::string ini = win.config();
  EXPECT_TRUE(has(ini, "AutoSwap = on\n")) << ini;
  EXPECT_TRUE(has(ini, "FastLoad = off\n")) << ini;
  const std::string out = win.quit();
  for (const char *line : {" eject side 0\n", " insert side 0\n", " disk action: peek (side 0, target -1)\n",
                           " eject side 0 (disk action)\n", " disk action: swap (side -1, target 1)\n",
                           " insert side 1 (disk action)\n", "fds hle: auto-swap on (settings), fast-load off (default)\n",
                           "fds hle: auto-swap on (settings), fast-load on (settings)\n",
                           "fds hle: auto-swap on (settings), fast-load off (settings)\n"})
    EXPECT_TRUE(has(out, line)) << line << " in " << out;
  // The next start reads the assist back from config.ini.
  DiskWindow again("disk_window_menu_again", ini);
  r = again.client({"state"});
  EXPECT_TRUE(has(r[0], "\"hle\":\"HLE SWAP\"")) << r[0];
}

// The server's disk and hle commands: each action through the disk host, each refusal with its text.
TEST(DiskWindow, ServerDiskAndHleCommands) {
  skip_without_fixtures();
  DiskWindow win("disk_window_tcp");
  // Through the project's own client, as a test tool or a person uses it.
  std::vector<std::string> r = tcp_client_replies(CYC_PYTHON, win.port, 
      {"disk do=spin", "disk do=choose", "disk do=insert side=-2", "disk do=choose side=5", "disk do=eject",
       "disk do=eject", "state", "disk do=insert side=1", "state", "disk do=choose side=1", "disk do=choose side=0",
       "state", "disk", "hle axis=auto-swap", "hle value=on", "hle axis=sideways value=on",
       "hle axis=auto-swap value=on", "hle axis=fast-load value=on", "hle axis=auto-swap value=maybe", "state"},
      win.w.dir);
  EXPECT_EQ(r[0], "{\"id\":1,\"ok\":false,\"err\":\"disk: do is press, choose, eject or insert\"}");
  for (int i : {1, 2, 3, 5})
    EXPECT_EQ(r[i], "{\"id\":" + std::to_string(i + 1) + ",\"ok\":false,\"err\":\"disk: refused (see the drive state)\"}");
  EXPECT_EQ(r[4], "{\"id\":5,\"ok\":true}");
  EXPECT_TRUE(has(r[6], "\"side\":-1,")) << r[6];
  EXPECT_EQ(r[7], "{\"id\":8,\"ok\":true}");
  EXPECT_TRUE(has(r[8], "\"side\":1,")) << r[8];
  EXPECT_EQ(r[9], "{\"id\":10,\"ok\":true}") << "choosing the side already in shows it";
  EXPECT_EQ(r[10], "{\"id\":11,\"ok\":true}");
  EXPECT_TRUE(has(r[11], "\"side\":-1,")) << "choosing the other side ejects first: " << r[11];
  EXPECT_EQ(r[12], "{\"id\":13,\"ok\":true}") << "a press while a swap is pending picks the next side";
  for (int i : {13, 14})
    EXPECT_TRUE(has(r[i], "\"err\":\"hle: axis (auto-swap, fast-load, ...) and value (on, off, default)\"")) << r[i];
  EXPECT_TRUE(has(r[15], "\"err\":\"hle: unknown axis\"")) << r[15];
  EXPECT_EQ(r[16], "{\"id\":17,\"ok\":true,\"hle\":\"HLE SWAP\"}");
  EXPECT_EQ(r[17], "{\"id\":18,\"ok\":true,\"hle\":\"HLE SWAP FAST\"}");
  EXPECT_EQ(r[18], "{\"id\":19,\"ok\":true,\"hle\":\"HLE FAST\"}") << "an unknown value follows the default";
  EXPECT_TRUE(has(r[19], "\"hle\":\"HLE FAST\"")) << r[19];
  const std::string ini = win.config();
  EXPECT_TRUE(has(ini, "AutoSwap = default\n")) << ini;
  EXPECT_TRUE(has(ini, "FastLoad = on\n")) << ini;

  const std::string out = win.quit();
  for (const char *line : {" eject side 0\n", " insert side 1\n", " eject side 1 (disk action)\n",
                           " disk action: next side (side -1, target 1)\n"})
    EXPECT_TRUE(has(out, line)) << line << " in " << out;
}

// Disk saves follow the frame ends: 60 frames with the motor off write a changed disk, and the exit
// writes what is still unsaved, both into the saves folder beside the program.
TEST(DiskWindow, DiskSavesAtFrameEndsAndAtExit) {
  skip_without_fixtures();
  // A patch that changes four bytes of side A's last file, so the disk differs from its image.
  const std::vector<std::vector<uint8_t>> blocks = fds_side_blocks(fds_swapper_sides()[0]);
  size_t at = 16;
  for (size_t i = 0; i + 1 < blocks.size(); i++) at += blocks[i].size();
  at += 1;
  std::string patch = "PATCH";
  patch += (char)(at >> 16), patch += (char)(at >> 8), patch += (char)at, patch += '\0', patch += '\4';
  patch += std::string("\x5A\x5B\x5C\x5D", 4) + "EOF";

  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *saved_at;
  };
  const Case cases[] = {
      {"exit", {"--exit-after", "20"}, "f=20"},
      {"idle", {"--fds-boot-disk", "none", "--exit-after", "100"}, "f=60"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WindowDir w = window_dir(std::string("disk_window_save_") + c.name, CYC_PROGRAM);
    const std::string disk = w.dir + "/swap.fds", ips = w.dir + "/change.ips";
    write_file(disk, bytes_of(fds_image(fds_swapper_sides(), FdsForm::FWNES)));
    write_file(ips, patch);
    std::vector<std::string> args = {disk, "--fds-bios", fds_fixture_path("fds_test_bios.bin"), "--fds-import-ips", ips};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun r = run_window(w.exe, args, DUMMY_ENV, w.dir, 60);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string save = w.dir + "/saves/swap.fdssave";
    EXPECT_TRUE(has(r.out, std::string("[cyc disk] ") + c.saved_at + " saved 1 changed side to " + save + "\n")) << r.out;
    EXPECT_EQ(r.out.find(" changed side", r.out.find(" changed side") + 1), std::string::npos) << "written once";
    EXPECT_EQ(read_file_bytes(save).substr(0, 8), std::string("QXFDSAV\x1A", 8));
  }
}

// Fast load lets the window skip its pacing while the BIOS loads: the same 300 frames of the swapper
// (mostly disk loads) end well before the paced run's five seconds.
TEST(DiskWindow, FastLoadSkipsPacingWhileLoading) {
  skip_without_fixtures();
  WindowDir w = window_dir("disk_window_fast", CYC_PROGRAM);
  const std::string disk = w.dir + "/swap.fds";
  write_file(disk, bytes_of(fds_image(fds_swapper_sides(), FdsForm::FWNES)));
  double seconds[2] = {0, 0};
  const char *const modes[2] = {"off", "fast-load"};
  for (int i = 0; i < 2; i++) {
    const auto start = std::chrono::steady_clock::now();
    ProgramRun r = run_window(w.exe, {disk, "--fds-bios", fds_fixture_path("fds_test_bios.bin"), "--fds-hle", modes[i],
                                      "--exit-after", "300", "--no-save"},
                              DUMMY_ENV, w.dir, 120);
    seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.code, 0) << r.err;
    if (i == 1) {
      EXPECT_TRUE(has(r.out, "fds hle: auto-swap off (default), fast-load on (cli)\n")) << r.out;
    }
  }
  std::printf("[ figures  ] 300 frames: %.2f s paced, %.2f s with fast load\n", seconds[0], seconds[1]);
  if (seconds[0] > 6.0) GTEST_SKIP() << "this machine does not hold the paced rate now; nothing to compare";
  EXPECT_LT(seconds[1], seconds[0] - 1.0);
}
