// The game window's control server on a free port of 127.0.0.1, under SDL's dummy video and disk
// audio drivers: each command's effect through the project's Python client (frames, RAM, pictures,
// ring dumps, save states, window sizes, quit), the line protocol through raw sockets, and bounded
// fault runs (overlong and non-JSON lines, a client that never reads, a flood, many reconnects).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testroms.h"
#include "window_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A raw client: connects, sends bytes, reads reply lines with a deadline.
struct Conn {
  int fd = -1;
  std::string buf;
  explicit Conn(int port, double wait = 10) {
    const Clock::time_point t = Clock::now();
    while (seconds_since(t) < wait) {
      fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons((uint16_t)port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, (sockaddr *)&a, sizeof a) == 0) return;
      close(fd);
      fd = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Conn() {
    if (fd >= 0) close(fd);
  }
  bool send_all(const std::string &s) {
    for (size_t at = 0; at < s.size();) {
      const ssize_t n = send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += (size_t)n;
    }
    return true;
  }
  // The next reply line; "" on a timeout, "<closed>" when the server closed the connection.
  std::string line(double timeout = 10) {
    const Clock::time_point t = Clock::now();
    for (;;) {
      const size_t nl = buf.find('\n');
      if (nl != std::string::npos) {
        std::string l = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        return l;
      }
      const double left = timeout - seconds_since(t);
      if (left <= 0) return "";
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, (int)(left * 1000) + 1) <= 0) continue;
      char block[65536];
      const ssize_t n = recv(fd, block, sizeof block, 0);
      if (n <= 0) return "<closed>";
      buf.append(block, (size_t)n);
    }
  }
};

long frame_of(const std::string &reply) {
  const size_t at = reply.find("\"frame\":");
  return at == std::string::npos ? -1 : std::atol(reply.c_str() + at + 8);
}

std::string hex_of(const std::string &bytes) {
  static const char H[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) s += {H[c >> 4], H[c & 15]};
  return s;
}

const std::vector<std::string> DUMMY_ENV = {"SDL_VIDEODRIVER=dummy", "TAVREL_NO_LAUNCHER=1", "DISPLAY=",
                                            "TAVREL_CYC_TCP=", "SDL_AUDIODRIVER=disk"};

// A fresh copy of the program with the probe cartridge, running with the server on a free port.
struct Window {
  WindowDir w;
  std::string cart;
  int port = 0;
  Child child;
  explicit Window(const std::string &tag) {
    w = window_dir(tag, CYC_PROGRAM);
    cart = w.dir + "/probe.nes";
    write_file(cart, read_file_bytes(CYC_PROBE_CART));
    port = free_local_port();
    std::vector<std::string> env = DUMMY_ENV;
    env.push_back("SDL_DISKAUDIOFILE=" + w.dir + "/audio.raw");
    child = start_child(w.exe, {cart, "--tcp", std::to_string(port)}, env, w.dir);
  }
  ~Window() { stop_child(child); }
  // The Python client's reply lines, one per request, in request order.
  std::vector<std::string> client(const std::vector<std::string> &requests) {
    std::vector<std::string> lines = tcp_client_replies(CYC_PYTHON, port, requests, w.dir);
    for (size_t i = 0; i < lines.size(); i++) EXPECT_FALSE(lines[i].empty()) << "no reply to " << requests[i];
    return lines;
  }
};

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

