// The local control server: one non-blocking listener on 127.0.0.1, one client at a time, request
// lines framed by line feeds, a registry of named commands and the JSON reply and argument helpers.
// It never blocks the game loop: reading and serving are budgeted per poll (bytes, requests and
// reply bytes), replies wait in a bounded queue and a client that lets the queue fill is dropped.
// It never listens on another address.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/tcp_call.h"

static constexpr int MAX_CMDS = 64;
static constexpr size_t LINE_MAX = 8192;         // holds 8,191 characters of one request line
static constexpr size_t READ_BUDGET = 32768;     // bytes taken from the socket per poll
static constexpr size_t OUT_MAX = 1u << 20;      // replies queued for a client that reads slowly

static CycTcpCommand s_cmds[MAX_CMDS];
static int s_ncmds;
static int s_listen = -1, s_client = -1;
static int s_port;
static uint32_t s_serial;
static char s_buf[LINE_MAX];
static size_t s_len;
static bool s_overlong;  // the current line ran past the buffer
static char s_in[2048];              // the last block received
static size_t s_in_at, s_in_len;     // its bytes not yet framed are s_in[s_in_at .. s_in_len)
static char s_out[OUT_MAX];
static size_t s_out_head, s_out_len;  // queued bytes are s_out[s_out_head .. s_out_len)
static size_t s_replied;              // reply bytes queued in this poll

static void close_client() {
  if (s_client >= 0) close(s_client);
  s_client = -1;
  s_len = 0;
  s_overlong = false;
  s_in_at = s_in_len = 0;
  s_out_head = s_out_len = 0;
}

// Sends what the socket takes now; false when the connection failed (the client is then closed).
static bool flush_out() {
  while (s_client >= 0 && s_out_head < s_out_len) {
    const ssize_t n = send(s_client, s_out + s_out_head, s_out_len - s_out_head, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      s_out_head += (size_t)n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      close_client();
      return false;
    }
  }
  if (s_out_head == s_out_len) s_out_head = s_out_len = 0;
  return s_client >= 0;
}

// Room for need more bytes at the queue's end, moving the unsent part to the front when that helps.
// A client whose queue stays full is dropped: it would otherwise hold the game or grow memory.
static char *reserve_out(size_t need) {
  if (s_client < 0) return nullptr;
  if (s_out_len + need > OUT_MAX) flush_out();
  if (s_client >= 0 && s_out_len + need > OUT_MAX && s_out_head > 0) {
    std::memmove(s_out, s_out + s_out_head, s_out_len - s_out_head);
    s_out_len -= s_out_head;
    s_out_head = 0;
  }
  if (s_client < 0) return nullptr;
  if (s_out_len + need > OUT_MAX) {
    close_client();
    return nullptr;
  }
  return s_out + s_out_len;
}

// Queues a formatted reply of at most need bytes (its line feed included) and tries to send it.
static void queue_reply(size_t need, const char *fmt, const char *a, const char *b, int id) {
  char *at = reserve_out(need);
  if (!at) return;
  const int n = std::snprintf(at, need, fmt, id, a, b);
  if (n <= 0 || (size_t)n >= need) return;
  at[n] = '\n';
  s_out_len += (size_t)n + 1;
  s_replied += (size_t)n + 1;
  flush_out();
}

void cyc_tcp_ok(int id, const char *fields) {
  if (s_client < 0) return;
  const bool has = fields && fields[0];
  const size_t need = (has ? std::strlen(fields) : 0) + 64;
  queue_reply(need, "{\"id\":%d,\"ok\":true%s%s}", has ? "," : "", has ? fields : "", id);
}

void cyc_tcp_err(int id, const char *message) {
  if (s_client < 0) return;
  char quoted[512];
  cyc_tcp_quote(message, quoted, sizeof quoted);
  queue_reply(600, "{\"id\":%d,\"ok\":false,\"err\":%s%s}", quoted, "", id);
}

