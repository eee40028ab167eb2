// UDP port probing for the netplay dialogs, and the port of an endpoint text "host:port".
#pragma once

int ziz_net_startup();
int launcher_udp_port_available(int port);
int launcher_udp_find_free_port(int start_port, int count);
int launcher_udp_prepare_guest_bind(char *buffer, int size);
int launcher_endpoint_port(const char *endpoint);
int launcher_endpoint_set_port(char *endpoint, int size, int port);