TEST(TcpWindow, EveryCommandHasItsEffect) {
  Window win("tcp_commands");
  const std::string d = win.w.dir;
  std::vector<std::string> r = win.client({"ping"});
  const long first = frame_of(r[0]);
  ASSERT_GE(first, 0) << r[0];
  // Frames run between the requests: wait (a minute at most) until the game is 16 frames on.
  for (const Clock::time_point t = Clock::now(); seconds_since(t) < 60;) {
    if (frame_of(win.client({"ping"})[0]) > first + 15) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  r = win.client({"ping", "read_ram addr=0xC000 len=16", "read_ram addr=65535 len=1", "read_ram addr=65535 len=2",
                  "read_ram len=0", "read_ram len=4097", "screenshot path=" + d + "/pic.png",
                  "screenshot layer=ui path=" + d + "/ui.png", "screenshot layer=top path=x", "screenshot",
                  "save_state path=" + d + "/s.cycstate", "ring_dump path=" + d + "/ring.txt",
                  "ring_dump", "load_state path=" + d + "/s.cycstate", "load_state path=" + d + "/none",
                  "window_size w=600 h=500", "window_info", "window_size w=63 h=500", "window_display display=0",
                  "window_display display=9", "video mode=16-9", "video mode=STOCK", "video mode=wide",
                  "key name=F1 frames=2", "key name=none", "action name=a player=3", "action name=load_state frames=1",
                  "pad buttons=a+start", "pad buttons=lefty", "pad", "zapper", "disk", "hle axis=up value=on",
                  "hle axis=fast-load value=default", "mod_stats", "state", "PING", "help"});
  EXPECT_GT(frame_of(r[0]), first + 15) << "frames ran between the requests";
  EXPECT_EQ(r[1], "{\"id\":2,\"ok\":true,\"hex\":\"" + hex_of(read_file_bytes(CYC_PROBE_CART).substr(16, 16)) + "\"}");
  EXPECT_TRUE(has(r[2], "\"ok\":true,\"hex\":\"")) << r[2];
  for (int i : {3, 4, 5}) EXPECT_TRUE(has(r[i], "\"err\":\"read_ram: addr, len (<= 4096)\"")) << r[i];

  int w = 0, h = 0;
  std::vector<uint32_t> px;
  EXPECT_TRUE(has(r[6], "\"size\":[256,240]")) << r[6];
  ASSERT_TRUE(read_png_rgb(d + "/pic.png", &w, &h, &px));
  EXPECT_EQ(w * 1000 + h, 256 * 1000 + 240);
  ASSERT_TRUE(read_png_rgb(d + "/ui.png", &w, &h, &px));
  EXPECT_TRUE(has(r[7], "\"size\":[" + std::to_string(w) + "," + std::to_string(h) + "]")) << r[7];
  EXPECT_TRUE(has(r[8], "screenshot: layer is picture (the game alone) or ui (what the window presents)")) << r[8];
  EXPECT_TRUE(has(r[9], "\"err\":\"screenshot: path\"")) << r[9];

  const long saved = frame_of(r[10]);
  EXPECT_GT(saved, first);
  EXPECT_EQ(read_file_bytes(d + "/s.cycstate").substr(0, 8), "CYCSTATE");
  EXPECT_TRUE(has(r[11], "\"ok\":true")) << r[11];
  EXPECT_FALSE(read_file_bytes(d + "/ring.txt").empty());
  EXPECT_TRUE(has(r[12], "ring_dump: path [first, last]")) << r[12];
  EXPECT_EQ(frame_of(r[13]), saved) << "the load took the counter back to the saved frame: " << r[13];
  EXPECT_TRUE(has(r[14], "\"ok\":false,\"err\":\"")) << r[14];

  EXPECT_EQ(r[15], "{\"id\":16,\"ok\":true}");
  EXPECT_TRUE(has(r[16], "\"points\":[600,500]")) << r[16];
  EXPECT_TRUE(has(r[17], "window_size: w, h")) << r[17];
  EXPECT_EQ(r[18], "{\"id\":19,\"ok\":true}");
  EXPECT_TRUE(has(r[19], "window_display: display (0-based index of a connected monitor)")) << r[19];
  EXPECT_TRUE(has(r[20], "\"mode\":\"16:9\"")) << r[20];
  EXPECT_TRUE(has(r[21], "\"mode\":\"stock\"")) << r[21];
  EXPECT_TRUE(has(r[22], "video: mode is stock, 16:9, 21:9, 32:9 or fit")) << r[22];

  EXPECT_EQ(r[23], "{\"id\":24,\"ok\":true}");
  EXPECT_TRUE(has(r[24], "\"err\":\"key: name must be an SDL key name (\\\"D\\\", \\\"Return\\\", \\\"Escape\\\", \\\"F1\\\")\""))
      << r[24];
  EXPECT_TRUE(has(r[25], "action: a shortcut (disk, menu, fast_forward, screenshot, fullscreen) or a button")) << r[25];
  EXPECT_EQ(r[26], "{\"id\":27,\"ok\":true}");
  EXPECT_EQ(r[27], "{\"id\":28,\"ok\":true}") << "the first pad request attaches the virtual controller";
  EXPECT_TRUE(has(r[28], "\"err\":\"pad: unknown button names\"")) << r[28];
  EXPECT_TRUE(has(r[29], "pad: buttons is SDL controller button names joined by +")) << r[29];
  EXPECT_TRUE(has(r[30], "\"err\":\"no Zapper attached\"")) << r[30];
  EXPECT_TRUE(has(r[31], "\"err\":\"disk: not a disk program\"")) << r[31];
  EXPECT_TRUE(has(r[32], "\"err\":\"hle: unknown axis\"")) << r[32];
  EXPECT_EQ(r[33], "{\"id\":34,\"ok\":true,\"hle\":\"HLE OFF\"}") << "a cartridge has nothing to plan";
  EXPECT_TRUE(has(read_file_bytes(d + "/config.ini"), "FastLoad")) << "the settings file was rewritten";
  EXPECT_TRUE(has(r[34], "\"hook_sites\":")) << r[34];
  EXPECT_TRUE(has(r[35], "\"menu_open\":false,\"fds\":false,\"side\":-1,\"sides\":0,\"motor\":false")) << r[35];
  EXPECT_TRUE(has(r[35], "\"hle\":\"\",\"disk_save\":\"\"")) << r[35];
  EXPECT_TRUE(has(r[36], "\"err\":\"unknown command (try help)\"")) << r[36];
  // help: every command in registry order, itself last.
  const char *names[] = {"ping", "zapper", "state", "key", "pad", "action", "disk", "menu", "hle", "screenshot",
                         "read_ram", "ring_dump", "save_state", "load_state", "video", "window_size",
                         "window_info", "window_display", "mod_stats", "quit", "help"};
  size_t at = 0;
  for (const char *n : names) {
    const size_t next = r[37].find(std::string("{\"name\":\"") + n + "\"", at);
    ASSERT_NE(next, std::string::npos) << n << " in order in " << r[37];
    at = next;
  }
  EXPECT_TRUE(has(r[37], "{\"name\":\"help\",\"summary\":\"list the commands\"}]}")) << r[37];

  // The menu, open and closed over the server (also polled while it is open).
  r = win.client({"menu open=true", "menu open=true", "state", "menu nav=sideways", "ping", "menu open=false"});
  EXPECT_TRUE(has(r[0], "\"open\":true")) << r[0];
  EXPECT_TRUE(has(r[1], "\"open\":true")) << r[1];
  EXPECT_TRUE(has(r[2], "\"menu_open\":true")) << r[2];
  EXPECT_TRUE(has(r[3], "menu: nav is toggle, back, up, down, left, right or accept")) << r[3];
  EXPECT_TRUE(has(r[5], "\"open\":false")) << r[5];

  r = win.client({"quit"});
  EXPECT_EQ(r[0], "{\"id\":1,\"ok\":true}");
  EXPECT_EQ(wait_child(win.child, 20), 0);
}

TEST(TcpWindow, LineProtocol) {
  Window win("tcp_protocol");
  Conn c(win.port);
  ASSERT_GE(c.fd, 0);
  ASSERT_TRUE(c.send_all("ping\n"));
  const std::string bare = c.line();
  EXPECT_TRUE(has(bare, "{\"id\":0,\"ok\":true,\"frame\":")) << bare;
  // Two requests in one segment, one split over two, CRLF; ids that are no JSON integers are refused
  // under id 0 and run nothing.
  ASSERT_TRUE(c.send_all("{\"cmd\":\"ping\",\"id\":5}\n{\"cmd\":\"ping\",\"id\":6}\n{\"cmd\":\"pi"));
  EXPECT_TRUE(has(c.line(), "{\"id\":5,")) ;
  EXPECT_TRUE(has(c.line(), "{\"id\":6,"));
  ASSERT_TRUE(c.send_all("ng\",\"id\":16}\r\n\n   \n{\"cmd\":\"ping\",\"id\":\"seven\"}\n"));
  EXPECT_TRUE(has(c.line(), "{\"id\":16,"));
  EXPECT_EQ(c.line(), "{\"id\":0,\"ok\":false,\"err\":\"id must be a JSON integer from -2147483648 to 2147483647; "
                      "nothing was run\"}");
  // An error text with quotes arrives escaped on one line.
  ASSERT_TRUE(c.send_all("{\"cmd\":\"key\",\"id\":9,\"name\":\"no such key\"}\n"));
  EXPECT_EQ(c.line(), "{\"id\":9,\"ok\":false,\"err\":\"key: name must be an SDL key name (\\\"D\\\", \\\"Return\\\", "
                      "\\\"Escape\\\", \\\"F1\\\")\"}");
  // A second client waits until the first leaves.
  Conn second(win.port);
  ASSERT_TRUE(second.send_all("{\"cmd\":\"ping\",\"id\":2}\n"));
  EXPECT_EQ(second.line(0.5), "");
  close(c.fd);
  c.fd = -1;
  EXPECT_TRUE(has(second.line(), "{\"id\":2,"));
  close(second.fd);
  second.fd = -1;

  // What a web page can make a browser send runs nothing and ends the connection.
  for (const char *http : {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                           "Host: 127.0.0.1\r\n{\"cmd\":\"quit\",\"id\":1}\n",
                           "POST /x HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n{\"cmd\":\"quit\",\"id\":1}\n"}) {
    Conn web(win.port);
    ASSERT_TRUE(web.send_all(http));
    EXPECT_EQ(web.line(), "<closed>") << http;
  }
  Conn after(win.port);
  ASSERT_TRUE(after.send_all("{\"cmd\":\"ping\",\"id\":3}\n"));
  EXPECT_TRUE(has(after.line(), "{\"id\":3,\"ok\":true")) << "still running";
}

// Numbers are JSON numbers: a whole value of the 32-bit range in any JSON form is taken, and
// anything else where a number is wanted (C literals, quoted numbers, fractions, values out of
// range) is refused with the reply naming the argument, running nothing.
TEST(TcpWindow, NumbersAreJsonNumbers) {
  Window win("tcp_numbers");
  Conn c(win.port);
  ASSERT_GE(c.fd, 0);
  const std::string RANGE = " must be a JSON integer from -2147483648 to 2147483647\"}";
  const struct {
    const char *request, *reply;  // the reply's start, or all of it when it ends in "}"
  } cases[] = {
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":0,\"len\":2}", "{\"id\":1,\"ok\":true,\"hex\":\""},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":1e3,\"len\":2.0}", "{\"id\":1,\"ok\":true,\"hex\":\""},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":0,\"len\":25E-1}", "read_ram: len"},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":0,\"len\":\"010\"}", "read_ram: len"},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":0,\"len\":010}", "read_ram: len"},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":0x10}", "read_ram: addr"},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":+1}", "read_ram: addr"},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":99999999999999}", "read_ram: addr"},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":2147483648}", "read_ram: addr"},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":-2147483648}", "{\"id\":1,\"ok\":false,\"err\":\"read_ram: addr, len (<= 4096)\"}"},
      {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":-0}", "{\"id\":1,\"ok\":true,\"hex\":\""},
      {"{\"cmd\":\"key\",\"id\":1,\"name\":\"F1\",\"frames\":\"3\"}", "key: frames"},
      {"{\"cmd\":\"window_size\",\"id\":1,\"w\":640.5,\"h\":480}", "window_size: w"},
      {"{\"cmd\":\"ping\",\"id\":1e2}", "{\"id\":100,\"ok\":true,\"frame\":"},
      {"{\"cmd\":\"ping\",\"id\":99999999999999}", "{\"id\":0,\"ok\":false,\"err\":\"id must be"},
      {"{\"cmd\":\"ping\",\"id\":010}", "{\"id\":0,\"ok\":false,\"err\":\"id must be"},
  };
  for (const auto &k : cases) {
    ASSERT_TRUE(c.send_all(std::string(k.request) + "\n"));
    const std::string reply = c.line(), want = k.reply;
    if (want.back() == '}') {
      EXPECT_EQ(reply, want) << k.request;
    } else if (want.rfind("{", 0) == 0) {
      EXPECT_EQ(reply.rfind(want, 0), 0u) << k.request << " -> " << reply;
    } else {
      EXPECT_EQ(reply, "{\"id\":1,\"ok\":false,\"err\":\"" + want + RANGE) << k.request;
    }
  }
  // 1e3 is 1000: the two bytes at $03E8, as the plain form reads them.
  ASSERT_TRUE(c.send_all("{\"cmd\":\"read_ram\",\"id\":2,\"addr\":1000,\"len\":2}\n"
                         "{\"cmd\":\"read_ram\",\"id\":3,\"addr\":1E+3,\"len\":20e-1}\n"));
  const std::string plain = c.line(), exponent = c.line();
  EXPECT_EQ(plain.substr(plain.find("\"hex\"")), exponent.substr(exponent.find("\"hex\"")));
}

