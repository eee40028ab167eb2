// The setup test host as a program: opens the launcher window over the setup descriptor (road and
// delay from the command line), and prints the run's result, the job callbacks it saw and the
// model's end state for the window test. Usage: setup_host ROAD DELAY_MS IMAGE [BIOS]; with
// SETUP_HOST_HOLD_UNTIL=FILE in the environment every job also waits until FILE exists (the test's
// screenshot of the job under way), so the window's frames and the job never race.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/shell/window_driver.h"
#include "setup_host.h"

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ROAD DELAY_MS IMAGE [BIOS]\n", argv[0]);
    return 2;
  }
  static LauncherGameInfo info{};
  fake_jobs().reset();
  setup_host_descriptor(info, std::atoi(argv[1]), std::atoi(argv[2]));
  if (const char *until = std::getenv("SETUP_HOST_HOLD_UNTIL"))
    for (FakeJob &j : fake_jobs().job) j.until_file = until;
  static LauncherSettings settings{};
  if (argc > 4) std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", argv[4]);
  char out[1024] = {};
  const int result = kelm_launcher_run_window("Skyline", &settings, &info, ".", argv[3], out, sizeof out);
  std::printf("result=%d\n", result);
  std::printf("image=%s\n", out);
  std::printf("bios=%s\n", settings.bios_path);
  for (const std::string &c : fake_jobs().calls()) std::printf("call=%s\n", c.c_str());
  return 0;
}
