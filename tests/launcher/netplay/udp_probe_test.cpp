// UDP port probes on real sockets bound to 127.0.0.1 (a port held here is busy, the search moves
// past it and never past 65535), and endpoint texts read and rewritten, refusing what is not a port
// or would name another host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "launcher/netplay/udp_probe.h"

namespace {

// A UDP socket bound to 127.0.0.1:port for as long as it lives (fd -1 when the port was taken).
struct Held {
  int fd = -1;
  explicit Held(int port) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~Held() {
    if (fd >= 0) close(fd);
  }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
};

// The first of n consecutive ports that are free right now.
int free_run(int n) {
  std::mt19937 rng{unsigned(getpid())};
  for (int attempt = 0; attempt < 200; attempt++) {
    const int base = 20000 + int(rng() % 9000);
    bool all = true;
    for (int i = 0; i < n && all; i++) all = launcher_udp_port_available(base + i) == 1;
    if (all) return base;
  }
  return -1;
}

TEST(UdpProbe, APortHeldOnLoopbackIsBusyAndTheSearchMovesOn) {
  const int base = free_run(4);
  ASSERT_GT(base, 0) << "no run of free UDP ports found";
  EXPECT_EQ(launcher_udp_port_available(base), 1);
  EXPECT_EQ(launcher_udp_find_free_port(base, 1), base);
  {
    Held a(base), b(base + 1);
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    EXPECT_EQ(launcher_udp_port_available(base), 0);
    EXPECT_EQ(launcher_udp_port_available(base + 1), 0);
    EXPECT_EQ(launcher_udp_find_free_port(base, 32), base + 2);
    EXPECT_EQ(launcher_udp_find_free_port(base, 0), base + 2);  // 0: the usual 32
    EXPECT_EQ(launcher_udp_find_free_port(base, -3), base + 2);
    EXPECT_EQ(launcher_udp_find_free_port(base, 2), -1);  // only the two held ports tried
  }
  EXPECT_EQ(launcher_udp_port_available(base), 1);  // the probe keeps nothing
}

TEST(UdpProbe, PortsOutsideTheRangeAreNeverProbedOrTaken) {
  for (int port : {0, -1, 65536, 70000, 7777 + 65536}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(launcher_udp_port_available(port), 0);
    EXPECT_EQ(launcher_udp_find_free_port(port, 4), -1);  // never silently 7777
  }
  // The search stops at 65535 (65536 would bind "port 0", which the system always grants).
  std::vector<Held *> held;
  for (int p = 65530; p <= 65535; p++) held.push_back(new Held(p));
  EXPECT_EQ(launcher_udp_find_free_port(65530, 32), -1);
  EXPECT_EQ(launcher_udp_find_free_port(65535, 32), -1);
  for (Held *h : held) delete h;
}

TEST(UdpProbe, GuestBindTakesAFreePortOfItsRange) {
  Held first(7778);  // busy (here or elsewhere): the guest port is another one
  char buf[64];
  ASSERT_EQ(launcher_udp_prepare_guest_bind(buf, sizeof buf), 0);
  ASSERT_EQ(std::strncmp(buf, "0.0.0.0:", 8), 0) << buf;
  const int port = std::atoi(buf + 8);
  EXPECT_GE(port, 7779);
  EXPECT_LE(port, 7809);
  EXPECT_EQ(std::string(buf), "0.0.0.0:" + std::to_string(port));

  char small[16];
  EXPECT_EQ(launcher_udp_prepare_guest_bind(small, 15), -1);  // too small even when a port is free
  EXPECT_EQ(launcher_udp_prepare_guest_bind(small, 16), 0);
  EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
}

TEST(Endpoint, PortOfAnEndpointText) {
  struct Case {
    const char *text;
    int port;
  } cases[] = {
      {nullptr, 7777},      {"", 7777},           {"lanhost", 7777},         {"lanhost:", 7777},
      {"h:1", 1},           {"h:65535", 65535},   {"h:0080", 80},            {"a:b:1234", 1234},
      {"[::1]:9000", 9000}, {":42", 42},          {"h:0", -1},               {"h:70000", -1},
      {"h:7777abc", -1},    {"h:-5", -1},         {"h:+5", -1},              {"h: 5", -1},
      {"h:5 ", -1},         {"h:99999999999999999999", -1},                  {"h:12:x", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(launcher_endpoint_port(c.text), c.port);
  }
}

TEST(Endpoint, SetPortRewritesOrRefusesUntouched) {
  const std::string host63(63, 'h'), host80(80, 'g');
  struct Case {
    std::string text;
    int size, port, result;
    std::string after;
  } cases[] = {
      {"", 32, 8000, 0, "0.0.0.0:8000"},
      {":1234", 32, 8000, 0, "0.0.0.0:8000"},
      {"myhost", 32, 9, 0, "myhost:9"},
      {"10.0.0.2:7777", 32, 7790, 0, "10.0.0.2:7790"},
      {"a:b:1234", 32, 5, 0, "a:b:5"},
      {"[::1]:7777", 32, 7778, 0, "[::1]:7778"},
      {"h:1", 4, 2, 0, "h:2"},  // exactly fits
      {host63 + ":1", 128, 2, 0, host63 + ":2"},
      {host80 + ":1", 128, 2, -1, host80 + ":1"},  // never cut to another host
      {host80, 128, 2, -1, host80},
      {"host:1", 6, 12, -1, "host:1"},  // does not fit: left as it was
      {"h:1", 3, 2, -1, "h:1"},
      {"h:1", 32, 0, -1, "h:1"},
      {"h:1", 32, 65536, -1, "h:1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + " size " + std::to_string(c.size) + " port " + std::to_string(c.port));
    std::vector<char> buf(size_t(c.size > int(c.text.size()) ? c.size : int(c.text.size()) + 1), 0);
    std::memcpy(buf.data(), c.text.c_str(), c.text.size() + 1);
    EXPECT_EQ(launcher_endpoint_set_port(buf.data(), c.size, c.port), c.result);
    EXPECT_EQ(std::string(buf.data()), c.after);
  }
  EXPECT_EQ(launcher_endpoint_set_port(nullptr, 32, 5), -1);
}

TEST(Endpoint, RefusalsSayWhy) {
  struct Case {
    const char *text;
    int result, port;
    const char *message;
  } cases[] = {
      {"7777", 0, 7777, ""},
      {"1", 0, 1, ""},
      {"7777abc", -1, 0, "Port \"7777abc\" is not a number from 1 to 65535."},
      {"0", -1, 0, "Port \"0\" is not a number from 1 to 65535."},
      {"70000", -1, 0, "Port \"70000\" is not a number from 1 to 65535."},
      {"", -1, 0, "Enter a port number from 1 to 65535."},
      {nullptr, -1, 0, "Enter a port number from 1 to 65535."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    int port = 0;
    char message[128] = "";
    EXPECT_EQ(kelm_port_parse(c.text, &port, message, sizeof message), c.result);
    EXPECT_EQ(port, c.port);
    EXPECT_STREQ(message, c.message);
  }
  // A long port text is quoted only in part, and a small message buffer is never overrun.
  char tiny[8];
  EXPECT_EQ(kelm_port_parse(std::string(300, '9').c_str(), nullptr, tiny, sizeof tiny), -1);
  EXPECT_EQ(std::strlen(tiny), 7u);

  char host[64], message[128] = "";
  int port = 0;
  EXPECT_EQ(kelm_endpoint_parse("192.168.1.4:7790", host, sizeof host, &port, message, sizeof message), 0);
  EXPECT_STREQ(host, "192.168.1.4");
  EXPECT_EQ(port, 7790);
  EXPECT_EQ(kelm_endpoint_parse("lanhost", host, sizeof host, &port, message, sizeof message), 0);
  EXPECT_STREQ(host, "lanhost");
  EXPECT_EQ(port, 7777);
  EXPECT_EQ(kelm_endpoint_parse((std::string(80, 'g') + ":1").c_str(), host, sizeof host, &port, message,
                                sizeof message),
            -1);
  EXPECT_STREQ(message, "The host name is longer than 63 characters.");
  EXPECT_EQ(kelm_endpoint_parse("h:7777abc", host, sizeof host, &port, message, sizeof message), -1);
  EXPECT_STREQ(message, "Port \"7777abc\" is not a number from 1 to 65535.");
}

}  // namespace
