// The emoji test host as a program: opens the launcher window over the emoji descriptor with the
// player name from the command line, optionally over another colour font (a missing one stands for
// a system without it), and prints the run's result and the emoji backend the launcher used.
// Usage: emoji_host NAME [FONT]
#include <cstdio>

#include "emoji_host.h"
#include "launcher/emoji/emoji.h"
#include "launcher/shell/window_driver.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s NAME [FONT]\n", argv[0]);
    return 2;
  }
  if (argc > 2) kelm_emoji_set_font_path(argv[2]);
  static LauncherGameInfo info;
  static KelmLauncherCNetplayCallbacks netplay;
  emoji_host_descriptor(info, netplay);
  static LauncherSettings settings{};
  std::snprintf(settings.player_name, sizeof settings.player_name, "%s", argv[1]);
  char out[1024] = {};
  const int result = kelm_launcher_run_window("Emoji", &settings, &info, ".", nullptr, out, sizeof out);
  std::printf("result=%d\n", result);
  std::printf("backend=%s\n", kelm_emoji_backend_name());
  return 0;
}
