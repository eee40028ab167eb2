// Stand-in for the local control server until it is built: it never listens, so a requested port
// is reported as one that cannot be opened. Opens no socket.
#include "host/tcp_call.h"

bool cyc_tcp_start(int) { return false; }
void cyc_tcp_poll() {}
void cyc_tcp_stop() {}