// A request longer than the line buffer is refused whole: nothing of it runs, even a command
// whose name and arguments fit in the part that was kept.
TEST(TcpWindow, OverlongRequestRunsNothing) {
  Window win("tcp_overlong");
  Conn c(win.port);
  ASSERT_GE(c.fd, 0);
  const std::string quit = "{\"id\":7,\"cmd\":\"quit\",\"note\":\"" + std::string(8170, 'x') + "\"}";
  ASSERT_GT(quit.size(), 8191u);
  ASSERT_TRUE(c.send_all(quit + "\n{\"cmd\":\"ping\",\"id\":8}\n"));
  EXPECT_EQ(c.line(), "{\"id\":7,\"ok\":false,\"err\":\"request line longer than 8191 bytes; nothing of it was run\"}");
  EXPECT_TRUE(has(c.line(), "{\"id\":8,\"ok\":true,\"frame\":")) << "the window still runs";
  // The longest line that fits still runs.
  const std::string fits = "{\"id\":9,\"cmd\":\"ping\",\"note\":\"" +
                           std::string(8191 - std::strlen("{\"id\":9,\"cmd\":\"ping\",\"note\":\"\"}"), 'y') + "\"}";
  ASSERT_EQ(fits.size(), 8191u);
  ASSERT_TRUE(c.send_all(fits + "\n"));
  EXPECT_TRUE(has(c.line(), "{\"id\":9,\"ok\":true")) << "8,191 bytes are a whole request";
}

