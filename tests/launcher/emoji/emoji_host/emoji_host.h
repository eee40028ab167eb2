// The descriptor of the emoji test host: a game that offers netplay (the NES host offers none), so
// that the netplay pages' header shows the player's name with its emoji. The window test program
// and the in-process layout of the window test build it the same way.
#pragma once
#include "launcher/model/records.h"

inline void emoji_host_descriptor(LauncherGameInfo &info, KelmLauncherCNetplayCallbacks &netplay) {
  info = LauncherGameInfo{};
  netplay = KelmLauncherCNetplayCallbacks{};
  info.title = "Emoji";
  info.console_name = "Test Console";
  info.console_id = "test";
  info.host_keeps_sidecars = 1;
  info.offer_netplay = 1;
  info.netplay = &netplay;
}