// The length of the well-formed UTF-8 sequence at p (1 to 4 bytes), 0 when the bytes there are none.
static size_t utf8_sequence(const unsigned char *p) {
  const unsigned char c = p[0];
  size_t n;
  uint32_t v;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2, v = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, v = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, v = c & 0x07;
  else return 0;
  for (size_t k = 1; k < n; k++) {
    if ((p[k] & 0xC0) != 0x80) return 0;  // also stops at the terminator
    v = v << 6 | (p[k] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return n;
}

void cyc_tcp_quote(const char *text, char *out, size_t size) {
  if (size == 0) return;
  if (size <= 2) {
    out[0] = 0;
    return;
  }
  size_t n = 0;
  out[n++] = '"';
  for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p;) {
    if (size - n < 8) break;
    const unsigned char c = *p;
    const size_t sequence = utf8_sequence(p);
    if (c == '"' || c == '\\') {
      out[n++] = '\\';
      out[n++] = (char)c;
    } else if (c == '\n') {
      out[n++] = '\\';
      out[n++] = 'n';
    } else if (c < 0x20 || sequence == 0) {
      // A reply must be valid UTF-8: a byte that is no part of a character (a file name in another
      // encoding) is written as the code point of its value.
      n += (size_t)std::snprintf(out + n, size - n, "\\u%04x", c);
    } else {
      std::memcpy(out + n, p, sequence);
      n += sequence;
      p += sequence;
      continue;
    }
    p++;
  }
  out[n++] = '"';
  out[n] = 0;
}

// ---- Argument readers: plain text search for "key" followed by blanks and a colon

static const char *find_key(const char *line, const char *key) {
  if (!line || !key) return nullptr;
  const size_t klen = std::strlen(key);
  for (const char *p = std::strchr(line, '"'); p; p = std::strchr(p + 1, '"')) {
    if (std::strncmp(p + 1, key, klen) != 0 || p[1 + klen] != '"') continue;
    const char *q = p + 2 + klen;
    while (*q == ' ' || *q == '\t') q++;
    if (*q != ':') continue;
    q++;
    while (*q == ' ' || *q == '\t') q++;
    return q;
  }
  return nullptr;
}

bool cyc_tcp_str(const char *line, const char *key, char *out, size_t size) {
  const char *v = find_key(line, key);
  if (!v || *v != '"' || size == 0) return false;
  size_t n = 0;
  for (v++; *v && *v != '"'; v++) {
    char c = *v;
    if (c == '\\' && v[1]) {
      v++;
      c = *v == 'n' ? '\n' : *v;
    }
    if (n + 1 < size) out[n++] = c;
  }
  out[n] = 0;
  return true;
}

// A JSON number that is a whole number of the signed 32-bit range: "-12", "1e3", "2.50e1". JSON
// has no leading zeros, no hexadecimal, no "+" and no quotes around numbers.
static bool json_int(const char *v, int32_t *out) {
  const char *p = v;
  const bool negative = *p == '-';
  if (negative) p++;
  // value = digits x 10^exponent; leading zeros dropped, zeros held back until a digit follows (so
  // that trailing ones only raise the exponent).
  char digits[24];
  size_t nd = 0, zeros = 0;
  long exponent = 0;
  bool too_many = false;
  auto digit = [&](char c) {
    if (c == '0') {
      if (nd) zeros++;
      return;
    }
    if (nd + zeros + 1 > sizeof digits) {
      too_many = true;
      return;
    }
    for (; zeros; zeros--) digits[nd++] = '0';
    digits[nd++] = c;
  };
  if (*p == '0') {
    p++;
  } else if (*p >= '1' && *p <= '9') {
    while (*p >= '0' && *p <= '9') digit(*p++);
  } else {
    return false;
  }
  if (*p == '.') {
    p++;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') {
      exponent--;
      digit(*p++);
    }
  }
  if (*p == 'e' || *p == 'E') {
    p++;
    const bool down = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (*p < '0' || *p > '9') return false;
    long e = 0;
    while (*p >= '0' && *p <= '9') {
      if (e < 100000) e = e * 10 + (*p - '0');
      p++;
    }
    exponent += down ? -e : e;
  }
  if (*p && *p != ',' && *p != '}' && *p != ']' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  if (too_many) return false;  // more than 24 significant digits: far out of range, or not whole
  exponent += (long)zeros;      // the trailing zeros
  if (nd == 0) {
    *out = 0;
    return true;
  }
  if (exponent < 0 || (long)nd + exponent > 10) return false;
  int64_t value = 0;
  for (size_t k = 0; k < nd; k++) value = value * 10 + (digits[k] - '0');
  for (long k = 0; k < exponent; k++) value *= 10;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *out = (int32_t)value;
  return true;
}

int cyc_tcp_int(const char *line, const char *key, int32_t *out) {
  const char *v = find_key(line, key);
  if (!v) return 0;
  int32_t n = 0;
  if (!json_int(v, &n)) return -1;
  *out = n;
  return 1;
}

bool cyc_tcp_long(const char *line, const char *key, int32_t *out) { return cyc_tcp_int(line, key, out) == 1; }

static constexpr const char *INT_RANGE = "a JSON integer from -2147483648 to 2147483647";

void cyc_tcp_bad_int(int id, const char *command, const char *key) {
  char message[160];
  std::snprintf(message, sizeof message, "%s: %s must be %s", command, key, INT_RANGE);
  cyc_tcp_err(id, message);
}

bool cyc_tcp_bool(const char *line, const char *key, bool *out) {
  const char *v = find_key(line, key);
  if (!v) return false;
  if (std::strncmp(v, "true", 4) == 0 || v[0] == '1') *out = true;
  else if (std::strncmp(v, "false", 5) == 0 || v[0] == '0') *out = false;
  else return false;
  return true;
}

// ---- Registry

void cyc_tcp_register(const char *name, const char *summary, void (*handler)(int, const char *)) {
  if (!name || !handler || s_ncmds >= MAX_CMDS) return;
  s_cmds[s_ncmds++] = CycTcpCommand{name, summary ? summary : "", handler};
}

static void cmd_help(int id, const char *) {
  static char fields[MAX_CMDS * 700 + 32];
  size_t n = (size_t)std::snprintf(fields, sizeof fields, "\"commands\":[");
  for (int i = 0; i < s_ncmds && n < sizeof fields; i++) {
    char summary[512];
    cyc_tcp_quote(s_cmds[i].summary, summary, sizeof summary);
    n += (size_t)std::snprintf(fields + n, sizeof fields - n, "%s{\"name\":\"%.128s\",\"summary\":%s}", i ? "," : "",
                               s_cmds[i].name, summary);
  }
  if (n < sizeof fields) std::snprintf(fields + n, sizeof fields - n, "]");
  cyc_tcp_ok(id, fields);
}

// ---- Listener and client

// The listen queue holds the clients that wait while another is served: with room for only one,
// the kernel dropped the next connection request and the client retried a second later.
bool cyc_tcp_start(int port) {
  if (s_listen >= 0) return true;
  if (port < 1 || port > 65535) return false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (const sockaddr *)&addr, sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    close(fd);
    return false;
  }
  s_listen = fd;
  s_port = port;
  bool have_help = false;
  for (int i = 0; i < s_ncmds; i++)
    if (std::strcmp(s_cmds[i].name, "help") == 0) have_help = true;
  if (!have_help) cyc_tcp_register("help", "list the commands", cmd_help);
  return true;
}

