// The local control server as the game window calls it: start on a port of 127.0.0.1, poll once
// per pass of the main loop (never blocking), stop. Declarations only.
#pragma once

bool cyc_tcp_start(int port);  // false: cannot listen
void cyc_tcp_poll();
void cyc_tcp_stop();
