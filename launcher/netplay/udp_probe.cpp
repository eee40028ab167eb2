// UDP port probes and endpoint texts over BSD sockets. A port text that is not wholly a port, or a
// host too long for the endpoint, is refused rather than read as 7777 or cut: either would send the
// game to a port or a host the user did not name.
#include "launcher/netplay/udp_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Probes local UDP ports and splits or rewrites "host:port" texts. Port searches all go through
// one probe that binds a temporary socket, so they report a port's state at that moment without
// reserving it. The text functions split at the last ":" and share one port parser, so they accept
// the same ports. A missing port becomes 7777, while a malformed one is an error.
constexpr int kDefaultPort = 7777;
constexpr int kSearchCount = 32;
constexpr int kGuestFirst = 7778, kGuestLast = 7809;
constexpr size_t kHostMax = 63;

bool s_net_started = false;

// A bind that fails for whatever reason counts as an occupied port. Callers check the range first,
// because the cast to 16 bits would turn 65536 into port 0.
bool probe(int port) {
  ziz_net_startup();
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(uint16_t(port));
  const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
  close(fd);
  return bound;
}

// A null or zero-sized message buffer is allowed, which lets callers ask for the result alone.
void say(char *message, int size, const char *text) {
  if (message && size > 0) std::snprintf(message, size_t(size), "%s", text);
}

// Where the host part ends: the last ":", or the end of a text without one.
size_t host_length(const char *text) {
  const char *colon = std::strrchr(text, ':');
  return colon ? size_t(colon - text) : std::strlen(text);
}

}  // namespace

int ziz_net_startup() {
  s_net_started = true;
  return 0;
}

int launcher_udp_port_available(int port) {
  if (port < 1 || port > 65535) return 0;
  return probe(port) ? 1 : 0;
}

int launcher_udp_find_free_port(int start, int count) {
  if (start < 1 || start > 65535) return -1;
  if (count <= 0) count = kSearchCount;
  // The second condition ends the search at the top of the range: start 65530 with count 32 tries
  // six ports.
  for (int i = 0; i < count && start + i <= 65535; i++)
    if (probe(start + i)) return start + i;
  return -1;
}

int launcher_udp_prepare_guest_bind(char *buffer, int size) {
  if (!buffer || size < 16) return -1;
  for (int port = kGuestFirst; port <= kGuestLast; port++) {
    if (!probe(port)) continue;
    const int n = std::snprintf(buffer, size_t(size), "0.0.0.0:%d", port);
    return n > 0 && n < size ? 0 : -1;
  }
  return -1;
}

int kelm_port_parse(const char *text, int *port, char *message, int message_size) {
  if (!text || !text[0]) {
    say(message, message_size, "Enter a port number from 1 to 65535.");
    return -1;
  }
  long value = 0;
  const char *p = text;
  // Stopping once the value passes 65535 keeps long digit strings from overflowing. "99999999"
  // stops at 99999 and "80a" stops at the "a", and both fail below; "007777" is read as 7777.
  for (; *p >= '0' && *p <= '9' && value <= 65535; p++) value = value * 10 + (*p - '0');
  if (*p || value < 1 || value > 65535) {
    // At most 16 characters of the bad text are quoted, so a long paste cannot crowd out the
    // explanation.
    if (message && message_size > 0)
      std::snprintf(message, size_t(message_size), "Port \"%.16s\" is not a number from 1 to 65535.", text);
    return -1;
  }
  if (port) *port = int(value);
  return 0;
}

// Both outputs are optional. They are written only after every check has passed, so a failure
// leaves the caller's host and port as they were.
int kelm_endpoint_parse(const char *endpoint, char *host, int host_size, int *port, char *message,
                        int message_size) {
  const char *text = endpoint ? endpoint : "";
  const size_t hlen = host_length(text);
  if (hlen > kHostMax) {
    say(message, message_size, "The host name is longer than 63 characters.");
    return -1;
  }
  int value = kDefaultPort;
  const char *colon = std::strrchr(text, ':');
  if (colon && colon[1] && kelm_port_parse(colon + 1, &value, message, message_size) != 0) return -1;
  if (host && host_size > 0) {
    if (hlen >= size_t(host_size)) {
      say(message, message_size, "The host name does not fit.");
      return -1;
    }
    std::memcpy(host, text, hlen);
    host[hlen] = 0;
  }
  if (port) *port = value;
  return 0;
}

int launcher_endpoint_port(const char *endpoint) {
  int port = kDefaultPort;
  const char *text = endpoint ? endpoint : "";
  const char *colon = std::strrchr(text, ':');
  if (colon && colon[1] && kelm_port_parse(colon + 1, &port, nullptr, 0) != 0) return -1;
  return port;
}

int launcher_endpoint_set_port(char *buffer, int size, int port) {
  if (!buffer || size < 4 || port < 1 || port > 65535) return -1;
  const size_t hlen = host_length(buffer);
  if (hlen > kHostMax) return -1;
  char host[kHostMax + 1];
  std::memcpy(host, buffer, hlen);
  host[hlen] = 0;
  char out[kHostMax + 16];
  // The new text is built apart from the buffer it replaces, and copied back only when it fits
  // with its terminator.
  const int n = std::snprintf(out, sizeof out, "%s:%d", hlen ? host : "0.0.0.0", port);
  if (n <= 0 || n >= size) return -1;
  std::memcpy(buffer, out, size_t(n) + 1);
  return 0;
}
