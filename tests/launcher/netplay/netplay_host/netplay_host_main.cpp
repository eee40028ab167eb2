// The netplay test host as a program: opens the launcher window over the netplay descriptor with
// the fake lobby service of one scenario, echoes every service call to standard error as it
// happens, and prints the run's result and the match record handed over.
// Usage: netplay_host SCENARIO IMAGE [PLAYER_NAME]
#include <cstdio>
#include <cstring>

#include "launcher/shell/window_driver.h"
#include "netplay_host.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SCENARIO IMAGE [PLAYER_NAME]\n", argv[0]);
    return 2;
  }
  static FakeNetplayService service;
  netplay_host_scenario(service, argv[1]);
  service.echo = true;
  static NetplayHostDescriptor d;
  d.build(service);
  static LauncherSettings settings{};
  if (argc > 3) std::snprintf(settings.player_name, sizeof settings.player_name, "%s", argv[3]);
  char out[1024] = {};
  const int result = kelm_launcher_run_window("Stratovane II", &settings, &d.info, ".", argv[2], out, sizeof out);
  KelmNetplayLaunch launch{};
  std::memcpy(&launch, settings.netplay_match, sizeof launch);
  std::printf("result=%d\n", result);
  std::printf("image=%s\n", out);
  std::printf("match=%d seat=%d session=%u\n", launch.valid, launch.seat, launch.session);
  std::printf("player=%s\n", settings.player_name);
  return 0;
}
