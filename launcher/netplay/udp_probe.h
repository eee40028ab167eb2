// UDP ports for the netplay dialogs, and the port of an endpoint text "host:port". A probe opens a
// UDP socket, binds it and closes it at once: nothing is kept, so a port found free may be taken by
// another program before the game binds it. UI thread only; nothing here prints.
#pragma once

// Starts the socket layer once (nothing to start on POSIX systems); callers ignore the result.
int ziz_net_startup();

// 1 when a UDP socket can be bound to the port on all local IPv4 addresses; 0 for a port outside
// 1-65535 or when no socket can be made or bound.
int launcher_udp_port_available(int port);
// The first bindable port from start upwards over count ports (32 when count is 0 or less), never
// past 65535; -1 when none is free or the start is outside 1-65535.
int launcher_udp_find_free_port(int start, int count);
// Writes "0.0.0.0:%d" with the first bindable port of 7778-7809; 0 on success, -1 when none is
// free, the buffer is null or under 16 bytes, or the text did not fit.
int launcher_udp_prepare_guest_bind(char *buffer, int size);

// The port after the endpoint's last ":"; 7777 when none is given (null or empty text, no ":", or
// nothing after it); -1 when what follows is not a port (not only digits, 0, above 65535).
int launcher_endpoint_port(const char *endpoint);
// Rewrites the buffer as host ":" port (the host is the text before the last ":", or the whole text
// without one; empty: "0.0.0.0"). 0 on success; -1 for a null buffer, a size below 4, a port outside
// 1-65535, a host longer than 63 characters, or a result that does not fit (the buffer is then left
// as it was).
int launcher_endpoint_set_port(char *buffer, int size, int port);

// The checks behind the two functions above, with one sentence for the user in message (may be
// null) when they fail. A port text: decimal digits only, 1-65535.
int kelm_port_parse(const char *text, int *port, char *message, int message_size);
// An endpoint text split at its last ":": the host (at most 63 characters, "" when the text has no
// host) and the port (7777 when none is given). 0 on success, -1 with the message otherwise.
int kelm_endpoint_parse(const char *endpoint, char *host, int host_size, int *port, char *message,
                        int message_size);