// Replies are valid UTF-8 whatever bytes a path holds: a byte that is no part of a character is
// written as an escape, characters as they are.
TEST(TcpWindow, RepliesEscapeBytesThatAreNoCharacters) {
  Window win("tcp_utf8");
  Conn c(win.port);
  ASSERT_GE(c.fd, 0);
  const std::string d = win.w.dir;
  ASSERT_TRUE(c.send_all("{\"cmd\":\"screenshot\",\"id\":1,\"path\":\"" + d + "/\xff\xc3\xa9\xed\xa0\x80.png\"}\n"));
  EXPECT_EQ(c.line(), "{\"id\":1,\"ok\":true,\"path\":\"" + d + "/\\u00ff\xc3\xa9\\u00ed\\u00a0\\u0080.png\",\"size\":[256,240]}");
  EXPECT_TRUE(file_exists(d + "/\xff\xc3\xa9\xed\xa0\x80.png")) << "the file has the name as given";
}

// hle sets the axis for the run; a settings file that cannot be written is reported, not passed
// over with ok.
TEST(TcpWindow, HleReportsASettingsFileThatCannotBeWritten) {
  WindowDir w = window_dir("tcp_hle_unwritable", CYC_PROGRAM);
  const std::string cart = w.dir + "/probe.nes";
  write_file(cart, read_file_bytes(CYC_PROBE_CART));
  ASSERT_EQ(mkdir((w.dir + "/settings.ini").c_str(), 0700), 0);
  const int port = free_local_port();
  std::vector<std::string> env = DUMMY_ENV;
  env.push_back("SDL_DISKAUDIOFILE=" + w.dir + "/audio.raw");
  Child child = start_child(w.exe, {cart, "--tcp", std::to_string(port), "--config", w.dir + "/settings.ini"}, env, w.dir);
  Conn c(port);
  ASSERT_GE(c.fd, 0);
  ASSERT_TRUE(c.send_all("{\"cmd\":\"hle\",\"id\":3,\"axis\":\"fast-load\",\"value\":\"on\"}\n"));
  EXPECT_EQ(c.line(), "{\"id\":3,\"ok\":false,\"err\":\"hle: set for this run, but cannot write the settings file " +
                          w.dir + "/settings.ini\"}");
  ASSERT_TRUE(c.send_all("{\"cmd\":\"quit\",\"id\":4}\n"));
  EXPECT_EQ(c.line(), "{\"id\":4,\"ok\":true}");
  EXPECT_EQ(wait_child(child, 20), 0);
}

