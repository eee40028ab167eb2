// The descriptor of the mods test host: a game whose host offers mod packages, served by the fake
// mod service's demonstration set. The window test program and the in-process layout of the window
// test build it the same way, so that the harness finds the page's items where the window draws them.
#pragma once
#include "../../support/fake_mods.h"
#include "launcher/model/records.h"

inline void mods_host_descriptor(LauncherGameInfo &info, FakeModService &service) {
  info = LauncherGameInfo{};
  info.title = "Skyline";
  info.console_name = "Test Console";
  info.console_id = "test";
  info.host_keeps_sidecars = 1;
  fake_mods_demo(service);
  info.mods = service.install();
}
