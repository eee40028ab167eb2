// The local control server as the game window calls it: start on a port of 127.0.0.1, poll once
// per pass of the main loop (never blocking), stop; the command registry and its reply builders.
// Declarations only; every call belongs to the main thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct CycTcpCommand {
  const char *name;     // compared exactly; the pointer is kept
  const char *summary;  // "" when registered as null
  void (*handler)(int id, const char *line);
};

// Adds a command (before or after the start); at most 64, later ones are ignored.
void cyc_tcp_register(const char *name, const char *summary, void (*handler)(int id, const char *line));
bool cyc_tcp_start(int port);  // false: cannot listen
void cyc_tcp_poll();
void cyc_tcp_stop();
int cyc_tcp_port();  // 0 while not listening
// Replies to the current client (nothing when there is none).
void cyc_tcp_ok(int id, const char *fields);  // fields: null, "" or JSON members without braces
void cyc_tcp_err(int id, const char *message);
void cyc_tcp_quote(const char *text, char *out, size_t size);
// Argument readers: false (out unchanged) when the key is absent or its value has the wrong form.
// Integers are JSON numbers with a whole value in the signed 32-bit range ("8", "-3", "1e3");
// "010", "0x10", "1.5", quoted numbers and larger values are of the wrong form.
bool cyc_tcp_str(const char *line, const char *key, char *out, size_t size);
bool cyc_tcp_long(const char *line, const char *key, int32_t *out);
// The same integer reader telling the two apart: 1 read, 0 absent (out unchanged), -1 present and
// of the wrong form (out unchanged), which a handler refuses with cyc_tcp_bad_int before acting.
int cyc_tcp_int(const char *line, const char *key, int32_t *out);
// The failure reply for such a value: "COMMAND: KEY must be a JSON integer from ... to ...".
void cyc_tcp_bad_int(int id, const char *command, const char *key);
bool cyc_tcp_bool(const char *line, const char *key, bool *out);
// Which connection the server serves; a new client gets a new number (deferred replies check it).
uint32_t cyc_tcp_client_serial();

// The game window's command set (tcp_commands.cpp): registered once per process, before the start.
void cyc_tcp_register_window_commands();
// Called by the present with the frame drawn and not yet shown: answers a pending window capture.
void cyc_tcp_presenting();
