// The netplay pages: the lobby list, the mode choice, the sign-in page and the netplay footer, and the
// netplay helpers the router calls.
// Stand-ins until they are built: pages name themselves, modals never open.
#include "launcher/screens.h"

namespace kui {

void draw_netplay(LauncherModel *, const LauncherTheme &) { panel_placeholder("NETPLAY", nullptr); }
void draw_netplay_mode_page(LauncherModel *, const LauncherTheme &) { panel_placeholder("NETPLAY", nullptr); }
void draw_netplay_signin(LauncherModel *, const LauncherTheme &) { panel_placeholder("SIGN IN", nullptr); }
void draw_netplay_footer(LauncherModel *, const LauncherTheme &) {}
std::string netplay_effective_name(const LauncherModel *m) { return m ? m->settings.player_name : ""; }
void netplay_open_player_prompt(LauncherModel *) {}
void netplay_lobby_left(LauncherModel *) {}

}  // namespace kui
