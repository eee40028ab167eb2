// The netplay modals: player name, network settings, hosting, joining, automatch, the moderation
// list and reports.
// Stand-ins until they are built: pages name themselves, modals never open.
#include "launcher/screens.h"

namespace kui {

void draw_netplay_player_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_network_settings_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_host_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_join_lobby_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_join_direct_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_automatch_modal(LauncherModel *, const LauncherTheme &) {}
void draw_moderation_modal(LauncherModel *, const LauncherTheme &) {}
void draw_netplay_report_modal(LauncherModel *, const LauncherTheme &) {}

}  // namespace kui