void cyc_tcp_stop() {
  close_client();
  if (s_listen >= 0) close(s_listen);
  s_listen = -1;
  s_port = 0;
}

int cyc_tcp_port() { return s_listen >= 0 ? s_port : 0; }
uint32_t cyc_tcp_client_serial() { return s_serial; }

// A browser page can reach a loopback port; what it sends starts as HTTP. Such lines run nothing.
static bool looks_like_http(const char *line) {
  if (line[0] == '{') return false;
  if (std::strstr(line, " HTTP/")) return true;
  const char *p = line;
  while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-') p++;
  return p != line && *p == ':';
}

// One finished request line (already trimmed, non-empty).
static void dispatch(const char *line) {
  if (looks_like_http(line)) {
    close_client();
    return;
  }
  char name[64];
  if (!cyc_tcp_str(line, "cmd", name, sizeof name)) {
    const size_t n = std::min(std::strlen(line), sizeof name - 1);
    std::memcpy(name, line, n);
    name[n] = 0;
  }
  int32_t id = 0;
  if (cyc_tcp_int(line, "id", &id) < 0) {
    char message[96];
    std::snprintf(message, sizeof message, "id must be %s; nothing was run", INT_RANGE);
    return cyc_tcp_err(0, message);
  }
  for (int i = 0; i < s_ncmds; i++) {
    if (std::strcmp(s_cmds[i].name, name) != 0) continue;
    s_cmds[i].handler((int)id, line);
    return;
  }
  cyc_tcp_err((int)id, "unknown command (try help)");
}