// Connects without waiting for the server's accept: true once the kernel finished the handshake
// within the time given (a full listen queue drops the request and the client retries after a second).
int connect_within(int port, double seconds) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (sockaddr *)&a, sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  pollfd p = {fd, POLLOUT, 0};
  int error = 0;
  socklen_t len = sizeof error;
  if (poll(&p, 1, (int)(seconds * 1000)) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Clients that connect while another is served wait in the listen queue, each connected at once,
// and are served in turn as the one before leaves.
TEST(TcpWindow, WaitingClientsQueueAndAreServedInTurn) {
  Window win("tcp_queue");
  Conn first(win.port);
  ASSERT_GE(first.fd, 0);
  ASSERT_TRUE(first.send_all("{\"cmd\":\"ping\",\"id\":1}\n"));
  ASSERT_TRUE(has(first.line(), "{\"id\":1,\"ok\":true"));
  std::vector<std::unique_ptr<Conn>> waiting;
  for (int i = 0; i < 8; i++) {
    waiting.push_back(std::make_unique<Conn>(-1, 0));
    waiting.back()->fd = connect_within(win.port, 0.5);
    EXPECT_GE(waiting.back()->fd, 0) << "client " << i << " was not let into the queue";
  }
  for (size_t i = 0; i < waiting.size(); i++) {
    if (waiting[i]->fd >= 0) {
      EXPECT_TRUE(waiting[i]->send_all("{\"cmd\":\"ping\",\"id\":" + std::to_string(10 + i) + "}\n"));
    }
  }
  close(first.fd);
  first.fd = -1;
  for (size_t i = 0; i < waiting.size(); i++) {
    if (waiting[i]->fd < 0) continue;
    EXPECT_TRUE(has(waiting[i]->line(), "{\"id\":" + std::to_string(10 + i) + ",\"ok\":true")) << "client " << i;
    waiting[i].reset();  // leaves: the next one is served
  }
}

// Two window captures before a present: the first is answered with an error, not left waiting.
TEST(TcpWindow, ReplacedWindowCaptureIsAnswered) {
  Window win("tcp_ui_twice");
  Conn c(win.port);
  const std::string d = win.w.dir;
  ASSERT_TRUE(c.send_all("{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"" + d + "/a.png\",\"id\":1}\n"
                         "{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"" + d + "/b.png\",\"id\":2}\n"));
  EXPECT_EQ(c.line(), "{\"id\":1,\"ok\":false,\"err\":\"screenshot: replaced by a later ui screenshot\"}");
  EXPECT_TRUE(has(c.line(), "{\"id\":2,\"ok\":true,\"path\":")) ;
  EXPECT_TRUE(file_exists(d + "/b.png"));
  EXPECT_FALSE(file_exists(d + "/a.png"));
  // A path longer than a path argument holds is refused, not cut to another file's name.
  const std::string long_path = d + "/" + std::string(1100, 'p') + ".png";
  ASSERT_TRUE(c.send_all("{\"cmd\":\"screenshot\",\"path\":\"" + long_path + "\",\"id\":3}\n"));
  EXPECT_EQ(c.line(), "{\"id\":3,\"ok\":false,\"err\":\"screenshot: path\"}");
}

// A burst of requests with large replies is served over many passes, not built in one: a pass that
// builds hundreds of read_ram replies outlasts a frame and the game stalls. The pings between the
// groups carry the frame numbers that show the spread.
TEST(TcpWindow, BurstOfLargeRepliesIsSpreadOverPasses) {
  Window win("tcp_burst");
  Conn c(win.port);
  ASSERT_GE(c.fd, 0);
  std::string burst;
  for (int group = 0; group < 40; group++) {
    for (int i = 0; i < 16; i++) burst += "{\"cmd\":\"read_ram\",\"addr\":0,\"len\":4096,\"id\":1}\n";
    burst += "{\"cmd\":\"ping\",\"id\":2}\n";
  }
  ASSERT_TRUE(c.send_all(burst));
  std::vector<long> frames;
  for (int i = 0; i < 40 * 17; i++) {
    const std::string l = c.line();
    ASSERT_TRUE(has(l, "\"ok\":true")) << "reply " << i << ": " << l.substr(0, 80);
    if (has(l, "\"frame\":")) frames.push_back(frame_of(l));
  }
  ASSERT_EQ(frames.size(), 40u);
  // 128 KB of replies per group; well under half a group's worth fits in one pass.
  EXPECT_GE(frames.back() - frames.front(), 40) << "first ping at frame " << frames.front();
}

// Faults, each bounded in count and time; afterwards the window answers and ran its frames paced.
TEST(TcpWindow, FaultsDoNotStallTheGame) {
  Window win("tcp_faults");
  Conn probe(win.port);
  const Clock::time_point asked = Clock::now();
  ASSERT_TRUE(probe.send_all("ping\n"));
  const long f0 = frame_of(probe.line());
  const Clock::time_point t0 = Clock::now();
  close(probe.fd);
  probe.fd = -1;
  // The game is not stalled when a fresh connection's ping, after each fault, answers a later frame
  // than the one before (however slow a loaded machine makes the frames).
  long last_frame = f0;
  auto game_moved_on = [&](const char *after) {
    Conn c(win.port);
    ASSERT_TRUE(c.send_all("ping\n")) << after;
    const long now = frame_of(c.line(60));
    EXPECT_GT(now, last_frame) << "the game went on after " << after;
    if (now > last_frame) last_frame = now;
  };

  {  // A 1 MB line and lines that are not JSON: unknown commands, then the connection still serves.
    Conn c(win.port);
    ASSERT_TRUE(c.send_all(std::string(1 << 20, 'x') + "\nnot json at all\n{\"cmd\":7}\n{\"cmd\":\"ping\",\"id\":4}\n"));
    EXPECT_TRUE(has(c.line(), "request line longer than 8191 bytes; nothing of it was run"));
    for (int i = 0; i < 2; i++) EXPECT_TRUE(has(c.line(), "unknown command (try help)"));
    EXPECT_TRUE(has(c.line(), "{\"id\":4,\"ok\":true"));
  }
  game_moved_on("a 1 MB line");
  {  // A client that sends and never reads: the server drops it instead of waiting for it.
    Conn c(win.port);
    const std::string burst = [] {
      std::string s;
      for (int i = 0; i < 1000; i++) s += "{\"cmd\":\"read_ram\",\"addr\":0,\"len\":4096,\"id\":1}\n";
      return s;
    }();
    const Clock::time_point t = Clock::now();
    bool dropped = false, full = false;
    while (!dropped && seconds_since(t) < 120) {
      const ssize_t n = send(c.fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        dropped = true;
      } else if (n < 0 && !full) {
        full = true;  // the server's replies fill the socket: the game must not wait on them
        game_moved_on("a client stopped reading");
      } else if (n < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    EXPECT_TRUE(dropped) << "a client that never reads is dropped";
  }
  game_moved_on("a dropped client");
  double per_second = 0;
  {  // A flood: 5,000 requests as fast as they can be written, every reply read.
    Conn c(win.port);
    std::string all;
    for (int i = 1; i <= 5000; i++) all += "{\"cmd\":\"ping\",\"id\":" + std::to_string(i) + "}\n";
    const Clock::time_point t = Clock::now();
    std::thread writer([&] { c.send_all(all); });
    int answered = 0;
    for (int i = 1; i <= 5000; i++) {
      const std::string l = c.line();
      if (!has(l, "{\"id\":" + std::to_string(i) + ",\"ok\":true")) break;
      answered++;
    }
    writer.join();
    per_second = answered / seconds_since(t);
    EXPECT_EQ(answered, 5000);
  }
  game_moved_on("a flood of requests");
  for (int i = 0; i < 100; i++) {  // connects and disconnects, half of them served, half mid-line
    Conn c(win.port);
    ASSERT_GE(c.fd, 0);
    if (i % 2) {
      c.send_all("{\"cmd\":\"pi");
    } else {
      ASSERT_TRUE(c.send_all("ping\n"));
      ASSERT_TRUE(has(c.line(), "\"ok\":true")) << "connection " << i;
    }
  }
  game_moved_on("connections dropped mid-line");
  Conn last(win.port);
  ASSERT_TRUE(last.send_all("ping\n"));
  const std::string reply = last.line();
  ASSERT_TRUE(has(reply, "\"ok\":true")) << reply;
  const double elapsed = seconds_since(t0), span = seconds_since(asked);
  const long frames = frame_of(reply) - f0;
  const double rate = frames / elapsed;
  std::printf("[ figures  ] %.0f requests answered per second; %.1f frames per second over %.1f s (%.0f lost)\n",
              per_second, rate, elapsed, elapsed * 60.0988 - (double)frames);
  // (The paced rate itself is a speed figure, printed above; on a loaded machine it is whatever the
  // machine allows. Each fault above was followed by later frames.)
  // Never ahead of the console's clock by more than the pacing allows: a lag of up to a quarter
  // second (the window's start-up, a slow pass on a loaded machine) is kept and caught up with
  // passes that do not wait, so up to that many frames run on top of the wall time since the
  // first reply's request was sent, plus the frame under way at each end.
  const double ahead = (double)frames - span * 60.0988;
  EXPECT_LE(ahead, 60.0988 / 4 + 2) << frames << " frames in " << span << " s";
}

}  // namespace
