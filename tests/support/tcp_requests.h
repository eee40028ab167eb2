// A plain client of the game window's control server for tests: JSON request lines to 127.0.0.1,
// one reply line each, and readers for the reply fields the tests look at. Test-only; never
// listens and never talks to another host.
#pragma once
#include <string>
#include <vector>

// A port of 127.0.0.1 that was free a moment ago.
int free_tcp_port();
// Sends every request (a JSON object without "id"; the id is added as 1, 2, ...) on one connection
// and returns one reply line per request ("" for a reply that did not come within the timeout).
// Waits up to connect_wait seconds for the server to listen.
std::vector<std::string> tcp_requests(int port, const std::vector<std::string> &requests, double timeout = 10,
                                      double connect_wait = 15);
// The bytes of a read_ram reply's "hex" text; empty when there is none.
std::string reply_hex_bytes(const std::string &reply);
// The integer after "key": in a reply, or -1 when it is not there.
long reply_long(const std::string &reply, const std::string &key);