// A request line longer than the line buffer: answered with an error under the id its kept part
// names (0 when that is no valid id), never run. What looks like HTTP ends the connection as usual.
static void refuse_overlong(const char *kept) {
  if (looks_like_http(kept)) {
    close_client();
    return;
  }
  int32_t id = 0;
  const char *v = find_key(kept, "id");
  // An id cut at the end of the kept part may have lost digits: then none is named.
  if (cyc_tcp_int(kept, "id", &id) != 1 || !v[std::strspn(v, "-+0123456789.eE")]) id = 0;
  cyc_tcp_err((int)id, "request line longer than 8191 bytes; nothing of it was run");
}

// Requests served and reply bytes queued per poll: one read budget held hundreds of read_ram
// requests, whose replies took longer than a frame to build and stalled the game a poll at a time.
static constexpr int SERVE_BUDGET = 128;
static constexpr size_t REPLY_BUDGET = 65536;

void cyc_tcp_poll() {
  if (s_listen < 0) return;
  if (s_client < 0) {
    const int fd = accept4(s_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    s_client = fd;
    s_len = 0;
    s_overlong = false;
    s_in_at = s_in_len = 0;
    s_out_head = s_out_len = 0;
    s_serial++;
  }
  if (!flush_out()) return;
  size_t taken = 0;
  int served = 0;
  s_replied = 0;
  for (;;) {
    // Frame what is left of the last block first; past a budget the rest waits for the next pass.
    while (s_in_at < s_in_len) {
      const char c = s_in[s_in_at++];
      if (c != '\n') {
        if (s_len < LINE_MAX - 1) s_buf[s_len++] = c;
        else s_overlong = true;
        continue;
      }
      if (s_overlong) {
        // Cut, it could mean something else (a later argument gone): nothing of it runs.
        s_buf[s_len] = 0;
        s_len = 0;
        s_overlong = false;
        refuse_overlong(s_buf);
        if (s_client < 0) return;
        if (++served >= SERVE_BUDGET || s_replied >= REPLY_BUDGET) return;
        continue;
      }
      while (s_len > 0 && (s_buf[s_len - 1] == '\r' || s_buf[s_len - 1] == ' ')) s_len--;
      s_buf[s_len] = 0;
      const bool empty = s_len == 0;
      s_len = 0;
      if (empty) continue;
      static char line[LINE_MAX];  // handlers may reply and so reuse nothing of s_buf
      std::memcpy(line, s_buf, sizeof line);
      dispatch(line);
      if (s_client < 0) return;
      if (++served >= SERVE_BUDGET || s_replied >= REPLY_BUDGET) return;
    }
    if (taken >= READ_BUDGET) return;
    const ssize_t n = recv(s_client, s_in, sizeof s_in, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close_client();
      return;
    }
    taken += (size_t)n;
    s_in_at = 0;
    s_in_len = (size_t)n;
  }
}
