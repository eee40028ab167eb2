// The tests' control-server client: one connection, requests written at once, replies read by line.
#include "tcp_requests.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

sockaddr_in loopback(int port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Tries at least once, even with a wait of zero, then every 50 ms until the wait runs out. Each
// try uses a new socket, and the caller must close the one returned; -1 means no connection.
int connect_to(int port, double wait) {
  const Clock::time_point t = Clock::now();
  do {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    if (fd >= 0 && connect(fd, (sockaddr *)&a, sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (since(t) < wait);
  return -1;
}

}  // namespace

// Binding to port 0 makes the system pick a free port, which getsockname reads back; 0 means
// failure.
int free_tcp_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, (sockaddr *)&a, sizeof a) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0) port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// Replies are stored in order of arrival without matching ids, and any that never come stay empty
// strings.
std::vector<std::string> tcp_requests(int port, const std::vector<std::string> &requests, double timeout,
                                      double connect_wait) {
  std::vector<std::string> replies(requests.size());
  const int fd = connect_to(port, connect_wait);
  if (fd < 0) return replies;
  std::string out;
  for (size_t i = 0; i < requests.size(); i++) {
    const std::string &r = requests[i];
    const size_t brace = r.find('{');
    const std::string id = "\"id\":" + std::to_string(i + 1);
    // The id goes in right after the brace, with a comma only if the request has members: {"a":1}
    // as first request becomes {"id":1,"a":1}, and {} becomes {"id":1}.
    out += r.substr(0, brace + 1) + id + (r.find(':') == std::string::npos ? "" : ",") + r.substr(brace + 1) + "\n";
  }
  for (size_t at = 0; at < out.size();) {
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
    // end the test process.
    const ssize_t n = send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += (size_t)n;
  }
  std::string buf;
  // One time limit covers all replies together, counted from after sending.
  const Clock::time_point t = Clock::now();
  for (size_t got = 0; got < requests.size();) {
    // Buffered lines go first, since one recv can bring several replies or part of one.
    const size_t nl = buf.find('\n');
    if (nl != std::string::npos) {
      replies[got++] = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      continue;
    }
    const double left = timeout - since(t);
    pollfd p = {fd, POLLIN, 0};
    // Adding 1 keeps a remainder below a millisecond from becoming a poll that doesn't wait.
    if (left <= 0 || poll(&p, 1, (int)(left * 1000) + 1) <= 0) break;
    char block[65536];
    const ssize_t n = recv(fd, block, sizeof block, 0);
    if (n <= 0) break;
    buf.append(block, (size_t)n);
  }
  close(fd);
  return replies;
}

std::string reply_hex_bytes(const std::string &reply) {
  const size_t at = reply.find("\"hex\":\"");
  std::string bytes;
  if (at == std::string::npos) return bytes;
  // Skips the 7 characters of the key and opening quote, then reads digit pairs: 0aff gives bytes
  // 0x0A and 0xFF.
  for (size_t i = at + 7; i + 1 < reply.size() && reply[i] != '"'; i += 2)
    bytes += (char)std::strtoul(reply.substr(i, 2).c_str(), nullptr, 16);
  return bytes;
}

// The 3 counts two quotes and the colon. A missing key gives -1, the same as a stored -1.
long reply_long(const std::string &reply, const std::string &key) {
  const size_t at = reply.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::atol(reply.c_str() + at + key.size() + 3);
}
